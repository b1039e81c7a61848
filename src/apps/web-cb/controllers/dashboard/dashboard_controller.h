// DashboardController: the routes under /web-cb/dashboard/, the landing page of web-cb and its summary.
//
// Threads: one object serves every request at once; it holds only the shared base. The dashboard's clock
// is process-wide (SetDashboardClock).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "apps/web-cb/controllers/base/app_controller.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace webcb::controllers {

// The initiatives of one client life cycle by the two types the dashboard counts.
struct ClientLifeCycle {
  int64_t BankWide = 0;  // "type" "BANKWIDE"
  int64_t CBLead = 0;    // "type" "CBLED"
  std::string LifeCycle;
  std::string LifeCycleId;
};

// The life cycles in the dashboard's order: by LifeCycleId, byte-wise ascending.
using ClientLifeCycles = std::vector<ClientLifeCycle>;
void SortClientLifeCycles(ClientLifeCycles& list);

// What getClientLifeCycle gives: the life cycles and the two type totals.
struct ClientLifeCycleCounts {
  toolkit::Error Err;
  ClientLifeCycles List;
  int64_t BankWide = 0;
  int64_t CBLed = 0;
};

// The major regions of the counts by region, in this order.
inline const std::vector<std::string>& DashboardMajorRegions() {
  static const std::vector<std::string> kRegions = {"AME", "ASA", "GCNA"};
  return kRegions;
}

class DashboardController : public AppController {
 public:
  using AppController::AppController;

  // The "Scorecard & Initiatives" page: dashboard/default.html in the application's layout with the
  // standard include files and the dashboard's sixteen; audited as "Dashboard", "Open Scorecard &
  // Initiatives Page"; the access maps "Access" (DASHBOARD), "Scorecard", "Initiative", "SharedAgenda"
  // and "METRICCOUNTRYANALYSIS". A user whose first allowed page (the lowest "index" among the allowed
  // rows of the session's "CB_" roles) is not the requested address gets a 307 there ("/web-cb" when
  // there is none); the page is audited either way. Keys "UserCountry", "IsFINADMIN" (none of the
  // administrators), "IsDedicated" (false), "IsProdADMIN".
  toolkit::Value Default(wefta::WebContext& k);

  // The summary tiles (ResultInfo, Data {"Initiatives", "Metrics", "Summary", "MetricDirection",
  // "MetricStatus", "ClientLifeCycle", "InitiativeComparison", "NumberOfMetric", "NumberOfMetricRegion"})
  // of the current year's categories and the latest period with reported values. Needs Read on
  // "DASHBOARD". Without any reported value the status counts are zero (a fresh store shows a
  // dashboard); a failed read ends it with IsError true and the read's text.
  toolkit::Value GetData(wefta::WebContext& k);

  // The lists of the initiative editor (ResultInfo, Data {"SCYear", "Categories": [{"Idx", "Name",
  // "Metrics": [{"Id", "Name"}]}], "LifeCycles": [{"Id", "Name", "SubLC": [{"Id", "Name"}]}], "Drivers":
  // [{"Id", "Name", "Category"}]}) of the current year. Needs Create or Update on "INITIATIVE"; no
  // redirect without a session.
  toolkit::Value EditorLists(wefta::WebContext& k);

  // The initiative panel (a bare map {"SummaryBusinessDriver", "BusinessDriverL1", "MasterLifeCycle",
  // "Project", "TaskList", "AllSummaryBusinessDriver", "OwnedInitiative"}) for the posted PanelRequest
  // (panel_data.h): the year's key-enabler drivers with their key metrics refreshed for the geography,
  // the initiatives within the filters and the rights on "INITIATIVE" (none without Read or Owned), the
  // owned ids, the tasks, the life cycles, the categories and every driver. A failed read ends it with a
  // failure ResultInfo, but for the metric values, whose metrics then show zeros.
  toolkit::Value GetPanelData(wefta::WebContext& k);
  // The header's six counts (ResultInfo "Total Header") for the posted HeaderCountRequest.
  toolkit::Value CountHeader(wefta::WebContext& k);

