// The indexes an application ensures at start are made in its store database, once, through the
// seam connection the handlers use.
#include <gtest/gtest.h>

#include <set>

#include "apps/shared/store_connection.h"
#include "apps/shared/store_indexes.h"
#include "mongo/session.h"
#include "temp_folder.h"

namespace appshared {
namespace {

std::set<std::string> IndexNames(mongo::Session& s, const std::string& coll) {
  auto [list, err] = s.DB("acl").C(coll).ListIndexes();
  EXPECT_FALSE(err) << err.Text();
  std::set<std::string> names;
  for (const auto& d : list) names.insert(d.GetString("name").value_or("?"));
  return names;
}

TEST(StoreIndexes, EnsuresTheListOnceInTheConnectionsDatabase) {
  testing::TempFolder folder;
  std::string host = "embedded:" + folder.File("store");
  auto [conn, err] = OpenStoreConnection(host, "acl", "", "");
  ASSERT_FALSE(err) << err.Text();
  ASSERT_FALSE(EnsureStoreIndexes(conn, AclStoreIndexes()));
  ASSERT_FALSE(EnsureStoreIndexes(conn, AclStoreIndexes()));  // again: nothing changes

  auto [s, serr] = mongo::Session::Open(host);
  ASSERT_FALSE(serr) << serr.Text();
  EXPECT_EQ(IndexNames(s, "acl_users"), std::set<std::string>({"_id_", "loginid_1", "email_1"}));
  EXPECT_EQ(IndexNames(s, "acl_sessions"), std::set<std::string>({"_id_", "userid_1", "loginid_1"}));

  // An index the store refuses is reported, and the others are still made.
  toolkit::Error bad = EnsureStoreIndexes(conn, {{"c", R"({"a": "text"})"}, {"c", R"({"b": -1})"}});
  ASSERT_TRUE(bad);
  EXPECT_NE(bad.Text().find("not supported"), std::string::npos) << bad.Text();
  EXPECT_EQ(IndexNames(s, "c"), std::set<std::string>({"_id_", "b_-1"}));
  conn->Close();
}

}  // namespace
}  // namespace appshared
