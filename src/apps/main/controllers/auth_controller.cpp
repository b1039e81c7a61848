/*
 * Signs users in and out of the portal and answers the signed-in user's data. A login passes the
 * credentials to the access control, renews the framework session, writes audit rows, completes
 * the stored access-control session and fills the framework session before it chooses the page to
 * go to. A logout first reads what it needs from the framework session, then clears it and sends
 * the browser to the login page or along the applications' logout chain. The "sessionid" value
 * ties the two sessions together, and the base controller's getters depend on it.
 */
#include <iostream>

#include "acl/v2/acl.h"
#include "apps/main/controllers/controllers.h"
#include "apps/main/controllers/landing.h"
#include "apps/main/controllers/user_check.h"
#include "toolkit/convert.h"
#include "toolkit/date_format.h"
#include "toolkit/time.h"

namespace portal {

namespace {

// One line on standard error with the date and time.
void LogLine(const std::string& text) {
  std::cerr << toolkit::Date2String(toolkit::Time::Now().Local(), "YYYY/MM/dd HH:mm:ss") << " " << text << std::endl;
}

std::string JoinComma(const std::vector<std::string>& list) {
  std::string out;
  for (size_t i = 0; i < list.size(); ++i) out += (i ? "," : "") + list[i];
  return out;
}

std::string OrGlobal(const std::string& s) { return s.empty() ? std::string("GLOBAL") : s; }

// The client's address, what the login throttle counts attempts by.
std::string ClientAddress(wefta::WebContext& k) { return k.PeerAddress(); }

// Every value a login writes into the framework session besides the four DoLogout sets itself, with
// the login data ("logindata", kept by the base controller): a logout clears them all, so nothing of
// the user who left is answered to the browser afterwards.
constexpr const char* kLoginValues[] = {"userid",      "fullname",    "firstname",  "lastname",
                                        "region",      "countrycode", "country",    "segment",
                                        "app_id",      "productassignment",         "group",
                                        "logintime",   "expiredtime", "app_config", "multipleapplication",
                                        "access_key",  "redirect",    "logindata"};

}  // namespace

toolkit::Value AuthController::Login(wefta::WebContext& k) {
  return AvoidPanic([&] {
    k.Config.OutputType = wefta::OutputTemplate;
    k.Config.LayoutTemplate.clear();
    return toolkit::Value(SetViewData());
  });
}

toolkit::Value AdmController::Login(wefta::WebContext& k) {
  return AvoidPanic([&] {
    k.Config.OutputType = wefta::OutputTemplate;
    k.Config.LayoutTemplate.clear();
    return toolkit::Value(SetViewData());
  });
}

toolkit::Value AuthController::Logout(wefta::WebContext& k) {
  return AvoidPanic([&] {
    k.Config.OutputType = wefta::OutputTemplate;
    return toolkit::Value(SetViewData());
  });
}

toolkit::Value AuthController::GetUserInfo(wefta::WebContext& k) {
  return AvoidPanic([&] {
    k.Config.OutputType = wefta::OutputJson;
    // The login data is shared with the session and read-only, so the user is copied before the
    // password is cleared from the answer.
    acl::v2::User u = GetLoginData(k)->LoginDataUser;
    u.Password.clear();
    return toolkit::Value(SetResultOK(toolkit::Value(u)));
  });
}

// Writes one audit row per group in grouplist, so a user of three groups leaves three rows for one
// event. Without a user name or a group nothing is written.
void AuthController::action(wefta::WebContext& k, const std::string& module, const std::string& todo,
                            const std::string& whatchanged, const std::string& oldvalue, const std::string& newvalue,
                            const std::string& sourcetype, const std::string& sources, const std::string& sessionID,
                            const std::vector<std::string>& grouplist, const std::string& sessionusername) {
  // Equal old and new values mean that nothing changed and no row is due. A "-" in one of the
  // three places marks an event without values, such as a login, which is recorded although "-"
  // equals "-".
  if (oldvalue == newvalue && whatchanged != "-" && oldvalue != "-" && newvalue != "-") return;
  if (sessionusername.empty() || grouplist.empty()) return;
  acl::v2::Session s;
  // FindOne answers an error, so its negation means that the session was read. Without it the rows
  // are still written, with the login and expiry times left as NewLogAppModel set them.
  bool sessionFound = !FindOne(Conn, "acl_sessions", {dalven::Eq("_id", sessionID)}, &s);
  for (const auto& g : grouplist) {
    LogAppModel row = NewLogAppModel();
    row.Do = todo;
    row.UserID = sessionusername;
    row.DateAccess = toolkit::Time::NowUTC();
    if (sessionFound) {
      row.LoginTime = s.Created;
      row.ExpiredTime = s.Expired;
    }
    if (!sessionID.empty()) row.SessionID = sessionID;
    acl::v2::User u;
    // A login can have one record per group assignment, so the names and the country come from the
    // record that holds this group.
    if (!FindOne(Conn, "acl_users", {dalven::Eq("loginid", sessionusername), dalven::Eq("groups", g)}, &u)) {
      row.FullName = u.FullName;
      row.FirstName = u.FirstName;
      row.LastName = u.LastName;
      row.Country = u.Country;
    }
    row.Country = OrGlobal(row.Country);
    row.Module = module;
    row.WhatChanged = whatchanged;
    row.OldValue = oldvalue;
    row.NewValue = newvalue;
    row.SourceType = sourcetype;
    row.Sources = sources;
    row.RequestURI = k.Request ? k.Request->URL : std::string();
    row.Group = g;
    GroupModel group;
    if (!FindOne(Conn, "acl_groups", {dalven::Eq("_id", g)}, &group)) row.GroupDescription = group.Title;
    // A failed write ends the loop and is not reported to the caller, so a login goes on without
    // its remaining audit rows.
    if (acl::v2::Save(row)) return;
  }
}

// Answers the session id, the user name and the address to go to. Failures up to the
// access-control login go through fail, which has no session to undo; once a session id exists,
// failures go through abandon, which closes that session.
toolkit::Value AuthController::DoLogin(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    k.Config.OutputType = wefta::OutputJson;
    auto fail = [&](const std::string& text) {
      LogLine("# Login FAILED : " + text);
      return toolkit::Value(SetResultError(text, toolkit::Value()));
    };
    toolkit::M payload;
    if (auto err = k.GetPayload(&payload)) {
      std::string text = err.Text();
      // What follows the marker is dropped, so the payload bytes quoted there reach neither the
      // log nor the answer. Without the marker, find gives npos and the whole text stays.
      text = text.substr(0, text.find(" .Bytes Data: "));
      return fail(text);
    }
    if (payload.IsNil()) return fail("Payload Decode Error: the body is not a JSON object");
    std::string username = payload.GetString("Username");
    std::string password = payload.GetString("Password");
    bool isAdminLogin = false;
    // A Key of 1 asks for the administrator login, which is accepted just for the configured
    // directory name. The test for an empty name keeps an empty setting from matching an empty
    // input.
    if (payload.GetInt("Key") == 1) {
      if (username.empty() || username != BaseDNLDAP)
        return fail("The administrator login is refused: the user name is not the directory's administrator");
      isAdminLogin = true;
    }

    auto [sid, ldapAttrs, lerr] =
        acl::v2::Login(username, password, IsUsingLDAP, LDAPType, AddressLDAP, BaseDNLDAP, ServerNameLDAP,
                       LDAPCertificate, UserAuthAttrLDAP, UserDNLDAP, BindUsernameLDAP, BindPasswordLDAP,
                       InsecureSkipVerify, BindFilterLDAP, LDAP_DATA, isAdminLogin, ClientAddress(k));
    (void)ldapAttrs;
    if (lerr) return fail(lerr.Text());
    // An empty id without an error is a failure too: the steps below look up and close the session
    // by this id.
    if (sid.empty()) return fail("There is a problem with database connection, please contact your administrator");

    // A login always starts a fresh framework session.
    RenewFrameworkSession(k);
    SessionSet(k, "app_config", toolkit::Value());
    // Later steps that fail close the access-control session they would otherwise leave open.
    auto abandon = [&](const std::string& text) {
      acl::v2::Logout(sid);
      SessionSet(k, "sessionid", toolkit::Value(""));
      return toolkit::Value(SetResultError(text, toolkit::Value()));
    };

    std::cout << "CREATING A VIRTUAL ACCOUNT FOR LOGINID : " << username << std::endl;
    auto [account, aerr] = GetVirtualAccount(username);
    if (aerr) account = acl::v2::User();

    // The audit rows are written before the session is completed, so a login that is abandoned
    // further down has already left its rows.
    action(k, "Login", "Login", "-", "-", "-", "", "", sid, account.Groups, username);

    acl::v2::Session session;
    // The access control created this record; it is read back, completed with the user's names,
    // region and groups, and saved under the same id.
    if (auto err = FindOne(Conn, "acl_sessions", {dalven::Eq("_id", sid)}, &session))
      return abandon("The login session cannot be read: " + err.Text());
    std::vector<std::string> titles;
    // One unreadable group abandons the login. The titles are gathered in the order of
    // account.Groups, so the two comma-joined texts of the session match position by position.
    for (const auto& gid : account.Groups) {
      GroupModel g;
      if (auto err = FindOne(Conn, "acl_groups", {dalven::Eq("_id", gid)}, &g))
        return abandon("The group " + gid + " of the user cannot be read: " + err.Text());
      titles.push_back(g.Title);
    }
    std::cout << "GROUPS : " << JoinComma(account.Groups) << std::endl;
    bool multiple = !(account.Groups.size() <= 1 ||
                      (account.Groups.size() == 2 && account.Groups[0] == "GROUP_PRODUCTIVITY"));
    SessionSet(k, "multipleapplication", toolkit::Value(multiple));

    toolkit::Value first = SessionGet(k, "firstname");
    toolkit::Value last = SessionGet(k, "lastname");
    if (first.IsString() && !first.Str().empty()) session.FirstName = first.Str();
    if (last.IsString() && !last.Str().empty()) session.LastName = last.Str();
    session.Country = OrGlobal(account.Country);
    session.CountryCode = OrGlobal(account.CountryCode);
    session.Region = OrGlobal(account.Region);
    session.FullName = account.FullName;
    session.Group = JoinComma(account.Groups);
    session.GroupDescription = JoinComma(titles);
    if (auto err = acl::v2::Save(session)) return abandon("The login session cannot be stored: " + err.Text());

    // Both values must be stored before PrepareCurrentUserData: it asks GetCurrentUsername, which
    // answers an empty name while "sessionid" is empty, and would then prepare the data of no
    // user.
    SessionSet(k, "sessionid", toolkit::Value(sid));
    SessionSet(k, "username", toolkit::Value(username));
    PrepareCurrentUserData(k);

    std::string landing = LandingPage;
    auto [apps, perr] = GetApplicationByUserName(username, account.Groups);
    if (perr) return abandon(perr.Text());

    std::vector<ApplicationModel> internal;
    bool checked = false;
    for (const auto& a : apps) {
      if (a.Type != "internal") continue;
      internal.push_back(a);
      checked = CheckUserByUsername(a.Host, username).valid;
    }
    if (checked) {
      SessionSet(k, "apply_internalapp", toolkit::Value(true));
      SessionSet(k, "internalapp_list", toolkit::Value(internal));
    }

    // The configured landing page stands unless ChooseLandingTarget picks an application; a
    // negative index means that none was picked. The link is built with the name from the session,
    // so it too needs the values stored above.
    std::string target = landing;
    int pick = ChooseLandingTarget(apps);
    if (pick >= 0) {
      auto [link, serr] = ApplicationLink(apps[pick], GetCurrentUsername(k), AccessKey16Char);
      if (serr) return abandon(serr.Text());
      target = link;
    }
    SessionSet(k, "access_key", toolkit::Value(AccessKey16Char));
    SessionSet(k, "redirect", toolkit::Value(target));
    std::cout << "REDIRECT TO " << target << std::endl;
    toolkit::M data;
    data.Set("sessionid", toolkit::Value(sid));
    data.Set("username", toolkit::Value(username));
    data.Set("redirect", toolkit::Value(target));
    return toolkit::Value(SetResultOK(toolkit::Value(data)));
  });
}

