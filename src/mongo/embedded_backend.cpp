// The embedded backend: the client API over an in-process docstore::Store.
#include <bson/bson.h>

#include "docstore/store.h"
#include "mongo/backend.h"

namespace mongo::detail {

namespace {

// Carries the store's code and text over to the client's error type; a store error that is not set
// becomes an empty Error.
Error From(const docstore::Error& e) { return e ? Error(e.Code(), e.Text()) : Error(); }

// Turns the empty document {} into a view of no bytes at all, instead of its five stored ones. The
// view borrows from the Document, which must outlive the request it is put in.
std::string_view Opt(const Document& d) { return d.Empty() ? std::string_view() : d.Bytes(); }

// A cursor over documents already selected from one snapshot.
class SnapshotSource : public CursorSource {
 public:
  explicit SnapshotSource(std::vector<docstore::DocBytes> docs) : docs_(std::move(docs)) {}
  // Never sets the error: the documents were all fetched before the cursor was made, so false can
  // only mean the end. Each one is moved out as it is handed over, so the source can be walked
  // once and does not hold on to documents already delivered.
  bool Next(Document* out, Error*) override {
    if (next_ >= docs_.size()) return false;
    *out = Document::Adopt(std::move(docs_[next_++]));
    return true;
  }

 private:
  std::vector<docstore::DocBytes> docs_;
  size_t next_ = 0;
};

// Packs documents into the bytes of one BSON array, which is a document whose keys are "0", "1",
// "2" and so on. An empty list gives the empty array, not an empty string.
std::string ArrayBytes(const std::vector<Document>& items) {
  bson_t arr = BSON_INITIALIZER;
  for (size_t k = 0; k < items.size(); ++k) {
    std::string key = std::to_string(k);
    bson_append_document(&arr, key.c_str(), int(key.size()), items[k].Bson());
  }
  // The bytes are copied out with their length before bson_destroy, which frees the buffer they
  // came from.
  std::string out(reinterpret_cast<const char*>(bson_get_data(&arr)), arr.len);
  bson_destroy(&arr);
  return out;
}

UpdateResult ToResult(const docstore::WriteResult& w) {
  UpdateResult r;
  r.matched = w.matched;
  r.modified = w.modified;
  // The id stays unset unless the store reports one, so callers can tell an upsert that inserted
  // from a plain update.
  if (!w.upserted_id.empty()) r.upserted_id = Document::Adopt(std::make_shared<const std::string>(w.upserted_id));
  return r;
}

// Translates each call into a docstore request and the answer back into client types. It keeps no
// state but the store and takes no lock, so concurrent use rests on the store. Requests mostly
// hold views into the caller's Documents, which therefore have to live until the store call
// returns. FinishCutUnits is not overridden and so reports no units.
class EmbeddedBackend : public Backend {
 public:
  explicit EmbeddedBackend(std::shared_ptr<docstore::Store> store) : store_(std::move(store)) {}

  std::pair<std::unique_ptr<CursorSource>, Error> Find(const std::string& db, const std::string& coll, const Document& filter,
                                                      const FindOptions& o) override {
    docstore::FindRequest req;
    req.filter = filter.Bytes();
    req.projection = Opt(o.projection);
    req.sort = Opt(o.sort);
    req.skip = o.skip;
    // A negative limit counts by its size: -10 asks for 10 documents, as 10 does.
    req.limit = o.limit < 0 ? -o.limit : o.limit;
    auto [docs, err] = store_->Find(db, coll, req);
    if (err) return {nullptr, From(err)};
    // The whole result is already in memory here; the cursor only hands it out.
    return {std::make_unique<SnapshotSource>(std::move(docs)), Error()};
  }

  std::pair<int64_t, Error> Count(const std::string& db, const std::string& coll, const Document& filter,
                                  const CountOptions& o) override {
    auto [n, err] = store_->Count(db, coll, filter.Bytes(), o.skip, o.limit);
    return {n, From(err)};
  }

  std::pair<std::unique_ptr<CursorSource>, Error> Aggregate(const std::string& db, const std::string& coll,
                                                           const std::vector<Document>& pipeline,
                                                           const AggregateOptions&) override {
    // The store takes the pipeline as a single BSON array, so the stages are packed first. The
    // options have no effect in this backend.
    auto [docs, err] = store_->Aggregate(db, coll, ArrayBytes(pipeline));
    if (err) return {nullptr, From(err)};
    return {std::make_unique<SnapshotSource>(std::move(docs)), Error()};
  }

  std::pair<std::vector<Document>, Error> Insert(const std::string& db, const std::string& coll,
                                                 const std::vector<Document>& docs, bool ordered) override {
    // The documents' bytes are shared, immutable buffers: the store keeps them rather than copies.
    std::vector<docstore::DocBytes> bytes;
    bytes.reserve(docs.size());
    for (const Document& d : docs) bytes.push_back(d.Shared());
    docstore::WriteResult w;
    std::vector<std::string> ids;
    docstore::Error err = store_->Insert(db, coll, bytes, ordered, &w, &ids);
    std::vector<Document> out;
    out.reserve(ids.size());
    // The ids are returned even beside an error, so the caller receives those the store reported
    // before it failed.
    for (std::string& id : ids) out.push_back(Document::Adopt(std::make_shared<const std::string>(std::move(id))));
    return {std::move(out), From(err)};
  }

  std::pair<UpdateResult, Error> Update(const std::string& db, const std::string& coll, const Document& filter,
                                        const Document& update, bool replacement, bool multi, bool upsert) override {
    docstore::WriteResult w;
    // A replacement goes to a separate store call that takes no multi flag, so multi matters only
    // for an update with operators. The counts are returned with the error in both cases.
    docstore::Error err = replacement ? store_->Replace(db, coll, filter.Bytes(), update.Bytes(), upsert, &w)
                                      : store_->Update(db, coll, filter.Bytes(), update.Bytes(), multi, upsert, &w);
    return {ToResult(w), From(err)};
  }

