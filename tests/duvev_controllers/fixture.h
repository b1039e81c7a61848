// The loopback server of the base controller's suite: the duv-ev registration over an embedded store in
// a temporary folder, a probe controller that embeds the base (served as /duv-ev/probe/ and
// /duv-ev/otherprobe/), accounts in the access-control database, the access control's clock injected,
// and an HTTP client that keeps the framework session cookie.
//
// Sessions are made as the portal's login makes them: the probe's "login" route signs the account in
// through acl v2 (Login against the embedded store) and puts the session id under "sessionid", the
// login id under "username", the account's groups under "group" and "" under "app_id" of the framework
// session.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/base/base_controller.h"
#include "dalven/connection.h"
#include "http_client/http_client.h"
#include "toolkit/m.h"
#include "toolkit/value.h"
#include "wefta/http.h"

namespace wefta {
class Controller;
}

namespace duvev_controllers_test {

// Two hosted applications. The accounts: ann a user of A, carl two roles of A, dora the administrator of
// A, rhea a regional role of A, eve no role, vera a duv-ev administrator ("SS_FIXTUREADMIN").
inline const std::string kAppA = "5a1b000000000000000000a1";
inline const std::string kAppB = "5a1b000000000000000000b2";

// The client side is the shared one of every server suite.
using http_test_client::Answer;
using http_test_client::Capture;
using http_test_client::Exchange;

class ServerTest : public ::testing::Test {
 public:
  // A fresh browser (no cookie).
  using Browser = http_test_client::Browser;

  // Stops the server, closes the connections and removes the folder (once, after every suite).
  static void Shutdown();

 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();

  // Signs the account in as the portal does; the browser then carries the framework session.
  static Browser Login(const std::string& loginID);
  static Answer Get(Browser& b, const std::string& target);
  static Answer Post(Browser& b, const std::string& target, const std::string& body);
  // A POST with a body of the given content type ("multipart/form-data; boundary=...", say).
  static Answer PostAs(Browser& b, const std::string& target, const std::string& contentType,
                       const std::string& body);
  // Sets a framework-session value through the probe: a text, or with asList the "|"-separated texts.
  static void SetSession(Browser& b, const std::string& key, const std::string& value, bool asList = false);
  // Sets a framework-session flag (a boolean value) through the probe.
  static void SetFlag(Browser& b, const std::string& key, bool value);
  // Sets a framework-session value from its JSON text through the probe.
  static void SetJson(Browser& b, const std::string& key, const std::string& json);
  // The session value as text, through the probe (which reads without any check).
  static std::string SessionValue(Browser& b, const std::string& key);

  // The loopback port the server listens on.
  static int Port();
  // The host text of the embedded store the server uses.
  static std::string StoreHost();

  // Moves the access control's clock forward.
  static void Advance(int64_t seconds);

  static void InsertAcl(const std::string& table, const toolkit::M& doc);
  // Stores an enabled account with the groups that Login signs in (id "u-" + loginID, basic login).
  static void AddAccount(const std::string& loginID, const std::vector<std::string>& groups);
  // The documents the probe wrote.
  static std::vector<toolkit::M> Writes();
  static void ClearWrites();

  static std::shared_ptr<duvev::controllers::BaseController> base_;
  static dalven::ConnectionPtr app_;
  static dalven::ConnectionPtr acl_;
};

// A controller a suite serves beside the probes, made from the shared base. Call AddSuiteController
// before the first suite starts the server (a namespace-scope initializer does).
using SuiteController =
    std::function<std::shared_ptr<wefta::Controller>(const std::shared_ptr<duvev::controllers::BaseController>&)>;
bool AddSuiteController(SuiteController make);

}  // namespace duvev_controllers_test
