// NullableList<T> is the list type of every record field of duv-ev: a std::vector<T> that also knows
// whether it is null. A list has three states, and each is kept through JSON and the store:
//
//   null    no entries, never made a list: written to JSON as null (a payload's null gives it);
//   empty   no entries, but a list: written to JSON as [] (a payload's [] and a stored array give it);
//   filled  entries: written as the list.
//
// Both null and empty lists are stored as an empty array. A default-constructed list is null; a list
// built from entries, from a std::vector or by MakeEmpty is a list; adding entries to a null list makes
// it filled, and Clear makes it null again. It is a value type with the thread rules of std::vector.
#pragma once

#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "toolkit/value.h"

namespace duvev {

template <class T>
class NullableList : public std::vector<T> {
 public:
  using Base = std::vector<T>;

  NullableList() = default;  // null
  NullableList(std::initializer_list<T> items) : Base(items), present_(true) {}
  NullableList(const Base& items) : Base(items), present_(true) {}
  NullableList(Base&& items) : Base(std::move(items)), present_(true) {}
  template <class It>
  NullableList(It first, It last) : Base(first, last), present_(true) {}

  NullableList& operator=(const Base& items) {
    Base::operator=(items);
    present_ = true;
    return *this;
  }
  NullableList& operator=(Base&& items) {
    Base::operator=(std::move(items));
    present_ = true;
    return *this;
  }
  NullableList& operator=(std::initializer_list<T> items) {
    Base::operator=(items);
    present_ = true;
    return *this;
  }

  // An empty list (not null).
  static NullableList Empty() {
    NullableList l;
    l.present_ = true;
    return l;
  }
  bool IsNull() const { return !present_ && this->empty(); }
  // Keeps the entries and makes the list a list even when it has none.
  void MakeEmptyList() { present_ = true; }
  // Removes every entry and makes the list null.
  void Clear() {
    this->clear();
    present_ = false;
  }

 private:
  bool present_ = false;
};

}  // namespace duvev

namespace toolkit::detail {

// The descriptor of a nullable list: a list type of its element ("[]T") read and written through
// values, so that a null list reads as the nil list of its type.
template <class E>
struct TypeOfImpl<duvev::NullableList<E>> {
  using V = duvev::NullableList<E>;
  static const TypeInfo* Build() {
    TypeInfo* t = NewDerived(Kind::Slice, TypeOf<E>(), nullptr);
    t->view = [](const void* obj, const std::shared_ptr<void>& keep) -> Value {
      const V& v = *static_cast<const V*>(obj);
      if (v.IsNull()) return Value::NilOf(TypeOf<V>());
      const TypeInfo* et = TypeOf<E>();
      std::vector<Value> items;
      items.reserve(v.size());
      for (const E& e : v) items.push_back(et->view(&e, keep));
      return ListFromViews(TypeOf<V>(), std::move(items));
    };
    t->assign = [](void* obj, const Value& val) -> bool {
      V& v = *static_cast<V*>(obj);
      if (val.IsNil()) {
        v.Clear();
        return true;
      }
      const List* items = ListItems(val);
      if (!items) return false;
      V out = V::Empty();
      out.resize(items->size());
      const TypeInfo* et = TypeOf<E>();
      for (size_t i = 0; i < items->size(); ++i)
        if (!et->assign(&out[i], (*items)[i])) return false;
      v = std::move(out);
      return true;
    };
    t->make = []() -> std::shared_ptr<void> { return std::make_shared<V>(); };
    // No len/at: writers read the list through view, which knows the null state.
    t->mutAt = [](void* obj, size_t i) -> void* { return &(*static_cast<V*>(obj))[i]; };
    t->resize = [](void* obj, size_t n) {
      V& v = *static_cast<V*>(obj);
      v.resize(n);
      v.MakeEmptyList();
    };
    return t;
  }
  static const TypeInfo* Get() {
    static const TypeInfo* t = Build();
    return t;
  }
};

}  // namespace toolkit::detail
