// What the files of the store share (internal: included by them alone). Its parts, in order:
// - the index keys of a document (KeyTuple, KeyList) and the prepared statements (Stmt);
// - a secondary index (Index) over the node pool of IndexEntries and the _id table (IdTable), both owned
//   by their collection (Coll) and changed only with its writer lock held and rw held exclusively;
// - a collection (Coll) and a database (Db, one SQLite file with its connection guarded by sql_mu),
//   owned by Store::Impl through shared pointers that readers and builders keep while they use them;
//   the commits whose sync is left for later (UnsyncedCommits);
// - the SQLite rows and statements (store_rows.cpp), the indexes' keys, rows and lookups
//   (store_indexes.cpp), the changes of a write and their commit (store_commit.cpp);
// - Store::Impl, the store's state: its databases (guarded by mu) and the threads building indexes
//   behind a read-in, with its methods in store.cpp (databases and collections), store_load.cpp (reading
//   a collection in), store_read.cpp (scans and lookups) and store_commit.cpp (applying changes).
// The stored document form is stored_doc.h.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <map>
#include <memory_resource>
#include <mutex>
#include <shared_mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include <boost/container/small_vector.hpp>
#include <boost/unordered/unordered_flat_map.hpp>
#include <boost/unordered/unordered_flat_set.hpp>
#include <boost/container_hash/hash.hpp>

#include "docstore/engine.h"
#include "docstore/index_entries.h"
#include "docstore/store.h"
#include "docstore/stored_doc.h"
#include "docstore/value.h"

namespace docstore {

struct Stmt {
  sqlite3_stmt* s = nullptr;
  ~Stmt() { sqlite3_finalize(s); }
};

// ----- secondary indexes

// One key of an index entry: a value per indexed field, the first one held in place (no allocation of
// its own for a key of one field).
using KeyTuple = boost::container::small_vector<Value, 1>;

// The keys of one document in an index: most often one, held in place.
using KeyList = boost::container::small_vector<KeyTuple, 1>;

// The ordered form of key (OrderedKey) as an entry's key.
inline std::string EntryKeyOf(const KeyTuple& key) { return OrderedKey(key.data(), key.size()); }

struct Index {
  int64_t id = 0;
  std::string name;
  std::string table;
  Value key_doc;  // {field: 1 or -1, ...} as created
  std::vector<Path> paths;
  std::vector<std::string> dotted;
  std::vector<std::string> top;  // the top-level fields the paths start with
  bool unique = false;
  // Set once some document holds more than one value in the first field (an array there): a range's two
  // bounds may then hold through different values of one document, and only one of them bounds a walk.
  // It stays set until the entries are built again (a load or a rebuild).
  bool multikey = false;
  bool stored_multikey = false;  // multikey as the catalog holds it
  bool table_unsound = false;    // the keyed table did not match the documents read in: written anew
  // The entries: each key in its ordered form (EntryKeyOf) with the slot of its document in the
  // collection, in the order of keys, then of slots (which is natural order). Changed under the
  // collection's exclusive lock, or before the index is shared.
  IndexEntries entries;
  // The table's form. Keyed ("y<id>"): rows (h, seq, k) in the order of h, the IndexKey of the first
  // field's value, so that an equality on the first field is looked up on disk; k is empty (a row per
  // document and first value), the keys being those of the document, except in rows written before that
  // form, which hold the whole key (EncodeKey) and are read as they are. Otherwise ("x<id>", files made
  // before the keyed form): rows (seq, k) in the order of seq, turned into the keyed form once read in.
  std::atomic<bool> keyed{false};
  sqlite3_stmt* ins = nullptr;
  sqlite3_stmt* ins_many = nullptr;  // ins of kRowsPerStep rows
  sqlite3_stmt* del = nullptr;
  sqlite3_stmt* get = nullptr;

  void Finalize() {
    sqlite3_finalize(ins);
    sqlite3_finalize(ins_many);
    sqlite3_finalize(del);
    sqlite3_finalize(get);
    ins = ins_many = del = get = nullptr;
  }
  ~Index() { Finalize(); }
};

// The _id table of a collection: the slot of each document, found by the IndexKey of its _id, which the
// document in the slot holds (the table keeps only 32 bits of its hash beside the slot). Open addressing
// over pairs of 8 bytes. Read as a map of keys to slots: find, count, erase and table[key] = slot, whose
// slot may be one past the collection's last while it is being added (it is compared only once it is
// there). Slots are below 2^32, as the index entries' are.
class IdTable {
 public:
  explicit IdTable(const std::vector<DocPtr>* slots) : set_(0, Hash{}, Same{slots}) {}
  IdTable(const IdTable&) = delete;
  IdTable& operator=(const IdTable&) = delete;

