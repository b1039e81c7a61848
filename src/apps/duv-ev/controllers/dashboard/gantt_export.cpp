// The dashboard's Gantt chart as a workbook in the download folder (/duv-ev/dashboard/exportrealxls).
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/base/avoid_panic.h"
#include "apps/duv-ev/controllers/dashboard/gantt_chart.h"
#include "apps/duv-ev/controllers/dashboard/dashboard_controller.h"
#include "apps/duv-ev/controllers/base/report_names.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/duv-ev/models/application.h"
#include "toolkit/object_id.h"
#include "toolkit/record.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"
#include "xlsx/workbook.h"

namespace duvev::controllers {

namespace {

// Answers the Gantt export route from request to saved workbook. The body's dates, range and
// filter are checked before a connection is opened, so a bad request costs no store access. Then
// the application record supplies the summary switches and five-shift labels, the aggregation
// supplies the rows, and the sheet is drawn and saved. Expected failures return through the local
// failed helper as a ResultInfo, while an unusable application id or a query that cannot start
// throws and is left to AvoidPanic.
struct GanttPayload {
  std::string Key;
  // Both dates are whole "yyyy-mm-dd" texts despite their names.
  std::string StartYear;
  std::string EndYear;
  std::string Tag;
  // Only tested for being empty: with any text in it the chart is grouped, and the text itself
  // selects nothing.
  std::string FiveShift;
  std::vector<std::string> InitiativeId;
  std::vector<std::string> DisplayProgress;
  std::vector<std::string> ProjectClassification;
};
PXQ_RECORD(controllers, GanttPayload,
           (Key)(StartYear)(EndYear)(Tag)(FiveShift)(InitiativeId)(DisplayProgress)(ProjectClassification))

std::string GanttTwo(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// "Ganttchart_" and the local time as yyyy_mm_dd_hh_mm_ss.
std::string GanttFileName(const toolkit::Time& now) {
  const toolkit::Time t = now.Local();
  // Zero padding keeps the names in time order: 5 March 2021, 07:08:09 gives
  // "Ganttchart_2021_03_05_07_08_09.xlsx".
  return "Ganttchart_" + std::to_string(t.Year()) + "_" + GanttTwo(t.Month()) + "_" + GanttTwo(t.Day()) + "_" +
         GanttTwo(t.Civil().hour) + "_" + GanttTwo(t.Civil().minute) + "_" + GanttTwo(t.Civil().second) + ".xlsx";
}

}  // namespace

toolkit::Value DashboardController::ExportRealXLS(wefta::WebContext& k) {
  std::cout << "### Exporting Gantt Chart" << std::endl;
  const toolkit::Time started = toolkit::Time::Now();
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, "INITIATIVE", Right::Read);
    if (!gate) return gate.Answer;
    auto failed = [&](const std::string& text) { return toolkit::Value(Base->ErrorResultInfo(text)); };

    GanttPayload payload;
    (void)k.GetPayload(&payload);  // fields that do not decode stay empty
    gantt::GanttChart chart;
    chart.Grouped = !payload.FiveShift.empty();
    // One reading of the controller's clock serves both the chart and the file name, so the two
    // agree. The duration printed at the end uses the system clock instead, since this one can be
    // replaced.
    chart.Now = Now();
    int endMonth = 0, endDay = 0;
    if (!gantt::ParseGanttDate(payload.StartYear, &chart.StartYear, &chart.StartMonth, &chart.StartDay))
      return failed("StartYear must be a date written yyyy-mm-dd");
    // The month and day must form a real date but are then dropped: "2021-03-15" still draws
    // through 31 December 2021.
    if (!gantt::ParseGanttDate(payload.EndYear, &chart.EndYear, &endMonth, &endDay))
      return failed("EndYear must be a date written yyyy-mm-dd");
    if (auto err = gantt::CheckGanttRange(chart)) return failed(err.Text());
    gantt::GanttFilter filter{payload.Tag, payload.InitiativeId, payload.DisplayProgress, payload.ProjectClassification};
    auto [conditions, ferr] = gantt::GanttConditions(filter);
    if (ferr) return failed(ferr.Text());

    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return failed(cerr.Text());
    // Declared right after the connection check, so it covers every later return and throw.
    ConnectionCloser closer{conn};
    const std::string Key = Base->PageKey(k).value_or("");
    const std::string appID = Base->Open(Key).first;
    toolkit::ObjectId oid;
    if (!toolkit::ObjectId::FromHex(appID, &oid)) throw std::runtime_error("the application id '" + appID + "' is no object id");
    duvev::ApplicationModel app;
    if (auto err = ReadOne(conn, "ss_application", {dalven::Eq("_id", toolkit::Value(oid))}, &app)) return failed(err.Text());
    for (const auto& f : app.ConfigSummaryFields) {
      chart.ConfigSummary[f.ID] = f.Enable;
      // CF43 holds the five-shift choices; its list maps each stored value to the label shown.
      if (f.ID == "CF43")
        for (const auto& item : f.List) chart.FiveShifts[item.Value] = item.Text;
    }
    // Set after the loop, so it wins over a configured "Others" entry; the aggregation gives this
    // value to initiatives without a five shift.
    chart.FiveShifts["Others"] = "Others";

    auto [rows, rerr] = gantt::ReadGanttInitiatives(conn, Base->AppTableName(Key, "Initiative"), conditions, chart.Grouped);
    if (rerr) throw std::runtime_error(rerr.Text());

    xlsx::Workbook book;
    if (auto err = gantt::WriteGanttSheet(book, chart, rows)) return failed(err.Text());
    auto [name, serr] =
        SaveReportExclusive(book, Base->DownloadPath, GanttFileName(chart.Now), Base->GetCurrentUsername(k));
    if (serr) {
      std::cout << serr.Text() << std::endl;
      return failed(serr.Text());
    }
    std::cout << "### Duration : " << toolkit::DurationText(toolkit::Time::Now().Sub(started)) << std::endl;
    // Reached only once the file is saved, so failed exports leave no entry here.
    Base->Action(k, "Dashboard", "Export Gant Chart Excel", "-", "-", "-", "", "");
    return toolkit::Value(name);
  });
}

}  // namespace duvev::controllers
