// docstore storage: durability across reopen and crashes (of synced and unsynced writes), the folder
// lock, sharing within a process, and consistent snapshots under concurrent writers.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "docstore/store.h"
#include "docstore/value.h"

namespace docstore {
namespace {

std::string Doc(Fields f) { return EncodeDocument(Value::Doc(std::move(f))); }
Value Decoded(const DocBytes& b) {
  Value v;
  EXPECT_FALSE(DecodeDocument(*b, &v));
  return v;
}

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/pxq-docstore-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::shared_ptr<Store> Open() {
    auto [s, err] = Store::Open(dir_ + "/data");
    EXPECT_FALSE(err) << err.Text();
    return s;
  }
  std::string dir_;
};

std::vector<int64_t> Ids(const std::vector<DocBytes>& docs) {
  std::vector<int64_t> ids;
  for (const auto& d : docs) ids.push_back(Decoded(d).Get("_id").AsInt64());
  return ids;
}

TEST_F(StoreTest, PersistsAcrossReopenInNaturalOrder) {
  {
    auto s = Open();
    for (int i = 1; i <= 3; ++i)
      ASSERT_FALSE(s->Insert("app", "c", {Doc({{"_id", Value::Int32(i)}, {"v", Value::Int32(i)}})}, true, nullptr));
    ASSERT_FALSE(s->Replace("app", "c", Doc({{"_id", Value::Int32(2)}}),
                            Doc({{"v", Value::String(std::string(5000, 'r'))}}), false, nullptr));
    ASSERT_FALSE(s->Delete("app", "c", Doc({{"_id", Value::Int32(1)}}), false, nullptr));
    ASSERT_FALSE(s->Insert("app", "c", {Doc({{"_id", Value::Int32(4)}})}, true, nullptr));
    ASSERT_FALSE(s->Insert("app", "gone", {Doc({{"_id", Value::Int32(1)}})}, true, nullptr));
    ASSERT_FALSE(s->DropCollection("app", "gone"));
  }
  auto s = Open();
  auto [docs, err] = s->Find("app", "c", FindRequest{});
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(Ids(docs), (std::vector<int64_t>{2, 3, 4}));
  EXPECT_EQ(Decoded(docs[0]).Get("v").s.size(), 5000u);
  auto [names, nerr] = s->ListCollections("app");
  EXPECT_EQ(names, (std::vector<std::string>{"c"}));
  auto [dbs, derr] = s->ListDatabases();
  EXPECT_EQ(dbs, (std::vector<std::string>{"app"}));
  // Natural order continues after the reopen.
  ASSERT_FALSE(s->Insert("app", "c", {Doc({{"_id", Value::Int32(0)}})}, true, nullptr));
  auto [again, aerr] = s->Find("app", "c", FindRequest{});
  EXPECT_EQ(Ids(again), (std::vector<int64_t>{2, 3, 4, 0}));
}

TEST_F(StoreTest, OneStorePerFolderInAProcess) {
  auto a = Open();
  auto [b, err] = Store::Open(dir_ + "/./data/");
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(a.get(), b.get());
}

TEST_F(StoreTest, AnotherProcessGetsAClearError) {
  auto s = Open();
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(fds[0]);
    auto [other, err] = Store::Open(dir_ + "/data");
    int code = err.Code();
    std::string text = err.Text();
    ssize_t w = write(fds[1], &code, sizeof code);
    w = write(fds[1], text.data(), text.size());
    (void)w;
    _exit(0);
  }
  close(fds[1]);
  int code = 0;
  ASSERT_EQ(read(fds[0], &code, sizeof code), ssize_t(sizeof code));
  char buf[512];
  ssize_t n = read(fds[0], buf, sizeof buf);
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  EXPECT_EQ(code, kLockBusy);
  EXPECT_NE(std::string(buf, size_t(std::max<ssize_t>(n, 0))).find("in use by another process"), std::string::npos);
}

