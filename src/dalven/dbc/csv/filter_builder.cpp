/*
 * Turns one filter into a query document keyed by its lower-cased field, and joins finished
 * documents into one. BuildFilter picks the document's shape from the operator and calls itself
 * for the members of a group; CombineFilters takes documents that are already built and does not
 * look inside them. Neither keeps state between calls, and both report through a pair of document
 * and error.
 */
#include "dalven/dbc/csv/filter_builder.h"

#include "dalven/parts.h"
#include "toolkit/convert.h"
#include "toolkit/format.h"
#include "toolkit/m.h"

namespace dalven::dbc::csv {

namespace {

toolkit::Value Regex(const std::string& field, const std::string& pattern) {
  return toolkit::Value(
      toolkit::M{{field.c_str(), toolkit::Value(toolkit::M{{"$regex", pattern}, {"$options", "i"}})}});
}

}  // namespace

std::pair<toolkit::Value, toolkit::Error> FilterBuilder::BuildFilter(const FilterPtr& filter) {
  if (!filter) return {toolkit::Value(), toolkit::Error("Filter is nil")};
  const std::string field = LowerAscii(filter->Field);
  const std::string& op = filter->Op;
  if (op == OpEq) return {toolkit::Value(toolkit::M{{field.c_str(), filter->Value}}), {}};
  if (op == OpNe || op == OpIn || op == OpNin || op == OpGt || op == OpGte || op == OpLt || op == OpLte)
    return {toolkit::Value(toolkit::M{{field.c_str(), toolkit::Value(toolkit::M{{op.c_str(), filter->Value}})}}), {}};
  if (op == OpContains || op == OpStartWith || op == OpEndWith) {
    // With the value abc the three layouts give the patterns .*abc.*, ^abc.*$ and ^.*abc$.
    const char* layout = op == OpContains ? ".*%v.*" : op == OpStartWith ? "^%v.*$" : "^.*%v$";
    return {Regex(field, toolkit::Sprintf(layout, filter->Value)), {}};
  }
  // QuoteMeta makes the text match literally, the anchors demand the whole field, and the "i"
  // option set by Regex ignores case.
  if (op == OpEqualFold) return {Regex(field, "^" + QuoteMeta(filter->Value.Str()) + "$"), {}};
  if (op == OpAnd || op == OpOr) {
    Filters subs;
    SubFilters(*filter, &subs);
    toolkit::List built;
    for (const auto& sub : subs) {
      auto [doc, err] = BuildFilter(sub);
      if (!err) built.push_back(doc);
    }
    return {toolkit::Value(toolkit::M{{op.c_str(), toolkit::Value(std::move(built))}}), {}};
  }
  return {toolkit::Value(), toolkit::Errorf("Filter Op %s is not defined", op)};
}

std::pair<toolkit::Value, toolkit::Error> FilterBuilder::CombineFilters(const toolkit::List& conditions) {
  if (conditions.empty()) return {toolkit::Value(toolkit::M()), {}};
  if (conditions.size() == 1) return {conditions.front(), {}};
  return {toolkit::Value(toolkit::M{{"$and", toolkit::Value(conditions)}}), {}};
}

}  // namespace dalven::dbc::csv
