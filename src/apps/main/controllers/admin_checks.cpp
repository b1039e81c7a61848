/*
 * Answers a refusal text for a malformed e-mail address or an application address that repeats its
 * own route, and an empty string for an accepted value. The checks return at the first fault, so
 * later lines rely on what earlier ones settled. Menu addresses pass through the landing address
 * check, which takes the route from the application id.
 */
#include "apps/main/controllers/admin_checks.h"

#include <cctype>

namespace portal {

namespace {

std::string Trim(const std::string& s) {
  static const char* chars = " \t\r\n\v\f";
  size_t b = s.find_first_not_of(chars);
  if (b == std::string::npos) return std::string();
  return s.substr(b, s.find_last_not_of(chars) - b + 1);
}

std::string Lower(std::string s) {
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which bytes above 0x7f give where char is signed.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Walks the labels between the dots. "a..b" fails on its empty middle label and "example." on its
// empty last one. Bytes from 0x80 up pass, so names in UTF-8 are accepted.
bool ValidDomain(const std::string& domain) {
  if (domain.empty() || domain.find('.') == std::string::npos) return false;
  size_t start = 0;
  for (;;) {
    size_t dot = domain.find('.', start);
    std::string label = domain.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (label.empty() || label.front() == '-' || label.back() == '-') return false;
    for (char c : label)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && static_cast<unsigned char>(c) < 0x80) return false;
    if (dot == std::string::npos) return true;
    start = dot + 1;
  }
}

// The address must begin with "/" and the route, as the caller has checked. For the route
// "duv-ev", "/duv-ev/acl" gives "/acl", "/duv-ev?x=1" gives "/?x=1" and "/duv-ev" gives "/".
std::string Relative(const std::string& route, const std::string& address) {
  std::string rest = address.substr(route.size() + 1);
  return rest.empty() || rest.front() != '/' ? "/" + rest : rest;
}

}  // namespace

std::string CheckEmail(const std::string& email) {
  if (email.empty()) return std::string();
  const std::string refusal = "The e-mail address \"" + email + "\" is not valid: write it as name@example.com.";
  for (char c : email)
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return refusal;
  size_t at = email.find('@');
  if (at == std::string::npos || at == 0 || email.find('@', at + 1) != std::string::npos) return refusal;
  if (!ValidDomain(email.substr(at + 1))) return refusal;
  return std::string();
}

std::string ApplicationRoute(const std::string& applicationID) {
  return applicationID.substr(0, applicationID.find('#'));
}

std::string CheckLandingAddress(const std::string& address, const std::string& applicationID, bool outside) {
  if (address.empty()) return std::string();
  if (address.front() != '/')
    return "The address \"" + address + "\" must begin with \"/\" (for example /dashboard/default).";
  if (outside) return std::string();
  std::string route = ApplicationRoute(applicationID);
  if (route.empty()) return std::string();
  std::string prefix = "/" + route;
  // The route counts as repeated just when the address ends after it or goes on with "/" or "?",
  // so "/duv-events" is accepted for the route "duv-ev".
  if (address == prefix || address.compare(0, prefix.size() + 1, prefix + "/") == 0 ||
      address.compare(0, prefix.size() + 1, prefix + "?") == 0)
    return "The address \"" + address + "\" names the application " + route +
           " again: addresses are relative to the application, so write " + Relative(route, address) + ".";
  return std::string();
}

std::string CheckMenuAddress(const std::string& address, const std::string& applicationID) {
  if (address.empty() || address == "#") return std::string();
  return CheckLandingAddress(address, applicationID, false);
}

bool SameTitle(const std::string& a, const std::string& b) { return Lower(Trim(a)) == Lower(Trim(b)); }

}  // namespace portal
