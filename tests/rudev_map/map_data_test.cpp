// The rollout map's data routes over HTTP on rud-ev's loopback server against the embedded store, with
// the map's clock fixed and the process zone east of UTC: the go-live rows per wave (the country as a
// case-insensitive literal, the years, the slippage view's historical data, the distinct rows, their
// order) and the go-live summary per country (the quarters in UTC adding up to the total, the second
// Delay count, the current local year, a year listed twice, milestones without a country), a failing
// pipeline, and the session gate.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "apps/rud-ev/controllers/map/map_controller.h"
#include "failing_store/failing_store.h"
#include "rudev_controllers/fixture.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/time.h"

namespace rudev_map_test {
namespace {

using rudev_controllers_test::Answer;
using rudev_controllers_test::Browser;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

// One go-live milestone; an empty country or region leaves the field out.
struct Task {
  // The id is the only text that tells rows apart in the answers: TaskDoc builds the names from
  // it, so "sg-1" comes back as "Task sg-1", and the tests recognise a milestone by that name.
  std::string id;
  std::string country;
  toolkit::Time latest;
  std::string status = "Started";
  // With the defaults "Started" and "On Track" a milestone falls in the NoChange class. A row that
  // names neither field is therefore listed and counted, but not as live, delayed or ahead.
  std::string slippage = "On Track";
  std::string region = "ASEAN";
  std::string type = "Go-Live";
  std::string programType = "ITO";
};

// Every document gets the same GoLiveDate in 2017 and its own LatestGoLiveDate, so a year filter
// that read the wrong date would pick the wrong rows: "my-1" starts in 2017 but belongs to 2019.
// Active is false throughout, and the tests still expect these rows in the answers.
M TaskDoc(const Task& t) {
  M d{{"_id", Value(t.id)},
      {"ProgramId", Value("PG-" + t.id)},
      {"ProgramName", Value("Programme " + t.id)},
      {"ProjectId", Value("PJ-" + t.id)},
      {"ProjectName", Value("Project " + t.id)},
      {"TaskName", Value("Task " + t.id)},
      {"GoLiveDate", Value(toolkit::Time::Date(2017, 1, 1))},
      {"LatestGoLiveDate", Value(t.latest)},
      {"MilestoneType", Value(t.type)},
      {"TaskStatus", Value(t.status)},
      {"ProgramType", Value(t.programType)},
      {"SlippageStatus", Value(t.slippage)},
      {"Active", Value(false)}};
  // A missing field is not the same as an empty text here: the summary row for milestones without
  // a country is expected to have a null _id, and a milestone without a region must add no entry
  // to the region list.
  if (!t.country.empty()) d.Set("Country", t.country);
  if (!t.region.empty()) d.Set("Region", t.region);
  return d;
}

// The summary's years: 2031 and the local year of the fixed clock, 2032.
constexpr int kYear = 2031;

// The rows are inserted once for the suite and the tests only read them, so each test sees the
// wave rows and the summary rows together. A new Go-Live row with a country also changes the list
// expected for the empty country, and a row dated 2031 or 2032 can change the summary counts.
class MapData : public rudev_controllers_test::ServerTest {
 protected:
  // The base class sets up first, since the inserts below need its store. Zone and clock are
  // process-wide and stay in force until TearDownTestSuite.
  static void SetUpTestSuite() {
    ServerTest::SetUpTestSuite();
    // East of UTC without summer time: the last evening of 2031 in UTC is already 2032 there.
    setenv("TZ", "Asia/Kolkata", 1);
    // Changing the environment alone is not enough: tzset makes the C library read TZ again for
    // local time conversions.
    tzset();
    // 20:00 UTC plus five and a half hours is 01:30 on 1 January 2032 in the server's zone. The
    // UTC year and the local year thus differ, and a test can tell which of them the code takes as
    // current.
    rudev::controllers::map::SetMapClock([] { return toolkit::Time::Date(kYear, 12, 31, 20, 0, 0); });
    using T = toolkit::Time;
    // Wave rows: 2017 to 2019.
    const Task waves[] = {
        {"sg-1", "Singapore", T::Date(2017, 3, 1)},
        {"sg-2", "SINGAPORE", T::Date(2018, 6, 1), "C"},
        {"my-1", "Malaysia", T::Date(2019, 2, 1), "Started", "Delay"},
        {"paren", "Cote (North)", T::Date(2018, 1, 1)},
        {"dot", "St. Lucia", T::Date(2018, 1, 1)},
        {"design", "Singapore", T::Date(2018, 1, 1), "C", "", "ASEAN", "Design"},
        {"lower-type", "Singapore", T::Date(2018, 1, 1), "C", "", "ASEAN", "go-live"},
        {"nowhere", "", T::Date(2018, 1, 1)},
    };
    // Each wave row gets a history, whatever page will ask for it, so its absence from an answer
    // shows that the page left it out and not that the data lacked it.
    for (const Task& t : waves) {
      M d = TaskDoc(t);
      d.Set("HistoricalData", Value(List{Value(M{{"Status", Value(std::string("Delay"))}, {"Week", Value(int64_t{12})}})}));
      InsertApp("MasterTask", d);
    }
    // The same programme, project and task in two countries with equal dates and status: one row.
    for (const char* country : {"Thailand", "Vietnam"}) {
      // TaskDoc derives its names from the id, which differs between the two countries. The loop
      // below overwrites the five derived fields with equal values, leaving only _id and Country
      // different, and the answer must then hold "Twin TaskName" once.
      M d = TaskDoc({std::string("twin-") + country, country, T::Date(2019, 9, 1)});
      for (const char* key : {"ProgramId", "ProgramName", "ProjectId", "ProjectName", "TaskName"})
        d.Set(key, std::string("Twin ") + key);
      InsertApp("MasterTask", d);
    }

    // Summary rows: 2031 and 2032.
    const Task summary[] = {
        {"in-q1", "Indonesia", T::Date(kYear, 1, 1), "C", "", "ASEAN"},
        {"q1-last", "Indonesia", T::Date(kYear, 3, 31, 23, 0, 0), "Not Started", "", "SEA"},
        {"q2-first", "Indonesia", T::Date(kYear, 4, 1), "Started", "Delay", ""},
        {"q3", "Indonesia", T::Date(kYear, 7, 15), "Started", "Ahead of Schedule"},
        {"q4-last", "Indonesia", T::Date(kYear, 12, 31, 23, 59, 59), "Started", "On Track"},
        {"nonito-delay", "Indonesia", T::Date(kYear, 10, 1), "Started", "Delay", "ASEAN", "Go-Live", "Non-ITO"},
        {"on-hold", "Indonesia", T::Date(kYear, 5, 5), "On Hold"},
        {"design-31", "Indonesia", T::Date(kYear, 5, 5), "C", "", "ASEAN", "Design"},
        {"no-country", "", T::Date(kYear, 8, 8), "C"},
        {"next-year", "Philippines", T::Date(kYear + 1, 2, 2), "C", "", "ASEAN"},
        {"utc-next", "Philippines", T::Date(kYear + 1, 1, 1), "Started", "Delay", "ASEAN"},
    };
    // These rows go in without HistoricalData. Their dates sit on quarter and year edges:
    // "q1-last" at 23:00 UTC on 31 March is already 04:30 on 1 April in the server's zone.
    for (const Task& t : summary) InsertApp("MasterTask", TaskDoc(t));
  }

