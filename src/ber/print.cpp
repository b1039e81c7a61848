/*
 * Renders packets and raw octets as text for diagnostics. PrintPacketTo does the work for a tree:
 * it writes one line from the name tables and ValueText, optionally adds the dump from PrintBytes,
 * and calls itself for the children. PrintPacket runs it into a string first and then writes that
 * to standard output. HexDump stands apart and returns its own layout as a string.
 */
#include "ber/print.h"

#include <cstdio>
#include <iostream>
#include <sstream>

#include "ber/quote.h"

namespace ber {

const std::map<Class, std::string> ClassMap = {
    {ClassUniversal, "Universal"},
    {ClassApplication, "Application"},
    {ClassContext, "Context"},
    {ClassPrivate, "Private"},
};

const std::map<Type, std::string> TypeMap = {
    {TypePrimitive, "Primitive"},
    {TypeConstructed, "Constructed"},
};

namespace {

// Built at the first call, which the language makes safe between threads. Tags 14, 15 and those
// from 31 up have no entry, so TagName answers the empty text for them.
const std::map<Tag, std::string>& TagMap() {
  static const std::map<Tag, std::string> m = {
      {0, "EOC (End-of-Content)"},
      {1, "Boolean"},
      {2, "Integer"},
      {3, "Bit String"},
      {4, "Octet String"},
      {5, "NULL"},
      {6, "Object Identifier"},
      {7, "Object Descriptor"},
      {8, "External"},
      {9, "Real (float)"},
      {10, "Enumerated"},
      {11, "Embedded PDV"},
      {12, "UTF8 String"},
      {13, "Relative-OID"},
      {16, "Sequence and Sequence of"},
      {17, "Set and Set OF"},
      {18, "Numeric String"},
      {19, "Printable String"},
      {20, "T61 String"},
      {21, "Videotex String"},
      {22, "IA5 String"},
      {23, "UTC Time"},
      {24, "Generalized Time"},
      {25, "Graphic String"},
      {26, "Visible String"},
      {27, "General String"},
      {28, "Universal String"},
      {29, "Character String"},
      {30, "BMP String"},
  };
  return m;
}

// Serves both the class and the type table, since both keys are uint8_t. An unknown key gives the
// empty text, so a packet with an odd class still prints.
std::string MapName(const std::map<uint8_t, std::string>& m, uint8_t key) {
  auto it = m.find(key);
  return it == m.end() ? std::string() : it->second;
}

}  // namespace

std::string TagName(Tag tag) {
  auto it = TagMap().find(tag);
  return it == TagMap().end() ? std::string() : it->second;
}

std::string ValueText(const Value& value) {
  // std::visit needs a fitting overload for every alternative of Value, so a new alternative needs
  // its own text here. The octets 1 and 255 print as [1 255].
  struct Visitor {
    std::string operator()(std::monostate) const { return "<nil>"; }
    std::string operator()(bool b) const { return b ? "true" : "false"; }
    std::string operator()(int64_t v) const { return std::to_string(v); }
    std::string operator()(uint64_t v) const { return std::to_string(v); }
    std::string operator()(const std::string& s) const { return s; }
    std::string operator()(const Bytes& b) const {
      std::string out = "[";
      for (size_t i = 0; i < b.size(); ++i) {
        if (i) out += ' ';
        out += std::to_string(b[i]);
      }
      return out + "]";
    }
  };
  return std::visit(Visitor{}, value);
}

// The indent must not be negative, as it is cast to size_t for the padding. A universal sequence
// with five octets of content and no value prints as (Universal, Constructed, Sequence and
// Sequence of) Len=5 "<nil>".
void PrintPacketTo(std::ostream& out, const Packet& p, int indent, bool printBytes) {
  std::string pad(static_cast<size_t>(indent), ' ');
  std::string desc = p.Description.empty() ? std::string() : p.Description + ": ";
  std::string tag;
  if (p.ClassType == ClassUniversal) {
    tag = TagName(p.Tag);
  } else {
    // Outside the universal class a tag number has no fixed name, so it is shown in hex: 3 as
    // 0x03. Sixteen digits, the prefix and the closing NUL fit the buffer.
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%02llX", static_cast<unsigned long long>(p.Tag));
    tag = buf;
  }
  out << pad << desc << "(" << MapName(ClassMap, p.ClassType) << ", " << MapName(TypeMap, p.TagType) << ", "
      << tag << ") Len=" << p.Data.size() << " " << Quote(ValueText(p.Value)) << "\n";
  // The dump covers the whole element, nested content included, so a child's octets show up again
  // under its own line.
  if (printBytes) PrintBytes(out, p.Bytes(), pad);
  for (const auto& child : p.Children) PrintPacketTo(out, child, indent + 1, printBytes);
}

void PrintPacket(const Packet& p) {
  // Collecting the tree first lets it go out in a single fwrite, and the flush makes it appear at
  // once.
  std::ostringstream out;
  PrintPacketTo(out, p, 0, false);
  std::fwrite(out.str().data(), 1, out.str().size(), stdout);
  std::fflush(stdout);
}

void PrintBytes(std::ostream& out, const Bytes& bytes, const std::string& indent) {
  static const char kHex[] = "0123456789abcdef";
  // 65 bytes give three lines, of 30, 30 and 5 bytes.
  size_t lines = bytes.size() / 30 + 1;
  for (size_t line = 0; line < lines; ++line) {
    size_t begin = line * 30;
    size_t end = std::min(bytes.size(), begin + 30);
    out << indent;
    for (size_t i = begin; i < end; ++i) out << kHex[bytes[i] >> 4] << kHex[bytes[i] & 0xF] << ' ';
    out << "\n" << indent;
    for (size_t i = begin; i < end; ++i) {
      // Positions take two digits and a blank, just like the hex octets above, so the columns line
      // up. The first byte is 01 and the hundredth is 00.
      size_t pos = (i + 1) % 100;
      out << static_cast<char>('0' + pos / 10) << static_cast<char>('0' + pos % 10) << ' ';
    }
    out << "\n\n";
  }
}

std::string HexDump(const Bytes& bytes) {
  std::string out;
  char buf[32];
  for (size_t off = 0; off < bytes.size(); off += 16) {
    std::snprintf(buf, sizeof buf, "%08zx ", off);
    out += buf;
    for (size_t i = 0; i < 16; ++i) {
      // An extra blank separates the two halves of eight bytes.
      if (i == 8) out += ' ';
      if (off + i < bytes.size()) {
        std::snprintf(buf, sizeof buf, " %02x", bytes[off + i]);
        out += buf;
      } else {
        // Three blanks stand for each missing byte of a short last line, so its text column starts
        // where the others do.
        out += "   ";
      }
    }
    out += "  |";
    for (size_t i = off; i < std::min(bytes.size(), off + 16); ++i) {
      char c = static_cast<char>(bytes[i]);
      // Only bytes 32 to 126 are shown as they are; the rest become dots, so control characters
      // cannot disturb the output.
      out += (bytes[i] >= 32 && bytes[i] < 127) ? c : '.';
    }
    out += "|\n";
  }
  return out;
}

}  // namespace ber
