// rud-ev's upload of a Non-ITO workbook of 5,000 milestone rows against 5,000 directory users
// (metricupload/uploadnonito over loopback HTTP: the multipart body, the stored copy, the reading with
// displayed dates, the owner lookup, the answer of 5,000 row records and its parse by the client) beside
// one reading of the same workbook with xlsx::Reader alone (every cell's displayed text). Beside the
// ratio, the floor's parts measured in the same run: the directory's users read once through the client
// API, the stored copy of the bytes (written 0640 under a temporary name, synced and renamed), the rows
// built from the reader with the owner lookup (ReadNonITORows) and the answer's JSON text.
// Rows and users: PXQ_BENCH_ROWS, PXQ_BENCH_USERS.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "apps/rud-ev/controllers/initiative/initiative_read.h"
#include "apps/rud-ev/controllers/metricupload/nonito_workbook.h"
#include "common/ratio.h"
#include "common/store_seed.h"
#include "common/workbook_upload.h"
#include "rudev_controllers/fixture.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "xlsx/reader.h"
#include "xlsx/workbook.h"

namespace {

using toolkit::M;
using toolkit::Value;

struct Server : rudev_controllers_test::ServerTest {
  void TestBody() override {}
  using ServerTest::AddRights;
  using ServerTest::Folder;
  using ServerTest::Login;
  using ServerTest::PostMultipart;
  using ServerTest::SetUpTestSuite;
  using ServerTest::Shutdown;
};

rudev_controllers_test::Browser gBrowser;
mongo::Session gRaw;
std::string gPath, gBytes, gFolder;
int64_t gRows = 0, gUsers = 0;

std::string First(int64_t i) { return "First" + std::to_string(i); }
std::string Last(int64_t i) { return "Last" + std::to_string(i); }

void SeedUsers() {
  std::vector<M> people;
  people.reserve(static_cast<size_t>(gUsers));
  for (int64_t i = 0; i < gUsers; ++i)
    people.push_back(M{{"_id", "owner-" + std::to_string(i)}, {"id", "owner-" + std::to_string(i)},
                       {"loginid", "o" + std::to_string(i)}, {"fullname", First(i) + " " + Last(i)},
                       {"firstname", First(i)}, {"lastname", Last(i)}, {"enable", true},
                       {"groups", Value(toolkit::List{Value("RB_USER")})}});
  pxqbench::InsertAll(gRaw.DB("pxq").C("acl_users"), people);
}

// A filled workbook as a person fills the template: texts, dates typed under "dd/mm/yy;@", numbers, and
// owner names written both ways.
void WriteWorkbook() {
  xlsx::Workbook book;
  auto [sheet, err] = book.AddSheet("Sheet1");
  if (err) pxqbench::Fail(err.Text());
  xlsx::Style date;
  date.number_format = "dd/mm/yy;@";
  xlsx::Style percent;
  percent.number_format = "0.0%";
  const xlsx::StyleId dateStyle = book.AddStyle(date), percentStyle = book.AddStyle(percent);
  const auto& titles = rudev::controllers::NonITOTitles();
  for (int c = 0; c < int(titles.size()); ++c) sheet->SetText(0, c, titles[c]);
  const toolkit::Time start = toolkit::Time::Date(2025, 1, 6);
  for (int r = 1; r <= gRows; ++r) {
    const int64_t owner = r % std::max<int64_t>(gUsers, 1);
    sheet->SetText(r, 0, "Programme " + std::to_string(r / 4));
    sheet->SetText(r, 1, "Growth");
    sheet->SetText(r, 2, "Digital");
    sheet->SetText(r, 3, "Engage");
    sheet->SetText(r, 4, r % 2 ? "Bank Wide" : "RB Led Initiative");
    sheet->SetText(r, 5, "High");
    for (int c : {6, 7, 18, 19, 20, 21}) {
      sheet->SetDate(r, c, start.AddDate(0, 0, r % 300 + c));
      sheet->SetStyle(r, c, dateStyle);
    }
    sheet->SetText(r, 8, First(owner) + " " + Last(owner));
    sheet->SetText(r, 9, Last(owner) + ", " + First(owner));
    sheet->SetText(r, 10, "The problem of row " + std::to_string(r));
    sheet->SetText(r, 11, "What row " + std::to_string(r) + " changes");
    sheet->SetText(r, 12, "Large");
    sheet->Set(r, 13, 0.585, percentStyle);
    sheet->SetNumber(r, 14, 125000 + r);
    sheet->SetText(r, 15, "Project " + std::to_string(r));
    sheet->SetText(r, 16, "Milestone " + std::to_string(r));
    sheet->SetText(r, 17, "SG,ID");
    sheet->SetText(r, 22, "In Progress");
    sheet->SetText(r, 23, "Go-Live");
  }
  gPath = pxqbench::TempFolder("rudev-nonito-upload") + "/filled.xlsx";
  if (auto serr = book.Save(gPath)) pxqbench::Fail(serr.Text());
  std::ifstream in(gPath, std::ios::binary);
  gBytes.assign(std::istreambuf_iterator<char>(in), {});
}

void Setup() {
  gRows = pxqbench::EnvInt("PXQ_BENCH_ROWS", 5000);
  gUsers = pxqbench::EnvInt("PXQ_BENCH_USERS", 5000);
  Server::SetUpTestSuite();
  Server::AddRights("RB_USER", "RBINITIATIVE_NONITO", "", M{{"read", true}, {"upload", true}}, M(), M());
  gBrowser = Server::Login("ann");
  gRaw = pxqbench::OpenSession("embedded:" + Server::Folder() + "/store");
  SeedUsers();
  gFolder = Server::Folder() + "/data/rud-ev/nonito";
  std::filesystem::create_directories(gFolder);
  WriteWorkbook();
}

void UploadRoute(benchmark::State& state) {
  http_test_client::Form form;
  form.files.push_back({"data-file", "filled.xlsx", gBytes});
  for (auto _ : state) {
    auto a = Server::PostMultipart(gBrowser, "/rud-ev/metricupload/uploadnonito", form);
    if (!a.json.IsMap() || a.json.AsM().Get("IsError").Bool() ||
        int64_t(a.json.AsM().Get("Data").Items().size()) != gRows)
      pxqbench::Fail("the upload failed: " + a.body.substr(0, 300));
    const M first = a.json.AsM().Get("Data").Items().front().AsM();
    if (first.GetString("ProgramManagerBankId").empty()) pxqbench::Fail("the owner was not found");
    state.PauseTiming();
    pxqbench::EmptyFolder(gFolder);
    state.ResumeTiming();
  }
}

// One reading with the reader alone: opened, the first sheet, every cell's displayed text.
void ReaderAlone(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(pxqbench::ReadDisplayedTexts(gPath));
  }
}

