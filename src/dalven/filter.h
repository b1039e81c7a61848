// Filters: the database-independent conditions of every query, the filter-builder contract by which
// a driver turns a list of filters into its own native condition, and the in-memory matcher.
//
// A Filter is a plain record {Field, Op, Value}; filters are passed by shared reference (FilterPtr).
// "$and" and "$or" hold a list of FilterPtr in Value and leave Field empty. Filters are not changed
// after they are made, so one filter may be shared by any number of queries and threads.
//
// A filter builder collects filters for one Build at a time and is not safe for concurrent use; the
// drivers give every Cursor and Exec a builder of its own. MatchM, MatchV and CheckValue keep no state
// and may run in any number of threads.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/m.h"
#include "toolkit/record.h"
#include "toolkit/value.h"

namespace dalven {

struct Filter {
  std::string Field;
  std::string Op;
  toolkit::Value Value;
};
PXQ_RECORD(dalven, Filter, (Field)(Op)(Value))

using FilterPtr = std::shared_ptr<Filter>;
using Filters = std::vector<FilterPtr>;

// The operators.
inline constexpr const char* OpEq = "$eq";
inline constexpr const char* OpNe = "$ne";
inline constexpr const char* OpGt = "$gt";
inline constexpr const char* OpGte = "$gte";
inline constexpr const char* OpLt = "$lt";
inline constexpr const char* OpLte = "$lte";
inline constexpr const char* OpIn = "$in";
inline constexpr const char* OpNin = "$nin";
inline constexpr const char* OpContains = "$contains";
inline constexpr const char* OpStartWith = "$startwith";
inline constexpr const char* OpEndWith = "$endwith";
// The stored text, or an element of a stored list, equals the text, ASCII letter case aside.
inline constexpr const char* OpEqualFold = "$equalfold";
inline constexpr const char* OpAnd = "$and";
inline constexpr const char* OpOr = "$or";

FilterPtr NewFilter(std::string field, std::string op, toolkit::Value value);
FilterPtr Eq(std::string field, toolkit::Value value);
FilterPtr Ne(std::string field, toolkit::Value value);
FilterPtr Gte(std::string field, toolkit::Value value);
FilterPtr Lt(std::string field, toolkit::Value value);
FilterPtr Lte(std::string field, toolkit::Value value);
FilterPtr Startwith(std::string field, std::string value);
FilterPtr Endwith(std::string field, std::string value);
// The stored text, or an element of a stored list, equals the text whole, letter case aside; the text
// is taken literally (no pattern).
FilterPtr EqualFold(std::string field, std::string text);
// The values are held as one list of untyped values.
FilterPtr InList(std::string field, toolkit::List values);
FilterPtr NinList(std::string field, toolkit::List values);
template <class... V>
FilterPtr In(std::string field, const V&... values) {
  return InList(std::move(field), toolkit::List{toolkit::Value(values)...});
}
template <class... V>
FilterPtr Nin(std::string field, const V&... values) {
  return NinList(std::move(field), toolkit::List{toolkit::Value(values)...});
}
// The texts are held as one list of texts ("[]string").
FilterPtr ContainsList(std::string field, std::vector<std::string> texts);
template <class... S>
FilterPtr Contains(std::string field, const S&... texts) {
  return ContainsList(std::move(field), std::vector<std::string>{std::string(texts)...});
}
// The sub-filters are held as one list of filter references; Field stays empty.
FilterPtr AndList(Filters filters);
FilterPtr OrList(Filters filters);
template <class... F>
FilterPtr And(const F&... filters) {
  return AndList(Filters{filters...});
}
template <class... F>
FilterPtr Or(const F&... filters) {
  return OrList(Filters{filters...});
}
inline FilterPtr And(Filters filters) { return AndList(std::move(filters)); }
inline FilterPtr Or(Filters filters) { return OrList(std::move(filters)); }

// The sub-filters of an "$and" or "$or" filter; false when Value holds no list of filters.
bool SubFilters(const Filter& f, Filters* out);

// The condition of a filter tree built with And/Or, without its empty combinations, as the list a
// query's Where takes. An And of no members holds for every record and drops out of its parent; an Or
// of no members holds for none; a combination that so comes to hold for every record or for none is
// simplified the same way up the tree, and a combination left with one member becomes that member.
// A tree that holds for every record gives the empty list (the query is sent without a condition); one
// that holds for none gives one filter no record meets ("_id" in an empty list). A tree without empty
// combinations comes back as it is (the same filter), and so does a tree holding a missing filter or a
// combination without a list of filters, so that the driver refuses it rather than it being dropped. Drivers still translate an empty "$and"/"$or" given
// to them directly, so callers choose where an empty combination means "all" or "none" by calling this.
Filters WithoutEmptyCombinations(const FilterPtr& tree);

// Turns filters into a driver's native condition. Build translates the collected filters one by one
// with BuildFilter and joins them with CombineFilters, both reached through the this link.
class IFilterBuilder {
 public:
  virtual ~IFilterBuilder() = default;
  virtual void AddFilter(const Filters& filters) = 0;
  virtual std::pair<toolkit::Value, toolkit::Error> Build() = 0;
  virtual std::pair<toolkit::Value, toolkit::Error> BuildFilter(const FilterPtr& filter) = 0;
  virtual std::pair<toolkit::Value, toolkit::Error> CombineFilters(const toolkit::List& conditions) = 0;
  virtual std::shared_ptr<IFilterBuilder> SetThis(const std::shared_ptr<IFilterBuilder>& self) = 0;

  template <class... F>
  void AddFilter(const FilterPtr& first, const F&... rest) {
    AddFilter(Filters{first, rest...});
  }
};

// The base builder every driver builder derives from: BuildFilter and CombineFilters fail with
// "Method is not yet implemented" until a driver supplies them.
class FilterBuilder : public IFilterBuilder, public std::enable_shared_from_this<FilterBuilder> {
 public:
  using IFilterBuilder::AddFilter;
  void AddFilter(const Filters& filters) override;
  std::pair<toolkit::Value, toolkit::Error> Build() override;
  std::pair<toolkit::Value, toolkit::Error> BuildFilter(const FilterPtr& filter) override;
  std::pair<toolkit::Value, toolkit::Error> CombineFilters(const toolkit::List& conditions) override;
  std::shared_ptr<IFilterBuilder> SetThis(const std::shared_ptr<IFilterBuilder>& self) override;

  // The filters collected for the next Build.
  Filters filters;

 protected:
  // The this link when set, else this builder.
  std::shared_ptr<IFilterBuilder> This();

 private:
  std::weak_ptr<IFilterBuilder> thisFb_;
  std::shared_ptr<IFilterBuilder> strong_;  // a link to another object
  bool linked_ = false;
};

// Links the builder to itself and returns it.
std::shared_ptr<IFilterBuilder> NewFilterBuilder(const std::shared_ptr<IFilterBuilder>& builder);

// Whether the record satisfies every filter of the list (an empty list never holds).
bool MatchM(const toolkit::M& record, const Filters& filters);
// Whether the value satisfies the filter's operator and operand.
bool MatchV(const toolkit::Value& value, const Filter& filter);
// The value of the filter's field in the record: the key equal to the whole field first, else the
// dotted path through nested maps.
std::pair<bool, toolkit::Value> CheckValue(const toolkit::M& record, const Filter& filter);

// The text with every character that has a meaning in a regular expression escaped.
std::string QuoteMeta(std::string_view text);

}  // namespace dalven
