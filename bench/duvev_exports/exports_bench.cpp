// The user metrics export (5,000 users with three groups each over 100,000 audit-log rows) and the role
// report (200 roles with 60 rights rows each), each over loopback HTTP through the whole route, next
// to the workbook layer writing the same cells from memory, as ratios.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "common/ratio.h"
#include "dalven/query.h"
#include "duvev_controllers/fixture.h"
#include "duvev_controllers/server_access.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"
#include "xlsx/workbook.h"

namespace {

using duvev_controllers_test::InsertDocuments;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

// These give 20 log rows per user and 200 x 60 = 12,000 rights rows. The from-memory benchmarks
// loop over the same constants, so both sides grow together.
constexpr int kUsers = 5000;
constexpr int kLogRows = 100000;
constexpr int kRoles = 200;
constexpr int kRowsPerRole = 60;

using Server = duvev_controllers_test::ServerAccess;

Server::Browser gBrowser;
const std::string kApp = duvev_controllers_test::kAppA;
// Built from kApp, which must stay defined above it: globals of one file are initialised in the
// order they are written.
const std::string kPrefix = "SS_APP_" + kApp + "_";

// Seven rights that vary with the seed, except that read is always set and curtain never. Seed 0
// sets all but curtain, seed 1 only read, seed 6 create, read and update.
M Flags(int seed) {
  return M{{"create", seed % 2 == 0}, {"read", true},        {"update", seed % 3 == 0}, {"delete", seed % 5 == 0},
           {"owned", seed % 7 == 0},  {"curtain", false},    {"upload", seed % 4 == 0}};
}

void Seed() {
  Server::SetUpTestSuite();
  List users, logs, groups, rights;
  // The id has a dash and the loginid an underscore ("b26-7", "b26_7"). The log rows below carry
  // the loginid form in userid, so the two must stay apart.
  for (int i = 0; i < kUsers; ++i) {
    std::string id = "b26-" + std::to_string(i);
    users.emplace_back(M{{"_id", id}, {"id", id}, {"loginid", "b26_" + std::to_string(i)}, {"password", ""},
                         {"enable", true},
                         {"groups", Value(List{Value(kPrefix + "VIEW"), Value(kPrefix + "EDIT"), Value("SS_ADMIN")})}});
  }
  // A user's 20 logins lie 5,000 x 37 = 185,000 seconds apart, and the latest comes from the last
  // 5,000 rows. The sum is plain int arithmetic: it ends at 1,783,699,963 and would overflow 32
  // bits at about 9.9 million rows.
  for (int i = 0; i < kLogRows; ++i)
    logs.emplace_back(M{{"_id", "b26-log-" + std::to_string(i)}, {"userid", "b26_" + std::to_string(i % kUsers)},
                        {"logintime", Value(toolkit::Time::Unix(1780000000 + i * 37))}});
  for (int r = 0; r < kRoles; ++r) {
    std::string role = kPrefix + "ROLE" + std::to_string(r);
    groups.emplace_back(M{{"_id", role}, {"id", role}, {"title", "Role number " + std::to_string(r)}});
    // Row 0 is the role's only landing page. The three levels take neighbouring seeds, so their
    // rights differ within a row: in row 0 global has all but curtain, region only read, country
    // create and read.
    for (int a = 0; a < kRowsPerRole; ++a)
      rights.emplace_back(M{{"_id", "b26-r-" + std::to_string(r) + "-" + std::to_string(a)}, {"roleid", role},
                            {"accessid", kPrefix + "MENU" + std::to_string(a)}, {"title", "Menu item " + std::to_string(a)},
                            {"islandingpage", a == 0}, {"global", Value(Flags(a))}, {"region", Value(Flags(a + 1))},
                            {"country", Value(Flags(a + 2))}});
  }
  InsertDocuments(Server::acl_, "acl_users", users);
  InsertDocuments(Server::acl_, "acl_log", logs);
  InsertDocuments(Server::acl_, "acl_groups", groups);
  InsertDocuments(Server::acl_, "acl_accessibility", rights);
  toolkit::ObjectId id;
  toolkit::ObjectId::FromHex(kApp, &id);
  InsertDocuments(Server::app_, "ss_application", List{Value(M{{"_id", Value(id)}, {"name", "Bench"}})});
  // The folder must exist before the first run: ClearDownloads throws when it can't list it, and
  // the from-memory benchmarks save into it.
  std::filesystem::create_directories(Server::base_->DownloadPath);
  gBrowser = Server::Login("dora");
}

// Removes whatever lies in the download folder, not just the exports, so nothing worth keeping may
// be stored there.
void ClearDownloads() {
  for (const auto& e : std::filesystem::directory_iterator(Server::base_->DownloadPath)) std::filesystem::remove(e.path());
}

// A run counts only if the answer has no IsError and its Data isn't empty. The folder is emptied
// after each run with the clock stopped, so files don't pile up and their removal isn't timed.
void BM_ExportUserMetrics(benchmark::State& state) {
  for (auto _ : state) {
    auto a = Server::Post(gBrowser, "/duv-ev/acl/exportxlsusermanagement", "{}");
    if (a.json.AsM().Get("IsError").Bool() || a.json.AsM().GetString("Data").empty())
      state.SkipWithError("the export failed");
    state.PauseTiming();
    ClearDownloads();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ExportUserMetrics)->Unit(benchmark::kMillisecond)->Iterations(3);

// Makes 5,000 rows of six cells with no store or HTTP involved. The workbook is built anew in each
// run, so styles, cell texts and saving are all timed; the file is overwritten each time and
// removed after the loop.
void BM_UserMetricsFromMemory(benchmark::State& state) {
  const std::string path = Server::base_->DownloadPath + "/memory-users.xlsx";
  for (auto _ : state) {
    xlsx::Workbook book;
    auto [sheet, err] = book.AddSheet("Sheet1");
    xlsx::Style t;
    t.font.bold = true;
    // Each style is added once and its id shared by the cells.
    xlsx::StyleId title = book.AddStyle(t), body = book.AddStyle(xlsx::Style{});
    const char* heads[] = {"UserId", "User Name", "BankId", "Profile", "Country", "Last Loggged In"};
    for (int c = 0; c < 6; ++c) sheet->Set(2, c, heads[c], title);
    for (int i = 0; i < kUsers; ++i) {
      std::string id = "b26-" + std::to_string(i);
      sheet->Set(3 + i, 0, id, body);
      sheet->Set(3 + i, 1, "b26_" + std::to_string(i), body);
      sheet->Set(3 + i, 2, id, body);
      // The three seeded group ids joined by commas, without their leading "SS_".
      sheet->Set(3 + i, 3, "APP_" + kApp + "_VIEW,APP_" + kApp + "_EDIT,ADMIN", body);
      sheet->Set(3 + i, 4, "", body);
      sheet->Set(3 + i, 5, "05/30/2026", body);
    }
    if (auto serr = book.Save(path)) state.SkipWithError(serr.Text().c_str());
  }
  std::remove(path.c_str());
}
BENCHMARK(BM_UserMetricsFromMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

// This route reports success as the text "Success" in Data. The folder is emptied once, after the
// loop, so no removal falls in the timed part.
void BM_ExportRoleReport(benchmark::State& state) {
  for (auto _ : state) {
    auto a = Server::Post(gBrowser, "/duv-ev/acl/exportrolereport", "");
    if (a.json.AsM().GetString("Data") != "Success") state.SkipWithError("the export failed");
  }
  ClearDownloads();
}
BENCHMARK(BM_ExportRoleReport)->Unit(benchmark::kMillisecond)->Iterations(3);

// Writes 12,000 rows of 27 cells: five role columns, the menu title and 21 marks, which is seven
// rights at each of three levels.
void BM_RoleReportFromMemory(benchmark::State& state) {
  const std::string path = Server::base_->DownloadPath + "/memory-roles.xlsx";
  for (auto _ : state) {
    xlsx::Workbook book;
    auto [sheet, err] = book.AddSheet("Bench");
    xlsx::Style s;
    s.horizontal = xlsx::HAlign::Center;
    xlsx::StyleId rights = book.AddStyle(s);
    xlsx::Style l;
    l.vertical = xlsx::VAlign::Top;
    xlsx::StyleId role = book.AddStyle(l);
    int row = 2;
    for (int r = 0; r < kRoles; ++r) {
      int first = row;
      for (int a = 0; a < kRowsPerRole; ++a, ++row) {
        sheet->Set(row, 0, "ROLE" + std::to_string(r), role);
        sheet->Set(row, 1, "Role number " + std::to_string(r), role);
        sheet->Set(row, 2, "Menu item 0", role);
        sheet->Set(row, 3, "No", role);
        sheet->Set(row, 4, "No", role);
        sheet->Set(row, 5, "Menu item " + std::to_string(a), xlsx::kDefaultStyle);
        // The marks alternate instead of following Flags, so a row has 10 or 11 of them. Empty
        // cells are set too and carry the centred style.
        for (int c = 6; c < 27; ++c) sheet->Set(row, c, (a + c) % 2 ? "V" : "", rights);
      }
      // By now row is one past the role's last row, hence row - 1: the first role covers rows 2 to
      // 61. Each of its five leading columns is merged on its own.
      for (int c = 0; c < 5; ++c) sheet->Merge(xlsx::Range::Make(first, c, row - 1, c));
    }
    if (auto serr = book.Save(path)) state.SkipWithError(serr.Text().c_str());
  }
  std::remove(path.c_str());
}
BENCHMARK(BM_RoleReportFromMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Runs after Initialize has read the command line and before any benchmark, since they need the
  // login and the download folder.
  Seed();
  pxqbench::RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  // Each export is set against its own from-memory twin, found by function name; a renamed
  // benchmark must be renamed here as well.
  if (auto r = times.Ratio("BM_ExportUserMetrics", "BM_UserMetricsFromMemory"))
    std::printf("user metrics export / the same cells from memory: %.2f\n", *r);
  if (auto r = times.Ratio("BM_ExportRoleReport", "BM_RoleReportFromMemory"))
    std::printf("role report export / the same cells from memory: %.2f\n", *r);
  Server::Shutdown();
  benchmark::Shutdown();
  return 0;
}
