// The image layer against Pillow: decoding, bounded decoding, scaling and encoding by extension.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "toolkit/image.h"
#include "toolkit/pictures.h"
#include "toolkit/random.h"

namespace toolkit {
namespace {

namespace fs = std::filesystem;
using picturetest::MaxDiff;
using picturetest::Pillow;
using picturetest::ReadFile;
using picturetest::ReadRaw;
using picturetest::WriteRaw;

// Fixture for comparisons with Pillow. SetUp has Pillow write the sample pictures into a fresh
// folder, and the helpers exchange pixels with it through raw .rgba files there. Paths are put
// between single quotes in the command text, so the folder's path must not contain one.
class PillowImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("pxq-pil-" + RandomString(10));
    fs::create_directories(dir_);
    std::string err;
    Pillow("make '" + dir_.string() + "'", &err);
    // A fatal failure in SetUp makes googletest skip the test body, so no test goes on to compare
    // against pictures that were never made. TearDown still runs.
    ASSERT_EQ(err, "");
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  // Pillow's decoding of a file.
  Image PillowDecode(const std::string& path) {
    // The raw pixels go next to the picture, under its name plus ".rgba". The check below is
    // EXPECT because ASSERT returns without a value and cannot be used in a function that returns
    // an Image.
    std::string err;
    Pillow("raw '" + path + "' '" + path + ".rgba'", &err);
    EXPECT_EQ(err, "");
    return ReadRaw(path + ".rgba");
  }
  // Sends the source pixels to Pillow and reads back its Lanczos scaling to w x h. Each call
  // overwrites the same two files, so the result has to be read before the next call.
  Image PillowLanczos(const Image& img, int w, int h) {
    WriteRaw(img, Path("in.rgba"));
    std::string err;
    Pillow("lanczos '" + Path("in.rgba") + "' " + std::to_string(w) + " " + std::to_string(h) + " '" +
               Path("out.rgba") + "'",
           &err);
    EXPECT_EQ(err, "");
    return ReadRaw(Path("out.rgba"));
  }
  fs::path dir_;
};

// A TIFF written by libtiff in big-endian byte order.
void WriteBigEndianTiff(const std::string& path) {
  // For libtiff the "b" in the mode means big-endian byte order, not binary as it does for fopen.
  // Without it the file would take the machine's own order.
  TIFF* tif = TIFFOpen(path.c_str(), "wb");
  // This returns from the helper only; the calling test carries on, and its check of the first two
  // bytes then fails.
  ASSERT_NE(tif, nullptr);
  const uint32_t w = 6, h = 3;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, h);
  for (uint32_t y = 0; y < h; ++y) {
    uint8_t row[w * 3];
    for (uint32_t x = 0; x < w; ++x) {
      // The largest values are 5 * 40 + 2 = 202, 200 and 5 * 2 * 9 = 90, so no channel wraps
      // around in its byte.
      row[x * 3] = static_cast<uint8_t>(x * 40 + y);
      row[x * 3 + 1] = static_cast<uint8_t>(200 - y * 50);
      row[x * 3 + 2] = static_cast<uint8_t>(x * y * 9);
    }
    TIFFWriteScanline(tif, row, y, 0);
  }
  TIFFClose(tif);
}

