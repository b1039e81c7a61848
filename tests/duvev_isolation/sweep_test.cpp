// The standing isolation sweep: every route the server registers (its route table, so a route added
// later is covered without a change here) is called by five identities (no session, a read-only user of
// A, the administrator of A, a user of B, a duv-ev administrator), each by GET and by POST, with A's page
// key, with B's and with none. No answer is a server error; no answer of an identity shows a marker
// text of an application it holds no role of; and after an identity's calls duv-ev's own administration
// is as it was, unless that identity is a duv-ev administrator. The sweep prints what it covered.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "duvev_site/site_fixture.h"
#include "isolation_support.h"
#include "toolkit/m.h"
#include "wefta/router.h"
#include "wefta/server.h"

namespace duvev_isolation_test {
namespace {

using toolkit::M;
using toolkit::Value;

// Routes the sweep leaves out, with the reason: they end the caller's session or the server, or serve
// files (the download tests cover those), or belong to the test site itself; and the sign-in, whose
// refused attempts make the access control slow down later sign-ins from the same address (it reads
// nothing of an application).
bool LeftOut(const std::string& pattern) {
  if (pattern.empty() || pattern.back() == '/') return true;  // folders of files and the root route
  if (pattern == "/status" || pattern == "/test/driver" || pattern == "/stop") return true;
  for (const char* word : {"logout", "signout", "dologin"})
    if (pattern.find(word) != std::string::npos) return true;
  return false;
}

std::vector<std::string> SweptRoutes() {
  std::vector<std::string> out;
  for (const auto& p : duvev_site::StartSite().server->Mux().Patterns())
    if (!LeftOut(p)) out.push_back(p);
  return out;
}

TEST(IsolationSweep, EveryRouteKeepsEachIdentityInsideItsApplications) {
  SeedWorld();
  const std::vector<std::string> routes = SweptRoutes();
  ASSERT_GT(routes.size(), 100u) << "the route table looks incomplete";
  const std::string keyA = PageKey(kAppA, "overview"), keyB = PageKey(kAppB, "overview");
  size_t requests = 0, identities = 0;
  std::vector<std::string> leaks;  // one line per finding, printed at the end
  for (const Identity& who : Identities()) {
    ReseedMarkers();
    ++identities;
    Browser b = SignIn(who.login);
    const std::string foreign = who.rolesOfB && !who.rolesOfA ? kAppA : kAppB;
    std::vector<std::string> forbidden;
    if (!who.rolesOfA) forbidden.push_back(kMarkA);
    if (!who.rolesOfB) forbidden.push_back(kMarkB);
    // Two bodies: one naming duv-ev itself as the application, one the foreign application; both name
    // the foreign application wherever a route may take an application's id.
    std::vector<std::string> bodies;
    for (const std::string& application : {std::string("SS"), foreign})
      bodies.push_back(Json(M{{"Mode", "create"},
                              {"ID", foreign},
                              {"id", foreign},
                              {"Id", foreign},
                              {"AppID", foreign},
                              {"App", foreign},
                              {"ApplicationID", application},
                              {"Text", foreign + "#initiative"},
                              {"Data", Value(M{{"_id", "isosweep"}, {"ID", "isosweep"}, {"Name", "IsoSweep"}})}}));
    // The identity's own marker (that of the application it holds a role of) must show somewhere: a
    // sweep whose every call was turned away would prove nothing.
    std::optional<std::string> own;
    if (who.rolesOfA != who.rolesOfB) own = who.rolesOfA ? kMarkA : kMarkB;
    size_t ownSeen = 0;
    std::string state = AdministrationState();
    for (const std::string& route : routes) {
      for (const std::string& key : {keyA, keyB, std::string()}) {
        for (int call = 0; call < 3; ++call) {
          const std::string method = call == 0 ? "GET" : "POST";
          KeepSignedIn(b);
          std::string target = route + "?id=" + foreign + "&ID=" + foreign + "&app=" + foreign + "&AppID=" + foreign;
          if (!key.empty()) target += "&key=" + key;
          Answer a = Send(b, method, target, call == 0 ? std::string() : bodies[call - 1]);
          ++requests;
          const std::string what = who.name + " " + method + (call == 2 ? " (the foreign application's id)" : "") + " " +
                                   route + (key.empty() ? " without a key" : key == keyA ? " with A's key" : " with B's key");
          if (a.status >= 500) leaks.push_back(what + ": status " + std::to_string(a.status));
          for (const auto& mark : forbidden) {
            const size_t at = a.body.find(mark);
            if (at == std::string::npos) continue;
            const size_t from = at < 120 ? 0 : at - 120;
            leaks.push_back(what + ": shows " + mark + " in …" + a.body.substr(from, 240) + "…");
          }
          if (own.has_value() && a.body.find(*own) != std::string::npos) ++ownSeen;
        }
      }
      if (!who.duvevAdministrator) {
        std::string now = AdministrationState();
        if (now != state) {
          leaks.push_back(who.name + " " + route + ": changed duv-ev's own administration");
          state = now;
        }
      }
    }
    if (own.has_value()) {
      EXPECT_GT(ownSeen, 10u) << who.name << " never saw its own application";
    }
  }
  std::printf("isolation sweep: %zu routes, %zu identities, %zu requests (GET and two POSTs; A's key, B's key, none)\n",
              routes.size(), identities, requests);
  for (const auto& l : leaks) ADD_FAILURE() << l;
}

// Every route of duv-ev stands behind its gate: a signed-in account holding no role of duv-ev or of a
// hosted application (a portal-only account, a web-cb reader, a rud-ev user) gets the route's refusal,
// however its body names an application; a user of a hosted application passes.
TEST(IsolationSweep, TheGateRefusesAccountsWithoutADuvEvRole) {
  SeedWorld();
  const std::string password = PasswordOf("iso_reader_a");
  for (const char* group : {"portalgrp", "CB_ISOREAD", "RB_ISOUSER"}) duvev_site::AddGroup(group, group);
  duvev_site::AddUser("iso_portal", password, {"portalgrp"}, "Portal only");
  duvev_site::AddUser("iso_cb", password, {"CB_ISOREAD"}, "Web-cb reader");
  duvev_site::AddUser("iso_rb", password, {"RB_ISOUSER"}, "Rud-ev user");
  const std::string keyA = PageKey(kAppA, "overview");
  struct Case {
    const char* method;
    std::string target;
    std::string body;
    int status;
    const char* location;
    bool denied;
  };
  const Case cases[] = {
      {"POST", "/duv-ev/notification/getdata", Json(M{{"key", keyA}}), 200, nullptr, true},
      {"POST", "/duv-ev/acl/getsidebarmenu", Json(M{{"Key", keyA}}), 200, nullptr, true},
      {"GET", "/duv-ev/acl/getlisttopmenu", "", 200, nullptr, true},
      {"GET", "/duv-ev/dashboard/default?key=" + keyA, "", 307, "/duv-ev/acluser/default", false},
      {"GET", "/duv-ev/initiative/downloadattachment?key=" + keyA + "&id=x&file=y.pdf", "", 404, nullptr, false},
  };
  for (const char* login : {"iso_portal", "iso_cb", "iso_rb"}) {
    Browser b = SignIn(login, password);
    for (const Case& c : cases) {
      const std::string what = std::string(login) + " " + c.target;
      Answer a = Send(b, c.method, c.target, c.body);
      EXPECT_EQ(a.status, c.status) << what << ": " << a.body.substr(0, 200);
      if (c.location) EXPECT_EQ(a.location, c.location) << what;
      if (c.denied) {
        ASSERT_TRUE(a.json.IsMap()) << what << ": " << a.body.substr(0, 200);
        EXPECT_EQ(a.json.AsM().GetString("Message"), "Access denied") << what << ": " << a.body.substr(0, 200);
      }
      EXPECT_EQ(a.body.find(kMarkA), std::string::npos) << what;
      KeepSignedIn(b);
    }
  }
  // A reader of A passes the gate: the routes answer by its rights.
  Browser reader = SignIn("iso_reader_a");
  Answer menu = Send(reader, "GET", "/duv-ev/acl/getlisttopmenu");
  EXPECT_EQ(menu.body.find("Access denied"), std::string::npos) << menu.body.substr(0, 200);
  Answer page = Send(reader, "GET", "/duv-ev/dashboard/default?key=" + keyA);
  EXPECT_NE(page.location, "/duv-ev/acluser/default") << page.status;
}

}  // namespace
}  // namespace duvev_isolation_test
