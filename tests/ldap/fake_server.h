// A scripted LDAP peer on a loopback port for tests of the connection's own rules: it accepts
// one connection, records every message it receives and answers through a test-supplied script.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ber/packet.h"

namespace ldaptest {

class FakeServer {
 public:
  // Called on the server's thread for every message received.
  using Script = std::function<void(FakeServer& server, const ber::Packet& message)>;

  explicit FakeServer(Script script);
  ~FakeServer();

  std::string Addr() const { return "127.0.0.1:" + std::to_string(port_); }
  // Writes raw bytes to the client (any thread).
  void Send(const ber::Bytes& bytes);
  // Closes the client connection.
  void Hangup();
  // Waits until at least n messages were received (at most 5 s); answers a copy of them.
  std::vector<ber::Packet> WaitFor(size_t n);

 private:
  void Serve();

  Script script_;
  int listenFd_ = -1;
  int clientFd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<ber::Packet> received_;
  bool stopping_ = false;
};

// Message builders.
ber::Bytes Message(int64_t id, ber::Packet op, const ber::Packet* controls = nullptr);
ber::Packet ResultOp(ber::Tag tag, int64_t code, const std::string& matched, const std::string& diagnostic);
ber::Packet EntryOp(const std::string& dn, const std::vector<std::pair<std::string, std::vector<std::string>>>& attrs);
ber::Packet ReferenceOp(const std::vector<std::string>& uris);
// A response control element: type, optional criticality, value (the encoding of `inner`).
ber::Packet ControlElement(const std::string& oid, const ber::Packet* inner, int criticality = -1);
ber::Packet ControlsElement(std::vector<ber::Packet> controls);
// The message id of a received message (-1 when it has none).
int64_t IdOf(const ber::Packet& message);

}  // namespace ldaptest
