// Writing base64 data made by a browser (a PDF or a PNG data URL) into a file. Thread-safe.
#pragma once

#include <string>

#include "toolkit/value.h"

namespace appshared {

// Decodes the data of `base64str` into the file `destination` (created with permissions 0640, an
// existing file emptied). For typeFile "pdf" the first "data:application/pdf;base64," is removed, for
// "png" the first "data:image/png;base64,"; any other type writes an empty file. The data is standard
// base64 with padding; carriage returns and line feeds are skipped.
// The result is the text `pathDownload` on success, otherwise an error value: "Creating File " + type +
// " Error: " + reason when the file cannot be created, "Copy File Error: " + reason when the data does
// not decode or cannot be written (what was decoded before stays in the file).
toolkit::Value Base64To(const std::string& base64str, const std::string& destination, const std::string& pathDownload,
                        const std::string& typeFile);

}  // namespace appshared
