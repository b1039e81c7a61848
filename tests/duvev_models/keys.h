// Helpers of the record suite: the JSON keys of a record's JSON form and the keys of a stored document,
// each in the order they are written.
#pragma once

#include <bson/bson.h>

#include <string>
#include <vector>

#include "mongo/document.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/value.h"

namespace duvev_test {

// The JSON text of a record and its top-level keys in order.
inline std::vector<std::string> JsonKeys(const toolkit::Value& v) {
  auto [tree, err] = toolkit::ParseJson(toolkit::Jsonify(v));
  std::vector<std::string> keys;
  if (err || !tree.IsMap()) return keys;
  for (const auto& e : tree.AsM().Entries()) keys.push_back(e.key);
  return keys;
}

// The parsed JSON form of a record.
inline toolkit::M JsonTree(const toolkit::Value& v) {
  auto [tree, err] = toolkit::ParseJson(toolkit::Jsonify(v));
  return err ? toolkit::M::Nil() : tree.AsM();
}

// The keys of a document (or of the sub-document at a dotted path) in stored order.
inline std::vector<std::string> DocKeys(const mongo::Document& d, const std::string& path = "") {
  mongo::Document doc = d;
  if (!path.empty()) {
    auto sub = d.GetDocument(path);
    if (!sub) return {};
    doc = *sub;
  }
  std::vector<std::string> keys;
  bson_iter_t it;
  if (bson_iter_init(&it, doc.Bson()))
    while (bson_iter_next(&it)) keys.emplace_back(bson_iter_key(&it));
  return keys;
}

// The BSON type of the element at a dotted path; BSON_TYPE_EOD when absent.
inline bson_type_t DocType(const mongo::Document& d, const std::string& path) {
  bson_iter_t it, found;
  if (!bson_iter_init(&it, d.Bson()) || !bson_iter_find_descendant(&it, path.c_str(), &found)) return BSON_TYPE_EOD;
  return bson_iter_type(&found);
}

}  // namespace duvev_test
