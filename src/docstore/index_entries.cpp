#include "docstore/index_entries.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace docstore {

namespace {

constexpr uint8_t kMinKeyTag = 0x01;
constexpr uint8_t kUndefinedTag = 0x02;  // a key's own undefined: after MinKey, before every other value

uint8_t TagOfRank(int rank) { return rank < 0 ? kMinKeyTag : uint8_t(0x04 + rank); }

uint8_t TagOf(const Value& v, bool nested) {
  if (v.type == Type::kUndefined && !nested) return kUndefinedTag;
  return TagOfRank(TypeRank(v.type));
}

void AppendBigEndian(std::string& k, uint64_t x, int bytes) {
  for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) k.push_back(char(uint8_t(x >> shift)));
}

// Bytes compared as bytes: 0 written as 0 1 and the end as 0 0, unless last (then as they are).
void AppendBytes(std::string& k, std::string_view s, bool last) {
  if (last) {
    k.append(s.data(), s.size());
    return;
  }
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
    ordered = (bits >> 63) ? ~bits : bits | (uint64_t(1) << 63);
  }
  AppendBigEndian(k, ordered, 8);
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
      AppendBigEndian(k, uint64_t(v.i) ^ (uint64_t(1) << 63), 8);
      return;
    case Type::kTimestamp:
      AppendBigEndian(k, uint64_t(v.i), 8);
      return;
    case Type::kBinary:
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
  switch (int(tag) - 0x04) {
    case 10:
      if (at + 8 >= k.size()) return k.size();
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

int CompareOrdered(std::string_view key, std::string_view probe, bool prefix) {
  bool starts = key.size() >= probe.size() && std::memcmp(key.data(), probe.data(), probe.size()) == 0;
  if (starts && (prefix || key.size() == probe.size())) return 0;
  return key < probe ? -1 : 1;
}

size_t OrderedFirstFieldSize(std::string_view k, size_t n) { return n <= 1 ? k.size() : SkipValue(k, 0); }

// ----- IndexEntries

std::string_view IndexEntries::KeyOf(const Entry& e) {
  if (e.len != kLong) return std::string_view(e.bytes, e.len);
  const char* p;
  std::memcpy(&p, e.bytes, sizeof p);
  uint32_t n;
  std::memcpy(&n, p, sizeof n);
  return std::string_view(p + sizeof n, n);
}

void IndexEntries::Make(Entry* e, std::string_view key, uint32_t ref) {
  e->ref = ref;
  if (key.size() < kLong && key.size() <= sizeof e->bytes) {
    e->len = uint8_t(key.size());
    std::memcpy(e->bytes, key.data(), key.size());
    return;
  }
  e->len = kLong;
  auto n = uint32_t(key.size());
  char* p = static_cast<char*>(::operator new(sizeof n + key.size()));
  std::memcpy(p, &n, sizeof n);
  std::memcpy(p + sizeof n, key.data(), key.size());
  std::memcpy(e->bytes, &p, sizeof p);
}

void IndexEntries::Free(Entry& e) {
  if (e.len != kLong) return;
  char* p;
  std::memcpy(&p, e.bytes, sizeof p);
  ::operator delete(p);
}

void IndexEntries::clear() {
  for (Block* b : blocks_) {
    for (size_t k = 0; k < b->n; ++k) Free(b->e[k]);
    delete b;
  }
  blocks_.clear();
  size_ = long_bytes_ = 0;
}

IndexEntries::Pos IndexEntries::Next(Pos p) const {
  if (++p.at < blocks_[p.block]->n) return p;
  return Pos{p.block + 1, 0};
}

IndexEntries::Pos IndexEntries::Prev(Pos p) const {
  if (p.at > 0) return Pos{p.block, p.at - 1};
  return Pos{p.block - 1, blocks_[p.block - 1]->n - 1};
}

std::string_view IndexEntries::Key(Pos p) const { return KeyOf(blocks_[p.block]->e[p.at]); }
uint32_t IndexEntries::Ref(Pos p) const { return blocks_[p.block]->e[p.at].ref; }

int IndexEntries::CompareEntry(const Entry& e, std::string_view key, uint32_t ref) {
  if (int c = KeyOf(e).compare(key)) return c;
  return e.ref < ref ? -1 : (e.ref > ref ? 1 : 0);
}

bool IndexEntries::BeforeProbe(const Entry& e, const Probe& p) {
  int c = CompareOrdered(KeyOf(e), p.key, p.prefix);
  return c ? c < 0 : p.after;
}

template <typename Less>
IndexEntries::Pos IndexEntries::Bound(Less before) const {
  // The first block whose last entry does not sort before; then the first entry in it that does not.
  auto b = std::partition_point(blocks_.begin(), blocks_.end(), [&](const Block* x) { return before(x->e[x->n - 1]); });
  if (b == blocks_.end()) return end();
  const Block* x = *b;
  auto at = std::partition_point(x->e, x->e + x->n, before);
  return Pos{size_t(b - blocks_.begin()), size_t(at - x->e)};
}

IndexEntries::Pos IndexEntries::LowerBound(std::string_view key, uint32_t ref) const {
  return Bound([&](const Entry& e) { return CompareEntry(e, key, ref) < 0; });
}

IndexEntries::Pos IndexEntries::LowerBound(const Probe& p) const {
  return Bound([&](const Entry& e) { return BeforeProbe(e, p); });
}

void IndexEntries::Append(std::string_view key, uint32_t ref) {
  if (blocks_.empty() || blocks_.back()->n == kBlockEntries) blocks_.push_back(new Block);
  Block* b = blocks_.back();
  Make(&b->e[b->n++], key, ref);
  ++size_;
  if (key.size() > 11) long_bytes_ += 4 + key.size();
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
    size_t keep = p.at == kBlockEntries ? kBlockEntries : kBlockEntries / 2;
    fresh->n = uint32_t(kBlockEntries - keep);
    std::memcpy(fresh->e, b->e + keep, fresh->n * sizeof(Entry));
    b->n = uint32_t(keep);
    blocks_.insert(blocks_.begin() + p.block + 1, fresh);
    if (p.at > keep || p.at == kBlockEntries) {
      p = Pos{p.block + 1, p.at - keep};
      b = fresh;
    }
  }
  std::memmove(b->e + p.at + 1, b->e + p.at, (b->n - p.at) * sizeof(Entry));
  Make(&b->e[p.at], key, ref);
  ++b->n;
  ++size_;
  if (key.size() > 11) long_bytes_ += 4 + key.size();
}