// Ends the access-control session, empties the framework session's login values and then decides
// where the browser goes.
toolkit::Value AuthController::DoLogout(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    k.Config.OutputType = wefta::OutputJson;
    if (k.Request && !k.Request->MultipartError.Text().empty())
      LogLine("#ERROR Load Page.  " + k.Request->MultipartError.Text());
    bool done = k.Form("Key") == "DONE";
    // The name, the groups and the applications must be read before the session is cleared: the
    // getters answer empty values once "sessionid" is gone, and the logout chain would have no
    // applications.
    std::string username = GetCurrentUsername(k);
    std::vector<std::string> groups = GetCurrentGroups(k);
    auto [apps, aerr] = GetApplicationByUserName(username, groups);

    // The session ends and the keys are cleared whatever happens next.
    acl::v2::Logout(toolkit::ToString(SessionGet(k, "sessionid", toolkit::Value(""))));
    SessionSet(k, "sessionid", toolkit::Value(""));
    SessionSet(k, "username", toolkit::Value(""));
    SessionSet(k, "apply_internalapp", toolkit::Value(false));
    SessionSet(k, "internalapp_list", toolkit::Value(std::vector<ApplicationModel>()));
    for (const char* key : kLoginValues) SessionSet(k, key, toolkit::Value());

    // A form Key of "DONE" or a failed read of the applications leads straight to the login page.
    // The failed read is acted on here, after the clearing, so it cannot keep the user signed in.
    if (done || aerr) {
      Redirect(k, "auth", "login");
      return toolkit::Value();
    }
    // An empty address means that there is no application to visit, so the login page follows
    // directly. An error is answered as JSON, with the session already ended.
    auto [address, cerr] = LogoutChain(apps, AccessKey16Char);
    if (cerr) return toolkit::Value(SetResultError(cerr.Text(), toolkit::Value()));
    if (address.empty()) {
      Redirect(k, "auth", "login");
      return toolkit::Value();
    }
    // Status 307 makes the browser repeat the request with the same method and body. The output
    // type set at the top is JSON, so it is switched off for the redirect.
    k.Redirect(address, 307);
    k.Config.OutputType = wefta::OutputNone;
    return toolkit::Value();
  });
}

}  // namespace portal
