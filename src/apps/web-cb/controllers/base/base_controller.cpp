/*
 * Checks each request's session, works out what its roles may do and records what the user did. A
 * handler passes a session gate first and a rights gate second. Both gates hand back an answer to
 * return at once when they refuse. Rights flow from the session's "group" list through the readers
 * of access_rows.h, which keep merged maps between requests, so some maps given out here are
 * shared and others are private copies. The object itself holds no request state: what belongs to
 * a request is read from the WebContext passed in, and the operations are const.
 */
#include "apps/web-cb/controllers/base/base_controller.h"

#include "acl/v2/acl.h"
#include "apps/shared/avoid_panic.h"
#include "apps/shared/create_result.h"
#include "apps/shared/group_titles.h"
#include "apps/shared/legacy_login.h"
#include "apps/shared/literal_form.h"
#include "apps/shared/page_frame.h"
#include "apps/shared/store_reads.h"
#include "apps/shared/write_behind_queue.h"
#include "apps/web-cb/controllers/base/access_rows.h"
#include "apps/web-cb/controllers/base/base_helpers.h"
#include "apps/web-cb/controllers/base/sequence.h"
#include "apps/web-cb/helper/log.h"
#include "apps/web-cb/models/masters.h"
#include "dalven/filter.h"
#include "dalven/stamped_answers.h"
#include "toolkit/json.h"
#include "toolkit/log_engine.h"
#include "toolkit/time.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace webcb::controllers {

namespace {

// A session text: empty when missing or of another type. Read in place from the request's snapshot of
// the session (an empty text reads as missing, as WebContext::Session has it), not copied: the text
// holds while the request's session is not written.
const std::string& SessionTextOf(wefta::WebContext& k, std::string_view key) {
  // Static because the function returns a reference: a local empty text would be gone by the time
  // the caller reads it.
  static const std::string kNone;
  const toolkit::Value* v = k.SessionValues().Find(key);
  return v && v->IsString() ? v->Str() : kNone;
}

// The session's "group" list of texts: empty when missing or not a list of texts.
std::vector<std::string> SessionGroupsOf(wefta::WebContext& k) {
  const toolkit::Value* v = k.SessionValues().Find("group");
  std::vector<std::string> groups;
  if (!v || !v->IsList()) return groups;
  const toolkit::List& items = v->Items();
  groups.reserve(items.size());
  for (const toolkit::Value& g : items) {
    // One entry that is not a text discards the whole list, not just that entry: {"A", 5, "B"}
    // gives no roles rather than "A" and "B". A malformed list therefore grants nothing.
    if (!g.IsString()) return {};
    groups.push_back(g.Str());
  }
  return groups;
}

// A session point in time: the zero time when missing or of another type.
toolkit::Time SessionTimeOf(wefta::WebContext& k, std::string_view key) {
  const toolkit::Value* v = k.SessionValues().Find(key);
  return v && v->IsTime() ? v->AsTime() : toolkit::Time();
}

// The page address a rights read falls back on when it names no access id.
std::string RightsAddress(wefta::WebContext& k) {
  return PageAddress(k.Request ? k.Request->URL : std::string(), SessionTextOf(k, "prefix"));
}

std::string JoinTexts(const std::vector<std::string>& parts) { return appshared::JoinWithComma(parts); }

void BaseWarning(const std::string& message) { helper::Log()->Warning(message); }

toolkit::Value SessionRefusal() {
  ResultInfo r;
  r.IsError = true;
  r.Message = kSessionNotActive;
  return toolkit::Value(r);
}

}  // namespace

bool BaseController::IsAuthenticate(wefta::WebContext& k) const {
  // The reference SessionTextOf returns is used up inside this call, before SetSession below
  // writes the session and ends its validity. Keep the read and the write in this order.
  const bool active = appshared::AvoidPanic([&] { return acl::v2::IsSessionIDActive(SessionTextOf(k, "sessionid")); });
  if (active) return true;
  k.SetSession("sessionid", toolkit::Value(std::string()));
  Redirect(k, "acluser", "default");
  return false;
}

GuardResult BaseController::LoadBase(wefta::WebContext& k) const {
  // Set before the check, so that a refused request is marked as well as one that passes.
  k.Config.NoLog = true;
  return CheckSession(k);
}

