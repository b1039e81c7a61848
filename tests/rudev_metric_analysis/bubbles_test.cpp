// The bubble chart's data routes over HTTP on rud-ev's loopback server against the embedded store, over
// rows staged and then published to live through the publish route: the sums per bubble, the period
// kinds of a range, the country, region and "Exits" rules of each route, the grouping field, the
// refusals before any query, store failures and the session gate.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "apps/rud-ev/controllers/metricanalysis/metric_analysis_controller.h"
#include "failing_store/failing_store.h"
#include "rudev_metric_upload/app_rows.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"

namespace rudev_metric_analysis_test {
namespace {

using rudev_controllers_test::Answer;
using rudev_controllers_test::Browser;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

// Takes one period in "Date", for example 201703. The range route takes "YearStart", "YearFinish"
// and "DateMode" instead and answers a list of periods, each with its own bubbles.
constexpr const char* kSingle = "/rud-ev/metricanalysis/getdatabubble";
constexpr const char* kRange = "/rud-ev/metricanalysis/getdatabubblerangeyear";

// {x, y, size} by the bubble's "country".
using Bubbles = std::map<std::string, std::vector<double>>;

// The rows are staged and published once for the suite. The tests only read them, so they can run
// in any order and share the same expected sums.
class BubblesTest : public rudev_controllers_test::AppRows {
 protected:
  // This static function hides the base's, so the server's own set-up has to be called explicitly,
  // and first. The rights on the staging area are given before the login, since the rows go live
  // through the publish route.
  static void SetUpTestSuite() {
    ServerTest::SetUpTestSuite();
    ClearRights();
    AddRights("RB_USER", "RBMETRICVALIDATION", "/stagingarea/default", M{{"read", true}, {"update", true}}, M(), M());
    // Emptied first so that the count of published rows at the end is exact.
    for (const char* t : {"BusinessMetricsDataTemp", "BusinessMetricsData", "BusinessDriverL1"}) Clear(t);
    // Declares the four metric ids that the staged rows below refer to, in one driver document.
    List metrics;
    for (const char* id : {"BMX", "BMY", "BMS", "BMZ"})
      metrics.push_back(Value(M{{"id", Value(id)}, {"DataPoint", Value(id)}, {"MetricType", "NUMERIC"},
                                {"valuetype", int64_t{1}}, {"type", "period"}}));
    Insert("BusinessDriverL1", M{{"_id", int64_t{1}}, {"name", "Growth"}, {"businessmetric", Value(metrics)}});
    // March 2017: Malaysia has the horizontal metric only; Zambia is of "Exits".
    Stage("BMX", "SG", "Singapore", "ASA", 201703, 10);
    Stage("BMY", "SG", "Singapore", "ASA", 201703, 7);
    Stage("BMS", "SG", "Singapore", "ASA", 201703, 3);
    Stage("BMX", "MY", "Malaysia", "ASA", 201703, 4);
    Stage("BMX", "KE", "Kenya", "AME", 201703, 5);
    Stage("BMY", "KE", "Kenya", "AME", 201703, 2);
    Stage("BMS", "KE", "Kenya", "AME", 201703, 1);
    Stage("BMX", "ZM", "Zambia", "Exits", 201703, 8);
    Stage("BMY", "ZM", "Zambia", "Exits", 201703, 1);
    Stage("BMS", "ZM", "Zambia", "Exits", 201703, 1);
    // The three decoys carry 100, far above the real figures: if the FX, month or metric filter
    // let one through, Singapore's 10 would visibly change.
    Stage("BMX", "SG", "Singapore", "ASA", 201703, 100, "respective");  // another FX
    Stage("BMX", "SG", "Singapore", "ASA", 201702, 100);                // another month
    Stage("BMZ", "SG", "Singapore", "ASA", 201703, 100);                // another metric
    // One value in a quarter, a half year, the full year and a month of 2018.
    Stage("BMX", "SG", "Singapore", "ASA", 201715, 20);
    Stage("BMX", "SG", "Singapore", "ASA", 201720, 30);
    Stage("BMX", "SG", "Singapore", "ASA", 201718, 40);
    Stage("BMX", "KE", "Kenya", "AME", 201801, 6);
    Browser b = Login("ann");
    // Publishing with preview off moves the staged values to the live table that both bubble
    // routes read.
    Answer a = Post(b, "/rud-ev/stagingarea/publishtoscorecard", M{{"IsPreviewMode", false}}.ToBytes());
    ASSERT_EQ(a.status, 200) << a.body;
    ASSERT_EQ(a.json.AsM().GetString("Status"), "OK") << a.body;
    // 10 rows of March 2017, 3 decoys and 4 other periods make 17; a row lost in publishing stops
    // the suite here and not in a puzzling sum later. The call is qualified because plain AppRows
    // names the base class in this scope.
    ASSERT_EQ(ServerTest::AppRows("BusinessMetricsData").size(), 17u);
  }

