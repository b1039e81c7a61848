// The remote backend: a MongoDB server (standalone, replica set or sharded cluster) through a
// libmongoc client pool shared by every session cloned from one opened session.
#include <mongoc/mongoc.h>

#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "mongo/backend.h"
#include "toolkit/process_identity.h"

namespace mongo::detail {

namespace {

Error FromBson(const bson_error_t& e) {
  bool server = e.domain == MONGOC_ERROR_SERVER || e.domain == MONGOC_ERROR_COMMAND ||
                e.domain == MONGOC_ERROR_WRITE_CONCERN || e.domain == MONGOC_ERROR_QUERY;
  int code = server && e.code ? int(e.code) : Error::kClientError;
  return Error(code, e.message);
}

// The libmongoc pool, owned jointly by the backend and every client taken from it, so that a
// cursor outliving its session still returns its client to a live pool.
class Pool {
 public:
  explicit Pool(mongoc_client_pool_t* pool) : pool_(pool) {}
  ~Pool() { mongoc_client_pool_destroy(pool_); }
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;
  mongoc_client_pool_t* get() const { return pool_; }

 private:
  mongoc_client_pool_t* pool_;
};

// A client taken from the pool for one operation (or one cursor's life).
class PooledClient {
 public:
  explicit PooledClient(std::shared_ptr<Pool> pool) : pool_(std::move(pool)), client_(mongoc_client_pool_pop(pool_->get())) {}
  ~PooledClient() {
    if (client_) mongoc_client_pool_push(pool_->get(), client_);
  }
  PooledClient(const PooledClient&) = delete;
  PooledClient& operator=(const PooledClient&) = delete;
  mongoc_client_t* get() const { return client_; }

 private:
  std::shared_ptr<Pool> pool_;
  mongoc_client_t* client_;
};

struct BsonDoc {
  bson_t b = BSON_INITIALIZER;
  ~BsonDoc() { bson_destroy(&b); }
  bson_t* get() { return &b; }
};

class MongocCursor : public CursorSource {
 public:
  MongocCursor(std::unique_ptr<PooledClient> client, mongoc_collection_t* coll, mongoc_cursor_t* cursor)
      : client_(std::move(client)), coll_(coll), cursor_(cursor) {}
  ~MongocCursor() override {
    if (cursor_) mongoc_cursor_destroy(cursor_);
    if (coll_) mongoc_collection_destroy(coll_);
  }
  bool Next(Document* out, Error* err) override {
    const bson_t* doc = nullptr;
    if (mongoc_cursor_next(cursor_, &doc)) {
      *out = Document::FromBson(doc);
      return true;
    }
    bson_error_t e;
    if (mongoc_cursor_error(cursor_, &e)) *err = FromBson(e);
    return false;
  }

 private:
  std::unique_ptr<PooledClient> client_;
  mongoc_collection_t* coll_;
  mongoc_cursor_t* cursor_;
};

int64_t Int(const bson_t* reply, const char* key) {
  bson_iter_t it;
  if (bson_iter_init_find(&it, reply, key) && BSON_ITER_HOLDS_NUMBER(&it)) return bson_iter_as_int64(&it);
  return 0;
}

class RemoteBackend : public Backend {
 public:
  RemoteBackend(mongoc_client_pool_t* pool, std::string default_db)
      : pool_(std::make_shared<Pool>(pool)), default_db_(std::move(default_db)) {}

  struct Coll {
    std::unique_ptr<PooledClient> client;
    mongoc_collection_t* coll = nullptr;
    ~Coll() {
      if (coll) mongoc_collection_destroy(coll);
    }
  };

  std::unique_ptr<Coll> Open(const std::string& db, const std::string& coll) {
    auto c = std::make_unique<Coll>();
    c->client = std::make_unique<PooledClient>(pool_);
    c->coll = mongoc_client_get_collection(c->client->get(), db.c_str(), coll.c_str());
    return c;
  }

