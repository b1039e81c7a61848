// Decoding of request payloads into duv-ev records.
//
// A payload is a JSON object whose keys are matched to the record's JSON keys exactly first, else
// without regard to case; unknown keys are ignored; a missing key leaves the field as it is; null
// makes a list null. A value of the wrong kind fails with an error that names the field by its path of
// JSON keys ("json: cannot unmarshal string into Go struct field Milestone.Milestones.StartDate of type
// time.Time"); the other fields are still decoded. Pure functions, safe from any thread.
#pragma once

#include <string_view>

#include "toolkit/error.h"
#include "toolkit/value.h"

namespace duvev {

toolkit::Error DecodePayloadInto(std::string_view json, const toolkit::TypeInfo* type, void* record);
// The same from a parsed payload (as toolkit::ParseJson gives it, or an M).
toolkit::Error DecodePayloadValue(const toolkit::Value& tree, const toolkit::TypeInfo* type, void* record);

template <class T>
toolkit::Error DecodePayload(std::string_view json, T* record) {
  return DecodePayloadInto(json, toolkit::TypeOf<T>(), record);
}

}  // namespace duvev
