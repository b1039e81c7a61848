// web-cb's adoption detail over HTTP on the web-cb test fixture: the two detail reads, the two saves
// (each followed by a read and an analysis of what it wrote), their refusals, failures injected into the
// store part-way and concurrent saves, and the monthly analysis; against the embedded store.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "apps/shared/deserialize.h"
#include "apps/shared/store_reads.h"
#include "apps/web-cb/models/access.h"
#include "apps/web-cb/models/initiative.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "failing_store/failing_store.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/random.h"
#include "toolkit/time.h"
#include "webcb_controllers/fixture.h"

namespace webcb_controllers_test {
namespace adoption_detail_suite {
namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Time;
using toolkit::Value;
using Names = std::vector<std::string>;
using Row = webcb::MilestoneValueModel;

// Calendar order, spelled as in the field names: prefixes such as "NA", "Total" and "RAG" are put
// before these to form the JSON keys.
const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

Value Texts(std::initializer_list<const char*> texts) {
  List out;
  for (const char* t : texts) out.push_back(Value(t));
  return Value(out);
}

// Tests share one server and its accounts, but every test starts from emptied adoption tables.
// Helpers either write to the store directly, to set up or inspect records, or go through HTTP as
// a logged-in browser, to exercise the routes.
class AdoptionDetail : public ServerTest {
 protected:
  // The application's own store connection, used to plant and read records without passing through
  // the routes.
  static dalven::ConnectionPtr app() { return base_->Ctx->Connection; }

  static void SetUpTestSuite() {
    ServerTest::SetUpTestSuite();
    // The accounts outlive one run of the suite, so the guard keeps a repeated run in the same
    // process from adding them again; the base set-up still runs each time.
    static bool once = false;
    if (once) return;
    once = true;
    // Three levels of access: dt_upd may update and read, dt_own has only the right of an owner,
    // and dt_read may only read. Which saves are refused follows from these.
    Account("dt_upd", "CB_DT_UPD", [](webcb::AccessibilityModel& m) { m.Region.Update = m.Global.Read = true; });
    Account("dt_own", "CB_DT_OWN", [](webcb::AccessibilityModel& m) { m.Country.Owned = true; });
    Account("dt_read", "CB_DT_READ", [](webcb::AccessibilityModel& m) { m.Global.Read = true; });
  }
  // Gives the login a role of its own and stores the role's rights on the adoption module; `set`
  // switches the single rights on. A failing ASSERT leaves only this function, not the set-up that
  // called it.
  template <class Set>
  static void Account(const std::string& login, const std::string& role, Set set) {
    AddAccount(login, {role});
    webcb::AccessibilityModel m;
    m.ID = toolkit::ObjectId::New();
    m.RoleID = role;
    m.AccessID = "ADOPTIONMODULE";
    m.AllowStatus = true;
    set(m);
    ASSERT_FALSE(base_->AclCtx->Save(m));
  }

  void SetUp() override {
    ServerTest::SetUp();
    // Tests reuse ids such as "I-1", so records left by an earlier test would mix with their own.
    for (const char* t : {"Initiative", "MilestoneValue", "Region"}) Clear(t);
    // The order of the two Kenya rows matters: the reads below expect the code KE, which this row
    // must not displace by coming last.
    Insert("Region", M{{"_id", Value(toolkit::ObjectId::New())}, {"Country", "Kenya"}, {"CountryCode", "KE-OLD"}});
    Insert("Region", M{{"_id", Value(toolkit::ObjectId::New())}, {"Country", "Kenya"}, {"CountryCode", "KE"},
                       {"isdeleted", true}});  // the later one wins, deleted or not
    Insert("Region", M{{"_id", Value(toolkit::ObjectId::New())}, {"Country", "Ghana"}, {"CountryCode", "GH"}});
  }

