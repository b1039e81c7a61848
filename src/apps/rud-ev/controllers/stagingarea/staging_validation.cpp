// The metric validation page and its grid: the metrics kept by id, search and FX, the twenty period
// columns of the year, and the grid rows of one metric ("GLOBAL", the countries, the major regions'
// "TOTAL " rows) filled from its staged rows.
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "apps/rud-ev/controllers/base/page_frame.h"
#include "apps/rud-ev/controllers/period_dictionary.h"
#include "apps/rud-ev/controllers/stagingarea/staging_area_controller.h"
#include "apps/rud-ev/controllers/stagingarea/staging_records.h"
#include "apps/shared/store_reads.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "toolkit/text_case.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace rudev::controllers {

namespace {

using toolkit::M;
using toolkit::Value;

// Save writes this same collection, so a reload of the grid shows the cells just saved.
constexpr const char* kValidationStaged = "BusinessMetricsDataTemp";
constexpr const char* kValidationGlobal = "GLOBAL";
// Shared by the columns GetData sends and the cells put into each row, so that each column finds
// its cell. Save takes back the same range, 1 to 20, and skips a key outside it.
constexpr int64_t kValidationPeriods = 20;
// The grid row's list of the period keys that no staged row fills.
constexpr const char* kValidationUnstaged = "Unstaged";

const PageFrame kValidationPage{
    .Module = "Metric Validation",
    .Text = "Open Metric Validation Page",
    .Access = {{"RBMETRICVALIDATION", "RBMETRICVALIDATION"}},
    .Layout = "_layout.html",
    .Includes = {"notification.html", "stagingarea/staticpage.html", "dashboard/search.html",
                 "dashboard/initiativeTab.html", "dashboard/scorecard.html", "dashboard/scorecard_new_partial.html",
                 "dashboard/scorecard_bm.html", "dashboard/summarychart.html", "dashboard/detailbusinessdriver.html",
                 "dashboard/task.html", "dashboard/content.html", "dashboard/initiative.html",
                 "dashboard/supportingEnablers.html", "dashboard/modalinitiative.html", "dashboard/modalclone.html",
                 "dashboard/summarybusinessdriver.html", "dashboard/scorecard_new.html",
                 "dashboard/scorecard_new_bm.html", "metric-upload.html", "clarity-upload.html"},
    .Missing = appshared::MissingRights::Nil,
};

// The period column key: the year and the two-digit period number.
std::string ValidationPeriodKey(int64_t year, int64_t period) {
  char two[8];
  // The padding keeps the key of a four-digit year at six characters, the exact length Save asks
  // of a period key: 2018 and 5 give "201805", where "20185" would be skipped.
  std::snprintf(two, sizeof two, "%02d", static_cast<int>(period));
  return std::to_string(year) + two;
}

// The stored scenario column the grid reads.
const char* ScenarioColumn(const std::string& scenario) {
  if (scenario == "Budget") return "budget";
  if (scenario == "Forecast") return "forecast";
  // The request says "Actuals" while the column is "actual"; a scenario other than the two above
  // reads this column too.
  return "actual";
}

// The code decides which staged rows fill the row, and it comes back to Save as the country code
// of each cell. The other two texts are for display: Save passes over them, as they are no period
// keys.
M GridRow(const std::string& name, const std::string& code, const std::string& major) {
  return M{{"CountryName", Value(name)}, {"CountryCode", Value(code)}, {"MajorRegion", Value(major)}};
}

}  // namespace

// Renders the page without any metric values; the grid's content comes from GetData in a request
// of its own.
toolkit::Value StagingAreaController::Default(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> toolkit::Value {
    return RenderPage(*Base, k, kValidationPage, [&](M& data) {
      data.Set("PageTitle", "Metric Validation");
      data.Set("Usercountry", Base->GetSessionText(k, "country"));
      Base->SetInternalApps(k, data);
    });
  });
}

