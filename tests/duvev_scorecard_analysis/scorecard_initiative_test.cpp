// The scorecard-initiative view over HTTP: the initiatives that carry a metric and those of a category
// without key metrics (filters, geography, rights, owners, years), the status history of a metric, and
// the assembly of the answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "analysis_support.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "failing_store/failing_store.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"
#include "wefta/http.h"

namespace duvev_analysis_test {
namespace {

using duvev_controllers_test::Answer;
using duvev_controllers_test::kAppA;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

// Stores initiatives, metric definitions and monthly rows, posts a request body to the
// scorecard-initiative route and checks the categories and metrics that come back. Two roles on
// the same application separate a global read right from a right on owned records. Initiative()
// builds a record that passes the common filters, and a test changes the fields it is about before
// calling Store; Body() does the same for the request. Answers are taken apart by Data, Category,
// Metric and Rows, in that order of depth. The application record and the tables of initiatives
// and periods are reset before each test, while accounts and rights are inserted once.
const std::string kReaderRole = "SS_APP_" + kAppA + "_SIREADER";
const std::string kOwnerRole = "SS_APP_" + kAppA + "_SIOWNER";

List Texts(const std::vector<std::string>& texts) { return List(texts.begin(), texts.end()); }

// The month of a date the answer wrote ("2024-03-01T..."); 0 for anything else.
int MonthOf(const M& m, const char* key) {
  // In "2024-03-01T..." the characters at 5 and 6 are "03", which gives 3. The length test comes
  // first because substr throws when its start lies beyond the end of the text.
  const std::string text = m.GetString(key);
  return text.size() >= 7 ? std::stoi(text.substr(5, 2)) : 0;
}

class ScorecardInitiativeTest : public AnalysisTest {
 protected:
  static void SetUpTestSuite() {
    AnalysisTest::SetUpTestSuite();
    // The records below have fixed ids, so they are inserted once per process even when the
    // suite's set-up runs again, as it does under gtest's repeat option. The base set-up stands
    // before this guard and runs each time.
    static bool once = false;
    if (once) return;
    once = true;
    AddAccount("si-reader", {kReaderRole});
    AddAccount("si-owner", {kOwnerRole});
    auto scope = [](bool read, bool owned) {
      return Value(M{{"create", false}, {"read", read}, {"update", false}, {"delete", false}, {"owned", owned}});
    };
    // The rights differ in the global scope alone: the reader gets read, the owner gets owned, and
    // the region and country scopes grant nothing. A difference between the two users' answers
    // therefore comes from these two flags.
    for (const auto& [role, read, owned] : {std::tuple{kReaderRole, true, false}, std::tuple{kOwnerRole, false, true}})
      InsertAcl("acl_accessibility",
                M{{"_id", role + "#INITIATIVE"}, {"roleid", role}, {"accessid", "SS_APP_" + kAppA + "_INITIATIVE"},
                  {"global", scope(read, owned)}, {"region", scope(false, false)}, {"country", scope(false, false)}});
    // The application's users and their names.
    for (const auto& [login, name] : {std::pair{"exec-a", "A"}, std::pair{"exec-b", "B"}, std::pair{"pm-c", "C"},
                                      std::pair{"blank", "   "}, std::pair{"padded", " D "}})
      InsertAcl("acl_users", M{{"_id", std::string("u-") + login}, {"loginid", login}, {"fullname", name},
                               {"groups", Value(List{Value("SS_APP_" + kAppA + "_USER")})}});
  }

  void SetUp() override {
    AnalysisTest::SetUp();
    Clear(Table("Initiative"));
    Clear(Table("ScorecardPeriod"));
    // GeographyAndRights rewrites this record with other settings, so the default has to be
    // restored for whichever test runs next.
    Application(true);
  }

  // The application record with the summary setting CF42 (none when `applyGlobal` is absent).
  static void Application(std::optional<bool> applyGlobal) {
    toolkit::ObjectId id;
    toolkit::ObjectId::FromHex(kAppA, &id);
    // The old record is deleted before the insert further down, which uses the same id, so that
    // one record with the wanted settings remains.
    auto q = app_->NewQuery()->From("ss_application")->Where(dalven::Eq("_id", Value(id)))->Delete();
    q->Exec(M());
    q->Close();
    // The mapper stores the record's fields in lower case.
    List fields{Value(M{{"_id", "CF8"}, {"value", "calculated"}})};
    // An absent optional leaves the CF42 element out altogether, which is a different input from
    // an element whose enable is false.
    if (applyGlobal) fields.push_back(Value(M{{"_id", "CF42"}, {"enable", *applyGlobal}}));
    Insert("ss_application", M{{"_id", Value(id)}, {"name", "A"}, {"configsummaryfields", Value(fields)}});
  }

