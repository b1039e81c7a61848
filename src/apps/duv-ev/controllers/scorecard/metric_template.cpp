// The metric workbook templates (owner, finance, single metric).
#include "apps/duv-ev/controllers/scorecard/metric_template.h"

#include <charconv>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/scorecard/scorecard_controller.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/duv-ev/models/masters.h"
#include "apps/shared/report_names.h"
#include "dalven/cursor.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "toolkit/record.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"
#include "xlsx/style.h"
#include "xlsx/workbook.h"

namespace duvev::controllers {

namespace scorecard {

namespace {

// The next code point of the UTF-8 text at i (advancing i); a byte that starts no sequence reads as itself.
uint32_t NextCodePoint(const std::string& s, size_t& i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
  if (i + len > s.size()) len = 1;
  uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
  for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  i += len;
  return cp;
}

bool IsUnicodeSpace(uint32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
         cp == 0x3000;
}

// The text without leading and trailing white space.
std::string TrimSpace(const std::string& s) {
  size_t first = s.size(), last = 0;
  for (size_t i = 0; i < s.size();) {
    size_t at = i;
    uint32_t cp = NextCodePoint(s, i);
    if (!IsUnicodeSpace(cp)) {
      if (first == s.size()) first = at;
      last = i;
    }
  }
  return first == s.size() ? std::string() : s.substr(first, last - first);
}

std::map<std::string, std::string> MetricLookup(const BaseController& base, const std::string& key, int64_t year,
                                                const char* stored, const char* alias) {
  std::map<std::string, std::string> out;
  auto [conn, cerr] = base.PrepareConnection();
  if (cerr || !conn) return out;
  ConnectionCloser closer{conn};
  const std::string table =
      year != 0 ? base.SCTableName(year, key, "BusinessDriverL1") : base.AppTableName(key, "BusinessDriverL1");
  toolkit::List stages{
      toolkit::Value(toolkit::M{{"$unwind", "$businessmetric"}}),
      toolkit::Value(toolkit::M{{"$group", toolkit::Value(toolkit::M{
                                               {"_id", toolkit::Value(toolkit::M{{"bmid", "$businessmetric.id"},
                                                                                 {alias, std::string("$businessmetric.") + stored}})}})}}),
  };
  std::vector<toolkit::M> rows;
  if (ReadAll(conn->NewQuery()->From(table)->Command("pipe", toolkit::Value(stages)), &rows)) return {};
  for (const auto& r : rows) {
    toolkit::Value id = r.Get("_id");
    if (!id.IsMap()) continue;
    toolkit::M group = id.AsM();
    out[group.GetString("bmid")] = group.GetString(alias);
  }
  return out;
}

}  // namespace

std::vector<TemplateRow> GeographyRows(const std::vector<TemplateGeography>& geographies, bool countries,
                                       bool regions) {
  std::vector<TemplateRow> rows;
  for (size_t i = 0; i < geographies.size(); ++i) {
    const auto& g = geographies[i];
    if (countries) rows.push_back({g.MajorRegion, g.Country, g.CountryCode});
    const bool closes = i + 1 == geographies.size() || geographies[i + 1].MajorRegion != g.MajorRegion;
    if (regions && closes) rows.push_back({g.MajorRegion, g.MajorRegion + " TOTAL", g.MajorRegion});
  }
  return rows;
}

std::string TypeLabel(const std::string& metricType) {
  if (metricType == "DOLLAR") return "Dollar Value ($)";
  if (metricType == "PERCENTAGE") return "Percentage (%)";
  if (metricType == "ABC") return "Alphabetical";
  return "Numeric Value";
}

std::string DecimalLabel(const std::string& decimalFormat) {
  if (decimalFormat == "0" || decimalFormat.empty()) return "No Decimal";
  if (decimalFormat == "1") return "0.0";
  if (decimalFormat == "2") return "0.00";
  return "";
}

std::string CellNumberFormat(const std::string& metricType, const std::string& decimalFormat) {
  const bool percent = metricType == "PERCENTAGE";
  if (decimalFormat == "0") return percent ? "#0%" : "#,##0";
  if (decimalFormat == "1") return percent ? "#0.0%" : "#,##0.0";
  return percent ? "#0.00%" : "#,##0.00";
}

std::string SpaceMap(const std::string& text) {
  std::string kept;
  for (size_t i = 0; i < text.size();) {
    size_t at = i;
    uint32_t cp = NextCodePoint(text, i);
    if (!IsUnicodeSpace(cp)) kept.append(text, at, i - at);
  }
  std::string out;
  for (size_t i = 0; i < kept.size(); ++i) {
    if (kept[i] == '/') {
      out += '-';
    } else if (kept[i] == '\\' && i + 1 < kept.size() && kept[i + 1] == '\'') {
      out += '-';
      ++i;
    } else {
      out += kept[i];
    }
  }
  return out;
}

std::map<std::string, std::string> loadMasterBusinessL1Type(const BaseController& base, const std::string& key,
                                                            int64_t year) {
  return MetricLookup(base, key, year, "MetricType", "bmtype");
}

std::map<std::string, std::string> loadMasterBusinessL1DecimalType(const BaseController& base,
                                                                   const std::string& key, int64_t year) {
  return MetricLookup(base, key, year, "DecimalFormat", "decimalformat");
}

std::string AssetsPathOf(const std::string& folder) {
  const std::string mark = "/assets/";
  size_t at = folder.rfind(mark);
  return at == std::string::npos ? std::string() : folder.substr(at + mark.size());
}

}  // namespace scorecard

namespace {

using toolkit::Value;

struct TemplateMetric {
  std::string Datapoint;
  std::string MetricId;
};
PXQ_RECORD(controllers, TemplateMetric, (Datapoint, R"(json:"datapoint")")(MetricId, R"(json:"metricId")"))

struct TemplatesRequest {
  std::vector<std::string> BusinessName;
  std::string DownloadOption;
  std::vector<TemplateMetric> BmName;
  std::string Date;
  std::string SCYear;
  std::string Key;
};
PXQ_RECORD(controllers, TemplatesRequest, (BusinessName)(DownloadOption)(BmName)(Date)(SCYear)(Key))

struct SingleTemplateRequest {
  std::vector<std::string> BusinessName;
  std::vector<std::string> BmId;
  std::vector<std::string> BmName;
  std::string Date;
  std::string Key;
};
PXQ_RECORD(controllers, SingleTemplateRequest, (BusinessName)(BmId)(BmName)(Date)(Key))

const char* const kMonthTitles[] = {"Jan ", "Feb ", "Mar ", "Apr ", "May ", "Jun ",
                                    "Jul ", "Aug ", "Sep ", "Oct ", "Nov ", "Dec "};

// Whether a text may become part of a file name: no path separator, no "..", no control character.
bool SafeNamePart(const std::string& s) {
  if (s.find('/') != std::string::npos || s.find('\\') != std::string::npos || s.find("..") != std::string::npos)
    return false;
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

int64_t YearOf(const std::string& text) {
  int64_t year = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), year);
  return ec == std::errc() && end == text.data() + text.size() ? year : 0;
}

// The geography list; the error of its read.
toolkit::Error ReadGeographies(const BaseController& base, const dalven::ConnectionPtr& conn, const std::string& key,
                               std::vector<scorecard::TemplateGeography>* out) {
  std::vector<duvev::RegionModel> rows;
  auto q = conn->NewQuery()->From(base.AppTableName(key, "Region"))->Order("Major_Region", "Country");
  if (auto err = ReadAll(q, &rows)) return err;
  for (const auto& r : rows) out->push_back({r.Major_Region, r.Country, r.CountryCode});
  return {};
}

// The styles of the owner and finance templates.
class TemplateStyles {
 public:
  explicit TemplateStyles(xlsx::Workbook& book) : book_(book) {
    xlsx::Style title;
    title.font.name = "Calibri";
    title.font.size = 12;
    title.font.bold = true;
    title.font.color = xlsx::Color::RGB(0x000000);
    title.wrap = true;
    title.fill = {xlsx::FillPattern::Solid, xlsx::Color::RGB(0xa5c5f7), xlsx::Color::RGB(0xa5c5f7)};
    title.Borders(xlsx::BorderStyle::Thin);
    Title = book.AddStyle(title);
    Data = book.AddStyle(DataStyle(""));
  }
  xlsx::StyleId Title = xlsx::kDefaultStyle;
  xlsx::StyleId Data = xlsx::kDefaultStyle;
  xlsx::StyleId DataWith(const std::string& format) { return book_.AddStyle(DataStyle(format)); }
  xlsx::StyleId GreyWith(const std::string& format) {
    xlsx::Style grey;
    grey.font.name = "Verdana";
    grey.font.size = 12;
    grey.fill = {xlsx::FillPattern::Solid, xlsx::Color::RGB(0xd1cfcf), xlsx::Color::RGB(0xd1cfcf)};
    grey.Borders(xlsx::BorderStyle::Thin);
    grey.number_format = format;
    return book_.AddStyle(grey);
  }

