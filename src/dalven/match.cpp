/*
 * Tests in-memory records against filters. MatchM walks the filter list, fetches each named field
 * with CheckValue and lets MatchV judge the value, while And and Or groups recurse into MatchM.
 * The text operators go through Search, where a pattern that does not compile counts as no match.
 */
#include <re2/re2.h>

#include "dalven/filter.h"
#include "toolkit/bytes.h"
#include "toolkit/compare.h"

namespace dalven {

namespace {

bool IsText(const toolkit::Value& v) {
  return v.Kind() == toolkit::Kind::String && v.GetSpecial() != toolkit::Special::ObjectId;
}

// The operand as a list of untyped values, passed through its JSON form; empty when it is no list.
toolkit::List OperandList(const toolkit::Value& operand) {
  toolkit::List out;
  std::string bytes = toolkit::ToBytes(operand, "json");
  if (bytes.empty() || toolkit::FromBytes(bytes, "json", &out)) return {};
  return out;
}

bool Search(const std::string& pattern, const std::string& text, bool whole) {
  RE2 re(pattern, RE2::Quiet);
  if (!re.ok()) return false;
  return whole ? RE2::FullMatch(text, re) : RE2::PartialMatch(text, re);
}

}  // namespace

// A key equal to the whole field name wins over the dotted path. Otherwise "a.b" looks up "a" in
// the record, then "b" in the map found there; a list or other non-map value on the way means not
// found.
std::pair<bool, toolkit::Value> CheckValue(const toolkit::M& record, const Filter& filter) {
  if (const toolkit::Value* v = record.Find(filter.Field)) return {true, *v};
  if (filter.Field.find('.') == std::string::npos) return {false, toolkit::Value()};
  toolkit::Value cur(record);
  size_t start = 0;
  while (true) {
    size_t dot = filter.Field.find('.', start);
    std::string piece = filter.Field.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    toolkit::Value m = cur.Deref();
    if (!m.IsMap() || !m.Type()->key || m.Type()->key->kind != toolkit::Kind::String) return {false, toolkit::Value()};
    toolkit::M inner = m.AsM();
    const toolkit::Value* next = inner.Find(piece);
    if (!next) return {false, toolkit::Value()};
    // next points into inner, so cur has to take the value before inner is destroyed at the end of
    // this pass.
    cur = *next;
    if (dot == std::string::npos) return {true, cur};
    start = dot + 1;
  }
}

bool MatchV(const toolkit::Value& value, const Filter& filter) {
  const std::string& op = filter.Op;
  if (op == OpEq || op == OpNe || op == OpGt || op == OpGte || op == OpLt || op == OpLte)
    return toolkit::Compare(value, filter.Value, op);
  if (op == OpIn) return toolkit::HasMember(toolkit::Value(OperandList(filter.Value)), value);
  if (op == OpNin) return !toolkit::HasMember(toolkit::Value(OperandList(filter.Value)), value);
  // The operand has to be a list: one of its texts found anywhere in the value, ignoring case, is
  // enough, and an empty list matches nothing.
  if (op == OpContains) {
    if (!IsText(value)) return false;
    for (const auto& e : OperandList(filter.Value)) {
      if (!IsText(e)) continue;
      if (Search("(?i)" + QuoteMeta(e.Str()), value.Str(), false)) return true;
    }
    return false;
  }
  if (op == OpStartWith || op == OpEndWith) {
    if (!IsText(value) || !IsText(filter.Value)) return false;
    std::string q = QuoteMeta(filter.Value.Str());
    // Case counts here, unlike in the contains and equal-fold tests: a start of "ab" gives
    // "^ab.*$", which accepts "abc" but not "Abc".
    return Search(op == OpStartWith ? "^" + q + ".*$" : "^.*" + q + "$", value.Str(), true);
  }
  if (op == OpEqualFold) {
    if (!IsText(filter.Value)) return false;
    const std::string pattern = "(?i)" + QuoteMeta(filter.Value.Str());
    if (IsText(value)) return Search(pattern, value.Str(), true);
    if (!value.IsList()) return false;
    for (const auto& e : value.Items())
      if (IsText(e) && Search(pattern, e.Str(), true)) return true;
    return false;
  }
  return false;
}

bool MatchM(const toolkit::M& record, const Filters& filters) {
  // Stays false until some filter is satisfied, so an empty list, or one holding only skipped
  // filters, matches no record.
  bool result = false;
  for (const auto& fp : filters) {
    if (!fp) continue;
    const Filter& f = *fp;
    if (!f.Field.empty()) {
      auto [found, v] = CheckValue(record, f);
      if (found) {
        if (!MatchV(v, f)) return false;
        result = true;
      } else if (f.Op == OpNe || f.Op == OpNin) {
        // A missing field satisfies the two negative operators; with any other operator it fails
        // the record.
        result = true;
      } else {
        return false;
      }
      continue;
    }
    if (f.Op != OpAnd && f.Op != OpOr) continue;
    Filters subs;
    SubFilters(f, &subs);
    if (subs.empty()) continue;
    bool holds;
    // Each sub-filter runs as a list of its own, so one with nothing to test gives false: it fails
    // an And and adds nothing to an Or.
    if (f.Op == OpAnd) {
      holds = true;
      for (const auto& s : subs)
        if (!MatchM(record, Filters{s})) {
          holds = false;
          break;
        }
    } else {
      holds = false;
      for (const auto& s : subs)
        if (MatchM(record, Filters{s})) {
          holds = true;
          break;
        }
    }
    if (!holds) return false;
    result = true;
  }
  return result;
}

}  // namespace dalven