  std::pair<std::unique_ptr<CursorSource>, Error> Find(const std::string& db, const std::string& coll, const Document& filter,
                                                      const FindOptions& o) override {
    auto c = Open(db, coll);
    BsonDoc opts;
    if (!o.projection.Empty()) BSON_APPEND_DOCUMENT(opts.get(), "projection", o.projection.Bson());
    if (!o.sort.Empty()) BSON_APPEND_DOCUMENT(opts.get(), "sort", o.sort.Bson());
    if (o.skip > 0) BSON_APPEND_INT64(opts.get(), "skip", o.skip);
    if (o.limit != 0) BSON_APPEND_INT64(opts.get(), "limit", o.limit);
    if (o.batch_size > 0) BSON_APPEND_INT32(opts.get(), "batchSize", o.batch_size);
    mongoc_cursor_t* cur = mongoc_collection_find_with_opts(c->coll, filter.Bson(), opts.get(), nullptr);
    mongoc_collection_t* raw = c->coll;
    c->coll = nullptr;
    return {std::make_unique<MongocCursor>(std::move(c->client), raw, cur), Error()};
  }

  std::pair<int64_t, Error> Count(const std::string& db, const std::string& coll, const Document& filter,
                                  const CountOptions& o) override {
    auto c = Open(db, coll);
    BsonDoc opts;
    if (o.skip > 0) BSON_APPEND_INT64(opts.get(), "skip", o.skip);
    if (o.limit > 0) BSON_APPEND_INT64(opts.get(), "limit", o.limit);
    bson_error_t e;
    int64_t n = mongoc_collection_count_documents(c->coll, filter.Bson(), opts.get(), nullptr, nullptr, &e);
    if (n < 0) return {0, FromBson(e)};
    return {n, Error()};
  }

  std::pair<std::unique_ptr<CursorSource>, Error> Aggregate(const std::string& db, const std::string& coll,
                                                           const std::vector<Document>& pipeline,
                                                           const AggregateOptions& o) override {
    auto c = Open(db, coll);
    BsonDoc pipe, arr, opts;
    bson_t child;
    BSON_APPEND_ARRAY_BEGIN(pipe.get(), "pipeline", &child);
    for (size_t k = 0; k < pipeline.size(); ++k) {
      std::string key = std::to_string(k);
      bson_append_document(&child, key.c_str(), int(key.size()), pipeline[k].Bson());
    }
    bson_append_array_end(pipe.get(), &child);
    if (o.allow_disk_use) BSON_APPEND_BOOL(opts.get(), "allowDiskUse", true);
    if (o.batch_size > 0) BSON_APPEND_INT32(opts.get(), "batchSize", o.batch_size);
    mongoc_cursor_t* cur = mongoc_collection_aggregate(c->coll, MONGOC_QUERY_NONE, pipe.get(), opts.get(), nullptr);
    mongoc_collection_t* raw = c->coll;
    c->coll = nullptr;
    return {std::make_unique<MongocCursor>(std::move(c->client), raw, cur), Error()};
  }

  std::pair<std::vector<Document>, Error> Insert(const std::string& db, const std::string& coll,
                                                 const std::vector<Document>& docs, bool ordered) override {
    auto c = Open(db, coll);
    std::vector<const void*> ptrs;  // const bson_t*, held untyped (bson_t is over-aligned)
    for (const Document& d : docs) ptrs.push_back(d.Bson());
    BsonDoc opts, reply;
    BSON_APPEND_BOOL(opts.get(), "ordered", ordered);
    bson_error_t e;
    bool ok = mongoc_collection_insert_many(c->coll, reinterpret_cast<const bson_t**>(ptrs.data()), ptrs.size(), opts.get(), reply.get(), &e);
    // The ids of the inserted documents: all but those with write errors, and for an ordered
    // batch none after the first error.
    std::vector<bool> failed(docs.size(), false);
    size_t stop = docs.size();
    bson_iter_t it, errs;
    if (bson_iter_init_find(&it, reply.get(), "writeErrors") && bson_iter_recurse(&it, &errs)) {
      while (bson_iter_next(&errs)) {
        bson_iter_t w;
        if (bson_iter_recurse(&errs, &w) && bson_iter_find(&w, "index")) {
          size_t idx = size_t(bson_iter_as_int64(&w));
          if (idx < failed.size()) failed[idx] = true;
          if (ordered) stop = std::min(stop, idx);
        }
      }
    }
    std::vector<Document> ids;
    for (size_t k = 0; k < docs.size() && k < stop; ++k) {
      if (failed[k]) continue;
      bson_iter_t id;
      if (!bson_iter_init_find(&id, docs[k].Bson(), "_id")) continue;
      BsonDoc one;
      bson_append_iter(one.get(), "_id", 3, &id);
      ids.push_back(Document::FromBson(one.get()));
    }
    return {std::move(ids), ok ? Error() : FromBson(e)};
  }

