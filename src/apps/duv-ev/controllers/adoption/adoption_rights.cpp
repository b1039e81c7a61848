/*
 * Turns the signed-in user's access maps into the two right sets the adoption list decides by, and
 * builds the condition that recognises an initiative's owner. Each map is converted to a model and
 * then reduced by RightSetOf; the first conversion error ends the read.
 */
#include "apps/duv-ev/controllers/adoption/adoption_rights.h"

#include "apps/duv-ev/controllers/base/base_controller.h"
#include "apps/duv-ev/models/access.h"
#include "toolkit/json.h"
#include "toolkit/m.h"

namespace duvev::controllers::adoption {

namespace {

std::pair<RightSet, toolkit::Error> ReadAdoptionRightSet(const BaseController& base, wefta::WebContext& k,
                                                         const char* accessID) {
  toolkit::M access = base.GetAccess(k, accessID, base.PageKey(k).value_or(""));
  duvev::AccessibilityModel rights;
  // A nil map skips the conversion and leaves the model at its defaults, which still pass through
  // RightSetOf.
  if (!access.IsNil()) {
    if (auto err = toolkit::MtoStruct(access, &rights)) return {RightSet{}, err};
  }
  return {RightSetOf(rights), toolkit::Error()};
}

}  // namespace

std::pair<AdoptionRights, toolkit::Error> ReadAdoptionRights(const BaseController& base, wefta::WebContext& k) {
  AdoptionRights out;
  auto [a, aerr] = ReadAdoptionRightSet(base, k, "ADOPTIONMODULE");
  if (aerr) return {out, aerr};
  auto [i, ierr] = ReadAdoptionRightSet(base, k, "INITIATIVE");
  if (ierr) return {out, ierr};
  // Filled only after both reads succeed, so an error never comes with one set read and the other
  // not.
  out.A = a;
  out.I = i;
  return {out, toolkit::Error()};
}

dalven::FilterPtr OwnerCondition(const std::string& fullName) {
  // Every text contains the empty text: without a name the condition would admit every initiative.
  if (fullName.empty()) return dalven::InList("_id", toolkit::List{});
  // One matching role is enough.
  return dalven::Or(dalven::Contains("ProjectManager", fullName), dalven::Contains("AccountableExecutive", fullName),
                    dalven::Contains("TechnologyLead", fullName));
}

}  // namespace duvev::controllers::adoption
