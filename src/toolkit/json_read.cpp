// The JSON reader: Boost.JSON's SAX parser builds untyped value trees; DecodeValue moves a tree into
// typed C++ objects by their descriptors.
#include <boost/json/basic_parser_impl.hpp>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <type_traits>

#include "toolkit/convert.h"
#include "toolkit/json.h"
#include "toolkit/map_data.h"
#include "toolkit/value_access.h"

namespace toolkit {

namespace {

constexpr uint64_t kExactInDouble = uint64_t(1) << 53;  // every integer up to this one is a double

// The double nearest to a number text (correct rounding); false when the text is no number or beyond the
// range of doubles. Texts too small for a double read as zero, as strtod reads them.
template <class F>
bool TextToFloating(std::string_view s, F* out) {
  const char* end = s.data() + s.size();
  auto [p, ec] = std::from_chars(s.data(), end, *out);
  if (p != end) return false;
  if (ec == std::errc()) return true;
  if (ec != std::errc::result_out_of_range) return false;
  std::string z(s);
  F f;
  if constexpr (std::is_same_v<F, float>) {
    f = std::strtof(z.c_str(), nullptr);
  } else {
    f = std::strtod(z.c_str(), nullptr);
  }
  if (std::isinf(f)) return false;
  *out = f;
  return true;
}

bool TextToDouble(std::string_view s, double* out) { return TextToFloating(s, out); }

// The same for a float32 field: rounded once, directly to float.
bool TextToFloat(std::string_view s, float* out) { return TextToFloating(s, out); }

bool ParseUint64(std::string_view s, uint64_t* out) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty() || s[0] == '-') return false;
  const char* end = s.data() + s.size();
  auto [p, ec] = std::from_chars(s.data(), end, *out);
  return ec == std::errc() && p == end;
}

// Whether an integer fits the C++ object behind a number type of kind k ("int" is a C++ int).
bool FitsSigned(int64_t n, Kind k) {
  switch (k) {
    case Kind::Int8: return n >= INT8_MIN && n <= INT8_MAX;
    case Kind::Int16: return n >= INT16_MIN && n <= INT16_MAX;
    case Kind::Int:
    case Kind::Int32: return n >= INT32_MIN && n <= INT32_MAX;
    default: return true;
  }
}
bool FitsUnsigned(uint64_t u, Kind k) {
  switch (k) {
    case Kind::Uint8: return u <= UINT8_MAX;
    case Kind::Uint16: return u <= UINT16_MAX;
    case Kind::Uint32: return u <= UINT32_MAX;
    default: return true;
  }
}

// Texts of one document are made in blocks: a text shares the ownership of its block, so the tree holds
// no heap part per short text, and a text kept after its tree is gone keeps at most its block (a few KB)
// alive. Long texts get a heap part of their own.
constexpr size_t kTextBlock = 128;
constexpr size_t kOwnHeapFrom = 64;
struct TextBlock {
  std::string s[kTextBlock];
};

class TreeBuilder {
 public:
  static constexpr std::size_t max_object_size = std::size_t(-1);
  static constexpr std::size_t max_array_size = std::size_t(-1);
  static constexpr std::size_t max_key_size = std::size_t(-1);
  static constexpr std::size_t max_string_size = std::size_t(-1);

  explicit TreeBuilder(bool numbersAsText) : numbersAsText_(numbersAsText) { frames_.reserve(16); }

