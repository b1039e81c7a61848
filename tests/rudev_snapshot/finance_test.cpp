// The country snapshot's finance routes over HTTP on rud-ev's loopback server against the embedded store:
// the financial snapshot (defaults, the latest positive month, the year-to-date sums of one and of
// several codes, the flag passed through, a failing read) and the finance grid (the three modes and
// their titles, the positional variance slots, the previous year's variances and baseline, the preview
// choice, last-row-wins and summed levels, zero budgets, unknown countries, decoding failures). Each test
// reads its own year so that the rows of the others never meet it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "failing_store/failing_store.h"
#include "rudev_controllers/fixture.h"
#include "toolkit/convert.h"
#include "toolkit/json.h"
#include "toolkit/m.h"

namespace rudev_finance_test {
namespace {

using rudev_controllers_test::Answer;
using rudev_controllers_test::Browser;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

// A number of a decoded answer (JSON numbers come back as number texts).
double Num(const Value& v) { return toolkit::ToFloat64(v); }

// The period is the year times 100 plus a two-digit slot, and integer division gets the year back:
// 204917 / 100 = 2049. Slots 01 to 12 are months. The tests below show what two higher ones are
// read for: 17 holds the year-to-date figures, while 18 holds the target in its budget and the
// baseline in its forecast.
M Row(const std::string& bmid, const std::string& code, int64_t period, double actual, double budget = 0,
      double forecast = 0, const std::string& fx = "constant") {
  return M{{"bmid", Value(bmid)},           {"countrycode", Value(code)},   {"fx", Value(fx)},
           {"year", Value(period / 100)},   {"shortperiodnumber", Value(period)}, {"actual", Value(actual)},
           {"budget", Value(budget)},       {"forecast", Value(forecast)}};
}

// The major region is what the grid totals by, and the top flag decides which countries get a
// column of their own; a country without it still counts in the total.
M Region(const std::string& major, const std::string& region, const std::string& country, const std::string& code,
         bool top) {
  return M{{"Major_Region", Value(major)},
           {"Region", Value(region)},
           {"Country", Value(country)},
           {"CountryCode", Value(code)},
           {"IsTop", Value(top)}};
}

class Finance : public rudev_controllers_test::ServerTest {
 protected:
  // Runs once for each suite, and FinanceGrid calls it as well. The base set-up is repeated each
  // time, but the metrics and regions go in only once; a second copy would double the rows that
  // the tests count.
  static void SetUpTestSuite() {
    ServerTest::SetUpTestSuite();
    static bool seeded = false;  // one server and store serve every suite of the binary
    if (seeded) return;
    seeded = true;
    // Has no stored target, baseline or variances, so in the grid its figures can only come from
    // data rows or be zero.
    M income{{"id", Value(std::string("BM1"))},
             {"DataPoint", Value(std::string("Operating income"))},
             {"DecimalFormat", Value(std::string("#,##0"))},
             {"valuetype", Value(int64_t{1})},
             {"valuedisplay", Value(std::string("$"))},
             {"cond", Value(M{{"Green.gte", Value(0.0)}})},
             {"isshowoncs", Value(true)}};
    // The opposite case: it carries its own target, baseline and variances, with odd values such
    // as 7 and "kept" that are easily told apart from computed ones.
    M cost{{"id", Value(std::string("BM2"))},
           {"DataPoint", Value(std::string("Cost income ratio"))},
           {"DecimalFormat", Value(std::string("0.0"))},
           {"valuetype", Value(int64_t{0})},
           {"valuedisplay", Value(std::string("%"))},
           {"isshowoncs", Value(false)},
           {"targetvalue", Value(7.0)},
           {"baselinevalue", Value(3.0)},
           {"ytdvsbudgetrb", Value(0.5)},
           {"ytdvsbudgetrbpercent", Value(0.25)},
           {"ytdvsbudgetgcnatype", Value(std::string("kept"))}};
    InsertApp("BusinessDriverL1", M{{"_id", Value(int64_t{1})},
                                    {"name", Value(std::string("Financials"))},
                                    {"seq", Value(int64_t{1})},
                                    {"businessmetric", Value(List{Value(income), Value(cost)})}});
    // A driver with no metrics: it adds nothing to the financial rows but still shows up among the
    // grid's results.
    InsertApp("BusinessDriverL1", M{{"_id", Value(int64_t{2})},
                                    {"name", Value(std::string("Empty"))},
                                    {"seq", Value(int64_t{2})},
                                    {"businessmetric", Value(List{})}});
    // The insertion order matches the column order that the grid tests expect: GCNA ex CF, ASA,
    // AME. Malaysia is the one country that is not top, and its region name differs from that of
    // the other ASA countries.
    for (const M& r : {Region("GCNA ex CF", "Greater China", "Hong Kong", "HK", true),
                       Region("GCNA ex CF", "Greater China", "China", "CN", true),
                       Region("ASA", "ASEAN", "Singapore", "SG", true), Region("ASA", "ASEAN", "India", "IN", true),
                       Region("ASA", "ASEAN & South Asia", "Malaysia", "MY", false),
                       Region("AME", "Africa & Middle East", "UAE", "AE", true)})
      InsertApp("Region", r);
  }

