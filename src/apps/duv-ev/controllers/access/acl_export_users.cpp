// The user workbook exports: the user metrics report with the latest logins, and the user list of the
// user page.
#include <iostream>
#include <map>
#include <set>
#include <stdexcept>

#include "apps/duv-ev/controllers/access/acl_access_support.h"
#include "apps/duv-ev/controllers/access/acl_export_handlers.h"
#include "apps/duv-ev/controllers/base/report_names.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/shared/latest_logins.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"
#include "xlsx/workbook.h"

namespace duvev::controllers {

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

using appshared::LatestLogins;
using appshared::LoginTime;

// The groups of a user document as texts; throws when they are no list of texts.
std::vector<std::string> GroupTexts(const Value& v) {
  // An absent or null field gives an empty list, so a user without groups still gets a row, with
  // an empty profile. Any other value that is not a list throws.
  std::vector<std::string> out;
  if (v.IsAbsent() || v.IsNil()) return out;
  if (!v.IsList()) throw std::runtime_error("groups is not a list but " + v.TypeName());
  for (const auto& g : v.Items()) {
    // A single entry that is no text ends the whole export, as the throw leaves the row loop and
    // goes up to AvoidPanic.
    if (!g.IsString()) throw std::runtime_error("a group is not a text but " + g.TypeName());
    out.push_back(g.Str());
  }
  return out;
}

// Lenient where GroupTexts is strict: a missing, null or non-text value becomes an empty cell
// instead of an exception.
std::string TextOf(const Value& v) {
  if (v.IsString()) return v.Str();
  return std::string();
}

}  // namespace

Value AclExportHandlers::ExportXLSUserManagement(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    // The answer is JSON because it carries only the name of the saved report, not the workbook
    // itself.
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, "USERMANAGEMENT", Right::Read);
    if (!gate) return gate.Answer;

    xlsx::Workbook book;
    book.SetDefaultFont("Calibri", 11);
    auto [sheet, serr] = book.AddSheet("Sheet1");
    if (serr) return Value(Base->ErrorResultInfo(serr.Text()));
    xlsx::Style title;
    title.font.name = "Calibri";
    title.font.size = 11;
    title.font.bold = true;
    xlsx::Style body;
    body.font.name = "Calibri";
    body.font.size = 11;
    const xlsx::StyleId titleStyle = book.AddStyle(title), bodyStyle = book.AddStyle(body);

    // This connection belongs to the shared data context, so it is used here without being closed.
    dalven::ConnectionPtr acl = Base->AclCtx ? Base->AclCtx->Connection : nullptr;
    if (!acl) return Value(Base->ErrorResultInfo("No connection to the access-control database"));
    // The filter picks the users, not their groups: the profile cell below lists every group of a
    // chosen user, whatever its prefix.
    auto [users, err] = ReadAll(acl, "acl_users", {dalven::Startwith("groups", "SS_")});
    if (err) return Value(Base->ErrorResultInfo(err.Text()));

    // The login ids are gathered first so that one LatestLogins call serves all users. Users whose
    // loginid is no text are left out here and skipped again by the same test in the row loop.
    std::vector<std::string> logins;
    for (const auto& u : users)
      if (u.Get("loginid").IsString()) logins.push_back(u.Get("loginid").Str());
    auto [latest, lerr] = LatestLogins(acl, logins);
    if (lerr) return Value(Base->ErrorResultInfo(lerr.Text()));

    // The run date is the UTC day, while the stamp given to AnswerStampedReport is local time, so
    // the two can show different days around midnight.
    const toolkit::Time now = toolkit::Time::NowUTC();
    // The empty texts are spacers that put the three captions in columns 0, 2 and 4.
    toolkit::Error werr = WriteTitleRow(*sheet, 0,
                                        {"Appilcation : PXQ CB", "", "Run Date : " + ReportDate(now, "MDY", '/'), "",
                                         "User : " + Base->GetCurrentUsername(k)},
                                        titleStyle);
    // From here on a write runs only while werr is empty, so the first failure is the one
    // reported.
    if (!werr) werr = WriteTitleRow(*sheet, 1, {""}, titleStyle);
    if (!werr)
      werr = WriteTitleRow(*sheet, 2, {"UserId", "User Name", "BankId", "Profile", "Country", "Last Loggged In"},
                           titleStyle);
    // Rows 0 to 2 hold the captions, the blank line and the headings, so the first user goes to
    // row 3.
    int row = 3;
    for (const auto& u : users) {
      if (werr) break;
      std::string profile;
      // The ids are joined first and the prefix is then removed from the joined text: "SS_A" and
      // "SS_B" become "SS_A,SS_B" and end as "A,B".
      for (const auto& g : GroupTexts(u.Get("groups"))) {
        if (!profile.empty()) profile += ",";
        profile += g;
      }
      // The order must follow the headings of row 2: the id fills both UserId and BankId, and
      // Country stays empty.
      std::vector<std::string> cells{TextOf(u.Get("id")), TextOf(u.Get("loginid")), TextOf(u.Get("id")),
                                     acladmin::RemoveAll(profile, "SS_"), ""};
      Value login = u.Get("loginid");
      // Without a known login the row ends after five cells and the last column stays blank.
      if (login.IsString()) {
        auto it = latest.find(login.Str());
        if (it != latest.end()) cells.push_back(ReportDate(LoginTime(it->second), "MDY", '/'));
      }
      werr = WriteTitleRow(*sheet, row++, cells, bodyStyle);
    }
    if (werr) return Value(Base->ErrorResultInfo(werr.Text()));

    return AnswerStampedReport(k, book, "User Metrics Report", toolkit::Time::Now().Local(), "ExportXLSUserManagement");
  });
}

