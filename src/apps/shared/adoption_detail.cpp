/*
 * Builds the aggregation pipelines that list an initiative's distinct metrics, and turns a status
 * text into a number. Each pipeline filters first, groups the records on a compound key to drop
 * repeats, lifts that key's parts back to top-level fields and sorts on the name. The metric list
 * read runs one of them on the connection it is given.
 */
#include "apps/shared/adoption_detail.h"

#include "apps/shared/adoption_tracking.h"

namespace appshared::adoption {

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

// The values are part of the key, so one metric stored with two different ActualValue figures
// gives two entries.
constexpr const char* kMetricGroupStage = R"({"$group": {"_id": {"MetricId": "$metricid",
  "MetricName": "$metricname", "Description": "$description", "Denomination": "$denomination",
  "ActualValue": "$actualvalue", "TotalValue": "$totalvalue", "RAGValue": "$ragvalue"}}})";
// Grouping leaves the fields nested under _id; the sort on MetricName that follows needs them at
// the top level.
constexpr const char* kMetricProjectStage = R"({"$project": {"MetricId": "$_id.MetricId",
  "MetricName": "$_id.MetricName", "Description": "$_id.Description", "Denomination": "$_id.Denomination",
  "ActualValue": "$_id.ActualValue", "TotalValue": "$_id.TotalValue", "RAGValue": "$_id.RAGValue"}})";
constexpr const char* kAnalysisGroupStage = R"({"$group": {"_id": {"MetricId": "$metricid",
  "MetricName": "$metricname", "Denomination": "$denomination", "Description": "$description"}}})";
constexpr const char* kAnalysisProjectStage = R"({"$project": {"MetricId": "$_id.MetricId",
  "MetricName": "$_id.MetricName", "Denomination": "$_id.Denomination", "Description": "$_id.Description"}})";
constexpr const char* kByNameStage = R"({"$sort": {"MetricName": 1}})";

// $and refuses an empty list; both callers pass at least two conditions.
Value MatchAll(const List& conditions) { return Value(M{{"$match", Value(M{{"$and", Value(conditions)}})}}); }

}  // namespace

double GetRAGValue(const std::string& rag) {
  if (rag == "red") return 1;
  if (rag == "amber") return 2;
  if (rag == "green") return 3;
  // The analysis also writes 0 when there is no total record, so 0 does not tell the two apart.
  return 0;
}

List MetricPipeline(const std::string& initiativeId, std::optional<int64_t> year) {
  List conditions{Value(M{{"initiativeid", initiativeId}})};
  if (year) conditions.push_back(Value(M{{"year", Value(*year)}}));
  conditions.push_back(Value(M{{"metricid", Value(M{{"$ne", ""}})}}));
  return List{MatchAll(conditions), FixedStage(kMetricGroupStage), FixedStage(kMetricProjectStage), FixedStage(kByNameStage)};
}

List AnalysisMetricPipeline(const std::string& initiativeId, const std::string& country) {
  List conditions{Value(M{{"initiativeid", initiativeId}})};
  if (!country.empty()) conditions.push_back(Value(M{{"country", country}}));
  conditions.push_back(Value(M{{"metricid", Value(M{{"$ne", ""}})}}));
  return List{MatchAll(conditions), FixedStage(kAnalysisGroupStage), FixedStage(kAnalysisProjectStage), FixedStage(kByNameStage)};
}

std::pair<std::vector<M>, toolkit::Error> ReadMetricList(const dalven::ConnectionPtr& conn, const std::string& table,
                                                         const std::string& initiativeId,
                                                         std::optional<int64_t> year) {
  return FetchAll(conn->NewQuery()->From(table)->Command("pipe", Value(MetricPipeline(initiativeId, year))));
}

}  // namespace appshared::adoption