  // A staged value as the upload stores it (one scenario figure is enough here).
  static void Stage(const std::string& bm, const std::string& code, const std::string& country, const std::string& major,
                    int64_t period, double actual, const std::string& fx = "constant") {
    // The key joins metric, country code, period and FX, as in "BMX|SG|201703|constant". The rows
    // staged above differ in at least one of these, so no two share a key. Year and month are
    // split from the period: 201703 gives 2017 and 3, and the quarter 201715 gives 2017 and 15.
    const std::string key = bm + "|" + code + "|" + std::to_string(period) + "|" + fx;
    Insert("BusinessMetricsDataTemp",
           M{{"_id", Value(toolkit::ObjectId::New())}, {"keyid", Value(key)}, {"bmid", Value(bm)},
             {"countrycode", Value(code)}, {"country", Value(country)}, {"majorregion", Value(major)},
             {"region", Value(major)}, {"year", Value(period / 100)}, {"month", Value(period % 100)},
             {"shortperiodnumber", Value(period)}, {"fx", Value(fx)}, {"actual", Value(actual)},
             {"budget", Value(0.0)}, {"forecast", Value(0.0)}});
  }

  // "Scenario" carries the name of the field to group by, such as "country" or "majorregion". The
  // FX is fixed to "constant", which leaves out the one "respective" row.
  static M Body(const std::string& scenario, const std::string& x = "BMX", const std::string& y = "BMY",
                const std::string& size = "BMS") {
    return M{{"XAxis", Value(x)}, {"YAxis", Value(y)}, {"BubbleSize", Value(size)}, {"Scenario", Value(scenario)},
             {"FX", "constant"}};
  }
  // Both years are included: 2017 to 2018 by month gives 24 periods.
  static M RangeBody(const std::string& scenario, const std::string& mode, int64_t from, int64_t to) {
    M body = Body(scenario);
    body.Set("DateMode", Value(mode));
    body.Set("YearStart", Value(from));
    body.Set("YearFinish", Value(to));
    return body;
  }
  // Status 200 alone does not mean success, because refusals and store failures also come with
  // 200; "IsError" tells them apart.
  static M Ok(const Answer& a) {
    EXPECT_EQ(a.status, 200) << a.body;
    if (!a.json.IsMap()) return M();
    EXPECT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
    return a.json.AsM();
  }
  // The counterpart of Ok: it expects "IsError" to be set and returns the message. An answer that
  // is no map gives a text that matches none of the expected messages.
  static std::string Failure(const Answer& a) {
    EXPECT_EQ(a.status, 200) << a.body;
    if (!a.json.IsMap()) return "(no answer)";
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << a.body;
    return a.json.AsM().GetString("Message");
  }
  // Turns the rows into a map, so comparisons do not depend on the order of the bubbles. As a map
  // would hide a repeated group, duplicates are reported first. The group key is read from
  // "country" whatever field was grouped by, and must equal "_id".
  static Bubbles ByCountry(const Value& rows) {
    Bubbles out;
    if (!rows.IsList()) return out;
    for (const Value& r : rows.Items()) {
      const M m = r.AsM();
      const std::string name = m.Get("country").IsNil() ? "(null)" : m.GetString("country");
      EXPECT_FALSE(out.count(name)) << "two bubbles of " << name;
      EXPECT_EQ(toolkit::Jsonify(m.Get("_id")), toolkit::Jsonify(m.Get("country")));
      out[name] = {m.GetFloat64("x"), m.GetFloat64("y"), m.GetFloat64("size")};
    }
    return out;
  }
  // Takes the body by value, so setting the date does not change the caller's copy.
  static Bubbles Single(Browser& b, M body, int64_t date = 201703) {
    body.Set("Date", Value(date));
    return ByCountry(Ok(Post(b, kSingle, body.ToBytes())).Get("Data"));
  }
  // The period rows of a range: period text to its bubbles, in the answer's order.
  static std::vector<std::pair<std::string, Bubbles>> Range(Browser& b, const M& body) {
    // A vector of pairs and not a map, so the order of the periods and any repeated period stay
    // visible to the tests.
    std::vector<std::pair<std::string, Bubbles>> out;
    const Value data = Ok(Post(b, kRange, body.ToBytes())).Get("Data");
    EXPECT_TRUE(data.IsList()) << toolkit::Jsonify(data);
    if (!data.IsList()) return out;
    for (const Value& item : data.Items()) {
      // A period without values must still carry an empty list, not null.
      EXPECT_TRUE(item.AsM().Get("data").IsList()) << toolkit::Jsonify(item);
      out.emplace_back(item.AsM().GetString("ShortPeriod"), ByCountry(item.AsM().Get("data")));
    }
    return out;
  }
  // Picks March out of a monthly range. A missing period is reported as a failure, so an expected
  // empty result means that the filter matched nothing, not that the period was absent.
  static Bubbles RangeMarch(Browser& b, M body) {
    for (auto& [period, bubbles] : Range(b, body))
      if (period == "201703") return bubbles;
    ADD_FAILURE() << "no period 201703";
    return {};
  }
};

TEST_F(BubblesTest, OnePeriodSumsEachMetricIntoItsAxisPerCountryAndKeepsExits) {
  Browser b = Login("ann");
  // Malaysia has no row of BMY or BMS, so those two sums are 0.
  EXPECT_EQ(Single(b, Body("country")), (Bubbles{{"Singapore", {10, 7, 3}},
                                                 {"Malaysia", {4, 0, 0}},
                                                 {"Kenya", {5, 2, 1}},
                                                 {"Zambia", {8, 1, 1}}}));
  // One metric on all three axes: the same row must count for x, y and size, not just for the
  // first axis that matches.
  EXPECT_EQ(Single(b, Body("country", "BMX", "BMX", "BMX")),
            (Bubbles{{"Singapore", {10, 10, 10}}, {"Malaysia", {4, 4, 4}}, {"Kenya", {5, 5, 5}}, {"Zambia", {8, 8, 8}}}));
  // ASA adds Singapore and Malaysia, 10 + 4 = 14 on x. Zambia stays as "Exits", which the range
  // route would leave out.
  EXPECT_EQ(Single(b, Body("majorregion")), (Bubbles{{"ASA", {14, 7, 3}}, {"AME", {5, 2, 1}}, {"Exits", {8, 1, 1}}}));
  // A field that no stored value has: every value in one bubble whose key is null.
  EXPECT_EQ(Single(b, Body("nosuchfield")), (Bubbles{{"(null)", {27, 10, 5}}}));
  // A period without stored rows answers no bubbles, not bubbles of zeros.
  EXPECT_EQ(Single(b, Body("country"), 201701), Bubbles{});
}

// A group without a row of a metric is told from one whose value is 0: the rows of each axis's metric
// are counted, and the page draws no bubble for a missing value and lists it as "–".
TEST_F(BubblesTest, EachBubbleCountsTheRowsOfItsThreeMetrics) {
  Browser b = Login("ann");
  M body = Body("country");
  body.Set("Date", Value(int64_t{201703}));
  std::map<std::string, std::string> counts;
  // Reads the raw answer because ByCountry drops the counts. Malaysia's "1/0/0" says that its y
  // and size of 0 come from missing rows.
  const Value data = Ok(Post(b, kSingle, body.ToBytes())).Get("Data");
  ASSERT_TRUE(data.IsList());
  for (const Value& r : data.Items()) {
    const M m = r.AsM();
    counts[m.GetString("country")] = std::to_string(m.GetInt("xn")) + "/" + std::to_string(m.GetInt("yn")) + "/" +
                                     std::to_string(m.GetInt("sizen"));
  }
  EXPECT_EQ(counts, (std::map<std::string, std::string>{
                        {"Singapore", "1/1/1"}, {"Malaysia", "1/0/0"}, {"Kenya", "1/1/1"}, {"Zambia", "1/1/1"}}));
}

TEST_F(BubblesTest, OnePeriodFiltersCountriesByNameAndRegionsWhateverTheGrouping) {
  struct Case {
    const char* what;
    const char* scenario;
    std::vector<std::string> countries, regions;
    Bubbles expected;
  };
  // On this route "Countries" is matched against the country's name even when the grouping is by
  // code, so "SG" finds nothing. Names and regions must both hold: Kenya and Malaysia within ASA
  // leave just Malaysia. "Exits" is an ordinary region here.
  const Case cases[] = {
      {"a country name", "country", {"Singapore"}, {}, {{"Singapore", {10, 7, 3}}}},
      {"a country code matches no name", "country", {"SG"}, {}, {}},
      {"names grouped by code", "countrycode", {"Kenya", "Zambia"}, {}, {{"KE", {5, 2, 1}}, {"ZM", {8, 1, 1}}}},
      {"a region", "country", {}, {"ASA"}, {{"Singapore", {10, 7, 3}}, {"Malaysia", {4, 0, 0}}}},
      {"Exits as a region", "majorregion", {}, {"Exits"}, {{"Exits", {8, 1, 1}}}},
      {"both", "country", {"Kenya", "Malaysia"}, {"ASA"}, {{"Malaysia", {4, 0, 0}}}},
  };
  Browser b = Login("ann");
  // Both lists are sent even when empty, so the cases also show that an empty list means no
  // filter.
  for (const Case& c : cases) {
    M body = Body(c.scenario);
    List countries, regions;
    for (const auto& t : c.countries) countries.push_back(Value(t));
    for (const auto& t : c.regions) regions.push_back(Value(t));
    body.Set("Countries", Value(countries));
    body.Set("Regions", Value(regions));
    EXPECT_EQ(Single(b, body), c.expected) << c.what;
  }
}

TEST_F(BubblesTest, ARangeAnswersEachPeriodOfItsKindInOrder) {
  // Pads the month to two digits, so January 2017 is "201701" and not "20171".
  auto months = [](int year) {
    std::vector<std::string> out;
    for (int m = 1; m <= 12; ++m) out.push_back(std::to_string(year) + (m < 10 ? "0" : "") + std::to_string(m));
    return out;
  };
  std::vector<std::string> twoYears = months(2017);
  for (const auto& m : months(2018)) twoYears.push_back(m);
  struct Case {
    const char* mode;
    int64_t from, to;
    std::vector<std::string> periods;
    std::map<std::string, double> x;  // the horizontal sum of all bubbles of some periods
  };
  // The last two digits give the kind of period: 01 to 12 months, 13 to 16 quarters, 18 the full
  // year, 19 and 20 the half years. A mode that is not recognised gives one period per year ending
  // in 00; the match is case-sensitive, so "monthly" falls there too. Years in reverse order give
  // an empty list. March sums to 10 + 4 + 5 = 19, as Zambia's 8 is left out as "Exits".
  const Case cases[] = {
      {"Monthly", 2017, 2018, twoYears, {{"201703", 19}, {"201702", 100}, {"201801", 6}, {"201701", 0}}},
      {"Quarterly", 2017, 2017, {"201713", "201714", "201715", "201716"}, {{"201715", 20}, {"201713", 0}}},
      {"Half Year", 2017, 2017, {"201719", "201720"}, {{"201720", 30}, {"201719", 0}}},
      {"Fiscal Year", 2017, 2017, {"201718"}, {{"201718", 40}}},
      {"Weekly", 2017, 2018, {"201700", "201800"}, {{"201700", 0}, {"201800", 0}}},
      {"monthly", 2017, 2017, {"201700"}, {}},
      {"Monthly", 2018, 2017, {}, {}},
  };
  Browser b = Login("ann");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.from) + "-" + std::to_string(c.to));
    std::vector<std::string> periods;
    std::map<std::string, double> x;
    for (const auto& [period, bubbles] : Range(b, RangeBody("country", c.mode, c.from, c.to))) {
      periods.push_back(period);
      double sum = 0;
      for (const auto& [name, v] : bubbles) sum += v[0];
      x[period] = sum;
    }
    // Vector equality checks the order as well as the set of periods. It also backs the sums
    // below, where x[period] would yield 0 for a period that was never answered.
    EXPECT_EQ(periods, c.periods);
    for (const auto& [period, sum] : c.x) EXPECT_EQ(x[period], sum) << period;
  }
}

