// ber::Packet is one element of a tree in the Basic Encoding Rules (ITU-T X.690).
//
// A packet carries its identifier (class, primitive/constructed bit, tag), the content octets that
// Bytes writes (`Data`), the elements inside a constructed element (`Children`), a decoded or
// given `Value` for diagnostics and decoders, and a `Description` used only by printouts.
// `Data` is what gets written: for a constructed element it is the concatenation of the encodings
// of its children taken when AppendChild added them, so a child must be complete before it is
// appended. `Value` and `Data` are not kept in step by the codec.
// A Packet is a plain value (copies are deep); it is not safe to change one from two threads.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace ber {

using Class = uint8_t;
using Type = uint8_t;
using Tag = uint64_t;
using Bytes = std::vector<uint8_t>;

inline constexpr Class ClassUniversal = 0x00;
inline constexpr Class ClassApplication = 0x40;
inline constexpr Class ClassContext = 0x80;
inline constexpr Class ClassPrivate = 0xC0;
inline constexpr Class ClassBitmask = 0xC0;

inline constexpr Type TypePrimitive = 0x00;
inline constexpr Type TypeConstructed = 0x20;
inline constexpr Type TypeBitmask = 0x20;

inline constexpr Tag TagEOC = 0;
inline constexpr Tag TagBoolean = 1;
inline constexpr Tag TagInteger = 2;
inline constexpr Tag TagBitString = 3;
inline constexpr Tag TagOctetString = 4;
inline constexpr Tag TagNULL = 5;
inline constexpr Tag TagObjectIdentifier = 6;
inline constexpr Tag TagObjectDescriptor = 7;
inline constexpr Tag TagExternal = 8;
inline constexpr Tag TagRealFloat = 9;
inline constexpr Tag TagEnumerated = 10;
inline constexpr Tag TagEmbeddedPDV = 11;
inline constexpr Tag TagUTF8String = 12;
inline constexpr Tag TagRelativeOID = 13;
inline constexpr Tag TagSequence = 16;
inline constexpr Tag TagSet = 17;
inline constexpr Tag TagNumericString = 18;
inline constexpr Tag TagPrintableString = 19;
inline constexpr Tag TagT61String = 20;
inline constexpr Tag TagVideotexString = 21;
inline constexpr Tag TagIA5String = 22;
inline constexpr Tag TagUTCTime = 23;
inline constexpr Tag TagGeneralizedTime = 24;
inline constexpr Tag TagGraphicString = 25;
inline constexpr Tag TagVisibleString = 26;
inline constexpr Tag TagGeneralString = 27;
inline constexpr Tag TagUniversalString = 28;
inline constexpr Tag TagCharacterString = 29;
inline constexpr Tag TagBMPString = 30;

struct Identifier {
  Class ClassType = ClassUniversal;
  Type TagType = TypePrimitive;
  ber::Tag Tag = 0;
};

// The decoded or given value: nothing, a boolean, a signed or unsigned integer (every width is
// held at 64 bits with its signedness), a text or a byte list.
using Value = std::variant<std::monostate, bool, int64_t, uint64_t, std::string, Bytes>;

struct Packet {
  Class ClassType = ClassUniversal;
  Type TagType = TypePrimitive;
  ber::Tag Tag = 0;

  ber::Value Value;
  ber::Bytes ByteValue;
  ber::Bytes Data;
  std::vector<Packet> Children;
  std::string Description;

  // Appends the child's complete encoding to Data and the child to Children.
  void AppendChild(Packet child);
  // Identifier octets, length octets of Data's length, then Data.
  ber::Bytes Bytes() const;

  ber::Identifier Identifier() const { return {ClassType, TagType, Tag}; }

  // Value accessors; each answers null when the value is of another kind.
  const int64_t* Int64Value() const { return std::get_if<int64_t>(&Value); }
  const std::string* TextValue() const { return std::get_if<std::string>(&Value); }
  const bool* BoolValue() const { return std::get_if<bool>(&Value); }
  const ber::Bytes* BytesValue() const { return std::get_if<ber::Bytes>(&Value); }
  bool HasValue() const { return !std::holds_alternative<std::monostate>(Value); }
};

// A new packet with that identifier, value and description, no children and an empty Data;
// only a Universal Octet String given a text gets the text's bytes in Data.
Packet Encode(Class cls, Type type, Tag tag, ber::Value value, std::string description);
// Data is one octet, 0x01 for true and 0x00 for false.
Packet NewBoolean(Class cls, Type type, Tag tag, bool value, std::string description);
// Data is the text's bytes, whatever the class and tag.
Packet NewString(Class cls, Type type, Tag tag, std::string_view value, std::string description);

Packet NewIntegerSigned(Class cls, Type type, Tag tag, int64_t value, std::string description);
Packet NewIntegerUnsigned(Class cls, Type type, Tag tag, uint64_t value, std::string description);

// Data is the minimal two's-complement form of the integer. Signed and unsigned integers of 8,
// 16, 32 and 64 bits are accepted; unsigned values are taken as signed 64-bit numbers for the
// encoding, so values of 2^63 and above encode as negative numbers. Other kinds do not compile.
template <class I>
  requires(std::integral<I> && !std::same_as<I, bool> && !std::same_as<I, char> &&
           (sizeof(I) == 1 || sizeof(I) == 2 || sizeof(I) == 4 || sizeof(I) == 8))
Packet NewInteger(Class cls, Type type, Tag tag, I value, std::string description) {
  if constexpr (std::is_signed_v<I>) {
    return NewIntegerSigned(cls, type, tag, static_cast<int64_t>(value), std::move(description));
  } else {
    return NewIntegerUnsigned(cls, type, tag, static_cast<uint64_t>(value), std::move(description));
  }
}

// Encoding steps, exposed for the message encoders and for tests.
Bytes EncodeIdentifier(Class cls, Type type, Tag tag);
Bytes EncodeLength(uint64_t length);
Bytes EncodeInteger(int64_t value);

}  // namespace ber
