/*
 * Decides whether a request may go on and what it is answered when it may not, and gives handlers
 * session readers, store connections and small helpers. The session gates come first: they ask the
 * access-control library about the session id and differ in how they refuse. The rights gates then
 * reduce the session's groups to those that ApplicationGroups confirms, and merge the rights rows
 * of these into one record whose flags are tested. GatedDataRoute chains both before the handler's
 * work. The rights depend on AclCtx, and a failed read of them counts as a refusal.
 */
#include "apps/rud-ev/controllers/base/base_controller.h"

#include <time.h>

#include <cstdio>
#include <iostream>

#include "acl/v2/acl.h"
#include "apps/rud-ev/controllers/base/access_rows.h"
#include "apps/rud-ev/helper/log.h"
#include "apps/shared/page_frame.h"
#include "apps/shared/create_result.h"
#include "apps/shared/day_numbers.h"
#include "apps/shared/literal_form.h"
#include "apps/shared/menu_icons.h"
#include "apps/shared/page_address.h"
#include "apps/shared/role_application.h"
#include "apps/shared/rounding.h"
#include "apps/shared/session_values.h"
#include "apps/shared/store_connection.h"
#include "apps/shared/store_reads.h"
#include "apps/shared/string_after.h"
#include "toolkit/time.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace rudev::controllers {

namespace {

using appshared::SessionText;

std::string SessionTextOf(wefta::WebContext& k, const std::string& key) { return SessionText(k, key); }

std::vector<std::string> SessionGroupsOf(wefta::WebContext& k) { return appshared::SessionTexts(k, "group"); }

// The page address a rights read without an access id looks up: the request's, less the session's prefix.
std::string RightsAddress(wefta::WebContext& k) {
  // Without a request the path is empty. An empty address makes the rights read go by access id,
  // even when that id is empty too.
  return appshared::PageAddress(k.Request ? k.Request->URL : std::string(), SessionTextOf(k, "prefix"));
}

toolkit::Value SessionRefusal() {
  ResultInfo r;
  r.IsError = true;
  r.Message = kSessionNotActive;
  return toolkit::Value(r);
}

bool SessionActive(wefta::WebContext& k) {
  // Only "sessionid" counts here. IsLoggedIn looks at "userid" instead, so the two can give
  // different answers for one session.
  return appshared::AvoidPanic([&] { return acl::v2::IsSessionIDActive(SessionTextOf(k, "sessionid")); });
}

}  // namespace

BaseController::BaseController() = default;
BaseController::~BaseController() = default;

// ---- connections ----

std::pair<dalven::ConnectionPtr, toolkit::Error> BaseController::PrepareConnection() const {
  return appshared::OpenStoreConnection(Host, Database, UserName, Password);
}

std::pair<dalven::ConnectionPtr, toolkit::Error> BaseController::PrepareConnectionAcl() const {
  // Same host and account as PrepareConnection; only the database differs. The caller closes what
  // it gets, as MasterAclActionByApp does.
  return appshared::OpenStoreConnection(Host, AclDatabase, UserName, Password);
}

std::pair<dalven::ConnectionPtr, toolkit::Error> BaseController::NewConnection() const {
  // Reads the settings from DBConfig at each call, where the two methods above use the
  // controller's own fields.
  return appshared::OpenStoreConnection(DBConfig.GetString("host"), DBConfig.GetString("database"),
                                        DBConfig.GetString("username"), DBConfig.GetString("password"));
}

// ---- session gates ----

bool BaseController::IsAuthenticate(wefta::WebContext& k) const {
  if (SessionActive(k)) return true;
  // The refused id is cleared from the session, so the next request does not present it again.
  k.SetSession("sessionid", toolkit::Value(std::string()));
  // The redirect is already set when this returns false, so a caller has only the body and the
  // output type left to decide.
  Redirect(k, "acluser", "default");
  return false;
}

