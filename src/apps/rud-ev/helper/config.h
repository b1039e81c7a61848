// The configuration of rud-ev: the file apps/rud-ev/conf/app.conf below the working folder, read afresh
// at every call (nothing is cached, so an edited value reaches the next read).
//
// Line rules, the same for the registration's reader and the handlers' reader: lines end at "\n" or
// "\r\n"; a line longer than 4,096 bytes is taken as several lines; the key is the text before the
// first "=" and the value the text between the first and the second "=" (so a value never holds "=");
// nothing is trimmed and keys are case-sensitive; a line without "=" sets nothing; the last line of a
// key wins. A key the file does not hold reads as "".
//
// Keeps no state; safe from any thread.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "toolkit/error.h"
#include "toolkit/m.h"

namespace rudev::helper {

// The prefix of rud-ev's secret variables ("password" -> "PXQ_RUDEV_PASSWORD").
inline constexpr std::string_view kSecretPrefix = "PXQ_RUDEV_";

// The configuration file below a working folder: `folder` joined with "apps/rud-ev/conf/app.conf".
std::string ConfigPathIn(const std::string& folder);

// The map of one file under the line rules; an error (and an empty map) when it cannot be opened. A read
// error part way keeps the keys of the lines before it.
std::pair<toolkit::M, toolkit::Error> ReadConfigFile(const std::string& path);

// The map of `path`; when the file cannot be opened its error goes to the standard log as one line and
// the map is empty.
toolkit::M ReadConfigLogged(const std::string& path);

// The handlers' reader: the file below the working folder of the moment of the call.
toolkit::M ReadConfig();

// A secret setting (password, mailPassword, BindPasswordLDAP): its environment variable (kSecretPrefix
// and the key in upper case) when set, otherwise the configuration's text. Never logged.
std::string ConfigSecret(const toolkit::M& config, const std::string& key);

}  // namespace rudev::helper
