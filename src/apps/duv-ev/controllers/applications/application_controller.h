// ApplicationController: the routes under /duv-ev/application/, the administrator's editor of the
// business applications that duv-ev hosts.
//
// A hosted application is one "ss_application" record. Saving it (Save) runs its set-up in a fixed
// order: the page list and access items derived from the module registry, its registration in the
// access control, its base collections (life cycle, yearly categories and summary rows, regions, tags,
// segments, product assignments) and the tag remapping of its initiatives, the logo move, and last the
// record itself. A step that fails ends the save with its failure; what earlier steps wrote stays. No
// step deletes before it writes: each collection is written first and the rows that this run did not
// write are removed afterwards, so a failure part-way leaves the previous rows usable.
//
// Routes that write (Save, SavePageList, Delete and the three uploads) need an administrator ("Root" of
// GetCurrentAccess); the others need a session only. Uploads accept images (PNG, JPEG, GIF, WebP, BMP,
// ICO, told by their first bytes) up to UploadLimit bytes each; every file lands inside the upload
// folder or its "tmp" sub-folder, whatever name the client sent.
//
// Threads: one controller serves every request at once and keeps no state of its own; the test seams
// below are process-wide and guarded by a lock.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/base/app_controller.h"
#include "apps/duv-ev/models/app_setup_requests.h"
#include "apps/duv-ev/models/application.h"
#include "apps/duv-ev/models/config.h"
#include "toolkit/error.h"
#include "toolkit/time.h"
#include "toolkit/value.h"

namespace duvev::controllers {

class ApplicationController : public AppController {
 public:
  using AppController::AppController;

  // ---- editor pages and the save ----

  // The editor ("application/default.html") and its second layout ("application/beta/default.html"):
  // view data {"Access": GetCurrentAccess, "Prototype": empty rows}; a caller who is not "Root" gets a
  // 307 to /duv-ev/modules/default.
  toolkit::Value Default(wefta::WebContext& k);
  toolkit::Value DefaultBeta(wefta::WebContext& k);
  // ResultInfo with a new ApplicationModel.
  toolkit::Value GetPrototype(wefta::WebContext& k);
  // Stores an ApplicationSaveRequest and runs the set-up; ResultInfo {"Username": the application id}.
  toolkit::Value Save(wefta::WebContext& k);

  // ---- page list ----

  // Result with the stored page list of the body's `ID`; "NOK" when there is none.
  toolkit::Value GetPageList(wefta::WebContext& k);
  // Stores the posted page list and retitles the pages' existing access items; Result without data.
  toolkit::Value SavePageList(wefta::WebContext& k);

  // ---- listing, reading, removal ----

  toolkit::Value GetData(wefta::WebContext& k);       // ResultInfo: every record
  toolkit::Value GetReference(wefta::WebContext& k);  // ResultInfo: "_id" and "name" of every record
  toolkit::Value GetDataByID(wefta::WebContext& k);   // Result: the record of {"id"}
  // Result: the rows of the application's region collection (as Data Master, Regions left them), for
  // the editor to show and keep; administrators only.
  toolkit::Value GetRegions(wefta::WebContext& k);
  // Removes the record of {"id"} and empties seven of its collections (the yearly ones of this year).
  toolkit::Value Delete(wefta::WebContext& k);

  // ---- uploads (Result "OK" with the stored name of the last file, "" without files) ----

  toolkit::Value UploadApplicationLogo(wefta::WebContext& k);  // "tmp/<32>-AppLogo-<name>"
  toolkit::Value UploadPageIcon(wefta::WebContext& k);         // "<32>--<name>", named in the page list
  toolkit::Value UploadTagIcon(wefta::WebContext& k);          // "<32>--<name>" in "tmp"

  WEFTA_CONTROLLER(ApplicationController, AppController,
                   (Default)(DefaultBeta)(GetPrototype)(Save)(GetPageList)(SavePageList)(GetData)(GetReference)(
                       GetDataByID)(GetRegions)(Delete)(UploadApplicationLogo)(UploadPageIcon)(UploadTagIcon))

  // ---- set-up steps of Save (not routes) ----

  // Page list ("ss_pages"), view folder "playground/<id>" and access items ("acl_access") of the
  // application of req.Data.ID, derived from the selected modules and the registry; req.Data.Modules
  // becomes the expanded module list. `user` signs the page list.
  toolkit::Error preparingBaseConfigurationForApps(ApplicationSaveRequest& req, const std::string& user);
  toolkit::Error preparingBaseConfigurationForApps(wefta::WebContext& k, ApplicationSaveRequest& req);
  // The "applications" record "duv-ev#<id>" with the application's Name and LandingURL
  // "/dashboard/default"; the failure reads "Acl.Save: ...".
  toolkit::Error preparingBaseUserForApps(wefta::WebContext& k, ApplicationSaveRequest& req);
  toolkit::Error preparingBaseUserForApps(const ApplicationModel& app);
  // The application's base collections from its definition; fills the ids the definition lacks.
  toolkit::Error preparingBaseDataForApps(ApplicationModel& app);
  // Clears, on the application's initiatives, the tag flags that no configured tag backs.
  toolkit::Error remapInitiativeTags(const ApplicationModel& app);
  // With forceClear, removes every document of the collection (true when that worked); without, nothing
  // (true). False when the connection fails.
  bool clearTable(const std::string& tableName, bool forceClear);
  // True when the collection holds no document; false when it holds some or cannot be read.
  bool isTableEmpty(const std::string& tableName);

  // ---- files ----

  // Removes the file `filename` (relative to the upload folder) when it exists; the removal's failure,
  // else none. A name leading outside the upload folder removes nothing.
  toolkit::Error deleteLogo(const std::string& filename);
  // Moves the tag icons and the summary-field option icons that lie in "tmp" into the upload folder;
  // the first failed move is returned, icons already moved stay moved.
  toolkit::Error moveInitiativeTagIcons(const std::vector<InitiativeTagModel>& newInitiativeTags,
                                        const std::vector<ConfigGeneralModel>& newConfigGeneral);

  // ---- process-wide settings and test seams ----

  // Consulted before every write of the set-up and the save with the collection's name and the
  // record: an error makes that write fail with it. Null: every write goes ahead.
  using WriteFault = std::function<toolkit::Error(const std::string& collection, const toolkit::Value& record)>;
  static void SetWriteFault(WriteFault fault);
  // The clock of the stamps and of Delete's year; null restores the system clock.
  static void SetClock(std::function<toolkit::Time()> clock);
  // The size cap of one uploaded image, in bytes (5 MiB until set; values below 1 restore it).
  static void SetUploadLimit(int64_t bytes);
  static int64_t UploadLimit();
};

}  // namespace duvev::controllers
