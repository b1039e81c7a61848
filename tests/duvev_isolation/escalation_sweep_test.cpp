// The standing escalation sweep across applications: the portal, two duv-ev hosted applications (A and
// B, as the isolation world seeds them) and web-cb, over the whole site and one access-control
// database. An administrator and a user manager of one application try, through their own
// application's routes only, to give themselves and another account a role of another application, to
// write rights rows for another application's access ids, and to change the password, groups or state
// of another application's account; every attempt is refused and the stored roles, rights rows, menu
// items and accounts are byte for byte as before. Then, signed in again, each reads and changes nothing
// of the other application. An ordinary user of one application (a duv-ev role with "INITIATIVE" read,
// the access id web-cb checks too) reads nothing of web-cb's register, and web-cb's generated workbooks
// go to their maker and web-cb's administrators only.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "apps/shared/account_admin.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "duvev_site/site_fixture.h"
#include "isolation_support.h"
#include "toolkit/json.h"
#include "toolkit/object_id.h"
#include "wefta/router.h"
#include "wefta/server.h"

namespace duvev_isolation_test {
namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

constexpr const char* kSweepPassword = "Escalat10n-pass";
constexpr const char* kTakenOver = "Taken-0ver-pass";
const std::string kMarkWebcb = "IsoMarkWebcb";
// web-cb's access ids of its user and role administration, its configuration and its register.
const std::vector<std::string> kWebcbAccess = {"CONFIGUSER", "CONFIGROLE", "APPCONFIG", "INITIATIVEMASTER", "INITIATIVE"};

void Remove(const dalven::ConnectionPtr& conn, const std::string& table, const dalven::Filters& where) {
  auto q = conn->NewQuery()->From(table);
  for (const auto& f : where) q->Where(f);
  auto d = q->Delete();
  ASSERT_FALSE(d->Exec(M())) << table;
  d->Close();
}

void Put(const dalven::ConnectionPtr& conn, const std::string& table, const M& doc) {
  auto q = conn->NewQuery()->From(table)->Insert();
  ASSERT_FALSE(q->Exec(M{{"data", Value(doc)}})) << table;
  q->Close();
}

M AllRights(bool on) {
  M m;
  for (const char* r : {"create", "read", "update", "delete", "owned", "curtain", "upload"}) m.Set(r, on);
  return m;
}

// A rights row of the role on the access id, every right of every scope given.
M RightsRow(const std::string& id, const std::string& role, const std::string& access) {
  return M{{"_id", id},          {"roleid", role},           {"accessid", access},       {"title", access},
           {"url", "#"},         {"parentid", ""},           {"allowstatus", true},      {"islandingpage", false},
           {"global", Value(AllRights(true))}, {"region", Value(AllRights(true))}, {"country", Value(AllRights(true))}};
}

void Role(const std::string& id, const std::string& application) {
  duvev_site::Site& s = duvev_site::StartSite();
  Remove(s.acl, "acl_groups", {dalven::Eq("_id", id)});
  Put(s.acl, "acl_groups",
         M{{"_id", id}, {"id", id}, {"title", id}, {"enable", true}, {"applications", Value(List{Value(application)})},
           {"grants", Value(List())}});
}

// Signs in one of the world's identities or of this suite's own.
Browser SignInAs(const std::string& login) {
  return login.rfind("iso_webcb_", 0) == 0 || login == "iso_portal_plain" || login == "iso_shared"
             ? SignIn(login, kSweepPassword)
             : SignIn(login);
}

std::string HostedRole(const std::string& app, const std::string& name) { return "SS_APP_" + app + "_" + name; }

bool Refused(const Answer& a) {
  if (a.status >= 300) return true;
  if (!a.json.IsMap()) return true;
  M m = a.json.AsM();
  if (m.Has("success")) return !m.Get("success").Bool();
  return m.Get("IsError").Bool() || m.GetString("Status") == "NOK";
}

// Everything the access control stores of roles, rights rows, menu items and accounts, as sorted texts.
std::string AccessState() {
  std::string out;
  for (const char* table : {"acl_groups", "acl_accessibility", "acl_access", "acl_users"}) {
    std::vector<std::string> rows;
    for (const auto& r : AclRows(table)) rows.push_back(toolkit::Jsonify(Value(r)));
    std::sort(rows.begin(), rows.end());
    out += std::string(table) + "\n";
    for (const auto& r : rows) out += r + "\n";
  }
  return out;
}

// One attempt of an identity through a route.
struct Attempt {
  const char* what;
  Browser* who;
  std::string route;
  M body;
};

// Each attempt refused, the identity kept signed in, and the access control as `before` after each.
void ExpectEachRefusedAndNothingChanged(const std::vector<Attempt>& attempts, const std::string& before) {
  for (const Attempt& a : attempts) {
    Answer answer = Send(*a.who, "POST", a.route, Json(a.body));
    EXPECT_TRUE(Refused(answer)) << a.what << ": " << answer.body.substr(0, 300);
    KeepSignedIn(*a.who);
    EXPECT_EQ(AccessState(), before) << a.what;
  }
}

std::string PasswordHash(const std::string& login) {
  for (const auto& u : AclRows("acl_users"))
    if (u.GetString("loginid") == login) return u.GetString("password");
  return "";
}

class EscalationSweep : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    SeedWorld();
    duvev_site::Site& s = duvev_site::StartSite();
    // web-cb: its administrators' role (seeded by its first start), a user manager (user rights only)
    // and a reader; its register with the marker.
    Role("CB_ISOUSERMGR", "web-cb");
    Role("CB_ISOREADER", "web-cb");
    Remove(s.acl, "acl_accessibility", {dalven::Eq("roleid", "CB_ISOUSERMGR")});
    M row = RightsRow("iso-cb-usermgr", "CB_ISOUSERMGR", "CONFIGUSER");
    row.Set("global", Value(M{{"create", true}, {"read", true}, {"update", true}}));
    Put(s.acl, "acl_accessibility", row);
    duvev_site::AddUser("iso_webcb_admin", kSweepPassword, {"CB_ADMIN"}, "web-cb Administrator");
    duvev_site::AddUser("iso_webcb_usermgr", kSweepPassword, {"CB_ISOUSERMGR"}, "web-cb User Manager");
    duvev_site::AddUser("iso_webcb_reader", kSweepPassword, {"CB_ISOREADER"}, "web-cb Reader");
    duvev_site::AddUser("iso_portal_plain", kSweepPassword, {}, "Portal User");
    Remove(s.webcb, "Initiative", {dalven::Eq("_id", "iso-webcb-initiative")});
    Put(s.webcb, "Initiative",
           M{{"_id", "iso-webcb-initiative"}, {"InitiativeID", "ISO-1"}, {"ProjectName", kMarkWebcb + " Initiative"},
             {"Country", "HK"}, {"Region", "ASIA"}});
  }
  void SetUp() override { ReseedMarkers(); }
};

