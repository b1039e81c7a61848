// The status bounds of the key metrics of MController: the page, the list of every key metric of the
// scorecard categories with its bounds, the save of one metric's bounds and their removal.
//
// Publishing colours a month of a metric from its better/worse value and the bounds kept in the
// metric's definition (`Cond` of a key metric of "BusinessDriverL1", under the flat keys "Green.gte",
// "Red.gt", "Amber.gte" and "Amber.lte"): amber from "Amber.lte" to "Amber.gte", else green above
// "Green.gte", else red above "Red.gt". The bounds are kept on that value's scale: a fraction of the
// budget for the "period" and "cumulative" rules (0.05 is five per cent better), the plain difference
// for the "specific" rule. A save writes the four bounds (rounded to six decimals) into the metric
// under the category's lock, keeps every other key of the category, and copies the definitions into
// the summary business drivers as the scorecard's own saves do; the removal takes the bounds out (every
// bound then reads 0). Audit records: "Update Status Bounds" per changed bound, "Delete Status Bounds".
#include <cmath>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "apps/rud-ev/controllers/m/m_controller.h"
#include "apps/rud-ev/controllers/m/master_support.h"
#include "apps/rud-ev/controllers/scorecard/scorecard_structure.h"
#include "apps/rud-ev/models/scorecard.h"
#include "apps/shared/store_reads.h"
#include "dalven/query.h"
#include "toolkit/convert.h"
#include "toolkit/m.h"
#include "toolkit/record.h"
#include "wefta/web_context.h"

namespace rudev::controllers {

namespace {

using appshared::BodyType;
using toolkit::M;
using toolkit::Value;

// The keys of the bounds, in the order the page shows them.
constexpr const char* kGreenBound = "Green.gte";
constexpr const char* kRedBound = "Red.gt";
constexpr const char* kAmberHighBound = "Amber.gte";
constexpr const char* kAmberLowBound = "Amber.lte";

struct StatusBoundsParam {
  int64_t CategoryId = 0;
  std::string MetricId;
  double Green = 0;
  double Red = 0;
  double AmberHigh = 0;
  double AmberLow = 0;
};
PXQ_RECORD(controllers, StatusBoundsParam, (CategoryId)(MetricId)(Green)(Red)(AmberHigh)(AmberLow))

struct StatusBoundsKey {
  int64_t CategoryId = 0;
  std::string MetricId;
};
PXQ_RECORD(controllers, StatusBoundsKey, (CategoryId)(MetricId))

bool HoldsBounds(const M& cond) {
  if (cond.IsNil()) return false;
  for (const char* key : {kGreenBound, kRedBound, kAmberHighBound, kAmberLowBound})
    if (cond.Find(key)) return true;
  return false;
}

double SixDecimals(double v) { return std::round(v * 1e6) / 1e6; }

std::string BoundText(const M& cond, const char* key) {
  return cond.IsNil() || !cond.Find(key) ? std::string() : masters::NumberText(cond.GetFloat64(key));
}

// The category and the place of its metric, read under the category's lock; a failure answer otherwise.
bool ReadBoundMetric(const BaseController& base, const dalven::ConnectionPtr& conn, int64_t categoryId,
                     const std::string& metricId, rudev::BusinessDriverL1Model* category, size_t* at, Value* answer) {
  const std::string id = std::to_string(categoryId);
  if (categoryId < 0 || categoryId > INT32_MAX ||
      scorecard::ReadCategory(conn, static_cast<int>(categoryId), category)) {
    *answer = Value(base.ErrorResultInfo("No scorecard category has the id " + id + ": nothing was changed."));
    return false;
  }
  for (size_t i = 0; i < category->BusinessMetric.size(); ++i)
    if (category->BusinessMetric[i].Id == metricId) {
      *at = i;
      return true;
    }
  *answer = Value(base.ErrorResultInfo("The category \u201c" + category->Name + "\u201d holds no key metric " +
                                       metricId + ": nothing was changed."));
  return false;
}

// The definitions copied into the summary business drivers; a failure there leaves the bounds saved.
void CopyToSummaryDrivers(const BaseController& base, wefta::WebContext& k) {
  appshared::ResultInfo remap = scorecard::ReMappingSummaryBD(base, k);
  if (remap.IsError) base.WriteLog(Value("Status bounds: the summary drivers were not rebuilt: " + remap.Message));
}

}  // namespace

Value MController::StatusBounds(wefta::WebContext& k) { return masters::MasterPage(*Base, k, "Status Bounds"); }

Value MController::GetStatusBoundsList(wefta::WebContext& k) {
  return masters::MasterRoute(*Base, k, [&]() -> Value {
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr || !conn) return Value(Base->ErrorResultInfo(cerr ? cerr.Text() : "No connection"));
    appshared::ConnectionCloser closer(conn);
    std::vector<rudev::BusinessDriverL1Model> categories;
    if (auto err = appshared::ReadAll(conn->NewQuery()->From(rudev::BusinessDriverL1Model{}.TableName())->Order({"seq"}),
                                      &categories))
      return Value(Base->ErrorResultInfo(err.Text()));
    toolkit::List rows;
    for (const auto& c : categories)
      for (const auto& m : c.BusinessMetric) {
        const M& cond = m.Cond;
        const bool held = HoldsBounds(cond);
        rows.push_back(Value(M{{"CategoryId", Value(int64_t{c.Id})},
                               {"Category", Value(c.Name)},
                               {"MetricId", Value(m.Id)},
                               {"Metric", Value(m.DataPoint)},
                               {"Type", Value(m.Type)},
                               {"ValueType", Value(m.ValueType)},
                               {"HasBounds", Value(held)},
                               {"Green", Value(held ? cond.GetFloat64(kGreenBound) : 0.0)},
                               {"Red", Value(held ? cond.GetFloat64(kRedBound) : 0.0)},
                               {"AmberHigh", Value(held ? cond.GetFloat64(kAmberHighBound) : 0.0)},
                               {"AmberLow", Value(held ? cond.GetFloat64(kAmberLowBound) : 0.0)}}));
      }
    return Value(Base->SetResultInfo(false, "", Value(rows)));
  });
}

