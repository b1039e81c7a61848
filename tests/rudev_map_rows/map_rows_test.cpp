// The rollout map's go-live rows by quarter and class and its flat Gantt list over HTTP on rud-ev's
// loopback server against the embedded store, with the map's clock fixed in 2018 and the process zone
// east of UTC: the UTC quarter windows of the completed year list, the exact class and status texts,
// the distinct rows, the Gantt list's totals against its rows, decoding and store failures (the session
// gate of both routes is rudev_map's).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "apps/rud-ev/controllers/base/app_controller.h"
#include "apps/rud-ev/controllers/map/map_controller.h"
#include "apps/shared/store_reads.h"
#include "dalven/query.h"
#include "failing_store/failing_store.h"
#include "rudev_controllers/fixture.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/time.h"

namespace rudev_map_rows_test {
namespace {

using rudev_controllers_test::Answer;
using rudev_controllers_test::Browser;
using toolkit::List;
using toolkit::M;
using toolkit::Value;
using Tasks = std::set<std::string>;

// The rows below are built by position, so the order of the members matters: {"q2-last", date,
// "Started", "Delay"} sets status and slippage and leaves ITO, Malaysia and Go-Live to the
// defaults. A member added in the middle would shift the later texts into the wrong fields without
// a compile error.
struct Milestone {
  std::string id;
  toolkit::Time latest;
  std::string status = "Started";
  std::string slippage = "On Track";
  std::string programType = "ITO";
  std::string country = "Malaysia";
  std::string type = "Go-Live";
};

class MapRows : public rudev_controllers_test::ServerTest {
 protected:
  static void SetUpTestSuite() {
    ServerTest::SetUpTestSuite();
    // The zone belongs to the whole process, and tzset makes the C library read the new value. At
    // +05:30 the q1-last row, 23:59:59 UTC on 31 March, is already 05:29:59 on 1 April, so windows
    // cut in local time would list it under Q2.
    setenv("TZ", "Asia/Kolkata", 1);
    tzset();
    // Every test starts on a 2018 clock (SetUp); the boundary rows lie on UTC quarter edges, which the
    // zone five and a half hours east would move.
    using T = toolkit::Time;
    // design and lower are here to be left out: one has another milestone type, the other the
    // right type in small letters, and both fall on 5 May 2018 beside a row that is expected. The
    // bracket in paren's country serves the Gantt list's country text.
    const Milestone rows[] = {
        {"q1-last", T::Date(2018, 3, 31, 23, 59, 59), "C"},
        {"q2-first", T::Date(2018, 4, 1), "Not Started"},
        {"q2-last", T::Date(2018, 6, 30, 23, 59, 59), "Started", "Delay"},
        {"q3", T::Date(2018, 7, 1), "Started", "Ahead of Schedule"},
        {"q4-2017", T::Date(2017, 10, 1), "Started", "Delay", "Non-ITO"},
        {"q4-2018", T::Date(2018, 12, 31, 23, 0, 0), "Started", "On Track", "Non-ITO"},
        {"q1-2019", T::Date(2019, 1, 1), "C"},
        {"design", T::Date(2018, 5, 5), "C", "", "ITO", "Malaysia", "Design"},
        {"lower", T::Date(2018, 5, 5), "C", "", "ITO", "Malaysia", "go-live"},
        {"no-country", T::Date(2018, 5, 5), "C", "", "ITO", ""},
        {"paren", T::Date(2018, 8, 8), "Started", "Delay", "ITO", "Cote (North)"},
    };
    for (const Milestone& m : rows) InsertApp("MasterTask", Doc(m));
    // The same milestone twice, differing only in Region and Active: one quarter row.
    M twin = Doc({"twin", T::Date(2018, 9, 9), "C"});
    twin.Set("_id", std::string("twin-2"));
    twin.Set("Region", std::string("SEA"));
    twin.Set("Active", true);
    InsertApp("MasterTask", twin);
  }
  // Clock and zone would otherwise reach whatever runs next in the same process. The zone is set
  // to UTC, not to the value it had before the suite.
  static void TearDownTestSuite() {
    rudev::controllers::map::SetMapClock({});
    setenv("TZ", "UTC", 1);
    tzset();
  }
  // Setting the clock for each test undoes the later one that
  // AnEmptyYearListIsTheLocalYearOfTheClock leaves behind. Mid-June is 2018 in UTC and in the
  // local zone alike.
  void SetUp() override {
    ServerTest::SetUp();
    rudev::controllers::map::SetMapClock([] { return toolkit::Time::Date(2018, 6, 15); });
  }

