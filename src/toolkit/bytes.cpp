/*
 * Converts values to bytes and back, either as JSON or in a tagged binary form defined here. For
 * the binary form, Encoder walks a value recursively and appends a tag and payload for each node;
 * ByteReader rebuilds a generic value tree, which DecodeValue then fits to the target type. Writer
 * and reader must change together, because the order of the parts is the only framing. Both keep
 * an error in err and do no further nodes after it, so the entry points check it once at the end.
 * A process-wide registry of type names is consulted when a struct sits in an untyped slot.
 */
#include "toolkit/bytes.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/map_data.h"

namespace toolkit {

namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  // The lambda takes unsigned char because std::tolower is undefined for the negative values a
  // plain char can hold.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

struct Registry {
  std::mutex mu;
  std::vector<std::string> names;
  std::unordered_map<std::string, const TypeInfo*> types;
};
// Created once, thread-safely, and not deleted, so it stays usable while other static objects are
// being destroyed. It takes no lock itself; callers hold mu while touching the contents.
Registry& Reg() {
  static Registry* r = [] {
    auto* reg = new Registry;
    reg->names.push_back("");  // the package registers a reference to an empty M first
    return reg;
  }();
  return *r;
}

// Binary layout: one tag byte, then the payload. Integers are little-endian 8-byte words; texts carry
// a length word. Named types carry their type text so untyped slots decode to the same type.
enum Tag : uint8_t {
  // The written number is the position in this list, from kAbsent as 0 to kPtr as 17, so inserting
  // a tag in the middle renumbers those after it.
  kAbsent = 0, kBool, kInt, kUint, kFloat, kString, kBytes, kTime, kList, kMap, kRecord, kNumberText, kObjectId,
  kDuration, kNilList, kNilMap, kNilPtr, kPtr
};

// Lowest byte first: 258 (0x0102) becomes 02 01 followed by six zero bytes.
void PutWord(std::string& out, uint64_t w) {
  for (int i = 0; i < 8; ++i) out += static_cast<char>(w >> (8 * i));
}
void PutText(std::string& out, std::string_view s) {
  PutWord(out, s.size());
  out.append(s);
}

class Encoder {
 public:
  std::string out;
  Error err;
  // The untyped flag says that the slot holding the value is an interface slot; it matters for
  // structs, which must then be registered.
  void Put(const Value& v, bool untyped);
  void PutTyped(const TypeInfo* t, const void* obj, bool untyped);
};

void Encoder::Put(const Value& v, bool untyped) {
  if (err) return;
  const TypeInfo* t = v.Type();
  if (!t) {
    out += char(kAbsent);
    return;
  }
  // Special types are matched first and return, so those listed here do not reach the tests by
  // kind below.
  switch (t->special) {
    case Special::Time: {
      out += char(kTime);
      const Time& tm = v.AsTime();
      PutWord(out, static_cast<uint64_t>(tm.UnixSec()));
      PutWord(out, static_cast<uint64_t>(tm.Nanos()));
      // A negative offset survives the unsigned word: -3600 is written as 2^64 - 3600, and the
      // reader's casts turn it back into -3600.
      PutWord(out, static_cast<uint64_t>(static_cast<int64_t>(tm.Offset())));
      PutText(out, tm.Abbr());
      return;
    }
    case Special::Duration: out += char(kDuration); PutWord(out, static_cast<uint64_t>(v.AsDuration().ns)); return;
    case Special::ObjectId: {
      out += char(kObjectId);
      auto b = v.AsObjectId().Bytes();
      out.append(reinterpret_cast<const char*>(b.data()), 12);
      return;
    }
    case Special::NumberText: out += char(kNumberText); PutText(out, v.Str()); return;
    case Special::Bytes: out += char(kBytes); PutText(out, v.Str()); return;
    // An error is written as a plain string holding its text, so it reads back as a string.
    case Special::Error: out += char(kString); PutText(out, "string"); PutText(out, v.Str()); return;
    default: break;
  }
  Kind k = t->kind;
  if (k == Kind::Bool) {
    out += char(kBool);
    out += v.Bool() ? char(1) : char(0);
  } else if (IsSignedKind(k)) {
    // An int of value 5 takes 20 bytes: the tag, a length word and the three letters of its type
    // name, then the value word.
    out += char(kInt);
    PutText(out, t->name);
    PutWord(out, static_cast<uint64_t>(v.Int()));
  } else if (IsUnsignedKind(k)) {
    out += char(kUint);
    PutText(out, t->name);
    PutWord(out, v.Uint());
  } else if (IsFloatKind(k)) {
    out += char(kFloat);
    PutText(out, t->name);
    // Floats of either width are written as the bits of a double. Widening a float32 loses
    // nothing, and the reader narrows it again by the type name.
    double f = v.Float();
    uint64_t w;
    std::memcpy(&w, &f, 8);
    PutWord(out, w);
  } else if (k == Kind::String) {
    out += char(kString);
    PutText(out, t->name);
    PutText(out, v.Str());
  } else if (k == Kind::Slice) {
    // Nil has its own tag so that it reads back as nil and not as an empty list; the element type
    // is not kept.
    if (v.IsNil()) {
      out += char(kNilList);
      return;
    }
    out += char(kList);
    PutText(out, t->name);
    const auto& items = v.Items();
    PutWord(out, items.size());
    bool elemUntyped = t->elem == types::Interface();
    for (const auto& it : items) Put(it, elemUntyped);
  } else if (k == Kind::Map) {
    if (v.IsNil()) {
      out += char(kNilMap);
      return;
    }
    out += char(kMap);
    PutText(out, t->name);
    M m = v.AsM();
    PutWord(out, m.Len());
    bool elemUntyped = t->elem == types::Interface();
    for (const auto& e : m.Entries()) {
      PutText(out, e.key);
      Put(e.value, elemUntyped);
    }
  } else if (k == Kind::Struct) {
    if (untyped) {
      // The lock ends with this block, before PutTyped recurses into the fields: a nested struct
      // in an untyped slot comes through here again, and std::mutex cannot be locked twice by one
      // thread.
      std::lock_guard<std::mutex> lock(Reg().mu);
      if (std::find(Reg().names.begin(), Reg().names.end(), t->local) == Reg().names.end()) {
        err = Error("gob: type not registered for interface: " + t->name);
        return;
      }
    }
    PutTyped(t, v.Addr(), untyped);
  } else if (k == Kind::Ptr) {
    if (v.IsNil()) {
      out += char(kNilPtr);
      return;
    }
    out += char(kPtr);
    PutText(out, t->name);
    Put(v.Deref(), false);
  } else {
    err = Error("gob: type " + t->name + " has no exported fields");
  }
}

void Encoder::PutTyped(const TypeInfo* t, const void* obj, bool) {
  out += char(kRecord);
  PutText(out, t->name);
  // The reader needs the field count before the fields, so they are counted first. Both loops must
  // select the same fields, public or embedded, or the reader would lose its place.
  size_t count = 0;
  for (const auto& f : t->fields)
    if (f.isPublic || f.embedded) ++count;
  PutWord(out, count);
  for (const auto& f : t->fields) {
    if (!f.isPublic && !f.embedded) continue;
    PutText(out, f.name);
    Put(Value::View(f.type, f.addr(obj)), f.type == types::Interface());
  }
}

// A read that fails sets err and yields zero or empty, so a caller may read several parts in a row
// and check afterwards.
class ByteReader {
 public:
  explicit ByteReader(std::string_view in) : in_(in) {}
  Error err;
  Value Get();

