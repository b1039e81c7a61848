// The page configuration record of a keyed page of a hosted application: everything the page's scripts
// need to know of the application and of the user's role in it, as one M of 27 keys:
//   "Application" (the application record), "Module" (Param_Name -> switched on), the configuration
//   lists and maps ("ConfigSummaryList", "ConfigFilter", "SummaryList", "IsRequired", "Filter",
//   "Scorecard", "Option", "Label", "Value", "DisplayOption", "SpecialList"), the tags
//   ("InitiativeTagList", "InitiativeTag"), the role ("GroupID", "Group", "IsAdmin", "IsRiskIssues",
//   "TabularName"), the pickers' reference lists ("ProductAssignment", "SegmentList", "Functions",
//   "InitiativeCategory", "ConductTheme", "PrincipleRisk") and the geography tree ("Geography").
//
// A module is switched on when the application lists it; a "dependency" module also when the first of
// its parents that the application lists directly is found. The reference lists put rows named "N/A"
// first; products, segments and functions begin with a pseudo record ("All Products", "All Segments",
// "All Functions"). The geography tree has one entry per major region with at least one country that is
// not a team row (a country whose name, lowered and without blanks, contains "team"); a team row's
// country leads its major region's countries. Entries come in first-seen order.
//
// Reads only. The shared data contexts of the base controller are used by all requests at once; the
// connection passed in belongs to the request.
#pragma once

#include <optional>
#include <string>

#include "apps/duv-ev/controllers/base/base_controller.h"
#include "dalven/connection.h"
#include "toolkit/m.h"

namespace wefta {
class WebContext;
}

namespace duvev::controllers {

// The outcome of LoadPageConfig: the record, or a failure envelope, or nothing (an empty answer).
struct PageConfigOutcome {
  toolkit::M Record = toolkit::M::Nil();
  std::optional<ResultInfo> Failure;
  bool Ok() const { return !Failure && !Record.IsNil(); }
};

// Builds the page record of the application `appID` (24 hexadecimal digits), reading
// the application's collections through `conn`. A reference list or the region list that cannot be read
// gives the failure envelope with the error's text; a user without a role record for the application
// (no role, or none stored, or the roles unreadable) gives nothing. The application record and the
// module registry, when unreadable, count as empty.
PageConfigOutcome LoadPageConfig(const BaseController& base, wefta::WebContext& k, const std::string& appID,
                                 const dalven::ConnectionPtr& conn,
                                 bool curtainChartButton, bool metricUploadButton);

}  // namespace duvev::controllers
