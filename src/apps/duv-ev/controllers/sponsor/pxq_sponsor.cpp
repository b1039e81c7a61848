// The sponsor master of a hosted application.
#include <string>
#include <utility>
#include <vector>

#include "apps/duv-ev/controllers/base/page_frame.h"
#include "apps/duv-ev/controllers/sponsor/pxq_sponsor_controller.h"
#include "apps/shared/sponsor_master.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/duv-ev/models/masters.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/record.h"
#include "toolkit/time.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

namespace sponsor_request {
// Serves the sponsor page and the JSON calls behind it. Each JSON route runs inside AvoidPanic,
// passes the LoadBase guard first and picks JSON output before it answers. The stored sponsors
// live in a collection whose name is worked out from the page key, so the same code serves each
// hosted application. Save and Delete add two steps before they connect, the right check and the
// write form of the table name, and they audit only after the store call has succeeded. A missing
// sponsor or a failed read is answered with an empty Value, while other failures carry a text.
struct SponsorListing {
  bool IsDeleted = false;
  std::string Key;
};
PXQ_RECORD(controllers, SponsorListing, (IsDeleted)(Key))
struct SponsorSave {
  // Empty means create; anything else must parse as the id of the sponsor to rename.
  std::string SponsorId;
  std::string Name;
  std::string Key;
};
PXQ_RECORD(controllers, SponsorSave, (SponsorId)(Name)(Key))
struct SponsorRemoval {
  // Spelled with a capital D, unlike SponsorId in SponsorSave; the record registrations repeat
  // each spelling, so the two payloads are not interchangeable.
  std::string SponsorID;
  std::string Key;
};
PXQ_RECORD(controllers, SponsorRemoval, (SponsorID)(Key))
}  // namespace sponsor_request

namespace {

using duvev::PXQSponsorModel;
using sponsor_request::SponsorListing;
using sponsor_request::SponsorRemoval;
using sponsor_request::SponsorSave;
using toolkit::M;
using toolkit::Value;

// The bare collection name. Routes pass it through AppTableName or AppTableNameForWrite with the
// page key and never query it directly.
constexpr const char* kSponsorTable = "PXQSponsor";
using appshared::sponsor::kModule;
using appshared::sponsor::SponsorObjectId;
using appshared::sponsor::SponsorWrite;

}  // namespace

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference.
const std::vector<std::string>& SponsorPageIncludes() {
  static const std::vector<std::string> kIncludes = {"pxqsponsor/form.html", "pxqsponsor/_page.html"};
  return kIncludes;
}

Value PXQSponsorController::Default(wefta::WebContext& k) {
  // Built once, on the first request, and shared by all later ones, so nothing that depends on a
  // request or user may go in here. Such values belong in the callback given to RenderPage.
  static const PageFrame kSponsorPage{kModule,
                                      appshared::sponsor::kOpenPage,
                                      {{"Scorecard", "SCORECARD"}, {"Initiative", "INITIATIVE"}, {"PXQSponsor", "PXQSPONSOR"}},
                                      "",
                                      SponsorPageIncludes(),
                                      "",
                                      MissingRights::Nil};
  return RenderPage(*Base, k, kSponsorPage, [&](M& data) {
    // An administrator passes the rights gate of the writes without right rows: the page offers them too.
    data.Set("Root", Value(Base->IsRoot(k, Base->Open(Base->PageKey(k).value_or("")).first)));
    k.Config.NoLog = true;
  });
}

Value PXQSponsorController::GetPrototype(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    k.Config.NoLog = true;
    return Value(Base->SetResultInfo(false, "", Value(duvev::NewPXQSponsor())));
  });
}

Value PXQSponsorController::GetData(wefta::WebContext& k) {
  // The return type is spelled out because the body returns guard answers, wrapped results and a
  // bare {}, from which the compiler could not deduce one type.
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    SponsorListing payload;
    if (auto err = k.GetPayload(&payload)) return Value(Base->ErrorResultInfo(err.Text()));
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return Value(Base->UserMessage(cerr.Text()));
    ConnectionCloser closer{conn};
    auto [rows, err] = appshared::sponsor::ListSponsors<PXQSponsorModel>(
        conn, Base->AppTableName(Base->PageKey(k).value_or(""), kSponsorTable), payload.IsDeleted);
    // A failed listing gives an empty Value without a text, unlike a failed connection, which
    // answers with a user message.
    if (err) return {};
    return Value(Base->SetResultInfo(false, "", Value(rows)));
  });
}

