// The data context both mapper variants share, written once over the variant (orm/data_context.h,
// orm/v1/data_context.h). A variant is a type naming its model interface and adding the "where" setting
// of Find, the one point where the variants differ:
//
//   struct Variant {
//     using IModel = ...;
//     // Adds "where" to the query; false for a value of the wrong kind.
//     static bool AddWhere(dalven::QueryPtr& q, const toolkit::Value& where);
//   };
//
// Use the variant's names (DataContext, ModelRef, Ref, New), not these.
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
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/value.h"

namespace orm::detail {

// A model as the mapper works on it: its hooks and the record behind them.
template <class IModelT>
struct BasicModelRef {
  IModelT* model = nullptr;                 // null for a missing model
  const toolkit::TypeInfo* type = nullptr;  // the record's type
  void* addr = nullptr;                     // the record
  toolkit::Value record;                    // a non-owning pointer to the record
};

// Makes the reference of a model passed as a record, a pointer to one or a shared pointer; a null pointer
// gives the reference of a missing model.
template <class IModelT>
struct MakeModelRef {
  template <class T>
    requires std::derived_from<T, IModelT>
  BasicModelRef<IModelT> operator()(T& m) const {
    return BasicModelRef<IModelT>{&m, toolkit::TypeOf<T>(), static_cast<void*>(&m), toolkit::Value(&m)};
  }
  template <class T>
    requires std::derived_from<T, IModelT>
  BasicModelRef<IModelT> operator()(T* m) const {
    return m ? (*this)(*m) : BasicModelRef<IModelT>{};
  }
  template <class T>
    requires std::derived_from<T, IModelT>
  BasicModelRef<IModelT> operator()(const std::shared_ptr<T>& m) const {
    return (*this)(m.get());
  }
};

// The model whose collection an operation names (Find, DeleteMany); null for a missing model.
template <class IModelT>
struct ModelTable {
  const IModelT* operator()(const IModelT& m) const { return &m; }
  const IModelT* operator()(const IModelT* m) const { return m; }
  template <class T>
    requires std::derived_from<T, IModelT>
  const IModelT* operator()(const std::shared_ptr<T>& m) const {
    return m.get();
  }
};

// How SaveDeclared treats keys beyond the record's own stored keys. Keys are stored keys (the names the
// driver writes fields under).
struct SaveDeclaredOptions {
  // Keys the save never writes from the record; the stored values stay (OnInsert may still give a new
  // record its first value).
  std::vector<std::string> Keep;
  // Keys written only when the save adds the record; a key the record writes takes the record's value.
  toolkit::M OnInsert = toolkit::M::Nil();
  // Keys removed from the stored record when the record's stored form leaves them out (a field left
  // out when empty); keys the record writes, Keep and OnInsert are never removed.
  std::vector<std::string> Unset;
  // The collection written; empty: the model's TableName.
  std::string Table;
};

template <class Variant>
class BasicDataContext {
 public:
  using IModel = typename Variant::IModel;
  using ModelRef = BasicModelRef<IModel>;

  explicit BasicDataContext(dalven::ConnectionPtr conn) : Connection(std::move(conn)) {}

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
  BasicDataContext& SetPooling(bool pooling) {
    pooling_ = pooling;
    return *this;
  }
  bool Pooling() const { return pooling_; }

  // A cursor over the model's collection. Settings: "select" (field names joined by ","), "where" (in the
  // variant's form), "order" (list of texts, "-" before a name sorts descending), "skip", "limit"; a
  // missing or empty setting adds nothing. The driver's error is returned unchanged.
  template <class T>
  std::pair<dalven::CursorPtr, toolkit::Error> Find(const T& model, const toolkit::M& settings = toolkit::M::Nil()) {
    return FindRef(ModelTable<IModel>{}(model), settings);
  }
  // Fills the model with the first record that "where" (a dalven::FilterPtr, in both variants) matches in
  // the order of "order" (a list of texts). With no record the model keeps its values and the driver's
  // error is returned ("Not found").
  template <class T>
  toolkit::Error Get(T&& model, const toolkit::M& settings = toolkit::M::Nil()) {
    return GetRef(MakeModelRef<IModel>{}(model), settings);
  }
  // Get of the record whose "_id" equals the id.
  template <class T>
  toolkit::Error GetById(T&& model, const toolkit::Value& id) {
    return GetByIdRef(MakeModelRef<IModel>{}(model), id);
  }
  // Inserts the record unchanged; no hook runs and no id is required.
  template <class T>
  toolkit::Error Insert(T&& model) {
    return InsertRef(MakeModelRef<IModel>{}(model));
  }
  // As Insert with a count; no driver supplies it, so it gives 0 and the driver's not-implemented error.
  template <class T>
  std::pair<int64_t, toolkit::Error> InsertOut(T&& model) {
    return InsertOutRef(MakeModelRef<IModel>{}(model));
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
    return SaveRef(MakeModelRef<IModel>{}(model));
  }
  // Stores the record's stored keys onto the stored record of its id, adding the record when there is
  // none (an update with upsert selected by "_id"); keys the record does not write stay as they are
  // stored, except as the options say. The hooks run as in Save (RecordID and PrepareID, PreSave, the
  // write, PostSave), with the texts of Save under the operation "SaveDeclared" ("No ID", the driver's
  // text) and the collection written followed by ".PreSave" or ",PostSave". A record whose id is empty
  // is refused by the driver and nothing is written. Needs a driver whose ExecOut runs an UPDATE with
  // the key settings (dalven/query.h); another driver refuses with its not-implemented error.
  template <class T>
  toolkit::Error SaveDeclared(T&& model, const SaveDeclaredOptions& options = {}) {
    return SaveDeclaredRef(MakeModelRef<IModel>{}(model), options);
  }
  // Removes the one stored record of the model's id; a model without an id removes nothing and fails
  // with "No ID".
  template <class T>
  toolkit::Error Delete(T&& model) {
    return DeleteRef(MakeModelRef<IModel>{}(model));
  }
  // Removes every record of the model's collection that the filter matches; all of them when the filter
  // is null.
  template <class T>
  toolkit::Error DeleteMany(const T& model, const dalven::FilterPtr& filter) {
    return DeleteManyRef(ModelTable<IModel>{}(model), filter);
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
  toolkit::Error SaveDeclaredRef(const ModelRef& model, const SaveDeclaredOptions& options);
  toolkit::Error DeleteRef(const ModelRef& model);
  toolkit::Error DeleteManyRef(const IModel* model, const dalven::FilterPtr& filter);

 private:
  bool pooling_ = false;
};

}  // namespace orm::detail
