#include "dalven/dbc/mongo/codec.h"

#include <bson/bson.h>

#include <cctype>
#include <climits>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

#include "toolkit/convert.h"
#include "toolkit/map_data.h"
#include "toolkit/tag.h"

namespace dalven::dbc::mongo {

namespace {

using toolkit::FieldInfo;
using toolkit::Kind;
using toolkit::Special;
using toolkit::TypeInfo;
using toolkit::Value;

// The stored zero time: year 1, January 1, in milliseconds since 1970.
constexpr int64_t kZeroTimeMs = toolkit::Time::kZeroUnix * 1000;

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// ---- the per-type plan of stored keys -----------------------------------------------------------

struct Entry {
  std::string key;
  std::vector<const FieldInfo*> chain;  // from the record to the field, through inlined records
  bool omitEmpty = false;
  bool minSize = false;
  bool inlineMap = false;  // the entries of this map field go to the enclosing level
};

struct Plan {
  std::vector<Entry> entries;
  std::unordered_map<std::string, size_t> byKey;
  int inlineMap = -1;  // the entry of the inlined map, if any
  toolkit::Error err;  // the type cannot be written
};

bool ReadBsonEntry(const FieldInfo& f, std::string* entry) {
  if (toolkit::TagLookup(f.tag, "bson", entry)) return true;
  if (!f.tag.empty() && f.tag.find(':') == std::string::npos) {
    *entry = f.tag;
    return true;
  }
  return false;
}

void Build(const TypeInfo* t, std::vector<const FieldInfo*> prefix, Plan* plan) {
  for (const auto& f : t->fields) {
    if (plan->err) return;
    std::vector<const FieldInfo*> chain = prefix;
    chain.push_back(&f);
    if (f.embedded) {
      if (f.type && f.type->kind == Kind::Struct) Build(f.type, chain, plan);
      continue;
    }
    if (!f.isPublic) continue;
    std::string entry;
    bool has = ReadBsonEntry(f, &entry);
    if (has && entry == "-") continue;
    Entry e;
    e.chain = chain;
    std::string first = has ? entry.substr(0, entry.find(',')) : "";
    e.key = first.empty() ? Lower(f.name) : first;
    bool inl = false;
    size_t pos = has ? entry.find(',') : std::string::npos;
    while (pos != std::string::npos) {
      size_t next = entry.find(',', pos + 1);
      std::string opt = entry.substr(pos + 1, next == std::string::npos ? std::string::npos : next - pos - 1);
      if (opt == "omitempty") e.omitEmpty = true;
      else if (opt == "minsize") e.minSize = true;
      else if (opt == "inline") inl = true;
      else {
        plan->err = toolkit::Error("Unsupported flag \"" + opt + "\" in tag \"" + entry + "\" of type " + t->name);
        return;
      }
      pos = next;
    }
    if (inl) {
      if (f.type->kind == Kind::Struct && f.type->special == Special::None) {
        Build(f.type, chain, plan);
        continue;
      }
      if (f.type->kind == Kind::Map && f.type->key && f.type->key->kind == Kind::String) {
        if (plan->inlineMap >= 0) {
          plan->err = toolkit::Error("Multiple ,inline maps in struct " + t->name);
          return;
        }
        e.inlineMap = true;
        plan->inlineMap = static_cast<int>(plan->entries.size());
        plan->entries.push_back(std::move(e));
        continue;
      }
      plan->err = toolkit::Error("Option ,inline needs a struct value or map field in type " + t->name);
      return;
    }
    plan->byKey.emplace(e.key, plan->entries.size());
    plan->entries.push_back(std::move(e));
  }
}

const Plan& PlanOf(const TypeInfo* t) {
  static std::shared_mutex mu;
  static std::unordered_map<const TypeInfo*, std::unique_ptr<Plan>> plans;
  {
    std::shared_lock lock(mu);
    auto it = plans.find(t);
    if (it != plans.end()) return *it->second;
  }
  auto plan = std::make_unique<Plan>();
  Build(t, {}, plan.get());
  std::unique_lock lock(mu);
  auto [it, inserted] = plans.emplace(t, std::move(plan));
  return *it->second;
}

const void* Walk(const Entry& e, const void* obj) {
  for (const FieldInfo* f : e.chain) obj = f->addr(obj);
  return obj;
}
void* WalkMut(const Entry& e, void* obj) {
  for (const FieldInfo* f : e.chain) obj = f->mutAddr(obj);
  return obj;
}

// ---- writing ------------------------------------------------------------------------------------

bool IsZero(const Value& v);

bool IsZeroRecord(const TypeInfo* t, const void* obj, const std::shared_ptr<void>& keep) {
  for (const auto& f : t->fields) {
    if (!f.isPublic && !f.embedded) continue;
    if (f.embedded) {
      if (f.type->kind == Kind::Struct && !IsZeroRecord(f.type, f.addr(obj), keep)) return false;
      continue;
    }
    if (!IsZero(Value::View(f.type, f.addr(obj), keep))) return false;
  }
  return true;
}

bool IsZero(const Value& v) {
  if (v.IsAbsent()) return true;
  switch (v.GetSpecial()) {
    case Special::Time: return v.AsTime().IsZero();
    case Special::ObjectId: return v.AsObjectId().IsZero();
    case Special::Duration: return v.AsDuration().ns == 0;
    case Special::Bytes:
    case Special::NumberText: return v.Str().empty();
    default: break;
  }
  Kind k = v.Kind();
  if (k == Kind::Ptr) return v.IsNil();
  if (k == Kind::Bool) return !v.Bool();
  if (toolkit::IsSignedKind(k)) return v.Int() == 0;
  if (toolkit::IsUnsignedKind(k)) return v.Uint() == 0;
  if (toolkit::IsFloatKind(k)) return v.Float() == 0;
  if (k == Kind::String) return v.Str().empty();
  if (k == Kind::Slice || k == Kind::Map) return v.IsNil() || v.Len() == 0;
  if (k == Kind::Struct) return v.Addr() ? IsZeroRecord(v.Type(), v.Addr(), v.Heap()) : true;
  return false;
}

toolkit::Error AppendValue(bson_t* b, const std::string& key, const Value& v, bool minSize);

toolkit::Error AppendRecord(bson_t* b, const TypeInfo* t, const void* obj, const std::shared_ptr<void>& keep) {
  const Plan& plan = PlanOf(t);
  if (plan.err) return plan.err;
  for (const Entry& e : plan.entries) {
    const void* addr = Walk(e, obj);
    const TypeInfo* ft = e.chain.back()->type;
    Value fv = Value::View(ft, addr, keep);
    if (e.inlineMap) {
      for (const auto& me : fv.AsM().Entries())
        if (auto err = AppendValue(b, me.key, me.value, e.minSize)) return err;
      continue;
    }
    if (e.omitEmpty && IsZero(fv)) continue;
    if (auto err = AppendValue(b, e.key, fv, e.minSize)) return err;
  }
  return toolkit::Error();
}

toolkit::Error AppendMap(bson_t* b, const Value& v) {
  for (const auto& e : v.AsM().Entries())
    if (auto err = AppendValue(b, e.key, e.value, false)) return err;
  return toolkit::Error();
}

bool Fits32(int64_t i) { return i >= INT32_MIN && i <= INT32_MAX; }

toolkit::Error AppendValue(bson_t* b, const std::string& key, const Value& v, bool minSize) {
  const char* k = key.c_str();
  int kl = static_cast<int>(key.size());
  if (v.IsAbsent()) {
    bson_append_null(b, k, kl);
    return toolkit::Error();
  }
  switch (v.GetSpecial()) {
    case Special::Time:
      bson_append_date_time(b, k, kl, v.AsTime().UnixMilliSec());
      return toolkit::Error();
    case Special::Duration:
      bson_append_int64(b, k, kl, v.AsDuration().ns);
      return toolkit::Error();
    case Special::ObjectId: {
      bson_oid_t oid;
      bson_oid_init_from_data(&oid, v.AsObjectId().Bytes().data());
      bson_append_oid(b, k, kl, &oid);
      return toolkit::Error();
    }
    case Special::Bytes:
      bson_append_binary(b, k, kl, BSON_SUBTYPE_BINARY, reinterpret_cast<const uint8_t*>(v.Str().data()),
                         static_cast<uint32_t>(v.Str().size()));
      return toolkit::Error();
    case Special::NumberText: {
      // A number read from JSON into an untyped slot is stored as the number it is.
      auto [f, ok] = toolkit::StringToFloat(v.Str());
      if (ok) bson_append_double(b, k, kl, f);
      else bson_append_utf8(b, k, kl, v.Str().data(), static_cast<int>(v.Str().size()));
      return toolkit::Error();
    }
    case Special::Error: {
      std::string text = v.IsNil() ? "" : *static_cast<const std::string*>(v.Addr());
      bson_append_utf8(b, k, kl, text.data(), static_cast<int>(text.size()));
      return toolkit::Error();
    }
    default: break;
  }
  Kind kind = v.Kind();
  switch (kind) {
    case Kind::Bool: bson_append_bool(b, k, kl, v.Bool()); return toolkit::Error();
    case Kind::Int:
    case Kind::Int8:
    case Kind::Int16:
    case Kind::Int32:
      if (Fits32(v.Int())) bson_append_int32(b, k, kl, static_cast<int32_t>(v.Int()));
      else bson_append_int64(b, k, kl, v.Int());
      return toolkit::Error();
    case Kind::Int64:
      if (minSize && Fits32(v.Int())) bson_append_int32(b, k, kl, static_cast<int32_t>(v.Int()));
      else bson_append_int64(b, k, kl, v.Int());
      return toolkit::Error();
    case Kind::Uint:
    case Kind::Uint8:
    case Kind::Uint16:
    case Kind::Uint32:
    case Kind::Uint64:
    case Kind::Uintptr: {
      uint64_t u = v.Uint();
      if (u > static_cast<uint64_t>(INT64_MAX))
        return toolkit::Error("BSON has no uint64 type, and value is too large to fit correctly in an int64");
      bool wide = kind == Kind::Uint64 || kind == Kind::Uintptr;
      if (u <= static_cast<uint64_t>(INT32_MAX) && (!wide || minSize)) bson_append_int32(b, k, kl, static_cast<int32_t>(u));
      else bson_append_int64(b, k, kl, static_cast<int64_t>(u));
      return toolkit::Error();
    }
    case Kind::Float32:
    case Kind::Float64: bson_append_double(b, k, kl, v.Float()); return toolkit::Error();
    case Kind::String: bson_append_utf8(b, k, kl, v.Str().data(), static_cast<int>(v.Str().size())); return toolkit::Error();
    case Kind::Ptr:
      if (v.IsNil()) {
        bson_append_null(b, k, kl);
        return toolkit::Error();
      }
      return AppendValue(b, key, v.Deref(), minSize);
    case Kind::Slice: {
      if (v.IsNil()) {
        // A nil list is written as an empty array.
        bson_t child;
        bson_append_array_begin(b, k, kl, &child);
        bson_append_array_end(b, &child);
        return toolkit::Error();
      }
      bson_t child;
      bson_append_array_begin(b, k, kl, &child);
      const auto& items = v.Items();
      for (size_t i = 0; i < items.size(); ++i) {
        if (auto err = AppendValue(&child, std::to_string(i), items[i], minSize)) {
          bson_append_array_end(b, &child);
          return err;
        }
      }
      bson_append_array_end(b, &child);
      return toolkit::Error();
    }
    case Kind::Map: {
      if (v.Type()->key && v.Type()->key->kind != Kind::String)
        return toolkit::Error("Can't marshal " + v.TypeName() + " in as a BSON document");
      if (v.IsNil()) {
        bson_append_null(b, k, kl);
        return toolkit::Error();
      }
      bson_t child;
      bson_append_document_begin(b, k, kl, &child);
      auto err = AppendMap(&child, v);
      bson_append_document_end(b, &child);
      return err;
    }
    case Kind::Struct: {
      bson_t child;
      bson_append_document_begin(b, k, kl, &child);
      auto err = v.Addr() ? AppendRecord(&child, v.Type(), v.Addr(), v.Heap()) : toolkit::Error();
      bson_append_document_end(b, &child);
      return err;
    }
    default:
      return toolkit::Error("Can't marshal " + v.TypeName() + " in a BSON document");
  }
}

::mongo::Document Take(bson_t* b) {
  ::mongo::Document d = ::mongo::Document::FromBson(b);
  bson_destroy(b);
  return d;
}

// ---- reading ------------------------------------------------------------------------------------

Value ReadValue(const bson_iter_t* it);

toolkit::M ReadM(const bson_iter_t* parent) {
  toolkit::M m;
  bson_iter_t child;
  if (!bson_iter_recurse(parent, &child)) return m;
  auto* d = m.Data();
  while (bson_iter_next(&child)) d->Append(bson_iter_key(&child), ReadValue(&child));
  return m;
}

toolkit::Time ReadTime(int64_t ms) {
  if (ms == kZeroTimeMs) return toolkit::Time();
  return toolkit::Time::UnixMilli(ms).Local();
}

Value ReadValue(const bson_iter_t* it) {
  switch (bson_iter_type(it)) {
    case BSON_TYPE_DOUBLE: return Value(bson_iter_double(it));
    case BSON_TYPE_UTF8: {
      uint32_t len = 0;
      const char* s = bson_iter_utf8(it, &len);
      return Value(std::string(s, len));
    }
    case BSON_TYPE_DOCUMENT: return Value(ReadM(it));
    case BSON_TYPE_ARRAY: {
      toolkit::List items;
      bson_iter_t child;
      if (bson_iter_recurse(it, &child))
        while (bson_iter_next(&child)) items.push_back(ReadValue(&child));
      return Value(std::move(items));
    }
    case BSON_TYPE_BINARY: {
      bson_subtype_t sub;
      uint32_t len = 0;
      const uint8_t* data = nullptr;
      bson_iter_binary(it, &sub, &len, &data);
      return Value::Bytes(std::string(reinterpret_cast<const char*>(data), len));
    }
    case BSON_TYPE_OID: return Value(toolkit::ObjectId::FromBytes(bson_iter_oid(it)->bytes));
    case BSON_TYPE_BOOL: return Value(bson_iter_bool(it));
    case BSON_TYPE_DATE_TIME: return Value(ReadTime(bson_iter_date_time(it)));
    case BSON_TYPE_INT32: return Value(static_cast<int>(bson_iter_int32(it)));
    case BSON_TYPE_INT64: return Value(static_cast<long>(bson_iter_int64(it)));
    case BSON_TYPE_TIMESTAMP: {
      uint32_t ts = 0, inc = 0;
      bson_iter_timestamp(it, &ts, &inc);
      return Value(static_cast<long>((static_cast<uint64_t>(ts) << 32) | inc));
    }
    case BSON_TYPE_REGEX: {
      const char* options = nullptr;
      const char* pattern = bson_iter_regex(it, &options);
      return Value(std::string(pattern ? pattern : ""));
    }
    case BSON_TYPE_SYMBOL: {
      uint32_t len = 0;
      const char* s = bson_iter_symbol(it, &len);
      return Value(std::string(s, len));
    }
    case BSON_TYPE_DECIMAL128: {
      bson_decimal128_t dec;
      bson_iter_decimal128(it, &dec);
      char text[BSON_DECIMAL128_STRING];
      bson_decimal128_to_string(&dec, text);
      return Value::NumberText(text);
    }
    default: return Value();
  }
}

void ResetZero(const TypeInfo* t, void* obj) {
  if (!t->make || !t->assign || !t->view) return;
  auto zero = t->make();
  t->assign(obj, t->view(zero.get(), zero));
}

void DecodeElement(const TypeInfo* t, void* obj, const bson_iter_t* it);

void DecodeRecord(const TypeInfo* t, void* obj, const bson_iter_t* parent, bool isTop, const bson_t* top) {
  ResetZero(t, obj);
  const Plan& plan = PlanOf(t);
  bson_iter_t child;
  if (isTop ? !bson_iter_init(&child, top) : !bson_iter_recurse(parent, &child)) return;
  while (bson_iter_next(&child)) {
    auto found = plan.byKey.find(bson_iter_key(&child));
    if (found != plan.byKey.end()) {
      const Entry& e = plan.entries[found->second];
      DecodeElement(e.chain.back()->type, WalkMut(e, obj), &child);
    } else if (plan.inlineMap >= 0) {
      const Entry& e = plan.entries[static_cast<size_t>(plan.inlineMap)];
      const TypeInfo* mt = e.chain.back()->type;
      void* mapObj = WalkMut(e, obj);
      if (mt->special == Special::M) {
        auto* m = static_cast<toolkit::M*>(mapObj);
        m->Set(bson_iter_key(&child), ReadValue(&child));
      } else if (mt->slot) {
        DecodeElement(mt->elem, mt->slot(mapObj, bson_iter_key(&child)), &child);
      }
    }
  }
}

void DecodeElement(const TypeInfo* t, void* obj, const bson_iter_t* it) {
  bson_type_t bt = bson_iter_type(it);
  if (bt == BSON_TYPE_NULL || bt == BSON_TYPE_UNDEFINED) {
    if (t->special == Special::M) *static_cast<toolkit::M*>(obj) = toolkit::M::Nil();
    else ResetZero(t, obj);
    return;
  }
  if (t->kind == Kind::Interface || t->special == Special::M) {
    t->assign(obj, ReadValue(it));
    return;
  }
  if (t->kind == Kind::Struct && t->special == Special::None) {
    if (bt == BSON_TYPE_DOCUMENT) DecodeRecord(t, obj, it, false, nullptr);
    return;
  }
  if (t->kind == Kind::Ptr && t->alloc && t->elem) {
    void* target = t->alloc(obj);
    DecodeElement(t->elem, target, it);
    return;
  }
  if (t->kind == Kind::Slice && t->special != Special::Bytes && t->resize && t->mutAt) {
    if (bt != BSON_TYPE_ARRAY) return;
    bson_iter_t child;
    size_t n = 0;
    if (bson_iter_recurse(it, &child))
      while (bson_iter_next(&child)) ++n;
    t->resize(obj, 0);
    t->resize(obj, n);
    size_t i = 0;
    if (bson_iter_recurse(it, &child))
      while (bson_iter_next(&child) && i < n) DecodeElement(t->elem, t->mutAt(obj, i++), &child);
    return;
  }
  if (t->kind == Kind::Map && t->slot && t->clear) {
    if (bt != BSON_TYPE_DOCUMENT) return;
    t->clear(obj);
    bson_iter_t child;
    if (bson_iter_recurse(it, &child))
      while (bson_iter_next(&child)) DecodeElement(t->elem, t->slot(obj, bson_iter_key(&child)), &child);
    return;
  }
  Value v = ReadValue(it);
  if (t->kind == Kind::String && t->special == Special::None && v.GetSpecial() == Special::ObjectId)
    v = Value(v.AsObjectId().Hex());
  if (t->assign) t->assign(obj, v);
}

}  // namespace

std::string StoredKey(const FieldInfo& f) {
  std::string entry;
  bool has = ReadBsonEntry(f, &entry);
  if (has && entry == "-") return "";
  std::string first = has ? entry.substr(0, entry.find(',')) : "";
  return first.empty() ? Lower(f.name) : first;
}

std::pair<::mongo::Document, toolkit::Error> EncodeDocument(const Value& in) {
  Value v = in;
  while (v.IsPointer() && !v.IsNil() && v.GetSpecial() != Special::Error) v = v.Deref();
  bson_t b = BSON_INITIALIZER;
  toolkit::Error err;
  if (v.IsRecord() && v.Addr()) {
    err = AppendRecord(&b, v.Type(), v.Addr(), v.Heap());
  } else if (v.IsMap() && (!v.Type()->key || v.Type()->key->kind == Kind::String)) {
    err = AppendMap(&b, v);
  } else {
    bson_destroy(&b);
    return {::mongo::Document(), toolkit::Error("Can't marshal " + v.TypeName() + " as a BSON document")};
  }
  if (err) {
    bson_destroy(&b);
    return {::mongo::Document(), err};
  }
  return {Take(&b), toolkit::Error()};
}

std::pair<::mongo::Document, toolkit::Error> EncodeElement(const Value& v) {
  bson_t b = BSON_INITIALIZER;
  if (auto err = AppendValue(&b, "v", v, false)) {
    bson_destroy(&b);
    return {::mongo::Document(), err};
  }
  return {Take(&b), toolkit::Error()};
}

::mongo::Document Wrap(const std::string& key, const ::mongo::Document& doc) {
  bson_t b = BSON_INITIALIZER;
  bson_append_document(&b, key.c_str(), static_cast<int>(key.size()), doc.Bson());
  return Take(&b);
}

::mongo::Document Without(const ::mongo::Document& doc, const std::string& key) {
  bson_t b = BSON_INITIALIZER;
  bson_copy_to_excluding_noinit(doc.Bson(), &b, key.c_str(), nullptr);
  return Take(&b);
}

toolkit::M DecodeM(const ::mongo::Document& doc) {
  toolkit::M m;
  bson_iter_t it;
  if (!bson_iter_init(&it, doc.Bson())) return m;
  auto* d = m.Data();
  while (bson_iter_next(&it)) d->Append(bson_iter_key(&it), ReadValue(&it));
  return m;
}

toolkit::Error DecodeInto(const ::mongo::Document& doc, const TypeInfo* t, void* obj) {
  if (!t || !obj) return toolkit::Error("Model object should be pointer");
  if (t->kind == Kind::Struct && t->special == Special::None) {
    DecodeRecord(t, obj, nullptr, true, doc.Bson());
    return toolkit::Error();
  }
  if (t->special == Special::M || t->kind == Kind::Interface) {
    t->assign(obj, Value(DecodeM(doc)));
    return toolkit::Error();
  }
  if (t->kind == Kind::Map && t->slot && t->clear) {
    t->clear(obj);
    bson_iter_t it;
    if (bson_iter_init(&it, doc.Bson()))
      while (bson_iter_next(&it)) DecodeElement(t->elem, t->slot(obj, bson_iter_key(&it)), &it);
    return toolkit::Error();
  }
  if (t->kind == Kind::Ptr && t->alloc && t->elem) return DecodeInto(doc, t->elem, t->alloc(obj));
  return toolkit::Error("Cannot decode a document into " + t->name);
}

}  // namespace dalven::dbc::mongo
