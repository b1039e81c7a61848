// The country analysis of a business metric and the business metric lists over HTTP on rud-ev's
// loopback server against the embedded store, the process zone east of UTC: the three breakdowns and
// their exact words, the month text of the look-up and the latest record of it, the measures of a row
// (zero divisors, the not-available marker, the rounded gap and its negative zero, the projection by the
// local month), the lists' keys, a failing read, an unknown metric, the session gate and the page.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "apps/shared/scorecard_rules.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "failing_store/failing_store.h"
#include "rudev_controllers/fixture.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/time.h"

namespace rudev_analysis_test {
namespace {

using rudev_controllers_test::Answer;
using rudev_controllers_test::Browser;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

// The number a record stores where a figure is not available. May's target, June's actual and
// August's remaining budget hold it, and the answered row must give 0 and a flag, or count it as
// 0, in its place. The one measure it still reaches is May's "ActualPercentage", 50 / kMarker.
constexpr double kMarker = appshared::kNotAvailableNumber;
constexpr const char* kAnalysis = "BusinessMetricsAnalysis";

// Returns void because ASSERT_FALSE needs a void function. A failed insert ends only this call,
// not the set-up that made it, so the message carries the table's name to tell which seeding step
// went wrong.
void InsertDoc(const dalven::ConnectionPtr& conn, const std::string& table, const M& doc) {
  auto q = conn->NewQuery()->From(table)->Insert();
  ASSERT_FALSE(q->Exec(M{{"data", Value(doc)}})) << table;
  q->Close();
}

// One analysed figure set; a zero time leaves "period" out, an empty rag leaves "rag" out.
M Figures(const std::string& bmid, const std::string& major, const std::string& month, double target, double actual,
          double budget, const toolkit::Time& period, const std::string& rag = "Green", int64_t rank = 201703) {
  // The defaults give a "Green" record ranked 201703, the rank that wins March for the bank.
  // "shortperiodstring" and "period" are independent: the first finds the record, the second gives
  // the month the projection divides by, so a test can set them apart, as the October and July
  // records do.
  M doc{{"bmid", Value(bmid)},           {"majorregion", Value(major)}, {"shortperiodstring", Value(month)},
        {"shortperiodnumber", Value(rank)}, {"target", Value(target)},   {"actualytd", Value(actual)},
        {"remainingbudget", Value(budget)}};
  if (!period.IsZero()) doc.Set("period", Value(period));
  if (!rag.empty()) doc.Set("rag", Value(rag));
  return doc;
}

// The two flags are written with different values, so a list that keeps just the true ones, or
// swaps them, is caught. They do not steer the analysis: HIB holds "naactual" true, yet its March
// row must answer "NAActual" false, because the row's flags follow the marker in the figures.
M Metric(const std::string& id, int64_t valueType, int64_t order, bool withFlags) {
  M m{{"id", Value(id)},
      {"description", Value("Metric " + id)},
      {"DecimalFormat", Value(std::string("0.0"))},
      {"valuetype", Value(valueType)},
      {"orderindex", Value(order)}};
  if (withFlags) {
    m.Set("naactual", Value(true));
    m.Set("natarget", Value(false));
  }
  return m;
}

// The middle of the month by default, so the shift to the server's zone cannot move the date into
// a neighbouring month. The October record avoids this helper because it needs exactly that shift.
toolkit::Time Day(int month, int day = 15) { return toolkit::Time::Date(2017, month, day); }

// One builder serves the seeding, the expected metrics of the unwound list and the re-seeding
// after the removal test, so the three cannot drift apart. A "valuetype" of 1 (HIB, NEG) makes the
// share actual / target; 0 (LIB) turns it round to target / actual.
M GrowthCategory() {
  return M{{"_id", Value(int32_t{1})},
           {"seq", Value(int64_t{2})},
           {"name", Value(std::string("Growth"))},
           {"businessmetric", Value(List{Value(Metric("HIB", 1, 1, true)), Value(Metric("LIB", 0, 2, false)),
                                         Value(Metric("NEG", 1, 3, false))})}};
}

// The seeded records are shared by every test of the suite, which is set up once. A test that
// changes them has to put them back before it ends, as the one that removes the categories does.
class Analysis : public rudev_controllers_test::ServerTest {
 protected:
  static void SetUpTestSuite() {
    // This static function hides the base's, so the framework calls just this one and the base's
    // set-up has to be called by hand. It comes first because base_ is used a few lines further
    // down.
    ServerTest::SetUpTestSuite();
    // The zone is five and a half hours ahead of UTC, so the October record's 20:00 UTC is 01:30
    // on the 1st. Its projection is then 0.5 / 10 * 12 = 0.6; read by the UTC month it would be
    // 0.5 / 9 * 12, about 0.667. tzset makes the C library take up the changed variable.
    setenv("TZ", "Asia/Kolkata", 1);
    tzset();
    const auto conn = base_->Ctx->Connection;
    InsertDoc(conn, "BusinessDriverL1", GrowthCategory());
    // Two categories that must add nothing to either list: this one has an empty metric list, the
    // next has no "businessmetric" key at all. Their "seq" values, 1 and 3, lie on both sides of
    // Growth's 2.
    InsertDoc(conn, "BusinessDriverL1", M{{"_id", Value(int32_t{2})}, {"seq", Value(int64_t{1})}, {"businessmetric", Value(List{})}});
    InsertDoc(conn, "BusinessDriverL1", M{{"_id", Value(int32_t{3})}, {"seq", Value(int64_t{3})}});

    InsertDoc(conn, "Region", M{{"Country", Value(std::string("Singapore"))}, {"Major_Region", Value(std::string("ASA"))}});
    // A country named like its own major region, which the country breakdown has to leave out.
    // With Singapore and Malaysia it also repeats "ASA" three times, while the region breakdown
    // must answer that region once.
    InsertDoc(conn, "Region", M{{"Country", Value(std::string("ASA"))}, {"Major_Region", Value(std::string("ASA"))}});
    InsertDoc(conn, "Region", M{{"Country", Value(std::string("Malaysia"))}, {"Major_Region", Value(std::string("ASA"))}});
    InsertDoc(conn, "Region", M{{"Major_Region", Value(std::string("AME"))}});
    InsertDoc(conn, "Region", M{{"Country", Value(std::string("Kenya"))}, {"Major_Region", Value(std::string("AME"))}});

    // March: the bank, its two major regions, and an older record of the bank's month that loses.
    InsertDoc(conn, kAnalysis, Figures("HIB", "GLOBAL", "Mar-2017", 90, 90, 0, Day(3), "Red", 201701));
    // The winner differs from the record above in target, actual, budget and rag, so "Amber" and a
    // target of 100 prove which of the two was taken.
    InsertDoc(conn, kAnalysis, Figures("HIB", "GLOBAL", "Mar-2017", 100, 75, 10, Day(3), "Amber", 201703));
    InsertDoc(conn, kAnalysis, Figures("HIB", "ASA", "Mar-2017", 200, 50, 0, Day(3)));
    InsertDoc(conn, kAnalysis, Figures("HIB", "AME", "Mar-2017", 10, 10, 0, Day(3)));
    InsertDoc(conn, kAnalysis, Figures("LIB", "GLOBAL", "Mar-2017", 5, 0, 1, Day(3)));
    InsertDoc(conn, kAnalysis, Figures("NEG", "GLOBAL", "Mar-2017", -100, 50, 0, Day(3)));
    // One month per case of the bank's row.
    InsertDoc(conn, kAnalysis, Figures("HIB", "GLOBAL", "Apr-2017", 0, 5, 3, Day(4)));
    InsertDoc(conn, kAnalysis, Figures("HIB", "GLOBAL", "May-2017", kMarker, 50, 20, Day(5)));
    InsertDoc(conn, kAnalysis, Figures("HIB", "GLOBAL", "Jun-2017", 100, kMarker, 20, Day(6)));
    // A region's record in the month whose bank actual is the marker. The bank's row must neither
    // borrow its 50 nor gain a second row from it, which GlobalRow checks by asking for exactly
    // one row.
    InsertDoc(conn, kAnalysis, Figures("HIB", "ASA", "Jun-2017", 100, 50, 0, Day(6)));
    // Both optional keys are missing here: without "period" the month counts as January, so the
    // projection is 0.5 / 1 * 12 = 6, and without "rag" the row's "RAG" is an empty string.
    InsertDoc(conn, kAnalysis, Figures("HIB", "GLOBAL", "Jul-2017", 100, 50, 0, toolkit::Time(), ""));
    InsertDoc(conn, kAnalysis, Figures("HIB", "GLOBAL", "Aug-2017", 100, 40, kMarker, Day(8)));
    InsertDoc(conn, kAnalysis, Figures("HIB", "GLOBAL", "Sep-2017", 10000000, 9999996, 0, Day(9)));
    // 20:00 UTC on 30 September is 1 October in the server's zone.
    InsertDoc(conn, kAnalysis, Figures("HIB", "GLOBAL", "Oct-2017", 100, 50, 0, toolkit::Time::Date(2017, 9, 30, 20, 0, 0)));
    InsertDoc(conn, kAnalysis, Figures("HIB", "GLOBAL", "Dec-2017", 100, 50, 0, Day(12)));
  }

