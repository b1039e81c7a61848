#include "isolation_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <stdexcept>

#include "acl/common/password.h"
#include "acl/v2/acl.h"
#include "apps/duv-ev/models/application.h"
#include "apps/duv-ev/models/modules.h"
#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "duvev_site/site_fixture.h"
#include "orm/data_context.h"
#include "toolkit/json.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"
#include "wefta/http_client.h"
#include "wefta/sessions.h"

namespace duvev_isolation_test {

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

constexpr const char* kPassword = "Is0lation-pass";

std::string RoleOf(const std::string& app, const std::string& name) { return "SS_APP_" + app + "_" + name; }

// The access ids whose rights the two roles of users get.
const std::vector<std::string>& AccessIDs() {
  static const std::vector<std::string> ids = {
      "INITIATIVE",       "CONFIGURATION",      "SCORECARD",     "ROLEMANAGEMENT",     "METRICUPLOAD",
      "OVERVIEW",         "METRICVALIDATION",   "USERMANAGEMENT", "DASHBOARDMANAGEMENT", "ADOPTIONMODULE",
      "PXQSPONSOR",       "SHAREDAGENDA",       "LOGINACTIVITY", "USERAUDITTRAIL",     "DASHBOARD"};
  return ids;
}

void Exec(const dalven::ConnectionPtr& conn, const std::string& table, const dalven::Filters& where) {
  auto q = conn->NewQuery()->From(table);
  for (const auto& f : where) q->Where(f);
  auto d = q->Delete();
  if (auto err = d->Exec(M())) throw std::runtime_error(err.Text());
  d->Close();
}

void Insert(const dalven::ConnectionPtr& conn, const std::string& table, const M& doc) {
  auto q = conn->NewQuery()->From(table)->Insert();
  if (auto err = q->Exec(M{{"data", Value(doc)}})) throw std::runtime_error(table + ": " + err.Text());
  q->Close();
}

std::vector<M> Rows(const dalven::ConnectionPtr& conn, const std::string& table) {
  auto q = conn->NewQuery()->From(table);
  auto [cur, err] = q->Cursor();
  std::vector<M> rows;
  if (!err && cur) {
    cur->Fetch(&rows, 0, true);
  }
  q->Close();
  return rows;
}

void Rights(const std::string& role, const std::string& app, bool write) {
  duvev_site::Site& s = duvev_site::StartSite();
  Exec(s.acl, "acl_accessibility", {dalven::Eq("roleid", role)});
  M on{{"create", write}, {"read", true}, {"update", write}, {"delete", write}, {"owned", true},
       {"curtain", true}, {"upload", write}};
  M off{{"create", false}, {"read", false}, {"update", false}, {"delete", false}, {"owned", false},
        {"curtain", false}, {"upload", false}};
  for (const auto& id : AccessIDs())
    Insert(s.acl, "acl_accessibility",
           M{{"_id", role + "-" + id}, {"roleid", role}, {"accessid", RoleOf(app, id)}, {"title", id},
             {"url", "#"}, {"parentid", ""}, {"allowstatus", true}, {"islandingpage", false},
             {"global", Value(on)}, {"region", Value(off)}, {"country", Value(off)},
             {"segment", Value(on)}, {"productassignment", Value(on)}});
}

void Group(const std::string& id, const std::string& title, bool admin, const std::string& application) {
  duvev_site::Site& s = duvev_site::StartSite();
  Exec(s.acl, "acl_groups", {dalven::Eq("_id", id)});
  Insert(s.acl, "acl_groups",
         M{{"_id", id}, {"id", id}, {"title", title}, {"enable", true}, {"ispartofadmin", admin},
           {"applications", Value(List{Value(application)})}, {"grants", Value(List())}});
}

void Application(const std::string& id, const std::string& mark) {
  duvev_site::Site& s = duvev_site::StartSite();
  toolkit::ObjectId oid;
  toolkit::ObjectId::FromHex(id, &oid);
  Exec(s.app, "ss_application", {dalven::Eq("_id", oid)});
  duvev::ApplicationModel a = duvev::NewApplication();
  a.ID = oid;
  a.Name = mark + " Application";
  if (auto err = s.duvev->Ctx->Save(a)) throw std::runtime_error(err.Text());
  duvev::PageModel pages;
  pages.ID = id;
  duvev::PageContent page;
  page.Name = mark + " Page";
  page.Path = "overview";
  pages.PageList.push_back(page);
  if (auto err = s.duvev->Ctx->Save(pages)) throw std::runtime_error(err.Text());
  const std::string regions = "tb_" + id + "_Region";
  Exec(s.app, regions, {});
  Insert(s.app, regions, M{{"_id", "iso-region"}, {"region", mark + " Region"}, {"country", mark + " Country"}});
  const std::string initiatives = "tb_" + id + "_Initiative";
  Exec(s.app, initiatives, {dalven::Eq("_id", "iso-initiative")});
  Insert(s.app, initiatives, M{{"_id", "iso-initiative"}, {"projectname", mark + " Initiative"}});
  // What the application's user did, in the audit log, the session list and the user audit trail.
  const std::string user = id == kAppA ? "iso_reader_a" : "iso_user_b";
  const std::string role = id == kAppA ? RoleOf(kAppA, "ISOREADER") : RoleOf(kAppB, "ISOUSER");
  const toolkit::Time now = toolkit::Time::Now().UTC();
  Exec(s.acl, "acl_log", {dalven::Eq("_id", "iso-log-" + id)});
  Insert(s.acl, "acl_log",
         M{{"_id", "iso-log-" + id}, {"userid", user}, {"sessionid", "iso-session-" + id}, {"fullname", mark + " Person"},
           {"group", role}, {"grouptitle", mark + " Role"}, {"module", "Initiative"}, {"do", mark + " Action"},
           {"whatchanged", "-"}, {"oldvalue", "-"}, {"newvalue", mark + " Value"}, {"dateaccess", Value(now)},
           {"expiredtime", Value(now)}, {"country", "GLOBAL"}});
  Exec(s.acl, "acl_sessions", {dalven::Eq("_id", "iso-session-" + id)});
  Insert(s.acl, "acl_sessions",
         M{{"_id", "iso-session-" + id}, {"id", "iso-session-" + id}, {"loginid", user}, {"fullname", mark + " Person"},
           {"created", Value(now)}, {"expired", Value(now)}});
  Exec(s.acl, "acl_useraudittrail", {dalven::Eq("_id", "iso-trail-" + id)});
  Insert(s.acl, "acl_useraudittrail",
         M{{"_id", "iso-trail-" + id}, {"application", "duv-ev#" + id}, {"userid", user}, {"group", role},
           {"useridchanged", user}, {"typeofchange", "Update"}, {"fieldchanged", "FullName"},
           {"newvalue", mark + " Trail"}, {"oldvalue", "-"}, {"actiontime", Value(now)}});
  Exec(s.acl, "acl_access", {dalven::Eq("_id", "ISO_MENU_" + id)});
  Insert(s.acl, "acl_access",
         M{{"_id", "ISO_MENU_" + id}, {"id", "ISO_MENU_" + id}, {"title", mark + " Menu"}, {"url", "#"},
           {"application", Value(List{Value("duv-ev#" + id)})}, {"category", 2}, {"enable", true}});
}

const std::map<std::string, std::string>& Passwords() {
  static const std::map<std::string, std::string> p = {
      {"iso_reader_a", kPassword}, {"iso_user_b", kPassword}, {"iso_admin_a", kPassword}, {"iso_duvev_admin", kPassword}};
  return p;
}

int Port() {
  const std::string& base = duvev_site::StartSite().base;
  return std::stoi(base.substr(base.rfind(':') + 1));
}

}  // namespace

