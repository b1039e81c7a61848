// The demonstration data web-cb seeds on its first start over an empty store, so that a fresh machine
// shows a working scorecard: a region master of three major regions with two countries each, one
// scorecard year with three categories and five key metrics (in the year's collection and in the
// category master), a summary-driver tree with its driver master, the key-metric counter, and published
// value rows of every month of the year so far for the whole bank, each major region and each country.
// Runs once on the initialising thread; nothing is written when the store already holds a region
// master or categories of the year.
#pragma once

#include <cstdint>

#include "dalven/connection.h"
#include "toolkit/error.h"
#include "toolkit/m.h"

namespace webcb::webext {

// Seeds the demonstration data of scorecard year `year`, with value rows for January to `lastMonth`
// (1 to 12); `created` tells whether anything was written. The first failed write is returned (what
// was written before it stays).
toolkit::Error SeedDemoData(const dalven::ConnectionPtr& conn, int64_t year, int lastMonth, bool* created = nullptr);

// The registration's call: seeds the current calendar year, its months up to the current one, unless
// the setting "demoData" is false; a failure is logged and the start goes on.
void SeedDemoDataOnFirstStart(const dalven::ConnectionPtr& conn, const toolkit::M& config);

}  // namespace webcb::webext
