/*
 * Sets up a page test's site on disk and in the database, then serves it driver pages from memory.
 * KeepPage and DriverPageRoute meet in one process-wide map behind a mutex, so a test can store a
 * page while the site answers requests. The account helpers work on a connection the caller
 * already holds, and close each query before they turn its error into an exception. ReadBytes,
 * ReadAdminPassword and CountPixels don't throw when their file can't be read: they give an empty
 * or zero result that the caller has to check.
 */
#include "site_common/site_common.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <stdexcept>

#include "acl/common/password.h"
#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/image.h"
#include "toolkit/m.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace site_common {

namespace fs = std::filesystem;

namespace {
std::mutex gPagesLock;
// Entries are added but never erased, so an id stays good until the process ends.
std::map<std::string, std::string> gPages;  // driver page id -> HTML
int gNextPage = 0;
}  // namespace

std::string SourceDir(const std::string& builtFrom) {
  const char* env = std::getenv("PXQ_SOURCE_DIR");
  // A variable that is set but empty counts as not set.
  if (env && *env) return env;
  return builtFrom;
}

std::string MakeRoot() {
  // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer to a
  // literal.
  char tmpl[] = "/tmp/pxq-site-XXXXXX";
  if (!::mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
  return tmpl;
}

void Write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file);
  out << text;
  // A stream that failed to open stays failed after the insertion, so this one test covers opening
  // too.
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void LinkTree(const fs::path& from, const fs::path& to, const std::vector<std::string>& ownFolders) {
  fs::create_directories(to);
  for (const std::string& own : ownFolders) fs::create_directories(to / own);
  // A missing source is no error: `to` and its own folders exist by now.
  if (!fs::exists(from)) return;
  for (const auto& e : fs::directory_iterator(from)) {
    std::string name = e.path().filename().string();
    if (std::find(ownFolders.begin(), ownFolders.end(), name) != ownFolders.end()) continue;
    if (e.is_directory()) {
      // The recursion passes no own folders, so names count at the top level only: with {"data"},
      // `data` stays empty while `views/data` is linked.
      LinkTree(e.path(), to / name);
    } else {
      // The link keeps the path as built from `from`, so `from` should be absolute. Writing
      // through a link changes the repository's file.
      fs::create_symlink(e.path(), to / name);
    }
  }
}

dalven::ConnectionPtr Connect(const std::string& host, const std::string& database) {
  auto [conn, err] = dalven::NewConnection("mongo", dalven::ConnectionInfo{host, database, "", "", toolkit::M()});
  if (err) throw std::runtime_error(err.Text());
  if (auto cerr = conn->Connect()) throw std::runtime_error(cerr.Text());
  return conn;
}

std::string ReadAdminPassword(const std::string& storeFolder) {
  std::ifstream pw(fs::path(storeFolder) / "main-admin-password.txt");
  std::string login, password;
  // Expects the login and then the password, split by white space. A missing file or a single word
  // leaves the password empty.
  pw >> login >> password;
  return password;
}

void AddUser(const dalven::ConnectionPtr& acl, const std::string& loginID, const std::string& password,
             const std::vector<std::string>& groups, const std::string& fullName) {
  toolkit::List g(groups.begin(), groups.end());
  std::string id = "site-" + loginID;
  // Deletes by login id and not by "_id", so a user stored under another id goes too.
  auto del = acl->NewQuery()->From("acl_users")->Where(dalven::Eq("loginid", loginID))->Delete();
  auto derr = del->Exec(toolkit::M());
  del->Close();
  if (derr) throw std::runtime_error(derr.Text());
  // Without a full name the login id fills both name fields; a given one goes whole into
  // "firstname".
  toolkit::M doc{{"_id", id},
                 {"id", id},
                 {"loginid", loginID},
                 {"fullname", fullName.empty() ? loginID : fullName},
                 {"firstname", fullName.empty() ? loginID : fullName},
                 {"lastname", ""},
                 {"email", loginID + "@example.invalid"},
                 {"password", acl::HashPassword(password)},
                 {"enable", true},
                 {"logintype", 0},
                 {"groups", toolkit::Value(g)}};
  auto ins = acl->NewQuery()->From("acl_users")->Insert();
  auto ierr = ins->Exec(toolkit::M{{"data", toolkit::Value(doc)}});
  ins->Close();
  if (ierr) throw std::runtime_error(ierr.Text());
}

