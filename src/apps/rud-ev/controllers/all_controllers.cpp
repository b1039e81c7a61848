/*
 * Keeps two parallel lists of the same modules: the route segments as text and the registration of
 * the matching controller types. Nothing in the code ties one to the other, so a new module needs
 * an entry at the same position in both.
 */
#include "apps/rud-ev/controllers/all_controllers.h"

#include "wefta/app.h"

namespace rudev::controllers {

namespace {

template <class T>
void Add(wefta::App& app, const std::shared_ptr<BaseController>& base) {
  // T must be constructible from the shared base pointer alone, as the constructors inherited from
  // AppController allow; the new instance is handed to the App.
  app.Register(std::make_shared<T>(base));
}

}  // namespace

const std::vector<std::string>& ControllerSegments() {
  // Built on the first call and kept until the program ends, so the returned reference stays valid
  // and concurrent first calls are safe.
  static const std::vector<std::string> segments = {
      "dataprovider",
      "acl",
      "acluser",
      "aclgroup",
      "aclsysadmin",
      "login",
      "logout",
      "dashboard",
      "menusetting",
      "m",
      "initiative",
      "task",
      "scorecard",
      "search",
      "mastercountry",
      "masterregion",
      "metricupload",
      "initiativemaster",
      "initiativedata",
      "overview",
      "sharedagenda",
      "countryanalysis",
      "businessmetrics",
      "stagingarea",
      "map",
      "metricanalysis",
      "countrysnapshot",
      "globalcapabilityrolout",
      "countrycapabilityrollout",
      "businessconfig",
      "clarityupload",
      "notification",
  };
  return segments;
}

void RegisterControllers(wefta::App& app, const std::shared_ptr<BaseController>& base) {
  Add<DataProviderController>(app, base);
  Add<AclController>(app, base);
  Add<AclUserController>(app, base);
  Add<AclGroupController>(app, base);
  Add<AclSysAdminController>(app, base);
  Add<LoginController>(app, base);
  Add<LogoutController>(app, base);
  Add<DashboardController>(app, base);
  Add<MenuSettingController>(app, base);
  Add<MController>(app, base);
  Add<InitiativeController>(app, base);
  Add<TaskController>(app, base);
  Add<ScorecardController>(app, base);
  Add<SearchController>(app, base);
  Add<MasterCountryController>(app, base);
  // The one type here without the "Controller" suffix; it pairs with "masterregion", the 16th
  // segment.
  Add<MasterRegion>(app, base);
  Add<MetricUploadController>(app, base);
  Add<InitiativeMasterController>(app, base);
  Add<InitiativeDataController>(app, base);
  Add<OverviewController>(app, base);
  Add<SharedAgendaController>(app, base);
  Add<CountryAnalysisController>(app, base);
  Add<BusinessMetricsController>(app, base);
  Add<StagingAreaController>(app, base);
  Add<MapController>(app, base);
  Add<MetricAnalysisController>(app, base);
  Add<CountrySnapshotController>(app, base);
  // "Rolout" has one "l" here and in its segment, unlike "Rollout" on the next entry; the spelling
  // is part of the route's path, so respelling it would break existing addresses.
  Add<GlobalCapabilityRoloutController>(app, base);
  Add<CountryCapabilityRolloutController>(app, base);
  Add<BusinessConfigController>(app, base);
  Add<ClarityUploadController>(app, base);
  Add<NotificationController>(app, base);
}

}  // namespace rudev::controllers
