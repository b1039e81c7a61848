/*
 * Converts between BSON documents and toolkit values or typed C++ objects. Both directions rest on
 * a Plan for each record type, made from the fields' tags and kept, which lists the stored keys
 * and the path to each field. Writing runs from EncodeDocument through AppendRecord, AppendMap and
 * AppendValue into a bson_t. Typed reading runs from DecodeObject, which walks the bytes with a
 * Walker and gives each element to ReadInto with the Reader of its target type; untyped targets go
 * through ReadValue and libbson's iterator. StoredStamp encodes one document and then makes
 * further ones by splicing new values into its bytes.
 */
#include "dalven/dbc/mongo/codec.h"

#include <bson/bson.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dalven/parts.h"
#include "mongo/element_reader.h"
#include "toolkit/convert.h"
#include "toolkit/map_data.h"
#include "toolkit/tag.h"

namespace dalven::dbc::mongo {

// kZeroUnix counts seconds and the stored form milliseconds, hence the factor. Any other instant
// comes back in local time.
toolkit::Time DecodeTime(int64_t ms) {
  // The stored zero time (year 1, January 1) reads as the zero time.
  if (ms == toolkit::Time::kZeroUnix * 1000) return toolkit::Time();
  return toolkit::Time::UnixMilli(ms).Local();
}

namespace {

using toolkit::FieldInfo;
using toolkit::Kind;
using toolkit::Special;
using toolkit::TypeInfo;
using toolkit::Value;

// Little-endian integers of the stored form.
uint32_t LoadU32(const uint8_t* p) {
  // Values start at any byte of a document, so the number is copied out instead of being read
  // through a possibly misaligned pointer.
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return BSON_UINT32_FROM_LE(v);
}
int64_t LoadI64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return static_cast<int64_t>(BSON_UINT64_FROM_LE(v));
}

// ---- the per-type plan of stored keys -----------------------------------------------------------

struct Reader;

// One stored key of a record type, or its inlined map. The chain points into the field lists of
// the type descriptions, which therefore have to stay in place as long as the plan is used.
struct Entry {
  std::string key;
  std::vector<const FieldInfo*> chain;  // from the record to the field, through inlined records
  bool omitEmpty = false;
  bool minSize = false;
  bool inlineMap = false;  // the entries of this map field go to the enclosing level
  bool primary = false;    // the entry that reading gives this key to (the first one declaring it)
  const Reader* reader = nullptr;  // how a stored value is read into the field
};

struct Plan {
  // Must not grow once byKey is being filled, because moving the entries could move the key texts
  // the views refer to. PlanOf fills byKey only after Build has finished.
  std::vector<Entry> entries;
  // Stored key -> the first entry declaring it (the views point into `entries`).
  std::unordered_map<std::string_view, size_t> byKey;
  int inlineMap = -1;  // the entry of the inlined map, if any
  toolkit::Error err;  // the type cannot be written
};

// ---- the per-type readers ------------------------------------------------------------------------
//
// How a stored value is read into an object of one type, decided once per type. The scalar readers
// write the stored value of their type's own BSON type straight into the object; any other stored type
// goes through toolkit values and the type's assign, which is the rule every reader follows.

enum class ReadOp : uint8_t {
  Generic,   // a toolkit value, assigned
  Untyped,   // interface {} and M: the toolkit value of the element
  Record,    // the keys of a document by the record's plan
  Pointer,   // a new target, read in turn
  List,      // the array's elements into a list of exactly that length
  Map,       // every key of a document into a map
  String,    // std::string
  Bool,      // bool
  Number,    // the bound C++ arithmetic types
  Time,      // toolkit::Time
  ObjectId,  // toolkit::ObjectId
};

struct Reader {
  const TypeInfo* type = nullptr;
  ReadOp op = ReadOp::Generic;
  void (*number)(void* obj, bson_type_t type, const uint8_t* value) = nullptr;  // int32, int64, double
  const Reader* elem = nullptr;                                  // pointers, lists and maps
  // Readers are shared between threads as const objects, hence mutable and atomic. Resolving the
  // plan late also keeps ReaderOfLocked from calling PlanOf, which calls ReaderOf and would wait
  // for the lock that is already held.
  mutable std::atomic<const Plan*> plan{nullptr};                // records, resolved on first use
};

// Gives the text of the "bson" tag, or the whole tag when it has no colon, so bson:"id,omitempty"
// and a bare id,omitempty mean the same.
bool ReadBsonEntry(const FieldInfo& f, std::string* entry) {
  if (toolkit::TagLookup(f.tag, "bson", entry)) return true;
  if (!f.tag.empty() && f.tag.find(':') == std::string::npos) {
    *entry = f.tag;
    return true;
  }
  return false;
}

// Appends the entries of t's fields to the plan. Embedded and inlined records are entered with the
// path so far as prefix, which puts their fields on the level of the outer record. The first error
// stays in plan->err and ends the work.
void Build(const TypeInfo* t, std::vector<const FieldInfo*> prefix, Plan* plan) {
  for (const auto& f : t->fields) {
    if (plan->err) return;
    std::vector<const FieldInfo*> chain = prefix;
    chain.push_back(&f);
    // An embedded record is flattened whatever its tag says; an embedded field of another kind
    // gets no entry.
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
    // The key is the text before the first comma, else the lower-cased field name: "id,omitempty"
    // gives id, and ",omitempty" on a field called Name gives name.
    e.key = first.empty() ? LowerAscii(f.name) : first;
    bool inl = false;
    size_t pos = has ? entry.find(',') : std::string::npos;
    // Each round takes the option between one comma and the next: "a,omitempty,minsize" yields
    // omitempty, then minsize. An empty option, as in "a,", is refused like an unknown one.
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
      // Only plain records are spread out. A record type with a special meaning matches neither
      // test and ends in the error below.
      if (f.type->kind == Kind::Struct && f.type->special == Special::None) {
        Build(f.type, chain, plan);
        continue;
      }
      if (f.type->kind == Kind::Map && f.type->key && f.type->key->kind == Kind::String) {
        // Keys that no field declares can go to one map only. The plan is shared by the nested
        // calls, so a second map inside an inlined record is caught as well.
        if (plan->inlineMap >= 0) {
          plan->err = toolkit::Error("Multiple ,inline maps in struct " + t->name);
          return;
        }
        e.inlineMap = true;
        // Taken before the push, so the size is the index the entry is about to get.
        plan->inlineMap = static_cast<int>(plan->entries.size());
        plan->entries.push_back(std::move(e));
        continue;
      }
      plan->err = toolkit::Error("Option ,inline needs a struct value or map field in type " + t->name);
      return;
    }
    plan->entries.push_back(std::move(e));
  }
}

