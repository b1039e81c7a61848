// The progress the overview's driver analysis filters by: the shared exact progress rule (fractional
// days between instants, unclamped). Pure; thread-safe.
#pragma once

#include "apps/shared/initiative_progress.h"

namespace duvev::controllers::overview {

inline double AnalysisProgress(const toolkit::M& o, const toolkit::Time& now) {
  return appshared::initiative::ExactProgress(o, now);
}

}  // namespace duvev::controllers::overview
