// The stored form of records and value maps: the conversion between toolkit values and BSON
// documents that every write of the MongoDB driver follows and every storage-key read expects.
//
// Keys: a field is written under the first comma-separated item of its bson tag entry (a tag without
// any colon is read whole as that entry); an empty item or a missing entry gives the field name in lower
// case; "-" leaves the field out. Options: omitempty, inline (the fields of an embedded record or the
// entries of a map at the enclosing level), minsize; any other option makes the type unusable. Embedded
// records (C++ bases) are written inline. Integers are written as int32 when they fit, except 64-bit
// fields (int64 unless minsize); times as UTC milliseconds; ids as ObjectIds; value maps with their keys
// as they are. Reading gives times in the local zone and nested documents as M.
//
// All functions are pure and safe to call from any thread.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "mongo/document.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"
#include "toolkit/value.h"

namespace dalven::dbc::mongo {

// The document of a record or a map (through pointers).
std::pair<::mongo::Document, toolkit::Error> EncodeDocument(const toolkit::Value& v);
// The value of one element as the driver stores it, wrapped in {"v": value}.
std::pair<::mongo::Document, toolkit::Error> EncodeElement(const toolkit::Value& v);
// The document {key: doc}.
::mongo::Document Wrap(const std::string& key, const ::mongo::Document& doc);
// The document without the key.
::mongo::Document Without(const ::mongo::Document& doc, const std::string& key);
// Every key of the document into an M (nested documents as M, arrays as lists of untyped values).
toolkit::M DecodeM(const ::mongo::Document& doc);
// Decodes the document into the object of the given type: a record is first reset to its zero state
// and receives the keys equal to its fields' stored keys; a map is emptied and receives every key.
toolkit::Error DecodeInto(const ::mongo::Document& doc, const toolkit::TypeInfo* type, void* obj);
// What a run of documents of one query taught about their key order: for each key position, the
// field the key there matched last (a projected read skips fields, so the next field is no guess).
// Only a hint: a key is still compared before its field is taken. Belongs to one thread.
struct KeyOrderCache {
  const toolkit::TypeInfo* type = nullptr;
  std::vector<size_t> at;
};
// As DecodeInto, for an object that already holds its type's zero value (such as an element a list was
// just resized to), which is then not reset again; the cache (optional) is shared by the documents of a run.
toolkit::Error DecodeIntoZero(const ::mongo::Document& doc, const toolkit::TypeInfo* type, void* obj,
                              KeyOrderCache* cache = nullptr);

// The time a stored date (milliseconds since 1970, UTC) reads as: in the local zone, the stored zero
// time as the zero time.
toolkit::Time DecodeTime(int64_t ms);

// The stored key of a record field by the tag rules; empty when the field is left out.
std::string StoredKey(const toolkit::FieldInfo& field);

// The stored form of records that differ from a first one only in some top-level texts, times and ids
// (the entries of one action in an audit log): the first one's document, cut once around the values of
// those keys, which Fill puts in per record. Fill gives the bytes EncodeDocument gives of the first record
// with those fields changed, without walking the record again. Immutable once made; shared by threads.
class StoredStamp {
 public:
  // A value to put in: a text for a key holding a text, a time for a date, an id for an ObjectId.
  using FillValue = std::variant<std::string_view, toolkit::Time, toolkit::ObjectId>;

  StoredStamp() = default;
  // The stamp of `first` (what EncodeDocument takes) with `keys` to fill, each a top-level key of its
  // document that holds a text, a date or an ObjectId there; an error when one does not.
  static std::pair<StoredStamp, toolkit::Error> Make(const toolkit::Value& first, const std::vector<std::string>& keys);
  // The document with values[i] under keys[i] (values as many as keys); an error when a value is not of
  // its key's kind or a text is too long for the stored form.
  std::pair<std::shared_ptr<const std::string>, toolkit::Error> Fill(std::span<const FillValue> values) const;

 private:
  struct Cut {
    size_t at = 0, len = 0;  // the value's bytes in bytes_
    uint8_t type = 0;
  };
  std::string bytes_;        // the first record's document
  std::vector<Cut> cuts_;    // per key, in the keys' order
  std::vector<size_t> order_;  // the keys by the position of their values
};

}  // namespace dalven::dbc::mongo
