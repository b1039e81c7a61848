// The editor pages of ApplicationController, the empty application record, and Save with the
// application's registration in the access control.
#include <sys/stat.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "acl/v2/acl.h"
#include "apps/duv-ev/controllers/applications/app_setup_support.h"
#include "apps/duv-ev/controllers/applications/app_store_indexes.h"
#include "apps/duv-ev/controllers/applications/application_controller.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/duv-ev/models/masters.h"
#include "apps/duv-ev/models/modules.h"
#include "apps/shared/write_body.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

namespace {

using toolkit::Error;
using toolkit::M;
using toolkit::Value;

// Default appends these, in this order, to the include files of its request. DefaultBeta has a
// list of its own, so a tab or popup meant for both editors has to be entered in both lists.
const std::vector<std::string> kClassicIncludes = {
    "application/tab_overview.html",          "application/tab_initiative_popup.html",
    "application/tab_configuration_initiative_page.html", "application/tab_geography.html",
    "application/tab_user_metric.html",       "application/popup_pages.html",
    "application/popup_options.html"};

// Twelve entries against the seven above: the application form and the tag filter, initiative
// detail, initiative layout and start tabs have no counterpart in kClassicIncludes.
const std::vector<std::string> kBetaIncludes = {
    "application/beta/form_application.html",   "application/beta/tab_overview.html",
    "application/beta/tab_initiative_popup.html", "application/beta/tab_configuration_initiative_page.html",
    "application/beta/tab_geography.html",      "application/beta/tab_tag_filters.html",
    "application/beta/tab_initiative_details.html", "application/beta/tab_initiative_layout.html",
    "application/beta/tab_user_metric.html",    "application/beta/tab_start.html",
    "application/beta/popup_pages.html",        "application/beta/popup_options.html"};

// The layout the editor renders in while the application has none of its own.
constexpr const char* kEditorLayout = "application/editor_layout.html";

// True for anything stat can reach, a directory included, and symbolic links are followed. A path
// that cannot be examined counts as absent, the same as one that does not exist.
bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// One blank instance of each model, handed to the page under "Prototype". Default and DefaultBeta
// share it, so a key renamed here changes for both views. GetPrototype does not use it and builds
// only what stands under "Base".
M Prototype() {
  ScorecardModel scorecard;
  scorecard.BusinessDriver.MakeEmptyList();
  M out;
  out.Set("Base", Value(NewApplication(appsetup::Now())));
  out.Set("Modules", Value(NewModules()));
  out.Set("Geography", Value(NewGeography()));
  out.Set("LifeCycle", Value(LifeCycleModel()));
  out.Set("Scorecard", Value(scorecard));
  out.Set("BusinessDriver", Value(BusinessDriverModel()));
  out.Set("InitiativeTag", Value(InitiativeTagModel()));
  out.Set("ConfigGeneral", Value(NewConfigGeneral()));
  out.Set("ConfigList", Value(ConfigList()));
  out.Set("ConfigListExtended", Value(ConfigListExtended()));
  return out;
}

// The extension of a file name: from its last "." within the last path element; "" without one.
std::string Extension(const std::string& name) {
  // The path is cut to its last element first, so a dot in a folder name is not taken for an
  // extension: "a.b/logo" gives "", "tmp/x.tar.gz" gives ".gz" and "logo." gives ".".
  std::string last = appsetup::LastElement(name);
  size_t dot = last.find_last_of('.');
  return dot == std::string::npos ? std::string() : last.substr(dot);
}

// The most entries each list of an application's definition holds: an administrator picks a few dozen
// modules, countries, life cycles or categories.
constexpr size_t kMaxDefinitionEntries = 1000;

// Why a posted definition may not be saved, checked whole before any set-up step reads or writes: a
// "Data" object whose lists each hold at most kMaxDefinitionEntries entries, objects (texts for
// "AdditionalTabs"), the modules each naming their "_id" and the countries their "Country". The empty
// text when it may.
std::string DefinitionListsFault(const wefta::JsonBodyTree& body) {
  using appshared::BodyType;
  // This check has to pass before anything below runs: the dereference of "Data" on the next step
  // relies on the member having been found here as an object.
  if (std::string fault = appshared::WriteBodyFault(body, {{"Data", BodyType::Object}, {"Mode", BodyType::Text, false},
                                                           {"ID", BodyType::Text, false}});
      !fault.empty())
    return fault;
  const Value& data = *appshared::PostedMember(body, "Data");
  // The keys beside a list's name are those that every entry of that list must carry. An empty key
  // list asks only that the entries are objects and that there are not too many of them.
  static const std::pair<const char*, std::vector<appshared::BodyKey>> kLists[] = {
      {"Modules", {{"_id", BodyType::Text}}},
      {"Geography", {{"Country", BodyType::Text}}},
      {"LifeCycle", {}},
      {"Scorecard", {}},
      {"InitiativeTags", {}},
      {"ConfigFilters", {}},
      {"ConfigSummaryFields", {}},
      {"ConfigScorecard", {}},
      {"Segment", {}},
      {"ProductAssignment", {}},
      {"ConductTheme", {}},
      {"InitiativeCategory", {}},
      {"PrincipleRisk", {}},
  };
  // A list that is not posted is passed over, not refused. The first fault found is the answer,
  // and the lists after it are not looked at.
  for (const auto& [name, keys] : kLists)
    if (const Value* list = appshared::PostedField(data, name))
      if (std::string fault = appshared::ListItemsFault(*list, name, kMaxDefinitionEntries, keys); !fault.empty())
        return fault;
  // Kept out of the table above because its entries are plain texts; the cap on their number is
  // the same.
  if (const Value* tabs = appshared::PostedField(data, "AdditionalTabs"))
    return appshared::TextListFault(*tabs, "AdditionalTabs", kMaxDefinitionEntries);
  return {};
}

}  // namespace

