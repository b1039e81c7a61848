/*
 * Gives the portal's controllers their session values, access checks, result envelopes and the
 * reads of users, groups and applications. Authenticate checks the stored "sessionid" with the
 * access control, while the getters of the current user read values that PrepareCurrentUserData
 * stored. A login must therefore set "sessionid" and "username" before it calls
 * PrepareCurrentUserData. One login name may own several user records, which GetVirtualAccount
 * merges into one user; the application list is built from the merged groups. The reads behind
 * that list are kept in static stores shared between requests.
 */
#include "apps/main/controllers/base_controller.h"

#include <execinfo.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <set>

#include "acl/v2/acl.h"
#include "apps/main/helper/config.h"
#include "dalven/cursor.h"
#include "dalven/query.h"
#include "dalven/stamped_answers.h"
#include "toolkit/convert.h"
#include "toolkit/date_format.h"
#include "toolkit/time.h"
#include "wefta/http.h"
#include "wefta/sessions.h"
#include "wefta/template_escape.h"

namespace portal {

namespace {

constexpr const char* kLoginDataKey = "logindata";

// The request's session token, the fresh one once a login renewed it.
std::string TokenOf(wefta::WebContext& k) { return k.SessionToken(); }

std::string Trim(const std::string& s, const std::string& chars) {
  size_t b = s.find_first_not_of(chars);
  if (b == std::string::npos) return std::string();
  size_t e = s.find_last_not_of(chars);
  return s.substr(b, e - b + 1);
}

// Empty parts are kept: "a//b" split at "/" gives "a", "" and "b", and an empty text gives one
// empty part, so the result has at least one element.
std::vector<std::string> SplitAll(const std::string& s, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t p = s.find(sep, start);
    if (p == std::string::npos) {
      out.push_back(s.substr(start));
      return out;
    }
    out.push_back(s.substr(start, p - start));
    start = p + 1;
  }
}

bool Contains(const std::vector<std::string>& list, const std::string& v) {
  return std::find(list.begin(), list.end(), v) != list.end();
}

// Every row find() gives, as one shared list; none, with *failed set, when the read fails.
template <class T, class Find>
std::optional<std::shared_ptr<const std::vector<T>>> ReadShared(Find&& find, toolkit::Error* failed) {
  std::vector<T> rows;
  auto [cur, err] = find();
  // The fetch runs just when the cursor was opened; either failure ends in the same err. A count
  // of 0 asks for all rows.
  if (!err) err = cur->Fetch(&rows, 0, true);
  if (err) {
    *failed = err;
    return std::nullopt;
  }
  return std::make_shared<const std::vector<T>>(std::move(rows));
}

}  // namespace

toolkit::Value SessionGet(wefta::WebContext& k, const std::string& key, const toolkit::Value& def) {
  return wefta::SessionTable().Get(TokenOf(k), key, def);
}

void SessionSet(wefta::WebContext& k, const std::string& key, toolkit::Value value) {
  wefta::SessionTable().Set(TokenOf(k), key, std::move(value));
}

void RenewFrameworkSession(wefta::WebContext& k) { k.RenewSession(false); }

// Because out is untyped, listType must describe exactly the list it points to; the fetch relies
// on it to fill the rows.
toolkit::Error FindAllInto(const dalven::ConnectionPtr& conn, const std::string& table, const dalven::Filters& where,
                           const toolkit::TypeInfo* listType, void* out) {
  if (!conn) return toolkit::Error("no database connection");
  auto q = conn->NewQuery()->From(table);
  // An empty filter list leaves the query without a condition, so the whole table is read.
  if (!where.empty()) q = q->Where(where);
  auto [cur, err] = q->Cursor();
  if (err) return err;
  toolkit::Error ferr = cur->Fetch(listType, out, 0, true);
  return ferr;
}

// Prints the text on standard output and the call stack, up to 64 frames, on standard error.
// backtrace_symbols_fd writes straight to the descriptor without allocating memory, so it still
// works when the failure was a lack of memory.
void BaseController::ReportPanic(const std::string& text) {
  std::string now = toolkit::Date2String(toolkit::Time::Now().Local(), "YYYY-MM-dd HH:mm:ss");
  std::cout << now << " >>> " << text << std::endl;
  void* frames[64];
  int n = ::backtrace(frames, 64);
  ::backtrace_symbols_fd(frames, n, STDERR_FILENO);
  std::cout << std::string(63, '>') << std::endl;
}

