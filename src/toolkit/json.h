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

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// The map form of a record's type (what ToM makes of a record: its public and embedded fields under
// their declared names, nested records and maps as maps of their own) with entries added after the
// fields, a later entry of a key taking its value; laid out once, keys in the byte order in which a map's
// JSON form writes them, so that JsonTextWriter writes the form straight from a record without making
// the map or sorting its keys. Immutable once made; shared by threads.
class JsonMapForm {
 public:
  explicit JsonMapForm(const TypeInfo* type, const std::vector<std::string>& added = {});
  ~JsonMapForm();
  JsonMapForm(JsonMapForm&&) noexcept;
  JsonMapForm& operator=(JsonMapForm&&) noexcept;

  struct Layout;

 private:
  friend class JsonTextWriter;
  std::shared_ptr<const Layout> layout_;
};

// A JSON text written in parts at the end of a string: values, map forms of records and texts written
// before, one after the other, each exactly as Jsonify writes it. The string holds the text once Finish
// is called or the writer ends; nothing else may change it meanwhile. One thread at a time.
class JsonTextWriter {
 public:
  explicit JsonTextWriter(std::string& out);
  ~JsonTextWriter();
  JsonTextWriter(const JsonTextWriter&) = delete;
  JsonTextWriter& operator=(const JsonTextWriter&) = delete;

  // Writes the text as it is: punctuation, or JSON written before.
  void Raw(std::string_view text);
  // Writes the value; the writer's error when it cannot be written (the text then ends within it).
  Error Write(const Value& v);
  // Writes the map form of the record at `record` (of the form's type), the value of the form's i-th
  // added entry being what added(i) writes through this writer (null without `added`); the writer's
  // error of a field, or the first error `added` gives.
  using Added = std::function<Error(size_t i)>;
  Error Write(const JsonMapForm& form, const void* record, const Added& added = nullptr);
  void Finish();

 private:
  struct State;
  std::unique_ptr<State> s_;
};

struct JsonReadOptions {
  bool numbersAsText = true;  // false: numbers in untyped slots become 64-bit floats
};

// How deep objects and lists may nest in a JSON text: a deeper text is refused as a whole (with
// kJsonTooDeep) before anything is built from it, so no reader, writer or destructor recurses further.
inline constexpr int kMaxJsonDepth = 64;
inline constexpr const char* kJsonTooDeep = "invalid JSON: objects and lists nest deeper than 64 levels";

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

// What MtoStruct gives, read from the map's values without the JSON text where they allow it: texts
// (valid UTF-8), booleans, nulls, finite numbers and times of the years JSON writes, going to text,
// boolean, 64-bit float, signed integer and time fields of the record (found by name as JSON finds
// them), one key a field, the other keys holding such values too. Any other map is read through JSON,
// as MtoStruct reads it.
Error MapIntoRecord(const M& from, const TypeInfo* type, void* obj);
template <class T>
Error MtoStructDirect(const M& from, T* to) {
  return MapIntoRecord(from, TypeOf<T>(), to);
}

// Base64 in the standard alphabet with padding.
std::string Base64Encode(std::string_view bytes);
bool Base64Decode(std::string_view text, std::string* out);

}  // namespace toolkit
