// Previlege (so spelled): the page data of the business applications' master pages that show the
// legacy privileges of a menu entry: six flags and the entry's id, name and user. BuildPrevilege fills
// one from the access maps a session gate gives, the last map winning. A plain value record.
#pragma once

#include <string>
#include <vector>

#include "toolkit/m.h"
#include "toolkit/record.h"

namespace appshared {

struct Previlege {
  bool View = false;
  bool Create = false;
  bool Edit = false;
  bool Delete = false;
  bool Approve = false;
  bool Process = false;
  std::string Menuid;
  std::string Menuname;
  std::string Username;
};
PXQ_RECORD(controllers, Previlege, (View)(Create)(Edit)(Delete)(Approve)(Process)(Menuid)(Menuname)(Username))

// Starts from every flag false and every text empty, then copies each map's "Create", "View", "Delete",
// "Process", "Edit", "Approve" (booleans) and "Menuid", "Menuname", "Username" (texts) in order; a key
// that is missing or holds another type leaves the field as it was.
Previlege BuildPrevilege(const std::vector<toolkit::M>& access);

}  // namespace appshared
