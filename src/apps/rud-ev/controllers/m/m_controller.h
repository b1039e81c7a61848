// MController: the routes under /rud-ev/m/, the masters of the application's database.
//
//   life cycles ("MasterLifeCycle", each with its sub life cycles): the page, the list, the save with
//     its "Dashboard" audit records ("Create Life Cycle" and "Create Sub Life Cycle" for a new one,
//     "Update Life Cycle" and "Update Sub Life Cycle" for a change, written before the record) and the
//     removal ("Delete Life Cycle").
//   business drivers ("MasterBusinessDriver"): the page, a paged and sorted list {Data, Total}, one
//     driver by id (an empty record when none has it), the save and the removal; no audit records.
//   scorecard categories ("BusinessDriverL1"): the page, the list in the scorecard's order, the save of
//     a category's name, description and position (a new one numbered after the stored ones, its code
//     "SC" and that number; its key metrics are kept and changed on the scorecard tab) with its
//     "Dashboard" audit records, and the removal of a category without key metrics (one holding some is
//     refused, so that no metric and none of its figures lose their category).
//   countries ("Region", the country master the roll-ups, uploads, filters and maps read): the page, the
//     list by position, the save of a country with its code (in capitals), region, major region, marker,
//     top mark, position and other name, with "Dashboard" audit records ("Create Region", "Update Region"
//     for the fields that changed, "Delete Region"), and the removal. A code or name of another country
//     is refused; a code or name that metric values, rollout waves or initiatives carry is neither
//     changed nor removed (the refusal says which records use it).
//   tracker segments ("MasterSegment"): the page, the list by name, the save of a name and colour (a new
//     segment's id is the text of a new object id) with "Create Segment" and "Update Segment" audit
//     records, and the removal ("Delete Segment") of a segment no tracker row names.
//   status bounds (`Cond` of the key metrics of "BusinessDriverL1", which publishing colours the months
//     by): the page, the list of every key metric with its four bounds, the save of one metric's bounds
//     ("Update Status Bounds" per changed bound) and their removal ("Delete Status Bounds"); both copy
//     the definitions into the summary business drivers afterwards.
//
// Writes need "RBCONF": Create for a new record, Update for a change, Delete for a removal; a refusal
// answers "Access denied" as a failure ResultInfo and writes nothing. A write answers the empty text when
// done (a removal of an id no record has included) and a failure ResultInfo with the reason otherwise
// (a body without its keys, a store that refused, an update of an id no life cycle has).
//
// The pages run LoadBase (no request line); the data routes run the same session check and keep their
// request line. The master pages' view data is an empty Previlege with the page's title and which
// writes the session holds (CanCreate, CanUpdate, CanDelete), for the buttons it shows.
//
// Threads: one object serves every request at once; it holds nothing but the shared base.
#pragma once

#include <cstdint>

#include "apps/rud-ev/controllers/base/app_controller.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace rudev::controllers {

// The most business drivers one list answer holds (the whole master the pickers read, with room).
inline constexpr int64_t kMaxDriversListed = 1000;

class MController : public AppController {
 public:
  using AppController::AppController;

  // The masters' landing page; view data "".
  toolkit::Value Default(wefta::WebContext& k);

  // ---- life cycles ----
  toolkit::Value LifeCycle(wefta::WebContext& k);
  // ResultInfo whose Data is every life cycle, in the store's order.
  toolkit::Value GetLifeCycleData(wefta::WebContext& k);
  // A LifeCycleModel: an empty Id makes a new life cycle under a new object id.
  toolkit::Value SaveLiveCircle(wefta::WebContext& k);
  // {Id}: removes the life cycle with its sub life cycles.
  toolkit::Value DeleteLiveCircle(wefta::WebContext& k);

