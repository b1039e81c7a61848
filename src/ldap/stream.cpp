/*
 * Opens TCP connections and upgrades them to TLS, both behind the Stream interface. DialTCP
 * returns a PlainStream on a blocking socket; StartTLSClient takes the socket from it, makes it
 * non-blocking and runs the handshake for a TlsStream. Both streams share one Socket, so a
 * Shutdown through either stops both, and the descriptor closes when the last of them is gone.
 * Once StartTLSClient has been called, the plain stream must no longer be read or written, because
 * its loops expect a blocking socket.
 */
#include "ldap/stream.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>

namespace ldap::internal {

namespace {

using Clock = std::chrono::steady_clock;

// Shared owner of the descriptor. Shutdown does not close it, because another thread may still be
// inside a call on that number and the system could hand the same number to a new file; closing
// waits for the destructor.
struct Socket {
  int fd = -1;
  std::atomic<bool> shut{false};
  ~Socket() {
    if (fd >= 0) ::close(fd);
  }
  void Shutdown() {
    // The flag is set before the system call, so a thread woken by the shutdown already finds it
    // true.
    shut = true;
    ::shutdown(fd, SHUT_RDWR);
  }
};

toolkit::Error Errno(const std::string& what, int e) { return toolkit::Error(what + ": " + std::strerror(e)); }

// Reads the flags first so that the other status flags of the descriptor survive the change.
void SetNonBlocking(int fd, bool on) {
  int flags = fcntl(fd, F_GETFL, 0);
  fcntl(fd, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK));
}

// Splits "host:port" and "[v6]:port".
bool SplitHostPort(const std::string& addr, std::string* host, std::string* port) {
  // Brackets keep the colons of an IPv6 address apart from the port: "[::1]:389" has its closing
  // bracket at 4 and splits into "::1" and "389". "[::1]" alone has no port and is refused.
  if (!addr.empty() && addr[0] == '[') {
    auto close = addr.find(']');
    if (close == std::string::npos || close + 1 >= addr.size() || addr[close + 1] != ':') return false;
    *host = addr.substr(1, close - 1);
    *port = addr.substr(close + 2);
    return !port->empty();
  }
  // The last colon separates the port, so a host that itself contains colons still splits before
  // its final part.
  auto colon = addr.rfind(':');
  if (colon == std::string::npos) return false;
  *host = addr.substr(0, colon);
  *port = addr.substr(colon + 1);
  return !port->empty();
}

// Clamped at 0 because poll takes a negative timeout as a wait without end. Fractions are dropped,
// so 1.9 ms left becomes 1.
int RemainingMs(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

class PlainStream : public Stream {
 public:
  explicit PlainStream(std::shared_ptr<Socket> s) : sock_(std::move(s)) {}
  toolkit::Error ReadFull(uint8_t* buf, size_t n) override {
    size_t got = 0;
    // recv may give fewer bytes than asked: for n = 10 it can return 4 and then 6. Success means
    // the buffer holds exactly n bytes, and n = 0 succeeds without touching the socket.
    while (got < n) {
      ssize_t r = ::recv(sock_->fd, buf + got, n - got, 0);
      if (r > 0) {
        got += static_cast<size_t>(r);
        continue;
      }
      // A close by the peer and our own Shutdown give the same end-of-stream error. The flag is
      // tested before errno so that a deliberate shutdown does not show up as a system error.
      if (r == 0 || sock_->shut) return toolkit::Error(ber::ErrUnexpectedEOF);
      if (errno == EINTR) continue;
      return Errno("read tcp", errno);
    }
    return {};
  }
  toolkit::Error WriteAll(const uint8_t* data, size_t size) override {
    size_t sent = 0;
    while (sent < size) {
      if (sock_->shut) return toolkit::Error("write tcp: use of closed network connection");
      // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE,
      // which by default ends the process; with it, send fails with EPIPE.
      ssize_t r = ::send(sock_->fd, data + sent, size - sent, MSG_NOSIGNAL);
      if (r >= 0) {
        sent += static_cast<size_t>(r);
        continue;
      }
      if (errno == EINTR) continue;
      return Errno("write tcp", errno);
    }
    return {};
  }
  void Shutdown() override { sock_->Shutdown(); }
  const std::shared_ptr<Socket>& Sock() const { return sock_; }

 private:
  std::shared_ptr<Socket> sock_;
};

// Empties this thread's OpenSSL error queue and joins the entries with "; ". A second call in a
// row therefore finds nothing and answers the fallback text.
std::string SslErrorText() {
  std::string out;
  while (unsigned long e = ERR_get_error()) {
    char buf[256];
    ERR_error_string_n(e, buf, sizeof buf);
    if (!out.empty()) out += "; ";
    out += buf;
  }
  return out.empty() ? "unknown TLS failure" : out;
}

// TLS over a non-blocking socket; one lock serialises the SSL calls of reader and writer, and
// waiting for the socket happens outside it.
class TlsStream : public Stream {
 public:
  TlsStream(std::shared_ptr<Socket> s, SSL_CTX* ctx, SSL* ssl) : sock_(std::move(s)), ctx_(ctx), ssl_(ssl) {}
  // Only the TLS objects are released here. SSL_set_fd does not pass on ownership of the
  // descriptor, so closing it stays with Socket.
  ~TlsStream() override {
    SSL_free(ssl_);
    SSL_CTX_free(ctx_);
  }

  toolkit::Error ReadFull(uint8_t* buf, size_t n) override {
    size_t got = 0;
    while (got < n) {
      short wait = 0;
      {
        std::lock_guard<std::mutex> l(mu_);
        if (sock_->shut) return toolkit::Error(ber::ErrUnexpectedEOF);
        size_t rd = 0;
        // SSL_get_error also looks at the thread's error queue, so an old entry left there would
        // make it misjudge this call.
        ERR_clear_error();
        int r = SSL_read_ex(ssl_, buf + got, n - got, &rd);
        if (r == 1) {
          got += rd;
          continue;
        }
        int e = SSL_get_error(ssl_, r);
        // A read can also need the socket to be writable, since TLS may have protocol messages of
        // its own to send; hence both directions are handled here and in WriteAll.
        if (e == SSL_ERROR_WANT_READ) {
          wait = POLLIN;
        } else if (e == SSL_ERROR_WANT_WRITE) {
          wait = POLLOUT;
        } else if (e == SSL_ERROR_ZERO_RETURN || (e == SSL_ERROR_SYSCALL && ERR_peek_error() == 0)) {
          // The peer's TLS close notice and a socket-level end that left no queued error are
          // reported like the end of a plain stream, so callers handle one error for both kinds.
          return toolkit::Error(ber::ErrUnexpectedEOF);
        } else {
          return toolkit::Error("tls read: " + SslErrorText());
        }
      }
      // Waiting with the lock held would block writers for as long as the peer stays silent.
      if (auto err = Wait(wait)) return err;
    }
    return {};
  }

  toolkit::Error WriteAll(const uint8_t* data, size_t size) override {
    size_t sent = 0;
    while (sent < size) {
      short wait = 0;
      {
        std::lock_guard<std::mutex> l(mu_);
        if (sock_->shut) return toolkit::Error("tls write: use of closed network connection");
        size_t wr = 0;
        ERR_clear_error();
        // After a "want" result OpenSSL expects the same write to be repeated. Pointer and length
        // derive from sent, which changes only on success, so the retry matches. The lock is free
        // during the wait, so there must be just one writing thread.
        int r = SSL_write_ex(ssl_, data + sent, size - sent, &wr);
        if (r == 1) {
          sent += wr;
          continue;
        }
        int e = SSL_get_error(ssl_, r);
        if (e == SSL_ERROR_WANT_READ) {
          wait = POLLIN;
        } else if (e == SSL_ERROR_WANT_WRITE) {
          wait = POLLOUT;
        } else {
          return toolkit::Error("tls write: " + SslErrorText());
        }
      }
      if (auto err = Wait(wait)) return err;
    }
    return {};
  }

  void Shutdown() override { sock_->Shutdown(); }

 private:
  // Waits in slices of 200 ms so that the shut flag is seen even when no event arrives. There is
  // no overall limit. Error and hang-up events count as ready too, which leaves it to the next SSL
  // call to report them.
  toolkit::Error Wait(short events) {
    for (;;) {
      pollfd p{sock_->fd, events, 0};
      int r = ::poll(&p, 1, 200);
      if (sock_->shut) return toolkit::Error(ber::ErrUnexpectedEOF);
      if (r > 0) return {};
      if (r < 0 && errno != EINTR) return Errno("poll", errno);
    }
  }

  std::shared_ptr<Socket> sock_;
  SSL_CTX* ctx_;
  SSL* ssl_;
  std::mutex mu_;
};

// Decides whether a certificate is matched by address or by name. Brackets are not accepted, so
// the host must already have been split from its port.
bool IsIPAddress(const std::string& host) {
  in6_addr a6;
  in_addr a4;
  return inet_pton(AF_INET, host.c_str(), &a4) == 1 || inet_pton(AF_INET6, host.c_str(), &a6) == 1;
}

toolkit::Error LoadRoots(SSL_CTX* ctx, const TlsClientConfig& cfg) {
  if (cfg.RootCAFile.empty() && cfg.RootCAPem.empty()) {
    // With no roots given and the system's ruled out, the store stays empty.
    if (cfg.OnlyGivenRoots) return {};
    if (SSL_CTX_set_default_verify_paths(ctx) != 1) return toolkit::Error("tls: " + SslErrorText());
    return {};
  }
  // File and PEM text add up: when both are given, the store holds the certificates of both.
  if (!cfg.RootCAFile.empty() && SSL_CTX_load_verify_locations(ctx, cfg.RootCAFile.c_str(), nullptr) != 1) {
    return toolkit::Error("tls: cannot load root certificates from " + cfg.RootCAFile + ": " + SslErrorText());
  }
  if (!cfg.RootCAPem.empty()) {
    BIO* bio = BIO_new_mem_buf(cfg.RootCAPem.data(), static_cast<int>(cfg.RootCAPem.size()));
    X509_STORE* store = SSL_CTX_get_cert_store(ctx);
    int added = 0;
    while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
      X509_STORE_add_cert(store, cert);
      // The store takes its own reference, so this one has to be released.
      X509_free(cert);
      ++added;
    }
    BIO_free(bio);
    // The loop ends when the reader finds no further certificate, and that leaves an error in the
    // queue which would otherwise turn up in a later message.
    ERR_clear_error();
    if (added == 0) return toolkit::Error("tls: no certificate found in the given root certificates");
  }
  return {};
}

}  // namespace

