// BaseController: what every controller of the portal shares. It holds the portal's connection, its
// data context, its landing page and its LDAP and hand-over settings (set once at registration,
// read-only afterwards), and gives the controllers the session checks, the current user from the
// framework session, the preparation of the login data, the page check, redirects, result envelopes,
// the virtual account of a login name, the user's applications and a failure guard.
//
// The framework session (shared by the four applications) carries the login under the keys
// "sessionid", "username", "userid", "fullname", "firstname", "lastname", "region", "countrycode",
// "country", "segment", "app_id", "productassignment", "group", "logintime", "expiredtime",
// "multipleapplication", "apply_internalapp", "internalapp_list", "access_key" and "redirect". The
// login data (the virtual account, its groups, their access items and the access-control session)
// belongs to the framework session that prepared it ("logindata") and is read by its later requests
// only.
//
// One BaseController serves every portal request at once; it holds no per-request state.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "acl/v2/records.h"
#include "acl/common/ldap_data.h"
#include "apps/main/models/models.h"
#include "dalven/connection.h"
#include "orm/data_context.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/record.h"
#include "toolkit/result.h"
#include "toolkit/value.h"
#include "wefta/controller.h"
#include "wefta/web_context.h"

namespace portal {

// The login data of one framework session.
struct LoginData {
  acl::v2::User LoginDataUser;
  std::vector<acl::v2::Group> LoginDataGroups;
  std::vector<acl::v2::Access> LoginDataAccessMenu;
  acl::v2::Session LoginDataSession;
};
PXQ_RECORD(portal, LoginData, (LoginDataUser)(LoginDataGroups)(LoginDataAccessMenu)(LoginDataSession))

// The framework session of the request: the one its cookie names, or the fresh one a login moved it
// to. Every portal read and write of the framework session goes through these.
toolkit::Value SessionGet(wefta::WebContext& k, const std::string& key, const toolkit::Value& def = {});
void SessionSet(wefta::WebContext& k, const std::string& key, toolkit::Value value);
// Moves the request to a fresh framework session (a new token, sent in the session cookie); the old
// session keeps its values but is no longer this browser's. Used at login against session fixation.
void RenewFrameworkSession(wefta::WebContext& k);

class BaseController : public wefta::Controller {
 public:
  std::shared_ptr<orm::DataContext> Ctx;
  dalven::ConnectionPtr Conn;
  std::string AppName;
  bool IsUsingEncryptedPassword = false;
  bool IsUsingLDAP = false;
  std::string ServerNameLDAP;
  std::string AddressLDAP;
  std::string BaseDNLDAP;
  std::string LDAPType;
  std::vector<std::string> LDAPCertificate;
  std::string UserDNLDAP;
  std::string UserAuthAttrLDAP;
  std::string BindUsernameLDAP;
  std::string BindPasswordLDAP;
  bool InsecureSkipVerify = false;
  std::string BindFilterLDAP;
  std::string AccessKey16Char;
  // The configured `landingpage` ("/<app>/<controller>/<action>"), as written.
  std::string LandingPage;
  acl::LdapDataList LDAP_DATA;

  const char* TypeName() const override { return "BaseController"; }
  const wefta::HandlerTable& Handlers() const override { return wefta::Controller::WeftaTable(); }

