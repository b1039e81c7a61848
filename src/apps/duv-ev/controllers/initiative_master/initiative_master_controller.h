// InitiativeMasterController: the routes under /duv-ev/initiativemaster/ (initiative master grid and its workbook export).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "apps/duv-ev/controllers/base/app_controller.h"
#include "dalven/connection.h"
#include "dalven/filter.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "toolkit/value.h"

namespace duvev {
struct AccessibilityModel;
}

namespace duvev::controllers {

// What the grid's filter tree gives: the filters, or why the request cannot be answered. A field name
// that could change what a query does (empty, holding a NUL, a segment beginning with "$") is refused
// (Refused holds the reason); a leaf whose value is not of its type's kind sets WrongKind.
struct GridFilters {
  dalven::Filters Filters;
  std::string Refused;
  bool WrongKind = false;
  bool Failed() const { return WrongKind || !Refused.empty(); }
};

// The conditions a grid request (or the workbook export's request) adds: the root's joined filter (null
// when the root has no "Filters" list) and the sort keys ("-" before a descending one).
struct GridConditions {
  dalven::FilterPtr Filter;
  std::vector<std::string> Sort;
  std::string Refused;
  bool WrongKind = false;
  bool Failed() const { return WrongKind || !Refused.empty(); }
};

class InitiativeMasterController : public AppController {
 public:
  using AppController::AppController;

  // The page in "_layout-v2.html" with the register's include files; view data the rights maps
  // "InitiativeMaster", "Initiative" and "Scorecard".
  toolkit::Value Default(wefta::WebContext& k);
  // Grid request {Skip, Take, Page, PageSize, Filter, Sort, Key} -> ResultInfo {Data: {Data: rows, Total}},
  // rows scoped by the rights on "INITIATIVE" and the session's region and country.
  toolkit::Value InitiativeMasterData(wefta::WebContext& k);
  // {Key} -> ResultInfo, the ids of the initiatives the user owns (every id without Owned, [] without
  // Read and Owned).
  toolkit::Value GetOwnedInitiative(wefta::WebContext& k);
  // {Key, SCYear} -> {"BusinessDriver": [...], "Scorecard": [...]} of the year.
  toolkit::Value SummaryBusinessDriver(wefta::WebContext& k);
  // {Key} -> the life-cycle master.
  toolkit::Value LCList(wefta::WebContext& k);

  // Inline saves {InitiativeData, Logs, Key} -> ResultInfo (null when no record has the id): the grid's
  // edited fields are set on the stored record with that id ("type" too for the Excel shape), every other
  // stored key stays; each change of Logs is audited once stored. Update right on "INITIATIVE".
  toolkit::Value InitiativeMasterSave(wefta::WebContext& k);
  toolkit::Value InitiativeMasterSaveExcel(wefta::WebContext& k);
  // The older save: the body is one initiative, stored whole into the record type's own collection through
  // the data context ("error" without an id; a global initiative loses its regions and countries).
  toolkit::Value InitiativeMasterSaveOld(wefta::WebContext& k);
  // {Key, Data} -> the payload as decoded; the record with Data.Id is deleted (Delete right) and the
  // removal audited when a record went.
  toolkit::Value InitiativeMasterRemove(wefta::WebContext& k);

  // Texts of the master workbook export: the texts joined with ", "; the names of the ids joined with ","
  // (an unknown id gives an empty name at its place); and the headings of the year's key metrics set into
  // out under "<year>_<metric id>" (a failed read leaves out as it was).
  static std::string getSeparatorComma(const std::vector<std::string>& texts);
  static std::string getDataMultiSelect(const std::map<std::string, std::string>& names, const std::vector<std::string>& ids);
  void getDataSummaryBusinessDriverL1Sources(std::map<std::string, std::string>& out, const std::string& appID,
                                             const std::string& baseName, int64_t year) const;

  // Reference lists {Key} -> {"<list>": [...]}, the whole collection sorted ("name"; conduct themes by
  // their "subtype" lists); a failure answers its text as a JSON string.
  toolkit::Value GetProductAssignment(wefta::WebContext& k);
  toolkit::Value GetFunctions(wefta::WebContext& k);
  toolkit::Value GetPrincipleRisk(wefta::WebContext& k);
  toolkit::Value GetConductTheme(wefta::WebContext& k);
  toolkit::Value GetInitiativeCategory(wefta::WebContext& k);
  toolkit::Value GetSegment(wefta::WebContext& k);

