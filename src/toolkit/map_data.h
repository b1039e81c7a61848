// The entries behind an M and every map value made at run time: insertion-ordered, with a hash index
// once the map grows past a few entries.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/m.h"

namespace toolkit {

struct MapData {
  std::vector<MapEntry> entries;

  // Reads never change the map, so many threads may read one map at once.
  const Value* Find(std::string_view key) const {
    if (!slots_) {
      for (const auto& e : entries)
        if (e.key == key) return &e.value;
      return nullptr;
    }
    size_t i = Slot(key);
    return slots_[i] ? &entries[slots_[i] - 1].value : nullptr;
  }
  Value* Find(std::string_view key) { return const_cast<Value*>(static_cast<const MapData*>(this)->Find(key)); }

  void Set(std::string key, Value v) {
    if (Value* slot = Find(key)) {
      *slot = std::move(v);
      return;
    }
    Append(std::move(key), std::move(v));
  }

  // Adds an entry without looking for an existing one (the caller knows the key is new).
  void Append(std::string key, Value v) {
    entries.push_back(MapEntry{std::move(key), std::move(v)});
    if (!slots_ && entries.size() <= kLinear) return;
    if (!slots_ || entries.size() * 2 > mask_ + 1)
      Reindex();
    else
      slots_[Slot(entries.back().key)] = static_cast<uint32_t>(entries.size());
  }

  // Makes room for `n` entries in all, the index's too, so that appending up to that many allocates
  // nothing more (a decoder that knows the count of a document's fields calls it first).
  void Reserve(size_t n) {
    entries.reserve(n);
    if (n <= kLinear || (slots_ && n * 2 <= mask_ + 1)) return;
    Reindex(n);
  }

  // Takes the entries of [first, last) in their order (moving them out), a later entry of a key replacing
  // the value of the first one as Set does; the map must be empty.
  template <class It>
  void Adopt(It first, It last) {
    entries.reserve(static_cast<size_t>(last - first));
    if (last - first <= static_cast<ptrdiff_t>(kLinear)) {
      for (It it = first; it != last; ++it) Set(std::move(it->key), std::move(it->value));
      return;
    }
    for (It it = first; it != last; ++it) entries.push_back(MapEntry{std::move(it->key), std::move(it->value)});
    Reindex();
  }

  bool Erase(std::string_view key) {
    for (size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].key == key) {
        entries.erase(entries.begin() + static_cast<ptrdiff_t>(i));
        if (entries.size() > kLinear) {
          Reindex();
        } else {
          slots_.reset();
          mask_ = 0;
        }
        return true;
      }
    }
    return false;
  }

 private:
  static constexpr size_t kLinear = 12;

  // The slot of the key in the index: where it is, or the empty slot where it would go.
  size_t Slot(std::string_view key) const {
    size_t i = std::hash<std::string_view>()(key) & mask_;
    while (slots_[i] && entries[slots_[i] - 1].key != key) i = (i + 1) & mask_;
    return i;
  }

  // Builds the index afresh; of entries with equal keys (only Adopt makes them) the first keeps its place and
  // takes the value of the last, and the others are dropped.
  void Reindex(size_t room = 0) {
    size_t cap = 16;
    while (cap < std::max(entries.size(), room) * 2) cap *= 2;
    slots_ = std::make_unique<uint32_t[]>(cap);
    mask_ = cap - 1;
    size_t kept = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
      size_t s = Slot(entries[i].key);
      if (slots_[s]) {
        entries[slots_[s] - 1].value = std::move(entries[i].value);
        continue;
      }
      if (kept != i) entries[kept] = std::move(entries[i]);
      slots_[s] = static_cast<uint32_t>(++kept);
    }
    entries.resize(kept);
  }

  // Entry positions plus one (0: an empty slot), open addressing with linear probing; at most half full.
  std::unique_ptr<uint32_t[]> slots_;
  size_t mask_ = 0;
};

}  // namespace toolkit
