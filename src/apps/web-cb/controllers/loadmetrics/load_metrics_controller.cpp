#include "apps/web-cb/controllers/loadmetrics/load_metrics_controller.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "apps/shared/avoid_panic.h"
#include "apps/shared/folders.h"
#include "apps/shared/rights.h"
#include "apps/shared/upload.h"
#include "apps/web-cb/helper/helper.h"
#include "consoleapp/business_metrics_data.h"
#include "consoleapp/failed_files.h"
#include "consoleapp/loader_base.h"
#include "consoleapp/merge_poc_file.h"
#include "consoleapp/run_lock.h"
#include "toolkit/convert.h"
#include "toolkit/m.h"
#include "toolkit/print.h"
#include "toolkit/time.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace webcb::controllers {

namespace {

using toolkit::M;
using toolkit::Value;

bool IsListed(const std::string& name) {
  return name.find(".csv") != std::string::npos || name.find(".CSV") != std::string::npos;
}

Value TimeOf(const struct timespec& ts) { return Value(toolkit::Time::Unix(ts.tv_sec, ts.tv_nsec).Local()); }

// The operating system's status record of an entry, field by field.
M StatusRecord(const struct stat& st) {
  return M{{"Dev", Value(static_cast<uint64_t>(st.st_dev))},
           {"Ino", Value(static_cast<uint64_t>(st.st_ino))},
           {"Nlink", Value(static_cast<uint64_t>(st.st_nlink))},
           {"Mode", Value(static_cast<uint32_t>(st.st_mode))},
           {"Uid", Value(static_cast<uint32_t>(st.st_uid))},
           {"Gid", Value(static_cast<uint32_t>(st.st_gid))},
           {"Rdev", Value(static_cast<uint64_t>(st.st_rdev))},
           {"Size", Value(static_cast<int64_t>(st.st_size))},
           {"Blksize", Value(static_cast<int64_t>(st.st_blksize))},
           {"Blocks", Value(static_cast<int64_t>(st.st_blocks))},
           {"Atim", TimeOf(st.st_atim)},
           {"Mtim", TimeOf(st.st_mtim)},
           {"Ctim", TimeOf(st.st_ctim)}};
}

// The entries of a folder in name order; the error names the folder by its role, never its path.
std::pair<std::vector<std::string>, std::string> EntryNames(const std::string& path, const char* role) {
  std::vector<std::string> names;
  std::error_code ec;
  std::filesystem::directory_iterator it(path, ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
    names.push_back(it->path().filename().string());
  if (ec) {
    toolkit::Println("Error Reading Folder : ", path, " - ", ec.message());
    return {{}, std::string("The ") + role + " folder cannot be read: " + ec.message()};
  }
  std::sort(names.begin(), names.end());
  return {std::move(names), ""};
}

// Makes the data path and its four folders when they are missing (a fresh installation has none), each
// with mode 0750 as every folder of the application's data.
void EnsureFolders(const std::string& dataPath) {
  appshared::PrepareDirectory(dataPath);
  const consoleapp::MetricFolders f = consoleapp::FoldersOf(dataPath);
  for (const std::string* path : {&f.Source, &f.Processing, &f.Done, &f.Failed}) {
    std::error_code ec;
    if (std::filesystem::create_directories(*path, ec))
      std::filesystem::permissions(*path, std::filesystem::perms(0750), ec);
  }
}

std::string Plural(int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

toolkit::List Texts(const std::vector<std::string>& v) { return toolkit::List(v.begin(), v.end()); }

}  // namespace

Value LoadMetricsController::Gated(wefta::WebContext& k, Right right, const std::function<Value()>& body) {
  return appshared::AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, kLoadMetricsAccess, right);
    if (!gate) return gate.Answer;
    return body();
  });
}

Value LoadMetricsController::Default(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    M rights = Base->GetAccess(k, kLoadMetricsAccess);
    // A fresh installation has no folders yet; its first reader sees four empty lists, not four failures.
    if (!rights.IsNil() && appshared::HoldsRight(rights, Right::Read))
      EnsureFolders(Base->BusinessMetricDataPATH);
    k.Config.LayoutTemplate = "_layout-v2.html";
    k.Config.IncludeFiles = {"shared/sidebar.html",         "shared/initiative_summary.html",
                             "shared/initiative_chart.html", "shared/metric_upload.html",
                             "dashboard/initiative.html",    "acl/user_management.html",
                             "acl/role_management.html",     "acl/menu_management.html",
                             "acl/user_loginactivity.html",  "acl/user_audittrail.html",
                             "acl/app_usagedetails.html"};
    k.Config.OutputType = wefta::OutputTemplate;
    return Value(M{{"MetricUpload", rights.IsNil() ? Value() : Value(rights)}});
  });
}

