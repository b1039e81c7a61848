// The user's rights (GetAccess, GetCurrentAccess) and the rights gate, over HTTP with rights rows in the
// access-control database.
#include <gtest/gtest.h>

#include <initializer_list>

#include "dalven/filter.h"
#include "dalven/query.h"
#include "fixture.h"
#include "toolkit/m.h"

namespace duvev_controllers_test {
namespace {

using toolkit::M;
using toolkit::Value;

M Flags(std::initializer_list<const char*> on) {
  M m{{"create", false}, {"read", false}, {"update", false}, {"delete", false},
      {"owned", false},  {"curtain", false}, {"upload", false}};
  for (const char* f : on) m.Set(f, true);
  return m;
}

class Rights : public ServerTest {
 protected:
  static void SetUpTestSuite() {
    ServerTest::SetUpTestSuite();
    static bool seeded = false;
    if (seeded) return;
    seeded = true;
    const std::string a = "SS_APP_" + kAppA + "_";
    // carl's two roles of A.
    Row(a + "READER", a + "INITIATIVE", Flags({"read"}), Flags({}), Flags({}));
    Row(a + "EDITOR", a + "INITIATIVE", Flags({}), Flags({}), Flags({"update"}));
    // A row of another access id and one of another application's role: neither counts.
    Row(a + "READER", a + "SCORECARD", Flags({"create", "delete"}), Flags({}), Flags({}));
    Row("SS_APP_" + kAppB + "_READER", a + "INITIATIVE", Flags({"delete"}), Flags({}), Flags({}));
    // ann's rows: one under the plain access id, one under B's.
    Row(a + "USER", "SS_INITIATIVE", Flags({}), Flags({"delete"}), Flags({}));
    Row(a + "USER", "SS_APP_" + kAppB + "_INITIATIVE", Flags({"create"}), Flags({}), Flags({}));
    // AllowStatus comes from the last row read.
    Row(a + "READER", a + "STATUSA", Flags({}), Flags({}), Flags({}), true);
    Row(a + "EDITOR", a + "STATUSA", Flags({}), Flags({}), Flags({}), false);
    Row(a + "READER", a + "STATUSB", Flags({}), Flags({}), Flags({}), false);
    Row(a + "EDITOR", a + "STATUSB", Flags({}), Flags({}), Flags({}), true);
    // rhea's regional role.
    Row(a + "REGIONAL", a + "INITIATIVE", Flags({}), Flags({"update"}), Flags({}));
  }

  static void Row(const std::string& role, const std::string& access, const M& global, const M& region,
                  const M& country, bool allow = true) {
    static int n = 0;
    InsertAcl("acl_accessibility",
              M{{"_id", "row-" + std::to_string(++n)}, {"roleid", role}, {"accessid", access}, {"title", "t"},
                {"url", "u"}, {"parentid", ""}, {"allowstatus", allow}, {"islandingpage", false},
                {"global", Value(global)}, {"region", Value(region)}, {"country", Value(country)},
                {"segment", Value(Flags({"read"}))}, {"productassignment", Value(Flags({"read"}))}});
  }

  void SetUp() override { ClearWrites(); }

