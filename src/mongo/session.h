// The MongoDB client API of the system: sessions, databases, collections and cursors.
//
// A Session is opened from a host text. "embedded:<folder>" opens the embedded store in that
// folder (one per process, shared by every session on it); "host:port" or a "mongodb://" URI
// reaches a MongoDB server. All sessions cloned or copied from one opened session share its
// connection pool, credentials and time-outs, and are closed independently; the pool goes away
// with the last of them. A Session, and the Database and Collection handles made from it, may be
// used from many threads at once; a Cursor belongs to one thread at a time.
//
// Documents cross the API as mongo::Document (BSON). Every operation returns its outcome as a
// mongo::Error value carrying MongoDB's code and text; nothing throws.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mongo/document.h"
#include "mongo/error.h"
#include "mongo/object_id.h"
#include "toolkit/time.h"

namespace mongo {

namespace detail {
class CursorSource;
struct Link;
}  // namespace detail

struct SessionOptions {
  std::string host;           // "embedded:<folder>", "host[:port]" or "mongodb://..."
  std::string database;       // the default database of DB("")
  std::string username;       // empty: no authentication
  std::string password;
  std::string auth_database = "admin";
  toolkit::Duration timeout{};  // dialling and every operation; 0: none
  int pool_limit = 0;           // connections per server; 0: the client's default
};

struct FindOptions {
  Document projection;  // empty: whole documents
  Document sort;        // empty: natural order
  int64_t skip = 0;
  int64_t limit = 0;    // 0: all
  int32_t batch_size = 0;  // documents per round trip; 0: the server's default
};

// A secondary index of a collection.
struct IndexOptions {
  std::string name;  // empty: made from the keys ("a_1_b_-1")
  bool unique = false;
};

struct CountOptions {
  int64_t skip = 0;
  int64_t limit = 0;
};

struct AggregateOptions {
  bool allow_disk_use = false;
  int32_t batch_size = 0;
};

struct FindOneAndUpdateOptions {
  Document sort;
  Document projection;
  bool upsert = false;
  bool return_new = true;  // the document after the update (false: before it)
  // False: the write concern "not journaled" ({j: false}): answered once applied, made durable by the
  // store's next journaled write (the embedded store syncs every write otherwise). Only for a change
  // that nothing outlives unless a later journaled write of the same caller stores it.
  bool journaled = true;
};

struct UpdateResult {
  int64_t matched = 0;
  int64_t modified = 0;
  std::optional<Document> upserted_id;  // {_id: value} when an upsert inserted
};

// One update of an ordered bulk (Collection::UpdateEach): an operator document for the first match
// of the filter (every match when multi).
struct UpdateOp {
  Document filter;
  Document update;
  bool multi = false;
};

// The collection of a database that holds, on a standalone server, the journal of the units being
// written (Database::WriteUnit).
inline constexpr const char* kUnitJournal = "pxq_unit_journal";

// One write of a unit (Database::WriteUnit) on a collection of the database.
struct UnitWrite {
  enum class Kind {
    kSave,    // doc (which carries its _id) replaces the document of that _id, or is inserted
    kDelete,  // every document that filter matches is removed
  };
  Kind kind = Kind::kSave;
  std::string collection;
  Document doc;
  Document filter;
};

struct BulkUpdateResult {
  size_t done = 0;  // the updates that ran, in order from the first
  int64_t matched = 0;
  int64_t modified = 0;
};

// Iterates the documents of a find or an aggregation, fetching further batches as needed.
class Cursor {
 public:
  Cursor();
  ~Cursor();
  Cursor(Cursor&&) noexcept;
  Cursor& operator=(Cursor&&) noexcept;
  Cursor(const Cursor&) = delete;
  Cursor& operator=(const Cursor&) = delete;

  // The next document; false at the end or on a failure (see Err).
  bool Next(Document* out);
  // The failure that ended the iteration; empty at a normal end.
  const Error& Err() const { return err_; }
  // Every remaining document, or the failure.
  std::pair<std::vector<Document>, Error> All();
  void Close();

  explicit Cursor(std::unique_ptr<detail::CursorSource> source);

 private:
  std::unique_ptr<detail::CursorSource> source_;
  Error err_;
};

class Collection {
 public:
  const std::string& Name() const { return name_; }
  const std::string& DatabaseName() const { return db_; }

  std::pair<Cursor, Error> Find(const Document& filter, const FindOptions& options = {}) const;
  // The first match (by options.sort), nullopt when none.
  std::pair<std::optional<Document>, Error> FindOne(const Document& filter, const FindOptions& options = {}) const;
  std::pair<int64_t, Error> Count(const Document& filter, const CountOptions& options = {}) const;
  // pipeline: the stages in order.
  std::pair<Cursor, Error> Aggregate(const std::vector<Document>& pipeline, const AggregateOptions& options = {}) const;