  static M Doc(const Milestone& m) {
    // GoLiveDate and LatestTaskBaselineDate are the same in all rows and lie in 2017 and 2016. A
    // filter reading either in place of LatestGoLiveDate would put every milestone in one year,
    // and the lists expected for 2018 would come back empty.
    M d{{"_id", Value(m.id)},
        {"ProgramId", Value("PG-" + m.id)},
        {"ProgramName", Value("Programme " + m.id)},
        {"ProgramType", Value(m.programType)},
        {"ProjectId", Value("PJ-" + m.id)},
        {"ProjectName", Value("Project " + m.id)},
        {"TaskName", Value(m.id)},
        {"GoLiveDate", Value(toolkit::Time::Date(2017, 1, 1))},
        {"LatestGoLiveDate", Value(m.latest)},
        {"LatestTaskBaselineDate", Value(toolkit::Time::Date(2016, 1, 1))},
        {"MilestoneType", Value(m.type)},
        {"TaskStatus", Value(m.status)},
        {"SlippageStatus", Value(m.slippage)},
        {"Region", Value(std::string("ASEAN"))},
        {"Active", Value(false)}};
    // A missing key is a case of its own: the quarter rows then lack the country key, and the
    // Gantt list leaves the milestone out.
    if (!m.country.empty()) d.Set("Country", m.country);
    return d;
  }

  static M Success(const Answer& a) {
    EXPECT_EQ(a.status, 200) << a.body;
    if (!a.json.IsMap()) {
      ADD_FAILURE() << a.body;
      return {};
    }
    const M r = a.json.AsM();
    EXPECT_FALSE(r.Get("IsError").Bool()) << a.body;
    EXPECT_EQ(r.GetString("Message"), "") << a.body;
    EXPECT_EQ(r.GetInt("Total"), 0) << a.body;
    return r;
  }
  // The fatal assertion needs a void function and leaves this helper, not the test. Without an
  // expected text it is enough that the message is not empty. Data must be nil, so no partial rows
  // may accompany an error.
  static void ExpectFailure(const Answer& a, const std::string& message = "") {
    ASSERT_TRUE(a.json.IsMap()) << a.body;
    const M r = a.json.AsM();
    EXPECT_TRUE(r.Get("IsError").Bool()) << a.body;
    if (message.empty()) EXPECT_NE(r.GetString("Message"), "") << a.body;
    else EXPECT_EQ(r.GetString("Message"), message) << a.body;
    EXPECT_EQ(r.GetInt("Total"), 0) << a.body;
    EXPECT_TRUE(r.Get("Data").IsNil()) << a.body;
  }

