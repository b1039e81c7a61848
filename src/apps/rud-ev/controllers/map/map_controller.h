// MapController: the routes under /rud-ev/map/, the rollout map.
//   Default            the map page (map/default.html) by the guarded page steps: audit "Map View" /
//                      "Open Map View Page", the "RBMAP" grants under "Map", "UserCountry", "UserRegion",
//                      the internal applications; "notification.html" and the capability-rollout parts
//   Details1           the details page: an empty Previlege for every user
//   Gantt              the Gantt page: "UserCountry", "Map", "UserRegion"
//   Slippage           the slippage page: "UserCountry", "Map"
//                      (these three: the page gate, the capability-rollout parts, no audit row, no guard)
//   GetDataMapWaves    MapParamwYear: the distinct go-live milestones of the countries containing
//                      `Country` (letter case ignored, the text taken literally), in `YearPeriod` (UTC
//                      years of the latest go-live) when given, with their five class flags, sorted by
//                      programme, project and task; their "historical_data" when `Page` is "slippage".
//                      Data: [{"trainings": rows}]
//   GetDataMapSummary  MapParamNew: per country the go-live milestones of `YearPeriod` (the current local
//                      year when empty) counted in all, per class and per UTC quarter, with the regions
//   GetDataMapWavesTotal MapParamNew: the distinct go-live milestones of `YearPeriod` (the current local
//                      year when empty) over all countries, narrowed by `Status` to one UTC quarter
//                      ("Q1".."Q4") or one class ("LIVE", "NS", "DELAY", "AoS", "NoChange"; exact texts,
//                      any other narrows nothing). Data: [{"trainings": rows}]
//   GetDataGanttFlat   MapParam2: the go-live tasks of the countries containing `Country` (a literal,
//                      letter case ignored), of `ProgramList`, `ProjectList` and `Year` when given, with
//                      their class flags: {"Info": [totals] or [], "dataTotal": rows, "data": rows of the
//                      class `Status` names exactly ("Live", "NS", "Delay", "AoS", "NoChange")}; one
//                      read of every task over one connection of its own, the totals and the class's
//                      rows counted and picked from its rows' flags
// The data routes are reads for every signed-in user (PipelineRoute: one pipeline on "MasterTask" over a
// connection of their own). The training views and the Gantt data add their handlers here.
//   VizLineStack       {Country}: per job family of the country's trainings with a numeric live date
//                      the sessions and hours per wave. Data: {"result": [VizBar]} sorted by Category
//   VizBubble          {Country, JobFamily}: one bubble per job family and wave (x sessions, y hours,
//                      size headcount, "mediums" collected). Data: [bubble], unsorted
//   GetActiveWaves     MapParam: per wave of "TrainingSummary" (countries containing `Country`, a literal,
//                      letter case ignored; numeric live date; not "BAU"; start and end not "") the
//                      earliest start and the latest end, sorted by wave
//   GetTreemapData     MapParam: {"TreeMapData": rows per job family with their waves, "LegendData": the
//                      headcount bounds of all of "Training", null when it is empty}
//   GetMasterWaveByCountry, SaveMasterWave, DeleteMasterWave: the master waves of "MasterWave" through
//                      Ctx, answering a Result; saves and deletes need the "RBMAP" Create, Update or
//                      Delete right and write their "Map View" audit rows
//
// Threads: one object serves every request at once; it holds nothing but the shared base.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "apps/rud-ev/controllers/base/app_controller.h"
#include "dalven/connection.h"
#include "toolkit/record.h"
#include "toolkit/time.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace rudev::controllers {

// The request of the map's wave rows; the payload's keys are the field names.
struct MapParamwYear {
  std::string Country;
  std::string Page;
  std::vector<int64_t> YearPeriod;
};
PXQ_RECORD(controllers, MapParamwYear, (Country)(Page)(YearPeriod))

// The request of the map's year-based routes; the payload's keys are the field names.
struct MapParamNew {
  std::string Status;
  std::string Page;
  std::vector<int64_t> YearPeriod;
};
PXQ_RECORD(controllers, MapParamNew, (Status)(Page)(YearPeriod))

// The request of the Gantt list; the payload's keys are the field names.
struct MapParam2 {
  std::string Country;
  std::string Page;
  std::vector<int64_t> Year;
  std::string Status;
  std::vector<std::string> ProgramList;
  std::vector<std::string> ProjectList;
};
PXQ_RECORD(controllers, MapParam2, (Country)(Page)(Year)(Status)(ProgramList)(ProjectList))

// The request of the map's training routes; the payload's keys are the field names.
struct MapParam {
  std::string Country;
  std::string Page;
};
PXQ_RECORD(controllers, MapParam, (Country)(Page))