  bool on_document_begin(boost::json::error_code&) { return true; }
  bool on_document_end(boost::json::error_code&) { return true; }
  bool on_object_begin(boost::json::error_code&) {
    frames_.push_back(Frame{true, entries_.size()});
    return true;
  }
  bool on_object_end(std::size_t, boost::json::error_code&) {
    size_t start = frames_.back().start;
    frames_.pop_back();
    auto d = std::make_shared<MapData>();
    d->Adopt(entries_.begin() + static_cast<ptrdiff_t>(start), entries_.end());
    entries_.resize(start);
    MapData* raw = d.get();
    return Emit(Value::Boxed(types::PlainMap(), raw, std::move(d)));
  }
  bool on_array_begin(boost::json::error_code&) {
    frames_.push_back(Frame{false, items_.size()});
    return true;
  }
  bool on_array_end(std::size_t, boost::json::error_code&) {
    size_t start = frames_.back().start;
    frames_.pop_back();
    List items;
    items.reserve(items_.size() - start);
    std::move(items_.begin() + static_cast<ptrdiff_t>(start), items_.end(), std::back_inserter(items));
    items_.resize(start);
    return Emit(Value::ListOf(types::List(), std::move(items)));
  }
  bool on_key_part(boost::json::string_view s, std::size_t, boost::json::error_code&) {
    buf_.append(s.data(), s.size());
    return true;
  }
  bool on_key(boost::json::string_view s, std::size_t, boost::json::error_code&) {
    entries_.emplace_back();
    std::string& key = entries_.back().key;
    if (buf_.empty()) {
      key.assign(s.data(), s.size());
    } else {
      buf_.append(s.data(), s.size());
      key = std::move(buf_);
      buf_.clear();
    }
    return true;
  }
  bool on_string_part(boost::json::string_view s, std::size_t, boost::json::error_code&) {
    buf_.append(s.data(), s.size());
    return true;
  }
  bool on_string(boost::json::string_view s, std::size_t, boost::json::error_code&) {
    return Emit(Text(types::String(), s));
  }
  bool on_number_part(boost::json::string_view s, boost::json::error_code&) {
    buf_.append(s.data(), s.size());
    return true;
  }
  bool on_int64(int64_t i, boost::json::string_view s, boost::json::error_code&) {
    if (numbersAsText_) return Emit(Text(types::NumberText(), s));
    std::string_view whole = Whole(s);
    uint64_t mag = i < 0 ? 0 - static_cast<uint64_t>(i) : static_cast<uint64_t>(i);
    return Float(i == 0 && whole[0] == '-' ? -0.0 : static_cast<double>(i), mag > kExactInDouble, whole);
  }
  bool on_uint64(uint64_t u, boost::json::string_view s, boost::json::error_code&) {
    if (numbersAsText_) return Emit(Text(types::NumberText(), s));
    return Float(static_cast<double>(u), u > kExactInDouble, Whole(s));
  }
  bool on_double(double, boost::json::string_view s, boost::json::error_code& ec) {
    if (numbersAsText_) return Emit(Text(types::NumberText(), s));
    std::string_view whole = Whole(s);
    double d;
    if (!TextToDouble(whole, &d)) {
      failure = "json: cannot unmarshal number " + std::string(whole) + " into Go value of type float64";
      ec = boost::json::error::exponent_overflow;
      return false;
    }
    // Integers beyond 64 bits come here too: their text tells integer fields that they do not fit.
    return Float(d, whole.find_first_of(".eE") == std::string_view::npos, whole);
  }
  bool on_bool(bool b, boost::json::error_code&) { return Emit(Value(b)); }
  bool on_null(boost::json::error_code&) { return Emit(Value()); }
  bool on_comment_part(boost::json::string_view, boost::json::error_code&) { return true; }
  bool on_comment(boost::json::string_view, boost::json::error_code&) { return true; }

  Value root;
  std::string failure;  // why the handler stopped the parse

 private:
  struct Frame {
    bool map;
    size_t start;  // the container's first element in entries_ or items_
  };

  // The whole text of a value that may have come in parts.
  std::string_view Whole(boost::json::string_view s) {
    if (buf_.empty()) return {s.data(), s.size()};
    buf_.append(s.data(), s.size());
    return buf_;
  }

