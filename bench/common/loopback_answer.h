// One request over a loopback connection of its own, its answer received as a client that keeps it whole
// receives it: the header, then the body straight into a buffer of the announced length, in large reads,
// with when its first byte came. The benchmarks of routes with answers of many MiB time a route with it
// from sending the request to having received the whole answer; the test client (tests/wefta) copies and
// zero-fills the body on its way in, work that belongs to no route. Header-only; a failure to connect,
// send or receive throws std::runtime_error.
//
//   pxqbench::LoopbackAnswer a = pxqbench::AskLoopback(port, pxqbench::PostRequest(path, {cookie}, body));
//   if (a.status != 200) ...; a.Body() ...
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace pxqbench {

struct LoopbackAnswer {
  int status = 0;
  std::unique_ptr<char[]> body;
  size_t size = 0;
  std::chrono::steady_clock::time_point firstByte;
  std::string_view Body() const { return {body.get(), size}; }
};

// A POST of a JSON body to path, with extra header lines (such as the session's "Cookie: ..." line).
inline std::string PostRequest(const std::string& path, const std::vector<std::string>& headers, const std::string& body) {
  std::string request = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  for (const std::string& h : headers) request += h + "\r\n";
  request += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  return request;
}

inline LoopbackAnswer AskLoopback(int port, const std::string& request) {
  LoopbackAnswer a;
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) throw std::runtime_error("no socket");
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(static_cast<uint16_t>(port));
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) throw std::runtime_error("no connection");
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  for (std::string_view rest = request; !rest.empty();) {
    const ssize_t n = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
    if (n <= 0) throw std::runtime_error("the request was not sent");
    rest.remove_prefix(static_cast<size_t>(n));
  }
  std::string head;
  size_t end = std::string::npos;
  char buf[65536];
  while (end == std::string::npos) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) throw std::runtime_error("the answer's header was cut");
    if (head.empty()) a.firstByte = std::chrono::steady_clock::now();
    head.append(buf, static_cast<size_t>(n));
    end = head.find("\r\n\r\n");
  }
  a.status = std::atoi(head.c_str() + head.find(' ') + 1);
  size_t length = 0;
  for (size_t line = head.find("\r\n"); line < end; line = head.find("\r\n", line + 2))
    if (strncasecmp(head.c_str() + line + 2, "Content-Length:", 15) == 0) length = std::strtoull(head.c_str() + line + 17, nullptr, 10);
  a.size = length;
  a.body.reset(new char[length]);
  size_t got = std::min(length, head.size() - end - 4);
  std::memcpy(a.body.get(), head.data() + end + 4, got);
  while (got < length) {
    const ssize_t n = ::recv(fd, a.body.get() + got, length - got, 0);
    if (n <= 0) throw std::runtime_error("the answer's body was cut");
    got += static_cast<size_t>(n);
  }
  return a;
}

// The answer's bytes sent over a loopback connection by a plain writer (one send of the whole body after
// its header) and received as the route's answer is received: the least any route answering that many
// bytes must spend on them. The time from connecting to having received the last byte.
inline double LoopbackTransfer(size_t bytes) {
  static std::string body;
  if (body.size() != bytes) body.assign(bytes, 'x');
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof at;
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || ::listen(listener, 1) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &len) != 0)
    throw std::runtime_error("no loopback listener");
  std::thread writer([&] {
    const int fd = ::accept(listener, nullptr, nullptr);
    if (fd < 0) return;
    std::string request;
    char buf[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      request.append(buf, static_cast<size_t>(n));
    }
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                             std::to_string(body.size()) + "\r\n\r\n";
    for (const std::string* part : {&head, static_cast<const std::string*>(&body)})
      for (size_t done = 0; done < part->size();) {
        const ssize_t n = ::send(fd, part->data() + done, part->size() - done, MSG_NOSIGNAL);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
    ::close(fd);
  });
  const auto t = std::chrono::steady_clock::now();
  pxqbench::LoopbackAnswer a = AskLoopback(ntohs(at.sin_port), PostRequest("/", {}, "{}"));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
  writer.join();
  ::close(listener);
  if (a.size != bytes) throw std::runtime_error("the loopback transfer was cut");
  return seconds;
}

}  // namespace pxqbench