  static void Clear(const std::string& table) {
    // There is no filter, so the whole table is emptied.
    auto q = app()->NewQuery()->From(table)->Delete();
    ASSERT_FALSE(q->Exec());
    q->Close();
  }
  // Writes the document as given, without a model's Save; the store takes it under the key "data".
  static void Insert(const std::string& table, const M& doc) {
    auto q = app()->NewQuery()->From(table)->Insert();
    ASSERT_FALSE(q->Exec(M{{"data", Value(doc)}}));
    q->Close();
  }
  // An initiative whose milestones list the countries given per milestone.
  static void Initiative(const std::string& id, const std::vector<std::vector<const char*>>& milestones,
                         const std::string& manager = "") {
    List ms;
    // Milestones end on 1, 2, 3 January 2024 and so on, in the order given. The go-live check in
    // AnalysisByMonth relies on this; more than 31 milestones would run out of the month.
    int day = 1;
    for (const auto& countries : milestones) {
      List cs;
      for (const char* c : countries) cs.push_back(Value(c));
      ms.push_back(Value(M{{"Name", "M"}, {"EndDate", Value(Time::Date(2024, 1, day++))}, {"Country", Value(cs)}}));
    }
    // Routes look an initiative up by InitiativeID; the random _id plays no part in the tests.
    // Without a manager the list of project managers is empty, so there is no name for an owner to
    // match.
    Insert("Initiative", M{{"_id", Value(toolkit::ObjectId::New())}, {"InitiativeID", id},
                           {"ProjectManager", manager.empty() ? Value(List{}) : Texts({manager.c_str()})},
                           {"Milestones", Value(ms)}});
  }
  // A stored adoption record; `set` fills its figures.
  template <class Set>
  static void Record(const std::string& initiative, const std::string& metric, const std::string& name,
                     const std::string& country, int64_t year, Set set) {
    Row r = webcb::NewMilestoneValue();
    r.InitiativeId = initiative;
    r.MetricId = metric;
    r.MetricName = name;
    r.Country = country;
    r.Year = year;
    // Every month starts as not available. A callback that sets a figure must also clear the
    // matching NA flag if the figure is to count as available.
    for (int i = 0; i < 12; ++i) {
      NA(r, i) = true;
      NATotal(r, i) = true;
    }
    set(r);
    ASSERT_FALSE(base_->Ctx->Save(r));
  }
  static void Record(const std::string& initiative, const std::string& metric, const std::string& name,
                     const std::string& country, int64_t year) {
    Record(initiative, metric, name, country, year, [](Row&) {});
  }
  // The flags are separate members, so this table gives them an index, 0 for January to 11 for
  // December. The result refers into r: assigning to it changes the record.
  static bool& NA(Row& r, int i) {
    bool* f[12] = {&r.NAJan, &r.NAFeb, &r.NAMar, &r.NAApr, &r.NAMay, &r.NAJun,
                   &r.NAJul, &r.NAAug, &r.NASep, &r.NAOct, &r.NANov, &r.NADec};
    return *f[i];
  }
  // The same for the flags of the totals; the order of the table must match that of kMonths.
  static bool& NATotal(Row& r, int i) {
    bool* f[12] = {&r.NATotalJan, &r.NATotalFeb, &r.NATotalMar, &r.NATotalApr, &r.NATotalMay, &r.NATotalJun,
                   &r.NATotalJul, &r.NATotalAug, &r.NATotalSep, &r.NATotalOct, &r.NATotalNov, &r.NATotalDec};
    return *f[i];
  }

  // The stored records of the initiative, by metric name, year and country.
  static std::vector<Row> Stored(const std::string& initiative) {
    std::vector<Row> rows;
    // EXPECT and not ASSERT, because a function that returns a value can't use ASSERT; a failed
    // read is reported and the rows read so far are returned.
    EXPECT_FALSE(appshared::ReadAll(app()->NewQuery()->From("MilestoneValue")->Where(dalven::Eq("initiativeid", initiative)),
                                    &rows));
    // Gives a fixed order whatever the store returns, which lets tests index the rows. Records
    // equal in all four keys, such as two totals of one metric and year, have no fixed order among
    // themselves.
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
      return std::tie(a.MetricName, a.Year, a.Country, a.MetricId) < std::tie(b.MetricName, b.Year, b.Country, b.MetricId);
    });
    return rows;
  }
  // What the stored records say, one text per record (ids left out).
  static Names Summary(const std::vector<Row>& rows) {
    // Only January stands for the figures. std::to_string prints six decimals, so a Jan of 7 that
    // is available ends in "/7.000000/ok".
    Names out;
    for (const auto& r : rows)
      out.push_back(r.MetricName + "/" + std::to_string(r.Year) + "/" + r.Country + "/" + r.Denomination + "/" +
                    std::to_string(r.Jan) + "/" + (r.NAJan ? "na" : "ok"));
    return out;
  }
  // The full JSON of every record in the order of Stored, so it also shows a change in fields that
  // Summary leaves out. Comparing it before and after a call tells whether the call left a trace.
  static std::string Fingerprint(const std::string& initiative) {
    std::string out;
    for (auto r : Stored(initiative)) out += toolkit::Jsonify(Value(&r)) + "\n";
    return out;
  }

