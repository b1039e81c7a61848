#include "toolkit/compare.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "toolkit/convert.h"
#include "toolkit/format.h"
#include "toolkit/m.h"
#include "toolkit/map_data.h"
#include "toolkit/tag.h"

namespace toolkit {

namespace {
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}
bool Contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// Through one pointer; a nil pointer gives the absent value.
Value Through(const Value& v) { return v.IsPointer() ? v.Deref() : v; }

bool EmptyValue(const Value& v, bool throughPointer);

bool EmptyRecord(const TypeInfo* t, const void* obj, const std::shared_ptr<void>& keep) {
  bool anyPublic = false;
  for (const auto& f : t->fields) {
    if (!f.isPublic) continue;
    anyPublic = true;
    if (!EmptyValue(Value::View(f.type, f.addr(obj), keep), false)) return false;
  }
  return anyPublic;
}

bool EmptyValue(const Value& in, bool throughPointer) {
  if (in.IsAbsent()) return true;
  Value v = in;
  if (throughPointer && v.IsPointer()) {
    if (v.IsNil()) return false;
    v = v.Deref();
    if (v.IsAbsent()) return true;  // an untyped slot holding nothing
  }
  Kind k = v.Kind();
  switch (v.GetSpecial()) {
    case Special::Time: return false;
    case Special::Error: return false;
    case Special::ObjectId: return v.AsObjectId().IsZero();
    default: break;
  }
  if (k == Kind::Bool) return !v.Bool();
  if (IsSignedKind(k)) return v.Int() == 0;
  if (IsUnsignedKind(k)) return v.Uint() == 0;
  if (IsFloatKind(k)) return v.Float() == 0;
  if (k == Kind::String || k == Kind::Slice || k == Kind::Map) return v.Len() == 0;
  if (k == Kind::Ptr) return v.IsNil();
  if (k == Kind::Struct) return EmptyRecord(v.Type(), v.Addr(), v.Heap());
  return false;
}

const char* kIdNames[] = {"_id", "ID", "Id", "id"};
}  // namespace

std::string TypeName(const Value& v) { return v.TypeName(); }

bool IsNilOrEmpty(const Value& v) { return EmptyValue(v, true); }

bool IsNumber(const Value& v) {
  std::string t = Lower(Through(v).TypeName());
  if (v.IsPointer()) t = Lower(v.Type()->elem ? v.Type()->elem->name : "");
  return (Contains(t, "int") || Contains(t, "float")) && t.rfind("interface {}", 0) != 0;
}

bool IsPointer(const Value& v) { return v.IsPointer(); }

bool IsSlice(const Value& v) {
  Value t = Through(v);
  return t.Kind() == Kind::Slice;
}

size_t SliceLen(const Value& v) {
  Value t = Through(v);
  return t.Kind() == Kind::Slice ? t.Len() : 0;
}

Value SliceItem(const Value& v, int64_t index) {
  Value t = Through(v);
  if (t.Kind() != Kind::Slice || index < 0 || static_cast<size_t>(index) >= t.Len()) return Value();
  if (t.GetSpecial() == Special::Bytes) return Value(static_cast<int>(static_cast<unsigned char>(t.Str()[index])));
  return Value2Interface(t.Items()[static_cast<size_t>(index)]);
}

Error SliceSetItem(const Value& list, int64_t index, const Value& item) {
  if (List* items = list.MutableItems()) {
    if (index >= 0 && static_cast<size_t>(index) < items->size())
      (*items)[static_cast<size_t>(index)] = item;
    else
      items->push_back(item);
    return Error();
  }
  Value target = Through(list);
  const TypeInfo* pt = list.IsPointer() ? list.Type()->elem : nullptr;
  if (target.Kind() != Kind::Slice || !pt || !pt->len) {
    Value shown = target.IsAbsent() ? list : target;
    return Error(std::string("SliceSetItem: object returned is not a slice. It is ") + KindName(shown.Kind()) + " " +
                 shown.TypeName());
  }
  void* obj = const_cast<void*>(list.Addr());
  size_t n = pt->len(obj);
  size_t at = (index >= 0 && static_cast<size_t>(index) < n) ? static_cast<size_t>(index) : n;
  if (at == n) pt->resize(obj, n + 1);
  if (!pt->elem->assign(pt->mutAt(obj, at), item)) {
    if (at == n) pt->resize(obj, n);
    return Error("SliceSetItem: value of type " + item.TypeName() + " does not fit " + pt->name);
  }
  return Error();
}

std::pair<Value, Error> GetEmptySliceElement(const Value& v) {
  Value t = Through(v);
  const TypeInfo* lt = t.Type();
  if (t.Kind() != Kind::Slice || !lt || !lt->elem)
    return {Value(), Error("GetEmptySliceElement: " + (t.IsAbsent() ? v.TypeName() : t.TypeName()) + " is not a slice")};
  const TypeInfo* et = lt->elem;
  if (et->kind == Kind::Ptr) {
    const TypeInfo* target = et->elem;
    if (!target || !target->make) return {Value::NilOf(et), Error()};
    auto obj = target->make();
    return {Value::Boxed(et, obj.get(), obj), Error()};
  }
  if (et->kind == Kind::Map || et->kind == Kind::Slice) return {Value::NilOf(et), Error()};
  if (et->kind == Kind::Interface) return {Value(), Error()};
  if (!et->make) return {Value(), Error()};
  auto obj = et->make();
  return {Value2Interface(Value::View(et, obj.get(), obj)), Error()};
}

