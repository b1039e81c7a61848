#include "docstore/store.h"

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
#include "docstore/value.h"

namespace docstore {

namespace {

constexpr size_t kMaxDocumentSize = 16 * 1024 * 1024;

// The modes of the store's folder and files, whatever the umask.
constexpr mode_t kPrivateFolderMode = 0750;
constexpr mode_t kPrivateFileMode = 0640;

// Creates the file with kPrivateFileMode when it does not exist yet and gives it open for reading and
// writing; -1 when it exists already or cannot be created (the caller's own open then reports why).
int CreatePrivateFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, kPrivateFileMode);
  if (fd < 0) return -1;
  if (fchmod(fd, kPrivateFileMode) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// The IndexKey of a document's _id in 16 bytes: a key of up to 15 bytes (a number's, a date's, a string's
// of up to 10 characters) held in place, a longer one on the heap. One bit of it is left to its holder
// (StoredDoc's form): assigning a key changes the key alone.
class DocKey {
 public:
  DocKey() = default;
  DocKey(const DocKey&) = delete;
  DocKey& operator=(const DocKey& o) {
    if (this != &o) Assign(o.view());
    return *this;
  }
  DocKey& operator=(std::string_view k) {
    Assign(k);
    return *this;
  }
  ~DocKey() { Free(); }

  std::string_view view() const {
    if (!(raw_[kTag] & kHeap)) return std::string_view(reinterpret_cast<const char*>(raw_), raw_[kTag] & kLength);
    return std::string_view(HeapData(), HeapSize());
  }
  operator std::string_view() const { return view(); }
  const char* data() const { return view().data(); }
  size_t size() const { return view().size(); }

  bool HolderBit() const { return (raw_[kTag] & kHolder) != 0; }
  void SetHolderBit(bool on) { raw_[kTag] = uint8_t(on ? raw_[kTag] | kHolder : raw_[kTag] & ~kHolder); }

 private:
  static constexpr size_t kTag = 15;  // the last byte: the holder's bit, whether on the heap, the length in place
  static constexpr uint8_t kHolder = 0x80, kHeap = 0x40, kLength = 0x1f;
  static constexpr size_t kInPlace = 15;

  const char* HeapData() const {
    const char* p;
    std::memcpy(&p, raw_, sizeof p);
    return p;
  }
  size_t HeapSize() const {
    uint32_t n;
    std::memcpy(&n, raw_ + sizeof(char*), sizeof n);
    return n;
  }
  void Free() {
    if (raw_[kTag] & kHeap) delete[] HeapData();
  }
  void Assign(std::string_view k) {
    const uint8_t holder = raw_[kTag] & kHolder;
    if (k.size() <= kInPlace) {
      unsigned char in_place[kInPlace];
      std::memcpy(in_place, k.data(), k.size());  // k may be this key's own bytes
      Free();
      std::memcpy(raw_, in_place, k.size());
      raw_[kTag] = uint8_t(holder | k.size());
      return;
    }
    char* p = new char[k.size()];
    std::memcpy(p, k.data(), k.size());
    Free();
    const uint32_t n = uint32_t(k.size());
    std::memcpy(raw_, &p, sizeof p);
    std::memcpy(raw_ + sizeof p, &n, sizeof n);
    raw_[kTag] = uint8_t(holder | kHeap);
  }

  alignas(8) unsigned char raw_[16] = {};
};
static_assert(sizeof(DocKey) == 16);

// A document as the store holds it: its BSON, decoded only along what a read touches. Its bytes live in
// the allocation of the StoredDoc (made by OwnStored or SharedStored, never copied): its own string, or a
// buffer shared with the caller that inserted it. Hand them out as BytesOf(the DocPtr).
struct StoredDoc {
  StoredDoc() = default;
  StoredDoc(const StoredDoc&) = delete;
  StoredDoc& operator=(const StoredDoc&) = delete;

  const std::string& Bytes() const;

  int64_t seq = 0;
  DocKey key;  // IndexKey of _id; its holder bit set for a shared buffer
};
using DocPtr = std::shared_ptr<const StoredDoc>;

// The two forms of a StoredDoc with its bytes, each one allocation (with its shared pointer's count).
struct OwnBytesDoc {
  StoredDoc doc;
  std::string text;
};
struct SharedBytesDoc {
  StoredDoc doc;
  DocBytes owner;
};
static_assert(std::is_standard_layout_v<OwnBytesDoc> && std::is_standard_layout_v<SharedBytesDoc>,
              "a StoredDoc is reached as the first member of its form");

const std::string& StoredDoc::Bytes() const {
  if (key.HolderBit()) return *reinterpret_cast<const SharedBytesDoc*>(this)->owner;
  return reinterpret_cast<const OwnBytesDoc*>(this)->text;
}

// The StoredDoc holding bytes (seq and key still to be set).
std::shared_ptr<StoredDoc> OwnStored(std::string bytes) {
  auto block = std::make_shared<OwnBytesDoc>();
  block->text = std::move(bytes);
  return std::shared_ptr<StoredDoc>(block, &block->doc);
}
// A copy of bytes, its buffer allocated after the StoredDoc (a scan of documents read in one after the
// other then walks memory forwards).
std::shared_ptr<StoredDoc> OwnStored(std::string_view bytes) {
  auto block = std::make_shared<OwnBytesDoc>();
  block->text.assign(bytes.data(), bytes.size());
  return std::shared_ptr<StoredDoc>(block, &block->doc);
}

// The StoredDoc sharing owner's bytes (seq and key still to be set).
std::shared_ptr<StoredDoc> SharedStored(DocBytes owner) {
  auto block = std::make_shared<SharedBytesDoc>();
  block->owner = std::move(owner);
  block->doc.key.SetHolderBit(true);
  return std::shared_ptr<StoredDoc>(block, &block->doc);
}

// The bytes of d, shared with whatever holds them: they live as long as the pointer given.
DocBytes BytesOf(const DocPtr& d) { return DocBytes(d, &d->Bytes()); }

Error Damaged(const std::string& where, const Error& e) {
  return Error(kInternalError, "docstore: damaged document in " + where + ": " + e.Text());
}

// The whole document.
Error DecodeStored(const StoredDoc& d, Value* out) {
  Error e = DecodeDocument(d.Bytes(), out);
  return e ? Damaged("the store", e) : Error();
}

// What a scan decodes of each document for a filter and a sort: their top-level fields, or the
// whole document.
struct Reach {
  bool whole = false;
  std::vector<std::string> fields;

  void Add(const std::string& f) {
    if (std::find(fields.begin(), fields.end(), f) == fields.end()) fields.push_back(f);
  }
  void AddFilter(const Matcher* m) {
    if (!m) return;
    const std::vector<std::string>* top = m->TopFields();
    if (!top) {
      whole = true;
      return;
    }
    for (const std::string& f : *top) Add(f);
  }
  void AddSort(const SortOrder& s) {
    for (const SortOrder::Key& k : s.Keys())
      if (!k.text_score && !k.path.empty()) Add(k.path[0]);
  }
  // Decodes the view of d into *view (reused between documents).
  Error View(const StoredDoc& d, Value* view) const {
    Error e = whole ? DecodeDocument(d.Bytes(), view) : DecodeFields(d.Bytes(), fields, view);
    return e ? Damaged("the store", e) : Error();
  }
};

// Adds to reach the top-level fields that the expressions of v name ("$a.b" names a); a
// reference to the whole document ($$ROOT, $$CURRENT) makes reach whole.
void AddExpressionFields(const Value& v, Reach* reach) {
  if (reach->whole) return;
  if (v.IsString() && v.s.size() > 1 && v.s[0] == '$') {
    if (v.s[1] == '$') {
      if (v.s.compare(0, 6, "$$ROOT") == 0 || v.s.compare(0, 9, "$$CURRENT") == 0) reach->whole = true;
      return;
    }
    reach->Add(v.s.substr(1, v.s.find('.') == std::string::npos ? std::string::npos : v.s.find('.') - 1));
    return;
  }
  for (const Field& f : v.Items()) AddExpressionFields(f.second, reach);
}

// Adds to reach the top-level fields that an inclusion $project reads: the included paths' first
// parts, the fields its expressions name, and "_id". False for a projection that needs the whole
// document (an exclusion, a nested form, $meta).
bool AddProjectFields(const Value& def, Reach* reach) {
  if (!def.IsDoc()) return false;
  reach->Add("_id");
  for (const Field& f : def.Items()) {
    const Value& v = f.second;
    const std::string top = f.first.substr(0, f.first.find('.'));
    if (v.IsNumber() || v.type == Type::kBool) {
      if (Truthy(v)) {
        reach->Add(top);
      } else if (f.first != "_id") {
        return false;
      }
    } else if (v.IsString()) {
      AddExpressionFields(v, reach);
    } else if (v.IsDoc() && !v.Items().empty() && !v.Items()[0].first.empty() && v.Items()[0].first[0] == '$' &&
               v.Items()[0].first != "$meta") {
      AddExpressionFields(v, reach);
    } else {
      return false;
    }
    if (reach->whole) return false;
  }
  return true;
}

// The top-level fields a find's projection reads when it only includes fields (every value a number or a
// boolean, none of them an exclusion but "_id"'s, no operator): the included paths' first parts and
// "_id". False for any other projection, which reads the whole document.
bool FindInclusionTops(const Value& def, std::vector<std::string>* tops) {
  if (!def.IsDoc()) return false;
  tops->assign(1, "_id");
  bool included = false;
  for (const Field& f : def.Items()) {
    const Value& v = f.second;
    if (!(v.IsNumber() || v.type == Type::kBool) || f.first.find('$') != std::string::npos) return false;
    if (f.first == "_id") continue;
    if (!Truthy(v)) return false;
    tops->push_back(f.first.substr(0, f.first.find('.')));
    included = true;
  }
  return included;
}

// The top-level fields a find's projection keeps when it only includes fields of the top level (every
// value a number or a boolean, no dotted path, no operator, "_id" included unless it is excluded): those
// fields, "_id" among them unless excluded. False for any other projection.
bool TopLevelInclusion(const Value& def, std::vector<std::string>* names) {
  std::vector<std::string> tops;
  if (!FindInclusionTops(def, &tops)) return false;
  bool id = true;
  names->clear();
  for (const Field& f : def.Items()) {
    if (f.first == "_id") {
      id = Truthy(f.second);
      continue;
    }
    if (f.first.find('.') != std::string::npos) return false;
    names->push_back(f.first);
  }
  if (id) names->insert(names->begin(), "_id");
  return true;
}

// One document a scan yields, with its text score.
struct ScanHit {
  DocPtr d;
  double score = 0;
};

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
std::string EntryKeyOf(const KeyTuple& key) { return OrderedKey(key.data(), key.size()); }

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
std::atomic<uint64_t> g_write_stamps{0};
uint64_t NextWriteStamp() { return g_write_stamps.fetch_add(1, std::memory_order_relaxed) + 1; }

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

Error SqlError(sqlite3* db, const std::string& what) {
  return Error(kInternalError, "docstore storage " + what + ": " + (db ? sqlite3_errmsg(db) : "no database"));
}

Error Exec(sqlite3* db, const char* sql) {
  char* msg = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &msg) != SQLITE_OK) {
    std::string m = msg ? msg : "failed";
    sqlite3_free(msg);
    return Error(kInternalError, std::string("docstore storage: ") + m);
  }
  return Error();
}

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

// Runs body inside one write transaction of db; rolls back when body fails. With sync off, in a store
// that syncs every commit, the commit is applied and written to the log but not waited for on the
// disk: it becomes durable with the store's next synced commit (of any database) or when the store
// closes, and only a power loss before that loses it (a process crash does not: the log is written).
// SQLite's log keeps the database consistent either way.
Error Transaction(Db& db, const std::function<Error()>& body, bool sync = true) {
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

Error Prepare(sqlite3* db, const std::string& sql, sqlite3_stmt** out) {
  if (*out) return Error();
  if (sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, out, nullptr) != SQLITE_OK)
    return SqlError(db, "prepare");
  return Error();
}

Error RowInsert(Db& db, Coll& c, const StoredDoc& d) {
  if (!c.ins)
    if (Error e = Prepare(db.sql, "INSERT INTO " + c.table + "(seq, doc) VALUES(?, ?)", &c.ins)) return e;
  sqlite3_reset(c.ins);
  sqlite3_bind_int64(c.ins, 1, d.seq);
  sqlite3_bind_blob(c.ins, 2, d.Bytes().data(), int(d.Bytes().size()), SQLITE_STATIC);
  int rc = sqlite3_step(c.ins);
  sqlite3_clear_bindings(c.ins);
  if (rc != SQLITE_DONE) return SqlError(db.sql, "insert");
  if (!c.keyed) return Error();
  if (!c.key_ins)
    if (Error e = Prepare(db.sql, "INSERT INTO k" + std::to_string(c.id) + "(k, seq) VALUES(?, ?)", &c.key_ins)) return e;
  sqlite3_reset(c.key_ins);
  sqlite3_bind_blob(c.key_ins, 1, d.key.data(), int(d.key.size()), SQLITE_STATIC);
  sqlite3_bind_int64(c.key_ins, 2, d.seq);
  rc = sqlite3_step(c.key_ins);
  sqlite3_clear_bindings(c.key_ins);
  if (rc != SQLITE_DONE) return SqlError(db.sql, "insert");
  return Error();
}

// Rows of one table written kRowsPerStep to a statement (the rest by one-row statements): a batch
// takes a few steps of SQLite instead of one a row. head: "INSERT ... INTO t(a, b)", width the
// number of columns; *many and *one the statements kept for it; bind(st, at, r) binds row r's values
// from parameter at on (values that stay in place until the next step).
constexpr size_t kRowsPerStep = 32;

Error InsertRows(sqlite3* sql, const std::string& head, int width, sqlite3_stmt** many, sqlite3_stmt** one, size_t n,
                 const std::function<void(sqlite3_stmt*, int, size_t)>& bind) {
  auto values = [&](size_t rows) {
    std::string tuple = "(";
    for (int k = 0; k < width; ++k) tuple += k ? ", ?" : "?";
    tuple += ")";
    std::string q = head + " VALUES";
    for (size_t r = 0; r < rows; ++r) q += (r ? ", " : " ") + tuple;
    return q;
  };
  size_t r = 0;
  if (n >= kRowsPerStep && !*many)
    if (Error e = Prepare(sql, values(kRowsPerStep), many)) return e;
  for (; r + kRowsPerStep <= n; r += kRowsPerStep) {
    sqlite3_reset(*many);
    for (size_t k = 0; k < kRowsPerStep; ++k) bind(*many, int(k) * width + 1, r + k);
    int rc = sqlite3_step(*many);
    sqlite3_clear_bindings(*many);
    if (rc != SQLITE_DONE) return SqlError(sql, "insert");
  }
  if (r < n && !*one)
    if (Error e = Prepare(sql, values(1), one)) return e;
  for (; r < n; ++r) {
    sqlite3_reset(*one);
    bind(*one, 1, r);
    int rc = sqlite3_step(*one);
    sqlite3_clear_bindings(*one);
    if (rc != SQLITE_DONE) return SqlError(sql, "insert");
  }
  return Error();
}

Error RowUpdate(Db& db, Coll& c, const StoredDoc& d) {
  if (!c.upd)  // the text is made only for the first prepare
    if (Error e = Prepare(db.sql, "UPDATE " + c.table + " SET doc = ? WHERE seq = ?", &c.upd)) return e;
  sqlite3_reset(c.upd);
  sqlite3_bind_blob(c.upd, 1, d.Bytes().data(), int(d.Bytes().size()), SQLITE_STATIC);
  sqlite3_bind_int64(c.upd, 2, d.seq);
  int rc = sqlite3_step(c.upd);
  sqlite3_clear_bindings(c.upd);
  if (rc != SQLITE_DONE) return SqlError(db.sql, "update");
  return Error();
}

Error RowDelete(Db& db, Coll& c, const StoredDoc& d) {
  if (!c.del)  // the text is made only for the first prepare
    if (Error e = Prepare(db.sql, "DELETE FROM " + c.table + " WHERE seq = ?", &c.del)) return e;
  sqlite3_reset(c.del);
  sqlite3_bind_int64(c.del, 1, d.seq);
  int rc = sqlite3_step(c.del);
  if (rc != SQLITE_DONE) return SqlError(db.sql, "delete");
  if (!c.keyed) return Error();
  if (!c.key_del)  // the text is made only for the first prepare
    if (Error e = Prepare(db.sql, "DELETE FROM k" + std::to_string(c.id) + " WHERE k = ?", &c.key_del)) return e;
  sqlite3_reset(c.key_del);
  sqlite3_bind_blob(c.key_del, 1, d.key.data(), int(d.key.size()), SQLITE_STATIC);
  rc = sqlite3_step(c.key_del);
  sqlite3_clear_bindings(c.key_del);
  if (rc != SQLITE_DONE) return SqlError(db.sql, "delete");
  return Error();
}

// The seq of the stored document whose _id has the IndexKey key, in *seq; 0 when there is none (caller
// holds the database's SQL lock; the collection is keyed).
Error StoredSeqOfKey(Db& db, Coll& c, std::string_view key, int64_t* seq) {
  *seq = 0;
  if (!c.key_get)  // the text is made only for the first prepare
    if (Error e = Prepare(db.sql, "SELECT seq FROM k" + std::to_string(c.id) + " WHERE k = ?", &c.key_get)) return e;
  sqlite3_reset(c.key_get);
  sqlite3_bind_blob(c.key_get, 1, key.data(), int(key.size()), SQLITE_STATIC);
  int rc = sqlite3_step(c.key_get);
  if (rc == SQLITE_ROW) *seq = sqlite3_column_int64(c.key_get, 0);
  sqlite3_reset(c.key_get);
  sqlite3_clear_bindings(c.key_get);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return SqlError(db.sql, "read");
  return Error();
}

// The stored document seq, read from disk into *out; null when there is none (caller holds the SQL lock).
Error StoredDocOfSeq(Db& db, Coll& c, int64_t seq, DocPtr* out) {
  out->reset();
  if (!c.doc_get)  // the text is made only for the first prepare
    if (Error e = Prepare(db.sql, "SELECT doc FROM " + c.table + " WHERE seq = ?", &c.doc_get)) return e;
  sqlite3_reset(c.doc_get);
  sqlite3_bind_int64(c.doc_get, 1, seq);
  int rc = sqlite3_step(c.doc_get);
  Error e;
  if (rc == SQLITE_ROW) {
    const char* p = static_cast<const char*>(sqlite3_column_blob(c.doc_get, 0));
    std::shared_ptr<StoredDoc> d = OwnStored(std::string_view(p ? p : "", size_t(sqlite3_column_bytes(c.doc_get, 0))));
    d->seq = seq;
    static const std::vector<std::string> kId{"_id"};
    Value id;
    if (Error de = DecodeFields(d->Bytes(), kId, &id)) {
      e = Error(kInternalError, "docstore: damaged document in " + db.name + "." + c.name + ": " + de.Text());
    } else {
      d->key = IndexKey(id.Get("_id"));
      *out = std::move(d);
    }
  } else if (rc != SQLITE_DONE) {
    e = SqlError(db.sql, "read");
  }
  sqlite3_reset(c.doc_get);
  return e;
}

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

Error Decode(std::string_view bytes, Value* out, const char* what) {
  if (bytes.empty()) {
    *out = Value::Doc();
    return Error();
  }
  Error e = DecodeDocument(bytes, out);
  if (e) return Error(e.Code(), std::string(what) + ": " + e.Text());
  return Error();
}