TEST_F(PillowImageTest, DecodesLikePillow) {
  WriteBigEndianTiff(Path("big-endian.tif"));
  // "MM" marks big-endian TIFF data. Without this check the case below could pass on a
  // little-endian file and prove nothing about byte order.
  ASSERT_EQ(ReadFile(Path("big-endian.tif")).substr(0, 2), "MM");
  struct Case {
    const char* file;
    ContentFormat format;
    // Largest difference allowed in a channel. Lossless formats must match exactly; JPEG decoders
    // may round a little differently.
    int tolerance;
  } cases[] = {
      {"alpha.png", ContentFormat::PNG, 0},   {"palette.png", ContentFormat::PNG, 0},
      {"photo.jpg", ContentFormat::JPEG, 2},  {"anim.gif", ContentFormat::GIF, 0},
      {"rgb24.bmp", ContentFormat::BMP, 0},   {"rgba32.bmp", ContentFormat::BMP, 0},
      {"plain.tif", ContentFormat::TIFF, 0},  {"lzw.tif", ContentFormat::TIFF, 0},
      {"big-endian.tif", ContentFormat::TIFF, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string bytes = ReadFile(Path(c.file));
    EXPECT_EQ(SniffFormat(bytes), c.format);
    auto [img, err] = DecodeImage(bytes);
    ASSERT_FALSE(err) << err.Text();
    Image want = PillowDecode(Path(c.file));
    ASSERT_GT(want.Width, 0);
    EXPECT_EQ(img.Width, want.Width);
    EXPECT_EQ(img.Height, want.Height);
    int diff = MaxDiff(img, want);
    // A negative difference would slip through the upper bound below, so it is ruled out first.
    EXPECT_GE(diff, 0);
    EXPECT_LE(diff, c.tolerance);
  }
  // The alpha fixture really has partial transparency, and the GIF's second frame is red.
  auto [alpha, aerr] = DecodeImage(ReadFile(Path("alpha.png")));
  // Second pixel of the top row, fourth byte: its alpha.
  EXPECT_EQ(alpha.Pixels[1 * 4 + 3], 40);
  auto [gif, gerr] = DecodeImage(ReadFile(Path("anim.gif")));
  // Stays true only if no pixel differs from pure red. A picture without pixels would leave it
  // true as well and so fail the check.
  bool allRed = true;
  for (size_t i = 0; i < gif.Pixels.size(); i += 4)
    allRed = allRed && gif.Pixels[i] == 255 && gif.Pixels[i + 1] == 0 && gif.Pixels[i + 2] == 0;
  EXPECT_FALSE(allRed) << "the first frame, not the red second one";
}

// A PNG header (signature and IHDR with a correct checksum) that declares the size, and no pixels.
std::string PngHeader(uint32_t w, uint32_t h) {
  // Appends the most significant byte first, the order PNG uses for its numbers.
  auto be32 = [](std::string* s, uint32_t v) {
    for (int i = 3; i >= 0; --i) s->push_back(static_cast<char>(v >> (i * 8)));
  };
  std::string chunk = "IHDR";
  be32(&chunk, w);
  be32(&chunk, h);
  // The length is given because the literal holds zero bytes, at the first of which a plain C
  // string would end.
  chunk += std::string("\x08\x06\x00\x00\x00", 5);
  // The checksum covers the chunk's type and data but not its length. It works bit by bit: 0u -
  // (crc & 1u) is all ones when the low bit is set and zero otherwise, so the polynomial is mixed
  // in only when a one is shifted out. The final inversion happens where the value is appended.
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : chunk) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  std::string out = "\x89PNG\r\n\x1a\n";
  // The length counts the data alone: 4 bytes of width, 4 of height and the 5 that follow make 13,
  // without the four letters of the type.
  be32(&out, 13);
  out += chunk;
  be32(&out, ~crc);
  return out;
}

// The low bytes of v, least significant first: LittleEndian(100000, 4) gives A0 86 01 00. More
// than 4 bytes would shift a 32-bit value by its full width, which is undefined.
std::string LittleEndian(uint32_t v, int bytes) {
  std::string s;
  for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>(v >> (i * 8)));
  return s;
}

