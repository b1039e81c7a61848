// The system's JSON form.
//
// Writing: records as objects of their public fields in declaration order under their JSON names (tag
// json:"name,omitempty,string"; "-" leaves a field out; embedded records are written inline), maps with
// keys in ascending byte order, "<", ">", "&", U+2028 and U+2029 escaped, invalid UTF-8 as U+FFFD, floats
// in their shortest form (exponent form below 1e-6 and from 1e21), bytes as base64, times as RFC 3339,
// durations as nanoseconds, number texts unquoted, nil lists, maps and pointers as null.
//
// Reading (Unjson): keys match record fields by JSON name, exactly first and then ignoring case; into
// untyped slots objects become plain maps ("map[string]interface {}"), arrays lists of untyped values and
// numbers number texts; null leaves records, numbers, texts and booleans unchanged and makes lists, maps,
// pointers and untyped slots absent; only the first JSON value of the input is read.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/value.h"

namespace toolkit {

// The JSON text of a value; "{}" when the value cannot be written (NaN or infinite floats).
std::string Jsonify(const Value& v);
inline std::string JsonString(const Value& v) { return Jsonify(v); }
// Indented by one blank per level; the indent argument is accepted for the callers' sake and ignored.
std::string JsonStringIndent(const Value& v, std::string_view indent = " ");
// Writes the value, reporting why it cannot be written.
std::pair<std::string, Error> JsonMarshal(const Value& v);
// Appends the value's text (as JsonMarshal writes it) to *out, which grows as it needs; on an error
// *out is as it was.
Error JsonAppend(const Value& v, std::string* out);

struct JsonReadOptions {
  bool numbersAsText = true;  // false: numbers in untyped slots become 64-bit floats
};

// Parses the first JSON value of the input into an untyped value tree.
std::pair<Value, Error> ParseJson(std::string_view text, JsonReadOptions opt = {});
// Decodes a value tree (as ParseJson makes it) into the C++ object of type `type` at `obj`.
Error DecodeValue(const Value& tree, const TypeInfo* type, void* obj);
Error UnjsonInto(std::string_view text, const TypeInfo* type, void* obj, JsonReadOptions opt = {});

template <class T>
Error Unjson(std::string_view text, T* target) {
  return UnjsonInto(text, TypeOf<T>(), target);
}

template <class T>
Error MtoStruct(const M& from, T* to) {
  return Unjson(Jsonify(Value(from)), to);
}

// Base64 in the standard alphabet with padding.
std::string Base64Encode(std::string_view bytes);
bool Base64Decode(std::string_view text, std::string* out);

}  // namespace toolkit
