// Committing the changes of a write (Change, Commit): unique keys checked, the rows and index rows
// written in one SQLite transaction (Transaction, which leaves the sync of its commit to UnsyncedCommits
// where asked), then the collection's slots, _id table and index entries changed under its rw lock held
// exclusively. The caller holds the collection's writer lock throughout; the write stamps advance here.

#include "docstore/store_impl.h"

namespace docstore {

std::atomic<uint64_t> g_write_stamps{0};

namespace {

// Forces the write-ahead log of db to disk when it holds unsynced commits. The log is appended in
// order, so one sync makes every commit written before it durable.
void SyncUnsynced(Db& db) {
  std::lock_guard<std::mutex> lk(db.sql_mu);
  if (!db.unsynced) return;
  sqlite3_file* log = nullptr;
  if (sqlite3_file_control(db.sql, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) == SQLITE_OK && log && log->pMethods &&
      log->pMethods->xSync(log, SQLITE_SYNC_NORMAL) != SQLITE_OK)
    return;  // still unsynced: tried again before the next synced commit
  db.unsynced = false;
  db.lazy->Remove(&db);
}

}  // namespace

Error Transaction(Db& db, const std::function<Error()>& body, bool sync) {
  const bool lazy = !sync && db.full_sync;
  if (!lazy && db.full_sync && db.lazy->count.load(std::memory_order_acquire) > 0)
    for (Db* other : db.lazy->Others(&db)) SyncUnsynced(*other);
  std::lock_guard<std::mutex> lk(db.sql_mu);
  // The connection keeps the mode of its last transaction; nothing is written when it cannot change.
  if (db.full_sync && lazy != db.lazy_mode) {
    if (Error e = Exec(db.sql, lazy ? "PRAGMA synchronous=NORMAL" : "PRAGMA synchronous=FULL")) return e;
    db.lazy_mode = lazy;
  }
  if (Error e = Exec(db.sql, "BEGIN IMMEDIATE")) return e;
  Error e = body();
  if (e) {
    Exec(db.sql, "ROLLBACK");
    return e;
  }
  if (Error c = Exec(db.sql, "COMMIT")) {
    Exec(db.sql, "ROLLBACK");
    return c;
  }
  if (lazy) {
    db.unsynced = true;
    db.lazy->Add(&db);
  } else if (db.unsynced) {
    db.unsynced = false;  // this commit's sync covered the earlier ones
    db.lazy->Remove(&db);
  }
  return Error();
}

namespace {

void Compact(Coll& c) {
  if (c.slots.size() < 64 || c.live * 2 > c.slots.size()) return;
  std::vector<DocPtr> kept;
  kept.reserve(c.live);
  // The entries of the indexes name slots: each takes its document's new one (in the same order).
  std::vector<uint32_t> moved(c.indexes.empty() ? 0 : c.slots.size());
  for (size_t k = 0; k < c.slots.size(); ++k)
    if (c.slots[k]) {
      if (!moved.empty()) moved[k] = uint32_t(kept.size());
      kept.push_back(std::move(c.slots[k]));
    }
  for (auto& ix : c.indexes) ix->entries.MapRefs([&](uint32_t slot) { return moved[slot]; });
  c.slots = std::move(kept);
  c.by_id.clear();
  for (size_t k = 0; k < c.slots.size(); ++k) c.by_id[c.slots[k]->key] = k;
}

}  // namespace

void Store::Impl::ApplyInsert(Coll& c, DocPtr d) {
  c.by_id[d->key] = c.slots.size();
  c.slots.push_back(std::move(d));
  ++c.live;
}

void Store::Impl::ApplyReplace(Coll& c, DocPtr d) {
  auto it = c.by_id.find(d->key);
  if (it != c.by_id.end()) c.slots[it->second] = std::move(d);
}

void Store::Impl::ApplyDelete(Coll& c, std::string_view key) {
  auto it = c.by_id.find(key);
  if (it == c.by_id.end()) return;
  c.slots[it->second] = nullptr;
  c.by_id.erase(it);
  --c.live;
  Compact(c);
}

std::vector<std::string> IndexedTops(const Coll& c) {
  std::vector<std::string> tops;
  for (const auto& ix : c.indexes)
    for (const std::string& t : ix->top)
      if (std::find(tops.begin(), tops.end(), t) == tops.end()) tops.push_back(t);
  return tops;
}

Error DocIndexKeys(const Coll& c, const std::vector<std::string>& tops, const StoredDoc& d, Value* view,
                   std::pmr::vector<KeyList>* keys) {
  keys->assign(c.indexes.size(), {});
  if (c.indexes.empty()) return Error();
  if (Error e = DecodeFields(d.Bytes(), tops, view)) return Damaged("the store", e);
  for (size_t i = 0; i < c.indexes.size(); ++i)
    if (Error e = EntryKeys(*c.indexes[i], *view, &(*keys)[i])) return e;
  return Error();
}

namespace {

// Whether a stored document other than seq (and not among the documents leaving) holds key in ix, for a
// collection not read in: the documents the keyed table names for the key's first value, their keys
// worked out from them.
Error StoredKeyTaken(Db& db, Coll& c, Index& ix, const KeyTuple& key, int64_t seq,
                     const std::unordered_set<int64_t>& leaving, bool* taken) {
  *taken = false;
  std::lock_guard<std::mutex> sql(db.sql_mu);
  std::vector<int64_t> seqs;
  if (Error e = IndexRowsOfValue(db.sql, ix, key[0], &seqs)) return e;
  std::sort(seqs.begin(), seqs.end());
  seqs.erase(std::unique(seqs.begin(), seqs.end()), seqs.end());
  Value view;
  KeyList keys;
  for (size_t k = 0; k < seqs.size() && !*taken; ++k) {
    if (seqs[k] == seq || leaving.count(seqs[k])) continue;
    DocPtr d;
    if (Error e = StoredDocOfSeq(db, c, seqs[k], &d)) return e;
    if (!d) continue;
    if (Error e = DecodeFields(d->Bytes(), ix.top, &view)) return Damaged(db.name + "." + c.name, e);
    if (Error e = EntryKeys(ix, view, &keys)) return e;
    *taken = std::any_of(keys.begin(), keys.end(), [&](const KeyTuple& have) { return SameKey(have, key); });
  }
  return Error();
}

}  // namespace

Error CheckUniqueKeys(Db& db, Coll& c, int64_t seq, const std::pmr::vector<KeyList>& keys,
                      const std::unordered_set<int64_t>& leaving, BatchKeys* batch, bool cold) {
  batch->resize(c.indexes.size());
  for (size_t i = 0; i < c.indexes.size(); ++i) {
    Index& ix = *c.indexes[i];
    if (!ix.unique) continue;
    for (const KeyTuple& key : keys[i]) {
      auto [it, added] = (*batch)[i].emplace(key, seq);
      bool taken = false;
      if (cold) {
        if (Error e = StoredKeyTaken(db, c, ix, key, seq, leaving, &taken)) return e;
      } else {
        taken = KeyTaken(ix, c.slots, key, seq, leaving);
      }
      if ((!added && it->second != seq) || taken)
        return Error(kDuplicateKey, "E11000 duplicate key error collection: " + db.name + "." + c.name + " index: " + ix.name +
                                        " dup key: " + KeyText(ix, key));
    }
  }
  return Error();
}

namespace {

// Whether two documents' keys in one index are stored alike: the same keys in the same order,
// encoded byte for byte the same (1 and 1.0 compare equal but are stored apart).
bool StoredKeysAlike(const KeyList& a, const KeyList& b) {
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k)
    if (a[k].size() != b[k].size() || EncodeKey(a[k]) != EncodeKey(b[k])) return false;
  return true;
}

// Puts the entry of key for the document in slot into ix (none when it is there already).
void PutEntry(Index& ix, const KeyTuple& key, size_t slot) { ix.entries.Insert(EntryKeyOf(key), uint32_t(slot)); }

}  // namespace

