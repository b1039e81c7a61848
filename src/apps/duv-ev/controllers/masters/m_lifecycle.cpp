// The routes of the life-cycle master.
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/masters/m_controller.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/duv-ev/models/masters.h"
#include "dalven/filter.h"
#include "toolkit/object_id.h"
#include "toolkit/record.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

namespace {

// The bare name; AppTableName and AppTableNameForWrite combine it with the page key to get the
// application's own table.
constexpr const char* kLifeCycle = "MasterLifeCycle";

struct LifeCycleListing {
  std::string Key;
};
PXQ_RECORD(controllers, LifeCycleListing, (Key))

struct LifeCycleRemoval {
  // Typed as an object id, so it can be compared with "_id" directly, without the text conversion
  // the geography routes need.
  toolkit::ObjectId Id;
  std::string Key;
};
PXQ_RECORD(controllers, LifeCycleRemoval, (Id)(Key))

}  // namespace

toolkit::Value MController::Default(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputTemplate;
    return toolkit::Value("");
  });
}

toolkit::Value MController::LifeCycle(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    // Cleared after LoadBase, so that nothing set up to that point is included in the page.
    k.Config.IncludeFiles.clear();
    k.Config.OutputType = wefta::OutputTemplate;
    // A value-initialised Previlege, not the caller's actual rights.
    return toolkit::Value(Previlege{});
  });
}

toolkit::Value MController::GetLifeCycleData(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    LifeCycleListing payload;
    if (auto err = k.GetPayload(&payload)) return toolkit::Value(Base->ErrorResultInfo(err.Text()));
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return toolkit::Value(Base->ErrorResultInfo(cerr.Text()));
    ConnectionCloser closer{conn};
    std::vector<duvev::ApiLifeCycleModel> rows;
    // The table follows from the page key, with an empty text when there is none; the payload's
    // own Key is not used for it.
    auto q = conn->NewQuery()->From(Base->AppTableName(Base->PageKey(k).value_or(""), kLifeCycle));
    if (auto err = ReadAll(q, &rows)) return toolkit::Value(Base->ErrorResultInfo(err.Text()));
    return toolkit::Value(Base->SetResultInfo(false, "", toolkit::Value(rows)));
  });
}

toolkit::Value MController::DeleteLiveCircle(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    // Checked before the body is read, so without the right Delete no table is named and no
    // connection opened.
    auto gate = Base->RequireRight(k, "CONFIGURATION", Right::Delete);
    if (!gate) return gate.Answer;
    LifeCycleRemoval payload;
    if (auto err = k.GetPayload(&payload)) Base->WriteLog(toolkit::Value(err.Text()));
    // The variant for writing can refuse with an error, which ends the request before a connection
    // is opened; GetLifeCycleData uses the variant without an error.
    auto [table, terr] = Base->AppTableNameForWrite(Base->PageKey(k).value_or(""), kLifeCycle);
    if (terr) return toolkit::Value(Base->ErrorResultInfo(terr.Text()));
    auto [opened, cerr] = Base->PrepareConnection();
    if (cerr) return toolkit::Value(Base->ErrorResultInfo(cerr.Text()));
    ConnectionCloser closer{opened};
    const dalven::ConnectionPtr& conn = opened;

    std::vector<duvev::ApiLifeCycleModel> rows;
    bool started = false;
    // Looks the stage up before removing it, so a delete is issued only for a stage that was
    // found. One row is enough, as "_id" is unique.
    auto read = conn->NewQuery()->From(table)->Where(dalven::Eq("_id", payload.Id))->Take(1);
    if (auto err = ReadAll(read, &rows, &started)) {
      Base->WriteLog(toolkit::Value(err.Text()));
      if (!started) return toolkit::Value("");
    }
    // An unknown id gives the same empty text as a removal, so repeating a finished request is no
    // error.
    if (rows.empty()) return toolkit::Value("");
    // Uses the id of the record just read, which limits the delete to that one stage.
    auto del = conn->NewQuery()->From(table)->Where(dalven::Eq("_id", rows.front().Id))->Delete();
    toolkit::Error derr = del->Exec(toolkit::M());
    // The query is closed first, whatever Exec returned; the error is kept in derr and answered
    // afterwards.
    del->Close();
    if (derr) return toolkit::Value(Base->ErrorResultInfo(derr.Text()));
    return toolkit::Value("");
  });
}

}  // namespace duvev::controllers
