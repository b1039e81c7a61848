#include "dalven/parts.h"

#include "flocq/flocq.h"
#include "toolkit/convert.h"

namespace dalven {

std::map<std::string, QueryParts> GroupParts(const QueryParts& parts) {
  std::map<std::string, QueryParts> out;
  if (parts.empty()) return out;
  QueryParts list = parts;
  flocq::Flocq f = flocq::From(toolkit::Value(&list));
  f.Group(
       [](const toolkit::Value& v) {
         const QueryPart* p = v.As<QueryPart>();
         return toolkit::Value(p ? p->PartType : std::string());
       },
       nullptr)
      .Exec();
  if (f.Error) {
    for (const auto& p : parts)
      if (p) out[p->PartType].push_back(p);
    return out;
  }
  for (const auto& item : f.Result->Data().Items()) {
    const flocq::KV* kv = item.As<flocq::KV>();
    if (!kv) continue;
    std::string key = toolkit::ToString(kv->Key);
    for (const auto& e : kv->Value.Items()) {
      QueryPartPtr p;
      if (e.Get(&p) && p) out[key].push_back(std::move(p));
    }
  }
  return out;
}

const QueryParts& GroupedParts::All(const std::string& type) const {
  static const QueryParts none;
  auto it = parts.find(type);
  return it == parts.end() ? none : it->second;
}

QueryPartPtr GroupedParts::First(const std::string& type) const {
  const QueryParts& all = All(type);
  return all.empty() ? nullptr : all.front();
}

Filters FiltersOf(const toolkit::Value& v) {
  Filters out;
  if (v.Get(&out)) return out;
  out.clear();
  FilterPtr one;
  if (v.Kind() == toolkit::Kind::Ptr && v.Get(&one)) return {one};
  for (const auto& e : v.Items()) {
    FilterPtr p;
    if (e.Get(&p) && p) out.push_back(std::move(p));
  }
  return out;
}

std::vector<std::string> TextsOf(const toolkit::Value& v) {
  if (v.Kind() == toolkit::Kind::String && v.GetSpecial() != toolkit::Special::ObjectId) return {v.Str()};
  std::vector<std::string> out;
  for (const auto& e : v.Items()) out.push_back(toolkit::ToString(e));
  return out;
}

std::string LowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace dalven