TEST_F(BubblesTest, ARangeFiltersCodesOnlyByCountryAndLeavesOutExitsUnlessRegionsAreGiven) {
  struct Case {
    const char* what;
    const char* scenario;
    std::vector<std::string> countries, regions;
    Bubbles expected;
  };
  // Here "Countries" holds codes and counts only when grouping by "country"; "Regions" counts only
  // when grouping by "majorregion". The "Exits" rule is separate: it holds even when ZM or "Exits"
  // is asked for by name, but regions given with another grouping switch it off without filtering,
  // so Zambia's bubble appears.
  const Case cases[] = {
      {"no filter: no Exits", "country", {}, {}, {{"Singapore", {10, 7, 3}}, {"Malaysia", {4, 0, 0}}, {"Kenya", {5, 2, 1}}}},
      {"by region: no Exits", "majorregion", {}, {}, {{"ASA", {14, 7, 3}}, {"AME", {5, 2, 1}}}},
      {"a country code", "country", {"SG", "ZM"}, {}, {{"Singapore", {10, 7, 3}}}},
      {"a country name matches no code", "country", {"Singapore"}, {}, {}},
      {"codes count only by country", "countrycode", {"SG"}, {}, {{"SG", {10, 7, 3}}, {"MY", {4, 0, 0}}, {"KE", {5, 2, 1}}}},
      {"regions by region, still without Exits", "majorregion", {}, {"ASA", "Exits"}, {{"ASA", {14, 7, 3}}}},
      {"regions by country: neither filter nor Exits rule", "country", {}, {"ASA"},
       {{"Singapore", {10, 7, 3}}, {"Malaysia", {4, 0, 0}}, {"Kenya", {5, 2, 1}}, {"Zambia", {8, 1, 1}}}},
  };
  Browser b = Login("ann");
  for (const Case& c : cases) {
    M body = RangeBody(c.scenario, "Monthly", 2017, 2017);
    List countries, regions;
    for (const auto& t : c.countries) countries.push_back(Value(t));
    for (const auto& t : c.regions) regions.push_back(Value(t));
    body.Set("Countries", Value(countries));
    body.Set("Regions", Value(regions));
    // Compares March alone, where all the countries of the suite have values.
    EXPECT_EQ(RangeMarch(b, body), c.expected) << c.what;
  }
}

