/*
 * Builds the text a hand-over link carries and writes finished links into the menu. HandOverText
 * reads the "url" that SetHandOverLinks overwrites, so the text has to be built from the menu
 * before the links are set on it.
 */
#include "apps/shared/hand_over.h"

#include "toolkit/convert.h"

namespace appshared {

namespace {

// An absent key gives an empty text, so an item keeps its four fields.
std::string TextOf(const toolkit::M& row, const char* key) {
  const toolkit::Value* v = row.Find(key);
  return v ? toolkit::ToString(*v) : std::string();
}

}  // namespace

std::string HandOverText(const std::string& loginID, const std::vector<toolkit::M>& menu,
                         const std::string& urlPrefix, const std::string& closing) {
  std::string list;
  for (size_t i = 0; i < menu.size(); ++i) {
    const toolkit::M& e = menu[i];
    std::string id = TextOf(e, "_id");
    std::string url = id.find("SS_BACK_TO_HOME") != std::string::npos ? "/" : urlPrefix + TextOf(e, "url");
    if (i) list += "|";
    list += id + ";" + TextOf(e, "title") + ";" + url + ";" + TextOf(e, "icon");
  }
  // Login "u1", prefix "/p", closing "C" and one entry A, T, /x, i give
  // "u1#quenmar#A;T;/p/x;i#quenmar#C".
  return loginID + "#quenmar#" + list + "#quenmar#" + closing;
}

void SetHandOverLinks(std::vector<toolkit::M>& menu, const std::vector<HandOverTarget>& targets,
                      const std::string& sealed) {
  for (const auto& t : targets) {
    std::string link = t.Host + t.LandingURL + "?Key=" + sealed;
    for (auto& entry : menu) {
      if (TextOf(entry, "_id").find(kHandOverMark) == std::string::npos) continue;
      entry.Set("internalapp", true);
      entry.Set("url", link);
      entry.Set("landingurl", link);
    }
  }
}

}  // namespace appshared
