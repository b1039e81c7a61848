#include "consoleapp/merge_poc_file.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cbrecords/loader.h"
#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "dalven/query.h"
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

// The writes of one merge, gathered while the pool is read and handed to the store in batches. Later
// pool rows see what earlier ones changed or created, as if each had been written at once.
class PendingWrites {
 public:
  struct Update {
    toolkit::ObjectId id;
    double actual = 0;
    bool naActual = false;
    bool changed = false;
    std::vector<size_t> pools;  // the pool rows that wrote it
  };
  struct Created {
    BusinessMetricsDataTempModel row;
    std::vector<size_t> pools;
  };

  static std::string Key(const std::string& metric, const std::string& code, const toolkit::Time& period) {
    return metric + '\x1f' + code + '\x1f' + std::to_string(period.UnixNano());
  }
  static std::string Pair(const std::string& metric, const std::string& code) { return metric + '\x1f' + code; }

  // The pending state of a stored row (its own values until a pool row changed them).
  Update& Of(const BusinessMetricsDataTempModel& stored) {
    auto [it, added] = updateIndex_.emplace(stored.Id.Hex(), updates_.size());
    if (added) updates_.push_back(Update{stored.Id, stored.ActualYTD, stored.NAActual, false, {}});
    return updates_[it->second];
  }
  Created* CreatedOf(const std::string& key) {
    auto it = createdByKey_.find(key);
    return it == createdByKey_.end() ? nullptr : &created_[it->second];
  }
  const Created* FirstCreatedOf(const std::string& pair) const {
    auto it = createdByPair_.find(pair);
    return it == createdByPair_.end() ? nullptr : &created_[it->second];
  }
  void Create(BusinessMetricsDataTempModel row, size_t pool) {
    const size_t at = created_.size();
    createdByKey_.emplace(Key(row.BusinessMetric, row.CountryCode, row.Period), at);
    createdByPair_.emplace(Pair(row.BusinessMetric, row.CountryCode), at);
    created_.push_back(Created{std::move(row), {pool}});
  }

  std::vector<Update>& Updates() { return updates_; }
  std::vector<Created>& CreatedRows() { return created_; }

 private:
  std::vector<Update> updates_;
  std::unordered_map<std::string, size_t> updateIndex_;
  std::vector<Created> created_;
  std::unordered_map<std::string, size_t> createdByKey_;
  std::unordered_map<std::string, size_t> createdByPair_;
};

// Takes a value into a row's state: an available value that differs from the row's own.
bool Take(const BusinessMetricsDataPoolModel& p, double* actual, bool* naActual) {
  if (p.NAValue || p.Value == *actual) return false;
  *actual = p.Value;
  *naActual = false;
  return true;
}

}  // namespace

