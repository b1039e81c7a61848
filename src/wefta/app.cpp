/*
 * Stores what start-up code declares about each application and holds the process-wide table those
 * applications are entered in. The setters only record; the container later reads controllers,
 * folders and marks from here to build its routes.
 */
#include "wefta/app.h"

#include <algorithm>

#include "toolkit/format.h"
#include "wefta/http.h"

namespace wefta {

toolkit::Error App::Register(std::shared_ptr<Controller> controller) {
  if (!controller) return toolkit::Errorf("Unable to register %v, type is not pointer \n", "<nil>");
  // std::move is only a cast here: the pointer is emptied by the assignment itself, after
  // TypeName() has supplied the key.
  controllers_[ToLower(controller->TypeName())] = std::move(controller);
  return toolkit::Error();
}

void App::Static(const std::string& name, const std::string& folder) {
  if (folder.empty()) {
    statics_.erase(name);
  } else {
    statics_[name] = folder;
  }
}

void App::ProtectStatic(const std::string& name, const std::vector<std::string>& folders) {
  auto& list = protectedStatics_[name];
  for (const std::string& f : folders)
    if (!f.empty() && std::find(list.begin(), list.end(), f) == list.end()) list.push_back(f);
}

void App::ProtectStatic(const std::string& name, const std::vector<std::string>& folders, DownloadReaderOf readerOf,
                        bool unownedOpen) {
  // The flag picks the list, but both lists share the one reader of the name, so a later call for
  // either list also changes who may read the other's folders.
  auto& list = (unownedOpen ? openOwnedStatics_ : ownedStatics_)[name];
  for (const std::string& f : folders)
    if (!f.empty() && std::find(list.begin(), list.end(), f) == list.end()) list.push_back(f);
  staticReaders_[name] = std::move(readerOf);
}

DownloadReaderOf App::StaticReader(const std::string& name) const {
  auto it = staticReaders_.find(name);
  return it == staticReaders_.end() ? DownloadReaderOf() : it->second;
}

void App::SetValidation(bool require, std::function<bool(WebContext&)> validate,
                        std::function<std::string(WebContext&)> redirectUrl) {
  requireValidation_ = require;
  fnValidate_ = std::move(validate);
  fnRedirectUrl_ = std::move(redirectUrl);
}

// The table is built on the first call, so it exists for whichever caller comes first.
AppTable& Apps() {
  static AppTable table;
  return table;
}

void RegisterApp(std::shared_ptr<App> app) {
  if (!app) return;
  std::string name = app->Name;
  Apps()[name] = std::move(app);
}

}  // namespace wefta
