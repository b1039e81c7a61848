// Helpers shared by the client's own files; not part of the client's interface.
#pragma once

#include <string>

#include "ber/packet.h"

namespace ldap::internal {

// The name of a value's type as error texts show it: "<nil>", "bool", "int64", "uint64",
// "string", "[]uint8".
std::string TypeName(const ber::Value& v);

// The value as text when it is a text or a byte list; nothing otherwise.
bool ValueAsText(const ber::Value& v, std::string* out);

// A log line on standard error, headed by the local date and time ("2006/01/02 15:04:05 ").
void LogLine(const std::string& text);

// A copy of the packet for printouts with the values of password elements and of userPassword
// attributes masked.
ber::Packet MaskedForPrint(const ber::Packet& p);

}  // namespace ldap::internal