 private:
  bool Need(size_t n) {
    if (pos_ + n > in_.size()) {
      if (!err) err = Error("gob: unexpected EOF");
      return false;
    }
    return true;
  }
  uint64_t Word() {
    if (!Need(8)) return 0;
    uint64_t w = 0;
    // The cast to uint8_t keeps a byte such as 0xFF at 255; as a signed char it would extend to
    // ones across the higher bytes.
    for (int i = 0; i < 8; ++i) w |= uint64_t(static_cast<uint8_t>(in_[pos_ + i])) << (8 * i);
    pos_ += 8;
    return w;
  }
  std::string Text() {
    uint64_t n = Word();
    if (err || !Need(n)) return std::string();
    std::string s(in_.substr(pos_, n));
    pos_ += n;
    return s;
  }
  std::string_view in_;
  size_t pos_ = 0;
  int depth_ = 0;
};

const TypeInfo* ScalarType(const std::string& name) {
  static const std::unordered_map<std::string, const TypeInfo* (*)()> tbl = {
      {"int", types::Int},       {"int8", types::Int8},       {"int16", types::Int16},   {"int32", types::Int32},
      {"int64", types::Int64},   {"uint", types::Uint},       {"uint8", types::Uint8},   {"uint16", types::Uint16},
      {"uint32", types::Uint32}, {"uint64", types::Uint64},   {"float32", types::Float32},
      {"float64", types::Float64}, {"string", types::String}};
  auto it = tbl.find(name);
  return it == tbl.end() ? nullptr : it->second();
}

Value ByteReader::Get() {
  if (err || !Need(1)) return Value();
  // Lists, maps and pointers recurse through Get, so the limit protects the stack: 1000 nested
  // levels are read, the 1001st is an error. The guard below takes the level off again at every
  // later return.
  if (++depth_ > 1000) {
    err = Error("gob: nesting too deep");
    return Value();
  }
  struct Guard {
    int& d;
    ~Guard() { --d; }
  } guard{depth_};
  uint8_t tag = static_cast<uint8_t>(in_[pos_++]);
  switch (tag) {
    case kAbsent: return Value();
    case kBool:
      if (!Need(1)) return Value();
      return Value(in_[pos_++] != 0);
    case kInt: {
      std::string name = Text();
      int64_t i = static_cast<int64_t>(Word());
      // The width comes back from the type name: "int16" with 300 gives an Int16 of 300. A name
      // missing from the table, such as that of a named integer type, gives an Int64.
      const TypeInfo* t = ScalarType(name);
      Value v = Value::Int64(i);
      if (t && t != types::Int64()) {
        if (name == "int") return Value(static_cast<int>(i));
        Value out;
        if (name == "int8") return Value::Int8(i);
        if (name == "int16") return Value::Int16(i);
        if (name == "int32") return Value::Int32(i);
      }
      return v;
    }
    case kUint: {
      std::string name = Text();
      uint64_t u = Word();
      if (name == "uint8") return Value::Uint8(u);
      if (name == "uint16") return Value(static_cast<unsigned short>(u));
      if (name == "uint32") return Value(static_cast<unsigned int>(u));
      if (name == "uint") return Value::Uint(u);
      return Value(static_cast<unsigned long>(u));
    }
    case kFloat: {
      std::string name = Text();
      uint64_t w = Word();
      double f;
      std::memcpy(&f, &w, 8);
      return name == "float32" ? Value(static_cast<float>(f)) : Value(f);
    }
    case kString: {
      // The type name is read only to step over it; a named string type comes back as a plain
      // string.
      Text();
      return Value(Text());
    }
    case kNumberText: return Value::NumberText(Text());
    case kBytes: return Value::Bytes(Text());
    case kTime: {
      // The parts are read into locals in the order they were written, because C++ does not fix
      // the order in which function arguments are evaluated.
      int64_t sec = static_cast<int64_t>(Word());
      int64_t nsec = static_cast<int64_t>(Word());
      int offset = static_cast<int>(static_cast<int64_t>(Word()));
      std::string abbr = Text();
      return Value(Time::Unix(sec, nsec).In(offset, abbr));
    }
    case kDuration: return Value(Duration{static_cast<int64_t>(Word())});
    case kObjectId: {
      if (!Need(12)) return Value();
      ObjectId id = ObjectId::FromBytes(reinterpret_cast<const uint8_t*>(in_.data() + pos_));
      pos_ += 12;
      return Value(id);
    }
    case kNilList: return Value::NilOf(types::List());
    case kNilMap: return Value::NilOf(types::PlainMap());
    case kNilPtr: return Value();
    case kList: {
      Text();
      uint64_t n = Word();
      // Each element takes at least its tag byte, so a count larger than the whole input cannot be
      // right. Testing it before reserve keeps a damaged count of, say, 2^60 from asking for that
      // much memory.
      if (err || n > in_.size()) {
        if (!err) err = Error("gob: list length out of range");
        return Value();
      }
      List items;
      items.reserve(n);
      for (uint64_t i = 0; i < n && !err; ++i) items.push_back(Get());
      return Value(std::move(items));
    }
    case kMap:
    case kRecord: {
      // Maps and records share one layout of name, count and key-value pairs. A record comes back
      // as a plain map keyed by field name, and DecodeValue is left to fit it to a struct.
      std::string name = Text();
      uint64_t n = Word();
      if (err || n > in_.size()) {
        if (!err) err = Error("gob: map length out of range");
        return Value();
      }
      M m;
      for (uint64_t i = 0; i < n && !err; ++i) {
        // The key needs its own statement: with both reads inside the Set call, the value could be
        // read before the key.
        std::string key = Text();
        m.Set(key, Get());
      }
      if (tag == kMap && name == "toolkit.M") return Value(m);
      return Value::PlainMap(m);
    }
    case kPtr: {
      // The pointer layer is dropped here: the name is skipped and the value pointed to is
      // returned in its place.
      Text();
      return Get();
    }
    default: err = Error("gob: unknown type tag"); return Value();
  }
}

}  // namespace

