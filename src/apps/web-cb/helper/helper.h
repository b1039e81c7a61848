// The helper package of web-cb: what its controllers share. JSON decoding, the older answer map and the
// upload store are the business applications' shared helpers (apps/shared); the string cipher and the
// configuration reader are web-cb's own (cipher.h, config.h).
//
// Uploads are stored with the shared replacing form (a same-named file is replaced whole, which the
// metric-file folders rely on) under web-cb's per-file cap, installed once by the registration.
// All functions are thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "apps/shared/create_result.h"
#include "apps/shared/deserialize.h"
#include "apps/web-cb/helper/cipher.h"
#include "apps/web-cb/helper/config.h"
#include "toolkit/error.h"
#include "xlsx/reader.h"

namespace wefta {
class WebContext;
}

namespace webcb::helper {

using appshared::CreateResult;
using appshared::Deserialize;

// Installs the per-file upload cap in bytes (the setting uploadMaxBytes; kDefaultUploadMaxBytes until
// then).
void SetUploadMaxBytes(int64_t bytes);
int64_t UploadMaxBytes();
// Installs the row cap of uploaded workbooks (the setting uploadMaxRows; appshared::kDefaultUploadMaxRows
// until then, and for a number that is not positive).
void SetUploadMaxRows(int rows);
int UploadMaxRows();
// The reader limits of an uploaded workbook under the installed row cap (appshared::UploadReadLimits).
xlsx::ReadLimits UploadReadLimits();

// Stores the first file of the multipart form field `filename` in the folder `dstpath` under the
// browser's name cut to its last path element, with "<existCount> - " before it when existCount is
// above 0: (error, stored name). A file above the upload cap, a refused name or a failed write answers
// the error (naming no server path) and stores nothing; an older file of the name is then unchanged.
std::pair<toolkit::Error, std::string> UploadHandler(wefta::WebContext& r, const std::string& filename,
                                                     const std::string& dstpath, int64_t existCount);

// The MD5 digest of the text's bytes as 32 lower-case hexadecimal digits.
std::string GetMD5Hash(std::string_view text);

}  // namespace webcb::helper
