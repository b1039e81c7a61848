// DataContext of the mapper's second variant: stores and reads models of orm/v1/model.h through one open
// dalven connection. It is the DataContext of orm/data_context.h in all but one point: the "where"
// setting of Find is a list of filter references (dalven::Filters), joined with one "$and"; an empty
// list adds no condition.
//
// Everything else, its errors and its sharing between threads, are as orm/data_context.h says.
//
//   auto ctx = orm::v1::New(conn);
//   User u;
//   if (auto err = ctx->GetById(u, "admin")) ...
//   auto [cur, err] = ctx->Find(User{}, toolkit::M{{"where", dalven::Filters{dalven::Eq("Active", true)}}});
#pragma once

#include <memory>

#include "dalven/connection.h"
#include "dalven/query.h"
#include "orm/basic_data_context.h"
#include "orm/v1/model.h"
#include "toolkit/value.h"

namespace orm::v1 {

// What sets this variant apart (see orm/basic_data_context.h).
struct Variant {
  using IModel = orm::v1::IModel;
  // "where" of Find is a list of filter references (dalven::Filters), all of which must hold: one "$and"
  // of the list, nothing for an empty list.
  static bool AddWhere(dalven::QueryPtr& q, const toolkit::Value& where);
};

// The operations are those of orm::detail::BasicDataContext.
using DataContext = orm::detail::BasicDataContext<Variant>;
using ModelRef = DataContext::ModelRef;
using SaveDeclaredOptions = orm::detail::SaveDeclaredOptions;

// The reference of a model passed as a record (T&), a pointer to one (T*) or a shared pointer.
inline constexpr orm::detail::MakeModelRef<IModel> Ref{};
// The model whose collection an operation names (Find, DeleteMany); null for a missing model.
inline constexpr orm::detail::ModelTable<IModel> TableOf{};

// A data context over the open connection, with pooling off and an empty ConnectionName.
std::shared_ptr<DataContext> New(dalven::ConnectionPtr conn);

}  // namespace orm::v1

extern template class orm::detail::BasicDataContext<orm::v1::Variant>;
