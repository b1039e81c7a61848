// toolkit::NullableList<T> is a std::vector<T> that also knows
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
#include <utility>
#include <vector>

#include "toolkit/value.h"

namespace toolkit {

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

}  // namespace toolkit

namespace toolkit::detail {

template <class E>
struct TypeOfImpl<NullableList<E>> : VectorBinding<NullableList<E>, E, true> {};

}  // namespace toolkit::detail
