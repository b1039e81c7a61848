// toolkit::Value is the system's untyped value: absent, or a value of one of the types a TypeInfo
// describes (booleans, integers and floats of every width, texts, JSON number texts, times, durations,
// bytes, object ids, lists, maps, records and pointers).
//
// Scalars are held inline; texts, lists, maps, times and records live on the heap behind a shared
// pointer, so a Value is cheap to copy. Lists and maps made at run time (by the JSON reader, the store)
// are shared by copies, as maps and lists of untyped values are in the system; records held by value
// are never changed through a Value. A Value may be read from many threads; changing a shared list or
// map needs the caller's own lock.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "toolkit/object_id.h"
#include "toolkit/time.h"
#include "toolkit/types.h"

namespace toolkit {

class M;
class Error;
struct MapData;
using List = std::vector<Value>;

class Value {
 public:
  Value() = default;  // absent
  Value(std::nullptr_t) {}
  Value(bool b) : t_(types::Bool()) { n_.b = b; }
  Value(int i) : t_(types::Int()) { n_.i = i; }
  Value(long i) : t_(types::Int64()) { n_.i = i; }
  Value(long long i) : t_(types::Int64()) { n_.i = i; }
  Value(unsigned int u) : t_(types::Uint32()) { n_.u = u; }
  Value(unsigned long u) : t_(types::Uint64()) { n_.u = u; }
  Value(unsigned long long u) : t_(types::Uint64()) { n_.u = u; }
  Value(short i) : t_(types::Int16()) { n_.i = i; }
  Value(signed char i) : t_(types::Int8()) { n_.i = i; }
  Value(unsigned char u) : t_(types::Uint8()) { n_.u = u; }
  Value(unsigned short u) : t_(types::Uint16()) { n_.u = u; }
  Value(double f) : t_(types::Float64()) { n_.f = f; }
  Value(float f) : t_(types::Float32()) { n_.f = f; }
  Value(const char* s);
  Value(std::string s);
  Value(std::string_view s) : Value(std::string(s)) {}
  Value(const Time& t);
  Value(Duration d) : t_(types::Duration()) { n_.i = d.ns; }
  Value(const ObjectId& id);
  Value(const M& m);
  Value(const Error& e);
  // A list of untyped values ("[]interface {}").
  Value(List items);
  // Any C++ type that has a type descriptor: records, std::vector, std::map with text keys,
  // std::shared_ptr (a pointer sharing ownership) and raw pointers (a pointer that does not own).
  template <class T, class = std::enable_if_t<!std::is_same_v<std::decay_t<T>, Value> &&
                                              !std::is_convertible_v<const T&, std::string_view> &&
                                              !std::is_arithmetic_v<T>>>
  Value(const T& v);
  template <class T>
  Value(T* p);

  // Typed makers for the widths that have no C++ type of their own.
  static Value Int8(int64_t i) { return Scalar(types::Int8(), i); }
  static Value Int16(int64_t i) { return Scalar(types::Int16(), i); }
  static Value Int32(int64_t i) { return Scalar(types::Int32(), i); }
  static Value Int64(int64_t i) { return Scalar(types::Int64(), i); }
  static Value Uint(uint64_t u);
  static Value Uint8(uint64_t u);
  static Value Float32(double f);
  // The JSON reader's number text: keeps the number exactly as written.
  static Value NumberText(std::string text);
  static Value Bytes(std::string bytes);
  // A list of the given list type; an absent list when `nil` is true.
  static Value ListOf(const TypeInfo* listType, List items);
  static Value NilOf(const TypeInfo* type);  // a nil list, map or pointer of that type
  static Value PlainMap(const M& m);          // "map[string]interface {}" sharing m's entries
  // A value of type `type` read from the C++ object at `obj` (see TypeInfo::view).
  static Value View(const TypeInfo* type, const void* obj, const std::shared_ptr<void>& keep = {});
  // A record or pointer held by raw parts.
  static Value Boxed(const TypeInfo* type, const void* addr, std::shared_ptr<void> keep);

  // Nullptr for the absent value.
  const TypeInfo* Type() const { return t_; }
  ::toolkit::Kind Kind() const { return t_ ? t_->kind : ::toolkit::Kind::Invalid; }
  Special GetSpecial() const { return t_ ? t_->special : Special::None; }
  // The type text ("int", "toolkit.M", "*acl.User"); "<nil>" for the absent value.
  std::string TypeName() const;
  bool IsAbsent() const { return t_ == nullptr; }
  // Absent, or a nil list, map or pointer.
  bool IsNil() const;

