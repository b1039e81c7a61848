// Grants: the bits of the access types, adding and taking rights on groups and users of both versions.
#include <gtest/gtest.h>

#include <vector>

#include "acl/common/access_grant.h"
#include "acl/v1/records.h"
#include "acl/v2/records.h"

namespace {

using acl::AccessGrant;
using Grants = std::vector<AccessGrant>;

TEST(AccessTypes, BitsAndNames) {
  EXPECT_EQ(acl::listvalue(), (std::vector<int64_t>{1, 2, 4, 8, 16, 32, 64, 128}));
  EXPECT_EQ(acl::mapaccessenum().size(), 8u);
  EXPECT_EQ(acl::mapaccessenum().at("delete"), 8);
  EXPECT_EQ(acl::mapaccessenum().at("special4"), 128);
  EXPECT_EQ(acl::splitgrantvalue(13), (std::vector<int64_t>{1, 4, 8}));
  EXPECT_TRUE(acl::splitgrantvalue(0).empty());
  EXPECT_TRUE(acl::splitgrantvalue(256).empty());
  EXPECT_EQ(acl::splitgrantvalue(256 + 2), (std::vector<int64_t>{2}));
  EXPECT_TRUE(acl::Matchaccess(7, 5));
  EXPECT_FALSE(acl::Matchaccess(5, 6));
}

TEST(AccessTypes, GrantIndexIsCaseSensitive) {
  Grants g{{"M1", 1}, {"M2", 2}, {"M2", 4}};
  EXPECT_EQ(acl::getgrantindex(g, "M2"), (std::pair<bool, int>{true, 1}));
  EXPECT_EQ(acl::getgrantindex(g, "m1"), (std::pair<bool, int>{false, 0}));
}

struct GrantCase {
  const char* name;
  Grants before;
  bool grant;  // false: revoke
  std::vector<int64_t> values;
  Grants after;
};

class GrantTable : public ::testing::TestWithParam<GrantCase> {};

TEST_P(GrantTable, GroupAndUserOfBothVersions) {
  const GrantCase& c = GetParam();
  auto apply = [&](auto& rec) {
    rec.Grants = c.before;
    if (c.grant) {
      switch (c.values.size()) {
        case 0: rec.Grant("M1"); break;
        case 1: rec.Grant("M1", c.values[0]); break;
        default: rec.Grant("M1", c.values[0], c.values[1]); break;
      }
    } else {
      switch (c.values.size()) {
        case 0: rec.Revoke("M1"); break;
        case 1: rec.Revoke("M1", c.values[0]); break;
        default: rec.Revoke("M1", c.values[0], c.values[1]); break;
      }
    }
    EXPECT_EQ(rec.Grants, c.after) << c.name;
  };
  acl::v2::Group g2;
  apply(g2);
  acl::v2::User u2;
  apply(u2);
  acl::v1::Group g1;
  apply(g1);
  acl::v1::User u1;
  apply(u1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GrantTable,
    ::testing::Values(
        GrantCase{"new grant appended at the end", {{"X", 1}}, true, {15}, {{"X", 1}, {"M1", 15}}},
        GrantCase{"5 then read gives 7", {{"M1", 5}}, true, {2}, {{"M1", 7}}},
        GrantCase{"7 then 15 gives 15", {{"M1", 7}}, true, {15}, {{"M1", 15}}},
        GrantCase{"15 then update stays 15", {{"M1", 15}}, true, {4}, {{"M1", 15}}},
        GrantCase{"keeps its place", {{"A", 1}, {"M1", 1}, {"B", 1}}, true, {2}, {{"A", 1}, {"M1", 3}, {"B", 1}}},
        GrantCase{"repeated value", {}, true, {2, 2}, {{"M1", 2}}},
        GrantCase{"combined values", {}, true, {15, 2}, {{"M1", 15}}},
        GrantCase{"no values adds nothing", {}, true, {}, {}},
        GrantCase{"zero adds nothing", {}, true, {0}, {}},
        GrantCase{"bit above 128 on a new id", {}, true, {256}, {}},
        GrantCase{"bit above 128 on an existing grant", {{"M1", 1}}, true, {256}, {{"M1", 1}}},
        GrantCase{"other case is another id", {{"m1", 1}}, true, {2}, {{"m1", 1}, {"M1", 2}}},
        GrantCase{"revoke read from 7 leaves 5", {{"M1", 7}}, false, {2}, {{"M1", 5}}},
        GrantCase{"revoke to 0 removes, later grants move up", {{"M1", 5}, {"B", 2}, {"C", 4}}, false, {1, 4},
                  {{"B", 2}, {"C", 4}}},
        GrantCase{"revoke of a bit not held", {{"M1", 3}}, false, {8}, {{"M1", 3}}},
        GrantCase{"revoke without grant", {{"B", 3}}, false, {1}, {{"B", 3}}},
        GrantCase{"revoke on an empty list", {}, false, {1}, {}},
        GrantCase{"grant held at 0 is removed by any revoke", {{"M1", 0}}, false, {}, {}},
        GrantCase{"revoke changes only the first grant of the id", {{"M1", 3}, {"M1", 3}}, false, {1},
                  {{"M1", 2}, {"M1", 3}}}));

TEST(Grants, GrantThenRevokeToZero) {
  acl::v2::Group g;
  g.Grant("M1", 5);
  g.Grant("M1", 2);
  EXPECT_EQ(g.Grants, (Grants{{"M1", 7}}));
  g.Grant("M1", 15);
  EXPECT_EQ(g.Grants, (Grants{{"M1", 15}}));
  g.Revoke("M1", 15);
  EXPECT_TRUE(g.Grants.empty());
}

TEST(Grants, AccessListIsACopy) {
  acl::v2::User u;
  EXPECT_TRUE(u.GetAccessList().empty());
  u.Grant("M1", 3);
  auto list = u.GetAccessList();
  list[0].AccessValue = 99;
  list.push_back({"M2", 1});
  EXPECT_EQ(u.Grants, (Grants{{"M1", 3}}));
}

}  // namespace
