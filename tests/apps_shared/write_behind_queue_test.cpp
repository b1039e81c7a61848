// The write-behind queue of page views: rows pushed from many threads all arrive, in few commits; the
// delay bounds how long a row waits; a clean stop (the destructor) commits what waits; beyond capacity
// rows are dropped and reported; a failed commit is reported and spares the other collections' rows.
// The kill loop (tests/kill_loops/page_views.sh) runs the two disabled tests: a kill loses no
// acknowledged change and no row that a flush had returned for.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <iostream>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "apps/shared/store_connection.h"
#include "apps/shared/store_reads.h"
#include "apps/shared/write_behind_queue.h"
#include "orm/data_context.h"
#include "temp_folder.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/record.h"
#include "wefta/memory_policy.h"

namespace appshared {

struct ViewRow : orm::ModelBase {
  toolkit::ObjectId Id;
  std::string UserID;
  int64_t Seq = 0;
  std::string TableName() const override { return "acl_log"; }
};
PXQ_RECORD_EMBED(appshared, ViewRow, (orm::ModelBase), (Id, R"(bson:"_id")")(UserID, R"(bson:"userid")")(Seq))

struct OtherRow : orm::ModelBase {
  toolkit::ObjectId Id;
  int64_t Seq = 0;
  std::string TableName() const override { return "other_log"; }
  toolkit::Value RecordID() override { return toolkit::Value(Id); }
};
PXQ_RECORD_EMBED(appshared, OtherRow, (orm::ModelBase), (Id, R"(bson:"_id")")(Seq))

namespace {

using namespace std::chrono_literals;

ViewRow Row(int64_t seq, const std::string& user = "amy") {
  ViewRow r;
  r.Id = toolkit::ObjectId::New();
  r.UserID = user;
  r.Seq = seq;
  return r;
}

// The texts a queue reported.
struct Reports {
  std::mutex mu;
  std::vector<std::string> texts;
  WriteBehindQueue::Report Fn() {
    return [this](const std::string& t) {
      std::lock_guard<std::mutex> lk(mu);
      texts.push_back(t);
    };
  }
  std::vector<std::string> Taken() {
    std::lock_guard<std::mutex> lk(mu);
    return texts;
  }
};

std::shared_ptr<orm::DataContext> OpenContext(const std::string& folder) {
  auto [c, err] = OpenStoreConnection("embedded:" + folder, "acl", "", "");
  if (err) throw std::runtime_error(err.Text());
  return orm::New(c);
}

size_t Stored(const std::shared_ptr<orm::DataContext>& ctx, const std::string& table) {
  auto [rows, err] = ReadAll(ctx->Connection, table, {});
  if (err) throw std::runtime_error(err.Text());
  return rows.size();
}

// Waits until done() holds, at most a minute (a bound for a stuck queue, not a pace).
template <class Done>
void WaitFor(Done done) {
  const auto limit = std::chrono::steady_clock::now() + 60s;
  while (!done() && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
}

class WriteBehind : public ::testing::Test {
 protected:
  void SetUp() override { ctx_ = OpenContext(folder_.File("store")); }
  void TearDown() override {
    if (ctx_) ctx_->Connection->Close();
  }
  testing::TempFolder folder_;
  std::shared_ptr<orm::DataContext> ctx_;
  Reports reports_;
};

TEST_F(WriteBehind, RowsFromManyThreadsArriveInFewCommits) {
  // A delay no test waits for: only the flush commits, so the rows of all threads share commits.
  WriteBehindQueue queue(WriteBehindQueue::Options{1h, 100000, 100000});
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 250; ++i) queue.Push(ctx_, Row(t * 1000 + i), reports_.Fn());
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(Stored(ctx_, "acl_log"), 0u);
  queue.Flush();
  EXPECT_EQ(Stored(ctx_, "acl_log"), 1000u);
  WriteBehindQueue::Totals totals = queue.Counts();
  EXPECT_EQ(totals.queued, 1000u);
  EXPECT_EQ(totals.written, 1000u);
  EXPECT_EQ(totals.commits, 1u);
  EXPECT_TRUE(reports_.Taken().empty());
  // Stored as pushed.
  auto [rows, err] = ReadAll(ctx_->Connection, "acl_log", {dalven::Eq("seq", toolkit::Value(int64_t(3249)))});
  ASSERT_FALSE(err);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].GetString("userid"), "amy");
  // A flush with nothing waiting returns at once.
  queue.Flush();
  EXPECT_EQ(queue.Counts().commits, 1u);
}

