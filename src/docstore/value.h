// docstore::Value is one decoded BSON value: a document, an array or a scalar, or "missing".
//
// Documents and arrays share their element vectors through shared pointers: copying a Value is
// cheap, and a Value reachable from a stored document is never changed (writers build new trees
// with Mutable*). A Value tree may be read by many threads at once.
// Comparison follows BSON type order: MinKey < null/missing < numbers < strings < documents <
// arrays < binary < ObjectId < bool < date < timestamp < regex < MaxKey; numbers compare by
// value across int32, int64, double and decimal; strings by bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "docstore/error.h"

namespace docstore {

// BSON element type codes; kMissing marks an absent field.
enum class Type : uint8_t {
  kMissing = 0x00,
  kDouble = 0x01,
  kString = 0x02,
  kDocument = 0x03,
  kArray = 0x04,
  kBinary = 0x05,
  kUndefined = 0x06,
  kObjectId = 0x07,
  kBool = 0x08,
  kDate = 0x09,
  kNull = 0x0A,
  kRegex = 0x0B,
  kDBPointer = 0x0C,
  kCode = 0x0D,
  kSymbol = 0x0E,
  kCodeWScope = 0x0F,
  kInt32 = 0x10,
  kTimestamp = 0x11,
  kInt64 = 0x12,
  kDecimal = 0x13,
  kMinKey = 0xFF,
  kMaxKey = 0x7F,
};

// The bytes that few values carry (a regex's options, a binary's subtype, a DBPointer's ObjectId), held
// behind one pointer so that every other value stays small (a document's fields and an index's keys are
// Values): empty without an allocation, copied with the Value that holds them.
class RareBytes {
 public:
  RareBytes() = default;
  RareBytes(const RareBytes& o) : p_(o.p_ ? std::make_unique<std::string>(*o.p_) : nullptr) {}
  RareBytes(RareBytes&&) noexcept = default;
  RareBytes& operator=(const RareBytes& o) {
    if (this != &o) p_ = o.p_ ? std::make_unique<std::string>(*o.p_) : nullptr;
    return *this;
  }
  RareBytes& operator=(RareBytes&&) noexcept = default;
  RareBytes& operator=(std::string s) {
    if (s.empty()) {
      p_.reset();
    } else {
      p_ = std::make_unique<std::string>(std::move(s));
    }
    return *this;
  }
  const std::string& str() const { return p_ ? *p_ : Empty(); }
  operator const std::string&() const { return str(); }
  bool empty() const { return !p_ || p_->empty(); }
  size_t size() const { return p_ ? p_->size() : 0; }
  char operator[](size_t k) const { return (*p_)[k]; }
  const char* c_str() const { return str().c_str(); }
  void assign(size_t n, char c) { *this = std::string(n, c); }
  void assign(const char* p, size_t n) { *this = std::string(p, n); }
  void push_back(char c) {
    if (!p_) p_ = std::make_unique<std::string>();
    p_->push_back(c);
  }
  friend bool operator==(const RareBytes& a, const RareBytes& b) { return a.str() == b.str(); }
  friend bool operator==(const RareBytes& a, const std::string& b) { return a.str() == b; }

 private:
  static const std::string& Empty() {
    static const std::string kEmpty;
    return kEmpty;
  }
  std::unique_ptr<std::string> p_;
};

struct Value;
using Field = std::pair<std::string, Value>;
using Fields = std::vector<Field>;  // a document's fields in order; an array's elements (keys unused)

struct Value {
  Type type = Type::kMissing;
  bool b = false;
  int64_t i = 0;    // int32, int64, date (ms), timestamp (as unsigned bits)
  double d = 0;     // double; decimal's approximate value
  std::string s;    // string, symbol, code, binary bytes, ObjectId (12 bytes), regex pattern,
                    // decimal (16 bytes), DBPointer collection
  RareBytes opt;    // regex options, binary subtype (one byte), DBPointer ObjectId
  std::shared_ptr<Fields> kids;  // document fields, array elements, code-with-scope scope

