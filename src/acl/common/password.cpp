/*
 * Turns passwords into storable text and checks typed ones against it. Both check functions go
 * through one parser, which picks the digest or the PBKDF2 form by the shape of the stored text
 * and reports the iterations it spent. The login variant uses that report to decide whether to
 * spend the iterations of a new hash as well. The only state shared between calls is an atomic
 * work counter and one salt made on first use.
 */
#include "acl/common/password.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include "toolkit/checksum.h"
#include "toolkit/convert.h"

namespace acl {
namespace {

constexpr std::string_view kScheme = "pbkdf2-sha256";
constexpr size_t kSaltBytes = 16;
constexpr size_t kHashBytes = 32;
// Stored texts asking for more work than this are refused rather than computed.
constexpr int64_t kMaxIterations = 10000000;

std::string Hex(const std::vector<unsigned char>& bytes) {
  return toolkit::Hex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Upper-case digits give -1 as well, so a stored text written with them fails to decode and
// matches nothing.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Two digits make one byte: "5a" gives 5 * 16 + 10 = 90. On a bad digit the output keeps the bytes
// decoded so far, so it may be used only when the result is true.
bool Unhex(std::string_view text, std::vector<unsigned char>* out) {
  if (text.size() % 2 != 0) return false;
  out->clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out->push_back(static_cast<unsigned char>(hi * 16 + lo));
  }
  return true;
}

std::atomic<uint64_t> gHashWork{0};

bool Pbkdf2(std::string_view password, const std::vector<unsigned char>& salt, int iterations, size_t length,
            std::vector<unsigned char>* out) {
  out->assign(length, 0);
  // Counted before the computation, so a failed derivation adds its iterations too. Relaxed order
  // is enough because no other data is published through the counter.
  gHashWork.fetch_add(static_cast<uint64_t>(iterations), std::memory_order_relaxed);
  return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                           static_cast<int>(salt.size()), iterations, EVP_sha256(), static_cast<int>(length),
                           out->data()) == 1;
}

bool ConstantTimeEqual(const unsigned char* a, const unsigned char* b, size_t n) {
  return CRYPTO_memcmp(a, b, n) == 0;
}

}  // namespace

std::string HashPassword(std::string_view password) {
  std::vector<unsigned char> salt(kSaltBytes);
  // Without random bytes the salt would stay all zero and be the same for every password, so a
  // failure throws instead of giving a hash.
  if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1)
    throw std::runtime_error("random source failed");
  std::vector<unsigned char> hash;
  if (!Pbkdf2(password, salt, kPasswordIterations, kHashBytes, &hash)) throw std::runtime_error("PBKDF2 failed");
  return std::string(kScheme) + "$" + std::to_string(kPasswordIterations) + "$" + Hex(salt) +
         "$" + Hex(hash);
}

namespace {

// CheckPassword, also giving the PBKDF2 iterations its check computed.
PasswordCheck Check(std::string_view typed, std::string_view stored, int64_t* work) {
  PasswordCheck out;
  *work = 0;
  // A salted text always contains '$', so 32 characters without one can only be the digest form.
  // The work stays 0 on this path.
  if (stored.size() == 32 && stored.find('$') == std::string_view::npos) {
    std::string digest = Md5Hex(typed);
    out.match = ConstantTimeEqual(reinterpret_cast<const unsigned char*>(digest.data()),
                                  reinterpret_cast<const unsigned char*>(stored.data()), 32);
    // Set whether or not the password matched, so a caller must look at the match before storing
    // the password anew.
    out.outdated = true;
    return out;
  }
  // scheme$iterations$salt$hash
  std::vector<std::string_view> parts;
  size_t start = 0;
  // The last part runs to the end of the text, and an empty text still gives one empty part, which
  // the count of four then refuses.
  for (;;) {
    size_t p = stored.find('$', start);
    parts.push_back(stored.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start));
    if (p == std::string_view::npos) break;
    start = p + 1;
  }
  if (parts.size() != 4 || parts[0] != kScheme) return out;
  int64_t iterations = 0;
  // The upper bound also keeps the later narrowing to int lossless.
  if (!toolkit::ParseInt64(parts[1], &iterations) || iterations < 1 || iterations > kMaxIterations) return out;
  std::vector<unsigned char> salt, want, got;
  // An empty hash must be refused here: comparing zero bytes succeeds and would accept every
  // password.
  if (!Unhex(parts[2], &salt) || salt.empty() || !Unhex(parts[3], &want) || want.empty()) return out;
  // As many bytes are derived as the stored hash has, so the comparison below reads equal lengths
  // from both buffers.
  if (!Pbkdf2(typed, salt, static_cast<int>(iterations), want.size(), &got)) return out;
  *work = iterations;
  out.match = ConstantTimeEqual(got.data(), want.data(), want.size());
  return out;
}

}  // namespace

uint64_t PasswordHashWork() { return gHashWork.load(std::memory_order_relaxed); }

PasswordCheck CheckPassword(std::string_view typed, std::string_view stored) {
  int64_t work = 0;
  return Check(typed, stored, &work);
}

PasswordCheck CheckLoginPassword(std::string_view typed, std::string_view stored) {
  int64_t work = 0;
  PasswordCheck out = Check(typed, stored, &work);
  // Zero covers the digest form, text that does not parse and a failed derivation.
  if (work == 0) {
    // The work of a check against a new hash, on a salt of this process; its result is not used.
    static const std::vector<unsigned char> salt = [] {
      std::vector<unsigned char> s(kSaltBytes, 0x5a);
      RAND_bytes(s.data(), static_cast<int>(s.size()));
      return s;
    }();
    std::vector<unsigned char> ignored;
    Pbkdf2(typed, salt, kPasswordIterations, kHashBytes, &ignored);
  }
  return out;
}

std::string NewPasswordFault(std::string_view password) {
  if (password.size() >= kMinimumPasswordLength) return {};
  return "The new password must have at least " + std::to_string(kMinimumPasswordLength) + " characters.";
}

}  // namespace acl