const std::vector<Identity>& Identities() {
  static const std::vector<Identity> all = {
      {"no session", "", false, false, false},
      {"read-only user of A", "iso_reader_a", true, false, false},
      {"administrator of A", "iso_admin_a", true, false, false},
      {"user of B", "iso_user_b", false, true, false},
      {"duv-ev administrator", "iso_duvev_admin", true, true, true},
  };
  return all;
}

const std::string& PasswordOf(const std::string& login) { return Passwords().at(login); }

void ReseedMarkers() {
  Group(RoleOf(kAppA, "ISOREADER"), kMarkA + " Reader role", false, "duv-ev#" + kAppA);
  Group(RoleOf(kAppA, "ISOADMIN"), kMarkA + " Administrator role", true, "duv-ev#" + kAppA);
  Group(RoleOf(kAppB, "ISOUSER"), kMarkB + " User role", false, "duv-ev#" + kAppB);
  Group("SS_ISOADMIN", "duv-ev isolation administrator", true, "duv-ev");
  Rights(RoleOf(kAppA, "ISOREADER"), kAppA, false);
  Rights(RoleOf(kAppB, "ISOUSER"), kAppB, true);
  duvev_site::AddUser("iso_reader_a", kPassword, {RoleOf(kAppA, "ISOREADER")}, kMarkA + " Reader");
  duvev_site::AddUser("iso_admin_a", kPassword, {RoleOf(kAppA, "ISOADMIN")}, kMarkA + " Administrator");
  duvev_site::AddUser("iso_user_b", kPassword, {RoleOf(kAppB, "ISOUSER")}, kMarkB + " User");
  duvev_site::AddUser("iso_duvev_admin", kPassword, {"SS_ISOADMIN"}, "Isolation Administrator");
  Application(kAppA, kMarkA);
  Application(kAppB, kMarkB);
}

