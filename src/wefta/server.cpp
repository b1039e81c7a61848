// The network side of the server: listener, connections, request reading and answer writing on Asio.
#include "wefta/server.h"

#include <sched.h>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/optional.hpp>

#include <sys/socket.h>

#include <charconv>
#include <chrono>
#include <span>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "toolkit/format.h"
#include "wefta/memory_policy.h"
#include "wefta/multipart.h"
#include "wefta/sniff.h"

namespace beast = boost::beast;
namespace http = beast::http;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace wefta {

namespace {

// The answer of one request, held until the handler is done and then written as one message.
class ConnWriter : public ResponseWriter {
 public:
  // A text handed over at least this long is kept as it is; a shorter one is copied like any write,
  // except as the answer's first piece, which is kept from kOwnedFirst on (a rendered page goes to the
  // socket as the render left it).
  static constexpr size_t kOwnedPiece = 64 << 10;
  static constexpr size_t kOwnedFirst = 4 << 10;

  Header& Headers() override {
    if (sent_) {
      dead_.Clear();
      return dead_;
    }
    return headers_;
  }
  void WriteHeader(int status) override {
    if (sent_) return;
    status_ = status;
    sent_ = true;
  }
  std::pair<size_t, toolkit::Error> Write(std::string_view bytes) override {
    if (!sent_) WriteHeader(200);
    if (!bodyAllowed()) return {0, toolkit::Error("http: request method or response status code does not allow body")};
    if (!filePath_.empty()) return {0, toolkit::Error("http: answer already holds a file")};
    if (pieces_.empty() || lastOwned_) {
      // The first piece takes the room kept from the connection's last answer.
      if (pieces_.empty()) {
        pieces_.push_back(std::move(spare_));
        pieces_.back().assign(bytes.data(), bytes.size());
        spare_ = std::string();
      } else {
        pieces_.emplace_back(bytes);
      }
      lastOwned_ = false;
    } else {
      pieces_.back().append(bytes.data(), bytes.size());
    }
    size_ += bytes.size();
    return {bytes.size(), toolkit::Error()};
  }
  std::pair<size_t, toolkit::Error> WriteOwned(std::string&& bytes) override {
    if (bytes.size() < (pieces_.empty() ? kOwnedFirst : kOwnedPiece)) return Write(bytes);
    if (!sent_) WriteHeader(200);
    if (!bodyAllowed()) return {0, toolkit::Error("http: request method or response status code does not allow body")};
    if (!filePath_.empty()) return {0, toolkit::Error("http: answer already holds a file")};
    size_t n = bytes.size();
    pieces_.push_back(std::move(bytes));
    lastOwned_ = true;
    size_ += n;
    return {n, toolkit::Error()};
  }
  std::pair<size_t, toolkit::Error> WriteHeld(const std::vector<std::string_view>& pieces,
                                              std::shared_ptr<const void> keep) override {
    if (!sent_) WriteHeader(200);
    if (!bodyAllowed()) return {0, toolkit::Error("http: request method or response status code does not allow body")};
    if (!filePath_.empty()) return {0, toolkit::Error("http: answer already holds a file")};
    size_t n = 0;
    for (std::string_view p : pieces) {
      if (p.empty()) continue;
      held_.push_back(HeldRun{pieces_.size(), p});
      n += p.size();
    }
    if (n == 0) return {0, toolkit::Error()};
    keep_.push_back(std::move(keep));
    lastOwned_ = true;  // what is written next starts a piece of its own, behind these
    size_ += n;
    return {n, toolkit::Error()};
  }
  bool SendFile(const std::string& path, uint64_t offset, uint64_t length) override {
    if (offset != 0 || size_ != 0) return false;
    beast::error_code ec;
    uint64_t size = 0;
    {
      beast::file f;
      f.open(path.c_str(), beast::file_mode::scan, ec);
      if (ec) return false;
      size = f.size(ec);
      if (ec || size != length) return false;
    }
    if (!sent_) WriteHeader(200);
    filePath_ = path;
    return true;
  }
  bool HeaderSent() const override { return sent_; }
  bool Discard() override {
    headers_.Clear();
    status_ = 200;
    sent_ = false;
    pieces_.clear();
    held_.clear();
    keep_.clear();
    lastOwned_ = false;
    size_ = 0;
    filePath_.clear();
    return true;
  }
  bool bodyAllowed() const { return !((status_ >= 100 && status_ < 200) || status_ == 204 || status_ == 304); }

  // The body's first bytes, as many as content sniffing looks at: the first piece itself when it
  // holds them (or is the whole body), else gathered into `scratch`.
  std::string_view Head(std::string& scratch) const {
    constexpr size_t kSniffed = 512;
    if (held_.empty()) {
      if (pieces_.empty()) return {};
      if (pieces_.size() == 1 || pieces_.front().size() >= kSniffed) return pieces_.front();
    }
    scratch.clear();
    EachPiece(pieces_, held_, [&](std::string_view p) {
      if (scratch.size() < kSniffed) scratch.append(p.substr(0, kSniffed - scratch.size()));
    });
    return scratch;
  }

  // A run of held bytes (WriteHeld), standing after the first `after` pieces of the body's own.
  struct HeldRun {
    size_t after;
    std::string_view bytes;
  };
  // The body's bytes in order, the pieces of its own and the held runs between them.
  template <class F>
  static void EachPiece(const std::vector<std::string>& own, const std::vector<HeldRun>& held, F&& f) {
    size_t h = 0;
    for (size_t i = 0; i <= own.size(); ++i) {
      while (h < held.size() && held[h].after == i) f(held[h++].bytes);
      if (i < own.size() && !own[i].empty()) f(std::string_view(own[i]));
    }
  }

