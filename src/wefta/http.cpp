/*
 * Implements the shared HTTP helpers on plain strings: case-blind header fields, query and path
 * decoding, percent-encoding, HTTP dates and cookies. Unescape serves both ParseQuery and
 * PathUnescape, which differ in whether a plus is a blank. Header lookups are linear scans with
 * EqualFold, and VisitRequestCookies holds the one cookie parser, which RequestCookies uses to
 * build copies. The one changing state that outlives a call is the per-thread text of the last
 * formatted date, used by HttpDate and CookieHeader.
 */
#include "wefta/http.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace wefta {

namespace {

// ASCII only and independent of the locale, so bytes above 127 compare as they are.
char LowerChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

int HexVal(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// On false, out holds the part decoded so far, so callers must not use it.
bool Unescape(std::string_view in, bool plusIsSpace, std::string* out) {
  out->clear();
  out->reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    char c = in[i];
    if (c == '%') {
      // Both digits must exist: "%4" fails at size 2, while "%41" passes and gives 'A' (4 * 16 + 1
      // = 65).
      if (i + 2 >= in.size()) return false;
      int hi = HexVal(in[i + 1]);
      int lo = HexVal(in[i + 2]);
      if (hi < 0 || lo < 0) return false;
      out->push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else if (c == '+' && plusIsSpace) {
      out->push_back(' ');
    } else {
      out->push_back(c);
    }
  }
  return true;
}

const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

bool EqualFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerChar(a[i]) != LowerChar(b[i])) return false;
  return true;
}

std::string ToLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = LowerChar(c);
  return out;
}

std::string Header::Get(std::string_view name) const {
  const std::string* v = Find(name);
  return v ? *v : std::string();
}

// The pointer reaches into fields_ and is valid until the fields next change.
const std::string* Header::Find(std::string_view name) const {
  for (const auto& [k, v] : fields_)
    if (EqualFold(k, name)) return &v;
  return nullptr;
}

bool Header::Has(std::string_view name) const { return Find(name) != nullptr; }

std::vector<std::string> Header::Values(std::string_view name) const {
  std::vector<std::string> out;
  for (const auto& [k, v] : fields_)
    if (EqualFold(k, name)) out.push_back(v);
  return out;
}

void Header::Set(std::string_view name, std::string value) {
  // Removing all old values first means the field moves to the end of the order, even if it stood
  // first.
  Del(name);
  fields_.emplace_back(std::string(name), std::move(value));
}

void Header::Add(std::string_view name, std::string value) { fields_.emplace_back(std::string(name), std::move(value)); }

void Header::Del(std::string_view name) {
  std::erase_if(fields_, [&](const auto& f) { return EqualFold(f.first, name); });
}

// Keys compare exactly, unlike header names; with a repeated key the first pair wins.
const std::string* FirstValue(const Values& values, std::string_view key) {
  for (const auto& [k, v] : values)
    if (k == key) return &v;
  return nullptr;
}

// Appends to out without clearing it. For "a=1;b&c=%zz&d=x+y" it adds only d with "x y" and
// returns the semicolon error, the first one met.
toolkit::Error ParseQuery(std::string_view raw, Values* out) {
  toolkit::Error err;
  while (!raw.empty()) {
    size_t amp = raw.find('&');
    std::string_view pair = raw.substr(0, amp);
    raw = amp == std::string_view::npos ? std::string_view() : raw.substr(amp + 1);
    if (pair.empty()) continue;
    if (pair.find(';') != std::string_view::npos) {
      if (!err) err = toolkit::Error("invalid semicolon separator in query");
      continue;
    }
    size_t eq = pair.find('=');
    std::string key, value;
    // The pair is split before decoding, so an escaped "%26" or "%3D" ends up inside a key or
    // value instead of separating.
    if (!Unescape(pair.substr(0, eq), true, &key) ||
        !Unescape(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1), true, &value)) {
      if (!err) err = toolkit::Error("invalid URL escape in query");
      continue;
    }
    out->emplace_back(std::move(key), std::move(value));
  }
  return err;
}

bool PathUnescape(std::string_view in, std::string* out) { return Unescape(in, false, out); }

