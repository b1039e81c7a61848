#include "apps/main/helper/string_cipher.h"

#include <cstdlib>

#include "toolkit/sealing.h"

namespace portal::helper {

std::string StringCipherKey() {
  const char* v = std::getenv(std::string(kStringCipherKeyVariable).c_str());
  if (v && *v) return std::string(v);
  return std::string(kDefaultStringCipherKey);
}

std::pair<std::string, toolkit::Error> Decode(const std::string& text) {
  for (char c : text) {
    bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return {std::string(), toolkit::Error("encoding/hex: invalid byte: " + std::string(1, c))};
  }
  if (text.size() % 2 != 0) return {std::string(), toolkit::Error("encoding/hex: odd length hex string")};
  if (text.size() < 24) return {std::string(), toolkit::Error()};
  std::string key = StringCipherKey();
  if (key.size() != 32) return {std::string(), toolkit::Error("the string-cipher key must be 32 characters")};
  return toolkit::DecryptAES(text, key);
}

}  // namespace portal::helper
