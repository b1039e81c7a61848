// The parts of a query grouped by part type, as every driver reads them.
#pragma once

#include <map>
#include <string>

#include "dalven/query.h"

namespace dalven {

// The parts by part type (grouped with the in-memory collection engine), each list in the order the
// parts were added.
std::map<std::string, QueryParts> GroupParts(const QueryParts& parts);

// The grouped parts with the lookups the drivers need.
struct GroupedParts {
  std::map<std::string, QueryParts> parts;

  explicit GroupedParts(const QueryParts& all) : parts(GroupParts(all)) {}
  bool Has(const std::string& type) const { return parts.count(type) > 0; }
  // Every part of the type, in order; empty when there is none.
  const QueryParts& All(const std::string& type) const;
  // The first part of the type; null when there is none.
  QueryPartPtr First(const std::string& type) const;
};

// s with the ASCII letters A-Z in lower case (the column and field names drivers match).
std::string LowerAscii(std::string s);

// The filters held by a WHERE part's value (a list of filter references).
Filters FiltersOf(const toolkit::Value& v);
// The texts held by a SELECT, ORDER BY or GROUP BY part's value.
std::vector<std::string> TextsOf(const toolkit::Value& v);

}  // namespace dalven