TEST_F(PillowImageTest, RefusesWhatIsNoPictureOrTooLarge) {
  const std::string png = ReadFile(Path("alpha.png"));
  // A 14-byte file header (2 + 4 + 4 + 4) and a 40-byte info header (4 + 4 + 4 + 2 + 2 + 24) add
  // up to the 54 given as the start of the pixels. No pixels follow, so the refusal has to come
  // from the declared size.
  const std::string bmpHuge = "BM" + LittleEndian(0, 4) + LittleEndian(0, 4) + LittleEndian(54, 4) + LittleEndian(40, 4) + LittleEndian(100000, 4) + LittleEndian(100000, 4) +
                              LittleEndian(1, 2) + LittleEndian(24, 2) + std::string(24, '\0');
  const std::string gifHuge = "GIF89a" + LittleEndian(65535, 2) + LittleEndian(65535, 2) + std::string("\x00\x00\x00", 3) + ";";
  struct Case {
    // The bytes are a std::string because some cases hold zeros; those are built with an explicit
    // length, such as 16 for the WebP head.
    std::string name, bytes, errorPart;
  } cases[] = {
      {"text", "this is no picture at all", "no known picture format"},
      {"empty", "", "no known picture format"},
      {"truncated PNG", png.substr(0, png.size() / 2), "PNG"},
      {"PNG header of 100000 x 100000", PngHeader(100000, 100000), "100000 x 100000 pixels is larger than 64000000"},
      {"BMP header of 100000 x 100000", bmpHuge, "100000 x 100000"},
      {"GIF header of 65535 x 65535", gifHuge, "65535 x 65535"},
      {"WebP", std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), "WebP pictures are not decoded"},
      {"PDF", "%PDF-1.4\n", "PDF pictures are not decoded"},
  };
  for (const auto& c : cases) {
    auto [img, err] = DecodeImage(c.bytes);
    ASSERT_TRUE(err) << c.name;
    EXPECT_NE(err.Text().find(c.errorPart), std::string::npos) << c.name << ": " << err.Text();
    EXPECT_TRUE(img.Pixels.empty()) << c.name;
  }
  // The byte cap: one below the input's size refuses it, its size takes it.
  EXPECT_TRUE(DecodeImage(png, ImageLimits{kDefaultMaxPixels, png.size() - 1}).second);
  EXPECT_FALSE(DecodeImage(png, ImageLimits{kDefaultMaxPixels, png.size()}).second);
  fs::path onDisk = dir_ / "alpha.png";
  // The byte cap holds for reading from disk as well as for bytes in memory.
  EXPECT_TRUE(ReadImageFile(onDisk.string(), ImageLimits{kDefaultMaxPixels, png.size() - 1}).second);
  // The pixel cap, for the formats stb reads and for TIFF: 7 x 5 and 9 x 4 pixels.
  EXPECT_TRUE(DecodeImage(png, ImageLimits{34, kDefaultMaxImageBytes}).second);
  // 7 * 5 = 35 pixels: a cap of 34 refuses the picture and 35 takes it, so the cap itself is still
  // allowed.
  EXPECT_FALSE(DecodeImage(png, ImageLimits{35, kDefaultMaxImageBytes}).second);
  const std::string tif = ReadFile(Path("lzw.tif"));
  auto [tiny, terr] = DecodeImage(tif, ImageLimits{35, kDefaultMaxImageBytes});
  ASSERT_TRUE(terr);
  // 9 * 4 = 36 is one above the cap of 35, and the message must name the size that was found.
  EXPECT_NE(terr.Text().find("9 x 4 pixels"), std::string::npos) << terr.Text();
  EXPECT_FALSE(DecodeImage(tif, ImageLimits{36, kDefaultMaxImageBytes}).second);
}

TEST(ImageSniffTest, KnowsFormatsByTheirFirstBytes) {
  // Two letters are too little to tell a bitmap from text. Here the info header's size, 40, stands
  // at offset 14, right after the file header; "BM and then a text" has the letters "text" in that
  // place and must stay Unknown.
  const std::string bmpHead = "BM" + std::string(12, '\0') + LittleEndian(40, 4);
  struct Case {
    std::string head;
    ContentFormat want;
  } cases[] = {
      {"\x89PNG\r\n\x1a\n", ContentFormat::PNG},     {"\xFF\xD8\xFF\xE0", ContentFormat::JPEG},
      {"GIF87a", ContentFormat::GIF},                {"GIF89a", ContentFormat::GIF},
      {bmpHead, ContentFormat::BMP},                 {"BM and then a text", ContentFormat::Unknown},
      {std::string("II*\0", 4), ContentFormat::TIFF}, {std::string("MM\0*", 4), ContentFormat::TIFF},
      {std::string("RIFF\0\0\0\0WEBP", 12), ContentFormat::WebP},
      {std::string("RIFF\0\0\0\0WAVE", 12), ContentFormat::Unknown},
      {std::string("\0\0\1\0", 4), ContentFormat::ICO}, {"%PDF-1.7", ContentFormat::PDF},
      {"%PDF", ContentFormat::Unknown},               {"\x89PN", ContentFormat::Unknown},
      {"", ContentFormat::Unknown},
  };
  for (const auto& c : cases) EXPECT_EQ(SniffFormat(c.head), c.want) << FormatName(c.want) << " " << c.head;
}

