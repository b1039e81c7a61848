// GetNextIdSeq and DropCollection against the embedded store (and a closed port of the remote backend).
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audit_server.h"
#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "orm/data_context.h"
#include "toolkit/object_id.h"
#include "wefta/http.h"

namespace duvev_audit_test {
namespace {

using duvev_controllers_test::Answer;
using toolkit::M;
using toolkit::Value;

class SequenceTest : public AuditTest {
 protected:
  static std::vector<M> Sequence(const std::string& name) {
    std::vector<M> rows;
    auto q = app_->NewQuery()->From("ss_sequence")->Where(dalven::Eq("collname", name));
    auto [cur, err] = q->Cursor();
    if (!err && cur) cur->Fetch(&rows, 0, true);
    q->Close();
    return rows;
  }
  static Answer Draw(Browser& b, const std::string& key, const std::string& name) {
    return Probe(b, "seq?key=" + wefta::PathEscape(key) + "&name=" + wefta::PathEscape(name));
  }
  // The page key of an application, as the page links carry it.
  static std::string KeyOf(const std::string& appID) {
    std::string url = base_->EncodeURL(appID, "initiative");
    return url.substr(base_->ModulesURL.size());
  }
};

TEST_F(SequenceTest, NewSequenceStartsAtOneAndCounts) {
  Browser b = Login("ann");
  std::string name = "counter" + toolkit::ObjectId::New().Hex();
  Answer first = Draw(b, "", name);
  EXPECT_EQ(first.json.AsM().GetInt("N"), 1);
  EXPECT_EQ(first.json.AsM().GetString("Err"), "");
  auto rows = Sequence(name);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].GetInt("lastnumber"), 1);
  EXPECT_FALSE(rows[0].Get("locked").Bool());
  EXPECT_FALSE(rows[0].Get("_id").AsObjectId().IsZero());

  EXPECT_EQ(Draw(b, "", name).json.AsM().GetInt("N"), 2);
  rows = Sequence(name);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].GetInt("lastnumber"), 2);
}

TEST_F(SequenceTest, NameComesFromTheKeyOrStandsAlone) {
  Browser b = Login("ann");
  size_t modulesBefore = Sequence("modules").empty() ? 0 : Sequence("modules")[0].GetInt("lastnumber");
  Answer m = Draw(b, "", "modules");
  EXPECT_EQ(m.json.AsM().GetInt("N"), static_cast<int64_t>(modulesBefore) + 1);
  ASSERT_EQ(Sequence("modules").size(), 1u);

  Answer i = Draw(b, KeyOf("5a1b"), "initiative");
  EXPECT_EQ(i.json.AsM().GetString("Err"), "");
  auto rows = Sequence("initiative_5a1b");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].GetInt("lastnumber"), i.json.AsM().GetInt("N"));

  // A key that does not open leaves the name with a bare "_".
  Draw(b, "not-a-key", "orphan");
  EXPECT_EQ(Sequence("orphan_").size(), 1u);
}

// Half of the threads draw not journaled (as the initiative import does): one sequence all the same.
TEST_F(SequenceTest, ParallelDrawsGiveEveryNumberOnce) {
  std::string name = "parallel" + toolkit::ObjectId::New().Hex();
  std::mutex mu;
  std::vector<int64_t> numbers;
  std::vector<std::thread> threads;
  for (int t = 0; t < 10; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 5; ++i) {
        auto [n, err] = base_->GetNextIdSeq("", name, t % 2 == 0);
        EXPECT_FALSE(err) << err.Text();
        std::lock_guard lock(mu);
        numbers.push_back(n);
      }
    });
  }
  for (auto& t : threads) t.join();
  std::sort(numbers.begin(), numbers.end());
  std::vector<int64_t> expected;
  for (int64_t n = 1; n <= 50; ++n) expected.push_back(n);
  EXPECT_EQ(numbers, expected);
  EXPECT_EQ(Sequence(name).size(), 1u);
}

