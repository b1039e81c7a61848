// Random cases for two rules that depend on structure rather than on values:
// - an update applies its fields in the order of their paths (part by part: names by their bytes, names
//   of digits by their numbers, across operators), so an update gives the same document, or the same
//   error, whatever order its operators and fields are written in; checked against the same update
//   with its fields sorted, through the engine and through the store (where a $set of top-level
//   fields is spliced into the stored bytes), and against a small model of the operators;
// - compound indexes whose fields lie under one array make one key per element of it: finds on both
//   fields, with and without $elemMatch, sorted or not, and counts answer as a scan does, before and
//   after writes and a reopen; fields that reach two different arrays are refused with 171.
//
// The seed is fixed; PXQ_DOCSTORE_SEED=<n> runs another one. A failure prints the seed and the case.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "docstore/engine.h"
#include "docstore/store.h"
#include "shell_values.h"

namespace docstore {
namespace {

uint64_t OrderSeed() {
  const char* s = std::getenv("PXQ_DOCSTORE_SEED");
  return s ? std::strtoull(s, nullptr, 10) : 20261217;
}

std::vector<std::string> Parts(const std::string& dotted) {
  std::vector<std::string> p(1);
  for (char c : dotted) {
    if (c == '.') p.emplace_back();
    else p.back().push_back(c);
  }
  return p;
}

bool Digits(const std::string& s) { return !s.empty() && std::all_of(s.begin(), s.end(), ::isdigit); }

// The order MongoDB applies update fields in, written plainly (the pool's numbers have no leading zeros).
bool RefPathBefore(const std::string& x, const std::string& y) {
  std::vector<std::string> a = Parts(x), b = Parts(y);
  for (size_t k = 0; k < a.size() && k < b.size(); ++k) {
    if (a[k] == b[k]) continue;
    if (Digits(a[k]) && Digits(b[k])) return std::stoull(a[k]) < std::stoull(b[k]);
    return a[k] < b[k];
  }
  return a.size() < b.size();
}

// ---------------------------------------------------------------------------------------------
// A model of $set, $unset, $inc and $push of one value on concrete paths: fields are created through
// documents, arrays grow with nulls up to a new element, nothing is written through a value that is
// neither a document nor an array (nor through an existing null element), $inc wants a number and
// $push an array. It answers the document, or only that the update fails.

bool ModelSlot(Value* doc, const std::vector<std::string>& p, Value** out) {
  Value* cur = doc;
  for (size_t k = 0; k < p.size(); ++k) {
    bool last = k + 1 == p.size();
    Value* next = nullptr;
    if (cur->IsDoc()) {
      for (Field& f : *cur->kids)
        if (f.first == p[k]) next = &f.second;
      if (!next) {
        cur->kids->emplace_back(p[k], last ? Value() : Value::Doc());
        next = &cur->kids->back().second;
      }
    } else if (cur->IsArray() && Digits(p[k]) && p[k].size() < 6) {
      size_t idx = std::stoul(p[k]);
      while (cur->kids->size() < idx) cur->kids->emplace_back("", Value::Null());
      if (cur->kids->size() == idx) cur->kids->emplace_back("", last ? Value() : Value::Doc());
      next = &(*cur->kids)[idx].second;
    } else {
      return false;
    }
    cur = next;
  }
  *out = cur;
  return true;
}

Value* ModelFind(Value* v, const std::vector<std::string>& p, size_t k) {
  if (k == p.size()) return v;
  if (v->IsDoc()) {
    for (Field& f : *v->kids)
      if (f.first == p[k]) return ModelFind(&f.second, p, k + 1);
    return nullptr;
  }
  if (v->IsArray() && Digits(p[k]) && p[k].size() < 6 && std::stoul(p[k]) < v->kids->size())
    return ModelFind(&(*v->kids)[std::stoul(p[k])].second, p, k + 1);
  return nullptr;
}

struct ModelStep {
  std::string op, path;
  Value arg;
};

// The document after the steps in their order; false when one fails.
bool ModelApply(Value* doc, const std::vector<ModelStep>& steps) {
  for (const ModelStep& s : steps) {
    std::vector<std::string> p = Parts(s.path);
    Value* cur = ModelFind(doc, p, 0);
    if (s.op == "$unset") {
      if (!cur) continue;
      std::vector<std::string> up(p.begin(), p.end() - 1);
      Value* holder = ModelFind(doc, up, 0);
      if (holder->IsDoc()) holder->Remove(p.back());
      else *cur = Value::Null();
      continue;
    }
    if (s.op == "$inc" && cur && !cur->IsNumber()) return false;
    if (s.op == "$push" && cur && !cur->IsArray()) return false;
    Value* slot;
    if (!ModelSlot(doc, p, &slot)) return false;
    if (s.op == "$set") {
      *slot = s.arg;
    } else if (s.op == "$inc") {
      if (slot->IsMissing()) *slot = s.arg;
      else if (slot->type == Type::kInt32 && s.arg.type == Type::kInt32) *slot = Value::Int32(int32_t(slot->i + s.arg.i));
      else *slot = Value::Double(slot->AsDouble() + s.arg.AsDouble());
    } else {
      if (!slot->IsArray()) *slot = Value::Array();
      slot->kids->emplace_back("", s.arg);
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Random documents and updates over names whose written order and applied order differ.

class OrderGen {
 public:
  explicit OrderGen(uint64_t seed) : rng_(seed) {}
  int Pick(int n) { return int(rng_() % uint64_t(n)); }
  template <typename T>
  void Shuffle(std::vector<T>& v) {
    std::shuffle(v.begin(), v.end(), rng_);
  }

  Value Scalar() {
    switch (Pick(6)) {
      case 0: return Value::Int32(Pick(3));
      case 1: return Value::Double(0.5);
      case 2: return Value::String(Pick(2) ? "IN" : "Done");
      case 3: return Value::Null();
      case 4: return Value::Doc();
      default: return Value::Array();
    }
  }

  Value Element() {
    if (Pick(4) == 0) return Scalar();
    Fields f;
    for (const char* k : {"c", "s", "10", "9"})
      if (Pick(3) == 0) f.emplace_back(k, Scalar());
    return Value::Doc(std::move(f));
  }

  Value Document(int id) {
    Fields f{{"_id", Value::Int32(id)}};
    for (const char* k : {"b", "a", "x", "10"})
      if (Pick(3) == 0) f.emplace_back(k, Scalar());
    if (Pick(4)) {
      Fields items;
      for (int n = Pick(4); n > 0; --n) items.emplace_back("", Element());
      f.emplace_back("ms", Value::Array(std::move(items)));
    }
    if (Pick(2)) f.emplace_back("d", Value::Doc({{"y", Scalar()}}));
    return Value::Doc(std::move(f));
  }

  // Up to five concrete fields of distinct operators, none a prefix of another.
  std::vector<ModelStep> Steps() {
    static const char* paths[] = {"a",        "b",      "B",       "10",     "9",       "x",       "ms.0.c", "ms.1.s",
                                  "ms.2",     "ms.10.c", "ms.9.s",  "ms.1.c", "ms.c",    "d.y",     "d.10",   "d.9",
                                  "d.z.10",   "d.z.9",  "ms.0.10", "ms.0.9", "ms.3.10", "ms.11"};
    static const char* ops[] = {"$set", "$set", "$inc", "$unset", "$push"};
    std::vector<ModelStep> out;
    for (int n = 1 + Pick(5); n > 0; --n) {
      std::string p = paths[Pick(int(sizeof paths / sizeof *paths))];
      bool clash = std::any_of(out.begin(), out.end(), [&](const ModelStep& s) {
        std::vector<std::string> a = Parts(s.path), b = Parts(p);
        size_t m = std::min(a.size(), b.size());
        return std::equal(a.begin(), a.begin() + long(m), b.begin());
      });
      if (clash) continue;
      std::string op = ops[Pick(5)];
      Value arg = op == "$inc" ? (Pick(2) ? Value::Int32(1) : Value::Double(0.5)) : op == "$unset" ? Value::Int32(1) : Scalar();
      out.push_back({op, p, arg});
    }
    return out;
  }

 private:
  std::mt19937_64 rng_;
};

// The update document of steps: operators in the order they first appear, fields in step order.
Value UpdateOf(const std::vector<ModelStep>& steps) {
  Value u = Value::Doc();
  for (const ModelStep& s : steps) {
    Field* group = nullptr;
    for (Field& f : *u.kids)
      if (f.first == s.op) group = &f;
    if (!group) {
      u.kids->emplace_back(s.op, Value::Doc());
      group = &u.kids->back();
    }
    group->second.kids->emplace_back(s.path, s.arg);
  }
  return u;
}

std::string Applied(const Value& doc, const Value& update) {
  auto [u, err] = Update::Compile(update, false);
  if (err) return "compile error: " + err.Text();
  Value d = DeepCopy(doc);
  if (Error e = u->Apply(&d, false, nullptr, nullptr)) return "error: " + e.Text();
  return shell::Typed(d);
}

TEST(OrderPropertyTest, UpdatesApplyTheirFieldsInOneOrderWhateverTheirWrittenOrder) {
  uint64_t seed = OrderSeed() + 11;
  SCOPED_TRACE("seed " + std::to_string(seed - 11) + " (rerun with PXQ_DOCSTORE_SEED=" + std::to_string(seed - 11) + ")");
  OrderGen g(seed);
  int failures = 0, failed = 0, reordered = 0;
  for (int n = 0; n < 6000 && failures < 5; ++n) {
    Value doc = g.Document(n);
    std::vector<ModelStep> steps = g.Steps();
    std::vector<ModelStep> sorted = steps;
    std::stable_sort(sorted.begin(), sorted.end(), [](const ModelStep& a, const ModelStep& b) { return RefPathBefore(a.path, b.path); });
    std::vector<ModelStep> shuffled = steps;
    g.Shuffle(shuffled);
    reordered += shuffled.size() > 1 && shuffled.front().path != sorted.front().path;
    std::string want = Applied(doc, UpdateOf(sorted)), got = Applied(doc, UpdateOf(shuffled));
    Value model = DeepCopy(doc);
    bool model_ok = ModelApply(&model, sorted);
    std::string modelled = model_ok ? shell::Typed(model) : "error";
    bool engine_ok = want.rfind("error: ", 0) != 0 && want.rfind("compile error: ", 0) != 0;
    failed += !engine_ok;
    if (got != want || (engine_ok ? modelled != want : model_ok)) {
      ++failures;
      ADD_FAILURE() << "document " << shell::Typed(doc) << "\n  as written " << shell::Typed(UpdateOf(shuffled)) << " gives " << got
                    << "\n  sorted     " << shell::Typed(UpdateOf(sorted)) << " gives " << want << "\n  model gives " << modelled;
    }
  }
  // The cases must include updates that fail as well as updates that succeed, in orders that differ.
  EXPECT_GT(failed, 300);
  EXPECT_LT(failed, 3000);
  EXPECT_GT(reordered, 1000);
}

// The same through the store: a collection updated as written and one updated in sorted order hold the
// same documents, and an upsert creates the same document; top-level $set takes the stored-bytes way.
TEST(OrderPropertyTest, StoredUpdatesAreTheSameWhateverTheirWrittenOrder) {
  uint64_t seed = OrderSeed() + 13;
  SCOPED_TRACE("seed " + std::to_string(seed - 13) + " (rerun with PXQ_DOCSTORE_SEED=" + std::to_string(seed - 13) + ")");
  std::string tmpl = "/tmp/pxq-docstore-order-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  OrderGen g(seed);
  {
    auto [store, err] = Store::Open(tmpl + "/data");
    ASSERT_FALSE(err) << err.Text();
    std::vector<std::string> docs;
    for (int id = 0; id < 60; ++id) docs.push_back(EncodeDocument(g.Document(id)));
    std::vector<std::string_view> views(docs.begin(), docs.end());
    ASSERT_FALSE(store->Insert("app", "written", views, true, nullptr));
    ASSERT_FALSE(store->Insert("app", "sorted", views, true, nullptr));
    int failures = 0;
    for (int n = 0; n < 400 && failures < 5; ++n) {
      std::vector<ModelStep> steps = g.Steps();
      if (g.Pick(3) == 0) {
        // Top-level $set only: the stored-bytes way.
        steps.clear();
        for (const char* k : {"b", "a", "B", "10", "9", "x"})
          if (g.Pick(2)) steps.push_back({"$set", k, g.Scalar()});
        if (steps.empty()) steps.push_back({"$set", "z", Value::Int32(1)});
      }
      std::vector<ModelStep> sorted = steps;
      std::stable_sort(sorted.begin(), sorted.end(), [](const ModelStep& a, const ModelStep& b) { return RefPathBefore(a.path, b.path); });
      g.Shuffle(steps);
      int id = g.Pick(70);  // ids from 60 on are upserted
      std::string filter = EncodeDocument(Value::Doc({{"_id", Value::Int32(id)}}));
      std::string written = EncodeDocument(UpdateOf(steps)), in_order = EncodeDocument(UpdateOf(sorted));
      WriteResult r1, r2;
      Error e1 = store->Update("app", "written", filter, written, false, true, &r1);
      Error e2 = store->Update("app", "sorted", filter, in_order, false, true, &r2);
      FindRequest req;
      req.filter = filter;
      auto [d1, f1] = store->Find("app", "written", req);
      auto [d2, f2] = store->Find("app", "sorted", req);
      ASSERT_FALSE(f1 || f2);
      bool same = e1.Text() == e2.Text() && d1.size() == d2.size() && (d1.empty() || *d1[0] == *d2[0]);
      if (!same) {
        ++failures;
        Value v1, v2;
        if (!d1.empty()) {
          EXPECT_FALSE(DecodeDocument(*d1[0], &v1));
        }
        if (!d2.empty()) {
          EXPECT_FALSE(DecodeDocument(*d2[0], &v2));
        }
        ADD_FAILURE() << "update of _id " << id << " as written " << shell::Typed(UpdateOf(steps)) << ": " << e1.Text() << " "
                      << shell::Typed(v1) << "\n  sorted " << shell::Typed(UpdateOf(sorted)) << ": " << e2.Text() << " "
                      << shell::Typed(v2);
      }
    }
  }
  std::filesystem::remove_all(tmpl);
}

// ---------------------------------------------------------------------------------------------
// Compound indexes over the fields of one array.

class ArrayGen : public OrderGen {
 public:
  using OrderGen::OrderGen;
  Value Small() {
    switch (Pick(7)) {
      case 0: return Value::Int32(1);
      case 1: return Value::Double(2.0);
      case 2: return Value::String("IN");
      case 3: return Value::String("OUT");
      case 4: return Value::String("Done");
      case 5: return Value::Null();
      default: return Value::Int32(3);
    }
  }
  Value List() {
    Fields f;
    for (int n = Pick(3); n > 0; --n) f.emplace_back("", Small());
    return Value::Array(std::move(f));
  }
  // An element of ms: at most one of its fields an array, so that every document can be indexed.
  Value Element() {
    if (Pick(6) == 0) return Small();
    Fields f;
    int listed = Pick(4);
    const char* names[] = {"c", "s", "t"};
    for (int k = 0; k < 3; ++k)
      if (Pick(4)) f.emplace_back(names[k], listed == k ? List() : Small());
    return Value::Doc(std::move(f));
  }
  Value Document(int id) {
    Fields f{{"_id", Value::Int32(id)}};
    switch (Pick(6)) {
      case 0: break;
      case 1: f.emplace_back("ms", Element()); break;
      case 2: f.emplace_back("ms", Small()); break;
      default: {
        Fields items;
        for (int n = Pick(4); n > 0; --n) items.emplace_back("", Element());
        f.emplace_back("ms", Value::Array(std::move(items)));
      }
    }
    if (Pick(2)) f.emplace_back("k", Small());
    return Value::Doc(std::move(f));
  }
  Value Condition() {
    switch (Pick(5)) {
      case 0: case 1: return Small();
      case 2: return Value::Doc({{"$in", List()}});
      case 3: return Value::Doc({{Pick(2) ? "$gt" : "$gte", Small()}});
      default: return Value::Doc({{Pick(2) ? "$lt" : "$lte", Small()}, {Pick(2) ? "$gt" : "$gte", Small()}});
    }
  }
  Value Filter() {
    Fields f;
    const char* fields[] = {"c", "s", "t"};
    int a = Pick(3), b = Pick(3);
    switch (Pick(4)) {
      case 0:  // both fields, each over the whole array
        f.emplace_back(std::string("ms.") + fields[a], Condition());
        if (b != a) f.emplace_back(std::string("ms.") + fields[b], Condition());
        break;
      case 1: {  // both fields of one element
        Fields inner{{fields[a], Condition()}};
        if (b != a) inner.emplace_back(fields[b], Condition());
        f.emplace_back("ms", Value::Doc({{"$elemMatch", Value::Doc(std::move(inner))}}));
        break;
      }
      case 2:  // one field, then the other inside $elemMatch
        f.emplace_back(std::string("ms.") + fields[a], Condition());
        f.emplace_back("ms", Value::Doc({{"$elemMatch", Value::Doc({{fields[b], Condition()}})}}));
        break;
      default:
        f.emplace_back("$and", Value::Array({{"", Value::Doc({{std::string("ms.") + fields[a], Condition()}})},
                                              {"", Value::Doc({{std::string("ms.") + fields[b], Condition()}})}}));
    }
    if (Pick(4) == 0) f.emplace_back("k", Condition());
    return Value::Doc(std::move(f));
  }
};

TEST(OrderPropertyTest, CompoundIndexesOverOneArrayAnswerAsScans) {
  uint64_t seed = OrderSeed() + 17;
  SCOPED_TRACE("seed " + std::to_string(seed - 17) + " (rerun with PXQ_DOCSTORE_SEED=" + std::to_string(seed - 17) + ")");
  std::string tmpl = "/tmp/pxq-docstore-arrix-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  ArrayGen g(seed);
  auto insert = [&](Store& s, int from, int to) {
    std::vector<std::string> bytes;
    for (int id = from; id < to; ++id) bytes.push_back(EncodeDocument(g.Document(id)));
    std::vector<std::string_view> views(bytes.begin(), bytes.end());
    ASSERT_FALSE(s.Insert("app", "plain", views, true, nullptr));
    ASSERT_FALSE(s.Insert("app", "ix", views, true, nullptr));
  };
  auto ids = [](const std::vector<DocBytes>& docs) {
    std::string out;
    for (const auto& b : docs) {
      Value v;
      EXPECT_FALSE(DecodeDocument(*b, &v));
      out += shell::Typed(v.Get("_id")) + " ";
    }
    return out;
  };
  int failures = 0, answered = 0;
  auto queries = [&](Store& s, int rounds) {
    static const char* sorts[] = {"ms.c", "ms.s", "ms.t", "k"};
    for (int n = 0; n < rounds && failures < 5; ++n) {
      Value filter = g.Filter();
      Fields sort_keys;
      if (g.Pick(2)) sort_keys.emplace_back(sorts[g.Pick(4)], Value::Int32(g.Pick(2) ? 1 : -1));
      std::string f = EncodeDocument(filter), so = EncodeDocument(Value::Doc(sort_keys));
      FindRequest req;
      req.filter = f;
      req.sort = so;
      req.limit = g.Pick(3) ? 0 : 1 + g.Pick(5);
      auto [want, werr] = s.Find("app", "plain", req);
      auto [got, gerr] = s.Find("app", "ix", req);
      auto [nwant, nwerr] = s.Count("app", "plain", f);
      auto [ngot, ngerr] = s.Count("app", "ix", f);
      answered += !want.empty();
      std::string w = werr ? "error " + werr.Text() : ids(want), o = gerr ? "error " + gerr.Text() : ids(got);
      if (w != o || nwant != ngot || bool(nwerr) != bool(ngerr)) {
        ++failures;
        ADD_FAILURE() << "filter " << shell::Typed(filter) << " sort " << shell::Typed(Value::Doc(sort_keys)) << " limit "
                      << req.limit << "\n  scan    " << w << "count " << nwant << "\n  indexed " << o << "count " << ngot;
      }
    }
  };
  // Writes to both: fields of elements set, elements pushed and pulled, documents deleted and added.
  auto writes = [&](Store& s, int next_id) {
    static const char* paths[] = {"ms.0.c", "ms.1.s", "ms.0.t", "ms.2.c", "k", "ms.1"};
    for (int k = 0; k < 6; ++k) {
      std::string f = EncodeDocument(Value::Doc({{"_id", Value::Int32(g.Pick(next_id))}}));
      Value u;
      switch (g.Pick(3)) {
        case 0: u = Value::Doc({{"$set", Value::Doc({{paths[g.Pick(6)], g.Small()}, {paths[g.Pick(4)], g.Small()}})}}); break;
        case 1: u = Value::Doc({{"$push", Value::Doc({{"ms", g.Element()}})}}); break;
        default: u = Value::Doc({{"$pull", Value::Doc({{"ms", Value::Doc({{"c", g.Small()}})}})}});
      }
      std::string ub = EncodeDocument(u);
      WriteResult r1, r2;
      Error e1 = s.Update("app", "plain", f, ub, false, false, &r1);
      Error e2 = s.Update("app", "ix", f, ub, false, false, &r2);
      EXPECT_EQ(e1.Text(), e2.Text()) << shell::Typed(u);
    }
    std::string f = EncodeDocument(Value::Doc({{"_id", Value::Int32(g.Pick(next_id))}}));
    ASSERT_FALSE(s.Delete("app", "plain", f, false, nullptr));
    ASSERT_FALSE(s.Delete("app", "ix", f, false, nullptr));
    insert(s, next_id, next_id + 4);
  };
  {
    auto [store, err] = Store::Open(tmpl + "/data");
    ASSERT_FALSE(err) << err.Text();
    insert(*store, 0, 80);
    // The first index on a field serves sorts on it: {ms.s, ms} pairs a whole-array field with a longer one.
    for (const char* keys : {"{\"ms.c\": 1, \"ms.s\": 1}", "{\"ms.s\": 1, ms: -1}", "{\"ms.s\": -1, \"ms.c\": 1, \"ms.t\": 1}",
                             "{\"ms.t\": 1, k: 1}", "{k: 1, \"ms.c\": -1}"}) {
      IndexDefinition definition;
      definition.keys = EncodeDocument(shell::V(keys));
      ASSERT_FALSE(store->CreateIndex("app", "ix", definition)) << keys;
    }
    insert(*store, 80, 120);
    queries(*store, 600);
    for (int r = 0; r < 15 && failures < 5; ++r) {
      writes(*store, 120 + r * 4);
      queries(*store, 40);
    }
    // An element whose two indexed fields both hold arrays is refused, and nothing of it is kept.
    std::string parallel = EncodeDocument(shell::V("{_id: 9999, ms: [{c: 1, s: 2}, {c: [1, 2], s: [3]}]}"));
    Error e = store->Insert("app", "ix", {parallel}, true, nullptr);
    EXPECT_EQ(e.Code(), 171);
    EXPECT_EQ(e.Text(), "cannot index parallel arrays [ms.c] [ms.s]");
    auto [n, nerr] = store->Count("app", "ix", EncodeDocument(shell::V("{_id: 9999}")));
    EXPECT_EQ(n, 0);
  }
  {
    auto [store, err] = Store::Open(tmpl + "/data");
    ASSERT_FALSE(err) << err.Text();
    queries(*store, 400);
  }
  EXPECT_GT(answered, 200);
  std::filesystem::remove_all(tmpl);
}

}  // namespace
}  // namespace docstore
