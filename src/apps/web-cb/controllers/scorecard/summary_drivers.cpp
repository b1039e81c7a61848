// The summary drivers of a scorecard year and the driver positions of one category
// (GetSummaryDrivers): what the key-metric form shows beside SavePosition, read only.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "apps/shared/avoid_panic.h"
#include "apps/shared/store_reads.h"
#include "apps/web-cb/controllers/scorecard/scorecard_controller.h"
#include "apps/web-cb/models/scorecard.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "toolkit/record.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace webcb::controllers {

namespace {

using toolkit::M;
using toolkit::Value;

struct SummaryDriversRequest {
  toolkit::Value SCYear;  // a number or its four-digit text
  toolkit::Value Id;      // the category's number; none: the drivers only
};
PXQ_RECORD(controllers, SummaryDriversRequest, (SCYear)(Id))

// The year of a whole number from 1000 to 9999 or a text of exactly four digits; none otherwise.
std::optional<int64_t> FourDigitYear(const Value& v) {
  if (v.IsNumber()) {
    const double f = v.Float();
    // The range first: a cast of a number beyond any integer's would be undefined.
    if (!(f >= 1000 && f <= 9999) || f != static_cast<double>(static_cast<int64_t>(f))) return std::nullopt;
    return static_cast<int64_t>(f);
  }
  if (!v.IsString()) return std::nullopt;
  const std::string& s = v.Str();
  if (s.size() != 4 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }) || s[0] == '0')
    return std::nullopt;
  return std::stoll(s);
}

M DriverEntry(const webcb::SummaryBusinessDriverModel& d) {
  return M{{"Idx", d.Idx}, {"Name", d.Name}, {"Seq", int64_t(d.Seq)}, {"Parentid", d.Parentid},
           {"Parentname", d.Parentname}};
}

// The master category's metrics by position, with what the driver-position save matches and changes.
M PositionsOf(const webcb::BusinessDriverL1Model& c) {
  toolkit::List metrics;
  for (const auto& m : c.BusinessMetric)
    metrics.push_back(Value(M{{"Id", m.Id}, {"DataPoint", m.DataPoint}, {"Description", m.Description}, {"BDId", m.BDId}}));
  return M{{"Id", int64_t(c.Id)}, {"Idx", c.Idx}, {"Name", c.Name}, {"BusinessMetric", Value(metrics)}};
}

}  // namespace

toolkit::Value ScorecardController::GetSummaryDrivers(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, "SCORECARD", Right::Read);
    if (!gate) return gate.Answer;
    SummaryDriversRequest req;
    if (auto err = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(err.Text()));
    const std::optional<int64_t> year = FourDigitYear(req.SCYear);
    if (!year) return Value(Base->ErrorResultInfo(kBadScorecardYear));
    const dalven::ConnectionPtr conn = Base->Ctx ? Base->Ctx->Connection : nullptr;
    if (!conn) return Value(Base->ErrorResultInfo("No connection"));

    std::vector<webcb::SummaryBusinessDriverModel> rows;
    if (auto err = appshared::ReadAll(conn->NewQuery()->From(Base->SCTableName(*year, "SummaryBusinessDriver")), &rows)) {
      Base->WriteLog(Value("Summary drivers of " + std::to_string(*year) + ": " + err.Text()));
      return Value(Base->ErrorResultInfo("The summary drivers of " + std::to_string(*year) + " could not be read"));
    }
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.Seq < b.Seq; });
    toolkit::List drivers;
    for (const auto& d : rows) drivers.push_back(Value(DriverEntry(d)));

    Value category;  // null: no category asked for, or none of that number in the master
    if (req.Id.IsNumber()) {
      std::vector<webcb::BusinessDriverL1Model> found;
      auto q = conn->NewQuery()->From("BusinessDriverL1")->Where(dalven::Eq("_id", req.Id.Int()))->Take(1);
      if (auto err = appshared::ReadAll(q, &found)) {
        Base->WriteLog(Value("Category master " + std::to_string(req.Id.Int()) + ": " + err.Text()));
        return Value(Base->ErrorResultInfo("The category master could not be read"));
      }
      if (!found.empty()) category = Value(PositionsOf(found[0]));
    }
    ResultInfo r = Base->SetResultInfo(false, "", Value(M{{"SCYear", *year}, {"Drivers", Value(drivers)}, {"Category", category}}));
    r.Total = static_cast<int64_t>(drivers.size());
    return Value(r);
  });
}

}  // namespace webcb::controllers
