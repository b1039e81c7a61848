/*
 * Keeps the aggregation stages as constant JSON texts and assembles them per list:
 * MetricListPipeline starts with the unwind and adds at most one further stage, each decoded by
 * Stage on every call.
 */
#include "apps/shared/metric_lists.h"

#include "apps/shared/deserialize.h"

namespace appshared {

namespace {

// Gives one row per array entry, with the category's own fields repeated on each; a category whose
// array is missing or empty gives no row.
constexpr const char* kUnwindMetrics = R"({"$unwind": "$businessmetric"})";
// "$ne" also lets through entries that have no "bdid" at all.
constexpr const char* kAssignedMetrics = R"({"$match": {"businessmetric.bdid": {"$ne": ""}}})";
constexpr const char* kNineKeys = R"({"$project": {"id": "$businessmetric.id", "datapoint": "$businessmetric.DataPoint",
  "description": "$businessmetric.description", "MetricType": "$businessmetric.MetricType",
  "DecimalFormat": "$businessmetric.DecimalFormat", "naactual": "$businessmetric.naactual",
  "natarget": "$businessmetric.natarget", "valuetype": "$businessmetric.valuetype", "type": "$businessmetric.type"}})";
// The output key names are case-sensitive for whoever reads the rows, so this text and kNineKeys
// are not interchangeable.
constexpr const char* kTenKeys = R"({"$project": {"id": "$businessmetric.id", "datapoint": "$businessmetric.DataPoint",
  "description": "$businessmetric.description", "metrictype": "$businessmetric.MetricType",
  "decimalformat": "$businessmetric.DecimalFormat", "naactual": "$businessmetric.naactual",
  "natarget": "$businessmetric.natarget", "valuetype": "$businessmetric.valuetype", "type": "$businessmetric.type",
  "orderindex": "$businessmetric.orderindex"}})";

// "$seq" has no "businessmetric." prefix because it is read from the category, whose fields the
// unwind leaves in place.
constexpr const char* kOrderedKeys = R"({"$project": {"id": "$businessmetric.id",
  "description": "$businessmetric.description", "DecimalFormat": "$businessmetric.DecimalFormat",
  "naactual": "$businessmetric.naactual", "natarget": "$businessmetric.natarget",
  "valuetype": "$businessmetric.valuetype", "parentorderindex": "$seq", "orderindex": "$businessmetric.orderindex"}})";

toolkit::Value Stage(const char* json) {
  toolkit::M stage;
  Deserialize(json, &stage);
  return toolkit::Value(stage);
}

}  // namespace

toolkit::List MetricListPipeline(MetricList list) {
  // The unwind has to come first, since the later stages treat "businessmetric" as a single entry.
  // For a category with "bdid" values "" and "b1", unwinding first keeps the "b1" row; matching
  // first would drop the whole category.
  toolkit::List pipe{Stage(kUnwindMetrics)};
  switch (list) {
    case MetricList::Assigned: pipe.push_back(Stage(kAssignedMetrics)); break;
    case MetricList::Projected: pipe.push_back(Stage(kNineKeys)); break;
    case MetricList::Unwound: break;
    case MetricList::ProjectedByYear: pipe.push_back(Stage(kTenKeys)); break;
    case MetricList::ProjectedInOrder: pipe.push_back(Stage(kOrderedKeys)); break;
  }
  return pipe;
}

}  // namespace appshared
