// The login activity report: the two session lists and the reference lists of its pickers.
#include <map>
#include <set>
#include <stdexcept>

#include "acl/v2/records.h"
#include "apps/duv-ev/controllers/access_reports/acl_report_handlers.h"
#include "apps/duv-ev/controllers/access_reports/activity_grid.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/shared/activity_reads.h"
#include "dalven/query.h"
#include "toolkit/object_id.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

namespace {

using reports::ActivityGridRequest;
using reports::GridDialect;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

// The handlers below ask RequireRight for Read on this one id straight after LoadBase, so changing
// it moves the gate of both lists and of the picker data together.
const char* kLoginActivityAccess = "APPLICATIONAUDITTRAIL";

// Moves each record out, so the caller's vector keeps its length but its elements must not be read
// afterwards. Callers hand over rows they have finished with.
List LoginRowsList(std::vector<M>& rows) {
  List out;
  out.reserve(rows.size());
  for (auto& r : rows) out.emplace_back(std::move(r));
  return out;
}

// The text under the key; empty for a missing value or one of another kind.
std::string LoginText(const M& m, const char* key) {
  Value v = m.Get(key);
  return v.IsString() ? v.Str() : std::string();
}

// The page of sessions of the query and its total before paging; a query that cannot be opened or
// read gives the error.
std::pair<M, toolkit::Error> SessionPage(const dalven::ConnectionPtr& acl, const dalven::Filters& where,
                                         const std::vector<std::string>& order, int64_t skip, int64_t take) {
  auto [page, err] = appshared::reports::ReadGridPage(acl, "acl_sessions", where, order, skip, take);
  if (err) return {M(), err};
  // The rows move into an answer map; the two lists read its "Data" entry back when rows have to
  // change before they are sent.
  return {appshared::reports::GridAnswer(std::move(page.Rows), page.Total), toolkit::Error()};
}

using appshared::reports::SessionFieldsFor;

}  // namespace

// The answer holds for the application passed in, so a caller hands over the id opened from the
// page key, or an empty one without a key. The lists use the result twice: to choose which fields
// a filter or sort may name, and to decide whether ids are sealed.
bool AclReportHandlers::SeesSessionIDs(wefta::WebContext& k, const std::string& appID) const {
  return Base->IsRoot(k, appID);
}

// Changes the rows in place. The handles are made under APP_NAME, the same name SessionOfRequest
// opens them with, so the two have to change together.
toolkit::Error AclReportHandlers::SealSessionIDs(std::vector<M>* rows, const std::string& idKey,
                                                 const std::vector<std::string>& alsoKeys) const {
  return appshared::reports::SealSessionIDs(rows, Base->APP_NAME, idKey, alsoKeys);
}

// The prefix is the only statement of scope handed over, so each caller is responsible for
// building it from the page key and the caller's rights.
std::pair<std::vector<M>, toolkit::Error> AclReportHandlers::UsersInScope(
    const std::string& prefix, const std::vector<std::string>& select) const {
  return appshared::reports::UsersInScope(Base->AclCtx ? Base->AclCtx->Connection : nullptr, prefix, select);
}