  Header headers_, dead_;
  int status_ = 200;
  bool sent_ = false;
  std::vector<std::string> pieces_;  // the body's own pieces, in order
  std::vector<HeldRun> held_;        // the held runs between them
  std::vector<std::shared_ptr<const void>> keep_;  // what the held runs point into
  std::string spare_;                // a small first piece's room from the last answer
  bool lastOwned_ = false;           // the last piece was handed over and is not appended to
  size_t size_ = 0;                  // of the body
  std::string filePath_;
};

// The room a connection gives the parser for one request's line and fields (Beast keeps each field
// in an allocation of its own): taken from the front, all given back at once when the next request's
// parser starts. What does not fit comes from the heap as before.
class HeaderArena {
 public:
  void* Take(size_t n, size_t align) {
    size_t at = (used_ + align - 1) & ~(align - 1);
    if (align <= alignof(std::max_align_t) && at + n <= sizeof bytes_) {
      used_ = at + n;
      return bytes_ + at;
    }
    return ::operator new(n);
  }
  void Give(void* p) {
    if (p < static_cast<void*>(bytes_) || p >= static_cast<void*>(bytes_ + sizeof bytes_)) ::operator delete(p);
  }
  // Only once no allocation of the arena is in use.
  void Reset() { used_ = 0; }

 private:
  alignas(std::max_align_t) char bytes_[2048];
  size_t used_ = 0;
};

template <class T>
struct ArenaAllocator {
  using value_type = T;
  HeaderArena* arena;
  explicit ArenaAllocator(HeaderArena* a) noexcept : arena(a) {}
  template <class U>
  ArenaAllocator(const ArenaAllocator<U>& o) noexcept : arena(o.arena) {}
  T* allocate(size_t n) { return static_cast<T*>(arena->Take(n * sizeof(T), alignof(T))); }
  void deallocate(T* p, size_t) noexcept { arena->Give(p); }
  template <class U>
  bool operator==(const ArenaAllocator<U>& o) const noexcept { return arena == o.arena; }
  template <class U>
  bool operator!=(const ArenaAllocator<U>& o) const noexcept { return arena != o.arena; }
};

using RequestParser = http::parser<true, http::buffer_body, ArenaAllocator<char>>;

// The cores this process may run on (its CPU affinity, as taskset or a container's cpuset leave it);
// the machine's count when that cannot be read.
int UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  return static_cast<int>(std::thread::hardware_concurrency());
}

// The Date header, formatted once a second per thread.
const std::string& DateNow() {
  thread_local time_t last = 0;
  thread_local std::string text;
  time_t now = std::time(nullptr);
  if (now != last) {
    last = now;
    text = HttpDate(now);
  }
  return text;
}

// An answer's field goes out as one line: a line break or a zero byte in its value (a file name or a
// text from the request, say) would end the field there and let the rest pass as fields or a body of
// its own. Each becomes a space, so the field keeps its place and the answer its shape; a value without
// one is handed on as it is.
std::string_view OneLineValue(std::string_view value, std::string& scratch) {
  constexpr std::string_view kBreaks("\r\n\0", 3);
  size_t at = value.find_first_of(kBreaks);
  if (at == std::string_view::npos) return value;
  scratch.assign(value);
  for (; at != std::string::npos; at = scratch.find_first_of(kBreaks, at + 1)) scratch[at] = ' ';
  return scratch;
}

template <class Res>
void CopyHeaders(const Header& h, Res& res) {
  std::string scratch;
  for (const auto& [k, v] : h.Fields()) res.insert(k, OneLineValue(v, scratch));
}

// A connection's socket, on its context's own executor (no type-erased executor, no strand: a
// connection has one operation under way at a time, so its handlers never run at once).
using Socket = asio::basic_stream_socket<tcp, asio::io_context::executor_type>;

int64_t SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A connection's time-out as the sweep sees it: the moment by which its operation under way must be
// done, whether that operation is a write, and its socket. Setting the moment is two stores; the
// sweep, a single timer of the server, shuts the socket down once the moment has passed, which ends
// the operation with an error that its own handler sees. A write that stalled is dropped with a reset
// (the socket lingers for no time, so its close discards what is still queued): a client that stopped
// reading learns at once that the answer ended, rather than after it has read all the sockets held.
struct Watched {
  std::atomic<int64_t> deadlineNs{INT64_MAX};
  std::atomic<bool> writing{false};
  int fd = -1;
  Watched* prev = nullptr;
  Watched* next = nullptr;
  bool listed = false;
};

// Every watched connection of the server, under one lock taken when a connection starts and ends
// and by the sweep, never per request.
class Watchlist {
 public:
  void Add(Watched* w, int fd) {
    std::lock_guard lock(mu_);
    w->fd = fd;
    w->next = head_;
    w->prev = nullptr;
    if (head_) head_->prev = w;
    head_ = w;
    w->listed = true;
  }
  // Before the socket closes, so that the sweep never shuts down a descriptor that another socket
  // took over.
  void Remove(Watched* w) {
    std::lock_guard lock(mu_);
    if (!w->listed) return;
    if (w->prev) w->prev->next = w->next;
    if (w->next) w->next->prev = w->prev;
    if (head_ == w) head_ = w->next;
    w->listed = false;
  }
  // Shuts down the socket of every connection whose moment has passed.
  void Sweep(int64_t nowNs) {
    std::lock_guard lock(mu_);
    for (Watched* w = head_; w; w = w->next) {
      if (w->deadlineNs.load(std::memory_order_relaxed) > nowNs) continue;
      w->deadlineNs.store(INT64_MAX, std::memory_order_relaxed);
      if (w->writing.load(std::memory_order_relaxed)) {
        const ::linger reset{1, 0};
        ::setsockopt(w->fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
      }
      ::shutdown(w->fd, SHUT_RDWR);
    }
  }

 private:
  std::mutex mu_;
  Watched* head_ = nullptr;
};

// How often the sweep looks: a time-out is acted on at most this much after its moment.
constexpr auto kSweepEvery = std::chrono::milliseconds(250);

}  // namespace

struct Server::Impl {
  // Bytes of the bodies reserved by connections; first, so it outlives the connections that the
  // contexts' destruction ends.
  std::atomic<uint64_t> inFlightBody{0};
  // The connections' time-outs; before the contexts for the same reason.
  Watchlist watched;
  // Shared: one context run by every thread, any free thread serves any connection. Pinned: one
  // context per thread, a connection stays on its thread.
  std::vector<std::unique_ptr<asio::io_context>> contexts;
  std::optional<asio::steady_timer> sweep;
  // Hands the allocator's freed pages back once the server has gone quiet (run by the sweep).
  IdleTrim idleTrim;
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> work;
  std::optional<tcp::acceptor> acceptor;
  std::atomic<size_t> next{0};
  std::optional<asio::ssl::context> tls;  // set when listening with TLS
  bool pinned = false;
  int threadCount = 0;
  std::vector<std::thread> threads;
  std::atomic<int> port{0};
  std::atomic<bool> closing{false};

