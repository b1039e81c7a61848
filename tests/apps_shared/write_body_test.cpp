// The checks of posted lists before a write: the list's cap, each item's keys and kinds, and the
// adoption save's cap on its metrics.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/shared/adoption_save.h"
#include "apps/shared/write_body.h"
#include "toolkit/json.h"
#include "toolkit/value.h"

namespace {

using appshared::BodyKey;
using appshared::BodyType;
using toolkit::Value;

// The text read as a request body is read: numbers as numbers.
Value Parsed(const std::string& text) {
  toolkit::JsonReadOptions body;
  body.numbersAsText = false;
  auto [v, err] = toolkit::ParseJson(text, body);
  EXPECT_FALSE(err) << text << ": " << err.Text();
  return v;
}

// n copies of the item text as a JSON list.
std::string ListOf(int n, const std::string& item) {
  std::string s = "[";
  for (int i = 0; i < n; ++i) s += (i ? "," : "") + item;
  return s + "]";
}

TEST(ListItemsFault, TheListIsCheckedWholeItemByItem) {
  const std::vector<BodyKey> keys = {{"Name", BodyType::Text}, {"Count", BodyType::Number, false}};
  struct Case {
    std::string list;
    std::string fault;  // "" when every item may be written
  } cases[] = {
      {"[]", ""},
      {ListOf(3, R"({"Name":"a","Count":2})"), ""},
      {ListOf(3, R"({"name":"a"})"), ""},  // keys in any letter case, as the decoder reads them
      {ListOf(4, R"({"Name":"a"})"), "The list \"Data\" holds more than 3 items"},
      {R"([{"Name":"a"},{"x":1}])", "Item 2 of \"Data\": the field \"Name\" is missing"},
      {R"([{"Name":null}])", "Item 1 of \"Data\": the field \"Name\" is missing"},
      {R"([{"Name":5}])", "Item 1 of \"Data\": the field \"Name\" must be a text"},
      {R"([{"Name":"a","Count":"2"}])", "Item 1 of \"Data\": the field \"Count\" must be a number"},
      {R"([{"Name":"a"},7])", "Item 2 of \"Data\": it is no object"},
      {R"({"Name":"a"})", "\"Data\" must be a list of objects"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(appshared::ListItemsFault(Parsed(c.list), "Data", 3, keys), c.fault) << c.list;
}

TEST(AdoptionSave, MoreMetricsThanAnInitiativeHoldsAreRefused) {
  const std::string metric = R"({"MetricId":"m"})";
  const size_t cap = appshared::adoption::kMaxPostedMetrics;
  auto [few, fewShape] = appshared::adoption::PostedMetrics(Parsed(ListOf(static_cast<int>(cap), metric)), false);
  EXPECT_EQ(fewShape, "");
  EXPECT_EQ(few.size(), cap);
  auto [many, manyShape] = appshared::adoption::PostedMetrics(Parsed(ListOf(static_cast<int>(cap) + 1, metric)), false);
  EXPECT_EQ(manyShape, "\"MetricData\" holds more than 1000 metrics");
  EXPECT_TRUE(many.empty());
  std::string object = "{";
  for (size_t i = 0; i <= cap; ++i) object += (i ? ",\"m" : "\"m") + std::to_string(i) + "\":" + metric;
  object += "}";
  EXPECT_EQ(appshared::adoption::PostedMetrics(Parsed(object), true).second, "\"MetricData\" holds more than 1000 metrics");
}

}  // namespace