  struct Entry {
    uint32_t hash;
    mutable uint32_t second;  // the slot (named as a map's value)
  };
  struct Probe {
    std::string_view key;
    uint32_t hash;
  };
  static_assert(sizeof(Entry) == 8);
  // The table mixes these bits again before it places an entry (the hash is not marked avalanching).
  static uint32_t HashOf(std::string_view key) {
    const uint64_t h = boost::hash<std::string_view>()(key);
    return uint32_t(h ^ (h >> 32));
  }

  struct Hash {
    using is_transparent = void;
    size_t operator()(const Entry& e) const { return e.hash; }
    size_t operator()(const Probe& p) const { return p.hash; }
  };
  struct Same {
    using is_transparent = void;
    const std::vector<DocPtr>* slots;
    const DocKey* KeyAt(size_t slot) const {
      return slot < slots->size() && (*slots)[slot] ? &(*slots)[slot]->key : nullptr;
    }
    bool operator()(const Entry& a, const Entry& b) const {
      if (a.hash != b.hash) return false;
      const DocKey *x = KeyAt(a.second), *y = KeyAt(b.second);
      return x && y && x->view() == y->view();
    }
    bool operator()(const Entry& a, const Probe& p) const {
      if (a.hash != p.hash) return false;
      const DocKey* x = KeyAt(a.second);
      return x && x->view() == p.key;
    }
    bool operator()(const Probe& p, const Entry& a) const { return (*this)(a, p); }
  };
  using Set = boost::unordered_flat_set<Entry, Hash, Same>;
  using iterator = Set::iterator;

  // table[key] = slot: the slot of key, added or replaced.
  class Assign {
   public:
    Assign(IdTable& t, std::string_view key) : t_(t), key_(key) {}
    void operator=(size_t slot) { t_.Put(key_, HashOf(key_), slot); }

   private:
    IdTable& t_;
    std::string_view key_;
  };
  Assign operator[](std::string_view key) { return Assign(*this, key); }
  void Put(std::string_view key, uint32_t hash, size_t slot) {
    auto it = set_.find(Probe{key, hash});
    if (it != set_.end()) {
      it->second = uint32_t(slot);
      return;
    }
    set_.insert(Entry{hash, uint32_t(slot)});
  }
  // The same for a slot whose document is in the collection already, its key's hash given.
  void PutPlaced(uint32_t hash, size_t slot) {
    auto [it, fresh] = set_.insert(Entry{hash, uint32_t(slot)});
    if (!fresh) it->second = uint32_t(slot);
  }
  using const_iterator = Set::const_iterator;
  iterator find(std::string_view key) { return set_.find(Probe{key, HashOf(key)}); }
  const_iterator find(std::string_view key) const { return set_.find(Probe{key, HashOf(key)}); }
  iterator end() { return set_.end(); }
  const_iterator end() const { return set_.end(); }
  size_t count(std::string_view key) const { return set_.count(Probe{key, HashOf(key)}); }
  void erase(iterator it) { set_.erase(it); }
  void erase(std::string_view key) {
    if (auto it = find(key); it != end()) set_.erase(it);
  }
  void clear() { set_.clear(); }
  void reserve(size_t n) { set_.reserve(n); }
  void rehash(size_t n) { set_.rehash(n); }
  size_t size() const { return set_.size(); }

