#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

#include "toolkit/json.h"
#include "toolkit/map_data.h"
#include "toolkit/nullable_list.h"
#include "toolkit/value_access.h"

namespace toolkit {

namespace {

const char kHex[] = "0123456789abcdef";

// Large answers are written in chunks of this size taken from a pool shared by all threads, so that
// writing one does not fault in fresh pages nor copy what was written while it grows; the pool keeps at
// most kPooledChunks of them between writes.
constexpr size_t kChunk = size_t{1} << 20;
constexpr size_t kPooledChunks = 48;

class ChunkPool {
 public:
  static std::unique_ptr<char[]> Take() {
    ChunkPool& p = Get();
    {
      std::lock_guard<std::mutex> lock(p.mu_);
      if (!p.free_.empty()) {
        std::unique_ptr<char[]> c = std::move(p.free_.back());
        p.free_.pop_back();
        return c;
      }
    }
    return std::unique_ptr<char[]>(new char[kChunk]);
  }
  static void Give(std::unique_ptr<char[]> c) {
    ChunkPool& p = Get();
    std::lock_guard<std::mutex> lock(p.mu_);
    if (p.free_.size() < kPooledChunks) p.free_.push_back(std::move(c));
  }

 private:
  static ChunkPool& Get() {
    static ChunkPool* pool = new ChunkPool;  // never destroyed: writes may run while the process ends
    return *pool;
  }
  std::mutex mu_;
  std::vector<std::unique_ptr<char[]>> free_;
};

// The output, written through a cursor into the room of its current region. A buffer over a string
// appends to the string, grown by doubling and cut to its length at the end. A scratch buffer writes
// over a thread's scratch string and then into pooled chunks (a request for more room than a chunk
// holds gets a region of its own); Take gives the text, whose size the writing never had to guess.
class Buf {
 public:
  explicit Buf(std::string& s) : s_(&s) { Point(s.data(), s.size(), s.size()); }
  Buf(std::string& scratch, bool) : s_(&scratch), scratch_(true) { Point(scratch.data(), 0, scratch.size()); }
  ~Buf() {
    Done();
    for (auto& c : chunks_)
      if (c.owned && c.pooled) ChunkPool::Give(std::move(c.owned));
    if (region_ && regionPooled_) ChunkPool::Give(std::move(region_));
  }
  Buf(const Buf&) = delete;
  Buf& operator=(const Buf&) = delete;

  // Cuts an appended string to what was written; the string is complete only after this (or the
  // destructor), and nothing more may be written.
  void Done() {
    if (scratch_ || done_) return;
    done_ = true;
    s_->resize(static_cast<size_t>(cur_ - s_->data()));
  }
  // What a scratch buffer holds, as one text.
  std::string Take() {
    size_t total = static_cast<size_t>(cur_ - begin_);
    for (const auto& c : chunks_) total += c.used;
    std::string out;
    // One byte more than the text: the caller may end it with a line break without a copy.
    out.reserve(total + 1);
    for (const auto& c : chunks_) out.append(c.data, c.used);
    out.append(begin_, static_cast<size_t>(cur_ - begin_));
    return out;
  }
  // Appends what a scratch buffer holds to *out.
  void AppendTo(std::string* out) const {
    for (const auto& c : chunks_) out->append(c.data, c.used);
    out->append(begin_, static_cast<size_t>(cur_ - begin_));
  }

  // Room for k more bytes at the cursor; Commit moves the cursor over what was written there.
  [[gnu::always_inline]] char* Room(size_t k) {
    if (static_cast<size_t>(end_ - cur_) < k) [[unlikely]]
      Grow(k);
    return cur_;
  }
  void Commit(char* end) { cur_ = end; }
  void Put(char c) { *Room(1) = c, ++cur_; }
  void Put(std::string_view v) {
    std::memcpy(Room(v.size()), v.data(), v.size());
    cur_ += v.size();
  }
  Buf& operator+=(char c) {
    Put(c);
    return *this;
  }
  Buf& operator+=(std::string_view v) {
    Put(v);
    return *this;
  }

 private:
  struct Chunk {
    const char* data;
    size_t used;
    std::unique_ptr<char[]> owned;  // empty for the scratch string
    bool pooled;
  };
  void Point(char* data, size_t used, size_t size) {
    begin_ = data;
    cur_ = data + used;
    end_ = data + size;
  }
  [[gnu::noinline]] void Grow(size_t k) {
    if (!scratch_) {
      size_t n = static_cast<size_t>(cur_ - s_->data());
      s_->resize(std::max(n + k, std::max<size_t>(2 * s_->size(), 256)));
      Point(s_->data(), n, s_->size());
      return;
    }
    if (chunks_.empty() && s_->size() < kChunk && k <= kChunk) {
      // The scratch string grows up to a chunk's size before chunks are taken.
      size_t n = static_cast<size_t>(cur_ - begin_);
      s_->resize(std::min(kChunk, std::max(n + k, std::max<size_t>(2 * s_->size(), 4096))));
      Point(s_->data(), n, s_->size());
      return;
    }
    Chunk done{begin_, static_cast<size_t>(cur_ - begin_), std::move(region_), regionPooled_};
    chunks_.push_back(std::move(done));
    regionPooled_ = k <= kChunk;
    region_ = regionPooled_ ? ChunkPool::Take() : std::unique_ptr<char[]>(new char[k]);
    Point(region_.get(), 0, regionPooled_ ? kChunk : k);
  }

