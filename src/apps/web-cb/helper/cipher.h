// The string cipher of web-cb: seals texts into lower-case hexadecimal text and opens them again with
// AES-256 in GCM mode. A sealed text is the hexadecimal form of a fresh 12-byte random nonce, the
// enciphered bytes and the 16-byte tag (no additional data): n bytes seal into 2 * (n + 28) digits.
//
// The key is the setting `CipherKey32Char` of web-cb's configuration, or the environment variable
// PXQ_WEBCB_CIPHERKEY32CHAR in its place. The registration installs it once (SetCipherKey) before any
// request; a missing key or one that is not 32 characters makes every sealing and opening fail with a
// clear error. The shipped configuration holds a development key, which the registration warns about.
// All functions are thread-safe.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "toolkit/error.h"
#include "toolkit/m.h"

namespace webcb::helper {

inline constexpr const char* kCipherKeySetting = "CipherKey32Char";
// The key of the shipped configuration file; fit for development and tests only.
inline constexpr std::string_view kDevelopmentCipherKey = "pxq-webcb-development-key-32char";

// The key of the configuration (environment first, ConfigSecret). Prints one WARNING line on standard
// error when it is the development key.
std::string ReadCipherKey(const toolkit::M& config);

// Installs the key that Encode and Decode use.
void SetCipherKey(const std::string& key);

// Seals the text under the installed key; the error (and an empty text) when the key or the random
// source fails.
std::pair<std::string, toolkit::Error> Encode(const std::string& text);
// Opens a sealed text under the installed key. A text that is not hexadecimal (either case) fails; an
// even number of digits below 24 (too short for a nonce) gives the empty text and no error; another
// key, a changed or a cut text fails authentication. Every error comes with an empty text.
std::pair<std::string, toolkit::Error> Decode(const std::string& text);

// The same under a given key.
std::pair<std::string, toolkit::Error> EncodeWith(const std::string& text, const std::string& key);
std::pair<std::string, toolkit::Error> DecodeWith(const std::string& text, const std::string& key);

}  // namespace webcb::helper