 private:
  Set set_;
};

// Stamps of collection states: one counter for the process, so that no two states of any collections
// of any stores share a stamp.
extern std::atomic<uint64_t> g_write_stamps;

inline uint64_t NextWriteStamp() { return g_write_stamps.fetch_add(1, std::memory_order_relaxed) + 1; }

struct Coll {
  std::string name;
  // Changes, under rw held exclusively, after every change of the documents or indexes (see
  // Store::WriteStamp).
  std::atomic<uint64_t> stamp{NextWriteStamp()};
  int64_t id = 0;
  std::string table;
  std::mutex writer;        // serialises the writers of this collection, and them with its reading in
  std::atomic<bool> loaded{false};  // changes only with writer held
  // Set while the indexes of a collection read in are still to be built (Store::Impl::EnsureLoaded): reads
  // leave them alone until then, and a write builds them first. Changes only with writer held.
  std::atomic<bool> indexes_pending{false};
  Error index_failure;  // why the pending indexes could not be built (writer held)
  // Set with index_failure: the index tables on disk may then disagree with the documents (a file changed
  // outside the store), and reads no longer look keys up there.
  std::atomic<bool> index_failed{false};
  // The collection's _ids are kept on disk too (table "k<id>": IndexKey of _id to seq), so that a
  // collection not read in yet answers by _id and by its keyed indexes from disk. Files made before
  // that gain it when the collection is first read in.
  std::atomic<bool> keyed{false};
  bool seq_known = false;   // next_seq is past every stored seq (read in, or asked of SQLite)
  bool keys_unsound = false;  // the _id table did not match the documents read in: written anew
  std::shared_mutex rw;     // readers shared; in-memory changes exclusive
  std::vector<DocPtr> slots;  // natural order; null for deleted documents
  size_t live = 0;
  // IndexKey of _id to the document's slot (the key held by the document alone).
  IdTable by_id{&slots};
  int64_t next_seq = 1;
  bool dropped = false;
  // Prepared statements, used under the database's SQL lock.
  sqlite3_stmt* ins = nullptr;
  sqlite3_stmt* upd = nullptr;
  sqlite3_stmt* del = nullptr;
  sqlite3_stmt* key_ins = nullptr;
  sqlite3_stmt* key_del = nullptr;
  sqlite3_stmt* key_get = nullptr;
  sqlite3_stmt* doc_get = nullptr;
  sqlite3_stmt* ins_many = nullptr;      // ins of kRowsPerStep rows
  sqlite3_stmt* key_ins_many = nullptr;  // key_ins of kRowsPerStep rows
  // Secondary indexes in their order of creation; changed under rw held exclusively (and
  // writer), read under rw.
  std::vector<std::shared_ptr<Index>> indexes;