  // Undoes the process-wide settings, so that a suite running later in the same process does not
  // inherit the fixed clock or the eastern zone.
  static void TearDownTestSuite() {
    rudev::controllers::map::SetMapClock({});
    setenv("TZ", "UTC", 1);
    tzset();
  }

  static std::string Body(const M& payload) { return toolkit::Jsonify(Value(payload)); }
  // The defaults send an empty year list and an empty page, which the wave route takes as every
  // year and the plain view without history.
  static M Waves(const std::string& country, const std::vector<int64_t>& years = {}, const std::string& page = "") {
    List y;
    for (int64_t v : years) y.emplace_back(v);
    return M{{"Country", Value(country)}, {"Page", Value(page)}, {"YearPeriod", Value(y)}};
  }
  static M Years(const std::vector<int64_t>& years) {
    List y;
    for (int64_t v : years) y.emplace_back(v);
    return M{{"YearPeriod", Value(y)}};
  }

  // The success answer's Data.
  static List Data(const Answer& a) {
    // These are expectations and not assertions, because a function that returns a value cannot
    // use ASSERT. A wrong answer is recorded as a failure and the caller goes on with whatever
    // list can be had.
    EXPECT_EQ(a.status, 200) << a.body;
    if (!a.json.IsMap()) {
      ADD_FAILURE() << a.body;
      return {};
    }
    const M r = a.json.AsM();
    EXPECT_FALSE(r.Get("IsError").Bool()) << a.body;
    EXPECT_EQ(r.GetString("Message"), "") << a.body;
    // Total stays 0 even when rows come back, so it must not be read as the row count.
    EXPECT_EQ(r.GetInt("Total"), 0) << a.body;
    EXPECT_TRUE(r.Get("Data").IsList()) << a.body;
    return r.Get("Data").IsList() ? r.Get("Data").Items() : List{};
  }
  // The wave rows ("_id" of each) of a successful answer.
  static std::vector<M> WaveRows(Browser& b, const M& payload) {
    // Unwraps two layers: Data holds a single map whose only key is "trainings", and each row in
    // that list is a map whose only key "_id" holds the fields. The returned maps are those inner
    // ones.
    Answer a = Post(b, "/rud-ev/map/getdatamapwaves", Body(payload));
    const List data = Data(a);
    std::vector<M> out;
    // The size is tested first, so data[0] is not touched when the list is empty.
    if (data.size() != 1 || !data[0].IsMap() || data[0].AsM().KeyList() != std::vector<std::string>{"trainings"}) {
      ADD_FAILURE() << "Data is [{\"trainings\": rows}]: " << a.body;
      return out;
    }
    for (const Value& row : data[0].AsM().Get("trainings").Items()) {
      EXPECT_EQ(row.AsM().KeyList(), std::vector<std::string>{"_id"}) << toolkit::Jsonify(row);
      out.push_back(row.AsM().Get("_id").AsM());
    }
    return out;
  }
  // A multiset keeps repeats, so a row listed twice fails the comparison, where a plain set would
  // hide it.
  static std::multiset<std::string> Tasks(const std::vector<M>& rows) {
    std::multiset<std::string> out;
    for (const M& r : rows) out.insert(r.GetString("task_name"));
    return out;
  }
  // The summary rows by country ("" for none).
  static std::map<std::string, M> Summary(Browser& b, const std::string& body) {
    std::map<std::string, M> out;
    for (const Value& row : Data(Post(b, "/rud-ev/map/getdatamapsummary", body))) {
      const M r = row.AsM();
      const std::string key = r.Get("_id").IsString() ? r.GetString("_id") : "";
      // Checked before the assignment, which would otherwise overwrite the first row of a country
      // and hide the duplicate.
      EXPECT_FALSE(out.count(key)) << "one row per country: " << key;
      out[key] = r;
    }
    return out;
  }
};

// The special characters tell literal matching from pattern matching: as a pattern "." or ".*"
// would match every country, and "(" would not even be valid. Taken literally they find "St.
// Lucia", nothing, and "Cote (North)".
TEST_F(MapData, TheWaveRowsOfTheCountryTextTakenLiterallyWithoutRegardToLetterCase) {
  Browser b = Login("ann");
  struct Case {
    const char* country;
    std::multiset<std::string> tasks;
  };
  // The empty country lists all Go-Live rows that have a country, 15 in this data with the twins
  // as one. Left out are "nowhere" and "no-country", the two Design rows, and "lower-type", since
  // the milestone type is matched with its letter case.
  const Case cases[] = {
      {"",
       {"Task sg-1", "Task sg-2", "Task my-1", "Task paren", "Task dot", "Twin TaskName", "Task in-q1", "Task q1-last",
        "Task q2-first", "Task q3", "Task q4-last", "Task nonito-delay", "Task on-hold", "Task next-year", "Task utc-next"}},
      {"sing", {"Task sg-1", "Task sg-2"}},
      {"SINGAPORE", {"Task sg-1", "Task sg-2"}},
      {"(", {"Task paren"}},
      {".", {"Task dot"}},
      {"St. L", {"Task dot"}},
      {".*", {}},
      {"Atlantis", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Tasks(WaveRows(b, Waves(c.country))), c.tasks) << "'" << c.country << "'";
  // The body {} is the empty country of every year.
  Answer all = Post(b, "/rud-ev/map/getdatamapwaves", "{}");
  // An assertion, because the next line would otherwise take apart an answer that is not a map.
  ASSERT_TRUE(all.json.IsMap()) << all.body;
  EXPECT_EQ(all.json.AsM().Get("Data").Items()[0].AsM().Get("trainings").Len(), cases[0].tasks.size()) << all.body;
  // The summary's milestones of 2031 and 2032 are listed for their countries too.
  EXPECT_EQ(Tasks(WaveRows(b, Waves("philippines"))), (std::multiset<std::string>{"Task next-year", "Task utc-next"}));
}

// The filter goes by the UTC year of LatestGoLiveDate, although the server runs in another zone.
TEST_F(MapData, TheYearsOfTheLatestGoLiveInUtcKeepOnlyTheirMilestones) {
  Browser b = Login("ann");
  // "my-1" and the twins drop out because their latest dates lie in 2019, even though their
  // original date is in 2017.
  EXPECT_EQ(Tasks(WaveRows(b, Waves("", {2017, 2018}))),
            (std::multiset<std::string>{"Task sg-1", "Task sg-2", "Task paren", "Task dot"}));
  EXPECT_EQ(Tasks(WaveRows(b, Waves("malaysia", {2017, 2018}))), std::multiset<std::string>{});
  // The last second of 2031 in UTC is a 2032 morning in the server's zone: it stays in 2031.
  EXPECT_EQ(Tasks(WaveRows(b, Waves("indo", {kYear + 1}))), std::multiset<std::string>{});
  // "utc-next" lies exactly on 1 January 2032 at 00:00 UTC, so the start of a year belongs to that
  // year.
  EXPECT_EQ(Tasks(WaveRows(b, Waves("philippines", {kYear + 1}))),
            (std::multiset<std::string>{"Task next-year", "Task utc-next"}));
  // No match: one element with its empty list.
  Answer none = Post(b, "/rud-ev/map/getdatamapwaves", Body(Waves("Atlantis", {2017})));
  // Compared as JSON text to pin the exact shape: the wrapping element remains when nothing
  // matches, so a client can read "trainings" without a check for an empty Data.
  EXPECT_EQ(toolkit::Jsonify(none.json.AsM().Get("Data")), R"([{"trainings":[]}])") << none.body;
}

TEST_F(MapData, EachRowHasItsKeysSortedByProgrammeProjectAndTaskAndTheSlippageViewItsHistory) {
  Browser b = Login("ann");
  const std::vector<M> rows = WaveRows(b, Waves("", {2017, 2018, 2019}));
  // The six are "sg-1", "sg-2", "my-1", "paren", "dot" and one row for the twins. The assertion
  // also guards the use of rows[0] further down.
  ASSERT_EQ(rows.size(), 6u);
  for (size_t i = 1; i < rows.size(); ++i)
    EXPECT_LE(rows[i - 1].GetString("program_name"), rows[i].GetString("program_name")) << i;
  for (const M& r : rows) {
    SCOPED_TRACE(r.GetString("task_name"));
    // The five Status keys are present in each row, with empty text where the class does not
    // apply. Country is not among the keys, which is why the twins can merge into one row.
    std::vector<std::string> keys = r.KeyList();
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"StatusAoS", "StatusDelay", "StatusLive", "StatusNS", "StatusNoChange",
                                              "TaskStatus", "latest_live_date", "original_live_date", "program_id",
                                              "program_name", "project_name", "slippage_status", "task_name"}));
    const std::string task = r.GetString("task_name");
    // Status "C" decides before the slippage does: "sg-2" is "On Track" and still Live. "my-1" is
    // started and delayed, and the others keep the defaults.
    const std::string expected = task == "Task sg-2" ? "Live" : task == "Task my-1" ? "Delay" : "NoChange";
    for (const char* name : {"Live", "NS", "Delay", "AoS", "NoChange"})
      EXPECT_EQ(r.GetString(std::string("Status") + name), expected == name ? name : "") << name;
  }
  // Dates go out in the server's zone.
  EXPECT_NE(toolkit::Jsonify(rows[0].Get("original_live_date")).find("2017-01-01T05:30:00+05:30"), std::string::npos);

