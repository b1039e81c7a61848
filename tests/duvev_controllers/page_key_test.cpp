// One page key per request, over every route that duv-ev registers: an administrator of application B
// who names a page key of application A (in the query, in the JSON body, twice in the body, in a form
// field, or beside B's key) gets none of A's data and changes nothing in either database. The routes
// come from the controllers' handler tables, so a route added later that skips the common key reading
// fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fixture.h"
#include "mongo/session.h"
#include "toolkit/m.h"
#include "wefta/app.h"
#include "wefta/controller.h"

namespace duvev_controllers_test {
namespace {

using toolkit::M;
using toolkit::Value;

// Written into A's records; no answer to B's administrator may carry it.
const std::string kMark = "MARK-OF-APPLICATION-A";

// Routes that take no page key: the caller's own logout reads and changes nothing but its own login.
const std::set<std::string> kWithoutPageKey = {"/duv-ev/acl/logout"};

// Controllers the suite's fixture adds beside the registration.
const std::set<std::string> kFixtureControllers = {"probecontroller", "otherprobecontroller", "formprobecontroller"};

// Every registered route of duv-ev: "/duv-ev/<controller>/<method>", lower case.
std::vector<std::string> RegisteredRoutes() {
  std::vector<std::string> routes;
  for (const auto& [appName, app] : wefta::Apps()) {
    if (!app || app->Name != "duv-ev") continue;
    for (const auto& [name, controller] : app->Controllers()) {
      if (kFixtureControllers.count(name)) continue;
      std::string segment = name;
      const std::string suffix = "controller";
      if (segment.size() > suffix.size() && segment.compare(segment.size() - suffix.size(), suffix.size(), suffix) == 0)
        segment.erase(segment.size() - suffix.size());
      for (const auto& h : controller->Handlers()) {
        std::string method = h.name;
        std::transform(method.begin(), method.end(), method.begin(), [](unsigned char c) { return std::tolower(c); });
        routes.push_back("/duv-ev/" + segment + "/" + method);
      }
    }
  }
  return routes;
}

// Every document of both databases, by "database.collection", as canonical extended JSON. The
// access-control sessions are left out: the guard's session check slides their expiry.
std::map<std::string, std::string> Snapshot(const std::string& host) {
  std::map<std::string, std::string> out;
  auto [session, err] = mongo::Session::Open(host);
  if (err) {
    ADD_FAILURE() << err.Text();
    return out;
  }
  for (const char* db : {"duvevapp", "duvevacl"}) {
    auto [names, nerr] = session.DB(db).CollectionNames();
    EXPECT_FALSE(nerr) << nerr.Text();
    for (const auto& name : names) {
      if (name == "acl_sessions") continue;
      auto [cursor, ferr] = session.DB(db).C(name).Find(mongo::Document());
      EXPECT_FALSE(ferr) << ferr.Text();
      auto [docs, aerr] = cursor.All();
      EXPECT_FALSE(aerr) << aerr.Text();
      std::vector<std::string> texts;
      for (const auto& d : docs) texts.push_back(d.CanonicalJson());
      std::sort(texts.begin(), texts.end());
      std::string joined;
      for (const auto& t : texts) joined += t + "\n";
      out[std::string(db) + "." + name] = joined;
    }
  }
  session.Close();
  return out;
}

std::string Changed(const std::map<std::string, std::string>& before, const std::map<std::string, std::string>& after) {
  std::string out;
  std::set<std::string> names;
  for (const auto& [n, _] : before) names.insert(n);
  for (const auto& [n, _] : after) names.insert(n);
  for (const auto& n : names) {
    auto b = before.find(n), a = after.find(n);
    if (b == before.end() || a == after.end() || b->second != a->second) out += n + " ";
  }
  return out;
}

std::string Multipart(const std::string& field, const std::string& value) {
  return "--pagekeyboundary\r\nContent-Disposition: form-data; name=\"" + field + "\"\r\n\r\n" + value +
         "\r\n--pagekeyboundary--\r\n";
}

class PageKey : public ServerTest {
 protected:
  static void SetUpTestSuite() {
    ServerTest::SetUpTestSuite();
    static bool seeded = false;
    if (seeded) return;
    seeded = true;
    AddAccount("bert", {"SS_APP_" + kAppB + "_ADMIN"});
    AddAccount("bob", {"SS_APP_" + kAppB + "_USER"});
    InsertAcl("acl_groups", M{{"_id", "SS_APP_" + kAppB + "_ADMIN"}, {"id", "SS_APP_" + kAppB + "_ADMIN"},
                              {"ispartofadmin", true}, {"applications", Value(toolkit::List{Value("duv-ev#" + kAppB)})}});
    // A's records, each carrying the mark.
    InsertAcl("acl_groups", M{{"_id", "SS_APP_" + kAppA + "_MARKED"}, {"id", "SS_APP_" + kAppA + "_MARKED"},
                              {"name", kMark}, {"ispartofadmin", false},
                              {"applications", Value(toolkit::List{Value("duv-ev#" + kAppA)})}});
    AddAccount("anna", {"SS_APP_" + kAppA + "_MARKED"});
    InsertAcl("acl_access", M{{"_id", "menu-a"}, {"id", "menu-a"}, {"title", kMark}, {"url", "/a"},
                              {"application", Value(toolkit::List{Value("duv-ev#" + kAppA)})}});
    auto app = acl_->NewQuery()->From("applications")->Save();  // other suites may have made it
    if (auto err = app->Exec(M{{"data", Value(M{{"_id", "duv-ev#" + kAppA}, {"Name", kMark}})}}))
      throw std::runtime_error(err.Text());
    app->Close();
    for (const char* table : {"Region", "MasterLifeCycle", "Initiative", "Task", "InitiativeTags", "ss_segment",
                              "ss_product_assignment", "ss_functions", "ConfigFilter"}) {
      InsertApp(base_->AppTableNameNoKey(kAppA, table),
                M{{"Country", kMark}, {"Major_Region", kMark}, {"Region", kMark}, {"name", kMark}, {"Name", kMark},
                  {"ProjectName", kMark}, {"TaskName", kMark}});
    }
    InsertApp("ss_pages", M{{"_id", kAppA},
                            {"pagelist", Value(toolkit::List{Value(M{{"name", kMark}, {"path", "initiative"}})})}});
  }

