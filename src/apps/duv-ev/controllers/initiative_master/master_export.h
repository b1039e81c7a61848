// The initiative master workbook export (/duv-ev/initiativemaster/getdataexportxls): what one request
// gathers (the scoped initiatives and every lookup map), the per-initiative values its rows print, and
// the workbook it writes. The route itself is InitiativeMasterController::GetDataExportXLS; the parts
// here are separate so that the suites can drive the gathering and the writing directly.
//
// The workbook has one sheet "Sheet1": a header row whose columns depend on the kind ("UI",
// "MILESTONES", "INITIATIVEMILESTONES", "METRICS", "RISKISSUE"), the application's summary-field
// switches and its tags, then the rows of the kind from row 2. Header and rows are written from one
// ordered list of columns (MasterExportColumns), so every cell stands under its own header.
//
// Everything here lives for one request and is used by one thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "apps/duv-ev/models/access.h"
#include "apps/duv-ev/models/application.h"
#include "apps/duv-ev/models/initiative.h"
#include "dalven/connection.h"
#include "dalven/filter.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "toolkit/value.h"

namespace xlsx {
class Workbook;
}

namespace duvev::controllers {

class InitiativeMasterController;

using MasterTextMap = std::map<std::string, std::string>;

// The five kinds of workbook; compared exactly, letter case included.
bool IsMasterExportKind(const std::string& type);

// What a request and its session give the export.
struct MasterExportScope {
  std::string Key;    // the page key
  std::string AppID;  // the application id the key opens to
  std::string Type;   // the kind
  int64_t SCYear = 0;
  toolkit::M Body;    // the decoded request, for its "Filter" and "Sort"
  AccessibilityModel Access;  // the merged rights on "INITIATIVE"
  std::string Login, FullName, Region, Country;  // session values
};

// Everything the rows print besides the initiative itself.
struct MasterExportData {
  std::vector<InitiativeExtModel> Rows;  // in query order
  std::vector<InitiativeTagModel> Tags;  // the application's tag definitions, in list order
  std::map<std::string, bool> configSummary;
  MasterTextMap configSummaryLabel, configSummaryValue, configFiltersCF17, configSummaryCF19, configSummaryCF43;
  MasterTextMap get_groupname, userFullNames, userRoles;
  MasterTextMap ScorecardCategoryList, LifecycleList, SBDList, ProductAssignmentList, FunctionsList;
  MasterTextMap principleRiskList, riskSubtypeList, conductThemeList, conductSubtypeList;
  MasterTextMap initiativeCategoryList, initiativeSubCategoryList, segmentList, subsegmentList;
  // "<year>_<metric id>" -> the metric's heading, for the kinds "METRICS" and "INITIATIVEMILESTONES".
  MasterTextMap getDataSummaryBusinessDriverL1;

  bool On(const std::string& code) const;
  std::string Label(const std::string& code) const;
  // Whether the application holds a setting of the family: the code itself or one of its children
  // ("CF7", "CF7_0", ...), switched on or off. A family it never set shows all its columns.
  bool Sets(const std::string& family) const;
};

// The gathered data, or the answer of a failure: the route's envelope (a ResultInfo or a "NOK" Result)
// in Answer, Failed set. WrongKind: a grid-filter leaf whose value is not of its type's kind (the route
// then ends with an empty answer, as the grid does).
struct MasterExportGathered {
  MasterExportData Data;
  bool Failed = false;
  bool WrongKind = false;
  toolkit::Value Answer;
};

// The conditions of the export's query in the order they are collected: the scope of the rights and
// the session (as the grid's, MasterScopeConditions), then the grid's filter; and the sort keys. A
// refused field name gives Refused.
struct MasterExportQuery {
  dalven::Filters Where;
  std::vector<std::string> Sort;
  std::string Refused;
  bool WrongKind = false;
};
MasterExportQuery MasterExportConditions(const MasterExportScope& scope);

// The stored fields the export reads of an initiative, in order.
const std::vector<std::string>& MasterExportFields();

// Reads the application record, the scoped initiatives, the roles and users of the application, the
// configuration maps, the reference maps of the application's collections (the yearly ones of
// scope.SCYear) and, for the key-metric kinds, the headings of every year the initiatives' links name.
MasterExportGathered GatherMasterExport(const InitiativeMasterController& controller, const dalven::ConnectionPtr& app,
                                        const dalven::ConnectionPtr& acl, const MasterExportScope& scope);

// 1 January 2001, 00:00:00 UTC: a date counts as set only when it lies strictly after it.
toolkit::Time MasterExportThreshold();

// The values computed once per initiative before its rows are written.
struct MasterExportDerived {
  std::string vFiveShifts, vRegion, vCountry, vIsInitiativeTracked, vAdoptionScoreDenomination, vProgressCompletion;
  toolkit::Time vRevisedEndDate;  // the zero time without a revised end date
  std::string vprincipleRiskList, vriskSubtypeList, vinitiativeCategoryList, vinitiativeSubCategoryList;
  std::string vconductThemeList, vconductSubtypeList, vProductAssignmentList, vFunctionsList, vsegmentList, vsubsegmentList;
};
// The derived values of the initiative; when its RevisedEndDate lies after the threshold its FinishDate
// and RevisedEndDate change places in *row, and vRevisedEndDate is the former FinishDate.
MasterExportDerived DeriveMasterExportValues(const MasterExportData& data, InitiativeExtModel* row);

// One column of the workbook: its header, what its cells hold (a value of the row, see
// master_export_columns.cpp; Arg: the tag definition's index for a tag column) and whether it holds
// dates (given the date format from row 2 down).
struct MasterExportColumn {
  std::string Header;
  int Cell = 0;
  int Arg = 0;
  bool Dated = false;
  double Width = 0;  // a width of its own, set after the common one (0: none)
};
// The present columns of the kind in order (the header row, left to right).
std::vector<MasterExportColumn> MasterExportColumns(const MasterExportData& data, const std::string& type);

// Writes the sheet "Sheet1" with the header row, the rows of the kind and the styles into the book.
// An error of the workbook layer is answered.
toolkit::Error WriteMasterWorkbook(MasterExportData& data, const std::string& type, xlsx::Workbook& book);

// The file name of the kind on the (local) date: "Initiative Master_2024_03_05.xlsx" and so on; the
// name "Initiative " for any other kind.
std::string MasterExportFileName(const std::string& type, const toolkit::Time& localNow);

}  // namespace duvev::controllers
