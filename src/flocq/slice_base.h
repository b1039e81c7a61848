// SliceBase holds the list a collection command works on: the address of a caller's list (changed in
// place by Set) or a list value made by an earlier command.
#pragma once

#include <cstdint>
#include <functional>

#include "toolkit/error.h"
#include "toolkit/value.h"

namespace flocq {

// A callback on one item.
using FnFlocq = std::function<toolkit::Value(const toolkit::Value&)>;
// The identity callback; every callback left empty in a builder call is Self.
toolkit::Value Self(const toolkit::Value& v);

class SliceBase {
 public:
  // Takes the address of a list; anything else fails and keeps the data.
  toolkit::Error SetData(const toolkit::Value& data);
  const toolkit::Value& GetData() const { return data_; }
  // The item at the index; the absent value outside the list.
  toolkit::Value Item(int64_t index) const;
  int64_t Len() const;
  // Sets the item, or appends when the index equals the length.
  toolkit::Error Set(int64_t index, const toolkit::Value& value);

 protected:
  toolkit::Value data_;
};

// A copy of the value that no longer refers to the memory it was read from.
toolkit::Value Detach(const toolkit::Value& v);

}  // namespace flocq
