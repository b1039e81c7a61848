#include "orm/v1/data_context.h"

#include "orm/context_ops.h"

namespace orm::v1 {

void DataContext::Close() {
  if (Connection) Connection->Close();
}

std::pair<dalven::CursorPtr, toolkit::Error> DataContext::FindRef(const IModel* model, const toolkit::M& settings) {
  if (!model) return {nullptr, orm::detail::NoModel("Find")};
  return orm::detail::Find(Connection, model->TableName(), settings,
                           [](dalven::QueryPtr& q, const toolkit::Value& where) {
                             dalven::Filters filters;
                             if (!orm::detail::ReadFilters(where, &filters)) return false;
                             if (!filters.empty()) q = q->Where(dalven::And(filters));
                             return true;
                           });
}

toolkit::Error DataContext::GetRef(const ModelRef& model, const toolkit::M& settings) {
  return orm::detail::Get(Connection, pooling_, model, settings);
}

toolkit::Error DataContext::GetByIdRef(const ModelRef& model, const toolkit::Value& id) {
  return orm::detail::GetById(Connection, pooling_, model, id);
}

toolkit::Error DataContext::InsertRef(const ModelRef& model) {
  return orm::detail::Insert(Connection, pooling_, model);
}

std::pair<int64_t, toolkit::Error> DataContext::InsertOutRef(const ModelRef& model) {
  return orm::detail::InsertOut(Connection, pooling_, model);
}

toolkit::Error DataContext::InsertBulkRef(const IModel* first, const toolkit::Value& models) {
  return orm::detail::InsertBulk(Connection, pooling_, first, models);
}

toolkit::Error DataContext::SaveRef(const ModelRef& model) { return orm::detail::Save(Connection, pooling_, model); }

toolkit::Error DataContext::DeleteRef(const ModelRef& model) {
  return orm::detail::Delete(Connection, pooling_, model);
}

toolkit::Error DataContext::DeleteManyRef(const IModel* model, const dalven::FilterPtr& filter) {
  return orm::detail::DeleteMany(Connection, pooling_, model, filter);
}

std::shared_ptr<DataContext> New(dalven::ConnectionPtr conn) { return std::make_shared<DataContext>(std::move(conn)); }

}  // namespace orm::v1