MergeSummary MergePOCFile::MergeFile(std::shared_ptr<BaseController> base) {
  MergeSummary summary;
  if (base) Base = std::move(base);
  if (!Base || !Base->Ctx) return summary;
  orm::DataContext& ctx = *Base->Ctx;
  const size_t batch = static_cast<size_t>(std::max<int64_t>(1, Base->RowsPerWrite));

  // Only the rows of files loaded whole: a file's rows are marked once its last row is in.
  auto [pool, perr] = Rows<BusinessMetricsDataPoolModel>(ctx, dalven::Ne("loading", true), 0);
  if (perr) {
    Println("Error Getting Extraction Data : ", perr.Text());
    summary.ReadFailed = true;
  }
  if (pool.empty()) return summary;
  summary.Rows = static_cast<int64_t>(pool.size());
  Println("Extracted Data : ", summary.Rows);
  Println("Merging Extracted Data with CB Data");
  Println("Processing..");

  std::vector<bool> kept(pool.size(), false);
  auto keepBack = [&](size_t i, const char* what, const toolkit::Error& err) {
    Println(what, pool[i].Metric, " | ", pool[i].Country, " - ", err.Text());
    kept[i] = true;
  };
  PendingWrites pending;
  for (size_t i = 0; i < pool.size(); ++i) {
    const BusinessMetricsDataPoolModel& p = pool[i];
    auto [found, ferr] = Rows<BusinessMetricsDataTempModel>(
        ctx,
        dalven::AndList({dalven::Eq("businessmetric", p.Metric), dalven::Eq("period", p.Period),
                         dalven::Eq("countrycode", p.Country_Code)}),
        0);
    if (ferr) {
      // Without a sure answer no row is made for the key: the row waits for the next run.
      keepBack(i, "Error Getting Extraction Data : ", ferr);
      continue;
    }
    PendingWrites::Created* created = pending.CreatedOf(PendingWrites::Key(p.Metric, p.Country_Code, p.Period));
    if (!found.empty() || created) {
      for (const BusinessMetricsDataTempModel& row : found) {
        PendingWrites::Update& u = pending.Of(row);
        if (Take(p, &u.actual, &u.naActual)) u.changed = true;
        u.pools.push_back(i);
      }
      if (created) {
        Take(p, &created->row.ActualYTD, &created->row.NAActual);
        created->pools.push_back(i);
      }
      continue;
    }
    if (p.NAValue) continue;  // nothing to write for a value not available
    auto [earlier, eerr] = Rows<BusinessMetricsDataTempModel>(
        ctx, dalven::AndList({dalven::Eq("businessmetric", p.Metric), dalven::Eq("countrycode", p.Country_Code)}), 1);
    if (eerr) {
      keepBack(i, "Error Getting Init Data : ", eerr);
      continue;
    }
    if (!earlier.empty()) {
      pending.Create(CopiedRow(earlier.front(), p), i);
    } else if (const auto* first = pending.FirstCreatedOf(PendingWrites::Pair(p.Metric, p.Country_Code))) {
      pending.Create(CopiedRow(first->row, p), i);
    } else {
      pending.Create(NewRow(ctx, p), i);
    }
  }

  auto failed = [&](const std::vector<size_t>& pools, const toolkit::Error& err) {
    for (size_t i : pools) keepBack(i, "Error Saving Extraction Data : ", err);
  };
  // The changed values of stored rows, by id; an item the store refuses keeps its pool rows back.
  std::vector<PendingWrites::Update*> changed;
  for (auto& u : pending.Updates())
    if (u.changed) changed.push_back(&u);
  for (size_t at = 0; at < changed.size();) {
    const size_t end = std::min(changed.size(), at + batch);
    std::vector<dalven::KeysById> items;
    for (size_t j = at; j < end; ++j)
      items.push_back(dalven::KeysById{toolkit::Value(changed[j]->id),
                                       toolkit::M{{"actualytd", toolkit::Value(changed[j]->actual)},
                                                  {"naactual", toolkit::Value(changed[j]->naActual)}},
                                       nullptr});
    size_t done = 0;
    auto q = ctx.Connection->NewQuery()->From("BusinessMetricsDataTemp")->Update();
    toolkit::Error err = q->SetEach(items, &done);
    q->Close();
    if (!err) {
      at = end;
      continue;
    }
    failed(changed[at + done]->pools, err);
    at += done + 1;
  }
  // The new rows in bulk; a batch the store refuses is saved again row by row.
  auto& created = pending.CreatedRows();
  for (size_t at = 0; at < created.size(); at += batch) {
    const size_t end = std::min(created.size(), at + batch);
    std::vector<BusinessMetricsDataTempModel> rows;
    for (size_t j = at; j < end; ++j) rows.push_back(created[j].row);
    if (!ctx.InsertBulk(rows)) continue;
    for (size_t j = at; j < end; ++j)
      if (auto serr = ctx.Save(created[j].row)) failed(created[j].pools, serr);
  }

  toolkit::List handled;
  for (size_t i = 0; i < pool.size(); ++i) {
    if (kept[i]) {
      summary.KeptBack.push_back(pool[i].Metric + " | " + pool[i].Country);
      continue;
    }
    handled.push_back(toolkit::Value(pool[i].Id));
    ++(pool[i].NAValue ? summary.Skipped : summary.Merged);
  }
  for (size_t at = 0; at < handled.size(); at += batch) {
    toolkit::List part(handled.begin() + static_cast<std::ptrdiff_t>(at),
                       handled.begin() + static_cast<std::ptrdiff_t>(std::min(handled.size(), at + batch)));
    if (auto derr = ctx.DeleteMany(BusinessMetricsDataPoolModel{}, dalven::InList("_id", part)))
      Println("Error Removing Extraction Data : ", derr.Text());
  }
  for (const std::string& row : summary.KeptBack) Println("Kept in the pool for the next run : ", row);
  Println("Merging complete.");
  return summary;
}

}  // namespace consoleapp