void RegisterGobObject(const Value& v) {
  const TypeInfo* t = v.Type();
  std::string name = t ? t->local : "";
  Registry& r = Reg();
  std::lock_guard<std::mutex> lock(r.mu);
  // The first registration of a name wins and repeats are ignored. The name must be the same
  // t->local that Encoder::Put looks up, and a value without a type matches the empty name already
  // present.
  if (std::find(r.names.begin(), r.names.end(), name) != r.names.end()) return;
  r.names.push_back(name);
  r.types[name] = t;
}

std::pair<std::string, Error> EncodeByte(const Value& v) {
  Encoder e;
  e.Put(v, false);
  // On failure the bytes written so far are returned beside the error; ToBytesWithError discards
  // them.
  if (e.err) return {e.out, e.err};
  return {std::move(e.out), Error()};
}

Error DecodeByteInto(std::string_view bytes, const TypeInfo* type, void* target) {
  if (bytes.empty()) return Error("EOF");
  ByteReader r(bytes);
  // The whole tree is read before DecodeValue runs, so bytes that fail to parse leave the target
  // untouched.
  Value tree = r.Get();
  if (r.err) return r.err;
  return DecodeValue(tree, type, target);
}

std::pair<std::string, Error> ToBytesWithError(const Value& v, std::string_view encoderId) {
  std::string id = Lower(encoderId);
  if (id.empty()) id = "json";
  if (id == "json") return {Jsonify(v), Error()};
  if (id == "gob") {
    auto [bytes, err] = EncodeByte(v);
    if (err) return {std::string(), Error(err.Text())};
    return {std::move(bytes), Error()};
  }
  return {std::string(), Error("Invalid encoderId method")};
}