  void Finalize() {
    sqlite3_finalize(ins);
    sqlite3_finalize(upd);
    sqlite3_finalize(del);
    sqlite3_finalize(key_ins);
    sqlite3_finalize(key_del);
    sqlite3_finalize(key_get);
    sqlite3_finalize(doc_get);
    sqlite3_finalize(ins_many);
    sqlite3_finalize(key_ins_many);
    ins = upd = del = key_ins = key_del = key_get = doc_get = ins_many = key_ins_many = nullptr;
    for (auto& ix : indexes) ix->Finalize();
  }
  ~Coll() { Finalize(); }
};

struct Db;

// The databases of a store that syncs every commit and that hold commits written without a sync
// (Transaction with sync off): each is forced to disk before the store's next synced commit, so that
// a synced write never outlives, on a power loss, an unsynced one made before it. The store's
// databases live as long as the store.
struct UnsyncedCommits {
  std::mutex mu;
  std::vector<Db*> dbs;
  std::atomic<size_t> count{0};  // dbs.size(), read without the lock
  void Add(Db* db) {
    std::lock_guard<std::mutex> lk(mu);
    if (std::find(dbs.begin(), dbs.end(), db) == dbs.end()) dbs.push_back(db);
    count.store(dbs.size(), std::memory_order_release);
  }
  void Remove(Db* db) {
    std::lock_guard<std::mutex> lk(mu);
    dbs.erase(std::remove(dbs.begin(), dbs.end(), db), dbs.end());
    count.store(dbs.size(), std::memory_order_release);
  }
  std::vector<Db*> Others(const Db* db) {
    std::lock_guard<std::mutex> lk(mu);
    std::vector<Db*> out;
    for (Db* d : dbs)
      if (d != db) out.push_back(d);
    return out;
  }
};

struct Db {
  std::string name;
  std::string path;
  sqlite3* sql = nullptr;
  std::mutex sql_mu;
  std::shared_mutex meta_mu;  // guards colls
  std::map<std::string, std::shared_ptr<Coll>> colls;
  bool full_sync = true;           // every commit waits for the disk unless it asks otherwise
  bool lazy_mode = false;          // the connection commits without waiting for the disk (under sql_mu)
  bool unsynced = false;           // a commit since the last sync did not wait for the disk (under sql_mu)
  UnsyncedCommits* lazy = nullptr;  // the store's list of such databases
  // A read-only connection of its own that reads collections in (under load_mu, opened on first use),
  // so that a long read-in holds neither sql nor sql_mu: the other collections' reads and writes go on.
  sqlite3* load_sql = nullptr;
  bool load_sql_failed = false;
  // More such connections, opened when a large collection is first read in, so that its parts and its
  // indexes are read on several threads at once (under load_mu).
  std::vector<sqlite3*> load_more;
  bool load_more_failed = false;
  std::mutex load_mu;
  ~Db() {
    if (lazy) lazy->Remove(this);
    for (auto& [n, c] : colls) c->Finalize();
    if (load_sql) sqlite3_close_v2(load_sql);
    for (sqlite3* more : load_more) sqlite3_close_v2(more);
    // Closing the last connection checkpoints the log, synced: unsynced commits reach the disk.
    if (sql) sqlite3_close_v2(sql);
  }
};

Error SqlError(sqlite3* db, const std::string& what);

Error Exec(sqlite3* db, const char* sql);

// Runs body inside one write transaction of db; rolls back when body fails. With sync off, in a store
// that syncs every commit, the commit is applied and written to the log but not waited for on the
// disk: it becomes durable with the store's next synced commit (of any database) or when the store
// closes, and only a power loss before that loses it (a process crash does not: the log is written).
// SQLite's log keeps the database consistent either way.
Error Transaction(Db& db, const std::function<Error()>& body, bool sync = true);

Error Prepare(sqlite3* db, const std::string& sql, sqlite3_stmt** out);

Error RowInsert(Db& db, Coll& c, const StoredDoc& d);

// Rows of one table written kRowsPerStep to a statement (the rest by one-row statements): a batch
// takes a few steps of SQLite instead of one a row. head: "INSERT ... INTO t(a, b)", width the
// number of columns; *many and *one the statements kept for it; bind(st, at, r) binds row r's values
// from parameter at on (values that stay in place until the next step).
constexpr size_t kRowsPerStep = 32;

Error InsertRows(sqlite3* sql, const std::string& head, int width, sqlite3_stmt** many, sqlite3_stmt** one, size_t n,
                 const std::function<void(sqlite3_stmt*, int, size_t)>& bind);

Error RowUpdate(Db& db, Coll& c, const StoredDoc& d);

Error RowDelete(Db& db, Coll& c, const StoredDoc& d);

// The seq of the stored document whose _id has the IndexKey key, in *seq; 0 when there is none (caller
// holds the database's SQL lock; the collection is keyed).
Error StoredSeqOfKey(Db& db, Coll& c, std::string_view key, int64_t* seq);

// The stored document seq, read from disk into *out; null when there is none (caller holds the SQL lock).
Error StoredDocOfSeq(Db& db, Coll& c, int64_t seq, DocPtr* out);

std::string DupKeyText(const Db& db, const Coll& c, const Value& id);

// The keys of doc (a view holding at least the index's top-level fields) in ix: one per
// combination of its fields' values; fields that reach one array combine the values of each of its
// elements, fields that reach two different arrays cannot be indexed.
Error EntryKeys(const Index& ix, const Value& doc, KeyList* out);

// Whether the keys of one document hold more than one value in the first field.
bool ManyFirstValues(const KeyList& keys);

// The stored form of a key into *out: a document with one field per indexed field, named by its
// place ("0", "1", ...). A missing value is kept as a marker document so that it comes back missing,
// not null.
void EncodeKeyInto(const KeyTuple& key, std::string* out);

std::string EncodeKey(const KeyTuple& key);

Error DecodeKey(std::string_view bytes, size_t n, KeyTuple* key);

// The "dup key" text of a key: { field: value, ... }.
std::string KeyText(const Index& ix, const KeyTuple& key);

bool SameKey(const KeyTuple& a, const KeyTuple& b);

// Whether ix holds key for a document other than seq (and not among the documents leaving); slots: the
// collection's, which the entries name.
bool KeyTaken(const Index& ix, const std::vector<DocPtr>& slots, const KeyTuple& key, int64_t seq,
              const std::unordered_set<int64_t>& leaving);

// The rows of the document seq in ix, whose keys there are keys.
Error IndexRowsDelete(sqlite3* sql, Index& ix, int64_t seq, const KeyList& keys);

// The rows of the document seq in ix, whose keys there are keys: in a keyed table one per first value, its
// k empty (the keys are the document's); in the older table one per key, with the key.
Error IndexRowsInsert(sqlite3* sql, Index& ix, int64_t seq, const KeyList& keys);

// The seqs of the documents whose first field in ix (keyed) equals v, appended to out (with repeats where
// older rows hold several keys of one document; caller holds the SQL lock).
Error IndexRowsOfValue(sqlite3* sql, Index& ix, const Value& v, std::vector<int64_t>* out);

// The planner: the documents an index names for a filter, a superset of those that match it,
// read off the first field of one index, and off its second where both are looked up by equality.
struct Lookup {
  std::vector<Value> equals;  // any of these
  std::vector<Value> next;    // when not empty (equals is then not empty): and any of these in the second field
  const Value* lo = nullptr;  // or a range: from lo, up to hi, within the type of the bound(s)
  bool lo_open = false;
  const Value* hi = nullptr;
  bool hi_open = false;
  bool none = false;          // a range whose bounds no single value meets (of two types): nothing
  bool usable = false;
  bool IsRange() const { return equals.empty(); }
  bool Bounded() const { return none || (lo && hi); }
};

// Appends to out the documents (of slots, the collection's) whose first indexed value satisfies l (with
// repeats).
void RunLookup(const Index& ix, const std::vector<DocPtr>& slots, const Lookup& l, std::vector<DocPtr>* out);

// The index of c whose first field best narrows filter, with its lookup: an equality or $in
// before a range, fewer values before more, and among those one whose second field narrows too; a
// range bounded on both sides before one bounded on one; null when none applies.
const Index* PlanIndex(const std::vector<std::shared_ptr<Index>>& indexes, const Value& filter, Lookup* chosen);

// An index of the given keys; fails on keys this store cannot index.
Error MakeIndex(const std::string& name, const Value& keys, bool unique, std::shared_ptr<Index>* out);

// The stored definition of an index; multikey: as Index::multikey (kept so that a keyed index, read in
// from its table, knows it without reading every row in the order of the documents).
std::string IndexDefinitionBytes(const Index& ix, bool multikey);

// Writes the stored definition of ix with multikey (caller holds the SQL lock, in a transaction).
Error StoreIndexDefinition(sqlite3* sql, const Index& ix, bool multikey);

// Creates the keyed table of ix (caller holds the SQL lock, in a transaction).
Error CreateKeyedIndexTable(sqlite3* sql, Index& ix);

// The rows of ix for every document of slots, in natural order (those of its entries).
Error IndexRowsOfDocuments(sqlite3* sql, const std::string& ns, Index& ix, const std::vector<DocPtr>& slots);

// The entries of ix for every document of slots (natural order, no holes needed); fails on a
// document that cannot be indexed or, for a unique index, on the first repeated key (in natural order).
// The keys are gathered and sorted first and then appended to the entries in their order.
Error BuildEntries(const std::string& ns, Index& ix, const std::vector<DocPtr>& slots);

// Runs task(0) ... task(n - 1) at once, task(0) on the caller's thread and each other on one of its own (on
// the caller's too, before task(0), where no thread can be had); returns once all have ended, throwing
// again what the first of them to throw threw.
void RunTogether(size_t n, const std::function<void(size_t)>& task);

struct Store::Impl {
  std::string folder;
  StoreOptions options;
  int lock_fd = -1;
  std::shared_mutex mu;  // guards dbs
  UnsyncedCommits unsynced;  // before dbs: they leave it when they close
  std::map<std::string, std::shared_ptr<Db>> dbs;
  // The threads that build indexes behind a read-in (EnsureLoaded), joined when the store closes.
  std::mutex builders_mu;
  std::vector<std::thread> builders;
  ~Impl();