Value Value2Interface(const Value& v) {
  const TypeInfo* t = v.Type();
  if (!t) return v;
  const std::string& n = t->name;
  if (n == "string" || n == "String") return Value(v.Str());
  Kind k = t->kind;
  bool scalar = IsSignedKind(k) || IsUnsignedKind(k) || IsFloatKind(k) || k == Kind::Bool;
  if (!scalar) return v;
  if (!Contains(n, "interface") &&
      (n == "int" || n == "int8" || n == "int16" || n == "int32" || Contains(n, "uint")))
    return Value(static_cast<int>(v.Int()));
  if (Contains(n, "float")) return Value(v.Float());
  if (Contains(n, "bool")) return Value(v.Bool());
  return v;
}

bool HasMember(const Value& list, const Value& v) { return MemberIndex(list, v).first; }

std::pair<bool, int64_t> MemberIndex(const Value& list, const Value& v) {
  Value t = Through(list);
  if (t.Kind() != Kind::Slice) return {false, -1};
  size_t n = t.Len();
  for (size_t i = 0; i < n; ++i)
    if (Compare(SliceItem(t, static_cast<int64_t>(i)), v, "$eq")) return {true, static_cast<int64_t>(i)};
  return {false, -1};
}

bool Compare(const Value& a, const Value& b, std::string op) {
  if (op.empty() || op[0] != '$') op = "$" + op;
  std::string t1 = a.IsAbsent() ? "" : Lower(a.TypeName());
  std::string t2 = b.IsAbsent() ? "" : Lower(b.TypeName());
  auto cmp = [&](auto x, auto y) -> bool {
    if (op == "$eq") return x == y;
    if (op == "$ne") return x != y;
    if (op == "$lt") return x < y;
    if (op == "$lte") return x <= y;
    if (op == "$gt") return x > y;
    if (op == "$gte") return x >= y;
    return false;
  };
  if (Contains(t1, "int") || Contains(t1, "float") || Contains(t1, "number")) {
    double x = ToFloat64(a, 10, RoundAuto), y = ToFloat64(b, 10, RoundAuto);
    return cmp(x, y);
  }
  if (Contains(t1, "time.time") || Contains(t2, "time.time")) {
    Time x, y;
    if (Contains(t1, "time.time")) {
      x = Through(a).AsTime();
    } else if (a.Kind() == Kind::String) {
      if (!Time::ParseRFC3339(a.Str(), &x)) x = Time();
    }
    y = Through(b).AsTime();
    int64_t xs = x.UnixSec(), ys = y.UnixSec();
    auto xi = std::make_pair(xs, x.Nanos()), yi = std::make_pair(ys, y.Nanos());
    return cmp(xi, yi);
  }
  if (Contains(t1, "bool")) {
    Value x = Through(a), y = Through(b);
    if (x.Kind() != Kind::Bool || y.Kind() != Kind::Bool) return false;
    if (op == "$eq") return x.Bool() == y.Bool();
    if (op == "$ne") return x.Bool() != y.Bool();
    return false;
  }
  std::string x = ToString(Through(a)), y = ToString(Through(b));
  return cmp(x, y);
}

std::pair<std::string, Value> IdInfo(const Value& v) {
  if (v.IsMap()) {
    M m = v.AsM();
    for (const auto& e : m.Entries())
      for (const char* n : kIdNames)
        if (e.key == n) return {e.key, e.value};
    return {"", Value()};
  }
  Value r = v.IsPointer() ? v.Deref() : v;
  if (!r.IsRecord()) return {"", Value()};
  const TypeInfo* t = r.Type();
  for (const char* n : kIdNames) {
    if (const FieldInfo* f = t->FieldByName(n)) {
      // A field of an embedded record is reached through the embedding chain.
      const void* obj = r.Addr();
      const TypeInfo* cur = t;
      std::vector<const FieldInfo*> chain;
      std::function<bool(const TypeInfo*)> find = [&](const TypeInfo* ty) -> bool {
        for (const auto& ff : ty->fields)
          if (!ff.embedded && ff.name == n) {
            chain.push_back(&ff);
            return true;
          }
        for (const auto& ff : ty->fields)
          if (ff.embedded && ff.type->kind == Kind::Struct) {
            chain.push_back(&ff);
            if (find(ff.type)) return true;
            chain.pop_back();
          }
        return false;
      };
      (void)f;
      (void)cur;
      if (find(t)) {
        for (const FieldInfo* c : chain) obj = c->addr(obj);
        return {n, Value::View(chain.back()->type, obj, r.Heap())};
      }
    }
  }
  for (const auto& f : t->fields) {
    std::string bson;
    if (!TagLookup(f.tag, "bson", &bson)) continue;
    size_t start = 0;
    while (true) {
      size_t comma = bson.find(',', start);
      if (bson.substr(start, comma == std::string::npos ? std::string::npos : comma - start) == "_id")
        return {f.name, Value::View(f.type, f.addr(r.Addr()), r.Heap())};
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  return {"", Value()};
}

Value Id(const Value& v) {
  auto [name, id] = IdInfo(v);
  return name.empty() ? Value() : id;
}

std::string IdField(const Value& v) { return IdInfo(v).first; }

}  // namespace toolkit