// Runs exactly one of the two paths, and either function may be null. An inactive or missing
// session also has its stored id emptied, so IsLoggedIn answers false from then on.
void BaseController::Authenticate(wefta::WebContext& k, const std::function<void()>& callback,
                                  const std::function<void()>& failback) const {
  std::string sid = toolkit::ToString(SessionGet(k, "sessionid", toolkit::Value("")));
  if (!sid.empty() && acl::v2::IsSessionIDActive(sid)) {
    if (callback) callback();
    return;
  }
  SessionSet(k, "sessionid", toolkit::Value(""));
  if (failback) failback();
}

toolkit::Error BaseController::CheckAdministrator(wefta::WebContext& k) const {
  bool admin = false;
  // The groups are looked at just inside the callback, so an expired session is refused even if
  // its "group" value still lists "admin".
  Authenticate(k, [&] { admin = Contains(GetCurrentGroups(k), "admin"); }, nullptr);
  return admin ? toolkit::Error() : toolkit::Error(kNotAdministrator);
}

// Looks just for a stored session id and does not ask whether the session is still active;
// Authenticate does that. The getters below build on this cheaper test.
bool BaseController::IsLoggedIn(wefta::WebContext& k) const {
  return AvoidPanic([&] { return !toolkit::ToString(SessionGet(k, "sessionid", toolkit::Value(""))).empty(); });
}

std::string BaseController::GetCurrentUsername(wefta::WebContext& k) const {
  return AvoidPanic([&] {
    if (!IsLoggedIn(k)) return std::string();
    toolkit::Value v = SessionGet(k, "username");
    return v.IsString() ? v.Str() : std::string();
  });
}

std::string BaseController::GetCurrentUserID(wefta::WebContext& k) const {
  return AvoidPanic([&] {
    if (!IsLoggedIn(k)) return std::string();
    toolkit::Value v = SessionGet(k, "userid");
    return v.IsString() ? v.Str() : std::string();
  });
}

// Answers the whole list or nothing: one item that is not a string empties the result, so a
// damaged value never grants part of the groups.
std::vector<std::string> BaseController::GetCurrentGroups(wefta::WebContext& k) const {
  return AvoidPanic([&] {
    std::vector<std::string> out;
    if (!IsLoggedIn(k)) return out;
    toolkit::Value v = SessionGet(k, "group");
    if (!v.IsList()) return out;
    for (const auto& item : v.Items()) {
      if (!item.IsString()) return std::vector<std::string>();
      out.push_back(item.Str());
    }
    return out;
  });
}

// Copies the user's data into the framework session and builds the login data there. A return
// inside the function ends the preparation early; the values set up to that point stay, and the
// caller is not told.
void BaseController::PrepareCurrentUserData(wefta::WebContext& k) const {
  AvoidPanic([&] {
    auto [user, uerr] = GetVirtualAccount(GetCurrentUsername(k));
    if (uerr) user = acl::v2::User();
    SessionSet(k, "userid", toolkit::Value(user.ID));
    SessionSet(k, "fullname", toolkit::Value(user.FullName));
    SessionSet(k, "firstname", toolkit::Value(""));
    SessionSet(k, "lastname", toolkit::Value(""));
    SessionSet(k, "region", toolkit::Value(user.Region));
    SessionSet(k, "countrycode", toolkit::Value(user.CountryCode));
    SessionSet(k, "country", toolkit::Value(user.Country));
    SessionSet(k, "segment", toolkit::Value(user.Segment));
    SessionSet(k, "app_id", toolkit::Value(""));
    SessionSet(k, "productassignment", toolkit::Value(user.ProductAssignment));

    LoginData data;
    // A set, so an access id granted by two groups counts once and the menu below holds no item
    // twice.
    std::set<std::string> accessIds;
    for (const auto& gid : user.Groups) {
      acl::v2::Group g;
      // A group that cannot be read stops here, before "group" and the login data are stored, so
      // this call gives the session no partial list of groups.
      if (acl::v2::FindByID(g, gid)) return 0;
      for (const auto& grant : g.Grants) accessIds.insert(grant.AccessID);
      data.LoginDataGroups.push_back(std::move(g));
    }
    SessionSet(k, "group", toolkit::Value(user.Groups));

    auto [cur, ferr] = acl::v2::Find(acl::v2::Access{});
    if (ferr) return 0;
    std::vector<acl::v2::Access> items;
    if (cur->Fetch(&items, 0, true)) return 0;
    // All access items are read and filtered in memory. The menu keeps the order of the read, not
    // that of the grants.
    for (auto& a : items)
      if (accessIds.count(a.ID)) data.LoginDataAccessMenu.push_back(std::move(a));

    std::string sid = toolkit::ToString(SessionGet(k, "sessionid", toolkit::Value("")));
    acl::v2::Session s;
    if (!FindOne(Conn, "acl_sessions", {dalven::Eq("_id", sid)}, &s)) {
      SessionSet(k, "logintime", toolkit::Value(s.Created));
      SessionSet(k, "expiredtime", toolkit::Value(s.Expired));
      data.LoginDataSession = s;
    }
    data.LoginDataUser = user;
    SessionSet(k, kLoginDataKey, toolkit::Value(data));
    return 0;
  });
}

