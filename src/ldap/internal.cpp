/*
 * Holds small helpers for printing and logging: naming and converting BER values, writing
 * time-stamped lines to stderr, and masking password values in a message before it is printed.
 */
#include "ldap/internal.h"

#include <cstdio>
#include <ctime>

#include "ldap/search.h"

namespace ldap::internal {

// Cases follow the order of the alternatives in ber::Value, so reordering them means changing
// these numbers.
std::string TypeName(const ber::Value& v) {
  switch (v.index()) {
    case 0: return "<nil>";
    case 1: return "bool";
    case 2: return "int64";
    case 3: return "uint64";
    case 4: return "string";
    default: return "[]uint8";
  }
}

bool ValueAsText(const ber::Value& v, std::string* out) {
  if (const auto* s = std::get_if<std::string>(&v)) {
    *out = *s;
    return true;
  }
  if (const auto* b = std::get_if<ber::Bytes>(&v)) {
    out->assign(b->begin(), b->end());
    return true;
  }
  return false;
}

void LogLine(const std::string& text) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char head[32];
  std::strftime(head, sizeof head, "%Y/%m/%d %H:%M:%S ", &tm);
  std::string line = head + text;
  if (line.empty() || line.back() != '\n') line.push_back('\n');
  // One write for the whole line lets the lock on stderr keep lines from different threads apart.
  std::fwrite(line.data(), 1, line.size(), stderr);
}

// Finds secrets by Description, so the labels must be set beforehand. Passwords in an attribute
// are the children of its second child, after the name.
ber::Packet MaskedForPrint(const ber::Packet& p) {
  ber::Packet copy = p;
  struct Walk {
    static bool IsSecretAttribute(const ber::Packet& attr) {
      if ((attr.Description != "Attribute" && attr.Description != "PartialAttribute") || attr.Children.size() < 2) {
        return false;
      }
      const std::string* name = attr.Children[0].TextValue();
      return name && (EqualFold(*name, "userPassword") || EqualFold(*name, "unicodePwd"));
    }
    static void Mask(ber::Packet& q) {
      if (q.Description == "Password" || q.Description == "oldPasswd" || q.Description == "newPasswd") {
        q.Value = std::string("**********");
      }
      if (IsSecretAttribute(q)) {
        for (auto& v : q.Children[1].Children) v.Value = std::string("**********");
      }
      for (auto& c : q.Children) Mask(c);
    }
  };
  Walk::Mask(copy);
  return copy;
}

}  // namespace ldap::internal
