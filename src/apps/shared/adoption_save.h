// The adoption detail saves of the business applications, over each application's adoption record:
// the posted metrics checked whole and turned into new records before anything is written (temporary
// metric ids, containing "metric" in any letter case, mapped to one 32-character random id per
// lower-cased text; totals only with "TotalValue", statuses only with "RAGValue", the latest status
// from December back), then the write: the new records first, the replaced ones (the year's, or all of
// the initiative's in the older form) removed only once every new one is stored, the carry-over of a
// kept metric's texts to its other years, and the removal of stored metrics the post keeps neither by
// id nor by a new metric. A failure part-way removes what the request wrote and puts back what it
// changed, so the stored records are as they were.
//
// The caller holds the initiative's lock around a save (saves of one initiative never overlap).
// Stateless; safe from any thread.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "apps/shared/adoption_detail.h"
#include "apps/shared/store_reads.h"
#include "dalven/connection.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/convert.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/print.h"
#include "toolkit/random.h"
#include "toolkit/text_case.h"
#include "toolkit/time.h"
#include "toolkit/value.h"

namespace appshared::adoption {

// The member of the object under the key, the key's letter case ignored (an exact match first).
const toolkit::Value* Member(const toolkit::M& object, std::string_view key);
// A text read leniently: missing or null gives the empty text, another value its text form.
std::string LenientText(const toolkit::M& object, std::string_view key);
// Whether the posted metric id is a temporary one of a metric the page has just added.
bool IsTemporaryMetric(const std::string& id);

// The most metrics one adoption save takes: an initiative's metrics, each a block of its page, are far
// fewer.
inline constexpr size_t kMaxPostedMetrics = 1000;
// The most detail rows one save takes over all its metrics: a metric has a row per country of the
// initiative's go-lives, a few dozen.
inline constexpr size_t kMaxPostedRows = 10000;

// The posted "MetricData", each metric named for the messages: a list of metrics, or with `old` an
// object whose members are metrics; missing or null holds none. The error text when it has another
// shape or more than kMaxPostedMetrics metrics.
std::pair<std::vector<std::pair<std::string, toolkit::Value>>, std::string> PostedMetrics(const toolkit::Value& metricData,
                                                                                          bool old);

// Reads one detail object, or says what is wrong with it (the first problem).
class RowReader {
 public:
  RowReader(const toolkit::M& row, std::string where) : row_(row), where_(std::move(where)) {}
  const std::string& Error() const { return error_; }
  std::string Text(const std::string& key);
  double Number(const std::string& key);
  int64_t Whole(const std::string& key);  // the whole part of a number
  bool Flag(const std::string& key);

