// The metric workbook upload and its two checks.
#include "apps/duv-ev/controllers/scorecard/metric_upload.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "apps/duv-ev/helper/upload.h"
#include "apps/shared/chain_walk.h"
#include "apps/shared/metric_upload.h"
#include "apps/shared/upload_cap.h"
#include "apps/shared/upload_rows.h"
#include "apps/duv-ev/controllers/scorecard/scorecard_cells.h"
#include "apps/duv-ev/controllers/scorecard/scorecard_config.h"
#include "apps/duv-ev/controllers/base/standard_log.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/duv-ev/controllers/scorecard/scorecard_controller.h"
#include "apps/duv-ev/models/masters.h"
#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/date_format.h"
#include "toolkit/m.h"
#include "toolkit/map_data.h"
#include "toolkit/random.h"
#include "toolkit/time.h"
#include "wefta/multipart.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"
#include "xlsx/reader.h"

namespace duvev::controllers {

namespace scorecard {

namespace {

std::atomic<int64_t> gUploadLimit{20 * 1024 * 1024};

using toolkit::Value;

std::string FieldText(const toolkit::M& fields, const char* key) { return appshared::UploadFieldText(fields, key); }
int64_t WholeNumber(const std::string& text) { return appshared::UploadWholeNumber(text); }

// A year-month text as the first day of the month at 00:00 UTC; the zero time when it is not one.
toolkit::Time MonthOf(const std::string& text) { return toolkit::String2Date(text, "YYYYMM"); }
std::string DataMonthText(const toolkit::Time& t) { return toolkit::Date2String(t, "MMM YYYY"); }
std::string PeriodKey(int year, int month) { return toolkit::Date2String(toolkit::Time::Date(year, month, 1), "MMMYYYY"); }

using appshared::TrimBlanks;

std::string SessionUserOrAdmin(wefta::WebContext& k) {
  Value v = k.Session("username");
  return v.IsString() && !v.Str().empty() ? v.Str() : std::string("admin");
}

// The cell's text; the empty text beyond the row.
std::string CellText(const xlsx::RowView& row, int col) { return col < row.Size() ? row.Cell(col).Text() : std::string(); }

// The number rule: the not-available number for an unreadable, not-a-number, empty or "NaN" cell.
double NumberRule(const xlsx::RowView& row, int col) {
  if (col >= row.Size()) return kNotAvailableNumber;
  xlsx::CellView cell = row.Cell(col);
  if (cell.Type() == xlsx::CellType::Number) {
    // Under the general format a number always shows as digits: its text need not be made.
    std::string_view format = cell.NumberFormat();
    if (format.empty() || format == "@" || format == "General" || format == "general" || format == "GENERAL") {
      const double n = cell.Number().first;
      return std::isnan(n) ? kNotAvailableNumber : n;
    }
  }
  const std::string text = TrimBlanks(cell.Text());
  if (text.empty() || text == "NaN") return kNotAvailableNumber;
  auto [n, err] = cell.Number();
  if (err || std::isnan(n)) return kNotAvailableNumber;
  return n;
}

std::string StatusWord(const xlsx::RowView& row) {
  return appshared::StatusWord(row.Size() >= 10 ? row.Cell(9).Text() : std::string());
}

std::pair<xlsx::Reader, toolkit::Error> OpenWorkbook(const std::string& path) {
  return xlsx::Reader::Open(path, duvev::helper::UploadReadLimits());
}

// The answer to an upload the workbook reader refuses: the problem in the user's words. The reader's
// own text names the stored file's place on the server, so it goes to the log only.
toolkit::Value RefusedWorkbook(const BaseController& base, const toolkit::Error& err) {
  StandardLog("# Metric upload: the uploaded workbook is refused: " + err.Text());
  // A workbook past the row cap is told so (the refusal names no path); any other refusal in one text.
  if (const std::string rows = appshared::TooManyRowsText(duvev::helper::UploadMaxRows()); err.Text() == rows)
    return Value(base.ErrorResultInfo(rows));
  return Value(base.ErrorResultInfo("The uploaded file is not an Excel workbook (.xlsx) that can be read"));
}

// The first category of the year's collection holding a key metric with the id.
toolkit::Error CategoryHolding(const dalven::ConnectionPtr& conn, const std::string& table, const std::string& bmid,
                               duvev::BusinessDriverL1Model* out) {
  return ReadOne(conn, table, {dalven::Eq("businessmetric.id", bmid)}, out);
}

}  // namespace

void SetMetricUploadLimit(int64_t bytes) { gUploadLimit = bytes; }
int64_t MetricUploadLimit() { return gUploadLimit; }

std::pair<toolkit::Error, toolkit::M> uploadTemplate(const BaseController& base, wefta::WebContext& k) {
  return appshared::ReadMetricUploadForm(
      k, appshared::MetricUploadForm{base.UploadMetricPath, MetricUploadLimit(), {"date", "downloadOption", "SCYear", "Key"}});
}

std::string getChainID(const BaseController& base, const std::string& bmid, int64_t from, int64_t to,
                       const std::string& key) {
  if (from <= to) return "";
  auto [conn, cerr] = base.PrepareConnection();
  if (cerr || !conn) return "";
  ConnectionCloser closer{conn};
  return appshared::WalkChain<duvev::BusinessDriverL1Model>(
             bmid, from, to, [&](int64_t y) { return base.SCTableName(y, key, "BusinessDriverL1"); },
             [&](const std::string& table, const std::string& id, duvev::BusinessDriverL1Model* out) {
               return CategoryHolding(conn, table, id, out);
             })
      .Id;
}

namespace {

// The region master as the three lookups of the extraction.
using appshared::RegionLookups;

toolkit::Error LoadRegions(const BaseController& base, const dalven::ConnectionPtr& conn, const std::string& key,
                           RegionLookups* out) {
  std::vector<duvev::RegionModel> regions;
  if (auto err = ReadAll(conn->NewQuery()->From(base.AppTableName(key, "Region")), &regions)) return err;
  for (const auto& r : regions) out->Add(r.Major_Region, r.Region, r.Country, r.CountryCode);
  return {};
}

// The data rows of a sheet (rows of three cells or more) by their trimmed metric text, in sheet order.
struct SheetIndex {
  std::unordered_map<std::string, std::vector<int>> rowsOf;
};

SheetIndex IndexSheet(const xlsx::SheetView& sheet, bool owner) {
  SheetIndex index;
  for (int r = 1; r < sheet.RowCount(); ++r) {
    xlsx::RowView row = sheet.Row(r);
    if (row.Size() < 3) continue;
    index.rowsOf[TrimBlanks(CellText(row, owner ? 2 : 1))].push_back(r);
  }
  return index;
}

// Where the key metric's rows are read from and what they carry.
struct ExtractInput {
  const duvev::BusinessMetric* metric = nullptr;
  int categoryId = 0;
  std::string metricType, variant, chain, user;
  int64_t scYear = 0;
  int uploadYear = 1;
  int periodMonth = 1;
};

// The entries of one extracted row, in the order they are set; a row is made from them at once.
class UploadRowEntries {
 public:
  UploadRowEntries() { entries_.reserve(40); }
  void Set(const char* key, Value v) { entries_.push_back(toolkit::MapEntry{key, std::move(v)}); }
  toolkit::M Take() {
    auto d = std::make_shared<toolkit::MapData>();
    d->Adopt(entries_.begin(), entries_.end());
    entries_.clear();
    return toolkit::M(std::move(d));
  }

