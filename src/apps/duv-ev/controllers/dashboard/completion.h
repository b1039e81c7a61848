// The summary's completion rule is the dashboards' shared one; duv-ev's code names it here.
#pragma once

#include "apps/shared/dashboard_completion.h"

namespace duvev::controllers::dashboard {

using appshared::SummaryCompleted;
using appshared::SummaryProgress;

}  // namespace duvev::controllers::dashboard
