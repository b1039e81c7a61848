#include "apps/rud-ev/controllers/acluser/acl_user_controller.h"

#include <iostream>
#include <string>
#include <vector>

#include "acl/common/console.h"
#include "acl/v1/acl.h"
#include "apps/shared/account_admin.h"
#include "apps/shared/store_reads.h"
#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "toolkit/convert.h"
#include "toolkit/m.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace rudev::controllers {

namespace {

using acl::Println;
using toolkit::M;
using toolkit::Value;

constexpr const char* kDashboard = "/rud-ev/dashboard/default";

// A body value as text: the empty text when missing or null, any other value by its text form.
std::string BodyText(const M& body, const std::string& key) {
  const Value* v = body.IsNil() ? nullptr : body.Find(key);
  if (!v || v->IsNil()) return std::string();
  return v->IsString() ? v->Str() : toolkit::ToString(*v);
}

std::string RowText(const M& row, const std::string& key) {
  const Value* v = row.Find(key);
  return v && v->IsString() ? v->Str() : std::string();
}

// The record's "groups" as texts in stored order; none when missing or no list.
toolkit::List GroupTexts(const M& row) {
  toolkit::List out;
  const Value* v = row.Find("groups");
  if (!v || !v->IsList()) return out;
  for (const Value& g : v->Items())
    if (g.IsString()) out.push_back(g);
  return out;
}

// The application prefix of an application category; empty for a category that has none.
std::string PrefixOfCategory(const std::string& category) {
  if (category == "RB") return "rud-ev";
  if (category == "FOT") return "web-fot";
  return std::string();
}

}  // namespace

Value AclUserController::Default(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> Value {
    k.Config.NoLog = true;
    const std::string sid = Base->GetSessionText(k, "sessionid");
    if (!sid.empty() && acl::v1::IsSessionIDActive(sid)) {
      // This application's dashboard: a path without the application's name lands on the site's root.
      k.Redirect(kDashboard, 307);
      k.Config.OutputType = wefta::OutputNone;
      return Value(std::string());
    }
    k.Config.OutputType = wefta::OutputTemplate;
    k.Config.LayoutTemplate.clear();
    return Value(std::string());
  });
}

Value AclUserController::GetUserList(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, "RBCONFIGUSER", Right::Read);
    if (!gate) return gate.Answer;
    dalven::ConnectionPtr conn = Base->AclCtx ? Base->AclCtx->Connection : nullptr;
    // Only rud-ev's accounts (holding one of its roles): the portal's administration lists them all.
    auto [rows, err] = appshared::ReadAll(conn, "acl_users", {appshared::AccountsOf(appshared::Application::RudEv)}, {},
                                          {"loginid", "fullname"});
    if (err) return Value(Base->ErrorResultInfo(err.Text()));
    toolkit::List list;
    for (const M& row : rows) {
      M item;
      if (const Value* id = row.Find("_id")) item.Set("_id", *id);
      item.Set("loginid", row.Has("loginid") ? row.Get("loginid") : Value(std::string()));
      item.Set("fullname", row.Has("fullname") ? row.Get("fullname") : Value(std::string()));
      list.push_back(Value(item));
    }
    return Value(Base->SetResultInfo(false, "", Value(list)));
  });
}

Value AclUserController::ConfirmReset(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> Value {
    k.Config.NoLog = true;
    k.Config.OutputType = wefta::OutputTemplate;
    k.Config.LayoutTemplate.clear();
    return Value(std::string());
  });
}

