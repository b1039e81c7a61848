// The base controller's small utilities and the period dictionary (tables of the rules' edge cases), the
// failure guard of a handler over HTTP, and WriteLog's hidden secrets.
#include <gtest/gtest.h>

#include <string>

#include "apps/rud-ev/controllers/period_dictionary.h"
#include "apps/shared/avoid_panic.h"
#include "rudev_controllers/fixture.h"
#include "toolkit/time.h"

namespace rudev_controllers_test {
namespace {

using rudev::controllers::BaseController;
using rudev::controllers::SHORT_PERIOD_DICTIONARY;
using rudev::controllers::SHORT_PERIOD_DICTIONARY_REV;
using rudev::controllers::ShortPeriodName;
using rudev::controllers::ShortPeriodNumber;

TEST(Utilities, RoundingAndDayNumbers) {
  BaseController base;
  EXPECT_EQ(base.Round(2.5), 3);
  // Halves go up towards positive infinity, not away from zero: -2.5 becomes -2, while 2.5 becomes
  // 3.
  EXPECT_EQ(base.Round(-2.5), -2);
  EXPECT_EQ(base.Round(2.4999), 2);
  // The two results differ because of binary fractions: 1.005 * 100 is 100.49999999999999 and
  // rounds to 100, while 2.675 * 100 is 267.5 and rounds to 268.
  EXPECT_EQ(base.RoundPlus(1.005, 2), 1);
  EXPECT_DOUBLE_EQ(base.RoundPlus(2.675, 2), 2.68);
  // Days are numbers of the form yyyymmdd. 1 January 2018 is itself a Monday; in 2017 it is a
  // Sunday, so the answer is the 2nd.
  EXPECT_EQ(base.FirstMonday(2018, 1), 20180101);
  EXPECT_EQ(base.FirstMonday(2017, 1), 20170102);
  EXPECT_EQ(base.FirstMonday(2017, 3), 20170306);
  // 1 July 2017 is a Saturday, so the first working day is Monday the 3rd.
  EXPECT_EQ(base.FirstWorkDay("2017-07"), 20170703);
  EXPECT_EQ(base.FirstWorkDay("2017-05"), 20170501);
  EXPECT_EQ(base.FirstWorkDay("2017-04"), 20170403);
  Capture out(1);
  // 10101 is year 1, month 1, day 1 in the same form: an unreadable month gives the zero date. The
  // text tried, with "-01" added, is printed to standard output.
  EXPECT_EQ(base.FirstWorkDay("July 2017"), 10101);
  EXPECT_NE(out.Stop().find("July 2017-01"), std::string::npos);
}

TEST(Utilities, TheTextAfterTheLastSeparator) {
  BaseController base;
  // The separator occurs twice; the text after the second one counts.
  EXPECT_EQ(base.GetStringAfter("/srv/assets/x/assets/template/m.xlsx", "/assets/"), "template/m.xlsx");
  EXPECT_EQ(base.GetStringAfter("/srv/static/template", "/assets/"), "");
  EXPECT_EQ(base.GetStringAfter("/srv/assets/", "/assets/"), "");
  EXPECT_EQ(base.GetStringAfter("/srv/assets/a", ""), "");
}

TEST(PeriodDictionary, HoldsTheTwentyPeriodsBothWays) {
  EXPECT_EQ(SHORT_PERIOD_DICTIONARY.size(), 20u);
  EXPECT_EQ(SHORT_PERIOD_DICTIONARY_REV.size(), 20u);
  EXPECT_EQ(ShortPeriodName(17), "YTD");
  EXPECT_EQ(ShortPeriodNumber("ytd"), 17);
  EXPECT_EQ(ShortPeriodName(18), "FY");
  // Names are looked up in lower case, and 0 means not found. It cannot be mistaken for a period,
  // since number 0 has no name.
  EXPECT_EQ(ShortPeriodNumber("Jan"), 0);
  EXPECT_EQ(ShortPeriodNumber("jan"), 1);
  EXPECT_EQ(ShortPeriodName(0), "");
  EXPECT_EQ(ShortPeriodName(21), "");
  EXPECT_EQ(ShortPeriodName(13), "Q1");
  EXPECT_EQ(ShortPeriodNumber("hy2"), 20);
  for (const auto& [number, name] : SHORT_PERIOD_DICTIONARY) {
    std::string lower;
    // The cast to unsigned char is needed because std::tolower is undefined for negative values.
    for (char c : name) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    EXPECT_EQ(ShortPeriodNumber(lower), number) << name;
  }
}

class Guard : public ServerTest {};

TEST_F(Guard, AFailingHandlerPrintsTheReportAndTheNextRequestIsServed) {
  appshared::SetPanicClock([] { return toolkit::Time::Date(2017, 3, 9, 14, 5, 59); });
  Browser b = Login("ann");
  Capture out(1), err(2);
  Answer a = Get(b, "/rud-ev/baseprobe/panic");
  // Both captures end before the first expectation, so failure messages are not swallowed.
  const std::string printed = out.Stop();
  const std::string stack = err.Stop();
  appshared::SetPanicClock(nullptr);
  EXPECT_EQ(a.status, 200);
  // The handler's empty answer.
  EXPECT_TRUE(a.json.IsNil() || a.json.IsAbsent() || (a.json.IsString() && a.json.Str().empty())) << a.body;
  EXPECT_NE(printed.find("2017-03-09 14:05:59 >>> "), std::string::npos) << printed;
  EXPECT_NE(printed.find(std::string(63, '>')), std::string::npos) << printed;
  EXPECT_FALSE(stack.empty());
  EXPECT_EQ(Get(b, "/rud-ev/baseprobe/prefix").status, 200);
}

TEST_F(Guard, WriteLogHidesPasswordsAndBodies) {
  Browser b = Login("ann");
  Capture err(2);
  EXPECT_EQ(Get(b, "/rud-ev/baseprobe/writelogprobe").status, 200);
  const std::string logged = err.Stop();
  // Finding the user proves that something was logged; on an empty log the two searches for
  // passwords would pass for nothing.
  EXPECT_NE(logged.find("ann"), std::string::npos) << logged;
  EXPECT_EQ(logged.find("s3cret-pw"), std::string::npos) << logged;
  EXPECT_EQ(logged.find("mail-pw-9"), std::string::npos) << logged;
  EXPECT_NE(logged.find("<hidden>"), std::string::npos) << logged;
}

}  // namespace
}  // namespace rudev_controllers_test