// The directory's retail users read once on the client API (the four keys the lookup needs).
void DirectoryRead(benchmark::State& state) {
  M projection{{"loginid", Value(1)}, {"fullname", Value(1)}, {"firstname", Value(1)}, {"lastname", Value(1)}};
  for (auto _ : state) {
    mongo::FindOptions opts;
    opts.projection = pxqbench::Encoded(Value(projection));
    auto [cur, err] =
        gRaw.DB("pxq").C("acl_users").Find(pxqbench::FromJson(R"({"groups": {"$in": ["RB_USER", "RB_ADMIN"]}})"), opts);
    if (err) pxqbench::Fail(err.Text());
    auto [users, aerr] = cur.All();
    if (aerr || int64_t(users.size()) < gUsers) pxqbench::Fail("the directory read failed");
    benchmark::DoNotOptimize(users);
  }
}

// The stored copy the route cannot avoid.
void StoredCopy(benchmark::State& state) {
  for (auto _ : state) pxqbench::StoreCopy(gFolder, gBytes);
  std::remove((gFolder + "/bench.xlsx").c_str());
}

rudev::controllers::initiative::OwnerLookups Lookups() {
  std::vector<acl::v2::User> users;
  for (int64_t i = 0; i < gUsers; ++i) {
    acl::v2::User u;
    u.LoginID = "o" + std::to_string(i);
    u.FirstName = First(i);
    u.LastName = Last(i);
    u.FullName = First(i) + " " + Last(i);
    users.push_back(std::move(u));
  }
  return rudev::controllers::initiative::BuildOwnerLookups(users);
}

