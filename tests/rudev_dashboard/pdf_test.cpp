// The dashboard saved as PDF over HTTP on the rud-ev fixture, read back with poppler (pdfinfo, pdfimages,
// pdftoppm) and compared with Pillow's Lanczos resize of the posted picture; the download folder served to
// the PDF's maker only; and the page's own audit rows (saveactionlog).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "rudev_dashboard/dashboard_seed.h"
#include "toolkit/image.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/pictures.h"
#include "toolkit/random.h"

namespace rudev_dashboard_test {
namespace {

namespace fs = std::filesystem;
using toolkit::M;
using toolkit::Value;

// A save answers with a link under this prefix, while the tests fetch below
// /rud-ev/static/download/. They therefore cut the file name off the link and build the fetch path
// themselves.
constexpr const char* kLinkPrefix = "/rb/static/download/";

// A picture without white: red and blue gradients over a dark green.
toolkit::Image Gradient(int w, int h) {
  // Red runs with x and blue with y, in integer division that stays below 200: at x = 594 of 595
  // the red is 118800 / 595 = 199. The values fit a byte without wrapping, and the sides of the
  // picture remain distinct from a white page when its box is measured.
  toolkit::Image img;
  img.Width = w;
  img.Height = h;
  // Four bytes per pixel; casting the width first makes the whole product a size_t instead of an
  // int.
  img.Pixels.reserve(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      img.Pixels.insert(img.Pixels.end(), {static_cast<uint8_t>(x * 200 / w), 60, static_cast<uint8_t>(y * 200 / h), 255});
  return img;
}

std::string Poppler(const std::string& command) {
  // A failed command is recorded with EXPECT, since ASSERT cannot be used in a function that
  // returns a value. The caller goes on with whatever output came back.
  int status = 0;
  std::string out = picturetest::Run(command, &status);
  EXPECT_EQ(status, 0) << command << "\n" << out;
  return out;
}

// "dpdf" reads the scorecard tab; "dglobal" of the shared seed does not.
class DashboardPdfTest : public DashboardTest {
 protected:
  static void SetUpTestSuite() {
    DashboardTest::SetUpTestSuite();
    // The flag lives as long as the process, so a repeated suite set-up, as in a repeated test
    // run, does not add the account and its role a second time. The base set-up still runs each
    // time.
    static bool once = false;
    if (once) return;
    once = true;
    AddAccountWithRights("dpdf", "RB_DPDF", {{"RBSCORECARDTAB", M{{"read", true}}}});
  }
  void SetUp() override {
    DashboardTest::SetUp();
    // The random suffix keeps test processes running side by side from writing into each other's
    // scratch files.
    scratch_ = fs::temp_directory_path() / ("rudev-pdf-" + toolkit::RandomString(10));
    fs::create_directories(scratch_);
  }
  void TearDown() override {
    fs::remove_all(scratch_);
    DashboardTest::TearDown();
  }
  static fs::path Download() { return fs::path(Folder()) / "apps/rud-ev/assets/download"; }
  static fs::path Config() { return fs::path(Folder()) / "apps/rud-ev/conf/app.conf"; }
  // The visible files of the download folder.
  static std::set<std::string> Files() {
    std::set<std::string> names;
    // An absent folder counts as an empty one; directory_iterator would throw on it.
    if (!fs::exists(Download())) return names;
    for (const auto& e : fs::directory_iterator(Download()))
      if (e.path().filename().string().front() != '.') names.insert(e.path().filename().string());
    return names;
  }
  // Counts over the whole log, which other saves also add to, so callers compare a count taken
  // before the action with one taken after it.
  static size_t Audits(const std::string& module, const std::string& action) {
    size_t n = 0;
    for (const M& r : AclRows("acl_log"))
      if (r.GetString("module") == module && r.GetString("do") == action) ++n;
    return n;
  }
  // The posted height and width stay 10 and 20 whatever the picture is. The sizes expected in the
  // PDF therefore follow from the picture's own pixels, not from these fields.
  static Answer Save(Browser& b, const std::string& imageData) {
    return Post(b, "/rud-ev/dashboard/saveaspdf",
                toolkit::Jsonify(Value(M{{"ImageData", imageData}, {"ImageHeight", 10}, {"ImageWidth", 20}})));
  }
  static std::string Failure(const Answer& a) {
    // An answer that is no failure comes back as a marker text with its body. Callers can test for
    // the marker at position 0 or compare with an expected message, and a mismatch then prints
    // what was really answered.
    if (!a.json.IsMap() || !a.json.AsM().Get("IsError").Bool()) return "no failure: " + a.body;
    return a.json.AsM().GetString("Message");
  }
  std::string Scratch(const std::string& name) const { return (scratch_ / name).string(); }
  // Pillow's decoding of the bytes, then its Lanczos resize to w x h.
  toolkit::Image PillowResized(const std::string& bytes, const std::string& name, int w, int h) {
    // The temporary stream is closed at the end of this statement, so the bytes are on disk before
    // Pillow opens the file.
    std::ofstream(Scratch(name), std::ios::binary) << bytes;
    std::string err;
    picturetest::Pillow("raw '" + Scratch(name) + "' '" + Scratch(name + ".rgba") + "'", &err);
    EXPECT_EQ(err, "");
    // The second step works on the raw pixels written by the first. The reference picture thus
    // owes nothing to the toolkit's own decoder or resize.
    picturetest::Pillow("lanczos '" + Scratch(name + ".rgba") + "' " + std::to_string(w) + " " + std::to_string(h) + " '" +
                            Scratch(name + ".out") + "'",
                        &err);
    EXPECT_EQ(err, "");
    return picturetest::ReadRaw(Scratch(name + ".out"));
  }
  fs::path scratch_;
};

TEST_F(DashboardPdfTest, OneA2PageWithThePictureAtItsPlaceAndItsMakerAloneFetchesIt) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string imageData;
    int width, height;  // of the picture in the PDF
    bool resampled;
  };
  // Half, equal and double the target width of 1190. The heights follow the same ratio: 250 * 1190
  // / 595 = 500 and 1000 * 1190 / 2380 = 500, while 400 stays.
  const toolkit::Image narrow = Gradient(595, 250), exact = Gradient(1190, 400), wide = Gradient(2380, 1000);
  const std::string png = toolkit::EncodePNG(narrow).first;
  const std::string jpeg = toolkit::EncodeJPEG(exact).first;
  const std::string tiff = picturetest::RgbTiff(wide);
  // The JPEG is posted as bare base64 and the other two as data URLs, so both forms of ImageData
  // are covered.
  const std::vector<Case> cases = {
      {"PNG of 595 pixels, enlarged", png, "data:image/png;base64," + toolkit::Base64Encode(png), 1190, 500, true},
      {"JPEG of 1190 pixels, not resampled", jpeg, toolkit::Base64Encode(jpeg), 1190, 400, false},
      {"TIFF of 2380 x 1000", tiff, "data:image/tiff;base64," + toolkit::Base64Encode(tiff), 1190, 500, true},
  };
  Browser maker = Login("dpdf");
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto before = Files();
    const size_t audits = Audits("Dashboard", "Save Scorecard to PDF");
    Answer a = Save(maker, c.imageData);
    ASSERT_TRUE(a.json.IsMap()) << a.body;
    // The successful answer holds the link and no other key, so there is no IsError field to look
    // at here.
    ASSERT_EQ(a.json.AsM().Len(), 1u) << a.body;
    const std::string link = a.json.AsM().GetString("downloadLink");
    // rfind with position 0 matches at the start only, which makes it a prefix test.
    ASSERT_EQ(link.rfind(kLinkPrefix, 0), 0u) << a.body;
    const std::string name = link.substr(std::string(kLinkPrefix).size());
    // 18 characters and the four of ".pdf". The size must be settled first, because substr(18)
    // throws on a shorter name.
    ASSERT_EQ(name.size(), 22u) << name;
    EXPECT_EQ(name.substr(18), ".pdf");
    std::set<std::string> added;
    for (const auto& f : Files())
      if (!before.count(f)) added.insert(f);
    EXPECT_EQ(added, std::set<std::string>{name}) << "the folder holds only the new PDF";
    EXPECT_EQ(Files().size(), before.size() + 1);
    EXPECT_EQ(Audits("Dashboard", "Save Scorecard to PDF"), audits + 1);
    const std::string pdf = (Download() / name).string();