// Never answers null: a session without login data gets a pointer to one static empty object.
// Callers may therefore dereference the result directly.
std::shared_ptr<const LoginData> BaseController::GetLoginData(wefta::WebContext& k) const {
  static const LoginData kNone;
  toolkit::Value v = SessionGet(k, kLoginDataKey);
  if (const LoginData* d = v.As<LoginData>()) {
    // The session's value is replaced, never changed in place: sharing its storage is reading it.
    if (v.Heap()) return std::shared_ptr<const LoginData>(v.Heap(), d);
    // Without shared storage the data lives inside the local value v, so a copy is needed to
    // outlive this call.
    return std::make_shared<const LoginData>(*d);
  }
  // The empty owner makes a pointer that is not null but owns nothing, which suits a static object
  // that must not be deleted.
  return std::shared_ptr<const LoginData>(std::shared_ptr<void>(), &kNone);
}

void BaseController::SetResponseTypeHTML(wefta::WebContext& k) const { k.Config.OutputType = wefta::OutputTemplate; }
void BaseController::SetResponseTypeAJAX(wefta::WebContext& k) const { k.Config.OutputType = wefta::OutputJson; }

// Answers true when the session is active and the user is in at least one of the listed groups, or
// when no group is listed. On false the redirect is already set and the caller should render
// nothing.
bool BaseController::ValidateAccessOfRequestedURL(wefta::WebContext& k, const std::vector<std::string>& grants) const {
  return AvoidPanic([&] {
    bool allowed = false;
    Authenticate(
        k,
        [&] {
          if (grants.empty()) {
            allowed = true;
            return;
          }
          std::vector<std::string> groups = GetCurrentGroups(k);
          for (const auto& g : grants)
            if (Contains(groups, g)) allowed = true;
          if (allowed) return;
          // The refusal's message and the landing page are worked out only for a refused request.
          const std::string notAllowed = GetUnauthorizedMessageAsQueryString(k);
          // The landing page is taken as application, controller and action:
          // "/main/dashboard/index" gives "main", "dashboard" and "index". The first part is
          // skipped because Redirect puts AppName in front itself.
          auto parts = SplitAll(Trim(LandingPage, " \t\r\n/"), '/');
          if (parts.size() >= 3) {
            Redirect(k, parts[1], parts[2] + notAllowed);
          } else {
            Redirect(k, "dashboard", "index" + notAllowed);
          }
        },
        [&] { Redirect(k, "auth", "login"); });
    return allowed;
  });
}

// The output type is switched off so that no page or JSON is rendered after the redirect; callers
// must not set it again afterwards.
void BaseController::Redirect(wefta::WebContext& k, const std::string& controller, const std::string& action) const {
  k.Redirect("/" + AppName + "/" + controller + "/" + action, 307);
  k.Config.OutputType = wefta::OutputNone;
}