Error PrepareChanges(Db& db, Coll& c, std::vector<Change>& changes, bool cold, std::vector<char>* turns_multikey) {
  if (!c.indexes.empty()) {
    std::unordered_set<int64_t> leaving;
    for (const Change& ch : changes)
      if (ch.old) leaving.insert(ch.old->seq);
    BatchKeys batch;
    const std::vector<std::string> tops = IndexedTops(c);
    Value view;
    for (Change& ch : changes) {
      if (ch.keyed) continue;
      if (ch.old)
        if (Error e = DocIndexKeys(c, tops, *ch.old, &view, &ch.old_keys)) return e;
      if (ch.now) {
        if (Error e = DocIndexKeys(c, tops, *ch.now, &view, &ch.new_keys)) return e;
        if (Error e = CheckUniqueKeys(db, c, ch.now->seq, ch.new_keys, leaving, &batch, cold)) return e;
      }
      ch.keyed = true;
    }
    for (Change& ch : changes) {
      ch.keys_kept.assign(c.indexes.size(), 0);
      if (ch.old && ch.now && ch.old->seq == ch.now->seq)
        for (size_t i = 0; i < c.indexes.size(); ++i) ch.keys_kept[i] = StoredKeysAlike(ch.old_keys[i], ch.new_keys[i]);
    }
  }
  turns_multikey->assign(c.indexes.size(), 0);
  for (const Change& ch : changes)
    for (size_t i = 0; ch.now && i < c.indexes.size(); ++i)
      if (!c.indexes[i]->stored_multikey && ManyFirstValues(ch.new_keys[i])) (*turns_multikey)[i] = 1;
  return Error();
}

