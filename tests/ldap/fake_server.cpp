#include "ldap/fake_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "ber/read.h"

namespace ldaptest {

namespace {

class FdStream : public ber::ByteStream {
 public:
  explicit FdStream(int fd) : fd_(fd) {}
  toolkit::Error ReadFull(uint8_t* buf, size_t n) override {
    size_t got = 0;
    while (got < n) {
      ssize_t r = ::recv(fd_, buf + got, n - got, 0);
      if (r <= 0) return toolkit::Error(ber::ErrUnexpectedEOF);
      got += static_cast<size_t>(r);
    }
    return {};
  }

 private:
  int fd_;
};

ber::Packet Str(const std::string& s, const std::string& d = "") {
  return ber::NewString(ber::ClassUniversal, ber::TypePrimitive, ber::TagOctetString, s, d);
}

}  // namespace

FakeServer::FakeServer(Script script) : script_(std::move(script)) {
  listenFd_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
  listen(listenFd_, 4);
  thread_ = std::thread([this] { Serve(); });
}

FakeServer::~FakeServer() {
  {
    std::lock_guard<std::mutex> l(mu_);
    stopping_ = true;
  }
  ::shutdown(listenFd_, SHUT_RDWR);
  Hangup();
  thread_.join();
  ::close(listenFd_);
  if (clientFd_ >= 0) ::close(clientFd_);
}

void FakeServer::Serve() {
  pollfd p{listenFd_, POLLIN, 0};
  for (;;) {
    int r = poll(&p, 1, 100);
    {
      std::lock_guard<std::mutex> l(mu_);
      if (stopping_) return;
    }
    if (r > 0) break;
  }
  int fd = accept(listenFd_, nullptr, nullptr);
  if (fd < 0) return;
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  {
    std::lock_guard<std::mutex> l(mu_);
    clientFd_ = fd;
  }
  FdStream s(fd);
  for (;;) {
    auto [msg, err] = ber::ReadPacket(s);
    if (err) return;
    {
      std::lock_guard<std::mutex> l(mu_);
      received_.push_back(*msg);
      cv_.notify_all();
    }
    if (script_) script_(*this, *msg);
  }
}

void FakeServer::Send(const ber::Bytes& bytes) {
  std::lock_guard<std::mutex> l(mu_);
  if (clientFd_ >= 0) ::send(clientFd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

void FakeServer::Hangup() {
  std::lock_guard<std::mutex> l(mu_);
  if (clientFd_ >= 0) ::shutdown(clientFd_, SHUT_RDWR);
}

std::vector<ber::Packet> FakeServer::WaitFor(size_t n) {
  std::unique_lock<std::mutex> l(mu_);
  cv_.wait_for(l, std::chrono::seconds(60), [&] { return received_.size() >= n; });
  return received_;
}

ber::Bytes Message(int64_t id, ber::Packet op, const ber::Packet* controls) {
  ber::Packet m = ber::Encode(ber::ClassUniversal, ber::TypeConstructed, ber::TagSequence, std::monostate{}, "");
  m.AppendChild(ber::NewInteger(ber::ClassUniversal, ber::TypePrimitive, ber::TagInteger, id, ""));
  m.AppendChild(std::move(op));
  if (controls) m.AppendChild(*controls);
  return m.Bytes();
}

ber::Packet ResultOp(ber::Tag tag, int64_t code, const std::string& matched, const std::string& diagnostic) {
  ber::Packet op = ber::Encode(ber::ClassApplication, ber::TypeConstructed, tag, std::monostate{}, "");
  op.AppendChild(ber::NewInteger(ber::ClassUniversal, ber::TypePrimitive, ber::TagEnumerated, code, ""));
  op.AppendChild(Str(matched));
  op.AppendChild(Str(diagnostic));
  return op;
}

ber::Packet EntryOp(const std::string& dn, const std::vector<std::pair<std::string, std::vector<std::string>>>& attrs) {
  ber::Packet op = ber::Encode(ber::ClassApplication, ber::TypeConstructed, 4, std::monostate{}, "");
  op.AppendChild(Str(dn));
  ber::Packet list = ber::Encode(ber::ClassUniversal, ber::TypeConstructed, ber::TagSequence, std::monostate{}, "");
  for (const auto& [name, values] : attrs) {
    ber::Packet a = ber::Encode(ber::ClassUniversal, ber::TypeConstructed, ber::TagSequence, std::monostate{}, "");
    a.AppendChild(Str(name));
    ber::Packet set = ber::Encode(ber::ClassUniversal, ber::TypeConstructed, ber::TagSet, std::monostate{}, "");
    for (const auto& v : values) set.AppendChild(Str(v));
    a.AppendChild(std::move(set));
    list.AppendChild(std::move(a));
  }
  op.AppendChild(std::move(list));
  return op;
}

ber::Packet ReferenceOp(const std::vector<std::string>& uris) {
  ber::Packet op = ber::Encode(ber::ClassApplication, ber::TypeConstructed, 19, std::monostate{}, "");
  for (const auto& u : uris) op.AppendChild(Str(u));
  return op;
}

ber::Packet ControlElement(const std::string& oid, const ber::Packet* inner, int criticality) {
  ber::Packet c = ber::Encode(ber::ClassUniversal, ber::TypeConstructed, ber::TagSequence, std::monostate{}, "");
  c.AppendChild(Str(oid));
  if (criticality >= 0) {
    c.AppendChild(ber::NewBoolean(ber::ClassUniversal, ber::TypePrimitive, ber::TagBoolean, criticality != 0, ""));
  }
  if (inner) {
    ber::Bytes b = inner->Bytes();
    c.AppendChild(Str(std::string(b.begin(), b.end())));
  }
  return c;
}

ber::Packet ControlsElement(std::vector<ber::Packet> controls) {
  ber::Packet p = ber::Encode(ber::ClassContext, ber::TypeConstructed, 0, std::monostate{}, "");
  for (auto& c : controls) p.AppendChild(std::move(c));
  return p;
}

int64_t IdOf(const ber::Packet& message) {
  if (message.Children.empty() || !message.Children[0].Int64Value()) return -1;
  return *message.Children[0].Int64Value();
}

}  // namespace ldaptest
