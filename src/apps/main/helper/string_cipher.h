// The portal's side of the string cipher shared with the configurable application: opening texts
// sealed with AES-256-GCM under the string-cipher key (the encrypted LDAP bind password).
//
// A sealed text is the hexadecimal form of a 12-byte nonce, the enciphered bytes and the 16-byte tag.
// The key is one 32-character setting of the deployment: the environment variable
// PXQ_STRING_CIPHER_KEY, or the development default when it is not set. The key is never printed.
// Thread-safe.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "toolkit/error.h"

namespace portal::helper {

inline constexpr std::string_view kStringCipherKeyVariable = "PXQ_STRING_CIPHER_KEY";
// The key used when the variable is not set; fit for development and tests only.
inline constexpr std::string_view kDefaultStringCipherKey = "pxq-dev-string-cipher-key-32byte";

// The key in force, read at every call.
std::string StringCipherKey();

// Opens a sealed text: a text that is not hexadecimal (either case) gives the hexadecimal error; fewer
// than 12 bytes give an empty text and no error; a wrong key or a changed text gives the cipher's error.
std::pair<std::string, toolkit::Error> Decode(const std::string& text);

}  // namespace portal::helper
