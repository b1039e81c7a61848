// rud-ev's id counters: over HTTP on the fixture ("initiative" at 41 answers 42 and stores 42, a missing
// "businessmetric" answers -9999 and the not-found error, a store that fails answers -9999 and the next
// number is not a repeat), and two processes drawing from one store through its wire front (50 concurrent
// draws each) get 100 distinct numbers.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "apps/rud-ev/controllers/base/base_controller.h"
#include "dalven/connection.h"
#include "dalven/query.h"
#include "docstore/store.h"
#include "docstore/wire_server.h"
#include "orm/data_context.h"
#include "rudev_controllers/fixture.h"
#include "toolkit/m.h"

// posix_spawn takes the child's whole environment as an argument, so the parent copies this block
// by hand to pass it on.
extern char** environ;

namespace rudev_controllers_test {
namespace {

using toolkit::M;
using toolkit::Value;

// Doubles as the switch for CounterChild: unset, that test skips itself, so an ordinary run of the
// binary draws nothing there.
constexpr const char* kChildHostVariable = "PXQ_RUDEV_COUNTER_CHILD_HOST";

// A failed assertion returns from this helper only; the calling test goes on.
void InsertCounter(const dalven::ConnectionPtr& conn, const std::string& name, int64_t last) {
  auto q = conn->NewQuery()->From("Sequence")->Insert();
  ASSERT_FALSE(q->Exec(M{{"data", Value(M{{"collname", name}, {"lastnumber", last}, {"locked", false}})}}));
  q->Close();
}

// Gives -1 when no row has the name, which stays distinct from the -9999 of a failed draw.
int64_t StoredLast(const std::vector<M>& rows, const std::string& name) {
  for (const M& r : rows)
    if (r.GetString("collname") == name) return r.Get("lastnumber").Int();
  return -1;
}

class Counters : public ServerTest {
 protected:
  // A body that is no JSON object becomes an empty map, so the caller's expectations fail instead
  // of AsM being called on another kind.
  static M Draw(Browser& b, const std::string& name) {
    Answer a = Get(b, "/rud-ev/auditprobe/nextid?name=" + name);
    EXPECT_EQ(a.status, 200) << a.body;
    return a.json.IsMap() ? a.json.AsM() : M();
  }
};

TEST_F(Counters, TheNextNumberIsStoredAndAnswered) {
  // The row outlives the test, since the server and its store are shared by the whole process;
  // hence a counter name of its own for each test.
  InsertCounter(base_->Ctx->Connection, "initiative", 41);
  Browser b = Login("ann");
  M got = Draw(b, "initiative");
  EXPECT_EQ(got.GetInt("n"), 42);
  EXPECT_EQ(got.GetString("err"), "");
  EXPECT_EQ(StoredLast(AppRows("Sequence"), "initiative"), 42);
}

TEST_F(Counters, AMissingCounterAnswersTheNoNumberAndNotFound) {
  Browser b = Login("ann");
  M got = Draw(b, "businessmetric");
  EXPECT_EQ(got.GetInt("n"), -9999);
  EXPECT_EQ(got.GetString("err"), "Not found");
  EXPECT_EQ(StoredLast(AppRows("Sequence"), "businessmetric"), -1);  // nothing creates a counter
}

TEST_F(Counters, AFailedStoreAnswersTheNoNumberAndTheNextDrawIsNoRepeat) {
  InsertCounter(base_->Ctx->Connection, "failcounter", 7);
  auto [conn, err] = base_->PrepareConnection();
  ASSERT_FALSE(err) << err.Text();
  // A second controller with its own connection to the same store: closing that one leaves base_
  // working for the HTTP draw below.
  rudev::controllers::BaseController lost;
  lost.Ctx = orm::New(conn);
  auto [first, ferr] = lost.GetNextIdSeq("failcounter");
  // Shows that this connection can draw (7 becomes 8) before it is closed, so the -9999 below
  // comes from the closing.
  EXPECT_EQ(first, 8) << ferr.Text();
  conn->Close();  // the store is gone for this base
  auto [failed, xerr] = lost.GetNextIdSeq("failcounter");
  EXPECT_EQ(failed, -9999);
  EXPECT_TRUE(xerr);
  Browser b = Login("ann");
  // 8 was handed out and the failed draw used up nothing, so the next number is 9.
  EXPECT_EQ(Draw(b, "failcounter").GetInt("n"), 9);
  EXPECT_EQ(StoredLast(AppRows("Sequence"), "failcounter"), 9);
}

// The child's part of the two-process test: 50 concurrent draws through the wire front named by the
// environment, one number a line on standard output. Skipped when not started by the parent.
TEST(CounterChild, FiftyConcurrentDraws) {
  const char* host = std::getenv(kChildHostVariable);
  if (!host) GTEST_SKIP() << "run by TwoProcessesGetDistinctNumbers";
  auto [conn, err] = dalven::NewConnection("mongo", dalven::ConnectionInfo{host, "rudev", "", "", M()});
  ASSERT_FALSE(err) << err.Text();
  ASSERT_FALSE(conn->Connect());
  rudev::controllers::BaseController base;
  base.Ctx = orm::New(conn);
  // Guards the vector only; the draw stays outside the lock so that the 50 calls can overlap.
  std::mutex mu;
  std::vector<int64_t> numbers;
  std::vector<std::thread> threads;
  for (int i = 0; i < 50; ++i)
    threads.emplace_back([&] {
      auto [n, nerr] = base.GetNextIdSeq("twoprocesses");
      std::lock_guard lock(mu);
      // A failed draw is kept as -1, so the parent still counts 50 lines but finds a smallest
      // number other than 1001.
      numbers.push_back(nerr ? -1 : n);
    });
  for (auto& t : threads) t.join();
  // The prefix lets the parent tell the numbers from the test framework's own lines on the same
  // output.
  for (int64_t n : numbers) std::cout << "NUMBER " << n << "\n";
  std::cout.flush();
  conn->Close();
}

TEST(CounterProcesses, TwoProcessesGetDistinctNumbers) {
  namespace fs = std::filesystem;
  std::string tmpl = (fs::temp_directory_path() / "rudev-counters-XXXXXX").string();
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
  auto [store, err] = docstore::Store::Open(tmpl + "/store");
  ASSERT_FALSE(err) << err.Text();
  auto [server, serr] = docstore::WireServer::Start(store);
  ASSERT_FALSE(serr) << serr.Text();
  const std::string host = "127.0.0.1:" + std::to_string(server->Port());
  {
    auto [conn, cerr] = dalven::NewConnection("mongo", dalven::ConnectionInfo{host, "rudev", "", "", M()});
    ASSERT_FALSE(cerr) << cerr.Text();
    if (auto e = conn->Connect()) {
      // A client without this kind of connection skips the test; any other connection error fails
      // it.
      if (e.Text().find("not built") != std::string::npos) GTEST_SKIP() << e.Text();
      FAIL() << e.Text();
    }
    InsertCounter(conn, "twoprocesses", 1000);
    conn->Close();
  }

  struct Child {
    pid_t pid = 0;
    FILE* out = nullptr;
  };
  std::vector<Child> children;
  const std::string variable = std::string(kChildHostVariable) + "=" + host;
  // Both children are started before either is read, so that their draws can compete.
  for (int i = 0; i < 2; ++i) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<std::string> env{variable};
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    std::vector<char*> envp;
    // Pointers are taken only once env is complete, as a growing vector would move its strings and
    // leave them dangling.
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = fs::read_symlink("/proc/self/exe").string();
    // Keeps the child from running this parent test again and starting children of its own.
    std::string filter = "--gtest_filter=CounterChild.FiftyConcurrentDraws";
    char* argv[] = {self.data(), filter.data(), nullptr};
    Child c;
    ASSERT_EQ(posix_spawn(&c.pid, self.c_str(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    c.out = ::fdopen(fds[0], "r");
    children.push_back(c);
  }
  std::vector<int64_t> numbers;
  for (Child& c : children) {
    char line[256];
    // Reading ends when the last write end of the pipe closes, which is why the parent closed its
    // copy right after the spawn. "NUMBER " has 7 characters, so "NUMBER 1001" gives 1001.
    while (std::fgets(line, sizeof line, c.out))
      if (std::string(line).rfind("NUMBER ", 0) == 0) numbers.push_back(std::atoll(line + 7));
    std::fclose(c.out);
    int status = 0;
    ::waitpid(c.pid, &status, 0);
    // A skipped child also exits with 0; the count of 100 below catches that.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // The children draw through this server, so it stops only after both have ended.
  server->Stop();
  std::error_code ec;
  fs::remove_all(tmpl, ec);
  ASSERT_EQ(numbers.size(), 100u);
  std::set<int64_t> distinct(numbers.begin(), numbers.end());
  EXPECT_EQ(distinct.size(), 100u);
  // From 1000, 100 distinct numbers between 1001 and 1100 leave no gap.
  EXPECT_EQ(*distinct.begin(), 1001);
  EXPECT_EQ(*distinct.rbegin(), 1100);
}

}  // namespace
}  // namespace rudev_controllers_test
