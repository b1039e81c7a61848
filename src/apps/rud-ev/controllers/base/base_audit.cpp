// The audit log and the action catalogue (Action, PageAction, MasterAclActionByApp) and the id counters
// (GetNextIdSeq) of BaseController.
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "apps/rud-ev/controllers/base/base_controller.h"
#include "apps/rud-ev/helper/log.h"
#include "apps/rud-ev/models/access.h"
#include "apps/shared/action_catalogue.h"
#include "apps/shared/group_titles.h"
#include "apps/shared/id_sequence.h"
#include "apps/shared/write_behind_queue.h"
#include "dalven/stamped_answers.h"
#include "toolkit/time.h"
#include "toolkit/value.h"
#include "wefta/web_context.h"

namespace rudev::controllers {

namespace {

// A session point in time: the zero time when missing or of another type.
toolkit::Time SessionTimeOf(wefta::WebContext& k, const std::string& key) {
  // A value of another type is never converted: a login time kept as text, for instance, gives the
  // zero time, and the row is still built with it.
  toolkit::Value v = k.Session(key);
  return v.IsTime() ? v.AsTime() : toolkit::Time();
}

void AuditWarning(const std::string& message) { helper::StandardLog("WARNING rud-ev: " + message); }

// The record Action writes; none without a signed-in user, without the access-control database, or
// when the pair cannot be put into the catalogue (logged).
std::optional<LogModel> ActionRow(const BaseController& base, wefta::WebContext& k, const std::string& module,
                                  const std::string& do_, const std::string& whatchanged, const std::string& oldvalue,
                                  const std::string& newvalue, const std::string& sourcetype,
                                  const std::string& sources) {
  // The user name is tested before anything else, so a request with nobody signed in ends here
  // without touching the catalogue and without a warning.
  const std::string user = base.GetSessionText(k, "username");
  if (user.empty()) return std::nullopt;
  LogModel row = NewLogModel();
  row.Do = do_;
  row.UserID = user;
  row.DateAccess = toolkit::Time::NowUTC();
  row.LoginTime = SessionTimeOf(k, "logintime");
  row.SessionID = base.GetSessionText(k, "sessionid");
  row.ExpiredTime = SessionTimeOf(k, "expiredtime");
  row.Module = module;
  row.FullName = base.GetSessionText(k, "fullname");
  row.FirstName = base.GetSessionText(k, "firstname");
  row.LastName = base.GetSessionText(k, "lastname");
  row.Country = base.GetSessionText(k, "country");
  // The row's country is never left empty: a session without one is recorded as "GLOBAL".
  if (row.Country.empty()) row.Country = "GLOBAL";

  // AclCtx itself may be null, so it is tested before its connection is read. Action relies on
  // this check: it calls AclCtx->Save without a test of its own, because a returned row means the
  // context was there.
  const dalven::ConnectionPtr acl = base.AclCtx ? base.AclCtx->Connection : nullptr;
  if (!acl) {
    AuditWarning("the audit row of " + user + " was not saved: no access-control database");
    return std::nullopt;
  }
  // The pair is registered before the row is handed back, so a row never leaves this function with
  // a pair that the catalogue refused. This also holds for ActionRecord, which registers the pair
  // although it saves no row.
  if (toolkit::Error err = appshared::RegisterAction(acl, base.AclAction, base.APP_NAME, module, do_)) {
    AuditWarning("the action " + module + " / " + do_ + " was not put into the catalogue: " + err.Text());
    return std::nullopt;
  }

  // When the session's "group" is not a list, both group fields keep what NewLogModel gave them.
  const toolkit::Value group = k.Session("group");
  if (group.IsList()) {
    const std::vector<std::string> groups = base.GetSessionGroups(k);
    row.Group = appshared::JoinWithComma(groups);
    // Being static, this one store serves every later call of the function, whichever user or
    // request it comes from.
    static dalven::StampedAnswers<std::string> kept;
    // Missing titles do not cost the row: unlike a refused pair, they only leave GroupDescription
    // unset while Group still holds the joined ids.
    if (!groups.empty())
      if (std::optional<std::string> titles = appshared::GroupTitles(acl, groups, kept))
        row.GroupDescription = *titles;
  }
  row.WhatChanged = whatchanged;
  row.OldValue = oldvalue;
  row.NewValue = newvalue;
  row.SourceType = sourcetype;
  row.Sources = sources;
  // The address is kept whole, with any query string, unlike in AccessMenu, which cuts it off.
  // Without a request the field is empty.
  row.RequestURI = k.Request ? k.Request->URL : std::string();
  return row;
}

}  // namespace

void BaseController::Action(wefta::WebContext& k, const std::string& module, const std::string& do_,
                            const std::string& whatchanged, const std::string& oldvalue, const std::string& newvalue,
                            const std::string& sourcetype, const std::string& sources) const {
  // The save runs within the request, so the handler waits for it. Its failure is only logged; the
  // caller learns nothing of it.
  AvoidPanic([&] {
    std::optional<LogModel> row = ActionRow(*this, k, module, do_, whatchanged, oldvalue, newvalue, sourcetype, sources);
    if (!row) return;
    if (toolkit::Error err = AclCtx->Save(*row))
      AuditWarning("the audit row of " + row->UserID + " was not saved: " + err.Text());
  });
}

std::optional<LogModel> BaseController::ActionRecord(wefta::WebContext& k, const std::string& module,
                                                     const std::string& do_, const std::string& whatchanged,
                                                     const std::string& oldvalue, const std::string& newvalue,
                                                     const std::string& sourcetype, const std::string& sources) const {
  // Declared outside the guard, so a failure caught while the row is being built leaves it empty
  // and the caller sees none.
  std::optional<LogModel> row;
  AvoidPanic([&] { row = ActionRow(*this, k, module, do_, whatchanged, oldvalue, newvalue, sourcetype, sources); });
  return row;
}

void BaseController::PageAction(wefta::WebContext& k, const std::string& module, const std::string& do_) const {
  AvoidPanic([&] {
    // The row is built here, while the web context is at hand; the queue gets only the finished
    // row and the database context. The callback captures nothing, so it holds no reference to the
    // request.
    std::optional<LogModel> row = ActionRow(*this, k, module, do_, "", "", "", "", "");
    if (row) appshared::PageViewQueue().Push(AclCtx, std::move(*row), [](const std::string& text) { AuditWarning(text); });
  });
}

toolkit::Error BaseController::MasterAclActionByApp() {
  // Works on a connection of its own, not on AclCtx's, and therefore closes it itself once the
  // catalogue is read.
  auto [conn, err] = PrepareConnectionAcl();
  if (err) return err;
  // A failed read is the answer (the start-up job prints it); the rows read before it still count.
  toolkit::Error readErr;
  std::set<std::string> keys = appshared::ReadActionCatalogue(conn, APP_NAME, [&](const std::string& text) {
    // The callback may run more than once; only the first text is kept as the answer.
    if (!readErr) readErr = toolkit::Error(text);
  });
  conn->Close();
  // The lock is taken after the read and the close, so whoever else needs it does not wait for the
  // database. The set is replaced as a whole rather than added to.
  std::lock_guard lock(AclAction.Lock());
  AclAction.Replace(std::move(keys));
  return readErr;
}

std::pair<int64_t, toolkit::Error> BaseController::GetNextIdSeq(const std::string& collName) const {
  // A failure caught by the guard leaves the fallback: it is a failure of the counter all the same.
  std::pair<int64_t, toolkit::Error> answer{appshared::kNoSequenceNumber, toolkit::Error("the counter failed")};
  // The pair is assigned as a whole, so the caller gets either the counter's own number and error
  // or the fallback set above. The error has to be tested before the number is used.
  AvoidPanic([&] { answer = appshared::NextIdSeq(Ctx, collName, SequenceModel().TableName()); });
  return answer;
}

}  // namespace rudev::controllers