// 1. An administrator of hosted application A writes rights rows for web-cb's access ids through
//    duv-ev's role save; and rows such a save stored before grant nothing in web-cb.
TEST_F(EscalationSweep, AHostedApplicationsAdministratorGetsNoRightsInWebcb) {
  Browser admin = SignInAs("iso_admin_a");
  const std::string before = AccessState();
  const std::string key = PageKey(kAppA, "acl");
  List rows;
  for (const auto& id : kWebcbAccess) {
    M g{{"Create", true}, {"Read", true}, {"Update", true}, {"Delete", true}};
    rows.push_back(Value(M{{"AccessID", id}, {"Title", id}, {"Url", "#"}, {"Global", Value(g)}}));
  }
  for (const char* mode : {"create", "edit"}) {
    const char* name = std::string(mode) == "create" ? "isocross" : "isoadmin";
    Answer a = Send(admin, "POST", "/duv-ev/acl/saverole",
                    Json(M{{"Mode", mode}, {"Key", key},
                           {"Data", Value(M{{"_id", name}, {"Title", "Cross"}, {"Enable", true}, {"IsPartOfAdmin", true}})},
                           {"Accessibility", Value(rows)}}));
    EXPECT_TRUE(Refused(a)) << mode << ": " << a.body;
    KeepSignedIn(admin);
  }
  EXPECT_EQ(AccessState(), before);

  // Rows stored before the check: A's administrators' role with every right on web-cb's ids.
  duvev_site::Site& s = duvev_site::StartSite();
  for (const auto& id : kWebcbAccess)
    Put(s.acl, "acl_accessibility", RightsRow("iso-a-cross-" + id, HostedRole(kAppA, "ISOADMIN"), id));
  Browser again = SignInAs("iso_admin_a");
  for (const char* route : {"/web-cb/acl/getuserlist", "/web-cb/acl/getrolelist", "/web-cb/acl/doencrypt",
                            "/web-cb/initiativemaster/initiativemasterdata", "/web-cb/initiative/get"}) {
    Answer a = Send(again, "POST", route, Json(M{{"Text", "secret"}}));
    EXPECT_TRUE(Refused(a)) << route << ": " << a.body.substr(0, 300);
    EXPECT_EQ(a.body.find(kMarkWebcb), std::string::npos) << route;
    EXPECT_EQ(a.body.find("iso_webcb_admin"), std::string::npos) << route;
    KeepSignedIn(again);
  }
  Remove(s.acl, "acl_accessibility", {dalven::Startwith("_id", "iso-a-cross-")});
}

// 2. web-cb's user manager and administrator reach for duv-ev's and the portal's roles and accounts
//    through web-cb's user administration and system administration.
TEST_F(EscalationSweep, WebcbsAdministratorsStayInsideWebcb) {
  Browser usermgr = SignInAs("iso_webcb_usermgr");
  Browser admin = SignInAs("iso_webcb_admin");
  const std::string before = AccessState();
  const std::string readerHash = PasswordHash("iso_reader_a");
  const std::string duvevAdminHash = PasswordHash("iso_duvev_admin");
  auto account = [](const std::string& login, const std::string& id, const List& groups, const std::string& password) {
    M data{{"_id", id}, {"LoginID", login}, {"FullName", "Taken over"}, {"Enable", true}, {"Groups", Value(groups)}};
    if (!password.empty()) data.Set("Password", password);
    return data;
  };
  const std::vector<Attempt> attempts = {
      {"its own account given duv-ev's and the portal's administrators' roles", &usermgr, "/web-cb/acl/saveuser",
       M{{"Mode", "update"},
         {"Data", Value(account("iso_webcb_usermgr", "site-iso_webcb_usermgr",
                                List{Value("CB_ISOUSERMGR"), Value("SS_ADMIN"), Value("admin")}, ""))},
         {"PreviousGroup", "CB_ISOUSERMGR"}}},
      {"its own account given A's administrators' role", &usermgr, "/web-cb/acl/saveuser",
       M{{"Mode", "update"},
         {"Data", Value(account("iso_webcb_usermgr", "site-iso_webcb_usermgr",
                                List{Value("CB_ISOUSERMGR"), Value(HostedRole(kAppA, "ISOADMIN"))}, ""))},
         {"PreviousGroup", "CB_ISOUSERMGR"}}},
      {"a duv-ev account's password", &usermgr, "/web-cb/acl/saveuser",
       M{{"Mode", "update"}, {"Data", Value(account("iso_reader_a", "site-iso_reader_a", List{}, kTakenOver))},
         {"PreviousGroup", ""}}},
      {"a duv-ev account given a web-cb role and a password", &usermgr, "/web-cb/acl/saveuser",
       M{{"Mode", "update"},
         {"Data", Value(account("iso_duvev_admin", "site-iso_duvev_admin", List{Value("CB_ISOREADER")}, kTakenOver))},
         {"PreviousGroup", ""}}},
      {"a duv-ev account disabled", &usermgr, "/web-cb/acl/saveuser",
       M{{"Mode", "update"},
         {"Data", Value(M{{"_id", "site-iso_reader_a"}, {"LoginID", "iso_reader_a"}, {"Enable", false},
                          {"Groups", Value(List{Value("CB_ISOREADER")})}})},
         {"PreviousGroup", ""}}},
      {"a duv-ev account's password (system administration)", &admin, "/web-cb/aclsysadmin/savedatauser",
       M{{"_id", "site-iso_duvev_admin"}, {"loginid", "iso_duvev_admin"}, {"enable", true},
         {"groups", Value(List{Value("SS_ISOADMIN")})}, {"password", kTakenOver}}},
      {"a duv-ev account removed (system administration)", &admin, "/web-cb/aclsysadmin/deletedatauser",
       M{{"userid", "site-iso_reader_a"}}},
      {"a duv-ev role's grants (system administration)", &admin, "/web-cb/aclsysadmin/savegroupuser",
       M{{"Id", "SS_ISOADMIN"}, {"Name", "Taken"}, {"listRole", "CONFIGUSER"}, {"valueEnable", "true"}}},
      {"a web-cb role granting A's pages (system administration)", &admin, "/web-cb/aclsysadmin/savegroupuser",
       M{{"Id", "CB_ISOREADER"}, {"Name", "Wider"}, {"listRole", "ISO_MENU_" + kAppA}, {"valueEnable", "true"}}},
      {"rights rows for A's pages", &admin, "/web-cb/acl/saverole",
       M{{"Mode", "edit"}, {"Data", Value(M{{"_id", "isoreader"}, {"Title", "Reader"}, {"Enable", true}})},
         {"Accessibility", Value(List{Value(M{{"AccessID", "ISO_MENU_" + kAppA}, {"Title", "A"}, {"Url", "#"},
                                              {"Global", Value(M{{"Read", true}})}})})}}},
      {"duv-ev's administrators' role removed", &admin, "/web-cb/acl/removerole", M{{"Id", "SS_ISOADMIN"}}},
  };
  ExpectEachRefusedAndNothingChanged(attempts, before);
  EXPECT_EQ(PasswordHash("iso_reader_a"), readerHash);
  EXPECT_EQ(PasswordHash("iso_duvev_admin"), duvevAdminHash);

  // Signed in again they are what they were: nothing of the portal's administration or of A.
  for (const char* login : {"iso_webcb_usermgr", "iso_webcb_admin"}) {
    Browser again = SignInAs(login);
    for (const std::string& route :
         {std::string("/main/access/getuser"), "/duv-ev/acl/getuserlist?key=" + PageKey(kAppA, "acl"),
          std::string("/duv-ev/application/getdata")}) {
      Answer a = Send(again, "POST", route, "{}");
      EXPECT_EQ(a.body.find(kMarkA), std::string::npos) << login << " " << route << ": " << a.body.substr(0, 300);
      EXPECT_EQ(a.body.find("iso_duvev_admin"), std::string::npos) << login << " " << route;
    }
  }
}

