// Twenty dashboard pictures of 2 MB each in one multipart request, over loopback HTTP through the whole
// upload route (form read, picture checks, exclusive write, one record each), next to writing the same
// bytes with WriteUploadedFile in the same process, as ratios: once for PNG pictures (the check decodes
// them) and once for BMP pictures, each against its own bytes; the decoding of the pictures alone is
// measured beside them. The
// benchmarks run interleaved, three repetitions each; the fastest repetition counts.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "apps/duv-ev/helper/upload.h"
#include "common/ratio.h"
#include "duvev_controllers/fixture.h"
#include "duvev_controllers/form_sender.h"
#include "duvev_controllers/server_access.h"
#include "toolkit/image.h"
#include "toolkit/m.h"

namespace {

using toolkit::M;

constexpr int kPictures = 20;

using Server = duvev_controllers_test::ServerAccess;

Server::Browser gBrowser;
const std::string kApp = duvev_controllers_test::kAppA;
std::string gKey;
std::vector<std::string> gPng, gBmp;

uint32_t gNoise = 12345;
uint8_t Noise() {
  gNoise = gNoise * 1103515245u + 12345u;
  return static_cast<uint8_t>(gNoise >> 16);
}

// About 2 MB of PNG: noise does not compress (in all four channels, or the opaque alpha channel would
// shrink the file by a quarter).
std::string NoisePng(int which) {
  toolkit::Image img;
  img.Width = img.Height = 724;
  img.Pixels.resize(static_cast<size_t>(img.Width) * img.Height * 4);
  for (size_t i = 0; i < img.Pixels.size(); ++i) img.Pixels[i] = Noise();
  img.Pixels[0] = static_cast<uint8_t>(which);
  auto [bytes, err] = toolkit::EncodePNG(img);
  if (err) throw std::runtime_error(err.Text());
  return bytes;
}

// A 24-bit BMP of 816 x 816 pixels (2 MB).
std::string NoiseBmp(int which) {
  const uint32_t w = 816, h = 816, row = w * 3, data = row * h, size = 54 + data;
  std::string out(54, '\0');
  auto put = [&](size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  out[0] = 'B';
  out[1] = 'M';
  put(2, size, 4);
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, w, 4);
  put(22, h, 4);
  put(26, 1, 2);
  put(28, 24, 2);
  put(34, data, 4);
  out.reserve(size);
  for (uint32_t i = 0; i < data; ++i) out.push_back(static_cast<char>(Noise()));
  out[54] = static_cast<char>(which);
  return out;
}

std::string Folder() { return Server::base_->UploadPath + "/" + kApp + "/imageupload"; }

void ClearStored() {
  std::filesystem::remove_all(Folder());
  auto q = Server::app_->NewQuery()->From("tb_" + kApp + "_ImageDashboard")->Delete();
  q->Exec(M());
  q->Close();
}

void Seed() {
  Server::SetUpTestSuite();
  for (int i = 0; i < kPictures; ++i) {
    gPng.push_back(NoisePng(i));
    gBmp.push_back(NoiseBmp(i));
  }
  gBrowser = Server::Login("dora");  // an administrator of the application: the upload right
  gKey = Server::base_->EncodeURL(kApp, "overview").substr(Server::base_->ModulesURL.size());
}

void Upload(benchmark::State& state, const std::vector<std::string>& pictures, const std::string& type) {
  duvev_controllers_test::Form form;
  form.values.push_back({"Key", gKey});
  form.values.push_back({"TotalFile", std::to_string(kPictures)});
  for (int i = 0; i < kPictures; ++i) {
    const std::string n = std::to_string(i);
    form.values.push_back({"Name-" + n, "Picture " + n});
    form.values.push_back({"AssignedTo-" + n, "ann"});
    form.values.push_back({"IsActive-" + n, "true"});
    form.values.push_back({"FileType-" + n, type});
    form.files.push_back(duvev_controllers_test::FormFile{"UploadFile-" + n, "picture" + n + "." + type, pictures[i],
                                                          "image/" + type});
  }
  // The request is built once; each run sends it as a browser would.
  const auto [body, contentType] = duvev_controllers_test::MultipartBody(form);
  for (auto _ : state) {
    state.PauseTiming();
    ClearStored();
    state.ResumeTiming();
    auto a = duvev_controllers_test::Exchange(gBrowser, Server::Port(), "POST", "/duv-ev/dashboard/uploadimage", body,
                                              contentType);
    if (!a.json.IsString() || a.json.Str() != "Upload Sucess") {
      state.SkipWithError(("the upload failed: " + a.body.substr(0, 300)).c_str());
      break;
    }
  }
  ClearStored();
}

void BM_UploadRoutePng(benchmark::State& state) { Upload(state, gPng, "png"); }
BENCHMARK(BM_UploadRoutePng)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

void BM_UploadRouteBmp(benchmark::State& state) { Upload(state, gBmp, "bmp"); }
BENCHMARK(BM_UploadRouteBmp)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

// What the route's picture check costs alone: the 20 pictures decoded, nothing sent or written.
void Decode(benchmark::State& state, const std::vector<std::string>& pictures) {
  for (auto _ : state)
    for (const auto& p : pictures) {
      auto [img, err] = toolkit::DecodeImage(p);
      if (err) throw std::runtime_error(err.Text());
      benchmark::DoNotOptimize(img.Pixels.data());
    }
}
void BM_DecodeOnlyPng(benchmark::State& state) { Decode(state, gPng); }
BENCHMARK(BM_DecodeOnlyPng)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);
void BM_DecodeOnlyBmp(benchmark::State& state) { Decode(state, gBmp); }
BENCHMARK(BM_DecodeOnlyBmp)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

