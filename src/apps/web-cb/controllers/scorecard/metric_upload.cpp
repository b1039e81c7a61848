// The metric upload form, the two checks for months already published, and the extraction of one key
// metric's rows from a stored owner or finance workbook.
#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "apps/shared/avoid_panic.h"
#include "apps/shared/metric_upload.h"
#include "apps/shared/scorecard_rules.h"
#include "apps/shared/store_reads.h"
#include "apps/web-cb/controllers/scorecard/metric_rows.h"
#include "apps/web-cb/controllers/scorecard/scorecard_controller.h"
#include "apps/web-cb/controllers/stagingarea/staging_area_controller.h"
#include "apps/web-cb/helper/helper.h"
#include "apps/web-cb/models/masters.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/date_format.h"
#include "toolkit/time.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"
#include "xlsx/cell_name.h"
#include "xlsx/reader.h"

namespace webcb::controllers {

namespace {

using toolkit::Value;

const char* const kUploadValueRows = "BusinessMetricsData";


// The scorecard year of "SCYear"; the server's current year when the text is not a year.
int CheckedYear(const std::string& scYear) {
  if (scorecard::DigitsOnly(scYear) && scYear.size() <= 4) {
    const int y = std::stoi(scYear);
    if (y >= 1) return y;
  }
  return toolkit::Time::NowUTC().Civil().year;
}

}  // namespace

std::pair<toolkit::Error, toolkit::M> ScorecardController::uploadTemplate(wefta::WebContext& k) const {
  return appshared::ReadMetricUploadForm(
      k, appshared::MetricUploadForm{Base->UploadMetricPath, helper::UploadMaxBytes(), {"date", "downloadOption", "SCYear"}});
}

std::string ScorecardController::getChainID(const std::string& bmid, int64_t from, int64_t to) const {
  return StagingAreaController(Base).getChain(bmid, from, to).first;
}

std::pair<std::vector<toolkit::M>, toolkit::Error> ScorecardController::ExtractMetrics(
    wefta::WebContext& k, const std::string& bmid, const std::string& metricType, const std::string& fileName,
    const std::string& variant, int64_t scYear, const std::string& dataMonth) const {
  return ExtractMetricRows(scorecard::SessionUserOrAdmin(k), bmid, metricType, fileName, variant, scYear, dataMonth);
}

std::pair<std::vector<toolkit::M>, toolkit::Error> ScorecardController::ExtractMetricRows(
    const std::string& user, const std::string& bmid, const std::string& metricType, const std::string& fileName,
    const std::string& variant, int64_t scYear, const std::string& dataMonth) const {
  const dalven::ConnectionPtr conn = Base->Ctx ? Base->Ctx->Connection : nullptr;
  if (!conn) return {{}, toolkit::Error("No connection")};
  appshared::RegionLookups lookups;
  if (auto err = scorecard::LoadRegionLookups(conn, &lookups)) return {{}, err};

  int dataYear = 0, dataMonthNumber = 0;
  if (dataMonth.size() != 6 || !scorecard::ReadMonthYear(dataMonth, &dataYear, &dataMonthNumber))
    return {{}, toolkit::Error(scorecard::kInvalidDataMonth)};

  webcb::BusinessDriverL1Model category;
  if (auto err = appshared::ReadOne(conn, Base->SCTableName(scYear, "BusinessDriverL1"),
                                    {dalven::Eq("businessmetric.id", bmid)}, &category))
    return {{}, err};
  const webcb::BusinessMetric* metric = nullptr;
  for (const auto& m : category.BusinessMetric)
    if (m.Id == bmid) {
      metric = &m;
      break;
    }
  if (!metric) return {{}, toolkit::Error("Not found")};
  const webcb::MetricFile* file = nullptr;
  for (const auto& f : metric->MetricFiles)
    if (f.FileName == fileName) {
      file = &f;
      break;
    }
  // Without the file's entry the workbook is the folder itself, which the reader refuses.
  std::string stored;
  int fileYear = 0, rowMonth = 1;
  if (file && file->MonthYear != 0) {
    if (!scorecard::ReadMonthYear(std::to_string(file->MonthYear), &fileYear, &rowMonth))
      return {{}, toolkit::Error(scorecard::kInvalidDataMonth)};
    stored = fileName;
  }
  scorecard::OpenedSheet opened = scorecard::OpenFirstSheet(Base->UploadMetricPath, stored);
  if (!opened.failure.empty()) return {{}, toolkit::Error(opened.failure)};

  scorecard::ExtractInput in;
  in.metric = metric;
  in.categoryId = category.Id;
  in.metricType = metricType;
  in.owner = variant == "owner";
  in.scYear = scYear;
  in.rowYear = dataYear;
  in.rowMonth = rowMonth;
  in.user = user;
  in.chain = getChainID(bmid, scYear, dataYear);
  std::vector<toolkit::M> rows;
  if (auto err = scorecard::ExtractFromSheet(opened.sheet, lookups, in, &rows)) return {{}, err};
  return {std::move(rows), toolkit::Error()};
}

namespace {

// Both checks: the session and the upload right, the form, the stored workbook's first sheet, the
// earlier uploads looked up by `compare`, the stored workbook removed, and the answer with the question
// when something was found. A workbook the reader refuses is removed too.
template <class Compare>
Value RunUploadCheck(const ScorecardController& c, wefta::WebContext& k, Compare compare, const char* question) {
  return appshared::AvoidPanic([&]() -> toolkit::Value {
    const BaseController& base = *c.Base;
    auto guard = base.LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = base.RequireRight(k, "METRICUPLOAD", Right::Upload);
    if (!gate) return gate.Answer;
    auto [ferr, fields] = c.uploadTemplate(k);
    if (ferr) return Value(base.ErrorResultInfo(ferr.Text()));
    const std::string name = appshared::UploadFieldText(fields, "file");
    scorecard::OpenedSheet opened = scorecard::OpenUploadedSheet(base.UploadMetricPath, name);
    if (!opened.failure.empty()) return Value(base.ErrorResultInfo(opened.failure));
    const dalven::ConnectionPtr conn = base.Ctx ? base.Ctx->Connection : nullptr;
    if (!conn) return Value(base.ErrorResultInfo("The published metric values could not be read"));
    toolkit::M exist;
    if (auto err = compare(conn, opened.sheet, fields, &exist)) {
      base.WriteLog(Value("Metric upload check: the published values could not be read: " + err.Text()));
      return Value(base.ErrorResultInfo("The published metric values could not be read"));
    }
    std::error_code ec;
    if (!std::filesystem::remove(base.UploadMetricPath + "/" + name, ec) || ec)
      return Value(base.ErrorResultInfo("The uploaded workbook could not be removed"));
    if (exist.Len() == 0) return Value(base.SetResultInfo(false, "", Value(toolkit::M{{"payload", Value(fields)}})));
    return Value(base.SetResultInfo(false, appshared::EarlierUploadQuestion(exist, question),
                                    Value(toolkit::M{{"exist", Value(exist)}, {"payload", Value(fields)}})));
  });
}

}  // namespace

toolkit::Value ScorecardController::CheckUploadMetrics(wefta::WebContext& k) {
  auto compare = [](const dalven::ConnectionPtr& conn, const xlsx::SheetView& sheet, const toolkit::M& fields,
                    toolkit::M* exist) {
    return appshared::OwnerEarlierUploads(conn, kUploadValueRows, sheet, appshared::UploadFieldText(fields, "date"), exist);
  };
  return RunUploadCheck(*this, k, compare, appshared::kOwnerUploadedQuestion);
}

toolkit::Value ScorecardController::CheckUploadFinanceMetrics(wefta::WebContext& k) {
  // The months of the uploaded scorecard year are compared (the workbook's year).
  auto compare = [](const dalven::ConnectionPtr& conn, const xlsx::SheetView& sheet, const toolkit::M& fields,
                    toolkit::M* exist) {
    return appshared::FinanceEarlierUploads(conn, kUploadValueRows, sheet, CheckedYear(appshared::UploadFieldText(fields, "SCYear")),
                                            exist);
  };
  return RunUploadCheck(*this, k, compare, appshared::kFinanceUploadedQuestion);
}

}  // namespace webcb::controllers
