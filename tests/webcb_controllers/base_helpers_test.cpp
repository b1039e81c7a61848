// The base controller's rules that need no request.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/shared/literal_form.h"
#include "apps/web-cb/controllers/base/base_controller.h"
#include "apps/web-cb/controllers/base/base_helpers.h"
#include "apps/web-cb/helper/log.h"
#include "toolkit/m.h"

namespace {

using namespace webcb::controllers;

// The name is "cb_", the year, an underscore and the base name. The year is part of the name, so
// each scorecard year has a collection of its own.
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
  // Halves go up, towards positive infinity, and not away from zero: 2.5 gives 3 but -2.5 gives
  // -2, and -1.25 to one place gives -1.2. Binary fractions decide the near halves: 1.005 times
  // 100 is just under 100.5 in a double and ends at 1.0, while 2.675 times 100 comes out as 267.5
  // and ends at 2.68.
  const Case cases[] = {{2.5, 0, 3}, {-2.5, 0, -2}, {2.4999, 0, 2}, {1.005, 2, 1.0}, {2.675, 2, 2.68}, {-1.25, 1, -1.2}};
  for (const Case& c : cases) {
    EXPECT_EQ(RoundPlus(c.f, c.places), c.want) << c.f << " " << c.places;
  }
  EXPECT_EQ(Round(2.5), 3);
  EXPECT_EQ(Round(-2.5), -2);
}

// Dates are whole numbers of the form yyyymmdd: 1 May 2017 is 2017 * 10000 + 5 * 100 + 1 =
// 20170501. A month that begins on a Monday gives its first day; June 2024 begins on a Saturday,
// so its first Monday is the 3rd.
TEST(WebcbBaseHelpers, FirstMondayAndFirstWorkDay) {
  EXPECT_EQ(FirstMonday(2017, 5), 20170501);
  EXPECT_EQ(FirstMonday(2017, 10), 20171002);
  EXPECT_EQ(FirstMonday(2024, 1), 20240101);
  EXPECT_EQ(FirstMonday(2024, 6), 20240603);
  EXPECT_EQ(FirstWorkDay("2017-07"), 20170703);  // 1 July 2017 is a Saturday
  EXPECT_EQ(FirstWorkDay("2017-10"), 20171002);  // a Sunday
  EXPECT_EQ(FirstWorkDay("2017-05"), 20170501);
  // Text that is no year and month gives 10101, which in the same form is 1 January of year 1, and
  // something is printed. A caller gets no other sign of the failure than this number.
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
  // The prefix goes only where it fills a whole path segment: "/pxq/web-cb/..." loses it and
  // "pxqsponsor" does not. The query is left as it is, so "/web-cb/pxq?x=/pxq" becomes
  // "/web-cb?x=/pxq". Spaces around the address are trimmed even when there is no prefix.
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
  // CB_ADMIN is enough by itself, anywhere in the list, while CB_FINADMIN needs a username too.
  // Ids are compared whole and with their letter case, so "cb_admin" and "CB_ADMINS" are not
  // administrators.
  EXPECT_TRUE(IsAdministrator(Groups{"CB_USER", "CB_ADMIN"}, ""));
  EXPECT_TRUE(IsAdministrator(Groups{"CB_FINADMIN"}, "ann"));
  EXPECT_FALSE(IsAdministrator(Groups{"CB_FINADMIN"}, ""));
  EXPECT_FALSE(IsAdministrator(Groups{"cb_admin"}, "ann"));
  EXPECT_FALSE(IsAdministrator(Groups{"CB_ADMINS"}, "ann"));
  EXPECT_FALSE(IsAdministrator(Groups{}, "ann"));
}

// One rule tells a user of web-cb for every gate (the data routes, the panel, the search, the masters,
// the overview's counts) and for the reports' scope: a role whose id begins with "CB_" in any letter
// case, as the store's starts-with filter of the reports reads it.
TEST(WebcbBaseHelpers, AUserOfWebcbHoldsARoleBeginningWithCBInAnyCase) {
  struct Case {
    std::vector<std::string> groups;
    bool user;
  };
  // One matching role is enough, and the underscore is part of the prefix, so "CB" and
  // "CBX_ANALYST" fail. The match is at the very start of the id without trimming: a leading space
  // or a "CB_" further in does not count.
  const Case cases[] = {
      {{"CB_ANALYST"}, true},
      {{"cb_x"}, true},
      {{"Cb_Reader"}, true},
      {{"cB_"}, true},
      {{"SS_ADMIN", "CB_USER"}, true},
      {{"CB"}, false},
      {{"CBX_ANALYST"}, false},
      {{" CB_ANALYST"}, false},
      {{"XCB_ANALYST"}, false},
      {{"RB_ANALYST"}, false},
      {{"SS_APP_5a1b000000000000000000a1_CB_ADMIN"}, false},
      {{"admin"}, false},
      {{""}, false},
      {{}, false},
  };
  for (const Case& c : cases) {
    std::string shown;
    // The brackets make an empty id or a leading space visible in a failure message.
    for (const auto& g : c.groups) shown += "[" + g + "]";
    EXPECT_EQ(HoldsWebcbRole(c.groups), c.user) << shown;
  }
  EXPECT_STREQ(kWebcbRolePrefix, "CB_");
}

}  // namespace

namespace {

// WriteLog writes one INFO line of web-cb's log: the value's literal form, a line feed and a carriage
// return.
TEST(WebcbBaseLog, WriteLogWritesTheLiteralFormAsAnInfoLine) {
  webcb::controllers::BaseController base;
  // The map is written with "b" before "a", so the literal form has to be the same for it in the
  // log and in the direct call.
  const toolkit::Value cases[] = {toolkit::Value(std::string("a \"quoted\" text")),
                                  toolkit::Value(toolkit::M{{"b", 2}, {"a", toolkit::Value(std::string("x"))}}),
                                  toolkit::Value(toolkit::List{toolkit::Value(1), toolkit::Value(2)}),
                                  toolkit::Value()};
  for (const toolkit::Value& v : cases) {
    testing::internal::CaptureStdout();
    base.WriteLog(v);
    // Without the flush the line could still be held by the log when the capture ends.
    webcb::helper::Log()->Flush();
    const std::string line = testing::internal::GetCapturedStdout();
    const std::string literal = appshared::LiteralForm(v);
    EXPECT_EQ(line.rfind("INFO ", 0), 0u) << line;
    // The check keeps the subtraction below from wrapping, as sizes are unsigned. The 3 is the
    // length of "\n\r\n": WriteLog's line feed and carriage return, then the end of the log line.
    ASSERT_GE(line.size(), literal.size() + 3) << line;
    EXPECT_EQ(line.substr(line.size() - literal.size() - 3), literal + "\n\r\n") << line;
  }
  EXPECT_EQ(appshared::LiteralForm(toolkit::Value()), "<nil>");
  EXPECT_EQ(appshared::LiteralForm(toolkit::Value(std::string("t"))), "\"t\"");
}

}  // namespace
