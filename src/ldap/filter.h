// The search filter compiler: RFC 4515 text ("(&(objectClass=user)(cn=jo*))") to the BER
// Filter element of RFC 4511.
//
// The compiler checks the shape of each token, not the grammar of the whole, so some texts that
// RFC 4515 forbids compile ("(a=1)(b=2)" adds the second item to the first). Operators still open
// at the end of the text are closed. The tables and patterns are built before main and only read
// afterwards, so any number of threads may compile at once; FilterDebug is read without a lock.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "ber/packet.h"
#include "ldap/error.h"

namespace ldap {

inline constexpr ber::Tag FilterAnd = 0;
inline constexpr ber::Tag FilterOr = 1;
inline constexpr ber::Tag FilterNot = 2;
inline constexpr ber::Tag FilterEqualityMatch = 3;
inline constexpr ber::Tag FilterSubstrings = 4;
inline constexpr ber::Tag FilterGreaterOrEqual = 5;
inline constexpr ber::Tag FilterLessOrEqual = 6;
inline constexpr ber::Tag FilterPresent = 7;
inline constexpr ber::Tag FilterApproxMatch = 8;
inline constexpr ber::Tag FilterExtensibleMatch = 9;

extern const std::map<ber::Tag, std::string> FilterMap;
extern const std::map<ber::Tag, std::string> FilterSubstringsMap;
extern const std::map<std::string, ber::Tag, std::less<>> FilterComponent;

// When on, the compiler prints its steps to standard output. Off; switch it before compiling.
extern bool FilterDebug;

// The Filter element of the text, or an Error 202 (ClientFilterSyntax).
std::pair<ber::Packet, Error> CompileFilter(std::string_view filter);

// The element of one item: attribute, operator ("=", ":=", "~=", "<=", ">=") and raw value.
std::pair<ber::Packet, Error> encodeItem(std::string_view attr, std::string_view op, std::string_view value);

// The assertion element for "=", ">=", "<=" and "~="; Error 205 "Invalid Assertion Op." otherwise.
std::pair<ber::Packet, Error> AttributeValueAssertion(std::string_view attr, std::string_view op,
                                                      std::string_view value);

// Resolves the escapes of a raw value: a backslash with two hexadecimal digits gives that byte, a
// backslash with "(", ")", "\" or "*" gives that character; other backslashes stay.
std::string UnescapeFilterValue(std::string_view value);

// Escapes user text for use as an assertion value (RFC 4515): "*", "(", ")", "\" and NUL become
// "\2a", "\28", "\29", "\5c" and "\00".
std::string EscapeFilter(std::string_view value);

// Escapes user text for use as an attribute value in a distinguished name (RFC 4514): a backslash
// before "\", '"', "+", ",", ";", "<", ">", "=", before a leading "#" or blank and a trailing
// blank; NUL becomes "\00".
std::string EscapeDN(std::string_view value);

}  // namespace ldap
