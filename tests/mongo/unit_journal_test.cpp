// Units of writes on a server without transactions (the docstore wire front, which answers as a
// standalone server), through the libmongoc backend: a unit that fails part way leaves the documents
// as they were, and a writer killed inside units leaves, once the next start has finished or undone
// its journal, every unit whole or absent.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "mongo/client_api_fixture.h"
#include "mongo/session.h"

extern char** environ;

namespace mongo_test {
namespace {

namespace fs = std::filesystem;

constexpr int kFillersPerUnit = 40;

mongo::Session Open(const std::string& host) {
  auto [s, err] = mongo::Session::Open(host);
  EXPECT_FALSE(err) << err.Text();
  return std::move(s);
}

std::vector<mongo::Document> All(const mongo::Database& db, const std::string& coll, const std::string& filter = "{}") {
  auto [cur, err] = db.C(coll).Find(D(filter));
  EXPECT_FALSE(err) << err.Text();
  auto [docs, aerr] = cur.All();
  EXPECT_FALSE(aerr) << aerr.Text();
  return docs;
}

std::set<int64_t> Ids(const mongo::Database& db, const std::string& coll) {
  std::set<int64_t> out;
  for (const mongo::Document& d : All(db, coll)) out.insert(d.GetInt("_id").value_or(-1));
  return out;
}

class UnitJournal : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("pxq-unit-journal-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    host_ = WireHost(folder_.string());
  }
  void TearDown() override {
    WireRelease(folder_.string());
    fs::remove_all(folder_);
  }
  fs::path folder_;
  std::string host_;
};

TEST_F(UnitJournal, AUnitThatFailsPartWayLeavesTheDocumentsAsTheyWere) {
  mongo::Session s = Open(host_);
  mongo::Database db = s.DB("units");
  ASSERT_FALSE(db.C("a").InsertOne(D(R"({"_id": 1, "v": 1})")).second);
  ASSERT_FALSE(db.C("b").InsertMany({D(R"({"_id": 1, "k": 1})"), D(R"({"_id": 2, "k": 1})"), D(R"({"_id": 3, "k": 2})")}).second);
  ASSERT_FALSE(db.C("c").CreateIndex(D(R"({"k": 1})"), mongo::IndexOptions{"", true}));
  ASSERT_FALSE(db.C("c").InsertOne(D(R"({"_id": 1, "k": 7})")).second);

  // A replacement, a removal of two documents, an addition, then a write the server refuses (a second
  // document of a unique key).
  const std::vector<mongo::UnitWrite> unit = {
      {mongo::UnitWrite::Kind::kSave, "a", D(R"({"_id": 1, "v": 2})"), {}},
      {mongo::UnitWrite::Kind::kDelete, "b", {}, D(R"({"k": 1})")},
      {mongo::UnitWrite::Kind::kSave, "a", D(R"({"_id": 2, "v": 5})"), {}},
      {mongo::UnitWrite::Kind::kSave, "a", D(R"({"_id": 1, "v": 3})"), {}},
      {mongo::UnitWrite::Kind::kSave, "c", D(R"({"_id": 2, "k": 7})"), {}},
  };
  const mongo::Error err = db.WriteUnit(unit);
  ASSERT_TRUE(err);

  const std::vector<mongo::Document> a = All(db, "a");
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].GetInt("v"), 1);
  EXPECT_EQ(Ids(db, "b"), (std::set<int64_t>{1, 2, 3}));
  EXPECT_EQ(Ids(db, "c"), (std::set<int64_t>{1}));
  EXPECT_TRUE(All(db, mongo::kUnitJournal).empty());

  // Without the refused write the unit is stored whole and leaves no journal.
  ASSERT_FALSE(db.WriteUnit({unit.begin(), unit.end() - 1}));
  EXPECT_EQ(Ids(db, "a"), (std::set<int64_t>{1, 2}));
  EXPECT_EQ(All(db, "a", R"({"_id": 1})")[0].GetInt("v"), 3);
  EXPECT_EQ(Ids(db, "b"), (std::set<int64_t>{3}));
  EXPECT_TRUE(All(db, mongo::kUnitJournal).empty());
}

