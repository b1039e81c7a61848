/*
 * Takes a person into and out of web-cb and serves the top menu and the user list. Login passes
 * the credentials to the free function controllers::Login, which opens an access-control session,
 * then reads that session, the user's row and a landing page before it writes the framework
 * session. The other routes build on the "sessionid" key written there: Default asks whether it is
 * still active, and GetListTopMenu fetches the menu by it. Each handler runs its body inside
 * AvoidPanic and sets the output type its answer needs.
 */
#include "apps/web-cb/controllers/acluser/acl_user_controller.h"

#include "acl/common/console.h"
#include "acl/v2/acl.h"
#include "apps/shared/account_admin.h"
#include "apps/shared/legacy_login.h"
#include "apps/shared/avoid_panic.h"
#include "apps/shared/role_application.h"
#include "apps/shared/store_reads.h"
#include "dalven/filter.h"
#include "toolkit/format.h"
#include "toolkit/m.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace webcb::controllers {

namespace {

using acl::Println;
using toolkit::M;
using toolkit::Value;

constexpr const char* kDashboard = "/web-cb/dashboard/default";

// A request value by its text form: a missing key reads as the empty text.
std::string TextOf(const M& payload, const std::string& key) {
  // A nil map is not searched; it reads as a payload without keys.
  const Value* v = payload.IsNil() ? nullptr : payload.Find(key);
  if (!v || v->IsNil()) return std::string();
  if (v->IsString()) return v->Str();
  // A value that is no string, such as the number 123, is turned into text instead of being
  // refused.
  return toolkit::FormatValue(*v);
}

// Formats nothing, unlike TextOf: a session value that is no string gives the empty text, which
// Default takes as not signed in.
std::string SessionText(wefta::WebContext& k, const std::string& key) {
  Value v = k.Session(key);
  return v.IsString() ? v.Str() : std::string();
}

// The user's group ids in stored order; a missing value or one that is no list gives none.
std::vector<std::string> GroupsOf(const M& row) {
  std::vector<std::string> out;
  const Value* v = row.Find("groups");
  if (!v || !v->IsList()) return out;
  // Elements that are no strings are skipped, so the result can be shorter than the stored list.
  for (const Value& g : v->Items())
    if (g.IsString()) out.push_back(g.Str());
  return out;
}

// A missing key and a value of another type both give the empty text, so an incomplete row does
// not stop the login here.
std::string RowText(const M& row, const std::string& key) {
  const Value* v = row.Find(key);
  return v && v->IsString() ? v->Str() : std::string();
}

}  // namespace

Value AclUserController::Default(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> Value {
    k.Config.NoLog = true;
    std::string sid = SessionText(k, "sessionid");
    // The empty test comes first, so a browser without a session id causes no call to the access
    // control.
    if (!sid.empty() && acl::v2::IsSessionIDActive(sid)) {
      // The dashboard of this application; a path without the application's name would land on the
      // site's root.
      k.Redirect(kDashboard, 307);
      // The redirect is the whole answer; no template is rendered after it.
      k.Config.OutputType = wefta::OutputNone;
      return Value(std::string());
    }
    k.Config.OutputType = wefta::OutputTemplate;
    k.Config.LayoutTemplate.clear();
    return Value(std::string());
  });
}