  // The quarter rows' "_id" objects.
  static std::vector<M> QuarterRows(Browser& b, const std::string& body) {
    const M r = Success(Post(b, "/rud-ev/map/getdatamapwavestotal", body));
    std::vector<M> out;
    const List data = r.Get("Data").Items();
    // The size is tested first, so data[0] is not touched on an empty list. A wrong shape is
    // recorded here because the empty result alone would pass for a query that matches nothing.
    if (data.size() != 1 || !data[0].IsMap() || data[0].AsM().KeyList() != std::vector<std::string>{"trainings"}) {
      ADD_FAILURE() << "Data is [{\"trainings\": rows}]: " << toolkit::Jsonify(Value(r));
      return out;
    }
    for (const Value& row : data[0].AsM().Get("trainings").Items()) {
      EXPECT_EQ(row.AsM().KeyList(), std::vector<std::string>{"_id"}) << toolkit::Jsonify(row);
      out.push_back(row.AsM().Get("_id").AsM());
    }
    return out;
  }
  // The Gantt list's answer to `body` is, byte for byte, what its three pipelines give, one per part.
  static void ExpectTheGanttOfItsThreePipelines(Browser& b, const char* body) {
    using rudev::controllers::map::GanttPart;
    SCOPED_TRACE(body);
    auto [parsed, perr] = toolkit::ParseJson(body);
    ASSERT_FALSE(perr) << perr.Text();
    rudev::controllers::MapParam2 p;
    ASSERT_FALSE(toolkit::MtoStruct(parsed.AsM(), &p));
    // The list as its three pipelines read it, one per part.
    M parts;
    for (const auto& [part, key] : {std::pair{GanttPart::Info, "Info"}, std::pair{GanttPart::Data, "data"},
                                    std::pair{GanttPart::Total, "dataTotal"}}) {
      // Each part is its own read here, straight from the store. The route is expected to make a
      // single read (see the failure test at the end), so this comparison is what ties that one
      // read to the three pipelines.
      auto [rows, err] = appshared::FetchAll(
          base_->Ctx->Connection->NewQuery()->From("MasterTask")->Command("pipe", Value(rudev::controllers::map::GanttPipeline(p, part))));
      ASSERT_FALSE(err) << err.Text();
      List list;
      for (M& r : rows) list.emplace_back(std::move(r));
      parts.Set(key, Value(std::move(list)));
    }
    const Answer a = Post(b, "/rud-ev/map/getdataganttflat", body);
    ASSERT_EQ(a.status, 200) << a.body;
    ASSERT_NE(a.body.find("\"IsError\":false"), std::string::npos) << a.body;
    // The answer's last key, as the server wrote it.
    const size_t at = a.body.find("\"Data\":");
    ASSERT_NE(at, std::string::npos) << a.body;
    // Seven characters make up the key with its quotes and colon; the search is case-sensitive, so
    // the inner data key does not match. The rest of the body includes the envelope's closing
    // brace, which is why a brace is appended to the expected text.
    std::string tail = a.body.substr(at + 7);
    while (!tail.empty() && tail.back() == '\n') tail.pop_back();
    EXPECT_EQ(tail, toolkit::Jsonify(Value(parts)) + "}");
  }
  // A set drops repeated names, so a row that came twice goes unnoticed here and the number of
  // rows has to be compared separately.
  static Tasks Names(const std::vector<M>& rows, const char* key = "task_name") {
    Tasks out;
    for (const M& r : rows) out.insert(r.GetString(key));
    return out;
  }

