// The provisioning endpoint /main/api/user: sealed keys, inserts that happen once, deletes, refusals
// of bad keys and of privileged groups, and the audit row of every call.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "acl/v2/acl.h"
#include "portal/fixture.h"
#include "toolkit/compare.h"
#include "toolkit/convert.h"
#include "toolkit/json.h"
#include "toolkit/log_engine.h"
#include "toolkit/sealing.h"
#include "wefta/server.h"
#include "wefta/template_escape.h"

namespace portaltest {
namespace {

std::string Seal(const std::string& text, const std::string& key = kAccessKey) {
  auto [sealed, err] = toolkit::EncryptAES(text, key);
  EXPECT_FALSE(err) << err.Text();
  return sealed;
}

Response Provision(const std::string& key) {
  Browser b;
  return b.Post("/main/api/user", "Key=" + wefta::tmpl::QueryEscape(key), "application/x-www-form-urlencoded");
}

size_t AuditRows() { return Docs("acl_log", {dalven::Eq("module", "API User")}).size(); }

std::vector<toolkit::M> Records(const std::string& login) { return Docs("acl_users", {dalven::Eq("loginid", login)}); }

void ExpectExecuted(const Response& r) {
  EXPECT_EQ(r.json.GetString("Status"), "OK") << r.body;
  EXPECT_EQ(r.json.GetString("Data"), "API Request has been executed") << r.body;
}

TEST(Provisioning, InsertHappensOncePerLoginAndGroup) {
  size_t audit = AuditRows();
  ExpectExecuted(Provision(Seal("insert|prov-u100|G1")));
  auto rows = Records("prov-u100");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(toolkit::ToString(rows[0].Get("_id")).size(), 32u);
  EXPECT_TRUE(rows[0].Get("enable").Bool());
  EXPECT_EQ(rows[0].GetInt("logintype"), 1);
  EXPECT_EQ(rows[0].GetString("password"), "");
  ASSERT_EQ(rows[0].Get("groups").Len(), 1u);
  EXPECT_EQ(toolkit::ToString(rows[0].Get("groups").Items()[0]), "G1");

  ExpectExecuted(Provision(Seal("insert|prov-u100|G1")));
  EXPECT_EQ(Records("prov-u100").size(), 1u) << "the same insert writes nothing";

  ExpectExecuted(Provision(Seal("insert|prov-u100|G2|ignored")));
  auto both = Records("prov-u100");
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(toolkit::ToString(both[1].Get("groups").Items()[0]), "G2");
  EXPECT_EQ(both[1].Get("groups").Len(), 1u);

  ExpectExecuted(Provision(Seal("update|prov-u100|G1")));
  EXPECT_EQ(Records("prov-u100").size(), 2u);

  ExpectExecuted(Provision(Seal("delete|prov-u100|G2")));
  auto left = Records("prov-u100");
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(toolkit::ToString(left[0].Get("groups").Items()[0]), "G1");
  EXPECT_EQ(AuditRows(), audit + 5) << "one audit row per call";
}

TEST(Provisioning, DeleteOfNothingAndBadKeysAreRefused) {
  ExpectExecuted(Provision(Seal("insert|prov-u200|G1")));
  size_t audit = AuditRows();
  std::string before;
  for (const auto& d : Docs("acl_users")) before += toolkit::ToString(d.Get("_id")) + ",";

  struct Case {
    std::string what, key, message;
  };
  const std::vector<Case> cases = {
      {"delete of nothing", Seal("delete|prov-u200|G3"), "Not found"},
      {"another key", Seal("insert|prov-u201|G1", "fedcba9876543210"), ""},
      {"changed text", Seal("insert|prov-u202|G1").substr(0, 60) + "00", ""},
      {"no key", "", "The request carries no Key"},
      {"two parts", Seal("insert|prov-u203"), "The Key does not name an operation, a login id and a group"},
      {"short", "abcdef", "The Key is too short to be a sealed text"},
      {"not hexadecimal", std::string(80, 'z'), ""},
      {"digits only", std::string(80, '7'), ""},
      {"administrators", Seal("insert|prov-u204|admin"), "The group admin cannot be provisioned through this endpoint"},
  };
  for (const auto& c : cases) {
    Response r = Provision(c.key);
    EXPECT_EQ(r.json.GetString("Status"), "NOK") << c.what << ": " << r.body;
    EXPECT_FALSE(r.json.GetString("Message").empty()) << c.what;
    if (!c.message.empty()) {
      EXPECT_NE(r.json.GetString("Message").find(c.message), std::string::npos) << c.what << ": " << r.body;
    }
    EXPECT_TRUE(toolkit::IsNilOrEmpty(r.json.Get("Data"))) << c.what;
  }
  std::string after;
  for (const auto& d : Docs("acl_users")) after += toolkit::ToString(d.Get("_id")) + ",";
  EXPECT_EQ(after, before);
  EXPECT_EQ(AuditRows(), audit + cases.size());
}

TEST(Provisioning, PrivilegedGroupsAreRefused) {
  acl::v2::Group important;
  important.ID = "PROV_IMPORTANT";
  important.IsImportant = true;
  ASSERT_FALSE(acl::v2::Save(important));
  acl::v2::Group partOfAdmin;
  partOfAdmin.ID = "PROV_ADMINS";
  partOfAdmin.IsPartOfAdmin = true;
  ASSERT_FALSE(acl::v2::Save(partOfAdmin));
  AddUser("prov-member", "pw", {"PROV_IMPORTANT"});
  for (std::string text :
       {"insert|prov-u300|PROV_IMPORTANT", "insert|prov-u300|PROV_ADMINS", "delete|prov-member|PROV_IMPORTANT"}) {
    Response r = Provision(Seal(text));
    EXPECT_EQ(r.json.GetString("Status"), "NOK") << text << ": " << r.body;
  }
  EXPECT_TRUE(Records("prov-u300").empty());
  EXPECT_EQ(Records("prov-member").size(), 1u);
}

TEST(Provisioning, AuditRowsNameTheCallButNotTheKey) {
  std::string key = Seal("insert|prov-u400|G4");
  Response r = Provision(key);
  ExpectExecuted(r);
  auto rows = Docs("acl_log", {dalven::Eq("module", "API User"), dalven::Eq("userid", "prov-u400")});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].GetString("do"), "insert");
  EXPECT_EQ(rows[0].GetString("group"), "G4");
  EXPECT_EQ(rows[0].GetString("sources"), "API Request has been executed");
  EXPECT_EQ(rows[0].GetString("requesturi"), "/main/api/user");
  EXPECT_EQ(toolkit::Jsonify(toolkit::Value(rows[0])).find(key), std::string::npos);
}

