/*
 * Builds a queue of data commands on a Flocq and runs them in order when Exec is called. The
 * chaining methods only append a Command; Exec empties the queue and hands each entry to Run,
 * which stops the sequence at the first error. Run reads items from data_ and writes its outcome
 * to Result. Apply, Group and Join also replace data_, so the commands after them work on their
 * output, while the others leave data_ as it was.
 */
#include "flocq/flocq.h"

#include <mutex>
#include <string>
#include <unordered_map>

#include "toolkit/compare.h"
#include "toolkit/convert.h"
#include "toolkit/json.h"

namespace flocq {

namespace {

// An empty callback becomes Self here, when the command is queued, so Run can call the stored
// callbacks without testing them.
FnFlocq OrSelf(FnFlocq fn) { return fn ? std::move(fn) : FnFlocq(Self); }

// The list type of an element type. The descriptors live for the process; this table keeps them
// reachable so that leak checkers do not report them.
const toolkit::TypeInfo* ListTypeOf(const toolkit::TypeInfo* elem) {
  static std::mutex mu;
  static auto* known = new std::unordered_map<const toolkit::TypeInfo*, const toolkit::TypeInfo*>();
  std::lock_guard<std::mutex> lock(mu);
  // The null placeholder is filled before the lock is released, so other threads never see it and
  // SliceOf runs once per element type.
  auto [it, fresh] = known->emplace(elem, nullptr);
  if (fresh) it->second = toolkit::types::SliceOf(elem);
  return it->second;
}

// Collects values into a list typed by the first one; a value of another type fails.
class TypedList {
 public:
  // Keeps the bare pointer, so the text must outlive the list; the callers pass string literals.
  explicit TypedList(const char* what) : what_(what) {}
  toolkit::Error Add(toolkit::Value v) {
    if (items_.empty()) {
      type_ = v.Type();
    } else if (v.TypeName() != (type_ ? type_->name : "<nil>")) {
      return toolkit::Error(std::string(what_) + ": values of different types " + (type_ ? type_->name : "<nil>") +
                            " and " + v.TypeName());
    }
    items_.push_back(std::move(v));
    return toolkit::Error();
  }
  // Moves the items out, so call it once, after the last Add. Without a listType the list takes
  // the type of its first value, or the generic list type if nothing was added or that value had
  // no type.
  toolkit::Value Take(const toolkit::TypeInfo* listType = nullptr) {
    if (!listType) listType = type_ ? ListTypeOf(type_) : toolkit::types::List();
    return toolkit::Value::ListOf(listType, std::move(items_));
  }

