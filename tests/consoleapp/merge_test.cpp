// The merge of the pool into the staged values over the embedded store: updates of rows of the key,
// rows copied from another month, new rows from the key metric's definition and the region master,
// values marked not available, and the rows a failed save keeps in the pool.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "consoleapp/loader_fixture.h"
#include "consoleapp/merge_poc_file.h"
#include "failing_store/failing_store.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"

namespace consoleapp_test {
namespace {

using webcb::loader::BusinessMetricsDataPoolModel;
using webcb::loader::BusinessMetricsDataTempModel;

const toolkit::Time kJan = toolkit::Time::Date(2019, 1, 1);
const toolkit::Time kFeb = toolkit::Time::Date(2019, 2, 1);

// Adds writers for both sides of the merge to the fixture: AddPool stores an extracted value,
// AddStaged a row it may meet. The tests add rows, call RunMerge and read the store back, so they
// check what was written and not just what the run reported.
class MergeTest : public LoaderTest {
 protected:
  // ASSERT leaves only this helper, not the calling test; a failed save is reported here and the
  // test goes on. Rows are merged in the order they are added, which several tests below depend
  // on.
  void AddPool(const std::string& metric, const std::string& code, toolkit::Time period, double value,
               bool na = false, const std::string& region = "Asia", const std::string& country = "Singapore") {
    BusinessMetricsDataPoolModel p = webcb::loader::NewBusinessMetricsDataPoolModel();
    p.Period = period;
    p.Metric = metric;
    p.Region = region;
    p.Country = country;
    p.Country_Code = code;
    p.Value = value;
    p.NAValue = na;
    ASSERT_FALSE(base_->Ctx->Save(p));
  }
  // Baseline 11, Target 22 and FullYearForecast 33 all differ, so a test can tell whether a figure
  // was kept, cleared or mixed up with another. The row is returned so that a caller can compare
  // its id with that of a copy. EXPECT is used because ASSERT cannot stand in a function that
  // returns a value.
  BusinessMetricsDataTempModel AddStaged(const std::string& metric, const std::string& code, toolkit::Time period,
                                         double actual, bool naActual = false) {
    BusinessMetricsDataTempModel t = webcb::NewBusinessMetricsDataTempModel();
    t.Period = period;
    t.Year = period.Year();
    t.BusinessName = "COMMERCIAL BANKING";
    t.SCId = 7;
    t.BMId = "BM-7";
    t.BusinessMetric = metric;
    t.BusinessMetricDescription = "described";
    t.MajorRegion = "APAC";
    t.Region = "Asia";
    t.Country = "Singapore";
    t.CountryCode = code;
    t.Baseline = 11;
    t.Target = 22;
    t.FullYearForecast = 33;
    t.ActualYTD = actual;
    t.NAActual = naActual;
    t.UpdatedBy = "ann";
    t.CreatedBy = "ann";
    EXPECT_FALSE(base_->Ctx->Save(t));
    return t;
  }
  // Matches metric and month but not country code, so rows of several countries come back together
  // and callers must tell them apart. Periods are compared as Unix seconds, that is, as the same
  // instant.
  std::vector<BusinessMetricsDataTempModel> StagedOf(const std::string& metric, toolkit::Time period) {
    std::vector<BusinessMetricsDataTempModel> out;
    for (auto& t : Staged())
      if (t.BusinessMetric == metric && t.Period.UnixSec() == period.UnixSec()) out.push_back(t);
    return out;
  }
};

TEST_F(MergeTest, AnEmptyPoolPrintsAndWritesNothing) {
  AddStaged("Deposits", "SG", kJan, 1);
  EXPECT_EQ(RunMerge(), "");
  EXPECT_EQ(Staged().size(), 1u);
}

// Each metric name stands for one case. "Same" gets the 0 it already holds, "Other" goes from 5 to
// 6, "NotAvailable" gets a value flagged as missing, and "Twice" has two stored rows under one
// key.
TEST_F(MergeTest, RowsOfTheKeyTakeTheValueUnlessItIsEqualOrNotAvailable) {
  AddStaged("Same", "SG", kJan, 0, true);
  AddStaged("Other", "SG", kJan, 5, true);
  AddStaged("NotAvailable", "SG", kJan, 9, true);
  AddStaged("Twice", "SG", kJan, 1);
  AddStaged("Twice", "SG", kJan, 2);
  AddStaged("Twice", "MY", kJan, 3);  // another country code: not the key
  AddStaged("Same", "SG", kFeb, 4);   // another month: not the key
  AddPool("Same", "SG", kJan, 0);
  AddPool("Other", "SG", kJan, 6);
  AddPool("NotAvailable", "SG", kJan, 0, true);
  AddPool("Twice", "SG", kJan, 8);
  const std::string out = RunMerge();
  EXPECT_NE(out.find("Extracted Data :  4\nMerging Extracted Data with CB Data\nProcessing..\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Merging complete.\n"), std::string::npos) << out;

  auto same = StagedOf("Same", kJan);
  ASSERT_EQ(same.size(), 1u);
  EXPECT_EQ(same[0].ActualYTD, 0);
  EXPECT_TRUE(same[0].NAActual);  // an equal value leaves the flag
  auto other = StagedOf("Other", kJan);
  ASSERT_EQ(other.size(), 1u);
  EXPECT_EQ(other[0].ActualYTD, 6);
  // A value that differs also clears the flag: 5 marked not available becomes 6 and available. The
  // other fields, UpdatedBy included, stay as they were.
  EXPECT_FALSE(other[0].NAActual);
  EXPECT_EQ(other[0].Baseline, 11);
  EXPECT_EQ(other[0].UpdatedBy, "ann");
  auto na = StagedOf("NotAvailable", kJan);
  ASSERT_EQ(na.size(), 1u);
  EXPECT_EQ(na[0].ActualYTD, 9);
  EXPECT_TRUE(na[0].NAActual);
  // Both rows of the key must change, 1 and 2 each becoming 8, while the MY row keeps 3. The count
  // makes sure that the loop really met two SG rows.
  int twiceSG = 0;
  for (auto& t : StagedOf("Twice", kJan)) {
    if (t.CountryCode == "SG") {
      ++twiceSG;
      EXPECT_EQ(t.ActualYTD, 8);
    } else {
      EXPECT_EQ(t.ActualYTD, 3);
    }
  }
  EXPECT_EQ(twiceSG, 2);
  EXPECT_EQ(StagedOf("Same", kFeb)[0].ActualYTD, 4);
  // Seven rows were staged and seven remain: when the key has a row, the merge updates it and adds
  // none. The pool is emptied even of the equal and the unavailable value, since these count as
  // dealt with.
  EXPECT_EQ(Staged().size(), 7u);
  EXPECT_TRUE(Pool().empty());
  EXPECT_TRUE(keptBack_.empty());
}

// Covers both starting points. "Deposits" has no stored row, so the value 1 creates it and 2 must
// then find that new row instead of creating a second. "Loans" has a stored 1, which ends as 4
// after 3 and 4 are applied in turn.
TEST_F(MergeTest, TwoPoolRowsOfOneKeyTheLaterWins) {
  AddPool("Deposits", "SG", kJan, 1);
  AddPool("Deposits", "SG", kJan, 2);
  AddStaged("Loans", "SG", kJan, 1);
  AddPool("Loans", "SG", kJan, 3);
  AddPool("Loans", "SG", kJan, 4);
  RunMerge();
  auto deposits = StagedOf("Deposits", kJan);
  ASSERT_EQ(deposits.size(), 1u);  // the first created it, the second updated it
  EXPECT_EQ(deposits[0].ActualYTD, 2);
  auto loans = StagedOf("Loans", kJan);
  ASSERT_EQ(loans.size(), 1u);
  EXPECT_EQ(loans[0].ActualYTD, 4);
}

// The December 2018 row is the source for February 2019. The copy keeps the descriptive fields,
// such as BMId and MajorRegion, but its baseline, target and forecast are cleared to 0 and flagged
// not available, because those figures belong to the other month.
TEST_F(MergeTest, AMonthWithoutARowCopiesAnotherMonthsRow) {
  const toolkit::Time earlierYear = toolkit::Time::Date(2018, 12, 1);
  auto earlier = AddStaged("Deposits", "SG", earlierYear, 1);
  AddPool("Deposits", "SG", kFeb, 42);
  AddPool("Deposits", "SG", kJan, 0, true);  // not available: no copy
  RunMerge();
  auto copy = StagedOf("Deposits", kFeb);
  ASSERT_EQ(copy.size(), 1u);
  const auto& c = copy[0];
  // The copy needs an id of its own; with the source's id, saving it would replace the December
  // row.
  EXPECT_NE(c.Id.Hex(), earlier.Id.Hex());
  EXPECT_EQ(c.ActualYTD, 42);
  EXPECT_FALSE(c.NAActual);
  EXPECT_EQ(c.Baseline, 0);
  EXPECT_TRUE(c.NABaseline);
  EXPECT_EQ(c.Target, 0);
  EXPECT_TRUE(c.NATarget);
  EXPECT_EQ(c.FullYearForecast, 0);
  EXPECT_TRUE(c.NABudget);
  // The source row says 2018, so this fails if Year is copied along instead of being taken from
  // the new period.
  EXPECT_EQ(c.Year, 2019);  // the year of its own period
  EXPECT_EQ(c.CreatedBy, "system");
  EXPECT_EQ(c.UpdatedBy, "ann");
  EXPECT_EQ(c.BMId, "BM-7");
  EXPECT_EQ(c.SCId, 7);
  EXPECT_EQ(c.MajorRegion, "APAC");
  EXPECT_EQ(c.BusinessMetricDescription, "described");
  EXPECT_TRUE(StagedOf("Deposits", kJan).empty());
  auto old = StagedOf("Deposits", earlierYear);
  ASSERT_EQ(old.size(), 1u);
  EXPECT_EQ(old[0].ActualYTD, 1);
  EXPECT_EQ(old[0].Baseline, 11);
  // The December source and the February copy. January's unavailable value adds nothing, although
  // there was a row to copy.
  EXPECT_EQ(Staged().size(), 2u);
  EXPECT_TRUE(Pool().empty());
}

// No staged rows exist here, so there is nothing to update or copy and each available value builds
// a row from scratch.
TEST_F(MergeTest, NewRowsFromTheDefinitionAndTheRegionMaster) {
  webcb::loader::BusinessDriverL1Model cat;
  cat.Id = 5;
  cat.Name = "Growth";
  webcb::loader::BusinessMetric a, b, other;
  a.Id = "BM-first";
  a.DataPoint = "Deposits";
  other.Id = "BM-other";
  other.DataPoint = "Loans";
  b.Id = "BM-last";
  b.DataPoint = "Deposits";
  // Two entries share the data point "Deposits", with another between them. The new rows must
  // carry "BM-last", so the last match in list order decides.
  cat.BusinessMetric = {a, other, b};
  ASSERT_FALSE(base_->Ctx->Save(cat));
  webcb::RegionModel region;
  region.Id = toolkit::ObjectId::New();
  region.Major_Region = "APAC";
  region.Region = "Asia";
  region.Country = "Singapore";
  region.CountryCode = "SG";
  ASSERT_FALSE(base_->Ctx->Save(region));

  AddPool("Deposits", "SG", kJan, 10);
  // The region master holds no entry for the code GLOBAL, yet the row's major region comes out as
  // "GLOBAL", not empty as for the unknown code XX.
  AddPool("Deposits", "GLOBAL", kJan, 20, false, "Asia", "Global");
  AddPool("Unknown metric", "XX", kJan, 30, false, "Nowhere", "Atlantis");
  AddPool("Never available", "SG", kJan, 0, true);
  RunMerge();

  auto rows = StagedOf("Deposits", kJan);
  ASSERT_EQ(rows.size(), 2u);
  for (const auto& t : rows) {
    EXPECT_EQ(t.BMId, "BM-last");
    EXPECT_EQ(t.MajorRegion, t.CountryCode == "GLOBAL" ? "GLOBAL" : "APAC");
    EXPECT_EQ(t.Baseline, consoleapp::kNotAvailableMarker);
    EXPECT_TRUE(t.NABaseline);
    EXPECT_EQ(t.FullYearForecast, 130895111188.0);
    EXPECT_EQ(t.Target, 130895111188.0);
    EXPECT_TRUE(t.NATarget);
    // Budget differs from the fields above: it stays 0 and only its flag says that it is missing.
    EXPECT_EQ(t.Budget, 0);
    EXPECT_TRUE(t.NABudget);
    EXPECT_FALSE(t.NAActual);
    EXPECT_EQ(t.CreatedBy, "system");
    EXPECT_EQ(t.UpdatedBy, "");
    EXPECT_EQ(t.BusinessName, "COMMERCIAL BANKING");
    EXPECT_EQ(t.ScorecardCategory, "COMMERCIAL BANKING");
    EXPECT_EQ(t.BusinessMetricDescription, "Deposits");
    EXPECT_EQ(t.Year, 2019);
    EXPECT_EQ(t.ActualYTD, t.CountryCode == "GLOBAL" ? 20 : 10);
  }
  auto unknown = StagedOf("Unknown metric", kJan);
  ASSERT_EQ(unknown.size(), 1u);
  // Without a definition or a region entry the row is still made. The looked-up fields stay empty,
  // and the country comes from the pool row.
  EXPECT_EQ(unknown[0].BMId, "");
  EXPECT_EQ(unknown[0].MajorRegion, "");
  EXPECT_EQ(unknown[0].Country, "Atlantis");
  // A value never available makes no row.
  EXPECT_TRUE(StagedOf("Never available", kJan).empty());
  // Merged are Deposits for SG, Deposits for GLOBAL and the unknown metric; skipped is the one
  // value that was not available.
  EXPECT_EQ(merged_, 3);
  EXPECT_EQ(skipped_, 1);
  EXPECT_TRUE(Pool().empty());
}

// Pool rows come in the order Deposits, Loans, Fees, Rates. Deposits and Rates update stored rows,
// so the second update to fail is that of Rates. Loans and Fees are new; after their bulk insert
// fails they are saved one by one, and the first of those saves, Loans, fails as well.
TEST_F(MergeTest, ARowWhoseWriteFailedStaysInThePool) {
  AddStaged("Deposits", "SG", kJan, 1);
  AddStaged("Rates", "SG", kJan, 1);
  AddPool("Deposits", "SG", kJan, 2);
  AddPool("Loans", "SG", kJan, 3);  // new rows
  AddPool("Fees", "SG", kJan, 4);
  AddPool("Rates", "SG", kJan, 5);
  std::string out;
  {
    // The second update of a stored row, the bulk insert of the new rows and the first of their single
    // saves fail.
    int saves = 0, updates = 0;
    // The lambda holds references to the counters, so they are declared first and outlive the
    // injection. The block around it ends the injection before the next run, which has to succeed.
    failing_store::FailOperations fail([&saves, &updates](const std::string& kind, const std::string& table) {
      if (table != "BusinessMetricsDataTemp") return false;
      // Every bulk insert is refused, not just the first, so new rows can get in only through
      // single saves.
      if (kind == "INSERT") return true;
      if (kind == "SAVE") return ++saves == 1;
      if (kind == "UPDATE") return ++updates == 2;
      return false;
    });
    out = RunMerge();
  }
  for (const char* line : {"Error Saving Extraction Data :  Rates  |  Singapore  -  ",
                           "Error Saving Extraction Data :  Loans  |  Singapore  -  "}) {
    const size_t at = out.find(line);
    ASSERT_NE(at, std::string::npos) << line << "\n" << out;
    // The search starts at the line just found, so the cause has to be printed after it.
    EXPECT_NE(out.find("injected failure", at), std::string::npos) << out;
  }
  EXPECT_EQ(keptBack_, (std::vector<std::string>{"Loans | Singapore", "Rates | Singapore"}));
  auto pool = Pool();
  // Only the failed rows stay. Had Deposits or Fees stayed too, the next run would merge them
  // again; had Loans or Rates gone, their values would be lost.
  ASSERT_EQ(pool.size(), 2u);
  EXPECT_EQ(StagedOf("Deposits", kJan)[0].ActualYTD, 2);
  EXPECT_EQ(StagedOf("Rates", kJan)[0].ActualYTD, 1);
  EXPECT_EQ(StagedOf("Fees", kJan).size(), 1u);
  EXPECT_TRUE(StagedOf("Loans", kJan).empty());
  // The next run merges what was kept.
  RunMerge();
  EXPECT_TRUE(Pool().empty());
  ASSERT_EQ(StagedOf("Loans", kJan).size(), 1u);
  EXPECT_EQ(StagedOf("Loans", kJan)[0].ActualYTD, 3);
  EXPECT_EQ(StagedOf("Rates", kJan)[0].ActualYTD, 5);
  // Deposits, Rates, Fees and Loans, one row each: the retry added Loans once and repeated none of
  // the others.
  EXPECT_EQ(Staged().size(), 4u);
}

// With two rows per write, the five updates cannot fit into one batch. Later pool rows must still
// see the effect of earlier ones, whether or not those have reached the store yet.
TEST_F(MergeTest, WritesGoInBatchesAndLaterRowsSeeEarlierOnes) {
  base_->RowsPerWrite = 2;
  for (int m = 0; m < 5; ++m) AddStaged("Stored " + std::to_string(m), "SG", kJan, 0, true);
  for (int m = 0; m < 5; ++m) AddPool("Stored " + std::to_string(m), "SG", kJan, m + 1);
  // A new key created, then updated, then copied into another month; a value equal to the stored one.
  AddPool("Fresh", "SG", kJan, 1);
  AddPool("Fresh", "SG", kJan, 2);
  AddPool("Fresh", "SG", kFeb, 3);
  // An earlier pool row sets "Stored 0" to m + 1 = 1, so this 1 equals the current value and not
  // the 0 that was staged.
  AddPool("Stored 0", "SG", kJan, 1);
  RunMerge();
  for (int m = 0; m < 5; ++m) {
    auto rows = StagedOf("Stored " + std::to_string(m), kJan);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].ActualYTD, m + 1);
    EXPECT_FALSE(rows[0].NAActual);
    EXPECT_EQ(rows[0].Baseline, 11);  // only the value changed
  }
  auto jan = StagedOf("Fresh", kJan);
  ASSERT_EQ(jan.size(), 1u);
  EXPECT_EQ(jan[0].ActualYTD, 2);
  EXPECT_EQ(jan[0].Baseline, consoleapp::kNotAvailableMarker);
  auto feb = StagedOf("Fresh", kFeb);
  ASSERT_EQ(feb.size(), 1u);
  EXPECT_EQ(feb[0].ActualYTD, 3);
  // Tells the two ways of making a row apart: one built from scratch holds the marker, as
  // January's does, while a copy has its baseline cleared to 0.
  EXPECT_EQ(feb[0].Baseline, 0);  // a copy of January's row
  EXPECT_EQ(feb[0].BusinessName, "COMMERCIAL BANKING");
  EXPECT_TRUE(Pool().empty());
  // Five stored metrics, three Fresh rows and the repeated "Stored 0": a value equal to the
  // current one counts as merged, not as skipped.
  EXPECT_EQ(merged_, 9);
}