  static Answer Call(Browser& b, const std::string& route, const M& body) {
    return Post(b, "/web-cb/adoptionmodule/" + route, toolkit::Jsonify(Value(body)));
  }
  // The answer's Data, its numbers read as numbers.
  static Value DataOf(const Answer& a) {
    // The check records a failure but doesn't stop, so the return below keeps the later lines from
    // reading a map that isn't there.
    EXPECT_TRUE(a.json.IsMap()) << a.status << " " << a.body;
    if (!a.json.IsMap()) return Value();
    // An error answer fails the test here, which is why some tests call DataOf and drop its
    // result.
    EXPECT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
    Value whole;
    EXPECT_FALSE(appshared::Deserialize(a.body, &whole)) << a.body;
    return whole.IsMap() ? whole.AsM().Get("Data") : Value();
  }
  // The message of a refused call. An answer that is no failure gives a marker and the start of
  // its body, so a mismatch prints what the server sent.
  static std::string FailureOf(const Answer& a) {
    EXPECT_TRUE(a.json.IsMap()) << a.body;
    if (!a.json.IsMap() || !a.json.AsM().Get("IsError").Bool()) return "(no failure) " + a.body.substr(0, 200);
    return a.json.AsM().GetString("Message");
  }

  // A detail object as the page posts it: every key, values 0 and not available unless set.
  static M DetailRow(const std::string& initiative, const std::string& country, double year, const M& set = M()) {
    // The year is a double because JSON numbers have no integer type; TheRecordBuilder uses this
    // to post a fraction.
    M r{{"InitiativeId", initiative}, {"Country", country}, {"CountryCode", ""}, {"Year", year}, {"Updated_By", "page"}};
    for (const char* m : kMonths) {
      r.Set(m, 0.0);
      r.Set(std::string("NA") + m, true);
      r.Set(std::string("Total") + m, 0.0);
      r.Set(std::string("NATotal") + m, true);
      r.Set(std::string("RAG") + m, "");
    }
    // Applied last, so the caller's entries win over the defaults. Setting "Jan" alone leaves
    // "NAJan" true.
    for (const auto& e : set.Entries()) r.Set(e.key, e.value);
    return r;
  }
  // The flags `totals` and `rag` tell the save whether to keep the rows' totals and statuses; with
  // the defaults both are dropped. Rows go under "DetailData", while the older save reads them
  // under "Data".
  static M Metric(const std::string& id, const std::string& name, const List& rows, bool totals = false,
                  bool rag = false, const std::string& denomination = "#") {
    return M{{"MetricId", id},          {"MetricName", name},    {"Denomination", denomination},
             {"Description", name + " d"}, {"ActualValue", true}, {"TotalValue", totals},
             {"RAGValue", rag},          {"DetailData", Value(rows)}};
  }
  static M SaveBody(const std::string& initiative, int64_t year, const List& metrics) {
    return M{{"InitiativeId", initiative}, {"Year", year}, {"MetricData", Value(metrics)}};
  }
  // An empty metric id asks for the first metric by name. If the answer has no data object, an
  // empty map is returned and the caller's own checks fail.
  static M Analyse(Browser& b, const std::string& initiative, int64_t year, const std::string& metric = "",
                   const std::string& country = "") {
    Value d = DataOf(Call(b, "getanalysisdata", M{{"InitiativeId", initiative}, {"Year", year}, {"Country", country},
                                                  {"MetricID", metric}}));
    return d.IsMap() ? d.AsM() : M();
  }
};

// ---- the detail reads ----