  std::string Key(const std::string& app) {
    std::string link = base_->EncodeURL(app, "initiative");
    return link.substr(link.find('=') + 1);
  }
  M Access(Browser& b, const std::string& access, const std::string& key) {
    Answer a = Get(b, "/duv-ev/probe/access?access=" + access + (key.empty() ? "" : "&key=" + key));
    EXPECT_EQ(a.status, 200);
    EXPECT_TRUE(a.json.IsMap()) << a.body;
    return a.json.AsM();
  }
  static bool Flag(const M& access, const char* scope, const char* right) {
    return access.Get(scope).AsM().Get(right).Bool();
  }
  // The flags that are true, as "Scope.Right" joined with blanks.
  static std::string TrueFlags(const M& access) {
    std::string out;
    for (const char* scope : {"Global", "Region", "Country", "Segment", "ProductAssignment"})
      for (const char* right : {"Create", "Read", "Update", "Delete", "Owned", "Curtain", "Upload"})
        if (Flag(access, scope, right)) out += std::string(out.empty() ? "" : " ") + scope + "." + right;
    return out;
  }
};

TEST_F(Rights, TwoRolesOfOneApplicationAreMerged) {
  Browser carl = Login("carl");
  M access = Access(carl, "INITIATIVE", Key(kAppA));
  EXPECT_EQ(TrueFlags(access), "Global.Read Country.Update");
  EXPECT_TRUE(access.Get("AllowStatus").Bool());
  EXPECT_EQ(access.GetString("RoleID"), "");
  EXPECT_EQ(access.GetString("AccessID"), "");
  EXPECT_FALSE(access.Get("IsLandingPage").Bool());
}

TEST_F(Rights, UserWithoutARoleOfTheApplicationIsMatchedOnThePlainAccessId) {
  Browser ann = Login("ann");
  EXPECT_EQ(TrueFlags(Access(ann, "INITIATIVE", Key(kAppB))), "Region.Delete");
  // As a member of A, ann's rows are those of A's ids: she has none for INITIATIVE.
  EXPECT_EQ(TrueFlags(Access(ann, "INITIATIVE", Key(kAppA))), "");
}

TEST_F(Rights, NoKeyOrAKeyThatDoesNotOpenGivesNoRights) {
  Browser carl = Login("carl");
  M none = Access(carl, "INITIATIVE", "");
  EXPECT_EQ(TrueFlags(none), "");
  EXPECT_FALSE(none.Get("AllowStatus").Bool());
  EXPECT_EQ(TrueFlags(Access(carl, "INITIATIVE", "not-a-key")), "");
  Browser eve = Login("eve");
  EXPECT_EQ(TrueFlags(Access(eve, "INITIATIVE", Key(kAppA))), "");
}

TEST_F(Rights, AllowStatusIsThatOfTheLastRowRead) {
  Browser carl = Login("carl");
  EXPECT_FALSE(Access(carl, "STATUSA", Key(kAppA)).Get("AllowStatus").Bool());
  EXPECT_TRUE(Access(carl, "STATUSB", Key(kAppA)).Get("AllowStatus").Bool());
}

TEST_F(Rights, RootForAnAdministratorRoleOnly) {
  const struct {
    const char* user;
    const char* appid;
    bool root;
  } cases[] = {
      {"dora", "", false},  // without an application only a role of duv-ev itself counts
      {"dora", "5a1b000000000000000000a1", true},
      {"vera", "", true},   // a duv-ev administrator
      {"dora", "5a1b000000000000000000b2", false},  // no role of B
      {"ann", "", false},                           // ispartofadmin false
      {"eve", "", false},                           // no role: the empty role id
  };
  for (const auto& c : cases) {
    Browser b = Login(c.user);
    Answer a = Get(b, std::string("/duv-ev/probe/root?appid=") + c.appid);
    ASSERT_TRUE(a.json.IsMap()) << a.body;
    EXPECT_EQ(a.json.AsM().Get("Root").Bool(), c.root) << c.user << " " << c.appid;
  }
}

TEST_F(Rights, GatePassesForRootOrAGrantedRight) {
  const struct {
    const char* user;
    const char* right;
    bool withKey;
    bool passes;
  } cases[] = {
      {"dora", "delete", true, true},    // Root, without any row
      {"dora", "delete", false, false},  // A's Root is no Root without A's key
      {"vera", "delete", false, true},   // a duv-ev administrator needs no key
      {"rhea", "update", true, true},    // a right in Region only
      {"rhea", "delete", true, false},
      {"carl", "read", true, true},
      {"carl", "update", true, true},
      {"carl", "create", true, false},
      {"ann", "read", true, false},      // no right
      {"carl", "read", false, false},    // no key: only Root passes
  };
  for (const auto& c : cases) {
    ClearWrites();
    Browser b = Login(c.user);
    std::string target = std::string("/duv-ev/probe/gate?access=INITIATIVE&right=") + c.right;
    if (c.withKey) target += "&key=" + Key(kAppA);
    Answer a = Get(b, target);
    std::string what = std::string(c.user) + " " + c.right + (c.withKey ? " with key" : " without key");
    ASSERT_EQ(a.status, 200) << what;
    if (c.passes) {
      EXPECT_FALSE(a.json.AsM().Get("IsError").Bool()) << what << " " << a.body;
      EXPECT_EQ(Writes().size(), 1u) << what;
    } else {
      EXPECT_EQ(a.body.substr(0, a.body.find_last_not_of("\n") + 1),
                R"({"IsError":true,"Message":"Access denied","Total":0,"Data":null})")
          << what;
      EXPECT_TRUE(Writes().empty()) << what;
    }
  }
}

TEST_F(Rights, GateChecksEveryRightOfTheRowAndTheAnyOfForm) {
  const std::string a = "SS_APP_" + kAppA + "_";
  static bool seeded = false;
  if (!seeded) {
    seeded = true;
    Row(a + "OWNER", a + "STAGING", Flags({}), Flags({"owned"}), Flags({}));
    Row(a + "UPLOADER", a + "STAGING", Flags({"upload"}), Flags({}), Flags({}));
    Row(a + "CURTAINED", a + "STAGING", Flags({}), Flags({}), Flags({"curtain"}));
    Row(a + "READER", a + "STAGING", Flags({"read"}), Flags({}), Flags({}));
    Row(a + "REGIONAL", a + "STAGING", Flags({}), Flags({"update"}), Flags({}));
    AddAccount("owen", {a + "OWNER"});
    AddAccount("ulla", {a + "UPLOADER"});
    AddAccount("cora", {a + "CURTAINED"});
  }
  const struct {
    const char* user;
    const char* right;  // "|" between the rights of the any-of form
    bool passes;
  } cases[] = {
      {"owen", "owned", true},         // Owned in the Region scope
      {"owen", "read", false},
      {"ulla", "upload", true},        // Upload alone
      {"ulla", "update", false},
      {"cora", "curtain", true},       // Curtain alone
      {"cora", "owned", false},
      {"owen", "read|owned", true},    // read or owned: either flag
      {"carl", "read|owned", true},
      {"ulla", "read|owned", false},   // neither
      {"rhea", "create|update", true}, // create or update: Update alone
      {"owen", "create|update", false},
      {"dora", "owned", true},         // Root passes every form
      {"dora", "curtain", true},
      {"dora", "upload", true},
      {"dora", "read|owned", true},
      {"dora", "create|update", true},
  };
  for (const auto& c : cases) {
    for (const char* route : {"gate", "gateresult"}) {
      ClearWrites();
      Browser b = Login(c.user);
      Answer ans = Get(b, std::string("/duv-ev/probe/") + route + "?access=STAGING&right=" + c.right +
                              "&key=" + Key(kAppA));
      const std::string what = std::string(c.user) + " " + c.right + " " + route;
      ASSERT_EQ(ans.status, 200) << what;
      ASSERT_TRUE(ans.json.IsMap()) << what << " " << ans.body;
      const std::string body = ans.body.substr(0, ans.body.find_last_not_of("\n") + 1);
      if (c.passes) {
        EXPECT_FALSE(ans.json.AsM().Get("IsError").Bool()) << what << " " << body;
        EXPECT_EQ(Writes().size(), 1u) << what;
      } else if (std::string(route) == "gate") {
        EXPECT_EQ(body, R"({"IsError":true,"Message":"Access denied","Total":0,"Data":null})") << what;
        EXPECT_TRUE(Writes().empty()) << what;
      } else {
        EXPECT_EQ(ans.json.AsM().GetString("Status"), "NOK") << what << " " << body;
        EXPECT_EQ(ans.json.AsM().GetString("Message"), "Access denied") << what;
        EXPECT_TRUE(Writes().empty()) << what;
      }
    }
  }
}

TEST_F(Rights, GateTakesABodyKeyAndAnswersAResultWhereTheRouteDoes) {
  Browser rhea = Login("rhea");
  Answer ok = Post(rhea, "/duv-ev/probe/gate?access=INITIATIVE&right=update", R"({"Key":")" + Key(kAppA) + R"("})");
  EXPECT_FALSE(ok.json.AsM().Get("IsError").Bool()) << ok.body;

  Answer denied = Get(rhea, "/duv-ev/probe/gateresult?access=INITIATIVE&right=delete&key=" + Key(kAppA));
  ASSERT_TRUE(denied.json.IsMap()) << denied.body;
  EXPECT_EQ(denied.json.AsM().GetString("Status"), "NOK");
  EXPECT_EQ(denied.json.AsM().GetString("Message"), "Access denied");
  EXPECT_TRUE(Writes().size() == 1u);
}

TEST_F(Rights, RootOfOneApplicationIsNoRootOfTheBodyKeysApplication) {
  // Administrator of A and a plain user of B, with no rights rows in B.
  AddAccount("ada", {"SS_APP_" + kAppA + "_ADMIN", "SS_APP_" + kAppB + "_USER"});
  Browser ada = Login("ada");
  Answer inA = Post(ada, "/duv-ev/probe/gate?access=INITIATIVE&right=delete", R"({"Key":")" + Key(kAppA) + R"("})");
  EXPECT_FALSE(inA.json.AsM().Get("IsError").Bool()) << inA.body;
  Answer inB = Post(ada, "/duv-ev/probe/gate?access=INITIATIVE&right=delete", R"({"Key":")" + Key(kAppB) + R"("})");
  EXPECT_TRUE(inB.json.AsM().Get("IsError").Bool()) << inB.body;
  EXPECT_EQ(inB.json.AsM().GetString("Message"), "Access denied");
}

TEST_F(Rights, ADuvEvAdministratorAdministersEveryHostedApplication) {
  // A role of duv-ev itself that is part of the administration, and one that is not.
  InsertAcl("acl_groups", M{{"_id", "SS_DUVADMIN"}, {"id", "SS_DUVADMIN"}, {"title", "duv-ev Administrator"},
                            {"ispartofadmin", true}, {"enable", true}});
  InsertAcl("acl_groups", M{{"_id", "SS_DUVVIEWER"}, {"id", "SS_DUVVIEWER"}, {"title", "duv-ev Viewer"},
                            {"ispartofadmin", false}, {"enable", true}});
  AddAccount("gina", {"SS_DUVADMIN"});
  AddAccount("vic", {"SS_DUVVIEWER"});
  struct Case {
    const char* user;
    bool passes;
  };
  for (const Case& c : {Case{"gina", true}, Case{"vic", false}}) {
    for (const std::string& app : {kAppA, kAppB}) {
      const std::string what = std::string(c.user) + " in " + app;
      ClearWrites();
      Browser b = Login(c.user);
      // The guard: a page of an application the user holds no role of.
      Answer data = Get(b, "/duv-ev/probe/data?key=" + Key(app));
      EXPECT_EQ(data.status == 200 && data.json.IsMap() && !data.json.AsM().Get("IsError").Bool(), c.passes)
          << what << ": " << data.status << " " << data.body;
      // The rights gate of that application (a refused guard signed the user out).
      b = Login(c.user);
      Answer gate = Get(b, "/duv-ev/probe/gate?access=INITIATIVE&right=delete&key=" + Key(app));
      EXPECT_EQ(gate.json.IsMap() && !gate.json.AsM().Get("IsError").Bool(), c.passes) << what << ": " << gate.body;
    }
  }
}

// Answers read before stand in only while the rows stay as they were: a right or an administrator's
// role changed in the store counts from the next request on, and so does its return.
TEST_F(Rights, ChangedRowsCountFromTheNextRequest) {
  auto set = [](const std::string& table, const std::string& id, const M& keys) {
    auto q = acl_->NewQuery()->From(table)->Update()->Where(dalven::Eq("_id", id));
    auto err = q->Exec(M{{"data", Value(keys)}});
    q->Close();
    ASSERT_FALSE(err) << err.Text();
  };
  auto gate = [&](Browser b) {
    Answer a = Get(b, "/duv-ev/probe/gate?access=INITIATIVE&right=read&key=" + Key(kAppA));
    return a.json.IsMap() && !a.json.AsM().Get("IsError").Bool();
  };
  auto root = [](Browser& b, const std::string& appid) {
    Answer a = Get(b, "/duv-ev/probe/root?appid=" + appid);
    EXPECT_TRUE(a.json.IsMap()) << a.body;
    return a.json.IsMap() && a.json.AsM().Get("Root").Bool();
  };
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "revoked" : "granted again");
    const bool granted = round == 1;
    // Signed in anew: a guard that refuses an application's page signs its user out.
    Browser carl = Login("carl");
    Browser vera = Login("vera");
    Browser dora = Login("dora");
    // Each answer twice before the change, so that a kept one is there to be stale.
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(TrueFlags(Access(carl, "INITIATIVE", Key(kAppA))), granted ? "Country.Update" : "Global.Read Country.Update");
      EXPECT_EQ(root(vera, ""), !granted);
      EXPECT_EQ(root(dora, kAppA), !granted);
      EXPECT_EQ(gate(carl), !granted);
      // A duv-ev administrator passes every application's gate (fresh each time: a refusal signs out).
      EXPECT_EQ(gate(Login("vera")), !granted);
    }
    set("acl_accessibility", "row-1", M{{"global", Value(Flags(granted ? std::initializer_list<const char*>{"read"}
                                                                          : std::initializer_list<const char*>{}))}});
    set("acl_groups", "SS_FIXTUREADMIN", M{{"ispartofadmin", granted}});
    set("acl_groups", "SS_APP_" + kAppA + "_ADMIN", M{{"ispartofadmin", granted}});
    EXPECT_EQ(TrueFlags(Access(carl, "INITIATIVE", Key(kAppA))), granted ? "Global.Read Country.Update" : "Country.Update");
    EXPECT_EQ(root(vera, ""), granted);
    EXPECT_EQ(root(dora, kAppA), granted);
    EXPECT_EQ(gate(carl), granted);
    EXPECT_EQ(gate(Login("vera")), granted);
  }
}

TEST_F(Rights, FailedQueriesGiveNoMapAndTheGateRefuses) {
  Browser carl = Login("carl");
  EXPECT_EQ(Get(carl, "/duv-ev/probe/access?broken=1&access=INITIATIVE&key=" + Key(kAppA)).body.substr(0, 4), "null");
  EXPECT_EQ(Get(carl, "/duv-ev/probe/root?broken=1").body.substr(0, 4), "null");
  Answer a = Get(carl, "/duv-ev/probe/gate?broken=1&access=INITIATIVE&right=read&key=" + Key(kAppA));
  EXPECT_EQ(a.json.AsM().GetString("Message"), "Access denied") << a.body;
  EXPECT_TRUE(Writes().empty());
}

}  // namespace
}  // namespace duvev_controllers_test
