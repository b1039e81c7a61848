// The scorecard workbooks: the scorecard as the page shows it (categories, key metrics, the whole bank,
// the regions and countries shown, the last update) and the header-only scorecard workbook. Each is
// written under a name of its own and the answer carries the name.
#include <map>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "apps/duv-ev/controllers/base/report_names.h"
#include "apps/duv-ev/controllers/scorecard/metric_template.h"
#include "apps/duv-ev/controllers/scorecard/workbook_merge.h"
#include "apps/duv-ev/controllers/scorecard/scorecard_controller.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/duv-ev/helper/deserialize.h"
#include "toolkit/convert.h"
#include "toolkit/m.h"
#include "toolkit/print.h"
#include "toolkit/types.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"
#include "xlsx/style.h"
#include "xlsx/workbook.h"

namespace duvev::controllers {

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

constexpr double kMbrNotAvailable = 130895111188;

struct MbrRequest {
  std::string SCData;
  List Data;
  std::vector<std::string> RegionData;
  std::vector<std::string> CountryData;
};
PXQ_RECORD(controllers, MbrRequest, (SCData)(Data)(RegionData)(CountryData))

enum class MbrPlace { First, Middle, Last };

// The styles of the workbook, made once per kind, place, number format and fill.
class MbrStyles {
 public:
  explicit MbrStyles(xlsx::Workbook& book) : book_(book) {}
  xlsx::StyleId Heading() {
    xlsx::Style s = Base();
    s.font.bold = true;
    s.horizontal = xlsx::HAlign::Center;
    s.vertical = xlsx::VAlign::Center;
    s.wrap = true;
    s.Borders(xlsx::BorderStyle::Thin);
    return Get("heading", s);
  }
  xlsx::StyleId Category() {
    xlsx::Style s = Base();
    s.horizontal = xlsx::HAlign::Left;
    s.vertical = xlsx::VAlign::Center;
    s.Borders(xlsx::BorderStyle::Thin);
    return Get("category", s);
  }
  xlsx::StyleId Label(MbrPlace place) {
    xlsx::Style s = Base();
    s.horizontal = xlsx::HAlign::Left;
    s.vertical = xlsx::VAlign::Center;
    Fill(s, "ffffff");
    if (place == MbrPlace::First) s.top = Thin();
    if (place == MbrPlace::Middle) s.left = s.right = Thin();
    if (place == MbrPlace::Last) s.bottom = Thin();
    return Get("label" + std::to_string(int(place)), s);
  }
  // A value cell of the place with the number format and the fill colour.
  xlsx::StyleId ValueCell(MbrPlace place, const std::string& format, const std::string& fill = "ffffff") {
    xlsx::Style s = Base();
    s.horizontal = xlsx::HAlign::Center;
    s.vertical = xlsx::VAlign::Center;
    Fill(s, fill);
    s.number_format = format;
    if (place != MbrPlace::Last) s.left = s.right = Thin();
    if (place == MbrPlace::First) s.top = Thin();
    if (place == MbrPlace::Last) s.bottom = Thin();
    return Get("value" + std::to_string(int(place)) + "|" + format + "|" + fill, s);
  }
  xlsx::StyleId Closing() {
    xlsx::Style s = Base();
    s.top = Thin();
    return Get("closing", s);
  }

 private:
  static xlsx::Style Base() {
    xlsx::Style s;
    s.font.name = "calibri";
    s.font.size = 11;
    return s;
  }
  static xlsx::Border Thin() { return xlsx::Border{xlsx::BorderStyle::Thin, {}}; }
  static void Fill(xlsx::Style& s, const std::string& colour) {
    const xlsx::Color c = xlsx::ParseColor(colour).first;
    s.fill = {xlsx::FillPattern::Solid, c, c};
  }
  xlsx::StyleId Get(const std::string& name, const xlsx::Style& s) {
    auto it = ids_.find(name);
    if (it != ids_.end()) return it->second;
    return ids_[name] = book_.AddStyle(s);
  }
  xlsx::Workbook& book_;
  std::map<std::string, xlsx::StyleId> ids_;
};

// The fill of a status word: only the exact lower-case words have colours.
std::string MbrStatusFill(const std::string& word) {
  if (word == "red") return "f74e4e";
  if (word == "amber") return "FFD24D";
  if (word == "green") return "6AC17B";
  return "ffffff";
}

bool MbrIsText(const Value& v) { return v.IsString() && v.GetSpecial() != toolkit::Special::NumberText; }
bool MbrIsNumber(const Value& v) {
  return v.IsNumber() || (v.IsString() && v.GetSpecial() == toolkit::Special::NumberText);
}

std::string MbrText(const M& m, const char* key) {
  const Value v = m.Get(key);
  if (!MbrIsText(v)) throw std::runtime_error(std::string("The scorecard's ") + key + " is not a text");
  return v.Str();
}

bool MbrFlag(const M& m, const char* key) {
  const Value v = m.Get(key);
  if (v.Kind() != toolkit::Kind::Bool) throw std::runtime_error(std::string("The scorecard's ") + key + " is not a flag");
  return v.Bool();
}

List MbrObjects(const M& m, const char* key) {
  const Value v = m.Get(key);
  if (!v.IsList()) throw std::runtime_error(std::string("The scorecard's ") + key + " is not a list");
  for (const auto& e : v.Items())
    if (!e.IsMap()) throw std::runtime_error(std::string("An entry of the scorecard's ") + key + " is not an object");
  return v.Items();
}

// Throws when the scorecard holds a value of the wrong kind (nothing is written then).
void MbrCheck(const List& categories) {
  for (const auto& cv : categories) {
    if (!cv.IsMap()) throw std::runtime_error("A scorecard category is not an object");
    for (const auto& mv : MbrObjects(cv.AsM(), "BusinessMetric")) {
      const M m = mv.AsM();
      for (const char* key : {"Description", "DecimalFormat", "MetricType", "Display", "LastUpdate"}) MbrText(m, key);
      for (const char* key : {"NABaseline", "NATarget", "NAActual", "NABudget"}) MbrFlag(m, key);
      for (const char* list : {"RegionalData", "CountryData"})
        for (const auto& e : MbrObjects(m, list)) {
          MbrFlag(e.AsM(), "NAActual");
          MbrFlag(e.AsM(), "NABudget");
          MbrText(e.AsM(), "Rag");
        }
    }
  }
}

}  // namespace

