// NotificationController: the routes under /duv-ev/notification/ that list the signed-in user's
// notifications ("GPDNotification" of the access-control database, written by another internal
// application) and mark them as read through that application's notification service.
//
//   Get            {IsViewAll}     -> Data {} (nothing is read)
//   GetData        {IsViewAll}     -> Data the user's notifications, newest first; the newest 20 unless
//                                     IsViewAll; URL and Name split from DashboardReport_ID at "||"
//   MarkAsRead     {ID: text}      -> Data "success" once the service answered with a 2xx status
//   MarkAsAllRead  {ID: [texts]}   -> the same for each id in turn; the last failure's text otherwise
//
// Every route passes the request guard first and answers JSON (a ResultInfo); a body that does not
// decode is answered with the payload error. Only ids of notifications addressed to the signed-in user
// are ever sent to the service: MarkAsRead refuses another user's id, MarkAsAllRead counts it as a
// failed request. Marking sends a GET of <notification host>/dashboard/updatenotificationstatus with
// the id as the query value "ID" (HTTPS certificates verified, 10 seconds at most per request).
//
// Threads: one controller serves all requests at once; the only state is the service address, read
// once and then shared under a lock.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "apps/duv-ev/controllers/base/app_controller.h"

namespace wefta {
class WebContext;
}

namespace duvev::controllers {

class NotificationController : public AppController {
 public:
  using AppController::AppController;

  toolkit::Value Get(wefta::WebContext& k);
  toolkit::Value GetData(wefta::WebContext& k);
  toolkit::Value MarkAsRead(wefta::WebContext& k);
  toolkit::Value MarkAsAllRead(wefta::WebContext& k);

  // The base address of the notification service (scheme, host and optional port, no trailing "/"):
  // the one set with SetNotificationHost, else the base controller's NotificationHost (the setting
  // `notificationHost`); when empty, every marking request fails with the HTTP client's error.
  std::string NotificationHost() const;
  void SetNotificationHost(const std::string& host);

  WEFTA_CONTROLLER(NotificationController, AppController, (Get)(GetData)(MarkAsAllRead)(MarkAsRead))

 private:
  mutable std::mutex hostLock_;
  mutable std::optional<std::string> host_;
};

}  // namespace duvev::controllers