  std::pair<UpdateResult, Error> Update(const std::string& db, const std::string& coll, const Document& filter,
                                        const Document& update, bool replacement, bool multi, bool upsert) override {
    auto c = Open(db, coll);
    BsonDoc opts, reply;
    if (upsert) BSON_APPEND_BOOL(opts.get(), "upsert", true);
    bson_error_t e;
    bool ok = replacement ? mongoc_collection_replace_one(c->coll, filter.Bson(), update.Bson(), opts.get(), reply.get(), &e)
              : multi     ? mongoc_collection_update_many(c->coll, filter.Bson(), update.Bson(), opts.get(), reply.get(), &e)
                          : mongoc_collection_update_one(c->coll, filter.Bson(), update.Bson(), opts.get(), reply.get(), &e);
    if (!ok) return {UpdateResult(), FromBson(e)};
    UpdateResult r;
    r.matched = Int(reply.get(), "matchedCount");
    r.modified = Int(reply.get(), "modifiedCount");
    bson_iter_t it;
    if (bson_iter_init_find(&it, reply.get(), "upsertedId")) {
      BsonDoc one;
      bson_append_iter(one.get(), "_id", 3, &it);
      r.upserted_id = Document::FromBson(one.get());
    }
    return {r, Error()};
  }

  // The writes in one session transaction of one client: committed together, or aborted.
  Error WriteUnit(const std::string& db, const std::vector<UnitWrite>& writes) override {
    PooledClient client(pool_);
    bson_error_t e;
    auto [transactions, herr] = SupportsTransactions(client.get());
    if (herr) return herr;
    // A standalone server has no transactions: the writes go one by one, in order, journaled so that a
    // failure or a crash can undo them.
    if (!transactions) return WriteUnitInOrder(client.get(), db, writes);
    mongoc_client_session_t* cs = mongoc_client_start_session(client.get(), nullptr, &e);
    if (!cs) return FromBson(e);
    struct SessionEnd {
      mongoc_client_session_t* cs;
      ~SessionEnd() { mongoc_client_session_destroy(cs); }
    } end{cs};
    if (!mongoc_client_session_start_transaction(cs, nullptr, &e)) return FromBson(e);
    for (const UnitWrite& w : writes) {
      if (Error err = UnitStep(client.get(), db, w, cs)) {
        bson_error_t ignored;
        mongoc_client_session_abort_transaction(cs, &ignored);
        return err;
      }
    }
    BsonDoc reply;
    if (!mongoc_client_session_commit_transaction(cs, reply.get(), &e)) return FromBson(e);
    return Error();
  }

  std::pair<std::optional<Document>, Error> FindAndModify(const std::string& db, const std::string& coll,
                                                          const Document& filter, const Document& update,
                                                          const FindOneAndUpdateOptions& o) override {
    auto c = Open(db, coll);
    mongoc_find_and_modify_opts_t* opts = mongoc_find_and_modify_opts_new();
    if (!o.sort.Empty()) mongoc_find_and_modify_opts_set_sort(opts, o.sort.Bson());
    if (!o.projection.Empty()) mongoc_find_and_modify_opts_set_fields(opts, o.projection.Bson());
    mongoc_find_and_modify_opts_set_update(opts, update.Bson());
    int flags = MONGOC_FIND_AND_MODIFY_NONE;
    if (o.upsert) flags |= MONGOC_FIND_AND_MODIFY_UPSERT;
    if (o.return_new) flags |= MONGOC_FIND_AND_MODIFY_RETURN_NEW;
    mongoc_find_and_modify_opts_set_flags(opts, mongoc_find_and_modify_flags_t(flags));
    if (!o.journaled) {
      BsonDoc extra, concern;
      BSON_APPEND_BOOL(concern.get(), "j", false);
      BSON_APPEND_DOCUMENT(extra.get(), "writeConcern", concern.get());
      mongoc_find_and_modify_opts_append(opts, extra.get());
    }
    BsonDoc reply;
    bson_error_t e;
    bool ok = mongoc_collection_find_and_modify_with_opts(c->coll, filter.Bson(), opts, reply.get(), &e);
    mongoc_find_and_modify_opts_destroy(opts);
    if (!ok) return {std::nullopt, FromBson(e)};
    bson_iter_t it;
    if (bson_iter_init_find(&it, reply.get(), "value") && BSON_ITER_HOLDS_DOCUMENT(&it)) {
      uint32_t len;
      const uint8_t* data;
      bson_iter_document(&it, &len, &data);
      return {Document::Adopt(std::make_shared<const std::string>(reinterpret_cast<const char*>(data), len)), Error()};
    }
    return {std::nullopt, Error()};
  }

