/*
 * Fills an empty store with a sample scorecard built from the small tables below.
 * SeedDemoDataOnFirstStart checks the setting, takes the local date and calls SeedDemoData, which
 * writes regions, categories with their metrics, drivers, the metric counter and last the monthly
 * value rows. The category loop must run before the driver loop, because it collects the metrics
 * that the drivers then pick up by driver id. The figures are calculated, not random, so the same
 * year and months give the same numbers. The initiatives follow once this seeding has begun, since
 * they refer to these categories, drivers and metrics by id.
 */
#include "apps/web-cb/webext/demo_data.h"
#include "apps/web-cb/webext/demo_initiatives.h"
#include "apps/web-cb/webext/demo_store.h"

#include <cmath>
#include <string>
#include <vector>

#include "apps/shared/scorecard_rules.h"
#include "apps/shared/store_reads.h"
#include "apps/web-cb/controllers/base/base_helpers.h"
#include "apps/web-cb/models/masters.h"
#include "apps/web-cb/models/scorecard.h"
#include "apps/web-cb/webext/settings.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"

namespace webcb::webext {

namespace {

using toolkit::M;
using toolkit::Value;

struct DemoCountry {
  const char* major;
  const char* name;
  const char* code;
  double share;  // the country's part of its region
};
// The shares within one region add up to 1, so the country plans add up to the region's before
// rounding. Each major region must also be a name in kRegions: without a match the country's share
// stays 0 and its amounts come out as 0.
const DemoCountry kCountries[] = {
    {"AME", "United States", "US", 0.7}, {"AME", "Canada", "CA", 0.3},     {"ASA", "Singapore", "SG", 0.55},
    {"ASA", "India", "IN", 0.45},        {"GCNA", "China", "CN", 0.6},     {"GCNA", "Hong Kong", "HK", 0.4},
};
struct DemoRegion {
  const char* name;
  double share;  // the region's part of the bank
};
const DemoRegion kRegions[] = {{"AME", 0.4}, {"ASA", 0.35}, {"GCNA", 0.25}};

struct DemoMetric {
  const char* id;
  const char* heading;
  const char* type;
  int64_t valueType;  // 1 higher is better, 0 lower is better
  // For an amount this is scaled by share and month; for a ratio it is used whole for every
  // geography, so a country's cost-to-income plan is 56 and not a fraction of it.
  double monthly;     // the bank's monthly amount (a level for ratios)
  bool ratio;         // a level, not summed over the year
  // Must be an idx of kDrivers; a metric with another value would be stored under its category but
  // appear in no driver's summary.
  const char* driver;
};
struct DemoCategory {
  int id;
  const char* idx;
  const char* name;
  std::vector<DemoMetric> metrics;
};
// Built on the first call and shared by later ones. The order of the list gives the categories
// their Seq and the metrics their OrderIndex, and demo_initiatives.cpp links to these SC and BM
// ids, so a renamed id has to change there too.
const std::vector<DemoCategory>& Categories() {
  static const std::vector<DemoCategory> list = {
      {1, "SC1", "Grow client revenue",
       {{"BM1", "Net revenue (USD m)", "DOLLAR", 1, 120, false, "BD1"},
        {"BM2", "Fee income share", "PERCENTAGE", 1, 38, true, "BD1"}}},
      {2, "SC2", "Deepen client relationships",
       {{"BM3", "Client satisfaction score", "NUMERIC", 1, 78, true, "BD2"},
        {"BM4", "Complaints per 1,000 clients", "NUMERIC", 0, 4.2, true, "BD2"}}},
      {3, "SC3", "Run the bank efficiently", {{"BM5", "Cost-to-income ratio", "PERCENTAGE", 0, 56, true, "BD3"}}},
  };
  return list;
}
struct DemoDriver {
  const char* idx;
  const char* name;
  const char* parent;
};
// The parent is matched by text against the idx of a category, which supplies the parent's name.
const DemoDriver kDrivers[] = {{"BD1", "Cross-sell and pricing", "SC1"},
                               {"BD2", "Client service", "SC2"},
                               {"BD3", "Productivity", "SC3"}};

using demo::IsEmpty;
using demo::Store;

// `order` counts from 1 within the category. The direction fills both ValueType and
// MetricDirection, which therefore agree.
webcb::BusinessMetric MetricRecord(const DemoMetric& d, size_t order) {
  webcb::BusinessMetric m;
  m.Id = d.id;
  m.DataPoint = d.heading;
  m.Description = d.heading;
  m.DecimalFormat = d.ratio ? "1" : "0";
  m.MetricType = d.type;
  m.ValueType = d.valueType;
  m.MetricDirection = d.valueType;
  m.Type = "KPI";
  m.BDId = d.driver;
  m.OrderIndex = int64_t(order);
  // The metric carries no figures itself; the values of each month go into the BusinessMetricsData
  // rows.
  m.RegionalData = webcb::NullableList<webcb::MetricPartialData>::Empty();
  m.CountryData = webcb::NullableList<webcb::MetricPartialData>::Empty();
  m.ActualData = webcb::NullableList<webcb::ActualValue>::Empty();
  m.MetricFiles = webcb::NullableList<webcb::MetricFile>::Empty();
  return m;
}

// The year-to-date figures of a metric for one geography at a month: a small wave around the plan.
struct Figures {
  double actual, budget, target, baseline;
};
// Amounts accumulate over the year, ratios stay level. Net revenue for the whole bank in March has
// the plan 120 * 1 * 3 = 360, which is the budget; its target is 120 * 12 * 1.02 = 1468.8 and its
// baseline 120 * 12 * 0.95 = 1368. All four figures are rounded to one decimal.
Figures FiguresOf(const DemoMetric& d, double share, int month, int salt) {
  // Stays within 4% either side of 1; the salt shifts the phase so that the metrics do not all
  // move together.
  const double wave = 1 + 0.04 * std::sin(month * 1.3 + salt);
  const double plan = d.ratio ? d.monthly : d.monthly * share * month;
  // A ratio also moves by 1% of its level per step of salt, from 0.97 upwards; with salt 6 it is
  // 1.03 times the monthly level before the wave.
  const double level = d.ratio ? d.monthly * (0.97 + 0.01 * salt) : plan;
  const double better = d.valueType != 0 ? 1.02 : 0.98;
  Figures f;
  f.actual = std::round(level * wave * 10) / 10;
  f.budget = std::round(plan * 10) / 10;
  // Better means higher or lower by the metric's direction: 38 with higher better gives 38.8, 4.2
  // with lower better gives 4.1. For amounts the target and baseline cover twelve months, while
  // actual and budget run only to the given month.
  f.target = std::round((d.ratio ? plan * better : d.monthly * share * 12 * better) * 10) / 10;
  f.baseline = std::round((d.ratio ? plan * (2 - better) : d.monthly * share * 12 * 0.95) * 10) / 10;
  return f;
}

std::string StatusOf(const DemoMetric& d, const Figures& f) {
  const double vs = appshared::BetterOrWorse(f.actual, f.budget, d.valueType);
  // The difference as a fraction of the budget; a zero budget gives 0, hence green, instead of a
  // division by zero.
  const double scale = std::fabs(f.budget) > 0 ? vs / std::fabs(f.budget) : 0;
  // A shortfall under 2% of the budget is amber: -1 on 100 is amber, -2 on 100 is already red.
  return scale >= 0 ? "green" : scale > -0.02 ? "amber" : "red";
}

}  // namespace

toolkit::Error SeedDemoData(const dalven::ConnectionPtr& conn, int64_t year, int lastMonth, bool* created) {
  if (created) *created = false;
  if (!conn) return toolkit::Error("No connection");
  const std::string categories = controllers::SCTableName(year, "BusinessDriverL1");
  // Either collection holding something ends the call as a success with `created` still false.
  if (!IsEmpty(conn, "Region") || !IsEmpty(conn, categories)) return {};
  if (lastMonth < 1) lastMonth = 1;
  if (lastMonth > 12) lastMonth = 12;
  // Set before the first write, so a caller also sees true when a later write fails and part of
  // the data is stored.
  if (created) *created = true;

  for (const auto& c : kCountries) {
    webcb::RegionModel r;
    r.Id = toolkit::ObjectId::New();
    r.Major_Region = c.major;
    r.Region = c.major;
    r.Country = c.name;
    r.CountryCode = c.code;
    if (auto err = Store(conn, "Region", r)) return err;
  }

  const toolkit::Time now = toolkit::Time::Now();
  std::vector<webcb::BusinessMetric> all;
  int64_t seq = 0;
  for (const auto& dc : Categories()) {
    webcb::BusinessDriverL1Model c;
    c.Id = dc.id;
    c.Idx = dc.idx;
    c.Name = dc.name;
    c.Description = std::string(dc.name) + " across the commercial bank";
    c.UpdatedBy = "demo";
    c.UpdatedDate = now;
    c.Seq = ++seq;
    c.BusinessMetric = webcb::NullableList<webcb::BusinessMetric>::Empty();
    size_t order = 0;
    for (const auto& dm : dc.metrics) {
      c.BusinessMetric.push_back(MetricRecord(dm, ++order));
      // Keeps a copy beyond this loop for the driver summaries and the counter.
      all.push_back(c.BusinessMetric.back());
    }
    // The same record goes into the year's collection and into the category master.
    if (auto err = Store(conn, categories, c)) return err;
    if (auto err = Store(conn, "BusinessDriverL1", c)) return err;
  }

  int driverSeq = 0;
  for (const auto& d : kDrivers) {
    webcb::BusinessDriverModel master;
    master.Id = toolkit::ObjectId::New();
    master.BusinessDriverId = d.idx;
    master.Name = d.name;
    master.Seq = ++driverSeq;
    master.Type = "Driver";
    if (auto err = Store(conn, "MasterBusinessDriver", master)) return err;
    webcb::SummaryBusinessDriverModel s;
    s.Id = toolkit::ObjectId::New();
    s.Idx = d.idx;
    s.Name = d.name;
    s.Seq = driverSeq;
    s.Type = "Driver";
    s.Parentid = d.parent;
    for (const auto& dc : Categories())
      if (std::string(dc.idx) == d.parent) s.Parentname = dc.name;
    s.Category = s.Parentname;
    // Equals the parent category's Seq only because each category has one driver and both lists
    // are in the same order.
    s.SeqParent = driverSeq;
    for (const auto& m : all)
      if (m.BDId == d.idx) s.BusinessMetrics.push_back(m);
    if (auto err = Store(conn, controllers::SCTableName(year, "SummaryBusinessDriver"), s)) return err;
  }

  webcb::SequenceModel counter;
  counter.Id = toolkit::ObjectId::New();
  counter.Collname = "businessmetric";
  // Five metrics are seeded, which matches the number in the last id, BM5.
  counter.Lastnumber = int64_t(all.size());
  if (auto err = Store(conn, "Sequence", counter)) return err;

  int salt = 0;
  for (const auto& dc : Categories())
    for (const auto& dm : dc.metrics) {
      ++salt;
      // Stores one value row for a geography and month. It captures by reference and is called
      // only within the current metric's pass, so `salt` and `dm` are that metric's.
      auto row = [&](const std::string& major, const std::string& region, const std::string& country,
                     const std::string& code, double share, int month) {
        // Mixes metric and geography: the United States has share 0.4 * 0.7 = 0.28, which adds 2
        // for the code's length and 2 for the truncated 2.8.
        const Figures f = FiguresOf(dm, share, month, salt + int(code.size()) + int(share * 10));
        webcb::BusinessMetricsDataModel r;
        r.Id = toolkit::ObjectId::New();
        r.Period = toolkit::Time::Date(int(year), month, 1);
        r.Year = year;
        r.BusinessName = "Commercial Banking";
        r.SCId = dc.id;
        r.ScorecardCategory = dc.name;
        r.BMId = dm.id;
        r.BusinessMetric = dm.heading;
        r.BusinessMetricDescription = dm.heading;
        r.MajorRegion = major;
        r.Region = region;
        r.Country = country;
        r.CountryCode = code;
        // The figure is already year to date, so both fields take it.
        r.Actual = r.ActualYTD = f.actual;
        r.Budget = f.budget;
        r.Target = f.target;
        r.Baseline = f.baseline;
        r.FullYearForecast = f.target;
        r.RAG = StatusOf(dm, f);
        r.CreatedDate = r.UpdatedDate = now;
        r.CreatedBy = r.UpdatedBy = "demo";
        r.IsCurrent = 1;
        r.Source = "demo";
        return Store(conn, "BusinessMetricsData", r);
      };
      // Ten rows per metric and month: the bank, three regions and six countries. The bank and
      // region rows repeat their own name in the country fields, which tells them from country
      // rows.
      for (int month = 1; month <= lastMonth; ++month) {
        if (auto err = row("GLOBAL", "GLOBAL", "GLOBAL", "GLOBAL", 1, month)) return err;
        for (const auto& rg : kRegions)
          if (auto err = row(rg.name, rg.name, rg.name, rg.name, rg.share, month)) return err;
        for (const auto& c : kCountries) {
          double share = 0;
          for (const auto& rg : kRegions)
            if (std::string(rg.name) == c.major) share = rg.share * c.share;
          if (auto err = row(c.major, c.major, c.name, c.code, share, month)) return err;
        }
      }
    }
  return {};
}

void SeedDemoDataOnFirstStart(const dalven::ConnectionPtr& conn, const toolkit::M& config) {
  if (!conn) return;
  // A setting that reads as empty text leaves the seeding on; only a filled one is parsed.
  if (!config.GetString("demoData").empty() && !ReadConfigBool(config, "demoData", true)) return;
  const toolkit::CivilTime today = toolkit::Time::Now().Local().Civil();
  bool created = false;
  if (auto err = SeedDemoData(conn, today.year, today.month, &created))
    StandardLog("WARNING web-cb: the demonstration data could not be seeded: " + err.Text());
  else if (created)
    StandardLog("web-cb: seeded the demonstration scorecard of " + std::to_string(today.year));
  // A store that already had its own scorecard data gets no demonstration initiatives either.
  if (!created) return;
  if (auto err = SeedDemoInitiatives(conn, today.year, toolkit::Time::Now()))
    StandardLog("WARNING web-cb: the demonstration initiatives could not be seeded: " + err.Text());
}

}  // namespace webcb::webext
