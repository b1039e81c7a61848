// The two lists of the country master "Region" that the business applications answer: one entry per
// distinct stored "Country" ({"_id": the name}, with "code" the first "CountryCode" of the country in
// the store's order when asked), ascending by name (rows without a country form one group with a null
// name, which sorts first), and every document as stored, ascending by "Country". Stateless; safe from
// any thread.
#pragma once

#include <utility>
#include <vector>

#include "dalven/connection.h"
#include "toolkit/error.h"
#include "toolkit/m.h"

namespace appshared {

std::pair<std::vector<toolkit::M>, toolkit::Error> CountryGroups(const dalven::ConnectionPtr& conn, bool withCode);
std::pair<std::vector<toolkit::M>, toolkit::Error> RegionsByCountry(const dalven::ConnectionPtr& conn);

}  // namespace appshared
