// The country analysis of a metric over HTTP: the month's countries beside the same month a year
// earlier, the pairing by name, the chain id and the dates that match nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis_support.h"
#include "toolkit/m.h"

namespace duvev_analysis_test {
namespace {

using duvev_controllers_test::Answer;
using toolkit::M;
using toolkit::Value;

// Adds nothing to the shared fixture; it only gives these tests their own suite name.
class CountryTest : public AnalysisTest {};

// Keys a country record must carry even when there is no row for last year. The tests look them up
// with Find, which tells an absent key from one holding zero or false.
const char* const kLastYearKeys[] = {
    "LastYearActual", "LastYearNAActual", "LastYearActualPercent", "LastYearActualPercentage",
    "LastYearBudgetProjection", "LastYearGap", "LastYearNAActualPercent", "LastYearNABudgetProjection",
    "LastYearNAGap", "LastYearNAProjection", "LastYearNATarget", "LastYearName", "LastYearOverTarget",
    "LastYearProjection", "LastYearTarget", "LastYearRAG", "NAYoY"};

// This year's rows decide which countries are answered; last year's only add to them. France has a
// row for March of last year alone, so the list is empty, and it must be a list and not null.
TEST_F(CountryTest, NoRowsForTheMonthAnswerAnEmptyList) {
  Define({Entry("BM1", 1)});
  Geo("EUR", "France");
  // Only last year's row: the country is not answered.
  Save(Row("BM1", "France", kYear - 1, 3, 100, 90));
  Browser b = Login("ann");
  Answer a = Ask(b, "BM1", "20240301");
  ASSERT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
  Value list = Part(a, "CountryAnalysis");
  ASSERT_TRUE(list.IsList()) << a.body;
  EXPECT_TRUE(list.Items().empty());
  EXPECT_NE(a.body.find("\"CountryAnalysis\":[]"), std::string::npos) << a.body;
}

TEST_F(CountryTest, AMonthWithoutLastYearGetsItsDefaults) {
  Define({Entry("BM1", 1)});
  Geo("EUR", "France");
  auto row = Row("BM1", "France", kYear, 3, 100, 125);
  row.RAG = "amber";
  Save(row);
  Browser b = Login("ann");
  Answer a = Ask(b, "BM1", "20240301");
  auto countries = Countries(a);
  ASSERT_EQ(countries.size(), 1u) << a.body;
  const M& r = countries[0];
  EXPECT_EQ(r.GetString("Name"), "France");
  EXPECT_EQ(r.GetString("RAG"), "amber");
  EXPECT_EQ(r.GetInt("MetricType"), 1);
  // Entry BM1 has value type 1, higher is better, so the ratio is actual over target: 125 / 100 =
  // 1.25. Gap and OverTarget are what exceeds 1.
  EXPECT_DOUBLE_EQ(r.GetFloat64("ActualPercentage"), 1.25);
  EXPECT_DOUBLE_EQ(r.GetFloat64("Gap"), 0.25);
  EXPECT_DOUBLE_EQ(r.GetFloat64("OverTarget"), 0.25);
  // The ratio reached by March is spread over three months and extended to twelve: 1.25 / 3 * 12 =
  // 5.
  EXPECT_DOUBLE_EQ(r.GetFloat64("Projection"), 1.25 / 3 * 12);
  for (const char* k : kLastYearKeys) ASSERT_NE(r.Find(k), nullptr) << k;
  // Without a row for last year the flags say not available, the name is taken from this year, and
  // the amounts are 0.
  EXPECT_TRUE(r.Find("LastYearNAActual")->Bool());
  EXPECT_TRUE(r.Find("LastYearNAActualPercent")->Bool());
  EXPECT_TRUE(r.Find("NAYoY")->Bool());
  EXPECT_EQ(r.GetString("LastYearName"), "France");
  EXPECT_EQ(r.Find("LastYearRAG")->Str(), "");
  EXPECT_EQ(r.GetFloat64("LastYearActual"), 0);
}

TEST_F(CountryTest, BothYearsPairByNameAndGiveTheYearOnYearFlag) {
  Define({Entry("BM1", 1)});
  Geo("EUR", "France");
  Geo("EUR", "Spain");
  Geo("EUR", "EUR");  // the region row: never asked
  Save(Row("BM1", "France", kYear, 3, 100, 75));
  Save(Row("BM1", "France", kYear - 1, 3, 100, 110));
  Save(Row("BM1", "Spain", kYear, 3, 100, 80));
  // kNA stands for an actual that is not available. The row itself exists, so its RAG still comes
  // through as red while the flags for the actual and the gap are set.
  auto spainLast = Row("BM1", "Spain", kYear - 1, 3, 100, kNA);
  spainLast.RAG = "red";
  Save(spainLast);
  // A stored value for EUR, so the region would show up as a third country if its geography row
  // were asked.
  Save(Row("BM1", "EUR", kYear, 3, 100, 80));
  Browser b = Login("ann");
  Answer a = Ask(b, "BM1", "20240301");
  auto countries = Countries(a);
  ASSERT_EQ(countries.size(), 2u) << a.body;
  const M& fr = countries[0];
  EXPECT_EQ(fr.GetString("Name"), "France");
  // 75 / 100 - 1 = -0.25. OverTarget does not go below 0, so a missed target shows in Gap alone.
  EXPECT_DOUBLE_EQ(fr.GetFloat64("Gap"), -0.25);
  EXPECT_EQ(fr.GetFloat64("OverTarget"), 0);
  EXPECT_FALSE(fr.Find("NAYoY")->Bool());
  EXPECT_EQ(fr.GetFloat64("LastYearActual"), 110);
  // 110 / 100 - 1 = 0.1, the same calculation on last year's row.
  EXPECT_DOUBLE_EQ(fr.GetFloat64("LastYearGap"), 0.1);
  EXPECT_DOUBLE_EQ(fr.GetFloat64("LastYearOverTarget"), 0.1);
  EXPECT_FALSE(fr.Find("LastYearNAActual")->Bool());
  const M& es = countries[1];
  EXPECT_EQ(es.GetString("Name"), "Spain");
  // One missing side is enough to set the flag: Spain has a value this year but none last year.
  EXPECT_TRUE(es.Find("NAYoY")->Bool());
  EXPECT_TRUE(es.Find("LastYearNAActual")->Bool());
  EXPECT_TRUE(es.Find("LastYearNAGap")->Bool());
  EXPECT_EQ(es.GetString("LastYearRAG"), "red");
}

TEST_F(CountryTest, PeriodsThatMatchNoRowAnswerEmpty) {
  Define({Entry("BM1", 1)});
  Geo("EUR", "France");
  Save(Row("BM1", "France", kYear, 3, 100, 75));
  Browser b = Login("ann");
  // In turn: a day other than the first, a text that is no date, nothing at all, a day February
  // does not have, and a digit too few. Each is answered like a month without data, with an empty
  // list and no error.
  for (const char* period : {"20240302", "March-2024", "", "20240230", "2024031"}) {
    SCOPED_TRACE(period);
    Answer a = Ask(b, "BM1", period);
    ASSERT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
    Value list = Part(a, "CountryAnalysis");
    ASSERT_TRUE(list.IsList()) << a.body;
    EXPECT_TRUE(list.Items().empty()) << a.body;
  }
}

// Last year holds a row under each id with different actuals, 60 for BM1 and 40 for BM9, so the
// value returned tells which id was read. This year's row is still read under BM9.
TEST_F(CountryTest, AChainIdReadsLastYearUnderIt) {
  Define({Entry("BM9", 1, "", "BM1")});
  Geo("EUR", "France");
  Save(Row("BM9", "France", kYear, 3, 100, 90));
  Save(Row("BM1", "France", kYear - 1, 3, 100, 60));
  Save(Row("BM9", "France", kYear - 1, 3, 100, 40));
  Browser b = Login("ann");
  Answer a = Ask(b, "BM9", "20240301");
  auto countries = Countries(a);
  ASSERT_EQ(countries.size(), 1u) << a.body;
  EXPECT_EQ(countries[0].GetFloat64("LastYearActual"), 60);
  EXPECT_FALSE(countries[0].Find("NAYoY")->Bool());

  // Without a chain id, last year's row is the metric's own.
  SetUp();
  // The tables were just emptied, so the definition without a chain id is the only one and the
  // result cannot come from the first half. The session of b stays in use.
  Define({Entry("BM9", 1)});
  Geo("EUR", "France");
  Save(Row("BM9", "France", kYear, 3, 100, 90));
  Save(Row("BM1", "France", kYear - 1, 3, 100, 60));
  Save(Row("BM9", "France", kYear - 1, 3, 100, 40));
  a = Ask(b, "BM9", "20240301");
  countries = Countries(a);
  ASSERT_EQ(countries.size(), 1u) << a.body;
  EXPECT_EQ(countries[0].GetFloat64("LastYearActual"), 40);
}

// This year's pass leaves out an entry of type n/a, while last year's pass takes it. The same
// metric therefore has ratios in the LastYear fields only.
TEST_F(CountryTest, AnEntryOfKindNotApplicableHasRatiosOnlyLastYear) {
  Define({Entry("BM1", 1, "n/a")});
  Geo("EUR", "France");
  Save(Row("BM1", "France", kYear, 3, 100, 90));
  Save(Row("BM1", "France", kYear - 1, 3, 100, 60));
  Browser b = Login("ann");
  Answer a = Ask(b, "BM1", "20240301");
  auto countries = Countries(a);
  ASSERT_EQ(countries.size(), 1u) << a.body;
  const M& r = countries[0];
  // The keys must be absent altogether, not null or zero.
  for (const char* k : {"ActualPercent", "NAActualPercent", "Projection", "NAProjection", "BudgetProjection",
                        "NABudgetProjection"})
    EXPECT_EQ(r.Find(k), nullptr) << k;
  EXPECT_EQ(r.GetInt("MetricType"), 1);
  ASSERT_NE(r.Find("LastYearNAActualPercent"), nullptr);
  EXPECT_TRUE(r.Find("LastYearNAActualPercent")->Kind() == toolkit::Kind::Bool) << a.body;
  // 60 / 100 = 0.6: last year the entry does match, so higher is better applies.
  EXPECT_DOUBLE_EQ(r.GetFloat64("LastYearActualPercent"), 0.6);
  // No entry matched this year: lower is better, 100 / 90.
  EXPECT_DOUBLE_EQ(r.GetFloat64("ActualPercentage"), 1.111111);
}

// No definition is seeded here, unlike in the other tests.
TEST_F(CountryTest, LastYearWithoutRatiosGivesNullFlags) {
  // The last-year pass matches entries of any kind; a metric without a definition has no ratios at all.
  Geo("EUR", "France");
  Save(Row("BM1", "France", kYear, 3, 100, 90));
  Save(Row("BM1", "France", kYear - 1, 3, 100, 60));
  Browser b = Login("ann");
  Answer a = Ask(b, "BM1", "20240301");
  auto countries = Countries(a);
  ASSERT_EQ(countries.size(), 1u) << a.body;
  const M& r = countries[0];
  // These flags belong to ratios that were never computed, so they are null and not false. The
  // actual itself comes straight from the row, so its flag below is a real false.
  for (const char* k : {"LastYearNAActualPercent", "LastYearNABudgetProjection", "LastYearNAProjection"})
    EXPECT_NE(a.body.find("\"" + std::string(k) + "\":null"), std::string::npos) << k << " " << a.body;
  EXPECT_FALSE(r.Find("LastYearNAActual")->Bool());
}

// Records follow the geography rows: one metric row for France is answered twice. Pairing by name
// does not use up last year's record, so both get the same 60.
TEST_F(CountryTest, TwoGeographyRowsOfACountryPairWithTheFirstLastYearRecord) {
  Define({Entry("BM1", 1)});
  Geo("EUR", "France");
  Geo("EUR", "France");
  Save(Row("BM1", "France", kYear, 3, 100, 90));
  Save(Row("BM1", "France", kYear - 1, 3, 100, 60));
  Browser b = Login("ann");
  Answer a = Ask(b, "BM1", "20240301");
  auto countries = Countries(a);
  ASSERT_EQ(countries.size(), 2u) << a.body;
  for (const auto& r : countries) {
    EXPECT_EQ(r.GetString("Name"), "France");
    EXPECT_EQ(r.GetFloat64("LastYearActual"), 60);
  }
}

}  // namespace
}  // namespace duvev_analysis_test
