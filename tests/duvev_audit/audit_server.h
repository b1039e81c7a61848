// The audit suite's server: the shared duv-ev fixture (registration, store, portal-style login) and a
// second loopback server of its own whose probe routes run the base controller's audit, sequence and
// reconciliation operations for the signed-in browser. Sessions are process-wide, so a browser signed
// in through the fixture is signed in here as well.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "duvev_controllers/fixture.h"
#include "toolkit/m.h"

namespace duvev_audit_test {

class AuditTest : public duvev_controllers_test::ServerTest {
 protected:
  static void SetUpTestSuite();

  // GET on the suite's own server.
  static duvev_controllers_test::Answer Probe(Browser& b, const std::string& target);
  // Runs Action through the probe with the change arguments.
  static void Act(Browser& b, const std::string& module, const std::string& what, const std::string& oldValue,
                  const std::string& newValue, const std::string& action = "Open Page");
  // Records of an access-control collection that meet {key: value}.
  static std::vector<toolkit::M> AclRows(const std::string& table, const std::string& key, const std::string& value);
  static void DeleteAcl(const std::string& table, const toolkit::M& selector);
  // The base that the probe's Action route uses; null: the shared one.
  static void UseBase(std::shared_ptr<duvev::controllers::BaseController> base);
};

}  // namespace duvev_audit_test
