// The record macros of the headers are expanded here (see record_support.h).
#define DUVEV_MODELS_DESCRIBE

#include "apps/duv-ev/models/initiative.h"

#include "toolkit/text_case.h"

namespace duvev {

// The field macros value-initialise each member, so numbers start at 0 and flags at false.
// BusinessImpactCode therefore starts at 0, the code for "low", until a result of
// BusinessImpactCodeOf is stored in it.
InitiativeModel NewInitiativeModel() {
  InitiativeModel m;
  m.Id = toolkit::ObjectId::New();
  return m;
}

int BusinessImpactCodeOf(const std::string& impact) {
  // Lowering first makes the match ignore case: "HIGH" becomes "high" and gives 2.
  const std::string lower = toolkit::LowerText(impact);
  if (lower == "low") return 0;
  if (lower == "medium") return 1;
  if (lower == "high") return 2;
  // An empty impact ends here too, so in ascending order unrated initiatives follow the high ones.
  return 3;
}

// This shape shares the "Initiative" table name with InitiativeModel, so the fresh id marks a new
// initiative there.
InitiativeExcelCBModel NewInitiativeExcelCBModel() {
  InitiativeExcelCBModel m;
  m.Id = toolkit::ObjectId::New();
  return m;
}

// The special members and descriptors of the records of initiative.h.
DUVEV_MODEL_SPECIALS_DEFAULT(InitiativeModel)
DUVEV_MODEL_SPECIALS_DEFAULT(InitiativeExcelCBModel)
DUVEV_MODEL_SPECIALS_DEFAULT(InitiativeExcelStagingModel)
DUVEV_MODEL_SPECIALS_DEFAULT(InitiativePopUpModel)
DUVEV_MODEL_SPECIALS_DEFAULT(InitiativeExtModel)
DUVEV_MODEL_SPECIALS_DEFAULT(InitiativeMasterLiveModel)
DUVEV_MODEL_SPECIALS_DEFAULT(LogCommentModel)
DUVEV_MODEL_SPECIALS_DEFAULT(InscopeModel)
DUVEV_RECORD_INSTANCE(InitiativeModel)
DUVEV_RECORD_INSTANCE(InitiativeExcelCBModel)
DUVEV_RECORD_INSTANCE(InitiativeExcelStagingModel)
DUVEV_RECORD_INSTANCE(InitiativePopUpModel)
DUVEV_RECORD_INSTANCE(InitiativeExtModel)
DUVEV_RECORD_INSTANCE(InitiativeMasterLiveModel)
DUVEV_RECORD_INSTANCE(LogCommentModel)
DUVEV_RECORD_INSTANCE(InscopeModel)

}  // namespace duvev
