// The model contract both mapper variants share, written once over the variant's own interface type.
// Each variant declares its own IModel and ModelBase from these (orm/model.h, orm/v1/model.h), so that a
// model belongs to the one variant whose IModel it implements; use those names, not these.
#pragma once

#include <string>

#include "toolkit/error.h"
#include "toolkit/value.h"

namespace orm::detail {

// What the mapper asks of a model. `Self` is the variant's IModel, which derives from this.
template <class Self>
class ModelInterface {
 public:
  virtual ~ModelInterface() = default;
  // Run by Save after the record was written.
  virtual toolkit::Error PostSave() = 0;
  // Run by Save before the record is written (to give a new record its id or to refuse a duplicate).
  virtual toolkit::Error PreSave() = 0;
  // Run by Save when RecordID gives nil; expected to set the id on the model. Its result is not used.
  virtual toolkit::Value PrepareID() = 0;
  // The model's id value; the absent value when it has none.
  virtual toolkit::Value RecordID() = 0;
  // Links the model into its embedded ModelBase and returns it.
  virtual Self* SetM(Self* m) = 0;
  // The collection name; every model supplies its own.
  virtual std::string TableName() const = 0;
};

// The defaults of every IModel operation, for the variant's ModelBase. It has no stored fields; its link
// to the embedding model is an identity, not data: a copy starts unlinked and an assignment keeps the
// target's own link.
template <class IModelT>
class BasicModelBase : public IModelT {
 public:
  BasicModelBase() = default;
  BasicModelBase(const BasicModelBase&) {}
  BasicModelBase& operator=(const BasicModelBase&) { return *this; }
  ~BasicModelBase() override = default;

  toolkit::Error PostSave() override { return {}; }
  toolkit::Error PreSave() override { return {}; }
  toolkit::Value PrepareID() override { return {}; }
  // Nil without a link; otherwise the id that toolkit::Id finds on the linked model (the first of the
  // fields "_id", "ID", "Id", "id", else a field tagged bson:"_id"). The id is found through the record's
  // descriptor, which the typed SetM below (and DataContext::NewModel) records; a model linked only
  // through the untyped SetM has no descriptor to look in and gives nil.
  toolkit::Value RecordID() override;
  IModelT* SetM(IModelT* m) override;
  // The empty text: a model that is stored overrides it with its collection name (ModelBase itself stays
  // a complete type so that records can embed it by value).
  std::string TableName() const override { return {}; }
  // Links a model of a declared record type, keeping its descriptor for RecordID.
  template <class T>
  IModelT* SetM(T* m) {
    IModelT* linked = SetM(static_cast<IModelT*>(m));
    record_ = m ? toolkit::Value(m) : toolkit::Value();
    return linked;
  }
  // The linked model; null until SetM.
  IModelT* LinkedModel() const { return model_; }

 private:
  IModelT* model_ = nullptr;
  toolkit::Value record_;  // a non-owning view of the linked model, for RecordID
};

}  // namespace orm::detail
