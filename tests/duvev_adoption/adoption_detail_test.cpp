// The adoption detail reads (GetDataDetail, GetDataDetailOld) and saves (SaveDetail, SaveDetailOld)
// over HTTP, with initiatives, region rows, adoption rows and rights seeded in the embedded store.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <set>
#include <string>
#include <vector>

#include "dalven/filter.h"
#include "dalven/query.h"
#include "duvev_adoption/adoption_data.h"
#include "duvev_controllers/fixture.h"
#include "failing_store/failing_store.h"
#include "toolkit/object_id.h"
#include "toolkit/text_case.h"

namespace duvev_adoption_test {
namespace {

using duvev_controllers_test::Answer;
using duvev_controllers_test::kAppA;

// Drives the detail reads and saves through the server and then compares both the answer and the
// rows left in the store. Tests seed with AddInitiative and Stored, build a body with PostedRow,
// Metric and SaveBody, send it with Call, and unpack the answer with DataOf or Failure. StoredRows
// and Ids show which documents survived, which is how replacing, keeping and rolling back are told
// apart. Both seeding helpers note the initiative in made_, which TearDown empties, so a save's
// rows disappear with their initiative. Accounts, rights and region rows are seeded once for the
// process.
const std::string kRegions = "tb_" + kAppA + "_Region";
// Spelled as in the posted and answered keys; the stored keys are the same names in lower case.
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

class AdoptionDetail : public duvev_controllers_test::ServerTest {
 protected:
  static void SetUpTestSuite() {
    ServerTest::SetUpTestSuite();
    // Guards against a second setup in one process, which would insert the rights rows again under
    // the same fixed ids.
    static bool seeded = false;
    if (seeded) return;
    seeded = true;
    // detail_editor reads and updates the adoption module; detail_reader only reads it.
    Rights("DETEDIT", Flags({"read", "update"}));
    Rights("DETREAD", Flags({"read"}));
    AddAccount("detail_editor", {kRole + "DETEDIT"});
    AddAccount("detail_reader", {kRole + "DETREAD"});
    Insert(app_, kRegions, M{{"Country", "Kenya"}, {"CountryCode", "KE-OLD"}});
    Insert(app_, kRegions, M{{"Country", "Ghana"}, {"CountryCode", "GH"}});
    Insert(app_, kRegions, M{{"Country", "Kenya"}, {"CountryCode", "KE"}});  // the later row wins
  }
  // Grants the flags in the global scope only; region and country stay all false, so what a test
  // account may do rests on the global flags alone.
  static void Rights(const std::string& role, const M& global) {
    InsertAcl("acl_accessibility",
              M{{"_id", "detail-" + role}, {"roleid", kRole + role}, {"accessid", kRole + "ADOPTIONMODULE"},
                {"title", "Adoption"}, {"allowstatus", true}, {"global", Value(global)},
                {"region", Value(Flags({}))}, {"country", Value(Flags({}))}});
  }

  void TearDown() override { made_.RemoveFrom(app_); }
  static inline MadeInitiatives made_;

