/*
 * Methods of M work through d_, a pointer to entries that copies of a handle share; a null d_ is
 * the absent map, which the readers treat as having no entries. The typed getters go through the
 * Get that takes a default, so a missing or empty entry is replaced before it is converted. ToM
 * builds a new M, from a record through RecordToM and from a map entry by entry, and the two call
 * each other for nested values. CastInto and StructToM go through JSON text instead.
 */
#include "toolkit/m.h"

#include "toolkit/bytes.h"
#include "toolkit/compare.h"
#include "toolkit/convert.h"
#include "toolkit/format.h"
#include "toolkit/json.h"
#include "toolkit/map_data.h"

namespace toolkit {

const Error& ErrorPathNotFound() {
  static const Error e("Path requested is not available");
  return e;
}

M::M() : d_(std::make_shared<MapData>()) {}
M M::Nil() { return M(std::shared_ptr<MapData>()); }
M::M(std::initializer_list<std::pair<const char*, Value>> entries) : d_(std::make_shared<MapData>()) {
  for (const auto& [k, v] : entries) d_->Set(k, v);
}

// On an absent M the new entries belong to this handle alone: copies taken earlier stay absent,
// whereas copies of a present M see the change.
M& M::Set(const std::string& key, Value value) {
  if (!d_) d_ = std::make_shared<MapData>();
  d_->Set(key, std::move(value));
  return *this;
}

const Value* M::Find(std::string_view key) const { return d_ ? d_->Find(key) : nullptr; }

// An entry that is present but empty comes back as stored; only the overload with a default
// applies the emptiness rule.
Value M::Get(const std::string& key) const {
  const Value* v = Find(key);
  return v ? *v : Value();
}

Value M::Get(const std::string& key, const Value& def) const {
  const Value* v = Find(key);
  if (!v) return def;
  if (IsNilOrEmpty(*v)) return def;
  return *v;
}

std::string M::GetString(const std::string& key) const { return ToString(Get(key, Value(""))); }
int64_t M::GetInt(const std::string& key) const { return ToInt(Get(key, Value(0)), RoundAuto); }
double M::GetFloat64(const std::string& key) const { return ToFloat64(Get(key, Value(0)), 6, RoundAuto); }
float M::GetFloat32(const std::string& key) const { return ToFloat32(Get(key, Value(0)), 6, RoundAuto); }

// Text that fails to decode gives the same empty string as a missing key; Has tells the two apart.
std::string M::GetBytes(const std::string& key) const {
  std::string out;
  if (!Base64Decode(GetString(key), &out)) return std::string();
  return out;
}

bool M::Has(const std::string& key) const { return Find(key) != nullptr; }

void M::Unset(const std::string& key) {
  if (d_) d_->Erase(key);
}

Value M::Keys() const {
  if (!d_ || d_->entries.empty()) return Value::NilOf(types::StringList());
  List keys;
  keys.reserve(d_->entries.size());
  for (const auto& e : d_->entries) keys.emplace_back(e.key);
  return Value::ListOf(types::StringList(), std::move(keys));
}

Value M::Values() const {
  if (!d_ || d_->entries.empty()) return Value::NilOf(types::List());
  List vals;
  vals.reserve(d_->entries.size());
  for (const auto& e : d_->entries) vals.push_back(e.value);
  return Value::ListOf(types::List(), std::move(vals));
}

std::vector<std::string> M::KeyList() const {
  std::vector<std::string> keys;
  if (d_)
    for (const auto& e : d_->entries) keys.push_back(e.key);
  return keys;
}

size_t M::Len() const { return d_ ? d_->entries.size() : 0; }

const std::vector<MapEntry>& M::Entries() const {
  static const std::vector<MapEntry> empty;
  return d_ ? d_->entries : empty;
}

// Splits at each dot: "a.b" looks up "a", moves start to 2, then looks up "b" in the value found.
// An empty path or segment is looked up as the key "", and a key that itself contains a dot cannot
// be reached.
std::pair<Value, Error> M::PathGet(const std::string& path) const {
  Value cur(*this);
  size_t start = 0;
  while (true) {
    size_t dot = path.find('.', start);
    std::string part = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (!cur.IsMap() || cur.Type()->elem != types::Interface() || cur.Type()->key != types::String())
      return {Value(), ErrorPathNotFound()};
    // next points into this map's entries; m keeps them alive while cur, which held the map, is
    // overwritten.
    M m = cur.AsM();
    const Value* next = m.Find(part);
    if (!next) return {Value(), ErrorPathNotFound()};
    cur = *next;
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return {cur, Error()};
}

Error M::CastInto(const std::string& key, const TypeInfo* type, void* target) const {
  if (!Has(key)) return Errorf("No data for key %s", key);
  // Has has ruled out a missing key, so the nil default stands in only for an entry that counts as
  // empty.
  Value v = Get(key, Value());
  auto [text, err] = JsonMarshal(v);
  if (err) return err;
  JsonReadOptions opt;
  opt.numbersAsText = false;
  return UnjsonInto(text, type, target, opt);
}

std::string M::ToBytes(const std::string& encoderId) const {
  // The namespace must be spelled out, because inside the class the member ToBytes hides the free
  // function.
  return toolkit::ToBytes(Value(*this), encoderId.empty() ? "json" : encoderId);
}

namespace {
bool NeedsNesting(const Value& v) {
  if (v.IsMap()) return true;
  return v.IsRecord();
}

std::pair<M, Error> RecordToM(const TypeInfo* t, const void* obj, const std::shared_ptr<void>& keep) {
  // The entries are gathered first and taken in one step (one index built rather than one grown field by
  // field); a later field of a name already taken replaces its value, as setting them one by one does.
  std::vector<MapEntry> entries;
  entries.reserve(t->fields.size());
  for (const auto& f : t->fields) {
    // An embedded field is kept even when it is not public, and goes under its own name rather
    // than having its fields lifted into the outer map.
    if (!f.isPublic && !f.embedded) continue;
    const TypeInfo* ft = f.type;
    Value fv = Value::View(ft, f.addr(obj), keep);
    // The declared type decides here, not the value held: a map inside an untyped field is stored
    // as it is. The map branch of ToM tests the value instead.
    bool declaredNested = (ft->kind == Kind::Struct && ft->special == Special::None) || ft->kind == Kind::Map;
    if (declaredNested) {
      auto [nested, err] = ToM(fv);
      if (err) return {M::Nil(), err};
      entries.push_back(MapEntry{f.name, Value(nested)});
    } else {
      entries.push_back(MapEntry{f.name, std::move(fv)});
    }
  }
  M out;
  out.Data()->Adopt(entries.begin(), entries.end());
  return {out, Error()};
}
}  // namespace

std::pair<M, Error> ToM(const Value& in) {
  Value v = in;
  if (v.IsPointer()) {
    if (v.IsNil()) return {M::Nil(), Errorf("Expecting struct or map object but got %s", "invalid")};
    v = v.Deref();
  }
  if (v.IsRecord()) {
    // Keep the source alive while its fields are copied out.
    std::shared_ptr<void> keep = v.Heap();
    auto copy = v.Type()->make ? v.Type()->make() : nullptr;
    if (copy && v.Type()->assign && v.Type()->assign(copy.get(), v)) keep = copy;
    const void* obj = copy ? copy.get() : v.Addr();
    return RecordToM(v.Type(), obj, keep);
  }
  if (v.IsMap()) {
    M out;
    for (const auto& e : v.AsM().Entries()) {
      if (NeedsNesting(e.value)) {
        auto [nested, err] = ToM(e.value);
        if (err) return {M::Nil(), err};
        out.Set(e.key, nested);
      } else {
        out.Set(e.key, e.value);
      }
    }
    return {out, Error()};
  }
  return {M::Nil(), Errorf("Expecting struct or map object but got %s", KindName(v.Kind()))};
}

// Entry names and value types follow the JSON form, unlike ToM, which uses the field names and
// keeps leaf values unconverted.
Error StructToM(const Value& from, M* to) { return UnjsonInto(Jsonify(from), types::M(), to); }

}  // namespace toolkit