// A test picture that tells directions and scales apart: red rises from left to right, green from
// top to bottom, and blue is a checkerboard of 8-pixel squares with the values 20 and 220. Alpha
// is the same everywhere, 128 or 255.
Image Pattern(int w, int h, bool halfTransparent) {
  Image img;
  img.Width = w;
  img.Height = h;
  img.Pixels.resize(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &img.Pixels[(static_cast<size_t>(y) * w + x) * 4];
      // The first column gets 0 and the last 255. The max keeps a picture one pixel wide from
      // dividing by zero; its only column gets 0.
      p[0] = static_cast<uint8_t>((x * 255) / std::max(1, w - 1));
      p[1] = static_cast<uint8_t>((y * 255) / std::max(1, h - 1));
      p[2] = static_cast<uint8_t>(((x / 8 + y / 8) % 2) * 200 + 20);
      p[3] = halfTransparent ? 128 : 255;
    }
  return img;
}

TEST_F(PillowImageTest, ScalesToAWidth) {
  struct Case {
    // The height follows the width's scale and is rounded: 3 x 1 becomes 1190 / 3 = 396.67, so 397
    // rather than 396.
    int w, h, wantW, wantH;
  } cases[] = {{2380, 1000, 1190, 500}, {595, 250, 1190, 500}, {1, 1, 1190, 1190}, {3, 1, 1190, 397}, {1190, 3000, 1190, 3000}};
  for (const auto& c : cases) {
    auto [r, err] = ResizeImageToWidth(Pattern(c.w, c.h, false), 1190);
    ASSERT_FALSE(err) << c.w << "x" << c.h << ": " << err.Text();
    EXPECT_EQ(r.Width, c.wantW);
    EXPECT_EQ(r.Height, c.wantH) << c.w << "x" << c.h;
  }
  // Already the target size: the same pixels, half-transparent ones and colour under alpha 0 included.
  for (bool half : {false, true}) {
    Image src = Pattern(1190, 500, half);
    // Pixel 0 becomes fully transparent with blue 20 still under it, and pixel 1 nearly so. Going
    // through premultiplied colour would lose that blue, so equality shows that the pixels were
    // not resampled.
    src.Pixels[3] = 0;
    src.Pixels[7] = 1;
    auto [same, err] = ResizeImageToWidth(src, 1190);
    ASSERT_FALSE(err);
    EXPECT_EQ(same.Pixels, src.Pixels);
  }
  // Only the height changes: every column keeps its values where the rows are flat.
  Image rows = Pattern(40, 10, true);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 40; ++x) rows.Pixels[(y * 40 + x) * 4 + 1] = 90;
  auto [taller, terr] = ResizeImage(rows, 40, 25);
  ASSERT_FALSE(terr);
  // Red depends on the column alone, and the last column has 39 * 255 / 39 = 255. Scaling the rows
  // from 10 to 25 must leave it exactly there.
  for (int y = 0; y < 25; ++y) EXPECT_EQ(taller.Pixels[(y * 40 + 39) * 4 + 0], 255) << y;

  // A flat colour stays flat, opaque and half transparent.
  for (uint8_t a : {uint8_t{255}, uint8_t{128}}) {
    Image flat;
    flat.Width = 37;
    flat.Height = 11;
    for (int i = 0; i < 37 * 11; ++i) flat.Pixels.insert(flat.Pixels.end(), {201, 13, 77, a});
    // One enlargement and one reduction. Exact equality requires the filter's weights to add up to
    // one at the borders too, and the colour to come back unchanged after weighting by alpha.
    for (auto [w, h] : {std::pair{1190, 354}, std::pair{5, 2}}) {
      auto [r, err] = ResizeImage(flat, w, h);
      ASSERT_FALSE(err);
      for (size_t i = 0; i < r.Pixels.size(); i += 4) {
        ASSERT_EQ(r.Pixels[i], 201) << i;
        ASSERT_EQ(r.Pixels[i + 1], 13) << i;
        ASSERT_EQ(r.Pixels[i + 2], 77) << i;
        ASSERT_EQ(r.Pixels[i + 3], a) << i;
      }
    }
  }
  // A result above the cap is refused before anything is allocated: 1 x 10000 would become
  // 1190 x 11,900,000.
  auto [tall, tallErr] = ResizeImageToWidth(Pattern(1, 10000, false), 1190);
  // The height follows from 10000 * 1190 = 11,900,000, which makes over 14 thousand million
  // pixels.
  ASSERT_TRUE(tallErr);
  EXPECT_NE(tallErr.Text().find("1190 x 11900000"), std::string::npos) << tallErr.Text();
  // 100 * 100 is 10000 pixels, one above the cap passed as the last argument.
  EXPECT_TRUE(ResizeImage(Pattern(4, 4, false), 100, 100, 9999).second);
  EXPECT_TRUE(ResizeImage(Image{}, 10, 10).second);
}