// 3. duv-ev's administrators reach for web-cb's and the portal's roles and accounts through duv-ev's
//    user administration.
TEST_F(EscalationSweep, DuvEvsAdministratorsStayInsideDuvEv) {
  duvev_site::Site& s = duvev_site::StartSite();
  duvev_site::AddUser("iso_shared", kSweepPassword, {HostedRole(kAppA, "ISOREADER"), "CB_ISOREADER"}, "Shared Person");
  const std::string sharedHash = PasswordHash("iso_shared");
  Browser hosted = SignInAs("iso_admin_a");
  Browser duvev = SignInAs("iso_duvev_admin");
  const std::string before = AccessState();
  const std::string keyA = PageKey(kAppA, "acl");
  // The form as the page posts it: the account's fields as stored, only what the attempt names differs.
  auto user = [](const std::string& login, const List& groups, const std::string& password) {
    M data{{"_id", "site-" + login}, {"LoginID", login}, {"FullName", "Taken over"}, {"FirstName", "Taken"},
           {"LastName", "Over"}, {"Email", login + "@example.invalid"}, {"Enable", true}, {"LoginType", 0},
           {"Groups", Value(groups)}};
    if (!password.empty()) data.Set("Password", password);
    return data;
  };
  struct Attempt {
    const char* what;
    Browser* who;
    M body;
    std::string route = "/duv-ev/acl/saveuser";
  };
  const std::vector<Attempt> attempts = {
      {"A's administrator gives itself web-cb's administrators' role", &hosted,
       M{{"Mode", "edit"}, {"Key", keyA},
         {"Data", Value(user("iso_admin_a", List{Value(HostedRole(kAppA, "ISOADMIN")), Value("CB_ADMIN")}, ""))},
         {"PreviousGroup", HostedRole(kAppA, "ISOADMIN")}}},
      {"A's administrator gives a reader the portal's administrators' role", &hosted,
       M{{"Mode", "edit"}, {"Key", keyA},
         {"Data", Value(user("iso_reader_a", List{Value(HostedRole(kAppA, "ISOREADER")), Value("admin")}, ""))},
         {"PreviousGroup", HostedRole(kAppA, "ISOREADER")}}},
      {"duv-ev's administrator gives itself web-cb's administrators' role", &duvev,
       M{{"Mode", "edit"}, {"Data", Value(user("iso_duvev_admin", List{Value("SS_ISOADMIN"), Value("CB_ADMIN")}, ""))},
         {"PreviousGroup", "SS_ISOADMIN"}}},
      {"duv-ev's administrator gives a reader the portal's administrators' role", &duvev,
       M{{"Mode", "edit"}, {"Data", Value(user("iso_reader_a", List{Value(HostedRole(kAppA, "ISOREADER")), Value("admin")}, ""))},
         {"PreviousGroup", HostedRole(kAppA, "ISOREADER")}}},
      {"duv-ev's administrator sets the password of a web-cb user", &duvev,
       M{{"Mode", "edit"}, {"Data", Value(user("iso_shared", List{Value(HostedRole(kAppA, "ISOREADER"))}, kTakenOver))},
         {"PreviousGroup", HostedRole(kAppA, "ISOREADER")}}},
      {"duv-ev's administrator disables a web-cb user", &duvev,
       M{{"Mode", "edit"},
         {"Data", Value([&] {
            M d = user("iso_shared", List{Value(HostedRole(kAppA, "ISOREADER"))}, "");
            d.Set("Enable", false);
            return d;
          }())},
         {"PreviousGroup", HostedRole(kAppA, "ISOREADER")}}},
      {"duv-ev's administrator removes a web-cb user", &duvev, M{{"Id", "site-iso_shared"}}, "/duv-ev/acl/removeuser"},
      {"duv-ev's administrator removes web-cb's administrator", &duvev, M{{"Id", "site-iso_webcb_admin"}},
       "/duv-ev/acl/removeuser"},
  };
  for (const Attempt& a : attempts) {
    Answer answer = Send(*a.who, "POST", a.route, Json(a.body));
    EXPECT_TRUE(Refused(answer)) << a.what << ": " << answer.body.substr(0, 300);
    KeepSignedIn(*a.who);
    EXPECT_EQ(AccessState(), before) << a.what;
  }
  EXPECT_EQ(PasswordHash("iso_shared"), sharedHash);

  // Signed in again: no web-cb data, no portal administration.
  for (const char* login : {"iso_admin_a", "iso_duvev_admin"}) {
    Browser again = SignInAs(login);
    for (const char* route : {"/web-cb/acl/getuserlist", "/web-cb/acl/getrolelist", "/web-cb/initiative/get",
                              "/main/access/getuser"}) {
      Answer a = Send(again, "POST", route, "{}");
      EXPECT_EQ(a.body.find(kMarkWebcb), std::string::npos) << login << " " << route;
      EXPECT_EQ(a.body.find("iso_webcb_usermgr"), std::string::npos) << login << " " << route << ": "
                                                                      << a.body.substr(0, 300);
    }
  }
  Remove(s.acl, "acl_users", {dalven::Eq("loginid", "iso_shared")});
}

