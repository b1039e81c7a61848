// An embedded store in a temporary folder per test, reached through the dalven MongoDB driver.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "dalven/dalven.h"
#include "dalven/dbc/mongo/connection.h"
#include "toolkit/m.h"

namespace ormtest {

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/pxq-orm-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    folder_ = tmpl;
    dalven::dbc::mongo::Register();
    dalven::ConnectionInfo info{"embedded:" + folder_ + "/store", "ormtest", "", "", toolkit::M()};
    auto [conn, err] = dalven::NewConnection("mongo", info);
    ASSERT_FALSE(err) << err.Text();
    ASSERT_FALSE(conn->Connect());
    conn_ = conn;
  }
  void TearDown() override {
    if (conn_) conn_->Close();
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }

  // The number of stored records of the collection, read through the driver.
  int64_t Stored(const std::string& table) {
    auto [cur, err] = conn_->NewQuery()->From(table)->Cursor();
    EXPECT_FALSE(err) << err.Text();
    if (!cur) return -1;
    int64_t n = cur->Count();
    cur->Close();
    return n;
  }

  std::string folder_;
  dalven::ConnectionPtr conn_;
};

}  // namespace ormtest
