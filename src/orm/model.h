// Models of the object mapper: records stored through a DataContext (orm/data_context.h).
//
// A model is a plain record struct that derives from orm::ModelBase, names its collection by overriding
// TableName and is declared once with the record macro, listing ModelBase as its embedded record:
//
//   namespace acme {
//   struct Region : orm::ModelBase {
//     std::string ID;
//     std::string Name;
//     std::string TableName() const override { return "Region"; }
//     toolkit::Value RecordID() override { return ID; }
//   };
//   PXQ_RECORD_EMBED(acme, Region, (orm::ModelBase), (ID, R"(json:"_id" bson:"_id")")(Name))
//   }
//
// ModelBase gives the defaults of every IModel operation; each model overrides TableName. It has no stored
// fields, so neither the stored record nor the model's JSON form carries it. Its link to the embedding
// model is an identity, not data: copying a model never copies the link (a copy starts unlinked, an
// assignment keeps the target's own link).
//
// A model is used by one thread at a time; the hooks run on the thread that calls DataContext::Save.
#pragma once

#include <string>

#include "toolkit/error.h"
#include "toolkit/record.h"
#include "toolkit/value.h"

namespace orm {

// What the mapper asks of a model.
class IModel {
 public:
  virtual ~IModel() = default;
  // Run by Save after the record was written.
  virtual toolkit::Error PostSave() = 0;
  // Run by Save before the record is written (to give a new record its id or to refuse a duplicate).
  virtual toolkit::Error PreSave() = 0;
  // Run by Save when RecordID gives nil; expected to set the id on the model. Its result is not used.
  virtual toolkit::Value PrepareID() = 0;
  // The model's id value; the absent value when it has none.
  virtual toolkit::Value RecordID() = 0;
  // Links the model into its embedded ModelBase and returns it.
  virtual IModel* SetM(IModel* m) = 0;
  // The collection name; every model supplies its own.
  virtual std::string TableName() const = 0;
};

class ModelBase : public IModel {
 public:
  ModelBase() = default;
  ModelBase(const ModelBase&) {}
  ModelBase& operator=(const ModelBase&) { return *this; }
  ~ModelBase() override = default;

  toolkit::Error PostSave() override { return {}; }
  toolkit::Error PreSave() override { return {}; }
  toolkit::Value PrepareID() override { return {}; }
  // Nil without a link; otherwise the id that toolkit::Id finds on the linked model (the first of the
  // fields "_id", "ID", "Id", "id", else a field tagged bson:"_id"). The id is found through the record's
  // descriptor, which the typed SetM below (and DataContext::NewModel) records; a model linked only
  // through the untyped SetM has no descriptor to look in and gives nil.
  toolkit::Value RecordID() override;
  IModel* SetM(IModel* m) override;
  // The empty text: a model that is stored overrides it with its collection name (ModelBase itself stays
  // a complete type so that records can embed it by value).
  std::string TableName() const override { return {}; }
  // Links a model of a declared record type, keeping its descriptor for RecordID.
  template <class T>
  IModel* SetM(T* m) {
    IModel* linked = SetM(static_cast<IModel*>(m));
    record_ = m ? toolkit::Value(m) : toolkit::Value();
    return linked;
  }
  // The linked model; null until SetM.
  IModel* LinkedModel() const { return model_; }

 private:
  IModel* model_ = nullptr;
  toolkit::Value record_;  // a non-owning view of the linked model, for RecordID
};

PXQ_RECORD_NOFIELDS(orm, ModelBase)

}  // namespace orm
