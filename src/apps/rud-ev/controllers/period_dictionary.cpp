/*
 * Translates period numbers to short names and back through two maps, both derived from one array
 * so that they cannot disagree. The lookups use find, which leaves the constant maps unchanged and
 * lets an unknown key yield "" or 0.
 */
#include "apps/rud-ev/controllers/period_dictionary.h"

#include <cctype>

namespace rudev::controllers {

namespace {

// The position sets the number, index plus one: "Q1" at index 12 is period 13. Inserting a name
// anywhere but at the end renumbers those after it.
constexpr const char* kNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct",
                                  "Nov", "Dec", "Q1",  "Q2",  "Q3",  "Q4",  "YTD", "FY",  "HY1", "HY2"};

std::map<int64_t, std::string> ByNumber() {
  std::map<int64_t, std::string> out;
  for (int64_t i = 0; i < static_cast<int64_t>(std::size(kNames)); ++i) out.emplace(i + 1, kNames[i]);
  return out;
}

std::map<std::string, int64_t> ByName() {
  std::map<std::string, int64_t> out;
  for (int64_t i = 0; i < static_cast<int64_t>(std::size(kNames)); ++i) {
    std::string lower;
    for (const char* c = kNames[i]; *c; ++c) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(*c))));
    out.emplace(lower, i + 1);
  }
  return out;
}

}  // namespace

const std::map<int64_t, std::string> SHORT_PERIOD_DICTIONARY = ByNumber();
const std::map<std::string, int64_t> SHORT_PERIOD_DICTIONARY_REV = ByName();

std::string ShortPeriodName(int64_t period) {
  const auto it = SHORT_PERIOD_DICTIONARY.find(period);
  return it == SHORT_PERIOD_DICTIONARY.end() ? std::string() : it->second;
}

int64_t ShortPeriodNumber(const std::string& name) {
  const auto it = SHORT_PERIOD_DICTIONARY_REV.find(name);
  return it == SHORT_PERIOD_DICTIONARY_REV.end() ? 0 : it->second;
}

}  // namespace rudev::controllers
