/*
 * Builds a store and a folder tree of its own under the temporary directory for a test, runs the
 * extraction or the merge on them, and removes them afterwards. SetUp has to succeed before a
 * helper is used, because the folder paths, both runs and the collection readers go through base_.
 * A run returns the text it printed and leaves its results in members, which the next run of the
 * same kind overwrites.
 */
#include "consoleapp/loader_fixture.h"

#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "apps/shared/store_connection.h"
#include "consoleapp/business_metrics_data.h"
#include "consoleapp/merge_poc_file.h"
#include "dalven/cursor.h"
#include "http_client/http_client.h"
#include "orm/data_context.h"

namespace consoleapp_test {

namespace {

// EXPECT lets the test go on after a failed read, so the caller then sees an empty or partial
// vector beside the reported failure.
template <class T>
std::vector<T> All(orm::DataContext& ctx) {
  std::vector<T> rows;
  auto [cur, err] = ctx.Find(T{});
  EXPECT_FALSE(err) << err.Text();
  if (cur) {
    EXPECT_FALSE(cur->Fetch(&rows, 0, true));
    cur->Close();
  }
  return rows;
}

}  // namespace

void LoaderTest::SetUp() {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  // mkdtemp replaces the X's in place, so the real folder name is in tmpl only after the call.
  std::string tmpl = (std::filesystem::temp_directory_path() / "pxq-loader-XXXXXX").string();
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
  folder_ = tmpl;
  auto [conn, err] = appshared::OpenStoreConnection("embedded:" + folder_ + "/store", "webcb", "", "");
  ASSERT_FALSE(err) << err.Text();
  conn_ = conn;
  base_ = std::make_shared<consoleapp::BaseController>();
  base_->Ctx = orm::New(conn_);
  base_->BusinessMetricDataPATH = folder_ + "/metricdata";
  // Folder() reads the data path from base_, so this must follow the assignment above.
  for (const char* f : {"source", "processing", "done", "failed"}) std::filesystem::create_directories(Folder(f));
}

void LoaderTest::TearDown() {
  base_.reset();
  // conn_ is null when SetUp stopped early, as TearDown still runs then.
  if (conn_) conn_->Close();
  std::error_code ec;
  std::filesystem::remove_all(folder_, ec);
}

void LoaderTest::WriteFile(const std::string& which, const std::string& name, const std::string& content) const {
  std::ofstream out(Folder(which) + name, std::ios::binary);
  out << content;
}

std::vector<std::string> LoaderTest::Files(const std::string& which) const {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(Folder(which))) names.push_back(e.path().filename().string());
  // Directory iteration has no fixed order; sorting lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

std::string LoaderTest::ReadFile(const std::string& path) const {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string LoaderTest::RunExtract() {
  http_test_client::Capture out(1);
  consoleapp::BusinessMetricsData loader;
  auto s = loader.Extract(base_);
  extractLines_ = s.Lines;
  done_ = s.DoneFiles;
  failed_ = s.FailedFiles;
  return out.Stop();
}

std::string LoaderTest::RunMerge() {
  http_test_client::Capture out(1);
  consoleapp::MergePOCFile merge;
  auto s = merge.MergeFile(base_);
  keptBack_ = s.KeptBack;
  merged_ = s.Merged;
  skipped_ = s.Skipped;
  return out.Stop();
}

std::vector<webcb::loader::BusinessMetricsDataPoolModel> LoaderTest::Pool() {
  return All<webcb::loader::BusinessMetricsDataPoolModel>(*base_->Ctx);
}
std::vector<webcb::loader::BusinessMetricsDataPoolLogModel> LoaderTest::Logs() {
  return All<webcb::loader::BusinessMetricsDataPoolLogModel>(*base_->Ctx);
}
std::vector<webcb::loader::BusinessMetricsDataTempModel> LoaderTest::Staged() {
  return All<webcb::loader::BusinessMetricsDataTempModel>(*base_->Ctx);
}

}  // namespace consoleapp_test
