// The reference lists of the access reports, the login activity workbooks and the usage details.
#include "apps/rud-ev/controllers/acl/acl_usage_handlers.h"
#include "apps/rud-ev/controllers/acl/retail_report_file.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "acl/v1/records.h"
#include "apps/rud-ev/controllers/metricupload/metric_process.h"
#include "apps/rud-ev/models/scorecard.h"
#include "apps/shared/action_catalogue.h"
#include "apps/shared/activity_grid.h"
#include "apps/shared/activity_reads.h"
#include "apps/shared/role_application.h"
#include "apps/shared/scope_sessions.h"
#include "apps/shared/session_handles.h"
#include "apps/shared/session_log.h"
#include "apps/shared/store_reads.h"
#include "apps/shared/usage_workbook.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "wefta/web_context.h"
#include "xlsx/workbook.h"

namespace rudev::controllers {

// File-local helpers, named apart from the other layers' ones (the files may share a unity batch).
namespace usagereports {
namespace {

namespace shared = appshared::reports;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

constexpr const char* kUsageAccessID = "RBAPPLICATIONAUDITTRAIL";
constexpr const char* kUsageRolePrefix = "RB_";
// The text the stored old and new values hold for "no date"; answered and written as "".
constexpr const char* kNoDateText = "01-01-0001";

dalven::ConnectionPtr UsageAclConnection(const BaseController& b) { return b.AclCtx ? b.AclCtx->Connection : nullptr; }

// The body as a grid request under the grids' rule: a body that is no JSON object of the grid's kinds
// is refused before anything is read; without `Take` the first page (the workbooks take no page).
std::pair<shared::ActivityGridRequest, toolkit::Error> UsageGridRequest(wefta::WebContext& k) {
  return shared::ReadCheckedGridRequest(k.JsonBody());
}

// The audit record's stored keys a requester may filter by; the sort by "sessionid" only for whoever
// sees session ids (its order would tell the ids apart).
void KeepAuditLogFields(shared::ActivityGridRequest* req, bool seesIDs) {
  shared::KeepStoredFields(req, shared::AuditLogStoredKeys());
  if (!seesIDs) std::erase_if(req->Sort, [](const shared::GridSort& s) { return s.Field == "sessionid"; });
}

// The workbook routes keep the framework's request line, which the session gate switched off.
void KeepRequestLine(wefta::WebContext& k) { k.Config.NoLog = false; }

// An old or new value of exactly "01-01-0001" becomes "".
void BlankNoDateValues(std::vector<M>* rows) {
  for (M& row : *rows)
    for (const char* key : {"oldvalue", "newvalue"}) {
      const Value v = row.Get(key);
      if (v.IsString() && v.Str() == kNoDateText) row.Set(key, Value(std::string()));
    }
}

// The login ids of the retail users, or the read's error.
std::pair<List, toolkit::Error> RetailLogins(const dalven::ConnectionPtr& acl) {
  return appshared::reports::ScopeLoginIDs(acl, kUsageRolePrefix);
}

// The session a log export's handle names: the id it opens to, when that session belongs to a retail
// user; "" otherwise (no action rows for a requester who does not see ids) and the read's error.
std::pair<std::string, toolkit::Error> RetailSessionOfHandle(const BaseController& base, const std::string& handle) {
  return appshared::reports::ScopeSessionOfHandle(base.APP_NAME, UsageAclConnection(base), kUsageRolePrefix, handle);
}

// The audit records of a usage request: the page with the count of all matches, or every match
// unpaged; an old or new value of exactly "01-01-0001" blanked. The refusal's or the read's error.
std::pair<shared::GridPage, toolkit::Error> ReadUsage(const BaseController& base, wefta::WebContext& k, bool seesIDs,
                                                      bool paged) {
  auto [req, rerr] = UsageGridRequest(k);
  if (rerr) return {shared::GridPage(), rerr};
  KeepAuditLogFields(&req, seesIDs);
  auto [query, qerr] = shared::UsageQuery(req, seesIDs, base.APP_NAME);
  if (qerr) return {shared::GridPage(), qerr};
  auto [page, err] = shared::ReadGridPage(UsageAclConnection(base), "acl_log", query.Where, query.Order,
                                          paged ? req.Skip : 0, paged ? req.Take : 0, paged);
  if (err) return {shared::GridPage(), err};
  BlankNoDateValues(&page.Rows);
  return {std::move(page), toolkit::Error()};
}

// The texts of one field of a pipeline's results, in result order (a missing value: "").
std::pair<std::vector<std::string>, toolkit::Error> PipelineTexts(const dalven::ConnectionPtr& acl, const List& stages,
                                                                  const char* key) {
  std::vector<M> rows;
  if (auto err = appshared::ReadAll(acl->NewQuery()->From("acl_users")->Command("pipe", Value(stages)), &rows))
    return {{}, err};
  std::vector<std::string> out;
  out.reserve(rows.size());
  for (const M& r : rows) out.push_back(r.GetString(key));
  return {std::move(out), toolkit::Error()};
}

// The leading stages of both user pipelines: one document per role id that contains "RB_" in any case.
List RetailRoleStages() {
  return List{Value(M{{"$unwind", Value("$groups")}}),
              Value(M{{"$match", Value(M{{"groups", Value(M{{"$regex", Value("RB_")}, {"$options", Value("i")}})}})}})};
}

List TextList(const std::vector<std::string>& texts) { return List(texts.begin(), texts.end()); }

}  // namespace
}  // namespace usagereports

namespace ur = usagereports;
namespace usagerep = appshared::reports;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

Value AclUsageHandlers::GetUserLoginActivityReferences(wefta::WebContext& k) {
  return Base->GatedDataRoute(k, ur::kUsageAccessID, Right::Read, GateAnswer::ResultInfo, [&]() -> Value {
    const dalven::ConnectionPtr app = Base->Ctx ? Base->Ctx->Connection : nullptr;
    const dalven::ConnectionPtr acl = ur::UsageAclConnection(*Base);
    if (!app || !acl) return Value(Base->ErrorResultInfo("No connection"));
    M out;
    M blank;
    if (auto err = toolkit::StructToM(Value(acl::v1::Session()), &blank)) return Value(Base->ErrorResultInfo(err.Text()));
    out.Set("LoginActivity", Value(blank));

    std::vector<RegionModel> regions;
    if (auto err = appshared::ReadAll(app->NewQuery()->From(NewRegion().TableName()), &regions))
      return Value(Base->ErrorResultInfo(err.Text()));
    out.Set("CountryList", Value(regions));

    // The names and the login ids are grouped in the store: one document per name pair or login id.
    List nameStages = ur::RetailRoleStages();
    nameStages.emplace_back(M{{"$group", Value(M{{"_id", Value(M{{"firstname", Value("$firstname")},
                                                                   {"lastname", Value("$lastname")}})}})}});
    nameStages.emplace_back(M{{"$project", Value(M{{"fullname", Value(M{{"$concat", Value(List{Value("$_id.firstname"), Value(" "),
                                                                                              Value("$_id.lastname")})}})}})}});
    auto [names, nerr] = ur::PipelineTexts(acl, nameStages, "fullname");
    if (nerr) return Value(Base->ErrorResultInfo(nerr.Text()));
    List loginStages = ur::RetailRoleStages();
    loginStages.emplace_back(M{{"$group", Value(M{{"_id", Value("$loginid")}})}});
    auto [logins, lerr] = ur::PipelineTexts(acl, loginStages, "_id");
    if (lerr) return Value(Base->ErrorResultInfo(lerr.Text()));
    out.Set("LoginIDList", Value(ur::TextList(removeDuplicates(logins))));
    out.Set("FullNameList", Value(ur::TextList(removeDuplicates(names))));

    // The roles to filter by: rud-ev's own (another application's roles are its own business).
    std::vector<acl::v1::Group> groups;
    if (auto err = appshared::ReadAll(acl->NewQuery()->From("acl_groups"), &groups))
      return Value(Base->ErrorResultInfo(err.Text()));
    std::erase_if(groups, [](const acl::v1::Group& g) {
      return !appshared::RoleBelongsTo(g.ID, appshared::Application::RudEv);
    });
    out.Set("UserRolesList", Value(groups));

    auto [lists, aerr] = appshared::ReadActionLists(acl, Base->APP_NAME);
    if (aerr) return Value(Base->ErrorResultInfo(aerr.Text()));
    out.Set("ActionList", Value(std::move(lists.actions)));
    out.Set("ModuleList", Value(std::move(lists.modules)));
    return Value(Base->SetResultInfo(false, "", Value(out)));
  });
}

Value AclUsageHandlers::ExportXLSUserLoginActivity(wefta::WebContext& k) {
  return Base->GatedDataRoute(k, ur::kUsageAccessID, Right::Read, GateAnswer::ResultInfo, [&]() -> Value {
    ur::KeepRequestLine(k);
    auto [req, rerr] = ur::UsageGridRequest(k);
    if (rerr) return Value(Base->ErrorResultInfo(rerr.Text()));
    for (auto& e : req.Filter.Filters) e.Filters.clear();  // every entry by itself
    const bool seesIDs = Base->IsAdministrator(k);
    usagerep::KeepStoredFields(&req, usagerep::SessionFieldsFor(seesIDs));
    auto [query, qerr] = usagerep::SessionExportQuery(req, seesIDs);
    if (qerr) return Value(Base->ErrorResultInfo(qerr.Text()));
    const dalven::ConnectionPtr acl = ur::UsageAclConnection(*Base);
    auto [logins, uerr] = ur::RetailLogins(acl);
    if (uerr) return Value(Base->ErrorResultInfo(uerr.Text()));
    query.Where.push_back(dalven::InList("loginid", logins));
    auto [page, err] = usagerep::ReadGridPage(acl, "acl_sessions", query.Where, query.Order, 0, 0, false);
    if (err) return Value(Base->ErrorResultInfo(err.Text()));
    // A workbook leaves the server: its "Session Id" cells hold sealed handles for everyone, the
    // administrators too, never the ids a session's holder signs in with. The log workbook opens them.
    if (auto serr = usagerep::SealSessionIDs(&page.Rows, Base->APP_NAME, "_id", {"id"}))
      return Value(Base->ErrorResultInfo(serr.Text()));
    xlsx::Workbook book;
    if (auto werr = usagerep::WriteSessionsWorkbook(&book, page.Rows, usagerep::SessionsWorkbookRules{}))
      return Value(Base->ErrorResultInfo(werr.Text()));
    return SaveRetailReport(*Base, k, book, "Application Audit Trail");
  });
}

Value AclUsageHandlers::ExportXLSUserLoginActivityLog(wefta::WebContext& k) {
  return Base->GatedDataRoute(k, ur::kUsageAccessID, Right::Read, GateAnswer::ResultInfo, [&]() -> Value {
    ur::KeepRequestLine(k);
    const auto& body = k.JsonBody();
    if (body.Err) return Value(Base->ErrorResultInfo("Payload Decode Error: " + body.Err.Text()));
    // Its header block's keys (LoginId, FullName, Country) are texts: only the object and "$" keys are
    // checked.
    auto [req, rerr] = usagerep::ReadCheckedGridRequest(body, false);
    if (rerr) return Value(Base->ErrorResultInfo(rerr.Text()));
    const bool seesIDs = Base->IsAdministrator(k);
    usagerep::KeepStoredFields(&req, usagerep::AuditLogStoredKeys());
    if (!seesIDs) {
      // The session is named by `Id` alone: no condition or sort on "sessionid" of a requester's own.
      std::erase_if(req.Filter.Filters, [](const usagerep::GridEntry& e) { return e.Filters.empty() && e.Field == "sessionid"; });
      for (auto& e : req.Filter.Filters)
        std::erase_if(e.Filters, [](const usagerep::GridCondition& c) { return c.Field == "sessionid"; });
      std::erase_if(req.Filter.Filters, [](const usagerep::GridEntry& e) { return e.Filters.empty() && e.Field.empty(); });
      std::erase_if(req.Sort, [](const usagerep::GridSort& s) { return s.Field == "sessionid"; });
    }
    auto [query, qerr] = usagerep::LogExportQuery(req, seesIDs);
    if (qerr) return Value(Base->ErrorResultInfo(qerr.Text()));
    const usagerep::SessionHeader header = usagerep::SessionHeaderOf(body.Tree);
    // A handle (of a grid or of the sessions workbook) names its session for everyone; an administrator
    // may also name the session by its id.
    auto [opened, oerr] = ur::RetailSessionOfHandle(*Base, header.id);
    if (oerr) return Value(Base->ErrorResultInfo(oerr.Text()));
    const std::string id = !opened.empty() || !seesIDs ? opened : header.id;
    std::vector<M> actions;
    if (seesIDs || !id.empty()) {
      query.Where.push_back(dalven::Eq("sessionid", Value(id)));
      auto [page, err] = usagerep::ReadGridPage(ur::UsageAclConnection(*Base), "acl_log", query.Where, query.Order, 0, 0, false);
      if (err) return Value(Base->ErrorResultInfo(err.Text()));
      actions = std::move(page.Rows);
    }
    ur::BlankNoDateValues(&actions);
    xlsx::Workbook book;
    if (auto werr = usagerep::WriteLogWorkbook(&book, header, actions, usagerep::LogWorkbookRules{}))
      return Value(Base->ErrorResultInfo(werr.Text()));
    return SaveRetailReport(*Base, k, book, "Application Audit Trails Details");
  });
}

Value AclUsageHandlers::GetAppUsageDetails(wefta::WebContext& k) {
  return Base->GatedDataRoute(k, ur::kUsageAccessID, Right::Read, GateAnswer::ResultInfo, [&]() -> Value {
    const bool seesIDs = Base->IsAdministrator(k);
    auto [page, err] = ur::ReadUsage(*Base, k, seesIDs, true);
    if (err) return Value(Base->ErrorResultInfo(err.Text()));
    if (!seesIDs)
      if (auto serr = usagerep::SealSessionIDs(&page.Rows, Base->APP_NAME, "sessionid", {}))
        return Value(Base->ErrorResultInfo(serr.Text()));
    return Value(Base->SetResultInfo(false, "", Value(usagerep::GridAnswer(std::move(page.Rows), page.Total))));
  });
}

Value AclUsageHandlers::GetAppUsageDetailsXLS(wefta::WebContext& k) {
  return Base->GatedDataRoute(k, ur::kUsageAccessID, Right::Read, GateAnswer::ResultInfo, [&]() -> Value {
    ur::KeepRequestLine(k);
    auto [page, err] = ur::ReadUsage(*Base, k, Base->IsAdministrator(k), false);
    if (err) return Value(Base->ErrorResultInfo(err.Text()));
    xlsx::Workbook book;
    if (auto werr = appshared::WriteUsageWorkbook(&book, page.Rows, appshared::UsageWorkbookRules{}))
      return Value(Base->ErrorResultInfo(werr.Text()));
    return SaveRetailReport(*Base, k, book, "Application Usage Details");
  });
}

}  // namespace rudev::controllers
