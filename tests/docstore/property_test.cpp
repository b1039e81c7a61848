// Random documents (mixed number types, strings, nulls, arrays, nested arrays, sub-documents,
// missing fields) against random filters, sorts and grouping pipelines: the store's answer must
// equal that of the small reference below, written from MongoDB's documented rules (dotted paths
// reach into arrays; a condition on an array holds when it holds for the array or one of its elements;
// values compare in BSON type order, numbers by value whatever their width; null matches missing;
// $elemMatch takes each element whole; an array sorts by its smallest or largest element and an
// empty one below null; an expression path follows the document elements of arrays). The
// reference is plain and slow on purpose.
//
// The seed is fixed; PXQ_DOCSTORE_SEED=<n> runs another one. A failure prints the seed, the
// document and the filter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

// ---------------------------------------------------------------------------------------------
// The reference.

// Canonical type order; missing and null share a place, so do all numbers.
int Rank(const Value& v) {
  switch (v.type) {
    case Type::kMinKey: return 0;
    case Type::kMissing: case Type::kNull: case Type::kUndefined: return 1;
    case Type::kInt32: case Type::kInt64: case Type::kDouble: case Type::kDecimal: return 2;
    case Type::kString: case Type::kSymbol: return 3;
    case Type::kDocument: return 4;
    case Type::kArray: return 5;
    case Type::kBinary: return 6;
    case Type::kObjectId: return 7;
    case Type::kBool: return 8;
    case Type::kDate: return 9;
    case Type::kTimestamp: return 10;
    case Type::kRegex: return 11;
    case Type::kMaxKey: return 13;
    default: return 12;
  }
}

long double Num(const Value& v) { return v.type == Type::kDouble ? (long double)v.d : (long double)v.i; }

int Sign(long double x) { return x < 0 ? -1 : x > 0 ? 1 : 0; }

int RefCompare(const Value& a, const Value& b) {
  int ra = Rank(a), rb = Rank(b);
  if (ra != rb) return ra < rb ? -1 : 1;
  switch (ra) {
    case 2: {
      // A long double holds every int32, int64 and double exactly; NaN sorts first.
      bool an = a.type == Type::kDouble && std::isnan(a.d), bn = b.type == Type::kDouble && std::isnan(b.d);
      if (an || bn) return an == bn ? 0 : an ? -1 : 1;
      return Sign(Num(a) - Num(b));
    }
    case 3: return Sign((long double)a.s.compare(b.s));
    case 4: case 5: {
      const Fields &x = a.Items(), &y = b.Items();
      for (size_t k = 0; k < x.size() && k < y.size(); ++k) {
        int rx = Rank(x[k].second), ry = Rank(y[k].second);
        if (rx != ry) return rx < ry ? -1 : 1;
        if (ra == 4 && x[k].first != y[k].first) return x[k].first < y[k].first ? -1 : 1;
        if (int c = RefCompare(x[k].second, y[k].second)) return c;
      }
      return x.size() == y.size() ? 0 : x.size() < y.size() ? -1 : 1;
    }
    case 8: return a.b == b.b ? 0 : a.b ? 1 : -1;
    case 9: return a.i == b.i ? 0 : a.i < b.i ? -1 : 1;
    case 11: return a.s == b.s && a.opt == b.opt ? 0 : a.s < b.s ? -1 : 1;
    default: return 0;
  }
}

bool RefEqual(const Value& a, const Value& b) { return Rank(a) == Rank(b) && RefCompare(a, b) == 0; }

// Every value a dotted path reaches; a branch where the path stops early gives missing.
void Reach(const Value& v, const std::vector<std::string>& path, size_t k, std::vector<Value>* out) {
  if (k == path.size()) {
    out->push_back(v);
    return;
  }
  if (v.IsDoc()) {
    const Value& child = v.Get(path[k]);
    if (child.IsMissing()) {
      out->push_back(Value());
    } else {
      Reach(child, path, k + 1, out);
    }
    return;
  }
  if (v.IsArray()) {
    size_t before = out->size();
    const std::string& c = path[k];
    if (!c.empty() && std::all_of(c.begin(), c.end(), ::isdigit) && std::stoul(c) < v.Items().size())
      Reach(v.Items()[std::stoul(c)].second, path, k + 1, out);
    for (const Field& e : v.Items())
      if (e.second.IsDoc()) Reach(e.second, path, k, out);
    if (out->size() == before) out->push_back(Value());
    return;
  }
  out->push_back(Value());
}

std::vector<std::string> Split(const std::string& dotted) {
  std::vector<std::string> p;
  size_t start = 0;
  for (size_t dot; (dot = dotted.find('.', start)) != std::string::npos; start = dot + 1) p.push_back(dotted.substr(start, dot - start));
  p.push_back(dotted.substr(start));
  return p;
}

// The reference knows the few patterns the generator writes.
bool RefRegex(const std::string& pattern, const std::string& options, const Value& v) {
  if (!v.IsString()) return false;
  std::string s = v.s, p = pattern;
  if (options.find('i') != std::string::npos)
    for (auto* t : {&s, &p})
      for (char& ch : *t) ch = char(std::tolower(static_cast<unsigned char>(ch)));
  bool head = !p.empty() && p.front() == '^', tail = !p.empty() && p.back() == '$';
  std::string core = p.substr(head ? 1 : 0, p.size() - (head ? 1 : 0) - (tail ? 1 : 0));
  if (head && tail) return s == core;
  if (head) return s.rfind(core, 0) == 0;
  if (tail) return s.size() >= core.size() && s.compare(s.size() - core.size(), core.size(), core) == 0;
  return s.find(core) != std::string::npos;
}

