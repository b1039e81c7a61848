// What the applications' site fixtures for page tests (tests/duvev_site, tests/webcb_site) share: the
// temporary folder with the repository's views linked into it, the embedded store's connections, the
// accounts and roles of the access-control database, and the driver pages the site serves to headless
// Chromium. Helpers throw std::runtime_error on failure: a site that cannot be set up fails its test.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "browser_driver/page_checks.h"
#include "dalven/connection.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace site_common {

// The repository's folder (PXQ_SOURCE_DIR, as ctest sets it, or the folder the fixture was built from).
std::string SourceDir(const std::string& builtFrom);
// A new temporary folder "/tmp/pxq-site-XXXXXX".
std::string MakeRoot();
// Writes the text to the file, making its folders.
void Write(const std::filesystem::path& file, const std::string& text);
// The file's bytes ("" when it cannot be read).
std::string ReadBytes(const std::filesystem::path& file);
// A copy of the folder tree of `from` whose files are links to the repository's files, so that the
// site can add files and folders without touching the repository. `ownFolders` (top-level names) are
// made empty instead.
void LinkTree(const std::filesystem::path& from, const std::filesystem::path& to,
              const std::vector<std::string>& ownFolders = {});
// A connected connection to the database of the embedded store at `host`.
dalven::ConnectionPtr Connect(const std::string& host, const std::string& database);

// The first password of the portal administrator, from the password file the portal's first start
// writes into the embedded store's folder; "" when there is none.
std::string ReadAdminPassword(const std::string& storeFolder);

// Stores an enabled basic-login user in "acl_users" (id "site-" + loginID, the password in the access
// control's hashed form), replacing an earlier user of the same login id.
void AddUser(const dalven::ConnectionPtr& acl, const std::string& loginID, const std::string& password,
             const std::vector<std::string>& groups, const std::string& fullName = "");
// Stores a role ("acl_groups") when none of that id exists yet: enabled, with the title and no grants.
void AddGroup(const dalven::ConnectionPtr& acl, const std::string& groupID, const std::string& title = "",
              bool isPartOfAdmin = false);

// Keeps a driver page and gives its id; DriverPageRoute serves it at "<route>?id=<id>".
std::string KeepPage(const std::string& html);
toolkit::Value DriverPageRoute(wefta::WebContext& k);

// Script helpers of the shared agenda panel's driver steps (#agenda-body): rowsOf(d, driver) the rows
// of a driver, names(d, driver) their item names joined by "|", type(w, row, selector, text) an input
// typed into, button(row, class) a row's button, saved(d) whether the status says the agenda is saved,
// rowspan(d) the category cell's row span as the first row of `driver` holds it.
std::string AgendaStepHelpersJs(const std::string& driver);

// A saved PDF read back by poppler (the shared reader of the browser suites).
using browser_driver::PdfReading;
using browser_driver::ReadPdf;

// The pixels of a PNG file within `tolerance` of the colour (each channel), and those not near white.
struct PixelCount {
  size_t Matching = 0;
  size_t Inked = 0;
  size_t Total = 0;
};
PixelCount CountPixels(const std::filesystem::path& png, int red, int green, int blue, int tolerance = 12);

// The shared page checks (what sticks out of its card, words broken across lines), as every browser
// suite runs them.
using browser_driver::kBrokenWords;
using browser_driver::kOutOfCard;

}  // namespace site_common
