// PDF documents read back with poppler's tools, rendered pages measured with Pillow.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/document.h"
#include "pdf/picture_pdf.h"
#include "toolkit/image.h"
#include "toolkit/json.h"
#include "toolkit/pictures.h"
#include "toolkit/random.h"

namespace pdf {
namespace {

namespace fs = std::filesystem;
using picturetest::Pillow;
using picturetest::ReadFile;

struct PageFacts {
  int pages = 0;
  double widthPt = 0, heightPt = 0;
  std::vector<std::pair<int, int>> images;  // pixel sizes of the images, masks left out
  double left = 0, top = 0, right = 0, bottom = 0;  // the drawn picture at 72 dpi, in points
};

class PdfTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("pxq-pdf-" + toolkit::RandomString(10));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  void MakeFixtures() {
    std::string err;
    Pillow("make '" + dir_.string() + "'", &err);
    ASSERT_EQ(err, "");
  }

  // What poppler reads in the document, and where the picture is on the rendered page.
  PageFacts Inspect(const std::string& pdfBytes, const std::string& name) {
    PageFacts f;
    const std::string path = Path(name + ".pdf");
    std::ofstream(path, std::ios::binary) << pdfBytes;
    int status = 0;
    std::string info = picturetest::Run("pdfinfo '" + path + "'", &status);
    EXPECT_EQ(status, 0) << info;
    std::istringstream lines(info);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("Pages:", 0) == 0) f.pages = std::stoi(line.substr(6));
      if (line.rfind("Page size:", 0) == 0) std::sscanf(line.c_str() + 10, "%lf x %lf", &f.widthPt, &f.heightPt);
    }
    std::string list = picturetest::Run("pdfimages -list '" + path + "'", &status);
    EXPECT_EQ(status, 0) << list;
    std::istringstream rows(list);
    int n = 0;
    for (std::string line; std::getline(rows, line); ++n) {
      if (n < 2) continue;  // the header and its rule
      std::istringstream cols(line);
      std::string page, num, type;
      int w = 0, h = 0;
      cols >> page >> num >> type >> w >> h;
      if (type == "image") f.images.emplace_back(w, h);
    }
    std::string out = picturetest::Run("pdftoppm -r 72 -png -singlefile '" + path + "' '" + Path(name) + "'", &status);
    EXPECT_EQ(status, 0) << out;
    std::string err;
    std::string box = Pillow("bbox '" + Path(name + ".png") + "'", &err);
    EXPECT_EQ(err, "");
    std::sscanf(box.c_str(), "%lf %lf %lf %lf", &f.left, &f.top, &f.right, &f.bottom);
    return f;
  }

  // The rendered picture (every pixel it touches, at 72 dpi) has each edge within one pixel of where the
  // millimetres put it: 141.7 pt from the left and 11.3 pt from the top, 892.5 x 375 pt for the dashboard.
  static void ExpectBox(const PageFacts& f, double xMm, double yMm, double wMm, double hMm) {
    EXPECT_NEAR(f.left, xMm * kPointsPerMm, 1);
    EXPECT_NEAR(f.top, yMm * kPointsPerMm, 1);
    EXPECT_NEAR(f.right, (xMm + wMm) * kPointsPerMm, 1);
    EXPECT_NEAR(f.bottom, (yMm + hMm) * kPointsPerMm, 1);
  }

  // One A2 portrait page with one 1190 x 500 picture at 50 mm, 4 mm, 314.85 x 132.29 mm large.
  void ExpectDashboardPage(const PageFacts& f) {
    EXPECT_EQ(f.pages, 1);
    EXPECT_NEAR(f.widthPt, 1190.55, 0.01);
    EXPECT_NEAR(f.heightPt, 1683.78, 0.01);
    ASSERT_EQ(f.images.size(), 1u);
    EXPECT_EQ(f.images[0], std::make_pair(1190, 500));
    ExpectBox(f, 50, 4, 1190 * kMmPerPixel, 500 * kMmPerPixel);
    EXPECT_NEAR(1190 * kMmPerPixel, 314.85, 0.005);
    EXPECT_NEAR(500 * kMmPerPixel, 132.29, 0.005);
  }

  fs::path dir_;
};

