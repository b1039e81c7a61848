// The audit log and the action catalogue (Action, MasterAclActionByApp), the id sequences
// (GetNextIdSeq) and the removal of a collection (DropCollection) of BaseController.
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "apps/duv-ev/controllers/base/base_controller.h"
#include "apps/shared/action_catalogue.h"
#include "apps/shared/write_behind_queue.h"
#include "apps/duv-ev/controllers/base/session_values.h"
#include "apps/duv-ev/controllers/base/standard_log.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/duv-ev/models/access.h"
#include "dalven/cursor.h"
#include "dalven/dbc/mongo/codec.h"
#include "dalven/dbc/mongo/connection.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "dalven/stamped_answers.h"
#include "mongo/session.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"
#include "toolkit/value.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

namespace {

constexpr int64_t kNoNumber = -9999;

// A session text; empty when missing or of another type.
std::string SessionTextOrEmpty(wefta::WebContext& k, const std::string& key) {
  auto v = detail::SessionText(k, key);
  return v ? *v : std::string();
}

// A session point in time: the zero time when missing; a value of another kind is a failure.
toolkit::Time SessionTime(wefta::WebContext& k, const std::string& key) {
  toolkit::Value v = k.Session(key);
  if (v.IsAbsent() || v.IsNil()) return toolkit::Time();
  if (!v.IsTime()) throw std::runtime_error("session value " + key + " is not a point in time");
  return v.AsTime();
}

// The "title" of the role's "acl_groups" record; empty when there is none or it cannot be read.
// The role's title, as read before while "acl_groups" is unchanged; empty when unknown or unreadable.
std::string RoleTitle(const dalven::ConnectionPtr& conn, const std::string& role) {
  if (!conn || role.empty()) return std::string();
  static dalven::StampedAnswers<std::string> kept;
  auto title = kept.Get(role, conn->TableStamp("acl_groups"), [&]() -> std::optional<std::string> {
    auto [row, err] = ReadFirst(conn, "acl_groups", {dalven::Or(dalven::Eq("_id", role), dalven::Eq("id", role))});
    if (err) return std::nullopt;
    toolkit::Value t = row.Get("title");
    return t.IsString() ? t.Str() : std::string();
  });
  return title.value_or(std::string());
}

}  // namespace

void BaseController::Action(wefta::WebContext& k, const std::string& module, const std::string& do_,
                            const std::string& whatchanged, const std::string& oldvalue, const std::string& newvalue,
                            const std::string& sourcetype, const std::string& sources) {
  AvoidPanic([&] {
    std::optional<LogModel> log = ActionRow(k, module, do_, whatchanged, oldvalue, newvalue, sourcetype, sources);
    if (log && AclCtx)
      if (auto err = AclCtx->Save(*log)) StandardLog("ERROR [ACL LOG] " + err.Text());
  });
}

void BaseController::PageAction(wefta::WebContext& k, const std::string& module, const std::string& do_,
                                const std::string& none) {
  AvoidPanic([&] {
    std::optional<LogModel> log = ActionRow(k, module, do_, none, none, none, "", "");
    if (log && AclCtx)
      appshared::PageViewQueue().Push(AclCtx, std::move(*log), [](const std::string& text) { StandardLog("ERROR [ACL LOG] " + text); });
  });
}

std::optional<LogModel> BaseController::ActionRow(wefta::WebContext& k, const std::string& module,
                                                  const std::string& do_, const std::string& whatchanged,
                                                  const std::string& oldvalue, const std::string& newvalue,
                                                  const std::string& sourcetype, const std::string& sources) {
  std::optional<LogModel> out;
  AvoidPanic([&] {
    if (oldvalue == newvalue && whatchanged != "-" && oldvalue != "-" && newvalue != "-") return;
    std::string user = SessionTextOrEmpty(k, "username");
    if (user.empty()) return;

    LogModel log = NewLogModel();
    log.UserID = user;
    log.FullName = SessionTextOrEmpty(k, "fullname");
    log.FirstName = SessionTextOrEmpty(k, "firstname");
    log.LastName = SessionTextOrEmpty(k, "lastname");
    log.Country = SessionTextOrEmpty(k, "country");
    if (log.Country.empty()) log.Country = "GLOBAL";
    log.Module = module;
    log.Do = do_;
    log.DateAccess = toolkit::Time::NowUTC();
    log.SessionID = SessionTextOrEmpty(k, "sessionid");
    log.LoginTime = SessionTime(k, "logintime");
    log.ExpiredTime = SessionTime(k, "expiredtime");

    std::string appID;
    toolkit::Value sessionApp = k.SessionStored("app_id");
    if (sessionApp.IsString()) {
      appID = sessionApp.Str();
    } else {
      toolkit::Value other = k.Session("_APPID");
      if (other.IsString()) appID = other.Str();
    }

    dalven::ConnectionPtr acl = AclCtx ? AclCtx->Connection : nullptr;
    if (!acl) {
      StandardLog("ERROR [ACL LOG] no connection to the access-control database");
      return;
    }

    const std::string app = APP_NAME + "#" + appID;
    toolkit::Error cerr = appshared::RegisterAction(
        acl, *ActionLock_, app, module, do_, [&](const std::string& key) { return AclAction.count(key) != 0; },
        [&](const std::string& key) { AclAction.insert(key); });
    if (cerr) {
      StandardLog("ERROR [ACL ACTION] " + cerr.Text());
      return;
    }

    if (!k.Session("group").IsAbsent()) {
      // The acting role: that of the request's application, or of duv-ev itself; for an action named by
      // neither, the user's first role (the record tells who acted, it grants nothing).
      log.Group = GetCurrentGroup(k);
      if (log.Group.empty())
        for (const auto& g : GetAllGroups(k))
          if (g.find("SS") != std::string::npos) {
            log.Group = g;
            break;
          }
      log.GroupDescription = RoleTitle(acl, log.Group);
    }
    log.WhatChanged = whatchanged;
    log.OldValue = oldvalue;
    log.NewValue = newvalue;
    log.SourceType = sourcetype;
    log.Sources = sources;
    log.RequestURI = k.Request ? k.Request->URL : std::string();
    out = std::move(log);
  });
  return out;
}