// The row records built from a reading (the reader's open included) with the owner lookup.
void BuildRows(benchmark::State& state) {
  const auto lookups = Lookups();
  for (auto _ : state) {
    pxqbench::OpenedWorkbook book = pxqbench::OpenFirstSheet(gPath);
    toolkit::List rows = rudev::controllers::ReadNonITORows(book.sheet, lookups.LoginByKey);
    benchmark::DoNotOptimize(rows);
  }
}

// The answer's JSON text and its parse by the client, of the same rows.
void AnswerJson(benchmark::State& state) {
  pxqbench::OpenedWorkbook book = pxqbench::OpenFirstSheet(gPath);
  const Value answer(M{{"IsError", false}, {"Message", ""}, {"Total", int64_t{0}},
                       {"Data", Value(rudev::controllers::ReadNonITORows(book.sheet, Lookups().LoginByKey))}});
  for (auto _ : state) benchmark::DoNotOptimize(pxqbench::JsonRoundTrip(answer));
}

BENCHMARK(UploadRoute)->Unit(benchmark::kMillisecond)->Repetitions(3)->Iterations(2);
BENCHMARK(ReaderAlone)->Unit(benchmark::kMillisecond)->Repetitions(3)->Iterations(2);
BENCHMARK(DirectoryRead)->Unit(benchmark::kMillisecond)->Repetitions(3)->Iterations(2);
BENCHMARK(StoredCopy)->Unit(benchmark::kMillisecond)->Repetitions(3)->Iterations(2);
BENCHMARK(BuildRows)->Unit(benchmark::kMillisecond)->Repetitions(3)->Iterations(2);
BENCHMARK(AnswerJson)->Unit(benchmark::kMillisecond)->Repetitions(3)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
  Setup();
  benchmark::Initialize(&argc, argv);
  pxqbench::RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  auto ms = [&](const char* name) { return 1000 * times.Seconds(name).value_or(0); };
  if (auto r = times.Ratio("UploadRoute", "ReaderAlone")) {
    const double floor = ms("ReaderAlone") + ms("DirectoryRead") + ms("StoredCopy");
    std::printf("Non-ITO upload of %lld rows against %lld directory users / reading the workbook alone: %.2f "
                "(target at most 5)\n"
                "  route %.1f ms, reader alone %.1f ms; floor: reader %.1f ms + directory users read once on the "
                "client API %.1f ms + stored copy %.1f ms = %.1f ms (%.2f x the reader)\n"
                "  where the rest goes: rows built from the reader with the owner lookup %.1f ms (reader included), "
                "answer JSON written and parsed by the client %.1f ms; the remainder (multipart body, session and "
                "rights reads, the directory read through the data layer, loopback transfer) %.1f ms\n",
                static_cast<long long>(gRows), static_cast<long long>(gUsers), *r, ms("UploadRoute"),
                ms("ReaderAlone"), ms("ReaderAlone"), ms("DirectoryRead"), ms("StoredCopy"), floor,
                ms("ReaderAlone") > 0 ? floor / ms("ReaderAlone") : 0, ms("BuildRows"), ms("AnswerJson"),
                std::max(0.0, ms("UploadRoute") - ms("BuildRows") - ms("AnswerJson") - ms("DirectoryRead") -
                                  ms("StoredCopy")));
  }
  std::remove(gPath.c_str());
  gRaw.Close();
  Server::Shutdown();
  return 0;
}