void AddGroup(const dalven::ConnectionPtr& acl, const std::string& groupID, const std::string& title,
              bool isPartOfAdmin) {
  auto q = acl->NewQuery()->From("acl_groups")->Where(dalven::Eq("_id", groupID));
  auto [cur, err] = q->Cursor();
  std::vector<toolkit::M> rows;
  if (!err && cur) cur->Fetch(&rows, 0, true);
  q->Close();
  if (err) throw std::runtime_error(err.Text());
  // An existing group is left as it is, even if its title or admin flag differs from the
  // arguments.
  if (!rows.empty()) return;
  toolkit::M doc{{"_id", groupID}, {"id", groupID}, {"title", title.empty() ? groupID : title},
                 {"enable", true}, {"ispartofadmin", isPartOfAdmin}, {"grants", toolkit::Value(toolkit::List())}};
  auto ins = acl->NewQuery()->From("acl_groups")->Insert();
  auto ierr = ins->Exec(toolkit::M{{"data", toolkit::Value(doc)}});
  ins->Close();
  if (ierr) throw std::runtime_error(ierr.Text());
}

std::string KeepPage(const std::string& html) {
  std::lock_guard<std::mutex> lock(gPagesLock);
  std::string id = std::to_string(++gNextPage);
  gPages[id] = html;
  return id;
}

toolkit::Value DriverPageRoute(wefta::WebContext& k) {
  k.Config.OutputType = wefta::OutputHTML;
  k.Writer->Headers().Set("Content-Type", "text/html; charset=utf-8");
  // Held until the page's text has been copied out of the map.
  std::lock_guard<std::mutex> lock(gPagesLock);
  auto it = gPages.find(k.Query("id"));
  return toolkit::Value(it == gPages.end() ? std::string("<!DOCTYPE html><title>FAILED no such page</title>")
                                           : it->second);
}

std::string AgendaStepHelpersJs(const std::string& driver) {
  // The driver id goes unquoted into a CSS attribute selector, so it must be a valid identifier:
  // "a1" works, "1a" doesn't. `type` dispatches the input event itself because setting a value
  // from script raises none. `rowspan` needs at least one row of the driver, or its [0] is
  // undefined and the script throws.
  return "var rowsOf = function (d, id) { return Array.prototype.slice.call(d.querySelectorAll('#agenda-body "
         "tr.agenda-item[data-driver=' + id + ']')); };"
         " var names = function (d, id) { return rowsOf(d, id).map(function (r) { return "
         "r.querySelector('.agenda-name').value; }).join('|'); };"
         " var type = function (w, r, cls, v) { var i = r.querySelector(cls); i.value = v; i.dispatchEvent(new "
         "w.Event('input', {bubbles: true})); };"
         " var button = function (r, cls) { return r.querySelector('button.' + cls); };"
         " var saved = function (d) { var s = d.getElementById('agenda-status'); return !s.hidden && s.textContent === "
         "'The agenda is saved.'; };"
         " var rowspan = function (d) { var th = rowsOf(d, '" + driver +
         "')[0].querySelector('th[scope=rowgroup]'); return th ? th.getAttribute('rowspan') : ''; };";
}

PixelCount CountPixels(const std::filesystem::path& png, int red, int green, int blue, int tolerance) {
  // An unreadable picture returns all zeros, so Total tells it from a picture without matches.
  PixelCount c;
  auto [picture, err] = toolkit::ReadImageFile(png.string());
  if (err) return c;
  // Four values make a pixel, the fourth is ignored, and an incomplete last pixel is left out.
  for (size_t i = 0; i + 3 < picture.Pixels.size(); i += 4) {
    const int r = picture.Pixels[i], g = picture.Pixels[i + 1], b = picture.Pixels[i + 2];
    ++c.Total;
    // One channel below 200 is enough: (255, 255, 199) is inked, (200, 200, 200) is not.
    c.Inked += r < 200 || g < 200 || b < 200 ? 1 : 0;
    // The bounds are inclusive: for red 100 and tolerance 12, 88 to 112 match.
    c.Matching += std::abs(r - red) <= tolerance && std::abs(g - green) <= tolerance && std::abs(b - blue) <= tolerance ? 1 : 0;
  }
  return c;
}

}  // namespace site_common
