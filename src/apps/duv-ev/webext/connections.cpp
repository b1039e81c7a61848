/*
 * Opens duv-ev's main and access-control store connections from a configuration map; the two
 * differ only in the key that names the database. Both go through Open, which gathers the
 * settings, prints them and then dials, while the overloads without a map read the configuration
 * first.
 */
#include "apps/duv-ev/webext/connections.h"

#include <cstdio>
#include <string>

#include "apps/duv-ev/controllers/base/base_controller.h"
#include "apps/duv-ev/helper/config.h"
#include "toolkit/json.h"
#include "toolkit/value.h"

namespace duvev::webext {

namespace {

// The settings as the start-up line shows them: everything but the password, in declaration order.
std::string PrintableSettings(const dalven::ConnectionInfo& info) {
  // The fields are listed by hand, so a new member of ConnectionInfo stays out of the log until it
  // is added here.
  return "{\"Host\":" + toolkit::JsonString(toolkit::Value(info.Host)) +
         ",\"Database\":" + toolkit::JsonString(toolkit::Value(info.Database)) +
         ",\"UserName\":" + toolkit::JsonString(toolkit::Value(info.UserName)) +
         ",\"Settings\":" + toolkit::JsonString(toolkit::Value(info.Settings)) + "}";
}

std::pair<dalven::ConnectionPtr, toolkit::Error> Open(const toolkit::M& config, const std::string& databaseKey) {
  // info.Settings is only printed; the call below takes the timeout itself, so both must come from
  // DialTimeout(config) for the line to match the dial.
  dalven::ConnectionInfo info{config.GetString("host"), config.GetString(databaseKey), config.GetString("username"),
                              helper::ConfigSecret(config, "password"), appshared::StoreDialSettings(DialTimeout(config))};
  std::string line = "Connecting to: " + PrintableSettings(info) + "\n\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  // Flushed before dialling, so the line is out even while the connect blocks.
  std::fflush(stdout);
  return controllers::OpenStoreConnection(info.Host, info.Database, info.UserName, info.Password,
                                          DialTimeout(config));
}

}  // namespace

toolkit::Duration DialTimeout(const toolkit::M& config) {
  if (!config.Has("dbtimeout")) return appshared::kStoreDialTimeout;
  const double seconds = config.GetFloat64("dbtimeout");
  // The negated test also turns away NaN, and the upper bound keeps the cast below in range; 2.5
  // gives 2500 ms.
  if (!(seconds > 0) || seconds > 86400) return appshared::kStoreDialTimeout;
  return toolkit::Duration{static_cast<int64_t>(seconds * 1000) * toolkit::Duration::Millisecond};
}

std::pair<dalven::ConnectionPtr, toolkit::Error> PrepareConnection(const toolkit::M& config) {
  return Open(config, "database");
}

std::pair<dalven::ConnectionPtr, toolkit::Error> PrepareACLConnection(const toolkit::M& config) {
  return Open(config, "acldatabase");
}

std::pair<dalven::ConnectionPtr, toolkit::Error> PrepareConnection() { return PrepareConnection(helper::ReadConfig()); }

std::pair<dalven::ConnectionPtr, toolkit::Error> PrepareACLConnection() {
  return PrepareACLConnection(helper::ReadConfig());
}

}  // namespace duvev::webext
