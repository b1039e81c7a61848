// The workbook of the initiative master export: one ordered list of columns, each with the test that
// makes it present, its header and what its cells hold; the derived values of an initiative; the rows
// of the five kinds; the header and date styles; the file names.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "apps/duv-ev/controllers/initiative_master/master_export.h"
#include "apps/duv-ev/controllers/initiative_master/initiative_master_controller.h"
#include "apps/duv-ev/controllers/base/report_names.h"
#include "toolkit/text_case.h"
#include "xlsx/cell_name.h"
#include "xlsx/workbook.h"

namespace duvev::controllers {

namespace {

// What a cell holds.
enum MasterXlsCell : int {
  // The order of these values matters in two places: MasterXlsWriteCell recognises milestone cells
  // as the run from kXMName to kXMStatusComment and risk cells as the run from kXRName to
  // kXRStatus. A new milestone or risk value belongs inside its run, and an unrelated value must
  // stay outside both.
  kXInvestmentId, kXInitiativeID, kXTrackingID, kXProjectName, kXStartDate, kXFinishDate, kXRevisedEndDate,
  kXRevisedReason, kXComplete, kXProjectManager, kXAccountableExecutive, kXTechnologyLead, kXSponsor,
  kXStakeholder, kXPrincipleRisk, kXRiskSubtype, kXInitiativeCategory, kXInitiativeSubCategory,
  kXMapCriticalityRating, kXConductTheme, kXConductSubtype, kXProblemStatement, kXProjectDescription,
  kXProgress, kXPlannedCost, kXGlobal, kXRegion, kXCountry, kXScorecard, kXLifecycle, kXSBD, kXGroup,
  kXBusinessImpact, kXKmYear, kXKmHeading, kXKmDirect, kXProductAssignment, kXFunctions, kXSegment,
  kXSubSegment, kXDisplayProgress, kXRAGComment, kXMetricBenchmark, kXUsefulResources,
  kXMName, kXMStart, kXMEnd, kXMRevised, kXMRevisedReason, kXMRegion, kXMCountry, kXMOwner, kXMType, kXMStatus,
  kXMRAG, kXMProgress, kXMFiveShift, kXMStatusComment,
  kXTag, kXImprovement, kXProjectDriver, kXFiveShifts, kXProjectClassification, kXTracked, kXAdoption,
  kXRName, kXRDescription, kXRSymptoms, kXRTarget, kXRImpact, kXRProbability, kXRPriority, kXRStatus,
  kXCommentUser, kXCommentDate, kXLatestComment, kXUpdatedBy, kXUserRole, kXUpdatedDate, kXDataSource,
  kXTailInitiative, kXTailMilestone,
};

// One data row: the initiative with its derived values and, by kind, the milestone, key metric or risk
// of the row (null on the one row of an initiative that has none).
struct MasterXlsRow {
  // All pointers are borrowed from the caller and must outlive the row being written. The first
  // three must be set before MasterXlsWriteCell runs, because it dereferences them without a test;
  // the others may stay null, and cells that depend on them are then left empty.
  const MasterExportData* d = nullptr;
  const InitiativeExtModel* r = nullptr;
  const MasterExportDerived* v = nullptr;
  const Comment* comment = nullptr;  // the last comment
  const Milestone* m = nullptr;
  const KeyMetric* km = nullptr;
  const RiskIssue* risk = nullptr;
};

// A missing key gives an empty text, which MasterXlsText turns into an untouched cell, so an id
// without a name does not stop the export.
std::string MasterXlsLookup(const MasterTextMap& map, const std::string& key) {
  auto it = map.find(key);
  return it == map.end() ? std::string() : it->second;
}

// The comparison is strict, so a time equal to the threshold counts as unset.
bool MasterXlsSet(const toolkit::Time& t) { return t.After(MasterExportThreshold()); }

// "2019-03-04T10:20:30.000Z" exactly (three digits of milliseconds) as a UTC time; false otherwise.
bool MasterXlsCommentTime(const std::string& s, toolkit::Time* out) {
  // In the shape a 'd' stands for one digit and every other character for itself. sizeof counts
  // the terminating NUL too, hence the minus one: 24 characters are expected.
  static const char kShape[] = "dddd-dd-ddTdd:dd:dd.dddZ";
  if (s.size() != sizeof(kShape) - 1) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    if (kShape[i] == 'd' ? (s[i] < '0' || s[i] > '9') : s[i] != kShape[i]) return false;
  }
  // The shape test above has left only digits in the slices taken here, and none is longer than
  // four, so std::stoi can neither throw nor overflow.
  auto num = [&](size_t at, size_t n) { return std::stoi(s.substr(at, n)); };
  const int y = num(0, 4), mo = num(5, 2), d = num(8, 2), h = num(11, 2), mi = num(14, 2), sec = num(17, 2);
  if (mo < 1 || mo > 12 || d < 1 || h > 23 || mi > 59 || sec > 59) return false;
  // The last argument is in nanoseconds, so the milliseconds are multiplied by a million: ".123"
  // becomes 123000000.
  toolkit::Time t = toolkit::Time::Date(y, mo, d, h, mi, sec, num(20, 3) * 1000000);
  // The range test above sets no upper limit for the day, so days past the end of the month are
  // caught here by comparing the built date with the digits read. *out is written only after this
  // test and keeps its old value on every failure.
  if (t.Day() != d || t.Month() != mo) return false;  // no such day (30 February)
  *out = t;
  return true;
}

// An empty text leaves the cell untouched instead of storing an empty string in it.
void MasterXlsText(xlsx::Sheet& s, int row, int col, const std::string& text) {
  if (!text.empty()) s.SetText(row, col, text);
}
// An unset date leaves the cell blank, so the threshold or a zero time is never printed as if it
// were a real date.
void MasterXlsUTCDate(xlsx::Sheet& s, int row, int col, const toolkit::Time& t) {
  if (MasterXlsSet(t)) s.SetDate(row, col, t.UTC());
}
const char* MasterXlsYesNo(bool b) { return b ? "Yes" : "No"; }

// The index is the Arg that MasterExportColumns gives the improvement columns, so these cases must
// keep the order of kImprovements there: index 2 is headed "Client Experience Current" and reads
// ClientExperienceCurrent. The default case serves index 9.
double MasterXlsImprovement(const InitiativeExtModel& r, int i) {
  switch (i) {
    case 0: return r.ImprovedEfficiencyCurrent;
    case 1: return r.ImprovedEfficiencyTarget;
    case 2: return r.ClientExperienceCurrent;
    case 3: return r.ClientExperienceTarget;
    case 4: return r.OperationalImprovementCurrent;
    case 5: return r.OperationalImprovementTarget;
    case 6: return r.CSRIncreaseCurrent;
    case 7: return r.CSRIncreaseTarget;
    case 8: return r.TurnAroundTimeCurrent;
    default: return r.TurnAroundTimeTarget;
  }
}

// The index counts from zero while the fields count from one, so k = 0 reads Tag1 and k = 9 reads
// Tag10. The array has no bounds test; the caller must keep k between 0 and 9.
bool MasterXlsTag(const InitiativeExtModel& r, int k) {
  const bool tags[] = {r.Tag1, r.Tag2, r.Tag3, r.Tag4, r.Tag5, r.Tag6, r.Tag7, r.Tag8, r.Tag9, r.Tag10};
  return tags[k];
}

// The milestone's end date and revised end date as shown: exchanged when a revised end date is set.
void MasterXlsMilestoneEnds(const Milestone& m, toolkit::Time* end, toolkit::Time* revised) {
  // With an end date of 1 March and a revised one of 1 April, *end becomes 1 April and *revised 1
  // March, so the end column shows the date now in force. The milestone itself is not changed,
  // unlike the initiative in DeriveMasterExportValues, so this may be called repeatedly with the
  // same result.
  if (MasterXlsSet(m.RevisedEndDate)) {
    *end = m.RevisedEndDate;
    *revised = m.EndDate;
  } else {
    *end = m.EndDate;
    *revised = toolkit::Time();
  }
}

// Writes one cell by the column's Cell value. The first switch handles the initiative, comment,
// key metric and tail cells; milestone and risk values reach its default and are handled by the
// range tests below. The row and column given here count from zero.
void MasterXlsWriteCell(const MasterXlsRow& x, const MasterExportColumn& c, xlsx::Sheet& s, int row, int col) {
  const InitiativeExtModel& r = *x.r;
  const MasterExportDerived& v = *x.v;
  const MasterExportData& d = *x.d;
  switch (c.Cell) {
    case kXInvestmentId: return MasterXlsText(s, row, col, r.InvestmentId);
    case kXInitiativeID: return MasterXlsText(s, row, col, r.InitiativeID);
    case kXTrackingID: return MasterXlsText(s, row, col, r.TrackingID);
    case kXProjectName: return MasterXlsText(s, row, col, r.ProjectName);
    case kXStartDate: return MasterXlsUTCDate(s, row, col, r.StartDate);
    // DeriveMasterExportValues has already run for this row, so FinishDate holds the revised end
    // date when one was set.
    case kXFinishDate: return MasterXlsUTCDate(s, row, col, r.FinishDate);
    // The value is the finish date from before the exchange; it is the zero time when there was no
    // revision, and the cell then stays blank.
    case kXRevisedEndDate:
      // The server's local calendar day and time, unlike the other dates.
      if (MasterXlsSet(v.vRevisedEndDate)) s.SetDate(row, col, v.vRevisedEndDate.Local());
      return;
    case kXRevisedReason: return MasterXlsText(s, row, col, r.RevisedEndDateReasonChange);
    case kXComplete: return MasterXlsText(s, row, col, v.vProgressCompletion);
    case kXProjectManager: return MasterXlsText(s, row, col, r.ProjectManager);
    case kXAccountableExecutive: return MasterXlsText(s, row, col, r.AccountableExecutive);
    case kXTechnologyLead: return MasterXlsText(s, row, col, r.TechnologyLead);
    case kXSponsor: return MasterXlsText(s, row, col, r.Sponsor);
    case kXStakeholder: return MasterXlsText(s, row, col, r.Stakeholder);
    case kXPrincipleRisk: return MasterXlsText(s, row, col, v.vprincipleRiskList);
    case kXRiskSubtype: return MasterXlsText(s, row, col, v.vriskSubtypeList);
    case kXInitiativeCategory: return MasterXlsText(s, row, col, v.vinitiativeCategoryList);
    case kXInitiativeSubCategory: return MasterXlsText(s, row, col, v.vinitiativeSubCategoryList);
    case kXMapCriticalityRating: return MasterXlsText(s, row, col, r.MapCriticalityRating);
    case kXConductTheme: return MasterXlsText(s, row, col, v.vconductThemeList);
    case kXConductSubtype: return MasterXlsText(s, row, col, v.vconductSubtypeList);
    case kXProblemStatement: return MasterXlsText(s, row, col, r.ProblemStatement);
    case kXProjectDescription: return MasterXlsText(s, row, col, r.ProjectDescription);
    case kXProgress: {
      // The percentage is written as text with two decimals, so 45.5 becomes "45.50%" and cannot
      // be summed in the sheet as a number. snprintf cuts the text to the buffer if an extreme
      // value would not fit.
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.2f%%", r.ProgressCompletion);
      s.SetText(row, col, buf);
      return;
    }
    // Numbers are written even when they are zero, unlike texts and dates, which leave the cell
    // blank when empty or unset.
    case kXPlannedCost: s.SetNumber(row, col, r.PlannedCost); return;
    case kXGlobal: s.SetText(row, col, r.IsGlobal ? "true" : "false"); return;
    case kXRegion: return MasterXlsText(s, row, col, v.vRegion);
    case kXCountry: return MasterXlsText(s, row, col, v.vCountry);
    case kXScorecard: return MasterXlsText(s, row, col, MasterXlsLookup(d.ScorecardCategoryList, r.SCCategory));
    case kXLifecycle: return MasterXlsText(s, row, col, MasterXlsLookup(d.LifecycleList, r.LifeCycleId));
    case kXSBD: return MasterXlsText(s, row, col, MasterXlsLookup(d.SBDList, r.BusinessDriverId));
    case kXGroup: return MasterXlsText(s, row, col, MasterXlsLookup(d.configFiltersCF17, r.Type));
    case kXBusinessImpact: return MasterXlsText(s, row, col, r.BusinessImpact);
    case kXKmYear:
      if (x.km) s.SetNumber(row, col, x.km->SCYear);
      return;
    case kXKmHeading:
      // The heading is looked up by year and metric together, since the map is filled per year:
      // year 2024 and metric id "m1" give the key "2024_m1". The key must match the form used by
      // getDataSummaryBusinessDriverL1Sources.
      if (x.km)
        MasterXlsText(s, row, col, MasterXlsLookup(d.getDataSummaryBusinessDriverL1, std::to_string(x.km->SCYear) + "_" + x.km->BMId));
      return;
    case kXKmDirect:
      // The value 1 prints "Direct", 2 prints "Indirect", and any other number, zero included,
      // prints "N/A".
      if (x.km) s.SetText(row, col, x.km->DirectIndirect == 1 ? "Direct" : x.km->DirectIndirect == 2 ? "Indirect" : "N/A");
      return;
    case kXProductAssignment: return MasterXlsText(s, row, col, v.vProductAssignmentList);
    case kXFunctions: return MasterXlsText(s, row, col, v.vFunctionsList);
    case kXSegment: return MasterXlsText(s, row, col, v.vsegmentList);
    case kXSubSegment: return MasterXlsText(s, row, col, v.vsubsegmentList);
    case kXDisplayProgress: return MasterXlsText(s, row, col, MasterXlsLookup(d.configSummaryCF19, r.DisplayProgress));
    case kXRAGComment: return MasterXlsText(s, row, col, r.RAGComment);
    case kXMetricBenchmark: return MasterXlsText(s, row, col, r.MetricBenchmark);
    case kXUsefulResources: return MasterXlsText(s, row, col, r.UsefulResources);
    case kXTag:
      // Arg is the tag definition's index, and an initiative carries ten flags. A definition at
      // index 10 or later still has its header, but its cells stay blank; without this test
      // MasterXlsTag would read past its array.
      if (c.Arg < 10) s.SetText(row, col, MasterXlsYesNo(MasterXlsTag(r, c.Arg)));
      return;
    case kXImprovement: s.SetNumber(row, col, MasterXlsImprovement(r, c.Arg)); return;
    case kXProjectDriver: return MasterXlsText(s, row, col, r.ProjectDriver);
    case kXFiveShifts: return MasterXlsText(s, row, col, v.vFiveShifts);
    case kXProjectClassification: return MasterXlsText(s, row, col, r.ProjectClassification);
    case kXTracked: return MasterXlsText(s, row, col, v.vIsInitiativeTracked);
    case kXAdoption: return MasterXlsText(s, row, col, v.vAdoptionScoreDenomination);
    case kXCommentUser:
      if (x.comment) MasterXlsText(s, row, col, MasterXlsLookup(d.userFullNames, x.comment->Username));
      return;
    case kXCommentDate: {
      // The stored update time is preferred; the text in DateInput is parsed only when that time
      // is unset. If neither gives a date, the cell stays blank.
      if (!x.comment) return;
      toolkit::Time t;
      if (MasterXlsSet(x.comment->Updated_Date)) s.SetDate(row, col, x.comment->Updated_Date.UTC());
      else if (MasterXlsCommentTime(x.comment->DateInput, &t)) s.SetDate(row, col, t);
      return;
    }
    case kXLatestComment:
      if (x.comment) MasterXlsText(s, row, col, x.comment->Comment);
      return;
    case kXUpdatedBy: return MasterXlsText(s, row, col, MasterXlsLookup(d.userFullNames, r.Updated_By));
    case kXUserRole: return MasterXlsText(s, row, col, MasterXlsLookup(d.userRoles, r.Updated_By));
    case kXUpdatedDate: return MasterXlsUTCDate(s, row, col, r.Updated_Date);
    // The source is derived from Created_By alone: an empty creator prints "Non - Clarity" and any
    // other value "Clarity".
    case kXDataSource: s.SetText(row, col, r.Created_By.empty() ? "Non - Clarity" : "Clarity"); return;
    case kXTailInitiative:
      // The cell needs a milestone although its value comes from the initiative, so it stays blank
      // on the single row of an initiative without milestones. The flag read is Tag8, whatever the
      // order of the tag definitions.
      if (x.m) s.SetText(row, col, MasterXlsYesNo(r.Tag8));
      return;
    case kXTailMilestone:
      if (x.m) s.SetText(row, col, x.m->IsScorecardDeliverable ? "true" : "false");
      return;
    default: break;
  }
  // Only milestone values pass this test. A row without a milestone leaves all of these cells
  // empty but keeps their columns, so the cells to the right stay under their headers.
  if (c.Cell >= kXMName && c.Cell <= kXMStatusComment) {
    if (!x.m) return;  // the milestone gap
    const Milestone& m = *x.m;
    toolkit::Time end, revised;
    switch (c.Cell) {
      case kXMName: return MasterXlsText(s, row, col, m.Name);
      case kXMStart: return MasterXlsUTCDate(s, row, col, m.StartDate);
      // The end and revised columns each derive the same pair and print one half of it, so the two
      // always agree on whether the dates were exchanged.
      case kXMEnd: MasterXlsMilestoneEnds(m, &end, &revised); return MasterXlsUTCDate(s, row, col, end);
      case kXMRevised: MasterXlsMilestoneEnds(m, &end, &revised); return MasterXlsUTCDate(s, row, col, revised);
      case kXMRevisedReason: return MasterXlsText(s, row, col, m.RevisedEndDateReasonChange);
      case kXMRegion: return MasterXlsText(s, row, col, InitiativeMasterController::getSeparatorComma(m.Region));
      case kXMCountry: return MasterXlsText(s, row, col, InitiativeMasterController::getSeparatorComma(m.Country));
      case kXMOwner: return MasterXlsText(s, row, col, m.Owner);
      case kXMType: return MasterXlsText(s, row, col, m.Type);
      case kXMStatus: return MasterXlsText(s, row, col, m.Status);
      case kXMRAG: return MasterXlsText(s, row, col, m.RAG);
      case kXMProgress: s.SetNumber(row, col, m.ProgressCompletion); return;
      case kXMFiveShift: return MasterXlsText(s, row, col, MasterXlsLookup(d.configSummaryCF43, m.FiveShift));
      case kXMStatusComment: return MasterXlsText(s, row, col, m.StatusComment);
      default: return;
    }
  }
  // Works as the milestone block does: without a risk, the whole group stays blank on the row.
  if (c.Cell >= kXRName && c.Cell <= kXRStatus) {
    if (!x.risk) return;
    const RiskIssue& k = *x.risk;
    switch (c.Cell) {
      case kXRName: return MasterXlsText(s, row, col, k.Name);
      case kXRDescription: return MasterXlsText(s, row, col, k.Description);
      case kXRSymptoms: return MasterXlsText(s, row, col, k.Symptoms);
      case kXRTarget: return MasterXlsUTCDate(s, row, col, k.TargetResolution);
      case kXRImpact: return MasterXlsText(s, row, col, toolkit::TitleText(k.Impact));
      case kXRProbability: return MasterXlsText(s, row, col, toolkit::TitleText(k.Probability));
      case kXRPriority: return MasterXlsText(s, row, col, toolkit::TitleText(k.Priority));
      case kXRStatus: return MasterXlsText(s, row, col, toolkit::TitleText(k.Status));
      default: return;
    }
  }
}

}  // namespace

