// The metric upload form, the two checks for months already published, and the extraction of one key
// metric's rows from a stored owner or finance workbook.
#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "apps/shared/avoid_panic.h"
#include "apps/shared/metric_upload.h"
#include "apps/shared/scorecard_rules.h"
#include "apps/shared/store_reads.h"
#include "apps/web-cb/controllers/scorecard/scorecard_controller.h"
#include "apps/web-cb/controllers/stagingarea/staging_area_controller.h"
#include "apps/web-cb/helper/helper.h"
#include "apps/web-cb/models/masters.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/date_format.h"
#include "toolkit/time.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"
#include "xlsx/cell_name.h"
#include "xlsx/reader.h"

namespace webcb::controllers {

namespace {

using toolkit::Value;

const char* const kUploadValueRows = "BusinessMetricsData";
const char* const kUploadRegionMaster = "Region";
const char* const kNoSheet = "The workbook has no sheet";
const char* const kInvalidDataMonth = "Invalid data month";
constexpr int64_t kMarker = 130895111188;

std::string UploadField(const toolkit::M& fields, const char* key) {
  Value v = fields.Get(key);
  return v.IsString() ? v.Str() : std::string();
}

bool DigitsOnly(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// The scorecard year of "SCYear"; the server's current year when the text is not a year.
int CheckedYear(const std::string& scYear) {
  if (DigitsOnly(scYear) && scYear.size() <= 4) {
    const int y = std::stoi(scYear);
    if (y >= 1) return y;
  }
  return toolkit::Time::Now().UTC().Civil().year;
}

// The first sheet of the stored workbook, with the reader it belongs to; the answer's text when it
// cannot be read (never a path of the server).
struct OpenedSheet {
  xlsx::Reader book;
  xlsx::SheetView sheet;
  std::string failure;
};

OpenedSheet OpenFirstSheet(const std::string& folder, const std::string& name) {
  OpenedSheet out;
  auto [book, oerr] = xlsx::Reader::Open(folder + "/" + name);
  if (oerr) {
    out.failure = appshared::WorkbookErrorText(oerr, folder, name);
    return out;
  }
  out.book = std::move(book);
  if (out.book.SheetCount() == 0) {
    out.failure = kNoSheet;
    return out;
  }
  auto [sheet, serr] = out.book.Sheet(0);
  if (serr) {
    out.failure = appshared::WorkbookErrorText(serr, folder, name);
    return out;
  }
  out.sheet = std::move(sheet);
  return out;
}

// ---- extraction ----

std::string CellText(const xlsx::RowView& row, int col) { return col < row.Size() ? row.Cell(col).Text() : std::string(); }

// A figure of an extracted row: the marker as the whole number it is.
Value Figure(double v) { return v == appshared::kNotAvailableNumber ? Value(kMarker) : Value(v); }

// YTD ACTUAL, BASELINE and FULL YEAR TARGET: the cell's stored number; the marker for a missing cell or a
// text that is empty or "NaN"; false for any other text that is no number.
bool StoredFigure(const xlsx::RowView& row, int col, double* out) {
  *out = appshared::kNotAvailableNumber;
  if (col >= row.Size()) return true;
  xlsx::CellView cell = row.Cell(col);
  if (cell.Type() == xlsx::CellType::Number) {
    const double n = cell.Number().first;
    if (std::isfinite(n)) *out = n;
    return std::isfinite(n);
  }
  const std::string text = appshared::TrimBlanks(cell.Text());
  if (text.empty() || text == "NaN") return true;
  auto [n, err] = cell.Number();
  if (err || !std::isfinite(n)) return false;
  *out = n;
  return true;
}

// A finance month: the marker when the cell is missing or its text empty; otherwise its number (a
// text that is no number counts as 0), rounded to two decimals with halves away from zero.
double MonthFigure(const xlsx::RowView& row, int col) {
  if (col >= row.Size()) return appshared::kNotAvailableNumber;
  xlsx::CellView cell = row.Cell(col);
  const std::string text = appshared::TrimBlanks(cell.Text());
  if (text.empty()) return appshared::kNotAvailableNumber;
  double n = 0;
  if (cell.Type() == xlsx::CellType::Number || cell.Type() == xlsx::CellType::Boolean) {
    n = cell.Number().first;
  } else {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || end != text.data() + text.size()) n = 0;
  }
  if (!std::isfinite(n)) n = 0;
  return appshared::RoundHalfAway(n, 2);
}

// What one extraction works on.
struct ExtractInput {
  const webcb::BusinessMetric* metric = nullptr;
  int64_t categoryId = 0;
  std::string metricType, chain, user;
  bool owner = true;
  int64_t scYear = 0;
  int rowYear = 0, rowMonth = 1;
};

// The rows of the sheet that belong to the metric, as extracted rows.
toolkit::Error ExtractFromSheet(const xlsx::SheetView& sheet, const appshared::RegionLookups& lookups,
                                const ExtractInput& in, std::vector<toolkit::M>* out) {
  const webcb::BusinessMetric& metric = *in.metric;
  const std::string description = appshared::DescriptionAsMetricText(metric.Description);
  const std::string dataPoint = appshared::TrimBlanks(metric.DataPoint);
  const bool percent = in.metricType == "PERCENTAGE";
  const toolkit::Time now = toolkit::Time::Now();
  const toolkit::Time period = toolkit::Time::Date(in.rowYear, in.rowMonth, 1);
  std::string monthKeys[12];
  for (int m = 1; m <= 12; ++m)
    monthKeys[m - 1] = toolkit::Date2String(toolkit::Time::Date(int(in.scYear), m, 1), "MMMYYYY");
  const char* const figureNames[] = {"YTD ACTUAL", "BASELINE", "FULL YEAR TARGET"};
  for (int r = 1; r < sheet.RowCount(); ++r) {
    xlsx::RowView row = sheet.Row(r);
    if (row.Size() < 3) continue;
    const std::string metricText = CellText(row, in.owner ? 2 : 1);
    const std::string trimmed = appshared::TrimBlanks(metricText);
    if (trimmed != description && trimmed != dataPoint) continue;
    const std::string country = CellText(row, in.owner ? 4 : 3);
    const std::string code = CellText(row, in.owner ? 5 : 4);
    auto refuse = [&](int col, int name) {
      return toolkit::Error("The " + std::string(figureNames[name]) + " of " + metricText + " in row " +
                            std::to_string(r + 1) + " (cell " + xlsx::CellName(r, col) + ") is not a number");
    };
    auto scaled = [&](double v) { return percent ? appshared::PercentScaled(v) : v; };
    toolkit::M x;
    if (in.owner) {
      double ytd = 0;
      if (!StoredFigure(row, 8, &ytd)) return refuse(8, 0);
      x.Set("ActualYTD", Figure(scaled(ytd)));
      x.Set("RAG", Value(row.Size() >= 10 ? appshared::StatusWord(row.Cell(9).Text()) : std::string()));
    } else {
      double baseline = 0, target = 0;
      if (!StoredFigure(row, 5, &baseline)) return refuse(5, 1);
      if (!StoredFigure(row, 18, &target)) return refuse(18, 2);
      x.Set("Baseline", Figure(scaled(baseline)));
      for (int m = 1; m <= 12; ++m) x.Set(monthKeys[m - 1], Figure(scaled(MonthFigure(row, 5 + m))));
      x.Set("Target", Figure(scaled(target)));
    }
    const std::string business = CellText(row, 0);
    x.Set("Period", Value(period));
    x.Set("SCId", Value(in.categoryId));
    x.Set("ChainId", Value(in.chain));
    x.Set("BMId", Value(metric.Id));
    x.Set("Year", Value(int64_t(in.rowYear)));
    x.Set("BusinessName", Value(business));
    x.Set("DecimalFormat", Value(metric.DecimalFormat));
    x.Set("MetricType", Value(metric.MetricType));
    x.Set("ScorecardCategory", Value(business));
    x.Set("BusinessMetric", Value(metricText));
    x.Set("BusinessMetricDescription", Value(metric.Description));
    x.Set("CountryCode", Value(code));
    const appshared::RowGeography geo = appshared::GeographyOf(country, code, lookups);
    x.Set("MajorRegion", Value(geo.MajorRegion));
    x.Set("Region", Value(geo.Region));
    x.Set("Country", Value(geo.Country));
    x.Set("CreatedDate", Value(now));
    x.Set("CreatedBy", Value(in.user));
    x.Set("UpdatedDate", Value(now));
    x.Set("UpdatedBy", Value(in.user));
    out->push_back(std::move(x));
  }
  return {};
}

// The year and month digits of a text of six digits or more; false for fewer than five digits or a
// month outside 1 to 12.
bool ReadMonthYear(const std::string& digits, int* year, int* month) {
  if (!DigitsOnly(digits) || digits.size() < 5) return false;
  *year = std::stoi(digits.substr(0, 4));
  *month = std::stoi(digits.substr(4, 2));
  return *year >= 1 && *month >= 1 && *month <= 12;
}

}  // namespace

std::pair<toolkit::Error, toolkit::M> ScorecardController::uploadTemplate(wefta::WebContext& k) const {
  return appshared::ReadMetricUploadForm(
      k, appshared::MetricUploadForm{Base->UploadMetricPath, helper::UploadMaxBytes(), {"date", "downloadOption", "SCYear"}});
}

std::string ScorecardController::getChainID(const std::string& bmid, int64_t from, int64_t to) const {
  return StagingAreaController(Base).getChain(bmid, from, to).first;
}

std::pair<std::vector<toolkit::M>, toolkit::Error> ScorecardController::ExtractMetrics(
    wefta::WebContext& k, const std::string& bmid, const std::string& metricType, const std::string& fileName,
    const std::string& variant, int64_t scYear, const std::string& dataMonth) const {
  Value user = k.Session("username");
  return ExtractMetricRows(user.IsString() && !user.Str().empty() ? user.Str() : std::string("admin"), bmid,
                           metricType, fileName, variant, scYear, dataMonth);
}

std::pair<std::vector<toolkit::M>, toolkit::Error> ScorecardController::ExtractMetricRows(
    const std::string& user, const std::string& bmid, const std::string& metricType, const std::string& fileName,
    const std::string& variant, int64_t scYear, const std::string& dataMonth) const {
  const dalven::ConnectionPtr conn = Base->Ctx ? Base->Ctx->Connection : nullptr;
  if (!conn) return {{}, toolkit::Error("No connection")};
  std::vector<webcb::RegionModel> regions;
  if (auto err = appshared::ReadAll(conn->NewQuery()->From(kUploadRegionMaster), &regions)) return {{}, err};
  appshared::RegionLookups lookups;
  for (const auto& r : regions) lookups.Add(r.Major_Region, r.Region, r.Country, r.CountryCode);

  int dataYear = 0, dataMonthNumber = 0;
  if (dataMonth.size() != 6 || !ReadMonthYear(dataMonth, &dataYear, &dataMonthNumber))
    return {{}, toolkit::Error(kInvalidDataMonth)};

  webcb::BusinessDriverL1Model category;
  if (auto err = appshared::ReadOne(conn, Base->SCTableName(scYear, "BusinessDriverL1"),
                                    {dalven::Eq("businessmetric.id", bmid)}, &category))
    return {{}, err};
  const webcb::BusinessMetric* metric = nullptr;
  for (const auto& m : category.BusinessMetric)
    if (m.Id == bmid) {
      metric = &m;
      break;
    }
  if (!metric) return {{}, toolkit::Error("Not found")};
  const webcb::MetricFile* file = nullptr;
  for (const auto& f : metric->MetricFiles)
    if (f.FileName == fileName) {
      file = &f;
      break;
    }
  // Without the file's entry the workbook is the folder itself, which the reader refuses.
  std::string stored;
  int fileYear = 0, rowMonth = 1;
  if (file && file->MonthYear != 0) {
    if (!ReadMonthYear(std::to_string(file->MonthYear), &fileYear, &rowMonth))
      return {{}, toolkit::Error(kInvalidDataMonth)};
    stored = fileName;
  }
  OpenedSheet opened = OpenFirstSheet(Base->UploadMetricPath, stored);
  if (!opened.failure.empty()) return {{}, toolkit::Error(opened.failure)};

  ExtractInput in;
  in.metric = metric;
  in.categoryId = category.Id;
  in.metricType = metricType;
  in.owner = variant == "owner";
  in.scYear = scYear;
  in.rowYear = dataYear;
  in.rowMonth = rowMonth;
  in.user = user;
  in.chain = getChainID(bmid, scYear, dataYear);
  std::vector<toolkit::M> rows;
  if (auto err = ExtractFromSheet(opened.sheet, lookups, in, &rows)) return {{}, err};
  return {std::move(rows), toolkit::Error()};
}

namespace {

// Both checks: the session and the upload right, the form, the stored workbook's first sheet, the
// earlier uploads looked up by `compare`, the stored workbook removed, and the answer with the question
// when something was found. A workbook the reader refuses stays stored.
template <class Compare>
Value RunUploadCheck(const ScorecardController& c, wefta::WebContext& k, Compare compare, const char* question) {
  return appshared::AvoidPanic([&]() -> toolkit::Value {
    const BaseController& base = *c.Base;
    auto guard = base.LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = base.RequireRight(k, "METRICUPLOAD", Right::Upload);
    if (!gate) return gate.Answer;
    auto [ferr, fields] = c.uploadTemplate(k);
    if (ferr) return Value(base.ErrorResultInfo(ferr.Text()));
    const std::string name = UploadField(fields, "file");
    OpenedSheet opened = OpenFirstSheet(base.UploadMetricPath, name);
    if (!opened.failure.empty()) return Value(base.ErrorResultInfo(opened.failure));
    const dalven::ConnectionPtr conn = base.Ctx ? base.Ctx->Connection : nullptr;
    if (!conn) return Value(base.ErrorResultInfo("The published metric values could not be read"));
    toolkit::M exist;
    if (auto err = compare(conn, opened.sheet, fields, &exist)) {
      base.WriteLog(Value("Metric upload check: the published values could not be read: " + err.Text()));
      return Value(base.ErrorResultInfo("The published metric values could not be read"));
    }
    std::error_code ec;
    if (!std::filesystem::remove(base.UploadMetricPath + "/" + name, ec) || ec)
      return Value(base.ErrorResultInfo("The uploaded workbook could not be removed"));
    if (exist.Len() == 0) return Value(base.SetResultInfo(false, "", Value(toolkit::M{{"payload", Value(fields)}})));
    return Value(base.SetResultInfo(false, appshared::EarlierUploadQuestion(exist, question),
                                    Value(toolkit::M{{"exist", Value(exist)}, {"payload", Value(fields)}})));
  });
}

}  // namespace

toolkit::Value ScorecardController::CheckUploadMetrics(wefta::WebContext& k) {
  auto compare = [](const dalven::ConnectionPtr& conn, const xlsx::SheetView& sheet, const toolkit::M& fields,
                    toolkit::M* exist) {
    return appshared::OwnerEarlierUploads(conn, kUploadValueRows, sheet, UploadField(fields, "date"), exist);
  };
  return RunUploadCheck(*this, k, compare, appshared::kOwnerUploadedQuestion);
}

toolkit::Value ScorecardController::CheckUploadFinanceMetrics(wefta::WebContext& k) {
  // The months of the uploaded scorecard year are compared (the workbook's year).
  auto compare = [](const dalven::ConnectionPtr& conn, const xlsx::SheetView& sheet, const toolkit::M& fields,
                    toolkit::M* exist) {
    return appshared::FinanceEarlierUploads(conn, kUploadValueRows, sheet, CheckedYear(UploadField(fields, "SCYear")),
                                            exist);
  };
  return RunUploadCheck(*this, k, compare, appshared::kFinanceUploadedQuestion);
}

}  // namespace webcb::controllers
