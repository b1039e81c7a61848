// The two right sets the adoption routes read: A, the user's rights on "ADOPTIONMODULE", and I, those on
// "INITIATIVE", with the terms the routes decide by (reads, reads everywhere, owns, updates, owned-only),
// and the owner and scope conditions on initiatives that follow from them.
//
// Pure values once read; a set is read per request and used by that request's thread only.
#pragma once

#include <string>
#include <utility>

#include "dalven/filter.h"
#include "toolkit/error.h"

namespace wefta {
class WebContext;
}

namespace duvev {
struct AccessibilityModel;
}

namespace duvev::controllers {
class BaseController;
}

namespace duvev::controllers::adoption {

// One right set reduced to what the adoption routes ask of it (scopes Global, Region, Country).
struct RightSet {
  bool GlobalRead = false;
  bool RegionRead = false;
  bool CountryRead = false;
  bool Owns = false;     // Owned in some scope
  bool Updates = false;  // Update in some scope

  bool Reads() const { return GlobalRead || RegionRead || CountryRead; }
  bool ReadsEverywhere() const { return GlobalRead && RegionRead && CountryRead; }
  bool OwnedOnly() const { return Owns && !Reads(); }
};

RightSet RightSetOf(const duvev::AccessibilityModel& rights);

struct AdoptionRights {
  RightSet A;  // "ADOPTIONMODULE"
  RightSet I;  // "INITIATIVE"
};

// Both sets of the signed-in user for the request's page key. Rights that cannot be read count as none;
// a rights map that cannot be converted gives the converter's error.
std::pair<AdoptionRights, toolkit::Error> ReadAdoptionRights(const BaseController& base, wefta::WebContext& k);

// The owner condition: the project manager, the accountable executive or the technology lead contains
// the full name (letter case ignored). An empty full name matches no initiative.
dalven::FilterPtr OwnerCondition(const std::string& fullName);

}  // namespace duvev::controllers::adoption