Error CheckId(const Value& id) {
  if (id.IsArray()) return Error(kBadValue, "can't use an array for _id");
  if (id.type == Type::kRegex) return Error(kBadValue, "can't use a regex for _id");
  if (id.type == Type::kUndefined) return Error(kBadValue, "can't use a undefined for _id");
  return Error();
}

// Puts _id first (making an ObjectId when missing) and encodes the stored form; *id_out receives
// the _id.
Error MakeStored(Value doc, std::string_view original, int64_t seq, std::shared_ptr<StoredDoc>* out, Value* id_out) {
  bool reencode = original.empty();
  const Value& id = doc.Get("_id");
  if (id.IsMissing()) {
    doc.kids->insert(doc.kids->begin(), {"_id", Value::ObjectId(NewObjectIdBytes())});
    reencode = true;
  } else if (doc.Items()[0].first != "_id") {
    Value keep = id;
    doc.Remove("_id");
    doc.kids->insert(doc.kids->begin(), {"_id", keep});
    reencode = true;
  }
  if (Error e = CheckId(doc.Get("_id"))) return e;
  std::string bytes = reencode ? EncodeDocument(doc) : std::string(original);
  if (bytes.size() > kMaxDocumentSize)
    return Error(kBadValue, "object to insert exceeds the maximum document size of 16777216 bytes");
  std::shared_ptr<StoredDoc> d = OwnStored(std::move(bytes));
  d->key = IndexKey(doc.Get("_id"));
  *id_out = doc.Get("_id");
  d->seq = seq;
  *out = std::move(d);
  return Error();
}

Error MakeStored(Value doc, std::string_view original, int64_t seq, DocPtr* out, Value* id_out) {
  std::shared_ptr<StoredDoc> d;
  Error e = MakeStored(std::move(doc), original, seq, &d, id_out);
  *out = std::move(d);
  return e;
}

// The stored form of a document sent as bson (seq and key still to be set): sharing owner's string (which
// holds exactly bson) when it wastes little memory, otherwise holding a copy.
std::shared_ptr<StoredDoc> KeptStored(std::string_view bson, DocBytes owner) {
  if (owner && owner->size() == bson.size() && owner->capacity() <= bson.size() + bson.size() / 4 + 64)
    return SharedStored(std::move(owner));
  return OwnStored(bson);
}

// The stored form of a document sent as bson when it needs no change: bson is in the form EncodeDocument
// writes (CanonicalElements), its first field is an _id an insert accepts, and it fits the size limit.
// *out then holds it (seq still to be set) and *id its _id, as MakeStored would give them; false otherwise.
// owner, when given, holds bson (its whole string): the stored form shares it rather than copying it,
// unless it holds much more memory than the document needs.
bool StoredAsSent(std::string_view bson, std::vector<StoredElement>* elements, std::shared_ptr<StoredDoc>* out, Value* id,
                  DocBytes owner = nullptr) {
  if (bson.size() > kMaxDocumentSize || !CanonicalElements(bson, 1, elements) || elements->empty()) return false;
  const StoredElement& first = elements->front();
  if (first.key != "_id" || Type(first.type) == Type::kArray || Type(first.type) == Type::kRegex ||
      Type(first.type) == Type::kUndefined)
    return false;
  // An _id of fixed width (the common ones) is read where it is; any other is decoded from a document of
  // its one element.
  const std::string_view b = first.value;
  const Type t = Type(first.type);
  auto fixed = [&](size_t n) { return b.size() == n; };
  if ((t == Type::kInt64 || t == Type::kInt32 || t == Type::kDouble || t == Type::kObjectId) &&
      fixed(t == Type::kInt32 ? 4 : t == Type::kObjectId ? 12 : 8)) {
    Value v;
    v.type = t;
    if (t == Type::kObjectId) {
      v.s.assign(b.data(), 12);
    } else {
      uint64_t u = 0;  // little-endian, as stored
      for (size_t k = b.size(); k-- > 0;) u = u << 8 | uint8_t(b[k]);
      const int64_t x = t == Type::kInt32 ? int64_t(int32_t(uint32_t(u))) : int64_t(u);
      if (t == Type::kDouble) {
        std::memcpy(&v.d, &x, 8);
      } else {
        v.i = x;
      }
    }
    *id = std::move(v);
    std::shared_ptr<StoredDoc> d = KeptStored(bson, std::move(owner));
    d->key = IndexKey(*id);
    *out = std::move(d);
    return true;
  }
  std::string only(4, '\0');
  only.append(first.whole);
  only.push_back('\0');
  const uint32_t n = uint32_t(only.size());
  std::memcpy(only.data(), &n, 4);
  Value doc;
  if (DecodeDocument(only, &doc) || doc.Items().size() != 1) return false;
  *id = doc.Items()[0].second;
  std::shared_ptr<StoredDoc> d = KeptStored(bson, std::move(owner));
  d->key = IndexKey(*id);
  *out = std::move(d);
  return true;
}

std::string DupKeyText(const Db& db, const Coll& c, const Value& id) {
  return "E11000 duplicate key error collection: " + db.name + "." + c.name + " index: _id_ dup key: { _id: " + ToText(id) + " }";
}

// The sort-key values doc has at path: each value found there, an array standing for its
// elements and an empty one for undefined; missing where the path ends. Equal values once.
void FieldKeys(const Value& doc, const Path& path, std::vector<Value>* out, bool* from_array) {
  if (path.size() == 1 && doc.IsDoc()) {
    // A top-level field that holds no array: its one value (missing when it is not there).
    const Value& v = doc.Get(path[0]);
    if (!v.IsArray()) {
      *from_array = false;
      out->push_back(v);
      return;
    }
  }
  std::vector<const Value*> cands;
  CollectPath(doc, path, 0, &cands);
  static const Value undefined = [] { Value v; v.type = Type::kUndefined; return v; }();
  auto add = [&](const Value& v) {
    for (const Value& x : *out)
      if (SortOrder::CompareKeys(x, v) == 0 && x.type == v.type) return;
    out->push_back(v);
  };
  *from_array = cands.size() > 1;
  for (const Value* c : cands) {
    if (c->IsArray()) {
      *from_array = true;
      if (c->Items().empty()) add(undefined);
      for (const Field& e : c->Items()) add(e.second);
    } else {
      add(*c);
    }
  }
  if (out->empty()) out->push_back(Value::Missing());
}

// ----- keys of fields that reach one array

