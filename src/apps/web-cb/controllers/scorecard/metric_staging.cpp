// The staging of an upload's rows (ProcessBMData): owner and finance rows merged into the staged rows,
// the audit entries and one notification per key metric. The rows come from the stored workbook,
// extracted again; of what the page posts only the key metric, the file and the heading are read.
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "apps/shared/avoid_panic.h"
#include "apps/shared/metric_staging.h"
#include "apps/shared/metric_upload.h"
#include "apps/shared/scorecard_config.h"
#include "apps/shared/scorecard_rules.h"
#include "apps/shared/store_reads.h"
#include "apps/web-cb/controllers/scorecard/category_locks.h"
#include "apps/web-cb/controllers/scorecard/metric_rows.h"
#include "apps/web-cb/controllers/scorecard/scorecard_controller.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/date_format.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/record.h"
#include "toolkit/time.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace webcb::controllers {

namespace {

using toolkit::Value;

const char* const kStagingRows = "BusinessMetricsDataTemp";
const char* const kStagingNotices = "BusinessMetricsNotification";

struct StagingItem {
  std::string MetricsID;
  std::string FileName;
  std::string DataPoint;
};
PXQ_RECORD(controllers, StagingItem, (MetricsID)(FileName)(DataPoint))

struct StagingRequest {
  std::vector<StagingItem> Data;
  std::string UploadOptions;
  toolkit::Value SCYear;  // a number or its text
};
PXQ_RECORD(controllers, StagingRequest, (Data)(UploadOptions)(SCYear))

// A key metric's id in the staged rows: its chain id when that names another metric, else its own.
std::string StagedIdOf(const toolkit::M& x) {
  const std::string chain = x.GetString("ChainId"), own = x.GetString("BMId");
  return !chain.empty() && chain != own ? chain : own;
}

// web-cb's staging: numeric metrics only; the notice lists a row by the value its upload brought; a
// finance month keeps the staged full-year forecast (neither workbook has a forecast column), so the
// not-available marker an owner row was staged with stays N/A on the metric-validation page.
constexpr appshared::StagingRules kStagingRules{.TextValues = false,
                                                .ListByUploadedValue = true,
                                                .FinanceForecast = true,
                                                .ClearZeroColourWhenAdded = false,
                                                .RoundFinance = false};

// One item's staging: the staged rows of its metric, the writes (each new row saved before the rows it
// replaces are removed), the audit entries and the notice.
class ItemStaging {
 public:
  ItemStaging(const BaseController& base, wefta::WebContext& k, const dalven::ConnectionPtr& conn,
              const std::string& fileName)
      : conn_(conn),
        steps_(
            kStagingRules, fileName, staged_, &notice_,
            [&base, &k, fileName](const char* action, const std::string& what, const std::string& before,
                                  const std::string& after) {
              base.Action(k, "Scorecard", action, what, before, after, "file", fileName);
            },
            [this](webcb::BusinessMetricsDataTempModel&& row, const std::vector<toolkit::ObjectId>& replaced) {
              return Replace(row, replaced);
            },
            [] { return webcb::NewBusinessMetricsDataTempModel(); }) {}

  toolkit::Error ReadStaged(const std::string& id) {
    return appshared::ReadAll(conn_->NewQuery()->From(kStagingRows)->Where(dalven::Eq("bmid", id)), &staged_);
  }

  toolkit::Error Owner(const toolkit::M& x) { return steps_.Owner(x); }
  toolkit::Error Finance(const toolkit::M& x, const std::string& monthKey) { return steps_.Finance(x, monthKey); }

  // The notice of the item, when a row was staged.
  toolkit::Error SaveNotice() {
    if (notice_.BMId.empty()) return {};
    auto q = conn_->NewQuery()->From(kStagingNotices)->Save();
    toolkit::Error err = q->Exec(toolkit::M{{"data", Value(&notice_)}});
    q->Close();
    return err;
  }

 private:
  // Saves the row, then removes the staged rows it replaces: a failed save leaves the month's staged rows
  // as they were.
  toolkit::Error Replace(webcb::BusinessMetricsDataTempModel& row, const std::vector<toolkit::ObjectId>& replaced) {
    {
      auto q = conn_->NewQuery()->From(kStagingRows)->Save();
      toolkit::Error err = q->Exec(toolkit::M{{"data", Value(&row)}});
      q->Close();
      if (err) return err;
    }
    if (replaced.empty()) return {};
    toolkit::List gone;
    for (const auto& id : replaced) gone.push_back(Value(id));
    auto del = conn_->NewQuery()->From(kStagingRows)->Where({dalven::InList("_id", gone)})->Delete();
    toolkit::Error err = del->Exec(toolkit::M());
    del->Close();
    return err;
  }

