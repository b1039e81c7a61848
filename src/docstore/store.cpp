// The public store: opening a folder (one Store per folder and process, the folder locked against other
// processes), the databases and collections it holds (Impl's GetDb, GetColl, ReadColl and WithWriter, each
// taking the locks it needs itself) and the operations on them that are neither reads nor document writes:
// dropping collections and databases, creating, listing and dropping indexes, listing names and the
// write stamps. Everything shared between the store's files is declared in store_impl.h.

#include "docstore/store_impl.h"

namespace docstore {

namespace {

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

Store::Impl::~Impl() {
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

std::pair<std::shared_ptr<Db>, Error> Store::Impl::GetDb(const std::string& name, bool create) {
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

std::pair<std::shared_ptr<Coll>, Error> Store::Impl::GetColl(Db& db, const std::string& name, bool create, bool load) {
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

Error Store::Impl::WithWriter(const std::string& dbname, const std::string& cname, bool create,
                 const std::function<Error(Db*, Coll*)>& fn, bool load) {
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

std::pair<std::shared_ptr<Coll>, Error> Store::Impl::ReadColl(const std::string& dbname, const std::string& cname) {
  auto [db, err] = GetDb(dbname, false);
  if (err || !db) return {nullptr, err};
  return GetColl(*db, cname, false);
}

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