  // Reserves `n` bytes of the in-flight budget; false (nothing reserved) when that would pass `limit`.
  bool ReserveBody(uint64_t n, uint64_t limit) {
    uint64_t cur = inFlightBody.load();
    do {
      if (n > limit || cur > limit - n) return false;
    } while (!inFlightBody.compare_exchange_weak(cur, cur + n));
    return true;
  }
  void ReleaseBody(uint64_t n) { inFlightBody.fetch_sub(n); }

  std::mutex mu;
  std::condition_variable cv;
  bool started = false;
  bool stopRequested = false;
  bool stopDelivered = false;
  bool closed = false;
  std::thread stopTimer;

  Impl(int threads, bool pin) : pinned(pin), threadCount(threads) {
    if (pinned) {
      for (int i = 0; i < threads; ++i) contexts.push_back(std::make_unique<asio::io_context>(1));
    } else {
      contexts.push_back(std::make_unique<asio::io_context>(threads));
    }
  }
  asio::io_context& First() { return *contexts.front(); }
  asio::io_context& Next() { return *contexts[next.fetch_add(1) % contexts.size()]; }

  void Sweep() {
    sweep->expires_after(kSweepEvery);
    sweep->async_wait([this](beast::error_code ec) {
      if (ec || closing.load()) return;
      watched.Sweep(SteadyNs());
      if (idleTrim.Tick())  // every request thread gives back its arena's free end as well
        ReleasePoolFreedMemory(threadCount, !pinned, [this](int i, std::function<void()> task) {
          asio::post(*contexts[static_cast<size_t>(i) % contexts.size()], std::move(task));
        });
      Sweep();
    });
  }
};

namespace {

// True for the parser's errors that mean the request itself is malformed (a bad request line, header,
// length or chunk), which are answered with 400 before the connection closes.
bool Malformed(const beast::error_code& ec) {
  if (ec.category() != make_error_code(http::error::bad_method).category()) return false;
  return ec.value() >= static_cast<int>(http::error::bad_line_ending) &&
         ec.value() <= static_cast<int>(http::error::multiple_content_length);
}

// One connection. Stream is the socket, or an ssl_stream over it for TLS.
template <class Stream>
class Conn : public std::enable_shared_from_this<Conn<Stream>>, private Watched {
  static constexpr bool kTls = !std::is_same_v<Stream, Socket>;
  using std::enable_shared_from_this<Conn<Stream>>::shared_from_this;

 public:
  template <class... Extra>
  Conn(Socket&& socket, Server* server, Server::Impl* impl, Extra&... extra)
      : stream_(std::move(socket), extra...), server_(server), impl_(impl), limits_(server->Limits) {
    beast::error_code ec;
    auto ep = Lowest().remote_endpoint(ec);
    if (!ec) {
      std::string ip = ep.address().to_string();
      if (ep.address().is_v6()) {
        auto v6 = ep.address().to_v6();
        ip = v6.is_v4_mapped() ? asio::ip::make_address_v4(asio::ip::v4_mapped, v6).to_string() : "[" + ip + "]";
      }
      remote_ = ip + ":" + std::to_string(ep.port());
    }
    Lowest().set_option(tcp::no_delay(true), ec);
    // A plain connection writes an answer at once as far as the socket takes it (write_some returns
    // would_block instead of waiting); the asynchronous operations are unaffected.
    if constexpr (!kTls) Lowest().non_blocking(true, ec);
    impl_->watched.Add(this, Lowest().native_handle());
  }

  ~Conn() {
    impl_->watched.Remove(this);
    ReleaseReserved();
  }