  // Hands the whole list to the store in one call, where the base class would make one Update per
  // operation. The store fills in r.done itself, and the counts are passed on even when there is
  // an error.
  std::pair<BulkUpdateResult, Error> UpdateEach(const std::string& db, const std::string& coll,
                                                const std::vector<UpdateOp>& ops) override {
    std::vector<docstore::UpdateOp> bytes;
    bytes.reserve(ops.size());
    for (const UpdateOp& op : ops) bytes.push_back({op.filter.Bytes(), op.update.Bytes(), op.multi});
    docstore::WriteResult w;
    BulkUpdateResult r;
    docstore::Error err = store_->UpdateEach(db, coll, bytes, &w, &r.done);
    r.matched = w.matched;
    r.modified = w.modified;
    return {r, From(err)};
  }

  Error WriteUnit(const std::string& db, const std::vector<UnitWrite>& writes) override {
    std::vector<docstore::UnitOp> ops;
    ops.reserve(writes.size());
    for (const UnitWrite& w : writes) {
      docstore::UnitOp op;
      // Whatever is not kSave becomes a delete, so a new kind of write needs its own case here.
      op.kind = w.kind == UnitWrite::Kind::kSave ? docstore::UnitOp::Kind::kSave : docstore::UnitOp::Kind::kDelete;
      op.coll = w.collection;
      // Both documents are passed whichever kind it is; the one the kind does not use is simply
      // what the caller left in it.
      op.doc = w.doc.Bytes();
      op.filter = w.filter.Bytes();
      ops.push_back(op);
    }
    docstore::WriteResult r;
    // The counts in r are discarded: the caller learns only whether the unit succeeded.
    return From(store_->WriteUnit(db, ops, &r));
  }

  std::pair<std::optional<Document>, Error> FindAndModify(const std::string& db, const std::string& coll,
                                                          const Document& filter, const Document& update,
                                                          const FindOneAndUpdateOptions& o) override {
    docstore::FindAndModifyRequest req;
    req.filter = filter.Bytes();
    req.sort = Opt(o.sort);
    req.update = update.Bytes();
    req.projection = Opt(o.projection);
    req.upsert = o.upsert;
    req.return_new = o.return_new;
    req.sync = o.journaled;
    auto [doc, err] = store_->FindAndModify(db, coll, req, nullptr);
    if (err) return {std::nullopt, From(err)};
    // No document is not an error: the caller gets nullopt with an empty Error, and must test the
    // Error first to tell this from a failure.
    if (!doc) return {std::nullopt, Error()};
    return {Document::Adopt(std::move(doc)), Error()};
  }

  // The number deleted is returned together with the error, not replaced by it.
  std::pair<int64_t, Error> Delete(const std::string& db, const std::string& coll, const Document& filter, bool multi) override {
    docstore::WriteResult w;
    docstore::Error err = store_->Delete(db, coll, filter.Bytes(), multi, &w);
    return {w.deleted, From(err)};
  }

  Error Drop(const std::string& db, const std::string& coll) override { return From(store_->DropCollection(db, coll)); }
  Error CreateIndex(const std::string& db, const std::string& coll, const Document& keys, const IndexOptions& o) override {
    docstore::IndexDefinition definition;
    // The definition owns its keys as a string, so here the bytes are copied and not borrowed.
    definition.keys = std::string(keys.Bytes());
    definition.name = o.name;
    definition.unique = o.unique;
    return From(store_->CreateIndex(db, coll, definition));
  }
  std::pair<std::vector<Document>, Error> ListIndexes(const std::string& db, const std::string& coll) override {
    auto [list, err] = store_->ListIndexes(db, coll);
    std::vector<Document> out;
    // Each index arrives as the bytes of one document and is adopted without validation, relying
    // on the store to return well-formed BSON.
    for (std::string& b : list) out.push_back(Document::Adopt(std::make_shared<const std::string>(std::move(b))));
    return {std::move(out), From(err)};
  }
  Error DropIndex(const std::string& db, const std::string& coll, const std::string& name) override {
    return From(store_->DropIndex(db, coll, name));
  }
  Error DropDatabase(const std::string& db) override { return From(store_->DropDatabase(db)); }

  std::pair<std::vector<std::string>, Error> CollectionNames(const std::string& db) override {
    auto [names, err] = store_->ListCollections(db);
    return {std::move(names), From(err)};
  }

  std::pair<std::vector<std::string>, Error> DatabaseNames() override {
    auto [names, err] = store_->ListDatabases();
    return {std::move(names), From(err)};
  }

  // There is no server to reach, so this succeeds without asking the store.
  Error Ping() override { return Error(); }
  // Replaces the base class's nullopt with the store's own stamp, since this store runs inside the
  // process.
  std::optional<uint64_t> WriteStamp(const std::string& db, const std::string& coll) override {
    return store_->WriteStamp(db, coll);
  }

 private:
  std::shared_ptr<docstore::Store> store_;
};

}  // namespace

// The backend is made only after the store has opened; on failure the caller gets a null pointer
// and the translated error. The store is then held by the backend, and stays alive at least as
// long as a session's link refers to it.
std::pair<std::shared_ptr<Backend>, Error> OpenEmbedded(const std::string& folder) {
  auto [store, err] = docstore::Store::Open(folder);
  if (err) return {nullptr, From(err)};
  return {std::make_shared<EmbeddedBackend>(std::move(store)), Error()};
}

}  // namespace mongo::detail
