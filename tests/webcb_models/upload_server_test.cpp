// Uploads as web-cb's handlers store them, over real multipart requests to a loopback server: the
// stored names, the per-file cap and a refused name, seen through the answer and the folder.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "apps/web-cb/helper/helper.h"
#include "toolkit/m.h"
#include "wefta/response_config.h"
#include "wefta/server.h"
#include "wefta/web_context.h"

namespace {

// One request on a fresh connection, read to the end (the request asks the server to close).
std::string Send(int port, const std::string& request) {
  // A failed socket or connection gives an empty answer, which the caller's comparison then
  // reports. Nothing is asserted here.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return "";
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string answer;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    size_t sent = 0;
    // send may take just part of the data, so the loop goes on from the bytes already accepted
    // until the whole request is out or the connection fails.
    while (sent < request.size()) {
      ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, 0);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    char buf[4096];
    // recv gives 0 once the server has closed the connection. That is the only end looked for, so
    // a request without "Connection: close" could leave this loop waiting.
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) answer.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return answer;
}

// Each test gets its own server and its own folder. The upload cap and the umask belong to the
// whole process, so TearDown has to put both back.
class UploadOverHttp : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/pxq-webcb-http-upload-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    // A fixed umask makes the file mode checked below independent of the shell that starts the
    // test.
    oldMask_ = ::umask(022);
    // Port 0 lets the system pick a free port, so parallel runs do not collide; Post asks the
    // server for the real one.
    server_.Address = "127.0.0.1:0";
    server_.Limits.threads = 2;
    const std::string dir = dir_;
    server_.Route("/upload", [dir](wefta::WebContext& k) -> toolkit::Value {
      k.Config.OutputType = wefta::OutputHTML;
      const int64_t count = std::stoll(k.QueryDef("count", "0"));
      auto [err, name] = webcb::helper::UploadHandler(k, "file", dir, count);
      // Folds the error and the name into one line of text, so a test can tell success from
      // refusal by the prefix alone.
      return toolkit::Value(err ? "ERR " + err.Text() : "OK " + name);
    });
    ASSERT_FALSE(server_.Start());
  }
  void TearDown() override {
    // The server closes before the folder goes, so no handler is left to write into a removed
    // folder.
    server_.Close();
    ::umask(oldMask_);
    std::filesystem::remove_all(dir_);
    webcb::helper::SetUploadMaxBytes(webcb::helper::kDefaultUploadMaxBytes);
  }
  // Posts one file part; the answer's body.
  std::string Post(const std::string& sentName, const std::string& content, int count) {
    const std::string boundary = "HttpBoundary42";
    const std::string body = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" +
                             sentName + "\"\r\nContent-Type: application/pdf\r\n\r\n" + content + "\r\n--" +
                             boundary + "--\r\n";
    // Content-Length is the size of the finished body, so the body has to be built first. The
    // count travels in the query, where the route reads it.
    const std::string request = "POST /upload?count=" + std::to_string(count) +
                                " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                                "Content-Type: multipart/form-data; boundary=" +
                                boundary + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    const std::string answer = Send(server_.Port(), request);
    const size_t cut = answer.find("\r\n\r\n");
    // Skips the four characters of the blank line after the headers. An answer without one is
    // returned whole, so it appears in the failure message.
    return cut == std::string::npos ? answer : answer.substr(cut + 4);
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(dir_ + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string dir_;
  mode_t oldMask_ = 0;
  wefta::Server server_;
};

TEST_F(UploadOverHttp, StoredNamesCapAndRefusals) {
  EXPECT_EQ(Post("a.pdf", "one", 3), "OK 3 - a.pdf");
  EXPECT_EQ(Read("3 - a.pdf"), "one");
  // The C++ literal puts two backslashes on the wire for each separator, the escaped form of one
  // backslash in a quoted file name.
  EXPECT_EQ(Post("C:\\\\docs\\\\a.pdf", "two", 0), "OK a.pdf");
  EXPECT_EQ(Post("dir/a.pdf", "three", 0), "OK a.pdf");
  EXPECT_EQ(Read("a.pdf"), "three");  // replaced whole
  struct stat st {};
  ASSERT_EQ(::stat((dir_ + "/a.pdf").c_str(), &st), 0);
  // The umask 022 takes no bit away from 0640, so this is the mode the store asks for.
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  const std::string refused = Post("..", "x", 0);
  // rfind with position 0 looks at the start of the text alone, so this is a "starts with" check.
  EXPECT_EQ(refused.rfind("ERR ", 0), 0u) << refused;

  webcb::helper::SetUploadMaxBytes(8);
  const std::string big = Post("big.pdf", std::string(9, 'b'), 0);
  EXPECT_EQ(big.rfind("ERR ", 0), 0u) << big;
  // With a cap of 8, the 9 bytes are refused. The message must name the cap but not the server's
  // folder, and no file may remain; exactly 8 bytes still pass below.
  EXPECT_NE(big.find("8 bytes"), std::string::npos) << big;
  EXPECT_EQ(big.find(dir_), std::string::npos) << big;
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/big.pdf"));
  EXPECT_EQ(Post("small.pdf", std::string(8, 's'), 0), "OK small.pdf");
}

}  // namespace
