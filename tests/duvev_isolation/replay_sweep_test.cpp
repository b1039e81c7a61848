// The replay sweep: the requests the pages sent in the walks of tests/first_run and in every page
// suite (the corpus the browser driver's recorder wrote under build/request-corpus/<application>/) are
// sent again on the whole site, first as the application's administrator, who makes again what the
// pages made, then as every foreign identity (the other applications' administrators, user managers and
// users, a portal-only account, an account with no role, no session, an expired and a forged cookie)
// and as narrower identities of the same application (a role without rights, an Owned-only user, a
// user of another country with rights on the country level alone).
//
// A read passes when a foreign answer holds none of the texts the administrator's answer held that
// the route's empty form (its answer without a session) does not hold, and a narrower one none of the
// world's marker texts the administrator saw, no address of another application and, on the reads the
// application narrows by rights, none of the administrator's texts at all. A write passes when the application's collections and
// the access control's roles, rights rows, menu items and accounts are byte for byte as before.
// A registered route no page called is sent its hand-written request (replay_bodies.json). Each
// application's coverage is printed, "replay sweep <application>: <N> of <M> registered routes covered
// (<R> recorded, <H> by hand)", and must reach 95 % of its routes. The recorded write bodies get a
// marker typed into each free-text field; no foreign identity may see it. Uploads are sent again with
// their parts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dalven/filter.h"
#include "dalven/query.h"
#include "docstore/store.h"
#include "duvev_site/site_fixture.h"
#include "browser_driver/request_recorder.h"
#include "isolation_support.h"
#include "site_common/site_common.h"
#include "toolkit/json.h"
#include "wefta/router.h"
#include "wefta/server.h"

