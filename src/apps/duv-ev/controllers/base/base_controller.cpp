/*
 * Opens connections to the application or access-control database and builds per-application
 * collection names. Both name builders pass the base name through ToCamelCase, which cuts it at
 * underscores and hands each piece to TitleCase; that walks the piece through DecodeAt, one UTF-8
 * character at a time. Nothing here changes the object's fields.
 */
#include "apps/duv-ev/controllers/base/base_controller.h"

#include <cstdint>

#include "toolkit/m.h"

namespace duvev::controllers {

namespace {

// The length of the UTF-8 sequence starting at s[i] and its code point; an invalid byte counts as one
// character that is no blank.
size_t DecodeAt(const std::string& s, size_t i, uint32_t* cp) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
  // Length 0 means a stray continuation byte or an impossible lead byte; the second test keeps the
  // loop below from reading past the end of a cut-off sequence.
  if (len == 0 || i + len > s.size()) {
    *cp = 0xFFFD;
    return 1;
  }
  uint32_t v = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
  for (size_t k = 1; k < len; ++k) {
    unsigned char n = static_cast<unsigned char>(s[i + k]);
    if ((n & 0xC0) != 0x80) {
      *cp = 0xFFFD;
      // Only the lead byte is consumed, so the caller's next step decodes the offending byte
      // afresh.
      return 1;
    }
    // Each continuation byte adds six bits: C3 A9 gives 0x03, then (0x03 << 6) | 0x29 = 0xE9.
    v = (v << 6) | (n & 0x3F);
  }
  *cp = v;
  return len;
}

bool IsAsciiLetterOrDigit(uint32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsNonAsciiBlank(uint32_t c) {
  return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
         c == 0x202F || c == 0x205F || c == 0x3000;
}

bool IsSeparator(uint32_t c) {
  if (c < 0x80) return !IsAsciiLetterOrDigit(c) && c != '_';
  return IsNonAsciiBlank(c);
}

std::string TitleCase(const std::string& piece) {
  std::string out;
  out.reserve(piece.size());
  bool afterSeparator = true;
  for (size_t i = 0; i < piece.size();) {
    uint32_t cp = 0;
    size_t len = DecodeAt(piece, i, &cp);
    if (afterSeparator && cp >= 'a' && cp <= 'z') {
      out.push_back(static_cast<char>(cp - 'a' + 'A'));
    } else {
      // Copies the source bytes rather than the code point, so invalid bytes come through
      // unchanged.
      out.append(piece, i, len);
    }
    afterSeparator = IsSeparator(cp);
    i += len;
  }
  return out;
}

}  // namespace

std::pair<dalven::ConnectionPtr, toolkit::Error> BaseController::PrepareConnection() const {
  return OpenStoreConnection(Host, Database, UserName, Password, DialTimeout);
}

std::pair<dalven::ConnectionPtr, toolkit::Error> BaseController::PrepareConnectionAcl() const {
  return OpenStoreConnection(Host, AclDatabase, UserName, Password, DialTimeout);
}

std::string BaseController::ToCamelCase(const std::string& tablename) const {
  // The prefix test is case-sensitive. A converted name holds no underscore, so converting it
  // again leaves it as it is.
  if (tablename.size() < 3 || tablename.compare(0, 3, "ss_") != 0) return tablename;
  std::string out;
  size_t start = 3;
  for (;;) {
    size_t end = tablename.find('_', start);
    // After a trailing underscore start equals the size, which substr accepts, giving an empty
    // last piece.
    std::string piece = tablename.substr(start, end == std::string::npos ? std::string::npos : end - start);
    out += TitleCase(piece);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

std::string BaseController::AppTableNameNoKey(const std::string& appID, const std::string& tableName) const {
  return "tb_" + appID + "_" + ToCamelCase(tableName);
}

std::string BaseController::SCTableNameNoKey(int64_t year, const std::string& appID,
                                             const std::string& tableName) const {
  return "tb_" + appID + "_" + std::to_string(year) + "_" + ToCamelCase(tableName);
}

}  // namespace duvev::controllers
