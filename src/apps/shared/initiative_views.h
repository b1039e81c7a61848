// What the views of initiatives per key metric share in both business applications: the owners text of
// an initiative row, the progress-state filter of "Remaining" and "Completed", the per-category
// counting of links or distinct initiatives, and the overview radar: per requested scorecard year its
// categories in "seq" order with a filtered count each, and the largest unfiltered count of any of them.
// Pure but for the readers the callers pass in; safe from any thread.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "dalven/query.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "toolkit/value.h"

namespace appshared::initiative {

// A progress within this distance of 100 counts as complete.
inline constexpr double kCompleteTolerance = 1e-9;

inline bool IsComplete(double progress) { return progress >= 100 - kCompleteTolerance; }

// The names joined by ", ".
std::string JoinNames(const std::vector<std::string>& names);

// "executives / managers"; only the managers when there is no executive; with executives and no
// managers, the executives followed by " / " when `separatorWithoutManagers`, else alone.
std::string OwnersText(const std::string& executives, const std::string& managers, bool separatorWithoutManagers);

// The progress-state filter: passes when `status` is empty or holds both "Remaining" and "Completed";
// "Remaining" passes a progress below 100 (the tolerance aside), "Completed" one at 100 or more, and only
// when `setAsComplete` too if `completedNeedsFlag`. Other words are ignored; a list of only other words
// passes nothing. A progress that is no number is neither.
bool ProgressStatePasses(const std::vector<std::string>& status, double progress, bool completedNeedsFlag = false,
                         bool setAsComplete = false);

// The impact codes of the texts: "Direct" 1, "Indirect" 2 (exact), other texts nothing.
std::vector<int64_t> MetricImpactCodes(const std::vector<std::string>& texts);
// Whether the code passes the codes: always when there are none.
bool ImpactPasses(const std::vector<int64_t>& codes, int64_t code);

// The entries of initiative rows by their "type": 0 not set, 1 direct, 2 indirect (others in none).
struct ImpactCounts {
  int64_t Na = 0;
  int64_t Direct = 0;
  int64_t Indirect = 0;
};
ImpactCounts CountImpacts(const std::vector<toolkit::M>& rows);

// The answer entry of one key metric of the scorecard-initiative views: {"SCName", "Id", "DataPoint",
// "Description", "MetricType", "Display", "Type", "Orderindex", "Initiative", "Na", "Direct", "Indirect",
// "RAG", "Quarters", "LastPeriod"}; `Metric` has Id, DataPoint, Description, MetricType, Type, OrderIndex.
template <class Metric>
toolkit::M MetricEntry(const std::string& categoryName, const Metric& bs, const std::string& display,
                       toolkit::Value initiatives, const ImpactCounts& counts, toolkit::Value rag,
                       toolkit::Value quarters, const toolkit::Time& lastPeriod) {
  toolkit::M e;
  e.Set("SCName", toolkit::Value(categoryName));
  e.Set("Id", toolkit::Value(bs.Id));
  e.Set("DataPoint", toolkit::Value(bs.DataPoint));
  e.Set("Description", toolkit::Value(bs.Description));
  e.Set("MetricType", toolkit::Value(bs.MetricType));
  e.Set("Display", toolkit::Value(display));
  e.Set("Type", toolkit::Value(bs.Type));
  e.Set("Orderindex", toolkit::Value(static_cast<int64_t>(bs.OrderIndex)));
  e.Set("Initiative", std::move(initiatives));
  e.Set("Na", toolkit::Value(counts.Na));
  e.Set("Direct", toolkit::Value(counts.Direct));
  e.Set("Indirect", toolkit::Value(counts.Indirect));
  e.Set("RAG", std::move(rag));
  e.Set("Quarters", std::move(quarters));
  e.Set("LastPeriod", toolkit::Value(lastPeriod));
  return e;
}

// The answer entry of one scorecard category with its metric entries: {"Id", "Idx", "Name",
// "Description", "Updatedby", "Updateddate", "Seq", "Businessmetrics"}.
template <class Category>
toolkit::M CategoryEntry(const Category& c, toolkit::List metrics) {
  toolkit::M cat;
  cat.Set("Id", toolkit::Value(static_cast<int64_t>(c.Id)));
  cat.Set("Idx", toolkit::Value(c.Idx));
  cat.Set("Name", toolkit::Value(c.Name));
  cat.Set("Description", toolkit::Value(c.Description));
  cat.Set("Updatedby", toolkit::Value(c.UpdatedBy));
  cat.Set("Updateddate", toolkit::Value(c.UpdatedDate));
  cat.Set("Seq", toolkit::Value(static_cast<int64_t>(c.Seq)));
  cat.Set("Businessmetrics", toolkit::Value(std::move(metrics)));
  return cat;
}

// A count of one category: every counted link adds one, or, counting initiatives, only the first link
// of each business id.
class CategoryCount {
 public:
  explicit CategoryCount(bool distinctInitiatives) : distinct_(distinctInitiatives) {}
  // A link of the initiative: it adds one when `counts`, unless its business id was met before (counting
  // initiatives), and the id is met from then on either way.
  void Add(const std::string& initiativeID, bool counts = true);
  int64_t Count() const { return count_; }

 private:
  bool distinct_;
  int64_t count_ = 0;
  std::vector<std::string> seen_;
};

// A category's counts: filtered (the request's filters) and unfiltered (none), or the error that ends
// the analysis.
struct RadarCounts {
  toolkit::Error Err;
  int64_t Filtered = 0;
  int64_t Unfiltered = 0;
};

// A year's categories as stored ("_id", "idx", "name", "seq"), in "seq" order, or the error that ends the
// analysis (a read that fails part way is the caller's to keep quiet about).
using RadarYear = std::pair<toolkit::Error, std::vector<toolkit::M>>;

// The categories of a radar year from the query (ordered by "seq"): a query that yields no cursor ends the
// analysis with its error; a failure while reading keeps the categories read.
RadarYear ReadRadarYear(const dalven::QueryPtr& q);

// The radar entry of a category: {"Id", "Idx", "Name", "Seq", "Initiatives"}.
toolkit::Value RadarEntry(const toolkit::M& category, int64_t initiatives);

// {"Radar": {"<year>": [entries]}, "Max": the largest unfiltered count}, the years in the order asked (a
// year asked twice keeps its later list); `readYear(year)` gives a RadarYear, `count(category, year)`
// the RadarCounts of one category. The first error ends it and is answered alone.
template <class ReadYear, class Count>
std::pair<toolkit::Error, toolkit::M> RadarAnalysis(const std::vector<int64_t>& years, ReadYear readYear,
                                                    Count count) {
  int64_t max = 0;
  toolkit::M radar;
  for (const int64_t year : years) {
    RadarYear categories = readYear(year);
    if (categories.first) return {categories.first, {}};
    toolkit::List list;
    list.reserve(categories.second.size());
    for (const toolkit::M& category : categories.second) {
      RadarCounts c = count(category, year);
      if (c.Err) return {c.Err, {}};
      max = std::max(max, c.Unfiltered);
      list.push_back(RadarEntry(category, c.Filtered));
    }
    radar.Set(std::to_string(year), toolkit::Value(std::move(list)));
  }
  return {toolkit::Error(), toolkit::M{{"Radar", toolkit::Value(std::move(radar))}, {"Max", toolkit::Value(max)}}};
}

}  // namespace appshared::initiative