  // The master workbook export {Filter, Sort, Key, SCYear, Type} -> Result "OK" with the name of the
  // workbook saved in the download folder (initiative_master/master_export.h). Needs the read or the
  // owned right on "INITIATIVE"; an unknown Type, a body that does not decode and a failed save answer
  // "NOK" and leave no file.
  toolkit::Value GetDataExportXLS(wefta::WebContext& k);
  // The clock of the export's file names (local time); tests set it, nullptr restores the system's.
  static void SetExportClock(toolkit::Time (*now)());
  // The folder the export saves into instead of the download folder; tests set it, "" restores it.
  static void SetExportFolder(const std::string& folder);

  // The grid column's stored field (a display column names the field it shows); others unchanged.
  static std::string adjustFieldDestination(const std::string& column);
  // The filters of the nodes (JSON maps, keys in any letter case), one per node that yields a condition.
  static GridFilters generateFilter(const toolkit::List& nodes);
  // The caller rule over a decoded request (its "Filter" and "Sort", keys in any letter case).
  static GridConditions GridRequestConditions(const toolkit::M& request);

  WEFTA_CONTROLLER(InitiativeMasterController, AppController,
                   (Default)(InitiativeMasterData)(GetOwnedInitiative)(SummaryBusinessDriver)(LCList)
                   (InitiativeMasterSave)(InitiativeMasterSaveExcel)(InitiativeMasterSaveOld)(InitiativeMasterRemove)
                   (GetProductAssignment)(GetFunctions)(GetPrincipleRisk)(GetConductTheme)(GetInitiativeCategory)
                   (GetSegment)(GetDataExportXLS))
};

// One page of the grid over open connections to the application's and the access-control database: the
// records of the table meeting every condition, ordered by the sort keys, skip and take given to the store
// (0: none), as {"Data": rows, "Total": the count before skip and take}, each row with the full name of its
// last updater, that user's role title (Group) and its source ("Clarity" or "Non - Clarity").
std::pair<toolkit::Value, toolkit::Error> InitiativeMasterPage(const dalven::ConnectionPtr& app,
                                                               const dalven::ConnectionPtr& acl, const std::string& table,
                                                               const std::string& appID, const dalven::Filters& where,
                                                               const std::vector<std::string>& sort, int64_t skip,
                                                               int64_t take);

// A JSON number of a decoded request (a number, or a number kept as its text); false for anything else.
bool GridNumber(const toolkit::Value& value, double* out);

// The login-id owner condition: the user of login id u owns an initiative when one of the stored lists
// "ProjectManagerID", "AccountableExecutiveID", "TechnologyLeadID" or "Milestones.OwnerID" holds u
// (letter case aside) as an element. Membership, not containment: "ab" owns nothing of "abc".
dalven::FilterPtr LoginOwnerCondition(const std::string& loginID);

// The owner condition of a user who may only see owned initiatives: the login-id condition above, the
// name condition ("ProjectManager", "AccountableExecutive", "TechnologyLead" or "Milestones.Owner"
// containing the full name, letter case aside), or the OR of both when both are known; null when
// neither is.
dalven::FilterPtr OwnerCondition(const std::string& loginID, const std::string& fullName);

// The scope of the rights on "INITIATIVE" and the session, shared by the grid and the workbook export,
// in this order: without Global.Read, the OR of a non-empty "Region" (Region.Read) and a non-empty
// "Country" (Country.Read) when either applies; without any Read but with an Owned flag, the owner
// condition; with a session region and no session country, "Region" equal to it or "IsGlobal" equal
// to any Read; with a session country, "Country" equal to it or "IsGlobal" equal to any Read.
dalven::Filters MasterScopeConditions(const AccessibilityModel& access, const std::string& loginID,
                                      const std::string& fullName, const std::string& region,
                                      const std::string& country);

}  // namespace duvev::controllers
