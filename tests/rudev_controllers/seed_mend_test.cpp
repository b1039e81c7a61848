// The seeded menu entries of a store seeded before the dashboard took the scorecard, the execution
// tracker and the initiatives as its tabs, over an embedded store of their own: on start the seeded
// items and the seeded administrator role's rights rows that still hold the old addresses get the tab
// addresses; a person's own items, roles and changed addresses stay, and a second start changes nothing.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "apps/rud-ev/webext/admin_seed.h"
#include "apps/shared/store_reads.h"
#include "dalven/connection.h"
#include "dalven/query.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"

namespace rudev_controllers_test {
namespace {

namespace fs = std::filesystem;
using toolkit::M;
using toolkit::Value;

// The seeded entries and their addresses as a store seeded before the tabs holds them.
const std::map<std::string, std::string>& OldSeededUrls() {
  static const std::map<std::string, std::string> urls = {
      {"RBSCORECARD", "/rud-ev/dashboard/default"},          {"RBSCORECARDTAB", "/rud-ev/scorecard/default"},
      {"RBEXECUTIONTRACKER", "/rud-ev/dashboard/default"},   {"RBINITIATIVE", "/rud-ev/initiative/default"},
      {"RBINITIATIVE_ITO", "/rud-ev/initiative/default"},    {"RBINITIATIVE_NONITO", "/rud-ev/initiative/default"},
      {"RBMETRICUPLOAD", "/rud-ev/metricupload/default"},
  };
  return urls;
}

class SeedMendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "rudev-seedmend-XXXXXX").string();
    ASSERT_TRUE(::mkdtemp(tmpl.data()));
    folder_ = tmpl;
    auto [conn, err] = dalven::NewConnection("mongo", dalven::ConnectionInfo{"embedded:" + folder_.string(), "pxq", "", "", M()});
    ASSERT_FALSE(err) << err.Text();
    ASSERT_FALSE(conn->Connect());
    conn_ = conn;
  }
  void TearDown() override {
    conn_.reset();
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  void Insert(const std::string& table, const M& doc) {
    auto q = conn_->NewQuery()->From(table)->Insert();
    ASSERT_FALSE(q->Exec(M{{"data", Value(doc)}}));
    q->Close();
  }
  // The menu item's stored form, as the seeding stored it.
  void Item(const std::string& id, const std::string& url, const std::string& title) {
    Insert("acl_access", M{{"_id", Value(id)}, {"title", Value(title)}, {"category", int64_t{1}}, {"url", Value(url)},
                           {"enable", true}, {"application", Value(toolkit::List{Value("rud-ev")})}});
  }
  void Row(const std::string& role, const std::string& access, const std::string& url) {
    Insert("acl_accessibility", M{{"_id", Value(toolkit::ObjectId::New())}, {"roleid", Value(role)},
                                  {"accessid", Value(access)}, {"url", Value(url)}, {"allowstatus", true},
                                  {"global", Value(M{{"read", true}, {"owned", true}})}});
  }
  std::string UrlOf(const std::string& table, const dalven::Filters& where) {
    auto [rows, err] = appshared::ReadAll(conn_, table, where);
    EXPECT_FALSE(err);
    EXPECT_EQ(rows.size(), 1u) << table;
    return rows.empty() ? "" : rows[0].GetString("url");
  }
  std::string Snapshot() {
    std::string out;
    for (const char* table : {"acl_access", "acl_accessibility"}) {
      auto [rows, err] = appshared::ReadAll(conn_, table, {});
      EXPECT_FALSE(err);
      for (const M& r : rows) out += toolkit::Jsonify(Value(r));
    }
    return out;
  }

  fs::path folder_;
  dalven::ConnectionPtr conn_;
};

