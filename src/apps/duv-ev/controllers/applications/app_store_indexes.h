// The secondary indexes of a hosted application's own collections (its initiatives, the milestone
// values of the adoption pages, its metric data and the yearly scorecard tables): the fields the
// initiative reads, the adoption pages and the scorecard grid filter and sort on most. They are
// ensured at start for every stored application and whenever an application's tables are set up.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "apps/shared/store_indexes.h"
#include "dalven/connection.h"

namespace duvev {
struct ApplicationModel;
}

namespace duvev::controllers {

class BaseController;

// The most years of yearly tables an application's period gets indexes for; a longer period (only a
// damaged record has one) gets them for its first years only.
constexpr int64_t kMaxIndexedYears = 50;

// The index list of the application appID with the yearly tables of yearFrom..yearTo.
std::vector<appshared::StoreIndex> HostedAppStoreIndexes(const BaseController& base, const std::string& appID,
                                                         int64_t yearFrom, int64_t yearTo);

// Ensures the list of app on conn (a connection to the applications' database); a failure is logged and
// reported, the other indexes are still made.
toolkit::Error EnsureHostedAppIndexes(const BaseController& base, const dalven::ConnectionPtr& conn,
                                      const ApplicationModel& app);

// The same for every application stored in "ss_application"; the first failure is reported after all
// were tried (each is logged).
toolkit::Error EnsureAllHostedAppIndexes(const BaseController& base, const dalven::ConnectionPtr& conn);

}  // namespace duvev::controllers