  std::pair<int64_t, Error> Delete(const std::string& db, const std::string& coll, const Document& filter, bool multi) override {
    auto c = Open(db, coll);
    BsonDoc reply;
    bson_error_t e;
    bool ok = multi ? mongoc_collection_delete_many(c->coll, filter.Bson(), nullptr, reply.get(), &e)
                    : mongoc_collection_delete_one(c->coll, filter.Bson(), nullptr, reply.get(), &e);
    if (!ok) return {0, FromBson(e)};
    return {Int(reply.get(), "deletedCount"), Error()};
  }

  Error Drop(const std::string& db, const std::string& coll) override {
    auto c = Open(db, coll);
    bson_error_t e;
    if (!mongoc_collection_drop_with_opts(c->coll, nullptr, &e)) return FromBson(e);
    return Error();
  }

  Error CreateIndex(const std::string& db, const std::string& coll, const Document& keys, const IndexOptions& o) override {
    auto c = Open(db, coll);
    BsonDoc index;
    BSON_APPEND_DOCUMENT(index.get(), "key", keys.Bson());
    BSON_APPEND_UTF8(index.get(), "name", o.name.c_str());
    if (o.unique) BSON_APPEND_BOOL(index.get(), "unique", true);
    BsonDoc cmd, list;
    BSON_APPEND_UTF8(cmd.get(), "createIndexes", coll.c_str());
    BSON_APPEND_DOCUMENT(list.get(), "0", index.get());
    BSON_APPEND_ARRAY(cmd.get(), "indexes", list.get());
    BsonDoc reply;
    bson_error_t e;
    if (!mongoc_collection_write_command_with_opts(c->coll, cmd.get(), nullptr, reply.get(), &e)) return FromBson(e);
    return Error();
  }

  std::pair<std::vector<Document>, Error> ListIndexes(const std::string& db, const std::string& coll) override {
    auto c = Open(db, coll);
    mongoc_cursor_t* cur = mongoc_collection_find_indexes_with_opts(c->coll, nullptr);
    std::vector<Document> out;
    const bson_t* doc;
    while (mongoc_cursor_next(cur, &doc)) out.push_back(Document::FromBson(doc));
    bson_error_t e;
    bool failed = mongoc_cursor_error(cur, &e);
    mongoc_cursor_destroy(cur);
    // A collection that does not exist has no indexes.
    if (failed && e.code != 26) return {{}, FromBson(e)};
    return {std::move(out), Error()};
  }

  Error DropIndex(const std::string& db, const std::string& coll, const std::string& name) override {
    auto c = Open(db, coll);
    bson_error_t e;
    if (!mongoc_collection_drop_index_with_opts(c->coll, name.c_str(), nullptr, &e)) return FromBson(e);
    return Error();
  }

  Error DropDatabase(const std::string& db) override {
    PooledClient client(pool_);
    mongoc_database_t* d = mongoc_client_get_database(client.get(), db.c_str());
    bson_error_t e;
    bool ok = mongoc_database_drop_with_opts(d, nullptr, &e);
    mongoc_database_destroy(d);
    return ok ? Error() : FromBson(e);
  }

  std::pair<std::vector<std::string>, Error> CollectionNames(const std::string& db) override {
    PooledClient client(pool_);
    mongoc_database_t* d = mongoc_client_get_database(client.get(), db.c_str());
    bson_error_t e;
    char** names = mongoc_database_get_collection_names_with_opts(d, nullptr, &e);
    mongoc_database_destroy(d);
    if (!names) return {{}, FromBson(e)};
    std::vector<std::string> out;
    for (char** n = names; *n; ++n) out.emplace_back(*n);
    bson_strfreev(names);
    return {out, Error()};
  }

  std::pair<std::vector<std::string>, Error> DatabaseNames() override {
    PooledClient client(pool_);
    bson_error_t e;
    char** names = mongoc_client_get_database_names_with_opts(client.get(), nullptr, &e);
    if (!names) return {{}, FromBson(e)};
    std::vector<std::string> out;
    for (char** n = names; *n; ++n) out.emplace_back(*n);
    bson_strfreev(names);
    return {out, Error()};
  }