  // Reads the documents of c in on the first use that needs them all (a scan, a range, a sort by an
  // index, a write other than by _id or a keyed index's equality). With the writer lock (taken here
  // unless writer_held), so that no write runs meanwhile. A collection from a file made before its keys
  // were kept on disk gains them then.
  //
  // A large collection with indexes read in for a read (writer not held) has its documents and _id table
  // read in here and its indexes built behind, by a thread of their own that holds the writer lock: the
  // read goes on meanwhile, as do the other reads (which leave the indexes alone until they are built), and
  // writes wait for the indexes (WithWriter, or EnsureLoaded with writer held, builds them first).
  Error EnsureLoaded(Db& db, Coll& c, bool writer_held = false);

  // Whether the _id table of c (read in) holds a row per document; where not, it is written anew
  // (damaged outside the store) by KeepKeysOnDisk.
  static void CheckKeyTable(sqlite3* from, Coll& c);

  // Builds the indexes of c when they are still to be built behind its read-in (writer held), as a read-in
  // would have: the failure of one (a file damaged outside the store) is kept and given to every later
  // write, while reads go on without the indexes.
  Error BuildPendingIndexes(Db& db, Coll& c);

  // Starts the thread that builds the pending indexes of c (writer held by the caller, which releases it
  // when it returns: the thread then takes it). Where no thread can be had, they are built here.
  void BuildBehind(Db& db, Coll& c);

