// web-cb's country analysis over HTTP: the breakdowns and the month, the row measures of the metric's
// direction, the not-available figures, the gap's sign, the month read in UTC whatever the server's
// zone, the page, and failed reads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

#include "apps/shared/write_behind_queue.h"
#include "failing_store/failing_store.h"
#include "toolkit/json.h"
#include "webcb_analysis/answer_number.h"
#include "webcb_scorecard/scorecard_support.h"

namespace webcb_scorecard_test {
namespace {

using toolkit::M;
using toolkit::Value;

// Seeds regions, metric definitions and monthly figures, posts to the country analysis route as
// "cora" and checks the JSON rows that come back. Define stores the metric whose ValueType sets
// the direction, Figures stores one geography's numbers for a month, and Analyse posts the request
// and unwraps the rows. Tests that need the raw text or an error answer call PostData themselves.
// The tables are emptied before each test, while the account and the logged-in browser last for
// the whole run, so a test that loops over cases clears the value table itself.
constexpr double kMarker = 130895111188;
// The 2018 definitions are read from here: when its reads fail, the whole request fails.
constexpr const char* kYearTable = "cb_2018_BusinessDriverL1";

class CountryAnalysis : public ScorecardServer {
 protected:
  // Hides the base's static method, so the base's has to be called by name. gtest calls this again
  // under --gtest_repeat in the same process; the flag keeps the account from being added twice.
  static void SetUpTestSuite() {
    ScorecardServer::SetUpTestSuite();
    static bool once = false;
    if (once) return;
    once = true;
    AddAccount("cora", {"CB_COUNTRY_ANALYST"});
  }
  void SetUp() override {
    ScorecardServer::SetUp();
    // Two countries, and a record whose country is its major region.
    SetRegions({{"AME", "USA", "US"}, {"ASA", "Singapore", "SG"}, {"ASA", "ASA", "AS"}});
    // Tests reuse metric ids and months, such as BM-A in March, so rows left by an earlier test
    // would be counted in the next one.
    Clear("BusinessMetricsData");
    Clear(kYearTable);
  }