 private:
  std::vector<toolkit::MapEntry> entries_;
};

// The extracted rows of one key metric from the indexed sheet. What every row of the metric carries
// alike is made once and shared between the rows (values are never changed in place).
std::vector<toolkit::M> ExtractRows(const xlsx::SheetView& sheet, const SheetIndex& index, const RegionLookups& lookups,
                                    const ExtractInput& in) {
  std::vector<toolkit::M> out;
  const duvev::BusinessMetric& metric = *in.metric;
  const bool owner = in.variant == "owner";
  const bool percent = in.metricType == "PERCENTAGE";
  const bool letters = in.metricType == "ABC";
  const toolkit::Time now = toolkit::Time::Now();
  const std::string description = appshared::DescriptionAsMetricText(metric.Description);
  const std::string dataPoint = TrimBlanks(metric.DataPoint);
  std::vector<int> rows;
  for (const std::string* text : {static_cast<const std::string*>(&description), &dataPoint}) {
    auto it = index.rowsOf.find(*text);
    if (it != index.rowsOf.end()) rows.insert(rows.end(), it->second.begin(), it->second.end());
    if (description == dataPoint) break;
  }
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  out.reserve(rows.size());

  const Value vDescription(metric.Description), vId(metric.Id), vChain(in.chain),
      vCategory(int64_t(in.categoryId)), vDecimals(metric.DecimalFormat), vType(in.metricType),
      vPeriod(toolkit::Time::Date(in.uploadYear, in.periodMonth, 1)), vYear(int64_t(in.uploadYear)), vNow(now),
      vUser(in.user), vMissingText{std::string(kNotAvailableText)};
  std::string monthKeys[12];
  if (!owner)
    for (int m = 1; m <= 12; ++m) monthKeys[m - 1] = PeriodKey(int(in.scYear), m);
  UploadRowEntries x;
  // A text value; the missing-text marker shared.
  auto textOr = [&](std::string t, bool missing) { return missing ? vMissingText : Value(std::move(t)); };
  for (int r : rows) {
    xlsx::RowView row = sheet.Row(r);
    const Value business(CellText(row, 0));
    x.Set("ScorecardCategory", business);
    x.Set("BusinessName", business);
    std::string metricText, country, code;
    if (owner) {
      metricText = CellText(row, 2);
      country = CellText(row, 4);
      code = CellText(row, 5);
      if (CellText(row, 6) == "Alphabetical") {
        std::string t = CellText(row, 8);
        const bool missing = t.empty() || t == "NaN";
        x.Set("ActualYTDStr", textOr(std::move(t), missing));
      } else {
        double v = NumberRule(row, 8);
        if (percent) v = appshared::PercentScaled(v);
        x.Set("ActualYTD", Value(v));
      }
      x.Set("RAG", Value(StatusWord(row)));
    } else {
      metricText = CellText(row, 1);
      country = CellText(row, 3);
      code = CellText(row, 4);
      if (letters) {
        std::string b = CellText(row, 5);
        const bool missing = b.empty() || b == "NaN";
        x.Set("BaselineStr", textOr(std::move(b), missing));
        for (int m = 1; m <= 12; ++m) {
          std::string t = CellText(row, 5 + m);
          const bool empty = t.empty();
          x.Set(monthKeys[m - 1].c_str(), textOr(std::move(t), empty));
        }
        std::string t = CellText(row, 18);
        const bool empty = t.empty();
        x.Set("TargetStr", textOr(std::move(t), empty));
      } else {
        auto scaled = [&](double v) { return percent ? appshared::PercentScaled(v) : v; };
        x.Set("Baseline", Value(scaled(NumberRule(row, 5))));
        // The months keep the precision they were uploaded with, as the baseline and the target do.
        for (int m = 1; m <= 12; ++m) x.Set(monthKeys[m - 1].c_str(), Value(scaled(NumberRule(row, 5 + m))));
        x.Set("Target", Value(scaled(NumberRule(row, 18))));
      }
    }
    appshared::RowGeography geo = appshared::GeographyOf(country, code, lookups);
    const std::string &major = geo.MajorRegion, &region = geo.Region, &name = geo.Country;
    const Value vCode(code);
    const Value vName = name == code ? vCode : Value(name);
    const Value vRegion = region == name ? vName : Value(region);
    x.Set("MajorRegion", major == region ? vRegion : Value(major));
    x.Set("Region", vRegion);
    x.Set("Country", vName);
    x.Set("BusinessMetric", Value(std::move(metricText)));
    x.Set("BusinessMetricDescription", vDescription);
    x.Set("BMId", vId);
    x.Set("ChainId", vChain);
    x.Set("SCId", vCategory);
    x.Set("DecimalFormat", vDecimals);
    x.Set("MetricType", vType);
    x.Set("CountryCode", vCode);
    x.Set("Period", vPeriod);
    x.Set("Year", vYear);
    x.Set("CreatedDate", vNow);
    x.Set("UpdatedDate", vNow);
    x.Set("CreatedBy", vUser);
    x.Set("UpdatedBy", vUser);
    out.push_back(x.Take());
  }
  return out;
}

// The stored category holding the key metric, the metric, and the month of the file record: the path
// of the stored workbook when the record names a month, else the folder (which no reader opens).
struct StoredMetric {
  duvev::BusinessDriverL1Model category;  // as read by FindStoredMetric
  const duvev::BusinessMetric* metric = nullptr;
  int categoryId = 0;
  std::string path;
  int month = 1;
};

// The key metric in a stored category (which must outlive *out), and its file record's month.
toolkit::Error LocateStoredMetric(const BaseController& base, const duvev::BusinessDriverL1Model& category,
                                  const std::string& bmid, const std::string& fileName, StoredMetric* out) {
  out->metric = nullptr;
  out->categoryId = category.Id;
  for (const auto& m : category.BusinessMetric)
    if (m.Id == bmid) {
      out->metric = &m;
      break;
    }
  if (!out->metric) return toolkit::Error("Not found");
  const duvev::MetricFile* file = nullptr;
  for (const auto& f : out->metric->MetricFiles)
    if (f.FileName == fileName) file = &f;
  out->path = base.UploadMetricPath;
  if (file && file->MonthYear != 0) {
    out->path += "/" + fileName;
    const std::string digits = std::to_string(file->MonthYear);
    out->month = digits.size() > 4 ? int(WholeNumber(digits.substr(4))) : 1;
  }
  return {};
}

// The same on the first stored category of the year holding the key metric.
toolkit::Error FindStoredMetric(const BaseController& base, const dalven::ConnectionPtr& conn, const std::string& key,
                                int64_t scYear, const std::string& bmid, const std::string& fileName,
                                StoredMetric* out) {
  if (auto err = CategoryHolding(conn, base.SCTableName(scYear, key, "BusinessDriverL1"), bmid, &out->category))
    return err;
  return LocateStoredMetric(base, out->category, bmid, fileName, out);
}

}  // namespace

std::pair<std::vector<toolkit::M>, toolkit::Error> ExtractMetrics(const BaseController& base, wefta::WebContext& k,
                                                                  const std::string& bmid,
                                                                  const std::string& metricType,
                                                                  const std::string& fileName,
                                                                  const std::string& variant, int64_t scYear,
                                                                  const std::string& dataMonth,
                                                                  const std::string& key) {
  auto [conn, cerr] = base.PrepareConnection();
  if (cerr || !conn) return {{}, cerr ? cerr : toolkit::Error("No connection")};
  ConnectionCloser closer{conn};
  RegionLookups lookups;
  if (auto err = LoadRegions(base, conn, key, &lookups)) return {{}, err};
  StoredMetric stored;
  if (auto err = FindStoredMetric(base, conn, key, scYear, bmid, fileName, &stored)) return {{}, err};
  auto [book, oerr] = OpenWorkbook(stored.path);
  if (oerr) return {{}, oerr};
  auto [sheet, serr] = book.Sheet(0);
  if (serr) return {{}, serr};
  ExtractInput in;
  in.metric = stored.metric;
  in.categoryId = stored.categoryId;
  in.metricType = metricType;
  in.variant = variant;
  in.scYear = scYear;
  in.uploadYear = MonthOf(dataMonth).UTC().Civil().year;
  in.periodMonth = stored.month;
  in.user = SessionUserOrAdmin(k);
  in.chain = getChainID(base, bmid, scYear, in.uploadYear, key);
  return {ExtractRows(sheet, IndexSheet(sheet, variant == "owner"), lookups, in), toolkit::Error()};
}

// A workbook read once for a run: the reader owns what its sheet view reads, so both stay in place.
struct CachedSheet {
  xlsx::Reader book;
  xlsx::SheetView sheet;
  std::map<bool, SheetIndex> index;  // by owner
};

struct ExtractCache {
  bool regionsRead = false;
  RegionLookups regions;
  std::map<std::string, std::unique_ptr<CachedSheet>> sheets;  // by path
};

std::shared_ptr<ExtractCache> NewExtractCache() { return std::make_shared<ExtractCache>(); }

std::pair<std::vector<toolkit::M>, toolkit::Error> ExtractMetricsCached(
    ExtractCache& cache, const BaseController& base, wefta::WebContext& k, const std::string& bmid,
    const std::string& metricType, const std::string& fileName, const std::string& variant, int64_t scYear,
    const std::string& dataMonth, const std::string& key) {
  auto [conn, cerr] = base.PrepareConnection();
  if (cerr || !conn) return {{}, cerr ? cerr : toolkit::Error("No connection")};
  ConnectionCloser closer{conn};
  if (!cache.regionsRead) {
    if (auto err = LoadRegions(base, conn, key, &cache.regions)) return {{}, err};
    cache.regionsRead = true;
  }
  StoredMetric stored;
  if (auto err = FindStoredMetric(base, conn, key, scYear, bmid, fileName, &stored)) return {{}, err};
  std::unique_ptr<CachedSheet>& held = cache.sheets[stored.path];
  if (!held) {
    auto [book, oerr] = OpenWorkbook(stored.path);
    if (oerr) {
      cache.sheets.erase(stored.path);
      return {{}, oerr};
    }
    auto made = std::unique_ptr<CachedSheet>(new CachedSheet{std::move(book), xlsx::SheetView(), {}});
    auto [sheet, serr] = made->book.Sheet(0);
    if (serr) {
      cache.sheets.erase(stored.path);
      return {{}, serr};
    }
    made->sheet = std::move(sheet);
    held = std::move(made);
  }
  const bool owner = variant == "owner";
  auto at = held->index.find(owner);
  if (at == held->index.end()) at = held->index.emplace(owner, IndexSheet(held->sheet, owner)).first;
  ExtractInput in;
  in.metric = stored.metric;
  in.categoryId = stored.categoryId;
  in.metricType = metricType;
  in.variant = variant;
  in.scYear = scYear;
  in.uploadYear = MonthOf(dataMonth).UTC().Civil().year;
  in.periodMonth = stored.month;
  in.user = SessionUserOrAdmin(k);
  in.chain = getChainID(base, bmid, scYear, in.uploadYear, key);
  return {ExtractRows(held->sheet, at->second, cache.regions, in), toolkit::Error()};
}

std::pair<toolkit::Error, std::vector<toolkit::M>> multiSheetProcess(
    const BaseController& base, wefta::WebContext& k, const toolkit::M& fields,
    std::vector<duvev::BusinessDriverL1Model>& categories, const std::string& folder, const std::string& scYear,
    const std::string& dataMonth, appshared::UploadRowNotes* notes) {
  auto [book, oerr] = OpenWorkbook(folder + "/" + FieldText(fields, "file"));
  if (oerr) return {oerr, {}};
  return multiSheetProcess(base, k, fields, categories, book, scYear, dataMonth, notes);
}

namespace {

// A turn of the rows to a known key metric: where the metric sits in `categories` and its file record.
struct UploadTurn {
  size_t category = 0, metric = 0;
  duvev::MetricFile file;
};

// The stored category that the store's filtered read would give for the key metric: the first of the
// collection (read once, in store order) holding it; null when none does.
const duvev::BusinessDriverL1Model* UploadHolderOf(const std::vector<duvev::BusinessDriverL1Model>& stored,
                                                   const std::string& bmid) {
  for (const auto& category : stored)
    for (const auto& m : category.BusinessMetric)
      if (m.Id == bmid) return &category;
  return nullptr;
}

}  // namespace

std::pair<toolkit::Error, std::vector<toolkit::M>> multiSheetProcess(
    const BaseController& base, wefta::WebContext& k, const toolkit::M& fields,
    std::vector<duvev::BusinessDriverL1Model>& categories, xlsx::Reader& book, const std::string& scYear,
    const std::string& dataMonth, appshared::UploadRowNotes* notes) {
  std::vector<toolkit::M> results;
  auto [sheet, serr] = book.Sheet(0);
  if (serr) return {serr, {}};
  const int64_t year = WholeNumber(scYear);
  const std::string key = FieldText(fields, "Key");
  const std::string variant = FieldText(fields, "downloadOption");
  const bool owner = variant == "owner";
  auto [conn, cerr] = base.PrepareConnection();
  if (cerr || !conn) return {cerr ? cerr : toolkit::Error("No connection"), {}};
  ConnectionCloser closer{conn};
  const toolkit::Time month = MonthOf(dataMonth);
  const bool monthReadable = dataMonth.size() == 6 && !month.IsZero();
  const std::string monthText = monthReadable ? DataMonthText(month) : std::string();
  const std::string table = base.SCTableName(year, key, "BusinessDriverL1");
  const std::string user = SessionUserOrAdmin(k);

  // The rows, top to bottom, up to the first one that fails a check: every turn to a known key metric
  // adds the workbook's file record to that metric.
  std::vector<UploadTurn> turns;
  std::vector<size_t> touched;  // categories given a record, in the order of their first one
  appshared::UploadRowChecks checks{variant, monthText, FieldText(fields, "original-file"), FieldText(fields, "SCYear"),
                                    monthReadable};
  const toolkit::Error rowError =
      appshared::WalkUploadRows(sheet, checks, categories, [&](size_t c, size_t i) -> toolkit::Error {
        UploadTurn turn;
        turn.category = c;
        turn.metric = i;
        turn.file = appshared::NewMetricFile<duvev::MetricFile>(fields, user);
        categories[c].BusinessMetric[i].MetricFiles.push_back(turn.file);
        if (std::find(touched.begin(), touched.end(), c) == touched.end()) touched.push_back(c);
        turns.push_back(std::move(turn));
        return toolkit::Error();
      }, notes);

  // One save per category holding new records (a save that fails shows when its record is read back).
  for (size_t c : touched) {
    auto q = conn->NewQuery()
                 ->From(table)
                 ->SetConfig("pooling", base.Ctx ? base.Ctx->Pooling() : false)
                 ->SetConfig("multiexec", true)
                 ->Save();
    q->Exec(toolkit::M{{"data", Value(&categories[c])}});
    q->Close();
  }

  // Each turn's rows, extracted from the stored records, on the workbook, region master and categories
  // read once for the whole upload.
  RegionLookups lookups;
  SheetIndex index;
  std::vector<duvev::BusinessDriverL1Model> stored;
  if (!turns.empty()) {
    if (auto err = LoadRegions(base, conn, key, &lookups)) return {err, {}};
    index = IndexSheet(sheet, owner);
    // Unread, each turn reads its category itself (and meets the read's failure there).
    if (ReadAll(conn->NewQuery()->From(table), &stored)) stored.clear();
  }
  for (const UploadTurn& turn : turns) {
    const duvev::BusinessMetric& m = categories[turn.category].BusinessMetric[turn.metric];
    auto [merr, result] = appshared::UploadResultStart(turn.file);
    if (merr) return {merr, {}};
    StoredMetric found;
    if (const duvev::BusinessDriverL1Model* holder = UploadHolderOf(stored, m.Id)) {
      if (auto err = LocateStoredMetric(base, *holder, m.Id, turn.file.FileName, &found)) return {err, {}};
    } else if (auto err = FindStoredMetric(base, conn, key, year, m.Id, turn.file.FileName, &found)) {
      return {err, {}};
    }
    if (found.path == base.UploadMetricPath) {
      // The file record was not stored: the extraction has no workbook to read.
      auto [none, err] = OpenWorkbook(found.path);
      return {err ? err : toolkit::Error("The uploaded workbook is not recorded on " + m.Id), {}};
    }
    ExtractInput in;
    in.metric = found.metric;
    in.categoryId = found.categoryId;
    in.metricType = m.MetricType;
    in.variant = variant;
    in.scYear = year;
    in.uploadYear = month.UTC().Civil().year;
    in.periodMonth = found.month;
    in.user = user;
    if (rowError) continue;  // the answer is the row's failure: nothing to extract
    in.chain = getChainID(base, m.Id, year, in.uploadYear, key);
    std::vector<toolkit::M> rows = ExtractRows(sheet, index, lookups, in);
    appshared::CompleteUploadResult(result, variant, year, std::move(rows), m.Id, m.DataPoint, m.MetricType);
    results.push_back(std::move(result));
  }
  if (rowError) return {rowError, {}};
  return {toolkit::Error(), results};
}

}  // namespace scorecard

namespace {

using toolkit::Value;

std::string UploadField(const toolkit::M& fields, const char* key) { return appshared::UploadFieldText(fields, key); }

// Both checks: the upload form, the stored workbook opened, the earlier uploads looked up by `compare`,
// the workbook removed.
template <class Compare>
toolkit::Value RunCheck(BaseController& base, wefta::WebContext& k, Compare compare, const std::string& question) {
  auto [ferr, fields] = scorecard::uploadTemplate(base, k);
  if (ferr) return Value(base.ErrorResultInfo(ferr.Text()));
  const std::string path = base.UploadMetricPath + "/" + UploadField(fields, "file");
  auto [book, oerr] = scorecard::OpenWorkbook(path);
  auto [sheet, serr] = oerr ? std::pair<xlsx::SheetView, toolkit::Error>{} : book.Sheet(0);
  if (oerr || serr) {
    // A workbook the reader refuses is not kept.
    std::error_code ec;
    std::filesystem::remove(path, ec);
    return scorecard::RefusedWorkbook(base, oerr ? oerr : serr);
  }
  auto [conn, cerr] = base.PrepareConnection();
  if (cerr || !conn) return Value(base.UserMessage(cerr ? cerr.Text() : std::string("No connection")));
  ConnectionCloser closer{conn};
  const std::string table = base.AppTableName(base.PageKey(k).value_or(""), "BusinessMetricsData");
  toolkit::M exist;
  if (auto err = compare(conn, table, sheet, fields, &exist)) return Value(base.ErrorResultInfo(err.Text()));
  std::error_code ec;
  if (!std::filesystem::remove(path, ec) || ec)
    return Value(base.ErrorResultInfo(ec ? ec.message() : std::string("The stored workbook could not be removed")));
  if (exist.Len() == 0) return Value(base.SetResultInfo(false, "", Value(toolkit::M{{"payload", Value(fields)}})));
  return Value(base.SetResultInfo(false, appshared::EarlierUploadQuestion(exist, question),
                                  Value(toolkit::M{{"exist", Value(exist)}, {"payload", Value(fields)}})));
}

}  // namespace

toolkit::Value ScorecardController::CheckUploadMetrics(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, "METRICUPLOAD", Right::Upload);
    if (!gate) return gate.Answer;
    if (Base->Open(Base->PageKey(k).value_or("")).first.empty()) return Value(Base->ErrorResultInfo("Invalid page key"));
    auto compare = [](const dalven::ConnectionPtr& conn, const std::string& table, const xlsx::SheetView& sheet,
                      const toolkit::M& fields, toolkit::M* exist) {
      return appshared::OwnerEarlierUploads(conn, table, sheet, UploadField(fields, "date"), exist);
    };
    return RunCheck(*Base, k, compare, appshared::kOwnerUploadedQuestion);
  });
}

