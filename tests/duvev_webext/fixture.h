// Shared pieces of the registration suite: a temporary folder, the capture of a standard stream, an
// embedded store with helpers to write and read documents, and a connection that fails the reads of
// chosen collections.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dalven/connection.h"
#include "http_client/http_client.h"
#include "dalven/query.h"
#include "orm/data_context.h"
#include "toolkit/m.h"
#include "toolkit/value.h"

namespace duvev_webext_test {

class TempFolder {
 public:
  TempFolder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "duvev-webext-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);

// Sends one standard stream (1 or 2) into a file until Stop, which gives what was written.
using http_test_client::Capture;

// A connection whose queries fail at Cursor for the collections in `failing`, and otherwise do what the
// wrapped connection's queries do.
dalven::ConnectionPtr FailingReads(dalven::ConnectionPtr inner, std::set<std::string> failing);
// A connection whose queries give neither a cursor nor an error at Cursor for the collections in `failing`.
dalven::ConnectionPtr CursorlessReads(dalven::ConnectionPtr inner, std::set<std::string> failing);

// An embedded store in a fresh folder, one connected "mongo" connection to kDatabase and a context on it.
class StoreTest : public ::testing::Test {
 protected:
  static constexpr const char* kDatabase = "duvevapp";

  void SetUp() override;
  void TearDown() override;

  // Inserts the map (or record pointer) into the collection.
  void Insert(const std::string& table, const toolkit::Value& doc);
  // Every document of the collection as maps.
  std::vector<toolkit::M> All(const std::string& table);

  std::unique_ptr<TempFolder> folder_;
  std::string host_;
  dalven::ConnectionPtr conn_;
  std::shared_ptr<orm::DataContext> ctx_;
};

}  // namespace duvev_webext_test