  // The page name must match exactly, unlike the country: other letter case or a trailing space
  // gives the plain rows.
  for (const char* page : {"Slippage", "SLIPPAGE", "slippage "})
    for (const M& r : WaveRows(b, Waves("sing", {}, page))) EXPECT_FALSE(r.Has("historical_data")) << page;
  const std::vector<M> slipped = WaveRows(b, Waves("sing", {}, "slippage"));
  // Without this check an empty answer would pass, as the loop below would have nothing to test.
  ASSERT_EQ(slipped.size(), 2u);
  for (const M& r : slipped)
    EXPECT_EQ(toolkit::Jsonify(r.Get("historical_data")), R"([{"Status":"Delay","Week":12}])") << r.GetString("task_name");
}

TEST_F(MapData, TheSummaryCountsEachCountrysMilestonesByClassAndUtcQuarter) {
  Browser b = Login("ann");
  const auto rows = Summary(b, Body(Years({kYear})));
  // "design-31" falls in 2031 too, but it is not a Go-Live milestone and must not raise
  // Indonesia's count.
  ASSERT_EQ(rows.size(), 2u) << "Indonesia and the milestones without a country";
  const M indonesia = rows.at("Indonesia");
  std::vector<std::string> keys = indonesia.KeyList();
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{"_id", "country", "region", "value", "valueAoS", "valueDelay",
                                            "valueDelayWithStatusDelay", "valueLive", "valueNS", "valueNoChange",
                                            "valueQ1TotalLive", "valueQ2TotalLive", "valueQ3TotalLive",
                                            "valueQ4TotalLive"}));
  EXPECT_EQ(indonesia.GetString("country"), "Indonesia");
  // The Non-ITO delay counts as a delay like any other.
  const std::map<std::string, int64_t> expected = {
      {"value", 7},           {"valueLive", 1},        {"valueNS", 1},          {"valueDelay", 2},
      {"valueDelayWithStatusDelay", 2}, {"valueAoS", 1}, {"valueNoChange", 1},  {"valueQ1TotalLive", 2},
      {"valueQ2TotalLive", 2}, {"valueQ3TotalLive", 1}, {"valueQ4TotalLive", 2}};
  // The seven fall into quarters as 2 + 2 + 1 + 2. The classes add up to only six, since "on-hold"
  // is in the total and in the second quarter but in no class.
  for (const auto& [key, n] : expected) EXPECT_EQ(indonesia.GetInt(key), n) << key;
  std::set<std::string> regions;
  for (const Value& r : indonesia.Get("region").Items()) regions.insert(r.Str());
  EXPECT_EQ(regions, (std::set<std::string>{"ASEAN", "SEA"})) << "a milestone without a region adds nothing";

  const M nowhere = rows.at("");
  // The row for milestones without a country carries null and not an empty text, which Summary's
  // "" key alone would not show.
  EXPECT_TRUE(nowhere.Get("_id").IsNil()) << toolkit::Jsonify(Value(nowhere));
  EXPECT_TRUE(nowhere.Get("country").IsNil()) << toolkit::Jsonify(Value(nowhere));
  EXPECT_EQ(nowhere.GetInt("value"), 1);
  EXPECT_EQ(nowhere.GetInt("valueQ3TotalLive"), 1);
}

