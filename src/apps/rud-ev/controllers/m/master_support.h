// What the master routes of MController share: the session check of a data route, the rights gate of a
// write, the master pages' view data, the body check before any read, and the count of the records that
// still use a master row (so that a row in use is not removed or renamed under them).
//
// Stateless; safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "apps/rud-ev/controllers/base/base_controller.h"
#include "apps/shared/write_body.h"
#include "dalven/connection.h"
#include "dalven/filter.h"
#include "toolkit/error.h"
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

}  // namespace rudev::controllers::masters