TEST_F(StoreTest, RefusesBadNames) {
  auto s = Open();
  EXPECT_EQ(s->Insert("a.b", "c", {Doc({})}, true, nullptr).Code(), kInvalidNamespace);
  EXPECT_EQ(s->Insert("../x", "c", {Doc({})}, true, nullptr).Code(), kInvalidNamespace);
  EXPECT_EQ(s->Insert("a", "", {Doc({})}, true, nullptr).Code(), kInvalidNamespace);
  EXPECT_EQ(s->Insert("a", "x$y", {Doc({})}, true, nullptr).Code(), kInvalidNamespace);
  EXPECT_EQ(s->Insert("a", "c", {std::string("\x09\0\0\0\x10x\0\0\0", 9)}, true, nullptr).Code(), kBadValue);
}

// Forks a child that opens the store in `folder` and makes write(i) for i = 0, 1, ... , reporting on a
// pipe each value write answers (a negative answer stops the child); once `enough` values are reported the
// child is killed mid-stream. Gives the last value reported (every report before the kill is read).
int64_t KillMidStream(const std::string& folder, int64_t enough, const std::function<int64_t(Store&, int64_t)>& write) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  EXPECT_GE(pid, 0);
  if (pid == 0) {
    close(fds[0]);
    auto [s, err] = Store::Open(folder);
    if (err) _exit(2);
    for (int64_t i = 0;; ++i) {
      int64_t n = write(*s, i);
      if (n < 0) _exit(3);
      if (::write(fds[1], &n, sizeof n) != sizeof n) _exit(5);
    }
  }
  close(fds[1]);
  int64_t last = -1, v;
  pollfd p{fds[0], POLLIN, 0};
  while (last < enough && poll(&p, 1, -1) > 0 && read(fds[0], &v, sizeof v) == sizeof v) last = v;
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  while (read(fds[0], &v, sizeof v) == sizeof v) last = v;
  close(fds[0]);
  [&] {
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped on its own with status " << status;
    ASSERT_GE(last, 20) << "the writer made too little progress";
  }();
  return last;
}

// A child writes in a loop and reports each acknowledged write; it is killed mid-stream. Every
// acknowledged write must be there after the reopen, and every document must read whole.
TEST_F(StoreTest, CrashLosesNoAcknowledgedWrite) {
  int64_t last = KillMidStream(dir_ + "/data", 150, [](Store& s, int64_t i) {
    std::string doc = Doc({{"_id", Value::Int32(int32_t(i))}, {"payload", Value::String(std::string(100 + i % 700, 'p'))},
                           {"list", Value::Array({{"", Value::Int32(int32_t(i))}, {"", Value::String("m")}})}});
    if (s.Insert("crash", "docs", {doc}, true, nullptr)) return int64_t(-1);
    Fields set{{"$set", Value::Doc({{"n", Value::Int32(int32_t(i))}})}};
    if (s.Update("crash", "counter", Doc({{"_id", Value::String("c")}}), Doc(set), false, true, nullptr)) return int64_t(-1);
    return i;
  });
  if (HasFatalFailure()) return;

  auto s = Open();
  auto [docs, err] = s->Find("crash", "docs", FindRequest{});
  ASSERT_FALSE(err) << err.Text();
  ASSERT_GE(docs.size(), size_t(last + 1));
  for (int64_t i = 0; i <= last; ++i) {
    Value d = Decoded(docs[size_t(i)]);
    ASSERT_EQ(d.Get("_id").AsInt64(), i);
    ASSERT_EQ(d.Get("payload").s.size(), size_t(100 + i % 700));
    ASSERT_EQ(d.Get("list").Items().size(), 2u);
  }
  auto [counter, cerr] = s->Find("crash", "counter", FindRequest{});
  ASSERT_EQ(counter.size(), 1u);
  EXPECT_GE(Decoded(counter[0]).Get("n").AsInt64(), last);
}