bool IndexEntries::Insert(std::string_view key, uint32_t ref) {
  Pos p = LowerBound(key, ref);
  if (p != end() && CompareEntry(blocks_[p.block]->e[p.at], key, ref) == 0) return false;
  InsertAt(p, key, ref);
  return true;
}

bool IndexEntries::Erase(std::string_view key, uint32_t ref) {
  Pos p = LowerBound(key, ref);
  if (p == end()) return false;
  Block* b = blocks_[p.block];
  if (CompareEntry(b->e[p.at], key, ref) != 0) return false;
  if (b->e[p.at].len == kLong) long_bytes_ -= 4 + key.size();
  Free(b->e[p.at]);
  std::memmove(b->e + p.at, b->e + p.at + 1, (b->n - p.at - 1) * sizeof(Entry));
  --b->n;
  --size_;
  if (b->n == 0) {
    delete b;
    blocks_.erase(blocks_.begin() + p.block);
  } else if (p.block + 1 < blocks_.size() && b->n + blocks_[p.block + 1]->n <= kBlockEntries / 2) {
    // Two neighbours that fit in half a block become one.
    Block* next = blocks_[p.block + 1];
    std::memcpy(b->e + b->n, next->e, next->n * sizeof(Entry));
    b->n += next->n;
    delete next;
    blocks_.erase(blocks_.begin() + p.block + 1);
  }
  return true;
}

size_t IndexEntries::BytesHeld() const {
  return blocks_.size() * sizeof(Block) + blocks_.capacity() * sizeof(Block*) + long_bytes_;
}

}  // namespace docstore