GuardResult BaseController::LoadBase(wefta::WebContext& k) const {
  // Set before the gate, so it holds for refused requests as well as for passed ones.
  k.Config.NoLog = true;
  GuardResult r;
  r.Passed = IsAuthenticate(k);
  if (r.Passed) return r;
  // The envelope goes out as the redirect's body, whatever output the handler would have chosen.
  k.Config.OutputType = wefta::OutputJson;
  r.Answer = SessionRefusal();
  return r;
}

GuardResult BaseController::LoadPage(wefta::WebContext& k) const {
  GuardResult r = LoadBase(k);
  if (r.Passed) return r;
  // LoadBase has just chosen JSON and filled in the envelope; both are overwritten here, which
  // leaves a bare redirect for a page. The order matters: set earlier, these values would be lost
  // to LoadBase.
  k.Config.OutputType = wefta::OutputNone;
  r.Answer = toolkit::Value();
  return r;
}

GuardResult BaseController::LoadBaseAjaxServ(wefta::WebContext& k) const {
  k.Config.NoLog = true;
  GuardResult r;
  // Asks SessionActive rather than IsAuthenticate, so a refusal neither redirects nor clears the
  // session id: the script gets the envelope as its answer. The output type is left to the
  // handler.
  r.Passed = SessionActive(k);
  if (!r.Passed) r.Answer = SessionRefusal();
  return r;
}

// ---- rights ----

std::vector<std::string> BaseController::RudevGroups(wefta::WebContext& k) const {
  // These are only candidates: the callers pass them through ApplicationGroups, which checks them
  // against the "acl_groups" rows.
  return appshared::RoleScope::Whole(appshared::Application::RudEv).Own(SessionGroupsOf(k));
}

toolkit::M BaseController::GetAccess(wefta::WebContext& k, const std::string& accessID) const {
  k.Config.NoLog = true;
  return appshared::AvoidPanic([&]() -> toolkit::M {
    auto roles = ApplicationGroups(AclCtx, RudevGroups(k), APP_NAME, false);
    // Two kinds of "no" leave here. Roles that match no group give an empty list and so the
    // all-false record, while a failed read gives the nil map. The record is a new map at each
    // call, so the caller may change it.
    return roles ? ReadMergedAccess(AclCtx, *roles, accessID, RightsAddress(k)) : toolkit::M::Nil();
  });
}

toolkit::M BaseController::PageRights(wefta::WebContext& k, const std::string& accessID) const {
  // Taking the front is valid even after a failure, because PageRightsOf returns one record for
  // each entry it is given, here one.
  return PageRightsOf(k, {appshared::PageAccess{std::string(), accessID}}).front();
}

std::vector<toolkit::M> BaseController::PageRightsOf(wefta::WebContext& k,
                                                     const std::vector<appshared::PageAccess>& access) const {
  k.Config.NoLog = true;
  // Sized and filled with nil maps beforehand, so out[i] always belongs to access[i], and the
  // early return below still yields a full list.
  std::vector<toolkit::M> out(access.size(), toolkit::M::Nil());
  appshared::AvoidPanic([&] {
    auto roles = ApplicationGroups(AclCtx, RudevGroups(k), APP_NAME, false);
    if (!roles) return;
    const std::string address = RightsAddress(k);
    // Roles and address are worked out once for all entries. An entry with an empty AccessID is
    // looked up by the address instead: with the ids "a", "" and "b", only out[1] depends on the
    // page. The maps are shared with other requests and must not be changed by the caller.
    for (size_t i = 0; i < access.size(); ++i)
      out[i] = ReadSharedMergedAccess(AclCtx, *roles, access[i].AccessID, address);
  });
  return out;
}

