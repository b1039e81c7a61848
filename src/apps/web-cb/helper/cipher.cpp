#include "apps/web-cb/helper/cipher.h"

#include <iostream>
#include <memory>
#include <mutex>

#include "apps/web-cb/helper/config.h"
#include "apps/web-cb/helper/log.h"
#include "toolkit/sealing.h"

namespace webcb::helper {

namespace {

constexpr size_t kCipherKeyLength = 32;
constexpr size_t kCipherNonceDigits = 24;

std::mutex gCipherKeyMu;
std::string gCipherKey;

std::string InstalledCipherKey() {
  std::lock_guard lock(gCipherKeyMu);
  return gCipherKey;
}

toolkit::Error CheckCipherKey(const std::string& key) {
  if (key.empty())
    return toolkit::Error(std::string("the string-cipher key ") + kCipherKeySetting + " is not set");
  if (key.size() != kCipherKeyLength)
    return toolkit::Error(std::string("the string-cipher key ") + kCipherKeySetting + " must be 32 characters, not " +
                          std::to_string(key.size()));
  return toolkit::Error();
}

bool IsHexDigitText(const std::string& text) {
  for (char c : text) {
    const bool digit = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!digit) return false;
  }
  return true;
}

}  // namespace

std::string ReadCipherKey(const toolkit::M& config) {
  std::string key = ConfigSecret(config, kCipherKeySetting);
  if (key == kDevelopmentCipherKey)
    Log()->Warning(std::string("web-cb: ") + kCipherKeySetting +
                   " is the development key of the shipped configuration; set PXQ_WEBCB_CIPHERKEY32CHAR");
  return key;
}

void SetCipherKey(const std::string& key) {
  std::lock_guard lock(gCipherKeyMu);
  gCipherKey = key;
}

std::pair<std::string, toolkit::Error> EncodeWith(const std::string& text, const std::string& key) {
  if (toolkit::Error err = CheckCipherKey(key)) return {"", err};
  return toolkit::EncryptAES(text, key);
}

std::pair<std::string, toolkit::Error> DecodeWith(const std::string& text, const std::string& key) {
  if (text.size() % 2 != 0) return {"", toolkit::Error("the cipher text is not hexadecimal: odd length")};
  if (!IsHexDigitText(text)) return {"", toolkit::Error("the cipher text is not hexadecimal: a character outside 0-9, a-f")};
  if (toolkit::Error err = CheckCipherKey(key)) return {"", err};
  if (text.size() < kCipherNonceDigits) return {"", toolkit::Error()};
  auto [plain, err] = toolkit::DecryptAES(text, key);
  if (err) return {"", err};
  return {plain, toolkit::Error()};
}

std::pair<std::string, toolkit::Error> Encode(const std::string& text) { return EncodeWith(text, InstalledCipherKey()); }

std::pair<std::string, toolkit::Error> Decode(const std::string& text) { return DecodeWith(text, InstalledCipherKey()); }

}  // namespace webcb::helper