// Holds for any data and not just for chosen numbers, so it runs over several year lists,
// including the wave rows of 2017 to 2019 and a repeated year.
TEST_F(MapData, EveryRowsQuartersAddUpToItsValueAndItsSecondDelayCountEqualsTheFirst) {
  Browser b = Login("ann");
  for (const std::vector<int64_t>& years :
       {std::vector<int64_t>{kYear}, {kYear + 1}, {kYear, kYear + 1}, {2017, 2018, 2019}, {kYear, kYear}}) {
    SCOPED_TRACE(toolkit::Jsonify(Value(Years(years))));
    for (const auto& [country, r] : Summary(b, Body(Years(years)))) {
      int64_t quarters = 0;
      for (int q = 1; q <= 4; ++q) quarters += r.GetInt("valueQ" + std::to_string(q) + "TotalLive");
      EXPECT_EQ(quarters, r.GetInt("value")) << country;
      EXPECT_EQ(r.GetInt("valueDelayWithStatusDelay"), r.GetInt("valueDelay")) << country;
      int64_t classes = 0;
      for (const char* c : {"Live", "NS", "Delay", "AoS", "NoChange"}) classes += r.GetInt(std::string("value") + c);
      // At most and not equal: a milestone on hold belongs to no class, as with Indonesia's 6 out
      // of 7.
      EXPECT_LE(classes, r.GetInt("value")) << country;
    }
  }
  // A year listed twice counts each milestone once; two years count together in one row.
  EXPECT_EQ(Summary(b, Body(Years({kYear, kYear}))).at("Indonesia").GetInt("value"), 7);
  const auto both = Summary(b, Body(Years({kYear, kYear + 1})));
  // 1 January and 2 February 2032 both fall in the first quarter, so the two years merge into one
  // row per country without mixing up the quarters.
  EXPECT_EQ(both.at("Philippines").GetInt("value"), 2);
  EXPECT_EQ(both.at("Philippines").GetInt("valueQ1TotalLive"), 2);
  EXPECT_EQ(both.at("Indonesia").GetInt("value"), 7);
  // A year without milestones gives no rows at all, not rows with zeros.
  EXPECT_TRUE(Summary(b, Body(Years({1999}))).empty());
}