  Error Ping() override {
    PooledClient client(pool_);
    BsonDoc cmd, reply;
    BSON_APPEND_INT32(cmd.get(), "ping", 1);
    bson_error_t e;
    if (!mongoc_client_command_simple(client.get(), "admin", cmd.get(), nullptr, reply.get(), &e)) return FromBson(e);
    return Error();
  }

 private:
  // One write of a unit, within the session `cs` when it is not null.
  // A collection handle, released on every way out.
  struct ClientColl {
    ClientColl(mongoc_client_t* client, const std::string& db, const std::string& name)
        : coll(mongoc_client_get_collection(client, db.c_str(), name.c_str())) {}
    ~ClientColl() { mongoc_collection_destroy(coll); }
    ClientColl(const ClientColl&) = delete;
    ClientColl& operator=(const ClientColl&) = delete;
    mongoc_collection_t* coll;
  };

  // Calls `each` for every document the filter selects (in the options' order) until one fails.
  template <typename Each>
  static Error EachDocument(mongoc_collection_t* coll, const bson_t* filter, const bson_t* opts, Each each) {
    mongoc_cursor_t* cursor = mongoc_collection_find_with_opts(coll, filter, opts, nullptr);
    const bson_t* doc = nullptr;
    Error err;
    while (!err && mongoc_cursor_next(cursor, &doc)) err = each(doc);
    bson_error_t e;
    if (!err && mongoc_cursor_error(cursor, &e)) err = FromBson(e);
    mongoc_cursor_destroy(cursor);
    return err;
  }

  // The writer of this process, as each journal entry names it.
  static const ::toolkit::ProcessIdentity& Me() {
    static const ::toolkit::ProcessIdentity me = ::toolkit::ThisProcessIdentity();
    return me;
  }

  // Whether the process that wrote a journal entry no longer runs: it has ended, or it is of another
  // host and its unit is an hour old.
  static bool WriterGone(const bson_t* entry, const bson_oid_t& unit) {
    ::toolkit::ProcessIdentity who;
    bson_iter_t it, field;
    if (bson_iter_init_find(&it, entry, "writer") && BSON_ITER_HOLDS_DOCUMENT(&it) && bson_iter_recurse(&it, &field)) {
      while (bson_iter_next(&field)) {
        const std::string key = bson_iter_key(&field);
        if (key == "pid" && BSON_ITER_HOLDS_INT64(&field)) who.Pid = bson_iter_int64(&field);
        else if (BSON_ITER_HOLDS_UTF8(&field) && key == "start") who.Start = bson_iter_utf8(&field, nullptr);
        else if (BSON_ITER_HOLDS_UTF8(&field) && key == "boot") who.Boot = bson_iter_utf8(&field, nullptr);
        else if (BSON_ITER_HOLDS_UTF8(&field) && key == "host") who.Host = bson_iter_utf8(&field, nullptr);
      }
    }
    const ::toolkit::ProcessLiveness live = ::toolkit::LivenessOf(who);
    constexpr time_t kForeignWriterSeconds = 3600;
    return live == ::toolkit::ProcessLiveness::Gone ||
           (live == ::toolkit::ProcessLiveness::Unknown && time(nullptr) - bson_oid_get_time_t(&unit) > kForeignWriterSeconds);
  }

  // One journal entry: the unit, the write's place in it, the collection, the _id the write touches and
  // the document stored under it before (none when the write adds it).
  static Error Journal(mongoc_collection_t* journal, const bson_oid_t& unit, int32_t seq, const std::string& coll,
                       const bson_iter_t& id, const bson_t* before) {
    BsonDoc entry, writer;
    bson_oid_t own;
    bson_oid_init(&own, nullptr);
    BSON_APPEND_OID(entry.get(), "_id", &own);
    BSON_APPEND_OID(entry.get(), "unit", &unit);
    BSON_APPEND_INT32(entry.get(), "seq", seq);
    BSON_APPEND_UTF8(entry.get(), "coll", coll.c_str());
    bson_append_iter(entry.get(), "id", 2, &id);
    if (before) BSON_APPEND_DOCUMENT(entry.get(), "before", before);
    BSON_APPEND_DOCUMENT_BEGIN(entry.get(), "writer", &writer.b);
    BSON_APPEND_INT64(&writer.b, "pid", Me().Pid);
    BSON_APPEND_UTF8(&writer.b, "start", Me().Start.c_str());
    BSON_APPEND_UTF8(&writer.b, "boot", Me().Boot.c_str());
    BSON_APPEND_UTF8(&writer.b, "host", Me().Host.c_str());
    bson_append_document_end(entry.get(), &writer.b);
    bson_error_t e;
    if (!mongoc_collection_insert_one(journal, entry.get(), nullptr, nullptr, &e)) return FromBson(e);
    return Error();
  }

