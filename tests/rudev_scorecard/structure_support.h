// The rud-ev loopback server as the scorecard structure suites use it: an editor "sam" holding
// "RBSCORECARD" with Update, the collections the structure writes backed up before each test, emptied,
// and put back after it (so the other suites of the binary keep their records), and readers of what the
// routes store and audit.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "apps/rud-ev/models/masters.h"
#include "apps/rud-ev/models/scorecard.h"
#include "rudev_controllers/fixture.h"
#include "toolkit/m.h"

namespace rudev_scorecard_test {

// One audit record as the tests compare it.
struct Audit {
  std::string doing, what, before, after;
  bool operator==(const Audit&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Audit& a);

class StructureServer : public rudev_controllers_test::ServerTest {
 protected:
  static void SetUpTestSuite();
  void SetUp() override;
  void TearDown() override;

  // A category with its metrics (`Description` "D" + id unless set, `Seq` given).
  static rudev::BusinessDriverL1Model Category(int id, const std::string& idx, int64_t seq,
                                               const std::vector<rudev::BusinessMetric>& metrics);
  static rudev::BusinessMetric Bm(const std::string& id, const std::string& description, const std::string& bdid = "");
  static void Store(const rudev::BusinessDriverL1Model& c);
  static void Driver(const std::string& idx, const std::string& parent);
  static rudev::BusinessDriverL1Model Stored(int id);
  // The ids of the metrics each summary driver holds, by its code and parent ("Idx/parent").
  static std::map<std::string, std::vector<std::string>> DriverLists();
  // The audit records of module "Dashboard" written since the test began.
  std::vector<Audit> NewAudits() const;
  static void SetCounter(const std::string& name, int64_t last);

  // Posts as the editor (or the given browser) and gives the answer's JSON object.
  toolkit::M Send(const std::string& route, const std::string& body);
  toolkit::M SendAs(rudev_controllers_test::Browser& b, const std::string& route, const std::string& body);

  rudev_controllers_test::Browser editor_;

 private:
  std::map<std::string, std::vector<toolkit::M>> backup_;
  size_t auditsBefore_ = 0;
};

}  // namespace rudev_scorecard_test