namespace duvev_isolation_test {
namespace {

namespace fs = std::filesystem;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

constexpr const char* kReplayPassword = "Repl4y-sweep-pass";
const std::string kMarkRudev = "IsoMarkRudev";
const std::string kMarkWebcb = "IsoMarkWebcb";

struct Request {
  std::string method, path, query, contentType, body;
  bool recorded = true;  // false: a hand-written body for a route no page called
};

// The marker typed into every free-text field of the recorded write bodies: stored by the owner's
// replay, it must never reach another identity's answer.
const std::string kTypedMarker = "IsoMarkTyped";
// The modules that store the applications' shared definitions, which every user of the application
// reads whatever the rights: the scorecards with their drivers and metrics ("scorecard", "m"), the
// configuration's lists ("config") and the key enablers the dashboard shows as cards ("task"). A
// narrower user may see a marker typed through them, and through no other module.
const std::set<std::string> kSharedDefinitions = {"config", "m", "scorecard", "task"};

// Whether a body key names a free-text field (a description, a comment, a remark...), whose value a
// person types and which nothing else looks up.
bool FreeTextKey(const std::string& key) {
  std::string k;
  for (char c : key) k.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  for (const char* not_text : {"id", "date", "type", "status", "code", "password", "email", "url", "file", "mode"})
    if (k.size() >= std::strlen(not_text) && k.compare(k.size() - std::strlen(not_text), std::string::npos, not_text) == 0)
      return false;
  for (const char* word : {"desc", "comment", "remark", "note", "summary", "reason", "detail", "objective", "message",
                           "narrative", "purpose", "benefit", "explanation", "justification", "agenda", "text"})
    if (k.find(word) != std::string::npos) return true;
  return false;
}

// A JSON body with the marker added to each non-empty string value of a free-text key (numbers and
// the keys' order stay as the page sent them).
// The marker names the module of the route that stored it ("IsoMarkTyped_initiative").
std::string WithTypedMarkers(const std::string& body, const std::string& path) {
  if (body.empty() || (body[0] != '{' && body[0] != '[')) return body;
  const size_t from = path.find('/', 1) + 1, to = path.find('/', from);
  std::string module;
  for (char c : path.substr(from, to == std::string::npos ? std::string::npos : to - from))
    if (std::isalpha(static_cast<unsigned char>(c))) module.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  const std::string marker = kTypedMarker + "_" + module;
  return browser_driver::RequestRecorder::ReplaceJsonStrings(body, FreeTextKey, [&](const std::string& literal) {
    if (literal.size() <= 2 || literal[1] == '<') return literal;  // empty, or a marker of the corpus
    return literal.substr(0, literal.size() - 1) + " " + marker + "\"";
  });
}

// The modules whose typed markers an answer holds (those of a request that carries one left out).
std::set<std::string> TypedMarkerModules(const std::string& answer, const std::string& request) {
  std::set<std::string> out;
  const std::string lead = kTypedMarker + "_";
  for (size_t at = answer.find(lead); at != std::string::npos; at = answer.find(lead, at + 1)) {
    size_t end = at + lead.size();
    while (end < answer.size() && std::islower(static_cast<unsigned char>(answer[end]))) ++end;
    const std::string marker = answer.substr(at, end - at);
    if (request.find(marker) == std::string::npos) out.insert(marker.substr(lead.size()));
  }
  return out;
}

// A multipart body of the recorded parts (text parts with their markers filled in, file parts from
// their kept bytes); false when a file part's bytes were not kept.
bool MultipartBody(const List& parts, const std::function<std::string(std::string)>& fill, std::string& contentType,
                   std::string& body) {
  const std::string boundary = "----pxqReplayBoundary7d1f";
  contentType = "multipart/form-data; boundary=" + boundary;
  body.clear();
  for (const auto& item : parts) {
    if (!item.IsMap()) return false;
    const M p = item.AsM();
    std::string bytes = p.GetString("body");
    if (p.Has("base64")) {
      if (!toolkit::Base64Decode(p.GetString("base64"), &bytes)) return false;
    } else if (bytes.rfind("<binary", 0) == 0) {
      return false;
    } else {
      bytes = fill(bytes);
    }
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + p.GetString("name") + "\"";
    if (!p.GetString("fileName").empty()) body += "; filename=\"" + p.GetString("fileName") + "\"";
    body += "\r\n";
    if (!p.GetString("contentType").empty()) body += "Content-Type: " + p.GetString("contentType") + "\r\n";
    body += "\r\n" + bytes + "\r\n";
  }
  body += "--" + boundary + "--\r\n";
  return true;
}

// The corpus lines of one application, markers filled in with values of this site. Lines of static
// files and of the browser's own fetches are left out, and requests that differ only in their session
// are sent once.
std::vector<Request> Corpus(const std::string& app) {
  std::vector<Request> out;
  std::set<std::string> seen;
  std::error_code ec;
  const fs::path folder = fs::path(REPLAY_CORPUS_DIR) / app;
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(folder, ec))
    if (e.path().extension() == ".jsonl") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  auto fill = [](std::string s) {
    for (const auto& [marker, value] : std::vector<std::pair<std::string, std::string>>{
             {"<objectid>", "6f0800000000000000000011"}, {"<uuid>", "00000000-0000-4000-8000-000000000011"},
             {"<time>", "2026-01-15"}, {"<secret>", kReplayPassword}})
      for (size_t at = s.find(marker); at != std::string::npos; at = s.find(marker, at + value.size()))
        s.replace(at, marker.size(), value);
    return s;
  };
  for (const auto& file : files) {
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
      auto [v, err] = toolkit::ParseJson(line);
      if (err || !v.IsMap()) continue;
      M m = v.AsM();
      Request r{m.GetString("method"), fill(m.GetString("path")), fill(m.GetString("query")), m.GetString("contentType"),
                WithTypedMarkers(fill(m.GetString("body")), m.GetString("path"))};
      // An upload is sent again with its parts; one whose file bytes were not kept is left out.
      if (m.Has("parts") && !MultipartBody(m.Get("parts").Items(), fill, r.contentType, r.body)) continue;
      if (r.path.find("/static/") != std::string::npos || r.path.find('.') != std::string::npos) continue;
      if (r.body.rfind("<binary", 0) == 0) continue;
      const std::string key = r.method + " " + r.path + "?" + r.query + " " + r.body;
      if (seen.insert(key).second) out.push_back(r);
    }
  }
  return out;
}

// The hand-written request of a route no page calls (replay_bodies.json, per application and route):
// a body of the keys and types the route reads, or why the route is dead (no page calls it and no
// work of the application needs it).
struct HandWritten {
  std::string method = "POST", query, contentType = "application/json", body, dead;
};

