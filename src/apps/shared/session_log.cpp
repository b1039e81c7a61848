/*
 * Turns login activity requests into store queries, and stored sessions and audit records into log
 * rows and workbook cells. The three query functions fill a GridQuery, then pass its conditions
 * and order to CheckGridFields with the keys this viewer may use; a refused field gives back an
 * empty query with the error. The two workbook writers share the cell helpers here and stop at the
 * first failed write, so a workbook returned with an error may already hold some rows.
 */
#include "apps/shared/session_log.h"

#include <cctype>
#include <set>

#include "apps/shared/report_names.h"
#include "toolkit/json.h"

namespace appshared::reports {

using toolkit::M;
using toolkit::Value;

namespace {

// A value that is not a string gives an empty text, so a number stored under the key leaves its
// cell blank.
std::string TextOf(const M& m, const char* key) {
  Value v = m.Get(key);
  return v.IsString() ? v.Str() : std::string();
}

// A stored time in the long form; a missing one empty or the zero time, as the rules say.
std::string LongTime(const Value& v, const LongDateLayout& layout, bool local, bool emptyWithoutTime) {
  if (!v.IsTime() && emptyWithoutTime) return std::string();
  const toolkit::Time t = v.IsTime() ? v.AsTime() : toolkit::Time();
  return LongDateTime(local ? t.Local() : t.UTC(), layout);
}

// A text field of the body in any letter case; empty when missing or of another kind.
std::string BodyText(const Value& body, const char* name) {
  if (!body.IsMap()) return std::string();
  std::string wanted = name;
  // The cast to unsigned char is needed because tolower is undefined for negative values, which
  // bytes of non-ASCII text can be.
  for (auto& c : wanted) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const auto& e : body.AsM().Entries()) {
    std::string key = e.key;
    for (auto& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // A posted number is also held as a string, marked NumberText, so IsString alone would let it
    // through. A matching key of the wrong kind does not end the search; a later spelling of the
    // same name can still supply the text.
    if (key == wanted && e.value.IsString() && e.value.GetSpecial() != toolkit::Special::NumberText) return e.value.Str();
  }
  return std::string();
}

// Works on a copy of the stored keys. Both "_id" and "id" have to go for a viewer without session
// ids, or one spelling would still let them filter or sort on the id.
std::set<std::string> SessionKeysFor(bool seesIDs) {
  std::set<std::string> allowed = SessionStoredKeys();
  allowed.insert("id");
  if (!seesIDs) {
    allowed.erase("_id");
    allowed.erase("id");
  }
  return allowed;
}

// Same font and size as the default font the writers set on the book, so only the weight differs
// between header and data cells.
xlsx::Style Calibri(bool bold) {
  xlsx::Style s;
  s.font.name = "Calibri";
  s.font.size = 11;
  s.font.bold = bold;
  return s;
}

}  // namespace

std::pair<GridQuery, toolkit::Error> OlderListQuery(const ActivityGridRequest& request, bool seesIDs) {
  GridQuery out;
  if (!request.Filter.Filters.empty()) out.Where = TreeFilters(request.Filter, GridDialect::OlderPositional);
  // Without filter entries newest first; with entries and no sort the store's natural order.
  if (!request.Sort.empty())
    out.Order = SortKeys(request.Sort, GridDialect::OlderPositional, "-created");
  else if (request.Filter.Filters.empty())
    out.Order = {"-created"};
  // Runs after both parts are filled, so that sort fields are held to the same key set as filter
  // fields.
  if (auto err = CheckGridFields(out.Where, out.Order, SessionKeysFor(seesIDs))) return {GridQuery(), err};
  return {std::move(out), toolkit::Error()};
}

std::pair<GridQuery, toolkit::Error> SessionExportQuery(const ActivityGridRequest& request, bool seesIDs) {
  GridQuery out;
  out.Where = TreeFilters(request.Filter, GridDialect::SessionTree);
  // The fallback is passed whether or not there are filter entries, unlike the older list, which
  // leaves a filtered request without a sort unordered.
  out.Order = SortKeys(request.Sort, GridDialect::SessionTree, "-created");
  if (auto err = CheckGridFields(out.Where, out.Order, SessionKeysFor(seesIDs))) return {GridQuery(), err};
  return {std::move(out), toolkit::Error()};
}

std::pair<GridQuery, toolkit::Error> LogExportQuery(const ActivityGridRequest& request, bool seesIDs) {
  GridQuery out;
  out.Where = TreeFilters(request.Filter, GridDialect::UsageTree);
  out.Order = SortKeys(request.Sort, GridDialect::UsageTree, "-dateaccess");
  std::set<std::string> allowed = AuditLogStoredKeys();
  if (!seesIDs) allowed.erase("sessionid");
  if (auto err = CheckGridFields(out.Where, out.Order, allowed)) return {GridQuery(), err};
  // Added after the check because the field name is fixed here; only the compared text comes from
  // the request.
  for (const auto& module : request.Modules) out.Where.push_back(dalven::Eq("module", Value(module)));
  return {std::move(out), toolkit::Error()};
}

SessionHeader SessionHeaderOf(const Value& body) {
  SessionHeader h;
  h.id = BodyText(body, "Id");
  h.loginID = BodyText(body, "LoginId");
  h.fullName = BodyText(body, "FullName");
  h.country = BodyText(body, "Country");
  h.roles = BodyText(body, "GroupDescription");
  h.created = GridDateTime(BodyText(body, "Created"));
  h.expired = GridDateTime(BodyText(body, "Expired"));
  return h;
}

dalven::FilterPtr SessionLogCondition(const ActivityGridRequest& request) {
  const auto& f = request.Filter;
  // The emptiness test must stand before the first entry is read. Entries after the first are
  // ignored, and the caller has to expect a null condition.
  if (f.Logic != "and" || f.Filters.empty() || f.Filters[0].Operator != "eq") return nullptr;
  return dalven::Eq(f.Filters[0].Field, Value(f.Filters[0].Value));
}

M LogRow(const M& r, const std::string& idKey) {
  static const std::pair<const char*, const char*> kNames[] = {
      {"userid", "UserID"},         {"fullname", "FullName"},       {"firstname", "FirstName"},
      {"lastname", "LastName"},     {"country", "Country"},         {"countrycode", "CountryCode"},
      {"group", "Group"},           {"groupdescription", "GroupDescription"}, {"module", "Module"},
      {"do", "Do"},                 {"whatchanged", "WhatChanged"}, {"oldvalue", "OldValue"},
      {"newvalue", "NewValue"},     {"dateaccess", "DateAccess"},   {"sessionid", "SessionID"},
      {"logintime", "LoginTime"},   {"expiredtime", "ExpiredTime"}, {"sourcetype", "SourceType"},
      {"sources", "Sources"},       {"requesturi", "RequestURI"},   {"ipaddress", "IPAddress"}};
  // Holds stored spellings, not JSON names. A time field added to kNames must be added here too,
  // or it is read as text and comes out empty.
  static const std::set<std::string> kTimes{"dateaccess", "logintime", "expiredtime"};
  M out;
  Value id = r.Get("_id");
  out.Set(idKey, Value(id.GetSpecial() == toolkit::Special::ObjectId ? id.AsObjectId().Hex() : CellText(id)));
  for (const auto& [stored, name] : kNames) {
    Value v = r.Get(stored);
    if (kTimes.count(stored))
      out.Set(name, Value(v.IsTime() ? v.AsTime() : toolkit::Time()));
    else
      out.Set(name, Value(v.IsString() ? v.Str() : std::string()));
  }
  return out;
}

std::pair<AuditLogRow, toolkit::Error> AuditLogRowOf(const M& stored) {
  AuditLogRow row;
  // The id key must be "_id", the JSON name AuditLogRow gives its Id field. The row is returned
  // even when the conversion fails, so check the error before using it.
  toolkit::Error err = toolkit::MtoStruct(LogRow(stored, "_id"), &row);
  return {std::move(row), err};
}

toolkit::Error WriteSessionsWorkbook(xlsx::Workbook* book, const std::vector<M>& sessions,
                                     const SessionsWorkbookRules& rules) {
  book->SetDefaultFont("Calibri", 11);
  auto [sheet, serr] = book->AddSheet("Sheet1");
  // A null sheet without an error gets its own error text, so the caller never takes it for
  // success.
  if (serr || !sheet) return serr ? serr : toolkit::Error("The sheet could not be added");
  // Both styles are registered once per book and their ids reused for every row.
  const xlsx::StyleId bold = book->AddStyle(Calibri(true)), plain = book->AddStyle(Calibri(false));
  if (auto err = WriteTitleRow(*sheet, 0, {"Session Id", "Login Id", "Last Login", "Expired Date"}, bold)) return err;
  int row = 1;
  for (const auto& s : sessions) {
    // Presence decides, not content: a session with an empty "id" does not fall back to "_id".
    Value id = s.Has("id") ? s.Get("id") : s.Get("_id");
    if (auto err = WriteTitleRow(*sheet, row++,
                                 {CellText(id), TextOf(s, "loginid"),
                                  LongTime(s.Get("created"), rules.dateLayout, rules.localTimes, rules.emptyWithoutTime),
                                  LongTime(s.Get("expired"), rules.dateLayout, rules.localTimes, rules.emptyWithoutTime)},
                                 plain))
      return err;
  }
  return toolkit::Error();
}

toolkit::Error WriteLogWorkbook(xlsx::Workbook* book, const SessionHeader& header, const std::vector<M>& actions,
                                const LogWorkbookRules& rules) {
  book->SetDefaultFont("Calibri", 11);
  auto [sheet, serr] = book->AddSheet("Sheet1");
  if (serr || !sheet) return serr ? serr : toolkit::Error("The sheet could not be added");
  const xlsx::StyleId bold = book->AddStyle(Calibri(true)), plain = book->AddStyle(Calibri(false));
  // The last pair is the spacer between the session's block and the action table; the order of the
  // pairs is the order of the rows.
  const std::pair<const char*, std::string> rows[] = {
      {"Session Id", header.id},
      {"Login Id", header.loginID},
      {"Full Name", header.fullName},
      {"Country", header.country},
      {"User Role(s)", header.roles},
      {"Last Login", LongDateTime(header.created.UTC(), rules.dateLayout)},
      {rules.expiryLabel, LongDateTime(header.expired.UTC(), rules.dateLayout)},
      {"", ""}};
  // Rows count from 0. The eight pairs take indexes 0 to 7, the action header lands on 8 (the
  // sheet's row 9) and the first kept action on 9.
  int row = 0;
  for (const auto& [label, text] : rows) {
    if (auto err = sheet->Set(row, 0, label, bold)) return err;
    if (auto err = sheet->Set(row, 1, text, plain)) return err;
    ++row;
  }
  if (auto err = WriteTitleRow(*sheet, row++,
                               {"Action", "What Changed", "Old Value", "New Value", "Action Time", "Resource Url", "Sources"},
                               bold))
    return err;
  for (const auto& a : actions) {
    // Tested for being set first, since calling an empty std::function throws. A skipped action
    // does not advance the row, so the table has no gaps.
    if (rules.keep && !rules.keep(a)) continue;
    // Action times are printed in the server's zone, while the session's times above are in UTC,
    // so the two can differ by the zone's offset.
    if (auto err = WriteTitleRow(*sheet, row++,
                                 {ReportTitleCase(TextOf(a, "do")), TextOf(a, "whatchanged"),
                                  ReportTitleCase(TextOf(a, "oldvalue")), ReportTitleCase(TextOf(a, "newvalue")),
                                  LongTime(a.Get("dateaccess"), rules.dateLayout, true, rules.emptyWithoutTime),
                                  TextOf(a, "requesturi"), TextOf(a, "sources")},
                                 plain))
      return err;
  }
  return toolkit::Error();
}

}  // namespace appshared::reports
