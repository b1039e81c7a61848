/*
 * Hands Find's single filter to the query and creates this variant's contexts.
 */
#include "orm/data_context.h"

#include "orm/context_ops.h"

namespace orm {

bool Variant::AddWhere(dalven::QueryPtr& q, const toolkit::Value& where) {
  dalven::FilterPtr f;
  // On false the query is left untouched.
  if (!detail::ReadFilter(where, &f)) return false;
  q = q->Where(f);
  return true;
}

std::shared_ptr<DataContext> New(dalven::ConnectionPtr conn) { return std::make_shared<DataContext>(std::move(conn)); }

}  // namespace orm