  // The two routes differ by a few letters only, and they disagree on the type of the year: this
  // one takes a number, the grid one a text.
  static Answer Financial(Browser& b, const std::string& body) {
    return Post(b, "/rud-ev/countrysnapshot/getfinancialsnapshot", body);
  }
  static Answer Grid(Browser& b, const std::string& body) {
    return Post(b, "/rud-ev/countrysnapshot/getfinancesnapshot", body);
  }
  // Returns a value, so the fatal ASSERT macros cannot be used here; an answer that is not an
  // object is recorded as a failure and nil is returned.
  static Value DataOf(const Answer& a) {
    EXPECT_EQ(a.status, 200) << a.body;
    if (!a.json.IsMap()) {
      ADD_FAILURE() << a.body;
      return {};
    }
    EXPECT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
    return a.json.AsM().Get("Data");
  }
  // Checks the shape of a refused request: the error flag, some message and no data. The HTTP
  // status is left open. The ASSERT ends only this helper, not the calling test.
  static void ExpectFailure(const Answer& a) {
    ASSERT_TRUE(a.json.IsMap()) << a.body;
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << a.body;
    EXPECT_NE(a.json.AsM().GetString("Message"), "") << a.body;
    EXPECT_TRUE(a.json.AsM().Get("Data").IsNil()) << a.body;
  }
  // The financial rows by metric id.
  static M RowOf(const Value& data, const std::string& bmid) {
    // Returns the first row with the id. A missing one is recorded as a failure here and an empty
    // map is returned, so the caller's own comparisons still run.
    for (const auto& r : data.Items())
      if (r.AsM().GetString("bmid") == bmid) return r.AsM();
    ADD_FAILURE() << "no row " << bmid;
    return {};
  }
  // The grid fields of one metric of the answer.
  static M MetricOf(const Value& data, const std::string& id) {
    // Searches the metrics of all drivers in the answer. The grid calls the key Id, where the
    // financial rows call it bmid.
    for (const auto& d : data.AsM().Get("Result").Items())
      for (const auto& m : d.AsM().Get("BusinessMetric").Items())
        if (m.AsM().GetString("Id") == id) return m.AsM();
    ADD_FAILURE() << "no metric " << id;
    return {};
  }
  // Copies a fixed set of fields and writes them as JSON, so that one comparison covers the whole
  // metric and a failure prints all of it. Fields outside the list are not compared.
  static std::string GridFields(const M& m) {
    M out;
    for (const char* key : {"DecimalFormat", "LatestYearMonth", "CurrentYTDValue", "TargetValue", "BaseLineValue",
                            "YTDvsBudgetRBPercent", "YTDvsBudgetRB", "YTDvsBudgetGCNA", "YTDvsBudgetAME",
                            "YTDvsBudgetASA", "YTDvsBudgetGCNAType", "MetricFiles", "RollingValue"})
      out.Set(key, m.Get(key));
    return toolkit::Jsonify(Value(out));
  }
  // Sends the expected text through the same parser and writer, so that its line breaks, its
  // spacing and the spelling of its numbers do not matter in a comparison.
  static std::string Canonical(const std::string& json) { return toolkit::Jsonify(toolkit::ParseJson(json).first); }
};

TEST_F(Finance, AnEmptyPayloadIsGlobalConstantYearZeroWithARowOfZerosForEveryMetric) {
  Browser b = Login("ann");
  // A row with figures for the whole bank, but in 2019: the empty payload means year zero, so none
  // of the fives may show up in the answer.
  InsertApp("BusinessMetricsData", Row("BM1", "GLOBAL", 201901, 5, 5, 5));
  const Value data = DataOf(Financial(b, "{}"));
  ASSERT_TRUE(data.IsList());
  ASSERT_EQ(data.Items().size(), 2u) << "the driver without metrics adds no row";
  for (const auto& r : data.Items()) {
    EXPECT_EQ(Num(r.AsM().Get("ytdactual")), 0);
    EXPECT_EQ(Num(r.AsM().Get("LatestYearMonth")), 0);
    EXPECT_EQ(Num(r.AsM().Get("lastactualvalue")), 0);
  }
  // BM2 is stored with the flag off and must be in the answer all the same; the flag is handed to
  // the caller to act on.
  EXPECT_FALSE(RowOf(data, "BM2").Get("IsShowonCS").Bool()) << "the route does not filter on the flag";
}

// The rows rule out the wrong months one by one. For BM1, 204108 has another FX, 204107 belongs to
// a country that was not chosen, and 204106 holds only 0 and -2, so 204105 wins through IN's 7.
// The earlier 204103 is positive too but not the latest.
TEST_F(Finance, TheLatestPositiveMonthOfAnyChosenCountryAndItsFirstRowsActual) {
  Browser b = Login("ann");
  // May of BM1: the first row read (SG) holds 0 and gives the month's actual although IN's 7 makes May
  // the latest positive month; April of BM2: its first row (IN) gives 3, not SG's 5 nor a sum.
  for (const M& r : {Row("BM1", "SG", 204103, 4), Row("BM1", "SG", 204105, 0), Row("BM1", "IN", 204105, 7),
                     Row("BM1", "SG", 204106, 0), Row("BM1", "IN", 204106, -2), Row("BM1", "MY", 204107, 9),
                     Row("BM1", "SG", 204108, 50, 0, 0, "respective"), Row("BM2", "SG", 204102, 0),
                     Row("BM2", "IN", 204104, 3), Row("BM2", "SG", 204104, 5)})
    InsertApp("BusinessMetricsData", r);
  const Value data = DataOf(Financial(b, R"({"Year": 2041, "CountryCodeList": ["SG", "IN"], "FX": "constant"})"));
  // The year-to-date figures are all zero because the year has no row in slot 17; the monthly rows
  // are not added up in their place. A metric stored without a condition answers an empty object.
  const std::string expected = R"([
    {"bmid": "BM1", "IsShowonCS": true, "name": "Operating income", "cond": {"Green.gte": 0},
     "ytdactual": 0, "ytdbudget": 0, "ytdforecast": 0, "ytdforecastgiven": false, "LatestYearMonth": 204105, "ValueType": 1,
     "ValueDisplay": "$", "DecimalFormat": "#,##0", "lastactualvalue": 0},
    {"bmid": "BM2", "IsShowonCS": false, "name": "Cost income ratio", "cond": {},
     "ytdactual": 0, "ytdbudget": 0, "ytdforecast": 0, "ytdforecastgiven": false, "LatestYearMonth": 204104, "ValueType": 0,
     "ValueDisplay": "%", "DecimalFormat": "0.0", "lastactualvalue": 3}])";
  EXPECT_EQ(toolkit::Jsonify(data), Canonical(expected));
}

