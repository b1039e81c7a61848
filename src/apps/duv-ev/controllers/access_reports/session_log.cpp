// The older login activity list, the action log of one session, and the two login activity workbooks.
#include <cctype>
#include <iostream>
#include <set>

#include "apps/duv-ev/controllers/access_reports/acl_report_handlers.h"
#include "apps/duv-ev/controllers/access_reports/activity_grid.h"
#include "apps/duv-ev/controllers/access_reports/report_families.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/shared/session_handles.h"
#include "dalven/query.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"
#include "xlsx/workbook.h"

namespace duvev::controllers {

namespace {

using reports::ActivityGridRequest;
using reports::GridDialect;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

const char* kSessionLogAccess = "APPLICATIONAUDITTRAIL";

std::string LogText(const M& m, const char* key) {
  Value v = m.Get(key);
  return v.IsString() ? v.Str() : std::string();
}

// A text field of the body in any letter case; empty when missing or of another kind.
std::string BodyText(const Value& body, const char* name) {
  if (!body.IsMap()) return std::string();
  std::string wanted = name;
  for (auto& c : wanted) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const auto& e : body.AsM().Entries()) {
    std::string key = e.key;
    for (auto& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (key == wanted && e.value.IsString() && e.value.GetSpecial() != toolkit::Special::NumberText) return e.value.Str();
  }
  return std::string();
}

// An audit record under the JSON names of the audit record type.
M LogRow(const M& r) {
  static const std::pair<const char*, const char*> kNames[] = {
      {"userid", "UserID"},         {"fullname", "FullName"},       {"firstname", "FirstName"},
      {"lastname", "LastName"},     {"country", "Country"},         {"countrycode", "CountryCode"},
      {"group", "Group"},           {"groupdescription", "GroupDescription"}, {"module", "Module"},
      {"do", "Do"},                 {"whatchanged", "WhatChanged"}, {"oldvalue", "OldValue"},
      {"newvalue", "NewValue"},     {"dateaccess", "DateAccess"},   {"sessionid", "SessionID"},
      {"logintime", "LoginTime"},   {"expiredtime", "ExpiredTime"}, {"sourcetype", "SourceType"},
      {"sources", "Sources"},       {"requesturi", "RequestURI"},   {"ipaddress", "IPAddress"}};
  static const std::set<std::string> kTimes{"dateaccess", "logintime", "expiredtime"};
  M out;
  Value id = r.Get("_id");
  out.Set("Id", Value(id.GetSpecial() == toolkit::Special::ObjectId ? id.AsObjectId().Hex() : reports::CellText(id)));
  for (const auto& [stored, name] : kNames) {
    Value v = r.Get(stored);
    if (kTimes.count(stored))
      out.Set(name, Value(v.IsTime() ? v.AsTime() : toolkit::Time()));
    else
      out.Set(name, Value(v.IsString() ? v.Str() : std::string()));
  }
  return out;
}

bool LogRowKept(const M& r) {
  const std::string oldValue = LogText(r, "oldvalue"), newValue = LogText(r, "newvalue");
  if (oldValue != newValue) return true;
  return oldValue == "-" && LogText(r, "whatchanged") == "-";
}

}  // namespace

std::pair<List, toolkit::Error> AclReportHandlers::OlderScopeLogins(wefta::WebContext& k, bool) const {
  // Every duv-ev user for a duv-ev administrator; the users of the key's application for anyone else,
  // an administrator of that application included.
  std::string prefix = "SS_";
  if (!Base->IsRoot(k)) {
    const std::string key = Base->PageKey(k).value_or("");
    prefix = "SS_APP_" + (key.empty() ? std::string() : Base->Open(key).first) + "_";
  }
  auto [users, err] = UsersInScope(prefix, {"loginid"});
  List logins;
  for (const auto& u : users) logins.emplace_back(LogText(u, "loginid"));
  return {logins, err};
}

std::string AclReportHandlers::SessionOfRequest(wefta::WebContext& k, bool seesIDs, const std::string& sent) const {
  if (Base->IsRoot(k)) return sent;
  std::string id = sent;
  if (!seesIDs) {
    auto [opened, err] = appshared::OpenSessionHandle(Base->APP_NAME, sent);
    if (err || opened.empty()) return std::string();
    id = opened;
  }
  if (id.empty()) return std::string();
  auto [logins, lerr] = OlderScopeLogins(k, false);
  if (lerr) return std::string();
  dalven::ConnectionPtr acl = Base->AclCtx ? Base->AclCtx->Connection : nullptr;
  auto [session, serr] =
      ReadFirst(acl, "acl_sessions", {dalven::Eq("_id", Value(id)), dalven::InList("loginid", logins)});
  return serr ? std::string() : id;
}

Value AclReportHandlers::GetUserLoginActivityList2Old(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, kSessionLogAccess, Right::Read);
    if (!gate) return gate.Answer;

