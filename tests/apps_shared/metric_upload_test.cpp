// The cell rules of the metric upload the business applications share: status words, the rounding of
// figures, the percentage scaling, the geography of a row, the question text and the reader's errors
// without the server's folder.
#include <gtest/gtest.h>

#include <string>

#include "apps/shared/metric_upload.h"
#include "toolkit/error.h"
#include "toolkit/m.h"

namespace {

using toolkit::M;
using toolkit::Value;

// Puts the cell rules of the metric upload through small tables, one rule at a time and without a
// workbook. Single status letters become colour words in either case, longer words are put in
// lower case, and an unknown one such as "rr" passes through. The later tests cover the figures,
// the place of a row, and the texts shown to the user.
TEST(MetricUploadCells, StatusWords) {
  struct Case {
    const char* cell;
    const char* word;
  } cases[] = {{"R", "red"},     {"r", "red"},     {"a", "amber"}, {"A", "amber"}, {"g", "green"},
               {"Amber", "amber"}, {"GREEN", "green"}, {"", ""},      {"rr", "rr"}};
  for (const auto& c : cases) EXPECT_EQ(appshared::StatusWord(c.cell), c.word) << c.cell;
}

// Halves round away from zero on both sides: 2.5 gives 3 and -2.5 gives -3.
TEST(MetricUploadCells, RoundingAndPercentages) {
  struct Case {
    double v;
    int decimals;
    double rounded;
  } cases[] = {{1.125, 2, 1.13}, {-1.125, 2, -1.13}, {2.5, 0, 3}, {-2.5, 0, -3}, {0.124999, 2, 0.12}, {7, 2, 7}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(appshared::RoundHalfAway(c.v, c.decimals), c.rounded) << c.v;
  EXPECT_EQ(appshared::PercentScaled(0.125), 12.5);
  EXPECT_EQ(appshared::PercentScaled(0.13), 13);  // no binary noise left over from the product
  // The product 12.34567 is kept to four decimals.
  EXPECT_EQ(appshared::PercentScaled(0.1234567), 12.3457);
  // A figure this large comes back as it went in, not multiplied by 100.
  EXPECT_EQ(appshared::PercentScaled(130895111188.0), 130895111188.0);
}

TEST(MetricUploadCells, GeographyOfARow) {
  appshared::RegionLookups lookups;
  // The arguments are major region, region, country and code; rows are looked up by the code, so
  // an empty country cell still finds India through "IN".
  lookups.Add("AME", "North", "Canada", "CA");
  lookups.Add("ASA", "South", "India", "IN");
  lookups.Add("ASA", "East", "India", "IN");  // a later row wins
  struct Case {
    const char* country;
    const char* code;
    appshared::RowGeography want;
  } cases[] = {
      {"Anything", "GLOBAL", {"GLOBAL", "GLOBAL", "GLOBAL"}},
      {"Canada", "CA", {"AME", "North", "Canada"}},
      {"", "IN", {"ASA", "East", "India"}},
      {"AME TOTAL", "AME", {"AME", "AME", "AME"}},
      {"", "ZZ", {"ZZ", "ZZ", "ZZ"}},
  };
  for (const auto& c : cases) {
    // A code that is not in the lookups, such as "AME" or "ZZ", fills all three levels itself,
    // whatever the country cell says.
    const auto g = appshared::GeographyOf(c.country, c.code, lookups);
    EXPECT_EQ(g.MajorRegion, c.want.MajorRegion) << c.code;
    EXPECT_EQ(g.Region, c.want.Region) << c.code;
    EXPECT_EQ(g.Country, c.want.Country) << c.code;
  }
  // The inner line break is removed without a space in its place, so the two words join.
  EXPECT_EQ(appshared::DescriptionAsMetricText("  All\ndeposits \n"), "Alldeposits");
}

TEST(MetricUploadCells, QuestionAndReaderErrors) {
  M exist;
  // A list is printed in brackets with commas, while the single text further down is printed bare.
  exist.Set("Deposits", Value(toolkit::List{Value("Jan 2018"), Value("Mar 2018")}));
  EXPECT_EQ(appshared::EarlierUploadQuestion(exist, appshared::kFinanceUploadedQuestion),
            "Deposits - [Jan 2018, Mar 2018]\n had been uploaded, are you sure you want to upload again?");
  M one;
  one.Set("Loans", Value("Mar 2017"));
  EXPECT_EQ(appshared::EarlierUploadQuestion(one, appshared::kOwnerUploadedQuestion),
            "Loans - Mar 2017\n have already been uploaded, are you sure you want to upload again?");
  const std::string folder = "/srv/data/metricfile";
  EXPECT_EQ(appshared::WorkbookErrorText(toolkit::Error("xlsx: \"" + folder + "/Ab12.xlsx\" is not a workbook"), folder,
                                         "Ab12.xlsx"),
            "xlsx: \"Ab12.xlsx\" is not a workbook");
  // With no file name the path is the folder itself, and a phrase takes its place so that the
  // message does not show where the folder lies.
  EXPECT_EQ(appshared::WorkbookErrorText(toolkit::Error("xlsx: cannot open \"" + folder + "/\": Is a directory"),
                                         folder, ""),
            "xlsx: cannot open \"the metric-file folder\": Is a directory");
}

}  // namespace