  // An initiative of category BD1 carrying BM1 directly, running through kYear, global, half done.
  static M Initiative(const std::string& name) {
    // Each call takes a new id, so records built from the same name stay separate. The dates from
    // February to November lie inside kYear, which lets the record pass with the calendar rule on
    // or off. Changing a default here shifts the expected names and counts in many tests.
    return M{{"_id", Value(toolkit::ObjectId::New())},
             {"InitiativeID", "INI-" + name},
             {"ProjectName", name},
             {"SCCategory", "BD1"},
             {"KeyMetrics", Value(List{Value(M{{"BMId", "BM1"}, {"DirectIndirect", 1}})})},
             {"IsGlobal", true},
             {"Region", Value(Texts({"EUR"}))},
             {"Country", Value(Texts({"FR"}))},
             {"StartDate", Value(toolkit::Time::Date(kYear, 2, 1))},
             {"FinishDate", Value(toolkit::Time::Date(kYear, 11, 1))},
             {"ProgressCompletion", 50.0},
             {"SetAsComplete", false},
             {"created_by", "ann"}};
  }
  static void Store(const M& initiative) { Insert(Table("Initiative"), initiative); }

  // The sequence number selects the category: entries defined with 1 come back under Idx BD1,
  // those defined with 2 under BD2.
  static void Metrics(std::vector<duvev::BusinessMetric> entries, int seq = 1) { Define(std::move(entries), seq); }

