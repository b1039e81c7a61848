/*
 * Turns the "key=value" lines of a settings file into a map. ReadConfig takes the working folder,
 * has ConfigPathIn build the path and goes through ReadConfigLogged, which reports a failed open,
 * to ReadConfigFile, which does the parsing.
 */
#include "apps/rud-ev/helper/config.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "apps/rud-ev/helper/log.h"
#include "apps/shared/config_lines.h"

namespace rudev::helper {

std::string ConfigPathIn(const std::string& folder) {
  // An empty folder gives a relative path, so when getcwd fails in ReadConfig the open is still
  // resolved against the working folder.
  if (folder.empty()) return "apps/rud-ev/conf/app.conf";
  return folder.back() == '/' ? folder + "apps/rud-ev/conf/app.conf" : folder + "/apps/rud-ev/conf/app.conf";
}

std::pair<toolkit::M, toolkit::Error> ReadConfigFile(const std::string& path) {
  toolkit::M settings;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return {settings, toolkit::Error("open " + path + ": " + std::strerror(errno))};
  // Closes the file on every way out, an exception thrown while a line is handled included.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> closeFile(f, &std::fclose);
  // A read error part way is no failure of the reading: the lines before it count.
  (void)appshared::ForEachConfigLine(f, [&](const std::string& line) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) return;
    // A second "=" ends the value: "a=b=c" stores "b" under "a", and "a=" stores "".
    const size_t second = line.find('=', eq + 1);
    settings.Set(line.substr(0, eq),
                 line.substr(eq + 1, second == std::string::npos ? std::string::npos : second - eq - 1));
  });
  return {settings, toolkit::Error()};
}

toolkit::M ReadConfigLogged(const std::string& path) {
  auto [settings, err] = ReadConfigFile(path);
  if (err) StandardLog(err.Text());
  return settings;
}

toolkit::M ReadConfig() {
  std::vector<char> buf(4096);
  const std::string wd = ::getcwd(buf.data(), buf.size()) ? std::string(buf.data()) : std::string();
  return ReadConfigLogged(ConfigPathIn(wd));
}

std::string ConfigSecret(const toolkit::M& config, const std::string& key) {
  return appshared::ConfigSecret(config, key, kSecretPrefix);
}

}  // namespace rudev::helper
