// Projections of find, $project and $addFields.
#include <map>

#include "docstore/engine.h"

namespace docstore {

// One name in the tree of projected paths. kChildren marks an inner node and the other kinds are
// leaves; expr is set for kExpr alone. Insert keeps sibling names unique.
struct Projection::Node {
  enum Kind { kInclude, kExclude, kExpr, kMeta, kChildren } kind = kChildren;
  std::vector<std::pair<std::string, std::unique_ptr<Node>>> kids;
  std::shared_ptr<const Expression> expr;

  // The returned node is held by a unique_ptr, so the pointer stays good when kids grows.
  Node* Child(const std::string& name) {
    for (auto& [n, k] : kids)
      if (n == name) return k.get();
    return nullptr;
  }
};

namespace {

using PNode = Projection::Node;

// Tells whether anything at or below n needs SetComputed, so that plain projections skip that
// pass.
bool HasComputed(const PNode& n) {
  if (n.kind == PNode::kExpr || n.kind == PNode::kMeta) return true;
  for (const auto& [name, k] : n.kids)
    if (HasComputed(*k)) return true;
  return false;
}

Value IncludeDoc(const Value& doc, const PNode& n);

Value IncludeValue(const Value& v, const PNode& n) {
  if (v.IsDoc()) return IncludeDoc(v, n);
  if (v.IsArray()) {
    Value arr = Value::Array();
    for (const Field& e : v.Items()) {
      if (!e.second.IsDoc() && !e.second.IsArray()) continue;
      arr.kids->emplace_back(std::string(), IncludeValue(e.second, n));
    }
    return arr;
  }
  return Value();
}

// Walks the document's fields rather than the projection's, so the output keeps the document's
// order. Computed leaves are passed over here and filled in by SetComputed.
Value IncludeDoc(const Value& doc, const PNode& n) {
  Value out = Value::Doc();
  out.kids->reserve(n.kids.size() + 1);
  for (const Field& f : doc.Items()) {
    const PNode* k = nullptr;
    // Names are unique among siblings, so at most one matches and the loop needs no break.
    for (const auto& [name, kid] : n.kids)
      if (name == f.first) k = kid.get();
    if (!k) continue;
    if (k->kind == PNode::kInclude) {
      out.kids->push_back(f);
    } else if (k->kind == PNode::kChildren) {
      Value sub = IncludeValue(f.second, *k);
      // A sub-document stays even if nothing in it was included: a.b applied to {a: {c: 1}} gives
      // {a: {}}. A scalar came back missing and is dropped.
      if (!sub.IsMissing() && (sub.IsArray() || !sub.Items().empty() || HasComputed(*k) || f.second.IsDoc()))
        out.kids->emplace_back(f.first, std::move(sub));
    }
  }
  return out;
}

Value ExcludeValue(const Value& v, const PNode& n);

// Copies fields the projection does not name and descends into inner nodes. Every leaf drops its
// field, computed ones too, since SetComputed sets those afterwards.
Value ExcludeDoc(const Value& doc, const PNode& n) {
  Value out = Value::Doc();
  for (const Field& f : doc.Items()) {
    const PNode* k = nullptr;
    for (const auto& [name, kid] : n.kids)
      if (name == f.first) k = kid.get();
    if (!k) {
      out.kids->push_back(f);
    } else if (k->kind == PNode::kChildren) {
      out.kids->emplace_back(f.first, ExcludeValue(f.second, *k));
    }
  }
  return out;
}

// Array elements are handled one by one, and scalars stay as they are because they hold nothing to
// exclude.
Value ExcludeValue(const Value& v, const PNode& n) {
  if (v.IsDoc()) return ExcludeDoc(v, n);
  if (v.IsArray()) {
    Value arr = Value::Array();
    for (const Field& e : v.Items()) arr.kids->emplace_back(std::string(), ExcludeValue(e.second, n));
    return arr;
  }
  return v;
}

// Sets the computed fields of n into target (a private document), evaluating against root.
Error SetComputed(Value* target, const PNode& n, const Value& root, double score) {
  // root is handed down unchanged, so expressions read the input and never a field just set: {a:
  // "$b", b: "$a"} on {a: 1, b: 2} gives a = 2 and b = 1.
  for (const auto& [name, k] : n.kids) {
    if (k->kind == PNode::kExpr || k->kind == PNode::kMeta) {
      Value v;
      if (k->kind == PNode::kMeta) {
        v = Value::Double(score);
      } else if (Error e = k->expr->Eval(root, &v)) {
        return e;
      }
      // An expression without a value removes the field even if the document had one.
      if (v.IsMissing()) {
        target->Remove(name);
      } else {
        target->Set(name, std::move(v));
      }
    } else if (k->kind == PNode::kChildren && HasComputed(*k)) {
      Value sub = target->Get(name);
      if (sub.IsArray()) {
        Value arr = Value::Array();
        for (const Field& e : sub.Items()) {
          // Each element gets the computed fields, and one that is no document is replaced. With
          // a.b computed as 9, a: [{x: 1}, 5] becomes [{x: 1, b: 9}, {b: 9}]. The deep copy keeps
          // the writes out of data shared with the input.
          Value el = e.second.IsDoc() ? DeepCopy(e.second) : Value::Doc();
          if (Error err = SetComputed(&el, *k, root, score)) return err;
          arr.kids->emplace_back(std::string(), std::move(el));
        }
        target->Set(name, std::move(arr));
        continue;
      }
      sub = sub.IsDoc() ? DeepCopy(sub) : Value::Doc();
      if (Error e = SetComputed(&sub, *k, root, score)) return e;
      target->Set(name, std::move(sub));
    }
  }
  return Error();
}

// Hangs leaf into the tree at path, creating inner nodes as needed. Paths collide in either order:
// a then a.b meets a leaf on the way down, a.b then a finds the last name taken.
Error Insert(PNode* root, const Path& path, std::unique_ptr<PNode> leaf, const std::string& dotted) {
  PNode* n = root;
  for (size_t k = 0; k + 1 < path.size(); ++k) {
    PNode* c = n->Child(path[k]);
    if (!c) {
      auto made = std::make_unique<PNode>();
      c = made.get();
      n->kids.emplace_back(path[k], std::move(made));
    } else if (c->kind != PNode::kChildren) {
      return Error(31250, "Path collision at " + dotted);
    }
    n = c;
  }
  if (n->Child(path.back())) return Error(31250, "Path collision at " + dotted);
  n->kids.emplace_back(path.back(), std::move(leaf));
  return Error();
}

// Flattens the definition into the tree, so {a: {b: 1}} and {"a.b": 1} build the same nodes. It
// also counts inclusions and exclusions and notes the first of each for Compile's messages.
// id_state stays as passed unless _id itself is given as a flag.
Error Build(const Value& def, const std::string& prefix, Projection::Mode mode, PNode* root, int* includes, int* excludes,
            std::string* first_include, std::string* first_exclude, int* id_state) {
  for (const Field& f : def.Items()) {
    std::string dotted = prefix.empty() ? f.first : prefix + "." + f.first;
    if (f.first.empty()) return Error(kBadValue, "projection field names may not be empty");
    if (f.first[0] == '$') return Error(kBadValue, "projection field names may not start with '$': " + dotted);
    for (const std::string& c : SplitPath(f.first))
      if (c == "$") return Error(kBadValue, "the positional projection operator $ is not supported: " + dotted);
    const Value& v = f.second;
    auto leaf = std::make_unique<PNode>();
    // The first field name alone decides between an operator expression and a nested projection.
    if (v.IsDoc() && !v.Items().empty() && v.Items()[0].first[0] == '$') {
      if (v.Items()[0].first == "$meta") {
        const Value& m = v.Items()[0].second;
        if (!m.IsString() || m.s != "textScore") return Error(kBadValue, "unsupported $meta projection: " + ToText(m));
        // Counted neither as inclusion nor as exclusion, so $meta can go with both.
        leaf->kind = PNode::kMeta;
      } else {
        const std::string& op = v.Items()[0].first;
        if (mode == Projection::Mode::kFind && (op == "$slice" || op == "$elemMatch"))
          return Error(kBadValue, "projection operator " + op + " is not supported");
        auto [x, err] = Expression::Compile(v);
        if (err) return err;
        leaf->kind = PNode::kExpr;
        leaf->expr = x;
        // A computed field counts as an inclusion, so outside kAddFields it cannot be combined
        // with exclusions.
        ++*includes;
        if (first_include->empty()) *first_include = dotted;
      }
    } else if (v.IsDoc() && !v.Items().empty()) {
      if (Error e = Build(v, dotted, mode, root, includes, excludes, first_include, first_exclude, id_state)) return e;
      // The nested call has inserted its own leaves into the same root, so the unused leaf here is
      // dropped.
      continue;
    } else if (mode != Projection::Mode::kAddFields && (v.IsNumber() || v.type == Type::kBool)) {
      bool inc = Truthy(v);
      leaf->kind = inc ? PNode::kInclude : PNode::kExclude;
      // Left out of both counts, which is what allows {_id: 0, a: 1}.
      if (dotted == "_id") {
        *id_state = inc ? 1 : 0;
      } else if (inc) {
        ++*includes;
        if (first_include->empty()) *first_include = dotted;
      } else {
        ++*excludes;
        if (first_exclude->empty()) *first_exclude = dotted;
      }
    } else {
      if (v.IsDoc() && mode != Projection::Mode::kAddFields)
        return Error(kBadValue, "An empty sub-projection is not a valid value. Found empty object at path " + dotted);
      auto [x, err] = Expression::Compile(v);
      if (err) return err;
      leaf->kind = PNode::kExpr;
      leaf->expr = x;
      ++*includes;
      if (first_include->empty()) *first_include = dotted;
    }
    if (Error e = Insert(root, SplitPath(dotted), std::move(leaf), dotted)) return e;
  }
  return Error();
}

}  // namespace

// Node is complete only from its definition above, and destroying the tree needs the complete
// type.
Projection::Projection() = default;
Projection::~Projection() = default;

// Returns either a projection or a null pointer with an error. An empty definition is refused for
// kProject only; for kFind it becomes an exclusion of nothing, which keeps the whole document.
std::pair<std::shared_ptr<const Projection>, Error> Projection::Compile(const Value& def, Mode mode) {
  auto p = std::make_shared<Projection>();
  p->mode_ = mode;
  p->root_ = std::make_unique<Node>();
  if (!def.IsDoc()) return {nullptr, Error(kBadValue, "projection must be an object")};
  if (mode == Mode::kProject && def.Items().empty())
    return {nullptr, Error(51272, "Invalid $project :: caused by :: projection definition must have at least one field")};
  // An id_state of -1 means that _id was not given as a flag, 0 that it is excluded, 1 that it is
  // included.
  int includes = 0, excludes = 0, id_state = -1;
  std::string first_include, first_exclude;
  if (Error e = Build(def, "", mode, p->root_.get(), &includes, &excludes, &first_include, &first_exclude, &id_state))
    return {nullptr, e};
  // Adding fields neither includes nor excludes, so the checks and flags below do not apply.
  if (mode == Mode::kAddFields) return {p, Error()};
  if (includes && excludes) {
    // Report the field that broke the projection's first established kind.
    bool inclusion_first = true;
    // The first field other than _id sets the kind: {a: 1, b: 0} is an inclusion and the message
    // names b, while {a: 0, b: 1} is an exclusion and also names b.
    for (const Field& f : def.Items()) {
      if (f.first == "_id") continue;
      inclusion_first = !(f.second.IsNumber() || f.second.type == Type::kBool) || Truthy(f.second);
      break;
    }
    if (inclusion_first)
      return {nullptr, Error(kLocation31254, "Cannot do exclusion on field " + first_exclude + " in inclusion projection")};
    return {nullptr, Error(kLocation31253, "Cannot do inclusion on field " + first_include + " in exclusion projection")};
  }
  // {_id: 1} alone is an inclusion of just _id, while {_id: 0} alone excludes it and keeps the
  // rest.
  p->inclusion_ = includes > 0 || (excludes == 0 && id_state == 1);
  if (!p->inclusion_ && excludes == 0 && id_state == -1) {
    // Only computed $meta fields: an exclusion of nothing.
    p->inclusion_ = false;
  }
  p->id_excluded_ = id_state == 0;
  p->id_included_explicit_ = id_state == 1;
  // An inclusion carries _id along unless it was excluded; the Child test avoids a second node of
  // that name.
  if (p->inclusion_ && !p->id_excluded_ && !p->root_->Child("_id")) {
    auto leaf = std::make_unique<Node>();
    leaf->kind = Node::kInclude;
    p->root_->kids.insert(p->root_->kids.begin(), {"_id", std::move(leaf)});
  }
  return {p, Error()};
}

// Works in two passes: fields are first kept or dropped, then computed ones are set by reading the
// original doc. doc itself is not changed, and *out is written only on success.
Error Projection::Apply(const Value& doc, double score, Value* out) const {
  if (mode_ == Mode::kAddFields) {
    Value copy = doc;
    // The copy gets its own field list, since SetComputed writes to it directly; deeper levels are
    // copied there when needed.
    copy.kids = std::make_shared<Fields>(doc.Items());
    if (Error e = SetComputed(&copy, *root_, doc, score)) return e;
    *out = std::move(copy);
    return Error();
  }
  Value base;
  if (inclusion_) {
    base = IncludeDoc(doc, *root_);
    // _id first, as the server writes it.
    if (!id_excluded_) {
      const Value& id = doc.Get("_id");
      // Moves _id to the front if the document stores it later: {x: 1, _id: 5} gives {_id: 5, x:
      // 1}. A computed _id replaces this value in the next pass.
      if (!id.IsMissing() && (base.Items().empty() || base.Items()[0].first != "_id")) {
        base.Remove("_id");
        base.kids->insert(base.kids->begin(), {"_id", id});
      }
    }
  } else {
    base = ExcludeDoc(doc, *root_);
  }
  if (HasComputed(*root_)) {
    if (base.kids) base.kids->reserve(root_->kids.size() + 1);
    if (Error e = SetComputed(&base, *root_, doc, score)) return e;
  }
  *out = std::move(base);
  return Error();
}

}  // namespace docstore