// On refusal IsAuthenticate has already blanked "sessionid" and set the redirect; what is left to
// do here is to supply the body. On a pass the output type is untouched and Answer stays empty, so
// the handler chooses both.
GuardResult BaseController::CheckSession(wefta::WebContext& k) const {
  GuardResult r;
  r.Passed = IsAuthenticate(k);
  if (r.Passed) return r;
  // The envelope goes out as the redirect's body, whatever output the handler would have chosen.
  k.Config.OutputType = wefta::OutputJson;
  r.Answer = SessionRefusal();
  return r;
}

GuardResult BaseController::LoadBaseAjaxServ(wefta::WebContext& k) const {
  k.Config.NoLog = true;
  GuardResult r;
  // Asks the same question as IsAuthenticate but writes neither the session nor the response: a
  // data route gets the envelope as an ordinary answer, and the output type stays as the route has
  // it.
  r.Passed = appshared::AvoidPanic([&] { return acl::v2::IsSessionIDActive(SessionTextOf(k, "sessionid")); });
  if (!r.Passed) r.Answer = SessionRefusal();
  return r;
}

std::optional<AccessibilityModel> BaseController::GetAccessStatus(wefta::WebContext& k,
                                                                  const std::string& accessID) const {
  k.Config.NoLog = true;
  // None and "no rights" are different results. A session without any web-cb role gets a model
  // with every flag false, even without a database, because the reader answers that case before it
  // looks at the connection. None means that roles were there but their rows could not be read.
  return appshared::AvoidPanic([&]() -> std::optional<AccessibilityModel> {
    return ReadMergedAccess(AclCtx, SessionGroupsOf(k), accessID, RightsAddress(k));
  });
}

namespace {

using AccessMapRead = std::optional<toolkit::M> (*)(const std::shared_ptr<orm::DataContext>&,
                                                   const std::vector<std::string>&, const std::string&,
                                                   const std::string&);

// The session's rights map on the access id through `read`; the nil map when the read fails.
toolkit::M SessionRightsMap(wefta::WebContext& k, const std::shared_ptr<orm::DataContext>& acl,
                            const std::string& accessID, AccessMapRead read) {
  // Marking the request as not logged is a side effect of every rights read, so it also reaches
  // callers of GetAccess, PageRights and RequireRight that never set it themselves.
  k.Config.NoLog = true;
  std::optional<toolkit::M> map = appshared::AvoidPanic(
      [&]() -> std::optional<toolkit::M> { return read(acl, SessionGroupsOf(k), accessID, RightsAddress(k)); });
  // Nil stands for a failed read, while a session without rights gets a map whose flags are false.
  // RequireRight relies on being able to test for nil.
  return map ? *map : toolkit::M::Nil();
}

}  // namespace

toolkit::M BaseController::GetAccess(wefta::WebContext& k, const std::string& accessID) const {
  // ReadAccessMap copies the kept map and the maps nested in it on each call, so the caller may
  // set entries in the result.
  return SessionRightsMap(k, AclCtx, accessID, &ReadAccessMap);
}

toolkit::M BaseController::PageRights(wefta::WebContext& k, const std::string& accessID) const {
  // No copy is made here: an entry set in this map would show up in the pages of other requests
  // with the same roles and entry.
  return SessionRightsMap(k, AclCtx, accessID, &ReadSharedAccessMap);
}

std::vector<toolkit::M> BaseController::PageRightsOf(wefta::WebContext& k,
                                                     const std::vector<appshared::PageAccess>& access) const {
  k.Config.NoLog = true;
  // Filled with nil maps at full size first, so the result has one map per access entry, in the
  // same order, even when the read below breaks off.
  std::vector<toolkit::M> out(access.size(), toolkit::M::Nil());
  appshared::AvoidPanic([&] {
    std::vector<std::string_view> ids;
    ids.reserve(access.size());
    for (const appshared::PageAccess& a : access) ids.emplace_back(a.AccessID);
    std::vector<std::optional<toolkit::M>> maps = ReadSharedAccessMaps(AclCtx, SessionGroupsOf(k), ids, RightsAddress(k));
    // An entry whose read failed keeps its nil map and does not shift the others: if the second of
    // three fails, the result is first map, nil, third map.
    for (size_t i = 0; i < maps.size() && i < out.size(); ++i)
      if (maps[i]) out[i] = std::move(*maps[i]);
  });
  return out;
}

GateResult BaseController::RequireRight(wefta::WebContext& k, const std::string& accessID, Right right,
                                        GateAnswer form) const {
  // Wraps the single right in a list so that both forms decide and refuse in one place.
  return RequireRight(k, accessID, std::vector<Right>{right}, form);
}

