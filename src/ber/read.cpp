/*
 * Turns a stream of BER octets into a tree of Packets, one element at a time. ReadPacket starts
 * ReadElement at depth 0, which reads a Header and then either calls itself for the children of a
 * constructed element or takes the content of a primitive one in a single read. A finished element
 * reports how many octets it used, header included, and its parent adds these up to find the end
 * of its own content. The first error ends the whole read.
 */
#include "ber/read.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace ber {

bool Debug = false;

namespace {

struct Header {
  Class cls = 0;
  Type type = 0;
  Tag tag = 0;
  int64_t length = 0;  // -1 for the indefinite form
  size_t consumed = 0;
};

toolkit::Error ReadByte(ByteStream& s, uint8_t* b) { return s.ReadFull(b, 1); }

toolkit::Error ReadIdentifier(ByteStream& s, Header* h) {
  uint8_t b = 0;
  if (auto err = ReadByte(s, &b)) {
    if (Debug) std::printf("error reading identifier byte: %s\n", err.Text().c_str());
    return err;
  }
  h->cls = b & ClassBitmask;
  h->type = b & TypeBitmask;
  h->tag = b & 0x1F;
  h->consumed = 1;
  // Below 0x1F the five bits are the tag itself; 0x1F means it follows in groups of seven bits,
  // highest first, a set top bit announcing another byte. So 1F 81 01 gives 1, then 1 << 7 | 1 =
  // 129.
  if (h->tag != 0x1F) return {};
  h->tag = 0;
  int count = 0;
  for (;;) {
    uint8_t c = 0;
    if (auto err = ReadByte(s, &c)) {
      if (Debug) std::printf("error reading high-tag-number tag byte %d: %s\n", count, err.Text().c_str());
      return err;
    }
    ++count;
    h->consumed++;
    h->tag = (h->tag << 7) | (c & 0x7F);
    // A first byte without tag bits (0x80 or 0x00) would only pad the number, so it is refused.
    if (count == 1 && h->tag == 0) return toolkit::Error("invalid first high-tag-number tag byte");
    if (count > 9) return toolkit::Error("high-tag-number tag overflow");
    if ((c & 0x80) == 0) return {};
  }
}

toolkit::Error ReadLength(ByteStream& s, Header* h) {
  uint8_t b = 0;
  if (auto err = ReadByte(s, &b)) {
    if (Debug) std::printf("error reading length byte: %s\n", err.Text().c_str());
    return err;
  }
  h->consumed++;
  if (b == 0xFF) return toolkit::Error("invalid length byte 0xff");
  // Must come before the long form: masked with 0x7F, 0x80 would mean no length octets and give 0
  // instead of an open end.
  if (b == 0x80) {
    h->length = -1;
    return {};
  }
  if (b < 0x80) {
    h->length = b;
    return {};
  }
  int n = b & 0x7F;
  if (n > 8) return toolkit::Error("long-form length overflow");
  // The octets 82 01 00 give 1, then 1 << 8 | 0 = 256. Eight octets just fill the 64 bits.
  uint64_t length = 0;
  for (int i = 0; i < n; ++i) {
    uint8_t c = 0;
    if (auto err = ReadByte(s, &c)) {
      if (Debug) std::printf("error reading long-form length byte %d: %s\n", i, err.Text().c_str());
      return err;
    }
    h->consumed++;
    length = (length << 8) | c;
  }
  // Compared while still unsigned: cast first, a length with its top bit set would turn negative
  // and could pass for the -1 of the indefinite form.
  if (length > MaxElementLength) {
    return toolkit::Error("declared length " + std::to_string(length) + " exceeds the limit of " +
                          std::to_string(MaxElementLength) + " bytes");
  }
  h->length = static_cast<int64_t>(length);
  return {};
}

toolkit::Error ReadHeader(ByteStream& s, Header* h) {
  if (auto err = ReadIdentifier(s, h)) return err;
  return ReadLength(s, h);
}

bool IsEOC(const Packet& p) {
  return p.ClassType == ClassUniversal && p.TagType == TypePrimitive && p.Tag == TagEOC &&
         p.Data.empty() && p.Children.empty();
}

toolkit::Error ReadElement(ByteStream& s, int depth, Packet* p, size_t* consumed) {
  if (depth > MaxDepth) {
    return toolkit::Error("element nesting deeper than " + std::to_string(MaxDepth) + " levels");
  }
  Header h;
  if (auto err = ReadHeader(s, &h)) return err;
  // ReadLength does not look at the type, so the pair is checked here; the primitive branch below
  // relies on it when it casts the length to size_t.
  if (h.length == -1 && h.type == TypePrimitive) {
    return toolkit::Error("indefinite length used with primitive type");
  }
  *consumed = h.consumed;
  p->ClassType = h.cls;
  p->TagType = h.type;
  p->Tag = h.tag;

  if (h.type == TypeConstructed) {
    // Counts the children's octets without this element's header. With 6 declared, two children of
    // 3 end the loop, while children of 4 and 3 reach 7 and give an error.
    uint64_t contentRead = 0;
    for (;;) {
      if (h.length != -1) {
        auto declared = static_cast<uint64_t>(h.length);
        if (contentRead == declared) break;
        if (contentRead > declared) {
          return toolkit::Error("expected to read " + std::to_string(declared) + " bytes, read " +
                                std::to_string(contentRead));
        }
      } else if (contentRead > MaxElementLength) {
        return toolkit::Error("indefinite-length element exceeds the limit of " +
                              std::to_string(MaxElementLength) + " bytes");
      }
      Packet child;
      size_t childConsumed = 0;
      if (auto err = ReadElement(s, depth + 1, &child, &childConsumed)) return err;
      *consumed += childConsumed;
      // The marker ends the innermost open element and is not kept as a child. Its octets are
      // already in consumed, because the parent's count needs them.
      if (IsEOC(child)) {
        if (h.length == -1) return {};
        return toolkit::Error("eoc child not allowed with definite length");
      }
      contentRead += childConsumed;
      p->AppendChild(std::move(child));
    }
    return {};
  }

  auto length = static_cast<size_t>(h.length);
  Bytes content(length);
  if (length > 0) {
    if (auto err = s.ReadFull(content.data(), length)) return err;
  }
  *consumed += length;
  if (h.cls == ClassUniversal) {
    // Copied, since content is still parsed below and then moved into Data. Elements of other
    // classes get Data alone, as their tags do not tell the content's type.
    p->ByteValue = content;
    switch (h.tag) {
      case TagBoolean: {
        auto [v, err] = ParseInt64(content.data(), content.size());
        p->Value = !err && v != 0;
        break;
      }
      case TagInteger:
      case TagEnumerated: {
        auto [v, err] = ParseInt64(content.data(), content.size());
        // Content that does not fit 64 bits gives 0 rather than failing the element; the octets
        // stay in Data.
        p->Value = err ? int64_t{0} : v;
        break;
      }
      case TagOctetString:
      case TagUTF8String:
      case TagPrintableString:
        p->Value = std::string(content.begin(), content.end());
        break;
      default:
        break;
    }
  }
  p->Data = std::move(content);
  return {};
}

}  // namespace