toolkit::Value ScorecardController::ExportExcelMBR(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, "SCORECARD", Right::Read);
    if (!gate) return gate.Answer;
    Base->Action(k, "Scorecard", "Save Scorecard to Excel", "-", "-", "-", "", "");
    MbrRequest req;
    if (auto derr = k.GetPayload(&req)) toolkit::Println("## ExportExcelMBR: ", derr.Text());
    if (!req.SCData.empty()) {
      List decoded;
      if (auto err = duvev::helper::Deserialize(req.SCData, &decoded))
        toolkit::Println("## ExportExcelMBR: ", err.Text());
      else
        req.Data = decoded;
    }
    MbrCheck(req.Data);

    xlsx::Workbook book;
    auto [sheet, serr] = book.AddSheet("Sheet1");
    if (serr) return Value(Base->ErrorResultInfo(serr.Text()));
    MbrStyles styles(book);
    const int regions = int(req.RegionData.size()), countries = int(req.CountryData.size());
    const int lastCol = 7 + 2 * regions + 2 * countries;
    toolkit::Error err;
    auto put = [&](int row, int col, const std::string& text, xlsx::StyleId style) {
      if (!err) err = sheet->Set(row, col, text, style);
    };
    auto number = [&](int row, int col, double value, xlsx::StyleId style) {
      if (!err) err = sheet->Set(row, col, value, style);
    };
    auto merge = [&](int r1, int c1, int r2, int c2, xlsx::StyleId first) {
      if (!err) err = scorecard::MergeFramed(book, *sheet, xlsx::Range::Make(r1, c1, r2, c2), first);
    };

    // Rows 3 and 4: the headings (rows 1 and 2 stay empty).
    const xlsx::StyleId heading = styles.Heading();
    put(2, 1, "Framework", heading);
    merge(2, 1, 3, 1, heading);
    put(2, 2, "Key Metrics", heading);
    merge(2, 2, 3, 2, heading);
    put(2, 3, "GLOBAL", heading);
    merge(2, 3, 2, 6, heading);
    std::vector<std::string> names = req.RegionData;
    names.insert(names.end(), req.CountryData.begin(), req.CountryData.end());
    for (size_t i = 0; i < names.size(); ++i) {
      const int col = 7 + 2 * int(i);
      put(2, col, names[i], heading);
      merge(2, col, 2, col + 1, heading);
      put(3, col, "2017 YTD", heading);
      put(3, col + 1, "YTD Actual vs YTD Budget B/(W)", heading);
    }
    put(2, lastCol, "Last Updated", heading);
    merge(2, lastCol, 3, lastCol, heading);
    if (!err) err = sheet->SetText(3, 0, "");
    const char* globals[] = {"2016 Baseline", "2017 Target", "2017 YTD", "YTD Actual vs YTD Budget B/(W)"};
    for (int i = 0; i < 4; ++i) put(3, 3 + i, globals[i], heading);

    int row = 4;
    for (const auto& cv : req.Data) {
      const M category = cv.AsM();
      const List metrics = category.Get("BusinessMetric").Items();
      const std::string name = category.GetString("Name");
      if (metrics.empty()) {
        put(row, 1, name, styles.Category());
        ++row;
        continue;
      }
      const int first = row, n = int(metrics.size());
      for (int i = 0; i < n; ++i, ++row) {
        const M m = metrics[i].AsM();
        const MbrPlace place = i == 0 ? MbrPlace::First : (i == n - 1 ? MbrPlace::Last : MbrPlace::Middle);
        const std::string type = m.GetString("MetricType");
        const std::string format = scorecard::CellNumberFormat(type, m.GetString("DecimalFormat"));
        const double divisor = type == "PERCENTAGE" ? 100 : 1;
        const xlsx::StyleId value = styles.ValueCell(place, format);
        auto cell = [&](int col, const Value& v, bool na, xlsx::StyleId style, bool naText = false) {
          if (!na && MbrIsNumber(v) && toolkit::ToFloat64(v) != kMbrNotAvailable) {
            number(row, col, toolkit::ToFloat64(v) / divisor, style);
          } else {
            put(row, col, !na && naText ? "N/A" : "", style);
          }
        };
        if (i == 0) put(row, 1, name, styles.Category());
        put(row, 2, m.GetString("Description"), styles.Label(place));
        cell(3, m.Get("BaseLineValue"), m.Get("NABaseline").Bool(), value);
        cell(4, m.Get("TargetValue"), m.Get("NATarget").Bool(), value);
        cell(5, m.Get("CurrentYTDValue"), m.Get("NAActual").Bool(),
             styles.ValueCell(place, format, MbrStatusFill(m.GetString("Display"))));
        cell(6, m.Get("CurrentYTDValueVsBudget"), m.Get("NABudget").Bool(), value);
        int col = 7;
        for (const char* list : {"RegionalData", "CountryData"}) {
          const bool country = std::string(list) == "CountryData";
          for (const auto& ev : m.Get(list).Items()) {
            const M e = ev.AsM();
            cell(col++, e.Get("CurrentYTDValue"), e.Get("NAActual").Bool(),
                 styles.ValueCell(place, format, MbrStatusFill(e.GetString("Rag"))));
            cell(col++, e.Get("CurrentYTDValueVsBudget"), e.Get("NABudget").Bool(), value, country);
          }
        }
        put(row, lastCol, m.GetString("LastUpdate"), value);
      }
      if (n > 1) merge(first, 1, row - 1, 1, styles.Category());
    }
    if (!err) err = sheet->SetText(row, 0, "");
    for (int c = 1; c <= lastCol; ++c) put(row, c, "", styles.Closing());
    if (!err) err = sheet->SetColumnWidth(0, 0, 2);
    if (!err) err = sheet->SetColumnWidth(1, 1, 20);
    if (!err) err = sheet->SetColumnWidth(2, 2, 30);
    if (err) return Value(Base->ErrorResultInfo(err.Text()));
    auto [written, werr] =
        SaveReportExclusive(book, Base->TemplatePath, "CB_Operational Scorecard.xlsx", Base->GetCurrentUsername(k));
    if (werr) {
      toolkit::Println("## ExportExcelMBR: ", werr.Text());
      return Value(Base->ErrorResultInfo(werr.Text()));
    }
    return Value(Base->SetResultInfo(false, "", Value(written)));
  });
}