// Narrows the sessions in stages: the client's selection, the audit records by action and module,
// the logins in scope, and the grid's filter tree. All of them are joined with "and", so nothing
// the client sends can widen the list of logins.
Value AclReportHandlers::GetUserLoginActivityList(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    // A refusal comes with its finished answer, which goes back unchanged; the gate below works
    // the same way.
    if (!guard) return guard.Answer;
    // Set before the right is checked, so a refusal by the gate already goes out as JSON.
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, kLoginActivityAccess, Right::Read);
    if (!gate) return gate.Answer;

    auto [req, gridErr] = reports::ReadActivityGridRequest(k.JsonBody().Tree, k.JsonBody().Err);
    if (gridErr) return Value(Base->ErrorResultInfo(gridErr.Text()));
    const std::string key = Base->PageKey(k).value_or("");
    const std::string appID = key.empty() ? std::string() : Base->Open(key).first;
    // Without a key the prefix is "SS"; a key that opens to "X1" gives "SS_APP_X1".
    const std::string prefix = key.empty() ? "SS" : "SS_APP_" + appID;
    const bool seesIDs = SeesSessionIDs(k, appID);

    dalven::ConnectionPtr acl = Base->AclCtx ? Base->AclCtx->Connection : nullptr;
    if (!acl) return Value(Base->ErrorResultInfo("No connection to the access-control database"));
    auto [users, uerr] = UsersInScope(prefix, {"loginid", "firstname", "lastname"});
    if (uerr) return Value(Base->ErrorResultInfo(uerr.Text()));

    List logins;
    // Two views of the same names: this one is scanned by the fullname rule, while nameOf answers
    // the lookup by login when the page is filled in. A login met twice keeps both entries here
    // but only the last name in nameOf.
    std::vector<std::pair<std::string, std::string>> names;  // login id, full name
    std::map<std::string, std::string> nameOf;
    for (const auto& u : users) {
      const std::string login = LoginText(u, "loginid");
      logins.emplace_back(login);
      // A user with neither name part as text stays in scope but gets no full name, so the
      // fullname rule cannot pick it. With one part present the joining space stays: "Ann" without
      // a last name gives "Ann ".
      if (!u.Get("firstname").IsString() && !u.Get("lastname").IsString()) continue;
      std::string full = LoginText(u, "firstname") + " " + LoginText(u, "lastname");
      names.emplace_back(login, full);
      nameOf[login] = full;
    }

    dalven::Filters where = reports::SelectionFilters(req, appshared::reports::SessionSelectionKeys());

    // Sessions with an audit record of one of the actions (modules): their ids, first met first.
    auto sessionsOf = [&](const char* field, const std::vector<std::string>& texts) -> std::pair<bool, toolkit::Error> {
      // No selection adds no filter at all. That differs from a selection whose lookup finds
      // nothing, which still adds an in-list, then without ids.
      if (texts.empty()) return {true, toolkit::Error()};
      appshared::reports::AuditSessions found = appshared::reports::AuditSessionIDs(acl, field, texts);
      if (!found.Started) return {false, found.Err};
      List ids = std::move(found.IDs);
      where.push_back(dalven::InList("_id", std::move(ids)));
      return {true, toolkit::Error()};
    };
    // Actions and modules each add their own in-list on _id, so a session has to be in both sets,
    // though not through the same audit record: one record may match the action and another the
    // module.
    if (auto [ok, err] = sessionsOf("do", req.Action); !ok) return Value(Base->ErrorResultInfo(err.Text()));
    if (auto [ok, err] = sessionsOf("module", req.Modules); !ok) return Value(Base->ErrorResultInfo(err.Text()));

    where.push_back(dalven::InList("loginid", logins));

    // The "fullname" rule: login ids of the users in scope whose full name holds the text, letter case
    // counting.
    auto fullNameRule = [&](const std::string& text) {
      // The text is turned into a filter on login ids because the full name is put on the rows
      // only after the page is read. It may stand anywhere in the name: "ann" picks "Joanna Smith"
      // but not "Ann Lee".
      List matching;
      for (const auto& [login, full] : names)
        if (full.find(text) != std::string::npos) matching.emplace_back(login);
      return dalven::InList("loginid", std::move(matching));
    };
    dalven::Filters tree = reports::TreeFilters(req.Filter, GridDialect::SessionTree, fullNameRule);
    std::vector<std::string> order = reports::SortKeys(req.Sort, GridDialect::SessionTree, "-created");
    // The client's tree and sort keys are compared with the fields this caller may name before
    // they reach the query. The selection, audit and scope filters are kept apart in where until
    // this has passed, so they are not part of the check.
    if (auto err = reports::CheckGridFields(tree, order, SessionFieldsFor(seesIDs)))
      return Value(Base->ErrorResultInfo(err.Text()));
    where.insert(where.end(), tree.begin(), tree.end());

    auto [page, perr] = SessionPage(acl, {dalven::AndList(where)}, order, req.Skip, req.Take);
    if (perr) return Value(Base->ErrorResultInfo(perr.Text()));

    // The rows are taken out of the answer as maps, changed, and put back under "Data" at the end;
    // the rest of the answer stays as SessionPage built it.
    std::vector<M> rows;
    for (const auto& v : page.Get("Data").Items()) rows.push_back(v.AsM());
    for (auto& r : rows) {
      auto it = nameOf.find(LoginText(r, "loginid"));
      if (it != nameOf.end()) r.Set("fullname", Value(it->second));
    }
    // A failed seal ends the request with an error, so rows that still hold plain ids are not
    // sent.
    if (!seesIDs)
      if (auto err = SealSessionIDs(&rows, "_id", {"id"})) return Value(Base->ErrorResultInfo(err.Text()));
    page.Set("Data", Value(LoginRowsList(rows)));
    return Value(Base->SetResultInfo(false, "", Value(page)));
  });
}

