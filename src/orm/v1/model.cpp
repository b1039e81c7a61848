/*
 * Answers a model's record id from its linked record, which linking a different model clears.
 */
#include "orm/v1/model.h"

#include "toolkit/compare.h"

namespace orm::v1 {

toolkit::Value ModelBase::RecordID() {
  if (!model_ || record_.IsAbsent()) return {};
  return toolkit::Id(record_);
}

IModel* ModelBase::SetM(IModel* m) {
  if (m != model_) record_ = {};
  model_ = m;
  return m;
}

}  // namespace orm::v1