bool RefMatch(const Value& doc, const Value& filter);

bool IsOps(const Value& v) { return v.IsDoc() && !v.Items().empty() && v.Items()[0].first[0] == '$'; }

// $elemMatch takes conditions on the element itself unless its document is a query (fields, or
// a leading $and/$or/$nor).
bool ValueForm(const Value& v) {
  if (!IsOps(v)) return false;
  const std::string& first = v.Items()[0].first;
  return first != "$and" && first != "$or" && first != "$nor";
}

bool HasType(const Value& v, const Value& t) {
  if (v.IsMissing()) return false;
  if (t.IsNumber()) return int(uint8_t(v.type)) == t.AsInt64();
  static const std::pair<const char*, Type> names[] = {
      {"double", Type::kDouble}, {"string", Type::kString}, {"object", Type::kDocument}, {"array", Type::kArray},
      {"bool", Type::kBool}, {"date", Type::kDate}, {"null", Type::kNull}, {"int", Type::kInt32}, {"long", Type::kInt64}};
  if (t.s == "number") return v.IsNumber();
  for (auto& [n, ty] : names)
    if (t.s == n) return v.type == ty;
  return false;
}

bool InList(const Value& v, const Value& list) {
  for (const Field& f : list.Items()) {
    if (f.second.type == Type::kRegex ? RefRegex(f.second.s, f.second.opt, v) : RefEqual(v, f.second)) return true;
  }
  return false;
}

// A condition on one value taken whole (an element under $elemMatch, or one candidate).
bool OnValue(const std::string& op, const Value& arg, const Value& all, const Value& v) {
  if (op == "$eq") return RefEqual(v, arg);
  if (op == "$ne") return !RefEqual(v, arg);
  if (op == "$gt" || op == "$gte" || op == "$lt" || op == "$lte") {
    if (Rank(v) != Rank(arg)) return false;
    // NaN equals NaN and is neither above nor below any number.
    bool vn = v.type == Type::kDouble && std::isnan(v.d), an = arg.type == Type::kDouble && std::isnan(arg.d);
    if (vn || an) return vn && an && (op == "$gte" || op == "$lte");
    int c = RefCompare(v, arg);
    return op == "$gt" ? c > 0 : op == "$gte" ? c >= 0 : op == "$lt" ? c < 0 : c <= 0;
  }
  if (op == "$in") return InList(v, arg);
  if (op == "$nin") return !InList(v, arg);
  if (op == "$type") return HasType(v, arg);
  if (op == "$size") return v.IsArray() && int64_t(v.Items().size()) == arg.AsInt64();
  if (op == "$exists") return Truthy(arg);
  if (op == "$regex") {
    const Value& o = all.Get("$options");
    return RefRegex(arg.s, arg.type == Type::kRegex ? arg.opt : (o.IsString() ? o.s : ""), v);
  }
  if (op == "$options") return true;
  if (op == "$not") {
    if (arg.type == Type::kRegex) return !RefRegex(arg.s, arg.opt, v);
    for (const Field& f : arg.Items())
      if (!OnValue(f.first, f.second, arg, v)) return true;
    return false;
  }
  if (op == "$elemMatch") {
    if (!v.IsArray()) return false;
    for (const Field& e : v.Items()) {
      if (ValueForm(arg)) {
        bool all_hold = true;
        for (const Field& f : arg.Items()) all_hold = all_hold && OnValue(f.first, f.second, arg, e.second);
        if (all_hold) return true;
      } else if (e.second.IsDoc() && RefMatch(e.second, arg)) {
        return true;
      }
    }
    return false;
  }
  if (op == "$all") {
    if (arg.Items().empty()) return false;
    for (const Field& f : arg.Items())
      if (!RefEqual(v, f.second)) return false;
    return true;
  }
  ADD_FAILURE() << "the reference does not know " << op;
  return false;
}

// A condition on a path: on some candidate, or (for the conditions that look into arrays) on
// some element of a candidate array. Negations are the negation of their positive form.
bool OnPath(const std::string& op, const Value& arg, const Value& all, const std::vector<Value>& cands) {
  auto any = [&](const std::string& pos, bool elements) {
    for (const Value& c : cands) {
      if (OnValue(pos, arg, all, c)) return true;
      if (elements && c.IsArray())
        for (const Field& e : c.Items())
          if (OnValue(pos, arg, all, e.second)) return true;
    }
    return false;
  };
  if (op == "$ne") return !any("$eq", true);
  if (op == "$nin") return !any("$in", true);
  if (op == "$exists") {
    bool present = std::any_of(cands.begin(), cands.end(), [](const Value& c) { return !c.IsMissing(); });
    return present == Truthy(arg);
  }
  if (op == "$not") {
    if (arg.type == Type::kRegex) return !any("$regex", true);
    for (const Field& f : arg.Items())
      if (!OnPath(f.first, f.second, arg, cands)) return true;
    return false;
  }
  if (op == "$all") {
    if (arg.Items().empty()) return false;
    for (const Field& f : arg.Items())
      if (!OnPath("$eq", f.second, all, cands)) return false;
    return true;
  }
  if (op == "$size" || op == "$elemMatch") return any(op, false);
  return any(op, true);
}