// SG has two year-to-date rows. Asked for alone, it gives its first: 10, 20, 30. Asked for with
// IN, every row adds: 10 + 100 + 1 = 111, and likewise 222 and 333. The row of 1000s has another
// FX and must be in neither result.
TEST_F(Finance, OneCodeCountsItsFirstYearToDateRowAndSeveralCodesAddEveryRow) {
  Browser b = Login("ann");
  for (const M& r : {Row("BM1", "SG", 204217, 10, 20, 30), Row("BM1", "SG", 204217, 100, 200, 300),
                     Row("BM1", "IN", 204217, 1, 2, 3), Row("BM1", "SG", 204217, 1000, 1000, 1000, "respective")})
    InsertApp("BusinessMetricsData", r);
  struct Case {
    const char* codes;
    double actual, budget, forecast;
  };
  for (const Case& c : {Case{R"(["SG"])", 10, 20, 30}, Case{R"(["SG", "IN"])", 111, 222, 333},
                        Case{R"(["IN"])", 1, 2, 3}}) {
    // The list of codes is spliced in as ready-made JSON, so the cases write it with its brackets
    // and quotes.
    const Answer a = Financial(b, std::string(R"({"Year": 2042, "FX": "constant", "CountryCodeList": )") + c.codes + "}");
    const M row = RowOf(DataOf(a), "BM1");
    EXPECT_EQ(Num(row.Get("ytdactual")), c.actual) << c.codes;
    EXPECT_EQ(Num(row.Get("ytdbudget")), c.budget) << c.codes;
    EXPECT_EQ(Num(row.Get("ytdforecast")), c.forecast) << c.codes;
  }
}

