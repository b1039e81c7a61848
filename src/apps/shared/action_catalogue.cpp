/*
 * Keeps an in-memory set of catalogue keys in step with the "acl_action" rows. ReadActionCatalogue
 * builds the set from the store and Replace installs it; from then on RegisterAction inserts the
 * row of a new pair and only afterwards adds its key. Readers load the current set through an
 * atomic pointer, while writers build a new set and swap it in under the catalogue's mutex. Both
 * sides build keys with ActionCatalogueKey, which is what makes stored and newly registered pairs
 * comparable.
 */
#include "apps/shared/action_catalogue.h"

#include <utility>
#include <vector>

#include "apps/shared/store_reads.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/value.h"

namespace appshared {

ActionLists ActionsAndModules(std::vector<toolkit::M> rows) {
  ActionLists out;
  std::set<std::string> seen;
  out.actions.reserve(rows.size());
  for (toolkit::M& row : rows) {
    std::string module = row.GetString("modules");
    // The set takes a copy of the name, so the name itself can then be moved into the list; the
    // row is moved last, after its module was read.
    if (seen.insert(module).second) out.modules.emplace_back(std::move(module));
    out.actions.emplace_back(std::move(row));
  }
  return out;
}

std::pair<ActionLists, toolkit::Error> ReadActionLists(const dalven::ConnectionPtr& acl, const std::string& app) {
  auto [rows, err] = ReadAll(acl, "acl_action", {dalven::Eq("app", toolkit::Value(app))});
  if (err) return {ActionLists{}, err};
  return {ActionsAndModules(std::move(rows)), toolkit::Error()};
}

std::string ActionCatalogueKey(const std::string& app, const std::string& module, const std::string& name) {
  return app + module + name;
}

// Starts with an empty set and not a null pointer, because the readers dereference the loaded
// pointer without a test.
ActionCatalogue::ActionCatalogue() : keys_(std::make_shared<const std::set<std::string>>()) {}

// The loaded pointer shares ownership of its set, so a swap during the lookup cannot free it.
bool ActionCatalogue::Contains(const std::string& key) const { return keys_.load()->count(key) != 0; }

std::shared_ptr<const std::set<std::string>> ActionCatalogue::Keys() const { return keys_.load(); }

void ActionCatalogue::Replace(std::set<std::string> keys) {
  keys_.store(std::make_shared<const std::set<std::string>>(std::move(keys)));
}

void ActionCatalogue::Add(const std::string& key) {
  // Works on a copy, as readers may still hold the current set. Two calls at once without the lock
  // would both copy the same set, and the later store would lose the other's key.
  auto grown = std::make_shared<std::set<std::string>>(*keys_.load());
  grown->insert(key);
  keys_.store(std::move(grown));
}

toolkit::Error RegisterAction(const dalven::ConnectionPtr& acl, std::mutex& lock, const std::string& app,
                              const std::string& module, const std::string& name,
                              const std::function<bool(const std::string&)>& known,
                              const std::function<void(const std::string&)>& remember) {
  const std::string key = ActionCatalogueKey(app, module, name);
  std::lock_guard guard(lock);
  // Tested under the lock even when the caller has already looked: another request may have
  // inserted the pair while this one waited.
  if (known(key)) return toolkit::Error();
  if (!acl) return toolkit::Error("No connection");
  toolkit::M row{{"_id", toolkit::Value(toolkit::ObjectId::New())},
                 {"app", app},
                 {"modules", module},
                 {"name", name}};
  auto q = acl->NewQuery()->From("acl_action")->Save()->SetConfig("multiexec", true);
  toolkit::Error err = q->Exec(toolkit::M{{"data", toolkit::Value(row)}});
  q->Close();
  if (err) return err;
  remember(key);
  return toolkit::Error();
}

toolkit::Error RegisterAction(const dalven::ConnectionPtr& acl, ActionCatalogue& catalogue, const std::string& app,
                              const std::string& module, const std::string& name) {
  if (catalogue.Contains(ActionCatalogueKey(app, module, name))) return toolkit::Error();
  return RegisterAction(
      acl, catalogue.Lock(), app, module, name, [&](const std::string& key) { return catalogue.Contains(key); },
      [&](const std::string& key) { catalogue.Add(key); });
}

std::set<std::string> ReadActionCatalogue(const dalven::ConnectionPtr& acl, const std::string& appPrefix,
                                          const std::function<void(const std::string&)>& log) {
  std::set<std::string> keys;
  if (!acl) {
    // The log function may be empty, hence the test; the caller gets an empty set either way.
    if (log) log("No connection");
    return keys;
  }
  std::vector<toolkit::M> rows;
  if (auto err = ReadAll(acl->NewQuery()->From("acl_action")->Where(dalven::Startwith("app", appPrefix)), &rows))
    if (log) log(err.Text());
  for (const auto& row : rows)
    keys.insert(ActionCatalogueKey(row.GetString("app"), row.GetString("modules"), row.GetString("name")));
  return keys;
}

}  // namespace appshared