Value AclUserController::Login(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> Value {
    k.Config.OutputType = wefta::OutputJson;
    // The answer starts as a refusal. Each early return of result leaves "valid" false, and it
    // turns true only after the session keys are written.
    M result{{"valid", false}, {"message", "not yet login"}};
    M payload;
    if (toolkit::Error err = k.GetPayload(&payload)) {
      // The decoding failure never quotes the body, which carries the password.
      Println("# Login FAILED : ", err.Text());
      result.Set("message", err.Text());
      return Value(result);
    }
    const std::string username = TextOf(payload, "username");
    const std::string password = TextOf(payload, "password");
    const BaseController& b = *Base;
    // The namespace is needed: a plain Login would find this class's own handler. The peer address
    // goes along for the login throttle.
    auto [sid, lerr] = controllers::Login(username, password, b.IsUsingLDAP, b.LDAPType, b.AddressLDAP, b.BaseDNLDAP,
                                          b.ServerNameLDAP, b.LDAPCertificate, b.UserAuthAttrLDAP, b.UserDNLDAP,
                                          b.BindUsernameLDAP, b.BindPasswordLDAP, b.InsecureSkipVerify,
                                          b.BindFilterLDAP, k.PeerAddress());
    if (lerr) {
      Println("# Login FAILED : ", lerr.Text());
      result.Set("message", lerr.Text());
      return Value(result);
    }
    // From here a failure ends the session just opened and leaves the framework session as it was.
    auto abandon = [&, id = sid]() { acl::v2::Logout(id); };
    // Without an access-control context the connection is null, which the landing query below
    // tests for.
    dalven::ConnectionPtr conn = b.AclCtx ? b.AclCtx->Connection : nullptr;

    acl::v2::Session session;
    // The stored session is read back for its Created and Expired times, which become "logintime"
    // and "expiredtime" in the framework session.
    if (toolkit::Error err = appshared::ReadOne(conn, "acl_sessions", {dalven::Eq("_id", sid)}, &session)) {
      Println("# Login FAILED : ", err.Text());
      abandon();
      return Value();
    }
    M user;
    if (toolkit::Error err = appshared::ReadOne(conn, "acl_users", {dalven::Eq("loginid", username)}, &user)) {
      Println("# Login FAILED : ", err.Text());
      abandon();
      return Value(b.ErrorResultInfo(err.Text()));
    }
    const std::vector<std::string> groups = GroupsOf(user);
    const std::string fullname = RowText(user, "fullname");
    // The country code depends on the country: a row with a code but a missing or null country
    // gives two empty texts.
    const bool hasCountry = user.Find("country") != nullptr && !user.Find("country")->IsNil();
    const std::string country = hasCountry ? RowText(user, "country") : std::string();
    const std::string countrycode = hasCountry ? RowText(user, "countrycode") : std::string();
    bool global = false;
    toolkit::List groupIDs;
    for (const std::string& g : groups) {
      groupIDs.push_back(Value(g));
      // The mark may stand anywhere in the id, and case matters: "GLOBAL_A" and "X_GLOBAL_A"
      // count, "global_a" does not. One such group is enough, whatever the others are.
      if (g.find("GLOBAL_") != std::string::npos) global = true;
    }

    std::string landing;
    {
      auto q = conn ? conn->NewQuery()->From("acl_accessibility") : nullptr;
      if (!q) {
        abandon();
        return Value(b.ErrorResultInfo("No connection"));
      }
      // The landing page is one of web-cb's own rows: a role of another application names none.
      const std::vector<std::string> own = appshared::RoleScope::Whole(appshared::Application::WebCb).Own(groups);
      q->Where(dalven::Filters{dalven::InList("roleid", toolkit::List(own.begin(), own.end())),
                               dalven::Eq("allowstatus", true)});
      // One row is taken and no order is set, so with several allowed rows the store decides which
      // url is used. With none, landing stays empty and the login still succeeds.
      q->Take(1);
      auto [rows, err] = appshared::FetchAll(q);
      if (err) {
        abandon();
        return Value(b.ErrorResultInfo(err.Text()));
      }
      if (!rows.empty()) landing = rows.front().GetString("url");
    }

    // Every read succeeded: the browser moves to a fresh framework session holding the login's keys.
    k.RenewSession(true);
    // A global user's id is kept out of the framework session because its access-control session
    // is ended below. With the empty id, Default shows the login page.
    k.SetSession("sessionid", Value(global ? std::string() : sid));
    k.SetSession("username", Value(username));
    k.SetSession("logintime", Value(session.Created));
    k.SetSession("expiredtime", Value(session.Expired));
    k.SetSession("fullname", Value(fullname));
    k.SetSession("country", Value(country));
    k.SetSession("countrycode", Value(countrycode));
    k.SetSession("group", Value(groupIDs));
    if (global) {
      // Global roles do not sign in here; their session ends at once.
      abandon();
      result.Set("message", kInvalidLogin);
      return Value(result);
    }
    // Reached only by logins that are let in; the same prefix goes into the session and into the
    // answer.
    k.SetSession("prefix", Value("pxq"));
    result.Set("valid", true);
    result.Set("message", "login success");
    result.Set("sessionid", sid);
    result.Set("prefix", "pxq");
    result.Set("LandingPage", landing);
    return Value(result);
  });
}

toolkit::Error EndAccessSession(wefta::WebContext& k) { return appshared::EndAccessSession(k); }

Value AclUserController::Logout(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> Value {
    // On failure there is no redirect: the session is kept, and with an active session the login
    // page would send the browser on to the dashboard.
    if (toolkit::Error err = EndAccessSession(k)) {
      Base->WriteLog(Value(err.Text()));
      k.Config.OutputType = wefta::OutputJson;
      return Value(M{{"message", "logout process found : " + err.Text()}});
    }
    Base->Redirect(k, "login", "default");
    k.Config.OutputType = wefta::OutputNone;
    return Value(std::string());
  });
}

Value AclUserController::GetListTopMenu(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    // The refusal leaves before the JSON output type is set, so it goes out with whatever type is
    // in force after LoadBase.
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto [menu, err] = acl::v2::GetListMenuBySessionId(Value(SessionText(k, "sessionid")), Base->APP_NAME);
    if (err) return Value(err.Text());
    toolkit::List out;
    // The flag is read from the framework session; the extra entry is pushed before the loop so
    // that it heads the list.
    Value multi = k.Session("multipleapplication");
    if (multi.Bool())
      out.push_back(Value(M{{"_id", "BACKTOHOME"},
                            {"title", "Back To Home"},
                            {"url", "/"},
                            {"index", int64_t{0}},
                            {"icon", "fa-arrow-left"}}));
    for (const M& item : menu) out.push_back(Value(item));
    return Value(out);
  });
}

Value AclUserController::GetUserList(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBaseAjaxServ(k);
    k.Config.NoLog = true;
    // Set before either refusal is returned, so that a failed session check and a missing right
    // are both answered as JSON.
    k.Config.OutputType = wefta::OutputJson;
    if (!guard) return guard.Answer;
    // The right is checked only once the session check has passed, and both come before the store
    // is read.
    auto gate = Base->RequireRight(k, "CONFIGUSER", Right::Read);
    if (!gate) return gate.Answer;
    dalven::ConnectionPtr conn = Base->AclCtx ? Base->AclCtx->Connection : nullptr;
    // Only web-cb's accounts (holding one of its roles): the portal's administration lists them all.
    auto [rows, err] = appshared::ReadAll(conn, "acl_users", {appshared::AccountsOf(appshared::Application::WebCb)}, {},
                                          {"loginid", "fullname", "groups"});
    if (err) return Value(Base->ErrorResultInfo(err.Text()));
    toolkit::List list;
    for (M& row : rows) {
      // The read above already names three fields without the password; removing it here keeps it
      // out of the answer even if that field list grows.
      row.Unset("password");
      list.push_back(Value(row));
    }
    return Value(Base->SetResultInfo(false, "", Value(list)));
  });
}

}  // namespace webcb::controllers
