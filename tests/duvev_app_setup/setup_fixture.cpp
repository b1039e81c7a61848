/*
 * Gives each test a fresh controller over the shared base controller and resets the controller's
 * static hooks before and after the test, since they belong to the class and outlive ctl_. The
 * store helpers build a query on the given connection, run it, close it and turn a store error
 * into an exception, so a failed preparation ends the test at once. AccessItems filters what
 * RowsByID indexes, and RowsByID indexes what Rows reads.
 */
#include "setup_fixture.h"

#include <atomic>
#include <stdexcept>

#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/convert.h"
#include "toolkit/object_id.h"

namespace duvev_app_setup_test {

using toolkit::M;
using toolkit::Value;

void SetupTest::SetUp() {
  ctl_ = std::make_unique<duvev::controllers::ApplicationController>(base_);
  duvev::controllers::ApplicationController::SetWriteFault(nullptr);
}

void SetupTest::TearDown() {
  duvev::controllers::ApplicationController::SetWriteFault(nullptr);
  duvev::controllers::ApplicationController::SetClock(nullptr);
  ctl_.reset();
}

std::string SetupTest::NewAppID() { return toolkit::ObjectId::New().Hex(); }

std::vector<M> SetupTest::Rows(const dalven::ConnectionPtr& conn, const std::string& table) {
  std::vector<M> rows;
  auto q = conn->NewQuery()->From(table);
  auto [cur, err] = q->Cursor();
  if (err) throw std::runtime_error(err.Text());
  if (auto ferr = cur->Fetch(&rows, 0, true)) throw std::runtime_error(ferr.Text());
  q->Close();
  return rows;
}

std::map<std::string, M> SetupTest::RowsByID(const dalven::ConnectionPtr& conn, const std::string& table) {
  std::map<std::string, M> out;
  for (const auto& r : Rows(conn, table)) {
    Value id = r.Get("_id");
    // An ObjectId becomes its hexadecimal digits and another id its plain text. Two ids with the
    // same text would share one entry, the later row winning.
    out[id.GetSpecial() == toolkit::Special::ObjectId ? id.AsObjectId().Hex() : toolkit::ToString(id)] = r;
  }
  return out;
}

void SetupTest::Insert(const dalven::ConnectionPtr& conn, const std::string& table, const M& doc) {
  auto q = conn->NewQuery()->From(table)->Insert();
  auto err = q->Exec(M{{"data", Value(doc)}});
  q->Close();
  if (err) throw std::runtime_error(err.Text());
}

void SetupTest::Clear(const dalven::ConnectionPtr& conn, const std::string& table) {
  auto q = conn->NewQuery()->From(table)->Delete();
  auto err = q->Exec(M());
  q->Close();
  if (err) throw std::runtime_error(err.Text());
}

std::map<std::string, M> SetupTest::AccessItems(const std::string& appID) {
  std::map<std::string, M> out;
  // rfind from position 0 matches at the start of the id alone.
  for (const auto& [id, row] : RowsByID(acl_, "acl_access"))
    if (id.rfind("SS_APP_" + appID + "_", 0) == 0) out[id] = row;
  return out;
}

}  // namespace duvev_app_setup_test
