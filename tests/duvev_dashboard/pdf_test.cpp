// The dashboard saved as a PDF file over HTTP (/duv-ev/dashboard/saveaspdf), read back with poppler.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/dashboard/dashboard_controller.h"
#include "dashboard_support.h"
#include "wefta/app.h"
#include "toolkit/image.h"
#include "toolkit/json.h"

namespace duvev_dashboard_test {
namespace {

using duvev_controllers_test::Answer;
using toolkit::M;
using toolkit::Value;

// Posts chart pictures to the dashboard's PDF and workbook routes as a logged-in user, then opens
// the files written to the download folder with outside tools (poppler, openpyxl) instead of
// trusting the answer. Pictures are generated in memory, sent as base64 and compared by size or
// bytes. The tests share one server, its download folder and its audit log, so they take counts
// before acting and compare afterwards. One account may read the overview and the other holds a
// role without that right, which gives the refused cases.
const std::string kPdfApp = "5a1b0000000000000000bdf1";
const std::string kPdfReader = "SS_APP_" + kPdfApp + "_READER";
const std::string kPdfBare = "SS_APP_" + kPdfApp + "_BARE";

// Runs a shell command and returns what it printed, error output included. The exit status is
// dropped, so a tool that fails shows up only as text that misses the expected values. An empty
// string comes back when the pipe can't be opened.
std::string PdfRun(const std::string& command) {
  std::string out;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  pclose(p);
  return out;
}

// Only the red channel varies: pixel number modulo 251, so pixel 250 is 250 and pixel 251 starts
// again at 0. Alpha is 255 throughout, which makes the picture opaque. An encoder error is
// recorded as a test failure, but the bytes are still returned.
std::string Picture(int w, int h, bool jpeg = false) {
  toolkit::Image img;
  img.Width = w;
  img.Height = h;
  img.Pixels.assign(static_cast<size_t>(w) * h * 4, 0);
  for (size_t i = 0; i < img.Pixels.size(); i += 4) {
    img.Pixels[i] = static_cast<uint8_t>((i / 4) % 251);
    img.Pixels[i + 3] = 255;
  }
  auto [bytes, err] = jpeg ? toolkit::EncodeJPEG(img) : toolkit::EncodePNG(img);
  EXPECT_FALSE(err) << err.Text();
  return bytes;
}

// An uncompressed little-endian RGB TIFF (one strip), the pixels as Picture draws them.
std::string TiffPicture(int w, int h) {
  std::string out;
  auto u16 = [&](uint16_t v) { out.push_back(static_cast<char>(v & 0xFF)); out.push_back(static_cast<char>(v >> 8)); };
  auto u32 = [&](uint32_t v) { u16(static_cast<uint16_t>(v & 0xFFFF)); u16(static_cast<uint16_t>(v >> 16)); };
  const uint32_t pixels = static_cast<uint32_t>(w) * h * 3;
  const uint16_t entries = 10;
  // The offsets follow from the layout: 8 header bytes, a 2-byte entry count, 10 entries of 12
  // bytes and a 4-byte link put the bit depths at 8 + 2 + 120 + 4 = 134 and the pixels at 134 + 6
  // = 140. Adding an entry means raising the entry count too, or both offsets point to the wrong
  // place.
  const uint32_t ifd = 8, bits = ifd + 2 + entries * 12 + 4, data = bits + 6;
  out = "II";
  u16(42);
  u32(ifd);
  u16(entries);
  auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
    u16(tag);
    u16(type);
    u32(count);
    // A single 16-bit value sits in the first half of the 4-byte value field, with the rest zero.
    // Three of them don't fit, so the bit depths entry holds an offset instead.
    if (type == 3 && count == 1) {
      u16(static_cast<uint16_t>(value));
      u16(0);
    } else {
      u32(value);
    }
  };
  // TIFF wants the entries in ascending tag order.
  entry(256, 4, 1, static_cast<uint32_t>(w));   // width
  entry(257, 4, 1, static_cast<uint32_t>(h));   // length
  entry(258, 3, 3, bits);                       // 8 bits per sample, three samples
  entry(259, 3, 1, 1);                          // no compression
  entry(262, 3, 1, 2);                          // RGB
  entry(273, 4, 1, data);                       // the strip
  entry(277, 3, 1, 3);                          // samples per pixel
  entry(278, 4, 1, static_cast<uint32_t>(h));   // rows per strip
  entry(279, 4, 1, pixels);                     // strip bytes
  entry(284, 3, 1, 1);                          // contiguous samples
  // A zero link ends the chain of directories. The three 16-bit depths that follow are the 6 bytes
  // at offset 134.
  u32(0);
  u16(8);
  u16(8);
  u16(8);
  for (uint32_t i = 0; i < pixels; i += 3) {
    out.push_back(static_cast<char>((i / 3) % 251));
    out.push_back(0);
    out.push_back(0);
  }
  return out;
}

class PdfTest : public DashboardTest {
 protected:
  static void SetUpTestSuite() {
    ServerTest::SetUpTestSuite();
    static bool seeded = false;
    // The suite setup can run again in the same process, for example when tests are repeated; the
    // roles and accounts are added only the first time.
    if (seeded) return;
    seeded = true;
    AddRole(kPdfReader, kPdfApp, {});
    AddRights(kPdfReader, "SS_APP_" + kPdfApp + "_OVERVIEW", false, true);
    // This role belongs to the same app but gets no rights, so its account can log in and is still
    // denied the overview.
    AddRole(kPdfBare, kPdfApp, {});
    AddAccount("petra", {kPdfReader});
    AddAccount("piet", {kPdfBare});
  }
  // Adds the overview's key to a copy of the body, so callers pass only the picture fields.
  static Answer Save(Browser& b, const M& body) {
    M withKey = body;
    withKey.Set("Key", KeyOf(kPdfApp, "overview"));
    return Post(b, "/duv-ev/dashboard/saveaspdf", toolkit::Jsonify(Value(withKey)));
  }
  // Lists the top level only: a subfolder counts as one name, and files inside it are not seen.
  static std::vector<std::string> Folder() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(base_->DownloadPath))
      if (e.path().filename().string().front() != '.') names.push_back(e.path().filename().string());  // no owner records
    return names;
  }
  static size_t Audits() { return AclRowsWhere("acl_log", "do", "Save Scorecard to PDF").size(); }
  // The PDF's pages, page size and the sizes of its pictures, as poppler reads them.
  static std::string Facts(const std::string& path) {
    std::string info = PdfRun("pdfinfo '" + path + "'");
    std::string facts;
    std::istringstream lines(info);
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("Pages:", 0) == 0 || line.rfind("Page size:", 0) == 0) facts += line + "\n";
    std::istringstream rows(PdfRun("pdfimages -list '" + path + "'"));
    // The first two lines of the pdfimages list are the column heads and a ruler, so rows count
    // from the third. A row starting "1 0 image 1190 500" becomes "image 1190x500".
    int n = 0;
    for (std::string line; std::getline(rows, line); ++n) {
      if (n < 2) continue;
      std::istringstream cols(line);
      std::string page, num, type, w, h;
      cols >> page >> num >> type >> w >> h;
      facts += type + " " + w + "x" + h + "\n";
    }
    return facts;
  }
};

