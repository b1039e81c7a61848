// The dashboard's initiative panel and header counts: the posted filter records and the rules the two
// routes apply, apart from the store (the key-metric refresh, the geography of the metric values, the
// attachment names, the date texts, the initiative conditions). Pure functions; safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "apps/shared/panel_conditions.h"
#include "apps/web-cb/models/access.h"
#include "apps/web-cb/models/scorecard.h"
#include "dalven/filter.h"
#include "toolkit/record.h"
#include "toolkit/time.h"
#include "toolkit/value.h"

namespace webcb::controllers {

// The panel's filter settings as the page posts them (the shared panel switches and the rest); missing
// keys keep the zero value.
struct PanelRequest : appshared::PanelSwitches {
  bool YtdComplete = false;  // carried; not read
  bool Remaining = false;    // carried; not read
  bool Task = false;
  toolkit::List Region;
  toolkit::List Country;
  bool IsBE = false;
  bool IsBP = false;
  std::string SCRegion;
  std::string SCCountry;
  int64_t SCYear = 0;
};
PXQ_RECORD_EMBED(controllers, PanelRequest, (appshared::PanelSwitches),
                 (YtdComplete)(Remaining)(Task)(Region)(Country)(IsBE)(IsBP)(SCRegion)(SCCountry)(SCYear))

// The header's filter settings as the page posts them.
struct HeaderCountRequest {
  bool Low = false;  // carried; not read
  bool Medium = false;
  bool High = false;
  bool CBLead = false;
  bool BankWide = false;
  bool Task = false;  // carried; not read
  std::string FromDate;
  std::string ToDate;
  toolkit::List Region;
  toolkit::List Country;
};
PXQ_RECORD(controllers, HeaderCountRequest, (Low)(Medium)(High)(CBLead)(BankWide)(Task)(FromDate)(ToDate)(Region)(Country))

namespace panel {

// The not-available marker of the metric value rows.
inline constexpr double kMarker = 130895111188.0;

// An RFC 3339 text as an instant; the zero time when it does not parse.
toolkit::Time DateOrZero(const std::string& text);

// The time's UTC digits (year, month, day, hour, minute, second) read as one number; the zero time
// gives 10101000000.
int64_t Stamp(const toolkit::Time& t);

// Year, month and day digits of the time in its own zone ("20240301").
std::string PeriodText(const toolkit::Time& t);

// The conditions on the metric value rows' geography: the user's country when there is one, else the
// scorecard region and country after their defaults ("Region" or empty: "GLOBAL"; "Country" or empty:
// the region).
dalven::Filters MetricGeography(const std::string& userCountry, std::string scRegion, std::string scCountry);

// Refreshes one key metric from its value rows (ordered by period); `rows` null means the read failed.
void RefreshKeyMetric(BusinessMetric& k, const std::vector<BusinessMetricsDataModel>* rows);

// An attachment's shown name: the text after the first "+" up to the next one; unchanged without "+".
std::string ShortAttachmentName(const std::string& stored);

// Whether the rights map holds the right in any of its three scopes.
bool AnyRead(const AccessibilityModel& a);
bool AnyOwned(const AccessibilityModel& a);

// The condition "the person list names the user" over the three people lists of an initiative.
dalven::FilterPtr OwnerCondition(const std::string& fullName);

// The geography condition of a posted list on `field`: "the field holds one of the listed values", or
// with `globalAdmits` also "IsGlobal" true. Non-text entries are left out of the list.
dalven::FilterPtr ListedGeography(const std::string& field, const toolkit::List& values, bool globalAdmits);

// The panel's initiative conditions in their order, for the rights and the session's country.
dalven::Filters InitiativeConditions(const PanelRequest& p, const AccessibilityModel& rights,
                                     const std::string& userCountry, const std::string& fullName);

}  // namespace panel

}  // namespace webcb::controllers