toolkit::Result BaseController::SetResultOK(const toolkit::Value& data) const {
  toolkit::Result r = *toolkit::NewResult();
  r.Data = data;
  return r;
}

toolkit::Result BaseController::SetResultError(const std::string& msg, const toolkit::Value& data) const {
  std::cout << msg << std::endl;
  toolkit::Result r = *toolkit::NewResult();
  r.SetErrorTxt(msg);
  r.Data = data;
  return r;
}

// A nil map is replaced by an empty one, so that views get at least AppName. A value already
// stored under that name is overwritten.
toolkit::M BaseController::SetViewData(toolkit::M viewData) const {
  if (viewData.IsNil()) viewData = toolkit::M();
  viewData.Set("AppName", toolkit::Value(AppName));
  return viewData;
}

toolkit::M BaseController::GetViewBaseData(wefta::WebContext& k) const {
  toolkit::M m;
  if (IsLoggedIn(k)) {
    // The user is copied because the login data is shared and read-only; just the copy loses its
    // password before it goes to the view.
    acl::v2::User u = GetLoginData(k)->LoginDataUser;
    u.Password.clear();
    m.Set("UserData", toolkit::Value(u));
  }
  return m;
}

// Merges the records of one login name into a single user: the first record gives the id, the
// names and the other fields, and the groups of the rest are appended in order, with duplicates
// kept. The product assignment and the functions are cleared.
std::pair<acl::v2::User, toolkit::Error> BaseController::GetVirtualAccount(const std::string& loginid) const {
  using R = std::pair<acl::v2::User, toolkit::Error>;
  return AvoidPanic([&]() -> R {
    std::vector<acl::v2::User> rows;
    if (auto err = FindAll(Conn, "acl_users", {dalven::Eq("loginid", loginid)}, &rows)) return {acl::v2::User(), err};
    // An unknown name is not an error but an empty user, so callers that must tell the two apart
    // have to look at the ID or the groups.
    if (rows.empty()) return {acl::v2::User(), toolkit::Error()};
    acl::v2::User u = rows.front();
    u.ProductAssignment.clear();
    u.Functions.clear();
    for (size_t i = 1; i < rows.size(); ++i)
      u.Groups.insert(u.Groups.end(), rows[i].Groups.begin(), rows[i].Groups.end());
    // With exactly two groups GROUP_PRODUCTIVITY goes last: {"GROUP_PRODUCTIVITY", "sales"}
    // becomes {"sales", "GROUP_PRODUCTIVITY"}.
    if (u.Groups.size() == 2 && u.Groups[0] == "GROUP_PRODUCTIVITY") std::swap(u.Groups[0], u.Groups[1]);
    return {u, toolkit::Error()};
  });
}

// Hands out a copy of the shared list, which the caller may change freely. Code that just reads
// can spare the copy with ApplicationsOfUser.
std::pair<std::vector<ApplicationModel>, toolkit::Error> BaseController::GetApplicationByUserName(
    const std::string& username, const std::vector<std::string>& groups) const {
  auto [apps, err] = ApplicationsOfUser(username, groups);
  if (err || !apps) return {{}, err};
  return {*apps, toolkit::Error()};
}

