// The scorecard rules both business applications run through one function: the last-year join of a
// country analysis, the metrics ranking (the chosen global row, the year-on-year join under each
// application's rule, the answer entry), the publish loop of the metric validation and the new staged
// row of its save.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "apps/shared/analysis_rows.h"
#include "apps/shared/metrics_ranking.h"
#include "apps/shared/staged_row.h"
#include "apps/shared/staging_publish.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"

namespace appshared {
namespace {

using toolkit::M;
using toolkit::Value;

// ---- the last-year join of a country analysis ----

TEST(JoinLastYear, TheFirstRowOfTheSameNameGivesEveryLastYearKey) {
  // Name is the join key, and the false NAActual is there because the change flag is worked out
  // from this flag in both years.
  M rec{{"Name", Value("France")}, {"NAActual", Value(false)}};
  std::vector<M> lastYear = {
      M{{"Name", Value("Spain")}, {"Actual", Value(1.0)}},
      M{{"Name", Value("France")}, {"Target", Value(100.0)}, {"Actual", Value(60.0)}, {"ActualPercent", Value(0.6)},
        {"Projection", Value(2.0)}, {"BudgetProjection", Value(3.0)}, {"ActualPercentage", Value(0.5)},
        {"Gap", Value(-0.5)}, {"OverTarget", Value(0.0)}, {"NATarget", Value(false)}, {"NAActual", Value(false)},
        {"NAGap", Value(true)}, {"RAG", Value("Red")}},
      M{{"Name", Value("France")}, {"Actual", Value(999.0)}, {"RAG", Value("Green")}},
  };
  // rec is changed in place. Two France rows are offered, with 60 and Red first and 999 and Green
  // second, so the checks below hold only if the search stops at the first match.
  JoinLastYear(rec, lastYear);
  EXPECT_DOUBLE_EQ(rec.GetFloat64("LastYearTarget"), 100);
  EXPECT_DOUBLE_EQ(rec.GetFloat64("LastYearActual"), 60);
  EXPECT_DOUBLE_EQ(rec.GetFloat64("LastYearActualPercent"), 0.6);
  EXPECT_DOUBLE_EQ(rec.GetFloat64("LastYearActualPercentage"), 0.5);
  EXPECT_DOUBLE_EQ(rec.GetFloat64("LastYearGap"), -0.5);
  EXPECT_EQ(rec.GetString("LastYearRAG"), "Red");
  EXPECT_EQ(rec.GetString("LastYearName"), "France");
  // The two flags have opposite values in the last-year row, so a join that wrote one fixed value
  // for all flags would fail here.
  EXPECT_TRUE(rec.Find("LastYearNAGap")->Bool());
  EXPECT_FALSE(rec.Find("LastYearNATarget")->Bool());
  // A flag the last-year row lacks is handed on as the absent value (null in the answer), not false.
  ASSERT_NE(rec.Find("LastYearNAActualPercent"), nullptr);
  EXPECT_TRUE(rec.Find("LastYearNAActualPercent")->IsAbsent());
  // NAYoY is false because NAActual is false in both years; a true flag on either side would turn
  // it.
  EXPECT_FALSE(rec.Find("NAYoY")->Bool());
}

TEST(JoinLastYear, WithoutALastYearRowTheDefaults) {
  M rec{{"Name", Value("Singapore")}};
  // The only candidate differs in one letter's case, so it counts as no row at all and its Actual
  // of 5 must not reach rec.
  JoinLastYear(rec, {M{{"Name", Value("singapore")}, {"Actual", Value(5.0)}}});  // names compare exactly
  for (const char* k : {"LastYearTarget", "LastYearActual", "LastYearActualPercent", "LastYearProjection",
                        "LastYearBudgetProjection", "LastYearActualPercentage", "LastYearGap", "LastYearOverTarget"}) {
    // The key has to exist even without a last year, holding a number. The ASSERT also keeps the
    // next line from reading through a null pointer.
    ASSERT_NE(rec.Find(k), nullptr) << k;
    EXPECT_EQ(rec.Find(k)->Float(), 0.0) << k;
  }
  // With no last-year row the flags turn to true, so the zeros above are marked as not available.
  // NAYoY belongs to the same set, although this year's row carries no NAActual key here.
  for (const char* k : {"LastYearNATarget", "LastYearNAActual", "LastYearNAActualPercent", "LastYearNAProjection",
                        "LastYearNABudgetProjection", "LastYearNAGap", "NAYoY"})
    EXPECT_TRUE(rec.Find(k)->Bool()) << k;
  // The name falls back to the record's own, since no row was found to copy it from.
  EXPECT_EQ(rec.GetString("LastYearName"), "Singapore");
  ASSERT_NE(rec.Find("LastYearRAG"), nullptr);
  EXPECT_EQ(rec.Find("LastYearRAG")->Str(), "");
}

TEST(JoinLastYear, EitherYearsMissingActualMarksTheChange) {
  // The two passes put the missing actual in just one of the years: first last year (false, true),
  // then this year (true, false). Either must be enough to mark the change.
  for (bool thisYear : {false, true}) {
    M rec{{"Name", Value("USA")}, {"NAActual", Value(thisYear)}};
    JoinLastYear(rec, {M{{"Name", Value("USA")}, {"NAActual", Value(!thisYear)}}});
    EXPECT_TRUE(rec.Find("NAYoY")->Bool()) << thisYear;
  }
}

// ---- the metrics ranking ----

TEST(MetricsRanking, TheLatestAvailableGlobalRowElseTheFirstElseAnEmptyOne) {
  const toolkit::Time jan = toolkit::Time::Date(2024, 1, 1), feb = toolkit::Time::Date(2024, 2, 1),
                      mar = toolkit::Time::Date(2024, 3, 1);
  // March is later but not available, and January is available but older, so February is the row
  // to take.
  EXPECT_TRUE(ChosenGlobalRow({{jan, "BM1", true}, {feb, "BM1", true}, {mar, "BM1", false}}).Period.Equal(feb));
  // With no available row the choice falls to the first of the list, January, and not to the
  // latest.
  EXPECT_TRUE(ChosenGlobalRow({{jan, "BM1", false}, {feb, "BM2", false}}).Period.Equal(jan));
  RankingGlobalRow none = ChosenGlobalRow({});
  // An empty list gives a default row and no error. Its zero time prints as the first day of year
  // 1, which is the period a metric without global rows shows in its answer.
  EXPECT_TRUE(none.Period.IsZero());
  EXPECT_EQ(none.BMId, "");
  EXPECT_EQ(EightDigitDate(none.Period), "00010101");
  EXPECT_EQ(EightDigitDate(mar), "20240301");
}

// Builds the rows of both years, so that the two sides of the join have the same keys and pair up
// by CountryName.
M Entry(const char* country, double actual, bool na, double gap) {
  return M{{"CountryName", Value(country)}, {"Actual", Value(actual)}, {"NAActual", Value(na)},
           {"PercentGap", Value(gap)}};
}

TEST(MetricsRanking, TheYearOnYearOfEachRule) {
  // In each case a is this year's actual and l last year's; yoy and naYoY are the results
  // expected. A flagged case still has a definite YoY number, so both are checked.
  struct Case {
    YearOnYearRule rule;
    bool higher;
    double a, l;
    bool naThis, naLast;
    double yoy;
    bool naYoY;
  } cases[] = {
      // web-cb: the plain ratio, whatever the direction; a last year of 0 gives 0.
      {YearOnYearRule::Ratio, true, 125, 100, false, false, 0.25, false},
      {YearOnYearRule::Ratio, false, 125, 100, false, false, 0.25, false},
      {YearOnYearRule::Ratio, true, 10, 0, false, false, 0, false},
      {YearOnYearRule::Ratio, true, 0, 80, true, false, -1, true},
      // duv-ev: the signed percentage.
      {YearOnYearRule::SignedPercent, true, 120, 100, false, false, 20, false},
      {YearOnYearRule::SignedPercent, false, 120, 100, false, false, -20, false},
      {YearOnYearRule::SignedPercent, true, -25, -50, false, false, 50, false},
      {YearOnYearRule::SignedPercent, true, 10, 0, false, false, 0, true},  // infinite
      {YearOnYearRule::SignedPercent, true, 0, 0, false, false, 0, false},
      {YearOnYearRule::SignedPercent, true, 10, 0, true, false, 0, true},
      {YearOnYearRule::SignedPercent, true, 0, 80, true, false, -100, true},
  };
  // Worked through: Ratio gives 125 / 100 - 1 = 0.25, and 0 against 80 gives -1. SignedPercent
  // gives (120 - 100) / 100 * 100 = 20, and -20 where lower is better. From -50 to -25 the change
  // is 25 on a size of 50, so +50: the sign of last year's value must not turn an improvement into
  // a decline. 10 against 0 has no finite result and is flagged, while 0 against 0 is a plain 0.
  for (const Case& c : cases) {
    // The join writes into the entry, so each case starts from a new one.
    M e = Entry("France", c.a, c.naThis, 0.1);
    JoinYearOnYear(e, {Entry("France", c.l, c.naLast, -0.2)}, c.rule, c.higher);
    // The cases have no names, so the rule's number and the two actuals tell which one failed.
    const std::string what = std::to_string(static_cast<int>(c.rule)) + " " + std::to_string(c.a) + "/" + std::to_string(c.l);
    EXPECT_DOUBLE_EQ(e.Find("YoY")->Float(), c.yoy) << what;
    EXPECT_EQ(e.Find("NAYoY")->Bool(), c.naYoY) << what;
    // Last year's actual is handed on even where its flag or a zero makes the change not
    // available.
    EXPECT_DOUBLE_EQ(e.Find("LastYearActual")->Float(), c.l) << what;
  }
}

TEST(MetricsRanking, TheLaterLastYearEntryWinsAndAnUnpairedOneHasNoLastYearKeys) {
  for (YearOnYearRule rule : {YearOnYearRule::Ratio, YearOnYearRule::SignedPercent}) {
    // Two France rows stand in the last-year list, 50 and then 100, and the later must win under
    // both rules. JoinLastYear does the opposite and keeps the first.
    M e = Entry("France", 120, false, 0.2);
    // A last-year gap of 0 is handed on as 0, not left out.
    JoinYearOnYear(e, {Entry("France", 50, false, -0.5), Entry("France", 100, false, 0.0)}, rule, true);
    EXPECT_DOUBLE_EQ(e.Find("LastYearActual")->Float(), 100);
    ASSERT_NE(e.Find("LastYearPercentGap"), nullptr);
    // The kind is checked before the value, so that a gap handed on as the absent value could not
    // pass for a real 0.
    EXPECT_TRUE(e.Find("LastYearPercentGap")->IsNumber());
    EXPECT_EQ(e.Find("LastYearPercentGap")->Float(), 0.0);

    // Spain has no partner in the list: the change is 0 and flagged.
    M alone = Entry("Spain", 120, false, 0.2);
    JoinYearOnYear(alone, {Entry("France", 100, false, 0)}, rule, true);
    EXPECT_TRUE(alone.Find("NAYoY")->Bool());
    EXPECT_EQ(alone.Find("YoY")->Float(), 0.0);
    // The last-year keys stay out altogether. A reader of the entry has to expect them to be
    // missing, unlike after JoinLastYear, which writes defaults.
    EXPECT_EQ(alone.Find("LastYearActual"), nullptr);
    EXPECT_EQ(alone.Find("LastYearPercentGap"), nullptr);
  }
}

// Stands in for the reads behind a ranking. The functions made by Reads hold a pointer to the
// fixture, so it must outlive them; in return, flags and rows set later still take effect.
struct RankingFixture {
  std::vector<RankingGlobalRow> globals;
  bool failGlobals = false, failThisYear = false, failLastYear = false;
  std::vector<std::string> asked;  // "period bmid lastYear"

