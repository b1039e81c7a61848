// The dashboard's save-as-PDF over a 2380 x 1000 capture: decoding, the Lanczos-3 scaling to 1190 pixels
// wide, PNG encoding and the whole step to the PDF's bytes; and the same scaling by stb_image_resize's
// default filter (Mitchell for shrinking, on premultiplied alpha as ours) on the same picture in the same
// run, printed as a ratio. Target: the Lanczos-3 scaling takes at most 3 times stb's.
#include <cstdio>

#include "common/ratio.h"
#include "pdf/picture_pdf.h"
#include "toolkit/image.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#include <stb_image_resize.h>
#pragma GCC diagnostic pop

namespace {

// A capture-like picture: gradients, flat panels and sharp edges.
toolkit::Image Capture() {
  toolkit::Image img;
  img.Width = 2380;
  img.Height = 1000;
  img.Pixels.resize(static_cast<size_t>(img.Width) * img.Height * 4);
  for (int y = 0; y < img.Height; ++y)
    for (int x = 0; x < img.Width; ++x) {
      uint8_t* p = &img.Pixels[(static_cast<size_t>(y) * img.Width + x) * 4];
      const bool panel = (x / 170 + y / 125) % 3 == 0;
      p[0] = panel ? 240 : static_cast<uint8_t>(x * 255 / 2379);
      p[1] = panel ? 240 : static_cast<uint8_t>(y * 255 / 999);
      p[2] = static_cast<uint8_t>((x % 40 < 2 || y % 40 < 2) ? 20 : 180);
      p[3] = 255;
    }
  return img;
}

const toolkit::Image& Picture() {
  static const toolkit::Image img = Capture();
  return img;
}
const std::string& PictureBytes() {
  static const std::string png = toolkit::EncodePNG(Picture()).first;
  return png;
}

void BM_Decode(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(toolkit::DecodeImage(PictureBytes()));
}
BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond);

void BM_LanczosResize(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(toolkit::ResizeImageToWidth(Picture(), 1190));
}
BENCHMARK(BM_LanczosResize)->Unit(benchmark::kMillisecond);

void BM_StbDefaultResize(benchmark::State& state) {
  const toolkit::Image& img = Picture();
  std::vector<unsigned char> out(1190u * 500u * 4u);
  for (auto _ : state) {
    int ok = stbir_resize_uint8_generic(img.Pixels.data(), img.Width, img.Height, 0, out.data(), 1190, 500, 0, 4, 3, 0,
                                        STBIR_EDGE_CLAMP, STBIR_FILTER_DEFAULT, STBIR_COLORSPACE_LINEAR, nullptr);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_StbDefaultResize)->Unit(benchmark::kMillisecond);

void BM_EncodePNG(benchmark::State& state) {
  const toolkit::Image scaled = toolkit::ResizeImageToWidth(Picture(), 1190).first;
  for (auto _ : state) benchmark::DoNotOptimize(toolkit::EncodePNG(scaled));
}
BENCHMARK(BM_EncodePNG)->Unit(benchmark::kMillisecond);

void BM_PictureToPdf(benchmark::State& state) {
  for (auto _ : state) {
    auto result = pdf::PictureToPdf(PictureBytes());
    if (result.second) state.SkipWithError(result.second.Text().c_str());
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_PictureToPdf)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  pxqbench::RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  if (auto r = times.Ratio("BM_LanczosResize", "BM_StbDefaultResize"))
    std::printf("Lanczos-3 resize / stb_image_resize default filter: %.2f (target: at most 3)\n", *r);
  benchmark::Shutdown();
  return 0;
}