std::pair<std::shared_ptr<Stream>, toolkit::Error> DialTCP(const std::string& addr, toolkit::Duration timeout) {
  std::string host, port;
  if (!SplitHostPort(addr, &host, &port)) {
    return {nullptr, toolkit::Error("dial tcp " + addr + ": missing port in address")};
  }
  // Fixed once before the lookup, so the addresses tried below share one time budget instead of
  // getting a full timeout each.
  auto deadline = Clock::now() + std::chrono::nanoseconds(timeout.ns);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  int gai = getaddrinfo(host.c_str(), port.c_str(), &hints, &res);
  if (gai != 0) return {nullptr, toolkit::Error("dial tcp " + addr + ": lookup " + host + ": " + gai_strerror(gai))};
  // Holds the latest failure, which is the one returned when no address works.
  toolkit::Error last("dial tcp " + addr + ": no address");
  for (addrinfo* ai = res; ai; ai = ai->ai_next) {
    // Created anew for each address; leaving the round by continue drops it, which closes the
    // descriptor.
    auto sock = std::make_shared<Socket>();
    sock->fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
    if (sock->fd < 0) {
      last = Errno("dial tcp " + addr + ": socket", errno);
      continue;
    }
    // A blocking connect could outlast the deadline; in this mode it returns at once and poll does
    // the waiting.
    SetNonBlocking(sock->fd, true);
    int r = ::connect(sock->fd, ai->ai_addr, ai->ai_addrlen);
    if (r < 0 && errno == EINPROGRESS) {
      pollfd p{sock->fd, POLLOUT, 0};
      int pr;
      do {
        // The remaining time is worked out again after an interrupted wait, so signals cannot
        // stretch the timeout.
        pr = ::poll(&p, 1, RemainingMs(deadline));
      } while (pr < 0 && errno == EINTR);
      if (pr == 0) {
        last = toolkit::Error("dial tcp " + addr + ": i/o timeout");
        continue;
      }
      int soerr = 0;
      socklen_t len = sizeof soerr;
      // A writable socket only says that the attempt is over; SO_ERROR tells how it went. A
      // refused connection gives ECONNREFUSED here, which sets r to -1 and goes into errno for the
      // shared failure branch below.
      getsockopt(sock->fd, SOL_SOCKET, SO_ERROR, &soerr, &len);
      r = soerr == 0 ? 0 : -1;
      errno = soerr;
    }
    if (r < 0) {
      last = Errno("dial tcp " + addr + ": connect", errno);
      continue;
    }
    // PlainStream relies on recv and send blocking; on a non-blocking socket they would fail
    // whenever no data or space was ready.
    SetNonBlocking(sock->fd, false);
    int one = 1;
    // Sends small requests at once instead of holding them back to be merged with later data.
    setsockopt(sock->fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    freeaddrinfo(res);
    return {std::make_shared<PlainStream>(std::move(sock)), toolkit::Error()};
  }
  freeaddrinfo(res);
  return {nullptr, last};
}

std::pair<std::shared_ptr<Stream>, toolkit::Error> StartTLSClient(const std::shared_ptr<Stream>& plain,
                                                                  const TlsClientConfig& config,
                                                                  const std::string& addr,
                                                                  toolkit::Duration timeout) {
  // Any stream other than a PlainStream is refused, and so is a null one, because the cast gives
  // null for both.
  auto* ps = dynamic_cast<PlainStream*>(plain.get());
  if (!ps) return {nullptr, toolkit::Error("tls: the stream is already encrypted")};
  std::shared_ptr<Socket> sock = ps->Sock();
  std::string host = config.ServerName;
  if (host.empty()) {
    std::string port;
    // An address that does not split into host and port is taken whole as the host.
    if (!SplitHostPort(addr, &host, &port)) host = addr;
  }
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  if (!ctx) return {nullptr, toolkit::Error("tls: " + SslErrorText())};
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  if (!config.InsecureSkipVerify) {
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    if (auto err = LoadRoots(ctx, config)) {
      SSL_CTX_free(ctx);
      return {nullptr, err};
    }
  } else {
    SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
  }
  SSL* ssl = SSL_new(ctx);
  if (!ssl) {
    SSL_CTX_free(ctx);
    return {nullptr, toolkit::Error("tls: " + SslErrorText())};
  }
  auto stream = std::make_shared<TlsStream>(sock, ctx, ssl);  // owns ctx and ssl from here on
  bool ip = IsIPAddress(host);
  // The server name extension carries DNS names only, so an IP address is not sent.
  if (!ip && !host.empty()) SSL_set_tlsext_host_name(ssl, host.c_str());
  if (!config.InsecureSkipVerify) {
    X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
    // An IP address is compared with the certificate's address entries, a name with its host
    // names. This must be set before SSL_connect, which does the check during the handshake.
    if (ip) {
      X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str());
    } else {
      // Refuses wildcards where the asterisk is only part of a label; one that stands for a whole
      // label still matches.
      X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
      X509_VERIFY_PARAM_set1_host(param, host.c_str(), 0);
    }
  }
  SSL_set_fd(ssl, sock->fd);
  SetNonBlocking(sock->fd, true);
  auto deadline = Clock::now() + std::chrono::nanoseconds(timeout.ns);
  // Each round takes the handshake as far as the socket allows, then waits for the direction
  // OpenSSL asked for, within the one deadline. The returns in this loop free the TLS objects by
  // dropping the stream.
  for (;;) {
    ERR_clear_error();
    int r = SSL_connect(ssl);
    if (r == 1) break;
    int e = SSL_get_error(ssl, r);
    short events;
    if (e == SSL_ERROR_WANT_READ) {
      events = POLLIN;
    } else if (e == SSL_ERROR_WANT_WRITE) {
      events = POLLOUT;
    } else {
      // The verification result names the certificate problem directly, so it is preferred to the
      // general text from the error queue.
      long verify = SSL_get_verify_result(ssl);
      std::string why = verify != X509_V_OK ? std::string("certificate verification failed: ") +
                                                  X509_verify_cert_error_string(verify)
                                            : SslErrorText();
      if (e == SSL_ERROR_SYSCALL && verify == X509_V_OK && ERR_peek_error() == 0) why = "connection closed by peer";
      return {nullptr, toolkit::Error("tls: handshake failed: " + why)};
    }
    pollfd p{sock->fd, events, 0};
    int pr = ::poll(&p, 1, RemainingMs(deadline));
    if (pr == 0) return {nullptr, toolkit::Error("tls: handshake timed out")};
    // An interrupted wait just goes round again: SSL_connect picks up where it was and the next
    // poll gets the time still left.
    if (pr < 0 && errno != EINTR) return {nullptr, Errno("tls: poll", errno)};
  }
  return {stream, toolkit::Error()};
}

}  // namespace ldap::internal