// A plainer list than the first: it reads the filter and sort in the positional dialect, takes no
// selection, action or module lists, and adds no full names.
Value AclReportHandlers::GetUserLoginActivityList2(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, kLoginActivityAccess, Right::Read);
    if (!gate) return gate.Answer;

    auto [req, gridErr] = reports::ReadActivityGridRequest(k.JsonBody().Tree, k.JsonBody().Err);
    if (gridErr) return Value(Base->ErrorResultInfo(gridErr.Text()));
    const std::string key = Base->PageKey(k).value_or("");
    const std::string appID = key.empty() ? std::string() : Base->Open(key).first;
    // The root question is asked in two ways: with the application for showing plain ids, and
    // without it for the scope below. A caller may therefore see ids and still be held to one
    // application.
    const bool seesIDs = SeesSessionIDs(k, appID);
    // A duv-ev administrator sees every duv-ev user's sessions; anyone else, an application's
    // administrator too, those of the key's application.
    const std::string prefix = Base->IsRoot(k) ? "SS_" : "SS_APP_" + appID + "_";

    dalven::ConnectionPtr acl = Base->AclCtx ? Base->AclCtx->Connection : nullptr;
    if (!acl) return Value(Base->ErrorResultInfo("No connection to the access-control database"));
    auto [users, uerr] = UsersInScope(prefix, {"loginid"});
    if (uerr) return Value(Base->ErrorResultInfo(uerr.Text()));
    List logins;
    for (const auto& u : users) logins.emplace_back(LoginText(u, "loginid"));

    std::vector<std::string> order = reports::SortKeys(req.Sort, GridDialect::Positional, "-created");
    // Holds only the client's filters until the field check has passed. The scope in-list joins
    // afterwards, so it is not measured against the allowed fields and is there even when the
    // client sent no filter.
    dalven::Filters where;
    if (!req.Filter.Filters.empty()) where = reports::TreeFilters(req.Filter, GridDialect::Positional);
    if (auto err = reports::CheckGridFields(where, order, SessionFieldsFor(seesIDs)))
      return Value(Base->ErrorResultInfo(err.Text()));
    where.push_back(dalven::InList("loginid", logins));

    auto [page, perr] = SessionPage(acl, where, order, req.Skip, req.Take);
    if (perr) return Value(Base->ErrorResultInfo(perr.Text()));
    // The rows are unpacked only when their ids have to be sealed; otherwise the page goes out as
    // it was read.
    if (!seesIDs) {
      std::vector<M> rows;
      for (const auto& v : page.Get("Data").Items()) rows.push_back(v.AsM());
      if (auto err = SealSessionIDs(&rows, "_id", {"id"})) return Value(Base->ErrorResultInfo(err.Text()));
      page.Set("Data", Value(LoginRowsList(rows)));
    }
    // The page goes out bare, while the first list wraps its page in SetResultInfo; errors are
    // still answered through ErrorResultInfo.
    return Value(page);
  });
}

