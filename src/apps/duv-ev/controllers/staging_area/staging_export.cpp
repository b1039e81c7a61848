// The workbook export of the metric validation page: the metrics' rows completed by the export's grid
// read, then one workbook of every metric's rows by month, saved in the download folder under a name
// of its own.
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/base/report_names.h"
#include "apps/duv-ev/controllers/scorecard/workbook_merge.h"
#include "apps/duv-ev/controllers/staging_area/staging_request.h"
#include "apps/duv-ev/controllers/staging_area/staging_values.h"
#include "apps/duv-ev/controllers/staging_area/staging_area_controller.h"
#include "toolkit/convert.h"
#include "toolkit/m.h"
#include "toolkit/print.h"
#include "toolkit/time.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"
#include "xlsx/style.h"
#include "xlsx/workbook.h"

namespace duvev::controllers {

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;
using staging::kStagedNotAvailable;

constexpr int kExportMetricColumns = 17;  // the width of a full year's table

struct ExportStyles {
  xlsx::StyleId body, header, metric, total, red, amber, green, white;
};

xlsx::Color ExportColor(const char* text) { return xlsx::ParseColor(text).first; }

ExportStyles MakeExportStyles(xlsx::Workbook& book) {
  auto framed = [](xlsx::Style s) {
    s.Borders(xlsx::BorderStyle::Thin);
    return s;
  };
  xlsx::Style body;
  body.font.name = "calibri";
  body.font.size = 12;
  xlsx::Style header = body;
  header.font.bold = true;
  header.font.color = ExportColor("FFFFFFFF");
  header.fill = {xlsx::FillPattern::Solid, ExportColor("00516380"), ExportColor("00516380")};
  xlsx::Style metric = header;
  header.wrap = true;
  xlsx::Style total = body;
  total.font.bold = true;
  auto fill = [&](const char* colour) {
    xlsx::Style s;
    s.fill = {xlsx::FillPattern::Solid, ExportColor(colour), ExportColor(colour)};
    return book.AddStyle(framed(s));
  };
  ExportStyles out;
  out.body = book.AddStyle(framed(body));
  out.header = book.AddStyle(framed(header));
  out.metric = book.AddStyle(framed(metric));
  out.total = book.AddStyle(framed(total));
  out.red = fill("f74e4e");
  out.amber = fill("FFD24D");
  out.green = fill("6AC17B");
  out.white = fill("ffffff");
  return out;
}

// A text of the row that must be a text.
std::string ExportText(const M& row, const std::string& key) {
  const Value* v = row.Find(key);
  if (!v || !staging::IsPostedText(*v)) throw std::runtime_error("The value of " + key + " is not a text");
  return v->Str();
}

// A year-level value: the number, or "N/A" for anything else and for the marker.
toolkit::Error ExportSummary(xlsx::Sheet& sheet, int row, int col, const Value& v, xlsx::StyleId style) {
  if (staging::IsPostedNumber(v)) {
    const double n = toolkit::ToFloat64(v);
    if (n != kStagedNotAvailable) return sheet.Set(row, col, n, style);
  }
  return sheet.Set(row, col, "N/A", style);
}

// A month value or budget: a text prints "N/A", a number itself or "N/A" for the marker; anything else
// (or nothing) stops the export.
toolkit::Error ExportMonth(xlsx::Sheet& sheet, int row, int col, const M& data, const std::string& key,
                           xlsx::StyleId style) {
  const Value* v = data.Find(key);
  if (!v || !(staging::IsPostedText(*v) || staging::IsPostedNumber(*v)))
    throw std::runtime_error("The month value " + key + " is neither a number nor a text");
  if (staging::IsPostedText(*v)) return sheet.Set(row, col, "N/A", style);
  return ExportSummary(sheet, row, col, *v, style);
}

bool ExportTotalRow(const std::string& name) {
  return name == "GLOBAL" || name == "TOTAL AME" || name == "TOTAL ASA" || name == "TOTAL GCNA";
}

// "stagingarea_20260131_235959.xlsx" of the time in UTC.
std::string ExportFileName(const toolkit::Time& now) {
  const std::string stamp = ReportTimeStamp(now.UTC());
  return "stagingarea_" + stamp.substr(0, 8) + "_" + stamp.substr(8) + ".xlsx";
}

// The opening both exports share: the request guard, the metric validation read right, the audit row of
// the export and the posted parameters (a payload that does not read is printed under the route's name).
// Empty when the route may go on; the answer to give at once otherwise.
std::optional<Value> StagingExportOpen(BaseController& base, wefta::WebContext& k, const std::string& route,
                                       staging::StagingAreaParam* req) {
  auto guard = base.LoadBase(k);
  if (!guard) return guard.Answer;
  k.Config.OutputType = wefta::OutputJson;
  auto gate = base.RequireRight(k, "METRICVALIDATION", Right::Read);
  if (!gate) return gate.Answer;
  base.Action(k, "Metric Validation", "Save Metric Validation to Excel", "-", "-", "-", "", "");
  if (auto derr = k.GetPayload(req)) {
    toolkit::Println("## " + route + ": ", derr.Text());
    return Value(base.ErrorResultInfo(derr.Text()));
  }
  return std::nullopt;
}

}  // namespace

