// The initiative panel's edits: moving an initiative card to another life-cycle stage, saving a
// business driver of a scorecard year. A move writes "LifeCycleId" alone, so every other stored key of
// the initiative stays as it is.
#include <iostream>
#include <stdexcept>
#include <string>

#include "apps/duv-ev/controllers/base/avoid_panic.h"
#include "apps/duv-ev/controllers/dashboard/dashboard_controller.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/duv-ev/models/payload.h"
#include "apps/duv-ev/models/scorecard.h"
#include "apps/shared/dashboard_edits.h"
#include "apps/shared/rights.h"
#include "dalven/query.h"
#include "toolkit/object_id.h"
#include "toolkit/record.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

namespace {

using toolkit::M;
using toolkit::Value;

struct MoveTarget {
  std::string LifeCycleId;
};
PXQ_RECORD(controllers, MoveTarget, (LifeCycleId))

struct MovePayload {
  // Holds only the target stage: anything else posted under "Data" has no field here and takes no
  // part in the update.
  MoveTarget Data;
  std::string Key;
  std::string ID;
};
PXQ_RECORD(controllers, MovePayload, (Data)(Key)(ID))

struct DriverSavePayload {
  SummaryBusinessDriverModel Data;
  std::string Key;
  int64_t SCYear = 0;
};
PXQ_RECORD(controllers, DriverSavePayload, (Data)(Key)(SCYear))

}  // namespace

Value DashboardController::MoveUpdate(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, "INITIATIVE", Right::Update);
    if (!gate) return gate.Answer;
    MovePayload parm;
    // A payload that fails to decode is only logged here; the route goes on with what `parm`
    // holds, and the id check below is the next thing that can stop it.
    if (toolkit::Error err = k.GetPayload(&parm)) Base->WriteLog(Value(err.Text()));
    toolkit::ObjectId id;
    // This check comes before any connection is opened. The throw leaves the lambda for AvoidPanic
    // to answer, while the later failures return an ErrorResultInfo themselves.
    if (!toolkit::ObjectId::FromHex(parm.ID, &id))
      throw std::runtime_error("encoding/hex: invalid initiative id \"" + parm.ID + "\"");
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return Value(Base->ErrorResultInfo(cerr.Text()));
    ConnectionCloser closer{conn};
    // The page key wins; the posted Key is used only when PageKey gives none.
    const std::string key = Base->PageKey(k).value_or(parm.Key);
    auto [table, terr] = Base->AppTableNameForWrite(key, "Initiative");
    if (terr) return Value(Base->ErrorResultInfo(terr.Text()));
    // The initiative must exist ("Not found" otherwise).
    auto [found, ferr] = ReadFirst(conn, table, {dalven::Eq("_id", Value(id))});
    if (ferr) return Value(Base->ErrorResultInfo(ferr.Text()));
    // An empty stage writes nothing, so the stored stage is never blanked. The request still
    // answers "OK", but only after the read above has found the initiative.
    if (!parm.Data.LifeCycleId.empty()) {
      auto q = conn->NewQuery()->From(table)->Where(dalven::Eq("_id", Value(id)))->Update();
      auto [matched, uerr] = q->ExecOut(M{{"data", Value(M{{"LifeCycleId", Value(parm.Data.LifeCycleId)}})}});
      // The query is closed before the error is looked at, so both outcomes release it.
      q->Close();
      if (uerr) return Value(Base->ErrorResultInfo(uerr.Text()));
      // The read above found the record, so a count of zero here means it went away between the
      // read and the update.
      if (matched == 0) return Value(Base->ErrorResultInfo("Not found"));
    }
    return Value(M{{"Res", "OK"}});
  });
}

Value DashboardController::SummaryBusinessDriverSave(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, "SCORECARD", Right::Update);
    if (!gate) return gate.Answer;
    // The failures of this route pass through here: the text goes to standard output and comes
    // back as the error result.
    auto failed = [&](const std::string& text) {
      std::cout << text << std::endl;
      return Value(Base->ErrorResultInfo(text));
    };
    DriverSavePayload parm;
    // Unlike in MoveUpdate, a payload that does not decode ends the request, before a connection
    // is opened or a table chosen.
    if (toolkit::Error err = k.GetPayload(&parm)) return failed(err.Text());
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return failed(cerr.Text());
    ConnectionCloser closer{conn};
    // The year takes part in choosing the table, so a posted SCYear decides where the row lands;
    // it is 0 when the payload leaves it out.
    auto [table, terr] = Base->SCTableNameForWrite(parm.SCYear, Base->PageKey(k).value_or(parm.Key), "SummaryBusinessDriver");
    if (terr) return failed(terr.Text());
    if (toolkit::Error err = appshared::SaveSummaryDriverRow(conn, table, parm.Data)) return failed(err.Text());
    return Value("success");
  });
}

}  // namespace duvev::controllers