// The number as BindNumber assigns it: integers through int64, doubles converted directly.
template <class C>
void ReadNumber(void* obj, bson_type_t type, const uint8_t* value) {
  // The caller has to pass an object of exactly type C, since the pointer is cast without a check;
  // NumberReaderOf ensures this by pairing each type with its own instance.
  C& c = *static_cast<C*>(obj);
  switch (type) {
    // The step through int32_t restores the sign before widening: four bytes of FF load as
    // 4294967295 and become -1.
    case BSON_TYPE_INT32: c = static_cast<C>(static_cast<int64_t>(static_cast<int32_t>(LoadU32(value)))); break;
    case BSON_TYPE_INT64: c = static_cast<C>(LoadI64(value)); break;
    case BSON_TYPE_DOUBLE: {
      double d;
      // Loading the bits as an integer first settles the byte order; the copy then reinterprets
      // them as a double.
      uint64_t bits = static_cast<uint64_t>(LoadI64(value));
      std::memcpy(&d, &bits, sizeof d);
      c = static_cast<C>(d);
      break;
    }
    default: break;
  }
}

using NumberReader = void (*)(void*, bson_type_t, const uint8_t*);

// Compares the addresses of type descriptions, so only exactly these types are read directly. Any
// other type gets null and, if no other rule fits, is read as Generic.
NumberReader NumberReaderOf(const TypeInfo* t) {
  static const std::pair<const TypeInfo*, NumberReader> kNumbers[] = {
      {toolkit::TypeOf<int>(), &ReadNumber<int>},
      {toolkit::TypeOf<long>(), &ReadNumber<long>},
      {toolkit::TypeOf<long long>(), &ReadNumber<long long>},
      {toolkit::TypeOf<short>(), &ReadNumber<short>},
      {toolkit::TypeOf<signed char>(), &ReadNumber<signed char>},
      {toolkit::TypeOf<unsigned char>(), &ReadNumber<unsigned char>},
      {toolkit::TypeOf<unsigned short>(), &ReadNumber<unsigned short>},
      {toolkit::TypeOf<unsigned int>(), &ReadNumber<unsigned int>},
      {toolkit::TypeOf<unsigned long>(), &ReadNumber<unsigned long>},
      {toolkit::TypeOf<unsigned long long>(), &ReadNumber<unsigned long long>},
      {toolkit::TypeOf<float>(), &ReadNumber<float>},
      {toolkit::TypeOf<double>(), &ReadNumber<double>},
  };
  for (const auto& [type, fn] : kNumbers)
    if (type == t) return fn;
  return nullptr;
}

// The caller must hold the exclusive lock on the map, because the function adds to it and calls
// itself for element types.
const Reader* ReaderOfLocked(const TypeInfo* t,
                             std::unordered_map<const TypeInfo*, std::unique_ptr<Reader>>* readers) {
  auto found = readers->find(t);
  if (found != readers->end()) return found->second.get();
  auto r = std::make_unique<Reader>();
  Reader* out = r.get();
  // Entered before its element type is resolved, so a type that contains itself through a pointer
  // or list finds this unfinished reader instead of recursing without end. The reader lives on the
  // heap, so its address survives later growth of the map.
  readers->emplace(t, std::move(r));
  out->type = t;
  if (!t) return out;
  // The order of the tests is the order in which reading picks a type's rule.
  if (t->kind == Kind::Interface || t->special == Special::M) {
    out->op = ReadOp::Untyped;
  } else if (t->kind == Kind::Struct && t->special == Special::None) {
    out->op = ReadOp::Record;
  } else if (t->kind == Kind::Ptr && t->alloc && t->elem) {
    out->op = ReadOp::Pointer;
    out->elem = ReaderOfLocked(t->elem, readers);
  } else if (t->kind == Kind::Slice && t->special != Special::Bytes && t->resize && t->mutAt) {
    out->op = ReadOp::List;
    out->elem = ReaderOfLocked(t->elem, readers);
  } else if (t->kind == Kind::Map && t->slot && t->clear) {
    out->op = ReadOp::Map;
    out->elem = ReaderOfLocked(t->elem, readers);
  } else if (t == toolkit::types::String()) {
    out->op = ReadOp::String;
  } else if (t == toolkit::types::Bool()) {
    out->op = ReadOp::Bool;
  } else if (t == toolkit::types::Time()) {
    out->op = ReadOp::Time;
  } else if (t == toolkit::types::ObjectId()) {
    out->op = ReadOp::ObjectId;
  } else if ((out->number = NumberReaderOf(t))) {
    out->op = ReadOp::Number;
  }
  // A type that no test claimed keeps ReadOp::Generic and is read through its own assign.
  return out;
}