TEST_F(BubblesTest, EachRouteSendsTheFourStagesWithAWholeNumberZero) {
  // The same parameters feed both builders. The single route takes its period from Date, while the
  // range route is handed one period per call, so it builds a pipeline for each.
  rudev::controllers::metricanalysis::MetricAnalysisParam p;
  p.XAxis = "BMX";
  p.YAxis = "BMY";
  p.BubbleSize = "BMS";
  p.Scenario = "country";
  p.FX = "constant";
  p.Date = 201703;
  p.Countries = {"Kenya"};
  for (const List& pipeline : {rudev::controllers::metricanalysis::SingleBubblePipeline(p),
                               rudev::controllers::metricanalysis::RangeBubblePipeline(p, 201703)}) {
    // The stages are match, project, group and project; the size is asserted because they are
    // indexed below.
    ASSERT_EQ(pipeline.size(), 4u);
    const M project = pipeline[1].AsM().Get("$project").AsM();
    for (const char* axis : {"x", "y", "value"}) {
      // The third part of a $cond is what a row of another metric adds to this axis. Its kind is
      // checked besides its value, so that a floating-point zero does not take its place.
      const List cond = project.Get(axis).AsM().Get("$cond").Items();
      ASSERT_EQ(cond.size(), 3u) << axis;
      EXPECT_EQ(cond[2].Kind(), toolkit::Kind::Int64) << axis;
      EXPECT_EQ(cond[2].Int(), 0) << axis;
    }
    // The bubble size travels as "value" and "valuen" through the group stage; the last stage
    // renames them to "size" and "sizen" and copies the group key into "country". The expected
    // texts list their keys in alphabetical order.
    EXPECT_EQ(toolkit::Jsonify(pipeline[2]),
              R"({"$group":{"_id":"$country","value":{"$sum":"$value"},"valuen":{"$sum":"$valuen"},"x":{"$sum":"$x"},)"
              R"("xn":{"$sum":"$xn"},"y":{"$sum":"$y"},"yn":{"$sum":"$yn"}}})");
    EXPECT_EQ(toolkit::Jsonify(pipeline[3]),
              R"({"$project":{"country":"$_id","size":"$value","sizen":"$valuen","x":1,"xn":1,"y":1,"yn":1}})");
  }
  // The same "Kenya" is matched against "country" on the single route and against "countrycode" on
  // the range route, which also adds the "Exits" condition.
  EXPECT_EQ(toolkit::Jsonify(rudev::controllers::metricanalysis::SingleBubblePipeline(p)[0]),
            R"({"$match":{"bmid":{"$in":["BMX","BMY","BMS"]},"country":{"$in":["Kenya"]},"fx":"constant",)"
            R"("shortperiodnumber":201703}})");
  EXPECT_EQ(toolkit::Jsonify(rudev::controllers::metricanalysis::RangeBubblePipeline(p, 201801)[0]),
            R"({"$match":{"bmid":{"$in":["BMX","BMY","BMS"]},"countrycode":{"$in":["Kenya"]},"fx":"constant",)"
            R"("majorregion":{"$ne":"Exits"},"shortperiodnumber":201801}})");
  // Regions by major region: both conditions on "majorregion" under "$and"; by another field none.
  p.Regions = {"ASA"};
  p.Scenario = "majorregion";
  // Countries still holds "Kenya" from above, yet no condition on it appears, since codes count
  // only when grouping by "country". The two region conditions need "$and" because a map can hold
  // the key "majorregion" once.
  EXPECT_EQ(toolkit::Jsonify(rudev::controllers::metricanalysis::RangeBubblePipeline(p, 201801)[0].AsM().Get("$match")),
            R"({"$and":[{"majorregion":{"$in":["ASA"]}},{"majorregion":{"$ne":"Exits"}}],)"
            R"("bmid":{"$in":["BMX","BMY","BMS"]},"fx":"constant","shortperiodnumber":201801})");
}

