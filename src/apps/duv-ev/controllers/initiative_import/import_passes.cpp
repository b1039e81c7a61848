// The milestone, risk-and-issue and key-metric passes of the initiative workbook import, and the
// saving stage with the run's summary.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "apps/duv-ev/controllers/base/base_controller.h"
#include "apps/duv-ev/controllers/initiative_import/import_run.h"
#include "apps/duv-ev/models/initiative_save.h"
#include "apps/duv-ev/models/scorecard.h"
#include "apps/shared/store_reads.h"
#include "dalven/query.h"
#include "toolkit/convert.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/text_case.h"
#include "toolkit/time.h"
#include "toolkit/value.h"

namespace duvev::controllers {

namespace {

using toolkit::Time;
using toolkit::Value;

// The date messages of the milestone and risk passes end in this text; the rejected cell text
// stands in brackets just before it, as in "(2018.12.30). IT SHOULD BE : ...".
const char* const kPassDateForms = ". IT SHOULD BE : DD/MM/YYYY (e.g. 30/12/2018) or DD-MM-YY (e.g. 30-12-18)";

// The option of the summary field whose text equals the cell's exactly; the cell's text without one.
std::string PassOptionExact(const ImportRun& run, const std::string& code, const std::string& text) {
  // The comparison is case-sensitive and the first match wins: with an option of text "High" and
  // value "3", the cell "High" is stored as "3" while "high" stays "high". A summary field the
  // application lacks also leaves the cell's text, but an entry of another type makes
  // ImportSummaryEntry throw, which ends the run.
  if (const ConfigGeneralModel* entry = ImportSummaryEntry(run, code))
    for (const auto& option : entry->List)
      if (option.Text == text) return option.Value;
  return text;
}

// Walks the sheet's rows from 2 to the first empty project cell and gives `item` every row whose
// project was taken up, with that project's record; `item` answers whether it appended an item (it
// changes the record only by that last append).
template <class F>
bool WalkImportRows(ImportRun& run, F&& item) {
  bool added = false;
  const std::string& projectLabel = run.Labels.Columns.Label("ProjectName");
  for (int i = 2;; ++i) {
    // The name must be cleaned as the initiative pass cleans it, since it is the key of
    // InitiativesMap. A row without a project ends the walk even when filled rows follow.
    std::string project = InitiativeController::clean(run.Cell(projectLabel, i));
    if (project.empty()) return added;
    auto it = run.InitiativesMap.find(project);
    // Several rows may name one project: the initiative pass takes its fields from one of them,
    // while each of those rows can still add a milestone, a risk and a metric here.
    if (it == run.InitiativesMap.end()) continue;
    // An item that is skipped leaves the record as it was: items are appended only once complete.
    if (item(i, it->second)) added = true;
  }
}

// Builds the milestone in a local and appends it only after the checks, so an early return leaves
// `rec` untouched. A row without a milestone name is passed over without a log line, while missing
// or wrong dates are logged with their cell.
bool ImportMilestone(InitiativeController& c, ImportRun& run, int i, InitiativeModel& rec) {
  const ImportLabelGroup& m = run.Labels.MilestoneColumns;
  auto raw = [&](const char* field) { return run.Cell(m.Label(field), i); };
  auto trimmed = [&](const char* field) { return InitiativeController::clean(raw(field)); };
  // Returns false so that a failing check can log its reason and leave the pass in one statement.
  auto skip = [&](const char* field, const std::string& text) {
    run.Line("--- " + run.Ref(m.Label(field), i) + text);
    return false;
  };
  Milestone ms;
  ms.Name = trimmed("Name");
  if (ms.Name.empty()) return false;
  run.Line(">>> Init. ID : " + rec.InitiativeID + " => " + ms.Name.substr(0, 50));
  const std::string start = trimmed("StartDate");
  if (start.empty()) return skip("StartDate", " Skipping milestone due to empty MILESTONE START DATE");
  {
    auto [t, err] = InitiativeController::parseDate(start);
    if (err)
      return skip("StartDate", " Skipping milestone due to WRONG MILESTONE START DATE FORMAT (" + start + ")" + kPassDateForms);
    ms.StartDate = t;
  }
  const std::string end = trimmed("EndDate");
  if (end.empty()) return skip("EndDate", " Skipping milestone due to empty MILESTONE END DATE");
  {
    auto [t, err] = InitiativeController::parseDate(end);
    if (err) return skip("EndDate", " Skipping milestone due to WRONG MILESTONE END DATE FORMAT (" + end + ")" + kPassDateForms);
    ms.EndDate = t;
  }
  // The order is checked against the planned end date, before a revised date can take its place.
  // Equal dates pass, so a milestone may start and end on one day.
  if (ms.StartDate.After(ms.EndDate))
    return skip("StartDate", " Skipping milestone due to MILESTONE START DATE > MILESTONE FINISH DATE");
  const std::string revised = trimmed("RevisedEndDate");
  // "N/A" counts as no revision; without this test it would go to the date parser as if it were a
  // date.
  if (!revised.empty() && revised != "N/A") {
    auto [t, err] = InitiativeController::parseDate(revised);
    if (err)
      return skip("RevisedEndDate", " Skipping milestone due to WRONG MILESTONE REVISED END DATE FORMAT (" + revised +
                                        ")" + kPassDateForms);
    ms.RevisedEndDate = t;
    // From here on EndDate holds the revised date and RevisedEndDate the one planned first: an end
    // of 30/12/2018 revised to 15/01/2019 is stored as EndDate 15/01/2019 and RevisedEndDate
    // 30/12/2018. A zero date is not swapped in, so it cannot displace the planned end.
    if (!t.IsZero()) std::swap(ms.EndDate, ms.RevisedEndDate);
  }
  ms.RevisedEndDateReasonChange = trimmed("RevisedEndDateReasonChange");
  if (ms.RevisedEndDateReasonChange == "N/A") ms.RevisedEndDateReasonChange.clear();
  for (const auto& r : InitiativeController::splitClean(raw("Region"), ",", true))
    ms.Region.push_back(toolkit::LowerText(r) == "group" ? "GROUP" : r);
  // The text is upper-cased before replace_country sees it, so the letter case of the cell makes
  // no difference to the lookup.
  for (const auto& country : InitiativeController::splitClean(raw("Country"), ",", true))
    ms.Country.push_back(InitiativeController::replace_country(toolkit::UpperText(country)));
  auto owners = c.findUserBankIDList(InitiativeController::splitClean(raw("Owner"), ",", true), run.AppID);
  ms.OwnerID = owners.IDs;
  // Names are joined by a bare comma: two owners A and B give "A,B". An owner that is not found
  // only adds a log line below; the milestone is still imported with the owners that were.
  for (size_t n = 0; n < owners.Names.size(); ++n) ms.Owner += (n ? "," : "") + owners.Names[n];
  for (const auto& err : owners.Errors)
    run.Line("--- " + run.Ref(m.Label("Owner"), i) + " UNKNOWN MILESTONE OWNER :" + err.Text());
  ms.Type = trimmed("Type");
  ms.Status = trimmed("Status");
  ms.RAG = PassOptionExact(run, "CF7_11", trimmed("RAG"));
  ms.ProgressCompletion = toolkit::ToFloat64(Value(raw("ProgressCompletion")), 3, toolkit::RoundAuto);
  // The status outranks the cell: a completed milestone is stored with 100 even if its progress
  // cell says 80 or is empty.
  if (toolkit::LowerText(ms.Status) == "completed") ms.ProgressCompletion = 100;
  ms.StatusComment = trimmed("StatusComment");
  // The sequence is the number of milestones the record holds before the append, so it counts from
  // 0: the third one gets 2. Reading it after the push_back would shift the numbering by one.
  ms.Seq = static_cast<double>(rec.Milestones.size());
  rec.Milestones.push_back(std::move(ms));
  return true;
}

// Follows the pattern of ImportMilestone: a local item, a silent pass over a row without a name,
// and the append as the last step. Four fields go through PassOptionExact, so a text that matches
// no option is kept rather than refused.
bool ImportRiskIssue(ImportRun& run, int i, InitiativeModel& rec) {
  const ImportLabelGroup& r = run.Labels.RiskIssueColumns;
  auto trimmed = [&](const char* field) { return InitiativeController::clean(run.Cell(r.Label(field), i)); };
  RiskIssue item;
  item.Id = toolkit::ObjectId::New();
  item.Name = trimmed("Name");
  if (item.Name.empty()) return false;
  run.Line(">>> Init. ID : " + rec.InitiativeID + " => " + item.Name);
  item.Description = trimmed("Description");
  item.Symptoms = trimmed("Symptoms");
  item.Priority = PassOptionExact(run, "CF33_6", trimmed("Priority"));
  item.Status = PassOptionExact(run, "CF33_7", trimmed("Status"));
  item.Probability = PassOptionExact(run, "CF33_8", trimmed("Probability"));
  item.Impact = PassOptionExact(run, "CF33_9", trimmed("Impact"));
  const std::string target = trimmed("TargetResolution");
  auto [t, err] = InitiativeController::parseDate(target);
  // The date is the one field here that can refuse a named item. The item is dropped whole, though
  // its name is already in the log, and the walk goes on with the next row.
  if (err) {
    run.Line("--- " + run.Ref(r.Label("TargetResolution"), i) +
             " Skipping row due to WRONG RISK AND ISSUE TARGET RESOLUTION FORMAT (" + target + ")" + kPassDateForms);
    return false;
  }
  item.TargetResolution = t;
  rec.RiskIssues.push_back(std::move(item));
  return true;
}

// Stores a metric only if its name is a known heading of its year's scorecard. `metrics` is the
// caller's cache, from the year to lower-cased headings and their ids, and it is filled here on
// the first row that needs a year.
bool ImportKeyMetric(InitiativeController& c, ImportRun& run, int i, InitiativeModel& rec,
                     std::map<std::string, std::map<std::string, std::string>>& metrics) {
  const ImportLabelGroup& k = run.Labels.KeyMetricColumns;
  auto trimmed = [&](const char* field) { return InitiativeController::clean(run.Cell(k.Label(field), i)); };
  KeyMetric item;
  item.Name = trimmed("Name");
  if (item.Name.empty()) return false;
  run.Line(">>> Init. ID : " + rec.InitiativeID + " => " + item.Name + " (" + k.Label("SCYear") + ")");
  const std::string year = trimmed("SCYear");
  // A row without a year belongs to the year in which the import runs.
  item.SCYear = year.empty() ? Time::Now().Year() : static_cast<int>(toolkit::ToInt(Value(year), toolkit::RoundAuto));
  const std::string link = toolkit::LowerText(trimmed("DirectIndirect"));
  // The code is 1 for direct, 2 for indirect and 0 for an empty or other text, in any letter case.
  item.DirectIndirect = link == "direct" ? 1 : link == "indirect" ? 2 : 0;
  const std::string key = std::to_string(item.SCYear);
  auto headings = metrics.find(key);
  if (headings == metrics.end()) {
    auto q = run.Conn->NewQuery()->From(c.Base->SCTableNameNoKey(item.SCYear, run.AppID, "BusinessDriverL1"));
    std::vector<BusinessDriverL1Model> drivers;
    // A failed read throws instead of skipping the row. RunImport catches it before the saving
    // stage begins, so none of the run's initiatives is written.
    if (auto err = appshared::ReadAll(q, &drivers))
      throw ImportRunFailure("the key metrics of " + key + " cannot be read: " + err.Text());
    std::map<std::string, std::string> byHeading;
    for (const auto& d : drivers)
      for (const auto& metric : d.BusinessMetric) byHeading[toolkit::LowerText(metric.DataPoint)] = metric.Id;
    headings = metrics.emplace(key, std::move(byHeading)).first;
  }
  auto id = headings->second.find(toolkit::LowerText(item.Name));
  // A heading stored without an id is treated like an unknown one, because the metric would have
  // nothing to refer to.
  if (id == headings->second.end() || id->second.empty()) {
    run.Line("--- Skipping metrics due to UNKNOWN METRIC : `" + item.Name + "`");
    return false;
  }
  item.BMId = id->second;
  rec.KeyMetrics.push_back(std::move(item));
  return true;
}

}  // namespace

// Runs after the initiative pass of the same sheet, since the walks find records only in
// InitiativesMap. Each pass walks the sheet afresh, and its closing "No ..." line appears when not
// one item was appended, whether the cells were empty or the items were refused.
void ImportItemPasses(InitiativeController& c, ImportRun& run) {
  run.Line("\n### MILESTONES");
  if (!WalkImportRows(run, [&](int i, InitiativeModel& rec) { return ImportMilestone(c, run, i, rec); }))
    run.Line("--- No Milestones Processed");
  run.Line("\n\n### RISK & ISSUES");
  if (!WalkImportRows(run, [&](int i, InitiativeModel& rec) { return ImportRiskIssue(run, i, rec); }))
    run.Line("--- No Risk & Issues Processed");
  run.Line("\n### KEY METRICS");
  // The cache lives for one sheet's metric pass: rows of the same year share one read, and the
  // next sheet reads again.
  std::map<std::string, std::map<std::string, std::string>> metrics;
  if (!WalkImportRows(run, [&](int i, InitiativeModel& rec) { return ImportKeyMetric(c, run, i, rec, metrics); }))
    run.Line("--- No Key Metric Processed");
}

// Writes the collected records one by one, after all chosen sheets have been read. A record that
// fails is logged and the loop goes on, so a run can end partly saved.
void SaveImportedInitiatives(InitiativeController& c, ImportRun& run) {
  run.Line("\n\n==================");
  if (!run.InitiativesMap.empty()) run.Line("### SAVING ...");
  int64_t saved = 0;
  for (auto& [name, rec] : run.InitiativesMap) {
    // The code and the search text are derived here, once the record's fields are final, so they
    // match what is stored.
    rec.BusinessImpactCode = BusinessImpactCodeOf(rec.BusinessImpact);
    // The seven fields are lower-cased and joined by single spaces in this order, so a search has
    // to use lower-case text. An empty field still leaves its space.
    rec.SearchIndex = toolkit::LowerText(rec.ProjectManager) + " " + toolkit::LowerText(rec.AccountableExecutive) + " " +
                      toolkit::LowerText(rec.ProjectName) + " " + toolkit::LowerText(rec.TechnologyLead) + " " +
                      toolkit::LowerText(rec.Sponsor) + " " + toolkit::LowerText(rec.ProblemStatement) + " " +
                      toolkit::LowerText(rec.ProjectDescription);
    // A new initiative (a new id) is inserted whole; an existing one gets the keys its record shape
    // declares written onto the stored document, so keys that only other shapes declare stay.
    toolkit::Error err;
    // Membership is tested by the map's key, the cleaned project name, so NewInitiatives must hold
    // the names in that same form.
    if (run.NewInitiatives.count(name)) {
      auto q = run.Conn->NewQuery()
                   ->SetConfig("pooling", Value(c.Base->Ctx ? c.Base->Ctx->Pooling() : false))
                   ->SetConfig("multiexec", Value(true))
                   ->From(run.InitiativeTable)
                   ->Save();
      err = q->Exec(toolkit::M{{"data", Value(rec)}});
      q->Close();
    } else {
      err = SaveInitiativeShape(run.Conn, run.InitiativeTable, rec);
    }
    if (err) {
      run.Line("--- ERROR SAVING : `" + rec.ProjectName + "`");
      run.Line(err.Text());
      continue;
    }
    ++saved;
  }
  run.Line("### DONE");
  // The total counts distinct project names met in the sheets, including those not taken up: with
  // 10 names, 8 records and one failed save the line says "7 of 10".
  run.Line("### " + std::to_string(saved) + " of " + std::to_string(run.AllInitiativesMap.size()) +
           " initaitives(s) processed");
}

}  // namespace duvev::controllers
