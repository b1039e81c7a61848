// The initiative master page, its grid (whole, or a page at a time) within the user's scope, and the
// names of the codes it shows.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "apps/rud-ev/controllers/base/page_frame.h"
#include "apps/rud-ev/controllers/initiativemaster/initiative_master_controller.h"
#include "apps/rud-ev/controllers/initiativemaster/master_export.h"
#include "apps/rud-ev/controllers/initiativemaster/master_scope.h"
#include "apps/rud-ev/models/access.h"
#include "apps/rud-ev/models/initiative.h"
#include "apps/shared/grid_paging.h"
#include "apps/shared/store_reads.h"
#include "dalven/query.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/record.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace rudev::controllers {

namespace initiative_master {

// The three scopes of a rights record, all the scope reads of it.
struct MasterRights {
  AccessibilityValueModel Global;
  AccessibilityValueModel Region;
  AccessibilityValueModel Country;
};
PXQ_RECORD(controllers, MasterRights, (Global)(Region)(Country))

toolkit::Error ScopeOfRights(const toolkit::M& access, const std::string& country, const std::string& login,
                             MasterScope* out) {
  *out = MasterScope();
  // A nil rights record is not an error: the rights then stay as constructed, and the checks below
  // decide from those.
  MasterRights rights;
  if (!access.IsNil())
    if (toolkit::Error err = toolkit::MtoStruct(access, &rights)) return err;
  const bool anyRead = rights.Global.Read || rights.Region.Read || rights.Country.Read;
  const bool anyOwned = rights.Global.Owned || rights.Region.Owned || rights.Country.Owned;
  if (!anyRead && !anyOwned) {
    // None has to be a flag of its own, because an empty Match means the opposite: no condition,
    // so every initiative. ScopedStages does not look at None, so callers must test it before they
    // run a pipeline.
    out->None = true;
    return toolkit::Error();
  }
  toolkit::List all;
  // The country condition applies when Country is the one scope with Read; Read on Global or
  // Region lifts it. It matches an initiative if any of its milestones lists the country, and the
  // initiative then comes with all its milestones, including those of other countries.
  if (rights.Country.Read && !rights.Global.Read && !rights.Region.Read && !country.empty())
    all.push_back(toolkit::Value(toolkit::M{{"Milestones.Country", toolkit::Value(country)}}));
  // Owned on any scope adds a condition that the login is the program manager or the accountable
  // executive. It narrows the result: with a country condition beside it, both must hold.
  if (anyOwned)
    all.push_back(toolkit::Value(toolkit::M{
        {"$or", toolkit::Value(toolkit::List{toolkit::Value(toolkit::M{{"ProgramManagerBankID", toolkit::Value(login)}}),
                                             toolkit::Value(toolkit::M{{"AccountableExecutiveBankID", toolkit::Value(login)}})})}}));
  // One condition is used as it is, two are wrapped as {"$and": [country, owner]}, and none leaves
  // Match empty. The list is moved from in the second case, so it must not be read afterwards.
  if (all.size() == 1) out->Match = all.front().AsM();
  if (all.size() > 1) out->Match = toolkit::M{{"$and", toolkit::Value(std::move(all))}};
  return toolkit::Error();
}

toolkit::Error ReadMasterScope(const BaseController& base, wefta::WebContext& k, MasterScope* out) {
  // The rights read leaves the request's log line as it was.
  const bool quiet = k.Config.NoLog;
  const toolkit::M access = base.GetAccess(k, kMasterAccess);
  k.Config.NoLog = quiet;
  // The session's "username" is what gets compared with the two BankID keys, so ownership depends
  // on both holding the same form of the login.
  return ScopeOfRights(access, base.GetSessionText(k, "country"), base.GetSessionText(k, "username"), out);
}

// The whole grid, the paged grid and, by way of ExportKeys, the workbook project to this list. A
// key left out is not read from the store, and the model field it feeds keeps its default without
// an error.
const std::vector<std::string>& GridKeys() {
  static const std::vector<std::string> keys = {
      "_id", "InitiativeID", "ProgramName", "StartDate", "FinishDate", "ClarityId", "ProjectIds", "ProgramManager",
      "AccountableExecutive", "TechnologyLead", "BusinessImpact", "ProgramClassification", "ProblemStatement",
      "ProgramDescription", "LifeCycleId", "SubLifeCycleId", "SCCategory", "BusinessDriverId", "ProgressCompletion",
      "DisplayProgress", "TotalCapexApproved", "TotalOpexApproved", "PlannedCost", "Country", "Region", "ProjectDriver",
      "InitiativeType", "type", "BusinessDriverImpact", "InvestmentId", "updated_by", "updated_date", "Milestones"};
  return keys;
}

// The scope goes to the front so that each later stage sees just the rows the user may see. Placed
// after a page's limit, it would cut rows out of a page already filled and give short pages.
toolkit::List ScopedStages(const MasterScope& scope, toolkit::List stages) {
  if (scope.Match.Len() > 0)
    stages.insert(stages.begin(), toolkit::Value(toolkit::M{{"$match", toolkit::Value(scope.Match)}}));
  return stages;
}

// A 1 asks the store to include the key: {"Region", "Country"} gives {"$project": {"Region": 1,
// "Country": 1}}.
toolkit::M ProjectionOf(const std::vector<std::string>& keys) {
  toolkit::M fields;
  for (const std::string& key : keys) fields.Set(key, toolkit::Value(int64_t(1)));
  return toolkit::M{{"$project", toolkit::Value(fields)}};
}

namespace {

using toolkit::M;
using toolkit::Value;

// The grid's columns it sorts by (stored keys) and those its search text looks in.
const std::vector<std::string> kMasterGridSortable = {
    "ClarityId", "InitiativeType", "ProgramName", "ProgramManager", "AccountableExecutive", "ProblemStatement",
    "ProgramDescription", "ProgramClassification", "ProgressCompletion", "PlannedCost", "ProjectDriver", "Region",
    "Country", "SCCategory", "BusinessDriverId", "LifeCycleId", "type", "BusinessImpact"};
// SCCategory, BusinessDriverId and LifeCycleId can be sorted but are not searched. The records
// hold codes there while the page shows names, so the sort follows the code, and a search for the
// displayed name would find nothing.
const std::vector<std::string> kMasterGridSearched = {"ClarityId", "ProgramName", "ProgramManager",
                                                      "AccountableExecutive", "ProjectDriver", "BusinessImpact",
                                                      "InitiativeType"};

const PageFrame kMasterPageFrame{
    .Module = kMasterModule,
    .Text = "Open Initiative Master Page",
    .Access = {{"InitiativeMaster", kMasterAccess}},
    .Layout = "_layout.html",
    .Includes = {"notification.html", "metric-upload.html", "clarity-upload.html", "initiativemaster/staticpage.html"},
    .Missing = appshared::MissingRights::Nil,
};

// The names by code as a map of the answer (no entry for an empty code).
M NamesByCode(const std::map<std::string, std::string>& names) {
  M out;
  for (const auto& [code, name] : names)
    if (!code.empty()) out.Set(code, Value(name));
  return out;
}

}  // namespace
}  // namespace initiative_master

