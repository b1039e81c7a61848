// What the initiative register's suites share on the web-cb test fixture: the application's store,
// clearing and filling its collections, the register's change-log rows, the stored records of one
// initiative, and the rights rows of test roles.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/shared/store_reads.h"
#include "apps/web-cb/models/access.h"
#include "apps/web-cb/models/initiative.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "webcb_controllers/fixture.h"

namespace webcb_controllers_test {

class InitiativeRegisterTest : public ServerTest {
 protected:
  static dalven::ConnectionPtr app() { return base_->Ctx->Connection; }
  static void Clear(const dalven::ConnectionPtr& c, const std::string& table) {
    auto q = c->NewQuery()->From(table)->Delete();
    ASSERT_FALSE(q->Exec());
    q->Close();
  }
  static void Insert(const dalven::ConnectionPtr& c, const std::string& table, const toolkit::M& doc) {
    auto q = c->NewQuery()->From(table)->Insert();
    ASSERT_FALSE(q->Exec(toolkit::M{{"data", toolkit::Value(doc)}}));
    q->Close();
  }
  static std::vector<webcb::InitiativeModel> Records(const std::string& initiativeID) {
    std::vector<webcb::InitiativeModel> rows;
    auto q = app()->NewQuery()->From("Initiative")->Where(dalven::Eq("InitiativeID", initiativeID));
    EXPECT_FALSE(appshared::ReadAll(q, &rows));
    return rows;
  }
  // The change-log rows of the register, in the order written.
  static std::vector<toolkit::M> Log() {
    std::vector<toolkit::M> rows;
    for (auto& r : AclRows("acl_log"))
      if (r.GetString("module") == "Inititative") rows.push_back(r);
    return rows;
  }
  // A rights row of the role on the access id, its scopes set by `set`.
  template <class Set>
  static void AddRights(const std::string& role, const std::string& accessID, Set set) {
    webcb::AccessibilityModel m;
    m.ID = toolkit::ObjectId::New();
    m.RoleID = role;
    m.AccessID = accessID;
    m.AllowStatus = true;
    set(m);
    ASSERT_FALSE(base_->AclCtx->Save(m));
  }
  // A rights row of the role on "INITIATIVE".
  template <class Set>
  static void AddInitiativeRights(const std::string& role, Set set) {
    AddRights(role, "INITIATIVE", set);
  }
};

}  // namespace webcb_controllers_test
