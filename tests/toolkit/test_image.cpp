/*
 * Checks saving base64 text as a file, PNG encoding, PNG and TIFF decoding, and Lanczos scaling,
 * on tiny pictures whose expected bytes can be worked out by hand. Tests run in a fresh folder of
 * their own, so counting its entries shows whether a write left something extra behind. Failures
 * come back as an Error that converts to true, alone or as the second half of a pair. Pictures are
 * row by row, four bytes a pixel in the order red, green, blue, alpha, so a channel sits at (y *
 * width + x) * 4 + c.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tiffio.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "toolkit/image.h"
#include "toolkit/random.h"

namespace toolkit {
namespace {

namespace fs = std::filesystem;

// "Hello, PNG!" and a second line, in standard base64.
constexpr const char* kHello = "SGVsbG8sIFBORyE=";

class ImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The random part keeps test processes that run at the same time out of each other's folder,
    // which matters because TearDown removes it whole.
    dir_ = fs::temp_directory_path() / ("pxq-img-" + RandomString(10));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Counts what lies directly in the folder, under whatever name, so a stray temporary file is
  // noticed without knowing what it is called.
  size_t Entries() { return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator())); }
  fs::path dir_;
};

TEST_F(ImageTest, Base64ToImageWritesTheDecodedBytes) {
  struct Case {
    std::string input;
    std::string want;
  } cases[] = {
      {std::string("data:image/png;base64,") + kHello, "Hello, PNG!"},
      {kHello, "Hello, PNG!"},
      {"SGVs\r\nbG8s\nIFBO\r\nRyE=\n", "Hello, PNG!"},
      {"data:image/jpeg;base64,QUJD", "ABC"},
      {"data:imag,QUJD", ""},  // no data-URL prefix: the whole text is data, and "," is no base64
      {"", ""},
  };
  int i = 0;
  for (const auto& c : cases) {
    fs::path p = dir_ / ("out" + std::to_string(i++) + ".png");
    Error err = Base64ToImage(c.input, p.string());
    // An empty want with a non-empty input marks a case that must fail. Empty input is different:
    // it succeeds and writes a file of no bytes.
    if (c.want.empty() && !c.input.empty()) {
      EXPECT_TRUE(err) << c.input;
      EXPECT_FALSE(fs::exists(p)) << c.input;
      continue;
    }
    ASSERT_FALSE(err) << c.input << ": " << err.Text();
    EXPECT_EQ(Read(p), c.want) << c.input;
  }
  // Six cases, one of them refused, leave five files, the empty one included.
  EXPECT_EQ(Entries(), 5u) << "no temporary file is left behind";
}

TEST_F(ImageTest, Base64ToImageFailuresLeaveNoPartialFile) {
  fs::path p = dir_ / "img.png";
  Error noComma = Base64ToImage("data:image/png", p.string());
  EXPECT_EQ(noComma.Text(), "invalid base64 string");
  EXPECT_FALSE(fs::exists(p));

  // Decoding fails after good bytes: nothing is written and an existing file stays as it was.
  std::ofstream(p) << "old";
  // In order: padding missing, a character outside the alphabet, a stray "=", "=" inside a group,
  // data after the padding, and leftover bits that are not zero ("R" is 010001, of which only the
  // top two bits belong to the byte).
  const char* bad[] = {"QUJDRA", "QUJD*UJD", "QUJD=", "QU=D", "QUJDRA==QUJD", "QR=="};
  for (const char* b : bad) {
    Error err = Base64ToImage(std::string("data:image/png;base64,") + b, p.string());
    EXPECT_TRUE(err) << b;
    EXPECT_EQ(Read(p), "old") << b;
  }
  EXPECT_EQ(Entries(), 1u);

  Error noFolder = Base64ToImage(kHello, (dir_ / "missing" / "x.png").string());
  EXPECT_TRUE(noFolder);
}

TEST_F(ImageTest, Base64ToImageReplacesAnExistingFile) {
  fs::path p = dir_ / "img.png";
  std::ofstream(p) << "a much longer old content";
  ASSERT_FALSE(Base64ToImage("QUJD", p.string()));
  EXPECT_EQ(Read(p), "ABC");
  EXPECT_NE(fs::status(p).permissions() & fs::perms::owner_read, fs::perms::none);
}

Image Solid(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
  Image img;
  img.Width = w;
  img.Height = h;
  for (int i = 0; i < w * h; ++i) img.Pixels.insert(img.Pixels.end(), {r, g, b, a});
  return img;
}

TEST_F(ImageTest, PngRoundTrip) {
  Image img = Solid(3, 2, 10, 20, 30);
  // Pixel 4 is column 1 of row 1. Its colour stays 10, 20, 30 under alpha 0, and the comparison
  // below requires that hidden colour to survive encoding too.
  img.Pixels[4 * 4 + 3] = 0;  // one transparent pixel
  img.Pixels[5 * 4 + 0] = 250;
  auto [png, err] = EncodePNG(img);
  ASSERT_FALSE(err);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  auto [back, err2] = DecodeImage(png);
  ASSERT_FALSE(err2) << err2.Text();
  EXPECT_EQ(back.Width, 3);
  EXPECT_EQ(back.Height, 2);
  EXPECT_EQ(back.Pixels, img.Pixels);

  fs::path p = dir_ / "round.png";
  ASSERT_FALSE(WritePNGFile(img, p.string()));
  auto [fromFile, err3] = ReadImageFile(p.string());
  ASSERT_FALSE(err3);
  EXPECT_EQ(fromFile.Pixels, img.Pixels);
  EXPECT_EQ(Entries(), 1u);

  EXPECT_TRUE(DecodeImage("not an image").second);
  EXPECT_TRUE(ReadImageFile((dir_ / "none.png").string()).second);
  EXPECT_TRUE(EncodePNG(Image{}).second);
}

TEST_F(ImageTest, ReadsTiff) {
  fs::path p = dir_ / "in.tif";
  {
    TIFF* tif = TIFFOpen(p.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    const uint32_t w = 4, h = 2;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, h);
    for (uint32_t y = 0; y < h; ++y) {
      uint8_t row[12];
      for (uint32_t x = 0; x < w; ++x) {
        row[x * 3] = static_cast<uint8_t>(y == 0 ? 255 : 0);
        row[x * 3 + 1] = static_cast<uint8_t>(x * 60);
        row[x * 3 + 2] = 7;
      }
      TIFFWriteScanline(tif, row, y, 0);
    }
    // Closing writes out the directory that makes the file readable, so it has to come before
    // ReadImageFile.
    TIFFClose(tif);
  }
  auto [img, err] = ReadImageFile(p.string());
  ASSERT_FALSE(err) << err.Text();
  ASSERT_EQ(img.Width, 4);
  ASSERT_EQ(img.Height, 2);
  // Top-left first: the first row is red.
  EXPECT_EQ(img.Pixels[0], 255);
  // Pixel 3 of the top row: green was written as 3 * 60 = 180.
  EXPECT_EQ(img.Pixels[3 * 4 + 1], 180);
  EXPECT_EQ(img.Pixels[4 * 4 + 0], 0);
  EXPECT_EQ(img.Pixels[4 * 4 + 2], 7);
  // The file has three samples a pixel, so alpha is filled in as opaque.
  EXPECT_EQ(img.Pixels[4 * 4 + 3], 255);
}

TEST_F(ImageTest, LanczosResize) {
  Image solid = Solid(40, 30, 200, 100, 50);
  for (auto [w, h] : {std::pair{10, 7}, std::pair{80, 61}, std::pair{1, 1}}) {
    auto [r, rerr] = ResizeImage(solid, w, h);
    ASSERT_FALSE(rerr) << rerr.Text();
    ASSERT_EQ(r.Width, w);
    ASSERT_EQ(r.Height, h);
    ASSERT_EQ(r.Pixels.size(), static_cast<size_t>(w * h * 4));
    for (size_t i = 0; i < r.Pixels.size(); i += 4) {
      ASSERT_NEAR(r.Pixels[i], 200, 1);
      ASSERT_NEAR(r.Pixels[i + 1], 100, 1);
      ASSERT_NEAR(r.Pixels[i + 3], 255, 1);
    }
  }
  // A half-black, half-white image keeps its halves when shrunk.
  Image halves = Solid(64, 8, 0, 0, 0);
  for (int y = 0; y < 8; ++y)
    for (int x = 32; x < 64; ++x)
      for (int c = 0; c < 3; ++c) halves.Pixels[(y * 64 + x) * 4 + c] = 255;
  Image small = ResizeImage(halves, 16, 2).first;
  // The halves meet at column 8 of 16. Columns 0 and 15 are far from that step, so ringing of the
  // filter around it does not disturb these bounds.
  EXPECT_LT(small.Pixels[0], 5);
  EXPECT_GT(small.Pixels[15 * 4], 250);
  // Colour under fully transparent pixels does not bleed into opaque ones.
  Image mixed = Solid(8, 8, 255, 0, 0, 0);
  // The first 32 pixels are the upper four rows, made opaque blue; the lower four stay red with
  // alpha 0.
  for (int i = 0; i < 32; ++i) {
    mixed.Pixels[i * 4] = 0;
    mixed.Pixels[i * 4 + 2] = 255;
    mixed.Pixels[i * 4 + 3] = 255;
  }
  Image m = ResizeImage(mixed, 4, 4).first;
  EXPECT_LT(m.Pixels[4 * 4 * 0 + 0], 5);  // top-left is still blue, no red mixed in
  EXPECT_GT(m.Pixels[2], 250);
  EXPECT_TRUE(ResizeImage(solid, 0, 5).second);
}

}  // namespace
}  // namespace toolkit
