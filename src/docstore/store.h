// docstore::Store is the embedded document engine: MongoDB's query, update and aggregation
// semantics over collections kept on disk in one SQLite file per database inside a folder.
//
// One process owns a folder at a time (a lock file); within the process, every Open of the same
// folder returns the same Store, shared by all its connections. Every write is one SQLite
// transaction, committed before the call returns; a crash loses no acknowledged write. Until a
// collection is read in, reads and writes that name their documents by _id or by an index's
// equality read only those from disk (a collection made by an insert or a unit starts so too: rows
// written and never read back, such as logs, hold no memory); the first use that needs more reads it
// in, and it is then held in memory as its documents' BSON, which reads decode along the fields they
// touch, so reads no longer touch SQLite. A large collection is read in on several threads at once,
// without the database's lock (the other collections' reads and writes go on); when a read reads it in,
// its indexes are built behind that read, reads leaving them alone and writes waiting for them until
// they are built. Secondary indexes live in SQLite tables of their own, written in the
// document's transaction, and in memory once read in; finds, counts, updates and deletes use them
// for equalities, $in and ranges (both bounds) on an index's first field, and a sorted find with a
// limit reads an index on its first sort field in order.
//
// A Store is safe for concurrent use: reads of a collection run in parallel, writes to one
// collection are serialised, and every read sees one consistent state of the collection.
// Documents cross the interface as BSON bytes; returned documents are shared, immutable buffers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "docstore/error.h"

namespace docstore {

// One BSON document, shared and immutable.
using DocBytes = std::shared_ptr<const std::string>;

struct FindRequest {
  std::string_view filter;      // BSON; empty matches every document
  std::string_view projection;  // BSON; empty returns whole documents
  std::string_view sort;        // BSON; empty keeps natural (insertion) order
  int64_t skip = 0;
  int64_t limit = 0;            // 0: no limit
};

struct WriteResult {
  int64_t inserted = 0;
  int64_t matched = 0;
  int64_t modified = 0;
  int64_t deleted = 0;
  std::string upserted_id;  // BSON document {_id: value} when an upsert inserted; empty otherwise
};

// One update of a bulk (UpdateEach): an operator document applied to the first match of the
// filter, or to every match when multi.
struct UpdateOp {
  std::string_view filter;
  std::string_view update;
  bool multi = false;
};

struct FindAndModifyRequest {
  std::string_view filter;
  std::string_view sort;
  std::string_view update;      // operators or a replacement; ignored when remove
  std::string_view projection;
  bool remove = false;
  bool upsert = false;
  bool return_new = false;
  // Off: the change is applied and answered without waiting for the disk; it becomes durable with the
  // store's next synced write (of any database) or when the store closes, and only a power loss before
  // that loses it. For a change that only later synced writes of the same caller rely on (a drawn
  // number stored by them). Stores opened without full_sync never wait.
  bool sync = true;
};

// A secondary index: keys {path: 1 or -1, ...} (dotted paths; an array field indexes each of its
// elements), unique or not.
struct IndexDefinition {
  std::string name;  // empty: made from the keys ("a_1_b_-1")
  std::string keys;  // BSON document
  bool unique = false;
};

// One write of a unit (Store::WriteUnit) on a collection of the unit's database.
struct UnitOp {
  enum class Kind {
    kSave,    // doc replaces the document of its _id (which it must carry), or is inserted
    kDelete,  // every document that filter matches goes
  };
  Kind kind = Kind::kSave;
  std::string coll;
  std::string_view doc;     // BSON; kSave
  std::string_view filter;  // BSON; kDelete
};

struct StoreOptions {
  // Wait for the disk on every commit (SQLite synchronous=FULL); off trades the last commits on a
  // power loss (never on a process crash) for speed.
  bool full_sync = true;
};

class Store {
 public:
  // Opens (creating when needed) the store in folder. A folder held by another process fails with
  // kLockBusy; a second Open in this process returns the Store already open.
  static std::pair<std::shared_ptr<Store>, Error> Open(const std::string& folder, StoreOptions options = {});
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  const std::string& Folder() const;

