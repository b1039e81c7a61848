/*
 * Reads the posted initiative form in three steps that build on each other. CheckForm tests the
 * counters, flags and map rows first; ReadEntries then turns the numbered rows into typed lists;
 * FillInitiative finally writes the single fields, one map row and those lists onto a record. The
 * row readers share one loop, Rows, and differ only in the keys and parse rules they use. The flag
 * keys are shared by the check and the filling, so both look at the same fields.
 */
#include "apps/rud-ev/controllers/initiative/editor_form.h"

#include <algorithm>

#include "apps/shared/initiative_fields.h"

namespace rudev::controllers::initiative {

namespace {

using namespace appshared::initiative;

// Starts from an empty list and appends one record for each index from 0 up to the posted count. A
// count of zero skips the loop, so the result is an empty list and not an absent one.
template <class T>
toolkit::NullableList<T> Rows(const EditorForm& form, const char* countKey, T (*row)(const EditorForm&, int64_t)) {
  auto list = toolkit::NullableList<T>::Empty();
  const int64_t n = Count(form, countKey);
  for (int64_t i = 0; i < n; ++i) list.push_back(row(form, i));
  return list;
}

Milestone MilestoneRow(const EditorForm& form, int64_t i) {
  using namespace parse;
  // Joins the base name and the row number into the form key and reads its value; the other row
  // readers do the same.
  auto at = [&](const char* base) { return form(Indexed(base, i)); };
  Milestone m;
  m.Name = Text(at("MilestoneName"));
  m.Type = Text(at("MilestoneType"));
  m.ProjectName = Text(at("MilestoneProjectName"));
  m.ProjectId = Text(at("MilestoneProjectId"));
  m.StartDate = Date(at("MilestoneStartDate"));
  m.EndDate = Date(at("MilestoneEndDate"));
  m.Country = BarList(at("MilestoneCountry"));
  // A list holding just one empty text is turned into a list without items, so a blank field does
  // not count as a country. Longer lists keep their blanks, and the other row readers do not make
  // this change.
  if (m.Country.size() == 1 && m.Country[0].empty()) m.Country = toolkit::NullableList<std::string>::Empty();
  m.Status = Text(at("MilestoneStatus"));
  // The default comes before the completed flag is applied, so the flag has the last word: a blank
  // status with the flag set ends as "C", without it as "Not Started".
  if (m.Status.empty()) m.Status = "Not Started";
  m.Completed = LenientFlag(at("MilestoneCompleted"));
  if (m.Completed) m.Status = "C";
  // Read whether or not the row is completed.
  m.CompletedDate = Date(at("MilestoneCompletedDate"));
  return m;
}

rudev::Execution ExecutionRow(const EditorForm& form, int64_t i) {
  using namespace parse;
  auto at = [&](const char* base) { return form(Indexed(base, i)); };
  rudev::Execution e;
  e.TaskName = Text(at("ExecutionTaskName"));
  e.ProjectName = Text(at("ExecutionProjectName"));
  e.ProjectId = Text(at("ExecutionProjectId"));
  e.Country = BarList(at("ExecutionCountry"));
  e.StartDate = Date(at("ExecutionStartDate"));
  e.EndDate = Date(at("ExecutionEndDate"));
  e.SupportRequired = Text(at("ExecutionSupportRequired"));
  e.Progress = Text(at("ExecutionProgress"));
  e.Description = Text(at("ExecutionDescription"));
  return e;
}

rudev::Training TrainingRow(const EditorForm& form, int64_t i) {
  using namespace parse;
  auto at = [&](const char* base) { return form(Indexed(base, i)); };
  rudev::Training t;
  t.ProjectName = Text(at("TrainingProjectName"));
  t.ProjectId = Text(at("TrainingProjectId"));
  t.Category = Text(at("TrainingCategory"));
  t.JobFamily = BarList(at("TrainingJobFamily"));
  // The key is the prefix "Training" followed by the field name, hence the doubled word; the risk
  // rows have the same pattern in "RiskRiskName".
  t.TrainingDescription = Text(at("TrainingTrainingDescription"));
  t.TrainingType = Text(at("TrainingTrainingType"));
  t.TimeCommitment = Text(at("TrainingTimeCommitment"));
  t.StartDate = Date(at("TrainingStartDate"));
  t.EndDate = Date(at("TrainingEndDate"));
  t.Country = BarList(at("TrainingCountry"));
  t.Status = Text(at("TrainingStatus"));
  return t;
}

rudev::RiskIssues RiskRow(const EditorForm& form, int64_t i) {
  using namespace parse;
  auto at = [&](const char* base) { return form(Indexed(base, i)); };
  rudev::RiskIssues r;
  r.ProjectName = Text(at("RiskProjectName"));
  r.ProjectId = Text(at("RiskProjectId"));
  r.RiskName = Text(at("RiskRiskName"));
  r.RiskDescription = Text(at("RiskRiskDescription"));
  r.Country = BarList(at("RiskCountry"));
  r.Impact = Text(at("RiskImpact"));
  r.Severity = Text(at("RiskSeverity"));
  r.Priority = Text(at("RiskPriority"));
  r.Status = Text(at("RiskStatus"));
  r.TargetResolutionDate = Date(at("RiskTargetResolutionDate"));
  r.Probability = Text(at("RiskProbability"));
  r.Mitigation = Text(at("RiskMitigation"));
  r.Update = Text(at("RiskUpdate"));
  return r;
}

// These keys carry no prefix, unlike those of the other rows, and the values are taken as posted,
// without parse::Text.
KeyMetric KeyMetricRow(const EditorForm& form, int64_t i) {
  KeyMetric k;
  k.MetricId = form(Indexed("MetricId", i));
  k.Type = form(Indexed("Type", i));
  return k;
}

}  // namespace

// The order is binding: FillInitiative pairs these keys with its flag pointers by position.
const std::vector<std::string>& StrictFlagKeys() {
  static const std::vector<std::string> keys = {"EX", "OE", "IsGlobal"};
  return keys;
}

toolkit::Error CheckForm(const EditorForm& form) {
  static const EditorFormRules rules = [] {
    EditorFormRules r;
    // Besides "maptotal", these are the counters ReadEntries loops over, so a new entry list needs
    // its counter here too.
    r.Counts = {"maptotal", "milestonetotal", "executiontotal", "trainingtotal", "risktotal", "keymetricstotal"};
    r.RowCounts = {"regiontotal", "countrytotal"};
    r.KeyMetricParts = 0;  // rud-ev's key metrics are rows of their own, not items of a map row
    r.StrictFlags = StrictFlagKeys();
    // Must agree with the seven parts FillInitiative provides for SetMapping.
    r.MapParts = 7;
    return r;
  }();
  return CheckEditorForm(form, rules);
}

FormEntries ReadEntries(const EditorForm& form) {
  FormEntries e;
  e.Milestones = Rows<Milestone>(form, "milestonetotal", MilestoneRow);
  e.Execution = Rows<rudev::Execution>(form, "executiontotal", ExecutionRow);
  e.Training = Rows<rudev::Training>(form, "trainingtotal", TrainingRow);
  e.RiskIssues = Rows<rudev::RiskIssues>(form, "risktotal", RiskRow);
  e.KeyMetrics = Rows<KeyMetric>(form, "keymetricstotal", KeyMetricRow);
  return e;
}

void FillInitiative(const EditorForm& form, int i, const FormEntries& entries, InitiativeModel* out) {
  using namespace parse;
  InitiativeModel& r = *out;
  r.ProgramName = Trimmed(form("ProgramName"));
  r.StartDate = Date(form("StartDate"));
  r.FinishDate = Date(form("FinishDate"));
  r.ClarityId = Text(form("ClarityId"));
  r.ProgramManager = Trimmed(form("ProgramManager"));
  r.AccountableExecutive = Trimmed(form("AccountableExecutive"));
  r.TechnologyLead = Text(form("TechnologyLead"));
  r.ProgramManagerBankID = CommaListKeepAll(form("ProgramManagerBankID"));
  r.AccountableExecutiveBankID = CommaListKeepAll(form("AccountableExecutiveBankID"));
  r.TechnologyLeadBankID = CommaListKeepAll(form("TechnologyLeadBankID"));
  r.ProblemStatement = Text(form("ProblemStatement"));
  r.ProgramDescription = Text(form("ProgramDescription"));
  r.ProgramClassification = Text(form("ProgramClassification"));
  r.ProjectDriver = Trimmed(form("ProjectDriver"));
  r.InitiativeType = Text(form("InitiativeType"));
  r.DisplayProgress = Text(form("DisplayProgress"));
  r.ProgressCompletion = Number(form("ProgressCompletion"));
  r.PlannedCost = Number(form("PlannedCost"));
  // Same order and length as StrictFlagKeys; a key added there without a pointer here would make
  // the loop read past this array.
  bool* const flags[] = {&r.EX, &r.OE, &r.IsGlobal};
  const auto& keys = StrictFlagKeys();
  for (size_t f = 0; f < keys.size(); ++f) StrictFlag(form(keys[f]), flags[f]);
  r.SetAsComplete = LenientFlag(form("SetAsComplete"));
  r.CompletedDate = Date(form("CompletedDate"));
  r.Region = Counted(form, "regiontotal", "region");
  r.Country = Counted(form, "countrytotal", "country");
  // Has to follow the flag loop, because it tests the OE value just read from the form and not the
  // one the record held before.
  if (r.OE) ReadImprovementFigures(form, true, &r);

  auto map = SplitAll(form(Indexed("Map", i)), '|');
  // Pads a short row with empty texts and never cuts a long one: two parts become seven, nine stay
  // nine.
  map.resize(std::max<size_t>(map.size(), 7));
  SetMapping(map, &r);

  // The lists replace those of the record. `entries` is not changed, so the same set can be given
  // to the record of each map row.
  r.Milestones = entries.Milestones;
  r.RiskIssues = entries.RiskIssues;
  r.Training = entries.Training;
  r.Execution = entries.Execution;
  r.KeyMetrics = entries.KeyMetrics;
}

}  // namespace rudev::controllers::initiative
