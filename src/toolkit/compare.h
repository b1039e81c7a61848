// Tests, list access, the generic comparison and record-id discovery on untyped values. All are pure;
// none of them fails except where an Error is returned.
#pragma once

#include <string>
#include <utility>

#include "toolkit/error.h"
#include "toolkit/value.h"

namespace toolkit {

std::string TypeName(const Value& v);
// Empty: absent, false, zero, "", an empty list or map, a nil pointer behind a pointer, and a record with
// at least one public field whose public fields are all empty. A nil pointer to a record, any time value
// and a record without public fields are not empty. Looks through one pointer.
bool IsNilOrEmpty(const Value& v);
bool IsNumber(const Value& v);
bool IsPointer(const Value& v);
bool IsSlice(const Value& v);
size_t SliceLen(const Value& v);
Value SliceItem(const Value& v, int64_t index);
// Replaces the element at `index`, or appends when the index is at or beyond the length. `list` is a
// pointer to a typed list or a list value (whose elements are shared with its copies).
Error SliceSetItem(const Value& list, int64_t index, const Value& item);
std::pair<Value, Error> GetEmptySliceElement(const Value& v);
Value Value2Interface(const Value& v);
bool HasMember(const Value& list, const Value& v);
std::pair<bool, int64_t> MemberIndex(const Value& list, const Value& v);
// Compares with "$eq", "$ne", "$lt", "$lte", "$gt" or "$gte" (the "$" may be left out). The first value's
// type decides: numbers (and number texts) compare as numbers rounded to 10 decimals, times as instants,
// booleans only with booleans, everything else as texts byte by byte.
bool Compare(const Value& a, const Value& b, std::string op);
// The id of a map or record: the first of "_id", "ID", "Id", "id" it holds, else the first field tagged
// bson:"_id". The empty name and the absent value when there is none.
std::pair<std::string, Value> IdInfo(const Value& v);
Value Id(const Value& v);
std::string IdField(const Value& v);

}  // namespace toolkit
