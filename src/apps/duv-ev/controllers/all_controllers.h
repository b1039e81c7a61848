// The table of contents of duv-ev's controllers: every controller type and RegisterControllers, which
// enters them into the App in their order of registration. Each line of the list names the folder that
// holds the module's sources (the controller's header beside its handlers) and what the module serves.
//
// Folders without a controller of their own: base/ (AppController, which every controller derives from,
// and the one shared BaseController with its request guard, rights gate, page keys, menu, audit and the
// store and log names every module uses), extract/ (the portfolio extracts and their scheduler, run by
// BaseController), access_reports/ (the access activity reports, the last layer of AclController) and
// initiative_import/ (the initiative workbook import of InitiativeController).
#pragma once

#include <memory>

#include "apps/duv-ev/controllers/access/acl_controller.h"
#include "apps/duv-ev/controllers/adoption/adoption_module_controller.h"
#include "apps/duv-ev/controllers/applications/application_controller.h"
#include "apps/duv-ev/controllers/base/base_controller.h"
#include "apps/duv-ev/controllers/country_analysis/country_analysis_controller.h"
#include "apps/duv-ev/controllers/dashboard/dashboard_controller.h"
#include "apps/duv-ev/controllers/data_provider/data_provider_controller.h"
#include "apps/duv-ev/controllers/initiative/initiative_controller.h"
#include "apps/duv-ev/controllers/initiative_master/initiative_master_controller.h"
#include "apps/duv-ev/controllers/initiative_owner/initiative_owner_controller.h"
#include "apps/duv-ev/controllers/initiative_staging/initiativestaging_controller.h"
#include "apps/duv-ev/controllers/masters/business_driver_controller.h"
#include "apps/duv-ev/controllers/masters/business_metrics_controller.h"
#include "apps/duv-ev/controllers/masters/geography_controller.h"
#include "apps/duv-ev/controllers/masters/m_controller.h"
#include "apps/duv-ev/controllers/masters/master_region.h"
#include "apps/duv-ev/controllers/masters/region_controller.h"
#include "apps/duv-ev/controllers/metric_analysis/metric_analysis_controller.h"
#include "apps/duv-ev/controllers/metric_upload/metric_upload_controller.h"
#include "apps/duv-ev/controllers/modules/config_controller.h"
#include "apps/duv-ev/controllers/modules/modules_controller.h"
#include "apps/duv-ev/controllers/notifications/notification_controller.h"
#include "apps/duv-ev/controllers/overview/overview_controller.h"
#include "apps/duv-ev/controllers/scorecard/scorecard_controller.h"
#include "apps/duv-ev/controllers/scorecard/shared_agenda_controller.h"
#include "apps/duv-ev/controllers/scorecard_analysis/scorecard_analysis_controller.h"
#include "apps/duv-ev/controllers/scorecard_initiative/scorecard_initiative_controller.h"
#include "apps/duv-ev/controllers/search/search_controller.h"
#include "apps/duv-ev/controllers/sponsor/pxq_sponsor_controller.h"
#include "apps/duv-ev/controllers/staging_area/staging_area_controller.h"
#include "apps/duv-ev/controllers/task/task_controller.h"
#include "wefta/app.h"

namespace duvev::controllers {

namespace toc {
template <class T>
void Add(wefta::App& app, const std::shared_ptr<BaseController>& base) {
  app.Register(std::make_shared<T>(base));
}
}  // namespace toc

// The 30 controllers in their order of registration, each under the routes /duv-ev/<name>/ its header
// names. Every one shares the one BaseController.
inline void RegisterControllers(wefta::App& app, const std::shared_ptr<BaseController>& base) {
  using toc::Add;
  Add<ApplicationController>(app, base);          // applications/ the hosted applications' editor and set-up
  Add<DashboardController>(app, base);            // dashboard/ landing, initiative panel, Gantt, comments
  Add<ModulesController>(app, base);              // modules/ the page router, the module registry
  Add<GeographyController>(app, base);            // masters/ the global geography
  Add<ConfigController>(app, base);               // modules/ the general configuration catalogue
  Add<AclController>(app, base);                  // access/ the access page, roles, users, their exports
  Add<TaskController>(app, base);                 // task/ the life-cycle task grid
  Add<SharedAgendaController>(app, base);         // scorecard/ the shared agenda
  Add<ScorecardInitiativeController>(app, base);  // scorecard_initiative/ initiatives per key metric
  Add<ScorecardController>(app, base);            // scorecard/ the scorecard grid, metric files, workbooks
  Add<ScorecardAnalysisController>(app, base);    // scorecard_analysis/ the analysis of one key metric
  Add<RegionController>(app, base);               // masters/ an application's region master
  Add<MasterRegion>(app, base);                   // masters/ the region pickers
  Add<MController>(app, base);                    // masters/ the life-cycle master
  Add<InitiativeOwnerController>(app, base);      // initiative_owner/ the initiative owners
  Add<BusinessMetricsController>(app, base);      // masters/ a scorecard year's key metrics
  Add<BusinessDriverController>(app, base);       // masters/ a scorecard year's business drivers
  Add<AdoptionModuleController>(app, base);       // adoption/ adoption tracking country by country
  Add<StagingAreaController>(app, base);          // staging_area/ metric validation
  Add<InitiativeController>(app, base);           // initiative/ the register (initiative_import/ its import)
  Add<PXQSponsorController>(app, base);           // sponsor/ the sponsor master
  Add<CountryAnalysisController>(app, base);      // country_analysis/ the country analysis of a key metric
  Add<DataProviderController>(app, base);         // data_provider/ read-only lists of an application
  Add<MetricAnalysisController>(app, base);       // metric_analysis/ the bubble chart of three key metrics
  Add<MetricUploadController>(app, base);         // metric_upload/ the metric upload page and history
  Add<OverviewController>(app, base);             // overview/ the overview, action items, change dashboard
  Add<InitiativeMasterController>(app, base);     // initiative_master/ the master grid and its workbook
  Add<SearchController>(app, base);               // search/ the keyword search every controller answers
  Add<InitiativestagingController>(app, base);    // initiative_staging/ staged initiatives' review, publish
  Add<NotificationController>(app, base);         // notifications/ the signed-in user's notifications
}

}  // namespace duvev::controllers
