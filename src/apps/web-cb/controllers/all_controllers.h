// The controllers of web-cb, table of contents: the one shared base controller (base/) and one folder
// per module.
//
//   base/base_controller.h  the shared base: session gates, rights and the rights gate, audit rows,
//                           counters, answers
//   base/base_helpers.h  the base controller's rules that need no request (collection names, rounding,
//                        calendar days, the page address of the rights, the administrator rule)
//   base/access_rows.h   the merged rights of a session's roles on one menu entry
//   base/sequence.h      the named id counters
//   base/app_controller.h   what every controller is: one pointer to the base
//
// One folder per module, each with its controller type (its route segment after /web-cb/):
//   acluser/acl_user_controller.h                    /web-cb/acluser/
//   aclsysadmin/acl_sys_admin_controller.h           /web-cb/aclsysadmin/
//   login/login_controller.h                         /web-cb/login/
//   logout/logout_controller.h                       /web-cb/logout/
//   dashboard/dashboard_controller.h                 /web-cb/dashboard/
//   adoptionmodule/adoption_module_controller.h      /web-cb/adoptionmodule/
//   initiativeowner/initiative_owner_controller.h    /web-cb/initiativeowner/
//   acl/acl_controller.h                             /web-cb/acl/
//   metricupload/metric_upload_controller.h          /web-cb/metricupload/
//   menusetting/menu_setting_controller.h            /web-cb/menusetting/
//   m/m_controller.h                                 /web-cb/m/
//   initiative/initiative_controller.h               /web-cb/initiative/
//   task/task_controller.h                           /web-cb/task/
//   scorecard/scorecard_controller.h                 /web-cb/scorecard/
//   scorecarddetail/scorecard_detail_controller.h    /web-cb/scorecarddetail/
//   search/search_controller.h                       /web-cb/search/
//   mastercountry/master_country_controller.h        /web-cb/mastercountry/
//   masterregion/master_region_controller.h          /web-cb/masterregion/
//   businessdriver/business_driver_controller.h      /web-cb/businessdriver/
//   initiativemaster/initiative_master_controller.h  /web-cb/initiativemaster/
//   test/test_controller.h                           /web-cb/test/
//   overview/overview_controller.h                   /web-cb/overview/
//   sharedagenda/shared_agenda_controller.h          /web-cb/sharedagenda/
//   countryanalysis/country_analysis_controller.h    /web-cb/countryanalysis/
//   businessmetrics/business_metrics_controller.h    /web-cb/businessmetrics/
//   stagingarea/staging_area_controller.h            /web-cb/stagingarea/
//   scorecardinitiative/scorecard_initiative_controller.h /web-cb/scorecardinitiative/
//   pxqsponsor/pxq_sponsor_controller.h              /web-cb/pxqsponsor/
//   region/region_controller.h                       /web-cb/region/
//   scorecardanalysis/scorecard_analysis_controller.h /web-cb/scorecardanalysis/
//   loadmetrics/load_metrics_controller.h            /web-cb/loadmetrics/
#pragma once

#include "apps/web-cb/controllers/acl/acl_controller.h"
#include "apps/web-cb/controllers/aclsysadmin/acl_sys_admin_controller.h"
#include "apps/web-cb/controllers/acluser/acl_user_controller.h"
#include "apps/web-cb/controllers/adoptionmodule/adoption_module_controller.h"
#include "apps/web-cb/controllers/base/access_rows.h"
#include "apps/web-cb/controllers/base/app_controller.h"
#include "apps/web-cb/controllers/base/base_controller.h"
#include "apps/web-cb/controllers/base/base_helpers.h"
#include "apps/web-cb/controllers/base/sequence.h"
#include "apps/web-cb/controllers/businessdriver/business_driver_controller.h"
#include "apps/web-cb/controllers/businessmetrics/business_metrics_controller.h"
#include "apps/web-cb/controllers/countryanalysis/country_analysis_controller.h"
#include "apps/web-cb/controllers/dashboard/dashboard_controller.h"
#include "apps/web-cb/controllers/initiative/initiative_controller.h"
#include "apps/web-cb/controllers/initiativemaster/initiative_master_controller.h"
#include "apps/web-cb/controllers/initiativeowner/initiative_owner_controller.h"
#include "apps/web-cb/controllers/loadmetrics/load_metrics_controller.h"
#include "apps/web-cb/controllers/login/login_controller.h"
#include "apps/web-cb/controllers/logout/logout_controller.h"
#include "apps/web-cb/controllers/m/m_controller.h"
#include "apps/web-cb/controllers/mastercountry/master_country_controller.h"
#include "apps/web-cb/controllers/masterregion/master_region_controller.h"
#include "apps/web-cb/controllers/menusetting/menu_setting_controller.h"
#include "apps/web-cb/controllers/metricupload/metric_upload_controller.h"
#include "apps/web-cb/controllers/overview/overview_controller.h"
#include "apps/web-cb/controllers/pxqsponsor/pxq_sponsor_controller.h"
#include "apps/web-cb/controllers/region/region_controller.h"
#include "apps/web-cb/controllers/scorecard/scorecard_controller.h"
#include "apps/web-cb/controllers/scorecardanalysis/scorecard_analysis_controller.h"
#include "apps/web-cb/controllers/scorecarddetail/scorecard_detail_controller.h"
#include "apps/web-cb/controllers/scorecardinitiative/scorecard_initiative_controller.h"
#include "apps/web-cb/controllers/search/search_controller.h"
#include "apps/web-cb/controllers/sharedagenda/shared_agenda_controller.h"
#include "apps/web-cb/controllers/stagingarea/staging_area_controller.h"
#include "apps/web-cb/controllers/task/task_controller.h"
#include "apps/web-cb/controllers/test/test_controller.h"
