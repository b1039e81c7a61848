// The initiative panel of the dashboard: what the filter step hands on to a route (the decoded payload,
// the open connection, the user's rights and geography, the three condition lists), and the steps a
// panel route shares: grouping the read initiatives into grid cells with their counts, and filling one
// grid row (setPanelDataSource). The joined panel of generated initiatives uses the same steps.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "apps/duv-ev/controllers/dashboard/answer_json.h"
#include "apps/duv-ev/controllers/dashboard/initiative_cards.h"
#include "apps/duv-ev/controllers/dashboard/initiative_filter.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/duv-ev/models/dashboard.h"
#include "apps/duv-ev/models/initiative.h"
#include "apps/duv-ev/models/masters.h"
#include "toolkit/m.h"
#include "toolkit/record.h"
#include "toolkit/value.h"

namespace duvev::controllers {

// What the dashboard's initiative filter step hands on (DashboardController::initiativeFilter). The
// connection is closed when the step record goes.
struct InitiativeFilterStep {
  PanelRequest parm;                // after the defaults (and the search text in lower case); the
                                    // pillar choice only for the joined panel's request
  dalven::ConnectionPtr conn;
  ConnectionCloser closer;
  toolkit::M InitiativeAccess = toolkit::M::Nil();
  AccessibilityModel Initiative;
  std::string UserRegion;
  std::string UserCountry;
  std::string Key;                  // the request's page key
  std::string appID;
  bool applicationFound = false;    // whether "ss_application" holds the application
  std::vector<std::string> FiveShiftValues;  // of its "CF43" entry
  InitiativeFilterLists lists;
  toolkit::Value Answer;            // the answer when the step ended the request
};

// The grid's cards stay in the lists they were read (or made) into: a cell holds views of them
// (toolkit::Value::View of a PanelCard, keeping its list alive), never copies.
//
// Cell key → the cards of the cell, in the order they were added.
using PanelPool = std::map<std::string, toolkit::List>;

// One cell of a grid row: a life-cycle stage and its cards. Written to JSON as UISummaryInitiative_Sources
// (the same keys in the same order), from the views.
struct PanelGridCell {
  std::string Id;
  std::string Idx;
  std::string Name;
  int Seq = 0;
  NullableList<toolkit::Value> Initiatives;
};
PXQ_RECORD(controllers, PanelGridCell, (Id)(Idx)(Name)(Seq)(Initiatives))

// One grid row: "All", or a scorecard category's idx, with its cells. Written to JSON as
// UISummaryInitiative.
struct PanelGridRow {
  std::string Id;
  NullableList<PanelGridCell> Sources;
};
PXQ_RECORD(controllers, PanelGridRow, (Id)(Sources))

// The grid's cells and counts of the read initiatives (in read order). Only the keys of the payload's
// Type and Impact are counted (an initiative of another type or impact is not); one card per dist_key
// (cell, InitiativeID and business impact), the first in read order. Every read initiative gets IsTask
// false; the cells hold views into `initiatives`.
struct PanelGrouping {
  PanelPool data_pool;
  toolkit::M type_data;
  toolkit::M impact_data;
  int64_t ytd_data = 0;
  int64_t remaining_data = 0;
};
PanelGrouping GroupPanelInitiatives(const std::shared_ptr<std::vector<PanelCard>>& initiatives, bool alignment,
                                    const toolkit::M& typeKeys, const toolkit::M& impactKeys);

// Fills one grid row: per stage of `lifecycle` in order, one cell (Id the stage's LifeCycleId, Idx its
// position as text, Name and Seq the stage's) holding the pool's cards under the stage's LifeCycleId, or
// with `Alignment` under the row's Id, "#" and the stage's LifeCycleId; an empty list when none.
void setPanelDataSource(bool Alignment, PanelGridRow& data, const std::vector<ApiLifeCycleModel>& lifecycle,
                        const PanelPool& data_pool);

// The grid's rows, one per row id in order, each filled by setPanelDataSource.
void FillPanelRows(bool Alignment, const std::vector<std::string>& rowIds, const std::vector<ApiLifeCycleModel>& lifecycle,
                   const PanelPool& data_pool, std::vector<PanelGridRow>* rows);

// The panel's answer (its "Sources" the value of `rows`) as the JSON text the framework's writer gives for
// it, in pieces, the cards written in parallel runs; the writer's error.
std::pair<JsonPieces, toolkit::Error> PanelAnswerText(const toolkit::M& answer, const std::vector<PanelGridRow>& rows);

}  // namespace duvev::controllers
