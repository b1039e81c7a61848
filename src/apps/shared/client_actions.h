// The actions that the business applications' pages report of their users (SaveLog, SaveLogArray of
// an application's AclController): the bodies the pages send, the audit record fields one action gives
// ("acl_log", the record the base controller's Action writes for server-side actions, without names,
// module, country or group, and without touching the action catalogue; its request address is the
// intake route's, so that the application that took it is told), and the
// intake's walk over the actions. Each application passes its own record type and store, and what it
// answers for a session without a user name.
//
// The walk belongs to one request; nothing is shared.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "apps/shared/result_info.h"
#include "toolkit/error.h"
#include "toolkit/record.h"
#include "toolkit/time.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace appshared {

// One action as a page sends it (keys matched in any letter case; a missing key is the empty text).
struct ClientAction {
  std::string NewValue;
  std::string OldValue;
  std::string Whatchanged;
  std::string Do;
};
PXQ_RECORD(controllers, ClientAction, (NewValue)(OldValue)(Whatchanged)(Do))

// The most actions one batch carries: a page reports the few steps of one gesture at once.
inline constexpr size_t kMaxClientActions = 100;

// The body of the batch route: before anything is stored, "LogAction" is checked whole (at most
// kMaxClientActions objects, each with its "Do" text and its other keys texts when present).
struct ClientActionBatch {
  std::vector<ClientAction> LogAction;
};
PXQ_RECORD(controllers, ClientActionBatch, (LogAction))

// The audit record fields of one action: the page's four texts, the session's user, its access-control
// session id, log-in and expiry times (the empty text and the zero time when the session lacks them or
// holds another type), the time the record was filled, in UTC, and the intake request's address.
struct ClientActionFields {
  std::string UserID, Do, WhatChanged, OldValue, NewValue, SessionID, RequestURI;
  toolkit::Time DateAccess, LoginTime, ExpiredTime;
};
// The fields for the user from the session and the clock as they are at the call.
ClientActionFields ClientActionFieldsOf(wefta::WebContext& k, const std::string& username, const ClientAction& action);

// Copies the fields into an application's audit record (the other fields stay as they are).
template <class LogRecord>
void FillClientAction(LogRecord* row, const ClientActionFields& f) {
  row->UserID = f.UserID;
  row->Do = f.Do;
  row->WhatChanged = f.WhatChanged;
  row->OldValue = f.OldValue;
  row->NewValue = f.NewValue;
  row->DateAccess = f.DateAccess;
  row->LoginTime = f.LoginTime;
  row->SessionID = f.SessionID;
  row->ExpiredTime = f.ExpiredTime;
  row->RequestURI = f.RequestURI;
}

// What an application answers when the session holds no user name ("username" missing or empty).
enum class NamelessSession {
  AnswerFreshRecord,  // success with a fresh record holding only its id; nothing stored
  Refuse,             // a failure; nothing stored
};

// How an application makes and stores its audit records.
struct ClientActionStore {
  // A new record holding only its fresh id, as answered.
  std::function<toolkit::Value()> fresh;
  // Makes a new record from the fields, stores it and gives it as answered; or the store's error.
  std::function<std::pair<toolkit::Value, toolkit::Error>(const ClientActionFields&)> save;
  // The answer's message for a failed save (the store's text by default).
  std::function<std::string(const toolkit::Error&)> failure;
  NamelessSession nameless = NamelessSession::AnswerFreshRecord;
  // The message of the refusal of a nameless session.
  std::string namelessMessage = "No user is signed in";
};

// The store of an application's audit record type: `make` gives a new record holding only a fresh id
// (the application's NewLogModel), `ctx` is the access-control data context, whose Save stores the
// record by its id. The failure text and the nameless rule keep their defaults.
template <class LogRecord, class Context>
ClientActionStore RecordActionStore(LogRecord (*make)(), std::shared_ptr<Context> ctx) {
  ClientActionStore store;
  store.fresh = [make] { return toolkit::Value(make()); };
  store.save = [make, ctx](const ClientActionFields& f) -> std::pair<toolkit::Value, toolkit::Error> {
    LogRecord row = make();
    FillClientAction(&row, f);
    if (!ctx) return {toolkit::Value(), toolkit::Error("No access-control database")};
    if (toolkit::Error err = ctx->Save(row)) return {toolkit::Value(), err};
    return {toolkit::Value(row), toolkit::Error()};
  };
  return store;
}

// One action from the request body: the stored record as Data. A body that cannot be read answers the
// reader's error and stores nothing.
ResultInfo TakeClientAction(wefta::WebContext& k, const ClientActionStore& store);
// The actions of the body's LogAction in order, each filled as it is saved (the session and the clock
// read again for each); the first failed save ends the walk (the records before it stay stored) and is
// answered. Data is the last record, or a fresh one for an empty or missing list.
ResultInfo TakeClientActionBatch(wefta::WebContext& k, const ClientActionStore& store);

}  // namespace appshared
