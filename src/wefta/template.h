// Page rendering: a view file inside the application's layout, with the application's include files,
// over the handler's view data.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "toolkit/error.h"
#include "toolkit/value.h"

namespace wefta {

struct TemplateRequest {
  std::string viewsPath;                  // the application's views folder (absolute or relative to the working dir)
  std::string layout;                     // the layout file relative to viewsPath ("_layout.html"); empty for none
  std::vector<std::string> includeFiles;  // include files relative to viewsPath, in the order given
  std::shared_ptr<const std::vector<std::string>> includeList;  // when set, read in place of includeFiles
  std::string viewFile;                   // the view relative to viewsPath ("dashboard/default.html")
  std::string baseUrl;                    // what the template function BaseUrl gives ("/app/")
  toolkit::Value data;                    // the handler's view data
  const std::vector<std::string>& Includes() const { return includeList ? *includeList : includeFiles; }
};

// Renders the page; the error names the file (and line) that failed.
// A view rendered inside a layout that fails gives an empty page; the file rendered straight to the page
// (the layout, or the view when there is none) that fails while running gives what it wrote before the
// failure, beside the error.
std::pair<std::string, toolkit::Error> RenderTemplate(const TemplateRequest& req);

// A rendered page as the pieces it is made of, in order: text the render made, and the long runs of
// template text that the parsed files hold, which the page keeps alive as long as it lives.
struct RenderedPage {
  std::vector<std::string_view> pieces;
  size_t size = 0;                                // of all pieces
  std::vector<std::shared_ptr<const void>> keep;  // what the pieces point into
  std::string Text() const;                       // the pieces joined
};

// Renders the page as RenderTemplate does, into pieces that are not joined: its bytes are those of
// RenderTemplate's text. On an error the page holds what RenderTemplate's text would.
std::pair<std::shared_ptr<const RenderedPage>, toolkit::Error> RenderTemplatePieces(const TemplateRequest& req);

// Parsed template files are kept by path and modification time; this forgets them all, so that the next
// render reads and parses every file again.
void ClearTemplateCache();

// A text marked as safe HTML: written as it is wherever HTML may stand (as UnescapeHTML gives it).
toolkit::Value SafeHTML(std::string html);

// The include files of a views folder: files whose names begin with "_" in the folder and all its
// sub-folders, each named by its path relative to the folder.
std::vector<std::string> ScanIncludeFiles(const std::string& viewsPath);

}  // namespace wefta