bool KeyPartIsIndex(const std::string& s) {
  return !s.empty() && s.size() <= 9 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Where an indexed path leads in v from its part k on, through documents only: to the value at its
// end (missing where it ends early), or to the first array on the way or at its end, with the part of
// the path that applies to the array's elements (path.size() for an array at the end).
struct KeyWalk {
  const Value* value = nullptr;
  const Value* array = nullptr;
  size_t at = 0;
};

KeyWalk WalkKeyPath(const Value& v, const Path& p, size_t k) {
  static const Value missing;
  const Value* cur = &v;
  for (;; ++k) {
    if (cur->IsArray()) return {nullptr, cur, k};
    if (k == p.size()) return {cur, nullptr, k};
    if (!cur->IsDoc()) return {&missing, nullptr, k};
    const Value& child = cur->Get(p[k]);
    if (child.IsMissing()) return {&child, nullptr, k};
    cur = &child;
  }
}

// FieldKeys of the path from its part k on, in v.
void FieldKeysFrom(const Value& v, const Path& path, size_t k, std::vector<Value>* out) {
  std::vector<const Value*> cands;
  CollectPath(v, path, k, &cands);
  static const Value undefined = [] { Value u; u.type = Type::kUndefined; return u; }();
  auto add = [&](const Value& x) {
    for (const Value& y : *out)
      if (SortOrder::CompareKeys(x, y) == 0 && x.type == y.type) return;
    out->push_back(x);
  };
  for (const Value* c : cands) {
    if (c->IsArray()) {
      if (c->Items().empty()) add(undefined);
      for (const Field& e : c->Items()) add(e.second);
    } else {
      add(*c);
    }
  }
  if (out->empty()) out->push_back(Value::Missing());
}

bool SameKeyValues(const KeyTuple& a, const KeyTuple& b) {
  for (size_t k = 0; k < a.size(); ++k)
    if (SortOrder::CompareKeys(a[k], b[k]) != 0 || a[k].type != b[k].type) return false;
  return true;
}

// The keys of the index fields `fields` (field, part of its path reached) in v, as full-width tuples
// whose other fields stay missing. Fields that reach the same array take their values from one
// element of it at a time (ms.c and ms.s of one element of ms make one key, as they make one entry for
// a find under $elemMatch); fields that reach two different arrays cannot be indexed. Each field's
// values over all the keys are those FieldKeys gives it, so a lookup by one field finds what it finds.
Error SharedArrayKeys(const Index& ix, const Value& v, const std::vector<std::pair<size_t, size_t>>& fields,
                      KeyList* out) {
  out->clear();
  KeyTuple base(ix.paths.size());
  const Value* array = nullptr;
  size_t first = 0;
  std::vector<std::pair<size_t, size_t>> through;  // the fields that reach the array, at their part
  for (const auto& [f, k] : fields) {
    KeyWalk w = WalkKeyPath(v, ix.paths[f], k);
    if (!w.array) {
      base[f] = *w.value;
      continue;
    }
    if (array && w.array != array)
      return Error(171, "cannot index parallel arrays [" + ix.dotted[first] + "] [" + ix.dotted[f] + "]");
    if (!array) first = f;
    array = w.array;
    through.emplace_back(f, w.at);
  }
  if (!array) {
    out->push_back(std::move(base));
    return Error();
  }
  const Fields& items = array->Items();
  bool positional = std::any_of(through.begin(), through.end(), [&](const std::pair<size_t, size_t>& t) {
    return t.second < ix.paths[t.first].size() && KeyPartIsIndex(ix.paths[t.first][t.second]);
  });
  if (items.empty() || positional) {
    // Each field's own values, in every combination.
    out->push_back(std::move(base));
    for (const auto& [f, k] : through) {
      std::vector<Value> vals;
      FieldKeysFrom(*array, ix.paths[f], k, &vals);
      KeyList grown;
      grown.reserve(out->size() * vals.size());
      for (const KeyTuple& t : *out)
        for (const Value& x : vals) {
          grown.push_back(t);
          grown.back()[f] = x;
        }
      *out = std::move(grown);
    }
    return Error();
  }
  std::vector<std::pair<size_t, size_t>> deeper;
  KeyList sub;
  auto add = [&](KeyTuple t) {
    if (std::none_of(out->begin(), out->end(), [&](const KeyTuple& o) { return SameKeyValues(o, t); })) out->push_back(std::move(t));
  };
  for (const Field& e : items) {
    KeyTuple t = base;
    bool leaf = false;
    deeper.clear();
    for (const auto& [f, k] : through) {
      if (k == ix.paths[f].size()) {
        t[f] = e.second;
        leaf = true;
      } else {
        deeper.emplace_back(f, k);
      }
    }
    if (!leaf && !e.second.IsDoc()) continue;  // the paths end in it and take nothing from it
    if (deeper.empty()) {
      add(std::move(t));
      continue;
    }
    if (!e.second.IsDoc()) {
      // An element the whole array's field takes, which the longer paths pass by: it pairs with each of
      // the values they take elsewhere, so that each field keeps exactly its own values.
      KeyList paired{t};
      for (const auto& [f, k] : deeper) {
        std::vector<Value> vals;
        FieldKeysFrom(*array, ix.paths[f], k, &vals);
        KeyList grown;
        for (const KeyTuple& p : paired)
          for (const Value& x : vals) {
            grown.push_back(p);
            grown.back()[f] = x;
          }
        paired = std::move(grown);
      }
      for (KeyTuple& p : paired) add(std::move(p));
      continue;
    }
    if (Error err = SharedArrayKeys(ix, e.second, deeper, &sub)) return err;
    for (KeyTuple& s : sub) {
      KeyTuple joined = t;
      for (const auto& d : deeper) joined[d.first] = std::move(s[d.first]);
      add(std::move(joined));
    }
  }
  if (out->empty()) out->push_back(std::move(base));
  return Error();
}

// The keys of doc (a view holding at least the index's top-level fields) in ix: one per
// combination of its fields' values; fields that reach one array combine the values of each of its
// elements, fields that reach two different arrays cannot be indexed.
Error EntryKeys(const Index& ix, const Value& doc, KeyList* out) {
  out->clear();
  if (ix.paths.size() > 1) {
    size_t reach = 0;
    for (const Path& p : ix.paths) {
      KeyWalk w = WalkKeyPath(doc, p, 0);
      if (w.array && !(w.at < p.size() && KeyPartIsIndex(p[w.at]))) ++reach;
    }
    if (reach > 1) {
      std::vector<std::pair<size_t, size_t>> all;
      for (size_t k = 0; k < ix.paths.size(); ++k) all.emplace_back(k, 0);
      return SharedArrayKeys(ix, doc, all, out);
    }
  }
  if (ix.paths.size() == 1) {
    // One field: a key of each of its values (a top-level field without an array holds one).
    const Path& p = ix.paths[0];
    if (p.size() == 1 && doc.IsDoc()) {
      const Value& v = doc.Get(p[0]);
      if (!v.IsArray()) {
        out->resize(1);
        out->front().push_back(v);
        return Error();
      }
    }
    std::vector<Value> vals;
    bool from_array = false;
    FieldKeys(doc, ix.paths[0], &vals, &from_array);
    out->resize(vals.size());
    for (size_t k = 0; k < vals.size(); ++k) (*out)[k].push_back(std::move(vals[k]));
    return Error();
  }
  std::vector<std::vector<Value>> per(ix.paths.size());
  int arrays = -1;
  for (size_t k = 0; k < ix.paths.size(); ++k) {
    bool from_array = false;
    FieldKeys(doc, ix.paths[k], &per[k], &from_array);
    if (from_array) {
      if (arrays >= 0)
        return Error(171, "cannot index parallel arrays [" + ix.dotted[size_t(arrays)] + "] [" + ix.dotted[k] + "]");
      arrays = int(k);
    }
  }
  out->push_back({});
  for (const auto& vals : per) {
    KeyList grown;
    grown.reserve(out->size() * vals.size());
    for (const KeyTuple& t : *out)
      for (const Value& v : vals) {
        grown.push_back(t);
        grown.back().push_back(v);
      }
    *out = std::move(grown);
  }
  return Error();
}

// Whether the keys of one document hold more than one value in the first field.
bool ManyFirstValues(const KeyList& keys) {
  for (size_t k = 1; k < keys.size(); ++k)
    if (SortOrder::CompareKeys(keys[k][0], keys[0][0]) != 0) return true;
  return false;
}

// The stored form of a key into *out: a document with one field per indexed field, named by its
// place ("0", "1", ...). A missing value is kept as a marker document so that it comes back missing,
// not null.
void EncodeKeyInto(const KeyTuple& key, std::string* out) {
  static const Value missing = Value::Doc({{"$missing", Value::Bool(true)}});
  EncodeNumbered(key.data(), key.size(), missing, out);
}

std::string EncodeKey(const KeyTuple& key) {
  std::string out;
  EncodeKeyInto(key, &out);
  return out;
}

Error DecodeKey(std::string_view bytes, size_t n, KeyTuple* key) {
  Value d;
  if (Error e = DecodeDocument(bytes, &d)) return e;
  if (d.Items().size() != n) return Error(kInternalError, "index key of the wrong width");
  key->clear();
  for (const Field& f : d.Items()) {
    const Value& v = f.second;
    bool missing = v.IsDoc() && v.Items().size() == 1 && v.Items()[0].first == "$missing";
    key->push_back(missing ? Value::Missing() : v);
  }
  return Error();
}

std::string DefaultIndexName(const Value& keys) {
  std::string name;
  for (const Field& f : keys.Items()) {
    if (!name.empty()) name += "_";
    name += f.first + "_" + (f.second.IsNumber() ? (f.second.AsDouble() < 0 ? "-1" : "1") : ToText(f.second));
  }
  return name;
}

// The "dup key" text of a key: { field: value, ... }.
std::string KeyText(const Index& ix, const KeyTuple& key) {
  std::string t = "{ ";
  for (size_t k = 0; k < key.size(); ++k) {
    if (k) t += ", ";
    t += ix.dotted[k] + ": " + (key[k].IsMissing() ? std::string("null") : ToText(key[k]));
  }
  return t + " }";
}

bool SameKey(const KeyTuple& a, const KeyTuple& b) {
  for (size_t k = 0; k < a.size(); ++k)
    if (SortOrder::CompareKeys(a[k], b[k]) != 0) return false;
  return true;
}

// Whether ix holds key for a document other than seq (and not among the documents leaving); slots: the
// collection's, which the entries name.
bool KeyTaken(const Index& ix, const std::vector<DocPtr>& slots, const KeyTuple& key, int64_t seq,
              const std::unordered_set<int64_t>& leaving) {
  const std::string k = EntryKeyOf(key);
  IndexEntries::KeyRoom room;
  for (auto p = ix.entries.LowerBound(IndexEntries::Probe{k, false, false}); p != ix.entries.end() && ix.entries.Key(p, room) == k;
       p = ix.entries.Next(p)) {
    int64_t at = slots[ix.entries.Ref(p)]->seq;
    if (at != seq && !leaving.count(at)) return true;
  }
  return false;
}

// The rows of the document seq in ix, whose keys there are keys.
Error IndexRowsDelete(sqlite3* sql, Index& ix, int64_t seq, const KeyList& keys) {
  if (!ix.keyed) {
    if (Error e = Prepare(sql, "DELETE FROM " + ix.table + " WHERE seq = ?", &ix.del)) return e;
    sqlite3_reset(ix.del);
    sqlite3_bind_int64(ix.del, 1, seq);
    if (sqlite3_step(ix.del) != SQLITE_DONE) return SqlError(sql, "index delete");
    return Error();
  }
  if (Error e = Prepare(sql, "DELETE FROM " + ix.table + " WHERE h = ? AND seq = ?", &ix.del)) return e;
  std::vector<std::string> done;
  for (const KeyTuple& key : keys) {
    std::string h = IndexKey(key[0]);
    if (std::find(done.begin(), done.end(), h) != done.end()) continue;
    sqlite3_reset(ix.del);
    sqlite3_bind_blob(ix.del, 1, h.data(), int(h.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(ix.del, 2, seq);
    if (sqlite3_step(ix.del) != SQLITE_DONE) return SqlError(sql, "index delete");
    done.push_back(std::move(h));
  }
  return Error();
}

// The rows of the document seq in ix, whose keys there are keys: in a keyed table one per first value, its
// k empty (the keys are the document's); in the older table one per key, with the key.
Error IndexRowsInsert(sqlite3* sql, Index& ix, int64_t seq, const KeyList& keys) {
  if (!ix.ins)
    if (Error e = Prepare(sql, ix.keyed ? "INSERT OR IGNORE INTO " + ix.table + "(h, seq, k) VALUES(?, ?, ?)"
                                        : "INSERT OR IGNORE INTO " + ix.table + "(seq, k) VALUES(?, ?)",
                          &ix.ins))
      return e;
  std::string k, h;  // bound as they are until the next step
  for (const KeyTuple& key : keys) {
    sqlite3_reset(ix.ins);
    if (ix.keyed) {
      h = IndexKey(key[0]);
      sqlite3_bind_blob(ix.ins, 1, h.data(), int(h.size()), SQLITE_STATIC);
      sqlite3_bind_int64(ix.ins, 2, seq);
      sqlite3_bind_zeroblob(ix.ins, 3, 0);
    } else {
      EncodeKeyInto(key, &k);
      sqlite3_bind_int64(ix.ins, 1, seq);
      sqlite3_bind_blob(ix.ins, 2, k.data(), int(k.size()), SQLITE_STATIC);
    }
    if (sqlite3_step(ix.ins) != SQLITE_DONE) return SqlError(sql, "index insert");
  }
  return Error();
}

// The seqs of the documents whose first field in ix (keyed) equals v, appended to out (with repeats where
// older rows hold several keys of one document; caller holds the SQL lock).
Error IndexRowsOfValue(sqlite3* sql, Index& ix, const Value& v, std::vector<int64_t>* out) {
  if (Error e = Prepare(sql, "SELECT seq FROM " + ix.table + " WHERE h = ?", &ix.get)) return e;
  std::string h = IndexKey(v);
  sqlite3_reset(ix.get);
  sqlite3_bind_blob(ix.get, 1, h.data(), int(h.size()), SQLITE_STATIC);
  int rc;
  while ((rc = sqlite3_step(ix.get)) == SQLITE_ROW) out->push_back(sqlite3_column_int64(ix.get, 0));
  Error e = rc == SQLITE_DONE ? Error() : SqlError(sql, "index read");
  sqlite3_reset(ix.get);
  sqlite3_clear_bindings(ix.get);
  return e;
}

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

bool PlanOperatorDoc(const Value& v) {
  return v.IsDoc() && !v.Items().empty() && !v.Items()[0].first.empty() && v.Items()[0].first[0] == '$';
}

// A value an index can look up by equality: one that equals only the values equal to it.
bool PlanEqualityValue(const Value& v) {
  return !v.IsNullish() && !v.IsArray() && v.type != Type::kRegex && v.type != Type::kMinKey &&
         v.type != Type::kMaxKey;
}

bool PlanRangeValue(const Value& v) {
  if (!PlanEqualityValue(v) || v.IsDoc()) return false;
  return !((v.type == Type::kDouble || v.type == Type::kDecimal) && std::isnan(v.d));
}

// The lookup a condition on the indexed field allows; !usable when it allows none. single_valued: no
// document holds more than one value in the field, so that both bounds of a range hold for one value.
Lookup PlanCondition(const Value& cond, bool single_valued = false) {
  Lookup l;
  if (!PlanOperatorDoc(cond)) {
    if (PlanEqualityValue(cond)) {
      l.equals.push_back(cond);
      l.usable = true;
    }
    return l;
  }
  Lookup range;
  for (const Field& op : cond.Items()) {
    const Value& arg = op.second;
    if (op.first == "$eq" && PlanEqualityValue(arg)) {
      l.equals = {arg};
      l.usable = true;
      return l;
    }
    if (op.first == "$in" && arg.IsArray() && !arg.Items().empty()) {
      bool all = true;
      for (const Field& e : arg.Items()) all = all && PlanEqualityValue(e.second);
      if (all) {
        for (const Field& e : arg.Items()) l.equals.push_back(e.second);
        l.usable = true;
        return l;
      }
    }
    if ((op.first == "$gt" || op.first == "$gte") && PlanRangeValue(arg)) {
      range.lo = &arg;
      range.lo_open = op.first == "$gt";
      range.usable = true;
    }
    if ((op.first == "$lt" || op.first == "$lte") && PlanRangeValue(arg)) {
      range.hi = &arg;
      range.hi_open = op.first == "$lt";
      range.usable = true;
    }
  }
  // Both bounds may hold through different elements of an array: one bound alone is safe then. Of one
  // value, both must hold, and bounds of two types hold for no value (a range compares within a type).
  if (range.lo && range.hi) {
    if (!single_valued) {
      range.hi = nullptr;
    } else if (TypeRank(range.lo->type) != TypeRank(range.hi->type)) {
      range.none = true;
    }
  }
  return range;
}

// The conditions on dotted at the top level of filter and inside top-level $and.
void PlanConditions(const Value& filter, const std::string& dotted, std::vector<const Value*>* out, int depth = 0) {
  if (depth > 20) return;
  for (const Field& f : filter.Items()) {
    if (f.first == "$and" && f.second.IsArray()) {
      for (const Field& e : f.second.Items())
        if (e.second.IsDoc()) PlanConditions(e.second, dotted, out, depth + 1);
    } else if (f.first == dotted) {
      out->push_back(&f.second);
    }
  }
}

// Appends to out the documents (of slots, the collection's) whose first indexed value satisfies l (with
// repeats).
void RunLookup(const Index& ix, const std::vector<DocPtr>& slots, const Lookup& l, std::vector<DocPtr>* out) {
  const IndexEntries& en = ix.entries;
  const size_t fields = ix.paths.size();
  auto walk = [&](IndexEntries::Pos it, IndexEntries::Pos end) {
    for (; it != end; it = en.Next(it)) out->push_back(slots[en.Ref(it)]);
  };
  std::string probe;
  if (!l.next.empty()) {
    for (const Value& v : l.equals)
      for (const Value& w : l.next) {
        probe.clear();
        AppendOrderedKey(probe, v, false);
        AppendOrderedKey(probe, w, fields == 2);
        walk(en.LowerBound(IndexEntries::Probe{probe, fields > 2, false}), en.LowerBound(IndexEntries::Probe{probe, fields > 2, true}));
      }
    return;
  }
  if (!l.IsRange()) {
    for (const Value& v : l.equals) {
      probe.clear();
      AppendOrderedKey(probe, v, fields == 1);
      walk(en.LowerBound(IndexEntries::Probe{probe, fields > 1, false}), en.LowerBound(IndexEntries::Probe{probe, fields > 1, true}));
    }
    return;
  }
  if (l.none) return;
  const Value* bound = l.lo ? l.lo : l.hi;
  int rank = TypeRank(bound->type);
  IndexEntries::Pos it;
  if (l.lo) {
    AppendOrderedKey(probe, *l.lo, fields == 1);
    it = en.LowerBound(IndexEntries::Probe{probe, fields > 1, l.lo_open});
  } else {
    // From the first value of the bound's type.
    const std::string start(1, OrderedRankStart(rank));
    it = en.LowerBound(IndexEntries::Probe{start, true, false});
  }
  std::string hi;
  if (l.hi) AppendOrderedKey(hi, *l.hi, fields == 1);
  IndexEntries::KeyRoom room;
  // The slots first, then their documents: the slots of a range lie anywhere in the collection's, and
  // are fetched ahead of their use.
  std::vector<uint32_t> refs;
  for (; it != en.end(); it = en.Next(it)) {
    std::string_view k = en.Key(it, room);
    if (OrderedKeyRank(k) != rank) break;
    if (l.hi) {
      int c = CompareOrdered(k, hi, fields > 1);
      if (c > 0 || (c == 0 && l.hi_open)) break;
    }
    refs.push_back(en.Ref(it));
  }
  constexpr size_t kAhead = 16;
  for (size_t k = 0; k < refs.size() && k < kAhead; ++k) __builtin_prefetch(&slots[refs[k]]);
  out->reserve(out->size() + refs.size());
  for (size_t k = 0; k < refs.size(); ++k) {
    if (k + kAhead < refs.size()) __builtin_prefetch(&slots[refs[k + kAhead]]);
    out->push_back(slots[refs[k]]);
  }
}

// Whether the first two fields of ix may take their values from one element of an array (they start
// with the same field): a key then pairs values of one element, and conditions on the two fields of a
// filter may hold through different elements, so only the first field narrows.
bool KeysFromOneElement(const Index& ix) { return ix.paths.size() > 1 && ix.paths[0][0] == ix.paths[1][0]; }

// The fewest values an equality or $in of filter looks the second field of ix up by, when its first is
// looked up by equality too: the documents then stand in the index where both fields hold such values
// (the conditions are all required, so any one of them narrows). Empty when none applies.
std::vector<Value> PlanNext(const Index& ix, const Value& filter) {
  std::vector<Value> best;
  if (ix.dotted.size() < 2 || KeysFromOneElement(ix)) return best;
  std::vector<const Value*> conds;
  PlanConditions(filter, ix.dotted[1], &conds);
  for (const Value* cond : conds) {
    Lookup l = PlanCondition(*cond);
    if (l.usable && !l.IsRange() && (best.empty() || l.equals.size() < best.size())) best = std::move(l.equals);
  }
  return best;
}

// The index of c whose first field best narrows filter, with its lookup: an equality or $in
// before a range, fewer values before more, and among those one whose second field narrows too; a
// range bounded on both sides before one bounded on one; null when none applies.
const Index* PlanIndex(const std::vector<std::shared_ptr<Index>>& indexes, const Value& filter, Lookup* chosen) {
  const Index* best = nullptr;
  for (const auto& ix : indexes) {
    std::vector<const Value*> conds;
    PlanConditions(filter, ix->dotted[0], &conds);
    for (const Value* cond : conds) {
      Lookup l = PlanCondition(*cond, !ix->multikey);
      if (!l.usable) continue;
      if (!l.IsRange()) l.next = PlanNext(*ix, filter);
      bool better = !best || (chosen->IsRange() && !l.IsRange()) ||
                    (chosen->IsRange() && l.IsRange() && !chosen->Bounded() && l.Bounded());
      if (!better && !chosen->IsRange() && !l.IsRange()) {
        better = l.equals.size() < chosen->equals.size() ||
                 (l.equals.size() == chosen->equals.size() && chosen->next.empty() && !l.next.empty());
      }
      if (better) {
        best = ix.get();
        *chosen = l;
      }
    }
  }
  return best;
}

// An index of the given keys; fails on keys this store cannot index.
Error MakeIndex(const std::string& name, const Value& keys, bool unique, std::shared_ptr<Index>* out) {
  if (!keys.IsDoc() || keys.Items().empty()) return Error(kCannotCreateIndex, "index keys must be a non-empty document");
  auto ix = std::make_shared<Index>();
  ix->unique = unique;
  ix->key_doc = Value::Doc();
  for (const Field& f : keys.Items()) {
    if (f.first.empty() || f.first[0] == '$' || f.first.front() == '.' || f.first.back() == '.' ||
        f.first.find("..") != std::string::npos)
      return Error(kCannotCreateIndex, "bad index key pattern field: '" + f.first + "'");
    if (f.second.IsString()) return Error(kCannotCreateIndex, "index type '" + f.second.s + "' is not supported by this store");
    if (!f.second.IsNumber() || f.second.AsDouble() == 0 || std::isnan(f.second.AsDouble()))
      return Error(kCannotCreateIndex, "Values in the index key pattern must be 1 or -1: " + f.first + ": " + ToText(f.second));
    if (std::any_of(ix->dotted.begin(), ix->dotted.end(), [&](const std::string& d) { return d == f.first; }))
      return Error(kCannotCreateIndex, "the field '" + f.first + "' appears twice in the index keys");
    ix->key_doc.kids->emplace_back(f.first, Value::Int32(f.second.AsDouble() < 0 ? -1 : 1));
    ix->dotted.push_back(f.first);
    ix->paths.push_back(SplitPath(f.first));
    const std::string& top = ix->paths.back()[0];
    if (std::find(ix->top.begin(), ix->top.end(), top) == ix->top.end()) ix->top.push_back(top);
  }
  ix->name = name.empty() ? DefaultIndexName(ix->key_doc) : name;
  *out = std::move(ix);
  return Error();
}

// The stored definition of an index; multikey: as Index::multikey (kept so that a keyed index, read in
// from its table, knows it without reading every row in the order of the documents).
std::string IndexDefinitionBytes(const Index& ix, bool multikey) {
  Value d = Value::Doc({{"key", ix.key_doc}, {"unique", Value::Bool(ix.unique)}});
  if (multikey) d.Set("multikey", Value::Bool(true));
  return EncodeDocument(d);
}

// Writes the stored definition of ix with multikey (caller holds the SQL lock, in a transaction).
Error StoreIndexDefinition(sqlite3* sql, const Index& ix, bool multikey) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(sql, "UPDATE docstore_indexes SET definition = ? WHERE id = ?", -1, &st, nullptr) != SQLITE_OK)
    return SqlError(sql, "index catalog");
  Stmt guard{st};
  std::string definition = IndexDefinitionBytes(ix, multikey);
  sqlite3_bind_blob(st, 1, definition.data(), int(definition.size()), SQLITE_TRANSIENT);
  sqlite3_bind_int64(st, 2, ix.id);
  if (sqlite3_step(st) != SQLITE_DONE) return SqlError(sql, "index catalog");
  return Error();
}

// Creates the keyed table of ix (caller holds the SQL lock, in a transaction).
Error CreateKeyedIndexTable(sqlite3* sql, Index& ix) {
  ix.table = "y" + std::to_string(ix.id);
  return Exec(sql, ("CREATE TABLE " + ix.table +
                    "(h BLOB NOT NULL, seq INTEGER NOT NULL, k BLOB NOT NULL, PRIMARY KEY(h, seq, k)) WITHOUT ROWID")
                       .c_str());
}

// The rows of ix for every document of slots, in natural order (those of its entries).
Error IndexRowsOfDocuments(sqlite3* sql, const std::string& ns, Index& ix, const std::vector<DocPtr>& slots) {
  Value view;
  KeyList keys;
  for (const DocPtr& d : slots) {
    if (!d) continue;
    if (Error e = DecodeFields(d->Bytes(), ix.top, &view)) return Damaged(ns, e);
    if (Error e = EntryKeys(ix, view, &keys)) return e;
    if (Error e = IndexRowsInsert(sql, ix, d->seq, keys)) return e;
  }
  return Error();
}

// The entries of ix for every document of slots (natural order, no holes needed); fails on a
// document that cannot be indexed or, for a unique index, on the first repeated key (in natural order).
// The keys are gathered and sorted first and then appended to the entries in their order.
Error BuildEntries(const std::string& ns, Index& ix, const std::vector<DocPtr>& slots) {
  struct Made {
    KeyTuple key;
    int64_t seq;
    size_t ord;  // in natural order, and within a document in the order of its keys
    const DocPtr* d;
  };
  std::vector<Made> made;
  made.reserve(slots.size());
  Value view;
  KeyList keys;
  // A document met that cannot be indexed fails the build, unless a repeated key before it fails it first.
  Error unindexable;
  for (const DocPtr& d : slots) {
    if (!d) continue;
    if (Error e = DecodeFields(d->Bytes(), ix.top, &view)) {
      unindexable = Damaged(ns, e);
      break;
    }
    if (Error e = EntryKeys(ix, view, &keys)) {
      unindexable = e;
      break;
    }
    if (ManyFirstValues(keys)) ix.multikey = true;
    for (KeyTuple& key : keys) made.push_back({std::move(key), d->seq, made.size(), &d});
  }
  // By key, then in the order made (which is that of seq): the order of the entries, made first first.
  std::sort(made.begin(), made.end(), [](const Made& a, const Made& b) {
    for (size_t k = 0; k < a.key.size() && k < b.key.size(); ++k)
      if (int c = SortOrder::CompareKeys(a.key[k], b.key[k])) return c < 0;
    return a.ord < b.ord;
  });
  if (ix.unique) {
    // Within each run of one key (in the order of seq), the first key of another document than the run's
    // first is the repeat met there, in natural order; the earliest of them fails the build.
    const Made* repeat = nullptr;
    for (size_t i = 0; i < made.size();) {
      size_t j = i + 1;
      for (; j < made.size() && SameKey(made[j].key, made[i].key); ++j)
        if (made[j].seq != made[i].seq && (!repeat || made[j].ord < repeat->ord) &&
            (j == i + 1 || made[j - 1].seq == made[i].seq))
          repeat = &made[j];
      i = j;
    }
    if (repeat)
      return Error(kDuplicateKey, "E11000 duplicate key error collection: " + ns + " index: " + ix.name +
                                      " dup key: " + KeyText(ix, repeat->key));
  }
  if (unindexable) return unindexable;
  std::string k, last;
  uint32_t last_slot = 0;
  bool any = false;
  for (Made& m : made) {
    k = EntryKeyOf(m.key);
    const auto slot = uint32_t(m.d - slots.data());
    // One entry for a key and a document: the first of them made.
    if (any && last_slot == slot && k == last) continue;
    ix.entries.Append(k, slot);
    last.swap(k);
    last_slot = slot;
    any = true;
  }
  return Error();
}

// The slot of the document seq in a collection whose seqs are seqs (natural order); seqs.size() when none has it.
size_t SlotOfSeq(const std::vector<int64_t>& seqs, int64_t seq) {
  auto at = std::lower_bound(seqs.begin(), seqs.end(), seq);
  return at != seqs.end() && *at == seq ? size_t(at - seqs.begin()) : seqs.size();
}

// Runs task(0) ... task(n - 1) at once, task(0) on the caller's thread and each other on one of its own (on
// the caller's too, before task(0), where no thread can be had); returns once all have ended, throwing
// again what the first of them to throw threw.
void RunTogether(size_t n, const std::function<void(size_t)>& task) {
  std::vector<std::exception_ptr> thrown(n);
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
  for (std::thread& t : threads) t.join();
  for (const std::exception_ptr& e : thrown)
    if (e) std::rethrow_exception(e);
}

}  // namespace

Error CheckDatabaseName(const std::string& db) {
  if (db.empty() || db.size() >= 64 || db.find_first_of(std::string("/\\. \"$*<>:|?\0", 14)) != std::string::npos)
    return Error(kInvalidNamespace, "Invalid database name: '" + db + "'");
  return Error();
}

