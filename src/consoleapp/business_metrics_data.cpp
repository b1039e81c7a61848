#include "consoleapp/business_metrics_data.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "cbrecords/loader.h"
#include "dalven/dbc/csv/delimited.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/convert.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/print.h"
#include "toolkit/value.h"

namespace consoleapp {

namespace {

using toolkit::Println;
using webcb::loader::BusinessMetricsDataPoolLogModel;
using webcb::loader::BusinessMetricsDataPoolModel;

constexpr size_t kMinimumFields = 6;

// One file taken from the source folder and its names in the four folders.
struct fileHandler {
  std::string UID, Name, Source, Process, Done, Failed;
};

bool IsBlank(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

std::vector<std::string> SplitDash(const std::string& s) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t dash = s.find('-', start);
    parts.push_back(s.substr(start, dash == std::string::npos ? std::string::npos : dash - start));
    if (dash == std::string::npos) return parts;
    start = dash + 1;
  }
}

// Copies the file on and removes it where it was; a failed copy leaves it in place and prints why.
bool MoveFile(const std::string& from, const std::string& to, const std::string& name) {
  if (auto err = CopyFile(from, to)) {
    Println("Error Moving file : ", name, " - ", err.Text());
    return false;
  }
  std::error_code ec;
  std::filesystem::remove(from, ec);
  if (ec) Println("Error Removing file : ", name, " - ", ec.message());
  return true;
}

// The file's records, its leading byte-order mark dropped; the error of a file that cannot be opened
// or read as CSV, or whose records have fewer than six fields.
std::pair<std::vector<std::vector<std::string>>, toolkit::Error> ReadMetricFile(const std::string& path) {
  std::vector<std::vector<std::string>> records;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {records, toolkit::Error("open " + path + ": " + std::strerror(errno))};
  char head[3];
  ssize_t got = ::pread(fd, head, sizeof head, 0);
  if (got == 3 && std::memcmp(head, "\xEF\xBB\xBF", 3) == 0) {
    // The reader starts at the beginning of its file: hand it the content after the mark.
    int mem = ::memfd_create("metricfile", MFD_CLOEXEC);
    if (mem < 0) {
      ::close(fd);
      return {records, toolkit::Error(std::string("memfd: ") + std::strerror(errno))};
    }
    char buf[64 * 1024];
    off_t at = 3;
    for (;;) {
      ssize_t n = ::pread(fd, buf, sizeof buf, at);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        int e = errno;
        ::close(fd);
        ::close(mem);
        return {records, toolkit::Error("read " + path + ": " + std::strerror(e))};
      }
      if (n == 0) break;
      at += n;
      for (ssize_t done = 0; done < n;) {
        ssize_t w = ::write(mem, buf + done, static_cast<size_t>(n - done));
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) {
          int e = errno;
          ::close(fd);
          ::close(mem);
          return {records, toolkit::Error(std::string("memfd: ") + std::strerror(e))};
        }
        done += w;
      }
    }
    ::close(fd);
    fd = mem;
  }
  dalven::dbc::csv::Reader reader(std::make_shared<dalven::dbc::csv::File>(fd));
  for (;;) {
    std::vector<std::string> record;
    auto r = reader.Read(&record);
    if (r.eof) break;
    if (r.err) return {{}, r.err};
    if (records.empty() && record.size() < kMinimumFields)
      return {{}, toolkit::Error("record on line 1: " + std::to_string(record.size()) + " fields, " +
                                 std::to_string(kMinimumFields) + " needed")};
    records.push_back(std::move(record));
  }
  return {std::move(records), {}};
}

// Removes every pool row of the file (and, with `logs`, its log rows); the first failure.
// The log rows go first: a removal stopped between the two leaves pool rows still marked as being
// loaded, which the next run removes again.
toolkit::Error RemoveFileRows(orm::DataContext& ctx, const std::string& uid, bool logs) {
  if (logs)
    if (auto err = ctx.DeleteMany(BusinessMetricsDataPoolLogModel{}, dalven::Eq("file", uid))) return err;
  return ctx.DeleteMany(BusinessMetricsDataPoolModel{}, dalven::Eq("file", uid));
}

// What the pool holds of a file: its rows still marked as being loaded, its rows loaded whole, the
// source name they give; ReadFailed when the store cannot be read.
struct FileRows {
  int64_t Loading = 0, Loaded = 0;
  std::string SourceName;
  bool ReadFailed = false;
};