TEST_F(SequenceTest, UnreachableStoreGivesTheFailureNumber) {
  auto [conn, err] = dalven::NewConnection(
      "mongo", dalven::ConnectionInfo{"127.0.0.1:1", "duvevapp", "", "", M{{"timeoutms", 300}}});
  ASSERT_FALSE(err);
  conn->Connect();  // may already fail; the draw must fail either way
  duvev::controllers::BaseController broken = *base_;
  broken.Ctx = orm::New(conn);
  auto [n, derr] = broken.GetNextIdSeq("", "modules");
  EXPECT_EQ(n, -9999);
  EXPECT_TRUE(derr);
  conn->Close();
}

TEST_F(SequenceTest, DropCollection) {
  Browser b = Login("ann");
  Answer missing = Probe(b, "drop?name=nothing_" + toolkit::ObjectId::New().Hex());
  EXPECT_NE(missing.json.AsM().GetString("Err").find("ns not found"), std::string::npos) << missing.body;

  std::string name = "dropme_" + toolkit::ObjectId::New().Hex();
  auto q = app_->NewQuery()->From(name)->Insert();
  ASSERT_FALSE(q->Exec(M{{"data", Value(M{{"a", 1}})}}));
  q->Close();
  Answer dropped = Probe(b, "drop?name=" + name);
  EXPECT_EQ(dropped.json.AsM().GetString("Err"), "") << dropped.body;
  Answer again = Probe(b, "drop?name=" + name);
  EXPECT_NE(again.json.AsM().GetString("Err").find("ns not found"), std::string::npos);
}

// The removal opens a session of its own from the settings of the data context's connection and closes
// it again: it works while the context's own session is closed, leaves an open one open, and an unusable
// setting gives the opening's error.
TEST_F(SequenceTest, DropCollectionOpensASessionOfItsOwn) {
  dalven::ConnectionInfoPtr info = base_->Ctx->Connection->Info();
  ASSERT_TRUE(info);
  auto makeCollection = [](const std::string& name) {
    auto q = app_->NewQuery()->From(name)->Insert();
    ASSERT_FALSE(q->Exec(M{{"data", Value(M{{"a", 1}})}}));
    q->Close();
  };
  auto stored = [](const std::string& name) {
    auto names = app_->ObjectNames("table");
    return std::find(names.begin(), names.end(), name) != names.end();
  };

  // The data context's session closed: the removal still works, on a session of its own.
  auto [closedConn, cerr] = dalven::NewConnection("mongo", *info);
  ASSERT_FALSE(cerr);
  ASSERT_FALSE(closedConn->Connect());
  closedConn->Close();
  duvev::controllers::BaseController closed = *base_;
  closed.Ctx = orm::New(closedConn);
  std::string name = "dropown_" + toolkit::ObjectId::New().Hex();
  makeCollection(name);
  EXPECT_EQ(closed.DropCollection(name).Text(), "");
  EXPECT_FALSE(stored(name));

  // An open context stays open and usable after the removal closed its own session.
  std::string other = "dropkeep_" + toolkit::ObjectId::New().Hex();
  makeCollection(other);
  ASSERT_EQ(base_->DropCollection(other).Text(), "");
  EXPECT_FALSE(stored(other));
  auto q = base_->Ctx->Connection->NewQuery()->From("ss_sequence");
  auto [cur, qerr] = q->Cursor();
  EXPECT_FALSE(qerr) << qerr.Text();
  if (cur) cur->Close();
  q->Close();

  // Settings that cannot be opened give the opening's error, not a generic one.
  auto [bad, berr] = dalven::NewConnection("mongo", dalven::ConnectionInfo{"embedded:", info->Database, "", "", M()});
  ASSERT_FALSE(berr);
  duvev::controllers::BaseController unusable = *base_;
  unusable.Ctx = orm::New(bad);
  EXPECT_NE(unusable.DropCollection("anything").Text().find("embedded host needs a folder"), std::string::npos)
      << unusable.DropCollection("anything").Text();
}

}  // namespace
}  // namespace duvev_audit_test