  Value Text(const TypeInfo* type, boost::json::string_view s) {
    std::string_view whole = Whole(s);
    if (whole.empty()) {
      // Records answered in full are mostly empty texts: they all share one.
      static const std::shared_ptr<void>* empty = new std::shared_ptr<void>(std::make_shared<std::string>());
      buf_.clear();
      return Value::Boxed(type, nullptr, *empty);
    }
    if (whole.size() >= kOwnHeapFrom) {
      std::shared_ptr<std::string> own;
      if (buf_.empty()) {
        own = std::make_shared<std::string>(whole);
      } else {
        own = std::make_shared<std::string>(std::move(buf_));
        buf_.clear();
      }
      return Value::Boxed(type, nullptr, std::move(own));
    }
    // Short texts recur (small numbers, codes, states): a large document shares one copy of each recent one.
    Recent* recent = nullptr;
    if (whole.size() <= kShareUpTo && ++shortTexts_ > kShareAfter) {
      if (!recent_) recent_ = std::make_unique<Recent[]>(kRecent);
      recent = &recent_[std::hash<std::string_view>()(whole) & (kRecent - 1)];
      if (recent->type == type && recent->len == whole.size() && std::memcmp(recent->bytes, whole.data(), whole.size()) == 0) {
        buf_.clear();
        return Value::Boxed(type, nullptr, recent->text);
      }
    }
    if (!block_ || used_ == kTextBlock) {
      block_ = std::make_shared<TextBlock>();
      used_ = 0;
    }
    std::string* slot = &block_->s[used_++];
    slot->assign(whole);
    buf_.clear();
    std::shared_ptr<void> text(block_, slot);
    if (recent) {
      recent->type = type;
      recent->len = static_cast<uint8_t>(slot->size());
      std::memcpy(recent->bytes, slot->data(), slot->size());
      recent->text = text;
    }
    return Value::Boxed(type, nullptr, std::move(text));
  }

  // A number read as a double; an integer that a double does not hold exactly keeps its text beside it,
  // so that integer fields still receive it exactly.
  bool Float(double d, bool keepText, std::string_view whole) {
    Value v = keepText ? ValueAccess::FloatWithText(d, std::make_shared<std::string>(whole)) : Value(d);
    buf_.clear();
    return Emit(std::move(v));
  }

  bool Emit(Value v) {
    if (frames_.empty()) {
      root = std::move(v);
    } else if (frames_.back().map) {
      entries_.back().value = std::move(v);
    } else {
      items_.push_back(std::move(v));
    }
    return true;
  }

  bool numbersAsText_;
  std::string buf_;
  std::vector<Frame> frames_;
  std::vector<MapEntry> entries_;  // the entries of every open object, innermost last
  std::vector<Value> items_;       // the elements of every open array, innermost last
  std::shared_ptr<TextBlock> block_;
  size_t used_ = 0;

  // The texts recently made, by a hash of their bytes (a newer text takes the place of an older one).
  static constexpr size_t kShareUpTo = 15;   // texts held inside their std::string
  static constexpr size_t kShareAfter = 512;  // small documents do not pay for the table
  static constexpr size_t kRecent = 4096;
  struct Recent {
    const TypeInfo* type = nullptr;
    uint8_t len = 0;
    char bytes[kShareUpTo];  // the text itself, so that a look-up reads no other memory
    std::shared_ptr<void> text;
  };
  std::unique_ptr<Recent[]> recent_;
  size_t shortTexts_ = 0;
};

std::string What(const Value& v) {
  switch (v.Kind()) {
    case Kind::Bool: return "bool";
    case Kind::String: return v.GetSpecial() == Special::NumberText ? "number " + v.Str() : "string";
    case Kind::Slice: return "array";
    case Kind::Map: return "object";
    default:
      if (const std::string* text = ValueAccess::KeptText(v)) return "number " + *text;
      return v.IsNumber() ? "number" : "value";
  }
}

class Decoder {
 public:
  Error first;
  void Into(const Value& v, const TypeInfo* t, void* obj);

 private:
  void Fail(const Value& v, const TypeInfo* t) {
    if (!first) first = Error("json: cannot unmarshal " + What(v) + " into Go value of type " + t->name);
  }
  void Record(const Value& v, const TypeInfo* t, void* obj);
  bool Number(const Value& v, const TypeInfo* t, void* obj);
};