  Value() = default;
  static Value Missing() { return Value(); }
  static Value Null() { Value v; v.type = Type::kNull; return v; }
  static Value Bool(bool x) { Value v; v.type = Type::kBool; v.b = x; return v; }
  static Value Int32(int32_t x) { Value v; v.type = Type::kInt32; v.i = x; return v; }
  static Value Int64(int64_t x) { Value v; v.type = Type::kInt64; v.i = x; return v; }
  static Value Double(double x) { Value v; v.type = Type::kDouble; v.d = x; return v; }
  static Value String(std::string x) { Value v; v.type = Type::kString; v.s = std::move(x); return v; }
  static Value Date(int64_t ms) { Value v; v.type = Type::kDate; v.i = ms; return v; }
  static Value ObjectId(std::string bytes12) { Value v; v.type = Type::kObjectId; v.s = std::move(bytes12); return v; }
  static Value Doc(Fields f = {}) { Value v; v.type = Type::kDocument; v.kids = std::make_shared<Fields>(std::move(f)); return v; }
  static Value Array(Fields f = {}) { Value v; v.type = Type::kArray; v.kids = std::make_shared<Fields>(std::move(f)); return v; }
  // An int32 when it fits, otherwise an int64.
  static Value Integer(int64_t x);

  bool IsMissing() const { return type == Type::kMissing; }
  bool IsNullish() const { return type == Type::kMissing || type == Type::kNull || type == Type::kUndefined; }
  bool IsNumber() const {
    return type == Type::kDouble || type == Type::kInt32 || type == Type::kInt64 || type == Type::kDecimal;
  }
  bool IsDoc() const { return type == Type::kDocument; }
  bool IsArray() const { return type == Type::kArray; }
  bool IsString() const { return type == Type::kString; }
  double AsDouble() const;   // numbers; 0 otherwise
  int64_t AsInt64() const;   // numbers truncated; 0 otherwise
  const Fields& Items() const;  // fields or elements; empty for scalars

  // The field of a document by name; a missing Value when absent or not a document.
  const Value& Get(std::string_view key) const;
  // Appends or replaces a field of this document (this must be a document with its own kids).
  void Set(std::string_view key, Value v);
  bool Remove(std::string_view key);
};

// A Value that owns copies of every container on the way down, so it may be changed freely.
Value DeepCopy(const Value& v);

// Decodes a BSON document; fails on malformed bytes.
Error DecodeDocument(std::string_view bson, Value* out);
// Decodes only the top-level fields of a BSON document whose names are in names, in their stored
// order, and steps over the others; out's field vector is reused when out holds the only
// reference to it.
Error DecodeFields(std::string_view bson, const std::vector<std::string>& names, Value* out);
// The document of the top-level fields of bson that names names, in their stored order, copied as they are
// stored into *out when that gives the bytes EncodeDocument writes of what DecodeFields reads of them: each
// such field there once at most, `first` (when named and there) the first of them, and every one stored in
// the form EncodeDocument gives it (array elements keyed "0", "1", ... in order, flags as 0 or 1, no code
// with scope). False for any other document, *out then unspecified: the caller decodes and encodes it.
bool CopyFields(std::string_view bson, const std::vector<std::string>& names, std::string_view first,
                std::string* out);
// One top-level element of a document as it is stored.
struct StoredElement {
  uint8_t type;
  std::string_view key;
  std::string_view value;  // the value's bytes
  std::string_view whole;  // type byte, key and value
};
// The top-level elements of bson in stored order, when decoding the whole document (found `depth` documents
// deep: 1 for a document of its own) and encoding it again gives back exactly bson, its elements in the form
// CopyFields names; false otherwise, for malformed bytes too (*out then unspecified).
bool CanonicalElements(std::string_view bson, int depth, std::vector<StoredElement>* out);
// Encodes a document Value (missing fields are left out).
std::string EncodeDocument(const Value& doc);
// The document {"0": values[0], "1": values[1], ...} into *out (its bytes replaced), as EncodeDocument
// writes it, a missing value written as `missing` (which must not be missing itself).
void EncodeNumbered(const std::vector<Value>& values, const Value& missing, std::string* out);
// The same of the n values from values on.
void EncodeNumbered(const Value* values, size_t n, const Value& missing, std::string* out);

// BSON type order comparison: <0, 0 or >0. Missing compares as null.
int Compare(const Value& a, const Value& b);
// Equality as the query language sees it (numbers across types, documents with key order).
inline bool Equal(const Value& a, const Value& b) { return Compare(a, b) == 0; }
// The rank of a type in BSON type order (numbers share one rank, so do strings and symbols).
int TypeRank(Type t);

// A key that is equal for two Values exactly when Equal says so; used by hash indexes.
std::string IndexKey(const Value& v);

// The type names of the $type operators ("double", "string", "object", "array", ...).
const char* TypeName(Type t);
// "missing" for the missing value.
std::string TypeNameOf(const Value& v);

// Relaxed extended-JSON-like text for messages ({ _id: 1, a: "x" }).
std::string ToText(const Value& v);

// Truthiness of aggregation expressions: false, null, missing, undefined and zero are false.
bool Truthy(const Value& v);

}  // namespace docstore