TEST_F(BubblesTest, AGroupingFieldThatIsNoPlainNameIsRefusedBeforeAnyQuery) {
  Browser b = Login("ann");
  // Every read of the values fails: a refusal that ran a query would answer the injected failure.
  failing_store::FailOperations failing(
      [](const std::string&, const std::string& table) { return table == "BusinessMetricsData"; });
  // The field name is put behind a "$" to form the group key, so "$country" would become
  // "$$country", which an aggregation reads as a variable and not as a field; an empty name would
  // leave a bare "$".
  for (const char* scenario : {"", "$$ROOT", "$country", "$"}) {
    // Written as JSON so that the empty name shows as a pair of quotes in the trace.
    SCOPED_TRACE(toolkit::Jsonify(Value(std::string(scenario))));
    M single = Body(scenario);
    single.Set("Date", int64_t{201703});
    for (const auto& [route, body] : {std::pair{kSingle, single}, std::pair{kRange, RangeBody(scenario, "Monthly", 2017, 2017)}})
      EXPECT_NE(Failure(Post(b, route, body.ToBytes())).find("field name"), std::string::npos) << route;
  }
  // NUL inside the text, as JSON writes it.
  const std::string nul = R"({"XAxis":"BMX","YAxis":"BMY","BubbleSize":"BMS","FX":"constant","Date":201703,)"
                          R"("YearStart":2017,"YearFinish":2017,"DateMode":"Monthly","Scenario":"country\u0000x"})";
  for (const char* route : {kSingle, kRange})
    EXPECT_NE(Failure(Post(b, route, nul)).find("field name"), std::string::npos) << route;
}

