// The geography of the dashboards' metric panels: the region and country the page posts, with its
// placeholders "Region" and "Country" (the pickers' unchosen entries), and the conditions on the value
// rows of that scope. Pure functions; safe from any thread.
#pragma once

#include <string>

#include "dalven/filter.h"

namespace appshared {

// A metric scope after the page's placeholders.
struct MetricScope {
  std::string Region;
  std::string Country;
};

// The scope of a posted region and country: a region empty or "Region" is "GLOBAL"; a country empty or
// "Country" is the region.
MetricScope ScopeOfPlaces(std::string region, std::string country);

// The conditions on the value rows of the scope, beside the metric id: "majorregion" only when region
// and country are one (the whole bank or a major region's total), then "country".
dalven::Filters MetricScopeConditions(const MetricScope& s);

}  // namespace appshared