  RankingReads Reads(YearOnYearRule rule) {
    RankingReads r;
    r.Rule = rule;
    r.GlobalRows = [this](const RankingMetric&, std::vector<RankingGlobalRow>* out) {
      if (failGlobals) return toolkit::Error("globals failed");
      *out = globals;
      return toolkit::Error();
    };
    r.CountryEntries = [this](const RankingMetric&, const toolkit::Time& period, const std::string& bmid, bool lastYear,
                              std::vector<M>* out) {
      // The request is noted before the failure check, so a read that fails is recorded as well.
      // The text has the period, the id and the year asked for, in call order.
      asked.push_back(EightDigitDate(period) + " " + bmid + (lastYear ? " last" : " this"));
      if (lastYear ? failLastYear : failThisYear) return toolkit::Error("entries failed");
      // The actuals 120 and 100 make the expected change easy to follow: 20 as a signed
      // percentage, 0.2 as a ratio.
      out->push_back(Entry("France", lastYear ? 100 : 120, false, 0.1));
      return toolkit::Error();
    };
    return r;
  }
};

TEST(MetricsRanking, TheEntryOfAMetric) {
  RankingFixture f;
  f.globals = {{toolkit::Time::Date(2024, 6, 1), "BM7", true}};
  // BM7 is the metric's own id and BM3 its chain id. They differ so that the recorded requests
  // show which of them each read uses, as 2 and 5 tell Seq and OrderIndex apart.
  RankingMetric metric{"BM7", "Deposits", "All deposits", "cumulative", "BM3", true, 2, 5};
  auto entry = MetricRankingEntry(metric, f.Reads(YearOnYearRule::SignedPercent));
  // Everything below reads through entry, so an empty result has to end the test here.
  ASSERT_TRUE(entry);
  M m = entry->AsM();
  EXPECT_EQ(m.GetString("Id"), "BM7");
  EXPECT_EQ(m.GetString("Name"), "Deposits");
  EXPECT_EQ(m.GetString("Description"), "All deposits");
  EXPECT_EQ(m.GetString("Period"), "20240601");
  EXPECT_EQ(m.GetString("Type"), "cumulative");
  EXPECT_TRUE(m.Get("IsHigherIsBetter").Bool());
  EXPECT_EQ(m.GetInt("Seq"), 2);
  EXPECT_EQ(m.GetInt("OrderIndex"), 5);
  ASSERT_EQ(m.Get("DataList").Items().size(), 1u);
  // France has 120 this year and 100 last year, and higher is better for this metric: (120 - 100)
  // / 100 * 100 = 20.
  EXPECT_DOUBLE_EQ(m.Get("DataList").Items()[0].AsM().GetFloat64("YoY"), 20);
  // Last year: the first of the same month a year earlier, under the chain id.
  EXPECT_EQ(f.asked, (std::vector<std::string>{"20240601 BM7 this", "20230601 BM3 last"}));
}

TEST(MetricsRanking, WithoutGlobalRowsTheZeroDateAndWithoutChainTheChosenRowsId) {
  RankingFixture f;
  // The fifth value, the chain id, is empty, and the fixture has no global rows, so both fallbacks
  // are at work together.
  RankingMetric metric{"BM7", "Deposits", "", "spot", "", false, 1, 1};
  auto entry = MetricRankingEntry(metric, f.Reads(YearOnYearRule::Ratio));
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->AsM().GetString("Period"), "00010101");
  // The id is missing between the two blanks because the empty global row has none; the metric's
  // own BM7 is not used in its place. One year before year 1 is year 0, hence 00000101.
  EXPECT_EQ(f.asked, (std::vector<std::string>{"00010101  this", "00000101  last"}));
}

TEST(MetricsRanking, AFailedReadLeavesTheMetricOut) {
  // Each pass fails one read: the global rows, this year's entries, last year's entries.
  for (int failing = 0; failing < 3; ++failing) {
    RankingFixture f;
    f.failGlobals = failing == 0;
    f.failThisYear = failing == 1;
    f.failLastYear = failing == 2;
    // A failed last-year read drops the whole metric too; it is not treated as a last year without
    // rows.
    EXPECT_FALSE(MetricRankingEntry(RankingMetric{"BM1"}, f.Reads(YearOnYearRule::Ratio))) << failing;
  }
}

// ---- the publish loop ----

struct ValueRow {
  // One type serves as staged and as published row. The id of a staged row is not the one stored:
  // the loop takes that from a published row or from PublishedFrom.
  toolkit::ObjectId Id;
  toolkit::Time Period;
  std::string CountryCode;
  double Budget = 0;
  bool NABudget = false;
  double RemainingBudget = 0, RemainingBudgetOpposite = 0;
};

// Feeds the publish loop from memory and records what it stores. stored and storedOthers grow
// together, so the same index in both belongs to one Store call.
struct PublishFixture {
  std::vector<ValueRow> staged, published;
  std::vector<ValueRow> stored;
  std::vector<std::vector<toolkit::ObjectId>> storedOthers;
  bool failStaged = false, failPublished = false;
  // The index of the Store call that fails. It is compared with the number of rows stored so far,
  // so -1 matches none.
  int failStoreAt = -1;

