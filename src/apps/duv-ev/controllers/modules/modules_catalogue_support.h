// What the routes of the two global catalogues (module registry, general configuration) share: the
// plain reading of a JSON body, the Result envelopes, the strict reading of a body parameter, and the
// reading and removal of one item by its id (their writes pass BaseController::RequireRoot).
// Stateless; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/base/base_controller.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/result.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace duvev::controllers::catalogue {

// The body's JSON object as a plain map (keys exactly as sent). What cannot be read gives an empty map
// and, through `err`, the decoder's error.
toolkit::M PlainBody(wefta::WebContext& k, toolkit::Error* err = nullptr);

// Result envelopes: "OK" with the data; "NOK" with the text.
using duvev::controllers::NokResult;
using duvev::controllers::OkResult;

// The text under the key: nothing when the key is missing or null, the text when it is one; any other
// kind throws, so that the failure guard ends the request.
std::optional<std::string> TextParam(const toolkit::M& body, const std::string& key);

// The list under the key: nothing when the key is missing or null, the list when it is one; any other
// kind throws.
std::optional<toolkit::List> ListParam(const toolkit::M& body, const std::string& key);

// The item of the collection whose "_id" is the body's "id", read as a Model: "OK" with the item (no
// data when there is none); "NOK" with the body's decoding error, "Parameter ID is not defined." without
// an id, or the store's error.
template <class Model>
toolkit::Value ItemByID(const BaseController& b, wefta::WebContext& k, const std::string& table) {
  toolkit::Error derr;
  toolkit::M body = PlainBody(k, &derr);
  if (derr) return NokResult(derr.Text());
  auto id = TextParam(body, "id");
  if (!id) return NokResult("Parameter ID is not defined.");
  auto [conn, cerr] = b.PrepareConnection();
  if (cerr) return NokResult(cerr.Text());
  ConnectionCloser closer(conn);
  std::vector<Model> rows;
  toolkit::Error err = ReadAll(conn->NewQuery()->From(table)->Where(dalven::Eq("_id", *id)), &rows);
  if (err) return NokResult(err.Text());
  return OkResult(rows.empty() ? toolkit::Value() : toolkit::Value(rows.front()));
}

// Removes the items of the collection whose "_id" is the body's "id": "OK"; "NOK" with
// "Parameter ID is not defined" without an id, or the store's error.
toolkit::Value DeleteItemByID(const BaseController& b, wefta::WebContext& k, const std::string& table);

}  // namespace duvev::controllers::catalogue