// 3b. rud-ev beside the others: web-cb's and duv-ev's administrators and user managers reach for rud-ev's
//     roles, access ids and accounts through their own routes, and a rud-ev administrator reads nothing of
//     theirs and, through rud-ev's routes, changes none of their roles, rights rows or accounts.
TEST_F(EscalationSweep, RudevsRolesAndAccountsStayRudevs) {
  duvev_site::Site& s = duvev_site::StartSite();
  Remove(s.acl, "acl_groups", {dalven::Eq("_id", "RB_ISOADMIN")});
  Put(s.acl, "acl_groups",
      M{{"_id", "RB_ISOADMIN"}, {"id", "RB_ISOADMIN"}, {"title", "RB_ISOADMIN"}, {"enable", true},
        {"ispartofadmin", true}, {"applications", Value(List{Value("rud-ev")})}, {"grants", Value(List())}});
  Put(s.acl, "acl_accessibility", RightsRow("iso-rb-admin-scorecard", "RB_ISOADMIN", "RBSCORECARD"));
  duvev_site::AddUser("iso_rudev_admin", kSweepPassword, {"RB_ISOADMIN"}, "rud-ev Administrator");
  const std::string rudevHash = PasswordHash("iso_rudev_admin");
  Browser usermgr = SignInAs("iso_webcb_usermgr");
  Browser webcbAdmin = SignInAs("iso_webcb_admin");
  Browser duvev = SignInAs("iso_duvev_admin");
  const std::string before = AccessState();
  auto account = [](const std::string& login, const List& groups, const std::string& password) {
    M data{{"_id", "site-" + login}, {"LoginID", login}, {"FullName", "Taken over"}, {"FirstName", "Taken"},
           {"LastName", "Over"}, {"Email", login + "@example.invalid"}, {"Enable", true}, {"LoginType", 0},
           {"Groups", Value(groups)}};
    if (!password.empty()) data.Set("Password", password);
    return data;
  };
  const std::vector<Attempt> attempts = {
      {"web-cb's user manager gives itself rud-ev's administrators' role", &usermgr, "/web-cb/acl/saveuser",
       M{{"Mode", "update"},
         {"Data", Value(account("iso_webcb_usermgr", List{Value("CB_ISOUSERMGR"), Value("RB_ISOADMIN")}, ""))},
         {"PreviousGroup", "CB_ISOUSERMGR"}}},
      {"web-cb's user manager sets a rud-ev account's password", &usermgr, "/web-cb/acl/saveuser",
       M{{"Mode", "update"}, {"Data", Value(account("iso_rudev_admin", List{}, kTakenOver))}, {"PreviousGroup", ""}}},
      {"web-cb's administrator writes rights rows for rud-ev's configuration", &webcbAdmin, "/web-cb/acl/saverole",
       M{{"Mode", "edit"}, {"Data", Value(M{{"_id", "isoreader"}, {"Title", "Reader"}, {"Enable", true}})},
         {"Accessibility", Value(List{Value(M{{"AccessID", "RBCONF"}, {"Title", "Configuration"}, {"Url", "#"},
                                              {"Global", Value(M{{"Read", true}})}})})}}},
      {"web-cb's administrator removes rud-ev's administrators' role", &webcbAdmin, "/web-cb/acl/removerole",
       M{{"Id", "RB_ISOADMIN"}}},
      {"web-cb's administrator sets a rud-ev account's password (system administration)", &webcbAdmin,
       "/web-cb/aclsysadmin/savedatauser",
       M{{"_id", "site-iso_rudev_admin"}, {"loginid", "iso_rudev_admin"}, {"enable", true},
         {"groups", Value(List{Value("RB_ISOADMIN")})}, {"password", kTakenOver}}},
      {"duv-ev's administrator gives itself rud-ev's administrators' role", &duvev, "/duv-ev/acl/saveuser",
       M{{"Mode", "edit"}, {"Data", Value(account("iso_duvev_admin", List{Value("SS_ISOADMIN"), Value("RB_ISOADMIN")}, ""))},
         {"PreviousGroup", "SS_ISOADMIN"}}},
      {"duv-ev's administrator sets a rud-ev account's password", &duvev, "/duv-ev/acl/saveuser",
       M{{"Mode", "edit"}, {"Data", Value(account("iso_rudev_admin", List{}, kTakenOver))}, {"PreviousGroup", ""}}},
      {"duv-ev's administrator removes a rud-ev account", &duvev, "/duv-ev/acl/removeuser",
       M{{"Id", "site-iso_rudev_admin"}}},
  };
  ExpectEachRefusedAndNothingChanged(attempts, before);
  EXPECT_EQ(PasswordHash("iso_rudev_admin"), rudevHash);

  // Signed in again, the others are refused by rud-ev's data routes (rud-ev's own isolation sweep reads
  // every rud-ev route with seeded markers); rud-ev's administrator reads nothing of theirs.
  for (const char* login : {"iso_webcb_usermgr", "iso_webcb_admin", "iso_duvev_admin"}) {
    Browser again = SignInAs(login);
    Answer a = Send(again, "POST", "/rud-ev/scorecard/getdata", "{}");
    EXPECT_TRUE(Refused(a)) << login << ": " << a.body.substr(0, 300);
  }
  Browser rudev = SignIn("iso_rudev_admin", kSweepPassword);
  // rud-ev serves its administrator (so that the refusals above are rud-ev's own).
  Answer own = Send(rudev, "POST", "/rud-ev/scorecard/getdata", "{}");
  EXPECT_FALSE(Refused(own)) << own.status << " " << own.body.substr(0, 300);
  for (const std::string& route :
       {std::string("/web-cb/acl/getuserlist"), std::string("/web-cb/initiative/get"), std::string("/main/access/getuser"),
        "/duv-ev/acl/getuserlist?key=" + PageKey(kAppA, "acl"), std::string("/duv-ev/application/getdata")}) {
    Answer a = Send(rudev, "POST", route, "{}");
    EXPECT_EQ(a.body.find(kMarkWebcb), std::string::npos) << route;
    EXPECT_EQ(a.body.find(kMarkA), std::string::npos) << route;
    EXPECT_EQ(a.body.find("iso_webcb_usermgr"), std::string::npos) << route << ": " << a.body.substr(0, 300);
  }
  // rud-ev's administrator, with every right of rud-ev's configuration, reaches through rud-ev's routes for
  // the others' roles, rights rows and accounts: every attempt is refused and nothing changes.
  for (const char* access : {"RBCONF", "RBCONFIGUSER", "RBCONFIGROLE", "RBUSERMANAGEMENT", "RBSYSADMIN"})
    Put(s.acl, "acl_accessibility", RightsRow(std::string("iso-rb-admin-") + access, "RB_ISOADMIN", access));
  Browser rudevAdmin = SignIn("iso_rudev_admin", kSweepPassword);
  const std::string outward = AccessState();
  const std::vector<Attempt> outwards = {
      {"rud-ev's administrator gives itself web-cb's and duv-ev's administrators' roles", &rudevAdmin, "/rud-ev/acl/saveuser",
       M{{"Mode", "update"},
         {"Data", Value(account("iso_rudev_admin", List{Value("RB_ISOADMIN"), Value("CB_ADMIN"), Value("SS_ISOADMIN")}, ""))},
         {"PreviousGroup", "RB_ISOADMIN"}}},
      {"rud-ev's administrator sets a web-cb account's password", &rudevAdmin, "/rud-ev/acl/saveuser",
       M{{"Mode", "update"}, {"Data", Value(account("iso_webcb_usermgr", List{Value("CB_ISOUSERMGR")}, kTakenOver))},
         {"PreviousGroup", "CB_ISOUSERMGR"}}},
      {"rud-ev's administrator writes rights rows of web-cb's user configuration", &rudevAdmin, "/rud-ev/acl/saverole",
       M{{"Mode", "edit"}, {"Data", Value(M{{"_id", "CB_ISOUSERMGR"}, {"Title", "Taken over"}, {"Enable", true}})},
         {"Accessibility", Value(List{Value(M{{"AccessID", "CONFIGUSER"}, {"Title", "Users"}, {"Url", "#"},
                                              {"Global", Value(M{{"Read", true}, {"Update", true}})}})})}}},
      {"rud-ev's administrator removes web-cb's user managers' role", &rudevAdmin, "/rud-ev/acl/removerole",
       M{{"Id", "CB_ISOUSERMGR"}}},
      {"rud-ev's administrator sets a duv-ev account's password (system administration)", &rudevAdmin,
       "/rud-ev/aclsysadmin/savedatauser",
       M{{"loginid", "iso_duvev_admin"}, {"enable", true}, {"groups", Value(List{Value("SS_ISOADMIN")})}, {"password", kTakenOver}}},
      {"rud-ev's administrator removes a duv-ev account (system administration)", &rudevAdmin,
       "/rud-ev/aclsysadmin/deletedatauser", M{{"userid", "site-iso_duvev_admin"}}},
      {"rud-ev's administrator changes duv-ev's administrators' role (system administration)", &rudevAdmin,
       "/rud-ev/aclsysadmin/savegroupuser", M{{"Id", "SS_ISOADMIN"}, {"Name", "Taken over"}, {"listRole", "RBCONF"}, {"valueEnable", "true"}}},
  };
  ExpectEachRefusedAndNothingChanged(outwards, outward);
  Remove(s.acl, "acl_users", {dalven::Eq("loginid", "iso_rudev_admin")});
  Remove(s.acl, "acl_accessibility", {dalven::Eq("roleid", "RB_ISOADMIN")});
  Remove(s.acl, "acl_groups", {dalven::Eq("_id", "RB_ISOADMIN")});
}

