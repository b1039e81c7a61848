// The user administration's suites: the shared loopback server of duv-ev with this suite's own users,
// roles and rights rows. Every login id of the suite begins with "t25_" and every role id it adds with
// "SS_APP_<A>_T25" (or of B), so that the seeded accounts stay as they are; what a test adds is removed
// after it.
#pragma once

#include <string>
#include <vector>

#include "duvev_controllers/fixture.h"
#include "toolkit/m.h"
#include "toolkit/value.h"

namespace duvev_acl_users_test {

using duvev_controllers_test::Answer;
using duvev_controllers_test::kAppA;
using duvev_controllers_test::kAppB;

// PBKDF2 with one iteration of "password" and the salt "salt": a hash that is quick to check.
extern const char* const kFastHash;

class UsersTest : public duvev_controllers_test::ServerTest {
 protected:
  static void SetUpTestSuite();
  void TearDown() override;

  // The page key of an application (the part after "key=" of its page link).
  static std::string KeyOf(const std::string& appID);
  // A role id of the suite: "SS_APP_<app>_T25<name>".
  static std::string Role(const std::string& app, const std::string& name);
  // POSTs the body (an M written as JSON) and checks that the answer names no password.
  static Answer Call(Browser& b, const std::string& route, const toolkit::M& body);
  // Stores a user document (stored keys); loginid, id and the password hash are filled in.
  static void AddUser(const std::string& id, const std::string& loginID, const std::vector<std::string>& groups,
                      toolkit::M extra = toolkit::M());
  static void AddRole(const std::string& id, const std::string& title, const std::vector<std::string>& apps,
                      bool admin = false);
  // The stored user documents of the login id, productivity records (groups exactly
  // ["GROUP_PRODUCTIVITY"]) left out.
  static std::vector<toolkit::M> UsersOf(const std::string& loginID);
  static toolkit::M UserByID(const std::string& id);
  // The audit-trail rows about the changed user id, in stored order.
  static std::vector<toolkit::M> TrailOf(const std::string& changedID);
  // The audit-log rows of the module "User Management" whose action is the label.
  static std::vector<toolkit::M> LogRows(const std::string& action, const std::string& field);
  static std::vector<toolkit::M> ReadAcl(const std::string& table, const toolkit::M& where);
  static std::vector<toolkit::M> ReadApp(const std::string& table);
  static void InsertApp(const std::string& table, const toolkit::M& doc);
  static void DropApp(const std::string& table);
  static std::vector<std::string> Texts(const toolkit::Value& list);
};

}  // namespace duvev_acl_users_test
