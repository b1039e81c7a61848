// The program entry: Kafka settings, the restart wrapper and the server function end to end.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "http_client.h"
#include "test_server.h"
#include "toolkit/convert.h"
#include "webapp/entry.h"
#include "webapp/kafka_config.h"
#include "webapp/portal_services.h"

namespace wefta_test {
namespace {

TEST(KafkaConfig, LinesKeysAndPieces) {
  TempDir dir;
  std::string longValue(5000, 'v');
  // Carriage returns before the line feed are dropped, and a line splits at its first equals sign,
  // so topic keeps "first=second" as its value.
  dir.Write("kafka.conf", "kafkaAddress=broker:9092\r\ntopic=first=second\nportOurApps=8090\nloneword\n"
                          "long=" + longValue + "\n");
  LogCapture capture;
  toolkit::M m = webapp::ReadConfigKafka((dir.Path() / "kafka.conf").string(), *capture.Log());
  EXPECT_EQ(m.GetString("kafkaAddress"), "broker:9092");
  EXPECT_EQ(m.GetString("topic"), "first=second");
  EXPECT_EQ(m.GetString("portOurApps"), "8090");
  EXPECT_EQ(m.GetString("loneword"), "loneword");
  // 5,005 bytes: a first piece of 4,096 bytes and the rest as a line of its own.
  EXPECT_EQ(m.GetString("long"), std::string(4091, 'v'));
  // The first piece spends 5 of its 4,096 bytes on "long=", leaving 4,091 for the value. The other
  // 909 hold no equals sign, so like "loneword" they become both key and value.
  std::string rest(5000 - 4091, 'v');
  EXPECT_EQ(m.GetString(rest), rest);
}

TEST(KafkaConfig, MissingFileIsLoggedAndGivesNoSettings) {
  TempDir dir;
  LogCapture capture;
  toolkit::M m = webapp::ReadConfigKafka((dir.Path() / "kafka.conf").string(), *capture.Log());
  EXPECT_EQ(m.GetString("topic"), "");
  EXPECT_TRUE(capture.WaitFor("ERROR open "));
  EXPECT_TRUE(capture.WaitFor("kafka.conf: No such file or directory"));
}

TEST(PortalConfig, ValuesAfterTheFirstEqualsSign) {
  TempDir dir;
  dir.Write("app.conf", "port=8090\r\nlandingpage=/main/dashboard/default?a=b\nnoequals\n");
  toolkit::M m = webapp::ReadPortalConfig((dir.Path() / "app.conf").string());
  EXPECT_EQ(m.GetString("port"), "8090");
  EXPECT_EQ(m.GetString("landingpage"), "/main/dashboard/default?a=b");
  // Unlike ReadConfigKafka, this reader drops a line without an equals sign.
  EXPECT_FALSE(m.Has("noequals"));
  // The file does not set dbtimeout, so the 10 is a default that the reader supplies.
  EXPECT_EQ(m.GetInt("dbtimeout"), 10);
  toolkit::M missing = webapp::ReadPortalConfig((dir.Path() / "none.conf").string());
  EXPECT_FALSE(missing.Has("port"));
}

TEST(Immortal, RunsAgainAfterEachFailureUntilANormalReturn) {
  LogCapture capture;
  int runs = 0;
  toolkit::Error err = webapp::Immortal(
      [&]() -> toolkit::Error {
        // Runs 1 and 2 throw and are repeated. Run 3 returns an Error, which counts as a normal
        // return: only an exception starts another run, and the returned error reaches the caller
        // unchanged.
        if (++runs < 3) throw std::runtime_error("listener exploded");
        return toolkit::Error("done");
      },
      *capture.Log());
  EXPECT_EQ(runs, 3);
  EXPECT_EQ(err.Text(), "done");
  ASSERT_TRUE(capture.WaitFor("\nMain function will be invoked again\n"));
  // WaitFor is satisfied by the first matching entry, so this loop polls until the second failure
  // is logged too, for at most 60 seconds.
  for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       capture.Count("Panic is taken care") < 2 && std::chrono::steady_clock::now() < deadline;)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(capture.Count("ERROR Panic is taken care: listener exploded\nMain function will be invoked again\n"), 2);
}

TEST(MainFunction, MissingOrUnusablePortIsAStartUpError) {
  // The empty entry stands for a configuration without a port key. "70000" is a number but exceeds
  // 65535, the highest TCP port.
  for (std::string port : {"", "0", "abc", "70000"}) {
    webapp::Portal().GetConfig = [port] {
      toolkit::M m;
      if (!port.empty()) m.Set("port", toolkit::Value(port));
      return m;
    };
    LogCapture capture;
    toolkit::Error err = webapp::MainFunction(capture.Log());
    EXPECT_TRUE(err) << port;
    EXPECT_NE(err.Text().find("port"), std::string::npos) << err.Text();
  }
  // Portal() is shared by the whole process, so the services are reset to keep this configuration
  // out of later tests.
  webapp::Portal() = webapp::PortalServices();
}

// Atomic because the signal handler may run on a different thread from the one that reads the
// count.
std::atomic<int> gInterrupts{0};
void OnInterrupt(int) { ++gInterrupts; }

// Binds to port 0 on loopback so that the system picks an unused port, reads the number back with
// getsockname, and closes the socket so that the server can bind it.
int FreePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  int port = ntohs(a.sin_port);
  ::close(fd);
  return port;
}