toolkit::Error BufferStream::ReadFull(uint8_t* buf, size_t n) {
  // pos_ never passes size_, so the subtraction cannot wrap. A short read copies nothing and uses
  // up the rest.
  if (size_ - pos_ < n) {
    pos_ = size_;
    return toolkit::Error(ErrUnexpectedEOF);
  }
  if (n > 0) std::memcpy(buf, data_ + pos_, n);
  pos_ += n;
  return {};
}

std::pair<int64_t, toolkit::Error> ParseInt64(const uint8_t* data, size_t size) {
  if (size > 8) return {0, toolkit::Error("integer too large")};
  uint64_t v = 0;
  for (size_t i = 0; i < size; ++i) v = (v << 8) | data[i];
  // FF 7F is 0xFF7F; setting all bits from 16 upward makes it -129. Eight octets need no fill, and
  // a shift by 64 would be undefined.
  if (size > 0 && size < 8 && (data[0] & 0x80)) v |= ~uint64_t{0} << (8 * size);  // sign extension
  return {static_cast<int64_t>(v), toolkit::Error()};
}

std::pair<std::unique_ptr<Packet>, toolkit::Error> ReadPacket(ByteStream& stream) {
  auto p = std::make_unique<Packet>();
  size_t consumed = 0;
  if (auto err = ReadElement(stream, 0, p.get(), &consumed)) return {nullptr, err};
  return {std::move(p), toolkit::Error()};
}

std::unique_ptr<Packet> DecodePacket(const uint8_t* data, size_t size) {
  BufferStream s(data, size);
  return ReadPacket(s).first;
}

std::unique_ptr<Packet> DecodePacket(const Bytes& data) { return DecodePacket(data.data(), data.size()); }

}  // namespace ber