bool RefMatch(const Value& doc, const Value& filter) {
  for (const Field& f : filter.Items()) {
    const std::string& key = f.first;
    const Value& val = f.second;
    if (key == "$and" || key == "$or" || key == "$nor") {
      bool any = false, every = true;
      for (const Field& e : val.Items()) {
        bool m = RefMatch(doc, e.second);
        any = any || m;
        every = every && m;
      }
      if (key == "$and" ? !every : key == "$or" ? !any : any) return false;
      continue;
    }
    std::vector<Value> cands;
    Reach(doc, Split(key), 0, &cands);
    if (IsOps(val)) {
      for (const Field& o : val.Items())
        if (!OnPath(o.first, o.second, val, cands)) return false;
    } else if (val.type == Type::kRegex) {
      if (!OnPath("$regex", val, Value::Doc(), cands)) return false;
    } else if (!OnPath("$eq", val, Value::Doc(), cands)) {
      return false;
    }
  }
  return true;
}

// The sort key: the smallest (up) or largest (down) value the path reaches, arrays standing for
// their elements; an empty array gives undefined, which sorts below null.
Value RefSortKey(const Value& doc, const std::string& path, int dir) {
  std::vector<Value> cands, keys;
  Reach(doc, Split(path), 0, &cands);
  for (const Value& c : cands) {
    if (!c.IsArray()) {
      keys.push_back(c);
    } else if (c.Items().empty()) {
      Value u;
      u.type = Type::kUndefined;
      keys.push_back(u);
    } else {
      for (const Field& e : c.Items()) keys.push_back(e.second);
    }
  }
  auto less = [](const Value& a, const Value& b) {
    bool au = a.type == Type::kUndefined, bu = b.type == Type::kUndefined;
    if (au || bu) return au && !bu;
    return RefCompare(a, b) < 0;
  };
  return dir > 0 ? *std::min_element(keys.begin(), keys.end(), less) : *std::max_element(keys.begin(), keys.end(), less);
}

int RefSortCompare(const Value& a, const Value& b) {
  bool au = a.type == Type::kUndefined, bu = b.type == Type::kUndefined;
  if (au || bu) return au == bu ? 0 : au ? -1 : 1;
  return RefCompare(a, b);
}

// ---------------------------------------------------------------------------------------------
// Random documents and filters.

class Gen {
 public:
  explicit Gen(uint64_t seed) : rng_(seed) {}
  int Pick(int n) { return int(rng_() % uint64_t(n)); }

  Value Scalar() {
    static const char* strings[] = {"", "a", "ab", "b", "ba", "A"};
    switch (Pick(11)) {
      case 0: return Value::Int32(Pick(4) - 1);
      case 1: return Value::Int64(Pick(4) - 1);
      case 2: return Value::Double(double(Pick(4) - 1));
      case 3: return Value::Double(Pick(2) ? 1.5 : -0.0);
      case 4: case 5: return Value::String(strings[Pick(6)]);
      case 6: return Value::Null();
      case 7: return Value::Bool(Pick(2));
      case 8: return Value::Date(Pick(2) * 1000);
      case 9: return Pick(8) ? Value::Int32(1) : Value::Double(std::nan(""));
      default: return Value::Int64(Pick(3) ? 2 : 9007199254740993LL);
    }
  }

  Value Any(int depth) {
    int r = Pick(depth > 0 ? 10 : 6);
    if (r < 6) return Scalar();
    if (r < 8) {
      Fields f;
      for (int n = Pick(4); n > 0; --n) f.emplace_back("", Any(depth - 1));
      return Value::Array(std::move(f));
    }
    return SubDoc(depth - 1);
  }

  Value SubDoc(int depth) {
    Fields f;
    for (const char* k : {"x", "y"})
      if (Pick(3)) f.emplace_back(k, Any(depth));
    return Value::Doc(std::move(f));
  }

  Value Document(int id) {
    Fields f{{"_id", Value::Int32(id)}};
    for (const char* k : {"a", "b", "c"})
      if (Pick(5)) f.emplace_back(k, Any(2));
    return Value::Doc(std::move(f));
  }

  std::string Path() {
    static const char* paths[] = {"a", "b", "c", "a.x", "a.y", "b.x", "a.0", "a.x.y", "b.0.x", "_id"};
    return paths[Pick(10)];
  }

  Value Regex() {
    static const char* patterns[] = {"^a", "a", "b$", "^ab$", "^b"};
    Value v;
    v.type = Type::kRegex;
    v.s = patterns[Pick(5)];
    if (Pick(3) == 0) v.opt = "i";
    return v;
  }

  Value List(bool regexes) {
    Fields f;
    for (int n = Pick(4); n > 0; --n) f.emplace_back("", regexes && Pick(4) == 0 ? Regex() : Any(1));
    return Value::Array(std::move(f));
  }