  PublishSteps<ValueRow, ValueRow> Steps() {
    PublishSteps<ValueRow, ValueRow> s;
    s.ReadStaged = [this](const std::string&, std::vector<ValueRow>* out) {
      if (failStaged) return toolkit::Error("staged failed");
      *out = staged;
      return toolkit::Error();
    };
    s.ReadPublished = [this](const std::string&, std::vector<ValueRow>* out) {
      *out = published;
      // The rows are handed over even when the read fails, which lets a test show that the loop
      // ignores them on an error.
      return failPublished ? toolkit::Error("published failed") : toolkit::Error();
    };
    // Gives each row a new id, which stays only where no published row of the same month and
    // geography replaces it.
    s.PublishedFrom = [](const ValueRow& r) {
      ValueRow out = r;
      out.Id = toolkit::ObjectId::New();
      return out;
    };
    s.Store = [this](ValueRow& row, const std::vector<toolkit::ObjectId>& others) {
      // Checked before the row is recorded: with failStoreAt at 1 the first row goes through and
      // the second is refused and left out of stored.
      if (static_cast<int>(stored.size()) == failStoreAt) return toolkit::Error("store failed");
      stored.push_back(row);
      storedOthers.push_back(others);
      return toolkit::Error();
    };
    return s;
  }
};

// Each row draws its own id, so equal ids in a check mean that one was taken over. The year and
// the day are fixed, which leaves the month and the code to decide whether rows match.
ValueRow Row(const char* code, int month, double budget, bool na = false) {
  ValueRow r;
  r.Id = toolkit::ObjectId::New();
  r.Period = toolkit::Time::Date(2024, month, 1);
  r.CountryCode = code;
  r.Budget = budget;
  r.NABudget = na;
  return r;
}

TEST(PublishMetric, RemainingBudgetsAgainstTheReferenceOfEachRule) {
  // France newest first: March without a budget, February 50, January 40.
  for (bool newerUseZero : {true, false}) {
    // A new fixture for each pass, since stored keeps growing within one.
    PublishFixture f;
    f.staged = {Row("FR", 3, kStagedValueNotAvailable), Row("FR", 2, 50), Row("FR", 1, 40)};
    ASSERT_FALSE(PublishMetric("BM1", PublishRules{newerUseZero, false}, f.Steps()));
    ASSERT_EQ(f.stored.size(), 3u);
    // The reference is February's 50, the newest budget there is. March is newer than it: one rule
    // gives it 0, the other counts its missing budget as nothing used and gives 50 - 0 = 50.
    // February gives 50 - 50 = 0 and January 50 - 40 = 10, with -10 as the opposite.
    EXPECT_EQ(f.stored[0].RemainingBudget, newerUseZero ? 0 : 50) << newerUseZero;
    EXPECT_EQ(f.stored[1].RemainingBudget, 0);
    EXPECT_EQ(f.stored[2].RemainingBudget, 10);
    EXPECT_EQ(f.stored[2].RemainingBudgetOpposite, -10);
  }
  PublishFixture text;
  text.staged = {Row("FR", 2, 50), Row("FR", 1, 40)};
  ASSERT_FALSE(PublishMetric("BM1", PublishRules{false, true}, text.Steps()));
  for (const auto& r : text.stored) EXPECT_EQ(r.RemainingBudget + r.RemainingBudgetOpposite, 0);
  // January would have 50 - 40 = 10 left, as in the loop above; with the second rule set it stays
  // at 0.
  EXPECT_EQ(text.stored[1].RemainingBudget, 0);
}

TEST(PublishMetric, TheFirstPublishedRowOfTheMonthAndGeographyGivesItsIdTheOthersAreNamed) {
  PublishFixture f;
  f.staged = {Row("FR", 2, 10), Row("US", 2, 10)};
  const ValueRow first = Row("FR", 2, 0), second = Row("FR", 2, 0), otherMonth = Row("FR", 1, 0);
  // The January row comes first on purpose: matching by country alone would take its id. The DE
  // row matches no staged row and must not turn up in any result.
  f.published = {otherMonth, first, second, Row("DE", 2, 0)};
  ASSERT_FALSE(PublishMetric("BM1", PublishRules{}, f.Steps()));
  ASSERT_EQ(f.stored.size(), 2u);
  EXPECT_EQ(f.stored[0].Id, first.Id);
  // Only the second February row is named. The January row has the same country but another month,
  // so it is not a duplicate of the stored one.
  EXPECT_EQ(f.storedOthers[0], std::vector<toolkit::ObjectId>{second.Id});
  EXPECT_NE(f.stored[1].Id, first.Id);  // no published US row: a new id
  EXPECT_TRUE(f.storedOthers[1].empty());
}

TEST(PublishMetric, FailedReadsAndAFailedStore) {
  PublishFixture unread;
  unread.staged = {Row("FR", 2, 10)};
  unread.failStaged = true;
  // The failed read is not passed on to the caller: the result carries no error, just as for a
  // metric with no staged rows.
  EXPECT_FALSE(PublishMetric("BM1", PublishRules{}, unread.Steps()));
  EXPECT_TRUE(unread.stored.empty());  // nothing to publish

  PublishFixture noPublished;
  noPublished.staged = {Row("FR", 2, 10)};
  noPublished.published = {Row("FR", 2, 0)};
  noPublished.failPublished = true;  // counts as none: a new id
  // Here publishing goes on without the published rows, so the existing row's id is not found and
  // the new one stays.
  EXPECT_FALSE(PublishMetric("BM1", PublishRules{}, noPublished.Steps()));
  ASSERT_EQ(noPublished.stored.size(), 1u);
  EXPECT_NE(noPublished.stored[0].Id, noPublished.published[0].Id);

  PublishFixture failing;
  failing.staged = {Row("FR", 3, 10), Row("FR", 2, 10), Row("FR", 1, 10)};
  failing.failStoreAt = 1;
  toolkit::Error err = PublishMetric("BM1", PublishRules{}, failing.Steps());
  // Unlike a failed read, a failed store ends the loop and its error reaches the caller with the
  // text unchanged.
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text(), "store failed");
  EXPECT_EQ(failing.stored.size(), 1u);  // the rows after the failed one are not stored
}

