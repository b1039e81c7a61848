// Sealing of texts with AES-GCM.
//
// A sealed text is the lower-case hexadecimal form of a fresh 12-byte nonce, the ciphertext (as long
// as the plain text) and the 16-byte authentication tag, with no additional data; a text of n bytes
// seals into 2 * (n + 28) digits. The key is the bytes of the key text: 16, 24 or 32 bytes select
// AES-128, AES-192 or AES-256. Both functions are thread-safe and return either a result or an error,
// never a partial result.
#pragma once

#include <string>
#include <utility>

#include "toolkit/error.h"

namespace toolkit {

std::pair<std::string, Error> EncryptAES(const std::string& text, const std::string& key);
// Reads hexadecimal digits of either case; a wrong key or a changed byte fails authentication.
std::pair<std::string, Error> DecryptAES(const std::string& text, const std::string& key);

}  // namespace toolkit
