// The helper package of rud-ev: what its controllers share. The older answer map, JSON decoding, folder
// creation, the upload store, base64 files and workbook cell names are the business applications'
// shared helpers (apps/shared); the configuration reader (config.h), the standard log (log.h) and the
// initiative tracker (tracker.h) are rud-ev's own.
//
// Uploads are stored with the shared upload store: the browser's name cut to its last path element,
// ".", ".." and "" refused, the content written 0640 under a temporary name in the folder and renamed
// when complete (a failed copy leaves no file and answers the failure), a file above the application's
// cap (the setting uploadMaxBytes, installed by the registration) refused before anything is stored.
// UploadHandler replaces a same-named file whole (the extract folder relies on it).
// All functions are thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "apps/shared/base64_file.h"
#include "apps/shared/create_result.h"
#include "apps/shared/deserialize.h"
#include "apps/shared/excel_columns.h"
#include "apps/shared/folders.h"
#include "toolkit/error.h"
#include "xlsx/reader.h"

namespace wefta {
class WebContext;
}

namespace rudev::helper {

using appshared::Base64To;
using appshared::CheckFolder;
using appshared::CreateResult;
using appshared::Deserialize;
using appshared::ExcelCell;
using appshared::PrepareDirectory;

// Installs the per-file upload cap in bytes (appshared::kDefaultUploadMaxBytes until then, and for a
// number that is not positive).
void SetUploadMaxBytes(int64_t bytes);
int64_t UploadMaxBytes();
// Installs the row cap of uploaded workbooks (the setting uploadMaxRows; appshared::kDefaultUploadMaxRows
// until then, and for a number that is not positive).
void SetUploadMaxRows(int rows);
int UploadMaxRows();
// The reader limits of an uploaded workbook under the installed row cap (appshared::UploadReadLimits).
xlsx::ReadLimits UploadReadLimits();

// Stores the first file of the multipart form field `filename` in the folder `dstpath` under its own
// name: (error, stored name). Prints "UPLOADING " + the browser's name + " to " + the folder before and
// "UPLOAD SUCCESS : " + the stored path after a stored file. A missing field, a refused name, a file
// above the cap or a failed write answers the error and stores nothing.
std::pair<toolkit::Error, std::string> UploadHandler(wefta::WebContext& r, const std::string& filename,
                                                     const std::string& dstpath);

// The same without the printed lines, stored as number + " - " + the name when the number is above 0
// ("7 - plan.pdf"), under the name alone otherwise; the stored name is answered.
std::pair<toolkit::Error, std::string> InitiativeUploadHandler(wefta::WebContext& r, const std::string& filename,
                                                               const std::string& dstpath, int64_t number);

// Removes every entry inside the folder, keeping the folder, printing "REMOVING ITEM : " and the entry's
// path before each. A symbolic link is removed, never followed; nothing outside the folder is touched.
// The failure to open the folder, or the first failed removal (the entries after it stay).
toolkit::Error RemoveContents(const std::string& dir);

// The MD5 digest of the text's bytes as 32 lower-case hexadecimal digits: for reading stored legacy
// digests only, never for storing a new password.
std::string GetMD5Hash(std::string_view text);

}  // namespace rudev::helper