  // No filter, geography or calendar flag is set here, so a test that adds one key sees the effect
  // of that key.
  static M Body() { return M{{"SCYear", kYear}, {"Key", Key()}, {"InitiativeOrMetric", "Metric"}}; }
  // Being a class member, this hides any Ask of an outer or base scope, so calls in this fixture
  // take a whole body instead of a metric id and a date.
  static Answer Ask(Browser& b, const M& body) {
    return Post(b, "/duv-ev/scorecardinitiative/getdata?key=" + wefta::PathEscape(Key()), toolkit::Jsonify(Value(body)));
  }
  // The checks are EXPECT because gtest's ASSERT macros need a function that returns void. After a
  // failed check the caller gets an empty list and goes on. An outer error envelope fails here, so
  // tests that expect one read a.json directly.
  static List Data(const Answer& a) {
    EXPECT_TRUE(a.json.IsMap()) << a.body;
    if (!a.json.IsMap()) return {};
    EXPECT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
    Value d = a.json.AsM().Get("Data");
    return d.IsList() ? d.Items() : List();
  }
  // A missing category is recorded as a failure and answered with an empty map, so the test
  // continues and may report further failures that stem from this one.
  static M Category(const Answer& a, const std::string& idx) {
    for (const auto& c : Data(a))
      if (c.AsM().GetString("Idx") == idx) return c.AsM();
    ADD_FAILURE() << "no category " << idx << ": " << a.body;
    return M();
  }
  // Searches the metrics of all categories in answer order and returns the first with this id, so
  // a test need not know which category holds it.
  static M Metric(const Answer& a, const std::string& id) {
    for (const auto& c : Data(a))
      for (const auto& m : c.AsM().Get("Businessmetrics").Items())
        if (m.AsM().GetString("Id") == id) return m.AsM();
    ADD_FAILURE() << "no metric " << id << ": " << a.body;
    return M();
  }
  // A missing key, a null and an empty list all come out as an empty list. Tests that must tell
  // these apart use Find and IsList on the metric itself.
  static List Rows(const M& m, const char* key) {
    const Value* v = m.Find(key);
    return v && v->IsList() ? v->Items() : List();
  }
  // The names of the rows, sorted.
  static std::vector<std::string> Names(const List& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.AsM().GetString("name"));
    // Sorting makes the comparison independent of the answer's row order, so expected lists must
    // be written in byte order. Duplicates are kept, which lets a test count the rows of one
    // initiative.
    std::sort(out.begin(), out.end());
    return out;
  }
  static std::vector<std::string> MetricNames(const Answer& a, const std::string& id = "BM1") {
    return Names(Rows(Metric(a, id), "Initiative"));
  }
};

TEST_F(ScorecardInitiativeTest, CreatorStateAndImpactFilters) {
  Metrics({Entry("BM1", 1)});
  M excel = Initiative("excel");
  excel.Set("created_by", "GENERATEEXCEL");
  Store(excel);
  M remaining = Initiative("remaining");
  // Just below 100, so rounding the progress before the comparison would wrongly move this record
  // out of the remaining ones.
  remaining.Set("ProgressCompletion", 99.5);
  Store(remaining);
  // Progress of 100 without the completion mark belongs to neither state: it is absent under
  // Remaining and under Completed, and appears when both are chosen or none is.
  M full = Initiative("full");
  full.Set("ProgressCompletion", 100.0);
  Store(full);
  M done = Initiative("done");
  done.Set("ProgressCompletion", 100.0);
  done.Set("SetAsComplete", true);
  Store(done);
  // The mark alone does not complete an initiative; at 80 % this one is still listed under
  // Remaining.
  M flagged = Initiative("flagged");  // marked complete at 80 %
  flagged.Set("ProgressCompletion", 80.0);
  flagged.Set("SetAsComplete", true);
  Store(flagged);
  M indirect = Initiative("indirect");
  indirect.Set("KeyMetrics", Value(List{Value(M{{"BMId", "BM1"}, {"DirectIndirect", 2}})}));
  Store(indirect);
  // Type 0 is neither direct nor indirect, so this record drops out as soon as a recognised impact
  // is chosen, even when both are.
  M unstated = Initiative("unstated");
  unstated.Set("KeyMetrics", Value(List{Value(M{{"BMId", "BM1"}, {"DirectIndirect", 0}})}));
  Store(unstated);
  const std::vector<std::string> everyone = {"done",     "excel",    "flagged", "full",
                                             "indirect", "remaining", "unstated"};
  // An unrecognised value has a different effect in each filter. Under Founded, a single text
  // other than GENERATEEXCEL selects the records not made by that creator; under Status, an
  // unknown state matches nothing; under MetricImpact, an unknown word is dropped, and with no
  // word left the filter is off.
  struct FilterCase {
    const char* what;
    const char* key;
    List value;
    std::vector<std::string> names;
  } cases[] = {
      {"no creator filter", "Founded", {}, everyone},
      {"both creators", "Founded", Texts({"GENERATE", "GENERATEEXCEL"}), everyone},
      {"workbooks only", "Founded", Texts({"GENERATEEXCEL"}), {"excel"}},
      {"the register only", "Founded", Texts({"GENERATE"}),
       {"done", "flagged", "full", "indirect", "remaining", "unstated"}},
      {"the lower-case mark is another text", "Founded", Texts({"generateexcel"}),
       {"done", "flagged", "full", "indirect", "remaining", "unstated"}},
      {"remaining", "Status", Texts({"Remaining"}), {"excel", "flagged", "indirect", "remaining", "unstated"}},
      {"completed", "Status", Texts({"Completed"}), {"done"}},
      {"both states", "Status", Texts({"Completed", "Remaining"}), everyone},
      {"another state", "Status", Texts({"Open"}), {}},
      {"all impacts", "MetricImpact", {}, everyone},
      {"direct", "MetricImpact", Texts({"Direct"}), {"done", "excel", "flagged", "full", "remaining"}},
      {"indirect and direct", "MetricImpact", Texts({"Indirect", "Direct"}),
       {"done", "excel", "flagged", "full", "indirect", "remaining"}},
      {"the lower-case word is skipped", "MetricImpact", Texts({"direct"}), everyone},
  };
  Browser b = Login("si-reader");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    M body = Body();
    body.Set(c.key, Value(c.value));
    EXPECT_EQ(MetricNames(Ask(b, body)), c.names);
  }
}

