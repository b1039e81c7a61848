// What the suites of the register's write routes (side lists, removal, attachments) share on the rud-ev
// fixture: a role of one rights row on "RBINITIATIVE" with its one account, the emptying of a collection
// and of the audit log, the audit rows of one action in writing order, and the check of a failure answer.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dalven/query.h"
#include "rudev_controllers/fixture.h"
#include "toolkit/m.h"

namespace rudev_initiative_test {

class RegisterWriteTest : public rudev_controllers_test::ServerTest {
 protected:
  // The role (of rud-ev) with the global flags on the register, and the account holding it alone.
  static void AddWriter(const std::string& role, const std::string& account, const toolkit::M& global) {
    AddRole(role, {"rud-ev"}, false);
    AddAccount(account, {role});
    AddRights(role, "RBINITIATIVE", "", global, toolkit::M(), toolkit::M());
  }
  static void Clear(const std::string& table) {
    auto q = base_->Ctx->Connection->NewQuery()->From(table)->Delete();
    ASSERT_FALSE(q->Exec());
    q->Close();
  }
  static void ClearAudit() {
    auto q = acl_->NewQuery()->From("acl_log")->Delete();
    ASSERT_FALSE(q->Exec());
    q->Close();
  }
  static std::vector<toolkit::M> Audit(const std::string& action) {
    std::vector<toolkit::M> rows;
    for (auto& r : AclRows("acl_log"))
      if (r.GetString("do") == action) rows.push_back(r);
    return rows;
  }
  // A ResultInfo failure whose Message holds the text.
  static void ExpectFailure(const rudev_controllers_test::Answer& a, const std::string& text) {
    ASSERT_TRUE(a.json.IsMap()) << a.body;
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << a.body;
    EXPECT_NE(a.json.AsM().GetString("Message").find(text), std::string::npos) << a.body;
  }
};

}  // namespace rudev_initiative_test