std::pair<std::shared_ptr<const std::vector<ApplicationModel>>, toolkit::Error> BaseController::ApplicationsOfUser(
    const std::string& username, const std::vector<std::string>& groups) const {
  using Apps = std::shared_ptr<const std::vector<ApplicationModel>>;
  using R = std::pair<Apps, toolkit::Error>;
  return AvoidPanic([&]() -> R {
    // The three reads are the same for every render of the portal: each answer is kept (shared, never
    // changed) for as long as its table is not written (a connection that cannot tell reads every time).
    static dalven::StampedAnswers<std::shared_ptr<const acl::v2::User>> keptUsers;
    static dalven::StampedAnswers<std::shared_ptr<const std::vector<GroupModel>>> keptGroups;
    static dalven::StampedAnswers<Apps> keptApps;
    toolkit::Error failed;
    // The whole table is one answer, so the key is a constant. A failed read gives no list and
    // leaves its reason in failed, which is returned below.
    auto kept = keptApps.Get(std::string(),
                             Ctx && Ctx->Connection ? Ctx->Connection->TableStamp(ApplicationModel().TableName())
                                                    : std::nullopt,
                             [&] { return ReadShared<ApplicationModel>([&] { return Ctx->Find(ApplicationModel{}); }, &failed); });
    if (!kept) return {nullptr, failed};
    // An administrator opens every application: the kept list itself, neither the user nor the groups read.
    if (Contains(groups, "admin")) return {*kept, toolkit::Error()};
    // The users are kept per login name, but the stamp covers the whole table, so a change to one
    // user also renews the answers of the others.
    auto user = keptUsers.Get(username, Conn ? Conn->TableStamp("acl_users") : std::nullopt,
                              [&]() -> std::optional<std::shared_ptr<const acl::v2::User>> {
                                auto [u, err] = GetVirtualAccount(username);
                                if (err) {
                                  failed = err;
                                  return std::nullopt;
                                }
                                return std::make_shared<const acl::v2::User>(std::move(u));
                              });
    if (!user) return {nullptr, failed};
    // The stamp comes from the store that acl::v2::Find reads, not from Conn. Stamp and rows must
    // belong to the same connection, or a change to the groups would go unnoticed.
    auto groupRows = keptGroups.Get(std::string(), acl::v2::PackageStore().TableStamp(GroupModel().TableName()),
                                    [&] { return ReadShared<GroupModel>([] { return acl::v2::Find(GroupModel{}); }, &failed); });
    if (!groupRows) return {nullptr, failed};
    const std::vector<ApplicationModel>& apps = **kept;
    auto out = std::make_shared<std::vector<ApplicationModel>>();
    // The result follows the order of the groups and then of the applications. An application that
    // two of the user's groups hold appears twice.
    for (const auto& g : **groupRows) {
      if (!Contains((*user)->Groups, g.ID)) continue;
      for (const auto& a : apps) {
        if (!Contains(g.Applications, a.ID)) continue;
        // The rows in the kept list are shared with other requests, so the id and the address are
        // changed on a copy.
        ApplicationModel copy = a;
        bool duv = copy.ID.find("duv-ev") != std::string::npos;
        bool pr = copy.ID.find("web-pr") != std::string::npos;
        auto parts = SplitAll(copy.ID, '#');
        // An id such as "duv-ev#42" with the landing address "/acl/default" becomes "duv-ev" with
        // "/acl/default?app=42". An id without "#" has a single part and stays as it is.
        // Administrators returned above get the stored ids and addresses.
        if ((duv || pr) && parts.size() >= 2) {
          copy.LandingURL += "?app=" + parts[1];
          copy.ID = duv ? "duv-ev" : "web-pr";
        }
        out->push_back(std::move(copy));
      }
    }
    return {Apps(std::move(out)), toolkit::Error()};
  });
}

std::pair<std::vector<AccessMenuModel>, toolkit::Error> BaseController::GetAccessMenuByApplicationID(
    const std::string& id) const {
  using R = std::pair<std::vector<AccessMenuModel>, toolkit::Error>;
  return AvoidPanic([&]() -> R {
    std::vector<AccessMenuModel> rows;
    if (auto err = FindAll(Conn, "acl_access", {dalven::Eq("applicationid", id)}, &rows)) return {{}, err};
    return {rows, toolkit::Error()};
  });
}

toolkit::M GetConfig() {
  toolkit::M m = helper::ReadConfig(helper::kPortalControllersPackagePath);
  // Runs after the file is read because it works on the loaded settings in place.
  helper::ApplySecretEnvironment(m);
  return m;
}

std::string GetUnauthorizedMessageAsQueryString(wefta::WebContext& k) {
  std::string url = k.Request ? k.Request->URL : std::string();
  // The address is cut at "?", so the query's values are not repeated in the message. Without a
  // "?", find gives npos and the whole address is kept.
  std::string message = "You don't have permission to access requested page " + url.substr(0, url.find('?'));
  // The result brings its own "?" and is appended directly to an action name. Escaping keeps the
  // blanks and the slashes of the message from breaking the address.
  return "?NotAllowed=" + wefta::tmpl::QueryEscape(message);
}

}  // namespace portal