// The reader of a type; readers are made once and kept for the process.
const Reader* ReaderOf(const TypeInfo* t) {
  static std::shared_mutex mu;
  // Never deleted, so the pointers handed out stay valid even while other static objects are
  // destroyed at exit.
  static auto* readers = new std::unordered_map<const TypeInfo*, std::unique_ptr<Reader>>();
  {
    std::shared_lock lock(mu);
    auto found = readers->find(t);
    if (found != readers->end()) return found->second.get();
  }
  // Another thread may have made the reader between the two locks; ReaderOfLocked looks it up
  // again before making one.
  std::unique_lock lock(mu);
  return ReaderOfLocked(t, readers);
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
  // Built without holding the lock, so threads that look up finished plans need not wait. Two
  // threads may build the same plan at once; the insertion below settles which one stays.
  Build(t, {}, plan.get());
  for (size_t i = 0; i < plan->entries.size(); ++i) {
    Entry& e = plan->entries[i];
    const TypeInfo* ft = e.chain.back()->type;
    if (e.inlineMap) {
      // The reader of the inlined map's elements.
      if (ft->elem) e.reader = ReaderOf(ft->elem);
      continue;
    }
    e.reader = ReaderOf(ft);
    // emplace leaves an existing key alone. The first field that declares a key therefore becomes
    // primary and is the one that reading fills.
    e.primary = plan->byKey.emplace(e.key, i).second;
  }
  std::unique_lock lock(mu);
  // When another thread was faster its plan is kept and this one dropped, so every caller gets the
  // same object.
  auto [it, inserted] = plans.emplace(t, std::move(plan));
  return *it->second;
}

// Follows the chain from the record inwards: each step turns the address of the enclosing object
// into that of the field. WalkMut does the same for writing.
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

// A record is zero when its public fields and its embedded records are. Other private fields are
// not looked at, and neither are embedded fields that are no records. The owner in keep is passed
// on to the views made of the fields.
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

// Decides what "omitempty" leaves out. Types with a special meaning are tested by their own rule
// before the kind is looked at.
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
  // Only a nil pointer is zero: a pointer to the number 0 is still written.
  if (k == Kind::Ptr) return v.IsNil();
  if (k == Kind::Bool) return !v.Bool();
  if (toolkit::IsSignedKind(k)) return v.Int() == 0;
  if (toolkit::IsUnsignedKind(k)) return v.Uint() == 0;
  if (toolkit::IsFloatKind(k)) return v.Float() == 0;
  if (k == Kind::String) return v.Str().empty();
  // An empty list or map counts as zero just like a nil one.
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
      // The map's entries go straight into b and not into a child document, so {a: 1} inlined
      // beside a field x is stored as {x: ..., a: 1}.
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
  // The values of a map stored under its own key do not inherit "minsize", so a 64-bit integer in
  // it keeps the int64 form. Inlined maps pass the option on in AppendRecord.
  for (const auto& e : v.AsM().Entries())
    if (auto err = AppendValue(b, e.key, e.value, false)) return err;
  return toolkit::Error();
}

bool Fits32(int64_t i) { return i >= INT32_MIN && i <= INT32_MAX; }

// Writes one value under the key, choosing the BSON type by special meaning first and by kind
// second. After an error b can hold part of the output, so the caller has to discard the document.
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
      // A duration is stored as its plain count of nanoseconds.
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
      // A text that does not parse as a number is stored as text, so nothing is lost.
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
      // The small form is used whenever the value fits: 7 becomes an int32, 3000000000 an int64.
      if (Fits32(v.Int())) bson_append_int32(b, k, kl, static_cast<int32_t>(v.Int()));
      else bson_append_int64(b, k, kl, v.Int());
      return toolkit::Error();
    case Kind::Int64:
      // A 64-bit kind keeps the int64 form even for small numbers, unless "minsize" asks for the
      // shorter one.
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
      // Reached only for values up to INT64_MAX. For the narrower kinds 2147483647 is stored as
      // int32 and 2147483648 as int64; Uint64 and Uintptr take int64 unless "minsize" is set.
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
      // A pointer leaves no trace in the stored form: its target is written in its place, through
      // several pointers if need be.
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
        // A BSON array is a document whose keys are the positions as decimal texts: "0", "1" and
        // so on.
        if (auto err = AppendValue(&child, std::to_string(i), items[i], minSize)) {
          // The child writes into b's buffer, so it has to be closed on the error path too before
          // b is used or destroyed.
          bson_append_array_end(b, &child);
          return err;
        }
      }
      bson_append_array_end(b, &child);
      return toolkit::Error();
    }
    case Kind::Map: {
      // Document keys are texts, so a map with any other key type is refused, even when it is nil
      // or empty.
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
      // A record value without an address has no fields to visit and becomes an empty document.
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
  // The document is made before this point. The caller must neither use nor destroy b after the
  // call.
  bson_destroy(b);
  return d;
}

