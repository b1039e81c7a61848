// DashboardController: the routes under /duv-ev/dashboard/ (dashboard landing, initiative panel, Gantt export and comments).
//
// Default is where a person enters a hosted application from the portal's list ("app" names it): the
// application becomes the session's current one ("app_id"), the person's profile for the application's
// role is copied into the session (SetNewSession), the opening is audited, and the browser is sent on to
// the role's landing page (metric owners of two applications to their metric upload). Without an
// application an administrator sees the dashboard's default view, anybody else is sent to the first
// entry of their duv-ev menu. An application the person holds no role of (a duv-ev administrator
// holds every one) is not entered: the browser is sent to the landing without an application.
//
// GetData answers the scorecard summary of the current year (drivers with their key metrics and
// initiatives, metric directions, the latest period's red, amber and green counts, the life-cycle and
// type counts, active and completed initiatives, the status counts by country and by major region).
// Each counting step opens a connection of its own and answers its error first.
//
// Threads: one object serves every request at once; it holds the shared base and the clock (under its
// own lock).
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "apps/duv-ev/controllers/base/app_controller.h"
#include "apps/duv-ev/models/dashboard.h"
#include "dalven/filter.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace duvev::controllers {

struct FilterVariant;
struct InitiativeFilterStep;

// Dashboard picture records ordered by name, byte by byte (Less puts the smaller FileName first).
struct ImageSort {
  std::vector<ImageDashboardModel> Items;
  size_t Len() const { return Items.size(); }
  bool Less(size_t i, size_t j) const;
  void Swap(size_t i, size_t j);
};

// Comments ordered by their input-date text, byte by byte (Less puts the smaller DateInput first; no
// date comparison: "05-01-2019" comes before "31-12-2018"). Comments with equal texts may change order.
// The one order of every comment save and of the comment rebuild at start-up.
struct CommentSort {
  std::vector<Comment> Items;
  size_t Len() const { return Items.size(); }
  bool Less(size_t i, size_t j) const;
  void Swap(size_t i, size_t j);
  // Sorts Items by Less.
  void Sort();
};

class DashboardController : public AppController {
 public:
  using AppController::AppController;

  // The landing route (template output): a 307 to the landing page, or the default view with no data.
  toolkit::Value Default(wefta::WebContext& k);
  // Copies "fullname", "firstname", "lastname", "region", "countrycode", "country", "segment" and
  // "productassignment" from the person's "acl_users" record of the role that matches last in the stored
  // order of the application's "acl_groups"; any failure leaves the session as it was. Without an
  // application (an empty id) there is no role of one: nothing is read or copied. No route.
  void SetNewSession(wefta::WebContext& k, const std::string& appID);

  // The year's scorecard summary (JSON): a ResultInfo whose Data holds "Metrics", "Initiatives",
  // "Summary", "MetricDirection", "MetricStatus", "ClientLifeCycle", "InitiativeComparison",
  // "NumberOfMetric" and "NumberOfMetricRegion"; the bare error text when the store cannot be reached.
  toolkit::Value GetData(wefta::WebContext& k);

  // What the life-cycle count gives: the error, the stage rows ({"InitiativeType": [{"Name", "Total"}],
  // "LifeCycle", "LifeCycleId"}) and the type totals ({"Name", "Total"}); both lists absent on error or
  // when the key leads to no application.
  struct LifeCycleCounts {
    toolkit::Error Err;
    toolkit::Value ClientLifeCycle;
    toolkit::Value InitiativeType;
  };
  // The initiatives meeting every condition, per life-cycle stage and type; the types the application
  // declares ("CF17") and no initiative has are added to the totals with 0. No route.
  LifeCycleCounts getClientLifeCycle(const std::string& Key, const dalven::Filters& whereInitiative) const;
  // The red, amber and green values of the drivers' key metrics in the period, per country of the
  // "Region" table with its major region ({"Country", "MajorRegion", "AMBER", "GREEN", "RED"}), and
  // per major region. The list is absent on error. No routes.
  std::pair<toolkit::Error, toolkit::Value> getNumberOfMetric(const std::vector<toolkit::M>& BDL1,
                                                              const toolkit::Time& lastActualPeriod,
                                                              const std::string& Key) const;
  std::pair<toolkit::Error, toolkit::Value> getNumberOfMetricByRegion(const std::vector<toolkit::M>& BDL1,
                                                                      const toolkit::Time& lastActualPeriod,
                                                                      const std::string& Key) const;
  // {"Red", "Amber", "Green"}: the values of the period with the exact status texts. No route.
  std::pair<toolkit::Error, toolkit::M> getMetricStatus(const toolkit::Time& lastActualPeriod,
                                                        const std::string& Key) const;

