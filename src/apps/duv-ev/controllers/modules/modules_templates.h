// The templates of one keyed page: the layout and the include files gathered from the four template
// folders of the views folder, in ascending precedence
//   1 modules/shared   2 modules/<page path>   3 playground/<app id>/shared   4 playground/<app id>/<page path>
// where an entry of a later folder replaces an earlier entry of the same name. Only regular files
// count; names beginning with "." and "default.html" are skipped. A page path that is not one plain
// path element (empty, ".", "..", or holding "/") opens no page folder, so nothing outside the views
// folder is ever listed. An entry "layout.html" becomes the layout in place of "modules/_layout.html"
// and is not included. Stateless; safe from any thread.
#pragma once

#include <string>
#include <vector>

namespace duvev::controllers {

struct PageTemplates {
  std::string Layout;                 // relative to the views folder
  std::vector<std::string> Includes;  // relative to the views folder, by entry name
};

// The templates of the page `pagePath` of the application `appID` under `viewsPath`. Folders that do
// not exist or cannot be listed add nothing.
PageTemplates AssemblePageTemplates(const std::string& viewsPath, const std::string& appID, const std::string& pagePath);

// Whether the page path names one plain folder below "modules" and the application's playground.
bool IsPlainPagePath(const std::string& pagePath);

}  // namespace duvev::controllers
