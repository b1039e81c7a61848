/*
 * Reads request days and region rows into plain types, and works on a trend's month lists in
 * place. WalkMonthChanges needs the rows in their final order, since each change is taken against
 * the row before. MonthListsValue moves the rows out, so it comes last.
 */
#include "apps/shared/analysis_rows.h"

#include <algorithm>
#include <utility>

namespace appshared {

// The pointer reaches into the row, so it holds only while the row lives unchanged.
const std::string* GeographyText(const toolkit::M& row, const char* key) {
  const toolkit::Value* v = row.Find(key);
  if (!v || !v->IsString() || v->GetSpecial() != toolkit::Special::None) return nullptr;
  return &v->Str();
}

toolkit::Time AnalysisDay(const std::string& text) {
  // With eight digits assured, the std::stoi calls below can neither throw nor overflow.
  if (text.size() != 8 || text.find_first_not_of("0123456789") != std::string::npos) return toolkit::Time();
  const int y = std::stoi(text.substr(0, 4)), m = std::stoi(text.substr(4, 2)), d = std::stoi(text.substr(6, 2));
  if (m < 1 || m > 12 || d < 1) return toolkit::Time();
  // February has 29 here and the leap test settles the rest: "20230229" passes the table but is
  // refused, "20240229" is a day.
  static const int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (d > kDays[m - 1] || (m == 2 && d == 29 && !leap)) return toolkit::Time();
  return toolkit::Time::Date(y, m, d);
}

// Rows are added to what `out` already holds; a failed read leaves it untouched.
toolkit::Error ReadCountryRows(const dalven::ConnectionPtr& conn, const std::string& table,
                               std::vector<CountryRow>* out, const dalven::FilterPtr& filter) {
  auto q = conn->NewQuery()->From(table);
  if (filter) q->Where(filter);
  std::vector<toolkit::M> rows;
  if (toolkit::Error err = ReadAll(q, &rows)) return err;
  for (const auto& row : rows) {
    const std::string *country = GeographyText(row, "Country"), *major = GeographyText(row, "Major_Region");
    if (!country || !major || *country == *major) continue;
    out->push_back({*country, *major});
  }
  return {};
}

// Cumulative values 10, 25, none, 40 on rows that are not "spot" give 10, 15, no change and 40,
// because the row without a value sets the running value back to 0.
void WalkMonthChanges(MonthLists& months) {
  double running = 0;
  for (auto& list : months)
    for (auto& rec : list) {
      const double c = rec.GetFloat64("ActualCummulative");
      if (rec.Find("ActualCummulative"))
        rec.Set("ActualMoM", toolkit::Value(rec.GetString("MetricType") == "spot" ? c : c - running));
      running = c;
    }
}

void SortByKey(std::vector<toolkit::M>& rows, const char* key, bool descending) {
  std::sort(rows.begin(), rows.end(), [&](const toolkit::M& a, const toolkit::M& b) {
    return descending ? a.GetFloat64(key) > b.GetFloat64(key) : a.GetFloat64(key) < b.GetFloat64(key);
  });
}

// The lists keep their lengths afterwards, but their rows have been moved from.
toolkit::Value MonthListsValue(MonthLists& months) {
  toolkit::List answer;
  for (auto& list : months) {
    if (list.empty()) {
      answer.push_back(toolkit::Value());
      continue;
    }
    toolkit::List entries;
    entries.reserve(list.size());
    for (auto& rec : list) entries.push_back(toolkit::Value(std::move(rec)));
    answer.push_back(toolkit::Value(std::move(entries)));
  }
  return toolkit::Value(std::move(answer));
}

}  // namespace appshared
