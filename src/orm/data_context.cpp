#include "orm/data_context.h"

#include "orm/context_ops.h"

namespace orm {

void DataContext::Close() {
  if (Connection) Connection->Close();
}

std::pair<dalven::CursorPtr, toolkit::Error> DataContext::FindRef(const IModel* model, const toolkit::M& settings) {
  if (!model) return {nullptr, detail::NoModel("Find")};
  return detail::Find(Connection, model->TableName(), settings, [](dalven::QueryPtr& q, const toolkit::Value& where) {
    dalven::FilterPtr f;
    if (!detail::ReadFilter(where, &f)) return false;
    q = q->Where(f);
    return true;
  });
}

toolkit::Error DataContext::GetRef(const ModelRef& model, const toolkit::M& settings) {
  return detail::Get(Connection, pooling_, model, settings);
}

toolkit::Error DataContext::GetByIdRef(const ModelRef& model, const toolkit::Value& id) {
  return detail::GetById(Connection, pooling_, model, id);
}

toolkit::Error DataContext::InsertRef(const ModelRef& model) { return detail::Insert(Connection, pooling_, model); }

std::pair<int64_t, toolkit::Error> DataContext::InsertOutRef(const ModelRef& model) {
  return detail::InsertOut(Connection, pooling_, model);
}

toolkit::Error DataContext::InsertBulkRef(const IModel* first, const toolkit::Value& models) {
  return detail::InsertBulk(Connection, pooling_, first, models);
}

toolkit::Error DataContext::SaveRef(const ModelRef& model) { return detail::Save(Connection, pooling_, model); }

toolkit::Error DataContext::DeleteRef(const ModelRef& model) { return detail::Delete(Connection, pooling_, model); }

toolkit::Error DataContext::DeleteManyRef(const IModel* model, const dalven::FilterPtr& filter) {
  return detail::DeleteMany(Connection, pooling_, model, filter);
}

std::shared_ptr<DataContext> New(dalven::ConnectionPtr conn) { return std::make_shared<DataContext>(std::move(conn)); }

}  // namespace orm
