// The loopback server of web-cb's controller suites: web-cb's registration over an embedded store in a
// temporary folder (the working folder of the process while the server runs, so that the application's
// static folder and its download folder lie inside it), a probe controller that embeds the base (served
// as /web-cb/probe/), accounts in the access-control database, the access control's clock injected, and
// the server's body limits as the program entry gives them. The client is the shared one
// (http_client/http_client.h), which keeps the framework session cookie.
//
// Sessions are made as the portal's login makes them: the probe's "login" route signs the account in
// through acl v2 and puts the session id under "sessionid", the login id under "username" and the
// account's groups under "group" of the framework session.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "apps/web-cb/controllers/base/base_controller.h"
#include "dalven/connection.h"
#include "http_client/http_client.h"
#include "toolkit/m.h"

namespace webcb_controllers_test {

using http_test_client::Answer;
using http_test_client::Browser;
using http_test_client::Capture;

// The file the download folder holds (apps/web-cb/assets/download/<name>) and its content.
inline constexpr const char* kDownloadFile = "report.txt";
inline constexpr const char* kDownloadContent = "the month's report\n";

class ServerTest : public ::testing::Test {
 public:
  // Stops the server, closes the connections, goes back to the first working folder and removes the
  // temporary one (once, after every suite).
  static void Shutdown();
  // Starts the server once for the process (as the fixture's first suite does), for a suite of another
  // fixture that goes through the access control: the server's store is then the one the access control
  // keeps, whichever suite runs first.
  static void StartOnce() { SetUpTestSuite(); }

 protected:
  static void SetUpTestSuite();
  // The access control keeps one process-wide database and clock: every test starts with the server's
  // database and the injected clock, and gives the real clock back when it ends. The access control
  // keeps the store context it built first whatever SetDb says later, so every suite of the binary that
  // uses the access control goes through the server's store (StartOnce).
  void SetUp() override;
  void TearDown() override;

  // Signs the account in as the portal does; the browser then carries the framework session.
  static Browser Login(const std::string& loginID);
  static Answer Get(Browser& b, const std::string& target);
  static Answer Post(Browser& b, const std::string& target, const std::string& body,
                     const std::string& contentType = "application/json");
  static Answer PostMultipart(Browser& b, const std::string& target, const http_test_client::Form& form);
  // Sets a framework-session text through the probe.
  static void SetSession(Browser& b, const std::string& key, const std::string& value);
  // The session value as text, through the probe (which reads without any check); "" when the session
  // holds nothing or an empty value under the key (the framework reads both alike).
  static std::string SessionValue(Browser& b, const std::string& key);
  // The session's stored value as JSON (null when missing), through the probe.
  static toolkit::Value SessionStored(Browser& b, const std::string& key);
  // Sets a framework-session boolean through the probe.
  static void SetSessionFlag(Browser& b, const std::string& key, bool value);
  // Sets the access control's clock to the second (Unix time).
  static void SetClockTo(int64_t unixSeconds);
  // Moves the access control's clock forward.
  static void Advance(int64_t seconds);

  static int Port();
  // The folder the application's uploads go to.
  static std::string UploadFolder();
  // The metric-file loader's data path (BusinessMetricDataPATH), below which its four folders lie.
  static std::string LoaderFolder();
  static void InsertAcl(const std::string& table, const toolkit::M& doc);
  // Stores an enabled account with the groups that Login signs in (id "u-" + loginID, basic login).
  static void AddAccount(const std::string& loginID, const std::vector<std::string>& groups);
  // The rows of an access-control table.
  static std::vector<toolkit::M> AclRows(const std::string& table);
  // The INFO lines the server wrote into its log so far (its access lines among them).
  static std::string ServerLogText();
  // What the registration printed.
  static const std::string& RegistrationOutput();
  // The patterns of every route the server registered.
  static std::vector<std::string> RoutePatterns();

  static std::shared_ptr<webcb::controllers::BaseController> base_;
  static dalven::ConnectionPtr acl_;
};

}  // namespace webcb_controllers_test