// The same for units into collections not read in (the writer meets them just opened, and its units
// keep them so): every acknowledged unit is there whole after the kill, in both its collections, and
// the unique index answers for each of its rows.
TEST_F(StoreTest, CrashLosesNoAcknowledgedUnitIntoACollectionNotReadIn) {
  {
    auto s = Open();
    ASSERT_FALSE(s->CreateIndex("crash", "log", IndexDefinition{"", Doc({{"code", Value::Int32(1)}}), true}));
  }
  int64_t last = KillMidStream(dir_ + "/data", 150, [](Store& s, int64_t i) {
    const std::string row = Doc({{"_id", Value::Int64(i)}, {"code", Value::String("K" + std::to_string(i))},
                                 {"payload", Value::String(std::string(100 + i % 700, 'p'))}});
    const std::string mark = Doc({{"_id", Value::String("last")}, {"n", Value::Int64(i)}});
    const std::string copy = Doc({{"_id", Value::Int64(i)}});
    if (s.WriteUnit("crash", {{UnitOp::Kind::kSave, "log", row, {}}, {UnitOp::Kind::kSave, "marks", mark, {}},
                              {UnitOp::Kind::kSave, "copies", copy, {}}},
                    nullptr))
      return int64_t(-1);
    return i;
  });
  if (HasFatalFailure()) return;

  auto s = Open();
  auto [rows, err] = s->Find("crash", "log", FindRequest{});
  ASSERT_FALSE(err) << err.Text();
  auto [copies, cerr] = s->Find("crash", "copies", FindRequest{});
  ASSERT_FALSE(cerr) << cerr.Text();
  ASSERT_GE(rows.size(), size_t(last + 1));
  ASSERT_EQ(copies.size(), rows.size());  // all of a unit or none of it
  for (int64_t i = 0; i <= last; ++i) {
    Value d = Decoded(rows[size_t(i)]);
    ASSERT_EQ(d.Get("_id").AsInt64(), i);
    ASSERT_EQ(d.Get("payload").s.size(), size_t(100 + i % 700));
    ASSERT_EQ(Decoded(copies[size_t(i)]).Get("_id").AsInt64(), i);
    const std::string byCode = Doc({{"code", Value::String("K" + std::to_string(i))}});
    FindRequest req;
    req.filter = byCode;
    auto [found, ferr] = s->Find("crash", "log", req);
    ASSERT_FALSE(ferr) << ferr.Text();
    ASSERT_EQ(found.size(), 1u) << i;
  }
  auto [marks, merr] = s->Find("crash", "marks", FindRequest{});
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(Decoded(marks[0]).Get("n").AsInt64(), int64_t(rows.size()) - 1);
}

// The next number of the counter "seq" of db, drawn with or without waiting for the disk.
std::pair<int64_t, Error> Draw(Store& s, const std::string& db, bool sync) {
  const std::string filter = Doc({{"_id", Value::String("seq")}});
  const std::string update = Doc({{"$inc", Value::Doc({{"n", Value::Int32(1)}})}});
  FindAndModifyRequest req;
  req.filter = filter;
  req.update = update;
  req.upsert = true;
  req.return_new = true;
  req.sync = sync;
  auto [doc, err] = s.FindAndModify(db, "counters", req, nullptr);
  if (err || !doc) return {-1, err};
  return {Decoded(doc).Get("n").AsInt64(), Error()};
}

// A write without a sync is answered and seen at once; the next synced write (of the same database or
// of another) or the store's close keeps it across a reopen, and the counting goes on from it.
TEST_F(StoreTest, UnsyncedWritesAreSeenAtOnceAndKeptByTheNextSyncedWrite) {
  struct Case {
    const char* name;
    const char* synced_db;  // the database of the synced write after the draws; none: the store just closes
  };
  for (const Case& c : {Case{"same database", "app"}, Case{"another database", "other"}, Case{"close", nullptr}}) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir_ + "/data");
    {
      auto s = Open();
      for (int64_t want = 1; want <= 3; ++want) {
        auto [n, err] = Draw(*s, "app", false);
        ASSERT_FALSE(err) << err.Text();
        EXPECT_EQ(n, want);
      }
      auto [docs, err] = s->Find("app", "counters", FindRequest{});
      ASSERT_FALSE(err) << err.Text();
      ASSERT_EQ(docs.size(), 1u);
      EXPECT_EQ(Decoded(docs[0]).Get("n").AsInt64(), 3);
      if (c.synced_db) {
        ASSERT_FALSE(s->Insert(c.synced_db, "records", {Doc({{"_id", Value::Int32(3)}})}, true, nullptr));
      }
    }
    auto s = Open();
    auto [docs, err] = s->Find("app", "counters", FindRequest{});
    ASSERT_FALSE(err) << err.Text();
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(Decoded(docs[0]).Get("n").AsInt64(), 3);
    if (c.synced_db) {
      auto [records, rerr] = s->Find(c.synced_db, "records", FindRequest{});
      EXPECT_EQ(Ids(records), (std::vector<int64_t>{3}));
    }
    auto [next, nerr] = Draw(*s, "app", true);
    ASSERT_FALSE(nerr) << nerr.Text();
    EXPECT_EQ(next, 4);
  }
}

