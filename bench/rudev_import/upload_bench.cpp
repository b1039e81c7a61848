// rud-ev's extract upload: four extract files of 50 MB each posted to clarityupload/uploaddocument over
// loopback HTTP (the multipart body received, each file stored under a temporary name and renamed into
// the extract folder, the flag raised) beside writing the same bytes with the upload store alone
// (appshared::WriteUploadedFile, four files). Beside the ratio, the floor measured in the same run: the
// same body sent to a route that does not read it (the loopback transfer and the server's receiving of
// the body, which spills the parts to disk). The route's pause before writing (2 seconds, which lets the
// loader see the emptied folder) is set to 0 here: it is a wait, not work. Size of a file in MB:
// PXQ_BENCH_MB.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "apps/rud-ev/controllers/clarityupload/clarity_upload_controller.h"
#include "apps/rud-ev/helper/helper.h"
#include "apps/shared/upload.h"
#include "common/loopback_answer.h"
#include "common/ratio.h"
#include "common/store_seed.h"
#include "common/upload_request.h"
#include "dalven/query.h"
#include "http_client/http_client.h"
#include "rudev_controllers/fixture.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"

namespace {

using toolkit::M;
using toolkit::Value;

struct Server : rudev_controllers_test::ServerTest {
  void TestBody() override {}
  using ServerTest::AddAccount;
  using ServerTest::AddRights;
  using ServerTest::AddRole;
  using ServerTest::base_;
  using ServerTest::Folder;
  using ServerTest::Login;
  using ServerTest::Port;
  using ServerTest::SetUpTestSuite;
  using ServerTest::SetUploadBodyLimit;
  using ServerTest::Shutdown;
};

const char* kNames[] = {"core_project.csv", "impacted_countries.csv", "milestones.csv", "project_risk.csv"};
std::string gFile, gUploadRequest, gIgnoredRequest, gFolder, gStoreFolder;
int64_t gMB = 0;

void Setup() {
  gMB = pxqbench::EnvInt("PXQ_BENCH_MB", 50);
  Server::SetUpTestSuite();
  Server::SetUploadBodyLimit(static_cast<uint64_t>(gMB) * 4 * 1000 * 1000 + (1 << 20));
  rudev::helper::SetUploadMaxBytes(gMB * 1000 * 1000 + 1);
  rudev::controllers::SetClarityUploadPause(toolkit::Duration{0});
  Server::AddRole("RB_BENCH", {"rud-ev"}, false);
  Server::AddRights("RB_BENCH", "RBCONF", "", M{{"read", true}, {"upload", true}}, M(), M());
  Server::AddAccount("ben", {"RB_BENCH"});
  rudev_controllers_test::Browser b = Server::Login("ben");
  auto q = Server::base_->Ctx->Connection->NewQuery()->From("Flag")->Insert();
  if (auto err = q->Exec(M{{"data", Value(M{{"_id", Value(toolkit::ObjectId::New())}, {"name", "Upload Clarity"},
                                            {"status", false}})}}))
    pxqbench::Fail(err.Text());
  q->Close();
  gFolder = Server::Folder() + "/data/rud-ev/extract";
  gStoreFolder = Server::Folder() + "/data/bench-store";
  std::filesystem::create_directories(gFolder);
  std::filesystem::create_directories(gStoreFolder);
  // One line of an extract, repeated to the size.
  const std::string line = "100234|500|Program name of the project|Portfolio A|1234.5|2024-01-31|Country list\n";
  gFile.reserve(static_cast<size_t>(gMB) * 1000 * 1000);
  while (gFile.size() + line.size() <= static_cast<size_t>(gMB) * 1000 * 1000) gFile += line;
  http_test_client::Form form;
  form.values.push_back({"filetotal", "4"});
  for (int i = 0; i < 4; ++i) form.files.push_back({"FileUpload" + std::to_string(i), kNames[i], gFile, "text/csv"});
  auto [body, type] = http_test_client::MultipartBody(form);
  gUploadRequest = pxqbench::PostRequest("/rud-ev/clarityupload/uploaddocument", b.cookie, type, body);
  gIgnoredRequest = pxqbench::PostRequest("/rud-ev/clarityupload/checkuploadstatus", b.cookie, type, body);
}

void UploadRoute(benchmark::State& state) {
  for (auto _ : state) {
    pxqbench::LoopbackAnswer a = pxqbench::AskLoopback(Server::Port(), gUploadRequest);
    if (a.status != 200 || std::string(a.Body()).find("\"IsError\":false") == std::string::npos)
      pxqbench::Fail("the upload failed: " + std::string(a.Body().substr(0, 300)));
  }
}

// The body received by the server for a route that leaves it unread, and the loopback transfer.
void BodyReceived(benchmark::State& state) {
  for (auto _ : state) {
    pxqbench::LoopbackAnswer a = pxqbench::AskLoopback(Server::Port(), gIgnoredRequest);
    if (a.status != 200) pxqbench::Fail("the request failed");
  }
}

// The same bytes written with the upload store alone: four files, each under a temporary name and
// renamed into place.
void StoreWrite(benchmark::State& state) {
  for (auto _ : state) {
    for (const char* name : kNames) {
      pxqbench::BytesSource source(gFile);
      if (auto err = appshared::WriteUploadedFile(source, gStoreFolder, name)) pxqbench::Fail(err.Text());
    }
  }
}

BENCHMARK(UploadRoute)->Unit(benchmark::kMillisecond)->Repetitions(3)->Iterations(2);
BENCHMARK(StoreWrite)->Unit(benchmark::kMillisecond)->Repetitions(3)->Iterations(2);
BENCHMARK(BodyReceived)->Unit(benchmark::kMillisecond)->Repetitions(3)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
  Setup();
  benchmark::Initialize(&argc, argv);
  pxqbench::RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  auto ms = [&](const char* name) { return 1000 * times.Seconds(name).value_or(0); };
  if (auto r = times.Ratio("UploadRoute", "StoreWrite"))
    std::printf("upload of 4 files of %lld MB / writing them with the upload store: %.2f (target at most 2)\n"
                "  route %.1f ms, store write %.1f ms; floor: the body received for a route that leaves it unread "
                "(loopback transfer, the server's receiving and its spilling of the parts to disk) %.1f ms; the rest "
                "(each spilled part synced and linked into the extract folder where it lies on the folder's file "
                "system, else copied as the store writes; the folder emptied; session and rights reads; the flag) "
                "%.1f ms\n",
                static_cast<long long>(gMB), *r, ms("UploadRoute"), ms("StoreWrite"), ms("BodyReceived"),
                std::max(0.0, ms("UploadRoute") - ms("BodyReceived")));
  std::error_code ec;
  std::filesystem::remove_all(gStoreFolder, ec);
  Server::Shutdown();
  return 0;
}
