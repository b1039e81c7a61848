// DataContext stores and reads models (orm/model.h) through one open dalven connection.
//
// Every operation builds a fresh query on the connection and never reuses it. Reads: Find gives a
// cursor over many records of the model's collection (the caller fetches and closes it); Get and
// GetById fill one model. Writes: Save inserts or replaces the model by its id, running the hooks in
// the order RecordID (and PrepareID), PreSave, the write, PostSave, and stopping at the first failure;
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

#include <concepts>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dalven/connection.h"
#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "orm/model.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/value.h"

namespace orm {

// A model as the mapper works on it: its hooks and the record behind them.
struct ModelRef {
  IModel* model = nullptr;                  // null for a missing model
  const toolkit::TypeInfo* type = nullptr;  // the record's type
  void* addr = nullptr;                     // the record
  toolkit::Value record;                    // a non-owning pointer to the record
};

template <class T>
  requires std::derived_from<T, IModel>
ModelRef Ref(T& m) {
  return ModelRef{&m, toolkit::TypeOf<T>(), static_cast<void*>(&m), toolkit::Value(&m)};
}
template <class T>
  requires std::derived_from<T, IModel>
ModelRef Ref(T* m) { return m ? Ref(*m) : ModelRef{}; }
template <class T>
  requires std::derived_from<T, IModel>
ModelRef Ref(const std::shared_ptr<T>& m) { return Ref(m.get()); }

// The model whose collection an operation names (Find, DeleteMany); null for a missing model.
inline const IModel* TableOf(const IModel& m) { return &m; }
inline const IModel* TableOf(const IModel* m) { return m; }
template <class T>
  requires std::derived_from<T, IModel>
const IModel* TableOf(const std::shared_ptr<T>& m) { return m.get(); }

class DataContext {
 public:
  explicit DataContext(dalven::ConnectionPtr conn) : Connection(std::move(conn)) {}

  std::string ConnectionName;  // a name for the connection; no operation reads it
  dalven::ConnectionPtr Connection;

  // Links the model to itself (SetM) and returns it.
  template <class T>
    requires std::derived_from<T, IModel>
  T* NewModel(T* m) {
    if (m) m->SetM(m);
    return m;
  }
  template <class T>
    requires std::derived_from<T, IModel>
  T& NewModel(T& m) { return *NewModel(&m); }
  template <class T>
    requires std::derived_from<T, IModel>
  std::shared_ptr<T> NewModel(std::shared_ptr<T> m) {
    NewModel(m.get());
    return m;
  }

  // Sets whether the queries of Get and of the writes reuse the connection's session ("pooling").
  DataContext& SetPooling(bool pooling) {
    pooling_ = pooling;
    return *this;
  }
  bool Pooling() const { return pooling_; }

  // A cursor over the model's collection. Settings: "select" (field names joined by ","), "where" (one
  // dalven::FilterPtr), "order" (list of texts, "-" before a name sorts descending), "skip", "limit";
  // a missing or empty setting adds nothing. The driver's error is returned unchanged.
  template <class T>
  std::pair<dalven::CursorPtr, toolkit::Error> Find(const T& model, const toolkit::M& settings = toolkit::M::Nil()) {
    return FindRef(TableOf(model), settings);
  }
  // Fills the model with the first record that "where" (a dalven::FilterPtr) matches in the order of
  // "order" (a list of texts). With no record the model keeps its values and the driver's error is
  // returned ("Not found").
  template <class T>
  toolkit::Error Get(T&& model, const toolkit::M& settings = toolkit::M::Nil()) {
    return GetRef(Ref(model), settings);
  }
  // Get of the record whose "_id" equals the id.
  template <class T>
  toolkit::Error GetById(T&& model, const toolkit::Value& id) {
    return GetByIdRef(Ref(model), id);
  }
  // Inserts the record unchanged; no hook runs and no id is required.
  template <class T>
  toolkit::Error Insert(T&& model) {
    return InsertRef(Ref(model));
  }
  // As Insert with a count; no driver supplies it, so it gives 0 and the driver's not-implemented error.
  template <class T>
  std::pair<int64_t, toolkit::Error> InsertOut(T&& model) {
    return InsertOutRef(Ref(model));
  }
  // Inserts every model of the list into the collection of the first; an empty list fails with "No Data".
  template <class T>
    requires std::derived_from<T, IModel>
  toolkit::Error InsertBulk(const std::vector<T>& models) {
    return InsertBulkRef(models.empty() ? nullptr : &models.front(),
                         models.empty() ? toolkit::Value() : toolkit::Value(models));
  }
  template <class T>
    requires std::derived_from<T, IModel>
  toolkit::Error InsertBulk(const std::vector<std::shared_ptr<T>>& models) {
    return InsertBulkRef(models.empty() ? nullptr : models.front().get(),
                         models.empty() ? toolkit::Value() : toolkit::Value(models));
  }
  // Stores the model under its id, replacing the stored record with that id or adding it.
  template <class T>
  toolkit::Error Save(T&& model) {
    return SaveRef(Ref(model));
  }
  // Removes the one stored record of the model's id; a model without an id removes nothing and fails
  // with "No ID".
  template <class T>
  toolkit::Error Delete(T&& model) {
    return DeleteRef(Ref(model));
  }
  // Removes every record of the model's collection that the filter matches; all of them when the filter
  // is null.
  template <class T>
  toolkit::Error DeleteMany(const T& model, const dalven::FilterPtr& filter) {
    return DeleteManyRef(TableOf(model), filter);
  }
  // Closes the connection.
  void Close();

  // The untyped forms of the operations above.
  std::pair<dalven::CursorPtr, toolkit::Error> FindRef(const IModel* model, const toolkit::M& settings);
  toolkit::Error GetRef(const ModelRef& model, const toolkit::M& settings);
  toolkit::Error GetByIdRef(const ModelRef& model, const toolkit::Value& id);
  toolkit::Error InsertRef(const ModelRef& model);
  std::pair<int64_t, toolkit::Error> InsertOutRef(const ModelRef& model);
  // `first` names the collection; `models` is the list written under "data".
  toolkit::Error InsertBulkRef(const IModel* first, const toolkit::Value& models);
  toolkit::Error SaveRef(const ModelRef& model);
  toolkit::Error DeleteRef(const ModelRef& model);
  toolkit::Error DeleteManyRef(const IModel* model, const dalven::FilterPtr& filter);

 private:
  bool pooling_ = false;
};

// A data context over the open connection, with pooling off and an empty ConnectionName.
std::shared_ptr<DataContext> New(dalven::ConnectionPtr conn);

}  // namespace orm