toolkit::Value ScorecardController::GetDataExportExcel(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k, GateAnswer::Result);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, "SCORECARD", Right::Read, GateAnswer::Result);
    if (!gate) return gate.Answer;
    xlsx::Workbook book;
    auto [sheet, serr] = book.AddSheet("Sheet1");
    if (serr) return NokResult(Base->UserMessage(serr.Text()));
    toolkit::Error err;
    auto put = [&](int row, int col, const char* text) {
      if (!err) err = sheet->SetText(row, col, text);
    };
    auto merge = [&](int r1, int c1, int r2, int c2) {
      if (!err) err = sheet->Merge(xlsx::Range::Make(r1, c1, r2, c2));
    };
    put(0, 0, "Scorecard Categories");
    merge(0, 0, 1, 0);
    put(0, 1, "Key Metrics");
    merge(0, 1, 1, 1);
    put(0, 2, "GLOBAL");
    merge(0, 2, 0, 5);
    put(0, 6, "Last Updated");
    merge(0, 6, 1, 6);
    for (int c : {0, 1, 2, 6})
      if (!err) err = sheet->SetColumnWidth(c, c, 25);
    xlsx::Style head;
    const xlsx::Color ground = xlsx::ParseColor("#333f4f").first;
    head.fill = {xlsx::FillPattern::Solid, ground, ground};
    head.font.color = xlsx::ParseColor("#ffffff").first;
    const xlsx::StyleId style = book.AddStyle(head);
    if (!err) err = sheet->SetStyle(xlsx::Range::Make(0, 0, 0, 7), style);
    if (err) {
      toolkit::Println("## GetDataExportExcel: ", err.Text());
      return NokResult(Base->UserMessage(err.Text()));
    }
    auto [written, werr] =
        SaveReportExclusive(book, Base->DownloadPath, "Scorecard.xlsx", Base->GetCurrentUsername(k));
    if (werr) {
      toolkit::Println("## GetDataExportExcel: ", werr.Text());
      return NokResult(Base->UserMessage(werr.Text()));
    }
    return OkResult(Value(written));
  });
}

}  // namespace duvev::controllers