TEST_F(PdfTest, OnePageWithThePicture) {
  Browser b = Login("petra");
  const size_t audits = Audits();
  // The size is the one expected inside the PDF, not the one sent. Pictures come out 1190 wide
  // with their proportions kept: 2380x1000 is halved, 595x250 doubled, and 1190x400 stays as it
  // is.
  struct Case {
    const char* what;
    std::string image;
    const char* size;
  };
  const std::string wide = Picture(2380, 1000);
  const std::vector<Case> cases = {
      {"bare PNG", toolkit::Base64Encode(wide), "1190x500"},
      {"PNG data URL", "data:image/png;base64," + toolkit::Base64Encode(wide), "1190x500"},
      {"narrow, enlarged", toolkit::Base64Encode(Picture(595, 250)), "1190x500"},
      {"JPEG", "data:image/jpeg;base64," + toolkit::Base64Encode(Picture(1190, 400, true)), "1190x400"},
      {"TIFF, enlarged", "data:image/tiff;base64," + toolkit::Base64Encode(TiffPicture(595, 250)), "1190x500"},
  };
  std::vector<std::string> renders;
  for (const auto& c : cases) {
    // The height and width sent here match none of the pictures, so the expected sizes show that
    // the result follows the decoded picture and not these fields.
    Answer a = Save(b, M{{"ImageData", c.image}, {"ImageHeight", 7}, {"ImageWidth", 9}});
    ASSERT_TRUE(a.json.IsMap()) << c.what << ": " << a.body;
    const std::string link = a.json.AsM().GetString("downloadLink");
    ASSERT_EQ(link.rfind("/static/download/", 0), 0u) << c.what << ": " << a.body;
    const std::string name = link.substr(std::string("/static/download/").size());
    // 18 characters of name plus the 4 of ".pdf".
    EXPECT_EQ(name.size(), 22u) << name;
    EXPECT_EQ(name.substr(18), ".pdf");
    const std::string path = base_->DownloadPath + "/" + name;
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
    const std::string facts = Facts(path);
    EXPECT_NE(facts.find("Pages:           1"), std::string::npos) << facts;
    // A2 upright is 420 x 594 mm; at 72 points to 25.4 mm, 420 mm gives 1190.55 points.
    EXPECT_NE(facts.find("1190.55 x 1683.78 pts (A2)"), std::string::npos) << facts;
    // The line end closes the match, so a height of 5000 can't pass for 500.
    EXPECT_NE(facts.find(std::string("image ") + c.size + "\n"), std::string::npos) << c.what << "\n" << facts;
    // Only the first two cases are rendered: they hold the same picture, once as bare base64 and
    // once as a data URL.
    if (renders.size() < 2) {
      // The page rendered to a picture outside the download folder ("-" would name a file "-.png" in
      // the working folder, not the standard output), its bytes compared.
      const std::string root = (std::filesystem::path(::testing::TempDir()) /
                                ("pdf-render-" + std::to_string(::getpid()) + "-" + std::to_string(renders.size())))
                                   .string();
      PdfRun("pdftoppm -r 20 -png -singlefile '" + path + "' '" + root + "'");
      std::ifstream in(root + ".png", std::ios::binary);
      renders.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      std::filesystem::remove(root + ".png");
      // Without this check, two failed renders would both be empty and would compare as equal
      // below.
      EXPECT_GT(renders.back().size(), 100u) << c.what << ": the page rendered to a picture";
    }
  }
  ASSERT_EQ(renders.size(), 2u);
  // Comparing inside EXPECT_TRUE keeps the binary picture data out of the failure output.
  EXPECT_TRUE(renders[0] == renders[1]) << "bare and data URL render alike";
  // Each successful save adds exactly one audit row.
  EXPECT_EQ(Audits(), audits + cases.size());
  // No picture file may remain beside the PDFs.
  for (const auto& n : Folder()) EXPECT_EQ(n.find(".png"), std::string::npos) << n;
}