toolkit::Image Flat(int w, int h, uint8_t a = 255) {
  toolkit::Image img;
  img.Width = w;
  img.Height = h;
  for (int i = 0; i < w * h; ++i) img.Pixels.insert(img.Pixels.end(), {30, 60, 200, a});
  return img;
}

TEST_F(PdfTest, PlacesAPictureInMillimetres) {
  auto [png, perr] = toolkit::EncodePNG(Flat(1190, 500));
  ASSERT_FALSE(perr);
  auto [doc, err] = Document::Create("P", "a2");
  ASSERT_FALSE(err) << err.Text();
  ASSERT_FALSE(doc->AddPage());
  ASSERT_FALSE(doc->SetFont("Arial", "", 11));
  ASSERT_FALSE(doc->PlacePNG(png, 50, 4, 0, 0));
  auto [bytes, oerr] = doc->Output();
  ASSERT_FALSE(oerr) << oerr.Text();
  EXPECT_EQ(bytes.substr(0, 5), "%PDF-");
  ExpectDashboardPage(Inspect(bytes, "placed"));
  // Compressed: a flat picture of 1.8 MB of samples takes little room.
  EXPECT_LT(bytes.size(), 100000u);
}

TEST_F(PdfTest, SizesOrientationsAndGivenSizes) {
  struct Case {
    const char *orientation, *size;
    double w, h;
  } cases[] = {{"P", "a4", 595.28, 841.89}, {"L", "A4", 841.89, 595.28}, {"l", "a3", 1190.55, 841.89}};
  auto [png, perr] = toolkit::EncodePNG(Flat(100, 50, 128));
  ASSERT_FALSE(perr);
  for (const auto& c : cases) {
    auto [doc, err] = Document::Create(c.orientation, c.size);
    ASSERT_FALSE(err) << err.Text();
    ASSERT_FALSE(doc->AddPage());
    // 100 mm wide, the height in proportion: 50 mm, at 10 mm, 20 mm.
    ASSERT_FALSE(doc->PlacePNG(png, 10, 20, 100, 0));
    auto [bytes, oerr] = doc->Output();
    ASSERT_FALSE(oerr);
    PageFacts f = Inspect(bytes, std::string(c.orientation) + c.size);
    EXPECT_NEAR(f.widthPt, c.w, 0.01) << c.orientation << c.size;
    EXPECT_NEAR(f.heightPt, c.h, 0.01) << c.orientation << c.size;
    ExpectBox(f, 10, 20, 100, 50);
    ASSERT_EQ(f.images.size(), 1u) << "the transparency is a mask, not a second image";
  }
}

TEST_F(PdfTest, RefusesWhatItCannotDo) {
  EXPECT_TRUE(Document::Create("X", "a4").second);
  EXPECT_TRUE(Document::Create("P", "a5").second);
  auto [doc, err] = Document::Create("P", "a4");
  ASSERT_FALSE(err);
  auto [png, perr] = toolkit::EncodePNG(Flat(4, 4));
  EXPECT_TRUE(doc->PlacePNG(png, 0, 0, 0, 0)) << "no page yet";
  EXPECT_TRUE(doc->SetFont("Arial", "", 11)) << "no page yet";
  ASSERT_FALSE(doc->AddPage());
  EXPECT_TRUE(doc->AddPage("X")) << "no such orientation";
  EXPECT_EQ(doc->PageCount(), 1);
  EXPECT_TRUE(doc->SetFont("Comic", "", 11));
  EXPECT_TRUE(doc->SetFont("Arial", "X", 11));
  EXPECT_TRUE(doc->SetFont("Arial", "", 0));
  EXPECT_FALSE(doc->SetFont("arial", "BI", 9));
  auto [jpeg, jerr] = toolkit::EncodeJPEG(Flat(4, 4));
  toolkit::Error notPng = doc->PlacePNG(jpeg, 0, 0, 0, 0);
  ASSERT_TRUE(notPng);
  EXPECT_EQ(notPng.Text(), "pdf: the picture is no PNG");
  EXPECT_TRUE(doc->PlacePNG(png.substr(0, png.size() - 20), 0, 0, 0, 0)) << "a truncated PNG";
  EXPECT_TRUE(doc->PlacePNG(png, 0, 0, -1, 0));
  EXPECT_TRUE(doc->PlacePNG(png, NAN, 0, 0, 0));
  // The document is still whole after the refusals.
  ASSERT_FALSE(doc->PlacePNG(png, 0, 0, 0, 0));
  auto [bytes, oerr] = doc->Output();
  ASSERT_FALSE(oerr) << oerr.Text();
  EXPECT_EQ(Inspect(bytes, "after").images.size(), 1u);
}