FileRows RowsOfFile(orm::DataContext& ctx, const std::string& uid) {
  FileRows out;
  toolkit::M settings{{"where", toolkit::Value(dalven::Eq("file", uid))}};
  auto [cur, err] = ctx.Find(BusinessMetricsDataPoolModel{}, settings);
  std::vector<BusinessMetricsDataPoolModel> rows;
  if (!err && cur) {
    err = cur->Fetch(&rows, 0, true);
    cur->Close();
  }
  if (err) {
    out.ReadFailed = true;
    return out;
  }
  for (const auto& r : rows) {
    ++(r.Loading ? out.Loading : out.Loaded);
    if (out.SourceName.empty()) out.SourceName = r.FileName;
  }
  return out;
}

}  // namespace

toolkit::Time ParseMetricPeriod(const std::string& field) {
  if (IsBlank(field)) return toolkit::Time();
  auto parts = SplitDash(field);
  if (parts.size() < 3) return toolkit::Time();
  static const char* kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                  "jul", "aug", "sep", "oct", "nov", "dec"};
  const std::string& mon = parts[1];
  const std::string& yy = parts[2];
  if (mon.size() != 3 || yy.size() != 2 || !std::isdigit(static_cast<unsigned char>(yy[0])) ||
      !std::isdigit(static_cast<unsigned char>(yy[1])))
    return toolkit::Time();
  int month = 0;
  for (int i = 0; i < 12; ++i) {
    bool same = true;
    for (int j = 0; j < 3; ++j)
      if (std::tolower(static_cast<unsigned char>(mon[j])) != kMonths[i][j]) same = false;
    if (same) month = i + 1;
  }
  if (month == 0) return toolkit::Time();
  int y = (yy[0] - '0') * 10 + (yy[1] - '0');
  return toolkit::Time::Date(y >= 69 ? 1900 + y : 2000 + y, month, 1);
}

bool IsShortPeriodField(const std::string& field) { return !IsBlank(field) && SplitDash(field).size() < 3; }

std::pair<double, bool> ParseMetricValue(const std::string& field) {
  if (IsBlank(field)) return {0, true};
  return {toolkit::ToFloat64(toolkit::Value(field)), false};
}