  // One operator and its argument; value_form: the operators allowed in a value $elemMatch.
  Field Operator(int depth) {
    static const char* cmp[] = {"$eq", "$ne", "$gt", "$gte", "$lt", "$lte"};
    static const char* types[] = {"number", "string", "array", "object", "null", "bool", "int", "long", "double", "date"};
    switch (Pick(depth > 0 ? 12 : 9)) {
      case 0: case 1: case 2: return {cmp[Pick(6)], Any(1)};
      case 3: return {Pick(2) ? "$in" : "$nin", List(true)};
      case 4: return {"$exists", Value::Bool(Pick(2))};
      case 5:
        if (Pick(3) == 0) return {"$type", Value::Int32(std::vector<int>{1, 16, 18, 2, 4}[size_t(Pick(5))])};
        return {"$type", Value::String(types[Pick(10)])};
      case 6: return {"$size", Value::Int32(Pick(3))};
      case 7: return {"$all", List(false)};
      case 8: return {"$regex", Regex()};
      case 9: return {"$not", Pick(3) == 0 ? Regex() : Ops(depth - 1)};
      case 10: return {"$elemMatch", Ops(depth - 1)};
      default: return {"$elemMatch", Filter(depth - 1, true)};
    }
  }

  Value Ops(int depth) {
    Fields f;
    for (int n = 1 + Pick(2); n > 0; --n) {
      Field op = Operator(depth);
      if (std::none_of(f.begin(), f.end(), [&](const Field& x) { return x.first == op.first; })) f.push_back(std::move(op));
    }
    return Value::Doc(std::move(f));
  }

  Value Filter(int depth, bool in_element = false) {
    Fields f;
    for (int n = 1 + Pick(2); n > 0; --n) {
      int r = Pick(depth > 0 ? 10 : 7);
      std::string path = in_element ? std::string(Pick(2) ? "x" : "y") : Path();
      if (r < 2) {
        f.emplace_back(path, Any(1));
      } else if (r == 2) {
        f.emplace_back(path, Regex());
      } else if (r < 7) {
        f.emplace_back(path, Ops(depth));
      } else {
        static const char* logic[] = {"$and", "$or", "$nor"};
        Fields parts;
        for (int k = 1 + Pick(2); k > 0; --k) parts.emplace_back("", Filter(depth - 1, in_element));
        f.emplace_back(logic[Pick(3)], Value::Array(std::move(parts)));
      }
    }
    // A document that repeats a key is not a filter a client would send.
    Fields unique;
    for (Field& x : f)
      if (std::none_of(unique.begin(), unique.end(), [&](const Field& u) { return u.first == x.first; })) unique.push_back(std::move(x));
    return Value::Doc(std::move(unique));
  }

 private:
  std::mt19937_64 rng_;
};

uint64_t Seed() {
  const char* s = std::getenv("PXQ_DOCSTORE_SEED");
  return s ? std::strtoull(s, nullptr, 10) : 20261217;
}

TEST(PropertyTest, FiltersAnswerAsTheReference) {
  uint64_t seed = Seed();
  SCOPED_TRACE("seed " + std::to_string(seed) + " (rerun with PXQ_DOCSTORE_SEED=" + std::to_string(seed) + ")");
  Gen g(seed);
  std::vector<Value> docs;
  for (int id = 0; id < 200; ++id) docs.push_back(g.Document(id));
  int failures = 0, matched = 0, checked = 0;
  for (int n = 0; n < 4000 && failures < 5; ++n) {
    Value filter = g.Filter(2);
    auto [m, err] = Matcher::Compile(filter);
    ASSERT_FALSE(err) << err.Text() << " for " << shell::Typed(filter);
    for (const Value& d : docs) {
      bool want = RefMatch(d, filter), got = m->Matches(d);
      ++checked;
      matched += want;
      if (want != got) {
        ADD_FAILURE() << "store " << got << ", reference " << want << "\n  document " << shell::Typed(d) << "\n  filter "
                      << shell::Typed(filter);
        if (++failures >= 5) break;
      }
    }
  }
  // The generator must make filters that match as well as filters that do not.
  EXPECT_GT(matched, checked / 20);
  EXPECT_LT(matched, checked - checked / 20);
}

// The same through the store's own find (the _id index, sorts, skip and limit included).
TEST(PropertyTest, FindsAndSortsAnswerAsTheReference) {
  uint64_t seed = Seed() + 1;
  SCOPED_TRACE("seed " + std::to_string(seed - 1) + " (rerun with PXQ_DOCSTORE_SEED=" + std::to_string(seed - 1) + ")");
  char tmpl[] = "/tmp/pxq-docstore-prop-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl;
  {
    auto [store, err] = Store::Open(dir + "/data");
    ASSERT_FALSE(err) << err.Text();
    Gen g(seed);
    std::vector<Value> docs;
    std::vector<std::string> bytes;
    for (int id = 0; id < 80; ++id) {
      docs.push_back(g.Document(id));
      bytes.push_back(EncodeDocument(docs.back()));
    }
    std::vector<std::string_view> views(bytes.begin(), bytes.end());
    ASSERT_FALSE(store->Insert("app", "c", views, true, nullptr));
    int failures = 0;
    for (int n = 0; n < 1500 && failures < 5; ++n) {
      Value filter = g.Filter(1);
      if (g.Pick(4) == 0) filter.Set("_id", Value::Doc({{"$in", Value::Array({{"", Value::Int32(g.Pick(80))},
                                                                                {"", Value::Double(g.Pick(80))}})}}));
      std::string path = g.Path();
      int dir_ = g.Pick(2) ? 1 : -1;
      Value sort = Value::Doc({{path, Value::Int32(dir_)}, {"_id", Value::Int32(1)}});
      std::vector<std::pair<Value, int64_t>> want;
      for (const Value& d : docs)
        if (RefMatch(d, filter)) want.emplace_back(RefSortKey(d, path, dir_), d.Get("_id").i);
      std::stable_sort(want.begin(), want.end(), [&](const auto& a, const auto& b) {
        int c = RefSortCompare(a.first, b.first);
        return c ? (dir_ > 0 ? c < 0 : c > 0) : a.second < b.second;
      });
      FindRequest req;
      std::string f = EncodeDocument(filter), s = EncodeDocument(sort);
      req.filter = f;
      req.sort = s;
      req.skip = g.Pick(3);
      req.limit = g.Pick(3) * 5;
      auto [found, ferr] = store->Find("app", "c", req);
      ASSERT_FALSE(ferr) << ferr.Text();
      std::vector<int64_t> got, expected;
      for (const auto& b : found) {
        Value v;
        ASSERT_FALSE(DecodeDocument(*b, &v));
        got.push_back(v.Get("_id").i);
      }
      for (size_t k = size_t(req.skip); k < want.size() && (!req.limit || expected.size() < size_t(req.limit)); ++k)
        expected.push_back(want[k].second);
      if (got != expected) {
        ++failures;
        ADD_FAILURE() << "filter " << shell::Typed(filter) << " sort " << shell::Typed(sort) << " skip " << req.skip << " limit "
                      << req.limit << "\n  store " << ::testing::PrintToString(got) << "\n  reference "
                      << ::testing::PrintToString(expected);
      }
    }
  }
  std::filesystem::remove_all(dir);
}


