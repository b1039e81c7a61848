// The reads: finding documents by their _id, by an index or by a scan (Store::Impl::Scan, ScanInParts,
// Ordered, OrderedHead), the candidates of a write, and the public Find, Count and Aggregate. A scan's
// caller holds a lock that keeps the collection's slots still (rw shared or the writer lock); the public
// reads take it themselves.

#include "docstore/store_impl.h"

namespace docstore {

bool Store::Impl::ColdCandidates(Db& db, Coll& c, const Matcher* m, std::vector<DocPtr>* out) {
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

Error Store::Impl::WriteCandidates(Db& db, Coll& c, const Matcher* m, std::vector<DocPtr>* only, bool* cold) {
  *cold = false;
  if (c.loaded.load(std::memory_order_acquire)) return Error();
  if (ColdCandidates(db, c, m, only)) {
    if (Error e = KnowNextSeq(db, c)) return e;
    *cold = true;
    return Error();
  }
  return EnsureLoaded(db, c, true);
}

std::pair<bool, Error> Store::Impl::IdTaken(Db& db, Coll& c, std::string_view key, bool cold) {
  if (!cold) return {c.by_id.count(key) > 0, Error()};
  std::lock_guard<std::mutex> sql(db.sql_mu);
  int64_t seq = 0;
  Error e = StoredSeqOfKey(db, c, key, &seq);
  return {seq != 0, e};
}

std::pair<int64_t, Error> Store::Impl::CountAll(Db& db, Coll& c) {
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

std::pair<std::shared_ptr<Coll>, Error> Store::Impl::ReadCollFor(const std::string& dbname, const std::string& cname, const Matcher* m,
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

Error Store::Impl::Scan(const Coll& c, const Matcher* m, const Reach& reach, const Visit& visit,
                  const SortOrder* order, size_t want, const std::vector<DocPtr>* only,
                  Split split) {
  Value view;
  // A view wider than the filter reads is decoded only for the documents the filter keeps: each is
  // matched on the filter's own fields first (the filter reads nothing else).
  const std::vector<std::string>* tops = m ? m->TopFields() : nullptr;
  const bool narrow = tops && !reach.whole && tops->size() < reach.fields.size();
  Reach filtered;
  if (narrow) filtered.AddFilter(m);
  auto matches = [&](const StoredDoc& d, double* score, bool* kept) -> Error {
    *kept = true;
    if (!narrow) {
      if (Error e = reach.View(d, &view)) return e;
      if (m) *kept = m->Matches(view, score);
      return Error();
    }
    if (Error e = filtered.View(d, &view)) return e;
    if (!(*kept = m->Matches(view, score))) return Error();
    return reach.View(d, &view);
  };
  auto one = [&](const DocPtr& d, bool* more) -> Error {
    double score = 0;
    bool kept = false;
    if (Error e = matches(*d, &score, &kept)) return e;
    if (kept) *more = visit(d, view, score);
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
        double score = 0;
        bool kept = false;
        if (Error e = matches(*d, &score, &kept)) return e;
        if (!kept) return Error();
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
    return ScanInParts(c, *m, narrow ? filtered : reach, reach, visit, split == Split::kViewed);
  for (size_t k = 0; k < c.slots.size() && more; ++k)
    if (const DocPtr& d = c.slots[k])
      if (Error e = one(d, &more)) return e;
  return Error();
}

Error Store::Impl::ScanInParts(const Coll& c, const Matcher& m, const Reach& matched, const Reach& reach, const Visit& visit,
                               bool viewed) {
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
      if (Error e = matched.View(*d, &view)) {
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

Error Store::Impl::Matching(const Coll& c, const Matcher* m, size_t limit, std::vector<DocPtr>* out,
                      const std::vector<DocPtr>* only) {
  Reach reach;
  reach.AddFilter(m);
  return Scan(c, m, reach, [&](const DocPtr& d, const Value&, double) {
    out->push_back(d);
    return !limit || out->size() < limit;
  }, nullptr, 0, only, limit ? Split::kNo : Split::kViewless);
}

Error Store::Impl::Ordered(const Coll& c, const Matcher* m, const SortOrder& s, size_t want, std::vector<ScanHit>* out,
                     const std::vector<DocPtr>* only) {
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

bool Store::Impl::OrderedHead(const Coll& c, const Matcher* m, const SortOrder& s, size_t from, size_t want,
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

namespace {

// The fields a pipeline's stage reads when it reads only some: a $group those its expressions name, an
// inclusion $project those it keeps or computes from. False for any other stage.
bool FieldsTheStageReads(const Value* stage, Reach* reach) {
  if (!stage || stage->Items().size() != 1) return false;
  const auto& [op, def] = stage->Items()[0];
  if (op == "$group") {
    AddExpressionFields(def, reach);
    return true;
  }
  return op == "$project" && AddProjectFields(def, reach);
}

}  // namespace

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
  // The documents the leading $match selects, each decoded only as far as `reach` goes (beside the
  // fields the next stage reads, a view may hold the filter's, which that stage never reads); each view
  // is kept as it is, the next document's view getting a field vector of its own.
  auto scan_reached = [&](const Matcher* m, Reach reach, std::vector<Value>* docs) -> Error {
    auto [c, cerr] = impl_->ReadColl(db, coll);
    if (cerr || !c) return cerr;
    reach.AddFilter(m);
    std::shared_lock<std::shared_mutex> lk(c->rw);
    return Impl::Scan(*c, m, reach, [&](const DocPtr&, const Value& view, double) {
      docs->push_back(view);
      return true;
    });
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
  } else if (Reach reached; FieldsTheStageReads(next, &reached)) {
    // The scan decodes just the fields the next stage reads (and the filter's); the stage then gives what
    // it would give from the whole document.
    if (Error e = scan_reached(first.get(), std::move(reached), &input)) return {{}, e};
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

}  // namespace docstore