class Bytes : public duvev::helper::UploadSource {
 public:
  explicit Bytes(const std::string& b) : b_(b) {}
  std::pair<size_t, toolkit::Error> Read(char* buf, size_t n) override {
    const size_t take = std::min(n, b_.size() - at_);
    std::copy(b_.data() + at_, b_.data() + at_ + take, buf);
    at_ += take;
    return {take, toolkit::Error()};
  }

 private:
  const std::string& b_;
  size_t at_ = 0;
};

// The same bytes as the route stores, written with WriteUploadedFile.
void WriteDirect(benchmark::State& state, const std::vector<std::string>& pictures, const std::string& type) {
  const std::string folder = Server::base_->UploadPath + "/bench-direct";
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    state.ResumeTiming();
    for (int i = 0; i < kPictures; ++i) {
      Bytes source(pictures[i]);
      if (auto err = duvev::helper::WriteUploadedFile(source, folder, "Picture " + std::to_string(i) + "." + type))
        throw std::runtime_error(err.Text());
    }
  }
  std::filesystem::remove_all(folder);
}
void BM_WriteUploadedFile(benchmark::State& state) { WriteDirect(state, gPng, "png"); }
BENCHMARK(BM_WriteUploadedFile)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);
void BM_WriteUploadedFileBmp(benchmark::State& state) { WriteDirect(state, gBmp, "bmp"); }
BENCHMARK(BM_WriteUploadedFileBmp)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
  // Interleaved (random order, three repetitions each, the fastest counts) unless the command line says
  // otherwise, so that a change of the machine's load falls on both sides.
  std::vector<char*> args(argv, argv + argc);
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  bool given = false;
  for (int i = 1; i < argc; ++i) given = given || std::string(argv[i]).find("random_interleaving") != std::string::npos;
  if (!given) args.push_back(interleave.data());
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  Seed();
  pxqbench::RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  if (auto r = times.Ratio("BM_UploadRoutePng", "BM_WriteUploadedFile"))
    std::printf("upload of 20 PNG pictures of 2 MB / WriteUploadedFile of the same bytes: %.2f\n", *r);
  if (auto r = times.Ratio("BM_UploadRouteBmp", "BM_WriteUploadedFileBmp"))
    std::printf("upload of 20 BMP pictures of 2 MB / WriteUploadedFile of the same bytes: %.2f\n", *r);
  Server::Shutdown();
  benchmark::Shutdown();
  return 0;
}