// ---- reading ------------------------------------------------------------------------------------

Value ReadValue(const bson_iter_t* it);

// The count of the elements an iterator that has not yet stepped will step over: a map or list decoded
// from them is made its size at once.
size_t ElementsAhead(const bson_iter_t& at) {
  // Counting runs on a copy, so the caller's iterator still stands before its first element.
  bson_iter_t it = at;
  size_t n = 0;
  while (bson_iter_next(&it)) ++n;
  return n;
}

toolkit::M ReadFields(bson_iter_t* child) {
  toolkit::M m;
  auto* d = m.Data();
  d->Reserve(ElementsAhead(*child));
  while (bson_iter_next(child)) d->Append(bson_iter_key(child), ReadValue(child));
  return m;
}

toolkit::M ReadM(const bson_iter_t* parent) {
  bson_iter_t child;
  // An element that cannot be entered as a document gives an empty map.
  if (!bson_iter_recurse(parent, &child)) return toolkit::M();
  return ReadFields(&child);
}

toolkit::Time ReadTime(int64_t ms) { return DecodeTime(ms); }

Value ReadValue(const bson_iter_t* it) {
  switch (bson_iter_type(it)) {
    case BSON_TYPE_DOUBLE: return Value(bson_iter_double(it));
    case BSON_TYPE_UTF8: {
      uint32_t len = 0;
      const char* s = bson_iter_utf8(it, &len);
      // The stored length is used instead of a search for the closing zero, so a text with zero
      // bytes inside comes back whole.
      return Value(std::string(s, len));
    }
    case BSON_TYPE_DOCUMENT: return Value(ReadM(it));
    case BSON_TYPE_ARRAY: {
      toolkit::List items;
      bson_iter_t child;
      if (bson_iter_recurse(it, &child)) {
        items.reserve(ElementsAhead(child));
        while (bson_iter_next(&child)) items.push_back(ReadValue(&child));
      }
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
    // The two stored widths become different C++ types, int and long, so an untyped value still
    // shows which one was stored.
    case BSON_TYPE_INT32: return Value(static_cast<int>(bson_iter_int32(it)));
    case BSON_TYPE_INT64: return Value(static_cast<long>(bson_iter_int64(it)));
    case BSON_TYPE_TIMESTAMP: {
      uint32_t ts = 0, inc = 0;
      bson_iter_timestamp(it, &ts, &inc);
      // The seconds fill the upper 32 bits and the counter the lower ones: seconds 1 with counter
      // 2 gives 4294967298.
      return Value(static_cast<long>((static_cast<uint64_t>(ts) << 32) | inc));
    }
    case BSON_TYPE_REGEX: {
      const char* options = nullptr;
      const char* pattern = bson_iter_regex(it, &options);
      // Only the pattern becomes the value; the options are fetched but not kept.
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
      // Kept as decimal text, because a double could not hold all of its digits.
      return Value::NumberText(text);
    }
    // Null and every stored type not listed above give an empty Value.
    default: return Value();
  }
}

// Assigns a newly made zero object over the old content. A type that lacks one of the three
// operations used here is left as it is.
void ResetZero(const TypeInfo* t, void* obj) {
  if (!t->make || !t->assign || !t->view) return;
  auto zero = t->make();
  t->assign(obj, t->view(zero.get(), zero));
}

// Two threads may both find no plan and both store one; PlanOf gives them the same pointer.
// Release and acquire make sure that whoever sees the pointer also sees the finished plan.
const Plan& PlanFor(const Reader& r) {
  const Plan* p = r.plan.load(std::memory_order_acquire);
  if (!p) {
    p = &PlanOf(r.type);
    r.plan.store(p, std::memory_order_release);
  }
  return *p;
}

// ---- walking stored documents ----------------------------------------------------------------
//
// Records are read by walking the document's bytes directly. An element is accepted exactly when
// libbson's iterator accepts it: for the common types by the same bounds checks, for the others by
// libbson itself. As with libbson's iterator, the walk ends at the end of the document or at the
// first element that is not well formed.

// One element of a document being walked.
struct Elem {
  // The pointers in an element refer to the document's own bytes and are valid only as long as
  // those are.
  const uint8_t* doc = nullptr;  // the enclosing document
  uint32_t docLen = 0;
  uint32_t off = 0;  // where the element starts (its type byte)
  bson_type_t type = BSON_TYPE_EOD;
  const char* key = nullptr;
  uint32_t keyLen = 0;
  const uint8_t* value = nullptr;

  // The element as a libbson iterator; false when libbson does not accept it.
  bool Iter(bson_iter_t* it) const { return bson_iter_init_from_data_at_offset(it, doc, docLen, off, keyLen); }
  // The bytes of an embedded document or array (as bson_iter_document and bson_iter_array give them).
  uint32_t ChildLen() const { return LoadU32(value); }
};

// Steps through the elements of one document without copying. Reading starts at offset 4, behind
// the length prefix; 5 bytes, the prefix and the closing zero, are the shortest possible document.
class Walker {
 public:
  // The document at `data`, `len` bytes long; false (and no elements) when shorter than 5 bytes.
  Walker(const uint8_t* data, uint32_t len) : data_(data), len_(len), next_(4), ok_(data && len >= 5) {}
  // The elements of the embedded document or array `e`.
  explicit Walker(const Elem& e) : Walker(e.value, e.ChildLen()) {}

  bool Next(Elem* e) {
    if (!ok_) return false;
    // Once a step fails the walker stays finished, and further calls return false without reading.
    ok_ = Step(e);
    return ok_;
  }

 private:
  // An element is a type byte, the key, a zero byte and the value. In the 12-byte document {a: 5}
  // with an int32, start is 4, the key lies at 5, its zero at 6, the value at 7, and next becomes
  // 11.
  bool Step(Elem* e) {
    const uint32_t len = len_;
    const uint32_t start = next_;
    const uint32_t keyAt = start + 1;
    // Keys are short: a plain scan for their end beats a library call.
    uint32_t k = keyAt;
    while (k < len && data_[k] != 0) ++k;
    // This is also the regular end: only the closing zero byte is left then, the key would start
    // at len, and the scan finds nothing.
    if (k >= len) return false;
    const uint32_t o = k + 1;  // the value
    e->doc = data_;
    e->docLen = len;
    e->off = start;
    e->type = static_cast<bson_type_t>(data_[start]);
    e->key = reinterpret_cast<const char*>(data_ + keyAt);
    e->keyLen = o - 1 - keyAt;
    e->value = data_ + o;
    // Held in 64 bits, so that an offset plus a length near the 32-bit limit cannot wrap around
    // and pass the check at the end.
    uint64_t next = 0;
    switch (e->type) {
      case BSON_TYPE_DOUBLE:
      case BSON_TYPE_DATE_TIME:
      case BSON_TYPE_INT64:
      case BSON_TYPE_TIMESTAMP: next = uint64_t{o} + 8; break;
      case BSON_TYPE_INT32: next = uint64_t{o} + 4; break;
      case BSON_TYPE_OID: next = uint64_t{o} + 12; break;
      case BSON_TYPE_DECIMAL128: next = uint64_t{o} + 16; break;
      case BSON_TYPE_NULL:
      case BSON_TYPE_UNDEFINED:
      case BSON_TYPE_MINKEY:
      case BSON_TYPE_MAXKEY: next = o; break;
      case BSON_TYPE_BOOL:
        // A stored bool is 0 or 1; any other byte ends the walk.
        if (o >= len || data_[o] > 1) return false;
        next = uint64_t{o} + 1;
        break;
      case BSON_TYPE_UTF8:
      case BSON_TYPE_SYMBOL:
      case BSON_TYPE_CODE: {
        if (uint64_t{o} + 4 >= len) return false;
        uint32_t l = LoadU32(data_ + o);
        // Compares with the room that is left instead of adding to the offset. The sum tested
        // before shows that o + 4 lies below len, so the subtraction cannot go below zero.
        if (l > len - (o + 4)) return false;
        next = uint64_t{o} + 4 + l;
        // The length includes the closing zero, so even an empty text has length 1 and 0 is
        // refused.
        if (l == 0 || next >= len) return false;
        if (data_[o + 4 + l - 1] != 0) return false;
        break;
      }
      case BSON_TYPE_DOCUMENT:
      case BSON_TYPE_ARRAY: {
        if (uint64_t{o} + 4 >= len) return false;
        uint32_t l = LoadU32(data_ + o);
        // An embedded document's length counts its own 4-byte prefix, so the next element lies at
        // o + l, where a text needs 4 more. Lengths below 5 are handled by the Walker made for the
        // child.
        if (l > len || l > len - o) return false;
        next = uint64_t{o} + l;
        break;
      }
      default: {
        // The rarer types: libbson checks the element and finds the one after it.
        bson_iter_t it;
        if (!e->Iter(&it)) return false;
        if (bson_iter_next(&it)) {
          next_ = bson_iter_offset(&it);
        } else {
          next_ = len;  // nothing follows
        }
        return true;
      }
    }
    // The document's closing zero must still follow, so a value that ends exactly at len is
    // refused.
    if (next >= len) return false;
    next_ = static_cast<uint32_t>(next);
    return true;
  }

  const uint8_t* data_;
  uint32_t len_;
  uint32_t next_;
  bool ok_;
};

Walker TopWalker(const ::mongo::Document& doc) {
  const bson_t* b = doc.Bson();
  return Walker(bson_get_data(b), b->len);
}

// The element's toolkit value, as ReadValue reads it.
Value ElemValue(const Elem& e) {
  bson_iter_t it;
  // An element libbson does not accept reads as an empty Value.
  if (!e.Iter(&it)) return Value();
  return ReadValue(&it);
}

void ReadInto(const Reader& r, void* obj, const Elem& e, bool fresh);

// The elements of a document into the record. A fresh record already holds its zero value; any other
// is reset to it first.
void ReadRecord(const Reader& r, void* obj, Walker walk, bool fresh, KeyOrderCache* cache = nullptr) {
  if (!fresh) ResetZero(r.type, obj);
  const Plan& plan = PlanFor(r);
  const size_t count = plan.entries.size();
  size_t next = 0;  // documents mostly hold the keys in the plan's order
  size_t position = 0;
  Elem e;
  while (walk.Next(&e)) {
    const size_t len = e.keyLen;
    // The entry is sought by the cheapest means first: the cached index for this position, then
    // the entry after the last match, then the hash lookup. The value count stands for not found.
    size_t index = count;
    // The field the key at this position matched in the previous document of the run.
    if (cache && position < cache->at.size()) {
      const size_t seen = cache->at[position];
      if (seen < count) {
        const Entry& guess = plan.entries[seen];
        // Only a primary entry may be guessed. Otherwise a key declared by two fields could land
        // in another field than byKey names, depending on the order of the keys.
        if (guess.primary && guess.key.size() == len && std::memcmp(guess.key.data(), e.key, len) == 0) index = seen;
      }
    }
    if (index == count && next < count) {
      const Entry& guess = plan.entries[next];
      if (guess.primary && guess.key.size() == len && std::memcmp(guess.key.data(), e.key, len) == 0) index = next;
    }
    if (index == count) {
      auto found = plan.byKey.find(std::string_view(e.key, len));
      if (found != plan.byKey.end()) index = found->second;
    }
    if (cache) {
      if (position >= cache->at.size()) cache->at.resize(position + 1, count);
      // An unknown key is remembered as count, which the test of seen against count above treats
      // as no guess.
      cache->at[position] = index;
      ++position;
    }
    if (index < count) {
      const Entry& entry = plan.entries[index];
      next = index + 1;
      // Passed as not fresh, because a key that occurs twice in the document reaches the same
      // field again and a nested record must then be reset.
      ReadInto(*entry.reader, WalkMut(entry, obj), e, false);
    } else if (plan.inlineMap >= 0) {
      // A key that no field declares goes to the inlined map: an M takes the untyped value, a
      // typed map reads into the slot for the key. Without such a map the key is ignored.
      const Entry& entry = plan.entries[static_cast<size_t>(plan.inlineMap)];
      const TypeInfo* mt = entry.chain.back()->type;
      void* mapObj = WalkMut(entry, obj);
      if (mt->special == Special::M) {
        auto* m = static_cast<toolkit::M*>(mapObj);
        m->Set(e.key, ElemValue(e));
      } else if (mt->slot && entry.reader) {
        ReadInto(*entry.reader, mt->slot(mapObj, e.key), e, false);
      }
    }
  }
}

// The element's toolkit value, assigned by the type's own rule (an object id read into a text gives
// its hex form).
void ReadGeneric(const TypeInfo* t, void* obj, const Elem& e) {
  Value v = ElemValue(e);
  if (t->kind == Kind::String && t->special == Special::None && v.GetSpecial() == Special::ObjectId)
    v = Value(v.AsObjectId().Hex());
  if (t->assign) t->assign(obj, v);
}

// One element into the object. A fresh object holds its type's zero value and nothing else refers to it.
void ReadInto(const Reader& r, void* obj, const Elem& e, bool fresh) {
  const TypeInfo* t = r.type;
  const bson_type_t bt = e.type;
  // A stored null clears the target whatever its reader: an M becomes nil, anything else its
  // type's zero value.
  if (bt == BSON_TYPE_NULL || bt == BSON_TYPE_UNDEFINED) {
    if (t->special == Special::M) *static_cast<toolkit::M*>(obj) = toolkit::M::Nil();
    else ResetZero(t, obj);
    return;
  }
  switch (r.op) {
    case ReadOp::String:
      if (bt == BSON_TYPE_UTF8) {
        // The stored length counts the closing zero, so 1 is taken off: "abc" is stored with
        // length 4. Walker has refused a length of 0, so this cannot wrap.
        static_cast<std::string*>(obj)->assign(reinterpret_cast<const char*>(e.value + 4), LoadU32(e.value) - 1);
        return;
      }
      // A stored type other than the expected one leaves the switch for ReadGeneric; the scalar
      // cases below do the same.
      break;
    case ReadOp::Bool:
      if (bt == BSON_TYPE_BOOL) {
        *static_cast<bool*>(obj) = e.value[0] != 0;
        return;
      }
      break;
    case ReadOp::Number:
      if (bt == BSON_TYPE_INT32 || bt == BSON_TYPE_INT64 || bt == BSON_TYPE_DOUBLE) {
        r.number(obj, e.type, e.value);
        return;
      }
      break;
    case ReadOp::Time:
      if (bt == BSON_TYPE_DATE_TIME) {
        *static_cast<toolkit::Time*>(obj) = ReadTime(LoadI64(e.value));
        return;
      }
      break;
    case ReadOp::ObjectId:
      if (bt == BSON_TYPE_OID) {
        *static_cast<toolkit::ObjectId*>(obj) = toolkit::ObjectId::FromBytes(e.value);
        return;
      }
      break;
    case ReadOp::Untyped:
      t->assign(obj, ElemValue(e));
      return;
    case ReadOp::Record:
      // A record is read only from a document. For any other stored type except null it keeps its
      // content, as lists and maps do for types they do not take.
      if (bt == BSON_TYPE_DOCUMENT) ReadRecord(r, obj, Walker(e), fresh);
      return;
    case ReadOp::Pointer:
      // The new target is fresh, so it is read without a reset, and the object the pointer held
      // before is not written to.
      ReadInto(*r.elem, t->alloc(obj), e, true);
      return;
    case ReadOp::List: {
      if (bt != BSON_TYPE_ARRAY) return;
      size_t n = 0;
      Elem item;
      for (Walker count(e); count.Next(&item);) ++n;
      // Shrinking to nothing first drops the old elements. The n elements added next hold zero
      // values, which is what passing them as fresh requires.
      t->resize(obj, 0);
      t->resize(obj, n);
      size_t i = 0;
      for (Walker walk(e); i < n && walk.Next(&item);) ReadInto(*r.elem, t->mutAt(obj, i++), item, true);
      return;
    }
    case ReadOp::Map: {
      if (bt != BSON_TYPE_DOCUMENT) return;
      t->clear(obj);
      Elem item;
      // Passed as not fresh, since a repeated key is given the slot that was already filled.
      for (Walker walk(e); walk.Next(&item);) ReadInto(*r.elem, t->slot(obj, item.key), item, false);
      return;
    }
    case ReadOp::Generic: break;
  }
  ReadGeneric(t, obj, e);
}

// Decodes a whole document, choosing the route by the type of the target: record, untyped value,
// map, or a pointer to one of these. Other types are refused.
toolkit::Error DecodeObject(const ::mongo::Document& doc, const TypeInfo* t, void* obj, bool fresh,
                            KeyOrderCache* cache = nullptr) {
  if (!t || !obj) return toolkit::Error("Model object should be pointer");
  if (t->kind == Kind::Struct && t->special == Special::None) {
    // The cached numbers are indexes into one type's plan and mean nothing for another, so a
    // change of type empties the cache.
    if (cache && cache->type != t) {
      cache->type = t;
      cache->at.clear();
    }
    ReadRecord(*ReaderOf(t), obj, TopWalker(doc), fresh, cache);
    return toolkit::Error();
  }
  if (t->special == Special::M || t->kind == Kind::Interface) {
    t->assign(obj, Value(DecodeM(doc)));
    return toolkit::Error();
  }
  if (t->kind == Kind::Map && t->slot && t->clear) {
    t->clear(obj);
    const Reader& elem = *ReaderOf(t->elem);
    Elem item;
    for (Walker walk = TopWalker(doc); walk.Next(&item);) ReadInto(elem, t->slot(obj, item.key), item, false);
    return toolkit::Error();
  }
  // The new target starts from its zero value, so it is decoded as fresh whatever the caller
  // passed. The key order cache is not handed on.
  if (t->kind == Kind::Ptr && t->alloc && t->elem) return DecodeObject(doc, t->elem, t->alloc(obj), true);
  return toolkit::Error("Cannot decode a document into " + t->name);
}

}  // namespace

