/*
 * Turns an initiative record into labelled texts for the change log. One static table pairs each
 * label with a function that prints the value, and every public function here walks that table, so
 * its row order is the order of all results. Ids of categories and life cycles are printed as
 * names through the lookup tables the caller passes in. Nothing is read or stored here: the caller
 * supplies the records and keeps the entries.
 */
#include "apps/web-cb/controllers/initiative/change_log.h"

#include "apps/shared/audit_print.h"

namespace webcb::controllers::initiative {

namespace {

namespace print = appshared::initiative::print;

using Printer = std::string (*)(const InitiativeModel&, const ChangeLogNames&);

// One labelled entry: its label, how the record's value is printed, and whether an edit logs the stored
// record's value as the old text.
struct LabelRow {
  const char* label;
  Printer value;
  // Also decides whether a removal logs the row at all, so changing it affects both RemovalEntries
  // and ChangeLogEntries.
  bool oldInEdit;
};

// An id missing from the table prints as an empty text, not as the id itself.
std::string NameOf(const std::map<std::string, std::string>& table, const std::string& id) {
  auto it = table.find(id);
  return it == table.end() ? std::string() : it->second;
}

// The lambdas capture nothing, which is what lets them convert to the plain function pointer
// Printer; the record and the names must come in as parameters.
#define WEBCB_LOG_TEXT(field) [](const InitiativeModel& r, const ChangeLogNames&) { return std::string(r.field); }
#define WEBCB_LOG_WITH(expr) [](const InitiativeModel& r, const ChangeLogNames& n) { (void)n; return std::string(expr); }

// The people lists print joined by "," without a blank, which gives back the trimmed posted text the
// list was read from (a split at "," or one whole text).
const std::vector<LabelRow>& LabelTable() {
  // Adding, removing or moving a row shifts the labels, entries and values together, because none
  // of them keeps a list of its own.
  static const std::vector<LabelRow> table = {
      {"Project Name", WEBCB_LOG_TEXT(ProjectName), true},
      {"Clarity ID", WEBCB_LOG_TEXT(InvestmentId), true},
      {"Start Date", WEBCB_LOG_WITH(print::Date(r.StartDate)), true},
      {"End Date", WEBCB_LOG_WITH(print::Date(r.FinishDate)), true},
      {"Set As Complete", WEBCB_LOG_WITH(print::Flag(r.SetAsComplete)), true},
      {"Project Manager", WEBCB_LOG_WITH(print::Joined(r.ProjectManager, ",")), true},
      {"Accountable Executive", WEBCB_LOG_WITH(print::Joined(r.AccountableExecutive, ",")), true},
      {"Technology Lead", WEBCB_LOG_WITH(print::Joined(r.TechnologyLead, ",")), true},
      {"PXQ Sponsor", WEBCB_LOG_TEXT(Sponsor), true},
      {"Problem Statement", WEBCB_LOG_TEXT(ProblemStatement), true},
      {"Project Description", WEBCB_LOG_TEXT(ProjectDescription), true},
      {"RAG", WEBCB_LOG_TEXT(DisplayProgress), true},
      {"Planned Cost", WEBCB_LOG_WITH(print::Cost(r.PlannedCost)), true},
      {"Project Driver", WEBCB_LOG_TEXT(ProjectDriver), true},
      {"Project Classification", WEBCB_LOG_TEXT(ProjectClassification), true},
      {"Is Global", WEBCB_LOG_WITH(print::Flag(r.IsGlobal)), true},
      {"Region", WEBCB_LOG_WITH(print::Joined(r.Region, ", ")), true},
      {"Country", WEBCB_LOG_WITH(print::Joined(r.Country, ", ")), true},
      {"IsInitiativeTracked", WEBCB_LOG_WITH(print::Tracked(r.IsInitiativeTracked)), false},
      {"MetricBenchmark", WEBCB_LOG_TEXT(MetricBenchmark), false},
      {"Adoption Score Denomination", WEBCB_LOG_TEXT(AdoptionScoreDenomination), false},
      {"Useful Resources", WEBCB_LOG_TEXT(UsefulResources), false},
      {"Scorecard Category", WEBCB_LOG_WITH(NameOf(n.Category, r.SCCategory)), true},
      {"Life Cycle Stage", WEBCB_LOG_WITH(NameOf(n.LifeCycle, r.LifeCycleId)), true},
      {"Initaitive Type", WEBCB_LOG_TEXT(Type), true},
      {"Impact on Business Driver", WEBCB_LOG_TEXT(BusinessImpact), true},
  };
  return table;
}

#undef WEBCB_LOG_TEXT
#undef WEBCB_LOG_WITH

}  // namespace

const std::vector<std::string>& ChangeLogLabels() {
  static const std::vector<std::string> labels = [] {
    std::vector<std::string> l;
    for (const auto& row : LabelTable()) l.push_back(row.label);
    return l;
  }();
  return labels;
}

// Gives one entry per row without comparing the texts, so an unchanged value is logged too, with
// equal old and new texts where the row keeps an old one.
std::vector<ChangeLogEntry> ChangeLogEntries(const InitiativeModel& record, const InitiativeModel* old,
                                             const ChangeLogNames& names) {
  std::vector<ChangeLogEntry> entries;
  for (const auto& row : LabelTable()) {
    ChangeLogEntry e;
    e.What = row.label;
    e.New = row.value(record, names);
    // A null `old` is allowed and leaves every old text empty.
    if (old && row.oldInEdit) e.Old = row.value(*old, names);
    entries.push_back(std::move(e));
  }
  return entries;
}

// The value goes into Old and New stays empty, the reverse of an entry written without an old
// record.
std::vector<ChangeLogEntry> RemovalEntries(const InitiativeModel& record, const ChangeLogNames& names) {
  std::vector<ChangeLogEntry> entries;
  // The rows an edit logs without an old value (tracking, benchmark, denomination, resources) are the
  // ones a removal leaves out.
  for (const auto& row : LabelTable())
    if (row.oldInEdit) entries.push_back({row.label, row.value(record, names), ""});
  return entries;
}

// Position i belongs to ChangeLogLabels()[i]. It does not match RemovalEntries, which has 22
// entries against 26 here: index 18 is "IsInitiativeTracked" in this list but "Scorecard Category"
// there.
std::vector<std::string> ChangeLogValues(const InitiativeModel& record, const ChangeLogNames& names) {
  std::vector<std::string> values;
  for (const auto& row : LabelTable()) values.push_back(row.value(record, names));
  return values;
}

}  // namespace webcb::controllers::initiative
