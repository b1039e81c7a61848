/*
 * Encodes key values as byte strings that sort as the values do, and keeps those strings with
 * their references in sorted blocks. SkipValue walks the self-delimiting layout that AppendValue
 * writes, so a change to one needs the matching change in the other. Lookups rebuild a key from
 * its block's shared prefix and the entry's rest, or read it from the strings held apart, and
 * search first among the blocks, then inside one. Inserting and erasing start from that search,
 * then rewrite prefixes and split, merge or drop blocks. No block is left empty when a call
 * returns, and the searches and position steps rely on that.
 */
#include "docstore/index_entries.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace docstore {

namespace {

constexpr uint8_t kMinKeyTag = 0x01;
constexpr uint8_t kUndefinedTag = 0x02;  // a key's own undefined: after MinKey, before every other value

// Tag 0 is left unused, so a 0 can end a list of fields and make the shorter list sort first. Rank
// 10 gives 0x0E.
uint8_t TagOfRank(int rank) { return rank < 0 ? kMinKeyTag : uint8_t(0x04 + rank); }

uint8_t TagOf(const Value& v, bool nested) {
  if (v.type == Type::kUndefined && !nested) return kUndefinedTag;
  return TagOfRank(TypeRank(v.type));
}

// Most significant byte first, so that byte order is the order of the unsigned numbers: 258 in 4
// bytes is 00 00 01 02.
void AppendBigEndian(std::string& k, uint64_t x, int bytes) {
  for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) k.push_back(char(uint8_t(x >> shift)));
}

// Bytes compared as bytes: 0 written as 0 1 and the end as 0 0, unless last (then as they are).
void AppendBytes(std::string& k, std::string_view s, bool last) {
  if (last) {
    k.append(s.data(), s.size());
    return;
  }
  // The end, 0 0, sorts below an escaped zero, 0 1, so a string sorts before its own extensions:
  // "a" is 61 00 00, and "a" followed by a zero byte is 61 00 01 00 00.
  for (char c : s) {
    k.push_back(c);
    if (c == 0) k.push_back(1);
  }
  k.push_back(0);
  k.push_back(0);
}

// A number of any type as the largest double not above it and what an int64 passes that double by.
void AppendNumber(std::string& k, const Value& v, bool last) {
  double d;
  uint64_t past = 0;
  if (v.type == Type::kInt32 || v.type == Type::kInt64) {
    d = double(v.i);
    // The conversion may round up, and then the next double down is taken. The test against 2^63
    // comes first because casting that double back to int64 would overflow. 9007199254740993 gives
    // 9007199254740992 with past 1; the largest int64 gives 2^63 - 1024 with past 1023, so past
    // fits in two bytes.
    if (d >= 9223372036854775808.0 || int64_t(d) > v.i) d = std::nextafter(d, -INFINITY);
    past = uint64_t(v.i - int64_t(d));
  } else {
    d = v.AsDouble();
  }
  uint64_t ordered = 0;  // NaN: below every other number
  if (!std::isnan(d)) {
    if (d == 0) d = 0;  // -0 is 0
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    // Flipping all the bits of a negative makes larger magnitudes sort lower; setting the top bit
    // puts the others above them. -1.0 starts 40 0F and 1.0 starts BF F0.
    ordered = (bits >> 63) ? ~bits : bits | (uint64_t(1) << 63);
  }
  AppendBigEndian(k, ordered, 8);
  // The marker 1 sorts above both the marker 0 and a key that ends here, so a number with an
  // excess follows the bare double. SkipValue reads this marker to know the length.
  if (past) {
    k.push_back(1);
    AppendBigEndian(k, past, 2);
  } else if (!last) {
    k.push_back(0);
  }
}

void AppendValue(std::string& k, const Value& v, bool last, bool nested);

void AppendFields(std::string& k, const Fields& f, bool names, bool last) {
  for (const Field& e : f) {
    // AppendValue writes the tag again after the name. With this first copy, fields compare by
    // type, then name, then value.
    k.push_back(char(TagOf(e.second, true)));
    if (names) AppendBytes(k, e.first, false);
    AppendValue(k, e.second, false, true);
  }
  if (!last) k.push_back(0);
}