  // The dashboard as a PDF file (JSON body {ImageData}): the picture, bare base64 or a data URL, scaled
  // to 1190 pixels wide on one A2 portrait page written exclusively into the download folder; answers
  // {"downloadLink": "/static/download/<name>"}, or a ResultInfo with the failure. Needs the Read right
  // on "OVERVIEW"; audited as "Save Scorecard to PDF". The pictures stay in memory.
  toolkit::Value SaveAsPdf(wefta::WebContext& k);

  // A chart picture as a workbook (JSON body {Base64Images}: a PNG data URL or bare base64): the picture
  // under the download folder's "image" folder and a new workbook with it at "A2" of "Sheet1", both
  // named after the day and never replacing another file; answers the workbook's name as a JSON text,
  // the reader's message for a body that does not read, or a ResultInfo with the failure. Needs the
  // Read right on "OVERVIEW".
  toolkit::Value ExportXLS(wefta::WebContext& k);

  // The initiatives as a Gantt chart workbook (JSON body {StartYear, EndYear: "yyyy-mm-dd", Tag,
  // FiveShift, InitiativeId, DisplayProgress, ProjectClassification}): one day column per day of the
  // years, a row per initiative (or per initiative and five shift when FiveShift is not empty) with its
  // bars and milestone marks, saved as "Ganttchart_<local time>.xlsx" (never replacing a file) in the
  // download folder; answers the file name as a JSON text, or a ResultInfo with the failure. Needs the
  // Read right on "INITIATIVE"; audited as "Export Gant Chart Excel". Built in gantt_*.cpp.
  toolkit::Value ExportRealXLS(wefta::WebContext& k);

  // Dashboard pictures of the key's application: files in <uploadPath>/<app id>/imageupload, records in
  // its "ImageDashboard" collection. UploadImage (multipart: "Key", "TotalFile", per picture i "Name-i",
  // "UploadFile-i", "AssignedTo-i", "IsActive-i", "FileType-i") stores PNG, JPEG, GIF or BMP pictures
  // within the upload cap, never replacing a file (the copy number steps up), and answers
  // "Upload Sucess"; it stops at the first failure. Upload, update and remove need the Upload, Update
  // or Delete right on "DASHBOARDMANAGEMENT"; the list needs only the session.
  toolkit::Value UploadImage(wefta::WebContext& k);
  toolkit::Value GetListImage(wefta::WebContext& k);
  // Changes FileName, AssignedTo and IsActive of the record of Data's id; the file keeps its name.
  toolkit::Value UpdateImage(wefta::WebContext& k);
  // Deletes the record of "ID" (24 hex digits; another text removes nothing and answers nothing); the
  // file stays.
  toolkit::Value RemoveImage(wefta::WebContext& k);
  // The records whose stored "filename" is exactly `filename`; a connection of its own. No route.
  std::pair<toolkit::Error, std::vector<ImageDashboardModel>> ImageChecker(const std::string& filename,
                                                                           const std::string& Key) const;

  // The initiative panel (JSON body: the filter form, dashboard/initiative_filter.h): the filtered
  // initiatives as cards per life-cycle stage (and scorecard category with Alignment), the counts, the
  // key-enabler tasks, the year's categories with their drivers and the owned initiatives' ids:
  // {"ScorecardList", "LifecycleList", "Sources", "Summary", "Summary_All", "TaskList",
  // "OwnedInitiative", "TopFilter"}; a failure as a ResultInfo alone. Reads only.
  toolkit::Value GetPanelData(wefta::WebContext& k);
  // The dashboard's initiative filter step that the panel routes run first: the guard, JSON output, the
  // payload, the connection, the rights on "INITIATIVE", the defaults, the session's geography, the
  // application's five-shift values and the condition lists of the variant. False when it ended the
  // request; step->Answer is then the answer (null through the guard for a flag that is no boolean).
  bool initiativeFilter(wefta::WebContext& k, const FilterVariant& variant, InitiativeFilterStep* step) const;
  // The joined initiative panel (JSON body: the filter form with the pillar choice; "Founded"
  // "GENERATE" leaves out the initiatives generated from workbooks, another text keeps only those): the
  // same answer as GetPanelData from the joined panel's filter; a flag that is no boolean or rights
  // that cannot be read are answered as a failure before any query.
  toolkit::Value GetPanelDataJoinExcel(wefta::WebContext& k);
  // The curtain chart (JSON body: the filter form with "Founded"; the curtain chart's variant of the
  // filter): {"BMList": the year's key metrics but those of type "ABC", in driver ("seq") and stored
  // order, with their latest whole-bank figures and period series; "InitiativeList": the filtered
  // initiatives by project name; "OwnedInitiative": the owned ones' ids}, each [] when empty; a failure
  // as a ResultInfo alone. Reads only.
  toolkit::Value GetCurtainChartData(wefta::WebContext& k);

