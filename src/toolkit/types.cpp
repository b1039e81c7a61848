/*
 * Builds the run-time descriptors that let generic code read and write C++ objects through untyped
 * pointers. Each is a heap TypeInfo that is never freed and is shared by pointer. Built-in types
 * keep theirs in function-local statics, structs go through RecordSlot::Build, and lists, pointers
 * and maps composed at run time come from a cache keyed by name. In a bound descriptor, view turns
 * an object into a Value, assign writes a Value back or returns false, and make creates a default
 * object.
 */
#include "toolkit/types.h"

#include <cctype>
#include <mutex>
#include <unordered_map>

#include "toolkit/m.h"
#include "toolkit/map_data.h"
#include "toolkit/record.h"
#include "toolkit/tag.h"

namespace toolkit {

// Indexed by the numeric value of Kind with no range check, so the table's order must follow the
// enum exactly.
const char* KindName(Kind k) {
  static const char* names[] = {"invalid", "bool",      "int",    "int8",    "int16",  "int32",  "int64",
                                "uint",    "uint8",     "uint16", "uint32",  "uint64", "uintptr", "float32",
                                "float64", "complex64", "complex128", "array", "chan",   "func",   "interface",
                                "map",     "ptr",       "slice",  "string",  "struct", "unsafe.Pointer"};
  return names[static_cast<int>(k)];
}

// Direct fields win, so an outer field hides an embedded struct's field of the same name. Embedded
// structs are then searched depth first in declaration order; an embedded field is not found under
// its own name, and one embedded by pointer is not searched.
const FieldInfo* TypeInfo::FieldByName(const std::string& n) const {
  for (const auto& f : fields)
    if (!f.embedded && f.name == n) return &f;
  for (const auto& f : fields)
    if (f.embedded && f.type && f.type->kind == Kind::Struct)
      if (const FieldInfo* inner = f.type->FieldByName(n)) return inner;
  return nullptr;
}

namespace {

TypeInfo* NewType(Kind kind, std::string name, Special special = Special::None) {
  auto* t = new TypeInfo;
  t->kind = kind;
  t->name = std::move(name);
  t->special = special;
  // Only a plain dotted name is split, at its last dot: "time.Time" gives pkg "time" and local
  // "Time". Composite names such as "*errors.errorString" or "[]time.Time", and names with a
  // space, get neither part.
  auto dot = t->name.rfind('.');
  if (dot != std::string::npos && t->name.find('[') == std::string::npos && t->name[0] != '*' &&
      t->name.find(' ') == std::string::npos) {
    t->pkg = t->name.substr(0, dot);
    t->local = t->name.substr(dot + 1);
  }
  return t;
}

// Binding of a C++ arithmetic type held inline.
template <class C>
void BindNumber(TypeInfo* t) {
  t->view = [](const void* obj, const std::shared_ptr<void>&) -> Value {
    C c = *static_cast<const C*>(obj);
    if constexpr (std::is_same_v<C, bool>) {
      return Value(c);
    } else if constexpr (std::is_floating_point_v<C>) {
      return Value(c);
    } else {
      return Value(c);
    }
  };
  // A number accepts any integer or float kind and converts it with static_cast, so 2.9 assigned
  // to an int stores 2. A bool takes only a bool: 1 is refused, not read as true. A refused value
  // leaves the object unchanged.
  t->assign = [](void* obj, const Value& v) -> bool {
    C& c = *static_cast<C*>(obj);
    Kind k = v.Kind();
    if constexpr (std::is_same_v<C, bool>) {
      if (k != Kind::Bool) return false;
      c = v.Bool();
      return true;
    } else {
      if (IsSignedKind(k))
        c = static_cast<C>(v.Int());
      else if (IsUnsignedKind(k))
        c = static_cast<C>(v.Uint());
      else if (IsFloatKind(k))
        c = static_cast<C>(v.Float());
      else
        return false;
      return true;
    }
  };
  t->make = []() -> std::shared_ptr<void> { return std::make_shared<C>(); };
}

std::mutex& DerivedMutex() {
  static std::mutex mu;
  return mu;
}

// key is read for maps alone, so the other kinds may pass null. A map from string to "[]int" is
// named "map[string][]int".
std::string DerivedName(Kind kind, const TypeInfo* elem, const TypeInfo* key) {
  switch (kind) {
    case Kind::Slice: return "[]" + elem->name;
    case Kind::Ptr: return "*" + elem->name;
    case Kind::Map: return "map[" + key->name + "]" + elem->name;
    default: return elem->name;
  }
}

}  // namespace

namespace detail {

// Allocates a new descriptor on every call; sharing is left to the callers, by a static in TypeOf
// or by the cache in Derived. Binding functions are also the caller's to add.
TypeInfo* NewDerived(Kind kind, const TypeInfo* elem, const TypeInfo* key) {
  TypeInfo* t = NewType(kind, DerivedName(kind, elem, key));
  t->pkg.clear();
  t->local.clear();
  t->elem = elem;
  t->key = key;
  return t;
}

Value ListFromViews(const TypeInfo* t, std::vector<Value> items) { return Value::ListOf(t, std::move(items)); }

// The MapData is passed both as address and as owner. ForEachEntry casts Heap() back to MapData,
// so a map Value must hold exactly that type there.
Value MapFromEntries(const TypeInfo* t, std::vector<std::pair<std::string, Value>> entries) {
  auto d = std::make_shared<MapData>();
  d->entries.reserve(entries.size());
  for (auto& [k, v] : entries) d->Append(std::move(k), std::move(v));
  return Value::Boxed(t, d.get(), d);
}

// nil counts as an empty map and succeeds. The callback stops the walk by returning false, which
// the caller cannot tell from a value that is not a map.
bool ForEachEntry(const Value& v, void* ctx, bool (*cb)(void* ctx, const std::string& key, const Value& elem)) {
  if (v.IsNil()) return true;
  if (!v.IsMap()) return false;
  const MapData* d = static_cast<const MapData*>(v.Heap().get());
  if (!d) return true;
  for (const auto& e : d->entries)
    if (!cb(ctx, e.key, e.value)) return false;
  return true;
}

const List* ListItems(const Value& v) {
  if (!v.IsList()) return nullptr;
  return &v.Items();
}

#define PXQ_BOUND_NUMBER(fn, C, kind, text)          \
  const TypeInfo* fn() {                             \
    static const TypeInfo* t = [] {                  \
      TypeInfo* t = NewType(Kind::kind, text);       \
      BindNumber<C>(t);                              \
      return t;                                      \
    }();                                             \
    return t;                                        \
  }
PXQ_BOUND_NUMBER(BoundBool, bool, Bool, "bool")
PXQ_BOUND_NUMBER(BoundInt, int, Int, "int")
PXQ_BOUND_NUMBER(BoundInt64L, long, Int64, "int64")
PXQ_BOUND_NUMBER(BoundInt64LL, long long, Int64, "int64")
PXQ_BOUND_NUMBER(BoundInt16, short, Int16, "int16")
PXQ_BOUND_NUMBER(BoundInt8, signed char, Int8, "int8")
PXQ_BOUND_NUMBER(BoundUint8, unsigned char, Uint8, "uint8")
PXQ_BOUND_NUMBER(BoundUint16, unsigned short, Uint16, "uint16")
PXQ_BOUND_NUMBER(BoundUint32, unsigned int, Uint32, "uint32")
PXQ_BOUND_NUMBER(BoundUint64L, unsigned long, Uint64, "uint64")
PXQ_BOUND_NUMBER(BoundUint64LL, unsigned long long, Uint64, "uint64")
PXQ_BOUND_NUMBER(BoundFloat32, float, Float32, "float32")
PXQ_BOUND_NUMBER(BoundFloat64, double, Float64, "float64")
#undef PXQ_BOUND_NUMBER

const TypeInfo* BoundString() { return types::String(); }
const TypeInfo* BoundTime() { return types::Time(); }
const TypeInfo* BoundDuration() { return types::Duration(); }
const TypeInfo* BoundObjectId() { return types::ObjectId(); }
const TypeInfo* BoundValue() { return types::Interface(); }
const TypeInfo* BoundM() { return types::M(); }
const TypeInfo* BoundBytes() { return types::Bytes(); }

const TypeInfo* RecordSlot::Build(const char* pkg, const char* name, const FieldEntry* entries, size_t count,
                                  void (*bind)(TypeInfo*)) {
  // One lock serves all slots, since a function's static is shared by every RecordSlot; with a
  // lock per slot, two threads building records that refer to each other could wait on one
  // another. It is recursive because FinishRecord asks for field types, which may enter Build
  // again.
  static std::recursive_mutex mu;
  std::lock_guard<std::recursive_mutex> lock(mu);
  if (const TypeInfo* r = ready_.load(std::memory_order_acquire)) return r;
  // Reached when a record leads back to itself through a field, for example a pointer to its own
  // type. The caller gets the unfinished descriptor, whose name is already set for DerivedName to
  // use.
  if (building_) return building_;
  TypeInfo* t = NewType(Kind::Struct, std::string(pkg) + "." + name);
  building_ = t;
  bind(t);
  FinishRecord(t, pkg, name, entries, count);
  // Published only once the fields are complete; the release store pairs with the acquire load, so
  // a thread that sees the pointer also sees the finished contents.
  ready_.store(t, std::memory_order_release);
  building_ = nullptr;
  return t;
}

void FinishRecord(TypeInfo* t, const char* pkg, const char* name, const FieldEntry* entries, size_t count) {
  t->pkg = pkg;
  t->local = name;
  t->fields.clear();
  t->fields.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    FieldInfo f;
    f.name = entries[i].name;
    f.tag = entries[i].tag;
    f.embedded = entries[i].embedded;
    f.typeFn = entries[i].typeFn;
    f.addr = entries[i].addr;
    f.mutAddr = entries[i].mutAddr;
    t->fields.push_back(std::move(f));
  }
  // Types are resolved in a second pass because typeFn may build other records that come back to
  // this one; by then the vector has its final size and its elements no longer move.
  for (auto& f : t->fields) {
    f.type = f.typeFn();
    // An embedded field takes its name from its type, "Time" for "time.Time", so it can be named
    // only once the type is known. The public test and the default JSON name depend on the result.
    if (f.embedded) f.name = f.type->local.empty() ? f.type->name : f.type->local;
    f.isPublic = !f.name.empty() && std::isupper(static_cast<unsigned char>(f.name[0]));
    std::string json;
    bool has = TagLookup(f.tag, "json", &json);
    std::string first = has ? json.substr(0, json.find(',')) : "";
    // Exactly "-" marks the field as skipped; "-," does not match and names the field "-" instead.
    // A tag that starts with a comma, such as ",omitempty", sets options yet keeps the field's own
    // name.
    if (has && json == "-") f.jsonSkip = true;
    f.jsonName = first.empty() ? f.name : first;
    if (has) {
      size_t pos = json.find(',');
      // Walks the options after the name. For "id,omitempty,string" pos is 2 and next is 12, so 9
      // characters from index 3 give "omitempty"; then pos is 12, next is npos and the rest gives
      // "string". Other options are ignored.
      while (pos != std::string::npos) {
        size_t next = json.find(',', pos + 1);
        std::string opt = json.substr(pos + 1, next == std::string::npos ? std::string::npos : next - pos - 1);
        if (opt == "omitempty") f.omitEmpty = true;
        if (opt == "string") f.asString = true;
        pos = next;
      }
    }
  }
}

}  // namespace detail

