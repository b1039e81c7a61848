// The access control's progress lines: one line per call whatever the operands hold.
#include <gtest/gtest.h>

#include <string>

#include "acl/common/console.h"

namespace {

TEST(Console, OperandsCannotEndTheLine) {
  struct Case {
    std::string operand;
    std::string printed;
  };
  const Case cases[] = {
      {"ann", "# id : ann\n"},
      {"x\n# Login SUCCESS admin", "# id : x\\n# Login SUCCESS admin\n"},
      {"a\r\nb", "# id : a\\r\\nb\n"},
      {"tab\there", "# id : tab\\there\n"},
      {"esc\x1b[31m", "# id : esc\\x1b[31m\n"},
      {std::string("nul\0end", 7), "# id : nul\\x00end\n"},
      {"del\x7f", "# id : del\\x7f\n"},
      {"back\\n", "# id : back\\n\n"},  // a backslash is a plain character: only a real line end ends a line
      {"caf\xc3\xa9", "# id : caf\xc3\xa9\n"},  // UTF-8 stays as it is
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStdout();
    acl::Println("# id :", c.operand);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << c.operand;
  }
}

TEST(PrintLine, OperandsCannotStartALineOfTheirOwn) {
  struct Case {
    std::string id, want;
  } cases[] = {
      {"admin", "# Login with Login ID :  admin\n"},
      {"eve\n# Login SUCCESS", "# Login with Login ID :  eve\\n# Login SUCCESS\n"},
      {"eve\r\n\x1b[2K# Login SUCCESS", "# Login with Login ID :  eve\\r\\n\\x1b[2K# Login SUCCESS\n"},
  };
  for (const auto& c : cases) {
    ::testing::internal::CaptureStdout();
    acl::Println("# Login with Login ID : ", c.id);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.want);
  }
}

}  // namespace
