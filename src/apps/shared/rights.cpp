/*
 * Decides whether a merged rights map grants a right, by looking up the right's name in the scope
 * maps and stopping at the first true flag. HoldsRight passes its single right to HoldsAnyRight,
 * so one loop answers both questions.
 */
#include "apps/shared/rights.h"

#include <string>

#include "toolkit/value.h"

namespace appshared {

std::string_view RightName(Right right) {
  switch (right) {
    case Right::Create: return "Create";
    case Right::Read: return "Read";
    case Right::Update: return "Update";
    case Right::Delete: return "Delete";
    case Right::Owned: return "Owned";
    case Right::Curtain: return "Curtain";
    case Right::Upload: return "Upload";
  }
  return "";
}

bool HoldsRight(const toolkit::M& access, Right right) { return HoldsAnyRight(access, std::vector<Right>{right}); }

bool HoldsAnyRight(const toolkit::M& access, const std::vector<Right>& rights) {
  if (access.IsNil()) return false;
  for (const char* scope : {"Global", "Region", "Country"}) {
    toolkit::Value v = access.Get(scope);
    // AsM is called only on a map; a scope of another kind is passed over and the next one can
    // still grant the right.
    if (!v.IsMap()) continue;
    toolkit::M flags = v.AsM();
    for (Right r : rights) {
      if (flags.Get(std::string(RightName(r))).Bool()) return true;
    }
  }
  return false;
}

}  // namespace appshared