namespace types {

namespace {
template <class Fn>
const TypeInfo* Once(Fn fn) {
  static const TypeInfo* t = fn();
  return t;
}
}  // namespace

// These descriptors get a name, kind and special marker alone: view, assign and make are not set
// here, so check for that before using them on a C++ object.
#define PXQ_UNBOUND(fn, kind, text, special)                                   \
  const TypeInfo* fn() {                                                        \
    static const TypeInfo* t = NewType(Kind::kind, text, Special::special);    \
    return t;                                                                   \
  }
PXQ_UNBOUND(Int32, Int32, "int32", None)
PXQ_UNBOUND(Uint, Uint, "uint", None)
PXQ_UNBOUND(NumberText, String, "json.Number", NumberText)
PXQ_UNBOUND(Error, Ptr, "*errors.errorString", Error)
#undef PXQ_UNBOUND

const TypeInfo* Bool() { return detail::BoundBool(); }
const TypeInfo* Int() { return detail::BoundInt(); }
const TypeInfo* Int8() { return detail::BoundInt8(); }
const TypeInfo* Int16() { return detail::BoundInt16(); }
const TypeInfo* Int64() { return detail::BoundInt64L(); }
const TypeInfo* Uint8() { return detail::BoundUint8(); }
const TypeInfo* Uint16() { return detail::BoundUint16(); }
const TypeInfo* Uint32() { return detail::BoundUint32(); }
const TypeInfo* Uint64() { return detail::BoundUint64L(); }
const TypeInfo* Float32() { return detail::BoundFloat32(); }
const TypeInfo* Float64() { return detail::BoundFloat64(); }

const TypeInfo* String() {
  static const TypeInfo* t = [] {
    TypeInfo* t = NewType(Kind::String, "string");
    // The aliasing shared_ptr points at the string itself but shares ownership with `keep`, so the
    // text is not copied here and the owner stays alive. With an empty `keep` it owns nothing, and
    // obj must outlive the Value.
    t->view = [](const void* obj, const std::shared_ptr<void>& keep) -> Value {
      return Value::Boxed(types::String(), nullptr, std::shared_ptr<void>(keep, const_cast<void*>(obj)));
    };
    t->assign = [](void* obj, const Value& v) -> bool {
      // An ObjectId also has Kind::String, so it has to be turned away explicitly or it would be
      // stored as text.
      if (v.Kind() != Kind::String || v.GetSpecial() == Special::ObjectId) return false;
      *static_cast<std::string*>(obj) = v.Str();
      return true;
    };
    t->make = []() -> std::shared_ptr<void> { return std::make_shared<std::string>(); };
    return t;
  }();
  return t;
}

const TypeInfo* Time() {
  static const TypeInfo* t = [] {
    TypeInfo* t = NewType(Kind::Struct, "time.Time", Special::Time);
    t->view = [](const void* obj, const std::shared_ptr<void>& keep) -> Value {
      return Value::Boxed(types::Time(), nullptr, std::shared_ptr<void>(keep, const_cast<void*>(obj)));
    };
    t->assign = [](void* obj, const Value& v) -> bool {
      if (!v.IsTime()) return false;
      *static_cast<toolkit::Time*>(obj) = v.AsTime();
      return true;
    };
    t->make = []() -> std::shared_ptr<void> { return std::make_shared<toolkit::Time>(); };
    return t;
  }();
  return t;
}

const TypeInfo* Duration() {
  static const TypeInfo* t = [] {
    TypeInfo* t = NewType(Kind::Int64, "time.Duration", Special::Duration);
    t->view = [](const void* obj, const std::shared_ptr<void>&) -> Value {
      return Value(*static_cast<const toolkit::Duration*>(obj));
    };
    t->assign = [](void* obj, const Value& v) -> bool {
      // Any integer kind is taken as a count of nanoseconds, so 1500000000 becomes 1.5 seconds;
      // floats are refused.
      if (!IsSignedKind(v.Kind()) && !IsUnsignedKind(v.Kind())) return false;
      static_cast<toolkit::Duration*>(obj)->ns = v.Int();
      return true;
    };
    t->make = []() -> std::shared_ptr<void> { return std::make_shared<toolkit::Duration>(); };
    return t;
  }();
  return t;
}

const TypeInfo* ObjectId() {
  static const TypeInfo* t = [] {
    TypeInfo* t = NewType(Kind::String, "bson.ObjectId", Special::ObjectId);
    t->view = [](const void* obj, const std::shared_ptr<void>&) -> Value {
      return Value(*static_cast<const toolkit::ObjectId*>(obj));
    };
    t->assign = [](void* obj, const Value& v) -> bool {
      auto* out = static_cast<toolkit::ObjectId*>(obj);
      // Tested before the kind, because an ObjectId's kind is String too and would otherwise be
      // parsed as hex.
      if (v.GetSpecial() == Special::ObjectId) {
        *out = v.AsObjectId();
        return true;
      }
      if (v.Kind() == Kind::String) {  // the JSON form is the hex text
        if (v.Str().empty()) {
          *out = toolkit::ObjectId();
          return true;
        }
        return toolkit::ObjectId::FromHex(v.Str(), out);
      }
      return false;
    };
    t->make = []() -> std::shared_ptr<void> { return std::make_shared<toolkit::ObjectId>(); };
    return t;
  }();
  return t;
}

const TypeInfo* Interface() {
  static const TypeInfo* t = [] {
    TypeInfo* t = NewType(Kind::Interface, "interface {}");
    t->view = [](const void* obj, const std::shared_ptr<void>&) -> Value { return *static_cast<const Value*>(obj); };
    t->assign = [](void* obj, const Value& v) -> bool {
      *static_cast<Value*>(obj) = v;
      return true;
    };
    t->make = []() -> std::shared_ptr<void> { return std::make_shared<Value>(); };
    return t;
  }();
  return t;
}

const TypeInfo* M() {
  static const TypeInfo* t = [] {
    TypeInfo* t = NewType(Kind::Map, "toolkit.M", Special::M);
    t->elem = Interface();
    t->key = String();
    t->view = [](const void* obj, const std::shared_ptr<void>&) -> Value {
      return Value(*static_cast<const toolkit::M*>(obj));
    };
    t->assign = [](void* obj, const Value& v) -> bool {
      if (v.IsNil()) {
        *static_cast<toolkit::M*>(obj) = toolkit::M::Nil();
        return true;
      }
      if (!v.IsMap()) return false;
      // Interface() returns one fixed pointer, so comparing addresses is enough. A map with other
      // elements, say map[string]int, is copied entry by entry into a new M.
      if (v.Type()->elem == Interface()) {
        *static_cast<toolkit::M*>(obj) = v.AsM();
        return true;
      }
      toolkit::M out;
      for (const auto& e : v.AsM().Entries()) out.Set(e.key, e.value);
      *static_cast<toolkit::M*>(obj) = out;
      return true;
    };
    t->make = []() -> std::shared_ptr<void> { return std::make_shared<toolkit::M>(); };
    return t;
  }();
  return t;
}

const TypeInfo* PlainMap() {
  static const TypeInfo* t = [] {
    TypeInfo* t = NewType(Kind::Map, "map[string]interface {}");
    t->elem = Interface();
    t->key = String();
    return t;
  }();
  return t;
}

const TypeInfo* List() {
  static const TypeInfo* t = [] {
    TypeInfo* t = NewType(Kind::Slice, "[]interface {}");
    t->elem = Interface();
    return t;
  }();
  return t;
}

const TypeInfo* StringList() { return TypeOf<std::vector<std::string>>(); }

const TypeInfo* Bytes() {
  static const TypeInfo* t = [] {
    TypeInfo* t = NewType(Kind::Slice, "[]uint8", Special::Bytes);
    t->elem = Uint8();
    t->view = [](const void* obj, const std::shared_ptr<void>&) -> Value {
      const auto& b = *static_cast<const std::vector<unsigned char>*>(obj);
      return Value::Bytes(std::string(b.begin(), b.end()));
    };
    t->assign = [](void* obj, const Value& v) -> bool {
      auto& b = *static_cast<std::vector<unsigned char>*>(obj);
      if (v.IsNil()) {
        b.clear();
        return true;
      }
      // Only a byte value fits; neither a string nor a list of small numbers is converted.
      if (v.GetSpecial() != Special::Bytes) return false;
      b.assign(v.Str().begin(), v.Str().end());
      return true;
    };
    t->make = []() -> std::shared_ptr<void> { return std::make_shared<std::vector<unsigned char>>(); };
    return t;
  }();
  return t;
}

namespace {
const TypeInfo* Derived(Kind kind, const TypeInfo* elem, const TypeInfo* key) {
  // Never destroyed: the descriptors live for the whole process.
  static auto* cache = new std::unordered_map<std::string, const TypeInfo*>();
  std::string name = DerivedName(kind, elem, key);
  // Held across look-up and insert, so two threads asking for the same type get the same pointer.
  // NewDerived does not take this lock, so calling it here cannot deadlock.
  std::lock_guard<std::mutex> lock(DerivedMutex());
  auto it = cache->find(name);
  if (it != cache->end()) return it->second;
  TypeInfo* t = detail::NewDerived(kind, elem, key);
  cache->emplace(name, t);
  return t;
}
}  // namespace

const TypeInfo* SliceOf(const TypeInfo* elem) {
  // List() is kept as the one descriptor for this type; the cache would create a second with the
  // same name, and address comparisons with List() would fail. MapOf treats PlainMap() the same
  // way.
  if (elem == Interface()) return List();
  return Derived(Kind::Slice, elem, nullptr);
}
const TypeInfo* PtrTo(const TypeInfo* elem) { return Derived(Kind::Ptr, elem, nullptr); }
const TypeInfo* MapOf(const TypeInfo* key, const TypeInfo* elem) {
  if (key == String() && elem == Interface()) return PlainMap();
  return Derived(Kind::Map, elem, key);
}

}  // namespace types
}  // namespace toolkit