std::string PercentEncode(std::string_view in, PercentEncoding how) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(in.size());
  // Unsigned, because where char is signed a byte such as 0xC3 would be negative and index hex out
  // of bounds; here it gives "%C3".
  for (unsigned char c : in) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~' || (c == '/' && how.KeepSlash)) {
      out.push_back(static_cast<char>(c));
    } else if (c == ' ' && how.SpaceAsPlus) {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

std::string PathEscape(std::string_view in) { return PercentEncode(in, {.KeepSlash = true}); }

namespace {
// The HTTP date of the second in this thread's own buffer. Each thread keeps its last text: a session
// cookie's expiry is the same second for every request of that second.
const char* HttpDateText(int64_t unixSeconds) {
  // The start value lies far outside real dates, so a thread's first call formats the text.
  thread_local int64_t lastSeconds = INT64_MIN;
  thread_local char buf[64];
  if (unixSeconds == lastSeconds) return buf;
  time_t t = static_cast<time_t>(unixSeconds);
  struct tm tm;
  // The reentrant form fills the local tm; its weekday counts from Sunday and its month from
  // January, both from 0, as the tables above do.
  gmtime_r(&t, &tm);
  snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[tm.tm_wday], tm.tm_mday, kMonths[tm.tm_mon],
           tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  lastSeconds = unixSeconds;
  return buf;
}
}  // namespace

std::string HttpDate(int64_t unixSeconds) { return HttpDateText(unixSeconds); }

bool ParseHttpDate(std::string_view text, int64_t* unixSeconds) {
  // IMF-fixdate only ("Sun, 06 Nov 1994 08:49:37 GMT"), the form every current client sends.
  if (text.size() != 29 || text.substr(25) != " GMT" || text[3] != ',') return false;
  // Reads n digits at a fixed position; the length check of 29 above keeps the indexes used below
  // in range, and signs or blanks are refused.
  auto num = [&](size_t pos, size_t n, int* v) {
    *v = 0;
    for (size_t i = pos; i < pos + n; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      *v = *v * 10 + (text[i] - '0');
    }
    return true;
  };
  int day, year, hh, mm, ss, month = -1;
  if (!num(5, 2, &day) || !num(12, 4, &year) || !num(17, 2, &hh) || !num(20, 2, &mm) || !num(23, 2, &ss)) return false;
  for (int i = 0; i < 12; ++i)
    if (text.substr(8, 3) == kMonths[i]) month = i + 1;
  // Second 60 admits a leap second: 23:59:60 adds up to 86400, the first second of the next day.
  if (month < 0 || !toolkit::IsValidDate(year, month, day) || hh > 23 || mm > 59 || ss > 60) return false;
  *unixSeconds = toolkit::DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
                 hh * 3600 + mm * 60 + ss;
  return true;
}

std::string CookieHeader(const Cookie& c) {
  // One text grown once: the attributes' words and an expiry's 29 characters fit the reserve.
  std::string s;
  // The fixed words take 56 bytes and the date 29, 85 in all, within the 96 added here.
  s.reserve(c.Name.size() + c.Value.size() + c.Path.size() + c.Domain.size() + c.SameSite.size() + 96);
  s.append(c.Name).append("=").append(c.Value);
  if (!c.Path.empty()) s.append("; Path=").append(c.Path);
  if (!c.Domain.empty()) s.append("; Domain=").append(c.Domain);
  // The text is copied into s at once, as a later call on this thread may overwrite the shared
  // buffer.
  if (!c.Expires.IsZero()) s.append("; Expires=").append(HttpDateText(c.Expires.UnixSec()));
  if (c.HttpOnly) s.append("; HttpOnly");
  if (c.Secure) s.append("; Secure");
  if (!c.SameSite.empty()) s.append("; SameSite=").append(c.SameSite);
  return s;
}

std::vector<std::pair<std::string, std::string>> RequestCookies(const Header& h) {
  std::vector<std::pair<std::string, std::string>> out;
  VisitRequestCookies(h, [&out](std::string_view name, std::string_view value) {
    out.emplace_back(std::string(name), std::string(value));
    return false;
  });
  return out;
}

// The views point into the header's own text, so fn must copy what should outlive a change to h.
void VisitRequestCookies(const Header& h, const std::function<bool(std::string_view, std::string_view)>& fn) {
  for (const auto& [k, line] : h.Fields()) {
    if (!EqualFold(k, "Cookie")) continue;
    std::string_view rest(line);
    while (!rest.empty()) {
      size_t semi = rest.find(';');
      std::string_view part = rest.substr(0, semi);
      rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
      while (!part.empty() && (part.front() == ' ' || part.front() == '\t')) part.remove_prefix(1);
      while (!part.empty() && (part.back() == ' ' || part.back() == '\t')) part.remove_suffix(1);
      if (part.empty()) continue;
      // Splits at the first '=' alone: "a=b=c" gives a with "b=c". Parts without a name or without
      // '=' are skipped.
      size_t eq = part.find('=');
      if (eq == 0 || eq == std::string_view::npos) continue;
      std::string_view name = part.substr(0, eq), value = part.substr(eq + 1);
      // The size check keeps a lone quote, which is both front and back, from being cut.
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
      if (fn(name, value)) return;
    }
  }
}

void Redirect(ResponseWriter& w, const std::string& location, int status) {
  w.Headers().Set("Location", location);
  w.WriteHeader(status);
}

// Returns a literal in every case, so the result is never null and needs no freeing.
const char* StatusText(int status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 412: return "Precondition Failed";
    case 413: return "Request Entity Too Large";
    case 416: return "Requested Range Not Satisfiable";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "";
  }
}

}  // namespace wefta
