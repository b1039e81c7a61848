// The scorecard configuration routes of web-cb (key metrics, their order, a category's description and
// the metrics' business drivers) and the summary-driver rebuild. The steps both business applications
// share are apps/shared/scorecard_config.h; every read-change-save of category documents holds the lock
// of its collection (category_locks.h).
#include "apps/web-cb/controllers/scorecard/scorecard_config.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "apps/shared/avoid_panic.h"
#include "apps/shared/scorecard_config.h"
#include "apps/shared/store_reads.h"
#include "apps/web-cb/controllers/base/base_controller.h"
#include "apps/web-cb/controllers/scorecard/category_locks.h"
#include "apps/web-cb/controllers/scorecard/scorecard_controller.h"
#include "apps/web-cb/models/masters.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "toolkit/print.h"
#include "toolkit/record.h"
#include "toolkit/time.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace webcb::controllers {

namespace {

using toolkit::Value;

constexpr const char* kCategoryBase = "BusinessDriverL1";
constexpr const char* kSummaryBase = "SummaryBusinessDriver";
constexpr const char* kStagedRows = "BusinessMetricsDataTemp";
constexpr const char* kScorecardModule = "Scorecard";
constexpr const char* kScorecardRight = "SCORECARD";

struct KeyMetricsPost {
  int Id = 0;
  int64_t SCYear = 0;
  webcb::NullableList<webcb::BusinessMetric> BusinessMetric;
};
PXQ_RECORD(controllers, KeyMetricsPost, (Id)(SCYear)(BusinessMetric))

struct MetricOrderEntry {
  int64_t SectionIndex = 0;
  std::string DataPoint;
  int64_t OrderIndex = 0;
};
PXQ_RECORD(controllers, MetricOrderEntry, (SectionIndex)(DataPoint)(OrderIndex))

struct MetricOrderPost {
  int64_t SCYear = 0;
  std::vector<MetricOrderEntry> NewOrder;
};
PXQ_RECORD(controllers, MetricOrderPost, (SCYear)(NewOrder))

struct CategoryPost {
  webcb::BusinessDriverL1Model BusinessDriver;
  int64_t SCYear = 0;
};
PXQ_RECORD(controllers, CategoryPost, (BusinessDriver)(SCYear))

dalven::ConnectionPtr ConnectionOf(const BaseController& base) {
  return base.Ctx ? base.Ctx->Connection : nullptr;
}

// Saves the record under its id into the table (replacing the stored document or adding it).
template <class T>
toolkit::Error SaveInto(const dalven::ConnectionPtr& conn, const std::string& table, T& row) {
  auto q = conn->NewQuery()->From(table)->Save();
  toolkit::Error err = q->Exec(toolkit::M{{"data", Value(&row)}});
  q->Close();
  return err;
}

toolkit::Error ReadCategoryOf(const dalven::ConnectionPtr& conn, const std::string& table, int id,
                              webcb::BusinessDriverL1Model* out) {
  return appshared::ReadOne(conn, table, {dalven::Eq("_id", id)}, out);
}

// Reads the master category of the id, changes it, sets its update time and saves it back, holding the
// master's lock throughout. The read's or the save's error.
template <class Change>
toolkit::Error ChangeMasterCategory(const dalven::ConnectionPtr& conn, int id, Change change) {
  auto lock = scorecard::CollectionLock(kCategoryBase);
  std::lock_guard<std::mutex> one(*lock);
  webcb::BusinessDriverL1Model category;
  if (auto err = ReadCategoryOf(conn, kCategoryBase, id, &category)) return err;
  change(category);
  category.UpdatedDate = toolkit::Time::Now();
  return SaveInto(conn, kCategoryBase, category);
}

// The category master (the non-yearly "BusinessDriverL1") is where the owner and finance workbooks read
// a key metric's type and decimals: every metric of a saved yearly list enters the master category of
// the same id with its own type and decimals (a new one as a copy without its upload entries; the
// category itself is added when the master lacks it). Metrics the list no longer holds stay in the
// master, which other years' lists may still name. The read's or the save's error.
toolkit::Error KeepMetricFormatsInMaster(const dalven::ConnectionPtr& conn, const webcb::BusinessDriverL1Model& saved) {
  auto lock = scorecard::CollectionLock(kCategoryBase);
  std::lock_guard<std::mutex> one(*lock);
  webcb::BusinessDriverL1Model master;
  if (toolkit::Error err = ReadCategoryOf(conn, kCategoryBase, saved.Id, &master)) {
    if (!appshared::IsNotFound(err)) return err;
    master = saved;
    master.BusinessMetric = webcb::NullableList<webcb::BusinessMetric>::Empty();
  }
  bool changed = false;
  for (const webcb::BusinessMetric& m : saved.BusinessMetric) {
    auto held = std::find_if(master.BusinessMetric.begin(), master.BusinessMetric.end(),
                             [&](const webcb::BusinessMetric& x) { return x.Id == m.Id; });
    if (held == master.BusinessMetric.end()) {
      webcb::BusinessMetric entry = m;
      entry.MetricFiles = webcb::NullableList<webcb::MetricFile>::Empty();
      master.BusinessMetric.push_back(std::move(entry));
      changed = true;
    } else if (held->MetricType != m.MetricType || held->DecimalFormat != m.DecimalFormat) {
      held->MetricType = m.MetricType;
      held->DecimalFormat = m.DecimalFormat;
      changed = true;
    }
  }
  if (!changed) return {};
  master.UpdatedDate = toolkit::Time::Now();
  return SaveInto(conn, kCategoryBase, master);
}

// The part of a data route every configuration route shares: the session gate, JSON output and the
// SCORECARD update right. An answer to return at once, or none.
std::optional<Value> RefuseConfigRequest(const BaseController& base, wefta::WebContext& k) {
  auto guard = base.LoadBase(k);
  if (!guard) return guard.Answer;
  k.Config.OutputType = wefta::OutputJson;
  auto gate = base.RequireRight(k, kScorecardRight, Right::Update);
  if (!gate) return gate.Answer;
  return std::nullopt;
}

}  // namespace

