// What the initiative master suites share: the roles and rights rows of "RBCONF" they sign in with, and
// the initiatives they store.
//   gra  Read at the global scope           rra  Read at the region scope only
//   cra  Read at the country scope only      coa  Owned and Read at the country scope
//   noa  no right on "RBCONF"                eda  Read, Update and Delete at the global scope
#pragma once

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "dalven/query.h"
#include "rudev_controllers/fixture.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"

namespace rudev_master_test {

using toolkit::M;
using toolkit::Value;

// Prepares the store for the initiative master suites and builds the documents they insert. SetUp
// adds roles, accounts and rights once per process and empties the tables and the audit log before
// each test, so accounts persist while data does not. Tests then build documents with Milestone
// and Initiative, write them with Insert and, where codes must resolve to names, call
// StoreMasters. Ids and Audit turn answers and log rows into lists that can be compared.
class MasterTest : public rudev_controllers_test::ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    // A static local is initialised once per process and is shared by all suites derived from this
    // class, so the accounts are not added again for every test. The role is added before the
    // account that names it.
    static bool once = [] {
      const std::vector<std::pair<std::string, std::string>> accounts = {
          {"gra", "RB_M_GLOBAL"}, {"rra", "RB_M_REGION"}, {"cra", "RB_M_COUNTRY"},
          {"coa", "RB_M_OWNED"},  {"noa", "RB_M_NONE"},   {"eda", "RB_M_EDITOR"}};
      for (const auto& [login, role] : accounts) {
        AddRole(role, {"rud-ev"}, false);
        AddAccount(login, {role});
      }
      // The three maps hold the rights at the global, the region and the country scope, in that
      // order.
      AddRights("RB_M_GLOBAL", "RBCONF", "/initiativemaster/default", M{{"read", true}}, M(), M());
      AddRights("RB_M_REGION", "RBCONF", "/initiativemaster/default", M(), M{{"read", true}}, M());
      AddRights("RB_M_COUNTRY", "RBCONF", "/initiativemaster/default", M(), M(), M{{"read", true}});
      AddRights("RB_M_OWNED", "RBCONF", "/initiativemaster/default", M(), M(), M{{"read", true}, {"owned", true}});
      // This role has a rights row, but with "create" only. Its account thus shows that a row
      // without "read" opens nothing.
      AddRights("RB_M_NONE", "RBCONF", "/initiativemaster/default", M{{"create", true}}, M(), M());
      AddRights("RB_M_EDITOR", "RBCONF", "/initiativemaster/default",
                M{{"read", true}, {"update", true}, {"delete", true}}, M(), M());
      return true;
    }();
    (void)once;
    // "Region" is not in this list, so a test that depends on its content must clear it itself.
    for (const char* t : {"Initiative", "MasterLifeCycle", "SummaryBusinessDriver", "BusinessDriverL1"}) Clear(t);
    // The log lives in the access control's database, not in the application's. It is emptied
    // because tests compare exact row counts, such as the 18 rows of one save.
    auto q = acl_->NewQuery()->From("acl_log")->Delete();
    ASSERT_FALSE(q->Exec());
    q->Close();
  }

  static void Clear(const std::string& table) {
    // A delete without a filter empties the table. Exec returns an error that tests true on
    // failure, and the fatal check then leaves this helper, not the test that called it.
    auto q = base_->Ctx->Connection->NewQuery()->From(table)->Delete();
    ASSERT_FALSE(q->Exec());
    q->Close();
  }
  static void Insert(const std::string& table, const M& doc) {
    auto q = base_->Ctx->Connection->NewQuery()->From(table)->Insert();
    ASSERT_FALSE(q->Exec(M{{"data", Value(doc)}}));
    q->Close();
  }
  static Value Texts(const std::vector<std::string>& t) {
    toolkit::List l;
    for (const auto& s : t) l.push_back(Value(s));
    return Value(l);
  }
  // The dates are fixed and differ in every part, so swapped start and end, or day and month,
  // would show in an exported cell.
  static M Milestone(const std::string& name, const std::vector<std::string>& countries) {
    return M{{"Name", name},
             {"Country", Texts(countries)},
             {"StartDate", Value(toolkit::Time::Date(2017, 3, 5, 14, 30, 0))},
             {"EndDate", Value(toolkit::Time::Date(2018, 11, 20, 9, 5, 7))},
             {"Status", "On Track"}};
  }
  // A stored initiative with its master fields and the milestones given.
  static M Initiative(const std::string& id, const std::string& name, const std::vector<M>& milestones) {
    toolkit::List ms;
    for (const M& m : milestones) ms.push_back(Value(m));
    // The "_id" is new on each call, so a test can store several records with the same
    // "InitiativeID". "type" and "updated_by" are lower case in the store, while the grid gives
    // them as "Type" and "Updated_By".
    return M{{"_id", Value(toolkit::ObjectId::New())},
             {"InitiativeID", id},
             {"ProgramName", name},
             {"ClarityId", "CL-" + id},
             {"InitiativeType", "ITO"},
             {"ProgramManager", "Jane Tan"},
             {"AccountableExecutive", "Raj Iyer"},
             {"ProblemStatement", "Slow onboarding"},
             {"ProgramDescription", "Digital onboarding"},
             {"ProgramClassification", "Strategic"},
             {"ProgressCompletion", 42.5},
             {"PlannedCost", 1234567.5},
             {"ProjectDriver", "Growth"},
             {"Region", Texts({"ASA", "AME"})},
             {"Country", Texts({"SG", "MY"})},
             {"SCCategory", "CAT1"},
             {"BusinessDriverId", "DRV1"},
             {"LifeCycleId", "LC1"},
             {"type", "CBLED"},
             {"BusinessImpact", "High"},
             {"updated_by", "ann"},
             {"Milestones", Value(ms)}};
  }
  // The masters that name LC1, DRV1 and CAT1.
  static void StoreMasters() {
    Insert("MasterLifeCycle", M{{"_id", Value(toolkit::ObjectId::New())}, {"Id", "LC1"}, {"Name", "Launch"}});
    // One row resolves two codes: its own "Id" names the driver, and its parent fields name the
    // category.
    Insert("SummaryBusinessDriver", M{{"_id", Value(toolkit::ObjectId::New())}, {"Id", "DRV1"}, {"Name", "Digital Sales"},
                                      {"parentid", "CAT1"}, {"parentname", "Customer"}});
  }
  // The ids of the Result's rows.
  static std::vector<std::string> Ids(const Value& rows) {
    // Sorted, so tests can compare which rows came without depending on their order.
    std::vector<std::string> ids;
    for (const Value& r : rows.Items()) ids.push_back(r.AsM().GetString("InitiativeID"));
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  // Keeps the order in which the log was read, which the tests use when they address rows by
  // index.
  static std::vector<M> Audit(const std::string& action) {
    std::vector<M> out;
    for (auto& r : AclRows("acl_log"))
      if (r.GetString("module") == "Initiative Master" && r.GetString("do") == action) out.push_back(r);
    return out;
  }
};

}  // namespace rudev_master_test
