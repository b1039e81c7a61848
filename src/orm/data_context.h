// DataContext stores and reads models (orm/model.h) through one open dalven connection.
//
// Every operation builds a fresh query on the connection and never reuses it. Reads: Find gives a
// cursor over many records of the model's collection (the caller fetches and closes it); Get and
// GetById fill one model. Writes: Save inserts or replaces the model by its id, running the hooks in
// the order RecordID (and PrepareID), PreSave, the write, PostSave, and stopping at the first failure;
// SaveDeclared runs the same hooks and writes only the record's stored keys onto the stored record;
// Insert, InsertBulk and Delete write without hooks; DeleteMany removes what a filter matches.
//
// Models are passed as a record (T&), a pointer to one (T*) or a shared pointer; the record type must be
// declared with the record macro. Errors of the mapper itself read "[quenmar.orm.DataContext.<op>] ...";
// a driver's errors pass through as the table of each operation says.
//
// A context carries no lock: any number of threads may run operations on one context at once (each
// has its own query; the connection's driver guards what it shares). SetPooling is called, if at all,
// before the context is shared.
//
//   auto ctx = orm::New(conn);
//   Region r;
//   if (auto err = ctx->GetById(r, "NA")) ...
//   auto [cur, err] = ctx->Find(Region{}, toolkit::M{{"where", dalven::Eq("Active", true)}, {"limit", 10}});
#pragma once

#include <memory>

#include "dalven/connection.h"
#include "dalven/query.h"
#include "orm/basic_data_context.h"
#include "orm/model.h"
#include "toolkit/value.h"

namespace orm {

// What sets this variant apart (see orm/basic_data_context.h).
struct Variant {
  using IModel = orm::IModel;
  // "where" of Find is one filter reference (a dalven::FilterPtr), given to Where as it is.
  static bool AddWhere(dalven::QueryPtr& q, const toolkit::Value& where);
};

// The operations are those of detail::BasicDataContext.
using DataContext = detail::BasicDataContext<Variant>;
using ModelRef = DataContext::ModelRef;
using SaveDeclaredOptions = detail::SaveDeclaredOptions;

// The reference of a model passed as a record (T&), a pointer to one (T*) or a shared pointer.
inline constexpr detail::MakeModelRef<IModel> Ref{};
// The model whose collection an operation names (Find, DeleteMany); null for a missing model.
inline constexpr detail::ModelTable<IModel> TableOf{};

// A data context over the open connection, with pooling off and an empty ConnectionName.
std::shared_ptr<DataContext> New(dalven::ConnectionPtr conn);

}  // namespace orm

extern template class orm::detail::BasicDataContext<orm::Variant>;