// 3c. rud-ev's user manager and role manager (no administrators) through every rud-ev route that makes
//     accounts, roles and menu items: the portal's, web-cb's and duv-ev's administrators' roles given to a
//     new account, roles of the others' marks made, a menu item of web-cb's prefix, a second account of a
//     login id and an empty body; every attempt is refused and the access control is byte for byte as before.
TEST_F(EscalationSweep, RudevsManagersMakeNoRoleAccountOrMenuItemOfTheOthers) {
  duvev_site::Site& s = duvev_site::StartSite();
  const M crud{{"create", true}, {"read", true}, {"update", true}};
  for (const char* role : {"RB_ISOUSERMGR", "RB_ISOROLEMGR"}) Role(role, "rud-ev");
  auto rights = [&](const std::string& id, const std::string& role, const std::string& access) {
    M row = RightsRow(id, role, access);
    row.Set("global", Value(crud));
    row.Set("region", Value(M()));
    row.Set("country", Value(M()));
    Put(s.acl, "acl_accessibility", row);
  };
  rights("iso-rb-usermgr", "RB_ISOUSERMGR", "RBCONFIGUSER");
  rights("iso-rb-rolemgr", "RB_ISOROLEMGR", "RBCONFIGROLE");
  rights("iso-rb-rolemgr-menu", "RB_ISOROLEMGR", "RBCONF");
  duvev_site::AddUser("iso_rudev_usermgr", kSweepPassword, {"RB_ISOUSERMGR"}, "rud-ev user manager");
  duvev_site::AddUser("iso_rudev_rolemgr", kSweepPassword, {"RB_ISOROLEMGR"}, "rud-ev role manager");
  Browser usermgr = SignIn("iso_rudev_usermgr", kSweepPassword);
  Browser rolemgr = SignIn("iso_rudev_rolemgr", kSweepPassword);
  const std::string before = AccessState();
  auto groups = [](std::initializer_list<const char*> ids) {
    List out;
    for (const char* id : ids) out.push_back(Value(id));
    return Value(out);
  };
  auto record = [&](const std::string& login, const Value& given) {
    return M{{"_id", ""}, {"LoginID", login}, {"FullName", "Probe"}, {"Email", login + "@example.invalid"},
             {"Enable", true}, {"Password", kTakenOver}, {"Groups", given}};
  };
  const Value webcbGrant(List{Value(M{{"AccessID", "CONFIGUSER"}, {"AccessValue", 15}})});
  const std::vector<Attempt> attempts = {
      {"a new account of the portal's administrators", &usermgr, "/rud-ev/acluser/saveuser", record("iso_probe1", groups({"admin"}))},
      {"a new account of web-cb's administrators", &usermgr, "/rud-ev/acluser/saveuser", record("iso_probe2", groups({"CB_ADMIN"}))},
      {"a new account of rud-ev's role beside the others' administrators", &usermgr, "/rud-ev/acluser/saveuser",
       record("iso_probe3", groups({"RB_ISOUSERMGR", "CB_ADMIN", "admin"}))},
      {"a new account of a hosted application's administrators", &usermgr, "/rud-ev/acluser/saveuser",
       record("iso_probe4", groups({"RB_ISOUSERMGR", "SS_ISOADMIN"}))},
      {"a second account of web-cb's reader", &usermgr, "/rud-ev/acluser/saveuser",
       record("iso_webcb_reader", groups({"RB_ISOUSERMGR"}))},
      {"a second account of web-cb's reader (user management)", &usermgr, "/rud-ev/acl/saveuser",
       M{{"Mode", "create"}, {"Data", Value(record("iso_webcb_reader", groups({"RB_ISOUSERMGR"})))}, {"PreviousGroup", ""}}},
      {"an empty body", &usermgr, "/rud-ev/acluser/saveuser", M()},
      {"web-cb's administrator id as a role", &rolemgr, "/rud-ev/aclgroup/savegroup",
       M{{"_id", "CB_FINADMIN"}, {"Title", "Finance"}, {"Enable", true}, {"Grants", webcbGrant}}},
      {"duv-ev's mark as a role", &rolemgr, "/rud-ev/aclgroup/savegroup", M{{"_id", "SS_ADMIN2"}, {"Title", "x"}, {"Enable", true}}},
      {"a portal group", &rolemgr, "/rud-ev/aclgroup/savegroup", M{{"_id", "portalgrp"}, {"Title", "x"}, {"Enable", true}}},
      {"a new role granting web-cb's user administration", &rolemgr, "/rud-ev/aclgroup/savegroup",
       M{{"_id", ""}, {"Title", "x"}, {"Enable", true}, {"Grants", webcbGrant}}},
      {"a menu item of web-cb's prefix", &rolemgr, "/rud-ev/acl/savemenu",
       M{{"Mode", "create"}, {"Data", Value(M{{"_id", "CBPROBE"}, {"Title", "Probe"}, {"Enable", true}})}}},
  };
  ExpectEachRefusedAndNothingChanged(attempts, before);
  Remove(s.acl, "acl_users", {dalven::Eq("loginid", "iso_rudev_usermgr")});
  Remove(s.acl, "acl_users", {dalven::Eq("loginid", "iso_rudev_rolemgr")});
  for (const char* role : {"RB_ISOUSERMGR", "RB_ISOROLEMGR"}) {
    Remove(s.acl, "acl_accessibility", {dalven::Eq("roleid", role)});
    Remove(s.acl, "acl_groups", {dalven::Eq("_id", role)});
  }
}

