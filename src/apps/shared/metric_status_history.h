// The status history of a key metric at one geography, as both business applications show it beside the
// initiatives of the metric: the grouped value rows of the metric ("_id" holding "period", "rag", "bmid",
// "businessmetric" and whatever else a reader groups by), its three newest non-empty statuses, and the
// twelve months of a scorecard year by quarter, the first row read of a month standing for it and a
// placeholder for each month without one. The applications pass in their own status record and how a
// row or a placeholder becomes one. Pure; safe from any thread.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dalven/filter.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "toolkit/value.h"

namespace appshared::status_history {

// The group key of a grouped row and its period.
struct GroupedRow {
  toolkit::M Key;
  toolkit::Time Period;
};

// What a row that has no group document, or whose period is no date, does: it throws std::runtime_error
// (the request's failure guard takes it), or it is skipped and counted.
enum class BadRow { Throw, Skip };

// The row's key and period; nullopt for a row of another shape when skipping.
std::optional<GroupedRow> ReadGroupedRow(const toolkit::M& row, BadRow mode);

// The geography of a metric's values: "bmid" the metric, "majorregion" the region only when the region
// and the country are the same text, "country" the country.
dalven::Filters GeographyFilters(const std::string& bmid, const std::string& region, const std::string& country);
// The same as one match document ({"bmid", ["majorregion",] "country"}).
toolkit::M GeographyMatch(const std::string& bmid, const std::string& region, const std::string& country);

// The months' pipeline: {"$match": {"$and": [{"bmid"}, {"majorregion"} or {}, {"country"}]}}, {"$group":
// {"_id": {"period", "rag", "bmid", "businessmetric", then `extraGroupFields`}}}, {"$sort": {"_id.period": 1}}.
toolkit::List QuarterPipeline(const std::string& bmid, const std::string& region, const std::string& country,
                              const std::vector<std::string>& extraGroupFields = {});

// The first day of each month of the year, 00:00 UTC.
std::vector<toolkit::Time> MonthStarts(int64_t year);

// The status entry of a grouped row: BmId from "bmid", BusinessMetric from "businessmetric", Period, and
// Rag from "rag" (a missing text reads as empty).
template <class Rag>
Rag StatusOf(const GroupedRow& g) {
  Rag r;
  r.BmId = g.Key.GetString("bmid");
  r.BusinessMetric = g.Key.GetString("businessmetric");
  r.Period = g.Period;
  r.Rag = g.Key.GetString("rag");
  return r;
}

// The three newest entries of the rows whose "rag" is not empty, newest first (an unstable sort on the
// period: entries of one period come in no fixed order). `make(const GroupedRow&)` gives an entry with
// the members Period and Rag. Rows of another shape are handled by `mode`; *skipped counts them.
template <class Rag, class Make>
std::vector<Rag> NewestStatuses(const std::vector<toolkit::M>& rows, BadRow mode, size_t* skipped, Make make) {
  std::vector<Rag> all;
  all.reserve(rows.size());
  for (const auto& row : rows) {
    auto g = ReadGroupedRow(row, mode);
    if (!g) {
      if (skipped) ++*skipped;
      continue;
    }
    all.push_back(make(*g));
  }
  std::sort(all.begin(), all.end(), [](const Rag& a, const Rag& b) { return b.Period.Before(a.Period); });
  std::vector<Rag> newest;
  for (auto& r : all) {
    if (r.Rag.empty()) continue;
    newest.push_back(std::move(r));
    if (newest.size() == 3) break;
  }
  return newest;
}

// The four quarters ("1" to "4") of the year, each with its three months in ascending order: the first
// row (in the order read) whose period is the very instant of an open month's start fills it through
// `make(const GroupedRow&)`; every month left open gets `placeholder(const toolkit::Time& monthStart)`.
// Rows of another year, of no month start or of a month already filled are ignored. `Quarter` has the
// members QuarterName and Quarters (a list of entries with a Period member).
template <class Quarter, class Make, class Placeholder>
std::vector<Quarter> QuarterMonths(const std::vector<toolkit::M>& rows, int64_t year, BadRow mode, size_t* skipped,
                                   Make make, Placeholder placeholder) {
  using Rag = typename decltype(Quarter::Quarters)::value_type;
  const std::vector<toolkit::Time> months = MonthStarts(year);
  bool open[12];
  std::vector<Rag> quarterRows[4];
  for (bool& o : open) o = true;
  for (const auto& row : rows) {
    auto g = ReadGroupedRow(row, mode);
    if (!g) {
      if (skipped) ++*skipped;
      continue;
    }
    for (int m = 0; m < 12; ++m) {
      if (!open[m] || !g->Period.Equal(months[m])) continue;
      quarterRows[m / 3].push_back(make(*g));
      open[m] = false;
      break;
    }
  }
  std::vector<Quarter> quarters;
  quarters.reserve(4);
  for (int q = 0; q < 4; ++q) {
    for (int m = q * 3; m < q * 3 + 3; ++m)
      if (open[m]) quarterRows[q].push_back(placeholder(months[m]));
    std::sort(quarterRows[q].begin(), quarterRows[q].end(),
              [](const Rag& a, const Rag& b) { return a.Period.Before(b.Period); });
    Quarter out;
    out.QuarterName = std::to_string(q + 1);
    out.Quarters = std::move(quarterRows[q]);
    quarters.push_back(std::move(out));
  }
  return quarters;
}

}  // namespace appshared::status_history