std::string ToBytes(const Value& v, std::string_view encoderId) {
  auto [bytes, err] = ToBytesWithError(v, encoderId);
  if (err) return std::string();
  // A structured binding is not moved implicitly on return, so without std::move the bytes would
  // be copied.
  return std::move(bytes);
}

Error FromBytesInto(std::string_view bytes, std::string_view decoderId, const TypeInfo* type, void* target) {
  std::string id = Lower(decoderId);
  if (id.empty() || id == "json") return UnjsonInto(bytes, type, target);
  return DecodeByteInto(bytes, type, target);
}

Error SerdeInto(const Value& source, const TypeInfo* type, void* target, std::string_view encoderId) {
  Value src = source.IsPointer() ? source.Deref() : source;
  Kind k = src.Kind();
  if (src.Type() && src.Type()->name == type->name && k != Kind::Map && k != Kind::Slice && type->assign)
    type->assign(target, src);
  auto [bytes, err] = ToBytesWithError(source, encoderId);
  // Empty bytes serve as the failure test, since ToBytesWithError returns none with each of its
  // errors.
  if (bytes.empty()) return Error("toolkit.Serde: Serialization Fail " + err.Text());
  Error derr = FromBytesInto(bytes, encoderId, type, target);
  if (derr) return Error("toolkit.Serde: Deserialization fail " + derr.Text());
  return Error();
}

bool IsFileExist(const std::string& path) {
  struct stat st;
  // stat follows symbolic links, so a dangling link counts as missing, while a directory counts as
  // existing.
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace toolkit
