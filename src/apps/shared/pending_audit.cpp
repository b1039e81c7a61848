#include "apps/shared/pending_audit.h"

#include "apps/shared/process_identity.h"
#include "apps/shared/store_reads.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "toolkit/value.h"

namespace appshared {

namespace {

using toolkit::M;
using toolkit::Value;

constexpr int64_t kForeignWriterSeconds = 3600;

toolkit::Error WriteById(const dalven::ConnectionPtr& conn, const std::string& table, const Value& id,
                         const Value& doc) {
  auto q = conn->NewQuery()->From(table)->Where(dalven::Eq("_id", id))->Save();
  toolkit::Error err = q->Exec(M{{"data", doc}});
  q->Close();
  return err;
}

toolkit::Error RemoveById(const dalven::ConnectionPtr& conn, const std::string& table, const Value& id) {
  auto q = conn->NewQuery()->From(table)->Where(dalven::Eq("_id", id))->Delete();
  toolkit::Error err = q->Exec();
  q->Close();
  return err;
}

// Whether one of the save's records is stored with the update stamp the save gave it.
std::pair<bool, toolkit::Error> SaveReachedTheStore(const dalven::ConnectionPtr& app, const M& pending) {
  const std::string table = pending.GetString("table");
  const std::string stamp = pending.Has("stamp") ? pending.GetString("stamp") : std::string("updated_date");
  Value records = pending.Get("records");
  if (!records.IsList()) return {false, toolkit::Error()};
  for (const Value& r : records.Items()) {
    if (!r.IsMap()) continue;
    const M rec = r.AsM();
    auto [rows, err] = ReadAll(app, table, {dalven::Eq("_id", rec.Get("_id"))}, {}, {"_id", stamp});
    if (err) return {false, err};
    for (const M& row : rows) {
      const Value stored = row.Get(stamp), written = rec.Get("updated_date");
      if (stored.IsTime() && written.IsTime() && stored.AsTime().UnixMilliSec() == written.AsTime().UnixMilliSec())
        return {true, toolkit::Error()};
    }
  }
  Value removed = pending.Get("removed");
  if (removed.IsList())
    for (const Value& id : removed.Items()) {
      auto [rows, err] = ReadAll(app, table, {dalven::Eq("_id", id)}, {}, {"_id"});
      if (err) return {false, err};
      if (rows.empty()) return {true, toolkit::Error()};
    }
  return {false, toolkit::Error()};
}

toolkit::Error Finish(const dalven::ConnectionPtr& acl, const dalven::ConnectionPtr& app, const std::string& pendingTable,
                      const M& pending) {
  auto [reached, rerr] = SaveReachedTheStore(app, pending);
  if (rerr) return rerr;
  if (reached) {
    Value rows = pending.Get("rows");
    if (rows.IsList())
      for (const Value& row : rows.Items())
        if (row.IsMap())
          if (toolkit::Error err = WriteById(acl, "acl_log", row.AsM().Get("_id"), row)) return err;
  }
  return RemoveById(acl, pendingTable, pending.Get("_id"));
}

}  // namespace

toolkit::Error RecordPendingAudit(const dalven::ConnectionPtr& acl, const std::string& pendingTable,
                                  const PendingAudit& pending) {
  if (!acl) return toolkit::Error("no connection to the access-control database");
  toolkit::List records;
  for (const auto& [id, updated] : pending.Records) records.push_back(Value(M{{"_id", id}, {"updated_date", updated}}));
  M doc{{"_id", pending.Id},
        {"table", pending.Table},
        {"stamp", pending.StampKey},
        {"records", Value(records)},
        {"removed", Value(toolkit::List(pending.Removed.begin(), pending.Removed.end()))},
        {"rows", Value(pending.Rows)}};
  const M writer = WriterKeys();
  for (const auto& e : writer.Entries()) doc.Set(e.key, e.value);
  auto q = acl->NewQuery()->From(pendingTable)->Insert();
  toolkit::Error err = q->Exec(M{{"data", Value(doc)}});
  q->Close();
  return err;
}

toolkit::Error FinishPendingAudit(const dalven::ConnectionPtr& acl, const dalven::ConnectionPtr& app,
                                  const std::string& pendingTable, const toolkit::ObjectId& id) {
  if (!acl || !app) return toolkit::Error("no connection to the store");
  auto [rows, err] = ReadAll(acl, pendingTable, {dalven::Eq("_id", Value(id))});
  if (err) return err;
  for (const M& pending : rows)
    if (toolkit::Error ferr = Finish(acl, app, pendingTable, pending)) return ferr;
  return toolkit::Error();
}

std::pair<int, toolkit::Error> FinishAbandonedAudits(const dalven::ConnectionPtr& acl,
                                                     const dalven::ConnectionPtr& app,
                                                     const std::string& pendingTable) {
  if (!acl || !app) return {0, toolkit::Error("no connection to the store")};
  auto [rows, err] = ReadAll(acl, pendingTable);
  if (err) return {0, err};
  int finished = 0;
  for (const M& pending : rows) {
    if (!WriterAbandoned(pending, kForeignWriterSeconds)) continue;
    if (toolkit::Error ferr = Finish(acl, app, pendingTable, pending)) return {finished, ferr};
    ++finished;
  }
  return {finished, toolkit::Error()};
}

}  // namespace appshared