 private:
  void Fail(const std::string& key, const char* what);
  const toolkit::M& row_;
  std::string where_;
  std::string error_;
};

// One posted metric with the records made of its detail objects.
template <class Row>
struct PostedMetric {
  std::string id;  // as posted
  bool temporary = false;
  std::string name, denomination, description;
  std::vector<Row> rows;
};

template <class Row>
struct SavePlan {
  std::vector<PostedMetric<Row>> metrics;
  std::string error;  // the first problem of the post; nothing may be written when set
};

// The posted metrics (each named for the messages) checked whole and turned into new records, not yet
// saved. `old`: the detail objects are under "Data", totals and statuses always taken, no latest status.
// `newRow` gives a record with a fresh id; `user` is the records' Created_By.
template <class Row>
SavePlan<Row> ReadSavePlan(const std::vector<std::pair<std::string, toolkit::Value>>& posted, bool old,
                           const std::string& user, const std::function<Row()>& newRow) {
  using toolkit::M;
  using toolkit::Value;
  SavePlan<Row> plan;
  std::map<std::string, std::string> newIds;  // lower-cased temporary id -> new metric id
  const toolkit::Time now = toolkit::Time::NowUTC();
  size_t postedRows = 0;
  for (const auto& [where, value] : posted) {
    if (!value.IsMap()) {
      plan.error = where + " is not an object";
      return plan;
    }
    const M x = value.AsM();
    PostedMetric<Row> metric;
    const Value* id = Member(x, "MetricId");
    if (!id || !id->IsString()) {
      plan.error = where + ": \"MetricId\" is missing or must be a text";
      return plan;
    }
    metric.id = id->Str();
    metric.temporary = IsTemporaryMetric(metric.id);
    metric.name = LenientText(x, "MetricName");
    metric.denomination = LenientText(x, "Denomination");
    metric.description = LenientText(x, "Description");
    bool flags[3] = {false, false, false};
    const char* flagNames[3] = {"ActualValue", "TotalValue", "RAGValue"};
    for (int f = 0; f < 3; ++f) {
      const Value* v = Member(x, flagNames[f]);
      if (!v || v->Kind() != toolkit::Kind::Bool) {
        plan.error = where + ": \"" + flagNames[f] + "\" is missing or must be true or false";
        return plan;
      }
      flags[f] = v->Bool();
    }
    const bool keepTotals = old || flags[1], keepRAG = old || flags[2];
    const char* rowsKey = old ? "Data" : "DetailData";
    const Value* rows = Member(x, rowsKey);
    if (!rows || !rows->IsList() || rows->Items().empty()) {
      plan.error = where + ": \"" + rowsKey + "\" must be a list of rows and not empty";
      return plan;
    }
    postedRows += rows->Items().size();
    if (postedRows > kMaxPostedRows) {
      plan.error = "The metrics hold more than " + std::to_string(kMaxPostedRows) + " rows";
      return plan;
    }
    std::string metricId = metric.id;
    if (metric.temporary) {
      auto [it, added] = newIds.emplace(toolkit::LowerText(metric.id), std::string());
      if (added) it->second = toolkit::RandomString(32);
      metricId = it->second;
    }
    int n = 0;
    for (const auto& item : rows->Items()) {
      std::string at = where + " row " + std::to_string(++n);
      if (!item.IsMap()) {
        plan.error = at + " is not an object";
        return plan;
      }
      const M r = item.AsM();
      RowReader read(r, at);
      Row row = newRow();
      row.InitiativeId = read.Text("InitiativeId");
      row.MetricId = metricId;
      row.MetricName = metric.name;
      row.Denomination = metric.denomination;
      row.Description = metric.description;
      row.ActualValue = flags[0];
      row.TotalValue = flags[1];
      row.RAGValue = flags[2];
      row.Country = read.Text("Country");
      row.CountryCode = read.Text("CountryCode");
      row.Year = static_cast<decltype(row.Year)>(read.Whole("Year"));
      for (int i = 0; i < 12; ++i) {
        const std::string month = kMonthNames[i];
        MonthValue(row, i) = read.Number(month);
        MonthNA(row, i) = read.Flag("NA" + month);
        MonthTotal(row, i) = keepTotals ? read.Number("Total" + month) : 0;
        MonthNATotal(row, i) = keepTotals ? read.Flag("NATotal" + month) : true;
        MonthRAG(row, i) = keepRAG ? read.Text("RAG" + month) : std::string();
      }
      if (!old && flags[2]) {
        for (int i = 11; i >= 0; --i)
          if (!MonthRAG(row, i).empty()) {
            row.LatestRAG = MonthRAG(row, i);
            row.PeriodRAG = kMonthNames[i];
            break;
          }
      }
      row.Created_By = user;
      row.Created_Date = now;
      row.Updated_By = read.Text("Updated_By");
      row.Updated_Date = now;
      if (!read.Error().empty()) {
        plan.error = read.Error();
        return plan;
      }
      metric.rows.push_back(std::move(row));
    }
    plan.metrics.push_back(std::move(metric));
  }
  return plan;
}

namespace save_detail {

template <class Row>
toolkit::Error SaveRow(const dalven::ConnectionPtr& conn, const std::string& table, Row& row) {
  auto q = conn->NewQuery()->From(table)->SetConfig("multiexec", toolkit::Value(true))->Save();
  toolkit::Error err = q->Exec(toolkit::M{{"data", toolkit::Value(&row)}});
  q->Close();
  return err;
}

toolkit::Error DeleteRows(const dalven::ConnectionPtr& conn, const std::string& table, dalven::Filters where);

// What a save changed, to put back when it fails part-way: the ids it inserted and the records it
// removed or rewrote, as they were.
template <class Row>
struct Undo {
  toolkit::List inserted;
  std::vector<Row> originals;
  std::set<std::string> kept;  // ids of the originals

  // Keeps the record as it is now, unless an earlier state of it is kept already.
  void Keep(const Row& row) {
    if (kept.insert(row.Id.Hex()).second) originals.push_back(row);
  }

