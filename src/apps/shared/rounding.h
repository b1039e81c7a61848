// Rounding of the business applications' figures, in double arithmetic. Pure functions; safe from any
// thread.
#pragma once

namespace appshared {

// The largest whole number not above f + 0.5 (2.5 gives 3, -2.5 gives -2, 2.4999 gives 2).
double Round(double f);
// Round of f * 10^places, divided by 10^places (2.675 with 2 places gives 2.68; 1.005 gives 1, since
// 1.005 * 100 is a little below 100.5).
double RoundPlus(double f, int places);

}  // namespace appshared
