/*
 * Checks the settings and addresses, builds one message as text and hands it to libcurl's SMTP
 * client. Send runs ParseHost and then Compose before it touches libcurl, so input they refuse
 * costs no connection. During the transfer libcurl calls back into ReadUpload, which feeds it the
 * composed text, and WatchCommands, which records the last SMTP verb. After a failure FailedStep
 * names the step from the result code and that verb, Describe adds libcurl's wording and
 * WithoutSecret masks the password. The state of a transfer lives on Send's stack, so concurrent
 * calls share only the set-up flag of InitOnce.
 */
#include "mail/mail.h"

#include <curl/curl.h>
#include <time.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "toolkit/random.h"

namespace mail {

namespace {

constexpr size_t kMaxAddress = 254;
constexpr size_t kMaxLocalPart = 64;
constexpr size_t kMaxLabel = 63;
// Bytes in a line without its CRLF; the mail standards allow 1000 with it.
constexpr size_t kMaxPlainLine = 998;
// Together with "Subject: " this makes a header line of at most 909 bytes, below the line limit of
// 998.
constexpr size_t kMaxPlainSubject = 900;

// Spelled out as ranges because std::isalnum depends on the locale; bytes of 128 and above are
// never alphanumeric here.
bool IsAlnum(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool IsAtext(unsigned char c) { return IsAlnum(c) || std::strchr("!#$%&'*+-/=?^_`{|}~", c) != nullptr; }

// Dots may only separate non-empty runs: "a.b" passes, while ".a", "a." and "a..b" do not.
bool IsLocalPart(std::string_view s) {
  if (s.empty() || s.size() > kMaxLocalPart || s.front() == '.' || s.back() == '.') return false;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '.') {
      // Reading s[i + 1] stays in bounds because a dot as the last character was refused above.
      if (s[i + 1] == '.') return false;
    } else if (!IsAtext(static_cast<unsigned char>(s[i]))) {
      return false;
    }
  }
  return true;
}

bool IsHostName(std::string_view s) {
  if (s.empty() || s.back() == '.') return false;
  size_t start = 0;
  // Each round checks one label. The last label ends at s.size(), which sets start one past it and
  // ends the loop. In "a..b" the second label is empty, so the name is refused.
  while (start <= s.size()) {
    size_t end = s.find('.', start);
    if (end == std::string_view::npos) end = s.size();
    std::string_view label = s.substr(start, end - start);
    if (label.empty() || label.size() > kMaxLabel || label.front() == '-' || label.back() == '-') return false;
    for (unsigned char c : label)
      if (!IsAlnum(c) && c != '-') return false;
    start = end + 1;
  }
  return true;
}

// The inside of an address literal or a bracketed host: an IPv4 or IPv6 address's characters.
bool IsAddressLiteral(std::string_view s) {
  // Catches "[]", whose inside is empty.
  if (s.empty()) return false;
  for (unsigned char c : s)
    if (!IsAlnum(c) && c != '.' && c != ':') return false;
  return true;
}

bool IsDomain(std::string_view s) {
  if (s.size() >= 2 && s.front() == '[' && s.back() == ']') return IsAddressLiteral(s.substr(1, s.size() - 2));
  return IsHostName(s);
}

// Uppercase, as quoted-printable requires: 61, the code of "=", gives "3D".
std::string Hex2(unsigned char c) {
  static const char* hex = "0123456789ABCDEF";
  return {hex[c >> 4], hex[c & 15]};
}

// The text's lines, split at CRLF, a lone LF or a lone CR.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.push_back(text.substr(start, i - start));
    // Steps over the LF of a CRLF pair, which would otherwise count as a second, empty line.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  // Runs even when nothing is left, so there is at least one line and a final line break survives
  // as an empty last line: "a\n" gives "a" and "".
  lines.push_back(text.substr(start));
  return lines;
}

// Decides whether the body can go out as 7bit. Tab is the one control character allowed within a
// line; any byte from 127 up forces quoted-printable.
bool IsPlainBody(std::string_view body) {
  for (std::string_view line : Lines(body)) {
    if (line.size() > kMaxPlainLine) return false;
    for (unsigned char c : line)
      if (c >= 127 || (c < 32 && c != '\t')) return false;
  }
  return true;
}

