/*
 * Turns an initiative record into the labelled texts of its change log. One static table pairs
 * each label with a function that prints one field, and both the label list and the entries are
 * made by walking that table, so their order agrees. Entries print the new record and, when given,
 * the old one through the same function, which keeps the two texts comparable.
 */
#include "apps/rud-ev/controllers/initiative/change_log.h"

#include <cstdio>

#include "apps/shared/audit_print.h"

namespace rudev::controllers::initiative {

namespace {

namespace print = appshared::initiative::print;

using ChangeLogPrinter = std::string (*)(const InitiativeModel&);

// The printer is a plain function pointer, so a lambda stored here must capture nothing. Labels
// are string literals, so the bare pointer stays valid.
struct ChangeLogRow {
  const char* label;
  ChangeLogPrinter value;
};

std::string LogTrueFalse(bool v) { return v ? "true" : "false"; }
std::string LogJoinedList(const toolkit::NullableList<std::string>& l) { return print::Joined({l.begin(), l.end()}, ","); }

// Both macros name the lambda's parameter `r`, which the expressions in the table rely on.
#define RUDEV_LOG_TEXT(field) [](const InitiativeModel& r) { return std::string(r.field); }
#define RUDEV_LOG_WITH(expr) [](const InitiativeModel& r) { return std::string(expr); }

// Built once, on the first call. Adding or moving a row here changes the labels and the entries
// together.
const std::vector<ChangeLogRow>& ChangeLogTable() {
  static const std::vector<ChangeLogRow> table = {
      {"Program Name", RUDEV_LOG_TEXT(ProgramName)},
      {"Start Date", RUDEV_LOG_WITH(print::Date(r.StartDate))},
      {"Finish Date", RUDEV_LOG_WITH(print::Date(r.FinishDate))},
      {"Clarity Id", RUDEV_LOG_TEXT(ClarityId)},
      {"Program Manager", RUDEV_LOG_TEXT(ProgramManager)},
      {"Accountable Executive", RUDEV_LOG_TEXT(AccountableExecutive)},
      {"Technology Lead", RUDEV_LOG_TEXT(TechnologyLead)},
      {"ProgramManager ID", RUDEV_LOG_WITH(LogJoinedList(r.ProgramManagerBankID))},
      {"AccountableExecutive ID", RUDEV_LOG_WITH(LogJoinedList(r.AccountableExecutiveBankID))},
      {"TechnologyLead ID", RUDEV_LOG_WITH(LogJoinedList(r.TechnologyLeadBankID))},
      {"Business Impact", RUDEV_LOG_TEXT(BusinessImpact)},
      {"Program Classification", RUDEV_LOG_TEXT(ProgramClassification)},
      {"Problem Statement", RUDEV_LOG_TEXT(ProblemStatement)},
      {"Program Description", RUDEV_LOG_TEXT(ProgramDescription)},
      {"Project Ids", RUDEV_LOG_WITH(LogJoinedList(r.ProjectIds))},
      {"LifeCycle Id", RUDEV_LOG_TEXT(LifeCycleId)},
      {"SubLifeCycle Id", RUDEV_LOG_TEXT(SubLifeCycleId)},
      {"Scorecard Category", RUDEV_LOG_TEXT(SCCategory)},
      {"BusinessDriver Id", RUDEV_LOG_TEXT(BusinessDriverId)},
      {"Progress Completion", RUDEV_LOG_WITH(SixDecimals(r.ProgressCompletion))},
      {"Display Progress", RUDEV_LOG_TEXT(DisplayProgress)},
      {"Planned Cost", RUDEV_LOG_WITH(print::Cost(r.PlannedCost))},
      {"Project Driver", RUDEV_LOG_TEXT(ProjectDriver)},
      {"Initiative Type", RUDEV_LOG_TEXT(InitiativeType)},
      {"Type", RUDEV_LOG_TEXT(Type)},
      {"CBLed Initiatives", RUDEV_LOG_WITH(LogTrueFalse(r.CBLedInitiatives))},
      {"EX", RUDEV_LOG_WITH(LogTrueFalse(r.EX))},
      {"OE", RUDEV_LOG_WITH(LogTrueFalse(r.OE))},
      {"Investment Id", RUDEV_LOG_TEXT(InvestmentId)},
      {"BusinessDriver Impact", RUDEV_LOG_TEXT(BusinessDriverImpact)},
      {"Is Global", RUDEV_LOG_WITH(print::Flag(r.IsGlobal))},
      {"SetAs Complete", RUDEV_LOG_WITH(print::Flag(r.SetAsComplete))},
      {"Completed Date", RUDEV_LOG_WITH(print::Date(r.CompletedDate))},
  };
  return table;
}

#undef RUDEV_LOG_TEXT
#undef RUDEV_LOG_WITH

}  // namespace

// The comparison is exact, so "Edit" or an empty mode gives false.
bool LogsFieldRows(const std::string& mode) { return mode == "new" || mode == "copyclone" || mode == "edit"; }

const std::vector<std::string>& ChangeLogLabels() {
  static const std::vector<std::string> labels = [] {
    std::vector<std::string> l;
    for (const auto& row : ChangeLogTable()) l.push_back(row.label);
    return l;
  }();
  return labels;
}

std::vector<ChangeLogEntry> ChangeLogEntries(const InitiativeModel& record, const InitiativeModel* old) {
  std::vector<ChangeLogEntry> entries;
  // A row is added even when the old and new texts are equal; no comparison is made here.
  for (const auto& row : ChangeLogTable()) entries.push_back({row.label, old ? row.value(*old) : "", row.value(record)});
  return entries;
}

std::string SixDecimals(double v) {
  // The largest finite double has 309 digits before the point; with sign, point, six decimals and
  // the terminator that is 318 bytes, so 512 hold it uncut. The last digit is rounded: 0.1234567
  // prints "0.123457".
  char buf[512];
  std::snprintf(buf, sizeof buf, "%.6f", v);
  return buf;
}

}  // namespace rudev::controllers::initiative
