// An initiative's group of sibling records as the store would hold it after a save's rows, built in
// memory before anything is written: records in their first-stored order, a store of a known id
// replacing the record in its place, and the sibling copy in which every record takes the record just
// stored but for the fields it keeps. A save writes the group's records only once all rows are built,
// then removes the stored records that no row wrote. Header-only; a group is used by one request.
#pragma once

#include <vector>

namespace appshared::initiative {

// Record: an initiative record with an object id `Id` (Hex()).
template <class Record>
struct GroupInMemory {
  std::vector<Record> records;

  void Store(const Record& r) {
    for (auto& s : records)
      if (s.Id.Hex() == r.Id.Hex()) {
        s = r;
        return;
      }
    records.push_back(r);
  }

  // The sibling copy over the group: keep(sibling, r) sets on r what the sibling keeps, and the sibling
  // becomes r; r ends as the last one. A group of fewer than two records is left as it is.
  template <class Keep>
  void Remap(Record* r, Keep keep) {
    if (records.size() < 2) return;
    for (auto& s : records) {
      keep(s, r);
      s = *r;
    }
  }
};

}  // namespace appshared::initiative
