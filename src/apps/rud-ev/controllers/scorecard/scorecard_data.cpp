// The scorecard grid's data routes: GetData and GetData2.
#include <string>
#include <vector>

#include "apps/rud-ev/controllers/scorecard/scorecard_controller.h"
#include "apps/rud-ev/controllers/stagingarea/scorecard_grid.h"
#include "apps/rud-ev/controllers/stagingarea/staging_area_controller.h"
#include "apps/rud-ev/models/scorecard.h"
#include "apps/shared/store_reads.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "toolkit/record.h"
#include "toolkit/time.h"
#include "wefta/output_type.h"

namespace rudev::controllers {

namespace {

using toolkit::Value;

// The shared road of both routes: gates, payload with its defaults, the grid; on success *data holds
// "Result" and "ColumnInfo". `rag` true also reads the status rows. Returns the failure answer, or an
// absent value on success.
Value Scorecard(const BaseController& base, wefta::WebContext& k, bool rag, toolkit::M* data) {
  auto guard = base.LoadBase(k);
  if (!guard) return guard.Answer;
  k.Config.OutputType = wefta::OutputJson;
  if (!base.IsUser(k)) return Value(base.ErrorResultInfo(kAccessDenied));
  scorecard::ScorecardDataParam p;
  if (auto err = k.GetPayload(&p)) return Value(base.ErrorResultInfo(err.Text()));
  const bool preview = p.ForCategory == "ScorecardPreview";
  if (p.FX.empty()) p.FX = "constant";
  if (p.Region.empty()) p.Region = "GLOBAL";
  if (p.Country.empty()) p.Country = "GLOBAL";
  if (p.Year.empty()) p.Year = std::to_string(toolkit::Time::Now().Year());

  auto [conn, cerr] = base.PrepareConnection();
  if (cerr || !conn) return Value(base.ErrorResultInfo(cerr ? cerr.Text() : "No connection"));
  appshared::ConnectionCloser closer(conn);

  std::vector<rudev::BusinessMetricsRAGDataModel> statuses;
  if (rag) {
    // The view's own status rows: a country's for a country view (publishing writes them under its
    // codes; the view names the country as the grid does), its region's for a region view, GLOBAL's for
    // the whole bank; a country never shows the colours of its region.
    toolkit::List places{Value(p.Region)};
    if (p.Country != "GLOBAL") {
      std::vector<rudev::RegionModel> regions;
      if (auto err = appshared::ReadAll(conn->NewQuery()->From("Region"), &regions))
        return Value(base.ErrorResultInfo(err.Text()));
      const scorecard::GridColumns view = scorecard::ColumnsOf(regions, p.Region, p.Country);
      places.clear();
      for (const std::string& code : view.Columns[0].Codes) places.push_back(Value(code));
    }
    const dalven::Filters where{dalven::InList("country", places), dalven::Eq("fx", p.FX),
                                dalven::Eq("year", scorecard::DecimalOr0(p.Year))};
    if (auto err = appshared::ReadAll(conn->NewQuery()->From("BusinessMetricsRAGData")->Where(dalven::And(where)),
                                      &statuses))
      return Value(base.ErrorResultInfo(err.Text()));
  }
  scorecard::GridResult grid =
      StagingAreaController::ProcessData(conn, preview, p.FX, p.Region, p.Country, p.Year, p.Month);
  if (grid.Err) return Value(base.ErrorResultInfo(grid.Err.Text()));
  data->Set("Result", Value(grid.Categories));
  data->Set("ColumnInfo", Value(grid.ColumnsInfo));
  if (rag) data->Set("BusinessMetricsRAGData", Value(statuses));
  return Value();
}

}  // namespace

toolkit::Value ScorecardController::GetData(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> Value {
    toolkit::M data;
    if (Value failed = Scorecard(*Base, k, false, &data); !failed.IsAbsent()) return failed;
    return Value(Base->SetResultInfo(false, "", Value(data)));
  });
}

toolkit::Value ScorecardController::GetData2(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> Value {
    toolkit::M data;
    if (Value failed = Scorecard(*Base, k, true, &data); !failed.IsAbsent()) return failed;
    return Value(Base->SetResultInfo(false, "", Value(data)));
  });
}

}  // namespace rudev::controllers
