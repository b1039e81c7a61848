// The secondary indexes: the keys a document gives an index (EntryKeys, arrays included), their encoded
// form, the rows of an index kept on disk, index definitions, building an index's entries over the node
// pool of IndexEntries (BuildEntries), and planning and running a lookup on an index for a filter
// (PlanIndex, RunLookup). Reads hold the collection's rw lock shared, writes the writer lock and rw
// exclusively; the SQLite rows want db.sql_mu as in store_rows.cpp.

#include "docstore/store_impl.h"

namespace docstore {

std::string DupKeyText(const Db& db, const Coll& c, const Value& id) {
  return "E11000 duplicate key error collection: " + db.name + "." + c.name + " index: _id_ dup key: { _id: " + ToText(id) + " }";
}

namespace {

// The keys the values found on a path give, into out: an array stands for its elements and an empty
// one for undefined; equal values once; missing when nothing was found. True when an array was met.
bool AddCandidateKeys(const std::vector<const Value*>& cands, std::vector<Value>* out) {
  static const Value undefined = [] { Value u; u.type = Type::kUndefined; return u; }();
  auto add = [&](const Value& x) {
    for (const Value& y : *out)
      if (SortOrder::CompareKeys(y, x) == 0 && x.type == y.type) return;
    out->push_back(x);
  };
  bool array = false;
  for (const Value* c : cands) {
    if (c->IsArray()) {
      array = true;
      if (c->Items().empty()) add(undefined);
      for (const Field& e : c->Items()) add(e.second);
    } else {
      add(*c);
    }
  }
  if (out->empty()) out->push_back(Value::Missing());
  return array;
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
  *from_array = AddCandidateKeys(cands, out) || cands.size() > 1;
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
  AddCandidateKeys(cands, out);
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

}  // namespace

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

bool ManyFirstValues(const KeyList& keys) {
  for (size_t k = 1; k < keys.size(); ++k)
    if (SortOrder::CompareKeys(keys[k][0], keys[0][0]) != 0) return true;
  return false;
}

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

namespace {

std::string DefaultIndexName(const Value& keys) {
  std::string name;
  for (const Field& f : keys.Items()) {
    if (!name.empty()) name += "_";
    name += f.first + "_" + (f.second.IsNumber() ? (f.second.AsDouble() < 0 ? "-1" : "1") : ToText(f.second));
  }
  return name;
}

}  // namespace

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

namespace {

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

}  // namespace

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

namespace {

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

}  // namespace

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

std::string IndexDefinitionBytes(const Index& ix, bool multikey) {
  Value d = Value::Doc({{"key", ix.key_doc}, {"unique", Value::Bool(ix.unique)}});
  if (multikey) d.Set("multikey", Value::Bool(true));
  return EncodeDocument(d);
}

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

Error CreateKeyedIndexTable(sqlite3* sql, Index& ix) {
  ix.table = "y" + std::to_string(ix.id);
  return Exec(sql, ("CREATE TABLE " + ix.table +
                    "(h BLOB NOT NULL, seq INTEGER NOT NULL, k BLOB NOT NULL, PRIMARY KEY(h, seq, k)) WITHOUT ROWID")
                       .c_str());
}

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

}  // namespace docstore
