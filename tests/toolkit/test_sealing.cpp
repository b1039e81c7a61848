/*
 * Exercises EncryptAES and DecryptAES as a pair: the first turns a text into hexadecimal digits,
 * the second takes them back with the same key. Both return a value together with an error, which
 * has to be looked at first. The sealed text begins with a nonce and ends with a tag, and the
 * tests use these positions to compare or damage it.
 */
#include <gtest/gtest.h>

#include <string>

#include "toolkit/sealing.h"

namespace toolkit {
namespace {

bool IsLowerHex(const std::string& s) {
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

TEST(Sealing, RoundTripsWithEveryKeySize) {
  // 16, 24 and 32 bytes are the three key lengths that AES defines.
  for (std::string key : {std::string(16, 'k'), std::string(24, 'k'), std::string(32, 'k')}) {
    // The binary text passes its length 8 explicitly, because a zero byte at its start would
    // otherwise end it at once.
    for (std::string text : {std::string("abc"), std::string(""), std::string("user#quenmar#RB01|RB02"),
                             std::string("\0binary\xff", 8)}) {
      auto [sealed, err] = EncryptAES(text, key);
      ASSERT_FALSE(err) << err.Text();
      // Each byte takes two digits, and 28 bytes are added: 12 for the nonce and 16 for the tag.
      // "abc" thus gives 2 * (3 + 28) = 62 digits.
      EXPECT_EQ(sealed.size(), 2 * (text.size() + 28));
      EXPECT_TRUE(IsLowerHex(sealed));
      auto [plain, err2] = DecryptAES(sealed, key);
      ASSERT_FALSE(err2) << err2.Text();
      EXPECT_EQ(plain, text);
    }
  }
}

TEST(Sealing, FreshNonceEveryCall) {
  const std::string key = "0123456789abcdef";
  auto [a, e1] = EncryptAES("abc", key);
  auto [b, e2] = EncryptAES("abc", key);
  EXPECT_EQ(a.size(), 62u);
  EXPECT_NE(a, b);
  // The first 24 digits are the 12-byte nonce, so this shows that the nonce itself changes.
  EXPECT_NE(a.substr(0, 24), b.substr(0, 24));
}

TEST(Sealing, AcceptsUpperCaseHex) {
  const std::string key = "0123456789abcdef";
  auto [sealed, err] = EncryptAES("abc", key);
  std::string upper = sealed;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  auto [plain, err2] = DecryptAES(upper, key);
  EXPECT_FALSE(err2);
  EXPECT_EQ(plain, "abc");
}

TEST(Sealing, FailuresAreErrorsWithoutResult) {
  const std::string key = "0123456789abcdef";
  auto [sealed, err] = EncryptAES("abc", key);
  ASSERT_FALSE(err);
  std::string flipped = sealed;
  flipped[30] = flipped[30] == '0' ? '1' : '0';
  std::string badTag = sealed;
  badTag.back() = badTag.back() == 'a' ? 'b' : 'a';
  // The cases fail at different stages. The one shorter than the nonce has 22 digits, 11 bytes
  // where 12 are needed, and adding "0" to the 62 digits makes 63, which cannot form whole bytes.
  struct Case {
    std::string text;
    std::string key;
    const char* why;
  } cases[] = {
      {sealed, "fedcba9876543210", "another key"},
      {flipped, key, "a changed ciphertext byte"},
      {badTag, key, "a changed tag"},
      {sealed.substr(0, sealed.size() - 2), key, "a cut text"},
      {sealed + "0", key, "odd number of digits"},
      {"zz" + sealed.substr(2), key, "no hexadecimal digits"},
      {"00112233445566778899aa", key, "shorter than the nonce"},
      {"", key, "empty"},
      {sealed, "short", "a key of the wrong size"},
  };
  for (const auto& c : cases) {
    auto [plain, e] = DecryptAES(c.text, c.key);
    EXPECT_TRUE(e) << c.why;
    EXPECT_EQ(plain, "") << c.why;
  }
  auto [none, keyErr] = EncryptAES("abc", "0123456789");
  EXPECT_TRUE(keyErr);
  EXPECT_EQ(none, "");
  // The message has to name the length of the refused key, here 10 bytes.
  EXPECT_NE(keyErr.Text().find("10"), std::string::npos) << keyErr.Text();
}

}  // namespace
}  // namespace toolkit