toolkit::Value InitiativeMasterController::Default(wefta::WebContext& k) {
  using namespace initiative_master;
  return Base->AvoidPanic([&]() -> Value {
    return RenderPage(*Base, k, kMasterPageFrame, [&](M& data) {
      data.Set("PageTitle", "Initiative Master");
      data.Set("MasterPage", true);  // the page's own part of initiativemaster/staticpage.html
      data.Set("UserRegion", Base->GetSessionText(k, "region"));
      // The same session value that ReadMasterScope takes for the country condition, so the page
      // and the grid's filter agree on the user's country.
      data.Set("UserCountry", Base->GetSessionText(k, "country"));
      Base->SetInternalApps(k, data);
    });
  });
}

toolkit::Value InitiativeMasterController::GetData(wefta::WebContext& k) {
  using namespace initiative_master;
  return Base->AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return appshared::NokResult(kSessionNotActive);
    k.Config.OutputType = wefta::OutputJson;
    // Recorded before the rights and the paging are read, so a request that fails later or finds
    // nothing still has its audit row.
    Base->PageAction(k, kMasterModule, "Export Initiative Master to Excel");
    MasterScope scope;
    if (auto err = ReadMasterScope(*Base, k, &scope)) return Value(Base->ErrorResultInfo(err.Text()));
    appshared::GridPageRequest page;
    // The sortable list is handed over here, so a paging request that is refused gets its answer
    // before a connection is opened.
    if (auto err = appshared::ReadGridPageRequest(k, kMasterGridSortable, &page)) return appshared::NokResult(err.Text());
    if (scope.None) {
      // A Page of 0 or less means that no paging was asked for. The empty answer keeps the shape
      // of the full one: a bare list without paging, the object with rows and total with it.
      if (page.Page <= 0) return appshared::OkResult(Value(toolkit::List()));
      // These pipelines are not run. They are built because GridPageAnswer takes them, and no
      // searched columns are needed for an empty page.
      appshared::GridPagePipelines p = appshared::PagePipelines(page, {});
      return appshared::OkResult(Value(appshared::GridPageAnswer(Value(toolkit::List()), 0, p)));
    }
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr || !conn) return appshared::NokResult(cerr ? cerr.Text() : "No connection");
    appshared::ConnectionCloser closer(conn);
    std::vector<InitiativeModel> rows;
    if (page.Page > 0) {
      appshared::GridPagePipelines p = appshared::PagePipelines(page, kMasterGridSearched);
      // The scope has to go into both pipelines. If 12 of 40 initiatives are the user's, a count
      // without it would report 40 and the pager would offer pages that come back empty.
      p.Page = ScopedStages(scope, std::move(p.Page));
      // Added last, so the stages before it work on the full stored records and the projection
      // applies to what they let through.
      p.Page.push_back(Value(ProjectionOf(GridKeys())));
      p.Count = ScopedStages(scope, std::move(p.Count));
      auto [total, err] = appshared::ReadGridPage(conn, kMasterTable, p, &rows);
      if (err) return appshared::NokResult(err.Text());
      return appshared::OkResult(Value(appshared::GridPageAnswer(Value(rows), total, p)));
    }
    // The whole list in the store's order.
    toolkit::List stages = ScopedStages(scope, {Value(ProjectionOf(GridKeys()))});
    if (auto err = appshared::ReadAllInParallel(conn->NewQuery()->From(kMasterTable)->Command("pipe", Value(stages)), &rows))
      return appshared::NokResult(err.Text());
    return appshared::OkResult(Value(rows));
  });
}