  // The connection a read-in reads with, and the lock it holds meanwhile: the database's read-in
  // connection under load_mu or, where that cannot be opened, the database's own under its SQL lock.
  // The read-in connections stay open between read-ins, their page caches given back after each (the
  // pages of a collection read in whole serve no later read-in, and idle they held a few MB each).
  struct ReadInConnection {
    Db& db;
    std::unique_lock<std::mutex> loading, sql;
    sqlite3* from = nullptr;
    explicit ReadInConnection(Db& d) : db(d), loading(d.load_mu), sql(d.sql_mu, std::defer_lock) {
      from = LoadingConnection(db);
      if (!from) {
        loading.unlock();
        sql.lock();
        from = db.sql;
      }
    }
    ~ReadInConnection() {
      if (!loading.owns_lock()) return;
      sqlite3_db_release_memory(db.load_sql);
      for (sqlite3* more : db.load_more) sqlite3_db_release_memory(more);
    }
    ReadInConnection(const ReadInConnection&) = delete;
    ReadInConnection& operator=(const ReadInConnection&) = delete;
  };

  // The database's read-in connection (db.load_mu held): read-only, opened on first use; null when it
  // cannot be opened (then never tried again).
  static sqlite3* LoadingConnection(Db& db);

  // Up to want connections to read in with, first among them (db.load_mu held when first is the read-in
  // connection): first and as many of the read-in ones besides it as can be opened (opened on first use and
  // kept). first alone when it is the database's own connection.
  static std::vector<sqlite3*> LoadingConnections(Db& db, sqlite3* first, size_t want);

  // Gives a collection read in from an older file its keys on disk (the _id table, keyed index tables)
  // and the catalog every index's multikey, in one transaction (writer held). A failure leaves the
  // older form, which keeps working: the collection is then read in at each start.
  static void KeepKeysOnDisk(Db& db, Coll& c);

  // Reads in the entries of ix from its keyed table (the documents of c read in already, in natural
  // order); as LoadIndex, a table that does not match the documents is rebuilt from them. Rows that hold
  // their keys give the entries; where any row leaves its keys to its document (k empty, as rows are now
  // written), the entries are those of the documents, once every document is found to have its rows.
  Error LoadKeyedIndex(Db& db, sqlite3* from, Coll& c, Index& ix, const std::vector<int64_t>& seqs);

  // next_seq past every stored document of c, asked of SQLite when c is not read in (writer held).
  static Error KnowNextSeq(Db& db, Coll& c);

  // When c is not read in and the filter pins _id or an equality of a keyed index, the documents that
  // lookup names, read from disk in natural order into *out (the whole filter still to be checked);
  // false when it applies not (the collection is then read in). Any failure here also answers false:
  // reading the collection in then reports it.
  static bool ColdCandidates(Db& db, Coll& c, const Matcher* m, std::vector<DocPtr>* out);

  // For a write (writer held): when c is not read in, the documents ColdCandidates gives in *only and
  // *cold set (with next_seq known); otherwise c read in.
  Error WriteCandidates(Db& db, Coll& c, const Matcher* m, std::vector<DocPtr>* only, bool* cold);

  // Whether c holds a document whose _id has the IndexKey key: in memory, or on disk when cold.
  static std::pair<bool, Error> IdTaken(Db& db, Coll& c, std::string_view key, bool cold);

  // The number of documents of c, from memory once loaded and from SQLite before (caller
  // holds no lock of c).
  std::pair<int64_t, Error> CountAll(Db& db, Coll& c);

  // Reads in the entries of ix (the documents of c read in already, in natural order). Entries
  // that name no document, or documents without any, mean the table was damaged outside the
  // store: the index is then rebuilt from the documents.
  Error LoadIndex(Db& db, sqlite3* from, Coll& c, Index& ix, const std::vector<int64_t>& seqs);

  // A collection read in on several threads (LoadCollection's chunks, LoadIndexes' indexes) from this many
  // documents on; a smaller one on the caller's alone.
  static constexpr int64_t kRowsPerPart = 32768;
  static size_t LoadThreads() { return std::clamp<size_t>(std::thread::hardware_concurrency() / 2, 1, 4); }

