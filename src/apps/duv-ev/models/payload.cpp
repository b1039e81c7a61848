// The record macros of the headers are expanded here (see record_support.h).
#define DUVEV_MODELS_DESCRIBE

#include "apps/duv-ev/models/payload.h"

#include <cctype>
#include <string>
#include <vector>

#include "toolkit/json.h"
#include "toolkit/m.h"

namespace duvev {
namespace {

using toolkit::FieldInfo;
using toolkit::Kind;
using toolkit::Special;
using toolkit::TypeInfo;
using toolkit::Value;

bool IsRecordType(const TypeInfo* t) { return t && t->kind == Kind::Struct && t->special == Special::None; }

// A JSON member of a record: its key and the field, found through untagged embedded records.
struct Member {
  const FieldInfo* field;
  int depth;
};

void CollectMembers(const TypeInfo* t, int depth, std::vector<Member>* out) {
  for (const auto& f : t->fields) {
    if (f.jsonSkip) continue;
    bool tagged = !f.tag.empty() && f.jsonName != f.name;
    const TypeInfo* ft = f.type && f.type->kind == Kind::Ptr ? f.type->elem : f.type;
    if (f.embedded && !tagged && IsRecordType(ft)) {
      CollectMembers(ft, depth + 1, out);
      continue;
    }
    if (f.isPublic) out->push_back({&f, depth});
  }
}

bool EqualFold(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// The member a payload key fills: the shallowest exact match, else the first match ignoring case.
const FieldInfo* MemberFor(const std::vector<Member>& members, const std::string& key) {
  const Member* best = nullptr;
  for (const auto& m : members)
    if (m.field->jsonName == key && (!best || m.depth < best->depth)) best = &m;
  if (best) return best->field;
  for (const auto& m : members)
    if (EqualFold(m.field->jsonName, key)) return m.field;
  return nullptr;
}

// Where decoding a value into a type failed: the JSON path below the value and the record holding the
// last field of the path.
struct Fault {
  std::string path;
  const TypeInfo* record = nullptr;
};

bool Fails(const Value& v, const TypeInfo* t) {
  if (!t->make) return false;
  std::shared_ptr<void> scratch = t->make();
  return static_cast<bool>(toolkit::DecodeValue(v, t, scratch.get()));
}

void Append(Fault* f, const std::string& name) {
  if (!f->path.empty()) f->path += '.';
  f->path += name;
}

// Narrows a failure of decoding `v` into `t` down to the first failing field.
void Locate(const Value& v, const TypeInfo* t, Fault* fault) {
  if (v.IsNil() || !t) return;
  if (t->kind == Kind::Ptr) {
    Locate(v, t->elem, fault);
    return;
  }
  if (IsRecordType(t)) {
    if (!v.IsMap()) return;
    std::vector<Member> members;
    CollectMembers(t, 0, &members);
    for (const auto& e : v.AsM().Entries()) {
      const FieldInfo* f = MemberFor(members, e.key);
      if (!f || !Fails(e.value, f->type)) continue;
      Append(fault, f->jsonName);
      fault->record = t;
      Locate(e.value, f->type, fault);
      return;
    }
    return;
  }
  if (t->kind == Kind::Slice && t->special == Special::None && t->elem && v.IsList()) {
    for (const auto& item : v.Items())
      if (Fails(item, t->elem)) {
        Locate(item, t->elem, fault);
        return;
      }
    return;
  }
  if (t->kind == Kind::Map && t->special == Special::None && t->elem && v.IsMap()) {
    for (const auto& e : v.AsM().Entries())
      if (Fails(e.value, t->elem)) {
        Append(fault, e.key);
        Locate(e.value, t->elem, fault);
        return;
      }
  }
}

toolkit::Error NameField(const toolkit::Error& err, const Fault& fault) {
  if (fault.path.empty() || !fault.record) return err;
  const std::string where = fault.record->local + "." + fault.path;
  const std::string& text = err.Text();
  static const std::string kValue = " into Go value of type ";
  size_t at = text.find(kValue);
  if (at != std::string::npos)
    return toolkit::Error(text.substr(0, at) + " into Go struct field " + where + " of type " +
                          text.substr(at + kValue.size()));
  return toolkit::Error(text + " (field " + where + ")");
}

}  // namespace

toolkit::Error DecodePayloadValue(const toolkit::Value& tree, const toolkit::TypeInfo* type, void* record) {
  toolkit::Error err = toolkit::DecodeValue(tree, type, record);
  if (!err) return err;
  Fault fault;
  Locate(tree, type, &fault);
  return NameField(err, fault);
}

toolkit::Error DecodePayloadInto(std::string_view json, const toolkit::TypeInfo* type, void* record) {
  auto [tree, err] = toolkit::ParseJson(json);
  if (err) return err;
  return DecodePayloadValue(tree, type, record);
}

}  // namespace duvev