  static void InsertApp(const std::string& table, const M& doc) {
    auto q = app_->NewQuery()->From(table)->Insert();
    auto err = q->Exec(M{{"data", Value(doc)}});
    q->Close();
    if (err) throw std::runtime_error(err.Text());
  }

  static std::string Key(const std::string& app) {
    std::string link = base_->EncodeURL(app, "initiative");
    return link.substr(link.find('=') + 1);
  }
};

// How a request names the page key, and how it must be refused.
struct Variant {
  const char* what;
  bool envelope;  // refused with the route's failure envelope (else the guard's redirect)
  Answer (*send)(ServerTest::Browser&, const std::string& route, const std::string& a, const std::string& b);
};

TEST_F(PageKey, NoRouteLetsAUserOfBReachApplicationA) {
  const std::string a = Key(kAppA), b = Key(kAppB);
  const Variant variants[] = {
      {"query key of A", false,
       [](Browser& br, const std::string& r, const std::string& ka, const std::string&) {
         return Post(br, r + "?key=" + ka, "");
       }},
      {"query KEY of A", false,
       [](Browser& br, const std::string& r, const std::string& ka, const std::string&) {
         return Post(br, r + "?KEY=" + ka, "");
       }},
      {"body Key of A", false,
       [](Browser& br, const std::string& r, const std::string& ka, const std::string&) {
         return Post(br, r, R"({"Key":")" + ka + R"("})");
       }},
      {"body keys of B and A in two letter cases", true,
       [](Browser& br, const std::string& r, const std::string& ka, const std::string& kb) {
         return Post(br, r, R"({"Key":")" + kb + R"(","key":")" + ka + R"("})");
       }},
      {"body key spelt the same twice", true,
       [](Browser& br, const std::string& r, const std::string& ka, const std::string& kb) {
         return Post(br, r, R"({"key":")" + kb + R"(","key":")" + ka + R"("})");
       }},
      {"query key of B, body Key of A", true,
       [](Browser& br, const std::string& r, const std::string& ka, const std::string& kb) {
         return Post(br, r + "?key=" + kb, R"({"Key":")" + ka + R"("})");
       }},
      {"multipart field key of A", false,
       [](Browser& br, const std::string& r, const std::string& ka, const std::string&) {
         return PostAs(br, r, "multipart/form-data; boundary=pagekeyboundary", Multipart("key", ka));
       }},
      {"form-encoded Key of A", false,
       [](Browser& br, const std::string& r, const std::string& ka, const std::string&) {
         return PostAs(br, r, "application/x-www-form-urlencoded", "Key=" + ka);
       }},
  };

  std::vector<std::string> routes = RegisteredRoutes();
  ASSERT_GT(routes.size(), 100u);  // the registration was found
  for (const auto& route : routes) {
    if (kWithoutPageKey.count(route)) continue;
    auto before = Snapshot(StoreHost());
    for (const auto& v : variants) {
      Browser bert = Login("bert");
      Answer ans = v.send(bert, route, a, b);
      std::string what = route + " with " + v.what;
      EXPECT_EQ(ans.body.find(kMark), std::string::npos) << what << ": " << ans.body;
      if (v.envelope) {
        EXPECT_EQ(ans.status, 200) << what << ": " << ans.body;
        if (!ans.json.IsMap()) {
          ADD_FAILURE() << what << " answered no envelope: " << ans.body;
          continue;
        }
        M m = ans.json.AsM();
        bool refused = m.Get("IsError").Bool() || m.GetString("Status") == "NOK";
        EXPECT_TRUE(refused) << what << ": " << ans.body;
        EXPECT_EQ(m.GetString("Message").rfind("Invalid page key", 0), 0u) << what << ": " << ans.body;
        EXPECT_TRUE(m.Get("Data").IsNil() || m.Get("Data").IsAbsent()) << what << ": " << ans.body;
        // Not a sign of a lost login: the session stays.
        EXPECT_NE(SessionValue(bert, "sessionid"), "") << what;
      } else {
        EXPECT_EQ(ans.status, 307) << what << ": " << ans.body;
        EXPECT_EQ(ans.location, "/duv-ev/acluser/default") << what;
        EXPECT_EQ(SessionValue(bert, "sessionid"), "") << what;
      }
    }
    EXPECT_EQ(Changed(before, Snapshot(StoreHost())), "") << route;
  }
}

TEST_F(PageKey, TheRoutesOwnKeyStillWorks) {
  // The same administrator with B's key in the query and in the body: the reads and writes go to B.
  const std::string b = Key(kAppB);
  Browser bert = Login("bert");
  Answer saved = Post(bert, "/duv-ev/region/save?key=" + b,
                      R"({"RegionId":"","Major_Region":"EMEA","Region":"West","Country":"BE","CountryCode":"BE","Key":")" +
                          b + R"("})");
  ASSERT_TRUE(saved.json.IsMap()) << saved.body;
  EXPECT_FALSE(saved.json.AsM().Get("IsError").Bool()) << saved.body;
  Answer listed = Post(bert, "/duv-ev/region/getdata", R"({"Key":")" + b + R"("})");
  ASSERT_TRUE(listed.json.IsMap()) << listed.body;
  EXPECT_FALSE(listed.json.AsM().Get("IsError").Bool()) << listed.body;
  EXPECT_NE(listed.body.find("\"Country\":\"BE\""), std::string::npos) << listed.body;
  EXPECT_EQ(listed.body.find(kMark), std::string::npos) << listed.body;
  // A user of A reads A's records (the mark) with A's key.
  Browser anna = Login("anna");
  Answer own = Post(anna, "/duv-ev/region/getdata", R"({"Key":")" + Key(kAppA) + R"("})");
  EXPECT_NE(own.body.find(kMark), std::string::npos) << own.body;
}

