// The shared rules of the metric workbook upload.
#include "apps/shared/metric_upload.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "apps/shared/scorecard_rules.h"
#include "apps/shared/store_reads.h"
#include "apps/shared/upload.h"
#include "apps/shared/write_body.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/date_format.h"
#include "toolkit/random.h"
#include "toolkit/text_case.h"
#include "toolkit/time.h"
#include "wefta/multipart.h"
#include "wefta/web_context.h"
#include "xlsx/reader.h"

namespace appshared {

namespace {

using toolkit::Value;

// A sent name of just ".xlsx" passes. Since the match includes the dot, ReadMetricUploadForm can
// later cut the extension at the last dot without checking that there is one.
bool EndsWithXlsx(const std::string& name) {
  if (name.size() < 5) return false;
  std::string tail = name.substr(name.size() - 5);
  // tolower is undefined for negative values, so bytes above 0x7F in a UTF-8 name go through
  // unsigned char first.
  for (auto& c : tail) c = char(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".xlsx";
}

// The sent name's last path element ("/" and "\\" both separate).
std::string SentLastElement(std::string sent) {
  // "C:\data\mar.xlsx" becomes "mar.xlsx"; a name that ends in a separator becomes empty and then
  // fails the extension check.
  if (size_t slash = sent.find_last_of("/\\"); slash != std::string::npos) sent = sent.substr(slash + 1);
  return sent;
}

// Whether the uploaded content begins with the zip signature (read without loading a spilled part).
bool StartsAsZip(const wefta::FileHeader& file) {
  static const std::string kZip("PK\x03\x04", 4);
  std::string head;
  if (file.OnDisk()) {
    FILE* f = std::fopen(file.DiskPath().c_str(), "rb");
    if (!f) return false;
    char buf[4];
    const size_t n = std::fread(buf, 1, sizeof buf, f);
    std::fclose(f);
    // Fewer than four bytes read leave a shorter head, which cannot equal the signature, so an
    // empty or cut-off file is refused here.
    head.assign(buf, n);
  } else {
    auto [content, err] = file.Content();
    if (err) return false;
    head = content.substr(0, 4);
  }
  return head == kZip;
}

// The search resumes behind the inserted text, so a replacement that itself contains `what` is not
// replaced again without end. An empty `what` would match at every position, hence the early
// return.
void ReplaceAll(std::string& text, const std::string& what, const std::string& with) {
  if (what.empty()) return;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}

// The first day of a six-digit year-month text at 00:00 UTC; the zero time for any other text.
toolkit::Time SixDigitMonth(const std::string& date) {
  if (date.size() != 6) return toolkit::Time();
  for (char c : date)
    if (!std::isdigit(static_cast<unsigned char>(c))) return toolkit::Time();
  // Six digits are certain by now, so stoi can neither throw nor overflow. "201703" gives 2017 and
  // 3, while "201713" fails the month check below and yields the zero time.
  const int year = std::stoi(date.substr(0, 4)), month = std::stoi(date.substr(4));
  if (year < 1 || month < 1 || month > 12) return toolkit::Time();
  return toolkit::Time::Date(year, month, 1);
}

// A row may hold fewer cells than the sheet has columns; a column past its end reads as empty
// text.
std::string CellTextAt(const xlsx::RowView& row, int col) {
  return col < row.Size() ? row.Cell(col).Text() : std::string();
}

}  // namespace

std::pair<toolkit::Error, toolkit::M> ReadMetricUploadForm(wefta::WebContext& k, const MetricUploadForm& rules) {
  toolkit::M fields;
  wefta::MultipartResult form = k.GetPayloadMultipart();
  if (form.Err) return {form.Err, fields};
  for (const std::string& name : rules.TextParts) {
    auto it = form.Values.find(name);
    // Of a text part sent several times the first value counts. A part sent with empty text is
    // still set, unlike one that was not sent.
    if (it != form.Values.end() && !it->second.empty()) fields.Set(name, Value(it->second.front()));
  }
  auto files = form.Files.find(rules.FilePart);
  // A form without the file part is no error; the caller recognises it by the absent "file" field.
  if (files == form.Files.end() || files->second.empty()) return {toolkit::Error(), fields};
  std::vector<const wefta::FileHeader*> sent;
  if (rules.EveryFilePart)
    for (const auto& part : files->second) sent.push_back(part.get());
  else
    sent.push_back(files->second.front().get());
  // Every part passes the checks before any is stored.
  for (const wefta::FileHeader* file : sent) {
    if (!file) return {toolkit::Error("The file part could not be read"), fields};
    if (!EndsWithXlsx(SentLastElement(file->Filename))) return {toolkit::Error("Only .xlsx workbooks can be uploaded"), fields};
    // The size is compared before StartsAsZip, so an oversized part is refused without its content
    // being fetched.
    if (file->Size > rules.MaxBytes)
      return {toolkit::Error("The workbook is larger than " + std::to_string(rules.MaxBytes) + " bytes"), fields};
    if (!StartsAsZip(*file)) return {toolkit::Error("The file is not an .xlsx workbook"), fields};
  }
  for (const wefta::FileHeader* file : sent) {
    const std::string name = SentLastElement(file->Filename);
    // A random name that happens to be taken is drawn again.
    for (int attempt = 0;; ++attempt) {
      // The sent name contributes nothing but its extension, in the case it was sent: "Mar.XLSX"
      // is stored as 20 random characters and ".XLSX".
      const std::string stored = toolkit::RandomString(20) + name.substr(name.rfind('.'));
      toolkit::Error err = WriteFormFileExclusive(*file, rules.Folder, stored);
      // Attempts 0 to 7 draw again when the name is taken, so there are at most nine draws; a
      // ninth collision is returned as the error, as is any other failure at once.
      if (IsUploadNameTaken(err) && attempt < 8) continue;
      if (err) return {err, fields};
      // Each stored part sets the same two fields, so with several parts they describe the last
      // one. "original-file" keeps the name as sent, including any path in front of it.
      fields.Set("file", Value(stored));
      fields.Set("original-file", Value(file->Filename));
      break;
    }
  }
  return {toolkit::Error(), fields};
}

std::string UploadFieldText(const toolkit::M& fields, const char* key) {
  Value v = fields.Get(key);
  // A field holding something other than a string also reads as empty.
  return v.IsString() ? v.Str() : std::string();
}

int64_t UploadWholeNumber(const std::string& text) {
  int64_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // The whole text must be consumed: "2018" gives 2018, while "2018x", " 2018", "+2018" and a
  // number beyond 64 bits give 0. A leading minus is accepted. Callers cannot tell a sent "0" from
  // a text that is no number.
  return ec == std::errc() && end == text.data() + text.size() ? n : 0;
}

std::string WorkbookErrorText(const toolkit::Error& err, const std::string& folder, const std::string& name) {
  std::string text = err.Text();
  // The full path must go before the folder alone; the other way round the folder part would
  // already be rewritten and the path would no longer match. With folder "/m" and name "a.xlsx",
  // "open /m/a.xlsx" becomes "open a.xlsx".
  ReplaceAll(text, folder + "/" + name, name.empty() ? std::string("the metric-file folder") : name);
  ReplaceAll(text, folder, "the metric-file folder");
  return text;
}

OpenedSheet OpenFirstSheet(const std::string& folder, const std::string& name, const xlsx::ReadLimits& limits,
                           const std::string& noSheet) {
  OpenedSheet out;
  auto [book, oerr] = xlsx::Reader::Open(folder + "/" + name, limits);
  if (oerr) {
    out.failure = WorkbookErrorText(oerr, folder, name);
    return out;
  }
  // The reader moves into the result before the sheet is taken from it, so the returned view comes
  // from the very reader that travels with it.
  out.book = std::move(book);
  if (out.book.SheetCount() == 0) {
    out.failure = noSheet;
    return out;
  }
  auto [sheet, serr] = out.book.Sheet(0);
  if (serr) {
    out.failure = WorkbookErrorText(serr, folder, name);
    return out;
  }
  out.sheet = std::move(sheet);
  return out;
}

void RemoveRefusedUpload(const std::string& folder, const std::string& name) {
  // An empty name or "." would address the folder itself, ".." its parent, and a slash could lead
  // into another folder.
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return;
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing; the result is dropped, so the
  // caller still reports the reader's refusal and not this one.
  std::filesystem::remove(folder + "/" + name, ec);
}

OpenedSheet OpenUploadedSheet(const std::string& folder, const std::string& name, const xlsx::ReadLimits& limits,
                              const std::string& noSheet) {
  OpenedSheet out = OpenFirstSheet(folder, name, limits, noSheet);
  // A failure can arrive with a reader that did open, for example on a workbook without sheets.
  // Resetting both members gives every refusal the same empty shape beside its text.
  if (!out.failure.empty()) {
    RemoveRefusedUpload(folder, name);
    out.book = xlsx::Reader();
    out.sheet = xlsx::SheetView();
  }
  return out;
}

std::string UploadMonthText(const std::string& date) {
  const toolkit::Time month = SixDigitMonth(date);
  return month.IsZero() ? std::string() : toolkit::Date2String(month, "MMM YYYY");
}

std::string UploadRowRefusal(const std::string& variant, const std::string& dataMonthCell,
                             const std::string& uploadMonth, const std::string& originalFile,
                             const std::string& scYear) {
  // Without the test for an empty upload month, an empty DATA MONTH cell would equal it and the
  // row would pass.
  if (variant == "owner" && (uploadMonth.empty() || dataMonthCell != uploadMonth)) return kUploadMonthMismatch;
  if (variant == "finance" && originalFile.find(scYear) == std::string::npos) return kUploadYearMismatch;
  return "";
}

toolkit::Error OwnerEarlierUploads(const dalven::ConnectionPtr& conn, const std::string& table,
                                   const xlsx::SheetView& sheet, const std::string& date, toolkit::M* exist) {
  const toolkit::Time month = SixDigitMonth(date);
  std::string last;  // the last compared METRIC text: empty before the first, so empty texts are never looked up
  // Row 0 holds the headings, so the data starts at 1.
  for (int r = 1; r < sheet.RowCount(); ++r) {
    xlsx::RowView row = sheet.Row(r);
    if (row.Size() < 3) continue;
    const std::string metric = row.Cell(2).Text();
    // Just the preceding looked-up text is compared, so unsorted rows A, A, B, A cost three
    // queries, and the second run of A sets the same entry again. Rows too short to hold the cell
    // do not break a run.
    if (metric == last) continue;
    auto [rows, err] = FetchAll(
        conn->NewQuery()->From(table)->Where({dalven::Eq("businessmetric", metric), dalven::Eq("period", Value(month))}));
    if (err) return err;
    last = metric;
    if (rows.empty()) continue;
    Value period = rows.front().Get("period");
    // The first published row supplies both the key and the month shown; the key is the stored
    // metric name, not the cell's text.
    const toolkit::Time t = period.IsTime() ? period.AsTime() : toolkit::Time();
    exist->Set(rows.front().GetString("businessmetric"), Value(toolkit::Date2String(t.UTC(), "MMM YYYY")));
  }
  return {};
}

toolkit::Error FinanceEarlierUploads(const dalven::ConnectionPtr& conn, const std::string& table,
                                     const xlsx::SheetView& sheet, int year, toolkit::M* exist) {
  std::string previous;
  bool visited = false;
  for (int r = 1; r < sheet.RowCount(); ++r) {
    xlsx::RowView row = sheet.Row(r);
    if (row.Size() < 2) continue;
    const std::string metric = row.Cell(1).Text();
    // `visited` marks that a row was seen, so a first run of empty texts is looked up here,
    // whereas OwnerEarlierUploads skips it.
    const bool same = visited && metric == previous;
    previous = metric;
    visited = true;
    if (same) continue;
    // The match spans 1 January to 1 December inclusive, which covers periods stored as the first
    // of a month. Grouping on metric and period folds many published rows of one month into a
    // single group, and the sort makes the months ascend.
    toolkit::List stages{
        Value(toolkit::M{{"$match", Value(toolkit::M{
                                        {"businessmetric", metric},
                                        {"period", Value(toolkit::M{{"$gte", Value(toolkit::Time::Date(year, 1, 1))},
                                                                    {"$lte", Value(toolkit::Time::Date(year, 12, 1))}})}})}}),
        Value(toolkit::M{{"$group", Value(toolkit::M{{"_id", Value(toolkit::M{{"businessmetric", "$businessmetric"},
                                                                              {"period", "$period"}})}})}}),
        Value(toolkit::M{{"$sort", Value(toolkit::M{{"_id.period", 1}})}}),
    };
    auto [groups, err] = FetchAll(conn->NewQuery()->From(table)->Command("pipe", Value(stages)));
    if (err) return err;
    toolkit::List months;
    for (const auto& g : groups) {
      Value id = g.Get("_id");
      if (!id.IsMap()) continue;
      Value p = id.AsM().Get("period");
      if (!p.IsTime()) continue;
      const toolkit::CivilTime c = p.AsTime().UTC().Civil();
      // The month becomes a cell index next, so it has to lie within 1 to 12.
      if (c.year != year || c.month < 1 || c.month > 12) continue;
      // January reads index 6 and December index 17. A month whose cell is empty, or lies past the
      // row's end, is not asked about. The cells are those of the run's first row; later rows of
      // the run are not consulted.
      if (CellTextAt(row, 5 + c.month).empty()) continue;
      months.push_back(Value(toolkit::Date2String(p.AsTime().UTC(), "MMM YYYY")));
    }
    if (!months.empty()) exist->Set(metric, Value(months));
  }
  return {};
}

std::string EarlierUploadQuestion(const toolkit::M& exist, const std::string& sentence) {
  std::string message;
  for (const auto& e : exist.Entries()) {
    message += e.key + " - ";
    // Both checks feed this: the owner one stores a text per metric, the finance one a list. Two
    // months of "Sales" read "Sales - [Jan 2018, Feb 2018]".
    if (e.value.IsList()) {
      message += "[";
      bool first = true;
      for (const auto& t : e.value.Items()) {
        message += (first ? "" : ", ") + t.Str();
        first = false;
      }
      message += "]";
    } else {
      message += e.value.Str();
    }
    message += "\n";
  }
  return message + sentence;
}

std::string ProcessedMetricsText(size_t items) { return "( " + std::to_string(items) + " ) Metrics"; }

std::string ProcessedMetricsFault(const wefta::JsonBodyTree& body, size_t cap) {
  if (body.Err || !body.Tree.IsMap()) return {};
  // The key is matched in any case, and a null entry is passed over; the first entry with a value
  // decides the answer.
  for (const auto& e : body.Tree.AsM().Entries())
    if (toolkit::LowerText(e.key) == "data" && !e.value.IsNil())
      return ListItemsFault(e.value, "Data", cap,
                            {{"MetricsID", BodyType::Text}, {"FileName", BodyType::Text}, {"DataPoint", BodyType::Text, false}});
  return {};
}

std::string StagingAnswer(const std::vector<std::string>& metricIds) {
  std::string out = kStagingAnswerPrefix;
  // The ids "AB1" and "c2" add "ab1sc2s" to the prefix once the loop below has lowered the whole
  // text.
  for (const auto& id : metricIds) out += id + "s";
  for (auto& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string StatusUpper(std::string s) {
  for (auto& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

toolkit::List UploadHistoryStages(const std::string& user) {
  // Both arrays are unwound before the match, so the user is compared with one file at a time;
  // matching whole documents would bring along other people's files of the same category. The sort
  // comes after the projection and therefore uses the projected name "UploadedDate".
  return toolkit::List{
      Value(toolkit::M{{"$unwind", "$businessmetric"}}),
      Value(toolkit::M{{"$unwind", "$businessmetric.MetricFiles"}}),
      Value(toolkit::M{{"$match", Value(toolkit::M{{"businessmetric.MetricFiles.uploadername", user}})}}),
      Value(toolkit::M{{"$project", Value(toolkit::M{{"Name", "$name"},
                                                     {"KeyMetrics", "$businessmetric.DataPoint"},
                                                     {"Period", "$businessmetric.MetricFiles.monthyear"},
                                                     {"FileName", "$businessmetric.MetricFiles.filename"},
                                                     {"UploadedDate", "$businessmetric.MetricFiles.uploadedat"},
                                                     {"UploadedBy", "$businessmetric.MetricFiles.uploadername"}})}}),
      Value(toolkit::M{{"$sort", Value(toolkit::M{{"UploadedDate", -1}})}}),
  };
}

std::string TrimBlanks(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r\n\f\v");
  // A text of nothing but blanks ends here, since the substr below needs a real start position.
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t\r\n\f\v");
  return s.substr(a, b - a + 1);
}

std::string DescriptionAsMetricText(const std::string& description) {
  std::string out;
  out.reserve(description.size());
  for (char c : description)
    if (c != '\n') out += c;
  return TrimBlanks(out);
}

std::string StatusWord(const std::string& cellText) {
  std::string s = cellText;
  for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  // The cell is not trimmed, so " r" stays as it is; any longer word, such as "Amber", comes back
  // merely lowered.
  if (s == "r") return "red";
  if (s == "a") return "amber";
  if (s == "g") return "green";
  return s;
}

double RoundHalfAway(double v, int decimals) {
  if (!std::isfinite(v)) return v;
  const double f = std::pow(10.0, decimals);
  const double x = v * f;
  // Adding or subtracting one half by sign keeps the rule symmetric: at one decimal 1.25 becomes
  // 12.5, then 13, then 1.3, and -1.25 gives -1.3.
  return (x < 0 ? std::ceil(x - 0.5) : std::floor(x + 0.5)) / f;
}

double PercentScaled(double v) {
  // The marker is recognised by exact equality, so it must leave before any scaling turns it into
  // an ordinary number.
  if (v == kNotAvailableNumber) return v;
  // Six decimals times 100 leave at most four: rounding there drops the binary noise of the product.
  return RoundHalfAway(RoundHalfAway(v, 6) * 100, 4);
}

void RegionLookups::Add(const std::string& major, const std::string& region, const std::string& country,
                        const std::string& code) {
  // Region and major region hang on the country, not the code, so two codes of one country share
  // whatever the last call set.
  CountryOfCode[code] = country;
  RegionOf[country] = region;
  MajorOf[country] = major;
}

RowGeography GeographyOf(const std::string& countryCell, const std::string& code, const RegionLookups& lookups) {
  RowGeography g;
  if (code == "GLOBAL") {
    g.MajorRegion = g.Region = g.Country = "GLOBAL";
    return g;
  }
  std::string country = countryCell;
  // The code is consulted just for an empty cell; a country text the master does not know is not
  // retried through its code.
  if (country.empty()) {
    auto it = lookups.CountryOfCode.find(code);
    if (it != lookups.CountryOfCode.end()) country = it->second;
  }
  // A country with an empty region counts as unknown and falls through to the code. With code "ZZ"
  // and no match, all three fields read "ZZ", and the cell's own text is dropped.
  if (auto it = lookups.RegionOf.find(country); it != lookups.RegionOf.end() && !it->second.empty()) {
    auto mj = lookups.MajorOf.find(country);
    g.MajorRegion = mj == lookups.MajorOf.end() ? std::string() : mj->second;
    g.Region = it->second;
    g.Country = country;
  }
  if (g.Region.empty() && g.Country.empty()) g.MajorRegion = g.Region = g.Country = code;
  return g;
}

}  // namespace appshared
