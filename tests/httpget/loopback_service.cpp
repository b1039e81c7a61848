#include "httpget/loopback_service.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace httpget_test {

// Writes a self-signed certificate and its key as PEM files. `ok` gathers the outcome of the
// extensions, the signing and the writing, so one failed step makes the result false while the
// cleanup still runs.
bool MakeLoopbackCertificate(const std::string& certPath, const std::string& keyPath) {
  EVP_PKEY* key = EVP_RSA_gen(2048);
  if (!key) return false;
  X509* cert = X509_new();
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  // The validity starts an hour in the past and ends an hour ahead, so the certificate is already
  // valid when it is first used.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  X509_set_issuer_name(cert, name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  bool ok = true;
  // A client compares the IP entry with the address in the URL, and CA:TRUE lets the certificate
  // act as a trusted root.
  for (auto [nid, value] : {std::pair<int, const char*>{NID_subject_alt_name, "IP:127.0.0.1"},
                            {NID_basic_constraints, "critical,CA:TRUE"}}) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    ok = ok && ext && X509_add_ext(cert, ext, -1);
    if (ext) X509_EXTENSION_free(ext);
  }
  // The signature covers the names, dates and extensions, so signing has to follow all of them.
  ok = ok && X509_sign(cert, key, EVP_sha256()) > 0;
  FILE* f = std::fopen(certPath.c_str(), "wb");
  ok = ok && f && PEM_write_X509(f, cert);
  if (f) std::fclose(f);
  f = std::fopen(keyPath.c_str(), "wb");
  ok = ok && f && PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
  if (f) std::fclose(f);
  X509_free(cert);
  EVP_PKEY_free(key);
  return ok;
}

LoopbackService::LoopbackService(Script script, const std::string& certPath, const std::string& keyPath)
    : script_(std::move(script)), cert_(certPath), key_(keyPath) {
  // A peer that drops a TLS connection must not end the test process.
  ::signal(SIGPIPE, SIG_IGN);
  // An empty certificate path means plain HTTP. From here on a null `tls_` stands for that choice.
  if (!cert_.empty()) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx || SSL_CTX_use_certificate_file(ctx, cert_.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx, key_.c_str(), SSL_FILETYPE_PEM) != 1) {
      if (ctx) SSL_CTX_free(ctx);
      throw std::runtime_error("the loopback service cannot load its certificate");
    }
    tls_ = ctx;
  }
  listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
  if (listen_ < 0) throw std::runtime_error("socket failed");
  int one = 1;
  ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  // Port 0 lets the system pick a free port, which getsockname reads back below, so services
  // running side by side do not collide.
  a.sin_port = 0;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_, 16) != 0)
    throw std::runtime_error("bind or listen failed");
  socklen_t len = sizeof a;
  ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
  // The thread starts last because Run uses the socket and the TLS context at once.
  thread_ = std::thread([this] { Run(); });
}

