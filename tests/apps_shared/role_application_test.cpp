// Which application a role belongs to: one table of role ids, and the scopes an application acts in.
#include "apps/shared/role_application.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using appshared::Application;
using appshared::OwnerOfRole;
using appshared::RoleBelongsTo;
using appshared::RoleOwner;
using appshared::RoleScope;

// The two ids differ only in their last digit, so a comparison that stopped early would mix up the
// roles of the two hosted applications.
const std::string kApp = "5a1b2c3d4e5f60718293a4b5";
const std::string kOther = "5a1b2c3d4e5f60718293a4b6";

// The expected owner is the application, whether the role is of a hosted application, and that
// application's id, which is empty if the role names none.
struct OwnerCase {
  std::string role;
  RoleOwner owner;
};

TEST(RoleApplication, EveryRoleHasExactlyOneOwner) {
  // A prefix counts only at the very start and with its underscore: "CBX" and " CB_ADMIN" fall to
  // the portal, as does whatever matches no prefix. "SS_APP" is the exception, as it marks a
  // hosted role even without an underscore after it. The id is the text between "SS_APP_" and the
  // next underscore or the end, so "SS_APP__ADMIN" is a hosted role with an empty id and still not
  // one of duv-ev's own.
  const std::vector<OwnerCase> cases = {
      {"CB_ADMIN", {Application::WebCb, false, ""}},
      {"cb_x", {Application::WebCb, false, ""}},  // the prefix ignores letter case
      {"Cb_Reader", {Application::WebCb, false, ""}},
      {"CB_", {Application::WebCb, false, ""}},
      {"CBX", {Application::Portal, false, ""}},
      {"CB", {Application::Portal, false, ""}},
      {"RB_ADMIN", {Application::RudEv, false, ""}},
      {"rb_user", {Application::RudEv, false, ""}},
      {"RB", {Application::Portal, false, ""}},
      {"SS_ADMIN", {Application::DuvEv, false, ""}},
      {"ss_admin", {Application::DuvEv, false, ""}},
      {"SS_", {Application::DuvEv, false, ""}},
      {"SS_X_SS_APP_" + kApp + "_ADMIN", {Application::DuvEv, false, ""}},
      {"SS_APP_" + kApp + "_ADMIN", {Application::DuvEv, true, kApp}},
      {"SS_APP_" + kApp + "_USER_MANAGER", {Application::DuvEv, true, kApp}},
      {"SS_APP_" + kApp, {Application::DuvEv, true, kApp}},
      {"ss_app_" + kApp + "_admin", {Application::DuvEv, true, kApp}},
      {"SS_APPX", {Application::DuvEv, true, ""}},
      {"SS_APP", {Application::DuvEv, true, ""}},
      {"SS_APP__ADMIN", {Application::DuvEv, true, ""}},
      {"admin", {Application::Portal, false, ""}},
      {"SSADMIN", {Application::Portal, false, ""}},
      {"5f0000000000000000000001", {Application::Portal, false, ""}},
      {"", {Application::Portal, false, ""}},
      {" CB_ADMIN", {Application::Portal, false, ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.role);
    EXPECT_EQ(OwnerOfRole(c.role), c.owner);
    // RoleBelongsTo is asked for each of the four applications and must agree exactly once; the
    // check after the count shows that it agrees for the expected one. A new application has to be
    // added to this list by hand, or its roles would be counted as having no owner.
    int owners = 0;
    for (Application app : {Application::Portal, Application::WebCb, Application::RudEv, Application::DuvEv})
      if (RoleBelongsTo(c.role, app)) ++owners;
    EXPECT_EQ(owners, 1);
    EXPECT_TRUE(RoleBelongsTo(c.role, c.owner.App));
  }
}

TEST(RoleApplication, ApplicationNamesAreTheRoutePrefixes) {
  // The portal goes by "main" here; the word "portal" in the scope cases below is only a label for
  // the trace.
  EXPECT_EQ(appshared::ApplicationName(Application::Portal), "main");
  EXPECT_EQ(appshared::ApplicationName(Application::WebCb), "web-cb");
  EXPECT_EQ(appshared::ApplicationName(Application::RudEv), "rud-ev");
  EXPECT_EQ(appshared::ApplicationName(Application::DuvEv), "duv-ev");
}

// The roles in held must be inside the scope and those in notHeld outside it. The name only labels
// a failing case.
struct ScopeCase {
  std::string name;
  RoleScope scope;
  std::vector<std::string> held;
  std::vector<std::string> notHeld;
};

TEST(RoleApplication, ScopesHoldOnlyTheirOwnRoles) {
  const std::string hosted = "SS_APP_" + kApp + "_ADMIN";
  const std::string otherHosted = "SS_APP_" + kOther + "_ADMIN";
  // Duv-ev has three kinds of scope. The whole one takes its own roles and the hosted ones,
  // DuvEvItself leaves out whatever begins with "SS_APP", and a hosted scope takes only roles with
  // exactly its id. "SS_APPX" names no id, so it is in the whole scope and in neither of the
  // narrower ones. An empty scope id must hold nothing, although it equals the empty id of such
  // roles.
  const std::vector<ScopeCase> cases = {
      {"web-cb", RoleScope::Whole(Application::WebCb), {"CB_ADMIN", "cb_x"}, {"RB_ADMIN", "SS_ADMIN", hosted, "admin"}},
      {"rud-ev", RoleScope::Whole(Application::RudEv), {"RB_ADMIN"}, {"CB_ADMIN", "SS_ADMIN", hosted, "admin"}},
      {"portal", RoleScope::Whole(Application::Portal), {"admin", "5f0000000000000000000001"},
       {"CB_ADMIN", "RB_ADMIN", "SS_ADMIN", hosted}},
      {"duv-ev whole", RoleScope::Whole(Application::DuvEv), {"SS_ADMIN", hosted, otherHosted, "SS_APPX"},
       {"CB_ADMIN", "RB_ADMIN", "admin"}},
      {"duv-ev itself", RoleScope::DuvEvItself(), {"SS_ADMIN", "SS_USER"}, {hosted, "SS_APPX", "CB_ADMIN", "admin"}},
      {"hosted", RoleScope::HostedApplication(kApp), {hosted, "SS_APP_" + kApp}, {otherHosted, "SS_ADMIN", "SS_APPX", "CB_ADMIN", "admin"}},
      // An application id that is the beginning of another one holds none of the other's roles.
      {"hosted prefix", RoleScope::HostedApplication(kApp.substr(0, 20)), {}, {hosted}},
      {"hosted empty id", RoleScope::HostedApplication(""), {}, {"SS_APP", "SS_APP__ADMIN", "SS_APPX", hosted}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& r : c.held) EXPECT_TRUE(c.scope.Holds(r)) << r;
    for (const auto& r : c.notHeld) EXPECT_FALSE(c.scope.Holds(r)) << r;
  }
}

// Own and Others divide the list between them, here two and three of the five groups, and both
// keep its order. For HoldsAny one role of the scope is enough, whatever else is in the list.
TEST(RoleApplication, ListsSplitIntoOwnAndOthersInOrder) {
  const std::vector<std::string> groups = {"SS_ADMIN", "CB_USER", "admin", "CB_ADMIN", "RB_X"};
  RoleScope webcb = RoleScope::Whole(Application::WebCb);
  EXPECT_EQ(webcb.Own(groups), (std::vector<std::string>{"CB_USER", "CB_ADMIN"}));
  EXPECT_EQ(webcb.Others(groups), (std::vector<std::string>{"SS_ADMIN", "admin", "RB_X"}));
  EXPECT_TRUE(webcb.HoldsAny(groups));
  EXPECT_FALSE(RoleScope::Whole(Application::RudEv).HoldsAny({"CB_USER", "admin"}));
}

// One foreign group is enough to refuse the account, even a role of the portal or of another
// hosted application, where HoldsAny would still say yes. The empty list needs care: a plain test
// that every group is in the scope would be true for it, yet the answer must be no.
TEST(RoleApplication, AnAccountIsManagedOnlyWhenEveryGroupIsTheScopes) {
  RoleScope webcb = RoleScope::Whole(Application::WebCb);
  EXPECT_TRUE(webcb.ManagesAccount({"CB_USER"}));
  EXPECT_TRUE(webcb.ManagesAccount({"CB_USER", "cb_reader"}));
  EXPECT_FALSE(webcb.ManagesAccount({"CB_USER", "SS_ADMIN"}));
  EXPECT_FALSE(webcb.ManagesAccount({"CB_USER", "admin"}));
  EXPECT_FALSE(webcb.ManagesAccount({"SS_APP_" + kApp + "_USER"}));
  EXPECT_FALSE(webcb.ManagesAccount({}));  // an account of no application is the portal's to manage
  RoleScope hosted = RoleScope::HostedApplication(kApp);
  EXPECT_TRUE(hosted.ManagesAccount({"SS_APP_" + kApp + "_USER"}));
  EXPECT_FALSE(hosted.ManagesAccount({"SS_APP_" + kApp + "_USER", "SS_APP_" + kOther + "_USER"}));
  EXPECT_FALSE(hosted.ManagesAccount({"SS_APP_" + kApp + "_USER", "SS_ADMIN"}));
}

}  // namespace
