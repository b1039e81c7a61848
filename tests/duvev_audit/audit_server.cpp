/*
 * Runs a second loopback server whose routes call the base controller's operations directly, and
 * gives the tests helpers for those routes and for the access-control tables. A test calls Probe
 * or Act, the request reaches a route with the browser's session, and AclRows then reads what was
 * stored. The server is started once and shared by the suites in the process. A test may swap the
 * base behind the Action route through UseBase, and has to set it back to null.
 */
#include "audit_server.h"

#include <mutex>
#include <stdexcept>

#include "apps/duv-ev/controllers/base/app_controller.h"
#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/json.h"
#include "toolkit/log_engine.h"
#include "wefta/http.h"
#include "wefta/http_client.h"
#include "wefta/output_type.h"
#include "wefta/server.h"
#include "wefta/web_context.h"

namespace duvev_audit_test {

using duvev::controllers::AppController;
using duvev::controllers::BaseController;
using duvev_controllers_test::Answer;
using toolkit::M;
using toolkit::Value;

namespace {

// Guards gTarget, which the test thread sets while server threads read it.
std::mutex gTargetMu;
std::shared_ptr<BaseController> gTarget;
wefta::Server* gAuditServer = nullptr;

class AuditProbeController : public AppController {
 public:
  using AppController::AppController;

  Value Action(wefta::WebContext& k) {
    k.Config.OutputType = wefta::OutputJson;
    std::shared_ptr<BaseController> target;
    {
      // Only the pointer is copied under the lock. Action runs outside it, so parallel requests
      // really overlap, and the copy keeps the base alive until the call ends even if UseBase
      // swaps it.
      std::lock_guard lock(gTargetMu);
      target = gTarget ? gTarget : Base;
    }
    target->Action(k, k.Query("module"), k.Query("do"), k.Query("what"), k.Query("old"), k.Query("new"),
                   k.Query("st"), k.Query("src"));
    return Value("done");
  }
  Value Unset(wefta::WebContext& k) {
    k.Config.OutputType = wefta::OutputJson;
    // Storing an empty Value is how a test makes a session key count as missing, as opposed to
    // holding an empty text.
    k.SetSession(k.Query("k"), Value());
    return Value(true);
  }
  Value Seq(wefta::WebContext& k) {
    k.Config.OutputType = wefta::OutputJson;
    auto [n, err] = Base->GetNextIdSeq(k.Query("key"), k.Query("name"));
    return M{{"N", n}, {"Err", err.Text()}};
  }
  Value Drop(wefta::WebContext& k) {
    k.Config.OutputType = wefta::OutputJson;
    return M{{"Err", Base->DropCollection(k.Query("name")).Text()}};
  }
  Value Recon(wefta::WebContext& k) {
    k.Config.OutputType = wefta::OutputJson;
    Base->ReconGPUser();
    return Value("done");
  }

  WEFTA_CONTROLLER(AuditProbeController, AppController, (Action)(Unset)(Seq)(Drop)(Recon))
};

class AuditEnvironment : public ::testing::Environment {
 public:
  // Runs after the last test, because the server outlives the single suites.
  void TearDown() override {
    delete gAuditServer;
    gAuditServer = nullptr;
  }
};

}  // namespace

// The shared fixture comes first since it provides base_, which the controller registered below
// needs. Further suites find the server running and return early.
void AuditTest::SetUpTestSuite() {
  ServerTest::SetUpTestSuite();
  if (gAuditServer) return;
  ::testing::AddGlobalTestEnvironment(new AuditEnvironment());
  auto [log, lerr] = toolkit::NewLog(false, false, "", "", "");
  gAuditServer = new wefta::Server();
  gAuditServer->SetLog(log);
  gAuditServer->Limits.threads = 8;
  // Port 0 lets the system pick a free port; Probe asks the server for the real one.
  gAuditServer->Address = "127.0.0.1:0";
  if (auto err = gAuditServer->Register(std::make_shared<AuditProbeController>(base_), "duv-ev"))
    throw std::runtime_error(err.Text());
  if (auto err = gAuditServer->Start()) throw std::runtime_error(err.Text());
}

// The target goes into the request as it is, so callers must escape its query values. A body that
// is not JSON leaves json unset and stays readable in body.
Answer AuditTest::Probe(Browser& b, const std::string& target) {
  wefta_test::Client c(gAuditServer->Port());
  std::vector<std::string> headers;
  if (!b.cookie.empty()) headers.push_back(b.cookie);
  wefta_test::Response r = c.Do("GET", "/duv-ev/auditprobe/" + target, headers, "");
  Answer a;
  a.status = r.status;
  a.body = r.body;
  if (!r.body.empty()) {
    auto [v, err] = toolkit::ParseJson(r.body);
    if (!err) a.json = v;
  }
  return a;
}

void AuditTest::Act(Browser& b, const std::string& module, const std::string& what, const std::string& oldValue,
                    const std::string& newValue, const std::string& action) {
  Answer a = Probe(b, "action?module=" + wefta::PathEscape(module) + "&do=" + wefta::PathEscape(action) +
                          "&what=" + wefta::PathEscape(what) + "&old=" + wefta::PathEscape(oldValue) +
                          "&new=" + wefta::PathEscape(newValue));
  EXPECT_EQ(a.status, 200) << a.body;
}

// A query that fails gives an empty list, just like one without matches.
std::vector<M> AuditTest::AclRows(const std::string& table, const std::string& key, const std::string& value) {
  std::vector<M> rows;
  auto q = acl_->NewQuery()->From(table)->Where(dalven::Eq(key, value));
  auto [cur, err] = q->Cursor();
  if (!err && cur) cur->Fetch(&rows, 0, true);
  q->Close();
  return rows;
}

void AuditTest::DeleteAcl(const std::string& table, const M& selector) {
  dalven::Filters filters;
  for (const auto& e : selector.Entries()) filters.push_back(dalven::Eq(e.key, e.value));
  auto q = acl_->NewQuery()->From(table)->Where(filters)->Delete();
  q->Exec(M());
  q->Close();
}

// Calls already running keep the base they copied; only later ones see the new one.
void AuditTest::UseBase(std::shared_ptr<BaseController> base) {
  std::lock_guard lock(gTargetMu);
  gTarget = std::move(base);
}

}  // namespace duvev_audit_test
