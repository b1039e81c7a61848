// The master grid's inline saves and removal: the edited fields of one stored record are set in place
// (stored keys the record types lack survive), the page's change list is audited once the record was
// found and stored, and a removal deletes one record and leaves its trail.
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/base/avoid_panic.h"
#include "apps/shared/initiative_master.h"
#include "apps/duv-ev/controllers/initiative/initiative_lock.h"
#include "apps/duv-ev/controllers/initiative_master/initiative_master_controller.h"
#include "apps/duv-ev/controllers/base/standard_log.h"
#include "orm/data_context.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/duv-ev/models/initiative.h"
#include "dalven/query.h"
#include "toolkit/record.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

namespace initiative_master_saves {

struct MasterLogEntry {
  std::string NewValue;
  std::string OldValue;
  std::string Whatchanged;
};
PXQ_RECORD(controllers, MasterLogEntry, (NewValue)(OldValue)(Whatchanged))

struct MasterSaveRequest {
  InitiativeModel InitiativeData;
  std::vector<MasterLogEntry> Logs;
  std::string Key;
};
PXQ_RECORD(controllers, MasterSaveRequest, (InitiativeData)(Logs)(Key))

struct MasterSaveExcelRequest {
  InitiativeExcelCBModel InitiativeData;
  std::vector<MasterLogEntry> Logs;
  std::string Key;
};
PXQ_RECORD(controllers, MasterSaveExcelRequest, (InitiativeData)(Logs)(Key))

struct MasterRemoveRequest {
  std::string Key;
  InitiativeModel Data;
};
PXQ_RECORD(controllers, MasterRemoveRequest, (Key)(Data))

namespace {

constexpr const char* kSavesModule = "Initiative Master";

toolkit::Value SavesTexts(const std::vector<std::string>& texts, bool dropEmpty) {
  toolkit::List out;
  for (const auto& t : texts)
    if (!dropEmpty || !t.empty()) out.push_back(toolkit::Value(t));
  return toolkit::Value(out);
}

// The edited fields of the grid under their stored keys, in the grid's order; "type" only for the
// generated-initiative shape.
template <class Record>
toolkit::M SavesEditedFields(const Record& r, bool withType) {
  toolkit::M m;
  m.Set("InvestmentId", toolkit::Value(r.InvestmentId));
  m.Set("ProjectName", toolkit::Value(r.ProjectName));
  m.Set("StartDate", toolkit::Value(r.StartDate));
  m.Set("FinishDate", toolkit::Value(r.FinishDate));
  m.Set("RevisedEndDate", toolkit::Value(r.RevisedEndDate));
  m.Set("RevisedEndDateReasonChange", toolkit::Value(r.RevisedEndDateReasonChange));
  m.Set("ProjectManagerID", SavesTexts(r.ProjectManagerID, false));
  m.Set("ProjectManager", toolkit::Value(r.ProjectManager));
  m.Set("AccountableExecutiveID", SavesTexts(r.AccountableExecutiveID, false));
  m.Set("AccountableExecutive", toolkit::Value(r.AccountableExecutive));
  m.Set("TechnologyLeadID", SavesTexts(r.TechnologyLeadID, false));
  m.Set("TechnologyLead", toolkit::Value(r.TechnologyLead));
  m.Set("StakeholderID", SavesTexts(r.StakeholderID, false));
  m.Set("Stakeholder", toolkit::Value(r.Stakeholder));
  m.Set("ProblemStatement", toolkit::Value(r.ProblemStatement));
  m.Set("ProjectDescription", toolkit::Value(r.ProjectDescription));
  m.Set("ProgressCompletion", toolkit::Value(r.ProgressCompletion));
  m.Set("PlannedCost", toolkit::Value(r.PlannedCost));
  m.Set("IsGlobal", toolkit::Value(r.IsGlobal));
  m.Set("Region", SavesTexts(r.Region, false));
  m.Set("Country", SavesTexts(r.Country, false));
  m.Set("BusinessImpact", toolkit::Value(r.BusinessImpact));
  m.Set("EX", toolkit::Value(r.EX));
  m.Set("OE", toolkit::Value(r.OE));
  m.Set("SCCategory", toolkit::Value(r.SCCategory));
  // Empty texts are no names: they drop out, the names stay.
  m.Set("ProductAssignment", SavesTexts(r.ProductAssignment, true));
  if (withType) m.Set("type", toolkit::Value(r.Type));
  m.Set("Functions", SavesTexts(r.Functions, true));
  m.Set("Segment", SavesTexts(r.Segment, false));
  m.Set("BusinessDriverImpact", toolkit::Value(r.BusinessDriverImpact));
  m.Set("LifeCycleId", toolkit::Value(r.LifeCycleId));
  m.Set("Sponsor", toolkit::Value(r.Sponsor));
  m.Set("AdoptionScoreDenomination", toolkit::Value(r.AdoptionScoreDenomination));
  return m;
}

template <class Request>
toolkit::Value SavesInline(BaseController& base, wefta::WebContext& k, bool withType) {
  auto guard = base.LoadBase(k);
  if (!guard) return guard.Answer;
  k.Config.OutputType = wefta::OutputJson;
  auto gate = base.RequireRight(k, "INITIATIVE", Right::Update);
  if (!gate) return gate.Answer;
  const std::string key = base.PageKey(k).value_or("");
  auto [table, terr] = base.AppTableNameForWrite(key, "Initiative");
  if (terr) return toolkit::Value(base.ErrorResultInfo(terr.Text()));
  if (std::string fault = appshared::initiative::MasterSaveFault(k.JsonBody()); !fault.empty())
    return toolkit::Value(base.ErrorResultInfo(fault));
  Request req;
  if (auto err = k.GetPayload(&req)) return toolkit::Value(base.ErrorResultInfo(err.Text()));
  auto [conn, cerr] = base.PrepareConnection();
  if (cerr) return toolkit::Value(base.UserMessage(cerr.Text()));
  ConnectionCloser closer(conn);
  const toolkit::ObjectId id = req.InitiativeData.Id;
  // The stored record's initiative, for the lock every writer of its records takes.
  auto [found, ferr] = FetchAll(conn->NewQuery()->From(table)->Select("_id", "InitiativeID")->Where(dalven::Eq("_id", toolkit::Value(id))));
  if (ferr || found.empty()) return toolkit::Value();
  initiative::InitiativeLock lock(base.Open(key).first, found.front().GetString("InitiativeID"));
  auto [matched, uerr] =
      appshared::initiative::SetStoredFields(conn, table, id, SavesEditedFields(req.InitiativeData, withType));
  if (uerr) return toolkit::Value(base.ErrorResultInfo(uerr.Text()));
  if (matched == 0) return toolkit::Value();  // removed meanwhile
  for (const auto& l : req.Logs)
    base.Action(k, kSavesModule, "Save updated data on Initiative Master", l.Whatchanged, l.OldValue, l.NewValue, "", "");
  return toolkit::Value(base.SetResultInfo(false, "", toolkit::Value()));
}

}  // namespace
}  // namespace initiative_master_saves

