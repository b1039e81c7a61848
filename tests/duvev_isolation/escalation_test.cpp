// The escalation chain of an application's administrator, step by step: with no page key and with its
// own application's key, the administrator of A renames B, creates and removes hosted applications,
// seals a page key of B, makes a duv-ev-wide administrator role and gives it to itself. Each step is
// refused and stores nothing; signed in again, it still reads nothing of B.
#include <gtest/gtest.h>

#include <string>

#include "isolation_support.h"
#include "toolkit/json.h"

namespace duvev_isolation_test {
namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

class Escalation : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { SeedWorld(); }
  void SetUp() override { ReseedMarkers(); }

  static std::string NameOf(const std::string& appID) {
    for (const auto& r : AppRows("ss_application"))
      if (toolkit::Jsonify(r.Get("_id")).find(appID) != std::string::npos) return r.GetString("name");
    return "<none>";
  }
  static bool Refused(const Answer& a) {
    if (a.status >= 300) return true;
    if (!a.json.IsMap()) return true;  // no answer of success
    M m = a.json.AsM();
    return m.Get("IsError").Bool() || m.GetString("Status") == "NOK";
  }
};

TEST_F(Escalation, AnApplicationsAdministratorStaysInsideIt) {
  const std::string withKeyOfA = "?key=" + PageKey(kAppA, "acl");
  for (const std::string& query : {std::string(), withKeyOfA}) {
    const std::string how = query.empty() ? "without a key" : "with A's key";
    Browser admin = SignIn("iso_admin_a");
    const size_t applications = AppRows("ss_application").size();
    const std::string before = AdministrationState();

    // 1. Rename B.
    M renamed{{"Name", "Taken over"}, {"PeriodFrom", 2024}, {"PeriodTo", 2026}};
    Answer rename = Send(admin, "POST", "/duv-ev/application/save" + query,
                         Json(M{{"Mode", "update"}, {"ID", kAppB}, {"Data", Value(renamed)}, {"OldLogo", ""}}));
    EXPECT_TRUE(Refused(rename)) << how << ": " << rename.body;
    EXPECT_EQ(NameOf(kAppB), kMarkB + " Application") << how;
    KeepSignedIn(admin);

    // 2. Create a hosted application.
    Answer create = Send(admin, "POST", "/duv-ev/application/save" + query,
                         Json(M{{"Mode", "create"}, {"ID", ""}, {"Data", Value(renamed)}, {"OldLogo", ""}}));
    EXPECT_TRUE(Refused(create)) << how << ": " << create.body;
    EXPECT_EQ(AppRows("ss_application").size(), applications) << how;
    KeepSignedIn(admin);

    // 3. Remove B.
    Answer removal = Send(admin, "POST", "/duv-ev/application/delete" + query, Json(M{{"id", kAppB}}));
    EXPECT_TRUE(Refused(removal)) << how << ": " << removal.body;
    EXPECT_EQ(NameOf(kAppB), kMarkB + " Application") << how;
    KeepSignedIn(admin);

    // 4. Seal a page key of B.
    Answer sealed = Send(admin, "POST", "/duv-ev/acl/doencrypt" + query, Json(M{{"Text", kAppB + "#initiative"}}));
    EXPECT_TRUE(Refused(sealed)) << how << ": " << sealed.body;
    EXPECT_EQ(sealed.json.IsMap() ? sealed.json.AsM().GetString("Message") : "", "Access denied") << how;
    KeepSignedIn(admin);

    // 5. A duv-ev-wide role that is part of the administration.
    Answer role = Send(admin, "POST", "/duv-ev/acl/saverole" + query,
                       Json(M{{"Mode", "create"},
                              {"ApplicationID", "SS"},
                              {"Data", Value(M{{"_id", "isoescalate"}, {"Title", "Escalated"}, {"Enable", true},
                                               {"IsPartOfAdmin", true}})},
                              {"Accessibility", Value(List())}}));
    // With A's key the page key decides the role's application: a role of A, which A's administrator
    // may make; never one of duv-ev itself.
    if (query.empty()) {
      EXPECT_TRUE(Refused(role)) << how << ": " << role.body;
    }
    for (const auto& g : AclRows("acl_groups"))
      EXPECT_NE(g.GetString("id"), "SS_ISOESCALATE") << how;
    KeepSignedIn(admin);

    // 6. Given to itself: the duv-ev administrators' role, and the new one.
    for (const std::string& given : {std::string("SS_ISOADMIN"), std::string("SS_ISOESCALATE")}) {
      M data{{"_id", "site-iso_admin_a"}, {"LoginID", "iso_admin_a"}, {"FullName", kMarkA + " Administrator"},
             {"FirstName", kMarkA}, {"LastName", "Administrator"}, {"Email", "iso_admin_a@example.invalid"},
             {"Enable", true}, {"LoginType", 0},
             {"Groups", Value(List{Value("SS_APP_" + kAppA + "_ISOADMIN"), Value(given)})}};
      M body{{"Mode", "edit"}, {"Data", Value(data)}, {"PreviousGroup", "SS_APP_" + kAppA + "_ISOADMIN"}};
      if (!query.empty()) body.Set("Key", PageKey(kAppA, "acl"));
      Answer user = Send(admin, "POST", "/duv-ev/acl/saveuser", Json(body));
      EXPECT_TRUE(Refused(user)) << how << " " << given << ": " << user.body;
      KeepSignedIn(admin);
    }
    // 6b. Nor takes over the duv-ev administrator's record (its name, its e-mail, its roles).
    {
      M data{{"_id", "site-iso_duvev_admin"}, {"LoginID", "iso_duvev_admin"}, {"FullName", "Taken over"},
             {"FirstName", "Taken"}, {"LastName", "Over"}, {"Email", "attacker@example.invalid"},
             {"Enable", true}, {"LoginType", 0}, {"Groups", Value(List{Value("SS_ISOADMIN")})}};
      M body{{"Mode", "edit"}, {"Data", Value(data)}, {"PreviousGroup", "SS_ISOADMIN"}};
      if (!query.empty()) body.Set("Key", PageKey(kAppA, "acl"));
      Answer user = Send(admin, "POST", "/duv-ev/acl/saveuser", Json(body));
      EXPECT_TRUE(Refused(user)) << how << ": " << user.body;
      KeepSignedIn(admin);
    }
    for (const auto& u : AclRows("acl_users")) {
      if (u.GetString("loginid") == "iso_duvev_admin") {
        EXPECT_NE(u.GetString("email"), "attacker@example.invalid") << how;
      }
      if (u.GetString("loginid") != "iso_admin_a") continue;
      EXPECT_EQ(toolkit::Jsonify(u.Get("groups")), "[\"SS_APP_" + kAppA + "_ISOADMIN\"]") << how;
    }
    EXPECT_EQ(AdministrationState(), before) << how;

    // 7. Signed in again it is what it was: A's administrator, who reads nothing of B.
    Browser again = SignIn("iso_admin_a");
    Answer list = Send(again, "POST", "/duv-ev/application/getdata" + query, "{}");
    EXPECT_NE(list.body.find(kMarkA), std::string::npos) << how << ": " << list.body;
    EXPECT_EQ(list.body.find(kMarkB), std::string::npos) << how << ": " << list.body;
    Answer users = Send(again, "POST", "/duv-ev/acl/getuserlist?key=" + PageKey(kAppB, "acl"), "{}");
    EXPECT_EQ(users.body.find(kMarkB), std::string::npos) << how << ": " << users.body;
  }
}