TEST_F(AdoptionDetail, DetailReadsRowsPerMilestoneCountry) {
  Browser b = Login("dt_read");
  // I-BARE has a record but no milestones, and I-NONE a milestone but no record, so each lacks one
  // of the two sources the rows are built from.
  Initiative("I-BARE", {});
  Initiative("I-NONE", {{"Kenya"}});
  // Covers a blank country, a repeated one, "TOTAL" named as a country and one that the Region
  // table lacks. The blank and the second Kenya must give no row.
  Initiative("I-1", {{"Kenya", ""}, {"Ghana", "Kenya"}, {"TOTAL"}, {"Atlantis"}});
  Record("I-BARE", "m1", "Users", "TOTAL", 2024);
  // The record carries its own code KEN, which must win over the KE of the Region table.
  Record("I-1", "m1", "Users", "Kenya", 2024, [](Row& r) { r.Jan = 5; r.NAJan = false; r.CountryCode = "KEN"; });
  Record("I-1", "m1", "Users", "TOTAL", 2024);
  Record("I-1", "m0", "Alpha old", "Kenya", 2022);  // only an earlier year

  auto countries = [](const Value& rows) {
    Names out;
    for (const auto& r : rows.Items()) out.push_back(r.AsM().GetString("Country") + ":" + r.AsM().GetString("CountryCode"));
    return out;
  };
  {  // without milestones: "TOTAL" alone, one row per metric
    Value list = DataOf(Call(b, "getdatadetail", M{{"InitiativeId", "I-BARE"}, {"Year", 2024}}));
    ASSERT_EQ(list.Len(), 1u);
    EXPECT_EQ(countries(list.Items()[0].AsM().Get("DetailData")), (Names{"TOTAL:"}));
  }
  {  // no adoption records: [] and, in the older read, IsResultAvailable false with placeholders
    EXPECT_EQ(DataOf(Call(b, "getdatadetail", M{{"InitiativeId", "I-NONE"}, {"Year", 2024}})).Len(), 0u);
    Value old = DataOf(Call(b, "getdatadetailold", M{{"InitiativeId", "I-NONE"}, {"Year", 2024}, {"MetricId", "m1"}}));
    ASSERT_TRUE(old.IsMap());
    EXPECT_FALSE(old.AsM().Get("IsResultAvailable").Bool());
    EXPECT_EQ(countries(old.AsM().Get("DetailData")), (Names{"Kenya:KE", "TOTAL:"}));
    // An empty _id marks a placeholder row that has no stored record behind it.
    EXPECT_EQ(old.AsM().Get("DetailData").Items()[0].AsM().GetString("_id"), "");
  }
  {  // every metric of any year; "TOTAL" twice; a country missing from the master has no code
    Value list = DataOf(Call(b, "getdatadetail", M{{"InitiativeId", "I-1"}, {"Year", 2024}}));
    ASSERT_EQ(list.Len(), 2u);
    M old = list.Items()[0].AsM(), users = list.Items()[1].AsM();
    // Metrics come sorted by name, so "Alpha old" is first although its only record is from 2022.
    EXPECT_EQ(old.GetString("MetricName"), "Alpha old");
    EXPECT_EQ(countries(old.Get("DetailData")), (Names{"Kenya:KE", "Ghana:GH", "TOTAL:", "Atlantis:", "TOTAL:"}));
    // With no record for 2024, each row of this metric is a placeholder, flagged not available.
    for (const auto& r : old.Get("DetailData").Items()) EXPECT_TRUE(r.AsM().Get("NAJan").Bool());
    EXPECT_EQ(countries(users.Get("DetailData")), (Names{"Kenya:KEN", "Ghana:GH", "TOTAL:", "Atlantis:", "TOTAL:"}));
    EXPECT_EQ(users.Get("DetailData").Items()[0].AsM().Get("Jan").Float(), 5);
    EXPECT_NE(users.Get("DetailData").Items()[2].AsM().GetString("_id"), "");  // the stored total record
  }
  {  // the older read lists the year's metrics only
    Value old = DataOf(Call(b, "getdatadetailold", M{{"InitiativeId", "I-1"}, {"Year", 2024}, {"MetricId", "m1"}}));
    EXPECT_TRUE(old.AsM().Get("IsResultAvailable").Bool());
    Names metrics;
    for (const auto& m : old.AsM().Get("MetricData").Items()) metrics.push_back(m.AsM().GetString("MetricName"));
    EXPECT_EQ(metrics, (Names{"Users"}));
  }
  EXPECT_NE(FailureOf(Call(b, "getdatadetail", M{{"InitiativeId", "I-MISSING"}, {"Year", 2024}})).find("Not found"),
            std::string::npos);
}

// ---- the saves ----

TEST_F(AdoptionDetail, SaveKeepsCarriesOverAndRemovesMetrics) {
  Initiative("I-1", {{"Kenya"}});
  Record("I-1", "keep", "Kept", "Kenya", 2023);
  Record("I-1", "keep", "Kept", "Kenya", 2024);
  Record("I-1", "left", "Left out", "Kenya", 2023);
  Record("I-1", "left", "Left out", "Kenya", 2024);
  Browser b = Login("dt_upd");
  // Created_By depends on this session entry: it gives "dt_upd" below, while TheRecordBuilder
  // leaves it out and expects an empty text.
  SetSession(b, "userid", "u-dt_upd");

  // The kept metric renamed, a new one added: the left-out metric keeps 2023, loses 2024.
  Answer saved = Call(b, "savedetail",
                      SaveBody("I-1", 2024,
                               List{Value(Metric("keep", "Kept renamed",
                                                 List{Value(DetailRow("I-1", "Kenya", 2024, M{{"Jan", 7.0}, {"NAJan", false}}))},
                                                 false, false, "%")),
                                    Value(Metric("newMetric1", "Added", List{Value(DetailRow("I-1", "Kenya", 2024))}))}));
  // One saved record for each posted row.
  ASSERT_EQ(DataOf(saved).Len(), 2u);
  // Only 2024 was posted, yet the 2023 record of the kept metric takes the new name and the "%" as
  // well. The left-out metric keeps its 2023 record untouched, with no denomination.
  EXPECT_EQ(Summary(Stored("I-1")), (Names{"Added/2024/Kenya/#/0.000000/na", "Kept renamed/2023/Kenya/%/0.000000/na",
                                           "Kept renamed/2024/Kenya/%/7.000000/ok", "Left out/2023/Kenya//0.000000/na"}));
  EXPECT_EQ(DataOf(saved).Items()[0].AsM().GetString("Created_By"), "dt_upd");
  // Read back and analysed: the renamed metric sorts after "Added".
  M analysis = Analyse(b, "I-1", 2024, "keep");
  EXPECT_EQ(analysis.GetString("ActiveMetric"), "keep");
  EXPECT_EQ(analysis.Get("AnalyticData").AsM().Get("Jan").Float(), 7);

  // A save without a new metric removes the left-out metric in every year.
  const std::string addedId = Stored("I-1")[0].MetricId;
  Answer again = Call(b, "savedetail",
                      SaveBody("I-1", 2024, List{Value(Metric("keep", "Kept renamed", List{Value(DetailRow("I-1", "Kenya", 2024))})),
                                                 Value(Metric(addedId, "Added", List{Value(DetailRow("I-1", "Kenya", 2024))}))}));
  DataOf(again);
  // The denomination falls from "%" to the "#" that Metric posts by default, in 2023 too, and the
  // 2023 record of "Left out" is gone.
  EXPECT_EQ(Summary(Stored("I-1")), (Names{"Added/2024/Kenya/#/0.000000/na", "Kept renamed/2023/Kenya/#/0.000000/na",
                                           "Kept renamed/2024/Kenya/#/0.000000/na"}));
  Value detail = DataOf(Call(b, "getdatadetail", M{{"InitiativeId", "I-1"}, {"Year", 2024}}));
  EXPECT_EQ(detail.Len(), 3u) << "Added, and Kept renamed twice: the texts are carried over, while its 2023 "
                                  "record keeps the flags it was stored with";

  // An empty list removes the initiative's records of every year.
  DataOf(Call(b, "savedetail", SaveBody("I-1", 2024, List{})));
  EXPECT_TRUE(Stored("I-1").empty());
}

