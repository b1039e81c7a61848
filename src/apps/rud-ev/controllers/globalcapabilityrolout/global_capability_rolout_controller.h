// GlobalCapabilityRoloutController: the routes under /rud-ev/globalcapabilityrolout/, the global
// capability rollout (the name keeps its single l: the routes are formed from it).
//   Default            the page (globalcapabilityrolout/default.html) by the guarded page steps: audit
//                      "Global Capability Rollout" / "Open Global Capability Rollout Page", the
//                      "RBGLOBALCAPABILITYROLOUT" grants under that key, "Usercountry", "UserRegion", the
//                      internal applications, and the exports' cap ("ExportMaxBytes")
//   MilestonesFusion   the bare list ["Go-live"]: the fixed go-live milestone names cut at their first " -"
//   GetData            ParameterSearch: the go-live milestones of "MasterTask" as rows with their five
//                      class flags ("data"), the class totals ("Info"), the programme ids of the scope
//                      ("dataClarity") and every initiative's name and projects ("initiativelist"); a
//                      grant with the owned right at any scope narrows the rows and totals to the
//                      programmes the user manages or is accountable for. Two keys of the body ask for
//                      less (the page's form, refused before any read when malformed): "Lists" "names"
//                      answers the pick lists ("ProgramNames", "ProjectNames", "Countries", "Years") in
//                      place of the register's lists "initiativelist" and "dataClarity", "none" no list;
//                      "Page" (1 for the first) with "PageSize" and "Filter" answers one page of "data"
//                      in the rows' order with "Total", "Page" and "PageSize" (grid_paging.h); with a
//                      page and no "Filter", "Rows" "kept" answers the same from the rows' order kept
//                      for the scope and filters (one order pipeline gives the order, the totals, the
//                      count and, unfiltered, the scope's countries and years), read again only after a
//                      write to "MasterTask" (in the owned scope, or to "Initiative"): a page move then
//                      reads only its own rows. The register's names of the pick lists are kept
//                      likewise until "Initiative" is written. A body that is no JSON object of these
//                      keys' types is refused before any read; without a page the rows are answered
//                      whole up to kRolloutWholeMost, filters selecting more refused
//   CreatePdf          {"Base64pdf"}: a PDF data URL (the page makes a table above the cap as several,
//                      each posted on its own and so numbered as below), or the page's picture as a PNG
//                      data URL (put on one A2 page), written as "GlobalCapabilityRollout_<yyyy-MM-dd>.pdf" into
//                      apps/rud-ev/assets/Pdf/ and answered as its /rud-ev/static/Pdf/ address
//   CreatePng          {"Base64png"}: a PNG data URL written as "GlobalCapabilityRolout_<yyyy-MM-dd>.png"
//                      into apps/rud-ev/assets/png/ and answered as its /rud-ev/static/png/ address
// The exports need the Read right of "RBGLOBALCAPABILITYROLOUT"; each file is created exclusively (a
// later export of the same day gets " (2)", " (3)", … before the extension), recorded as its creator's,
// and served only to that creator and to rud-ev's administrators; an export removes this kind's files of
// earlier days and nothing else. Bytes that are not of the kind, an empty export or one larger than the
// setting "rolloutExportMaxBytes" (20 MiB without it) write nothing. Success answers the bare address
// text, a failure a failure ResultInfo.
//
// Threads: one object serves every request at once; it holds nothing but the shared base. Concurrent
// exports of one kind each get a file of their own.
#pragma once

#include <cstdint>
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

// The payload of GetData; the keys are the field names. Region is accepted and not used.
struct ParameterSearch {
  std::vector<std::string> ProgramId;  // programme names (ProgramName)
  std::vector<std::string> ProjectId;  // project names (ProjectName)
  std::vector<std::string> Region;
  std::vector<std::string> Country;
  std::vector<int64_t> Year;  // UTC years of LatestGoLiveDate
  std::string Status;         // "Live", "NS", "Delay", "AoS", "NoChange"; any other text keeps all
};
PXQ_RECORD(controllers, ParameterSearch, (ProgramId)(ProjectId)(Region)(Country)(Year)(Status))

