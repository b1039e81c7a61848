/*
 * Answers the notification routes with one shared sequence: the base loads the request or refuses
 * it, the output is set to JSON, the body is decoded, and then the work is done. Listing opens its
 * own ACL connection, whereas marking hands the shared service an opener together with the user
 * name and the host. The host is the one piece of state changed here, and a mutex guards it.
 */
#include "apps/duv-ev/controllers/notifications/notification_controller.h"

#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/duv-ev/models/access.h"
#include "apps/shared/notification_service.h"
#include "dalven/query.h"
#include "toolkit/convert.h"
#include "toolkit/record.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

namespace notification {
// The body of Get and GetData.
struct ListRequest {
  bool IsViewAll = false;
};
PXQ_RECORD(controllers, ListRequest, (IsViewAll))
// The body of MarkAsRead.
struct MarkRequest {
  std::string ID;
};
PXQ_RECORD(controllers, MarkRequest, (ID))
// The body of MarkAsAllRead.
struct MarkAllRequest {
  std::vector<std::string> ID;
};
PXQ_RECORD(controllers, MarkAllRequest, (ID))
}  // namespace notification

namespace {

// The lambda holds a reference to the base controller, so the opener must not outlive it. The
// connection is opened when the opener is called, not when it is made.
appshared::AclConnectionOpener AclOpener(const BaseController& b) {
  return [&b]() { return b.PrepareConnectionAcl(); };
}

}  // namespace

// Returns a copy made under the lock, so callers can use the text while another thread sets a new
// host. Without an override the base controller's host applies.
std::string NotificationController::NotificationHost() const {
  std::lock_guard<std::mutex> lock(hostLock_);
  return host_ ? *host_ : Base->NotificationHost;
}

void NotificationController::SetNotificationHost(const std::string& host) {
  std::lock_guard<std::mutex> lock(hostLock_);
  // An empty text also counts as an override, because the getter tests whether a value is set, not
  // whether it has content.
  host_ = host;
}

toolkit::Value NotificationController::Get(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    // The refusal is returned before the body is read, so a refused request never reaches the
    // decoder.
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    notification::ListRequest req;
    if (auto err = k.GetPayload(&req)) return toolkit::Value(Base->ErrorResultInfo(err.Text()));
    // The data is an empty map and no connection is opened; the rows come from GetData.
    return toolkit::Value(Base->SetResultInfo(false, "", toolkit::Value(toolkit::M())));
  });
}

toolkit::Value NotificationController::GetData(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    notification::ListRequest req;
    if (auto err = k.GetPayload(&req)) return toolkit::Value(Base->ErrorResultInfo(err.Text()));

    auto [conn, err] = Base->PrepareConnectionAcl();
    if (err) return toolkit::Value(Base->ErrorResultInfo(err.Text()));
    // Created right after the error check, so that it covers each return below, the one for a
    // failed read included.
    ConnectionCloser closer(conn);
    auto q = appshared::NotificationListQuery(conn, Base->GetCurrentUsername(k), req.IsViewAll);
    std::vector<GPDNotificationModel> rows;
    // A failed read gives an empty value here, not the error envelope used for the body and the
    // connection.
    if (ReadAll(q, &rows)) return {};

    // The loop takes each row by reference, so URL and Name are written into the rows that are
    // sent.
    for (auto& n : rows) appshared::SplitDashboardReport(n.DashboardReport_ID, &n.URL, &n.Name);
    return toolkit::Value(Base->SetResultInfo(false, "", toolkit::Value(rows)));
  });
}

toolkit::Value NotificationController::MarkAsRead(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    notification::MarkRequest req;
    if (auto err = k.GetPayload(&req)) return toolkit::Value(Base->ErrorResultInfo(err.Text()));

    // The user name comes from the request context, not from the body, which supplies only the
    // notification's ID.
    if (auto err = appshared::MarkNotificationRead(AclOpener(*Base), Base->GetCurrentUsername(k),
                                                   NotificationHost(), req.ID))
      return toolkit::Value(Base->ErrorResultInfo(err.Text()));
    return toolkit::Value(Base->SetResultInfo(false, "", toolkit::Value("success")));
  });
}

toolkit::Value NotificationController::MarkAsAllRead(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    notification::MarkAllRequest req;
    if (auto err = k.GetPayload(&req)) return toolkit::Value(Base->ErrorResultInfo(err.Text()));
    // Differs from MarkAsRead in passing a list of IDs to the service in one call, so a single
    // error stands for the whole list.
    if (auto err = appshared::MarkNotificationsRead(AclOpener(*Base), Base->GetCurrentUsername(k),
                                                    NotificationHost(), req.ID))
      return toolkit::Value(Base->ErrorResultInfo(err.Text()));
    return toolkit::Value(Base->SetResultInfo(false, "", toolkit::Value("success")));
  });
}

}  // namespace duvev::controllers