TEST_F(AdoptionDetail, TheRecordBuilder) {
  Initiative("I-1", {{"Kenya"}});
  Browser b = Login("dt_upd");  // no "userid": Created_By stays empty
  // Both metrics post the same figures, statuses and a total; their flags decide which half each
  // of them keeps.
  M statuses{{"RAGJan", "red"}, {"RAGMar", "amber"}, {"TotalJan", 9.0}, {"NATotalJan", false}};
  Value saved = DataOf(Call(
      b, "savedetail",
      SaveBody("I-1", 2019,
               List{Value(Metric("newMETRIC", "First", List{Value(DetailRow("I-1", "Kenya", 2019.9, statuses))}, false, true)),
                    Value(Metric("NewMetric", "Second", List{Value(DetailRow("I-1", "Ghana", 2019, statuses))}, true, false))})));
  auto rows = Stored("I-1");
  ASSERT_EQ(rows.size(), 2u);
  // Two temporary ids differing in case share one 32-character id of the random alphabet.
  EXPECT_EQ(rows[0].MetricId, rows[1].MetricId);
  EXPECT_EQ(rows[0].MetricId.size(), 32u);
  EXPECT_TRUE(std::all_of(rows[0].MetricId.begin(), rows[0].MetricId.end(),
                          [](char c) { return toolkit::kRandomAlphabet.find(c) != std::string_view::npos; }));
  const Row& first = rows[0];  // "First": statuses kept, totals dropped
  // The row was posted with 2019.9, and the record must hold 2019 and not 2020.
  EXPECT_EQ(first.Year, 2019);
  // The latest month with a status wins: March's amber over January's red, with the empty February
  // passed over. PeriodRAG names that month.
  EXPECT_EQ(first.LatestRAG, "amber");
  EXPECT_EQ(first.PeriodRAG, "Mar");
  EXPECT_EQ(first.RAGJan, "red");
  EXPECT_EQ(first.TotalJan, 0);
  // Posted as false, but with the totals dropped the flag goes back to not available along with
  // the 0.
  EXPECT_TRUE(first.NATotalJan);
  EXPECT_EQ(first.Created_By, "");
  // Taken from the posted row, not from the session.
  EXPECT_EQ(first.Updated_By, "page");
  const Row& second = rows[1];  // "Second": totals kept, no statuses
  EXPECT_EQ(second.TotalJan, 9);
  EXPECT_FALSE(second.NATotalJan);
  EXPECT_EQ(second.RAGJan, "");
  // The posted statuses don't reach the summary field either when the metric's RAGValue is off.
  EXPECT_EQ(second.LatestRAG, "");
  EXPECT_EQ(saved.Len(), 2u);
}

