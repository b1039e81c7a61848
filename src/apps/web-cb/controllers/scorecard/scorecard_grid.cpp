// The scorecard grid (GetData) and the list of a year's categories (GetSCDataName).
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "apps/shared/avoid_panic.h"
#include "apps/shared/store_reads.h"
#include "apps/web-cb/controllers/scorecard/scorecard_controller.h"
#include "apps/web-cb/controllers/scorecard/scorecard_figures.h"
#include "apps/web-cb/models/scorecard.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "toolkit/record.h"
#include "wefta/output_type.h"

namespace webcb::controllers {

namespace {

using toolkit::Value;

struct ScorecardGridRequest {
  std::string Region;
  std::string Country;
  int64_t SCYear = 0;
};
PXQ_RECORD(controllers, ScorecardGridRequest, (Region)(Country)(SCYear))

struct ScorecardYearRequest {
  int64_t SCYear = 0;
};
PXQ_RECORD(controllers, ScorecardYearRequest, (SCYear))

const char* const kGlobal = "GLOBAL";
const char* const kRegionMaster = "Region";
const char* const kValueRows = "BusinessMetricsData";

// The geography of a request after its defaults, and the column names of both passes.
struct GridGeography {
  std::string Region;
  std::string Country;
  std::vector<std::string> Regions;
  std::vector<std::string> Countries;
};

// An empty `Region` (or the text "Region") is the whole bank; an empty `Country` (or "Country") then
// takes the region. The whole bank shows every major region of the master, in descending order; a
// country shows its own major region, or none when the master does not hold it.
GridGeography GeographyOf(const dalven::ConnectionPtr& conn, const ScorecardGridRequest& req) {
  GridGeography g;
  g.Region = req.Region.empty() || req.Region == "Region" ? std::string(kGlobal) : req.Region;
  g.Country = req.Country.empty() || req.Country == "Country" ? g.Region : req.Country;
  g.Regions = {g.Region};
  if (g.Country == kGlobal) {
    toolkit::List stages{
        Value(toolkit::M{{"$group", Value(toolkit::M{{"_id", "$Major_Region"}})}}),
        Value(toolkit::M{{"$sort", Value(toolkit::M{{"_id", -1}})}}),
    };
    g.Regions.clear();
    auto [groups, err] = appshared::FetchAll(conn->NewQuery()->From(kRegionMaster)->Command("pipe", Value(stages)));
    if (!err)
      for (const auto& row : groups) {
        const Value id = row.Get("_id");
        g.Regions.push_back(id.IsString() ? id.Str() : std::string());
      }
  }
  if (g.Region != g.Country) {
    g.Countries = {g.Country};
    auto [row, err] = appshared::ReadFirst(conn, kRegionMaster, {dalven::Eq("Country", g.Country)});
    g.Regions.clear();
    if (!err) g.Regions.push_back(row.GetString("Major_Region"));
  }
  return g;
}

// Runs the figure computation over every key metric of the categories, in order.
void RunPass(const dalven::ConnectionPtr& conn, std::vector<webcb::BusinessDriverL1Model>& categories,
             const scorecard::FigureScope& scope) {
  for (auto& category : categories)
    for (auto& m : category.BusinessMetric) scorecard::ComputeFigures(conn, kValueRows, m, scope);
}

}  // namespace

toolkit::Value ScorecardController::GetData(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    ScorecardGridRequest req;
    if (auto err = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(err.Text()));
    const dalven::ConnectionPtr conn = Base->Ctx ? Base->Ctx->Connection : nullptr;
    if (!conn) return Value(Base->ErrorResultInfo("No connection"));

    // The list is read once and copied for the second pass, so the two copies always pair.
    std::vector<webcb::BusinessDriverL1Model> global;
    if (auto err = appshared::ReadAll(conn->NewQuery()->From(Base->SCTableName(req.SCYear, "BusinessDriverL1"))->Order("seq"),
                                      &global))
      return Value(Base->ErrorResultInfo(err.Text()));
    std::vector<webcb::BusinessDriverL1Model> selection = global;

    const GridGeography g = GeographyOf(conn, req);
    const bool sameGeography = g.Region == g.Country;
    scorecard::FigureScope whole{kGlobal, std::nullopt, g.Regions, g.Countries};
    if (sameGeography) whole.MajorRegion = kGlobal;
    RunPass(conn, global, whole);
    if (g.Country == kGlobal && sameGeography) {
      // The whole bank selected: the selection pass would read the very rows of the global pass.
      selection = global;
    } else {
      scorecard::FigureScope chosen{g.Country, std::nullopt, g.Regions, g.Countries};
      // A major region's own figures are its total rows, which hold its name in "majorregion" too.
      if (sameGeography) chosen.MajorRegion = g.Region;
      RunPass(conn, selection, chosen);
    }

    toolkit::List grid;
    for (size_t i = 0; i < selection.size(); ++i) {
      toolkit::M entry, whole;
      if (auto err = toolkit::StructToM(Value(&selection[i]), &entry)) return Value(Base->ErrorResultInfo(err.Text()));
      if (auto err = toolkit::StructToM(Value(&global[i]), &whole)) return Value(Base->ErrorResultInfo(err.Text()));
      entry.Set("BusinessMetricMBR", whole.Get("BusinessMetric"));
      grid.push_back(Value(entry));
    }
    return Value(Base->SetResultInfo(false, "", Value(grid)));
  });
}

toolkit::Value ScorecardController::GetSCDataName(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    ScorecardYearRequest req;
    if (auto err = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(err.Text()));
    const dalven::ConnectionPtr conn = Base->Ctx ? Base->Ctx->Connection : nullptr;
    if (!conn) return Value(Base->ErrorResultInfo("No connection"));
    std::vector<webcb::BusinessDriverL1Model> categories;
    if (auto err = appshared::ReadAll(
            conn->NewQuery()->From(Base->SCTableName(req.SCYear, "BusinessDriverL1"))->Select("idx", "name"), &categories))
      return Value(Base->ErrorResultInfo(err.Text()));
    return Value(Base->SetResultInfo(false, "", Value(categories)));
  });
}

}  // namespace webcb::controllers
