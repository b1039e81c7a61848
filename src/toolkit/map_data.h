// The entries behind an M and every map value made at run time: insertion-ordered, with a hash index
// once the map grows past a few entries.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "toolkit/m.h"

namespace toolkit {

struct MapData {
  std::vector<MapEntry> entries;

  // Reads never change the map, so many threads may read one map at once.
  const Value* Find(std::string_view key) const {
    if (index_.empty()) {
      for (const auto& e : entries)
        if (e.key == key) return &e.value;
      return nullptr;
    }
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &entries[it->second].value;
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
    size_t cap = entries.capacity();
    entries.push_back(MapEntry{std::move(key), std::move(v)});
    if (entries.size() <= kLinear) return;
    if (cap != entries.capacity() || index_.empty())
      Reindex();
    else
      index_.emplace(std::string_view(entries.back().key), entries.size() - 1);
  }

  bool Erase(std::string_view key) {
    for (size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].key == key) {
        entries.erase(entries.begin() + i);
        index_.clear();
        if (entries.size() > kLinear) Reindex();
        return true;
      }
    }
    return false;
  }

 private:
  static constexpr size_t kLinear = 12;
  void Reindex() {
    index_.clear();
    index_.reserve(entries.capacity());
    for (size_t i = 0; i < entries.size(); ++i) index_.emplace(std::string_view(entries[i].key), i);
  }
  std::unordered_map<std::string_view, size_t> index_;
};

}  // namespace toolkit
