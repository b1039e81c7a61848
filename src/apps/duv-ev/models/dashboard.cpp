// The record macros of the headers are expanded here (see record_support.h).
#define DUVEV_MODELS_DESCRIBE

#include "apps/duv-ev/models/dashboard.h"

namespace duvev {

FiltersModel NewFiltersModel() {
  FiltersModel m;
  m.ID = toolkit::ObjectId::New();
  return m;
}

// The special members and descriptors of the records of dashboard.h.
DUVEV_MODEL_SPECIALS_DEFAULT(FiltersModel)
DUVEV_MODEL_SPECIALS_DEFAULT(ImageDashboardModel)
DUVEV_RECORD_INSTANCE(ImpactList)
DUVEV_RECORD_INSTANCE(DisplayProgressList)
DUVEV_RECORD_INSTANCE(FiltersModel)
DUVEV_RECORD_INSTANCE(ImageDashboardModel)
DUVEV_RECORD_INSTANCE(UISummaryInitiative_Sources)
DUVEV_RECORD_INSTANCE(UISummaryInitiative)

}  // namespace duvev
