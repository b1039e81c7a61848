// The request guard, the session readers, role and application names, redirects, logging and answers
// of BaseController.
#include <cctype>

#include "acl/v2/acl.h"
#include "apps/duv-ev/controllers/base/base_controller.h"
#include "apps/shared/literal_form.h"
#include "apps/duv-ev/controllers/base/session_values.h"
#include "apps/duv-ev/controllers/base/standard_log.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/result.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

namespace {

std::string Upper(std::string s) {
  // The cast to unsigned char is needed because toupper is undefined for negative values, which
  // bytes above 127 are where char is signed.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Passes when the application of the request's one page key is covered by a group; throws nothing
// itself.
bool Check(const BaseController& b, wefta::WebContext& k) {
  if (b.PageKeyError(k)) return false;
  std::vector<std::string> appIDs;
  // A request without a page key leaves appIDs empty, so the loop over the applications does not
  // run and an active session is enough.
  if (auto key = b.PageKey(k)) {
    std::string id = b.Open(*key).first;
    if (!id.empty()) appIDs.push_back(id);
  }
  auto groups = detail::HeldSessionGroups(k);
  // None means a malformed group value. A missing one comes as an absent value and goes on as a
  // user without groups.
  if (!groups) return false;
  auto sid = detail::SessionText(k, "sessionid");
  if (!sid) return false;
  // An empty id, which is also what IsAuthenticate leaves after a refusal, counts as inactive
  // without asking the access-control library.
  bool active = !sid->empty() && acl::v2::IsSessionIDActive(*sid);
  if (!active) return false;
  for (const auto& id : appIDs) {
    bool member = false;
    for (const auto& g : detail::GroupItems(*groups))
      if (detail::IsRoleOfApplication(g.Str(), id)) member = true;
    // The administrator check runs only when no group of the session is a role of the application.
    if (!member && !b.IsDuvEvAdministrator(k)) return false;
  }
  return true;
}

}  // namespace

// Ends in one of two ways: conflicting page keys give a JSON answer and leave the session
// untouched, everything else is decided by IsAuthenticate. When that refuses, it has already set
// the redirect, so the caller must not render the page.
GuardResult BaseController::LoadBase(wefta::WebContext& k, GateAnswer form) const {
  k.Config.NoLog = true;
  GuardResult r;
  if (toolkit::Error err = PageKeyError(k)) {
    // A request that names two page keys is no sign of a lost login: it is answered, not redirected.
    k.Config.OutputType = wefta::OutputJson;
    const std::string text = "Invalid page key: " + err.Text();
    if (form == GateAnswer::Result) {
      toolkit::Result res;
      res.SetErrorTxt(text);
      r.Answer = toolkit::Value(res);
    } else {
      // The text begins with "Invalid", not with "[", so UserMessage passes it on unchanged.
      r.Answer = toolkit::Value(ErrorResultInfo(text));
    }
    return r;
  }
  r.Passed = IsAuthenticate(k);
  return r;
}

// Conflicting keys give none, as if no key were there; a caller that has to tell the two cases
// apart asks PageKeyError first, as LoadBase and Check do.
std::optional<std::string> BaseController::PageKey(wefta::WebContext& k) const {
  if (PageKeyError(k)) return std::nullopt;
  return k.Single("key").Text;
}

toolkit::Error BaseController::PageKeyError(wefta::WebContext& k) const {
  const wefta::SingleValue& key = k.Single("key");
  if (key.Err) return key.Err;
  // Two places may carry sealed copies of one application's key; keys of two applications, or a
  // key beside one that does not open, leave the request without one page key.
  for (size_t i = 1; i < key.Texts.size(); ++i)
    if (key.Texts[i] != key.Texts[0] && Open(key.Texts[i]).first != Open(key.Texts[0]).first)
      return toolkit::Error("the request carries page keys of two applications");
  return toolkit::Error();
}

bool BaseController::IsAuthenticate(wefta::WebContext& k) const {
  bool passed = false;
  try {
    passed = Check(*this, k);
  } catch (...) {
    // An exception during the check counts as a refusal, so a failing lookup cannot let a request
    // through.
    passed = false;
  }
  if (passed) return true;
  AvoidPanic([&] {
    // Emptying the id makes later requests of this session fail in Check until a login sets a new
    // one. This also happens when the session was active but held no role for the application.
    k.SetSession("sessionid", toolkit::Value(""));
    Redirect(k, "acluser", "default");
  });
  return false;
}

std::string BaseController::GetCurrentUsername(wefta::WebContext& k) const {
  // A missing value and one that is not a text both read as empty here; Check and GetCurrentGroup
  // keep the two apart.
  return AvoidPanic([&] { return detail::SessionText(k, "username").value_or(""); });
}

std::string BaseController::GetCurrentUser(wefta::WebContext& k) const { return GetCurrentUsername(k); }

std::string BaseController::GetCurrentUserRegion(wefta::WebContext& k) const {
  return AvoidPanic([&] { return detail::SessionText(k, "region").value_or(""); });
}

std::string BaseController::GetCurrentUserCountry(wefta::WebContext& k) const {
  return AvoidPanic([&] { return detail::SessionText(k, "country").value_or(""); });
}

std::vector<std::string> BaseController::GetAllGroups(wefta::WebContext& k) const {
  return AvoidPanic([&] { return detail::SessionGroups(k).value_or(std::vector<std::string>()); });
}

// These six give a fixed empty answer and do not read the session.
std::vector<std::string> BaseController::GetCurrentProductAssignment(wefta::WebContext&) const { return {}; }
std::string BaseController::GetCurrentSegment(wefta::WebContext&) const { return ""; }
std::string BaseController::GetInitiativeCategory(wefta::WebContext&) const { return ""; }
std::string BaseController::GetCurrentFunction(wefta::WebContext&) const { return ""; }
std::string BaseController::GetCurrentRiskSubtype(wefta::WebContext&) const { return ""; }
std::string BaseController::GetCurrentConduct(wefta::WebContext&) const { return ""; }

// The application comes from the first source that has one: the argument, the query's "key", the
// query's "app", then the session's "app_id". The result is the first matching group in session
// order, or an empty text.
std::string BaseController::GetCurrentGroup(wefta::WebContext& k, const std::string& appID) const {
  return AvoidPanic([&]() -> std::string {
    std::string id = appID;
    if (id.empty()) {
      auto key = detail::QueryValue(k, "key");
      auto app = detail::QueryValue(k, "app");
      if (key && !key->empty()) {
        id = Open(*key).first;
      } else if (app && !app->empty()) {
        id = *app;
      } else {
        auto sessionApp = detail::SessionText(k, "app_id");
        if (!sessionApp) throw std::runtime_error("session value app_id is not a text");
        id = *sessionApp;
      }
    }
    auto groups = detail::HeldSessionGroups(k);
    if (!groups) throw std::runtime_error("session value group is not a list of texts");
    for (const auto& item : detail::GroupItems(*groups)) {
      const std::string& g = item.Str();
      if (!id.empty()) {
        if (g.find("SS_APP") == std::string::npos) continue;
        auto pieces = detail::Split(g, '_');
        // "SS_APP_5a1b_ADMIN" splits into "SS", "APP", "5a1b" and "ADMIN", so the id is piece 2.
        // An id that itself holds "_" would be cut and never match.
        if (pieces.size() >= 3 && pieces[2] == id) return g;
      } else if (detail::IsDuvEvRole(g)) {
        // Without an application only a role of duv-ev itself is the current one: an application's
        // role ("SS_APP_...") also holds "SS" but speaks for its application only.
        return g;
      }
    }
    return std::string();
  });
}

// Group "admin" gives "SS_ADMIN" without an application and "SS_APP_5a1b_ADMIN" for "5a1b".
// GetCurrentGroup relies on this layout; the id keeps its letter case.
std::string BaseController::CreateGroupName(const std::string& groupName, const std::string& appID) const {
  if (appID.empty()) return "SS_" + Upper(groupName);
  return "SS_APP_" + appID + "_" + Upper(groupName);
}

std::string BaseController::CreateAppName(const std::string& appID) const {
  if (appID.empty()) return APP_NAME;
  return "duv-ev#" + appID;
}

// A failed connection, a failed read and a Name that is missing, empty or no text all end as
// "UNDEFINED", so callers cannot tell them apart.
std::string BaseController::GetAppName(const std::string& appID) const {
  std::string name = AvoidPanic([&]() -> std::string {
    auto [conn, err] = PrepareConnectionAcl();
    if (err || !conn) return std::string();
    ConnectionCloser closer(conn);
    auto [row, rerr] = ReadFirst(conn, "applications", {dalven::Eq("_id", "duv-ev#" + appID)});
    if (rerr) return std::string();
    toolkit::Value v = row.Get("Name");
    return v.IsString() ? v.Str() : std::string();
  });
  return name.empty() ? "UNDEFINED" : name;
}

// Collapses repeated slashes and keeps a leading and a trailing one: "//duv-ev//acluser/" becomes
// "/duv-ev/acluser/". It is meant for paths, as an address with a scheme would lose one of its two
// slashes.
std::string BaseController::CleanUrl(const std::string& urlString) {
  std::vector<std::string> pieces;
  for (auto& p : detail::Split(urlString, '/'))
    if (!p.empty()) pieces.push_back(std::move(p));
  // Covers the empty text, on which front() and back() below would be undefined, and a text of
  // slashes only, which stays as it is.
  if (pieces.empty()) return urlString;
  std::string out = urlString.front() == '/' ? "/" : "";
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i) out += '/';
    out += pieces[i];
  }
  if (urlString.back() == '/') out += '/';
  return out;
}

