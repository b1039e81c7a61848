// The values the portfolio-extract operations of the base controller share: the settings of the
// deployment that steer which extract rows belong to which hosted application, and the text maps the
// loaders hand on to each other. Plain values; a copy belongs to the thread that holds it.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace duvev::controllers {

// Text to text (business unit to application id, project id to program id, ...).
using TextMap = std::map<std::string, std::string>;
// A set of keys (application id followed by a program id, ...).
using TextSet = std::set<std::string>;

// The settings of the extract file webapp/apps/duv-ev/conf/extract.conf, read afresh for every run so
// that every step of the run sees the same values.
struct ExtractSettings {
  // Business unit of the extracts to the id of a hosted application; a unit that is absent or mapped to
  // an empty id belongs to no application. Exact, case-sensitive.
  TextMap AppMap;
  // Applications whose extract rows are taken project by project (the project id is the program id).
  std::vector<std::string> ProjectLevelApps;
  // The application whose core rows are kept only when the screening column says "yes".
  std::string YesFilterApp;
  // The application whose core rows are kept only when the approval column says "approved".
  std::string ApprovalFilterApp;
  // Business units whose initiatives are led by the central bank unit ("CBLED").
  std::vector<std::string> CbLedPortals;
  // The business unit whose initiatives are compliance initiatives ("FCCCOMPLIANCE").
  std::string CompliancePortal;

  // The single-application loader (GrabCB): the application it serves ("SingleAppLoaderApp", 24 hex
  // digits), the folder it watches ("SingleAppLoaderPath") and its pause in seconds
  // ("SingleAppLoaderSleepTime"). Nothing starts that loader; a deployment calling GrabCB passes these.
  std::string SingleAppID;
  std::string SingleAppPath;
  std::string SingleAppSleepTime;

  bool IsProjectLevel(const std::string& appID) const;
  // The application id of a business unit; empty when it belongs to none.
  std::string AppOf(const std::string& businessUnit) const;
};

// The user maps of a run, from the users of the access-control database with an application group:
// application id + login id to full name, and application id + full name to login id.
struct UserMaps {
  TextMap MasterUser;
  TextMap UserID;
};

// What the core-project loader hands on: business unit to application id for every unit with a stored
// row, and project id to program id.
struct CoreExtractResult {
  TextMap AppWillGenerate;
  TextMap ProgramProjectID;
};

// The country map of the extracts, keyed by application id immediately followed by the extract's
// country text: the country name (DataMaster) and the region (DataMaster2).
struct CountryMaps {
  TextMap DataMaster;
  TextMap DataMaster2;
};

// Text to a list of texts ("Country" + program id to its countries, "Region" to every major region, ...).
using TextListMap = std::map<std::string, std::vector<std::string>>;

// What the single-application loader's core-project step hands on: project id to program id, project
// id to its driver (the last row wins), and program id to its project ids in row order (repeats kept).
struct SingleAppCoreMaps {
  TextMap ProgramProjectID;
  TextMap DriverByProject;
  TextListMap ProgramProjectChild;
};

// Application id to the distinct in-scope entries met so far.
using InscopeSets = std::map<std::string, std::set<std::string>>;

// The calendar-date layout every extract date is read with (four-digit year, two-digit month and day).
inline constexpr const char* kCalendarDateLayout = "YYYY-MM-dd";

// The lock file of the watched extract folder.
inline constexpr const char* kExtractLockFile = "DoNotBotherMe.lock";

}  // namespace duvev::controllers