  // An initiative whose milestones name the country lists in order.
  static void AddInitiative(const std::string& id, std::vector<std::vector<const char*>> milestones) {
    // Noted before the insert, so that the rows a save creates for this initiative are removed
    // even if the test stops early.
    made_.Add(id);
    List ms;
    for (const auto& countries : milestones) {
      List c;
      for (const char* name : countries) c.push_back(Value(std::string(name)));
      // All milestones share one end date; these tests depend only on the countries and their
      // order.
      ms.push_back(Value(MilestoneAt(Day(2024, 5, 1), Value(c))));
    }
    Insert(app_, kInitiatives,
           M{{"InitiativeID", id}, {"InitiativeType", "KeyEnablers"}, {"ProjectName", id}, {"Milestones", Value(ms)}});
  }
  // A stored adoption row (stored keys).
  static std::string Stored(const std::string& initiative, const std::string& metric, const std::string& name,
                            const std::string& country, int year, M extra = M()) {
    made_.Add(initiative);
    // The id is made here rather than by the store, so that it can be handed back and the document
    // recognised later in an answer or in StoredRows.
    toolkit::ObjectId id = toolkit::ObjectId::New();
    // Of the months only jan is stored; the other values and the availability flags are absent
    // unless extra brings them.
    M doc{{"_id", Value(id)},    {"initiativeid", initiative}, {"metricid", metric}, {"metricname", name},
          {"description", name + " text"}, {"denomination", "users"}, {"actualvalue", true},
          {"totalvalue", true}, {"ragvalue", true}, {"country", country}, {"year", year}, {"jan", 1.0}};
    // Comes after the defaults, so a test can replace one, as with ragvalue false or jan 42.
    for (const auto& e : extra.Entries()) doc.Set(e.key, e.value);
    Insert(app_, kValues, doc);
    return id.Hex();
  }
  static std::vector<M> StoredRows(const std::string& initiative) {
    auto q = app_->NewQuery()->From(kValues)->Where(dalven::Eq("initiativeid", initiative));
    auto [cur, err] = q->Cursor();
    std::vector<M> rows;
    // A query that fails to open gives an empty list, the same result as no rows.
    if (!err) cur->Fetch(&rows, 0, true);
    q->Close();
    return rows;
  }
  // Being a set, it compares without regard to order. That suits checks on which documents exist;
  // the number of rows is checked on the vector.
  static std::set<std::string> Ids(const std::vector<M>& rows) {
    std::set<std::string> out;
    for (const auto& r : rows) out.insert(r.Get("_id").AsObjectId().Hex());
    return out;
  }
  // Audit rows are not removed by TearDown, so callers compare with a count taken before the
  // request instead of expecting a fixed number.
  static size_t AuditCount(const std::string& login) {
    auto q = acl_->NewQuery()->From("acl_log")->Where(dalven::And(dalven::Eq("userid", login),
                                                                 dalven::Eq("module", "Adoption Module")));
    auto [cur, err] = q->Cursor();
    std::vector<M> rows;
    if (!err) cur->Fetch(&rows, 0, true);
    q->Close();
    return rows.size();
  }

  static std::string Key() {
    std::string link = base_->EncodeURL(kAppA, "adoptionmodule");
    return link.substr(link.find("key=") + 4);
  }
  static Answer Call(Browser& b, const std::string& route, const M& body) {
    return Post(b, "/duv-ev/adoptionmodule/" + route + "?key=" + Key(), body.ToBytes("json"));
  }
  // Returns the bare value because its type depends on the route: a list of metrics or rows for
  // most, a map for getdatadetailold. The checks are EXPECT, since ASSERT cannot be used in a
  // function that returns a value.
  static Value DataOf(const Answer& a) {
    EXPECT_TRUE(a.json.IsMap()) << a.body;
    if (!a.json.IsMap()) return Value();
    EXPECT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
    return a.json.AsM().Get("Data");
  }
  // The counterpart of DataOf: the request must have failed, and the message is returned for the
  // caller to compare.
  static std::string Failure(const Answer& a) {
    EXPECT_TRUE(a.json.IsMap()) << a.body;
    if (!a.json.IsMap()) return "";
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << a.body;
    return a.json.AsM().GetString("Message");
  }
  static std::vector<M> Maps(const Value& list) {
    std::vector<M> out;
    for (const auto& v : list.Items()) out.push_back(v.AsM());
    return out;
  }