  // Runs callback when the framework session's "sessionid" names an active access-control session
  // (sliding its expiry); otherwise clears "sessionid" and runs failback. Either may be empty.
  void Authenticate(wefta::WebContext& k, const std::function<void()>& callback,
                    const std::function<void()>& failback) const;
  // The administrator check of the administration and maintenance operations: empty when the framework
  // session names an active access-control session (sliding it) and its "group" list holds "admin";
  // otherwise the refusal (kNotAdministrator), after which the caller reads and writes nothing.
  toolkit::Error CheckAdministrator(wefta::WebContext& k) const;
  // True when the framework session holds a non-empty "sessionid" (the access control is not asked).
  bool IsLoggedIn(wefta::WebContext& k) const;
  std::string GetCurrentUsername(wefta::WebContext& k) const;
  std::vector<std::string> GetCurrentGroups(wefta::WebContext& k) const;
  std::string GetCurrentUserID(wefta::WebContext& k) const;
  // Writes the user keys of the framework session from the virtual account of the current user name,
  // and prepares the session's login data; a failed store read ends it at that step.
  void PrepareCurrentUserData(wefta::WebContext& k) const;
  void SetResponseTypeHTML(wefta::WebContext& k) const;
  void SetResponseTypeAJAX(wefta::WebContext& k) const;
  // The page check. Without an active session the request is redirected to the login page; with one,
  // a non-empty `grants` must share a group with the session's "group" list, otherwise the request is
  // redirected to the landing page with the not-allowed message. True when the page may be served;
  // false when the request was redirected (its output is then none: the handler must stop).
  bool ValidateAccessOfRequestedURL(wefta::WebContext& k, const std::vector<std::string>& grants) const;
  // Answers 307 to "/<AppName>/<controller>/<action>"; the route's output becomes none.
  void Redirect(wefta::WebContext& k, const std::string& controller, const std::string& action) const;
  toolkit::Result SetResultOK(const toolkit::Value& data) const;
  // Prints msg on standard output and gives the failure envelope.
  toolkit::Result SetResultError(const std::string& msg, const toolkit::Value& data) const;
  toolkit::M SetViewData(toolkit::M viewData = toolkit::M::Nil()) const;
  // {"UserData": the login data's user, password left empty} when logged in; an empty map otherwise.
  toolkit::M GetViewBaseData(wefta::WebContext& k) const;
  // The login data of the request's framework session (empty when none was prepared), read where the
  // session holds it rather than copied: its access menu is large, and a request reads a part of it.
  std::shared_ptr<const LoginData> GetLoginData(wefta::WebContext& k) const;

  // One user built from every "acl_users" record of the login id: the first record's fields, the
  // groups of all records in order ("GROUP_PRODUCTIVITY" moved last when it is the first of exactly
  // two); no record gives an empty account and no error.
  std::pair<acl::v2::User, toolkit::Error> GetVirtualAccount(const std::string& loginid) const;
  // The applications the user may open through its groups (all of them when `groups` holds "admin").
  std::pair<std::vector<ApplicationModel>, toolkit::Error> GetApplicationByUserName(
      const std::string& username, const std::vector<std::string>& groups) const;
  // The same list, shared and never changed (for an administrator the kept list of every application).
  std::pair<std::shared_ptr<const std::vector<ApplicationModel>>, toolkit::Error> ApplicationsOfUser(
      const std::string& username, const std::vector<std::string>& groups) const;
  std::pair<std::vector<AccessMenuModel>, toolkit::Error> GetAccessMenuByApplicationID(const std::string& id) const;

  // The failure guard: runs fn; a failure that escapes it is printed (the time, " >>> " and its text;
  // the stack on standard error; a rule line) and the guarded operation gives `fallback`.
  template <class F, class R = std::invoke_result_t<F>>
  static R AvoidPanic(F&& fn, R fallback = R()) {
    try {
      return fn();
    } catch (const std::exception& e) {
      ReportPanic(e.what());
    } catch (...) {
      ReportPanic("Unknown panic");
    }
    return fallback;
  }
  static void ReportPanic(const std::string& text);
};

// The refusal of CheckAdministrator.
inline constexpr const char* kNotAdministrator =
    "Only a signed-in portal administrator may do this; please sign in with an administrator account";

// The portal's configuration, read from apps/main/conf/app.conf on every call (secrets may come from
// the environment).
toolkit::M GetConfig();
// "?NotAllowed=" and the message "You don't have permission to access requested page " with the
// request's path (the URL before its "?"), percent-encoded as a query value.
std::string GetUnauthorizedMessageAsQueryString(wefta::WebContext& k);

// Reads every record of the collection that the filters (all of them) match, in stored order.
template <class T>
toolkit::Error FindAll(const dalven::ConnectionPtr& conn, const std::string& table, const dalven::Filters& where,
                       std::vector<T>* out);
toolkit::Error FindAllInto(const dalven::ConnectionPtr& conn, const std::string& table, const dalven::Filters& where,
                           const toolkit::TypeInfo* listType, void* out);
template <class T>
toolkit::Error FindAll(const dalven::ConnectionPtr& conn, const std::string& table, const dalven::Filters& where,
                       std::vector<T>* out) {
  return FindAllInto(conn, table, where, toolkit::TypeOf<std::vector<T>>(), out);
}
// The first record the filters match; "Not found" when none.
template <class T>
toolkit::Error FindOne(const dalven::ConnectionPtr& conn, const std::string& table, const dalven::Filters& where,
                       T* out) {
  std::vector<T> rows;
  if (auto err = FindAll(conn, table, where, &rows)) return err;
  if (rows.empty()) return toolkit::Error("Not found");
  *out = rows.front();
  return toolkit::Error();
}

}  // namespace portal