  // Journals what the write replaces or removes: the stored document of a save's _id (or that there is
  // none), every document a removal's filter selects.
  static Error KeepBefore(mongoc_client_t* client, const std::string& db, mongoc_collection_t* journal,
                          const bson_oid_t& unit, int32_t seq, const UnitWrite& w) {
    ClientColl coll(client, db, w.collection);
    BsonDoc byId;
    bson_iter_t savedId;
    const bool save = w.kind == UnitWrite::Kind::kSave;
    if (save) {
      if (!bson_iter_init_find(&savedId, w.doc.Bson(), "_id")) return Error(Error::kBadValue, "a saved document needs an _id");
      bson_append_iter(byId.get(), "_id", 3, &savedId);
    }
    bool stored = false;
    Error err = EachDocument(coll.coll, save ? byId.get() : w.filter.Bson(), nullptr, [&](const bson_t* doc) {
      bson_iter_t id;
      if (!bson_iter_init_find(&id, doc, "_id")) return Error();
      stored = true;
      return Journal(journal, unit, seq, w.collection, id, doc);
    });
    if (err || stored || !save) return err;
    return Journal(journal, unit, seq, w.collection, savedId, nullptr);
  }

  // Puts back what the unit's journal kept, last write first: a kept document replaces the one under
  // its _id, an _id the unit added is removed. Run again it gives the same documents.
  static Error Undo(mongoc_client_t* client, const std::string& db, mongoc_collection_t* journal, const bson_oid_t& unit) {
    BsonDoc filter, opts, sort;
    BSON_APPEND_OID(filter.get(), "unit", &unit);
    BSON_APPEND_DOCUMENT_BEGIN(opts.get(), "sort", &sort.b);
    BSON_APPEND_INT32(&sort.b, "seq", -1);
    BSON_APPEND_INT32(&sort.b, "_id", -1);
    bson_append_document_end(opts.get(), &sort.b);
    return EachDocument(journal, filter.get(), opts.get(), [&](const bson_t* entry) {
      bson_iter_t it, id;
      if (!bson_iter_init_find(&it, entry, "coll") || !BSON_ITER_HOLDS_UTF8(&it)) return Error();
      ClientColl coll(client, db, bson_iter_utf8(&it, nullptr));
      if (!bson_iter_init_find(&id, entry, "id")) return Error();
      BsonDoc byId, ropts, reply;
      bson_append_iter(byId.get(), "_id", 3, &id);
      bson_error_t e;
      bson_iter_t before;
      if (bson_iter_init_find(&before, entry, "before") && BSON_ITER_HOLDS_DOCUMENT(&before)) {
        uint32_t len = 0;
        const uint8_t* data = nullptr;
        bson_iter_document(&before, &len, &data);
        bson_t kept;
        if (!bson_init_static(&kept, data, len)) return Error(Error::kBadValue, "a journaled document cannot be read");
        BSON_APPEND_BOOL(ropts.get(), "upsert", true);
        if (!mongoc_collection_replace_one(coll.coll, byId.get(), &kept, ropts.get(), reply.get(), &e)) return FromBson(e);
      } else if (!mongoc_collection_delete_one(coll.coll, byId.get(), nullptr, reply.get(), &e)) {
        return FromBson(e);
      }
      return Error();
    });
  }

  // Removes a unit's journal: its entries first, its end mark last, so that a journal cut short here
  // still tells a finished unit from one to undo.
  static Error DropJournal(mongoc_collection_t* journal, const bson_oid_t& unit) {
    BsonDoc entries, mark;
    BSON_APPEND_OID(entries.get(), "unit", &unit);
    BSON_APPEND_OID(mark.get(), "_id", &unit);
    bson_error_t e;
    if (!mongoc_collection_delete_many(journal, entries.get(), nullptr, nullptr, &e)) return FromBson(e);
    if (!mongoc_collection_delete_one(journal, mark.get(), nullptr, nullptr, &e)) return FromBson(e);
    return Error();
  }

