/*
 * Compiles filter text into a tree of BER elements and escapes or unescapes the values inside it.
 * CompileFilter cuts the text into tokens with anchored patterns and keeps the operators being
 * built on a stack; each item goes through encodeItem, which chooses the presence, substring,
 * extensible or plain assertion form. Values stay escaped until their wildcards have been found,
 * and only then go through UnescapeFilterValue. EscapeFilter is the inverse for callers that put
 * their own text into a filter, while EscapeDN follows the different rules of distinguished names.
 */
#include "ldap/filter.h"

#include <re2/re2.h>

#include <cstdio>
#include <iostream>
#include <vector>

#include "ber/print.h"

namespace ldap {

const std::map<ber::Tag, std::string> FilterMap = {
    {FilterAnd, "And"},
    {FilterOr, "Or"},
    {FilterNot, "Not"},
    {FilterEqualityMatch, "Equality Match"},
    {FilterSubstrings, "Substrings"},
    {FilterGreaterOrEqual, "Greater Or Equal"},
    {FilterLessOrEqual, "Less Or Equal"},
    {FilterPresent, "Present"},
    {FilterApproxMatch, "Approx Match"},
    {FilterExtensibleMatch, "Extensible Match"},
};

const std::map<ber::Tag, std::string> FilterSubstringsMap = {
    {0, "Substrings Initial"},
    {1, "Substrings Any"},
    {2, "Substrings Final"},
};

// The transparent comparator lets find take a string_view without building a string. ":=" is
// absent because encodeItem sends it to Extensible.
const std::map<std::string, ber::Tag, std::less<>> FilterComponent = {
    {"&", FilterAnd}, {"|", FilterOr}, {"!", FilterNot}, {"=", FilterEqualityMatch},
    {">=", FilterGreaterOrEqual}, {"<=", FilterLessOrEqual}, {"~=", FilterApproxMatch},
};

bool FilterDebug = false;

namespace {

// Latin-1 makes each byte one character, so a value that is not valid UTF-8 still matches.
RE2::Options Latin1() {
  RE2::Options o;
  o.set_encoding(RE2::Options::EncodingLatin1);
  o.set_log_errors(false);
  return o;
}

struct Patterns {
  RE2 op{R"(^\(\s*([&!|])\s*)", Latin1()};
  RE2 end{R"(^\)\s*)", Latin1()};
  // The attribute may contain colons but not end in one, which leaves the colon of ":=" to the
  // operator: "(cn:dn:=x)" splits into "cn:dn", ":=" and "x". In the value a parenthesis must
  // follow a backslash or be written as hex digits.
  RE2 item{R"(^\(\s*([-;.:\d\w]*[-;\d\w])\s*([:~<>]?=)((?:\\.|[^\\()]+)*)\)\s*)", Latin1()};
  RE2 unescapedWildCard{R"(^(\\.|[^\\*]+)*\*)", Latin1()};
  RE2 wildCardSearch{R"(^((\\.|[^\\*]+)*)\*)", Latin1()};
  // Groups 1, 2 and 4 are type, ":dn" and rule; group 3 is the rule with its colon. "cn:dn:2.4.6"
  // gives "cn", ":dn" and "2.4.6".
  RE2 extense{R"(^([-;\d\w]*)(:dn)?(:(\w+|[.\d]+))?$)", Latin1()};
};

const Patterns& P() {
  static const Patterns p;
  return p;
}

// Matches re at the start of text; groups[0] is the whole match.
bool MatchStart(const RE2& re, std::string_view text, re2::StringPiece* groups, int n) {
  return re.Match(re2::StringPiece(text.data(), text.size()), 0, text.size(), RE2::ANCHOR_START, groups, n);
}

// A group that took no part in the match has null data and becomes an empty string.
std::string Str(const re2::StringPiece& sp) { return sp.data() ? std::string(sp.data(), sp.size()) : std::string(); }

const std::string& FilterName(ber::Tag t) { return FilterMap.at(t); }

Error Syntax(std::string text) { return Error::New(ClientFilterSyntax, std::move(text)); }

// Each round takes the text up to the next unescaped star. For "jo*n*th" the rounds give initial
// "jo" and any "n", and the rest becomes final "th".
std::pair<ber::Packet, Error> Substrings(std::string_view attr, std::string_view value) {
  ber::Packet p =
      ber::Encode(ber::ClassContext, ber::TypeConstructed, FilterSubstrings, std::monostate{}, FilterName(FilterSubstrings));
  p.AppendChild(ber::NewString(ber::ClassUniversal, ber::TypePrimitive, ber::TagOctetString, attr, "type"));
  ber::Packet seq = ber::Encode(ber::ClassUniversal, ber::TypeConstructed, ber::TagSequence, std::monostate{}, "substrings");
  size_t place = 0;
  while (place < value.size()) {
    re2::StringPiece g[2];
    std::string_view rest = value.substr(place);
    if (!MatchStart(P().wildCardSearch, rest, g, 2)) {
      if (place == 0) {
        if (FilterDebug) std::printf("Did not match filter\n");
        return {ber::Packet(), Syntax("Did not match filter.")};
      }
      break;
    }
    std::string piece = Str(g[1]);
    if (FilterDebug) std::printf("%s\n", Str(g[0]).c_str());
    // An empty piece comes from a leading star or two stars in a row and adds nothing. Since place
    // has then moved past 0, the "a" of "*a*" counts as any, not initial.
    if (!piece.empty()) {
      // Unescaping before the split would turn "\2a" into a star that looks like a wildcard.
      std::string un = UnescapeFilterValue(piece);
      if (place == 0) {
        if (FilterDebug) std::printf("initial : %s\n", piece.c_str());
        seq.AppendChild(ber::NewString(ber::ClassContext, ber::TypePrimitive, 0, un, "initial"));
      } else {
        if (FilterDebug) std::printf("any : %s\n", piece.c_str());
        seq.AppendChild(ber::NewString(ber::ClassContext, ber::TypePrimitive, 1, un, "any"));
      }
    }
    place += g[0].size();
  }
  // A value that ends in a star has place at its end and gets no final piece.
  if (place < value.size()) {
    std::string fin(value.substr(place));
    if (FilterDebug) std::printf("final : %s\n", fin.c_str());
    seq.AppendChild(ber::NewString(ber::ClassContext, ber::TypePrimitive, 2, UnescapeFilterValue(fin), "final"));
  }
  p.AppendChild(std::move(seq));
  if (FilterDebug) std::printf("%s", ber::HexDump(p.Bytes()).c_str());
  return {std::move(p), Error()};
}

std::pair<ber::Packet, Error> Extensible(std::string_view attr, std::string_view value) {
  re2::StringPiece g[5];
  if (!MatchStart(P().extense, attr, g, 5)) {
    return {ber::Packet(), Syntax("Invalid Extensible attr : " + std::string(attr))};
  }
  if (FilterDebug) {
    std::printf("type: %s dn: %s rule: %s\n", Str(g[1]).c_str(), Str(g[2]).c_str(), Str(g[4]).c_str());
  }
  ber::Packet p = ber::Encode(ber::ClassContext, ber::TypeConstructed, FilterExtensibleMatch, std::monostate{},
                              FilterName(FilterExtensibleMatch));
  if (!g[4].empty()) p.AppendChild(ber::NewString(ber::ClassContext, ber::TypePrimitive, 1, Str(g[4]), "matchingRule"));
  if (!g[1].empty()) p.AppendChild(ber::NewString(ber::ClassContext, ber::TypePrimitive, 2, Str(g[1]), "type"));
  p.AppendChild(ber::NewString(ber::ClassContext, ber::TypePrimitive, 3, UnescapeFilterValue(value), "matchValue"));
  if (!g[2].empty()) p.AppendChild(ber::NewBoolean(ber::ClassContext, ber::TypePrimitive, 4, true, "dnAttributes"));
  if (FilterDebug) std::printf("%s", ber::HexDump(p.Bytes()).c_str());
  return {std::move(p), Error()};
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string UnescapeFilterValue(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (size_t i = 0; i < value.size();) {
    // Both digits must exist: "\2a" gives 2 * 16 + 10 = 42, a star, while a final "\2" stays as it
    // is.
    if (value[i] == '\\' && i + 2 < value.size() && HexDigit(value[i + 1]) >= 0 && HexDigit(value[i + 2]) >= 0) {
      out.push_back(static_cast<char>(HexDigit(value[i + 1]) * 16 + HexDigit(value[i + 2])));
      i += 3;
    } else if (value[i] == '\\' && i + 1 < value.size() &&
               (value[i + 1] == '(' || value[i + 1] == ')' || value[i + 1] == '\\' || value[i + 1] == '*')) {
      out.push_back(value[i + 1]);
      i += 2;
    } else {
      out.push_back(value[i]);
      ++i;
    }
  }
  return out;
}

std::pair<ber::Packet, Error> AttributeValueAssertion(std::string_view attr, std::string_view op,
                                                      std::string_view value) {
  auto it = FilterComponent.find(op);
  if (it == FilterComponent.end()) {
    return {ber::Packet(), Error::New(ClientEncodeFailure, "Invalid Assertion Op.")};
  }
  ber::Packet p = ber::Encode(ber::ClassContext, ber::TypeConstructed, it->second, std::monostate{}, FilterName(it->second));
  p.AppendChild(ber::NewString(ber::ClassUniversal, ber::TypePrimitive, ber::TagOctetString, attr, "Attribute"));
  p.AppendChild(
      ber::NewString(ber::ClassUniversal, ber::TypePrimitive, ber::TagOctetString, UnescapeFilterValue(value), "Value"));
  return {std::move(p), Error()};
}

std::pair<ber::Packet, Error> encodeItem(std::string_view attr, std::string_view op, std::string_view value) {
  if (FilterDebug) {
    std::printf("%.*s %.*s %.*s\n", static_cast<int>(attr.size()), attr.data(), static_cast<int>(op.size()), op.data(),
                static_cast<int>(value.size()), value.data());
  }
  if (op == ":=") return Extensible(attr, value);
  // Must come before the wildcard test, which "*" also passes; Substrings would then build an
  // element with no pieces.
  if (op == "=" && value == "*") {
    return {ber::NewString(ber::ClassContext, ber::TypePrimitive, FilterPresent, attr, FilterName(FilterPresent)),
            Error()};
  }
  if (op == "=") {
    re2::StringPiece g[1];
    // An escaped star does not count: "a\2ab" and "a\*b" go on to the equality assertion.
    if (MatchStart(P().unescapedWildCard, value, g, 1)) return Substrings(attr, value);
  }
  return AttributeValueAssertion(attr, op, value);
}

std::pair<ber::Packet, Error> CompileFilter(std::string_view filter) {
  if (filter.empty()) return {ber::Packet(), Syntax("Filter of zero length")};
  if (filter[0] != '(') return {ber::Packet(), Syntax("Filter does not start with '('")};
  // Holds the root at the front and the operators still open above it; each new element joins the
  // one on top.
  std::vector<ber::Packet> stack;
  stack.reserve(5);
  // Counts only parentheses opened by operators, since an item's pattern takes its own closing
  // one. In "(a=1))" it is still 0 at the last one, so that is reported as extra.
  int open = 0;
  size_t pos = 0;
  for (;;) {
    std::string_view rest = filter.substr(pos);
    re2::StringPiece g[4];
    if (MatchStart(P().op, rest, g, 2)) {
      ber::Tag choice = FilterComponent.find(Str(g[1]))->second;
      if (FilterDebug) std::printf("%s\n", FilterName(choice).c_str());
      stack.push_back(ber::Encode(ber::ClassContext, ber::TypeConstructed, choice, std::monostate{}, FilterName(choice)));
      pos += g[0].size();
      ++open;
      continue;
    }
    if (MatchStart(P().end, rest, g, 1)) {
      if (open < 1) {
        return {ber::Packet(), Syntax("Finished compiling filter with extra at end :" + std::string(rest))};
      }
      // The root stays on the stack when it closes, ready to be returned.
      if (stack.size() > 1) {
        ber::Packet top = std::move(stack.back());
        stack.pop_back();
        stack.back().AppendChild(std::move(top));
      }
      pos += g[0].size();
      --open;
      continue;
    }
    if (MatchStart(P().item, rest, g, 4)) {
      if (FilterDebug) std::printf("FilterItem\n");
      auto [item, err] = encodeItem(Str(g[1]), Str(g[2]), Str(g[3]));
      if (err) return {ber::Packet(), err};
      if (stack.empty()) {
        stack.push_back(std::move(item));
      } else {
        stack.back().AppendChild(std::move(item));
      }
      pos += g[0].size();
      continue;
    }
    if (rest.empty()) break;
    return {ber::Packet(), Syntax(std::string(filter) + " : Error compiling filter, invalid filter : " + std::string(rest))};
  }
  while (stack.size() > 1) {
    ber::Packet top = std::move(stack.back());
    stack.pop_back();
    stack.back().AppendChild(std::move(top));
  }
  // The text starts with "(", so the first round has either pushed an element or returned an
  // error; the stack is not empty.
  return {std::move(stack.front()), Error()};
}

// Each backslash in the input is itself escaped, so UnescapeFilterValue gives back exactly the
// same bytes.
std::string EscapeFilter(std::string_view value) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    if (c == '*' || c == '(' || c == ')' || c == '\\' || c == '\0') {
      auto b = static_cast<unsigned char>(c);
      out.push_back('\\');
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 0xF]);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string EscapeDN(std::string_view value) {
  std::string out;
  out.reserve(value.size() + 4);
  for (size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    bool escape = c == '\\' || c == '"' || c == '+' || c == ',' || c == ';' || c == '<' || c == '>' || c == '=' ||
                  (i == 0 && (c == '#' || c == ' ')) || (i + 1 == value.size() && c == ' ');
    if (c == '\0') {
      out += "\\00";
    } else {
      if (escape) out.push_back('\\');
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace ldap
