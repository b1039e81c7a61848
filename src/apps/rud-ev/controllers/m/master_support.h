// What the master routes of MController share: the session check of a data route, the rights gate of a
// write, the master pages' view data, the body check before any read, and the count of the records that
// still use a master row (so that a row in use is not removed or renamed under them).
//
// Stateless; safe from any thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "apps/rud-ev/controllers/base/base_controller.h"
#include "apps/shared/store_reads.h"
#include "apps/shared/write_body.h"
#include "dalven/connection.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/value.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace rudev::controllers::masters {

inline constexpr const char* kMasterAccess = "RBCONF";
inline constexpr const char* kAuditModule = "Dashboard";

// A data route of the masters: the session check keeping the request line, JSON output, then the work
// for a user of rud-ev (a session without its roles reads none of its masters).
template <class F>
toolkit::Value MasterRoute(const BaseController& base, wefta::WebContext& k, F&& work) {
  return base.AvoidPanic([&]() -> toolkit::Value {
    const bool quiet = k.Config.NoLog;
    auto guard = base.LoadBase(k);
    k.Config.NoLog = quiet;
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    const bool user = base.IsUser(k);
    k.Config.NoLog = quiet;
    if (!user) return toolkit::Value(base.ErrorResultInfo(kAccessDenied));
    return work();
  });
}

// A master's list: its rows read by `read(conn, &rows)` over a connection of its own, as the Data of a
// ResultInfo; the failure's text otherwise.
template <class Row, class Read>
toolkit::Value ListedRows(const BaseController& base, Read&& read) {
  auto [conn, cerr] = base.PrepareConnection();
  if (cerr || !conn) return toolkit::Value(base.ErrorResultInfo(cerr ? cerr.Text() : "No connection"));
  appshared::ConnectionCloser closer(conn);
  std::vector<Row> rows;
  if (auto err = read(conn, &rows)) return toolkit::Value(base.ErrorResultInfo(err.Text()));
  return toolkit::Value(base.SetResultInfo(false, "", toolkit::Value(rows)));
}

// The rights gate of a master write ("RBCONF"), keeping the request line.
GateResult MasterGate(const BaseController& base, wefta::WebContext& k, Right right);

// A master page: an empty Previlege with the page's title and the writes the session holds (CanCreate,
// CanUpdate, CanDelete).
toolkit::Value MasterPage(const BaseController& base, wefta::WebContext& k, const std::string& title);

// The body's fault as a failure answer (true), or false when the body may be read.
bool Refused(const BaseController& base, wefta::WebContext& k, const std::vector<appshared::BodyKey>& keys,
             toolkit::Value* answer);

std::string TrimmedText(const std::string& t);

// A number as the audit records and messages write it: its shortest JSON form ("0.05", "-1").
std::string NumberText(double v);

// One kind of record that uses a master row: its collection, the stored key holding the row's key, and
// what one and several of them are called in a refusal ("metric value", "metric values").
struct MasterUse {
  std::string Table;
  std::string Key;
  std::string One;
  std::string Many;
};

// Appends one part per use that holds `key` ("3 metric values"); a failed count is the error.
toolkit::Error CountUses(const dalven::ConnectionPtr& conn, const std::vector<MasterUse>& uses,
                         const toolkit::Value& key, std::vector<std::string>* parts);

// "A", "A and B", "A, B and C".
std::string JoinedUses(const std::vector<std::string>& parts);

// The removal route of a master whose rows have an "Id" of their own (an object id or a text): the
// body's check, the Delete gate, then, under `writes`, the stored row of the id read; none (or no id)
// is done. `inUse(conn, row, &refusal)` says why the row stays (the refusal answered, nothing removed);
// otherwise `audit(row)` writes the audit record and the row is removed.
template <class Row, class InUse, class Audit>
toolkit::Value RemoveUnusedRow(const BaseController& base, wefta::WebContext& k, const std::string& table,
                               std::mutex& writes, InUse&& inUse, Audit&& audit) {
  toolkit::Value refused;
  if (Refused(base, k, {{"Id", appshared::BodyType::Text}}, &refused)) return refused;
  Row req;
  if (auto err = k.GetPayload(&req)) return toolkit::Value(base.ErrorResultInfo(err.Text()));
  auto gate = MasterGate(base, k, Right::Delete);
  if (!gate) return gate.Answer;
  if (req.Id == decltype(req.Id){}) return toolkit::Value(std::string());
  auto [conn, cerr] = base.PrepareConnection();
  if (cerr || !conn) return toolkit::Value(base.ErrorResultInfo(cerr ? cerr.Text() : "No connection"));
  appshared::ConnectionCloser closer(conn);
  std::lock_guard<std::mutex> one(writes);
  const toolkit::Value id(req.Id);
  std::vector<Row> rows;
  if (auto err = appshared::ReadAll(conn->NewQuery()->From(table)->Where(dalven::Eq("_id", id))->Take(1), &rows))
    return toolkit::Value(base.ErrorResultInfo(err.Text()));
  if (rows.empty()) return toolkit::Value(std::string());  // none has the id
  std::string refusal;
  if (auto err = inUse(conn, rows.front(), &refusal)) return toolkit::Value(base.ErrorResultInfo(err.Text()));
  if (!refusal.empty()) return toolkit::Value(base.ErrorResultInfo(refusal));
  audit(rows.front());
  auto q = conn->NewQuery()->From(table)->Where(dalven::Eq("_id", id))->Delete();
  toolkit::Error err = q->Exec(toolkit::M());
  q->Close();
  if (err) return toolkit::Value(base.ErrorResultInfo(err.Text()));
  return toolkit::Value(std::string());
}

}  // namespace rudev::controllers::masters
