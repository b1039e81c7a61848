// Aggregation pipelines: stage compilation and execution.
#include <unordered_map>

#include "docstore/engine.h"

namespace docstore {

namespace {

// A document on its way through the stages, with its text score. $match may update the score,
// $sort and $project read it, and $group and $count start their new rows at 0.
struct Row {
  Value doc;
  double score = 0;
};

// One compiled output field of a $group. Its position in the list is also the position of its
// AccState in every GroupState, so the two lists must stay in step.
struct Accumulator {
  std::string field;
  std::string op;
  std::shared_ptr<const Expression> expr;
  bool plain = false;  // a field path or a constant: evaluating it never fails
};

// One accumulator's state in one group.
struct AccState {
  // Stays missing until a value is stored, which is how $min and $max know that nothing was seen.
  // $push and $addToSet start with an empty array instead.
  Value acc;          // the current value
  // 0 while all numbers were int32, 1 once an int64 came, 2 for any other numeric type; it only
  // grows.
  int kind = 0;       // $sum/$avg numeric kind
  int64_t isum = 0;
  // Runs beside isum from the first number on, so a total is at hand if a double turns up or isum
  // overflows later.
  long double dsum = 0;
  // Turns false at the first overflow of isum and stays so; isum is meaningless from then on.
  bool exact = true;
  // Counts only the numeric values, as the divisor of $avg.
  int64_t count = 0;
  bool seen = false;
};

struct GroupState {
  Value id;
  std::vector<AccState> acc;  // per accumulator
};

// Each name accepted here needs a branch in RunGroup's row loop; without one its slot would stay
// missing and come out as null.
bool IsAccumulator(const std::string& op) {
  return op == "$sum" || op == "$avg" || op == "$min" || op == "$max" || op == "$first" || op == "$last" ||
         op == "$push" || op == "$addToSet";
}

// Reads the argument of $limit (positive) or $skip (not positive). An Error that tests true means
// failure, so callers write !ToCount for success.
Error ToCount(const Value& v, const char* stage, int64_t* out, bool positive) {
  // Whole numbers of any numeric type pass: 3.0 equals its integer form, while 2.5 does not and is
  // refused.
  if (!v.IsNumber() || v.AsDouble() != double(v.AsInt64())) {
    std::string s = stage;
    return Error(s == "$limit" ? 15957 : 15972, "the " + std::string(s == "$limit" ? "limit" : "skip") + " must be specified as a number");
  }
  *out = v.AsInt64();
  // *out is already set when a range check fails, so a caller must not use it after an error.
  if (positive && *out <= 0) return Error(15958, "the limit must be positive");
  if (!positive && *out < 0) return Error(15956, "the skip must be non-negative");
  return Error();
}

// A value at a dotted path through sub-documents only (as $unwind reads it).
const Value& PlainPath(const Value& doc, const Path& p) {
  // Static because a reference to it is returned and must outlive the call.
  static const Value missing;
  const Value* v = &doc;
  for (const std::string& k : p) {
    // Arrays are not entered: for {a: [{b: 1}]} the path a.b is missing.
    if (!v->IsDoc()) return missing;
    v = &v->Get(k);
  }
  // The reference points into doc's own data, so it holds only as long as that data is neither
  // changed nor freed.
  return *v;
}

// Writes v at p[k...], creating sub-documents on the way. The caller must own doc's field list
// (see ShallowCopy), and p must hold at least one name.
void SetPlainPath(Value* doc, const Path& p, size_t k, Value v) {
  if (k + 1 == p.size()) {
    doc->Set(p[k], std::move(v));
    return;
  }
  Value child = doc->Get(p[k]);
  // The child's field list is copied before the write, since other rows may share it. A child that
  // is no document gives way to an empty one: setting a.b in {a: 5} yields {a: {b: v}}.
  child = child.IsDoc() ? Value::Doc(child.Items()) : Value::Doc();
  SetPlainPath(&child, p, k + 1, std::move(v));
  doc->Set(p[k], std::move(child));
}

// Gives the copy its own top-level field list; the values below are still shared, so deeper writes
// must copy level by level as SetPlainPath does.
Value ShallowCopy(const Value& doc) { return Value::Doc(doc.Items()); }

// Compiles the definition, folds each row into its group's states, then turns the groups into
// rows. Groups come out in the order their first row came in. With no rows only the definition is
// checked, which the dry run relies on.
Error RunGroup(const Value& def, std::vector<Row>& rows) {
  if (!def.IsDoc()) return Error(15947, "a group's fields must be specified in an object");
  std::shared_ptr<const Expression> id_expr;
  std::vector<Accumulator> accs;
  bool have_id = false;
  for (const Field& f : def.Items()) {
    if (f.first == "_id") {
      auto [x, err] = Expression::Compile(f.second);
      if (err) return err;
      id_expr = x;
      have_id = true;
      continue;
    }
    if (f.first.find('.') != std::string::npos) return Error(40235, "The field name '" + f.first + "' cannot contain '.'");
    if (!f.second.IsDoc() || f.second.Items().size() != 1)
      return Error(40234, "The field '" + f.first + "' must be an accumulator object");
    const std::string& op = f.second.Items()[0].first;
    if (!IsAccumulator(op)) return Error(15952, "unknown group operator '" + op + "'");
    auto [x, err] = Expression::Compile(f.second.Items()[0].second);
    if (err) return err;
    // Arrays are not plain, as they can hold nested expressions whose evaluation may fail.
    const Value& arg = f.second.Items()[0].second;
    accs.push_back({f.first, op, x, !arg.IsDoc() && !arg.IsArray()});
  }
  if (!have_id) return Error(15955, "a group definition must include an _id");
  std::unordered_map<std::string, size_t> index;
  std::vector<GroupState> groups;
  // Room for as many groups as rows, up to a bound: no rehash or move on the way there.
  const size_t room = std::min<size_t>(rows.size(), size_t{1} << 16);
  // The map holds positions in groups, not pointers, because the vector may still move its
  // elements once there are more than 65536 groups.
  index.reserve(room);
  groups.reserve(room);
  size_t na = accs.size();
  for (const Row& r : rows) {
    Value id;
    if (Error e = id_expr->Eval(r.doc, &id)) return e;
    // Must come before the key is built, so that documents without the id value fall into the same
    // group as those with null.
    if (id.IsMissing()) id = Value::Null();
    std::string key = IndexKey(id);
    auto it = index.find(key);
    size_t g;
    if (it == index.end()) {
      g = groups.size();
      index.emplace(std::move(key), g);
      GroupState st;
      st.id = std::move(id);
      st.acc.resize(na);
      // Made up front, so a group in which every value was missing yields [] and not null.
      for (size_t k = 0; k < na; ++k)
        if (accs[k].op == "$push" || accs[k].op == "$addToSet") st.acc[k].acc = Value::Array();
      groups.push_back(std::move(st));
    } else {
      g = it->second;
    }
    // Taken only after the push_back above, which may move the vector's elements.
    GroupState& st = groups[g];
    for (size_t k = 0; k < na; ++k) {
      const std::string& op = accs[k].op;
      AccState& slot = st.acc[k];
      // A group's $first is fixed by its first document; a later one's value is not needed, and a
      // field path or constant cannot fail, so it is not evaluated.
      if (slot.seen && accs[k].plain && op == "$first") continue;
      Value v;
      if (Error e = accs[k].expr->Eval(r.doc, &v)) return e;
      if (op == "$sum" || op == "$avg") {
        // Non-numeric values, arrays included, are ignored and not counted: $avg over 4, "x" and 8
        // has dsum 12 and count 2, giving 6.
        auto add = [&](const Value& x) {
          if (!x.IsNumber()) return;
          int nk = x.type == Type::kInt32 ? 0 : x.type == Type::kInt64 ? 1 : 2;
          slot.kind = std::max(slot.kind, nk);
          // On overflow the builtin stores the wrapped sum and returns true. With isum at
          // INT64_MAX, adding 1 clears exact, and the $sum is then taken from dsum.
          if (nk < 2 && __builtin_add_overflow(slot.isum, x.i, &slot.isum)) slot.exact = false;
          slot.dsum += (long double)x.AsDouble();
          ++slot.count;
        };
        add(v);
      } else if (op == "$min" || op == "$max") {
        // Null and missing never take part, so null cannot become the minimum.
        if (v.IsNullish()) continue;
        // The comparison is strict, so among equal values the earliest stays.
        if (slot.acc.IsMissing() || (op == "$min" ? Compare(v, slot.acc) < 0 : Compare(v, slot.acc) > 0)) slot.acc = v;
      } else if (op == "$first") {
        // A first document without the value fixes the result as null; seen keeps later documents
        // from replacing it.
        if (!slot.seen) slot.acc = v.IsMissing() ? Value::Null() : v;
        slot.seen = true;
      } else if (op == "$last") {
        slot.acc = v.IsMissing() ? Value::Null() : v;
      } else if (op == "$push") {
        // Array elements are fields with an empty name. Null is pushed, missing is not.
        if (!v.IsMissing()) slot.acc.kids->emplace_back(std::string(), std::move(v));
      } else if (op == "$addToSet") {
        if (v.IsMissing()) continue;
        bool dup = false;
        // Compares with every element kept so far, so the cost per row grows with the number of
        // distinct values. The first of equal values stays, in arrival order.
        for (const Field& e : slot.acc.Items())
          if (Equal(e.second, v)) dup = true;
        if (!dup) slot.acc.kids->emplace_back(std::string(), std::move(v));
      }
    }
  }
  std::vector<Row> out;
  out.reserve(groups.size());
  for (GroupState& st : groups) {
    Value doc = Value::Doc();
    doc.kids->reserve(na + 1);
    // Appended directly, with _id first and the accumulators after it in the order of the
    // definition.
    doc.kids->emplace_back("_id", std::move(st.id));
    for (size_t k = 0; k < na; ++k) {
      const std::string& op = accs[k].op;
      const AccState& slot = st.acc[k];
      Value v;
      if (op == "$sum") {
        // The result type follows the inputs. Two int32 values of 2000000000 add up to 4000000000,
        // beyond INT32_MAX, and come out as int64; one double makes the result a double. A group
        // without any number gives int32 0.
        if (slot.kind == 2 || !slot.exact) {
          v = Value::Double(double(slot.dsum));
        } else if (slot.kind == 0 && slot.isum >= INT32_MIN && slot.isum <= INT32_MAX) {
          v = Value::Int32(int32_t(slot.isum));
        } else {
          v = Value::Int64(slot.isum);
        }
      } else if (op == "$avg") {
        // Always a double, so 1 and 2 give 1.5; without a number there is nothing to divide by and
        // the result is null.
        v = slot.count ? Value::Double(double(slot.dsum / slot.count)) : Value::Null();
      } else if (op == "$min" || op == "$max") {
        v = slot.acc.IsMissing() ? Value::Null() : slot.acc;
      } else {
        v = slot.acc.IsMissing() ? Value::Null() : slot.acc;
      }
      doc.kids->emplace_back(accs[k].field, std::move(v));
    }
    // The score is reset because a group's document stands for many source rows.
    out.push_back({std::move(doc), 0});
  }
  rows = std::move(out);
  return Error();
}

// Replaces each row by one row per array element. The definition is a path string or an object
// with options, and it is checked in full before the first row is read.
Error RunUnwind(const Value& def, std::vector<Row>& rows) {
  std::string path, index_field;
  bool preserve = false;
  if (def.IsString()) {
    path = def.s;
  } else if (def.IsDoc()) {
    for (const Field& f : def.Items()) {
      if (f.first == "path") {
        if (!f.second.IsString()) return Error(28808, "expected a string as the path for $unwind stage, got " + TypeNameOf(f.second));
        path = f.second.s;
      } else if (f.first == "includeArrayIndex") {
        if (!f.second.IsString() || f.second.s.empty() || f.second.s[0] == '$')
          return Error(28822, "includeArrayIndex option to $unwind stage should be a non-empty string not starting with '$'");
        index_field = f.second.s;
      } else if (f.first == "preserveNullAndEmptyArrays") {
        if (f.second.type != Type::kBool) return Error(28809, "expected a boolean for the preserveNullAndEmptyArrays option to $unwind stage");
        preserve = f.second.b;
      } else {
        return Error(28811, "unrecognized option to $unwind stage: " + f.first);
      }
    }
    if (path.empty()) return Error(28812, "no path specified to $unwind stage");
  } else {
    return Error(15981, "expected either a string or an object as definition for $unwind stage, got " + TypeNameOf(def));
  }
  // Reached by both forms: an empty string definition fails here, an object without a path already
  // failed above.
  if (path.empty() || path[0] != '$')
    return Error(28818, "path option to $unwind stage should be prefixed with a '$': " + path);
  Path p = SplitPath(path.substr(1));
  // An empty ip means that no index field was asked for.
  Path ip = index_field.empty() ? Path() : SplitPath(index_field);
  std::vector<Row> out;
  out.reserve(rows.size());
  for (Row& r : rows) {
    // v points into r.doc, so r.doc must stay untouched while v is in use; all changes go to
    // copies.
    const Value& v = PlainPath(r.doc, p);
    if (v.IsArray() && !v.Items().empty()) {
      Value arr = v;  // keeps the elements alive while copies are made
      int64_t idx = 0;
      for (const Field& e : arr.Items()) {
        // Every element needs a copy of its own, since the paths are written in place. With index
        // field i, {a: [7, 8]} becomes {a: 7, i: 0} and {a: 8, i: 1}.
        Value d = ShallowCopy(r.doc);
        SetPlainPath(&d, p, 0, e.second);
        // Written after the element, so the index wins if both paths are the same.
        if (!ip.empty()) SetPlainPath(&d, ip, 0, Value::Int64(idx));
        ++idx;
        out.push_back({std::move(d), r.score});
      }
    } else if (v.IsArray() || v.IsNullish()) {
      if (!preserve) continue;
      Value d = r.doc;
      // Only a document that will be written to gets its own field list; otherwise d goes on
      // sharing the data of r.doc.
      if (v.IsArray() || !ip.empty()) {
        d = ShallowCopy(r.doc);
        // An empty array is dropped from the preserved document; null stays.
        if (v.IsArray()) SetPlainPath(&d, p, 0, Value());
        // No element was taken, so the index field is null rather than 0.
        if (!ip.empty()) SetPlainPath(&d, ip, 0, Value::Null());
      }
      out.push_back({std::move(d), r.score});
    } else {
      // A value that is neither an array nor null passes through as a single row, whatever
      // preserve says, with a null index.
      Value d = r.doc;
      if (!ip.empty()) {
        d = ShallowCopy(r.doc);
        SetPlainPath(&d, ip, 0, Value::Null());
      }
      out.push_back({std::move(d), r.score});
    }
  }
  rows = std::move(out);
  return Error();
}

// A hash join: the foreign collection is read once and indexed by key, then each row looks up its
// own keys and gets the matches as an array field.
Error RunLookup(const Value& def, std::vector<Row>& rows, const CollectionReader& reader) {
  if (!def.IsDoc()) return Error(kFailedToParse, "the $lookup definition must be an Object");
  std::string from, local, foreign, as;
  for (const Field& f : def.Items()) {
    if (f.first == "pipeline" || f.first == "let")
      return Error(kFailedToParse, "$lookup with '" + f.first + "' is not supported by this store");
    // Unknown names must be refused before the assignment below, whose last choice, as, takes
    // whatever name is left.
    if (f.first != "from" && f.first != "localField" && f.first != "foreignField" && f.first != "as")
      return Error(kFailedToParse, "unknown argument to $lookup: " + f.first);
    if (!f.second.IsString()) return Error(kFailedToParse, "arguments to $lookup must be strings, " + f.first + ": " + ToText(f.second) + " is type " + TypeNameOf(f.second));
    (f.first == "from" ? from : f.first == "localField" ? local : f.first == "foreignField" ? foreign : as) = f.second.s;
  }
  if (from.empty() || local.empty() || foreign.empty() || as.empty())
    return Error(kFailedToParse, "$lookup requires 'from', 'localField', 'foreignField' and 'as'");
  auto [docs, err] = reader(from);
  if (err) return err;
  Path lp = SplitPath(local), fp = SplitPath(foreign), ap = SplitPath(as);
  // Foreign documents by every value their foreign field holds (array elements included).
  std::unordered_map<std::string, std::vector<size_t>> by_key;
  for (size_t n = 0; n < docs.size(); ++n) {
    std::vector<const Value*> cands;
    CollectPath(*docs[n], fp, 0, &cands);
    std::vector<std::string> keys;
    for (const Value* c : cands) {
      // An array is entered both whole and by element: a foreign [1, 2] is found under the keys of
      // [1, 2], 1 and 2.
      keys.push_back(IndexKey(*c));
      if (c->IsArray())
        for (const Field& e : c->Items()) keys.push_back(IndexKey(e.second));
    }
    // Removing repeats keeps a document with [1, 1] from being listed twice under one key.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    for (auto& k : keys) by_key[k].push_back(n);
  }
  for (Row& r : rows) {
    // The local values are those present at the path, an array giving its elements; a document
    // without any (the field missing, an empty array, array elements without the field) joins
    // as null: with the foreign documents whose field is null or missing.
    std::vector<const Value*> cands;
    // The candidates point into r.doc, so their keys must be taken before r.doc is replaced at the
    // end of the loop.
    CollectPath(r.doc, lp, 0, &cands);
    std::vector<std::string> keys;
    for (const Value* c : cands) {
      if (c->IsArray()) {
        // Unlike on the foreign side, a local array's own key is not looked up, just those of its
        // elements.
        for (const Field& e : c->Items()) keys.push_back(IndexKey(e.second));
      } else if (!c->IsMissing()) {
        keys.push_back(IndexKey(*c));
      }
    }
    if (keys.empty()) keys.push_back(IndexKey(Value::Null()));
    std::vector<size_t> hits;
    for (auto& k : keys) {
      auto it = by_key.find(k);
      if (it != by_key.end()) hits.insert(hits.end(), it->second.begin(), it->second.end());
    }
    // A foreign document can be reached by several keys, as when both sides hold [1, 2]. Sorting
    // and removing repeats joins it once and restores the order in which the reader gave the
    // documents.
    std::sort(hits.begin(), hits.end());
    hits.erase(std::unique(hits.begin(), hits.end()), hits.end());
    // A row without matches still gets the field, as an empty array.
    Value arr = Value::Array();
    for (size_t h : hits) arr.kids->emplace_back(std::string(), *docs[h]);
    Value d = ShallowCopy(r.doc);
    SetPlainPath(&d, ap, 0, std::move(arr));
    r.doc = std::move(d);
  }
  return Error();
}

// keep: for a $sort, the rows the stages after it let through (ReadSortedHead; 0 for every row).
Error RunStage(const Field& stage, std::vector<Row>& rows, const CollectionReader& reader, bool first, bool dry,
               size_t keep = 0) {
  // Each branch checks its definition before it looks at dry, so a dry run finds faulty
  // definitions without touching rows. Errors that depend on a document's values can only show up
  // in a real run.
  const std::string& name = stage.first;
  const Value& def = stage.second;
  if (name == "$match") {
    if (!def.IsDoc()) return Error(15959, "the match filter must be an expression in an object");
    auto [m, err] = Matcher::Compile(def);
    if (err) return err;
    if (m->HasText() && !first) return Error(17313, "$match with $text is only allowed as the first pipeline stage");
    if (dry) return Error();
    // An empty filter keeps every row as it is.
    if (def.Items().empty()) return Error();
    // The kept rows move to the front, in their order.
    size_t kept = 0;
    // kept never exceeds k, so a move never overwrites a row still to be tested. The score goes in
    // with its present value, which stands unless Matches changes it.
    for (size_t k = 0; k < rows.size(); ++k) {
      double score = rows[k].score;
      if (!m->Matches(rows[k].doc, &score)) continue;
      // Skips moving a document onto itself; the score is stored either way, as it may have
      // changed.
      if (kept != k) rows[kept].doc = std::move(rows[k].doc);
      rows[kept].score = score;
      ++kept;
    }
    rows.resize(kept);
    return Error();
  }
  if (name == "$project" || name == "$addFields" || name == "$set" || name == "$unset") {
    Value s = def;
    Projection::Mode mode = name == "$project" ? Projection::Mode::kProject : Projection::Mode::kAddFields;
    if (name == "$unset") {
      // $unset becomes an exclusion: ["a", "b"] turns into {a: 0, b: 0}. A new document is needed
      // here, since s so far shares its data with the definition.
      s = Value::Doc();
      if (def.IsString()) {
        s.Set(def.s, Value::Int32(0));
      } else if (def.IsArray() && !def.Items().empty()) {
        for (const Field& f : def.Items()) {
          if (!f.second.IsString()) return Error(31120, "$unset definition must be a string or an array containing only string values");
          s.Set(f.second.s, Value::Int32(0));
        }
      } else {
        return Error(31002, "$unset definition must be a string or an array with at least one field");
      }
      // In kAddFields mode the zeros would be stored as constants instead of removing the fields.
      mode = Projection::Mode::kProject;
    } else if (!def.IsDoc()) {
      return Error(kFailedToParse, name + " definition must be an object");
    }
    auto [p, err] = Projection::Compile(s, mode);
    if (err) return err;
    if (dry) return Error();
    for (Row& r : rows) {
      Value out;
      if (Error e = p->Apply(r.doc, r.score, &out)) return e;
      r.doc = std::move(out);
    }
    return Error();
  }
  if (name == "$group") {
    // The definition checks sit inside RunGroup, so the dry run calls it with no rows. $unwind and
    // $lookup do the same.
    if (dry) {
      std::vector<Row> none;
      return RunGroup(def, none);
    }
    return RunGroup(def, rows);
  }
  if (name == "$sort") {
    if (!def.IsDoc()) return Error(15973, "the $sort key definition must be an object");
    auto [s, err] = SortOrder::Compile(def, true);
    if (err) return err;
    if (dry) return Error();
    // keep only limits the sorting work; the $skip and $limit that follow still run as stages of
    // their own.
    s.Sort<Row>(rows, [](const Row& r) -> const Value& { return r.doc; }, [](const Row& r) { return r.score; }, keep);
    return Error();
  }
  if (name == "$skip" || name == "$limit") {
    int64_t n = 0;
    if (Error e = ToCount(def, name.c_str(), &n, name == "$limit")) return e;
    if (dry) return Error();
    if (name == "$skip") {
      // Skipping 5 of 3 rows leaves none; the test also keeps the iterator below within the
      // vector. ToCount has ruled out negative numbers, so the cast is sound.
      if (size_t(n) >= rows.size()) {
        rows.clear();
      } else {
        rows.erase(rows.begin(), rows.begin() + n);
      }
    } else if (size_t(n) < rows.size()) {
      rows.resize(size_t(n));
    }
    return Error();
  }
  if (name == "$unwind") {
    if (dry) {
      std::vector<Row> none;
      return RunUnwind(def, none);
    }
    return RunUnwind(def, rows);
  }
  if (name == "$lookup") {
    if (dry) {
      std::vector<Row> none;
      // Stands in for the real reader, which is null when called through CheckPipeline, and
      // returns no documents and no error.
      return RunLookup(def, none, [](const std::string&) {
        return std::pair<std::vector<std::shared_ptr<const Value>>, Error>{};
      });
    }
    return RunLookup(def, rows, reader);
  }
  if (name == "$count") {
    if (!def.IsString() || def.s.empty()) return Error(40156, "the count field must be a non-empty string");
    if (def.s[0] == '$') return Error(40158, "the count field cannot be a $-prefixed path");
    if (def.s.find('.') != std::string::npos) return Error(40160, "the count field cannot contain '.'");
    if (dry) return Error();
    size_t n = rows.size();
    rows.clear();
    // With no input rows the stage yields no document at all, not a count of 0.
    if (n) rows.push_back({Value::Doc({{def.s, Value::Integer(int64_t(n))}}), 0});
    return Error();
  }
  if (name == "$replaceRoot") {
    if (!def.IsDoc() || def.Get("newRoot").IsMissing()) return Error(40231, "no newRoot specified for the $replaceRoot stage");
    auto [x, err] = Expression::Compile(def.Get("newRoot"));
    if (err) return err;
    if (dry) return Error();
    for (Row& r : rows) {
      Value v;
      if (Error e = x->Eval(r.doc, &v)) return e;
      // Only documents can travel between stages, so any other value, missing included, ends the
      // run.
      if (!v.IsDoc()) return Error(40228, "'newRoot' expression must evaluate to an object, but resulting value was: " + ToText(v));
      r.doc = std::move(v);
    }
    return Error();
  }
  return Error(kLocation40324, "Unrecognized pipeline stage name: '" + name + "'");
}

// Passes the same row list through the stages in order and stops at the first error, when rows may
// be left half processed.
Error Walk(const Value& pipeline, std::vector<Row>* rows, const CollectionReader& reader, bool dry) {
  if (!pipeline.IsArray()) return Error(14, "'pipeline' option must be specified as an array");
  bool first = true;
  const Fields& stages = pipeline.Items();
  for (size_t i = 0; i < stages.size(); ++i) {
    const Field& st = stages[i];
    if (!st.second.IsDoc() || st.second.Items().size() != 1)
      return Error(kLocation40323, "A pipeline stage definition object must contain exactly one field.");
    // A $sort followed by a $limit (or by a $skip and a $limit) keeps only what they let through.
    size_t keep = 0;
    if (!dry && st.second.Items()[0].first == "$sort") {
      SortedHead head;
      // The window covers the $sort and at most two stages after it. With 5 stages and the $sort
      // at 3, end is min(5, 6) = 5.
      const size_t end = std::min(stages.size(), i + 3);
      if (ReadSortedHead(Value::Array(Fields(stages.begin() + std::ptrdiff_t(i), stages.begin() + std::ptrdiff_t(end))), &head))
        keep = head.want;
    }
    if (Error e = RunStage(st.second.Items()[0], *rows, reader, first, dry, keep)) return e;
    first = false;
  }
  return Error();
}

}  // namespace

// The null reader is never called, because a dry $lookup brings its own.
Error CheckPipeline(const Value& pipeline) {
  std::vector<Row> none;
  return Walk(pipeline, &none, nullptr, true);
}

// Recognises a group that merely counts, such as {$group: {_id: null, n: {$sum: 1}}}. False says
// nothing about whether the stage is valid, only that it has another shape; the outputs are then
// left as they were.
bool ReadCountingGroup(const Value& stage, std::string* field, bool* wide) {
  if (!stage.IsDoc() || stage.Items().size() != 1 || stage.Items()[0].first != "$group") return false;
  const Value& def = stage.Items()[0].second;
  if (!def.IsDoc() || def.Items().size() != 2 || def.Items()[0].first != "_id" || def.Items()[0].second.type != Type::kNull)
    return false;
  const Field& acc = def.Items()[1];
  if (acc.first.empty() || acc.first.find('.') != std::string::npos || !acc.second.IsDoc() || acc.second.Items().size() != 1)
    return false;
  const Field& sum = acc.second.Items()[0];
  // Only the integer 1 counts, not 1.0, whose sum would be a double. An int64 1 sets wide,
  // matching RunGroup, where such a sum stays int64.
  if (sum.first != "$sum" || (sum.second.type != Type::kInt32 && sum.second.type != Type::kInt64) || sum.second.i != 1)
    return false;
  *field = acc.first;
  *wide = sum.second.type == Type::kInt64;
  return true;
}

// Recognises a leading $sort with $limit, $limit and $skip, or $skip and $limit. want is how many
// sorted rows are needed, from how many of those to drop, next the first stage not covered. When
// it returns false, out is unchanged. pipeline must be an array.
bool ReadSortedHead(const Value& pipeline, SortedHead* out) {
  const Fields& stages = pipeline.Items();
  // Gives the argument of stage k if it exists, is well formed and has this name, otherwise null.
  auto stage = [&](size_t k, const char* name) -> const Value* {
    if (k >= stages.size()) return nullptr;
    const Value& st = stages[k].second;
    if (!st.IsDoc() || st.Items().size() != 1 || st.Items()[0].first != name) return nullptr;
    return &st.Items()[0].second;
  };
  const Value* sort = stage(0, "$sort");
  if (!sort || !sort->IsDoc()) return false;
  int64_t skip = 0, limit = 0;
  const Value* a = stage(1, "$limit");
  // A valid limit is at least 1, so want is never 0, the value that RunStage reads as keeping
  // every row.
  if (a && !ToCount(*a, "$limit", &limit, true)) {
    out->want = size_t(limit);
    out->from = 0;
    out->next = 2;
    // With limit 10 and skip 3, want is 10 and from is 3, leaving 7 rows; a skip of 20 is cut to
    // 10, leaving none. An invalid $skip is not covered, so next stays 2.
    if (const Value* b = stage(2, "$skip"); b && !ToCount(*b, "$skip", &skip, false)) {
      out->from = std::min(size_t(skip), out->want);
      out->next = 3;
    }
  } else if (const Value* s = stage(1, "$skip"); s && !ToCount(*s, "$skip", &skip, false)) {
    const Value* l = stage(2, "$limit");
    // A $skip without a valid $limit needs every sorted row, so there is no head to speak of.
    if (!l || ToCount(*l, "$limit", &limit, true)) return false;
    // Skip 5 and limit 10 need the first 15 rows. A sum too large for size_t becomes SIZE_MAX
    // instead of wrapping to a small number.
    if (__builtin_add_overflow(size_t(skip), size_t(limit), &out->want)) out->want = SIZE_MAX;
    out->from = std::min(size_t(skip), out->want);
    out->next = 3;
  } else {
    return false;
  }
  out->sort = *sort;
  return true;
}

// Takes over the input documents and starts each with score 0. out is replaced only after every
// stage succeeded, so on an error it keeps its old content.
Error RunPipeline(const Value& pipeline, std::vector<Value> input, const CollectionReader& reader, std::vector<Value>* out) {
  std::vector<Row> rows;
  rows.reserve(input.size());
  for (Value& v : input) rows.push_back({std::move(v), 0});
  if (Error e = Walk(pipeline, &rows, reader, false)) return e;
  out->clear();
  out->reserve(rows.size());
  for (Row& r : rows) out->push_back(std::move(r.doc));
  return Error();
}

}  // namespace docstore