TEST_F(MapData, AnEmptyYearListCountsTheCurrentLocalYearAndAnEmptyBodyFails) {
  Browser b = Login("ann");
  // The fixed clock is 2031-12-31 20:00 UTC: 2032 in the server's zone.
  for (const char* body : {"{}", R"({"YearPeriod": []})", R"({"YearPeriod": null, "Status": "Live", "Page": "map"})"}) {
    // A missing, empty or null year list means the current year. The clock's UTC year 2031 would
    // bring up Indonesia and the row without a country; the local year 2032 leaves the Philippines
    // alone.
    const auto rows = Summary(b, body);
    ASSERT_EQ(rows.size(), 1u) << body;
    EXPECT_EQ(rows.begin()->first, "Philippines") << body;
    EXPECT_EQ(rows.begin()->second.GetInt("value"), 2) << body;
  }
  // An empty body is an error while "{}" is not. The others are a text in place of the list, a
  // list with one wrong element, and JSON that breaks off; each must fail on both routes.
  for (const char* body : {"", R"({"YearPeriod": "2031"})", R"({"YearPeriod": [2031, "x"]})", "{\"YearPeriod\": "}) {
    for (const char* route : {"getdatamapsummary", "getdatamapwaves"}) {
      Answer a = Post(b, std::string("/rud-ev/map/") + route, body);
      ASSERT_TRUE(a.json.IsMap()) << route << " " << body << ": " << a.body;
      EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << route << " " << body << ": " << a.body;
      EXPECT_NE(a.json.AsM().GetString("Message"), "") << a.body;
      EXPECT_EQ(a.json.AsM().Get("Data").Len(), 0u) << a.body;
    }
  }
}

