// web-cb's string cipher under a given key and under the installed key, and the key's reading from the
// configuration and the environment.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "apps/web-cb/helper/log.h"
#include "apps/web-cb/helper/cipher.h"
#include "toolkit/m.h"

namespace {

using webcb::helper::DecodeWith;
using webcb::helper::EncodeWith;

// Thirty-two characters, the only length among those tried here that the cipher accepts: 31, 33
// and 0 are refused further down.
const std::string kKey = "0123456789abcdef0123456789ABCDEF";

bool IsLowerHex(const std::string& s) {
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::string Upper(std::string s) {
  // std::toupper is undefined for a negative char other than EOF, so the value passes through
  // unsigned char first.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

TEST(WebcbCipher, SealsAndOpens) {
  auto [empty, err] = EncodeWith("", kKey);
  ASSERT_FALSE(err) << err.Text();
  // An empty text still seals to 56 hexadecimal digits, that is 28 bytes that every sealed text
  // carries. The 11 characters of "secret text" therefore give 28 + 11 = 39 bytes, or 78 digits.
  EXPECT_EQ(empty.size(), 56u);
  EXPECT_TRUE(IsLowerHex(empty));
  auto [opened, oerr] = DecodeWith(empty, kKey);
  EXPECT_FALSE(oerr) << oerr.Text();
  EXPECT_EQ(opened, "");

  auto [a, aerr] = EncodeWith("secret text", kKey);
  auto [b, berr] = EncodeWith("secret text", kKey);
  ASSERT_FALSE(aerr);
  ASSERT_FALSE(berr);
  EXPECT_EQ(a.size(), 2 * (28 + 11u));
  // Sealing the same text twice under one key gives different results, so sealed texts can't be
  // compared to find out whether their plain texts are equal.
  EXPECT_NE(a, b);
  EXPECT_EQ(DecodeWith(Upper(a), kKey).first, "secret text");
}

TEST(WebcbCipher, OpeningCases) {
  const std::string sealed = EncodeWith("page key", kKey).first;
  std::string changed = sealed;
  // Swapping between '0' and '1' changes the digit whatever it was and keeps it hexadecimal, so
  // the failure comes from the altered content and not from the digit parsing.
  changed[30] = changed[30] == '0' ? '1' : '0';
  struct Case {
    const char* name;
    std::string text;
    std::string key;
    bool fails;
    std::string plain;
  };
  // Two short inputs open to an empty text without an error: no digits, and 20 digits (10 bytes).
  // A caller can't tell these from a sealed empty text by the result alone. At 40 digits (20
  // bytes) the same kind of input is an error. The "cut" case drops two digits, one whole byte, so
  // its length stays even and differs from the odd-length case.
  const Case cases[] = {
      {"odd length", sealed.substr(1), kKey, true, ""},
      {"not hexadecimal", std::string(56, 'g'), kKey, true, ""},
      {"one changed digit", changed, kKey, true, ""},
      {"cut", sealed.substr(0, sealed.size() - 2), kKey, true, ""},
      {"another key", sealed, std::string(32, 'k'), true, ""},
      {"20 digits: too short for a nonce", std::string(20, 'a'), kKey, false, ""},
      {"no digits", "", kKey, false, ""},
      {"40 digits", std::string(40, 'a'), kKey, true, ""},
      {"the sealed text", sealed, kKey, false, "page key"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto [plain, err] = DecodeWith(c.text, c.key);
    EXPECT_EQ(static_cast<bool>(err), c.fails);
    // Checked for the failing cases too: an error comes with an empty text, never with part of the
    // plain one.
    EXPECT_EQ(plain, c.plain);
  }
}

TEST(WebcbCipher, WrongOrMissingKeyIsAClearError) {
  for (const std::string& key : {std::string(31, 'k'), std::string(33, 'k'), std::string()}) {
    auto [sealed, err] = EncodeWith("x", key);
    ASSERT_TRUE(err) << key.size();
    EXPECT_EQ(sealed, "");
    // The message names the configuration setting, so whoever reads it knows which entry to
    // correct.
    EXPECT_NE(err.Text().find("CipherKey32Char"), std::string::npos) << err.Text();
    auto [plain, derr] = DecodeWith(std::string(56, 'a'), key);
    EXPECT_TRUE(derr);
    EXPECT_EQ(plain, "");
  }
  EXPECT_NE(EncodeWith("x", std::string(31, 'k')).second.Text().find("32"), std::string::npos);
}

TEST(WebcbCipher, InstalledKeyFromTheEnvironmentOrTheFile) {
  toolkit::M config;
  config.Set("CipherKey32Char", kKey);
  // A variable inherited from the shell would win over the map and hide the value under test.
  unsetenv("PXQ_WEBCB_CIPHERKEY32CHAR");
  EXPECT_EQ(webcb::helper::ReadCipherKey(config), kKey);
  // The map still holds kKey, so getting the other text back shows that the environment takes
  // precedence over the file.
  setenv("PXQ_WEBCB_CIPHERKEY32CHAR", "from-the-environment-32-chars-ok", 1);
  const std::string key = webcb::helper::ReadCipherKey(config);
  // Cleared as soon as the key is read, because the reading of the shipped key below would
  // otherwise return this value.
  unsetenv("PXQ_WEBCB_CIPHERKEY32CHAR");
  EXPECT_EQ(key, "from-the-environment-32-chars-ok");

  // The development key of the shipped file is accepted and warned about once per reading.
  toolkit::M shipped;
  shipped.Set("CipherKey32Char", std::string(webcb::helper::kDevelopmentCipherKey));
  testing::internal::CaptureStdout();
  const std::string dev = webcb::helper::ReadCipherKey(shipped);
  // The comma operator runs the flush before the capture ends; log lines still buffered at that
  // point would be missing from the captured text.
  const std::string warned = (webcb::helper::Log()->Flush(), testing::internal::GetCapturedStdout());
  EXPECT_EQ(dev, webcb::helper::kDevelopmentCipherKey);
  // rfind with position 0 can only match at the start, so this asks whether the output begins with
  // WARNING.
  EXPECT_EQ(warned.rfind("WARNING", 0), 0u) << warned;
  EXPECT_EQ(warned.find(webcb::helper::kDevelopmentCipherKey), std::string::npos);  // the key is never shown

  // Encode and Decode take no key and use the one installed here, which is shared by the whole
  // process. DecodeWith under the same key opens their output, so both pairs use one format.
  webcb::helper::SetCipherKey(key);
  auto [sealed, err] = webcb::helper::Encode("installed");
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(webcb::helper::Decode(sealed).first, "installed");
  EXPECT_EQ(DecodeWith(sealed, key).first, "installed");
  // An empty key makes Encode fail, and it also leaves no usable key behind for tests that run
  // later in this process.
  webcb::helper::SetCipherKey("");
  EXPECT_TRUE(webcb::helper::Encode("installed").second);
}

}  // namespace
