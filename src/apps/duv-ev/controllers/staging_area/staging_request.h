// The request records of the metric validation routes and the rules they share: the months a request
// covers, list elements read as texts, and the metric filter. Pure functions; safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "apps/duv-ev/models/record_support.h"
#include "apps/shared/global_value.h"
#include "apps/shared/period_range.h"
#include "toolkit/m.h"
#include "toolkit/record.h"
#include "toolkit/value.h"

namespace duvev::controllers::staging {

// One change the user made on the page.
struct Logs {
  std::string NewValue;
  std::string OldValue;
  std::string Whatchanged;
};
PXQ_RECORD(controllers, Logs, (NewValue)(OldValue)(Whatchanged))

// The body of every data route but the notice marking. Country and Region take any JSON elements
// (see Texts); Year is set by the routes from the period range.
struct StagingAreaParam {
  int64_t Year = 0;
  std::string To;
  std::string From;
  std::string BMID;
  toolkit::List Country;
  toolkit::List Region;
  std::string Search;
  std::vector<toolkit::M> BMList;
  std::vector<Logs> LogAction;
  int64_t SCYear = 0;
  std::string OptionValue;
  std::string Key;
};
PXQ_RECORD(controllers, StagingAreaParam,
           (Year)(To)(From)(BMID)(Country)(Region)(Search)(BMList)(LogAction)(SCYear)(OptionValue)(Key))

// The body of UpdateNotification.
struct NotificationParam {
  std::string BMId;
  std::string Type;
  std::string Key;
};
PXQ_RECORD(controllers, NotificationParam, (BMId)(Type)(Key))

// The period-range rule and the metric filter (the applications' shared rules).
using appshared::MetricPasses;
using appshared::PeriodKey;
using appshared::PeriodRange;
using appshared::PeriodTitle;
using appshared::RangeOf;

// The elements as texts; an element that is not a text gives the empty text.
std::vector<std::string> Texts(const toolkit::List& values);

// Whether one element is exactly the text "GLOBAL"; other values are passed over (the applications'
// shared rule).
using appshared::checkGlobalValue;

// A flag of a merged rights map: scope "Global", "Region" or "Country", flag "Read", ...; false when
// missing or not a boolean.
bool ScopeFlag(const toolkit::M& rights, const char* scope, const char* flag);

}  // namespace duvev::controllers::staging