    const ActivityGridRequest req = reports::DecodeActivityGridRequest(k.JsonBody().Tree);
    const std::string key = Base->PageKey(k).value_or("");
    const bool seesIDs = SeesSessionIDs(k, key.empty() ? std::string() : Base->Open(key).first);
    auto [logins, uerr] = OlderScopeLogins(k, seesIDs);
    if (uerr) return Value(Base->ErrorResultInfo(uerr.Text()));

    dalven::Filters where;
    if (!req.Filter.Filters.empty()) where = reports::TreeFilters(req.Filter, GridDialect::OlderPositional);
    // Without filter entries newest first; with entries and no sort the store's natural order.
    std::vector<std::string> order;
    if (!req.Sort.empty())
      order = reports::SortKeys(req.Sort, GridDialect::OlderPositional, "-created");
    else if (req.Filter.Filters.empty())
      order = {"-created"};
    std::set<std::string> allowed = reports::SessionStoredKeys();
    allowed.insert("id");
    if (!seesIDs) {
      allowed.erase("_id");
      allowed.erase("id");
    }
    if (auto err = reports::CheckGridFields(where, order, allowed)) return Value(Base->ErrorResultInfo(err.Text()));
    where.push_back(dalven::InList("loginid", logins));

    dalven::ConnectionPtr acl = Base->AclCtx ? Base->AclCtx->Connection : nullptr;
    if (!acl) return Value(Base->ErrorResultInfo("No connection to the access-control database"));
    auto q = acl->NewQuery()->From("acl_sessions")->Where(where)->Skip(req.Skip)->Take(req.Take);
    if (!order.empty()) q->Order(order);
    auto [cur, cerr] = q->Cursor();
    if (cerr || !cur) {
      q->Close();
      return Value(Base->ErrorResultInfo(cerr ? cerr.Text() : "No cursor"));
    }
    std::vector<M> rows;
    toolkit::Error ferr = cur->Fetch(&rows, 0, false);
    const int64_t total = cur->Count();
    cur->Close();
    q->Close();
    if (ferr) return Value(Base->ErrorResultInfo(ferr.Text()));
    if (!seesIDs)
      if (auto err = SealSessionIDs(&rows, "_id", {"id"})) return Value(Base->ErrorResultInfo(err.Text()));
    List data;
    for (auto& r : rows) data.emplace_back(std::move(r));
    M page;
    page.Set("Data", Value(std::move(data)));
    page.Set("Total", Value(total));
    return Value(page);
  });
}

Value AclReportHandlers::GetDetailLogBasedOnSession(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, kSessionLogAccess, Right::Read);
    if (!gate) return gate.Answer;

    const auto& body = k.JsonBody();
    if (body.Err) return Value(Base->ErrorResultInfo(body.Err.Text()));
    if (!body.Tree.IsMap()) return Value(Base->ErrorResultInfo("The request body is not a JSON object"));
    const ActivityGridRequest req = reports::DecodeActivityGridRequest(body.Tree);
    const std::string key = Base->PageKey(k).value_or("");
    const bool seesIDs = SeesSessionIDs(k, key.empty() ? std::string() : Base->Open(key).first);

    dalven::Filters where;
    const bool condition = req.Filter.Logic == "and" && !req.Filter.Filters.empty() &&
                           req.Filter.Filters[0].Operator == "eq";
    const auto empty = [&]() { return Value(M{{"Data", Value(List{})}, {"Total", Value(int64_t(0))}}); };
    if (seesIDs) {
      if (condition) {
        const auto& first = req.Filter.Filters[0];
        where.push_back(dalven::Eq(first.Field, Value(first.Value)));
        if (auto err = reports::CheckGridFields(where, {}, reports::AuditLogStoredKeys()))
          return Value(Base->ErrorResultInfo(err.Text()));
      }
      // An application's administrator reads the actions of its own application's roles only.
      if (!Base->IsRoot(k)) where.push_back(dalven::Startwith("group", "SS_APP_" + Base->Open(key).first + "_"));
    } else {
      // Anyone else reads one session's actions, named by a handle of the key's application's session.
      if (!condition || req.Filter.Filters[0].Field != "sessionid") return empty();
      const std::string id = SessionOfRequest(k, false, req.Filter.Filters[0].Value);
      if (id.empty()) return empty();
      where.push_back(dalven::Eq("sessionid", Value(id)));
    }

    dalven::ConnectionPtr acl = Base->AclCtx ? Base->AclCtx->Connection : nullptr;
    if (!acl) return Value(std::string("No connection to the access-control database"));
    auto q = acl->NewQuery()->From("acl_log")->Order({"dateaccess"})->Skip(req.Skip)->Take(req.Take);
    if (!where.empty()) q->Where(where);
    auto [cur, cerr] = q->Cursor();
    if (cerr || !cur) {
      q->Close();
      return Value(Base->UserMessage(cerr ? cerr.Text() : std::string("No cursor")));
    }
    std::vector<M> rows;
    toolkit::Error ferr = cur->Fetch(&rows, 0, false);
    const int64_t total = cur->Count();
    cur->Close();
    q->Close();
    if (ferr) return Value(Base->UserMessage(ferr.Text()));
    List data;
    for (const auto& r : rows) {
      M row = LogRow(r);
      if (!seesIDs) {
        auto [handle, herr] = appshared::SealSessionHandle(Base->APP_NAME, row.GetString("SessionID"));
        if (herr) return Value(Base->UserMessage(herr.Text()));
        row.Set("SessionID", Value(handle));
      }
      data.emplace_back(row);
    }
    M page;
    page.Set("Data", Value(std::move(data)));
    page.Set("Total", Value(total));
    return Value(page);
  });
}