  // A unit on a standalone server: each write after what it replaces or removes is journaled, then the
  // end mark (from there on the unit stands), then the journal removed. A failure undoes the writes
  // made; when even that fails, the journal stays for the next start (FinishCutUnits).
  static Error WriteUnitInOrder(mongoc_client_t* client, const std::string& db, const std::vector<UnitWrite>& writes) {
    bson_oid_t unit;
    bson_oid_init(&unit, nullptr);
    ClientColl journal(client, db, kUnitJournal);
    Error failure;
    int32_t seq = 0;
    for (const UnitWrite& w : writes) {
      failure = KeepBefore(client, db, journal.coll, unit, seq++, w);
      if (!failure) failure = UnitStep(client, db, w, nullptr);
      if (failure) break;
    }
    if (!failure) {
      BsonDoc mark;
      BSON_APPEND_OID(mark.get(), "_id", &unit);
      BSON_APPEND_BOOL(mark.get(), "done", true);
      bson_error_t e;
      if (mongoc_collection_insert_one(journal.coll, mark.get(), nullptr, nullptr, &e)) {
        (void)DropJournal(journal.coll, unit);  // left over, the next start removes it
        return Error();
      }
      failure = FromBson(e);
    }
    if (Error uerr = Undo(client, db, journal.coll, unit))
      return Error(failure.Code(), failure.Text() + "; the writes made before it are undone at the next start (" +
                                       uerr.Text() + ")");
    (void)DropJournal(journal.coll, unit);
    return failure;
  }

  static Error UnitStep(mongoc_client_t* client, const std::string& db, const UnitWrite& w,
                        mongoc_client_session_t* cs) {
    bson_error_t e;
    BsonDoc opts, reply;
    if (cs && !mongoc_client_session_append(cs, opts.get(), &e)) return FromBson(e);
    mongoc_collection_t* coll = mongoc_client_get_collection(client, db.c_str(), w.collection.c_str());
    bool ok;
    if (w.kind == UnitWrite::Kind::kSave) {
      BsonDoc filter;
      BSON_APPEND_BOOL(opts.get(), "upsert", true);
      bson_iter_t it;
      if (bson_iter_init_find(&it, w.doc.Bson(), "_id")) bson_append_iter(filter.get(), "_id", 3, &it);
      ok = mongoc_collection_replace_one(coll, filter.get(), w.doc.Bson(), opts.get(), reply.get(), &e);
    } else {
      ok = mongoc_collection_delete_many(coll, w.filter.Bson(), opts.get(), reply.get(), &e);
    }
    mongoc_collection_destroy(coll);
    return ok ? Error() : FromBson(e);
  }

  std::pair<int, Error> FinishCutUnits(const std::string& db) override {
    PooledClient client(pool_);
    auto [transactions, herr] = SupportsTransactions(client.get());
    if (herr) return {0, herr};
    if (transactions) return {0, Error()};
    ClientColl journal(client.get(), db, kUnitJournal);
    int finished = 0;
    // A unit whose end is marked stands: only its journal goes.
    std::vector<bson_oid_t> done, cut;
    {
      BsonDoc filter;
      BSON_APPEND_BOOL(filter.get(), "done", true);
      if (Error err = EachDocument(journal.coll, filter.get(), nullptr, [&](const bson_t* mark) {
            bson_iter_t it;
            if (bson_iter_init_find(&it, mark, "_id") && BSON_ITER_HOLDS_OID(&it)) done.push_back(*bson_iter_oid(&it));
            return Error();
          }))
        return {0, err};
    }
    for (const bson_oid_t& unit : done) {
      if (Error err = DropJournal(journal.coll, unit)) return {finished, err};
      ++finished;
    }
    // Any other unit is undone once its writer no longer runs.
    {
      BsonDoc filter, exists;
      BSON_APPEND_DOCUMENT_BEGIN(filter.get(), "unit", &exists.b);
      BSON_APPEND_BOOL(&exists.b, "$exists", true);
      bson_append_document_end(filter.get(), &exists.b);
      if (Error err = EachDocument(journal.coll, filter.get(), nullptr, [&](const bson_t* entry) {
            bson_iter_t it;
            if (!bson_iter_init_find(&it, entry, "unit") || !BSON_ITER_HOLDS_OID(&it)) return Error();
            const bson_oid_t unit = *bson_iter_oid(&it);
            for (const bson_oid_t& seen : cut)
              if (bson_oid_equal(&seen, &unit)) return Error();
            if (WriterGone(entry, unit)) cut.push_back(unit);
            return Error();
          }))
        return {finished, err};
    }
    for (const bson_oid_t& unit : cut) {
      if (Error err = Undo(client.get(), db, journal.coll, unit)) return {finished, err};
      if (Error err = DropJournal(journal.coll, unit)) return {finished, err};
      ++finished;
    }
    return {finished, Error()};
  }