  // Reads the documents of c into its slots in natural order, with its _id table, live and next_seq. A
  // large collection is read in chunks of its seq range by several threads at once, each with a
  // connection of its own (from and the other read-in connections, all of them given in *conns, from
  // first), while this thread takes the chunks in order into the slots and the _id table. Fails at the first
  // damaged document, in natural order.
  Error LoadCollection(Db& db, sqlite3* from, Coll& c, std::vector<sqlite3*>* conns);

  // Documents read from disk, with the hashes of their _id keys (IdTable::HashOf).
  struct ReadChunk {
    std::vector<DocPtr> docs;
    std::vector<uint32_t> hashes;
  };

  // The stored documents of table whose seq is in [from_seq, to_seq), in its order, into *out.
  static Error ReadDocuments(sqlite3* from, const std::string& table, const std::string& ns, int64_t from_seq,
                             int64_t to_seq, ReadChunk* out);

  // The entries of every index of c, whose documents are read in: for a large collection an index a thread
  // at once, each reading with a connection of its own (of conns); one after the other otherwise. Fails as
  // the first index that fails, in their order.
  Error LoadIndexes(Db& db, const std::vector<sqlite3*>& conns, Coll& c);

  // The database, opened on first use; null (and no error) when it does not exist and !create.
  std::pair<std::shared_ptr<Db>, Error> GetDb(const std::string& name, bool create);

  // The collection, its documents read in unless !load; null when it does not exist and !create.
  std::pair<std::shared_ptr<Coll>, Error> GetColl(Db& db, const std::string& name, bool create, bool load = true);

  // Runs fn with the collection's writer lock held (creating the collection when asked).
  // With load off the collection may be left unread: fn then reads it in if it needs to.
  Error WithWriter(const std::string& dbname, const std::string& cname, bool create,
                   const std::function<Error(Db*, Coll*)>& fn, bool load = true);

  // The collection for a read; null (and no error) when it does not exist.
  std::pair<std::shared_ptr<Coll>, Error> ReadColl(const std::string& dbname, const std::string& cname);

  // The collection for a read by m; null (and no error) when it does not exist. When it is not read in
  // and m pins _id or a keyed index's equality, *cold is set and *only holds the documents to check
  // (ColdCandidates); otherwise the collection is read in.
  std::pair<std::shared_ptr<Coll>, Error> ReadCollFor(const std::string& dbname, const std::string& cname, const Matcher* m,
                                                      std::vector<DocPtr>* only, bool* cold);

  // Calls visit for the documents of c matching m (every one when null) in natural order, with
  // the view reach decodes of each, until visit answers false (caller holds a lock that keeps c's
  // slots still).
  using Visit = std::function<bool(const DocPtr&, const Value& view, double score)>;
  // With order and want > 0, documents may come in the order of an index on order's first field
  // instead, until want have matched and the key of the last of them is passed.
  // With only, just those documents (in natural order; ColdCandidates') are visited.
  // With split other than kNo (visit answers true to every document), a large collection read whole is
  // matched in parts on several threads at once, and the matches then visited in natural order.
  enum class Split {
    kNo,
    kViewless,  // visit reads no view: it is given an empty one
    kViewed,    // visit reads the view
  };
  static Error Scan(const Coll& c, const Matcher* m, const Reach& reach, const Visit& visit,
                    const SortOrder* order = nullptr, size_t want = 0, const std::vector<DocPtr>* only = nullptr,
                    Split split = Split::kNo);

  // Scan's whole read of c in parts: each part matched on a thread of its own (on what `matched` decodes,
  // up to its first damaged document), then its matches visited in natural order (each with the view
  // `reach` decodes when viewed), and the damage of a part given after the matches before it, as one
  // pass over the slots would.
  static Error ScanInParts(const Coll& c, const Matcher& m, const Reach& matched, const Reach& reach, const Visit& visit,
                           bool viewed);

  // The matching documents of c in natural order, the first limit of them when limit > 0.
  static Error Matching(const Coll& c, const Matcher* m, size_t limit, std::vector<DocPtr>* out,
                        const std::vector<DocPtr>* only = nullptr);

  // The matching documents of c in the order of s (natural order among equal keys), the first
  // want of them when want > 0: a sort with a limit keeps only the best want while it scans.
  static Error Ordered(const Coll& c, const Matcher* m, const SortOrder& s, size_t want, std::vector<ScanHit>* out,
                       const std::vector<DocPtr>* only = nullptr);

