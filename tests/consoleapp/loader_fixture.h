// The loader suites' fixture: a temporary folder holding the data path with its four folders and an
// embedded store opened through the shared connection seam (so injected failures reach it), the
// loader's base over it, and helpers to write files, list folders and read back the collections.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cbrecords/loader.h"
#include "consoleapp/loader_base.h"
#include "dalven/connection.h"
#include "toolkit/m.h"

namespace consoleapp_test {

class LoaderTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The folder below the data path: "source", "processing", "done" or "failed".
  std::string Folder(const std::string& which) const { return base_->BusinessMetricDataPATH + "/" + which + "/"; }
  void WriteFile(const std::string& which, const std::string& name, const std::string& content) const;
  // The names in the folder, sorted.
  std::vector<std::string> Files(const std::string& which) const;
  std::string ReadFile(const std::string& path) const;

  // Runs the extraction (or the merge) and gives what it printed.
  std::string RunExtract();
  std::string RunMerge();

  std::vector<webcb::loader::BusinessMetricsDataPoolModel> Pool();
  std::vector<webcb::loader::BusinessMetricsDataPoolLogModel> Logs();
  std::vector<webcb::loader::BusinessMetricsDataTempModel> Staged();

  std::string folder_;
  dalven::ConnectionPtr conn_;
  std::shared_ptr<consoleapp::BaseController> base_;
  // What the last run gave.
  int64_t extractLines_ = 0;
  std::vector<std::string> done_, failed_;
  std::vector<std::string> keptBack_;
  int64_t merged_ = 0, skipped_ = 0;
};

}  // namespace consoleapp_test