namespace scorecard {

toolkit::Value ReMappingSummaryBD(const BaseController& base, wefta::WebContext&, int64_t year) {
  const dalven::ConnectionPtr conn = ConnectionOf(base);
  if (!conn) return Value(base.ErrorResultInfo("No connection"));
  const std::string summaryTable = base.SCTableName(year, kSummaryBase);
  auto lock = CollectionLock(summaryTable);
  std::lock_guard<std::mutex> one(*lock);

  std::vector<webcb::SummaryBusinessDriverModel> rows;
  if (auto err = appshared::ReadAll(conn->NewQuery()->From(summaryTable), &rows))
    return Value(base.ErrorResultInfo(err.Text()));
  std::vector<webcb::BusinessDriverL1Model> categories;
  if (auto err = appshared::ReadAll(conn->NewQuery()->From(base.SCTableName(year, kCategoryBase)), &categories))
    return Value(base.ErrorResultInfo(err.Text()));
  // A category without a driver row fails the mapping before anything is emptied.
  if (appshared::FillSummaryDrivers(rows, categories) > 0) return Value(base.ErrorResultInfo("Not found"));
  if (!rows.empty()) {
    std::vector<dalven::UnitWrite> unit;
    unit.reserve(rows.size());
    for (auto& row : rows) unit.push_back({dalven::PartSave, summaryTable, Value(&row), {}});
    auto q = conn->NewQuery();
    toolkit::Error err = q->ExecUnit(unit);
    q->Close();
    if (err) return Value(base.ErrorResultInfo(err.Text()));
  }
  return Value(base.SetResultInfo(false, "", {}));
}

toolkit::Error SyncBMToMasterData(const BaseController& base, wefta::WebContext&, webcb::BusinessDriverL1Model category,
                                  const std::string& bmid, const webcb::BusinessMetricsDataModel& value) {
  const dalven::ConnectionPtr conn = ConnectionOf(base);
  if (!conn) return toolkit::Error("No connection");
  auto lock = CollectionLock(kCategoryBase);
  std::lock_guard<std::mutex> one(*lock);
  webcb::BusinessDriverL1Model stored;
  if (!ReadCategoryOf(conn, kCategoryBase, category.Id, &stored)) category = std::move(stored);
  appshared::SyncValueRowIntoMetric(category, bmid, value, toolkit::Time::Now());
  if (auto err = SaveInto(conn, kCategoryBase, category)) {
    toolkit::PrintText("errorrr >>> " + err.Text() + "\n");
    return err;
  }
  return {};
}

}  // namespace scorecard