bool EqualFold(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Record members for decoding: JSON name and path through embedded records.
struct Member {
  std::string name;
  std::vector<const FieldInfo*> path;
  int depth;
};

void CollectMembers(const TypeInfo* t, std::vector<const FieldInfo*>& path, int depth, std::vector<Member>& out) {
  for (const auto& f : t->fields) {
    if (f.jsonSkip) continue;
    bool tagged = !f.tag.empty() && f.jsonName != f.name;
    if (f.embedded && !tagged) {
      const TypeInfo* et = f.type->kind == Kind::Ptr ? f.type->elem : f.type;
      if (et && et->kind == Kind::Struct && et->special == Special::None) {
        path.push_back(&f);
        CollectMembers(et, path, depth + 1, out);
        path.pop_back();
        continue;
      }
    }
    if (!f.isPublic) continue;
    Member m{f.jsonName, path, depth};
    m.path.push_back(&f);
    out.push_back(std::move(m));
  }
}

const std::vector<Member>& MembersOf(const TypeInfo* t) {
  std::call_once(t->decodePlanOnce, [t] {
    std::vector<const FieldInfo*> path;
    std::vector<Member> all;
    auto kept = std::make_shared<std::vector<Member>>();
    CollectMembers(t, path, 0, all);
    for (auto& m : all) {
      bool hidden = false;
      for (const auto& o : all)
        if (&o != &m && o.name == m.name && o.depth < m.depth) hidden = true;
      if (!hidden) kept->push_back(std::move(m));
    }
    t->decodePlan = kept;
  });
  return *static_cast<const std::vector<Member>*>(t->decodePlan.get());
}

// The member a key goes to: the one of that name, else the first whose name differs from it in case only.
const Member* FindMember(const std::vector<Member>& members, const std::string& key) {
  for (const auto& c : members)
    if (c.name == key) return &c;
  for (const auto& c : members)
    if (EqualFold(c.name, key)) return &c;
  return nullptr;
}

void Decoder::Record(const Value& v, const TypeInfo* t, void* obj) {
  if (!v.IsMap()) {
    Fail(v, t);
    return;
  }
  const auto& members = MembersOf(t);
  for (const auto& e : v.AsM().Entries()) {
    const Member* m = FindMember(members, e.key);
    if (!m) continue;
    void* addr = obj;
    for (size_t i = 0; i < m->path.size(); ++i) {
      const FieldInfo* f = m->path[i];
      addr = f->mutAddr(addr);
      if (i + 1 < m->path.size() && f->type->kind == Kind::Ptr) {
        void* target = const_cast<void*>(f->type->deref(addr));
        addr = target ? target : f->type->alloc(addr);
      }
    }
    const FieldInfo* f = m->path.back();
    if (f->asString && e.value.Kind() == Kind::String && f->type->kind != Kind::String) {
      auto [inner, err] = ParseJson(e.value.Str());
      if (err) {
        if (!first) first = Error("json: invalid use of ,string struct tag, trying to unmarshal \"" + e.value.Str() +
                                  "\" into " + f->type->name);
        continue;
      }
      Into(inner, f->type, addr);
      continue;
    }
    Into(e.value, f->type, addr);
  }
}

// Numbers go into number fields exactly: integer texts as 64-bit integers, other texts correctly rounded to
// the field's float width; a number the field cannot hold (a fraction into an integer, 300 into an int8,
// 1e400 anywhere) is refused rather than cut.
bool Decoder::Number(const Value& v, const TypeInfo* t, void* obj) {
  Kind k = t->kind;
  bool isSigned = IsSignedKind(k) || t->special == Special::Duration;
  const std::string* text = v.GetSpecial() == Special::NumberText ? &v.Str() : ValueAccess::KeptText(v);
  if (text) {
    const std::string& s = *text;
    if (k == Kind::Float32) {
      float f;
      return TextToFloat(s, &f) && t->assign(obj, Value(f));
    }
    if (k == Kind::Float64) {
      double d;
      return TextToDouble(s, &d) && t->assign(obj, Value(d));
    }
    if (isSigned) {
      int64_t n;
      return ParseInt64(s, &n) && FitsSigned(n, k) && t->assign(obj, Value::Int64(n));
    }
    if (IsUnsignedKind(k)) {
      uint64_t u;
      return ParseUint64(s, &u) && FitsUnsigned(u, k) && t->assign(obj, Value(static_cast<unsigned long long>(u)));
    }
    return false;
  }
  if (!v.IsNumber()) return false;
  Kind from = v.Kind();
  if (isSigned) {
    int64_t n;
    if (IsFloatKind(from)) {
      double d = v.Float();
      if (d != std::trunc(d) || !(d >= -0x1p63 && d < 0x1p63)) return false;
      n = static_cast<int64_t>(d);
    } else if (IsUnsignedKind(from)) {
      if (v.Uint() > uint64_t(INT64_MAX)) return false;
      n = static_cast<int64_t>(v.Uint());
    } else {
      n = v.Int();
    }
    return FitsSigned(n, k) && t->assign(obj, Value::Int64(n));
  }
  if (IsUnsignedKind(k)) {
    uint64_t u;
    if (IsFloatKind(from)) {
      double d = v.Float();
      if (d != std::trunc(d) || !(d >= 0 && d < 0x1p64)) return false;
      u = static_cast<uint64_t>(d);
    } else if (IsSignedKind(from)) {
      if (v.Int() < 0) return false;
      u = static_cast<uint64_t>(v.Int());
    } else {
      u = v.Uint();
    }
    return FitsUnsigned(u, k) && t->assign(obj, Value(static_cast<unsigned long long>(u)));
  }
  if (k == Kind::Float32 && std::isfinite(v.Float()) && std::isinf(static_cast<float>(v.Float()))) return false;
  return t->assign(obj, v);
}

void Decoder::Into(const Value& v, const TypeInfo* t, void* obj) {
  Kind k = t->kind;
  if (v.IsAbsent()) {
    // null: leaves records, numbers, texts and booleans; clears lists, maps, pointers and untyped slots.
    if (k == Kind::Slice || k == Kind::Map || k == Kind::Ptr || k == Kind::Interface) t->assign(obj, Value());
    return;
  }
  switch (t->special) {
    case Special::Time: {
      if (v.IsTime()) {
        t->assign(obj, v);
        return;
      }
      Time tm;
      if (v.Kind() != Kind::String || v.GetSpecial() == Special::NumberText) {
        Fail(v, t);
        return;
      }
      if (!Time::ParseRFC3339(v.Str(), &tm)) {
        if (!first) first = Error("parsing time \"" + v.Str() + "\" as \"2006-01-02T15:04:05Z07:00\": cannot parse");
        return;
      }
      t->assign(obj, Value(tm));
      return;
    }
    case Special::ObjectId:
      if (!t->assign(obj, v)) {
        if (!first) first = Error("invalid ObjectId in JSON: " + Jsonify(v));
      }
      return;
    case Special::Bytes: {
      if (v.GetSpecial() == Special::Bytes) {
        t->assign(obj, v);
        return;
      }
      if (v.Kind() != Kind::String) {
        Fail(v, t);
        return;
      }
      std::string raw;
      if (!Base64Decode(v.Str(), &raw)) {
        if (!first) first = Error("illegal base64 data in JSON input");
        return;
      }
      t->assign(obj, Value::Bytes(std::move(raw)));
      return;
    }
    case Special::M: {
      if (!v.IsMap()) {
        Fail(v, t);
        return;
      }
      M* target = static_cast<M*>(obj);
      if (target->IsNil()) *target = M();
      for (const auto& e : v.AsM().Entries()) target->Set(e.key, e.value);
      return;
    }
    case Special::Duration:
      if (!Number(v, t, obj)) Fail(v, t);
      return;
    default: break;
  }
  switch (k) {
    case Kind::Interface: t->assign(obj, v); return;
    case Kind::Bool:
      if (v.Kind() != Kind::Bool) Fail(v, t);
      else t->assign(obj, v);
      return;
    case Kind::String:
      if (v.Kind() != Kind::String || v.GetSpecial() == Special::NumberText) Fail(v, t);
      else t->assign(obj, v);
      return;
    case Kind::Struct:
      if (v.IsRecord() && v.Type() == t) {
        t->assign(obj, v);
        return;
      }
      Record(v, t, obj);
      return;
    case Kind::Slice: {
      if (!v.IsList() || !t->resize) {
        Fail(v, t);
        return;
      }
      const auto& items = v.Items();
      t->resize(obj, 0);
      t->resize(obj, items.size());
      for (size_t i = 0; i < items.size(); ++i) Into(items[i], t->elem, t->mutAt(obj, i));
      return;
    }
    case Kind::Map: {
      if (!v.IsMap() || !t->slot) {
        Fail(v, t);
        return;
      }
      for (const auto& e : v.AsM().Entries()) Into(e.value, t->elem, t->slot(obj, e.key));
      return;
    }
    case Kind::Ptr: {
      if (!t->deref) {
        Fail(v, t);
        return;
      }
      void* target = const_cast<void*>(t->deref(obj));
      if (!target) target = t->alloc(obj);
      Into(v, t->elem, target);
      return;
    }
    default:
      if (IsSignedKind(k) || IsUnsignedKind(k) || IsFloatKind(k)) {
        if (!Number(v, t, obj)) Fail(v, t);
        return;
      }
      Fail(v, t);
  }
}

}  // namespace