TEST_F(PdfTest, TheDashboardStepGivesOnePageGeometry) {
  MakeFixtures();
  const std::string png = ReadFile(Path("capture.png"));
  std::string err;
  // The data URL of the PNG, made by Python's own base64.
  int status = 0;
  std::string b64 = picturetest::Run("/usr/bin/python3 -c \"import base64,sys; "
                                     "sys.stdout.write(base64.b64encode(open(sys.argv[1],'rb').read()).decode())\" '" +
                                         Path("capture.png") + "'",
                                     &status);
  ASSERT_EQ(status, 0) << b64;
  struct Case {
    std::string name;
    std::pair<PicturePdf, toolkit::Error> got;
  } cases[] = {
      {"jpeg", PictureToPdf(ReadFile(Path("capture.jpg")))},
      {"tiff", PictureToPdf(ReadFile(Path("capture.tif")))},
      {"png", PictureToPdf(png)},
      {"data-url", Base64PictureToPdf("data:image/png;base64," + b64)},
      {"bare-base64", Base64PictureToPdf(b64)},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.got.second) << c.got.second.Text();
    EXPECT_EQ(c.got.first.Width, 1190);
    EXPECT_EQ(c.got.first.Height, 500);
    auto [scaled, serr] = toolkit::DecodeImage(c.got.first.Png);
    ASSERT_FALSE(serr);
    EXPECT_EQ(scaled.Width, 1190);
    ExpectDashboardPage(Inspect(c.got.first.Pdf, c.name));
  }
  EXPECT_EQ(cases[2].got.first.Pdf, cases[3].got.first.Pdf) << "bytes and data URL give the same document";

  // A narrower picture is enlarged to the same width.
  auto [small, smallErr] = toolkit::ResizeImage(toolkit::DecodeImage(png).first, 595, 250);
  ASSERT_FALSE(smallErr);
  auto [smallPng, spErr] = toolkit::EncodePNG(small);
  auto [enlarged, eErr] = PictureToPdf(smallPng);
  ASSERT_FALSE(eErr);
  ExpectDashboardPage(Inspect(enlarged.Pdf, "enlarged"));

  // Bytes that are no picture: the decoder's error and no document.
  const std::string noPicture = "<html>no picture</html>";
  auto [none, noneErr] = PictureToPdf(noPicture);
  ASSERT_TRUE(noneErr);
  EXPECT_EQ(noneErr.Text(), toolkit::DecodeImage(noPicture).second.Text());
  EXPECT_TRUE(none.Pdf.empty());
  auto [badB64, bErr] = Base64PictureToPdf("data:image/png");
  ASSERT_TRUE(bErr);
  EXPECT_EQ(bErr.Text(), "invalid base64 string");
  EXPECT_TRUE(Base64PictureToPdf("not*base64").second);
  // Within the caps only.
  EXPECT_TRUE(PictureToPdf(png, toolkit::ImageLimits{1000, toolkit::kDefaultMaxImageBytes}).second);
  // A hostile picture (a JPEG whose Huffman table counts more than 256 codes, as a data URL) is the
  // decoder's refusal, and no document.
  const std::string hostile =
      ReadFile(std::string(PXQ_SOURCE_DIR_FALLBACK) + "/tests/toolkit/hostile/jpeg_huffman_counts_past_256.jpg");
  ASSERT_FALSE(hostile.empty());
  auto [refused, rErr] = Base64PictureToPdf("data:image/jpeg;base64," + toolkit::Base64Encode(hostile));
  ASSERT_TRUE(rErr);
  EXPECT_EQ(rErr.Text(), "image: JPEG: Bogus Huffman table definition");
  EXPECT_TRUE(refused.Pdf.empty());
}

}  // namespace
}  // namespace pdf