// ---- the new staged row ----

struct StagedRow {
  // The starting values further down (1, 7, true and \"old\") differ from what the checks expect,
  // so a field that FillNewStagedRow forgets to write shows up.
  toolkit::Time Period;
  int Year = 0;
  std::string BusinessName, ScorecardCategory;
  int SCId = 0;
  std::string BMId, BusinessMetric, BusinessMetricDescription, MajorRegion, Region, Country, CountryCode;
  double Baseline = 0, Actual = 0, ActualYTD = 0, FullYearForecast = 0, Target = 0;
  toolkit::Time CreatedDate, UpdatedDate;
  std::string CreatedBy, UpdatedBy;
  int IsCurrent = 1;
  std::string SourceUID = "old", Source = "old";
  bool NABaseline = true, NAActual = true, NATarget = true, NABudget = true;
  std::string RAG = "old";
  double Budget = 0, RemainingBudget = 7, RemainingBudgetOpposite = 7;
};

TEST(FillNewStagedRow, EveryFieldFromTheLineAndTheMetric) {
  // Both maps are keyed by the country's name, not its code. The input takes only their addresses,
  // so they have to live until the last fill.
  const std::map<std::string, std::string> regionOf = {{"France", "Europe"}}, majorOf = {{"France", "EMEA"}};
  NewStagedRow in;
  in.SCId = 4;
  in.Month = toolkit::Time::Date(2024, 3, 1);
  // The key picks the month's cells out of the line: the bare key for the value, and the same key
  // after Budget and RAG for the other two.
  in.PeriodKey = "2024_03";
  in.Entry = M{{"BMId", Value("BM9")}, {"DataPoint", Value("Deposits")}, {"Description", Value("All")}};
  in.Line = M{{"CountryCode", Value("FR")}, {"2024_03", Value(12.3456)}, {"Budget2024_03", Value(-1.0)},
              {"RAG2024_03", Value("Amber")}};
  in.CountryCode = "FR";
  in.CountryName = "France";
  in.RegionOf = &regionOf;
  in.MajorRegionOf = &majorOf;
  // Three different numbers, so that a swap between baseline, forecast and target cannot go
  // unseen.
  in.Baseline = 1;
  in.Forecast = 2;
  in.Target = 3;
  in.User = "ann";
  in.Now = toolkit::Time::Date(2024, 4, 2);
  StagedRow row;
  FillNewStagedRow(row, in);
  EXPECT_TRUE(row.Period.Equal(in.Month));
  EXPECT_EQ(row.Year, 2024);
  EXPECT_EQ(row.BusinessName, "COMMERCIAL BANKING");
  EXPECT_EQ(row.ScorecardCategory, "COMMERCIAL BANKING");
  EXPECT_EQ(row.SCId, 4);
  EXPECT_EQ(row.BMId, "BM9");
  EXPECT_EQ(row.BusinessMetric, "Deposits");
  EXPECT_EQ(row.BusinessMetricDescription, "All");
  EXPECT_EQ(row.CountryCode, "FR");
  EXPECT_EQ(row.Country, "France");
  EXPECT_EQ(row.Region, "Europe");
  EXPECT_EQ(row.MajorRegion, "EMEA");
  EXPECT_EQ(row.Baseline, 1);
  EXPECT_EQ(row.FullYearForecast, 2);
  EXPECT_EQ(row.Target, 3);
  // The month's value goes to ActualYTD, and with the default MonthDecimals 12.3456 is rounded to
  // 12.35.
  EXPECT_DOUBLE_EQ(row.ActualYTD, 12.35);  // duv-ev's two places
  EXPECT_EQ(row.Budget, kStagedValueNotAvailable);  // not above 0
  // The line does have a value for the month, yet Actual gets the marker: a new row fills only the
  // year-to-date figure.
  EXPECT_EQ(row.Actual, kStagedValueNotAvailable);
  EXPECT_EQ(row.RAG, "Amber");
  EXPECT_EQ(row.CreatedBy, "ann");
  EXPECT_EQ(row.UpdatedBy, "ann");
  EXPECT_TRUE(row.CreatedDate.Equal(in.Now));
  EXPECT_EQ(row.IsCurrent, 0);
  EXPECT_EQ(row.SourceUID, "");
  EXPECT_EQ(row.Source, "");
  // The flags are cleared even though Budget and Actual hold the marker, so in a new row the
  // marker value itself says that a number is missing, not the flag.
  EXPECT_FALSE(row.NABaseline || row.NAActual || row.NATarget || row.NABudget);
  EXPECT_EQ(row.RemainingBudget, 0);
  EXPECT_EQ(row.RemainingBudgetOpposite, 0);

  in.MonthDecimals = kTypedPrecision;  // web-cb: as typed
  StagedRow typed;
  FillNewStagedRow(typed, in);
  EXPECT_DOUBLE_EQ(typed.ActualYTD, 12.3456);
}

