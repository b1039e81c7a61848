// The access reports' HTTP suites: the duv-ev loopback server (duvev_controllers/fixture.h) with users,
// sessions, audit records, roles, actions, geography and region rows of two hosted applications seeded
// once per process, and the rights row that lets carl (a reader of application A) see the reports.
//
// Seeded users (login id: groups, first and last name):
//   t93_amy: A's VIEW, "Amy" "Brook" (her sessions store the older name "Amy Old")
//   t93_bob: A's VIEW, "Bob" "ROSS"
//   t93_cat: B's VIEW, "Cat" "Dune"
// Sessions (id, login id, country, created in January 2024 UTC): s-amy-1 (NL, 10th), s-bob-1 (NL,
// 15th), s-amy-2 (BE, 20th), s-cat-1 (NL, 25th); each expires an hour after it starts.
#pragma once

#include <string>
#include <vector>

#include "duvev_controllers/fixture.h"
#include "toolkit/m.h"
#include "toolkit/value.h"

namespace duvev_access_reports_test {

using duvev_controllers_test::Answer;
using duvev_controllers_test::kAppA;
using duvev_controllers_test::kAppB;

class ReportsTest : public duvev_controllers_test::ServerTest {
 protected:
  static void SetUpTestSuite();

  // The page key of the application.
  static std::string KeyOf(const std::string& app);
  // Posts the JSON body to /duv-ev/acl/<route>, with "?key=" and the key when one is given.
  static Answer PostReport(Browser& b, const std::string& route, const toolkit::M& body,
                           const std::string& key = "");
  // The rows of a page answer ({Data, Total}) whose "loginid" begins with "t93_", in the answer's order.
  static std::vector<toolkit::M> SeededRows(const toolkit::M& page);
  // The values of the key in the rows, in order.
  static std::vector<std::string> Column(const std::vector<toolkit::M>& rows, const std::string& key);
  // How many sessions the store holds for login ids that do not begin with "t93_" and whose user has a
  // group beginning with the prefix (the suites' own logins).
  static int64_t OtherSessions(const std::string& prefix);
  static void InsertApp(const std::string& table, const toolkit::M& doc);
};

}  // namespace duvev_access_reports_test