void BaseController::Redirect(wefta::WebContext& k, const std::string& controller, const std::string& action) const {
  RedirectURL(k, CleanUrl("/" + APP_NAME + "/" + controller + "/" + action));
}

void BaseController::RedirectURL(wefta::WebContext& k, const std::string& url) const {
  StandardLog("# Redirecting to : " + url);
  // Status 307 makes the client repeat the request with the same method and body.
  k.Redirect(url, 307);
  k.Config.OutputType = wefta::OutputNone;
}

void BaseController::WriteLog(const toolkit::Value& msg) const { StandardLog(appshared::LiteralForm(msg) + "\n\r"); }

ResultInfo BaseController::SetResultInfo(bool isError, const std::string& msg, const toolkit::Value& data) const {
  ResultInfo r;
  r.IsError = isError;
  r.Message = msg;
  r.Total = 0;
  r.Data = data;
  return r;
}

namespace {

// A component error ("[component.object.method] message", the store's or the system's own text) put in
// the words of the page's user; any other text is the handler's own message and stays as it is.
std::string UserTermsOf(const std::string& msg) {
  if (msg.size() < 4 || msg[0] != '[') return msg;
  size_t close = msg.find("] ");
  // The bracket must hold a dot and no blank to count as a component. "[a.b.c] Not found" is
  // translated, while "[Note] Disk full" has no dot before "]" and stays.
  if (close == std::string::npos || msg.find(' ') < close || msg.find('.') > close) return msg;
  std::string detail = msg.substr(close + 2);
  // Lower case lets the tests below match however the component capitalises its text; the user
  // sees only the fixed sentences.
  for (char& c : detail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (detail.rfind("not found", 0) == 0) return "Not found: the record may have been removed meanwhile.";
  if (detail.find("maximum document size") != std::string::npos)
    return "Not saved: the record would be larger than the store's maximum document size.";
  if (detail.rfind("no id", 0) == 0) return "The record could not be saved: it names no record.";
  return "The store could not complete the request. The server's log holds the detail.";
}

}  // namespace

ResultInfo BaseController::ErrorResultInfo(const std::string& msg, const toolkit::Value& data) const {
  return SetResultInfo(true, UserMessage(msg), data);
}

std::string BaseController::UserMessage(const std::string& msg) const {
  std::string shown = UserTermsOf(msg);
  // The detail stays in the log.
  if (shown != msg) StandardLog("#ERROR " + msg);
  return shown;
}

}  // namespace duvev::controllers