TEST_F(WriteBehind, AFullGroupIsCommittedWithoutWaitingForTheDelay) {
  WriteBehindQueue queue(WriteBehindQueue::Options{1h, 50, 100000});
  for (int i = 0; i < 120; ++i) queue.Push(ctx_, Row(i), reports_.Fn());
  // A full group goes without a flush. The writer may take more than one group's rows at once (84 rows,
  // say, leaving 36 to wait for the delay), so only the first full group is certain; the test waits for
  // it, not for a time.
  WaitFor([&] { return queue.Counts().written >= 50; });
  EXPECT_GE(queue.Counts().written, 50u);
  queue.Flush();
  EXPECT_EQ(Stored(ctx_, "acl_log"), 120u);
}

TEST_F(WriteBehind, ARowArrivesWithinTheDelayWithoutAFlush) {
  WriteBehindQueue queue(WriteBehindQueue::Options{5ms, 2000, 100000});
  queue.Push(ctx_, Row(1), reports_.Fn());
  WaitFor([&] { return Stored(ctx_, "acl_log") == 1; });
  EXPECT_EQ(Stored(ctx_, "acl_log"), 1u);
}

TEST_F(WriteBehind, ACleanStopCommitsWhatWaits) {
  {
    WriteBehindQueue queue(WriteBehindQueue::Options{1h, 100000, 100000});
    for (int i = 0; i < 30; ++i) queue.Push(ctx_, Row(i), reports_.Fn());
    OtherRow o;
    o.Id = toolkit::ObjectId::New();
    queue.Push(ctx_, o, reports_.Fn());
  }
  EXPECT_EQ(Stored(ctx_, "acl_log"), 30u);
  EXPECT_EQ(Stored(ctx_, "other_log"), 1u);
}

TEST_F(WriteBehind, RowsBeyondCapacityAreDroppedAndReported) {
  WriteBehindQueue queue(WriteBehindQueue::Options{1h, 100000, 10});
  for (int i = 0; i < 15; ++i) queue.Push(ctx_, Row(i), reports_.Fn());
  queue.Flush();
  EXPECT_EQ(Stored(ctx_, "acl_log"), 10u);
  EXPECT_EQ(queue.Counts().dropped, 5u);
  auto texts = reports_.Taken();
  ASSERT_EQ(texts.size(), 1u);  // the first drop of the stall, not each
  EXPECT_NE(texts[0].find("dropped"), std::string::npos) << texts[0];
  // Room again once committed.
  queue.Push(ctx_, Row(99), reports_.Fn());
  queue.Flush();
  EXPECT_EQ(Stored(ctx_, "acl_log"), 11u);
}

TEST_F(WriteBehind, AFailedCommitIsReportedAndSparesOtherCollections) {
  WriteBehindQueue queue(WriteBehindQueue::Options{1h, 100000, 100000});
  ViewRow twice = Row(1);
  queue.Push(ctx_, twice, reports_.Fn());
  queue.Push(ctx_, twice, reports_.Fn());  // the same _id again: the insert fails
  OtherRow o;
  o.Id = toolkit::ObjectId::New();
  queue.Push(ctx_, o, reports_.Fn());
  queue.Flush();
  EXPECT_EQ(Stored(ctx_, "other_log"), 1u);
  auto texts = reports_.Taken();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find("2 page-view rows of acl_log were not saved"), std::string::npos) << texts[0];
  EXPECT_EQ(queue.Counts().failed, 2u);
}

long RssAnonKb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("RssAnon:", 0) == 0) return std::stol(line.substr(8));
  return 0L;
}