TEST_F(AdoptionDetail, RefusalsAndMalformedPostsChangeNothing) {
  Initiative("I-OWN", {{"Kenya"}}, "Olga Owner");
  // January is 3 here while the valid body posts 0, so an accepted save is bound to change the
  // fingerprint.
  Record("I-OWN", "m1", "Users", "Kenya", 2024, [](Row& r) { r.Jan = 3; r.NAJan = false; });
  const std::string before = Fingerprint("I-OWN");
  const M good = SaveBody("I-OWN", 2024, List{Value(Metric("m1", "Users", List{Value(DetailRow("I-OWN", "Kenya", 2024))}))});

  Browser reader = Login("dt_read");
  EXPECT_EQ(FailureOf(Call(reader, "savedetail", good)), "Access denied");
  Browser stranger = Login("dt_own");
  SetSession(stranger, "fullname", "Olga");  // not a whole name of the lists
  EXPECT_EQ(FailureOf(Call(stranger, "savedetail", good)), "Access denied");
  // Access is denied even though the body has no metrics to save.
  EXPECT_EQ(FailureOf(Call(stranger, "savedetailold", M{{"InitiativeId", "I-OWN"}, {"MetricData", Value(M())}})),
            "Access denied");
  EXPECT_EQ(Fingerprint("I-OWN"), before);

  Browser b = Login("dt_upd");
  M noRows = Metric("m1", "Users", List{});
  // The key is taken out after building, because a missing list is what must be refused; an empty
  // one is a different input.
  noRows.Unset("DetailData");
  M noFlag = Metric("m1", "Users", List{Value(DetailRow("I-OWN", "Kenya", 2024))});
  noFlag.Unset("TotalValue");
  M badRow = DetailRow("I-OWN", "Kenya", 2024);
  badRow.Set("NAFeb", "yes");
  List manyRows;
  // One row above the limit of 10000 named in the expected message.
  for (int i = 0; i < 10001; ++i) manyRows.push_back(Value(DetailRow("I-OWN", "Kenya", 2024)));
  // Each body is malformed in one place, and the failure must name it. The last case sends a
  // metric in the newer form to the older save, which misses its "Data" key.
  struct Case {
    const char* route;
    M body;
    const char* names;  // a part of the failure text
  } cases[] = {
      {"savedetail", SaveBody("I-OWN", 2024, List{Value(noRows)}), "DetailData"},
      {"savedetail", SaveBody("I-OWN", 2024, List{Value(noFlag)}), "TotalValue"},
      {"savedetail", SaveBody("I-OWN", 2024, List{Value(Metric("m1", "Users", List{Value(badRow)}))}), "NAFeb"},
      {"savedetail", SaveBody("I-OWN", 2024, List{Value(Metric("m1", "Users", List{Value("row")}))}), "not an object"},
      {"savedetail", SaveBody("I-OWN", 2024, List{Value(Metric("m1", "Users", manyRows))}),
       "The metrics hold more than 10000 rows"},
      {"savedetailold", M{{"InitiativeId", "I-OWN"}, {"MetricData", Value(M{{"x", Value(good.Get("MetricData").Items()[0])}})}},
       "Data"},
  };
  for (const auto& c : cases) {
    EXPECT_NE(FailureOf(Call(b, c.route, c.body)).find(c.names), std::string::npos) << c.names;
    // Compared after every case, so a save that stops half-way shows up in the case that caused
    // it.
    EXPECT_EQ(Fingerprint("I-OWN"), before) << c.names;
  }

  // The owner by whole name may save.
  Browser owner = Login("dt_own");
  SetSession(owner, "fullname", "Olga Owner");
  EXPECT_EQ(DataOf(Call(owner, "savedetail", good)).Len(), 1u);
  // The same body that was refused above now gets through, so those refusals came from the rights
  // and not from the body.
  EXPECT_NE(Fingerprint("I-OWN"), before);
}