  // Panel edits. MoveUpdate ({Data: {LifeCycleId}, Key, ID}) sets "LifeCycleId" of the initiative of
  // ID alone (an empty LifeCycleId writes nothing) and answers {"Res": "OK"}; SummaryBusinessDriverSave
  // ({Data: a summary business driver, Key, SCYear}) inserts (empty Id: a fresh id) or replaces the
  // year's driver and answers the JSON text "success". Need the Update right on "INITIATIVE" and
  // "SCORECARD"; failures as a ResultInfo.
  toolkit::Value MoveUpdate(wefta::WebContext& k);
  toolkit::Value SummaryBusinessDriverSave(wefta::WebContext& k);

  // Comments. CommentSave ({Data: {Id, InitiativeID, ProjectName, CommentList}, Key, Action, Comment,
  // OldComment}) and CommentSaveExcel (the joined panel's: Data without Id; Update and Delete applied to
  // the list, every matching comment) set the sorted list as "CommentList" of every record of the
  // InitiativeID, audit the change and answer the records as they were read; "error" without an id.
  // LogCommentSave adds one comment-log entry under a new id ({"Res": "OK"}); LogCommentGet lists the
  // entries of a comment (its Username and DateInput) as {"Res": "OK", "Data": [...]}. The saves need
  // the Update right on "INITIATIVE"; failures as a ResultInfo.
  toolkit::Value CommentSave(wefta::WebContext& k);
  toolkit::Value CommentSaveExcel(wefta::WebContext& k);
  toolkit::Value LogCommentSave(wefta::WebContext& k);
  toolkit::Value LogCommentGet(wefta::WebContext& k);

  // The user's saved filter sets (records whose "updated_by" is the session's user name; no rights gate,
  // a user reaches only the own sets). ListFilters: ResultInfo of the list; SaveFilters ({Data, Key}):
  // the set under its name (the same name replaces the user's record of it), saved first, then, for a
  // default, "isdefault" cleared on the user's other sets; GetFiltersAsDefault: the default set as a
  // bare list ([] without one); GetFilters ({ID}) and RemoveFilters ({ID: [...]}) take 24-hex-digit ids
  // of the user's own sets (another text is refused before anything is read).
  toolkit::Value ListFilters(wefta::WebContext& k);
  toolkit::Value SaveFilters(wefta::WebContext& k);
  toolkit::Value GetFiltersAsDefault(wefta::WebContext& k);
  toolkit::Value GetFilters(wefta::WebContext& k);
  toolkit::Value RemoveFilters(wefta::WebContext& k);

  // The current instant of the summary; null restores the system clock (tests set one).
  void SetClock(std::function<toolkit::Time()> clock);
  toolkit::Time Now() const;

  WEFTA_CONTROLLER(DashboardController, AppController, (Default)(GetData)(GetCurtainChartData)(GetPanelData)(GetPanelDataJoinExcel)(MoveUpdate)(SummaryBusinessDriverSave)(CommentSave)(CommentSaveExcel)(LogCommentSave)(LogCommentGet)(ListFilters)(SaveFilters)(GetFiltersAsDefault)(GetFilters)(RemoveFilters)(SaveAsPdf)(UploadImage)(GetListImage)(UpdateImage)(RemoveImage)(ExportXLS)(ExportRealXLS))

 private:
  // The reads and the answer of both panels after the filter step (joined: the joined panel's card keys
  // and owner condition).
  toolkit::Value panelAnswer(wefta::WebContext& k, InitiativeFilterStep& step, bool joined) const;
  // The reads and the answer of the curtain chart after the filter step.
  toolkit::Value curtainAnswer(wefta::WebContext& k, InitiativeFilterStep& step) const;

  mutable std::mutex clockLock_;
  std::function<toolkit::Time()> clock_;
};

}  // namespace duvev::controllers
