// Menu trees of users and sessions from the stored items, grants and groups, in both versions.
#include <gtest/gtest.h>

#include <string>

#include "acl/v1/acl.h"
#include "acl/v2/acl.h"
#include "store_fixture.h"

namespace {

using toolkit::M;
using toolkit::Ms;

// Writes a tree as nested ids, so one string comparison checks both nesting and sibling order: T1
// with children C2 and C1 becomes "T1[C2,C1]". A leaf gets no brackets, and an empty list gives an
// empty string. The Find result is used unchecked, so pass only nodes that carry a "submenu" key.
std::string Shape(const Ms& list) {
  std::string out;
  for (const auto& n : list) {
    if (!out.empty()) out += ",";
    out += n.GetString("_id");
    Ms kids;
    n.Find("submenu")->Get(&kids);
    if (!kids.empty()) out += "[" + Shape(kids) + "]";
  }
  return out;
}

// The extra text is pasted in right after the category, so it has to start with a comma and be
// valid JSON members. Passing it replaces the default application list, so a caller that adds
// another field must repeat "application" if the item is to keep one. Ids are not escaped.
void Item(const std::string& id, const std::string& parent, int index, bool enable = true, int category = 2,
          const std::string& extra = R"(, "application": ["duv-ev"])") {
  acltest::InsertJson("acl_access", "{\"_id\": \"" + id + "\", \"id\": \"" + id + "\", \"title\": \"Title " + id +
                                        "\", \"icon\": \"fa-" + id + "\", \"url\": \"/" + id + "\", \"parentid\": \"" +
                                        parent + "\", \"index\": " + std::to_string(index) + ", \"enable\": " +
                                        (enable ? "true" : "false") + ", \"category\": " + std::to_string(category) +
                                        extra + "}");
}

class Menus : public acltest::StoreTest {
 protected:
  void SetUp() override {
    acltest::StoreTest::SetUp();
    // Three levels: T1 > C2 > G1 and T1 > C1; T2 and T3 share an index and keep the stored order.
    Item("T2", "", 1, true, 2, R"(, "group1": "A", "application": ["duv-ev"])");
    Item("T3", "", 1);
    Item("T1", "", 3);
    Item("C1", "T1", 2);
    Item("C2", "T1", 1);
    // Its empty application also matches a filter on "", but neither C2 nor T1 does, so under that
    // filter G1 has no parent to hang from and only Z remains.
    Item("G1", "C2", 1, true, 2, R"(, "application": ["duv-ev", ""])");
    Item("Z", "", 5, true, 2, R"(, "application": [""])");  // granted with value 0
    Item("D", "", 4, false);                               // disabled parent
    // Enabled and granted through GM, yet it must stay out of the tree because its parent D is
    // disabled.
    Item("D1", "D", 1);
    Item("K", "", 1, true, 1);  // another category
    Item("N", "", 1);           // granted to nobody
    // The user's own grants cover only T1, Z and C1; the rest of the expected tree comes from
    // group GM. The id "missing-group" has no document and must be skipped without failing the
    // lookup.
    acltest::InsertJson("acl_users", R"({"_id": "mu", "id": "mu", "loginid": "menu", "enable": true,
        "grants": [{"accessid": "T1", "accessvalue": 15}, {"accessid": "Z", "accessvalue": 0},
                   {"accessid": "C1", "accessvalue": 2}],
        "groups": ["GM", "missing-group"]})");
    // T1 is granted here a second time with another value, and must still appear only once. The
    // "applications" list matters to v1, which refuses an application that none of the user's
    // groups names.
    acltest::InsertJson("acl_groups", R"({"_id": "GM", "id": "GM", "applications": ["duv-ev"],
        "grants": [{"accessid": "T2", "accessvalue": 2}, {"accessid": "T3", "accessvalue": 2},
                   {"accessid": "C2", "accessvalue": 2}, {"accessid": "G1", "accessvalue": 2},
                   {"accessid": "D", "accessvalue": 2}, {"accessid": "D1", "accessvalue": 2},
                   {"accessid": "K", "accessvalue": 2}, {"accessid": "T1", "accessvalue": 1}]})");
    acltest::InsertJson("acl_users", R"({"_id": "nu", "id": "nu", "loginid": "nobody", "enable": true})");
    // An expired session of the menu user.
    acltest::InsertJson("acl_sessions", R"({"_id": "S1", "id": "S1", "userid": "mu", "loginid": "menu",
        "created": {"$date": "2020-01-01T00:00:00Z"}, "expired": {"$date": "2020-01-01T01:00:00Z"}})");
  }
};

