// The string cipher of duv-ev: seals texts (page keys above all) into lower-case hexadecimal text and
// opens them again, with AES-256 in GCM mode under the string-cipher key.
//
// A sealed text is the hexadecimal form of a fresh 12-byte random nonce, the enciphered bytes and the
// 16-byte tag (no additional data), so n bytes of plain text seal into 2 * (n + 28) digits and sealing
// the same text twice gives two different texts.
//
// The string-cipher key is one 32-character setting of the deployment, shared with the portal's string
// cipher: the environment variable PXQ_STRING_CIPHER_KEY, or the built-in development key when that
// variable is not set (a warning says so once). A key of another length makes every sealing and
// opening fail with a clear error. All functions are thread-safe.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "toolkit/error.h"

namespace duvev::helper {

// The environment variable that holds the string-cipher key.
inline constexpr std::string_view kStringCipherKeyVariable = "PXQ_STRING_CIPHER_KEY";
// The key used when the variable is not set; fit for development and tests only.
inline constexpr std::string_view kDefaultStringCipherKey = "pxq-dev-string-cipher-key-32byte";

// The key text in force (read from the environment at every call), or an error when its length is not 32.
std::pair<std::string, toolkit::Error> StringCipherKey();

// Seals the text; the error (and an empty text) when the key or the random source fails.
std::pair<std::string, toolkit::Error> Encode(const std::string& text);

// Opens a sealed text. A text that is not hexadecimal (either case) gives the hexadecimal error; a text
// of fewer than 12 bytes (24 digits) gives the empty text and no error; another key, a changed or a cut
// text gives the authentication error. Every error comes with an empty text.
std::pair<std::string, toolkit::Error> Decode(const std::string& text);

}  // namespace duvev::helper
