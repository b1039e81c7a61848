/*
 * Checks the httpget client against a scripted server on loopback, and its query escaping against
 * a table. A test typically gives LoopbackService a callback that decides the reply, calls Get on
 * the service's base address, and then examines the response, the error and sometimes the requests
 * the service recorded. The rule running through the tests is that any HTTP status counts as a
 * response, while an error means that none was obtained and leaves Status at 0. The HTTPS test
 * also needs a certificate on disk before its service can start.
 */
#include "httpget/http_get.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "httpget/loopback_service.h"

namespace {

using httpget_test::LoopbackService;
using httpget_test::Reply;
using httpget_test::SeenRequest;

// A port on loopback that nothing listens on: bound, then closed again.
int ClosedPort() {
  // The port is read before the service is destroyed at the end of the function, and its
  // destructor closes the listening socket.
  LoopbackService s([](const SeenRequest&) { return Reply::With(200); });
  return s.Port();
}

TEST(HttpGet, GivesStatusAndBodyOfEveryAnswerAndSendsTheTargetAsWritten) {
  struct Case {
    int status;
    std::string body;
  };
  // 404 and 500 must come back without an error, just like 200. Only IsSuccess separates them: 204
  // / 100 is 2, while 404 / 100 is 4.
  for (const Case& c : {Case{200, "fine"}, Case{204, ""}, Case{404, "missing"}, Case{500, "broken"}}) {
    LoopbackService s([&](const SeenRequest&) { return Reply::With(c.status, c.body); });
    // The %2B has to reach the server exactly so, neither decoded to a plus sign nor escaped again
    // to %252B.
    auto [resp, err] = httpget::Get(s.Base() + "/a/b?ID=x%2By");
    ASSERT_FALSE(err) << err.Text();
    EXPECT_EQ(resp.Status, c.status);
    EXPECT_EQ(resp.Body, c.body);
    EXPECT_EQ(resp.IsSuccess(), c.status / 100 == 2) << c.status;
    ASSERT_EQ(s.Requests().size(), 1u);
    EXPECT_EQ(s.Requests()[0].method, "GET");
    EXPECT_EQ(s.Requests()[0].target, "/a/b?ID=x%2By");
  }
}

TEST(HttpGet, KeepsAtMostTheBodyLimitAndSaysSo) {
  LoopbackService s([](const SeenRequest&) { return Reply::With(200, std::string(5000, 'x')); });
  httpget::Options o;
  // Reaching the limit is not an error: of 5000 bytes the first 100 are kept and Truncated is set.
  // The second call shows that the default limit leaves room for all 5000.
  o.BodyLimit = 100;
  auto [resp, err] = httpget::Get(s.Base() + "/", o);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(resp.Body, std::string(100, 'x'));
  EXPECT_TRUE(resp.Truncated);
  auto [whole, werr] = httpget::Get(s.Base() + "/");
  ASSERT_FALSE(werr);
  EXPECT_EQ(whole.Body.size(), 5000u);
  EXPECT_FALSE(whole.Truncated);
}

TEST(HttpGet, NoResponseIsAnErrorWithTheClientsText) {
  // a connection closed without an answer
  LoopbackService s([](const SeenRequest&) { return Reply::Closed(); });
  auto [resp, err] = httpget::Get(s.Base() + "/x");
  ASSERT_TRUE(err);
  EXPECT_EQ(resp.Status, 0);
  EXPECT_NE(err.Text().find("Server returned nothing"), std::string::npos) << err.Text();

  // nobody listening
  auto [r2, refused] = httpget::Get("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/x");
  ASSERT_TRUE(refused);
  EXPECT_NE(refused.Text().find("connect"), std::string::npos) << refused.Text();

  // no address at all, and a scheme other than http or https (never opened)
  for (const std::string& url : {std::string(""), std::string("/dashboard/x?ID=1"), std::string("file:///etc/hostname"),
                                 std::string("ftp://127.0.0.1/x")}) {
    auto [r, e] = httpget::Get(url);
    EXPECT_TRUE(e) << url;
    EXPECT_EQ(r.Status, 0) << url;
    EXPECT_TRUE(r.Body.empty()) << url;
  }
}

TEST(HttpGet, AnAnswerHeldBeyondTheTimeOutIsAnError) {
  // The reply is held for 5 seconds against a limit of 1 second. The test need not wait out the
  // rest, because the service's destructor wakes the held reply.
  LoopbackService s([](const SeenRequest&) { return Reply::Held(5000); });
  httpget::Options o;
  o.TimeoutSeconds = 1;
  auto [resp, err] = httpget::Get(s.Base() + "/slow", o);
  ASSERT_TRUE(err);
  EXPECT_NE(err.Text().find("Timeout"), std::string::npos) << err.Text();
  EXPECT_EQ(resp.Status, 0);
}

TEST(HttpGet, RedirectsAreAnswersNotFollowed) {
  int hits = 0;
  LoopbackService s([&](const SeenRequest&) {
    ++hits;
    Reply r = Reply::With(302, "");
    return r;
  });
  auto [resp, err] = httpget::Get(s.Base() + "/moved");
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(resp.Status, 302);
  EXPECT_EQ(hits, 1);
}

// Owns a fresh directory for one test and removes it with its contents when the test ends, also
// when an ASSERT returns early.
class TempFolder {
 public:
  TempFolder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "httpget-test-XXXXXX").string();
    // mkdtemp replaces the six X characters in the buffer itself, so the path is taken only after
    // the call.
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
  }
  ~TempFolder() {
    // The overload with an error code does not throw on a failed removal, which matters inside a
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

TEST(HttpGet, HttpsPeersAreVerified) {
  TempFolder dir;
  std::string cert = dir.File("cert.pem"), key = dir.File("key.pem");
  ASSERT_TRUE(httpget_test::MakeLoopbackCertificate(cert, key));
  LoopbackService s([](const SeenRequest&) { return Reply::With(200, "secret"); }, cert, key);
  ASSERT_EQ(s.Base().rfind("https://", 0), 0u);

  // a certificate no trusted root vouches for: no response, nothing read
  auto [untrusted, uerr] = httpget::Get(s.Base() + "/x");
  ASSERT_TRUE(uerr);
  EXPECT_EQ(untrusted.Status, 0);
  EXPECT_TRUE(untrusted.Body.empty());
  // The client gives up during the TLS handshake, before it sends a request, so the service has
  // recorded none.
  EXPECT_TRUE(s.Requests().empty());

  // the same peer once its certificate is a trusted root
  httpget::Options o;
  // The certificate is self-signed and marked as a CA, so the same file can serve as the root that
  // vouches for it.
  o.ExtraRootsFile = cert;
  auto [trusted, terr] = httpget::Get(s.Base() + "/x", o);
  ASSERT_FALSE(terr) << terr.Text();
  EXPECT_EQ(trusted.Status, 200);
  EXPECT_EQ(trusted.Body, "secret");

  // trusted, but reached under a name the certificate does not carry
  auto [wrongName, nerr] = httpget::Get("https://localhost:" + std::to_string(s.Port()) + "/x", o);
  EXPECT_TRUE(nerr);
  EXPECT_EQ(wrongName.Status, 0);
}

TEST(HttpGet, EscapeQueryValue) {
  struct Case {
    std::string in, out;
  };
  // A space becomes "+" and a real plus "%2B", so the two stay distinct. Text outside ASCII is
  // escaped byte by byte, two bytes giving %C3%A9. The last case passes its length because a plain
  // literal would end at the null byte.
  for (const Case& c : {Case{"", ""}, Case{"AZaz09-_.~", "AZaz09-_.~"}, Case{"a b", "a+b"},
                        Case{"a&b=c", "a%26b%3Dc"}, Case{"x+y/z?#%", "x%2By%2Fz%3F%23%25"},
                        Case{"5f1e\r\nHost: evil", "5f1e%0D%0AHost%3A+evil"}, Case{"\xc3\xa9", "%C3%A9"},
                        Case{std::string("a\0b", 3), "a%00b"}}) {
    EXPECT_EQ(httpget::EscapeQueryValue(c.in), c.out) << c.in;
  }
}

}  // namespace
