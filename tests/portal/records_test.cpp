// The portal's records as the store holds them.
#include <gtest/gtest.h>

#include "acl/v1/acl.h"
#include "apps/main/models/models.h"
#include "portal/fixture.h"

namespace portaltest {
namespace {

TEST(Records, NewGroupGetsAnIdUnderBothKeys) {
  portal::GroupModel g;
  g.Title = "Records group";
  g.Grants = {portal::AccessGrant{"ITEM1", 15, "main"}};
  ASSERT_FALSE(acl::v1::Save(g));
  ASSERT_EQ(g.ID.size(), 32u);
  auto docs = Docs("acl_groups", {dalven::Eq("_id", g.ID)});
  ASSERT_EQ(docs.size(), 1u);
  EXPECT_EQ(docs[0].GetString("id"), g.ID);
  EXPECT_EQ(docs[0].GetString("title"), "Records group");
  auto grants = docs[0].Get("grants").Items();
  ASSERT_EQ(grants.size(), 1u);
  EXPECT_EQ(grants[0].AsM().GetString("applicationid"), "main");
  EXPECT_EQ(grants[0].AsM().GetInt("accessvalue"), 15);
}

TEST(Records, NewUserWithATakenLoginIsRefused) {
  AddUser("records-taken", "pw-1", {});
  portal::UserModel dup;
  dup.LoginID = "records-taken";
  auto err = acl::v1::Save(dup);
  ASSERT_TRUE(err);
  EXPECT_NE(err.Text().find("acl user is exist"), std::string::npos) << err.Text();
  EXPECT_EQ(Docs("acl_users", {dalven::Eq("loginid", "records-taken")}).size(), 1u);

  // With an id the check is skipped.
  dup.ID = "records-taken-second";
  EXPECT_FALSE(acl::v1::Save(dup));
  EXPECT_EQ(Docs("acl_users", {dalven::Eq("loginid", "records-taken")}).size(), 2u);
}

TEST(Records, ApplicationKeys) {
  AddApplication(App("records-app", "external", "/start", "https://x.example", "/bye"));
  auto docs = Docs("applications", {dalven::Eq("_id", "records-app")});
  ASSERT_EQ(docs.size(), 1u);
  std::vector<std::string> keys = docs[0].KeyList();
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{"Category", "Description", "Host", "LandingURL", "LogoutURL", "Name",
                                            "Type", "_id"}));
  Clear("applications");
}

TEST(Records, NewLogRowsHaveDistinctIds) {
  auto a = portal::NewLogAppModel(), b = portal::NewLogAppModel();
  EXPECT_FALSE(a.Id.IsZero());
  EXPECT_FALSE(a.Id == b.Id);
  EXPECT_TRUE(a.UserID.empty());
}

}  // namespace
}  // namespace portaltest
