/*
 * Checks the percentage GetProgress computes for an initiative, from its own dates or from its
 * milestones. The current time is passed in as a fixed instant, so the results don't depend on the
 * day of the run. Small builders turn day offsets from that date into records, which a table of
 * named cases and two separate tests compare with percentages worked out by hand.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/duv-ev/controllers/initiative/progress.h"
#include "apps/duv-ev/models/initiative.h"

namespace {

using duvev::InitiativeModel;
using duvev::Milestone;
using duvev::controllers::initiative::GetProgress;
using toolkit::Time;

// The fixed instant of every case: 15 January 2027, 08:00 UTC.
const Time kNow = Time::Date(2027, 1, 15, 8, 0, 0);

// Midnight UTC of today plus `days`.
Time Day(int days) { return Time::Unix(Time::Date(2027, 1, 15).UnixSec() + int64_t{days} * 86400); }

Milestone Ms(const std::string& name, int startDay, int endDay) {
  Milestone m;
  m.Name = name;
  m.StartDate = Day(startDay);
  m.EndDate = Day(endDay);
  return m;
}

struct ProgressCase {
  const char* what;
  InitiativeModel record;
  double expected;
};

InitiativeModel Dates(int start, int finish, bool complete = false) {
  InitiativeModel m;
  m.StartDate = Day(start);
  m.FinishDate = Day(finish);
  m.SetAsComplete = complete;
  return m;
}

// Takes the record by value, so the dates given stay as the fallback the unnamed milestones need.
InitiativeModel WithMilestones(InitiativeModel m, std::vector<Milestone> ms) {
  m.Milestones = ms;
  return m;
}

TEST(InitiativeProgress, FollowsTheDateAndMilestoneMethods) {
  InitiativeModel noStart;
  noStart.FinishDate = Day(20);
  Milestone undated;
  undated.Name = "undated";
  InitiativeModel noFinish;
  noFinish.StartDate = Day(-10);
  InitiativeModel noFinishComplete = noFinish;
  noFinishComplete.SetAsComplete = true;
  // For 62.5 the milestones weigh 10 and 30 of 40 days: the ended one gives 10/40, the other is 15
  // of 30 days in and gives 30/40 * 1/2, so 0.25 + 0.375. A start still ahead gives a negative
  // value, -5 of 10 days. 19999 of 20000 days is 99.995 and becomes 100.
  const std::vector<ProgressCase> cases = {
      {"10 of 30 days", Dates(-10, 20), 100.0 * 10 / 30},
      {"finish on today's date", Dates(-10, 0), 100},
      {"set as complete, future finish", Dates(-10, 20, true), 100},
      {"start and finish on one future day", Dates(3, 3), 0},
      {"start 5 days ahead, finish 15 ahead", Dates(5, 15), -50},
      {"named milestones of 10 and 30 days", WithMilestones(Dates(0, 1), {Ms("a", -40, -30), Ms("b", -15, 15)}), 62.5},
      {"only unnamed milestones use the dates",
       WithMilestones(Dates(-10, 20), {Ms("", -40, -30), Ms("", -15, 15)}), 100.0 * 10 / 30},
      {"unnamed milestones still weigh", WithMilestones(Dates(0, 1), {Ms("", -40, -30), Ms("b", -15, 15)}), 62.5},
      {"99.995 becomes 100", Dates(-19999, 1), 100},
      {"99.98 stays", Dates(-4999, 1), 99.98},
      {"milestone days sum to 0", WithMilestones(Dates(-10, 20), {Ms("a", 4, 4), undated}), 0},
      {"no start date, future finish", noStart, 100},
      // No finish date: not finished (the zero time is no date that has passed).
      {"no dates at all", InitiativeModel(), 0},
      {"a start date, no finish date", noFinish, 0},
      {"no finish date, set as complete", noFinishComplete, 100},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(GetProgress(c.record, kNow), c.expected, 1e-9) << c.what;
  }
}

TEST(InitiativeProgress, KeepsTheUnroundedFraction) {
  // Compares doubles exactly, so the order of the operations in the expected value matters to the
  // last bit.
  EXPECT_EQ(GetProgress(Dates(-10, 20), kNow), 100.0 * 10.0 / 30.0);
  EXPECT_NE(GetProgress(Dates(-10, 20), kNow), 33.33);
}

TEST(InitiativeProgress, AnEndedMilestoneCountsWholeWhateverItsFlag) {
  // Ended yesterday, not marked completed: full weight; the second has not started (e < 0 counts).
  Milestone done = Ms("a", -10, -1);
  done.Completed = false;
  InitiativeModel m = WithMilestones(Dates(0, 1), {done, Ms("b", 1, 10)});
  // T = 9 + 9; p = 9/18 + 9/18 * (-1/9).
  EXPECT_NEAR(GetProgress(m, kNow), 100 * (0.5 - 0.5 / 9), 1e-9);
}

}  // namespace
