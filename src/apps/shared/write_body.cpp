/*
 * Finds the first reason why a posted JSON value may not be written and returns it as text, the
 * empty text meaning there is none. WriteBodyFault takes the whole body: its kind, then keys
 * beginning with "$", then the declared keys. ListItemsFault puts the same declared-key check on
 * the items of a list, but does not search for "$" keys itself. PostedMember and PostedField look
 * keys up as the checks do, so a key accepted in another letter case is also found when read; the
 * pointers they return lead into the caller's tree and last no longer than it.
 */
#include "apps/shared/write_body.h"

#include "toolkit/m.h"
#include "toolkit/text_case.h"
#include "toolkit/value.h"
#include "wefta/web_context.h"

namespace appshared {

namespace {

using toolkit::Value;

// The first key beginning with "$" at any depth of the value, as a dotted path; empty when there is none.
std::string DollarKey(const Value& v, const std::string& path, int depth) {
  if (depth > 64) return {};
  if (v.IsMap()) {
    for (const auto& e : v.AsM().Entries()) {
      // The key is tested before its value is searched. For {"a": [{"$x": 1}]} the path grows from
      // "a" to "a[0]" and the answer is "a[0].$x"; positions count from 0 here, unlike the item
      // numbers of ListItemsFault.
      const std::string at = path.empty() ? e.key : path + "." + e.key;
      if (!e.key.empty() && e.key[0] == '$') return at;
      if (std::string inner = DollarKey(e.value, at, depth + 1); !inner.empty()) return inner;
    }
  } else if (v.IsList()) {
    size_t i = 0;
    for (const auto& item : v.Items()) {
      if (std::string inner = DollarKey(item, path + "[" + std::to_string(i) + "]", depth + 1); !inner.empty())
        return inner;
      ++i;
    }
  }
  return {};
}

// An exact match wins over one in another letter case; among several of the latter the first in
// entry order is taken.
const Value* Member(const toolkit::M& object, const std::string& key) {
  if (const Value* v = object.Find(key)) return v;
  const std::string lower = toolkit::LowerText(key);
  for (const auto& e : object.Entries())
    if (e.key.size() == key.size() && toolkit::LowerText(e.key) == lower) return &e.value;
  return nullptr;
}

bool IsNumeric(const Value& v) { return v.IsNumber() || v.GetSpecial() == toolkit::Special::NumberText; }

// What the key must hold, for the refusal; empty when the value holds it.
const char* TypeFault(const Value& v, BodyType type) {
  switch (type) {
    case BodyType::Text:
      return v.IsString() ? nullptr : "must be a text";
    case BodyType::Number:
      return IsNumeric(v) ? nullptr : "must be a number";
    case BodyType::Flag:
      return v.Kind() == toolkit::Kind::Bool ? nullptr : "must be true or false";
    case BodyType::List:
      return v.IsList() ? nullptr : "must be a list";
    case BodyType::ObjectList:
      if (!v.IsList()) return "must be a list of objects";
      for (const auto& item : v.Items())
        if (!item.IsMap()) return "must be a list of objects";
      return nullptr;
    case BodyType::Object:
      return v.IsMap() ? nullptr : "must be an object";
  }
  return nullptr;
}

// Why the object may not be written under the keys: a required one missing or null, a present one of the
// wrong kind; empty when it may.
std::string KeysFault(const toolkit::M& object, const std::vector<BodyKey>& keys) {
  for (const BodyKey& k : keys) {
    const Value* v = Member(object, k.Name);
    // A list or map that reports nil still counts as present and goes on to the type check; a
    // plain null counts as missing, which is no fault for an optional key.
    if (!v || v->IsAbsent() || (v->IsNil() && !v->IsList() && !v->IsMap())) {
      if (k.Required) return "the field \"" + k.Name + "\" is missing";
      continue;
    }
    if (const char* fault = TypeFault(*v, k.Type)) return "the field \"" + k.Name + "\" " + fault;
  }
  return {};
}

}  // namespace

std::string ListItemsFault(const Value& list, const std::string& name, size_t cap, const std::vector<BodyKey>& keys) {
  if (!list.IsList()) return "\"" + name + "\" must be a list of objects";
  const auto& items = list.Items();
  // The size comes before the items, so an oversized list costs no walk over them. With a cap of
  // 100, 100 items pass and 101 are refused.
  if (items.size() > cap) return "The list \"" + name + "\" holds more than " + std::to_string(cap) + " items";
  for (size_t i = 0; i < items.size(); ++i) {
    const std::string at = "Item " + std::to_string(i + 1) + " of \"" + name + "\": ";
    if (!items[i].IsMap()) return at + "it is no object";
    if (std::string fault = KeysFault(items[i].AsM(), keys); !fault.empty()) return at + fault;
  }
  return {};
}

std::string TextListFault(const Value& list, const std::string& name, size_t cap) {
  if (!list.IsList()) return "\"" + name + "\" must be a list of texts";
  const auto& items = list.Items();
  if (items.size() > cap) return "The list \"" + name + "\" holds more than " + std::to_string(cap) + " items";
  for (size_t i = 0; i < items.size(); ++i)
    if (!items[i].IsString()) return "Item " + std::to_string(i + 1) + " of \"" + name + "\": it is no text";
  return {};
}

const Value* PostedField(const Value& object, const std::string& key) {
  if (!object.IsMap()) return nullptr;
  const Value* v = Member(object.AsM(), key);
  if (!v || (v->IsNil() && !v->IsList() && !v->IsMap())) return nullptr;  // an empty list stays a list
  return v;
}

const Value* PostedMember(const wefta::JsonBodyTree& body, const std::string& key) {
  return body.Err ? nullptr : PostedField(body.Tree, key);
}

std::string WriteBodyFault(const wefta::JsonBodyTree& body, const std::vector<BodyKey>& keys) {
  if (body.Err || !body.Tree.IsMap()) return "The request body is no JSON object";
  if (std::string key = DollarKey(body.Tree, "", 0); !key.empty())
    return "The field \"" + key + "\" is not allowed: no field may begin with \"$\"";
  std::string fault = KeysFault(body.Tree.AsM(), keys);
  // KeysFault begins its texts with a small "the" because ListItemsFault puts them after "Item 3
  // of ...: "; here the sentence stands alone and needs its capital. An empty answer must stay
  // empty, hence the test.
  if (!fault.empty()) fault[0] = 'T';  // "The field ..."
  return fault;
}

}  // namespace appshared
