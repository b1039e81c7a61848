#include "apps/shared/declared_keys.h"

#include <set>

#include "dalven/dbc/mongo/codec.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "errorlib/errorlib.h"
#include "toolkit/compare.h"
#include "toolkit/record.h"
#include "toolkit/tag.h"

namespace appshared {
namespace {

toolkit::Error DeclaredSaveError(const std::string& message) {
  return errorlib::Error("quenmar.duv-ev.models", "Initiative", "SaveShape", message);
}

void CollectDeclaredKeys(const toolkit::TypeInfo* t, std::vector<std::string>* out) {
  using toolkit::Kind;
  using toolkit::Special;
  for (const auto& f : t->fields) {
    if (f.embedded) {
      if (f.type && f.type->kind == Kind::Struct && f.type->special == Special::None) CollectDeclaredKeys(f.type, out);
      continue;
    }
    if (!f.isPublic) continue;
    // A record stored inline contributes its own keys.
    const std::string bson = toolkit::TagGet(f.tag, "bson");
    if (bson.find(",inline") != std::string::npos && f.type && f.type->kind == Kind::Struct &&
        f.type->special == Special::None) {
      CollectDeclaredKeys(f.type, out);
      continue;
    }
    std::string key = dalven::dbc::mongo::StoredKey(f);
    if (!key.empty()) out->push_back(std::move(key));
  }
}

}  // namespace

std::vector<std::string> DeclaredStoredKeys(const toolkit::TypeInfo* type) {
  std::vector<std::string> keys;
  if (type && type->kind == toolkit::Kind::Ptr) type = type->elem;
  if (type && type->kind == toolkit::Kind::Struct) CollectDeclaredKeys(type, &keys);
  return keys;
}

namespace {

toolkit::Error SaveDeclaredKeysOf(const dalven::ConnectionPtr& conn, const std::string& table,
                                  const toolkit::Value& record, bool zeroIsAnId) {
  toolkit::Value target = record.IsPointer() ? record.Deref() : record;
  if (!target.IsRecord()) return DeclaredSaveError("Model object should be a record");
  auto [idName, id] = toolkit::IdInfo(target);
  const bool numbered = zeroIsAnId && id.IsNumber();
  if (idName.empty() || (!numbered && toolkit::IsNilOrEmpty(id))) return DeclaredSaveError("No ID");
  if (table.empty()) return DeclaredSaveError("Invalid table name");
  if (!conn) return DeclaredSaveError("Connection is not initialized");

  dalven::QueryPtr q = conn->NewQuery();
  q = q->SetConfig(dalven::SettingUpsert, true)
          ->SetConfig(dalven::SettingUnset, toolkit::Value(DeclaredStoredKeys(target.Type())))
          ->From(table)
          ->Update();
  // A numbered id selects its document by the filter, so that the id 0 is one like any other.
  if (numbered) q = q->Where(dalven::Eq("_id", id));
  auto [matched, err] = q->ExecOut(toolkit::M{{"data", record}});
  q->Close();
  if (err) return DeclaredSaveError(err.Text());
  return {};
}

}  // namespace

toolkit::Error SaveDeclaredKeys(const dalven::ConnectionPtr& conn, const std::string& table,
                                const toolkit::Value& record) {
  return SaveDeclaredKeysOf(conn, table, record, false);
}

toolkit::Error SaveDeclaredKeysOfNumberedId(const dalven::ConnectionPtr& conn, const std::string& table,
                                            const toolkit::Value& record) {
  return SaveDeclaredKeysOf(conn, table, record, true);
}

std::pair<toolkit::M, toolkit::Error> DocumentWithDeclaredKeys(const toolkit::M& stored, const toolkit::Value& record,
                                                               bool numberedId) {
  toolkit::Value target = record.IsPointer() ? record.Deref() : record;
  if (!target.IsRecord()) return {toolkit::M::Nil(), DeclaredSaveError("Model object should be a record")};
  auto [idName, id] = toolkit::IdInfo(target);
  if (idName.empty() || (numberedId ? id.IsNil() || id.IsAbsent() : toolkit::IsNilOrEmpty(id)))
    return {toolkit::M::Nil(), DeclaredSaveError("No ID")};
  auto [encoded, err] = dalven::dbc::mongo::EncodeDocument(record);
  if (err) return {toolkit::M::Nil(), DeclaredSaveError(err.Text())};
  const toolkit::M written = dalven::dbc::mongo::DecodeM(encoded);
  const std::vector<std::string> declaredList = DeclaredStoredKeys(target.Type());
  const std::set<std::string> declared(declaredList.begin(), declaredList.end());
  toolkit::M out;
  if (!stored.IsNil())
    for (const toolkit::MapEntry& e : stored.Entries()) {
      // The stored id keeps its own number type: a replacement may not change the type of "_id" (a
      // category stored under a 64-bit 7, saved from a record whose id is a 32-bit 7).
      if (e.key == "_id" && written.Has("_id") && e.value.IsNumber() && written.Get("_id").IsNumber() &&
          toolkit::Compare(e.value, written.Get("_id"), "$eq")) {
        out.Set(e.key, e.value);
      } else if (written.Has(e.key)) {
        out.Set(e.key, written.Get(e.key));
      } else if (!declared.count(e.key) || e.key == "_id") {
        out.Set(e.key, e.value);
      }
    }
  for (const toolkit::MapEntry& e : written.Entries())
    if (!out.Has(e.key)) out.Set(e.key, e.value);
  return {out, toolkit::Error()};
}

}  // namespace appshared
