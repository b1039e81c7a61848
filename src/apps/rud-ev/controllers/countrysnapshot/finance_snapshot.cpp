// The financial snapshot rows and the finance grid of the country snapshot.
#include "apps/rud-ev/controllers/countrysnapshot/finance_snapshot.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>

#include "apps/rud-ev/controllers/period_dictionary.h"
#include "apps/rud-ev/controllers/stagingarea/scorecard_grid.h"
#include "apps/shared/store_reads.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/value.h"
#include "wefta/http.h"

namespace rudev::controllers::countrysnapshot {

namespace {

using scorecard::StagingAreaValues;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

constexpr const char* kGlobalScope = "GLOBAL";
constexpr int kFinancePeriods = 20;

// The period number of the year text followed by the two-digit period, read whole (0 when it is not a
// number).
int64_t PeriodOfYearText(const std::string& yearText, int64_t period) {
  // The zero padding keeps the keys in calendar order: 2017 with period 3 gives 201703, not 20173,
  // which would sort below every two-digit month.
  char two[8];
  std::snprintf(two, sizeof two, "%02d", static_cast<int>(period));
  return scorecard::DecimalOr0(yearText + two);
}

// (A - B) / |B|, 0 when B is 0.
double VarianceOf(double actual, double budget) { return budget == 0 ? 0 : (actual - budget) / std::fabs(budget); }

// One position stands for one column in both arrays: Codes[i] holds the countries summed under
// Titles[i]. A column left unfilled keeps an empty title and no codes, and its variance comes out
// as 0.
struct FinanceColumns {
  std::string Total;
  std::string Titles[3];
  std::vector<std::string> Codes[3];
};

enum class FinanceMode { Global, Region, Country };

// The country is looked at first, so a country given together with a region still means Country.
// GLOBAL has to match in this exact case; "global" would be looked up as a country name.
FinanceMode ModeOf(const std::string& majorRegion, const std::string& country) {
  if (country != kGlobalScope) return FinanceMode::Country;
  return majorRegion == kGlobalScope ? FinanceMode::Global : FinanceMode::Region;
}

FinanceColumns FinanceColumnsOf(FinanceMode mode, const std::vector<rudev::RegionModel>& regions,
                                const std::string& majorRegion, const std::string& country) {
  FinanceColumns c;
  switch (mode) {
    case FinanceMode::Global: {
      c.Total = "RB Total";
      const char* const names[] = {"GCNA ex CF", "ASA", "AME"};
      for (int i = 0; i < 3; ++i) {
        c.Titles[i] = names[i];
        for (const auto& r : regions)
          if (r.Major_Region == names[i]) c.Codes[i].push_back(r.CountryCode);
      }
      break;
    }
    case FinanceMode::Region: {
      int top = 0;
      c.Total = scorecard::RegionTotalTitle(regions, majorRegion);
      for (const auto& r : regions) {
        if (!wefta::EqualFold(r.Major_Region, majorRegion)) continue;
        // Takes the first three top countries in the order the records were read; the limit also
        // keeps the index inside the three-element arrays.
        if (!r.IsTop || top >= 3) continue;
        c.Titles[top] = r.Country;
        c.Codes[top].push_back(r.CountryCode);
        ++top;
      }
      break;
    }
    case FinanceMode::Country:
      c.Total = country + " Total";
      for (const auto& r : regions)
        if (wefta::EqualFold(r.Country, country)) c.Codes[0].push_back(r.CountryCode);
      break;
  }
  return c;
}

using FinancePeriods = std::map<int64_t, StagingAreaValues>;

const StagingAreaValues* FinanceEntry(const FinancePeriods& periods, int64_t key) {
  auto it = periods.find(key);
  return it == periods.end() ? nullptr : &it->second;
}

}  // namespace

// Asks for the twelve months and the year-to-date period of one year: 201701 to 201712 and the ytd
// key for 2017. The descending sort is part of the contract with FinancialSnapshotRows, which
// stops at the first month that fits. An empty code list matches nothing, so the caller fills in a
// default first.
List FinancialSnapshotPipeline(const std::string& fx, int64_t year, const std::vector<std::string>& codes) {
  const std::string yearText = std::to_string(year);
  List periods;
  for (int64_t m = 1; m <= 12; ++m) periods.emplace_back(PeriodOfYearText(yearText, m));
  periods.emplace_back(PeriodOfYearText(yearText, ShortPeriodNumber("ytd")));
  List codeList;
  for (const auto& c : codes) codeList.emplace_back(c);
  M match{{"fx", Value(fx)},
          {"shortperiodnumber", Value(M{{"$in", Value(std::move(periods))}})},
          {"countrycode", Value(M{{"$in", Value(std::move(codeList))}})}};
  return List{Value(M{{"$match", Value(std::move(match))}}),
              Value(M{{"$sort", Value(M{{"shortperiodnumber", Value(int64_t{-1})}})}})};
}

// Makes one row per metric of the categories, in their order, with zeros where no figures were
// read. It relies on `rows` coming latest period first for one fx and year, as
// FinancialSnapshotPipeline delivers them; in another order the latest month would be wrong.
List FinancialSnapshotRows(const std::vector<rudev::BusinessDriverL1Model>& drivers,
                           const std::vector<rudev::BusinessMetricsDataModel>& rows, int64_t year, size_t codeCount) {
  const std::string yearText = std::to_string(year);
  std::set<int64_t> months;
  for (int64_t m = 1; m <= 12; ++m) months.insert(PeriodOfYearText(yearText, m));
  const int64_t ytdKey = PeriodOfYearText(yearText, ShortPeriodNumber("ytd"));
  // The rows of each metric, in the order read (latest period first).
  std::unordered_map<std::string, std::vector<const rudev::BusinessMetricsDataModel*>> byMetric;
  for (const auto& r : rows) byMetric[r.BMId].push_back(&r);
  // An empty list that outlives the loop lets `own` bind by reference in both branches.
  static const std::vector<const rudev::BusinessMetricsDataModel*> kNoRows;

  List out;
  for (const auto& driver : drivers)
    for (const auto& m : driver.BusinessMetric) {
      auto found = byMetric.find(m.Id);
      const auto& own = found == byMetric.end() ? kNoRows : found->second;
      // Stays 0 when no month has a positive actual. With 201705 at 0 and 201704 at 12 the search
      // passes May and ends at 201704; a negative actual is passed over too.
      int64_t latest = 0;
      double lastActual = 0;
      for (const auto* r : own)
        if (months.count(r->ShortPeriodNumber) && r->Actual > 0) {
          latest = r->ShortPeriodNumber;
          break;
        }
      // The month's actual is that of its first row as read, whatever it holds: with several countries
      // an earlier row of 0 stands, and no sum is made.
      if (latest != 0)
        for (const auto* r : own)
          if (r->ShortPeriodNumber == latest) {
            lastActual = r->Actual;
            break;
          }
      double actual = 0, budget = 0, forecast = 0;
      // Whether a forecast was given to some row summed (a row without its scenarios counts every one as
      // given): without, the forecast's 0 is no figure.
      bool forecastGiven = false;
      for (const auto* r : own) {
        if (r->ShortPeriodNumber != ytdKey) continue;
        actual += r->Actual;
        budget += r->Budget;
        forecast += r->Forecast;
        if (rudev::ScenarioGiven(*r, rudev::kScenarioForecast)) forecastGiven = true;
        // With one code a single year-to-date row is the whole figure, so a second row for the
        // same metric is not added on top; with several codes each country's row has to be summed.
        if (codeCount == 1) break;
      }
      out.emplace_back(M{{"bmid", Value(m.Id)},
                         {"IsShowonCS", Value(m.IsShowonCS)},
                         {"name", Value(m.DataPoint)},
                         {"cond", Value(m.Cond)},
                         {"ytdactual", Value(actual)},
                         {"ytdbudget", Value(budget)},
                         {"ytdforecast", Value(forecast)},
                         {"ytdforecastgiven", Value(forecastGiven)},
                         {"LatestYearMonth", Value(latest)},
                         {"ValueType", Value(m.ValueType)},
                         {"ValueDisplay", Value(m.ValueDisplay)},
                         {"DecimalFormat", Value(m.DecimalFormat)},
                         {"lastactualvalue", Value(lastActual)}});
    }
  return out;
}

// Reads categories and regions first, because the regions decide both the columns and the country
// filters, then the figures of the requested year and the one before. Totals and country details
// are indexed by metric and period, and the categories read at the start are overwritten in place
// to become the result. A failed read ends it with Err set and no partial grid.
FinanceGrid BuildFinanceGrid(const dalven::ConnectionPtr& conn, bool preview, const std::string& fx,
                             const std::string& majorRegion, const std::string& country, const std::string& yearText) {
  const auto fail = [](toolkit::Error err) {
    FinanceGrid failed;
    failed.Err = err ? err : toolkit::Error("No connection");
    return failed;
  };
  if (!conn) return fail(toolkit::Error("No connection"));
  FinanceGrid out;
  if (auto err = appshared::ReadAll(conn->NewQuery()->From("BusinessDriverL1"), &out.Drivers)) return fail(err);
  std::vector<rudev::RegionModel> regions;
  if (auto err = appshared::ReadAll(conn->NewQuery()->From("Region"), &regions)) return fail(err);

  const FinanceMode mode = ModeOf(majorRegion, country);
  const FinanceColumns columns = FinanceColumnsOf(mode, regions, majorRegion, country);
  const int64_t year = scorecard::DecimalOr0(yearText);
  const std::string table = preview ? "BusinessMetricsPreview" : "BusinessMetricsData";

  // The view's total rows; a country without a region record has none.
  bool readTotals = true;
  // The year before is read along with the requested one, as the baseline is the `fy` forecast of
  // that earlier year.
  dalven::Filters first{dalven::Eq("fx", fx), dalven::In("year", year, year - 1)};
  switch (mode) {
    case FinanceMode::Global: first.push_back(dalven::Eq("countrycode", kGlobalScope)); break;
    case FinanceMode::Region: {
      List codes;
      for (const auto& r : regions)
        if (wefta::EqualFold(r.Major_Region, majorRegion)) codes.emplace_back(r.CountryCode);
      first.push_back(dalven::InList("countrycode", std::move(codes)));
      break;
    }
    case FinanceMode::Country: {
      auto r = std::find_if(regions.begin(), regions.end(),
                            [&](const rudev::RegionModel& x) { return wefta::EqualFold(x.Country, country); });
      // Without a region record there is no code to filter by, and leaving the filter out would
      // total every country; skipping the read leaves `totals` empty and every metric is passed
      // over below.
      readTotals = r != regions.end();
      if (readTotals) first.push_back(dalven::Eq("countrycode", r->CountryCode));
      break;
    }
  }
  // In region and country mode no country filter is set: all rows come in and the column codes
  // pick theirs later. Whole-bank mode limits them to the countries of the region master.
  dalven::Filters second{dalven::Eq("fx", fx), dalven::In("year", year, year - 1)};
  if (mode == FinanceMode::Global) {
    List codes;
    for (const auto& r : regions) codes.emplace_back(r.CountryCode);
    second.push_back(dalven::InList("countrycode", std::move(codes)));
  }
  std::vector<rudev::BusinessMetricsDataModel> totals, details;
  if (readTotals)
    if (auto err = appshared::ReadAllInParallel(conn->NewQuery()->From(table)->Where(dalven::And(first)), &totals))
      return fail(err);
  if (auto err = appshared::ReadAllInParallel(conn->NewQuery()->From(table)->Where(dalven::And(second)), &details))
    return fail(err);

  // The twenty zero periods of both years.
  std::vector<int64_t> zeroKeys;
  for (int p = 1; p <= kFinancePeriods; ++p) {
    // For 2017 these are 201701 to 201720 and 201601 to 201620, forty keys in all.
    zeroKeys.push_back(PeriodOfYearText(yearText, p));
    zeroKeys.push_back((year - 1) * 100 + p);
  }
  const auto zeroed = [&](FinancePeriods& periods) {
    for (int64_t key : zeroKeys) periods.try_emplace(key);
  };

  std::set<std::string> ofTheYear;  // metrics with a total row of the requested year
  std::unordered_map<std::string, FinancePeriods> level1;
  for (const auto& row : totals) {
    if (row.Year == year) ofTheYear.insert(row.BMId);
    auto [it, added] = level1.try_emplace(row.BMId);
    if (added) zeroed(it->second);
    StagingAreaValues& v = it->second[row.ShortPeriodNumber];
    // Added up, because in region mode several countries share a metric and period: 100 and 50 for
    // 201703 become 150.
    v.Actual += row.Actual;
    v.Budget += row.Budget;
    v.Forecast += row.Forecast;
  }
  std::unordered_map<std::string, std::unordered_map<std::string, FinancePeriods>> level2;
  for (const auto& row : details) {
    auto [it, added] = level2[row.CountryCode].try_emplace(row.BMId);
    if (added) zeroed(it->second);
    StagingAreaValues& v = it->second[row.ShortPeriodNumber];
    // Assigned, not added, since the country is already part of the key; of two rows for the same
    // country, metric and period the later one stands.
    v.Actual = row.Actual;
    v.Budget = row.Budget;
    v.Forecast = row.Forecast;
  }

  const int64_t ytdKey = PeriodOfYearText(yearText, ShortPeriodNumber("ytd"));
  const int64_t fyKey = PeriodOfYearText(yearText, ShortPeriodNumber("fy"));
  const int64_t previousYtd = (year - 1) * 100 + ShortPeriodNumber("ytd");
  const int64_t previousFy = (year - 1) * 100 + ShortPeriodNumber("fy");
  const auto columnVariance = [&](const std::vector<std::string>& codes, const std::string& id) {
    if (codes.empty()) return 0.0;
    double a = 0, b = 0;
    for (const auto& code : codes) {
      auto c = level2.find(code);
      if (c == level2.end()) continue;
      auto m = c->second.find(id);
      if (m == c->second.end()) continue;
      if (const auto* v = FinanceEntry(m->second, previousYtd)) {
        a += v->Actual;
        b += v->Budget;
      }
    }
    // The sums are formed before the ratio, so large countries weigh more: 110 against 100 and 30
    // against 50 give (140 - 150) / 150, about -0.067, not the mean of 0.1 and -0.4.
    return VarianceOf(a, b);
  };

  for (auto& driver : out.Drivers)
    for (auto& m : driver.BusinessMetric) {
      m.DecimalFormat = "0";
      m.MetricFiles = std::vector<rudev::MetricFile>{};
      m.RollingValue = std::vector<rudev::RollingValue>{};
      m.LatestYearMonth = 0;
      m.CurrentYTDValue = 0;
      // A metric without a total row of the requested year stops here: its year-to-date value and
      // latest month are 0, while target, baseline and variances keep what the stored record held.
      if (!ofTheYear.count(m.Id)) continue;
      // at() cannot throw: ofTheYear is filled only from rows that also enter level1.
      const FinancePeriods& periods = level1.at(m.Id);
      // Runs from December down, so the first positive actual is the latest month; the figures are
      // already summed over the countries, unlike the per-row test in FinancialSnapshotRows.
      for (int64_t month = 12; month >= 1; --month) {
        const int64_t key = PeriodOfYearText(yearText, month);
        const auto* v = FinanceEntry(periods, key);
        if (v && v->Actual > 0) {
          m.LatestYearMonth = key;
          break;
        }
      }
      const auto* ytd = FinanceEntry(periods, ytdKey);
      const auto* fy = FinanceEntry(periods, fyKey);
      const auto* before = FinanceEntry(periods, previousYtd);
      const auto* beforeFy = FinanceEntry(periods, previousFy);
      m.CurrentYTDValue = ytd ? ytd->Actual : 0;
      m.TargetValue = fy ? fy->Budget : 0;
      m.BaseLineValue = beforeFy ? beforeFy->Forecast : 0;
      m.YTDvsBudgetRBPercent = before ? VarianceOf(before->Actual, before->Budget) : 0;
      m.YTDvsBudgetGCNA = columnVariance(columns.Codes[0], m.Id);
      m.YTDvsBudgetAME = columnVariance(columns.Codes[1], m.Id);
      m.YTDvsBudgetASA = columnVariance(columns.Codes[2], m.Id);
      m.YTDvsBudgetRB = m.YTDvsBudgetGCNA + m.YTDvsBudgetAME + m.YTDvsBudgetASA;
      m.RollingValue.Clear();  // no list
      m.YTDvsBudgetGCNAType.clear();
      m.YTDvsBudgetAMEType.clear();
      m.YTDvsBudgetASAType.clear();
    }

  // All four titles are always set; unused columns go out as empty text.
  out.ColumnInfo.Set("ColumnTitleTotal", columns.Total);
  out.ColumnInfo.Set("ColumnTitle1", columns.Titles[0]);
  out.ColumnInfo.Set("ColumnTitle2", columns.Titles[1]);
  out.ColumnInfo.Set("ColumnTitle3", columns.Titles[2]);
  return out;
}

}  // namespace rudev::controllers::countrysnapshot