std::pair<Value, Error> ParseJson(std::string_view text, JsonReadOptions opt) {
  size_t start = 0;
  while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start]))) ++start;
  if (start == text.size()) return {Value(), Error("unexpected end of JSON input")};
  boost::json::parse_options po;
  po.max_depth = kMaxJsonDepth;
  po.allow_invalid_utf8 = true;
  boost::json::basic_parser<TreeBuilder> p(po, opt.numbersAsText);
  boost::json::error_code ec;
  p.write_some(false, text.data(), text.size(), ec);
  if (!p.handler().failure.empty()) return {Value(), Error(std::move(p.handler().failure))};
  if (ec) {
    if (ec == boost::json::error::incomplete) return {Value(), Error("unexpected end of JSON input")};
    if (ec == boost::json::error::too_deep) return {Value(), Error(kJsonTooDeep)};
    return {Value(), Error("invalid JSON: " + ec.message())};
  }
  return {std::move(p.handler().root), Error()};
}

Error DecodeValue(const Value& tree, const TypeInfo* type, void* obj) {
  Decoder d;
  d.Into(tree, type, obj);
  return d.first;
}

Error UnjsonInto(std::string_view text, const TypeInfo* type, void* obj, JsonReadOptions opt) {
  auto [tree, err] = ParseJson(text, opt);
  if (err) return err;
  return DecodeValue(tree, type, obj);
}