  // The zone belongs to the whole process, so it is set to UTC again for suites that run after
  // this one.
  static void TearDownTestSuite() {
    setenv("TZ", "UTC", 1);
    tzset();
  }

  // A null breakdown leaves the key out of the body, while "" sends it empty; the first test needs
  // both forms. "RelevantFilter" goes out with a value that names nothing seeded, and the expected
  // rows hold regardless of it.
  static std::string Body(const std::string& bmid, const std::string& period, const char* breakdown = nullptr) {
    M p{{"BMId", Value(bmid)}, {"Period", Value(period)}, {"RelevantFilter", Value(std::string("anything"))}};
    if (breakdown) p.Set("Breakdown", Value(std::string(breakdown)));
    return toolkit::Jsonify(Value(p));
  }
  // Checks the success envelope before handing out the rows. An answer that is no JSON object is
  // recorded as a failure and gives an empty vector, so a test that expects no rows cannot pass on
  // a broken answer.
  static std::vector<M> Rows(const Answer& a) {
    EXPECT_EQ(a.status, 200) << a.body;
    std::vector<M> out;
    if (!a.json.IsMap()) {
      ADD_FAILURE() << a.body;
      return out;
    }
    const M r = a.json.AsM();
    EXPECT_FALSE(r.Get("IsError").Bool()) << a.body;
    EXPECT_EQ(r.GetString("Message"), "") << a.body;
    EXPECT_EQ(r.Get("Total").Int(), 0) << a.body;
    EXPECT_TRUE(r.Get("Data").IsList()) << "Data is a list, never null: " << a.body;
    for (const auto& v : r.Get("Data").Items()) out.push_back(v.AsM());
    return out;
  }
  // The counterpart of Rows for a refused or failed request: "IsError" must be true and "Data"
  // null or left out. It returns the message for the caller to compare; the "" for an unreadable
  // answer comes with a failure already recorded.
  static std::string Failure(const Answer& a) {
    if (!a.json.IsMap()) {
      ADD_FAILURE() << a.body;
      return "";
    }
    const M r = a.json.AsM();
    EXPECT_TRUE(r.Get("IsError").Bool()) << a.body;
    EXPECT_TRUE(r.Get("Data").IsNil() || r.Get("Data").IsAbsent()) << a.body;
    return r.GetString("Message");
  }
  static std::vector<M> Analyse(Browser& b, const std::string& body) {
    return Rows(Post(b, "/rud-ev/countryanalysis/getdata", body));
  }
  // Sends no breakdown, which asks for the bank's own row. Any count other than one is recorded
  // with the metric and month, and the empty M returned then makes the caller's further checks
  // fail rather than crash on rows[0].
  static M GlobalRow(Browser& b, const std::string& bmid, const std::string& period) {
    const std::vector<M> rows = Analyse(b, Body(bmid, period));
    if (rows.size() != 1) {
      ADD_FAILURE() << bmid << " " << period << ": " << rows.size() << " rows";
      return M();
    }
    EXPECT_EQ(rows[0].GetString("Name"), "GLOBAL");
    return rows[0];
  }
  // The set makes the comparison independent of the order of the rows. It also folds equal names
  // together, so where the number of rows matters a test checks size() as well.
  static std::set<std::string> Names(const std::vector<M>& rows) {
    std::set<std::string> out;
    for (const M& r : rows) out.insert(r.GetString("Name"));
    return out;
  }
  // The answer's number as written (the client keeps a JSON number as its text).
  static double Num(const M& row, const char* key) {
    const std::string text = toolkit::Jsonify(row.Get(key));
    // Rejects quoted strings, true and null, whose letters or quotes are outside the number
    // characters, before std::stod could throw on them. std::stod keeps the sign of "-0", which
    // the negative-zero test depends on.
    if (text.empty() || text.find_first_not_of("-+.0123456789eE") != std::string::npos) {
      ADD_FAILURE() << key << " is no number: " << toolkit::Jsonify(Value(row));
      return 0;
    }
    return std::stod(text);
  }
};

TEST_F(Analysis, ABreakdownOtherThanTheExactWordsGivesTheOneRowOfTheBank) {
  Browser b = Login("ann");
  // The match is exact and case-sensitive: "Region" and "COUNTRY" differ from the accepted words
  // just in case, and each falls back to the bank's row instead of a failure.
  for (const char* breakdown : {"Region", "COUNTRY", "", "global"}) {
    SCOPED_TRACE(breakdown);
    const std::vector<M> rows = Analyse(b, Body("HIB", "March-2017", breakdown));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].GetString("Name"), "GLOBAL");
  }
  const M missing = GlobalRow(b, "HIB", "march-2017");
  // The latest record of the month by "shortperiodnumber".
  EXPECT_EQ(missing.GetString("RAG"), "Amber");
  EXPECT_EQ(Num(missing, "Target"), 100);
  std::vector<std::string> keys = missing.KeyList();
  // Sorted so that the comparison fixes the exact set of keys, with none missing and none extra,
  // but not their order in the answer.
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{"Actual", "ActualPercent", "ActualPercentage", "BudgetProjection", "Gap",
                                            "NAActual", "NAActualPercent", "NABudgetProjection", "NAGap", "NAProjection",
                                            "NATarget", "Name", "Projection", "RAG", "Target"}));
}