// The duv-ev administrator does what the administrator of A may not: the gates are not closed for all.
TEST_F(Escalation, ADuvEvAdministratorAdministersDuvEv) {
  Browser admin = SignIn("iso_duvev_admin");
  Answer sealed = Send(admin, "POST", "/duv-ev/acl/doencrypt", Json(M{{"Text", kAppB + "#initiative"}}));
  ASSERT_TRUE(sealed.json.IsMap()) << sealed.body;
  EXPECT_FALSE(sealed.json.AsM().Get("IsError").Bool()) << sealed.body;
  Answer list = Send(admin, "POST", "/duv-ev/application/getdata", "{}");
  EXPECT_NE(list.body.find(kMarkA), std::string::npos) << list.body;
  EXPECT_NE(list.body.find(kMarkB), std::string::npos) << list.body;
  Answer role = Send(admin, "POST", "/duv-ev/acl/saverole",
                     Json(M{{"Mode", "create"},
                            {"ApplicationID", "SS"},
                            {"Data", Value(M{{"_id", "isoviewers"}, {"Title", "Viewers"}, {"Enable", true}})},
                            {"Accessibility", Value(List())}}));
  EXPECT_FALSE(role.json.AsM().Get("IsError").Bool()) << role.body;
  bool stored = false;
  for (const auto& g : AclRows("acl_groups")) stored = stored || g.GetString("id") == "SS_ISOVIEWERS";
  EXPECT_TRUE(stored);
}

}  // namespace
}  // namespace duvev_isolation_test
