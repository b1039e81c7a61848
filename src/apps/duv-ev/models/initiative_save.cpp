// The record macros of the headers are expanded here (see record_support.h).
#define DUVEV_MODELS_DESCRIBE

#include "apps/duv-ev/models/initiative_save.h"

#include "apps/duv-ev/models/initiative.h"
#include "dalven/dbc/mongo/codec.h"
#include "dalven/query.h"
#include "errorlib/errorlib.h"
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
  if (!conn) return SaveError("Connection is not initialized");

  // Every key the record writes is set; every declared key its stored form leaves out is removed.
  dalven::QueryPtr q = conn->NewQuery();
  q = q->SetConfig(dalven::SettingUpsert, true)
          ->SetConfig(dalven::SettingUnset, toolkit::Value(DeclaredStoredKeys(target.Type())))
          ->From(table)
          ->Update();
  auto [matched, err] = q->ExecOut(toolkit::M{{"data", record}});
  q->Close();
  if (err) return SaveError(err.Text());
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