TEST_F(Analysis, TheRegionAndCountryBreakdownsTakeTheFiguresOfTheMajorRegion) {
  Browser b = Login("ann");
  // The month is written in capitals here, in lower case in the test above and with a leading
  // capital elsewhere: the case of the month name does not matter, unlike that of the breakdown.
  const std::vector<M> regions = Analyse(b, Body("HIB", "MARCH-2017", "region"));
  EXPECT_EQ(Names(regions), (std::set<std::string>{"ASA", "AME"}));
  const std::vector<M> countries = Analyse(b, Body("HIB", "March-2017", "country"));
  // "ASA" as its own country gives no row; a record without "Country" is passed over.
  ASSERT_EQ(Names(countries), (std::set<std::string>{"Singapore", "Malaysia", "Kenya"}));
  std::map<std::string, M> byName;
  for (const M& r : countries) byName[r.GetString("Name")] = r;
  M singapore = byName["Singapore"], malaysia = byName["Malaysia"];
  EXPECT_EQ(Num(singapore, "Target"), 200);
  EXPECT_EQ(Num(byName["Kenya"], "Target"), 10);
  // With the names blanked the two rows must serialise to the same text, which compares every
  // remaining measure and flag at once: both countries carry ASA's figures, target 200 and actual
  // 50.
  singapore.Set("Name", Value(std::string()));
  malaysia.Set("Name", Value(std::string()));
  EXPECT_EQ(toolkit::Jsonify(Value(singapore)), toolkit::Jsonify(Value(malaysia)));
  // A month no region has a record for: no rows, no failure.
  EXPECT_TRUE(Analyse(b, Body("HIB", "November-2017", "country")).empty());
}

