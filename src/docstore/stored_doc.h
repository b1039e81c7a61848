// The stored form of a document (internal to the store): its _id key (DocKey, 16 bytes, the key in
// place up to 15 bytes), its BSON bytes kept once with that key (StoredDoc, shared as DocPtr between the
// collection's slots, its _id table and the readers holding it), decoding it whole or reduced to the fields
// a scan reaches (Reach), and making it from a document a client sent (MakeStored, StoredAsSent). A
// stored document is immutable once made (its seq set before it is shared); nothing here takes a lock.
// Defined in stored_doc.cpp.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <map>
#include <memory_resource>
#include <mutex>
#include <shared_mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include <boost/container/small_vector.hpp>
#include <boost/unordered/unordered_flat_map.hpp>
#include <boost/unordered/unordered_flat_set.hpp>
#include <boost/container_hash/hash.hpp>

#include "docstore/engine.h"
#include "docstore/store.h"
#include "docstore/value.h"

namespace docstore {

constexpr size_t kMaxDocumentSize = 16 * 1024 * 1024;

// The IndexKey of a document's _id in 16 bytes: a key of up to 15 bytes (a number's, a date's, a string's
// of up to 10 characters) held in place, a longer one on the heap. One bit of it is left to its holder
// (StoredDoc's form): assigning a key changes the key alone.
class DocKey {
 public:
  DocKey() = default;
  DocKey(const DocKey&) = delete;
  DocKey& operator=(const DocKey& o) {
    if (this != &o) Assign(o.view());
    return *this;
  }
  DocKey& operator=(std::string_view k) {
    Assign(k);
    return *this;
  }
  ~DocKey() { Free(); }

  std::string_view view() const {
    if (!(raw_[kTag] & kHeap)) return std::string_view(reinterpret_cast<const char*>(raw_), raw_[kTag] & kLength);
    return std::string_view(HeapData(), HeapSize());
  }
  operator std::string_view() const { return view(); }
  const char* data() const { return view().data(); }
  size_t size() const { return view().size(); }

  bool HolderBit() const { return (raw_[kTag] & kHolder) != 0; }
  void SetHolderBit(bool on) { raw_[kTag] = uint8_t(on ? raw_[kTag] | kHolder : raw_[kTag] & ~kHolder); }

 private:
  static constexpr size_t kTag = 15;  // the last byte: the holder's bit, whether on the heap, the length in place
  static constexpr uint8_t kHolder = 0x80, kHeap = 0x40, kLength = 0x1f;
  static constexpr size_t kInPlace = 15;

  const char* HeapData() const {
    const char* p;
    std::memcpy(&p, raw_, sizeof p);
    return p;
  }
  size_t HeapSize() const {
    uint32_t n;
    std::memcpy(&n, raw_ + sizeof(char*), sizeof n);
    return n;
  }
  void Free() {
    if (raw_[kTag] & kHeap) delete[] HeapData();
  }
  void Assign(std::string_view k) {
    const uint8_t holder = raw_[kTag] & kHolder;
    if (k.size() <= kInPlace) {
      unsigned char in_place[kInPlace];
      std::memcpy(in_place, k.data(), k.size());  // k may be this key's own bytes
      Free();
      std::memcpy(raw_, in_place, k.size());
      raw_[kTag] = uint8_t(holder | k.size());
      return;
    }
    char* p = new char[k.size()];
    std::memcpy(p, k.data(), k.size());
    Free();
    const uint32_t n = uint32_t(k.size());
    std::memcpy(raw_, &p, sizeof p);
    std::memcpy(raw_ + sizeof p, &n, sizeof n);
    raw_[kTag] = uint8_t(holder | kHeap);
  }

  alignas(8) unsigned char raw_[16] = {};
};

// A document as the store holds it: its BSON, decoded only along what a read touches. Its bytes live in
// the allocation of the StoredDoc (made by OwnStored or SharedStored, never copied): its own string, or a
// buffer shared with the caller that inserted it. Hand them out as BytesOf(the DocPtr).
struct StoredDoc {
  StoredDoc() = default;
  StoredDoc(const StoredDoc&) = delete;
  StoredDoc& operator=(const StoredDoc&) = delete;

