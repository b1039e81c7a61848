/*
 * Reads a stored menu item and, only when it names no application, updates it with a list holding
 * the given one.
 */
#include "apps/shared/menu_items.h"

#include <string>

#include "apps/shared/store_reads.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "toolkit/value.h"

namespace appshared {

namespace {

constexpr const char* kMenuTable = "acl_access";

// A non-empty string counts as well as a list with at least one non-empty string; a list like [""]
// names nothing.
bool NamesAnApplication(const toolkit::Value& held) {
  if (held.IsString()) return !held.Str().empty();
  for (const toolkit::Value& a : held.Items())
    if (a.IsString() && !a.Str().empty()) return true;
  return false;
}

}  // namespace

toolkit::Error NameMenuItemApplication(const dalven::ConnectionPtr& conn, Application app, const std::string& id) {
  auto [row, err] = ReadFirst(conn, kMenuTable, {dalven::Eq("_id", toolkit::Value(id))});
  // A missing item counts as success, while other read errors go back to the caller.
  if (err) return IsNotFound(err) ? toolkit::Error() : err;
  if (NamesAnApplication(row.Get("application"))) return {};
  auto q = conn->NewQuery()->From(kMenuTable)->Where(dalven::Eq("_id", toolkit::Value(id)))->Update();
  // Without upsert off, an item deleted between the read above and this update could be created
  // anew, holding little but its application.
  q->SetConfig(dalven::SettingUpsert, toolkit::Value(false));
  auto [matched, uerr] = q->ExecOut(toolkit::M{
      {"data", toolkit::Value(toolkit::M{{"application", toolkit::Value(toolkit::List{
                                                          toolkit::Value(std::string(ApplicationName(app)))})}})}});
  q->Close();
  return uerr;
}

}  // namespace appshared
