// The document writes: Insert, Update, Replace, UpdateEach, FindAndModify, Delete and WriteUnit (one
// transaction over several collections of a database). Each takes the collection's writer lock (through
// Store::Impl::WithWriter), finds its candidates, makes the new stored documents and commits them with
// Commit (store_commit.cpp).

#include "docstore/store_impl.h"

namespace docstore {

namespace {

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

}  // namespace docstore
