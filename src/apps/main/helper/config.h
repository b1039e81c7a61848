// The portal's configuration files and application folders.
//
// A configuration file is lines of key "=" value: the key is the text before the first "=", the value
// everything after it, neither trimmed; a line without "=" carries no setting; a later key replaces an
// earlier one. Values are texts, except `dbtimeout`, which is the number 10 when the file lacks it.
//
// Applications are located from a package path such as "webapp/apps/main" (kPortalPackagePath) and the
// working directory: the application folder is <working directory>/apps/<name>, its configuration
// file conf/app.conf in it. Nothing here keeps state: every read opens the file again, so any number
// of threads may call these functions at once.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "toolkit/value.h"

namespace portal::helper {

// The package paths of the portal's registration and of its controllers.
inline constexpr const char* kPortalPackagePath = "webapp/apps/main";
inline constexpr const char* kPortalControllersPackagePath = "webapp/apps/main/controllers";

// The current working directory ("" when it cannot be read).
std::string WorkingDirectory();
// Joins and cleans a path ("." and ".." parts and doubled separators resolved).
std::string JoinPath(const std::vector<std::string>& parts);

// The working directory joined with "apps" and the application folder named in the package path.
std::string GetAppBasePath(const std::string& packagePath);
// The application folder name ("main").
std::string GetCurrentFolderName(const std::string& packagePath);
// The package's folder: the working directory cut before the package path's first segment, joined with
// the package path.
std::string GetCurrentFolderPath(const std::string& packagePath);
// GetAppBasePath joined with "conf" and "app.conf".
std::string GetConfigPath(const std::string& packagePath);

// The configuration of the package's application; values beginning with "./" (longer than one
// character) are taken relative to the folder of the file.
toolkit::M ReadConfig(const std::string& packagePath);
// The configuration of the file, values as read. A file that cannot be opened prints its failure on
// standard output and gives an empty map (without `dbtimeout`).
toolkit::M ReadConfigGivenPath(const std::string& path);

// The configuration of every application folder under <working directory>/apps except "main", by
// folder name. Unreadable entries and a missing folder are passed over.
std::pair<toolkit::M, toolkit::Error> GetAllAppsConfig();

// Truth values: "1", "t", "T", "TRUE", "true", "True" and "0", "f", "F", "FALSE", "false", "False".
// Returns the value and whether the text parsed.
std::pair<bool, bool> ParseBool(const std::string& text);

// Secrets of the portal's configuration that may also come from the environment: the key and the
// variable that replaces its value when set ("password" and PXQ_MAIN_PASSWORD, "BindPasswordLDAP" and
// PXQ_MAIN_BINDPASSWORDLDAP, "AccessKey16Char" and PXQ_MAIN_ACCESSKEY16CHAR).
const std::vector<std::pair<std::string, std::string>>& SecretSettings();
// Replaces the secrets of the map with the environment's values where those are set.
void ApplySecretEnvironment(toolkit::M& config);

// Prints "           >" and the values, separated by single blanks, as one line on standard output.
void Println(const std::vector<toolkit::Value>& values);

// True when start is later than finish.
bool IsTimeAfter(const toolkit::Time& start, const toolkit::Time& finish);

}  // namespace portal::helper