  std::string* s_;
  bool scratch_ = false;
  bool done_ = false;  // Done has nothing left to do
  char* begin_ = nullptr;
  char* cur_ = nullptr;
  char* end_ = nullptr;
  std::vector<Chunk> chunks_;      // the regions filled before the current one, in order
  std::unique_ptr<char[]> region_;  // the current region when it is a chunk
  bool regionPooled_ = false;
};

// What each byte below 0x80 needs: 0 written as it is, 1 escaped.
struct EscapeTable {
  bool v[128];
  constexpr EscapeTable() : v() {
    for (int c = 0; c < 128; ++c) v[c] = c < 0x20 || c == '"' || c == '\\' || c == '<' || c == '>' || c == '&';
  }
};
constexpr EscapeTable kEscape;

// The length of the valid UTF-8 sequence starting at s[i] (a byte of 0x80 or above), or 0.
int Utf8Length(std::string_view s, size_t i, uint32_t* cp) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  int len = 0;
  uint32_t v = 0;
  if ((c & 0xE0) == 0xC0) len = 2, v = c & 0x1F;
  else if ((c & 0xF0) == 0xE0) len = 3, v = c & 0x0F;
  else if ((c & 0xF8) == 0xF0) len = 4, v = c & 0x07;
  if (len == 0 || i + len > s.size()) return 0;
  for (int j = 1; j < len; ++j) {
    unsigned char cc = static_cast<unsigned char>(s[i + j]);
    if ((cc & 0xC0) != 0x80) return 0;
    v = (v << 6) | (cc & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not valid.
  if ((len == 2 && v < 0x80) || (len == 3 && v < 0x800) || (len == 4 && v < 0x10000) || (v >= 0xD800 && v <= 0xDFFF) ||
      v > 0x10FFFF)
    return 0;
  *cp = v;
  return len;
}

// Whether any of the eight bytes of x needs more than a copy (a byte test of each, as in "has a zero byte").
inline bool NeedsEscape8(uint64_t x) {
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  auto has = [&](unsigned char c) {
    uint64_t y = x ^ (kOnes * c);
    return (y - kOnes) & ~y & kHigh;
  };
  uint64_t control = (x - kOnes * 0x20) & ~x & kHigh;  // a byte below 0x20 (or one from 0x80, caught anyway)
  return ((x & kHigh) | control | has('"') | has('\\') | has('<') | has('>') | has('&')) != 0;
}

// Writes the escaped form of s[i, stop) at p (a UTF-8 sequence begun before stop is taken whole), moving i
// past what it took; returns the end of what it wrote.
char* Escape(char* p, std::string_view s, size_t& i, size_t stop) {
  while (i < stop) {
    // Eight plain bytes at a time: no control byte, '"', '\\', '<', '>', '&' nor byte from 0x80.
    while (i + 8 <= stop) {
      uint64_t x;
      std::memcpy(&x, s.data() + i, 8);
      if (NeedsEscape8(x)) break;
      std::memcpy(p, &x, 8);
      p += 8;
      i += 8;
    }
    if (i >= stop) break;
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      if (!kEscape.v[c]) {
        *p++ = static_cast<char>(c);
        ++i;
        continue;
      }
      *p++ = '\\';
      switch (c) {
        case '"': *p++ = '"'; break;
        case '\\': *p++ = '\\'; break;
        case '\n': *p++ = 'n'; break;
        case '\r': *p++ = 'r'; break;
        case '\t': *p++ = 't'; break;
        default:
          std::memcpy(p, "u00", 3);
          p[3] = kHex[c >> 4];
          p[4] = kHex[c & 15];
          p += 5;
      }
      ++i;
      continue;
    }
    uint32_t cp = 0;
    int len = Utf8Length(s, i, &cp);
    if (len == 0) {
      std::memcpy(p, "\\ufffd", 6);
      p += 6;
      ++i;
      continue;
    }
    if (cp == 0x2028 || cp == 0x2029) {
      std::memcpy(p, cp == 0x2028 ? "\\u2028" : "\\u2029", 6);
      p += 6;
    } else {
      std::memcpy(p, s.data() + i, static_cast<size_t>(len));
      p += len;
    }
    i += static_cast<size_t>(len);
  }
  return p;
}

// Bytes that need more than a copy: controls, '"', '\\', '<', '>', '&' and every byte from 0x80.
struct SpecialTable {
  unsigned char v[256];
  constexpr SpecialTable() : v() {
    for (int c = 0; c < 256; ++c) v[c] = c >= 0x80 || (c < 0x80 && EscapeTable().v[c]);
  }
};
constexpr SpecialTable kSpecial;

void WriteString(Buf& out, std::string_view s) {
  // Every input byte becomes at most 6 output bytes ("\u00XX", "\ufffd"), and a piece may take 3 bytes past
  // its end; long texts go in pieces so that the room asked for stays small.
  constexpr size_t kPiece = 4096;
  auto room = [&](size_t left) { return out.Room(6 * (std::min(left, kPiece) + 3) + 2); };
  const size_t n = s.size();
  size_t i = 0;
  char* p = room(n);
  *p++ = '"';
  if (n <= 32) {
    // Short texts (keys, codes) are mostly plain: copy first, look at what was copied once.
    unsigned char special = 0;
    for (size_t k = 0; k < n; ++k) {
      unsigned char c = static_cast<unsigned char>(s[k]);
      p[k] = static_cast<char>(c);
      special |= kSpecial.v[c];
    }
    if (!special) {
      p[n] = '"';
      out.Commit(p + n + 1);
      return;
    }
  }
  for (;;) {
    p = Escape(p, s, i, std::min(n, i + kPiece));
    if (i >= n) break;
    out.Commit(p);
    p = room(n - i);
  }
  *p++ = '"';
  out.Commit(p);
}

void WriteString(std::string& out, std::string_view s) {
  Buf b(out);
  WriteString(b, s);
}

bool WriteFloat(Buf& out, double f, bool is32) {
  if (!std::isfinite(f)) return false;
  char* buf = out.Room(64);
  // A whole double below 2^53 is its integer's digits in the shortest form; -0 keeps its sign below.
  if (!is32 && f == std::trunc(f) && std::fabs(f) < 0x1p53 && (f != 0 || !std::signbit(f))) {
    out.Commit(std::to_chars(buf, buf + 64, static_cast<int64_t>(f)).ptr);
    return true;
  }
  double a = std::fabs(f);
  bool expForm = false;
  if (a != 0) {
    if (is32) {
      float fa = static_cast<float>(a);
      expForm = fa < 1e-6f || fa >= 1e21f;
    } else {
      expForm = a < 1e-6 || a >= 1e21;
    }
  }
  auto fmt = expForm ? std::chars_format::scientific : std::chars_format::fixed;
  std::to_chars_result r = is32 ? std::to_chars(buf, buf + 64, static_cast<float>(f), fmt)
                                : std::to_chars(buf, buf + 64, f, fmt);
  size_t n = static_cast<size_t>(r.ptr - buf);
  if (expForm && n >= 4 && buf[n - 4] == 'e' && buf[n - 3] == '-' && buf[n - 2] == '0') {
    buf[n - 2] = buf[n - 1];
    --n;
  }
  out.Commit(buf + n);
  return true;
}

void WriteInt(Buf& out, int64_t i) {
  char* p = out.Room(24);
  out.Commit(std::to_chars(p, p + 24, i).ptr);
}
void WriteUint(Buf& out, uint64_t u) {
  char* p = out.Room(24);
  out.Commit(std::to_chars(p, p + 24, u).ptr);
}

// How an object of a field's (or a list element's) type is written, decided once per record type: the
// C++ types records are mostly made of are written straight from the object, the others through their
// descriptor (Typed). Each op writes exactly what Typed writes for the type.
enum class Op : uint8_t {
  Generic, String, Bool, I8, I16, I32, I64, U8, U16, U32, U64, F32, F64, Time, ObjectId, Record, Untyped,
  Texts,         // std::vector<std::string>
  NullableTexts  // NullableList<std::string>: null, or its texts
};

Op OpOf(const TypeInfo* t) {
  if (t == TypeOf<std::string>()) return Op::String;
  if (t == TypeOf<bool>()) return Op::Bool;
  if (t == TypeOf<int>()) return Op::I32;
  if (t == TypeOf<long>() || t == TypeOf<long long>()) return Op::I64;
  if (t == TypeOf<double>()) return Op::F64;
  if (t == TypeOf<Time>()) return Op::Time;
  if (t == TypeOf<ObjectId>()) return Op::ObjectId;
  if (t == TypeOf<short>()) return Op::I16;
  if (t == TypeOf<signed char>()) return Op::I8;
  if (t == TypeOf<unsigned char>()) return Op::U8;
  if (t == TypeOf<unsigned short>()) return Op::U16;
  if (t == TypeOf<unsigned int>()) return Op::U32;
  if (t == TypeOf<unsigned long>() || t == TypeOf<unsigned long long>()) return Op::U64;
  if (t == TypeOf<float>()) return Op::F32;
  if (t == TypeOf<NullableList<std::string>>()) return Op::NullableTexts;
  if (t == TypeOf<std::vector<std::string>>()) return Op::Texts;
  if (t->kind == Kind::Struct && t->special == Special::None) return Op::Record;
  if (t == TypeOf<Value>()) return Op::Untyped;
  return Op::Generic;
}

// The flattened list of a record's JSON members, with embedded records' fields promoted.
struct PlanField {
  std::string key;       // the quoted, escaped key followed by ':'
  std::string commaKey;  // the same after a ','
  std::string name;
  std::vector<const FieldInfo*> path;
  const FieldInfo* field;
  int depth;
  Op op = Op::Generic;  // Generic for ",string" fields
  bool direct = true;   // no pointer on the way to the field
};
struct Plan {
  std::vector<PlanField> fields;
};

void Collect(const TypeInfo* t, std::vector<const FieldInfo*>& path, int depth, std::vector<PlanField>& out) {
  for (const auto& f : t->fields) {
    if (f.jsonSkip) continue;
    bool tagged = !f.tag.empty() && f.jsonName != f.name;
    if (f.embedded && !tagged) {
      const TypeInfo* et = f.type;
      if (et->kind == Kind::Ptr) et = et->elem;
      if (et && et->kind == Kind::Struct && et->special == Special::None) {
        path.push_back(&f);
        Collect(et, path, depth + 1, out);
        path.pop_back();
        continue;
      }
    }
    if (!f.isPublic) continue;
    PlanField pf;
    pf.name = f.jsonName;
    WriteString(pf.key, f.jsonName);
    pf.key += ':';
    pf.commaKey = "," + pf.key;
    pf.path = path;
    pf.path.push_back(&f);
    pf.field = &f;
    pf.depth = depth;
    pf.op = f.asString ? Op::Generic : OpOf(f.type);
    for (const FieldInfo* step : path)
      if (step->type->kind == Kind::Ptr) pf.direct = false;
    out.push_back(std::move(pf));
  }
}

const Plan& PlanOf(const TypeInfo* t) {
  std::call_once(t->jsonPlanOnce, [t] {
    auto plan = std::make_shared<Plan>();
    std::vector<const FieldInfo*> path;
    std::vector<PlanField> all;
    Collect(t, path, 0, all);
    // A name taken by a shallower field hides deeper ones of the same name.
    for (auto& pf : all) {
      bool hidden = false;
      for (const auto& other : all)
        if (&other != &pf && other.name == pf.name && other.depth < pf.depth) hidden = true;
      if (!hidden) plan->fields.push_back(std::move(pf));
    }
    t->jsonPlan = plan;
  });
  return *static_cast<const Plan*>(t->jsonPlan.get());
}

class Writer {
  friend class ::toolkit::JsonTextWriter;

