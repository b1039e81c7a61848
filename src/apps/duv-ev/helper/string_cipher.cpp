/*
 * Seals and opens texts with the toolkit's AES functions. Encode and Decode fetch the key through
 * StringCipherKey at each call and stop on its error. Decode checks the hexadecimal form first, so
 * a malformed text is reported as such even when the key is wrong too.
 */
#include "apps/duv-ev/helper/string_cipher.h"

#include <atomic>
#include <cstdlib>
#include <iostream>

#include "toolkit/sealing.h"

namespace duvev::helper {

namespace {

constexpr size_t kKeySize = 32;
constexpr size_t kNonceSize = 12;

std::atomic<bool> gDefaultKeyWarned{false};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The number of bytes the hexadecimal text stands for, or the error of a malformed text.
std::pair<size_t, toolkit::Error> HexLength(const std::string& text) {
  // Length is tested before characters: "zzz" gives the odd-length error, "zz" the character error
  // at offset 0.
  if (text.size() % 2 != 0) return {0, toolkit::Error("invalid hexadecimal text: odd length")};
  for (size_t i = 0; i < text.size(); ++i)
    if (HexDigit(text[i]) < 0)
      return {0, toolkit::Error("invalid hexadecimal character at offset " + std::to_string(i))};
  return {text.size() / 2, toolkit::Error()};
}

}  // namespace

std::pair<std::string, toolkit::Error> StringCipherKey() {
  std::string key;
  // A variable set to the empty text does not fall back to the built-in key; it fails the length
  // check below.
  if (const char* env = std::getenv(std::string(kStringCipherKeyVariable).c_str())) {
    key = env;
  } else {
    key = std::string(kDefaultStringCipherKey);
    // exchange returns the previous value, so only one of several simultaneous callers prints the
    // warning.
    if (!gDefaultKeyWarned.exchange(true))
      std::cerr << "WARNING " << kStringCipherKeyVariable
                << " is not set: the string cipher uses the built-in development key" << std::endl;
  }
  if (key.size() != kKeySize)
    return {"", toolkit::Error("string-cipher key must be 32 bytes, " + std::string(kStringCipherKeyVariable) +
                               " holds " + std::to_string(key.size()))};
  return {key, toolkit::Error()};
}

std::pair<std::string, toolkit::Error> Encode(const std::string& text) {
  auto [key, err] = StringCipherKey();
  if (err) return {"", err};
  return toolkit::EncryptAES(text, key);
}

std::pair<std::string, toolkit::Error> Decode(const std::string& text) {
  auto [bytes, hexErr] = HexLength(text);
  if (hexErr) return {"", hexErr};
  auto [key, keyErr] = StringCipherKey();
  if (keyErr) return {"", keyErr};
  // 22 digits are 11 bytes, too few for the nonce, and give an empty text without error; 24 digits
  // go on to DecryptAES.
  if (bytes < kNonceSize) return {"", toolkit::Error()};
  return toolkit::DecryptAES(text, key);
}

}  // namespace duvev::helper
