// A small blocking HTTP/1.1 client for driving the server over loopback: one connection, keep-alive,
// answers read by their Content-Length.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "wefta/http.h"

namespace wefta_test {

struct Response {
  int status = 0;
  wefta::Header headers;
  std::string body;
  bool ok = false;  // a complete answer was read
};

class Client {
 public:
  explicit Client(int port) : port_(port) {}
  ~Client() { Disconnect(); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  bool Connect() {
    Disconnect();
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd_ < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port_));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      Disconnect();
      return false;
    }
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    timeval tv{300, 0};  // a guard against a hung server only: a loaded machine may be slow
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    buf_.clear();
    return true;
  }
  void Disconnect() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  bool Connected() const { return fd_ >= 0; }
  // Reads about `bytes` of what the server sends (header included), then closes the connection; with
  // `reset` the close discards what is unread and resets the connection.
  void Abandon(size_t bytes, bool reset) {
    while (fd_ >= 0 && buf_.size() < bytes)
      if (!Fill()) break;
    if (fd_ >= 0 && reset) {
      linger l{1, 0};
      ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    }
    buf_.clear();
    Disconnect();
  }

  bool SendAll(std::string_view data) {
    if (fd_ < 0 && !Connect()) return false;
    while (!data.empty()) {
      ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }

  // Sends a request; `headers` are extra header lines ("Name: value").
  Response Do(const std::string& method, const std::string& target, const std::vector<std::string>& headers = {},
              const std::string& body = "") {
    std::string req = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (const auto& h : headers) req += h + "\r\n";
    if (!body.empty() || method == "POST") req += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    req += "\r\n";
    // A large body goes out from the caller's string as it stands, not copied behind the head.
    const bool apart = body.size() > (size_t{1} << 20);
    if (!apart) req += body;
    auto send = [&] { return SendAll(req) && (!apart || SendAll(body)); };
    if (!Connected()) Connect();
    if (!send()) {
      // The server may have closed an idle keep-alive connection: one fresh try.
      if (!Connect() || !send()) return Response();
    }
    return ReadResponse(method == "HEAD");
  }
  Response Get(const std::string& target, const std::vector<std::string>& headers = {}) {
    return Do("GET", target, headers);
  }

  // Reads the next answer, interim ones (100 Continue) included.
  Response ReadInterim() { return ReadResponse(false, true); }

  Response ReadResponse(bool head = false, bool interim = false) {
    Response r;
    size_t end;
    while ((end = buf_.find("\r\n\r\n")) == std::string::npos)
      if (!Fill()) return r;
    std::string head_block = buf_.substr(0, end);
    buf_.erase(0, end + 4);
    size_t eol = head_block.find("\r\n");
    std::string statusLine = head_block.substr(0, eol);
    if (statusLine.size() < 12) return r;
    r.status = std::stoi(statusLine.substr(9, 3));
    size_t pos = eol == std::string::npos ? head_block.size() : eol + 2;
    while (pos < head_block.size()) {
      size_t e = head_block.find("\r\n", pos);
      if (e == std::string::npos) e = head_block.size();
      std::string line = head_block.substr(pos, e - pos);
      size_t colon = line.find(':');
      if (colon != std::string::npos) {
        std::string v = line.substr(colon + 1);
        while (!v.empty() && v.front() == ' ') v.erase(0, 1);
        r.headers.Add(line.substr(0, colon), v);
      }
      pos = e + 2;
    }
    if (r.status == 100) {
      if (interim) {
        r.ok = true;
        return r;
      }
      return ReadResponse(head);
    }
    size_t len = 0;
    if (!head && r.status != 204 && r.status != 304 && r.headers.Has("Content-Length"))
      len = std::stoull(r.headers.Get("Content-Length"));
    if (buf_.size() >= len) {
      r.body = buf_.substr(0, len);
      buf_.erase(0, len);
    } else {
      // The rest of the body is read straight into the body, sized once: a large answer is neither
      // copied nor grown on its way in.
      r.body = std::move(buf_);
      buf_.clear();
      size_t have = r.body.size();
      r.body.resize(len);
      while (have < len) {
        ssize_t n = fd_ < 0 ? -1 : ::recv(fd_, r.body.data() + have, len - have, 0);
        if (n <= 0) {
          r.body.resize(have);
          return r;
        }
        have += static_cast<size_t>(n);
      }
    }
    r.ok = true;
    if (wefta::EqualFold(r.headers.Get("Connection"), "close")) Disconnect();
    return r;
  }

 private:
  bool Fill() {
    if (fd_ < 0) return false;
    char tmp[65536];
    ssize_t n = ::recv(fd_, tmp, sizeof tmp, 0);
    if (n <= 0) return false;
    buf_.append(tmp, static_cast<size_t>(n));
    return true;
  }

  int port_;
  int fd_ = -1;
  std::string buf_;
};

// The value of the named cookie in the answer's Set-Cookie headers; empty when absent.
inline std::string SetCookieValue(const Response& r, const std::string& name, std::string* whole = nullptr) {
  for (const auto& v : r.headers.Values("Set-Cookie")) {
    if (v.rfind(name + "=", 0) != 0) continue;
    if (whole) *whole = v;
    size_t semi = v.find(';');
    return v.substr(name.size() + 1, semi == std::string::npos ? std::string::npos : semi - name.size() - 1);
  }
  return std::string();
}

}  // namespace wefta_test