 private:
  const char* what_;
  const toolkit::TypeInfo* type_ = nullptr;
  toolkit::List items_;
};

// Keys are equal when they have the same type and the same value, that is when their texts are equal.
std::string KeyText(const toolkit::Value& v) {
  std::string text = v.TypeName();
  // The zero byte marks where the type name ends and the JSON begins. The type name keeps an
  // integer 1 and a floating-point 1 apart even where their JSON is the same.
  text.push_back('\0');
  text += toolkit::Jsonify(v);
  return text;
}

}  // namespace

Flocq::Flocq() : Result(std::make_shared<FlocqResult>()), commands_(std::make_shared<std::vector<Command>>()) {}

Flocq From(const toolkit::Value& data) {
  Flocq f;
  // The object is returned even on failure, so the caller has to look at Error.
  if (toolkit::Error err = f.SetData(data)) f.Error = toolkit::Error("From: " + err.Text());
  return f;
}

Flocq& Flocq::Queue(Command c) {
  commands_->push_back(std::move(c));
  return *this;
}

Flocq& Flocq::Where(FnFlocq fn) { return Queue(Command{CommandWhere, toolkit::M(), {OrSelf(std::move(fn))}, {}, {}}); }
Flocq& Flocq::Apply(FnFlocq fn) { return Queue(Command{CommandApply, toolkit::M(), {OrSelf(std::move(fn))}, {}, {}}); }
Flocq& Flocq::Group(FnFlocq key, FnFlocq value) {
  return Queue(Command{CommandGroup, toolkit::M(), {OrSelf(std::move(key)), OrSelf(std::move(value))}, {}, {}});
}
Flocq& Flocq::Sum(FnFlocq fn) { return Queue(Command{CommandSum, toolkit::M(), {OrSelf(std::move(fn))}, {}, {}}); }
Flocq& Flocq::Avg(FnFlocq fn) { return Queue(Command{CommandAvg, toolkit::M(), {OrSelf(std::move(fn))}, {}, {}}); }
Flocq& Flocq::Min(FnFlocq fn) { return Queue(Command{CommandMin, toolkit::M(), {OrSelf(std::move(fn))}, {}, {}}); }
Flocq& Flocq::Max(FnFlocq fn) { return Queue(Command{CommandMax, toolkit::M(), {OrSelf(std::move(fn))}, {}, {}}); }
Flocq& Flocq::Sort(const SortDirection& direction, FnFlocq key) {
  toolkit::M parms;
  parms.Set("direction", toolkit::Value(direction));
  return Queue(Command{CommandSort, parms, {OrSelf(std::move(key))}, {}, {}});
}
Flocq& Flocq::Join(const toolkit::Value& right, FnJoinKey key, FnJoinSelect select) {
  toolkit::M parms;
  parms.Set("joindata", right);
  return Queue(Command{CommandJoin, parms, {}, std::move(key), std::move(select)});
}
Flocq& Flocq::JoinDos(const toolkit::Value&, FnFlocq, FnFlocq, FnFlocq) { return *this; }

// The copy shares the Result and the command queue with the source through their pointers: a
// command queued on either one is seen by both, and an Exec on either empties the queue for both.
Flocq Flocq::Clone() const {
  Flocq c;
  c.data_ = data_;
  c.Error = Error;
  c.Result = Result;
  c.commands_ = commands_;
  return c;
}

Flocq& Flocq::Exec() {
  std::vector<Command> queue;
  // Taking the whole queue before running means each command runs once. Commands left after an
  // error are dropped, and a second Exec with nothing newly queued reports "no command".
  queue.swap(*commands_);
  if (queue.empty()) {
    Error = toolkit::Error("Exec: no command");
    return *this;
  }
  for (const Command& c : queue) {
    if (toolkit::Error err = Run(c)) {
      Error = err;
      break;
    }
  }
  return *this;
}

toolkit::Error Flocq::Run(const Command& c) {
  if (data_.IsAbsent() || data_.IsNil()) return toolkit::Error("Exec: Data is empty");
  // Counted once for the whole command; data_ is replaced only after the loops over it have ended.
  const int64_t n = Len();
  FnFlocq fn = c.Fns.empty() ? FnFlocq(Self) : c.Fns[0];

  if (c.Type == CommandSum || c.Type == CommandAvg) {
    double sum = 0;
    for (int64_t i = 0; i < n; ++i) {
      toolkit::Value v = fn(Item(i));
      // One value that is not a number makes the whole result 0 without an error, so the commands
      // that follow still run.
      if (!toolkit::IsNumber(v)) {
        (c.Type == CommandSum ? Result->Sum : Result->Avg) = 0;
        return toolkit::Error();
      }
      sum += toolkit::ToFloat64(v, 4, toolkit::RoundAuto);
    }
    if (c.Type == CommandSum) {
      Result->Sum = sum;
    } else {
      double count = toolkit::ToFloat64(toolkit::Value(static_cast<long>(n)), 0);
      // The test for no items avoids dividing zero by zero.
      Result->Avg = n == 0 ? 0 : sum / count;
    }
    return toolkit::Error();
  }

  if (c.Type == CommandMin || c.Type == CommandMax) {
    if (n == 0) {
      (c.Type == CommandMin ? Result->Min : Result->Max) = toolkit::Value();
      return toolkit::Error();
    }
    // The operator asks whether the current value should give way to the next. For Min over 5, 3,
    // 4 the value 3 replaces 5, then stays because 3 is not greater than 4. With equal values the
    // first one is kept.
    const char* op = c.Type == CommandMin ? "$gt" : "$lt";
    toolkit::Value cur = Detach(fn(Item(0)));
    for (int64_t i = 1; i < n; ++i) {
      toolkit::Value v = fn(Item(i));
      if (toolkit::Compare(cur, v, op)) cur = Detach(v);
    }
    (c.Type == CommandMin ? Result->Min : Result->Max) = cur;
    return toolkit::Error();
  }

  if (c.Type == CommandWhere) {
    // A pointer is followed first, so that the result below gets the type of the list and not that
    // of the pointer.
    toolkit::Value list = data_.IsPointer() ? data_.Deref() : data_;
    toolkit::List kept;
    for (int64_t i = 0; i < n; ++i) {
      toolkit::Value item = Item(i);
      toolkit::Value ok = fn(item);
      if (ok.Kind() != toolkit::Kind::Bool) return toolkit::Error("where: the callback did not give a boolean for an item of type " + item.TypeName());
      if (ok.Bool()) kept.push_back(Detach(item));
    }
    Result->data = toolkit::Value::ListOf(list.Type() ? list.Type() : toolkit::types::List(), std::move(kept));
    return toolkit::Error();
  }

  if (c.Type == CommandApply) {
    TypedList out("apply");
    for (int64_t i = 0; i < n; ++i)
      if (toolkit::Error err = out.Add(Detach(fn(Item(i))))) return err;
    toolkit::Value list = out.Take();
    Result->data = list;
    data_ = list;
    return toolkit::Error();
  }

  if (c.Type == CommandGroup) {
    FnFlocq valueFn = c.Fns.size() > 1 ? c.Fns[1] : FnFlocq(Self);
    // keys and groups run in parallel: groups[g] holds the values for keys[g], and groupOf gives g
    // for a key's text.
    std::vector<toolkit::Value> keys;  // in the order of first appearance
    std::vector<TypedList> groups;
    std::unordered_map<std::string, size_t> groupOf;
    for (int64_t i = 0; i < n; ++i) {
      toolkit::Value item = Item(i);
      toolkit::Value key = Detach(fn(item));
      // keys.size() is the index a new group will get; for a known key emplace ignores it and
      // returns the stored one. Items 1, 2, 3, 4 keyed by their remainder by 2 give key 1 with 1,
      // 3 and then key 0 with 2, 4.
      auto [it, fresh] = groupOf.emplace(KeyText(key), keys.size());
      const size_t g = it->second;
      if (fresh) {
        keys.push_back(key);
        groups.emplace_back("group");
      }
      // Values must share a type only within their own group. On an error data_ and Result->data
      // stay unchanged.
      if (toolkit::Error err = groups[g].Add(Detach(valueFn(item)))) return err;
    }
    toolkit::List kvs;
    for (size_t g = 0; g < keys.size(); ++g) kvs.push_back(toolkit::Value(KV{keys[g], groups[g].Take()}));
    toolkit::Value list = toolkit::Value::ListOf(toolkit::TypeOf<std::vector<KV>>(), std::move(kvs));
    Result->data = list;
    data_ = list;
    return toolkit::Error();
  }

  if (c.Type == CommandSort) {
    auto [sorter, err] = NewSorter(data_, fn);
    if (err) return err;
    toolkit::Value dir = c.Parms.Get("direction", toolkit::Value("asc"));
    Result->data = sorter.Sort(toolkit::ToString(dir));
    return toolkit::Error();
  }

  if (c.Type == CommandJoin) {
    toolkit::Value right = c.Parms.Get("joindata", toolkit::Value());
    if (right.IsAbsent() || right.IsNil()) return toolkit::Error("flocq.join: Right side join data is nil");
    // Without a select callback each match becomes a map with the left item under "data1" and the
    // right one under "data2".
    FnJoinSelect select = c.JoinSelect ? c.JoinSelect : FnJoinSelect([](const toolkit::Value& a, const toolkit::Value& b) {
      toolkit::M m;
      m.Set("data1", a);
      m.Set("data2", b);
      return toolkit::Value(m);
    });
    // Used only when the right side is a pointer; rightLen and rightItem make the same choice, so
    // the loops need not know which form was given.
    SliceBase rightSide;
    if (right.IsPointer()) {
      if (toolkit::Error err = rightSide.SetData(right)) return toolkit::Error("flocq.join: " + err.Text());
    }
    auto rightLen = [&]() -> int64_t { return right.IsPointer() ? rightSide.Len() : static_cast<int64_t>(toolkit::SliceLen(right)); };
    auto rightItem = [&](int64_t j) { return right.IsPointer() ? rightSide.Item(j) : toolkit::SliceItem(right, j); };
    TypedList out("join");
    bool matched = false;
    int64_t m = rightLen();
    // The key callback can be any condition, so each left item is tested against each right item:
    // 100 by 200 items cost 20000 calls.
    if (c.JoinKey) {
      for (int64_t i = 0; i < n; ++i) {
        toolkit::Value l = Item(i);
        for (int64_t j = 0; j < m; ++j) {
          toolkit::Value r = rightItem(j);
          if (!c.JoinKey(l, r)) continue;
          matched = true;
          if (toolkit::Error err = out.Add(Detach(select(l, r)))) return err;
        }
      }
    } else {
      // Without a key callback items match when they are equal keys; each right item's text is
      // computed once and its matches keep the right side's order.
      std::unordered_map<std::string, std::vector<int64_t>> rightOf;
      for (int64_t j = 0; j < m; ++j) rightOf[KeyText(rightItem(j))].push_back(j);
      for (int64_t i = 0; i < n; ++i) {
        toolkit::Value l = Item(i);
        // Left 1, 2 and right 2, 2, 3 give two results, both for the left 2, in the order of right
        // positions 0 and 1.
        auto it = rightOf.find(KeyText(l));
        if (it == rightOf.end()) continue;
        for (int64_t j : it->second) {
          matched = true;
          if (toolkit::Error err = out.Add(Detach(select(l, rightItem(j))))) return err;
        }
      }
    }
    // An empty side also ends here, as no pair is ever formed; data_ is then left as it was.
    if (!matched) return toolkit::Error("flocq.join: No match");
    toolkit::Value list = out.Take();
    Result->data = list;
    data_ = list;
    return toolkit::Error();
  }

  // Reached by a command type that none of the branches above handles; the error makes Exec stop
  // there.
  return toolkit::Error(c.Type + ": not yet applicable");
}

}  // namespace flocq
