// Run-time type descriptors behind toolkit::Value.
//
// Every value the system handles untyped (an entry of an M, a filter operand, a record field read by
// reflection) has a TypeInfo: its kind, its type text ("int", "[]string", "*acl.User", "toolkit.M"), its
// element and key types, and for records the fields in declaration order with their tags. Types bound to
// a C++ type also carry the operations that read and write an object of that type in memory, which is how
// records are converted, compared and encoded without hand-written code per record.
//
// TypeInfos are created once and never freed or changed afterwards; pointers to them may be shared freely
// between threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace toolkit {

class Value;

enum class Kind : uint8_t {
  Invalid, Bool, Int, Int8, Int16, Int32, Int64, Uint, Uint8, Uint16, Uint32, Uint64, Uintptr,
  Float32, Float64, Complex64, Complex128, Array, Chan, Func, Interface, Map, Ptr, Slice, String,
  Struct, UnsafePointer
};

// The kind's name as messages print it: "invalid", "int", "slice", "ptr", "struct", ...
const char* KindName(Kind k);
inline bool IsSignedKind(Kind k) { return k >= Kind::Int && k <= Kind::Int64; }
inline bool IsUnsignedKind(Kind k) { return k >= Kind::Uint && k <= Kind::Uintptr; }
inline bool IsFloatKind(Kind k) { return k == Kind::Float32 || k == Kind::Float64; }

// Types that the encoders and conversions treat specially.
enum class Special : uint8_t { None, Time, Duration, ObjectId, NumberText, Bytes, M, Error };

struct TypeInfo;

// One field of a record type.
struct FieldInfo {
  std::string name;  // declared name
  std::string tag;   // raw tag text, such as json:"_id" bson:"_id"
  const TypeInfo* type = nullptr;
  bool isPublic = false;   // names beginning with an upper-case letter are public
  bool embedded = false;   // an embedded record (a base of the C++ struct)
  // JSON facts read from the tag once.
  std::string jsonName;    // the key the field is written under
  bool jsonSkip = false;   // json:"-"
  bool omitEmpty = false;  // json:",omitempty"
  bool asString = false;   // json:",string"
  const void* (*addr)(const void* record) = nullptr;
  void* (*mutAddr)(void* record) = nullptr;
  const TypeInfo* (*typeFn)() = nullptr;  // resolves `type` (types may refer to themselves)
};

struct TypeInfo {
  Kind kind = Kind::Invalid;
  Special special = Special::None;
  std::string name;   // the type text
  std::string pkg;    // package of a named type ("toolkit"); empty for unnamed types
  std::string local;  // the named type's own name ("M"); empty for unnamed types
  const TypeInfo* elem = nullptr;  // pointer, list and map element type
  const TypeInfo* key = nullptr;   // map key type
  std::vector<FieldInfo> fields;   // records

  // Operations on an object of the bound C++ type at `obj` (null for types known only at run time).
  // view: a Value that reads the object; its heap parts share ownership with `keep` (which may be
  //       empty, making the view valid only while the object lives).
  Value (*view)(const void* obj, const std::shared_ptr<void>& keep) = nullptr;
  // assign: stores a value into the object when its type fits (numbers convert between widths); false
  //         when it does not fit.
  bool (*assign)(void* obj, const Value& v) = nullptr;
  // make: a new object holding the type's zero value.
  std::shared_ptr<void> (*make)() = nullptr;
  // Lists bound to std::vector.
  size_t (*len)(const void* obj) = nullptr;
  const void* (*at)(const void* obj, size_t i) = nullptr;
  void* (*mutAt)(void* obj, size_t i) = nullptr;
  void (*resize)(void* obj, size_t n) = nullptr;
  // Pointers bound to std::shared_ptr: the target's address (null when nil); alloc points it at a new
  // zero value and returns the target's address.
  const void* (*deref)(const void* obj) = nullptr;
  void* (*alloc)(void* obj) = nullptr;
  // Maps bound to std::map<std::string, T>: visit entries in key order; slot returns the address of the
  // element under the key, creating it when missing.
  void (*forEach)(const void* obj, void* ctx, void (*cb)(void* ctx, const std::string& key, const void* elem)) =
      nullptr;
  void* (*slot)(void* obj, const std::string& key) = nullptr;
  void (*clear)(void* obj) = nullptr;

  // Per-type caches of the encoders (filled once, on first use).
  mutable std::shared_ptr<const void> jsonPlan;
  mutable std::once_flag jsonPlanOnce;
  mutable std::shared_ptr<const void> decodePlan;
  mutable std::once_flag decodePlanOnce;

  bool IsNamed() const { return !local.empty(); }
  // Field lookup by declared name, through embedded records; null when missing.
  const FieldInfo* FieldByName(const std::string& n) const;
};

// Descriptors of the built-in types.
namespace types {
const TypeInfo* Bool();
const TypeInfo* Int();
const TypeInfo* Int8();
const TypeInfo* Int16();
const TypeInfo* Int32();
const TypeInfo* Int64();
const TypeInfo* Uint();
const TypeInfo* Uint8();
const TypeInfo* Uint16();
const TypeInfo* Uint32();
const TypeInfo* Uint64();
const TypeInfo* Float32();
const TypeInfo* Float64();
const TypeInfo* String();
const TypeInfo* Interface();     // "interface {}"
const TypeInfo* Time();          // "time.Time"
const TypeInfo* Duration();      // "time.Duration"
const TypeInfo* ObjectId();      // "bson.ObjectId"
const TypeInfo* NumberText();    // "json.Number"
const TypeInfo* Bytes();         // "[]uint8"
const TypeInfo* M();             // "toolkit.M"
const TypeInfo* PlainMap();      // "map[string]interface {}"
const TypeInfo* List();          // "[]interface {}"
const TypeInfo* StringList();    // "[]string"
const TypeInfo* Error();         // "*errors.errorString"
// Unbound derived types, made once per element type and kept.
const TypeInfo* SliceOf(const TypeInfo* elem);
const TypeInfo* PtrTo(const TypeInfo* elem);
const TypeInfo* MapOf(const TypeInfo* key, const TypeInfo* elem);
}  // namespace types

}  // namespace toolkit
