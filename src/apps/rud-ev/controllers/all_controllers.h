// The controllers of rud-ev, table of contents: the one shared base controller (base/), the period
// dictionary, and one folder per module with its controller type, in the order the registration enters
// them (RegisterControllers).
//
//   base/base_controller.h  the shared base: connections, session gates, rights and the rights gate,
//                           the administrator rule, answers, failure guard, small utilities
//   base/access_rows.h      the rud-ev groups of a session and their merged rights on one menu entry
//   base/app_controller.h   what every controller is: one pointer to the base
//   base/page_frame.h       the pages through the shared page frame with rud-ev's gate and rights
//   period_dictionary.h     the period numbers and their short names
//   datagenerator/          the start-up owner-name rebuild (BaseController::Reconstruct)
//
//   dataprovider/data_provider_controller.h                           /rud-ev/dataprovider/
//   acl/acl_controller.h                                              /rud-ev/acl/
//   acluser/acl_user_controller.h                                     /rud-ev/acluser/
//   aclgroup/acl_group_controller.h                                   /rud-ev/aclgroup/
//   aclsysadmin/acl_sys_admin_controller.h                            /rud-ev/aclsysadmin/
//   login/login_controller.h                                          /rud-ev/login/
//   logout/logout_controller.h                                        /rud-ev/logout/
//   dashboard/dashboard_controller.h                                  /rud-ev/dashboard/
//   menusetting/menu_setting_controller.h                             /rud-ev/menusetting/
//   m/m_controller.h                                                  /rud-ev/m/
//   initiative/initiative_controller.h                                /rud-ev/initiative/
//   task/task_controller.h                                            /rud-ev/task/
//   scorecard/scorecard_controller.h                                  /rud-ev/scorecard/
//   search/search_controller.h                                        /rud-ev/search/
//   mastercountry/master_country_controller.h                         /rud-ev/mastercountry/
//   masterregion/master_region.h                                      /rud-ev/masterregion/
//   metricupload/metric_upload_controller.h                           /rud-ev/metricupload/
//   initiativemaster/initiative_master_controller.h                   /rud-ev/initiativemaster/
//   initiativedata/initiative_data_controller.h                       /rud-ev/initiativedata/
//   overview/overview_controller.h                                    /rud-ev/overview/
//   sharedagenda/shared_agenda_controller.h                           /rud-ev/sharedagenda/
//   countryanalysis/country_analysis_controller.h                     /rud-ev/countryanalysis/
//   businessmetrics/business_metrics_controller.h                     /rud-ev/businessmetrics/
//   stagingarea/staging_area_controller.h                             /rud-ev/stagingarea/
//   map/map_controller.h                                              /rud-ev/map/
//   metricanalysis/metric_analysis_controller.h                       /rud-ev/metricanalysis/
//   countrysnapshot/country_snapshot_controller.h                     /rud-ev/countrysnapshot/
//   globalcapabilityrolout/global_capability_rolout_controller.h      /rud-ev/globalcapabilityrolout/
//   countrycapabilityrollout/country_capability_rollout_controller.h  /rud-ev/countrycapabilityrollout/
//   businessconfig/business_config_controller.h                       /rud-ev/businessconfig/
//   clarityupload/clarity_upload_controller.h                         /rud-ev/clarityupload/
//   notification/notification_controller.h                            /rud-ev/notification/
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "apps/rud-ev/controllers/dataprovider/data_provider_controller.h"
#include "apps/rud-ev/controllers/acl/acl_controller.h"
#include "apps/rud-ev/controllers/acluser/acl_user_controller.h"
#include "apps/rud-ev/controllers/aclgroup/acl_group_controller.h"
#include "apps/rud-ev/controllers/aclsysadmin/acl_sys_admin_controller.h"
#include "apps/rud-ev/controllers/login/login_controller.h"
#include "apps/rud-ev/controllers/logout/logout_controller.h"
#include "apps/rud-ev/controllers/dashboard/dashboard_controller.h"
#include "apps/rud-ev/controllers/menusetting/menu_setting_controller.h"
#include "apps/rud-ev/controllers/m/m_controller.h"
#include "apps/rud-ev/controllers/initiative/initiative_controller.h"
#include "apps/rud-ev/controllers/task/task_controller.h"
#include "apps/rud-ev/controllers/scorecard/scorecard_controller.h"
#include "apps/rud-ev/controllers/search/search_controller.h"
#include "apps/rud-ev/controllers/mastercountry/master_country_controller.h"
#include "apps/rud-ev/controllers/masterregion/master_region.h"
#include "apps/rud-ev/controllers/metricupload/metric_upload_controller.h"
#include "apps/rud-ev/controllers/initiativemaster/initiative_master_controller.h"
#include "apps/rud-ev/controllers/initiativedata/initiative_data_controller.h"
#include "apps/rud-ev/controllers/overview/overview_controller.h"
#include "apps/rud-ev/controllers/sharedagenda/shared_agenda_controller.h"
#include "apps/rud-ev/controllers/countryanalysis/country_analysis_controller.h"
#include "apps/rud-ev/controllers/businessmetrics/business_metrics_controller.h"
#include "apps/rud-ev/controllers/stagingarea/staging_area_controller.h"
#include "apps/rud-ev/controllers/map/map_controller.h"
#include "apps/rud-ev/controllers/metricanalysis/metric_analysis_controller.h"
#include "apps/rud-ev/controllers/countrysnapshot/country_snapshot_controller.h"
#include "apps/rud-ev/controllers/globalcapabilityrolout/global_capability_rolout_controller.h"
#include "apps/rud-ev/controllers/countrycapabilityrollout/country_capability_rollout_controller.h"
#include "apps/rud-ev/controllers/businessconfig/business_config_controller.h"
#include "apps/rud-ev/controllers/clarityupload/clarity_upload_controller.h"
#include "apps/rud-ev/controllers/notification/notification_controller.h"

namespace wefta {
struct App;
}

namespace rudev::controllers {

// The route segments of the 32 controllers, in the order of registration.
const std::vector<std::string>& ControllerSegments();

// Enters the 32 controllers into the App, each a new instance holding the one base, in the order of
// ControllerSegments.
void RegisterControllers(wefta::App& app, const std::shared_ptr<BaseController>& base);

}  // namespace rudev::controllers