  // ---- business drivers ----
  toolkit::Value BusinessDriver(wefta::WebContext& k);
  // {Skip, Take, Sort: [{Field, Dir}]} -> {Data, Total}; "Seq" when no entry names a stored key. A body
  // that is no JSON object of those types (or holds a "$" key) is refused before any read; Take 0 or
  // above kMaxDriversListed gives kMaxDriversListed drivers at most.
  toolkit::Value GetBusinessDriverList(wefta::WebContext& k);
  // {Id} -> the BusinessDriverModel (all fields empty when none has the id).
  toolkit::Value GetBusinessDriver(wefta::WebContext& k);
  // A BusinessDriverModel: an empty Id makes a new driver under a new object id.
  toolkit::Value SaveBusinessDriver(wefta::WebContext& k);
  // {Id}: removes the driver.
  toolkit::Value DeleteBusinessDriver(wefta::WebContext& k);

  // ---- scorecard categories ----
  toolkit::Value Scorecard(wefta::WebContext& k);
  // ResultInfo whose Data is every category in ascending "seq" order, with its key metrics.
  toolkit::Value GetScorecardList(wefta::WebContext& k);
  // {Id (0 or none for a new category), Name, Description, Seq}.
  toolkit::Value SaveScorecard(wefta::WebContext& k);
  // {Id}: removes the category when it holds no key metric.
  toolkit::Value DeleteScorecard(wefta::WebContext& k);

  // ---- countries and regions ----
  toolkit::Value Region(wefta::WebContext& k);
  // ResultInfo whose Data is every "Region" row, ascending by "Idx", then "Country".
  toolkit::Value GetRegionList(wefta::WebContext& k);
  // {Id ("" for a new country), Country, CountryCode, Region, Major_Region, Latitude, Longitude, IsTop,
  // Idx (0: after the stored ones), Alias}.
  toolkit::Value SaveRegion(wefta::WebContext& k);
  // {Id}: removes the country when no record uses its code or name.
  toolkit::Value DeleteRegion(wefta::WebContext& k);

  // ---- tracker segments ----
  toolkit::Value Segment(wefta::WebContext& k);
  // ResultInfo whose Data is every segment, ascending by name.
  toolkit::Value GetSegmentList(wefta::WebContext& k);
  // {Id ("" for a new segment), Name, Color ("#" and six hexadecimal digits)}.
  toolkit::Value SaveSegment(wefta::WebContext& k);
  // {Id}: removes the segment when no tracker row names it.
  toolkit::Value DeleteSegment(wefta::WebContext& k);

  // ---- status bounds of the key metrics ----
  toolkit::Value StatusBounds(wefta::WebContext& k);
  // ResultInfo whose Data is one entry per key metric, in the categories' order: {CategoryId, Category,
  // MetricId, Metric, Type, ValueType, HasBounds, Green, Red, AmberHigh, AmberLow}.
  toolkit::Value GetStatusBoundsList(wefta::WebContext& k);
  // {CategoryId, MetricId, Green, Red, AmberHigh, AmberLow}: the bounds on the better/worse value's scale.
  toolkit::Value SaveStatusBounds(wefta::WebContext& k);
  // {CategoryId, MetricId}: the metric's bounds removed.
  toolkit::Value DeleteStatusBounds(wefta::WebContext& k);

  WEFTA_CONTROLLER(MController, AppController,
                   (Default)(LifeCycle)(GetLifeCycleData)(SaveLiveCircle)(DeleteLiveCircle)(BusinessDriver)
                   (GetBusinessDriverList)(GetBusinessDriver)(SaveBusinessDriver)(DeleteBusinessDriver)
                   (Scorecard)(GetScorecardList)(SaveScorecard)(DeleteScorecard)
                   (Region)(GetRegionList)(SaveRegion)(DeleteRegion)
                   (Segment)(GetSegmentList)(SaveSegment)(DeleteSegment)
                   (StatusBounds)(GetStatusBoundsList)(SaveStatusBounds)(DeleteStatusBounds))
};

}  // namespace rudev::controllers
