/*
 * Gives the access administration its request parsing, its store reads and its checks on which
 * applications a caller may touch. Body fields are looked up without regard to case, and the two
 * reads return their errors beside the rows instead of throwing. The reach checks rest on the page
 * key first and on the caller's root access second. Nothing is kept between calls.
 */
#include "apps/duv-ev/controllers/acl_access_support.h"

#include <stdexcept>

#include "apps/duv-ev/controllers/base_controller.h"
#include "apps/duv-ev/controllers/session_values.h"
#include "dalven/cursor.h"
#include "dalven/query.h"
#include "toolkit/json.h"
#include "wefta/http.h"
#include "wefta/web_context.h"

namespace duvev::controllers::acladmin {

// A missing request, an empty body, malformed JSON and JSON that is not an object all give the
// same nil map, so callers cannot tell them apart. Numbers are read as numbers, not as texts.
toolkit::M PayloadMap(wefta::WebContext& k) {
  if (!k.Request || k.Request->Body.empty()) return toolkit::M::Nil();
  toolkit::JsonReadOptions opt;
  opt.numbersAsText = false;
  auto [tree, err] = toolkit::ParseJson(k.Request->Body, opt);
  if (err || !tree.IsMap()) return toolkit::M::Nil();
  return tree.AsM();
}

// An exact name beats one that differs in case. In {"ID": 1, "id": 2}, "id" finds 2, while "Id"
// finds 1, the first entry that matches.
toolkit::Value Lookup(const toolkit::M& m, const std::string& key) {
  if (m.IsNil()) return toolkit::Value();
  if (const toolkit::Value* exact = m.Find(key)) return *exact;
  for (const auto& e : m.Entries())
    if (wefta::EqualFold(e.key, key)) return e.value;
  return toolkit::Value();
}

// Separates a field that was not sent, which gives nullopt, from one of the wrong type, which
// throws. An empty text is returned as sent.
std::optional<std::string> TextOf(const toolkit::M& m, const std::string& key) {
  toolkit::Value v = Lookup(m, key);
  if (v.IsAbsent()) return std::nullopt;
  if (!v.IsString()) throw std::runtime_error("the value of \"" + key + "\" is not a text");
  return v.Str();
}

std::pair<std::vector<toolkit::M>, toolkit::Error> ReadAll(const dalven::ConnectionPtr& conn, const std::string& table,
                                                           const dalven::Filters& filters,
                                                           const std::vector<std::string>& order) {
  std::vector<toolkit::M> rows;
  if (!conn) return {rows, toolkit::Error("No connection")};
  auto q = conn->NewQuery()->From(table);
  if (!filters.empty()) q->Where(filters);
  if (!order.empty()) q->Order(order);
  auto [cur, err] = q->Cursor();
  if (err || !cur) {
    // The query is closed on this path as well as after the fetch, so no return leaves it open.
    q->Close();
    return {rows, err ? err : toolkit::Error("No cursor")};
  }
  auto ferr = cur->Fetch(&rows, 0, true);
  q->Close();
  // Rows fetched before an error are returned along with it; check the error before using them.
  return {rows, ferr};
}

std::pair<toolkit::M, toolkit::Error> ReadFirst(const dalven::ConnectionPtr& conn, const std::string& table,
                                                const dalven::Filters& filters) {
  if (!conn) return {toolkit::M::Nil(), toolkit::Error("No connection")};
  auto q = conn->NewQuery()->From(table);
  if (!filters.empty()) q->Where(filters);
  q->Take(1);
  auto [cur, err] = q->Cursor();
  if (err || !cur) {
    q->Close();
    return {toolkit::M::Nil(), err ? err : toolkit::Error("No cursor")};
  }
  toolkit::M row;
  auto ferr = cur->Fetch(&row, 1, true);
  q->Close();
  // Unlike ReadAll, a failed fetch drops whatever was read and returns a nil row.
  if (ferr) return {toolkit::M::Nil(), ferr};
  return {row, toolkit::Error()};
}

// An application is in reach if the page key opens to it or the caller's access to it has Root
// set. The body's key is consulted only when the query has none or an empty one. An empty id is
// never in reach.
bool InReach(const BaseController& b, wefta::WebContext& k, const std::string& appID) {
  if (appID.empty()) return false;
  std::optional<std::string> key = detail::QueryValue(k, "key");
  if (!key || key->empty()) key = detail::BodyKey(k);
  if (key && !key->empty() && b.Open(*key).first == appID) return true;
  toolkit::M access = b.GetCurrentAccess(k, appID);
  return !access.IsNil() && access.Get("Root").Bool();
}

// With APP_NAME "X", the entry "X" passes, "X#12" passes if "12" is in reach, and "Y#12" or "X#"
// fails the whole list. An empty list passes.
bool ApplicationsInReach(const BaseController& b, wefta::WebContext& k, const std::vector<std::string>& applications) {
  const std::string prefix = b.APP_NAME + "#";
  for (const auto& entry : applications) {
    if (entry == b.APP_NAME) continue;
    if (entry.rfind(prefix, 0) != 0 || !InReach(b, k, entry.substr(prefix.size()))) return false;
  }
  return true;
}

}  // namespace duvev::controllers::acladmin