namespace {

// The rows of changes that are all insertions, and their index rows, a table at a time in steps of
// kRowsPerStep rows (caller holds the SQL lock, in a transaction).
Error WriteInserts(Db& db, Coll& c, const std::vector<Change>& changes) {
  if (Error e = InsertRows(db.sql, "INSERT INTO " + c.table + "(seq, doc)", 2, &c.ins_many, &c.ins, changes.size(),
                           [&](sqlite3_stmt* st, int at, size_t r) {
                             const StoredDoc& d = *changes[r].now;
                             sqlite3_bind_int64(st, at, d.seq);
                             sqlite3_bind_blob(st, at + 1, d.Bytes().data(), int(d.Bytes().size()), SQLITE_STATIC);
                           }))
    return e;
  if (c.keyed)
    if (Error e = InsertRows(db.sql, "INSERT INTO k" + std::to_string(c.id) + "(k, seq)", 2, &c.key_ins_many, &c.key_ins,
                             changes.size(), [&](sqlite3_stmt* st, int at, size_t r) {
                               const StoredDoc& d = *changes[r].now;
                               sqlite3_bind_blob(st, at, d.key.data(), int(d.key.size()), SQLITE_STATIC);
                               sqlite3_bind_int64(st, at + 1, d.seq);
                             }))
      return e;
  struct Row {
    int64_t seq;
    std::string h, k;
  };
  std::vector<Row> rows;  // kept from index to index, their buffers reused
  for (size_t i = 0; i < c.indexes.size(); ++i) {
    Index& ix = *c.indexes[i];
    const bool keyed = ix.keyed;
    size_t n = 0;
    for (const Change& ch : changes)
      for (const KeyTuple& key : ch.new_keys[i]) {
        if (n == rows.size()) rows.emplace_back();
        Row& row = rows[n++];
        row.seq = ch.now->seq;
        if (keyed) {
          row.h = IndexKey(key[0]);
        } else {
          EncodeKeyInto(key, &row.k);
        }
      }
    // A document's keys of one first value make one row in a keyed table, its equal keys one row in the
    // older one (as the one-row statements ignore the repeats); keyed rows leave k empty, as IndexRowsInsert.
    const std::string head = keyed ? "INSERT OR IGNORE INTO " + ix.table + "(h, seq, k)" : "INSERT OR IGNORE INTO " + ix.table + "(seq, k)";
    if (Error e = InsertRows(db.sql, head, keyed ? 3 : 2, &ix.ins_many, &ix.ins, n,
                             [&](sqlite3_stmt* st, int at, size_t r) {
                               const Row& row = rows[r];
                               if (keyed) {
                                 sqlite3_bind_blob(st, at, row.h.data(), int(row.h.size()), SQLITE_STATIC);
                                 sqlite3_bind_int64(st, at + 1, row.seq);
                                 sqlite3_bind_zeroblob(st, at + 2, 0);
                               } else {
                                 sqlite3_bind_int64(st, at, row.seq);
                                 sqlite3_bind_blob(st, at + 1, row.k.data(), int(row.k.size()), SQLITE_STATIC);
                               }
                             }))
      return e;
  }
  return Error();
}

}  // namespace

