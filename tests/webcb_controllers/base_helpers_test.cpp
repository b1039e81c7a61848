// The base controller's rules that need no request.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/web-cb/controllers/base/base_helpers.h"

namespace {

using namespace webcb::controllers;

TEST(WebcbBaseHelpers, ScorecardYearCollections) {
  EXPECT_EQ(SCTableName(2017, "SummaryBusinessDriver"), "cb_2017_SummaryBusinessDriver");
  EXPECT_EQ(SCTableName(2017, "BusinessDriverL1"), "cb_2017_BusinessDriverL1");
}

TEST(WebcbBaseHelpers, Rounding) {
  struct Case {
    double f;
    int places;
    double want;
  };
  const Case cases[] = {{2.5, 0, 3}, {-2.5, 0, -2}, {2.4999, 0, 2}, {1.005, 2, 1.0}, {2.675, 2, 2.68}, {-1.25, 1, -1.2}};
  for (const Case& c : cases) {
    EXPECT_EQ(RoundPlus(c.f, c.places), c.want) << c.f << " " << c.places;
  }
  EXPECT_EQ(Round(2.5), 3);
  EXPECT_EQ(Round(-2.5), -2);
}

TEST(WebcbBaseHelpers, FirstMondayAndFirstWorkDay) {
  EXPECT_EQ(FirstMonday(2017, 5), 20170501);
  EXPECT_EQ(FirstMonday(2017, 10), 20171002);
  EXPECT_EQ(FirstMonday(2024, 1), 20240101);
  EXPECT_EQ(FirstMonday(2024, 6), 20240603);
  EXPECT_EQ(FirstWorkDay("2017-07"), 20170703);  // 1 July 2017 is a Saturday
  EXPECT_EQ(FirstWorkDay("2017-10"), 20171002);  // a Sunday
  EXPECT_EQ(FirstWorkDay("2017-05"), 20170501);
  for (const char* bad : {"2017-13", "July", "2017/07", ""}) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(FirstWorkDay(bad), 10101) << bad;
    EXPECT_FALSE(testing::internal::GetCapturedStdout().empty()) << bad;
  }
}

TEST(WebcbBaseHelpers, PageAddressRemovesOnlyAWholePrefixSegment) {
  struct Case {
    const char* uri;
    const char* prefix;
    const char* want;
  };
  const Case cases[] = {
      {"/web-cb/dashboard/default", "pxq", "/web-cb/dashboard/default"},
      {"/web-cb/pxqsponsor/default", "pxq", "/web-cb/pxqsponsor/default"},
      {"/pxq/web-cb/dashboard/default", "pxq", "/web-cb/dashboard/default"},
      {"/web-cb/pxq?x=/pxq", "pxq", "/web-cb?x=/pxq"},
      {"  /web-cb/dashboard/default?year=2024 ", "", "/web-cb/dashboard/default?year=2024"},
      {"/web-cb/dashboard/default", "", "/web-cb/dashboard/default"},
      {"#", "pxq", "#"},
  };
  for (const Case& c : cases) EXPECT_EQ(PageAddress(c.uri, c.prefix), c.want) << c.uri << " " << c.prefix;
}

TEST(WebcbBaseHelpers, Administrator) {
  using Groups = std::vector<std::string>;
  EXPECT_TRUE(IsAdministrator(Groups{"CB_USER", "CB_ADMIN"}, ""));
  EXPECT_TRUE(IsAdministrator(Groups{"CB_FINADMIN"}, "ann"));
  EXPECT_FALSE(IsAdministrator(Groups{"CB_FINADMIN"}, ""));
  EXPECT_FALSE(IsAdministrator(Groups{"cb_admin"}, "ann"));
  EXPECT_FALSE(IsAdministrator(Groups{"CB_ADMINS"}, "ann"));
  EXPECT_FALSE(IsAdministrator(Groups{}, "ann"));
}

}  // namespace
