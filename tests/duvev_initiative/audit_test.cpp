/*
 * Checks the audit rows of an initiative, first as plain values and then as the save route stores
 * them. The value tests build a record and its lookup tables, run them through AuditNew or
 * AuditEdit, and look rows up by label, often after a filter that keeps what would be stored. The
 * print functions turn dates, costs and ids into the texts that the rows compare, so two different
 * values with the same text count as unchanged. The last test posts forms over HTTP and reads
 * acl_log back, including after a store failure and without a user name.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

#include <string>
#include <vector>

#include "apps/duv-ev/controllers/initiative/audit.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "dalven/filter.h"
#include "duvev_controllers/fixture.h"
#include "duvev_controllers/form_sender.h"
#include "failing_store/failing_store.h"
#include "toolkit/m.h"

namespace {

using duvev::InitiativeModel;
using duvev::KeyMetric;
using duvev::Milestone;
using duvev::controllers::initiative::AuditEdit;
using duvev::controllers::initiative::AuditNew;
using duvev::controllers::initiative::AuditRow;
using duvev::controllers::initiative::AuditTables;
namespace print = duvev::controllers::initiative::print;
using toolkit::Time;

// The rows Action stores: old and new differ, or one of the three texts is "-".
std::vector<AuditRow> Written(const std::vector<AuditRow>& rows) {
  std::vector<AuditRow> out;
  // AuditNew and AuditEdit also return rows for fields that did not change, so a test of what is
  // stored filters them here first. A row with "" on both sides is dropped, while one with "-" as
  // the old text stays even when the new text is empty.
  for (const auto& r : rows)
    if (r.Old != r.New || r.What == "-" || r.Old == "-" || r.New == "-") out.push_back(r);
  return out;
}

// The result points into the caller's vector, so it is valid only while that vector lives
// unchanged. The first row with the label wins, and nullptr means that there is none.
const AuditRow* Find(const std::vector<AuditRow>& rows, const std::string& what) {
  for (const auto& r : rows)
    if (r.What == what) return &r;
  return nullptr;
}

std::vector<std::string> Labels(const std::vector<AuditRow>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.What);
  return out;
}

// Gives -1 when the label is absent, so a comparison of two positions says something about order
// only if both rows exist.
int IndexOf(const std::vector<AuditRow>& rows, const std::string& what) {
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].What == what) return static_cast<int>(i);
  return -1;
}

// "p2" is left out on purpose of the lookup: Record() assigns it, and its name then prints as an
// empty text. The Status keys are the codes that DisplayProgress holds.
AuditTables Tables() {
  AuditTables t;
  t.Product = {{"p1", "Cards"}, {"p3", "Loans"}};
  t.LifeCycle = {{"lc1", "Build"}};
  t.Scorecard = {{"sc1", "Growth"}};
  t.Status = {{"1", "On Track"}, {"2", "Delayed"}};
  return t;
}

// The baseline that the tests change field by field. Dates and flags not set here keep their
// defaults, which the rows show as 01-01-0001 and No.
InitiativeModel Record() {
  InitiativeModel r;
  r.InitiativeID = "7";
  r.ProjectName = "Ledger";
  r.PlannedCost = 1500000;
  r.ProgressCompletion = 12.5;
  r.ProductAssignment = {"p1", "p2", "p3"};
  r.LifeCycleId = "lc1";
  r.SCCategory = "sc1";
  r.DisplayProgress = "1";
  r.KeyMetrics = {KeyMetric{"bm1", "Cost", 0, 2024}};
  Milestone m;
  m.Name = "Design";
  // A list with one empty text is not the same as an empty list: AuditNew writes a country row for
  // it when the initiative is new, and none when it is a copy.
  m.Country = {""};
  r.Milestones = {m};
  return r;
}

TEST(InitiativeAuditPrint, PrintForms) {
  EXPECT_EQ(print::Date(Time()), "01-01-0001");
  EXPECT_EQ(print::Date(Time::Date(2024, 2, 29)), "29-02-2024");
  // A stored date read back in another zone prints the same day.
  EXPECT_EQ(print::Date(Time::Date(2024, 2, 29).In(-5 * 3600, "EST")), "29-02-2024");
  // Midnight UTC is 09:00 of the same day in this zone, while the EST value above reads 19:00 on
  // 28 February. Both must print the UTC day.
  EXPECT_EQ(print::Date(Time::Date(2024, 2, 29).In(9 * 3600, "JST")), "29-02-2024");
  // The cost has as few digits as it needs and an exponent with a sign and at least two digits:
  // 1500000 is 1.5 times 10 to the 6th, so "1.5E+06", and 1e100 needs three digits.
  const std::vector<std::pair<double, std::string>> costs = {
      {1500000, "1.5E+06"}, {0, "0E+00"}, {2.5, "2.5E+00"}, {120, "1.2E+02"}, {-0.001, "-1E-03"}, {1e100, "1E+100"}};
  for (const auto& [v, text] : costs) EXPECT_EQ(print::Cost(v), text) << v;
  EXPECT_EQ(print::Figure(12.5), "12.500000");
  EXPECT_EQ(print::Figure(0), "0.000000");
  EXPECT_EQ(print::Kind(0), "N/A");
  EXPECT_EQ(print::Kind(1), "Direct");
  EXPECT_EQ(print::Kind(2), "Indirect");
  // An id without a table entry keeps its place between the separators, so p1, p2, p3 give
  // "Cards", "" and "Loans".
  EXPECT_EQ(print::Names(Tables().Product, {"p1", "p2", "p3"}, ","), "Cards,,Loans");
  EXPECT_EQ(print::Names(Tables().Product, {}, ","), "");
}

TEST(InitiativeAuditPrint, DatesPrintInUtcUnderAnyZone) {
  const char* old = ::getenv("TZ");
  // The text is copied before TZ is changed, because the pointer from getenv may not survive
  // setenv.
  std::string saved = old ? old : "";
  ::setenv("TZ", "America/New_York", 1);
  ::tzset();
  // In New York this instant is 19:00 on 29 February, so printing in the process's zone would give
  // the day before.
  EXPECT_EQ(print::Date(Time::Date(2024, 3, 1).Local()), "01-03-2024");
  EXPECT_EQ(print::Date(Time::Date(2024, 3, 1)), "01-03-2024");
  // The environment belongs to the whole process, so later tests would run in the New York zone
  // without this. A TZ that was not set is removed again, not set to an empty text.
  if (old) ::setenv("TZ", saved.c_str(), 1); else ::unsetenv("TZ");
  ::tzset();
}

TEST(InitiativeAuditNew, RowsOfANewInitiative) {
  // The false marks a new initiative and not a copy; the list names the benefits that are switched
  // on.
  std::vector<AuditRow> rows = AuditNew(Record(), false, {"ClientExperience"}, Tables());
  ASSERT_FALSE(rows.empty());
  for (const auto& r : rows) EXPECT_EQ(r.Do, "Add New Initiative ID : 7, Initiative Name : Ledger");
  EXPECT_EQ(rows[0].What, "Initiative ID");
  EXPECT_EQ(rows[1].What, "Key Metric");
  EXPECT_EQ(Find(rows, "Direct / Indirect")->New, "N/A");
  EXPECT_EQ(Find(rows, "Planned Cost")->New, "1.5E+06");
  EXPECT_EQ(Find(rows, "Progress Completion")->New, "12.500000");
  EXPECT_EQ(Find(rows, "Start Date")->New, "01-01-0001");
  // The yes and no texts differ by field: EX prints in capitals, IsInitiativeTracked does not.
  // Both are compared as stored text, so the case matters.
  EXPECT_EQ(Find(rows, "EX")->New, "NO");
  EXPECT_EQ(Find(rows, "IsInitiativeTracked")->New, "No");
  EXPECT_EQ(Find(rows, "Product")->New, "Cards,,Loans");
  EXPECT_EQ(Find(rows, "Product")->Old, "-");
  // The code "1" in DisplayProgress is looked up in the Status table and the row carries its name.
  EXPECT_EQ(Find(rows, "Project Status")->New, "On Track");
  EXPECT_EQ(Find(rows, "Scorecard Category")->New, "Growth");
  EXPECT_EQ(Find(rows, "Life Cycle Stage")->New, "Build");
  // AuditNew uses this spelling, while AuditEdit labels its row "Initiative Type". A search of the
  // log by label has to match each letter by letter.
  EXPECT_TRUE(Find(rows, "Initaitive Type"));
  EXPECT_TRUE(Find(rows, "Conduct Theme"));
  // For a new initiative the comment comes before the status; a copy has them the other way round.
  EXPECT_LT(IndexOf(rows, "Project Status Comment"), IndexOf(rows, "Project Status"));
  // Only the switched-on benefit pair.
  EXPECT_TRUE(Find(rows, "Client Experience Current"));
  EXPECT_TRUE(Find(rows, "Client Experience Target"));
  EXPECT_FALSE(Find(rows, "Improved Efficiency Current"));
  // The milestone: not completed, no completed date, a country row with the empty text, no revised rows.
  EXPECT_EQ(Find(rows, "#1 Milestone Completed")->New, "No");
  EXPECT_FALSE(Find(rows, "#1 Milestone Completed Date"));
  EXPECT_EQ(Find(rows, "#1 Milestone Country")->New, "");
  EXPECT_FALSE(Find(rows, "#1 Milestone Revised End Date"));
  // The milestone rows follow the rows of the record's own fields, and the status closes each
  // milestone.
  EXPECT_EQ(rows.back().What, "#1 Milestone Status");
  // Every row of a new initiative is written.
  EXPECT_EQ(Written(rows).size(), rows.size());

  InitiativeModel bare = Record();
  bare.KeyMetrics.clear();
  // Without key metrics there is no metric row at all, but an empty product list still gives its
  // row, with an empty new text.
  bare.ProductAssignment = duvev::NullableList<std::string>::Empty();
  std::vector<AuditRow> b = AuditNew(bare, false, {}, Tables());
  EXPECT_FALSE(Find(b, "Key Metric"));
  EXPECT_EQ(Find(b, "Product")->New, "");
  EXPECT_FALSE(Find(b, "Client Experience Current"));
}

TEST(InitiativeAuditNew, RowsOfACopy) {
  InitiativeModel r = Record();
  r.ProductAssignment = duvev::NullableList<std::string>::Empty();
  r.Milestones[0].RevisedEndDateReasonChange = "late supplier";
  // This date gets its rows because a reason is set beside it; the second milestone has no reason
  // and gets none.
  r.Milestones[0].RevisedEndDate = Time::Date(2024, 5, 1);
  Milestone second;
  second.Name = "Run";
  second.Country = {"DE", "FR"};
  // Completed without a date: the date row is still written and shows the zero time as 01-01-0001.
  second.Completed = true;
  r.Milestones.push_back(second);
  std::vector<AuditRow> rows = AuditNew(r, true, {}, Tables());
  for (const auto& row : rows) EXPECT_EQ(row.Do, "Create A Copy Of Initiative ID : 7, Initiative Name : Ledger");
  EXPECT_LT(IndexOf(rows, "Project Status"), IndexOf(rows, "Project Status Comment"));
  EXPECT_TRUE(Find(rows, "Conduct"));
  EXPECT_FALSE(Find(rows, "Conduct Theme"));
  // A copy starts these fields from "" where a new initiative starts from "-". That is why an
  // empty product is no change here and Written drops it, while Useful Resources, with "-", is
  // kept even when empty.
  EXPECT_EQ(Find(rows, "Product")->Old, "");
  EXPECT_EQ(Find(rows, "Segment")->Old, "");
  EXPECT_EQ(Find(rows, "OE")->Old, "");
  EXPECT_EQ(Find(rows, "EX")->Old, "");
  EXPECT_EQ(Find(rows, "Useful Resources")->Old, "-");
  // An empty product list writes no row; all ten benefit rows are offered and written.
  std::vector<AuditRow> written = Written(rows);
  EXPECT_FALSE(Find(written, "Product"));
  // The benefit list passed in was empty, so for a copy these rows do not depend on the switches.
  for (const char* b : {"Cost Save / Revenue Increase Current", "Turn Around Time Target", "Improved Efficiency Target"})
    EXPECT_TRUE(Find(written, b)) << b;
  EXPECT_EQ(Find(rows, "#1 Milestone Revised End Date")->New, "01-05-2024");
  EXPECT_EQ(Find(rows, "#1 Milestone Revised End Date Reason")->New, "late supplier");
  EXPECT_EQ(IndexOf(rows, "#1 Milestone Revised End Date"), IndexOf(rows, "#1 Milestone End Date") + 1);
  EXPECT_FALSE(Find(rows, "#1 Milestone Country"));
  EXPECT_EQ(Find(rows, "#2 Milestone Country")->New, "DE,FR");
  EXPECT_FALSE(Find(rows, "#2 Milestone Revised End Date"));
  EXPECT_EQ(Find(rows, "#2 Milestone Completed")->New, "Yes");
  EXPECT_EQ(Find(rows, "#2 Milestone Completed Date")->New, "01-01-0001");
}

TEST(InitiativeAuditEdit, AnUnchangedPostWritesNothing) {
  InitiativeModel r = Record();
  EXPECT_TRUE(Written(AuditEdit(r, r, Tables())).empty());
  // A stored date that comes back in another zone is the same day.
  InitiativeModel stored = r, now = r;
  now.StartDate = Time::Date(2024, 2, 29);
  // The stored value now reads 28 February 19:00 in its own zone, yet it is the same instant and
  // prints the same day, so no row results.
  stored.StartDate = now.StartDate.In(-5 * 3600, "EST");
  EXPECT_TRUE(Written(AuditEdit(stored, now, Tables())).empty());
  stored.StartDate = now.StartDate.Local();  // as the store gives it back, in the process's zone
  EXPECT_TRUE(Written(AuditEdit(stored, now, Tables())).empty());
}

TEST(InitiativeAuditEdit, ChangedFieldsWriteOneRowEach) {
  InitiativeModel stored = Record(), now = Record();
  stored.PlannedCost = 2.5;
  now.PlannedCost = 120;
  now.ProjectName = "Ledger Two";
  now.StartDate = Time::Date(2024, 1, 2);
  stored.StartDate = Time::Date(2024, 1, 1);
  stored.EX = true;
  stored.IsInitiativeTracked = true;
  stored.ClientExperienceCurrent = 12.5;
  stored.Region = {"Asia", "Europe"};
  // The same two regions in another order count as a change, because the joined texts are
  // compared.
  now.Region = {"Europe", "Asia"};
  stored.Type = "A";
  now.Type = "B";
  stored.ConductTheme = {"x1"};  // ids no table holds: both print empty
  now.ConductTheme = {"x2"};
  stored.DisplayProgress = "8";  // codes without options
  now.DisplayProgress = "9";
  std::vector<AuditRow> rows = Written(AuditEdit(stored, now, Tables()));
  // The description carries the stored name, not the new "Ledger Two", so the rename is logged
  // under the old name.
  for (const auto& r : rows) EXPECT_EQ(r.Do, "Update Initiative ID : 7, Initiative Name : Ledger");
  // The rows come in the audit's own order, not in the order of the assignments above. Conduct
  // theme and status are missing because their unknown ids and codes print as "" on both sides.
  EXPECT_EQ(Labels(rows), (std::vector<std::string>{"Project Name", "Start Date", "Planned Cost", "Region",
                                                    "IsInitiativeTracked", "Initiative Type", "EX",
                                                    "Client Experience Current"}));
  EXPECT_EQ(Find(rows, "Planned Cost")->Old, "2.5E+00");
  EXPECT_EQ(Find(rows, "Planned Cost")->New, "1.2E+02");
  EXPECT_EQ(Find(rows, "Start Date")->Old, "01-01-2024");
  EXPECT_EQ(Find(rows, "Start Date")->New, "02-01-2024");
  EXPECT_EQ(Find(rows, "EX")->Old, "YES");
  EXPECT_EQ(Find(rows, "EX")->New, "NO");
  EXPECT_EQ(Find(rows, "IsInitiativeTracked")->New, "No");
  EXPECT_EQ(Find(rows, "Client Experience Current")->Old, "12.500000");
  EXPECT_EQ(Find(rows, "Client Experience Current")->New, "0.000000");
  // Regions are joined with a comma and a blank, unlike the products of a new initiative, which
  // have the comma alone.
  EXPECT_EQ(Find(rows, "Region")->Old, "Asia, Europe");
}

TEST(InitiativeAuditEdit, KeyMetricsPairByPosition) {
  InitiativeModel stored = Record(), now = Record();
  stored.KeyMetrics = {KeyMetric{"a", "Cost", 1, 2024}, KeyMetric{"b", "Speed", 1, 2024}};
  // The second pair changes year and kind, which gives rows 0 and 1. The third metric has no
  // partner, so its rows start at index 2 with "-" as the old text, and its kind 0 prints as "N/A"
  // in row 4.
  now.KeyMetrics = {KeyMetric{"a2", "Cost", 1, 2024}, KeyMetric{"b", "Speed", 2, 2025},
                    KeyMetric{"c", "Reach", 0, 2025}};
  std::vector<AuditRow> rows = Written(AuditEdit(stored, now, Tables()));
  ASSERT_GE(rows.size(), 5u);
  // The first pair: a changed BMId with the same name prints the same texts: nothing.
  EXPECT_EQ(rows[0].What, "Scorecard Year");
  EXPECT_EQ(rows[0].Old, "2024");
  EXPECT_EQ(rows[1].What, "Direct / Indirect");
  EXPECT_EQ(rows[1].New, "Indirect");
  EXPECT_EQ(rows[2].What, "Key Metric");
  EXPECT_EQ(rows[2].Old, "-");
  EXPECT_EQ(rows[2].New, "Reach");
  EXPECT_EQ(rows[4].New, "N/A");
}

TEST(InitiativeAuditEdit, MilestonesPairByPosition) {
  auto ms = [](const std::string& name) {
    Milestone m;
    m.Name = name;
    m.Country = {""};
    return m;
  };
  InitiativeModel stored = Record(), now = Record();
  stored.Milestones = {ms("A"), ms("B"), ms("C")};
  // C loses its partner, and a milestone dropped from the end leaves no trace in the rows.
  now.Milestones = {ms("A"), ms("B")};
  EXPECT_TRUE(Written(AuditEdit(stored, now, Tables())).empty());

  // Inserted at the front: the pairing shifts and the last is new.
  now.Milestones = {ms("Z"), ms("A"), ms("B"), ms("C")};
  std::vector<AuditRow> rows = Written(AuditEdit(stored, now, Tables()));
  // By position the pairs are A with Z, B with A and C with B; the fourth, C, has no stored
  // partner and is logged as new.
  EXPECT_EQ(Find(rows, "#1 Milestone Name")->Old, "A");
  EXPECT_EQ(Find(rows, "#1 Milestone Name")->New, "Z");
  EXPECT_EQ(Find(rows, "#4 Milestone Name")->Old, "-");
  EXPECT_EQ(Find(rows, "#4 Milestone Owner")->New, "");  // written although empty

  // Completing and reopening.
  now.Milestones = {ms("A")};
  now.Milestones[0].Completed = true;
  now.Milestones[0].CompletedDate = Time::Date(2024, 6, 1);
  rows = Written(AuditEdit(stored, now, Tables()));
  // The stored side still holds B and C, which add nothing, so the two rows are the flag and its
  // date.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].What, "#1 Milestone Completed");
  EXPECT_EQ(rows[0].Old, "No");
  EXPECT_EQ(rows[0].New, "Yes");
  EXPECT_EQ(rows[1].Old, "01-01-0001");
  EXPECT_EQ(rows[1].New, "01-06-2024");
  InitiativeModel reopened = Record();
  reopened.Milestones = {ms("A")};
  rows = Written(AuditEdit(now, reopened, Tables()));
  // Reopening logs the flag alone: the completed date that falls back to zero gets no row.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Old, "Yes");
  EXPECT_EQ(rows[0].New, "No");

  // A first revised end date with a reason; a changed one without a reason writes nothing.
  now.Milestones = {ms("A")};
  now.Milestones[0].RevisedEndDate = Time::Date(2024, 7, 1);
  now.Milestones[0].RevisedEndDateReasonChange = "scope";
  rows = Written(AuditEdit(stored, now, Tables()));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].What, "#1 Milestone Revised End Date");
  // With no earlier revised date the old text is empty and not 01-01-0001. The second row is the
  // reason.
  EXPECT_EQ(rows[0].Old, "");
  EXPECT_EQ(rows[0].New, "01-07-2024");
  InitiativeModel revised = now;
  revised.Milestones[0].RevisedEndDateReasonChange = "";
  revised.Milestones[0].RevisedEndDate = Time::Date(2024, 8, 1);
  EXPECT_TRUE(Written(AuditEdit(now, revised, Tables())).empty());

  // Countries only when the first is not empty.
  now.Milestones = {ms("A")};
  now.Milestones[0].Country = {"DE", "FR"};
  rows = Written(AuditEdit(stored, now, Tables()));
  // The stored list is {""}, so the one row is the change from no country to two.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].New, "DE,FR");
}

// The rows as the save writes them into acl_log.
class InitiativeAuditTrail : public duvev_controllers_test::ServerTest {
 protected:
  // Takes what follows the first "=" of the encoded link; without a "=" the whole link would be
  // returned, as npos + 1 is 0.
  static std::string Key() {
    std::string link = base_->EncodeURL(duvev_controllers_test::kAppA, "initiative");
    return link.substr(link.find('=') + 1);
  }
  // Builds the fields of an editor post. The number of Map fields must agree with maptotal, and
  // the save stores one record for each of them, so rows also sets how many times the audit rows
  // are written.
  static duvev_controllers_test::Form Form(const std::string& mode, const std::string& id, int rows,
                                          const std::string& name) {
    duvev_controllers_test::Form f;
    f.values = {{"Key", Key()}, {"mode", mode}, {"InitiativeID", id}, {"maptotal", std::to_string(rows)},
                {"ProjectName", name}, {"milestonetotal", "1"}, {"Milestone0", "Design"}};
    for (int i = 0; i < rows; ++i)
      f.values.push_back({"Map" + std::to_string(i), "LC" + std::to_string(i) + "|S|B|I|High|T|C|"});
    for (const char* flag : {"CBLedInitiatives", "EX", "OE", "Tag1", "Tag2", "Tag3", "Tag4", "Tag5", "Tag6", "Tag7",
                             "Tag8", "Tag9", "Tag10", "IsGlobal"})
      f.values.push_back({flag, "false"});
    return f;
  }
  static std::vector<toolkit::M> Log(const std::string& what) {
    auto [rows, err] = duvev::controllers::ReadAll(acl_, "acl_log", {dalven::Eq("whatchanged", what)});
    return rows;
  }
  static std::vector<toolkit::M> LogOf(const std::string& doText) {
    auto [rows, err] = duvev::controllers::ReadAll(acl_, "acl_log", {dalven::Eq("do", doText)});
    return rows;
  }
};

TEST_F(InitiativeAuditTrail, NewEditAndAFailedStore) {
  Browser b = Login("dora");
  auto made = duvev_controllers_test::PostMultipart(b, Port(), "/duv-ev/initiative/save", Form("new", "", 2, "Trail"));
  ASSERT_TRUE(made.json.AsM().Get("success").Bool()) << made.body;
  const std::string id = made.json.AsM().Get("data").AsM().GetString("InitiativeID");
  const std::string desc = "Add New Initiative ID : " + id + ", Initiative Name : Trail";
  std::vector<toolkit::M> rows = LogOf(desc);
  // The expected number is derived, not fixed: an empty model gives the rows of the plain fields,
  // and the form's uncompleted milestone without a reason adds name, start, end, completed,
  // country, owner, status comment and status. All of them have "-" as the old text, so none is
  // filtered out.
  size_t perRecord = AuditNew(InitiativeModel(), false, {}, AuditTables()).size() + 8;  // + one milestone
  EXPECT_EQ(rows.size(), 2 * perRecord);
  int lifeCycleRows = 0;
  for (const auto& r : rows) {
    // The module text is stored in this spelling, so a query on it must use the same.
    EXPECT_EQ(r.GetString("module"), "Inititative");
    if (r.GetString("whatchanged") == "Life Cycle Stage") ++lifeCycleRows;
  }
  EXPECT_EQ(lifeCycleRows, 2);

  // A rename: one row, described with the old name.
  auto edited = duvev_controllers_test::PostMultipart(b, Port(), "/duv-ev/initiative/save", Form("edit", id, 1, "Trail Two"));
  ASSERT_TRUE(edited.json.AsM().Get("success").Bool()) << edited.body;
  std::vector<toolkit::M> update = LogOf("Update Initiative ID : " + id + ", Initiative Name : Trail");
  ASSERT_EQ(update.size(), 1u);
  EXPECT_EQ(update[0].GetString("whatchanged"), "Project Name");
  EXPECT_EQ(update[0].GetString("oldvalue"), "Trail");
  EXPECT_EQ(update[0].GetString("newvalue"), "Trail Two");

  // A failed store leaves only the opening row.
  const size_t opening = LogOf("Add New Initiative").size();
  toolkit::M failed;
  {
    // The failure lasts as long as this object, which is why the post has its own block and the
    // answer is kept in a variable outside it.
    failing_store::FailOperations fail(
        failing_store::FailEvery("UPDATE", "tb_" + duvev_controllers_test::kAppA + "_Initiative"));
    auto a = duvev_controllers_test::PostMultipart(b, Port(), "/duv-ev/initiative/save", Form("new", "", 1, "Lost"));
    failed = a.json.AsM();
  }
  EXPECT_FALSE(failed.Get("success").Bool());
  // The opening row is written before the records are stored and the field rows after, so a
  // failure in between leaves exactly one more row.
  EXPECT_EQ(LogOf("Add New Initiative").size(), opening + 1);
  EXPECT_TRUE(Log("Initiative ID").size() >= 2u);
  // The whole log is read, because the ID given to the lost initiative is not known here; the name
  // inside the description identifies its rows.
  std::vector<toolkit::M> lost = duvev::controllers::ReadAll(acl_, "acl_log", {}).first;
  for (const auto& r : lost) EXPECT_EQ(r.GetString("do").find("Initiative Name : Lost"), std::string::npos);

  // A session without a user name writes no field row and the save goes on.
  SetSession(b, "username", "");
  auto quiet = duvev_controllers_test::PostMultipart(b, Port(), "/duv-ev/initiative/save", Form("new", "", 1, "Quiet"));
  EXPECT_TRUE(quiet.json.AsM().Get("success").Bool()) << quiet.body;
  for (const auto& r : duvev::controllers::ReadAll(acl_, "acl_log", {}).first)
    EXPECT_EQ(r.GetString("do").find("Initiative Name : Quiet"), std::string::npos);
}

}  // namespace