  // Inserts one document; an ObjectId _id is added when it has none. Returns {_id: value}.
  std::pair<Document, Error> InsertOne(const Document& doc) const;
  // Inserts in order (stopping at the first failure when ordered); returns {_id: value} of each
  // inserted document.
  std::pair<std::vector<Document>, Error> InsertMany(const std::vector<Document>& docs, bool ordered = true) const;
  // Replaces the first match whole, keeping its _id and its place in natural order.
  std::pair<UpdateResult, Error> ReplaceOne(const Document& filter, const Document& replacement, bool upsert = false) const;
  // update: an operator document ($set, $inc, ...).
  std::pair<UpdateResult, Error> UpdateOne(const Document& filter, const Document& update, bool upsert = false) const;
  std::pair<UpdateResult, Error> UpdateMany(const Document& filter, const Document& update, bool upsert = false) const;
  // Runs the updates in order as one ordered bulk write (no upsert): each sees the ones before it,
  // and the store may commit them together. It stops at the first failure, whose error it returns;
  // the updates before it stay written (result.done counts them).
  std::pair<BulkUpdateResult, Error> UpdateEach(const std::vector<UpdateOp>& ops) const;
  // Updates the first match (operators) or replaces it (a plain document); inserts when none
  // matches, taking the filter's equality fields.
  std::pair<UpdateResult, Error> Upsert(const Document& filter, const Document& update) const;
  // Atomically updates the first match and returns it (after the update unless
  // options.return_new is false); nullopt when none matched and nothing was inserted.
  std::pair<std::optional<Document>, Error> FindOneAndUpdate(const Document& filter, const Document& update,
                                                             const FindOneAndUpdateOptions& options = {}) const;
  std::pair<int64_t, Error> DeleteOne(const Document& filter) const;
  std::pair<int64_t, Error> DeleteMany(const Document& filter) const;
  // Fails with code 26 "ns not found" when the collection does not exist.
  Error Drop() const;

  // Makes sure the index exists (creating the collection when needed): keys {field: 1 or -1,
  // ...}, dotted paths allowed. An index of the same name and keys is left as it is; a name or
  // keys taken by another index fail (code 85), so do existing documents that repeat a unique key.
  Error CreateIndex(const Document& keys, const IndexOptions& options = {}) const;
  // The indexes, _id's first, as the server lists them ({v, key, name, unique}); empty when the
  // collection does not exist.
  std::pair<std::vector<Document>, Error> ListIndexes() const;
  // Drops the index by name; "*" drops every one but _id's.
  Error DropIndex(const std::string& name) const;
  // A stamp that changes with every write of the collection (see docstore::Store::WriteStamp); none on
  // a closed session and on a server that other processes write to as well.
  std::optional<uint64_t> WriteStamp() const;

  Collection(std::shared_ptr<detail::Link> link, std::string db, std::string name);

 private:
  Error Usable() const;
  std::shared_ptr<detail::Link> link_;
  std::string db_;
  std::string name_;
};

class Database {
 public:
  const std::string& Name() const { return name_; }
  Collection C(const std::string& name) const;
  std::pair<std::vector<std::string>, Error> CollectionNames() const;
  Error Drop() const;
  // Writes all of the writes or none, in order, each seeing the ones before it: the embedded store
  // commits them as one transaction (one synced commit); a MongoDB replica set or sharded cluster runs
  // them in a session transaction. On a failure nothing is written and its error is returned. A
  // standalone MongoDB server has no transactions: there the writes go one by one in order, each
  // after the documents it replaces or removes are kept in the database's unit journal
  // (kUnitJournal); a failure puts those documents back, so that nothing of the unit stays, and a
  // unit that completes leaves no journal.
  Error WriteUnit(const std::vector<UnitWrite>& writes) const;
  // The start's step for units that a crash cut short on a standalone server: a unit whose writes were
  // all made (its end marked) keeps them, any other unit of a writer that no longer runs (one of another
  // host once it is an hour old) is undone from its journal. Gives the number of units finished or
  // undone; nothing to do on a store that commits units whole.
  std::pair<int, Error> FinishCutUnits() const;

  Database(std::shared_ptr<detail::Link> link, std::string name);

 private:
  std::shared_ptr<detail::Link> link_;
  std::string name_;
};

// The host text with the user information of a URI ("user:password@") removed, for messages.
std::string WithoutUserInfo(const std::string& host);

class Session {
 public:
  // A closed session.
  Session();
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  Session(Session&&) noexcept;
  Session& operator=(Session&&) noexcept;

  static std::pair<Session, Error> Open(const SessionOptions& options);
  static std::pair<Session, Error> Open(const std::string& host);

  // A new session sharing this one's pool and settings, closed independently.
  Session Clone() const;
  // Same as Clone: a session of its own on the shared pool.
  Session Copy() const;
  void Close();
  bool IsOpen() const;

  // The database by name; "" for the default database of the options.
  Database DB(const std::string& name = "") const;
  // DB(database).C(collection).WriteStamp() without making the two: a check that asks it on every
  // request need not copy the names.
  std::optional<uint64_t> WriteStamp(const std::string& database, const std::string& collection) const;
  std::pair<std::vector<std::string>, Error> DatabaseNames() const;
  Error Ping() const;
  const SessionOptions& Options() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace mongo
