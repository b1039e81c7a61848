// The achievement of a year-to-date actual against its budget, in per cent (100 = on budget): the
// scorecard's to-target rule (scorecard/scorecard_cells.h), with what differs between its readers passed
// in. Pure; safe from any thread.
#pragma once

#include "apps/duv-ev/controllers/scorecard/scorecard_cells.h"

namespace duvev::controllers {

struct AchievementFigures {
  double Actual = 0;
  double Budget = 0;
  int ValueType = 0;          // not 0: higher is better
  bool NotAvailable = false;  // a flag of the row marks the actual or the budget as not available
  bool RoundSix = false;      // read the figures rounded to six decimals first
};

// Not available (0, flagged) when the row says so; otherwise the to-target rule of the figures.
scorecard::ToTarget AchievementOf(const AchievementFigures& f);

}  // namespace duvev::controllers