TEST_F(Analysis, AMonthThatDoesNotParseOrHasNoRecordOfTheBankAnswersNoRows) {
  Browser b = Login("ann");
  // "Mar-2017" is the form the records store, but it is not accepted in a request. "January-2017"
  // parses and finds nothing: the July record without a "period" counts as January in the
  // projection only, since the look-up goes by the month text.
  for (const char* period : {"Mar-2017", "March 2017", "", "January-2017", "March-17"}) {
    SCOPED_TRACE(period);
    EXPECT_TRUE(Analyse(b, Body("HIB", period)).empty());
  }
}

TEST_F(Analysis, TheMeasuresOfTheBanksRow) {
  Browser b = Login("ann");
  // "percentage" is the "ActualPercentage" key and "percent" the "ActualPercent" key. They differ
  // in one case, the marker target of May, where the first is 50 / kMarker and the second 0.
  // Otherwise the gap is the share minus 1, and it is 0 where either figure is the marker.
  struct Case {
    const char* bmid;
    const char* period;
    double target, actual, percentage, gap, percent, projection, budget;
    bool naTarget, naActual, naGap;
  };
  const Case cases[] = {
      // actual / target in March: the projection is the share / 3 * 12, the budget (B + A) / T.
      {"HIB", "March-2017", 100, 75, 0.75, -0.25, 0.75, 3.0, 0.85, false, false, false},
      // A target of 0 divides to 0.
      {"HIB", "April-2017", 0, 5, 0, -1, 0, 0, 0, false, false, false},
      // A marker target: 0 in the derived measures, the marker itself in the share.
      {"HIB", "May-2017", 0, 50, 50 / kMarker, 0, 0, 0, 0, true, false, true},
      // A marker actual.
      {"HIB", "June-2017", 100, 0, 0, 0, 0, 0, 0.2, false, true, true},
      // No "period": January.
      {"HIB", "July-2017", 100, 50, 0.5, -0.5, 0.5, 6.0, 0.5, false, false, false},
      // A marker remaining budget counts 0.
      {"HIB", "August-2017", 100, 40, 0.4, -0.6, 0.4, 0.6, 0.4, false, false, false},
      // October in the server's zone.
      {"HIB", "October-2017", 100, 50, 0.5, -0.5, 0.5, 0.6, 0.5, false, false, false},
      {"HIB", "December-2017", 100, 50, 0.5, -0.5, 0.5, 0.5, 0.5, false, false, false},
      // Lower is better: target / actual, an actual of 0 divides to 0; budget (A - B) / T.
      {"LIB", "March-2017", 5, 0, 0, -1, 0, 0, -0.2, false, false, false},
      // No sign correction for a negative target.
      {"NEG", "March-2017", -100, 50, -0.5, -1.5, -0.5, -2.0, -0.5, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.bmid) + " " + c.period);
    const M r = GlobalRow(b, c.bmid, c.period);
    EXPECT_DOUBLE_EQ(Num(r, "Target"), c.target);
    EXPECT_DOUBLE_EQ(Num(r, "Actual"), c.actual);
    EXPECT_DOUBLE_EQ(Num(r, "ActualPercentage"), c.percentage);
    EXPECT_DOUBLE_EQ(Num(r, "Gap"), c.gap);
    EXPECT_DOUBLE_EQ(Num(r, "ActualPercent"), c.percent);
    EXPECT_DOUBLE_EQ(Num(r, "Projection"), c.projection);
    EXPECT_DOUBLE_EQ(Num(r, "BudgetProjection"), c.budget);
    EXPECT_EQ(r.Get("NATarget").Bool(), c.naTarget);
    EXPECT_EQ(r.Get("NAActual").Bool(), c.naActual);
    EXPECT_EQ(r.Get("NAGap").Bool(), c.naGap);
    for (const char* flag : {"NAActualPercent", "NAProjection", "NABudgetProjection"}) {
      // The kind is checked first so that a missing key or a null cannot pass for false. These
      // three flags stay false even in May and June, where the target or the actual is the marker.
      ASSERT_TRUE(r.Get(flag).Kind() == toolkit::Kind::Bool) << flag;
      EXPECT_FALSE(r.Get(flag).Bool()) << flag;
    }
  }
  EXPECT_EQ(GlobalRow(b, "HIB", "July-2017").GetString("RAG"), "") << "no rag";
  EXPECT_EQ(GlobalRow(b, "HIB", "June-2017").GetString("RAG"), "Green");
}