// Gathers the picker data into one answer. The first read that fails ends the request with its
// error, so the client does not get a partly filled set.
Value AclReportHandlers::GetUserLoginActivityReferences(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, kLoginActivityAccess, Right::Read);
    if (!gate) return gate.Answer;

    M out;
    // A default Session turned into a map gives the client the record's fields without reading a
    // session. A failed conversion is thrown, not answered, so it leaves the lambda and reaches
    // AvoidPanic.
    M empty;
    if (auto err = toolkit::StructToM(Value(acl::v2::Session()), &empty)) throw std::runtime_error(err.Text());
    out.Set("LoginActivity", Value(empty));

    const std::string key = Base->PageKey(k).value_or("");
    const std::string appID = key.empty() ? std::string() : Base->Open(key).first;
    dalven::ConnectionPtr app = Base->Ctx ? Base->Ctx->Connection : nullptr;
    dalven::ConnectionPtr acl = Base->AclCtx ? Base->AclCtx->Connection : nullptr;

    List countries;
    // Without a key the countries come from ss_geography, ordered by country; with one they come
    // from the application's own Region table. Both branches build the same six keys, so a key
    // added to one belongs in the other too.
    if (key.empty()) {
      auto [geography, gerr] = ReadAll(app, "ss_geography", {}, {"country"});
      if (gerr) return Value(Base->ErrorResultInfo(gerr.Text()));
      for (const auto& g : geography) {
        // The source says whether a country is enabled and the answer says whether it is deleted,
        // hence the negation below: enable true gives IsDeleted false.
        Value enable = g.Get("enable");
        // The id is made anew for each row on each request, so it cannot be used to find the
        // geography record again or to compare two answers. The Region branch passes the stored id
        // on.
        countries.emplace_back(M{{"_id", Value(toolkit::ObjectId::New())},
                                 {"Major_Region", Value(LoginText(g, "region_cluster"))},
                                 {"Region", Value(LoginText(g, "region"))},
                                 {"Country", Value(LoginText(g, "country"))},
                                 {"CountryCode", Value(LoginText(g, "country_abbreviation"))},
                                 {"IsDeleted", Value(!enable.Bool())}});
      }
    } else {
      auto [regions, rerr] = ReadAll(app, Base->AppTableNameNoKey(appID, "Region"));
      if (rerr) return Value(Base->ErrorResultInfo(rerr.Text()));
      for (const auto& r : regions) {
        countries.emplace_back(M{{"_id", r.Get("_id")},
                                 {"Major_Region", Value(LoginText(r, "Major_Region"))},
                                 {"Region", Value(LoginText(r, "Region"))},
                                 {"Country", Value(LoginText(r, "Country"))},
                                 {"CountryCode", Value(LoginText(r, "CountryCode"))},
                                 {"IsDeleted", Value(r.Get("isdeleted").Bool())}});
      }
    }
    out.Set("CountryList", Value(countries));

    // The application is named in two ways from here: the prefix bounds the users, and the name
    // from CreateAppName finds the roles and actions.
    const std::string prefix = appID.empty() ? "SS" : "SS_APP_" + appID;
    const std::string appKey = Base->CreateAppName(appID);
    auto [users, uerr] = UsersInScope(prefix, {"loginid", "fullname"});
    if (uerr) return Value(Base->ErrorResultInfo(uerr.Text()));
    // Both lists are filled in one pass, so the same position in each is the same user; a user
    // without a text fullname gives an empty string and not a gap.
    List loginIDs, fullNames;
    for (const auto& u : users) {
      loginIDs.emplace_back(LoginText(u, "loginid"));
      fullNames.emplace_back(LoginText(u, "fullname"));
    }
    out.Set("LoginIDList", Value(loginIDs));
    out.Set("FullNameList", Value(fullNames));

    // Roles match when applications begins with appKey, while the actions below need app to equal
    // it.
    auto [groups, grerr] = ReadAll(acl, "acl_groups", {dalven::Startwith("applications", appKey)});
    if (grerr) return Value(Base->ErrorResultInfo(grerr.Text()));
    out.Set("UserRolesList", Value(LoginRowsList(groups)));

    auto [actions, aerr] = ReadAll(acl, "acl_action", {dalven::Eq("app", Value(appKey))});
    if (aerr) return Value(Base->ErrorResultInfo(aerr.Text()));
    // Each module is listed once, in the order first met: A, B, A gives A, B. Actions without a
    // text module share one empty entry. The loop has to run before ActionList is set, because
    // LoginRowsList moves the records out of actions.
    List modules;
    std::set<std::string> seenModules;
    for (const auto& a : actions) {
      std::string module = LoginText(a, "modules");
      if (seenModules.insert(module).second) modules.emplace_back(module);
    }
    out.Set("ActionList", Value(LoginRowsList(actions)));
    out.Set("ModuleList", Value(modules));
    return Value(Base->SetResultInfo(false, "", Value(out)));
  });
}

}  // namespace duvev::controllers
