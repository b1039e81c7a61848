// The steps of the scorecard configuration that the business applications share: a category's posted
// key-metric list merged against the stored one with its audit entries, the six audited fields with
// their labels, the "BM" ids, the staged rows of a new key metric, the ordering of metrics inside the
// categories, the driver positions, the filling of the summary drivers and the copy of a published
// value row into its key metric. Templates over each application's records (the fields they read are
// named below); reading and saving stay with the caller, who passes in whatever differs.
// Stateless; safe from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "apps/shared/scorecard_rules.h"
#include "apps/shared/write_body.h"
#include "toolkit/date_format.h"
#include "toolkit/error.h"
#include "toolkit/time.h"

namespace wefta {
struct JsonBodyTree;
}

namespace appshared {

// The most key metrics one category save or one order save carries: every key metric of a scorecard
// year, a few hundred at most, with room.
inline constexpr size_t kMaxKeyMetricsPosted = 1000;

// Why a posted key-metric list may not replace a category's (`BusinessMetric`, checked whole before
// anything is read or written): the category's "Id" and "SCYear" numbers, the list present (an empty
// list is an intended empty category) and at most kMaxKeyMetricsPosted objects, each with its heading
// "DataPoint" and the other fields the page edits of their kinds. A body that is no JSON text is left
// to the payload's decoding, whose error the routes answer; the empty text when it may.
std::string KeyMetricsSaveFault(const wefta::JsonBodyTree& body);

// What each posted key metric must hold: its heading "DataPoint" and the other fields the pages edit of
// their kinds (rud-ev's save, whose body differs, checks its items with these too).
const std::vector<BodyKey>& PostedKeyMetricKeys();

// The same for a posted key-metric order (`NewOrder`): at most kMaxKeyMetricsPosted entries, each with
// its "SectionIndex", "DataPoint" and "OrderIndex".
std::string MetricOrderSaveFault(const wefta::JsonBodyTree& body);

// The layout of the period texts of key metrics: year, month and day as eight digits.
inline constexpr const char* kCompactDateFormat = "YYYYMMdd";
// The business and category name of every staged row a new key metric gets.
inline constexpr const char* kSeedBusinessName = "COMMERCIAL BANKING";

// The day of a compact date text at 00:00 UTC; the zero time for a text that reads as no date.
inline toolkit::Time CompactDay(const std::string& text) { return toolkit::String2Date(text, kCompactDateFormat); }

// The id of the key metric drawn as `number` from the counter.
inline std::string KeyMetricId(int64_t number) { return "BM" + std::to_string(number); }

// The audited fields of a key metric (`DataPoint`, `ValueType`, `Type`, `DecimalFormat`, `MetricType`,
// `Description`): label and value as text, in the order their entries are written.
template <class Metric>
std::array<std::pair<const char*, std::string>, 6> AuditedKeyMetricFields(const Metric& m) {
  return {{{"Metric Heading", m.DataPoint},
           {"Metric Denomination", m.ValueType != 0 ? "Higher Is Better" : "Lower Is Better"},
           {"Metric Type", m.Type},
           {"DecimalFormat", m.DecimalFormat},
           {"Metric Type", m.MetricType},
           {"Description", m.Description}}};
}

// Sets `CurrentPeriod` and `TargetPeriod` from their texts when these are not empty, and every
// `ActualData` point's `Period` from its `PeriodStr` (a text that is no date gives the zero time).
template <class Metric>
void ReadPostedPeriods(Metric& m) {
  if (!m.CurrentPeriodStr.empty()) m.CurrentPeriod = CompactDay(m.CurrentPeriodStr);
  if (!m.TargetPeriodStr.empty()) m.TargetPeriod = CompactDay(m.TargetPeriodStr);
  for (auto& point : m.ActualData) point.Period = CompactDay(point.PeriodStr);
}

// What a merge of a posted key-metric list needs of its application.
template <class Metric>
struct KeyMetricMergeHooks {
  // One audit entry: action, label, old value, new value.
  std::function<void(const char*, const char*, const std::string&, const std::string&)> audit;
  // The next number of the key-metric counter, or the error.
  std::function<std::pair<int64_t, toolkit::Error>()> draw;
  // Stores the staged rows of a new key metric (its id set, its periods still as posted).
  std::function<toolkit::Error(const Metric&)> seed;
  // The value written for the missing side of an added or removed metric's entries.
  std::string absent;
};

// Merges the posted list (in its order) against the stored one: a posted metric with an id writes an
// "Update Scorecard Key Metrics" entry for every audited field that differs from the stored metric of
// that id (a metric of no stored id compares with an empty one); one without an id gets the next "BM"
// id, six "Add Scorecard Key Metrics" entries and its staged rows; every metric then takes its posted
// periods. The stored metrics left over write six "Remove Scorecard Key Metrics" entries each (by id).
// *merged receives the list to store. A failed draw or seeding stops the merge with its error (*merged
// then holds the metrics merged so far).
template <class Metric, class List>
toolkit::Error MergeKeyMetrics(const List& storedList, const List& posted, const KeyMetricMergeHooks<Metric>& h,
                                      List* merged) {
  std::map<std::string, Metric> stored;
  for (const auto& m : storedList) stored[m.Id] = m;
  for (Metric m : posted) {
    if (!m.Id.empty()) {
      auto it = stored.find(m.Id);
      const Metric before = it == stored.end() ? Metric() : it->second;
      auto oldFields = AuditedKeyMetricFields(before), newFields = AuditedKeyMetricFields(m);
      for (size_t i = 0; i < oldFields.size(); ++i)
        if (oldFields[i].second != newFields[i].second)
          h.audit("Update Scorecard Key Metrics", oldFields[i].first, oldFields[i].second, newFields[i].second);
      if (it != stored.end()) stored.erase(it);
    } else {
      auto [number, err] = h.draw();
      if (err) return err;
      m.Id = KeyMetricId(number);
      for (const auto& [label, value] : AuditedKeyMetricFields(m)) h.audit("Add Scorecard Key Metrics", label, h.absent, value);
      if (auto serr = h.seed(m)) return serr;
    }
    ReadPostedPeriods(m);
    merged->push_back(std::move(m));
  }
  for (const auto& [id, m] : stored)
    for (const auto& [label, value] : AuditedKeyMetricFields(m)) h.audit("Remove Scorecard Key Metrics", label, value, h.absent);
  return {};
}

// The staged rows of a new key metric (`Id`, `DataPoint`, `Description`): twelve months of the year for
// every region-master row (`Major_Region`, `Country`, `CountryCode`), in the order given, then for the
// whole bank ("GLOBAL" in all four geography fields); every figure the not-available marker, the four
// flags set. `newRow` makes an empty row with a fresh id.
template <class Row, class Metric, class Region, class NewRow>
std::vector<Row> SeedKeyMetricRows(const Metric& m, int64_t year, const std::vector<Region>& regions,
                                   const toolkit::Time& createdDate, const std::string& createdBy, NewRow newRow) {
  std::vector<Row> rows;
  rows.reserve(12 * (regions.size() + 1));
  auto add = [&](const std::string& major, const std::string& country, const std::string& code) {
    for (int month = 1; month <= 12; ++month) {
      Row r = newRow();
      char text[16];
      std::snprintf(text, sizeof text, "%04d%02d01", int(year), month);
      r.Period = CompactDay(text);
      r.Year = year;
      r.BusinessName = r.ScorecardCategory = kSeedBusinessName;
      r.BMId = m.Id;
      r.BusinessMetric = m.DataPoint;
      r.BusinessMetricDescription = m.Description;
      r.MajorRegion = r.Region = major;
      r.Country = country;
      r.CountryCode = code;
      r.Baseline = r.Actual = r.ActualYTD = r.FullYearForecast = r.Target = r.Budget = r.RemainingBudget =
          r.RemainingBudgetOpposite = kNotAvailableNumber;
      r.NABaseline = r.NAActual = r.NATarget = r.NABudget = true;
      r.CreatedDate = createdDate;
      r.CreatedBy = createdBy;
      rows.push_back(std::move(r));
    }
  };
  for (const auto& region : regions) add(region.Major_Region, region.Country, region.CountryCode);
  add("GLOBAL", "GLOBAL", "GLOBAL");
  return rows;
}

// Gives each metric of `category`, the category at position `place` (the categories in `Seq` order),
// the `OrderIndex` of the entries (`SectionIndex`, `OrderIndex`) of that section whose key equals the
// metric's (`entryKey(entry) == metricKey(metric)`, exact), the last matching entry winning; one entry
// moves every metric of the section with that key. `onMatch(metric, entry)` runs before each change.
// Whether any metric matched.
template <class Category, class Entry, class MetricKey, class EntryKey, class OnMatch>
bool ApplySectionOrder(Category& category, size_t place, const std::vector<Entry>& entries, MetricKey metricKey,
                       EntryKey entryKey, OnMatch onMatch) {
  bool matched = false;
  for (auto& m : category.BusinessMetric)
    for (const auto& entry : entries)
      if (int64_t(entry.SectionIndex) == int64_t(place) && entryKey(entry) == metricKey(m)) {
        onMatch(m, entry);
        m.OrderIndex = entry.OrderIndex;
        matched = true;
      }
  return matched;
}

// ApplySectionOrder over every category with the metrics' headings (`DataPoint`) as keys. The answer
// tells for each category whether any of its metrics matched.
template <class Category, class Entry>
std::vector<bool> ApplyKeyMetricOrder(std::vector<Category>& categories, const std::vector<Entry>& entries) {
  std::vector<bool> matched(categories.size(), false);
  for (size_t i = 0; i < categories.size(); ++i)
    matched[i] = ApplySectionOrder(
        categories[i], i, entries, [](const auto& m) -> const std::string& { return m.DataPoint; },
        [](const auto& e) -> const std::string& { return e.DataPoint; }, [](const auto&, const auto&) {});
  return matched;
}

// The stored metric at each position that the posted list also has takes the posted `BDId`; the text
// "empty" (and the empty text) clears it. Nothing else changes; posted metrics beyond the stored list
// are ignored.
template <class Category>
void ApplyDriverPositions(Category& stored, const Category& posted) {
  const auto& list = posted.BusinessMetric;
  for (size_t p = 0; p < stored.BusinessMetric.size() && p < list.size(); ++p) {
    const std::string& bd = list[p].BDId;
    if (bd == stored.BusinessMetric[p].BDId) continue;
    stored.BusinessMetric[p].BDId = bd == "empty" ? std::string() : bd;
  }
}

// Gives each category's metrics, in their stored order, to the first summary-driver row (in the order
// given) whose `Parentid` is the category's `Idx`; every row starts from an empty list. The answer is the
// number of categories that found no row (their metrics go nowhere).
template <class SummaryRow, class Category>
size_t FillSummaryDrivers(std::vector<SummaryRow>& rows, const std::vector<Category>& categories) {
  size_t missing = 0;
  for (auto& row : rows) row.BusinessMetrics = decltype(row.BusinessMetrics)::Empty();
  for (const auto& category : categories) {
    bool found = false;
    for (auto& row : rows) {
      if (row.Parentid != category.Idx) continue;
      for (const auto& m : category.BusinessMetric) row.BusinessMetrics.push_back(m);
      found = true;
      break;
    }
    if (!found) ++missing;
  }
  return missing;
}

// Writes the published value row (`Period`, `Actual`, `Target`, `Baseline`) into the category's key
// metric `bmid`: the `ActualData` point of the row's period takes the actual (and `CurrentValue` too
// when the metric's `CurrentPeriodStr` is that point's text), or a point is appended; target and
// baseline values and periods follow the row; `UpdatedDate` becomes `now`. Only the first metric of
// that id, or with `everyOfTheId` each metric of it. No metric of that id: the category stays as it is.
template <class Category, class ValueRow>
void SyncValueRowIntoMetric(Category& category, const std::string& bmid, const ValueRow& value,
                            const toolkit::Time& now, bool everyOfTheId = false) {
  for (auto& m : category.BusinessMetric) {
    if (m.Id != bmid) continue;
    bool matched = false;
    for (auto& point : m.ActualData) {
      if (!point.Period.Equal(value.Period)) continue;
      matched = true;
      point.Value = value.Actual;
      if (m.CurrentPeriodStr == point.PeriodStr) m.CurrentValue = value.Actual;
    }
    const std::string text = toolkit::Date2String(value.Period, kCompactDateFormat);
    if (!matched) {
      typename std::decay_t<decltype(m.ActualData)>::value_type point;
      point.Period = value.Period;
      point.PeriodStr = text;
      point.Value = value.Actual;
      m.ActualData.push_back(point);
    }
    m.TargetValue = value.Target;
    m.TargetPeriod = m.BaseLinePeriod = value.Period;
    m.TargetPeriodStr = m.BaseLinePeriodStr = text;
    m.BaseLineValue = value.Baseline;
    m.UpdatedDate = now;
    if (!everyOfTheId) break;
  }
}

}  // namespace appshared