void AppendValue(std::string& k, const Value& v, bool last, bool nested) {
  k.push_back(char(TagOf(v, nested)));
  switch (v.type) {
    case Type::kMinKey: case Type::kMaxKey: case Type::kMissing: case Type::kNull: case Type::kUndefined:
      return;
    case Type::kDouble: case Type::kInt32: case Type::kInt64: case Type::kDecimal:
      AppendNumber(k, v, last);
      return;
    case Type::kString: case Type::kSymbol: case Type::kCode: case Type::kObjectId:
      AppendBytes(k, v.s, last);
      return;
    case Type::kBool:
      k.push_back(v.b ? 1 : 0);
      return;
    case Type::kDate:
      // Flipping the sign bit puts negative dates before positive ones: -1 becomes 7F FF... and 0
      // becomes 80 00...
      AppendBigEndian(k, uint64_t(v.i) ^ (uint64_t(1) << 63), 8);
      return;
    case Type::kTimestamp:
      AppendBigEndian(k, uint64_t(v.i), 8);
      return;
    case Type::kBinary:
      // The length goes first, so shorter binaries sort before longer ones whatever their bytes.
      AppendBigEndian(k, v.s.size(), 4);
      AppendBytes(k, v.opt.str(), false);
      AppendBytes(k, v.s, last);
      return;
    case Type::kRegex: case Type::kDBPointer:
      AppendBytes(k, v.s, false);
      AppendBytes(k, v.opt.str(), last);
      return;
    case Type::kDocument:
      AppendFields(k, v.Items(), true, last);
      return;
    case Type::kArray:
      AppendFields(k, v.Items(), false, last);
      return;
    case Type::kCodeWScope:
      AppendBytes(k, v.s, false);
      AppendFields(k, v.Items(), true, last);
      return;
  }
}

size_t SkipBytes(std::string_view k, size_t at) {
  while (at + 1 < k.size()) {
    if (k[at] != 0) {
      ++at;
    } else if (k[at + 1] == 0) {
      return at + 2;
    } else {
      at += 2;
    }
  }
  return k.size();
}

size_t SkipValue(std::string_view k, size_t at);

size_t SkipFields(std::string_view k, size_t at, bool names) {
  while (at < k.size() && k[at] != 0) {
    // Steps over the tag written before the name; SkipValue then reads the second copy.
    ++at;
    if (names) at = SkipBytes(k, at);
    at = SkipValue(k, at);
  }
  return std::min(at + 1, k.size());
}

// The end of the delimited form that starts at at.
size_t SkipValue(std::string_view k, size_t at) {
  if (at >= k.size()) return k.size();
  uint8_t tag = uint8_t(k[at++]);
  if (tag == kMinKeyTag || tag == kUndefinedTag) return at;
  // The cases are ranks recovered from the tag, so they must agree with TypeRank. A rank without a
  // case is taken as a tag with nothing after it.
  switch (int(tag) - 0x04) {
    case 10:
      if (at + 8 >= k.size()) return k.size();
      // The byte after the 8 of the double is the marker: 0 stands alone, 1 is followed by the two
      // bytes of the excess.
      return at + 8 + (k[at + 8] == 0 ? 1 : 3);
    case 15: case 35: case 60:
      return SkipBytes(k, at);
    case 20:
      return SkipFields(k, at, true);
    case 25:
      return SkipFields(k, at, false);
    case 30:
      return SkipBytes(k, SkipBytes(k, at + 4));
    case 40:
      return at + 1;
    case 45: case 47:
      return at + 8;
    case 50: case 55:
      return SkipBytes(k, SkipBytes(k, at));
    case 65:
      return SkipFields(k, SkipBytes(k, at), true);
    default:  // null, MaxKey
      return at;
  }
}

}  // namespace

void AppendOrderedKey(std::string& k, const Value& v, bool last) { AppendValue(k, v, last, false); }

std::string OrderedKey(const Value* values, size_t n) {
  std::string k;
  // Only the last field may drop its end; with n at 0 the key is empty.
  for (size_t i = 0; i < n; ++i) AppendOrderedKey(k, values[i], i + 1 == n);
  return k;
}

int OrderedKeyRank(std::string_view k) {
  if (k.empty()) return INT32_MIN;
  uint8_t tag = uint8_t(k[0]);
  if (tag == kUndefinedTag) return INT32_MIN;
  return tag == kMinKeyTag ? -1 : int(tag) - 0x04;
}

char OrderedRankStart(int rank) { return char(TagOfRank(rank)); }