toolkit::Value ScorecardController::CheckUploadFinanceMetrics(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, "METRICUPLOAD", Right::Upload);
    if (!gate) return gate.Answer;
    if (Base->Open(Base->PageKey(k).value_or("")).first.empty()) return Value(Base->ErrorResultInfo("Invalid page key"));
    // The months of the current calendar year are compared.
    const int year = toolkit::Time::Now().Local().Civil().year;
    auto compare = [year](const dalven::ConnectionPtr& conn, const std::string& table, const xlsx::SheetView& sheet,
                          const toolkit::M&, toolkit::M* exist) {
      return appshared::FinanceEarlierUploads(conn, table, sheet, year, exist);
    };
    return RunCheck(*Base, k, compare, appshared::kFinanceUploadedQuestion);
  });
}

toolkit::Value ScorecardController::UploadMetricsTemplate(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, "METRICUPLOAD", Right::Upload);
    if (!gate) return gate.Answer;
    const std::string key = Base->PageKey(k).value_or("");
    if (Base->Open(key).first.empty()) return Value(Base->ErrorResultInfo("Invalid page key"));
    Base->Action(k, "Scorecard", "Upload Metrics Data", "-", "-", "-", "", "");
    auto [ferr, fields] = scorecard::uploadTemplate(*Base, k);
    if (ferr) return Value(Base->ErrorResultInfo(ferr.Text()));
    xlsx::Reader book;
    if (fields.Has("file")) {
      // A workbook the reader refuses is not kept.
      const std::string stored = Base->UploadMetricPath + "/" + UploadField(fields, "file");
      auto [opened, oerr] = scorecard::OpenWorkbook(stored);
      auto [sheet, serr] = oerr ? std::pair<xlsx::SheetView, toolkit::Error>{} : opened.Sheet(0);
      if (oerr || serr) {
        std::error_code ec;
        std::filesystem::remove(stored, ec);
        return scorecard::RefusedWorkbook(*Base, oerr ? oerr : serr);
      }
      book = std::move(opened);
    }
    const std::string date = UploadField(fields, "date");
    const std::string scYear = UploadField(fields, "SCYear");
    const int64_t year = scorecard::WholeNumber(scYear);
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr || !conn) return Value(Base->UserMessage(cerr ? cerr.Text() : std::string("No connection")));
    ConnectionCloser closer{conn};
    std::vector<duvev::BusinessDriverL1Model> categories;
    if (auto err = ReadAll(conn->NewQuery()->From(Base->SCTableName(year, key, "BusinessDriverL1")), &categories))
      return Value(Base->ErrorResultInfo(err.Text()));
    // What the rows hold that no figure will carry is named in the answer's message.
    appshared::UploadRowNotes notes;
    auto [perr, results] =
        fields.Has("file")
            ? scorecard::multiSheetProcess(*Base, k, fields, categories, book, scYear, date, &notes)
            : scorecard::multiSheetProcess(*Base, k, fields, categories, Base->UploadMetricPath, scYear, date, &notes);
    if (perr) return Value(Base->ErrorResultInfo(perr.Text()));
    Value remap = scorecard::ReMappingSummaryBD(*Base, year, key);
    if (remap.IsString()) return remap;
    auto [answer, merr] = toolkit::ToM(remap);
    if (merr || answer.Get("IsError").Bool()) return remap;
    toolkit::List data;
    data.reserve(results.size());
    for (auto& r : results) data.push_back(Value(std::move(r)));
    return Value(Base->SetResultInfo(false, notes.Text(), Value(std::move(data))));
  });
}

}  // namespace duvev::controllers