  // {"Red", "Amber", "Green"} of the period's qualifying values; zeros without a period.
  std::pair<toolkit::Error, toolkit::M> getMetricStatus(const std::optional<toolkit::Time>& period) const;
  // The life cycles of the master "MasterLifeCycle" that initiatives among `initiatives` (stored
  // documents with "type" and "LifeCycleId") name, with their BANKWIDE and CBLED counts, sorted; the
  // master's read error.
  ClientLifeCycleCounts getClientLifeCycle(const std::vector<toolkit::M>& initiatives) const;
  // The status counts of the categories' key metrics at the period per country of the "Region" master
  // ({"Country", "MajorRegion", "AMBER", "GREEN", "RED"}) and per major region; zero rows without a
  // period. The reads' errors.
  std::pair<toolkit::Error, toolkit::Value> getNumberOfMetric(const std::vector<toolkit::M>& categories,
                                                              const std::optional<toolkit::Time>& period) const;
  std::pair<toolkit::Error, toolkit::Value> getNumberOfMetricByRegion(
      const std::vector<toolkit::M>& categories, const std::optional<toolkit::Time>& period) const;

  // The panel's small operations (JSON bodies; without a session LoadBase's 307):
  //   MoveUpdate  one initiative document -> {"Res": "OK"}: the document under a fresh id replaces every
  //       document of its InitiativeID, in one unit under the initiative's lock; an undecodable body or a
  //       failed write answers a failure ResultInfo and changes nothing. Needs Update on "INITIATIVE", or
  //       Owned with the session's "fullname" one of the stored initiative's owners.
  //   SummaryBusinessDriverSave  one driver row -> "success" ({} when it fails): stored whole in
  //       "SummaryBusinessDriver" (the collection itself), a fresh id when it has none. Needs Update on
  //       "SCORECARD".
  //   CommentSave  {"Id", "CommentList"} -> the document with the posted comments ("error" for an empty
  //       Id, {} for an unknown one or a failure); only its "CommentList" is written.
  //   LogCommentSave  one log entry -> {"Res": "OK"} (a fresh id; a failed save a failure ResultInfo, an
  //       undecodable body {}).
  //   LogCommentGet  one comment -> {"Res": "OK", "Data": the entries of its "comment.Username" and
  //       "comment.DateInput"} in the collection's order.
  //   ScorecardInitiativeDetail  a list of ids -> ResultInfo, Message "Data", Data the documents found; a
  //       text that is no object id is refused before any read.
  // The last four need Read, Update or Owned on "INITIATIVE". A refusal answers "Access denied" in a
  // failure ResultInfo and writes nothing.
  toolkit::Value MoveUpdate(wefta::WebContext& k);
  toolkit::Value SummaryBusinessDriverSave(wefta::WebContext& k);
  toolkit::Value CommentSave(wefta::WebContext& k);
  toolkit::Value LogCommentSave(wefta::WebContext& k);
  toolkit::Value LogCommentGet(wefta::WebContext& k);
  toolkit::Value ScorecardInitiativeDetail(wefta::WebContext& k);

  // {"ImageData": a base64 picture, bare or as a data URL, "ImageHeight", "ImageWidth"} -> {"downloadLink":
  // "/static/download/" + the PDF's name}: the picture written as "<18 random characters>.png" into the
  // folder `downloadPath` of "pxq/conf/app.conf" (read on every call), scaled by resizeImageForPdf, placed
  // on one A2 portrait page 50 mm from the left and 4 mm from the top, written as another random name and
  // ".pdf" (created exclusively, the signed-in user its owner); both pictures are removed whatever the
  // outcome. Audited as "Dashboard", "Save Scorecard to PDF" after success; every failure answers a failure
  // ResultInfo with its text. Needs Read on "DASHBOARD".
  toolkit::Value SaveAsPdf(wefta::WebContext& k);

  WEFTA_CONTROLLER(DashboardController, AppController,
                   (Default)(GetData)(EditorLists)(GetPanelData)(CountHeader)(MoveUpdate)(SummaryBusinessDriverSave)(CommentSave)(LogCommentSave)
                   (LogCommentGet)(ScorecardInitiativeDetail)(SaveAsPdf))
};

namespace dashboard {

// The dashboard's clock: the real one unless a test set one (nullptr gives it back). Safe from any thread.
void SetDashboardClock(std::function<toolkit::Time()> clock);
toolkit::Time DashboardNow();

// The image step of the save as PDF (appshared::ResizePictureFile): the picture file scaled to 1190 pixels
// wide, written where every ".png" of its file name is "-resized.png", in the format of that extension;
// the path written, or the failure of reading, decoding or writing.
std::pair<std::string, toolkit::Error> resizeImageForPdf(const std::string& path);
// The same step under its other name.
inline constexpr auto& resizeDashboardImage = resizeImageForPdf;

}  // namespace dashboard

}  // namespace webcb::controllers
