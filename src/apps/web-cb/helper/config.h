// The configuration helpers of web-cb: its reading of "key=value" files, the second configuration file
// "pxq/conf/app.conf" below the working folder (read by the dashboard's save-as-PDF for `downloadPath`),
// the secrets that the environment may supply, and the per-file upload cap.
//
// Line rules: a setting is the text before the first "=" and the value everything after it; nothing is
// trimmed; a line without "=" carries no setting; a later line of a key replaces the earlier value.
// Keeps no state; safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "apps/shared/upload_cap.h"
#include "toolkit/error.h"
#include "toolkit/m.h"

namespace webcb::helper {

// The prefix of web-cb's secret variables ("CipherKey32Char" -> "PXQ_WEBCB_CIPHERKEY32CHAR").
inline constexpr std::string_view kSecretPrefix = "PXQ_WEBCB_";

// The map of one file under web-cb's line rules; an error (and an empty map) when it cannot be opened.
std::pair<toolkit::M, toolkit::Error> ReadConfigFile(const std::string& path);

// The working folder joined with "pxq/conf/app.conf".
std::string SecondConfigPath();

// The second configuration file's map. When the file cannot be opened the error goes to the standard
// log (standard error, date and time first) and the map is empty, so every key reads as empty.
toolkit::M ReadConfig();

// A secret setting: its environment variable (kSecretPrefix and the key in upper case) when set, else
// the configuration's text. Never logged.
std::string ConfigSecret(const toolkit::M& config, const std::string& key);

// The setting of the per-file upload cap and its default (32 MiB), shared by the business applications.
using appshared::kDefaultUploadMaxBytes;
using appshared::kUploadMaxBytesSetting;

// The per-file upload cap of the configuration (appshared::ReadUploadMaxBytes, the line to web-cb's log).
int64_t ReadUploadMaxBytes(const toolkit::M& config);

}  // namespace webcb::helper