Value AclExportHandlers::GetDataXls(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, "USERMANAGEMENT", Right::Read);
    if (!gate) return gate.Answer;

    M body;
    // A body that can't be read counts as an empty one, so such a request still exports, with the
    // default columns.
    if (k.GetPayload(&body) || body.IsNil()) body = M();
    std::string key = Base->PageKey(k).value_or("");
    bool withRegion = true;
    Value region = body.Get("Region");
    // Absent or null keeps the Region column and false drops it. Any other type, even the text
    // "false", throws.
    if (!region.IsAbsent() && !region.IsNil()) {
      if (region.Kind() != toolkit::Kind::Bool)
        throw std::runtime_error("Region is not a boolean but " + region.TypeName());
      withRegion = region.Bool();
    }

    // The first argument tells the filter whether a page key was sent; Open runs even for an empty
    // key.
    auto [rows, err] = UserListRows(UserFilter(!key.empty(), Base->Open(key).first), false);
    if (err) return Value(Base->ErrorResultInfo(err.Text()));

    xlsx::Workbook book;
    book.SetDefaultFont("Calibri", 11);
    auto [sheet, serr] = book.AddSheet("Sheet1");
    if (serr) return Value(Base->ErrorResultInfo(serr.Text()));

    // Headings with their column widths. The order must match the cells built for each user below.
    std::vector<std::pair<std::string, double>> columns{{"Login Type", 15}, {"Login ID", 25}, {"First Name", 25},
                                                        {"Last Name", 25},  {"Roles", 25}};
    if (withRegion) columns.emplace_back("Region", 15);
    columns.emplace_back("Country", 15);
    columns.emplace_back("Status", 15);
    toolkit::Error werr;
    for (size_t c = 0; c < columns.size() && !werr; ++c) {
      werr = sheet->SetText(0, static_cast<int>(c), columns[c].first);
      if (!werr) werr = sheet->SetColumnWidth(static_cast<int>(c), static_cast<int>(c), columns[c].second);
    }

    int r = 1;
    for (const auto& u : rows) {
      if (werr) break;
      // A missing enable throws as well, so one such user document ends the export before anything
      // is saved.
      Value enable = u.Get("enable");
      if (enable.Kind() != toolkit::Kind::Bool) throw std::runtime_error("enable is not a boolean");
      Value regionValue = u.Get("region");
      // Absent, null and empty all show as GLOBAL; a value of another type throws. The country
      // below follows the same rule.
      std::string regionText = "GLOBAL";
      if (!regionValue.IsAbsent() && !regionValue.IsNil()) {
        if (!regionValue.IsString()) throw std::runtime_error("region is not a text");
        if (!regionValue.Str().empty()) regionText = regionValue.Str();
      }
      Value countryValue = u.Get("country");
      std::string countryText = "GLOBAL";
      if (!countryValue.IsAbsent() && !countryValue.IsNil()) {
        if (!countryValue.IsString()) throw std::runtime_error("country is not a text");
        if (!countryValue.Str().empty()) countryText = countryValue.Str();
      }
      // Here each group must be a document with a title, unlike the plain ids that GroupTexts
      // reads. Titles "Admin" and "Viewer" give "Admin, Viewer"; a group whose title is no text
      // adds an empty entry.
      Value groups = u.Get("groups");
      std::string roles;
      if (!groups.IsList()) throw std::runtime_error("groups is not a list");
      for (const auto& g : groups.Items()) {
        if (!g.IsMap()) throw std::runtime_error("a group is not a document");
        if (!roles.empty()) roles += ", ";
        roles += TextOf(g.AsM().Get("title"));
      }
      // Only the number 1 gives LDAP; a missing value, a text or any other number gives BASIC.
      Value loginType = u.Get("logintype");
      std::vector<std::string> cells{loginType.IsNumber() && loginType.Float() == 1.0 ? "LDAP" : "BASIC",
                                     TextOf(u.Get("loginid")), TextOf(u.Get("firstname")), TextOf(u.Get("lastname")),
                                     roles};
      // This must use the same flag as the headings. Without the region, Country moves from column
      // 6 to 5 and Status from 7 to 6, in both places.
      if (withRegion) cells.push_back(regionText);
      cells.push_back(countryText);
      cells.push_back(enable.Bool() ? "ENABLED" : "DISABLED");
      for (size_t c = 0; c < cells.size() && !werr; ++c) werr = sheet->SetText(r, static_cast<int>(c), cells[c]);
      ++r;
    }
    if (werr) return Value(Base->ErrorResultInfo(werr.Text()));

    return AnswerStampedReport(k, book, "User Management Users Report", toolkit::Time::Now().Local(), "GetDataXls");
  });
}

// Shared end of both exports: saves the finished workbook and answers with its name. The callers
// check their write errors first, so a half-filled workbook is not saved. The route serves only
// the log line.
Value AclExportHandlers::AnswerStampedReport(wefta::WebContext& k, const xlsx::Workbook& book, const std::string& title,
                                             const toolkit::Time& stamp, const char* route) const {
  // The name sent to the client is the one the save returns, not the one proposed by
  // StampedReportName.
  auto [name, err] =
      SaveReportExclusive(book, Base->DownloadPath, StampedReportName(title, stamp), Base->GetCurrentUsername(k));
  if (err) {
    std::cout << route << ": " << err.Text() << std::endl;
    return Value(Base->ErrorResultInfo(err.Text()));
  }
  return Value(Base->SetResultInfo(false, "", Value(name)));
}

}  // namespace duvev::controllers
