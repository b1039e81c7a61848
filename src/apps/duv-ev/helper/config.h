// The configuration of duv-ev: a process-wide reader of "key=value" files, and the secrets that the
// environment may supply in place of the file.
//
// ReadConfig fixes its file at the first call for the whole process and returns one cached map of that
// file ever after: the registration makes the first call before any request, later callers only read.
// A missing configuration file ends the process. The map holds the file's keys exactly as written
// (nothing trimmed) with text values; callers read it and never change it.
//
// Threads: ReadConfig and ConfigSecret may be called from any thread; the cache is filled once under a
// lock. ReadConfigFile keeps no state.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "apps/shared/config_lines.h"
#include "toolkit/error.h"
#include "toolkit/m.h"

namespace duvev::helper {

// Line reading is shared with the other business applications.
using appshared::ForEachConfigLine;
using appshared::kConfigLinePiece;

// The map of one configuration file under duv-ev's rules: the key is the text before the first "=",
// the value the text after it (later "=" kept); a line without "=" gives key and value both equal to
// the whole line, so an empty line sets the empty key to the empty value. A later line of the same key
// replaces the earlier value. An error (and an empty map) only when the file cannot be opened; a read
// failure ends the map where it happened.
std::pair<toolkit::M, toolkit::Error> ReadConfigFile(const std::string& path);

// The working folder joined with "apps", "config" and "app.conf" (relative when the working folder
// cannot be determined).
std::string GetConfigPath();

// The configuration map. The first call fixes the file: the first path given, or GetConfigPath() with
// none; every later call returns that file's map, whatever its arguments. When the file does not exist
// the process ends with status 1 after writing "File config (" + path + ") does not exists" to
// standard error; a file that exists but cannot be opened ends it the same way with the opening error.
toolkit::M ReadConfig(const std::vector<std::string>& configPath);
inline toolkit::M ReadConfig() { return ReadConfig(std::vector<std::string>{}); }
template <class... More>
toolkit::M ReadConfig(const std::string& first, const More&... more) {
  return ReadConfig(std::vector<std::string>{first, std::string(more)...});
}

// The prefix of duv-ev's secret variables.
inline constexpr std::string_view kSecretPrefix = "PXQ_DUVEV_";

// The environment variable that may carry the configuration key's secret: "PXQ_DUVEV_" followed by the
// key in upper case ("password" -> "PXQ_DUVEV_PASSWORD", "defaultUserPassword" ->
// "PXQ_DUVEV_DEFAULTUSERPASSWORD").
inline std::string SecretEnvironmentName(std::string_view key) {
  return appshared::SecretEnvironmentName(key, kSecretPrefix);
}

// A secret setting: the value of its environment variable when that variable is set (even to the
// empty text), otherwise the configuration's text for the key. Used for `password` and
// `defaultUserPassword`; the value is never logged.
inline std::string ConfigSecret(const toolkit::M& config, const std::string& key) {
  return appshared::ConfigSecret(config, key, kSecretPrefix);
}

}  // namespace duvev::helper
