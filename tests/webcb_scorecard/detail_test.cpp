// The detail scorecard over HTTP on web-cb's loopback server: the geography of its rows, the
// year-to-date month and its rounding, the monthly figures gathered from the value rows, and the save
// with the carry-over of a metric's definition to its other geographies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "dalven/filter.h"
#include "failing_store/failing_store.h"
#include "toolkit/decimal_texts.h"
#include "toolkit/json.h"
#include "webcb_scorecard/scorecard_support.h"

namespace webcb_scorecard_test {
namespace {

using toolkit::M;
using toolkit::Value;

// Calendar order matters: the tests use the index as month number less one, so index 2 is "mar"
// and stands for a year-to-date month of 3. The same texts with "na" or "rag" in front form the
// keys of a month's flag and colour.
const char* const kMonthKeys[12] = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};

// Shared base of the three suites in this file. Rows are written straight to the store, requests
// go over HTTP, and the results are read from the answer or, after a save, from the store again.
class Detail : public ScorecardServer {
 protected:
  // The derived suites inherit this method and the test framework calls it for each of them, so
  // the static flag keeps the editor's right from being granted more than once in a process.
  static void SetUpTestSuite() {
    ScorecardServer::SetUpTestSuite();
    static bool once = false;
    if (once) return;
    once = true;
    GrantEditor();
  }
  // Tests compare whole lists of rows, so anything left by an earlier test would show up as an
  // extra entry. The base set-up runs first.
  void SetUp() override {
    ScorecardServer::SetUp();
    Clear("ScorecardDetailCategory");
    Clear("ScorecardDetail");
  }

