// The scorecard grid over HTTP against the embedded store: the geography scope, the switches, the two
// passes and the failures of the request.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "failing_store/failing_store.h"
#include "scorecard_support.h"
#include "toolkit/m.h"

namespace duvev_scorecard_test {
namespace {

using duvev_controllers_test::Answer;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

// A fixed year keeps these tests independent of the calendar. The seeded rows, the periods, the
// year tables and the request's SCYear all take it, so a request looks at the same year that was
// seeded.
constexpr int kYear = 2024;

// Keeps the order of the answer, so comparing the result checks the sorting as well as the
// content. A value that is no list gives an empty vector, the same as an empty list; a test that
// must tell the two apart asserts IsList first.
std::vector<std::string> Names(const Value& cells) {
  std::vector<std::string> names;
  if (cells.IsList())
    for (const auto& c : cells.Items()) names.push_back(c.AsM().GetString("Name"));
  return names;
}

// Every test starts from the same regions with both switches on, then seeds its own category, rows
// and periods, logs in and reads the grid through Ask. The helpers are static because they work on
// the store and the browser, not on members of the fixture.
class GridTest : public ScorecardTest {
 protected:
  // The result is five Region rows under four major regions. ASA has two countries, so a list of
  // major regions that did not drop repeats would show it twice.
  void SetUp() override {
    // Emptying comes before the inserts below; in the other order the regions seeded here would be
    // removed again.
    for (const char* t : {"BusinessMetricsData", "ScorecardPeriod", "Region"}) Clear(Table(t));
    Clear(YearTable(kYear, "BusinessDriverL1"));
    Clear(YearTable(kYear, "SummaryBusinessDriver"));
    // Judged by the messages expected further down, CF39 turns on the region view and CF40 the
    // country view. Tests of the switches call SetSwitches again with their own setting.
    SetSwitches({{"CF39", true}, {"CF40", true}});
    Region("ASA", "Singapore");
    Region("ASA", "India");
    Region("EUR", "France");
    Region("AME", "USA");
    // This row is marked deleted and has no Region or CountryCode. Its major region AFR is still
    // expected in the lists of major regions, so the flag must not drop it there.
    Insert(Table("Region"), M{{"_id", Value(toolkit::ObjectId::New())}, {"Major_Region", "AFR"}, {"Country", "Kenya"},
                              {"isdeleted", true}});
  }
  // The major region doubles as the region, and the country code is just the first two letters of
  // the name: "Singapore" gives "Si" and "India" gives "In".
  static void Region(const std::string& major, const std::string& country) {
    Insert(Table("Region"), M{{"_id", Value(toolkit::ObjectId::New())}, {"Major_Region", major}, {"Region", major},
                              {"Country", country}, {"CountryCode", country.substr(0, 2)}, {"isdeleted", false}});
  }
  // One category holding the metrics.
  static void OneCategory(std::vector<duvev::BusinessMetric> metrics) {
    // The order of the given metrics matters, because the tests pick them out of the answer by
    // position.
    SaveCategory(kYear, Category(1, "BD1", 1, std::move(metrics)));
  }
  // The body is taken by value, so adding the year and the key leaves the caller's map alone.
  // Region and Country are up to the caller: an empty M asks for neither, which is the whole bank.
  static Answer Ask(Browser& b, M body) {
    body.Set("SCYear", kYear);
    body.Set("Key", Key());
    return Call(b, "getdata", Json(body));
  }
  // The first metric of the first category, under the key (BusinessMetric or BusinessMetricMBR).
  static M First(const Answer& a, const std::string& under = "BusinessMetric") {
    // Each missing level, the grid, the list or its first metric, ends in an empty M. A wrong
    // answer then shows as failed expectations, not as an access past the end of a list.
    List grid = Grid(a);
    if (grid.empty()) return M();
    Value list = grid[0].AsM().Get(under);
    if (!list.IsList() || list.Items().empty()) return M();
    return list.Items()[0].AsM();
  }
};

TEST_F(GridTest, WholeBankScopeListsEveryMajorRegionDescending) {
  OneCategory({Metric("BM1")});
  // The two rows share the month, so the metric must take 120 from GLOBAL and the ASA cell 40 from
  // ASA. Swapped values would mean the scopes are mixed up.
  SaveRow(Published("BM1", "GLOBAL", "GLOBAL", kYear, 3, 120));
  SaveRow(Published("BM1", "ASA", "ASA", kYear, 3, 40));
  Browser b = Login("ann");
  Answer a = Ask(b, M());
  ASSERT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
  M m = First(a);
  EXPECT_EQ(m.GetFloat64("CurrentYTDValue"), 120) << a.body;
  EXPECT_EQ(m.GetString("Display"), "green");
  // Descending by name, with ASA once in spite of its two countries. The checks by index below
  // rest on this order: 0 is EUR, which has no row, and 1 is ASA.
  EXPECT_EQ(Names(m.Get("RegionalData")), (std::vector<std::string>{"EUR", "ASA", "AME", "AFR"}));
  EXPECT_TRUE(Names(m.Get("CountryData")).empty());
  // The region cell with a row of its own month has its values; the others none.
  List cells = m.Get("RegionalData").Items();
  EXPECT_EQ(cells[1].AsM().GetFloat64("CurrentYTDValue"), 40);
  EXPECT_FALSE(cells[1].AsM().Get("NAActual").Bool());
  EXPECT_TRUE(cells[0].AsM().Get("NAActual").Bool());
  // Total is expected to stay 0 although the grid holds a category, so it cannot be used as a
  // count.
  EXPECT_EQ(a.json.AsM().GetInt("Total"), 0);
}

TEST_F(GridTest, RegionAndCountryScopes) {
  OneCategory({Metric("BM1")});
  SaveRow(Published("BM1", "GLOBAL", "GLOBAL", kYear, 3, 120));
  // The only country row. The loop looks at names alone; this row's value is checked after it.
  SaveRow(Published("BM1", "India", "ASA", kYear, 3, 7));
  Browser b = Login("ann");
  // The first two fields are sent, the last two are the cell names expected. The words "Region"
  // and "Country" count as nothing chosen: the pair of them gives all four major regions, and ASA
  // with "Country" gives ASA alone. A country without a Region row, "Atlantis", still gets its
  // cell, beside a region cell with an empty name.
  struct Case {
    std::string region, country;
    std::vector<std::string> regions, countries;
  } cases[] = {
      {"ASA", "", {"ASA"}, {}},
      {"ASA", "Country", {"ASA"}, {}},
      {"Region", "Country", {"EUR", "ASA", "AME", "AFR"}, {}},
      {"EUR", "India", {"ASA"}, {"India"}},  // the country's own major region, whatever Region says
      {"ASA", "Atlantis", {""}, {"Atlantis"}},
  };
  for (const auto& c : cases) {
    Answer a = Ask(b, M{{"Region", c.region}, {"Country", c.country}});
    M m = First(a);
    EXPECT_EQ(Names(m.Get("RegionalData")), c.regions) << c.region << "/" << c.country << " " << a.body;
    EXPECT_EQ(Names(m.Get("CountryData")), c.countries) << c.region << "/" << c.country;
  }
  // The country cell must hold India's own 7 and not the bank's 120, and must not be marked as
  // lacking an actual.
  Answer india = Ask(b, M{{"Region", "ASA"}, {"Country", "India"}});
  M cell = First(india).Get("CountryData").Items()[0].AsM();
  EXPECT_EQ(cell.GetFloat64("CurrentYTDValue"), 7);
  EXPECT_FALSE(cell.Get("NAActual").Bool());
}

TEST_F(GridTest, SwitchesOffOrMissingBuildNoCells) {
  OneCategory({Metric("BM1")});
  SaveRow(Published("BM1", "GLOBAL", "GLOBAL", kYear, 3, 120));
  // The recorded month lets the reported pass find the March row too. Without it BusinessMetricMBR
  // would keep the metric's stored values and the check for 120 under both keys would fail.
  SavePeriod(kYear, "GLOBAL", "BM1", toolkit::Time::Date(kYear, 3, 1));
  Browser b = Login("ann");
  // A list of pairs, not a map, so that one switch can appear twice. In the third setting each
  // switch is first on and then off, and must end up off.
  const std::vector<std::vector<std::pair<std::string, bool>>> settings = {
      {},
      {{"CF39", false}, {"CF40", false}},
      {{"CF39", true}, {"CF40", true}, {"CF39", false}, {"CF40", false}},  // the last entry wins
  };
  for (const auto& s : settings) {
    // The first setting is empty and must undo what SetUp turned on. The session stays the same
    // throughout, so a change of the switches has to reach a browser that is already logged in.
    SetSwitches(s);
    Answer a = Ask(b, M{{"Region", "ASA"}, {"Country", "India"}});
    // The page is told the views asked are off, and where they are turned on.
    EXPECT_EQ(a.json.AsM().GetString("Message"),
              "The region and country views are off for this application, so these are the whole bank's figures "
              "only. An administrator turns the views on in the application editor (Modules and scorecard, "
              "\"Scorecard views\").");
    for (const char* under : {"BusinessMetric", "BusinessMetricMBR"}) {
      M m = First(a, under);
      EXPECT_EQ(m.GetFloat64("CurrentYTDValue"), 120) << under << " " << a.body;
      // Checked before Items is used: with the views off the key still holds a list, just an empty
      // one. The whole bank's figure above is not touched by the switches.
      ASSERT_TRUE(m.Get("RegionalData").IsList()) << a.body;
      EXPECT_TRUE(m.Get("RegionalData").Items().empty()) << under;
      EXPECT_TRUE(m.Get("CountryData").Items().empty()) << under;
    }
  }
}

TEST_F(GridTest, TheAnswerSaysWhichAskedViewTheSwitchesKeepOut) {
  // No rows are seeded, because only the message and the error flag are looked at.
  OneCategory({Metric("BM1")});
  Browser b = Login("ann");
  // Starts with a space because it is appended to the sentence that names the view.
  const std::string where =
      " An administrator turns the views on in the application editor (Modules and scorecard, \"Scorecard views\").";
  struct Case {
    std::vector<std::pair<std::string, bool>> switches;
    std::string region, country, message;
  };
  // The message depends on what is asked as well as on the switches. With the country view off,
  // asking for India gives a message while asking for ASA alone gives none. With both views off a
  // message comes even for GLOBAL, but with one view on and nothing asked there is none.
  const std::vector<Case> cases = {
      {{{"CF39", true}, {"CF40", true}}, "ASA", "India", ""},
      {{{"CF39", true}, {"CF40", true}}, "", "", ""},
      {{{"CF39", false}, {"CF40", true}}, "ASA", "", "The region view is off for this application, so these are "
                                                     "the whole bank's figures only." + where},
      {{{"CF39", true}, {"CF40", false}}, "ASA", "India", "The country view is off for this application, so these "
                                                          "are the whole bank's figures only." + where},
      {{{"CF39", true}, {"CF40", false}}, "ASA", "", ""},  // the region is shown
      {{}, "GLOBAL", "", "This application's scorecard shows the whole bank only: its region and country views are "
                         "off." + where},
      {{{"CF39", false}, {"CF40", true}}, "", "", ""},  // nothing asked, the country view on
  };
  for (const auto& c : cases) {
    SetSwitches(c.switches);
    Answer a = Ask(b, M{{"Region", c.region}, {"Country", c.country}});
    // A failed request can answer with a plain string, as the last case of FailuresOfTheRequest
    // shows, so the map is asserted before its fields are read.
    ASSERT_TRUE(a.json.IsMap()) << a.body;
    EXPECT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
    EXPECT_EQ(a.json.AsM().GetString("Message"), c.message) << c.region << "/" << c.country;
  }
}

TEST_F(GridTest, ReportedPassUsesTheRecordedMonthAndLatestPassTheLatestRow) {
  // BM2 gets values of its own, 33, red and a blank format, to show which of them survive when the
  // reported pass finds no month for it.
  duvev::BusinessMetric stored = Metric("BM2");
  stored.CurrentYTDValue = 33;
  stored.Display = "red";
  stored.DecimalFormat = "";
  OneCategory({Metric("BM1"), stored});
  // Both metrics have the same three months. June is the newest row, so a latest pass that went by
  // the month alone would take it in place of May's 80.
  for (const char* id : {"BM1", "BM2"}) {
    SaveRow(Published(id, "GLOBAL", "GLOBAL", kYear, 2, 50));
    SaveRow(Published(id, "GLOBAL", "GLOBAL", kYear, 5, 80));
    SaveRow(Published(id, "GLOBAL", "GLOBAL", kYear, 6, 130895111188.0));  // no actual: never read
  }
  // BM1 is recorded for February, so its reported value must be 50 while the latest pass gives 80.
  // BM2 has a period for Singapore alone, which must not stand in for a whole-bank one.
  SavePeriod(kYear, "GLOBAL", "BM1", toolkit::Time::Date(kYear, 2, 1));
  SavePeriod(kYear, "Singapore", "BM2", toolkit::Time::Date(kYear, 5, 1));  // not the whole bank's
  Browser b = Login("ann");
  Answer a = Ask(b, M());
  List grid = Grid(a);
  ASSERT_EQ(grid.size(), 1u) << a.body;
  List latest = grid[0].AsM().Get("BusinessMetric").Items();
  List reported = grid[0].AsM().Get("BusinessMetricMBR").Items();
  ASSERT_EQ(latest.size(), 2u);
  ASSERT_EQ(reported.size(), 2u);
  EXPECT_EQ(reported[0].AsM().GetFloat64("CurrentYTDValue"), 50);
  EXPECT_EQ(latest[0].AsM().GetFloat64("CurrentYTDValue"), 80);
  // ToTargetYTD tells the passes apart: 80 in the latest one, 0 in the reported one for the same
  // metric.
  EXPECT_DOUBLE_EQ(latest[0].AsM().GetFloat64("ToTargetYTD"), 80);
  EXPECT_EQ(reported[0].AsM().GetFloat64("ToTargetYTD"), 0);
  // Without a whole-bank period the reported pass keeps the stored values.
  M kept = reported[1].AsM();
  // Not everything stored comes through unchanged: the value stays 33, but the status is cleared
  // and the blank format becomes "0".
  EXPECT_EQ(kept.GetFloat64("CurrentYTDValue"), 33);
  EXPECT_EQ(kept.GetString("Display"), "");
  EXPECT_EQ(kept.GetString("DecimalFormat"), "0");
  // The missing period concerns the reported pass alone; in the latest pass BM2 takes May's 80
  // like BM1.
  EXPECT_EQ(latest[1].AsM().GetFloat64("CurrentYTDValue"), 80);
  EXPECT_EQ(grid[0].AsM().GetString("Idx"), "BD1");
  EXPECT_EQ(grid[0].AsM().GetInt("Id"), 1);
}

// The rows of both metrics are updated on 2 April. BM1 was updated on 10 January, before its row,
// and takes the 90. BM2 was updated on 10 September, after its row, so the row is passed over and
// the metric shows 0 with NAActual set.
TEST_F(GridTest, UpdatedMetricIsFilledOnlyFromRowsUpdatedAfterIt) {
  duvev::BusinessMetric older = Metric("BM1");
  older.UpdatedDate = toolkit::Time::Date(kYear, 1, 10);
  duvev::BusinessMetric newer = Metric("BM2");
  newer.UpdatedDate = toolkit::Time::Date(kYear, 9, 10);
  OneCategory({older, newer});
  for (const char* id : {"BM1", "BM2"}) {
    duvev::BusinessMetricsDataModel r = Published(id, "GLOBAL", "GLOBAL", kYear, 3, 90);
    r.UpdatedDate = toolkit::Time::Date(kYear, 4, 2);
    SaveRow(r);
  }
  Browser b = Login("ann");
  List metrics = Grid(Ask(b, M()))[0].AsM().Get("BusinessMetric").Items();
  EXPECT_EQ(metrics[0].AsM().GetFloat64("CurrentYTDValue"), 90);
  EXPECT_FALSE(metrics[0].AsM().Get("NAActual").Bool());
  EXPECT_EQ(metrics[1].AsM().GetFloat64("CurrentYTDValue"), 0);
  EXPECT_TRUE(metrics[1].AsM().Get("NAActual").Bool());
}

TEST_F(GridTest, ReportedPassNeedsAWholeBankMajorRegionOnlyWhenRegionEqualsCountry) {
  OneCategory({Metric("BM1")});
  // The month's GLOBAL row carries a major region other than GLOBAL.
  SaveRow(Published("BM1", "GLOBAL", "ASA", kYear, 4, 61));
  // The period is the row's own month, so a missing value below comes from the major region and
  // not from the month.
  SavePeriod(kYear, "GLOBAL", "BM1", toolkit::Time::Date(kYear, 4, 1));
  Browser b = Login("ann");
  // Without a country, with or without a region, the row is not accepted because its major region
  // is ASA. Once a country is asked the same row gives 61.
  EXPECT_TRUE(First(Ask(b, M()), "BusinessMetricMBR").Get("NAActual").Bool());
  EXPECT_TRUE(First(Ask(b, M{{"Region", "ASA"}}), "BusinessMetricMBR").Get("NAActual").Bool());
  M country = First(Ask(b, M{{"Region", "ASA"}, {"Country", "India"}}), "BusinessMetricMBR");
  EXPECT_EQ(country.GetFloat64("CurrentYTDValue"), 61);
  EXPECT_FALSE(country.Get("NAActual").Bool());
}

TEST_F(GridTest, EachMetricSeesOnlyItsOwnRows) {
  // Two categories, letters and numbers mixed, each metric with rows of its own months and regions.
  SaveCategory(kYear, Category(1, "BD1", 1, {Metric("BM1"), Metric("BM2", "ABC")}));
  SaveCategory(kYear, Category(2, "BD2", 2, {Metric("BM3")}));
  SaveRow(Published("BM1", "GLOBAL", "GLOBAL", kYear, 2, 11));
  SaveRow(Published("BM1", "ASA", "ASA", kYear, 2, 12));
  SaveRow(Published("BM1", "ASA", "ASA", kYear, 4, 99));  // another month: not BM1's cell
  // BM2 carries letters in place of numbers: the numeric actual is 0 and the texts must arrive in
  // the Str fields.
  duvev::BusinessMetricsDataModel letters = Published("BM2", "GLOBAL", "GLOBAL", kYear, 4, 0);
  letters.ActualYTDStr = "amber";
  letters.TargetStr = "green";
  SaveRow(letters);
  duvev::BusinessMetricsDataModel asaLetters = Published("BM2", "ASA", "ASA", kYear, 4, 0);
  asaLetters.ActualYTDStr = "red";
  SaveRow(asaLetters);
  SaveRow(Published("BM3", "GLOBAL", "GLOBAL", kYear, 5, 31));
  SaveRow(Published("BM3", "GLOBAL", "GLOBAL", kYear, 7, 33));
  SaveRow(Published("BM3", "ASA", "ASA", kYear, 7, 34));
  // BM1 and BM3 get reported months that differ, and BM2 gets none, so a month carried over from
  // one metric to another would show in the second half of the checks.
  SavePeriod(kYear, "GLOBAL", "BM1", toolkit::Time::Date(kYear, 2, 1));
  SavePeriod(kYear, "GLOBAL", "BM3", toolkit::Time::Date(kYear, 5, 1));
  Browser b = Login("ann");
  Answer a = Ask(b, M{{"Region", "ASA"}});
  List grid = Grid(a);
  ASSERT_EQ(grid.size(), 2u) << a.body;
  List first = grid[0].AsM().Get("BusinessMetric").Items();
  List second = grid[1].AsM().Get("BusinessMetric").Items();
  List firstMBR = grid[0].AsM().Get("BusinessMetricMBR").Items();
  List secondMBR = grid[1].AsM().Get("BusinessMetricMBR").Items();
  ASSERT_EQ(first.size(), 2u);
  ASSERT_EQ(second.size(), 1u);
  auto ytd = [](const Value& m) { return m.AsM().GetFloat64("CurrentYTDValue"); };
  // With ASA asked there is one region cell for each metric, so the first cell is the one for ASA.
  auto cell = [](const Value& m) { return m.AsM().Get("RegionalData").Items().at(0).AsM(); };
  // A cell follows the month of its metric's whole-bank row. BM1's is February, so the ASA cell is
  // 12 and not the later 99 of April.
  EXPECT_EQ(ytd(first[0]), 11);
  EXPECT_EQ(cell(first[0]).GetFloat64("CurrentYTDValue"), 12);
  EXPECT_EQ(first[1].AsM().GetString("CurrentYTDValueStr"), "amber");
  EXPECT_EQ(first[1].AsM().GetString("TargetValueStr"), "green");
  EXPECT_EQ(cell(first[1]).GetString("CurrentYTDValueStr"), "red");
  // The latest month of BM3 is July, in a category of its own: 33 for the bank and 34 for ASA.
  EXPECT_EQ(ytd(second[0]), 33);
  EXPECT_EQ(cell(second[0]).GetFloat64("CurrentYTDValue"), 34);
  // The reported months: BM1 in February, BM3 in May (no ASA row then), BM2 without a period keeps its
  // stored values.
  EXPECT_EQ(ytd(firstMBR[0]), 11);
  EXPECT_EQ(cell(firstMBR[0]).GetFloat64("CurrentYTDValue"), 12);
  EXPECT_EQ(firstMBR[1].AsM().GetString("CurrentYTDValueStr"), "");
  EXPECT_EQ(ytd(secondMBR[0]), 31);
  // The reported month is May, for which ASA has no row. The cell must be marked as lacking an
  // actual and must not borrow July's 34.
  EXPECT_TRUE(cell(secondMBR[0]).Get("NAActual").Bool());
}

// A whole-bank read that fails marks only the metric whose read it is: the others of its pass keep
// their own values and cells.
TEST_F(GridTest, AFailedReadMarksOnlyItsOwnMetric) {
  // The metric that fails stands in the middle, so the ones before and after it are both checked.
  OneCategory({Metric("BM1"), Metric("BM2"), Metric("BM3")});
  SaveRow(Published("BM1", "GLOBAL", "GLOBAL", kYear, 3, 120));
  SaveRow(Published("BM1", "ASA", "ASA", kYear, 3, 40));
  SaveRow(Published("BM2", "GLOBAL", "GLOBAL", kYear, 3, 70));
  SaveRow(Published("BM2", "ASA", "ASA", kYear, 3, 7));
  SaveRow(Published("BM3", "GLOBAL", "GLOBAL", kYear, 3, 30));
  // With March recorded, the reported pass reads the same rows as the latest one and the failure
  // reaches both.
  for (const char* id : {"BM1", "BM2", "BM3"}) SavePeriod(kYear, "GLOBAL", id, toolkit::Time::Date(kYear, 3, 1));
  // Every whole-bank read of the metric rows that takes BM2's rows breaks off.
  const std::string data = Table("BusinessMetricsData");
  // The callback sees the table and the conditions of a fetch, and true breaks it off. It also
  // hits a read for several metrics at once if BM2 is among them, so BM1 and BM3 can get their
  // values only from a read without BM2. It refers to the local data, which therefore has to be
  // declared first.
  failing_store::FailFetches fail([&](const std::string& table, const dalven::Filters& where) {
    if (table != data) return false;
    bool bm2 = false, wholeBank = false;
    for (const auto& f : where) {
      // The condition holds one id or a list of ids; a single one is wrapped in a list so that one
      // loop serves both.
      if (f->Field == "bmid")
        for (const auto& v : f->Value.IsList() ? f->Value.Items() : List{f->Value})
          bm2 = bm2 || (v.IsString() && v.Str() == "BM2");
      // A whole-bank read is known by a condition on the major region, or by one on the country
      // that is not a list of countries as the cell reads use.
      if (f->Field == "majorregion" || (f->Field == "country" && f->Op != dalven::OpIn)) wholeBank = true;
    }
    return bm2 && wholeBank;
  });
  Browser b = Login("ann");
  Answer a = Ask(b, M{{"Region", "ASA"}});
  // One metric's failed read must not turn the whole answer into an error.
  ASSERT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
  for (const char* under : {"BusinessMetric", "BusinessMetricMBR"}) {
    List metrics = Grid(a).at(0).AsM().Get(under).Items();
    ASSERT_EQ(metrics.size(), 3u) << under;
    M bm1 = metrics[0].AsM(), bm2 = metrics[1].AsM(), bm3 = metrics[2].AsM();
    EXPECT_EQ(bm1.GetFloat64("CurrentYTDValue"), 120) << under << " " << a.body;
    ASSERT_EQ(Names(bm1.Get("RegionalData")), (std::vector<std::string>{"ASA"})) << under;
    EXPECT_EQ(bm1.Get("RegionalData").Items().at(0).AsM().GetFloat64("CurrentYTDValue"), 40) << under;
    EXPECT_EQ(bm3.GetFloat64("CurrentYTDValue"), 30) << under;
    // BM2 holds the read-failure values and no cells were built for it.
    EXPECT_NE(bm2.GetFloat64("CurrentYTDValue"), 70) << under;
    // The year-to-date value after a failed read is left open apart from not being the row's 70;
    // CurrentValue must be 0.
    EXPECT_EQ(bm2.GetFloat64("CurrentValue"), 0) << under;
    EXPECT_TRUE(Names(bm2.Get("RegionalData")).empty()) << under;
  }
}

// The same for the cells: a cell read that fails leaves only that metric's cell without its row.
TEST_F(GridTest, AFailedCellReadMarksOnlyItsOwnCell) {
  OneCategory({Metric("BM1"), Metric("BM2")});
  SaveRow(Published("BM1", "GLOBAL", "GLOBAL", kYear, 3, 120));
  SaveRow(Published("BM1", "ASA", "ASA", kYear, 3, 40));
  SaveRow(Published("BM2", "GLOBAL", "GLOBAL", kYear, 3, 70));
  SaveRow(Published("BM2", "ASA", "ASA", kYear, 3, 7));
  const std::string data = Table("BusinessMetricsData");
  // Every read of cell rows (by country, no whole-bank condition) that takes BM2's rows breaks off.
  failing_store::FailFetches fail([&](const std::string& table, const dalven::Filters& where) {
    if (table != data) return false;
    bool bm2 = false, cells = false;
    for (const auto& f : where) {
      if (f->Field == "bmid")
        for (const auto& v : f->Value.IsList() ? f->Value.Items() : List{f->Value})
          bm2 = bm2 || (v.IsString() && v.Str() == "BM2");
      // A country condition other than the single value GLOBAL marks a cell read; a condition on
      // the major region after it clears the mark.
      if (f->Field == "country" && !(f->Value.IsString() && f->Value.Str() == "GLOBAL")) cells = true;
      if (f->Field == "majorregion") cells = false;
    }
    return bm2 && cells;
  });
  Browser b = Login("ann");
  Answer a = Ask(b, M{{"Region", "ASA"}});
  ASSERT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
  List metrics = Grid(a).at(0).AsM().Get("BusinessMetric").Items();
  ASSERT_EQ(metrics.size(), 2u);
  M bm1 = metrics[0].AsM(), bm2 = metrics[1].AsM();
  // The whole-bank read went through, so the metric keeps its 70 and its cell is still there,
  // unlike after a failed whole-bank read, where no cells are built.
  EXPECT_EQ(bm2.GetFloat64("CurrentYTDValue"), 70) << a.body;
  M cell1 = bm1.Get("RegionalData").Items().at(0).AsM(), cell2 = bm2.Get("RegionalData").Items().at(0).AsM();
  EXPECT_EQ(cell1.GetFloat64("CurrentYTDValue"), 40) << a.body;
  EXPECT_FALSE(cell1.Get("NAActual").Bool());
  // The cell exists but is marked as lacking an actual, while BM1's cell keeps its 40.
  EXPECT_TRUE(cell2.Get("NAActual").Bool()) << a.body;
}

TEST_F(GridTest, FailuresOfTheRequest) {
  OneCategory({Metric("BM1")});
  Browser b = Login("ann");

  // The body cannot be parsed. The wording of the message is left open; it just must not be empty.
  Answer notJson = Call(b, "getdata", "{not json");
  EXPECT_TRUE(notJson.json.AsM().Get("IsError").Bool()) << notJson.body;
  EXPECT_NE(notJson.json.AsM().GetString("Message"), "");

  {
    // Each injected failure lives in its own block, so it is gone before the next request. Here
    // the read itself fails, for every metric, and the whole request reports the store's error
    // text.
    failing_store::FailOperations fail(failing_store::FailEvery("READ", Table("BusinessMetricsData")));
    Answer a = Ask(b, M());
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << a.body;
    EXPECT_EQ(a.json.AsM().GetString("Message"), "injected failure");
  }
  {
    // A read that yields no cursor is its own case, with a fixed message, checked for the periods
    // and then for the categories.
    failing_store::NoCursorReads none(failing_store::FailEvery("READ", Table("ScorecardPeriod")));
    Answer a = Ask(b, M());
    EXPECT_EQ(a.json.AsM().GetString("Message"), "Cursor nil") << a.body;
  }
  {
    failing_store::NoCursorReads none(failing_store::FailEvery("READ", YearTable(kYear, "BusinessDriverL1")));
    Answer a = Ask(b, M());
    EXPECT_EQ(a.json.AsM().GetString("Message"), "Cursor nil") << a.body;
  }

  const std::string host = base_->Host;
  base_->Host = "embedded:/proc/no-such-folder/store";
  Answer broken = Ask(b, M());
  // The host is put back before anything is asserted. ASSERT_TRUE leaves the test when it fails,
  // and base_ would otherwise keep the unusable host.
  base_->Host = host;
  // When the store cannot be opened the answer is a plain JSON string, not the usual map with
  // IsError.
  ASSERT_TRUE(broken.json.IsString()) << broken.body;
  EXPECT_NE(broken.json.Str(), "");
}

TEST_F(GridTest, WithoutASessionNothingIsRead) {
  OneCategory({Metric("BM1")});
  std::vector<std::string> read;
  // The callback may run on a thread other than the test's, so the list is guarded.
  std::mutex lock;
  Browser stranger;
  Answer a;
  {
    // Used as a watch: it returns false, so no operation fails. Only tables whose name starts with
    // "tb_" are noted, which leaves out reads of other tables made while the request is turned
    // away.
    failing_store::FailOperations watch([&](const std::string&, const std::string& table) {
      std::lock_guard<std::mutex> g(lock);
      if (table.rfind("tb_", 0) == 0) read.push_back(table);
      return false;
    });
    // Sent without Ask because the browser has not logged in; year and key are valid, so the
    // missing session is the reason for the refusal.
    a = Call(stranger, "getdata", Json(M{{"SCYear", kYear}, {"Key", Key()}}));
  }
  // The stranger is redirected. The watch has ended with its block, so the list can be read here
  // without the lock.
  EXPECT_EQ(a.status, 307);
  EXPECT_TRUE(read.empty());
}

}  // namespace
}  // namespace duvev_scorecard_test
