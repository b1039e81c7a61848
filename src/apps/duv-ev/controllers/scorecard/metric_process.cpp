// The staged rows of an upload (ProcessBMData): owner and finance merges with the staged rows, the
// notices and the audit records. The rows come from the stored workbook, extracted again; of what the
// page posts only the key metric, the file and the heading are read.
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>
#include <vector>

#include "apps/duv-ev/controllers/scorecard/metric_upload.h"
#include "apps/duv-ev/controllers/scorecard/scorecard_cells.h"
#include "apps/duv-ev/controllers/scorecard/scorecard_controller.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/duv-ev/models/metric_data.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/date_format.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/record.h"
#include "toolkit/time.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

namespace {

using scorecard::kNotAvailableNumber;
using scorecard::kNotAvailableText;
using toolkit::Value;

// The fixed start of the answer text.
constexpr const char* kProcessPrefix = "5f3c0e9a1b7d4c2e8a6f0b3d9e1c7a42";

struct ProcessRequest {
  std::vector<toolkit::M> Data;
  std::string UploadOptions;
  std::string Key;
  int64_t SCYear = 0;
};
PXQ_RECORD(controllers, ProcessRequest, (Data)(UploadOptions)(Key)(SCYear))

std::string StatusUpper(std::string s) {
  for (auto& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

double RoundSixPlaces(double v) { return std::round(v * 1e6) / 1e6; }

// Saves the staged row or notice under its id.
template <class T>
toolkit::Error SaveProcessed(const BaseController& base, const dalven::ConnectionPtr& conn, const std::string& table, T& row,
                          bool pooling) {
  auto q = conn->NewQuery()->From(table)->SetConfig("multiexec", true);
  if (pooling) q->SetConfig("pooling", base.Ctx ? base.Ctx->Pooling() : false);
  q->Save();
  toolkit::Error err = q->Exec(toolkit::M{{"data", Value(&row)}});
  q->Close();
  return err;
}

void DeleteReplaced(const dalven::ConnectionPtr& conn, const std::string& table, const toolkit::ObjectId& id) {
  auto q = conn->NewQuery()->From(table)->Where(dalven::Eq("_id", Value(id)))->Delete();
  q->Exec(toolkit::M());
  q->Close();
}

}  // namespace

namespace scorecard {

bool FinanceMonthRow(const toolkit::M& x, const std::string& periodKey, bool alpha, const std::string& fileName,
                     duvev::BusinessMetricsDataTempModel* out, toolkit::Error* err) {
  duvev::BusinessMetricsDataTempModel row = duvev::NewBusinessMetricsDataTempModel();
  const toolkit::ObjectId fresh = row.Id;
  if (auto merr = toolkit::MtoStruct(x, &row)) {
    *err = merr;
    return false;
  }
  row.Id = fresh;
  row.Source = fileName;
  const toolkit::Time period = toolkit::String2Date(periodKey, "MMMYYYY");
  const double monthValue = RoundSixPlaces(x.GetFloat64(periodKey));
  const double baseline = RoundSixPlaces(x.GetFloat64("Baseline")), target = RoundSixPlaces(x.GetFloat64("Target"));
  if (!alpha && monthValue == kNotAvailableNumber && baseline == kNotAvailableNumber && target == kNotAvailableNumber)
    return false;
  row.Period = period;
  row.Year = period.UTC().Civil().year;
  if (alpha) {
    row.BudgetStr = x.GetString(periodKey);
    row.BaselineStr = x.GetString("BaselineStr");
    row.TargetStr = x.GetString("TargetStr");
    row.Budget = row.Baseline = row.Target = kNotAvailableNumber;
  } else {
    row.BudgetStr = row.BaselineStr = row.TargetStr = kNotAvailableText;
    row.Budget = monthValue;
    row.Baseline = baseline;
    row.Target = target;
  }
  *out = std::move(row);
  return true;
}

}  // namespace scorecard

std::string ScorecardController::MetricValue(double value) {
  return AvoidPanic([&]() -> std::string {
    if (value == kNotAvailableNumber) return "N/A";
    char buf[512];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    if (ec != std::errc()) return std::to_string(value);
    return std::string(buf, end);
  });
}

std::string ScorecardController::MetricValueStr(const std::string& value) {
  return AvoidPanic([&]() -> std::string { return value == kNotAvailableText ? std::string("N/A") : value; });
}

toolkit::Value ScorecardController::ProcessBMData(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, "METRICUPLOAD", Right::Upload);
    if (!gate) return gate.Answer;
    const std::string key = Base->PageKey(k).value_or("");
    if (Base->Open(key).first.empty()) return Value(Base->ErrorResultInfo("Invalid page key"));
    ProcessRequest req;
    toolkit::Error derr = k.GetPayload(&req);
    Base->Action(k, "Scorecard", "Process Metrics Data",
                 "( " + std::to_string(derr ? 0 : req.Data.size()) + " ) Metrics", "-", "-", "", "");
    if (derr) return Value(Base->ErrorResultInfo(derr.Text()));
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr || !conn) return Value(cerr ? cerr.Text() : std::string("No connection"));
    ConnectionCloser closer{conn};
    const std::string stagedTable = Base->AppTableName(key, "BusinessMetricsDataTemp");
    const std::string noticeTable = Base->AppTableName(key, "BusinessMetricsNotification");
    const std::string categoryTable = Base->SCTableName(req.SCYear, key, "BusinessDriverL1");
    const bool owner = req.UploadOptions == "owner";
    std::string result = kProcessPrefix;