// The order of the calls below is the order of the columns in the sheet. WriteMasterWorkbook takes
// both headers and cells from this list, so a column can be moved, added or removed here without
// changing any column number elsewhere.
std::vector<MasterExportColumn> MasterExportColumns(const MasterExportData& d, const std::string& type) {
  const bool milestoneKind = type == "MILESTONES" || type == "INITIATIVEMILESTONES";
  const bool risk = type == "RISKISSUE";
  std::vector<MasterExportColumn> cols;
  // Appends a column whatever the switches say; the other helpers decide whether to call it.
  auto always = [&](const std::string& header, int cell, bool dated = false) {
    cols.push_back(MasterExportColumn{header, cell, 0, dated, 0});
  };
  // Appends the column only when its switch is on, and takes the header from the application's
  // label for that code. Columns with a fixed header are written with always instead.
  auto coded = [&](const char* code, int cell) {
    if (d.On(code)) always(d.Label(code), cell);
  };
  auto any = [&](std::initializer_list<const char*> codes) {
    for (const char* c : codes)
      if (d.On(c)) return true;
    return false;
  };

  always("Clarity Id", kXInvestmentId);
  always("Initiative ID", kXInitiativeID);
  coded("CF32", kXTrackingID);
  always("Project", kXProjectName);
  always("Start Date", kXStartDate, true);
  always("End Date", kXFinishDate, true);
  // One switch governs both columns, so the date never appears without its reason column.
  if (d.On("CF18")) {
    always("Revised End Date", kXRevisedEndDate, true);
    always("Revised End Date Reason", kXRevisedReason);
  }
  always("Complete", kXComplete);
  coded("CF1", kXProjectManager);
  coded("CF0", kXAccountableExecutive);
  coded("CF2", kXTechnologyLead);
  coded("CF3", kXSponsor);
  coded("CF34", kXStakeholder);
  coded("CF29", kXPrincipleRisk);
  coded("CF29_1", kXRiskSubtype);
  coded("CF31", kXInitiativeCategory);
  coded("CF31_1", kXInitiativeSubCategory);
  coded("CF31_2", kXMapCriticalityRating);
  coded("CF30", kXConductTheme);
  coded("CF30_1", kXConductSubtype);
  coded("CF5", kXProblemStatement);
  coded("CF6", kXProjectDescription);
  coded("CF8", kXProgress);
  coded("CF10", kXPlannedCost);
  always("Global", kXGlobal);
  coded("CF11", kXRegion);
  coded("CF12", kXCountry);
  always("Scorecard Categories", kXScorecard);
  // This column is always present; the switch CF38 only replaces the default header with the
  // application's label.
  always(d.On("CF38") ? d.Label("CF38") : std::string("LifeCycle Stage"), kXLifecycle);
  coded("CF22", kXSBD);
  always("Initiative Group", kXGroup);
  coded("CF4", kXBusinessImpact);
  // For this kind the key metric columns stand here in the middle; "INITIATIVEMILESTONES" has the
  // same three at the far end.
  if (type == "METRICS") {
    always("Scorecard Year", kXKmYear);
    always("Key Metrics", kXKmHeading);
    always("Direct / indirect", kXKmDirect);
  }
  coded("CF26", kXProductAssignment);
  coded("CF28", kXFunctions);
  coded("CF27", kXSegment);
  coded("CF27_1", kXSubSegment);
  if (d.On("CF19")) {
    always(d.Label("CF19"), kXDisplayProgress);
    always(d.Label("CF19") + " Comment", kXRAGComment);
  }
  coded("CF24", kXMetricBenchmark);
  coded("CF23", kXUsefulResources);
  // The milestone columns, behind the milestone gate (CF7_14 alone does not open it). An application
  // that never set a milestone switch (a new one: no page sets them) shows them all.
  const bool milestonesUnset = !d.Sets("CF7");
  // Once a switch of the family exists, CF7 must be on together with at least one listed child:
  // CF7_0 on with CF7 off gives no milestone columns, and neither does CF7 on alone. The gate
  // governs columns only; WriteMasterWorkbook still writes one row for each milestone.
  if (milestoneKind && (milestonesUnset || (d.On("CF7") && any({"CF7_0", "CF7_1", "CF7_2", "CF7_3", "CF7_4", "CF7_6", "CF7_7",
                                                                "CF7_8", "CF7_9", "CF7_10", "CF7_11", "CF7_12"})))) {
    // Milestone headers are fixed texts, so the switch decides only whether the column is present
    // and its label is not used.
    auto milestone = [&](const char* code, const char* header, int cell, bool dated = false) {
      if (milestonesUnset || d.On(code)) always(header, cell, dated);
    };
    milestone("CF7_0", "Milestone Name", kXMName);
    milestone("CF7_1", "Milestone Start Date", kXMStart, true);
    milestone("CF7_2", "Milestone End Date", kXMEnd, true);
    if (milestonesUnset || d.On("CF7_3")) {
      always("Milestone Revised End Date", kXMRevised, true);
      always("Milestone Revised End Date Reason", kXMRevisedReason);
      // back() is the reason column just appended, so this line must directly follow that call; a
      // column added between them would receive the width instead.
      cols.back().Width = 50;
    }
    milestone("CF7_9", "Milestone Region", kXMRegion);
    milestone("CF7_4", "Milestone Country", kXMCountry);
    milestone("CF7_8", "Milestone Owner", kXMOwner);
    milestone("CF7_10", "Milestone Type", kXMType);
    milestone("CF7_6", "Milestone Status", kXMStatus);
    milestone("CF7_11", "Milestone RAG", kXMRAG);
    milestone("CF7_12", "Milestone Progress Completion", kXMProgress);
    milestone("CF7_14", "Milestone Five Shift", kXMFiveShift);
    milestone("CF7_7", "Milestone Status Comment", kXMStatusComment);
  }
  // One column per switched-on tag; the column of definition k carries the flag Tag<k>.
  for (size_t k = 0; k < d.Tags.size(); ++k) {
    const InitiativeTagModel& tag = d.Tags[k];
    // A switched-off tag gives no column but still uses up its index. With definition 0 off and
    // definition 1 on, the first tag column has Arg 1 and reads Tag2, so renumbering the visible
    // tags would print the wrong flags.
    if (!tag.Enable) continue;
    // This kind prints the scorecard deliverable flags in two columns of its own at the end. The
    // name is compared exactly, before TitleText is applied to it for the header.
    if (type == "INITIATIVEMILESTONES" && tag.Name == "Scorecard Deliverable") continue;
    cols.push_back(MasterExportColumn{toolkit::TitleText(tag.Name), kXTag, static_cast<int>(k), false, 0});
  }
  if (!risk) {
    static const char* const kImprovements[] = {
        "Improved Efficiency Current",    "Improved Efficiency Target",    "Client Experience Current",
        "Client Experience Target",       "Operational Improvement Current", "Operational Improvement Target",
        "CSR Increase Current",           "CSR Increase Target",           "Turn Around Time Current",
        "Turn Around Time Target"};
    // The loop index is both the place in the header list and the Arg that MasterXlsImprovement
    // switches on, so a new entry needs a change in both and in the loop's limit.
    for (int i = 0; i < 10; ++i) cols.push_back(MasterExportColumn{kImprovements[i], kXImprovement, i, false, 0});
    coded("CF9", kXProjectDriver);
  }
  coded("CF43", kXFiveShifts);
  if (!risk) {
    coded("CF13", kXProjectClassification);
    coded("CF14", kXTracked);
    always("Adoption Score Denomination", kXAdoption);
  }
  // The risk group (CF33, CF33_3 and CF33_5 open it without a column of their own); an application that
  // never set a risk switch shows it whole.
  const bool risksUnset = !d.Sets("CF33");
  // Unlike the milestone gate, the parent CF33 is not required: any one listed code opens the
  // group. CF33_8, CF33_9 and CF33_11 add their columns only once another code has opened it.
  if (risk && (risksUnset || any({"CF33", "CF33_1", "CF33_2", "CF33_3", "CF33_4", "CF33_5", "CF33_6", "CF33_7"}))) {
    auto column = [&](const char* code, const char* header, int cell, bool dated = false) {
      if (risksUnset || d.On(code)) always(header, cell, dated);
    };
    column("CF33_1", "Risk Name", kXRName);
    column("CF33_2", "Risk Description", kXRDescription);
    column("CF33_11", "Risk Symptoms", kXRSymptoms);
    column("CF33_4", "Target Resolution", kXRTarget, true);
    column("CF33_9", "Risk Impact", kXRImpact);
    column("CF33_8", "Risk Probability", kXRProbability);
    column("CF33_6", "Risk Priority", kXRPriority);
    column("CF33_7", "Risk Status", kXRStatus);
  }
  always("Comment User", kXCommentUser);
  always("Comment Date", kXCommentDate, true);
  always("Latest Comment", kXLatestComment);
  always("Updated By", kXUpdatedBy);
  always("User Role", kXUserRole);
  always("Updated Date", kXUpdatedDate, true);
  always("Data Source", kXDataSource);
  if (type == "INITIATIVEMILESTONES") {
    always("Scorecard Deliverable (Initiative)", kXTailInitiative);
    always("Scorecard Deliverable (Milestone)", kXTailMilestone);
    always("Scorecard Year", kXKmYear);
    always("Key Metrics", kXKmHeading);
    always("Direct / indirect", kXKmDirect);
  }
  return cols;
}

