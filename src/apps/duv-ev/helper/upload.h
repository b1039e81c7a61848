// The upload store lives in the shared library of the business applications; duv-ev's code names it
// here.
#pragma once

#include "apps/shared/upload.h"

namespace duvev::helper {

using appshared::StoreUpload;
using appshared::StoreUploadAsRename;
using appshared::StoreUploadExclusive;
using appshared::UploadAsRenameHandler;
using appshared::IsUploadNameTaken;
using appshared::UploadFileName;
using appshared::UploadHandler;
using appshared::UploadHandlerExclusive;
using appshared::UploadSource;
using appshared::WriteUploadedFile;
using appshared::WriteUploadedFileExclusive;
using appshared::WriteFormFileExclusive;

}  // namespace duvev::helper
