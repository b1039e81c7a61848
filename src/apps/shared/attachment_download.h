// The download of an initiative's stored attachment, served the same way by every business
// application: the file's bytes under its own name to a reader of the initiative, and "404 page not
// found" to anyone else, as for a file that does not exist (so a refused request learns nothing of
// which initiatives or files there are).
//
// Thread-safe; the file is read at the call.
#pragma once

#include <string>
#include <vector>

#include "toolkit/m.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace appshared::initiative {

// The file names of the records' "Attachments" (stored records of one initiative as the store holds them:
// each entry's "filename").
std::vector<std::string> AttachmentNamesOf(const std::vector<toolkit::M>& records);

// Whether `fileName` is one of the stored attachments' file names (and one plain path element).
bool ListsAttachment(const std::vector<std::string>& storedNames, const std::string& fileName);

// Answers the request with <folder>/<fileName> as a download when `readable` (the caller decided that
// the user may read the initiative in its application and that the initiative lists the file) and the
// file is there; otherwise with 404. The route returns the value.
toolkit::Value AttachmentDownload(wefta::WebContext& k, const std::string& folder, const std::string& fileName,
                                  bool readable);

}  // namespace appshared::initiative