toolkit::Value InitiativeMasterController::GetReferenceNames(wefta::WebContext& k) {
  using namespace initiative_master;
  return Base->AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    // The guard's own answer is passed on here, where GetData and GetDataXls build a "NOK" Result
    // of their own.
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr || !conn) return Value(Base->ErrorResultInfo(cerr ? cerr.Text() : "No connection"));
    appshared::ConnectionCloser closer(conn);
    MasterReferences refs;
    if (auto err = ReadMasterReferences(conn, &refs)) return Value(Base->ErrorResultInfo(err.Text()));
    // The major region of each country of the country master by its name and by its code (the first row
    // of a country), by which the page names the regions of an initiative's milestone countries.
    auto [places, perr] = appshared::ReadAll(conn, "Region", {}, {}, {"Country", "CountryCode", "Major_Region"});
    if (perr) return Value(Base->ErrorResultInfo(perr.Text()));
    std::map<std::string, std::string> majorOf;
    for (const M& p : places) {
      const std::string major = p.GetString("Major_Region");
      // A row without a major region is passed over before it can claim its keys. With the rows
      // ("Kenya", "KE", "") and ("Kenya", "KE", "Africa"), the second one still sets both "Kenya"
      // and "KE" to "Africa".
      if (major.empty()) continue;
      majorOf.emplace(p.GetString("Country"), major);
      // Names and codes share one map, so the page can look up either form. A row without a code
      // adds an empty key, which NamesByCode leaves out of the answer.
      majorOf.emplace(p.GetString("CountryCode"), major);
    }
    return Value(Base->SetResultInfo(false, "",
                                     Value(M{{"LifeCycles", Value(NamesByCode(refs.LifeCycle))},
                                             {"Drivers", Value(NamesByCode(refs.Driver))},
                                             {"Categories", Value(NamesByCode(refs.Category))},
                                             {"Regions", Value(NamesByCode(majorOf))}})));
  });
}

}  // namespace rudev::controllers