// Follows the same key rule as Build and has to change together with it. A field tagged "-" gives
// an empty text.
std::string StoredKey(const FieldInfo& f) {
  std::string entry;
  bool has = ReadBsonEntry(f, &entry);
  if (has && entry == "-") return "";
  std::string first = has ? entry.substr(0, entry.find(',')) : "";
  return first.empty() ? LowerAscii(f.name) : first;
}

std::pair<::mongo::Document, toolkit::Error> EncodeDocument(const Value& in) {
  Value v = in;
  while (v.IsPointer() && !v.IsNil() && v.GetSpecial() != Special::Error) v = v.Deref();
  bson_t b = BSON_INITIALIZER;
  toolkit::Error err;
  // Only records and maps with text keys can be a document. A nil pointer, a list or a single
  // value ends in the error below.
  if (v.IsRecord() && v.Addr()) {
    err = AppendRecord(&b, v.Type(), v.Addr(), v.Heap());
  } else if (v.IsMap() && (!v.Type()->key || v.Type()->key->kind == Kind::String)) {
    err = AppendMap(&b, v);
  } else {
    bson_destroy(&b);
    return {::mongo::Document(), toolkit::Error("Can't marshal " + v.TypeName() + " as a BSON document")};
  }
  if (err) {
    // Take destroys b on success, so each error path has to do it itself.
    bson_destroy(&b);
    return {::mongo::Document(), err};
  }
  return {Take(&b), toolkit::Error()};
}

