// The configuration of duv-ev: a process-wide reader of "key=value" files, and the secrets that the
// environment may supply in place of the file.
//
// ReadConfig fixes its file at the first call for the whole process and returns one cached map of that
// file ever after: the registration makes the first call before any request, later callers only read.
// A missing configuration file ends the process. The map holds the file's keys exactly as written
// (nothing trimmed) with text values; callers read it and never change it.
//
// Threads: ReadConfig and ConfigSecret may be called from any thread; the cache is filled once under a
// lock. ReadConfigFile and ForEachConfigLine keep no state.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "toolkit/error.h"
#include "toolkit/m.h"

namespace duvev::helper {

// The longest piece of a line that the reader hands over; longer lines arrive as several pieces.
inline constexpr size_t kConfigLinePiece = 4096;

// Hands every line of `file` to `onLine` without its line end ("\n" or "\r\n"); a line longer than
// kConfigLinePiece bytes arrives as consecutive pieces of at most that many bytes. A last line without
// a line end counts. Reading stops at the end of the file or at the first read failure, which is
// returned (the lines before it, and a piece read before it, have been handed over).
toolkit::Error ForEachConfigLine(std::FILE* file, const std::function<void(const std::string&)>& onLine);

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

// The environment variable that may carry the configuration key's secret: "PXQ_DUVEV_" followed by the
// key in upper case ("password" -> "PXQ_DUVEV_PASSWORD", "defaultUserPassword" ->
// "PXQ_DUVEV_DEFAULTUSERPASSWORD").
std::string SecretEnvironmentName(std::string_view key);

// A secret setting: the value of its environment variable when that variable is set (even to the
// empty text), otherwise the configuration's text for the key. Used for `password` and
// `defaultUserPassword`; the value is never logged.
std::string ConfigSecret(const toolkit::M& config, const std::string& key);

}  // namespace duvev::helper