// An expression field path: through sub-documents, and through arrays into their document
// elements only, collecting what it finds; missing when nothing is there.
Value RefFieldPath(const Value& v, const std::vector<std::string>& path, size_t k) {
  if (k == path.size()) return v;
  if (v.IsDoc()) {
    const Value& child = v.Get(path[k]);
    return child.IsMissing() ? Value() : RefFieldPath(child, path, k + 1);
  }
  if (v.IsArray()) {
    Fields found;
    for (const Field& e : v.Items()) {
      if (!e.second.IsDoc()) continue;
      Value r = RefFieldPath(e.second, path, k);
      if (!r.IsMissing()) found.emplace_back("", r);
    }
    return Value::Array(std::move(found));
  }
  return Value();
}

// $match, then a $project of a field path, then a $group on another path with a count and an
// $addToSet: groups are formed by query equality (numbers by value), missing keys join null.
TEST(PropertyTest, PipelinesAnswerAsTheReference) {
  uint64_t seed = Seed() + 2;
  SCOPED_TRACE("seed " + std::to_string(seed - 2) + " (rerun with PXQ_DOCSTORE_SEED=" + std::to_string(seed - 2) + ")");
  Gen g(seed);
  std::vector<Value> docs;
  for (int id = 0; id < 120; ++id) docs.push_back(g.Document(id));
  static const char* paths[] = {"a", "b", "c", "a.x", "a.y", "b.x", "a.x.y"};
  int failures = 0;
  for (int n = 0; n < 600 && failures < 5; ++n) {
    Value filter = g.Filter(1);
    std::string p = paths[g.Pick(7)], q = paths[g.Pick(7)];
    Value pipeline = Value::Array({
        {"", Value::Doc({{"$match", filter}})},
        {"", Value::Doc({{"$project", Value::Doc({{"k", Value::String("$" + p)}, {"v", Value::String("$" + q)}})}})},
        {"", Value::Doc({{"$group", Value::Doc({{"_id", Value::String("$k")},
                                               {"n", Value::Doc({{"$sum", Value::Int32(1)}})},
                                               {"s", Value::Doc({{"$addToSet", Value::String("$v")}})}})}})},
    });
    struct Group {
      Value key;
      int64_t n = 0;
      std::vector<Value> set;
    };
    std::vector<Group> want;
    for (const Value& d : docs) {
      if (!RefMatch(d, filter)) continue;
      Value key = RefFieldPath(d, Split(p), 0), v = RefFieldPath(d, Split(q), 0);
      if (key.IsMissing()) key = Value::Null();
      auto it = std::find_if(want.begin(), want.end(), [&](const Group& gr) { return RefEqual(gr.key, key); });
      if (it == want.end()) it = want.insert(want.end(), Group{key, 0, {}});
      ++it->n;
      if (!v.IsMissing() && std::none_of(it->set.begin(), it->set.end(), [&](const Value& x) { return RefEqual(x, v); }))
        it->set.push_back(v);
    }
    std::vector<Value> input = docs, out;
    CollectionReader none = [](const std::string&) { return std::make_pair(std::vector<std::shared_ptr<const Value>>(), Error()); };
    ASSERT_FALSE(CheckPipeline(pipeline));
    Error e = RunPipeline(pipeline, std::move(input), none, &out);
    ASSERT_FALSE(e) << e.Text();
    std::string problem;
    if (out.size() != want.size()) problem = std::to_string(out.size()) + " groups, the reference has " + std::to_string(want.size());
    for (const Value& o : out) {
      if (!problem.empty()) break;
      auto it = std::find_if(want.begin(), want.end(), [&](const Group& gr) { return RefEqual(gr.key, o.Get("_id")); });
      if (it == want.end()) {
        problem = "a group the reference lacks: " + shell::Typed(o);
      } else if (o.Get("n").AsInt64() != it->n || o.Get("s").Items().size() != it->set.size()) {
        problem = "group " + shell::Typed(o) + " has " + std::to_string(it->n) + " documents and " +
                  std::to_string(it->set.size()) + " distinct values in the reference";
      } else {
        for (const Field& x : o.Get("s").Items())
          if (std::none_of(it->set.begin(), it->set.end(), [&](const Value& y) { return RefEqual(x.second, y); }))
            problem = "group " + shell::Typed(o) + " holds a value the reference does not";
      }
    }
    if (!problem.empty()) {
      ++failures;
      ADD_FAILURE() << problem << "\n  pipeline " << shell::Typed(pipeline);
    }
  }
}

}  // namespace
}  // namespace docstore