toolkit::Value ScorecardController::SaveBusinessMetrics(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> toolkit::Value {
    if (auto refused = RefuseConfigRequest(*Base, k)) return *refused;
    if (std::string fault = appshared::KeyMetricsSaveFault(k.JsonBody()); !fault.empty())
      return Value(Base->ErrorResultInfo(fault));
    KeyMetricsPost req;
    if (auto err = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(err.Text()));
    const dalven::ConnectionPtr conn = ConnectionOf(*Base);
    if (!conn) return Value(Base->ErrorResultInfo("No connection"));
    const std::string table = Base->SCTableName(req.SCYear, kCategoryBase);
    webcb::BusinessDriverL1Model category;
    {
      auto lock = scorecard::CollectionLock(table);
      std::lock_guard<std::mutex> one(*lock);
      if (auto err = ReadCategoryOf(conn, table, req.Id, &category)) return Value(Base->ErrorResultInfo(err.Text()));

      std::optional<std::vector<webcb::RegionModel>> regions;
      const std::string user = Base->GetCurrentUsername(k);
      appshared::KeyMetricMergeHooks<webcb::BusinessMetric> hooks;
      hooks.audit = [&](const char* doing, const char* label, const std::string& before, const std::string& after) {
        Base->Action(k, kScorecardModule, doing, label, before, after, "", "");
      };
      hooks.draw = [&] { return Base->GetNextIdSeq("businessmetric"); };
      hooks.seed = [&](const webcb::BusinessMetric& m) -> toolkit::Error {
        if (!regions) {
          std::vector<webcb::RegionModel> master;
          if (auto err = appshared::ReadAll(conn->NewQuery()->From("Region")->Order("Major_Region", "Country"), &master))
            return err;
          regions = std::move(master);
        }
        std::vector<webcb::BusinessMetricsDataTempModel> seeded =
            appshared::SeedKeyMetricRows<webcb::BusinessMetricsDataTempModel>(
                m, req.SCYear, *regions, m.CurrentPeriod, user, [] { return webcb::NewBusinessMetricsDataTempModel(); });
        auto q = conn->NewQuery()->From(kStagedRows)->Insert();
        toolkit::Error err = q->Exec(toolkit::M{{"data", Value(&seeded)}});
        q->Close();
        return err;
      };
      webcb::NullableList<webcb::BusinessMetric> list = webcb::NullableList<webcb::BusinessMetric>::Empty();
      if (auto err = appshared::MergeKeyMetrics(category.BusinessMetric, req.BusinessMetric, hooks, &list))
        return Value(Base->ErrorResultInfo(err.Text()));

      category.BusinessMetric = std::move(list);
      category.UpdatedDate = toolkit::Time::Now();
      toolkit::Error serr = SaveInto(conn, table, category);
      Base->Action(k, kScorecardModule, "Save Changes for Scorecard Key Metrics", "", "", "", "", "");
      if (serr) return Value(Base->ErrorResultInfo(serr.Text()));
    }
    // The master's own lock, taken after the year's is given back.
    if (auto merr = KeepMetricFormatsInMaster(conn, category)) {
      Base->WriteLog(Value("Key metrics: the category master could not take the metrics' formats: " + merr.Text()));
      return Value(Base->ErrorResultInfo("The key metrics were saved, but the category master could not take their "
                                         "type and decimals: the workbooks would show them as numbers without decimals"));
    }
    return scorecard::ReMappingSummaryBD(*Base, k, req.SCYear);
  });
}

toolkit::Value ScorecardController::SaveOrderData(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> toolkit::Value {
    if (auto refused = RefuseConfigRequest(*Base, k)) return *refused;
    Base->Action(k, kScorecardModule, "Order Key Metrics", "", "", "", "", "");
    if (std::string fault = appshared::MetricOrderSaveFault(k.JsonBody()); !fault.empty())
      return Value(Base->ErrorResultInfo(fault));
    MetricOrderPost req;
    if (auto err = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(err.Text()));
    const dalven::ConnectionPtr conn = ConnectionOf(*Base);
    if (!conn) return Value(Base->ErrorResultInfo("No connection"));
    const std::string table = Base->SCTableName(req.SCYear, kCategoryBase);
    auto lock = scorecard::CollectionLock(table);
    std::lock_guard<std::mutex> one(*lock);
    std::vector<webcb::BusinessDriverL1Model> categories;
    if (auto err = appshared::ReadAll(conn->NewQuery()->From(table)->Order("seq"), &categories))
      return Value(Base->ErrorResultInfo(err.Text()));
    const std::vector<bool> matched = appshared::ApplyKeyMetricOrder(categories, req.NewOrder);
    for (size_t i = 0; i < categories.size(); ++i)
      if (matched[i])
        if (auto err = SaveInto(conn, table, categories[i])) return Value(Base->ErrorResultInfo(err.Text()));
    return Value(Base->SetResultInfo(false, "", Value(categories)));
  });
}

toolkit::Value ScorecardController::SaveBD1(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> toolkit::Value {
    if (auto refused = RefuseConfigRequest(*Base, k)) return *refused;
    CategoryPost req;
    if (auto err = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(err.Text()));
    const dalven::ConnectionPtr conn = ConnectionOf(*Base);
    if (!conn) return Value(Base->ErrorResultInfo("No connection"));
    if (auto err = ChangeMasterCategory(conn, req.BusinessDriver.Id, [&](webcb::BusinessDriverL1Model& category) {
          category.Description = req.BusinessDriver.Description;
        }))
      return Value(Base->ErrorResultInfo(err.Text()));
    return Value(Base->SetResultInfo(false, "", {}));
  });
}

toolkit::Value ScorecardController::SavePosition(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> toolkit::Value {
    if (auto refused = RefuseConfigRequest(*Base, k)) return *refused;
    CategoryPost req;
    if (auto err = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(err.Text()));
    const dalven::ConnectionPtr conn = ConnectionOf(*Base);
    if (!conn) return Value(Base->ErrorResultInfo("No connection"));
    if (auto err = ChangeMasterCategory(conn, req.BusinessDriver.Id, [&](webcb::BusinessDriverL1Model& category) {
          appshared::ApplyDriverPositions(category, req.BusinessDriver);
        }))
      return Value(Base->ErrorResultInfo(err.Text()));
    return scorecard::ReMappingSummaryBD(*Base, k, req.SCYear);
  });
}

}  // namespace webcb::controllers
