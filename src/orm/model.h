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

#include "orm/basic_model.h"
#include "toolkit/record.h"

namespace orm {

// What the mapper asks of a model: PostSave, PreSave, PrepareID, RecordID, SetM and TableName (see
// detail::ModelInterface).
class IModel : public detail::ModelInterface<IModel> {};

// The defaults of every IModel operation but TableName (see detail::BasicModelBase).
class ModelBase : public detail::BasicModelBase<IModel> {};

PXQ_RECORD_NOFIELDS(orm, ModelBase)

}  // namespace orm

extern template class orm::detail::BasicModelBase<orm::IModel>;