  static Answer PostData(const std::string& body) {
    // The login runs on the first call, after the suite's set-up has added the account, and later
    // calls reuse its session.
    static Browser cora = Login("cora");
    return Post(cora, "/web-cb/countryanalysis/getdata", body);
  }
  // SCYear stays 2018 whatever the period says, so the Period text alone decides which month is
  // read.
  static std::string Body(const std::string& bmid, const std::string& breakdown, const std::string& period) {
    return toolkit::Jsonify(Value(M{{"BMId", bmid}, {"Breakdown", breakdown}, {"Period", period}, {"SCYear", Value(2018)},
                                    {"RelevantFilter", "ignored"}}));
  }
  // Uses EXPECT with an early return because ASSERT needs a void function. A broken answer gives
  // no rows, so callers check the size before they take front(). An error answer is recorded as a
  // failure here, which is why the failed-read tests do not use this helper.
  static std::vector<M> Rows(const Answer& a) {
    std::vector<M> out;
    EXPECT_TRUE(a.json.IsMap()) << a.body;
    if (!a.json.IsMap()) return out;
    EXPECT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
    for (const Value& v : DataList(a)) out.push_back(v.AsM());
    return out;
  }
  static std::vector<M> Analyse(const std::string& bmid, const std::string& breakdown, const std::string& period) {
    return Rows(PostData(Body(bmid, breakdown, period)));
  }
  static std::vector<std::string> Names(const std::vector<M>& rows) {
    std::vector<std::string> out;
    for (const M& r : rows) out.push_back(r.GetString("Name"));
    return out;
  }
  // A valueType of 1 means higher is better, 0 lower is better. BM-OTHER stands first in the
  // category, so the right definition is found by its id and not by its position.
  static void Define(const std::string& bmid, int64_t valueType) {
    webcb::BusinessMetric other = Metric("BM-OTHER");
    webcb::BusinessMetric m = Metric(bmid);
    m.ValueType = valueType;
    SaveCategory(2018, Category(1, 1, {other, m}));
  }
  // The value row of the geography for the month of 2018 (region and GLOBAL rows carry the name in both
  // "country" and "countrycode", as the upload stores them).
  static void Figures(const std::string& bmid, const std::string& geography, int month, double target, double actual,
                      double budget = 0, double opposite = 0, const std::string& rag = "green") {
    // Target and actual go in as given, so a test can store kMarker or NaN to make a figure not
    // available.
    webcb::BusinessMetricsDataModel r = Row(bmid, geography, 2018, month, actual);
    r.Target = target;
    r.RemainingBudget = budget;
    r.RemainingBudgetOpposite = opposite;
    r.RAG = rag;
    SaveRow(r);
  }
};

// The breakdown is matched exactly: "country" and "region" in lower case choose those rows, and
// any other text tried here, "Country" included, falls back to GLOBAL. The month name ignores case
// but must be the full name with a four-digit year. Other period texts give an empty list, not an
// error.
TEST_F(CountryAnalysis, BreakdownsAndPeriodsChooseTheRows) {
  Define("BM-A", 1);
  // ASA gets figures too, so its absence from the country rows comes from the skipped record and
  // not from missing values.
  for (const char* geography : {"GLOBAL", "AME", "ASA", "USA", "Singapore"}) Figures("BM-A", geography, 3, 100, 50);
  Figures("BM-A", "GLOBAL", 4, 999, 50);  // another month
  Figures("BM-B", "GLOBAL", 3, 777, 50);  // another metric
  struct Case {
    std::string breakdown, period;
    std::vector<std::string> names;
  };
  const std::vector<Case> cases = {
      {"country", "March-2018", {"USA", "Singapore"}},  // the ASA record names its major region: no row
      {"", "March-2018", {"GLOBAL"}},
      {"Country", "March-2018", {"GLOBAL"}},
      {"REGION", "March-2018", {"GLOBAL"}},
      {"anything", "march-2018", {"GLOBAL"}},
      {"", "MARCH-2018", {"GLOBAL"}},
      {"", "2018-03", {}},
      {"", "Mar-2018", {}},
      {"", "March-18", {}},
      {"", "", {}},
      {"country", "June-2018", {}},  // no value record of the month
  };
  for (const Case& c : cases) {
    const std::vector<M> rows = Analyse("BM-A", c.breakdown, c.period);
    EXPECT_EQ(Names(rows), c.names) << c.breakdown << " " << c.period;
    // Every wanted row was stored with target 100, so a 999 or 777 here would mean that another
    // month or metric was read.
    for (const M& r : rows) EXPECT_EQ(AnswerNumber(r.Get("Target")), 100) << c.breakdown << " " << c.period;
  }
  // The distinct major regions come in the grouping's order.
  std::vector<std::string> regions = Names(Analyse("BM-A", "region", "March-2018"));
  std::sort(regions.begin(), regions.end());
  // Three region records hold two major regions. ASA stands in two of them and must still come
  // back once.
  EXPECT_EQ(regions, (std::vector<std::string>{"AME", "ASA"}));
}

// Just the number of rows is fixed here; which of the two actuals, 50 or 60, the row shows is left
// open.
TEST_F(CountryAnalysis, TwoRecordsOfOneGeographyAndMonthGiveOneRow) {
  Define("BM-A", 1);
  Figures("BM-A", "GLOBAL", 3, 100, 50);
  Figures("BM-A", "GLOBAL", 3, 100, 60);
  EXPECT_EQ(Analyse("BM-A", "", "March-2018").size(), 1u);
}

// Gap is the achievement minus 1, and Projection scales the achievement to twelve months. For the
// first case 150 / 200 = 0.75, the gap is -0.25 and the projection 0.75 / 6 * 12 = 1.5. A target
// of 0 gives 0 for the ratios and so a gap of -1.
TEST_F(CountryAnalysis, TheMeasuresFollowTheMetricsDirection) {
  struct Case {
    const char* what;
    int64_t valueType;
    double target, actual, budget, opposite;
    int month;
    double actualPercent, actualPercentage, gap, projection, budgetProjection;
  };
  // With a negative target the achievement is (-100 - 20) / -100 = 1.2, and with the budget added
  // (-100 - (20 + 30)) / -100 = 1.5. When lower is better it is target over actual, 50 / 40 =
  // 1.25, and the budget projection takes off the opposite budget: (40 - 10) / 50 = 0.6. A
  // negative actual under a positive target gives (10 + 5) / 5 = 3.
  const std::vector<Case> cases = {
      {"higher is better", 1, 200, 150, 0, 0, 6, 0.75, 0.75, -0.25, 1.5, 0.75},
      {"higher, negative target", 1, -100, 20, 30, 0, 3, 1.2, 1.2, 0.2, 4.8, 1.5},
      {"lower is better", 0, 50, 40, 0, 10, 12, 1.25, 1.25, 0.25, 1.25, 0.6},
      {"lower, positive target, negative actual", 0, 10, -5, 0, 1, 1, 3, 3, 2, 36, -0.6},
      {"target 0", 1, 0, 150, 40, 0, 2, 0, 0, -1, 0, 0},
      {"target and actual 0", 1, 0, 0, 0, 0, 2, 0, 0, -1, 0, 0},
  };
  for (const Case& c : cases) {
    // The last two cases share February, so without this the second would find the first one's
    // record as well.
    Clear("BusinessMetricsData");
    Define("BM-M", c.valueType);
    static const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                          "July",    "August",   "September", "October", "November", "December"};
    // "amber" differs from the default of Figures, so the row's colour must come from the stored
    // record.
    Figures("BM-M", "GLOBAL", c.month, c.target, c.actual, c.budget, c.opposite, "amber");
    const std::vector<M> rows = Analyse("BM-M", "", std::string(kMonths[c.month - 1]) + "-2018");
    ASSERT_EQ(rows.size(), 1u) << c.what;
    const M& r = rows.front();
    EXPECT_EQ(r.GetString("Name"), "GLOBAL") << c.what;
    EXPECT_EQ(r.GetString("RAG"), "amber") << c.what;
    EXPECT_DOUBLE_EQ(AnswerNumber(r.Get("Target")), c.target) << c.what;
    EXPECT_DOUBLE_EQ(AnswerNumber(r.Get("Actual")), c.actual) << c.what;
    // The ratios pass through divisions that round, such as 1.2 / 3 * 12, hence a tolerance;
    // target and actual above must come back as stored.
    EXPECT_NEAR(AnswerNumber(r.Get("ActualPercent")), c.actualPercent, 1e-12) << c.what;
    EXPECT_NEAR(AnswerNumber(r.Get("ActualPercentage")), c.actualPercentage, 1e-12) << c.what;
    EXPECT_NEAR(AnswerNumber(r.Get("Gap")), c.gap, 1e-12) << c.what;
    EXPECT_NEAR(AnswerNumber(r.Get("Projection")), c.projection, 1e-12) << c.what;
    EXPECT_NEAR(AnswerNumber(r.Get("BudgetProjection")), c.budgetProjection, 1e-12) << c.what;
    for (const char* flag : {"NATarget", "NAActual", "NAGap", "NAActualPercent", "NAProjection", "NABudgetProjection"}) {
      // The kind is checked first so that a flag that is missing or of another type cannot pass
      // for false.
      ASSERT_EQ(r.Get(flag).Kind(), toolkit::Kind::Bool) << c.what << " " << flag;
      EXPECT_FALSE(r.Get(flag).Bool()) << c.what << " " << flag;
    }
  }
}

// A figure counts as not available when it is kMarker or NaN. It is then answered as 0 with its
// flag set, and one such figure is enough to make the gap not available too.
TEST_F(CountryAnalysis, NotAvailableFiguresAreFlagged) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    int64_t valueType;
    double target, actual, budget;
    bool naTarget, naActual;
    double actualPercentage, actualPercent, budgetProjection;
  };
  const std::vector<Case> cases = {
      // The derived measures read the marker as 0: (-100 - (30 + 0)) / -100.
      {"actual marker", 1, -100, kMarker, 30, false, true, 0, 0, 1.3},
      // The share divides by the marker itself; the derived measures by a target of 0.
      {"target marker", 1, kMarker, 5, 0, true, false, 5 / kMarker, 0, 0},
      {"both markers", 1, kMarker, kMarker, 0, true, true, 0, 0, 0},
      {"target not a number", 1, nan, 5, 0, true, false, 0, 0, 0},
      {"actual not a number", 0, 50, nan, 0, false, true, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // All cases use the same metric and month, so the previous case's record has to go first.
    Clear("BusinessMetricsData");
    Define("BM-N", c.valueType);
    Figures("BM-N", "GLOBAL", 3, c.target, c.actual, c.budget);
    Answer a = PostData(Body("BM-N", "", "March-2018"));
    const std::vector<M> rows = Rows(a);
    ASSERT_EQ(rows.size(), 1u) << c.what << ": " << a.body;
    const M& r = rows.front();
    EXPECT_EQ(r.Get("NATarget").Bool(), c.naTarget) << c.what;
    EXPECT_EQ(r.Get("NAActual").Bool(), c.naActual) << c.what;
    // Expected in every case, since each has at least one figure missing. The flag is what tells
    // this 0 from a real gap of 0.
    EXPECT_TRUE(r.Get("NAGap").Bool()) << c.what;
    EXPECT_EQ(AnswerNumber(r.Get("Gap")), 0) << c.what;
    if (c.naTarget) {
      EXPECT_EQ(AnswerNumber(r.Get("Target")), 0) << c.what;
    }
    if (c.naActual) {
      EXPECT_EQ(AnswerNumber(r.Get("Actual")), 0) << c.what;
    }
    // For the target marker the share is 5 / kMarker, about 3.8e-11. The comparison is relative,
    // so a plain 0 would not pass for it.
    EXPECT_DOUBLE_EQ(AnswerNumber(r.Get("ActualPercentage")), c.actualPercentage) << c.what;
    EXPECT_DOUBLE_EQ(AnswerNumber(r.Get("ActualPercent")), c.actualPercent) << c.what;
    // The percentage keeps its flag false although a figure behind it is missing, unlike the gap.
    EXPECT_FALSE(r.Get("NAActualPercent").Bool()) << c.what;
    EXPECT_NEAR(AnswerNumber(r.Get("BudgetProjection")), c.budgetProjection, 1e-12) << c.what;
  }
  // The not-available zeros are written as integers.
  Clear("BusinessMetricsData");
  // BM-N needs no new definition: the loop cleared the value table but not the year's definitions.
  Figures("BM-N", "GLOBAL", 3, kMarker, kMarker);
  Answer a = PostData(Body("BM-N", "", "March-2018"));
  // The closing quote in each key matters: it stops "Actual" from matching inside
  // "ActualPercentage".
  for (const std::string key : {"\"Target\":0", "\"Actual\":0", "\"Gap\":0", "\"ActualPercentage\":0"}) {
    const size_t at = a.body.find(key);
    ASSERT_NE(at, std::string::npos) << key << " in " << a.body;
    // The next character must end the value, which rules out 0.0 or 0.5. Reading one past the last
    // character of a std::string gives '\0', so a cut-off body fails the check without leaving the
    // text.
    const char after = a.body[at + key.size()];
    EXPECT_TRUE(after == ',' || after == '}') << key << " in " << a.body;
  }
}