// The year to date says whether a forecast was given to a row it sums: a row whose scenarios name none
// (a workbook's blank forecast, or a total of such rows) gives none, a row stored without the list or
// one given the forecast does.
TEST_F(Finance, TheYearToDateSaysWhetherAForecastWasGiven) {
  Browser b = Login("ann");
  // An empty list means that the field is left out altogether, which is a case of its own and not
  // a list naming nothing. The forecast is 0 in each of these rows, so the answer cannot be
  // derived from the figure.
  const auto given = [](const std::string& bm, const std::string& code, int64_t period, toolkit::List scenarios) {
    M r = Row(bm, code, period, 10, 20, 0);
    if (!scenarios.empty()) r.Set("scenarios", Value(scenarios));
    return r;
  };
  for (const M& r : {given("BM1", "SG", 204317, {Value("Actual"), Value("Budget")}), given("BM1", "IN", 204317, {Value("None")}),
                     given("BM2", "SG", 204317, {Value("Actual"), Value("Forecast")}), given("BM2", "IN", 204317, {Value("Budget")}),
                     given("BM1", "SG", 204417, {})})
    InsertApp("BusinessMetricsData", r);
  struct Case {
    const char* bm;
    int year;
    const char* codes;
    bool given;
  };
  // In 2043 neither BM1 row names a forecast, so the sum has none. For BM2 it is enough that SG
  // names one, while IN alone does not. The 2044 row has no list and counts as given. In 2045
  // there is no row at all, which counts as not given.
  for (const Case& c : {Case{"BM1", 2043, R"(["SG", "IN"])", false}, Case{"BM1", 2043, R"(["SG"])", false},
                        Case{"BM2", 2043, R"(["SG", "IN"])", true}, Case{"BM2", 2043, R"(["IN"])", false},
                        Case{"BM1", 2044, R"(["SG"])", true}, Case{"BM1", 2045, R"(["SG"])", false}}) {
    const Answer a = Financial(b, std::string(R"({"Year": )") + std::to_string(c.year) + R"(, "FX": "constant", "CountryCodeList": )" +
                                      c.codes + "}");
    const M row = RowOf(DataOf(a), c.bm);
    EXPECT_EQ(row.Get("ytdforecastgiven").Bool(), c.given) << c.bm << " " << c.year << " " << c.codes;
  }
}

TEST_F(Finance, AFailingReadAnswersTheFailureAndTheNextRequestIsServed) {
  Browser b = Login("ann");
  // For each table the reads fail only inside the inner block; the failure rule ends with it, so
  // the two requests after the block show that nothing of the failure lingers.
  for (const char* table : {"BusinessDriverL1", "BusinessMetricsData", "Region"}) {
    {
      failing_store::FailOperations failing(failing_store::FailEvery("READ", table));
      // Only the grid is required to fail when the regions cannot be read, so the financial route
      // is left out for that table.
      if (std::string(table) != "Region") ExpectFailure(Financial(b, "{}"));
      ExpectFailure(Grid(b, "{}"));
    }
    EXPECT_TRUE(DataOf(Financial(b, "{}")).IsList()) << table;
    EXPECT_TRUE(DataOf(Grid(b, "{}")).IsMap()) << table;
  }
  {
    // Lets the first read of the data rows pass and fails the second one within a single grid
    // request: a failure after some rows have already arrived must still fail the whole answer
    // instead of giving half-filled figures.
    failing_store::FailOperations failing(failing_store::FailNth("READ", "BusinessMetricsData", 2));
    ExpectFailure(Grid(b, R"({"Year": "2050"})"));
  }
}