    for (const auto& posted : req.Data) {
      const std::string bmid = posted.GetString("MetricsID");
      const std::string fileName = posted.GetString("FileName");
      Base->Action(k, "Scorecard", "Process Metrics Data", posted.GetString("DataPoint"), "-", "-", "file", fileName);
      result += bmid + "s";

      // The rows: extracted again from the workbook recorded on the key metric, never taken from the post.
      duvev::BusinessDriverL1Model category;
      const duvev::MetricFile* file = nullptr;
      const duvev::BusinessMetric* metric = nullptr;
      if (!bmid.empty() && !ReadOne(conn, categoryTable, {dalven::Eq("businessmetric.id", bmid)}, &category)) {
        for (const auto& m : category.BusinessMetric)
          if (m.Id == bmid) {
            metric = &m;
            for (const auto& f : m.MetricFiles)
              if (!fileName.empty() && f.FileName == fileName) file = &f;
          }
      }
      if (!metric || !file)
        return Value(Base->ErrorResultInfo("The file " + fileName + " is not recorded on the key metric " + bmid));
      auto [rows, xerr] = scorecard::ExtractMetrics(*Base, k, bmid, metric->MetricType, fileName,
                                                    owner ? "owner" : "finance", req.SCYear,
                                                    std::to_string(file->MonthYear), key);
      if (xerr) return Value(Base->ErrorResultInfo(xerr.Text()));
      std::vector<std::string> finCol;
      for (int m = 1; m <= 12; ++m)
        finCol.push_back(toolkit::Date2String(toolkit::Time::Date(int(req.SCYear), m, 1), "MMMYYYY"));

      duvev::BusinessMetricsNotificationModel notice = duvev::NewBusinessMetricsNotificationModel();
      duvev::NullableList<duvev::BusinessMetricsDataTempModel> noticeRows =
          duvev::NullableList<duvev::BusinessMetricsDataTempModel>::Empty();
      std::string id;
      if (!rows.empty()) {
        const toolkit::M& last = rows.back();
        const std::string chain = last.GetString("ChainId"), own = last.GetString("BMId");
        id = !chain.empty() && chain != own ? chain : own;
      }
      std::vector<duvev::BusinessMetricsDataTempModel> staged;
      if (auto err = ReadAll(conn->NewQuery()->From(stagedTable)->Where(dalven::Eq("bmid", id)), &staged))
        return Value(Base->ErrorResultInfo(err.Text()));

      for (const auto& x : rows) {
        const bool alpha = x.GetString("MetricType") == "ABC";
        if (owner) {
          // O1-O9.
          duvev::BusinessMetricsDataTempModel row = duvev::NewBusinessMetricsDataTempModel();
          const toolkit::ObjectId fresh = row.Id;
          if (auto err = toolkit::MtoStruct(x, &row)) return Value(Base->ErrorResultInfo(err.Text()));
          row.Id = fresh;
          row.Source = fileName;
          if (alpha)
            row.ActualYTD = kNotAvailableNumber;
          else
            row.ActualYTDStr = kNotAvailableText;
          auto available = [&] { return alpha ? row.ActualYTDStr != kNotAvailableText : row.ActualYTD != kNotAvailableNumber; };
          if (!available() && row.RAG.empty()) continue;
          std::vector<toolkit::ObjectId> matches;
          for (const auto& s : staged) {
            if (s.CountryCode != row.CountryCode || !s.Period.Equal(row.Period)) continue;
            matches.push_back(s.Id);
            if (alpha) {
              if (row.ActualYTDStr == kNotAvailableText)
                row.ActualYTDStr = s.ActualYTDStr;
              else if (row.ActualYTDStr != s.ActualYTDStr)
                Base->Action(k, "Scorecard", "Update Key Metrics Data ", "YTD Actual", MetricValueStr(s.ActualYTDStr),
                             MetricValueStr(row.ActualYTDStr), "file", fileName);
            } else {
              if (row.ActualYTD == kNotAvailableNumber)
                row.ActualYTD = s.ActualYTD;
              else if (row.ActualYTD != s.ActualYTD)
                Base->Action(k, "Scorecard", "Update Key Metrics Data ", "YTD Actual", MetricValue(s.ActualYTD),
                             MetricValue(row.ActualYTD), "file", fileName);
            }
            if (row.RAG != s.RAG)
              Base->Action(k, "Scorecard", "Update Key Metrics Data ", "RAG", StatusUpper(s.RAG), StatusUpper(row.RAG), "file",
                           fileName);
            if (alpha) {
              row.BaselineStr = s.BaselineStr;
              row.FullYearForecastStr = s.FullYearForecastStr;
              row.TargetStr = s.TargetStr;
              row.BudgetStr = s.BudgetStr;
              row.Baseline = row.FullYearForecast = row.Target = row.Budget = kNotAvailableNumber;
            } else {
              row.BaselineStr = row.FullYearForecastStr = row.TargetStr = row.BudgetStr = kNotAvailableText;
              row.Baseline = s.Baseline;
              row.FullYearForecast = s.FullYearForecast;
              row.Target = s.Target;
              row.Budget = s.Budget;
            }
            row.Actual = s.Actual;
            row.NABudget = s.NABudget;
            if (row.RAG == "0")
              row.RAG.clear();
            else if (row.RAG.empty())
              row.RAG = s.RAG;
          }
          if (matches.empty()) {
            Base->Action(k, "Scorecard", "Add Key Metrics Data ", "YTD Actual", "",
                         alpha ? row.ActualYTDStr : MetricValue(row.ActualYTD), "file", fileName);
            if (!row.RAG.empty())
              Base->Action(k, "Scorecard", "Add Key Metrics Data ", "RAG", "", StatusUpper(row.RAG), "file", fileName);
            row.BudgetStr = row.BaselineStr = row.FullYearForecastStr = row.TargetStr = kNotAvailableText;
            row.Budget = row.Baseline = row.FullYearForecast = row.Target = row.Actual = kNotAvailableNumber;
            row.NABudget = true;
            if (row.RAG == "0") row.RAG.clear();
          }
          if (available()) noticeRows.push_back(row);
          const std::string chain = x.GetString("ChainId"), own = x.GetString("BMId");
          row.BMId = !chain.empty() && chain != own ? chain : own;
          // The replacement is stored before the rows it replaces go.
          if (auto err = SaveProcessed(*Base, conn, stagedTable, row, true)) return Value(Base->ErrorResultInfo(err.Text()));
          for (const auto& m : matches) DeleteReplaced(conn, stagedTable, m);
          notice.BMId = row.BMId;
          notice.BMName = row.BusinessMetric;
          notice.Period = row.Period;
          notice.Type = "owner";
          notice.Updated_Date = toolkit::Time::Now();
          notice.Updated_By = row.UpdatedBy;
          notice.Source = row.Source;
        } else {
          // F1-F9, one pass per month.
          for (const auto& periodKey : finCol) {
            duvev::BusinessMetricsDataTempModel row;
            toolkit::Error ferr;
            if (!scorecard::FinanceMonthRow(x, periodKey, alpha, fileName, &row, &ferr)) {
              if (ferr) return Value(Base->ErrorResultInfo(ferr.Text()));
              continue;
            }
            const toolkit::Time period = row.Period;
            std::vector<toolkit::ObjectId> matches;
            for (const auto& s : staged) {
              if (s.CountryCode != row.CountryCode || !s.Period.Equal(period)) continue;
              matches.push_back(s.Id);
              row.Id = s.Id;
              struct Pair {
                const char* what;
                std::string* text;
                double* number;
                const std::string& oldText;
                double oldNumber;
              } pairs[] = {{"Baseline", &row.BaselineStr, &row.Baseline, s.BaselineStr, s.Baseline},
                           {"Target", &row.TargetStr, &row.Target, s.TargetStr, s.Target},
                           {"Budget", &row.BudgetStr, &row.Budget, s.BudgetStr, s.Budget}};
              for (auto& p : pairs) {
                if (alpha) {
                  if (*p.text == kNotAvailableText)
                    *p.text = p.oldText;
                  else if (*p.text != p.oldText)
                    Base->Action(k, "Scorecard", "Update Key Metrics Data ", p.what, MetricValueStr(p.oldText),
                                 MetricValueStr(*p.text), "file", fileName);
                } else {
                  if (*p.number == kNotAvailableNumber) {
                    *p.number = p.oldNumber;
                  } else if (*p.number != p.oldNumber) {
                    Base->Action(k, "Scorecard", "Update Key Metrics Data ", p.what, MetricValue(p.oldNumber),
                                 MetricValue(*p.number), "file", fileName);
                  }
                  *p.text = kNotAvailableText;
                }
              }
              if (alpha) {
                row.ActualYTDStr = s.ActualYTDStr;
                row.FullYearForecastStr = s.FullYearForecastStr;
                row.ActualYTD = row.FullYearForecast = kNotAvailableNumber;
              } else {
                row.ActualYTD = s.ActualYTD;
                row.FullYearForecast = s.FullYearForecast;
                row.ActualYTDStr = row.FullYearForecastStr = kNotAvailableText;
              }
              row.Actual = s.Actual;
              row.NAActual = s.NAActual;
              row.RAG = row.RAG == "0" ? std::string() : s.RAG;
            }
            if (matches.empty()) {
              row.Actual = 0;
              row.NAActual = true;
              row.RAG.clear();
              row.ActualYTD = row.FullYearForecast = kNotAvailableNumber;
              row.ActualYTDStr = row.FullYearForecastStr = kNotAvailableText;
              Base->Action(k, "Scorecard", "Add Key Metrics Data ", "Baseline", "",
                           alpha ? row.BaselineStr : MetricValue(row.Baseline), "file", fileName);
              Base->Action(k, "Scorecard", "Add Key Metrics Data ", "Target", "",
                           alpha ? row.TargetStr : MetricValue(row.Target), "file", fileName);
              Base->Action(k, "Scorecard", "Add Key Metrics Data ", "Budget", "",
                           alpha ? row.BudgetStr : MetricValue(row.Budget), "file", fileName);
            }
            if (alpha ? row.BudgetStr != kNotAvailableText : row.Budget != kNotAvailableNumber) noticeRows.push_back(row);
            if (auto err = SaveProcessed(*Base, conn, stagedTable, row, false))
              return Value(Base->ErrorResultInfo(err.Text()));
            for (const auto& m : matches)
              if (!(m == row.Id)) DeleteReplaced(conn, stagedTable, m);
            notice.BMId = row.BMId;
            notice.BMName = row.BusinessMetric;
            notice.Period = toolkit::Time();
            notice.Type = "finance";
            notice.Updated_Date = toolkit::Time::Now();
            notice.Updated_By = row.UpdatedBy;
            notice.Source = row.Source;
          }
        }
      }
      if (!notice.BMId.empty()) {
        notice.BMData = noticeRows;
        if (auto err = SaveProcessed(*Base, conn, noticeTable, notice, true))
          return Value(Base->ErrorResultInfo(err.Text()));
      }
    }
    for (auto& c : result) c = char(std::tolower(static_cast<unsigned char>(c)));
    return Value(Base->SetResultInfo(false, "", Value(result)));
  });
}

}  // namespace duvev::controllers
