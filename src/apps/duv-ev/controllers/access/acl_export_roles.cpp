// The role workbook exports: the role metrics report and the daily role report of rights per
// hosted application.
#include <algorithm>
#include <iostream>
#include <map>
#include <stdexcept>

#include "apps/duv-ev/controllers/access/acl_access_support.h"
#include "apps/duv-ev/controllers/access/acl_export_handlers.h"
#include "apps/duv-ev/controllers/base/report_names.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/shared/report_workbook.h"
#include "toolkit/object_id.h"
#include "toolkit/result.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"
#include "xlsx/workbook.h"

namespace duvev::controllers {

namespace {

using toolkit::M;
using toolkit::Value;

// The rights in their report order: the stored key and the name shown.
const std::pair<const char*, const char*> kRights[] = {{"create", "Create"}, {"read", "Read"},
                                                       {"update", "Update"}, {"delete", "Delete"},
                                                       {"owned", "Owned"},   {"curtain", "Curtain"},
                                                       {"upload", "Upload"}};
// The scopes shown: the stored key and the letter.
const std::pair<const char*, const char*> kScopes[] = {{"global", "G"}, {"region", "R"}, {"country", "C"}};

// A scope that is missing or no map counts as a right not given.
bool RightSet(const M& row, const char* scope, const char* right) {
  Value v = row.Get(scope);
  return v.IsMap() && v.AsM().Get(right).Bool();
}

// "<access id> : Create(C), Read(G,R)\n" for a row with a right in Global, Region or Country; empty
// otherwise.
std::string PermissionLine(const M& row) {
  static const appshared::PermissionScope kLetters[] = {{"global", "G"}, {"region", "R"}, {"country", "C"}};
  return appshared::PermissionLine(row, row.GetString("accessid"), kLetters);
}

// The session's user name; none when it is present and no text.
std::optional<std::string> SessionUser(wefta::WebContext& k) {
  // An absent name still allows the export and prints as empty; a value of another kind gives
  // none, and ExportXLSRoleManagemet then answers null.
  Value v = k.Session("username");
  if (v.IsAbsent() || v.IsNil()) return std::string();
  if (!v.IsString()) return std::nullopt;
  return v.Str();
}

bool AllDigits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// Builds one sheet with a row per role whose "_id" starts with "SS_", joining the role's rights
// into one cell, and leaves the saving and the answer to AnswerStampedReport. An error on the way
// returns before that call, so no file is written for a half-built book.
Value AclExportHandlers::ExportXLSRoleManagemet(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, "ROLEMANAGEMENT", Right::Read);
    if (!gate) return gate.Answer;
    auto user = SessionUser(k);
    if (!user) return Value();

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
    // Each permission line ends in a line break, so the cell must wrap to show them below one
    // another.
    body.wrap = true;
    const xlsx::StyleId titleStyle = book.AddStyle(title), bodyStyle = book.AddStyle(body);

    auto [conn, cerr] = Base->PrepareConnectionAcl();
    if (cerr) return Value(Base->ErrorResultInfo(cerr.Text()));
    ConnectionCloser closer{conn};
    auto [roles, rerr] = ReadAll(conn, "acl_groups", {dalven::Startwith("_id", "SS_")});
    if (rerr) return Value(Base->ErrorResultInfo(rerr.Text()));

    // Taken once, so the run date in the sheet and the stamp in the file name come from the same
    // moment.
    const toolkit::Time now = toolkit::Time::Now().Local();
    if (auto err = WriteTitleRow(*sheet, 0,
                                 {"Application:PXQ SS", " ", "Run Date: " + ReportDate(now, "DMY", '/'), " ",
                                  "User: " + *user},
                                 titleStyle))
      return Value(Base->ErrorResultInfo(err.Text()));
    if (auto err = WriteTitleRow(*sheet, 1, {"Role", "Role Description", "Permissions"}, bodyStyle))
      return Value(Base->ErrorResultInfo(err.Text()));

    int row = 2;
    for (const auto& role : roles) {
      auto reading = Base->ReadingRoleRights();
      auto [rights, aerr] = ReadAll(conn, "acl_accessibility", {dalven::Eq("roleid", role.Get("id"))});
      reading.unlock();
      if (aerr) return Value(Base->ErrorResultInfo(aerr.Text()));
      std::string permissions;
      for (const auto& r : rights) permissions += PermissionLine(r);
      if (auto err = WriteTitleRow(*sheet, row++, {acladmin::RemoveAll(role.GetString("_id"), "SS_"), "", permissions},
                                   bodyStyle))
        return Value(Base->ErrorResultInfo(err.Text()));
    }

    return AnswerStampedReport(k, book, "Role Metrics Report", now, "ExportXLSRoleManagemet");
  });
}

