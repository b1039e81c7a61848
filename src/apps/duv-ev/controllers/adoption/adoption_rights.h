// The two right sets the adoption routes read: A, the user's rights on "ADOPTIONMODULE", and I, those on
// "INITIATIVE", with the terms the routes decide by (reads, reads everywhere, owns, updates, owned-only),
// and the owner and scope conditions on initiatives that follow from them.
//
// Pure values once read; a set is read per request and used by that request's thread only.
#pragma once

#include <string>
#include <utility>

#include "apps/shared/adoption_tracking.h"
#include "dalven/filter.h"
#include "toolkit/error.h"

namespace wefta {
class WebContext;
}

namespace duvev::controllers {
class BaseController;
}

namespace duvev::controllers::adoption {

// The right sets and their terms are the business applications' shared ones.
using appshared::adoption::AdoptionRights;
using appshared::adoption::RightSet;
using appshared::adoption::RightSetOf;

// Both sets of the signed-in user for the request's page key. Rights that cannot be read count as none;
// a rights map that cannot be converted gives the converter's error.
std::pair<AdoptionRights, toolkit::Error> ReadAdoptionRights(const BaseController& base, wefta::WebContext& k);

// The owner condition: the project manager, the accountable executive or the technology lead contains
// the full name (letter case ignored). An empty full name matches no initiative.
dalven::FilterPtr OwnerCondition(const std::string& fullName);

}  // namespace duvev::controllers::adoption
