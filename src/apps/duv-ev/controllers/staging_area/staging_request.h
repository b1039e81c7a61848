// The request records of the metric validation routes and the rules they share: the months a request
// covers, list elements read as texts, and the metric filter. Pure functions; safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "apps/duv-ev/models/record_support.h"
#include "apps/shared/global_value.h"
#include "apps/shared/period_range.h"
#include "apps/shared/staging_review.h"
#include "apps/shared/validation_request.h"
#include "toolkit/m.h"
#include "toolkit/record.h"
#include "toolkit/value.h"

namespace duvev::controllers::staging {

// The request records of the validation routes (the applications' shared records).
using appshared::Logs;
using appshared::NotificationParam;
using appshared::StagingAreaParam;

// The period-range rule and the metric filter (the applications' shared rules).
using appshared::MetricPasses;
using appshared::PeriodKey;
using appshared::PeriodRange;
using appshared::PeriodTitle;
using appshared::RangeOf;

// The elements as texts; an element that is not a text gives the empty text.
using appshared::Texts;

// Whether one element is exactly the text "GLOBAL"; other values are passed over (the applications'
// shared rule).
using appshared::checkGlobalValue;

// A flag of a merged rights map: scope "Global", "Region" or "Country", flag "Read", ...; false when
// missing or not a boolean.
using appshared::ScopeFlag;

}  // namespace duvev::controllers::staging