TEST_F(SeedMendTest, TheOldSeededAddressesBecomeTheTabsAndNothingElseChanges) {
  for (const auto& [id, url] : OldSeededUrls()) {
    // A person retitled the scorecard tab entry: it is still the seeded entry at the seeded address.
    Item(id, url, id == "RBSCORECARDTAB" ? "Our scorecard" : id);
    Row(rudev::webext::kAdministratorRoleID, id, url);
  }
  // A person's own entry and role at an old address, and a seeded entry a person pointed elsewhere.
  Item("RBMYINITIATIVES", "/rud-ev/initiative/default", "My initiatives");
  Row("RB_PLANNERS", "RBINITIATIVE", "/rud-ev/initiative/default");
  Row("RB_PLANNERS", "RBEXECUTIONTRACKER", "/rud-ev/dashboard/default");
  {
    auto q = conn_->NewQuery()->From("acl_access")->Where(dalven::Eq("_id", "RBINITIATIVE_ITO"))->Update();
    ASSERT_FALSE(q->Exec(M{{"data", Value(M{{"url", "/rud-ev/initiativemaster/default"}})}}));
    q->Close();
  }

  int mended = -1;
  ASSERT_FALSE(rudev::webext::MendSeededAddresses(conn_, &mended));
  EXPECT_EQ(mended, 9) << "four items and five rows of the administrator role";

  std::map<std::string, std::string> today;
  for (const auto& item : rudev::webext::SeededMenuItems()) today[item.AccessID] = item.Url;
  for (const auto& [id, old] : OldSeededUrls()) {
    SCOPED_TRACE(id);
    const std::string want = today.at(id);
    EXPECT_EQ(UrlOf("acl_accessibility", {dalven::Eq("roleid", "RB_ADMIN"), dalven::Eq("accessid", id)}), want);
    if (id != "RBINITIATIVE_ITO") { EXPECT_EQ(UrlOf("acl_access", {dalven::Eq("_id", id)}), want); }
  }
  EXPECT_EQ(today.at("RBSCORECARDTAB"), "/rud-ev/dashboard/default#scorecard");
  EXPECT_EQ(today.at("RBEXECUTIONTRACKER"), "/rud-ev/dashboard/default#tracker");
  EXPECT_EQ(UrlOf("acl_access", {dalven::Eq("_id", "RBINITIATIVE_ITO")}), "/rud-ev/initiativemaster/default");
  EXPECT_EQ(UrlOf("acl_access", {dalven::Eq("_id", "RBMYINITIATIVES")}), "/rud-ev/initiative/default");
  EXPECT_EQ(UrlOf("acl_accessibility", {dalven::Eq("roleid", "RB_PLANNERS"), dalven::Eq("accessid", "RBINITIATIVE")}),
            "/rud-ev/initiative/default");
  EXPECT_EQ(UrlOf("acl_accessibility", {dalven::Eq("roleid", "RB_PLANNERS"), dalven::Eq("accessid", "RBEXECUTIONTRACKER")}),
            "/rud-ev/dashboard/default");
  auto [retitled, err] = appshared::ReadAll(conn_, "acl_access", {dalven::Eq("_id", "RBSCORECARDTAB")});
  ASSERT_FALSE(err);
  ASSERT_EQ(retitled.size(), 1u);
  EXPECT_EQ(retitled[0].GetString("title"), "Our scorecard");
  // The rows keep their rights ("owned" among them: a role's rights are its holders' choice).
  auto [rows, rerr] = appshared::ReadAll(conn_, "acl_accessibility", {dalven::Eq("roleid", "RB_ADMIN")});
  ASSERT_FALSE(rerr);
  for (const M& r : rows) EXPECT_TRUE(r.Get("global").AsM().Get("owned").Bool()) << r.GetString("accessid");

  const std::string before = Snapshot();
  ASSERT_FALSE(rudev::webext::MendSeededAddresses(conn_, &mended));
  EXPECT_EQ(mended, 0);
  EXPECT_EQ(Snapshot(), before);
}

// The configuration's entries, all seeded with the configuration page's bare address before each took
// its own tab: the ones still at that address open their tabs; one a person pointed elsewhere stays.
TEST_F(SeedMendTest, TheConfigurationsEntriesOpenTheirOwnTabs) {
  const std::map<std::string, std::string> want = {
      {"RBCONF", "/rud-ev/acl/default#menus"},
      {"RBCONFIGUSER", "/rud-ev/acl/default#users"},
      {"RBCONFIGROLE", "/rud-ev/acl/default#roles"},
      {"RBUSERMANAGEMENT", "/rud-ev/acl/default#users"},
      {"RBUSERMANAGEMENT2", "/rud-ev/acl/default#roles"},
      {"RBAPPLICATIONAUDITTRAIL", "/rud-ev/acl/default#loginactivity"},
  };
  for (const auto& [id, url] : want) {
    Item(id, "/rud-ev/acl/default", id);
    Row(rudev::webext::kAdministratorRoleID, id, "/rud-ev/acl/default");
  }
  Item("RBUSERAUDITTRAIL", "/rud-ev/businessconfig/default", "Our audit entry");
  int mended = -1;
  ASSERT_FALSE(rudev::webext::MendSeededAddresses(conn_, &mended));
  EXPECT_EQ(mended, 12);
  std::map<std::string, std::string> today;
  for (const auto& item : rudev::webext::SeededMenuItems()) today[item.AccessID] = item.Url;
  for (const auto& [id, url] : want) {
    SCOPED_TRACE(id);
    EXPECT_EQ(today.at(id), url);
    EXPECT_EQ(UrlOf("acl_access", {dalven::Eq("_id", id)}), url);
    EXPECT_EQ(UrlOf("acl_accessibility", {dalven::Eq("roleid", "RB_ADMIN"), dalven::Eq("accessid", id)}), url);
  }
  EXPECT_EQ(today.at("RBUSERAUDITTRAIL"), "/rud-ev/acl/default#audittrail");
  EXPECT_EQ(UrlOf("acl_access", {dalven::Eq("_id", "RBUSERAUDITTRAIL")}), "/rud-ev/businessconfig/default");
}

}  // namespace
}  // namespace rudev_controllers_test