  void Run() {
    asio::dispatch(stream_.get_executor(), beast::bind_front_handler(&Conn::Begin, shared_from_this()));
  }

 private:
  Socket& Lowest() { return beast::get_lowest_layer(stream_); }

  // The operation about to start must be done within `d` (or by the moment `at`); `write` for a write,
  // which the sweep drops with a reset.
  void ExpiresAfter(std::chrono::steady_clock::duration d, bool write = false) {
    ExpiresAt(std::chrono::steady_clock::now() + d, write);
  }
  void ExpiresAt(std::chrono::steady_clock::time_point at, bool write = false) {
    writing.store(write, std::memory_order_relaxed);
    deadlineNs.store(at == std::chrono::steady_clock::time_point::max()
                         ? INT64_MAX
                         : std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count(),
                     std::memory_order_relaxed);
  }
  void CloseSocket() {
    impl_->watched.Remove(this);
    beast::error_code ignored;
    Lowest().close(ignored);
  }

  void Begin() {
    if constexpr (kTls) {
      ExpiresAfter(std::chrono::seconds(limits_.readTimeoutSeconds));
      stream_.async_handshake(asio::ssl::stream_base::server, [self = shared_from_this()](beast::error_code ec) {
        if (ec) return self->Close(true);
        self->ReadHeader();
      });
    } else {
      ReadHeader();
    }
  }

  void ReadHeader() {
    parser_.reset();
    arena_.Reset();
    parser_.emplace(std::piecewise_construct, std::make_tuple(), std::make_tuple(ArenaAllocator<char>(&arena_)));
    parser_->header_limit(static_cast<std::uint32_t>(limits_.headerLimit));
    parser_->body_limit(std::max(limits_.bodyLimit, limits_.dataBodyLimit));
    ResetRequest();
    mp_.reset();
    bodyStarted_ = false;
    ExpiresAfter(std::chrono::seconds(first_ ? limits_.readTimeoutSeconds : limits_.idleTimeoutSeconds));
    http::async_read_header(stream_, buffer_, *parser_, beast::bind_front_handler(&Conn::OnHeader, shared_from_this()));
  }

  // The request's fields emptied in place: their texts and the header's list keep their room.
  void ResetRequest() {
    req_.Method.clear();
    req_.URL.clear();
    req_.Path.clear();
    req_.RawQuery.clear();
    req_.VersionMajor = 1;
    req_.VersionMinor = 1;
    req_.Headers.Clear();
    req_.RemoteAddr.clear();
    req_.TLS = false;
    req_.Body.clear();
    req_.Multipart.reset();
    req_.MultipartError = toolkit::Error();
  }

