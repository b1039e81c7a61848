// Update documents: operator updates and replacements.
#include <algorithm>
#include <cmath>
#include <string_view>

#include "docstore/engine.h"

namespace docstore {

// One field of one operator, so {$set: {a: 1, b: 2}} becomes two of them. Compile fills it in and
// Apply only reads it. Which members count depends on name: arg serves $set, $setOnInsert, $inc
// and an equality $pull, while each and the position, slice and sort members serve the array
// operators.
struct Update::Op {
  std::string name;
  std::string dotted;
  Path path;
  Value arg;
  std::vector<Value> each;  // $push/$addToSet values
  // The has_ flags are separate because zero is a meaningful value: $position 0 inserts at the
  // front and $slice 0 empties the array.
  bool has_position = false;
  int64_t position = 0;
  bool has_slice = false;
  int64_t slice = 0;
  bool has_sort = false;
  Value sort_value;
  SortOrder sort;  // when sort_value is a document
  std::shared_ptr<const Matcher> pull;  // $pull condition
  bool pull_wrapped = false;            // the condition is on {"v": element}
};

namespace {

// At most nine digits, so the std::stoul calls that follow this test cannot overflow. Leading
// zeros are accepted: "007" names element 7.
bool IsIndex(const std::string& s) {
  if (s.empty() || s.size() > 9) return false;
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Looks at the first name only. Compile checks the remaining names of an update itself.
bool IsOperatorDoc(const Value& v) {
  return v.IsDoc() && !v.Items().empty() && !v.Items()[0].first.empty() && v.Items()[0].first[0] == '$';
}

// Names a document in an error message by its _id alone, which keeps the message short however
// large the document is.
std::string DocText(const Value& doc) {
  const Value& id = doc.Get("_id");
  return id.IsMissing() ? std::string("{}") : "{_id: " + ToText(id) + "}";
}

// Finds the value at a concrete path; null when absent.
Value* Find(Value* v, const Path& p, size_t k) {
  // The path is used up, so v is the value it names. An empty path therefore gives the starting
  // value itself, as when $unset or "$[]" looks up a prefix.
  if (k == p.size()) return v;
  if (v->IsDoc()) {
    for (Field& f : *v->kids)
      if (f.first == p[k]) return Find(&f.second, p, k + 1);
    return nullptr;
  }
  // Digits are an index only on an array; on a document the branch above has already taken them as
  // a field name. Any other name on an array finds nothing: the elements are not searched for it.
  if (v->IsArray() && IsIndex(p[k])) {
    size_t idx = std::stoul(p[k]);
    if (idx < v->kids->size()) return Find(&(*v->kids)[idx].second, p, k + 1);
  }
  return nullptr;
}

// The slot at a concrete path, created (with documents on the way) when absent.
Error Slot(Value* v, const Path& p, Value** out) {
  // On {}, the path a.b.c makes a and b as empty documents and c as a missing value for the
  // operator to fill. What was made on the way stays in place if a later part fails. The starting
  // value must be a document: the array error below reads p[k - 1], which needs k to be at least
  // 1.
  Value* cur = v;
  for (size_t k = 0; k < p.size(); ++k) {
    const std::string& c = p[k];
    Value* next = nullptr;
    if (cur->IsDoc()) {
      if (!cur->kids) cur->kids = std::make_shared<Fields>();
      for (Field& f : *cur->kids)
        if (f.first == c) next = &f.second;
      if (!next) {
        cur->kids->emplace_back(c, k + 1 == p.size() ? Value() : Value::Doc());
        // Taken after the append, because growing the vector may move its elements.
        next = &cur->kids->back().second;
      }
    } else if (cur->IsArray()) {
      if (!IsIndex(c))
        return Error(kPathNotViable, "Cannot create field '" + c + "' in element {" + p[k - 1] + ": " + ToText(*cur) + "}");
      // Past the end, the array grows with nulls up to the new element, which is made here: a
      // document on the way, otherwise missing until the operator writes it. An element that
      // exists (null included) is never replaced on the way.
      size_t idx = std::stoul(c);
      while (cur->kids->size() < idx) cur->kids->emplace_back(std::string(), Value::Null());
      // For index 3 in [1], the loop above has made [1, null, null] and this adds element 3. When
      // the element already exists, the size is above idx and nothing is added.
      if (cur->kids->size() == idx) cur->kids->emplace_back(std::string(), k + 1 == p.size() ? Value() : Value::Doc());
      next = &(*cur->kids)[idx].second;
    } else {
      // A scalar or null in the middle of the path is an error, not something to overwrite:
      // setting a.b on {a: null} fails here.
      return Error(kPathNotViable, "Cannot create field '" + c + "' in element {" + (k ? p[k - 1] : std::string()) + ": " +
                                       ToText(*cur) + "}");
    }
    // A missing value cannot hold the next part of the path, so it becomes an empty document
    // first. Null is not missing and fails on the next turn.
    if (k + 1 < p.size() && next->IsMissing()) *next = Value::Doc();
    cur = next;
  }
  *out = cur;
  return Error();
}

// Expands "$" (the element the query matched in original, the document before the update) and
// "$[]" (every element of doc) into concrete paths.
Error Concrete(const Path& p, const Value& doc, const Value& original, const Matcher* query, bool inserting,
               std::vector<Path>* out) {
  // Each entry is a concrete prefix of the path, grown by one part per turn; "$[]" multiplies the
  // entries. With two elements in grades, grades.$[].x goes from [grades] to [grades.0, grades.1]
  // and then [grades.0.x, grades.1.x].
  std::vector<Path> work{Path()};
  for (size_t k = 0; k < p.size(); ++k) {
    std::vector<Path> next;
    for (Path& w : work) {
      if (p[k] == "$") {
        if (inserting || !query) return Error(kBadValue, "The positional operator did not find the match needed from the query.");
        // The index is looked up for the array at the concrete prefix w, in the document as the
        // query saw it.
        int idx = query->MatchedIndex(original, w);
        if (idx < 0) return Error(kBadValue, "The positional operator did not find the match needed from the query.");
        Path x = w;
        x.push_back(std::to_string(idx));
        next.push_back(std::move(x));
      } else if (p[k] == "$[]") {
        // Find takes a pointer to a non-const value, hence the copy; it is only read here.
        Value copy = doc;
        Value* arr = Find(&copy, w, 0);
        if (!arr || !arr->IsArray()) {
          return Error(kBadValue, "The path '" + (w.empty() ? std::string() : w.back()) +
                                      "' must exist in the document in order to apply array updates.");
        }
        // An empty array yields no paths at all, so the operator then does nothing and reports no
        // error.
        for (size_t i = 0; i < arr->Items().size(); ++i) {
          Path x = w;
          x.push_back(std::to_string(i));
          next.push_back(std::move(x));
        }
      } else {
        // w may be moved from, as the whole work list is replaced at the end of this turn.
        w.push_back(p[k]);
        next.push_back(std::move(w));
      }
    }
    work = std::move(next);
  }
  *out = std::move(work);
  return Error();
}

// The order in which an update applies its fields: path part by path part, names in the byte order
// of their text and two names made of digits only in the order of their numbers (a.2 before a.10),
// so that the same update gives the same document and the same error whatever order it was written in.
bool NameBefore(std::string_view a, std::string_view b) {
  auto digits = [](std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (digits(a) && digits(b)) {
    // Leading zeros are skipped, so the longer remainder is the larger number, whatever its
    // length, with no conversion that could overflow. A name of zeros only leaves an empty
    // remainder.
    size_t za = std::min(a.find_first_not_of('0'), a.size()), zb = std::min(b.find_first_not_of('0'), b.size());
    std::string_view na = a.substr(za), nb = b.substr(zb);
    if (na.size() != nb.size()) return na.size() < nb.size();
    if (na != nb) return na < nb;
  }
  // Also reached by digit names of equal number, such as "02" and "2", which then still have a
  // fixed order.
  return a < b;
}

// The first differing part decides: a.2 comes before a.10 and a.z before b. When one path is the
// start of the other, the shorter comes first.
bool PathBefore(const Path& a, const Path& b) {
  for (size_t k = 0; k < a.size() && k < b.size(); ++k)
    if (a[k] != b[k]) return NameBefore(a[k], b[k]);
  return a.size() < b.size();
}

// Two int32 values stay int32 while the sum fits and widen otherwise: 2147483647 + 1 gives the
// int64 2147483648. An int64 on either side gives an int64 even for a small sum, and any other mix
// gives a double.
Value AddNumbers(const Value& a, const Value& b) {
  bool ai = a.type == Type::kInt32 || a.type == Type::kInt64;
  bool bi = b.type == Type::kInt32 || b.type == Type::kInt64;
  if (ai && bi) {
    int64_t r = a.i + b.i;  // the caller refuses an int64 overflow
    if (a.type == Type::kInt32 && b.type == Type::kInt32 && r >= INT32_MIN && r <= INT32_MAX) return Value::Int32(int32_t(r));
    return Value::Int64(r);
  }
  return Value::Double(a.AsDouble() + b.AsDouble());
}

}  // namespace

// The constructor and destructor are defined here, where Op is a complete type; the class holds a
// list of them.
Update::Update() = default;
Update::~Update() = default;

// Does the checks that need no document, so Apply can rely on them: known operators, no empty path
// parts, numeric $inc arguments, a valid $sort. Exactly one half of the result is meaningful: on
// an error the pointer is null.
std::pair<std::shared_ptr<const Update>, Error> Update::Compile(const Value& def, bool replacement) {
  auto u = std::make_shared<Update>();
  if (!def.IsDoc()) return {nullptr, Error(kFailedToParse, "update must be an object")};
  if (replacement) {
    // Only the top-level names are looked at here.
    for (const Field& f : def.Items())
      if (!f.first.empty() && f.first[0] == '$')
        return {nullptr, Error(52, "The dollar ($) prefixed field '" + f.first + "' in '" + f.first + "' is not valid for storage.")};
    u->replacement_ = true;
    u->replacement_doc_ = def;
    return {u, Error()};
  }
  // An empty document is refused as well. This sees just the first name; a later one without a
  // dollar, as in {$set: {a: 1}, b: 2}, is refused in the loop.
  if (def.Items().empty() || !IsOperatorDoc(def)) return {nullptr, Error(kFailedToParse, "Update document requires atomic operators")};
  std::vector<std::string> seen;
  for (const Field& group : def.Items()) {
    const std::string& name = group.first;
    if (name.empty() || name[0] != '$')
      return {nullptr, Error(kFailedToParse, "Unknown modifier: " + name + ". Expected a valid update modifier or pipeline-style update specified as an array")};
    // Apply has a branch for each of these names and no final else, so a name added here without a
    // branch there would be accepted and then do nothing.
    static const char* known[] = {"$set", "$unset", "$inc", "$push", "$addToSet", "$pull", "$setOnInsert"};
    if (std::none_of(std::begin(known), std::end(known), [&](const char* k) { return name == k; }))
      return {nullptr, Error(kFailedToParse, "Unknown modifier: " + name + ". Expected a valid update modifier or pipeline-style update specified as an array")};
    if (!group.second.IsDoc())
      return {nullptr, Error(kFailedToParse, "Modifiers operate on fields but we found type " + TypeNameOf(group.second) +
                                                 " instead. For example: {$mod: {<field>: ...}} not {" + name + ": " +
                                                 ToText(group.second) + "}")};
    for (const Field& f : group.second.Items()) {
      Op op;
      op.name = name;
      op.dotted = f.first;
      op.path = SplitPath(f.first);
      op.arg = f.second;
      for (const std::string& c : op.path) {
        if (c.empty()) return {nullptr, Error(56, "The update path '" + f.first + "' contains an empty field name, which is not allowed.")};
        // Only the exact parts "$" and "$[]" pass; a named form such as "$[x]" is refused here.
        if (c[0] == '$' && c != "$" && c != "$[]")
          return {nullptr, Error(52, "The dollar ($) prefixed field '" + c + "' in '" + f.first + "' is not valid for storage.")};
      }
      // Compares the common length of the two paths, over all operators together. a and a.b agree
      // on their one common part and conflict at a; a.b and a.c differ in the second and may stand
      // together; the same path twice conflicts with itself.
      for (const std::string& other : seen) {
        Path a = SplitPath(other);
        size_t n = std::min(a.size(), op.path.size());
        if (std::equal(a.begin(), a.begin() + long(n), op.path.begin())) {
          const std::string& shorter = a.size() <= op.path.size() ? other : f.first;
          return {nullptr, Error(kConflictingUpdateOperators, "Updating the path '" + f.first + "' would create a conflict at '" + shorter + "'")};
        }
      }
      seen.push_back(f.first);
      if (name == "$inc" && !f.second.IsNumber())
        return {nullptr, Error(kTypeMismatch, "Cannot increment with non-numeric argument: {" + f.first + ": " + ToText(f.second) + "}")};
      if (name == "$push" || name == "$addToSet") {
        const Value& a = f.second;
        // Only a document with $each is taken apart. Its other clauses may stand in any order, as
        // they are stored here and applied later in a fixed order.
        if (a.IsDoc() && !a.Get("$each").IsMissing()) {
          const Value& each = a.Get("$each");
          if (!each.IsArray()) return {nullptr, Error(kBadValue, "The argument to $each in " + name + " must be an array but it was of type: " + TypeNameOf(each))};
          for (const Field& e : each.Items()) op.each.push_back(e.second);
          for (const Field& m : a.Items()) {
            if (m.first == "$each") continue;
            if (name == "$addToSet") return {nullptr, Error(kBadValue, "Found unexpected fields after $each in $addToSet: " + ToText(a))};
            if (m.first == "$position") {
              if (!m.second.IsNumber()) return {nullptr, Error(kBadValue, "The value for $position must be an integer value")};
              op.has_position = true;
              op.position = m.second.AsInt64();
            } else if (m.first == "$slice") {
              if (!m.second.IsNumber()) return {nullptr, Error(kBadValue, "The value for $slice must be an integer value")};
              op.has_slice = true;
              op.slice = m.second.AsInt64();
            } else if (m.first == "$sort") {
              op.has_sort = true;
              op.sort_value = m.second;
              // Apply reads a numeric $sort as its direction, so only 1 and -1 get through.
              if (!m.second.IsDoc() && !(m.second.IsNumber() && std::fabs(m.second.AsDouble()) == 1))
                return {nullptr, Error(kBadValue, "The $sort is invalid: use 1/-1 to sort the whole element, or {field:1/-1} to sort embedded fields")};
              if (m.second.IsDoc()) {
                auto [compiledSort, serr] = SortOrder::Compile(m.second, true);
                if (serr) return {nullptr, serr};
                op.sort = std::move(compiledSort);
              }
            } else {
              return {nullptr, Error(kBadValue, "Unrecognized clause in $push: " + m.first)};
            }
          }
        } else {
          // Without $each the argument is one element, even when it is an array: pushing [1, 2]
          // adds a single element that is itself an array.
          op.each.push_back(a);
        }
      }
      if (name == "$pull") {
        // A document of fields is a query on document elements; a condition document or a
        // regular expression is a query on each element as a field's value (so an element that
        // is an array is searched like one); any other value pulls the elements equal to it.
        const Value& a = f.second;
        if (a.IsDoc() || a.type == Type::kRegex) {
          Value filter;
          // {$pull: {a: {x: 1}}} uses {x: 1} as the filter on each element. {$pull: {a: {$gt: 5}}}
          // names no field to test, so it becomes {v: {$gt: 5}}, and Apply wraps each element
          // under the same name v.
          if (a.IsDoc() && !IsOperatorDoc(a)) {
            filter = a;
          } else {
            filter = Value::Doc({{"v", a}});
            op.pull_wrapped = true;
          }
          auto [m, err] = Matcher::Compile(filter);
          if (err) return {nullptr, err};
          op.pull = m;
        }
      }
      u->ops_.push_back(std::move(op));
    }
  }
  // Fields of every operator apply in one order (no path is a prefix of another, so the order is
  // total); a path through "$" or "$[]" is only placed once it is concrete, when applied.
  std::stable_sort(u->ops_.begin(), u->ops_.end(), [](const Op& a, const Op& b) { return PathBefore(a.path, b.path); });
  // The sort above places "$" by its text, before any digit: a.$ comes before a.0. If it stands
  // for index 3, it belongs after a.0, so Apply has to sort again once the indexes are known.
  u->concrete_order_ = std::any_of(u->ops_.begin(), u->ops_.end(), [](const Op& op) {
    return std::any_of(op.path.begin(), op.path.end(), [](const std::string& c) { return c == "$" || c == "$[]"; });
  });
  return {u, Error()};
}

// Changes *doc in place, step by step. After an error *doc can already hold the effect of earlier
// steps, so the caller must not keep it.
Error Update::Apply(Value* doc, bool inserting, const Matcher* query, bool* changed) const {
  if (changed) *changed = true;
  if (replacement_) {
    Value id = doc->Get("_id");
    // The compiled update is const and can be applied again, so the _id edits below are made on a
    // separate copy.
    Value out = DeepCopy(replacement_doc_);
    const Value& rid = out.Get("_id");
    if (!id.IsMissing()) {
      // The type must agree as well as the value: an _id of int32 1 cannot be replaced by a double
      // 1.
      if (!rid.IsMissing() && !(rid.type == id.type && Equal(rid, id)))
        return Error(kImmutableField, "After applying the update, the (immutable) field '_id' was found to have been altered to _id: " + ToText(rid));
      // The document's _id goes to the front wherever the replacement had its own. rid refers into
      // out and must not be read after this. When the document has no _id, the replacement's is
      // left as it is.
      out.Remove("_id");
      out.kids->insert(out.kids->begin(), {"_id", id});
    }
    *doc = std::move(out);
    return Error();
  }
  Value before_id = doc->Get("_id");
  // The positional operator names the element the query matched in the document as it was, for
  // every operator of the update alike.
  Value original;
  bool positional = std::any_of(ops_.begin(), ops_.end(), [](const Op& op) {
    return std::find(op.path.begin(), op.path.end(), "$") != op.path.end();
  });
  if (positional) original = DeepCopy(*doc);
  // The concrete paths of each operator field; with "$" or "$[]" among them, all of them in the order
  // of their concrete paths (the positional field placed by the index it stands for).
  struct Step {
    const Op* op;
    Path path;
  };
  std::vector<Step> steps;
  // All paths are expanded before anything is written, so a step that lengthens an array does not
  // change what "$[]" covers for another.
  if (concrete_order_) {
    for (const Op& op : ops_) {
      // Skipped before its path is expanded, so that a "$" or "$[]" in it cannot fail an update
      // that does not use it.
      if (op.name == "$setOnInsert" && !inserting) continue;
      std::vector<Path> paths;
      if (Error e = Concrete(op.path, *doc, original, query, inserting, &paths)) return e;
      for (Path& p : paths) steps.push_back({&op, std::move(p)});
    }
    std::stable_sort(steps.begin(), steps.end(), [](const Step& a, const Step& b) { return PathBefore(a.path, b.path); });
  }
  // Without "$" or "$[]", ops_ is already in its final order and Concrete below just returns each
  // path unchanged. Otherwise each turn takes one expanded step, so a single Op can have several
  // turns.
  for (size_t n = 0; n < (concrete_order_ ? steps.size() : ops_.size()); ++n) {
    const Op& op = concrete_order_ ? *steps[n].op : ops_[n];
    if (op.name == "$setOnInsert" && !inserting) continue;
    std::vector<Path> paths;
    if (concrete_order_) {
      paths.push_back(std::move(steps[n].path));
    } else if (Error e = Concrete(op.path, *doc, original, query, inserting, &paths)) {
      return e;
    }
    for (const Path& p : paths) {
      if (op.name == "$set" || op.name == "$setOnInsert") {
        Value* slot;
        if (Error e = Slot(doc, p, &slot)) return e;
        *slot = op.arg;
      } else if (op.name == "$unset") {
        if (p.size() == 1) {
          doc->Remove(p[0]);
          continue;
        }
        Path parent(p.begin(), p.end() - 1);
        // Find makes nothing, so unsetting a path that does not exist leaves no empty documents
        // behind.
        Value* holder = Find(doc, parent, 0);
        if (!holder) continue;
        if (holder->IsDoc()) {
          holder->Remove(p.back());
        } else if (holder->IsArray() && IsIndex(p.back())) {
          size_t idx = std::stoul(p.back());
          // The element becomes null and is not taken out, so the others keep their indexes:
          // unsetting a.1 in [1, 2, 3] gives [1, null, 3].
          if (idx < holder->kids->size()) (*holder->kids)[idx].second = Value::Null();
        }
      } else if (op.name == "$inc") {
        Value* cur = Find(doc, p, 0);
        // Checked with Find before Slot creates anything. Null is refused here too, while an
        // absent field goes on and takes the argument as its first value.
        if (cur && !cur->IsMissing() && !cur->IsNumber())
          return Error(kTypeMismatch, "Cannot apply $inc to a value of non-numeric type. " + DocText(*doc) + " has the field '" +
                                          p.back() + "' of non-numeric type " + TypeNameOf(*cur));
        Value* slot;
        if (Error e = Slot(doc, p, &slot)) return e;
        bool ints = (slot->type == Type::kInt32 || slot->type == Type::kInt64) &&
                    (op.arg.type == Type::kInt32 || op.arg.type == Type::kInt64);
        int64_t sum;
        // Only a sum beyond 64 bits is refused; an int32 sum that outgrows its type is widened by
        // AddNumbers. sum serves this test alone and is left unset when ints is false.
        if (ints && __builtin_add_overflow(slot->i, op.arg.i, &sum))
          return Error(kBadValue, std::string("Failed to apply $inc operations to current value ((") +
                                      (slot->type == Type::kInt32 ? "NumberInt" : "NumberLong") + ")" + std::to_string(slot->i) +
                                      ") for document " + DocText(*doc));
        *slot = slot->IsMissing() ? op.arg : AddNumbers(*slot, op.arg);
      } else if (op.name == "$push" || op.name == "$addToSet") {
        Value* cur = Find(doc, p, 0);
        // A field holding null is refused like any other non-array; only an absent one is turned
        // into an array, below.
        if (cur && !cur->IsMissing() && !cur->IsArray())
          return Error(op.name == "$push" ? kBadValue : kBadValue,
                       (op.name == "$push" ? "The field '" + op.dotted + "' must be an array but is of type " + TypeNameOf(*cur) +
                                                 " in document " + DocText(*doc)
                                           : "Cannot apply $addToSet to non-array field. Field named '" + p.back() +
                                                 "' has non-array type " + TypeNameOf(*cur)));
        Value* slot;
        if (Error e = Slot(doc, p, &slot)) return e;
        if (!slot->IsArray()) *slot = Value::Array();
        Fields& items = *slot->kids;
        if (op.name == "$addToSet") {
          // Each added value joins items before the next is tested, so repeats within $each are
          // dropped too: [1] with $each [2, 2, 1] gives [1, 2]. Repeats that were in the array
          // before stay.
          for (const Value& v : op.each) {
            bool dup = false;
            for (const Field& e : items)
              if (Equal(e.second, v)) dup = true;
            if (!dup) items.emplace_back(std::string(), v);
          }
          continue;
        }
        int64_t size = int64_t(items.size());
        int64_t at = size;
        // A negative position counts from the end and both ends are clamped. With four elements,
        // -1 inserts before the last one, -9 at the front and 10 at the end.
        if (op.has_position) at = op.position < 0 ? std::max<int64_t>(0, size + op.position) : std::min(op.position, size);
        Fields add;
        for (const Value& v : op.each) add.emplace_back(std::string(), v);
        items.insert(items.begin() + at, add.begin(), add.end());
        // The order is insert, sort, slice, whatever order the clauses were written in, so $slice
        // keeps the first or last elements of the sorted array. The values are sorted without
        // their field names, which are empty in an array.
        if (op.has_sort) {
          std::vector<Value> vals;
          for (Field& e : items) vals.push_back(std::move(e.second));
          if (op.sort_value.IsDoc()) {
            op.sort.Sort<Value>(vals, [](const Value& v) -> const Value& { return v; }, [](const Value&) { return 0.0; });
          } else {
            int dir = int(op.sort_value.AsDouble());
            std::stable_sort(vals.begin(), vals.end(), [dir](const Value& a, const Value& b) {
              int c = Compare(a, b);
              return dir > 0 ? c < 0 : c > 0;
            });
          }
          items.clear();
          for (Value& v : vals) items.emplace_back(std::string(), std::move(v));
        }
        if (op.has_slice) {
          // With five elements, $slice 3 keeps the first three and $slice -2 erases the first 5 -
          // 2 = 3 to keep the last two. A slice at least as long as the array changes nothing.
          int64_t n = int64_t(items.size());
          if (op.slice >= 0 && op.slice < n) {
            items.resize(size_t(op.slice));
          } else if (op.slice < 0 && -op.slice < n) {
            items.erase(items.begin(), items.begin() + (n + op.slice));
          }
        }
      } else if (op.name == "$pull") {
        Value* cur = Find(doc, p, 0);
        // An absent field has nothing to pull and is not created.
        if (!cur || cur->IsMissing()) continue;
        if (!cur->IsArray()) return Error(kBadValue, "Cannot apply $pull to a non-array value");
        Fields kept;
        for (Field& e : *cur->kids) {
          bool match;
          if (!op.pull) {
            match = Equal(e.second, op.arg);
          } else if (op.pull_wrapped) {
            match = op.pull->Matches(Value::Doc({{"v", e.second}}));
          } else {
            // A filter on fields applies to elements that are documents; numbers, strings and
            // arrays are kept.
            match = e.second.IsDoc() && op.pull->Matches(e.second);
          }
          // Moves the kept elements out in their order. The old list is then replaced as a whole,
          // so its moved-from entries are not read again.
          if (!match) kept.push_back(std::move(e));
        }
        *cur->kids = std::move(kept);
      }
    }
  }
  // Checked once after all steps, so it catches any operator that reaches _id or a field inside
  // it. Setting _id to an equal value of the same type passes, while removing it fails. A document
  // that began without an _id may gain one.
  const Value& after_id = doc->Get("_id");
  if (!before_id.IsMissing() && !(after_id.type == before_id.type && Equal(after_id, before_id)))
    return Error(kImmutableField, "Performing an update on the path '_id' would modify the immutable field '_id'");
  return Error();
}

// Recognises an update that is a single $set of plain top-level fields, which Apply can then carry
// out on encoded bytes without decoding. False means only that this form does not fit, not that
// the update is invalid, and *out is then not to be used.
bool TopLevelSet::Parse(std::string_view update, TopLevelSet* out) {
  std::vector<StoredElement> top;
  if (!CanonicalElements(update, 1, &top) || top.size() != 1 || top[0].key != "$set" || top[0].type != uint8_t(Type::kDocument))
    return false;
  if (!CanonicalElements(top[0].value, 2, &out->fields_) || out->fields_.empty()) return false;
  for (size_t k = 0; k < out->fields_.size(); ++k) {
    const std::string_view key = out->fields_[k].key;
    // Dotted names would need a walk into the document, and _id needs the check for a changed _id;
    // both are left to Update.
    if (key.empty() || key[0] == '$' || key.find('.') != std::string_view::npos || key == "_id") return false;
    // A repeated name is left to Update::Compile, which reports it as a conflict.
    for (size_t j = 0; j < k; ++j)
      if (out->fields_[j].key == key) return false;
  }
  // New fields go to the end in the order Update applies them.
  std::stable_sort(out->fields_.begin(), out->fields_.end(),
                   [](const StoredElement& a, const StoredElement& b) { return NameBefore(a.key, b.key); });
  return true;
}

// Builds the new document in *out from whole encoded elements. On false, *out may be partly
// written and has to be ignored.
bool TopLevelSet::Apply(std::string_view stored, std::string* out) const {
  std::vector<StoredElement> elements;
  if (!CanonicalElements(stored, 1, &elements)) return false;
  // One flag per field of the $set: whether it has already taken the place of a stored field.
  std::vector<char> placed(fields_.size(), 0);
  out->clear();
  out->reserve(stored.size() + 64);
  out->append(4, '\0');
  for (const StoredElement& e : elements) {
    size_t k = 0;
    while (k < fields_.size() && fields_[k].key != e.key) ++k;
    // The element is not in the $set, so its type, name and value are copied as they stand.
    if (k == fields_.size()) {
      out->append(e.whole);
      continue;
    }
    // The stored document has this name twice; writing the new value in both places would be
    // wrong, so the attempt is given up.
    if (placed[k]) return false;
    placed[k] = 1;
    // The new element takes the old one's place, so the field order is kept. Its type byte comes
    // with it, so the type may change.
    out->append(fields_[k].whole);
  }
  // Fields the document lacked go to the end, in the order Parse sorted them.
  for (size_t k = 0; k < fields_.size(); ++k)
    if (!placed[k]) out->append(fields_[k].whole);
  out->push_back('\0');
  // The length counts its own four bytes and the closing zero. Adding an int32 field b to {a: 1},
  // 12 bytes with an int32 a, adds 1 + 2 + 4 = 7, so n is 19 and the first bytes become 13 00 00
  // 00 in hex, lowest byte first.
  const uint32_t n = uint32_t(out->size());
  for (int b = 0; b < 4; ++b) (*out)[size_t(b)] = char(n >> (8 * b));
  return true;
}

}  // namespace docstore
