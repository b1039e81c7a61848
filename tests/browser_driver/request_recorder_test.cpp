// The recorder of the pages' requests: what it passes on and answers, what it keeps, and the corpus
// lines it writes, with a small HTTP server of the test standing in for the application server.
#include "browser_driver/request_recorder.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "browser_driver/browser_driver.h"

namespace browser_driver {
namespace {

using namespace std::string_literals;

int Listen(int& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(fd, 8);
  socklen_t n = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  port = ntohs(a.sin_port);
  return fd;
}

// Sends `request` to the port and reads the answer until the peer closes.
std::string Exchange(int port, const std::string& request) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  std::string answer;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    char buf[4096];
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) answer.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return answer;
}

// One request answered by a server that keeps its connection open (as a keep-alive server does unless
// told to close): the recorder must ask it to close, or the exchange never ends.
TEST(RequestRecorder, PassesTheRequestOnAndKeepsWhatItSaw) {
  int serverPort = 0;
  int listener = Listen(serverPort);
  std::string seenByServer;
  std::thread server([&] {
    int c = ::accept(listener, nullptr, nullptr);
    char buf[4096];
    while (seenByServer.find("\r\n\r\n") == std::string::npos ||
           seenByServer.size() < seenByServer.find("\r\n\r\n") + 4 + 16) {  // the body's 16 bytes
      ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      seenByServer.append(buf, static_cast<size_t>(n));
    }
    std::string answer = "HTTP/1.1 201 Created\r\nContent-Length: 5\r\nConnection: keep-alive\r\n\r\nmade!";
    ::send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
    if (seenByServer.find("Connection: close") != std::string::npos) ::close(c);
  });
  RequestRecorder recorder(serverPort);
  const std::string body = R"({"Password":"x"})";
  std::string answer = Exchange(recorder.Port(),
                                "POST http://127.0.0.1:" + std::to_string(serverPort) +
                                    "/rud-ev/acl/saveuser?id=5f1e0c2ab3d4e5f60718293a HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                    "Proxy-Connection: keep-alive\r\nCookie: session=abc\r\n"
                                    "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  server.join();
  ::close(listener);

  EXPECT_EQ(seenByServer.rfind("POST /rud-ev/acl/saveuser?id=5f1e0c2ab3d4e5f60718293a HTTP/1.1\r\n", 0), 0u) << seenByServer;
  EXPECT_EQ(seenByServer.find("Proxy-Connection"), std::string::npos) << seenByServer;
  EXPECT_NE(seenByServer.find(body), std::string::npos) << seenByServer;
  EXPECT_EQ(answer.rfind("HTTP/1.1 201 Created\r\n", 0), 0u) << answer;
  EXPECT_NE(answer.find("Connection: close\r\n"), std::string::npos) << answer;
  EXPECT_EQ(answer.find("keep-alive"), std::string::npos) << answer;
  EXPECT_EQ(answer.substr(answer.size() - 5), "made!");

  auto requests = recorder.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const RecordedRequest& r = requests[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.path, "/rud-ev/acl/saveuser");
  EXPECT_EQ(r.query, "id=5f1e0c2ab3d4e5f60718293a");
  EXPECT_EQ(r.body, body);
  EXPECT_EQ(r.contentType, "application/json");
  EXPECT_EQ(r.cookie, "session=abc");
  EXPECT_EQ(r.status, 201);
  EXPECT_EQ(r.Application(), "rud-ev");

  std::vector<std::string> sessions;
  EXPECT_EQ(RequestRecorder::CorpusLine(r, sessions),
            R"({"method":"POST","path":"/rud-ev/acl/saveuser","query":"id=<objectid>","contentType":"application/json",)"
            R"("session":"<session 1>","body":"{\"Password\":\"<secret>\"}","status":201})");
}

// The browser's own calls to other hosts never leave the machine and are not recorded.
TEST(RequestRecorder, RefusesOtherHosts) {
  RequestRecorder recorder(1);
  std::string answer = Exchange(recorder.Port(), "POST http://update.example.org/service/json HTTP/1.1\r\n"
                                                 "Host: update.example.org\r\nContent-Length: 0\r\n\r\n");
  EXPECT_EQ(answer.rfind("HTTP/1.1 403", 0), 0u) << answer;
  EXPECT_TRUE(recorder.Requests().empty());
}

TEST(RequestRecorder, MarksWhatDiffersFromRunToRun) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"ID":"5f1e0c2ab3d4e5f60718293a","Name":"Plan 7"})", R"({"ID":"<objectid>","Name":"Plan 7"})"},
      {R"({"Created":"2026-12-30T03:15:22.123Z","Day":"2026-12-30"})", R"({"Created":"<time>","Day":"<time>"})"},
      {"from=30/12/2026&at=03:15:22&_=1767064522123", "from=<time>&at=<time>&_=<time>"},
      {R"({"NewPassword":"p\"w","OldPassword":"q","User":"ann"})", R"({"NewPassword":"<secret>","OldPassword":"<secret>","User":"ann"})"},
      {"Username=ann&password=s3cret&Key=0", "Username=ann&password=<secret>&Key=0"},
      {R"({"Year":2026,"Value":1234567,"Code":"RB_USERMGR"})", R"({"Year":2026,"Value":1234567,"Code":"RB_USERMGR"})"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(RequestRecorder::Normalized(in), out) << in;
  // A picture of a few megabytes in a body (a logo as a data URL) is scanned like any other text.
  const std::string picture(4 << 20, 'A');
  EXPECT_EQ(RequestRecorder::Normalized(R"({"Logo":"data:image/png;base64,)" + picture + R"(","Password":")" + picture + "\"}"),
            R"({"Logo":"data:image/png;base64,)" + picture + R"(","Password":"<secret>"})");
}

