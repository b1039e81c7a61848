#include "flocq/sorter.h"

#include <vector>

#include "toolkit/compare.h"

namespace flocq {

std::pair<Sorter, toolkit::Error> NewSorter(const toolkit::Value& data, FnFlocq fnSort) {
  Sorter s;
  if (s.SetData(data)) return {Sorter(), toolkit::Error("flocq.NewSorter: data is not pointer of slice")};
  s.FnSort = fnSort ? std::move(fnSort) : FnFlocq(Self);
  return {std::move(s), toolkit::Error()};
}

bool Sorter::Less(int64_t i, int64_t j) const {
  FnFlocq key = FnSort ? FnSort : FnFlocq(Self);
  return toolkit::Compare(key(Item(i)), key(Item(j)), Direction == "asc" ? "$lt" : "$gt");
}

void Sorter::Swap(int64_t i, int64_t j) {
  toolkit::Value a = Detach(Item(i));
  toolkit::Value b = Detach(Item(j));
  (void)Set(i, b);
  (void)Set(j, a);
}

toolkit::Value Sorter::Sort(const SortDirection& direction) {
  Direction = direction;
  FnFlocq key = FnSort ? FnSort : FnFlocq(Self);
  const char* op = Direction == "asc" ? "$lt" : "$gt";
  int64_t n = Len();
  std::vector<toolkit::Value> items(static_cast<size_t>(n)), keys(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) {
    items[i] = Detach(Item(i));
    keys[i] = key(items[i]);
  }
  // A merge sort over positions: safe whatever the comparison answers for mixed keys.
  std::vector<size_t> order(static_cast<size_t>(n)), scratch(static_cast<size_t>(n));
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  for (size_t width = 1; width < order.size(); width *= 2) {
    for (size_t lo = 0; lo < order.size(); lo += 2 * width) {
      size_t mid = std::min(lo + width, order.size()), hi = std::min(lo + 2 * width, order.size());
      size_t a = lo, b = mid, k = lo;
      while (a < mid && b < hi) scratch[k++] = toolkit::Compare(keys[order[b]], keys[order[a]], op) ? order[b++] : order[a++];
      while (a < mid) scratch[k++] = order[a++];
      while (b < hi) scratch[k++] = order[b++];
    }
    order.swap(scratch);
  }
  for (int64_t i = 0; i < n; ++i) (void)Set(i, items[order[i]]);
  return data_;
}

}  // namespace flocq
