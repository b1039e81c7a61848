// Folder creation for the business applications' uploads, downloads, templates and extracts. Folders are made with permissions 0750 (before
// the process's file-creation mask). Failures are not reported: a caller finds out when it uses the
// folder. Thread-safe.
#pragma once

#include <initializer_list>
#include <string>

namespace appshared {

// The folder of the page scripts the business applications share, below the working folder; each
// application serves it under /<application>/pxq/.
inline constexpr const char* kSharedAssetsFolder = "pxq/assets";

// Makes the folder and every missing parent; returns `path` unchanged so that a call can wrap a path.
std::string PrepareDirectory(const std::string& path);

// The non-empty parts joined with "/" (no "/" doubled where a part ends with one): JoinFolder({"/srv/",
// "apps/rud-ev", "conf"}) is "/srv/apps/rud-ev/conf".
std::string JoinFolder(std::initializer_list<std::string> parts);

// Makes the one folder `path` when it does not exist (its parent must exist).
void CheckFolder(const std::string& path);

}  // namespace appshared
