/*
 * Turns packets into BER octets. The typed constructors start from Encode, which sets the
 * identifier and description, and then fill Value and Data themselves. Packet::Bytes writes
 * identifier, length and Data without looking at Children, so a tree is built from its leaves
 * upwards.
 */
#include "ber/packet.h"

#include <utility>

namespace ber {

namespace {

// Number of octets of the minimal big-endian unsigned form, at least one.
int Uint64Length(uint64_t v) {
  int n = 1;
  while (v > 255) {
    ++n;
    v >>= 8;
  }
  return n;
}

// Octets of the shortest two's-complement form. The shift keeps the sign, so at most one of the
// loops runs: 127 and -128 take one octet, 128 and -129 take two.
int Int64Length(int64_t v) {
  int n = 1;
  while (v > 127) {
    ++n;
    v >>= 8;
  }
  while (v < -128) {
    ++n;
    v >>= 8;
  }
  return n;
}

}  // namespace

Bytes EncodeIdentifier(Class cls, Type type, Tag tag) {
  Bytes out;
  uint8_t first = static_cast<uint8_t>(cls | type);
  if (tag < 31) {
    out.push_back(static_cast<uint8_t>(first | tag));
    return out;
  }
  // Tags from 31 up use the long form: five one-bits here, then the tag in groups of seven bits,
  // highest first, with the top bit set on all but the last. Tag 201 in a constructed context
  // element gives BF 81 49.
  out.push_back(static_cast<uint8_t>(first | 0x1F));
  int groups = 1;
  for (Tag t = tag >> 7; t != 0; t >>= 7) ++groups;
  for (int g = groups - 1; g >= 0; --g) {
    uint8_t octet = static_cast<uint8_t>((tag >> (7 * g)) & 0x7F);
    if (g != 0) octet |= 0x80;
    out.push_back(octet);
  }
  return out;
}

Bytes EncodeLength(uint64_t length) {
  Bytes out;
  int n = Uint64Length(length);
  // Up to 127 the length is its own single octet; above that a count octet comes first. 127 gives
  // 7F, 128 gives 81 80 and 300 gives 82 01 2C.
  if (length >= 128) out.push_back(static_cast<uint8_t>(0x80 | n));
  for (int i = n - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(length >> (8 * i)));
  return out;
}

Bytes EncodeInteger(int64_t value) {
  int n = Int64Length(value);
  Bytes out(static_cast<size_t>(n));
  // Shifting the unsigned copy picks octets from the bit pattern, highest first: -129 gives FF 7F.
  auto u = static_cast<uint64_t>(value);
  for (int i = 0; i < n; ++i) out[static_cast<size_t>(i)] = static_cast<uint8_t>(u >> (8 * (n - 1 - i)));
  return out;
}

void Packet::AppendChild(Packet child) {
  // Encoded before the move below empties the child. A later change to the entry in Children does
  // not reach Data.
  ber::Bytes enc = child.Bytes();
  Data.insert(Data.end(), enc.begin(), enc.end());
  Children.push_back(std::move(child));
}

ber::Bytes Packet::Bytes() const {
  ber::Bytes out = EncodeIdentifier(ClassType, TagType, Tag);
  ber::Bytes len = EncodeLength(Data.size());
  out.reserve(out.size() + len.size() + Data.size());
  out.insert(out.end(), len.begin(), len.end());
  out.insert(out.end(), Data.begin(), Data.end());
  return out;
}

Packet Encode(Class cls, Type type, Tag tag, ber::Value value, std::string description) {
  Packet p;
  p.ClassType = cls;
  p.TagType = type;
  p.Tag = tag;
  p.Description = std::move(description);
  if (cls == ClassUniversal && tag == TagOctetString) {
    if (const auto* s = std::get_if<std::string>(&value)) p.Data.assign(s->begin(), s->end());
  }
  // Moved only now, because the text was still being read through get_if above.
  p.Value = std::move(value);
  return p;
}

Packet NewBoolean(Class cls, Type type, Tag tag, bool value, std::string description) {
  // Passing no value makes Encode leave Data empty for whatever tag is given, so the single octet
  // pushed below is the whole content.
  Packet p = Encode(cls, type, tag, std::monostate{}, std::move(description));
  p.Value = value;
  p.Data.push_back(value ? 0x01 : 0x00);
  return p;
}

Packet NewString(Class cls, Type type, Tag tag, std::string_view value, std::string description) {
  Packet p = Encode(cls, type, tag, std::monostate{}, std::move(description));
  p.Value = std::string(value);
  p.Data.assign(value.begin(), value.end());
  return p;
}

Packet NewIntegerSigned(Class cls, Type type, Tag tag, int64_t value, std::string description) {
  Packet p = Encode(cls, type, tag, std::monostate{}, std::move(description));
  p.Value = value;
  p.Data = EncodeInteger(value);
  return p;
}

Packet NewIntegerUnsigned(Class cls, Type type, Tag tag, uint64_t value, std::string description) {
  Packet p = Encode(cls, type, tag, std::monostate{}, std::move(description));
  p.Value = value;
  // 200 gives 00 C8; the leading zero octet keeps it from reading as a negative number.
  p.Data = EncodeInteger(static_cast<int64_t>(value));
  return p;
}

}  // namespace ber