TEST_F(Finance, AYearThatIsNotANumberOrANonTextYearOrCountryList) {
  Browser b = Login("ann");
  // The wrong JSON type is a decoding failure on either route: a number for the grid, and a text
  // for the financial route even though it spells a number.
  ExpectFailure(Grid(b, R"({"Year": 2050})"));
  ExpectFailure(Financial(b, R"({"Year": "2041"})"));
  // A text that is no number does decode, so the answer is a success with zeros. The list of
  // rolling values is then empty and not null, as it is wherever a metric has no first-level rows.
  const Value data = DataOf(Grid(b, R"({"Year": "20x0"})"));
  EXPECT_EQ(GridFields(MetricOf(data, "BM1")),
            Canonical(R"({"DecimalFormat": "0", "LatestYearMonth": 0, "CurrentYTDValue": 0, "TargetValue": 0,
              "BaseLineValue": 0, "YTDvsBudgetRBPercent": 0, "YTDvsBudgetRB": 0, "YTDvsBudgetGCNA": 0,
              "YTDvsBudgetAME": 0, "YTDvsBudgetASA": 0, "YTDvsBudgetGCNAType": "", "MetricFiles": [],
              "RollingValue": []})"));
}

// The grid's rows: the year 2050 and the previous year's, every mode reading from them.
class FinanceGrid : public Finance {
 protected:
  // Hides the base's function of the same name, so the base has to be called by hand, and first:
  // it brings up the server and the store that the inserts below need.
  static void SetUpTestSuite() {
    Finance::SetUpTestSuite();
    // The zeros and negatives are there on purpose: 205004 with 0 and 205006 with -1 must not
    // become the latest month, and IN and AE have a budget of 0 in 204917, by which nothing may be
    // divided. Changing a figure here moves the results of several tests below.
    for (const M& r : {
             // GLOBAL totals: this year and the previous one.
             Row("BM1", "GLOBAL", 205017, 50, 40), Row("BM1", "GLOBAL", 205018, 0, 120), Row("BM1", "GLOBAL", 205003, 5),
             Row("BM1", "GLOBAL", 205004, 0), Row("BM1", "GLOBAL", 204917, 30, 20), Row("BM1", "GLOBAL", 204918, 0, 0, 90),
             // BM2 only has a previous year's total: no first-level values.
             Row("BM2", "GLOBAL", 204917, 9, 3),
             // Country rows of the previous year (HK twice: the later one wins).
             Row("BM1", "HK", 204917, 100, 1), Row("BM1", "HK", 204917, 12, 10), Row("BM1", "CN", 204917, 9, 10),
             Row("BM1", "SG", 204917, 8, 10), Row("BM1", "IN", 204917, 4, 0), Row("BM1", "MY", 204917, 3, 10),
             Row("BM1", "AE", 204917, 5, 0),
             // Country rows of this year (SG and IN add in the region's total).
             Row("BM1", "SG", 205017, 6, 3), Row("BM1", "IN", 205017, 4, 2), Row("BM1", "SG", 205018, 0, 30),
             Row("BM1", "SG", 205002, 2), Row("BM1", "IN", 205006, -1)})
      InsertApp("BusinessMetricsData", r);
    // Has the same metric, code and period as the main table's row with 50, so the figure in an
    // answer tells which table was read.
    InsertApp("BusinessMetricsPreview", Row("BM1", "GLOBAL", 205017, 999, 1));
  }
};

// With neither region nor country the total is the whole bank's and the columns are the three
// major regions.
TEST_F(FinanceGrid, AnEmptyPayloadHasTheWholeBanksTitles) {
  Browser b = Login("ann");
  EXPECT_EQ(toolkit::Jsonify(DataOf(Grid(b, "{}")).AsM().Get("ColumnInfo")),
            Canonical(R"({"ColumnTitleTotal": "RB Total", "ColumnTitle1": "GCNA ex CF", "ColumnTitle2": "ASA",
                          "ColumnTitle3": "AME"})"));
}

