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

#include <string>
#include <utility>
#include <vector>

#include "mongo/document.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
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

// The stored key of a record field by the tag rules; empty when the field is left out.
std::string StoredKey(const toolkit::FieldInfo& field);

}  // namespace dalven::dbc::mongo
