// The recorder of the pages' requests: what it passes on and answers, what it keeps, and the corpus
// lines it writes, with a small HTTP server of the test standing in for the application server.
#include "browser_driver/request_recorder.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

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
            R"("body":"<binary 6 bytes>"}],"status":0})");
  EXPECT_TRUE(RequestRecorder::PartsOf("application/json", body).empty());
}

}  // namespace
}  // namespace browser_driver
