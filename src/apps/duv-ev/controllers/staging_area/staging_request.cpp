/*
 * Two readers turn loosely typed values into plain ones without failing: a list into texts, and a
 * nested rights map into one boolean.
 */
#include "apps/duv-ev/controllers/staging_area/staging_request.h"

namespace duvev::controllers::staging {

std::vector<std::string> Texts(const toolkit::List& values) {
  std::vector<std::string> out;
  out.reserve(values.size());
  // One output for each input, so positions still match the source list.
  for (const auto& v : values) out.push_back(v.IsString() ? v.Str() : std::string());
  return out;
}

bool ScopeFlag(const toolkit::M& rights, const char* scope, const char* flag) {
  if (rights.IsNil()) return false;
  const toolkit::Value* s = rights.Find(scope);
  if (!s || !s->IsMap()) return false;
  const toolkit::Value* f = s->AsM().Find(flag);
  return f && f->Bool();
}

}  // namespace duvev::controllers::staging
