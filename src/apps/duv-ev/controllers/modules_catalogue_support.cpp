/*
 * Holds the steps the catalogue routes repeat: checking for an administrator, reading the body,
 * reading single parameters from it and wrapping the answer. Refusals are returned as values,
 * while a parameter of the wrong kind is thrown, so callers of the parameter readers need a
 * handler around them.
 */
#include "apps/duv-ev/controllers/modules_catalogue_support.h"

#include <stdexcept>

#include "wefta/web_context.h"

namespace duvev::controllers::catalogue {

GateResult RequireRoot(const BaseController& b, wefta::WebContext& k, GateAnswer form) {
  GateResult r;
  toolkit::M access = b.GetCurrentAccess(k);
  // Nil is tested first, so a role that could not be read is refused. Answer is filled only on
  // refusal.
  r.Passed = !access.IsNil() && access.Get("Root").Bool();
  if (r.Passed) return r;
  if (form == GateAnswer::Result) {
    r.Answer = NokResult("Access denied");
  } else {
    r.Answer = toolkit::Value(b.ErrorResultInfo("Access denied"));
  }
  return r;
}

toolkit::M PlainBody(wefta::WebContext& k, toolkit::Error* err) {
  toolkit::M body;
  toolkit::Error e = k.GetPayload(&body);
  if (err) *err = e;
  // Without err, a caller cannot tell an unreadable body from an empty object.
  if (e || body.IsNil()) return toolkit::M();
  return body;
}

toolkit::Value OkResult(const toolkit::Value& data) {
  toolkit::Result r = *toolkit::NewResult();
  r.SetData(data);
  return toolkit::Value(r);
}

toolkit::Value NokResult(const std::string& text) {
  toolkit::Result r = *toolkit::NewResult();
  r.SetErrorTxt(text);
  return toolkit::Value(r);
}

std::optional<std::string> TextParam(const toolkit::M& body, const std::string& key) {
  if (!body.Has(key)) return std::nullopt;
  toolkit::Value v = body.Get(key);
  // An empty text is still a value: "" gives a filled optional, null gives none, and the number 5
  // throws.
  if (v.IsAbsent() || v.IsNil()) return std::nullopt;
  if (!v.IsString()) throw std::runtime_error("parameter " + key + " is of type " + v.TypeName() + ", not a text");
  return v.Str();
}

std::optional<toolkit::List> ListParam(const toolkit::M& body, const std::string& key) {
  if (!body.Has(key)) return std::nullopt;
  toolkit::Value v = body.Get(key);
  if (v.IsAbsent() || v.IsNil()) return std::nullopt;
  if (!v.IsList()) throw std::runtime_error("parameter " + key + " is of type " + v.TypeName() + ", not a list");
  return v.Items();
}

}  // namespace duvev::controllers::catalogue
