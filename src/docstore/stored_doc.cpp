// The stored form of a document: its _id key (DocKey), its BSON bytes kept once (StoredDoc, DocPtr),
// decoding them (whole or reduced to what a scan reaches, Reach), and making them from a document sent by
// a client (MakeStored, StoredAsSent). Stored documents are immutable and shared between the collection
// and the readers holding them; nothing here takes a lock.

#include "docstore/store_impl.h"

namespace docstore {

namespace {

static_assert(sizeof(DocKey) == 16);

// The two forms of a StoredDoc with its bytes, each one allocation (with its shared pointer's count).
struct OwnBytesDoc {
  StoredDoc doc;
  std::string text;
};

struct SharedBytesDoc {
  StoredDoc doc;
  DocBytes owner;
};

static_assert(std::is_standard_layout_v<OwnBytesDoc> && std::is_standard_layout_v<SharedBytesDoc>,
              "a StoredDoc is reached as the first member of its form");

}  // namespace

const std::string& StoredDoc::Bytes() const {
  if (key.HolderBit()) return *reinterpret_cast<const SharedBytesDoc*>(this)->owner;
  return reinterpret_cast<const OwnBytesDoc*>(this)->text;
}

std::shared_ptr<StoredDoc> OwnStored(std::string bytes) {
  auto block = std::make_shared<OwnBytesDoc>();
  block->text = std::move(bytes);
  return std::shared_ptr<StoredDoc>(block, &block->doc);
}

std::shared_ptr<StoredDoc> OwnStored(std::string_view bytes) {
  auto block = std::make_shared<OwnBytesDoc>();
  block->text.assign(bytes.data(), bytes.size());
  return std::shared_ptr<StoredDoc>(block, &block->doc);
}

namespace {

// The StoredDoc sharing owner's bytes (seq and key still to be set).
std::shared_ptr<StoredDoc> SharedStored(DocBytes owner) {
  auto block = std::make_shared<SharedBytesDoc>();
  block->owner = std::move(owner);
  block->doc.key.SetHolderBit(true);
  return std::shared_ptr<StoredDoc>(block, &block->doc);
}

}  // namespace

Error Damaged(const std::string& where, const Error& e) {
  return Error(kInternalError, "docstore: damaged document in " + where + ": " + e.Text());
}

Error DecodeStored(const StoredDoc& d, Value* out) {
  Error e = DecodeDocument(d.Bytes(), out);
  return e ? Damaged("the store", e) : Error();
}

void AddExpressionFields(const Value& v, Reach* reach) {
  if (reach->whole) return;
  if (v.IsString() && v.s.size() > 1 && v.s[0] == '$') {
    if (v.s[1] == '$') {
      if (v.s.compare(0, 6, "$$ROOT") == 0 || v.s.compare(0, 9, "$$CURRENT") == 0) reach->whole = true;
      return;
    }
    reach->Add(v.s.substr(1, v.s.find('.') == std::string::npos ? std::string::npos : v.s.find('.') - 1));
    return;
  }
  for (const Field& f : v.Items()) AddExpressionFields(f.second, reach);
}

bool AddProjectFields(const Value& def, Reach* reach) {
  if (!def.IsDoc()) return false;
  reach->Add("_id");
  for (const Field& f : def.Items()) {
    const Value& v = f.second;
    const std::string top = f.first.substr(0, f.first.find('.'));
    if (v.IsNumber() || v.type == Type::kBool) {
      if (Truthy(v)) {
        reach->Add(top);
      } else if (f.first != "_id") {
        return false;
      }
    } else if (v.IsString()) {
      AddExpressionFields(v, reach);
    } else if (v.IsDoc() && !v.Items().empty() && !v.Items()[0].first.empty() && v.Items()[0].first[0] == '$' &&
               v.Items()[0].first != "$meta") {
      AddExpressionFields(v, reach);
    } else {
      return false;
    }
    if (reach->whole) return false;
  }
  return true;
}

bool FindInclusionTops(const Value& def, std::vector<std::string>* tops) {
  if (!def.IsDoc()) return false;
  tops->assign(1, "_id");
  bool included = false;
  for (const Field& f : def.Items()) {
    const Value& v = f.second;
    if (!(v.IsNumber() || v.type == Type::kBool) || f.first.find('$') != std::string::npos) return false;
    if (f.first == "_id") continue;
    if (!Truthy(v)) return false;
    tops->push_back(f.first.substr(0, f.first.find('.')));
    included = true;
  }
  return included;
}

bool TopLevelInclusion(const Value& def, std::vector<std::string>* names) {
  std::vector<std::string> tops;
  if (!FindInclusionTops(def, &tops)) return false;
  bool id = true;
  names->clear();
  for (const Field& f : def.Items()) {
    if (f.first == "_id") {
      id = Truthy(f.second);
      continue;
    }
    if (f.first.find('.') != std::string::npos) return false;
    names->push_back(f.first);
  }
  if (id) names->insert(names->begin(), "_id");
  return true;
}

Error Decode(std::string_view bytes, Value* out, const char* what) {
  if (bytes.empty()) {
    *out = Value::Doc();
    return Error();
  }
  Error e = DecodeDocument(bytes, out);
  if (e) return Error(e.Code(), std::string(what) + ": " + e.Text());
  return Error();
}

namespace {

Error CheckId(const Value& id) {
  if (id.IsArray()) return Error(kBadValue, "can't use an array for _id");
  if (id.type == Type::kRegex) return Error(kBadValue, "can't use a regex for _id");
  if (id.type == Type::kUndefined) return Error(kBadValue, "can't use a undefined for _id");
  return Error();
}

}  // namespace

Error MakeStored(Value doc, std::string_view original, int64_t seq, std::shared_ptr<StoredDoc>* out, Value* id_out) {
  bool reencode = original.empty();
  const Value& id = doc.Get("_id");
  if (id.IsMissing()) {
    doc.kids->insert(doc.kids->begin(), {"_id", Value::ObjectId(NewObjectIdBytes())});
    reencode = true;
  } else if (doc.Items()[0].first != "_id") {
    Value keep = id;
    doc.Remove("_id");
    doc.kids->insert(doc.kids->begin(), {"_id", keep});
    reencode = true;
  }
  if (Error e = CheckId(doc.Get("_id"))) return e;
  std::string bytes = reencode ? EncodeDocument(doc) : std::string(original);
  if (bytes.size() > kMaxDocumentSize)
    return Error(kBadValue, "object to insert exceeds the maximum document size of 16777216 bytes");
  std::shared_ptr<StoredDoc> d = OwnStored(std::move(bytes));
  d->key = IndexKey(doc.Get("_id"));
  *id_out = doc.Get("_id");
  d->seq = seq;
  *out = std::move(d);
  return Error();
}

Error MakeStored(Value doc, std::string_view original, int64_t seq, DocPtr* out, Value* id_out) {
  std::shared_ptr<StoredDoc> d;
  Error e = MakeStored(std::move(doc), original, seq, &d, id_out);
  *out = std::move(d);
  return e;
}

namespace {

// The stored form of a document sent as bson (seq and key still to be set): sharing owner's string (which
// holds exactly bson) when it wastes little memory, otherwise holding a copy.
std::shared_ptr<StoredDoc> KeptStored(std::string_view bson, DocBytes owner) {
  if (owner && owner->size() == bson.size() && owner->capacity() <= bson.size() + bson.size() / 4 + 64)
    return SharedStored(std::move(owner));
  return OwnStored(bson);
}

}  // namespace

bool StoredAsSent(std::string_view bson, std::vector<StoredElement>* elements, std::shared_ptr<StoredDoc>* out, Value* id,
                  DocBytes owner) {
  if (bson.size() > kMaxDocumentSize || !CanonicalElements(bson, 1, elements) || elements->empty()) return false;
  const StoredElement& first = elements->front();
  if (first.key != "_id" || Type(first.type) == Type::kArray || Type(first.type) == Type::kRegex ||
      Type(first.type) == Type::kUndefined)
    return false;
  // An _id of fixed width (the common ones) is read where it is; any other is decoded from a document of
  // its one element.
  const std::string_view b = first.value;
  const Type t = Type(first.type);
  auto fixed = [&](size_t n) { return b.size() == n; };
  if ((t == Type::kInt64 || t == Type::kInt32 || t == Type::kDouble || t == Type::kObjectId) &&
      fixed(t == Type::kInt32 ? 4 : t == Type::kObjectId ? 12 : 8)) {
    Value v;
    v.type = t;
    if (t == Type::kObjectId) {
      v.s.assign(b.data(), 12);
    } else {
      uint64_t u = 0;  // little-endian, as stored
      for (size_t k = b.size(); k-- > 0;) u = u << 8 | uint8_t(b[k]);
      const int64_t x = t == Type::kInt32 ? int64_t(int32_t(uint32_t(u))) : int64_t(u);
      if (t == Type::kDouble) {
        std::memcpy(&v.d, &x, 8);
      } else {
        v.i = x;
      }
    }
    *id = std::move(v);
    std::shared_ptr<StoredDoc> d = KeptStored(bson, std::move(owner));
    d->key = IndexKey(*id);
    *out = std::move(d);
    return true;
  }
  std::string only(4, '\0');
  only.append(first.whole);
  only.push_back('\0');
  const uint32_t n = uint32_t(only.size());
  std::memcpy(only.data(), &n, 4);
  Value doc;
  if (DecodeDocument(only, &doc) || doc.Items().size() != 1) return false;
  *id = doc.Items()[0].second;
  std::shared_ptr<StoredDoc> d = KeptStored(bson, std::move(owner));
  d->key = IndexKey(*id);
  *out = std::move(d);
  return true;
}

namespace {



}  // namespace

}  // namespace docstore