TEST_F(PageKey, AUserWithoutGroupsCannotSlipAKeyOfABehindAJunkKey) {
  Browser eve = Login("eve");
  Answer a = Post(eve, "/duv-ev/region/getdata", R"({"Key":"junk","key":")" + Key(kAppA) + R"("})");
  EXPECT_EQ(a.body.find(kMark), std::string::npos) << a.body;
  ASSERT_TRUE(a.json.IsMap()) << a.body;
  EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << a.body;
}

TEST_F(PageKey, TheMenuOfAnApplicationIsShownOnlyToItsUsers) {
  // The menu route names its application by its plain id: a user of B gets none of A's pages (and
  // B's administrator the access-control tree, which holds none either).
  Browser bob = Login("bob");
  Answer other = Post(bob, "/duv-ev/acl/getmenu", R"({"Key":")" + kAppA + R"("})");
  EXPECT_EQ(other.body.find(kMark), std::string::npos) << other.body;
  ASSERT_TRUE(other.json.IsMap()) << other.body;
  EXPECT_EQ(other.json.AsM().GetString("Status"), "NOK") << other.body;
  EXPECT_EQ(other.json.AsM().GetString("Message"), "Access denied") << other.body;
  Browser bert = Login("bert");
  Answer admin = Post(bert, "/duv-ev/acl/getmenu", R"({"Key":")" + kAppA + R"("})");
  EXPECT_EQ(admin.body.find(kMark), std::string::npos) << admin.body;
  Browser anna = Login("anna");
  Answer own = Post(anna, "/duv-ev/acl/getmenu", R"({"Key":")" + kAppA + R"("})");
  EXPECT_NE(own.body.find(kMark), std::string::npos) << own.body;
}

}  // namespace
}  // namespace duvev_controllers_test
