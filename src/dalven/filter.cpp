/*
 * Makes filter records, simplifies And/Or trees and escapes text for use in a pattern. The builder
 * functions end in NewFilter, which moves its arguments into a fresh shared record.
 * WithoutEmptyCombinations hands a tree to Reduce, which works from the leaves up, reading members
 * through SubFilters, and then turns the outcome into a list for a query. Reduce builds new
 * combinations instead of editing old ones, so filters shared with other queries stay as they
 * were.
 */
#include "dalven/filter.h"

namespace dalven {

FilterPtr NewFilter(std::string field, std::string op, toolkit::Value value) {
  auto f = std::make_shared<Filter>();
  f->Field = std::move(field);
  f->Op = std::move(op);
  f->Value = std::move(value);
  return f;
}

FilterPtr Eq(std::string field, toolkit::Value value) { return NewFilter(std::move(field), OpEq, std::move(value)); }
FilterPtr Ne(std::string field, toolkit::Value value) { return NewFilter(std::move(field), OpNe, std::move(value)); }
FilterPtr Gte(std::string field, toolkit::Value value) { return NewFilter(std::move(field), OpGte, std::move(value)); }
FilterPtr Lt(std::string field, toolkit::Value value) { return NewFilter(std::move(field), OpLt, std::move(value)); }
FilterPtr Lte(std::string field, toolkit::Value value) { return NewFilter(std::move(field), OpLte, std::move(value)); }
FilterPtr Startwith(std::string field, std::string value) {
  return NewFilter(std::move(field), OpStartWith, toolkit::Value(std::move(value)));
}
FilterPtr Endwith(std::string field, std::string value) {
  return NewFilter(std::move(field), OpEndWith, toolkit::Value(std::move(value)));
}
FilterPtr EqualFold(std::string field, std::string text) {
  return NewFilter(std::move(field), OpEqualFold, toolkit::Value(std::move(text)));
}
FilterPtr InList(std::string field, toolkit::List values) {
  return NewFilter(std::move(field), OpIn, toolkit::Value(std::move(values)));
}
FilterPtr NinList(std::string field, toolkit::List values) {
  return NewFilter(std::move(field), OpNin, toolkit::Value(std::move(values)));
}
FilterPtr ContainsList(std::string field, std::vector<std::string> texts) {
  return NewFilter(std::move(field), OpContains, toolkit::Value(std::move(texts)));
}
FilterPtr AndList(Filters filters) { return NewFilter("", OpAnd, toolkit::Value(std::move(filters))); }
FilterPtr OrList(Filters filters) { return NewFilter("", OpOr, toolkit::Value(std::move(filters))); }

// Clears `out` first, so earlier content never mixes in. When an untyped list holds a bad item the
// result is false, but `out` may already hold the members before it.
bool SubFilters(const Filter& f, Filters* out) {
  out->clear();
  if (f.Value.IsNil() && f.Value.IsList()) return true;  // a nil list of filters
  if (f.Value.Get(out)) return true;
  // A list of untyped values each holding a filter reference.
  if (!f.Value.IsList()) return false;
  for (const auto& item : f.Value.Items()) {
    FilterPtr p;
    if (!item.Get(&p) || !p) return false;
    out->push_back(std::move(p));
  }
  return true;
}

namespace {

// What a tree comes to: a condition, every record or none; or malformed (a missing filter, a
// combination without a list of filters), which the driver is left to refuse.
struct Reduced {
  enum Kind { Condition, All, None, Malformed } kind = Condition;
  FilterPtr filter;  // for Condition
};

Reduced Reduce(const FilterPtr& f) {
  if (!f) return {Reduced::Malformed, f};
  if (f->Op != OpAnd && f->Op != OpOr) return {Reduced::Condition, f};
  Filters subs;
  if (!SubFilters(*f, &subs)) return {Reduced::Malformed, f};
  std::vector<Reduced> parts;
  parts.reserve(subs.size());
  // Every member is reduced before any of them decides the outcome, so a malformed one wins over
  // an absorbing one: Or{And{}, null} comes back Malformed, not All.
  for (const auto& s : subs) {
    parts.push_back(Reduce(s));
    if (parts.back().kind == Reduced::Malformed) return {Reduced::Malformed, f};
  }
  const bool isAnd = f->Op == OpAnd;
  // In an And, "all" members drop out and a "none" decides; in an Or the other way round.
  const Reduced::Kind neutral = isAnd ? Reduced::All : Reduced::None;
  const Reduced::Kind absorbing = isAnd ? Reduced::None : Reduced::All;
  Filters kept;
  bool changed = false;
  for (size_t i = 0; i < subs.size(); ++i) {
    const Reduced& r = parts[i];
    if (r.kind == absorbing) return {absorbing, nullptr};
    if (r.kind == neutral) {
      changed = true;
      continue;
    }
    // Compares pointers, not contents: a member that came back as the same object needs no rebuild
    // of its parent.
    if (r.filter != subs[i]) changed = true;
    kept.push_back(r.filter);
  }
  // Covers both a combination without members and one whose members all dropped out: And{And{},
  // And{}} is All, Or{Or{}} is None.
  if (kept.empty()) return {neutral, nullptr};
  // Must precede the single-member case, so that an untouched And{a} keeps its identity, while
  // And{a, And{}} becomes a.
  if (!changed) return {Reduced::Condition, f};
  if (kept.size() == 1) return {Reduced::Condition, kept[0]};
  return {Reduced::Condition, isAnd ? AndList(std::move(kept)) : OrList(std::move(kept))};
}

}  // namespace

Filters WithoutEmptyCombinations(const FilterPtr& tree) {
  Reduced r = Reduce(tree);
  switch (r.kind) {
    case Reduced::All:
      return {};
    case Reduced::None:
      return {InList("_id", toolkit::List{})};
    case Reduced::Malformed:
      // A null tree also lands here and gives a list holding one null; an empty list would select
      // every record.
      return {tree};
    default:
      return {r.filter};
  }
}

std::string QuoteMeta(std::string_view text) {
  static constexpr std::string_view kSpecial = "\\.+*?()|[]{}^$";
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    // The backslash is itself in the set, so one already in the text is doubled; "a.b" becomes
    // "a\.b".
    if (kSpecial.find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

}  // namespace dalven
