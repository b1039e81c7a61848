#include "apps/duv-ev/controllers/modules/modules_catalogue_support.h"

#include <stdexcept>

#include "dalven/filter.h"
#include "dalven/query.h"
#include "wefta/web_context.h"

namespace duvev::controllers::catalogue {

toolkit::M PlainBody(wefta::WebContext& k, toolkit::Error* err) {
  toolkit::M body;
  toolkit::Error e = k.GetPayload(&body);
  if (err) *err = e;
  if (e || body.IsNil()) return toolkit::M();
  return body;
}

std::optional<std::string> TextParam(const toolkit::M& body, const std::string& key) {
  if (!body.Has(key)) return std::nullopt;
  toolkit::Value v = body.Get(key);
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

toolkit::Value DeleteItemByID(const BaseController& b, wefta::WebContext& k, const std::string& table) {
  toolkit::M body = PlainBody(k);
  auto id = TextParam(body, "id");
  if (!id) return NokResult("Parameter ID is not defined");
  auto [conn, cerr] = b.PrepareConnection();
  if (cerr) return NokResult(b.UserMessage(cerr.Text()));
  ConnectionCloser closer(conn);
  auto q = conn->NewQuery()->From(table)->Where(dalven::Eq("_id", *id))->Delete();
  toolkit::Error err = q->Exec();
  q->Close();
  if (err) return NokResult(b.UserMessage(err.Text()));
  return OkResult();
}

}  // namespace duvev::controllers::catalogue