void SeedWorld() {
  static bool seeded = false;
  if (seeded) return;
  seeded = true;
  duvev_site::StartSite();
  ReseedMarkers();
}

Browser SignIn(const std::string& login) { return SignIn(login, login.empty() ? std::string() : PasswordOf(login)); }

Browser SignIn(const std::string& login, const std::string& password) {
  Browser b;
  if (login.empty()) return b;
  // The sweep posts refused logins from this address to every login route, and they all count in the one
  // login throttle; a sign-in of the test starts from a clean count.
  acl::v2::ResetLoginThrottle();
  Answer a = Send(b, "POST", "/main/auth/dologin", Json(M{{"Username", login}, {"Password", password}}));
  EXPECT_EQ(a.status, 200) << login << " " << a.body;
  EXPECT_TRUE(a.json.IsMap() && a.json.AsM().GetString("Status") == "OK") << login << " " << a.body;
  if (!b.token.empty()) {
    Value sid = wefta::SessionTable().Get(b.token, "sessionid");
    b.sessionID = sid.IsString() ? sid.Str() : std::string();
    b.groups = wefta::SessionTable().Get(b.token, "group");
  }
  EXPECT_FALSE(b.sessionID.empty()) << login << " has no access-control session";
  return b;
}

void KeepSignedIn(const Browser& b) {
  if (b.token.empty() || b.sessionID.empty()) return;
  Value sid = wefta::SessionTable().Get(b.token, "sessionid");
  if (!sid.IsString() || sid.Str() != b.sessionID) wefta::SessionTable().Set(b.token, "sessionid", Value(b.sessionID));
  if (toolkit::Jsonify(wefta::SessionTable().Get(b.token, "group")) != toolkit::Jsonify(b.groups))
    wefta::SessionTable().Set(b.token, "group", b.groups);
}

Answer Send(Browser& b, const std::string& method, const std::string& target, const std::string& body,
            const std::string& contentType) {
  wefta_test::Client c(Port());
  std::vector<std::string> headers;
  if (!b.cookie.empty()) headers.push_back(b.cookie);
  if (!body.empty()) headers.push_back("Content-Type: " + contentType);
  wefta_test::Response r = c.Do(method, target, headers, body);
  std::string token = wefta_test::SetCookieValue(r, "WeftaSessionId");
  if (!token.empty()) {
    b.token = token;
    b.cookie = "Cookie: WeftaSessionId=" + token;
  }
  Answer a;
  a.status = r.status;
  a.location = r.headers.Get("Location");
  a.body = r.body;
  if (!r.body.empty()) {
    auto [v, err] = toolkit::ParseJson(r.body);
    if (!err) a.json = v;
  }
  return a;
}

std::string PageKey(const std::string& appID, const std::string& path) {
  std::string link = duvev_site::StartSite().duvev->EncodeURL(appID, path);
  return link.substr(link.find('=') + 1);
}

std::string Json(const M& m) { return toolkit::Jsonify(Value(m)); }

std::vector<M> AppRows(const std::string& table) { return Rows(duvev_site::StartSite().app, table); }
std::vector<M> AclRows(const std::string& table) { return Rows(duvev_site::StartSite().acl, table); }

std::string AdministrationState() {
  auto duvevRole = [](const std::string& g) { return g.rfind("SS_", 0) == 0 && g.find("SS_APP") == std::string::npos; };
  std::vector<std::string> parts;
  auto take = [&](const std::string& what, const std::vector<M>& rows, auto keep) {
    std::vector<std::string> texts;
    for (const auto& r : rows)
      if (keep(r)) texts.push_back(toolkit::Jsonify(Value(r)));
    std::sort(texts.begin(), texts.end());
    parts.push_back(what);
    for (auto& t : texts) parts.push_back(std::move(t));
  };
  auto all = [](const M&) { return true; };
  for (const char* t : {"ss_application", "ss_modules", "ss_config_general", "ss_geography"}) take(t, AppRows(t), all);
  take("applications", AclRows("applications"), all);
  take("acl_groups", AclRows("acl_groups"), [&](const M& r) { return duvevRole(r.GetString("id")); });
  take("acl_accessibility", AclRows("acl_accessibility"), [&](const M& r) { return duvevRole(r.GetString("roleid")); });
  take("acl_access", AclRows("acl_access"), [](const M& r) {
    for (const auto& a : r.Get("application").Items())
      if (a.IsString() && a.Str() == "duv-ev") return true;
    return false;
  });
  take("acl_users", AclRows("acl_users"), [&](const M& r) {
    for (const auto& g : r.Get("groups").Items())
      if (g.IsString() && duvevRole(g.Str())) return true;
    return false;
  });
  std::string out;
  for (const auto& p : parts) out += p + "\n";
  return out;
}

}  // namespace duvev_isolation_test