class LoginController : public wefta::Controller {
 public:
  toolkit::Value Login(wefta::WebContext& k) {
    // The same id that the test's IsSessionActive accepts, so one call to this action makes the
    // framework session count as logged in.
    k.SetSession("sessionid", toolkit::Value("acl-1"));
    k.Config.OutputType = wefta::OutputHTML;
    return toolkit::Value("in");
  }
  WEFTA_CONTROLLER(LoginController, wefta::Controller, (Login))
};

TEST(MainFunction, ServesUntilAnAuthorisedStopAndThenInterrupts) {
  // The handler must be in place before the stop request: the default action of SIGINT would end
  // the test process. The previous action is kept for restoring at the end.
  struct sigaction sa {}, old{};
  sa.sa_handler = OnInterrupt;
  sigaction(SIGINT, &sa, &old);
  int port = FreePort();
  webapp::Portal().GetConfig = [port] {
    return toolkit::M{{"port", std::to_string(port)}, {"landingpage", "/main/dashboard/default"}};
  };
  webapp::Portal().IsSessionActive = [](wefta::WebContext& k) {
    return toolkit::ToString(k.Session("sessionid")) == "acl-1";
  };
  auto app = std::make_shared<wefta::App>();
  app->Name = "main";
  app->Register(std::make_shared<LoginController>());
  wefta::RegisterApp(app);

  LogCapture capture;
  // Starts as an error, so the later check passes only if the server thread has stored a
  // successful result.
  toolkit::Error result("not returned");
  // MainFunction blocks while it serves, so it runs on its own thread while the test acts as the
  // client.
  std::thread task([&] { result = webapp::Immortal([&] { return webapp::MainFunction(capture.Log()); }, *capture.Log()); });
  ASSERT_TRUE(capture.WaitFor("Start listening on server :" + std::to_string(port)));
  Client c(port);
  Response r = c.Get("/");
  EXPECT_EQ(r.status, 307);
  EXPECT_EQ(r.headers.Get("Location"), "/main/auth/login");
  r = c.Get("/main/login/login");
  std::string cookie = "Cookie: WeftaSessionId=" + SetCookieValue(r, "WeftaSessionId");
  r = c.Get("/", {cookie});
  EXPECT_EQ(r.headers.Get("Location"), "/main/dashboard/default");
  r = c.Get("/stop", {cookie});
  EXPECT_EQ(r.body, "Wefta Server (:" + std::to_string(port) + ") will be stopped. Bye\n");
  // The join also makes it safe to read result, which the server thread writes without a lock.
  task.join();
  EXPECT_FALSE(result) << result.Text();
  EXPECT_EQ(gInterrupts.load(), 1);
  // The listener is closed once the server function has returned.
  Client after(port);
  EXPECT_FALSE(after.Connect());

  sigaction(SIGINT, &old, nullptr);
  // Undoes the process-wide registration and hooks, so later tests start without this application,
  // its stop check or its portal services.
  wefta::Apps().erase("main");
  wefta::SetStopAccessCheck(nullptr);
  webapp::Portal() = webapp::PortalServices();
}

}  // namespace
}  // namespace wefta_test
