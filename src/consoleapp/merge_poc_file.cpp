#include "consoleapp/merge_poc_file.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "apps/web-cb/models/loader.h"
#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/print.h"
#include "toolkit/time.h"
#include "toolkit/value.h"

namespace consoleapp {

namespace {

using toolkit::Println;
using webcb::loader::BusinessDriverL1Model;
using webcb::loader::BusinessMetricsDataPoolModel;
using webcb::loader::BusinessMetricsDataTempModel;
using webcb::loader::RegionModel;

constexpr size_t kRemoveBatch = 1000;

// The rows of the model that the filter selects (at most `limit`, 0 for all): the rows read and the
// error of a lookup that failed.
template <class T>
std::pair<std::vector<T>, toolkit::Error> Rows(orm::DataContext& ctx, const dalven::FilterPtr& where, int64_t limit) {
  std::vector<T> rows;
  toolkit::M settings;
  if (where) settings.Set("where", toolkit::Value(where));
  if (limit > 0) settings.Set("limit", toolkit::Value(limit));
  auto [cur, err] = ctx.Find(T{}, settings);
  if (err) return {std::move(rows), err};
  if (!cur) return {std::move(rows), {}};
  toolkit::Error ferr = cur->Fetch(&rows, 0, true);
  cur->Close();
  return {std::move(rows), ferr};
}

// The calendar year of a period in the server's zone (the zero time is year 1).
int64_t YearOf(const toolkit::Time& period) { return period.IsZero() ? 1 : period.Local().Year(); }

// The id of the last key metric named `metric` in the first category holding one; "" when none.
std::string MetricId(orm::DataContext& ctx, const std::string& metric) {
  auto [cats, err] = Rows<BusinessDriverL1Model>(ctx, dalven::Eq("businessmetric.DataPoint", metric), 1);
  std::string id;
  if (err || cats.empty()) return id;
  for (const auto& m : cats.front().BusinessMetric)
    if (m.DataPoint == metric) id = m.Id;
  return id;
}

// The major region of the first region record named `region`; "" when none.
std::string MajorRegionOf(orm::DataContext& ctx, const std::string& region) {
  auto [rows, err] = Rows<RegionModel>(ctx, dalven::Eq("Region", region), 1);
  if (err || rows.empty()) return "";
  return rows.front().Major_Region;
}

BusinessMetricsDataTempModel NewRow(orm::DataContext& ctx, const BusinessMetricsDataPoolModel& p) {
  BusinessMetricsDataTempModel t = webcb::NewBusinessMetricsDataTempModel();
  const toolkit::Time now = toolkit::Time::Now();
  t.Period = p.Period;
  t.Year = YearOf(p.Period);
  t.BusinessName = "COMMERCIAL BANKING";
  t.SCId = 0;
  t.ScorecardCategory = "COMMERCIAL BANKING";
  t.BMId = MetricId(ctx, p.Metric);
  t.BusinessMetric = p.Metric;
  t.BusinessMetricDescription = p.Metric;
  t.MajorRegion = p.Country_Code == "GLOBAL" ? std::string("GLOBAL") : MajorRegionOf(ctx, p.Region);
  t.Region = p.Region;
  t.Country = p.Country;
  t.CountryCode = p.Country_Code;
  t.Baseline = kNotAvailableMarker;
  t.NABaseline = true;
  t.Actual = 0;
  t.ActualYTD = p.Value;
  t.NAActual = false;
  t.FullYearForecast = kNotAvailableMarker;
  t.Target = kNotAvailableMarker;
  t.NATarget = true;
  t.Budget = 0;
  t.NABudget = true;
  t.RemainingBudget = 0;
  t.RemainingBudgetOpposite = 0;
  t.CreatedDate = now;
  t.UpdatedDate = now;
  t.CreatedBy = "system";
  t.IsCurrent = 0;
  return t;
}

// A copy of a row of another month, carrying the pool row's period (and its year) and value.
BusinessMetricsDataTempModel CopiedRow(const BusinessMetricsDataTempModel& earlier, const BusinessMetricsDataPoolModel& p) {
  BusinessMetricsDataTempModel t = earlier;
  t.Id = toolkit::ObjectId::New();
  t.Period = p.Period;
  t.Year = YearOf(p.Period);
  t.ActualYTD = p.Value;
  t.NAActual = false;
  t.Baseline = 0;
  t.NABaseline = true;
  t.Actual = 0;
  t.FullYearForecast = 0;
  t.Target = 0;
  t.NATarget = true;
  t.Budget = 0;
  t.NABudget = true;
  t.RemainingBudget = 0;
  t.RemainingBudgetOpposite = 0;
  t.CreatedBy = "system";
  t.CreatedDate = toolkit::Time::Now();
  return t;
}

}  // namespace

MergeSummary MergePOCFile::MergeFile(std::shared_ptr<BaseController> base) {
  MergeSummary summary;
  if (base) Base = std::move(base);
  if (!Base || !Base->Ctx) return summary;
  orm::DataContext& ctx = *Base->Ctx;

  auto [pool, perr] = Rows<BusinessMetricsDataPoolModel>(ctx, nullptr, 0);
  if (perr) {
    Println("Error Getting Extraction Data : ", perr.Text());
    summary.ReadFailed = true;
  }
  if (pool.empty()) return summary;
  summary.Rows = static_cast<int64_t>(pool.size());
  Println("Extracted Data : ", summary.Rows);
  Println("Merging Extracted Data with CB Data");
  Println("Processing..");

  toolkit::List handled;
  for (const BusinessMetricsDataPoolModel& p : pool) {
    bool keep = false;
    auto keepBack = [&](const char* what, const toolkit::Error& err) {
      Println(what, p.Metric, " | ", p.Country, " - ", err.Text());
      keep = true;
    };
    auto [found, ferr] = Rows<BusinessMetricsDataTempModel>(
        ctx,
        dalven::AndList({dalven::Eq("businessmetric", p.Metric), dalven::Eq("period", p.Period),
                         dalven::Eq("countrycode", p.Country_Code)}),
        0);
    if (ferr) {
      // Without a sure answer no row is made for the key: the row waits for the next run.
      keepBack("Error Getting Extraction Data : ", ferr);
    } else if (!found.empty()) {
      for (BusinessMetricsDataTempModel& row : found) {
        if (!p.NAValue && p.Value != row.ActualYTD) {
          row.ActualYTD = p.Value;
          row.NAActual = false;
        }
        if (auto serr = ctx.Save(row)) keepBack("Error Saving Extraction Data : ", serr);
      }
      if (!keep) ++(p.NAValue ? summary.Skipped : summary.Merged);
    } else {
      auto [earlier, eerr] = Rows<BusinessMetricsDataTempModel>(
          ctx, dalven::AndList({dalven::Eq("businessmetric", p.Metric), dalven::Eq("countrycode", p.Country_Code)}),
          1);
      if (eerr) {
        keepBack("Error Getting Init Data : ", eerr);
      } else if (p.NAValue) {
        ++summary.Skipped;
      } else {
        BusinessMetricsDataTempModel row = earlier.empty() ? NewRow(ctx, p) : CopiedRow(earlier.front(), p);
        if (auto serr = ctx.Save(row))
          keepBack("Error Saving Extraction Data : ", serr);
        else
          ++summary.Merged;
      }
    }
    if (keep)
      summary.KeptBack.push_back(p.Metric + " | " + p.Country);
    else
      handled.push_back(toolkit::Value(p.Id));
  }

  for (size_t at = 0; at < handled.size(); at += kRemoveBatch) {
    toolkit::List batch(handled.begin() + static_cast<std::ptrdiff_t>(at),
                        handled.begin() + static_cast<std::ptrdiff_t>(std::min(handled.size(), at + kRemoveBatch)));
    if (auto derr = ctx.DeleteMany(BusinessMetricsDataPoolModel{}, dalven::InList("_id", batch)))
      Println("Error Removing Extraction Data : ", derr.Text());
  }
  for (const std::string& row : summary.KeptBack) Println("Kept in the pool for the next run : ", row);
  Println("Merging complete.");
  return summary;
}

}  // namespace consoleapp