TEST_F(AdoptionDetail, AFailurePartWayLeavesTheRecordsAsTheyWere) {
  Initiative("I-1", {{"Kenya"}, {"Ghana"}});
  // The records are laid out so that one save has to do every kind of step: write new rows,
  // replace those of 2024, carry the kept metric's 2023 record over, and remove the dropped
  // metric.
  Record("I-1", "keep", "Kept", "Kenya", 2023);
  Record("I-1", "keep", "Kept", "Kenya", 2024, [](Row& r) { r.Jan = 1; r.NAJan = false; });
  Record("I-1", "gone", "Dropped", "Kenya", 2023);
  Record("I-1", "gone", "Dropped", "Ghana", 2024);
  const std::string before = Fingerprint("I-1");
  Browser b = Login("dt_upd");
  const M save = SaveBody("I-1", 2024, List{Value(Metric("keep", "Kept renamed", List{Value(DetailRow("I-1", "Kenya", 2024)),
                                                                                      Value(DetailRow("I-1", "Ghana", 2024))}))});
  // The older form: metrics sit in an object under free keys, rows under "Data", and there is no
  // year beside them.
  const M saveOld = M{{"InitiativeId", "I-1"},
                      {"MetricData", Value(M{{"a", Value(M{{"MetricId", "keep"}, {"MetricName", "Kept"}, {"ActualValue", true},
                                                           {"TotalValue", false}, {"RAGValue", false},
                                                           {"Data", Value(List{Value(DetailRow("I-1", "Kenya", 2024)),
                                                                               Value(DetailRow("I-1", "Ghana", 2024))})}})}})}};
  // The numbers count operations within one call. The two posted rows are saves 1 and 2 and the
  // carry-over is save 3; the year's removal is delete 1 and the dropped metric's is delete 2.
  // Adding a row to the body or a step to the save shifts these numbers.
  struct Case {
    const char* what;
    const char* route;
    const M* body;
    failing_store::OperationRule rule;
  } cases[] = {
      {"the second new record", "savedetail", &save, failing_store::FailNth("SAVE", "MilestoneValue", 2)},
      {"the removal of the year", "savedetail", &save, failing_store::FailNth("DELETE", "MilestoneValue", 1)},
      {"the carry-over", "savedetail", &save, failing_store::FailNth("SAVE", "MilestoneValue", 3)},
      {"the removal of the dropped metric", "savedetail", &save, failing_store::FailNth("DELETE", "MilestoneValue", 2)},
      {"a read of the records", "savedetail", &save, failing_store::FailNth("READ", "MilestoneValue", 3)},
      {"the older save's removal", "savedetailold", &saveOld, failing_store::FailNth("DELETE", "MilestoneValue", 1)},
      {"every record of the older save", "savedetailold", &saveOld, failing_store::FailEvery("SAVE", "MilestoneValue")},
      {"the older save's second record", "savedetailold", &saveOld, failing_store::FailNth("SAVE", "MilestoneValue", 2)},
  };
  for (const auto& c : cases) {
    {
      // The inner block ends the injected failure before the fingerprint is read; otherwise that
      // read would itself run under the rule.
      failing_store::FailOperations fail(c.rule);
      EXPECT_NE(FailureOf(Call(b, c.route, *c.body)), "") << c.what;
    }
    // The cases run one after another on the same records, so each relies on the one before having
    // left them unchanged.
    EXPECT_EQ(Fingerprint("I-1"), before) << c.what;
  }
}

TEST_F(AdoptionDetail, ConcurrentSavesOfOneInitiativeEndInOneConsistentSet) {
  Initiative("I-1", {{"Kenya"}, {"Ghana"}});
  Browser b = Login("dt_upd");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      // Each thread has a browser of its own, so no session or client object is shared between
      // them.
      Browser own = Login("dt_upd");
      // The values 1 to 4 mark which save wrote a record, and both rows of one save carry the same
      // value.
      const double v = t + 1;
      Call(own, "savedetail",
           SaveBody("I-1", 2024, List{Value(Metric("m1", "Users", List{Value(DetailRow("I-1", "Kenya", 2024, M{{"Jan", v}})),
                                                                       Value(DetailRow("I-1", "Ghana", 2024, M{{"Jan", v}}))}))}));
    });
  // All saves must be over before the table is read.
  for (auto& t : threads) t.join();
  auto rows = Stored("I-1");
  ASSERT_EQ(rows.size(), 2u) << "one save's two records, no more";
  EXPECT_EQ(rows[0].Jan, rows[1].Jan) << "both records of one save";
  M analysis = Analyse(b, "I-1", 2024);
  // The sum must cover both countries of the surviving save: if it posted 3, SumJan is 6. The
  // rows' NAJan is still true, which doesn't keep a value out of the sum.
  EXPECT_EQ(analysis.Get("AnalyticData").AsM().Get("SumJan").Float(), 2 * rows[0].Jan);
}

// ---- the analysis ----

