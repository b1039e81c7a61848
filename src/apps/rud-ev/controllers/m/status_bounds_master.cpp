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

// Changes the condition of the category's metric under the category's lock: `change` gets the stored
// condition and gives the one to store (false: nothing to store). The definitions are then copied into
// the summary business drivers (a failure there is logged: the bounds publishing reads are saved). The
// empty text when done, a failure answer otherwise.
template <class Change>
Value ChangeMetricCondition(const BaseController& base, wefta::WebContext& k, int64_t categoryId,
                            const std::string& metricId, Change&& change) {
  auto [conn, cerr] = base.PrepareConnection();
  if (cerr || !conn) return Value(base.ErrorResultInfo(cerr ? cerr.Text() : "No connection"));
  appshared::ConnectionCloser closer(conn);
  const std::string idText = std::to_string(categoryId);
  if (categoryId < 0 || categoryId > INT32_MAX)
    return Value(base.ErrorResultInfo("No scorecard category has the id " + idText + ": nothing was changed."));
  {
    const int id = static_cast<int>(categoryId);
    auto lock = scorecard::CategoryLock(id);
    std::lock_guard<std::mutex> one(*lock);
    rudev::BusinessDriverL1Model category;
    if (scorecard::ReadCategory(conn, id, &category))
      return Value(base.ErrorResultInfo("No scorecard category has the id " + idText + ": nothing was changed."));
    rudev::BusinessMetric* metric = nullptr;
    for (auto& m : category.BusinessMetric)
      if (m.Id == metricId) metric = &m;
    if (!metric)
      return Value(base.ErrorResultInfo("The category \u201c" + category.Name + "\u201d holds no key metric " + metricId +
                                        ": nothing was changed."));
    M cond;
    if (!change(*metric, &cond)) return Value(std::string());
    metric->Cond = cond;
    category.UpdatedBy = toolkit::ToString(k.Session("username", Value("")));
    category.UpdatedDate = toolkit::Time::Now();
    if (auto err = scorecard::SaveCategory(conn, category)) return Value(base.ErrorResultInfo(err.Text()));
  }
  appshared::ResultInfo remap = scorecard::ReMappingSummaryBD(base, k);
  if (remap.IsError) base.WriteLog(Value("Status bounds: the summary drivers were not rebuilt: " + remap.Message));
  return Value(std::string());
}

bool IsBoundKey(const std::string& key) {
  return key == kGreenBound || key == kRedBound || key == kAmberHighBound || key == kAmberLowBound;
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

    return ChangeMetricCondition(*Base, k, req.CategoryId, req.MetricId, [&](const rudev::BusinessMetric& metric, M* cond) {
      const M& before = metric.Cond;
      // Keys of the metric's condition other than the four bounds stay.
      if (!before.IsNil())
        for (const auto& e : before.Entries()) cond->Set(e.key, e.value);
      const std::pair<const char*, double> bounds[] = {
          {kGreenBound, req.Green}, {kRedBound, req.Red}, {kAmberHighBound, req.AmberHigh}, {kAmberLowBound, req.AmberLow}};
      for (const auto& [key, value] : bounds) {
        const std::string old = BoundText(before, key), now = masters::NumberText(value);
        if (old != now)
          Base->Action(k, masters::kAuditModule, "Update Status Bounds", metric.Id + " " + key, old, now, "", "");
        cond->Set(key, Value(value));
      }
      return true;
    });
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
    return ChangeMetricCondition(*Base, k, req.CategoryId, req.MetricId, [&](const rudev::BusinessMetric& metric, M* cond) {
      if (!HoldsBounds(metric.Cond)) return false;  // none to remove
      std::string old;
      for (const auto& e : metric.Cond.Entries()) {
        if (!IsBoundKey(e.key)) cond->Set(e.key, e.value);
        else old += e.key + "=" + BoundText(metric.Cond, e.key.c_str()) + ";";
      }
      Base->Action(k, masters::kAuditModule, "Delete Status Bounds", metric.Id, old, "", "", "");
      return true;
    });
  });
}

}  // namespace rudev::controllers
