// The record macros of the headers are expanded here (see record_support.h).
#define DUVEV_MODELS_DESCRIBE

#include "apps/duv-ev/models/masters.h"

namespace duvev {

// Makes blank master records that already carry an identity: each function default-constructs the
// model, gives its id member a fresh object id and returns the record by value. Nothing is stored
// here; the caller fills in the fields and saves. Four masters have such a function, and a record
// of another master keeps its default-constructed id until the caller assigns one.
RegionModel NewRegion() {
  RegionModel m;
  m.Id = toolkit::ObjectId::New();
  return m;
}

// No user or time is stamped here, so Created_By, Created_Date and the matching update fields stay
// at their defaults until the caller sets them.
InitiativeOwnerModel NewInitiativeOwner() {
  InitiativeOwnerModel m;
  m.Id = toolkit::ObjectId::New();
  return m;
}

PXQSponsorModel NewPXQSponsor() {
  PXQSponsorModel m;
  m.Id = toolkit::ObjectId::New();
  return m;
}

// Enable stays false, so a caller that wants the row enabled must set it.
GeographyModel NewGeography() {
  GeographyModel m;
  m.ID = toolkit::ObjectId::New();
  return m;
}

// The special members and descriptors of the records of masters.h.
DUVEV_MODEL_SPECIALS_DEFAULT(RegionModel)
DUVEV_MODEL_SPECIALS_DEFAULT(ApiLifeCycleModel)
DUVEV_MODEL_SPECIALS_DEFAULT(InitiativeCategoryModel)
DUVEV_MODEL_SPECIALS_DEFAULT(SegmentModel)
DUVEV_MODEL_SPECIALS_DEFAULT(ProductAssignmentModel)
DUVEV_MODEL_SPECIALS_DEFAULT(FunctionsModel)
DUVEV_MODEL_SPECIALS_DEFAULT(ConductThemeModel)
DUVEV_MODEL_SPECIALS_DEFAULT(RiskSubtypeModel)
DUVEV_MODEL_SPECIALS_DEFAULT(PrincipleRiskModel)
DUVEV_MODEL_SPECIALS_DEFAULT(InitiativeTagsModel)
DUVEV_MODEL_SPECIALS_DEFAULT(InitiativeOwnerModel)
DUVEV_MODEL_SPECIALS_DEFAULT(PXQSponsorModel)
DUVEV_MODEL_SPECIALS_DEFAULT(GeographyModel)
DUVEV_RECORD_INSTANCE(RegionModel)
DUVEV_RECORD_INSTANCE(ApiSubLifeCycleModel)
DUVEV_RECORD_INSTANCE(ApiLifeCycleModel)
DUVEV_RECORD_INSTANCE(InitiativeSubCategoryModel)
DUVEV_RECORD_INSTANCE(InitiativeCategoryModel)
DUVEV_RECORD_INSTANCE(SubSegmentModel)
DUVEV_RECORD_INSTANCE(SegmentModel)
DUVEV_RECORD_INSTANCE(ProductAssignmentModel)
DUVEV_RECORD_INSTANCE(FunctionsModel)
DUVEV_RECORD_INSTANCE(ConductSubtypeModel)
DUVEV_RECORD_INSTANCE(ConductThemeModel)
DUVEV_RECORD_INSTANCE(RiskSubtypeModel)
DUVEV_RECORD_INSTANCE(PrincipleRiskModel)
DUVEV_RECORD_INSTANCE(InitiativeTagsModel)
DUVEV_RECORD_INSTANCE(InitiativeOwnerModel)
DUVEV_RECORD_INSTANCE(PXQSponsorModel)
DUVEV_RECORD_INSTANCE(GeographyModel)

}  // namespace duvev
