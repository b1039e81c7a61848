// toolkit::ObjectId is a 12-byte document id: 4 bytes of seconds since 1970, 5 random bytes fixed per
// process and a 3-byte counter, written as 24 lower-case hexadecimal digits.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "toolkit/time.h"

namespace toolkit {

class ObjectId {
 public:
  ObjectId() = default;  // the empty id (all bytes zero); IsZero() is true
  static ObjectId New();
  // Reads 24 hexadecimal digits; false for anything else.
  static bool FromHex(std::string_view hex, ObjectId* out);
  static ObjectId FromBytes(const uint8_t bytes[12]);
  std::string Hex() const;
  Time Timestamp() const;
  bool IsZero() const;
  const std::array<uint8_t, 12>& Bytes() const { return b_; }
  friend bool operator==(const ObjectId& a, const ObjectId& b) { return a.b_ == b.b_; }
  friend auto operator<=>(const ObjectId& a, const ObjectId& b) { return a.b_ <=> b.b_; }

 private:
  std::array<uint8_t, 12> b_{};
};

}  // namespace toolkit
