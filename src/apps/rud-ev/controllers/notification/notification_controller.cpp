/*
 * Answers the notification routes in two ways. The listing routes decode a small request, and
 * GetData then reads rows over an access-control connection it closes itself. The two marking
 * routes share MarkRoute, which checks the body and the service address before handing an opener,
 * the user name and the ids to the shared marking functions. Each route runs inside AvoidPanic and
 * returns the guard's own answer when LoadBase refuses the request.
 */
#include "apps/rud-ev/controllers/notification/notification_controller.h"

#include <strings.h>

#include <vector>

#include "apps/rud-ev/models/access.h"
#include "apps/shared/notification_service.h"
#include "apps/shared/store_reads.h"
#include "toolkit/record.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace rudev::controllers {

namespace notification {
// The body of Get and GetData.
struct ListRequest {
  bool IsViewAll = false;
};
PXQ_RECORD(controllers, ListRequest, (IsViewAll))
// The body of MarkAsRead.
struct MarkRequest {
  std::string ID;
  std::string Host;
};
PXQ_RECORD(controllers, MarkRequest, (ID)(Host))
// The body of MarkAsAllRead.
struct MarkAllRequest {
  std::vector<std::string> ID;
  std::string Host;
};
PXQ_RECORD(controllers, MarkAllRequest, (ID)(Host))
}  // namespace notification

namespace {

using toolkit::Value;

// The value of a top-level key of the body, compared in any letter case; absent when missing.
Value BodyKey(const toolkit::M& body, const std::string& key) {
  // A nil body has no entries to walk and counts as a missing key. If two keys differ only in
  // letter case, the first in entry order wins.
  if (body.IsNil()) return Value();
  for (const auto& e : body.Entries()) {
    if (strcasecmp(e.key.c_str(), key.c_str()) == 0) return e.value;
  }
  return Value();
}

// The marking body's keys: "ID" (a text, or a list of texts when `list`) and "Host" (a text). The
// failure names the key.
toolkit::Error CheckMarkBody(wefta::WebContext& k, bool list) {
  // Decodes the body a second time, untyped: in the typed request a missing "ID" would look the
  // same as an empty one. GetPayload must therefore be able to read one body twice.
  toolkit::M body;
  if (auto err = k.GetPayload(&body)) return err;
  Value id = BodyKey(body, "ID");
  bool idOk = list ? id.IsList() : id.IsString();
  if (idOk && list) {
    // One item that is not a text spoils the whole list; an empty list passes.
    for (const auto& item : id.Items()) idOk = idOk && item.IsString();
  }
  if (!idOk) return toolkit::Error(list ? "\"ID\" is missing or is not a list of texts" : "\"ID\" is missing or is not a text");
  if (!BodyKey(body, "Host").IsString()) return toolkit::Error("\"Host\" is missing or is not a text");
  return toolkit::Error();
}

// The configured service address when `host` is it; otherwise the failure to answer.
toolkit::Error CheckHost(const BaseController& b, const std::string& host) {
  std::string configured = b.DBConfig.IsNil() ? std::string() : b.DBConfig.GetString("notificationBaseUrl");
  // Must come before the comparison, or an empty Host would match an empty setting and pass.
  if (configured.empty()) return toolkit::Error(kNotificationNotConfigured);
  // An exact comparison: a different letter case or a trailing slash is refused.
  if (host != configured) return toolkit::Error(kNotificationHostNotOurs);
  return toolkit::Error();
}

appshared::AclConnectionOpener AclOpener(const BaseController& b) {
  // Nothing is opened here; the marking function opens the connection when it calls this. The
  // lambda holds `b` by reference, so it must not outlive the controller base.
  return [&b]() { return b.PrepareConnectionAcl(); };
}

}  // namespace

Value NotificationController::Get(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    notification::ListRequest req;
    // The decoded request is not used further; decoding it lets a malformed body be answered with
    // an error.
    if (auto err = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(err.Text()));
    return Value(Base->SetResultInfo(false, "", Value(toolkit::M())));
  });
}

Value NotificationController::GetData(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    notification::ListRequest req;
    if (auto err = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(err.Text()));

    auto [conn, err] = Base->PrepareConnectionAcl();
    if (err) return Value(Base->ErrorResultInfo(err.Text()));
    // Declared after the error check and before the query, so it guards a connection that did open
    // and, as locals are destroyed in reverse order, closes it after `q` is gone.
    appshared::ConnectionCloser closer(conn);
    auto q = appshared::NotificationListQuery(conn, Base->GetCurrentUsername(k), req.IsViewAll);
    std::vector<GPDNotificationModel> rows;
    if (appshared::ReadAll(q, &rows)) return {};
    for (auto& n : rows) appshared::SplitDashboardReport(n.DashboardReport_ID, &n.URL, &n.Name);
    return Value(Base->SetResultInfo(false, "", Value(rows)));
  });
}

namespace {

// The marking routes' road: the body with its keys, the service address, then the marking itself.
template <class Request, class Mark>
Value MarkRoute(const BaseController& base, wefta::WebContext& k, bool list, Mark mark) {
  // `list` must agree with the type of Request::ID: false for the single text of MarkRequest, true
  // for the vector of MarkAllRequest.
  return base.AvoidPanic([&]() -> Value {
    auto guard = base.LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    Request req;
    if (auto err = k.GetPayload(&req)) return Value(base.ErrorResultInfo(err.Text()));
    if (auto err = CheckMarkBody(k, list)) return Value(base.ErrorResultInfo(err.Text()));
    // Has to precede `mark`, which is given the Host taken from the body.
    if (auto err = CheckHost(base, req.Host)) return Value(base.ErrorResultInfo(err.Text()));
    if (auto err = mark(AclOpener(base), base.GetCurrentUsername(k), req.Host, req.ID))
      return Value(base.ErrorResultInfo(err.Text()));
    return Value(base.SetResultInfo(false, "", Value("success")));
  });
}

}  // namespace

Value NotificationController::MarkAsRead(wefta::WebContext& k) {
  return MarkRoute<notification::MarkRequest>(*Base, k, false, appshared::MarkNotificationRead);
}

Value NotificationController::MarkAsAllRead(wefta::WebContext& k) {
  return MarkRoute<notification::MarkAllRequest>(*Base, k, true, appshared::MarkNotificationsRead);
}

}  // namespace rudev::controllers