TEST_F(Analysis, AShareRoundedToOneGivesANegativeZeroGap) {
  Browser b = Login("ann");
  // The share is 9999996 / 10000000, so the unrounded gap is -0.0000004. Rounding takes it to zero
  // and keeps the minus sign, while the share itself is answered unrounded.
  Answer a = Post(b, "/rud-ev/countryanalysis/getdata", Body("HIB", "September-2017"));
  const std::vector<M> rows = Rows(a);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_DOUBLE_EQ(Num(rows[0], "ActualPercentage"), 0.9999996);
  const double gap = Num(rows[0], "Gap");
  EXPECT_EQ(gap, 0.0);
  // -0.0 equals 0.0, so the comparison above cannot see the sign and signbit has to. The search in
  // the raw body then shows that the sign is in the text sent; alone it would also match a gap
  // such as -0.25.
  EXPECT_TRUE(std::signbit(gap)) << a.body;
  EXPECT_NE(a.body.find("\"Gap\":-0"), std::string::npos) << a.body;
}

TEST_F(Analysis, AMetricNoCategoryHoldsAnswersAFailureNamingIt) {
  Browser b = Login("ann");
  const std::string message = Failure(Post(b, "/rud-ev/countryanalysis/getdata", Body("NOPE", "March-2017")));
  EXPECT_NE(message.find("\"NOPE\""), std::string::npos) << message;
  // A number where a string is due fails while the body is decoded. rfind with position 0 can
  // match just at the start, so a result of 0 means the message begins with this prefix.
  EXPECT_EQ(Failure(Post(b, "/rud-ev/countryanalysis/getdata", "{\"BMId\": 5}")).rfind("Payload Decode Error: ", 0), 0u);
}