// Rewrites every kind of line break as CRLF, since SMTP does not allow a lone CR or LF: "a\nb"
// becomes "a\r\nb".
std::string JoinCrlf(std::string_view body) {
  std::string out;
  const auto lines = Lines(body);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out += "\r\n";
    out.append(lines[i]);
  }
  return out;
}

// Quoted-printable (RFC 2045): lines of at most 76 characters, soft breaks "=" CRLF.
std::string QuotedPrintable(std::string_view body) {
  std::string out;
  const auto lines = Lines(body);
  for (size_t n = 0; n < lines.size(); ++n) {
    // Real line breaks are written as CRLF and not encoded; col starts again at 0 for each line.
    if (n) out += "\r\n";
    std::string_view line = lines[n];
    size_t col = 0;
    for (size_t i = 0; i < line.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(line[i]);
      // A blank or tab ending a line is encoded ("=20", "=09"), because mail servers may strip
      // trailing white space.
      const bool last = i + 1 == line.size();
      std::string piece;
      if ((c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !last))
        piece.assign(1, static_cast<char>(c));
      else
        piece = "=" + Hex2(c);
      // Keeps one column free for the "=" of a soft break: 75 characters and the "=" make 76. The
      // check covers the whole piece, so an escape such as "=3D" is never split.
      if (col + piece.size() > 75) {
        out += "=\r\n";
        col = 0;
      }
      out += piece;
      col += piece.size();
    }
  }
  return out;
}