// BSON has no value outside a document, so the value is wrapped under the key "v". Here a list or
// a number is accepted too.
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
  // This libbson call expects a target that is already initialised, which the line above does; the
  // closing nullptr ends its list of keys.
  bson_copy_to_excluding_noinit(doc.Bson(), &b, key.c_str(), nullptr);
  return Take(&b);
}

toolkit::M DecodeM(const ::mongo::Document& doc) {
  bson_iter_t it;
  if (!bson_iter_init(&it, doc.Bson())) return toolkit::M();
  return ReadFields(&it);
}

// For objects with earlier content: a record is reset to its zero value first, so fields whose
// keys the document lacks do not keep old values.
toolkit::Error DecodeInto(const ::mongo::Document& doc, const TypeInfo* t, void* obj) {
  return DecodeObject(doc, t, obj, false);
}

// The caller promises that obj holds its zero value. The reset is skipped, so earlier content
// would show through wherever the document lacks a key. One cache can serve a run of documents of
// the same type.
toolkit::Error DecodeIntoZero(const ::mongo::Document& doc, const TypeInfo* t, void* obj, KeyOrderCache* cache) {
  return DecodeObject(doc, t, obj, true, cache);
}

// Encodes the sample document once and notes for each key where its value lies in the bytes. It
// fails when a key is not found or its value is of a kind Fill cannot replace.
std::pair<StoredStamp, toolkit::Error> StoredStamp::Make(const Value& first, const std::vector<std::string>& keys) {
  auto [doc, err] = EncodeDocument(first);
  if (err) return {StoredStamp(), err};
  StoredStamp s;
  s.bytes_ = std::string(doc.Bytes());
  s.cuts_.resize(keys.size());
  std::vector<bool> found(keys.size());
  ::mongo::ElementReader reader(s.bytes_);
  ::mongo::Element e;
  while (reader.Next(&e)) {
    for (size_t i = 0; i < keys.size(); ++i) {
      // The first element with the key counts; a later one of the same name is left as it is.
      if (found[i] || e.key != keys[i]) continue;
      if (!e.Is(::mongo::Element::kText) && !e.Is(::mongo::Element::kDateTime) && !e.Is(::mongo::Element::kObjectId))
        return {StoredStamp(), toolkit::Error("the stamp's key " + keys[i] + " holds no text, date or id")};
      found[i] = true;
      // The place is kept as an offset and not as a pointer, so it stays right when the stamp and
      // its bytes are moved or copied.
      s.cuts_[i] = Cut{static_cast<size_t>(e.value.data() - s.bytes_.data()), e.value.size(), e.type};
    }
  }
  if (reader.Failed()) return {StoredStamp(), toolkit::Error("the stamp's document is not well formed")};
  for (size_t i = 0; i < keys.size(); ++i)
    if (!found[i]) return {StoredStamp(), toolkit::Error("the stamp's document has no key " + keys[i])};
  s.order_.resize(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) s.order_[i] = i;
  // cuts_ keeps the order of the caller's keys, which is the order of the values given to Fill.
  // order_ lists the same cuts by position, since Fill copies the bytes from front to back.
  std::sort(s.order_.begin(), s.order_.end(), [&](size_t a, size_t b) { return s.cuts_[a].at < s.cuts_[b].at; });
  return {std::move(s), toolkit::Error()};
}

