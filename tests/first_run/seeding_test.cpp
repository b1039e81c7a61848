// The administrator roles duv-ev and web-cb seed at start-up, over the embedded store: each created once
// with the portal administrator as its holder, never handed out again once it exists; web-cb's with
// its menu items, rights rows, counters and portal entry.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>

#include "acl/v2/acl.h"
#include "apps/duv-ev/webext/admin_seed.h"
#include "apps/web-cb/webext/admin_seed.h"
#include "dalven/connection.h"
#include "dalven/cursor.h"
#include "dalven/query.h"
#include "toolkit/json.h"

namespace first_run_test {
namespace {

namespace fs = std::filesystem;
using toolkit::M;
using toolkit::Value;

// Fixture that gives every test the same embedded store with its tables emptied. The tests call
// the seeding functions and then read the raw rows back through Docs and GroupsOf, so they check
// what was stored and not what a seeding call reported.
class Seeding : public ::testing::Test {
 protected:
  // mkdtemp replaces the X's in place, so the template has to be a writable array and not a string
  // literal.
  static void SetUpTestSuite() {
    char tmpl[] = "/tmp/pxq-seeding-XXXXXX";
    folder_ = ::mkdtemp(tmpl);
  }
  static void TearDownTestSuite() {
    // The fixture drops its hold on the connection before the folder under it is deleted. The
    // error_code overload keeps a failed removal from throwing out of the teardown.
    conn_.reset();
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  // The access control's database (one per process), emptied before each test.
  void SetUp() override {
    // Opened by the first test and reused by the later ones. conn_ is assigned only after Connect
    // succeeded, so a failed connect is tried again by the next test. A fatal assertion in SetUp
    // also keeps the test body from running.
    if (!conn_) {
      auto [conn, err] =
          dalven::NewConnection("mongo", dalven::ConnectionInfo{"embedded:" + folder_, "seeding", "", "", M()});
      ASSERT_FALSE(err) << err.Text();
      ASSERT_FALSE(conn->Connect());
      conn_ = conn;
      ASSERT_FALSE(acl::v2::SetDb(conn_));
    }
    // Several tests count whole tables, for example exactly one row in applications, so rows left
    // by an earlier test would break them. A table that a seeding newly writes to belongs in this
    // list.
    for (const char* table : {"acl_groups", "acl_users", "applications", "ss_modules", "acl_access", "acl_accessibility",
                              "Sequence"}) {
      auto err = conn_->NewQuery()->From(table)->Delete()->Exec();
      ASSERT_FALSE(err) << err.Text();
    }
  }

  // A null filter reads the whole table. Errors are reported with EXPECT because ASSERT cannot be
  // used in a function that returns a value; the caller then goes on with whatever rows were read,
  // possibly none.
  std::vector<M> Docs(const std::string& table, const dalven::FilterPtr& where) {
    std::vector<M> rows;
    auto q = conn_->NewQuery()->From(table);
    if (where) q = q->Where(where);
    auto [cur, err] = q->Cursor();
    EXPECT_FALSE(err) << err.Text();
    if (!err) {
      EXPECT_FALSE(cur->Fetch(&rows, 0, true));
    }
    return rows;
  }
  // Save has to come first: the ID is not set here, and both the password change and the returned
  // value use the one Save leaves in u. The password follows from the login, so "admin" gets
  // "admin-password", which the login check relies on.
  std::string AddUser(const std::string& login, const std::vector<std::string>& groups) {
    acl::v2::User u;
    u.LoginID = login;
    u.Enable = true;
    u.Groups = groups;
    EXPECT_FALSE(acl::v2::Save(u));
    EXPECT_FALSE(acl::v2::ChangePassword(u.ID, login + "-password"));
    return u.ID;
  }
  // Keeps the stored order, which the tests compare. An empty result means either a user without
  // groups or an id that does not match exactly one row.
  std::vector<std::string> GroupsOf(const std::string& id) {
    auto rows = Docs("acl_users", dalven::Eq("_id", id));
    std::vector<std::string> out;
    if (rows.size() != 1) return out;
    for (const auto& g : rows[0].Get("groups").Items()) out.push_back(g.Str());
    return out;
  }

  static std::string folder_;
  static dalven::ConnectionPtr conn_;
};
std::string Seeding::folder_;
dalven::ConnectionPtr Seeding::conn_;

TEST_F(Seeding, AFreshStoreGetsTheRoleAndTheAdministratorHoldsIt) {
  std::string admin = AddUser("admin", {"admin"});
  // In the same group as the first user, so a role handed out by group and not by login would show
  // up here.
  std::string other = AddUser("carla", {"admin"});
  bool created = false;
  ASSERT_FALSE(duvev::webext::SeedAdministratorRole("admin", &created));
  EXPECT_TRUE(created);
  auto roles = Docs("acl_groups", dalven::Eq("_id", "SS_ADMIN"));
  ASSERT_EQ(roles.size(), 1u);
  EXPECT_EQ(roles[0].GetString("id"), "SS_ADMIN");
  EXPECT_EQ(roles[0].GetString("title"), "duv-ev Administrator");
  EXPECT_TRUE(roles[0].Get("ispartofadmin").Bool());
  EXPECT_TRUE(roles[0].Get("enable").Bool());
  EXPECT_TRUE(roles[0].Get("isimportant").Bool());
  ASSERT_EQ(roles[0].Get("applications").Len(), 1u);
  EXPECT_EQ(roles[0].Get("applications").Items()[0].Str(), "duv-ev");
  // The role is appended after the groups the user already had; nothing is replaced.
  EXPECT_EQ(GroupsOf(admin), (std::vector<std::string>{"admin", "SS_ADMIN"}));
  EXPECT_EQ(GroupsOf(other), (std::vector<std::string>{"admin"})) << "only the named login";
  // The user's password is kept.
  auto [sid, ldap, lerr] = acl::v2::Login("admin", "admin-password", false, "", "", "", "", {}, "", "", "", "", false,
                                          "", {}, false);
  EXPECT_FALSE(lerr) << lerr.Text();
}

TEST_F(Seeding, ASecondStartChangesNothing) {
  std::string admin = AddUser("admin", {"admin"});
  ASSERT_FALSE(duvev::webext::SeedAdministratorRole());
  // An operator takes the role away again; the next start does not hand it back.
  acl::v2::User u;
  // Loads the stored record first, so that the save changes its groups and does not write a nearly
  // empty user over it. Seeding had left {"admin", "SS_ADMIN"}.
  ASSERT_FALSE(acl::v2::FindByID(u, Value(admin)));
  u.Groups = {"admin"};
  ASSERT_FALSE(acl::v2::Save(u));
  // Starts as true, so the check below passes only if the seeding itself writes false.
  bool created = true;
  ASSERT_FALSE(duvev::webext::SeedAdministratorRole("admin", &created));
  EXPECT_FALSE(created);
  EXPECT_EQ(Docs("acl_groups", dalven::Eq("_id", "SS_ADMIN")).size(), 1u);
  EXPECT_EQ(GroupsOf(admin), (std::vector<std::string>{"admin"}));
}

TEST_F(Seeding, AStoredRoleIsLeftAsItIs) {
  acl::v2::Group role;
  role.ID = "SS_ADMIN";
  role.Title = "Our own administrators";
  role.Enable = true;
  ASSERT_FALSE(acl::v2::Save(role));
  std::string admin = AddUser("admin", {"admin"});
  ASSERT_FALSE(duvev::webext::SeedAdministratorRole());
  auto roles = Docs("acl_groups", dalven::Eq("_id", "SS_ADMIN"));
  ASSERT_EQ(roles.size(), 1u);
  EXPECT_EQ(roles[0].GetString("title"), "Our own administrators");
  // A seeded role has this flag set. Finding it unset shows that the seeding did not merge its own
  // fields into the stored role.
  EXPECT_FALSE(roles[0].Get("ispartofadmin").Bool());
  // Handing out the role is tied to creating it: the administrator gets nothing when the role was
  // already there.
  EXPECT_EQ(GroupsOf(admin), (std::vector<std::string>{"admin"}));
}

TEST_F(Seeding, EveryRecordOfTheLoginGetsTheRoleOnce) {
  std::string first = AddUser("admin", {"admin"});
  // A second record of the login (the access control refuses to save one; the provisioning makes them).
  const std::string second = "second-admin-record";
  // Inserted straight into the table, past the access control. It already lists the role although
  // no such group is stored yet, so the seeding still creates the role and meets one record with
  // it and one without.
  M doc{{"_id", Value(second)},
        {"id", Value(second)},
        {"loginid", Value("admin")},
        {"enable", Value(true)},
        {"groups", Value(toolkit::List{Value("SS_ADMIN"), Value("OTHER")})}};
  ASSERT_FALSE(conn_->NewQuery()->From("acl_users")->Insert()->Exec(M{{"data", Value(doc)}}));
  ASSERT_FALSE(duvev::webext::SeedAdministratorRole());
  EXPECT_EQ(GroupsOf(first), (std::vector<std::string>{"admin", "SS_ADMIN"}));
  // Still two groups in the same order: a record that already lists the role does not get it a
  // second time.
  EXPECT_EQ(GroupsOf(second), (std::vector<std::string>{"SS_ADMIN", "OTHER"}));
}

TEST_F(Seeding, WithoutAnAdministratorOnlyTheRoleIsStored) {
  // A missing login is not an error. The role is stored all the same, and no user is made up to
  // hold it.
  ASSERT_FALSE(duvev::webext::SeedAdministratorRole());
  EXPECT_EQ(Docs("acl_groups", dalven::Eq("_id", "SS_ADMIN")).size(), 1u);
  EXPECT_EQ(Docs("acl_users", dalven::Eq("loginid", "admin")).size(), 0u);
}

// The portal entry and the module registry of a first start: stored once, and what an operator stored
// before is left as it is.
TEST_F(Seeding, TheFirstStartStoresThePortalEntryAndThePageModulesOnce) {
  ASSERT_FALSE(duvev::webext::SeedPortalEntry(conn_));
  ASSERT_FALSE(duvev::webext::SeedModuleCatalogue(conn_));
  auto entries = Docs("applications", dalven::Eq("_id", "duv-ev"));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].GetString("LandingURL"), "/dashboard/default");
  EXPECT_EQ(entries[0].GetString("Type"), "") << "a portal application like the hosted ones";
  EXPECT_FALSE(entries[0].GetString("Name").empty());
  std::vector<std::string> paths;
  for (const auto& m : Docs("ss_modules", nullptr)) {
    // The tabs of the pages: each under one page, on its path.
    if (m.GetString("type") == "tabular_dependency") {
      // Fatal, because the next line reads the first element.
      ASSERT_EQ(m.Get("parent_id").Len(), 1u) << m.GetString("_id");
      EXPECT_EQ(m.Get("parent_id").Items()[0].Str(), m.GetString("path"));
      EXPECT_FALSE(m.GetString("param_name").empty());
      continue;
    }
    EXPECT_EQ(m.GetString("type"), "core") << m.GetString("path");
    EXPECT_EQ(m.GetString("_id"), m.GetString("path"));
    EXPECT_FALSE(m.GetString("name").empty());
    // Every seeded page has its templates among the shipped views.
    EXPECT_TRUE(fs::is_directory(fs::path(FIRST_RUN_SOURCE_DIR) / "webapp/apps/duv-ev/views/modules" / m.GetString("path")))
        << m.GetString("path");
    paths.push_back(m.GetString("path"));
  }
  // Sorted so that the comparison does not depend on the order the store returns. Comparing the
  // full list catches a missing, an extra and a repeated page alike.
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{"adoptionmodule", "datamaster", "initiativemaster", "metricupload", "metricvalidation",
                                             "overview", "pxqsponsor", "scorecardinitiative"}));
  // A second call adds nothing.
  ASSERT_FALSE(duvev::webext::SeedPortalEntry(conn_));
  ASSERT_FALSE(duvev::webext::SeedModuleCatalogue(conn_));
  EXPECT_EQ(Docs("applications", nullptr).size(), 1u);
  EXPECT_EQ(Docs("ss_modules", dalven::Eq("type", "core")).size(), 8u);
  // Eight pages and fourteen tabs, 22 rows; a second call that inserted again would raise the
  // count. A new page changes the path list and both counts, and a new tab changes only this one.
  EXPECT_EQ(Docs("ss_modules", nullptr).size(), 8u + 14u);
}