    const std::string info = Poppler("pdfinfo '" + pdf + "'");
    EXPECT_NE(info.find("Pages:           1"), std::string::npos) << info;
    // A2 is 420 x 594 mm; at 72 points to 25.4 mm that gives 1190.55 x 1683.78 points.
    EXPECT_NE(info.find("1190.55 x 1683.78 pts (A2)"), std::string::npos) << info;
    const std::string list = Poppler("pdfimages -list '" + pdf + "'");
    // The blanks reproduce the padded columns of the pdfimages table. They suit a width of four
    // digits and a height of three, so a new case with other digit counts needs other spacing.
    EXPECT_NE(list.find(" image    " + std::to_string(c.width) + "   " + std::to_string(c.height)), std::string::npos) << list;

    // The embedded picture, pixel by pixel, is the resized source.
    const std::string root = Scratch("img" + std::to_string(n));
    Poppler("pdfimages -png '" + pdf + "' '" + root + "'");
    // pdfimages numbers its output from 000, so this is the first picture of the PDF. The case
    // number within the root keeps the cases' files apart.
    auto [embedded, eerr] = toolkit::ReadImageFile(root + "-000.png");
    ASSERT_FALSE(eerr) << eerr.Text();
    ASSERT_EQ(embedded.Width, c.width);
    ASSERT_EQ(embedded.Height, c.height);
    if (c.resampled) {
      const toolkit::Image want = PillowResized(c.bytes, "src" + std::to_string(n), c.width, c.height);
      const int diff = picturetest::MaxDiff(embedded, want);
      // The lower bound keeps a negative result from slipping through the upper one, which allows
      // two steps per channel for rounding between two resizers.
      EXPECT_GE(diff, 0);
      EXPECT_LE(diff, 2);
    } else {
      // Here both sides come from the toolkit's decoder, so nothing but equality is accepted.
      auto [source, serr] = toolkit::DecodeImage(c.bytes);
      ASSERT_FALSE(serr) << serr.Text();
      EXPECT_EQ(picturetest::MaxDiff(embedded, source), 0) << "a picture of 1190 pixels is not resampled";
    }

