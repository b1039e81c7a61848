/*
 * Maps a menu title to an icon class by normalising the title and scanning a small constant table,
 * with one fallback icon for the rest.
 */
#include "apps/shared/menu_icons.h"

#include <cctype>
#include <utility>

namespace appshared {

std::string GetMenuIcon(const std::string& title) {
  std::string key;
  for (char c : title) {
    if (c == ' ') continue;
    // The cast matters because tolower is undefined for negative char values.
    key.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  // Names must be written in lower case without spaces or they can never match; other characters,
  // such as the "&", stay in the key.
  static const std::pair<const char*, const char*> kIcons[] = {
      {"logout", "fa fa-sign-out"},
      {"dashboard", "fa fa-home"},
      {"datamaster", "fa fa-database"},
      {"pxqsponsormaster", "fa fa-database"},
      {"initiativemaster", "fa fa-database"},
      {"initiativeownermaster", "fa fa-database"},
      {"configuration", "fa fa-cogs"},
      {"countryanalysis", "fa fa-bar-chart"},
      {"metricvalidation", "fa fa-tasks"},
      {"scorecard&initiatives", "fa fa-area-chart"},
      {"metricupload", "fa fa-file-text-o"},
  };
  for (const auto& [name, icon] : kIcons)
    if (key == name) return icon;
  return "fa fa-file-text-o";
}

}  // namespace appshared