// Covers a data URL with no data part, valid base64 that holds no picture, and text that is not
// base64. The audit and file counts are compared only after the denied request, so they cover that
// one as well.
TEST_F(PdfTest, FailuresWriteNothing) {
  Browser b = Login("petra");
  const size_t audits = Audits();
  const size_t files = Folder().size();
  struct Case {
    std::string image;
    const char* message;  // empty: any failure text
  };
  const std::vector<Case> cases = {
      {"data:image/png", "invalid base64 string"},
      {toolkit::Base64Encode("this is no picture at all"), ""},
      {"!!!not base64!!!", ""},
  };
  for (const auto& c : cases) {
    Answer a = Save(b, M{{"ImageData", c.image}});
    ASSERT_TRUE(a.json.IsMap()) << a.body;
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << a.body;
    EXPECT_FALSE(a.json.AsM().Has("downloadLink"));
    if (*c.message) { EXPECT_EQ(a.json.AsM().GetString("Message"), c.message); }
    EXPECT_FALSE(a.json.AsM().GetString("Message").empty());
  }
  // Without the overview's read right.
  Browser bare = Login("piet");
  Answer denied = Save(bare, M{{"ImageData", toolkit::Base64Encode(Picture(20, 10))}});
  ASSERT_TRUE(denied.json.IsMap()) << denied.body;
  EXPECT_EQ(denied.json.AsM().GetString("Message"), "Access denied");
  EXPECT_EQ(Audits(), audits);
  EXPECT_EQ(Folder().size(), files);
  Browser nobody;
  // Without a login the request is answered with a redirect, not with a JSON failure.
  EXPECT_EQ(Save(nobody, M{{"ImageData", "x"}}).status, 307);
}