// 80 / 80 is exactly 1, so the gap is zero, and its minus sign is part of the expected answer
// text.
TEST_F(CountryAnalysis, AnExactAchievementWritesTheGapAsNegativeZero) {
  Define("BM-G", 1);
  Figures("BM-G", "GLOBAL", 3, 80, 80);
  Answer a = PostData(Body("BM-G", "", "March-2018"));
  const std::vector<M> rows = Rows(a);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(AnswerNumber(rows.front().Get("ActualPercentage")), 1);
  // -0.0 compares equal to 0, so the sign bit has to be tested. std::stod keeps the sign when it
  // reads "-0".
  EXPECT_TRUE(std::signbit(AnswerNumber(rows.front().Get("Gap")))) << a.body;
  const size_t at = a.body.find("\"Gap\":-0");
  ASSERT_NE(at, std::string::npos) << a.body;
  // The searched text is 8 characters long, so this is the one after it; a comma or brace rules
  // out -0.0 and -0.25.
  const char after = a.body[at + 8];
  EXPECT_TRUE(after == ',' || after == '}') << a.body;
}

TEST_F(CountryAnalysis, AServerWestOfUtcStillProjectsWithTheStoredMonth) {
  const char* old = std::getenv("TZ");
  // Copied at once, because the setenv below may invalidate the text that getenv returned.
  const std::string saved = old ? old : "";
  setenv("TZ", "XST5", 1);  // five hours west of UTC: June 1st 00:00 UTC is May 31st there
  tzset();
  Define("BM-T", 1);
  Figures("BM-T", "GLOBAL", 6, 200, 150);
  const std::vector<M> rows = Analyse("BM-T", "", "June-2018");
  // The zone belongs to the whole process, so it is restored before the first ASSERT: a failing
  // ASSERT leaves the test and would hand this zone to the tests after it. A variable that was not
  // set is removed again, not set to empty.
  if (old) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
  tzset();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_DOUBLE_EQ(AnswerNumber(rows.front().Get("Projection")), 1.5);  // 0.75 / 6 * 12, not / 5
}

