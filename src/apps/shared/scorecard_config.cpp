/*
 * Checks the posted bodies of scorecard saves against tables of expected keys. Both save checks go
 * through PostedListFault, which tests the body's own keys first and the items of the named list
 * after that. A fault comes back as text, and an empty text lets the save go on.
 */
#include "apps/shared/scorecard_config.h"

#include "apps/shared/write_body.h"
#include "toolkit/m.h"
#include "toolkit/text_case.h"
#include "wefta/web_context.h"

namespace appshared {

namespace {

// The body's keys, then its list `name` item by item; a body that is no JSON text passes (its decoding
// answers it).
std::string PostedListFault(const wefta::JsonBodyTree& body, const std::vector<BodyKey>& keys, const std::string& name,
                            const std::vector<BodyKey>& item) {
  if (body.Err) return {};
  if (std::string fault = WriteBodyFault(body, keys); !fault.empty()) return fault;
  const std::string lower = toolkit::LowerText(name);
  // Key names compare in lower case, so "businessmetric" is found for "BusinessMetric"; the first
  // match is the one checked.
  for (const auto& e : body.Tree.AsM().Entries())
    if (toolkit::LowerText(e.key) == lower) return ListItemsFault(e.value, name, kMaxKeyMetricsPosted, item);
  return {};
}

}  // namespace

const std::vector<BodyKey>& PostedKeyMetricKeys() {
  // Built once, on the first call, and kept for the life of the program, so the returned reference
  // stays valid for callers that check their own lists with it.
  static const std::vector<BodyKey> kMetric = {
      {"DataPoint", BodyType::Text},          {"Description", BodyType::Text, false},
      {"MetricType", BodyType::Text, false},  {"DecimalFormat", BodyType::Text, false},
      {"ValueType", BodyType::Number, false}, {"OrderIndex", BodyType::Number, false}};
  return kMetric;
}

std::string KeyMetricsSaveFault(const wefta::JsonBodyTree& body) {
  static const std::vector<BodyKey> kBody = {
      {"Id", BodyType::Number}, {"SCYear", BodyType::Number}, {"BusinessMetric", BodyType::ObjectList}};
  return PostedListFault(body, kBody, "BusinessMetric", PostedKeyMetricKeys());
}

std::string MetricOrderSaveFault(const wefta::JsonBodyTree& body) {
  static const std::vector<BodyKey> kBody = {{"SCYear", BodyType::Number}, {"NewOrder", BodyType::ObjectList}};
  static const std::vector<BodyKey> kEntry = {
      {"SectionIndex", BodyType::Number}, {"DataPoint", BodyType::Text}, {"OrderIndex", BodyType::Number}};
  return PostedListFault(body, kBody, "NewOrder", kEntry);
}

}  // namespace appshared