TEST_F(PillowImageTest, LanczosLikePillow) {
  struct Case {
    int w, h, toW, toH;
    bool half;
  } cases[] = {{97, 61, 40, 25, false}, {97, 61, 150, 90, false}, {97, 61, 40, 25, true}, {60, 30, 119, 50, true}};
  for (const auto& c : cases) {
    // The helper's own failures carry this text too, so a failed run of Pillow can be matched to
    // its case.
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " to " + std::to_string(c.toW) + "x" +
                 std::to_string(c.toH) + (c.half ? " half transparent" : " opaque"));
    Image src = Pattern(c.w, c.h, c.half);
    auto [ours, err] = ResizeImage(src, c.toW, c.toH);
    ASSERT_FALSE(err);
    Image theirs = PillowLanczos(src, c.toW, c.toH);
    int diff = MaxDiff(ours, theirs);
    EXPECT_GE(diff, 0);
    // Pillow keeps premultiplied colour in 8 bits (rounded on the way in, cut on the way out), which
    // alone moves a half-transparent pixel by up to two levels; ours stays in floating point.
    EXPECT_LE(diff, c.half ? 3 : 2);
  }
}

TEST_F(PillowImageTest, EncodesByTheExtension) {
  Image img = Pattern(33, 21, false);
  Image clear = Pattern(33, 21, true);
  // JPEG's loss is small on smooth pictures: gradients without the checkerboard.
  Image smooth = Pattern(33, 21, false);
  // Index 2 and every fourth after it is blue. The checkerboard's jumps of 200 levels would smear
  // under JPEG and swamp the tolerance.
  for (size_t i = 2; i < smooth.Pixels.size(); i += 4) smooth.Pixels[i] = 120;
  struct Case {
    std::string name;
    // Points at the local pictures above, which outlive the table. The half-transparent one is
    // used only with PNG, since JPEG has no alpha.
    const Image* img;
    int tolerance;
    ContentFormat format;
  } cases[] = {
      {"a.png", &img, 0, ContentFormat::PNG},    {"b.PNG", &clear, 0, ContentFormat::PNG},
      {"c.jpg", &smooth, 12, ContentFormat::JPEG}, {"d.JpEg", &smooth, 12, ContentFormat::JPEG},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(WriteImageFile(*c.img, Path(c.name)));
    const std::string bytes = ReadFile(Path(c.name));
    EXPECT_EQ(SniffFormat(bytes), c.format);
    // Pillow reads the file back, so a mistake in the encoder cannot be hidden by the same mistake
    // in the decoder here.
    Image back = PillowDecode(Path(c.name));
    int diff = MaxDiff(back, *c.img);
    EXPECT_GE(diff, 0);
    EXPECT_LE(diff, c.tolerance);
  }
  // On average a level or two.
  Image jpeg = PillowDecode(Path("c.jpg"));
  // The loop below indexes both pictures by the first one's size, so unequal sizes must stop the
  // test here.
  ASSERT_EQ(jpeg.Pixels.size(), smooth.Pixels.size());
  double total = 0;
  // The bytes are promoted to int before subtracting, so a negative difference is possible and abs
  // is needed. Alpha bytes count in the average as well.
  for (size_t i = 0; i < jpeg.Pixels.size(); ++i) total += std::abs(jpeg.Pixels[i] - smooth.Pixels[i]);
  EXPECT_LT(total / static_cast<double>(jpeg.Pixels.size()), 2.0);

  // Only the last extension counts, so "g.png.txt" is refused, as is a name with none. BMP and GIF
  // can be decoded but not written.
  for (const char* refused : {"e.gif", "f", "g.png.txt", "h.bmp"}) {
    Error err = WriteImageFile(img, Path(refused));
    ASSERT_TRUE(err) << refused;
    EXPECT_NE(err.Text().find("no picture format"), std::string::npos) << err.Text();
    EXPECT_FALSE(fs::exists(Path(refused))) << refused;
  }
  EXPECT_TRUE(EncodeImageFor(Image{}, "x.jpg").second);
}

}  // namespace
}  // namespace toolkit