// The writer of the kill test: units of a pair document in "pairs_a", fillers, and its twin in
// "pairs_b", numbered from PXQ_UNIT_FIRST; each unit's number is written to standard output once stored.
TEST(UnitJournalChild, DISABLED_WritesUnits) {
  const char* host = std::getenv("PXQ_UNIT_HOST");
  const char* first = std::getenv("PXQ_UNIT_FIRST");
  ASSERT_TRUE(host && first);
  mongo::Session s = Open(host);
  mongo::Database db = s.DB("units");
  for (int64_t n = std::atoll(first);; ++n) {
    std::vector<mongo::UnitWrite> unit;
    const std::string id = std::to_string(n);
    unit.push_back({mongo::UnitWrite::Kind::kSave, "pairs_a", D(R"({"_id": )" + id + "}"), {}});
    for (int i = 0; i < kFillersPerUnit; ++i)
      unit.push_back({mongo::UnitWrite::Kind::kSave, "fillers", D(R"({"_id": )" + std::to_string(n * 1000 + i) + "}"), {}});
    // The fillers of the unit before go: a removal the undo must put back.
    unit.push_back({mongo::UnitWrite::Kind::kDelete, "fillers", {},
                    D(R"({"_id": {"$gte": )" + std::to_string((n - 1) * 1000) + R"(, "$lt": )" + std::to_string(n * 1000) + "}}")});
    unit.push_back({mongo::UnitWrite::Kind::kSave, "pairs_b", D(R"({"_id": )" + id + "}"), {}});
    ASSERT_FALSE(db.WriteUnit(unit));
    std::printf("%lld\n", static_cast<long long>(n));
    std::fflush(stdout);
  }
}

TEST_F(UnitJournal, AWriterKilledInsideUnitsLeavesEachWholeOrAbsentAfterTheNextStart) {
  mongo::Session s = Open(host_);
  mongo::Database db = s.DB("units");
  std::string self = fs::read_symlink("/proc/self/exe").string();
  int64_t next = 1;
  int cutInside = 0;
  std::set<int64_t> acknowledged;
  // Rounds until five kills have landed inside a unit (its journal left behind), at most 20.
  for (int round = 0; round < 20 && cutInside < 5; ++round) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.push_back("PXQ_UNIT_HOST=" + host_);
    env.push_back("PXQ_UNIT_FIRST=" + std::to_string(next));
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string filter = "--gtest_filter=UnitJournalChild.DISABLED_WritesUnits", disabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {self.data(), filter.data(), disabled.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    // The kill comes once the writer has stored a few units (1 to 5 more each round).
    FILE* out = ::fdopen(fds[0], "r");
    const int wanted = 1 + round % 5;
    int seen = 0;
    char line[64];
    while (seen < wanted && std::fgets(line, sizeof line, out)) {
      if (std::string(line).find_first_not_of("0123456789\n") != std::string::npos) continue;  // gtest's lines
      acknowledged.insert(std::atoll(line));
      ++seen;
    }
    // Then once a unit is under way (its journal holds entries), at a point of it that varies; a
    // writer that keeps no journal is killed after as many looks.
    for (int look = 0; look < 20000; ++look) {
      auto [n, cerr] = db.C(mongo::kUnitJournal).Count(D("{}"));
      ASSERT_FALSE(cerr) << cerr.Text();
      if (n > round % 7) break;
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    while (std::fgets(line, sizeof line, out))
      if (std::string(line).find_first_not_of("0123456789\n") == std::string::npos) acknowledged.insert(std::atoll(line));
    std::fclose(out);
    ASSERT_EQ(seen, wanted) << "the writer ended before it stored its units";

    if (!All(db, mongo::kUnitJournal).empty()) ++cutInside;
    auto [finished, ferr] = db.FinishCutUnits();
    ASSERT_FALSE(ferr) << ferr.Text();
    EXPECT_TRUE(All(db, mongo::kUnitJournal).empty());

    const std::set<int64_t> a = Ids(db, "pairs_a"), b = Ids(db, "pairs_b");
    EXPECT_EQ(a, b) << "round " << round;
    for (int64_t n : acknowledged) EXPECT_TRUE(a.count(n)) << "acknowledged unit " << n;
    // The fillers of the last stored unit only, whole.
    const int64_t last = a.empty() ? 0 : *a.rbegin();
    std::set<int64_t> fillers = Ids(db, "fillers"), want;
    for (int i = 0; last > 0 && i < kFillersPerUnit; ++i) want.insert(last * 1000 + i);
    EXPECT_EQ(fillers, want) << "round " << round;
    next = last + 1;
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_GE(cutInside, 5) << "too few kills landed inside a unit";
}

}  // namespace
}  // namespace mongo_test