TEST_F(FinanceGrid, GlobalAgainstTheHandComputedDocument) {
  Browser b = Login("ann");
  // From the GLOBAL rows: 50 is the actual of 205017, 120 the budget of 205018 and 90 the forecast
  // of 204918. The latest month is 205003, since 205004 holds 0. BM2 does have a previous year's
  // total of 9 against 3, but with no total in 2050 its stored 0.25 stands and no variance is
  // computed. RollingValue is null where first-level rows were found and an empty list where none
  // were.
  const Value data = DataOf(Grid(b, R"({"Year": "2050", "FX": "constant"})"));
  // Total (30-20)/20; GCNA (12+9 - 20)/20 with HK's later row; column 2 "ASA" (8+4+3 - 20)/20 into the
  // AME slot; column 3 "AME" has a zero budget.
  EXPECT_EQ(GridFields(MetricOf(data, "BM1")),
            Canonical(R"({"DecimalFormat": "0", "LatestYearMonth": 205003, "CurrentYTDValue": 50, "TargetValue": 120,
              "BaseLineValue": 90, "YTDvsBudgetRBPercent": 0.5, "YTDvsBudgetRB": -0.2, "YTDvsBudgetGCNA": 0.05,
              "YTDvsBudgetAME": -0.25, "YTDvsBudgetASA": 0, "YTDvsBudgetGCNAType": "", "MetricFiles": [],
              "RollingValue": null})"));
  // Stored figures stay where the requested year has no total row.
  EXPECT_EQ(GridFields(MetricOf(data, "BM2")),
            Canonical(R"({"DecimalFormat": "0", "LatestYearMonth": 0, "CurrentYTDValue": 0, "TargetValue": 7,
              "BaseLineValue": 3, "YTDvsBudgetRBPercent": 0.25, "YTDvsBudgetRB": 0.5, "YTDvsBudgetGCNA": 0,
              "YTDvsBudgetAME": 0, "YTDvsBudgetASA": 0, "YTDvsBudgetGCNAType": "kept", "MetricFiles": [],
              "RollingValue": []})"));
  // The driver without metrics is counted here, unlike in the financial answer, and the first
  // result is the driver with sequence 1.
  ASSERT_EQ(data.AsM().Get("Result").Items().size(), 2u);
  EXPECT_EQ(data.AsM().Get("Result").Items()[0].AsM().GetString("Name"), "Financials");
}

TEST_F(FinanceGrid, ARegionInAnyCaseHasItsTopCountriesAsColumns) {
  Browser b = Login("ann");
  // The title uses the stored spelling ASA, not the request's. Malaysia gets no column but is part
  // of the total: 8 + 4 + 3 = 15 against 20 gives -0.25. The target of 30 comes from SG's budget
  // in 205018, the latest month is SG's 205002 because IN's 205006 is negative, and the baseline
  // is 0 because no country row exists for 204918.
  const Value data = DataOf(Grid(b, R"({"Year": "2050", "Region": "asa"})"));
  // Its records name the regions "ASEAN" and "ASEAN & South Asia": the total is the major region's.
  EXPECT_EQ(toolkit::Jsonify(data.AsM().Get("ColumnInfo")),
            Canonical(R"({"ColumnTitleTotal": "ASA Total", "ColumnTitle1": "Singapore",
                          "ColumnTitle2": "India", "ColumnTitle3": ""})"));
  // Total: SG and IN add (6+4), previous year (8+4+3 - 20)/20; Singapore (8-10)/10; India's zero budget.
  EXPECT_EQ(GridFields(MetricOf(data, "BM1")),
            Canonical(R"({"DecimalFormat": "0", "LatestYearMonth": 205002, "CurrentYTDValue": 10, "TargetValue": 30,
              "BaseLineValue": 0, "YTDvsBudgetRBPercent": -0.25, "YTDvsBudgetRB": -0.2, "YTDvsBudgetGCNA": -0.2,
              "YTDvsBudgetAME": 0, "YTDvsBudgetASA": 0, "YTDvsBudgetGCNAType": "", "MetricFiles": [],
              "RollingValue": null})"));
}

