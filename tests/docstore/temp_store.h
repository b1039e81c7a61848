// A store of its own for each test of a fixture, in a fresh temporary folder that goes with the test, so
// that tests run side by side (ctest -j) never share files.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "docstore/store.h"

namespace docstore {

class TempStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = "/tmp/pxq-docstore-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    auto [s, err] = Store::Open(dir_ + "/data");
    ASSERT_FALSE(err) << err.Text();
    store_ = s;
  }
  void TearDown() override {
    store_.reset();
    std::filesystem::remove_all(dir_);
  }
  // Runs statements on the database file of "app" while the store is closed (store_ is let go).
  void Sql(const std::string& statements) {
    store_.reset();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir_ + "/data/app.db").c_str(), &db), SQLITE_OK);
    char* msg = nullptr;
    EXPECT_EQ(sqlite3_exec(db, statements.c_str(), nullptr, nullptr, &msg), SQLITE_OK) << (msg ? msg : "");
    sqlite3_free(msg);
    sqlite3_close(db);
  }
  // Closes the store and opens it again on the same folder (as a new process finds it).
  void Reopen() {
    store_.reset();
    auto [s, err] = Store::Open(dir_ + "/data");
    ASSERT_FALSE(err) << err.Text();
    store_ = s;
  }

  std::string dir_;
  std::shared_ptr<Store> store_;
};

}  // namespace docstore