  void OnHeader(beast::error_code ec, std::size_t) {
    first_ = false;
    if (ec == http::error::header_limit) return Refuse(431, "431 Request Header Fields Too Large");
    if (ec == http::error::body_limit) return Refuse(413, "413 Request Entity Too Large");
    if (Malformed(ec)) return Refuse(400, "400 Bad Request");
    if (ec) return Close(ec != http::error::end_of_stream);
    auto& h = parser_->get();
    if (h.method() == http::verb::unknown) return Refuse(501, "501 Not Implemented");
    req_.Method.assign(h.method_string().data(), h.method_string().size());
    req_.URL.assign(h.target().data(), h.target().size());
    req_.VersionMajor = static_cast<int>(h.version() / 10);
    req_.VersionMinor = static_cast<int>(h.version() % 10);
    for (const auto& f : h) req_.Headers.Add(std::string(f.name_string()), std::string(f.value()));
    req_.RemoteAddr.assign(remote_);
    req_.TLS = kTls;
    std::string_view target(req_.URL);
    if (target.rfind("http://", 0) == 0 || target.rfind("https://", 0) == 0) {
      size_t slash = target.find('/', target.find("//") + 2);
      target = slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
    }
    size_t q = target.find('?');
    std::string_view rawPath = target.substr(0, q);
    if (q != std::string_view::npos) req_.RawQuery.assign(target.substr(q + 1));
    if (!PathUnescape(rawPath, &req_.Path) || req_.Path.find('\0') != std::string::npos)
      return Refuse(400, "400 Bad Request");
    if (req_.Path.empty() || req_.Path.front() != '/') {
      if (req_.Method != "OPTIONS" || rawPath != "*") return Refuse(400, "400 Bad Request");
    }
    const std::string* contentType = req_.Headers.Find("Content-Type");
    std::string boundary = contentType ? MultipartBoundary(*contentType) : std::string();
    if (!boundary.empty()) {
      MultipartLimits ml;
      ml.memoryLimit = limits_.multipartMemory;
      ml.tempDir = limits_.uploadTempDir;
      mp_ = std::make_unique<MultipartParser>(boundary, ml);
    } else if (contentType && ToLower(*contentType).rfind("multipart/form-data", 0) == 0) {
      req_.MultipartError = toolkit::Error("no multipart boundary param in Content-Type");
    }
    // The route's body limit, and room in the in-flight budget for what the header announces.
    if (!mp_) {
      lowerPath_.assign(req_.Path);
      for (char& c : lowerPath_)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    bodyLimit_ = mp_ ? limits_.bodyLimit : server_->DataBodyLimit(lowerPath_);
    bodyBytes_ = 0;
    if (auto length = parser_->content_length()) {
      if (*length > bodyLimit_) return Refuse(413, "413 Request Entity Too Large");
      if (!mp_ && *length > 0) {
        if (!impl_->ReserveBody(*length, limits_.inFlightBodyLimit)) return Refuse(503, "503 Service Unavailable");
        reserved_ = *length;
      }
    }
    const std::string* expect = req_.Headers.Find("Expect");
    if (expect && EqualFold(*expect, "100-continue") && !parser_->is_done()) {
      static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
      ExpiresAfter(std::chrono::seconds(limits_.writeTimeoutSeconds), true);
      asio::async_write(stream_, asio::buffer(kContinue, sizeof kContinue - 1),
                        [self = shared_from_this()](beast::error_code ec, std::size_t) {
                          if (ec) return self->Close(true);
                          self->ReadBody();
                        });
      return;
    }
    ReadBody();
  }

  void ReadBody() {
    if (parser_->is_done()) return OnBodyDone();
    // The read buffer is sized for headers; each body read takes what the buffer has room for, so give
    // it room for a whole chunk (otherwise a large body arrives in 512-byte reads).
    if (buffer_.capacity() < sizeof chunk_) buffer_.reserve(sizeof chunk_);
    auto now = std::chrono::steady_clock::now();
    if (!bodyStarted_) {
      bodyStarted_ = true;
      bodyDeadline_ = now + std::chrono::seconds(limits_.bodyDeadlineSeconds);
      if (!mp_) {
        if (auto length = parser_->content_length()) req_.Body.reserve(std::min<uint64_t>(*length, limits_.bodyLimit));
      }
    }
    auto& body = parser_->get().body();
    body.data = chunk_;
    body.size = sizeof chunk_;
    // Body bytes that came with the header (a small POST's whole body) are parsed here and now rather
    // than by a read operation that would find them and complete through the scheduler's queue.
    if (buffer_.size() > 0) {
      beast::error_code ec;
      std::size_t used = parser_->put(buffer_.data(), ec);
      buffer_.consume(used);
      if (ec != http::error::need_more) return OnBody(ec, used);
    }
    // Each piece within the read time-out, and the whole body within its deadline.
    auto piece = now + std::chrono::seconds(limits_.readTimeoutSeconds);
    ExpiresAt(std::min(piece, bodyDeadline_));
    http::async_read_some(stream_, buffer_, *parser_, beast::bind_front_handler(&Conn::OnBody, shared_from_this()));
  }

  void OnBody(beast::error_code ec, std::size_t) {
    if (ec == http::error::need_buffer) ec = {};
    if (ec == http::error::body_limit) return Refuse(413, "413 Request Entity Too Large");
    if (Malformed(ec)) return Refuse(400, "400 Bad Request");
    if (ec) return Close(true);
    size_t got = sizeof chunk_ - parser_->get().body().size;
    bodyBytes_ += got;
    if (bodyBytes_ > bodyLimit_) return Refuse(413, "413 Request Entity Too Large");
    if (!mp_ && bodyBytes_ > reserved_) {  // a chunked body reserves as it arrives
      if (!impl_->ReserveBody(bodyBytes_ - reserved_, limits_.inFlightBodyLimit))
        return Refuse(503, "503 Service Unavailable");
      reserved_ = bodyBytes_;
    }
    if (got > 0) {
      std::string_view piece(chunk_, got);
      if (mp_) {
        mp_->Feed(piece);  // an error sticks and is reported once the body is in
      } else {
        req_.Body.append(piece.data(), piece.size());
      }
    }
    if (parser_->is_done()) return OnBodyDone();
    ReadBody();
  }

  void OnBodyDone() {
    if (mp_) {
      toolkit::Error err = mp_->Finish();
      if (err) {
        req_.MultipartError = err;
      } else {
        req_.Multipart = mp_->Form();
      }
      mp_.reset();
    }
    // No time-out runs while the handler works: the next one starts with the answer's write.
    ExpiresAt(std::chrono::steady_clock::time_point::max());
    ConnWriter& w = writer_;
    w.Discard();
    server_->Serve(req_, w);
    req_.Body.clear();
    req_.Body.shrink_to_fit();
    // The form goes (and with it the temporary files of the upload) once the answer is handed to the
    // connection, so that removing the files does not hold the answer back.
    std::shared_ptr<MultipartForm> uploads = std::move(req_.Multipart);
    req_.Multipart.reset();
    ReleaseReserved();
    keepAlive_ = parser_->keep_alive() && !impl_->closing.load();
    Send(w);
    uploads.reset();
  }

  void Send(ConnWriter& w) {
    unsigned version = static_cast<unsigned>(req_.VersionMajor * 10 + req_.VersionMinor);
    bool head = req_.Method == "HEAD";
    bool noBody = head || !w.bodyAllowed();
    bool haveDate = w.headers_.Has("Date");
    if (!w.filePath_.empty() && !noBody) {
      if (!haveDate) w.headers_.Add("Date", DateNow());
      http::response<http::file_body> res{static_cast<http::status>(w.status_), version};
      CopyHeaders(w.headers_, res);
      beast::error_code ec;
      res.body().open(w.filePath_.c_str(), beast::file_mode::scan, ec);
      if (ec) {
        ConnWriter fail;
        fail.WriteHeader(500);
        fail.Write("500 Internal Server Error\n");
        return Send(fail);
      }
      res.erase(http::field::content_length);
      res.keep_alive(keepAlive_);
      res.prepare_payload();
      WriteMessage(http::message_generator(std::move(res)));
      return;
    }
    // The status line and the fields as one text, the body's pieces behind it: one gathered write.
    std::string& out = outHead_;
    out.clear();
    if (out.capacity() > kKeptHead) out.shrink_to_fit();
    char num[16];
    out.append("HTTP/");
    out.push_back(static_cast<char>('0' + req_.VersionMajor % 10));
    out.push_back('.');
    out.push_back(static_cast<char>('0' + req_.VersionMinor % 10));
    out.push_back(' ');
    out.append(num, static_cast<size_t>(std::to_chars(num, num + sizeof num, w.status_).ptr - num));
    out.push_back(' ');
    beast::string_view reason = http::obsolete_reason(static_cast<http::status>(w.status_));
    out.append(reason.data(), reason.size());
    out.append("\r\n");
    // Keep-alive as the connection decided: HTTP/1.1 says "close" when it ends, HTTP/1.0 says
    // "keep-alive" when it goes on; a handler's token that says otherwise is dropped.
    bool keep = keepAlive_;
    bool saidClose = false, saidKeep = false;
    auto field = [&out](std::string_view name, std::string_view value) {
      out.append(name.data(), name.size());
      out.append(": ");
      out.append(value.data(), value.size());
      out.append("\r\n");
    };
    // A body's length is the body's own; a HEAD answer or one without a body keeps the handler's.
    bool ownLength = !noBody;
    bool haveLength = false, haveType = false;
    std::string oneLine;  // room for a value whose line breaks become spaces; none is made without one
    for (const auto& [k, v] : w.headers_.Fields()) {
      if (EqualFold(k, "Connection")) {
        if (EqualFold(v, "close")) {
          if (keep) continue;
          saidClose = true;
        } else if (EqualFold(v, "keep-alive")) {
          if (!keep) continue;
          saidKeep = true;
        }
      } else if (EqualFold(k, "Content-Length")) {
        if (ownLength) continue;
        haveLength = true;
      } else if (EqualFold(k, "Content-Type")) {
        haveType = true;
      }
      field(k, OneLineValue(v, oneLine));
    }
    if (!haveDate) field("Date", DateNow());
    if (w.size_ != 0 && !haveType && (!noBody || (head && w.bodyAllowed() && !haveLength))) {
      std::string scratch;
      field("Content-Type", DetectedContentType(w.Head(scratch)));
    }
    auto length = [&](uint64_t n) {
      field("Content-Length", std::string_view(num, static_cast<size_t>(std::to_chars(num, num + sizeof num, n).ptr - num)));
    };
    if (head && w.bodyAllowed() && !haveLength) length(w.size_);
    if (version >= 11 && !keep && !saidClose) field("Connection", "close");
    if (version < 11 && keep && !saidKeep) field("Connection", "keep-alive");
    if (!noBody) length(w.size_);
    out.append("\r\n");
    // The two vectors trade places, so that each keeps its room for the next answers.
    outBody_.clear();
    outHeld_.clear();
    outKeep_.clear();
    if (!noBody) {
      outBody_.swap(w.pieces_);
      outHeld_.swap(w.held_);
      outKeep_.swap(w.keep_);
    }
    outBufs_.clear();
    outBufs_.emplace_back(out.data(), out.size());
    ConnWriter::EachPiece(outBody_, outHeld_, [this](std::string_view p) { outBufs_.emplace_back(p.data(), p.size()); });
    WriteOut(keep);
  }

  // Writes outBufs_: at once as far as the socket takes it (a plain connection), the rest
  // asynchronously; then the next request, or the close.
  void WriteOut(bool keep) {
    size_t first = 0;
    if constexpr (!kTls) {
      // One gathered write takes at most kBuffersPerWrite buffers: a body of more pieces takes more
      // writes, as long as the socket takes whole batches.
      constexpr size_t kBuffersPerWrite = 64;
      while (true) {
        const size_t batch = std::min(kBuffersPerWrite, outBufs_.size() - first);
        size_t offered = 0;
        for (size_t i = first; i < first + batch; ++i) offered += outBufs_[i].size();
        beast::error_code ec;
        size_t sent = Lowest().write_some(std::span<const asio::const_buffer>(outBufs_.data() + first, batch), ec);
        if (ec && ec != asio::error::would_block && ec != asio::error::try_again) return Close(true);
        if (ec) sent = 0;
        const bool whole = sent == offered;
        while (first < outBufs_.size() && sent >= outBufs_[first].size()) sent -= outBufs_[first++].size();
        if (first == outBufs_.size()) return Written(keep);
        outBufs_[first] += sent;
        if (!whole) break;
      }
    }
    ExpiresAfter(std::chrono::seconds(limits_.writeTimeoutSeconds), true);
    asio::async_write(stream_, std::span<const asio::const_buffer>(outBufs_.data() + first, outBufs_.size() - first),
                      [self = shared_from_this(), keep](beast::error_code ec, std::size_t) {
                        if (ec) return self->Close(true);
                        self->Written(keep);
                      });
  }

  void Written(bool keep) {
    // A small first piece's room is kept for the next answer's; a large answer's memory goes at once,
    // not with the next request.
    if (!outBody_.empty() && outBody_.front().capacity() <= ConnWriter::kOwnedFirst &&
        outBody_.front().capacity() > writer_.spare_.capacity()) {
      writer_.spare_ = std::move(outBody_.front());
      writer_.spare_.clear();
    }
    outBody_.clear();
    outHeld_.clear();
    outKeep_.clear();
    outBufs_.clear();
    if (!keep) return Close(false);
    ReadHeader();
  }

  void WriteMessage(http::message_generator&& msg) {
    bool keep = msg.keep_alive();
    ExpiresAfter(std::chrono::seconds(limits_.writeTimeoutSeconds), true);
    beast::async_write(stream_, std::move(msg),
                       [self = shared_from_this(), keep](beast::error_code ec, std::size_t) {
                         if (ec) return self->Close(true);
                         if (!keep) return self->Close(false);
                         self->ReadHeader();
                       });
  }

  // Answers a request that cannot be read to its end, then closes the connection.
  void ReleaseReserved() {
    if (reserved_ > 0) impl_->ReleaseBody(reserved_);
    reserved_ = 0;
  }

  void Refuse(int status, const char* text) {
    ReleaseReserved();
    req_.Body.clear();
    req_.Body.shrink_to_fit();
    keepAlive_ = false;
    ConnWriter& w = writer_;
    w.Discard();
    w.headers_.Set("Content-Type", "text/plain; charset=utf-8");
    w.headers_.Set("Connection", "close");
    w.WriteHeader(status);
    w.Write(std::string(text) + "\n");
    if (req_.VersionMajor == 0) req_.VersionMajor = 1;
    req_.Method.clear();
    Send(w);
  }

  void Close(bool hard) {
    beast::error_code ec;
    if (hard) {
      CloseSocket();
      return;
    }
    if constexpr (kTls) {
      ExpiresAfter(std::chrono::seconds(5));
      stream_.async_shutdown([self = shared_from_this()](beast::error_code) { self->CloseSocket(); });
    } else {
      // Closing a socket whose receive buffer still holds unread bytes (a refused body the client is
      // still sending) makes the kernel answer with a reset, which can discard the answer before the
      // client reads it. So after the send side is shut, read and drop what still arrives, up to a
      // bound in bytes and time, and close once the peer has closed its side.
      Lowest().shutdown(tcp::socket::shutdown_send, ec);
      if (ec) return;
      lingerLeft_ = kLingerBytes;
      ExpiresAfter(std::chrono::seconds(kLingerSeconds));
      Linger();
    }
  }

  static constexpr size_t kLingerBytes = 8u << 20;
  static constexpr int kLingerSeconds = 5;

  void Linger() {
    Lowest().async_read_some(asio::buffer(chunk_, sizeof chunk_),
                             [self = this->shared_from_this()](beast::error_code ec, std::size_t n) {
                               if (ec || n >= self->lingerLeft_) return self->CloseSocket();
                               self->lingerLeft_ -= n;
                               self->Linger();
                             });
  }

  Stream stream_;
  beast::flat_buffer buffer_;
  HeaderArena arena_;  // before the parser, which gives its room back when it goes
  std::optional<RequestParser> parser_;
  Server* server_;
  Server::Impl* impl_;
  const ServerLimits limits_;
  std::string remote_;
  HttpRequest req_;
  std::string lowerPath_;  // the request's path in lower case, for its body limit
  ConnWriter writer_;      // the answer of the request being served; kept for its room
  std::unique_ptr<MultipartParser> mp_;
  bool keepAlive_ = true;
  bool first_ = true;
  bool bodyStarted_ = false;
  uint64_t bodyLimit_ = 0;   // of this request
  uint64_t bodyBytes_ = 0;   // read so far
  uint64_t reserved_ = 0;    // of the in-flight budget
  size_t lingerLeft_ = 0;    // bytes still dropped while closing
  std::chrono::steady_clock::time_point bodyDeadline_;
  // The answer being written: its status line and fields, its body, and the buffers over both.
  static constexpr size_t kKeptHead = 16 << 10;
  std::string outHead_;
  std::vector<std::string> outBody_;
  std::vector<ConnWriter::HeldRun> outHeld_;
  std::vector<std::shared_ptr<const void>> outKeep_;  // what the held runs point into, until written
  std::vector<asio::const_buffer> outBufs_;
  char chunk_[64 << 10];
};

void DoAccept(Server* server, Server::Impl* impl) {
  auto onAccept = [server, impl](beast::error_code ec, Socket socket) {
    if (impl->closing.load()) return;
    if (!ec) {
      if (impl->tls) {
        std::make_shared<Conn<beast::ssl_stream<Socket>>>(std::move(socket), server, impl, *impl->tls)->Run();
      } else {
        std::make_shared<Conn<Socket>>(std::move(socket), server, impl)->Run();
      }
    }
    if (ec == asio::error::operation_aborted || !impl->acceptor->is_open()) return;
    DoAccept(server, impl);
  };
  impl->acceptor->async_accept(impl->pinned ? impl->Next().get_executor() : impl->First().get_executor(), onAccept);
}

}  // namespace

Server::Server() {}

Server::~Server() { Close(); }

int Server::Port() const { return impl_ ? impl_->port.load() : 0; }

toolkit::Error Server::Start() {
  Log();  // the default log exists before any request thread can ask for it
  KeepFreedMemory(Limits.keepFreedMemory);
  std::string addr = GetAddress();
  if (UseSSL && (CertificatePath.empty() || PrivateKeyPath.empty())) {
    Log()->Error("Both certificate.pem and privatekey.pem full path should be defined when using SSL");
    return toolkit::Error("Both certificate.pem and privatekey.pem full path should be defined when using SSL");
  }
  // More threads than cores only add hand-offs between them (each wake-up of an idle thread is a futex
  // call and a context switch); two at least, so that one blocking handler does not hold up the rest.
  int threads = Limits.threads > 0 ? Limits.threads : std::max(2, UsableCores());
  if (threads <= 0) threads = 1;
  if (impl_ && (impl_->started || impl_->closed)) return toolkit::Error("server already started");
  if (!impl_) impl_ = std::make_unique<Impl>(threads, Limits.pinConnections);

  if (UseSSL) {
    impl_->tls.emplace(asio::ssl::context::tls_server);
    auto& ctx = *impl_->tls;
    beast::error_code ec;
    ctx.set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                        asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 | asio::ssl::context::no_tlsv1_1,
                    ec);
    if (!ec) ctx.use_certificate_chain_file(CertificatePath, ec);
    if (!ec) ctx.use_private_key_file(PrivateKeyPath, asio::ssl::context::pem, ec);
    if (ec) {
      impl_->tls.reset();
      return toolkit::Error("Unable to listen on " + addr + ": cannot load the certificate or the key: " + ec.message());
    }
  }
  size_t colon = addr.rfind(':');
  if (colon == std::string::npos) return toolkit::Error("Unable to listen on " + addr + ": missing port");
  std::string host = addr.substr(0, colon), portText = addr.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  int port = -1;
  if (!portText.empty() && portText.size() <= 5 && portText.find_first_not_of("0123456789") == std::string::npos)
    port = std::stoi(portText);
  if (port < 0 || port > 65535) return toolkit::Error("Unable to listen on " + addr + ": invalid port");