Value MController::SaveStatusBounds(wefta::WebContext& k) {
  return masters::MasterRoute(*Base, k, [&]() -> Value {
    Value refused;
    if (masters::Refused(*Base, k,
                         {{"CategoryId", BodyType::Number},
                          {"MetricId", BodyType::Text},
                          {"Green", BodyType::Number},
                          {"Red", BodyType::Number},
                          {"AmberHigh", BodyType::Number},
                          {"AmberLow", BodyType::Number}},
                         &refused))
      return refused;
    StatusBoundsParam req;
    if (auto err = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(err.Text()));
    auto gate = masters::MasterGate(*Base, k, Right::Update);
    if (!gate) return gate.Answer;
    for (double v : {req.Green, req.Red, req.AmberHigh, req.AmberLow})
      if (!std::isfinite(v)) return Value(Base->ErrorResultInfo("Every bound must be a number: nothing was saved."));
    req.Green = SixDecimals(req.Green);
    req.Red = SixDecimals(req.Red);
    req.AmberHigh = SixDecimals(req.AmberHigh);
    req.AmberLow = SixDecimals(req.AmberLow);
    if (req.AmberLow > req.AmberHigh)
      return Value(Base->ErrorResultInfo("The amber band's lower bound lies above its upper bound: nothing was saved."));
    if (req.Red > req.Green)
      return Value(Base->ErrorResultInfo("The red bound lies above the green bound: nothing was saved."));

    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr || !conn) return Value(Base->ErrorResultInfo(cerr ? cerr.Text() : "No connection"));
    appshared::ConnectionCloser closer(conn);
    {
      auto lock = scorecard::CategoryLock(static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(req.CategoryId, INT32_MAX))));
      std::lock_guard<std::mutex> one(*lock);
      rudev::BusinessDriverL1Model category;
      size_t at = 0;
      if (!ReadBoundMetric(*Base, conn, req.CategoryId, req.MetricId, &category, &at, &refused)) return refused;
      rudev::BusinessMetric& metric = category.BusinessMetric[at];
      const M before = metric.Cond;
      M cond;
      // Keys of the metric's condition other than the four bounds stay.
      if (!before.IsNil())
        for (const auto& e : before.Entries()) cond.Set(e.key, e.value);
      const std::pair<const char*, double> bounds[] = {
          {kGreenBound, req.Green}, {kRedBound, req.Red}, {kAmberHighBound, req.AmberHigh}, {kAmberLowBound, req.AmberLow}};
      for (const auto& [key, value] : bounds) {
        const std::string old = BoundText(before, key), now = masters::NumberText(value);
        if (old != now)
          Base->Action(k, masters::kAuditModule, "Update Status Bounds", metric.Id + " " + key, old, now, "", "");
        cond.Set(key, Value(value));
      }
      metric.Cond = cond;
      category.UpdatedBy = toolkit::ToString(k.Session("username", Value("")));
      category.UpdatedDate = toolkit::Time::Now();
      if (auto err = scorecard::SaveCategory(conn, category)) return Value(Base->ErrorResultInfo(err.Text()));
    }
    CopyToSummaryDrivers(*Base, k);
    return Value(std::string());
  });
}

Value MController::DeleteStatusBounds(wefta::WebContext& k) {
  return masters::MasterRoute(*Base, k, [&]() -> Value {
    Value refused;
    if (masters::Refused(*Base, k, {{"CategoryId", BodyType::Number}, {"MetricId", BodyType::Text}}, &refused))
      return refused;
    StatusBoundsKey req;
    if (auto err = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(err.Text()));
    auto gate = masters::MasterGate(*Base, k, Right::Delete);
    if (!gate) return gate.Answer;
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr || !conn) return Value(Base->ErrorResultInfo(cerr ? cerr.Text() : "No connection"));
    appshared::ConnectionCloser closer(conn);
    {
      auto lock = scorecard::CategoryLock(static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(req.CategoryId, INT32_MAX))));
      std::lock_guard<std::mutex> one(*lock);
      rudev::BusinessDriverL1Model category;
      size_t at = 0;
      if (!ReadBoundMetric(*Base, conn, req.CategoryId, req.MetricId, &category, &at, &refused)) return refused;
      rudev::BusinessMetric& metric = category.BusinessMetric[at];
      if (!HoldsBounds(metric.Cond)) return Value(std::string());  // none to remove
      M cond;
      std::string old;
      for (const auto& e : metric.Cond.Entries()) {
        const bool bound = e.key == kGreenBound || e.key == kRedBound || e.key == kAmberHighBound || e.key == kAmberLowBound;
        if (!bound) cond.Set(e.key, e.value);
        else old += e.key + "=" + BoundText(metric.Cond, e.key.c_str()) + ";";
      }
      Base->Action(k, masters::kAuditModule, "Delete Status Bounds", metric.Id, old, "", "", "");
      metric.Cond = cond;
      category.UpdatedBy = toolkit::ToString(k.Session("username", Value("")));
      category.UpdatedDate = toolkit::Time::Now();
      if (auto err = scorecard::SaveCategory(conn, category)) return Value(Base->ErrorResultInfo(err.Text()));
    }
    CopyToSummaryDrivers(*Base, k);
    return Value(std::string());
  });
}

}  // namespace rudev::controllers
