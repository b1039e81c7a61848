/*
 * Joins Find's filter list into one condition and creates this variant's contexts.
 */
#include "orm/v1/data_context.h"

#include "orm/context_ops.h"

namespace orm::v1 {

bool Variant::AddWhere(dalven::QueryPtr& q, const toolkit::Value& where) {
  dalven::Filters filters;
  if (!orm::detail::ReadFilters(where, &filters)) return false;
  // An empty list still succeeds, leaving the query without a condition.
  if (!filters.empty()) q = q->Where(dalven::And(filters));
  return true;
}

std::shared_ptr<DataContext> New(dalven::ConnectionPtr conn) { return std::make_shared<DataContext>(std::move(conn)); }

}  // namespace orm::v1