namespace {

// Whether a text is valid UTF-8 (which JSON writes and reads back byte for byte).
bool ValidUtf8(std::string_view s) {
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    // Eight bytes below 0x80 at a time.
    while (i + 8 <= n) {
      uint64_t x;
      std::memcpy(&x, s.data() + i, 8);
      if (x & 0x8080808080808080ull) break;
      i += 8;
    }
    if (i >= n) break;
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    int len = 0;
    uint32_t v = 0;
    if ((c & 0xE0) == 0xC0) len = 2, v = c & 0x1F;
    else if ((c & 0xF0) == 0xE0) len = 3, v = c & 0x0F;
    else if ((c & 0xF8) == 0xF0) len = 4, v = c & 0x07;
    if (len == 0 || i + static_cast<size_t>(len) > n) return false;
    for (int j = 1; j < len; ++j) {
      const unsigned char cc = static_cast<unsigned char>(s[i + static_cast<size_t>(j)]);
      if ((cc & 0xC0) != 0x80) return false;
      v = (v << 6) | (cc & 0x3F);
    }
    if ((len == 2 && v < 0x80) || (len == 3 && v < 0x800) || (len == 4 && v < 0x10000) || (v >= 0xD800 && v <= 0xDFFF) ||
        v > 0x10FFFF)
      return false;
    i += static_cast<size_t>(len);
  }
  return true;
}

// A time as JSON gives it back: written in RFC 3339 and read again (the instant to the nanosecond, the
// offset in whole minutes, no zone name but "UTC"); false when JSON cannot write it or reads it otherwise.
bool TimeThroughJson(const Time& tm, Time* out) {
  const int y = tm.Year();
  if (y < 0 || y > 9999) return false;
  char buf[Time::kRFC3339NanoRoom];
  const size_t n = tm.FormatRFC3339Nano(buf);
  return Time::ParseRFC3339(std::string_view(buf, n), out) && out->Equal(tm);
}

// Whether JSON writes the value of a key that no field takes without failing and reads it as valid JSON.
bool PlainScalar(const Value& v) {
  if (v.IsAbsent()) return true;
  switch (v.GetSpecial()) {
    case Special::None: break;
    case Special::Time: {
      const int y = v.AsTime().Year();
      return y >= 0 && y <= 9999;
    }
    case Special::ObjectId: return true;
    default: return false;
  }
  const Kind k = v.Kind();
  if (k == Kind::Float64) return std::isfinite(v.Float());
  return k == Kind::Bool || k == Kind::String || IsSignedKind(k) || IsUnsignedKind(k);
}

