#include "mongo/object_id.h"

#include <bson/bson.h>

#include <cstring>

namespace mongo {

ObjectId ObjectId::New() {
  bson_oid_t oid;
  bson_oid_init(&oid, nullptr);
  return FromBytes(oid.bytes);
}

ObjectId ObjectId::FromBytes(const uint8_t bytes[12]) {
  ObjectId id;
  memcpy(id.bytes_.data(), bytes, 12);
  return id;
}

bool ObjectId::IsHex(std::string_view hex) {
  if (hex.size() != 24) return false;
  for (char c : hex)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

bool ObjectId::FromHex(std::string_view hex, ObjectId* out) {
  if (!IsHex(hex)) return false;
  auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  for (size_t k = 0; k < 12; ++k) out->bytes_[k] = uint8_t(nibble(hex[2 * k]) << 4 | nibble(hex[2 * k + 1]));
  return true;
}

std::string ObjectId::Hex() const {
  static const char* d = "0123456789abcdef";
  std::string h(24, '0');
  for (size_t k = 0; k < 12; ++k) {
    h[2 * k] = d[bytes_[k] >> 4];
    h[2 * k + 1] = d[bytes_[k] & 15];
  }
  return h;
}

toolkit::Time ObjectId::Time() const {
  uint32_t t = uint32_t(bytes_[0]) << 24 | uint32_t(bytes_[1]) << 16 | uint32_t(bytes_[2]) << 8 | uint32_t(bytes_[3]);
  return toolkit::Time::Unix(int64_t(t));
}

}  // namespace mongo
