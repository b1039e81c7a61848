// The fixture of web-cb's metric upload suites: the account with the upload right, the region master
// and categories of the upload years, the template workbooks filled with openpyxl as a person fills
// them, and the multipart form sender.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "apps/shared/store_reads.h"
#include "apps/web-cb/models/access.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "webcb_scorecard/scorecard_support.h"
#include "workbook_check/workbook_check.h"

namespace webcb_scorecard_test {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

namespace fs = std::filesystem;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

inline constexpr double kMarker = 130895111188.0;

// One cell a person sets: a number, a text or nothing.
struct Edit {
  std::string cell;
  Value value;  // nil clears the cell, kGone removes it (the row then ends before it)
};
inline const Value kGone("<gone>");

inline std::string ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary);
  out << bytes;
}

// The workbook at `in` with the edits made by openpyxl, as bytes.
inline std::string FillWithOpenpyxl(const fs::path& in, const std::vector<Edit>& edits) {
  const fs::path dir = fs::temp_directory_path() / ("pxq-fill-" + toolkit::ObjectId::New().Hex());
  fs::create_directories(dir);
  List list;
  for (const auto& e : edits) list.push_back(Value(List{Value(e.cell), e.value}));
  WriteBytes(dir / "edits.json", toolkit::Jsonify(Value(list)));
  WriteBytes(dir / "fill.py",
             "import json, sys, openpyxl\n"
             "wb = openpyxl.load_workbook(sys.argv[1])\n"
             "ws = wb.worksheets[0]\n"
             "for cell, value in json.load(open(sys.argv[3])):\n"
             "    if value == '<gone>':\n"
             "        c = ws[cell]\n"
             "        del ws._cells[(c.row, c.column)]\n"
             "    else:\n"
             "        ws[cell].value = value\n"
             "wb.save(sys.argv[2])\n");
  const std::string cmd = "/usr/bin/python3 " + (dir / "fill.py").string() + " '" + in.string() + "' " +
                          (dir / "out.xlsx").string() + " " + (dir / "edits.json").string();
  const int rc = std::system(cmd.c_str());
  EXPECT_EQ(rc, 0) << cmd;
  std::string bytes = ReadBytes(dir / "out.xlsx");
  fs::remove_all(dir);
  return bytes;
}

class MetricUpload : public ScorecardServer {
 protected:
  void SetUp() override {
    ScorecardServer::SetUp();
    REQUIRE_OPENPYXL();
    GrantUploader();
    folder_ = base_->UploadMetricPath;
    std::error_code ec;
    fs::remove_all(folder_, ec);
    fs::create_directories(folder_);
    // Blocks: GLOBAL, Canada, USA, AME TOTAL, Singapore, ASA TOTAL.
    SetRegions({{"AME", "Canada", "CA"}, {"AME", "USA", "US"}, {"ASA", "Singapore", "SG"}});
    Clear("BusinessMetricsData");
    for (int y : {2017, 2018}) Clear("cb_" + std::to_string(y) + "_BusinessDriverL1");
    webcb::BusinessMetric deposits = Metric("BM1", "BM17");
    deposits.DataPoint = "Deposits";
    deposits.Description = "All\ndeposits ";
    webcb::BusinessMetric share = Metric("BM2");
    share.DataPoint = " Share ";
    share.MetricType = "PERCENTAGE";
    webcb::BusinessMetric loans = Metric("BM3");
    loans.DataPoint = "Loans";
    SaveCategory(2018, Category(4, 1, {deposits, share, loans}));
    webcb::BusinessMetric before = Metric("BM17");
    before.DataPoint = "Deposits";
    SaveCategory(2017, Category(9, 1, {before}));
    // The summary drivers the upload's remapping fills: one row per category of 2018.
    Clear("cb_2018_SummaryBusinessDriver");
    SaveDriver("C4");
    Clear("cb_2019_BusinessDriverL1");
  }