namespace docstore {
namespace {

// The same documents in two collections, one with secondary indexes (single and compound keys,
// both directions, dotted paths, fields that hold arrays, created over existing documents and
// kept up by later writes): every find, sorted or not, with skip and limit, and every count
// answers the same in both, before and after the store is reopened.
TEST(PropertyTest, IndexedQueriesAnswerAsScans) {
  uint64_t seed = Seed() + 3;
  SCOPED_TRACE("seed " + std::to_string(seed - 3) + " (rerun with PXQ_DOCSTORE_SEED=" + std::to_string(seed - 3) + ")");
  char tmpl[] = "/tmp/pxq-docstore-ixprop-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl;
  Gen g(seed);
  auto insert = [&](Store& s, int from, int to) {
    std::vector<std::string> bytes;
    for (int id = from; id < to; ++id) bytes.push_back(EncodeDocument(g.Document(id)));
    std::vector<std::string_view> views(bytes.begin(), bytes.end());
    ASSERT_FALSE(s.Insert("app", "plain", views, true, nullptr));
    ASSERT_FALSE(s.Insert("app", "ix", views, true, nullptr));
  };
  static const char* kIndexes[] = {"{a: 1}", "{b: -1}", "{c: 1}", "{\"a.x\": 1}", "{\"b.0.x\": -1}",
                                   "{\"a.y\": -1, _id: 1}", "{c: -1, _id: -1}"};
  static const char* kPaths[] = {"a", "b", "c", "a.x", "a.y", "b.0.x", "b.x", "_id"};
  int failures = 0;
  auto ids = [](const std::vector<DocBytes>& docs) {
    std::vector<Value> out;
    for (const auto& b : docs) {
      Value v;
      EXPECT_FALSE(DecodeDocument(*b, &v));
      out.push_back(v.Get("_id"));
    }
    return shell::Typed(Value::Array([&] {
      Fields f;
      for (auto& v : out) f.emplace_back("", v);
      return f;
    }()));
  };
  // Filters that name documents by _id or by an index's equality, as reads from disk serve them.
  auto cold_filter = [&]() {
    switch (g.Pick(4)) {
      case 0: return Value::Doc({{"_id", Value::Int32(g.Pick(170))}});
      case 1: return Value::Doc({{"_id", Value::Doc({{"$in", Value::Array({{"", Value::Int32(g.Pick(170))}, {"", Value::Int32(g.Pick(170))}})}})}});
      case 2: return Value::Doc({{kPaths[g.Pick(3)], g.Scalar()}});
      default: return g.Filter(0);
    }
  };
  // With other, each query asks collection coll of other and of s alike (with keyed, by _id or an index's
  // equality); without, "plain" and "ix" of s.
  auto queries = [&](Store& s, int rounds, Store* other = nullptr, const char* coll = nullptr, bool keyed = false) {
    for (int n = 0; n < rounds && failures < 5; ++n) {
      Value filter = g.Pick(3) ? g.Filter(1) : Value::Doc();
      // Conditions the indexes can serve, at the top level or inside a top-level $and.
      std::string path = kPaths[g.Pick(8)];
      Value cond;
      switch (g.Pick(5)) {
        case 0: cond = g.Any(1); break;
        case 1: cond = Value::Doc({{"$in", g.List(false)}}); break;
        case 2: cond = Value::Doc({{g.Pick(2) ? "$gt" : "$gte", g.Scalar()}}); break;
        case 3: {
          // Both bounds of one kind, as a window of dates, numbers or strings is asked.
          Value lo = g.Scalar(), hi = g.Scalar();
          for (int tries = 0; tries < 20 && TypeRank(lo.type) != TypeRank(hi.type); ++tries) hi = g.Scalar();
          cond = Value::Doc({{g.Pick(2) ? "$gt" : "$gte", lo}, {g.Pick(2) ? "$lt" : "$lte", hi}});
          break;
        }
        default: cond = Value::Doc({{g.Pick(2) ? "$lt" : "$lte", g.Scalar()}, {g.Pick(2) ? "$gt" : "$gte", g.Scalar()}}); break;
      }
      if (g.Pick(4) == 0) {
        filter = Value::Doc({{"$and", Value::Array({{"", filter}, {"", Value::Doc({{path, cond}})}})}});
      } else if (filter.Get(path).IsMissing()) {
        filter.Set(path, cond);
      }
      // Often an equality or $in on a second path too, so that compound keys are looked up by both fields.
      if (g.Pick(2)) {
        std::string second = kPaths[g.Pick(8)];
        Value also = g.Pick(2) ? g.Any(1) : Value::Doc({{"$in", g.List(false)}});
        if (g.Pick(3) == 0) {
          filter = Value::Doc({{"$and", Value::Array({{"", filter}, {"", Value::Doc({{second, also}})}})}});
        } else if (filter.Get(second).IsMissing()) {
          filter.Set(second, also);
        }
      }
      Fields sort_keys;
      if (g.Pick(3)) {
        sort_keys.emplace_back(kPaths[g.Pick(8)], Value::Int32(g.Pick(2) ? 1 : -1));
        if (g.Pick(3) == 0) sort_keys.emplace_back(kPaths[g.Pick(8)], Value::Int32(g.Pick(2) ? 1 : -1));
        if (sort_keys.size() == 2 && sort_keys[0].first == sort_keys[1].first) sort_keys.pop_back();
      }
      if (keyed) filter = cold_filter();
      std::string f = EncodeDocument(filter), so = EncodeDocument(Value::Doc(sort_keys));
      FindRequest req;
      req.filter = f;
      req.sort = so;
      req.skip = g.Pick(3) ? 0 : g.Pick(5);
      req.limit = g.Pick(4) ? 1 + g.Pick(12) : 0;
      Store& a = other ? *other : s;
      const char* cw = other ? coll : "plain";
      const char* cg = other ? coll : "ix";
      auto [want, werr] = a.Find("app", cw, req);
      auto [got, gerr] = s.Find("app", cg, req);
      auto [nwant, nwerr] = a.Count("app", cw, f);
      auto [ngot, ngerr] = s.Count("app", cg, f);
      std::string w = werr ? "error " + werr.Text() : ids(want), o = gerr ? "error " + gerr.Text() : ids(got);
      if (w != o || nwant != ngot || bool(nwerr) != bool(ngerr)) {
        ++failures;
        ADD_FAILURE() << "filter " << shell::Typed(filter) << " sort " << shell::Typed(Value::Doc(sort_keys)) << " skip "
                      << req.skip << " limit " << req.limit << "\n  scan    " << w << " count " << nwant
                      << "\n  indexed " << o << " count " << ngot;
      }
    }
  };
  // Random writes to both: updates of a top-level field, deletes, new documents.
  auto writes = [&](Store& s, int next_id) {
    for (int k = 0; k < 6; ++k) {
      std::string f = EncodeDocument(g.Filter(0));
      static const char* tops[] = {"a", "b", "c"};
      std::string u = EncodeDocument(Value::Doc({{"$set", Value::Doc({{tops[g.Pick(3)], g.Any(2)}})}}));
      bool multi = g.Pick(2);
      WriteResult r1, r2;
      Error e1 = s.Update("app", "plain", f, u, multi, false, &r1);
      Error e2 = s.Update("app", "ix", f, u, multi, false, &r2);
      EXPECT_EQ(e1.Text(), e2.Text());
      EXPECT_EQ(r1.modified, r2.modified);
    }
    std::string f = EncodeDocument(g.Filter(0));
    ASSERT_FALSE(s.Delete("app", "plain", f, true, nullptr));
    ASSERT_FALSE(s.Delete("app", "ix", f, true, nullptr));
    insert(s, next_id, next_id + 5);
  };
  {
    auto [store, err] = Store::Open(dir + "/data");
    ASSERT_FALSE(err) << err.Text();
    insert(*store, 0, 100);
    for (const char* keys : kIndexes) {
      IndexDefinition definition;
      definition.keys = EncodeDocument(shell::V(keys));
      ASSERT_FALSE(store->CreateIndex("app", "ix", definition)) << keys;
    }
    insert(*store, 100, 160);
    queries(*store, 800);
    for (int r = 0; r < 20 && failures < 5; ++r) {
      writes(*store, 1000 + r * 5);
      queries(*store, 40);
    }
  }
  {
    auto [store, err] = Store::Open(dir + "/data");
    ASSERT_FALSE(err) << err.Text();
    queries(*store, 600);
  }
  // Fresh starts, where the collections are not read in: finds, counts and writes by _id or by an
  // index's equality go to disk, the others read the collection in first. Each answers as a copy of
  // the files read in whole does (the same writes made to both), one operation per start.
  for (int r = 0; r < 6 && failures < 5; ++r) {
    std::filesystem::remove_all(dir + "/ref");
    std::filesystem::copy(dir + "/data", dir + "/ref");
    std::filesystem::remove(dir + "/ref/docstore.lock");
    auto [ref, rerr] = Store::Open(dir + "/ref");
    ASSERT_FALSE(rerr) << rerr.Text();
    for (const char* coll : {"plain", "ix"}) ASSERT_FALSE(ref->Find("app", coll, FindRequest()).second);  // read in
    for (int n = 0; n < 40 && failures < 5; ++n) {
      auto [cold, cerr] = Store::Open(dir + "/data");
      ASSERT_FALSE(cerr) << cerr.Text();
      const char* coll = g.Pick(2) ? "ix" : "plain";
      int op = g.Pick(8);
      Value filter = cold_filter();
      std::string f = EncodeDocument(filter);
      std::string what;
      WriteResult r1, r2;
      Error e1, e2;
      if (op == 0) {
        static const char* tops[] = {"a", "b", "c"};
        std::string u = EncodeDocument(Value::Doc({{"$set", Value::Doc({{tops[g.Pick(3)], g.Any(2)}})}}));
        // Upserts only by an _id of its own, so that both sides insert the same document.
        bool multi = g.Pick(2), upsert = g.Pick(3) == 0 && filter.Get("_id").IsNumber();
        e1 = ref->Update("app", coll, f, u, multi, upsert, &r1);
        e2 = cold->Update("app", coll, f, u, multi, upsert, &r2);
        what = "update";
      } else if (op == 1) {
        bool multi = g.Pick(2);
        e1 = ref->Delete("app", coll, f, multi, &r1);
        e2 = cold->Delete("app", coll, f, multi, &r2);
        what = "delete";
      } else if (op == 2) {
        // A new document, or one whose _id is taken.
        std::string doc = EncodeDocument(g.Document(g.Pick(2) ? 3000 + r * 100 + n : g.Pick(170)));
        std::vector<std::string_view> views{doc};
        e1 = ref->Insert("app", coll, views, true, &r1);
        e2 = cold->Insert("app", coll, views, true, &r2);
        what = "insert";
      } else {
        queries(*cold, 1, ref.get(), coll, g.Pick(2));
        continue;
      }
      if (e1.Text() != e2.Text() || r1.matched != r2.matched || r1.modified != r2.modified || r1.deleted != r2.deleted ||
          r1.inserted != r2.inserted || r1.upserted_id.empty() != r2.upserted_id.empty()) {
        ++failures;
        ADD_FAILURE() << what << " on " << coll << " filter " << shell::Typed(filter) << "\n  read in: " << e1.Text() << " matched " << r1.matched << " modified " << r1.modified << " deleted "
                      << r1.deleted << " inserted " << r1.inserted << "\n  on disk: " << e2.Text() << " matched "
                      << r2.matched << " modified " << r2.modified << " deleted " << r2.deleted << " inserted " << r2.inserted;
      }
    }
  }
  {
    // Both sets of files read in whole hold the same documents.
    auto [ref, rerr] = Store::Open(dir + "/ref");
    auto [cold, cerr] = Store::Open(dir + "/data");
    ASSERT_FALSE(rerr || cerr);
    for (int n = 0; n < 100 && failures < 5; ++n)
      for (const char* coll : {"plain", "ix"}) queries(*cold, 1, ref.get(), coll);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace docstore

namespace docstore {
namespace {

// A $group right after the scan (and a leading $match) reads only the fields it names: through
// the store it must answer as the engine does over the whole documents, $$ROOT and $$CURRENT
// included.
TEST(PropertyTest, StoreGroupsAnswerAsOverWholeDocuments) {
  uint64_t seed = Seed() + 4;
  SCOPED_TRACE("seed " + std::to_string(seed - 4) + " (rerun with PXQ_DOCSTORE_SEED=" + std::to_string(seed - 4) + ")");
  char tmpl[] = "/tmp/pxq-docstore-groups-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl;
  {
    auto [store, err] = Store::Open(dir + "/data");
    ASSERT_FALSE(err) << err.Text();
    Gen g(seed);
    std::vector<Value> docs;
    std::vector<std::string> bytes;
    for (int id = 0; id < 120; ++id) {
      docs.push_back(g.Document(id));
      bytes.push_back(EncodeDocument(docs.back()));
    }
    std::vector<std::string_view> views(bytes.begin(), bytes.end());
    ASSERT_FALSE(store->Insert("app", "c", views, true, nullptr));
    static const char* exprs[] = {"$a", "$b", "$c", "$a.x", "$b.x.y", "$$ROOT", "$$CURRENT.c", "$_id"};
    int failures = 0;
    for (int n = 0; n < 300 && failures < 5; ++n) {
      Fields stages;
      if (g.Pick(2)) stages.emplace_back("", Value::Doc({{"$match", g.Filter(1)}}));
      Value key = g.Pick(3) ? Value::String(exprs[g.Pick(8)])
                            : Value::Doc({{"k", Value::String(exprs[g.Pick(8)])}, {"j", Value::String(exprs[g.Pick(8)])}});
      stages.emplace_back("", Value::Doc({{"$group", Value::Doc({{"_id", key},
                                                                {"n", Value::Doc({{"$sum", Value::Int32(1)}})},
                                                                {"f", Value::Doc({{"$first", Value::String(exprs[g.Pick(8)])}})},
                                                                {"s", Value::Doc({{"$addToSet", Value::String(exprs[g.Pick(8)])}})}})}}));
      stages.emplace_back("", Value::Doc({{"$sort", Value::Doc({{"_id", Value::Int32(1)}})}}));
      Value pipeline = Value::Array(stages);
      std::vector<Value> want;
      CollectionReader none = [](const std::string&) { return std::make_pair(std::vector<std::shared_ptr<const Value>>(), Error()); };
      Error werr = RunPipeline(pipeline, docs, none, &want);
      Value as_doc = pipeline;
      as_doc.type = Type::kDocument;
      auto [got, gerr] = store->Aggregate("app", "c", EncodeDocument(as_doc));
      std::string w, o;
      if (werr) w = "error " + werr.Text();
      for (const Value& v : want) w += shell::Typed(v) + "\n";
      if (gerr) o = "error " + gerr.Text();
      for (const auto& b : got) {
        Value v;
        EXPECT_FALSE(DecodeDocument(*b, &v));
        o += shell::Typed(v) + "\n";
      }
      if (w != o) {
        ++failures;
        ADD_FAILURE() << "pipeline " << shell::Typed(pipeline) << "\n  whole documents:\n" << w << "  store:\n" << o;
      }
    }
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace docstore