// Changes the row as well as returning values, so it must run once per initiative and before its
// cells are written. A second call could exchange the dates back, because RevisedEndDate then
// holds the former finish date.
MasterExportDerived DeriveMasterExportValues(const MasterExportData& d, InitiativeExtModel* row) {
  InitiativeExtModel& r = *row;
  MasterExportDerived v;
  std::vector<std::string> shifts;
  shifts.reserve(r.FiveShifts.size());
  // An empty or unknown shift contributes an empty text instead of being dropped, so the remaining
  // names keep their places in the joined list.
  for (const auto& f : r.FiveShifts) shifts.push_back(f.empty() ? std::string() : MasterXlsLookup(d.configSummaryCF43, f));
  v.vFiveShifts = InitiativeMasterController::getSeparatorComma(shifts);
  // A global initiative prints "Global" here and for the country, even if it still has regions or
  // countries stored.
  v.vRegion = r.IsGlobal ? "Global" : InitiativeMasterController::getSeparatorComma(r.Region);
  v.vCountry = r.IsGlobal ? "Global" : InitiativeMasterController::getSeparatorComma(r.Country);
  v.vIsInitiativeTracked = MasterXlsYesNo(r.IsInitiativeTracked);
  // A denomination outside these four codes gives an empty text and therefore a blank cell.
  const std::string& a = r.AdoptionScoreDenomination;
  v.vAdoptionScoreDenomination = a == "DOLLAR"       ? "Dollar Value ($)"
                                 : a == "NUMERIC"    ? "Numeric Value"
                                 : a == "PERCENTAGE" ? "Percentage (%)"
                                 : a == "ABC"        ? "Alphabetical"
                                                     : "";
  v.vProgressCompletion = MasterXlsYesNo(r.SetAsComplete);
  if (MasterXlsSet(r.RevisedEndDate)) {
    // The finish date must be copied before the swap. With a finish date of 1 March and a revision
    // to 1 April, vRevisedEndDate becomes 1 March and FinishDate 1 April, so "End Date" shows the
    // date now in force.
    v.vRevisedEndDate = r.FinishDate;
    std::swap(r.FinishDate, r.RevisedEndDate);
  }
  using C = InitiativeMasterController;
  // The id lists are turned into names once here, since the same initiative may fill many rows in
  // the milestone, metric and risk kinds.
  v.vprincipleRiskList = C::getDataMultiSelect(d.principleRiskList, r.PrincipleRisk);
  v.vriskSubtypeList = C::getDataMultiSelect(d.riskSubtypeList, r.RiskSubtype);
  v.vinitiativeCategoryList = C::getDataMultiSelect(d.initiativeCategoryList, r.InitiativeCategory);
  v.vinitiativeSubCategoryList = C::getDataMultiSelect(d.initiativeSubCategoryList, r.InitiativeSubCategory);
  v.vconductThemeList = C::getDataMultiSelect(d.conductThemeList, r.ConductTheme);
  v.vconductSubtypeList = C::getDataMultiSelect(d.conductSubtypeList, r.ConductSubtype);
  v.vProductAssignmentList = C::getDataMultiSelect(d.ProductAssignmentList, r.ProductAssignment);
  v.vFunctionsList = C::getDataMultiSelect(d.FunctionsList, r.Functions);
  v.vsegmentList = C::getDataMultiSelect(d.segmentList, r.Segment);
  v.vsubsegmentList = C::getDataMultiSelect(d.subsegmentList, r.SubSegment);
  return v;
}