// Writes a sheet per application in which a role takes as many rows as it has rights records.
// Rights and roles are found by the application's hex id inside "roleid" and "_id", then joined in
// memory by role id. Failed reads and writes go out through the Result, and the file is saved only
// once the last sheet is complete.
Value AclExportHandlers::ExportRoleReport(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k, GateAnswer::Result);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, "ROLEMANAGEMENT", Right::Read, GateAnswer::Result);
    if (!gate) return gate.Answer;

    std::string appFilter = k.Form("AppID");
    if (AllDigits(appFilter)) appFilter.clear();  // a number is no application id: all are exported
    toolkit::ObjectId appOID;
    // A filter that is no 24-digit hex id is answered with null before a connection is opened.
    if (!appFilter.empty() && (appFilter.size() != 24 || !toolkit::ObjectId::FromHex(appFilter, &appOID)))
      return Value();

    toolkit::Result result;
    auto fail = [&](const std::string& text) {
      result.SetErrorTxt(text);
      return Value(result);
    };
    auto [app, aerr] = Base->PrepareConnection();
    if (aerr) return fail(aerr.Text());
    ConnectionCloser appCloser{app};
    auto [acl, cerr] = Base->PrepareConnectionAcl();
    if (cerr) return fail(cerr.Text());
    ConnectionCloser aclCloser{acl};

    dalven::Filters appWhere;
    if (!appFilter.empty()) appWhere.push_back(dalven::Eq("_id", Value(appOID)));
    auto [apps, rerr] = ReadAll(app, "ss_application", appWhere);
    if (rerr) return fail(rerr.Text());

    xlsx::Workbook book;
    book.SetDefaultFont("Calibri", 11);
    auto style = [&](xlsx::HAlign h, xlsx::VAlign v, bool bold) {
      xlsx::Style s;
      s.font.name = "Calibri";
      s.font.size = 11;
      s.font.bold = bold;
      s.horizontal = h;
      s.vertical = v;
      return book.AddStyle(s);
    };
    const xlsx::StyleId scopeHeader = style(xlsx::HAlign::Center, xlsx::VAlign::Center, true);
    const xlsx::StyleId rightsBody = style(xlsx::HAlign::Center, xlsx::VAlign::Top, false);
    const xlsx::StyleId roleBody = style(xlsx::HAlign::Left, xlsx::VAlign::Top, false);
    const xlsx::StyleId columnHeader = style(xlsx::HAlign::Left, xlsx::VAlign::Center, true);

    for (const auto& a : apps) {
      Value idValue = a.Get("_id");
      // The hex form is the search text for the rights and roles below, so an id of another kind
      // stops the export through the failure guard.
      if (idValue.GetSpecial() != toolkit::Special::ObjectId) throw std::runtime_error("application id is not an object id");
      const std::string hex = idValue.AsObjectId().Hex();
      // Sheet names must be unique within a workbook, while two applications may share a name.
      auto [sheet, serr] = book.AddSheet(UniqueSheetName(book, a.GetString("name")));
      if (serr) return fail(serr.Text());
      std::cout << ">>>" << a.GetString("name") << std::endl;

      // Keeps the first write error: later puts and merges are skipped while it is set, so a run
      // of writes needs one check at its end.
      toolkit::Error werr;
      auto put = [&](int r, int c, const std::string& text, xlsx::StyleId st) {
        if (!werr) werr = sheet->Set(r, c, text, st);
      };
      // Columns 0 to 5 describe the role and its access item; then come three blocks of seven
      // rights: 6 to 12 Global, 13 to 19 Region, 20 to 26 Country.
      put(0, 6, "Global", scopeHeader);
      put(0, 13, "Region", scopeHeader);
      put(0, 20, "Country", scopeHeader);
      for (int first : {6, 13, 20})
        if (!werr) werr = sheet->Merge(xlsx::Range::Make(0, first, 0, first + 6));
      if (!werr) werr = sheet->SetStyle(xlsx::Range::Make(0, 6, 0, 26), scopeHeader);
      const char* labels[] = {"Role ID", "Role", "Landing Page", "Is Initiative Owner", "Is Admin", "Access"};
      for (int c = 0; c < 6; ++c) {
        put(0, c, labels[c], columnHeader);
        if (!werr) werr = sheet->Merge(xlsx::Range::Make(0, c, 1, c));
      }
      // The block and the right give the column: Region is block 1 and Update is right 2, so 6 + 7
      // + 2 = 15.
      for (int block = 0; block < 3; ++block)
        for (int i = 0; i < 7; ++i) put(1, 6 + block * 7 + i, kRights[i].second, xlsx::kDefaultStyle);
      if (!werr) werr = sheet->SetStyle(xlsx::Range::Make(0, 0, 1, 5), columnHeader);
      if (werr) return fail(werr.Text());

      auto reading = Base->ReadingRoleRights();
      auto [rights, xerr] = ReadAll(acl, "acl_accessibility", {dalven::Contains("roleid", hex)});
      reading.unlock();
      if (xerr) return fail(xerr.Text());
      // The maps sort by key, so this list keeps the roles in the order in which the read returned
      // them.
      std::vector<std::string> order;
      std::map<std::string, std::vector<M>> byRole;
      std::map<std::string, std::string> landing;
      for (const auto& r : rights) {
        std::string role = r.GetString("roleid");
        auto [it, added] = byRole.try_emplace(role);
        if (added) order.push_back(role);
        it->second.push_back(r);
        // If several rows are flagged, the last one read gives the title.
        if (r.Get("islandingpage").Bool()) landing[role] = acladmin::RemoveAll(r.GetString("title"), "-- ");
      }
      auto [groups, gerr] = ReadAll(acl, "acl_groups", {dalven::Contains("_id", hex)});
      if (gerr) return fail(gerr.Text());
      std::map<std::string, M> groupByID;
      for (const auto& g : groups) groupByID.emplace(g.GetString("_id"), g);

      int row = 2;
      size_t wA = 0, wB = 0, wC = 0, wF = 0;
      for (const auto& role : order) {
        auto g = groupByID.find(role);
        // Rights whose role has no group record are left out of the sheet.
        if (g == groupByID.end()) continue;
        const M& group = g->second;
        std::string idx;
        size_t at = role.find(hex);
        // Takes what follows the application id and one separator: with the id "ab", "SS_ab_7"
        // gives "7". The length test keeps the start of substr within the text; a role id that
        // ends with the application id leaves idx empty.
        if (at != std::string::npos && at + hex.size() < role.size()) idx = role.substr(at + hex.size() + 1);
        auto l = landing.find(role);
        std::string landingText = l == landing.end() ? std::string("Not Yet Set") : l->second;
        const int first = row;
        for (const auto& r : byRole[role]) {
          put(row, 0, idx, roleBody);
          put(row, 1, group.GetString("title"), roleBody);
          put(row, 2, landingText, roleBody);
          put(row, 3, group.Get("ispartofinitiativeowner").Bool() ? "Yes" : "No", roleBody);
          put(row, 4, group.Get("ispartofadmin").Bool() ? "Yes" : "No", roleBody);
          put(row, 5, r.GetString("title"), xlsx::kDefaultStyle);
          // kScopes and kRights stand in the order of the header blocks; a change in one place
          // must be made in the other, or marks land under the wrong heading.
          for (int block = 0; block < 3; ++block)
            for (int i = 0; i < 7; ++i)
              put(row, 6 + block * 7 + i, RightSet(r, kScopes[block].first, kRights[i].first) ? "V" : "", rightsBody);
          wF = std::max(wF, TextLength(r.GetString("title")));
          ++row;
        }
        // A role with three rights starting at row 2 ends at row 4, and its first five columns
        // merge over rows 2 to 4. The access title in column 5 belongs to the single row and is
        // not merged; a role with one row is only styled. A role in the order list has at least
        // one row, so last is never before first.
        const int last = row - 1;
        for (int c = 0; c < 5; ++c) {
          if (!werr && last > first) werr = sheet->Merge(xlsx::Range::Make(first, c, last, c));
          if (!werr) werr = sheet->SetStyle(xlsx::Range::Make(first, c, last, c), roleBody);
        }
        wA = std::max(wA, TextLength(idx));
        wB = std::max(wB, TextLength(group.GetString("title")));
        wC = std::max(wC, TextLength(landingText));
        // Must come before the widths: the next line assigns werr without testing it and would
        // overwrite an earlier write error.
        if (werr) return fail(werr.Text());
        // The maxima run over the whole sheet, so the widths can only grow from role to role, and
        // an empty column is not given a width of zero.
        if (wA) werr = sheet->SetColumnWidth(0, 0, static_cast<double>(wA));
        if (!werr && wB) werr = sheet->SetColumnWidth(1, 1, static_cast<double>(wB));
        if (!werr && wC) werr = sheet->SetColumnWidth(2, 2, static_cast<double>(wC));
        if (!werr) werr = sheet->SetColumnWidth(3, 3, 20);
        if (!werr && wF) werr = sheet->SetColumnWidth(5, 5, static_cast<double>(wF));
        if (werr) return fail(werr.Text());
      }
      // Without a role row the range would run from row 2 back to row 1.
      if (row > 2) {
        if (auto err = sheet->SetStyle(xlsx::Range::Make(2, 6, row - 1, 26), rightsBody)) return fail(err.Text());
      }
    }
    // An application filter that matches nothing ends here too, since the loop adds no sheet.
    if (book.SheetCount() == 0) return fail("There is no application to report");

    // The clock is read here, so a run past midnight carries the date on which it ended.
    const std::string name = "Report_Role_" + ReportDate(toolkit::Time::Now().Local(), "YMD", '_') + ".xlsx";
    if (auto err = SaveReportReplacing(book, Base->DownloadPath, name, Base->GetCurrentUsername(k)))
      return fail(err.Text());
    result.SetData(Value("Success"));
    return Value(result);
  });
}

}  // namespace duvev::controllers