// A collection read in after a reopen (its first find no key serves) gets every stored document while
// other collections of the database are written meanwhile, and a write to it waits for the read-in and
// then lands: nothing written on either side is lost or seen twice.
TEST_F(StoreTest, AReadInGetsEveryDocumentWhileTheDatabaseGoesOnWriting) {
  constexpr int kDocs = 20000;
  {
    auto s = Open();
    std::vector<std::string> batch;
    for (int i = 0; i < kDocs; ++i) {
      batch.push_back(Doc({{"_id", Value::Int32(i)}, {"v", Value::Int32(i % 100)}, {"pad", Value::String(std::string(40, 'p'))}}));
      if (batch.size() == 500) {
        std::vector<std::string_view> views(batch.begin(), batch.end());
        ASSERT_FALSE(s->Insert("app", "big", views, true, nullptr));
        batch.clear();
      }
    }
  }
  auto s = Open();
  std::atomic<bool> started{false}, done{false};
  size_t found = 0;
  std::thread reader([&] {
    FindRequest req;
    const std::string filter = Doc({{"v", Value::Doc({{"$gte", Value::Int32(50)}})}});
    req.filter = filter;
    started = true;
    auto [docs, err] = s->Find("app", "big", req);
    EXPECT_FALSE(err) << err.Text();
    found = docs.size();
    done = true;
  });
  while (!started) std::this_thread::yield();
  int others = 0, mine = 0;
  while (!done || others == 0) {
    ASSERT_FALSE(s->Insert("app", "other", {Doc({{"_id", Value::Int32(++others)}})}, true, nullptr));
    if (others % 10 == 1) {
      ASSERT_FALSE(s->Insert("app", "big", {Doc({{"_id", Value::Int32(kDocs + ++mine)}, {"v", Value::Int32(1)}})}, true, nullptr));
    }
  }
  reader.join();
  EXPECT_GE(found, size_t(kDocs / 2));
  EXPECT_LE(found, size_t(kDocs / 2));
  auto [other, oerr] = s->Find("app", "other", FindRequest{});
  ASSERT_FALSE(oerr) << oerr.Text();
  EXPECT_EQ(other.size(), size_t(others));
  auto [big, berr] = s->Find("app", "big", FindRequest{});
  ASSERT_FALSE(berr) << berr.Text();
  EXPECT_EQ(big.size(), size_t(kDocs + mine));
  // And after a reopen, read in again, the same.
  s.reset();
  s = Open();
  auto [again, aerr] = s->Find("app", "big", FindRequest{});
  ASSERT_FALSE(aerr) << aerr.Text();
  EXPECT_EQ(again.size(), size_t(kDocs + mine));
}

// A file system of SQLite's that passes everything to the default one and counts the syncs of each
// database's log ("-wal" file) by the database's file name.
class SyncCounter {
 public:
  SyncCounter() {
    real_ = sqlite3_vfs_find(nullptr);
    vfs_ = *real_;
    vfs_.zName = "pxq-sync-counter";
    vfs_.szOsFile = int(sizeof(File)) + real_->szOsFile;
    vfs_.pAppData = this;
    vfs_.xOpen = Open;
    self_ = this;
    sqlite3_vfs_register(&vfs_, 1);
  }
  ~SyncCounter() {
    sqlite3_vfs_register(real_, 1);
    sqlite3_vfs_unregister(&vfs_);
    self_ = nullptr;
  }
  int LogSyncs(const std::string& db) {
    std::lock_guard<std::mutex> lk(mu_);
    return syncs_[db + ".db-wal"];
  }

