// The HTTP vocabulary of the framework: header fields, the received request, the response writer that
// handlers and wrappers (gzip, static files) write through, cookies, and the URL helpers they share.
//
// None of these types knows the network: the server fills an HttpRequest from the wire and hands a
// ResponseWriter of its own to the route; tests and wrappers may supply other writers. A request and its
// writer belong to the one task serving the request and are not shared between threads.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "toolkit/error.h"
#include "toolkit/time.h"

namespace wefta {

class MultipartForm;

// Header fields in the order they were added; names compare without regard to letter case.
class Header {
 public:
  // The first value of the field; empty when absent.
  std::string Get(std::string_view name) const;
  bool Has(std::string_view name) const;
  // The first value of the field, without a copy; null when absent.
  const std::string* Find(std::string_view name) const;
  std::vector<std::string> Values(std::string_view name) const;
  // Replaces every value of the field with this one.
  void Set(std::string_view name, std::string value);
  void Add(std::string_view name, std::string value);
  void Del(std::string_view name);
  const std::vector<std::pair<std::string, std::string>>& Fields() const { return fields_; }
  void Clear() { fields_.clear(); }

 private:
  std::vector<std::pair<std::string, std::string>> fields_;
};

bool EqualFold(std::string_view a, std::string_view b);
std::string ToLower(std::string_view s);

// Decoded key/value pairs of a query or of a form-encoded body, in order of appearance.
using Values = std::vector<std::pair<std::string, std::string>>;

// The first value of the key; nullptr when absent.
const std::string* FirstValue(const Values& values, std::string_view key);

// Reads "a=1&b=x+y&c=%41": '+' is a blank and %XX a byte; a pair without "=" has the empty value;
// malformed escapes leave the pair out and give an error (the other pairs are kept).
toolkit::Error ParseQuery(std::string_view raw, Values* out);

// Decodes %XX escapes (a '+' stays a '+'); false for a malformed escape.
bool PathUnescape(std::string_view in, std::string* out);
// How PercentEncode treats the two bytes whose form depends on where the text goes.
struct PercentEncoding {
  bool KeepSlash = false;    // "/" stays as it is (paths)
  bool SpaceAsPlus = false;  // a blank becomes "+" (query and form values)
};
// Escapes every byte outside the unreserved set (letters, digits, "-", ".", "_", "~") as %XX with
// upper-case hex digits, apart from what `how` keeps.
std::string PercentEncode(std::string_view in, PercentEncoding how = {});
// Escapes every byte outside the unreserved set and "/" (for Location headers and listings).
std::string PathEscape(std::string_view in);

// An HTTP date ("Mon, 02 Jan 2006 15:04:05 GMT") and back; false when the text is no such date.
std::string HttpDate(int64_t unixSeconds);
bool ParseHttpDate(std::string_view text, int64_t* unixSeconds);

// A request as the server received it.
struct HttpRequest {
  std::string Method;      // "GET", "POST", ...
  std::string URL;         // the request target as received: path and query
  std::string Path;        // the target's path, percent-decoded
  std::string RawQuery;    // the text after the first "?", undecoded
  int VersionMajor = 1, VersionMinor = 1;
  Header Headers;
  std::string RemoteAddr;  // "ip:port" of the client
  bool TLS = false;        // received over TLS
  // The body of a request that is not a multipart form. A multipart form is parsed while it arrives
  // (large parts go to temporary files) and is found in `Multipart` instead.
  std::string Body;
  std::shared_ptr<MultipartForm> Multipart;
  // Set when the multipart body could not be parsed.
  toolkit::Error MultipartError;
};

// Where an answer is written. Headers may change until the status is sent: WriteHeader records it,
// and the first Write sends it (200 when none was recorded); later header changes are ignored.
class ResponseWriter {
 public:
  virtual ~ResponseWriter() = default;
  virtual Header& Headers() = 0;
  virtual void WriteHeader(int status) = 0;
  // Appends body bytes; the count taken and the error.
  virtual std::pair<size_t, toolkit::Error> Write(std::string_view bytes) = 0;
  // Appends body bytes the writer may keep as they are instead of copying them (a large answer's text
  // goes to the client from the string the handler made); otherwise the same as Write.
  virtual std::pair<size_t, toolkit::Error> WriteOwned(std::string&& bytes) { return Write(bytes); }
  // Appends the pieces in order; they point into what `keep` holds, which the writer may keep until the
  // bytes are sent instead of copying them. Otherwise the same as writing each in turn.
  virtual std::pair<size_t, toolkit::Error> WriteHeld(const std::vector<std::string_view>& pieces,
                                                      std::shared_ptr<const void> keep) {
    (void)keep;
    size_t n = 0;
    for (std::string_view p : pieces) {
      auto [k, err] = Write(p);
      n += k;
      if (err) return {n, err};
    }
    return {n, toolkit::Error()};
  }
  virtual void Flush() {}
  // Sends `length` bytes of the file from `offset` as the body (zero-copy where the writer can); false
  // when this writer cannot, and the caller writes the bytes itself.
  virtual bool SendFile(const std::string& path, uint64_t offset, uint64_t length) {
    (void)path, (void)offset, (void)length;
    return false;
  }
  // True once the status went out (WriteHeader or a Write).
  virtual bool HeaderSent() const = 0;
  // Drops the whole answer written so far (status, headers, body) so that another can be written;
  // false when bytes already reached the client and nothing can be taken back.
  virtual bool Discard() { return false; }
};

// A handler of raw HTTP: what static folders and wrappers such as the gzip handler are made of.
using HttpHandler = std::function<void(HttpRequest&, ResponseWriter&)>;

// A cookie as it is set on an answer; only these attributes are sent.
struct Cookie {
  std::string Name;
  std::string Value;
  std::string Path;
  std::string Domain;
  toolkit::Time Expires;  // the zero time sends no expiry
  bool HttpOnly = false;
  bool Secure = false;
  std::string SameSite;   // "Lax", "Strict", "None" or empty
};

// The "Set-Cookie" value of a cookie.
std::string CookieHeader(const Cookie& c);
// The cookies a request sent in its "Cookie" headers, in order.
std::vector<std::pair<std::string, std::string>> RequestCookies(const Header& h);
// The same without copies: `fn(name, value)` for each cookie in order, until it returns true.
void VisitRequestCookies(const Header& h, const std::function<bool(std::string_view, std::string_view)>& fn);

// Writes a redirect: Location and the status.
void Redirect(ResponseWriter& w, const std::string& location, int status);

// The standard reason phrase of a status code ("Not Found"); empty when unknown.
const char* StatusText(int status);

}  // namespace wefta