Error WriteChanges(Db& db, Coll& c, const std::vector<Change>& changes, const std::vector<char>& turns_multikey) {
  for (size_t i = 0; i < c.indexes.size(); ++i)
    if (turns_multikey[i])
      if (Error e = StoreIndexDefinition(db.sql, *c.indexes[i], true)) return e;
  if (changes.size() >= kRowsPerStep &&
      std::all_of(changes.begin(), changes.end(), [](const Change& ch) { return ch.now && !ch.old; }))
    return WriteInserts(db, c, changes);
  for (const Change& ch : changes) {
    Error e;
    if (!ch.now) {
      e = RowDelete(db, c, *ch.old);
    } else if (!ch.old) {
      e = RowInsert(db, c, *ch.now);
    } else {
      e = RowUpdate(db, c, *ch.now);
    }
    if (e) return e;
    for (size_t i = 0; i < c.indexes.size(); ++i) {
      if (ch.keys_kept[i]) continue;
      if (ch.old)
        if (Error x = IndexRowsDelete(db.sql, *c.indexes[i], ch.old->seq, ch.old_keys[i])) return x;
      if (ch.now)
        if (Error x = IndexRowsInsert(db.sql, *c.indexes[i], ch.now->seq, ch.new_keys[i])) return x;
    }
  }
  return Error();
}

void ApplyChanges(Coll& c, std::vector<Change>& changes, const std::vector<char>& turns_multikey, bool cold) {
  std::unique_lock<std::shared_mutex> lk(c.rw);
  // A reader that sees the new stamp reads the changes: they are on disk already, and in memory before
  // the lock is let go.
  struct Restamp {
    Coll& c;
    ~Restamp() { c.stamp.store(NextWriteStamp(), std::memory_order_release); }
  } restamp{c};
  for (size_t i = 0; i < c.indexes.size(); ++i)
    if (turns_multikey[i]) c.indexes[i]->stored_multikey = c.indexes[i]->multikey = true;
  if (cold) {
    for (const Change& ch : changes)
      if (ch.now && !ch.old) c.next_seq = std::max(c.next_seq, ch.now->seq + 1);
    return;
  }
  for (Change& ch : changes) {
    // The document's slot: its old one, or the one an insertion appends.
    size_t slot = c.slots.size();
    if (ch.old) {
      auto at = c.by_id.find(ch.old->key);
      slot = at != c.by_id.end() ? at->second : SIZE_MAX;
    }
    for (size_t i = 0; i < c.indexes.size() && slot != SIZE_MAX; ++i) {
      Index& ix = *c.indexes[i];
      // The entries name the slot, which an update keeps: a document keeping its keys changes none.
      if (ch.keys_kept[i]) continue;
      if (ch.old)
        for (const KeyTuple& key : ch.old_keys[i]) ix.entries.Erase(EntryKeyOf(key), uint32_t(slot));
      if (ch.now) {
        if (ManyFirstValues(ch.new_keys[i])) ix.multikey = true;
        for (const KeyTuple& key : ch.new_keys[i]) PutEntry(ix, key, slot);
      }
    }
    if (!ch.now) {
      Store::Impl::ApplyDelete(c, ch.old->key);
    } else if (!ch.old) {
      c.next_seq = std::max(c.next_seq, ch.now->seq + 1);
      Store::Impl::ApplyInsert(c, ch.now);
    } else {
      Store::Impl::ApplyReplace(c, ch.now);
    }
  }
}

namespace {

// Batches of insertions from this size on are put into memory beside their transaction.
constexpr size_t kOverlappedBatch = 256;

// The insertions of a batch put into the memory of a collection read in (rw held exclusively, writer
// held), with what undoes them. The keys are copied into the entries: the changes stay whole for the
// transaction that writes them meanwhile.
struct AppliedInsertions {
  Coll& c;
  size_t slots = c.slots.size(), live = c.live;
  int64_t next_seq = c.next_seq;
  size_t ids = 0;  // the first changes whose _ids went into by_id
  bool whole = false;