    // Rendered at 96 dots per inch: the picture's corner 50 mm from the left and 4 mm from the top, its
    // width 314.85 mm (1190 pixels), each edge within a pixel.
    Poppler("pdftoppm -r 96 -png -singlefile '" + pdf + "' '" + root + "-page'");
    std::string err;
    const std::string box = picturetest::Pillow("bbox '" + root + "-page.png'", &err);
    ASSERT_EQ(err, "");
    double left = 0, top = 0, right = 0, bottom = 0;
    // All four numbers must be read, or the edges below would be compared with the initial zeros.
    ASSERT_EQ(std::sscanf(box.c_str(), "%lf %lf %lf %lf", &left, &top, &right, &bottom), 4) << box;
    // About 3.78 pixels per mm. For a height of 500 the expected edges are left 189.0, top 15.1,
    // right 1379.0 and bottom 515.1.
    const double pxPerMm = 96 / 25.4;
    EXPECT_NEAR(left, 50 * pxPerMm, 1);
    EXPECT_NEAR(top, 4 * pxPerMm, 1);
    EXPECT_NEAR(right, (50 + 314.85) * pxPerMm, 1);
    EXPECT_NEAR(bottom, (4 + c.height * 25.4 / 96) * pxPerMm, 1);

    // Served below rud-ev's static route to its maker; another user and nobody get 404.
    Answer got = Get(maker, "/rud-ev/static/download/" + name);
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.body, picturetest::ReadFile(pdf));
    Browser other = Login("dglobal");
    EXPECT_EQ(Get(other, "/rud-ev/static/download/" + name).status, 404);
    Browser nobody;
    EXPECT_EQ(Get(nobody, "/rud-ev/static/download/" + name).status, 404);
    // Reached only when no ASSERT has ended the test; the next case takes its own listing of the
    // folder, so it does not depend on this removal.
    fs::remove(pdf);
    ++n;
  }
}

