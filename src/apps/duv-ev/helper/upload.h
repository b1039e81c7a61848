// The upload store lives in the shared library of the business applications; duv-ev's code names it
// here.
#pragma once

#include "apps/shared/upload.h"
#include "xlsx/reader.h"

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

// Installs the row cap of uploaded workbooks (the setting uploadMaxRows; appshared::kDefaultUploadMaxRows
// until then, and for a number that is not positive).
void SetUploadMaxRows(int rows);
int UploadMaxRows();
// The reader limits of an uploaded workbook under the installed row cap (appshared::UploadReadLimits).
xlsx::ReadLimits UploadReadLimits();

}  // namespace duvev::helper
