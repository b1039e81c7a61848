// The adoption tracking list and its workbook.
#include <iostream>
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/adoption/adoption_rights.h"
#include "apps/duv-ev/controllers/adoption/adoption_tracking.h"
#include "apps/duv-ev/controllers/adoption/adoption_module_controller.h"
#include "apps/duv-ev/controllers/base/report_names.h"
#include "apps/duv-ev/controllers/base/session_values.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "toolkit/record.h"
#include "toolkit/time.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"
#include "xlsx/workbook.h"

namespace duvev::controllers {

namespace adoption_list_request {
struct AdoptionListRequest {
  std::string Geography;
  std::string Country;
  std::string Key;
};
PXQ_RECORD(controllers, AdoptionListRequest, (Geography)(Country)(Key))
}  // namespace adoption_list_request

namespace {

using adoption_list_request::AdoptionListRequest;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

constexpr const char* kListInitiative = "Initiative";
constexpr const char* kListMilestoneValue = "MilestoneValue";
constexpr const char* kListMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string GoLiveMonth(const Value& v) {
  if (!v.IsTime()) return std::string();
  toolkit::Time t = v.AsTime().Local();
  return std::string(kListMonths[t.Month() - 1]) + " " + std::to_string(t.Year());
}

}  // namespace

Value AdoptionModuleController::GetData(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    AdoptionListRequest payload;
    if (auto err = k.GetPayload(&payload)) return Value(Base->ErrorResultInfo(err.Text()));

    auto [rights, rerr] = adoption::ReadAdoptionRights(*Base, k);
    if (rerr) return Value(Base->ErrorResultInfo(rerr.Text()));
    if (!rights.A.Reads() && !rights.A.Owns) return Value(Base->SetResultInfo(false, "", Value(List{})));

    adoption::ListUser user;
    user.FullName = detail::SessionText(k, "fullname").value_or(std::string());
    user.Region = detail::SessionText(k, "region").value_or(std::string());

    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return Value(Base->UserMessage(cerr.Text()));
    ConnectionCloser closer{conn};
    const std::string key = Base->PageKey(k).value_or("");
    adoption::ListTables tables{Base->AppTableName(key, kListInitiative), Base->AppTableName(key, kListMilestoneValue)};
    auto [data, err] = adoption::TrackingList(conn, tables, rights, user, payload.Geography, payload.Country);
    if (err) return Value(Base->ErrorResultInfo(err.Text()));
    return Value(Base->SetResultInfo(false, "", Value(data)));
  });
}

Value AdoptionModuleController::SaveExcel(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, "ADOPTIONMODULE", std::vector<Right>{Right::Read, Right::Owned});
    if (!gate) return gate.Answer;
    AdoptionListRequest payload;
    if (auto err = k.GetPayload(&payload)) return Value(Base->ErrorResultInfo(err.Text()));

    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return Value(Base->UserMessage(cerr.Text()));
    ConnectionCloser closer{conn};
    const std::string table = Base->AppTableName(Base->PageKey(k).value_or(""), kListInitiative);
    auto [rows, perr] =
        adoption::PipelineRows(conn, table, adoption::TrackingPipeline({payload.Geography, payload.Country, nullptr}));
    if (perr) return Value(Base->ErrorResultInfo(perr.Text()));

    xlsx::Workbook book;
    book.SetDefaultFont("Calibri", 11);
    // A sheet that cannot be added is reported and the export goes on: the save then refuses the
    // workbook without a sheet, and that failure is answered.
    auto [sheet, serr] = book.AddSheet("Sheet1");
    if (serr) std::cout << "The sheet could not be added: " << serr.Text() << std::endl;
    xlsx::Style heading;
    heading.font.name = "Calibri";
    heading.font.size = 11;
    heading.font.bold = true;
    xlsx::Style body = heading;
    body.font.bold = false;
    const xlsx::StyleId headingStyle = book.AddStyle(heading), bodyStyle = book.AddStyle(body);

    toolkit::Error werr =
        sheet ? WriteTitleRow(*sheet, 0, {"Adoption Module - " + payload.Geography}, headingStyle) : toolkit::Error();
    if (!werr && sheet) werr = WriteTitleRow(*sheet, 1, {""}, headingStyle);
    if (!werr && sheet)
      werr = WriteTitleRow(*sheet, 2,
                           {"Initiatives", "Problem Statement", "Project Description", "Geography", "Go-Live Month",
                            "RAG Brief", "UsefullResources"},
                           headingStyle);
    int line = 3;
    for (const auto& row : rows) {
      if (werr || !sheet) break;
      werr = WriteTitleRow(*sheet, line++,
                           {row.GetString("Initiatives"), row.GetString("Description"), row.GetString("Benefit"),
                            adoption::GeographyCell(row), GoLiveMonth(row.Get("GoLive")), row.GetString("RAGBrief"),
                            row.GetString("UsefulResources")},
                           bodyStyle);
    }
    if (werr) return Value(Base->ErrorResultInfo(werr.Text()));

    auto [name, saveErr] =
        SaveReportExclusive(book, Base->DownloadPath, StampedReportName("Adoption Module", toolkit::Time::Now().Local()),
                            Base->GetCurrentUsername(k));
    if (saveErr) return Value(Base->ErrorResultInfo(saveErr.Text()));
    return Value(Base->SetResultInfo(false, "", Value(name)));
  });
}

}  // namespace duvev::controllers
