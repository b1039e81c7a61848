// Password storage: the salted slow hash in its text form, the older MD5 digests.
#include <gtest/gtest.h>

#include <string>

#include "acl/common/password.h"

namespace {

TEST(Password, Md5DigestInLowerCaseHex) {
  // The empty string is digested like any other input and still gives 32 hex digits, so an empty
  // password does not turn into an empty digest.
  EXPECT_EQ(acl::Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(acl::Md5Hex("secret"), "5eb65d433a752f20d1da4eb86c784c8a");
}

TEST(Password, NewHashIsSelfDescribingAndSalted) {
  // The same password is hashed twice on purpose: the two texts must differ by their random salt,
  // yet both must accept the password.
  std::string a = acl::HashPassword("s3cret!");
  std::string b = acl::HashPassword("s3cret!");
  // rfind with position 0 can match at the start alone, so this is a starts-with test. The hash
  // text is printed on failure.
  EXPECT_EQ(a.rfind("pbkdf2-sha256$200000$", 0), 0u) << a;
  // scheme, iterations, 32 hex digits of salt, 64 of hash
  EXPECT_EQ(a.size(), std::string("pbkdf2-sha256$200000$").size() + 32 + 1 + 64);
  EXPECT_NE(a, b);
  EXPECT_EQ(a.find("s3cret"), std::string::npos);
  auto ok = acl::CheckPassword("s3cret!", a);
  EXPECT_TRUE(ok.match);
  // A hash made with today's scheme and iteration count is not outdated, so a login has no reason
  // to store it anew.
  EXPECT_FALSE(ok.outdated);
  EXPECT_TRUE(acl::CheckPassword("s3cret!", b).match);
  EXPECT_FALSE(acl::CheckPassword("s3cret", a).match);
  EXPECT_FALSE(acl::CheckPassword("", a).match);
}

TEST(Password, StoredFormsAndTamperedTexts) {
  // A hash of fewer iterations (made by hand: 1 iteration of PBKDF2-HMAC-SHA256, salt "salt", 32 bytes).
  const std::string oneIteration =
      "pbkdf2-sha256$1$73616c74$120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b";
  // The outdated column is compared just for rows that match, so its value in a refused row, such
  // as "md5 wrong", has no effect on the result.
  struct Case {
    const char* name;
    std::string typed;
    std::string stored;
    bool match;
    bool outdated;
  } cases[] = {
      {"md5 right", "secret", "5eb65d433a752f20d1da4eb86c784c8a", true, true},
      {"md5 wrong", "Secret", "5eb65d433a752f20d1da4eb86c784c8a", false, true},
      {"md5 in capitals is not the stored form", "secret", "5EF50BDFAEBA5BE9DABDC9804099A663", false, true},
      {"empty stored password matches nothing", "", "", false, false},
      {"plain text stored matches nothing", "secret", "secret", false, false},
      {"fewer iterations", "password", oneIteration, true, false},
      {"fewer iterations, wrong", "passw0rd", oneIteration, false, false},
      {"unknown scheme", "password", "pbkdf2-sha1$1$73616c74$120fb6cffcf8b32c43e7225256c4f837", false, false},
      {"iterations not a number", "password", "pbkdf2-sha256$x$73616c74$120fb6cf", false, false},
      {"zero iterations", "password", "pbkdf2-sha256$0$73616c74$120fb6cf", false, false},
      {"absurd iterations refused", "password", "pbkdf2-sha256$99999999999$73616c74$120fb6cf", false, false},
      {"salt not hex", "password", "pbkdf2-sha256$1$zz$120fb6cf", false, false},
      {"missing hash", "password", "pbkdf2-sha256$1$73616c74$", false, false},
      {"extra part", "password", oneIteration + "$00", false, false},
  };
  // Malformed stored texts must come back as a plain mismatch. The count 99999999999, for example,
  // does not fit in 32 bits and has to be refused, not cut down to a smaller number and used.
  for (const auto& c : cases) {
    auto got = acl::CheckPassword(c.typed, c.stored);
    EXPECT_EQ(got.match, c.match) << c.name;
    if (c.match) {
      EXPECT_EQ(got.outdated, c.outdated) << c.name;
    }
  }
}

}  // namespace
