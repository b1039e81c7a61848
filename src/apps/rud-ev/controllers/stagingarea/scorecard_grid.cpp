// The scorecard grid engine: the view's columns, the two levels of period totals and the computed fields
// of every metric.
#include "apps/rud-ev/controllers/stagingarea/scorecard_grid.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "apps/rud-ev/controllers/stagingarea/staging_area_controller.h"
#include "apps/shared/store_reads.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/convert.h"
#include "toolkit/time.h"
#include "toolkit/value.h"
#include "wefta/http.h"

namespace rudev::controllers {

namespace scorecard {

namespace {

constexpr const char* kGlobal = "GLOBAL";
constexpr const char* kPreviewRows = "BusinessMetricsPreview";
constexpr const char* kLiveRows = "BusinessMetricsData";
// Period keys are year * 100 + period, with periods 1 to 12 the months and the higher numbers
// totals such as the year to date; for 2024 they run from 202401 to 202420.
constexpr int kPeriods = 20;
constexpr int64_t kYearToDate = 17;
constexpr int64_t kFullYear = 18;

// The total column's title: "%s Total" filled with the name.
std::string Filled(const std::string& name) { return name + " Total"; }

// The key of period p of the year as received: the year's text and the two-digit number, read whole.
int64_t KeyOfText(const std::string& yearText, int p) {
  // Two digits and the terminator, enough for periods up to kPeriods. The padding keeps the key
  // six digits long: "2024" and 3 give "202403", where "%d" would give 20243.
  char two[3];
  std::snprintf(two, sizeof two, "%02d", p);
  return toolkit::ToInt(toolkit::Value(yearText + two), "RoundAuto");
}

// The codes of every region record of the country, compared without regard to case.
std::vector<std::string> CountryCodes(const std::vector<rudev::RegionModel>& regions, const std::string& country) {
  // A country may have several region records, each with its own code. An unknown country gives an
  // empty list, which ProcessData takes as a reason to skip the read of the totals.
  std::vector<std::string> codes;
  for (const auto& r : regions)
    if (wefta::EqualFold(r.Country, country)) codes.push_back(r.CountryCode);
  return codes;
}

// A first-level entry before any row: zero totals and an empty (not a null) row list.
StagingAreaValues EmptyListEntry() {
  StagingAreaValues v;
  v.Details = std::vector<rudev::BusinessMetricsDataModel>{};
  return v;
}

// Sums the second-level year-to-date totals of the column's codes for the metric.
std::pair<double, double> ColumnYearToDate(const CodeTotals& level2, const GridColumn& column, const std::string& id,
                                           const std::string& key) {
  // A code, metric or period that is missing adds nothing, so a column without codes gives {0, 0}.
  // With actuals of 10 and 15 under two codes the column's actual is 25. Lookups use find, as
  // level2 goes to the page later and must not gain entries here.
  double actual = 0, budget = 0;
  for (const auto& code : column.Codes) {
    auto c = level2.find(code);
    if (c == level2.end()) continue;
    auto m = c->second.find(id);
    if (m == c->second.end()) continue;
    auto p = m->second.find(key);
    if (p == m->second.end()) continue;
    actual += p->second.Actual;
    budget += p->second.Budget;
  }
  return {actual, budget};
}

// The first-level map as written to the page: periods keyed by their number as text.
using PageLevel = std::map<std::string, std::map<std::string, StagingAreaValues>>;
// Moves the values, with their row lists, out of the level, so the caller must have finished every
// calculation on it. Key 202417 becomes "202417", the same form the second level uses from the
// start.
PageLevel ToPage(MetricTotals&& level) {
  PageLevel out;
  for (auto& [id, periods] : level) {
    auto& page = out[id];
    for (auto& [key, v] : periods) page.emplace(std::to_string(key), std::move(v));
  }
  return out;
}

}  // namespace

// The whole text has to be a number: "12" and "+12" give 12, while "", "12a", " 12" and a number
// too large for int64_t give 0. A caller cannot tell such a text from a real "0".
int64_t DecimalOr0(const std::string& text) {
  int64_t v = 0;
  const char* first = text.data();
  const char* last = first + text.size();
  if (first != last && *first == '+') ++first;
  auto [ptr, ec] = std::from_chars(first, last, v);
  if (ec != std::errc() || ptr != last || first == last) return 0;
  return v;
}

std::string RegionTotalTitle(const std::vector<rudev::RegionModel>& regions, const std::string& majorRegion) {
  // Records naming more than one region (Hong Kong's "GREATER CHINA" beside Singapore's "ASEAN") title
  // the total by the major region, whose sum it is.
  const rudev::RegionModel* first = nullptr;
  // Comparing with the first match is enough, since two differing regions cannot both equal it.
  // The major region is matched without regard to case, but the region names are compared exactly.
  bool several = false;
  for (const auto& r : regions) {
    if (!wefta::EqualFold(r.Major_Region, majorRegion)) continue;
    if (!first) first = &r;
    else if (r.Region != first->Region) several = true;
  }
  if (!first) return "";
  return Filled(several ? first->Major_Region : first->Region);
}

// Picks the view from the two selections. A country other than "GLOBAL" gives the country view
// whatever the major region is; "GLOBAL" for the country alone gives the region view, and for both
// the global view.
GridColumns ColumnsOf(const std::vector<rudev::RegionModel>& regions, const std::string& majorRegion,
                      const std::string& country) {
  GridColumns g;
  if (country == kGlobal && majorRegion == kGlobal) {
    g.View = GridView::Global;
    g.TotalTitle = "RB Total";
    const char* const names[] = {"GCNA ex CF", "ASA ex THPH", "AME"};
    // Each name is both the title and the code, so it must match the "countrycode" values that
    // ProcessData filters its detail rows by in the global view.
    for (int i = 0; i < 3; ++i) g.Columns[i] = GridColumn{names[i], {names[i]}};
    return g;
  }
  if (country == kGlobal) {
    g.View = GridView::Region;
    int counter = 0;
    g.TotalTitle = RegionTotalTitle(regions, majorRegion);
    for (const auto& r : regions) {
      if (!wefta::EqualFold(r.Major_Region, majorRegion)) continue;
      // The first four top records, in the order read, become columns; the fourth goes to
      // g.Country and later ones are left out. Two top countries fill two columns and leave the
      // others without title or codes.
      if (!r.IsTop || counter >= 4) continue;
      GridColumn& column = counter < 3 ? g.Columns[counter] : g.Country;
      column.Title = r.Country;
      column.Codes.push_back(r.CountryCode);
      ++counter;
    }
    return g;
  }
  g.View = GridView::Country;
  g.TotalTitle = Filled(country);
  // Here the single column may carry several codes, summed by ColumnYearToDate. The other columns
  // stay without codes, so their figures come out as 0.
  g.Columns[0].Codes = CountryCodes(regions, country);
  return g;
}

int64_t LatestMonth(const std::vector<rudev::BusinessDriverL1Model>& categories, const MetricTotals& level1,
                    int64_t year) {
  // The latest month of the year in which any listed metric has a positive actual, or 0 when there
  // is none. If one metric reaches March and another May, the result is 5. Metrics found in level1
  // but in no category do not count.
  int64_t latest = 0;
  for (const auto& category : categories)
    for (const auto& m : category.BusinessMetric) {
      auto it = level1.find(m.Id);
      if (it == level1.end()) continue;
      for (int64_t month = 12; month >= 1; --month) {
        auto p = it->second.find(year * 100 + month);
        if (p != it->second.end() && p->second.Actual > 0) {
          latest = std::max(latest, month);
          break;
        }
      }
    }
  return latest;
}

}  // namespace scorecard

scorecard::GridResult StagingAreaController::ProcessData(const dalven::ConnectionPtr& conn, bool paramIsPreviewMode,
                                                         const std::string& paramFX,
                                                         const std::string& paramMajorRegion,
                                                         const std::string& paramCountry, const std::string& parmYear,
                                                         const std::string& parmMonth) {
  using namespace scorecard;
  // The steps depend on their order: the region records decide the columns and codes, the total
  // rows fill level1, the detail rows level2, and the metric fields are computed from both before
  // the levels are moved into the result.
  GridResult out;
  // Starts from a fresh result, so a failure hands back no half-filled categories or columns.
  const auto fail = [](toolkit::Error err) {
    GridResult failed;
    failed.Err = err ? err : toolkit::Error("No connection");
    return failed;
  };
  if (!conn) return fail(toolkit::Error("No connection"));

  std::vector<rudev::BusinessDriverL1Model> categories;
  if (auto err = appshared::ReadAll(conn->NewQuery()->From("BusinessDriverL1"), &categories)) return fail(err);
  std::vector<rudev::RegionModel> regions;
  if (auto err = appshared::ReadAll(conn->NewQuery()->From("Region"), &regions)) return fail(err);
  const std::string table = paramIsPreviewMode ? kPreviewRows : kLiveRows;

  const GridColumns g = ColumnsOf(regions, paramMajorRegion, paramCountry);
  const int64_t year = DecimalOr0(parmYear);

  // The total rows of the view, of the year and the year before.
  std::vector<rudev::BusinessMetricsDataModel> totals;
  {
    // The year before is needed for the baseline and for quarter comparisons early in the year,
    // which reach back past January.
    dalven::Filters where{dalven::Eq("fx", paramFX), dalven::In("year", year, year - 1)};
    bool read = true;
    switch (g.View) {
      case GridView::Global: where.push_back(dalven::Eq("countrycode", kGlobal)); break;
      case GridView::Region: where.push_back(dalven::Eq("countrycode", paramMajorRegion)); break;
      case GridView::Country: {
        const std::vector<std::string> codes = CountryCodes(regions, paramCountry);
        // A country without codes skips the read and is no error: level1 stays empty and the
        // metrics keep their cleared fields.
        read = !codes.empty();
        toolkit::List list;
        for (const auto& c : codes) list.push_back(toolkit::Value(c));
        where.push_back(dalven::InList("countrycode", std::move(list)));
        break;
      }
    }
    if (read)
      if (auto err = appshared::ReadAllInParallel(conn->NewQuery()->From(table)->Where(dalven::And(where)), &totals))
        return fail(err);
  }

  // First level, pass one: the twenty periods of the year for every metric with a total row.
  MetricTotals level1;
  // Built from the text of the year, while later lookups use the parsed number; for "2024" both
  // give 202401 and onwards.
  int64_t yearKeys[kPeriods];
  for (int p = 1; p <= kPeriods; ++p) yearKeys[p - 1] = KeyOfText(parmYear, p);
  for (const auto& row : totals) {
    auto [it, added] = level1.try_emplace(row.BMId);
    if (!added) continue;
    // These entries are for the requested year only, even if the metric's rows are all from the
    // year before. The page thus finds twenty periods for each metric with a total row.
    for (int64_t key : yearKeys) it->second.try_emplace(key, EmptyListEntry());
  }
  // Pass two: the rows summed into their periods, in the order read.
  for (auto& row : totals) {
    // The subscript adds an entry when the period is not there yet, as happens for rows of the
    // year before. Two rows of 202403 with actuals 40 and 60 give one entry with 100 and both rows
    // in Details.
    StagingAreaValues& v = level1[row.BMId][row.ShortPeriodNumber];
    v.Actual += row.Actual;
    v.Budget += row.Budget;
    v.Forecast += row.Forecast;
    // Must come after the sums, because the move leaves the row's contents unspecified.
    v.Details.push_back(std::move(row));
  }
  totals.clear();

  // Second level: the detail rows of the year, by code; a later row replaces an earlier one.
  CodeTotals level2;
  {
    // The region and country views read the rows of every code; ColumnYearToDate later picks those
    // of its column. One year is enough, as the columns show the year to date alone.
    dalven::Filters where{dalven::Eq("fx", paramFX), dalven::Eq("year", year)};
    if (g.View == GridView::Global) where.push_back(dalven::In("countrycode", "GCNA ex CF", "ASA ex THPH", "AME"));
    std::vector<rudev::BusinessMetricsDataModel> details;
    if (auto err = appshared::ReadAllInParallel(conn->NewQuery()->From(table)->Where(dalven::And(where)), &details))
      return fail(err);
    std::string yearKeyTexts[kPeriods];
    for (int p = 0; p < kPeriods; ++p) yearKeyTexts[p] = std::to_string(yearKeys[p]);
    for (const auto& row : details) {
      // A total summed from no row (no scenario given) is no detail of its code: the column of a code
      // holding only such rows lists no entry, and the page shows it without a figure (its sums are 0
      // either way).
      if (!rudev::ScenarioGiven(row, rudev::kScenarioActual) && !rudev::ScenarioGiven(row, rudev::kScenarioBudget) &&
          !rudev::ScenarioGiven(row, rudev::kScenarioForecast))
        continue;
      auto [it, added] = level2[row.CountryCode].try_emplace(row.BMId);
      // Fills the twenty periods once per code and metric, so a period without a row is present
      // with its default values.
      if (added)
        for (const auto& key : yearKeyTexts) it->second.try_emplace(key);
      // Assigned and not added, unlike the first level: two rows for the same code, metric and
      // period with actuals 40 and 60 leave the one read last.
      StagingAreaValues& v = it->second[std::to_string(row.ShortPeriodNumber)];
      v.Actual = row.Actual;
      v.Budget = row.Budget;
      v.Forecast = row.Forecast;
    }
  }

  const int64_t latestMonth = LatestMonth(categories, level1, year);
  // The month after the newest one to show, as the rolling loop counts back from it. A latest
  // month of 5 gives 6 and so May, April and March; 2016 is fixed at 13, which gives December,
  // November and October. A given month replaces either value and is itself excluded: "5" shows
  // April, March and February.
  int64_t reference = year == 2016 ? 13 : latestMonth + 1;
  if (!parmMonth.empty()) reference = DecimalOr0(parmMonth);
  const int64_t ytdKey = year * 100 + kYearToDate;
  const int64_t fyKey = year * 100 + kFullYear;
  const int64_t previousFyKey = (year - 1) * 100 + kFullYear;
  const std::string ytdText = std::to_string(ytdKey);
  // Returns null for an absent period instead of adding it, because level1 is sent to the page and
  // should hold no entries created by a lookup.
  const auto entryOf = [](const PeriodTotals& periods, int64_t key) -> const StagingAreaValues* {
    auto it = periods.find(key);
    return it == periods.end() ? nullptr : &it->second;
  };

  for (auto& category : categories)
    for (auto& m : category.BusinessMetric) {
      // Set before the check for total rows, so a metric without any still answers with empty
      // lists and cleared values instead of what the store held.
      m.MetricFiles = std::vector<rudev::MetricFile>{};
      m.RollingValue = std::vector<rudev::RollingValue>{};
      m.DecimalFormat = "0";
      m.LatestYearMonth = 0;
      m.CurrentYTDValue = 0;
      auto found = level1.find(m.Id);
      if (found == level1.end()) continue;
      const PeriodTotals& periods = found->second;

      for (int64_t month = 12; month >= 1; --month) {
        const StagingAreaValues* v = entryOf(periods, year * 100 + month);
        // Negative actuals count here, whereas LatestMonth asks for a positive one, so a metric's
        // own latest month can be later than the grid's.
        if (v && v->Actual != 0) {
          m.LatestYearMonth = year * 100 + month;
          break;
        }
      }
      const StagingAreaValues* ytd = entryOf(periods, ytdKey);
      const StagingAreaValues* fy = entryOf(periods, fyKey);
      const StagingAreaValues* previousFy = entryOf(periods, previousFyKey);
      // For 2024 the three values come from 202417, 202418 and 202318: the actual to date, the
      // budget of the full year and the actual of the full year before. A missing period gives 0.
      m.CurrentYTDValue = ytd ? ytd->Actual : 0;
      m.TargetValue = fy ? fy->Budget : 0;
      m.BaseLineValue = previousFy ? previousFy->Actual : 0;

      for (int k = 1; k <= 3; ++k) {
        const toolkit::Time d = toolkit::Time::Date(int(year), int(reference) - k, 1);
        // Read back from the date, since reference - k can drop to 0 or below: a latest month of 1
        // gives the month numbers 1, 0 and -1, and the last two belong to the year before.
        const int64_t dYear = d.Year(), dMonth = d.Month();
        // Works on the summed first level and reaches up to six months behind the month asked for;
        // a month without an entry counts as 0.
        auto [value, type] = calculateQoQ(dYear, dMonth, m.Id, periods);
        rudev::RollingValue rv;
        rv.Value = value;
        rv.ValueType = type;
        rv.YearMonth = dYear * 100 + dMonth;
        rv.Period = d;
        m.RollingValue.push_back(std::move(rv));
      }

      // For a "period" metric with actual 100 and budget 80, value type 1 gives 0.25 and 20, any
      // other value type -0.25 and -20. Without an entry both are 0, and so are the results.
      const double a = ytd ? ytd->Actual : 0, b = ytd ? ytd->Budget : 0;
      m.YTDvsBudgetRBPercent = GetBWValue(m.ValueType, m.Type, a, b, "%");
      m.YTDvsBudgetRB = GetBWValue(m.ValueType, m.Type, a, b, "$");
      // Fills the three fields of one column from the second level. The type is copied even if the
      // column has no codes, so a figure of 0 still carries its metric's type.
      const auto column = [&](const GridColumn& c, double& percent, double& plain, std::string& type) {
        const auto [ac, bc] = ColumnYearToDate(level2, c, m.Id, ytdText);
        percent = GetBWValue(m.ValueType, m.Type, ac, bc, "%");
        plain = GetBWValue(m.ValueType, m.Type, ac, bc, "$");
        type = m.MetricType;
      };
      // The fields are named after the global columns but filled by position: in the region view
      // the GCNA fields hold the first top country, in the country view the selected country.
      // ColumnTitle1 to ColumnTitle3 follow the same order.
      column(g.Columns[0], m.YTDvsBudgetGCNA, m.YTDvsBudgetGCNAValue, m.YTDvsBudgetGCNAType);
      column(g.Columns[1], m.YTDvsBudgetASA, m.YTDvsBudgetASAValue, m.YTDvsBudgetASAType);
      column(g.Columns[2], m.YTDvsBudgetAME, m.YTDvsBudgetAMEValue, m.YTDvsBudgetAMEType);
      // Has codes only in the region view with a fourth top country; otherwise its values are 0.
      column(g.Country, m.YTDvsBudgetCountry, m.YTDvsBudgetCountryValue, m.YTDvsBudgetCountryType);
    }

  toolkit::M info;
  info.Set("ColumnTitleTotal", g.TotalTitle);
  info.Set("ColumnTitle1", g.Columns[0].Title);
  info.Set("ColumnTitle2", g.Columns[1].Title);
  info.Set("ColumnTitle3", g.Columns[2].Title);
  info.Set("ColumnTitleCountry", g.Country.Title);
  // The last use of level1, as ToPage empties it; the latest month and the metric fields have been
  // computed by now. The second level already has text keys and is moved as it is.
  info.Set("data1stLevel", toolkit::Value(std::make_shared<PageLevel>(ToPage(std::move(level1)))));
  info.Set("data2ndLevel", toolkit::Value(std::make_shared<CodeTotals>(std::move(level2))));
  // The month found in the data, not the one asked for: a given parmMonth shifts the rolling
  // values but leaves this as it is.
  info.Set("LatestMonth", latestMonth);
  out.Categories = std::move(categories);
  out.ColumnsInfo = std::move(info);
  return out;
}

}  // namespace rudev::controllers