TEST_F(MapData, AFailingPipelineAnswersTheFailureWithoutDataAndTheNextRequestIsServed) {
  Browser b = Login("ann");
  for (const auto& [route, body] : {std::pair{"getdatamapwaves", Body(Waves(""))}, std::pair{"getdatamapsummary", Body(Years({kYear}))}}) {
    SCOPED_TRACE(route);
    const std::string target = std::string("/rud-ev/map/") + route;
    for (auto rule : {failing_store::FailEvery("READ", "MasterTask"), failing_store::FailNth("READ", "MasterTask", 1)}) {
      // Declared inside the loop, so the injected failure ends with each pass and no longer
      // applies to the request after the loop.
      failing_store::FailOperations failing(rule);
      Answer a = Post(b, target, body);
      ASSERT_TRUE(a.json.IsMap()) << a.body;
      const M r = a.json.AsM();
      EXPECT_TRUE(r.Get("IsError").Bool()) << a.body;
      EXPECT_EQ(r.GetString("Message"), "injected failure") << a.body;
      EXPECT_EQ(r.GetInt("Total"), 0) << a.body;
      EXPECT_EQ(r.Get("Data").Len(), 0u) << a.body;
    }
    // The same request must bring data again, which shows that a failure leaves nothing behind
    // that blocks the route.
    EXPECT_FALSE(Data(Post(b, target, body)).empty());
  }
}

TEST_F(MapData, WithoutASessionNothingIsRead) {
  Browser none;
  // This hook is a watcher: it returns false for every operation, and fails the test as soon as it
  // is told of one on MasterTask. It has to be in place before the first request.
  failing_store::FailOperations failing([](const std::string& kind, const std::string& table) {
    if (table == "MasterTask") ADD_FAILURE() << kind << " " << table << " read without a session";
    return false;
  });
  for (const char* route : {"getdatamapwaves", "getdatamapsummary", "getdatamapwavestotal", "getdataganttflat"}) {
    Answer a = Post(none, std::string("/rud-ev/map/") + route, "{}");
    // Searches the raw text, so the check does not depend on the rest of the answer's shape.
    EXPECT_NE(a.body.find("\"IsError\":true"), std::string::npos) << a.body;
  }
}

}  // namespace
}  // namespace rudev_map_test
