// The suites' writes to rud-ev's application database on the controller fixture: a collection emptied,
// a document inserted.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "dalven/query.h"
#include "rudev_controllers/fixture.h"
#include "toolkit/m.h"

namespace rudev_controllers_test {

struct AppRows : ServerTest {
  static void Clear(const std::string& table) {
    auto q = base_->Ctx->Connection->NewQuery()->From(table)->Where({dalven::Ne("_id", "")})->Delete();
    (void)q->Exec();
    q->Close();
  }
  static void Insert(const std::string& table, const toolkit::M& doc) {
    auto q = base_->Ctx->Connection->NewQuery()->From(table)->Insert();
    ASSERT_FALSE(q->Exec(toolkit::M{{"data", toolkit::Value(doc)}})) << table;
    q->Close();
  }
};

}  // namespace rudev_controllers_test
