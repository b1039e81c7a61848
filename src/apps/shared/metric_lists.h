// The flat lists of the key metrics that the scorecard categories hold (each category record keeps its
// metrics under "businessmetric"), as the business applications share them: the aggregation stages of
// each list, decoded from constant JSON texts. A row is one metric entry of one category; rows come in
// the store's order, nothing is sorted.
//
// Stateless; safe from any thread.
#pragma once

#include "toolkit/m.h"

namespace appshared {

enum class MetricList {
  Assigned,    // the whole category record with one metric entry, entries whose "bdid" is "" left out
  Projected,   // "_id" and nine keys of the entry: "id", "datapoint", "description", "MetricType",
               // "DecimalFormat", "naactual", "natarget", "valuetype", "type"
  Unwound,     // the whole category record with one metric entry, every entry
  ProjectedByYear,  // as Projected with "metrictype" and "decimalformat" in lower case, and "orderindex"
  ProjectedInOrder,  // "_id" and eight keys: the entry's "id", "description", "DecimalFormat", "naactual",
                     // "natarget", "valuetype", "orderindex", and the category's "seq" as "parentorderindex"
};

// The stages of the list, starting with the unwind of "$businessmetric".
toolkit::List MetricListPipeline(MetricList list);

}  // namespace appshared
