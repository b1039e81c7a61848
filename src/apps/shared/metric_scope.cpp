/*
 * Normalises a posted region and country, then turns the pair into equality filters.
 */
#include "apps/shared/metric_scope.h"

#include <utility>

#include "toolkit/value.h"

namespace appshared {

MetricScope ScopeOfPlaces(std::string region, std::string country) {
  MetricScope s{std::move(region), std::move(country)};
  if (s.Region.empty() || s.Region == "Region") s.Region = "GLOBAL";
  // Must follow the region's default: "Region" with "Country" becomes GLOBAL and GLOBAL, which
  // then yields both conditions below.
  if (s.Country.empty() || s.Country == "Country") s.Country = s.Region;
  return s;
}

dalven::Filters MetricScopeConditions(const MetricScope& s) {
  dalven::Filters q;
  if (s.Region == s.Country) q.push_back(dalven::Eq("majorregion", toolkit::Value(s.Region)));
  q.push_back(dalven::Eq("country", toolkit::Value(s.Country)));
  return q;
}

}  // namespace appshared
