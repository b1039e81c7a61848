// toolkit::M is the system's record of loose data: a map from text keys to untyped values.
//
// M is a shared handle: every copy refers to the same entries, so a function that sets entries on an M it
// was given changes its caller's map. An absent M (M::Nil()) reads as empty and is written to JSON as null;
// entries are set only on a present M (setting on an absent M makes it present). Entries iterate in the
// order they were first set; the JSON form sorts keys. An M carries no lock: code that shares one between
// threads guards it itself.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "toolkit/error.h"
#include "toolkit/value.h"

namespace toolkit {

// The one error of a failed PathGet: "Path requested is not available".
const Error& ErrorPathNotFound();

struct MapEntry {
  std::string key;
  Value value;
};

class M {
 public:
  M();                    // a present, empty map
  static M Nil();         // the absent map
  M(std::initializer_list<std::pair<const char*, Value>> entries);

  bool IsNil() const { return d_ == nullptr; }

  M& Set(const std::string& key, Value value);
  // The stored value; when it counts as empty (IsNilOrEmpty) or the key is missing, the default.
  Value Get(const std::string& key) const;
  Value Get(const std::string& key, const Value& def) const;
  // The stored value itself (absent when missing), without the emptiness rule; no copy of the key. The
  // pointer holds until the map is next changed (a Set may move its entries).
  const Value* Find(std::string_view key) const;
  std::string GetString(const std::string& key) const;
  int64_t GetInt(const std::string& key) const;
  double GetFloat64(const std::string& key) const;
  float GetFloat32(const std::string& key) const;
  std::string GetBytes(const std::string& key) const;
  // Get with the default, then stores the result into *target; false when it does not fit.
  template <class T>
  bool GetRef(const std::string& key, const Value& def, T* target) const {
    return Get(key, def).Get(target);
  }
  bool Has(const std::string& key) const;
  void Unset(const std::string& key);
  // Absent lists for an empty map, as the system's maps give.
  Value Keys() const;
  Value Values() const;
  std::vector<std::string> KeyList() const;
  size_t Len() const;
  const std::vector<MapEntry>& Entries() const;
  std::pair<Value, Error> PathGet(const std::string& path) const;
  // Decodes the entry's value through JSON into *target (numbers in untyped slots become floats).
  template <class T>
  Error Cast(const std::string& key, T* target) const {
    return CastInto(key, TypeOf<T>(), target);
  }
  Error CastInto(const std::string& key, const TypeInfo* type, void* target) const;
  std::string ToBytes(const std::string& encoderId = "json") const;

  MapData* Data() const { return d_.get(); }
  const std::shared_ptr<MapData>& Shared() const { return d_; }
  explicit M(std::shared_ptr<MapData> d) : d_(std::move(d)) {}
  friend bool operator==(const M& a, const M& b) { return a.d_ == b.d_; }

 private:
  std::shared_ptr<MapData> d_;
};

using Ms = std::vector<M>;

// Converts a record or a map (through at most one pointer) into a new M; see the conversion rules.
std::pair<M, Error> ToM(const Value& v);
// Through JSON: writes `from` and decodes it into *to.
template <class T>
Error MtoStruct(const M& from, T* to);
Error StructToM(const Value& from, M* to);

}  // namespace toolkit
