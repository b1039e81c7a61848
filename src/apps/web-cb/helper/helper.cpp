#include "apps/web-cb/helper/helper.h"

#include <climits>

#include "apps/shared/upload.h"
#include "apps/shared/upload_cap.h"
#include "toolkit/checksum.h"

namespace webcb::helper {

namespace {

appshared::UploadCap gUploadMaxBytes;
appshared::UploadRowCap gUploadMaxRows;

}  // namespace

void SetUploadMaxBytes(int64_t bytes) { gUploadMaxBytes.Set(bytes); }

int64_t UploadMaxBytes() { return gUploadMaxBytes.Get(); }

void SetUploadMaxRows(int rows) { gUploadMaxRows.Set(rows); }

int UploadMaxRows() { return gUploadMaxRows.Get(); }

xlsx::ReadLimits UploadReadLimits() { return appshared::UploadReadLimits(gUploadMaxRows.Get()); }

std::pair<toolkit::Error, std::string> UploadHandler(wefta::WebContext& r, const std::string& filename,
                                                     const std::string& dstpath, int64_t existCount) {
  const int count = existCount > INT_MAX ? INT_MAX : existCount < 0 ? 0 : static_cast<int>(existCount);
  return appshared::UploadHandler(r, filename, dstpath, count, UploadMaxBytes());
}

std::string GetMD5Hash(std::string_view text) { return toolkit::Md5Hex(text); }

}  // namespace webcb::helper
