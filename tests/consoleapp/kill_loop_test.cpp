// The two halves of tests/kill_loops/metric_loader.sh, run by it in processes of their own on one kept
// folder (PXQ_KILL_LOOP_LOADER: the embedded store, the loader's data path and the files handed to it). The first hands metric files to the source folder and
// runs the loader (the extraction, then the merge) again and again until the script kills it; the
// second starts again on the same folders and checks: the staged values hold only rows of files loaded
// whole; the next run leaves no file in the source or processing folders, every file handed over is
// loaded whole (each of its lines one staged value, once) or failed, and the pool is empty. It then
// empties the folders and collections for the next round.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "apps/shared/store_connection.h"
#include "apps/shared/store_indexes.h"
#include "cbrecords/loader.h"
#include "consoleapp/business_metrics_data.h"
#include "consoleapp/loader_base.h"
#include "consoleapp/merge_poc_file.h"
#include "dalven/cursor.h"
#include "orm/data_context.h"

namespace consoleapp_test {
namespace {

namespace fs = std::filesystem;

class LoaderKillLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    const char* folder = std::getenv("PXQ_KILL_LOOP_LOADER");
    ASSERT_TRUE(folder) << "run by tests/kill_loops/metric_loader.sh";
    folder_ = folder;
    for (const char* f : {"metricdata/source", "metricdata/processing", "metricdata/done", "metricdata/failed", "handed"})
      fs::create_directories(folder_ + "/" + f);
    auto [conn, err] = appshared::OpenStoreConnection("embedded:" + folder_ + "/store", "webcb", "", "");
    ASSERT_FALSE(err) << err.Text();
    conn_ = conn;
    // The merge key's index, as web-cb's registration ensures it.
    ASSERT_FALSE(appshared::EnsureStoreIndexes(
        conn_, {{"BusinessMetricsDataTemp", "{\"businessmetric\": 1, \"countrycode\": 1, \"period\": 1}"}}));
    base_ = std::make_shared<consoleapp::BaseController>();
    base_->Ctx = orm::New(conn_);
    base_->BusinessMetricDataPATH = folder_ + "/metricdata";
    base_->RowsPerWrite = 10;  // many writes per file, so that kills fall inside files
  }
  void TearDown() override {
    base_.reset();
    if (conn_) conn_->Close();
  }

  std::string Folder(const std::string& which) const { return folder_ + "/metricdata/" + which; }
  std::string Handed() const { return folder_ + "/handed"; }
  static int LinesOf(int k) { return 150 + (k * 37) % 250; }

  // The files handed over so far, by number: each is written whole into the handed folder (a rename),
  // then linked into the source folder; the loader moves it by renames and links, so the handed copy's
  // link count tells whether it reached the source folder.
  std::set<int> HandedFiles() const {
    std::set<int> out;
    for (const auto& e : fs::directory_iterator(Handed()))
      if (e.path().extension() == ".csv") out.insert(std::atoi(e.path().stem().string().c_str() + 1));
    return out;
  }
  std::string HandedPath(int k) const { return Handed() + "/f" + std::to_string(k) + ".csv"; }
  // Links every handed file that a kill kept from the source folder; a file written in part was never
  // handed over and goes.
  void Deliver() const {
    for (const auto& e : fs::directory_iterator(Handed()))
      if (e.path().extension() == ".part") fs::remove(e.path());
    for (int k : HandedFiles())
      if (fs::hard_link_count(HandedPath(k)) == 1)
        fs::create_hard_link(HandedPath(k), Folder("source") + "/f" + std::to_string(k) + ".csv");
  }
  void HandOver(int k) const {
    std::string text = "PERIOD,METRIC,REGION,COUNTRY,COUNTRY_CODE,VALUE\n";
    for (int i = 0; i < LinesOf(k); ++i)
      text += "01-Mar-18,M" + std::to_string(k) + ",Asia,C" + std::to_string(i) + ",C" + std::to_string(i) + "," +
              std::to_string(k * 10000 + i) + "\n";
    const std::string part = Handed() + "/f" + std::to_string(k) + ".part";
    std::ofstream(part, std::ios::binary) << text;
    fs::rename(part, HandedPath(k));
    fs::create_hard_link(HandedPath(k), Folder("source") + "/f" + std::to_string(k) + ".csv");
  }
  void RunLoader() {
    consoleapp::BusinessMetricsData extract;
    extract.Extract(base_);
    consoleapp::MergePOCFile merge;
    merge.MergeFile(base_);
  }
  template <class T>
  std::vector<T> All() {
    std::vector<T> rows;
    auto [cur, err] = base_->Ctx->Find(T{});
    EXPECT_FALSE(err) << err.Text();
    if (cur) {
      EXPECT_FALSE(cur->Fetch(&rows, 0, true));
      cur->Close();
    }
    return rows;
  }
  std::vector<std::string> Names(const std::string& which) const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(Folder(which))) out.push_back(e.path().filename().string());
    return out;
  }

  std::string folder_;
  dalven::ConnectionPtr conn_;
  std::shared_ptr<consoleapp::BaseController> base_;
};

