// A base controller on the rud-ev fixture's store whose application and access-control databases are
// the test's own (fresh for every test), with a connection to each, and inserts of plain documents.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "apps/rud-ev/controllers/base/base_controller.h"
#include "dalven/query.h"
#include "rudev_controllers/fixture.h"
#include "toolkit/m.h"

namespace rudev_initiative_test {

// Inserts the document into the table.
inline void InsertInto(const dalven::ConnectionPtr& conn, const std::string& table, const toolkit::M& doc) {
  auto q = conn->NewQuery()->From(table)->Insert();
  auto err = q->Exec(toolkit::M{{"data", toolkit::Value(doc)}});
  q->Close();
  ASSERT_FALSE(err) << err.Text();
}

class OwnDatabasesTest : public rudev_controllers_test::ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    static int n = 0;
    ++n;
    base.Host = base_->Host;
    base.UserName = base_->UserName;
    base.Password = base_->Password;
    base.Database = "own_" + std::to_string(n);
    base.AclDatabase = "ownacl_" + std::to_string(n);
    auto [a, aerr] = base.PrepareConnection();
    ASSERT_FALSE(aerr) << aerr.Text();
    app = a;
    auto [c, cerr] = base.PrepareConnectionAcl();
    ASSERT_FALSE(cerr) << cerr.Text();
    acl = c;
  }
  void TearDown() override {
    if (app) app->Close();
    if (acl) acl->Close();
    ServerTest::TearDown();
  }

  rudev::controllers::BaseController base;
  dalven::ConnectionPtr app, acl;
};

}  // namespace rudev_initiative_test
