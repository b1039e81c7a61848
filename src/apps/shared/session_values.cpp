/*
 * Reads typed values out of the web session, turning any mismatch into an empty result.
 */
#include "apps/shared/session_values.h"

#include "toolkit/value.h"
#include "wefta/web_context.h"

namespace appshared {

std::string SessionText(wefta::WebContext& k, const std::string& key) {
  toolkit::Value v = k.Session(key);
  return v.IsString() ? v.Str() : std::string();
}

std::vector<std::string> SessionTexts(wefta::WebContext& k, const std::string& key) {
  toolkit::Value v = k.Session(key);
  std::vector<std::string> texts;
  if (!v.IsList()) return texts;
  for (const toolkit::Value& t : v.Items()) {
    // One wrong entry voids the whole list, so callers never act on part of it.
    if (!t.IsString()) return {};
    texts.push_back(t.Str());
  }
  return texts;
}

}  // namespace appshared
