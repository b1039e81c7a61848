/*
 * Writes a life-cycle master and a handful of sample initiatives, then sets the initiative counter
 * to the last number used. The tables below hold dates as day offsets, which SeedDemoInitiatives
 * turns into real dates around the day it is given, so the sample looks current whenever it is
 * seeded. Links between records are plain ids: stages point into the life cycles here, while
 * categories, drivers and metrics point into the scorecard seeded by demo_data.cpp, which is why
 * that seeding runs first.
 */
#include "apps/web-cb/webext/demo_initiatives.h"
#include "apps/web-cb/webext/demo_store.h"

#include <string>
#include <vector>

#include "apps/shared/store_reads.h"
#include "apps/web-cb/models/initiative.h"
#include "apps/web-cb/models/masters.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"

namespace webcb::webext {

namespace {

using toolkit::M;
using toolkit::Time;
using toolkit::Value;

struct DemoStage {
  const char* id;
  const char* name;
};
struct DemoLifeCycle {
  const char* id;
  const char* name;
  std::vector<DemoStage> stages;
};
// Built once and shared. The order gives the life cycles their Seq, and the ids are what the
// initiatives' lifeCycle and stage refer to.
const std::vector<DemoLifeCycle>& LifeCycles() {
  static const std::vector<DemoLifeCycle> list = {
      {"LC1", "Prospect and onboard", {{"LC1-1", "Prospecting"}, {"LC1-2", "Onboarding"}}},
      {"LC2", "Serve and grow", {{"LC2-1", "Cross-sell"}, {"LC2-2", "Pricing"}}},
      {"LC3", "Retain", {{"LC3-1", "Service recovery"}}},
  };
  return list;
}

struct DemoMilestone {
  const char* name;
  int startDays, endDays;  // around today
};
// The ids are not checked when stored: `stage` has to belong to `lifeCycle`, and `category`,
// `driver` and `metrics` have to exist in the demonstration scorecard.
struct DemoInitiative {
  const char* name;
  const char* lifeCycle;
  const char* stage;
  const char* category;
  const char* driver;
  const char* type;
  std::vector<const char*> metrics;
  // Days from today, negative for the past.
  int startDays, finishDays;
  bool complete;
  std::vector<DemoMilestone> milestones;
};
// The offsets cover different states: the pricing review ended 20 days ago without being complete,
// the recovery desk is complete, and the other three run past today. The cross-sell initiative has
// no milestones.
const std::vector<DemoInitiative>& Initiatives() {
  static const std::vector<DemoInitiative> list = {
      {"Digital onboarding for mid-market clients", "LC1", "LC1-2", "SC2", "BD2", "CBLED", {"BM3", "BM4"}, -120, 150,
       false, {{"Design", -120, -60}, {"Pilot in Singapore", -59, 30}, {"Roll-out", 31, 150}}},
      {"Trade finance pricing review", "LC2", "LC2-2", "SC1", "BD1", "BANKWIDE", {"BM1", "BM2"}, -200, -20, false,
       {{"Analysis", -200, -120}, {"New price lists", -119, -20}}},
      {"Cash management cross-sell", "LC2", "LC2-1", "SC1", "BD1", "CBLED", {"BM1"}, -30, 240, false, {}},
      {"Branch service recovery desk", "LC3", "LC3-1", "SC2", "BD2", "CBLED", {"BM3"}, -300, -90, true,
       {{"Desk opened", -300, -200}}},
      {"Shared operations centre", "LC1", "LC1-1", "SC3", "BD3", "BANKWIDE", {"BM5"}, -60, 365, false,
       {{"Site chosen", -60, -10}, {"First processes moved", -9, 120}, {"Full operation", 121, 365}}},
  };
  return list;
}

// Moves by calendar days across month ends: -20 from 10 March lands on 18 February in a year
// without a leap day.
Time DaysFrom(const Time& today, int days) { return today.AddDate(0, 0, days); }

using demo::IsEmpty;
using demo::Store;
using demo::StoreDoc;

}  // namespace

toolkit::Error SeedDemoInitiatives(const dalven::ConnectionPtr& conn, int64_t year, const Time& today) {
  if (!conn) return toolkit::Error("No connection");
  // Both collections must be empty; if either holds something, nothing is written, the counter is
  // left alone and the call succeeds.
  if (!IsEmpty(conn, "MasterLifeCycle") || !IsEmpty(conn, "Initiative")) return {};

  int64_t seq = 0;
  for (const DemoLifeCycle& d : LifeCycles()) {
    LifeCycleModel lc;
    lc.Id = toolkit::ObjectId::New();
    lc.LifeCycleId = d.id;
    lc.Name = d.name;
    lc.Seq = ++seq;
    lc.SubLC = toolkit::NullableList<SubLifeCycleModel>::Empty();
    for (const DemoStage& s : d.stages) {
      SubLifeCycleModel sub;
      sub.Id = s.id;
      sub.Name = s.name;
      lc.SubLC.push_back(sub);
    }
    if (auto err = Store(conn, "MasterLifeCycle", lc)) return err;
  }

  int64_t number = 0;
  for (const DemoInitiative& d : Initiatives()) {
    InitiativeModel r = NewInitiativeModel();
    // Numbers run from "1" to "5" and are stored as text; `number` keeps the last one for the
    // counter below.
    r.InitiativeID = std::to_string(++number);
    r.ProjectName = d.name;
    r.ProjectDescription = std::string(d.name) + " (demonstration)";
    r.LifeCycleId = d.lifeCycle;
    r.SubLifeCycleId = d.stage;
    r.SCCategory = d.category;
    r.BusinessDriverId = d.driver;
    r.BusinessDriverImpact = "High";
    r.Type = d.type;
    // Derived from the type, so the flag and the type cannot disagree.
    r.CBLedInitiatives = std::string(d.type) == "CBLED";
    r.InitiativeType = "KeyEnablers";
    r.StartDate = DaysFrom(today, d.startDays);
    r.FinishDate = DaysFrom(today, d.finishDays);
    r.SetAsComplete = d.complete;
    // The completion date is the planned finish, 90 days ago for the recovery desk; open
    // initiatives keep what NewInitiativeModel gave them.
    if (d.complete) r.CompletedDate = DaysFrom(today, d.finishDays);
    r.ProjectManager = toolkit::NullableList<std::string>::Empty();
    r.ProjectManager.push_back("Demo Manager");
    r.AccountableExecutive = toolkit::NullableList<std::string>::Empty();
    r.AccountableExecutive.push_back("Demo Executive");
    r.KeyMetrics = toolkit::NullableList<KeyMetric>::Empty();
    for (const char* m : d.metrics) {
      KeyMetric km;
      km.BMId = m;
      km.DirectIndirect = 1;
      // Ties the link to the scorecard year whose metrics were seeded.
      km.SCYear = year;
      r.KeyMetrics.push_back(km);
    }
    // Set even when no milestone follows, so such an initiative is stored with an empty list.
    r.Milestones = toolkit::NullableList<Milestone>::Empty();
    // Restarts for each initiative, so its milestones count from 1.
    int64_t mseq = 0;
    for (const DemoMilestone& dm : d.milestones) {
      Milestone m;
      m.Name = dm.name;
      m.StartDate = DaysFrom(today, dm.startDays);
      m.EndDate = DaysFrom(today, dm.endDays);
      m.Seq = ++mseq;
      r.Milestones.push_back(m);
    }
    if (auto err = Store(conn, "Initiative", r)) return err;
  }

  // New initiatives are numbered after the demonstration's.
  auto [counter, cerr] = appshared::ReadFirst(conn, "Sequence", {dalven::Eq("collname", "initiative")});
  // SeedCounters may have stored this counter already; it is then updated in place, so no second
  // record for "initiative" is added.
  if (!cerr && !counter.IsNil()) {
    auto q = conn->NewQuery()->From("Sequence")->Where(dalven::Eq("collname", "initiative"))->Update();
    // Sets the last number to 5 whatever it was before; the update's own error becomes the result.
    toolkit::Error err = q->Exec(M{{"data", Value(M{{"lastnumber", Value(number)}})}});
    q->Close();
    return err;
  }
  // With no counter found, one is created, unlocked and already at 5.
  return StoreDoc(conn, "Sequence", M{{"_id", Value(toolkit::ObjectId::New())},
                                      {"collname", "initiative"},
                                      {"lastnumber", Value(number)},
                                      {"locked", false}});
}

}  // namespace webcb::webext
