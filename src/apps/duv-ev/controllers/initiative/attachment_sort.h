// The order of attachments by file name and the number of a new upload among stored attachments.
// Pure; thread-safe.
#pragma once

#include <string>
#include <vector>

#include "apps/duv-ev/models/initiative_values.h"

namespace duvev::controllers::initiative {

// Orders attachments by FileName in byte order, ascending ("1 - b.pdf", "10 - b.pdf", "b.pdf").
struct AttachmentSort {
  bool operator()(const Attachment& a, const Attachment& b) const { return a.FileName < b.FileName; }
};

// The upload counter after one more file named `name` (its last path element): the stored attachments
// whose FileName contains the name add their count (at most 1 is kept); when there are such, the
// greatest of their names, when it holds " - ", gives its leading number plus 1 (of a "+" name, the part
// between its first two "+"). `existCount` runs over the whole request.
int NextUploadCount(const std::vector<Attachment>& stored, const std::string& name, int existCount);

}  // namespace duvev::controllers::initiative