  // Whether the deployment runs transactions: a replica set member names its set, a router of a
  // sharded cluster answers "isdbgrid"; a standalone server does neither. Asked once per backend.
  std::pair<bool, Error> SupportsTransactions(mongoc_client_t* client) {
    std::lock_guard<std::mutex> lock(transactions_mutex_);
    if (transactions_known_) return {transactions_, Error()};
    BsonDoc cmd, reply;
    BSON_APPEND_INT32(cmd.get(), "hello", 1);
    bson_error_t e;
    if (!mongoc_client_command_simple(client, "admin", cmd.get(), nullptr, reply.get(), &e)) return {false, FromBson(e)};
    bson_iter_t it;
    bool replicated = bson_iter_init_find(&it, reply.get(), "setName");
    bool router = bson_iter_init_find(&it, reply.get(), "msg") && BSON_ITER_HOLDS_UTF8(&it) &&
                  std::string(bson_iter_utf8(&it, nullptr)) == "isdbgrid";
    transactions_ = replicated || router;
    transactions_known_ = true;
    return {transactions_, Error()};
  }

  std::shared_ptr<Pool> pool_;
  std::string default_db_;
  std::mutex transactions_mutex_;
  bool transactions_known_ = false;
  bool transactions_ = false;
};

}  // namespace

std::pair<std::shared_ptr<Backend>, Error> OpenRemote(const SessionOptions& options) {
  static std::once_flag once;
  std::call_once(once, [] {
    mongoc_init();
    // Only warnings and errors of the driver reach standard error; its monitoring chatter does not.
    mongoc_log_set_handler(
        [](mongoc_log_level_t level, const char* domain, const char* message, void* data) {
          if (level <= MONGOC_LOG_LEVEL_WARNING) mongoc_log_default_handler(level, domain, message, data);
        },
        nullptr);
  });
  std::string text = options.host;
  if (text.rfind("mongodb://", 0) != 0 && text.rfind("mongodb+srv://", 0) != 0) text = "mongodb://" + text + "/";
  bson_error_t e;
  mongoc_uri_t* uri = mongoc_uri_new_with_error(text.c_str(), &e);
  if (!uri) return {nullptr, Error(Error::kBadValue, std::string("invalid MongoDB host: ") + e.message)};
  if (options.timeout.ns > 0) {
    int32_t ms = int32_t(std::min<int64_t>(options.timeout.ns / 1000000, INT32_MAX));
    if (ms <= 0) ms = 1;
    mongoc_uri_set_option_as_int32(uri, MONGOC_URI_CONNECTTIMEOUTMS, ms);
    mongoc_uri_set_option_as_int32(uri, MONGOC_URI_SOCKETTIMEOUTMS, ms);
    mongoc_uri_set_option_as_int32(uri, MONGOC_URI_SERVERSELECTIONTIMEOUTMS, ms);
  }
  if (options.pool_limit > 0) mongoc_uri_set_option_as_int32(uri, MONGOC_URI_MAXPOOLSIZE, options.pool_limit);
  if (!options.username.empty()) {
    mongoc_uri_set_username(uri, options.username.c_str());
    mongoc_uri_set_password(uri, options.password.c_str());
    mongoc_uri_set_auth_source(uri, options.auth_database.empty() ? "admin" : options.auth_database.c_str());
  }
  mongoc_client_pool_t* pool = mongoc_client_pool_new_with_error(uri, &e);
  std::string db = options.database;
  if (db.empty() && mongoc_uri_get_database(uri)) db = mongoc_uri_get_database(uri);
  mongoc_uri_destroy(uri);
  if (!pool) return {nullptr, Error(Error::kBadValue, std::string("invalid MongoDB settings: ") + e.message)};
  mongoc_client_pool_set_error_api(pool, MONGOC_ERROR_API_VERSION_2);
  mongoc_client_pool_set_appname(pool, "pxq");
  auto backend = std::make_shared<RemoteBackend>(pool, db);
  if (Error err = backend->Ping()) {
    std::string who = options.username.empty() ? std::string() : options.username + "@";
    return {nullptr, Error(err.Code(), err.Text() + " " + who + WithoutUserInfo(options.host) + "/" + db)};
  }
  return {backend, Error()};
}

}  // namespace mongo::detail