// The request lines the server logs that name one of the watched texts.
struct SeenLines {
  std::mutex mu;
  std::vector<std::string> lines;
  bool Saw(const std::string& text) {
    std::lock_guard<std::mutex> lock(mu);
    for (const auto& l : lines)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
};

TEST(Provisioning, AKeyInTheAddressIsNotLogged) {
  static SeenLines seen;
  P().server->Log()->AddHook(
      [](const std::string&, const std::string& message) {
        if (message.find("/main/api/user") == std::string::npos && message.find("prov-marker") == std::string::npos)
          return;
        std::lock_guard<std::mutex> lock(seen.mu);
        seen.lines.push_back(message);
      },
      {"INFO"});
  std::string key = Seal("insert|prov-u500|G5");
  Browser b;
  ExpectExecuted(b.Get("/main/api/user?Key=" + key));
  EXPECT_EQ(Records("prov-u500").size(), 1u) << "a key in the query string works as in the body";
  ExpectExecuted(Provision(Seal("insert|prov-u501|G5")));
  b.Get("/main/auth/login?prov-marker=1");
  // Each request's line is logged once its answer is on its way, so the line of the provisioning call
  // (another connection) may come after the marker's: wait for both.
  for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       !(seen.Saw("prov-marker") && seen.Saw("/main/api/user")) && std::chrono::steady_clock::now() < deadline;)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(seen.Saw("prov-marker")) << "the hook sees request lines";
  EXPECT_FALSE(seen.Saw(key));
  EXPECT_TRUE(seen.Saw("/main/api/user")) << "a key in the body leaves the request line in the log";
}

}  // namespace
}  // namespace portaltest