TEST_F(FinanceGrid, ACountryHasOneColumnAndItsVarianceIsTheSum) {
  Browser b = Login("ann");
  // The region sent along is not Singapore's, and the country decides nonetheless: 6 is SG's own
  // actual of 205017. Its previous year gives (8 - 10) / 10 = -0.2, for the total as well as for
  // the first slot. The column titles stay empty, and the country's title keeps the spelling of
  // the request.
  const Value data = DataOf(Grid(b, R"({"Year": "2050", "Region": "GCNA ex CF", "Country": "singapore"})"));
  EXPECT_EQ(toolkit::Jsonify(data.AsM().Get("ColumnInfo")),
            Canonical(R"({"ColumnTitleTotal": "singapore Total", "ColumnTitle1": "", "ColumnTitle2": "",
                          "ColumnTitle3": ""})"));
  EXPECT_EQ(GridFields(MetricOf(data, "BM1")),
            Canonical(R"({"DecimalFormat": "0", "LatestYearMonth": 205002, "CurrentYTDValue": 6, "TargetValue": 30,
              "BaseLineValue": 0, "YTDvsBudgetRBPercent": -0.2, "YTDvsBudgetRB": -0.2, "YTDvsBudgetGCNA": -0.2,
              "YTDvsBudgetAME": 0, "YTDvsBudgetASA": 0, "YTDvsBudgetGCNAType": "", "MetricFiles": [],
              "RollingValue": null})"));
}

TEST_F(FinanceGrid, ACountryNoRegionRecordCarriesGivesZeros) {
  Browser b = Login("ann");
  // The first name differs only in case from the code of the whole bank's rows, yet it must not
  // reach them: a country is looked up in the region records, and neither name is there. The
  // answer is still a success, titled with the name as it was sent.
  for (const char* country : {"global", "Atlantis"}) {
    const Value data = DataOf(Grid(b, std::string(R"({"Year": "2050", "Country": ")") + country + "\"}"));
    const M m = MetricOf(data, "BM1");
    EXPECT_EQ(Num(m.Get("CurrentYTDValue")), 0) << country;
    EXPECT_EQ(Num(m.Get("LatestYearMonth")), 0) << country;
    EXPECT_TRUE(m.Get("RollingValue").IsList()) << country << ": no first-level rows";
    EXPECT_EQ(data.AsM().Get("ColumnInfo").AsM().GetString("ColumnTitleTotal"), std::string(country) + " Total");
  }
}

TEST_F(FinanceGrid, OnlyTheExactPreviewCategoryReadsThePreviewRows) {
  Browser b = Login("ann");
  struct Case {
    const char* category;
    double ytd;
  };
  // Only the exact spelling switches to the preview table and its 999. Another case or an empty
  // category quietly reads the main table's 50. The requests name no FX and still find these rows,
  // which are stored as "constant".
  for (const Case& c : {Case{"ScorecardPreview", 999}, Case{"scorecardpreview", 50}, Case{"", 50}}) {
    const Value data =
        DataOf(Grid(b, std::string(R"({"Year": "2050", "ForCategory": ")") + c.category + "\"}"));
    EXPECT_EQ(Num(MetricOf(data, "BM1").Get("CurrentYTDValue")), c.ytd) << c.category;
  }
}

TEST_F(FinanceGrid, WithoutASessionNothingIsRead) {
  // A browser that never signed in, unlike the one Login returns in the other tests.
  Browser none;
  // Used as a watch and not to break anything: it returns false, so no operation is made to fail,
  // but an operation on one of the four tables is recorded as a test failure. Other tables are let
  // through. It stays in force to the end of the test and so covers both routes.
  failing_store::FailOperations failing([](const std::string& kind, const std::string& table) {
    for (const char* read : {"BusinessDriverL1", "Region", "BusinessMetricsData", "BusinessMetricsPreview"})
      if (table == read) ADD_FAILURE() << "read without a session: " << kind << " " << table;
    return false;
  });
  for (const char* route : {"getfinancialsnapshot", "getfinancesnapshot"}) {
    Answer a = Post(none, std::string("/rud-ev/countrysnapshot/") + route, "{}");
    ASSERT_TRUE(a.json.IsMap()) << a.body;
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << route;
  }
}

}  // namespace
}  // namespace rudev_finance_test
