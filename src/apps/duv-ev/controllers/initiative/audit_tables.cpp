/*
 * Fills the lookup tables that turn stored ids and codes into the texts of the audit trail.
 * LoadNameTables walks a fixed list of masters and has LoadOneNameTable copy each into its own
 * map, with MasterKeyText bringing the ids to one text form. LoadStatusOptions fills the status
 * map from a setting inside the application's record. Both write into the AuditTables the caller
 * owns, and a failure leaves there whatever was filled before it.
 */
#include "apps/duv-ev/controllers/initiative/audit_tables.h"

#include <utility>
#include <vector>

#include "apps/duv-ev/controllers/base/base_controller.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"

namespace duvev::controllers::initiative {

namespace {

// The maps are keyed by text, so an id must become text whatever its stored type: a string stays
// as it is, an ObjectId gives its hex digits, and other values give their JSON text.
std::string MasterKeyText(const toolkit::Value& v) {
  if (v.IsString()) return v.Str();
  if (v.GetSpecial() == toolkit::Special::ObjectId) return v.AsObjectId().Hex();
  return toolkit::Jsonify(v);
}

// Rows without the key field are skipped. Where two rows share an id, the later name replaces the
// earlier one.
toolkit::Error LoadOneNameTable(const dalven::ConnectionPtr& conn, const std::string& table, const char* keyField,
                                const char* nameField, NameTable* out) {
  auto [rows, err] = ReadAll(conn, table);
  if (err) return err;
  for (const auto& r : rows) {
    const toolkit::Value* id = r.Find(keyField);
    if (!id) continue;
    (*out)[MasterKeyText(*id)] = r.GetString(nameField);
  }
  return {};
}

}  // namespace

toolkit::Error LoadNameTables(const BaseController& base, const dalven::ConnectionPtr& conn, const std::string& key,
                              int64_t scYear, AuditTables* out) {
  struct Master {
    std::string table;
    const char* keyField;
    const char* nameField;
    NameTable* into;
  };
  const Master masters[] = {
      {base.SCTableName(scYear, key, "SummaryBusinessDriver"), "parentid", "parentname", &out->Scorecard},
      {base.AppTableName(key, "MasterLifeCycle"), "Id", "Name", &out->LifeCycle},
      {base.AppTableName(key, "ss_product_assignment"), "_id", "name", &out->Product},
      {base.AppTableName(key, "ss_segment"), "_id", "name", &out->Segment},
      {base.AppTableName(key, "ConductTheme"), "_id", "name", &out->ConductTheme},
      {base.AppTableName(key, "ss_functions"), "_id", "name", &out->Functions},
      {base.AppTableName(key, "InitiativeCategory"), "_id", "name", &out->InitiativeCategory},
      {base.AppTableName(key, "ss_RiskSubtype"), "_id", "name", &out->RiskSubtype},
  };
  for (const auto& m : masters)
    if (auto err = LoadOneNameTable(conn, m.table, m.keyField, m.nameField, m.into)) return err;
  return {};
}

toolkit::Error LoadStatusOptions(const dalven::ConnectionPtr& conn, const std::string& appID, AuditTables* out) {
  toolkit::ObjectId oid;
  toolkit::ObjectId::FromHex(appID, &oid);
  auto q = conn->NewQuery()->From("ss_application")->Where(dalven::Eq("_id", toolkit::Value(oid)));
  auto [cur, qerr] = q->Cursor();
  if (qerr || !cur) {
    q->Close();
    return qerr ? qerr : toolkit::Error("No cursor");
  }
  std::vector<toolkit::M> apps;
  cur->Fetch(&apps, 0, true);  // a failed fetch leaves no options
  q->Close();
  if (apps.empty()) return {};
  for (const auto& setting : apps.front().Get("configsummaryfields").Items()) {
    toolkit::M st = setting.AsM();
    // The loop goes on after a match, so a second setting with this id would replace the options
    // of the first, not add to them.
    if (st.IsNil() || st.GetString("_id") != "CF19") continue;
    out->Status.clear();
    for (const auto& option : st.Get("list").Items()) {
      toolkit::M o = option.AsM();
      if (!o.IsNil()) out->Status[o.GetString("value")] = o.GetString("text");
    }
  }
  return {};
}

}  // namespace duvev::controllers::initiative