  const dalven::ConnectionPtr& conn_;
  std::vector<webcb::BusinessMetricsDataTempModel> staged_;
  webcb::BusinessMetricsNotificationModel notice_ = Empty(webcb::NewBusinessMetricsNotificationModel());
  appshared::MetricStaging<webcb::BusinessMetricsDataTempModel, webcb::BusinessMetricsNotificationModel> steps_;

  static webcb::BusinessMetricsNotificationModel Empty(webcb::BusinessMetricsNotificationModel n) {
    n.BMData = webcb::NullableList<webcb::BusinessMetricsDataTempModel>::Empty();
    return n;
  }
};

}  // namespace

toolkit::Value ScorecardController::ProcessBMData(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, "METRICUPLOAD", Right::Upload);
    if (!gate) return gate.Answer;
    // The posted results are checked whole before the staging is recorded or anything is read.
    if (std::string fault = appshared::ProcessedMetricsFault(k.JsonBody(), appshared::kMaxKeyMetricsPosted); !fault.empty())
      return Value(Base->ErrorResultInfo(fault));
    StagingRequest req;
    toolkit::Error derr = k.GetPayload(&req);
    Base->Action(k, "Scorecard", appshared::kProcessMetricsAction, appshared::ProcessedMetricsText(derr ? 0 : req.Data.size()),
                 "", "", "", "");
    if (derr) return Value(Base->ErrorResultInfo(derr.Text()));
    const dalven::ConnectionPtr conn = Base->Ctx ? Base->Ctx->Connection : nullptr;
    if (!conn) return Value(Base->ErrorResultInfo("No connection"));
    const bool owner = req.UploadOptions == "owner";
    int64_t year = req.SCYear.IsNumber() ? req.SCYear.Int() : 0;
    if (req.SCYear.IsString() && scorecard::DigitsOnly(req.SCYear.Str()) && req.SCYear.Str().size() <= 4)
      year = std::stoll(req.SCYear.Str());
    const std::string user = scorecard::SessionUserOrAdmin(k);
    const std::string categoryTable = Base->SCTableName(year, "BusinessDriverL1");
    std::vector<std::string> finCol;
    for (int m = 1; m <= 12; ++m)
      finCol.push_back(toolkit::Date2String(toolkit::Time::Date(int(year), m, 1), "MMMYYYY"));
    auto failed = [&](const std::string& what, const toolkit::Error& err) {
      Base->WriteLog(Value("Metric staging: " + what + ": " + err.Text()));
      return Value(Base->ErrorResultInfo("The staged values of " + what + " could not be stored"));
    };

    std::vector<std::string> answered;
    for (const StagingItem& item : req.Data) {
      Base->Action(k, "Scorecard", appshared::kProcessMetricsAction, item.DataPoint, "", "", "file", item.FileName);
      answered.push_back(item.MetricsID);
      // The rows come from the workbook recorded on the key metric, extracted again.
      webcb::BusinessDriverL1Model category;
      const webcb::MetricFile* file = nullptr;
      const webcb::BusinessMetric* metric = nullptr;
      if (!item.MetricsID.empty() && !item.FileName.empty() &&
          !appshared::ReadOne(conn, categoryTable, {dalven::Eq("businessmetric.id", item.MetricsID)}, &category)) {
        for (const auto& m : category.BusinessMetric)
          if (m.Id == item.MetricsID) {
            metric = &m;
            for (const auto& f : m.MetricFiles)
              if (f.FileName == item.FileName) file = &f;
          }
      }
      if (!metric || !file)
        return Value(Base->ErrorResultInfo("The file " + item.FileName + " is not recorded on the key metric " +
                                           item.MetricsID));
      auto [rows, xerr] = ExtractMetricRows(user, metric->Id, metric->MetricType, item.FileName,
                                            owner ? "owner" : "finance", year, std::to_string(file->MonthYear));
      if (xerr) return Value(Base->ErrorResultInfo(xerr.Text()));
      if (rows.empty()) continue;

      const std::string id = StagedIdOf(rows.back());
      auto lock = scorecard::KeyMetricLock(id);
      std::lock_guard<std::mutex> one(*lock);
      ItemStaging staging(*Base, k, conn, item.FileName);
      if (auto err = staging.ReadStaged(id)) return failed(item.DataPoint, err);
      for (const auto& x : rows) {
        if (owner) {
          if (auto err = staging.Owner(x)) return failed(item.DataPoint, err);
          continue;
        }
        for (const auto& monthKey : finCol)
          if (auto err = staging.Finance(x, monthKey)) return failed(item.DataPoint, err);
      }
      if (auto err = staging.SaveNotice()) return failed(item.DataPoint, err);
    }
    return Value(Base->SetResultInfo(false, "", Value(appshared::StagingAnswer(answered))));
  });
}

}  // namespace webcb::controllers
