// WebContext: one request as a handler sees it. Handlers take it as their only argument
// (`toolkit::Value Handler(wefta::WebContext& k)`), read their input through it (query and form values,
// a JSON payload, form fields into a record, multipart uploads), reach the framework session, set cookies
// and steer the output through `Config`, which the writer obeys after the handler returns.
//
// A context lives for one request and belongs to the task serving it; only the session table and the
// cookie store behind it are shared, under their own locks.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/value.h"
#include "wefta/http.h"
#include "wefta/multipart.h"
#include "wefta/response_config.h"
#include "wefta/sessions.h"

namespace wefta {

class Server;

// The request's body read as JSON (WebContext::JsonBody).
struct JsonBodyTree {
  toolkit::Value Tree;  // absent when the body is no JSON text
  toolkit::Error Err;   // why the body is no JSON text; never quotes the body
};

// A value a request may carry once only (WebContext::Single).
struct SingleValue {
  // The first text that is not empty (query, then body, then form); the empty text when the name is
  // carried only empty or null; none when the request does not carry it, or when Err is set.
  std::optional<std::string> Text;
  // Every text that is not empty, one per place that carries one, in that order.
  std::vector<std::string> Texts;
  toolkit::Error Err;  // the name is carried twice in one place, or by a JSON value that is no text
};

// The result of GetPayloadMultipart.
struct MultipartResult {
  std::map<std::string, std::vector<std::shared_ptr<FileHeader>>> Files;
  std::map<std::string, std::vector<std::string>> Values;
  toolkit::Error Err;
};

class WebContext {
 public:
  WebContext(ResponseConfig config, wefta::Server* server, HttpRequest* request, ResponseWriter* writer);

  ResponseConfig Config;
  wefta::Server* Server = nullptr;
  HttpRequest* Request = nullptr;
  ResponseWriter* Writer = nullptr;

  // Input.
  const std::vector<std::string>& QueryKeys();
  std::string Query(const std::string& key);
  std::string QueryDef(const std::string& key, const std::string& def);
  // Form values: a form-encoded or multipart body's values before those of the URL query.
  std::string Form(const std::string& key);
  std::string FormDef(const std::string& key, const std::string& def);
  toolkit::Value Data(const std::string& key, const toolkit::Value& def = {}) const;
  void SetData(const std::string& key, toolkit::Value value);

  // The body read as one JSON value tree, once per request and kept for it: GetPayload, GetPayloadInto
  // and every other reader of the JSON body decode this one tree.
  const JsonBodyTree& JsonBody();
  // The one value the request carries under `name` (compared in any letter case), read once and kept:
  // from the URL query, from the top level of a JSON object body, and from the plain fields of a form
  // body (form-encoded or multipart). In each of these places the name may appear once (a JSON body
  // that spells it twice alike is seen too). A JSON null counts as carrying the name without a text;
  // any other value that is no text is refused. Whether the texts of two places name the same thing
  // is the caller's to judge (Texts): two sealed copies of one key differ as texts.
  const SingleValue& Single(const std::string& name);

  // The body's first JSON value into *target (a record, an M, a list, a Value); numbers in untyped
  // slots become 64-bit floats. Decodes the kept tree of JsonBody. The error never quotes the body.
  template <class T>
  toolkit::Error GetPayload(T* target) {
    return GetPayloadInto(toolkit::TypeOf<T>(), target);
  }
  toolkit::Error GetPayloadInto(const toolkit::TypeInfo* type, void* target);
  // The form fields (first value of each; numbers as numbers) into *target through JSON.
  template <class T>
  toolkit::Error GetForms(T* target) {
    return GetFormsInto(toolkit::TypeOf<T>(), target);
  }
  toolkit::Error GetFormsInto(const toolkit::TypeInfo* type, void* target);
  // The uploaded files and plain fields of a multipart body, by field name.
  MultipartResult GetPayloadMultipart();

  // Cookies of this request; the stored ones are added to the answer once the handler returns.
  std::optional<wefta::Cookie> Cookie(const std::string& name, const std::string& def = "");
  wefta::Cookie SetCookie(const std::string& name, const std::string& value, int64_t expiresAfterSeconds);
  std::map<std::string, wefta::Cookie> Cookies() const;

  // The framework session (shared by all applications). Reading or writing renews the session cookie.
  // A request reads its session's values from one snapshot of them (one look-up in the table), taken
  // again whenever the table was written since (by this request or any other).
  toolkit::Value Session(const std::string& key, const toolkit::Value& def = {});
  // The session's stored value itself, an empty text or list included; absent only when missing.
  toolkit::Value SessionStored(const std::string& key);
  void SetSession(const std::string& key, toolkit::Value value);
  // Every value of the session as it stands: shared with the table, only to be read, and valid until
  // the next call of a session operation of this context.
  const toolkit::M& SessionValues();
  // The request's session token (issuing one when the request has none that this server knows).
  std::string SessionToken();
  // Moves the request to a fresh framework session: a new token, sent in the session cookie, which
  // Session and SetSession follow from now on. With keepValues the new session starts with a copy of
  // the old one's values, otherwise empty; the old session keeps its values but is no longer this
  // browser's. Used at login against session fixation.
  void RenewSession(bool keepValues);
  // The client's address without its port ("[v6]:port" gives the bare v6 address): the peer of the
  // connection, never a header a client could choose; empty without a request.
  std::string PeerAddress() const;

  // Output.
  // Writes the route's value as the output kind says. With the byte output and no value, the body is the
  // texts handed over with SetBodyPieces.
  toolkit::Error Write(const toolkit::Value& v);
  // The body of a large answer as texts written one after the other, each handed on to the connection as
  // it is (neither joined nor copied): the route sets the byte output and returns nothing. Headers and
  // cookies are still set after the route returns, and a redirect or refusal still replaces the answer.
  void SetBodyPieces(std::vector<std::string> pieces);
  toolkit::Error WriteCookie();
  toolkit::Error WriteTemplate(const toolkit::Value& v);
  toolkit::Error WriteJson(const toolkit::Value& v);
  // Logs a failed write with the URL and the remote address and answers status 500 with a short
  // generic text (the details stay in the log). Returns the error unchanged; an empty error does nothing.
  toolkit::Error WriteError(const toolkit::Error& err);
  // Answers a redirect (Location and status, 307 by default); the handler then sets OutputNone.
  void Redirect(const std::string& location, int status = 307);

 private:
  const Values& FormValues();
  const std::string& CurrentSessionToken();

  std::vector<std::string> queryKeys_;
  bool queryParsed_ = false;
  Values query_;
  bool formParsed_ = false;
  Values form_;
  CookieStore cookieStore_;
  std::string sessionToken_;
  // The snapshot of the session's values (SessionValues): of this token, at this count of writes.
  toolkit::M sessionValues_ = toolkit::M::Nil();
  std::string sessionValuesToken_;
  uint64_t sessionValuesWrites_ = 0;
  mutable toolkit::M data_ = toolkit::M::Nil();
  std::optional<JsonBodyTree> json_;
  std::map<std::string, SingleValue> single_;  // by lower-case name
  std::vector<std::string> bodyPieces_;
};

}  // namespace wefta
