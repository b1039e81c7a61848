// The request records of the metric validation routes and the rules they share: the months a request
// covers, list elements read as texts, and the metric filter. Pure functions; safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "apps/duv-ev/models/record_support.h"
#include "apps/shared/global_value.h"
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

// The data year and the months of a request; empty when First > Last.
struct PeriodRange {
  int Year = 1;
  int First = 1;
  int Last = 12;
  bool Empty() const { return First > Last; }
};

// The range of `to` and `from` (six year-month digits each) with `scYear` when both are empty; a text
// that is not valid year-month digits reads as January of the year 1.
PeriodRange RangeOf(const std::string& to, const std::string& from, int64_t scYear);

// The elements as texts; an element that is not a text gives the empty text.
std::vector<std::string> Texts(const toolkit::List& values);

// Whether one element is exactly the text "GLOBAL"; other values are passed over (the applications'
// shared rule).
using appshared::checkGlobalValue;

// The metric filter: `bmid` empty or equal to the metric's id, and `search` empty, or `bmid` given, or
// the lower-cased heading containing the lower-cased search text.
bool MetricPasses(const std::string& id, const std::string& heading, const std::string& bmid,
                  const std::string& search);

// "Mar2018" and "Mar-2018".
std::string PeriodKey(int year, int month);
std::string PeriodTitle(int year, int month);

// A flag of a merged rights map: scope "Global", "Region" or "Country", flag "Read", ...; false when
// missing or not a boolean.
bool ScopeFlag(const toolkit::M& rights, const char* scope, const char* flag);

}  // namespace duvev::controllers::staging
