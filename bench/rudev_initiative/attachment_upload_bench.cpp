// rud-ev's initiative attachments: 20 files of 2 MB each posted in one request to initiative/doupload
// over loopback HTTP (the multipart body received, the initiative read, each file numbered and stored
// under a free name, the audit rows, Attachments and the update stamp written) beside writing the same
// bytes with the upload store alone (appshared::WriteUploadedFile, 20 files). Beside the ratio, the floor
// measured in the same run: the same body sent to a route that does not read it (the loopback transfer
// and the server's receiving of the body, which spills the parts to disk) and the plain store reads the
// route cannot avoid (the initiative read by its id, twice: before its lock and after the files).
// Between two uploads the folder and the list are emptied again, untimed. Size of a file in MB:
// PXQ_BENCH_MB; number of files: PXQ_BENCH_FILES.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "apps/rud-ev/helper/helper.h"
#include "apps/rud-ev/models/initiative.h"
#include "apps/shared/store_reads.h"
#include "apps/shared/upload.h"
#include "common/loopback_answer.h"
#include "common/ratio.h"
#include "common/store_seed.h"
#include "common/upload_request.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "http_client/http_client.h"
#include "rudev_controllers/fixture.h"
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

std::string gFile, gUploadRequest, gIgnoredRequest, gAttachmentFolder, gStoreFolder;
toolkit::ObjectId gId;
int64_t gMB = 0, gFiles = 0;

std::string FileName(int64_t i) { return "plan-" + std::to_string(i) + ".pdf"; }

// The initiative without attachments and its folder empty, as before the first upload.
void EmptyAttachments() {
  std::error_code ec;
  std::filesystem::remove_all(gAttachmentFolder, ec);
  auto q = Server::base_->Ctx->Connection->NewQuery()->From("Initiative")->Where(dalven::Eq("_id", Value(gId)))->Update();
  if (auto err = q->Exec(M{{"data", Value(M{{"Attachments", Value(toolkit::List())}})}})) pxqbench::Fail(err.Text());
  q->Close();
}

void Setup() {
  gMB = pxqbench::EnvInt("PXQ_BENCH_MB", 2);
  gFiles = pxqbench::EnvInt("PXQ_BENCH_FILES", 20);
  Server::SetUpTestSuite();
  Server::SetUploadBodyLimit(static_cast<uint64_t>(gMB) * gFiles * 1000 * 1000 + (1 << 20));
  rudev::helper::SetUploadMaxBytes(gMB * 1000 * 1000 + 1);
  Server::AddRole("RB_BENCH", {"rud-ev"}, false);
  Server::AddRights("RB_BENCH", "RBINITIATIVE", "", M{{"read", true}, {"update", true}}, M(), M());
  Server::AddRights("RB_BENCH", "RBCONF", "", M{{"read", true}}, M(), M());
  Server::AddAccount("ben", {"RB_BENCH"});
  rudev_controllers_test::Browser b = Server::Login("ben");
  gId = toolkit::ObjectId::New();
  auto q = Server::base_->Ctx->Connection->NewQuery()->From("Initiative")->Insert();
  if (auto err = q->Exec(M{{"data", Value(M{{"_id", Value(gId)}, {"InitiativeID", "B-1"}, {"ProgramName", "Bench"},
                                            {"Attachments", Value(toolkit::List())}})}}))
    pxqbench::Fail(err.Text());
  q->Close();
  const std::filesystem::path upload(Server::base_->UploadPath);
  const std::string root = (upload.is_absolute() ? upload : std::filesystem::path(Server::Folder()) / upload).string();
  std::filesystem::create_directories(root);
  gAttachmentFolder = root + "/" + gId.Hex();
  gStoreFolder = Server::Folder() + "/data/bench-store";
  std::filesystem::create_directories(gStoreFolder);
  // A document's bytes: a line repeated to the size.
  const std::string line = "%PDF-1.4 plan of the initiative, page content stream of a scanned document 0123456789\n";
  gFile.reserve(static_cast<size_t>(gMB) * 1000 * 1000);
  while (gFile.size() + line.size() <= static_cast<size_t>(gMB) * 1000 * 1000) gFile += line;
  http_test_client::Form form;
  form.values = {{"Id", gId.Hex()}, {"InitiativeID", gId.Hex()}, {"filetotal", std::to_string(gFiles)}};
  for (int64_t i = 0; i < gFiles; ++i) {
    form.values.push_back({"FileDescription" + std::to_string(i), "Page " + std::to_string(i)});
    form.files.push_back({"FileUpload" + std::to_string(i), FileName(i), gFile, "application/pdf"});
  }
  auto [body, type] = http_test_client::MultipartBody(form);
  gUploadRequest = pxqbench::PostRequest("/rud-ev/initiative/doupload", b.cookie, type, body);
  gIgnoredRequest = pxqbench::PostRequest("/rud-ev/clarityupload/checkuploadstatus", b.cookie, type, body);
}

