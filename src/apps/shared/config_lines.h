// The pieces of configuration reading the business applications share: handing a file over line by
// line, and secrets that the environment may supply in place of the configuration file. Each
// application keeps its own rules for what a line means and passes its own variable prefix.
//
// Keeps no state; safe from any thread.
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/error.h"
#include "toolkit/m.h"

namespace appshared {

// The longest piece of a line that the reader hands over; longer lines arrive as several pieces.
inline constexpr size_t kConfigLinePiece = 4096;

// Hands every line of `file` to `onLine` without its line end ("\n" or "\r\n"); a line longer than
// kConfigLinePiece bytes arrives as consecutive pieces of at most that many bytes. A last line without
// a line end counts. Reading stops at the end of the file or at the first read failure, which is
// returned (the lines before it, and a piece read before it, have been handed over).
toolkit::Error ForEachConfigLine(std::FILE* file, const std::function<void(const std::string&)>& onLine);

// The environment variable that may carry the configuration key's secret: the application's prefix
// followed by the key in upper case (prefix "PXQ_DUVEV_": "password" -> "PXQ_DUVEV_PASSWORD").
std::string SecretEnvironmentName(std::string_view key, std::string_view prefix);

// A secret setting: the value of its environment variable (SecretEnvironmentName with the prefix) when
// that variable is set (even to the empty text), otherwise the configuration's text for the key. The
// value is never logged.
std::string ConfigSecret(const toolkit::M& config, const std::string& key, std::string_view prefix);

// A boolean setting's text: "1", "t", "T", "TRUE", "true", "True" give true; "0", "f", "F", "FALSE",
// "false", "False" false; any other text (the empty text included) is no boolean.
std::optional<bool> ParseConfigBool(const std::string& text);

// A list setting cut at every "|", empty parts kept ("a||b" gives three); an empty value gives none.
std::vector<std::string> SplitConfigList(const std::string& value);

}  // namespace appshared