GateResult BaseController::RequireRight(wefta::WebContext& k, const std::string& accessID,
                                        const std::vector<Right>& anyOf, GateAnswer form) const {
  GateResult r;
  // A failed read refuses just as a missing right does, and the caller gets the same "Access
  // denied" for both. An empty accessID does not refuse by itself: GetAccess then falls back on
  // the page address.
  r.Passed = appshared::AvoidPanic([&] {
    toolkit::M access = GetAccess(k, accessID);
    return !access.IsNil() && appshared::HoldsAnyRight(access, anyOf);
  });
  if (r.Passed) return r;
  switch (form) {
    case GateAnswer::ResultInfo: r.Answer = toolkit::Value(ErrorResultInfo("Access denied")); break;
    case GateAnswer::CreateResult:
      r.Answer = toolkit::Value(appshared::CreateResult(false, toolkit::Value(), "Access denied"));
      break;
    case GateAnswer::Text: r.Answer = toolkit::Value(std::string("Access denied")); break;
  }
  return r;
}

std::vector<toolkit::M> BaseController::AccessMenu(wefta::WebContext& k) const {
  return appshared::AvoidPanic([&]() -> std::vector<toolkit::M> {
    std::string url = k.Request ? k.Request->URL : std::string();
    // Without a '?' find gives npos and substr keeps the whole text. "/initiative/index?id=5"
    // becomes "/initiative/index".
    url = url.substr(0, url.find('?'));
    SysRolesModel first;
    if (!FirstLegacyRole(k, &first)) return {};
    for (const Detailsmenu& entry : first.Menu) {
      // The comparison is exact, so a difference in letter case or a trailing slash is no match.
      // The first matching entry wins and later ones with the same Url are not looked at.
      if (entry.Url != url) continue;
      return {toolkit::M{{"View", entry.View},
                         {"Create", entry.Create},
                         {"Approve", entry.Approve},
                         {"Delete", entry.Delete},
                         {"Process", entry.Process},
                         {"Edit", entry.Edit},
                         {"Menuid", entry.Menuid},
                         {"Menuname", entry.Menuname},
                         {"Username", SessionTextOf(k, "username")}}};
    }
    return {};
  });
}

bool BaseController::FirstLegacyRole(wefta::WebContext& k, SysRolesModel* role) const {
  return appshared::FirstLegacyRole(k, role);
}

bool BaseController::IsAdministrator(wefta::WebContext& k) const {
  // The namespace has to be written out: inside the class the bare name finds this member, which
  // hides the free function.
  return controllers::IsAdministrator(SessionGroupsOf(k), SessionTextOf(k, "username"));
}

bool BaseController::IsApplicationUser(wefta::WebContext& k) const { return HoldsWebcbRole(SessionGroupsOf(k)); }

// Tests presence only, of a value of any type; it does not ask the access control whether the
// session is still active, as the session gates do.
bool BaseController::IsLoggedIn(wefta::WebContext& k) const { return !k.Session("userid").IsAbsent(); }

std::string BaseController::GetCurrentUser(wefta::WebContext& k) const {
  return IsLoggedIn(k) ? SessionTextOf(k, "username") : std::string();
}

std::string BaseController::GetCurrentUsername(wefta::WebContext& k) const { return SessionTextOf(k, "username"); }

std::string BaseController::GetSessionText(wefta::WebContext& k, const std::string& key) const {
  return SessionTextOf(k, key);
}

std::vector<std::string> BaseController::GetSessionGroups(wefta::WebContext& k) const { return SessionGroupsOf(k); }

void BaseController::Redirect(wefta::WebContext& k, const std::string& controller, const std::string& action) const {
  // Status 307 makes the browser repeat the request with the same method and body, so a refused
  // POST arrives at the target as a POST.
  k.Redirect("/" + controller + "/" + action, 307);
}

void BaseController::WriteLog(const toolkit::Value& msg) const {
  helper::Log()->Info(appshared::LiteralForm(msg) + "\n\r");
}

ResultInfo BaseController::SetResultInfo(bool isError, const std::string& msg, const toolkit::Value& data) const {
  ResultInfo r;
  r.IsError = isError;
  r.Message = msg;
  r.Data = data;
  return r;
}

ResultInfo BaseController::ErrorResultInfo(const std::string& msg, const toolkit::Value& data) const {
  return SetResultInfo(true, msg, data);
}

