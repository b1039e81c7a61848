// App: one web application hosted by the container (name, views folder, layout, controllers, static
// folders and their download folders, optional validation), and the process-wide application table
// that the applications' registrations fill at start-up, before the container runs. The table and the
// App records are written by the start-up task only and read without locks afterwards.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/error.h"
#include "toolkit/value.h"
#include "wefta/controller.h"
#include "wefta/output_type.h"
#include "wefta/static_files.h"

namespace wefta {

class WebContext;

// The gate in front of every controller route of one application, called before the route's handler: a
// value refuses the request (it is written as the route's answer, the handler does not run); nothing lets
// the handler answer. Static folders are not behind it (their download folders keep their own readers).
using RouteGateOf = std::function<std::optional<toolkit::Value>(WebContext&)>;

struct App {
  std::string Name;             // key in the table; its lower-cased form is the URL prefix
  bool Enable = false;
  std::string LayoutTemplate;   // relative to ViewsPath ("_layout.html"); empty: pages without layout
  std::string ViewsPath;        // ends with a path separator
  wefta::OutputType DefaultOutputType;
  bool UseSSL = false;          // carried; the server's own setting decides
  std::string CertificatePath;
  std::string PrivateKeyPath;

  // Stores the controller under its lower-cased type name (replacing one of the same name). A null
  // controller is refused with an error.
  toolkit::Error Register(std::shared_ptr<Controller> controller);
  std::map<std::string, std::shared_ptr<Controller>>& Controllers() { return controllers_; }
  std::map<std::string, std::string>& Statics() { return statics_; }
  // A non-empty folder is served under the name; an empty one removes the name.
  void Static(const std::string& name, const std::string& folder);
  // Marks download folders of the static folder of that name (paths on disk, in the same form as the
  // static folder's own): what lies in them is served only to a logged-in request, as an attachment no
  // cache keeps; to any other request it does not exist (see wefta/static_files.h). A folder outside
  // the static folder is not served by it at all and needs no mark. Calls add to the earlier marks
  // (a folder given again is kept once).
  void ProtectStatic(const std::string& name, const std::vector<std::string>& folders);
  // Marks owner folders: download folders as above whose files go only to the owner recorded by the
  // report-file helpers (wefta/report_file.h) and to a reader of every file, as the reader function
  // tells for the request (called for a logged-in request only); a file without a recorded owner goes
  // to readers of every file only. Every other request gets 404 like a file that does not exist.
  // With unownedOpen, a file without a recorded owner goes instead to every logged-in request whose
  // reader is a user of the folder's application (DownloadReader::Member): a folder of templates, some
  // put there by hand and some generated for one user. A reader who is no user of the application gets
  // no file of the folder. One reader per static name: the last given.
  void ProtectStatic(const std::string& name, const std::vector<std::string>& folders, DownloadReaderOf readerOf,
                     bool unownedOpen = false);
  // The download folders by static name.
  const std::map<std::string, std::vector<std::string>>& ProtectedStatics() const { return protectedStatics_; }
  // The owner folders (those whose unowned files are open apart) and their reader by static name.
  const std::map<std::string, std::vector<std::string>>& OwnedStatics() const { return ownedStatics_; }
  const std::map<std::string, std::vector<std::string>>& OpenOwnedStatics() const { return openOwnedStatics_; }
  DownloadReaderOf StaticReader(const std::string& name) const;
  void SetValidation(bool require, std::function<bool(WebContext&)> validate,
                     std::function<std::string(WebContext&)> redirectUrl);

  // Puts every controller route of the application behind the gate (see RouteGateOf); the last given.
  void SetRouteGate(RouteGateOf gate) { routeGate_ = std::move(gate); }
  const RouteGateOf& RouteGate() const { return routeGate_; }

  bool RequireValidation() const { return requireValidation_; }
  const std::function<bool(WebContext&)>& FnValidate() const { return fnValidate_; }
  const std::function<std::string(WebContext&)>& FnRedirectUrl() const { return fnRedirectUrl_; }

 private:
  std::map<std::string, std::shared_ptr<Controller>> controllers_;
  std::map<std::string, std::string> statics_;
  std::map<std::string, std::vector<std::string>> protectedStatics_;
  std::map<std::string, std::vector<std::string>> ownedStatics_;
  std::map<std::string, std::vector<std::string>> openOwnedStatics_;
  std::map<std::string, DownloadReaderOf> staticReaders_;
  RouteGateOf routeGate_;
  bool requireValidation_ = false;
  std::function<bool(WebContext&)> fnValidate_;
  std::function<std::string(WebContext&)> fnRedirectUrl_;
};

using AppTable = std::map<std::string, std::shared_ptr<App>>;

// The process-wide table.
AppTable& Apps();
// Enters the application under its name (replacing one of the same name).
void RegisterApp(std::shared_ptr<App> app);

}  // namespace wefta
