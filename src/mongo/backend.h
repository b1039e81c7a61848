// The backend interface behind the client API: one implementation per kind of store (the embedded
// docstore, a MongoDB server through libmongoc). A backend is shared by every session cloned from
// one opened session and must be safe for concurrent use. Internal to the mongo library.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mongo/session.h"

namespace mongo::detail {

// The documents of one cursor, fetched batch by batch by the backend.
class CursorSource {
 public:
  virtual ~CursorSource() = default;
  // The next document; false at the end (err empty) or on a failure (err set).
  virtual bool Next(Document* out, Error* err) = 0;
};

class Backend {
 public:
  virtual ~Backend() = default;
  virtual std::pair<std::unique_ptr<CursorSource>, Error> Find(const std::string& db, const std::string& coll,
                                                              const Document& filter, const FindOptions& options) = 0;
  virtual std::pair<int64_t, Error> Count(const std::string& db, const std::string& coll, const Document& filter,
                                          const CountOptions& options) = 0;
  virtual std::pair<std::unique_ptr<CursorSource>, Error> Aggregate(const std::string& db, const std::string& coll,
                                                                   const std::vector<Document>& pipeline,
                                                                   const AggregateOptions& options) = 0;
  // docs all carry an _id; returns the {_id: value} of each inserted document.
  virtual std::pair<std::vector<Document>, Error> Insert(const std::string& db, const std::string& coll,
                                                         const std::vector<Document>& docs, bool ordered) = 0;
  virtual std::pair<UpdateResult, Error> Update(const std::string& db, const std::string& coll, const Document& filter,
                                                const Document& update, bool replacement, bool multi, bool upsert) = 0;
  // An ordered bulk of updates (no upsert), up to the first failure. By default one Update after the
  // other; a backend may send them together.
  virtual std::pair<BulkUpdateResult, Error> UpdateEach(const std::string& db, const std::string& coll,
                                                        const std::vector<UpdateOp>& ops) {
    BulkUpdateResult r;
    for (const UpdateOp& op : ops) {
      auto [one, err] = Update(db, coll, op.filter, op.update, false, op.multi, false);
      if (err) return {r, err};
      ++r.done;
      r.matched += one.matched;
      r.modified += one.modified;
    }
    return {r, Error()};
  }
  // All of the writes or none (Database::WriteUnit).
  virtual Error WriteUnit(const std::string& db, const std::vector<UnitWrite>& writes) = 0;
  // Units a crash cut short (Database::FinishCutUnits); none where units are committed whole.
  virtual std::pair<int, Error> FinishCutUnits(const std::string& /*db*/) { return {0, Error()}; }
  virtual std::pair<std::optional<Document>, Error> FindAndModify(const std::string& db, const std::string& coll,
                                                                  const Document& filter, const Document& update,
                                                                  const FindOneAndUpdateOptions& options) = 0;
  virtual std::pair<int64_t, Error> Delete(const std::string& db, const std::string& coll, const Document& filter,
                                           bool multi) = 0;
  virtual Error Drop(const std::string& db, const std::string& coll) = 0;
  // keys: {field: 1 or -1, ...}; options.name set (the session fills the default).
  virtual Error CreateIndex(const std::string& db, const std::string& coll, const Document& keys,
                            const IndexOptions& options) = 0;
  virtual std::pair<std::vector<Document>, Error> ListIndexes(const std::string& db, const std::string& coll) = 0;
  virtual Error DropIndex(const std::string& db, const std::string& coll, const std::string& name) = 0;
  virtual Error DropDatabase(const std::string& db) = 0;
  virtual std::pair<std::vector<std::string>, Error> CollectionNames(const std::string& db) = 0;
  virtual std::pair<std::vector<std::string>, Error> DatabaseNames() = 0;
  virtual Error Ping() = 0;
  // The store's stamp of the collection's state (docstore::Store::WriteStamp) where every write to it
  // passes this process; none where other processes may write it too.
  virtual std::optional<uint64_t> WriteStamp(const std::string&, const std::string&) { return std::nullopt; }
};

// One session's hold on a shared backend; closing a session closes only its link.
struct Link {
  std::shared_ptr<Backend> backend;
  std::atomic<bool> closed{false};
};

std::pair<std::shared_ptr<Backend>, Error> OpenEmbedded(const std::string& folder);
std::pair<std::shared_ptr<Backend>, Error> OpenRemote(const SessionOptions& options);

}  // namespace mongo::detail
