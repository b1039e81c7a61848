/*
 * Translates toolkit filters into MongoDB conditions held as nested maps. BuildFilter handles one
 * filter and calls itself for the members of a logical one, so a tree of filters becomes a tree of
 * conditions; the first failure inside ends the whole translation. CombineFilters then joins the
 * finished conditions of separate filters into one.
 */
#include "dalven/dbc/mongo/filter_builder.h"

#include "toolkit/format.h"

namespace dalven::dbc::mongo {

namespace {

toolkit::Value Regex(const std::string& pattern) {
  toolkit::M m;
  m.Set("$regex", toolkit::Value(pattern));
  m.Set("$options", toolkit::Value("i"));
  return toolkit::Value(m);
}

toolkit::Value Single(const std::string& key, toolkit::Value v) {
  toolkit::M m;
  m.Set(key, std::move(v));
  return toolkit::Value(m);
}

bool IsText(const toolkit::Value& v) {
  // An ObjectId is also of the String kind, so it is told apart by its special mark; as a text it
  // would be matched by its characters.
  return v.Kind() == toolkit::Kind::String && v.GetSpecial() != toolkit::Special::ObjectId;
}

// The texts of a "$contains" operand: a list whose elements are all texts.
bool Texts(const toolkit::Value& v, std::vector<std::string>* out) {
  if (!v.IsList()) return false;
  for (const auto& e : v.Items()) {
    if (!IsText(e)) return false;
    out->push_back(e.Str());
  }
  return true;
}

}  // namespace

std::pair<toolkit::Value, toolkit::Error> FilterBuilder::BuildFilter(const FilterPtr& fp) {
  if (!fp) return {toolkit::Value(), toolkit::Error("Filter is nil")};
  const Filter& f = *fp;
  const std::string& op = f.Op;
  // Equality needs no operator: field "age" with 5 gives {"age": 5}, while a comparison such as
  // "$gt" gives {"age": {"$gt": 5}}.
  if (op == OpEq) return {Single(f.Field, f.Value), toolkit::Error()};
  if (op == OpNe || op == OpGt || op == OpGte || op == OpLt || op == OpLte || op == OpIn || op == OpNin)
    return {Single(f.Field, Single(op, f.Value)), toolkit::Error()};
  if (op == OpAnd || op == OpOr) {
    Filters subs;
    if (!SubFilters(f, &subs)) return {toolkit::Value(), toolkit::Errorf("Filter Op %s needs a list of filters", op)};
    toolkit::List parts;
    for (const auto& s : subs) {
      // A sub-filter that cannot be translated fails the whole condition: dropping it would widen it.
      auto [cond, err] = BuildFilter(s);
      if (err) return {toolkit::Value(), err};
      parts.push_back(std::move(cond));
    }
    return {Single(op, toolkit::Value(std::move(parts))), toolkit::Error()};
  }
  if (op == OpContains) {
    std::vector<std::string> texts;
    if (!Texts(f.Value, &texts)) return {toolkit::Value(), toolkit::Errorf("Filter Op %s needs a list of texts", op)};
    // MongoDB refuses an empty "$or", and an empty list names nothing to look for, so it is an
    // error here.
    if (texts.empty()) return {toolkit::Value(), toolkit::Errorf("Filter Op %s needs at least one text", op)};
    // QuoteMeta makes the text literal: "a.b" is searched as a\.b and does not match "axb".
    // Several texts become one such condition each under "$or", so one match is enough.
    if (texts.size() == 1) return {Single(f.Field, Regex(".*" + QuoteMeta(texts[0]) + ".*")), toolkit::Error()};
    toolkit::List alternatives;
    for (const auto& t : texts) alternatives.push_back(Single(f.Field, Regex(".*" + QuoteMeta(t) + ".*")));
    return {Single("$or", toolkit::Value(std::move(alternatives))), toolkit::Error()};
  }
  if (op == OpStartWith || op == OpEndWith) {
    if (!IsText(f.Value)) return {toolkit::Value(), toolkit::Errorf("Filter Op %s needs a text", op)};
    std::string q = QuoteMeta(f.Value.Str());
    // For "ab" the patterns are ^ab.*$ at the start and ^.*ab$ at the end.
    return {Single(f.Field, Regex(op == OpStartWith ? "^" + q + ".*$" : "^.*" + q + "$")), toolkit::Error()};
  }
  if (op == OpEqualFold) {
    if (!IsText(f.Value)) return {toolkit::Value(), toolkit::Errorf("Filter Op %s needs a text", op)};
    // Anchored at both ends, the pattern matches the whole text, and the "i" option set by Regex
    // lets the case differ.
    return {Single(f.Field, Regex("^" + QuoteMeta(f.Value.Str()) + "$")), toolkit::Error()};
  }
  return {toolkit::Value(), toolkit::Errorf("Filter Op %s is not defined", op)};
}

std::pair<toolkit::Value, toolkit::Error> FilterBuilder::CombineFilters(const toolkit::List& conditions) {
  if (conditions.empty()) return {toolkit::Value(toolkit::M()), toolkit::Error()};
  if (conditions.size() == 1) return {conditions[0], toolkit::Error()};
  // "$and" keeps conditions on the same field apart; merged into one map, their equal keys would
  // collide.
  return {Single("$and", toolkit::Value(conditions)), toolkit::Error()};
}

std::shared_ptr<IFilterBuilder> NewFilterBuilder() {
  return dalven::NewFilterBuilder(std::make_shared<FilterBuilder>());
}

}  // namespace dalven::dbc::mongo