  // A posted row with every key, all values `value`, RAG texts empty.
  static M PostedRow(const std::string& initiative, const std::string& country, int year, double value = 5) {
    // The code is just the first two letters, "Ke" for Kenya, and so differs from the seeded
    // region code "KE".
    M r{{"InitiativeId", initiative}, {"Country", country}, {"CountryCode", country.substr(0, 2)},
        {"Updated_By", "editor"}, {"Year", year}};
    for (const char* m : kMonths) {
      std::string month = m;
      r.Set(month, value);
      r.Set("NA" + month, false);
      // Ten times the value, so that a total mixed up with the month value shows: the default 5
      // gives 50.
      r.Set("Total" + month, value * 10);
      r.Set("NATotal" + month, false);
      r.Set("RAG" + month, "");
    }
    return r;
  }
  // The two switches decide whether a save keeps the posted totals and statuses of the rows; both
  // are on unless a test turns them off.
  static M Metric(const std::string& id, const std::string& name, std::vector<M> rows, bool totals = true,
                  bool rag = true) {
    List l(rows.begin(), rows.end());
    return M{{"MetricId", id},   {"MetricName", name}, {"Description", name + " text"}, {"Denomination", "users"},
             {"ActualValue", true}, {"TotalValue", totals}, {"RAGValue", rag}, {"DetailData", Value(l)}};
  }
  static M SaveBody(const std::string& initiative, int year, std::vector<M> metrics, List report = List()) {
    return M{{"InitiativeId", initiative}, {"Year", year}, {"MetricData", Value(List(metrics.begin(), metrics.end()))},
             {"Report", Value(report)}};
  }
};

// ---- reads ----

TEST_F(AdoptionDetail, CountriesOfTheMilestonesThenTotal) {
  // No milestones at all, milestones with only empty names, and a list with a repeated country and
  // a literal TOTAL: in each case the answer must still end with a TOTAL row.
  AddInitiative("D-NONE", {});
  AddInitiative("D-EMPTY", {{""}, {""}});
  AddInitiative("D-MANY", {{"Kenya", "Ghana"}, {"Uganda", "Kenya"}, {"TOTAL"}});
  std::string total = Stored("D-NONE", "m-a", "Alpha", "TOTAL", 2024);
  Stored("D-EMPTY", "m-a", "Alpha", "Kenya", 2024);  // a country no milestone names any more
  std::string manyTotal = Stored("D-MANY", "m-a", "Alpha", "TOTAL", 2024);
  Stored("D-MANY", "m-a", "Alpha", "Ghana", 2024);
  auto b = Login("detail_reader");

  auto none = Maps(DataOf(Call(b, "getdatadetail", M{{"InitiativeId", "D-NONE"}, {"Year", 2024}})));
  ASSERT_EQ(none.size(), 1u);
  auto rows = Maps(none[0].Get("DetailData"));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].GetString("_id"), total);

  auto empty = Maps(DataOf(Call(b, "getdatadetail", M{{"InitiativeId", "D-EMPTY"}, {"Year", 2024}})));
  ASSERT_EQ(empty.size(), 1u);
  rows = Maps(empty[0].Get("DetailData"));
  ASSERT_EQ(rows.size(), 1u);  // the Kenya row is left out
  EXPECT_EQ(rows[0].GetString("Country"), "TOTAL");
  EXPECT_EQ(rows[0].GetString("MetricId"), "");  // made
  EXPECT_TRUE(rows[0].Get("NAJan").Bool());
  EXPECT_TRUE(rows[0].Get("NATotalDec").Bool());
  EXPECT_EQ(rows[0].GetString("InitiativeId"), "D-EMPTY");
  EXPECT_EQ(rows[0].GetInt("Year"), 2024);

  auto many = Maps(DataOf(Call(b, "getdatadetail", M{{"InitiativeId", "D-MANY"}, {"Year", 2024}})));
  ASSERT_EQ(many.size(), 1u);
  rows = Maps(many[0].Get("DetailData"));
  std::vector<std::string> countries;
  for (const auto& r : rows) countries.push_back(r.GetString("Country"));
  // Kenya stands once, at its first place. TOTAL stands twice, once because a milestone names it
  // and once as the closing row, and both are filled from the same stored document.
  EXPECT_EQ(countries, (std::vector<std::string>{"Kenya", "Ghana", "Uganda", "TOTAL", "TOTAL"}));
  EXPECT_EQ(rows[0].GetString("CountryCode"), "KE");  // made, the later region row's code
  EXPECT_EQ(rows[1].GetString("MetricId"), "m-a");    // stored
  EXPECT_EQ(rows[2].GetString("CountryCode"), "");    // no region row
  EXPECT_EQ(rows[3].GetString("_id"), manyTotal);
  EXPECT_EQ(rows[4].GetString("_id"), manyTotal);
  // The metric's own fields are taken from its stored rows, not from the initiative.
  EXPECT_EQ(many[0].GetString("MetricName"), "Alpha");
  EXPECT_EQ(many[0].GetString("Denomination"), "users");
  EXPECT_TRUE(many[0].Get("TotalValue").Bool());
}

