// The dashboards' metric scope: the pickers' placeholders and the conditions on the value rows.
#include <gtest/gtest.h>

#include <string>

#include "apps/shared/metric_scope.h"
#include "apps/shared/string_lists.h"

namespace appshared {
namespace {

// The conditions as "field=value" texts, in order.
std::string Text(const dalven::Filters& q) {
  // Field, operator and value run together, so an equality on the country reads "country$eqKE"; a
  // space separates conditions.
  std::string out;
  for (const auto& f : q) out += (out.empty() ? "" : " ") + f->Field + f->Op + f->Value.Str();
  return out;
}

// The region is settled first, and a country left at its placeholder or empty takes that region:
// "AME" with "Country" gives AME for both, and both fields are then conditions. A country of its
// own, such as KE, is the sole condition and the region drops out. The placeholders match by exact
// case, so "region" and "country" pass as ordinary names.
TEST(MetricScope, PlaceholdersFallBackToTheWholeBankAndToTheRegion) {
  struct Case {
    const char* region;
    const char* country;
    const char* wantRegion;
    const char* wantCountry;
    const char* conditions;
  } cases[] = {
      {"Region", "Country", "GLOBAL", "GLOBAL", "majorregion$eqGLOBAL country$eqGLOBAL"},
      {"", "", "GLOBAL", "GLOBAL", "majorregion$eqGLOBAL country$eqGLOBAL"},
      {"AME", "Country", "AME", "AME", "majorregion$eqAME country$eqAME"},
      {"AME", "", "AME", "AME", "majorregion$eqAME country$eqAME"},
      {"AME", "KE", "AME", "KE", "country$eqKE"},
      {"Region", "KE", "GLOBAL", "KE", "country$eqKE"},
      {"region", "country", "region", "country", "country$eqcountry"},
  };
  for (const Case& c : cases) {
    const MetricScope s = ScopeOfPlaces(c.region, c.country);
    EXPECT_EQ(s.Region, c.wantRegion) << c.region << "/" << c.country;
    EXPECT_EQ(s.Country, c.wantCountry) << c.region << "/" << c.country;
    EXPECT_EQ(Text(MetricScopeConditions(s)), c.conditions) << c.region << "/" << c.country;
  }
}

TEST(StringLists, MembershipIsExactAndCaseCounts) {
  EXPECT_TRUE(stringInSlice("RB_ADMIN", {"RB_USER", "RB_ADMIN"}));
  EXPECT_FALSE(stringInSlice("RB_ADMIN", {"rb_admin"}));
  // An empty text is not found in an empty list, but it is found when the list holds one.
  EXPECT_FALSE(stringInSlice("", {}));
  EXPECT_TRUE(stringInSlice("", {""}));
}

}  // namespace
}  // namespace appshared
