/*
 * Loads the configuration once per process and holds the row cap of uploaded workbooks. ReadConfig
 * settles the path and answers from the cache; on a miss it checks the file with stat, parses it
 * through ReadConfigFile and stores the map, or ends the process through Fatal. The row cap has
 * its own object and is not read from the configuration here.
 */
#include "apps/duv-ev/helper/config.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>

#include "apps/duv-ev/helper/upload.h"
#include "apps/shared/upload_cap.h"
#include "toolkit/log_engine.h"
#include "toolkit/time.h"

namespace duvev::helper {

namespace {

// Guards the path and the cache. ReadConfig holds it while reading the file, so simultaneous first
// callers wait and the file is parsed once.
std::mutex gConfigMu;
std::string gConfigPathGlobal;  // fixed by the first ReadConfig
toolkit::M gConfigCache;        // path -> the map of that file

// Ends the process as the standard logger's fatal exit does: one dated line on standard error, status 1.
[[noreturn]] void Fatal(const std::string& message) {
  std::cerr << toolkit::FormatLogLine("", toolkit::Time::Now(), message) << std::flush;
  // std::exit does not unwind the stack, so the lock held by ReadConfig stays taken: exit handlers
  // must not call ReadConfig.
  std::exit(1);
}

std::string OpenError(const std::string& path, int err) {
  return "open " + path + ": " + std::strerror(err);
}

}  // namespace

std::pair<toolkit::M, toolkit::Error> ReadConfigFile(const std::string& path) {
  toolkit::M config;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return {config, toolkit::Error(OpenError(path, errno))};
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(f, &std::fclose);
  ForEachConfigLine(f, [&](const std::string& line) {
    // Only the first "=" splits: "a=b=c" gives key "a" and value "b=c".
    size_t eq = line.find('=');
    if (eq == std::string::npos)
      config.Set(line, line);
    else
      config.Set(line.substr(0, eq), line.substr(eq + 1));
  });
  return {config, toolkit::Error()};
}

std::string GetConfigPath() {
  std::string wd;
  std::vector<char> buf(4096);
  if (::getcwd(buf.data(), buf.size())) wd = buf.data();
  return toolkit::CleanPath(wd.empty() ? "apps/config/app.conf" : wd + "/apps/config/app.conf");
}

toolkit::M ReadConfig(const std::vector<std::string>& configPath) {
  std::lock_guard lock(gConfigMu);
  if (gConfigPathGlobal.empty()) gConfigPathGlobal = configPath.empty() ? GetConfigPath() : configPath.front();
  const std::string& path = gConfigPathGlobal;
  if (const toolkit::Value* cached = gConfigCache.Find(path)) return cached->AsM();

  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    // ENOTDIR means that a parent in the path is not a folder, so the file counts as missing too.
    if (errno == ENOENT || errno == ENOTDIR) Fatal("File config (" + path + ") does not exists");
    Fatal(OpenError(path, errno));
  }
  auto [config, err] = ReadConfigFile(path);
  // A file that passed stat can still fail to open, for example without read permission.
  if (err) Fatal(err.Text());
  gConfigCache.Set(path, config);
  return config;
}

namespace {
appshared::UploadRowCap gUploadMaxRows;
}  // namespace

void SetUploadMaxRows(int rows) { gUploadMaxRows.Set(rows); }

int UploadMaxRows() { return gUploadMaxRows.Get(); }

xlsx::ReadLimits UploadReadLimits() { return appshared::UploadReadLimits(gUploadMaxRows.Get()); }

}  // namespace duvev::helper