namespace {

// The titles of the roles, joined, as read before while "acl_groups" is unchanged; none when the read
// fails.
std::optional<std::string> RoleTitles(const std::shared_ptr<orm::DataContext>& acl, const std::vector<std::string>& groups) {
  // One store for the whole process, shared by all requests. The function dereferences `acl`
  // unchecked, so the caller must have tested both the context and its Connection.
  static dalven::StampedAnswers<std::string> kept;
  return appshared::GroupTitles(acl->Connection, groups, kept);
}

}  // namespace

std::optional<LogModel> BaseController::ActionRow(wefta::WebContext& k, const std::string& module,
                                                  const std::string& doing, const std::string& whatchanged,
                                                  const std::string& oldvalue, const std::string& newvalue,
                                                  const std::string& sourcetype, const std::string& sources) const {
  const std::string username = SessionTextOf(k, "username");
  // Without a user name there is nobody to attribute the row to, so nothing is recorded and no
  // warning is logged.
  if (username.empty()) return std::nullopt;
  LogModel row = NewLogModel();
  row.UserID = username;
  row.FullName = SessionTextOf(k, "fullname");
  row.FirstName = SessionTextOf(k, "firstname");
  row.LastName = SessionTextOf(k, "lastname");
  row.Country = SessionTextOf(k, "country");
  if (row.Country.empty()) row.Country = "GLOBAL";
  const std::vector<std::string> groups = SessionGroupsOf(k);
  row.Group = JoinTexts(groups);
  // The titles are an extra: when they cannot be read the row still goes out, with the role names
  // in Group and GroupDescription as NewLogModel left it.
  if (!groups.empty() && AclCtx && AclCtx->Connection)
    if (std::optional<std::string> titles = RoleTitles(AclCtx, groups)) row.GroupDescription = *titles;
  row.Module = module;
  row.Do = doing;
  row.WhatChanged = whatchanged;
  row.OldValue = oldvalue;
  row.NewValue = newvalue;
  row.SourceType = sourcetype;
  row.Sources = sources;
  row.DateAccess = toolkit::Time::NowUTC();
  row.SessionID = SessionTextOf(k, "sessionid");
  row.LoginTime = SessionTimeOf(k, "logintime");
  row.ExpiredTime = SessionTimeOf(k, "expiredtime");
  row.RequestURI = k.Request ? k.Request->URL : std::string();
  // A returned row guarantees that AclCtx is set. Action and PageAction use the context without
  // testing it again, so this check must stay ahead of the return.
  if (!AclCtx) {
    BaseWarning("web-cb: the audit row of " + username + " was not saved: no access-control database");
    return std::nullopt;
  }
  return row;
}

void BaseController::Action(wefta::WebContext& k, const std::string& module, const std::string& doing,
                            const std::string& whatchanged, const std::string& oldvalue, const std::string& newvalue,
                            const std::string& sourcetype, const std::string& sources) const {
  appshared::AvoidPanic([&] {
    std::optional<LogModel> row = ActionRow(k, module, doing, whatchanged, oldvalue, newvalue, sourcetype, sources);
    if (!row) return;
    // The save runs before Action returns, so the request waits for it. Its error ends in the
    // warning, and the handler's own answer is unaffected.
    if (toolkit::Error err = AclCtx->Save(*row))
      BaseWarning("web-cb: the audit row of " + row->UserID + " was not saved: " + err.Text());
  });
}

void BaseController::PageAction(wefta::WebContext& k, const std::string& module, const std::string& doing) const {
  appshared::AvoidPanic([&] {
    std::optional<LogModel> row = ActionRow(k, module, doing, "", "", "", "", "");
    // The row is built now, while the request and its session are at hand, and then moved into the
    // queue. The warning callback captures nothing, so it can run after this request has ended.
    if (row) appshared::PageViewQueue().Push(AclCtx, std::move(*row), [](const std::string& text) { BaseWarning("web-cb: " + text); });
  });
}

std::pair<int64_t, toolkit::Error> BaseController::GetNextIdSeq(const std::string& collName) const {
  return appshared::AvoidPanic([&] { return NextIdSeq(Ctx, collName); });
}

std::string BaseController::SCTableName(int64_t year, const std::string& tableName) const {
  // Qualified for the same reason as in IsAdministrator: the member of the same name hides the
  // free function.
  return controllers::SCTableName(year, tableName);
}

}  // namespace webcb::controllers
