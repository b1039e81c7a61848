// Sorter sorts a caller's list in place by a key taken from each item. Not stable; belongs to one
// thread, and the list must not be used elsewhere while it sorts.
#pragma once

#include <string>
#include <utility>

#include "flocq/slice_base.h"

namespace flocq {

// "asc" sorts ascending and every other text descending (the sort command reads "" as "asc").
using SortDirection = std::string;

class Sorter : public SliceBase {
 public:
  FnFlocq FnSort;
  SortDirection Direction;

  // Sorts the list and gives it (its address) back.
  toolkit::Value Sort(const SortDirection& direction);
  // For a general sort routine: Less compares the keys of two items by the direction.
  bool Less(int64_t i, int64_t j) const;
  void Swap(int64_t i, int64_t j);
};

// A sorter over the address of a list; fails with "flocq.NewSorter: data is not pointer of slice".
std::pair<Sorter, toolkit::Error> NewSorter(const toolkit::Value& data, FnFlocq fnSort);

}  // namespace flocq