toolkit::Value BaseController::GatedDataRoute(wefta::WebContext& k, const std::string& accessID, Right right,
                                              GateAnswer form, const std::function<toolkit::Value()>& work) const {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = LoadBase(k);
    if (!guard) return guard.Answer;
    // Set before the rights gate, so a denial goes out as JSON too. The work runs later and can
    // still choose another output type.
    k.Config.OutputType = wefta::OutputJson;
    auto gate = RequireRight(k, accessID, right, form);
    if (!gate) return gate.Answer;
    // Reached only when both gates have passed, and still inside the guard, so a failure of the
    // work is caught here as well.
    return work();
  });
}

GateResult BaseController::RequireRight(wefta::WebContext& k, const std::string& accessID, Right right,
                                        GateAnswer form) const {
  return RequireRight(k, accessID, std::vector<Right>{right}, form);
}

GateResult BaseController::RequireRight(wefta::WebContext& k, const std::string& accessID,
                                        const std::vector<Right>& anyOf, GateAnswer form) const {
  GateResult r;
  r.Passed = appshared::AvoidPanic([&] {
    const toolkit::M access = GetAccess(k, accessID);
    // One of the listed rights is enough. The nil map of a failed read is tested first and denies,
    // so an unreachable database never grants a right.
    return !access.IsNil() && appshared::HoldsAnyRight(access, anyOf);
  });
  if (r.Passed) return r;
  // Each form carries the same text and only the wrapping differs, to suit what the route's client
  // expects. Passed is already false, whichever form is chosen.
  switch (form) {
    case GateAnswer::ResultInfo: r.Answer = toolkit::Value(ErrorResultInfo(kAccessDenied)); break;
    case GateAnswer::Result: r.Answer = appshared::NokResult(kAccessDenied); break;
    case GateAnswer::CreateResult:
      r.Answer = toolkit::Value(appshared::CreateResult(false, toolkit::Value(), kAccessDenied));
      break;
    case GateAnswer::Text: r.Answer = toolkit::Value(std::string(kAccessDenied)); break;
  }
  return r;
}

bool BaseController::IsAdministrator(wefta::WebContext& k) const {
  return appshared::AvoidPanic([&] {
    auto admins = ApplicationGroups(AclCtx, RudevGroups(k), APP_NAME, true);
    // A failed read gives no list and counts as not being an administrator, just like an empty
    // list.
    return admins && !admins->empty();
  });
}

bool BaseController::IsUser(wefta::WebContext& k) const {
  return appshared::AvoidPanic([&] {
    // The same question as in IsAdministrator without the administration condition, so over
    // unchanged rows whoever passes there passes here too.
    auto roles = ApplicationGroups(AclCtx, RudevGroups(k), APP_NAME, false);
    return roles && !roles->empty();
  });
}

std::vector<toolkit::M> BaseController::AccessMenu(wefta::WebContext& k) const {
  return appshared::AvoidPanic([&]() -> std::vector<toolkit::M> {
    std::string url = k.Request ? k.Request->URL : std::string();
    // Cuts the query string: "/page/list?x=1" becomes "/page/list". Without a "?" find returns
    // npos and substr keeps the whole text.
    url = url.substr(0, url.find('?'));
    toolkit::Value roles = k.Session("roles");
    // The length test has to come before front() below, which is undefined on an empty list.
    if (!roles.IsList() || roles.Len() == 0) return {};
    toolkit::Value first = roles.Items().front();
    if (!first.IsMap()) return {};
    toolkit::Value menu = first.AsM().Get("Menu");
    if (!menu.IsList()) return {};
    // Only a real boolean true counts; a missing key or the text "true" reads as false.
    const auto flag = [](const toolkit::M& e, const char* key) {
      const toolkit::Value v = e.Get(key);
      return v.Kind() == toolkit::Kind::Bool && v.Bool();
    };
    const auto text = [](const toolkit::M& e, const char* key) {
      const toolkit::Value v = e.Get(key);
      return v.IsString() ? v.Str() : std::string();
    };
    for (const toolkit::Value& item : menu.Items()) {
      if (!item.IsMap()) continue;
      const toolkit::M entry = item.AsM();
      // The comparison is exact, so case and a trailing slash matter. The first matching entry
      // ends the search.
      if (text(entry, "Url") != url) continue;
      return {toolkit::M{{"View", flag(entry, "View")},
                         {"Create", flag(entry, "Create")},
                         {"Approve", flag(entry, "Approve")},
                         {"Delete", flag(entry, "Delete")},
                         {"Process", flag(entry, "Process")},
                         {"Edit", flag(entry, "Edit")},
                         {"Menuid", text(entry, "Menuid")},
                         {"Menuname", text(entry, "Menuname")},
                         {"Username", SessionTextOf(k, "username")}}};
    }
    return {};
  });
}