TEST_F(AdoptionDetail, MetricsOfOtherYearsAndTheOldVariant) {
  AddInitiative("D-YEARS", {{"Kenya"}});
  // Stored in the order Beta, Alpha, so a list in stored order would fail the check on the first
  // metric below.
  Stored("D-YEARS", "m-now", "Beta", "Kenya", 2024, M{{"jan", 7.0}});
  Stored("D-YEARS", "m-past", "Alpha", "TOTAL", 2022);
  Stored("D-YEARS", "", "No metric", "TOTAL", 2024);
  auto b = Login("detail_reader");
  auto metrics = Maps(DataOf(Call(b, "getdatadetail", M{{"InitiativeId", "D-YEARS"}, {"Year", 2024}})));
  ASSERT_EQ(metrics.size(), 2u);  // by name, the empty id never
  EXPECT_EQ(metrics[0].GetString("MetricId"), "m-past");
  // m-past has rows in 2022 only. It is still listed for 2024, but each of its rows is made: no
  // metric id and the months flagged unavailable.
  for (const auto& r : Maps(metrics[0].Get("DetailData"))) {
    EXPECT_EQ(r.GetString("MetricId"), "");
    EXPECT_TRUE(r.Get("NAMar").Bool());
  }
  auto beta = Maps(metrics[1].Get("DetailData"));
  // The stored Kenya row, then a made TOTAL, since m-now has no TOTAL row.
  ASSERT_EQ(beta.size(), 2u);
  EXPECT_EQ(beta[0].GetFloat64("Jan"), 7.0);

  // The old read takes one metric id and answers a map, with the rows beside the metric list
  // instead of inside each metric.
  Value old = DataOf(Call(b, "getdatadetailold", M{{"InitiativeId", "D-YEARS"}, {"Year", 2024}, {"MetricId", "m-now"}}));
  ASSERT_TRUE(old.IsMap());
  EXPECT_TRUE(old.AsM().Get("IsResultAvailable").Bool());
  auto listed = Maps(old.AsM().Get("MetricData"));
  ASSERT_EQ(listed.size(), 1u);  // the metric of 2022 is not listed
  EXPECT_EQ(listed[0].GetString("MetricId"), "m-now");
  EXPECT_FALSE(listed[0].Has("DetailData"));
  EXPECT_EQ(Maps(old.AsM().Get("DetailData"))[0].GetFloat64("Jan"), 7.0);

  // A year without any rows is not a failure: the list is empty, yet Kenya and TOTAL are still
  // made, so index 1 is the TOTAL row.
  Value none = DataOf(Call(b, "getdatadetailold", M{{"InitiativeId", "D-YEARS"}, {"Year", 2030}, {"MetricId", "m-now"}}));
  ASSERT_TRUE(none.IsMap());
  EXPECT_FALSE(none.AsM().Get("IsResultAvailable").Bool());
  EXPECT_TRUE(none.AsM().Get("MetricData").Items().empty());
  auto made = Maps(none.AsM().Get("DetailData"));
  ASSERT_EQ(made.size(), 2u);
  EXPECT_TRUE(made[1].Get("NADec").Bool());

  EXPECT_NE(Failure(Call(b, "getdatadetail", M{{"InitiativeId", "D-MISSING"}, {"Year", 2024}})).find("Not found"),
            std::string::npos);
  EXPECT_NE(Failure(Post(b, "/duv-ev/adoptionmodule/getdatadetail?key=" + Key(),
                         R"({"InitiativeId": "D-YEARS", "Year": "2024"})"))
                .find("Payload Decode Error"),
            std::string::npos);
}

// ---- saves ----

