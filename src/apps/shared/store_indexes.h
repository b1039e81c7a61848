// The secondary indexes an application ensures at start: the fields its grids, reports and
// lookups filter and sort on most, one list per application and store database.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "dalven/connection.h"
#include "toolkit/error.h"

namespace appshared {

struct StoreIndex {
  StoreIndex(std::string coll, std::string keyDocument, bool isUnique = false, std::string indexName = "")
      : collection(std::move(coll)), keys(std::move(keyDocument)), unique(isUnique), name(std::move(indexName)) {}

  std::string collection;
  std::string keys;  // extended JSON, e.g. {"loginid": 1} or {"Year": 1, "Period": -1}
  bool unique = false;
  std::string name;  // empty: the store's own name from the keys ("Year_1_Period_-1")
};

// The indexes of the access-control database.
const std::vector<StoreIndex>& AclStoreIndexes();

// Makes sure each index of list exists in the database of conn (a store connection, the seam's
// or the driver's own); an index that exists already is left as it is. The first failure is
// returned after every index was tried; a connection that is not a store connection does nothing.
toolkit::Error EnsureStoreIndexes(const dalven::ConnectionPtr& conn, const std::vector<StoreIndex>& list);

// The names of the indexes of collection in the database of conn (a store connection); none for a
// connection that is not one.
std::pair<std::vector<std::string>, toolkit::Error> StoreIndexNames(const dalven::ConnectionPtr& conn,
                                                                    const std::string& collection);

}  // namespace appshared
