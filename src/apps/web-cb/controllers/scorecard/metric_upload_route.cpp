// The metric workbook upload (UploadMetricsTemplate): the workbook stored, recorded on every key metric
// its rows name, and each such metric's rows extracted from the one reading of the workbook.
#include <algorithm>
#include <charconv>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "apps/shared/avoid_panic.h"
#include "apps/shared/metric_upload.h"
#include "apps/shared/store_reads.h"
#include "apps/web-cb/controllers/scorecard/category_locks.h"
#include "apps/web-cb/controllers/scorecard/metric_rows.h"
#include "apps/web-cb/controllers/scorecard/scorecard_config.h"
#include "apps/web-cb/controllers/scorecard/scorecard_controller.h"
#include "dalven/query.h"
#include "toolkit/date_format.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"
#include "xlsx/reader.h"

namespace webcb::controllers {

namespace {

using toolkit::Value;

// A run of rows naming one key metric: where the metric sits and the file entry it was given.
struct UploadTurn {
  size_t category = 0, metric = 0;
  webcb::MetricFile file;
};

}  // namespace

std::pair<toolkit::Error, std::vector<toolkit::M>> ScorecardController::multiSheetProcess(
    wefta::WebContext& k, const toolkit::M& fields, std::vector<webcb::BusinessDriverL1Model>& categories,
    const xlsx::SheetView& sheet, const std::string& scYear, const std::string& dataMonth) const {
  const int64_t year = appshared::UploadWholeNumber(scYear);
  const std::string variant = appshared::UploadFieldText(fields, "downloadOption");
  const bool owner = variant == "owner";
  const std::string monthText = appshared::UploadMonthText(dataMonth);
  const std::string originalFile = appshared::UploadFieldText(fields, "original-file");
  const std::string user = scorecard::SessionUserOrAdmin(k);
  const dalven::ConnectionPtr conn = Base->Ctx ? Base->Ctx->Connection : nullptr;
  if (!conn) return {toolkit::Error("No connection"), {}};

  // The rows top to bottom, up to the first one a check refuses: every turn to a key metric of the year
  // records the workbook on that metric.
  std::vector<UploadTurn> turns;
  std::vector<size_t> touched;  // categories given an entry, in the order of their first one
  toolkit::Error rowError;
  std::string last;
  for (int r = 1; r < sheet.RowCount(); ++r) {
    xlsx::RowView row = sheet.Row(r);
    if (row.Size() < 3) continue;
    if (std::string refusal =
            appshared::UploadRowRefusal(variant, row.Cell(1).Text(), monthText, originalFile, scYear);
        !refusal.empty()) {
      rowError = toolkit::Error(refusal);
      break;
    }
    const std::string text = row.Cell(owner ? 2 : 1).Text();
    if (text == last) continue;
    bool matched = false;
    for (size_t c = 0; c < categories.size() && !matched; ++c) {
      auto& metrics = categories[c].BusinessMetric;
      for (size_t i = 0; i < metrics.size() && !matched; ++i) {
        if (appshared::TrimBlanks(metrics[i].DataPoint) != text) continue;
        matched = true;
        UploadTurn turn;
        turn.category = c;
        turn.metric = i;
        turn.file.FileName = appshared::UploadFieldText(fields, "file");
        turn.file.OriginalFileName = originalFile;
        turn.file.MonthYear = appshared::UploadWholeNumber(appshared::UploadFieldText(fields, "date"));
        turn.file.UploadedAt = toolkit::Time::Now();
        turn.file.UploaderName = user;
        metrics[i].MetricFiles.push_back(turn.file);
        if (std::find(touched.begin(), touched.end(), c) == touched.end()) touched.push_back(c);
        turns.push_back(std::move(turn));
        last = text;
      }
    }
  }

  // One save per category given entries; a refused row keeps what was recorded before it.
  const std::string table = Base->SCTableName(year, "BusinessDriverL1");
  for (size_t c : touched) {
    auto q = conn->NewQuery()
                 ->From(table)
                 ->SetConfig("pooling", Base->Ctx->Pooling())
                 ->SetConfig("multiexec", true)
                 ->Save();
    toolkit::Error err = q->Exec(toolkit::M{{"data", Value(&categories[c])}});
    q->Close();
    if (err) {
      Base->WriteLog(Value("Metric upload: the category " + std::to_string(categories[c].Id) +
                           " could not be saved: " + err.Text()));
      return {toolkit::Error("The uploaded workbook could not be recorded on its key metrics"), {}};
    }
  }
  if (rowError) return {rowError, {}};

  // Each turn's rows, from the one reading of the workbook and of the region master.
  std::vector<toolkit::M> results;
  if (turns.empty()) return {toolkit::Error(), results};
  appshared::RegionLookups lookups;
  if (auto err = scorecard::LoadRegionLookups(conn, &lookups)) {
    Base->WriteLog(Value("Metric upload: the region master could not be read: " + err.Text()));
    return {toolkit::Error("The region master could not be read"), {}};
  }
  int dataYear = 0, dataMonthNumber = 0;
  if (!scorecard::ReadMonthYear(dataMonth, &dataYear, &dataMonthNumber) || dataMonth.size() != 6)
    return {toolkit::Error(scorecard::kInvalidDataMonth), {}};
  const scorecard::SheetRowIndex index = scorecard::IndexSheetRows(sheet, owner);
  toolkit::List finCol;
  for (int m = 1; m <= 12; ++m) finCol.push_back(Value(toolkit::Date2String(toolkit::Time::Date(int(year), m, 1), "MMMYYYY")));
  for (const UploadTurn& turn : turns) {
    const webcb::BusinessMetric& m = categories[turn.category].BusinessMetric[turn.metric];
    int fileYear = 0, rowMonth = 1;
    if (!scorecard::ReadMonthYear(std::to_string(turn.file.MonthYear), &fileYear, &rowMonth))
      return {toolkit::Error(scorecard::kInvalidDataMonth), {}};
    scorecard::ExtractInput in;
    in.metric = &m;
    in.categoryId = categories[turn.category].Id;
    in.metricType = m.MetricType;
    in.owner = owner;
    in.scYear = year;
    in.rowYear = dataYear;
    in.rowMonth = rowMonth;
    in.user = user;
    in.chain = getChainID(m.Id, year, dataYear);
    std::vector<toolkit::M> rows;
    if (auto err = scorecard::ExtractFromSheet(sheet, lookups, in, &rows, &index)) return {err, {}};
    toolkit::M result;
    if (auto err = toolkit::StructToM(Value(&turn.file), &result)) return {err, {}};
    if (variant == "finance") result.Set("finCol", Value(finCol));
    toolkit::List data;
    data.reserve(rows.size());
    for (auto& x : rows) data.push_back(Value(std::move(x)));
    result.Set("DataList", Value(std::move(data)));
    result.Set("MetricsID", Value(m.Id));
    result.Set("DataPoint", Value(m.DataPoint));
    result.Set("MetricType", Value(m.MetricType));
    results.push_back(std::move(result));
  }
  return {toolkit::Error(), results};
}

toolkit::Value ScorecardController::UploadMetricsTemplate(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, "METRICUPLOAD", Right::Upload);
    if (!gate) return gate.Answer;
    Base->Action(k, "Scorecard", "Upload Metrics Data", "", "", "", "", "");
    auto [ferr, fields] = uploadTemplate(k);
    if (ferr) return Value(Base->ErrorResultInfo(ferr.Text()));
    scorecard::OpenedSheet opened =
        scorecard::OpenUploadedSheet(Base->UploadMetricPath, appshared::UploadFieldText(fields, "file"));
    if (!opened.failure.empty()) return Value(Base->ErrorResultInfo(opened.failure));
    const std::string scYear = appshared::UploadFieldText(fields, "SCYear");
    const int64_t year = appshared::UploadWholeNumber(scYear);
    const dalven::ConnectionPtr conn = Base->Ctx ? Base->Ctx->Connection : nullptr;
    if (!conn) return Value(Base->ErrorResultInfo("No connection"));
    std::pair<toolkit::Error, std::vector<toolkit::M>> processed;
    {
      // The entries are appended under the year's category lock, so that uploads at the same time keep
      // each other's entries.
      const std::string table = Base->SCTableName(year, "BusinessDriverL1");
      auto lock = scorecard::CollectionLock(table);
      std::lock_guard<std::mutex> one(*lock);
      std::vector<webcb::BusinessDriverL1Model> categories;
      if (auto err = appshared::ReadAll(conn->NewQuery()->From(table), &categories)) {
        Base->WriteLog(Value("Metric upload: the categories could not be read: " + err.Text()));
        return Value(Base->ErrorResultInfo("The scorecard categories of " + scYear + " could not be read"));
      }
      processed = multiSheetProcess(k, fields, categories, opened.sheet, scYear, appshared::UploadFieldText(fields, "date"));
    }
    if (processed.first) return Value(Base->ErrorResultInfo(processed.first.Text()));
    // The summary drivers of the uploaded year take the metrics' new entries.
    Value remap = scorecard::ReMappingSummaryBD(*Base, k, year);
    if (const ResultInfo* answer = remap.As<ResultInfo>(); answer && answer->IsError) return remap;
    toolkit::List data;
    data.reserve(processed.second.size());
    for (auto& r : processed.second) data.push_back(Value(std::move(r)));
    return Value(Base->SetResultInfo(false, "", Value(std::move(data))));
  });
}

}  // namespace webcb::controllers
