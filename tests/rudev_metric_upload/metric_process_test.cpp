// rud-ev's processing of reviewed upload rows over HTTP on the controller fixture against the embedded
// store: the staged records of each value (keys, periods, geography, scenarios, replace and append),
// the hand-out order of the jobs of one key under 100 workers, a failed write staging none of the values, the
// mirroring of "na" values of numeric metrics, the right; and both roll-ups called on the controller.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "apps/rud-ev/controllers/metricupload/metric_process.h"
#include "apps/rud-ev/controllers/metricupload/metric_upload_controller.h"
#include "apps/rud-ev/webext/startup_jobs.h"
#include "failing_store/failing_store.h"
#include "rudev_controllers/fixture.h"
#include "rudev_metric_upload/app_rows.h"
#include "toolkit/m.h"
#include "toolkit/text_case.h"

namespace rudev_controllers_test {
namespace {

using rudev::controllers::MetricUploadController;
using toolkit::List;
using toolkit::LowerText;
using toolkit::M;
using toolkit::Value;

// Drives the processing of uploaded metric rows and compares the records it leaves in this
// collection. UploadRow builds the request rows, Process posts them with their filter lists, and
// Staged or StagedOf reads the result back by keyid, whose parts are metric, country, period with
// year, and FX word. The roll-up tests stage country rows with StageRow and call the controller's
// functions directly. Region and GLOBAL totals are made for metrics that Define has marked
// isrollup, so tests without Define see the uploaded values and their twins alone.
const char* const kStaged = "BusinessMetricsDataTemp";

// An uploaded row as the reading route answers it: the 27 keys, the periods given, every other value "".
M UploadRow(const std::string& type, const std::string& metric, const std::string& country,
            const std::string& scenario, const std::string& fx, const std::map<std::string, std::string>& values,
            const std::string& reporting = "Mar", const std::string& year = "2017") {
  M row{{"UploadType", Value(type)}, {"Metric", Value(metric)},   {"Country", Value(country)},
        {"Scenario", Value(scenario)}, {"Year", Value(year)},     {"Fx", Value(fx)},
        {"ReportingMonth", Value(reporting)}};
  // Every period is blanked first and the given ones are laid over it; in the other order the
  // blanks would wipe the values. A blank period stages nothing, so a test names just the periods
  // it is about.
  for (const std::string& p : rudev::controllers::UploadPeriodNames()) row.Set(p, Value(std::string()));
  for (const auto& [p, v] : values) row.Set(p, Value(v));
  return row;
}

List Texts(std::initializer_list<const char*> texts) {
  List out;
  for (const char* t : texts) out.push_back(Value(std::string(t)));
  return out;
}

// Fixture with one upload right, an empty staging collection, no metric definitions and five
// region records. Two of those records are odd on purpose of the geography checks: one has the
// code GLOBAL, the other an empty region.
class MetricProcess : public AppRows {
 protected:
  void SetUp() override {
    AppRows::SetUp();
    ClearRights();
    // The right belongs to RB_USER, the role under which ann's requests pass. Tests that also
    // upload as ada add the same right for RB_ADMIN themselves.
    AddRights("RB_USER", "RBMETRICUPLOAD", "/metricupload/default", M{{"read", true}, {"upload", true}}, M(), M());
    for (const char* t : {kStaged, "Region", "BusinessDriverL1"}) Clear(t);
    Insert("Region", M{{"_id", "r1"}, {"CountryCode", "SG"}, {"Major_Region", "ASA ex THPH"}, {"Region", "ASEAN"},
                       {"Country", "Singapore"}});
    Insert("Region", M{{"_id", "r2"}, {"CountryCode", "UAE"}, {"Major_Region", "AME"}, {"Region", "Middle East"},
                       {"Country", "United Arab Emirates"}});
    Insert("Region", M{{"_id", "r3"}, {"CountryCode", "KE"}, {"Major_Region", "AME"}, {"Region", "Africa"},
                       {"Country", "Kenya"}});
    // A master record whose code is the word GLOBAL but whose geography says otherwise. A staged
    // GLOBAL row must still carry GLOBAL in all four geography fields and not "Elsewhere", "Other"
    // or "World".
    Insert("Region", M{{"_id", "r4"}, {"CountryCode", "GLOBAL"}, {"Major_Region", "Elsewhere"}, {"Region", "Other"},
                       {"Country", "World"}});
    // The country is known but its region is empty; its staged row then falls back to the code
    // NOREG for major region, region and country, as an unknown code does.
    Insert("Region", M{{"_id", "r5"}, {"CountryCode", "NOREG"}, {"Major_Region", "AME"}, {"Region", ""},
                       {"Country", "No region"}});
  }
  // Each call adds a category of its own holding a single metric. The metric's key in the
  // definition is "id", while the staged records call it "bmid".
  static void Define(const std::string& id, bool rollup, const std::string& type = "PERCENTAGE") {
    // The counter runs on across calls and tests, so two definitions in one test never share an
    // _id.
    static int next = 100;
    Insert("BusinessDriverL1",
           M{{"_id", int64_t{next++}},
             {"name", "Category"},
             {"businessmetric", Value(List{Value(M{{"id", Value(id)}, {"isrollup", rollup}, {"MetricType", Value(type)}})})}});
  }
  // Posts the rows with the four filter lists, any of which may be empty, and returns the answer
  // map. Status 200 is expected of refused and failed processings too, so callers read the outcome
  // from IsError, Message and Data.
  static M Process(Browser& b, const std::vector<M>& rows, const List& metrics, const List& countries,
                   const List& years, const List& fxs) {
    List data;
    for (const M& r : rows) data.push_back(Value(r));
    const M body{{"Data", Value(data)}, {"Metrics", Value(metrics)}, {"Countries", Value(countries)},
                 {"Years", Value(years)}, {"FXs", Value(fxs)}, {"Region", Value(List())}};
    Answer a = Post(b, "/rud-ev/metricupload/processuploadedmetricdata", body.ToBytes());
    EXPECT_EQ(a.status, 200) << a.body;
    return a.json.IsMap() ? a.json.AsM() : M();
  }
  // The staged records by key; a key stored twice fails the test.
  static std::map<std::string, M> Staged() {
    std::map<std::string, M> out;
    for (const M& r : ServerTest::AppRows(kStaged)) {
      const std::string key = r.GetString("keyid");
      // The check does not stop the test: a second record of the key is reported and then replaces
      // the first in the map. Tests that need to see both use StagedOf.
      EXPECT_FALSE(out.count(key)) << "two records of " << key;
      out[key] = r;
    }
    return out;
  }
  // Returns every record of a key as a list, so a test can assert that a second write updated the
  // record instead of adding another.
  static std::vector<M> StagedOf(const std::string& key) {
    std::vector<M> out;
    for (const M& r : ServerTest::AppRows(kStaged))
      if (r.GetString("keyid") == key) out.push_back(r);
    return out;
  }
  // Calling the controller directly on the embedded store skips the route, so no login, right or
  // request body is involved in the roll-up tests.
  static MetricUploadController Controller() { return MetricUploadController(base_); }
  // A staged country row as the upload stores it.
  static void StageRow(const std::string& id, const std::string& bm, const std::string& code, const std::string& major,
                       int64_t year, int64_t spn, const std::string& fx, double actual, double budget,
                       double forecast, const std::string& key = "") {
    // Without a key the record is stored under its bare id, which no total's key can equal, so a
    // roll-up adds its own records beside it. A key is passed where the record must be found
    // again, as a total to overwrite or an NA value to mirror. Month is the period's last two
    // digits, 13 for 201713, and the stamp is the year followed by 3, 20173 for 2017.
    Insert(kStaged, M{{"_id", Value(toolkit::ObjectId::New())}, {"keyid", Value(key.empty() ? id : key)}, {"bmid", Value(bm)},
                      {"countrycode", Value(code)}, {"majorregion", Value(major)}, {"region", Value(major)},
                      {"country", Value(code)}, {"year", Value(year)}, {"shortperiodnumber", Value(spn)},
                      {"month", Value(spn % 100)}, {"fx", Value(fx)}, {"actual", Value(actual)},
                      {"budget", Value(budget)}, {"forecast", Value(forecast)}, {"latestyearmonth", Value(year * 10 + 3)}});
  }
};

TEST(MetricProcessLists, RemoveDuplicatesKeepsFirstOccurrencesInOrder) {
  using rudev::controllers::removeDuplicates;
  EXPECT_EQ(removeDuplicates({"a", "a", "b", "a"}), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(removeDuplicates({}), std::vector<std::string>{});
  // The search is exact in letter case: "b" is found and "B" is not.
  EXPECT_TRUE(rudev::controllers::stringInSlice("b", {"a", "b"}));
  EXPECT_FALSE(rudev::controllers::stringInSlice("B", {"a", "b"}));
}

// The text after the last separator is swapped when it equals an entry of the list exactly, letter
// case included. In "BM1|CONSTANT|NA" with NA listed, the last part changes and the CONSTANT in
// the middle stays. An empty last part matches nothing.
TEST(MetricProcessLists, WithFxPartReplacesOnlyAListedLastPart) {
  using rudev::controllers::WithFxPart;
  const std::vector<std::string> mirrored{"CONSTANT", "RESPECTIVE"};
  struct Case {
    std::string key;
    std::vector<std::string> from;
    std::string to;
    // Decides about a key with no separator at all: "NA" counts as its own last part and becomes
    // "CONSTANT" when this is true, and stays "NA" when it is false. Keys with separators are
    // treated alike either way.
    bool bare;
    std::string want;
  } cases[] = {
      {"BM1|GLOBAL|CONSTANT", mirrored, "NA", true, "BM1|GLOBAL|NA"},
      {"BM1|A|B|RESPECTIVE", mirrored, "NA", false, "BM1|A|B|NA"},
      {"BM1|GLOBAL|NA", mirrored, "CONSTANT", true, "BM1|GLOBAL|NA"},
      {"BM1|GLOBAL|constant", mirrored, "NA", true, "BM1|GLOBAL|constant"},
      {"BM1|CONSTANT|NA", {"NA"}, "RESPECTIVE", true, "BM1|CONSTANT|RESPECTIVE"},
      {"BM1|GLOBAL|", {"NA"}, "CONSTANT", true, "BM1|GLOBAL|"},
      {"NA", {"NA"}, "CONSTANT", true, "CONSTANT"},
      {"NA", {"NA"}, "CONSTANT", false, "NA"},
      {"", {"NA"}, "CONSTANT", true, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(WithFxPart(c.key, c.from, c.to, c.bare), c.want) << c.key;
}

TEST_F(MetricProcess, EachValueIsStagedUnderItsKeyPeriodAndGeography) {
  Browser b = Login("ann");
  // The rows vary what the processing has to tolerate: upload types in any letter case, "constant
  // FX" beside "constant" for one key, blanks inside and instead of numbers, text that is no
  // number, an empty reporting month, and codes that are a major region, unknown or GLOBAL. The
  // metrics have no definition, so no totals join the records.
  const std::vector<M> rows = {
      UploadRow("replace", "BM3", "SG", "actuals", "constant FX", {{"Mar", "0.585"}, {"Q1", "4"}, {"YTD", " 7 "}}),
      UploadRow("Replace", "BM3", "SG", "budget", "constant", {{"Mar", "2.5"}, {"Apr", "   "}}),
      UploadRow("append", "BM4", "SG", "actuals", "na", {{"Jan", "5"}}, "Oct"),
      UploadRow("append", "BM4", "SG", "actuals", "na", {{"Jan", "7"}, {"Feb", "abc"}}, "Oct"),
      UploadRow("replace", "BM5", "SG", "actuals", "na", {{"Jan", "5"}}, ""),
      UploadRow("replace", "BM5", "SG", "actuals", "na", {{"Jan", "7"}}, ""),
      UploadRow("REPLACE", "BM6", "GLOBAL", "forecast", "respective", {{"HY2", "1.123456"}}),
      UploadRow("replace", "BM6", "AME", "Actuals", "respective", {{"Jan", "9"}}),
      UploadRow("replace", "BM6", "UAE", "budget", "respective", {{"Jan", "3"}}),
      UploadRow("replace", "BM6", "XX", "budget", "respective", {{"Jan", "3"}}),
      UploadRow("replace", "BM6", "NOREG", "budget", "respective", {{"Jan", "3"}}),
  };
  const M answer = Process(b, rows, Texts({"BM3"}), Texts({"SG"}), Texts({"2017"}), Texts({"constant"}));
  ASSERT_FALSE(answer.Get("IsError").Bool()) << answer.ToBytes();
  // Staged counts values and not records. The eleven rows hold 3, 1, 1, 2, 1, 1, 1, 1, 1, 1 and 1
  // filled periods, 14 in all, which end in 11 records because some share a key: the actual 0.585
  // and the budget 2.5 of March are two values in one record.
  EXPECT_EQ(answer.Get("Data").AsM().GetInt("Staged"), 14) << answer.ToBytes();

  auto staged = Staged();
  // The map's index operator creates an empty entry for a missing key, so absence shows as a nil
  // record here. For the same reason a count check on a key has to come before any indexing with
  // it.
  const M mar = staged["BM3|SG|Mar-2017|CONSTANT"];
  ASSERT_FALSE(mar.IsNil());
  EXPECT_DOUBLE_EQ(mar.GetFloat64("actual"), 0.585);
  EXPECT_DOUBLE_EQ(mar.GetFloat64("budget"), 2.5);
  EXPECT_EQ(mar.GetString("fx"), "constant");
  // The period number is the year times 100 plus the period's place: March gives 201703, Q1
  // 201713, YTD 201717 and HY2 201720.
  EXPECT_EQ(mar.GetInt("shortperiodnumber"), 201703);
  EXPECT_EQ(mar.GetString("shortperiodstring"), "Mar-2017");
  EXPECT_EQ(mar.GetInt("month"), 3);
  EXPECT_EQ(mar.GetInt("year"), 2017);
  // The stamp joins the year and the reporting month without padding: 2017 and Mar give 20173,
  // while Oct gives 201710 further down.
  EXPECT_EQ(mar.GetInt("latestyearmonth"), 20173);
  EXPECT_EQ(mar.GetString("majorregion"), "ASA ex THPH");
  EXPECT_EQ(mar.GetString("region"), "ASEAN");
  EXPECT_EQ(mar.GetString("country"), "Singapore");
  EXPECT_EQ(mar.GetString("createdby"), "ann");
  EXPECT_EQ(mar.GetString("bmid"), "BM3");
  EXPECT_EQ(staged["BM3|SG|Q1-2017|CONSTANT"].GetInt("shortperiodnumber"), 201713);
  EXPECT_EQ(staged["BM3|SG|YTD-2017|CONSTANT"].GetInt("shortperiodnumber"), 201717);
  // The cell was " 7 ": blanks around a number are dropped before it is read, whereas a cell of
  // blanks alone counts as empty.
  EXPECT_DOUBLE_EQ(staged["BM3|SG|YTD-2017|CONSTANT"].GetFloat64("actual"), 7);
  EXPECT_FALSE(staged.count("BM3|SG|Apr-2017|CONSTANT"));  // blanks stage nothing

  // Both append rows land on one key and add up, 5 + 7 = 12. The same pair sent as replace for BM5
  // leaves the later value, 7.
  EXPECT_DOUBLE_EQ(staged["BM4|SG|Jan-2017|NA"].GetFloat64("actual"), 12);
  EXPECT_EQ(staged["BM4|SG|Jan-2017|NA"].GetInt("latestyearmonth"), 201710);
  ASSERT_TRUE(staged.count("BM4|SG|Feb-2017|NA"));
  // A text that is no number is still a filled cell, so it stages a record, with the figure 0.
  EXPECT_DOUBLE_EQ(staged["BM4|SG|Feb-2017|NA"].GetFloat64("actual"), 0);
  EXPECT_DOUBLE_EQ(staged["BM5|SG|Jan-2017|NA"].GetFloat64("actual"), 7);
  // An empty reporting month counts as month 0, which makes the stamp 20170.
  EXPECT_EQ(staged["BM5|SG|Jan-2017|NA"].GetInt("latestyearmonth"), 20170);

  const M global = staged["BM6|GLOBAL|HY2-2017|RESPECTIVE"];
  EXPECT_EQ(global.GetInt("shortperiodnumber"), 201720);
  EXPECT_DOUBLE_EQ(global.GetFloat64("forecast"), 1.12346);  // five decimals
  for (const char* f : {"majorregion", "region", "country", "countrycode"}) EXPECT_EQ(global.GetString(f), "GLOBAL") << f;
  const M ame = staged["BM6|AME|Jan-2017|RESPECTIVE"];  // "Actuals" changes no value
  ASSERT_FALSE(ame.IsNil());
  EXPECT_DOUBLE_EQ(ame.GetFloat64("actual"), 0);
  // AME is no country code in the region master, so the code itself is taken as the major region.
  // The unknown code XX gets the same treatment below.
  EXPECT_EQ(ame.GetString("majorregion"), "AME");
  EXPECT_EQ(ame.GetInt("shortperiodnumber"), 201701);
  EXPECT_EQ(staged["BM6|UAE|Jan-2017|RESPECTIVE"].GetString("region"), "Middle East");
  for (const char* code : {"XX", "NOREG"})
    for (const char* f : {"majorregion", "region", "country"})
      EXPECT_EQ(staged[std::string("BM6|") + code + "|Jan-2017|RESPECTIVE"].GetString(f), code) << code << f;
}

// The FX column in any letter case: the rows are staged under the lower-case word the validation page
// and the scorecard read, and the region totals are summed for them.
TEST_F(MetricProcess, TheFXWordInAnyCaseStagesTheRowsAndTheirTotalsWhereValidationReadsThem) {
  Define("BM7", true, "NUMERIC");
  Browser b = Login("ann");
  // "Constant" and "CONSTANT FX" are two spellings of one word, so the first two rows meet in the
  // same totals: 10 + 5 = 15. The third row is staged under respective and must not enter them.
  const std::vector<M> rows = {UploadRow("replace", "BM7", "UAE", "actuals", "Constant", {{"Jan", "10"}}),
                               UploadRow("replace", "BM7", "KE", "actuals", "CONSTANT FX", {{"Jan", "5"}}),
                               UploadRow("replace", "BM7", "SG", "budget", "Respective", {{"Jan", "3"}})};
  const M answer = Process(b, rows, Texts({"BM7"}), Texts({"UAE", "KE", "SG"}), Texts({"2017"}),
                           Texts({"Constant", "CONSTANT", "Respective"}));
  ASSERT_FALSE(answer.Get("IsError").Bool()) << answer.ToBytes();
  auto staged = Staged();
  for (const char* key : {"BM7|UAE|Jan-2017|CONSTANT", "BM7|KE|Jan-2017|CONSTANT", "BM7|SG|Jan-2017|RESPECTIVE"}) {
    ASSERT_TRUE(staged.count(key)) << key;
  }
  EXPECT_EQ(staged["BM7|UAE|Jan-2017|CONSTANT"].GetString("fx"), "constant");
  EXPECT_EQ(staged["BM7|SG|Jan-2017|RESPECTIVE"].GetString("fx"), "respective");
  // The totals of AME and GLOBAL under the same word, with the two countries' sum.
  for (const char* key : {"BM7|AME|Jan-2017|CONSTANT", "BM7|GLOBAL|Jan-2017|CONSTANT"}) {
    ASSERT_TRUE(staged.count(key)) << key;
    EXPECT_EQ(staged[key].GetString("fx"), "constant") << key;
    EXPECT_DOUBLE_EQ(staged[key].GetFloat64("actual"), 15) << key;
  }
  // Goes over every staged record, totals included, so a total stored under the FX word as it was
  // typed would fail here as well.
  for (const auto& [key, row] : staged) EXPECT_EQ(row.GetString("fx"), LowerText(row.GetString("fx"))) << key;
}

// One staged record holds a period's three scenarios: a cell left blank beside another scenario's
// figure is no figure of its own, on the validation grid (its "Unstaged" periods, which the page and
// the export show as "–") and on the totals summed from it; a figure typed later on the page is one.
TEST_F(MetricProcess, AScenarioLeftBlankBesideAnotherScenariosFigureStaysWithoutAFigure) {
  Define("BM9", true);
  // The validation routes used below have a right of their own; the upload right from SetUp does
  // not cover them.
  AddRights("RB_USER", "RBMETRICVALIDATION", "/stagingarea/default", M{{"read", true}, {"update", true}}, M(), M());
  Browser b = Login("ann");
  const std::vector<M> rows = {UploadRow("replace", "BM9", "SG", "actuals", "constant", {{"Jan", "4"}}),
                               UploadRow("replace", "BM9", "SG", "budget", "constant", {{"Jan", "5"}, {"Feb", "6"}}),
                               UploadRow("replace", "BM9", "UAE", "budget", "constant", {{"Feb", "7"}})};
  const M answer = Process(b, rows, Texts({"BM9"}), Texts({"SG", "UAE"}), Texts({"2017"}), Texts({"constant"}));
  ASSERT_FALSE(answer.Get("IsError").Bool()) << answer.ToBytes();
  // The periods of January and February without a figure of the scenario, by grid row code.
  const auto blank = [&](const std::string& scenario) {
    std::map<std::string, std::string> out;
    Answer a = Post(b, "/rud-ev/stagingarea/getdata",
                    M{{"Year", int64_t{2017}}, {"BMID", "BM9"}, {"FX", "constant"}, {"SelectedScenario", Value(scenario)}}.ToBytes());
    // The grid's blocks sit in a Data inside the answer's Data. Each level is checked to be a map
    // first, so an error answer yields an empty value, which the next check reports with the body.
    const Value blocks = a.json.IsMap() && a.json.AsM().Get("Data").IsMap() ? a.json.AsM().Get("Data").AsM().Get("Data") : Value();
    EXPECT_TRUE(blocks.IsList() && !blocks.Items().empty()) << a.body;
    if (!blocks.IsList() || blocks.Items().empty()) return out;
    for (const Value& r : blocks.Items()[0].AsM().Get("DataList").Items()) {
      const M row = r.AsM();
      std::string none;
      // The other periods got no upload in this test, so just January and February are compared,
      // joined by a blank in the order of the answer.
      for (const Value& p : row.Get("Unstaged").Items())
        if (p.Str() == "201701" || p.Str() == "201702") none += (none.empty() ? "" : " ") + p.Str();
      // Where several grid rows carry the same code, the first one counts.
      if (!out.count(row.GetString("CountryCode"))) out[row.GetString("CountryCode")] = none;
    }
    return out;
  };
  // Singapore has January's actual and both months' budgets, so its Actuals lack 201702 and its
  // Budget lacks nothing. The Emirates have February's budget alone, so their Actuals lack both
  // months and their Budget lacks 201701. A total lacks a period when none of its countries has a
  // figure there: GLOBAL has January's actual from Singapore but no actual for February.
  struct Case {
    std::string scenario, code, none;
  } cases[] = {
      {"Actuals", "SG", "201702"},          {"Budget", "SG", ""},
      {"Actuals", "UAE", "201701 201702"},  {"Budget", "UAE", "201701"},
      {"Actuals", "ASA ex THPH", "201702"}, {"Budget", "ASA ex THPH", ""},
      {"Actuals", "AME", "201701 201702"},  {"Budget", "AME", "201701"},
      {"Actuals", "GLOBAL", "201702"},      {"Budget", "GLOBAL", ""},
  };
  std::map<std::string, std::map<std::string, std::string>> seen;
  // The grid is asked once a scenario, and all cases are compared against these two answers.
  for (const char* scenario : {"Actuals", "Budget"}) seen[scenario] = blank(scenario);
  for (const Case& c : cases) EXPECT_EQ(seen[c.scenario][c.code], c.none) << c.scenario << " " << c.code;

  // February's actual typed on the validation page, a 0 too, is a figure of Singapore's.
  Answer saved = Post(b, "/rud-ev/stagingarea/save",
                      M{{"Year", int64_t{2017}}, {"SelectedScenario", "Actuals"}, {"FX", "constant"},
                        {"Data", Value(List{Value(M{{"BMId", "BM9"}, {"MetricType", "PERCENTAGE"},
                                                    {"DataList", Value(List{Value(M{{"CountryCode", "SG"}, {"201702", 0.0}})})}})})}}
                          .ToBytes());
  ASSERT_TRUE(saved.json.IsMap() && !saved.json.AsM().Get("IsError").Bool()) << saved.body;
  EXPECT_EQ(blank("Actuals")["SG"], "");
}

// A fresh install's region master names its major regions "ASIA" and "AME": the whole bank's total of
// a summed metric is the sum of every uploaded country, whatever its major region is called.
TEST_F(MetricProcess, TheWholeBanksTotalSumsTheCountriesOfEveryMajorRegion) {
  Insert("Region", M{{"_id", "r6"}, {"CountryCode", "MYS"}, {"Major_Region", "ASIA"}, {"Region", "ASEAN"},
                     {"Country", "Malaysia"}});
  Define("BM8", true, "NUMERIC");
  Browser b = Login("ann");
  const std::vector<M> rows = {UploadRow("replace", "BM8", "MYS", "actuals", "constant", {{"Jan", "10"}}),
                               UploadRow("replace", "BM8", "UAE", "actuals", "constant", {{"Jan", "5"}})};
  const M answer = Process(b, rows, Texts({"BM8"}), Texts({"MYS", "UAE"}), Texts({"2017"}), Texts({"constant"}));
  ASSERT_FALSE(answer.Get("IsError").Bool()) << answer.ToBytes();
  auto staged = Staged();
  // GLOBAL has to be 10 + 5 = 15. A sum over a fixed set of major region names that lacks ASIA
  // would leave 5, although the ASIA total itself is right.
  for (const auto& [key, want] : std::vector<std::pair<std::string, double>>{
           {"BM8|ASIA|Jan-2017|CONSTANT", 10}, {"BM8|AME|Jan-2017|CONSTANT", 5}, {"BM8|GLOBAL|Jan-2017|CONSTANT", 15}}) {
    ASSERT_TRUE(staged.count(key)) << key;
    EXPECT_DOUBLE_EQ(staged[key].GetFloat64("actual"), want) << key;
  }
}

TEST_F(MetricProcess, ALaterUploadUpdatesTheRecordAndAnActualsRowOnlyItsPeriodAndStamps) {
  Browser b = Login("ann");
  Process(b, {UploadRow("replace", "BM3", "SG", "actuals", "constant", {{"Mar", "4"}})}, {}, {}, {}, {});
  const M first = Staged()["BM3|SG|Mar-2017|CONSTANT"];
  Browser other = Login("ada");
  AddRights("RB_ADMIN", "RBMETRICUPLOAD", "/metricupload/default", M{{"read", true}, {"upload", true}}, M(), M());
  // The scenario word is matched in its exact case, so "Actuals" touches the record but no figure:
  // an append that counted would have made 8 of the 4. The reporting month still moves the stamp
  // from 20173 to 20174.
  Process(other, {UploadRow("append", "BM3", "SG", "Actuals", "constant", {{"Mar", "4"}}, "Apr")}, {}, {}, {}, {});
  const auto again = StagedOf("BM3|SG|Mar-2017|CONSTANT");
  ASSERT_EQ(again.size(), 1u);
  // The same _id shows that the record was updated in place. Its creator stays, and the second
  // user appears as updatedby alone.
  EXPECT_EQ(again[0].Get("_id").AsObjectId().Hex(), first.Get("_id").AsObjectId().Hex());
  EXPECT_DOUBLE_EQ(again[0].GetFloat64("actual"), 4);
  EXPECT_EQ(again[0].GetInt("latestyearmonth"), 20174);
  EXPECT_EQ(again[0].GetString("createdby"), "ann");
  EXPECT_EQ(again[0].GetString("updatedby"), "ada");
}

TEST_F(MetricProcess, JobsOfOneKeyApplyInHandOutOrderUnderTheWorkers) {
  Browser b = Login("ann");
  // The fixed seed makes the shuffles the same on every run of the test; what varies is how the
  // workers interleave.
  std::mt19937 rng(7);
  for (int run = 0; run < 50; ++run) {
    Clear(kStaged);
    // Even runs append and odd runs replace, because the two break differently: a lost update
    // lowers a sum, and a job applied out of order leaves the wrong last value.
    const std::string type = run % 2 ? "replace" : "append";
    // 1,000 values over 10 keys: 100 rows for each of ten countries, in shuffled order.
    std::vector<M> rows;
    std::map<std::string, double> sum, last;
    std::vector<std::pair<int, int>> order;
    for (int c = 0; c < 10; ++c)
      for (int i = 0; i < 100; ++i) order.emplace_back(c, i);
    std::shuffle(order.begin(), order.end(), rng);
    for (const auto& [c, i] : order) {
      const std::string country = "C" + std::to_string(c);
      // No two rows share a value: country 3 with i = 42 gives 3042. A wrong result under replace
      // therefore tells which row was applied last.
      const double v = c * 1000 + i;
      rows.push_back(UploadRow(type, "BM1", country, "actuals", "constant", {{"Jan", std::to_string(int(v))}}));
      sum[country] += v;
      // Both expectations are built in the shuffled order in which the rows are sent. The sum does
      // not depend on that order, but the last value does, and it must be that of the country's
      // final row.
      last[country] = v;
    }
    const M answer = Process(b, rows, {}, {}, {}, {});
    ASSERT_FALSE(answer.Get("IsError").Bool()) << answer.ToBytes();
    const auto staged = Staged();
    ASSERT_EQ(staged.size(), 10u) << run;
    for (int c = 0; c < 10; ++c) {
      const std::string country = "C" + std::to_string(c);
      const M& r = staged.at("BM1|" + country + "|Jan-2017|CONSTANT");
      EXPECT_DOUBLE_EQ(r.GetFloat64("actual"), type == "append" ? sum[country] : last[country]) << run << country;
    }
  }
}

TEST_F(MetricProcess, AFailedWriteOfOneValueStagesNoneOfTheProcessingAndARetryStagesThemAll) {
  Define("BM1", true);
  Browser b = Login("ann");
  const std::vector<M> rows = {
      UploadRow("replace", "BM1", "SG", "actuals", "constant", {{"Jan", "1"}, {"Feb", "2"}, {"Mar", "3"}})};
  M answer;
  {
    // The second of three values fails, so one write has gone through before the error. An empty
    // collection afterwards shows that this write was taken back too.
    failing_store::FailOperations failing(failing_store::FailNth("SAVE", kStaged, 2));
    answer = Process(b, rows, Texts({"BM1"}), Texts({"SG"}), Texts({"2017"}), Texts({"constant"}));
  }
  EXPECT_TRUE(answer.Get("IsError").Bool());
  EXPECT_NE(answer.GetString("Message").find("nothing was staged"), std::string::npos) << answer.ToBytes();
  // All three values count as not staged, including the one written before the failure and the one
  // after it.
  EXPECT_EQ(answer.Get("Data").AsM().GetInt("NotStaged"), 3);
  EXPECT_EQ(answer.Get("Data").AsM().GetInt("Staged"), 0);
  // Neither the values before the failed one nor the region totals are staged.
  EXPECT_TRUE(Staged().empty());

  answer = Process(b, rows, Texts({"BM1"}), Texts({"SG"}), Texts({"2017"}), Texts({"constant"}));
  EXPECT_FALSE(answer.Get("IsError").Bool()) << answer.ToBytes();
  EXPECT_EQ(answer.Get("Data").AsM().GetInt("Staged"), 3);
  const auto staged = Staged();
  int countryRows = 0;
  // The totals lie in the same collection as the values, so the country's own records are picked
  // out by their code before counting.
  for (const auto& [key, r] : staged) countryRows += r.GetString("countrycode") == "SG";
  EXPECT_EQ(countryRows, 3);
  EXPECT_TRUE(staged.count("BM1|ASA ex THPH|Jan-2017|CONSTANT"));
}

// A processing cut short after its values are stored (a roll-up or mirroring write fails, or the
// process dies there) leaves region and GLOBAL totals that miss its values; the next start makes them.
TEST_F(MetricProcess, RollUpsCutShortAfterTheValuesAreStoredAreMadeAtTheNextStart) {
  // The writes of "BusinessMetricsDataTemp": the unit's 8 values (6 of BM1, 2 of BM7), then 9 region
  // totals (three periods, two major regions and GLOBAL), 21 totals of the seven codes, 4 twins of BM7
  // (two a country).
  struct Case {
    // The write that fails, counted from 1 for each case. Writes 1 to 8 are the values, 9 to 17
    // the region totals, 18 to 38 the totals of the seven codes and 39 to 42 the twins. So 9, 18
    // and 39 hit the first write of a step, and 41 is the third twin, the first of the second
    // country.
    int failingSave;
    const char* step;          // the answer's words
    const char* missingBefore;  // a key the cut left unmade ("" when the cut's write had been made before)
  } cases[] = {
      {9, "The region totals could not be calculated", "BM1|GLOBAL|Jan-2017|CONSTANT"},
      {18, "The region totals could not be calculated", ""},
      {39, "The na values could not be mirrored", "BM7|SG|Jan-2017|CONSTANT"},
      // Cut after the first country's twins: none of the mirror is kept, and the next run makes both
      // countries' twins (a mirror kept in part was taken as done, the other country left without).
      {41, "The na values could not be mirrored", "BM7|SG|Jan-2017|CONSTANT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failingSave);
    // SetUp runs once for the whole test, so each case clears what the one before left. Without
    // clearing BusinessDriverL1, Define would add a second definition of BM1.
    Clear(kStaged);
    Clear(rudev::controllers::kOwedRollupTable);
    Clear("BusinessDriverL1");
    Define("BM1", true);
    Browser b = Login("ann");
    M numeric = UploadRow("replace", "BM7", "SG", "actuals", "na", {{"Jan", "10"}});
    // BM7 has no definition here; the type on the uploaded row is what has its na values mirrored.
    // Having no roll-up flag, it gets no totals and does not change the count of writes.
    numeric.Set("MetricType", Value(std::string("NUMERIC")));
    M numericKE = UploadRow("replace", "BM7", "KE", "actuals", "na", {{"Jan", "40"}});
    numericKE.Set("MetricType", Value(std::string("NUMERIC")));
    const std::vector<M> rows = {
        UploadRow("replace", "BM1", "SG", "actuals", "constant", {{"Jan", "1"}, {"Feb", "2"}, {"Mar", "3"}}),
        UploadRow("replace", "BM1", "KE", "actuals", "constant", {{"Jan", "10"}, {"Feb", "20"}, {"Mar", "30"}}), numeric,
        numericKE};
    M answer;
    {
      failing_store::FailOperations failing(failing_store::FailNth("SAVE", kStaged, c.failingSave));
      answer = Process(b, rows, Texts({"BM1", "BM7"}), Texts({"SG", "KE"}), Texts({"2017"}), Texts({"constant"}));
    }
    EXPECT_TRUE(answer.Get("IsError").Bool()) << answer.ToBytes();
    EXPECT_NE(answer.GetString("Message").find(c.step), std::string::npos) << answer.ToBytes();
    // The values are stored as a unit before the first total is computed, so a failure in a later
    // step leaves all of them in place, down to the last one of BM1.
    EXPECT_EQ(Staged().count("BM1|KE|Mar-2017|CONSTANT"), 1u);
    if (*c.missingBefore) EXPECT_EQ(Staged().count(c.missingBefore), 0u);

    // The owed roll-ups stay recorded; a record of a running writer is left to it.
    std::vector<M> owed = ServerTest::AppRows(rudev::controllers::kOwedRollupTable);
    ASSERT_EQ(owed.size(), 1u);
    // The record names this very process as its writer, and that process is running, so the call
    // succeeds without touching the record.
    ASSERT_FALSE(rudev::webext::FinishOwedMetricRollups(*base_, M()));
    ASSERT_EQ(ServerTest::AppRows(rudev::controllers::kOwedRollupTable).size(), 1u);
    // The writer gone (its process id now names a process started at another time), as after a kill.
    M writer = owed[0].Get("writer").AsM();
    // A writer is known by its process id together with its start time. Changing the start is
    // enough to make it count as gone, even though the id still belongs to a live process.
    writer.Set("start", Value(std::string("1")));
    owed[0].Set("writer", Value(writer));
    Clear(rudev::controllers::kOwedRollupTable);
    Insert(rudev::controllers::kOwedRollupTable, owed[0]);
    ASSERT_FALSE(rudev::webext::FinishOwedMetricRollups(*base_, M()));
    EXPECT_TRUE(ServerTest::AppRows(rudev::controllers::kOwedRollupTable).empty());

    const auto staged = Staged();
    for (const auto& [month, sg, ke] : {std::tuple{"Jan", 1.0, 10.0}, {"Feb", 2.0, 20.0}, {"Mar", 3.0, 30.0}}) {
      // A missing record reads as -1, which none of the expected sums can be, so it is not
      // mistaken for a total of zero.
      auto actual = [&](const std::string& code) {
        auto it = staged.find("BM1|" + code + "|" + month + "-2017|CONSTANT");
        return it == staged.end() ? -1.0 : it->second.GetFloat64("actual");
      };
      // January's GLOBAL is 1 + 10 = 11. Finishing the work must give this in all four cases,
      // including those where some totals had been stored before the cut, so a total is computed
      // afresh and not added to.
      EXPECT_DOUBLE_EQ(actual("GLOBAL"), sg + ke) << month;
      EXPECT_DOUBLE_EQ(actual("ASA ex THPH"), sg) << month;
      EXPECT_DOUBLE_EQ(actual("AME"), ke) << month;
    }
    for (const auto& [country, value] : {std::pair{"SG", 10.0}, {"KE", 40.0}})
      for (const char* fx : {"CONSTANT", "RESPECTIVE"}) {
        auto twin = staged.find(std::string("BM7|") + country + "|Jan-2017|" + fx);
        ASSERT_NE(twin, staged.end()) << country << " " << fx;
        EXPECT_DOUBLE_EQ(twin->second.GetFloat64("actual"), value) << country << " " << fx;
      }
  }
}

TEST_F(MetricProcess, NumericNaValuesGetTwinsThenUpdateThemAndAnUnmatchedRecordIsCleared) {
  Browser b = Login("ann");
  auto numeric = [](M row) {
    row.Set("MetricType", Value(std::string("NUMERIC")));
    return row;
  };
  Process(b, {numeric(UploadRow("replace", "BM7", "SG", "actuals", "na", {{"Jan", "10"}, {"Feb", "20"}}))}, {}, {},
          Texts({"2017"}), {});
  auto staged = Staged();
  // Two NA records and, for each of them, one twin under constant and one under respective: 2 + 2
  // x 2 = 6. They are made although the metric list of the request is empty.
  EXPECT_EQ(staged.size(), 6u);
  for (const char* fx : {"CONSTANT", "RESPECTIVE"}) {
    const M twin = staged[std::string("BM7|SG|Feb-2017|") + fx];
    EXPECT_DOUBLE_EQ(twin.GetFloat64("actual"), 20) << fx;
    // A twin takes over the geography and the period of its NA record, not just the figures.
    EXPECT_EQ(twin.GetString("country"), "Singapore");
    EXPECT_EQ(twin.GetInt("shortperiodnumber"), 201702);
  }
  EXPECT_EQ(staged["BM7|SG|Jan-2017|CONSTANT"].GetString("fx"), "constant");
  EXPECT_EQ(staged["BM7|SG|Jan-2017|RESPECTIVE"].GetString("fx"), "respective");

  // A constant record without an NA record of its period is cleared.
  Insert(kStaged, M{{"_id", Value(toolkit::ObjectId::New())}, {"keyid", "BM7|SG|Dec-2017|CONSTANT"}, {"bmid", "BM7"}, {"year", int64_t{2017}},
                    {"fx", "constant"}, {"actual", 99.0}, {"createdby", "x"}});
  const M second = Process(b, {numeric(UploadRow("replace", "BM7", "SG", "actuals", "na", {{"Jan", "11"}, {"Mar", "30"}}))},
                           {}, {}, Texts({"2017"}), {});
  EXPECT_FALSE(second.Get("IsError").Bool()) << second.ToBytes();
  staged = Staged();
  EXPECT_EQ(staged.size(), 8u);  // the Mar NA record, no twins of it
  // The metric already has twins from the first upload, so this time the existing ones are updated
  // and a new NA period gets none. The eight records are the six from before, the inserted
  // December one and March's NA record.
  EXPECT_FALSE(staged.count("BM7|SG|Mar-2017|CONSTANT"));
  EXPECT_DOUBLE_EQ(staged["BM7|SG|Jan-2017|CONSTANT"].GetFloat64("actual"), 11);
  EXPECT_DOUBLE_EQ(staged["BM7|SG|Jan-2017|RESPECTIVE"].GetFloat64("actual"), 11);
  // Cleared means emptied and not deleted: the record stays under its key with the figure 0 and no
  // creator.
  EXPECT_DOUBLE_EQ(staged["BM7|SG|Dec-2017|CONSTANT"].GetFloat64("actual"), 0);
  EXPECT_EQ(staged["BM7|SG|Dec-2017|CONSTANT"].GetString("createdby"), "");
}

TEST_F(MetricProcess, TheNaMirrorTakesAYearOnlyAsADecimalText) {
  // The one NA record that a mirror run could act on. As long as it stands alone, no twin has been
  // made.
  StageRow("na", "BM7", "SG", "ASA ex THPH", 2017, 201701, "na", 10, 0, 0, "BM7|SG|Jan-2017|NA");
  MetricUploadController c = Controller();
  struct Case {
    const char* what;
    Value year;
  };
  // The number 2017 is refused here even though it is a whole number, whereas CalculateAfterUpload
  // selects the same rows for the number as for the text.
  for (const Case& bad : {Case{"a whole JSON number", Value(int64_t{2017})}, Case{"a JSON number with a point", Value(2017.0)},
                          Case{"a text that is no number", Value("20x7")}, Case{"a boolean", Value(true)}}) {
    const toolkit::Error err = rudev::controllers::MapNANumericData(c, {"BM7"}, List{bad.year});
    EXPECT_TRUE(err) << bad.what;
    if (err) EXPECT_NE(err.Text().find("is not a text holding a whole number"), std::string::npos) << err.Text();
    EXPECT_EQ(Staged().size(), 1u) << bad.what << ": no twin is made";
  }
  const toolkit::Error err = rudev::controllers::MapNANumericData(c, {"BM7"}, List{Value("2017")});
  EXPECT_FALSE(err) << err.Text();
  const auto staged = Staged();
  // The NA record and its two twins.
  EXPECT_EQ(staged.size(), 3u);
  // The count comes first because at() throws on a missing key; a missing twin then compares as 0
  // against 10 and fails in the ordinary way.
  EXPECT_DOUBLE_EQ(staged.count("BM7|SG|Jan-2017|CONSTANT") ? staged.at("BM7|SG|Jan-2017|CONSTANT").GetFloat64("actual") : 0, 10);
}

TEST_F(MetricProcess, AnEmptyUploadStillRunsBothRollUps) {
  Define("BM1", true);
  // The record is stored as if an earlier upload had left it, so the totals below can come from
  // nothing but the filter lists of the empty request.
  StageRow("a", "BM1", "SG", "ASA ex THPH", 2017, 201701, "constant", 2, 3, 4, "BM1|SG|Jan-2017|CONSTANT");
  Browser b = Login("ann");
  const M answer = Process(b, {}, Texts({"BM1"}), Texts({"SG"}), Texts({"2017"}), Texts({"constant"}));
  EXPECT_FALSE(answer.Get("IsError").Bool()) << answer.ToBytes();
  const auto staged = Staged();
  // The region roll-up makes the totals of ASA ex THPH and GLOBAL, and the seven-code one finds
  // these two by key and updates them. That gives 1 + 7 = 8 records and not 10.
  EXPECT_EQ(staged.size(), 8u);  // the row and the seven codes
  EXPECT_DOUBLE_EQ(staged.at("BM1|ASA ex THPH|Jan-2017|CONSTANT").GetFloat64("budget"), 3);
  EXPECT_DOUBLE_EQ(staged.at("BM1|GLOBAL|Jan-2017|CONSTANT").GetFloat64("forecast"), 4);
}

TEST_F(MetricProcess, WithoutTheUploadRightNothingIsStagedAndABadBodyIsRefused) {
  ClearRights();
  // The right to read the page stays, so the refusal comes from the missing upload right alone.
  AddRights("RB_USER", "RBMETRICUPLOAD", "/metricupload/default", M{{"read", true}}, M(), M());
  Browser b = Login("ann");
  M answer = Process(b, {UploadRow("replace", "BM1", "SG", "actuals", "constant", {{"Jan", "1"}})}, {}, {}, {}, {});
  EXPECT_TRUE(answer.Get("IsError").Bool());
  EXPECT_EQ(answer.GetString("Message"), "Access denied");
  Answer test = Post(b, "/rud-ev/metricupload/testcalculateafterupload", "");
  EXPECT_EQ(test.json.AsM().GetString("Message"), "Access denied") << test.body;
  EXPECT_TRUE(ServerTest::AppRows(kStaged).empty());

  // With the right granted, the refusals that follow are due to the body.
  AddRights("RB_USER", "RBMETRICUPLOAD", "/metricupload/default", M{{"read", true}, {"upload", true}}, M(), M());
  // In turn: no Data, Data that is no list, a row that is no map, a filter that is a text instead
  // of a list, and a body that is no map.
  for (const char* body : {"{}", "{\"Data\": 5}", "{\"Data\": [1]}", "{\"Data\": [], \"Years\": \"2017\"}", "[]"}) {
    Answer a = Post(b, "/rud-ev/metricupload/processuploadedmetricdata", body);
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << body << a.body;
  }
  EXPECT_TRUE(ServerTest::AppRows(kStaged).empty());
}

TEST_F(MetricProcess, AFailedReadOfTheRegionsOrTheStagedRecordsStagesNothing) {
  Browser b = Login("ann");
  // Both reads come before any write: the regions give the rows their geography, and the staged
  // records tell which keys exist already.
  for (const char* table : {"Region", kStaged}) {
    M answer;
    {
      failing_store::FailOperations failing(failing_store::FailEvery("READ", table));
      answer = Process(b, {UploadRow("replace", "BM1", "SG", "actuals", "constant", {{"Jan", "1"}})}, {}, {}, {}, {});
    }
    EXPECT_TRUE(answer.Get("IsError").Bool()) << table;
    EXPECT_NE(answer.GetString("Message").find("nothing was staged"), std::string::npos) << answer.ToBytes();
    // The user gets the general message; the text of the store's own error must not appear in it.
    EXPECT_EQ(answer.GetString("Message").find("injected"), std::string::npos) << answer.ToBytes();
    EXPECT_TRUE(ServerTest::AppRows(kStaged).empty()) << table;
  }
}

// ---- the roll-ups ----

TEST_F(MetricProcess, GlobalRollUpWritesSevenCodesForPeriodsWithRowsAndKeepsThemOnARerun) {
  Define("BM1", true);
  Define("BM2", false);
  // No key is given, so rows a to d and f to g lie under their bare ids and cannot be taken for
  // totals.
  StageRow("a", "BM1", "SG", "ASA ex THPH", 2017, 201703, "constant", 1.5, 2, 3);
  StageRow("b", "BM1", "UAE", "AME", 2017, 201703, "constant", 10, 20, 30);
  StageRow("c", "BM1", "KE", "GLOBAL", 2017, 201703, "constant", 100, 0, 0);   // counts once in "GLOBAL"
  StageRow("d", "BM1", "ZZ", "Nowhere", 2017, 201703, "constant", 1000, 0, 0);  // a country of another major: in GLOBAL only
  StageRow("e", "BM1", "EA", "EA", 2017, 201703, "constant", 5000, 0, 0, "old-key");  // a total row of another key
  StageRow("f", "BM2", "SG", "ASA ex THPH", 2017, 201703, "constant", 1, 1, 1);
  StageRow("g", "BM9", "SG", "ASA ex THPH", 2017, 201703, "constant", 1, 1, 1);  // no definition
  MetricUploadController c = Controller();
  // The FX word is given as "constant FX" and still selects the rows stored under "constant".
  rudev::controllers::ProcessingCalculateTotalandGlobal(c, Texts({"BM1", "BM2", "BM9"}), {}, Texts({"2017"}),
                                                        Texts({"constant FX"}), {}, "ann");
  auto staged = Staged();
  EXPECT_EQ(staged.size(), 7u + 7u);  // the rows and one row per code for March only
  const auto& codes = rudev::controllers::RollupRegionCodes();
  std::map<std::string, std::string> ids;
  for (const std::string& code : codes) {
    const std::string key = "BM1|" + code + "|Mar-2017|CONSTANT";
    ASSERT_TRUE(staged.count(key)) << key;
    const M& r = staged[key];
    ids[key] = r.Get("_id").AsObjectId().Hex();
    for (const char* f : {"countrycode", "majorregion", "region", "country"}) EXPECT_EQ(r.GetString(f), code);
    EXPECT_EQ(r.GetInt("shortperiodnumber"), 201703);
    EXPECT_EQ(r.GetString("shortperiodstring"), "Mar-2017");
    EXPECT_EQ(r.GetString("fx"), "constant");
    EXPECT_EQ(r.GetInt("latestyearmonth"), 20173);
  }
  // The sum takes the four countries, 1.5 + 10 + 100 + 1000 = 1111.5. Row e is left out, because
  // its country code is itself one of the codes totals are stored under; counting it would add
  // 5000.
  EXPECT_DOUBLE_EQ(staged["BM1|GLOBAL|Mar-2017|CONSTANT"].GetFloat64("actual"), 1111.5);
  EXPECT_DOUBLE_EQ(staged["BM1|AME|Mar-2017|CONSTANT"].GetFloat64("forecast"), 30);
  EXPECT_DOUBLE_EQ(staged["BM1|ASA ex THPH|Mar-2017|CONSTANT"].GetFloat64("actual"), 1.5);
  // A code without any country still gets a record of zeros once the period has rows. The region
  // roll-up differs and makes no record in that case.
  EXPECT_DOUBLE_EQ(staged["BM1|Exits|Mar-2017|CONSTANT"].GetFloat64("actual"), 0);
  EXPECT_DOUBLE_EQ(staged["old-key"].GetFloat64("actual"), 5000);  // left as it was
  int others = 0;  // no total rows of the metric without the flag or without a definition
  for (const auto& [key, r] : staged) others += r.GetString("bmid") == "BM2" || r.GetString("bmid") == "BM9";
  // These are the two staged rows f and g themselves.
  EXPECT_EQ(others, 2);

  rudev::controllers::ProcessingCalculateTotalandGlobal(c, Texts({"BM1"}), {}, Texts({"2017"}), Texts({"constant"}),
                                                        {}, "ann");
  staged = Staged();
  EXPECT_EQ(staged.size(), 14u);
  // The second run finds the totals by key and keeps their _id, so the collection stays at 14
  // records instead of gaining seven more.
  for (const auto& [key, id] : ids) EXPECT_EQ(staged[key].Get("_id").AsObjectId().Hex(), id) << key;
}

TEST_F(MetricProcess, GlobalRollUpStoresNoneOfAFailedUnitPrintsItsRowsAndStoresTheNextUnit) {
  // Eight roll-up metrics with a row in each of the twenty periods: 1,120 total rows, stored in a unit
  // of 1,000 (BM1 to BM7, BM8's YTD and Jan and six codes of its Feb) and one of 120.
  List metrics;
  for (int m = 1; m <= 8; ++m) {
    const std::string bm = "BM" + std::to_string(m);
    // Each metric has 20 periods of 7 codes, 140 totals. Seven metrics fill 980 places of the
    // first unit, BM8's YTD and January bring it to 994, and six codes of February complete the
    // 1,000.
    Define(bm, true);
    metrics.push_back(Value(bm));
    for (int64_t period = 1; period <= 20; ++period)
      StageRow(bm + "-" + std::to_string(period), bm, "SG", "ASA ex THPH", 2017, 201700 + period, "constant", m, 0, 0);
  }
  MetricUploadController c = Controller();
  std::string printed;
  toolkit::Error err;
  {
    failing_store::FailOperations failing(failing_store::FailNth("SAVE", kStaged, 1));
    // Descriptor 1 is standard output, where the rows of a failed unit are printed. The capture is
    // stopped before the checks, so their own messages are not swallowed.
    Capture out(1);
    err = rudev::controllers::ProcessingCalculateTotalandGlobal(c, metrics, {}, Texts({"2017"}), Texts({"constant"}),
                                                                {}, "ann");
    printed = out.Stop();
  }
  EXPECT_TRUE(err);
  size_t lines = 0;
  // Each search starts one place after the last hit, so every printed line is counted once.
  for (size_t at = printed.find("error save calculate : "); at != std::string::npos;
       at = printed.find("error save calculate : ", at + 1))
    ++lines;
  EXPECT_EQ(lines, 1000u) << "one line a row of the failed unit";
  // The line gives metric, year, FX word, period, code and key, then the actual, budget and
  // forecast that were not stored: 1, 0 and 0 for BM1.
  EXPECT_NE(printed.find("error save calculate :  BM1 2017 constant 201717 GLOBAL BM1|GLOBAL|YTD-2017|CONSTANT 1 0 0"),
            std::string::npos)
      << printed.substr(0, 400);
  auto staged = Staged();
  // The 160 staged country rows and the second unit's 120 totals. The failure of the first unit is
  // returned as an error but does not keep the next unit from being stored.
  EXPECT_EQ(staged.size(), 160u + 120u);
  struct Case {
    const char* key;
    bool stored;
  } cases[] = {
      {"BM1|GLOBAL|YTD-2017|CONSTANT", false},
      {"BM7|Group|FY-2017|CONSTANT", false},
      {"BM8|GCNA ex CF|Feb-2017|CONSTANT", false},  // the last row of the failed unit
      {"BM8|Group|Feb-2017|CONSTANT", true},         // the first of the next
      {"BM8|GLOBAL|FY-2017|CONSTANT", true},
  };
  for (const Case& k : cases) EXPECT_EQ(staged.count(k.key), k.stored ? 1u : 0u) << k.key;
  EXPECT_DOUBLE_EQ(staged["BM8|GLOBAL|FY-2017|CONSTANT"].GetFloat64("actual"), 8);

  // Run again (as the owed roll-ups are at the next start): every total is made once.
  EXPECT_FALSE(rudev::controllers::ProcessingCalculateTotalandGlobal(c, metrics, {}, Texts({"2017"}),
                                                                     Texts({"constant"}), {}, "ann"));
  staged = Staged();
  // The 120 totals stored the first time are updated under their keys, so the rerun adds just the
  // 1,000 that were missing.
  EXPECT_EQ(staged.size(), 160u + 1120u);
  EXPECT_DOUBLE_EQ(staged["BM1|GLOBAL|YTD-2017|CONSTANT"].GetFloat64("actual"), 1);
  EXPECT_DOUBLE_EQ(staged["BM8|Group|Feb-2017|CONSTANT"].GetFloat64("actual"), 0);
}

TEST_F(MetricProcess, RegionRollUpCoversTheUploadedCountriesMajorRegionsThenTheGlobalOneRewritesGlobal) {
  Define("BM1", true);
  // The tiny fraction tells the two roll-ups apart: the region total is rounded to six decimals
  // when stored, the later GLOBAL one is not.
  StageRow("a", "BM1", "UAE", "AME", 2017, 201713, "constant", 1.0000004, 2, 0);
  StageRow("b", "BM1", "KE", "AME", 2017, 201713, "constant", 1, 0, 0);
  StageRow("c", "BM1", "SG", "ASA ex THPH", 2017, 201713, "constant", 7, 0, 0);
  StageRow("d", "BM1", "EA", "EA", 2017, 201713, "constant", 9, 9, 9, "BM1|EA|Q1-2017|CONSTANT");
  StageRow("e", "BM1", "UAE", "AME", 2018, 201801, "constant", 50, 0, 0);  // another year
  // These two records give the uploaded codes QQ and PP a major region although no staged row
  // belongs to them. EA already has a total record and Exits has none, which covers both outcomes
  // for a sum of zero.
  Insert("Region", M{{"_id", "r6"}, {"CountryCode", "QQ"}, {"Major_Region", "EA"}, {"Region", "East"}, {"Country", "Q"}});
  Insert("Region", M{{"_id", "r7"}, {"CountryCode", "PP"}, {"Major_Region", "Exits"}, {"Region", "Out"}, {"Country", "P"}});
  MetricUploadController c = Controller();
  auto [result, err] = c.CalculateAfterUpload(Texts({"BM1"}), Texts({"UAE", "QQ", "PP"}), Texts({"2017"}),
                                              Texts({"constant"}), "ann");
  ASSERT_FALSE(err) << err.Text();
  // Rows a to d are read, the EA total among them; row e falls out by its year.
  EXPECT_EQ(result.Get("data").Items().size(), 4u);
  EXPECT_EQ(result.Get("businessMetricRollUp").AsM().GetInt("BM1"), 1);
  // The sum under FX word, metric, period, major region and scenario is still unrounded, 1.0000004
  // + 1. Rounding happens when the record is stored, so the staged actual below is 2.
  EXPECT_DOUBLE_EQ(result.Get("dataTotal").AsM().Get("constant|BM1|201713|AME|ACTUAL").Float(), 2.0000004);
  ASSERT_TRUE(result.Get("dataGrouped").AsM().Get("constant").AsM().Get("BM1").AsM().Get("201713").IsList());
  auto staged = Staged();
  const M ame = staged["BM1|AME|Q1-2017|CONSTANT"];
  ASSERT_FALSE(ame.IsNil());
  EXPECT_DOUBLE_EQ(ame.Get("actual").Float(), 2);  // six decimals
  EXPECT_DOUBLE_EQ(ame.GetFloat64("budget"), 2);
  EXPECT_EQ(ame.GetString("shortperiodstring"), "Q1-2017");
  EXPECT_EQ(ame.GetInt("month"), 13);
  EXPECT_EQ(ame.GetInt("year"), 2017);
  EXPECT_EQ(ame.GetString("createdby"), "ann");
  EXPECT_DOUBLE_EQ(staged["BM1|GLOBAL|Q1-2017|CONSTANT"].GetFloat64("actual"), 2);  // AME only: SG not uploaded
  // The old total of 9 is read but not counted as a country's figure, and no country of EA has a
  // row, so zero overwrites it.
  EXPECT_DOUBLE_EQ(staged["BM1|EA|Q1-2017|CONSTANT"].GetFloat64("actual"), 0);     // the existing row gets its zeros
  EXPECT_FALSE(staged.count("BM1|Exits|Q1-2017|CONSTANT"));          // zeros and no row: none made
  EXPECT_FALSE(staged.count("BM1|ASA ex THPH|Q1-2017|CONSTANT"));
  EXPECT_FALSE(staged.count("BM1|AME|Jan-2018|CONSTANT"));

  // The number 2017 selects the same rows as the text.
  auto [again, err2] = c.CalculateAfterUpload(Texts({"BM1"}), Texts({"UAE"}), List{Value(int64_t{2017})},
                                              Texts({"constant"}), "ann");
  ASSERT_FALSE(err2);
  EXPECT_EQ(again.Get("data").Items().size(), 6u);  // with the two total rows written above
  rudev::controllers::ProcessingCalculateTotalandGlobal(c, Texts({"BM1"}), {}, Texts({"2017"}), Texts({"constant"}),
                                                        {}, "ann");
  staged = Staged();
  // This run covers every country and not just the uploaded ones, so Singapore's 7 joins:
  // 1.0000004 + 1 + 7. It rewrites the GLOBAL record that the region roll-up had left at 2.
  EXPECT_DOUBLE_EQ(staged["BM1|GLOBAL|Q1-2017|CONSTANT"].Get("actual").Float(), 9.0000004);  // unrounded
  EXPECT_EQ(StagedOf("BM1|GLOBAL|Q1-2017|CONSTANT").size(), 1u);
}

TEST_F(MetricProcess, RollUpsSkipMetricsWithoutTheRollUpFlagAndTheTestRouteAnswersErrAndRes) {
  // Two ways of having no roll-up: BM2 is defined with the flag off, and BM3 has no definition.
  // Both functions must pass over them without an error and leave the two staged rows as they are.
  Define("BM2", false);
  StageRow("a", "BM2", "UAE", "AME", 2017, 201701, "constant", 1, 0, 0);
  StageRow("b", "BM3", "UAE", "AME", 2017, 201701, "constant", 1, 0, 0);
  MetricUploadController c = Controller();
  auto [result, err] = c.CalculateAfterUpload(Texts({"BM2", "BM3"}), Texts({"UAE"}), Texts({"2017"}),
                                              Texts({"constant"}), "ann");
  ASSERT_FALSE(err);
  EXPECT_EQ(Staged().size(), 2u);
  rudev::controllers::ProcessingCalculateTotalandGlobal(c, Texts({"BM2", "BM3"}), {}, Texts({"2017"}),
                                                        Texts({"constant"}), {}, "ann");
  EXPECT_EQ(Staged().size(), 2u);

  Define("BM1", true);
  StageRow("c", "BM1", "UAE", "AME", 2017, 201701, "constant", 4, 0, 0);
  Browser b = Login("ann");
  Answer a = Post(b, "/rud-ev/metricupload/testcalculateafterupload", "");
  ASSERT_TRUE(a.json.IsMap()) << a.body;
  // Success may be answered with a null err or with no err at all.
  EXPECT_TRUE(a.json.AsM().Get("err").IsNil() || a.json.AsM().Get("err").IsAbsent()) << a.body;
  EXPECT_TRUE(a.json.AsM().Get("res").AsM().Has("dataGrouped")) << a.body;
  // The route does not just report: it has stored the region total of the one metric that carries
  // the flag.
  EXPECT_DOUBLE_EQ(Staged()["BM1|AME|Jan-2017|CONSTANT"].GetFloat64("actual"), 4);
}

TEST_F(MetricProcess, TwoUploadsProcessedAtOnceGiveTheTotalsOfBoth) {
  Define("BM1", true);
  AddRights("RB_ADMIN", "RBMETRICUPLOAD", "/metricupload/default", M{{"read", true}, {"upload", true}}, M(), M());
  Browser ann = Login("ann"), ada = Login("ada");
  std::vector<M> first, second;
  // Both uploads cover the same twenty years but different countries of AME, so their values never
  // share a key while all their totals do. Twenty years give the two processings many chances to
  // meet.
  for (int i = 0; i < 20; ++i) {
    first.push_back(UploadRow("replace", "BM1", "UAE", "actuals", "constant", {{"Jan", "1"}}, "Jan", std::to_string(2000 + i)));
    second.push_back(UploadRow("replace", "BM1", "KE", "actuals", "constant", {{"Jan", "2"}}, "Jan", std::to_string(2000 + i)));
  }
  List years;
  for (int i = 0; i < 20; ++i) years.push_back(Value(std::to_string(2000 + i)));
  M a1, a2;
  // Each thread has its own browser and writes its own answer, which is read after the join, so
  // the test itself shares nothing between the two.
  std::thread t1([&] { a1 = Process(ann, first, Texts({"BM1"}), Texts({"UAE"}), years, Texts({"constant"})); });
  std::thread t2([&] { a2 = Process(ada, second, Texts({"BM1"}), Texts({"KE"}), years, Texts({"constant"})); });
  t1.join();
  t2.join();
  EXPECT_FALSE(a1.Get("IsError").Bool()) << a1.ToBytes();
  EXPECT_FALSE(a2.Get("IsError").Bool()) << a2.ToBytes();
  const auto staged = Staged();
  for (int i = 0; i < 20; ++i) {
    const std::string y = std::to_string(2000 + i);
    // Each total must be 1 + 2 = 3, whichever processing ends last. One that summed without seeing
    // the other's values and stored its result last would leave 1 or 2.
    EXPECT_DOUBLE_EQ(staged.at("BM1|AME|Jan-" + y + "|CONSTANT").GetFloat64("actual"), 3) << y;
    EXPECT_DOUBLE_EQ(staged.at("BM1|GLOBAL|Jan-" + y + "|CONSTANT").GetFloat64("actual"), 3) << y;
  }
}

}  // namespace
}  // namespace rudev_controllers_test
