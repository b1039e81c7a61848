/*
 * Groups a query's parts by type and unpacks their values into filters or texts. Null parts are
 * dropped and a group is made only for a part, so a type that is present has at least one.
 */
#include "dalven/parts.h"

#include "toolkit/convert.h"

namespace dalven {

std::map<std::string, QueryParts> GroupParts(const QueryParts& parts) {
  // Every query reads its parts through here: a plain pass, each group in the order of the parts.
  std::map<std::string, QueryParts> out;
  for (const auto& p : parts)
    if (p) out[p->PartType].push_back(p);
  return out;
}

const QueryParts& GroupedParts::All(const std::string& type) const {
  // Static so that the returned reference outlives the call; a reference to a found list is valid
  // only while this object lives.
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
  // Drops anything the failed list read may have left before trying a single pointer, then the
  // elements one by one.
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

// Changes only the bytes A to Z: 'Q' (81) becomes 'q' (113), while the bytes of multibyte UTF-8
// letters stay as they are.
std::string LowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace dalven