std::string Base64(std::string_view in) {
  static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  // Three bytes become four characters. The loop stops with zero, one or two bytes left over, and
  // the branches below handle those.
  for (; i + 2 < in.size(); i += 3) {
    const uint32_t v = (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8) |
                       static_cast<unsigned char>(in[i + 2]);
    out += {table[v >> 18], table[(v >> 12) & 63], table[(v >> 6) & 63], table[v & 63]};
  }
  // One byte left gives two characters and two pads: "M" (0x4D) yields indexes 19 and 16, so
  // "TQ==". Two bytes left give three characters and one pad: "Ma" becomes "TWE=".
  if (i + 1 == in.size()) {
    const uint32_t v = static_cast<unsigned char>(in[i]) << 16;
    out += {table[v >> 18], table[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == in.size()) {
    const uint32_t v = (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8);
    out += {table[v >> 18], table[(v >> 12) & 63], table[(v >> 6) & 63], '='};
  }
  return out;
}

// The subject as a header value: control characters become blanks (a subject is one line); plain ASCII
// of a sane length stays as it is, anything else becomes encoded words (RFC 2047) of whole UTF-8
// characters, folded.
std::string SubjectHeader(std::string_view subject) {
  std::string flat(subject);
  bool plain = flat.size() <= kMaxPlainSubject;
  for (char& ch : flat) {
    const unsigned char c = static_cast<unsigned char>(ch);
    // Replacing CR and LF keeps the subject from starting another header line: "Hi\r\nBcc: x"
    // becomes "Hi", two blanks and "Bcc: x".
    if (c < 32 || c == 127) ch = ' ';
    if (c >= 128) plain = false;
  }
  if (plain) return flat;
  std::string out;
  size_t i = 0;
  while (i < flat.size()) {
    // 45 bytes become 60 Base64 characters; with 12 characters of framing an encoded word has 72,
    // within the 75 that RFC 2047 allows. The loop below moves end back to the start of a
    // character: with two-byte characters byte 45 is a second half, so the word takes 44 bytes.
    // Stopping at i + 1 guarantees progress on malformed UTF-8.
    size_t end = std::min(flat.size(), i + 45);
    while (end < flat.size() && end > i + 1 && (static_cast<unsigned char>(flat[end]) & 0xC0) == 0x80) --end;
    // A line break followed by a blank continues the header. Decoders drop the white space between
    // adjacent encoded words, so the subject is rejoined without gaps.
    if (!out.empty()) out += "\r\n ";
    out += "=?UTF-8?B?" + Base64(std::string_view(flat).substr(i, end - i)) + "?=";
    i = end;
  }
  return out;
}

// The names come from fixed tables because a mail date must be in English whatever the locale.
// UnixSec 0 gives "Thu, 01 Jan 1970 00:00:00 +0000".
std::string DateHeader(const toolkit::Time& now) {
  static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const time_t t = static_cast<time_t>(now.UnixSec());
  struct tm tm {};
  // The reentrant form, since gmtime would share one static result between threads.
  gmtime_r(&t, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d +0000", days[tm.tm_wday], tm.tm_mday,
                months[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

// Expects an address that has passed IsPlainAddress, as Compose ensures.
std::string DomainOf(const std::string& address) { return address.substr(address.rfind('@') + 1); }

// curl_global_init should run once, before the first handle is made; call_once makes concurrent
// first calls wait for it.
void InitOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Read position in the message. It only points at the text, which must outlive the transfer.
struct Upload {
  const std::string* text;
  size_t at = 0;
};

// libcurl's read callback: copies the next piece, at most size * n bytes, and advances. Once
// everything is read len is 0, which tells libcurl that the message is complete.
size_t ReadUpload(char* buffer, size_t size, size_t n, void* user) {
  auto* up = static_cast<Upload*>(user);
  const size_t len = std::min(size * n, up->text->size() - up->at);
  std::memcpy(buffer, up->text->data() + up->at, len);
  up->at += len;
  return len;
}

// The last command the client sent, by its verb only (an AUTH line's arguments are credentials).
struct Steps {
  std::string last;
};

int WatchCommands(CURL*, curl_infotype type, char* data, size_t size, void* user) {
  // Only outgoing protocol lines matter; replies, message data and TLS records are also reported
  // to this callback.
  if (type != CURLINFO_HEADER_OUT) return 0;
  // The data is not NUL-terminated, so its length must come from size.
  std::string_view line(data, size);
  // Cuts at the first blank, colon or line end: "MAIL FROM:<a@b>" leaves "MAIL".
  size_t end = line.find_first_of(" :\r\n");
  std::string verb(line.substr(0, end == std::string_view::npos ? line.size() : end));
  for (char& c : verb) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Continuation lines of a login carry credentials and are not commands.
  static const char* const kVerbs[] = {"EHLO", "HELO", "STARTTLS", "AUTH", "MAIL", "RCPT", "DATA", "QUIT"};
  // A line that starts with none of these verbs leaves last unchanged, so it still says AUTH while
  // the later lines of a login go out.
  for (const char* v : kVerbs)
    if (verb == v) static_cast<Steps*>(user)->last = verb;
  return 0;
}

std::string Describe(CURLcode rc, const char* detail) {
  std::string text = curl_easy_strerror(rc);
  // The detail is added only when it says more than the general text, so no message is repeated.
  if (detail && *detail && text != detail) text += std::string(": ") + detail;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// The step a failure belongs to, from the client's code and the last command sent.
std::string FailedStep(CURLcode rc, const std::string& last, bool connected, const std::string& where,
                       const Settings& s, const Message& m) {
  // These codes identify the step by themselves. Others, such as a time-out, can occur anywhere
  // and are placed by the last command.
  switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
      return "connecting to " + where;
    case CURLE_USE_SSL_FAILED:
      return "STARTTLS with " + where + " (the server does not offer it; no credentials were sent)";
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_CRL_BADFILE:
      return "STARTTLS with " + where + " (the TLS handshake or the server's certificate)";
    case CURLE_LOGIN_DENIED:
      return "login as " + s.Sender + " at " + where;
    default:
      break;
  }
  // No command was sent yet: a completed connection means the server's greeting was still awaited,
  // otherwise the connection itself was never made.
  if (last.empty()) return connected ? "waiting for the greeting of " + where : "connecting to " + where;
  if (last == "EHLO" || last == "HELO") return "greeting " + where;
  if (last == "STARTTLS") return "STARTTLS with " + where;
  if (last == "AUTH") return "login as " + s.Sender + " at " + where;
  if (last == "MAIL") return "the sender " + s.Sender + " at " + where;
  if (last == "RCPT") return "the recipient " + m.To + " at " + where;
  // Covers DATA and QUIT, the remaining verbs that WatchCommands records.
  return "sending the message to " + where;
}

std::string WithoutSecret(std::string text, const std::string& secret) {
  if (secret.empty()) return text;
  // The search resumes after the eight stars just written, so a secret that itself consists of
  // stars cannot loop forever.
  for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 8))
    text.replace(at, secret.size(), "********");
  return text;
}

}  // namespace

bool IsPlainAddress(std::string_view address) {
  if (address.empty() || address.size() > kMaxAddress) return false;
  // With two "@" signs the first falls into the local part, where it is not allowed, so "a@b@c" is
  // refused.
  const size_t at = address.rfind('@');
  if (at == std::string_view::npos) return false;
  return IsLocalPart(address.substr(0, at)) && IsDomain(address.substr(at + 1));
}

// Accepts "host", "host:port", "[v6]" and "[v6]:port". For "[::1]:2525" the Host is "::1" and the
// Port 2525; without a port the default of HostPort stays.
std::pair<HostPort, toolkit::Error> ParseHost(const std::string& setting) {
  HostPort hp;
  std::string_view s(setting);
  std::string_view port;
  if (!s.empty() && s.front() == '[') {
    const size_t close = s.find(']');
    if (close == std::string_view::npos) return {HostPort(), toolkit::Error("mail: the host \"" + setting + "\" is not valid")};
    hp.Host = std::string(s.substr(1, close - 1));
    std::string_view rest = s.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return {HostPort(), toolkit::Error("mail: the host \"" + setting + "\" is not valid")};
      port = rest.substr(1);
      // A colon without digits after it is an error, not a request for the default port.
      if (port.empty()) return {HostPort(), toolkit::Error("mail: the host \"" + setting + "\" is not valid")};
    }
    if (!IsAddressLiteral(hp.Host) || hp.Host.find(':') == std::string::npos)
      return {HostPort(), toolkit::Error("mail: the host \"" + setting + "\" is not valid")};
  } else {
    // Splits at the first colon, so an IPv6 address without brackets fails: "fe80::1" leaves ":1"
    // as the port.
    const size_t colon = s.find(':');
    hp.Host = std::string(s.substr(0, colon));
    if (colon != std::string_view::npos) {
      port = s.substr(colon + 1);
      if (port.empty()) return {HostPort(), toolkit::Error("mail: the host \"" + setting + "\" is not valid")};
    }
    if (!IsHostName(hp.Host)) return {HostPort(), toolkit::Error("mail: the host \"" + setting + "\" is not valid")};
  }
  if (!port.empty()) {
    // Digits only and at most five of them, so std::stoi cannot throw or overflow; the largest
    // value it sees is 99999, and the range check follows.
    if (port.size() > 5 || !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return {HostPort(), toolkit::Error("mail: the port of \"" + setting + "\" is not valid")};
    hp.Port = std::stoi(std::string(port));
    if (hp.Port < 1 || hp.Port > 65535)
      return {HostPort(), toolkit::Error("mail: the port of \"" + setting + "\" is not valid")};
  }
  return {hp, toolkit::Error()};
}

std::pair<std::string, toolkit::Error> Compose(const std::string& from, const Message& m, const toolkit::Time& now,
                                               const std::string& id) {
  // Both addresses are written into header lines unescaped, so they must be checked before any
  // text is built.
  if (!IsPlainAddress(from))
    return {std::string(), toolkit::Error("mail: the sender is not one plain address")};
  if (!IsPlainAddress(m.To))
    return {std::string(), toolkit::Error("mail: the recipient is not one plain address")};
  // Chosen once and used for both the transfer encoding header and the body, which have to agree.
  const bool plain = IsPlainBody(m.HtmlBody);
  std::string out;
  out += "From: " + from + "\r\n";
  out += "To: " + m.To + "\r\n";
  out += "Subject: " + SubjectHeader(m.Subject) + "\r\n";
  out += "Date: " + DateHeader(now) + "\r\n";
  out += "Message-ID: <" + id + "@" + DomainOf(from) + ">\r\n";
  out += "MIME-Version: 1.0\r\n";
  out += "Content-Type: text/html; charset=UTF-8\r\n";
  out += std::string("Content-Transfer-Encoding: ") + (plain ? "7bit" : "quoted-printable") + "\r\n";
  // The empty line that ends the headers.
  out += "\r\n";
  out += plain ? JoinCrlf(m.HtmlBody) : QuotedPrintable(m.HtmlBody);
  out += "\r\n";
  return {out, toolkit::Error()};
}

toolkit::Error Send(const Settings& settings, const Message& m) {
  if (!settings.Configured()) return toolkit::Error("mail: the mail host, sender or password is not set");
  auto [hp, herr] = ParseHost(settings.Host);
  if (herr) return herr;
  // One reading of the clock serves both the Date header and the Message-ID.
  const toolkit::Time now = toolkit::Time::Now();
  auto [text, cerr] =
      Compose(settings.Sender, m, now, toolkit::GenerateRandomString("0123456789abcdefghijklmnopqrstuvwxyz", 24) +
                                           "." + std::to_string(now.UnixMilliSec()));
  if (cerr) return cerr;

  // The returns above hold no libcurl resources. From the handle's creation on, the list and the
  // handle have to be freed.
  InitOnce();
  CURL* curl = curl_easy_init();
  if (!curl) return toolkit::Error("mail: the mail client could not be made");
  // ParseHost lets a colon through only for a bracketed address, so a colon means IPv6, and the
  // URL needs the brackets back.
  const bool v6 = hp.Host.find(':') != std::string::npos;
  const std::string where = (v6 ? "[" + hp.Host + "]" : hp.Host) + ":" + std::to_string(hp.Port);
  const std::string url = "smtp://" + where;
  const std::string sender = "<" + settings.Sender + ">";
  const std::string rcpt = "<" + m.To + ">";
  struct curl_slist* rcpts = curl_slist_append(nullptr, rcpt.c_str());
  // libcurl keeps plain pointers to up, steps, detail and the recipient list, so they must stay
  // alive until the transfer is over. String options such as the URL are copied.
  Upload up{&text};
  Steps steps;
  char detail[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp");
  // Keeps libcurl from using signals for time-outs, which would be unsafe in a program with
  // several threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // Requires TLS: without STARTTLS the transfer fails with CURLE_USE_SSL_FAILED and does not go on
  // in clear text.
  curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  // 2 demands that the certificate matches the host name.
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!settings.CAFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, settings.CAFile.c_str());
  curl_easy_setopt(curl, CURLOPT_USERNAME, settings.Sender.c_str());
  curl_easy_setopt(curl, CURLOPT_PASSWORD, settings.Password.c_str());
  curl_easy_setopt(curl, CURLOPT_MAIL_FROM, sender.c_str());
  curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpts);
  curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadUpload);
  curl_easy_setopt(curl, CURLOPT_READDATA, &up);
  // libcurl reads 0 as its default limit here and as no limit for the whole transfer below, so
  // zero and negative settings become 1 millisecond.
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::max<int64_t>(1, settings.ConnectTimeoutMs)));
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<int64_t>(1, settings.TransferTimeoutMs)));
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, detail);
  curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, WatchCommands);
  curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &steps);
  // The debug callback runs only in verbose mode. WatchCommands takes the place of libcurl's
  // default output, so nothing is printed to stderr.
  curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
  const CURLcode rc = curl_easy_perform(curl);
  curl_off_t connectedAfter = 0;
  // Must be read before the handle is cleaned up. It stays 0 when no connection was made, which
  // FailedStep relies on.
  curl_easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &connectedAfter);
  curl_slist_free_all(rcpts);
  curl_easy_cleanup(curl);
  if (rc == CURLE_OK) return toolkit::Error();
  const std::string step = FailedStep(rc, steps.last, connectedAfter > 0, where, settings, m);
  // Masking runs over the finished text, so it also covers whatever libcurl put into detail.
  return toolkit::Error(WithoutSecret("mail: " + step + " failed: " + Describe(rc, detail), settings.Password));
}

}  // namespace mail