 private:
  static xlsx::Style DataStyle(const std::string& format) {
    xlsx::Style data;
    data.font.name = "Calibri";
    data.font.size = 11;
    data.Borders(xlsx::BorderStyle::Thin);
    data.number_format = format;
    return data;
  }
  xlsx::Workbook& book_;
};

}  // namespace

toolkit::Value ScorecardController::GetBMFileTemplateMultiple(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, "METRICUPLOAD", Right::Upload);
    if (!gate) return gate.Answer;
    const std::string key = Base->PageKey(k).value_or("");
    const std::string appID = Base->Open(key).first;
    if (appID.empty()) return Value(Base->ErrorResultInfo("Invalid page key"));
    Base->Action(k, "Scorecard", "Download Template Metric Owner", "-", "-", "-", "", "");
    TemplatesRequest req;
    if (auto err = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(err.Text()));

    toolkit::M config = Base->GetApplicationConfig(appID);
    toolkit::Value section = config.Get("Scorecard");
    toolkit::M switches = section.IsMap() ? section.AsM() : toolkit::M();
    auto enabled = [&](const char* code) { return !switches.Has(code) || switches.Get(code).Bool(); };
    const bool countries = enabled("CF40"), regions = enabled("CF39");

    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr || !conn) return Value(Base->UserMessage(cerr ? cerr.Text() : std::string("No connection")));
    ConnectionCloser closer{conn};
    std::vector<scorecard::TemplateGeography> geographies;
    if (auto err = ReadGeographies(*Base, conn, key, &geographies)) return Value(Base->ErrorResultInfo(err.Text()));
    if (req.BusinessName.empty()) return {};
    const std::string& business = req.BusinessName.front();
    for (const std::string* part : std::initializer_list<const std::string*>{&business, &req.Date, &req.SCYear})
      if (!SafeNamePart(*part)) return Value(Base->ErrorResultInfo("A file name may not hold " + *part));
    const bool owner = req.DownloadOption == "owner";
    const std::string name = req.DownloadOption == "finance"
                                 ? business + "_Finance Team Template_" + req.SCYear + ".xlsx"
                                 : business + "_Metric Owner Template_" + req.Date + ".xlsx";

    xlsx::Workbook book;
    TemplateStyles styles(book);
    auto [sheet, serr] = book.AddSheet(appshared::UniqueSheetName(book, business));
    if (serr) return Value(Base->ErrorResultInfo(serr.Text()));
    std::vector<std::string> titles;
    if (owner) {
      titles = {"BUSINESS NAME", "DATA MONTH", "METRIC", "REGION", "COUNTRY", "COUNTRY CODE",
                "METRIC DENOMINATION", "DECIMAL POINT", "YTD ACTUAL", "RAG"};
    } else {
      titles = {"BUSINESS NAME", "METRIC", "REGION", "COUNTRY", "COUNTRY CODE", "BASELINE"};
      for (const char* m : kMonthTitles) titles.push_back(m + req.SCYear);
      titles.push_back("FULL YEAR TARGET");
    }
    appshared::WriteTitleRow(*sheet, 0, titles, styles.Title);

    const int64_t year = YearOf(req.SCYear);
    const auto types = scorecard::loadMasterBusinessL1Type(*Base, key, year);
    const auto decimals = scorecard::loadMasterBusinessL1DecimalType(*Base, key, year);
    const std::vector<scorecard::TemplateRow> after = scorecard::GeographyRows(geographies, countries, regions);
    std::vector<scorecard::TemplateRow> rowsOfMetric{{"GLOBAL", "GLOBAL", "GLOBAL"}};
    rowsOfMetric.insert(rowsOfMetric.end(), after.begin(), after.end());
    int row = 1;
    for (const auto& metric : req.BmName) {
      auto t = types.find(metric.MetricId);
      auto d = decimals.find(metric.MetricId);
      const std::string type = t == types.end() ? std::string() : t->second;
      const std::string decimal = d == decimals.end() ? std::string("0") : d->second;
      const std::string format = scorecard::CellNumberFormat(type, decimal);
      const xlsx::StyleId value = styles.DataWith(format);
      const std::string heading = scorecard::TrimSpace(metric.Datapoint);
      const std::string typeLabel = scorecard::TypeLabel(type), decimalLabel = scorecard::DecimalLabel(decimal);
      for (const auto& geo : rowsOfMetric) {
        int col = 0;
        sheet->Set(row, col++, business, styles.Data);
        if (owner) sheet->Set(row, col++, req.Date, styles.Data);
        sheet->Set(row, col++, heading, styles.Data);
        sheet->Set(row, col++, geo.Region, styles.Data);
        sheet->Set(row, col++, geo.Country, styles.Data);
        sheet->Set(row, col++, geo.Code, styles.Data);
        if (owner) {
          sheet->Set(row, col++, typeLabel, value);
          if (decimalLabel.empty())
            sheet->Set(row, col++, 0.0, value);
          else
            sheet->Set(row, col++, decimalLabel, value);
          sheet->Set(row, col++, "", styles.GreyWith(format));
          sheet->Set(row, col++, "", styles.GreyWith(""));
        } else {
          for (int i = 0; i < 14; ++i) sheet->Set(row, col++, "", value);
        }
        ++row;
      }
    }
    auto [written, werr] = appshared::SaveReportExclusive(book, Base->TemplatePath, name, Base->GetCurrentUsername(k));
    if (werr) return Value(Base->ErrorResultInfo(werr.Text()));
    toolkit::M data{{"Path", scorecard::AssetsPathOf(Base->TemplatePath)}, {"FileName", written}};
    return Value(Base->SetResultInfo(false, "", Value(data)));
  });
}

