// Diagnostic printouts of BER trees.
//
// The name tables are filled before main and only read afterwards; printing is safe from any
// thread as long as the printed packet is not changed meanwhile.
#pragma once

#include <map>
#include <ostream>
#include <string>

#include "ber/packet.h"

namespace ber {

extern const std::map<Class, std::string> ClassMap;
extern const std::map<Type, std::string> TypeMap;

// The universal tag's name, or the empty text for a tag without one.
std::string TagName(Tag tag);

// The plain text of a value: "<nil>", true/false, decimal integers, texts as they are, byte
// lists as decimal octets in square brackets separated by blanks.
std::string ValueText(const Value& value);

// One line per element, depth first, children one blank deeper, to standard output:
// indent, "description: ", "(class, type, tag) Len=<octets of Data> <quoted value text>".
void PrintPacket(const Packet& p);
// The same to any stream; with printBytes each line is followed by PrintBytes of the encoding.
void PrintPacketTo(std::ostream& out, const Packet& p, int indent, bool printBytes);

// A hexadecimal dump in lines of 30 bytes, each followed by a line of positions (from 1, modulo 100).
void PrintBytes(std::ostream& out, const Bytes& bytes, const std::string& indent);

// The canonical hex dump: eight-digit offset, sixteen bytes in hex, the printable characters
// between bars.
std::string HexDump(const Bytes& bytes);

}  // namespace ber