  bool IsString() const { return Kind() == ::toolkit::Kind::String; }
  bool IsNumber() const;  // integers and floats of any width (not number texts)
  bool IsList() const { return Kind() == ::toolkit::Kind::Slice && GetSpecial() != Special::Bytes; }
  bool IsMap() const { return Kind() == ::toolkit::Kind::Map; }
  bool IsRecord() const { return Kind() == ::toolkit::Kind::Struct && GetSpecial() == Special::None; }
  bool IsPointer() const { return Kind() == ::toolkit::Kind::Ptr; }
  bool IsTime() const { return GetSpecial() == Special::Time; }

  bool Bool() const { return Kind() == ::toolkit::Kind::Bool && n_.b; }
  int64_t Int() const;    // integers of any width; floats cut toward zero; 0 otherwise
  uint64_t Uint() const;  // as Int, unsigned
  double Float() const;   // numbers of any width; 0 otherwise
  // The text of texts, number texts and bytes; the 12 raw bytes of an object id; empty otherwise.
  const std::string& Str() const;
  const Time& AsTime() const;  // the zero time for non-times
  Duration AsDuration() const { return Duration{GetSpecial() == Special::Duration ? n_.i : 0}; }
  ObjectId AsObjectId() const;
  // The map's entries (shared with this value); an absent M when this is not a map.
  M AsM() const;
  // The list's elements; an empty list when this is not a list.
  const List& Items() const;
  List* MutableItems() const;  // null when this is not a (non-nil) list
  size_t Len() const;          // texts, bytes, lists and maps; 0 otherwise
  // Records: the boxed object; pointers: the target (null when nil).
  const void* Addr() const { return n_.p; }
  // The record of exactly type T held by value or pointed to; null otherwise.
  template <class T>
  const T* As() const;
  // Through one pointer: the value the pointer refers to, sharing its ownership; a nil pointer gives the
  // absent value. Any other value is returned unchanged.
  Value Deref() const;
  const std::shared_ptr<void>& Heap() const { return h_; }

  // Stores this value into a C++ object of type T; false when the types do not fit.
  template <class T>
  bool Get(T* out) const;

 private:
  static Value Scalar(const TypeInfo* t, int64_t i) {
    Value v;
    v.t_ = t;
    v.n_.i = i;
    return v;
  }
  friend struct ValueAccess;
  const TypeInfo* t_ = nullptr;
  union {
    bool b;
    int64_t i;
    uint64_t u;
    double f;
    const void* p;
  } n_{};
  std::shared_ptr<void> h_;
};

// The descriptor of a C++ type: TypeOf<int>() is "int", TypeOf<std::vector<acl::User>>() "[]acl.User".
template <class T>
const TypeInfo* TypeOf();

}  // namespace toolkit

#include "toolkit/type_of.h"

namespace toolkit {

template <class T, class>
Value::Value(const T& v) {
  const TypeInfo* t = TypeOf<T>();
  if constexpr (detail::kIsSharedPtr<T>) {
    *this = t->view(&v, {});
  } else {
    auto copy = std::make_shared<T>(v);
    *this = t->view(copy.get(), copy);
  }
}

template <class T>
Value::Value(T* p) {
  if constexpr (std::is_same_v<std::remove_cv_t<T>, char>) {
    *this = Value(p ? std::string(p) : std::string());
  } else {
    t_ = TypeOf<std::shared_ptr<std::remove_cv_t<T>>>();
    n_.p = p;
  }
}

template <class T>
const T* Value::As() const {
  if (!t_) return nullptr;
  // Descriptors are one per C++ record type, so identity (not the type text, which two packages' records
  // may share) tells the type.
  const TypeInfo* want = TypeOf<T>();
  if (t_ == want) return static_cast<const T*>(n_.p);
  if (t_->kind == ::toolkit::Kind::Ptr && t_->elem == want) return static_cast<const T*>(n_.p);
  return nullptr;
}

template <class T>
bool Value::Get(T* out) const {
  return TypeOf<T>()->assign(out, *this);
}

}  // namespace toolkit
