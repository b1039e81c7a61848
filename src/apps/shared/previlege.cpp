#include "apps/shared/previlege.h"

namespace appshared {

namespace {

void CopyFlag(const toolkit::M& m, const char* key, bool* to) {
  toolkit::Value v = m.Get(key);
  if (v.Kind() == toolkit::Kind::Bool) *to = v.Bool();
}

void CopyText(const toolkit::M& m, const char* key, std::string* to) {
  toolkit::Value v = m.Get(key);
  if (v.IsString()) *to = v.Str();
}

}  // namespace

Previlege BuildPrevilege(const std::vector<toolkit::M>& access) {
  Previlege p;
  for (const toolkit::M& m : access) {
    if (m.IsNil()) continue;
    CopyFlag(m, "Create", &p.Create);
    CopyFlag(m, "View", &p.View);
    CopyFlag(m, "Delete", &p.Delete);
    CopyFlag(m, "Process", &p.Process);
    CopyFlag(m, "Edit", &p.Edit);
    CopyFlag(m, "Approve", &p.Approve);
    CopyText(m, "Menuid", &p.Menuid);
    CopyText(m, "Menuname", &p.Menuname);
    CopyText(m, "Username", &p.Username);
  }
  return p;
}

}  // namespace appshared