// The request of the training bubbles; an empty `JobFamily` keeps every job family.
struct VizBubbleParam {
  std::string Country;
  std::vector<std::string> JobFamily;
};
PXQ_RECORD(controllers, VizBubbleParam, (Country)(JobFamily))

// One point of a training line: sessions, hours and the wave number.
struct VizBarWave {
  int64_t Ts = 0;
  double Tch = 0;
  int64_t Wave = 0;
};
PXQ_RECORD(controllers, VizBarWave, (Ts)(Tch)(Wave))

// One training line: the job family's label (cut before its first "|") and its points.
struct VizBar {
  std::string Category;
  std::vector<VizBarWave> Waves;
};
PXQ_RECORD(controllers, VizBar, (Category)(Waves))

namespace map {
// The training pipelines: the charts' (bubbles: with the job families), the active waves', and the
// treemap's with its legend's.
toolkit::List LineStackPipeline(const std::string& country);
toolkit::List BubblePipeline(const VizBubbleParam& p);
toolkit::List ActiveWavesPipeline(const MapParam& p);
toolkit::List TreemapPipeline(const MapParam& p);
toolkit::List TreemapLegendPipeline();
// The pipelines, for the routes and the benchmark.
toolkit::List WavesPipeline(const MapParamwYear& p);
// `YearPeriod` as given; the route completes an empty one first (CompleteYears).
toolkit::List SummaryPipeline(const MapParamNew& p);
// `YearPeriod` as given (completed by the route); `Status` a quarter or a class or neither.
toolkit::List WavesTotalPipeline(const MapParamNew& p);
// The Gantt list's three parts, each as a pipeline of its own: the totals row, every task, and the tasks
// of the class `Status` names (the same as every task when it names none).
enum class GanttPart { Info, Total, Data };
toolkit::List GanttPipeline(const MapParam2& p, GanttPart part);
// The Gantt list's answer from the one read of every task (the rows of GanttPipeline(p, Total)): the
// totals row and the tasks of the class are what their own pipelines give, worked out from those rows'
// flags. {"Info": [totals] or [], "data": rows of the class, "dataTotal": rows}.
toolkit::M GanttAnswer(const MapParam2& p, std::vector<toolkit::M> rows);
// The rows of GanttPipeline(p, Total), as the route reads them: a find of the ten stored fields the
// projection copies (the store copies them from the stored documents) and the rows made here as the
// projection makes them; when a row's latest go-live is no date, the pipeline itself.
std::pair<std::vector<toolkit::M>, toolkit::Error> ReadGanttRows(const dalven::ConnectionPtr& conn, const MapParam2& p);
// An empty `YearPeriod` becomes the current year of the map's clock in the server's zone.
void CompleteYears(MapParamNew& p);
// The map's clock: the real one unless a test sets another (empty: the real one again). Thread-safe.
void SetMapClock(std::function<toolkit::Time()> clock);
}  // namespace map

class MapController : public AppController {
 public:
  using AppController::AppController;

  toolkit::Value VizLineStack(wefta::WebContext& k);
  toolkit::Value VizBubble(wefta::WebContext& k);
  toolkit::Value GetActiveWaves(wefta::WebContext& k);
  toolkit::Value GetTreemapData(wefta::WebContext& k);
  toolkit::Value GetMasterWaveByCountry(wefta::WebContext& k);
  toolkit::Value SaveMasterWave(wefta::WebContext& k);
  toolkit::Value DeleteMasterWave(wefta::WebContext& k);

  toolkit::Value Default(wefta::WebContext& k);
  toolkit::Value Details1(wefta::WebContext& k);
  toolkit::Value Gantt(wefta::WebContext& k);
  toolkit::Value Slippage(wefta::WebContext& k);
  toolkit::Value GetDataMapWaves(wefta::WebContext& k);
  toolkit::Value GetDataMapSummary(wefta::WebContext& k);
  toolkit::Value GetDataMapWavesTotal(wefta::WebContext& k);
  toolkit::Value GetDataGanttFlat(wefta::WebContext& k);

  // The collections behind the map.
  std::string GetTableName() const { return "Training"; }
  std::string GetSummaryTableName() const { return "TrainingSummary"; }
  std::string GetTaskTableName() const { return "MasterTask"; }

  WEFTA_CONTROLLER(MapController, AppController,
                   (Default)(Details1)(Gantt)(Slippage)(GetDataMapWaves)(GetDataMapSummary)
                   (GetDataMapWavesTotal)(GetDataGanttFlat)
                   (VizLineStack)(VizBubble)(GetActiveWaves)(GetTreemapData)(GetMasterWaveByCountry)
                   (SaveMasterWave)(DeleteMasterWave))
};

}  // namespace rudev::controllers