  // A detail row of scorecard "SC1", category "D1", with every month flagged not available.
  static M DetailRow(const std::string& name, const std::string& major, const std::string& country) {
    M row{{"_id", toolkit::ObjectId::New()}, {"scid", "SC1"}, {"scdetailcategoryid", "D1"}, {"name", name},
          {"majorregion", major}, {"country", country}};
    // The colour text names its own month, for example "rag-mar", so a test can tell from the
    // answer which month was picked. With all flags true the row has no available month until a
    // test sets one to false.
    for (const char* m : kMonthKeys) {
      row.Set(m, Value(0.0));
      row.Set(std::string("na") + m, Value(true));
      row.Set(std::string("rag") + m, Value(std::string("rag-") + m));
    }
    return row;
  }
  // The default scorecard and the id "D1" match what DetailRow writes; a category with another id
  // or scorecard gets none of those rows.
  static void AddCategory(const std::string& sdcid, int64_t seq, const std::string& scid = "SC1") {
    Insert("ScorecardDetailCategory",
           M{{"_id", toolkit::ObjectId::New()}, {"scid", scid}, {"sdcid", sdcid}, {"seq", seq}, {"label", "L" + sdcid}});
  }
  // The browser is static: the login happens at the first call and its session serves all later
  // tests. This account lacks the scorecard right, which the last test of the file relies on.
  static Answer PostDetail(const std::string& route, const std::string& body) {
    static Browser ann = Login("ann");
    return Post(ann, "/web-cb/scorecarddetail/" + route, body);
  }
  // Saves go through this account, whose name is also the one expected in "updated_by".
  static Answer PostAsEditor(const std::string& route, const std::string& body) {
    static Browser editor = Login("editor");
    return Post(editor, "/web-cb/scorecarddetail/" + route, body);
  }
  // Reads the store directly, so a save is judged by what was written and not by what the server
  // answered. A cursor error gives an empty list.
  static std::vector<M> Rows() {
    std::vector<M> out;
    auto q = Store()->NewQuery()->From("ScorecardDetail")->Order("name", "country");
    auto [cur, err] = q->Cursor();
    if (!err && cur) cur->Fetch(&out, 0, true);
    q->Close();
    return out;
  }
  // The "ListMetric" of the first category of a GetData answer.
  static toolkit::List FirstList(const Answer& a) {
    // An answer without categories is recorded as a failure but does not end the test; the caller
    // goes on with an empty list.
    toolkit::List cats = DataList(a);
    if (cats.empty()) {
      ADD_FAILURE() << a.body;
      return {};
    }
    const Value list = cats[0].AsM().Get("ListMetric");
    return list.IsList() ? list.Items() : toolkit::List();
  }
};

TEST_F(Detail, TheGeographySelectsItsRows) {
  AddCategory("D1", 1);
  Insert("ScorecardDetail", DetailRow("global", "GLOBAL", "GLOBAL"));
  Insert("ScorecardDetail", DetailRow("ame", "AME", "AME"));
  Insert("ScorecardDetail", DetailRow("usa", "AME", "USA"));
  // The last two rows tell the rules apart. "usa-elsewhere" lies under another region and must
  // still be found by its country, while "global-not-major" has only the country GLOBAL and must
  // stay out because the global view needs both fields.
  Insert("ScorecardDetail", DetailRow("usa-elsewhere", "ASA", "USA"));
  Insert("ScorecardDetail", DetailRow("global-not-major", "ASA", "GLOBAL"));
  auto other = DetailRow("other-scorecard", "GLOBAL", "GLOBAL");
  other.Set("scid", Value("SC2"));
  Insert("ScorecardDetail", other);
  struct Case {
    const char* payload;
    std::vector<std::string> names;
  };
  // The literal words "Region" and "Country" count as no choice, just like missing fields. A
  // region alone finds the row whose country repeats the region, so "ame" is expected and "usa" is
  // not.
  const Case cases[] = {
      {R"({"SCId":"SC1"})", {"global"}},
      {R"({"Region":"Region","Country":"Country","SCId":"SC1"})", {"global"}},
      {R"({"Region":"AME","Country":"","SCId":"SC1"})", {"ame"}},
      {R"({"Region":"AME","Country":"USA","SCId":"SC1"})", {"usa", "usa-elsewhere"}},
  };
  for (const Case& c : cases) {
    Answer a = PostDetail("getdata", c.payload);
    ASSERT_TRUE(a.json.IsMap()) << a.body;
    EXPECT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
    std::vector<std::string> names;
    for (const auto& r : FirstList(a)) names.push_back(r.AsM().GetString("name"));
    // The order of the rows is not under test here, so the names are sorted before they are
    // compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.names) << c.payload;
  }
}

TEST_F(Detail, CategoriesComeBySeqWithEmptyListsAndTheirOwnKeys) {
  // Inserted against the order of "seq", so that plain insertion order cannot pass for the sorted
  // one. D3 belongs to another scorecard and must not be counted below.
  AddCategory("D2", 2);
  AddCategory("D1", 1);
  AddCategory("D3", 3, "SC2");
  Insert("ScorecardDetail", DetailRow("global", "GLOBAL", "GLOBAL"));
  Answer a = PostDetail("getdata", R"({"SCId":"SC1"})");
  toolkit::List cats = DataList(a);
  ASSERT_EQ(cats.size(), 2u) << a.body;
  EXPECT_EQ(cats[0].AsM().GetString("sdcid"), "D1");
  EXPECT_EQ(cats[0].AsM().GetString("label"), "LD1");
  EXPECT_EQ(cats[0].AsM().Get("ListMetric").Len(), 1u);
  EXPECT_EQ(cats[1].AsM().GetString("sdcid"), "D2");
  // A category without rows must still answer a list; a null would fail the first half of the
  // check.
  const Value empty = cats[1].AsM().Get("ListMetric");
  EXPECT_TRUE(empty.IsList() && empty.Len() == 0) << a.body;
}

TEST_F(Detail, TheYearToDateMonthIsTheLatestAvailable) {
  AddCategory("D1", 1);
  struct Case {
    const char* name;
    std::vector<int> available;  // month indexes with the flag false
    Value marchValue;
    int64_t ytd;
    std::string rag;
  };
  // The highest available index wins: {0, 5, 11} gives December's 12 and "rag-dec", and the 7.0 of
  // March is ignored. Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3, while 2.49
  // gives 2. A value that is no number gives 0 but keeps its month's colour; with no month
  // available both are blank.
  const Case cases[] = {
      {"a-december", {0, 5, 11}, Value(7.0), 12, "rag-dec"},
      {"b-march-only", {2}, Value(2.5), 3, "rag-mar"},
      {"c-none", {}, Value(9.0), 0, ""},
      {"d-negative-half", {2}, Value(-2.5), -3, "rag-mar"},
      {"e-below-half", {2}, Value(2.49), 2, "rag-mar"},
      {"f-text", {2}, Value("4.6"), 5, "rag-mar"},
      {"g-not-a-number", {2}, Value(true), 0, "rag-mar"},
  };
  for (const Case& c : cases) {
    M row = DetailRow(c.name, "GLOBAL", "GLOBAL");
    // Each month holds its own number, so a wrongly chosen month shows in the figure as well as in
    // the colour.
    for (int i = 0; i < 12; ++i) row.Set(kMonthKeys[i], Value(double(i + 1)));
    row.Set("mar", c.marchValue);
    for (int i : c.available) row.Set(std::string("na") + kMonthKeys[i], Value(false));
    Insert("ScorecardDetail", row);
  }
  // A missing flag and a text in a flag count as not available.
  M odd = DetailRow("h-odd-flags", "GLOBAL", "GLOBAL");
  // December has no flag and November has the text "false". Were either taken as available it
  // would win over October, so the expected 10 and "rag-oct" prove that only a boolean false
  // counts.
  odd.Unset("nadec");
  odd.Set("nanov", Value("false"));
  odd.Set("naoct", Value(false));
  odd.Set("oct", Value(10.0));
  Insert("ScorecardDetail", odd);

  Answer a = PostDetail("getdata", R"({"SCId":"SC1"})");
  std::map<std::string, M> byName;
  for (const auto& r : FirstList(a)) byName[r.AsM().GetString("name")] = r.AsM();
  for (const Case& c : cases) {
    // This must come before the lookups: operator[] would add an empty record for a missing name,
    // and its blank values would satisfy the case "c-none".
    ASSERT_TRUE(byName.count(c.name)) << c.name << ": " << a.body;
    EXPECT_EQ(byName[c.name].GetInt("ytd"), c.ytd) << c.name;
    EXPECT_EQ(byName[c.name].GetString("rag"), c.rag) << c.name;
  }
  EXPECT_EQ(byName["h-odd-flags"].GetInt("ytd"), 10);
  EXPECT_EQ(byName["h-odd-flags"].GetString("rag"), "rag-oct");
}

TEST_F(Detail, AYearToDateTextIsReadAsADecimalNumber) {
  AddCategory("D1", 1);
  const auto& texts = toolkit_test::kDecimalTexts;
  // The index in the name ties each answered row back to its text, whatever order the rows come
  // in.
  for (size_t i = 0; i < std::size(texts); ++i) {
    M row = DetailRow("t" + std::to_string(i), "GLOBAL", "GLOBAL");
    row.Set("mar", Value(std::string(texts[i].text)));
    row.Set("namar", Value(false));
    Insert("ScorecardDetail", row);
  }
  Answer a = PostDetail("getdata", R"({"SCId":"SC1"})");
  std::map<std::string, M> byName;
  for (const auto& r : FirstList(a)) byName[r.AsM().GetString("name")] = r.AsM();
  for (size_t i = 0; i < std::size(texts); ++i) {
    const std::string name = "t" + std::to_string(i);
    ASSERT_TRUE(byName.count(name)) << name << ": " << a.body;
    // std::round also takes halves away from zero, the same rule as in the test above.
    EXPECT_EQ(byName[name].GetInt("ytd"), static_cast<int64_t>(std::round(texts[i].value))) << '"' << texts[i].text << '"';
  }
}

TEST_F(Detail, AFailedReadAnswersNull) {
  AddCategory("D1", 1);
  Insert("ScorecardDetail", DetailRow("global", "GLOBAL", "GLOBAL"));
  for (const char* table : {"ScorecardDetailCategory", "ScorecardDetail"}) {
    // Declared inside the loop, so each pass has a failure of its own for one table. The status
    // stays 200 and only the null body tells of the failed read.
    failing_store::FailOperations fail(failing_store::FailEvery("READ", table));
    Answer a = PostDetail("getdata", R"({"SCId":"SC1"})");
    EXPECT_EQ(a.status, 200) << table;
    EXPECT_TRUE(a.json.IsNil()) << table << ": " << a.body;
  }
  failing_store::FailOperations fail(failing_store::FailEvery("READ", "BusinessMetricsData"));
  Answer a = PostDetail("getdatasync", R"({"BMId":"BX1","Year":2019})");
  EXPECT_TRUE(a.json.IsNil()) << a.body;
}

// Adds the monthly value rows to what is cleared, since the figures of this suite are gathered
// from them and not from the detail rows.
class DetailSync : public Detail {
 protected:
  void SetUp() override {
    Detail::SetUp();
    Clear("BusinessMetricsData");
  }
  // An error is recorded as a failure before the empty record is returned; otherwise checks that a
  // key is absent would pass on it.
  static M Sync(const std::string& payload) {
    Answer a = PostDetail("getdatasync", payload);
    if (!a.json.IsMap() || a.json.AsM().Get("IsError").Bool()) {
      ADD_FAILURE() << a.body;
      return M();
    }
    return a.json.AsM().Get("Data").AsM();
  }
  static std::vector<std::string> Keys(const M& m) {
    std::vector<std::string> keys;
    for (const auto& e : m.Entries()) keys.push_back(e.key);
    std::sort(keys.begin(), keys.end());
    return keys;
  }
};

TEST_F(DetailSync, NoRowsGiveOnlyTheEchoedIds) {
  const M out = Sync(R"({"BMId":"BX1","DetailID":"row-1","Year":2019})");
  // The exact key list shows that the year is not echoed and that no month, baseline or target key
  // appears with a blank value.
  EXPECT_EQ(Keys(out), (std::vector<std::string>{"BMId", "DetailID"}));
  EXPECT_EQ(out.GetString("DetailID"), "row-1");
  EXPECT_EQ(out.GetString("BMId"), "BX1");
}

TEST_F(DetailSync, OnlyAvailableFiguresAreKeyedAndTheLaterRowWins) {
  // June is the latest row, yet its figure, its baseline and its target must all stay out of the
  // answer. Only its colour is expected, which shows that the parts of a row are judged one by
  // one.
  auto june = Row("BX1", "GLOBAL", 2019, 6, 130895111188.0);
  june.RAG = "red";
  june.NATarget = true;
  june.Baseline = 130895111188.0;
  SaveRow(june);
  auto march = Row("BX1", "GLOBAL", 2019, 3, 31);
  march.RAG = "";
  SaveRow(march);
  // Two rows of April: the one of the later period (a later day of the month) wins.
  auto aprilLate = Row("BX1", "GLOBAL", 2019, 4, 42);
  aprilLate.Period = toolkit::Time::Date(2019, 4, 20);
  aprilLate.RAG = "amber";
  SaveRow(aprilLate);
  SaveRow(Row("BX1", "GLOBAL", 2019, 4, 41));
  // May's actual is flagged, so no "may" key is expected, but its baseline and target still count.
  auto notActual = Row("BX1", "GLOBAL", 2019, 5, 50);
  notActual.NAActual = true;
  SaveRow(notActual);
  SaveRow(Row("BX1", "GLOBAL", 2018, 7, 70));  // another year
  SaveRow(Row("BX2", "GLOBAL", 2019, 8, 80));  // another metric
  SaveRow(Row("BX1", "USA", 2019, 9, 90));     // another geography

  const M out = Sync(R"({"BMId":"BX1","DetailID":"d","Year":2019})");
  EXPECT_FALSE(out.Has("jun")) << toolkit::Jsonify(Value(out));
  EXPECT_FALSE(out.Has("najun"));
  EXPECT_EQ(out.GetString("ragjun"), "red");
  // The pointer is dereferenced on the next line, so a missing key has to end the test here.
  ASSERT_NE(out.Find("naragjun"), nullptr);
  EXPECT_EQ(out.Find("naragjun")->Kind(), toolkit::Kind::Bool);
  EXPECT_EQ(out.GetFloat64("mar"), 31);
  // March was saved with an empty colour, which leaves the key out instead of answering an empty
  // text.
  EXPECT_FALSE(out.Has("ragmar"));
  EXPECT_EQ(out.GetFloat64("apr"), 42);
  EXPECT_EQ(out.GetString("ragapr"), "amber");
  EXPECT_FALSE(out.Has("may"));
  EXPECT_FALSE(out.Has("jul"));
  EXPECT_FALSE(out.Has("aug"));
  EXPECT_FALSE(out.Has("sep"));
  // Baseline and target come from the last row that had them: May's row (period order).
  EXPECT_EQ(out.GetFloat64("baseline"), 505);
  EXPECT_EQ(out.GetFloat64("target"), 1005);
  // The rfind call with position 0 is a prefix test. A flag is present only as a boolean false
  // beside an available value; for an unavailable one the flag is left out together with the
  // value.
  for (const auto& e : out.Entries()) {
    if (e.key.rfind("na", 0) == 0) {
      EXPECT_EQ(e.value.Kind(), toolkit::Kind::Bool) << e.key;
      EXPECT_FALSE(e.value.Bool()) << e.key;
    }
  }
}

// The same rule as for the detail rows, applied to the value rows. Each geography has its figure
// in a different month, so the month key alone tells which row was read: the region AME must not
// pick up March from the USA, and the USA is found even under the region ASA.
TEST_F(DetailSync, TheGeographyRuleChoosesTheRows) {
  auto region = Row("BX1", "AME", 2019, 2, 20);
  region.MajorRegion = "AME";
  SaveRow(region);
  auto usa = Row("BX1", "USA", 2019, 3, 30);
  usa.MajorRegion = "AME";
  SaveRow(usa);
  SaveRow(Row("BX1", "GLOBAL", 2019, 4, 40));
  EXPECT_EQ(Sync(R"({"BMId":"BX1","Year":2019})").GetFloat64("apr"), 40);
  const M ame = Sync(R"({"Region":"AME","BMId":"BX1","Year":2019})");
  EXPECT_EQ(ame.GetFloat64("feb"), 20);
  EXPECT_FALSE(ame.Has("mar"));
  const M country = Sync(R"({"Region":"ASA","Country":"USA","BMId":"BX1","Year":2019})");
  EXPECT_EQ(country.GetFloat64("mar"), 30);
  EXPECT_FALSE(country.Has("feb"));
}


class DetailSave : public Detail {
 protected:
  // Wraps the rows in the envelope that the save route reads, with no region or country chosen.
  static std::string Body(const std::vector<M>& rows) {
    toolkit::List list;
    for (const auto& r : rows) list.push_back(Value(r));
    return toolkit::Jsonify(Value(M{{"Region", ""}, {"Country", ""}, {"SCId", "SC1"}, {"DataList", Value(list)}}));
  }
  // Searches by id because a save may change the name. A row that is not found gives an empty
  // record, so the comparisons of non-blank values fail.
  static M Stored(const toolkit::ObjectId& id) {
    for (const auto& r : Rows())
      if (r.Get("_id").AsObjectId() == id) return r;
    return M();
  }
  // Returns the row with the id it was stored under, so a test can alter it and post it back as an
  // update. The fixed "updated_by" and "updated_date" make it visible whether a save stamped the
  // row.
  static M Seeded(const std::string& name, const std::string& country, const std::string& category = "D1",
                  const std::string& scid = "SC1") {
    M row = DetailRow(name, country == "GLOBAL" ? "GLOBAL" : "AME", country);
    row.Set("scdetailcategoryid", Value(category));
    row.Set("scid", Value(scid));
    row.Set("jan", Value(5.0));
    row.Set("najan", Value(false));
    row.Set("description", Value("old description"));
    row.Set("updated_by", Value("someone"));
    row.Set("updated_date", Value(toolkit::Time::Date(2020, 1, 2)));
    Insert("ScorecardDetail", row);
    return row;
  }
};

TEST_F(DetailSave, AnEmptyListSucceedsAndStoresNothing) {
  Answer a = PostAsEditor("save", Body({}));
  ASSERT_TRUE(a.json.IsMap()) << a.body;
  EXPECT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
  EXPECT_TRUE(Rows().empty());
}

TEST_F(DetailSave, ARenameCarriesTheDefinitionToTheSameMetricElsewhere) {
  // Only the second row shares scorecard, category and old name with the first. The other two
  // differ in one of these each and must keep their name and description.
  M global = Seeded("Old", "GLOBAL");
  M usa = Seeded("Old", "USA");
  M otherCategory = Seeded("Old", "USA", "D2");
  M otherScorecard = Seeded("Old", "USA", "D1", "SC2");
  // The copy keeps the id, so the save updates the stored row. The request carries only the new
  // name; the old one, by which the other geographies are matched, has to come from the store.
  M posted = global;
  posted.Set("name", Value("New"));
  posted.Set("description", Value("new description"));
  posted.Set("type", Value("PERCENT"));
  posted.Set("denomination", Value("USD"));
  posted.Set("valuetype", Value(int64_t(2)));
  posted.Set("decimalformat", Value("0.00"));
  posted.Set("metricreference", Value("ref-7"));
  posted.Set("jan", Value(8.0));
  // The year-to-date figure is worked out when the scorecard is read, so a posted one must not
  // reach the store.
  posted.Set("ytd", Value(int64_t(8)));
  posted.Set("rag", Value("x"));
  Answer a = PostAsEditor("save", Body({posted}));
  ASSERT_TRUE(a.json.IsMap()) << a.body;
  ASSERT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;

  const M g = Stored(global.Get("_id").AsObjectId());
  EXPECT_EQ(g.GetString("name"), "New");
  EXPECT_EQ(g.GetFloat64("jan"), 8);
  EXPECT_EQ(g.GetString("updated_by"), "editor");
  EXPECT_FALSE(g.Has("ytd"));
  const M u = Stored(usa.Get("_id").AsObjectId());
  EXPECT_EQ(u.GetString("name"), "New");
  EXPECT_EQ(u.GetString("description"), "new description");
  EXPECT_EQ(u.GetString("type"), "PERCENT");
  EXPECT_EQ(u.GetString("denomination"), "USD");
  EXPECT_EQ(u.GetInt("valuetype"), 2);
  EXPECT_EQ(u.GetString("decimalformat"), "0.00");
  EXPECT_EQ(u.GetString("metricreference"), "ref-7");
  // The carry-over covers the definition only: the USA row keeps its own 5 although 8 was posted,
  // along with its flags, colours, country and update stamp.
  EXPECT_EQ(u.GetFloat64("jan"), 5);
  EXPECT_FALSE(u.Get("najan").Bool());
  EXPECT_TRUE(u.Get("nafeb").Bool());
  EXPECT_EQ(u.GetString("ragjan"), "rag-jan");
  EXPECT_EQ(u.GetString("country"), "USA");
  EXPECT_EQ(u.GetString("updated_by"), "someone");
  EXPECT_EQ(toolkit::Jsonify(u.Get("updated_date")), toolkit::Jsonify(Value(toolkit::Time::Date(2020, 1, 2))));
  for (const M* kept : {&otherCategory, &otherScorecard}) {
    const M o = Stored(kept->Get("_id").AsObjectId());
    EXPECT_EQ(o.GetString("name"), "Old") << o.GetString("scdetailcategoryid") << o.GetString("scid");
    EXPECT_EQ(o.GetString("description"), "old description");
  }
}

TEST_F(DetailSave, ANewRowIsInsertedAndTheUnnamedRowsTakeItsDefinition) {
  // One row without a name and one with a name, both in the category of the new row: only the
  // unnamed one may be overwritten.
  M unnamed = Seeded("", "USA");
  M named = Seeded("Kept", "USA");
  // The test makes the id itself so that it can find the inserted row afterwards.
  const toolkit::ObjectId id = toolkit::ObjectId::New();
  // The field names of the record, in any letter case, are read as well as the stored keys.
  const std::string body = R"({"DataList":[{"_id":")" + id.Hex() +
                           R"(","SCId":"SC1","SCDETAILCATEGORYID":"D1","Name":"Fresh","Description":"d",)"
                           R"("Country":"GLOBAL","MajorRegion":"GLOBAL","Jan":3}]})";
  Answer a = PostAsEditor("save", body);
  ASSERT_TRUE(a.json.IsMap()) << a.body;
  ASSERT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
  const M fresh = Stored(id);
  EXPECT_EQ(fresh.GetString("name"), "Fresh");
  EXPECT_EQ(fresh.GetString("scdetailcategoryid"), "D1");
  EXPECT_EQ(fresh.GetFloat64("jan"), 3);
  EXPECT_EQ(fresh.GetString("updated_by"), "editor");
  const M u = Stored(unnamed.Get("_id").AsObjectId());
  EXPECT_EQ(u.GetString("name"), "Fresh");
  EXPECT_EQ(u.GetString("description"), "d");
  // The definition arrives but the posted January figure of 3 does not; the row keeps its own 5.
  EXPECT_EQ(u.GetFloat64("jan"), 5);
  EXPECT_EQ(Stored(named.Get("_id").AsObjectId()).GetString("name"), "Kept");
}