TEST_F(ScorecardInitiativeTest, RowsPerCarryingEntry) {
  Metrics({Entry("BM1", 1), Entry("BM2", 1)});
  M twice = Initiative("twice");
  // BM1 is carried twice, as direct and as indirect, and each entry gives a row of its own. The
  // differing SCYear values do not matter: the entry for kYear - 1 is listed as well.
  twice.Set("KeyMetrics", Value(List{Value(M{{"BMId", "BM1"}, {"DirectIndirect", 1}, {"SCYear", kYear - 1}}),
                                     Value(M{{"BMId", "BM2"}, {"DirectIndirect", 0}}),
                                     Value(M{{"BMId", "BM1"}, {"DirectIndirect", 2}, {"SCYear", kYear}})}));
  twice.Set("ProjectManagerID", Value(Texts({"pm-c"})));
  // No user has the login nobody, and the name of blank consists of spaces; both are left out of
  // the owners' text without leaving a stray comma.
  twice.Set("AccountableExecutiveID", Value(Texts({"exec-a", "nobody", "blank", "exec-b"})));
  Store(twice);
  // Its category BD9 is not defined, yet it is listed under BM1: the rows of a metric follow the
  // key metrics, not the initiative's own category.
  M elsewhere = Initiative("elsewhere");
  elsewhere.Set("SCCategory", "BD9");
  Store(elsewhere);
  Browser b = Login("si-reader");
  Answer a = Ask(b, Body());
  M bm1 = Metric(a, "BM1");
  List rows = Rows(bm1, "Initiative");
  ASSERT_EQ(rows.size(), 3u) << a.body;
  EXPECT_EQ(Names(rows), (std::vector<std::string>{"elsewhere", "twice", "twice"}));
  std::multiset<int64_t> types;
  for (const auto& r : rows) {
    M row = r.AsM();
    types.insert(row.GetInt("type"));
    if (row.GetString("name") != "twice") continue;
    EXPECT_EQ(row.GetString("aepm"), "A, B / C");
    EXPECT_EQ(row.GetString("InitiativeID"), "INI-twice");
    EXPECT_EQ(row.GetString("DataPoint"), "BM1 heading");
    EXPECT_EQ(row.GetInt("StartDateYear"), kYear);
    // Initiative() sets no revised end date, and a missing date is answered as year 1.
    EXPECT_EQ(row.GetInt("RevisedEndDateYear"), 1);
    EXPECT_EQ(row.GetString("id").size(), 24u);
    // Pins the exact number of fields, so adding or dropping a field in the row means changing
    // this number too.
    EXPECT_EQ(row.Len(), 12u) << toolkit::Jsonify(r);
  }
  EXPECT_EQ(types, (std::multiset<int64_t>{1, 1, 2}));
  // Two direct entries come from "twice" and "elsewhere", and one indirect entry from "twice". Its
  // BM2 entry has type 0 and counts as Na under BM2, not here.
  EXPECT_EQ(bm1.GetInt("Direct"), 2);
  EXPECT_EQ(bm1.GetInt("Indirect"), 1);
  EXPECT_EQ(bm1.GetInt("Na"), 0);
  EXPECT_EQ(Metric(a, "BM2").GetInt("Na"), 1);
  // Nothing carries a metric of its own: an empty list.
  Metrics({Entry("BM1", 1), Entry("BM404", 1)});
  a = Ask(b, Body());
  // Rows would hide a null, so the value is fetched with Find to prove that the answer holds a
  // real empty list.
  const Value* none = Metric(a, "BM404").Find("Initiative");
  ASSERT_TRUE(none && none->IsList()) << a.body;
  EXPECT_TRUE(none->Items().empty());
}

// Executives stand before the slash and managers after it, and the slash appears when both sides
// have a name. A name made of spaces counts as missing, but a name with spaces around it is
// written unchanged, as " D " shows.
TEST_F(ScorecardInitiativeTest, OwnersText) {
  Metrics({Entry("BM1", 1)});
  struct OwnersCase {
    const char* name;
    std::vector<std::string> executives, managers;
    const char* aepm;
  } cases[] = {
      {"two and one", {"exec-a", "exec-b"}, {"pm-c"}, "A, B / C"},
      {"manager only", {"nobody"}, {"pm-c"}, "C"},
      {"executive only", {"exec-a"}, {"blank"}, "A"},
      {"padded", {"padded"}, {}, " D "},
      {"nobody", {}, {}, ""},
  };
  for (const auto& c : cases) {
    M ini = Initiative(c.name);
    ini.Set("AccountableExecutiveID", Value(Texts(c.executives)));
    ini.Set("ProjectManagerID", Value(Texts(c.managers)));
    Store(ini);
  }
  Browser b = Login("si-reader");
  Answer a = Ask(b, Body());
  List rows = Rows(Metric(a, "BM1"), "Initiative");
  // The loop below compares a row when it meets the name and would pass over a missing one, so the
  // count has to be right first.
  ASSERT_EQ(rows.size(), std::size(cases)) << a.body;
  for (const auto& c : cases)
    for (const auto& r : rows)
      if (r.AsM().GetString("name") == c.name) { EXPECT_EQ(r.AsM().GetString("aepm"), c.aepm) << c.name; }
}

