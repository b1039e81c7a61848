// The audit entries the pages send themselves.
#include "apps/web-cb/controllers/acl/acl_log_handlers.h"

#include <string>
#include <vector>

#include "apps/shared/avoid_panic.h"
#include "apps/web-cb/models/access.h"
#include "toolkit/record.h"
#include "toolkit/time.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace webcb::controllers {

namespace acllog {
// One entry as a page sends it.
struct Logs {
  std::string NewValue;
  std::string OldValue;
  std::string Whatchanged;
  std::string Do;
};
PXQ_RECORD(controllers, Logs, (NewValue)(OldValue)(Whatchanged)(Do))
// The body of SaveLogArray.
struct LogList {
  std::vector<Logs> LogAction;
};
PXQ_RECORD(controllers, LogList, (LogAction))
}  // namespace acllog

namespace {

using toolkit::Value;

std::string EntrySessionText(wefta::WebContext& k, const std::string& key) {
  Value v = k.Session(key);
  return v.IsString() ? v.Str() : std::string();
}

toolkit::Time EntrySessionTime(wefta::WebContext& k, const std::string& key) {
  Value v = k.Session(key);
  return v.IsTime() ? v.AsTime() : toolkit::Time();
}

// The row of one entry for the session's user. Unlike the rows of Action it carries no names, module,
// country or request address.
LogModel RowOf(wefta::WebContext& k, const std::string& username, const acllog::Logs& entry) {
  LogModel row = NewLogModel();
  row.UserID = username;
  row.Do = entry.Do;
  row.WhatChanged = entry.Whatchanged;
  row.OldValue = entry.OldValue;
  row.NewValue = entry.NewValue;
  row.DateAccess = toolkit::Time::Now().UTC();
  row.LoginTime = EntrySessionTime(k, "logintime");
  row.SessionID = EntrySessionText(k, "sessionid");
  row.ExpiredTime = EntrySessionTime(k, "expiredtime");
  return row;
}

toolkit::Error SaveRow(const BaseController& base, LogModel& row) {
  if (!base.AclCtx) return toolkit::Error("No access-control database");
  return base.AclCtx->Save(row);
}

}  // namespace

Value AclLogHandlers::SaveLog(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> Value {
    k.Config.OutputType = wefta::OutputJson;
    auto guard = Base->LoadBaseAjaxServ(k);
    if (!guard) return guard.Answer;
    acllog::Logs entry;
    if (toolkit::Error err = k.GetPayload(&entry)) return Value(Base->ErrorResultInfo(err.Text()));
    const std::string username = EntrySessionText(k, "username");
    if (username.empty()) return Value(Base->SetResultInfo(false, "", Value(NewLogModel())));
    LogModel row = RowOf(k, username, entry);
    if (toolkit::Error err = SaveRow(*Base, row)) return Value(Base->ErrorResultInfo(err.Text()));
    return Value(Base->SetResultInfo(false, "", Value(row)));
  });
}

Value AclLogHandlers::SaveLogArray(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> Value {
    k.Config.OutputType = wefta::OutputJson;
    auto guard = Base->LoadBaseAjaxServ(k);
    if (!guard) return guard.Answer;
    acllog::LogList list;
    if (toolkit::Error err = k.GetPayload(&list)) return Value(Base->ErrorResultInfo(err.Text()));
    const std::string username = EntrySessionText(k, "username");
    LogModel last = NewLogModel();
    if (username.empty()) return Value(Base->SetResultInfo(false, "", Value(last)));
    for (const acllog::Logs& entry : list.LogAction) {
      last = RowOf(k, username, entry);
      // The rows before a failed save stay stored; the later entries are not written.
      if (toolkit::Error err = SaveRow(*Base, last)) return Value(Base->ErrorResultInfo(err.Text()));
    }
    return Value(Base->SetResultInfo(false, "", Value(last)));
  });
}

}  // namespace webcb::controllers