Value ApplicationController::Default(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    // When the gate refuses the request, its Answer is the whole reply and nothing of the page is
    // set up.
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputTemplate;
    for (const auto& f : kClassicIncludes) k.Config.IncludeFiles.push_back(f);
    if (!Base->IsRoot(k)) {
      Base->Redirect(k, "modules", "default");
      return Value();
    }
    // The two parts are joined as they stand, so the slash between them has to come from one of
    // them. Only the configured layout is looked for on disk; the substitute is taken without a
    // check.
    if (!FileExists(k.Config.ViewsPath + k.Config.LayoutTemplate)) k.Config.LayoutTemplate = kEditorLayout;
    // "Root" can be a constant here because a caller without that right was redirected above and
    // never reaches this line.
    return Value(M{{"Access", Value(M{{"Root", true}})}, {"Prototype", Value(Prototype())}});
  });
}

Value ApplicationController::DefaultBeta(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputTemplate;
    for (const auto& f : kBetaIncludes) k.Config.IncludeFiles.push_back(f);
    // The view is named explicitly because it lies in the "beta" sub-folder; Default leaves
    // ViewName as it finds it.
    k.Config.ViewName = "application/beta/default.html";
    if (!Base->IsRoot(k)) {
      Base->Redirect(k, "modules", "default");
      return Value();
    }
    if (!FileExists(k.Config.ViewsPath + k.Config.LayoutTemplate)) k.Config.LayoutTemplate = kEditorLayout;
    return Value(M{{"Access", Value(M{{"Root", true}})}, {"Prototype", Value(Prototype())}});
  });
}

Value ApplicationController::GetPrototype(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    return Value(Base->SetResultInfo(false, "", Value(NewApplication(appsetup::Now()))));
  });
}

// The context is not used. This overload only lets Save pass its whole request; the work is done
// by the one that takes the application.
Error ApplicationController::preparingBaseUserForApps(wefta::WebContext&, ApplicationSaveRequest& req) {
  return preparingBaseUserForApps(req.Data);
}

// The record's id is derived from the application's id, not from its name, so a renamed
// application still addresses the same access control record and only Name differs.
Error ApplicationController::preparingBaseUserForApps(const ApplicationModel& app) {
  acl::v2::Applications record;
  record.ID = Base->CreateAppName(app.ID.Hex());
  record.Name = app.Name;
  record.LandingURL = "/dashboard/default";
  // The hook is asked with the finished record before the access control is touched, so an error
  // from it leaves the "applications" record as it was.
  if (auto fault = appsetup::WriteFaultFor("applications", Value(record))) return fault;
  return acl::v2::Save(record);
}

