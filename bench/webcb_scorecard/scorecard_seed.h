// The scorecard both web-cb scorecard benchmarks run over: a region master of the three major regions'
// countries, a year's categories of key metrics, and value rows for the whole bank, each major region and
// each country month by month; what a value row holds besides its key is the benchmark's own.
#pragma once

#include <string>
#include <vector>

#include "apps/web-cb/models/masters.h"
#include "apps/web-cb/models/scorecard.h"
#include "common/store_seed.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"

namespace webcb_scorecard_bench {

inline const char* const kRegions[] = {"GCNA", "ASA", "AME"};

struct ScorecardShape {
  int year = 2024;
  int categories = 10;
  int metricsPerCategory = 10;
  int months = 24;  // January of the year before onwards
  int countries = 40;
  bool regionRowsInMaster = false;  // the major regions themselves as rows of the region master
};

struct SeededScorecard {
  std::vector<std::string> metricIds;
  std::vector<std::string> countryNames;
};

inline std::string RegionOf(int c) { return kRegions[c % 3]; }
inline toolkit::Time MonthAt(const ScorecardShape& s, int i) { return toolkit::Time::Date(s.year - 1, 1 + i, 1); }
inline std::string CategoryTable(const ScorecardShape& s) { return "cb_" + std::to_string(s.year) + "_BusinessDriverL1"; }

// fill(row, month, metricIndexInCategory) sets the figures of a value row whose key is already set.
template <class Database, class Fill>
SeededScorecard SeedScorecard(const Database& db, const ScorecardShape& s, Fill fill) {
  SeededScorecard out;
  db.C("Region").DeleteMany(mongo::Document());
  std::vector<mongo::Document> docs;
  auto master = [&](const std::string& major, const std::string& country, const std::string& code) {
    webcb::RegionModel r;
    r.Id = toolkit::ObjectId::New();
    r.Major_Region = r.Region = major;
    r.Country = country;
    r.CountryCode = code;
    docs.push_back(pxqbench::Encoded(toolkit::Value(&r)));
  };
  if (s.regionRowsInMaster)
    for (const char* r : kRegions) master(r, r, r);
  for (int c = 0; c < s.countries; ++c) {
    out.countryNames.push_back("Country " + std::to_string(c));
    master(RegionOf(c), out.countryNames.back(), "C" + std::to_string(c));
  }
  if (auto err = db.C("Region").InsertMany(docs).second) pxqbench::Fail(err.Text());

  docs.clear();
  std::vector<mongo::Document> rows;
  for (int k = 0; k < s.categories; ++k) {
    webcb::BusinessDriverL1Model cat;
    cat.Id = k + 1;
    cat.Idx = "SC" + std::to_string(k + 1);
    cat.Name = "Category " + std::to_string(k + 1);
    cat.Seq = k + 1;
    cat.BusinessMetric = webcb::NullableList<webcb::BusinessMetric>::Empty();
    for (int j = 0; j < s.metricsPerCategory; ++j) {
      webcb::BusinessMetric m;
      m.Id = "BM" + std::to_string(k * s.metricsPerCategory + j + 1);
      m.DataPoint = "Metric " + m.Id;
      m.MetricType = "NUMERIC";
      m.ValueType = j % 2;
      cat.BusinessMetric.push_back(m);
      out.metricIds.push_back(m.Id);
      auto row = [&](const std::string& country, const std::string& code, const std::string& major, int month) {
        webcb::BusinessMetricsDataModel d;
        d.Id = toolkit::ObjectId::New();
        d.BMId = m.Id;
        d.Country = country;
        d.CountryCode = code;
        d.MajorRegion = d.Region = major;
        d.Period = MonthAt(s, month);
        d.Year = d.Period.Civil().year;
        fill(d, month, j);
        rows.push_back(pxqbench::Encoded(toolkit::Value(&d)));
      };
      for (int month = 0; month < s.months; ++month) {
        row("GLOBAL", "GLOBAL", "GLOBAL", month);
        for (const char* r : kRegions) row(r, r, r, month);
        for (int c = 0; c < s.countries; ++c) row(out.countryNames[c], "C" + std::to_string(c), RegionOf(c), month);
      }
    }
    docs.push_back(pxqbench::Encoded(toolkit::Value(&cat)));
  }
  if (auto err = db.C(CategoryTable(s)).InsertMany(docs).second) pxqbench::Fail(err.Text());
  if (auto err = db.C("BusinessMetricsData").InsertMany(rows).second) pxqbench::Fail(err.Text());
  return out;
}

}  // namespace webcb_scorecard_bench
