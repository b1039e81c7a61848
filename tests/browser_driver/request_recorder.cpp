/*
 * Runs a recording HTTP proxy on loopback and turns what it saw into corpus lines. One thread
 * accepts connections and gives each its own thread, which reads a single request, forwards it,
 * relays the answer and then appends the request to a list. One mutex guards both that list and
 * the list of threads. Writing a corpus works on a copy of the requests and renders them one by
 * one: secrets are cut out first, then ids and times are marked. Session numbers follow the
 * rendering order, so the lines of one corpus must share one session list.
 */
#include "browser_driver/request_recorder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "toolkit/json.h"

namespace browser_driver {

namespace {

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char can hold for bytes above 0x7F.
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t\r");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

bool SendAll(int fd, const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    // send may take only a part of the data, so the loop goes on from `sent`. MSG_NOSIGNAL turns a
    // peer that has gone away into an error return; without it SIGPIPE could end the whole test
    // process.
    ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// Reads into `buf` until it holds `want` bytes or the peer closes; false on an error or a close before.
bool ReadUntil(int fd, std::string& buf, size_t want) {
  char chunk[16384];
  while (buf.size() < want) {
    ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    // 0 is a close by the peer, a negative value an error or an expired timeout. What arrived
    // before stays in `buf`, which Serve relies on when it reads an answer up to the close.
    if (n <= 0) return false;
    buf.append(chunk, static_cast<size_t>(n));
  }
  return true;
}

// Reads until the header block ends; the offset after it, or npos.
size_t ReadHead(int fd, std::string& buf) {
  char chunk[16384];
  for (;;) {
    // The whole buffer is searched each round, so a terminator split over two receives is still
    // found.
    size_t end = buf.find("\r\n\r\n");
    // The buffer may already hold the first bytes of the body after this offset; they stay there
    // for the caller.
    if (end != std::string::npos) return end + 4;
    // Gives up on a header block that has not ended after 1 MiB (1 << 20 = 1048576 bytes), so the
    // buffer cannot grow without end.
    if (buf.size() > (1u << 20)) return std::string::npos;
    ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::string::npos;
    buf.append(chunk, static_cast<size_t>(n));
  }
}

void Timeouts(int fd) {
  // 120 seconds for each single blocking receive or send, not for the exchange as a whole. An
  // expired wait shows up as a failed call in the read and send helpers, so a silent peer cannot
  // hold a thread forever.
  timeval tv{120, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// A JSON string.
std::string Json(const std::string& s) {
  std::string out = "\"";
  // Unsigned, so that bytes of 0x80 and above don't compare as less than 0x20: they are copied as
  // they are and UTF-8 text stays readable.
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\u%04x", c);
          out += hex;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

// A body that is text (valid UTF-8 without NUL bytes) is written as it is, any other as its size.
bool IsText(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length of the sequence: 0xE2 >> 4 is 14, so three bytes. A
    // continuation byte in lead position matches no case and gives 0, which makes the body binary.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // The size check comes before the continuation bytes are read, so a sequence cut off at the
    // end counts as binary and is not read past the end.
    if (n == 0 || c == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
    i += n;
  }
  return true;
}

std::string BodyText(const std::string& body) {
  return IsText(body) ? RequestRecorder::Normalized(body) : "<binary " + std::to_string(body.size()) + " bytes>";
}

// The value of `key` in a header value such as `multipart/form-data; boundary=x` or a
// Content-Disposition, "" when missing.
std::string Parameter(const std::string& value, const std::string& key) {
  std::smatch m;
  // The key must stand at the start or after a semicolon or white space. Otherwise looking for
  // name would also find the end of filename in a Content-Disposition. The key goes into the
  // pattern unescaped, so it has to be a plain word.
  if (!std::regex_search(value, m, std::regex("(?:^|[;\\s])" + key + "=(\"([^\"]*)\"|[^;\\s]*)", std::regex::icase)))
    return std::string();
  // Group 2 is the inside of a quoted value and also matches when that is empty; group 1 would
  // include the quotes. An unquoted value such as boundary=x leaves group 2 unmatched.
  return m[2].matched ? m[2].str() : m[1].str();
}

}  // namespace

std::string RecordedRequest::Application() const {
  // Any number of leading slashes is skipped. For /rud-ev/acl/saveuser, b is 1 and e is 7, so the
  // segment is the 6 characters rud-ev. The comparison below is exact, case included, and
  // WriteCorpora repeats the same list of names.
  size_t b = path.find_first_not_of('/');
  if (b == std::string::npos) return "main";
  size_t e = path.find('/', b);
  std::string first = path.substr(b, e == std::string::npos ? std::string::npos : e - b);
  for (const char* app : {"main", "web-cb", "rud-ev", "duv-ev"})
    if (first == app) return first;
  return "main";  // the portal answers what no application claims
}

RequestRecorder::RequestRecorder(int upstreamPort) : upstream_(upstreamPort) {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  int on = 1;
  ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  // The port stays 0, which lets the system choose a free one; getsockname reads it back below.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener_, 64) != 0) {
    ::close(listener_);
    // Marks the recorder as not listening: port_ stays 0, no thread starts, and the destructor
    // skips the socket.
    listener_ = -1;
    return;
  }
  socklen_t n = sizeof a;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &n);
  port_ = ntohs(a.sin_port);
  // Started last, because the thread uses listener_, and from the constructor's body, because the
  // mutex and lists it uses are declared after acceptor_ and would not yet exist in the
  // initializer list.
  acceptor_ = std::thread([this] { Accept(); });
}

RequestRecorder::~RequestRecorder() {
  // The order matters. The flag and the shutdown wake the acceptor out of accept, and the join
  // makes sure that no thread is added any more. Only then is the descriptor closed, so its number
  // cannot be reused while the acceptor still waits on it.
  stopping_ = true;
  if (listener_ >= 0) ::shutdown(listener_, SHUT_RDWR);
  if (acceptor_.joinable()) acceptor_.join();
  if (listener_ >= 0) ::close(listener_);
  std::vector<std::thread> threads;
  {
    // The threads are moved out under the lock but joined without it: Serve needs the same mutex
    // to record its request, so joining while holding it would deadlock.
    std::lock_guard<std::mutex> lock(mutex_);
    threads.swap(connections_);
  }
  for (auto& t : threads) t.join();
}

// The flags are meant for a shell command line: the single quotes keep the shell from taking < and
// > as redirections. The port is 0 if the constructor could not listen.
std::string RequestRecorder::ChromiumFlags() const {
  // "<-loopback>" takes loopback addresses off the list of hosts the browser reaches directly.
  return "--proxy-server=http://127.0.0.1:" + std::to_string(port_) + " --proxy-bypass-list='<-loopback>'";
}

void RequestRecorder::Accept() {
  while (!stopping_) {
    int client = ::accept(listener_, nullptr, nullptr);
    if (client < 0) {
      if (errno == EINTR) continue;
      return;  // the listener was shut down
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // The lambda owns the client socket and closes it after Serve, so each early return there
    // needs no cleanup. Finished threads stay in the list until the destructor joins them.
    connections_.emplace_back([this, client] {
      Serve(client);
      ::close(client);
    });
  }
}

// Handles one connection from request to answer. A request that is refused or arrives incomplete
// is not recorded; one that was read whole is recorded even if the server gave no answer, with
// status 0.
void RequestRecorder::Serve(int client) {
  Timeouts(client);
  std::string in;
  size_t headEnd = ReadHead(client, in);
  if (headEnd == std::string::npos) return;
  std::istringstream head(in.substr(0, headEnd));
  std::string line;
  std::getline(head, line);
  std::istringstream first(line);
  RecordedRequest r;
  std::string target, version;
  first >> r.method >> target >> version;
  // CONNECT asks for a tunnel, whose content could not be recorded, so it is refused.
  if (r.method == "CONNECT" || target.empty()) {
    SendAll(client, "HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    return;
  }
  // The absolute form the browser sends a proxy becomes the server's origin form.
  int upstream = upstream_;
  if (target.rfind("http://", 0) == 0) {
    size_t slash = target.find('/', 7);
    std::string host = target.substr(7, slash == std::string::npos ? std::string::npos : slash - 7);
    const size_t colon = host.find(':');
    if (colon != std::string::npos) {
      const int named = std::atoi(host.c_str() + colon + 1);
      // A port outside 1 to 65535 leaves the constructor's port in place; it would not fit the 16
      // bits it is cast to for the connection.
      if (named > 0 && named < 65536) upstream = named;
    }
    host = host.substr(0, colon);
    // Only the test's own server is reached: the browser's own calls elsewhere are refused unrecorded.
    if (host != "127.0.0.1" && host != "localhost") {
      SendAll(client, "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      return;
    }
    target = slash == std::string::npos ? "/" : target.substr(slash);
  }
  size_t q = target.find('?');
  r.path = target.substr(0, q);
  r.query = q == std::string::npos ? std::string() : target.substr(q + 1);
  size_t length = 0;
  std::string forward = r.method + " " + target + " HTTP/1.1\r\n";
  while (std::getline(head, line)) {
    // getline splits at the line feed only, so the carriage return is still there.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) break;
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string key = Lower(Trim(line.substr(0, colon))), value = Trim(line.substr(colon + 1));
    // These headers concern only the connection to the proxy. They are neither forwarded nor
    // recorded; a single Connection: close takes their place below.
    if (key == "proxy-connection" || key == "connection" || key == "keep-alive") continue;
    if (key == "content-length") length = static_cast<size_t>(std::strtoull(value.c_str(), nullptr, 10));
    if (key == "content-type") r.contentType = value;
    if (key == "cookie") r.cookie = value;
    r.headers.emplace_back(line.substr(0, colon), value);
    forward += line + "\r\n";
  }
  // The answer is read until the server closes, so the server must be told to close. With a
  // kept-alive connection the read would last until the timeout.
  forward += "Connection: close\r\n\r\n";
  // `in` starts with the header block and may already hold part of the body, so the wanted size
  // counts from the start of the block. If the client closes early, nothing is forwarded.
  if (!ReadUntil(client, in, headEnd + length)) return;
  r.body = in.substr(headEnd, length);
  r.parts = PartsOf(r.contentType, r.body);

  int server = ::socket(AF_INET, SOCK_STREAM, 0);
  Timeouts(server);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(upstream));
  std::string answer;
  if (::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && SendAll(server, forward + r.body)) {
    // The wanted size can never be reached, so this returns false even after a complete answer.
    // The result is therefore ignored and the text collected in `answer` is what counts.
    ReadUntil(server, answer, std::string::npos);  // the server closes after its answer
  }
  ::close(server);
  size_t answerHead = answer.find("\r\n\r\n");
  // Covers a failed connect, a failed send and an answer that broke off within its headers. The
  // request keeps status 0 while the browser gets the 502.
  if (answerHead == std::string::npos) {
    SendAll(client, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  } else {
    std::istringstream status(answer.substr(0, answer.find("\r\n")));
    std::string httpVersion;
    status >> httpVersion >> r.status;
    // The answer goes back with "Connection: close": the browser opens a new connection for the next.
    std::string out;
    std::istringstream lines(answer.substr(0, answerHead));
    bool firstLine = true;
    while (std::getline(lines, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty()) continue;
      // The status line gets an empty key, so it is never taken for one of the headers to drop.
      std::string key = firstLine ? std::string() : Lower(Trim(line.substr(0, line.find(':'))));
      firstLine = false;
      if (key == "connection" || key == "keep-alive" || key == "proxy-connection") continue;
      out += line + "\r\n";
    }
    out += "Connection: close\r\n\r\n";
    SendAll(client, out + answer.substr(answerHead + 4));
  }
  // Recorded after the answer was sent but before the caller closes the client socket: a client
  // that reads until the close finds its request in Requests() afterwards.
  std::lock_guard<std::mutex> lock(mutex_);
  requests_.push_back(std::move(r));
}

std::vector<RecordedRequest> RequestRecorder::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Returns a copy made under the lock, so callers can go through it while other connections are
  // still being recorded.
  return requests_;
}

std::vector<RecordedPart> RequestRecorder::PartsOf(const std::string& contentType, const std::string& body) {
  std::vector<RecordedPart> parts;
  // Anything but a multipart type gives an empty list, which CorpusLine takes as the sign to write
  // the body whole.
  if (Lower(contentType).rfind("multipart/", 0) != 0) return parts;
  std::string boundary = Parameter(contentType, "boundary");
  if (boundary.empty()) return parts;
  const std::string delimiter = "--" + boundary;
  size_t at = body.find(delimiter);
  while (at != std::string::npos) {
    size_t start = at + delimiter.size();
    if (body.compare(start, 2, "--") == 0) break;  // the closing delimiter
    start = body.find("\r\n", start);
    if (start == std::string::npos) break;
    start += 2;
    // The line break before a delimiter belongs to the delimiter, not to the part, so a body sent
    // as 2026 and a line break is kept as 2026. A last part without a delimiter after it is
    // dropped.
    size_t next = body.find("\r\n" + delimiter, start);
    if (next == std::string::npos) break;
    size_t headEnd = body.find("\r\n\r\n", start);
    RecordedPart p;
    // A header end beyond the next delimiter belongs to a later part; this one is then kept with
    // empty fields.
    if (headEnd != std::string::npos && headEnd < next) {
      std::istringstream lines(body.substr(start, headEnd - start));
      for (std::string line; std::getline(lines, line);) {
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string key = Lower(Trim(line.substr(0, colon))), value = Trim(line.substr(colon + 1));
        if (key == "content-disposition") {
          p.name = Parameter(value, "name");
          p.fileName = Parameter(value, "filename");
        } else if (key == "content-type") {
          p.contentType = value;
        }
      }
      p.body = body.substr(headEnd + 4, next - headEnd - 4);
    }
    parts.push_back(std::move(p));
    // Skips the line break, so `at` points at the dashes of the next delimiter, as it did on the
    // first round.
    at = next + 2;
  }
  return parts;
}

namespace {

// File parts up to this size keep their bytes in the corpus.
constexpr size_t kKeptPartBytes = 4u << 20;

bool IsSecretKey(const std::string& key) {
  const std::string k = Lower(key);
  return k.find("password") != std::string::npos || k.find("secret") != std::string::npos;
}

bool Digit(char c) { return c >= '0' && c <= '9'; }
bool Hex(char c) { return Digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool Word(char c) { return Digit(c) || std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }

// Whether `text` at `at` holds the shape: 'd' a digit, 'x' a hex digit, any other character itself.
bool Shape(const std::string& text, size_t at, const char* shape) {
  // The end of the text counts as a mismatch. As d and x are placeholders, a shape cannot ask for
  // these two letters themselves.
  for (size_t i = 0; shape[i]; ++i) {
    if (at + i >= text.size()) return false;
    const char c = text[at + i];
    if (shape[i] == 'd' ? !Digit(c) : shape[i] == 'x' ? !Hex(c) : c != shape[i]) return false;
  }
  return true;
}

// The markers of run-dependent values, tried at a word's start (longest first).
struct MarkerShape {
  const char* shape;
  const char* marker;
};
// The order matters where one shape begins another. With dddd-dd-dd ahead of the longer forms,
// 2026-12-30 03:15:22 would come out as two markers instead of one.
const MarkerShape kShapes[] = {
    {"xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx", "<uuid>"},
    {"xxxxxxxxxxxxxxxxxxxxxxxx", "<objectid>"},
    {"dddd-dd-ddTdd:dd:dd", "<time>"},  // the rest of the time (fraction, zone) is eaten below
    {"dddd-dd-dd dd:dd:dd", "<time>"},
    {"dddd-dd-ddTdd:dd", "<time>"},
    {"dddd-dd-dd", "<time>"},
    {"dd/dd/dddd", "<time>"},
    {"d/dd/dddd", "<time>"},
    {"dd/d/dddd", "<time>"},
    {"d/d/dddd", "<time>"},
    {"dd:dd:dd", "<time>"},
    {"1dddddddddddd", "<time>"},  // milliseconds since 1970
};

// Ids, dates and times of a text replaced by their markers (a scan, not a regular expression: bodies
// may be megabytes long).
std::string Marked(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    // Shapes are tried only where the character before is no letter, digit or underscore, so
    // digits inside a longer name are left alone.
    if (i == 0 || !Word(text[i - 1])) {
      bool done = false;
      for (const MarkerShape& m : kShapes) {
        const size_t n = std::strlen(m.shape);
        if (!Shape(text, i, m.shape)) continue;
        size_t end = i + n;
        // Only shapes with a time of day can have a fraction or zone. For 2026-12-30T03:15:22.123Z
        // the shape covers 19 characters, the fraction moves the end to 23 and the Z to 24, so one
        // marker replaces it all.
        if (m.marker == std::string("<time>") && std::strchr(m.shape, ':')) {
          if (end < text.size() && text[end] == '.')
            for (++end; end < text.size() && Digit(text[end]);) ++end;
          if (end < text.size() && text[end] == 'Z') ++end;
          else if (Shape(text, end, "+dd:dd") || Shape(text, end, "-dd:dd")) end += 6;
        }
        // Goes on to the next shape: of 25 hex digits in a row the first 24 fit the object id, but
        // the 25th shows that it is something else.
        if (end < text.size() && Word(text[end])) continue;  // part of a longer word
        out += m.marker;
        i = end;
        done = true;
        break;
      }
      if (done) continue;
    }
    out += text[i++];
  }
  return out;
}

// Password values of a JSON text ("...password...": "x") and of a form (password=x) as "<secret>".
std::string WithoutSecrets(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  const bool form = !text.empty() && text[0] != '{' && text[0] != '[';
  if (form) {
    size_t from = 0;
    // <= lets a text that ends in & go through one more round with an empty pair, which ends the
    // loop.
    while (from <= text.size()) {
      size_t amp = text.find('&', from);
      std::string pair = text.substr(from, amp == std::string::npos ? std::string::npos : amp - from);
      size_t eq = pair.find('=');
      if (eq != std::string::npos && IsSecretKey(pair.substr(0, eq))) pair = pair.substr(0, eq + 1) + "<secret>";
      out += pair;
      if (amp == std::string::npos) break;
      out += '&';
      from = amp + 1;
    }
    return out;
  }
  return RequestRecorder::ReplaceJsonStrings(text, IsSecretKey, [](const std::string&) { return std::string("\"<secret>\""); });
}

}  // namespace

std::string RequestRecorder::ReplaceJsonStrings(const std::string& text,
                                                const std::function<bool(const std::string&)>& selects,
                                                const std::function<std::string(const std::string&)>& replace) {
  // Each string is read whole; a string followed by ':' is a key, and the string value right after a
  // selected key is replaced.
  std::string out;
  out.reserve(text.size());
  bool selectedNext = false;
  for (size_t i = 0; i < text.size();) {
    if (text[i] != '"') {
      // A number, bracket or comma after a selected key ends the selection, so a later string is
      // not mistaken for that key's value.
      if (text[i] != ':' && !std::isspace(static_cast<unsigned char>(text[i]))) selectedNext = false;
      out += text[i++];
      continue;
    }
    // A backslash skips the character after it, so an escaped quote does not end the string. That
    // step can run past the end of an unfinished string, hence the clamp to the text's size.
    size_t end = i + 1;
    while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
    end = std::min(end + 1, text.size());
    const std::string literal = text.substr(i, end - i);
    size_t after = end;
    while (after < text.size() && std::isspace(static_cast<unsigned char>(text[after]))) ++after;
    if (selectedNext) {
      out += replace(literal);
      selectedNext = false;
    } else {
      out += literal;
      if (after < text.size() && text[after] == ':')
        selectedNext = selects(literal.size() >= 2 ? literal.substr(1, literal.size() - 2) : literal);
    }
    i = end;
  }
  return out;
}

std::string RequestRecorder::Normalized(const std::string& text) { return Marked(WithoutSecrets(text)); }

std::string RequestRecorder::CorpusLine(const RecordedRequest& r, std::vector<std::string>& sessions) {
  std::string session = "<none>";
  if (!r.cookie.empty()) {
    auto it = std::find(sessions.begin(), sessions.end(), r.cookie);
    // insert returns the position of the new entry, so known and new cookies are numbered alike:
    // the second distinct cookie is at index 1 and becomes <session 2>. The cookie itself is not
    // written.
    if (it == sessions.end()) it = sessions.insert(sessions.end(), r.cookie);
    session = "<session " + std::to_string(it - sessions.begin() + 1) + ">";
  }
  std::string line = "{\"method\":" + Json(r.method) + ",\"path\":" + Json(Normalized(r.path)) +
                     ",\"query\":" + Json(Normalized(r.query)) + ",\"contentType\":" +
                     Json(std::regex_replace(r.contentType, std::regex("boundary=.*"), "boundary=<boundary>")) +
                     ",\"session\":" + Json(session);
  if (r.parts.empty()) {
    line += ",\"body\":" + Json(BodyText(r.body));
  } else {
    line += ",\"parts\":[";
    for (size_t i = 0; i < r.parts.size(); ++i) {
      const RecordedPart& p = r.parts[i];
      // Text parts are normalized like a plain body, while names are written as sent. A binary
      // part of 5 MiB is above the limit and appears only as its size, without base64.
      line += std::string(i ? "," : "") + "{\"name\":" + Json(p.name) + ",\"fileName\":" + Json(p.fileName) +
              ",\"contentType\":" + Json(p.contentType) + ",\"body\":" + Json(BodyText(p.body));
      // The bytes of a file part (a workbook, a picture) are kept too, so that the upload can be sent again.
      if (!IsText(p.body) && p.body.size() <= kKeptPartBytes) line += ",\"base64\":" + Json(toolkit::Base64Encode(p.body));
      line += "}";
    }
    line += "]";
  }
  return line + ",\"status\":" + std::to_string(r.status) + "}";
}

bool RequestRecorder::WriteCorpus(const std::string& file) const {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  std::vector<std::string> sessions;
  for (const RecordedRequest& r : Requests()) out << CorpusLine(r, sessions) << "\n";
  // False if the file could not be opened. With nothing recorded the file is made empty and the
  // result is true.
  return static_cast<bool>(out);
}

bool RequestRecorder::WriteCorpora(const std::string& folder, const std::string& name) const {
  return WriteCorpora(Requests(), folder, name);
}

bool RequestRecorder::WriteCorpora(const std::vector<RecordedRequest>& requests, const std::string& folder,
                                   const std::string& name) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> corpora;
  for (const char* app : {"main", "web-cb", "rud-ev", "duv-ev"}) corpora[app];  // an application no page called: empty
  // Shared by all applications, so a cookie has the same number in each of their files.
  std::vector<std::string> sessions;
  for (const RecordedRequest& r : requests) corpora[r.Application()] += CorpusLine(r, sessions) + "\n";
  bool ok = true;
  for (const auto& [app, text] : corpora) {
    // With an error code create_directories does not throw; a folder that could not be made shows
    // up as a failed stream below. The loop still goes on to the other applications.
    std::error_code ec;
    fs::create_directories(fs::path(folder) / app, ec);
    std::ofstream out(fs::path(folder) / app / (name + ".jsonl"), std::ios::binary | std::ios::trunc);
    out << text;
    ok = ok && static_cast<bool>(out);
  }
  return ok;
}

}  // namespace browser_driver