TEST_F(Analysis, AFailingReadAnswersItsFailureAndTheNextRequestIsServed) {
  Browser b = Login("ann");
  for (const char* table : {kAnalysis, "Region", "BusinessDriverL1"}) {
    SCOPED_TRACE(table);
    {
      // The failure lasts as long as this object, hence the inner block: after its closing brace
      // the same request must succeed with its two regions. The breakdown is "region" because that
      // request reads all three tables of the loop.
      failing_store::FailOperations failing(failing_store::FailEvery("READ", table));
      EXPECT_EQ(Failure(Post(b, "/rud-ev/countryanalysis/getdata", Body("HIB", "March-2017", "region"))),
                "injected failure");
    }
    EXPECT_EQ(Analyse(b, Body("HIB", "March-2017", "region")).size(), 2u);
  }
  {
    failing_store::FailOperations failing(failing_store::FailEvery("READ", "BusinessDriverL1"));
    EXPECT_EQ(Failure(Post(b, "/rud-ev/countryanalysis/getbusinessmetrics", "")), "injected failure");
    EXPECT_EQ(Failure(Post(b, "/rud-ev/businessmetrics/getdata", "")), "injected failure");
  }
}

TEST_F(Analysis, TheFlatListHasTheEightKeysWhereTheMetricHoldsThem) {
  Browser b = Login("ann");
  const std::vector<M> rows = Rows(Post(b, "/rud-ev/countryanalysis/getbusinessmetrics", ""));
  ASSERT_EQ(rows.size(), 3u) << "categories without metrics give none";
  const char* ids[] = {"HIB", "LIB", "NEG"};
  for (size_t i = 0; i < rows.size(); ++i) {
    const M& r = rows[i];
    SCOPED_TRACE(ids[i]);
    EXPECT_EQ(r.GetString("id"), ids[i]);
    // "_id" and "parentorderindex" come from the category, its "_id" of 1 and its "seq" of 2, and
    // so repeat on each row; the other keys are the metric's own.
    EXPECT_EQ(r.GetInt("_id"), 1);
    EXPECT_EQ(r.GetInt("parentorderindex"), 2);
    EXPECT_EQ(r.GetInt("orderindex"), static_cast<int64_t>(i + 1));
    EXPECT_EQ(r.GetString("description"), std::string("Metric ") + ids[i]);
    EXPECT_EQ(r.GetString("DecimalFormat"), "0.0");
    std::vector<std::string> keys = r.KeyList();
    std::sort(keys.begin(), keys.end());
    // HIB's row has nine keys, the other two have seven: a flag the metric lacks is left out, not
    // answered as false, while HIB's stored false for "natarget" is kept.
    if (i == 0) {
      EXPECT_EQ(keys, (std::vector<std::string>{"DecimalFormat", "_id", "description", "id", "naactual", "natarget",
                                                "orderindex", "parentorderindex", "valuetype"}));
      EXPECT_TRUE(r.Get("naactual").Bool());
      EXPECT_TRUE(r.Get("natarget").Kind() == toolkit::Kind::Bool);
      EXPECT_FALSE(r.Get("natarget").Bool());
    } else {
      EXPECT_EQ(keys, (std::vector<std::string>{"DecimalFormat", "_id", "description", "id", "orderindex",
                                                "parentorderindex", "valuetype"}));
    }
  }
  EXPECT_EQ(rows[1].GetInt("valuetype"), 0);
}