// With probe "ab", key "abc" gives 0 when prefix is set and 1 otherwise, while key "a" gives -1
// either way.
int CompareOrdered(std::string_view key, std::string_view probe, bool prefix) {
  bool starts = key.size() >= probe.size() && std::memcmp(key.data(), probe.data(), probe.size()) == 0;
  if (starts && (prefix || key.size() == probe.size())) return 0;
  return key < probe ? -1 : 1;
}

// A single field may lack its end, so it is measured by the key's size and not by skipping.
size_t OrderedFirstFieldSize(std::string_view k, size_t n) { return n <= 1 ? k.size() : SkipValue(k, 0); }

// ----- IndexEntries

std::string_view IndexEntries::KeyOf(const Block& b, const Entry& e, KeyRoom& room) const {
  // The index is copied out with memcpy because bytes has no alignment for a uint32_t. The view
  // points into apart_ and leaves room untouched.
  if (e.len == kApart) {
    uint32_t at;
    std::memcpy(&at, e.bytes, sizeof at);
    return apart_[at];
  }
  std::memcpy(room.bytes, b.prefix, b.prefix_size);
  std::memcpy(room.bytes + b.prefix_size, e.bytes, e.len);
  return std::string_view(room.bytes, b.prefix_size + e.len);
}

void IndexEntries::Make(const Block& b, Entry* e, std::string_view key, uint32_t ref) {
  e->ref = ref;
  // The subtraction needs a key at least as long as the prefix, which the precondition that the
  // prefix starts the key ensures.
  if (key.size() - b.prefix_size <= kMostInPlace) {
    e->len = uint8_t(key.size() - b.prefix_size);
    std::memcpy(e->bytes, key.data() + b.prefix_size, e->len);
    return;
  }
  e->len = kApart;
  uint32_t at;
  if (!free_apart_.empty()) {
    at = free_apart_.back();
    free_apart_.pop_back();
    apart_[at].assign(key);
  } else {
    at = uint32_t(apart_.size());
    apart_.emplace_back(key);
  }
  // Free subtracts by this same formula, so the two must change together. The capacity is read
  // after the assignment, which may have changed it.
  apart_bytes_ += apart_[at].capacity() > 15 ? apart_[at].capacity() + 1 : 0;
  std::memcpy(e->bytes, &at, sizeof at);
}

void IndexEntries::Free(Entry& e) {
  if (e.len != kApart) return;
  uint32_t at;
  std::memcpy(&at, e.bytes, sizeof at);
  apart_bytes_ -= apart_[at].capacity() > 15 ? apart_[at].capacity() + 1 : 0;
  // Swapping releases the buffer. The slot itself stays in apart_, as removing it would shift the
  // indexes other entries hold, and its number is kept for reuse by Make.
  std::string().swap(apart_[at]);
  free_apart_.push_back(at);
}

void IndexEntries::clear() {
  for (Block* b : blocks_) delete b;
  blocks_.clear();
  std::vector<std::string>().swap(apart_);
  std::vector<uint32_t>().swap(free_apart_);
  size_ = apart_bytes_ = 0;
}

// Past the last entry of the last block this gives {blocks, 0}, which equals end().
IndexEntries::Pos IndexEntries::Next(Pos p) const {
  if (++p.at < blocks_[p.block]->n) return p;
  return Pos{p.block + 1, 0};
}

IndexEntries::Pos IndexEntries::Prev(Pos p) const {
  if (p.at > 0) return Pos{p.block, p.at - 1};
  return Pos{p.block - 1, blocks_[p.block - 1]->n - 1};
}

// With blocks of 256 and 100 entries, n = 300 becomes 44 in the second block, {1, 44}, and n = 356
// gives end(). Rank does the reverse.
IndexEntries::Pos IndexEntries::At(size_t n) const {
  for (size_t b = 0; b < blocks_.size(); ++b) {
    if (n < blocks_[b]->n) return Pos{b, n};
    n -= blocks_[b]->n;
  }
  return end();
}

size_t IndexEntries::Rank(Pos p) const {
  size_t n = p.at;
  for (size_t b = 0; b < p.block && b < blocks_.size(); ++b) n += blocks_[b]->n;
  return n;
}

std::string_view IndexEntries::Key(Pos p, KeyRoom& room) const {
  const Block& b = *blocks_[p.block];
  return KeyOf(b, b.e[p.at], room);
}
uint32_t IndexEntries::Ref(Pos p) const { return blocks_[p.block]->e[p.at].ref; }

