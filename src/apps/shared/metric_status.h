// The metric status counts of the dashboards' summaries, over a collection of metric value rows
// ("period", "actualytd", "rag", "country", "majorregion", "bmid"): the latest period with reported
// values, the red, amber and green values of a period, and the same per country or major region for the
// key metrics of the scorecard categories. The collection and the geography are the caller's; each
// operation runs its aggregation on the given connection and leaves it open. Thread-safe as the
// connection is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dalven/connection.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "toolkit/value.h"

namespace appshared {

// The marker of a numeric metric value that is not available.
inline constexpr int64_t kNotAvailableMarker = 130895111188;

// The newest "period" among the values with "actualytd" neither the marker nor 0 and a non-empty "rag",
// as stored (a point in time, as publishing writes it); none when no value qualifies. The error of the
// read.
std::pair<std::optional<toolkit::Value>, toolkit::Error> LatestActualPeriod(const dalven::ConnectionPtr& conn,
                                                                            const std::string& table);

// {"Red", "Amber", "Green"}: the qualifying values of the period (as LatestActualPeriod qualifies them)
// per exact lower-case status word; other status texts are ignored, a status without values is 0.
std::pair<toolkit::Error, toolkit::M> getMetricStatus(const dalven::ConnectionPtr& conn, const std::string& table,
                                                      const toolkit::Time& period);

// How one list of status counts by geography is made.
struct StatusCountPlan {
  std::vector<std::string> Geography;  // the "country" values counted, in order, repeats kept
  std::vector<std::string> EmptyKeys;  // the keys listed with zero counts when the period has no value
  bool WithMajorRegion = false;        // keys "country|majorregion"; otherwise the "country" alone
  bool SortedByCountry = false;        // the grouped rows walked in "country" order
  // Beside each counted row of a key metric, every geography not yet counted for that metric gets a
  // zero row (under the counted row's major region when keys carry one).
  bool ZerosBesideCounted = false;
  // With keys that carry one: each geography's own major region, which its zero rows stand under (a
  // geography it does not name keeps the counted row's).
  std::unordered_map<std::string, std::string> OwnMajorRegion;
};

// One map {"Country", "MajorRegion", "AMBER", "GREEN", "RED"} per key, in no fixed order: the values of
// the period with a non-empty "rag" in the plan's geography, grouped by status, geography and metric (and
// major region), each group counted once per listing of its metric among `keyMetricIds`. Without a period
// no value is read. The errors of the reads.
std::pair<toolkit::Error, toolkit::Value> NumberOfMetric(const dalven::ConnectionPtr& conn, const std::string& table,
                                                         const StatusCountPlan& plan,
                                                         const std::vector<std::string>& keyMetricIds,
                                                         const std::optional<toolkit::Time>& period);

// The readings of a grouped result row: a stored value as text ("" when missing), as a whole number (0
// when missing), and the row's "_id" map (empty when it is none).
std::string CountText(const toolkit::M& m, const char* key);
int64_t CountInt(const toolkit::M& m, const char* key);
toolkit::M GroupKey(const toolkit::M& row);

// The ids of the key metrics of the categories as stored ("businessmetric" list, "id" of each), in order,
// once per listing.
std::vector<std::string> KeyMetricIds(const std::vector<toolkit::M>& categories);

}  // namespace appshared
