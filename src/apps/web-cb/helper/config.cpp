#include "apps/web-cb/helper/config.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <vector>

#include "apps/shared/config_lines.h"
#include "apps/shared/upload_cap.h"
#include "apps/web-cb/helper/log.h"
#include "toolkit/log_engine.h"
#include "toolkit/time.h"

namespace webcb::helper {

namespace {

void ConfigLogLine(const std::string& message) {
  LogLine(message);
}

}  // namespace

std::pair<toolkit::M, toolkit::Error> ReadConfigFile(const std::string& path) {
  toolkit::M settings;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return {settings, toolkit::Error("open " + path + ": " + std::strerror(errno))};
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> closeFile(f, &std::fclose);
  appshared::ForEachConfigLine(f, [&](const std::string& line) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos) settings.Set(line.substr(0, eq), line.substr(eq + 1));
  });
  return {settings, toolkit::Error()};
}

std::string SecondConfigPath() {
  std::vector<char> buf(4096);
  std::string wd = ::getcwd(buf.data(), buf.size()) ? std::string(buf.data()) : std::string();
  if (wd.empty()) return "pxq/conf/app.conf";
  if (wd.back() != '/') wd += '/';
  return wd + "pxq/conf/app.conf";
}

toolkit::M ReadConfig() {
  auto [settings, err] = ReadConfigFile(SecondConfigPath());
  if (err) ConfigLogLine(err.Text());
  return settings;
}

std::string ConfigSecret(const toolkit::M& config, const std::string& key) {
  return appshared::ConfigSecret(config, key, kSecretPrefix);
}

int64_t ReadUploadMaxBytes(const toolkit::M& config) {
  return appshared::ReadUploadMaxBytes(config, ConfigLogLine);
}

}  // namespace webcb::helper