// The row itself needs just the value record. Without a definition the direction falls back to
// lower is better; higher is better would give 40 / 50 = 0.8.
TEST_F(CountryAnalysis, WithoutADefinitionTheRowHasNoDerivedMeasures) {
  Define("BM-OTHER-ONLY", 1);  // the year holds other metrics only
  Figures("BM-X", "GLOBAL", 3, 50, 40);
  const std::vector<M> rows = Analyse("BM-X", "", "March-2018");
  ASSERT_EQ(rows.size(), 1u);
  // The keys must be missing altogether; a 0 or a false flag would not do.
  for (const char* key : {"ActualPercent", "NAActualPercent", "Projection", "NAProjection", "BudgetProjection",
                          "NABudgetProjection"})
    EXPECT_FALSE(rows.front().Has(key)) << key;
  EXPECT_DOUBLE_EQ(AnswerNumber(rows.front().Get("ActualPercentage")), 1.25);  // lower is better: 50 / 40
}

// One failed read fails the whole answer, even when earlier reads succeeded: with the second
// country's values failing, the first country's row is not given either.
TEST_F(CountryAnalysis, AFailedReadAnswersItsErrorAndNoRows) {
  Define("BM-A", 1);
  for (const char* geography : {"GLOBAL", "USA", "Singapore"}) Figures("BM-A", geography, 3, 100, 50);
  struct Case {
    const char* what;
    failing_store::OperationRule rule;
  };
  // FailNth counts matching reads from 1. For "Region" the first read is the region master and the
  // second the grouping, so the third case lets the master through.
  const std::vector<Case> cases = {
      {"definitions", failing_store::FailEvery("READ", kYearTable)},
      {"region master and its grouping", failing_store::FailEvery("READ", "Region")},
      {"the grouping", failing_store::FailNth("READ", "Region", 2)},
      {"the second country's values", failing_store::FailNth("READ", "BusinessMetricsData", 2)},
  };
  for (const Case& c : cases) {
    // Declared inside the loop so that the rule ends with each pass and the next case starts with
    // a working store.
    failing_store::FailOperations fail(c.rule);
    Answer a = PostData(Body("BM-A", "country", "March-2018"));
    ASSERT_TRUE(a.json.IsMap()) << c.what << ": " << a.body;
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << c.what << ": " << a.body;
    EXPECT_EQ(a.json.AsM().GetString("Message"), "injected failure") << c.what;
    EXPECT_TRUE(a.json.AsM().Get("Data").IsNil()) << c.what << ": " << a.body;
  }
  // Cut-off JSON, sent after the failure rules have ended, so the error comes from decoding. The
  // message has to be there, but its wording is not fixed.
  Answer bad = PostData("{\"Period\": 12");
  ASSERT_TRUE(bad.json.IsMap()) << bad.body;
  EXPECT_TRUE(bad.json.AsM().Get("IsError").Bool());
  EXPECT_FALSE(bad.json.AsM().GetString("Message").empty());
}

TEST_F(CountryAnalysis, ThePageIsAuditedAndRefusesWithoutASession) {
  auto audits = [] {
    int n = 0;
    // Without the flush a page view still waiting in the queue would be missed and the count would
    // come out too low.
    appshared::PageViewQueue().Flush();  // page views' rows are written behind
    for (const M& r : AclRows("acl_log"))
      if (r.GetString("module") == "Country Analysis" && r.GetString("do") == "Open Country Analysis Page" &&
          r.GetString("userid") == "cora")
        ++n;
    return n;
  };
  // Counted relative to what is already there, since the fixture's set-up shown here does not
  // empty the log.
  const int before = audits();
  Browser cora = Login("cora");
  Answer page = Get(cora, "/web-cb/countryanalysis/default");
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("data-page-title=\"Country analysis\""), std::string::npos);
  EXPECT_EQ(audits(), before + 1);

  Browser nobody;
  Answer refused = Post(nobody, "/web-cb/countryanalysis/getdata", Body("BM-A", "", "March-2018"));
  // A request without a session is answered with a redirect status and not with a JSON error.
  EXPECT_EQ(refused.status, 307);
}

}  // namespace
}  // namespace webcb_scorecard_test