toolkit::Value ScorecardController::GetBMFileTemplate(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, "METRICUPLOAD", Right::Upload);
    if (!gate) return gate.Answer;
    const std::string key = Base->PageKey(k).value_or("");
    if (Base->Open(key).first.empty()) return Value(Base->ErrorResultInfo("Invalid page key"));
    Base->Action(k, "Scorecard", "Download Template Metric Owner", "-", "-", "-", "", "");
    SingleTemplateRequest req;
    if (auto err = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(err.Text()));
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr || !conn) return Value(Base->UserMessage(cerr ? cerr.Text() : std::string("No connection")));
    ConnectionCloser closer{conn};
    std::vector<scorecard::TemplateGeography> geographies;
    if (auto err = ReadGeographies(*Base, conn, key, &geographies)) return Value(Base->ErrorResultInfo(err.Text()));
    if (req.BusinessName.empty() || req.BmName.empty() || req.BmId.size() < req.BmName.size()) return {};
    const std::string business = scorecard::SpaceMap(req.BusinessName.front());
    const std::string first = scorecard::SpaceMap(req.BmName.front());
    for (const std::string* part : std::initializer_list<const std::string*>{&business, &first, &req.Date})
      if (!SafeNamePart(*part)) return Value(Base->ErrorResultInfo("A file name may not hold " + *part));
    const std::string name = business + "_" + first + "_" + req.Date + ".xlsx";

    xlsx::Workbook book;
    xlsx::Style titleStyle, dataStyle;
    titleStyle.font.name = dataStyle.font.name = "Calibri";
    titleStyle.font.size = dataStyle.font.size = 11;
    titleStyle.font.bold = true;
    const xlsx::StyleId title = book.AddStyle(titleStyle), data = book.AddStyle(dataStyle);
    auto [sheet, serr] = book.AddSheet(appshared::UniqueSheetName(book, req.BusinessName.front()));
    if (serr) return Value(Base->ErrorResultInfo(serr.Text()));
    appshared::WriteTitleRow(*sheet, 0,
                             {"BUSINESS NAME", "METRIC 1", "REGION", "COUNTRY", "COUNTRY CODE", "BASELINE",
                              "MONTHLY ACTUAL", "YTD ACTUAL", "FULL ACTUAL FORECAST", "FULL YEAR TARGET"},
                             title);
    const auto types = scorecard::loadMasterBusinessL1Type(*Base, key, 0);
    const auto decimals = scorecard::loadMasterBusinessL1DecimalType(*Base, key, 0);
    std::vector<scorecard::TemplateRow> rowsOfMetric{{"GLOBAL", "GLOBAL", "GLOBAL"}};
    const auto after = scorecard::GeographyRows(geographies, true, true);
    rowsOfMetric.insert(rowsOfMetric.end(), after.begin(), after.end());
    int row = 1;
    for (size_t i = 0; i < req.BmName.size(); ++i) {
      auto t = types.find(req.BmId[i]);
      auto d = decimals.find(req.BmId[i]);
      xlsx::Style valueStyle = dataStyle;
      valueStyle.number_format = scorecard::CellNumberFormat(t == types.end() ? std::string() : t->second,
                                                             d == decimals.end() ? std::string("0") : d->second);
      const xlsx::StyleId value = book.AddStyle(valueStyle);
      const std::string heading = scorecard::TrimSpace(req.BmName[i]);
      for (const auto& geo : rowsOfMetric) {
        sheet->Set(row, 0, req.BusinessName.front(), data);
        sheet->Set(row, 1, heading, data);
        sheet->Set(row, 2, geo.Region, data);
        sheet->Set(row, 3, geo.Country, data);
        sheet->Set(row, 4, geo.Code, data);
        for (int c = 5; c < 11; ++c) sheet->Set(row, c, "", value);
        ++row;
      }
    }
    auto [written, werr] = appshared::SaveReportExclusive(book, Base->TemplatePath, name, Base->GetCurrentUsername(k));
    if (werr) return Value(Base->ErrorResultInfo(werr.Text()));
    return Value(Base->SetResultInfo(false, "", Value(written)));
  });
}

}  // namespace duvev::controllers
