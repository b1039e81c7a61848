// The access control's progress lines: one line per call, whatever the operands hold.
#include <gtest/gtest.h>

#include <string>

#include "acl/common/console.h"

namespace {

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