TEST_F(Analysis, TheUnwoundListGivesTheCategoryOncePerMetric) {
  Browser b = Login("ann");
  const std::vector<M> rows = Rows(Post(b, "/rud-ev/businessmetrics/getdata", ""));
  ASSERT_EQ(rows.size(), 3u);
  const List metrics = GrowthCategory().Get("businessmetric").Items();
  for (size_t i = 0; i < rows.size(); ++i) {
    M r = rows[i];
    ASSERT_TRUE(r.Get("businessmetric").IsMap()) << toolkit::Jsonify(Value(r));
    EXPECT_EQ(r.Get("businessmetric").AsM().GetString("id"), metrics[i].AsM().GetString("id"));
    // Every row is the whole category with its metric list replaced by one metric. Blanking that
    // one key on both sides lets the rest be compared as text with the first row.
    r.Set("businessmetric", Value());
    M first = rows[0];
    first.Set("businessmetric", Value());
    EXPECT_EQ(toolkit::Jsonify(Value(r)), toolkit::Jsonify(Value(first)));
    EXPECT_EQ(r.GetString("name"), "Growth");
    EXPECT_EQ(r.GetInt("seq"), 2);
  }
}

TEST_F(Analysis, WithoutMetricsTheListsAreEmpty) {
  Browser b = Login("ann");
  const auto conn = base_->Ctx->Connection;
  auto remove = [&](const dalven::FilterPtr& f) {
    auto q = conn->NewQuery()->From("BusinessDriverL1")->Where(f)->Delete();
    ASSERT_FALSE(q->Exec(M())) << "remove";
    q->Close();
  };
  // Removal goes in two stages: without category 1 there are still categories but no metrics, and
  // then the filter "_id not 0" matches all that remain, since the seeded ids are 1 to 3. Both
  // states must answer an empty list, not null.
  remove(dalven::Eq("_id", Value(int32_t{1})));
  for (const char* route : {"/rud-ev/countryanalysis/getbusinessmetrics", "/rud-ev/businessmetrics/getdata"})
    EXPECT_TRUE(Rows(Post(b, route, "")).empty()) << route << ": only categories without metrics";
  remove(dalven::Ne("_id", Value(int32_t{0})));
  for (const char* route : {"/rud-ev/countryanalysis/getbusinessmetrics", "/rud-ev/businessmetrics/getdata"})
    EXPECT_TRUE(Rows(Post(b, route, "")).empty()) << route << ": no categories";
  // Puts the three categories back as the suite's set-up wrote them, because later tests read the
  // same store. The last check shows that the unwound list has its three rows again.
  InsertDoc(conn, "BusinessDriverL1", GrowthCategory());
  InsertDoc(conn, "BusinessDriverL1", M{{"_id", Value(int32_t{2})}, {"seq", Value(int64_t{1})}, {"businessmetric", Value(List{})}});
  InsertDoc(conn, "BusinessDriverL1", M{{"_id", Value(int32_t{3})}, {"seq", Value(int64_t{3})}});
  EXPECT_EQ(Rows(Post(b, "/rud-ev/businessmetrics/getdata", "")).size(), 3u);
}

