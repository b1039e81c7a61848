// The record macros of the headers are expanded here (see record_support.h).
#define DUVEV_MODELS_DESCRIBE

#include "apps/duv-ev/models/initiative_save.h"

#include <bson/bson.h>

#include <memory>
#include <set>

#include "apps/duv-ev/models/initiative.h"
#include "dalven/dbc/mongo/codec.h"
#include "dalven/dbc/mongo/connection.h"
#include "errorlib/errorlib.h"
#include "mongo/document.h"
#include "mongo/session.h"
#include "toolkit/compare.h"
#include "toolkit/tag.h"

namespace duvev {
namespace {

using toolkit::Kind;
using toolkit::Special;

toolkit::Error SaveError(const std::string& message) {
  return errorlib::Error("quenmar.duv-ev.models", "Initiative", "SaveShape", message);
}

void CollectKeys(const toolkit::TypeInfo* t, std::vector<std::string>* out) {
  for (const auto& f : t->fields) {
    if (f.embedded) {
      if (f.type && f.type->kind == Kind::Struct && f.type->special == Special::None) CollectKeys(f.type, out);
      continue;
    }
    if (!f.isPublic) continue;
    // A record stored inline contributes its own keys.
    const std::string bson = toolkit::TagGet(f.tag, "bson");
    if (bson.find(",inline") != std::string::npos && f.type && f.type->kind == Kind::Struct &&
        f.type->special == Special::None) {
      CollectKeys(f.type, out);
      continue;
    }
    std::string key = dalven::dbc::mongo::StoredKey(f);
    if (!key.empty()) out->push_back(std::move(key));
  }
}

// {"$set": every key of the stored form but "_id", "$unset": every declared key it lacks}; an update
// that would change nothing only makes sure the document exists.
mongo::Document ShapeUpdate(const mongo::Document& stored, const std::vector<std::string>& declared) {
  bson_t set = BSON_INITIALIZER;
  std::set<std::string> written;
  bson_iter_t it;
  if (bson_iter_init(&it, stored.Bson())) {
    while (bson_iter_next(&it)) {
      std::string key(bson_iter_key(&it), bson_iter_key_len(&it));
      written.insert(key);
      if (key == "_id") continue;
      bson_append_value(&set, key.data(), static_cast<int>(key.size()), bson_iter_value(&it));
    }
  }
  bson_t unset = BSON_INITIALIZER;
  for (const auto& key : declared)
    if (key != "_id" && !written.count(key)) bson_append_utf8(&unset, key.data(), static_cast<int>(key.size()), "", 0);

  bson_t update = BSON_INITIALIZER;
  if (!bson_empty(&set)) bson_append_document(&update, "$set", 4, &set);
  if (!bson_empty(&unset)) bson_append_document(&update, "$unset", 6, &unset);
  if (bson_empty(&update)) {
    bson_t none = BSON_INITIALIZER;
    bson_append_document(&update, "$setOnInsert", 12, &none);
    bson_destroy(&none);
  }
  mongo::Document doc = mongo::Document::FromBson(&update);
  bson_destroy(&set);
  bson_destroy(&unset);
  bson_destroy(&update);
  return doc;
}

template <class T>
toolkit::Error SaveTyped(const dalven::ConnectionPtr& conn, const std::string& table, const T& m) {
  return SaveDeclaredKeys(conn, table, toolkit::Value(&m));
}

}  // namespace

std::vector<std::string> DeclaredStoredKeys(const toolkit::TypeInfo* type) {
  std::vector<std::string> keys;
  if (type && type->kind == Kind::Ptr) type = type->elem;
  if (type && type->kind == Kind::Struct) CollectKeys(type, &keys);
  return keys;
}

toolkit::Error SaveDeclaredKeys(const dalven::ConnectionPtr& conn, const std::string& table,
                                const toolkit::Value& record) {
  toolkit::Value target = record.IsPointer() ? record.Deref() : record;
  if (!target.IsRecord()) return SaveError("Model object should be a record");
  auto [idName, id] = toolkit::IdInfo(target);
  if (idName.empty() || toolkit::IsNilOrEmpty(id)) return SaveError("No ID");
  if (table.empty()) return SaveError("Invalid table name");
  auto mongoConn = std::dynamic_pointer_cast<dalven::dbc::mongo::Connection>(conn);
  if (!mongoConn) return SaveError("Connection is not a MongoDB connection");
  std::shared_ptr<mongo::Session> session = mongoConn->Session();
  if (!session) return SaveError("Connection is not open");

  auto [stored, err] = dalven::dbc::mongo::EncodeDocument(target);
  if (err) return SaveError(err.Text());
  auto [selector, serr] = dalven::dbc::mongo::EncodeDocument(toolkit::Value(toolkit::M{{"_id", id}}));
  if (serr) return SaveError(serr.Text());
  mongo::Document update = ShapeUpdate(stored, DeclaredStoredKeys(target.Type()));
  auto [res, uerr] = session->DB(mongoConn->DatabaseName()).C(table).UpdateOne(selector, update, true);
  if (uerr) return SaveError(uerr.Text());
  return {};
}

toolkit::Error SaveInitiativeShape(const dalven::ConnectionPtr& conn, const std::string& table,
                                   const InitiativeModel& m) {
  return SaveTyped(conn, table, m);
}
toolkit::Error SaveInitiativeShape(const dalven::ConnectionPtr& conn, const std::string& table,
                                   const InitiativeExcelCBModel& m) {
  return SaveTyped(conn, table, m);
}
toolkit::Error SaveInitiativeShape(const dalven::ConnectionPtr& conn, const std::string& table,
                                   const InitiativePopUpModel& m) {
  return SaveTyped(conn, table, m);
}
toolkit::Error SaveInitiativeShape(const dalven::ConnectionPtr& conn, const std::string& table,
                                   const InitiativeMasterLiveModel& m) {
  return SaveTyped(conn, table, m);
}

}  // namespace duvev