// Adds one cell per period to the row in place, whether or not a staged row exists, so the grid
// has no missing keys. Zero alone cannot tell a typed 0 from nothing, hence the second list of
// keys without a figure.
void StagingAreaController::getBusinessMetricsDataTempPartial(toolkit::M& row, int64_t year,
                                                              const std::string& countryCode,
                                                              const std::string& scenario,
                                                              const std::vector<BusinessMetricsDataModel>& staged) {
  toolkit::List unstaged;
  for (int64_t p = 1; p <= kValidationPeriods; ++p) {
    // Year and period as one number, 2018 and 5 giving 201805; its text is the cell's key and
    // equals the column's Period for the same year.
    const int64_t spn = year * 100 + p;
    double value = 0;
    bool found = false;
    for (const BusinessMetricsDataModel& r : staged) {
      if (r.ShortPeriodNumber != spn || r.CountryCode != countryCode) continue;
      value = scenario == "Budget"      ? r.Budget
              : scenario == "Actuals"   ? r.Actual
              : scenario == "Forecast"  ? r.Forecast
                                        : 0;
      // A row given another scenario's figure alone holds no figure of this one.
      const char* field = scenario == "Budget" ? kScenarioBudget : scenario == "Forecast" ? kScenarioForecast : kScenarioActual;
      found = ScenarioGiven(r, field);
      // The first row of the period decides, even when it was not given this scenario; a later
      // duplicate is not looked at.
      break;
    }
    row.Set(std::to_string(spn), Value(value));
    if (!found) unstaged.push_back(Value(std::to_string(spn)));
  }
  // The 0 of a period without a staged row, or of a scenario its row was not given, is no figure: the
  // page and the export show such a cell empty.
  row.Set(kValidationUnstaged, Value(std::move(unstaged)));
}

// Answers with the text to show the user, empty when both lists were read; the store's own error
// goes to the log alone, with `what` naming the caller's task. Region and country narrow the
// countries but not the metric definitions.
std::string StagingAreaController::ReadValidationMasters(const dalven::ConnectionPtr& conn, const std::string& region,
                                                         const std::string& country, const std::string& what,
                                                         std::vector<BusinessDriverL1Model>* drivers,
                                                         std::vector<RegionModel>* countries) const {
  if (auto err = appshared::ReadAll(conn->NewQuery()->From("BusinessDriverL1"), drivers)) {
    Base->WriteLog(Value("Metric validation " + what + ", the metric definitions: " + err.Text()));
    return "The metric definitions could not be read";
  }
  dalven::Filters where;
  if (!region.empty()) where.push_back(dalven::Eq("Major_Region", region));
  if (!country.empty()) where.push_back(dalven::Eq("CountryCode", country));
  auto regionQuery = conn->NewQuery()->From("Region");
  if (!where.empty()) regionQuery = regionQuery->Where(where);
  // The order matters to StagedGridRows, which finds the end of a major region by comparing
  // neighbours; unsorted countries would scatter a region's total over several rows.
  if (auto err = appshared::ReadAll(regionQuery->Order({"Major_Region", "Country"}), countries)) {
    Base->WriteLog(Value("Metric validation " + what + ", the region master: " + err.Text()));
    return "The region master could not be read";
  }
  return "";
}

bool StagingAreaController::ValidationMetricChosen(const BusinessMetric& m, const std::string& bmid,
                                                   const std::string& search) {
  // An id outranks the search text, which is then ignored; with both empty each metric is chosen.
  if (!bmid.empty()) return bmid == m.Id;
  return search.empty() || toolkit::LowerText(m.DataPoint).find(search) != std::string::npos;
}

// Builds one metric's rows in display order. Nothing is summed here: the GLOBAL and TOTAL rows
// show rows staged under those codes, which Save has calculated again. For the whole bank with
// countries A1, A2 of region A and B1, B2 of region B the order is GLOBAL, A1, A2, TOTAL A, B1,
// B2, TOTAL B.
toolkit::List StagingAreaController::StagedGridRows(const dalven::ConnectionPtr& conn, const std::string& bmid,
                                                    int64_t year, const std::string& fx, const std::string& scenario,
                                                    const std::vector<RegionModel>& countries, bool wholeBank,
                                                    bool oneCountry) const {
  toolkit::List out;
  // Without countries there is no GLOBAL row either, and the store is not asked.
  if (countries.empty()) return out;
  std::vector<BusinessMetricsDataModel> staged;
  auto q = conn->NewQuery()
               ->From(kValidationStaged)
               ->Select({"countrycode", "shortperiodnumber", ScenarioColumn(scenario), "scenarios"})
               ->Where({dalven::Eq("bmid", bmid), dalven::Eq("year", year), dalven::Eq("fx", fx)});
  if (auto err = appshared::ReadAll(q, &staged)) {
    // Not reported: the metric's cells are 0.
    Base->WriteLog(Value("Metric validation grid, the staged values of " + bmid + ": " + err.Text()));
    // With no rows left, each period of each grid row is also listed as unstaged, so the failure
    // looks like a metric without figures.
    staged.clear();
  }
  // Each row is filled from its code's rows (in the order read), as from all of them.
  std::map<std::string, std::vector<BusinessMetricsDataModel>> byCode;
  // The rows are moved out, so `staged` must not be read after this loop. Grouping once spares
  // each grid row a scan of the whole metric.
  for (BusinessMetricsDataModel& r : staged) byCode[r.CountryCode].push_back(std::move(r));
  const std::vector<BusinessMetricsDataModel> none;
  auto fill = [&](M row, const std::string& code) {
    // A code without staged rows still gets its full row of 0 cells, from the empty list.
    auto it = byCode.find(code);
    getBusinessMetricsDataTempPartial(row, year, code, scenario, it == byCode.end() ? none : it->second);
    out.push_back(Value(std::move(row)));
  };
  for (size_t i = 0; i < countries.size(); ++i) {
    const RegionModel& c = countries[i];
    // GLOBAL leads the grid, and only when neither region nor country narrows it.
    if (i == 0 && wholeBank) fill(GridRow(kValidationGlobal, kValidationGlobal, kValidationGlobal), kValidationGlobal);
    fill(GridRow(c.Country, c.CountryCode, c.Major_Region), c.CountryCode);
    // A single country is shown without the total of its region.
    if (oneCountry) continue;
    // Tested first in the condition below, so that the element after the last country is never
    // read.
    const bool last = i + 1 == countries.size();
    if (last || (i > 0 && countries[i + 1].Major_Region != c.Major_Region))
      fill(GridRow("TOTAL " + c.Major_Region, c.Major_Region, c.Major_Region), c.Major_Region);
  }
  return out;
}