void UploadRoute(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    EmptyAttachments();
    state.ResumeTiming();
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

// The store reads the route cannot avoid: the initiative by its id, twice.
void StoreReads(benchmark::State& state) {
  auto [conn, cerr] = Server::base_->PrepareConnection();
  if (cerr || !conn) pxqbench::Fail("no connection");
  for (auto _ : state) {
    for (int i = 0; i < 2; ++i) {
      rudev::InitiativeModel r;
      if (auto err = appshared::ReadOne(conn, "Initiative", {dalven::Eq("_id", Value(gId))}, &r)) pxqbench::Fail(err.Text());
      benchmark::DoNotOptimize(r);
    }
  }
  conn->Close();
}

// The same bytes written with the upload store alone: each file under a temporary name, renamed into place.
void StoreWrite(benchmark::State& state) {
  for (auto _ : state) {
    for (int64_t i = 0; i < gFiles; ++i) {
      pxqbench::BytesSource source(gFile);
      if (auto err = appshared::WriteUploadedFile(source, gStoreFolder, FileName(i))) pxqbench::Fail(err.Text());
    }
  }
}

BENCHMARK(UploadRoute)->Unit(benchmark::kMillisecond)->Repetitions(3)->Iterations(3);
BENCHMARK(StoreWrite)->Unit(benchmark::kMillisecond)->Repetitions(3)->Iterations(3);
BENCHMARK(BodyReceived)->Unit(benchmark::kMillisecond)->Repetitions(3)->Iterations(3);
BENCHMARK(StoreReads)->Unit(benchmark::kMillisecond)->Repetitions(3)->Iterations(50);

}  // namespace

int main(int argc, char** argv) {
  Setup();
  benchmark::Initialize(&argc, argv);
  pxqbench::RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  auto ms = [&](const char* name) { return 1000 * times.Seconds(name).value_or(0); };
  if (auto r = times.Ratio("UploadRoute", "StoreWrite"))
    std::printf("upload of %lld attachments of %lld MB in one request / writing them with the upload store: %.2f "
                "(target at most 2)\n"
                "  route %.1f ms, store write %.1f ms; floor: the body received for a route that leaves it unread "
                "(loopback transfer, the server's receiving and its spilling of the parts to disk) %.1f ms, the "
                "store reads of the initiative %.2f ms; the rest (each spilled part synced and linked under a free "
                "name, the numbering, 2 audit rows per file, the keyed write of Attachments; session and rights "
                "reads) %.1f ms\n",
                static_cast<long long>(gFiles), static_cast<long long>(gMB), *r, ms("UploadRoute"), ms("StoreWrite"),
                ms("BodyReceived"), ms("StoreReads"),
                std::max(0.0, ms("UploadRoute") - ms("BodyReceived") - ms("StoreReads")));
  std::error_code ec;
  std::filesystem::remove_all(gStoreFolder, ec);
  Server::Shutdown();
  return 0;
}