TEST(RequestRecorder, KeepsThePartsOfAMultipartBody) {
  const std::string type = "multipart/form-data; boundary=----b0undary";
  const std::string body =
      "------b0undary\r\nContent-Disposition: form-data; name=\"Year\"\r\n\r\n2026\r\n"
      "------b0undary\r\nContent-Disposition: form-data; name=\"file\"; filename=\"metrics.xlsx\"\r\n"
      "Content-Type: application/vnd.openxmlformats-officedocument.spreadsheetml.sheet\r\n\r\nPK\x03\x04\0\x01\r\n"
      "------b0undary--\r\n"s;
  auto parts = RequestRecorder::PartsOf(type, body);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].name, "Year");
  EXPECT_EQ(parts[0].body, "2026");
  EXPECT_EQ(parts[1].name, "file");
  EXPECT_EQ(parts[1].fileName, "metrics.xlsx");
  EXPECT_EQ(parts[1].contentType, "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
  EXPECT_EQ(parts[1].body, std::string("PK\x03\x04\0\x01", 6));

  RecordedRequest r;
  r.method = "POST";
  r.path = "/web-cb/upload/save";
  r.contentType = type;
  r.body = body;
  r.parts = parts;
  std::vector<std::string> sessions;
  EXPECT_EQ(RequestRecorder::CorpusLine(r, sessions),
            R"({"method":"POST","path":"/web-cb/upload/save","query":"","contentType":"multipart/form-data; boundary=<boundary>",)"
            R"("session":"<none>","parts":[{"name":"Year","fileName":"","contentType":"","body":"2026"},)"
            R"({"name":"file","fileName":"metrics.xlsx","contentType":"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",)"
            R"("body":"<binary 6 bytes>","base64":"UEsDBAAB"}],"status":0})");
  EXPECT_TRUE(RequestRecorder::PartsOf("application/json", body).empty());
}

// A small server of the test: a page that posts one request, and the answers to that request; it
// serves connections until it is told to stop.
class PageServer {
 public:
  PageServer() {
    listener_ = Listen(port_);
    thread_ = std::thread([this] {
      for (;;) {
        int c = ::accept(listener_, nullptr, nullptr);
        if (c < 0 || stopping_) {
          if (c >= 0) ::close(c);
          return;
        }
        std::string in;
        char buf[4096];
        for (ssize_t n; in.find("\r\n\r\n") == std::string::npos && (n = ::recv(c, buf, sizeof buf, 0)) > 0;)
          in.append(buf, static_cast<size_t>(n));
        const bool page = in.rfind("GET / ", 0) == 0;
        const std::string body = page ? "<!DOCTYPE html><html><body><p id=s>wait</p><script>"
                                        "fetch('/rud-ev/plan/getdata?year=2026', {method: 'POST', headers: {'Content-Type': 'application/json'},"
                                        " body: JSON.stringify({Region: 'AFRICA', ID: '5f1e0c2ab3d4e5f60718293a'})})"
                                        ".then(function (r) { return r.text(); }).then(function (t) { document.getElementById('s').textContent = t; });"
                                        "</script></body></html>"
                                      : "answered";
        const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: " + std::string(page ? "text/html" : "text/plain") +
                                   "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        ::send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
        ::close(c);
      }
    });
  }
  ~PageServer() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  int Port() const { return port_; }

 private:
  int port_ = 0, listener_ = -1;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// Every test that drives the browser feeds the corpus: a run on a loopback server writes the running
// test's requests into <corpus>/<application>/<suite>.<test>.jsonl, those of every run of the test
// (a second run adds to the file, it does not replace it).
TEST(RequestRecorder, EveryBrowserRunOfATestFeedsTheCorpus) {
  if (ChromiumPath().empty()) GTEST_SKIP() << "no Chromium";
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / ("pxq-corpus-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  ::setenv("PXQ_REQUEST_CORPUS_DIR", folder.c_str(), 1);
  PageServer server;
  const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/";
  for (int run = 0; run < 2; ++run) EXPECT_NE(RunChromium(url).find("answered"), std::string::npos);
  ::unsetenv("PXQ_REQUEST_CORPUS_DIR");

  std::ifstream in(folder / "rud-ev" / "RequestRecorder.EveryBrowserRunOfATestFeedsTheCorpus.jsonl");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  const std::string expected =
      R"({"method":"POST","path":"/rud-ev/plan/getdata","query":"year=2026","contentType":"application/json",)"
      R"("session":"<none>","body":"{\"Region\":\"AFRICA\",\"ID\":\"<objectid>\"}","status":200})";
  EXPECT_EQ(lines, std::vector<std::string>({expected, expected}));
  EXPECT_TRUE(fs::exists(folder / "main" / "RequestRecorder.EveryBrowserRunOfATestFeedsTheCorpus.jsonl"));
  fs::remove_all(folder);
}

// A recorder passes a request on to the loopback port its address names, whatever port it was made
// for: a page of one test server may call another.
TEST(RequestRecorder, PassesARequestOnToThePortItsAddressNames) {
  PageServer server;
  RequestRecorder recorder(1);
  const std::string answer = Exchange(recorder.Port(), "GET http://127.0.0.1:" + std::to_string(server.Port()) +
                                                           "/web-cb/x/get HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer;
  EXPECT_EQ(answer.substr(answer.size() - 8), "answered");
  ASSERT_EQ(recorder.Requests().size(), 1u);
  EXPECT_EQ(recorder.Requests()[0].status, 200);
}

}  // namespace
}  // namespace browser_driver