// The chart picture as a workbook: openpyxl reads one picture at A2 with the bytes sent.
TEST_F(PdfTest, ChartPictureWorkbook) {
  auto dashboard = std::dynamic_pointer_cast<duvev::controllers::DashboardController>(
      wefta::Apps().at("duv-ev")->Controllers().at("dashboardcontroller"));
  ASSERT_TRUE(dashboard);
  // A fixed day makes the workbook and picture names below predictable.
  dashboard->SetClock([] { return toolkit::Time::Date(2024, 3, 31, 12); });
  Browser b = Login("petra");
  const std::string png = Picture(40, 30);
  auto send = [&](const std::string& text) {
    return Post(b, "/duv-ev/dashboard/exportxls",
                toolkit::Jsonify(Value(M{{"Key", KeyOf(kPdfApp, "overview")}, {"Base64Images", text}})));
  };
  Answer first = send("data:image/png;base64," + toolkit::Base64Encode(png));
  Answer second = send(toolkit::Base64Encode(png));  // bare base64 works as well
  ASSERT_TRUE(first.json.IsString()) << first.body;
  ASSERT_TRUE(second.json.IsString()) << second.body;
  // Two requests of one day: two workbooks.
  EXPECT_EQ(first.json.Str(), "Ganttchart_2024_03_31.xlsx");
  EXPECT_EQ(second.json.Str(), "Ganttchart_2024_03_31 (2).xlsx");
  EXPECT_TRUE(std::filesystem::exists(base_->DownloadPath + "/image/image2024-03-31.png"));
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // Python reads it.
  std::ofstream(base_->DownloadPath + "/sent.png", std::ios::binary) << png;
  for (const std::string& name : {first.json.Str(), second.json.Str()}) {
    // Prints the picture count, the zero-based anchor row and column, and whether the bytes match;
    // cell A2 is row 1, column 0. The single quotes around the paths are needed because the second
    // workbook's name holds a space and parentheses. A Python error lands in the same output and
    // fails the comparison.
    const std::string check = PdfRun(
        "/usr/bin/python3 -c \"import sys, openpyxl; ws = openpyxl.load_workbook(sys.argv[1])['Sheet1']; "
        "i = ws._images; sent = open(sys.argv[2], 'rb').read(); "
        "print(len(i), i[0].anchor._from.row, i[0].anchor._from.col, i[0]._data() == sent)\" '" +
        base_->DownloadPath + "/" + name + "' '" + base_->DownloadPath + "/sent.png'");
    EXPECT_EQ(check, "1 1 0 True\n") << name;
  }
  std::remove((base_->DownloadPath + "/sent.png").c_str());
  // An empty or broken picture: a failure and no workbook.
  const size_t files = Folder().size();
  for (const std::string& text : {std::string(""), std::string("data:image/png;base64,AAAA"), toolkit::Base64Encode("text")}) {
    Answer a = send(text);
    ASSERT_TRUE(a.json.IsMap()) << a.body;
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << a.body;
  }
  EXPECT_EQ(Folder().size(), files);
  Browser bare = Login("piet");
  Answer denied = Post(bare, "/duv-ev/dashboard/exportxls",
                       toolkit::Jsonify(Value(M{{"Key", KeyOf(kPdfApp, "overview")}, {"Base64Images", toolkit::Base64Encode(png)}})));
  ASSERT_TRUE(denied.json.IsMap()) << denied.body;
  EXPECT_EQ(denied.json.AsM().GetString("Message"), "Access denied");
  // The controller comes from the app registry and outlives this test, so the fixed clock is taken
  // off again.
  dashboard->SetClock(nullptr);
}

}  // namespace
}  // namespace duvev_dashboard_test