  const std::string& Bytes() const;

  int64_t seq = 0;
  DocKey key;  // IndexKey of _id; its holder bit set for a shared buffer
};

using DocPtr = std::shared_ptr<const StoredDoc>;

// The StoredDoc holding bytes (seq and key still to be set).
std::shared_ptr<StoredDoc> OwnStored(std::string bytes);

// A copy of bytes, its buffer allocated after the StoredDoc (a scan of documents read in one after the
// other then walks memory forwards).
std::shared_ptr<StoredDoc> OwnStored(std::string_view bytes);

// The bytes of d, shared with whatever holds them: they live as long as the pointer given.
inline DocBytes BytesOf(const DocPtr& d) { return DocBytes(d, &d->Bytes()); }

Error Damaged(const std::string& where, const Error& e);

// The whole document.
Error DecodeStored(const StoredDoc& d, Value* out);

// What a scan decodes of each document for a filter and a sort: their top-level fields, or the
// whole document.
struct Reach {
  bool whole = false;
  std::vector<std::string> fields;

  void Add(const std::string& f) {
    if (std::find(fields.begin(), fields.end(), f) == fields.end()) fields.push_back(f);
  }
  void AddFilter(const Matcher* m) {
    if (!m) return;
    const std::vector<std::string>* top = m->TopFields();
    if (!top) {
      whole = true;
      return;
    }
    for (const std::string& f : *top) Add(f);
  }
  void AddSort(const SortOrder& s) {
    for (const SortOrder::Key& k : s.Keys())
      if (!k.text_score && !k.path.empty()) Add(k.path[0]);
  }
  // Decodes the view of d into *view (reused between documents).
  Error View(const StoredDoc& d, Value* view) const {
    Error e = whole ? DecodeDocument(d.Bytes(), view) : DecodeFields(d.Bytes(), fields, view);
    return e ? Damaged("the store", e) : Error();
  }
};

// Adds to reach the top-level fields that the expressions of v name ("$a.b" names a); a
// reference to the whole document ($$ROOT, $$CURRENT) makes reach whole.
void AddExpressionFields(const Value& v, Reach* reach);

// Adds to reach the top-level fields that an inclusion $project reads: the included paths' first
// parts, the fields its expressions name, and "_id". False for a projection that needs the whole
// document (an exclusion, a nested form, $meta).
bool AddProjectFields(const Value& def, Reach* reach);

// The top-level fields a find's projection reads when it only includes fields (every value a number or a
// boolean, none of them an exclusion but "_id"'s, no operator): the included paths' first parts and
// "_id". False for any other projection, which reads the whole document.
bool FindInclusionTops(const Value& def, std::vector<std::string>* tops);

// The top-level fields a find's projection keeps when it only includes fields of the top level (every
// value a number or a boolean, no dotted path, no operator, "_id" included unless it is excluded): those
// fields, "_id" among them unless excluded. False for any other projection.
bool TopLevelInclusion(const Value& def, std::vector<std::string>* names);

// One document a scan yields, with its text score.
struct ScanHit {
  DocPtr d;
  double score = 0;
};

Error Decode(std::string_view bytes, Value* out, const char* what);

// Puts _id first (making an ObjectId when missing) and encodes the stored form; *id_out receives
// the _id.
Error MakeStored(Value doc, std::string_view original, int64_t seq, std::shared_ptr<StoredDoc>* out, Value* id_out);

Error MakeStored(Value doc, std::string_view original, int64_t seq, DocPtr* out, Value* id_out);

// The stored form of a document sent as bson when it needs no change: bson is in the form EncodeDocument
// writes (CanonicalElements), its first field is an _id an insert accepts, and it fits the size limit.
// *out then holds it (seq still to be set) and *id its _id, as MakeStored would give them; false otherwise.
// owner, when given, holds bson (its whole string): the stored form shares it rather than copying it,
// unless it holds much more memory than the document needs.
bool StoredAsSent(std::string_view bson, std::vector<StoredElement>* elements, std::shared_ptr<StoredDoc>* out, Value* id,
                  DocBytes owner = nullptr);

}  // namespace docstore