TEST(FillNewStagedRow, ALineWithoutTheMonthOrATextMetricKeepsTheMonthNotAvailable) {
  NewStagedRow in;
  in.Month = toolkit::Time::Date(2024, 3, 1);
  in.PeriodKey = "2024_03";
  in.CountryCode = "FR";
  // The line has February cells only. Neither its 5 nor its Red may be taken for March.
  in.Line = M{{"CountryCode", Value("FR")}, {"2024_02", Value(5.0)}, {"RAG2024_02", Value("Red")}};
  StagedRow row;
  FillNewStagedRow(row, in);
  EXPECT_EQ(row.ActualYTD, kStagedValueNotAvailable);
  EXPECT_EQ(row.RAG, "");
  // Without a region the code stands for the geography.
  EXPECT_EQ(row.Country, "FR");
  // No country name and no region maps are given, so the code fills all three fields.
  EXPECT_EQ(row.Region, "FR");
  EXPECT_EQ(row.MajorRegion, "FR");

  // Now the March cells are there, so a missing value can only come from NumericMonth being false.
  in.Line = M{{"2024_03", Value(5.0)}, {"RAG2024_03", Value("Red")}};
  in.NumericMonth = false;
  StagedRow text;
  FillNewStagedRow(text, in);
  EXPECT_EQ(text.ActualYTD, kStagedValueNotAvailable);
  // The colour is still read from the line, as it does not depend on the month being a number.
  EXPECT_EQ(text.RAG, "Red");
}

}  // namespace
}  // namespace appshared
