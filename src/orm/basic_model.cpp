/*
 * Finds a model's id through the record view kept beside its link.
 */
#include "orm/basic_model.h"

#include "orm/model.h"
#include "orm/v1/model.h"
#include "toolkit/compare.h"

namespace orm::detail {

template <class IModelT>
toolkit::Value BasicModelBase<IModelT>::RecordID() {
  if (!model_ || record_.IsAbsent()) return {};
  return toolkit::Id(record_);
}

template <class IModelT>
IModelT* BasicModelBase<IModelT>::SetM(IModelT* m) {
  // Linking another model drops the old view, which would otherwise give RecordID the former
  // model's id.
  if (m != model_) record_ = {};
  model_ = m;
  return m;
}

template class BasicModelBase<orm::IModel>;
template class BasicModelBase<orm::v1::IModel>;

}  // namespace orm::detail
