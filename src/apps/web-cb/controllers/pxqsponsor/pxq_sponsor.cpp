// The sponsor master: the page, a blank record, the list, one sponsor, save and soft delete.
#include <string>
#include <vector>

#include "apps/shared/sponsor_master.h"
#include "apps/web-cb/controllers/base/page_frame.h"
#include "apps/web-cb/controllers/m/master_routes.h"
#include "apps/web-cb/controllers/pxqsponsor/pxq_sponsor_controller.h"
#include "apps/web-cb/models/initiative.h"
#include "toolkit/object_id.h"
#include "toolkit/record.h"
#include "toolkit/time.h"
#include "wefta/web_context.h"

namespace webcb::controllers {

namespace sponsor_request {
struct SponsorListing {
  // A body that leaves the flag out asks for the sponsors with false.
  bool IsDeleted = false;
};
PXQ_RECORD(controllers, SponsorListing, (IsDeleted))
struct SponsorSave {
  // Empty means a new sponsor in Save and an empty list in Get, which decodes this same record and
  // ignores Name.
  std::string SponsorId;
  std::string Name;
};
PXQ_RECORD(controllers, SponsorSave, (SponsorId)(Name))
struct SponsorRemoval {
  // Spelled "SponsorID" here but "SponsorId" in SponsorSave. The label given to ObjectIdOf follows
  // each spelling, so keep the two in step.
  std::string SponsorID;
};
PXQ_RECORD(controllers, SponsorRemoval, (SponsorID))
}  // namespace sponsor_request

namespace {

namespace sponsor = appshared::sponsor;
using masters::Check;
using masters::Output;
using sponsor::SponsorWrite;
using toolkit::Value;

constexpr const char* kSponsors = "PXQSponsor";
// The name that rights are asked under. It differs from the store's name above only in case, and
// the two are not interchangeable.
constexpr const char* kSponsorAccess = "PXQSPONSOR";

const PageFrame kSponsorPage{sponsor::kModule,
                             sponsor::kOpenPage,
                             {{"Scorecard", "SCORECARD"}, {"Initiative", "INITIATIVE"}, {"PXQSponsor", kSponsorAccess}},
                             "_layout-v2.html",
                             {"pxqsponsor/form.html"}};

void Audit(const BaseController& base, wefta::WebContext& k, const char* doing) {
  base.Action(k, sponsor::kModule, doing, "", "", "", "", "");
}

// The answer of a write: null when no record has the id or it could not be read, the failure of a
// store, or the success with `data`.
Value WriteAnswer(const BaseController& base, SponsorWrite w, const toolkit::Error& err, const Value& data) {
  // Only Written leaves the switch and reaches the success below. There is no default, so a new
  // SponsorWrite value without its own case would be answered as a success.
  switch (w) {
    case SponsorWrite::Missing:
    case SponsorWrite::ReadFailed: return Value();
    case SponsorWrite::StoreFailed: return Value(base.ErrorResultInfo(err.Text()));
    case SponsorWrite::Written: break;
  }
  return Value(base.SetResultInfo(false, "", data));
}

}  // namespace

Value PXQSponsorController::Default(wefta::WebContext& k) { return RenderPage(*Base, k, kSponsorPage); }

Value PXQSponsorController::GetPrototype(wefta::WebContext& k) {
  // Nothing is stored here. Save starts from a new blank record of its own and takes only the id
  // and the name from the request.
  return masters::Route(*Base, k, Check::LoadBase, Output::Json,
                        [&] { return Value(Base->SetResultInfo(false, "", Value(webcb::NewPXQSponsor()))); });
}

Value PXQSponsorController::GetData(wefta::WebContext& k) {
  return masters::Route(*Base, k, Check::LoadBase, Output::Json, [&]() -> Value {
    sponsor_request::SponsorListing req;
    if (auto err = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(err.Text()));
    auto [rows, err] = sponsor::ListSponsors<webcb::PXQSponsorModel>(masters::AppConnection(*Base), kSponsors, req.IsDeleted);
    // A failed read is answered with null, unlike a body that does not decode, which gets an error
    // text.
    if (err) return Value();
    return Value(Base->SetResultInfo(false, "", Value(rows)));
  });
}

Value PXQSponsorController::Get(wefta::WebContext& k) {
  return masters::Route(*Base, k, Check::LoadBase, Output::Json, [&]() -> Value {
    sponsor_request::SponsorSave req;
    if (auto err = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(err.Text()));
    // The answer is a list in each successful case: one sponsor when found, none when the id is
    // empty or no record has it. An empty id does not reach the store.
    std::vector<webcb::PXQSponsorModel> rows;
    if (!req.SponsorId.empty()) {
      toolkit::ObjectId id;
      std::string failure;
      if (!masters::ObjectIdOf(req.SponsorId, "SponsorId", &id, &failure)) return Value(Base->ErrorResultInfo(failure));
      webcb::PXQSponsorModel found;
      toolkit::Error err;
      switch (sponsor::ReadSponsor(masters::AppConnection(*Base), kSponsors, id, &found, &err)) {
        case SponsorWrite::Written: rows.push_back(std::move(found)); break;
        case SponsorWrite::Missing: break;
        // Covers the remaining outcomes, such as a failed read, with null, so that they differ
        // from the empty list of a missing sponsor.
        default: return Value();
      }
    }
    return Value(Base->SetResultInfo(false, "", Value(rows)));
  });
}

Value PXQSponsorController::Save(wefta::WebContext& k) {
  return masters::Route(*Base, k, Check::LoadBase, Output::Json, [&]() -> Value {
    sponsor_request::SponsorSave req;
    if (auto err = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(err.Text()));
    // The body is decoded before the right is tested because the id decides which right is needed.
    // A name "Ops" without an id needs Create and goes to CreateSponsor; with an id it needs
    // Update and goes to RenameSponsor.
    const bool rename = !req.SponsorId.empty();
    auto gate = masters::RequireWrite(*Base, k, kSponsorAccess, rename ? Right::Update : Right::Create);
    if (!gate) return gate.Answer;
    toolkit::ObjectId id;
    std::string failure;
    // A new sponsor skips this test, and `id` then stays unused. A malformed id is answered with
    // its failure text before the store is touched.
    if (rename && !masters::ObjectIdOf(req.SponsorId, "SponsorId", &id, &failure))
      return Value(Base->ErrorResultInfo(failure));
    const dalven::ConnectionPtr conn = masters::AppConnection(*Base);
    const std::string user = Base->GetCurrentUsername(k);
    const toolkit::Time now = toolkit::Time::NowUTC();
    webcb::PXQSponsorModel record;
    toolkit::Error err;
    const SponsorWrite w =
        rename ? sponsor::RenameSponsor(conn, kSponsors, id, req.Name, user, now, &record, nullptr, &err)
               : sponsor::CreateSponsor(conn, kSponsors, webcb::NewPXQSponsor(), req.Name, user, now, &record, &err);
    // Only a completed write is audited, under the action that matches the branch taken above.
    if (w == SponsorWrite::Written) Audit(*Base, k, rename ? sponsor::kUpdate : sponsor::kCreate);
    return WriteAnswer(*Base, w, err, Value());
  });
}

Value PXQSponsorController::Delete(wefta::WebContext& k) {
  return masters::Route(*Base, k, Check::LoadBase, Output::Json, [&]() -> Value {
    // The right needed does not depend on the body, so it is tested before decoding, the reverse
    // of Save.
    auto gate = masters::RequireWrite(*Base, k, kSponsorAccess, Right::Delete);
    if (!gate) return gate.Answer;
    sponsor_request::SponsorRemoval req;
    if (auto err = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(err.Text()));
    toolkit::ObjectId id;
    std::string failure;
    if (!masters::ObjectIdOf(req.SponsorID, "SponsorID", &id, &failure)) return Value(Base->ErrorResultInfo(failure));
    webcb::PXQSponsorModel record;
    toolkit::Error err;
    const SponsorWrite w = sponsor::DeleteSponsor(masters::AppConnection(*Base), kSponsors, id, &record, &err);
    if (w == SponsorWrite::Written) Audit(*Base, k, sponsor::kDelete);
    // On success the caller gets the record that DeleteSponsor was handed to fill, where Save
    // answers with null data.
    return WriteAnswer(*Base, w, err, Value(record));
  });
}

}  // namespace webcb::controllers
