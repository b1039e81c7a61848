#include "apps/duv-ev/controllers/notifications/notification_controller.h"

#include <iostream>
#include <set>

#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/duv-ev/models/access.h"
#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "httpget/http_get.h"
#include "toolkit/convert.h"
#include "toolkit/object_id.h"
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

constexpr const char* kTable = "GPDNotification";
constexpr const char* kMarkPath = "/dashboard/updatenotificationstatus";
constexpr int64_t kFirstPage = 20;
constexpr long kServiceTimeoutSeconds = 10;

std::string MarkAddress(const std::string& host, const std::string& id) {
  return host + kMarkPath + "?ID=" + httpget::EscapeQueryValue(id);
}

// One marking request; the error when it got no answer or an answer other than 2xx.
toolkit::Error SendMark(const std::string& address) {
  httpget::Options o;
  o.TimeoutSeconds = kServiceTimeoutSeconds;
  auto [resp, err] = httpget::Get(address, o);
  if (err) return err;
  if (!resp.IsSuccess())
    return toolkit::Error("The notification service answered with status " + std::to_string(resp.Status));
  return toolkit::Error();
}

// The text form of a stored notification id: the hex digits of an object id, a text as it stands.
std::string StoredIdText(const toolkit::Value& id) {
  if (id.GetSpecial() == toolkit::Special::ObjectId) return id.AsObjectId().Hex();
  return id.IsString() ? id.Str() : std::string();
}

// The ids among `ids` of notifications addressed to the user; the error when they cannot be read. An
// id of 24 hexadecimal digits also finds a notification stored under that object id.
std::pair<std::set<std::string>, toolkit::Error> OwnIds(const BaseController& b, const std::string& user,
                                                       const std::vector<std::string>& ids) {
  auto [conn, err] = b.PrepareConnectionAcl();
  if (err) return {{}, err};
  ConnectionCloser closer(conn);
  toolkit::List values;
  for (const auto& id : ids) {
    values.push_back(toolkit::Value(id));
    toolkit::ObjectId oid;
    if (id.size() == 24 && toolkit::ObjectId::FromHex(id, &oid)) values.push_back(toolkit::Value(oid));
  }
  auto q = conn->NewQuery()
               ->From(kTable)
               ->Where(dalven::InList("_id", values), dalven::Eq("ReceiverPSID", user))
               ->Select("_id");
  auto [rows, ferr] = FetchAll(q);
  if (ferr) return {{}, ferr};
  std::set<std::string> own;
  for (const auto& row : rows) {
    const toolkit::Value* id = row.Find("_id");
    if (id) own.insert(StoredIdText(*id));
  }
  own.erase(std::string());
  return {own, toolkit::Error()};
}

std::string NotYours(const std::string& id) {
  return "The notification " + id + " is not addressed to the signed-in user";
}

}  // namespace

std::string NotificationController::NotificationHost() const {
  std::lock_guard<std::mutex> lock(hostLock_);
  return host_ ? *host_ : Base->NotificationHost;
}

void NotificationController::SetNotificationHost(const std::string& host) {
  std::lock_guard<std::mutex> lock(hostLock_);
  host_ = host;
}

toolkit::Value NotificationController::Get(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    notification::ListRequest req;
    if (auto err = k.GetPayload(&req)) return toolkit::Value(Base->ErrorResultInfo(err.Text()));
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
    ConnectionCloser closer(conn);
    std::string user = Base->GetCurrentUsername(k);
    auto q = conn->NewQuery()->From(kTable)->Where(dalven::Eq("ReceiverPSID", user))->Order("-SendingDate_DB");
    if (!req.IsViewAll) q = q->Take(kFirstPage);
    std::vector<GPDNotificationModel> rows;
    if (ReadAll(q, &rows)) return {};

    for (auto& n : rows) {
      const std::string& report = n.DashboardReport_ID;
      size_t bar = report.find("||");
      n.URL = report.substr(0, bar);
      if (bar != std::string::npos) {
        size_t next = report.find("||", bar + 2);
        n.Name = report.substr(bar + 2, next == std::string::npos ? std::string::npos : next - bar - 2);
      }
    }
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

    auto [own, oerr] = OwnIds(*Base, Base->GetCurrentUsername(k), {req.ID});
    if (oerr) return toolkit::Value(Base->ErrorResultInfo(oerr.Text()));
    if (!own.count(req.ID)) return toolkit::Value(Base->ErrorResultInfo(NotYours(req.ID)));

    std::string address = MarkAddress(NotificationHost(), req.ID);
    std::cout << ("Accessing :  " + address + "\n") << std::flush;
    if (auto err = SendMark(address)) return toolkit::Value(Base->ErrorResultInfo(err.Text()));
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
    if (req.ID.empty()) return toolkit::Value(Base->SetResultInfo(false, "", toolkit::Value("success")));

    auto [own, oerr] = OwnIds(*Base, Base->GetCurrentUsername(k), req.ID);
    if (oerr) return toolkit::Value(Base->ErrorResultInfo(oerr.Text()));
    std::string host = NotificationHost();
    toolkit::Error last;
    for (const auto& id : req.ID) {
      if (!own.count(id)) {
        last = toolkit::Error(NotYours(id));
        continue;
      }
      if (auto err = SendMark(MarkAddress(host, id))) last = err;
    }
    if (last) return toolkit::Value(Base->ErrorResultInfo(last.Text()));
    return toolkit::Value(Base->SetResultInfo(false, "", toolkit::Value("success")));
  });
}

}  // namespace duvev::controllers
