// The shared loopback server of the duv-ev suites outside a GoogleTest fixture, for the benchmarks: the
// fixture's members they use, public.
#pragma once

#include <stdexcept>
#include <string>

#include "dalven/connection.h"
#include "duvev_controllers/fixture.h"
#include "toolkit/m.h"
#include "toolkit/value.h"

namespace duvev_controllers_test {

struct ServerAccess : ServerTest {
  void TestBody() override {}
  using ServerTest::acl_;
  using ServerTest::app_;
  using ServerTest::base_;
  using ServerTest::InsertAcl;
  using ServerTest::Login;
  using ServerTest::Port;
  using ServerTest::Post;
  using ServerTest::SetUpTestSuite;
  using ServerTest::Shutdown;
  using ServerTest::StoreHost;
};

// Inserts the documents into the table in one request; a failure throws.
inline void InsertDocuments(const dalven::ConnectionPtr& conn, const std::string& table, const toolkit::List& docs) {
  auto q = conn->NewQuery()->From(table)->Insert();
  if (auto err = q->Exec(toolkit::M{{"data", toolkit::Value(docs)}})) throw std::runtime_error(err.Text());
  q->Close();
}

}  // namespace duvev_controllers_test