TEST_F(Analysis, WithoutASessionTheRoutesReadNothingAndThePageRedirects) {
  Browser none;
  // Used here as a watcher, not to inject failures: it returns false for each operation, so none
  // is made to fail, and records a test failure if one of the three analysis tables is touched.
  // Other tables are let through without comment.
  failing_store::FailOperations failing([](const std::string& kind, const std::string& table) {
    if (table == kAnalysis || table == "Region" || table == "BusinessDriverL1")
      ADD_FAILURE() << kind << " " << table << " read without a session";
    return false;
  });
  for (const char* route : {"/rud-ev/countryanalysis/getdata", "/rud-ev/countryanalysis/getbusinessmetrics",
                            "/rud-ev/businessmetrics/getdata"}) {
    Answer a = Post(none, route, Body("HIB", "March-2017"));
    EXPECT_NE(a.body.find("\"IsError\":true"), std::string::npos) << route << ": " << a.body;
  }
  Answer page = Get(none, "/rud-ev/countryanalysis/default");
  // The page answers a missing session with a redirect and an empty body, whereas the data routes
  // above answer their failure envelope.
  EXPECT_EQ(page.status, 307);
  EXPECT_EQ(page.body, "");
}

TEST_F(Analysis, ThePageCarriesTheEmptyRightsAndTheAnalysisPanel) {
  Browser b = Login("ann");
  Answer a = Get(b, "/rud-ev/countryanalysis/default");
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_NE(a.body.find("<title>Country Analysis – Retail Banking</title>"), std::string::npos) << a.body;
  EXPECT_NE(a.body.find("id=\"analysis-metric\""), std::string::npos) << a.body;
  EXPECT_NE(a.body.find("id=\"analysis-breakdown\""), std::string::npos) << a.body;
  // The page still opens for a user whose rights on it are all unset; the flag is handed to the
  // page's script as the text "false" in this attribute.
  EXPECT_NE(a.body.find("data-can-view=\"false\""), std::string::npos) << a.body;
  // The page writes no audit row.
  for (const M& row : AclRows("acl_log")) EXPECT_EQ(row.GetString("Module").find("Country Analysis"), std::string::npos);
}

}  // namespace
}  // namespace rudev_analysis_test
