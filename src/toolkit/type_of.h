// TypeOf<T>(): the descriptor of a C++ type (included by value.h; not for direct use).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace toolkit {

class M;
class Error;

namespace detail {

template <class T>
inline constexpr bool kIsSharedPtr = false;
template <class T>
inline constexpr bool kIsSharedPtr<std::shared_ptr<T>> = true;

// Built-in descriptors bound to their C++ types (types.cpp).
const TypeInfo* BoundBool();
const TypeInfo* BoundInt();        // int
// long and long long are distinct C++ types even where both are 64 bits wide, so each needs its
// own binding.
const TypeInfo* BoundInt64L();     // long
const TypeInfo* BoundInt64LL();    // long long
const TypeInfo* BoundInt16();      // short
const TypeInfo* BoundInt8();       // signed char
const TypeInfo* BoundUint8();      // unsigned char
const TypeInfo* BoundUint16();     // unsigned short
const TypeInfo* BoundUint32();     // unsigned int
const TypeInfo* BoundUint64L();    // unsigned long
const TypeInfo* BoundUint64LL();   // unsigned long long
const TypeInfo* BoundFloat32();
const TypeInfo* BoundFloat64();
const TypeInfo* BoundString();
const TypeInfo* BoundTime();
const TypeInfo* BoundDuration();
const TypeInfo* BoundObjectId();
const TypeInfo* BoundValue();
const TypeInfo* BoundM();
const TypeInfo* BoundBytes();  // std::vector<unsigned char>

// A list/map/pointer descriptor shell with the name and element filled in, registered once per name.
TypeInfo* NewDerived(Kind kind, const TypeInfo* elem, const TypeInfo* key);
Value ListFromViews(const TypeInfo* t, std::vector<Value> items);
Value MapFromEntries(const TypeInfo* t, std::vector<std::pair<std::string, Value>> entries);
// Visits the entries of a map value; false when v is neither a map nor nil.
bool ForEachEntry(const Value& v, void* ctx, bool (*cb)(void* ctx, const std::string& key, const Value& elem));
const List* ListItems(const Value& v);  // null when v is not a list

// Declared but not defined, so TypeOf on a type with no binding fails to compile. The second
// parameter is the hook for specialisations switched by enable_if or void_t.
template <class T, class = void>
struct TypeOfImpl;

#define PXQ_BUILTIN_TYPE(T, fn) \
  template <>                   \
  struct TypeOfImpl<T> {        \
    static const TypeInfo* Get() { return fn(); } \
  };
PXQ_BUILTIN_TYPE(bool, BoundBool)
PXQ_BUILTIN_TYPE(int, BoundInt)
PXQ_BUILTIN_TYPE(long, BoundInt64L)
PXQ_BUILTIN_TYPE(long long, BoundInt64LL)
PXQ_BUILTIN_TYPE(short, BoundInt16)
PXQ_BUILTIN_TYPE(signed char, BoundInt8)
PXQ_BUILTIN_TYPE(unsigned char, BoundUint8)
PXQ_BUILTIN_TYPE(unsigned short, BoundUint16)
PXQ_BUILTIN_TYPE(unsigned int, BoundUint32)
PXQ_BUILTIN_TYPE(unsigned long, BoundUint64L)
PXQ_BUILTIN_TYPE(unsigned long long, BoundUint64LL)
PXQ_BUILTIN_TYPE(float, BoundFloat32)
PXQ_BUILTIN_TYPE(double, BoundFloat64)
PXQ_BUILTIN_TYPE(std::string, BoundString)
PXQ_BUILTIN_TYPE(Time, BoundTime)
PXQ_BUILTIN_TYPE(Duration, BoundDuration)
PXQ_BUILTIN_TYPE(ObjectId, BoundObjectId)
PXQ_BUILTIN_TYPE(Value, BoundValue)
PXQ_BUILTIN_TYPE(M, BoundM)
PXQ_BUILTIN_TYPE(std::vector<unsigned char>, BoundBytes)
#undef PXQ_BUILTIN_TYPE

// The descriptor of a list bound to std::vector<E> or to a list type derived from it. A nullable list
// (toolkit::NullableList) also keeps whether it is null: it reads as the nil list of its type, and it is
// written through `view` (no len/at) so that writers see that state.
template <class V, class E, bool Nullable>
struct VectorBinding {
  static const TypeInfo* Build() {
    TypeInfo* t = NewDerived(Kind::Slice, TypeOf<E>(), nullptr);
    // The lambda captures nothing, so it asks TypeOf<V>() again instead of using t. `keep` is
    // handed on because an element's view may point into the vector, as the string view does, and
    // must hold the owner alive.
    t->view = [](const void* obj, const std::shared_ptr<void>& keep) -> Value {
      const V& v = *static_cast<const V*>(obj);
      if constexpr (Nullable) {
        if (v.IsNull()) return Value::NilOf(TypeOf<V>());
      }
      const TypeInfo* et = TypeOf<E>();
      std::vector<Value> items;
      items.reserve(v.size());
      for (const E& e : v) items.push_back(et->view(&e, keep));
      return ListFromViews(TypeOf<V>(), std::move(items));
    };
    // Elements go into a separate list that replaces v only when all were accepted: assigning the
    // items 1, 2, "x" to a std::vector<int> returns false at the third and leaves v as it was.
    t->assign = [](void* obj, const Value& val) -> bool {
      V& v = *static_cast<V*>(obj);
      if (val.IsNil()) {
        if constexpr (Nullable)
          v.Clear();
        else
          v.clear();
        return true;
      }
      const List* items = ListItems(val);
      if (!items) return false;
      V out;
      // A source list with no items must end as an empty list, not as the null one.
      if constexpr (Nullable) out.MakeEmptyList();
      out.resize(items->size());
      const TypeInfo* et = TypeOf<E>();
      for (size_t i = 0; i < items->size(); ++i)
        if (!et->assign(&out[i], (*items)[i])) return false;
      v = std::move(out);
      return true;
    };
    t->make = []() -> std::shared_ptr<void> { return std::make_shared<V>(); };
    if constexpr (!Nullable) {
      t->len = [](const void* obj) -> size_t { return static_cast<const V*>(obj)->size(); };
      t->at = [](const void* obj, size_t i) -> const void* { return &(*static_cast<const V*>(obj))[i]; };
    }
    // No bounds check: i must be below the current size. The address holds only until the vector
    // reallocates or is replaced, so resize comes first.
    t->mutAt = [](void* obj, size_t i) -> void* { return &(*static_cast<V*>(obj))[i]; };
    t->resize = [](void* obj, size_t n) {
      V& v = *static_cast<V*>(obj);
      v.resize(n);
      if constexpr (Nullable) v.MakeEmptyList();
    };
    return t;
  }
  // Built at first use under C++'s thread-safe static initialisation; later calls get the same
  // pointer.
  static const TypeInfo* Get() {
    static const TypeInfo* t = Build();
    return t;
  }
};

template <class E>
struct TypeOfImpl<std::vector<E>, std::enable_if_t<!std::is_same_v<E, unsigned char>>>
    : VectorBinding<std::vector<E>, E, false> {};

template <class E>
struct TypeOfImpl<std::map<std::string, E>> {
  using V = std::map<std::string, E>;
  static const TypeInfo* Build() {
    TypeInfo* t = NewDerived(Kind::Map, TypeOf<E>(), TypeOf<std::string>());
    t->view = [](const void* obj, const std::shared_ptr<void>& keep) -> Value {
      const V& v = *static_cast<const V*>(obj);
      const TypeInfo* et = TypeOf<E>();
      std::vector<std::pair<std::string, Value>> entries;
      entries.reserve(v.size());
      for (const auto& [k, e] : v) entries.emplace_back(k, et->view(&e, keep));
      return MapFromEntries(TypeOf<V>(), std::move(entries));
    };
    // A nil value visits no entries yet counts as success, so it empties the map. A refused
    // element returns false before obj is touched.
    t->assign = [](void* obj, const Value& val) -> bool {
      V out;
      struct Ctx {
        V* out;
      } ctx{&out};
      bool ok = ForEachEntry(val, &ctx, [](void* c, const std::string& k, const Value& e) -> bool {
        // operator[] makes a default element for a new key, which assign then fills in place.
        return TypeOf<E>()->assign(&(*static_cast<Ctx*>(c)->out)[k], e);
      });
      if (!ok) return false;
      *static_cast<V*>(obj) = std::move(out);
      return true;
    };
    t->make = []() -> std::shared_ptr<void> { return std::make_shared<V>(); };
    t->forEach = [](const void* obj, void* ctx, void (*cb)(void*, const std::string&, const void*)) {
      for (const auto& [k, e] : *static_cast<const V*>(obj)) cb(ctx, k, &e);
    };
    // Adds a default element when the key is missing, so asking for a slot can change the map.
    // std::map keeps the address valid while other keys come and go.
    t->slot = [](void* obj, const std::string& k) -> void* { return &(*static_cast<V*>(obj))[k]; };
    t->clear = [](void* obj) { static_cast<V*>(obj)->clear(); };
    return t;
  }
  static const TypeInfo* Get() {
    static const TypeInfo* t = Build();
    return t;
  }
};

template <class E>
struct TypeOfImpl<std::shared_ptr<E>> {
  using V = std::shared_ptr<E>;
  static const TypeInfo* Build() {
    TypeInfo* t = NewDerived(Kind::Ptr, TypeOf<E>(), nullptr);
    // The box shares ownership with p itself, so the pointee lives on even if p is later reset or
    // its holder goes away; `keep` is therefore not needed. A null p is boxed with a null address
    // and no owner.
    t->view = [](const void* obj, const std::shared_ptr<void>& keep) -> Value {
      const V& p = *static_cast<const V*>(obj);
      std::shared_ptr<void> owner = p ? std::shared_ptr<void>(p) : std::shared_ptr<void>();
      (void)keep;
      return Value::Boxed(TypeOf<V>(), p.get(), std::move(owner));
    };
    // nil resets p; a pointer to the same element type is shared, so writes through either one
    // reach the same object; anything else is assigned to a new E, which replaces p only on
    // success. A plain 5 assigned to a std::shared_ptr<int> ends up as a new int holding 5.
    t->assign = [](void* obj, const Value& val) -> bool {
      V& p = *static_cast<V*>(obj);
      if (val.IsNil()) {
        p.reset();
        return true;
      }
      const TypeInfo* et = TypeOf<E>();
      // Compared by name because one type can have several descriptors: SliceOf(String()) and
      // TypeOf<std::vector<std::string>>() are both "[]string" at different addresses.
      if (val.Kind() == Kind::Ptr && val.Type()->elem && val.Type()->elem->name == et->name) {
        p = V(val.Heap(), static_cast<E*>(const_cast<void*>(val.Addr())));
        return true;
      }
      auto fresh = std::make_shared<E>();
      if (!et->assign(fresh.get(), val)) return false;
      p = std::move(fresh);
      return true;
    };
    t->make = []() -> std::shared_ptr<void> { return std::make_shared<V>(); };
    t->deref = [](const void* obj) -> const void* { return static_cast<const V*>(obj)->get(); };
    // Releases this pointer's hold on any old pointee and gives a default-constructed E for the
    // caller to fill.
    t->alloc = [](void* obj) -> void* {
      V& p = *static_cast<V*>(obj);
      p = std::make_shared<E>();
      return p.get();
    };
    return t;
  }
  static const TypeInfo* Get() {
    static const TypeInfo* t = Build();
    return t;
  }
};

// Records: found through the function the record macro declares beside the record (see record.h).
template <class T>
struct TypeOfImpl<T, std::void_t<decltype(PxqTypeInfo(static_cast<const T*>(nullptr)))>> {
  // The argument selects the overload by its type and is null here, so PxqTypeInfo must not
  // dereference it.
  static const TypeInfo* Get() { return PxqTypeInfo(static_cast<const T*>(nullptr)); }
};

}  // namespace detail

// const and volatile are stripped but references are not: TypeOf<const int>() gives the descriptor
// of int, while TypeOf<int&>() does not compile.
template <class T>
const TypeInfo* TypeOf() {
  return detail::TypeOfImpl<std::remove_cv_t<T>>::Get();
}

}  // namespace toolkit