TEST_F(AdoptionDetail, SavingTwiceStoresNewRowsAndNewMetricsGetOneId) {
  // The same body is sent twice. A save replaces the year's rows instead of adding to them, so the
  // store must hold two rows after the second save, not four.
  AddInitiative("S-TWICE", {{"Kenya"}});
  auto b = Login("detail_editor");
  M body = SaveBody("S-TWICE", 2024,
                    {Metric("m-1", "Users", {PostedRow("S-TWICE", "Kenya", 2024), PostedRow("S-TWICE", "Kenya", 2024)})});
  auto first = Maps(DataOf(Call(b, "savedetail", body)));
  ASSERT_EQ(first.size(), 2u);  // two rows of one country, both stored
  auto second = Maps(DataOf(Call(b, "savedetail", body)));
  ASSERT_EQ(second.size(), 2u);
  auto stored = StoredRows("S-TWICE");
  ASSERT_EQ(stored.size(), 2u);
  std::set<std::string> ids = Ids(stored);
  // The ids are new with each save: those answered first must be gone and those answered second
  // must be present.
  for (const auto& r : first) EXPECT_FALSE(ids.count(r.GetString("_id"))) << "a first save's row survived";
  for (const auto& r : second) EXPECT_TRUE(ids.count(r.GetString("_id")));
  // The creator is the logged-in account, whereas the updater is the posted Updated_By text.
  EXPECT_EQ(stored[0].GetString("created_by"), "detail_editor");
  EXPECT_EQ(stored[0].GetString("updated_by"), "editor");
  EXPECT_TRUE(stored[0].Get("created_date").IsTime());

  // A new metric on three rows, and a second temporary id differing only in letter case.
  AddInitiative("S-NEW", {{"Kenya"}});
  auto rows = Maps(DataOf(Call(
      b, "savedetail",
      SaveBody("S-NEW", 2024,
               {Metric("newMetric1", "Fresh", {PostedRow("S-NEW", "Kenya", 2024), PostedRow("S-NEW", "Ghana", 2024),
                                                PostedRow("S-NEW", "TOTAL", 2024)}),
                Metric("NEWMETRIC1", "Fresh too", {PostedRow("S-NEW", "Uganda", 2024)})}))));
  ASSERT_EQ(rows.size(), 4u);
  // The first row's id stands for all four. Both temporary ids are equal when letter case is
  // ignored, so the two metrics must end up with one generated id, Ghana and Uganda included
  // although no milestone names them.
  std::string id = rows[0].GetString("MetricId");
  EXPECT_EQ(id.size(), 32u);
  // The generated id must not contain the word that the temporary ids share, in any letter case.
  EXPECT_EQ(toolkit::LowerText(id).find("metric"), std::string::npos);
  for (const auto& r : rows) EXPECT_EQ(r.GetString("MetricId"), id);
}

TEST_F(AdoptionDetail, StoredMetricsRenamedKeptOrDeleted) {
  AddInitiative("S-KEEP", {{"Kenya"}});
  // m-old is never posted in this test; whether it survives depends on what else the body holds.
  std::string keptPast = Stored("S-KEEP", "m-old", "Old", "TOTAL", 2022);
  std::string renamedPast = Stored("S-KEEP", "m-ren", "Before", "TOTAL", 2022, M{{"jan", 42.0}, {"ragvalue", false}});
  Stored("S-KEEP", "m-ren", "Before", "Kenya", 2024);
  auto b = Login("detail_editor");

  // A temporary id keeps the omitted stored metric; the posted stored one is renamed in every year.
  M renamed = Metric("m-ren", "After", {PostedRow("S-KEEP", "Kenya", 2024)});
  // The texts change along with the name, so that the 2022 row below proves all three were carried
  // over.
  renamed.Set("Description", "new text");
  renamed.Set("Denomination", "sites");
  DataOf(Call(b, "savedetail",
              SaveBody("S-KEEP", 2024, {renamed, Metric("tmp-metric", "Added", {PostedRow("S-KEEP", "TOTAL", 2024)})})));
  std::set<std::string> ids = Ids(StoredRows("S-KEEP"));
  EXPECT_TRUE(ids.count(keptPast));
  // Fatal on purpose: if the row were gone, the loop below would find no match and check nothing.
  ASSERT_TRUE(ids.count(renamedPast));
  for (const auto& r : StoredRows("S-KEEP"))
    if (r.Get("_id").AsObjectId().Hex() == renamedPast) {
      EXPECT_EQ(r.GetString("metricname"), "After");
      EXPECT_EQ(r.GetString("description"), "new text");
      EXPECT_EQ(r.GetString("denomination"), "sites");
      EXPECT_EQ(r.GetString("metricid"), "m-ren");
      EXPECT_EQ(r.GetFloat64("jan"), 42.0);       // values stay
      EXPECT_FALSE(r.Get("ragvalue").Bool());     // flags stay
    }

  // Without a temporary id the omitted metrics go in every year, with the line on standard output.
  duvev_controllers_test::Capture out(1);
  // m-old is now omitted and no temporary id is posted, so its 2022 row goes although the body is
  // for 2024. m-ren is posted, so its past row stays.
  DataOf(Call(b, "savedetail", SaveBody("S-KEEP", 2024, {renamed})));
  // Ends the capture before the checks, so that their own output is not swallowed.
  std::string printed = out.Stop();
  EXPECT_NE(printed.find("Delete metric :  m-old"), std::string::npos) << printed;
  ids = Ids(StoredRows("S-KEEP"));
  EXPECT_FALSE(ids.count(keptPast));
  EXPECT_TRUE(ids.count(renamedPast));

  // An empty metric list removes the year's rows and every stored metric of the initiative.
  EXPECT_TRUE(DataOf(Call(b, "savedetail", SaveBody("S-KEEP", 2024, {}))).Items().empty());
  EXPECT_TRUE(StoredRows("S-KEEP").empty());
}

