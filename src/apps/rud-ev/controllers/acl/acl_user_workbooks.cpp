// The user workbooks of the user management: the user metrics report, the user list and the login
// activity of the retail users' sessions.
#include "apps/rud-ev/controllers/acl/acl_user_handlers.h"
#include "apps/rud-ev/controllers/acl/retail_report_file.h"

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "apps/shared/activity_grid.h"
#include "apps/shared/activity_reads.h"
#include "apps/shared/latest_logins.h"
#include "apps/shared/report_names.h"
#include "apps/shared/role_admin.h"
#include "apps/shared/report_workbook.h"
#include "dalven/filter.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"
#include "xlsx/workbook.h"

namespace rudev::controllers {

namespace {

namespace reports = appshared::reports;
using toolkit::M;
using toolkit::Value;

constexpr const char* kWorkbookAccessID = "RBCONFIGUSER";
constexpr const char* kWorkbookRolePrefix = "RB_";

// The user metrics report of rud-ev: the family's texts with one empty bold cell on the second row and
// the run date in UTC, month first.
const appshared::ReportFamily kRetailUserMetricsFamily{"Appilcation : ", "", "Run Date : ", false, "User : ", true,
                                                       false, false, "User Metrics Report", "MDY", 2, false};

// The login-activity times: full month, 12-hour clock and its meridiem.
constexpr appshared::LongDateLayout kRetailActivityTime{true, true, true};

// Without an access-control context the result is a null connection, not a dereference of null;
// the routes pass it on to the shared reads as it is.
dalven::ConnectionPtr WorkbookConnection(const BaseController& b) { return b.AclCtx ? b.AclCtx->Connection : nullptr; }

// The text with every "RB_" taken out ("RB_X_RB_" gives "X_").
std::string WithoutRetailPrefix(const std::string& text) { return appshared::WithoutEvery(text, kWorkbookRolePrefix); }

// The texts of a stored list; what is no text is left out.
std::vector<std::string> StoredTexts(const Value& list) {
  std::vector<std::string> out;
  if (!list.IsList()) return out;
  for (const Value& v : list.Items())
    if (v.IsString()) out.push_back(v.Str());
  return out;
}

// A missing key and a value that is no text both read as "", so a row keeps its column positions
// whatever the record holds, and callers can test empty() for a default.
std::string StoredText(const M& m, const char* key) {
  const Value v = m.Get(key);
  return v.IsString() ? v.Str() : std::string();
}

// A stored login time in the server's zone (the zero time as it is).
toolkit::Time ServerDay(const Value& stored) {
  // The conversion decides the day printed: a login stored at 20:00 UTC belongs to the next day on
  // a server eight hours ahead.
  const toolkit::Time t = appshared::LoginTime(stored);
  return t.IsZero() ? t : t.Local();
}

xlsx::Style CalibriStyle(bool bold) {
  xlsx::Style s;
  s.font.name = "Calibri";
  s.font.size = 11;
  s.font.bold = bold;
  return s;
}

// The stored keys of a session a login-activity request may filter and sort by: "_id" and "id" (the
// session id) only for an administrator, as in the access reports.
std::set<std::string> ActivityFields(bool seesIDs) {
  // DownloadAllExcel uses this one set twice, to drop request fields and then to check the
  // translated conditions and sort keys, so a key added or erased here changes both steps.
  std::set<std::string> keys = reports::SessionStoredKeys();
  keys.insert("id");
  if (!seesIDs) {
    keys.erase("_id");
    keys.erase("id");
  }
  return keys;
}

// The road of a workbook route: the failure guard, the session gate, the read right of the user
// management, then the route's own work.
Value RetailWorkbookRoute(BaseController& base, wefta::WebContext& k, const std::function<Value()>& write) {
  // The gates and the route's work all run inside the failure guard. The output type is set before
  // the right is checked, so a refusal of that right goes out as JSON like any other answer. The
  // work is called before this function returns, which is why the routes may capture their context
  // by reference.
  return base.AvoidPanic([&]() -> Value {
    auto guard = base.LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = base.RequireRight(k, kWorkbookAccessID, Right::Read);
    if (!gate) return gate.Answer;
    return write();
  });
}

}  // namespace

Value AclUserHandlers::ExportXLSUserManagement(wefta::WebContext& k) {
  return RetailWorkbookRoute(*Base, k, [&]() -> Value {

    appshared::ReportWorkbook report(kRetailUserMetricsFamily);
    if (report.SheetError()) return Value(Base->ErrorResultInfo(report.SheetError().Text()));
    const dalven::ConnectionPtr conn = WorkbookConnection(*Base);
    // Only the named fields are asked for. A column that needs another stored field must have it
    // added to this list, because StoredText turns a missing field into an empty cell without an
    // error.
    auto [users, err] = reports::UsersInScope(conn, kWorkbookRolePrefix, {"id", "loginid", "groups"});
    if (err) return Value(Base->ErrorResultInfo(err.Text()));
    std::vector<std::string> logins;
    for (const M& u : users) logins.push_back(StoredText(u, "loginid"));
    // The logins of all users are fetched together before the rows are written; the loop below
    // then only looks each one up by login id.
    auto [latest, lerr] = appshared::LatestLogins(conn, logins);
    if (lerr) return Value(Base->ErrorResultInfo(lerr.Text()));
    if (toolkit::Error herr =
            report.WriteHeading("PXQ RB", toolkit::Time::Now(), Base->GetCurrentUsername(k),
                                {"UserId", "User Name", "BankId", "Profile", "Country", "Last Loggged In"}))
      return Value(Base->ErrorResultInfo(herr.Text()));
    for (const M& u : users) {
      std::string profile;
      // The groups are joined first and stripped afterwards: "RB_A" and "RB_B" become "RB_A,RB_B"
      // and then "A,B". Groups without the prefix stay in the text, so an account shared with
      // another application shows those roles too.
      for (const std::string& g : StoredTexts(u.Get("groups"))) profile += (profile.empty() ? "" : ",") + g;
      const std::string id = StoredText(u, "id");
      // The stored id fills both the UserId and the BankId column, and Country is left empty. The
      // order must match the heading written above.
      std::vector<std::string> cells{id, StoredText(u, "loginid"), id, WithoutRetailPrefix(profile), ""};
      auto found = latest.find(StoredText(u, "loginid"));
      // The sixth cell is added only when a login was found; a user without one gets a row of five
      // cells.
      if (found != latest.end()) cells.push_back(appshared::ReportDate(ServerDay(found->second), "MDY", '/'));
      if (toolkit::Error werr = report.WriteRow(cells)) return Value(Base->ErrorResultInfo(werr.Text()));
    }
    return SaveRetailReport(*Base, k, report.Book(), kRetailUserMetricsFamily.title);
  });
}

Value AclUserHandlers::GetDataXls(wefta::WebContext& k) {
  return RetailWorkbookRoute(*Base, k, [&]() -> Value {

    auto [users, err] = reports::UsersInScope(WorkbookConnection(*Base), kWorkbookRolePrefix,
                                              {"logintype", "loginid", "firstname", "lastname", "region", "country",
                                               "groups", "enable"});
    if (err) return Value(Base->ErrorResultInfo(err.Text()));
    xlsx::Workbook book;
    auto [sheet, serr] = book.AddSheet("Sheet1");
    if (serr) return Value(Base->ErrorResultInfo(serr.Text()));
    toolkit::Error werr;
    // The first failure stays in werr and makes every later call do nothing, so the single check
    // after the loop also covers the heading row.
    auto row = [&](int r, const std::vector<std::string>& cells) {
      for (size_t c = 0; c < cells.size() && !werr; ++c) werr = sheet->SetText(r, static_cast<int>(c), cells[c]);
    };
    row(0, {"Login Type", "Login ID", "First Name", "Last Name", "Region", "Country", "Roles", "Status"});
    int r = 1;
    for (const M& u : users) {
      if (werr) break;
      const Value loginType = u.Get("logintype");
      const Value region = u.Get("region");
      const std::string country = StoredText(u, "country");
      const std::vector<std::string> groups = StoredTexts(u.Get("groups"));
      const Value enable = u.Get("enable");
      // Only the number 1 gives "LDAP"; a missing type or the text "1" gives "BASIC". A missing or
      // null region becomes "GLOBAL" while a stored empty text stays empty, whereas an empty
      // country becomes "GLOBAL" as well. The role is the first stored group with its prefix kept,
      // and anything but a boolean true in "enable" reads "DISABLED".
      row(r++, {loginType.IsNumber() && loginType.Float() == 1.0 ? "LDAP" : "BASIC", StoredText(u, "loginid"),
                StoredText(u, "firstname"), StoredText(u, "lastname"),
                region.IsAbsent() || region.IsNil() ? std::string("GLOBAL") : StoredText(u, "region"),
                country.empty() ? std::string("GLOBAL") : country, groups.empty() ? std::string() : groups.front(),
                enable.Kind() == toolkit::Kind::Bool && enable.Bool() ? "ENABLED" : "DISABLED"});
    }
    if (werr) return Value(Base->ErrorResultInfo(werr.Text()));
    return SaveRetailReport(*Base, k, book, "User Management Users Report");
  });
}

Value AclUserHandlers::DownloadAllExcel(wefta::WebContext& k) {
  return RetailWorkbookRoute(*Base, k, [&]() -> Value {

    // A body that does not decode is no criteria; the limit is the one sent (0: every session).
    const Value body = k.JsonBody().Err ? Value() : k.JsonBody().Tree;
    reports::ActivityGridRequest req = reports::DecodeActivityGridRequest(body);
    req.Take = reports::GridTakeAsSent(body);
    const std::set<std::string> fields = ActivityFields(Base->IsAdministrator(k));
    // This must come before the filter and the order are built, since both are translated from the
    // request it trims. The check after them then tests the translated names against the same set.
    reports::KeepStoredFields(&req, fields);
    const dalven::Filters tree = reports::TreeFilters(req.Filter, reports::GridDialect::SessionTree);
    // A request without sort entries lists the newest sessions first.
    const std::vector<std::string> order = reports::SortKeys(req.Sort, reports::GridDialect::SessionTree, "-created");
    if (auto ferr = reports::CheckGridFields(tree, order, fields)) return Value(Base->ErrorResultInfo(ferr.Text()));

    const dalven::ConnectionPtr acl = WorkbookConnection(*Base);
    auto [users, uerr] = reports::UsersInScope(acl, kWorkbookRolePrefix, {"loginid"});
    if (uerr) return Value(Base->ErrorResultInfo(uerr.Text()));
    // The login ids of the retail users go in beside the request's own conditions, so the criteria
    // select among those users' sessions only.
    auto [where, werr] = reports::SessionActivityConditions(acl, req, reports::LoginIDsOf(users), tree);
    if (werr) return Value(Base->ErrorResultInfo(werr.Text()));
    auto [page, perr] = reports::ReadGridPage(acl, "acl_sessions", where, order, req.Skip, req.Take, false);
    if (perr) return Value(Base->ErrorResultInfo(perr.Text()));

    xlsx::Workbook book;
    auto [sheet, serr] = book.AddSheet("Sheet1");
    if (serr) return Value(Base->ErrorResultInfo(serr.Text()));
    // The style ids come from this workbook and are used for its own sheet: bold for the heading,
    // regular for the sessions.
    const xlsx::StyleId bold = book.AddStyle(CalibriStyle(true)), regular = book.AddStyle(CalibriStyle(false));
    toolkit::Error rowErr = appshared::WriteTitleRow(
        *sheet, 0, {"Login ID", "Full Name", "Region", "Country", "User Role(s)", "Last Login", "Expired Date"}, bold);
    // A value that is no time is formatted as the zero time. Unlike ServerDay, this converts the
    // zero time to the server's zone too.
    auto time = [](const Value& v) {
      return appshared::LongDateTime((v.IsTime() ? v.AsTime() : toolkit::Time()).Local(), kRetailActivityTime);
    };
    int r = 1;
    for (const M& s : page.Rows) {
      if (rowErr) break;
      const std::string region = StoredText(s, "region");
      // The heading's writer serves the data rows too, with the regular style. A session's "group"
      // is one text, from which each prefix is removed. An empty region becomes "GLOBAL", but an
      // empty country stays empty, unlike in the user list.
      rowErr = appshared::WriteTitleRow(*sheet, r++,
                                      {StoredText(s, "loginid"), StoredText(s, "fullname"),
                                       region.empty() ? std::string("GLOBAL") : region, StoredText(s, "country"),
                                       WithoutRetailPrefix(StoredText(s, "group")), time(s.Get("created")),
                                       time(s.Get("expired"))},
                                      regular);
    }
    // The workbook exists only in memory until here, so a failed row answers the error before any
    // file is made.
    if (rowErr) return Value(Base->ErrorResultInfo(rowErr.Text()));
    return SaveRetailReport(*Base, k, book, "User Login Activity");
  });
}

}  // namespace rudev::controllers
