// The two choices the initiative registers pass to the shared print and numbering rules: the zone a
// printed audit date is read in, and where the number of a stored "+" attachment name is read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/shared/attachment_names.h"
#include "apps/shared/audit_print.h"
#include "toolkit/time.h"

namespace {

namespace ai = appshared::initiative;
using toolkit::Time;

TEST(AuditDate, UtcByDefaultOrTheTimesOwnZone) {
  struct Case {
    Time t;
    const char* utc;
    const char* own;
  };
  const Case cases[] = {
      {Time::Date(2017, 3, 5, 0, 30, 0, 0, 8 * 3600, "SGT"), "04-03-2017", "05-03-2017"},
      {Time::Date(2017, 3, 5, 23, 30, 0, 0, -5 * 3600, "EST"), "06-03-2017", "05-03-2017"},
      {Time::Date(2017, 3, 5, 12, 0), "05-03-2017", "05-03-2017"},
      {Time(), "01-01-0001", "01-01-0001"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ai::print::Date(c.t), c.utc);
    EXPECT_EQ(ai::print::Date(c.t, ai::print::DateZone::Utc), c.utc);
    EXPECT_EQ(ai::print::Date(c.t, ai::print::DateZone::Own), c.own);
  }
}

TEST(AttachmentNumbering, TheNumberOfAPlusNameIsReadWhereTheApplicationSays) {
  struct Case {
    std::vector<std::string> stored;
    const char* name;
    int between;
    int before;
  };
  const Case cases[] = {
      {{"abc+3 - plan.pdf"}, "plan.pdf", 4, 1},      // rud-ev reads "abc": no number
      {{"3 - plan.pdf"}, "plan.pdf", 4, 4},          // no "+": both read 3
      {{"7+2 - plan.pdf"}, "plan.pdf", 3, 8},        // before the "+" stands 7
      {{"old plan.pdf"}, "plan.pdf", 1, 1},
      {{}, "plan.pdf", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored.empty() ? "none" : c.stored.front());
    EXPECT_EQ(ai::NextUploadCount(c.stored, c.name, 0), c.between);
    EXPECT_EQ(ai::NextUploadCount(c.stored, c.name, 0, ai::NumberOfPlusName::BeforePlus), c.before);
  }
}

}  // namespace
