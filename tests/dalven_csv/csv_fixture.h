// A temporary folder per test with helpers to write, read and open CSV data files.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "dalven/dalven.h"
#include "dalven/dbc/csv/connection.h"
#include "dalven/dbc/csv/query.h"
#include "toolkit/m.h"

namespace csvtest {

namespace csv = dalven::dbc::csv;

// Each test works in its own new folder, so tests may reuse file names and run side by side.
class CsvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/pxq-csv-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    // With an error code remove_all does not throw, and a failed cleanup does not fail the test.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  std::string WriteFile(const std::string& name, const std::string& content) {
    std::string p = Path(name);
    // The unnamed stream closes at the end of the statement, so the content is in the file before
    // the path is returned. Binary mode keeps line ends as given.
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }

  // A missing file also reads as "", so tests that expect empty content check Exists as well where
  // it matters.
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  static bool Exists(const std::string& path) { return std::filesystem::exists(path); }

  // A connection made through the driver registry and connected; fails the test when Connect fails.
  std::shared_ptr<csv::Connection> Open(const std::string& path, toolkit::M settings = toolkit::M()) {
    auto [conn, err] = Make(path, settings);
    EXPECT_FALSE(err) << err.Text();
    if (conn) {
      auto cerr = conn->Connect();
      EXPECT_FALSE(cerr) << cerr.Text();
    }
    return conn;
  }

  // The file path travels in Host. The cast gives null when no connection was made, so check the
  // error or the pointer first.
  std::pair<std::shared_ptr<csv::Connection>, toolkit::Error> Make(const std::string& path, toolkit::M settings) {
    dalven::ConnectionInfo info;
    info.Host = path;
    info.Settings = settings;
    auto [conn, err] = dalven::NewConnection("csv", info);
    return {std::dynamic_pointer_cast<csv::Connection>(conn), err};
  }

  std::string dir_;
};

}  // namespace csvtest