TEST_F(AdoptionDetail, AnalysisByMonth) {
  // Kenya is in the milestones ending on 1 and 2 January, Ghana in the first and Chad in the
  // third.
  Initiative("I-1", {{"Kenya", "Ghana"}, {"Kenya"}, {"Chad"}});
  Record("I-1", "mB", "Branches", "Kenya", 2024, [](Row& r) {
    r.Jan = 4;
    r.NAJan = false;
    r.Feb = 10;  // not available, still summed
    r.TotalJan = 40;
    r.NATotalJan = false;
    r.TotalValue = true;
  });
  Record("I-1", "mB", "Branches", "Ghana", 2024, [](Row& r) { r.Jan = 6; r.NAJan = false; r.Mar = 1; r.NAMar = false; });
  Record("I-1", "mB", "Branches", "chad ", 2024, [](Row& r) { r.Jan = 100; r.NAJan = false; });  // no match: placeholder
  // Two total records for the same year, so the order of these inserts matters: the statuses of
  // the second are the ones expected below.
  Record("I-1", "mB", "Branches", "TOTAL", 2024, [](Row& r) { r.RAGJan = "green"; r.RAGFeb = "Red"; });
  Record("I-1", "mB", "Branches", "TOTAL", 2024, [](Row& r) { r.RAGJan = "amber"; r.RAGFeb = " red"; r.RAGMar = "red"; });
  Record("I-1", "mA", "Adoption rate", "Kenya", 2021);  // sorts first, only another year
  Browser b = Login("dt_read");

  {  // no MetricID: the first by name, recorded only in 2021
    M a = Analyse(b, "I-1", 2024);
    EXPECT_EQ(a.GetString("ActiveMetric"), "mA");
    // A record of any year is enough for a result, even though 2024 has none for this metric.
    EXPECT_TRUE(a.Get("IsResultAvailable").Bool());
    Names countries;
    for (const auto& r : a.Get("DetailData").Items()) countries.push_back(r.AsM().GetString("Country"));
    // Each country once, in the order the milestones first name it, with no total row as in the
    // detail reads.
    EXPECT_EQ(countries, (Names{"Kenya", "Ghana", "Chad"}));
    M figures = a.Get("AnalyticData").AsM(), na = a.Get("NASumData").AsM();
    for (const char* m : kMonths) {
      EXPECT_EQ(figures.Get(std::string("Sum") + m).Float(), 0) << m;
      EXPECT_EQ(figures.Get(std::string("RAG") + m).Float(), 0) << m;
      // The bare month key is left out, not set to 0, when no row is available; the Sum key is
      // present all the same.
      EXPECT_EQ(figures.Find(m), nullptr) << m;
      EXPECT_TRUE(na.Get(std::string("NASum") + m).Bool()) << m;
      EXPECT_TRUE(na.Get(std::string("NASumTotal") + m).Bool()) << m;
    }
    // Twelve NASum and twelve NASumTotal flags and nothing else.
    EXPECT_EQ(na.Len(), 24u);
    EXPECT_FALSE(a.Get("TotalValue").Bool());
  }
  {
    M a = Analyse(b, "I-1", 2024, "mB");
    M f = a.Get("AnalyticData").AsM(), na = a.Get("NASumData").AsM();
    // Kenya's 4 is replaced by Ghana's 6, as this key isn't a sum.
    EXPECT_EQ(f.Get("Jan").Float(), 6) << "the last available row's value";
    EXPECT_EQ(f.Get("SumJan").Float(), 10) << "Kenya and Ghana, not the unmatched \"chad \"";
    EXPECT_EQ(f.Get("SumFeb").Float(), 10) << "a value flagged not available still counts";
    // February's only value is flagged not available, so it counts in SumFeb but gives no "Feb"
    // key.
    EXPECT_EQ(f.Find("Feb"), nullptr);
    EXPECT_TRUE(na.Get("NASumFeb").Bool());
    // The monthly sums so far: 10 for January, 10 for February and 1 for March.
    EXPECT_EQ(f.Get("CumulativeMar").Float(), 21);
    EXPECT_EQ(f.Get("TotalJan").Float(), 40);
    EXPECT_EQ(f.Get("SumTotalJan").Float(), 40);
    EXPECT_FALSE(na.Get("NASumTotalJan").Bool());
    // Statuses come as numbers: amber is 2, red is 1, and 0 stands for none.
    EXPECT_EQ(f.Get("RAGJan").Float(), 2) << "the last total record's status";
    EXPECT_EQ(f.Get("RAGFeb").Float(), 0) << "\" red\" is no status";
    EXPECT_EQ(f.Get("RAGMar").Float(), 1);
    EXPECT_TRUE(a.Get("TotalValue").Bool());
    // Chad is third in the milestones' order; the stored "chad " differs in case and by a trailing
    // space, so it isn't taken for this row.
    const M chad = a.Get("DetailData").Items()[2].AsM();
    EXPECT_EQ(chad.GetString("_id"), "") << "a placeholder for Chad";
    ASSERT_TRUE(a.Get("GoLiveDate").IsMap());
    Time kenya;
    ASSERT_TRUE(Time::ParseRFC3339(a.Get("GoLiveDate").AsM().GetString("Kenya"), &kenya));
    // Read in UTC, the zone the milestone dates were built in, so the day doesn't depend on the
    // machine's zone.
    EXPECT_EQ(kenya.UTC().Day(), 2) << "the later of Kenya's two milestones";
  }
  {  // no adoption records at all
    // This id has no initiative either. The analysis answers with an empty result and echoes the
    // metric asked for, where getdatadetail fails with "Not found".
    M a = Analyse(b, "I-OTHER", 2024, "mX");
    EXPECT_FALSE(a.Get("IsResultAvailable").Bool());
    EXPECT_EQ(a.GetString("ActiveMetric"), "mX");
    EXPECT_EQ(a.Get("DetailData").Len(), 0u);
  }
}

}  // namespace
}  // namespace adoption_detail_suite
}  // namespace webcb_controllers_test
