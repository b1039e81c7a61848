// The record macros of the headers are expanded here (see record_support.h).
#define DUVEV_MODELS_DESCRIBE

#include "apps/duv-ev/models/app_setup_requests.h"

namespace duvev {

DUVEV_RECORD_INSTANCE(ApplicationSaveRequest)
DUVEV_RECORD_INSTANCE(PageListRequest)

}  // namespace duvev
