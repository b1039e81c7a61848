// The publish of the metric validation: the staged rows become the rows of the preview or live scorecard
// (saved under their own ids, the rows no longer staged removed), and each metric, FX, country and year
// of them gets a fresh status row with its twelve months' better/worse values, fractions and colours;
// all of it stored as one unit, so that a failure or a kill part way leaves the published rows as they were.
#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "apps/rud-ev/controllers/stagingarea/staging_area_controller.h"
#include "apps/rud-ev/controllers/stagingarea/staging_records.h"
#include "apps/shared/declared_keys.h"
#include "apps/shared/named_lock.h"
#include "apps/shared/store_reads.h"
#include "apps/shared/write_body.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/convert.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace rudev::controllers {

namespace {

using toolkit::M;
using toolkit::Value;

constexpr const char* kPublishStaged = "BusinessMetricsDataTemp";
constexpr const char* kPublishStatus = "BusinessMetricsRAGData";
constexpr const char* kPublishLive = "BusinessMetricsData";
constexpr const char* kPublishPreview = "BusinessMetricsPreview";
constexpr const char* kPublishAccess = "RBMETRICVALIDATION";
// Removals by id go in slices of this many ids.
constexpr size_t kPublishRemoveSlice = 500;

// A stored id as a key of a set: its type and its text.
std::string PublishIdKey(const Value& id) {
  if (id.IsString() || id.GetSpecial() == toolkit::Special::ObjectId) return id.TypeName() + '\x1f' + id.Str();
  return id.TypeName() + '\x1f' + toolkit::Jsonify(id);
}

// The key of a status row: metric id, FX, country code and year.
using PublishGroupKey = std::tuple<std::string, std::string, std::string, int64_t>;

// A group's figures: actual and budget of each month 1 to 12 (index 0 unused).
struct PublishGroup {
  double Actual[13] = {};
  double Budget[13] = {};
};

// A stored number of the staged row (any width, a number text too); 0 otherwise.
double PublishNumber(const M& row, const char* key) {
  const Value* v = row.Find(key);
  if (!v) return 0;
  if (v->IsNumber() || v->GetSpecial() == toolkit::Special::NumberText) return toolkit::ToFloat64(*v);
  return 0;
}

double PublishRounded(double v) { return toolkit::ToFloat64(Value(v), 6, toolkit::RoundAuto); }

// Adds to the unit the removal of the rows of the table whose ids are listed, a slice at a time.
void PublishRemoveIds(std::vector<dalven::UnitWrite>& unit, const std::string& table, const std::vector<Value>& ids) {
  for (size_t from = 0; from < ids.size(); from += kPublishRemoveSlice) {
    toolkit::List slice(ids.begin() + from, ids.begin() + std::min(ids.size(), from + kPublishRemoveSlice));
    unit.push_back({dalven::PartDelete, table, Value(), {dalven::InList("_id", std::move(slice))}});
  }
}

#define RUDEV_PUBLISH_MONTH_(m)                                                                                      \
  {                                                                                                                  \
    const double actual = PublishRounded(g.Actual[month]), budget = PublishRounded(g.Budget[month]);                 \
    row.Value##m = StagingAreaController::GetBWValue(metric->ValueType, metric->Type, actual, budget, "$");          \
    row.Percent##m = StagingAreaController::GetBWValue(metric->ValueType, metric->Type, actual, budget, "%");        \
    row.m = StagingAreaController::GetRAGColor(row.Percent##m, metric->Cond);                                        \
    row.HasActual##m = actual > 0;                                                                                   \
    ++month;                                                                                                         \
  }

// The status row of a group, filled from the metric's definition (null: a bare row of key fields).
BusinessMetricsRAGDataModel PublishStatusRow(const PublishGroupKey& key, const PublishGroup& g,
                                             const BusinessMetric* metric, const std::string& user,
                                             const toolkit::Time& now) {
  BusinessMetricsRAGDataModel row = NewBusinessMetricsRAGDataModel();
  row.BMId = std::get<0>(key);
  row.FX = std::get<1>(key);
  row.Country = std::get<2>(key);
  row.Year = std::get<3>(key);
  if (!metric) return row;
  int month = 1;
  RUDEV_MONTHS(RUDEV_PUBLISH_MONTH_)
  row.ValueType = metric->ValueType;
  row.MetricsType = metric->Type;
  row.Cond = metric->Cond;
  row.CreatedDate = row.UpdatedDate = now;
  row.CreatedBy = row.UpdatedBy = user;
  return row;
}

#undef RUDEV_PUBLISH_MONTH_

}  // namespace

std::shared_ptr<std::mutex> StagingAreaController::PublishLock() {
  // Held for the life of the process, so every publish finds the same one.
  static const std::shared_ptr<std::mutex> lock = appshared::NamedMutex("rud-ev", "metric validation publish");
  return lock;
}

toolkit::Error StagingAreaController::Publish(wefta::WebContext& k, const std::string& target) const {
  const std::shared_ptr<std::mutex> lock = PublishLock();
  std::lock_guard<std::mutex> running(*lock);
  auto [conn, cerr] = Base->PrepareConnection();
  if (cerr || !conn) return cerr ? cerr : toolkit::Error("No connection");
  appshared::ConnectionCloser closer(conn);

  std::vector<M> staged;
  if (auto err = appshared::ReadAll(conn->NewQuery()->From(kPublishStaged), &staged)) return err;
  std::vector<BusinessDriverL1Model> categories;
  if (auto err = appshared::ReadAll(conn->NewQuery()->From("BusinessDriverL1"), &categories)) return err;
  // The target's ids and the status rows' keys, read before anything is written.
  std::vector<M> held;
  if (auto err = appshared::ReadAll(conn->NewQuery()->From(target)->Select({"_id"}), &held)) return err;
  std::vector<M> statuses;
  if (auto err = appshared::ReadAll(
          conn->NewQuery()->From(kPublishStatus)->Select({"_id", "bmid", "fx", "country", "year"}), &statuses))
    return err;

  // Every write of the publish goes into one unit (one transaction on the embedded store, a session
  // transaction on a MongoDB replica set): a publish cut short leaves the target and the status rows as
  // they were, never a half-copied target or a group with its old and its new status row.
  std::vector<dalven::UnitWrite> unit;
  // The copy: every staged row under its own id, all its keys as stored.
  std::set<std::string> stagedIds;
  for (const M& row : staged) {
    stagedIds.insert(PublishIdKey(row.Get("_id")));
    unit.push_back({dalven::PartSave, target, Value(row), {}});
  }
  std::vector<Value> gone;
  for (const M& row : held) {
    Value id = row.Get("_id");
    if (!stagedIds.count(PublishIdKey(id))) gone.push_back(std::move(id));
  }
  PublishRemoveIds(unit, target, gone);

  // The groups, in reading order of the rows; a later row of a month replaces an earlier one.
  std::map<PublishGroupKey, PublishGroup> groups;
  for (const M& row : staged) {
    PublishGroup& g = groups[{row.GetString("bmid"), row.GetString("fx"), row.GetString("countrycode"),
                              static_cast<int64_t>(PublishNumber(row, "year"))}];
    const int64_t month = static_cast<int64_t>(PublishNumber(row, "month"));
    if (month < 1 || month > 12) continue;
    g.Actual[month] = PublishNumber(row, "actual");
    g.Budget[month] = PublishNumber(row, "budget");
  }
  // The metric of an id: the last definition of it in the walk of the categories.
  std::map<std::string, const BusinessMetric*> metrics;
  for (const BusinessDriverL1Model& c : categories)
    for (const BusinessMetric& m : c.BusinessMetric) metrics[m.Id] = &m;
  std::map<PublishGroupKey, std::vector<Value>> older;
  for (const M& s : statuses)
    older[{s.GetString("bmid"), s.GetString("fx"), s.GetString("country"),
           static_cast<int64_t>(PublishNumber(s, "year"))}]
        .push_back(s.Get("_id"));

  const std::string user = Base->GetCurrentUsername(k);
  const toolkit::Time now = toolkit::Time::Now();
  for (const auto& [key, g] : groups) {
    auto it = metrics.find(std::get<0>(key));
    BusinessMetricsRAGDataModel row = PublishStatusRow(key, g, it == metrics.end() ? nullptr : it->second, user, now);
    // A new id: the document SaveRecord would add.
    auto [doc, derr] = appshared::DocumentWithDeclaredKeys(M::Nil(), Value(&row));
    if (derr) return derr;
    unit.push_back({dalven::PartSave, kPublishStatus, Value(doc), {}});
    auto before = older.find(key);
    if (before != older.end()) PublishRemoveIds(unit, kPublishStatus, before->second);
  }
  if (unit.empty()) return {};
  auto q = conn->NewQuery();
  toolkit::Error err = q->ExecUnit(unit);
  q->Close();
  return err;
}

toolkit::Value StagingAreaController::PublishRoute(wefta::WebContext& k, bool readsBody) {
  return Base->AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, kPublishAccess, Right::Update, GateAnswer::Result);
    if (!gate) return gate.Answer;
    PublishParam req;
    if (readsBody) {
      if (std::string fault =
              appshared::WriteBodyFault(k.JsonBody(), {{"IsPreviewMode", appshared::BodyType::Flag, false}});
          !fault.empty())
        return appshared::NokResult(fault);
      if (auto derr = k.GetPayload(&req)) return appshared::NokResult(derr.Text());
    }
    if (auto err = Publish(k, req.IsPreviewMode ? kPublishPreview : kPublishLive)) {
      Base->WriteLog(Value("Metric validation publish: " + err.Text()));
      return appshared::NokResult("The values could not be published: " + err.Text());
    }
    return appshared::OkResult(Value(true));
  });
}

toolkit::Value StagingAreaController::PublishToScorecard(wefta::WebContext& k) { return PublishRoute(k, true); }

toolkit::Value StagingAreaController::Pub(wefta::WebContext& k) { return PublishRoute(k, false); }

}  // namespace rudev::controllers