Value LoadMetricsController::List(wefta::WebContext& k, const char* folder) {
  return Gated(k, Right::Read, [&]() -> Value {
    const std::string path = Base->BusinessMetricDataPATH + "/" + folder + "/";
    toolkit::Println("SourcePath", path);
    auto [names, err] = EntryNames(path, folder);
    if (!err.empty()) return Value(Base->SetResultInfo(true, "Err", Value(err)));
    // A failed file is shown under its own name with the reason the run kept for it.
    std::map<std::string, consoleapp::FailedFileNote> notes;
    if (std::string(folder) == "failed") {
      auto [read, nerr] = consoleapp::FailedFileNotes(Base->Ctx ? Base->Ctx->Connection : nullptr);
      if (nerr) toolkit::Println("Error Reading Failure Notes : ", nerr.Text());
      notes = std::move(read);
    }
    toolkit::List files;
    for (const std::string& name : names) {
      if (!IsListed(name)) continue;
      struct stat st {};
      if (::lstat((path + name).c_str(), &st) != 0) continue;  // gone since the listing
      M entry{{"Name", Value(name)},
              {"Size", Value(static_cast<int64_t>(st.st_size))},
              {"Mode", Value(static_cast<uint32_t>(st.st_mode))},
              {"ModTime", TimeOf(st.st_mtim)},
              {"IsDir", Value(S_ISDIR(st.st_mode))},
              {"Sys", Value(StatusRecord(st))}};
      if (auto note = notes.find(name); note != notes.end()) {
        entry.Set("SourceName", Value(note->second.Name));
        entry.Set("Reason", Value(note->second.Reason));
      }
      files.push_back(Value(entry));
    }
    return Value(Base->SetResultInfo(false, "", Value(files)));
  });
}

Value LoadMetricsController::Source(wefta::WebContext& k) { return List(k, "source"); }
Value LoadMetricsController::Processing(wefta::WebContext& k) { return List(k, "processing"); }
Value LoadMetricsController::Done(wefta::WebContext& k) { return List(k, "done"); }
Value LoadMetricsController::Failed(wefta::WebContext& k) { return List(k, "failed"); }

Value LoadMetricsController::Upload(wefta::WebContext& k) {
  return Gated(k, Right::Upload, [&]() -> Value {
    const consoleapp::MetricFolders folders = consoleapp::FoldersOf(Base->BusinessMetricDataPATH);
    std::lock_guard<std::mutex> lock(consoleapp::MetricFileRunLock());
    EnsureFolders(Base->BusinessMetricDataPATH);
    auto [names, lerr] = EntryNames(folders.Source, "source");
    if (!lerr.empty()) return Value(Base->SetResultInfo(true, "Err", Value(lerr)));
    int64_t total = 0;
    if (!toolkit::ParseInt64(k.Form("total"), &total)) total = 0;
    if (total <= 0) return Value(Base->SetResultInfo(false, "", Value(M())));
    auto form = k.GetPayloadMultipart();
    for (int64_t j = 0; j < total; ++j) {
      const std::string field = "file-" + std::to_string(j);
      auto it = form.Files.find(field);
      if (it == form.Files.end() || it->second.empty())
        return Value(Base->SetResultInfo(true, "No file was sent as " + field, Value()));
      // The replacing store swaps a complete file in for one of the same name, so an older file is
      // never removed before its successor is there.
      auto [err, stored] = webcb::helper::UploadHandler(k, field, folders.Source, 0);
      if (err) return Value(Base->SetResultInfo(true, "Err", Value(err.Text())));
      toolkit::Println("---", stored);
    }
    return Value(Base->SetResultInfo(false, "", Value(M())));
  });
}

Value LoadMetricsController::ExecuteProcess(wefta::WebContext& k) {
  return Gated(k, Right::Upload, [&]() -> Value {
    auto loaderBase = std::make_shared<consoleapp::BaseController>();
    loaderBase->Ctx = Base->Ctx;
    loaderBase->BusinessMetricDataPATH = Base->BusinessMetricDataPATH;

    std::lock_guard<std::mutex> lock(consoleapp::MetricFileRunLock());
    EnsureFolders(loaderBase->BusinessMetricDataPATH);
    consoleapp::BusinessMetricsData extract;
    consoleapp::ExtractSummary files = extract.Extract(loaderBase);
    consoleapp::MergePOCFile merge;
    consoleapp::MergeSummary rows = merge.MergeFile(loaderBase);

    const int64_t done = static_cast<int64_t>(files.DoneFiles.size());
    const int64_t failed = static_cast<int64_t>(files.FailedFiles.size());
    const int64_t stuck = static_cast<int64_t>(files.StuckFiles.size());
    const int64_t kept = static_cast<int64_t>(rows.KeptBack.size());
    M summary{{"FilesDone", Value(done)},
              {"FilesFailed", Value(failed)},
              {"FilesLeft", Value(stuck)},
              {"DoneFiles", Value(Texts(files.DoneFiles))},
              {"FailedFiles", Value(Texts(files.FailedFiles))},
              {"LeftFiles", Value(Texts(files.StuckFiles))},
              {"Lines", Value(files.Lines)},
              {"RowsRead", Value(rows.Rows)},
              {"RowsMerged", Value(rows.Merged)},
              {"RowsSkipped", Value(rows.Skipped)},
              {"RowsKeptBack", Value(kept)},
              {"KeptBack", Value(Texts(rows.KeptBack))}};
    std::string message = Plural(done, "file loaded", "files loaded") + ", " + Plural(failed, "file", "files") +
                          " failed; " + Plural(files.Lines, "line", "lines") + " read; " +
                          Plural(rows.Merged, "row", "rows") + " merged";
    if (stuck > 0) message += "; " + Plural(stuck, "file", "files") + " could not be moved on";
    if (kept > 0) message += "; " + Plural(kept, "row", "rows") + " kept in the pool for the next run";
    if (rows.ReadFailed) message += "; the pool could not be read whole";
    const bool isError = failed > 0 || stuck > 0 || kept > 0 || rows.ReadFailed;
    return Value(Base->SetResultInfo(isError, message, Value(summary)));
  });
}

}  // namespace webcb::controllers
