#include "apps/shared/client_actions.h"

#include "apps/shared/session_values.h"
#include "apps/shared/write_body.h"
#include "wefta/http.h"
#include "wefta/web_context.h"

namespace appshared {

namespace {

toolkit::Time ClientSessionTime(wefta::WebContext& k, const std::string& key) {
  toolkit::Value v = k.Session(key);
  return v.IsTime() ? v.AsTime() : toolkit::Time();
}

ResultInfo ClientActionFailure(const std::string& message) {
  ResultInfo r;
  r.IsError = true;
  r.Message = message;
  return r;
}

ResultInfo ClientActionAnswer(toolkit::Value data) {
  ResultInfo r;
  r.Data = std::move(data);
  return r;
}

// Stores the actions in order; the answer of the walk.
ResultInfo StoreClientActions(wefta::WebContext& k, const std::vector<ClientAction>& actions,
                              const ClientActionStore& store) {
  const std::string username = SessionText(k, "username");
  if (username.empty()) {
    if (store.nameless == NamelessSession::Refuse) return ClientActionFailure(store.namelessMessage);
    return ClientActionAnswer(store.fresh());
  }
  toolkit::Value last;
  for (const ClientAction& action : actions) {
    auto [saved, err] = store.save(ClientActionFieldsOf(k, username, action));
    if (err) return ClientActionFailure(store.failure ? store.failure(err) : err.Text());
    last = std::move(saved);
  }
  return ClientActionAnswer(actions.empty() ? store.fresh() : std::move(last));
}

}  // namespace

ClientActionFields ClientActionFieldsOf(wefta::WebContext& k, const std::string& username, const ClientAction& action) {
  ClientActionFields f;
  f.UserID = username;
  f.Do = action.Do;
  f.WhatChanged = action.Whatchanged;
  f.OldValue = action.OldValue;
  f.NewValue = action.NewValue;
  f.DateAccess = toolkit::Time::NowUTC();
  f.LoginTime = ClientSessionTime(k, "logintime");
  f.SessionID = SessionText(k, "sessionid");
  f.ExpiredTime = ClientSessionTime(k, "expiredtime");
  // The intake's own address ("/<application>/acl/savelog"): the record tells which application took it.
  f.RequestURI = k.Request ? k.Request->URL : std::string();
  return f;
}

ResultInfo TakeClientAction(wefta::WebContext& k, const ClientActionStore& store) {
  ClientAction action;
  if (toolkit::Error err = k.GetPayload(&action)) return ClientActionFailure(err.Text());
  return StoreClientActions(k, {action}, store);
}

ResultInfo TakeClientActionBatch(wefta::WebContext& k, const ClientActionStore& store) {
  if (const toolkit::Value* list = PostedMember(k.JsonBody(), "LogAction"))
    if (std::string fault = ListItemsFault(*list, "LogAction", kMaxClientActions,
                                           {{"Do", BodyType::Text},
                                            {"Whatchanged", BodyType::Text, false},
                                            {"OldValue", BodyType::Text, false},
                                            {"NewValue", BodyType::Text, false}});
        !fault.empty())
      return ClientActionFailure(fault);
  ClientActionBatch batch;
  if (toolkit::Error err = k.GetPayload(&batch)) return ClientActionFailure(err.Text());
  return StoreClientActions(k, batch.LogAction, store);
}

}  // namespace appshared