  void Restore(const dalven::ConnectionPtr& conn, const std::string& table,
               const std::function<void(const std::string&)>& log) {
    if (!inserted.empty())
      if (auto err = DeleteRows(conn, table, {dalven::InList("_id", inserted)}))
        log("# Adoption save: the new rows could not be removed again: " + err.Text());
    for (auto& row : originals)
      if (auto err = SaveRow(conn, table, row)) log("# Adoption save: a row could not be put back: " + err.Text());
  }
};

// The stored records the filters select, other than those the request inserted.
template <class Row>
std::pair<std::vector<Row>, toolkit::Error> StoredRows(const dalven::ConnectionPtr& conn, const std::string& table,
                                                       dalven::Filters where, const toolkit::List& spared) {
  if (!spared.empty()) where.push_back(dalven::NinList("_id", spared));
  return FetchAll<Row>(conn->NewQuery()->From(table)->Where(dalven::And(std::move(where))));
}

template <class Row>
toolkit::Error SaveNewRows(const dalven::ConnectionPtr& conn, const std::string& table, SavePlan<Row>& plan,
                           Undo<Row>& undo, std::vector<Row>* saved) {
  for (auto& metric : plan.metrics)
    for (auto& row : metric.rows) {
      if (auto err = SaveRow(conn, table, row)) return err;
      undo.inserted.push_back(toolkit::Value(row.Id));
      saved->push_back(row);
    }
  return toolkit::Error();
}

}  // namespace save_detail

// The save of one year: the new records, then the removal of the initiative's other records of the
// year, the carry-over of each kept metric's texts to its records of every year, and the removal of
// the stored metrics the post keeps neither by id nor by a new metric. The records saved, in order, or
// the first error (everything put back).
template <class Row>
std::pair<std::vector<Row>, toolkit::Error> SaveYear(const dalven::ConnectionPtr& conn, const std::string& table,
                                                     const std::string& initiative, int64_t year, SavePlan<Row>& plan,
                                                     const std::function<void(const std::string&)>& log) {
  using namespace save_detail;
  using toolkit::Value;
  std::vector<Row> saved;
  auto [stored, merr] = ReadMetricList(conn, table, initiative);
  if (merr) return {saved, merr};
  Undo<Row> undo;
  auto [yearRows, yerr] =
      StoredRows<Row>(conn, table, {dalven::Eq("initiativeid", initiative), dalven::Eq("year", Value(year))}, {});
  if (yerr) return {saved, yerr};
  auto fail = [&](const toolkit::Error& err) {
    undo.Restore(conn, table, log);
    return std::pair<std::vector<Row>, toolkit::Error>{{}, err};
  };
  if (auto err = SaveNewRows(conn, table, plan, undo, &saved)) return fail(err);
  for (const auto& row : yearRows) undo.Keep(row);
  if (auto err = DeleteRows(conn, table, {dalven::Eq("initiativeid", initiative), dalven::Eq("year", Value(year)),
                                          dalven::NinList("_id", undo.inserted)}))
    return fail(err);

  for (const auto& entry : stored) {
    const std::string m = entry.GetString("MetricId");
    bool isPosted = false;
    for (const auto& x : plan.metrics) {
      if (x.temporary) {
        isPosted = true;
        continue;
      }
      if (x.id != m) continue;
      auto [rows, rerr] = StoredRows<Row>(conn, table, {dalven::Eq("initiativeid", initiative), dalven::Eq("metricid", m)},
                                          undo.inserted);
      if (rerr) return fail(rerr);
      for (auto& row : rows) {
        undo.Keep(row);
        row.MetricName = x.name;
        row.Denomination = x.denomination;
        row.Description = x.description;
        if (auto err = SaveRow(conn, table, row)) return fail(err);
      }
      isPosted = true;
    }
    if (isPosted) continue;
    toolkit::Println("Delete metric : ", m);
    auto [rows, rerr] = StoredRows<Row>(conn, table, {dalven::Eq("initiativeid", initiative), dalven::Eq("metricid", m)},
                                        undo.inserted);
    if (rerr) return fail(rerr);
    for (const auto& row : rows) undo.Keep(row);
    if (auto err = DeleteRows(conn, table, {dalven::Eq("initiativeid", initiative), dalven::Eq("metricid", m),
                                            dalven::NinList("_id", undo.inserted)}))
      return fail(err);
  }
  return {saved, toolkit::Error()};
}

// The older save: the new records, then the removal of every other record of the initiative.
template <class Row>
std::pair<std::vector<Row>, toolkit::Error> SaveEveryYear(const dalven::ConnectionPtr& conn, const std::string& table,
                                                          const std::string& initiative, SavePlan<Row>& plan,
                                                          const std::function<void(const std::string&)>& log) {
  using namespace save_detail;
  std::vector<Row> saved;
  Undo<Row> undo;
  auto [previous, perr] = StoredRows<Row>(conn, table, {dalven::Eq("initiativeid", initiative)}, {});
  if (perr) return {saved, perr};
  if (auto err = SaveNewRows(conn, table, plan, undo, &saved)) {
    undo.Restore(conn, table, log);
    return {{}, err};
  }
  for (const auto& row : previous) undo.Keep(row);
  if (auto err = DeleteRows(conn, table, {dalven::Eq("initiativeid", initiative), dalven::NinList("_id", undo.inserted)})) {
    undo.Restore(conn, table, log);
    return {{}, err};
  }
  return {saved, toolkit::Error()};
}

}  // namespace appshared::adoption