// Builds a new document in two passes: the first checks each value against its cut and adds up the
// length, the second writes. The stamp itself is only read, so one stamp can fill many documents.
std::pair<std::shared_ptr<const std::string>, toolkit::Error> StoredStamp::Fill(std::span<const FillValue> values) const {
  if (values.size() != cuts_.size()) return {nullptr, toolkit::Error("a stamp fills " + std::to_string(cuts_.size()) + " keys")};
  size_t total = bytes_.size();
  for (size_t i = 0; i < cuts_.size(); ++i) {
    const Cut& c = cuts_[i];
    size_t len = 0;
    if (const auto* text = std::get_if<std::string_view>(&values[i])) {
      if (c.type != ::mongo::Element::kText) return {nullptr, toolkit::Error("a stamp's text for a key of another kind")};
      // The margin of 5 covers the length prefix and the closing zero added next.
      if (text->size() >= size_t(INT32_MAX) - 5) return {nullptr, toolkit::Error("a text too long for a document")};
      // Prefix, text and closing zero: "hello" takes 4 + 5 + 1 = 10 bytes. In place of "ab", which
      // takes 7, it makes the document 3 bytes longer.
      len = 4 + text->size() + 1;
    } else if (std::holds_alternative<toolkit::Time>(values[i])) {
      if (c.type != ::mongo::Element::kDateTime) return {nullptr, toolkit::Error("a stamp's time for a key of another kind")};
      len = 8;
    } else {
      if (c.type != ::mongo::Element::kObjectId) return {nullptr, toolkit::Error("a stamp's id for a key of another kind")};
      len = 12;
    }
    total += len;
    total -= c.len;
  }
  // BSON states a document's length as a signed 32-bit number.
  if (total > size_t(INT32_MAX)) return {nullptr, toolkit::Error("a document too long for the stored form")};
  auto out = std::make_shared<std::string>(total, '\0');
  char* p = out->data();
  size_t from = 0;
  // Writes the lowest byte first on any host: 258 becomes the bytes 2, 1, 0, 0.
  auto put32 = [](char* at, uint32_t v) {
    for (int k = 0; k < 4; ++k) at[k] = static_cast<char>((v >> (8 * k)) & 0xff);
  };
  for (size_t i : order_) {
    const Cut& c = cuts_[i];
    // Copies the unchanged bytes since the last cut, among them the type and key of the element
    // being filled. With cuts at 20, 8 bytes long, and at 40, the rounds copy bytes 0 to 19 and 28
    // to 39.
    std::memcpy(p, bytes_.data() + from, c.at - from);
    p += c.at - from;
    from = c.at + c.len;
    if (const auto* text = std::get_if<std::string_view>(&values[i])) {
      put32(p, static_cast<uint32_t>(text->size() + 1));
      // An empty view may hold a null pointer, which memcpy must not be given even for a length of
      // 0.
      if (!text->empty()) std::memcpy(p + 4, text->data(), text->size());
      p[4 + text->size()] = '\0';
      p += 4 + text->size() + 1;
    } else if (const auto* time = std::get_if<toolkit::Time>(&values[i])) {
      const uint64_t ms = static_cast<uint64_t>(time->UnixMilliSec());
      // The lower half goes first, so the two writes together form one little-endian 64-bit
      // number.
      put32(p, static_cast<uint32_t>(ms));
      put32(p + 4, static_cast<uint32_t>(ms >> 32));
      p += 8;
    } else {
      std::memcpy(p, std::get<toolkit::ObjectId>(values[i]).Bytes().data(), 12);
      p += 12;
    }
  }
  // The rest behind the last cut, including the closing zero of the document. Without keys this
  // copies the whole stamp.
  std::memcpy(p, bytes_.data() + from, bytes_.size() - from);
  // The first four bytes were copied from the stamp and still hold its length, so the new total is
  // written over them last.
  put32(out->data(), static_cast<uint32_t>(total));
  return {std::move(out), toolkit::Error()};
}

}  // namespace dalven::dbc::mongo