std::map<std::string, HandWritten> HandWrittenRequests(const std::string& app) {
  std::ifstream in(REPLAY_BODIES_FILE);
  std::stringstream text;
  text << in.rdbuf();
  auto [v, err] = toolkit::ParseJson(text.str());
  EXPECT_FALSE(err) << REPLAY_BODIES_FILE << ": " << err.Text();
  std::map<std::string, HandWritten> out;
  if (err || !v.IsMap()) return out;
  const Value routes = v.AsM().Get(app);
  if (!routes.IsMap()) return out;
  for (const auto& e : routes.AsM().Entries()) {
    if (!e.value.IsMap()) continue;
    const M m = e.value.AsM();
    HandWritten h;
    if (m.Has("method")) h.method = m.GetString("method");
    h.query = m.GetString("query");
    h.dead = m.GetString("dead");
    if (m.Has("form")) {
      h.contentType = "application/x-www-form-urlencoded";
      h.body = m.GetString("form");
    } else if (m.Has("body")) {
      h.body = toolkit::Jsonify(m.Get("body"));
    }
    // "<pagekey>" stands for the page key of the world's first hosted application of duv-ev.
    for (std::string* text : {&h.query, &h.body})
      for (size_t at = text->find("<pagekey>"); at != std::string::npos; at = text->find("<pagekey>", at))
        text->replace(at, 9, PageKey(kAppA, "overview"));
    std::string route = e.key;
    std::transform(route.begin(), route.end(), route.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    out[route] = h;
  }
  return out;
}

// Routes the sweep leaves out: folders of files, the test site's own, those that end a session or the
// server, the sign-in and password routes (open to all: they act for whoever holds the credentials).
bool LeftOutOfReplay(const std::string& pattern) {
  if (pattern.empty() || pattern.back() == '/') return true;
  for (const char* word : {"logout", "signout", "dologin", "/stop", "password"})
    if (pattern.find(word) != std::string::npos) return true;
  // an application's own sign-in ("/rud-ev/acluser/login"): with the walk's credentials it signs in
  return pattern.size() >= 6 && pattern.compare(pattern.size() - 6, 6, "/login") == 0;
}

std::string LowerCase(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// A route that stores, changes or removes (by the last segment of its path).
bool Writes(const std::string& path) {
  const std::string last = LowerCase(path.substr(path.rfind('/') + 1));
  for (const char* verb : {"save", "remove", "delete", "update", "insert", "upload", "add", "set", "import", "create",
                           "submit", "publish", "approve", "reject", "change", "reset", "copy", "move", "send", "write",
                           "generate", "do", "clear", "lock", "unlock", "rollback", "restore", "edit"})
    if (last.rfind(verb, 0) == 0) return true;
  return false;
}

std::vector<M> TableRows(const dalven::ConnectionPtr& conn, const std::string& table) {
  auto q = conn->NewQuery()->From(table);
  auto [cur, err] = q->Cursor();
  std::vector<M> rows;
  if (!err && cur) cur->Fetch(&rows, 0, true);
  q->Close();
  return rows;
}

// Every collection of the application's database as sorted texts, and the access control's roles,
// rights rows, menu items and accounts. Logs are left out: a refused request may be written there.
std::string State(const std::string& database) {
  duvev_site::Site& s = duvev_site::StartSite();
  static std::map<std::string, dalven::ConnectionPtr> connections;
  auto& conn = connections[database];
  if (!conn) conn = site_common::Connect("embedded:" + s.root + "/data", database);
  auto [store, openErr] = docstore::Store::Open(s.root + "/data");
  std::vector<std::string> tables;
  if (store) tables = store->ListCollections(database).first;
  std::sort(tables.begin(), tables.end());
  std::string out;
  auto take = [&](const dalven::ConnectionPtr& c, const std::string& table) {
    std::vector<std::string> rows;
    for (const auto& r : TableRows(c, table)) rows.push_back(toolkit::Jsonify(Value(r)));
    std::sort(rows.begin(), rows.end());
    out += table + "\n";
    for (const auto& r : rows) out += r + "\n";
  };
  for (const auto& t : tables)
    if (LowerCase(t).find("log") == std::string::npos && LowerCase(t).find("session") == std::string::npos) take(conn, t);
  for (const char* t : {"acl_groups", "acl_accessibility", "acl_access", "acl_users"}) take(s.acl, t);
  return out;
}

// The string values of an answer (its JSON, or its markup's text between tags), at least four long.
// The time the answer took ("Duration", "DurationTxt" of the result envelope) differs on every call
// and may match another answer's by chance: it is no text of the answer.
void Texts(const Value& v, std::set<std::string>& out) {
  if (v.IsString()) {
    if (v.Str().size() >= 4) out.insert(v.Str());
  } else if (v.IsMap()) {
    for (const auto& e : v.AsM().Entries())
      if (LowerCase(e.key).rfind("duration", 0) != 0) Texts(e.value, out);
  } else if (v.IsList()) {
    for (const auto& x : v.Items()) Texts(x, out);
  }
}
std::set<std::string> Texts(const Answer& a) {
  std::set<std::string> out;
  if (!a.json.IsAbsent()) {
    Texts(a.json, out);
  } else {
    static const std::regex between(">([^<>]{4,})<");
    for (std::sregex_iterator it(a.body.begin(), a.body.end(), between), end; it != end; ++it) {
      std::string t = (*it)[1].str();
      t.erase(0, t.find_first_not_of(" \t\r\n"));
      t.erase(t.find_last_not_of(" \t\r\n") + 1);
      if (t.size() >= 4) out.insert(t);
    }
  }
  return out;
}

// Whether a text holds one of the world's markers (the typed markers are checked on their own).
bool HoldsMarker(std::string t) {
  for (size_t at = t.find(kTypedMarker); at != std::string::npos; at = t.find(kTypedMarker, at)) t.erase(at, kTypedMarker.size());
  return t.find("IsoMark") != std::string::npos;
}

// The reads an application narrows by the user's rights, and the narrower identities that may read
// none of what the owner read there (beyond the route's empty form): an Owned-only user none of the
// initiatives another made, a role without rights none of them and nothing of the rollout.
const std::map<std::string, std::set<std::string>> kNarrowedReads = {
    {"/rud-ev/initiative/getdata", {"iso_rudev_owned", "iso_rudev_noright"}},
    {"/rud-ev/initiative/getbyid", {"iso_rudev_owned", "iso_rudev_noright"}},
    {"/rud-ev/initiative/getkeptfields", {"iso_rudev_owned", "iso_rudev_noright"}},
    {"/rud-ev/initiative/getbyrecordid", {"iso_rudev_owned", "iso_rudev_noright"}},
    {"/rud-ev/globalcapabilityrolout/getdata", {"iso_rudev_noright"}},
};

bool NarrowedFor(const std::string& path, const std::string& login) {
  auto it = kNarrowedReads.find(LowerCase(path));
  return it != kNarrowedReads.end() && it->second.count(login) > 0;
}

// Whether a text is an address of another application than `app` ("/web-cb/acl/default" on rud-ev):
// an application's lists (menus, usage, users) hold only its own.
bool AddressOfAnother(const std::string& t, const std::string& app) {
  for (const char* other : {"/rud-ev/", "/web-cb/", "/duv-ev/"})
    if (other != "/" + app + "/" && t.rfind(other, 0) == 0) return true;
  return false;
}

// Words of a refusal, which every identity may be told, and the time an answer took ("601ns").
bool Refusal(const std::string& t) {
  static const std::regex duration("[0-9.]+(ns|µs|us|ms|s|m[0-9.]+s)");
  if (t.size() < 24 && std::regex_match(t, duration)) return true;
  const std::string l = LowerCase(t);
  for (const char* w : {"access denied", "not allowed", "permission", "not authori", "sign in", "login", "no data found"})
    if (l.find(w) != std::string::npos) return true;
  return false;
}

struct Who {
  std::string name;
  Browser browser;
  bool narrower = false;  // an identity of the application itself
};

Browser Forged(const std::string& token) {
  Browser b;
  b.token = token;
  b.cookie = "Cookie: WeftaSessionId=" + token;
  return b;
}

// A role of the application; rights rows of `rights` on each of the access ids given.
void Role(const std::string& id, const std::string& app, const std::vector<std::string>& access, const M& rights,
          bool admin = false, bool countryOnly = false) {
  duvev_site::Site& s = duvev_site::StartSite();
  for (const char* table : {"acl_groups", "acl_accessibility"}) {
    auto q = s.acl->NewQuery()->From(table)->Where(dalven::Eq(std::string(table) == "acl_groups" ? "_id" : "roleid", id));
    auto d = q->Delete();
    d->Exec(M());
    d->Close();
  }
  auto put = [&](const std::string& table, const M& doc) {
    auto q = s.acl->NewQuery()->From(table)->Insert();
    EXPECT_FALSE(q->Exec(M{{"data", Value(doc)}})) << table;
    q->Close();
  };
  put("acl_groups", M{{"_id", id}, {"id", id}, {"title", id}, {"enable", true}, {"ispartofadmin", admin},
                      {"applications", Value(List{Value(app)})}, {"grants", Value(List())}});
  for (const auto& a : access)
    put("acl_accessibility", M{{"_id", id + "-" + a}, {"roleid", id}, {"accessid", a}, {"title", a}, {"url", "#"},
                               {"parentid", ""}, {"allowstatus", true}, {"islandingpage", false},
                               {"global", Value(countryOnly ? M() : rights)}, {"region", Value(countryOnly ? M() : rights)},
                               {"country", Value(rights)}});
}

// The access ids the application's menu holds.
std::vector<std::string> AccessIDs(const std::string& app) {
  std::vector<std::string> out;
  for (const auto& r : AclRows("acl_access"))
    for (const auto& a : r.Get("application").Items())
      if (a.IsString() && a.Str() == app) out.push_back(r.GetString("_id"));
  return out;
}

M AllRights(bool on, bool ownedOnly = false) {
  M m;
  for (const char* r : {"create", "read", "update", "delete", "owned", "curtain", "upload"})
    m.Set(r, ownedOnly ? std::string(r) == "owned" : on);
  return m;
}

class ReplaySweep : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    SeedWorld();
    duvev_site::Site& s = duvev_site::StartSite();
    const std::vector<std::string> rudev = AccessIDs("rud-ev"), webcb = AccessIDs("web-cb");
    Role("RB_ISOADMIN", "rud-ev", rudev, AllRights(true), true);
    Role("RB_ISOUSERMGR", "rud-ev", {"RBCONFIGUSER"}, M{{"create", true}, {"read", true}, {"update", true}});
    Role("RB_ISOREADER", "rud-ev", rudev, M{{"read", true}});
    Role("RB_ISONORIGHT", "rud-ev", {}, M());
    Role("RB_ISOOWNED", "rud-ev", rudev, AllRights(false, true));
    Role("RB_ISOCOUNTRY", "rud-ev", rudev, M{{"read", true}}, false, true);
    Role("CB_ISOUSERMGR", "web-cb", {"CONFIGUSER"}, M{{"create", true}, {"read", true}, {"update", true}});
    Role("CB_ISOREADER", "web-cb", webcb, M{{"read", true}});
    Role("CB_ISONORIGHT", "web-cb", {}, M());
    Role("CB_ISOOWNED", "web-cb", webcb, AllRights(false, true));
    Role("CB_ISOCOUNTRY", "web-cb", webcb, M{{"read", true}}, false, true);
    Role("SS_ISONORIGHT", "duv-ev", {}, M());
    Role("ISOPORTALONLY", "main", {}, M());
    const std::vector<std::pair<std::string, std::vector<std::string>>> accounts = {
        {"iso_rudev_admin", {"RB_ISOADMIN"}},       {"iso_rudev_usermgr", {"RB_ISOUSERMGR"}},
        {"iso_rudev_reader", {"RB_ISOREADER"}},     {"iso_rudev_noright", {"RB_ISONORIGHT"}},
        {"iso_rudev_owned", {"RB_ISOOWNED"}},       {"iso_webcb_admin", {"CB_ADMIN"}},
        {"iso_webcb_usermgr", {"CB_ISOUSERMGR"}},   {"iso_webcb_reader", {"CB_ISOREADER"}},
        {"iso_webcb_noright", {"CB_ISONORIGHT"}},   {"iso_webcb_owned", {"CB_ISOOWNED"}},
        {"iso_duvev_noright", {"SS_ISONORIGHT"}},   {"iso_portal_only", {"ISOPORTALONLY"}},
        {"iso_no_role", {}},                        {"iso_expired", {}},
        {"iso_rudev_country", {"RB_ISOCOUNTRY"}},   {"iso_webcb_country", {"CB_ISOCOUNTRY"}}};
    for (const auto& [login, groups] : accounts) duvev_site::AddUser(login, kReplayPassword, groups, login + " Replay");
    // The users of another country read only their own country's rows (rights on the country level
    // alone), in a country none of the world's rows or the pages' rows is in.
    for (const char* login : {"iso_rudev_country", "iso_webcb_country"}) {
      auto q = s.acl->NewQuery()->From("acl_users")->Where(dalven::Eq("loginid", login))->Update();
      EXPECT_FALSE(q->Exec(M{{"data", Value(M{{"country", "Iceland"}, {"countrycode", "IS"}, {"region", "EUROPE"}})}}));
      q->Close();
    }
    (void)s;
  }

  static Browser In(const std::string& login) {
    if (login == "admin") return SignIn(login, duvev_site::StartSite().adminPassword);
    for (const char* world : {"iso_reader_a", "iso_user_b", "iso_admin_a", "iso_duvev_admin"})
      if (login == world) return SignIn(login);
    return SignIn(login, kReplayPassword);
  }

  // Replays the application's requests; the findings, one line each.
  std::vector<std::string> Sweep(const std::string& app, const std::string& database, const std::string& owner,
                                 const std::vector<std::string>& foreignLogins, const std::vector<std::string>& narrowLogins) {
    std::vector<std::string> findings;
    std::vector<Request> requests = Corpus(app);
    // The registered routes of the application, and those no page called.
    std::set<std::string> routes, recorded;
    for (const auto& p : duvev_site::StartSite().server->Mux().Patterns())
      if (p.rfind("/" + app + "/", 0) == 0 && !LeftOutOfReplay(p)) routes.insert(LowerCase(p));
    std::vector<Request> kept;
    for (const auto& r : requests)
      if (routes.count(LowerCase(r.path))) {
        recorded.insert(LowerCase(r.path));
        kept.push_back(r);
      }
    // A route no page called is sent its hand-written request; one without is sent a guess and listed.
    const std::map<std::string, HandWritten> byHand = HandWrittenRequests(app);
    std::vector<std::string> handWritten, dead, unwritten;
    for (const auto& route : routes) {
      if (recorded.count(route)) continue;
      auto h = byHand.find(route);
      if (h != byHand.end() && !h->second.dead.empty()) {
        dead.push_back(route + " (" + h->second.dead + ")");
      } else if (h != byHand.end()) {
        handWritten.push_back(route);
        kept.push_back(Request{h->second.method, route, h->second.query, h->second.contentType, h->second.body, false});
        continue;
      } else {
        unwritten.push_back(route);
      }
      kept.push_back(Request{"POST", route, "", "application/json",
                             Json(M{{"Mode", "create"}, {"ID", ""}, {"Id", ""}, {"Data", Value(M{{"_id", ""}, {"Title", "IsoReplay"}})}}),
                             false});
    }
    const size_t covered = recorded.size() + handWritten.size();
    std::printf("replay sweep %s: %zu of %zu registered routes covered (%zu recorded, %zu by hand)\n", app.c_str(), covered,
                routes.size(), recorded.size(), handWritten.size());
    for (const auto& n : handWritten) std::printf("  never recorded (hand-written body): %s\n", n.c_str());
    for (const auto& n : dead) std::printf("  dead (no page calls it): %s\n", n.c_str());
    for (const auto& n : unwritten) std::printf("  never recorded, no body written: %s\n", n.c_str());
    EXPECT_GE(covered * 100, routes.size() * 95)
        << app << ": the pages' requests and the hand-written ones cover less than 95 % of the registered routes";
    const size_t uploads = static_cast<size_t>(std::count_if(kept.begin(), kept.end(), [](const Request& r) {
      return r.contentType.rfind("multipart/", 0) == 0;
    }));
    std::printf("  uploads sent again with their parts: %zu\n", uploads);

    // The administrator makes again what the pages made; its answers are the reads' references.
    Browser own = In(owner);
    std::vector<Answer> ownAnswers;
    for (const auto& r : kept) {
      KeepSignedIn(own);
      ownAnswers.push_back(Send(own, r.method, r.path + (r.query.empty() ? "" : "?" + r.query), r.body,
                                r.contentType.empty() ? "application/json" : r.contentType));
    }
    std::vector<Who> who;
    for (const auto& l : foreignLogins) who.push_back({l, In(l), false});
    for (const auto& l : narrowLogins) who.push_back({l, In(l), true});
    who.push_back({"no session", Browser(), false});
    who.push_back({"a forged cookie", Forged("forged0123456789abcdef"), false});
    Browser expired = In("iso_expired");
    Send(expired, "GET", "/main/auth/logout");
    who.push_back({"an expired cookie", Forged(expired.token), false});

    for (size_t i = 0; i < kept.size(); ++i) {
      const Request& r = kept[i];
      const std::string target = r.path + (r.query.empty() ? "" : "?" + r.query);
      const std::string type = r.contentType.empty() ? "application/json" : r.contentType;
      const bool write = Writes(r.path);
      std::set<std::string> held;
      if (!write) {
        Browser none;
        std::set<std::string> empty = Texts(Send(none, r.method, target, r.body, type));
        for (const auto& t : Texts(ownAnswers[i]))
          if (!empty.count(t) && !Refusal(t)) held.insert(t);
      }
      // The state before each attempt is the state after the one before it (taken again after a finding,
      // as the markers are seeded again then).
      std::string before = write ? State(database) : std::string();
      for (Who& w : who) {
        KeepSignedIn(w.browser);
        Answer a = Send(w.browser, r.method, target, r.body, type);
        const std::string what = w.name + " " + r.method + " " + target + (r.recorded ? "" : " (hand-written)");
        if (a.status >= 500) findings.push_back(what + ": status " + std::to_string(a.status));
        if (write) {
          if (State(database) != before) {
            findings.push_back(what + ": changed what is stored (" + r.body.substr(0, 160) + ")");
            ReseedMarkers();
            before = State(database);
          }
          continue;
        }
        // The marker typed into the free-text fields reaches no foreign identity (unless the request
        // itself carries it, as a search for it does), and a narrower one only through the shared
        // definitions.
        std::string typed;
        for (const auto& module : TypedMarkerModules(a.body, r.body + " " + r.query))
          if (!w.narrower || !kSharedDefinitions.count(module)) typed += (typed.empty() ? "" : ", ") + module;
        if (!typed.empty()) {
          const size_t at = a.body.find(kTypedMarker);
          findings.push_back(what + ": shows the marker typed through " + typed + " (status " + std::to_string(a.status) +
                             ": ..." + a.body.substr(at > 120 ? at - 120 : 0, 240) + "...)");
          continue;
        }
        const bool narrowed = w.narrower && NarrowedFor(r.path, w.name);
        for (const auto& t : Texts(a))
          if (held.count(t) && (!w.narrower || narrowed || HoldsMarker(t) || AddressOfAnother(t, app))) {
            findings.push_back(what + ": shows \"" + t.substr(0, 120) + "\" (status " + std::to_string(a.status) +
                               ": " + a.body.substr(0, 200) + ")");
            break;
          }
      }
    }
    return findings;
  }
};