TEST_F(BubblesTest, AFailingPipelineAnswersTheFailureAndTheNextRequestIsServed) {
  Browser b = Login("ann");
  // Built before the failures are switched on; each injected failure lasts until the end of its
  // block.
  M single = Body("country");
  single.Set("Date", int64_t{201703});
  {
    failing_store::FailOperations failing(failing_store::FailEvery("READ", "BusinessMetricsData"));
    EXPECT_EQ(Failure(Post(b, kSingle, single.ToBytes())), "injected failure");
    EXPECT_EQ(Failure(Post(b, kRange, RangeBody("country", "Quarterly", 2017, 2017).ToBytes())), "injected failure");
  }
  {
    // The third of four periods fails: the two rows before are dropped.
    failing_store::FailOperations failing(failing_store::FailNth("READ", "BusinessMetricsData", 3));
    // A quarterly range of one year reads the store once per period, so the third read belongs to
    // "201715".
    const Answer a = Post(b, kRange, RangeBody("country", "Quarterly", 2017, 2017).ToBytes());
    EXPECT_EQ(Failure(a), "injected failure");
    // The answer is all or nothing: no period row may stand beside the error, or a reader could
    // take a partial range for a complete one.
    EXPECT_EQ(a.body.find("ShortPeriod"), std::string::npos) << a.body;
  }
  // With both failure blocks closed, the routes answer in full again: four countries for the month
  // and four quarters for the year.
  EXPECT_EQ(Single(b, Body("country")).size(), 4u);
  EXPECT_EQ(Range(b, RangeBody("country", "Quarterly", 2017, 2017)).size(), 4u);
}

