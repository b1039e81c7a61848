// The store failure seam: an injected failure reaches every store operation of a handler, on
// connections opened per request and on the registration's long-lived ones, from the next query on.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "apps/shared/store_connection.h"
#include "dalven/query.h"
#include "failing_store/failing_store.h"
#include "fixture.h"
#include "toolkit/m.h"

namespace duvev_controllers_test {
namespace {

using toolkit::M;
using toolkit::Value;

class Seam : public ServerTest {
 protected:
  // Every document of the table of the application database, read past the seam.
  static std::vector<M> Stored(const std::string& table) {
    auto q = app_->NewQuery()->From(table);
    auto [cur, err] = q->Cursor();
    std::vector<M> rows;
    if (!err && cur) cur->Fetch(&rows, 0, true);
    q->Close();
    return rows;
  }
  static void Put(const std::string& table, const std::string& n) {
    auto q = app_->NewQuery()->From(table)->Insert();
    EXPECT_FALSE(q->Exec(M{{"data", Value(M{{"n", n}})}}));
    q->Close();
  }
  // The probe's answer to one operation: its message when it failed, else its data as text.
  static std::string Probe(const std::string& op, const std::string& via, const std::string& table,
                           const std::string& n = "") {
    Browser b;
    Answer a = Get(b, "/duv-ev/probe/seam?op=" + op + "&via=" + via + "&table=" + table + "&n=" + n);
    EXPECT_EQ(a.status, 200) << a.body;
    if (!a.json.IsMap()) return "no envelope: " + a.body;
    M m = a.json.AsM();
    if (m.Get("IsError").Bool()) return "error: " + m.GetString("Message");
    return toolkit::Jsonify(m.Get("Data"));
  }
};

TEST_F(Seam, AFailedReadOfOneCollectionReachesBothKindsOfConnection) {
  Put("seam_books", "b1");
  Put("seam_pens", "p1");
  for (const char* via : {"prepare", "ctx"}) EXPECT_EQ(Probe("read", via, "seam_books"), "1") << via;
  {
    failing_store::FailOperations fail(failing_store::FailEvery("READ", "seam_books"));
    for (const char* via : {"prepare", "ctx"}) {
      EXPECT_EQ(Probe("read", via, "seam_books"), "error: injected failure") << via;
      EXPECT_EQ(Probe("read", via, "seam_pens"), "1") << via;  // another collection reads
      EXPECT_EQ(Probe("insert", via, "seam_books", via), "\"inserted\"") << via;  // writes pass
    }
  }
  // Cleared: the next request reads again.
  for (const char* via : {"prepare", "ctx"}) EXPECT_EQ(Probe("read", via, "seam_books"), "3") << via;
}

TEST_F(Seam, TheSecondInsertFailsAndTheFirstStaysStored) {
  for (const char* via : {"prepare", "ctx"}) {
    const std::string table = std::string("seam_orders_") + via;
    failing_store::FailOperations fail(failing_store::FailNth("INSERT", table, 2));
    EXPECT_EQ(Probe("insert", via, table, "first"), "\"inserted\"") << via;
    EXPECT_EQ(Probe("insert", via, table, "second"), "error: injected failure") << via;
    EXPECT_EQ(Probe("insert", via, table, "third"), "\"inserted\"") << via;
    std::vector<std::string> ns;
    for (const M& row : Stored(table)) ns.push_back(row.GetString("n"));
    EXPECT_EQ(ns, (std::vector<std::string>{"first", "third"})) << via;
  }
}

TEST_F(Seam, AWrapSetWhileTheServerRunsAppliesToTheNextRequest) {
  Put("seam_late", "x");
  EXPECT_EQ(Probe("read", "ctx", "seam_late"), "1");
  appshared::SetConnectionWrap([](dalven::ConnectionPtr c) {
    return failing_store::FailingOperations(std::move(c), failing_store::FailEvery("READ", "seam_late"));
  });
  std::string wrapped = Probe("read", "ctx", "seam_late");
  appshared::SetConnectionWrap({});
  EXPECT_EQ(wrapped, "error: injected failure");
  EXPECT_EQ(Probe("read", "ctx", "seam_late"), "1");
}

TEST_F(Seam, ACountingWrapSeesEachQueryOnce) {
  Put("seam_counted", "x");
  std::mutex mu;
  std::vector<std::string> seen;
  {
    failing_store::FailOperations count([&](const std::string& kind, const std::string& table) {
      std::lock_guard lock(mu);
      if (table.rfind("seam_counted", 0) == 0 || table == "acl_action") seen.push_back(kind + " " + table);
      return false;
    });
    EXPECT_EQ(Probe("read", "prepare", "seam_counted"), "1");
    EXPECT_EQ(Probe("read", "ctx", "seam_counted"), "1");
    EXPECT_EQ(Probe("insert", "ctx", "seam_counted_w", "y"), "\"inserted\"");
    // A base operation that used to wrap its connection itself.
    EXPECT_FALSE(base_->MasterAclActionByApp());
  }
  std::lock_guard lock(mu);
  EXPECT_EQ(seen, (std::vector<std::string>{"READ seam_counted", "READ seam_counted", "INSERT seam_counted_w",
                                            "READ acl_action"}));
}

}  // namespace
}  // namespace duvev_controllers_test
