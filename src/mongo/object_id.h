// mongo::ObjectId is MongoDB's 12-byte object id: a 4-byte creation time in seconds, 5 bytes
// random per process and a 3-byte counter. A small value type, safe to copy across threads.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "toolkit/time.h"

namespace mongo {

class ObjectId {
 public:
  ObjectId() = default;  // all zero bytes
  // A fresh id, unique within this process and (by its random part) across processes.
  static ObjectId New();
  // Reads 24 hexadecimal digits (either case); false for any other text.
  static bool FromHex(std::string_view hex, ObjectId* out);
  // True when text is 24 hexadecimal digits.
  static bool IsHex(std::string_view hex);
  static ObjectId FromBytes(const uint8_t bytes[12]);

  // 24 lower-case hexadecimal digits.
  std::string Hex() const;
  // The creation time (whole seconds, UTC).
  toolkit::Time Time() const;
  const std::array<uint8_t, 12>& Bytes() const { return bytes_; }

  friend bool operator==(const ObjectId& a, const ObjectId& b) { return a.bytes_ == b.bytes_; }
  friend auto operator<=>(const ObjectId& a, const ObjectId& b) { return a.bytes_ <=> b.bytes_; }

 private:
  std::array<uint8_t, 12> bytes_{};
};

}  // namespace mongo