toolkit::Value StagingAreaController::PreExportExcel(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    staging::StagingAreaParam req;
    if (auto answer = StagingExportOpen(*Base, k, "PreExportExcel", &req)) return *answer;
    const staging::PeriodRange range = staging::RangeOf(req.To, req.From, staging::ExportNow().Local().Year());
    req.Year = range.Year;
    const std::string key = Base->PageKey(k).value_or("");
    List out;
    for (M& entry : req.BMList) {
      const Value* list = entry.Find("DataList");
      if (list && !list->IsNil() && !list->IsList()) throw std::runtime_error("The DataList of a metric is not a list");
      if (!list || list->Items().empty()) {
        const Value* id = entry.Find("BMId");
        if (!id || !staging::IsPostedText(*id)) throw std::runtime_error("The BMId of a metric is not a text");
        entry.Set("DataList", GetDataListExport(k, range.Year, req.To, req.From, id->Str(), req.Country, req.Region,
                                                req.Search, range.Year, key));
      }
      out.push_back(Value(entry));
    }
    return Value(out);
  });
}

toolkit::Value StagingAreaController::ExportXLS(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    staging::StagingAreaParam req;
    if (auto answer = StagingExportOpen(*Base, k, "ExportXLS", &req)) return *answer;
    const toolkit::Time now = staging::ExportNow();
    const staging::PeriodRange range = staging::RangeOf(req.To, req.From, now.Local().Year());
    req.Year = range.Year;

    xlsx::Workbook book;
    auto [sheet, serr] = book.AddSheet("Sheet1");
    if (serr) return Value(Base->ErrorResultInfo(serr.Text()));
    const ExportStyles st = MakeExportStyles(book);
    std::vector<std::string> titles{"Metrics", "Baseline 2017"};
    std::vector<std::string> keys;
    for (int m = range.First; m <= range.Last; ++m) {
      titles.push_back(staging::PeriodTitle(range.Year, m));
      keys.push_back(staging::PeriodKey(range.Year, m));
    }
    for (const char* t : {"YTD Actual 2017", "Full Year Forecast 2017", "Target 2018"}) titles.push_back(t);
    if (auto err = WriteTitleRow(*sheet, 0, titles, st.header)) return Value(Base->ErrorResultInfo(err.Text()));

    const std::string& option = req.OptionValue;
    int row = 1;
    for (const M& entry : req.BMList) {
      if (entry.IsNil()) throw std::runtime_error("A metric entry is not an object");
      const std::string heading = ExportText(entry, "DataPoint");
      if (auto err = sheet->Set(row, 0, heading, st.metric)) return Value(Base->ErrorResultInfo(err.Text()));
      if (auto err = scorecard::MergeFramed(book, *sheet, xlsx::Range::Make(row, 0, row, kExportMetricColumns - 1),
                                            st.metric))
        return Value(Base->ErrorResultInfo(err.Text()));
      ++row;
      const Value* list = entry.Find("DataList");
      if (list && !list->IsNil() && !list->IsList()) throw std::runtime_error("The DataList of a metric is not a list");
      for (const Value& rv : list ? list->Items() : List()) {
        if (!rv.IsMap()) throw std::runtime_error("A row of a metric is not an object");
        const M data = rv.AsM();
        const std::string name = ExportText(data, "CountryName");
        const xlsx::StyleId style = ExportTotalRow(name) ? st.total : st.body;
        int col = 0;
        toolkit::Error err = sheet->Set(row, col++, name, style);
        if (!err) err = ExportSummary(*sheet, row, col++, data.Get("BaseLine"), style);
        for (const std::string& p : keys) {
          if (err) break;
          if (option == "RAG") {
            const std::string rag = ExportText(data, "RAG" + p);
            if (rag == "red") err = sheet->SetStyle(row, col, st.red);
            else if (rag == "amber") err = sheet->SetStyle(row, col, st.amber);
            else if (rag == "green") err = sheet->SetStyle(row, col, st.green);
            else if (rag.empty()) err = sheet->SetStyle(row, col, st.white);
          } else {
            err = ExportMonth(*sheet, row, col, data, option == "Budget" ? "Budget" + p : p, style);
          }
          ++col;
        }
        for (const char* summary : {"YTDActual", "FullYearForecast", "Target"})
          if (!err) err = ExportSummary(*sheet, row, col++, data.Get(summary), style);
        if (err) return Value(Base->ErrorResultInfo(err.Text()));
        ++row;
      }
    }
    auto [written, werr] =
        SaveReportExclusive(book, Base->DownloadPath, ExportFileName(now), Base->GetCurrentUsername(k));
    if (werr) {
      toolkit::Println("## ExportXLS: ", werr.Text());
      return Value(Base->ErrorResultInfo(werr.Text()));
    }
    return Value(Base->SetResultInfo(false, "ok", Value(written)));
  });
}

}  // namespace duvev::controllers