  struct Gantt {
    List info, data, total;
  };
  static Gantt GanttOf(Browser& b, const std::string& body) {
    const M r = Success(Post(b, "/rud-ev/map/getdataganttflat", body));
    const M d = r.Get("Data").IsMap() ? r.Get("Data").AsM() : M{};
    // The vector is in extra parentheses because the macro would split its arguments at the commas
    // between the braces.
    EXPECT_EQ(d.KeyList(), (std::vector<std::string>{"Info", "data", "dataTotal"})) << toolkit::Jsonify(Value(r));
    for (const char* key : {"Info", "data", "dataTotal"}) EXPECT_TRUE(d.Get(key).IsList()) << key << " is a list";
    return {d.Get("Info").Items(), d.Get("data").Items(), d.Get("dataTotal").Items()};
  }
  static Tasks RowNames(const List& rows) {
    Tasks out;
    for (const Value& r : rows) out.insert(r.AsM().GetString("task_name"));
    return out;
  }
};

const Tasks kAll2018{"q1-last", "q2-first", "q2-last", "q3", "q4-2018", "no-country", "paren", "twin"};

TEST_F(MapRows, TheYearListAndTheQuarterWindowsInUtc) {
  Browser b = Login("ann");
  struct Case {
    const char* body;
    Tasks tasks;
  };
  // Years form a list, not a span: [2017, 2019] leaves out all of 2018, and Q4 with [2017, 2018]
  // cuts one window in each year, giving q4-2017 and q4-2018 but not the q3 between them. Task
  // status outranks slippage in the classes: q2-first is On Track by default yet counts as NS, and
  // NoChange returns q4-2018 alone.
  const Case cases[] = {
      // The 2018 clock: {} is the current year over all countries, those without one included.
      {"{}", kAll2018},
      {R"({"YearPeriod": [], "Page": "slippage"})", kAll2018},
      {R"({"Status": "Q2"})", {"q2-first", "no-country", "q2-last"}},
      {R"({"Status": "Q1", "YearPeriod": [2018]})", {"q1-last"}},
      {R"({"Status": "Q3", "YearPeriod": [2018]})", {"q3", "paren", "twin"}},
      {R"({"Status": "Q4", "YearPeriod": [2017, 2018]})", {"q4-2017", "q4-2018"}},
      {R"({"Status": "Q1", "YearPeriod": [2019]})", {"q1-2019"}},
      {R"({"YearPeriod": [2017, 2019]})", {"q4-2017", "q1-2019"}},
      // Texts of another case choose no quarter and no class.
      {R"({"Status": "q1"})", kAll2018},
      {R"({"Status": "live"})", kAll2018},
      {R"({"Status": "Delay"})", kAll2018},
      {R"({"Status": "Q5"})", kAll2018},
      // The classes on the grouped rows.
      {R"({"Status": "LIVE"})", {"q1-last", "no-country", "twin"}},
      {R"({"Status": "NS"})", {"q2-first"}},
      {R"({"Status": "DELAY", "YearPeriod": [2017, 2018]})", {"paren", "q2-last", "q4-2017"}},
      {R"({"Status": "AoS"})", {"q3"}},
      {R"({"Status": "NoChange", "YearPeriod": [2017, 2018]})", {"q4-2018"}},
      {R"({"YearPeriod": [1999]})", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Names(QuarterRows(b, c.body)), c.tasks) << c.body;
  // No match: one element with its empty list.
  EXPECT_EQ(toolkit::Jsonify(Success(Post(b, "/rud-ev/map/getdatamapwavestotal", R"({"YearPeriod": [1999]})")).Get("Data")),
            R"([{"trainings":[]}])");
}

// The year comes from local time while the windows stay in UTC. At 01:30 local time on 1 January
// 2019 the year is 2019, yet q4-2018, stored at 23:00 UTC on 31 December, stays outside although
// its local date is in 2019 too.
TEST_F(MapRows, AnEmptyYearListIsTheLocalYearOfTheClock) {
  Browser b = Login("ann");
  // 2018-12-31 20:00 UTC is 2019 in the server's zone.
  rudev::controllers::map::SetMapClock([] { return toolkit::Time::Date(2018, 12, 31, 20, 0, 0); });
  EXPECT_EQ(Names(QuarterRows(b, "{}")), (Tasks{"q1-2019"}));
}

TEST_F(MapRows, TheQuarterRowsAreDistinctSortedAndCarryTheirKeys) {
  Browser b = Login("ann");
  const std::vector<M> rows = QuarterRows(b, R"({"YearPeriod": [2017, 2018]})");
  // The eight milestones of 2018 and q4-2017 make nine. The check is fatal because rows[0] is read
  // at the end.
  ASSERT_EQ(rows.size(), 9u) << "the twin stored twice is one row";
  for (size_t i = 1; i < rows.size(); ++i)
    EXPECT_LE(rows[i - 1].GetString("program_name"), rows[i].GetString("program_name")) << i;
  // The five class fields must be present whatever the class, so the empty texts checked further
  // down stand for fields that exist. A milestone without a country has no country key, not an
  // empty one.
  for (const M& r : rows) {
    SCOPED_TRACE(r.GetString("task_name"));
    std::set<std::string> keys;
    for (const auto& k : r.KeyList()) keys.insert(k);
    std::set<std::string> expected{"StatusAoS", "StatusDelay", "StatusLive", "StatusNS", "StatusNoChange", "TaskStatus",
                                   "latest_live_date", "original_live_date", "program_id", "program_name", "project_name",
                                   "slippage_status", "task_name", "country"};
    if (r.GetString("task_name") == "no-country") expected.erase("country");
    EXPECT_EQ(keys, expected);
  }
  // The started Non-ITO delay is a delay like any other; the Non-ITO on track is NoChange.
  for (const M& r : rows) {
    if (r.GetString("task_name") == "q4-2017") {
      EXPECT_EQ(r.GetString("StatusDelay"), "Delay");
      for (const char* f : {"StatusLive", "StatusNS", "StatusAoS", "StatusNoChange"}) EXPECT_EQ(r.GetString(f), "") << f;
    }
    if (r.GetString("task_name") == "q2-last") {
      EXPECT_EQ(r.GetString("StatusDelay"), "Delay");
      EXPECT_EQ(r.GetString("StatusNoChange"), "");
    }
  }
  // Dates go out in the server's zone.
  EXPECT_NE(toolkit::Jsonify(rows[0].Get("original_live_date")).find("2017-01-01T05:30:00+05:30"), std::string::npos);
}

// One text among numbers spoils the whole list: [2018, "x"] is refused and not read as 2018. An
// empty body is refused too, whereas {} is a valid request for the clock's year.
TEST_F(MapRows, AYearListOfTextsFailsToDecode) {
  Browser b = Login("ann");
  for (const char* body : {R"({"YearPeriod": ["2018"]})", R"({"YearPeriod": [2018, "x"]})", R"({"YearPeriod": "2018"})", ""})
    ExpectFailure(Post(b, "/rud-ev/map/getdatamapwavestotal", body));
}

TEST_F(MapRows, TheGanttListAndItsTotals) {
  Browser b = Login("ann");
  struct Case {
    const char* body;
    Tasks total;  // dataTotal
    Tasks data;
  };
  const Tasks withCountry{"q1-last", "q2-first", "q2-last", "q3", "q4-2017", "q4-2018", "q1-2019", "paren", "twin"};
  // Without a Year the list spans 2017 to 2019. Status narrows data and leaves dataTotal alone.
  // Country is part of the name in any letter case and is taken literally: ( finds Cote (North),
  // and .* finds nothing. Programme names are case-sensitive, and an empty project list sets no
  // filter.
  const Case cases[] = {
      {"{}", withCountry, withCountry},
      // The started Non-ITO delay is listed with the delays its total counts.
      {R"({"Status": "Delay"})", withCountry, {"q2-last", "paren", "q4-2017"}},
      {R"({"Status": "Live"})", withCountry, {"q1-last", "q1-2019", "twin"}},
      {R"({"Status": "NoChange"})", withCountry, {"q4-2018"}},
      {R"({"Status": "live"})", withCountry, withCountry},
      {R"({"Status": "Live "})", withCountry, withCountry},
      {R"({"Status": "No Change"})", withCountry, withCountry},
      {R"({"Status": "DELAY"})", withCountry, withCountry},
      {R"({"Country": "malay", "Year": [2017]})", {"q4-2017"}, {"q4-2017"}},
      {R"({"Country": "(", "Status": "Delay"})", {"paren"}, {"paren"}},
      {R"({"Country": ".*"})", {}, {}},
      {R"({"Year": [2019, 2017]})", {"q4-2017", "q1-2019"}, {"q4-2017", "q1-2019"}},
      {R"({"ProgramList": ["Programme q3", "Programme q4-2017"], "ProjectList": []})", {"q3", "q4-2017"}, {"q3", "q4-2017"}},
      {R"({"ProjectList": ["Project twin"]})", {"twin"}, {"twin"}},
      {R"({"ProgramList": ["programme q3"]})", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const Gantt g = GanttOf(b, c.body);
    EXPECT_EQ(RowNames(g.total), c.total);
    EXPECT_EQ(RowNames(g.data), c.data);
    // With no matching milestone there is no totals row, so the checks on Info's first row are
    // skipped.
    if (c.total.empty()) {
      EXPECT_TRUE(g.info.empty()) << "no totals row of zeros";
      continue;
    }
    ASSERT_EQ(g.info.size(), 1u);
    const M info = g.info[0].AsM();
    EXPECT_TRUE(info.Get("_id").IsNil());
    EXPECT_EQ(info.GetInt("total"), static_cast<int64_t>(g.total.size()));
    // The totals are recounted from dataTotal, not from data, so they have to stay the same under
    // any Status. With {} and with Delay alike they are 3 Live, 1 NS, 3 Delay, 1 AoS and 1
    // NoChange, which add up to 9.
    for (const char* name : {"Live", "NS", "Delay", "AoS", "NoChange"}) {
      int64_t rows = 0;
      for (const Value& r : g.total) rows += r.AsM().GetString(std::string("Status") + name) == name;
      EXPECT_EQ(info.GetInt(std::string("total") + name), rows) << name;
    }
  }
}

// This compares two ways to the same list and would pass if both chose the wrong rows; which rows
// are right is settled by the test above.
TEST_F(MapRows, TheGanttAnswerIsByteForByteWhatItsThreePipelinesGive) {
  Browser b = Login("ann");
  for (const char* body : {"{}", R"({"Status": "Delay"})", R"({"Status": "Live"})", R"({"Status": "NS"})",
                           R"({"Status": "AoS"})", R"({"Status": "NoChange"})", R"({"Status": "live"})",
                           R"({"Country": "malay", "Year": [2017, 2018], "Status": "Delay"})", R"({"Country": "(", "Status": "Delay"})",
                           R"({"Year": [2019, 2017], "Status": "Live"})", R"({"Country": ".*"})", R"({"Year": [1999], "Status": "NS"})",
                           R"({"ProgramList": ["Programme q3", "Programme twin"], "Status": "AoS"})"})
    ExpectTheGanttOfItsThreePipelines(b, body);
}

// Go-lives missing the fields the rows copy, holding a stored null or no task status, and one without
// a latest go-live (which only the pipeline's "$year" reads): the answer is still its pipelines' rows.
TEST_F(MapRows, TheGanttRowsOfGoLivesMissingTheirFieldsAreThePipelinesRows) {
  Browser b = Login("ann");
  std::vector<std::string> added;
  // Takes the added rows out of the suite's shared store even when a fatal assertion ends the test
  // early; left behind, they would turn up in the exact name lists of other tests. It refers to
  // the id list, which is declared earlier and so is destroyed later.
  struct Removed {
    std::vector<std::string>& ids;
    ~Removed() {
      for (const std::string& id : ids) {
        auto q = base_->Ctx->Connection->NewQuery()->From("MasterTask")->Where(dalven::Eq("_id", Value(id)))->Delete();
        EXPECT_FALSE(q->Exec()) << id;
        q->Close();
      }
    }
  } removed{added};
  // The id is noted before the insert, so a row stored by an insert that reports a failure is
  // still deleted.
  const auto add = [&](M doc) {
    added.push_back(doc.GetString("_id"));
    InsertApp("MasterTask", doc);
  };
  M bare = Doc({"edge-bare", toolkit::Time::Date(2018, 2, 2), "Started", "Delay"});
  for (const char* key : {"ProgramId", "ProgramType", "GoLiveDate", "SlippageStatus"}) bare.Unset(key);
  add(bare);
  M nulls = Doc({"edge-nulls", toolkit::Time::Date(2018, 2, 3), "C"});
  nulls.Set("ProjectName", Value());
  nulls.Unset("TaskStatus");
  add(nulls);
  for (const char* body : {"{}", R"({"Status": "Delay"})", R"({"Country": "malay", "Year": [2018]})"})
    ExpectTheGanttOfItsThreePipelines(b, body);
  M undated = Doc({"edge-undated", toolkit::Time::Date(2018, 2, 4), "C"});
  undated.Unset("LatestGoLiveDate");
  add(undated);
  for (const char* body : {"{}", R"({"Status": "Live"})"}) ExpectTheGanttOfItsThreePipelines(b, body);
}

TEST_F(MapRows, AGanttRowCarriesItsKeysAndClass) {
  Browser b = Login("ann");
  const Gantt g = GanttOf(b, R"({"Country": "malay", "Year": [2018]})");
  // Without this flag the test would pass on a list that lacks q2-last, since the checks sit
  // inside the loop.
  bool seen = false;
  for (const Value& v : g.total) {
    const M r = v.AsM();
    if (r.GetString("task_name") != "q2-last") continue;
    seen = true;
    std::set<std::string> keys;
    for (const auto& k : r.KeyList()) keys.insert(k);
    EXPECT_EQ(keys, (std::set<std::string>{"_id", "program_id", "program_name", "program_type", "project_name", "task_name",
                                           "live_date", "latest_baseline_date", "Year", "LatestGoLiveDate", "SlippageStatus",
                                           "TaskStatus", "StatusLive", "StatusNS", "StatusDelay", "StatusAoS", "StatusNoChange"}));
    EXPECT_EQ(r.GetString("_id"), "q2-last");
    EXPECT_EQ(r.GetInt("Year"), 2018);
    EXPECT_EQ(r.GetString("StatusDelay"), "Delay");
    EXPECT_EQ(r.GetString("StatusNoChange"), "");
  }
  EXPECT_TRUE(seen);
}

TEST_F(MapRows, AGanttYearOfTextsOpensNoConnectionAndAFailedReadAnswersItsFailure) {
  Browser b = Login("ann");
  {
    // The hook returns false, so it lets operations through and just counts those on MasterTask. A
    // body that cannot be decoded has to be answered before the store is asked, hence zero.
    int reads = 0;
    failing_store::FailOperations counting([&](const std::string&, const std::string& table) {
      if (table == "MasterTask") ++reads;
      return false;
    });
    for (const char* body : {R"({"Year": ["2018"]})", R"({"Year": [2018, "x"]})", R"({"ProgramList": [1]})", "{\"Year\": "})
      ExpectFailure(Post(b, "/rud-ev/map/getdataganttflat", body));
    EXPECT_EQ(reads, 0);
  }
  {
    // The counter runs before the decision is passed to FailNth, so the refused read is counted as
    // well. Since the first read alone is refused, a second one would go through and raise the
    // count to 2.
    int reads = 0;
    auto first = failing_store::FailNth("READ", "MasterTask", 1);
    failing_store::FailOperations failing([&](const std::string& kind, const std::string& table) {
      if (kind == "READ" && table == "MasterTask") ++reads;
      return first(kind, table);
    });
    ExpectFailure(Post(b, "/rud-ev/map/getdataganttflat", R"({"Status": "Delay"})"), "injected failure");
    EXPECT_EQ(reads, 1) << "the list is one read: nothing runs after its refusal";
  }
  {
    failing_store::FailOperations failing(failing_store::FailEvery("READ", "MasterTask"));
    ExpectFailure(Post(b, "/rud-ev/map/getdatamapwavestotal", "{}"), "injected failure");
  }
  EXPECT_FALSE(GanttOf(b, "{}").data.empty()) << "the next request is served";
}

}  // namespace
}  // namespace rudev_map_rows_test