TEST_F(Seeding, AStoredEntryOrRegistryIsLeftAsItIs) {
  ASSERT_FALSE(conn_->NewQuery()->From("applications")->Insert()->Exec(
      M{{"data", Value(M{{"_id", Value("duv-ev")}, {"Name", Value("Our duv-ev")}, {"LandingURL", Value("/x")}})}}));
  // This id is none of the seeded paths, yet no page is added below: one unrelated row is enough
  // for the registry to count as filled.
  ASSERT_FALSE(conn_->NewQuery()->From("ss_modules")->Insert()->Exec(
      M{{"data", Value(M{{"_id", Value("own")}, {"name", Value("Own")}, {"path", Value("own")}})}}));
  ASSERT_FALSE(duvev::webext::SeedPortalEntry(conn_));
  ASSERT_FALSE(duvev::webext::SeedModuleCatalogue(conn_));
  auto entries = Docs("applications", nullptr);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].GetString("Name"), "Our duv-ev");
  auto modules = Docs("ss_modules", nullptr);
  ASSERT_EQ(modules.size(), 1u);
  EXPECT_EQ(modules[0].GetString("_id"), "own");
}


// web-cb's seeding over the same store (the application's counters in the same database here).
TEST_F(Seeding, WebcbFreshStoreGetsItemsRoleRowsCountersAndEntryOnce) {
  const std::string admin = AddUser("admin", {"SS_ADMIN"});
  // Two passes stand for two starts. Only the first reports the role as created, and the counts
  // after the loop would show anything the second one stored again.
  for (int run = 0; run < 2; ++run) {
    bool created = false;
    ASSERT_FALSE(webcb::webext::SeedAdministratorRole(conn_, "admin", &created));
    EXPECT_EQ(created, run == 0);
    ASSERT_FALSE(webcb::webext::SeedCounters(conn_));
    ASSERT_FALSE(webcb::webext::SeedPortalEntry(conn_));
  }
  const auto& ids = webcb::webext::SeededAccessIDs();
  // The order of the ids matters: the dashboard has to lead, because the landing row checked
  // further down is simply the first one read back.
  ASSERT_EQ(ids.front(), "DASHBOARD");
  for (const char* id : {"APPCONFIG", "CONFIGUSER", "CONFIGROLE", "APPLICATIONAUDITTRAIL", "USERAUDITTRAIL",
                         "APPLICATIONUSAGEDETAILS", "SCORECARD", "INITIATIVE", "INITIATIVEMASTER", "OVERVIEW",
                         "METRICUPLOAD", "STAGINGAREA", "DASHBOARD", "SHAREDAGENDA", "METRICCOUNTRYANALYSIS",
                         "COUNTRYANALYSIS", "PXQSPONSOR", "INITIATIVEOWNER", "ADOPTIONMODULE", "SYSADMIN", "MASTERS",
                         "MENUSETTING", "LOADMETRICS"}) {
    SCOPED_TRACE(id);
    auto items = Docs("acl_access", dalven::Eq("_id", id));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].GetInt("category"), 2);
    // Compared as JSON text, so the list must hold this one application and nothing else.
    EXPECT_EQ(toolkit::Jsonify(items[0].Get("application")), "[\"web-cb\"]");
    // rfind with position 0 looks only at the start of the string, so this is a prefix test.
    EXPECT_EQ(items[0].GetString("url").rfind("/web-cb/", 0), 0u);
    auto rows = Docs("acl_accessibility", dalven::Eq("accessid", id));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].GetString("roleid"), "CB_ADMIN");
    EXPECT_TRUE(rows[0].Get("allowstatus").Bool());
    // Adds up the true flags of the three scopes. One flag stored as false would give 20; how the
    // 21 are spread over the scopes is not checked.
    int flags = 0;
    for (const char* scope : {"global", "region", "country"})
      for (const auto& e : rows[0].Get(scope).AsM().Entries()) flags += e.value.Bool() ? 1 : 0;
    EXPECT_EQ(flags, 21);
  }
  // Ties both tables to the seeded list: one item and one rights row per id, also after the second
  // pass.
  EXPECT_EQ(Docs("acl_access", nullptr).size(), ids.size());
  EXPECT_EQ(Docs("acl_accessibility", nullptr).size(), ids.size());
  // The login's landing row is the first one the store gives: the dashboard's.
  EXPECT_EQ(Docs("acl_accessibility", nullptr).front().GetString("url"), "/web-cb/dashboard/default");
  auto roles = Docs("acl_groups", dalven::Eq("_id", "CB_ADMIN"));
  ASSERT_EQ(roles.size(), 1u);
  auto grants = roles[0].Get("grants").Items();
  EXPECT_EQ(grants.size(), ids.size());
  for (const auto& g : grants) EXPECT_EQ(g.AsM().GetInt("accessvalue"), 15) << toolkit::Jsonify(g);
  for (const char* counter : {"initiative", "businessmetric"})
    EXPECT_EQ(Docs("Sequence", dalven::Eq("collname", counter)).size(), 1u) << counter;
  EXPECT_EQ(Docs("applications", dalven::Eq("_id", "web-cb")).size(), 1u);
  EXPECT_EQ(GroupsOf(admin), (std::vector<std::string>{"SS_ADMIN", "CB_ADMIN"}));
}

TEST_F(Seeding, WebcbStoredRoleIsLeftAsItIs) {
  acl::v2::Group role;
  role.ID = "CB_ADMIN";
  role.Title = "Kept by the operator";
  // A disabled role still counts as existing, so it is neither replaced nor switched on.
  role.Enable = false;
  ASSERT_FALSE(acl::v2::Save(role));
  const std::string admin = AddUser("admin", {});
  bool created = true;
  ASSERT_FALSE(webcb::webext::SeedAdministratorRole(conn_, "admin", &created));
  EXPECT_FALSE(created);
  auto roles = Docs("acl_groups", dalven::Eq("_id", "CB_ADMIN"));
  ASSERT_EQ(roles.size(), 1u);
  EXPECT_EQ(roles[0].GetString("title"), "Kept by the operator");
  EXPECT_FALSE(roles[0].Get("enable").Bool());
  EXPECT_TRUE(GroupsOf(admin).empty());
  // The stored role holds back the rights rows as well, not just the handing out of the role.
  EXPECT_TRUE(Docs("acl_accessibility", nullptr).empty());
}

}  // namespace
}  // namespace first_run_test
