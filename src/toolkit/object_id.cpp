/*
 * Builds, parses and prints 12-byte ids. New stores the seconds first, highest byte first, so
 * comparing ids byte by byte orders them by creation second. The random part and the counter's
 * start are drawn once per process, when New first runs, and all threads share them.
 */
#include "toolkit/object_id.h"

#include <atomic>
#include <random>

namespace toolkit {

namespace {
struct ProcessPart {
  uint8_t bytes[5];
  std::atomic<uint32_t> counter;
  ProcessPart() {
    std::random_device rd;
    for (auto& b : bytes) b = static_cast<uint8_t>(rd());
    counter = rd();
  }
};
ProcessPart& Part() {
  static ProcessPart p;
  return p;
}
int HexVal(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

ObjectId ObjectId::New() {
  ObjectId id;
  uint32_t secs = static_cast<uint32_t>(Time::NowUTC().UnixSec());
  id.b_[0] = secs >> 24;
  id.b_[1] = secs >> 16;
  id.b_[2] = secs >> 8;
  id.b_[3] = secs;
  for (int i = 0; i < 5; ++i) id.b_[4 + i] = Part().bytes[i];
  // The atomic step gives concurrent callers different values. Only the low 24 bits are stored, so
  // they repeat after 16,777,216 ids.
  uint32_t c = Part().counter.fetch_add(1);
  id.b_[9] = c >> 16;
  id.b_[10] = c >> 8;
  id.b_[11] = c;
  return id;
}

// Leaves *out untouched on failure. Upper-case digits are accepted too: "AF" and "af" both give
// the byte 175.
bool ObjectId::FromHex(std::string_view hex, ObjectId* out) {
  if (hex.size() != 24) return false;
  ObjectId id;
  for (int i = 0; i < 12; ++i) {
    int hi = HexVal(hex[2 * i]), lo = HexVal(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    id.b_[i] = static_cast<uint8_t>(hi * 16 + lo);
  }
  *out = id;
  return true;
}

ObjectId ObjectId::FromBytes(const uint8_t bytes[12]) {
  ObjectId id;
  for (int i = 0; i < 12; ++i) id.b_[i] = bytes[i];
  return id;
}

std::string ObjectId::Hex() const {
  static const char* digits = "0123456789abcdef";
  std::string s(24, '0');
  for (int i = 0; i < 12; ++i) {
    s[2 * i] = digits[b_[i] >> 4];
    s[2 * i + 1] = digits[b_[i] & 15];
  }
  return s;
}

Time ObjectId::Timestamp() const {
  uint32_t secs = (uint32_t(b_[0]) << 24) | (uint32_t(b_[1]) << 16) | (uint32_t(b_[2]) << 8) | b_[3];
  return Time::Unix(secs, 0);
}

bool ObjectId::IsZero() const {
  for (auto b : b_)
    if (b) return false;
  return true;
}

}  // namespace toolkit
