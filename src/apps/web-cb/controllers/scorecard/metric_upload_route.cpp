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
#include "apps/shared/upload_rows.h"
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

}  // namespace

std::pair<toolkit::Error, std::vector<toolkit::M>> ScorecardController::multiSheetProcess(
    wefta::WebContext& k, const toolkit::M& fields, std::vector<webcb::BusinessDriverL1Model>& categories,
    const xlsx::SheetView& sheet, const std::string& scYear, const std::string& dataMonth,
    appshared::UploadRowNotes* notes) const {
  const int64_t year = appshared::UploadWholeNumber(scYear);
  const std::string variant = appshared::UploadFieldText(fields, "downloadOption");
  const bool owner = variant == "owner";
  const std::string monthText = appshared::UploadMonthText(dataMonth);
  const std::string originalFile = appshared::UploadFieldText(fields, "original-file");
  const std::string user = scorecard::SessionUserOrAdmin(k);
  const dalven::ConnectionPtr conn = Base->Ctx ? Base->Ctx->Connection : nullptr;
  if (!conn) return {toolkit::Error("No connection"), {}};

  // The rows top to bottom, up to the first one a check refuses. Each turn to a key metric of the year
  // records the workbook on that metric, saves its whole category and extracts the metric's rows before
  // the next row is looked at, so a reading that stops keeps exactly the entries made before it.
  const std::string table = Base->SCTableName(year, "BusinessDriverL1");
  std::vector<toolkit::M> results;
  bool prepared = false;
  appshared::RegionLookups lookups;
  scorecard::SheetRowIndex index;
  int dataYear = 0, dataMonthNumber = 0;
  appshared::UploadRowChecks checks{variant, monthText, originalFile, scYear};
  toolkit::Error err = appshared::WalkUploadRows(sheet, checks, categories, [&](size_t c, size_t i) -> toolkit::Error {
    webcb::BusinessMetric& m = categories[c].BusinessMetric[i];
    const webcb::MetricFile file = appshared::NewMetricFile<webcb::MetricFile>(fields, user);
    m.MetricFiles.push_back(file);
    auto q = conn->NewQuery()
                 ->From(table)
                 ->SetConfig("pooling", Base->Ctx->Pooling())
                 ->SetConfig("multiexec", true)
                 ->Save();
    toolkit::Error serr = q->Exec(toolkit::M{{"data", Value(&categories[c])}});
    q->Close();
    if (serr) {
      Base->WriteLog(Value("Metric upload: the category " + std::to_string(categories[c].Id) +
                           " could not be saved: " + serr.Text()));
      return toolkit::Error("The uploaded workbook could not be recorded on its key metrics");
    }
    auto [rerr, result] = appshared::UploadResultStart(file);
    if (rerr) return rerr;
    // The region master and the sheet's rows are read once, at the first extraction.
    if (!prepared) {
      if (auto lerr = scorecard::LoadRegionLookups(conn, &lookups)) {
        Base->WriteLog(Value("Metric upload: the region master could not be read: " + lerr.Text()));
        return toolkit::Error("The region master could not be read");
      }
      if (!scorecard::ReadMonthYear(dataMonth, &dataYear, &dataMonthNumber) || dataMonth.size() != 6)
        return toolkit::Error(scorecard::kInvalidDataMonth);
      index = scorecard::IndexSheetRows(sheet, owner);
      prepared = true;
    }
    int fileYear = 0, rowMonth = 1;
    if (!scorecard::ReadMonthYear(std::to_string(file.MonthYear), &fileYear, &rowMonth))
      return toolkit::Error(scorecard::kInvalidDataMonth);
    scorecard::ExtractInput in;
    in.metric = &m;
    in.categoryId = categories[c].Id;
    in.metricType = m.MetricType;
    in.owner = owner;
    in.scYear = year;
    in.rowYear = dataYear;
    in.rowMonth = rowMonth;
    in.user = user;
    in.chain = getChainID(m.Id, year, dataYear);
    std::vector<toolkit::M> rows;
    if (auto xerr = scorecard::ExtractFromSheet(sheet, lookups, in, &rows, &index)) return xerr;
    appshared::CompleteUploadResult(result, variant, year, std::move(rows), m.Id, m.DataPoint, m.MetricType);
    results.push_back(std::move(result));
    return toolkit::Error();
  }, notes);
  if (err) return {err, {}};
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
    // What the rows hold that no figure will carry is named in the answer's message.
    appshared::UploadRowNotes notes;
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
      processed = multiSheetProcess(k, fields, categories, opened.sheet, scYear, appshared::UploadFieldText(fields, "date"),
                                    &notes);
    }
    if (processed.first) return Value(Base->ErrorResultInfo(processed.first.Text()));
    // The summary drivers of the uploaded year take the metrics' new entries.
    Value remap = scorecard::ReMappingSummaryBD(*Base, k, year);
    if (const ResultInfo* answer = remap.As<ResultInfo>(); answer && answer->IsError) return remap;
    toolkit::List data;
    data.reserve(processed.second.size());
    for (auto& r : processed.second) data.push_back(Value(std::move(r)));
    return Value(Base->SetResultInfo(false, notes.Text(), Value(std::move(data))));
  });
}

}  // namespace webcb::controllers
