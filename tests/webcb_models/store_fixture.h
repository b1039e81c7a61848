// The store fixture of web-cb's record suite: an embedded store in a fresh temporary folder, an
// object-mapper context on it and a raw client session that reads back what was stored, with helpers
// for the keys and element types of stored documents. The process zone is UTC so that times read back
// compare with the times written.
#pragma once

#include <bson/bson.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dalven/connection.h"
#include "mongo/document.h"
#include "mongo/session.h"
#include "orm/data_context.h"
#include "toolkit/m.h"
#include "toolkit/value.h"

namespace webcb_test {

class StoreTest : public ::testing::Test {
 protected:
  static constexpr const char* kDatabase = "webcbtest";

  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    char tmpl[] = "/tmp/pxq-webcb-models-XXXXXX";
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

  std::string folder_;
  std::string host_;
  dalven::ConnectionPtr conn_;
  std::shared_ptr<orm::DataContext> ctx_;
  mongo::Session raw_;
};

// The keys of a document (or of the sub-document at a dotted path) in stored order.
std::vector<std::string> DocKeys(const mongo::Document& d, const std::string& path = "");
// The BSON type of the element at a dotted path; BSON_TYPE_EOD when absent.
bson_type_t DocType(const mongo::Document& d, const std::string& path);

}  // namespace webcb_test
