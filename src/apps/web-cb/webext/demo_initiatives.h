// The demonstration initiatives web-cb seeds beside its demonstration scorecard on a first start: a
// client life-cycle master with its stages and a few initiatives with milestones and key-metric links
// over the demonstration categories, so that a fresh machine's dashboard shows filled tiles. The
// initiative counter starts after them. Runs once on the initialising thread.
#pragma once

#include <cstdint>

#include "dalven/connection.h"
#include "toolkit/error.h"
#include "toolkit/time.h"

namespace webcb::webext {

// Seeds the life cycles and initiatives of scorecard year `year` around `today`, unless the store
// already holds life cycles or initiatives; the first failed write is returned (what was written before
// it stays).
toolkit::Error SeedDemoInitiatives(const dalven::ConnectionPtr& conn, int64_t year, const toolkit::Time& today);

}  // namespace webcb::webext