// Under the server's kept-memory policy the queue's thread keeps what its commits freed in an arena
// of its own; once no rows come for a while it gives that back.
TEST_F(WriteBehind, AnIdleQueueGivesBackWhatItsCommitsFreed) {
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the policy tunes glibc's allocator";
#else
  wefta::KeepFreedMemory(512u << 20);
  WriteBehindQueue queue(WriteBehindQueue::Options{1h, 100000, 100000});
  for (int i = 0; i < 40; ++i) queue.Push(ctx_, Row(i, std::string(500'000, 'a' + i % 26)), reports_.Fn());
  queue.Flush();
  const long kept = RssAnonKb();
  long now = kept;
  WaitFor([&] { return kept - (now = RssAnonKb()) > 10'000; });
  EXPECT_GT(kept - now, 10'000) << "kB given back: RssAnon " << kept << " kB after the commit, " << now << " now";
#endif
}

// ---- the kill loop's halves (tests/kill_loops/page_views.sh) ----

std::string LoopFolder() {
  const char* f = std::getenv("PXQ_TEST_SERVER_FOLDER");
  return f ? f : std::string();
}

// Pushes page-view rows without end, as a server's page views would, and between them saves a user's
// change synchronously. Appends "change <n>" once the save returned and "viewed <n>" once a flush
// returned for every row up to n; it is killed at a random moment.
TEST(WriteBehindKillLoop, DISABLED_KillLoopViews) {
  const std::string folder = LoopFolder();
  const char* acks = std::getenv("PXQ_KILL_LOOP_ACKS");
  ASSERT_FALSE(folder.empty());
  ASSERT_TRUE(acks);
  auto ctx = OpenContext(folder);
  // Each round numbers its rows from a base of its own.
  int64_t rounds = 0;
  {
    std::ifstream in(acks);
    std::string kind;
    int64_t n = 0;
    while (in >> kind >> n)
      if (kind == "start") ++rounds;
  }
  const int64_t start = (rounds + 1) * 1000000000LL;
  std::ofstream out(acks, std::ios::app);
  out << "start " << start << std::endl;
  WriteBehindQueue queue(WriteBehindQueue::Options{20ms, 2000, 100000});
  for (int64_t n = start;; ++n) {
    queue.Push(ctx, Row(n, "viewer"), [](const std::string&) {});
    if (n % 50 == 0) {
      OtherRow change;
      change.Id = toolkit::ObjectId::New();
      change.Seq = n;
      toolkit::Error err = ctx->Save(change);
      ASSERT_FALSE(err) << err.Text();
      out << "change " << n << std::endl;
    }
    if (n % 500 == 0) {
      queue.Flush();
      out << "viewed " << n << std::endl;
    }
  }
}

// After a kill: the store opens, every acknowledged change is stored, and every view row up to each
// acknowledged flush is stored.
TEST(WriteBehindKillLoop, DISABLED_KillLoopCheck) {
  const std::string folder = LoopFolder();
  const char* acks = std::getenv("PXQ_KILL_LOOP_ACKS");
  ASSERT_FALSE(folder.empty());
  ASSERT_TRUE(acks);
  auto ctx = OpenContext(folder);
  auto [stored, err] = ReadAll(ctx->Connection, "acl_log", {});
  ASSERT_FALSE(err) << err.Text();
  std::vector<int64_t> views;
  for (const toolkit::M& r : stored) views.push_back(r.Get("seq").Int());
  std::sort(views.begin(), views.end());
  std::ifstream in(acks);
  std::string kind;
  int64_t n = 0, start = 0;
  size_t changes = 0, flushes = 0;
  while (in >> kind >> n) {
    if (kind == "start") {
      start = n;
    } else if (kind == "change") {
      auto [rows, err] = ReadAll(ctx->Connection, "other_log", {dalven::Eq("seq", toolkit::Value(n))});
      ASSERT_FALSE(err) << err.Text();
      ASSERT_EQ(rows.size(), 1u) << "acknowledged change " << n << " is missing";
      ++changes;
    } else {
      // Every row the round pushed up to the flush.
      const auto from = std::lower_bound(views.begin(), views.end(), start);
      const auto to = std::upper_bound(views.begin(), views.end(), n);
      ASSERT_EQ(to - from, n - start + 1) << "rows before the flush at " << n << " are missing";
      ++flushes;
    }
  }
  std::cout << "kill loop check: " << changes << " acknowledged changes and " << flushes
            << " acknowledged flushes, all stored" << std::endl;
}

}  // namespace
}  // namespace appshared