// Answers with the period columns and the metric blocks. The request is checked and the columns
// are built before a connection is taken, so a bad request costs no store access.
toolkit::Value StagingAreaController::GetData(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    // Set ahead of the payload check, so that its error answer goes out as JSON too.
    k.Config.OutputType = wefta::OutputJson;
    StagingParam req;
    if (auto derr = k.GetPayload(&req))
      return Value(Base->ErrorResultInfo("The grid request could not be read: " + derr.Text()));
    // The column titles take the year's text from its third character on: a year of one digit has none.
    if (req.Year < 10) return Value(Base->ErrorResultInfo("The year " + std::to_string(req.Year) + " is not valid"));

    toolkit::List periods;
    // The title carries the year without its first two digits and the key carries it whole: 2018
    // and period 1 give "Jan-18" and "201801".
    const std::string yearText = std::to_string(req.Year);
    for (int64_t p = 1; p <= kValidationPeriods; ++p)
      periods.push_back(Value(M{{"Title", Value(ShortPeriodName(p) + "-" + yearText.substr(2))},
                                {"Period", Value(ValidationPeriodKey(req.Year, p))}}));

    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr || !conn) {
      Base->WriteLog(Value("Metric validation grid, the connection: " + (cerr ? cerr.Text() : std::string("none"))));
      return Value(Base->ErrorResultInfo("The staged values cannot be reached just now; try again"));
    }
    appshared::ConnectionCloser closer(conn);

    std::vector<BusinessDriverL1Model> drivers;
    std::vector<RegionModel> countries;
    if (std::string fault = ReadValidationMasters(conn, req.Region, req.Country, "grid", &drivers, &countries);
        !fault.empty())
      return Value(Base->ErrorResultInfo(fault));

    // Taken from the request and not from the number of countries found, as a region may hold just
    // one.
    const bool wholeBank = req.Region.empty() && req.Country.empty();
    toolkit::List blocks;
    for (const BusinessDriverL1Model& driver : drivers)
      for (const BusinessMetric& m : driver.BusinessMetric) {
        if (!ValidationMetricChosen(m, req.BMID, req.Search)) continue;
        // Text metrics go with "na" and the others with the remaining variants; a mismatch drops
        // the metric even when the request names its id. "constant" with a TEXT metric compares
        // false with true and is skipped.
        if ((req.FX == "na") != (m.MetricType == "TEXT")) continue;
        StagingData block;
        block.BMId = m.Id;
        block.DataPoint = m.DataPoint;
        block.Description = m.Description;
        block.IsRollUp = m.IsRollUp;
        block.DecimalFormat = m.DecimalFormat;
        block.ValueDisplay = m.ValueDisplay;
        block.MetricType = m.MetricType;
        // Values are read only for a named metric. A list request gets the definitions with empty
        // rows, which avoids one staged query per metric.
        if (!req.BMID.empty() && !countries.empty())
          block.DataList = StagedGridRows(conn, m.Id, req.Year, req.FX, req.SelectedScenario, countries, wholeBank,
                                          !req.Country.empty());
        blocks.push_back(Value(block));
      }
    return Value(Base->SetResultInfo(false, "", Value(M{{"Data", Value(blocks)}, {"Period", Value(periods)}})));
  });
}

}  // namespace rudev::controllers