TEST_F(Menus, TreeOfAUser) {
  for (int version : {1, 2}) {
    auto [tree, err] = version == 1 ? acl::v1::GetListAccessByLoginId("menu", 2) : acl::v2::GetListAccessByLoginId("menu", 2);
    ASSERT_FALSE(err) << err.Text();
    EXPECT_EQ(Shape(tree), "T2,T3,T1[C2[G1],C1],Z") << version;
    // Stops the test before tree[2] could read past the end.
    ASSERT_EQ(tree.size(), 4u);
    M t1 = tree[2];
    EXPECT_EQ(t1.KeyList(), (std::vector<std::string>{"_id", "title", "icon", "url", "index", "submenu"}));
    EXPECT_EQ(t1.GetString("title"), "Title T1");
    EXPECT_EQ(t1.GetString("icon"), "fa-T1");
    EXPECT_EQ(t1.GetString("url"), "/T1");
    EXPECT_EQ(t1.GetInt("index"), 3);
  }
}

// The level cases show that a level of n runs n + 1 passes. Parents are tried in key order, so in
// the first pass C2 comes before T1 and is not yet in the tree: G1 finds no place at level 0 and
// attaches in the second pass, at level 1.
TEST_F(Menus, ConfigurationFiltersAndLevels) {
  struct Case {
    M config;
    const char* v2;
    const char* v1;
  } cases[] = {
      {M{{"group1", "A"}}, "T2", "T2"},
      {M{{"group1", "B"}}, "", ""},
      {M{{"parentid", "T1"}}, "", ""},  // children without their parent in the tree
      {M{{"level", 0}}, "T2,T3,T1[C2,C1],Z", "T2,T3,T1[C2,C1],Z"},
      {M{{"level", 1}}, "T2,T3,T1[C2[G1],C1],Z", "T2,T3,T1[C2[G1],C1],Z"},
      {M{{"application", "duv-ev"}}, "T2,T3,T1[C2[G1],C1]", "T2,T3,T1[C2[G1],C1]"},
      // v1.0 also asks the user to belong to a group of the application.
      {M{{"application", ""}}, "Z", ""},
      {M{{"application", "web-cb"}}, "", ""},
  };
  for (const auto& c : cases) {
    auto [t2, e2] = acl::v2::GetListAccessByLoginId("menu", 2, c.config);
    EXPECT_FALSE(e2) << e2.Text();
    EXPECT_EQ(Shape(t2), c.v2) << c.config.ToBytes();
    auto [t1, e1] = acl::v1::GetListAccessByLoginId("menu", 2, c.config);
    EXPECT_EQ(Shape(t1), c.v1) << c.config.ToBytes();
    // An empty v1 result is an error only when an application was asked for. Filters that merely
    // match nothing, such as group1 "B", give an empty tree without error.
    if (std::string(c.v1).empty() && c.config.Has("application")) {
      EXPECT_EQ(e1.Text().rfind("Get list found : ", 0), 0u) << e1.Text();
    } else {
      EXPECT_FALSE(e1) << e1.Text();
    }
  }
}

// GB is listed twice and "gone" does not exist, yet N appears once and nothing fails. T3 and N
// share index 1, so they keep the order in which the items were stored, not the order of the
// groups.
TEST_F(Menus, GrantsOfEveryGroupOfTheUser) {
  acltest::InsertJson("acl_groups", R"({"_id": "GA", "id": "GA", "grants": [{"accessid": "T3", "accessvalue": 2}]})");
  acltest::InsertJson("acl_groups", R"({"_id": "GB", "id": "GB", "grants": [{"accessid": "N", "accessvalue": 2}]})");
  acltest::InsertJson("acl_users", R"({"_id": "gu", "id": "gu", "loginid": "grouped", "enable": true,
      "groups": ["GB", "gone", "GA", "GB"]})");
  for (int version : {1, 2}) {
    auto [tree, err] = version == 1 ? acl::v1::GetListAccessByLoginId("grouped", 2)
                                    : acl::v2::GetListAccessByLoginId("grouped", 2);
    ASSERT_FALSE(err) << err.Text();
    EXPECT_EQ(Shape(tree), "T3,N") << version;
  }
}

