#include "apps/web-cb/webext/settings.h"

#include <cstdio>
#include <iostream>

#include "apps/shared/store_connection.h"
#include "apps/web-cb/helper/config.h"
#include "apps/web-cb/helper/log.h"
#include "toolkit/json.h"
#include "toolkit/log_engine.h"
#include "toolkit/time.h"
#include "toolkit/value.h"

namespace webcb::webext {

std::optional<bool> ParseConfigBool(const std::string& text) {
  for (const char* yes : {"1", "t", "T", "TRUE", "true", "True"})
    if (text == yes) return true;
  for (const char* no : {"0", "f", "F", "FALSE", "false", "False"})
    if (text == no) return false;
  return std::nullopt;
}

bool ReadConfigBool(const toolkit::M& config, const std::string& key, bool report) {
  const std::string value = config.GetString(key);
  std::optional<bool> b = ParseConfigBool(value);
  if (!b && report) StandardLog(key + ": parsing " + toolkit::JsonString(toolkit::Value(value)) + ": invalid syntax");
  return b.value_or(false);
}

std::vector<std::string> SplitCertificates(const std::string& value) {
  std::vector<std::string> parts;
  if (value.empty()) return parts;
  size_t start = 0;
  for (;;) {
    const size_t bar = value.find('|', start);
    parts.push_back(value.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return parts;
}

void StandardLog(const std::string& message) { helper::LogLine(message); }

std::pair<dalven::ConnectionPtr, toolkit::Error> PrepareStoreConnection(const toolkit::M& config,
                                                                        const std::string& databaseKey) {
  const std::string host = config.GetString("host");
  const std::string database = config.GetString(databaseKey);
  const std::string user = config.GetString("username");
  const toolkit::M settings = appshared::StoreDialSettings(appshared::kStoreDialTimeout);
  const std::string line = "Connecting to: {\"Host\":" + toolkit::JsonString(toolkit::Value(host)) +
                           ",\"Database\":" + toolkit::JsonString(toolkit::Value(database)) +
                           ",\"UserName\":" + toolkit::JsonString(toolkit::Value(user)) +
                           ",\"Settings\":" + toolkit::JsonString(toolkit::Value(settings)) + "}\n\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
  return appshared::OpenStoreConnection(host, database, user, helper::ConfigSecret(config, "password"),
                                        appshared::kStoreDialTimeout);
}

}  // namespace webcb::webext