  static void SaveDriver(const std::string& parent) {
    webcb::SummaryBusinessDriverModel row;
    row.Id = toolkit::ObjectId::New();
    row.Idx = "D" + parent;
    row.Name = "Driver of " + parent;
    row.Parentid = parent;
    auto q = Store()->NewQuery()->From("cb_2018_SummaryBusinessDriver")->Save();
    auto err = q->Exec(M{{"data", Value(&row)}});
    q->Close();
    if (err) throw std::runtime_error(err.Text());
  }

  static void GrantUploader() {
    static bool granted = false;
    if (granted) return;
    granted = true;
    AddAccount("uploader", {"CB_UPLOADER"});
    webcb::AccessibilityModel row;
    row.ID = toolkit::ObjectId::New();
    row.RoleID = "CB_UPLOADER";
    row.AccessID = "METRICUPLOAD";
    row.AllowStatus = true;
    row.Global.Read = true;
    row.Global.Upload = true;
    if (auto err = base_->AclCtx->Save(row)) throw std::runtime_error(err.Text());
  }
  static Browser& Uploader() {
    static Browser b = Login("uploader");
    return b;
  }

  // A template workbook of the metrics (their data points) written by the template route.
  static fs::path Template(const std::string& option, const std::vector<std::string>& dataPoints,
                           const std::string& date = "Mar 2018", const std::string& year = "2018") {
    List metrics;
    for (const auto& d : dataPoints) metrics.push_back(Value(M{{"datapoint", d}, {"metricId", "x"}}));
    M body{{"BusinessName", Value(List{Value("Retail")})}, {"DownloadOption", option},
           {"BmName", Value(metrics)},                    {"Date", date},
           {"SCYear", year}};
    Answer a = Post(Uploader(), "/web-cb/scorecard/getbmfiletemplatemultiple", toolkit::Jsonify(Value(body)));
    EXPECT_TRUE(a.json.IsMap() && !a.json.AsM().Get("IsError").Bool()) << a.body;
    return fs::path(base_->TemplatePath) / (a.json.IsMap() ? a.json.AsM().GetString("Data") : std::string());
  }

  static Answer Send(Browser& b, const std::string& route, const std::string& bytes, const std::string& filename,
                     const std::vector<std::pair<std::string, std::string>>& values = {{"date", "201803"},
                                                                                       {"downloadOption", "owner"},
                                                                                       {"SCYear", "2018"}}) {
    http_test_client::Form form;
    form.values = values;
    if (!filename.empty()) form.files = {{"file", filename, bytes}};
    return PostMultipart(b, "/web-cb/scorecard/" + route, form);
  }

  std::vector<std::string> StoredFiles() const {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder_)) out.push_back(e.path().lexically_relative(folder_));
    return out;
  }
  static M Json(const Answer& a) { return a.json.IsMap() ? a.json.AsM() : M(); }
  static bool IsError(const Answer& a) { return Json(a).Get("IsError").Bool(); }
  static std::string Message(const Answer& a) { return Json(a).GetString("Message"); }
  static M DataOf(const Answer& a) {
    Value d = Json(a).Get("Data");
    return d.IsMap() ? d.AsM() : M();
  }

  static void Published(const std::string& metric, int year, int month) {
    webcb::BusinessMetricsDataModel r = Row("BMX", "GLOBAL", year, month, 1);
    r.BusinessMetric = metric;
    SaveRow(r);
  }

  // Records the stored workbook on the metric of the year's (only) category as the upload does.
  static void Record(int year, const std::string& bmid, const std::string& stored, int64_t monthYear) {
    const std::string table = "cb_" + std::to_string(year) + "_BusinessDriverL1";
    std::vector<webcb::BusinessDriverL1Model> categories;
    ASSERT_FALSE(appshared::ReadAll(Store()->NewQuery()->From(table), &categories));
    ASSERT_EQ(categories.size(), 1u);
    webcb::BusinessDriverL1Model& c = categories.front();
    for (auto& m : c.BusinessMetric)
      if (m.Id == bmid) {
        webcb::MetricFile f;
        f.FileName = stored;
        f.OriginalFileName = "book.xlsx";
        f.MonthYear = monthYear;
        f.UploaderName = "uploader";
        m.MetricFiles.push_back(f);
      }
    SaveCategory(year, c);
  }

  std::string folder_;
};

}  // namespace webcb_scorecard_test
