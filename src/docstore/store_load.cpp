// Reading a collection in (Store::Impl::EnsureLoaded): its documents and _id table read from SQLite on
// several connections at once, its indexes read from their rows or built, behind the first read for a
// large collection on a thread of its own that holds the writer lock (BuildBehind), and a collection from
// an older file given its keys on disk. EnsureLoaded takes the writer lock itself unless its caller holds
// it; the threads it starts are joined when the store closes.

#include "docstore/store_impl.h"

namespace docstore {

namespace {

// The slot of the document seq in a collection whose seqs are seqs (natural order); seqs.size() when none has it.
size_t SlotOfSeq(const std::vector<int64_t>& seqs, int64_t seq) {
  // The binary search needs seqs ascending, which holds because LoadCollection fills the slots in
  // the order of seq. With seqs {3, 7, 9}, seq 7 gives slot 1 and seq 8 gives 3, the size, as
  // lower_bound stops at 9.
  auto at = std::lower_bound(seqs.begin(), seqs.end(), seq);
  return at != seqs.end() && *at == seq ? size_t(at - seqs.begin()) : seqs.size();
}

}  // namespace

// Runs task(0) on the calling thread and the others on threads of their own, and returns once all
// have ended. An index whose thread cannot be started runs here before task(0), never after it: in
// LoadCollection task 0 waits for what the others produce and would wait for ever.
void RunTogether(size_t n, const std::function<void(size_t)>& task) {
  std::vector<std::exception_ptr> thrown(n);
  // An exception leaving a thread's function would end the process, so each is kept in its task's
  // own element, which needs no lock.
  auto guarded = [&](size_t k) {
    try {
      task(k);
    } catch (...) {
      thrown[k] = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  std::vector<size_t> here;
  threads.reserve(n);
  for (size_t k = 1; k < n; ++k) {
    try {
      threads.emplace_back(guarded, k);
    } catch (const std::system_error&) {
      here.push_back(k);
    }
  }
  for (size_t k : here) guarded(k);
  if (n) guarded(0);
  // Joined before anything is rethrown, since the tasks use this frame and the caller's by
  // reference. Of several exceptions the one with the lowest index is passed on.
  for (std::thread& t : threads) t.join();
  for (const std::exception_ptr& e : thrown)
    if (e) std::rethrow_exception(e);
}

// Once loaded is set, a reader returns without a lock, though the indexes may still be pending. A
// caller holding the writer lock gets them finished first, or the error that stopped them.
Error Store::Impl::EnsureLoaded(Db& db, Coll& c, bool writer_held) {
  if (c.loaded.load(std::memory_order_acquire)) return writer_held ? BuildPendingIndexes(db, c) : Error();
  std::unique_lock<std::mutex> writer(c.writer, std::defer_lock);
  if (!writer_held) writer.lock();
  if (c.dropped) return Error();
  // Asked again under the lock, as another thread may have loaded the collection while this one
  // waited.
  if (c.loaded.load(std::memory_order_acquire)) return writer_held ? BuildPendingIndexes(db, c) : Error();
  bool behind = false;
  {
    // With the writer lock held nothing changes c meanwhile, so a connection of its own reads what
    // the database's connection would: the database's lock stays free for the other collections.
    // Where that connection cannot be opened the database's own reads, under its lock.
    ReadInConnection reading(db);
    sqlite3* from = reading.from;
    std::unique_lock<std::shared_mutex> w(c.rw);
    c.slots.clear();
    c.by_id.clear();
    c.live = 0;
    std::vector<sqlite3*> conns;
    Error e = LoadCollection(db, from, c, &conns);
    // Indexes are left for later only for a reader, when there are at least kRowsPerPart documents
    // and the reading has a connection of its own. A writer needs them at once.
    behind = !e && !writer_held && !c.indexes.empty() && c.slots.size() >= size_t(kRowsPerPart) && from != db.sql;
    if (!e && !behind) e = LoadIndexes(db, conns, c);
    // Nothing half read stays in memory, and loaded stays false, so the next call starts over.
    if (e) {
      for (auto& ix : c.indexes) ix->entries.clear();
      c.slots.clear();
      c.by_id.clear();
      c.live = 0;
      return e;
    }
    if (!behind) CheckKeyTable(from, c);
    c.seq_known = true;
    // Stored before loaded: whoever sees loaded set through its acquire load also sees that the
    // indexes are pending.
    c.indexes_pending.store(behind, std::memory_order_release);
    c.loaded.store(true, std::memory_order_release);
  }
  if (behind) {
    // The writer lock is still held here. A started thread waits for it until this function
    // returns, while a build in place relies on it.
    BuildBehind(db, c);
    return Error();
  }
  // Comes after the block above, which has given back c.rw and the reading connection before
  // anything is written.
  KeepKeysOnDisk(db, c);
  return Error();
}

// Compares the number of rows in the key table with the number of live documents: 998 rows for
// 1000 documents mark it unsound, as does a table that cannot be read. It only sets the flag;
// KeepKeysOnDisk acts on it by writing the table anew.
void Store::Impl::CheckKeyTable(sqlite3* from, Coll& c) {
  if (!c.keyed) return;
  sqlite3_stmt* st = nullptr;
  std::string q = "SELECT count(*) FROM k" + std::to_string(c.id);
  if (sqlite3_prepare_v2(from, q.c_str(), -1, &st, nullptr) == SQLITE_OK) {
    Stmt guard{st};
    c.keys_unsound = sqlite3_step(st) != SQLITE_ROW || sqlite3_column_int64(st, 0) != int64_t(c.live);
  } else {
    c.keys_unsound = true;
  }
}

// The caller holds c.writer, so there is one builder at a time. A failure is remembered and
// returned by later calls without another try, and the indexes then stay pending.
Error Store::Impl::BuildPendingIndexes(Db& db, Coll& c) {
  if (!c.indexes_pending.load(std::memory_order_acquire)) return Error();
  if (c.index_failure) return c.index_failure;
  {
    ReadInConnection reading(db);
    sqlite3* from = reading.from;
    std::vector<sqlite3*> conns = LoadingConnections(db, from, LoadThreads());
    // No read looks at an index while it is pending, and no write runs: the entries are the builder's.
    if (Error e = LoadIndexes(db, conns, c)) {
      for (auto& ix : c.indexes) ix->entries.clear();
      // The error is written before the flag is released, so a thread that sees index_failed with
      // an acquire load can read index_failure.
      c.index_failure = e;
      c.index_failed.store(true, std::memory_order_release);
      return e;
    }
    CheckKeyTable(from, c);
  }
  KeepKeysOnDisk(db, c);
  // Cleared last, when entries and index fields are final, because from here on reads may use the
  // indexes.
  c.indexes_pending.store(false, std::memory_order_release);
  return Error();
}

// The thread needs shared ownership of db and c, so that both outlive a drop. It is taken from the
// maps, and only if they still hold these very objects. Without it, or when no thread can be
// started, the indexes are built here before returning.
void Store::Impl::BuildBehind(Db& db, Coll& c) {
  std::shared_ptr<Db> dbp;
  std::shared_ptr<Coll> cp;
  {
    std::shared_lock<std::shared_mutex> rk(mu);
    if (auto it = dbs.find(db.name); it != dbs.end() && it->second.get() == &db) dbp = it->second;
  }
  if (dbp) {
    std::shared_lock<std::shared_mutex> rk(db.meta_mu);
    if (auto it = db.colls.find(c.name); it != db.colls.end() && it->second.get() == &c) cp = it->second;
  }
  if (cp) {
    std::lock_guard<std::mutex> lk(builders_mu);
    try {
      builders.emplace_back([this, dbp, cp] {
        std::lock_guard<std::mutex> w(cp->writer);
        // The collection may have been dropped between the load and the moment this thread got the
        // lock.
        if (cp->dropped) return;
        try {
          (void)BuildPendingIndexes(*dbp, *cp);
        } catch (const std::exception& x) {
          cp->index_failure = Error(kInternalError, std::string("docstore: the indexes could not be built: ") + x.what());
          cp->index_failed.store(true, std::memory_order_release);
        }
      });
      return;
    } catch (const std::system_error&) {
    }
  }
  (void)BuildPendingIndexes(db, c);
}

// Opened at first use and kept in db.load_sql. A failed open is remembered too, so later calls
// return null at once.
sqlite3* Store::Impl::LoadingConnection(Db& db) {
  if (db.load_sql || db.load_sql_failed) return db.load_sql;
  sqlite3* conn = nullptr;
  // NOMUTEX leaves out SQLite's own locking, so no two threads may use this connection at the same
  // time.
  if (sqlite3_open_v2(db.path.c_str(), &conn, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    // A failed open can still hand back a handle that has to be closed; closing null does nothing.
    sqlite3_close_v2(conn);
    db.load_sql_failed = true;
    return nullptr;
  }
  sqlite3_busy_timeout(conn, 5000);
  db.load_sql = conn;
  return conn;
}

// Returns first and up to want - 1 further connections, which db.load_more keeps for later loads.
// With want 4 and one kept, two more are opened and four returned. When an open fails the result
// is shorter, and when first is not db.load_sql it is first alone.
std::vector<sqlite3*> Store::Impl::LoadingConnections(Db& db, sqlite3* first, size_t want) {
  std::vector<sqlite3*> out{first};
  if (first != db.load_sql) return out;
  while (db.load_more.size() + 1 < want && !db.load_more_failed) {
    sqlite3* conn = nullptr;
    if (sqlite3_open_v2(db.path.c_str(), &conn, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
      sqlite3_close_v2(conn);
      db.load_more_failed = true;
      break;
    }
    sqlite3_busy_timeout(conn, 5000);
    db.load_more.push_back(conn);
  }
  for (size_t k = 0; k + 1 < want && k < db.load_more.size(); ++k) out.push_back(db.load_more[k]);
  return out;
}

// Brings the tables on disk in line with what is in memory, all in one transaction. A failure is
// not reported: the collection in memory works without it, and the flags that asked for the work
// stay set.
void Store::Impl::KeepKeysOnDisk(Db& db, Coll& c) {
  bool needed = !c.keyed || c.keys_unsound;
  for (const auto& ix : c.indexes)
    needed = needed || !ix->keyed || ix->table_unsound || ix->multikey != ix->stored_multikey;
  if (!needed) return;
  // Indexes switched to keyed inside the transaction, so that the switch can be undone in memory
  // if it fails.
  std::vector<std::shared_ptr<Index>> turned;
  Error e = Transaction(db, [&]() -> Error {
    if (!c.keyed || c.keys_unsound) {
      const std::string table = "k" + std::to_string(c.id);
      // These statements belong to the table about to be dropped. They are set to null so that
      // none is used or finalized again.
      sqlite3_finalize(c.key_ins);
      sqlite3_finalize(c.key_del);
      sqlite3_finalize(c.key_get);
      sqlite3_finalize(c.key_ins_many);
      c.key_ins = c.key_del = c.key_get = c.key_ins_many = nullptr;
      if (Error x = Exec(db.sql, ("DROP TABLE IF EXISTS " + table).c_str())) return x;
      // The primary key makes a second document with the same key fail its insert, which ends the
      // work with an error.
      if (Error x = Exec(db.sql, ("CREATE TABLE " + table + "(k BLOB PRIMARY KEY, seq INTEGER NOT NULL) WITHOUT ROWID").c_str()))
        return x;
      sqlite3_stmt* st = nullptr;
      if (sqlite3_prepare_v2(db.sql, ("INSERT INTO " + table + "(k, seq) VALUES(?, ?)").c_str(), -1, &st, nullptr) != SQLITE_OK)
        return SqlError(db.sql, "keys");
      Stmt guard{st};
      for (const DocPtr& d : c.slots) {
        if (!d) continue;
        sqlite3_reset(st);
        // SQLITE_STATIC makes no copy: the key has to stay in place until the step is done, and
        // c.slots keeps it alive.
        sqlite3_bind_blob(st, 1, d->key.data(), int(d->key.size()), SQLITE_STATIC);
        sqlite3_bind_int64(st, 2, d->seq);
        if (sqlite3_step(st) != SQLITE_DONE) return SqlError(db.sql, "keys");
      }
    }
    for (const auto& ix : c.indexes) {
      if (!ix->keyed || ix->table_unsound) {
        ix->Finalize();
        if (Error x = Exec(db.sql, ("DROP TABLE IF EXISTS " + ix->table).c_str())) return x;
        if (!ix->keyed) turned.push_back(ix);
        ix->keyed = true;
        if (Error x = CreateKeyedIndexTable(db.sql, *ix)) return x;
        if (Error x = IndexRowsOfDocuments(db.sql, db.name + "." + c.name, *ix, c.slots)) return x;
      }
      if (ix->multikey != ix->stored_multikey)
        if (Error x = StoreIndexDefinition(db.sql, *ix, ix->multikey)) return x;
    }
    return Error();
  });
  std::lock_guard<std::mutex> sql(db.sql_mu);
  if (e) {
    for (const auto& ix : turned) {
      ix->Finalize();
      ix->keyed = false;
      ix->table = "x" + std::to_string(ix->id);
    }
    return;
  }
  // Set only after the transaction has succeeded, so the flags never claim more than the disk
  // holds.
  c.keyed = true;
  c.keys_unsound = false;
  for (const auto& ix : c.indexes) {
    ix->stored_multikey = ix->multikey;
    ix->table_unsound = false;
  }
}

// Fills ix from a table whose rows come in no set order, hence a search by seq for each row. The
// table counts as sound when every row belongs to a document, every key that is present decodes,
// and every live document has a row. Otherwise the entries are built from the documents and the
// table is marked for rewriting.
Error Store::Impl::LoadKeyedIndex(Db& db, sqlite3* from, Coll& c, Index& ix, const std::vector<int64_t>& seqs) {
  sqlite3_stmt* st = nullptr;
  std::string sql = "SELECT seq, k FROM " + ix.table;
  if (sqlite3_prepare_v2(from, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return SqlError(from, "index load");
  Stmt guard{st};
  int rc;
  size_t documents = 0;
  bool sound = true;
  std::vector<char> seen(c.slots.size(), 0);
  KeyTuple key;
  bool from_documents = false;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    int64_t seq = sqlite3_column_int64(st, 0);
    const size_t slot = SlotOfSeq(seqs, seq);
    const char* p = static_cast<const char*>(sqlite3_column_blob(st, 1));
    const size_t n = size_t(sqlite3_column_bytes(st, 1));
    if (slot == seqs.size() || (n && DecodeKey(std::string_view(p ? p : "", n), ix.paths.size(), &key))) {
      sound = false;
      break;
    }
    if (!seen[slot]) {
      seen[slot] = 1;
      ++documents;
    }
    // An empty k says the key has to be taken from the document. The remaining rows are still read
    // for the soundness check, but no longer inserted.
    if (!n) {
      from_documents = true;
    } else if (!from_documents) {
      ix.entries.Insert(EntryKeyOf(key), uint32_t(slot));
    }
  }
  // After a break rc is still SQLITE_ROW, which is no read error, so rc counts only while the
  // table is sound.
  if (sound && rc != SQLITE_DONE) return SqlError(from, "index load");
  // Documents are counted once however many rows they have: rows for seqs 1, 1 and 3 make two, so
  // with three live documents the table is refused.
  if (sound && documents == c.live) {
    if (!from_documents) return Error();
    ix.entries.clear();
    if (Error e = BuildEntries(db.name + "." + c.name, ix, c.slots)) return e;
    return Error();
  }
  ix.entries.clear();
  ix.multikey = false;
  ix.table_unsound = true;
  return BuildEntries(db.name + "." + c.name, ix, c.slots);
}

// Finds the next free seq without loading the documents. A highest seq of 41 gives 42, and an
// empty table's NULL reads as 0 and gives 1; a higher next_seq already in memory is kept.
Error Store::Impl::KnowNextSeq(Db& db, Coll& c) {
  if (c.seq_known) return Error();
  std::lock_guard<std::mutex> sql(db.sql_mu);
  sqlite3_stmt* st = nullptr;
  std::string q = "SELECT max(seq) FROM " + c.table;
  if (sqlite3_prepare_v2(db.sql, q.c_str(), -1, &st, nullptr) != SQLITE_OK) return SqlError(db.sql, "read");
  Stmt guard{st};
  if (sqlite3_step(st) != SQLITE_ROW) return SqlError(db.sql, "read");
  c.next_seq = std::max<int64_t>(c.next_seq, sqlite3_column_int64(st, 0) + 1);
  c.seq_known = true;
  return Error();
}

// Reads the table of an index that is not keyed. Rows and seqs both ascend, so one position moves
// through seqs alongside the rows. Unsound rows need no mark here, since KeepKeysOnDisk replaces
// the table of every index that is not keyed.
Error Store::Impl::LoadIndex(Db& db, sqlite3* from, Coll& c, Index& ix, const std::vector<int64_t>& seqs) {
  sqlite3_stmt* st = nullptr;
  std::string sql = "SELECT seq, k FROM " + ix.table + " ORDER BY seq";
  if (sqlite3_prepare_v2(from, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return SqlError(from, "index load");
  Stmt guard{st};
  int rc;
  size_t at = 0, documents = 0;
  bool sound = true;
  KeyTuple key;
  Value first_value;
  int64_t last = INT64_MIN;
  ix.multikey = false;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    int64_t seq = sqlite3_column_int64(st, 0);
    while (at < seqs.size() && seqs[at] < seq) ++at;
    const char* p = static_cast<const char*>(sqlite3_column_blob(st, 1));
    if (at == seqs.size() || seqs[at] != seq ||
        DecodeKey(std::string_view(p ? p : "", size_t(sqlite3_column_bytes(st, 1))), ix.paths.size(), &key)) {
      sound = false;
      break;
    }
    // The first row of a document sets the value its other rows are compared with. Rows (5, "a")
    // and (5, "b") make the index multikey; two rows with equal first values do not.
    if (seq != last) {
      ++documents;
      first_value = key[0];
    } else if (SortOrder::CompareKeys(key[0], first_value) != 0) {
      ix.multikey = true;
    }
    last = seq;
    ix.entries.Insert(EntryKeyOf(key), uint32_t(at));
  }
  if (sound && rc != SQLITE_DONE) return SqlError(from, "index load");
  if (sound && documents == c.live) return Error();
  ix.entries.clear();
  ix.multikey = false;
  return BuildEntries(db.name + "." + c.name, ix, c.slots);
}

// Fills the empty c.slots and c.by_id in the order of seq, and leaves in conns the connections it
// used, for LoadIndexes to use again.
Error Store::Impl::LoadCollection(Db& db, sqlite3* from, Coll& c, std::vector<sqlite3*>* conns) {
  *conns = {from};
  int64_t lo = 0, hi = 0;
  {
    sqlite3_stmt* st = nullptr;
    std::string q = "SELECT min(seq), max(seq) FROM " + c.table;
    if (sqlite3_prepare_v2(from, q.c_str(), -1, &st, nullptr) != SQLITE_OK) return SqlError(from, "load");
    Stmt guard{st};
    if (sqlite3_step(st) != SQLITE_ROW) return SqlError(from, "load");
    // min and max over an empty table still give one row, holding NULL; the collection then stays
    // empty.
    if (sqlite3_column_type(st, 0) == SQLITE_NULL) return Error();
    lo = sqlite3_column_int64(st, 0);
    hi = sqlite3_column_int64(st, 1);
  }
  const int64_t span = hi - lo + 1;
  const std::string ns = db.name + "." + c.name;
  // Room for every seq of the range (given back below where many of them are gone).
  const size_t room = size_t(std::min<int64_t>(span, int64_t(1) << 26));
  c.slots.reserve(room);
  c.by_id.reserve(room);
  // Runs on one thread, chunk by chunk in order, so slot order is seq order. Emptying the chunk
  // gives its memory back early.
  auto take = [&](ReadChunk& chunk) {
    for (size_t k = 0; k < chunk.docs.size(); ++k) {
      c.slots.push_back(std::move(chunk.docs[k]));
      c.by_id.PutPlaced(chunk.hashes[k], c.slots.size() - 1);
    }
    chunk = {};
  };
  // Readers are counted by the range of seqs, not by the documents left in it.
  const size_t readers = size_t(std::clamp<int64_t>(span / kRowsPerPart, 1, int64_t(LoadThreads())));
  if (readers > 1) *conns = LoadingConnections(db, from, readers);
  if (conns->size() == 1) {
    ReadChunk all;
    if (Error e = ReadDocuments(from, c.table, ns, lo, hi + 1, &all)) return e;
    take(all);
  } else {
    // Chunks in the order of seq, a few for each reader, taken by the readers in order.
    const size_t chunks = conns->size() * 4;
    std::vector<ReadChunk> read(chunks);
    std::vector<Error> failed(chunks);
    std::vector<char> ready(chunks, 0);
    std::mutex mu;
    std::condition_variable cv;
    std::atomic<size_t> next{0};
    std::atomic<bool> stop{false};
    Error first;
    // Task 0 puts finished chunks in place while task k reads through connection k - 1, so no
    // connection is shared.
    RunTogether(conns->size() + 1, [&](size_t k) {
      if (k == 0) {
        for (size_t i = 0; i < chunks; ++i) {
          std::unique_lock<std::mutex> lk(mu);
          cv.wait(lk, [&] { return ready[i] != 0; });
          lk.unlock();
          if (failed[i]) {
            first = failed[i];
            // Readers then mark the chunks they still take as stopped without reading them. The
            // error kept in first is the real one, as stop is set only after it.
            stop = true;
            return;
          }
          take(read[i]);
        }
        return;
      }
      for (size_t i; (i = next.fetch_add(1)) < chunks;) {
        // The product can exceed 64 bits, hence the wider type. With lo 1, span 1000 and 8 chunks,
        // chunk 2 covers 251 up to but not including 376, where chunk 3 begins; the last one ends
        // at hi + 1.
        const int64_t a = lo + int64_t(static_cast<__int128>(span) * int64_t(i) / int64_t(chunks));
        const int64_t b = lo + int64_t(static_cast<__int128>(span) * int64_t(i + 1) / int64_t(chunks));
        Error e;
        // An exception has to become this chunk's error: if ready[i] were never set, task 0 would
        // wait for ever.
        try {
          e = stop ? Error(kInternalError, "stopped") : ReadDocuments((*conns)[k - 1], c.table, ns, a, b, &read[i]);
        } catch (const std::exception& x) {
          e = Error(kInternalError, std::string("docstore: reading ") + ns + " in failed: " + x.what());
        }
        std::lock_guard<std::mutex> lk(mu);
        failed[i] = std::move(e);
        ready[i] = 1;
        cv.notify_all();
      }
    });
    if (first) return first;
  }
  if (c.slots.size() < room / 2) {
    c.slots.shrink_to_fit();
    c.by_id.rehash(0);
  }
  c.live = c.slots.size();
  c.next_seq = std::max(c.next_seq, hi + 1);
  return Error();
}

// Reads the seqs from from_seq up to but not including to_seq. Keys and hashes are worked out
// here, on the reader's thread, which leaves only the placing to the single thread that fills the
// slots.
Error Store::Impl::ReadDocuments(sqlite3* from, const std::string& table, const std::string& ns, int64_t from_seq,
                           int64_t to_seq, ReadChunk* out) {
  sqlite3_stmt* st = nullptr;
  std::string sql = "SELECT seq, doc FROM " + table + " WHERE seq >= ? AND seq < ? ORDER BY seq";
  if (sqlite3_prepare_v2(from, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return SqlError(from, "load");
  Stmt guard{st};
  sqlite3_bind_int64(st, 1, from_seq);
  sqlite3_bind_int64(st, 2, to_seq);
  out->docs.reserve(size_t(std::min<int64_t>(to_seq - from_seq, 1 << 20)));
  out->hashes.reserve(out->docs.capacity());
  int rc;
  Value id;
  static const std::vector<std::string> kId{"_id"};
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    // SQLite returns a null pointer for an empty blob, so an empty string stands in for it.
    const char* p = static_cast<const char*>(sqlite3_column_blob(st, 1));
    const int n = sqlite3_column_bytes(st, 1);
    std::shared_ptr<StoredDoc> d = OwnStored(std::string_view(p ? p : "", size_t(n)));
    d->seq = sqlite3_column_int64(st, 0);
    if (Error e = DecodeFields(d->Bytes(), kId, &id)) return Damaged(ns, e);
    d->key = IndexKey(id.Get("_id"));
    out->hashes.push_back(IdTable::HashOf(d->key));
    out->docs.push_back(std::move(d));
  }
  if (rc != SQLITE_DONE) return SqlError(from, "load");
  return Error();
}

// Needs every slot filled, which holds right after a load and while indexes are pending, when no
// write runs.
Error Store::Impl::LoadIndexes(Db& db, const std::vector<sqlite3*>& conns, Coll& c) {
  if (c.indexes.empty()) return Error();
  std::vector<int64_t> seqs(c.slots.size());
  for (size_t k = 0; k < c.slots.size(); ++k) seqs[k] = c.slots[k]->seq;
  std::vector<Error> failed(c.indexes.size());
  auto index = [&](size_t i, sqlite3* from) {
    Index& ix = *c.indexes[i];
    failed[i] = ix.keyed ? LoadKeyedIndex(db, from, c, ix, seqs) : LoadIndex(db, from, c, ix, seqs);
  };
  // In turn, the first failure ends the work. Side by side, every index is tried and the error of
  // the lowest one returned; each task has its own connection and each index its own element of
  // failed.
  if (conns.size() < 2 || c.indexes.size() < 2 || c.slots.size() < size_t(kRowsPerPart)) {
    for (size_t i = 0; i < c.indexes.size(); ++i) {
      index(i, conns[0]);
      if (failed[i]) return failed[i];
    }
    return Error();
  }
  std::atomic<size_t> next{0};
  RunTogether(std::min(conns.size(), c.indexes.size()), [&](size_t k) {
    for (size_t i; (i = next.fetch_add(1)) < c.indexes.size();) index(i, conns[k]);
  });
  for (const Error& e : failed)
    if (e) return e;
  return Error();
}

}  // namespace docstore
