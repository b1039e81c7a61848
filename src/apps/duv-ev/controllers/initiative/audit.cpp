/*
 * Turns initiative records into the text rows of an audit trail, each holding a description, a
 * label, an old value and a new one. Adding or copying, editing and removing have a function each,
 * and all three walk one static table that pairs a label with a function printing that field.
 * Ordered hands them the table in the order the action needs, and AuditTables turns stored ids and
 * codes into readable names. Each function writes the initiative's own fields before its
 * milestones and returns the rows, storing nothing itself.
 */
#include "apps/duv-ev/controllers/initiative/audit.h"

#include <charconv>
#include <cstdio>

namespace duvev::controllers::initiative {

namespace print {

// Six decimals are always written, so 2.5 gives "2.500000". The buffer limits the text to 63
// characters.
std::string Figure(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6f", v);
  return buf;
}

std::string MilestoneFlag(bool v) { return v ? "Yes" : "No"; }

// Every number other than 1 and 2, including an unset 0, prints as "N/A".
std::string Kind(int directIndirect) {
  if (directIndirect == 1) return "Direct";
  if (directIndirect == 2) return "Indirect";
  return "N/A";
}

// An id the table does not hold gives an empty text, so an outdated id never stops the trail from
// being written.
std::string Name(const NameTable& table, const std::string& id) {
  auto it = table.find(id);
  return it == table.end() ? std::string() : it->second;
}

// An unknown id still adds an empty name, so Joined receives one entry for each id, in the order
// of the ids.
std::string Names(const NameTable& table, const std::vector<std::string>& ids, const std::string& sep) {
  std::vector<std::string> names;
  for (const auto& id : ids) names.push_back(Name(table, id));
  return Joined(names, sep);
}

// As with Name, a code without an entry prints as empty and the raw code is not shown.
std::string Status(const AuditTables& t, const std::string& code) {
  auto it = t.Status.find(code);
  return it == t.Status.end() ? std::string() : it->second;
}

}  // namespace print

namespace {

// How a row prints the record's field: the tables and the separator of looked-up name lists.
using Printer = std::string (*)(const InitiativeModel&, const AuditTables&, const std::string& nameSep);

// One row of the initiative's own fields. `row` is its place in the trail of a new initiative; the
// copy and the edit reorder rows 21 and 22, the edit leaves out row 1 and relabels the type row.
struct AuditField {
  // The number also steers the code: Ordered looks for 21 and 22, a copy changes its old value
  // from 38 on, and AuditRemove drops rows by number. Renumbering a row means checking all three.
  int row;
  const char* label;
  const char* copyLabel;  // null: as label
  const char* editLabel;  // null: as label
  // A plain function pointer, so the lambdas that fill it cannot capture anything; whatever a
  // printer needs must come through its three parameters.
  Printer print;
  // Null for a row that does not depend on a switch. Only AuditNew reads this, and only when the
  // initiative is not a copy.
  const char* benefitSwitch;  // rows of a new initiative written only with this switch
};

// For a field that already is text: the lambda copies it unchanged and ignores the tables and the
// separator.
#define DUVEV_AUDIT_TEXT(field) [](const InitiativeModel& r, const AuditTables&, const std::string&) { return std::string(r.field); }
// For a value that needs formatting or a lookup: the expression may use r, t and sep by those
// names. The void casts keep the compiler quiet where it leaves t or sep unused.
#define DUVEV_AUDIT_WITH(expr) [](const InitiativeModel& r, const AuditTables& t, const std::string& sep) { (void)t; (void)sep; return std::string(expr); }

const std::vector<AuditField>& FieldTable() {
  using namespace print;
  // Built once, on the first call, and never changed afterwards, so the pointers that Ordered
  // takes into it stay valid for the rest of the program. The entries must stay in ascending order
  // with 21 directly before 22, since Ordered swaps those two only when they are neighbours.
  static const std::vector<AuditField> table = {
      {5, "Project Name", nullptr, nullptr, DUVEV_AUDIT_TEXT(ProjectName), nullptr},
      {6, "Clarity ID", nullptr, nullptr, DUVEV_AUDIT_TEXT(InvestmentId), nullptr},
      {7, "Tracking ID", nullptr, nullptr, DUVEV_AUDIT_TEXT(TrackingID), nullptr},
      {8, "Map Category", nullptr, nullptr, DUVEV_AUDIT_TEXT(MapCategory), nullptr},
      {9, "Map Criticality Rating", nullptr, nullptr, DUVEV_AUDIT_TEXT(MapCriticalityRating), nullptr},
      {10, "Map Source", nullptr, nullptr, DUVEV_AUDIT_TEXT(MapSource), nullptr},
      {11, "Start Date", nullptr, nullptr, DUVEV_AUDIT_WITH(Date(r.StartDate)), nullptr},
      {12, "End Date", nullptr, nullptr, DUVEV_AUDIT_WITH(Date(r.FinishDate)), nullptr},
      {13, "Set As Complete", nullptr, nullptr, DUVEV_AUDIT_WITH(Flag(r.SetAsComplete)), nullptr},
      {14, "Project Manager", nullptr, nullptr, DUVEV_AUDIT_TEXT(ProjectManager), nullptr},
      {15, "Accountable Executive", nullptr, nullptr, DUVEV_AUDIT_TEXT(AccountableExecutive), nullptr},
      {16, "Technology Lead", nullptr, nullptr, DUVEV_AUDIT_TEXT(TechnologyLead), nullptr},
      {17, "Stakeholder", nullptr, nullptr, DUVEV_AUDIT_TEXT(Stakeholder), nullptr},
      {18, "PXQ Sponsor", nullptr, nullptr, DUVEV_AUDIT_TEXT(Sponsor), nullptr},
      {19, "Problem Statement", nullptr, nullptr, DUVEV_AUDIT_TEXT(ProblemStatement), nullptr},
      {20, "Project Description", nullptr, nullptr, DUVEV_AUDIT_TEXT(ProjectDescription), nullptr},
      {21, "Project Status Comment", nullptr, nullptr, DUVEV_AUDIT_TEXT(RAGComment), nullptr},
      {22, "Project Status", nullptr, nullptr, DUVEV_AUDIT_WITH(Status(t, r.DisplayProgress)), nullptr},
      {23, "Planned Cost", nullptr, nullptr, DUVEV_AUDIT_WITH(Cost(r.PlannedCost)), nullptr},
      {24, "Project Driver", nullptr, nullptr, DUVEV_AUDIT_TEXT(ProjectDriver), nullptr},
      {25, "Five Shifts", nullptr, nullptr, DUVEV_AUDIT_WITH(Joined(r.FiveShifts, ", ")), nullptr},
      {26, "Project Classification", nullptr, nullptr, DUVEV_AUDIT_TEXT(ProjectClassification), nullptr},
      {27, "Is Global", nullptr, nullptr, DUVEV_AUDIT_WITH(Flag(r.IsGlobal)), nullptr},
      {28, "Region", nullptr, nullptr, DUVEV_AUDIT_WITH(Joined(r.Region, ", ")), nullptr},
      {29, "Country", nullptr, nullptr, DUVEV_AUDIT_WITH(Joined(r.Country, ", ")), nullptr},
      {30, "IsInitiativeTracked", nullptr, nullptr, DUVEV_AUDIT_WITH(Tracked(r.IsInitiativeTracked)), nullptr},
      {31, "MetricBenchmark", nullptr, nullptr, DUVEV_AUDIT_TEXT(MetricBenchmark), nullptr},
      {32, "Adoption Score Denomination", nullptr, nullptr, DUVEV_AUDIT_TEXT(AdoptionScoreDenomination), nullptr},
      {33, "Useful Resources", nullptr, nullptr, DUVEV_AUDIT_TEXT(UsefulResources), nullptr},
      {34, "Scorecard Category", nullptr, nullptr, DUVEV_AUDIT_WITH(Name(t.Scorecard, r.SCCategory)), nullptr},
      {35, "Life Cycle Stage", nullptr, nullptr, DUVEV_AUDIT_WITH(Name(t.LifeCycle, r.LifeCycleId)), nullptr},
      {36, "Initaitive Type", nullptr, "Initiative Type", DUVEV_AUDIT_TEXT(Type), nullptr},
      {37, "Impact on Business Driver", nullptr, nullptr, DUVEV_AUDIT_TEXT(BusinessImpact), nullptr},
      {38, "Product", nullptr, nullptr, DUVEV_AUDIT_WITH(Names(t.Product, r.ProductAssignment, sep)), nullptr},
      {39, "Conduct Theme", "Conduct", nullptr, DUVEV_AUDIT_WITH(Names(t.ConductTheme, r.ConductTheme, sep)), nullptr},
      {40, "Functions", nullptr, nullptr, DUVEV_AUDIT_WITH(Names(t.Functions, r.Functions, sep)), nullptr},
      {41, "Initiative Category", nullptr, nullptr,
       DUVEV_AUDIT_WITH(Names(t.InitiativeCategory, r.InitiativeCategory, sep)), nullptr},
      {42, "Risk Subtype", nullptr, nullptr, DUVEV_AUDIT_WITH(Names(t.RiskSubtype, r.RiskSubtype, sep)), nullptr},
      {43, "Segment", nullptr, nullptr, DUVEV_AUDIT_WITH(Names(t.Segment, r.Segment, sep)), nullptr},
      {44, "OE", nullptr, nullptr, DUVEV_AUDIT_WITH(Flag(r.OE)), nullptr},
      {45, "EX", nullptr, nullptr, DUVEV_AUDIT_WITH(Flag(r.EX)), nullptr},
      {46, "Progress Completion", nullptr, nullptr, DUVEV_AUDIT_WITH(Figure(r.ProgressCompletion)), nullptr},
      {47, "Cost Save / Revenue Increase Current", nullptr, nullptr, DUVEV_AUDIT_WITH(Figure(r.CSRIncreaseCurrent)),
       "CSRIncrease"},
      {48, "Cost Save / Revenue Increase Target", nullptr, nullptr, DUVEV_AUDIT_WITH(Figure(r.CSRIncreaseTarget)),
       "CSRIncrease"},
      {49, "Turn Around Time Current", nullptr, nullptr, DUVEV_AUDIT_WITH(Figure(r.TurnAroundTimeCurrent)),
       "TurnAroundTime"},
      {50, "Turn Around Time Target", nullptr, nullptr, DUVEV_AUDIT_WITH(Figure(r.TurnAroundTimeTarget)),
       "TurnAroundTime"},
      {51, "Operational Improvement Current", nullptr, nullptr,
       DUVEV_AUDIT_WITH(Figure(r.OperationalImprovementCurrent)), "OperationalImprovement"},
      {52, "Operational Improvement Target", nullptr, nullptr, DUVEV_AUDIT_WITH(Figure(r.OperationalImprovementTarget)),
       "OperationalImprovement"},
      {53, "Client Experience Current", nullptr, nullptr, DUVEV_AUDIT_WITH(Figure(r.ClientExperienceCurrent)),
       "ClientExperience"},
      {54, "Client Experience Target", nullptr, nullptr, DUVEV_AUDIT_WITH(Figure(r.ClientExperienceTarget)),
       "ClientExperience"},
      {55, "Improved Efficiency Current", nullptr, nullptr, DUVEV_AUDIT_WITH(Figure(r.ImprovedEfficiencyCurrent)),
       "ImprovedEfficiency"},
      {56, "Improved Efficiency Target", nullptr, nullptr, DUVEV_AUDIT_WITH(Figure(r.ImprovedEfficiencyTarget)),
       "ImprovedEfficiency"},
  };
  return table;
}

#undef DUVEV_AUDIT_TEXT
#undef DUVEV_AUDIT_WITH

// The field rows in the order of the mode: a copy and an edit put "Project Status" (22) before
// "Project Status Comment" (21).
std::vector<const AuditField*> Ordered(bool statusFirst) {
  // Pointers are collected so that reordering leaves the shared table untouched. Row 5 sits at
  // index 0, so 21 and 22 sit at 16 and 17; after their swap the next step compares 21 with 23 and
  // moves nothing more.
  std::vector<const AuditField*> rows;
  for (const auto& f : FieldTable()) rows.push_back(&f);
  if (statusFirst)
    for (size_t i = 0; i + 1 < rows.size(); ++i)
      if (rows[i]->row == 21 && rows[i + 1]->row == 22) std::swap(rows[i], rows[i + 1]);
  return rows;
}

// Positions count from 0 in the code and from 1 in the trail: k = 0 with "Milestone Name" gives
// "#1 Milestone Name".
std::string MilestoneLabel(size_t k, const char* base) { return "#" + std::to_string(k + 1) + " " + base; }

// A list whose first entry is empty counts as having no country, even when later entries are
// filled.
bool HasFirstCountry(const Milestone& m) { return !m.Country.empty() && !m.Country.front().empty(); }

// The match is exact and case-sensitive, because the std::string is compared with the whole word.
bool Contains(const std::vector<std::string>& list, const char* word) {
  for (const auto& s : list)
    if (s == word) return true;
  return false;
}

}  // namespace

// Writes the trail of an initiative that has no earlier state, so no row carries a real old value.
// The copy flag changes the description, the row order, one label, some old values and which
// benefit and milestone rows appear; switches matters only when copy is false.
std::vector<AuditRow> AuditNew(const InitiativeModel& r, bool copy, const std::vector<std::string>& switches,
                               const AuditTables& t) {
  using namespace print;
  const std::string desc = (copy ? std::string("Create A Copy Of Initiative") : std::string("Add New Initiative")) +
                           " ID : " + r.InitiativeID + ", Initiative Name : " + r.ProjectName;
  std::vector<AuditRow> rows;
  auto add = [&](const std::string& what, const std::string& old, const std::string& now) {
    rows.push_back({desc, what, old, now});
  };
  add("Initiative ID", "-", r.InitiativeID);
  for (const auto& km : r.KeyMetrics) {
    add("Key Metric", "-", km.Name);
    add("Scorecard Year", "-", std::to_string(km.SCYear));
    add("Direct / Indirect", "-", Kind(km.DirectIndirect));
  }
  for (const AuditField* f : Ordered(copy)) {
    // With switches holding just "CSRIncrease", a new initiative gets rows 47 and 48 but not 49 to
    // 56. A copy gets all ten, whatever the switches say.
    if (!copy && f->benefitSwitch && !Contains(switches, f->benefitSwitch)) continue;
    const char* label = copy && f->copyLabel ? f->copyLabel : f->label;
    // In a copy the old value is "-" up to row 37 and empty from row 38 on; a new initiative has
    // "-" throughout. Looked-up names are joined with a bare comma here, whereas an edit uses a
    // comma and a space.
    add(label, copy && f->row >= 38 ? "" : "-", f->print(r, t, ","));
  }
  for (size_t k = 0; k < r.Milestones.size(); ++k) {
    const Milestone& m = r.Milestones[k];
    add(MilestoneLabel(k, "Milestone Name"), "-", m.Name);
    add(MilestoneLabel(k, "Milestone Start Date"), "-", Date(m.StartDate));
    add(MilestoneLabel(k, "Milestone End Date"), "-", Date(m.EndDate));
    // The reason decides, not the date: a copied milestone with a revised date but no reason gets
    // neither row, and a new initiative never gets them.
    if (copy && !m.RevisedEndDateReasonChange.empty()) {
      add(MilestoneLabel(k, "Milestone Revised End Date"), "-", Date(m.RevisedEndDate));
      add(MilestoneLabel(k, "Milestone Revised End Date Reason"), "-", m.RevisedEndDateReasonChange);
    }
    add(MilestoneLabel(k, "Milestone Completed"), "-", MilestoneFlag(m.Completed));
    if (m.Completed) add(MilestoneLabel(k, "Milestone Completed Date"), "-", Date(m.CompletedDate));
    // A new initiative gets the country row even when the list is empty; a copy gets it only when
    // there is a first country.
    if (!copy || HasFirstCountry(m)) add(MilestoneLabel(k, "Milestone Country"), "-", Joined(m.Country, ","));
    add(MilestoneLabel(k, "Milestone Owner"), "-", m.Owner);
    add(MilestoneLabel(k, "Milestone Status Comment"), "-", m.StatusComment);
    add(MilestoneLabel(k, "Milestone Status"), "-", Status(t, m.Status));
  }
  return rows;
}

// Compares the stored record with the new one. Key metrics write a row only for what changed,
// while the initiative's fields and most milestone texts write one even when both sides are equal.
std::vector<AuditRow> AuditEdit(const InitiativeModel& stored, const InitiativeModel& r, const AuditTables& t) {
  using namespace print;
  // The id and name come from the stored record, so a rename is filed under the old name and the
  // new one shows in the "Project Name" row.
  const std::string desc = "Update Initiative ID : " + stored.InitiativeID + ", Initiative Name : " + stored.ProjectName;
  std::vector<AuditRow> rows;
  auto add = [&](const std::string& what, const std::string& old, const std::string& now) {
    rows.push_back({desc, what, old, now});
  };
  // Key metrics, paired by position.
  for (size_t k = 0; k < r.KeyMetrics.size(); ++k) {
    const KeyMetric& now = r.KeyMetrics[k];
    // Since pairing is by position, removing the first of two metrics compares the old first with
    // the old second and writes their differences; the stored metric left over at the end writes
    // nothing.
    if (k < stored.KeyMetrics.size()) {
      const KeyMetric& old = stored.KeyMetrics[k];
      // The ids are compared, not the names, so a metric renamed under the same BMId writes no
      // row.
      if (old.BMId != now.BMId) add("Key Metric", old.Name, now.Name);
      if (old.SCYear != now.SCYear) add("Scorecard Year", std::to_string(old.SCYear), std::to_string(now.SCYear));
      if (old.DirectIndirect != now.DirectIndirect)
        add("Direct / Indirect", Kind(old.DirectIndirect), Kind(now.DirectIndirect));
    } else {
      add("Key Metric", "-", now.Name);
      add("Scorecard Year", "-", std::to_string(now.SCYear));
      add("Direct / Indirect", "-", Kind(now.DirectIndirect));
    }
  }
  // The initiative's own fields.
  for (const AuditField* f : Ordered(true)) {
    const char* label = f->editLabel ? f->editLabel : f->label;
    // One printer serves both sides, so old and new values have the same format and can be
    // compared as text.
    add(label, f->print(stored, t, ", "), f->print(r, t, ", "));
  }
  // Milestones, paired by position; stored ones beyond the new list write nothing.
  for (size_t k = 0; k < r.Milestones.size(); ++k) {
    const Milestone& m = r.Milestones[k];
    const bool paired = k < stored.Milestones.size();
    // Null for a milestone beyond the stored list. Arguments are evaluated before old runs, so
    // each use below must test o itself before reading through it.
    const Milestone* o = paired ? &stored.Milestones[k] : nullptr;
    // Separates "no earlier milestone" from "earlier value empty": an unpaired milestone shows
    // "-", while a paired one keeps its text even when that is empty.
    auto old = [&](const std::string& text) { return paired ? text : std::string("-"); };
    add(MilestoneLabel(k, "Milestone Name"), old(o ? o->Name : ""), m.Name);
    add(MilestoneLabel(k, "Milestone Start Date"), old(o ? Date(o->StartDate) : ""), Date(m.StartDate));
    add(MilestoneLabel(k, "Milestone End Date"), old(o ? Date(o->EndDate) : ""), Date(m.EndDate));
    if (!m.RevisedEndDateReasonChange.empty()) {
      // Year 1 is taken as a date that was never set. A paired milestone then shows an empty old
      // value instead of a date in year 1, and an unpaired one still ends up with "-".
      std::string was = o ? (o->RevisedEndDate.UTC().Year() == 1 ? std::string() : Date(o->RevisedEndDate)) : "";
      add(MilestoneLabel(k, "Milestone Revised End Date"), old(was), Date(m.RevisedEndDate));
      add(MilestoneLabel(k, "Milestone Revised End Date Reason"), old(o ? o->RevisedEndDateReasonChange : ""),
          m.RevisedEndDateReasonChange);
    }
    const std::string wasCompleted = o ? MilestoneFlag(o->Completed) : "";
    if (m.Completed) {
      add(MilestoneLabel(k, "Milestone Completed"), old(wasCompleted), "Yes");
      // The old completion date is printed whenever a stored milestone exists, even if that
      // milestone was not completed before.
      add(MilestoneLabel(k, "Milestone Completed Date"), old(o ? Date(o->CompletedDate) : ""), Date(m.CompletedDate));
    } else {
      add(MilestoneLabel(k, "Milestone Completed"), old(wasCompleted), "No");
    }
    // The new list decides, so clearing a milestone's countries in an edit leaves no row for it.
    if (HasFirstCountry(m))
      add(MilestoneLabel(k, "Milestone Country"), old(o ? Joined(o->Country, ",") : ""), Joined(m.Country, ","));
    add(MilestoneLabel(k, "Milestone Owner"), old(o ? o->Owner : ""), m.Owner);
    add(MilestoneLabel(k, "Milestone Status Comment"), old(o ? o->StatusComment : ""), m.StatusComment);
    add(MilestoneLabel(k, "Milestone Status"), old(o ? Status(t, o->Status) : ""), Status(t, m.Status));
  }
  return rows;
}

// The mirror of AuditNew: the stored values stand on the old side and each new value is "-". Key
// metrics get no rows here.
std::vector<AuditRow> AuditRemove(const InitiativeModel& stored, const AuditTables& t) {
  using namespace print;
  const std::string desc =
      "Remove Initiative ID : " + stored.InitiativeID + ", Initiative Name : " + stored.ProjectName;
  std::vector<AuditRow> rows;
  auto add = [&](const std::string& what, const std::string& old) { rows.push_back({desc, what, old, "-"}); };
  add("Initiative ID", stored.InitiativeID);
  // The removal leaves out the stakeholder, the status comment, the five shifts, the tracking texts, the
  // flags OE and EX, the progress and the benefit figures.
  for (const AuditField* f : Ordered(false)) {
    const int n = f->row;
    // Of rows 5 to 56 this drops 17, 21, 25, 30 to 33 and 44 to 56, which leaves 32. The last test
    // is open-ended, so a field added with a number above 56 is left out of removals too.
    if (n == 17 || n == 21 || n == 25 || (n >= 30 && n <= 33) || n >= 44) continue;
    add(f->label, f->print(stored, t, ","));
  }
  for (size_t k = 0; k < stored.Milestones.size(); ++k) {
    const Milestone& m = stored.Milestones[k];
    add(MilestoneLabel(k, "Milestone Name"), m.Name);
    add(MilestoneLabel(k, "Milestone Start Date"), Date(m.StartDate));
    add(MilestoneLabel(k, "Milestone End Date"), Date(m.EndDate));
    if (!m.RevisedEndDateReasonChange.empty()) {
      add(MilestoneLabel(k, "Milestone Revised End Date"), Date(m.RevisedEndDate));
      add(MilestoneLabel(k, "Milestone Revised End Date Reason"), m.RevisedEndDateReasonChange);
    }
    add(MilestoneLabel(k, "Milestone Completed"), MilestoneFlag(m.Completed));
    if (m.Completed) add(MilestoneLabel(k, "Milestone Completed Date"), Date(m.CompletedDate));
    // Unlike in a copy or an edit, the country row is written even when the milestone has no
    // country.
    add(MilestoneLabel(k, "Milestone Country"), Joined(m.Country, ","));
    add(MilestoneLabel(k, "Milestone Owner"), m.Owner);
    add(MilestoneLabel(k, "Milestone Status Comment"), m.StatusComment);
    add(MilestoneLabel(k, "Milestone Status"), Status(t, m.Status));
  }
  return rows;
}

}  // namespace duvev::controllers::initiative