TEST_F(AdoptionDetail, TotalsStatusesAndTheLatestStatus) {
  AddInitiative("S-RAG", {{"Kenya"}});
  auto b = Login("detail_editor");
  // The row carries a status and totals of 50, but its metric is saved with both switches off, so
  // neither may reach the store.
  M off = PostedRow("S-RAG", "Kenya", 2024);
  off.Set("RAGMar", "red");
  M on = PostedRow("S-RAG", "TOTAL", 2024);
  on.Set("RAGMar", "red");
  on.Set("RAGMay", "green");
  auto rows = Maps(DataOf(Call(b, "savedetail",
                                SaveBody("S-RAG", 2024,
                                         {Metric("m-off", "Plain", {off}, false, false),
                                          Metric("m-on", "Tracked", {on}, true, true)}))));
  ASSERT_EQ(rows.size(), 2u);
  // The posted 50 becomes 0 and the posted flag false becomes true, while the month value 5 is
  // left alone.
  EXPECT_EQ(rows[0].GetFloat64("TotalMar"), 0);
  EXPECT_TRUE(rows[0].Get("NATotalMar").Bool());
  EXPECT_EQ(rows[0].GetString("RAGMar"), "");
  EXPECT_EQ(rows[0].GetString("LatestRAG"), "");
  EXPECT_EQ(rows[0].GetFloat64("Mar"), 5);
  EXPECT_EQ(rows[1].GetFloat64("TotalMar"), 50);
  EXPECT_FALSE(rows[1].Get("NATotalMar").Bool());
  // March is red and May is green. The latest month with a status wins, so the result is green
  // with period May.
  EXPECT_EQ(rows[1].GetString("LatestRAG"), "green");
  EXPECT_EQ(rows[1].GetString("PeriodRAG"), "May");
}

TEST_F(AdoptionDetail, AuditEntriesOfTheReport) {
  AddInitiative("S-AUDIT", {});
  auto b = Login("detail_editor");
  size_t before = AuditCount("detail_editor");
  // Three lines are sent, of which one really changes a value, one has equal values, and one has
  // equal values under the name "-". Exactly two entries are expected; the test checks their
  // number, not their content.
  List report{Value(M{{"Whatchanged", "Jan"}, {"OldValue", "1"}, {"NewValue", "1"}}),
              Value(M{{"Whatchanged", "Feb"}, {"OldValue", "1"}, {"NewValue", "2"}}),
              Value(M{{"Whatchanged", "-"}, {"OldValue", "x"}, {"NewValue", "x"}})};
  DataOf(Call(b, "savedetail", SaveBody("S-AUDIT", 2024, {Metric("m-1", "A", {PostedRow("S-AUDIT", "TOTAL", 2024)})},
                                        report)));
  EXPECT_EQ(AuditCount("detail_editor"), before + 2);
}

TEST_F(AdoptionDetail, OldSaveReplacesEveryYear) {
  // The initiative has no milestones, and the save still stores the Kenya row posted below.
  AddInitiative("S-OLD", {});
  Stored("S-OLD", "m-1", "A", "TOTAL", 2020);
  Stored("S-OLD", "m-2", "B", "TOTAL", 2023);
  auto b = Login("detail_editor");
  M metric = Metric("m-1", "A", {});
  // The old save reads the rows from "Data", and its MetricData is a map of named entries instead
  // of a list.
  metric.Unset("DetailData");
  M row = PostedRow("S-OLD", "TOTAL", 2024);
  row.Set("RAGDec", "amber");
  metric.Set("Data", Value(List{Value(row), Value(PostedRow("S-OLD", "Kenya", 2024))}));
  auto saved = Maps(DataOf(Call(b, "savedetailold",
                                M{{"InitiativeId", "S-OLD"}, {"MetricData", Value(M{{"first", Value(metric)}})}})));
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[0].GetString("RAGDec"), "amber");
  // The old save keeps the posted status but derives no latest one from it.
  EXPECT_EQ(saved[0].GetString("LatestRAG"), "");
  auto stored = StoredRows("S-OLD");
  std::set<std::string> answered;
  for (const auto& r : saved) answered.insert(r.GetString("_id"));
  // The body names no year of its own. The rows of 2020 and 2023 must both be gone, the omitted
  // m-2 included, so the store holds exactly the answered ids.
  EXPECT_EQ(Ids(stored), answered);
}

