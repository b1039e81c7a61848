// The MongoDB driver's filter builder: each Filter becomes a query document held as an M. Values pass
// through unchanged; "$contains", "$startwith" and "$endwith" become case-insensitive regular
// expressions of the literal text. Not safe for concurrent use: the driver makes one per translation.
#pragma once

#include <memory>

#include "dalven/filter.h"

namespace dalven::dbc::mongo {

class FilterBuilder : public dalven::FilterBuilder {
 public:
  std::pair<toolkit::Value, toolkit::Error> BuildFilter(const FilterPtr& filter) override;
  // Never fails: none gives {}, one gives itself, more give {"$and": [...]}.
  std::pair<toolkit::Value, toolkit::Error> CombineFilters(const toolkit::List& conditions) override;
};

// A new builder linked to itself.
std::shared_ptr<IFilterBuilder> NewFilterBuilder();

}  // namespace dalven::dbc::mongo