Previlege BaseController::BuildPrevilege(const std::vector<toolkit::M>& rows) {
  return appshared::BuildPrevilege(rows);
}

// ---- session readers ----

bool BaseController::IsLoggedIn(wefta::WebContext& k) const { return !k.Session("userid").IsAbsent(); }

std::string BaseController::GetCurrentUser(wefta::WebContext& k) const {
  // Unlike GetCurrentUsername, this gives an empty name when the session has no "userid", even if
  // a "username" is still there.
  return IsLoggedIn(k) ? SessionTextOf(k, "username") : std::string();
}

std::string BaseController::GetCurrentUsername(wefta::WebContext& k) const { return SessionTextOf(k, "username"); }

std::string BaseController::GetPrefix(wefta::WebContext& k) const {
  std::string prefix = SessionTextOf(k, "prefix");
  // The default is filled in before the comparisons, so it goes through the same mapping as a
  // stored prefix. A prefix that matches neither comes back unchanged.
  if (prefix.empty()) prefix = kAppName;
  if (prefix == "rud-ev") return "RB";
  if (prefix == "web-fot") return "FOT";
  return prefix;
}

std::string BaseController::GetSessionText(wefta::WebContext& k, const std::string& key) const {
  return SessionTextOf(k, key);
}

std::vector<std::string> BaseController::GetSessionGroups(wefta::WebContext& k) const { return SessionGroupsOf(k); }

// ---- answers ----

void BaseController::Redirect(wefta::WebContext& k, const std::string& controller, const std::string& action) const {
  const std::string target = "/" + controller + "/" + action;
  helper::StandardLog("Redirect to " + target);
  // Status 307 makes the browser repeat the request with its method and body, so a POST arrives at
  // the target as a POST.
  k.Redirect(target, 307);
}

std::string BaseController::GetMenuIcon(const std::string& title) { return appshared::GetMenuIcon(title); }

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

void BaseController::SetLog(const std::string& message) const {
  const time_t now = ::time(nullptr);
  // localtime_r fills this local struct, whereas localtime returns a buffer shared by all threads,
  // and requests run at the same time.
  struct tm local {};
  ::localtime_r(&now, &local);
  // The format yields 20 characters with English month names, as in "Jan 02 15:04:05 2024", plus
  // the terminator, so 32 bytes leave room.
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%b %d %H:%M:%S %Y", &local);
  // The line is joined into one string first, so it is written in one insertion and not in pieces
  // that other threads' output could split.
  std::cout << (std::string(stamp) + " | " + message + "\n") << std::flush;
}

void BaseController::WriteLog(const toolkit::Value& msg) const {
  helper::StandardLog(appshared::MaskedLiteralForm(msg) + "\n\r");
}

// ---- small utilities ----

double BaseController::Round(double f) const { return appshared::Round(f); }

double BaseController::RoundPlus(double f, int places) const { return appshared::RoundPlus(f, places); }

int64_t BaseController::FirstMonday(int year, int mn) const { return appshared::FirstMonday(year, mn); }

int64_t BaseController::FirstWorkDay(const std::string& yearMonth) const { return appshared::FirstWorkDay(yearMonth); }

std::string BaseController::GetStringAfter(const std::string& value, const std::string& separator) const {
  return appshared::GetStringAfter(value, separator);
}

}  // namespace rudev::controllers