// The role, the shape of the body, the id and the logo name are judged first; only then do files
// and collections change. The set-up steps take req.Data by reference and complete it (expanded
// modules, missing ids), so the record has to be stored after them: stored earlier, it would lack
// what they filled in.
Value ApplicationController::Save(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    if (!Base->IsRoot(k)) return Value(Base->ErrorResultInfo("Only an administrator may change hosted applications"));
    // The raw body is checked before GetPayload turns it into the model, so a badly shaped list is
    // answered with a text that names it.
    if (std::string fault = DefinitionListsFault(k.JsonBody()); !fault.empty())
      return Value(Base->ErrorResultInfo(fault));
    ApplicationSaveRequest req;
    if (auto err = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(err.Text()));

    const std::string user = Base->GetCurrentUser(k);
    std::string storedLogo;
    // Anything but exactly "create", a missing mode included, is an update and needs a valid ID.
    // On creation a new id replaces whatever id the posted data held.
    if (req.Mode == "create") {
      req.Data.ID = toolkit::ObjectId::New();
      req.Data.Created_By = user;
      req.Data.Created_Date = appsetup::Now();
    } else {
      toolkit::ObjectId id;
      if (!toolkit::ObjectId::FromHex(req.ID, &id))
        throw std::runtime_error("application id " + req.ID + " is not 24 hexadecimal digits");
      req.Data.ID = id;
      req.Data.Updated_By = user;
      req.Data.Updated_Date = appsetup::Now();
      ApplicationModel stored;
      // If the record cannot be read, storedLogo stays empty, which the logo steps below take to
      // mean that there is no earlier logo.
      if (!Base->Ctx->GetById(stored, Value(id))) storedLogo = stored.Logo;
    }
    // Only a fresh upload ("tmp/" and one file name) is moved; a name of another form that names an
    // existing file is refused before anything is changed, so no file is taken over from the body.
    const std::string appID = req.Data.ID.Hex();
    // A reference, so the final name assigned further down lands in the record that is saved at
    // the end.
    std::string& logo = req.Data.Logo;
    // "tmp/ab-AppLogo-x.png" gives "ab-AppLogo-x.png". A bare "tmp/" has just four characters and
    // gives "", as does "x.png", which lacks the prefix.
    const std::string fresh = logo.size() > 4 && logo.compare(0, 4, "tmp/") == 0 ? logo.substr(4) : std::string();
    const std::string uploaded = Base->UploadPath + "/tmp/" + fresh;
    // An update that posts the stored name back is no change: the logo file is then neither moved
    // nor deleted.
    const bool changed = !logo.empty() && logo != storedLogo;
    const bool moveLogo = changed && appsetup::IsPlainFileName(fresh) && FileExists(uploaded);
    if (changed && !moveLogo && FileExists(Base->UploadPath + "/" + logo))
      return Value(Base->ErrorResultInfo("Logo " + logo + " is not an uploaded logo"));

    moveInitiativeTagIcons(req.Data.InitiativeTags, req.Data.ConfigSummaryFields);

    if (auto err = preparingBaseConfigurationForApps(req, user)) return Value(Base->ErrorResultInfo(err.Text()));
    if (auto err = preparingBaseUserForApps(k, req)) return Value(Base->ErrorResultInfo(err.Text()));
    if (auto err = preparingBaseDataForApps(req.Data)) return Value(Base->ErrorResultInfo(err.Text()));
    // The indexes of the application's tables; one that cannot be made is logged and stops nothing.
    if (auto [iconn, ierr] = Base->PrepareConnection(); !ierr) {
      // Closes the connection at the end of this block, so it is not held during the tag remapping
      // and the file work that follow.
      ConnectionCloser icloser(iconn);
      EnsureHostedAppIndexes(*Base, iconn, req.Data);
    }
    if (auto err = remapInitiativeTags(req.Data)) return Value(Base->ErrorResultInfo(err.Text()));

    // There are three outcomes: an emptied logo removes the stored file, a fresh upload replaces
    // it, and in any other case no logo file is touched.
    if (logo.empty() && !storedLogo.empty()) {
      if (auto err = deleteLogo(storedLogo)) return Value(Base->ErrorResultInfo(err.Text()));
    } else if (moveLogo) {
      // The old file has to go before the rename. When a PNG replaces a PNG, both are called
      // "<id>_LOGO.png", and deleting afterwards would remove the logo just put in place.
      if (!storedLogo.empty())
        if (auto err = deleteLogo(storedLogo)) return Value(Base->ErrorResultInfo(err.Text()));
      // The client's name survives only in its extension: "ab-AppLogo-x.png" becomes
      // "<id>_LOGO.png", so the name stays the same when a logo is replaced by one with the same
      // extension.
      const std::string name = appID + "_LOGO" + Extension(fresh);
      if (std::rename(uploaded.c_str(), (Base->UploadPath + "/" + name).c_str()) != 0)
        return Value(Base->ErrorResultInfo("rename " + logo + ": " + std::strerror(errno)));
      logo = name;
    }

    // By now the logo has its final name, so the hook sees the record exactly as it is about to be
    // stored.
    if (auto fault = appsetup::WriteFaultFor("ss_application", Value(req.Data)))
      return Value(Base->ErrorResultInfo(fault.Text()));
    if (auto err = Base->Ctx->Save(req.Data)) return Value(Base->ErrorResultInfo(err.Text()));
    // On creation this answer is how the caller learns the id that was generated above.
    return Value(Base->SetResultInfo(false, "", Value(M{{"Username", appID}})));
  });
}

}  // namespace duvev::controllers