Value AclReportHandlers::ExportXLSUserLoginActivity(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, kSessionLogAccess, Right::Read);
    if (!gate) return gate.Answer;

    xlsx::Workbook book;
    book.SetDefaultFont("Calibri", 11);
    // A sheet that cannot be added is reported and the export goes on: the save then refuses the
    // workbook without a sheet, and that failure is answered.
    auto [sheet, serr] = book.AddSheet("Sheet1");
    if (serr) std::cout << "The sheet could not be added: " << serr.Text() << std::endl;
    ActivityGridRequest req = reports::DecodeActivityGridRequest(k.JsonBody().Tree);
    for (auto& e : req.Filter.Filters) e.Filters.clear();  // the sessions workbook takes every entry by itself
    const std::string key = Base->PageKey(k).value_or("");
    const bool seesIDs = SeesSessionIDs(k, key.empty() ? std::string() : Base->Open(key).first);
    auto [logins, uerr] = OlderScopeLogins(k, seesIDs);
    if (uerr) return Value(Base->ErrorResultInfo(uerr.Text()));

    dalven::Filters where = reports::TreeFilters(req.Filter, GridDialect::SessionTree);
    const std::vector<std::string> order = reports::SortKeys(req.Sort, GridDialect::SessionTree, "-created");
    std::set<std::string> allowed = reports::SessionStoredKeys();
    allowed.insert("id");
    if (!seesIDs) {
      allowed.erase("_id");
      allowed.erase("id");
    }
    if (auto err = reports::CheckGridFields(where, order, allowed)) return Value(Base->ErrorResultInfo(err.Text()));
    where.push_back(dalven::InList("loginid", logins));
    dalven::ConnectionPtr acl = Base->AclCtx ? Base->AclCtx->Connection : nullptr;
    auto [sessions, rerr] = ReadAll(acl, "acl_sessions", where, order);
    if (rerr) return Value(Base->ErrorResultInfo(rerr.Text()));
    if (!seesIDs)
      if (auto err = SealSessionIDs(&sessions, "_id", {"id"})) return Value(Base->ErrorResultInfo(err.Text()));

    xlsx::Style label;
    label.font.name = "Calibri";
    label.font.size = 11;
    label.font.bold = true;
    xlsx::Style value = label;
    value.font.bold = false;
    const xlsx::StyleId labelStyle = book.AddStyle(label), valueStyle = book.AddStyle(value);
    toolkit::Error werr =
        sheet ? WriteTitleRow(*sheet, 0, {"Session Id", "Login Id", "Last Login", "Expired Date"}, labelStyle)
              : toolkit::Error();
    int row = 1;
    for (const auto& s : sessions) {
      if (werr || !sheet) break;
      Value id = s.Has("id") ? s.Get("id") : s.Get("_id");
      werr = WriteTitleRow(*sheet, row++,
                           {reports::CellText(id), LogText(s, "loginid"),
                            reports::LongDateTime(s.Get("created").AsTime().UTC()),
                            reports::LongDateTime(s.Get("expired").AsTime().UTC())},
                           valueStyle);
    }
    if (werr) return Value(Base->ErrorResultInfo(werr.Text()));
    return AnswerStampedReport(k, book, "Application Audit Trail", toolkit::Time::Now().Local(),
                               "ExportXLSUserLoginActivity");
  });
}