  void Apply(const std::vector<Change>& changes) {
    for (size_t i = 0; i < c.indexes.size(); ++i) {
      Index& ix = *c.indexes[i];
      for (size_t k = 0; k < changes.size(); ++k)
        for (const KeyTuple& key : changes[k].new_keys[i]) PutEntry(ix, key, slots + k);
    }
    c.slots.reserve(c.slots.size() + changes.size());
    for (const Change& ch : changes) {
      c.by_id[ch.now->key] = c.slots.size();
      ++ids;
      c.slots.push_back(ch.now);
      ++c.live;
      c.next_seq = std::max(c.next_seq, ch.now->seq + 1);
    }
    whole = true;
  }
  // The batch's seqs are new: every entry of one of them is the batch's.
  void Undo(const std::vector<Change>& changes) {
    for (size_t i = 0; i < c.indexes.size(); ++i) {
      Index& ix = *c.indexes[i];
      for (size_t k = 0; k < changes.size(); ++k)
        for (const KeyTuple& key : changes[k].new_keys[i]) ix.entries.Erase(EntryKeyOf(key), uint32_t(slots + k));
    }
    for (size_t k = 0; k < ids; ++k) c.by_id.erase(changes[k].now->key);
    c.slots.resize(slots);
    c.live = live;
    c.next_seq = next_seq;
  }
};

// Writes a large batch of insertions into a collection read in, and puts it into memory on a thread of
// its own while the transaction runs: readers of the collection wait for both (they see the batch whole
// or not at all), and a failed transaction takes the batch out of memory again. False when no thread
// could be had (nothing done then).
bool CommitOverlapped(Db& db, Coll& c, std::vector<Change>& changes, const std::vector<char>& turns_multikey, bool sync,
                      Error* result) {
  std::unique_lock<std::shared_mutex> lk(c.rw);
  AppliedInsertions applied{c};
  std::thread apply;
  try {
    apply = std::thread([&] {
      try {
        applied.Apply(changes);
      } catch (const std::bad_alloc&) {
      }
    });
  } catch (const std::system_error&) {
    return false;
  }
  // Should the transaction throw, the thread is joined and the batch taken out of memory again.
  struct Unwind {
    std::thread& apply;
    AppliedInsertions& applied;
    const std::vector<Change>& changes;
    ~Unwind() {
      if (!apply.joinable()) return;
      apply.join();
      applied.Undo(changes);
    }
  } unwind{apply, applied, changes};
  Error te = Transaction(db, [&]() -> Error { return WriteChanges(db, c, changes, turns_multikey); }, sync);
  apply.join();
  if (te || !applied.whole) applied.Undo(changes);
  if (!te) {
    for (size_t i = 0; i < c.indexes.size(); ++i) {
      Index& ix = *c.indexes[i];
      if (turns_multikey[i]) ix.stored_multikey = ix.multikey = true;
      for (const Change& ch : changes)
        if (ManyFirstValues(ch.new_keys[i])) ix.multikey = true;
    }
    if (!applied.whole) {
      // Short of memory on the way: the entries are put in as after any transaction.
      lk.unlock();
      ApplyChanges(c, changes, turns_multikey, false);
      *result = Error();
      return true;
    }
    c.stamp.store(NextWriteStamp(), std::memory_order_release);
  }
  *result = te;
  return true;
}

}  // namespace

Error Commit(Db& db, Coll& c, std::vector<Change>& changes, bool sync, bool cold) {
  if (changes.empty()) return Error();
  std::vector<char> turns_multikey;
  if (Error e = PrepareChanges(db, c, changes, cold, &turns_multikey)) return e;
  if (!cold && changes.size() >= kOverlappedBatch &&
      std::all_of(changes.begin(), changes.end(), [](const Change& ch) { return ch.now && !ch.old; })) {
    Error e;
    if (CommitOverlapped(db, c, changes, turns_multikey, sync, &e)) return e;
  }
  Error te = Transaction(db, [&]() -> Error { return WriteChanges(db, c, changes, turns_multikey); }, sync);
  if (te) return te;
  ApplyChanges(c, changes, turns_multikey, cold);
  return Error();
}

bool KeysKeptOnDisk(const Coll& c) {
  if (!c.keyed.load()) return false;
  return std::all_of(c.indexes.begin(), c.indexes.end(), [](const std::shared_ptr<Index>& ix) { return ix->keyed.load(); });
}

Error StoredKeysAmong(Db& db, Coll& c, const std::vector<std::string_view>& keys,
                      boost::unordered_flat_set<std::string>* taken) {
  taken->clear();
  std::lock_guard<std::mutex> sql(db.sql_mu);
  if (Error e = Exec(db.sql, "BEGIN")) return e;
  Error e;
  std::string key;
  for (size_t k = 0; !e && k < keys.size(); ++k) {
    key.assign(keys[k]);
    int64_t seq = 0;
    e = StoredSeqOfKey(db, c, key, &seq);
    if (!e && seq) taken->insert(key);
  }
  Exec(db.sql, e ? "ROLLBACK" : "COMMIT");
  return e;
}

namespace {



}  // namespace

}  // namespace docstore
