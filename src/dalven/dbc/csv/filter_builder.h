// The CSV driver's filter builder: translates filters into query documents of the MongoDB shape. The
// driver's own scans match rows in memory (dalven::MatchM) and do not use it. Like every builder it
// collects filters for one Build at a time.
#pragma once

#include <utility>

#include "dalven/filter.h"
#include "toolkit/error.h"
#include "toolkit/value.h"

namespace dalven::dbc::csv {

class FilterBuilder : public dalven::FilterBuilder {
 public:
  // "$eq": {field: value}; "$ne", "$in", "$nin", "$gt", "$gte", "$lt", "$lte": {field: {op: value}};
  // "$contains", "$startwith", "$endwith": {field: {"$regex": pattern, "$options": "i"}} with the value
  // inserted into the pattern as it is; "$and", "$or": {op: [built sub-filters]}, leaving out those that
  // fail. The field is lower-cased. Any other operator fails with "Filter Op <op> is not defined".
  std::pair<toolkit::Value, toolkit::Error> BuildFilter(const FilterPtr& filter) override;
  // {} for none, the document itself for one, {"$and": [...]} for more.
  std::pair<toolkit::Value, toolkit::Error> CombineFilters(const toolkit::List& conditions) override;
};

}  // namespace dalven::dbc::csv
