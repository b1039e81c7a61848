// The store fixture of the record suites: an embedded store in a fresh temporary folder, a MongoDB-driver
// connection and an object-mapper context on it, and a raw client session for reading back what was
// stored, with helpers for the keys and element types of stored documents. The process zone is UTC so
// that times read back compare with the times written. Each application's suite derives its fixture,
// naming its database.
#pragma once

#include <bson/bson.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dalven/connection.h"
#include "mongo/document.h"
#include "mongo/session.h"
#include "orm/data_context.h"
#include "toolkit/m.h"
#include "toolkit/value.h"

namespace model_store_test {

class StoreTest : public ::testing::Test {
 protected:
  explicit StoreTest(std::string database) : database_(std::move(database)) {}

  void SetUp() override;
  void TearDown() override;

  mongo::Collection C(const std::string& name) { return raw_.DB(database_).C(name); }

  // The stored document whose "_id" equals the id (an empty document when there is none).
  mongo::Document Raw(const std::string& table, const toolkit::Value& id);
  mongo::Document RawByText(const std::string& table, const std::string& id) { return Raw(table, toolkit::Value(id)); }
  int64_t Count(const std::string& table) {
    auto [n, err] = C(table).Count(mongo::Document());
    EXPECT_FALSE(err) << err.Text();
    return n;
  }

  std::string database_;
  std::string folder_;
  std::string host_;
  dalven::ConnectionPtr conn_;
  std::shared_ptr<orm::DataContext> ctx_;
  mongo::Session raw_;
};

// The filter {"_id": id} for an object id, a text or an integer id.
mongo::Document IdFilter(const toolkit::Value& id);

// The keys of a document (or of the sub-document at a dotted path) in stored order.
std::vector<std::string> DocKeys(const mongo::Document& d, const std::string& path = "");
// The BSON type of the element at a dotted path; BSON_TYPE_EOD when absent.
bson_type_t DocType(const mongo::Document& d, const std::string& path);

}  // namespace model_store_test
