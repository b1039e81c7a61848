// The initiative master page and its reads: the grid of every document, the documents the user owns and
// the two reference lists the grid shows.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "apps/shared/answer_json.h"
#include "apps/shared/avoid_panic.h"
#include "apps/shared/grid_paging.h"
#include "apps/shared/initiative_master.h"
#include "apps/shared/rights.h"
#include "apps/shared/store_reads.h"
#include "apps/web-cb/controllers/base/page_frame.h"
#include "apps/web-cb/controllers/initiativemaster/initiative_master_controller.h"
#include "apps/web-cb/models/initiative.h"
#include "apps/web-cb/models/masters.h"
#include "apps/web-cb/models/scorecard.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace webcb::controllers {

namespace {

using toolkit::M;
using toolkit::Value;

constexpr const char* kMasterModule = "Initiative Master";
constexpr const char* kInitiativeTable = "Initiative";

const PageFrame kMasterPage{kMasterModule,
                            "Open Initiative Master Page",
                            {{"InitiativeMaster", "INITIATIVEMASTER"}, {"Initiative", "INITIATIVE"}, {"Scorecard", "SCORECARD"}},
                            "_layout-v2.html",
                            {}};

// The grid's columns it sorts by (their stored keys) and those its search text looks in.
const std::vector<std::string> kMasterSortable = {
    "InvestmentId", "ProjectName", "StartDate", "FinishDate", "ProgressCompletion", "PlannedCost", "IsGlobal",
    "BusinessImpact", "EX", "OE", "SCCategory", "BusinessDriverImpact", "LifeCycleId", "ProblemStatement",
    "ProjectDescription", "ProjectManager", "AccountableExecutive", "TechnologyLead", "Region", "Country"};
const std::vector<std::string> kMasterSearched = {"InvestmentId", "ProjectName", "ProjectManager",
                                                  "AccountableExecutive", "BusinessImpact"};

std::string FullName(wefta::WebContext& k) {
  Value v = k.Session("fullname", Value(""));
  return v.IsString() ? v.Str() : std::string();
}

// Every record of the model's collection in the store's order, answered as a plain list; a failure is
// answered as its bare text.
template <class Model>
Value PlainList(const BaseController& base, const char* table) {
  if (!base.Ctx || !base.Ctx->Connection) return Value(std::string("No connection"));
  std::vector<Model> rows;
  if (auto err = appshared::ReadAll(base.Ctx->Connection->NewQuery()->From(table), &rows)) return Value(err.Text());
  return Value(rows);
}

}  // namespace

Value InitiativeMasterController::Default(wefta::WebContext& k) { return RenderPage(*Base, k, kMasterPage); }

Value InitiativeMasterController::GetOwnedInitiative(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    const M access = Base->GetAccess(k, "INITIATIVE");
    const std::string name = FullName(k);
    // An owner is named by a whole element of an owner list; an empty name owns nothing.
    if (name.empty() && appshared::HoldsRight(access, Right::Owned))
      return Value(Base->SetResultInfo(false, "", Value(toolkit::List())));
    auto [ids, err] = appshared::initiative::OwnedInitiativeIds(
        Base->Ctx ? Base->Ctx->Connection : nullptr, kInitiativeTable, access, name,
        [](const std::string& field, const std::string& n) { return dalven::Eq(field, Value(n)); });
    if (err) return Value(Base->ErrorResultInfo(err.Text()));
    return Value(Base->SetResultInfo(false, "", Value(ids)));
  });
}

Value InitiativeMasterController::InitiativeMasterData(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    Base->PageAction(k, kMasterModule, "Open Initiative Master Data");
    // Someone who may neither read nor own initiatives sees none.
    if (!appshared::HoldsAnyRight(Base->GetAccess(k, "INITIATIVE"), {Right::Read, Right::Owned}))
      return Value(toolkit::List());
    if (!Base->Ctx || !Base->Ctx->Connection) return Value(Base->ErrorResultInfo("No connection"));
    appshared::GridPageRequest page;
    if (auto err = appshared::ReadGridPageRequest(k, kMasterSortable, &page)) return Value(Base->ErrorResultInfo(err.Text()));
    std::vector<InitiativeModel> rows;
    if (page.Page > 0) {
      // The page asked for, with the number of documents its search selects.
      const appshared::GridPagePipelines p = appshared::PagePipelines(page, kMasterSearched);
      auto [total, err] = appshared::ReadGridPage(Base->Ctx->Connection, kInitiativeTable, p, &rows);
      if (err) return Value(Base->ErrorResultInfo(err.Text()));
      return Value(appshared::GridPageAnswer(Value(rows), total, p));
    }
    if (auto err = appshared::ReadAllInParallel(Base->Ctx->Connection->NewQuery()->From(kInitiativeTable), &rows))
      return Value(Base->ErrorResultInfo(err.Text()));
    // Tens of megabytes for a large register: the records are written in runs on several threads,
    // straight from the records read, and handed on as the pieces of the body.
    toolkit::List items;
    items.reserve(rows.size());
    for (const auto& r : rows) items.push_back(Value::View(toolkit::TypeOf<InitiativeModel>(), &r));
    auto [lists, jerr] = appshared::JsonListsInParts({&items});
    if (jerr) return Value(Base->ErrorResultInfo(jerr.Text()));
    appshared::JsonPieces body;
    lists[0].MoveTo(body);
    body.Append(std::string_view("\n"));
    return appshared::JsonPiecesAnswer(k, std::move(body));
  });
}

Value InitiativeMasterController::SummaryBusinessDriver(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    return PlainList<SummaryBusinessDriverModel>(*Base, "SummaryBusinessDriver");
  });
}

Value InitiativeMasterController::LCList(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    return PlainList<LifeCycleModel>(*Base, "MasterLifeCycle");
  });
}

}  // namespace webcb::controllers