 public:
  explicit Writer(std::string& out) : out_(out) {}
  Writer(std::string& scratch, bool) : out_(scratch, true) {}
  std::string error;

  bool Value_(const Value& v);
  bool Typed(const TypeInfo* t, const void* obj);
  bool Record(const TypeInfo* t, const void* obj);
  void Finish() { out_.Done(); }
  Buf& Out() { return out_; }

 private:
  bool Map(const MapData* d);
  bool Other(const Value& v);
  bool Write(Op op, const TypeInfo* t, const void* obj);
  bool WriteTime(const Time& tm);
  Buf out_;

  // The texts of the times written last, by a hash of the instant: records of one answer mostly share
  // a few dates (and the zero time).
  struct TimeText {
    int64_t sec = 0;
    int32_t nsec = 0, offset = 0;
    uint8_t len = 0;  // 0: empty slot
    char text[47];
  };
  static constexpr size_t kTimeTexts = 32;
  std::unique_ptr<TimeText[]> times_;
};

// Whether a field of a fast op is left out under omitempty (as OmitEmpty decides for its type).
bool EmptyOf(Op op, const void* obj) {
  switch (op) {
    case Op::String: return static_cast<const std::string*>(obj)->empty();
    case Op::Bool: return !*static_cast<const bool*>(obj);
    case Op::I8: return *static_cast<const signed char*>(obj) == 0;
    case Op::I16: return *static_cast<const short*>(obj) == 0;
    case Op::I32: return *static_cast<const int*>(obj) == 0;
    case Op::I64:
    case Op::U64: {
      uint64_t u;
      std::memcpy(&u, obj, sizeof u);
      return u == 0;
    }
    case Op::U8: return *static_cast<const unsigned char*>(obj) == 0;
    case Op::U16: return *static_cast<const unsigned short*>(obj) == 0;
    case Op::U32: return *static_cast<const unsigned int*>(obj) == 0;
    case Op::F32: return *static_cast<const float*>(obj) == 0;
    case Op::F64: return *static_cast<const double*>(obj) == 0;
    case Op::ObjectId: return static_cast<const ObjectId*>(obj)->IsZero();
    case Op::Untyped: return static_cast<const Value*>(obj)->IsAbsent();
    case Op::Texts:
    case Op::NullableTexts: return static_cast<const std::vector<std::string>*>(obj)->empty();
    case Op::Time:
    case Op::Record: return false;
    case Op::Generic: break;
  }
  return false;
}

// Byte order of keys (as std::string's <), compared in place: keys are short and mostly differ early.
inline bool KeyLess(const std::string& a, const std::string& b) {
  size_t n = std::min(a.size(), b.size());
  const unsigned char* x = reinterpret_cast<const unsigned char*>(a.data());
  const unsigned char* y = reinterpret_cast<const unsigned char*>(b.data());
  for (size_t i = 0; i < n; ++i)
    if (x[i] != y[i]) return x[i] < y[i];
  return a.size() < b.size();
}

bool Writer::Map(const MapData* d) {
  if (!d) {
    out_ += "null";
    return true;
  }
  const auto& entries = d->entries;
  size_t n = entries.size();
  // The values' heap parts are scattered: ask for all of them at once rather than one after the other.
  for (const auto& e : entries) __builtin_prefetch(ValueAccess::HeapPart(e.value));
  bool sorted = true;
  for (size_t i = 1; i < n && sorted; ++i) sorted = KeyLess(entries[i - 1].key, entries[i].key);
  const MapEntry* small[16];
  std::vector<const MapEntry*> large;
  const MapEntry** order = nullptr;
  if (!sorted) {
    if (n <= 16) {
      order = small;
    } else {
      large.resize(n);
      order = large.data();
    }
    for (size_t i = 0; i < n; ++i) order[i] = &entries[i];
    std::sort(order, order + n, [](const MapEntry* a, const MapEntry* b) { return KeyLess(a->key, b->key); });
  }
  out_ += '{';
  for (size_t i = 0; i < n; ++i) {
    const MapEntry& e = sorted ? entries[i] : *order[i];
    if (i) out_ += ',';
    WriteString(out_, e.key);
    out_ += ':';
    if (!Value_(e.value)) return false;
  }
  out_ += '}';
  return true;
}

bool Writer::Value_(const Value& v) {
  // The kinds that trees are made of first, reading the value's parts directly.
  const TypeInfo* t = v.Type();
  if (t && t->special == Special::None) {
    Kind k = t->kind;
    if (k == Kind::String) {
      const void* h = ValueAccess::HeapPart(v);
      WriteString(out_, h ? std::string_view(*static_cast<const std::string*>(h)) : std::string_view());
      return true;
    }
    if (k == Kind::Map) return Map(static_cast<const MapData*>(ValueAccess::HeapPart(v)));
    if (k == Kind::Bool) {
      out_ += ValueAccess::RawBool(v) ? std::string_view("true") : std::string_view("false");
      return true;
    }
    if (IsSignedKind(k)) {
      WriteInt(out_, ValueAccess::RawInt(v));
      return true;
    }
    if (IsUnsignedKind(k)) {
      WriteUint(out_, ValueAccess::RawUint(v));
      return true;
    }
    if (k == Kind::Float64 && WriteFloat(out_, ValueAccess::RawFloat(v), false)) return true;
  }
  return Other(v);
}

bool Writer::Other(const Value& v) {
  const TypeInfo* t = v.Type();
  if (!t) {
    out_ += "null";
    return true;
  }
  switch (t->special) {
    case Special::Time: return WriteTime(v.AsTime());
    case Special::Duration: WriteInt(out_, v.AsDuration().ns); return true;
    case Special::ObjectId:
      out_ += '"';
      out_ += v.AsObjectId().Hex();
      out_ += '"';
      return true;
    case Special::NumberText:
      out_ += v.Str().empty() ? "0" : v.Str();
      return true;
    case Special::Bytes:
      if (v.IsNil()) {
        out_ += "null";
        return true;
      }
      out_ += '"';
      out_ += Base64Encode(v.Str());
      out_ += '"';
      return true;
    case Special::Error: out_ += "{}"; return true;
    default: break;
  }
  Kind k = t->kind;
  switch (k) {
    case Kind::Bool: out_ += v.Bool() ? "true" : "false"; return true;
    case Kind::Float32:
    case Kind::Float64:
      if (!WriteFloat(out_, v.Float(), k == Kind::Float32)) {
        error = "json: unsupported value: " + std::to_string(v.Float());
        return false;
      }
      return true;
    case Kind::String: WriteString(out_, v.Str()); return true;
    case Kind::Slice: {
      if (v.IsNil()) {
        out_ += "null";
        return true;
      }
      const auto& items = v.Items();
      out_ += '[';
      constexpr size_t kAhead = 4;
      for (size_t i = 0; i < items.size() && i < kAhead; ++i) __builtin_prefetch(ValueAccess::HeapPart(items[i]));
      for (size_t i = 0; i < items.size(); ++i) {
        if (i + kAhead < items.size()) __builtin_prefetch(ValueAccess::HeapPart(items[i + kAhead]));
        if (i) out_ += ',';
        if (!Value_(items[i])) return false;
      }
      out_ += ']';
      return true;
    }
    case Kind::Map: return Map(static_cast<const MapData*>(v.Heap().get()));
    case Kind::Struct: return Record(t, v.Addr());
    case Kind::Ptr:
      if (v.IsNil()) {
        out_ += "null";
        return true;
      }
      return Typed(t->elem, v.Addr());
    default:
      if (IsSignedKind(k)) {
        WriteInt(out_, v.Int());
        return true;
      }
      if (IsUnsignedKind(k)) {
        WriteUint(out_, v.Uint());
        return true;
      }
      error = "json: unsupported type: " + t->name;
      return false;
  }
}

bool Writer::WriteTime(const Time& tm) {
  const int64_t sec = tm.UnixSec();
  const int32_t nsec = tm.Nanos(), offset = tm.Offset();
  if (!times_) times_ = std::make_unique<TimeText[]>(kTimeTexts);
  uint64_t h = static_cast<uint64_t>(sec) * 0x9E3779B97F4A7C15ull ^ static_cast<uint32_t>(nsec) ^
               (static_cast<uint64_t>(static_cast<uint32_t>(offset)) << 32);
  TimeText& slot = times_[(h >> 40) & (kTimeTexts - 1)];
  char* p = out_.Room(Time::kRFC3339NanoRoom + 2);
  if (slot.len && slot.sec == sec && slot.nsec == nsec && slot.offset == offset) {
    std::memcpy(p, slot.text, slot.len);
    out_.Commit(p + slot.len);
    return true;
  }
  int y = tm.Year();
  if (y < 0 || y > 9999) {
    error = "Time.MarshalJSON: year outside of range [0,9999]";
    return false;
  }
  char* start = p;
  *p++ = '"';
  p += tm.FormatRFC3339Nano(p);
  *p++ = '"';
  const size_t n = static_cast<size_t>(p - start);
  if (n <= sizeof slot.text) {
    slot.sec = sec;
    slot.nsec = nsec;
    slot.offset = offset;
    slot.len = static_cast<uint8_t>(n);
    std::memcpy(slot.text, start, n);
  }
  out_.Commit(p);
  return true;
}

bool Writer::Write(Op op, const TypeInfo* t, const void* obj) {
  switch (op) {
    case Op::String: WriteString(out_, *static_cast<const std::string*>(obj)); return true;
    case Op::Bool:
      out_ += *static_cast<const bool*>(obj) ? std::string_view("true") : std::string_view("false");
      return true;
    case Op::I8: WriteInt(out_, *static_cast<const signed char*>(obj)); return true;
    case Op::I16: WriteInt(out_, *static_cast<const short*>(obj)); return true;
    case Op::I32: WriteInt(out_, *static_cast<const int*>(obj)); return true;
    case Op::I64: {  // long or long long
      int64_t i;
      std::memcpy(&i, obj, sizeof i);
      WriteInt(out_, i);
      return true;
    }
    case Op::U8: WriteUint(out_, *static_cast<const unsigned char*>(obj)); return true;
    case Op::U16: WriteUint(out_, *static_cast<const unsigned short*>(obj)); return true;
    case Op::U32: WriteUint(out_, *static_cast<const unsigned int*>(obj)); return true;
    case Op::U64: {  // unsigned long or unsigned long long
      uint64_t u;
      std::memcpy(&u, obj, sizeof u);
      WriteUint(out_, u);
      return true;
    }
    case Op::F32:
      if (WriteFloat(out_, *static_cast<const float*>(obj), true)) return true;
      break;  // the general path says why it cannot be written
    case Op::F64:
      if (WriteFloat(out_, *static_cast<const double*>(obj), false)) return true;
      break;
    case Op::Time: return WriteTime(*static_cast<const Time*>(obj));
    case Op::ObjectId: {
      const auto& b = static_cast<const ObjectId*>(obj)->Bytes();
      char* p = out_.Room(26);
      *p++ = '"';
      for (uint8_t c : b) {
        *p++ = kHex[c >> 4];
        *p++ = kHex[c & 15];
      }
      *p++ = '"';
      out_.Commit(p);
      return true;
    }
    case Op::Record: return Record(t, obj);
    case Op::Untyped: return Value_(*static_cast<const Value*>(obj));
    case Op::NullableTexts:
      if (static_cast<const NullableList<std::string>*>(obj)->IsNull()) {
        out_ += "null";
        return true;
      }
      [[fallthrough]];
    case Op::Texts: {
      const auto& texts = *static_cast<const std::vector<std::string>*>(obj);
      out_ += '[';
      for (size_t i = 0; i < texts.size(); ++i) {
        if (i) out_ += ',';
        WriteString(out_, texts[i]);
      }
      out_ += ']';
      return true;
    }
    case Op::Generic: break;
  }
  return Typed(t, obj);
}

bool Writer::Typed(const TypeInfo* t, const void* obj) {
  if (!obj) {
    out_ += "null";
    return true;
  }
  switch (t->kind) {
    case Kind::Struct:
      if (t->special == Special::None) return Record(t, obj);
      break;
    case Kind::Slice:
      if (t->len && t->special == Special::None) {
        size_t n = t->len(obj);
        const Op op = n ? OpOf(t->elem) : Op::Generic;
        out_ += '[';
        for (size_t i = 0; i < n; ++i) {
          if (i) out_ += ',';
          if (!Write(op, t->elem, t->at(obj, i))) return false;
        }
        out_ += ']';
        return true;
      }
      break;
    case Kind::Map:
      if (t->forEach) {
        struct Ctx {
          Writer* w;
          const TypeInfo* elem;
          bool first = true, ok = true;
        } ctx{this, t->elem};
        out_ += '{';
        t->forEach(obj, &ctx, [](void* c, const std::string& key, const void* elem) {
          auto* x = static_cast<Ctx*>(c);
          if (!x->ok) return;
          if (!x->first) x->w->out_ += ',';
          x->first = false;
          WriteString(x->w->out_, key);
          x->w->out_ += ':';
          x->ok = x->w->Typed(x->elem, elem);
        });
        out_ += '}';
        return ctx.ok;
      }
      break;
    case Kind::Ptr:
      if (t->deref && t->special == Special::None) {
        const void* target = t->deref(obj);
        if (!target) {
          out_ += "null";
          return true;
        }
        return Typed(t->elem, target);
      }
      break;
    case Kind::Interface: return Value_(*static_cast<const Value*>(obj));
    default: break;
  }
  return Value_(Value::View(t, obj));
}

bool OmitEmpty(const TypeInfo* t, const void* obj) {
  switch (t->kind) {
    case Kind::Interface: return static_cast<const Value*>(obj)->IsAbsent();
    case Kind::Struct: return false;
    case Kind::Slice:
      if (t->len) return t->len(obj) == 0;
      break;
    case Kind::Ptr:
      if (t->deref) return t->deref(obj) == nullptr;
      break;
    default: break;
  }
  Value v = Value::View(t, obj);
  Kind k = v.Kind();
  if (k == Kind::Bool) return !v.Bool();
  if (IsSignedKind(k)) return v.Int() == 0;
  if (IsUnsignedKind(k)) return v.Uint() == 0;
  if (IsFloatKind(k)) return v.Float() == 0;
  if (v.GetSpecial() == Special::ObjectId) return v.AsObjectId().IsZero();
  if (k == Kind::String || k == Kind::Slice || k == Kind::Map) return v.Len() == 0;
  if (k == Kind::Ptr) return v.IsNil();
  return false;
}

bool Writer::Record(const TypeInfo* t, const void* obj) {
  const Plan& plan = PlanOf(t);
  out_ += '{';
  bool first = true;
  for (const auto& pf : plan.fields) {
    const void* addr = obj;
    if (pf.direct) {
      for (const FieldInfo* f : pf.path) addr = f->addr(addr);
    } else {
      bool reachable = true;
      for (size_t i = 0; i < pf.path.size(); ++i) {
        const FieldInfo* f = pf.path[i];
        addr = f->addr(addr);
        if (i + 1 < pf.path.size() && f->type->kind == Kind::Ptr) {
          addr = f->type->deref ? f->type->deref(addr) : nullptr;
          if (!addr) {
            reachable = false;
            break;
          }
        }
      }
      if (!reachable) continue;
    }
    const FieldInfo* f = pf.field;
    if (f->omitEmpty && (pf.op == Op::Generic ? OmitEmpty(f->type, addr) : EmptyOf(pf.op, addr))) continue;
    out_ += first ? std::string_view(pf.key) : std::string_view(pf.commaKey);
    first = false;
    if (pf.op != Op::Generic) {
      if (!Write(pf.op, f->type, addr)) return false;
      continue;
    }
    if (f->asString) {
      Value v = Value::View(f->type, addr);
      if (v.IsNumber() || v.Kind() == Kind::Bool) {
        std::string inner;
        {
          Writer w(inner);
          if (!w.Value_(v)) {
            error = w.error;
            return false;
          }
        }
        WriteString(out_, inner);
        continue;
      }
      if (v.Kind() == Kind::String) {
        std::string inner;
        WriteString(inner, v.Str());
        WriteString(out_, inner);
        continue;
      }
    }
    if (!Typed(f->type, addr)) return false;
  }
  out_ += '}';
  return true;
}

void Indent(const std::string& in, std::string& out) {
  int depth = 0;
  bool inString = false;
  auto newline = [&](int d) {
    out += '\n';
    out.append(static_cast<size_t>(d), ' ');
  };
  for (size_t i = 0; i < in.size(); ++i) {
    char c = in[i];
    if (inString) {
      out += c;
      if (c == '\\') {
        out += in[++i];
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    switch (c) {
      case '"': inString = true; out += c; break;
      case '{':
      case '[':
        out += c;
        if (i + 1 < in.size() && (in[i + 1] == '}' || in[i + 1] == ']')) {
          out += in[++i];
        } else {
          newline(++depth);
        }
        break;
      case '}':
      case ']':
        newline(--depth);
        out += c;
        break;
      case ',':
        out += c;
        newline(depth);
        break;
      case ':': out += ": "; break;
      default: out += c;
    }
  }
}

}  // namespace

// A map form's entries in key order: a field (written from the record: by its op, as a nested map form,
// or through ToM for a map), or an added entry.
struct JsonMapForm::Layout {
  struct Slot {
    std::string key;   // ',' then the quoted key and ':'
    int added = -1;    // the added entry's index; -1 for a field
    const FieldInfo* field = nullptr;
    uint8_t op = 0;    // the field's Op
    std::shared_ptr<const Layout> nested;  // a record field's own form
    bool viaToM = false;                    // a map field: its ToM form
  };
  std::vector<Slot> slots;
};

namespace {

std::shared_ptr<const JsonMapForm::Layout> LayOut(const TypeInfo* type, const std::vector<std::string>& added) {
  struct Named {
    std::string key;
    JsonMapForm::Layout::Slot slot;
  };
  std::vector<Named> all;
  for (const auto& f : type->fields) {
    if (!f.isPublic && !f.embedded) continue;
    JsonMapForm::Layout::Slot slot;
    slot.field = &f;
    const TypeInfo* ft = f.type;
    if (ft->kind == Kind::Struct && ft->special == Special::None)
      slot.nested = LayOut(ft, {});
    else if (ft->kind == Kind::Map)
      slot.viaToM = true;
    else
      slot.op = static_cast<uint8_t>(OpOf(ft));
    all.push_back({f.name, std::move(slot)});
  }
  for (size_t i = 0; i < added.size(); ++i) {
    JsonMapForm::Layout::Slot slot;
    slot.added = static_cast<int>(i);
    all.push_back({added[i], std::move(slot)});
  }
  // A later entry of a key takes its value, as in the map.
  std::stable_sort(all.begin(), all.end(), [](const Named& a, const Named& b) { return KeyLess(a.key, b.key); });
  auto layout = std::make_shared<JsonMapForm::Layout>();
  for (size_t i = 0; i < all.size(); ++i) {
    if (!layout->slots.empty() && all[i].key == all[i - 1].key) {
      layout->slots.back() = std::move(all[i].slot);
    } else {
      layout->slots.push_back(std::move(all[i].slot));
    }
    std::string& key = layout->slots.back().key;
    key = ",";
    WriteString(key, all[i].key);
    key += ':';
  }
  return layout;
}

}  // namespace

JsonMapForm::JsonMapForm(const TypeInfo* type, const std::vector<std::string>& added) : layout_(LayOut(type, added)) {}
JsonMapForm::~JsonMapForm() = default;
JsonMapForm::JsonMapForm(JsonMapForm&&) noexcept = default;
JsonMapForm& JsonMapForm::operator=(JsonMapForm&&) noexcept = default;

struct JsonTextWriter::State {
  explicit State(std::string& out) : w(out) {}
  Writer w;
};

JsonTextWriter::JsonTextWriter(std::string& out) : s_(std::make_unique<State>(out)) {}
JsonTextWriter::~JsonTextWriter() = default;

void JsonTextWriter::Raw(std::string_view text) { s_->w.out_ += text; }

Error JsonTextWriter::Write(const Value& v) {
  Writer& w = s_->w;
  if (w.Value_(v)) return Error();
  Error err(w.error);
  w.error.clear();
  return err;
}

Error JsonTextWriter::Write(const JsonMapForm& form, const void* record, const Added& added) {
  Writer& w = s_->w;
  auto failed = [&w] {
    Error err(w.error);
    w.error.clear();
    return err;
  };
  // Each field as the map's entry would hold it: a view of the field (written here by its op, which
  // writes what the view path writes), its nested form, or its ToM map.
  auto one = [&](const JsonMapForm::Layout& layout, const void* obj, const Added* extra, auto& self) -> Error {
    w.out_ += '{';
    for (size_t i = 0; i < layout.slots.size(); ++i) {
      const JsonMapForm::Layout::Slot& slot = layout.slots[i];
      w.out_ += i ? std::string_view(slot.key) : std::string_view(slot.key).substr(1);
      if (slot.added >= 0) {
        if (!extra || !*extra) {
          w.out_ += "null";
          continue;
        }
        if (Error err = (*extra)(static_cast<size_t>(slot.added))) return err;
        continue;
      }
      const FieldInfo& f = *slot.field;
      const void* addr = f.addr(obj);
      if (slot.nested) {
        if (Error err = self(*slot.nested, addr, nullptr, self)) return err;
        continue;
      }
      if (slot.viaToM) {
        auto [m, err] = ToM(Value::View(f.type, addr));
        if (err) return err;
        if (!w.Map(m.Data())) return failed();
        continue;
      }
      const Op op = static_cast<Op>(slot.op);
      if (op == Op::Generic || op == Op::Untyped || op == Op::Record) {
        if (!w.Value_(Value::View(f.type, addr))) return failed();
        continue;
      }
      if (!w.Write(op, f.type, addr)) return failed();
    }
    w.out_ += '}';
    return Error();
  };
  return one(*form.layout_, record, &added, one);
}

void JsonTextWriter::Finish() { s_->w.Finish(); }

namespace {

// Writes the value into the thread's scratch string, which stays grown (up to a chunk) between calls, and
// then into pooled chunks, and hands the filled buffer to `take`; a write within a write (the scratch
// is in use) gets a fresh string of its own. The writer's error, or what `take` gives.
template <class Take>
std::pair<std::string, Error> WriteScratch(const Value& v, Take take) {
  thread_local std::string scratch;
  thread_local bool busy = false;
  if (busy) {
    std::string out;
    Writer w(out);
    if (!w.Value_(v)) return {std::string(), Error(w.error)};
    w.Finish();
    return take(out);
  }
  struct Busy {
    Busy() { busy = true; }
    ~Busy() { busy = false; }
  } guard;
  Writer w(scratch, true);
  if (!w.Value_(v)) return {std::string(), Error(w.error)};
  return take(w.Out());
}

}  // namespace

std::pair<std::string, Error> JsonMarshal(const Value& v) {
  // The result is one copy of exactly its size.
  return WriteScratch(v, [](auto& written) -> std::pair<std::string, Error> {
    if constexpr (std::is_same_v<std::decay_t<decltype(written)>, std::string>) {
      return {std::move(written), Error()};
    } else {
      return {written.Take(), Error()};
    }
  });
}

Error JsonAppend(const Value& v, std::string* out) {
  // No string is made for the value: its text is appended from where it was written.
  return WriteScratch(v, [out](auto& written) -> std::pair<std::string, Error> {
           if constexpr (std::is_same_v<std::decay_t<decltype(written)>, std::string>) {
             out->append(written);
           } else {
             written.AppendTo(out);
           }
           return {std::string(), Error()};
         })
      .second;
}

std::string Jsonify(const Value& v) {
  auto [out, err] = JsonMarshal(v);
  if (err) return "{}";
  return std::move(out);
}

std::string JsonStringIndent(const Value& v, std::string_view) {
  auto [compact, err] = JsonMarshal(v);
  if (err) return "{}";
  std::string out;
  out.reserve(compact.size() * 2);
  Indent(compact, out);
  return out;
}

std::string Base64Encode(std::string_view in) {
  static const char* tbl = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((in.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    uint32_t n = (uint32_t(uint8_t(in[i])) << 16) | (uint32_t(uint8_t(in[i + 1])) << 8) | uint8_t(in[i + 2]);
    out += tbl[n >> 18];
    out += tbl[(n >> 12) & 63];
    out += tbl[(n >> 6) & 63];
    out += tbl[n & 63];
  }
  if (i + 1 == in.size()) {
    uint32_t n = uint32_t(uint8_t(in[i])) << 16;
    out += tbl[n >> 18];
    out += tbl[(n >> 12) & 63];
    out += "==";
  } else if (i + 2 == in.size()) {
    uint32_t n = (uint32_t(uint8_t(in[i])) << 16) | (uint32_t(uint8_t(in[i + 1])) << 8);
    out += tbl[n >> 18];
    out += tbl[(n >> 12) & 63];
    out += tbl[(n >> 6) & 63];
    out += '=';
  }
  return out;
}

bool Base64Decode(std::string_view in, std::string* out) {
  auto val = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  // Line breaks are ignored, as the standard decoder does.
  std::string clean;
  clean.reserve(in.size());
  for (char c : in)
    if (c != '\r' && c != '\n') clean += c;
  if (clean.size() % 4 != 0) return false;
  std::string res;
  res.reserve(clean.size() / 4 * 3);
  for (size_t i = 0; i < clean.size(); i += 4) {
    int a = val(clean[i]), b = val(clean[i + 1]);
    if (a < 0 || b < 0) return false;
    bool last = i + 4 == clean.size();
    char c3 = clean[i + 2], c4 = clean[i + 3];
    if (c3 == '=') {
      if (!last || c4 != '=') return false;
      if (b & 15) return false;
      res += static_cast<char>((a << 2) | (b >> 4));
      break;
    }
    int c = val(c3);
    if (c < 0) return false;
    if (c4 == '=') {
      if (!last || (c & 3)) return false;
      res += static_cast<char>((a << 2) | (b >> 4));
      res += static_cast<char>(((b & 15) << 4) | (c >> 2));
      break;
    }
    int d = val(c4);
    if (d < 0) return false;
    res += static_cast<char>((a << 2) | (b >> 4));
    res += static_cast<char>(((b & 15) << 4) | (c >> 2));
    res += static_cast<char>(((c & 3) << 6) | d);
  }
  *out = std::move(res);
  return true;
}

}  // namespace toolkit
