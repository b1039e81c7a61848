// NotificationController: the routes under /rud-ev/notification/ that list the signed-in user's
// notifications ("GPDNotification" of the access-control database, written by another internal
// application) and ask that application's notification service to mark them read.
//
//   Get            {IsViewAll}           -> Data {} (nothing is read)
//   GetData        {IsViewAll}           -> Data the user's notifications, newest first; the newest 20
//                                           unless IsViewAll; URL and Name split from DashboardReport_ID
//   MarkAsRead     {ID: text, Host}      -> Data "success" once the service answered with a 2xx status
//   MarkAsAllRead  {ID: [texts], Host}   -> the same for each id in turn; the last failure's text otherwise
//
// Every route passes the failure guard and the session gate first and answers a ResultInfo; a body that
// does not decode is answered with the payload error. The marking routes need both keys with their
// types, and a Host equal to the configured service address (`notificationBaseUrl`), before anything
// is read or sent. Only ids of notifications addressed to the signed-in user reach the service
// (appshared::MarkNotificationRead).
//
// Threads: one object serves every request at once; it holds only the shared base.
#pragma once

#include <string>

#include "apps/rud-ev/controllers/base/app_controller.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace rudev::controllers {

// The answer of a marking request whose Host is not the configured service address.
inline constexpr const char* kNotificationHostNotOurs = "The notification service address is not the configured one";
// The answer of a marking request while no service address is configured.
inline constexpr const char* kNotificationNotConfigured = "The notification service is not configured";

class NotificationController : public AppController {
 public:
  using AppController::AppController;

  toolkit::Value Get(wefta::WebContext& k);
  toolkit::Value GetData(wefta::WebContext& k);
  toolkit::Value MarkAsRead(wefta::WebContext& k);
  toolkit::Value MarkAsAllRead(wefta::WebContext& k);

  WEFTA_CONTROLLER(NotificationController, AppController, (Get)(GetData)(MarkAsAllRead)(MarkAsRead))
};

}  // namespace rudev::controllers