ExtractSummary BusinessMetricsData::Extract(std::shared_ptr<BaseController> base) {
  ExtractSummary summary;
  Println("Extracting Business Metrics Data");
  if (base) Base = std::move(base);
  if (!Base || !Base->Ctx) {
    Println("Error Extracting : no data context");
    return summary;
  }
  orm::DataContext& ctx = *Base->Ctx;
  const MetricFolders folders = FoldersOf(Base->BusinessMetricDataPATH);
  Println(toolkit::Time::Now().String(), "# Scanning Directory : ", folders.Source);

  std::vector<std::string> names;
  {
    std::error_code ec;
    std::filesystem::directory_iterator it(folders.Source, ec);
    if (ec) {
      ErrorHandling(toolkit::Error("open " + folders.Source + ": " + ec.message()), false);
    } else {
      for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) {
          ErrorHandling(toolkit::Error("readdir " + folders.Source + ": " + ec.message()), false);
          break;
        }
        names.push_back(it->path().filename().string());
      }
    }
  }
  std::sort(names.begin(), names.end());

  const std::string run = toolkit::ObjectId::New().Hex();
  auto handlerOf = [&](const std::string& uid, const std::string& name) {
    fileHandler f;
    f.UID = uid;
    f.Name = name;
    f.Process = folders.Processing + uid + ".csv";
    f.Done = folders.Done + uid + ".csv";
    f.Failed = folders.Failed + uid + ".csv";
    return f;
  };

  // The files a stopped run left in the processing folder come first: a file loaded whole goes on to
  // the done folder; of any other, the rows that reached the pool go and the file is loaded again (or
  // failed, when those rows cannot be removed).
  std::vector<fileHandler> taken;
  {
    std::vector<std::string> left;
    std::error_code ec;
    std::filesystem::directory_iterator it(folders.Processing, ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".csv") == 0) left.push_back(name);
    }
    if (ec) ErrorHandling(toolkit::Error("readdir " + folders.Processing + ": " + ec.message()), false);
    std::sort(left.begin(), left.end());
    for (const std::string& name : left) {
      const std::string uid = name.substr(0, name.size() - 4);
      const FileRows rows = RowsOfFile(ctx, uid);
      fileHandler f = handlerOf(uid, rows.SourceName.empty() ? name : rows.SourceName);
      if (rows.ReadFailed) {
        Println("Error Processing file : ", f.Name, " - left in processing by a stopped run; its rows cannot be read");
        summary.StuckFiles.push_back(f.Name);
        continue;
      }
      if (rows.Loading == 0 && rows.Loaded > 0) {
        Println("Recovered file : ", f.Name, " - loaded whole by a stopped run");
        if (MoveFile(f.Process, f.Done, f.Name)) {
          summary.DoneFiles.push_back(f.Name);
          summary.Lines += rows.Loaded;
        } else {
          summary.StuckFiles.push_back(f.Name);
        }
        continue;
      }
      if (auto err = RemoveFileRows(ctx, uid, true)) {
        Println("Error Processing file : ", f.Name, " - the rows a stopped run loaded in part cannot be removed: ",
                err.Text());
        if (MoveFile(f.Process, f.Failed, f.Name)) {
          summary.FailedFiles.push_back(f.Name);
          KeepFailedFile(ctx, f.Failed, f.Name, "a stopped run had loaded it in part, and those rows could not be removed", f.Process);
        } else {
          summary.StuckFiles.push_back(f.Name);
        }
        continue;
      }
      Println("Loading again : ", f.Name, " - left in processing by a stopped run (", rows.Loading,
              " rows loaded in part removed)");
      taken.push_back(std::move(f));
    }
    // Rows marked as being loaded of a file that is in no processing folder any more (one whose removal
    // failed before) can never be loaded whole: they go.
    toolkit::List loadingFiles;
    for (const std::string& name : left) loadingFiles.push_back(toolkit::Value(name.substr(0, name.size() - 4)));
    if (auto err = ctx.DeleteMany(BusinessMetricsDataPoolModel{},
                                  dalven::AndList({dalven::Eq("loading", true), dalven::NinList("file", loadingFiles)})))
      Println("Error Removing Pool Rows : ", err.Text());
  }

  // A file is taken by renaming it into the processing folder (one step: it is in one folder or the
  // other); across file systems it is copied, and removed from the source once every copy is made.
  std::vector<fileHandler> copied;
  for (const std::string& name : names) {
    if (name.find(".csv") == std::string::npos && name.find(".CSV") == std::string::npos) continue;
    fileHandler f = handlerOf(toolkit::ObjectId::New().Hex(), name);
    f.Source = folders.Source + name;
    std::error_code rec;
    std::filesystem::rename(f.Source, f.Process, rec);
    if (!rec) {
      taken.push_back(std::move(f));
      continue;
    }
    if (auto err = CopyFile(f.Source, f.Process)) {
      Println("Error Copying file : ", name, " - ", err.Text());
      summary.StuckFiles.push_back(name);
      continue;
    }
    copied.push_back(f);
    taken.push_back(std::move(f));
  }
  for (const fileHandler& f : copied) {
    std::error_code ec;
    std::filesystem::remove(f.Source, ec);
    if (ec) Println("Error Removing file : ", f.Name, " - ", ec.message());
  }

  for (const fileHandler& f : taken) {
    Println("Processing file : ", f.Name);
    auto fail = [&](const std::string& why) {
      Println("Error Processing file : ", f.Name, " - ", why);
      if (MoveFile(f.Process, f.Failed, f.Name)) {
        summary.FailedFiles.push_back(f.Name);
        KeepFailedFile(ctx, f.Failed, f.Name, why, f.Process);
      } else {
        summary.StuckFiles.push_back(f.Name);
      }
    };
    auto [records, rerr] = ReadMetricFile(f.Process);
    if (rerr) {
      fail(rerr.Text());
      continue;
    }
    Println("Found : ", static_cast<int64_t>(records.size()), " lines");

    // The rows first, then the writes: the pool rows in batches, the log rows after them.
    std::vector<BusinessMetricsDataPoolModel> rows;
    std::vector<BusinessMetricsDataPoolLogModel> logs;
    rows.reserve(records.size());
    logs.reserve(records.size());
    int64_t counter = 0;
    int64_t recordNo = 0;
    for (const auto& rec : records) {
      ++recordNo;
      if (rec[0] == "PERIOD") continue;
      if (IsShortPeriodField(rec[0])) {
        Println("Skipping record : ", recordNo, " - period \"" + rec[0] + "\" is not day-month-year");
        continue;
      }
      BusinessMetricsDataPoolModel row = webcb::loader::NewBusinessMetricsDataPoolModel();
      row.Run = run;
      row.File = f.UID;
      row.FileName = f.Name;
      row.Loading = true;
      row.Period = ParseMetricPeriod(rec[0]);
      row.Metric = rec[1];
      row.Region = rec[2];
      row.Country = rec[3];
      row.Country_Code = rec[4];
      std::tie(row.Value, row.NAValue) = ParseMetricValue(rec[5]);
      ++counter;
      BusinessMetricsDataPoolLogModel log = webcb::loader::NewBusinessMetricsDataPoolLogModel();
      log.Period = row.Period;
      log.Metric = row.Metric;
      log.Region = row.Region;
      log.Country = row.Country;
      log.Country_Code = row.Country_Code;
      log.Value = row.Value;
      log.ProcessedPeriod = toolkit::Time::Now();
      log.FileName = f.Name;
      log.File = f.UID;
      log.Processed = counter;
      rows.push_back(std::move(row));
      logs.push_back(std::move(log));
    }
    const size_t batch = static_cast<size_t>(std::max<int64_t>(1, Base->RowsPerWrite));
    toolkit::Error insertFailure;
    size_t firstFailed = 0, lastFailed = 0;
    for (size_t at = 0; at < rows.size() && !insertFailure; at += batch) {
      const size_t end = std::min(rows.size(), at + batch);
      std::vector<BusinessMetricsDataPoolModel> part(rows.begin() + static_cast<std::ptrdiff_t>(at),
                                                     rows.begin() + static_cast<std::ptrdiff_t>(end));
      if (auto err = ctx.InsertBulk(part)) {
        insertFailure = err;
        firstFailed = at + 1;
        lastFailed = end;
      }
    }
    if (insertFailure) {
      // A file is loaded whole or not at all: what reached the pool goes again.
      if (firstFailed == lastFailed)
        Println("Error Inserting line : ", static_cast<int64_t>(firstFailed), " of ", f.Name, " - ", insertFailure.Text());
      else
        Println("Error Inserting lines : ", static_cast<int64_t>(firstFailed), " to ", static_cast<int64_t>(lastFailed),
                " of ", f.Name, " - ", insertFailure.Text());
      if (auto rerr = RemoveFileRows(ctx, f.UID, false))
        Println("Error Removing Pool Rows : ", f.Name, " - ", rerr.Text());
      fail("line " + std::to_string(firstFailed) + " could not be stored: " + insertFailure.Text());
      continue;
    }
    for (size_t at = 0; at < logs.size(); at += batch) {
      std::vector<BusinessMetricsDataPoolLogModel> part(
          logs.begin() + static_cast<std::ptrdiff_t>(at),
          logs.begin() + static_cast<std::ptrdiff_t>(std::min(logs.size(), at + batch)));
      if (auto err = ctx.InsertBulk(part)) Println("Error Saving Log Rows : ", f.Name, " - ", err.Text());
    }
    // The file is loaded whole: one write marks its rows, and only then may the merge take them.
    {
      auto q = ctx.Connection->NewQuery()->From("BusinessMetricsDataPool")->Where(dalven::Eq("file", f.UID))->Update();
      toolkit::Error merr = rows.empty() ? toolkit::Error() : q->Exec(toolkit::M{{"data", toolkit::Value(toolkit::M{{"loading", false}})}});
      q->Close();
      if (merr) {
        Println("Error Marking Pool Rows : ", f.Name, " - ", merr.Text());
        if (auto rerr = RemoveFileRows(ctx, f.UID, true))
          Println("Error Removing Pool Rows : ", f.Name, " - ", rerr.Text());
        fail("its rows could not be marked as loaded: " + merr.Text());
        continue;
      }
    }
    if (MoveFile(f.Process, f.Done, f.Name)) {
      summary.DoneFiles.push_back(f.Name);
    } else {
      summary.StuckFiles.push_back(f.Name);
    }
    summary.Lines += counter;
    Println("File has been processed. (", counter, "data)");
  }
  return summary;
}

}  // namespace consoleapp
