// The sponsor master of a hosted application.
#include <string>
#include <utility>
#include <vector>

#include "apps/duv-ev/controllers/sponsor/pxq_sponsor_controller.h"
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
struct SponsorListing {
  bool IsDeleted = false;
  std::string Key;
};
PXQ_RECORD(controllers, SponsorListing, (IsDeleted)(Key))
struct SponsorSave {
  std::string SponsorId;
  std::string Name;
  std::string Key;
};
PXQ_RECORD(controllers, SponsorSave, (SponsorId)(Name)(Key))
struct SponsorRemoval {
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

constexpr const char* kSponsorTable = "PXQSponsor";
constexpr const char* kSponsorModule = "PXQ Sponsor";

// The id of 24 hexadecimal digits in either case; none for any other text.
bool SponsorObjectId(const std::string& text, toolkit::ObjectId* id) {
  return text.size() == 24 && toolkit::ObjectId::FromHex(text, id);
}

// The stored sponsor with the id; false when there is none or it cannot be read.
bool ReadSponsor(const dalven::ConnectionPtr& conn, const std::string& table, const toolkit::ObjectId& id,
                 PXQSponsorModel* out) {
  PXQSponsorModel found;
  if (ReadOne(conn, table, {dalven::Eq("_id", Value(id))}, &found)) return false;
  *out = std::move(found);
  return true;
}

toolkit::Error WriteSponsor(const dalven::ConnectionPtr& conn, const std::string& table, PXQSponsorModel& s) {
  auto q = conn->NewQuery()->SetConfig("multiexec", Value(true))->From(table)->Save();
  toolkit::Error err = q->Exec(M{{"data", Value(&s)}});
  q->Close();
  return err;
}

}  // namespace

Value PXQSponsorController::Default(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    Base->Action(k, kSponsorModule, "Open PXQ Sponsor Master Page", "", "", "", "", "");
    M data;
    for (const auto& [access, key] : {std::pair{"SCORECARD", "Scorecard"}, std::pair{"INITIATIVE", "Initiative"},
                                      std::pair{"PXQSPONSOR", "PXQSponsor"}}) {
      M rights = Base->GetAccess(k, access);
      data.Set(key, rights.IsNil() ? Value() : Value(rights));
    }
    // An administrator passes the rights gate of the writes without right rows: the page offers them too.
    data.Set("Root", Value(Base->IsRoot(k, Base->Open(Base->PageKey(k).value_or("")).first)));
    k.Config.NoLog = true;
    k.Config.LayoutTemplate = "_layout-v2.html";
    k.Config.IncludeFiles = {"shared/sidebar.html",       "shared/initiative_summary.html",
                             "shared/initiative_chart.html", "shared/metric_upload.html",
                             "dashboard/initiative.html", "pxqsponsor/form.html"};
    k.Config.OutputType = wefta::OutputTemplate;
    return Value(data);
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
    auto q = conn->NewQuery()
                 ->From(Base->AppTableName(Base->PageKey(k).value_or(""), kSponsorTable))
                 ->Where(dalven::Eq("isdeleted", payload.IsDeleted))
                 ->Order({"name"});
    if (ReadAll(q, &rows)) return {};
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
    auto q = conn->NewQuery()
                 ->From(Base->AppTableName(Base->PageKey(k).value_or(""), kSponsorTable))
                 ->Where(dalven::Eq("isdeleted", false))
                 ->Order({"name"})
                 ->Take(1);
    if (ReadAll(q, &rows)) return {};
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
    const bool creating = payload.SponsorId.empty();
    auto gate = Base->RequireRight(k, "PXQSPONSOR", creating ? Right::Create : Right::Update);
    if (!gate) return gate.Answer;
    auto [table, terr] = Base->AppTableNameForWrite(Base->PageKey(k).value_or(""), kSponsorTable);
    if (terr) return Value(Base->ErrorResultInfo(terr.Text()));
    toolkit::ObjectId id;
    if (!creating && !SponsorObjectId(payload.SponsorId, &id)) return {};
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return Value(Base->UserMessage(cerr.Text()));
    ConnectionCloser closer{conn};

    const std::string user = Base->GetCurrentUser(k);
    const toolkit::Time now = toolkit::Time::Now().UTC();
    PXQSponsorModel record;
    std::string previous;
    if (creating) {
      record = duvev::NewPXQSponsor();
      record.Name = payload.Name;
      record.Created_By = user;
      record.Created_Date = now;
    } else {
      if (!ReadSponsor(conn, table, id, &record)) return {};
      previous = record.Name;
      record.Name = payload.Name;
      if (!user.empty()) record.Updated_By = user;
      record.Updated_Date = now;
    }
    if (auto err = WriteSponsor(conn, table, record)) return Value(Base->ErrorResultInfo(err.Text()));
    if (creating)
      Base->Action(k, kSponsorModule, "Create New PXQ Sponsor", "Name", "-", payload.Name, "", "");
    else
      Base->Action(k, kSponsorModule, "Update PXQ Sponsor", "Name", previous, payload.Name, "", "");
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
    if (!ReadSponsor(conn, table, id, &record)) return {};
    record.IsDeleted = true;
    if (auto err = WriteSponsor(conn, table, record)) return Value(Base->ErrorResultInfo(err.Text()));
    Base->Action(k, kSponsorModule, "Delete PXQ Sponsor", "SponsorId", payload.SponsorID, "-", "", "");
    return Value(Base->SetResultInfo(false, "", Value(record)));
  });
}

}  // namespace duvev::controllers