TEST_F(AdoptionDetail, RefusedRequestsChangeNothing) {
  AddInitiative("S-SAFE", {{"Kenya"}});
  // The only stored row; finding its id alone after each request proves that nothing was removed
  // and nothing added.
  std::string kept = Stored("S-SAFE", "m-1", "A", "Kenya", 2024);
  auto b = Login("detail_editor");
  M missing = PostedRow("S-SAFE", "Kenya", 2024);
  missing.Unset("NAMar");
  M emptyRows = Metric("m-1", "A", {});
  M notObject = Metric("m-1", "A", {});
  // The first row is valid and the second is a text, so the expected "row 2" shows that rows are
  // counted from one.
  notObject.Set("DetailData", Value(List{Value(PostedRow("S-SAFE", "Kenya", 2024)), Value(std::string("row"))}));
  // One more than the limit of 1000 metrics; the list of changes is likewise one above its limit
  // of 10000.
  std::vector<M> tooMany(1001, Metric("m-1", "A", {PostedRow("S-SAFE", "Kenya", 2024)}));
  List changes(10001, Value(M{{"Whatchanged", "Jan"}, {"OldValue", "1"}, {"NewValue", "2"}}));
  // The limit counts rows over all metrics together: 5000 + 5000 + 1 = 10001, though no single
  // metric comes near it.
  const std::vector<M> halfOfTheRows(5000, PostedRow("S-SAFE", "Kenya", 2024));
  M half = Metric("m-1", "A", halfOfTheRows), more = Metric("m-2", "B", {PostedRow("S-SAFE", "Kenya", 2024)});
  struct Case {
    const char* what;
    std::string body;
    const char* expected;
  } cases[] = {
      {"more metrics than the page holds", SaveBody("S-SAFE", 2024, tooMany).ToBytes("json"),
       "\"MetricData\" holds more than 1000 metrics"},
      {"more changes than its cells make", SaveBody("S-SAFE", 2024, {}, changes).ToBytes("json"),
       "\"Report\" holds more than 10000 changes"},
      {"more rows than the metrics' countries make", SaveBody("S-SAFE", 2024, {half, half, more}).ToBytes("json"),
       "The metrics hold more than 10000 rows"},
      {"a row without NAMar", SaveBody("S-SAFE", 2024, {Metric("m-1", "A", {missing})}).ToBytes("json"), "NAMar"},
      {"a row that is no object", SaveBody("S-SAFE", 2024, {notObject}).ToBytes("json"), "row 2"},
      {"a metric without rows", SaveBody("S-SAFE", 2024, {emptyRows}).ToBytes("json"), "DetailData"},
      {"a year as text", R"({"InitiativeId": "S-SAFE", "Year": "2024", "MetricData": []})", "Payload Decode Error"},
  };
  // The store is read after every case, so a request that deleted first and was refused later
  // would fail here.
  for (const auto& c : cases) {
    Answer a = Post(b, "/duv-ev/adoptionmodule/savedetail?key=" + Key(), c.body);
    EXPECT_NE(Failure(a).find(c.expected), std::string::npos) << c.what << ": " << a.body;
    EXPECT_EQ(Ids(StoredRows("S-SAFE")), (std::set<std::string>{kept})) << c.what;
  }

  // The reader has the read flag without update. Both save routes must refuse, and an empty body
  // is enough, because "Access denied" is the expected answer and not a complaint about the
  // content.
  auto reader = Login("detail_reader");
  EXPECT_EQ(Failure(Call(reader, "savedetail", SaveBody("S-SAFE", 2024, {}))), "Access denied");
  EXPECT_EQ(Failure(Call(reader, "savedetailold", M{{"InitiativeId", "S-SAFE"}, {"MetricData", Value(M())}})),
            "Access denied");
  EXPECT_EQ(Ids(StoredRows("S-SAFE")), (std::set<std::string>{kept}));
}