  // The documents at from..want (want > from) of the order s over every document of c, when an index
  // serves s's first key (and the read has no filter): the index is walked in the sort's direction a run of
  // equal first keys at a time; a run wholly before from is counted and passed without reading a document,
  // and one that reaches into the page has its documents put in the whole order (the other keys, then
  // natural order). False (nothing in *out) when no index serves.
  static bool OrderedHead(const Coll& c, const Matcher* m, const SortOrder& s, size_t from, size_t want,
                          std::vector<ScanHit>* out, Error* err);
  static void ApplyInsert(Coll& c, DocPtr d);
  static void ApplyReplace(Coll& c, DocPtr d);
  static void ApplyDelete(Coll& c, std::string_view key);
};

// Keys of a unique index in a batch, with the document that holds each.
struct TupleOrder {
  bool operator()(const KeyTuple& a, const KeyTuple& b) const {
    for (size_t k = 0; k < a.size() && k < b.size(); ++k)
      if (int c = SortOrder::CompareKeys(a[k], b[k])) return c < 0;
    return a.size() < b.size();
  }
};

using BatchKeys = std::vector<std::map<KeyTuple, int64_t, TupleOrder>>;

// The top-level fields the indexes of c read, each once.
std::vector<std::string> IndexedTops(const Coll& c);

// The keys of d in every index of c, from one decoding of the fields the indexes read (tops, as
// IndexedTops gives them) into *view (a scratch value, reused from document to document).
Error DocIndexKeys(const Coll& c, const std::vector<std::string>& tops, const StoredDoc& d, Value* view,
                   std::pmr::vector<KeyList>* keys);

// Fails when a unique index of c would hold one of keys (those of the document seq) for another
// document: one that stays (not in leaving), or another of the batch. cold: c is not read in, and its
// indexes are asked on disk.
Error CheckUniqueKeys(Db& db, Coll& c, int64_t seq, const std::pmr::vector<KeyList>& keys,
                      const std::unordered_set<int64_t>& leaving, BatchKeys* batch, bool cold = false);

// One document's change in a write: the new stored form (null for a removal) of old, with
// their keys in the collection's indexes once keyed. The vectors allocate from the default resource
// unless made with another (a batch's arena, Change::In).
struct Change {
  DocPtr old;
  DocPtr now;
  bool keyed = false;
  std::pmr::vector<KeyList> old_keys, new_keys;
  // Per index, for an update: whether the document keeps exactly its stored keys there, so that
  // neither the index's table nor its entries change (the entries only take the new document).
  std::pmr::vector<char> keys_kept;

  // A change whose vectors allocate from arena, which must outlive it.
  static Change In(std::pmr::memory_resource* arena) {
    return Change{nullptr, nullptr, false, std::pmr::vector<KeyList>(arena), std::pmr::vector<KeyList>(arena),
                  std::pmr::vector<char>(arena)};
  }
};

// The index keys of the changes, checked against the unique indexes; turns_multikey: the indexes that
// come to hold a document of more than one value in the first field (their catalog says so from the
// transaction on). cold: c is not read in (writer held): its unique indexes are checked on disk.
Error PrepareChanges(Db& db, Coll& c, std::vector<Change>& changes, bool cold, std::vector<char>* turns_multikey);

// The rows of the changes and their index rows (caller holds the SQL lock, in a transaction).
Error WriteChanges(Db& db, Coll& c, const std::vector<Change>& changes, const std::vector<char>& turns_multikey);

// Puts the written changes into memory (cold: only what a collection not read in keeps).
void ApplyChanges(Coll& c, std::vector<Change>& changes, const std::vector<char>& turns_multikey, bool cold);

// Writes the changes in one transaction, then into memory. cold: c is not read in (writer held): its
// unique indexes are checked on disk and only the disk changes.
Error Commit(Db& db, Coll& c, std::vector<Change>& changes, bool sync = true, bool cold = false);

// Whether the _ids and every index of c are kept on disk (keyed tables), so that a collection not read
// in takes writes of documents named by _id on disk alone (writer held).
bool KeysKeptOnDisk(const Coll& c);

// The _id keys among keys that c holds on disk, looked up in one read of SQLite (c not read in, writer
// held: nothing changes them until the caller's commit).
Error StoredKeysAmong(Db& db, Coll& c, const std::vector<std::string_view>& keys,
                      boost::unordered_flat_set<std::string>* taken);

}  // namespace docstore