TEST_F(ScorecardInitiativeTest, GeographyAndRights) {
  Metrics({Entry("BM1", 1)});
  M local = Initiative("local");  // not global, France in Europe
  local.Set("IsGlobal", false);
  Store(local);
  Store(Initiative("global"));  // global, France in Europe
  M asia = Initiative("asia");
  asia.Set("Region", Value(Texts({"ASA"})));
  asia.Set("Country", Value(Texts({"IN"})));
  Store(asia);
  M group = Initiative("group");
  group.Set("Region", Value(Texts({"GROUP"})));
  group.Set("Country", Value(Texts({"GROUP"})));
  Store(group);
  // The country stays FR from the default, so this record is found by the country FR as well as by
  // the regions GROUP and ASA.
  M mixed = Initiative("mixed");
  mixed.Set("Region", Value(Texts({"GROUP", "ASA"})));
  Store(mixed);

  // Without a geography the reader sees all five records, the non-global one included. Once a
  // region or country is set and the global setting applies, the read right shows global records
  // and the owner right non-global ones: for EUR that is "global" against "local". A missing
  // setting acts like true. The user ann is refused although the records name her as creator.
  struct GeoCase {
    const char* what;
    const char* user;
    const char* region;
    const char* country;
    std::optional<bool> applyGlobal;
    std::vector<std::string> names;
  } cases[] = {
      {"no geography", "si-reader", "", "", true, {"asia", "global", "group", "local", "mixed"}},
      {"the country wins over the region", "si-reader", "ASA", "FR", true, {"global", "mixed"}},
      {"the region with a read right", "si-reader", "ASA", "", true, {"asia", "mixed"}},
      {"an owner without a read right sees the non-global", "si-owner", "EUR", "", true, {"local"}},
      {"global not applied", "si-owner", "EUR", "", false, {"global", "local"}},
      {"global applied when the setting is missing", "si-reader", "EUR", "", std::nullopt, {"global"}},
      {"exactly GROUP is left out", "si-reader", "GROUP", "", false, {"mixed"}},
      {"no right on initiatives", "ann", "", "", true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Application(c.applyGlobal);
    Browser b = Login(c.user);
    // An empty text means that the session value is not set at all, rather than set to an empty
    // string.
    if (*c.region) SetSession(b, "region", c.region);
    if (*c.country) SetSession(b, "country", c.country);
    Answer a = Ask(b, Body());
    EXPECT_EQ(MetricNames(a), c.names);
    M bm1 = Metric(a, "BM1");
    // Each record carries BM1 once with type 1, so the direct count must equal the number of
    // names; a record hidden by geography or rights may not be counted either.
    EXPECT_EQ(bm1.GetInt("Direct"), static_cast<int64_t>(c.names.size()));
  }
}

TEST_F(ScorecardInitiativeTest, InitiativesWithoutKeyMetricsByYear) {
  Metrics({Entry("BM1", 1)});
  // A start year of 0 removes the start date. The finish date is set in each case, so the calendar
  // rule can be tried against a missing start and against a late finish.
  auto bare = [](const std::string& name, int startYear, int finishYear) {
    M ini = Initiative(name);
    ini.Set("KeyMetrics", Value(List()));
    if (startYear) ini.Set("StartDate", Value(toolkit::Time::Date(startYear, 3, 1)));
    else ini.Unset("StartDate");
    ini.Set("FinishDate", Value(toolkit::Time::Date(finishYear, 6, 1)));
    return ini;
  };
  Store(bare("spans", kYear, kYear + 1));
  Store(bare("within", kYear, kYear));
  Store(bare("no start", 0, kYear));
  M other = bare("other category", kYear, kYear);
  other.Set("SCCategory", "BD2");
  Store(other);
  Store(Initiative("carrying"));  // has key metrics
  // BM77 is defined nowhere, but carrying it is enough to keep the record out: the list takes
  // records whose key metrics are empty, not those whose metrics are unknown.
  M carriesOther = bare("carries another", kYear, kYear);
  carriesOther.Set("KeyMetrics", Value(List{Value(M{{"BMId", "BM77"}, {"DirectIndirect", 1}})}));
  Store(carriesOther);
  Browser b = Login("si-reader");
  M body = Body();
  body.Set("Calendar", false);
  Answer a = Ask(b, body);
  List rows = Rows(Category(a, "BD1"), "InitiativenoImpact");
  EXPECT_EQ(Names(rows), (std::vector<std::string>{"no start", "spans", "within"})) << a.body;
  for (const auto& r : rows) {
    // These rows have the fixed type 99 and six fields, against twelve in the rows listed under a
    // metric.
    EXPECT_EQ(r.AsM().GetInt("type"), 99);
    EXPECT_EQ(r.AsM().Len(), 6u);
  }
  // With the calendar rule on, both dates must lie in kYear. "spans" finishes a year later and "no
  // start" has no start date, so "within" alone remains.
  body.Set("Calendar", true);
  EXPECT_EQ(Names(Rows(Category(Ask(b, body), "BD1"), "InitiativenoImpact")), (std::vector<std::string>{"within"}));
}

TEST_F(ScorecardInitiativeTest, StatusHistoryAndQuarters) {
  duvev::BusinessMetric higher = Entry("BM1", 1), lower = Entry("BM2", 0), empty = Entry("BM3", 1);
  Metrics({higher, lower, empty});
  // The geography is GLOBAL on both levels, which is what a request without region and country
  // reads. Fields given in extra are set last and so replace the defaults, as the FR row below
  // does with the country.
  auto row = [](const std::string& bmid, toolkit::Time period, const std::string& rag, double actual, double budget,
                M extra = M()) {
    M r{{"_id", Value(toolkit::ObjectId::New())}, {"bmid", bmid}, {"majorregion", "GLOBAL"}, {"country", "GLOBAL"},
        {"period", Value(period)}, {"businessmetric", bmid + " stored"}, {"rag", rag}, {"actualytd", actual},
        {"budget", budget}, {"naactual", false}, {"nabudget", false}, {"actualytdstr", "x"}};
    for (const auto& e : extra.Entries()) r.Set(e.key, e.value);
    Insert(Table("BusinessMetricsData"), r);
  };
  // BM1: five months, the newest without a status; last year's December counts for the statuses only.
  row("BM1", toolkit::Time::Date(kYear - 1, 12, 1), "red", 1, 1);
  row("BM1", toolkit::Time::Date(kYear, 1, 1), "amber", 150, 200);
  // Negative figures: -150 lies 50 above -200, a quarter of the target's size, so the month
  // reaches 125 and not the 75 that a plain division would give.
  row("BM1", toolkit::Time::Date(kYear, 2, 1), "green", -150, -200);
  // A target of 0 with an actual of 5 has no percentage and is answered as not available, whereas
  // 0 against 0 in April counts as 100.
  row("BM1", toolkit::Time::Date(kYear, 3, 1), "red", 5, 0, M{{"actualytdstr", "___NOT_AVAILABLE___"}});
  row("BM1", toolkit::Time::Date(kYear, 4, 1), "", 0, 0);
  // The mark on the actual suppresses the percentage, although 100 against 90 could be computed;
  // the status stays green.
  row("BM1", toolkit::Time::Date(kYear, 5, 1), "green", 100, 90, M{{"naactual", true}});
  row("BM1", toolkit::Time::Date(kYear, 6, 2), "green", 1, 1);  // not the first of a month
  // BM2 (lower is better): one month stored twice with two statuses.
  row("BM2", toolkit::Time::Date(kYear, 7, 1), "amber", 150, 200);
  row("BM2", toolkit::Time::Date(kYear, 7, 1), "red", 150, 200);
  // Another geography.
  row("BM1", toolkit::Time::Date(kYear, 8, 1), "red", 1, 1, M{{"country", "FR"}});

  Browser b = Login("si-reader");
  Answer a = Ask(b, Body());
  M bm1 = Metric(a, "BM1");
  List rags = Rows(bm1, "RAG");
  ASSERT_EQ(rags.size(), 3u) << a.body;
  std::vector<std::string> seen;
  for (const auto& r : rags) seen.push_back(r.AsM().GetString("Rag") + "@" + std::to_string(MonthOf(r.AsM(), "Period")));
  // The list holds the three newest rows that have a status, newest first. April is skipped for
  // its empty status, and January, February and last December are too old to make the three. The
  // row of 2 June counts here although the quarters ignore it.
  EXPECT_EQ(seen, (std::vector<std::string>{"green@6", "green@5", "red@3"}));

  List quarters = Rows(bm1, "Quarters");
  ASSERT_EQ(quarters.size(), 4u);
  std::vector<M> months;
  for (int q = 0; q < 4; ++q) {
    EXPECT_EQ(quarters[q].AsM().GetString("QuarterName"), std::to_string(q + 1));
    List three = Rows(quarters[q].AsM(), "Quarters");
    ASSERT_EQ(three.size(), 3u);
    for (const auto& m : three) months.push_back(m.AsM());
  }
  // The twelve months were flattened from four quarters of three, so month n must stand at index n
  // - 1; the table below relies on that.
  for (int m = 0; m < 12; ++m)
    EXPECT_EQ(MonthOf(months[m], "Period"), m + 1) << toolkit::Jsonify(Value(months[m]));
  // Months 6, 7 and 12 have no usable row and come back as placeholders. A row of 2 June does not
  // fill June, the August row of another country does not fill August, and last year's December
  // must not appear as this year's.
  struct MonthCase {
    int month;
    double toTarget;
    bool na;
    const char* rag;
  } expect[] = {{1, 75, false, "amber"}, {2, 125, false, "green"}, {3, 0, true, "red"},    {4, 100, false, ""},
                {5, 0, true, "green"},  {6, 0, true, ""},         {7, 0, true, ""},       {12, 0, true, ""}};
  for (const auto& e : expect) {
    SCOPED_TRACE(e.month);
    const M& m = months[e.month - 1];
    EXPECT_DOUBLE_EQ(m.GetFloat64("ToTargetYTD"), e.toTarget);
    EXPECT_EQ(m.Get("NAToTargetYTD").Bool(), e.na);
    EXPECT_EQ(m.GetString("Rag"), e.rag);
  }
  EXPECT_TRUE(months[2].Get("NAActualYTDStr").Bool());
  EXPECT_EQ(months[2].GetString("ActualYTDStr"), "___NOT_AVAILABLE___");
  EXPECT_EQ(months[0].GetString("BusinessMetric"), "BM1 stored");
  EXPECT_EQ(months[0].GetString("MetricType"), "NUMERIC");
  // A month with a row takes its name from that row, while a placeholder takes the heading from
  // the definition and leaves the metric type empty.
  EXPECT_EQ(months[5].GetString("BusinessMetric"), "BM1 heading");  // a placeholder
  EXPECT_EQ(months[5].GetString("MetricType"), "");

  // Lower is better: 150 against 200 is 125; the month's first row is taken once.
  M bm2 = Metric(a, "BM2");
  List q3 = Rows(Rows(bm2, "Quarters")[2].AsM(), "Quarters");
  EXPECT_DOUBLE_EQ(q3[0].AsM().GetFloat64("ToTargetYTD"), 125);
  // Both July rows appear among the statuses, though the quarter uses one of them. They share the
  // same actual and target, so the 125 above does not depend on which one is taken.
  EXPECT_EQ(Rows(bm2, "RAG").size(), 2u);

  // No rows: no statuses, four quarters of placeholders.
  M bm3 = Metric(a, "BM3");
  const Value* none = bm3.Find("RAG");
  ASSERT_TRUE(none && none->IsList()) << a.body;
  EXPECT_TRUE(none->Items().empty());
  for (const auto& q : Rows(bm3, "Quarters"))
    for (const auto& m : Rows(q.AsM(), "Quarters")) {
      EXPECT_TRUE(m.AsM().Get("NAToTargetYTD").Bool());
      EXPECT_EQ(m.AsM().GetString("BusinessMetric"), "BM3 heading");
    }
}

TEST_F(ScorecardInitiativeTest, AnswerAssembly) {
  duvev::BusinessMetric m3 = Entry("BM3", 1), m1 = Entry("BM1", 1), m2 = Entry("BM2", 1);
  m3.OrderIndex = 3;
  m1.OrderIndex = 1;
  m2.OrderIndex = 2;
  // Defined out of order on purpose: the metrics as 3, 1, 2 and category 2 before category 1, so
  // an answer in order of insertion would fail the checks below.
  Metrics({m3, m1, m2}, 2);
  Metrics({}, 1);
  M both = Initiative("both");
  both.Set("SCCategory", "BD2");
  both.Set("KeyMetrics", Value(List{Value(M{{"BMId", "BM1"}, {"DirectIndirect", 1}}),
                                    Value(M{{"BMId", "BM2"}, {"DirectIndirect", 2}})}));
  Store(both);
  // The category stays BD1 from the default, but BM3 belongs to category 2. The record is
  // therefore expected under BD2, since the list with impact follows the metric's category.
  M longer = Initiative("longer");  // from the year before to the year after
  longer.Set("KeyMetrics", Value(List{Value(M{{"BMId", "BM3"}, {"DirectIndirect", 5}})}));
  longer.Set("StartDate", Value(toolkit::Time::Date(kYear - 1, 1, 1)));
  longer.Set("FinishDate", Value(toolkit::Time::Date(kYear + 1, 1, 1)));
  Store(longer);
  // BM1's reported month of the region and its published row there.
  Insert(Table("ScorecardPeriod"), M{{"_id", std::to_string(kYear) + "|EUR|BM1"}, {"year", kYear},
                                     {"period", Value(toolkit::Time::Date(kYear, 4, 1))}});
  Insert(Table("BusinessMetricsData"),
         M{{"_id", Value(toolkit::ObjectId::New())}, {"bmid", "BM1"}, {"majorregion", "EUR"}, {"country", "EUR"},
           {"period", Value(toolkit::Time::Date(kYear, 4, 1))}, {"rag", "amber"}});

  Browser b = Login("si-reader");
  M body = Body();
  body.Set("Region", "EUR");
  // The literal word Country stands for no country chosen: the status is still found in the
  // region's own row, whose country is EUR.
  body.Set("Country", "Country");
  body.Set("InitiativeOrMetric", "Initiative");
  Answer a = Ask(b, body);
  List data = Data(a);
  ASSERT_EQ(data.size(), 2u) << a.body;
  EXPECT_EQ(data[0].AsM().GetString("Idx"), "BD1");  // by Seq
  M bd1 = data[0].AsM();
  EXPECT_TRUE(Rows(bd1, "Businessmetrics").empty());
  ASSERT_TRUE(bd1.Find("InitiativeWithImpact") && bd1.Find("InitiativeWithImpact")->IsList());
  M bd2 = data[1].AsM();
  std::vector<std::string> order;
  for (const auto& m : Rows(bd2, "Businessmetrics")) order.push_back(m.AsM().GetString("Id"));
  EXPECT_EQ(order, (std::vector<std::string>{"BM1", "BM2", "BM3"}));
  // Once per category; the initiative of a longer span still passes without the calendar rule.
  EXPECT_EQ(Names(Rows(bd2, "InitiativeWithImpact")), (std::vector<std::string>{"both", "longer"}));
  M bm1 = Metric(a, "BM1");
  EXPECT_EQ(bm1.GetString("Display"), "amber");
  EXPECT_EQ(bm1.GetString("LastPeriod").substr(0, 10), std::to_string(kYear) + "-04-01") << a.body;
  EXPECT_EQ(bm1.GetString("SCName"), "Category 2");
  M bm3 = Metric(a, "BM3");
  EXPECT_EQ(bm3.GetString("Display"), "");
  // BM3 has no reported period, and the JSON text is compared to fix exactly how such a date is
  // written.
  EXPECT_EQ(toolkit::Jsonify(bm3.Get("LastPeriod")), "\"0000-01-01T00:00:00Z\"");
  // A type of 5 counts nowhere.
  EXPECT_EQ(bm3.GetInt("Na") + bm3.GetInt("Direct") + bm3.GetInt("Indirect"), 0);
  EXPECT_EQ(Rows(bm3, "Initiative").size(), 1u);

  // Once per metric; the calendar rule leaves out the longer span.
  body.Set("InitiativeOrMetric", "Metric");
  body.Set("Calendar", true);
  // "both" carries BM1 and BM2, so listing per metric names it twice, where the request per
  // initiative named it once.
  EXPECT_EQ(Names(Rows(Category(Ask(b, body), "BD2"), "InitiativeWithImpact")),
            (std::vector<std::string>{"both", "both"}));
  // Region and country empty: the global level, whose published row does not exist.
  body = Body();
  EXPECT_EQ(Metric(Ask(b, body), "BM1").GetString("Display"), "");
}

TEST_F(ScorecardInitiativeTest, Failures) {
  Metrics({Entry("BM1", 1)});
  Store(Initiative("one"));
  Browser b = Login("si-reader");
  // A finder's failure answers its text alone.
  Answer a;
  {
    // Unlike the analysis route, where one part can fail beside the other, a failed read here
    // turns the whole answer into an error envelope without data.
    failing_store::FailOperations fail(failing_store::FailNth("READ", Table("Initiative"), 1));
    a = Ask(b, Body());
  }
  ASSERT_TRUE(a.json.IsMap()) << a.body;
  EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << a.body;
  EXPECT_NE(a.json.AsM().GetString("Message"), "");
  EXPECT_TRUE(a.json.AsM().Get("Data").IsNil()) << a.body;
  // A status history failure too.
  {
    failing_store::FailOperations fail(failing_store::FailNth("READ", Table("BusinessMetricsData"), 1));
    a = Ask(b, Body());
  }
  EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << a.body;
  // A body that is no JSON answers the decoder's text.
  a = Post(b, "/duv-ev/scorecardinitiative/getdata?key=" + wefta::PathEscape(Key()), "{\"SCYear\": ");
  ASSERT_TRUE(a.json.IsMap()) << a.body;
  EXPECT_TRUE(a.json.AsM().Get("IsError").Bool());
  EXPECT_NE(a.json.AsM().GetString("Message"), "");
  // The year without categories: an empty list.
  Clear(YearTable(kYear, "BusinessDriverL1"));
  a = Ask(b, Body());
  ASSERT_TRUE(a.json.AsM().Get("Data").IsList()) << a.body;
  // Looks at the raw text for literal brackets and accepts them with or without a space after the
  // colon.
  EXPECT_EQ(a.body.find("\"Data\":[]") != std::string::npos || a.body.find("\"Data\": []") != std::string::npos, true)
      << a.body;
}

TEST_F(ScorecardInitiativeTest, PagesWithoutASessionOnlyRedirect) {
  for (const char* page : {"/duv-ev/scorecardinitiative/default", "/duv-ev/metricanalysis/default"}) {
    // A new browser for each page carries no cookies over, so the second request is as much
    // without a session as the first.
    Browser b;
    Answer a = Get(b, std::string(page) + "?key=" + wefta::PathEscape(Key()));
    EXPECT_EQ(a.status, 307) << page;
    EXPECT_EQ(a.location, "/duv-ev/acluser/default") << page;
    EXPECT_EQ(a.body.find("<html"), std::string::npos) << page;
  }
}

}  // namespace
}  // namespace duvev_analysis_test