TEST_F(BubblesTest, AnUnboundedRangeIsRefusedAndAMalformedPayloadAnswersItsDecodeError) {
  Browser b = Login("ann");
  // Each period costs a read, so a span like this by month would mean about twelve billion of
  // them; it has to be refused by its years before the loop starts.
  EXPECT_NE(Failure(Post(b, kRange, RangeBody("country", "Monthly", 1, 1000000000).ToBytes())).find("at most 50 years"),
            std::string::npos);
  // The boundary itself is allowed: 1968 to 2017 with both ends counted is exactly 50 years, and a
  // fiscal year gives one row per year.
  EXPECT_EQ(Range(b, RangeBody("country", "Fiscal Year", 1968, 2017)).size(), 50u);
  // "Date" is a number, so a month's name fails to decode. Searching with rfind from position 0
  // can match only at the very start, which makes it a prefix check.
  for (const char* route : {kSingle, kRange})
    EXPECT_EQ(Failure(Post(b, route, R"({"Date":"March"})")).rfind("Payload Decode Error: ", 0), 0u) << route;
}

TEST_F(BubblesTest, WithoutASessionNeitherRouteAnswersData) {
  // A browser that never logs in, so its requests carry no session.
  Browser none;
  M single = Body("country");
  single.Set("Date", int64_t{201703});
  for (const auto& [route, body] : {std::pair{kSingle, single}, std::pair{kRange, RangeBody("country", "Monthly", 2017, 2017)}}) {
    // The status is left unchecked here, unlike in Failure. What counts is that the body holds
    // neither a country nor a period row and that the answer is still a map marked as an error.
    const Answer a = Post(none, route, body.ToBytes());
    EXPECT_EQ(a.body.find("Singapore"), std::string::npos) << a.body;
    EXPECT_EQ(a.body.find("ShortPeriod"), std::string::npos) << a.body;
    ASSERT_TRUE(a.json.IsMap()) << a.body;
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << a.body;
  }
}

}  // namespace
}  // namespace rudev_metric_analysis_test