TEST_F(LoaderKillLoop, DISABLED_Runs) {
  Deliver();
  const std::set<int> handed = HandedFiles();
  int next = handed.empty() ? 1 : *handed.rbegin() + 1;
  for (int round = 0; round < 400; ++round) {
    for (int j = 0; j < 2; ++j) HandOver(next++);
    RunLoader();
  }
}

TEST_F(LoaderKillLoop, DISABLED_Check) {
  const std::set<int> handed = HandedFiles();
  // As the kill left it: a metric's staged values come from one file loaded whole, so there are never
  // more than its lines, each key once; no staged value of a file whose rows are still being loaded.
  std::set<std::string> loading;
  for (const auto& p : All<webcb::loader::BusinessMetricsDataPoolModel>())
    if (p.Loading) loading.insert(p.Metric);
  std::map<std::string, std::set<std::string>> staged;
  size_t stagedRows = 0;
  auto readStaged = [&] {
    staged.clear();
    stagedRows = 0;
    for (const auto& r : All<webcb::loader::BusinessMetricsDataTempModel>()) {
      EXPECT_TRUE(staged[r.BusinessMetric].insert(r.CountryCode).second)
          << "a staged value twice: " << r.BusinessMetric << " " << r.CountryCode;
      ++stagedRows;
    }
  };
  readStaged();
  for (const auto& [metric, codes] : staged) {
    const int k = std::atoi(metric.c_str() + 1);
    ASSERT_TRUE(handed.count(k)) << metric;
    EXPECT_LE(codes.size(), static_cast<size_t>(LinesOf(k))) << metric;
    EXPECT_FALSE(loading.count(metric)) << metric << ": values staged from a file not loaded whole";
  }

  // The next run: every file handed over ends loaded whole (or failed), nothing is left behind.
  const size_t inProcessing = Names("processing").size();
  size_t poolRows = 0;
  for (const auto& p : All<webcb::loader::BusinessMetricsDataPoolModel>()) poolRows += p.Loading ? 1 : 0;
  Deliver();
  RunLoader();
  EXPECT_TRUE(Names("source").empty());
  EXPECT_TRUE(Names("processing").empty()) << Names("processing").size() << " files left in processing";
  EXPECT_TRUE(All<webcb::loader::BusinessMetricsDataPoolModel>().empty()) << "rows left in the pool";
  const size_t failed = Names("failed").size();
  EXPECT_EQ(Names("done").size() + failed, handed.size());
  EXPECT_EQ(failed, 0u) << "no file of the loop has a reason to fail";
  readStaged();
  for (int k : handed)
    EXPECT_EQ(staged["M" + std::to_string(k)].size(), static_cast<size_t>(LinesOf(k))) << "file " << k << " in part";
  for (const auto& r : All<webcb::loader::BusinessMetricsDataTempModel>()) {
    const int k = std::atoi(r.BusinessMetric.c_str() + 1);
    const int i = std::atoi(r.CountryCode.c_str() + 1);
    EXPECT_EQ(r.ActualYTD, k * 10000 + i) << r.BusinessMetric << " " << r.CountryCode;
  }
  if (HasFailure()) return;  // the folders stay as they are for a look
  std::printf("kill loop check: the kill left %zu files in processing and %zu pool rows of files loaded in part; "
              "%zu files handed over, %zu staged values, all whole\n",
              inProcessing, poolRows, handed.size(), stagedRows);

  // A fresh start for the next round.
  for (const char* t : {"BusinessMetricsDataTemp", "BusinessMetricsDataPool", "BusinessMetricsDataPoolLogs"}) {
    auto q = conn_->NewQuery()->From(t)->Delete();
    ASSERT_FALSE(q->Exec());
    q->Close();
  }
  for (const char* f : {"done", "failed"})
    for (const auto& name : Names(f)) fs::remove(Folder(f) + "/" + name);
  for (int k : handed) fs::remove(HandedPath(k));
}

}  // namespace
}  // namespace consoleapp_test