namespace globalrollout {

// The owned-initiative pipeline of "Initiative": {"CID": "$ClarityId"} of every record, or only of those
// whose "ProgramManagerBankID" or "AccountableExecutiveBankID" holds the login id with the owned scope
// (an empty login id owns nothing).
toolkit::List ClarityPipeline(bool owned, const std::string& loginID);
// The totals' and the rows' pipelines of "MasterTask". `clarity` is only used with the owned scope.
toolkit::List TotalsPipeline(const ParameterSearch& p, bool owned, const std::vector<std::string>& clarity);
toolkit::List RowsPipeline(const ParameterSearch& p, bool owned, const std::vector<std::string>& clarity);
// One read for both, as GetData makes it for every row: the rows' groups before the status match, each
// row with "n", the number of its milestones, and sorted; without a year the group reads the stored
// fields (no projection: the owned scope joins the first match). TotalsOfCountedRows then gives what the
// totals' pipeline answers and leaves the rows as the rows' pipeline answers them (the count gone, the
// status applied).
toolkit::List CountedRowsPipeline(const ParameterSearch& p, bool owned, const std::vector<std::string>& clarity);
toolkit::List TotalsOfCountedRows(const ParameterSearch& p, std::vector<toolkit::M>* rows);
// The rows CountedRowsPipeline answers, as GetData reads them: without a year, the go-lives' nine key
// fields and their slippage status are read with a find (the store copies those fields from the stored
// documents and groups nothing), read in place from the documents it hands over (no map per document;
// the rows share the texts and dates that recur among them) and grouped, classed and sorted here as the
// pipeline does; documents holding a value of another kind there are read as maps first; with a year,
// or when a key field holds anything but a text or a date, the pipeline itself.
std::pair<std::vector<toolkit::M>, toolkit::Error> ReadCountedRows(const dalven::ConnectionPtr& conn, const ParameterSearch& p,
                                                                   bool owned, const std::vector<std::string>& clarity);

// What a request asks of the register beside the rows ("Lists" of the body): every initiative's name and
// projects and the scope's programme ids (absent or empty), the pick lists ("names") or nothing ("none").
enum class RolloutLists { Initiatives, Names, None };

// The pick lists' grouped reads. NamesPipeline, on "Initiative": one row per programme name ("_id")
// holding its initiatives' project names ("Projects", a list per initiative); the owned scope does not
// narrow it, as it does not narrow the initiative list. ScopeListsPipeline, on "MasterTask": the distinct
// country and year ({"_id": {"Country", "Year"}}) of the go-lives in the scope, whatever the filters.
toolkit::List NamesPipeline();
toolkit::List ScopeListsPipeline(bool owned, const std::vector<std::string>& clarity);
// The rows' pipeline without its final sort: RowsPipeline is it and the sort.
toolkit::List RowsStages(const ParameterSearch& p, bool owned, const std::vector<std::string>& clarity);
// The rows' order: programme, project and task name.
const std::vector<std::string>& RowsOrder();
// The kept order's pipeline of "MasterTask": one row per distinct row of RowsStages (before the status),
// in the page's order (RowsOrder, then the whole row): {"r": one of its milestones' _id, "n": its
// milestones, "s": its class name or "", "c": its country, "y": the UTC year of its latest go-live}.
toolkit::List OrderPipeline(const ParameterSearch& p, bool owned, const std::vector<std::string>& clarity);
// The rows of the milestones whose _id is in `ids`, grouped and sorted as a page of the rows.
toolkit::List PageRowsPipeline(const toolkit::List& ids);

// The most rows a request without a page gets (the whole list the exports draw: about twenty times the
// go-lives of the largest register), and the refusal of filters that select more.
inline constexpr int64_t kRolloutWholeMost = 20000;
inline constexpr const char* kRolloutWholeRefusal =
    "The rollout holds more than 20,000 rows for these filters; narrow them to export it";

// The export setting and its default.
inline constexpr const char* kExportMaxBytesSetting = "rolloutExportMaxBytes";
inline constexpr int64_t kDefaultExportMaxBytes = int64_t{20} << 20;
// The cap in force: the setting as the configuration holds it now, the default without it. The page
// carries it, so that its PDF export is made as several files where one would pass it.
int64_t ExportMaxBytes();

}  // namespace globalrollout

class GlobalCapabilityRoloutController : public AppController {
 public:
  using AppController::AppController;

  toolkit::Value Default(wefta::WebContext& k);
  toolkit::Value MilestonesFusion(wefta::WebContext& k);
  toolkit::Value GetData(wefta::WebContext& k);
  toolkit::Value CreatePdf(wefta::WebContext& k);
  toolkit::Value CreatePng(wefta::WebContext& k);

  // The clock of the exports' day stamps (tests); none: the real clock.
  static void SetExportClock(toolkit::Time (*now)());

  WEFTA_CONTROLLER(GlobalCapabilityRoloutController, AppController,
                   (Default)(MilestonesFusion)(GetData)(CreatePdf)(CreatePng))
};

}  // namespace rudev::controllers