// A lookup that fails keeps the pool row back rather than making a row beside the ones that may exist:
// the key's own rows (the first read of the staged values) and, for a month without a row, the earlier
// row of the metric and country (the second read), which the next run then copies.
TEST_F(MergeTest, AFailedLookupKeepsTheRowAndMakesNoRow) {
  struct Case {
    const char* metric;
    toolkit::Time period;  // of the pool row; the staged row is January's
    int failedRead;
    const char* line;
  };
  // Deposits has a row for its own month, so the first read matters. Loans has one only in January
  // while its value is for February, so the first read succeeds and the second is the one to fail.
  const Case cases[] = {{"Deposits", kJan, 1, "Error Getting Extraction Data :  Deposits  |  Singapore  -  "},
                        {"Loans", kFeb, 2, "Error Getting Init Data :  Loans  |  Singapore  -  "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.metric);
    AddStaged(c.metric, "SG", kJan, 1);
    AddPool(c.metric, "SG", c.period, 2);
    // Counted before the injection starts, so that this read is not caught by it. It is 1 in the
    // first round and 2 in the second, because the rounds share one store.
    const size_t staged = Staged().size();
    std::string out;
    {
      failing_store::FailOperations fail(failing_store::FailNth("READ", "BusinessMetricsDataTemp", c.failedRead));
      out = RunMerge();
    }
    const size_t line = out.find(c.line);
    ASSERT_NE(line, std::string::npos) << out;
    EXPECT_NE(out.find("injected failure", line), std::string::npos) << out;
    EXPECT_EQ(Staged().size(), staged);
    EXPECT_EQ(StagedOf(c.metric, kJan)[0].ActualYTD, 1);
    ASSERT_EQ(Pool().size(), 1u);
    EXPECT_EQ(keptBack_, (std::vector<std::string>{std::string(c.metric) + " | Singapore"}));

    RunMerge();
    EXPECT_TRUE(Pool().empty());
    auto rows = StagedOf(c.metric, c.period);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].ActualYTD, 2);
    // No metric definitions are stored here, so a row built from scratch would have an empty BMId.
    // "BM-7" can only come from the staged row.
    EXPECT_EQ(rows[0].BMId, "BM-7");  // January's row, or a copy of it
  }
  // One Deposits row, updated in place, and two Loans rows, January's and its copy for February.
  EXPECT_EQ(Staged().size(), 3u);
}

}  // namespace
}  // namespace consoleapp_test
