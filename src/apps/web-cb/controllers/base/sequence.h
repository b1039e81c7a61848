// Named id counters of web-cb: one "Sequence" row per counter in the application's database, advanced
// by one atomic increment in the store, so two requests (or two processes) never get the same number.
// The application creates no counter rows. Safe from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "orm/data_context.h"
#include "toolkit/error.h"

namespace webcb::controllers {

// The answer of a counter that cannot be advanced.
inline constexpr int64_t kNoSequenceNumber = -9999;

// Adds one to the last number of the counter `collName` and gives the new number; kNoSequenceNumber and
// the error when the counter has no row ("Not found"), the store fails or the row holds no number.
std::pair<int64_t, toolkit::Error> NextIdSeq(const std::shared_ptr<orm::DataContext>& ctx, const std::string& collName);

}  // namespace webcb::controllers
