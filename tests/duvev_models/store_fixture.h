// The store fixture of the record suite: an embedded store in a fresh temporary folder, a MongoDB-driver
// connection and an object-mapper context on it, and a raw client session for reading back what was
// stored. The process zone is UTC so that times read back compare with the times written.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "dalven/connection.h"
#include "mongo/document.h"
#include "mongo/session.h"
#include "orm/data_context.h"
#include "toolkit/m.h"
#include "toolkit/value.h"

namespace duvev_test {

class StoreTest : public ::testing::Test {
 protected:
  static constexpr const char* kDatabase = "duvevtest";

  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    char tmpl[] = "/tmp/pxq-duvev-models-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    folder_ = tmpl;
    host_ = "embedded:" + folder_ + "/store";
    auto [conn, err] = dalven::NewConnection("mongo", dalven::ConnectionInfo{host_, kDatabase, "", "", toolkit::M()});
    ASSERT_FALSE(err) << err.Text();
    ASSERT_TRUE(conn);
    auto cerr = conn->Connect();
    ASSERT_FALSE(cerr) << cerr.Text();
    conn_ = conn;
    ctx_ = orm::New(conn_);
    auto [raw, rerr] = mongo::Session::Open(host_);
    ASSERT_FALSE(rerr) << rerr.Text();
    raw_ = std::move(raw);
  }

  void TearDown() override {
    ctx_.reset();
    if (conn_) conn_->Close();
    raw_.Close();
    std::filesystem::remove_all(folder_);
  }

  mongo::Collection C(const std::string& name) { return raw_.DB(kDatabase).C(name); }

  // The stored document whose "_id" equals the id (an empty document when there is none).
  mongo::Document Raw(const std::string& table, const toolkit::Value& id);
  mongo::Document RawByText(const std::string& table, const std::string& id);
  int64_t Count(const std::string& table) {
    auto [n, err] = C(table).Count(mongo::Document());
    EXPECT_FALSE(err) << err.Text();
    return n;
  }

  std::string folder_;
  std::string host_;
  dalven::ConnectionPtr conn_;
  std::shared_ptr<orm::DataContext> ctx_;
  mongo::Session raw_;
};

}  // namespace duvev_test
