/*
 * Looks up and checks the fields of a posted adoption save, and deletes stored rows by filter.
 * PostedMetrics brings both body forms to one list of labelled values. RowReader reads typed
 * fields through Member and keeps only the first fault, so its caller reads the fields and then
 * looks at the error.
 */
#include "apps/shared/adoption_save.h"

namespace appshared::adoption {

using toolkit::M;
using toolkit::Value;

const Value* Member(const M& object, std::string_view key) {
  if (const Value* v = object.Find(key)) return v;
  // An exact key wins; failing that, the first entry that differs only in letter case is taken, so
  // "Year" finds "year". The length test spares lowering keys of another length.
  for (const auto& e : object.Entries())
    if (e.key.size() == key.size() && toolkit::LowerText(e.key) == toolkit::LowerText(key)) return &e.value;
  return nullptr;
}

std::string LenientText(const M& object, std::string_view key) {
  const Value* v = Member(object, key);
  if (!v || v->IsAbsent() || v->IsNil()) return std::string();
  if (v->IsString()) return v->Str();
  return toolkit::ToString(*v);
}

// Matches anywhere in the id and in any letter case: "NewMetric3" is temporary, "KPI3" is not.
bool IsTemporaryMetric(const std::string& id) { return toolkit::LowerText(id).find("metric") != std::string::npos; }

std::pair<std::vector<std::pair<std::string, Value>>, std::string> PostedMetrics(const Value& metricData, bool old) {
  std::vector<std::pair<std::string, Value>> posted;
  // Absent or null data means no metrics and no error.
  if (metricData.IsAbsent() || metricData.IsNil()) return {posted, ""};
  if (old) {
    if (!metricData.IsMap()) return {posted, "\"MetricData\" must be an object of metrics"};
    if (metricData.AsM().Len() > kMaxPostedMetrics)
      return {posted, "\"MetricData\" holds more than " + std::to_string(kMaxPostedMetrics) + " metrics"};
    for (const auto& e : metricData.AsM().Entries()) posted.emplace_back("metric \"" + e.key + "\"", e.value);
    return {posted, ""};
  }
  if (!metricData.IsList()) return {posted, "\"MetricData\" must be a list of metrics"};
  if (metricData.Items().size() > kMaxPostedMetrics)
    return {posted, "\"MetricData\" holds more than " + std::to_string(kMaxPostedMetrics) + " metrics"};
  // Labels count from 1, so the second item is "metric 2".
  int n = 0;
  for (const auto& m : metricData.Items()) posted.emplace_back("metric " + std::to_string(++n), m);
  return {posted, ""};
}

std::string RowReader::Text(const std::string& key) {
  const Value* v = Member(row_, key);
  if (!v || !v->IsString()) return Fail(key, "must be a text"), std::string();
  return v->Str();
}

double RowReader::Number(const std::string& key) {
  const Value* v = Member(row_, key);
  if (!v || !v->IsNumber()) return Fail(key, "must be a number"), 0.0;
  return v->Float();
}

int64_t RowReader::Whole(const std::string& key) {
  const Value* v = Member(row_, key);
  if (!v || !v->IsNumber()) return Fail(key, "must be a number"), 0;
  return v->Int();
}

bool RowReader::Flag(const std::string& key) {
  const Value* v = Member(row_, key);
  if (!v || v->Kind() != toolkit::Kind::Bool) return Fail(key, "must be true or false"), false;
  return v->Bool();
}

// Later faults are dropped. With where_ "metric 2", a bad number under "Year" gives: metric 2:
// "Year" is missing or must be a number.
void RowReader::Fail(const std::string& key, const char* what) {
  if (error_.empty()) error_ = where_ + ": \"" + key + "\" is missing or " + what;
}

namespace save_detail {

toolkit::Error DeleteRows(const dalven::ConnectionPtr& conn, const std::string& table, dalven::Filters where) {
  auto q = conn->NewQuery()->From(table)->Where(dalven::And(std::move(where)))->Delete();
  // The error is held until the query is closed, so Close runs after a failure too.
  toolkit::Error err = q->Exec(M());
  q->Close();
  return err;
}

}  // namespace save_detail

}  // namespace appshared::adoption
