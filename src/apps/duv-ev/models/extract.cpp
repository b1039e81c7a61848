// The record macros of the headers are expanded here (see record_support.h).
#define DUVEV_MODELS_DESCRIBE

#include "apps/duv-ev/models/extract.h"

namespace duvev {

// Gives a new master row its own identity: the fields keep their defaults and Id alone is
// assigned, which is also what RecordID() returns. Two calls yield two rows with different ids, so
// call it once per new row and not for a row that must keep its stored id.
InitiativeMasterGenerateModel NewInitiativeMasterGenerateModel() {
  InitiativeMasterGenerateModel m;
  m.Id = toolkit::ObjectId::New();
  return m;
}

// Works the same way for a country mapping; App, Type, Oldval, Newval and Region start as empty
// strings for the caller to fill.
MasterCountryExcelModel NewMasterCountryExcelModel() {
  MasterCountryExcelModel m;
  m.Id = toolkit::ObjectId::New();
  return m;
}

// The special members and descriptors of the records of extract.h.
DUVEV_MODEL_SPECIALS_DEFAULT(RawCoreExtractModel)
DUVEV_MODEL_SPECIALS_DEFAULT(ImpactedCountryRawModel)
DUVEV_MODEL_SPECIALS_DEFAULT(MilestoneRawModel)
DUVEV_MODEL_SPECIALS_DEFAULT(RiskRawModel)
DUVEV_MODEL_SPECIALS_DEFAULT(RiskNewModel)
DUVEV_MODEL_SPECIALS_DEFAULT(InitiativeMasterGenerateModel)
DUVEV_MODEL_SPECIALS_DEFAULT(MasterCountryExcelModel)
DUVEV_MODEL_SPECIALS_DEFAULT(LogSchedulerModel)
DUVEV_MODEL_SPECIALS_DEFAULT(LogUserViewModel)
DUVEV_RECORD_INSTANCE(RawCoreExtractModel)
DUVEV_RECORD_INSTANCE(ImpactedCountryRawModel)
DUVEV_RECORD_INSTANCE(MilestoneRawModel)
DUVEV_RECORD_INSTANCE(RiskRawModel)
DUVEV_RECORD_INSTANCE(RiskNewModel)
DUVEV_RECORD_INSTANCE(InitiativeMasterGenerateModel)
DUVEV_RECORD_INSTANCE(MasterCountryExcelModel)
DUVEV_RECORD_INSTANCE(LogSchedulerModel)
DUVEV_RECORD_INSTANCE(LogUserViewModel)

}  // namespace duvev
