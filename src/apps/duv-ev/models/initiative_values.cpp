// The record macros of the headers are expanded here (see record_support.h).
#define DUVEV_MODELS_DESCRIBE

#include "apps/duv-ev/models/initiative_values.h"

namespace duvev {

// The special members and descriptors of the records of initiative_values.h.
DUVEV_RECORD_INSTANCE(Milestone)
DUVEV_RECORD_INSTANCE(MilestoneExcel)
DUVEV_RECORD_INSTANCE(KeyMetric)
DUVEV_RECORD_INSTANCE(RiskIssue)
DUVEV_RECORD_INSTANCE(Comment)
DUVEV_RECORD_INSTANCE(Attachment)
DUVEV_RECORD_INSTANCE(AnualizedAttribute)

}  // namespace duvev
