// The compact form of a secondary index's entries: each key as bytes whose order (memcmp, shorter first)
// is the order of sort keys, beside a 4-byte reference to its document, in sorted blocks of fixed-size
// entries. Internal to the store.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "docstore/value.h"

namespace docstore {

// Appends to k the ordered form of v as one field of an index key: for two values a and b of one field,
// the forms compare as SortOrder::CompareKeys(a, b) does, and equal values have equal forms. A field that
// is not the key's last is self-delimiting (no form of it is a prefix of another), so that the forms of
// several fields, concatenated, compare field by field; the last field's form may leave out its end.
void AppendOrderedKey(std::string& k, const Value& v, bool last);
// The ordered form of a whole key, its values in field order.
std::string OrderedKey(const Value* values, size_t n);
// The rank (TypeRank) of the first field of an ordered key, or INT32_MIN for undefined, which a range
// never takes.
int OrderedKeyRank(std::string_view k);
// The form of the first field of keys whose first value has the rank (TypeRank) starts with this byte.
char OrderedRankStart(int rank);
// An entry's key against a probe's: 0 when the key starts with the probe (prefix) or equals it
// (otherwise), else <0 or >0 as the key sorts before or after every key that matches.
int CompareOrdered(std::string_view key, std::string_view probe, bool prefix);
// The length of the first field's form in an ordered key of n fields (the whole key when n is 1).
size_t OrderedFirstFieldSize(std::string_view k, size_t n);

// Entries (key bytes, reference) in the order of key bytes, then of references, held in blocks of up to
// kBlockEntries. A block keeps the bytes its keys start with once (up to kMostPrefix), and an entry takes 12
// bytes: the reference and the rest of its key when that is 7 bytes at most, the whole key held apart
// otherwise. An insertion splits a full block in two.
class IndexEntries {
 public:
  static constexpr size_t kBlockEntries = 256;
  static constexpr size_t kMostPrefix = 24;
  static constexpr size_t kMostInPlace = 7;

  IndexEntries() = default;
  IndexEntries(const IndexEntries&) = delete;
  IndexEntries& operator=(const IndexEntries&) = delete;
  ~IndexEntries() { clear(); }

  // A position: block and entry within it; end() is {blocks, 0}.
  struct Pos {
    size_t block = 0;
    size_t at = 0;
    bool operator==(const Pos& o) const { return block == o.block && at == o.at; }
    bool operator!=(const Pos& o) const { return !(*this == o); }
  };

  // A key compared as a probe: entries whose key starts with it (prefix) or equals it (otherwise) match.
  struct Probe {
    std::string_view key;
    bool prefix = false;
    bool after = false;  // lower bound: false, first entry matching or after; true, first after every match
  };

  // Room for a key given out by Key (a key held apart is given out in place).
  struct KeyRoom {
    char bytes[kMostPrefix + kMostInPlace];
  };

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void clear();
  Pos begin() const { return Pos{0, 0}; }
  Pos end() const { return Pos{blocks_.size(), 0}; }
  Pos Next(Pos p) const;
  Pos Prev(Pos p) const;  // p must not be begin()
  // The position of the entry with n entries before it (end() when n >= size()), and the number of
  // entries before p: a step over whole blocks.
  Pos At(size_t n) const;
  size_t Rank(Pos p) const;
  // The key at p, put together in room when needed; valid until room is used again or the entries change.
  std::string_view Key(Pos p, KeyRoom& room) const;
  uint32_t Ref(Pos p) const;

  // Adds (key, ref) at the end: it must not sort before the last entry (a build from sorted keys).
  void Append(std::string_view key, uint32_t ref);
  // Adds (key, ref); false when it is there already.
  bool Insert(std::string_view key, uint32_t ref);
  // Removes (key, ref); false when it is not there.
  bool Erase(std::string_view key, uint32_t ref);
  // The first entry not before (key, ref).
  Pos LowerBound(std::string_view key, uint32_t ref) const;
  // The first entry that does not sort before the probe.
  Pos LowerBound(const Probe& p) const;
  // Every reference changed through map (ref to ref), which must keep their order.
  template <typename F>
  void MapRefs(F map) {
    for (Block* b : blocks_)
      for (size_t k = 0; k < b->n; ++k) b->e[k].ref = map(b->e[k].ref);
  }
  // The heap the entries take.
  size_t BytesHeld() const;

 private:
  struct Entry {
    uint32_t ref;
    uint8_t len;  // of the rest in place; kApart: the key is long_[the index in bytes]
    char bytes[kMostInPlace];
  };
  static_assert(sizeof(Entry) == 12);
  static constexpr uint8_t kApart = 0xFF;
  struct Block {
    uint32_t n = 0;
    uint32_t prefix_size = 0;
    char prefix[kMostPrefix];
    Entry e[kBlockEntries];
  };

  std::string_view KeyOf(const Block& b, const Entry& e, KeyRoom& room) const;
  // Writes (key, ref) into e, which b's prefix must start: in place, or apart.
  void Make(const Block& b, Entry* e, std::string_view key, uint32_t ref);
  void Free(Entry& e);
  // Makes b's prefix the first size bytes of its present one, its entries written again.
  void ShortenPrefix(Block* b, size_t size);
  // Makes b's prefix the bytes all its keys start with (up to kMostPrefix), its entries written again.
  void Reprefix(Block* b);
  // Puts (key, ref) at at in b, which has room for it, the entries from at on moved up one.
  void PutAt(Block* b, size_t at, std::string_view key, uint32_t ref);
  template <typename Less>
  Pos Bound(Less before) const;
  void InsertAt(Pos p, std::string_view key, uint32_t ref);

  std::vector<Block*> blocks_;
  std::vector<std::string> apart_;  // keys too long to be held in place; empty ones free
  std::vector<uint32_t> free_apart_;
  size_t size_ = 0;
  size_t apart_bytes_ = 0;
};

}  // namespace docstore
