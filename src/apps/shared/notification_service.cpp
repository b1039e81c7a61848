#include "apps/shared/notification_service.h"

#include <iostream>
#include <set>

#include "apps/shared/store_reads.h"
#include "dalven/filter.h"
#include "httpget/http_get.h"
#include "toolkit/object_id.h"

namespace appshared {

namespace {

constexpr const char* kTable = "GPDNotification";
constexpr const char* kMarkPath = "/dashboard/updatenotificationstatus";
constexpr int64_t kFirstPage = 20;
constexpr long kServiceTimeoutSeconds = 10;

std::string MarkAddress(const std::string& base, const std::string& id) {
  return base + kMarkPath + "?ID=" + httpget::EscapeQueryValue(id);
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
std::pair<std::set<std::string>, toolkit::Error> OwnIds(const AclConnectionOpener& open, const std::string& user,
                                                       const std::vector<std::string>& ids) {
  auto [conn, err] = open();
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

toolkit::Error NotYours(const std::string& id) {
  return toolkit::Error("The notification " + id + " is not addressed to the signed-in user");
}

}  // namespace

dalven::QueryPtr NotificationListQuery(const dalven::ConnectionPtr& conn, const std::string& user, bool viewAll) {
  auto q = conn->NewQuery()->From(kTable)->Where(dalven::Eq("ReceiverPSID", user))->Order("-SendingDate_DB");
  if (!viewAll) q = q->Take(kFirstPage);
  return q;
}

void SplitDashboardReport(const std::string& report, std::string* url, std::string* name) {
  size_t bar = report.find("||");
  *url = report.substr(0, bar);
  if (bar == std::string::npos) return;
  size_t next = report.find("||", bar + 2);
  *name = report.substr(bar + 2, next == std::string::npos ? std::string::npos : next - bar - 2);
}

toolkit::Error MarkNotificationRead(const AclConnectionOpener& open, const std::string& user,
                                    const std::string& base, const std::string& id) {
  auto [own, err] = OwnIds(open, user, {id});
  if (err) return err;
  if (!own.count(id)) return NotYours(id);
  std::string address = MarkAddress(base, id);
  std::cout << ("Accessing :  " + address + "\n") << std::flush;
  return SendMark(address);
}

toolkit::Error MarkNotificationsRead(const AclConnectionOpener& open, const std::string& user,
                                     const std::string& base, const std::vector<std::string>& ids) {
  if (ids.empty()) return toolkit::Error();
  if (ids.size() > kMaxNotificationsMarked)
    return toolkit::Error("The list \"ID\" holds more than " + std::to_string(kMaxNotificationsMarked) + " items");
  auto [own, err] = OwnIds(open, user, ids);
  if (err) return err;
  toolkit::Error last;
  for (const auto& id : ids) {
    if (!own.count(id)) {
      last = NotYours(id);
      continue;
    }
    if (auto serr = SendMark(MarkAddress(base, id))) last = serr;
  }
  return last;
}

}  // namespace appshared
