// The usage workbook over 100,000 audit records, the user metrics report over 5,000 users with 100,000
// audit records, the audit-trail report over 100,000 changes and the role metrics report over 200 roles
// with 60 rights rows each, and the sessions workbook over 100,000 sessions of 5,000 users: each whole route (session check, rights gate, reads, workbook, save, JSON over
// loopback HTTP) next to a baseline that reads the same records once through the data layer and writes
// the same cells with the workbook layer directly, as two ratios.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/access_reports/report_families.h"
#include "apps/shared/report_names.h"
#include "common/ratio.h"
#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "duvev_controllers/fixture.h"
#include "duvev_controllers/server_access.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "xlsx/workbook.h"

namespace {

using duvev_controllers_test::InsertDocuments;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

constexpr int kUsers = 5000;
// Used for the audit log, the changes and the sessions alike, which gives each of the 5,000 users
// 20 of each. All three are inserted in batches of 10,000, so the number has to stay a multiple of
// that.
constexpr int kRecords = 100000;
constexpr int kRoles = 200;
constexpr int kRightsRows = 60;

using Server = duvev_controllers_test::ServerAccess;

Server::Browser gBrowser;
std::string gKey;
// Group of the seeded users, log records and changes. Its SS_APP_ prefix with the application id
// is what the baselines' Startwith filters select on.
const std::string kGroup = "SS_APP_" + duvev_controllers_test::kAppA + "_B94VIEW";

// Declared ahead because Seed already reads the groups back through it.
std::vector<M> Read(const std::string& table, const dalven::Filters& where, const std::vector<std::string>& order);

void Seed() {
  Server::SetUpTestSuite();
  List users;
  for (int i = 0; i < kUsers; ++i)
    users.emplace_back(M{{"_id", "b94-" + std::to_string(i)}, {"loginid", "b94_" + std::to_string(i)},
                         {"firstname", "F" + std::to_string(i)}, {"lastname", "L" + std::to_string(i % 97)},
                         {"country", "NL"}, {"enable", true}, {"groups", Value(List{Value(kGroup)})}});
  InsertDocuments(Server::acl_, "acl_users", users);
  // The group needs its own record with a title, because the user metrics baseline turns a user's
  // group id into the title through acl_groups.
  InsertDocuments(Server::acl_, "acl_groups", List{Value(M{{"_id", kGroup}, {"id", kGroup}, {"title", "Viewer"}})});
  const toolkit::Time start = toolkit::Time::Date(2024, 1, 1);
  for (int batch = 0; batch < kRecords; batch += 10000) {
    List records;
    for (int i = batch; i < batch + 10000; ++i) {
      // Records lie one second apart, so 100,000 of them span under 28 hours from 1 January 2024.
      // Distinct times also give the descending sorts an unambiguous order.
      toolkit::Time at = start.Add(toolkit::Duration{int64_t(i) * toolkit::Duration::Second});
      // The userid repeats the loginid form of the seeded users, for example record 5,003 belongs
      // to b94_3. The metrics baseline joins on this text.
      records.emplace_back(M{{"_id", "b94-l-" + std::to_string(i)}, {"userid", "b94_" + std::to_string(i % kUsers)},
                             {"fullname", "User " + std::to_string(i % kUsers)}, {"country", "NL"}, {"group", kGroup},
                             {"groupdescription", "Viewer"}, {"module", "Reports"}, {"do", "Save Thing"},
                             {"whatchanged", "Name"}, {"oldvalue", "a" + std::to_string(i)}, {"newvalue", "b"},
                             {"dateaccess", Value(at)}, {"logintime", Value(at)}, {"expiredtime", Value(at)},
                             {"sessionid", "s"}, {"requesturi", "/duv-ev/page"}, {"sources", "web"}});
    }
    InsertDocuments(Server::acl_, "acl_log", records);
  }
  const std::string rolePrefix = "SS_APP_" + duvev_controllers_test::kAppA + "_B95R";
  for (int batch = 0; batch < kRecords; batch += 10000) {
    List changes;
    for (int i = batch; i < batch + 10000; ++i)
      changes.emplace_back(M{{"_id", "b95-c-" + std::to_string(i)}, {"userid", "b94_" + std::to_string(i % kUsers)},
                             {"group", kGroup}, {"actiontime", Value(start.Add(toolkit::Duration{int64_t(i) * toolkit::Duration::Second}))},
                             {"typeofchange", "Update"}, {"useridchanged", "u" + std::to_string(i)},
                             {"fieldchanged", "Name"}, {"oldvalue", "a" + std::to_string(i)}, {"newvalue", "b"}});
    InsertDocuments(Server::acl_, "acl_useraudittrail", changes);
  }
  List roles, rows;
  // One shared set of rights: create, read and upload are on, the rest off. It is stored under
  // global, region and segment, while country and productassignment stay empty, so each row
  // produces text for some scopes and skips others.
  M on{{"create", true}, {"read", true}, {"update", false}, {"delete", false}, {"owned", false}, {"curtain", false},
       {"upload", true}};
  for (int r = 0; r < kRoles; ++r) {
    // Adding 1000 keeps the number at four digits, from 1000 to 1199, so sorting the ids as text
    // gives the same order as sorting them by number.
    const std::string id = rolePrefix + std::to_string(1000 + r);
    roles.emplace_back(M{{"_id", id}, {"id", id}, {"title", "Role " + std::to_string(r)}, {"enable", true},
                         {"ispartofadmin", false}, {"ispartofinitiativeowner", r % 2 == 0}});
    for (int a = 0; a < kRightsRows; ++a)
      rows.emplace_back(M{{"_id", id + "-" + std::to_string(a)}, {"roleid", id}, {"title", "-- Menu " + std::to_string(a)},
                          {"islandingpage", a == 7}, {"global", Value(on)}, {"region", Value(on)}, {"country", Value(M())},
                          {"segment", Value(on)}, {"productassignment", Value(M())}});
  }
  // Roles go in before the loop below reads the groups back, so that loop sees the fixture's
  // roles, the viewer group and these 200 together.
  InsertDocuments(Server::acl_, "acl_groups", roles);
  // The fixture's own roles get the flags the role administration stores with every role.
  for (auto g : Read("acl_groups", {}, {})) {
    // Only a flag that is absent or not a boolean is set to false. A flag already stored as true
    // or false keeps its value, so the 200 seeded roles pass through unchanged.
    for (const char* flag : {"ispartofadmin", "ispartofinitiativeowner", "enable"})
      if (g.Get(flag).Kind() != toolkit::Kind::Bool) g.Set(flag, false);
    auto q = Server::acl_->NewQuery()->From("acl_groups")->Save();
    q->Exec(M{{"data", Value(g)}});
    q->Close();
  }
  // 200 roles with 60 rows each make 12,000 rights rows, linked to their role by roleid.
  InsertDocuments(Server::acl_, "acl_accessibility", rows);
  for (int batch = 0; batch < kRecords; batch += 10000) {
    List sessions;
    for (int i = batch; i < batch + 10000; ++i) {
      toolkit::Time created = start.Add(toolkit::Duration{int64_t(i) * toolkit::Duration::Second});
      // Each session expires one hour after it was created, so the two date columns of the
      // sessions workbook differ in every row.
      sessions.emplace_back(M{{"_id", "b96-s-" + std::to_string(i)}, {"loginid", "b94_" + std::to_string(i % kUsers)},
                              {"country", "NL"}, {"created", Value(created)},
                              {"expired", Value(created.Add(toolkit::Duration{toolkit::Duration::Hour}))}});
    }
    InsertDocuments(Server::acl_, "acl_sessions", sessions);
  }
  std::string link = Server::base_->EncodeURL(duvev_controllers_test::kAppA, "/acl/default");
  // The key runs from behind "key=" to the end of the link. The routes receive it either in the
  // URL or as Key in the body.
  gKey = link.substr(link.find("key=") + 4);
  gBrowser = Server::Login("dora");
}

// Removes the workbook a route has just written, so repeated runs do not pile up files. It is
// called inside the timed loop, and the baselines likewise remove their own file there, so both
// sides of a ratio carry that cost.
void Drop(const std::string& answer, benchmark::State& state) {
  auto start = answer.find("\"Data\":\"");
  if (start == std::string::npos) {
    state.SkipWithError("no file");
    return;
  }
  // The searched text "Data":" is 8 characters long, so start now points at the first character of
  // the file name, which ends at the next quote.
  start += 8;
  std::filesystem::remove(Server::base_->DownloadPath + "/" + answer.substr(start, answer.find('"', start) - start));
}

// Loads a whole query result into memory. An empty filter or order is left off the query, so
// passing {} for both reads the full table in no requested order. A failure throws, and no caller
// here catches it, so a broken read ends the program instead of giving a short timing.
std::vector<M> Read(const std::string& table, const dalven::Filters& where, const std::vector<std::string>& order) {
  std::vector<M> rows;
  auto q = Server::acl_->NewQuery()->From(table);
  if (!where.empty()) q->Where(where);
  if (!order.empty()) q->Order(order);
  auto [cur, err] = q->Cursor();
  if (err || !cur || cur->Fetch(&rows, 0, true)) throw std::runtime_error("read failed");
  // Closed only after Fetch has filled the rows, which are then returned on their own.
  q->Close();
  return rows;
}

// Gives an empty string when the value is not a string, so the baselines can write a cell for
// every record without testing the field first.
std::string Text(const M& m, const char* key) {
  Value v = m.Get(key);
  return v.IsString() ? v.Str() : std::string();
}

void BM_UsageWorkbookRoute(benchmark::State& state) {
  for (auto _ : state) {
    auto a = Server::Post(gBrowser, "/duv-ev/acl/getappusagedetailsxls?key=" + gKey, "{}");
    // The answer has to name an .xlsx file as well as carry status 200, so an error reported in
    // the body does not count as a run.
    if (a.status != 200 || a.body.find(".xlsx") == std::string::npos) state.SkipWithError("the workbook failed");
    Drop(a.body, state);
  }
}
BENCHMARK(BM_UsageWorkbookRoute)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_UsageWorkbookBaseline(benchmark::State& state) {
  const std::string path = Server::base_->DownloadPath + "/baseline-usage.xlsx";
  for (auto _ : state) {
    // The read is inside the loop, so the baseline pays for fetching the records each time, as the
    // route must. The minus sign sorts the newest first.
    auto rows = Read("acl_log", {dalven::Startwith("group", "SS_APP_" + duvev_controllers_test::kAppA + "_")},
                     {"-dateaccess"});
    xlsx::Workbook book;
    book.SetDefaultFont("Calibri", 11);
    auto [sheet, serr] = book.AddSheet("Sheet1");
    xlsx::Style bold;
    bold.font.name = "Calibri";
    bold.font.size = 11;
    bold.font.bold = true;
    // Copying the bold style and clearing one flag keeps font name and size the same in both.
    xlsx::Style plain = bold;
    plain.font.bold = false;
    // Styles are registered once per workbook, and every cell then refers to them by id.
    const auto b = book.AddStyle(bold), p = book.AddStyle(plain);
    const char* titles[] = {"Login ID", "Full Name", "Country", "User Role(s)", "Action", "What Changed",
                            "Old Value", "New Value", "Action Time", "Resource Url", "Sources"};
    for (int c = 0; c < 11; ++c) sheet->Set(0, c, titles[c], b);
    int r = 1;
    for (const auto& m : rows) {
      int c = 0;
      // The order of the keys has to follow the titles above: these eight fill columns 0 to 7,
      // then the action time, the URL and the sources take 8, 9 and 10.
      for (const char* key : {"userid", "fullname", "country", "groupdescription", "do", "whatchanged", "oldvalue",
                              "newvalue"})
        sheet->Set(r, c++, Text(m, key), p);
      // Uses the report code's own date formatter, so the cell text does not come from a second
      // implementation. The time is turned to UTC first.
      sheet->Set(r, c++, duvev::controllers::reports::LongDateTime(m.Get("dateaccess").AsTime().UTC()), p);
      sheet->Set(r, c++, Text(m, "requesturi"), p);
      sheet->Set(r, c++, Text(m, "sources"), p);
      ++r;
    }
    if (serr || book.Save(path)) state.SkipWithError("the baseline failed");
    std::filesystem::remove(path);
  }
}
BENCHMARK(BM_UsageWorkbookBaseline)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_UserMetricsRoute(benchmark::State& state) {
  const std::string body = M{{"Key", gKey}}.ToBytes("json");
  for (auto _ : state) {
    auto a = Server::Post(gBrowser, "/duv-ev/acl/getusermetricsreport", body);
    if (a.status != 200 || a.body.find(".xlsx") == std::string::npos) state.SkipWithError("the report failed");
    Drop(a.body, state);
  }
}
BENCHMARK(BM_UserMetricsRoute)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_UserMetricsBaseline(benchmark::State& state) {
  const std::string path = Server::base_->DownloadPath + "/baseline-metrics.xlsx";
  for (auto _ : state) {
    auto users = Read("acl_users", {dalven::Startwith("groups", "SS_APP_" + duvev_controllers_test::kAppA)}, {});
    // All log records are read without a filter, because only the login time per user is needed
    // from them.
    auto logs = Read("acl_log", {}, {});
    std::map<std::string, toolkit::Time> last;
    // Reduces the records to one entry per user. A record read later replaces an earlier one with
    // the same userid, so 100,000 records leave 5,000 entries for the seeded users.
    for (const auto& l : logs) last[Text(l, "userid")] = l.Get("logintime").AsTime();
    auto groups = Read("acl_groups", {}, {});
    std::map<std::string, std::string> titles;
    // A lookup from group id to title, built once so that the user loop needs no further query.
    for (const auto& g : groups) titles[Text(g, "id")] = Text(g, "title");
    xlsx::Workbook book;
    book.SetDefaultFont("Calibri", 11);
    auto [sheet, serr] = book.AddSheet("Sheet1");
    xlsx::Style bold;
    bold.font.name = "Calibri";
    bold.font.size = 11;
    bold.font.bold = true;
    xlsx::Style plain = bold;
    plain.font.bold = false;
    const auto b = book.AddStyle(bold), p = book.AddStyle(plain);
    const char* heads[] = {"Login ID", "First Name", "Last Name", "Roles", "Region", "Country",
                           "Segment", "Products", "Status", "Last Login"};
    // Row 0 holds filler text for the title cells, row 1 stays empty, row 2 has the column heads
    // and the data starts at row 3.
    for (int c = 0; c < 5; ++c) sheet->Set(0, c, "title", b);
    for (int c = 0; c < 10; ++c) sheet->Set(2, c, heads[c], b);
    int r = 3;
    for (const auto& u : users) {
      const std::string login = Text(u, "loginid");
      std::string role;
      // With several groups the last one would decide the role. The seeded users have exactly one,
      // so they get "Viewer". An id without a group record yields an empty title.
      for (const auto& g : u.Get("groups").Items()) role = titles[g.Str()];
      std::vector<std::string> cells{login, Text(u, "firstname"), Text(u, "lastname"), role, "GLOBAL",
                                     Text(u, "country"), "All Segments", "All Products", "ENABLED"};
      auto it = last.find(login);
      // The tenth cell exists only for users found in the log, so a user without log records gets
      // a row of nine cells and no last login.
      if (it != last.end()) cells.push_back(appshared::ReportDate(it->second.Local(), "MDY", '/'));
      for (size_t c = 0; c < cells.size(); ++c) sheet->Set(r, static_cast<int>(c), cells[c], p);
      ++r;
    }
    if (serr || book.Save(path)) state.SkipWithError("the baseline failed");
    std::filesystem::remove(path);
  }
}
BENCHMARK(BM_UserMetricsBaseline)->Unit(benchmark::kMillisecond)->Iterations(3);

// Sets up the one-sheet workbook shared by the last three baselines and hands back the sheet and
// both style ids through the pointers. The caller owns the returned book, and each one puts it
// into a unique_ptr at once. The book has to outlive the writing through the sheet pointer.
xlsx::Workbook* NewBook(xlsx::Sheet** sheet, xlsx::StyleId* bold, xlsx::StyleId* plain, bool wrapped) {
  auto* book = new xlsx::Workbook;
  book->SetDefaultFont("Calibri", 11);
  *sheet = book->AddSheet("Sheet1").first;
  xlsx::Style b;
  b.font.name = "Calibri";
  b.font.size = 11;
  b.font.bold = true;
  xlsx::Style p = b;
  p.font.bold = false;
  // Asked for only by the role metrics baseline, whose rights text puts up to 60 lines into one
  // cell. Top alignment keeps the short cells of such a row level with the first line.
  if (wrapped) {
    p.wrap = true;
    p.vertical = xlsx::VAlign::Top;
  }
  *bold = book->AddStyle(b);
  *plain = book->AddStyle(p);
  return book;
}

void BM_AuditTrailRoute(benchmark::State& state) {
  // The period covers the whole of 2024, and the seeded changes all lie in its first days, so the
  // date range drops none of them.
  const std::string body = M{{"StartPeriod", "20240101"}, {"EndPeriod", "20241231"}, {"Key", gKey}}.ToBytes("json");
  for (auto _ : state) {
    auto a = Server::Post(gBrowser, "/duv-ev/acl/getaudittrailreport", body);
    if (a.status != 200 || a.body.find(".xlsx") == std::string::npos) state.SkipWithError("the report failed");
    Drop(a.body, state);
  }
}
BENCHMARK(BM_AuditTrailRoute)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AuditTrailBaseline(benchmark::State& state) {
  const std::string path = Server::base_->DownloadPath + "/baseline-trail.xlsx";
  for (auto _ : state) {
    // Reads the same range through the data layer: the group prefix and both time bounds are
    // joined by nested And filters. The upper bound is the start of 2025, so the last day of the
    // period is covered in full.
    auto rows = Read("acl_useraudittrail",
                     {dalven::And(dalven::Startwith("group", "SS_APP_" + duvev_controllers_test::kAppA + "_"),
                                  dalven::And(dalven::Gte("actiontime", Value(toolkit::Time::Date(2024, 1, 1))),
                                              dalven::Lte("actiontime", Value(toolkit::Time::Date(2025, 1, 1)))))},
                     {"-actiontime"});
    xlsx::Sheet* sheet = nullptr;
    xlsx::StyleId b = 0, p = 0;
    std::unique_ptr<xlsx::Workbook> book(NewBook(&sheet, &b, &p, false));
    for (int c = 0; c < 5; ++c) sheet->Set(0, c, "title", b);
    sheet->Set(1, 0, "", b);
    for (int c = 0; c < 8; ++c) sheet->Set(2, c, "head", b);
    int r = 3;
    for (const auto& m : rows) {
      const std::string o = Text(m, "oldvalue"), n = Text(m, "newvalue");
      // Changes that leave the value as it was are not written. The row number moves on only after
      // a written row, so skipping leaves no gaps. Seeded changes go from "a" plus a number to
      // "b", so all of them are written.
      if (o == n) continue;
      // Date and clock time are both taken from this one local time, so they cannot fall on
      // different days around midnight.
      const toolkit::Time t = m.Get("actiontime").AsTime().Local();
      const auto c = t.Civil();
      // A time such as 03:46:39 needs nine bytes with its terminator, so 16 leave room to spare.
      char time[16];
      std::snprintf(time, sizeof time, "%02d:%02d:%02d", c.hour, c.minute, c.second);
      const std::string cells[] = {appshared::ReportDate(t, "MDY", '/'), time, Text(m, "userid"), Text(m, "useridchanged"),
                                   Text(m, "typeofchange"), Text(m, "fieldchanged"), o, n};
      for (int k = 0; k < 8; ++k) sheet->Set(r, k, cells[k], p);
      ++r;
    }
    if (book->Save(path)) state.SkipWithError("the baseline failed");
    std::filesystem::remove(path);
  }
}
BENCHMARK(BM_AuditTrailBaseline)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RoleMetricsRoute(benchmark::State& state) {
  const std::string body = M{{"Key", gKey}}.ToBytes("json");
  for (auto _ : state) {
    auto a = Server::Post(gBrowser, "/duv-ev/acl/getrolemetricsreport", body);
    if (a.status != 200 || a.body.find(".xlsx") == std::string::npos) state.SkipWithError("the report failed");
    Drop(a.body, state);
  }
}
BENCHMARK(BM_RoleMetricsRoute)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RoleMetricsBaseline(benchmark::State& state) {
  const std::string path = Server::base_->DownloadPath + "/baseline-roles.xlsx";
  // Each pair is the field name in a rights row and the letter printed for it. The order here is
  // the order of the letters in the cell.
  const char* scopes[][2] = {{"global", "G"}, {"region", "R"}, {"country", "C"}, {"segment", "S"}, {"productassignment", "P"}};
  // The label already contains the opening bracket. The closing one is added once the letters are
  // known.
  const char* rights[][2] = {{"create", "Create("}, {"read", "Read("},       {"update", "Update("}, {"delete", "Delete("},
                             {"owned", "Owned("},   {"curtain", "Curtain("}, {"upload", "Upload("}};
  for (auto _ : state) {
    // The prefix stops after the application id, so besides the 200 seeded roles it also picks up
    // the viewer group and any fixture role of that application.
    auto roles = Read("acl_groups", {dalven::Startwith("_id", "SS_APP_" + duvev_controllers_test::kAppA)}, {"_id"});
    List ids;
    for (const auto& r : roles) ids.emplace_back(Text(r, "id"));
    std::map<std::string, std::vector<M>> rowsOf;
    // One query fetches the rows of all roles, and they are then sorted into the map by roleid,
    // which avoids a query per role.
    for (auto& r : Read("acl_accessibility", {dalven::InList("roleid", ids)}, {})) rowsOf[Text(r, "roleid")].push_back(r);
    xlsx::Sheet* sheet = nullptr;
    xlsx::StyleId b = 0, p = 0;
    std::unique_ptr<xlsx::Workbook> book(NewBook(&sheet, &b, &p, true));
    for (int c = 0; c < 5; ++c) sheet->Set(0, c, "title", b);
    for (int c = 0; c < 7; ++c) sheet->Set(2, c, "head", b);
    int r = 3;
    for (const auto& role : roles) {
      std::string text, landing = "Not Yet Set";
      // A role without rights rows gets an empty list from the map, which leaves its text empty
      // and its landing page at "Not Yet Set".
      for (const auto& row : rowsOf[Text(role, "id")]) {
        // The first row marked as landing page wins, since the test fails once a title is stored.
        // For the seeded roles that is "-- Menu 7".
        if (landing == "Not Yet Set" && row.Get("islandingpage").Bool()) landing = Text(row, "title");
        std::string line;
        // Rights form the outer loop and scopes the inner one, so letters gather per right. A
        // seeded row becomes "Create(G,R,S), Read(G,R,S), Upload(G,R,S)": country and product
        // assignment are empty and add no letter, and rights that are off everywhere are left out.
        for (const auto& right : rights) {
          std::string letters;
          for (const auto& scope : scopes)
            if (row.Get(scope[0]).AsM().Get(right[0]).Bool()) letters += (letters.empty() ? "" : ",") + std::string(scope[1]);
          if (!letters.empty()) line += (line.empty() ? "" : ", ") + std::string(right[1]) + letters + ")";
        }
        // A row that grants nothing adds no line at all, not even its title.
        if (!line.empty()) text += Text(row, "title") + " : " + line + "\n";
      }
      const std::string cells[] = {Text(role, "id"), Text(role, "title"), text, landing, "NO", "NO", "ENABLED"};
      for (int k = 0; k < 7; ++k) sheet->Set(r, k, cells[k], p);
      ++r;
    }
    if (book->Save(path)) state.SkipWithError("the baseline failed");
    std::filesystem::remove(path);
  }
}
// Five iterations, matching the route it is compared with; the other pairs here use three.
BENCHMARK(BM_RoleMetricsBaseline)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SessionsWorkbookRoute(benchmark::State& state) {
  for (auto _ : state) {
    // This request sends no key, neither in the URL nor in the body, unlike the other four routes.
    auto a = Server::Post(gBrowser, "/duv-ev/acl/exportxlsuserloginactivity", "{}");
    if (a.status != 200 || a.body.find(".xlsx") == std::string::npos) state.SkipWithError("the workbook failed");
    Drop(a.body, state);
  }
}
BENCHMARK(BM_SessionsWorkbookRoute)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SessionsWorkbookBaseline(benchmark::State& state) {
  const std::string path = Server::base_->DownloadPath + "/baseline-sessions.xlsx";
  for (auto _ : state) {
    // The prefix is only SS_, so users of every application with such a group are in scope, not
    // just those of one.
    auto users = Read("acl_users", {dalven::Startwith("groups", "SS_")}, {});
    List logins;
    for (const auto& u : users) logins.emplace_back(Text(u, "loginid"));
    // The logins collected above go into one InList filter with at least 5,000 entries, so a
    // session whose loginid belongs to no selected user is left out.
    auto sessions = Read("acl_sessions", {dalven::InList("loginid", logins)}, {"-created"});
    xlsx::Sheet* sheet = nullptr;
    xlsx::StyleId b = 0, p = 0;
    std::unique_ptr<xlsx::Workbook> book(NewBook(&sheet, &b, &p, false));
    const char* heads[] = {"Session Id", "Login Id", "Last Login", "Expired Date"};
    for (int c = 0; c < 4; ++c) sheet->Set(0, c, heads[c], b);
    int r = 1;
    for (const auto& s : sessions) {
      sheet->Set(r, 0, Text(s, "_id"), p);
      sheet->Set(r, 1, Text(s, "loginid"), p);
      // Both times pass through the same formatter and UTC conversion as in the usage workbook
      // baseline.
      sheet->Set(r, 2, duvev::controllers::reports::LongDateTime(s.Get("created").AsTime().UTC()), p);
      sheet->Set(r, 3, duvev::controllers::reports::LongDateTime(s.Get("expired").AsTime().UTC()), p);
      ++r;
    }
    if (book->Save(path)) state.SkipWithError("the baseline failed");
    std::filesystem::remove(path);
  }
}
BENCHMARK(BM_SessionsWorkbookBaseline)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Seed();
  // The baselines save straight into this folder, so it has to exist before the first one runs. An
  // existing folder is left as it is.
  std::filesystem::create_directories(Server::base_->DownloadPath);
  pxqbench::RunTimes times;
  // The run times are collected in times, from which the ratios below are taken. Each ratio needs
  // both benchmarks of its pair.
  benchmark::RunSpecifiedBenchmarks(&times);
  if (auto r = times.Ratio("BM_UsageWorkbookRoute", "BM_UsageWorkbookBaseline"))
    std::printf("usage workbook (100,000 records) / the same cells written directly: %.2f\n", *r);
  if (auto r = times.Ratio("BM_UserMetricsRoute", "BM_UserMetricsBaseline"))
    std::printf("user metrics report (5,000 users, 100,000 records) / the same cells written directly: %.2f\n", *r);
  if (auto r = times.Ratio("BM_AuditTrailRoute", "BM_AuditTrailBaseline"))
    std::printf("audit-trail report (100,000 changes) / the same cells written directly: %.2f\n", *r);
  if (auto r = times.Ratio("BM_RoleMetricsRoute", "BM_RoleMetricsBaseline"))
    std::printf("role metrics report (200 roles, 60 rights rows each) / the same cells written directly: %.2f\n", *r);
  if (auto r = times.Ratio("BM_SessionsWorkbookRoute", "BM_SessionsWorkbookBaseline"))
    std::printf("sessions workbook (100,000 sessions, 5,000 users) / the same cells written directly: %.2f\n", *r);
  // Stopped only after all benchmarks are done, since routes and baselines both go through the
  // server fixture.
  Server::Shutdown();
  benchmark::Shutdown();
  return 0;
}
