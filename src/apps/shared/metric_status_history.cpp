/*
 * Turns a metric id, region and country into store conditions, and grouped result rows into a
 * group key with its period. The condition builders share one rule: the region is matched only
 * when its text equals the country's. NewestStatuses and QuarterMonths in the header pass each row
 * through ReadGroupedRow before using it. Nothing is kept between calls.
 */
#include "apps/shared/metric_status_history.h"

#include <stdexcept>

namespace appshared::status_history {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

std::optional<GroupedRow> ReadGroupedRow(const M& row, BadRow mode) {
  const Value* id = row.Find("_id");
  if (!id || !id->IsMap()) {
    if (mode == BadRow::Throw) throw std::runtime_error("a grouped metric row has no group record");
    return std::nullopt;
  }
  GroupedRow g{id->AsM(), toolkit::Time()};
  // The period is looked up inside the group key, so a grouping whose "_id" leaves out "period"
  // has its rows rejected here.
  const Value* period = g.Key.Find("period");
  if (!period || !period->IsTime()) {
    if (mode == BadRow::Throw) throw std::runtime_error("a grouped metric row has no period date");
    return std::nullopt;
  }
  g.Period = period->AsTime();
  return g;
}

dalven::Filters GeographyFilters(const std::string& bmid, const std::string& region, const std::string& country) {
  dalven::Filters f{dalven::Eq("bmid", Value(bmid))};
  if (region == country) f.push_back(dalven::Eq("majorregion", Value(region)));
  f.push_back(dalven::Eq("country", Value(country)));
  return f;
}

M GeographyMatch(const std::string& bmid, const std::string& region, const std::string& country) {
  M match{{"bmid", bmid}};
  if (region == country) match.Set("majorregion", region);
  match.Set("country", country);
  return match;
}

List QuarterPipeline(const std::string& bmid, const std::string& region, const std::string& country,
                     const std::vector<std::string>& extraGroupFields) {
  // When the texts differ, the middle condition is an empty map, which restricts nothing.
  const List conditions{Value(M{{"bmid", bmid}}), region == country ? Value(M{{"majorregion", region}}) : Value(M()),
                        Value(M{{"country", country}})};
  M groupKey;
  // Grouping by "_id" alone gives one row per distinct combination, so one month can come back as
  // several rows.
  for (const char* f : {"period", "rag", "bmid", "businessmetric"}) groupKey.Set(f, Value(std::string("$") + f));
  for (const auto& f : extraGroupFields) groupKey.Set(f, Value("$" + f));
  return List{Value(M{{"$match", Value(M{{"$and", Value(conditions)}})}}),
              Value(M{{"$group", Value(M{{"_id", Value(groupKey)}})}}),
              Value(M{{"$sort", Value(M{{"_id.period", 1}})}})};
}

std::vector<toolkit::Time> MonthStarts(int64_t year) {
  std::vector<toolkit::Time> months;
  months.reserve(12);
  // Index 0 is January; QuarterMonths relies on this, as August at index 7 falls in 7 / 3 = 2, the
  // quarter named "3".
  for (int m = 1; m <= 12; ++m) months.push_back(toolkit::Time::Date(static_cast<int>(year), m, 1));
  return months;
}

}  // namespace appshared::status_history