namespace {

int CompareEntryTo(std::string_view k, uint32_t e_ref, std::string_view key, uint32_t ref) {
  if (int c = k.compare(key)) return c;
  return e_ref < ref ? -1 : (e_ref > ref ? 1 : 0);
}

size_t Common(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size()), k = 0;
  while (k < n && a[k] == b[k]) ++k;
  return k;
}

}  // namespace

// The predicate before must hold for a leading run of entries and for none after it, or the binary
// searches go astray. Both share one room, which works because each key is compared before the
// next is built.
template <typename Less>
IndexEntries::Pos IndexEntries::Bound(Less before) const {
  // The first block whose last entry does not sort before; then the first entry in it that does not.
  KeyRoom room;
  auto b = std::partition_point(blocks_.begin(), blocks_.end(), [&](const Block* x) {
    const Entry& e = x->e[x->n - 1];
    return before(KeyOf(*x, e, room), e.ref);
  });
  if (b == blocks_.end()) return end();
  const Block* x = *b;
  auto at = std::partition_point(x->e, x->e + x->n, [&](const Entry& e) { return before(KeyOf(*x, e, room), e.ref); });
  return Pos{size_t(b - blocks_.begin()), size_t(at - x->e)};
}

IndexEntries::Pos IndexEntries::LowerBound(std::string_view key, uint32_t ref) const {
  return Bound([&](std::string_view k, uint32_t r) { return CompareEntryTo(k, r, key, ref) < 0; });
}

IndexEntries::Pos IndexEntries::LowerBound(const Probe& p) const {
  return Bound([&](std::string_view k, uint32_t) {
    int c = CompareOrdered(k, p.key, p.prefix);
    // Counting matches as before moves the bound past them. For keys a, ab, ac, b and prefix probe
    // "a", the bound is at a, or at b when after is set.
    return c ? c < 0 : p.after;
  });
}

void IndexEntries::ShortenPrefix(Block* b, size_t size) {
  if (size >= b->prefix_size) return;
  // Each key in place, put together from the present prefix, is written again from the shorter one.
  const size_t was = b->prefix_size;
  char old[kMostPrefix];
  std::memcpy(old, b->prefix, was);
  b->prefix_size = uint32_t(size);
  for (size_t k = 0; k < b->n; ++k) {
    Entry& e = b->e[k];
    // A key held apart is stored whole and does not depend on the prefix.
    if (e.len == kApart) continue;
    char whole[kMostPrefix + kMostInPlace];
    std::memcpy(whole, old, was);
    std::memcpy(whole + was, e.bytes, e.len);
    // The rest grows by the bytes the prefix loses: prefix "abcd" cut to 2 turns the rest "xy"
    // into "cdxy". Past 7 bytes Make moves the key apart.
    Make(*b, &e, std::string_view(whole, was + e.len), e.ref);
  }
}

void IndexEntries::Reprefix(Block* b) {
  if (b->n == 0) return;
  // Sorted keys all start with what the first and the last share.
  KeyRoom r1, r2;
  std::string_view first = KeyOf(*b, b->e[0], r1), last = KeyOf(*b, b->e[b->n - 1], r2);
  const size_t size = std::min(Common(first, last), kMostPrefix);
  if (size <= b->prefix_size) {
    ShortenPrefix(b, size);
    return;
  }
  // A longer prefix: every key put together and written again (those apart may come in place).
  std::vector<std::pair<std::string, uint32_t>> keys;
  keys.reserve(b->n);
  KeyRoom room;
  for (size_t k = 0; k < b->n; ++k) {
    // The keys are copied out before the prefix changes, since KeyOf reads it, and before Free
    // empties the strings that views point into.
    keys.emplace_back(KeyOf(*b, b->e[k], room), b->e[k].ref);
    Free(b->e[k]);
  }
  b->prefix_size = uint32_t(size);
  std::memcpy(b->prefix, keys[0].first.data(), size);
  for (size_t k = 0; k < b->n; ++k) Make(*b, &b->e[k], keys[k].first, keys[k].second);
}