TEST_F(DashboardPdfTest, FailuresAnswerTheirTextWriteNoFileAndNoAuditRow) {
  // Kept in memory because the loop overwrites the file for each case and the shipped text has to
  // be written back afterwards.
  const std::string shipped = picturetest::ReadFile(Config().string());
  ASSERT_NE(shipped.find("downloadPath="), std::string::npos);
  std::string withoutFolder;
  std::istringstream lines(shipped);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("downloadPath=", 0) != 0) withoutFolder += line + "\n";
  const std::string hostile = picturetest::ReadFile(std::string(PXQ_SOURCE_DIR_FALLBACK) +
                                                    "/tests/toolkit/hostile/png_declares_100000x100000.png");
  // The expected message is taken from decoding these same bytes, so an empty read would agree
  // with its own error and the pixel cap would go untested.
  ASSERT_FALSE(hostile.empty());
  // A valid picture, so that the cases using it can fail only for the folder or the rights.
  const std::string small = toolkit::Base64Encode(toolkit::EncodePNG(Gradient(20, 10)).first);
  struct Case {
    const char* what;
    bool folder;
    std::string image;
    std::string message;  // a part of the failure's text; empty: any text
  } cases[] = {
      {"a data text without a comma", true, "data:image/png;base64", "invalid base64 string"},
      {"no base64", true, "***", ""},
      {"not a picture", true, toolkit::Base64Encode("only words, no picture"), ""},
      {"over the pixel cap", true, toolkit::Base64Encode(hostile), toolkit::DecodeImage(hostile).second.Text()},
      {"no download folder", false, small, "No such file or directory"},
  };
  Browser b = Login("dpdf");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Written and closed before the save, which must follow the new text under a login made
    // earlier. Up to the restore below only EXPECT is used: an ASSERT would return and leave the
    // altered configuration to later tests.
    std::ofstream(Config(), std::ios::trunc) << (c.folder ? shipped : withoutFolder);
    const auto before = Files();
    const size_t audits = Audits("Dashboard", "Save Scorecard to PDF");
    const std::string failure = Failure(Save(b, c.image));
    EXPECT_NE(failure.rfind("no failure", 0), 0u) << failure;
    if (!c.message.empty()) { EXPECT_NE(failure.find(c.message), std::string::npos) << failure; }
    EXPECT_EQ(Files(), before);
    EXPECT_EQ(Audits("Dashboard", "Save Scorecard to PDF"), audits);
  }
  std::ofstream(Config(), std::ios::trunc) << shipped;
  // The refusal comes from the header: the declared size is named.
  EXPECT_NE(toolkit::DecodeImage(hostile).second.Text().find("100000"), std::string::npos);
  // An undecodable body, and users without Read on the scorecard tab.
  EXPECT_NE(Failure(Post(b, "/rud-ev/dashboard/saveaspdf", "{\"ImageData\": ")).rfind("no failure", 0), 0u);
  // Neither account may read the scorecard tab, and the picture is valid, so the refusal stems
  // from the rights alone.
  for (const char* login : {"dglobal", "cid"}) {
    Browser other = Login(login);
    EXPECT_EQ(Failure(Save(other, small)), "Access denied") << login;
  }
}

TEST_F(DashboardPdfTest, ThePagesOwnActionBecomesOneAuditRowOfItsUser) {
  Browser b = Login("dglobal");
  const size_t before = Audits("Dashboard Page", "Open the tracker");
  Answer a = Trimmed(Post(b, "/rud-ev/dashboard/saveactionlog", R"({"Module": "Dashboard Page", "Do": "Open the tracker"})"));
  EXPECT_EQ(a.body, R"({"IsError":false,"Message":"","Total":0,"Data":"ok"})");
  EXPECT_EQ(Audits("Dashboard Page", "Open the tracker"), before + 1);
  std::vector<M> rows;
  for (const M& r : AclRows("acl_log"))
    if (r.GetString("module") == "Dashboard Page") rows.push_back(r);
  ASSERT_FALSE(rows.empty());
  // Takes the last row returned as the newest one, so it relies on AclRows keeping the order of
  // insertion.
  EXPECT_EQ(rows.back().GetString("userid"), "dglobal");
  // A body that is not JSON, or lacks a text: {} and nothing recorded; an account of no rud-ev role is refused.
  const size_t all = AclRows("acl_log").size();
  for (const char* body : {"not json", "{}", R"({"Module": "Dashboard Page"})", R"({"Module": 1, "Do": "x"})"})
    EXPECT_EQ(Trimmed(Post(b, "/rud-ev/dashboard/saveactionlog", body)).body, "{}") << body;
  Browser cid = Login("cid");
  EXPECT_EQ(Failure(Post(cid, "/rud-ev/dashboard/saveactionlog", R"({"Module": "Dashboard Page", "Do": "x"})")), "Access denied");
  // The total was taken before the four malformed bodies, the login of "cid" and its refused call,
  // so none of these may add a row of any module.
  EXPECT_EQ(AclRows("acl_log").size(), all);
}

}  // namespace
}  // namespace rudev_dashboard_test
