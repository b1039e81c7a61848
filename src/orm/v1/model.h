// Models of the object mapper's second variant (orm/v1/data_context.h): the same contract as orm/model.h,
// with types of its own; a model belongs to the variant whose IModel it implements.
//
// A model is a plain record struct that derives from orm::v1::ModelBase, names its collection by overriding
// TableName and is declared once with the record macro, listing ModelBase as its embedded record:
//
//   namespace acme {
//   struct Region : orm::v1::ModelBase {
//     std::string ID;
//     std::string Name;
//     std::string TableName() const override { return "Region"; }
//     toolkit::Value RecordID() override { return ID; }
//   };
//   PXQ_RECORD_EMBED(acme, Region, (orm::v1::ModelBase), (ID, R"(json:"_id" bson:"_id")")(Name))
//   }
//
// ModelBase, its defaults and its link behave as those of orm/model.h.
//
// A model is used by one thread at a time; the hooks run on the thread that calls DataContext::Save.
#pragma once

#include "orm/basic_model.h"
#include "toolkit/record.h"

namespace orm::v1 {

// What the mapper asks of a model: PostSave, PreSave, PrepareID, RecordID, SetM and TableName (see
// orm::detail::ModelInterface).
class IModel : public orm::detail::ModelInterface<IModel> {};

// The defaults of every IModel operation but TableName (see orm::detail::BasicModelBase).
class ModelBase : public orm::detail::BasicModelBase<IModel> {};

PXQ_RECORD_NOFIELDS(v1, ModelBase)

}  // namespace orm::v1

extern template class orm::detail::BasicModelBase<orm::v1::IModel>;
