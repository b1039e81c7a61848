/*
 * Checks Encode and Decode, which turn a text into hexadecimal digits of its sealed form and back,
 * and the key lookup behind them. Tests start with the key variable unset and so under the default
 * key; a test that needs another key sets the variable itself. Decode can end in three ways: the
 * text, an empty text without an error for input too short to hold a nonce, or an empty text with
 * an error.
 */
#include "apps/duv-ev/helper/string_cipher.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cctype>
#include <optional>
#include <string>

#include "toolkit/sealing.h"

namespace duvev::helper {
namespace {

// Runs each test with the key variable unset and restores it afterwards.
class StringCipher : public ::testing::Test {
 protected:
  void SetUp() override {
    // The value is copied before the variable is removed, because the pointer from getenv need not
    // stay valid after that.
    if (const char* v = std::getenv(kStringCipherKeyVariable.data())) saved_ = v;
    ::unsetenv(kStringCipherKeyVariable.data());
  }
  void TearDown() override {
    if (saved_)
      ::setenv(kStringCipherKeyVariable.data(), saved_->c_str(), 1);
    else
      ::unsetenv(kStringCipherKeyVariable.data());
  }
  // Empty optional means the variable was not set, which differs from set to an empty text;
  // TearDown restores either state.
  std::optional<std::string> saved_;
};

TEST_F(StringCipher, SealsAndOpens) {
  for (std::string text : {std::string(""), std::string("5f1a#/initiative/register"), std::string(300, '\x01')}) {
    auto [sealed, err] = Encode(text);
    ASSERT_FALSE(err) << err.Text();
    // Sealing adds 28 bytes, 12 of them the nonce, and each byte takes two digits: the empty text
    // gives 56 digits, the 300-byte text 656.
    EXPECT_EQ(sealed.size(), 2 * (text.size() + 28));
    EXPECT_EQ(sealed.find_first_not_of("0123456789abcdef"), std::string::npos);
    auto [again, err2] = Encode(text);
    ASSERT_FALSE(err2);
    // The same text seals differently each time, so two sealed values cannot be compared to find
    // out whether their texts are equal.
    EXPECT_NE(sealed, again);
    auto [plain, derr] = Decode(sealed);
    ASSERT_FALSE(derr) << derr.Text();
    EXPECT_EQ(plain, text);
    // Upper-case digits open too.
    std::string upper = sealed;
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(Decode(upper).first, text);
  }
}

TEST_F(StringCipher, DecodeFailures) {
  auto [sealed, err] = Encode("app#/page");
  ASSERT_FALSE(err);
  std::string changed = sealed;
  // The choice makes sure that the digit really changes and remains valid hexadecimal, so the
  // failure comes from authentication and not from the digit check.
  changed[30] = changed[30] == 'a' ? 'b' : 'a';
  struct Case {
    std::string text;
    bool fails;
    std::string errorPart;
  } cases[] = {
      {"", false, ""},
      {std::string(22, 'a'), false, ""},              // 11 bytes: shorter than a nonce
      {"0123456789abcdef012345zz", true, "hexadecimal"},
      {"abc", true, "hexadecimal"},
      {changed, true, "authentication"},
      {sealed.substr(0, sealed.size() - 2), true, "authentication"},
      {std::string(24, '0'), true, "authentication"},  // a nonce and nothing else
  };
  for (const Case& c : cases) {
    auto [plain, derr] = Decode(c.text);
    // No part of the text is handed out on failure either.
    EXPECT_EQ(plain, "") << c.text;
    EXPECT_EQ(bool(derr), c.fails) << c.text;
    if (c.fails) {
      EXPECT_NE(derr.Text().find(c.errorPart), std::string::npos) << c.text << ": " << derr.Text();
    }
  }
}

TEST_F(StringCipher, KeyComesFromTheEnvironment) {
  EXPECT_EQ(StringCipherKey().first, kDefaultStringCipherKey);
  auto [underDefault, err] = Encode("x");
  ASSERT_FALSE(err);

  const std::string key = "0123456789abcdef0123456789ABCDEF";
  ::setenv(kStringCipherKeyVariable.data(), key.c_str(), 1);
  EXPECT_EQ(StringCipherKey().first, key);
  auto [underKey, err2] = Encode("x");
  ASSERT_FALSE(err2);
  // The sealing is the core layer's under that key, so the portal's cipher opens it with the same value.
  EXPECT_EQ(toolkit::DecryptAES(underKey, key).first, "x");
  // A text sealed under one key cannot be opened after the key changes.
  auto [opened, derr] = Decode(underDefault);
  EXPECT_EQ(opened, "");
  EXPECT_NE(derr.Text().find("authentication"), std::string::npos);

  ::setenv(kStringCipherKeyVariable.data(), "too-short", 1);
  // A key of the wrong length fails both directions; there is no silent return to the default key.
  auto [none, kerr] = Encode("x");
  EXPECT_EQ(none, "");
  EXPECT_NE(kerr.Text().find("32 bytes"), std::string::npos);
  EXPECT_TRUE(Decode(underKey).second);
}

}  // namespace
}  // namespace duvev::helper