  beast::error_code ec;
  tcp::endpoint ep;
  bool dual = false;
  if (host.empty()) {
    ep = tcp::endpoint(tcp::v6(), static_cast<unsigned short>(port));
    dual = true;
  } else {
    auto ip = asio::ip::make_address(host, ec);
    if (ec) {
      tcp::resolver resolver(impl_->First());
      auto results = resolver.resolve(host, portText, ec);
      if (ec || results.empty()) return toolkit::Error("Unable to listen on " + addr + ": " + ec.message());
      ep = results.begin()->endpoint();
    } else {
      ep = tcp::endpoint(ip, static_cast<unsigned short>(port));
    }
  }
  impl_->acceptor.emplace(impl_->First());
  auto& acc = *impl_->acceptor;
  acc.open(ep.protocol(), ec);
  if (ec && dual) {
    ep = tcp::endpoint(tcp::v4(), static_cast<unsigned short>(port));
    dual = false;
    ec = {};
    acc.open(ep.protocol(), ec);
  }
  if (!ec && dual) acc.set_option(asio::ip::v6_only(false), ec);
  if (!ec) acc.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acc.bind(ep, ec);
  if (!ec) acc.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    std::string text = "Unable to listen on " + addr + ": " + ec.message();
    beast::error_code ignored;
    acc.close(ignored);
    return toolkit::Error(text);
  }
  impl_->port.store(acc.local_endpoint(ec).port());
  Log()->Info("Start listening on server " + addr);
  for (auto& c : impl_->contexts) impl_->work.emplace_back(c->get_executor());
  DoAccept(this, impl_.get());
  impl_->sweep.emplace(impl_->First());
  impl_->Sweep();
  for (int i = 0; i < threads; ++i) {
    asio::io_context* io = impl_->contexts[static_cast<size_t>(i) % impl_->contexts.size()].get();
    impl_->threads.emplace_back([io] { io->run(); });
  }
  impl_->idleTrim.Watch(impl_->threads);  // the quiet the trim waits for is the request threads'
  {
    std::lock_guard lock(impl_->mu);
    impl_->started = true;
  }
  return toolkit::Error();
}