toolkit::Value InitiativeMasterController::InitiativeMasterSave(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    return initiative_master_saves::SavesInline<initiative_master_saves::MasterSaveRequest>(*Base, k, false);
  });
}

toolkit::Value InitiativeMasterController::InitiativeMasterSaveExcel(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    return initiative_master_saves::SavesInline<initiative_master_saves::MasterSaveExcelRequest>(*Base, k, true);
  });
}

toolkit::Value InitiativeMasterController::InitiativeMasterRemove(wefta::WebContext& k) {
  using namespace initiative_master_saves;
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, "INITIATIVE", Right::Delete);
    if (!gate) return gate.Answer;
    const std::string key = Base->PageKey(k).value_or("");
    auto [table, terr] = Base->AppTableNameForWrite(key, "Initiative");
    if (terr) return toolkit::Value(Base->ErrorResultInfo(terr.Text()));
    MasterRemoveRequest req;
    if (auto err = k.GetPayload(&req)) return toolkit::Value(Base->ErrorResultInfo(err.Text()));
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return toolkit::Value(Base->UserMessage(cerr.Text()));
    ConnectionCloser closer(conn);
    const toolkit::ObjectId id = req.Data.Id;
    auto [found, ferr] = FetchAll(conn->NewQuery()->From(table)->Select("_id", "InitiativeID", "ProjectName")->Where(dalven::Eq("_id", toolkit::Value(id))));
    if (ferr) return toolkit::Value(Base->ErrorResultInfo(ferr.Text()));
    if (!found.empty()) {
      const std::string initiativeID = found.front().GetString("InitiativeID");
      initiative::InitiativeLock lock(Base->Open(key).first, initiativeID);
      // Still stored once the lock is held (another writer may have removed it meanwhile).
      auto [still, serr] = FetchAll(conn->NewQuery()->From(table)->Select("_id")->Where(dalven::Eq("_id", toolkit::Value(id))));
      if (serr) return toolkit::Value(Base->ErrorResultInfo(serr.Text()));
      auto d = conn->NewQuery()->From(table)->Where(dalven::Eq("_id", toolkit::Value(id)))->Delete();
      toolkit::Error derr = d->Exec();
      d->Close();
      if (derr) return toolkit::Value(Base->ErrorResultInfo(derr.Text()));
      if (!still.empty())
        Base->Action(k, kSavesModule, "Remove Initiative ID : " + initiativeID + ", Initiative Name : " +
                                                found.front().GetString("ProjectName"), "-", "-", "-", "", "");
    }
    return toolkit::Value(req);
  });
}

toolkit::Value InitiativeMasterController::InitiativeMasterSaveOld(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    // The body holds no key: the address's key opens the gate (without one only "Root" passes).
    auto gate = Base->RequireRight(k, "INITIATIVE", Right::Update);
    if (!gate) return gate.Answer;
    InitiativeModel m;
    if (auto err = k.GetPayload(&m)) {
      StandardLog(err.Text());
      return toolkit::Value(Base->UserMessage(err.Text()));
    }
    if (m.Id.IsZero()) return toolkit::Value("error");
    if (m.IsGlobal) {
      m.Region.clear();
      m.Country.clear();
    }
    if (!Base->Ctx) return toolkit::Value("error");
    if (auto err = Base->Ctx->Save(m)) return toolkit::Value(Base->UserMessage(err.Text()));
    return toolkit::Value(m);
  });
}

}  // namespace duvev::controllers