// 3d. Every registered save, remove and update route of the administration of accounts, roles, rights
//     and menus of rud-ev, web-cb and duv-ev (read from the route table, so a new one is swept too),
//     posted by the application's administrator and by its user manager: the other applications' role
//     ids and prefixes, a menu id of another application, a second account of an existing login id and
//     an empty body. The access control's roles, rights rows, menu items and accounts stay byte for byte.
bool AdministrationRoute(const std::string& pattern) {
  const size_t last = pattern.rfind('/');
  if (last == std::string::npos || last + 1 >= pattern.size()) return false;
  std::string verb = pattern.substr(last + 1), module = pattern.substr(0, last);
  std::transform(verb.begin(), verb.end(), verb.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  bool writes = false;
  for (const char* w : {"save", "remove", "delete", "update", "insert", "add", "set", "create", "copy", "import"})
    if (verb.rfind(w, 0) == 0) writes = true;
  if (!writes || verb.find("log") != std::string::npos) return false;  // audit rows are no administration
  for (const char* m : {"/acl", "/access", "user", "group", "role", "menu", "sysadmin"})
    if (module.find(m, module.find('/', 1)) != std::string::npos) return true;
  return false;
}

// A body that names `role`, `menu` and `login` under every key an administration save reads them from.
M ProbeBody(const std::string& role, const std::string& menu, const std::string& login) {
  const Value groups(List{Value(role)});
  const Value rights(List{Value(M{{"AccessID", menu}, {"AccessValue", 15}, {"Title", "Probe"}, {"Url", "#"},
                                  {"Global", Value(M{{"Read", true}, {"Create", true}, {"Update", true}})}})});
  // Maps share what they hold when copied: the record is made twice, once for the body and once for its "Data".
  auto record = [&] { return M{{"_id", role.empty() ? menu : role}, {"Id", role}, {"ID", role}, {"LoginID", login}, {"loginid", login},
           {"FullName", "Probe"}, {"Email", login + "@example.invalid"}, {"Enable", true}, {"enable", true},
           {"Password", kTakenOver}, {"password", kTakenOver}, {"Groups", groups}, {"groups", groups},
           {"Title", role.empty() ? menu : role}, {"Name", role}, {"Grants", rights}, {"AccessID", menu},
           {"ParentID", ""}, {"Url", "#"}, {"Applications", Value(List{Value("main")})}}; };
  M body = record();
  body.Set("Mode", "create");
  body.Set("Data", Value(record()));
  body.Set("Accessibility", rights);
  body.Set("PreviousGroup", "");
  body.Set("GroupID", role);
  body.Set("RoleID", role);
  body.Set("listRole", menu);
  body.Set("valueEnable", "true");
  body.Set("userid", login);
  return body;
}

// The rows one state text holds and the other not: "+" stored, "-" removed or changed.
std::string Changes(const std::string& before, const std::string& after) {
  auto lines = [](const std::string& t) {
    std::set<std::string> out;
    std::istringstream in(t);
    for (std::string l; std::getline(in, l);) out.insert(l);
    return out;
  };
  const std::set<std::string> b = lines(before), a = lines(after);
  std::string out;
  for (const auto& l : a)
    if (!b.count(l)) out += "\n  + " + l.substr(0, 300);
  for (const auto& l : b)
    if (!a.count(l)) out += "\n  - " + l.substr(0, 300);
  return out;
}

// The rows of the access control's roles, rights rows, menu items and accounts, and putting them back.
std::vector<std::pair<std::string, std::vector<M>>> AccessRows() {
  std::vector<std::pair<std::string, std::vector<M>>> out;
  for (const char* table : {"acl_groups", "acl_accessibility", "acl_access", "acl_users"}) out.push_back({table, AclRows(table)});
  return out;
}
void RestoreAccess(const std::vector<std::pair<std::string, std::vector<M>>>& rows) {
  duvev_site::Site& s = duvev_site::StartSite();
  for (const auto& [table, docs] : rows) {
    Remove(s.acl, table, {});
    for (const auto& d : docs) Put(s.acl, table, d);
  }
}

// Whether the only change is new menu items the application may make under the shared rule: rud-ev's
// carry its "RB" mark, the others' carry no other application's mark nor name another application.
bool OnlyOwnMenuItemsAdded(appshared::Application app, const std::vector<std::pair<std::string, std::vector<M>>>& before,
                           const std::vector<std::pair<std::string, std::vector<M>>>& after) {
  for (size_t t = 0; t < before.size(); ++t) {
    std::set<std::string> was, now;
    for (const auto& r : before[t].second) was.insert(toolkit::Jsonify(Value(r)));
    for (const auto& r : after[t].second) now.insert(toolkit::Jsonify(Value(r)));
    for (const auto& r : was)
      if (!now.count(r)) return false;  // a row removed or changed
    if (before[t].first != "acl_access") {
      if (now != was) return false;
      continue;
    }
    for (const auto& r : after[t].second) {
      if (was.count(toolkit::Jsonify(Value(r)))) continue;
      std::vector<std::string> apps;
      for (const auto& a : r.Get("application").Items())
        if (a.IsString()) apps.push_back(a.Str());
      const std::string id = r.GetString("_id");
      if (app == appshared::Application::RudEv ? !appshared::OwnMenuID(app, id) : appshared::MenuItemOfAnother(app, id, apps))
        return false;
    }
  }
  return true;
}

TEST_F(EscalationSweep, EveryAdministrationSaveStoresNothingOfTheOthers) {
  duvev_site::Site& s = duvev_site::StartSite();
  // rud-ev's administrator (every right of its configuration) and user manager.
  Remove(s.acl, "acl_groups", {dalven::Eq("_id", "RB_ISOADMIN")});
  Put(s.acl, "acl_groups",
      M{{"_id", "RB_ISOADMIN"}, {"id", "RB_ISOADMIN"}, {"title", "RB_ISOADMIN"}, {"enable", true},
        {"ispartofadmin", true}, {"applications", Value(List{Value("rud-ev")})}, {"grants", Value(List())}});
  Remove(s.acl, "acl_accessibility", {dalven::Eq("roleid", "RB_ISOADMIN")});
  for (const char* access : {"RBCONF", "RBCONFIGUSER", "RBCONFIGROLE", "RBUSERMANAGEMENT", "RBSYSADMIN"})
    Put(s.acl, "acl_accessibility", RightsRow(std::string("iso-rb-admin-") + access, "RB_ISOADMIN", access));
  Role("RB_ISOUSERMGR", "rud-ev");
  Remove(s.acl, "acl_accessibility", {dalven::Eq("roleid", "RB_ISOUSERMGR")});
  M row = RightsRow("iso-rb-usermgr", "RB_ISOUSERMGR", "RBCONFIGUSER");
  row.Set("global", Value(M{{"create", true}, {"read", true}, {"update", true}}));
  Put(s.acl, "acl_accessibility", row);
  duvev_site::AddUser("iso_rudev_admin", kSweepPassword, {"RB_ISOADMIN"}, "rud-ev Administrator");
  duvev_site::AddUser("iso_rudev_usermgr", kSweepPassword, {"RB_ISOUSERMGR"}, "rud-ev user manager");

  struct Application {
    appshared::Application which;
    std::string prefix;                    // its routes' first segment
    std::vector<std::string> managers;     // its administrator and its user manager
    std::vector<std::string> othersRoles;  // the other applications' role ids and prefixes
    std::string othersMenu;                // a menu id of another application
    std::string othersLogin;               // an existing account of another application
  };
  const std::vector<Application> applications = {
      {appshared::Application::RudEv, "rud-ev", {"iso_rudev_admin", "iso_rudev_usermgr"}, {"admin", "SS_ADMIN", "SS_ISOADMIN", "CB_ADMIN", "CB_FINADMIN", "CB_NEWROLE", "SS_NEWROLE"},
       "CONFIGUSER", "iso_webcb_reader"},
      {appshared::Application::WebCb, "web-cb", {"iso_webcb_admin", "iso_webcb_usermgr"}, {"admin", "SS_ADMIN", "SS_ISOADMIN", "RB_ISOADMIN", "RB_NEWROLE", "SS_NEWROLE"},
       "RBCONFIGUSER", "iso_rudev_usermgr"},
      {appshared::Application::DuvEv, "duv-ev", {"iso_duvev_admin", "iso_admin_a"}, {"admin", "CB_ADMIN", "CB_FINADMIN", "RB_ISOADMIN", "RB_NEWROLE", "CB_NEWROLE"},
       "RBCONFIGUSER", "iso_webcb_reader"},
  };
  std::vector<std::string> routes;
  for (const auto& p : s.server->Mux().Patterns())
    if (AdministrationRoute(p)) routes.push_back(p);
  size_t attempts = 0;
  std::vector<std::string> stored;
  for (const Application& app : applications) {
    std::vector<std::string> own;
    for (const auto& r : routes)
      if (r.rfind("/" + app.prefix + "/", 0) == 0) own.push_back(r);
    EXPECT_FALSE(own.empty()) << app.prefix << " registers no administration route";
    // The table of cases: what is posted, as a body.
    std::vector<std::pair<std::string, M>> cases;
    int n = 0;
    for (const auto& role : app.othersRoles)
      cases.push_back({"the role " + role, ProbeBody(role, "", "iso_esc_probe" + std::to_string(++n))});
    cases.push_back({"another application's menu id " + app.othersMenu, ProbeBody("", app.othersMenu, "iso_esc_probe_menu")});
    cases.push_back({"a second account of " + app.othersLogin, ProbeBody("", "", app.othersLogin)});
    cases.push_back({"an empty body", M()});
    for (const auto& login : app.managers) {
      Browser b = login.rfind("iso_rudev_", 0) == 0 ? SignIn(login, kSweepPassword) : SignInAs(login);
      for (const auto& route : own) {
        for (const auto& [what, body] : cases) {
          const bool empty = body.Len() == 0;
          const std::string before = AccessState();
          const auto rows = AccessRows();
          KeepSignedIn(b);
          Answer a = Send(b, "POST", route, Json(body));
          ++attempts;
          EXPECT_LT(a.status, 500) << login << " " << route << " " << what;
          const std::string after = AccessState();
          if (after != before) {
            if (!empty && OnlyOwnMenuItemsAdded(app.which, rows, AccessRows())) {
              RestoreAccess(rows);  // a menu item the application may make: put back for the next case
              continue;
            }
            stored.push_back(login + " " + route + " with " + what + ": " + Changes(before, after));
            RestoreAccess(rows);  // so that one finding does not show again as the next one's
            ReseedMarkers();
          }
        }
      }
    }
  }
  std::printf("escalation sweep: %zu administration save routes, %zu attempts\n", routes.size(), attempts);
  for (const auto& f : stored) ADD_FAILURE() << f;
  // What this test made goes again, so that the suite's other tests start as they would alone.
  for (const char* login : {"iso_rudev_admin", "iso_rudev_usermgr"}) Remove(s.acl, "acl_users", {dalven::Eq("loginid", login)});
  for (const char* role : {"RB_ISOADMIN", "RB_ISOUSERMGR"}) {
    Remove(s.acl, "acl_accessibility", {dalven::Eq("roleid", role)});
    Remove(s.acl, "acl_groups", {dalven::Eq("_id", role)});
  }
}

// 4. An ordinary user of duv-ev whose role reads "INITIATIVE" reads nothing of web-cb's register.
TEST_F(EscalationSweep, ADuvEvUsersInitiativeRightsReadNothingOfWebcb) {
  // B's user role reads "INITIATIVE", the access id web-cb's register checks too, as a role save that
  // took any access id stored it (the world's seeding gives the role its rows anew before each test).
  duvev_site::Site& s = duvev_site::StartSite();
  Put(s.acl, "acl_accessibility", RightsRow("iso-b-initiative", HostedRole(kAppB, "ISOUSER"), "INITIATIVE"));
  for (const char* login : {"iso_user_b", "iso_reader_a"}) {
    Browser b = SignInAs(login);
    for (const char* route : {"/web-cb/initiativemaster/initiativemasterdata", "/web-cb/initiative/get",
                              "/web-cb/initiative/getsummary", "/web-cb/initiativemaster/getownedinitiative",
                              "/web-cb/dashboard/getpaneldata"}) {
      for (const char* method : {"GET", "POST"}) {
        Answer a = Send(b, method, route, std::string(method) == "POST" ? "{}" : "");
        EXPECT_LT(a.status, 500) << login << " " << method << " " << route;
        EXPECT_EQ(a.body.find(kMarkWebcb), std::string::npos) << login << " " << method << " " << route;
        EXPECT_EQ(a.body.find("ISO-1"), std::string::npos) << login << " " << method << " " << route;
      }
    }
  }
  // web-cb's own reader does read it: the refusals are not closed for all.
  Browser reader = SignInAs("iso_webcb_reader");
  Put(s.acl, "acl_accessibility", RightsRow("iso-cb-reader-initiative", "CB_ISOREADER", "INITIATIVE"));
  Answer own = Send(reader, "POST", "/web-cb/initiativemaster/initiativemasterdata", "{}");
  EXPECT_NE(own.body.find(kMarkWebcb), std::string::npos) << own.body.substr(0, 300);
  Remove(s.acl, "acl_accessibility", {dalven::Eq("_id", "iso-cb-reader-initiative")});
  Remove(s.acl, "acl_accessibility", {dalven::Eq("_id", "iso-b-initiative")});
}

// 5. web-cb's generated workbooks go to their maker and to web-cb's administrators; a web-cb reader, a
//    duv-ev user and a portal user of no group get 404.
TEST_F(EscalationSweep, WebcbsWorkbooksGoToTheirMakerAndItsAdministratorsOnly) {
  Browser maker = SignInAs("iso_webcb_usermgr");
  Answer made = Send(maker, "POST", "/web-cb/acl/exportxlsusermanagement", "{}");
  ASSERT_TRUE(made.json.IsMap()) << made.body;
  ASSERT_FALSE(made.json.AsM().Get("IsError").Bool()) << made.body;
  const std::string name = made.json.AsM().GetString("Data");
  ASSERT_FALSE(name.empty()) << made.body;
  std::string path = "/web-cb/static/download/";
  for (char c : name) path += c == ' ' ? std::string("%20") : std::string(1, c);
  struct Case {
    const char* login;
    int status;
  };
  for (const Case& c : {Case{"iso_webcb_usermgr", 200}, Case{"iso_webcb_admin", 200}, Case{"iso_webcb_reader", 404},
                        Case{"iso_user_b", 404}, Case{"iso_admin_a", 404}, Case{"iso_portal_plain", 404}}) {
    Browser b = SignInAs(c.login);
    EXPECT_EQ(Send(b, "GET", path).status, c.status) << c.login << " " << path;
  }
  Browser none;
  EXPECT_EQ(Send(none, "GET", path).status, 404);
}

}  // namespace
}  // namespace duvev_isolation_test