// A known user without grants gets an empty tree and no error, while an unknown login id is an
// error.
TEST_F(Menus, EmptyAndFailedLookups) {
  auto [none, err] = acl::v2::GetListAccessByLoginId("nobody", 2);
  EXPECT_FALSE(err);
  EXPECT_TRUE(none.empty());
  auto [ghost, gerr] = acl::v2::GetListAccessByLoginId("ghost", 2);
  EXPECT_TRUE(ghost.empty());
  EXPECT_EQ(gerr.Text().rfind("Get list found : ", 0), 0u) << gerr.Text();
  EXPECT_NE(gerr.Text().find("Not found"), std::string::npos);
  auto [cat1, cerr] = acl::v1::GetListAccessByLoginId("menu", 1);
  EXPECT_FALSE(cerr);
  EXPECT_EQ(Shape(cat1), "K");
  auto [s, serr] = acl::v2::GetListMenuBySessionId("no-session", "duv-ev");
  EXPECT_TRUE(s.empty());
  EXPECT_EQ(serr.Text().rfind("Get list menu found : Acl.Get: ", 0), 0u) << serr.Text();
}

TEST_F(Menus, SessionMenuIgnoresExpiry) {
  auto [t2, e2] = acl::v2::GetListMenuBySessionId("S1", "duv-ev");
  ASSERT_FALSE(e2) << e2.Text();
  EXPECT_EQ(Shape(t2), "T2,T3,T1[C2[G1],C1]");
  auto [t1, e1] = acl::v1::GetListMenuBySessionId("S1", "duv-ev");
  ASSERT_FALSE(e1) << e1.Text();
  EXPECT_EQ(Shape(t1), "T2,T3,T1[C2[G1],C1]");
  auto [empty2, ee2] = acl::v2::GetListMenuBySessionId("S1", "");
  EXPECT_FALSE(ee2);
  EXPECT_EQ(Shape(empty2), "Z");
  auto [empty1, ee1] = acl::v1::GetListMenuBySessionId("S1", "");
  EXPECT_TRUE(empty1.empty());
  // The prefix is the one of the lookup by login id, unlike the "Get list menu found : " that a
  // missing session gives.
  EXPECT_EQ(ee1.Text().rfind("Get list found : ", 0), 0u) << ee1.Text();
}

TEST_F(Menus, SevenLevelsWithTheDefaultLevel) {
  // A chain h > g > f > e > d > c > b > a; parents that sort later are tried later in a pass, so each
  // pass attaches one more level and the default runs six passes.
  const char* chain = "hgfedcba";
  std::string grants;
  for (int i = 0; i < 8; ++i) {
    std::string id(1, chain[i]);
    // Each item hangs under the letter before it in the chain; the first has an empty parent and
    // becomes the root.
    Item(id, i == 0 ? "" : std::string(1, chain[i - 1]), 1);
    grants += std::string(i ? ", " : "") + "{\"accessid\": \"" + id + "\", \"accessvalue\": 2}";
  }
  // This user has no "enable" field, and the menu lookup must find it all the same.
  acltest::InsertJson("acl_users", R"({"_id": "cu", "id": "cu", "loginid": "chain", "grants": [)" + grants + "]}");
  auto [tree, err] = acl::v2::GetListAccessByLoginId("chain", 2);
  ASSERT_FALSE(err);
  EXPECT_EQ(Shape(tree), "h[g[f[e[d[c[b]]]]]]");
  // Level 6 allows a seventh pass, which attaches "a", the item that the six default passes leave
  // out.
  auto [deep, derr] = acl::v1::GetListAccessByLoginId("chain", 2, M{{"level", 6}});
  EXPECT_EQ(Shape(deep), "h[g[f[e[d[c[b[a]]]]]]]");
}

}  // namespace
