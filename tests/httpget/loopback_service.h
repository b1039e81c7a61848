// A scripted HTTP/1.1 service on loopback for tests of outside calls: it records every request it reads
// and answers each by the script (a status and a body, a closed connection without an answer, or an
// answer held back for a while), optionally over TLS with a certificate made for 127.0.0.1.
//
// Connections are served one at a time on the service's own thread; every answer closes its connection.
// The script runs on that thread; Requests() may be read from any thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httpget_test {

struct SeenRequest {
  std::string method;
  std::string target;  // as written in the request line
};

struct Reply {
  enum Kind { Answer, Close, Hold };
  Kind kind = Answer;
  int status = 200;
  std::string body = "ok";
  int holdMillis = 0;  // Hold: waits this long (or until the service stops), then closes
  static Reply With(int status, std::string body = "ok") { return Reply{Answer, status, std::move(body), 0}; }
  static Reply Closed() { return Reply{Close, 0, "", 0}; }
  static Reply Held(int millis) { return Reply{Hold, 0, "", millis}; }
};

// Writes a self-signed certificate for the address 127.0.0.1 (subject and alternative name) and its key
// as PEM files.
bool MakeLoopbackCertificate(const std::string& certPath, const std::string& keyPath);

class LoopbackService {
 public:
  using Script = std::function<Reply(const SeenRequest&)>;

  // Plain HTTP; with a certificate and key, HTTPS.
  explicit LoopbackService(Script script, const std::string& certPath = "", const std::string& keyPath = "");
  ~LoopbackService();
  LoopbackService(const LoopbackService&) = delete;
  LoopbackService& operator=(const LoopbackService&) = delete;

  int Port() const { return port_; }
  // "http://127.0.0.1:<port>" (or https).
  std::string Base() const;
  std::vector<SeenRequest> Requests() const;
  void ClearRequests();
  void SetScript(Script script);

 private:
  void Run();
  void Serve(int fd);

  Script script_;
  std::string cert_, key_;
  void* tls_ = nullptr;  // SSL_CTX when serving TLS
  int listen_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::vector<SeenRequest> seen_;
  std::thread thread_;
};

}  // namespace httpget_test