  std::pair<std::vector<DocBytes>, Error> Find(const std::string& db, const std::string& coll, const FindRequest& req);
  std::pair<int64_t, Error> Count(const std::string& db, const std::string& coll, std::string_view filter,
                                  int64_t skip = 0, int64_t limit = 0);
  // pipeline: a BSON array (as document bytes) of stages.
  std::pair<std::vector<DocBytes>, Error> Aggregate(const std::string& db, const std::string& coll, std::string_view pipeline);

  // Inserts documents (an ObjectId _id is added where missing). Ordered inserts stop at the
  // first failure; unordered ones skip failed documents. The first failure is returned.
  Error Insert(const std::string& db, const std::string& coll, const std::vector<std::string_view>& docs, bool ordered,
               WriteResult* result, std::vector<std::string>* ids = nullptr);
  // The same for documents whose bytes the caller holds shared: a document stored as it came keeps
  // those bytes (they must not change afterwards) instead of a copy of them. A null buffer fails the
  // whole batch (kBadValue) before anything is written.
  Error Insert(const std::string& db, const std::string& coll, const std::vector<DocBytes>& docs, bool ordered,
               WriteResult* result, std::vector<std::string>* ids = nullptr);
  // update: an operator document.
  Error Update(const std::string& db, const std::string& coll, std::string_view filter, std::string_view update,
               bool multi, bool upsert, WriteResult* result);
  // Runs the updates in order as an ordered bulk: each sees the ones before it, and they are
  // committed together (one transaction, durable on return). It stops at the first failure; the
  // updates before it stay written and *done counts them (all of them when none fails). No upsert:
  // an update that matches nothing writes nothing, a missing collection none of them.
  Error UpdateEach(const std::string& db, const std::string& coll, const std::vector<UpdateOp>& ops, WriteResult* result,
                   size_t* done);
  // Runs the writes in order, each seeing the ones before it, on collections of one database (made
  // when missing) as one transaction: all of them are written, in one synced commit, or none (the
  // first failure is returned and nothing changes). Counts go into result (a save that replaces counts
  // as matched and modified, one that inserts as inserted).
  Error WriteUnit(const std::string& db, const std::vector<UnitOp>& ops, WriteResult* result);
  // Replaces the first match, keeping its _id and its place in natural order.
  Error Replace(const std::string& db, const std::string& coll, std::string_view filter, std::string_view replacement,
                bool upsert, WriteResult* result);
  // The matched document before or after the change (null when none and no upsert).
  std::pair<DocBytes, Error> FindAndModify(const std::string& db, const std::string& coll, const FindAndModifyRequest& req,
                                           WriteResult* result);
  Error Delete(const std::string& db, const std::string& coll, std::string_view filter, bool multi, WriteResult* result);

  // Creates the index (and the collection) unless one with the same name and keys exists; a name
  // taken by other keys, or keys indexed under another name, fail with kIndexOptionsConflict.
  // Existing documents that break a unique index fail it with kDuplicateKey.
  Error CreateIndex(const std::string& db, const std::string& coll, const IndexDefinition& definition);
  // The indexes of the collection, _id's first, each as BSON {v: 2, key: {...}, name: "...",
  // unique: true (when unique)}; empty when the collection does not exist.
  std::pair<std::vector<std::string>, Error> ListIndexes(const std::string& db, const std::string& coll);
  // Drops the index by name ("*": every one but _id's); kIndexNotFound when there is none.
  Error DropIndex(const std::string& db, const std::string& coll, const std::string& name);

  // Fails with kNamespaceNotFound ("ns not found") when the collection does not exist.
  Error DropCollection(const std::string& db, const std::string& coll);
  Error DropDatabase(const std::string& db);
  std::pair<std::vector<std::string>, Error> ListCollections(const std::string& db);
  std::pair<std::vector<std::string>, Error> ListDatabases();

  // A stamp of the collection's present state: it changes, once the change can be read, with every
  // write of its documents or indexes through this store, and no other state of any collection of
  // this process ever had it. 0 when the collection does not exist. Readers that keep what they read
  // take the stamp before they read: what they keep is then never older than the stamp says.
  uint64_t WriteStamp(const std::string& db, const std::string& coll);

  struct Impl;

 private:
  explicit Store(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Checks names as MongoDB does; kInvalidNamespace on failure.
Error CheckDatabaseName(const std::string& db);
Error CheckCollectionName(const std::string& coll);

}  // namespace docstore
