/*
 * Connects web-cb's registration to the shared configuration and store helpers. Parsing, list
 * splitting and dialling are delegated; what is added here is the fallback of booleans to false,
 * the log line for a bad one, and the choice of configuration keys for a connection.
 */
#include "apps/web-cb/webext/settings.h"

#include <cstdio>
#include <iostream>

#include "apps/shared/config_lines.h"
#include "apps/shared/store_connection.h"
#include "apps/web-cb/helper/config.h"
#include "apps/web-cb/helper/log.h"
#include "toolkit/json.h"
#include "toolkit/log_engine.h"
#include "toolkit/time.h"
#include "toolkit/value.h"

namespace webcb::webext {

std::optional<bool> ParseConfigBool(const std::string& text) { return appshared::ParseConfigBool(text); }

bool ReadConfigBool(const toolkit::M& config, const std::string& key, bool report) {
  const std::string value = config.GetString(key);
  std::optional<bool> b = ParseConfigBool(value);
  // The value is written as a JSON string, so quotes and control characters in it stay visible:
  // "yes" under the key k logs k: parsing "yes": invalid syntax.
  if (!b && report) StandardLog(key + ": parsing " + toolkit::JsonString(toolkit::Value(value)) + ": invalid syntax");
  return b.value_or(false);
}

std::vector<std::string> SplitCertificates(const std::string& value) { return appshared::SplitConfigList(value); }

void StandardLog(const std::string& message) { helper::LogLine(message); }

std::pair<dalven::ConnectionPtr, toolkit::Error> PrepareStoreConnection(const toolkit::M& config,
                                                                        const std::string& databaseKey) {
  const std::string host = config.GetString("host");
  const std::string database = config.GetString(databaseKey);
  const std::string user = config.GetString("username");
  // Printed before the dial, so the output names the host and database even when the connection
  // then fails.
  appshared::PrintConnectingLine(host, database, user);
  return appshared::OpenStoreConnection(host, database, user, helper::ConfigSecret(config, "password"),
                                        appshared::kStoreDialTimeout);
}

}  // namespace webcb::webext
