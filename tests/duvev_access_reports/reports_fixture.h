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
// Usage records u94-1 to u94-8 (audit records of March 2024 under roles of A, B and duv-ev), the user
// metrics' users t94_gus (A's VIEW then READER, nothing else set) and t94_hal (disabled, with region,
// country, segment and a missing and an existing product), A's application record with its three
// report switches on, and t94_root, an administrator of duv-ev itself. Roles of C (ADMIN, EMPTY,
// NOTHING, REPORTS) with rights rows, "ss_t95_lower", and changes a1 to a10 of June 2024 in
// "acl_useraudittrail" (see the audit-trail suite). The server's zone is UTC+9.
#pragma once

#include <string>
#include <vector>

#include "duvev_controllers/fixture.h"
#include "workbook_check/workbook_check.h"
#include "toolkit/m.h"
#include "toolkit/value.h"

namespace duvev_access_reports_test {

using duvev_controllers_test::Answer;
using duvev_controllers_test::kAppA;
using duvev_controllers_test::kAppB;
// A third application: the roles and changes of the role and audit-trail reports.
inline const std::string kAppC = "5a1b000000000000000000c3";

// One entry of a grid request's filter tree, and the tree of the entries.
inline toolkit::M Entry(const std::string& field, const std::string& op, const std::string& value,
                        const std::string& type = "") {
  return toolkit::M{{"Field", field}, {"Operator", op}, {"Value", value}, {"Type", type}};
}
inline toolkit::M FilterOf(const std::string& logic, const toolkit::List& entries) {
  return toolkit::M{{"Logic", logic}, {"Filters", toolkit::Value(entries)}};
}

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
  // Gives every stored role the three flags of a role record where they are missing.
  static void CompleteRoles();

  // Empties the download folder (created when missing).
  static void ClearDownloads();
  // The files in the download folder.
  static size_t FilesInDownload();
  // The path of the file a report answer names, checked to be a success whose file exists.
  static std::string FileOf(const Answer& a);
  // The sheet's row (1-based) whose cell in the column holds the text; 0 when none.
  static int RowOf(const workbook_check::SeenSheet& s, const std::string& col, const std::string& text);
};

// Whether an id is one of the seeded sessions ("s-amy-1"): a session the server opens during a test has a
// random id, which can start with "s-" as well, so a prefix alone does not tell them apart.
inline bool IsSeededSessionId(const std::string& id) {
  size_t i = 2;
  if (id.rfind("s-", 0) != 0) return false;
  while (i < id.size() && id[i] >= 'a' && id[i] <= 'z') ++i;
  if (i == 2 || i >= id.size() || id[i] != '-') return false;
  size_t digits = ++i;
  while (i < id.size() && id[i] >= '0' && id[i] <= '9') ++i;
  return i == id.size() && i > digits;
}

}  // namespace duvev_access_reports_test