LoopbackService::~LoopbackService() {
  {
    // Setting the flag under the mutex keeps a held reply from missing the wake-up between testing
    // the flag and starting to wait.
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
  if (listen_ >= 0) ::close(listen_);
  if (tls_) SSL_CTX_free(static_cast<SSL_CTX*>(tls_));
}

std::string LoopbackService::Base() const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

// Gives a copy, so the caller can go through it while the server thread records more.
std::vector<SeenRequest> LoopbackService::Requests() const {
  std::lock_guard<std::mutex> lock(mu_);
  return seen_;
}

void LoopbackService::ClearRequests() {
  std::lock_guard<std::mutex> lock(mu_);
  seen_.clear();
}

// Applies from the next request on; one already being answered keeps the script it copied.
void LoopbackService::SetScript(Script script) {
  std::lock_guard<std::mutex> lock(mu_);
  script_ = std::move(script);
}

void LoopbackService::Run() {
  while (!stop_) {
    pollfd p{listen_, POLLIN, 0};
    // Waiting at most 50 ms at a time lets the loop notice `stop_` when no client connects. A
    // plain blocking accept would keep the destructor waiting in join.
    int n = ::poll(&p, 1, 50);
    if (n <= 0) continue;
    int fd = ::accept(listen_, nullptr, nullptr);
    if (fd < 0) continue;
    // With a single thread, a client that connects and sends nothing would block all others; after
    // 60 seconds its read gives up.
    timeval tv{60, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    Serve(fd);
    ::close(fd);
  }
}

void LoopbackService::Serve(int fd) {
  SSL* ssl = nullptr;
  if (tls_) {
    ssl = SSL_new(static_cast<SSL_CTX*>(tls_));
    SSL_set_fd(ssl, fd);
    // A client that rejects the certificate ends here, before anything is recorded. The error
    // queue belongs to the thread and is cleared so that old entries do not confuse later TLS
    // calls.
    if (SSL_accept(ssl) != 1) {
      SSL_free(ssl);
      ERR_clear_error();
      return;
    }
  }
  auto readSome = [&](char* buf, int size) -> int {
    return ssl ? SSL_read(ssl, buf, size) : static_cast<int>(::recv(fd, buf, static_cast<size_t>(size), 0));
  };
  auto writeAll = [&](const std::string& data) {
    size_t done = 0;
    // One write may take only part of the data, so the loop goes on from `done`. It ends quietly
    // when the client is gone.
    while (done < data.size()) {
      int n = ssl ? SSL_write(ssl, data.data() + done, static_cast<int>(data.size() - done))
                  : static_cast<int>(::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL));
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  };
  std::string head;
  char buf[4096];
  // The blank line that ends the head may be split between two reads, so the whole text is
  // searched each time. Reading stops once 65536 bytes have come in without it.
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
    int n = readSome(buf, sizeof buf);
    if (n <= 0) break;
    head.append(buf, static_cast<size_t>(n));
  }
  SeenRequest req;
  size_t lineEnd = head.find("\r\n");
  std::string line = head.substr(0, lineEnd);
  size_t s1 = line.find(' ');
  size_t s2 = s1 == std::string::npos ? std::string::npos : line.find(' ', s1 + 1);
  if (s1 != std::string::npos) {
    req.method = line.substr(0, s1);
    // For "GET /a/b?ID=x HTTP/1.1" the spaces are at 3 and 13, so the target is the 13 - 3 - 1 = 9
    // characters from position 4, taken without decoding.
    req.target = line.substr(s1 + 1, s2 == std::string::npos ? std::string::npos : s2 - s1 - 1);
  }
  Script script;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // A connection that sent no request line is not recorded, though the script is still called
    // for it with an empty request.
    if (!req.method.empty()) seen_.push_back(req);
    script = script_;
  }
  // The script runs on a copy with the mutex released, so it may itself call Requests or SetScript
  // without a deadlock.
  Reply r = script ? script(req) : Reply::With(200);
  // Any kind other than Answer and Hold writes nothing, and the client sees the connection close
  // without a reply.
  if (r.kind == Reply::Answer) {
    writeAll("HTTP/1.1 " + std::to_string(r.status) + " Scripted\r\nContent-Type: text/plain\r\nContent-Length: " +
             std::to_string(r.body.size()) + "\r\nConnection: close\r\n\r\n" + r.body);
  } else if (r.kind == Reply::Hold) {
    std::unique_lock<std::mutex> lock(mu_);
    // The wait ends after `holdMillis` or as soon as the service stops, and the connection then
    // closes without an answer.
    cv_.wait_for(lock, std::chrono::milliseconds(r.holdMillis), [this] { return stop_.load(); });
  }
  if (ssl) {
    // The closing TLS message tells the client that the answer is complete; the other kinds drop
    // the connection without it.
    if (r.kind == Reply::Answer) SSL_shutdown(ssl);
    SSL_free(ssl);
    ERR_clear_error();
  }
}

}  // namespace httpget_test