void IndexEntries::PutAt(Block* b, size_t at, std::string_view key, uint32_t ref) {
  // A lone key lends the block up to 24 of its bytes as prefix, so a short one leaves an empty
  // rest. Later keys cut the prefix down to what they share.
  if (b->n == 0) {
    b->prefix_size = uint32_t(std::min(key.size(), kMostPrefix));
    std::memcpy(b->prefix, key.data(), b->prefix_size);
  } else {
    ShortenPrefix(b, Common(std::string_view(b->prefix, b->prefix_size), key));
  }
  // Entries move as raw bytes; an index into apart_ moves along with its entry.
  std::memmove(b->e + at + 1, b->e + at, (b->n - at) * sizeof(Entry));
  Make(*b, &b->e[at], key, ref);
  ++b->n;
  ++size_;
}

void IndexEntries::Append(std::string_view key, uint32_t ref) {
  if (blocks_.empty() || blocks_.back()->n == kBlockEntries) blocks_.push_back(new Block);
  Block* b = blocks_.back();
  PutAt(b, b->n, key, ref);
}

void IndexEntries::InsertAt(Pos p, std::string_view key, uint32_t ref) {
  if (blocks_.empty()) {
    Append(key, ref);
    return;
  }
  if (p.block == blocks_.size()) p = Pos{p.block - 1, blocks_.back()->n};  // at the last block's end
  Block* b = blocks_[p.block];
  if (b->n == kBlockEntries) {
    // Split in two: an insertion at the end keeps the first block full (a build in order fills blocks).
    auto* fresh = new Block;
    // An insertion at 200 into a full block keeps 128 entries here and goes to place 72 of the new
    // block; one at exactly 128 goes to the end of the first half.
    size_t keep = p.at == kBlockEntries ? kBlockEntries : kBlockEntries / 2;
    fresh->n = uint32_t(kBlockEntries - keep);
    fresh->prefix_size = b->prefix_size;
    std::memcpy(fresh->prefix, b->prefix, b->prefix_size);
    std::memcpy(fresh->e, b->e + keep, fresh->n * sizeof(Entry));
    b->n = uint32_t(keep);
    blocks_.insert(blocks_.begin() + p.block + 1, fresh);
    Reprefix(b);
    Reprefix(fresh);
    if (p.at > keep || p.at == kBlockEntries) {
      p = Pos{p.block + 1, p.at - keep};
      b = fresh;
    }
  }
  PutAt(b, p.at, key, ref);
}

bool IndexEntries::Insert(std::string_view key, uint32_t ref) {
  Pos p = LowerBound(key, ref);
  KeyRoom room;
  // The bound is the first entry not before the pair, so a duplicate can only be there. One key
  // with two different references makes two entries.
  if (p != end() && CompareEntryTo(Key(p, room), Ref(p), key, ref) == 0) return false;
  InsertAt(p, key, ref);
  return true;
}

bool IndexEntries::Erase(std::string_view key, uint32_t ref) {
  Pos p = LowerBound(key, ref);
  if (p == end()) return false;
  KeyRoom room;
  if (CompareEntryTo(Key(p, room), Ref(p), key, ref) != 0) return false;
  Block* b = blocks_[p.block];
  Free(b->e[p.at]);
  std::memmove(b->e + p.at, b->e + p.at + 1, (b->n - p.at - 1) * sizeof(Entry));
  --b->n;
  --size_;
  if (b->n == 0) {
    delete b;
    blocks_.erase(blocks_.begin() + p.block);
  } else if (p.block + 1 < blocks_.size() && b->n + blocks_[p.block + 1]->n <= kBlockEntries / 2) {
    // Two neighbours that fit in half a block become one, the second's keys written from the first's prefix.
    Block* next = blocks_[p.block + 1];
    for (size_t k = 0; k < next->n; ++k) {
      // The copy is needed because Free empties the string that a view of a key held apart points
      // into.
      std::string whole(KeyOf(*next, next->e[k], room));
      const uint32_t r = next->e[k].ref;
      Free(next->e[k]);
      // Appending keeps the order, as the next block's entries all sort after this block's.
      PutAt(b, b->n, whole, r);
      --size_;  // PutAt counts it again
    }
    delete next;
    blocks_.erase(blocks_.begin() + p.block + 1);
  }
  return true;
}

size_t IndexEntries::BytesHeld() const {
  return blocks_.size() * sizeof(Block) + blocks_.capacity() * sizeof(Block*) + apart_.capacity() * sizeof(std::string) +
         free_apart_.capacity() * sizeof(uint32_t) + apart_bytes_;
}

}  // namespace docstore
