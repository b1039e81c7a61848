// The loopback server of rud-ev's controller suites: rud-ev's registration over an embedded store in a
// temporary folder of its own (the working folder of the process while the server runs, so that the
// application's static folder and its download folders lie inside it; a suite binary of its own never
// meets another under `ctest -j`), a probe controller embedding the retail base (served as
// /rud-ev/probe/), accounts and roles in the access-control database, the access control's clock
// injected, and the server's body limits as the program entry gives them. The client is the shared one
// (http_client/http_client.h), which keeps the framework session cookie. Every store connection of the
// base comes from appshared::OpenStoreConnection, so tests/failing_store works here unchanged.
//
// Sessions are made as the logins make them: the probe's "login" route signs the account in through acl
// v2 as the portal does ("sessionid", "userid", "username", and the account's groups under "group"); its
// "retaillogin" route as rud-ev's own login does (the same and "prefix" "rud-ev").
//
// Roles: RB_USER (a rud-ev user), RB_ADMIN (a rud-ev administrator), CB_ANALYST (web-cb's), SS_DUV
// (duv-ev's). Accounts: ann RB_USER, ada RB_ADMIN, cid CB_ANALYST, dov SS_DUV, eve no role.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "apps/rud-ev/controllers/base/base_controller.h"
#include "dalven/connection.h"
#include "http_client/http_client.h"
#include "toolkit/m.h"

namespace wefta {
class Controller;
class WebContext;
}

namespace rudev_controllers_test {

using http_test_client::Answer;
using http_test_client::Browser;
using http_test_client::Capture;

class ServerTest : public ::testing::Test {
 public:
  // Stops the server, closes the connections, goes back to the first working folder and removes the
  // temporary one (once, after every suite).
  static void Shutdown();

 protected:
  static void SetUpTestSuite();
  // The access control keeps one process-wide database and clock: every test starts with the server's
  // database and the injected clock, and gives the real clock back when it ends.
  void SetUp() override;
  void TearDown() override;

  // Signs the account in as the portal does / as rud-ev's login does.
  static Browser Login(const std::string& loginID);
  static Browser RetailLogin(const std::string& loginID);
  static Answer Get(Browser& b, const std::string& target);
  static Answer Post(Browser& b, const std::string& target, const std::string& body,
                     const std::string& contentType = "application/json");
  static Answer PostMultipart(Browser& b, const std::string& target, const http_test_client::Form& form);
  // Sets a framework-session text, or a value from its JSON text, through the probe.
  static void SetSession(Browser& b, const std::string& key, const std::string& value);
  static void SetSessionJson(Browser& b, const std::string& key, const std::string& json);
  // The session value as text, through the probe (which reads without any check); "" when missing.
  static std::string SessionValue(Browser& b, const std::string& key);
  // Sets the access control's clock to the second (Unix time), or moves it forward.
  static void SetClockTo(int64_t unixSeconds);
  static void Advance(int64_t seconds);
  static int64_t ClockNow();

  static int Port();
  // The temporary working folder of the server.
  static std::string Folder();
  static void InsertAcl(const std::string& table, const toolkit::M& doc);
  // The same in the application's database.
  static void InsertApp(const std::string& table, const toolkit::M& doc);
  // Stores an enabled account with the groups that Login signs in (id "u-" + loginID, basic login).
  static void AddAccount(const std::string& loginID, const std::vector<std::string>& groups);
  // Stores a role of "acl_groups" for the applications given.
  static void AddRole(const std::string& id, const std::vector<std::string>& applications, bool partOfAdmin);
  // Stores one rights row of a role: the flags per scope ("global", "region", "country").
  static void AddRights(const std::string& role, const std::string& accessID, const std::string& url,
                        const toolkit::M& global, const toolkit::M& region, const toolkit::M& country,
                        bool allowStatus = true);
  // Removes every rights row (the fixture's own included) so that a test states its own.
  static void ClearRights();
  // The rows of an access-control table / of the application's database.
  static std::vector<toolkit::M> AclRows(const std::string& table);
  static std::vector<toolkit::M> AppRows(const std::string& table);
  // The server's request log (its INFO lines) so far.
  static std::string ServerLogText();
  // What the registration printed.
  static const std::string& RegistrationOutput();
  // The patterns of every route the server registered.
  static std::vector<std::string> RoutePatterns();
  // Raises the server's limit of one multipart body (and of the bodies in flight) to `bytes`
  // (benchmarks of large uploads).
  static void SetUploadBodyLimit(uint64_t bytes);

  static std::shared_ptr<rudev::controllers::BaseController> base_;
  static dalven::ConnectionPtr acl_;
};

// Sets the process's time zone (a TZ text such as "EST5") until destroyed, then gives back the one
// before (the suites run in "UTC").
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const std::string& zone);
  ~ScopedTimeZone();
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::string saved_;
  bool had_ = false;
};

// A controller a suite serves beside the probe, made from the shared base. Call AddSuiteController
// before the first suite starts the server (a namespace-scope initializer does).
using SuiteController =
    std::function<std::shared_ptr<wefta::Controller>(const std::shared_ptr<rudev::controllers::BaseController>&)>;
bool AddSuiteController(SuiteController make);

// The view-data probe of the page suites: a suite controller's handler runs a page's handler and hands
// its answer to ProbeWritten, which keeps the include files the page set under "__includes" and drops
// the layout and the include files; the probe view (WriteProbeViews) writes the view data out as JSON,
// which ProbeViewData reads back from the answer (the absent value when it holds none).
toolkit::Value ProbeWritten(wefta::WebContext& k, toolkit::Value v);
// The views <controller>/<name>.html of the probe in the server's views folder (call after the server
// started: Folder() is its root).
void WriteProbeViews(const std::string& controller, const std::vector<std::string>& names);
toolkit::Value ProbeViewData(const Answer& a);

}  // namespace rudev_controllers_test