void Server::Wait() {
  if (!impl_) return;
  std::unique_lock lock(impl_->mu);
  impl_->cv.wait(lock, [&] { return impl_->stopDelivered || impl_->closed; });
}

toolkit::Error Server::Listen() {
  toolkit::Error err = Start();
  if (err) {
    Log()->Error(err.Text());
    return err;
  }
  Wait();
  return toolkit::Error();
}

void Server::Stop() {
  if (!impl_) impl_ = std::make_unique<Impl>(1, false);
  Impl* impl = impl_.get();
  {
    std::lock_guard lock(impl->mu);
    if (impl->stopRequested) return;
    impl->stopRequested = true;
  }
  Log()->Infof("Stopping server %s", Address);
  std::lock_guard lock(impl->mu);
  impl->stopTimer = std::thread([impl] {
    std::unique_lock l(impl->mu);
    impl->cv.wait_for(l, std::chrono::seconds(1), [impl] { return impl->closed; });
    impl->stopDelivered = true;
    impl->cv.notify_all();
  });
}

void Server::Close() {
  if (!impl_) return;
  Impl* impl = impl_.get();
  impl->closing.store(true);
  {
    std::lock_guard lock(impl->mu);
    if (impl->closed && impl->threads.empty() && !impl->stopTimer.joinable()) return;
    impl->closed = true;
    impl->cv.notify_all();
  }
  impl->work.clear();
  for (auto& c : impl->contexts) c->stop();
  for (auto& t : impl->threads)
    if (t.joinable()) t.join();
  impl->threads.clear();
  std::thread timer;
  {
    std::lock_guard lock(impl->mu);
    timer = std::move(impl->stopTimer);
  }
  if (timer.joinable()) timer.join();
  if (impl->acceptor) {
    beast::error_code ec;
    impl->acceptor->close(ec);
  }
}

}  // namespace wefta
