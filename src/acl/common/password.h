// Password storage of the access control.
//
// New passwords are stored as a salted slow hash in a self-describing text,
// "pbkdf2-sha256$<iterations>$<salt, hex>$<hash, hex>" (PBKDF2-HMAC-SHA256, 16 random salt bytes,
// 32 hash bytes). Older records hold the lower-case hexadecimal MD5 digest of the password (32
// characters); those keep working and are reported as outdated so that a login can store them anew. A
// stored hash names its own iteration count, which verification follows.
// Every comparison runs in constant time over the compared bytes. Nothing here logs or keeps a password.
// All functions are safe to call from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "toolkit/checksum.h"

namespace acl {

// The shortest new password of every application (counted in bytes).
inline constexpr size_t kMinimumPasswordLength = 8;

// Why a new password may not be stored ("The new password must have at least 8 characters."), or the
// empty text when it may.
std::string NewPasswordFault(std::string_view password);

// The iterations of every newly stored hash.
inline constexpr int kPasswordIterations = 200000;

// The stored form of a new password (a fresh salt each call).
std::string HashPassword(std::string_view password);

// The MD5 digest of the bytes as 32 lower-case hexadecimal digits (the older stored form).
using toolkit::Md5Hex;

struct PasswordCheck {
  bool match = false;     // the typed password is the stored one
  bool outdated = false;  // the stored form is the older MD5 digest
};

// Compares a typed password with a stored one of either form; any other stored text matches nothing.
PasswordCheck CheckPassword(std::string_view typed, std::string_view stored);

// CheckPassword for a login: the same answer, and the work of one PBKDF2 check also when there is no
// salted hash to compare with: a stored salted hash costs the iterations it names, anything else (an
// unknown login id passes an empty text, an older record holds its MD5 digest, a record without a
// password an empty text) costs the iterations of a new hash. So the time a refusal takes does not
// tell whether the login id exists or how its password is stored.
PasswordCheck CheckLoginPassword(std::string_view typed, std::string_view stored);

// The PBKDF2 iterations computed by this process so far (every hash and check adds its own): the
// measure of password-hash work, read by tests.
uint64_t PasswordHashWork();

}  // namespace acl