TEST_F(DetailSave, AFailedStoreAnswersItsTextAndStops) {
  M first = DetailRow("First", "GLOBAL", "GLOBAL");
  M second = DetailRow("Second", "GLOBAL", "GLOBAL");
  // Only the first save is made to fail. The second row could be stored, so the empty table at the
  // end shows that the loop stopped at the error.
  failing_store::FailOperations fail(failing_store::FailNth("SAVE", "ScorecardDetail", 1));
  Answer a = PostAsEditor("save", Body({first, second}));
  ASSERT_TRUE(a.json.IsMap()) << a.body;
  EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << a.body;
  EXPECT_EQ(a.json.AsM().GetString("Message"), "injected failure");
  EXPECT_TRUE(Rows().empty());
}

TEST_F(DetailSave, WithoutTheScorecardRightNothingIsWritten) {
  // Sent by the account without the right. The empty table matters as much as the message: the
  // refusal has to come before the first write.
  Answer a = PostDetail("save", Body({DetailRow("Denied", "GLOBAL", "GLOBAL")}));
  ASSERT_TRUE(a.json.IsMap()) << a.body;
  EXPECT_TRUE(a.json.AsM().Get("IsError").Bool());
  EXPECT_EQ(a.json.AsM().GetString("Message"), "Access denied");
  EXPECT_TRUE(Rows().empty());
}

}  // namespace
}  // namespace webcb_scorecard_test
