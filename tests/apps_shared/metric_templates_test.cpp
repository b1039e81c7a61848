// The shared rules of the metric workbook templates that need no workbook: the file-name cleaning, the
// name-part check and the audit text of a metric value.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "apps/shared/metric_templates.h"
#include "apps/shared/scorecard_rules.h"

namespace {

TEST(MetricTemplateNames, SpaceMapDropsWhiteSpaceAndTurnsSeparatorsIntoDashes) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"Trade Finance/Cash", "TradeFinance-Cash"},
      {"a\tb\nc\rd\ve\ff", "abcdef"},
      {"x\u0085y\u00a0z", "xyz"},                // next line and no-break space
      {"wide\u3000gap\u2028end", "widegapend"},  // ideographic space, line separator
      {" \t  \t", ""},
      {"O\\'Neil", "O-Neil"},
      {"back\\slash", "back\\slash"},  // a lone backslash stays (the name check refuses it)
      {"caf\u00e9 \u00fcber", "caf\u00e9\u00fcber"},
  };
  for (const auto& c : cases) EXPECT_EQ(appshared::SpaceMap(c.in), c.out) << c.in;
  EXPECT_EQ(appshared::TrimSpace("\u00a0 Net income \t"), "Net income");
}

TEST(MetricTemplateNames, NamePartsThatCouldLeaveTheFolderAreRefused) {
  for (const char* bad : {"../x", "a/b", "a\\b", "..", "tab\there", "line\nbreak", "del\x7f"})
    EXPECT_FALSE(appshared::SafeNamePart(bad)) << bad;
  EXPECT_FALSE(appshared::SafeNamePart(std::string("nul\0x", 5)));
  for (const char* good : {"Retail", "Mar 2019", "03-2019", "Trade Finance-Cash", "a.b", ""})
    EXPECT_TRUE(appshared::SafeNamePart(good)) << good;
}

TEST(MetricTemplateValues, MetricValueIsTheShortestPlainDecimal) {
  struct Case {
    double in;
    std::string out;
  } cases[] = {
      {appshared::kNotAvailableNumber, "N/A"},
      {0.25, "0.25"},
      {2, "2"},
      {1.5, "1.5"},
      {130895111188.5, "130895111188.5"},
      {1e21, "1" + std::string(21, '0')},
      {-0.1, "-0.1"},
      {0.000001, "0.000001"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {std::numeric_limits<double>::infinity(), "+Inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(appshared::MetricValue(c.in), c.out) << c.out;
  // The largest number is written out in full.
  EXPECT_EQ(appshared::MetricValue(std::numeric_limits<double>::max()).size(), 309u);
}

}  // namespace