 private:
  struct File {
    sqlite3_file base;
    sqlite3_file* real;
    std::string* name;
  };
  static sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }
  static int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* out) {
    File* file = reinterpret_cast<File*>(f);
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    file->base.pMethods = nullptr;
    int rc = self_->real_->xOpen(self_->real_, name, file->real, flags, out);
    if (rc != SQLITE_OK || !file->real->pMethods) return rc;
    std::string path = name ? name : "";
    file->name = new std::string(path.substr(path.find_last_of('/') + 1));
    self_->methods_ = *file->real->pMethods;
    self_->methods_.xClose = [](sqlite3_file* x) {
      delete reinterpret_cast<File*>(x)->name;
      return Real(x)->pMethods->xClose(Real(x));
    };
    self_->methods_.xRead = [](sqlite3_file* x, void* b, int n, sqlite3_int64 o) { return Real(x)->pMethods->xRead(Real(x), b, n, o); };
    self_->methods_.xWrite = [](sqlite3_file* x, const void* b, int n, sqlite3_int64 o) { return Real(x)->pMethods->xWrite(Real(x), b, n, o); };
    self_->methods_.xTruncate = [](sqlite3_file* x, sqlite3_int64 n) { return Real(x)->pMethods->xTruncate(Real(x), n); };
    self_->methods_.xSync = [](sqlite3_file* x, int flags) {
      {
        std::lock_guard<std::mutex> lk(self_->mu_);
        ++self_->syncs_[*reinterpret_cast<File*>(x)->name];
      }
      return Real(x)->pMethods->xSync(Real(x), flags);
    };
    self_->methods_.xFileSize = [](sqlite3_file* x, sqlite3_int64* n) { return Real(x)->pMethods->xFileSize(Real(x), n); };
    self_->methods_.xLock = [](sqlite3_file* x, int l) { return Real(x)->pMethods->xLock(Real(x), l); };
    self_->methods_.xUnlock = [](sqlite3_file* x, int l) { return Real(x)->pMethods->xUnlock(Real(x), l); };
    self_->methods_.xCheckReservedLock = [](sqlite3_file* x, int* r) { return Real(x)->pMethods->xCheckReservedLock(Real(x), r); };
    self_->methods_.xFileControl = [](sqlite3_file* x, int op, void* a) { return Real(x)->pMethods->xFileControl(Real(x), op, a); };
    self_->methods_.xSectorSize = [](sqlite3_file* x) { return Real(x)->pMethods->xSectorSize(Real(x)); };
    self_->methods_.xDeviceCharacteristics = [](sqlite3_file* x) { return Real(x)->pMethods->xDeviceCharacteristics(Real(x)); };
    self_->methods_.xShmMap = [](sqlite3_file* x, int p, int sz, int e, void volatile** m) { return Real(x)->pMethods->xShmMap(Real(x), p, sz, e, m); };
    self_->methods_.xShmLock = [](sqlite3_file* x, int o, int n, int fl) { return Real(x)->pMethods->xShmLock(Real(x), o, n, fl); };
    self_->methods_.xShmBarrier = [](sqlite3_file* x) { Real(x)->pMethods->xShmBarrier(Real(x)); };
    self_->methods_.xShmUnmap = [](sqlite3_file* x, int d) { return Real(x)->pMethods->xShmUnmap(Real(x), d); };
    self_->methods_.xFetch = [](sqlite3_file* x, sqlite3_int64 o, int n, void** p) { return Real(x)->pMethods->xFetch(Real(x), o, n, p); };
    self_->methods_.xUnfetch = [](sqlite3_file* x, sqlite3_int64 o, void* p) { return Real(x)->pMethods->xUnfetch(Real(x), o, p); };
    file->base.pMethods = &self_->methods_;
    return rc;
  }

  static inline SyncCounter* self_ = nullptr;
  sqlite3_vfs* real_ = nullptr;
  sqlite3_vfs vfs_{};
  sqlite3_io_methods methods_{};
  std::mutex mu_;
  std::map<std::string, int> syncs_;
};

