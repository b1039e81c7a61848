#include "mongo/element_reader.h"

#include <cstring>

namespace mongo {

namespace {

uint32_t LoadU32(const char* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;  // BSON is little-endian, as every machine this builds for
}

}  // namespace

int32_t Element::Int32() const { return static_cast<int32_t>(LoadU32(value.data())); }

int64_t Element::DateTime() const {
  int64_t v;
  std::memcpy(&v, value.data(), 8);
  return v;
}

ElementReader::ElementReader(std::string_view document) {
  if (document.size() < 5) {
    failed_ = true;
    return;
  }
  const uint32_t n = LoadU32(document.data());
  if (n < 5 || n > document.size() || document[n - 1] != 0) {
    failed_ = true;
    return;
  }
  p_ = document.data() + 4;
  end_ = document.data() + n - 1;
}

bool ElementReader::Next(Element* e) {
  if (p_ >= end_) return false;
  const char* start = p_;
  const uint8_t type = static_cast<uint8_t>(*p_++);
  const char* z = static_cast<const char*>(std::memchr(p_, 0, static_cast<size_t>(end_ - p_)));
  if (!z) return Fail();
  e->type = type;
  e->key = std::string_view(p_, static_cast<size_t>(z - p_));
  const char* v = z + 1;
  const size_t room = static_cast<size_t>(end_ - v);
  size_t size = 0;
  // A length-prefixed value of at least `least` bytes whose length counts `extra` bytes beyond it.
  auto sized = [&](size_t least, size_t extra, bool endsInZero) -> bool {
    if (room < least) return false;
    const uint32_t n = LoadU32(v);
    if (n > room || n + extra > room || n + extra < least) return false;
    size = n + extra;
    return !endsInZero || v[size - 1] == 0;
  };
  bool ok = true;
  switch (type) {
    case 0x01: case 0x09: case 0x11: case 0x12: size = 8; break;  // double, date, timestamp, int64
    case 0x10: size = 4; break;                                     // int32
    case 0x08: size = 1; break;                                     // bool
    case 0x07: size = 12; break;                                    // object id
    case 0x13: size = 16; break;                                    // decimal
    case 0x06: case 0x0A: case 0x7F: case 0xFF: size = 0; break;    // undefined, null, max key, min key
    case 0x02: case 0x0D: case 0x0E: ok = sized(5, 4, true) && size >= 5; break;  // text, code, symbol
    case 0x03: case 0x04: case 0x0F: ok = sized(5, 0, type != 0x0F); break;      // document, array, code with scope
    case 0x05: ok = sized(5, 5, false); break;                      // binary: length, subtype, bytes
    case 0x0B: {                                                    // regex: two texts
      const char* a = static_cast<const char*>(std::memchr(v, 0, room));
      const char* b = a ? static_cast<const char*>(std::memchr(a + 1, 0, static_cast<size_t>(end_ - a - 1))) : nullptr;
      ok = b != nullptr;
      if (ok) size = static_cast<size_t>(b + 1 - v);
      break;
    }
    case 0x0C: ok = sized(5, 4 + 12, false); break;                 // DB pointer: text, object id
    default: ok = false;
  }
  if (!ok || size > room) return Fail();
  e->value = std::string_view(v, size);
  p_ = v + size;
  e->whole = std::string_view(start, static_cast<size_t>(p_ - start));
  return true;
}

}  // namespace mongo
