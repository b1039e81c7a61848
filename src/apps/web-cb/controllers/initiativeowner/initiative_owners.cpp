// The initiative owners: the page, the candidates of the access control, one owner, save and soft delete.
#include <string>
#include <vector>

#include "apps/shared/initiative_owners.h"
#include "apps/shared/store_reads.h"
#include "apps/web-cb/controllers/base/page_frame.h"
#include "apps/web-cb/controllers/initiativeowner/initiative_owner_controller.h"
#include "apps/web-cb/controllers/m/master_routes.h"
#include "apps/web-cb/models/initiative.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/record.h"
#include "toolkit/time.h"
#include "wefta/web_context.h"

namespace webcb::controllers {

namespace {

using masters::Check;
using masters::Output;
using toolkit::M;
using toolkit::Value;

constexpr const char* kOwners = "InitiativeOwner";
constexpr const char* kOwnerAccess = "INITIATIVEOWNER";
constexpr const char* kOwnerModule = "Initiative Owner";

struct OwnerRequest {
  std::string InitiativeOwnerID;
  std::string Name;
};
PXQ_RECORD(controllers, OwnerRequest, (InitiativeOwnerID)(Name))

dalven::ConnectionPtr AclConnection(const BaseController& base) { return base.AclCtx ? base.AclCtx->Connection : nullptr; }

void Audit(const BaseController& base, wefta::WebContext& k, const std::string& doing) {
  base.Action(k, kOwnerModule, doing, "", "", "", "", "");
}

}  // namespace

Value InitiativeOwnerController::Default(wefta::WebContext& k) {
  static const PageFrame kOwnersPage{kOwnerModule,
                                     "Open Initiative Owner Master Page",
                                     {{"InitiativeOwner", kOwnerAccess}, {"Scorecard", "SCORECARD"}, {"Initiative", "INITIATIVE"}},
                                     "_layout-v2.html",
                                     {},
                                     "",
                                     appshared::MissingRights::Nil};
  return RenderPage(*Base, k, kOwnersPage);
}

Value InitiativeOwnerController::GetPrototype(wefta::WebContext& k) {
  return masters::Route(*Base, k, Check::LoadBase, Output::Json, [&] {
    return Value(Base->SetResultInfo(false, "", Value(webcb::InitiativeOwnerModel{})));
  });
}

Value InitiativeOwnerController::GetData(wefta::WebContext& k) {
  return masters::Route(*Base, k, Check::LoadBase, Output::Json, [&]() -> Value {
    OwnerRequest req;  // any JSON object; no member is read
    if (auto err = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(err.Text()));
    auto [users, err] = appshared::ReadOwnerCandidates(AclConnection(*Base), {});
    if (err) return Value();
    return Value(Base->SetResultInfo(false, "", Value(users)));
  });
}

Value InitiativeOwnerController::Get(wefta::WebContext& k) {
  return masters::Route(*Base, k, Check::LoadBase, Output::Json, [&]() -> Value {
    OwnerRequest req;
    if (auto err = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(err.Text()));
    const dalven::ConnectionPtr conn = masters::AppConnection(*Base);
    if (!conn) return Value();
    auto q = conn->NewQuery()->From(kOwners);
    if (!req.InitiativeOwnerID.empty()) {
      toolkit::ObjectId id;
      std::string failure;
      if (!masters::ObjectIdOf(req.InitiativeOwnerID, "InitiativeOwnerID", &id, &failure)) {
        q->Close();
        return Value(Base->ErrorResultInfo(failure));
      }
      q->Where({dalven::Eq("_id", Value(id))})->Take(1);
    } else {
      q->Order("name");
    }
    std::vector<webcb::InitiativeOwnerModel> rows;
    if (appshared::ReadAll(q, &rows)) return Value();
    return Value(Base->SetResultInfo(false, "", Value(rows)));
  });
}

Value InitiativeOwnerController::Save(wefta::WebContext& k) {
  return masters::Route(*Base, k, Check::Session, Output::Json, [&]() -> Value {
    OwnerRequest req;
    if (auto err = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(err.Text()));
    const bool update = !req.InitiativeOwnerID.empty();
    auto gate = masters::RequireWrite(*Base, k, kOwnerAccess, update ? Right::Update : Right::Create);
    if (!gate) return gate.Answer;
    toolkit::ObjectId id;
    std::string failure;
    if (update && !masters::ObjectIdOf(req.InitiativeOwnerID, "InitiativeOwnerID", &id, &failure))
      return Value(Base->ErrorResultInfo(failure));
    const dalven::ConnectionPtr conn = masters::AppConnection(*Base);
    if (!conn) return Value(Base->ErrorResultInfo("No connection"));

    // The user of the full name in the access-control database, the one the candidates come from.
    auto [user, uerr] = appshared::ReadFirst(AclConnection(*Base), "acl_users", {dalven::Eq("fullname", req.Name)});
    if (uerr) return Value(Base->ErrorResultInfo(uerr.Text()));
    const std::string by = Base->GetCurrentUsername(k);
    const toolkit::Time now = toolkit::Time::NowUTC();

    webcb::InitiativeOwnerModel owner;
    if (update) {
      Audit(*Base, k, "Update Initiative Owner");
      if (auto err = appshared::ReadOne(conn, kOwners, {dalven::Eq("_id", Value(id))}, &owner))
        return Value(Base->ErrorResultInfo(err.Text()));
      owner.Updated_By = by;
      owner.Updated_Date = now;
    } else {
      Audit(*Base, k, "Create New Initiative Owner");
      owner = webcb::NewInitiativeOwner();
      owner.Created_By = by;
      owner.Created_Date = now;
    }
    owner.LoginID = user.GetString("loginid");
    owner.Name = req.Name;
    if (auto err = Base->Ctx->Save(owner)) return Value(Base->ErrorResultInfo(err.Text()));
    return Value(Base->SetResultInfo(false, "", Value()));
  });
}

Value InitiativeOwnerController::Delete(wefta::WebContext& k) {
  return masters::Route(*Base, k, Check::Session, Output::Json, [&]() -> Value {
    auto gate = masters::RequireWrite(*Base, k, kOwnerAccess, Right::Delete);
    if (!gate) return gate.Answer;
    Audit(*Base, k, "Delete Initiative Owner");
    OwnerRequest req;
    if (auto err = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(err.Text()));
    toolkit::ObjectId id;
    std::string failure;
    if (!masters::ObjectIdOf(req.InitiativeOwnerID, "InitiativeOwnerID", &id, &failure))
      return Value(Base->ErrorResultInfo(failure));
    webcb::InitiativeOwnerModel owner;
    toolkit::Error err;
    switch (appshared::SoftDeleteOwner(masters::AppConnection(*Base), kOwners, id, &owner, &err)) {
      case appshared::OwnerRemoval::Missing: return Value();
      case appshared::OwnerRemoval::ReadFailed:
      case appshared::OwnerRemoval::StoreFailed: return Value(Base->ErrorResultInfo(err.Text()));
      case appshared::OwnerRemoval::Removed: break;
    }
    return Value(Base->SetResultInfo(false, "", Value(owner)));
  });
}

}  // namespace webcb::controllers