Error CheckCollectionName(const std::string& coll) {
  if (coll.empty() || coll.find('\0') != std::string::npos || coll.find('$') != std::string::npos || coll[0] == '.' ||
      coll.size() > 200)
    return Error(kInvalidNamespace, "Invalid collection name: " + coll);
  return Error();
}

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

  ~Impl() {
    {
      std::lock_guard<std::mutex> lk(builders_mu);
      for (std::thread& t : builders) t.join();
    }
    dbs.clear();
    if (lock_fd >= 0) {
      flock(lock_fd, LOCK_UN);
      close(lock_fd);
    }
  }

  // Reads the documents of c in on the first use that needs them all (a scan, a range, a sort by an
  // index, a write other than by _id or a keyed index's equality). With the writer lock (taken here
  // unless writer_held), so that no write runs meanwhile. A collection from a file made before its keys
  // were kept on disk gains them then.
  //
  // A large collection with indexes read in for a read (writer not held) has its documents and _id table
  // read in here and its indexes built behind, by a thread of their own that holds the writer lock: the
  // read goes on meanwhile, as do the other reads (which leave the indexes alone until they are built), and
  // writes wait for the indexes (WithWriter, or EnsureLoaded with writer held, builds them first).
  Error EnsureLoaded(Db& db, Coll& c, bool writer_held = false) {
    if (c.loaded.load(std::memory_order_acquire)) return writer_held ? BuildPendingIndexes(db, c) : Error();
    std::unique_lock<std::mutex> writer(c.writer, std::defer_lock);
    if (!writer_held) writer.lock();
    if (c.dropped) return Error();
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
      behind = !e && !writer_held && !c.indexes.empty() && c.slots.size() >= size_t(kRowsPerPart) && from != db.sql;
      if (!e && !behind) e = LoadIndexes(db, conns, c);
      if (e) {
        for (auto& ix : c.indexes) ix->entries.clear();
        c.slots.clear();
        c.by_id.clear();
        c.live = 0;
        return e;
      }
      if (!behind) CheckKeyTable(from, c);
      c.seq_known = true;
      c.indexes_pending.store(behind, std::memory_order_release);
      c.loaded.store(true, std::memory_order_release);
    }
    if (behind) {
      BuildBehind(db, c);
      return Error();
    }
    KeepKeysOnDisk(db, c);
    return Error();
  }

  // Whether the _id table of c (read in) holds a row per document; where not, it is written anew
  // (damaged outside the store) by KeepKeysOnDisk.
  static void CheckKeyTable(sqlite3* from, Coll& c) {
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

  // Builds the indexes of c when they are still to be built behind its read-in (writer held), as a read-in
  // would have: the failure of one (a file damaged outside the store) is kept and given to every later
  // write, while reads go on without the indexes.
  Error BuildPendingIndexes(Db& db, Coll& c) {
    if (!c.indexes_pending.load(std::memory_order_acquire)) return Error();
    if (c.index_failure) return c.index_failure;
    {
      ReadInConnection reading(db);
      sqlite3* from = reading.from;
      std::vector<sqlite3*> conns = LoadingConnections(db, from, LoadThreads());
      // No read looks at an index while it is pending, and no write runs: the entries are the builder's.
      if (Error e = LoadIndexes(db, conns, c)) {
        for (auto& ix : c.indexes) ix->entries.clear();
        c.index_failure = e;
        c.index_failed.store(true, std::memory_order_release);
        return e;
      }
      CheckKeyTable(from, c);
    }
    KeepKeysOnDisk(db, c);
    c.indexes_pending.store(false, std::memory_order_release);
    return Error();
  }

  // Starts the thread that builds the pending indexes of c (writer held by the caller, which releases it
  // when it returns: the thread then takes it). Where no thread can be had, they are built here.
  void BuildBehind(Db& db, Coll& c) {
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
  static sqlite3* LoadingConnection(Db& db) {
    if (db.load_sql || db.load_sql_failed) return db.load_sql;
    sqlite3* conn = nullptr;
    if (sqlite3_open_v2(db.path.c_str(), &conn, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
      sqlite3_close_v2(conn);
      db.load_sql_failed = true;
      return nullptr;
    }
    sqlite3_busy_timeout(conn, 5000);
    db.load_sql = conn;
    return conn;
  }

  // Up to want connections to read in with, first among them (db.load_mu held when first is the read-in
  // connection): first and as many of the read-in ones besides it as can be opened (opened on first use and
  // kept). first alone when it is the database's own connection.
  static std::vector<sqlite3*> LoadingConnections(Db& db, sqlite3* first, size_t want) {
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

  // Gives a collection read in from an older file its keys on disk (the _id table, keyed index tables)
  // and the catalog every index's multikey, in one transaction (writer held). A failure leaves the
  // older form, which keeps working: the collection is then read in at each start.
  static void KeepKeysOnDisk(Db& db, Coll& c) {
    bool needed = !c.keyed || c.keys_unsound;
    for (const auto& ix : c.indexes)
      needed = needed || !ix->keyed || ix->table_unsound || ix->multikey != ix->stored_multikey;
    if (!needed) return;
    std::vector<std::shared_ptr<Index>> turned;
    Error e = Transaction(db, [&]() -> Error {
      if (!c.keyed || c.keys_unsound) {
        const std::string table = "k" + std::to_string(c.id);
        sqlite3_finalize(c.key_ins);
        sqlite3_finalize(c.key_del);
        sqlite3_finalize(c.key_get);
        sqlite3_finalize(c.key_ins_many);
        c.key_ins = c.key_del = c.key_get = c.key_ins_many = nullptr;
        if (Error x = Exec(db.sql, ("DROP TABLE IF EXISTS " + table).c_str())) return x;
        if (Error x = Exec(db.sql, ("CREATE TABLE " + table + "(k BLOB PRIMARY KEY, seq INTEGER NOT NULL) WITHOUT ROWID").c_str()))
          return x;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db.sql, ("INSERT INTO " + table + "(k, seq) VALUES(?, ?)").c_str(), -1, &st, nullptr) != SQLITE_OK)
          return SqlError(db.sql, "keys");
        Stmt guard{st};
        for (const DocPtr& d : c.slots) {
          if (!d) continue;
          sqlite3_reset(st);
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
    c.keyed = true;
    c.keys_unsound = false;
    for (const auto& ix : c.indexes) {
      ix->stored_multikey = ix->multikey;
      ix->table_unsound = false;
    }
  }

  // Reads in the entries of ix from its keyed table (the documents of c read in already, in natural
  // order); as LoadIndex, a table that does not match the documents is rebuilt from them. Rows that hold
  // their keys give the entries; where any row leaves its keys to its document (k empty, as rows are now
  // written), the entries are those of the documents, once every document is found to have its rows.
  Error LoadKeyedIndex(Db& db, sqlite3* from, Coll& c, Index& ix, const std::vector<int64_t>& seqs) {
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
      if (!n) {
        from_documents = true;
      } else if (!from_documents) {
        ix.entries.Insert(EntryKeyOf(key), uint32_t(slot));
      }
    }
    if (sound && rc != SQLITE_DONE) return SqlError(from, "index load");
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

  // next_seq past every stored document of c, asked of SQLite when c is not read in (writer held).
  static Error KnowNextSeq(Db& db, Coll& c) {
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

  // When c is not read in and the filter pins _id or an equality of a keyed index, the documents that
  // lookup names, read from disk in natural order into *out (the whole filter still to be checked);
  // false when it applies not (the collection is then read in). Any failure here also answers false:
  // reading the collection in then reports it.
  static bool ColdCandidates(Db& db, Coll& c, const Matcher* m, std::vector<DocPtr>* out) {
    out->clear();
    if (!m || !c.keyed.load()) return false;
    const std::vector<std::string>* ids = m->IdKeys();
    std::shared_ptr<Index> ix;
    Lookup l;
    {
      std::shared_lock<std::shared_mutex> lk(c.rw);
      for (const auto& have : c.indexes)
        if (!have->keyed) return false;
      if (!ids) {
        const Index* best = PlanIndex(c.indexes, m->FilterValue(), &l);
        if (!best || l.IsRange()) return false;
        for (const auto& have : c.indexes)
          if (have.get() == best) ix = have;
      }
    }
    std::lock_guard<std::mutex> sql(db.sql_mu);
    if (c.dropped) return false;
    std::vector<int64_t> seqs;
    if (ids) {
      for (const std::string& k : *ids) {
        int64_t seq = 0;
        if (StoredSeqOfKey(db, c, k, &seq)) return false;
        if (seq) seqs.push_back(seq);
      }
    } else {
      for (const Value& v : l.equals)
        if (IndexRowsOfValue(db.sql, *ix, v, &seqs)) return false;
    }
    std::sort(seqs.begin(), seqs.end());
    seqs.erase(std::unique(seqs.begin(), seqs.end()), seqs.end());
    out->reserve(seqs.size());
    for (int64_t seq : seqs) {
      DocPtr d;
      if (StoredDocOfSeq(db, c, seq, &d)) return false;
      if (d) out->push_back(std::move(d));
    }
    return true;
  }

  // For a write (writer held): when c is not read in, the documents ColdCandidates gives in *only and
  // *cold set (with next_seq known); otherwise c read in.
  Error WriteCandidates(Db& db, Coll& c, const Matcher* m, std::vector<DocPtr>* only, bool* cold) {
    *cold = false;
    if (c.loaded.load(std::memory_order_acquire)) return Error();
    if (ColdCandidates(db, c, m, only)) {
      if (Error e = KnowNextSeq(db, c)) return e;
      *cold = true;
      return Error();
    }
    return EnsureLoaded(db, c, true);
  }

  // Whether c holds a document whose _id has the IndexKey key: in memory, or on disk when cold.
  static std::pair<bool, Error> IdTaken(Db& db, Coll& c, std::string_view key, bool cold) {
    if (!cold) return {c.by_id.count(key) > 0, Error()};
    std::lock_guard<std::mutex> sql(db.sql_mu);
    int64_t seq = 0;
    Error e = StoredSeqOfKey(db, c, key, &seq);
    return {seq != 0, e};
  }

  // The number of documents of c, from memory once loaded and from SQLite before (caller
  // holds no lock of c).
  std::pair<int64_t, Error> CountAll(Db& db, Coll& c) {
    if (c.loaded.load(std::memory_order_acquire)) {
      std::shared_lock<std::shared_mutex> lk(c.rw);
      return {int64_t(c.live), Error()};
    }
    std::lock_guard<std::mutex> sql(db.sql_mu);
    sqlite3_stmt* st = nullptr;
    std::string q = "SELECT count(*) FROM " + c.table;
    if (sqlite3_prepare_v2(db.sql, q.c_str(), -1, &st, nullptr) != SQLITE_OK) {
      if (c.dropped) return {0, Error()};
      return {0, SqlError(db.sql, "count")};
    }
    Stmt guard{st};
    if (sqlite3_step(st) != SQLITE_ROW) return {0, SqlError(db.sql, "count")};
    return {sqlite3_column_int64(st, 0), Error()};
  }

  // Reads in the entries of ix (the documents of c read in already, in natural order). Entries
  // that name no document, or documents without any, mean the table was damaged outside the
  // store: the index is then rebuilt from the documents.
  Error LoadIndex(Db& db, sqlite3* from, Coll& c, Index& ix, const std::vector<int64_t>& seqs) {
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

  // A collection read in on several threads (LoadCollection's chunks, LoadIndexes' indexes) from this many
  // documents on; a smaller one on the caller's alone.
  static constexpr int64_t kRowsPerPart = 32768;
  static size_t LoadThreads() { return std::clamp<size_t>(std::thread::hardware_concurrency() / 2, 1, 4); }

  // Reads the documents of c into its slots in natural order, with its _id table, live and next_seq. A
  // large collection is read in chunks of its seq range by several threads at once, each with a
  // connection of its own (from and the other read-in connections, all of them given in *conns, from
  // first), while this thread takes the chunks in order into the slots and the _id table. Fails at the first
  // damaged document, in natural order.
  Error LoadCollection(Db& db, sqlite3* from, Coll& c, std::vector<sqlite3*>* conns) {
    *conns = {from};
    int64_t lo = 0, hi = 0;
    {
      sqlite3_stmt* st = nullptr;
      std::string q = "SELECT min(seq), max(seq) FROM " + c.table;
      if (sqlite3_prepare_v2(from, q.c_str(), -1, &st, nullptr) != SQLITE_OK) return SqlError(from, "load");
      Stmt guard{st};
      if (sqlite3_step(st) != SQLITE_ROW) return SqlError(from, "load");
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
    auto take = [&](ReadChunk& chunk) {
      for (size_t k = 0; k < chunk.docs.size(); ++k) {
        c.slots.push_back(std::move(chunk.docs[k]));
        c.by_id.PutPlaced(chunk.hashes[k], c.slots.size() - 1);
      }
      chunk = {};
    };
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
      RunTogether(conns->size() + 1, [&](size_t k) {
        if (k == 0) {
          for (size_t i = 0; i < chunks; ++i) {
            std::unique_lock<std::mutex> lk(mu);
            cv.wait(lk, [&] { return ready[i] != 0; });
            lk.unlock();
            if (failed[i]) {
              first = failed[i];
              stop = true;
              return;
            }
            take(read[i]);
          }
          return;
        }
        for (size_t i; (i = next.fetch_add(1)) < chunks;) {
          const int64_t a = lo + int64_t(static_cast<__int128>(span) * int64_t(i) / int64_t(chunks));
          const int64_t b = lo + int64_t(static_cast<__int128>(span) * int64_t(i + 1) / int64_t(chunks));
          Error e;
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

  // Documents read from disk, with the hashes of their _id keys (IdTable::HashOf).
  struct ReadChunk {
    std::vector<DocPtr> docs;
    std::vector<uint32_t> hashes;
  };

  // The stored documents of table whose seq is in [from_seq, to_seq), in its order, into *out.
  static Error ReadDocuments(sqlite3* from, const std::string& table, const std::string& ns, int64_t from_seq,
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

  // The entries of every index of c, whose documents are read in: for a large collection an index a thread
  // at once, each reading with a connection of its own (of conns); one after the other otherwise. Fails as
  // the first index that fails, in their order.
  Error LoadIndexes(Db& db, const std::vector<sqlite3*>& conns, Coll& c) {
    if (c.indexes.empty()) return Error();
    std::vector<int64_t> seqs(c.slots.size());
    for (size_t k = 0; k < c.slots.size(); ++k) seqs[k] = c.slots[k]->seq;
    std::vector<Error> failed(c.indexes.size());
    auto index = [&](size_t i, sqlite3* from) {
      Index& ix = *c.indexes[i];
      failed[i] = ix.keyed ? LoadKeyedIndex(db, from, c, ix, seqs) : LoadIndex(db, from, c, ix, seqs);
    };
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

  // The database, opened on first use; null (and no error) when it does not exist and !create.
  std::pair<std::shared_ptr<Db>, Error> GetDb(const std::string& name, bool create) {
    if (Error e = CheckDatabaseName(name)) return {nullptr, e};
    {
      std::shared_lock<std::shared_mutex> rk(mu);
      auto it = dbs.find(name);
      if (it != dbs.end()) return {it->second, Error()};
    }
    std::lock_guard<std::shared_mutex> lk(mu);
    auto it = dbs.find(name);
    if (it != dbs.end()) return {it->second, Error()};
    std::string path = folder + "/" + name + ".db";
    struct stat sb;
    if (!create && stat(path.c_str(), &sb) != 0) return {nullptr, Error()};
    // A new database file is private to the owner and its group whatever the umask; its -wal and -shm
    // files take the same mode from it.
    if (create) {
      int fd = CreatePrivateFile(path);
      if (fd >= 0) close(fd);
    }
    auto db = std::make_shared<Db>();
    db->name = name;
    db->path = path;
    db->full_sync = options.full_sync;
    db->lazy = &unsynced;
    if (sqlite3_open_v2(path.c_str(), &db->sql, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
      return {nullptr, SqlError(db->sql, "open " + path)};
    sqlite3_busy_timeout(db->sql, 5000);
    if (Error e = Exec(db->sql, "PRAGMA journal_mode=WAL")) return {nullptr, e};
    if (Error e = Exec(db->sql, options.full_sync ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL")) return {nullptr, e};
    if (Error e = Exec(db->sql, "CREATE TABLE IF NOT EXISTS docstore_collections("
                                "id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT UNIQUE NOT NULL)"))
      return {nullptr, e};
    // Files made before secondary indexes lack their catalog: it is added, empty.
    if (Error e = Exec(db->sql, "CREATE TABLE IF NOT EXISTS docstore_indexes("
                                "id INTEGER PRIMARY KEY AUTOINCREMENT, coll INTEGER NOT NULL, name TEXT NOT NULL, "
                                "definition BLOB NOT NULL, UNIQUE(coll, name))"))
      return {nullptr, e};
    sqlite3_stmt* st = nullptr;
    // The tables there are tell the form of each collection's and index's storage.
    std::unordered_set<std::string> tables;
    if (sqlite3_prepare_v2(db->sql, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &st, nullptr) != SQLITE_OK)
      return {nullptr, SqlError(db->sql, "catalog")};
    {
      Stmt guard{st};
      while (sqlite3_step(st) == SQLITE_ROW) tables.insert(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    }
    st = nullptr;
    if (sqlite3_prepare_v2(db->sql, "SELECT id, name FROM docstore_collections ORDER BY id", -1, &st, nullptr) != SQLITE_OK)
      return {nullptr, SqlError(db->sql, "catalog")};
    std::map<int64_t, std::shared_ptr<Coll>> by_cid;
    {
      Stmt guard{st};
      while (sqlite3_step(st) == SQLITE_ROW) {
        auto c = std::make_shared<Coll>();
        c->id = sqlite3_column_int64(st, 0);
        c->name = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
        c->table = "c" + std::to_string(c->id);
        c->keyed = tables.count("k" + std::to_string(c->id)) > 0;
        db->colls[c->name] = c;
        by_cid[c->id] = c;
      }
    }
    st = nullptr;
    if (sqlite3_prepare_v2(db->sql, "SELECT id, coll, name, definition FROM docstore_indexes ORDER BY id", -1, &st, nullptr) != SQLITE_OK)
      return {nullptr, SqlError(db->sql, "index catalog")};
    {
      Stmt guard{st};
      while (sqlite3_step(st) == SQLITE_ROW) {
        auto it = by_cid.find(sqlite3_column_int64(st, 1));
        if (it == by_cid.end()) continue;
        std::string name = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
        const char* p = static_cast<const char*>(sqlite3_column_blob(st, 3));
        Value definition;
        if (Error e = DecodeDocument(std::string_view(p ? p : "", size_t(sqlite3_column_bytes(st, 3))), &definition))
          return {nullptr, Damaged(name + " index of " + db->name + "." + it->second->name, e)};
        std::shared_ptr<Index> ix;
        if (Error e = MakeIndex(name, definition.Get("key"), definition.Get("unique").b, &ix)) return {nullptr, e};
        ix->id = sqlite3_column_int64(st, 0);
        ix->keyed = tables.count("y" + std::to_string(ix->id)) > 0;
        ix->table = (ix->keyed ? "y" : "x") + std::to_string(ix->id);
        ix->multikey = ix->keyed && definition.Get("multikey").b;
        ix->stored_multikey = definition.Get("multikey").b;
        it->second->indexes.push_back(std::move(ix));
      }
    }
    dbs[name] = db;
    return {db, Error()};
  }

  // The collection, its documents read in unless !load; null when it does not exist and !create.
  std::pair<std::shared_ptr<Coll>, Error> GetColl(Db& db, const std::string& name, bool create, bool load = true) {
    if (Error e = CheckCollectionName(name)) return {nullptr, e};
    {
      std::shared_ptr<Coll> found;
      {
        std::shared_lock<std::shared_mutex> rk(db.meta_mu);
        auto it = db.colls.find(name);
        if (it != db.colls.end()) found = it->second;
      }
      if (found) {
        if (load)
          if (Error e = EnsureLoaded(db, *found)) return {nullptr, e};
        return {found, Error()};
      }
      if (!create) return {nullptr, Error()};
    }
    std::unique_lock<std::shared_mutex> lk(db.meta_mu);
    auto it = db.colls.find(name);
    if (it != db.colls.end()) {
      std::shared_ptr<Coll> found = it->second;
      lk.unlock();
      if (load)
        if (Error e = EnsureLoaded(db, *found)) return {nullptr, e};
      return {found, Error()};
    }
    auto c = std::make_shared<Coll>();
    c->name = name;
    // A collection made by a write that may leave it unread (an insert, a unit) stays on disk until a
    // read needs it all, as one found on disk at the start does: rows written and never read back (logs)
    // hold no memory. Made otherwise, it counts as read in (empty).
    c->loaded = load;
    c->keyed = true;
    c->seq_known = true;
    Error e = Transaction(db, [&]() -> Error {
      sqlite3_stmt* st = nullptr;
      if (sqlite3_prepare_v2(db.sql, "INSERT INTO docstore_collections(name) VALUES(?)", -1, &st, nullptr) != SQLITE_OK)
        return SqlError(db.sql, "catalog");
      Stmt guard{st};
      sqlite3_bind_text(st, 1, name.data(), int(name.size()), SQLITE_TRANSIENT);
      if (sqlite3_step(st) != SQLITE_DONE) return SqlError(db.sql, "catalog");
      c->id = sqlite3_last_insert_rowid(db.sql);
      c->table = "c" + std::to_string(c->id);
      if (Error x = Exec(db.sql, ("CREATE TABLE " + c->table + "(seq INTEGER PRIMARY KEY, doc BLOB NOT NULL)").c_str())) return x;
      return Exec(db.sql, ("CREATE TABLE k" + std::to_string(c->id) + "(k BLOB PRIMARY KEY, seq INTEGER NOT NULL) WITHOUT ROWID").c_str());
    });
    if (e) return {nullptr, e};
    db.colls[name] = c;
    return {c, Error()};
  }

  // Runs fn with the collection's writer lock held (creating the collection when asked).
  // With load off the collection may be left unread: fn then reads it in if it needs to.
  Error WithWriter(const std::string& dbname, const std::string& cname, bool create,
                   const std::function<Error(Db*, Coll*)>& fn, bool load = true) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      auto [db, err] = GetDb(dbname, create);
      if (err) return err;
      if (!db) return fn(nullptr, nullptr);
      auto [c, cerr] = GetColl(*db, cname, create, load);
      if (cerr) return cerr;
      if (!c) return fn(db.get(), nullptr);
      std::lock_guard<std::mutex> lk(c->writer);
      if (c->dropped) continue;
      if (Error e = BuildPendingIndexes(*db, *c)) return e;
      return fn(db.get(), c.get());
    }
    return Error(kInternalError, "collection dropped repeatedly during the write");
  }

  // The collection for a read; null (and no error) when it does not exist.
  std::pair<std::shared_ptr<Coll>, Error> ReadColl(const std::string& dbname, const std::string& cname) {
    auto [db, err] = GetDb(dbname, false);
    if (err || !db) return {nullptr, err};
    return GetColl(*db, cname, false);
  }

  // The collection for a read by m; null (and no error) when it does not exist. When it is not read in
  // and m pins _id or a keyed index's equality, *cold is set and *only holds the documents to check
  // (ColdCandidates); otherwise the collection is read in.
  std::pair<std::shared_ptr<Coll>, Error> ReadCollFor(const std::string& dbname, const std::string& cname, const Matcher* m,
                                                      std::vector<DocPtr>* only, bool* cold) {
    *cold = false;
    auto [db, err] = GetDb(dbname, false);
    if (err || !db) return {nullptr, err};
    auto [c, cerr] = GetColl(*db, cname, false, false);
    if (cerr || !c) return {nullptr, cerr};
    if (!c->loaded.load(std::memory_order_acquire) && ColdCandidates(*db, *c, m, only)) {
      *cold = true;
      return {c, Error()};
    }
    if (Error e = EnsureLoaded(*db, *c)) return {nullptr, e};
    // While the indexes are still being built behind the read-in, an equality on a keyed index is looked up
    // in the index's table on disk, which no write has changed since (writes wait for the build): the read
    // waits for nothing and scans nothing. (_id is answered from memory as it is.)
    if (m && !m->IdKeys() && c->indexes_pending.load(std::memory_order_acquire) &&
        !c->index_failed.load(std::memory_order_acquire) && ColdCandidates(*db, *c, m, only))
      *cold = true;
    return {c, Error()};
  }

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
                    Split split = Split::kNo) {
    Value view;
    auto one = [&](const DocPtr& d, bool* more) -> Error {
      if (Error e = reach.View(*d, &view)) return e;
      double score = 0;
      if (m && !m->Matches(view, &score)) return Error();
      *more = visit(d, view, score);
      return Error();
    };
    bool more = true;
    if (only) {
      for (size_t k = 0; k < only->size() && more; ++k)
        if (Error e = one((*only)[k], &more)) return e;
      return Error();
    }
    if (const std::vector<std::string>* keys = m ? m->IdKeys() : nullptr) {
      // Through the _id index, then the whole filter, in natural order.
      std::vector<size_t> at;
      at.reserve(keys->size());
      for (const std::string& k : *keys) {
        auto it = c.by_id.find(k);
        if (it != c.by_id.end()) at.push_back(it->second);
      }
      std::sort(at.begin(), at.end());
      for (size_t k = 0; k < at.size() && more; ++k)
        if (const DocPtr& d = c.slots[at[k]])
          if (Error e = one(d, &more)) return e;
      return Error();
    }
    // Indexes still being built behind the read-in are left alone: the documents are all there.
    const bool indexed = !c.indexes.empty() && !c.indexes_pending.load(std::memory_order_acquire);
    if (m && indexed) {
      Lookup l;
      if (const Index* ix = PlanIndex(c.indexes, m->FilterValue(), &l)) {
        // The documents the index names, in natural order, then the whole filter.
        std::vector<DocPtr> found;
        RunLookup(*ix, c.slots, l, &found);
        std::sort(found.begin(), found.end(), [](const DocPtr& a, const DocPtr& b) { return a->seq < b->seq; });
        found.erase(std::unique(found.begin(), found.end()), found.end());
        for (size_t k = 0; k < found.size() && more; ++k)
          if (Error e = one(found[k], &more)) return e;
        return Error();
      }
    }
    if (indexed && order && want && !order->Empty() && !order->Keys()[0].text_score) {
      const SortOrder::Key& first = order->Keys()[0];
      for (const auto& ix : c.indexes) {
        if (ix->paths[0] != first.path) continue;
        // A document first met in the index, read in the sort's direction, is met at its sort
        // key; once want have matched, the rest of the last one's key may still tie with it.
        std::unordered_set<int64_t> seen;
        size_t matched = 0;
        std::string boundary;
        bool bounded = false;
        const IndexEntries& en = ix->entries;
        const size_t fields = ix->paths.size();
        auto step = [&](IndexEntries::Pos at) -> Error {
          IndexEntries::KeyRoom room;
          std::string_view key = en.Key(at, room);
          std::string_view first_field = key.substr(0, OrderedFirstFieldSize(key, fields));
          if (bounded && first_field != boundary) {
            more = false;
            return Error();
          }
          if (!seen.insert(en.Ref(at)).second) return Error();
          const DocPtr& d = c.slots[en.Ref(at)];
          if (Error e = reach.View(*d, &view)) return e;
          double score = 0;
          if (m && !m->Matches(view, &score)) return Error();
          more = visit(d, view, score);
          if (++matched >= want && !bounded) {
            boundary.assign(first_field);
            bounded = true;
          }
          return Error();
        };
        if (first.dir > 0) {
          for (auto it = en.begin(); it != en.end() && more; it = en.Next(it))
            if (Error e = step(it)) return e;
        } else {
          for (auto it = en.end(); it != en.begin() && more;) {
            it = en.Prev(it);
            if (Error e = step(it)) return e;
          }
        }
        return Error();
      }
    }
    if (split != Split::kNo && m && c.slots.size() >= size_t(2 * kRowsPerPart) && LoadThreads() > 1)
      return ScanInParts(c, *m, reach, visit, split == Split::kViewed);
    for (size_t k = 0; k < c.slots.size() && more; ++k)
      if (const DocPtr& d = c.slots[k])
        if (Error e = one(d, &more)) return e;
    return Error();
  }

  // Scan's whole read of c in parts: each part matched on a thread of its own (up to its first damaged
  // document), then its matches visited in natural order (each with its view decoded again when viewed),
  // and the damage of a part given after the matches before it, as one pass over the slots would.
  static Error ScanInParts(const Coll& c, const Matcher& m, const Reach& reach, const Visit& visit, bool viewed) {
    struct Part {
      std::vector<std::pair<size_t, double>> hits;  // slot, score
      Error damaged;
    };
    const size_t n = LoadThreads();
    std::vector<Part> parts(n);
    RunTogether(n, [&](size_t k) {
      Value view;
      const size_t from = c.slots.size() * k / n, to = c.slots.size() * (k + 1) / n;
      for (size_t i = from; i < to; ++i) {
        const DocPtr& d = c.slots[i];
        if (!d) continue;
        if (Error e = reach.View(*d, &view)) {
          parts[k].damaged = e;
          return;
        }
        double score = 0;
        if (m.Matches(view, &score)) parts[k].hits.emplace_back(i, score);
      }
    });
    Value view;
    for (Part& p : parts) {
      for (const auto& [slot, score] : p.hits) {
        if (viewed)
          if (Error e = reach.View(*c.slots[slot], &view)) return e;
        visit(c.slots[slot], view, score);
      }
      if (p.damaged) return p.damaged;
    }
    return Error();
  }

  // The matching documents of c in natural order, the first limit of them when limit > 0.
  static Error Matching(const Coll& c, const Matcher* m, size_t limit, std::vector<DocPtr>* out,
                        const std::vector<DocPtr>* only = nullptr) {
    Reach reach;
    reach.AddFilter(m);
    return Scan(c, m, reach, [&](const DocPtr& d, const Value&, double) {
      out->push_back(d);
      return !limit || out->size() < limit;
    }, nullptr, 0, only, limit ? Split::kNo : Split::kViewless);
  }

  // The matching documents of c in the order of s (natural order among equal keys), the first
  // want of them when want > 0: a sort with a limit keeps only the best want while it scans.
  static Error Ordered(const Coll& c, const Matcher* m, const SortOrder& s, size_t want, std::vector<ScanHit>* out,
                       const std::vector<DocPtr>* only = nullptr) {
    Reach reach;
    reach.AddFilter(m);
    if (s.Empty()) {
      return Scan(c, m, reach, [&](const DocPtr& d, const Value&, double score) {
        out->push_back({d, score});
        return !want || out->size() < want;
      }, nullptr, 0, only, want ? Split::kNo : Split::kViewless);
    }
    reach.AddSort(s);
    struct Ranked {
      std::vector<Value> keys;
      size_t ord = 0;
      ScanHit hit;
    };
    const auto& sk = s.Keys();
    auto before = [&](const Ranked& a, const Ranked& b) {
      for (size_t k = 0; k < sk.size(); ++k) {
        int cmp = SortOrder::CompareKeys(a.keys[k], b.keys[k]);
        if (cmp) return sk[k].dir > 0 ? cmp < 0 : cmp > 0;
      }
      return a.ord < b.ord;
    };
    std::vector<Ranked> kept;  // a heap with the last of the best on top while want > 0
    Ranked cand;
    Error e = Scan(c, m, reach, [&](const DocPtr& d, const Value& view, double score) {
      cand.keys.resize(sk.size());
      for (size_t k = 0; k < sk.size(); ++k) cand.keys[k] = s.KeyOf(view, score, k);
      cand.ord = size_t(d->seq);  // natural order is the order of seq
      cand.hit = {d, score};
      if (!want || kept.size() < want) {
        kept.push_back(std::move(cand));
        if (want) std::push_heap(kept.begin(), kept.end(), before);
      } else if (before(cand, kept.front())) {
        std::pop_heap(kept.begin(), kept.end(), before);
        kept.back() = std::move(cand);
        std::push_heap(kept.begin(), kept.end(), before);
      }
      cand = Ranked();
      return true;
    }, &s, want, only, Split::kViewed);
    if (e) return e;
    if (want) {
      std::sort_heap(kept.begin(), kept.end(), before);
    } else {
      std::sort(kept.begin(), kept.end(), before);
    }
    out->reserve(kept.size());
    for (Ranked& r : kept) out->push_back(std::move(r.hit));
    return Error();
  }

  // The documents at from..want (want > from) of the order s over every document of c, when an index
  // serves s's first key (and the read has no filter): the index is walked in the sort's direction a run of
  // equal first keys at a time; a run wholly before from is counted and passed without reading a document,
  // and one that reaches into the page has its documents put in the whole order (the other keys, then
  // natural order). False (nothing in *out) when no index serves.
  static bool OrderedHead(const Coll& c, const Matcher* m, const SortOrder& s, size_t from, size_t want,
                          std::vector<ScanHit>* out, Error* err) {
    if (want <= from || s.Empty() || (m && !m->FilterValue().Items().empty())) return false;
    if (c.indexes.empty() || c.indexes_pending.load(std::memory_order_acquire)) return false;
    const auto& sk = s.Keys();
    for (const SortOrder::Key& k : sk)
      if (k.text_score) return false;
    const Index* ix = nullptr;
    for (const auto& x : c.indexes)
      if (x->paths[0] == sk[0].path) {
        ix = x.get();
        break;
      }
    if (!ix) return false;
    const IndexEntries& en = ix->entries;
    const size_t fields = ix->paths.size();
    // A document met again (an array's other values, or another value in a later field) is passed: each
    // is first met at its sort key. Without such documents nothing needs remembering.
    const bool repeats = ix->multikey || en.size() != c.live;
    std::unordered_set<uint32_t> seen;
    Reach reach;
    reach.AddSort(s);
    struct Ranked {
      std::vector<Value> keys;
      ScanHit hit;
    };
    auto before = [&](const Ranked& a, const Ranked& b) {
      for (size_t k = 1; k < sk.size(); ++k) {
        int cmp = SortOrder::CompareKeys(a.keys[k], b.keys[k]);
        if (cmp) return sk[k].dir > 0 ? cmp < 0 : cmp > 0;
      }
      return a.hit.d->seq < b.hit.d->seq;
    };
    size_t passed = 0;  // documents of the order before the run
    std::vector<uint32_t> run;
    std::string first;  // the run's first key
    Value view;
    // Puts the run in order (when it reaches into the page) and passes it.
    auto close = [&]() -> Error {
      if (run.empty()) return Error();
      if (passed + run.size() > from) {
        std::vector<Ranked> ranked(run.size());
        for (size_t k = 0; k < run.size(); ++k) {
          const DocPtr& d = c.slots[run[k]];
          if (Error e = reach.View(*d, &view)) return e;
          ranked[k].keys.resize(sk.size());
          for (size_t j = 1; j < sk.size(); ++j) ranked[k].keys[j] = s.KeyOf(view, 0, j);
          ranked[k].hit = {d, 0};
        }
        if (sk.size() > 1 || !std::is_sorted(ranked.begin(), ranked.end(), before)) std::stable_sort(ranked.begin(), ranked.end(), before);
        for (size_t k = 0; k < ranked.size(); ++k)
          if (passed + k >= from && passed + k < want) out->push_back(std::move(ranked[k].hit));
      }
      passed += run.size();
      run.clear();
      return Error();
    };
    auto step = [&](IndexEntries::Pos at) -> Error {
      IndexEntries::KeyRoom room;
      std::string_view key = en.Key(at, room);
      std::string_view f = key.substr(0, OrderedFirstFieldSize(key, fields));
      if (run.empty() || f != first) {
        if (Error e = close()) return e;
        first.assign(f);
      }
      const uint32_t ref = en.Ref(at);
      if (repeats && !seen.insert(ref).second) return Error();
      if (c.slots[ref]) run.push_back(ref);
      return Error();
    };
    IndexEntries::Pos start = en.begin(), stop = en.end();
    if (!repeats && from > 0) {
      // An entry a document: the walk starts at the run that holds the page's first document, found by
      // position, the entries before it counted as passed.
      if (from >= en.size()) return true;
      auto first_of = [&](IndexEntries::Pos at, IndexEntries::KeyRoom& room) {
        std::string_view key = en.Key(at, room);
        return key.substr(0, OrderedFirstFieldSize(key, fields));
      };
      IndexEntries::KeyRoom room, other;
      if (sk[0].dir > 0) {
        start = en.At(from);
        const std::string f(first_of(start, room));
        while (start != en.begin() && first_of(en.Prev(start), other) == f) start = en.Prev(start);
        passed = en.Rank(start);
      } else {
        stop = en.At(en.size() - 1 - from);
        const std::string f(first_of(stop, room));
        for (stop = en.Next(stop); stop != en.end() && first_of(stop, other) == f;) stop = en.Next(stop);
        passed = en.size() - en.Rank(stop);
      }
    }
    if (sk[0].dir > 0) {
      for (auto it = start; it != en.end() && passed < want; it = en.Next(it))
        if ((*err = step(it))) return true;
    } else {
      for (auto it = stop; it != en.begin() && passed < want;) {
        it = en.Prev(it);
        if ((*err = step(it))) return true;
      }
    }
    if (passed < want) *err = close();
    return true;
  }

  static void ApplyInsert(Coll& c, DocPtr d) {
    c.by_id[d->key] = c.slots.size();
    c.slots.push_back(std::move(d));
    ++c.live;
  }
  static void ApplyReplace(Coll& c, DocPtr d) {
    auto it = c.by_id.find(d->key);
    if (it != c.by_id.end()) c.slots[it->second] = std::move(d);
  }
  static void ApplyDelete(Coll& c, std::string_view key) {
    auto it = c.by_id.find(key);
    if (it == c.by_id.end()) return;
    c.slots[it->second] = nullptr;
    c.by_id.erase(it);
    --c.live;
    Compact(c);
  }
};

Store::Store(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Store::~Store() = default;

const std::string& Store::Folder() const { return impl_->folder; }

namespace {
std::mutex registry_mu;
// The open stores of this process by folder, with the process that opened them (a forked child
// inherits the table but not the right to use its stores).
struct Registered {
  std::weak_ptr<Store> store;
  pid_t pid = 0;
  dev_t dev = 0;  // the folder's device and inode when it was opened
  ino_t ino = 0;
};
std::map<std::string, Registered>& Registry() {
  static auto* r = new std::map<std::string, Registered>();
  return *r;
}

// Creates the folder and the missing ones above it, each 0750 whatever the umask: they hold the
// password hashes, sessions and audit trail of the applications. Existing folders keep their mode.
Error MakeFolder(const std::string& folder) {
  std::string part;
  for (size_t k = 0; k <= folder.size(); ++k) {
    if (k == folder.size() || (folder[k] == '/' && k > 0)) {
      part = folder.substr(0, k);
      if (mkdir(part.c_str(), kPrivateFolderMode) == 0) {
        if (chmod(part.c_str(), kPrivateFolderMode) != 0)
          return Error(kInternalError, "docstore: cannot set the mode of folder " + part + ": " + strerror(errno));
      } else if (errno != EEXIST) {
        return Error(kInternalError, "docstore: cannot create folder " + part + ": " + strerror(errno));
      }
    }
  }
  return Error();
}

// This process's id, kept up to date in forked children.
pid_t ThisProcess() {
  static std::atomic<pid_t> pid = [] {
    pthread_atfork(nullptr, nullptr, [] { pid.store(getpid(), std::memory_order_relaxed); });
    return getpid();
  }();
  return pid.load(std::memory_order_relaxed);
}

// The store this process has open in the folder, found without resolving the folder's name: the name
// leads to the folder (the same device and inode) a store was opened in. Null when there is none.
std::shared_ptr<Store> OpenedIn(const std::string& folder) {
  struct stat given;
  if (stat(folder.c_str(), &given) != 0 || !S_ISDIR(given.st_mode)) return nullptr;
  const pid_t self = ThisProcess();
  std::lock_guard<std::mutex> lk(registry_mu);
  for (const auto& [canonical, r] : Registry())
    if (r.dev == given.st_dev && r.ino == given.st_ino && r.pid == self) return r.store.lock();
  return nullptr;
}
}  // namespace

std::pair<std::shared_ptr<Store>, Error> Store::Open(const std::string& folder, StoreOptions options) {
  if (folder.empty()) return {nullptr, Error(kBadValue, "docstore: empty folder name")};
  // SQLite counts the memory it takes under one lock of the whole process: every allocation of every
  // connection takes it, so that a read-in's connections, taking pages at speed, kept a commit of another
  // collection waiting on it for a tenth of a second. Nothing here reads those counts: they are turned off
  // before SQLite starts (where it has started already, by another part of the process, they stay).
  static std::once_flag counts_off;
  std::call_once(counts_off, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
  // Connections open the store once a request or more: the folder's creation and the resolution of
  // its name are for its first opening.
  if (auto s = OpenedIn(folder)) return {s, Error()};
  if (Error e = MakeFolder(folder)) return {nullptr, e};
  char real[PATH_MAX];
  if (!realpath(folder.c_str(), real)) return {nullptr, Error(kInternalError, "docstore: cannot resolve folder " + folder)};
  std::string canonical = real;
  std::lock_guard<std::mutex> lk(registry_mu);
  auto& reg = Registry();
  auto it = reg.find(canonical);
  if (it != reg.end() && it->second.pid == getpid())
    if (auto s = it->second.store.lock()) return {s, Error()};
  auto impl = std::make_unique<Impl>();
  impl->folder = canonical;
  impl->options = options;
  std::string lock_path = canonical + "/docstore.lock";
  impl->lock_fd = CreatePrivateFile(lock_path);
  if (impl->lock_fd < 0) impl->lock_fd = open(lock_path.c_str(), O_RDWR | O_CLOEXEC);
  if (impl->lock_fd < 0) return {nullptr, Error(kInternalError, "docstore: cannot open " + lock_path + ": " + strerror(errno))};
  if (flock(impl->lock_fd, LOCK_EX | LOCK_NB) != 0) {
    close(impl->lock_fd);
    impl->lock_fd = -1;
    return {nullptr, Error(kLockBusy, "docstore: the folder " + canonical + " is in use by another process")};
  }
  // The pid written over the old one, then the rest cut: no truncation to nothing, which makes the file
  // system flush the file at a start.
  std::string pid = std::to_string(getpid()) + "\n";
  if (pwrite(impl->lock_fd, pid.data(), pid.size(), 0) == ssize_t(pid.size())) {
    int cut = ftruncate(impl->lock_fd, off_t(pid.size()));
    (void)cut;
  }
  std::shared_ptr<Store> s(new Store(std::move(impl)));
  struct stat own;
  if (stat(canonical.c_str(), &own) != 0) own = {};
  reg[canonical] = Registered{s, getpid(), own.st_dev, own.st_ino};
  return {s, Error()};
}

std::pair<std::vector<DocBytes>, Error> Store::Find(const std::string& db, const std::string& coll, const FindRequest& req) {
  Value filter, proj, sort;
  if (Error e = Decode(req.filter, &filter, "filter")) return {{}, e};
  if (Error e = Decode(req.projection, &proj, "projection")) return {{}, e};
  if (Error e = Decode(req.sort, &sort, "sort")) return {{}, e};
  if (req.skip < 0) return {{}, Error(kBadValue, "skip value must be non-negative, but received: " + std::to_string(req.skip))};
  auto [m, err] = Matcher::Compile(filter);
  if (err) return {{}, err};
  std::shared_ptr<const Projection> p;
  if (!proj.Items().empty()) {
    auto [pp, perr] = Projection::Compile(proj, Projection::Mode::kFind);
    if (perr) return {{}, perr};
    p = pp;
  }
  auto [s, serr] = SortOrder::Compile(sort, false);
  if (serr) return {{}, serr};
  std::vector<DocPtr> only;
  bool cold = false;
  auto [c, cerr] = impl_->ReadCollFor(db, coll, m.get(), &only, &cold);
  if (cerr || !c) return {{}, cerr};
  size_t from = size_t(req.skip);
  size_t want = req.limit > 0 ? from + size_t(req.limit) : 0;
  std::vector<ScanHit> hits;
  {
    std::shared_lock<std::shared_mutex> lk(c->rw);
    if (Error e = Impl::Ordered(*c, m.get(), s, want, &hits, cold ? &only : nullptr)) return {{}, e};
  }
  from = std::min(hits.size(), from);
  std::vector<DocBytes> out;
  out.reserve(hits.size() - from);
  // A projection that only includes fields reads only their top-level fields and "_id"; one that only
  // includes top-level fields copies them from the stored bytes where those are already as it would
  // write them ("_id" first).
  std::vector<std::string> tops, names;
  const bool partial = p && FindInclusionTops(proj, &tops);
  const bool copies = partial && TopLevelInclusion(proj, &names);
  Value doc;
  std::string copied;
  for (size_t k = from; k < hits.size(); ++k) {
    if (!p) {
      out.push_back(BytesOf(hits[k].d));
      continue;
    }
    if (copies && CopyFields(hits[k].d->Bytes(), names, "_id", &copied)) {
      out.push_back(std::make_shared<const std::string>(std::move(copied)));
      copied = std::string();
      continue;
    }
    Value pv;
    if (partial) {
      if (Error e = DecodeFields(hits[k].d->Bytes(), tops, &doc)) return {{}, Damaged("the store", e)};
    } else if (Error e = DecodeStored(*hits[k].d, &doc)) {
      return {{}, e};
    }
    if (Error e = p->Apply(doc, hits[k].score, &pv)) return {{}, e};
    out.push_back(std::make_shared<const std::string>(EncodeDocument(pv)));
  }
  return {std::move(out), Error()};
}

std::pair<int64_t, Error> Store::Count(const std::string& db, const std::string& coll, std::string_view filter, int64_t skip,
                                       int64_t limit) {
  Value f;
  if (Error e = Decode(filter, &f, "filter")) return {0, e};
  auto [m, err] = Matcher::Compile(f);
  if (err) return {0, err};
  int64_t n = 0;
  if (f.Items().empty()) {
    // A count of everything reads no document.
    auto [d, derr] = impl_->GetDb(db, false);
    if (derr || !d) return {0, derr};
    auto [c, cerr] = impl_->GetColl(*d, coll, false, false);
    if (cerr || !c) return {0, cerr};
    auto [all, aerr] = impl_->CountAll(*d, *c);
    if (aerr) return {0, aerr};
    n = all;
  } else {
    std::vector<DocPtr> only;
    bool cold = false;
    auto [c, cerr] = impl_->ReadCollFor(db, coll, m.get(), &only, &cold);
    if (cerr || !c) return {0, cerr};
    std::shared_lock<std::shared_mutex> lk(c->rw);
    {
      Reach reach;
      reach.AddFilter(m.get());
      if (Error e = Impl::Scan(*c, m.get(), reach, [&](const DocPtr&, const Value&, double) {
            ++n;
            return true;
          }, nullptr, 0, cold ? &only : nullptr, Impl::Split::kViewless))
        return {0, e};
    }
  }
  n = std::max<int64_t>(0, n - std::max<int64_t>(0, skip));
  if (limit > 0) n = std::min(n, limit);
  return {n, Error()};
}

std::pair<std::vector<DocBytes>, Error> Store::Aggregate(const std::string& db, const std::string& coll, std::string_view pipeline) {
  Value pipe;
  if (Error e = Decode(pipeline, &pipe, "pipeline")) return {{}, e};
  pipe.type = Type::kArray;
  if (Error e = CheckPipeline(pipe)) return {{}, e};
  // A leading $match runs during the scan.
  std::shared_ptr<const Matcher> first;
  Value rest = pipe;
  if (!pipe.Items().empty()) {
    const Value& st = pipe.Items()[0].second;
    if (st.Items().size() == 1 && st.Items()[0].first == "$match") {
      auto [m, err] = Matcher::Compile(st.Items()[0].second);
      if (err) return {{}, err};
      if (!m->HasText()) {
        first = m;
        rest = Value::Array(Fields(pipe.Items().begin() + 1, pipe.Items().end()));
      }
    }
  }
  // Whole documents, decoded for the rest of the pipeline.
  auto read_all = [&](const std::string& name, const Matcher* m, std::vector<Value>* docs) -> Error {
    std::vector<DocPtr> only;
    bool cold = false;
    auto [c, cerr] = impl_->ReadCollFor(db, name, m, &only, &cold);
    if (cerr || !c) return cerr;
    std::vector<DocPtr> hits;
    {
      std::shared_lock<std::shared_mutex> lk(c->rw);
      if (Error e = Impl::Matching(*c, m, 0, &hits, cold ? &only : nullptr)) return e;
    }
    docs->resize(hits.size());
    for (size_t k = 0; k < hits.size(); ++k)
      if (Error e = DecodeStored(*hits[k], &(*docs)[k])) return e;
    return Error();
  };
  std::vector<Value> input;
  const Value* next = rest.Items().empty() ? nullptr : &rest.Items()[0].second;
  SortedHead head;
  bool headed = false;
  std::string counted;
  bool wide = false;
  if (next && ReadCountingGroup(*next, &counted, &wide)) {
    // A count of what the leading $match selects ($group {_id: null, n: {$sum: 1}}): counted as a count
    // command counts, no document decoded.
    const std::string filter = EncodeDocument(first ? pipe.Items()[0].second.Items()[0].second : Value::Doc());
    auto [n, cerr] = Count(db, coll, filter, 0, 0);
    if (cerr) return {{}, cerr};
    if (n > 0)
      input.push_back(Value::Doc({{"_id", Value::Null()}, {counted, wide ? Value::Int64(n) : Value::Integer(n)}}));
    rest = Value::Array(Fields(rest.Items().begin() + 1, rest.Items().end()));
    headed = true;
  } else if (ReadSortedHead(rest, &head)) {
    // A $sort that only the head of its order passes (a page: $sort, $skip, $limit) keeps that head while
    // it scans, walking an index in order where one serves the sort: only those documents are decoded,
    // in the order the whole sort gives (equal keys in natural order).
    auto [order, oerr] = SortOrder::Compile(head.sort, true);
    if (oerr) return {{}, oerr};
    bool scored = false;
    for (const SortOrder::Key& k : order.Keys()) scored = scored || k.text_score;
    if (!scored) {
      auto [c, cerr] = impl_->ReadColl(db, coll);
      if (cerr) return {{}, cerr};
      std::vector<ScanHit> hits;
      size_t from = 0;
      if (c) {
        std::shared_lock<std::shared_mutex> lk(c->rw);
        Error e;
        if (!Impl::OrderedHead(*c, first.get(), order, head.from, head.want, &hits, &e)) {
          const size_t want = head.want >= c->live ? 0 : head.want;
          e = Impl::Ordered(*c, first.get(), order, want, &hits);
          from = head.from;
        }
        if (e) return {{}, e};
      }
      from = std::min(from, hits.size());
      const size_t to = std::min(head.want - head.from + from, hits.size());
      if (head.next == rest.Items().size()) {
        // Nothing after the page: the stored bytes where decoding and encoding would give them back.
        std::vector<DocBytes> page;
        page.reserve(to > from ? to - from : 0);
        std::vector<StoredElement> elements;
        Value doc;
        for (size_t k = from; k < to; ++k) {
          if (CanonicalElements(hits[k].d->Bytes(), 1, &elements)) {
            page.push_back(BytesOf(hits[k].d));
            continue;
          }
          if (Error e = DecodeStored(*hits[k].d, &doc)) return {{}, e};
          page.push_back(std::make_shared<const std::string>(EncodeDocument(doc)));
        }
        return {std::move(page), Error()};
      }
      input.resize(to > from ? to - from : 0);
      for (size_t k = from; k < to; ++k)
        if (Error e = DecodeStored(*hits[k].d, &input[k - from])) return {{}, e};
      rest = Value::Array(Fields(rest.Items().begin() + std::ptrdiff_t(head.next), rest.Items().end()));
      headed = true;
    }
  }
  if (headed) {
    // The head of the order is read: the stages after it run on those documents alone.
  } else if (next && next->Items().size() == 1 && next->Items()[0].first == "$group") {
    // A $group reads only the fields its expressions name: the scan decodes just those.
    Reach grouped;
    AddExpressionFields(next->Items()[0].second, &grouped);
    auto [c, cerr] = impl_->ReadColl(db, coll);
    if (cerr) return {{}, cerr};
    if (c) {
      Reach reach = grouped;
      reach.AddFilter(first.get());
      std::shared_lock<std::shared_mutex> lk(c->rw);
      // The view as it is (the next document's view gets a field vector of its own): beside the fields
      // the group reads it may hold the filter's, which the group never reads.
      Error e = Impl::Scan(*c, first.get(), reach, [&](const DocPtr&, const Value& view, double) {
        input.push_back(view);
        return true;
      });
      if (e) return {{}, e};
    }
  } else if (Reach projected; next && next->Items().size() == 1 && next->Items()[0].first == "$project" &&
                                 AddProjectFields(next->Items()[0].second, &projected)) {
    // An inclusion $project reads only the fields it keeps or computes from: the scan decodes those
    // (and the filter's); the projection then gives what it gives from the whole document.
    auto [c, cerr] = impl_->ReadColl(db, coll);
    if (cerr) return {{}, cerr};
    if (c) {
      Reach reach = projected;
      reach.AddFilter(first.get());
      std::shared_lock<std::shared_mutex> lk(c->rw);
      Error e = Impl::Scan(*c, first.get(), reach, [&](const DocPtr&, const Value& view, double) {
        input.push_back(view);
        return true;
      });
      if (e) return {{}, e};
    }
  } else if (Error e = read_all(coll, first.get(), &input)) {
    return {{}, e};
  }
  std::vector<Value> out;
  CollectionReader reader = [&](const std::string& name) -> std::pair<std::vector<std::shared_ptr<const Value>>, Error> {
    std::vector<Value> fdocs;
    Error ferr = read_all(name, nullptr, &fdocs);
    std::vector<std::shared_ptr<const Value>> vals;
    vals.reserve(fdocs.size());
    for (auto& d : fdocs) vals.push_back(std::make_shared<const Value>(std::move(d)));
    return {std::move(vals), ferr};
  };
  if (Error e = RunPipeline(rest, std::move(input), reader, &out)) return {{}, e};
  std::vector<DocBytes> bytes;
  bytes.reserve(out.size());
  for (const Value& v : out) bytes.push_back(std::make_shared<const std::string>(EncodeDocument(v)));
  return {std::move(bytes), Error()};
}

namespace {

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
std::vector<std::string> IndexedTops(const Coll& c) {
  std::vector<std::string> tops;
  for (const auto& ix : c.indexes)
    for (const std::string& t : ix->top)
      if (std::find(tops.begin(), tops.end(), t) == tops.end()) tops.push_back(t);
  return tops;
}

// The keys of d in every index of c, from one decoding of the fields the indexes read (tops, as
// IndexedTops gives them) into *view (a scratch value, reused from document to document).
Error DocIndexKeys(const Coll& c, const std::vector<std::string>& tops, const StoredDoc& d, Value* view,
                   std::pmr::vector<KeyList>* keys) {
  keys->assign(c.indexes.size(), {});
  if (c.indexes.empty()) return Error();
  if (Error e = DecodeFields(d.Bytes(), tops, view)) return Damaged("the store", e);
  for (size_t i = 0; i < c.indexes.size(); ++i)
    if (Error e = EntryKeys(*c.indexes[i], *view, &(*keys)[i])) return e;
  return Error();
}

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

// Fails when a unique index of c would hold one of keys (those of the document seq) for another
// document: one that stays (not in leaving), or another of the batch. cold: c is not read in, and its
// indexes are asked on disk.
Error CheckUniqueKeys(Db& db, Coll& c, int64_t seq, const std::pmr::vector<KeyList>& keys,
                      const std::unordered_set<int64_t>& leaving, BatchKeys* batch, bool cold = false) {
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

// The index keys of the changes, checked against the unique indexes; turns_multikey: the indexes that
// come to hold a document of more than one value in the first field (their catalog says so from the
// transaction on). cold: c is not read in (writer held): its unique indexes are checked on disk.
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

// The rows of the changes and their index rows (caller holds the SQL lock, in a transaction).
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

// Puts the written changes into memory (cold: only what a collection not read in keeps).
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

// Writes the changes in one transaction, then into memory. cold: c is not read in (writer held): its
// unique indexes are checked on disk and only the disk changes.
Error Commit(Db& db, Coll& c, std::vector<Change>& changes, bool sync = true, bool cold = false) {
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

// Whether the _ids and every index of c are kept on disk (keyed tables), so that a collection not read
// in takes writes of documents named by _id on disk alone (writer held).
bool KeysKeptOnDisk(const Coll& c) {
  if (!c.keyed.load()) return false;
  return std::all_of(c.indexes.begin(), c.indexes.end(), [](const std::shared_ptr<Index>& ix) { return ix->keyed.load(); });
}

// The _id keys among keys that c holds on disk, looked up in one read of SQLite (c not read in, writer
// held: nothing changes them until the caller's commit).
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

// Store::Insert of docs; owners, when given, hold the documents' bytes (docs[k] is *(*owners)[k]), which
// the stored forms share.
Error InsertDocs(Store::Impl* impl, const std::string& dbname, const std::string& cname,
                 const std::vector<std::string_view>& docs, const std::vector<DocBytes>* owners, bool ordered,
                 WriteResult* result, std::vector<std::string>* ids) {
  using Impl = Store::Impl;
  WriteResult local;
  if (!result) result = &local;
  // A document in the form EncodeDocument writes that leads with a usable _id is stored as it came,
  // without decoding it: its elements are checked in place and only its _id is decoded (the bytes and
  // the _id are those MakeStored gives). Any other is decoded and goes through MakeStored.
  std::vector<Value> decoded(docs.size());
  std::vector<std::shared_ptr<StoredDoc>> ready(docs.size());
  std::vector<Value> ready_ids(docs.size());
  std::vector<Error> bad(docs.size());
  std::vector<StoredElement> elements;
  for (size_t k = 0; k < docs.size(); ++k) {
    if (StoredAsSent(docs[k], &elements, &ready[k], &ready_ids[k], owners ? (*owners)[k] : nullptr)) continue;
    bad[k] = Decode(docs[k], &decoded[k], "document");
    if (!bad[k] && !decoded[k].IsDoc()) bad[k] = Error(kBadValue, "document must be an object");
  }
  return impl->WithWriter(dbname, cname, true, [&](Db* dbp, Coll* c) -> Error {
    Db& db = *dbp;
    // A collection not read in takes inserts on disk alone when its keys are kept there.
    bool cold = false;
    if (!c->loaded.load(std::memory_order_acquire)) {
      if (!KeysKeptOnDisk(*c)) {
        if (Error e = impl->EnsureLoaded(db, *c, true)) return e;
      } else {
        if (Error e = Impl::KnowNextSeq(db, *c)) return e;
        cold = true;
      }
    }
    // The keys of the batch's documents are kept in one arena for the batch (before add: it outlives
    // the changes).
    std::pmr::monotonic_buffer_resource keys_arena(docs.size() * (c->indexes.size() * sizeof(KeyList) + 64) + 256);
    std::vector<Change> add;
    std::vector<Value> add_ids;  // when asked for
    add.reserve(docs.size());
    if (ids) add_ids.reserve(docs.size());
    BatchKeys unique_batch;
    const std::unordered_set<int64_t> none_leaving;
    Error first;
    boost::unordered_flat_set<std::string_view> batch;  // the _id keys of add, owned by its documents
    batch.reserve(docs.size());
    int64_t seq = c->next_seq;
    const std::vector<std::string> tops = IndexedTops(*c);
    Value view;
    // On disk, the _ids of the documents stored as they came are looked up together (one read of
    // SQLite, not one a document); the others one at a time below.
    boost::unordered_flat_set<std::string> stored_ids;
    std::vector<char> looked_up(docs.size(), 0);
    if (cold) {
      std::vector<std::string_view> keys;
      keys.reserve(docs.size());
      for (size_t k = 0; k < docs.size(); ++k)
        if (!bad[k] && ready[k]) {
          keys.emplace_back(ready[k]->key);
          looked_up[k] = 1;
        }
      if (!keys.empty())
        if (Error e = StoredKeysAmong(db, *c, keys, &stored_ids)) return e;
    }
    for (size_t k = 0; k < docs.size(); ++k) {
      Error e = bad[k];
      DocPtr d;
      Value id;
      if (!e && ready[k]) {
        ready[k]->seq = seq;
        d = std::move(ready[k]);
        id = std::move(ready_ids[k]);
      } else if (!e) {
        e = MakeStored(std::move(decoded[k]), docs[k], seq, &d, &id);
      }
      if (!e && batch.count(d->key)) e = Error(kDuplicateKey, DupKeyText(db, *c, id));
      if (!e && looked_up[k]) {
        if (stored_ids.count(std::string(d->key.view()))) e = Error(kDuplicateKey, DupKeyText(db, *c, id));
      } else if (!e) {
        auto [taken, terr] = Impl::IdTaken(db, *c, d->key, cold);
        e = terr ? terr : taken ? Error(kDuplicateKey, DupKeyText(db, *c, id)) : Error();
      }
      Change ch = Change::In(&keys_arena);
      if (!e && !c->indexes.empty()) {
        e = DocIndexKeys(*c, tops, *d, &view, &ch.new_keys);
        if (!e) e = CheckUniqueKeys(db, *c, d->seq, ch.new_keys, none_leaving, &unique_batch, cold);
        ch.keyed = true;
      }
      if (e) {
        if (!first) first = e;
        if (ordered) break;
        continue;
      }
      batch.insert(d->key);
      ++seq;
      ch.now = std::move(d);
      ch.keyed = true;
      add.push_back(std::move(ch));
      if (ids) add_ids.push_back(std::move(id));
    }
    if (add.empty()) return first;
    if (Error te = Commit(db, *c, add, true, cold)) return te;
    c->next_seq = std::max(c->next_seq, seq);
    if (ids)
      for (const Value& id : add_ids) ids->push_back(EncodeDocument(Value::Doc({{"_id", id}})));
    result->inserted += int64_t(add.size());
    return first;
  }, false);
}

}  // namespace

Error Store::Insert(const std::string& dbname, const std::string& cname, const std::vector<std::string_view>& docs, bool ordered,
                    WriteResult* result, std::vector<std::string>* ids) {
  return InsertDocs(impl_.get(), dbname, cname, docs, nullptr, ordered, result, ids);
}

Error Store::Insert(const std::string& dbname, const std::string& cname, const std::vector<DocBytes>& docs, bool ordered,
                    WriteResult* result, std::vector<std::string>* ids) {
  std::vector<std::string_view> views;
  views.reserve(docs.size());
  for (const DocBytes& d : docs) {
    if (!d) return Error(kBadValue, "document must be an object");
    views.emplace_back(*d);
  }
  return InsertDocs(impl_.get(), dbname, cname, views, &docs, ordered, result, ids);
}

namespace {

// The change of a matched document to the bytes an update gave it, when they differ from its own.
Error Updated(const DocPtr& old, std::string bytes, DocPtr* now, bool* modified) {
  *modified = bytes != old->Bytes();
  if (!*modified) return Error();
  if (bytes.size() > kMaxDocumentSize) return Error(17419, "Resulting document after update is larger than 16777216");
  std::shared_ptr<StoredDoc> d = OwnStored(std::move(bytes));
  d->seq = old->seq;
  d->key = old->key;
  *now = std::move(d);
  return Error();
}

// Applies u to a matched document; the change when the stored bytes differ.
Error UpdateOne(const Update& u, const Matcher& m, const DocPtr& old, DocPtr* now, bool* modified) {
  Value doc;
  if (Error e = DecodeStored(*old, &doc)) return e;
  if (Error e = u.Apply(&doc, false, &m, nullptr)) return e;
  return Updated(old, EncodeDocument(doc), now, modified);
}

// Applies a $set of top-level fields to the stored bytes of a matched document, with UpdateOne's result
// in *e; false when the document needs the general way (UpdateOne).
bool SetStored(const TopLevelSet& set, const DocPtr& old, DocPtr* now, bool* modified, Error* e) {
  std::string bytes;
  if (!set.Apply(old->Bytes(), &bytes)) return false;
  *e = Updated(old, std::move(bytes), now, modified);
  return true;
}

// The document an upsert inserts. `given`: the replacement's own bytes, when the update is one.
Error UpsertDoc(const Update& u, const Matcher& m, Coll& c, DocPtr* out, Value* id, std::string_view given = {}) {
  Value doc = m.UpsertSeed();
  // A replacement that leads with its _id, the one the filter names if it names one, is stored as it
  // came (as an insert stores it): no copy, no encoding. An _id of another type or value is left to
  // the general path and its error.
  if (u.IsReplacement() && !given.empty()) {
    const Value& r = u.ReplacementDoc();
    const Value& seed_id = doc.Get("_id");
    const bool leads = !r.Items().empty() && r.Items()[0].first == "_id";
    const Value& rid = leads ? r.Items()[0].second : seed_id;
    const bool plain = rid.type == Type::kString || rid.type == Type::kObjectId;  // equal means the same bytes
    if (leads && (seed_id.IsMissing() || (plain && seed_id.type == rid.type && Equal(seed_id, rid))))
      return MakeStored(r, given, c.next_seq, out, id);
  }
  if (u.IsReplacement()) {
    Value id = doc.Get("_id");
    Value base = Value::Doc();
    if (!id.IsMissing()) base.Set("_id", id);
    doc = base;
  }
  if (Error e = u.Apply(&doc, true, &m, nullptr)) return e;
  return MakeStored(std::move(doc), std::string_view(), c.next_seq, out, id);
}

}  // namespace

namespace {
Error RunUpdate(Store::Impl& impl, const std::string& dbname, const std::string& cname, std::string_view filter,
                std::string_view update, bool replacement, bool multi, bool upsert, WriteResult* result) {
  WriteResult local;
  if (!result) result = &local;
  Value f, uv;
  if (Error e = Decode(filter, &f, "filter")) return e;
  if (Error e = Decode(update, &uv, "update")) return e;
  auto [m, err] = Matcher::Compile(f);
  if (err) return err;
  auto [u, uerr] = Update::Compile(uv, replacement);
  if (uerr) return uerr;
  TopLevelSet set;
  const bool plain = !replacement && TopLevelSet::Parse(update, &set);
  return impl.WithWriter(dbname, cname, upsert, [&](Db* dbp, Coll* c) -> Error {
    if (!c) return Error();
    Db& db = *dbp;
    std::vector<DocPtr> hits, only;
    bool cold = false;
    if (Error e = impl.WriteCandidates(db, *c, m.get(), &only, &cold)) return e;
    if (Error e = Store::Impl::Matching(*c, m.get(), multi ? 0 : 1, &hits, cold ? &only : nullptr)) return e;
    std::vector<Change> changes;
    for (const DocPtr& old : hits) {
      DocPtr now;
      bool modified = false;
      Error e;
      if (!(plain && SetStored(set, old, &now, &modified, &e))) e = UpdateOne(*u, *m, old, &now, &modified);
      if (e) return e;
      ++result->matched;
      if (modified) changes.push_back({old, now});
    }
    if (hits.empty() && upsert) {
      DocPtr d;
      Value id;
      if (Error e = UpsertDoc(*u, *m, *c, &d, &id, replacement ? update : std::string_view())) return e;
      auto [taken, terr] = Store::Impl::IdTaken(db, *c, d->key, cold);
      if (terr) return terr;
      if (taken) return Error(kDuplicateKey, DupKeyText(db, *c, id));
      result->upserted_id = EncodeDocument(Value::Doc({{"_id", id}}));
      changes.push_back({nullptr, d});
    }
    if (Error e = Commit(db, *c, changes, true, cold)) {
      result->matched = 0;
      result->upserted_id.clear();
      return e;
    }
    result->modified += int64_t(changes.size()) - (result->upserted_id.empty() ? 0 : 1);
    return Error();
  }, false);
}
}  // namespace

Error Store::Update(const std::string& db, const std::string& coll, std::string_view filter, std::string_view update, bool multi,
                    bool upsert, WriteResult* result) {
  return RunUpdate(*impl_, db, coll, filter, update, false, multi, upsert, result);
}

Error Store::Replace(const std::string& db, const std::string& coll, std::string_view filter, std::string_view replacement,
                     bool upsert, WriteResult* result) {
  return RunUpdate(*impl_, db, coll, filter, replacement, true, false, upsert, result);
}

namespace {

// One compiled update of a bulk. A $set of top-level fields is applied to the stored bytes as they are
// (set), and compiled only for a document that needs the general way.
struct CompiledUpdate {
  std::shared_ptr<const Matcher> m;
  std::shared_ptr<const Update> u;
  bool multi = false;
  std::string_view update;
  bool plain = false;
  TopLevelSet set;
};

Error CompileOperators(std::string_view update, std::shared_ptr<const Update>* out) {
  Value uv;
  if (Error e = Decode(update, &uv, "update")) return e;
  auto [u, uerr] = Update::Compile(uv, false);
  if (uerr) return uerr;
  *out = std::move(u);
  return Error();
}

Error CompileUpdate(const UpdateOp& op, CompiledUpdate* out) {
  Value f;
  if (Error e = Decode(op.filter, &f, "filter")) return e;
  auto [m, err] = Matcher::Compile(f);
  if (err) return err;
  out->u = nullptr;
  out->update = op.update;
  out->plain = TopLevelSet::Parse(op.update, &out->set);
  if (!out->plain)
    if (Error e = CompileOperators(op.update, &out->u)) return e;
  out->m = std::move(m);
  out->multi = op.multi;
  return Error();
}

// Applies a compiled update of a bulk to a matched document, as UpdateOne does.
Error BulkUpdateOne(CompiledUpdate& cu, const DocPtr& old, DocPtr* now, bool* modified) {
  Error e;
  if (cu.plain && SetStored(cu.set, old, now, modified, &e)) return e;
  if (!cu.u)
    if (Error e = CompileOperators(cu.update, &cu.u)) return e;
  return UpdateOne(*cu.u, *cu.m, old, now, modified);
}

// The documents one update of a bulk acts on. An update by one _id sees the changes of the bulk so
// far (pending, by key); any other update needs them committed first (*flush).
Error BulkHits(const Coll& c, const CompiledUpdate& cu, const std::unordered_map<std::string, DocPtr>& pending,
               std::vector<DocPtr>* hits, bool* flush) {
  const std::vector<std::string>* keys = cu.m->IdKeys();
  if (!keys || keys->size() != 1) {
    if (!pending.empty()) {
      *flush = true;
      return Error();
    }
    return Store::Impl::Matching(c, cu.m.get(), cu.multi ? 0 : 1, hits);
  }
  DocPtr d;
  if (auto p = pending.find(keys->front()); p != pending.end()) {
    d = p->second;
  } else if (auto it = c.by_id.find(keys->front()); it != c.by_id.end()) {
    d = c.slots[it->second];
  }
  if (!d) return Error();
  Reach reach;
  reach.AddFilter(cu.m.get());
  Value view;
  if (Error e = reach.View(*d, &view)) return e;
  double score = 0;
  if (cu.m->Matches(view, &score)) hits->push_back(std::move(d));
  return Error();
}

}  // namespace

Error Store::UpdateEach(const std::string& dbname, const std::string& cname, const std::vector<UpdateOp>& ops,
                        WriteResult* result, size_t* done) {
  WriteResult local;
  if (!result) result = &local;
  size_t none = 0;
  if (!done) done = &none;
  *done = 0;
  // Each update is compiled when its turn comes; one that does not compile ends the bulk there.
  Error first;
  size_t runnable = ops.size();
  CompiledUpdate first_op;
  if (!ops.empty() && (first = CompileUpdate(ops[0], &first_op))) return first;
  if (ops.empty()) return Error();
  Error e = impl_->WithWriter(dbname, cname, false, [&](Db* dbp, Coll* c) -> Error {
    if (!c) {
      // Nothing to update; an update that does not compile still ends the bulk.
      for (size_t k = 1; k < ops.size(); ++k) {
        CompiledUpdate later;
        if ((first = CompileUpdate(ops[k], &later))) {
          *done = k;
          return Error();
        }
      }
      *done = ops.size();
      return Error();
    }
    Db& db = *dbp;
    std::vector<Change> changes;
    std::vector<size_t> change_op;  // the update each change comes from
    std::unordered_map<std::string, DocPtr> pending;  // by key: the newest form in changes
    WriteResult counted;
    // A unique index is checked against the state each update leaves, as one at a time: with one,
    // every update is committed on its own.
    const bool one_by_one =
        std::any_of(c->indexes.begin(), c->indexes.end(), [](const std::shared_ptr<Index>& ix) { return ix->unique; });
    // Commits the pending changes in one transaction. When that fails, they are committed one by
    // one, so that the updates before the failing one stay written, as they would one at a time.
    auto flush = [&]() -> Error {
      if (changes.empty()) return Error();
      Error ce = Commit(db, *c, changes);
      if (ce) {
        *done = change_op.front();
        for (size_t k = 0; k < changes.size(); ++k) {
          std::vector<Change> one{changes[k]};
          if (Error oe = Commit(db, *c, one)) {
            *done = change_op[k];
            return oe;
          }
        }
      }
      changes.clear();
      change_op.clear();
      pending.clear();
      return Error();
    };
    CompiledUpdate cu = std::move(first_op);
    for (size_t k = 0; k < runnable; ++k) {
      if (k > 0 && (first = CompileUpdate(ops[k], &cu))) {
        runnable = k;
        break;
      }
      std::vector<DocPtr> hits;
      bool must_flush = false;
      Error he = BulkHits(*c, cu, pending, &hits, &must_flush);
      if (!he && must_flush) {
        if (Error fe = flush()) return fe;
        result->matched += counted.matched;
        result->modified += counted.modified;
        counted = WriteResult();
        he = Store::Impl::Matching(*c, cu.m.get(), cu.multi ? 0 : 1, &hits);
      }
      Error ue = he;
      WriteResult mine;
      std::vector<Change> add;
      for (size_t h = 0; !ue && h < hits.size(); ++h) {
        DocPtr now;
        bool modified = false;
        if ((ue = BulkUpdateOne(cu, hits[h], &now, &modified))) break;
        ++mine.matched;
        if (modified) add.push_back({hits[h], now});
      }
      if (ue) {
        // The updates before this one are written; this one is not.
        if (Error fe = flush()) return fe;
        result->matched += counted.matched;
        result->modified += counted.modified;
        *done = k;
        return ue;
      }
      for (Change& ch : add) {
        pending[std::string(ch.now->key.view())] = ch.now;
        changes.push_back(std::move(ch));
        change_op.push_back(k);
      }
      counted.matched += mine.matched;
      counted.modified += int64_t(add.size());
      if (one_by_one) {
        if (Error fe = flush()) {
          *done = k;
          return fe;
        }
        result->matched += counted.matched;
        result->modified += counted.modified;
        counted = WriteResult();
      }
    }
    if (Error fe = flush()) return fe;
    result->matched += counted.matched;
    result->modified += counted.modified;
    *done = runnable;
    return Error();
  });
  return e ? e : first;
}

std::pair<DocBytes, Error> Store::FindAndModify(const std::string& dbname, const std::string& cname,
                                                const FindAndModifyRequest& req, WriteResult* result) {
  WriteResult local;
  if (!result) result = &local;
  Value f, s, uv, pv;
  if (Error e = Decode(req.filter, &f, "filter")) return {nullptr, e};
  if (Error e = Decode(req.sort, &s, "sort")) return {nullptr, e};
  if (Error e = Decode(req.projection, &pv, "projection")) return {nullptr, e};
  auto [m, err] = Matcher::Compile(f);
  if (err) return {nullptr, err};
  auto [sort, serr] = SortOrder::Compile(s, false);
  if (serr) return {nullptr, serr};
  std::shared_ptr<const Projection> proj;
  if (!pv.Items().empty()) {
    auto [p, perr] = Projection::Compile(pv, Projection::Mode::kFind);
    if (perr) return {nullptr, perr};
    proj = p;
  }
  std::shared_ptr<const docstore::Update> u;
  if (!req.remove) {
    if (Error e = Decode(req.update, &uv, "update")) return {nullptr, e};
    bool replacement = !uv.Items().empty() && !(uv.Items()[0].first.size() && uv.Items()[0].first[0] == '$');
    auto [cu, uerr] = docstore::Update::Compile(uv, replacement);
    if (uerr) return {nullptr, uerr};
    u = cu;
  } else if (req.upsert) {
    return {nullptr, Error(kFailedToParse, "Cannot specify both upsert=true and remove=true")};
  }
  DocPtr answer;
  Error e = impl_->WithWriter(dbname, cname, req.upsert, [&](Db* dbp, Coll* c) -> Error {
    if (!c) return Error();
    Db& db = *dbp;
    std::vector<ScanHit> hits;
    std::vector<DocPtr> only;
    bool cold = false;
    if (Error e = impl_->WriteCandidates(db, *c, m.get(), &only, &cold)) return e;
    if (Error se = Impl::Ordered(*c, m.get(), sort, 1, &hits, cold ? &only : nullptr)) return se;
    std::vector<Change> changes;
    if (hits.empty()) {
      if (!req.upsert) return Error();
      DocPtr d;
      Value id;
      if (Error ue = UpsertDoc(*u, *m, *c, &d, &id)) return ue;
      auto [taken, terr] = Impl::IdTaken(db, *c, d->key, cold);
      if (terr) return terr;
      if (taken) return Error(kDuplicateKey, DupKeyText(db, *c, id));
      result->upserted_id = EncodeDocument(Value::Doc({{"_id", id}}));
      changes.push_back({nullptr, d});
      if (req.return_new) answer = d;
    } else {
      const DocPtr& old = hits[0].d;
      ++result->matched;
      if (req.remove) {
        changes.push_back({old, nullptr});
        answer = old;
        ++result->deleted;
      } else {
        DocPtr now;
        bool modified = false;
        if (Error ue = UpdateOne(*u, *m, old, &now, &modified)) return ue;
        if (modified) {
          changes.push_back({old, now});
          ++result->modified;
        }
        answer = req.return_new ? (modified ? now : old) : old;
      }
    }
    return Commit(db, *c, changes, req.sync, cold);
  }, false);
  if (e) return {nullptr, e};
  if (!answer) return {nullptr, Error()};
  if (!proj) return {BytesOf(answer), Error()};
  Value doc, out;
  if (Error de = DecodeStored(*answer, &doc)) return {nullptr, de};
  if (Error pe = proj->Apply(doc, 0, &out)) return {nullptr, pe};
  return {std::make_shared<const std::string>(EncodeDocument(out)), Error()};
}

Error Store::Delete(const std::string& dbname, const std::string& cname, std::string_view filter, bool multi, WriteResult* result) {
  WriteResult local;
  if (!result) result = &local;
  Value f;
  if (Error e = Decode(filter, &f, "filter")) return e;
  auto [m, err] = Matcher::Compile(f);
  if (err) return err;
  return impl_->WithWriter(dbname, cname, false, [&](Db* dbp, Coll* c) -> Error {
    if (!c) return Error();
    Db& db = *dbp;
    std::vector<DocPtr> hits, only;
    bool cold = false;
    if (Error e = impl_->WriteCandidates(db, *c, m.get(), &only, &cold)) return e;
    if (Error se = Impl::Matching(*c, m.get(), multi ? 0 : 1, &hits, cold ? &only : nullptr)) return se;
    std::vector<Change> changes;
    for (auto& d : hits) changes.push_back({d, nullptr});
    if (Error e = Commit(db, *c, changes, true, cold)) return e;
    result->deleted += int64_t(changes.size());
    return Error();
  }, false);
}

Error Store::DropCollection(const std::string& dbname, const std::string& cname) {
  auto [db, err] = impl_->GetDb(dbname, false);
  if (err) return err;
  if (Error e = CheckCollectionName(cname)) return e;
  if (!db) return Error(kNamespaceNotFound, "ns not found");
  std::lock_guard<std::shared_mutex> meta(db->meta_mu);
  auto it = db->colls.find(cname);
  if (it == db->colls.end()) return Error(kNamespaceNotFound, "ns not found");
  std::shared_ptr<Coll> c = it->second;
  std::lock_guard<std::mutex> w(c->writer);
  Error e = Transaction(*db, [&]() -> Error {
    c->Finalize();
    if (Error x = Exec(db->sql, ("DROP TABLE " + c->table).c_str())) return x;
    if (Error x = Exec(db->sql, ("DROP TABLE IF EXISTS k" + std::to_string(c->id)).c_str())) return x;
    for (const auto& ix : c->indexes)
      if (Error x = Exec(db->sql, ("DROP TABLE IF EXISTS " + ix->table).c_str())) return x;
    if (Error x = Exec(db->sql, ("DELETE FROM docstore_indexes WHERE coll = " + std::to_string(c->id)).c_str())) return x;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db->sql, "DELETE FROM docstore_collections WHERE id = ?", -1, &st, nullptr) != SQLITE_OK)
      return SqlError(db->sql, "catalog");
    Stmt guard{st};
    sqlite3_bind_int64(st, 1, c->id);
    if (sqlite3_step(st) != SQLITE_DONE) return SqlError(db->sql, "catalog");
    return Error();
  });
  if (e) return e;
  c->dropped = true;
  db->colls.erase(it);
  return Error();
}

Error Store::CreateIndex(const std::string& dbname, const std::string& cname, const IndexDefinition& definition) {
  Value keys;
  if (Error e = Decode(definition.keys, &keys, "index keys")) return e;
  std::shared_ptr<Index> ix;
  if (Error e = MakeIndex(definition.name, keys, definition.unique, &ix)) return e;
  if (ix->dotted.size() == 1 && ix->dotted[0] == "_id") {
    if (definition.unique) return Error(kCannotCreateIndex, "The field 'unique' is not valid for an _id index");
    // Every collection has it already.
    return impl_->WithWriter(dbname, cname, true, [](Db*, Coll*) { return Error(); }, false);
  }
  if (ix->name == "_id_") return Error(kIndexOptionsConflict, "The index name '_id_' is reserved for the _id index");
  return impl_->WithWriter(dbname, cname, true, [&](Db* dbp, Coll* c) -> Error {
    Db& db = *dbp;
    for (const auto& have : c->indexes) {
      bool same_keys = Compare(have->key_doc, ix->key_doc) == 0 && have->key_doc.Items().size() == ix->key_doc.Items().size();
      bool same_names = true;
      for (size_t k = 0; same_keys && k < have->dotted.size(); ++k) same_names = same_names && have->dotted[k] == ix->dotted[k];
      same_keys = same_keys && same_names;
      if (have->name == ix->name) {
        if (same_keys && have->unique == ix->unique) return Error();
        return Error(kIndexOptionsConflict, "An existing index has the same name as the requested index but different keys or "
                                            "options. Requested index: " + ToText(ix->key_doc) + ", existing index: " +
                                            ToText(have->key_doc));
      }
      if (same_keys) return Error(kIndexOptionsConflict, "Index already exists with a different name: " + have->name);
    }
    // An index that exists already needs no document; a new one is built from all of them.
    if (Error e = impl_->EnsureLoaded(db, *c, true)) return e;
    if (Error e = BuildEntries(db.name + "." + c->name, *ix, c->slots)) return e;
    Error te = Transaction(db, [&]() -> Error {
      sqlite3_stmt* st = nullptr;
      if (sqlite3_prepare_v2(db.sql, "INSERT INTO docstore_indexes(coll, name, definition) VALUES(?, ?, ?)", -1, &st, nullptr) != SQLITE_OK)
        return SqlError(db.sql, "index catalog");
      Stmt guard{st};
      std::string definition = IndexDefinitionBytes(*ix, ix->multikey);
      sqlite3_bind_int64(st, 1, c->id);
      sqlite3_bind_text(st, 2, ix->name.data(), int(ix->name.size()), SQLITE_TRANSIENT);
      sqlite3_bind_blob(st, 3, definition.data(), int(definition.size()), SQLITE_TRANSIENT);
      if (sqlite3_step(st) != SQLITE_DONE) return SqlError(db.sql, "index catalog");
      ix->id = sqlite3_last_insert_rowid(db.sql);
      ix->keyed = true;
      if (Error e = CreateKeyedIndexTable(db.sql, *ix)) return e;
      return IndexRowsOfDocuments(db.sql, db.name + "." + c->name, *ix, c->slots);
    });
    if (te) {
      std::lock_guard<std::mutex> sql(db.sql_mu);
      ix->Finalize();
      return te;
    }
    ix->stored_multikey = ix->multikey;
    std::unique_lock<std::shared_mutex> lk(c->rw);
    c->indexes.push_back(std::move(ix));
    c->stamp.store(NextWriteStamp(), std::memory_order_release);
    return Error();
  }, false);
}

std::pair<std::vector<std::string>, Error> Store::ListIndexes(const std::string& dbname, const std::string& cname) {
  auto [db, err] = impl_->GetDb(dbname, false);
  if (err || !db) return {{}, err};
  auto [c, cerr] = impl_->GetColl(*db, cname, false, false);
  if (cerr || !c) return {{}, cerr};
  std::vector<std::string> out;
  out.push_back(EncodeDocument(Value::Doc({{"v", Value::Int32(2)}, {"key", Value::Doc({{"_id", Value::Int32(1)}})},
                                           {"name", Value::String("_id_")}})));
  std::shared_lock<std::shared_mutex> lk(c->rw);
  for (const auto& ix : c->indexes) {
    Value d = Value::Doc({{"v", Value::Int32(2)}, {"key", ix->key_doc}, {"name", Value::String(ix->name)}});
    if (ix->unique) d.Set("unique", Value::Bool(true));
    out.push_back(EncodeDocument(d));
  }
  return {std::move(out), Error()};
}

Error Store::DropIndex(const std::string& dbname, const std::string& cname, const std::string& name) {
  if (name == "_id_") return Error(kInvalidOptions, "cannot drop _id index");
  return impl_->WithWriter(dbname, cname, false, [&](Db* dbp, Coll* c) -> Error {
    if (!c) return Error(kNamespaceNotFound, "ns not found " + dbname + "." + cname);
    Db& db = *dbp;
    std::vector<std::shared_ptr<Index>> gone, kept;
    for (const auto& ix : c->indexes) (name == "*" || ix->name == name ? gone : kept).push_back(ix);
    if (gone.empty() && name != "*") return Error(kIndexNotFound, "index not found with name [" + name + "]");
    if (gone.empty()) return Error();
    Error te = Transaction(db, [&]() -> Error {
      for (const auto& ix : gone) {
        ix->Finalize();
        if (Error x = Exec(db.sql, ("DROP TABLE IF EXISTS " + ix->table).c_str())) return x;
        if (Error x = Exec(db.sql, ("DELETE FROM docstore_indexes WHERE id = " + std::to_string(ix->id)).c_str())) return x;
      }
      return Error();
    });
    if (te) return te;
    std::unique_lock<std::shared_mutex> lk(c->rw);
    c->indexes = std::move(kept);
    c->stamp.store(NextWriteStamp(), std::memory_order_release);
    return Error();
  });
}

Error Store::DropDatabase(const std::string& dbname) {
  auto [names, err] = ListCollections(dbname);
  if (err) return err;
  for (const std::string& n : names)
    if (Error e = DropCollection(dbname, n); e && e.Code() != kNamespaceNotFound) return e;
  return Error();
}

namespace {

// The changes of a unit to one of its collections, keyed by the documents' _id keys. A key in at is
// the key of a document its change holds (old or now), or held in retired once replaced there.
struct UnitPart {
  std::shared_ptr<Coll> c;
  std::vector<Change> changes;
  std::unordered_map<std::string_view, size_t> at;  // _id key -> its change
  std::vector<DocPtr> retired;                      // new forms the unit replaced again
  int64_t next_seq = 0;
  size_t saves = 0, removals = 0;                   // the unit's writes on the collection
  // Not read in: the stored documents are looked up on disk by _id (saves) or by ColdCandidates
  // (removals, their candidates in cold_hits by op), only the disk changes, and the unique indexes are
  // checked there.
  bool cold = false;
  std::unordered_map<size_t, std::vector<DocPtr>> cold_hits;
};

// The stored document of c under the _id key, read from disk (c not read in, writer held); null when
// there is none.
Error StoredDocOfKey(Db& db, Coll& c, std::string_view key, DocPtr* out) {
  out->reset();
  std::lock_guard<std::mutex> sql(db.sql_mu);
  int64_t seq = 0;
  if (Error e = StoredSeqOfKey(db, c, key, &seq)) return e;
  return seq ? StoredDocOfSeq(db, c, seq, out) : Error();
}

// Records that the unit leaves the document d (of the collection, or written by the unit) as now
// (null: removed); old is the stored form the change replaces.
void UnitSet(UnitPart& p, std::pmr::memory_resource* arena, const DocPtr& d, DocPtr old, DocPtr now) {
  auto [a, fresh] = p.at.try_emplace(std::string_view(d->key), p.changes.size());
  if (!fresh) {
    Change& ch = p.changes[a->second];
    if (ch.now) p.retired.push_back(std::move(ch.now));
    ch.now = std::move(now);
    return;
  }
  Change ch = Change::In(arena);
  ch.old = std::move(old);
  ch.now = std::move(now);
  p.changes.push_back(std::move(ch));
}

// The keys, the unique checks, one transaction for every collection of the unit, then the memory of the
// collections read in.
Error CommitUnit(Db& db, std::vector<UnitPart*>& parts) {
  std::vector<std::vector<char>> turns(parts.size());
  for (size_t k = 0; k < parts.size(); ++k) {
    UnitPart* p = parts[k];
    // An insert removed again within the unit leaves nothing.
    p->changes.erase(std::remove_if(p->changes.begin(), p->changes.end(), [](const Change& ch) { return !ch.old && !ch.now; }),
                     p->changes.end());
    if (Error e = PrepareChanges(db, *p->c, p->changes, p->cold, &turns[k])) return e;
  }
  Error te = Transaction(db, [&]() -> Error {
    for (size_t k = 0; k < parts.size(); ++k)
      if (Error e = WriteChanges(db, *parts[k]->c, parts[k]->changes, turns[k])) return e;
    return Error();
  });
  if (te) return te;
  for (size_t k = 0; k < parts.size(); ++k) {
    ApplyChanges(*parts[k]->c, parts[k]->changes, turns[k], parts[k]->cold);
    std::unique_lock<std::shared_mutex> lk(parts[k]->c->rw);
    parts[k]->c->next_seq = std::max(parts[k]->c->next_seq, parts[k]->next_seq);
  }
  return Error();
}

}  // namespace

Error Store::WriteUnit(const std::string& dbname, const std::vector<UnitOp>& ops, WriteResult* result) {
  WriteResult local;
  if (!result) result = &local;
  if (ops.empty()) return Error();
  // Everything that can be refused is checked before a lock is taken. A saved document in the form
  // EncodeDocument writes, leading with a usable _id, is stored as it came, as Insert stores it.
  std::vector<Value> docs(ops.size());
  std::vector<std::shared_ptr<StoredDoc>> ready(ops.size());
  std::vector<StoredElement> elements;
  std::vector<std::shared_ptr<const Matcher>> filters(ops.size());
  for (size_t k = 0; k < ops.size(); ++k) {
    if (ops[k].kind == UnitOp::Kind::kSave) {
      Value readyId;
      if (StoredAsSent(ops[k].doc, &elements, &ready[k], &readyId)) continue;
      if (Error e = Decode(ops[k].doc, &docs[k], "document")) return e;
      if (!docs[k].IsDoc()) return Error(kBadValue, "document must be an object");
      if (docs[k].Get("_id").IsMissing()) return Error(kBadValue, "a saved document needs an _id");
    } else {
      Value f;
      if (Error e = Decode(ops[k].filter, &f, "filter")) return e;
      auto [m, err] = Matcher::Compile(f);
      if (err) return err;
      filters[k] = std::move(m);
    }
  }
  auto [db, err] = impl_->GetDb(dbname, true);
  if (err) return err;
  // The keys of the changes are kept in one arena for the unit (before parts: it outlives them).
  std::pmr::monotonic_buffer_resource keys_arena(ops.size() * 64 + 256);
  // The collections in name order, their writers locked in that order (as every unit locks them).
  std::map<std::string, UnitPart> parts;
  std::vector<UnitPart*> part_of(ops.size());
  for (size_t k = 0; k < ops.size(); ++k) {
    UnitPart& p = parts[ops[k].coll];
    part_of[k] = &p;
    ++(ops[k].kind == UnitOp::Kind::kSave ? p.saves : p.removals);
  }
  std::vector<std::unique_lock<std::mutex>> writers;
  for (auto& [name, part] : parts) {
    auto [c, cerr] = impl_->GetColl(*db, name, true, false);
    if (cerr) return cerr;
    writers.emplace_back(c->writer);
    if (c->dropped) return Error(kInternalError, "collection dropped during the write");
    // A collection not read in stays so when its keys are on disk and each removal names its
    // documents by _id or a keyed index's equality; otherwise it is read in.
    if (!c->loaded.load(std::memory_order_acquire) && KeysKeptOnDisk(*c)) {
      part.cold = true;
      for (size_t k = 0; part.cold && k < ops.size(); ++k)
        if (part_of[k] == &part && ops[k].kind == UnitOp::Kind::kDelete)
          part.cold = Impl::ColdCandidates(*db, *c, filters[k].get(), &part.cold_hits[k]);
    }
    if (part.cold) {
      if (Error e = Impl::KnowNextSeq(*db, *c)) return e;
    } else {
      part.cold_hits.clear();
      if (Error e = impl_->EnsureLoaded(*db, *c, true)) return e;
    }
    part.c = c;
    part.next_seq = c->next_seq;
    // A change a write, as a save and a removal by _id make (a removal by another filter may make more).
    part.changes.reserve(part.saves + part.removals);
    part.at.reserve(part.saves + part.removals);
  }
  WriteResult counts;
  std::vector<DocPtr> hits, going;
  for (size_t k = 0; k < ops.size(); ++k) {
    UnitPart& p = *part_of[k];
    if (ops[k].kind == UnitOp::Kind::kSave) {
      // The new form takes the place of the document it replaces (or of the stored one the unit removed
      // before), or the next place.
      std::shared_ptr<StoredDoc> now;
      if (ready[k]) {
        now = std::move(ready[k]);
      } else {
        Value id;
        if (Error e = MakeStored(std::move(docs[k]), ops[k].doc, 0, &now, &id)) return e;
      }
      auto [a, fresh] = p.at.try_emplace(std::string_view(now->key), p.changes.size());
      DocPtr current, stored;
      if (fresh && p.cold) {
        if (Error e = StoredDocOfKey(*db, *p.c, now->key, &stored)) return e;
        current = stored;
      } else if (fresh) {
        auto it = p.c->by_id.find(now->key);
        if (it != p.c->by_id.end()) stored = current = p.c->slots[it->second];
      } else {
        current = p.changes[a->second].now;
        stored = p.changes[a->second].old;
      }
      if (current) {
        now->seq = current->seq;
        ++counts.matched;
        ++counts.modified;
      } else {
        now->seq = stored ? stored->seq : p.next_seq++;
        ++counts.inserted;
      }
      if (fresh) {
        Change ch = Change::In(&keys_arena);
        ch.old = std::move(stored);
        ch.now = std::move(now);
        p.changes.push_back(std::move(ch));
      } else {
        Change& ch = p.changes[a->second];
        if (ch.now) p.retired.push_back(std::move(ch.now));
        ch.now = std::move(now);
      }
      continue;
    }
    // A removal: the stored matches the unit has not changed, and what the unit has written so far.
    hits.clear();
    going.clear();
    if (Error e = Impl::Matching(*p.c, filters[k].get(), 0, &hits, p.cold ? &p.cold_hits[k] : nullptr)) return e;
    for (const DocPtr& d : hits)
      if (!p.at.count(d->key)) going.push_back(d);
    Reach reach;
    reach.AddFilter(filters[k].get());
    Value view;
    auto consider = [&](const DocPtr& now) -> Error {
      if (Error e = reach.View(*now, &view)) return e;
      double score = 0;
      if (filters[k]->Matches(view, &score)) going.push_back(now);
      return Error();
    };
    if (const std::vector<std::string>* keys = filters[k]->IdKeys()) {
      // Only the unit's documents under those _id keys can match: their changes, in the unit's order.
      std::vector<size_t> written;
      for (const std::string& key : *keys)
        if (auto a = p.at.find(key); a != p.at.end() && p.changes[a->second].now) written.push_back(a->second);
      std::sort(written.begin(), written.end());
      for (size_t at : written)
        if (Error e = consider(p.changes[at].now)) return e;
    } else {
      for (const Change& ch : p.changes)
        if (ch.now)
          if (Error e = consider(ch.now)) return e;
    }
    for (const DocPtr& d : going) {
      auto a = p.at.find(d->key);
      DocPtr stored = a != p.at.end() ? p.changes[a->second].old : d;
      UnitSet(p, &keys_arena, d, std::move(stored), nullptr);
      ++counts.deleted;
    }
  }
  std::vector<UnitPart*> order;
  for (auto& [name, part] : parts) order.push_back(&part);
  if (Error e = CommitUnit(*db, order)) return e;
  result->inserted += counts.inserted;
  result->matched += counts.matched;
  result->modified += counts.modified;
  result->deleted += counts.deleted;
  return Error();
}

std::pair<std::vector<std::string>, Error> Store::ListCollections(const std::string& dbname) {
  auto [db, err] = impl_->GetDb(dbname, false);
  if (err || !db) return {{}, err};
  std::shared_lock<std::shared_mutex> lk(db->meta_mu);
  std::vector<std::string> names;
  for (auto& [n, c] : db->colls) names.push_back(n);
  return {names, Error()};
}

std::pair<std::vector<std::string>, Error> Store::ListDatabases() {
  std::vector<std::string> names;
  DIR* d = opendir(impl_->folder.c_str());
  if (!d) return {names, Error(kInternalError, "docstore: cannot list " + impl_->folder)};
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n.size() > 3 && n.compare(n.size() - 3, 3, ".db") == 0) names.push_back(n.substr(0, n.size() - 3));
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return {names, Error()};
}

uint64_t Store::WriteStamp(const std::string& dbname, const std::string& cname) {
  auto [db, err] = impl_->GetDb(dbname, false);
  if (err || !db) return 0;
  std::shared_lock<std::shared_mutex> rk(db->meta_mu);
  auto it = db->colls.find(cname);
  return it == db->colls.end() ? 0 : it->second->stamp.load(std::memory_order_acquire);
}

}  // namespace docstore