// The data is not const because deriving an initiative's values may exchange its dates, so the
// same data should not be written twice. A type outside the five kinds gives a header row and no
// data rows.
toolkit::Error WriteMasterWorkbook(MasterExportData& d, const std::string& type, xlsx::Workbook& book) {
  auto [sheet, serr] = book.AddSheet("Sheet1");
  if (serr) return serr;
  xlsx::Sheet& s = *sheet;
  const std::vector<MasterExportColumn> cols = MasterExportColumns(d, type);
  // Several columns are always present, so the list is never empty and last is a valid column
  // index.
  const int last = static_cast<int>(cols.size()) - 1;
  for (int c = 0; c <= last; ++c) s.SetText(0, c, cols[c].Header);
  // The common width goes first because it covers every column; setting it after the loop below
  // would overwrite the columns' own widths.
  s.SetColumnWidth(0, last, 25);
  for (int c = 0; c <= last; ++c)
    if (cols[c].Width > 0) s.SetColumnWidth(c, c, cols[c].Width);
  xlsx::Style header;
  header.fill.pattern = xlsx::FillPattern::Solid;
  header.fill.fg = xlsx::Color::RGB(0x828282);
  header.font.color = xlsx::Color::RGB(0xFFFFFF);
  // A header style that cannot be given is reported; the header keeps the default style and the export
  // goes on.
  if (auto err = s.SetStyle(xlsx::Range::Make(0, 0, 0, last), book.AddStyle(header)))
    std::printf("The header style could not be given: %s\n", err.Text().c_str());

  // The counter starts at 1 for the sheet's first row, while the sheet calls count from zero,
  // hence the minus one in writeRow: the first data row is 2 here and index 1 there. After n rows
  // it stands at n + 2.
  int rowExcel = 2;  // the sheet row (from 1) of the next data row
  auto writeRow = [&](const MasterXlsRow& x) {
    for (int c = 0; c <= last; ++c) MasterXlsWriteCell(x, cols[c], s, rowExcel - 1, c);
    ++rowExcel;
  };
  // The reference is deliberately not const, as the next call may change the initiative.
  for (auto& r : d.Rows) {
    const MasterExportDerived v = DeriveMasterExportValues(d, &r);
    // A fresh row for each initiative clears the milestone, key metric and risk pointers, so
    // nothing of the previous initiative can appear on this one's rows.
    MasterXlsRow x;
    x.d = &d;
    x.r = &r;
    x.v = &v;
    // The latest comment is the last one in stored order; the dates are not compared.
    x.comment = r.CommentList.empty() ? nullptr : &r.CommentList.back();
    if (type == "UI") {
      writeRow(x);
    } else if (type == "MILESTONES") {
      // An initiative without milestones still gets one row, so it does not vanish from the
      // workbook; the loop below then has nothing to do.
      if (r.Milestones.empty()) writeRow(x);
      for (const auto& m : r.Milestones) {
        x.m = &m;
        writeRow(x);
      }
    } else if (type == "INITIATIVEMILESTONES") {
      if (r.Milestones.empty()) writeRow(x);
      // Every milestone is paired with every key metric: 3 milestones and 2 key metrics give 6
      // rows, and 3 milestones without key metrics give 3. An initiative without milestones has
      // its single row above, where the key metric cells stay blank even if it has some.
      for (const auto& m : r.Milestones) {
        x.m = &m;
        x.km = nullptr;
        if (r.KeyMetrics.empty()) writeRow(x);
        for (const auto& km : r.KeyMetrics) {
          x.km = &km;
          writeRow(x);
        }
      }
    } else if (type == "METRICS") {
      // One row per key metric, or a single row with blank key metric cells when there is none.
      if (r.KeyMetrics.empty()) writeRow(x);
      for (const auto& km : r.KeyMetrics) {
        x.km = &km;
        writeRow(x);
      }
    } else if (type == "RISKISSUE") {
      // One row per risk, or a single row with blank risk cells when there is none.
      if (r.RiskIssues.empty()) writeRow(x);
      for (const auto& k : r.RiskIssues) {
        x.risk = &k;
        writeRow(x);
      }
    }
  }

  // The date columns, from row 2 through the row below the data; a column the date style cannot be
  // given to keeps the default style.
  if (!d.Rows.empty()) {
    // With 3 data rows rowExcel ends at 5, so the range runs from index 1 to index 4, which is
    // sheet rows 2 to 5, while the data fills rows 2 to 4. Without rows there is nothing to format
    // and the style is not added.
    xlsx::Style date;
    date.number_format = "dd/mm/yyyy";
    const xlsx::StyleId dateStyle = book.AddStyle(date);
    for (int c = 0; c <= last; ++c)
      if (cols[c].Dated) (void)s.SetStyle(xlsx::Range::Make(1, c, rowExcel - 1, c), dateStyle);
  }
  // Only a failure to add the sheet is returned as an error; style failures leave the workbook
  // usable and do not fail the export.
  return toolkit::Error();
}

// The kind is compared exactly, as for the rows. "RISKISSUE" on 5 March 2024 gives "Initiative
// Master - Risk_2024_03_05.xlsx".
std::string MasterExportFileName(const std::string& type, const toolkit::Time& localNow) {
  const char* part = type == "UI"                     ? "Master_"
                     : type == "MILESTONES"           ? "Master - Milestone_"
                     : type == "INITIATIVEMILESTONES" ? "Master - Milestone_Initiative_"
                     : type == "METRICS"              ? "Master - Metrics_"
                     : type == "RISKISSUE"            ? "Master - Risk_"
                                                      : nullptr;
  // An unknown kind gets neither a date nor an extension, so callers that need a usable file name
  // must check the kind first.
  if (!part) return "Initiative ";
  return std::string("Initiative ") + part + ReportDate(localNow, "YMD", '_') + ".xlsx";
}

}  // namespace duvev::controllers