toolkit::Error BaseController::MasterAclActionByApp() {
  auto [opened, err] = PrepareConnectionAcl();
  if (err) return err;
  std::set<std::string> keys = appshared::ReadActionCatalogue(
      opened, APP_NAME, [](const std::string& text) { StandardLog("ERROR [MASTER ACL] " + text); });
  opened->Close();
  std::lock_guard lock(*ActionLock_);
  AclAction = std::move(keys);
  return toolkit::Error();
}

std::pair<int64_t, toolkit::Error> BaseController::GetNextIdSeq(const std::string& key, const std::string& collName,
                                                                bool journaled) {
  try {
    const std::string name = key.empty() ? collName : collName + "_" + Open(key).first;
    auto conn = std::dynamic_pointer_cast<dalven::dbc::mongo::Connection>(
        appshared::DriverConnection(Ctx ? Ctx->Connection : nullptr));
    if (!conn) return {kNoNumber, toolkit::Error("the sequence store is not reachable")};
    std::shared_ptr<::mongo::Session> session = conn->Session();
    if (!session) return {kNoNumber, toolkit::Error("the sequence store is not connected")};

    auto [filter, ferr] = dalven::dbc::mongo::EncodeDocument(toolkit::Value(toolkit::M{{"collname", name}}));
    if (ferr) return {kNoNumber, ferr};
    auto [update, uerr] = dalven::dbc::mongo::EncodeDocument(toolkit::Value(
        toolkit::M{{"$inc", toolkit::Value(toolkit::M{{"lastnumber", 1}})},
                   {"$setOnInsert", toolkit::Value(toolkit::M{{"locked", false}})}}));
    if (uerr) return {kNoNumber, uerr};
    ::mongo::FindOneAndUpdateOptions options;
    options.upsert = true;
    options.return_new = true;
    options.journaled = journaled;

    // One step in the store: a number is handed out only once its increment is stored, and draws of
    // other processes on the same database never get the same number.
    std::lock_guard lock(*SeqLock_);
    auto [doc, err] = session->DB(conn->DatabaseName()).C("ss_sequence").FindOneAndUpdate(filter, update, options);
    if (err) return {kNoNumber, err.AsError()};
    if (!doc) return {kNoNumber, toolkit::Error("sequence " + name + " was not stored")};
    auto number = doc->GetInt("lastnumber");
    if (!number) return {kNoNumber, toolkit::Error("sequence " + name + " holds no number")};
    return {*number, toolkit::Error()};
  } catch (...) {
    std::string text = CurrentPanicText();
    ReportPanic(text);
    return {kNoNumber, toolkit::Error(text)};
  }
}

toolkit::Error BaseController::DropCollection(const std::string& collectionName) const {
  try {
    dalven::ConnectionInfoPtr info = Ctx && Ctx->Connection ? Ctx->Connection->Info() : nullptr;
    if (!info) return toolkit::Error("no connection to the application database");
    // A session of its own, closed before the answer: dialled from the settings of the application data
    // context's connection (host, database, user name and password against "admin", "poollimit", the
    // dial limit) the way the driver dials every connection, sharing nothing with the context's session.
    auto [opened, nerr] = dalven::NewConnection(dalven::dbc::mongo::kConnectorName, *info);
    if (nerr) return nerr;
    auto conn = std::dynamic_pointer_cast<dalven::dbc::mongo::Connection>(opened);
    if (!conn) return toolkit::Error("the application database is not a MongoDB store");
    if (auto cerr = conn->Connect()) {
      conn->Close();
      return cerr;
    }
    std::shared_ptr<::mongo::Session> session = conn->Session();
    ::mongo::Error derr = session ? session->DB(conn->DatabaseName()).C(collectionName).Drop()
                                  : ::mongo::Error(::mongo::Error::kClientError, "session is closed");
    conn->Close();
    return derr.AsError();
  } catch (...) {
    std::string text = CurrentPanicText();
    ReportPanic(text);
    return toolkit::Error(text);
  }
}

}  // namespace duvev::controllers
