// Named id counters of the business applications: one row per counter in a collection of the
// application's database ("Sequence" by default), advanced by one atomic find-and-modify with "$inc" on
// "lastnumber", so two requests (or two processes on one store) never get the same number and a number
// is answered only once its increment is stored. Nothing here creates a counter row. Safe from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "orm/data_context.h"
#include "toolkit/error.h"

namespace appshared {

// The answer of a counter that cannot be advanced.
inline constexpr int64_t kNoSequenceNumber = -9999;

// Adds one to the last number of the counter `collName` (its row's "collname") in `table` and gives the
// new number; kNoSequenceNumber and the error when the counter has no row ("Not found"), the store fails
// or the row holds no number.
std::pair<int64_t, toolkit::Error> NextIdSeq(const std::shared_ptr<orm::DataContext>& ctx, const std::string& collName,
                                             const std::string& table = "Sequence");

}  // namespace appshared