Value AclUserController::Login(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> Value {
    k.Config.NoLog = true;
    Println("Loging in..");
    k.Config.OutputType = wefta::OutputJson;
    M result{{"valid", false}, {"message", "not yet login"}};
    M payload;
    if (toolkit::Error err = k.GetPayload(&payload)) {
      // The decoding error never quotes the body, which carries the password.
      Base->WriteLog(Value("get payload found : " + err.Text()));
      result.Set("message", "get payload found : " + err.Text());
      return Value(result);
    }
    const std::string username = BodyText(payload, "username");
    const std::string password = BodyText(payload, "password");

    Println("Validating User Credentials..");
    auto [sid, lerr] = acl::v1::Login(username, password, k.PeerAddress());
    if (lerr) {
      Base->WriteLog(Value("login of " + username + ": " + lerr.Text()));
      result.Set("message", "login process found : " + lerr.Text());
      return Value(result);
    }
    result.Set("valid", true);
    result.Set("message", "login success");
    result.Set("sessionid", sid);
    // Until both records are read a failure ends the session just opened and writes no key.
    auto abandon = [id = sid]() { acl::v1::Logout(id); };
    dalven::ConnectionPtr conn = Base->AclCtx ? Base->AclCtx->Connection : nullptr;

    Println("Processing User Credentials..");
    acl::v1::Session session;
    if (toolkit::Error err = appshared::ReadOne(conn, "acl_sessions", {dalven::Eq("_id", sid)}, &session)) {
      Println("# Login FAILED : ", err.Text());
      abandon();
      return Value();
    }
    Println("Getting User Credentials..");
    auto [users, uerr] = appshared::ReadAll(conn, "acl_users", {dalven::Eq("loginid", username)}, {},
                                            {"firstname", "lastname", "loginid", "fullname", "groups", "country",
                                             "countrycode"});
    if (!uerr && users.empty()) uerr = toolkit::Error("Not found");
    if (uerr) {
      Println("# Login FAILED : ", uerr.Text());
      abandon();
      return Value(Base->ErrorResultInfo(uerr.Text()));
    }
    const M& user = users.front();
    const bool hasCountry = user.Find("country") != nullptr && !user.Find("country")->IsNil();

    // Both reads succeeded: the browser moves to a fresh framework session holding the login's keys.
    k.RenewSession(true);
    k.SetSession("sessionid", Value(sid));
    k.SetSession("username", Value(username));
    k.SetSession("logintime", Value(session.Created));
    k.SetSession("expiredtime", Value(session.Expired));
    k.SetSession("group", Value(GroupTexts(user)));
    k.SetSession("fullname", Value(RowText(user, "fullname")));
    k.SetSession("firstname", Value(RowText(user, "firstname")));
    k.SetSession("lastname", Value(RowText(user, "lastname")));
    k.SetSession("country", Value(hasCountry ? RowText(user, "country") : std::string()));
    k.SetSession("countrycode", Value(hasCountry ? RowText(user, "countrycode") : std::string()));

    acl::v1::User model;
    auto [cur, ferr] = acl::v1::Find(model, dalven::Eq("loginid", username));
    std::vector<M> records;
    if (!ferr && cur) ferr = cur->Fetch(&records, 0, true);
    if (ferr) {
      Base->WriteLog(Value("login of " + username + ": " + ferr.Text()));
      result.Set("message", ferr.Text());
      return Value(result);
    }
    if (records.empty()) return Value(result);
    const M& record = records.front();
    const std::string role = RowText(record, "appcategory");
    k.SetSession("groups", record.Has("groups") ? record.Get("groups") : Value(toolkit::List{}));
    k.SetSession("role", Value(role));
    result.Set("role", role);
    if (const std::string prefix = PrefixOfCategory(role); !prefix.empty()) {
      k.SetSession("prefix", Value(prefix));
      result.Set("prefix", prefix);
    }
    return Value(result);
  });
}

Value AclUserController::Logout(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> Value {
    k.Config.NoLog = true;
    const std::string username = Base->GetSessionText(k, "username");
    if (!username.empty()) Println("# ", username, " - Logging Out");
    if (toolkit::Error err = acl::v1::Logout(Base->GetSessionText(k, "sessionid"))) {
      Base->WriteLog(Value(err.Text()));
      k.Config.OutputType = wefta::OutputJson;
      return Value(M{{"message", "logout process found : " + err.Text()}});
    }
    k.SetSession("sessionid", Value(std::string()));
    Base->Redirect(k, "acluser", "default");
    k.Config.OutputType = wefta::OutputNone;
    return Value(std::string());
  });
}

}  // namespace rudev::controllers