Value PXQSponsorController::Get(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    SponsorListing payload;
    if (auto err = k.GetPayload(&payload)) return Value(Base->ErrorResultInfo(err.Text()));
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return Value(Base->UserMessage(cerr.Text()));
    ConnectionCloser closer{conn};
    std::vector<PXQSponsorModel> rows;
    // Only live sponsors count here: the payload's IsDeleted is read but not used. Ordering comes
    // before Take(1), so the row is the first by name and not just any live one.
    auto q = conn->NewQuery()
                 ->From(Base->AppTableName(Base->PageKey(k).value_or(""), kSponsorTable))
                 ->Where(dalven::Eq("isdeleted", false))
                 ->Order({"name"})
                 ->Take(1);
    if (ReadAll(q, &rows)) return {};
    // No live sponsor is a normal result: the answer is not an error and its Data is null.
    return Value(Base->SetResultInfo(false, "", rows.empty() ? Value() : Value(rows.front())));
  });
}

Value PXQSponsorController::Save(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    SponsorSave payload;
    if (auto err = k.GetPayload(&payload)) return Value(Base->ErrorResultInfo(err.Text()));
    // Decided once and reused for the right, the id check, the store call and the audit row, so
    // that they cannot disagree. With SponsorId "" the user needs Create, no id is parsed and
    // CreateSponsor runs; with an id it is Update and RenameSponsor.
    const bool creating = payload.SponsorId.empty();
    auto gate = Base->RequireRight(k, "PXQSPONSOR", creating ? Right::Create : Right::Update);
    if (!gate) return gate.Answer;
    // The write form of the name can fail, unlike AppTableName in the reads. Resolving it before
    // connecting means a refused key costs no connection.
    auto [table, terr] = Base->AppTableNameForWrite(Base->PageKey(k).value_or(""), kSponsorTable);
    if (terr) return Value(Base->ErrorResultInfo(terr.Text()));
    toolkit::ObjectId id;
    // When creating, id keeps its default value and is not used. When renaming, an id that does
    // not parse gets the same empty answer as a sponsor that is not found.
    if (!creating && !SponsorObjectId(payload.SponsorId, &id)) return {};
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return Value(Base->UserMessage(cerr.Text()));
    ConnectionCloser closer{conn};

    const std::string user = Base->GetCurrentUser(k);
    const toolkit::Time now = toolkit::Time::NowUTC();
    PXQSponsorModel record;
    // Filled by the rename only; it supplies the old name for the audit row.
    std::string previous;
    toolkit::Error err;
    const SponsorWrite w =
        creating ? appshared::sponsor::CreateSponsor(conn, table, duvev::NewPXQSponsor(), payload.Name, user, now, &record, &err)
                 : appshared::sponsor::RenameSponsor(conn, table, id, payload.Name, user, now, &record, &previous, &err);
    // Both outcomes leave before the audit, so no row is written for a change that did not happen.
    // Only StoreFailed passes on the text in err.
    if (w == SponsorWrite::Missing || w == SponsorWrite::ReadFailed) return {};
    if (w == SponsorWrite::StoreFailed) return Value(Base->ErrorResultInfo(err.Text()));
    // A creation is logged as "-" to the new name, a rename as the old name to the new one, for
    // example "North" to "South".
    if (creating)
      Base->Action(k, kModule, appshared::sponsor::kCreate, "Name", "-", payload.Name, "", "");
    else
      Base->Action(k, kModule, appshared::sponsor::kUpdate, "Name", previous, payload.Name, "", "");
    return Value(Base->SetResultInfo(false, "", Value()));
  });
}

Value PXQSponsorController::Delete(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    SponsorRemoval payload;
    if (auto err = k.GetPayload(&payload)) return Value(Base->ErrorResultInfo(err.Text()));
    auto gate = Base->RequireRight(k, "PXQSPONSOR", Right::Delete);
    if (!gate) return gate.Answer;
    auto [table, terr] = Base->AppTableNameForWrite(Base->PageKey(k).value_or(""), kSponsorTable);
    if (terr) return Value(Base->ErrorResultInfo(terr.Text()));
    toolkit::ObjectId id;
    if (!SponsorObjectId(payload.SponsorID, &id)) return {};
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return Value(Base->UserMessage(cerr.Text()));
    ConnectionCloser closer{conn};

    PXQSponsorModel record;
    toolkit::Error err;
    const SponsorWrite w = appshared::sponsor::DeleteSponsor(conn, table, id, &record, &err);
    if (w == SponsorWrite::Missing || w == SponsorWrite::ReadFailed) return {};
    if (w == SponsorWrite::StoreFailed) return Value(Base->ErrorResultInfo(err.Text()));
    // The audit keeps the posted id as the old value and "-" as the new one, the reverse of a
    // creation.
    Base->Action(k, kModule, appshared::sponsor::kDelete, "SponsorId", payload.SponsorID, "-", "", "");
    return Value(Base->SetResultInfo(false, "", Value(record)));
  });
}

}  // namespace duvev::controllers
