/*
 * Checks the BER codec in both directions: packets made by Encode and the New... functions are
 * compared with exact octets, and hand-written octets are turned back into Packet trees. The
 * reading tests mostly go through one helper that wraps the octets in a stream for ReadPacket. A
 * refused input yields a null packet and an error whose exact wording is compared, so rewording a
 * message breaks these tests. The tests keep no state between them and may run in any order.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "ber/packet.h"
#include "ber/print.h"
#include "ber/quote.h"
#include "ber/read.h"

namespace ber {
namespace {

// Takes ints so that characters and values above 0x7F can stand in one list; the cast keeps the
// low eight bits of each.
Bytes B(std::initializer_list<int> v) {
  Bytes out;
  for (int x : v) out.push_back(static_cast<uint8_t>(x));
  return out;
}

// The stream ends with this call, so the returned packet must own its content. The consumed count
// is stored on failure too.
std::pair<std::unique_ptr<Packet>, toolkit::Error> Read(const Bytes& b, size_t* consumed = nullptr) {
  BufferStream s(b);
  auto r = ReadPacket(s);
  if (consumed) *consumed = s.Consumed();
  return r;
}

// Up to 127 the length is its own octet. From 128 on, the first octet is 0x80 plus the number of
// length octets that follow, highest first: 65536 takes three, hence 0x83 0x01 0x00 0x00.
TEST(BerLength, WritesShortAndLongForms) {
  struct Case {
    uint64_t length;
    Bytes want;
  } cases[] = {
      {0, B({0x00})},
      {127, B({0x7F})},
      {128, B({0x81, 0x80})},
      {255, B({0x81, 0xFF})},
      {256, B({0x82, 0x01, 0x00})},
      {65536, B({0x83, 0x01, 0x00, 0x00})},
  };
  for (const auto& c : cases) EXPECT_EQ(EncodeLength(c.length), c.want) << c.length;
}

// The reader is laxer than the writer: it also takes lengths that are not in their shortest form.
TEST(BerLength, ReadsEveryForm) {
  struct Case {
    Bytes header;
    size_t length;
  } cases[] = {
      {B({0x04, 0x05}), 5},
      {B({0x04, 0x81, 0x05}), 5},              // long form for a small value
      {B({0x04, 0x82, 0x00, 0x03}), 3},        // leading zero octet
      {B({0x04, 0x81, 0x80}), 128},
  };
  for (const auto& c : cases) {
    Bytes in = c.header;
    // Adds exactly the declared content; with fewer octets the read would end in "unexpected EOF"
    // and say nothing about the length form.
    in.resize(in.size() + c.length, 'x');
    auto [p, err] = Read(in);
    ASSERT_FALSE(err) << err.Text();
    EXPECT_EQ(p->Data.size(), c.length);
  }
}

// The limit itself is 0x01000000, so 0x84 0x01 0x00 0x00 0x01 is one octet over it. The oversized
// cases carry no content and still report the limit rather than an EOF, which pins that the length
// is checked before the content is read.
TEST(BerLength, RefusesBadLengths) {
  struct Case {
    Bytes in;
    std::string err;
  } cases[] = {
      {B({0x04, 0xFF}), "invalid length byte 0xff"},
      {B({0x04, 0x89, 1, 2, 3, 4, 5, 6, 7, 8, 9}), "long-form length overflow"},
      {B({0x04, 0x80}), "indefinite length used with primitive type"},
      {B({0x04, 0x84, 0x01, 0x00, 0x00, 0x01}), "declared length 16777217 exceeds the limit of 16777216 bytes"},
      {B({0x04, 0x88, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
       "declared length 18446744073709551615 exceeds the limit of 16777216 bytes"},
      {B({0x30, 0x84, 0x7F, 0x00, 0x00, 0x00}), "declared length 2130706432 exceeds the limit of 16777216 bytes"},
      {B({0x04, 0x05, 'a', 'b'}), "unexpected EOF"},
      {B({0x04, 0x82, 0x01}), "unexpected EOF"},
      {B({0x04}), "unexpected EOF"},
      {B({}), "unexpected EOF"},
  };
  for (const auto& c : cases) {
    auto [p, err] = Read(c.in);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(err.Text(), c.err);
  }
}

// Tags up to 30 fit the identifier's low five bits: 0x80 + 30 is 0x9E. From 31 on those bits are
// all set and the tag follows in groups of seven bits, with the high bit set on every group but
// the last, so 128 becomes 0x81 0x00.
TEST(BerIdentifier, TagsRoundTrip) {
  struct Case {
    Tag tag;
    Bytes want;
  } cases[] = {
      {0, B({0x80})},
      {30, B({0x9E})},
      {31, B({0x9F, 0x1F})},
      {127, B({0x9F, 0x7F})},
      {128, B({0x9F, 0x81, 0x00})},
      {(Tag{1} << 63) - 1, B({0x9F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeIdentifier(ClassContext, TypePrimitive, c.tag), c.want) << c.tag;
    Packet p = Encode(ClassContext, TypePrimitive, c.tag, std::monostate{}, "");
    auto [back, err] = Read(p.Bytes());
    ASSERT_FALSE(err) << err.Text();
    EXPECT_EQ(back->Tag, c.tag);
    EXPECT_EQ(back->ClassType, ClassContext);
  }
}

// A first group whose seven bits are zero is refused, with or without the continuation bit. The
// overflow case has ten groups, one more than the nine that a 63-bit tag fills.
TEST(BerIdentifier, RefusesBadHighTags) {
  auto [p1, e1] = Read(B({0x9F, 0x80, 0x01, 0x00}));
  EXPECT_EQ(e1.Text(), "invalid first high-tag-number tag byte");
  auto [p2, e2] = Read(B({0x9F, 0x00, 0x00}));
  EXPECT_EQ(e2.Text(), "invalid first high-tag-number tag byte");
  auto [p3, e3] = Read(B({0x9F, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x01, 0x00}));
  EXPECT_EQ(e3.Text(), "high-tag-number tag overflow");
  auto [p4, e4] = Read(B({0x9F, 0x81}));
  EXPECT_EQ(e4.Text(), "unexpected EOF");
}

// The top bit carries the sign, so 128 needs a leading 0x00: 0x80 alone reads as -128. Likewise
// -129 needs two octets, 0xFF 0x7F.
TEST(BerInteger, MinimalTwosComplement) {
  struct Case {
    int64_t v;
    Bytes want;
  } cases[] = {
      {0, B({0x00})},         {1, B({0x01})},           {127, B({0x7F})},
      {128, B({0x00, 0x80})}, {255, B({0x00, 0xFF})},   {256, B({0x01, 0x00})},
      {-1, B({0xFF})},        {-128, B({0x80})},        {-129, B({0xFF, 0x7F})},
      {INT64_MIN, B({0x80, 0, 0, 0, 0, 0, 0, 0})},
      {INT64_MAX, B({0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
  };
  for (const auto& c : cases) {
    Packet p = NewInteger(ClassUniversal, TypePrimitive, TagInteger, c.v, "n");
    EXPECT_EQ(p.Data, c.want) << c.v;
    auto [back, err] = Read(p.Bytes());
    ASSERT_FALSE(err);
    ASSERT_NE(back->Int64Value(), nullptr);
    EXPECT_EQ(*back->Int64Value(), c.v);
  }
}

TEST(BerInteger, UnsignedAndNarrowWidths) {
  Packet u = NewInteger(ClassUniversal, TypePrimitive, TagInteger, uint64_t{1} << 63, "");
  EXPECT_EQ(u.Data, B({0x80, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(std::get<uint64_t>(u.Value), uint64_t{1} << 63);
  Packet small = NewInteger(ClassUniversal, TypePrimitive, TagInteger, int8_t{-2}, "");
  EXPECT_EQ(small.Data, B({0xFE}));
  EXPECT_EQ(std::get<int64_t>(small.Value), -2);
  Packet u8 = NewInteger(ClassUniversal, TypePrimitive, TagInteger, uint8_t{200}, "");
  EXPECT_EQ(u8.Data, B({0x00, 0xC8}));
}

// Empty content reads as 0. Content over eight octets does not fail the packet, although
// ParseInt64 itself reports an error for it.
TEST(BerInteger, DecodesContent) {
  struct Case {
    Bytes in;
    int64_t want;
  } cases[] = {
      {B({0x02, 0x00}), 0},
      {B({0x02, 0x01, 0xFF}), -1},
      {B({0x02, 0x02, 0x00, 0x80}), 128},
      {B({0x02, 0x09, 1, 2, 3, 4, 5, 6, 7, 8, 9}), 0},  // too large: dropped, value 0
      {B({0x0A, 0x01, 0x03}), 3},                       // enumerated
  };
  for (const auto& c : cases) {
    auto [p, err] = Read(c.in);
    ASSERT_FALSE(err);
    ASSERT_NE(p->Int64Value(), nullptr);
    EXPECT_EQ(*p->Int64Value(), c.want);
  }
  EXPECT_EQ(ParseInt64(nullptr, 0).first, 0);
  // Nine zero octets would fit as a value, so this shows that the length alone decides.
  uint8_t nine[9] = {};
  EXPECT_EQ(ParseInt64(nine, 9).second.Text(), "integer too large");
}

// Writing uses 0x01 for true, while reading also accepts other nonzero octets such as 0x05 and
// 0xFF.
TEST(BerBoolean, EncodeAndDecode) {
  EXPECT_EQ(NewBoolean(ClassUniversal, TypePrimitive, TagBoolean, true, "").Data, B({0x01}));
  EXPECT_EQ(NewBoolean(ClassUniversal, TypePrimitive, TagBoolean, false, "").Data, B({0x00}));
  for (int content : {0x01, 0xFF, 0x05, 0x00}) {
    auto [p, err] = Read(B({0x01, 0x01, content}));
    ASSERT_FALSE(err);
    EXPECT_EQ(*p->BoolValue(), content != 0) << content;
  }
}

// Encode leaves Data empty for a text under another class or tag; NewString is the way to write
// those.
TEST(BerStrings, EncodeOnlyCarriesUniversalOctetStringText) {
  EXPECT_EQ(Encode(ClassUniversal, TypePrimitive, TagOctetString, std::string("ab"), "").Data, B({'a', 'b'}));
  EXPECT_TRUE(Encode(ClassContext, TypePrimitive, TagOctetString, std::string("ab"), "").Data.empty());
  EXPECT_TRUE(Encode(ClassUniversal, TypePrimitive, TagUTF8String, std::string("ab"), "").Data.empty());
  EXPECT_EQ(NewString(ClassContext, TypePrimitive, 0, "ab", "").Data, B({'a', 'b'}));
}

// A context tag number does not tell the content's type, so the reader leaves it undecoded for the
// caller. The universal tag 0x0C does, and fills both the text and ByteValue.
TEST(BerStrings, ContextPrimitiveKeepsContentInDataOnly) {
  auto [p, err] = Read(B({0x80, 0x02, 'h', 'i'}));
  ASSERT_FALSE(err);
  EXPECT_EQ(p->Data, B({'h', 'i'}));
  EXPECT_FALSE(p->HasValue());
  EXPECT_TRUE(p->ByteValue.empty());
  auto [u, err2] = Read(B({0x0C, 0x02, 'h', 'i'}));
  ASSERT_FALSE(err2);
  EXPECT_EQ(*u->TextValue(), "hi");
  EXPECT_EQ(u->ByteValue, B({'h', 'i'}));
}

// AppendChild takes the child's octets at that moment, so a child must be complete before it is
// appended: the later change to Children[0] never reaches the parent's encoding.
TEST(BerConstructed, ChildEncodingIsTakenAtAppend) {
  Packet seq = Encode(ClassUniversal, TypeConstructed, TagSequence, std::monostate{}, "seq");
  Packet child = NewInteger(ClassUniversal, TypePrimitive, TagInteger, 5, "n");
  seq.AppendChild(child);
  seq.AppendChild(NewString(ClassUniversal, TypePrimitive, TagOctetString, "x", "s"));
  EXPECT_EQ(seq.Bytes(), B({0x30, 0x06, 0x02, 0x01, 0x05, 0x04, 0x01, 'x'}));
  seq.Children[0].Data = B({0x09});
  EXPECT_EQ(seq.Bytes(), B({0x30, 0x06, 0x02, 0x01, 0x05, 0x04, 0x01, 'x'}));
}

// The two zero octets end the sequence and do not become a child. Writing back gives the definite
// length 6, two children of three octets each.
TEST(BerConstructed, IndefiniteLengthReadsAndRewritesDefinite) {
  Bytes in = B({0x30, 0x80, 0x02, 0x01, 0x07, 0x04, 0x01, 'z', 0x00, 0x00, 0xAA});
  size_t consumed = 0;
  auto [p, err] = Read(in, &consumed);
  ASSERT_FALSE(err) << err.Text();
  ASSERT_EQ(p->Children.size(), 2u);
  EXPECT_EQ(consumed, in.size() - 1);  // the marker counted, the byte after it untouched
  EXPECT_EQ(p->Bytes(), B({0x30, 0x06, 0x02, 0x01, 0x07, 0x04, 0x01, 'z'}));
}

// In the first case the sequence declares 3 octets, but its child takes 2 of header and 3 of
// content, so the total read is 5.
TEST(BerConstructed, StructuralErrors) {
  struct Case {
    Bytes in;
    std::string err;
  } cases[] = {
      {B({0x30, 0x03, 0x04, 0x03, 'a', 'b', 'c'}), "expected to read 3 bytes, read 5"},
      {B({0x30, 0x04, 0x02, 0x01, 0x01, 0x00, 0x00}), "eoc child not allowed with definite length"},
      {B({0x30, 0x05, 0x04, 0x03, 'a'}), "unexpected EOF"},
      {B({0x30, 0x80, 0x02, 0x01, 0x01}), "unexpected EOF"},
  };
  for (const auto& c : cases) {
    auto [p, err] = Read(c.in);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(err.Text(), c.err);
  }
}

// Wraps a NULL element in the given number of indefinite-length sequences, which spares working
// out each outer length. 64 sequences pass and 65 do not; the 100000 case must stop at the same
// bound instead of recursing to the end.
TEST(BerConstructed, NestingIsBounded) {
  auto nested = [](int levels) {
    Bytes in;
    for (int i = 0; i < levels; ++i) {
      in.push_back(0x30);
      in.push_back(0x80);
    }
    in.push_back(0x05);
    in.push_back(0x00);
    for (int i = 0; i < levels; ++i) {
      in.push_back(0x00);
      in.push_back(0x00);
    }
    return in;
  };
  EXPECT_FALSE(Read(nested(64)).second);
  EXPECT_EQ(Read(nested(65)).second.Text(), "element nesting deeper than 64 levels");
  EXPECT_EQ(Read(nested(100000)).second.Text(), "element nesting deeper than 64 levels");
}

// DecodePacket reports failure only as null, without a reason, and ignores octets after the first
// element, here 0xFF.
TEST(BerDecode, EmptyOrBrokenGivesNothing) {
  EXPECT_EQ(DecodePacket(Bytes{}), nullptr);
  EXPECT_EQ(DecodePacket(B({0x04, 0x05, 'a'})), nullptr);
  auto p = DecodePacket(B({0x04, 0x01, 'a', 0xFF}));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(*p->TextValue(), "a");
}

// The outer length 14 is the children's full encodings: 3 + 6 + 2 + 3, the last having a two-octet
// identifier because 0x21 is above 30. The last child prints its value although its Len is 0,
// since Encode put no content in Data for it.
TEST(BerPrint, PacketLines) {
  Packet seq = Encode(ClassUniversal, TypeConstructed, TagSequence, std::monostate{}, "LDAP Request");
  seq.AppendChild(NewInteger(ClassUniversal, TypePrimitive, TagInteger, 1, "MessageID"));
  seq.AppendChild(NewString(ClassContext, TypePrimitive, 0, "a\"b\n", ""));
  seq.AppendChild(Encode(ClassUniversal, TypePrimitive, 15, std::monostate{}, ""));
  Packet bytes = Encode(ClassApplication, TypePrimitive, 0x21, Bytes{1, 2}, "");
  seq.AppendChild(bytes);
  std::ostringstream out;
  PrintPacketTo(out, seq, 0, false);
  EXPECT_EQ(out.str(),
            "LDAP Request: (Universal, Constructed, Sequence and Sequence of) Len=14 \"<nil>\"\n"
            " MessageID: (Universal, Primitive, Integer) Len=1 \"1\"\n"
            " (Context, Primitive, 0x00) Len=4 \"a\\\"b\\n\"\n"
            " (Universal, Primitive, ) Len=0 \"<nil>\"\n"
            " (Application, Primitive, 0x21) Len=0 \"[1 2]\"\n");
}

// A row holds 30 octets with their positions beneath, so the 31st stands alone over "31".
// Positions keep two digits, which makes the hundredth "00".
TEST(BerPrint, Bytes) {
  std::ostringstream empty;
  PrintBytes(empty, {}, "  ");
  EXPECT_EQ(empty.str(), "  \n  \n\n");
  Bytes b31(31, 0xAB);
  std::ostringstream out;
  PrintBytes(out, b31, "");
  std::string s = out.str();
  EXPECT_NE(s.find("\nab \n31 \n\n"), std::string::npos) << s;
  Bytes b100(100, 0x01);
  std::ostringstream out100;
  PrintBytes(out100, b100, "");
  EXPECT_NE(out100.str().find("99 00 \n\n"), std::string::npos);
}

// Valid UTF-8 passes through unchanged, while a lone 0xFF, which cannot occur in UTF-8, is written
// as an escape.
TEST(BerQuote, Escapes) {
  EXPECT_EQ(Quote("plain"), "\"plain\"");
  EXPECT_EQ(Quote("a\"b\\c\n\t"), "\"a\\\"b\\\\c\\n\\t\"");
  EXPECT_EQ(Quote(std::string("\x01\x7f", 2)), "\"\\x01\\x7f\"");
  EXPECT_EQ(Quote("\xC3\xA9t\xC3\xA9"), "\"\xC3\xA9t\xC3\xA9\"");
  EXPECT_EQ(Quote("\xFF"), "\"\\xff\"");
}

}  // namespace
}  // namespace ber
