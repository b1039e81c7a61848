// The action catalogue of an application's audit trail: one "acl_action" row of the access-control
// database per pair of module and action the application has recorded ({"_id", "app", "modules",
// "name"}), and in memory the set of their keys (application, module and action written one after the
// other with no separator). The audit writers register a pair before its first audit row; the
// registration loads the set once.
//
// The test, the insert and the growing of the set form one step under the catalogue's lock, so two
// requests meeting one new pair leave one row; ActionCatalogue replaces its set whole, so readers never
// wait for a writer. Thread-safe.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "dalven/connection.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/value.h"

namespace appshared {

// The catalogue's rows of an application as its activity reports' references list them: the rows as
// stored ("ActionList") and the modules they name ("ModuleList"), each module once, in the order first
// named.
struct ActionLists {
  toolkit::List actions;
  toolkit::List modules;
};
ActionLists ActionsAndModules(std::vector<toolkit::M> rows);
// ActionsAndModules of the application's rows of "acl_action" ("app" the application's name), or the
// read's error.
std::pair<ActionLists, toolkit::Error> ReadActionLists(const dalven::ConnectionPtr& acl, const std::string& app);

// The catalogue key of a pair: app + module + name.
std::string ActionCatalogueKey(const std::string& app, const std::string& module, const std::string& name);

// A catalogue set replaced whole: Contains and Keys read the current set without a lock; Replace and
// Add (a copy with one key more) are called under Lock().
class ActionCatalogue {
 public:
  ActionCatalogue();
  bool Contains(const std::string& key) const;
  std::shared_ptr<const std::set<std::string>> Keys() const;
  void Replace(std::set<std::string> keys);
  void Add(const std::string& key);
  std::mutex& Lock() const { return *lock_; }

 private:
  std::atomic<std::shared_ptr<const std::set<std::string>>> keys_;
  std::shared_ptr<std::mutex> lock_ = std::make_shared<std::mutex>();
};

// The catalogue step of one audit row, one step under `lock`: when `known(key)` is false the pair's row
// (a new object id, `app`, `module`, `name`) is inserted into "acl_action" through a save query with
// "multiexec" on `acl`, and then `remember(key)`. The insert's error, with the key left unknown so that
// the next call tries again; "No connection" without a connection.
toolkit::Error RegisterAction(const dalven::ConnectionPtr& acl, std::mutex& lock, const std::string& app,
                              const std::string& module, const std::string& name,
                              const std::function<bool(const std::string&)>& known,
                              const std::function<void(const std::string&)>& remember);
// The same on an ActionCatalogue: a known pair passes without taking the lock.
toolkit::Error RegisterAction(const dalven::ConnectionPtr& acl, ActionCatalogue& catalogue, const std::string& app,
                              const std::string& module, const std::string& name);

// The keys of the "acl_action" rows whose "app" begins with `appPrefix` (the data layer's starts-with,
// which ignores case), each under its row's own "app" text. A failed query or fetch goes to `log` as its
// error's text and the rows read before it count.
std::set<std::string> ReadActionCatalogue(const dalven::ConnectionPtr& acl, const std::string& appPrefix,
                                          const std::function<void(const std::string&)>& log);

}  // namespace appshared