TEST_F(AdoptionDetail, AFailedSaveLeavesTheRowsBefore) {
  AddInitiative("S-FAIL", {{"Kenya"}});
  // One row in the posted year, others in earlier years, and a metric the body omits: the save has
  // to replace, rename and remove, and each of these steps gets interrupted below.
  Stored("S-FAIL", "m-1", "A", "Kenya", 2024);
  Stored("S-FAIL", "m-1", "A", "TOTAL", 2023);
  Stored("S-FAIL", "m-2", "B", "TOTAL", 2022);
  // m-1 also under other flags: two entries of the metric list, so its other years are renamed twice.
  Stored("S-FAIL", "m-1", "A", "Ghana", 2022, M{{"ragvalue", false}});
  auto before = StoredRows("S-FAIL");
  auto b = Login("detail_editor");
  size_t audits = AuditCount("detail_editor");
  M body = SaveBody("S-FAIL", 2024,
                    {Metric("m-1", "Renamed", {PostedRow("S-FAIL", "Kenya", 2024), PostedRow("S-FAIL", "TOTAL", 2024),
                                               PostedRow("S-FAIL", "Ghana", 2024)})},
                    List{Value(M{{"Whatchanged", "Jan"}, {"OldValue", "1"}, {"NewValue", "2"}})});
  // Three posted rows use saves 1 to 3, so save 4 is the first one of the renaming. The value 5
  // only selects the other kind: there the second DELETE on the collection fails, not the fifth.
  for (int nth : {3, 4, 5}) {  // the third row save, the first re-save of another year, the metric's removal
    const char* kind = nth == 5 ? "DELETE" : "SAVE";
    // Declared inside the loop, so that it ends with the iteration and the next one sets up its
    // own failure.
    failing_store::FailOperations failing(failing_store::FailNth(kind, kValues, nth == 5 ? 2 : nth));
    std::string message = Failure(Call(b, "savedetail", body));
    EXPECT_NE(message.find("injected failure"), std::string::npos) << nth << ": " << message;
    auto after = StoredRows("S-FAIL");
    // Fatal, because the comparison by id below says something only if both sides hold the same
    // documents.
    ASSERT_EQ(Ids(after), Ids(before)) << nth;
    // Equal ids are not enough: a rename that was not undone keeps the id but leaves "Renamed" as
    // the name.
    for (const auto& r : after)
      for (const auto& o : before)
        if (r.Get("_id").AsObjectId() == o.Get("_id").AsObjectId()) {
          EXPECT_EQ(r.GetString("metricname"), o.GetString("metricname")) << nth;
        }
  }
  // The body reports a real change, Jan from 1 to 2, yet a save that failed must leave no audit
  // row.
  EXPECT_EQ(AuditCount("detail_editor"), audits);
}

TEST_F(AdoptionDetail, OverlappingSavesLeaveOneSetOfRows) {
  AddInitiative("S-RACE", {{"Kenya"}});
  // Two sessions of the same account, because each request thread needs a browser of its own.
  auto one = Login("detail_editor");
  auto two = Login("detail_editor");
  std::vector<M> rows;
  // All twenty rows are for one country and differ in their values, so the count cannot shrink by
  // merging rows per country.
  for (int i = 0; i < 20; ++i) rows.push_back(PostedRow("S-RACE", "Kenya", 2024, i));
  M body = SaveBody("S-RACE", 2024, {Metric("m-1", "A", rows)});
  for (int round = 0; round < 3; ++round) {
    // The async policy forces a thread for each request; the default policy could delay the call
    // until get() and run the two one after the other.
    auto a = std::async(std::launch::async, [&] { return Call(one, "savedetail", body); });
    auto c = std::async(std::launch::async, [&] { return Call(two, "savedetail", body); });
    // Both requests must succeed; neither may be refused because the other is running.
    DataOf(a.get());
    DataOf(c.get());
    // Whichever save comes last replaces the other's rows. If both read the old rows before either
    // wrote, 40 would remain. From the second round on there are also rows of an earlier round to
    // replace.
    EXPECT_EQ(StoredRows("S-RACE").size(), 20u) << round;
  }
}

}  // namespace
}  // namespace duvev_adoption_test