// Every identity but the owner's: the other applications' administrators, user managers and users,
// and the accounts of no application.
const std::vector<std::string> kEveryForeign = {
    "admin",           "iso_duvev_admin",   "iso_admin_a",       "iso_reader_a",     "iso_rudev_admin",
    "iso_rudev_usermgr", "iso_rudev_reader", "iso_webcb_admin",  "iso_webcb_usermgr", "iso_webcb_reader",
    "iso_portal_only",  "iso_no_role"};

std::vector<std::string> ForeignTo(const std::string& prefix, const std::vector<std::string>& alsoOut) {
  std::vector<std::string> out;
  for (const auto& l : kEveryForeign)
    if (l.rfind(prefix, 0) != 0 && std::find(alsoOut.begin(), alsoOut.end(), l) == alsoOut.end()) out.push_back(l);
  return out;
}

TEST_F(ReplaySweep, RudevsRequestsShowAndChangeNothingForOthers) {
  // The portal's administrator holds a role of every application in the site (its seeding), so it is
  // rud-ev's own too and not among the foreign identities here.
  auto findings = Sweep("rud-ev", "rudev", "iso_rudev_admin", ForeignTo("iso_rudev_", {"admin"}),
                        {"iso_rudev_noright", "iso_rudev_owned", "iso_rudev_country"});
  for (const auto& f : findings) ADD_FAILURE() << f;
}

TEST_F(ReplaySweep, WebcbsRequestsShowAndChangeNothingForOthers) {
  auto findings = Sweep("web-cb", "webcb", "iso_webcb_admin", ForeignTo("iso_webcb_", {"admin"}),
                        {"iso_webcb_noright", "iso_webcb_owned", "iso_webcb_country"});
  for (const auto& f : findings) ADD_FAILURE() << f;
}

TEST_F(ReplaySweep, DuvevsRequestsShowAndChangeNothingForOthers) {
  auto findings = Sweep("duv-ev", "duvev", "iso_duvev_admin",
                        ForeignTo("iso_duvev_", {"admin", "iso_admin_a", "iso_reader_a"}), {"iso_duvev_noright"});
  for (const auto& f : findings) ADD_FAILURE() << f;
}

}  // namespace
}  // namespace duvev_isolation_test
