/*
 * Copies the stored attachments' file names, in their given order, into a plain list for the
 * shared NextUploadCount, which sees nothing else of them.
 */
#include "apps/duv-ev/controllers/initiative/attachment_sort.h"

#include "apps/shared/attachment_names.h"

namespace duvev::controllers::initiative {

int NextUploadCount(const std::vector<Attachment>& stored, const std::string& name, int existCount) {
  std::vector<std::string> names;
  names.reserve(stored.size());
  for (const auto& a : stored) names.push_back(a.FileName);
  return appshared::initiative::NextUploadCount(names, name, existCount);
}

}  // namespace duvev::controllers::initiative