Value AclReportHandlers::ExportXLSUserLoginActivityLog(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, kSessionLogAccess, Right::Read);
    if (!gate) return gate.Answer;

    xlsx::Workbook book;
    book.SetDefaultFont("Calibri", 11);
    // A sheet that cannot be added is reported and the export goes on: the save then refuses the
    // workbook without a sheet, and that failure is answered.
    auto [sheet, serr] = book.AddSheet("Sheet1");
    if (serr) std::cout << "The sheet could not be added: " << serr.Text() << std::endl;
    const auto& body = k.JsonBody();
    if (body.Err) return Value(Base->ErrorResultInfo(body.Err.Text()));
    if (!body.Tree.IsMap()) return Value(Base->ErrorResultInfo("The request body is not a JSON object"));
    const ActivityGridRequest req = reports::DecodeActivityGridRequest(body.Tree);
    const std::string sentID = BodyText(body.Tree, "Id");
    const std::string key = Base->PageKey(k).value_or("");
    const bool seesIDs = SeesSessionIDs(k, key.empty() ? std::string() : Base->Open(key).first);

    dalven::Filters where = reports::TreeFilters(req.Filter, GridDialect::UsageTree);
    const std::vector<std::string> order = reports::SortKeys(req.Sort, GridDialect::UsageTree, "-dateaccess");
    std::set<std::string> allowed = reports::AuditLogStoredKeys();
    if (!seesIDs) allowed.erase("sessionid");
    if (auto err = reports::CheckGridFields(where, order, allowed)) return Value(Base->ErrorResultInfo(err.Text()));
    for (const auto& module : req.Modules) where.push_back(dalven::Eq("module", Value(module)));
    // The session's actions: for anyone but an administrator only of a handle that opens to a session
    // of the key's application's users; otherwise the header block alone.
    const std::string sessionID = SessionOfRequest(k, seesIDs, sentID);
    std::vector<M> actions;
    if (seesIDs || !sessionID.empty()) {
      where.push_back(dalven::Eq("sessionid", Value(sessionID)));
      dalven::ConnectionPtr acl = Base->AclCtx ? Base->AclCtx->Connection : nullptr;
      auto [rows, rerr] = ReadAll(acl, "acl_log", where, order);
      if (rerr) return Value(Base->ErrorResultInfo(rerr.Text()));
      actions = std::move(rows);
    }

    xlsx::Style label;
    label.font.name = "Calibri";
    label.font.size = 11;
    label.font.bold = true;
    xlsx::Style value = label;
    value.font.bold = false;
    const xlsx::StyleId labelStyle = book.AddStyle(label), valueStyle = book.AddStyle(value);
    const std::pair<const char*, std::string> header[] = {
        {"Session Id", sentID},
        {"Login Id", BodyText(body.Tree, "LoginId")},
        {"Full Name", BodyText(body.Tree, "FullName")},
        {"Country", BodyText(body.Tree, "Country")},
        {"User Role(s)", BodyText(body.Tree, "GroupDescription")},
        {"Last Login", reports::LongDateTime(reports::GridDateTime(BodyText(body.Tree, "Created")))},
        {"Expiry Date", reports::LongDateTime(reports::GridDateTime(BodyText(body.Tree, "Expired")))},
        {"", ""}};
    toolkit::Error werr;
    int row = 0;
    for (const auto& [name, text] : header) {
      if (!sheet) break;
      if (!werr) werr = sheet->Set(row, 0, name, labelStyle);
      if (!werr) werr = sheet->Set(row, 1, text, valueStyle);
      ++row;
    }
    if (!werr && sheet)
      werr = WriteTitleRow(*sheet, row++,
                           {"Action", "What Changed", "Old Value", "New Value", "Action Time", "Resource Url", "Sources"},
                           labelStyle);
    for (const auto& a : actions) {
      if (werr || !sheet) break;
      if (!LogRowKept(a)) continue;
      werr = WriteTitleRow(*sheet, row++,
                           {reports::ReportTitleCase(LogText(a, "do")), LogText(a, "whatchanged"),
                            reports::ReportTitleCase(LogText(a, "oldvalue")),
                            reports::ReportTitleCase(LogText(a, "newvalue")),
                            reports::LongDateTime(a.Get("dateaccess").AsTime().Local()), LogText(a, "requesturi"),
                            LogText(a, "sources")},
                           valueStyle);
    }
    if (werr) return Value(Base->ErrorResultInfo(werr.Text()));
    return AnswerStampedReport(k, book, "Application Audit Trails Details", toolkit::Time::Now().Local(),
                               "ExportXLSUserLoginActivityLog");
  });
}

}  // namespace duvev::controllers