// One field the map gives a value, as the JSON text would give it.
struct DirectPut {
  void* addr;
  const TypeInfo* type;
  Value value;
};

// The value the field receives from the map's value through JSON, or false when this reading does not
// cover the pair (then the whole map goes through JSON).
bool DirectValue(const Value& v, const FieldInfo& f, Value* out) {
  const TypeInfo* t = f.type;
  if (f.asString) return false;
  const Kind k = t->kind;
  if (v.IsAbsent()) {
    // null leaves texts, numbers, booleans and times as they are.
    if (k == Kind::Slice || k == Kind::Map || k == Kind::Ptr || k == Kind::Interface) return false;
    *out = Value();
    return t->special == Special::None || t->special == Special::Time;
  }
  if (t->special == Special::Time) {
    Time tm;
    if (!v.IsTime() || !TimeThroughJson(v.AsTime(), &tm)) return false;
    *out = Value(tm);
    return true;
  }
  if (t->special != Special::None || v.GetSpecial() != Special::None) return false;
  const Kind from = v.Kind();
  switch (k) {
    case Kind::String:
      if (v.Type() != types::String() || !ValidUtf8(v.Str())) return false;
      *out = v;
      return true;
    case Kind::Bool:
      if (from != Kind::Bool) return false;
      *out = Value(v.Bool());
      return true;
    case Kind::Float64:
      // The shortest text of a double reads back as that double; an integer's digits read as the double
      // nearest to it, which the conversion gives too.
      if (from == Kind::Float64) {
        if (!std::isfinite(v.Float())) return false;
        *out = Value(v.Float());
      } else if (IsSignedKind(from)) {
        *out = Value(static_cast<double>(v.Int()));
      } else if (IsUnsignedKind(from)) {
        *out = Value(static_cast<double>(v.Uint()));
      } else {
        return false;
      }
      return true;
    default:
      if (IsSignedKind(k)) {
        int64_t n;
        if (IsSignedKind(from)) {
          n = v.Int();
        } else if (IsUnsignedKind(from) && v.Uint() <= uint64_t(INT64_MAX)) {
          n = static_cast<int64_t>(v.Uint());
        } else {
          return false;
        }
        if (!FitsSigned(n, k)) return false;
        *out = Value::Int64(n);
        return true;
      }
      return false;
  }
}

}  // namespace

Error MapIntoRecord(const M& from, const TypeInfo* type, void* obj) {
  auto throughJson = [&] { return UnjsonInto(Jsonify(Value(from)), type, obj); };
  if (from.IsNil() || type->kind != Kind::Struct || type->special != Special::None) return throughJson();
  const auto& members = MembersOf(type);
  const auto& entries = from.Entries();
  // Every value is looked at before any field is set: a map this reading does not cover is read through
  // JSON from the record as it was.
  std::vector<DirectPut> puts;
  puts.reserve(entries.size());
  uint64_t seenSmall = 0;
  std::vector<bool> seenLarge;
  if (members.size() > 64) seenLarge.resize(members.size());
  for (const auto& e : entries) {
    const Member* m = FindMember(members, e.key);
    if (!m) {
      if (!PlainScalar(e.value)) return throughJson();
      continue;
    }
    if (m->path.size() != 1) return throughJson();
    // Two keys of one field: JSON gives the field the value of the last key in byte order.
    const size_t at = static_cast<size_t>(m - members.data());
    if (members.size() > 64) {
      if (seenLarge[at]) return throughJson();
      seenLarge[at] = true;
    } else {
      if (seenSmall & (uint64_t(1) << at)) return throughJson();
      seenSmall |= uint64_t(1) << at;
    }
    const FieldInfo* f = m->path.back();
    DirectPut put{f->mutAddr(obj), f->type, Value()};
    if (!DirectValue(e.value, *f, &put.value)) return throughJson();
    puts.push_back(std::move(put));
  }
  // A field that refuses its value sends the map through JSON; the fields set before it hold what JSON
  // sets them to again, so the record ends as the trip through JSON leaves it.
  for (const DirectPut& p : puts)
    if (!p.value.IsAbsent() && !p.type->assign(p.addr, p.value)) return throughJson();
  return Error();
}

}  // namespace toolkit
