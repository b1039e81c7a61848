#include "apps/shared/region_lists.h"

#include "apps/shared/store_reads.h"
#include "dalven/query.h"
#include "toolkit/value.h"

namespace appshared {

using toolkit::M;
using toolkit::Value;

std::pair<std::vector<M>, toolkit::Error> CountryGroups(const dalven::ConnectionPtr& conn, bool withCode) {
  if (!conn) return {{}, toolkit::Error("No connection")};
  M group{{"_id", "$Country"}};
  if (withCode) group.Set("code", Value(M{{"$first", "$CountryCode"}}));
  toolkit::List pipe{Value(M{{"$group", Value(group)}}), Value(M{{"$sort", Value(M{{"_id", Value(1)}})}})};
  return FetchAll(conn->NewQuery()->From("Region")->Command("pipe", Value(pipe)));
}

std::pair<std::vector<M>, toolkit::Error> RegionsByCountry(const dalven::ConnectionPtr& conn) {
  if (!conn) return {{}, toolkit::Error("No connection")};
  return FetchAll(conn->NewQuery()->From("Region")->Order("Country"));
}

}  // namespace appshared
