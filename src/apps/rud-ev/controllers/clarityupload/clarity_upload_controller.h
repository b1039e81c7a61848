// ClarityUploadController: the routes under /rud-ev/clarityupload/, the user's side of the
// project-portfolio extract import. The extract loader (consoleapp/data_extractor.h), started by the
// registration, watches the extract folder (key DataExtractorPath); these routes put the extract files
// into the folder, raise the lock flag "Upload Clarity" of "Flag" that lets the loader run, report the
// flag and the progress of the running import ("Process" records of rud-ev and "CLARITY"), list the
// past runs, and offer two recoveries for a run that never finished (lowering the flag, removing the
// unfinished and failed run records).
//
// Every route answers a ResultInfo in JSON. Rights on "RBCONF": the uploads need Upload, Unlock and
// ClearHanging Update, the reads Read; a refusal is "Access denied" and nothing is stored. Stored file
// names follow the upload store's rules (apps/shared/upload.h: last path element, "", "." and ".."
// refused, 0640, the application's uploadMaxBytes) and a stored file replaces a same-named one whole.
//
// Threads: one object serves every request at once; it holds nothing but the shared base. Nothing
// serialises two uploads: each empties the folder before writing.
#pragma once

#include "apps/rud-ev/controllers/base/app_controller.h"
#include "toolkit/time.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace rudev::controllers {

// The access id of the import's rights.
inline constexpr const char* kClarityUploadAccess = "RBCONF";
inline constexpr const char* kClarityConfigMessage =
    "Looks like we have a problem with this, please ask your administrator to check the configuration";
inline constexpr const char* kClarityUploadMessage =
    "Looks like we have some trouble when uploading the data to the server, please check with your administrator";

// The pause between emptying the extract folder and writing the new files (2 seconds), in which the
// loader sees the folder emptied while the flag is still down. Settable for suites and benchmarks.
void SetClarityUploadPause(toolkit::Duration pause);

class ClarityUploadController : public AppController {
 public:
  using AppController::AppController;

  // Multipart form: "filetotal" (n, decimal; not a number or below 1 stores no file) and the files
  // "FileUpload0" .. "FileUpload<n-1>". Empties the extract folder, stores the files, logs
  // "Upload Clarity Success [n]" and raises the flag; Data an empty list.
  toolkit::Value UploadDocument(wefta::WebContext& k);
  // Every file part of the multipart body into the extract folder (apps/rud-ev/clarityFiles below the
  // working folder without the key), a same-named file replaced; then the flag is raised.
  toolkit::Value UploadDocumentOLD(wefta::WebContext& k);
  // Data: the flag's status.
  toolkit::Value CheckUploadStatus(wefta::WebContext& k);
  // Payload {"Id": text}: the run of that id (24 hexadecimal digits), or without one the first retail
  // run in progress; Data {"_id", "Progress"} ("" and 0 without such a run).
  toolkit::Value CheckStatus(wefta::WebContext& k);
  // Data {"Data": every run record, newest first, "Total": their number}.
  toolkit::Value History(wefta::WebContext& k);
  // Lowers the flag.
  toolkit::Value Unlock(wefta::WebContext& k);
  // Removes every run record not "COMPLETED" (unfinished and failed runs of every application).
  toolkit::Value ClearHanging(wefta::WebContext& k);

  WEFTA_CONTROLLER(ClarityUploadController, AppController,
                   (UploadDocument)(UploadDocumentOLD)(CheckUploadStatus)(CheckStatus)(History)(Unlock)(ClearHanging))
};

}  // namespace rudev::controllers
