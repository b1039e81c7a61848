// Pictures made to break decoders (tests/toolkit/hostile, written by its make_hostile.py): each is
// refused with a clear error and no pixels, or decoded within the limits; and a bounded fuzz run of
// mutations of the well-formed seeds there, every result of which must be a whole picture within the
// limits or an error without pixels. Under `make asan` both run with the sanitizers watching.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "toolkit/image.h"

namespace toolkit {
namespace {

namespace fs = std::filesystem;

fs::path HostileFolder() {
  const char* src = std::getenv("PXQ_SOURCE_DIR");
  return fs::path(src ? src : PXQ_SOURCE_DIR_FALLBACK) / "tests" / "toolkit" / "hostile";
}

std::string HostileBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A decoding's result is whole: an error without pixels, or a picture of its size within the limits.
void ExpectWhole(const std::pair<Image, Error>& got, const ImageLimits& limits, const std::string& what) {
  const Image& img = got.first;
  if (got.second) {
    EXPECT_TRUE(img.Pixels.empty()) << what;
    EXPECT_FALSE(got.second.Text().empty()) << what;
    return;
  }
  ASSERT_GT(img.Width, 0) << what;
  ASSERT_GT(img.Height, 0) << what;
  EXPECT_LE(static_cast<uint64_t>(img.Width) * static_cast<uint64_t>(img.Height), limits.MaxPixels) << what;
  EXPECT_EQ(img.Pixels.size(), static_cast<size_t>(img.Width) * static_cast<size_t>(img.Height) * 4) << what;
}

TEST(HostilePictures, EachIsRefusedClearlyOrDecodedWithinTheLimits) {
  struct Case {
    const char* file;
    const char* errorPart;  // empty: decodes
  };
  const Case cases[] = {
      {"jpeg_huffman_counts_past_256.jpg", "image: JPEG: Bogus Huffman table definition"},
      {"jpeg_truncated_in_scan.jpg", "image: JPEG: the data ends before the picture"},
      {"jpeg_truncated_in_header.jpg", "image: JPEG: "},
      {"jpeg_declares_65000x65000.jpg", "65000 x 65000 pixels is larger than 64000000 pixels"},
      {"jpeg_declares_no_rows.jpg", "image: JPEG: "},
      {"jpeg_progressive_bomb.jpg", "60000 x 60000 pixels is larger"},
      {"jpeg_segment_past_the_end.jpg", "image: JPEG: "},
      {"png_truncated.png", "image: PNG: "},
      {"png_declares_100000x100000.png", "100000 x 100000 pixels is larger"},
      {"png_inflates_to_64mb.png", ""},
      {"png_rows_missing.png", "image: PNG: Not enough image data"},
      {"png_ztxt_bomb.png", ""},
      {"png_bad_header_checksum.png", "image: PNG: IHDR: CRC error"},
      {"gif_truncated.gif", "image: GIF: "},
      {"gif_declares_65535x65535.gif", "65535 x 65535 pixels is larger"},
      {"gif_frame_outside_the_screen.gif", "65535 x 65535 pixels is larger"},
      {"gif_codes_out_of_table.gif", "image: GIF: a code out of its table"},
      {"gif_first_code_from_the_table.gif", "image: GIF: a code before its table"},
      {"gif_code_size_15.gif", "image: GIF: bad code size 15"},
      {"gif_no_colour_table.gif", "image: GIF: no colour table"},
      {"bmp_truncated.bmp", "image: BMP: the pixels end early"},
      {"bmp_declares_100000x100000.bmp", "100000 x 100000 pixels is larger"},
      {"bmp_declares_min_height.bmp", "4 x 2147483648 pixels is larger"},
      {"bmp_negative_width.bmp", "image: BMP: a negative width"},
      {"bmp_palette_of_a_billion.bmp", "image: BMP: the palette ends early"},
      {"bmp_pixels_past_the_end.bmp", "image: BMP: the pixels end early"},
      {"bmp_bit_fields_of_24_bits.bmp", "image: BMP: bit fields need 16 or 32 bits per pixel"},
      {"bmp_run_length.bmp", "image: BMP: compressed bitmaps (method 1) are not decoded"},
      {"tiff_truncated.tif", "image: unreadable TIFF data"},
      {"tiff_declares_100000x100000.tif", "100000 x 100000 pixels is larger"},
      {"tiff_strip_of_4gb.tif", "image: unreadable TIFF data"},
  };
  std::set<std::string> listed;
  const ImageLimits limits;
  for (const Case& c : cases) {
    listed.insert(c.file);
    const std::string bytes = HostileBytes(HostileFolder() / c.file);
    ASSERT_FALSE(bytes.empty()) << c.file;
    auto got = DecodeImage(bytes, limits);
    ExpectWhole(got, limits, c.file);
    if (*c.errorPart) {
      ASSERT_TRUE(got.second) << c.file;
      EXPECT_NE(got.second.Text().find(c.errorPart), std::string::npos) << c.file << ": " << got.second.Text();
    } else {
      EXPECT_FALSE(got.second) << c.file << ": " << got.second.Text();
    }
  }
  // Every file of the corpus is in the table, and every seed decodes.
  for (const auto& e : fs::directory_iterator(HostileFolder())) {
    const std::string name = e.path().filename().string();
    if (name.rfind("seed", 0) == 0) {
      auto got = DecodeImage(HostileBytes(e.path()), limits);
      EXPECT_FALSE(got.second) << name << ": " << got.second.Text();
      ExpectWhole(got, limits, name);
    } else if (name != "make_hostile.py") {
      EXPECT_TRUE(listed.count(name)) << name << " is not in the table";
    }
  }
}

// The mutations: bit flips, bytes set to edge values, cuts, repeated and dropped slices, and size
// fields made large. A fixed seed; PXQ_IMAGE_FUZZ_SEED and PXQ_IMAGE_FUZZ_RUNS (mutations per seed
// file) change it.
std::string Mutate(const std::string& seed, std::mt19937_64& rng) {
  std::string s = seed;
  auto at = [&](size_t n) { return n ? static_cast<size_t>(rng() % n) : 0; };
  const int steps = 1 + static_cast<int>(rng() % 4);
  for (int i = 0; i < steps && !s.empty(); ++i) {
    switch (rng() % 6) {
      case 0:
        s[at(s.size())] ^= static_cast<char>(1u << (rng() % 8));
        break;
      case 1: {
        static const unsigned char edges[] = {0x00, 0xFF, 0x7F, 0x80, 0x01, 0xFE};
        s[at(s.size())] = static_cast<char>(edges[rng() % sizeof edges]);
        break;
      }
      case 2:
        s.resize(at(s.size()));
        break;
      case 3: {
        const size_t from = at(s.size()), len = 1 + at(std::min<size_t>(64, s.size() - from));
        s.insert(at(s.size()), s.substr(from, len));
        break;
      }
      case 4: {
        const size_t from = at(s.size());
        s.erase(from, 1 + at(16));
        break;
      }
      default: {
        // Two or four bytes made large: the size fields of every format are such.
        const size_t p = at(s.size() > 4 ? s.size() - 4 : 1);
        const int n = rng() % 2 ? 2 : 4;
        for (int k = 0; k < n && p + static_cast<size_t>(k) < s.size(); ++k)
          s[p + static_cast<size_t>(k)] = static_cast<char>(rng() % 3 ? 0xFF : 0x7F);
        break;
      }
    }
  }
  return s;
}

TEST(HostilePictures, MutatedSeedsDecodeWholeOrFailCleanly) {
  const char* seedText = std::getenv("PXQ_IMAGE_FUZZ_SEED");
  const char* runsText = std::getenv("PXQ_IMAGE_FUZZ_RUNS");
  std::mt19937_64 rng(seedText ? std::strtoull(seedText, nullptr, 10) : 20261217);
  const int runs = runsText ? std::atoi(runsText) : 400;
  // A small pixel cap keeps each decoding short; the caps themselves are part of what is tried.
  const ImageLimits limits{uint64_t{1} << 20, size_t{1} << 20};
  std::vector<fs::path> seeds;
  for (const auto& e : fs::directory_iterator(HostileFolder()))
    if (e.path().filename().string().rfind("seed", 0) == 0) seeds.push_back(e.path());
  std::sort(seeds.begin(), seeds.end());
  ASSERT_GE(seeds.size(), 8u);
  int decoded = 0, refused = 0;
  for (const fs::path& p : seeds) {
    const std::string seed = HostileBytes(p);
    for (int i = 0; i < runs; ++i) {
      const std::string input = Mutate(seed, rng);
      auto got = DecodeImage(input, limits);
      ExpectWhole(got, limits, p.filename().string() + " mutation " + std::to_string(i));
      if (::testing::Test::HasFatalFailure()) return;
      (got.second ? refused : decoded)++;
    }
  }
  // Both ways are taken: the mutations reach the decoders' inner parts, not only their first checks.
  EXPECT_GT(decoded, 0);
  EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace toolkit
