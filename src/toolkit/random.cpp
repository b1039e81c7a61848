#include "toolkit/random.h"

#include <openssl/rand.h>

#include <stdexcept>
#include <vector>

namespace toolkit {

namespace {

void Fill(unsigned char* buf, size_t n) {
  while (n > 0) {
    const int chunk = n > (1u << 30) ? (1 << 30) : static_cast<int>(n);
    if (RAND_bytes(buf, chunk) != 1) throw std::runtime_error("random source failed");
    buf += chunk;
    n -= static_cast<size_t>(chunk);
  }
}

uint64_t Draw64() {
  uint64_t v;
  Fill(reinterpret_cast<unsigned char*>(&v), sizeof v);
  return v;
}

}  // namespace

int64_t RandInt(int64_t limit) {
  if (limit < 1) return 0;
  const uint64_t n = static_cast<uint64_t>(limit);
  // Values below `floor` would make the low residues more likely; they are drawn again.
  const uint64_t floor = (0 - n) % n;
  while (true) {
    uint64_t v = Draw64();
    if (v >= floor) return static_cast<int64_t>(v % n);
  }
}

std::string GenerateRandomString(std::string_view baseChars, int n) {
  if (n <= 0) return "";
  if (baseChars.empty()) baseChars = kRandomAlphabet;
  const size_t size = baseChars.size();
  std::string out;
  out.reserve(static_cast<size_t>(n));
  if (size > 256) {
    for (int i = 0; i < n; ++i) out += baseChars[static_cast<size_t>(RandInt(static_cast<int64_t>(size)))];
    return out;
  }
  // One random byte per character; bytes at or above the largest multiple of the size are redrawn.
  const unsigned limit = 256u - 256u % static_cast<unsigned>(size);
  std::vector<unsigned char> buf(static_cast<size_t>(n) + 16);
  while (out.size() < static_cast<size_t>(n)) {
    Fill(buf.data(), buf.size());
    for (unsigned char b : buf) {
      if (b >= limit) continue;
      out += baseChars[b % size];
      if (out.size() == static_cast<size_t>(n)) break;
    }
  }
  return out;
}

std::string RandomString(int length) { return GenerateRandomString(kRandomAlphabet, length); }

}  // namespace toolkit