// What reaches the disk when: an unsynced write syncs nothing; the next synced write of its database
// syncs that database's log once (covering both), and a synced write of another database syncs the
// log of the one holding unsynced writes as well as its own. A synced write after unsynced ones syncs
// again (the connection does not stay unsynced).
TEST_F(StoreTest, UnsyncedWritesReachTheDiskWithTheNextSyncedWrite) {
  SyncCounter counter;
  {
    auto s = Open();
    // Both databases, their collections and their logs exist before counting (making a collection is
    // a synced write of its own).
    ASSERT_FALSE(Draw(*s, "app", true).second);
    ASSERT_FALSE(s->Insert("app", "records", {Doc({{"_id", Value::Int32(0)}})}, true, nullptr));
    ASSERT_FALSE(s->Insert("other", "records", {Doc({{"_id", Value::Int32(0)}})}, true, nullptr));
    const int app0 = counter.LogSyncs("app"), other0 = counter.LogSyncs("other");
    ASSERT_GT(app0, 0) << "the counting file system does not see the store's files";

    ASSERT_FALSE(Draw(*s, "app", false).second);
    ASSERT_FALSE(Draw(*s, "app", false).second);
    EXPECT_EQ(counter.LogSyncs("app"), app0);
    ASSERT_FALSE(Draw(*s, "app", true).second);
    EXPECT_EQ(counter.LogSyncs("app"), app0 + 1);
    ASSERT_FALSE(s->Insert("app", "records", {Doc({{"_id", Value::Int32(1)}})}, true, nullptr));
    EXPECT_EQ(counter.LogSyncs("app"), app0 + 2);

    ASSERT_FALSE(Draw(*s, "app", false).second);
    EXPECT_EQ(counter.LogSyncs("app"), app0 + 2);
    ASSERT_FALSE(s->Insert("other", "records", {Doc({{"_id", Value::Int32(1)}})}, true, nullptr));
    EXPECT_EQ(counter.LogSyncs("app"), app0 + 3);
    EXPECT_EQ(counter.LogSyncs("other"), other0 + 1);
    // Nothing unsynced is left: the next synced write of another database syncs only its own log.
    ASSERT_FALSE(s->Insert("other", "records", {Doc({{"_id", Value::Int32(2)}})}, true, nullptr));
    EXPECT_EQ(counter.LogSyncs("app"), app0 + 3);
    EXPECT_EQ(counter.LogSyncs("other"), other0 + 2);
  }
}

// A child draws numbers without a sync and reports each answer; it is killed mid-stream. A process
// crash loses no answered draw (only a power loss may lose those since the last synced write).
TEST_F(StoreTest, CrashLosesNoAnsweredUnsyncedWrite) {
  int64_t last = KillMidStream(dir_ + "/data", 300, [](Store& s, int64_t) { return Draw(s, "crash", false).first; });
  if (HasFatalFailure()) return;

  auto s = Open();
  auto [docs, err] = s->Find("crash", "counters", FindRequest{});
  ASSERT_FALSE(err) << err.Text();
  ASSERT_EQ(docs.size(), 1u);
  EXPECT_GE(Decoded(docs[0]).Get("n").AsInt64(), last);
}

// Writers insert pairs of documents in one call; every read must see whole pairs, and counts
// never go down.
TEST_F(StoreTest, ReadersSeeConsistentSnapshots) {
  auto s = Open();
  constexpr int kWriters = 3, kPairs = 60;
  std::atomic<bool> done{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w)
    threads.emplace_back([&, w] {
      for (int k = 0; k < kPairs; ++k) {
        std::vector<std::string> pair = {Doc({{"w", Value::Int32(w)}, {"k", Value::Int32(k)}}),
                                         Doc({{"w", Value::Int32(w)}, {"k", Value::Int32(k)}})};
        if (s->Insert("conc", "c", {pair[0], pair[1]}, true, nullptr)) ++bad;
      }
    });
  for (int r = 0; r < 3; ++r)
    threads.emplace_back([&] {
      size_t seen = 0;
      while (!done) {
        auto [docs, err] = s->Find("conc", "c", FindRequest{});
        if (err || docs.size() % 2 != 0 || docs.size() < seen) ++bad;
        seen = docs.size();
      }
    });
  for (int w = 0; w < kWriters; ++w) threads[size_t(w)].join();
  done = true;
  for (size_t t = kWriters; t < threads.size(); ++t) threads[t].join();
  EXPECT_EQ(bad.load(), 0);
  auto [n, err] = s->Count("conc", "c", std::string_view());
  EXPECT_EQ(n, kWriters * kPairs * 2);
}

}  // namespace
}  // namespace docstore
