// The dashboard saved as PDF over HTTP on the web-cb fixture, its page rendered with poppler and
// measured with Pillow; and the image step on real files, its pictures made by Pillow.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "apps/shared/dashboard_pdf.h"
#include "apps/web-cb/controllers/dashboard/dashboard_controller.h"
#include "toolkit/image.h"
#include "toolkit/json.h"
#include "toolkit/pictures.h"
#include "toolkit/random.h"
#include "webcb_controllers/fixture.h"

namespace webcb_controllers_test {
namespace {

namespace fs = std::filesystem;
using toolkit::M;
using toolkit::Value;

// Relative paths, so the tests must run from a working directory where both resolve. The same
// folder is written into the configuration and listed by the tests, which ties what the server
// writes to what they check.
constexpr const char* kDownload = "apps/web-cb/assets/download";
constexpr const char* kConfig = "pxq/conf/app.conf";

// Replaces whatever the file held. The stream is a temporary, so the bytes are flushed and the
// file closed before the function returns, and the next reader sees them complete.
void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// A picture of one colour.
toolkit::Image Solid(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  toolkit::Image img;
  img.Width = w;
  img.Height = h;
  // Four bytes per pixel, row after row, with alpha 255 for opaque. The colour check on the
  // rendered page relies on the same layout when it multiplies a pixel index by 4.
  for (int i = 0; i < w * h; ++i) img.Pixels.insert(img.Pixels.end(), {r, g, b, 255});
  return img;
}

// Uses EXPECT because ASSERT needs a function returning void. An encoding failure is therefore
// recorded while the caller goes on with whatever bytes came back.
std::string Png(const toolkit::Image& img) {
  auto [bytes, err] = toolkit::EncodePNG(img);
  EXPECT_FALSE(err) << err.Text();
  return bytes;
}

// Shares one access row and two accounts between its tests. The download folder and the audit rows
// outlive a single test, so tests compare against counts and listings taken just before the call
// rather than against absolute values.
class DashboardPdf : public ServerTest {
 protected:
  static void SetUpTestSuite() {
    ServerTest::SetUpTestSuite();
    // Keeps the rows and accounts from being inserted again if the suite's set-up runs twice in
    // one process, as with gtest's repeat option. The base set-up still runs each time.
    static bool once = false;
    if (once) return;
    once = true;
    // Gives the role CB_PDF read access to the dashboard. No such row is added for CB_PDF_NONE,
    // which makes pdf-none the user who can sign in but is refused.
    InsertAcl("acl_accessibility", M{{"_id", "pdf-dash"}, {"roleid", "CB_PDF"}, {"accessid", "DASHBOARD"},
                                     {"allowstatus", true}, {"global", M{{"read", true}}}, {"url", "/dashboard/default"}});
    AddAccount("pdf-reader", {"CB_PDF"});
    AddAccount("pdf-none", {"CB_PDF_NONE"});
  }
  void SetUp() override {
    // Rewritten before each test, because the failure test leaves the file without a download
    // path.
    ServerTest::SetUp();
    // The second configuration file as shipped.
    WriteFile(kConfig, "downloadPath=" + std::string(kDownload) + "\n");
  }
  void TearDown() override {
    // The error code overload does not throw when the file is already gone, so the base tear-down
    // is still reached.
    std::error_code ec;
    fs::remove(kConfig, ec);
    ServerTest::TearDown();
  }

  // The visible files of the download folder.
  static std::set<std::string> Folder() {
    std::set<std::string> names;
    // Names starting with a dot are left out, so hidden files cannot disturb the comparisons. The
    // iterator throws if the folder does not exist.
    for (const auto& e : fs::directory_iterator(kDownload))
      if (e.path().filename().string().front() != '.') names.insert(e.path().filename().string());
    return names;
  }
  // Counts matching rows over the whole log, whichever test caused them, so a caller takes the
  // number before and after and compares the difference.
  static size_t Audits() {
    size_t n = 0;
    for (const M& r : AclRows("acl_log"))
      if (r.GetString("do") == "Save Scorecard to PDF" && r.GetString("module") == "Dashboard") ++n;
    return n;
  }
  // The posted size stays 1000 by 2380 whatever picture is passed. Tests that send smaller
  // pictures therefore also show that a save goes through when the declared size differs from the
  // real one.
  static Answer Save(Browser& b, const std::string& imageData) {
    return Post(b, "/web-cb/dashboard/saveaspdf",
                toolkit::Jsonify(Value(M{{"ImageData", imageData}, {"ImageHeight", 1000}, {"ImageWidth", 2380}})));
  }
  static std::string Link(const Answer& a) {
    return a.json.IsMap() ? a.json.AsM().GetString("downloadLink") : std::string();
  }
  // A successful answer gives text starting with "no failure" plus the body. Callers test for that
  // prefix with rfind(text, 0), which can match only at position 0.
  static std::string Failure(const Answer& a) {
    if (!a.json.IsMap() || !a.json.AsM().Get("IsError").Bool()) return "no failure: " + a.body;
    return a.json.AsM().GetString("Message");
  }
};

TEST_F(DashboardPdf, TheDashboardOnAnA2PageAtItsPlace) {
  Browser b = Login("pdf-reader");
  const auto before = Folder();
  const size_t audits = Audits();
  // 2380 by 1000 is twice the width of the scaled picture, so it comes down to 1190 by 500, the
  // size measured on the page below.
  const std::string png = Png(Solid(2380, 1000, 200, 30, 40));
  Answer a = Save(b, "data:image/png;base64," + toolkit::Base64Encode(png));
  ASSERT_EQ(a.status, 200) << a.body;
  const std::string link = Link(a);
  ASSERT_EQ(link.rfind("/static/download/", 0), 0u) << a.body;
  const std::string name = link.substr(std::string("/static/download/").size());
  // Eighteen characters of name and four for ".pdf".
  EXPECT_EQ(name.size(), 18u + 4u);
  EXPECT_EQ(name.substr(18), ".pdf");

  // The folder holds the new PDF and no picture of the call.
  auto after = Folder();
  std::set<std::string> added;
  for (const auto& n : after)
    if (!before.count(n)) added.insert(n);
  EXPECT_EQ(added, std::set<std::string>{name});
  EXPECT_EQ(Audits(), audits + 1);
  struct stat st {};
  ASSERT_EQ(::stat((fs::path(kDownload) / name).c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions: read and write for the owner,
  // read for the group, nothing for others.
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  // Rendered at 96 pixels per inch: an A2 portrait page, the fill from 50 mm by 4 mm, 314.854 mm wide and
  // 132.29 mm high (1190 x 500 pixels), each edge within one pixel.
  const fs::path dir = fs::temp_directory_path() / ("webcb-pdf-" + toolkit::RandomString(8));
  // The random suffix keeps runs at the same time from sharing a folder.
  fs::create_directories(dir);
  const std::string pdfPath = (fs::path(kDownload) / name).string();
  int status = 0;
  // With -singlefile poppler adds no page number to the name, so the output is exactly page.png.
  std::string out = picturetest::Run("pdftoppm -r 96 -png -singlefile '" + pdfPath + "' '" + (dir / "page").string() + "'", &status);
  ASSERT_EQ(status, 0) << out;
  auto [page, perr] = toolkit::ReadImageFile((dir / "page.png").string());
  ASSERT_FALSE(perr) << perr.Text();
  // An inch is 25.4 mm, giving about 3.78 pixels per mm. The page is then about 1587 by 2245
  // pixels, and the fill's left edge, 50 mm in, falls at about 189.
  const double pxPerMm = 96 / 25.4;
  EXPECT_NEAR(page.Width, 420 * pxPerMm, 1);
  EXPECT_NEAR(page.Height, 594 * pxPerMm, 1);
  std::string err;
  const std::string box = picturetest::Pillow("bbox '" + (dir / "page.png").string() + "'", &err);
  ASSERT_EQ(err, "");
  double left = 0, top = 0, right = 0, bottom = 0;
  ASSERT_EQ(std::sscanf(box.c_str(), "%lf %lf %lf %lf", &left, &top, &right, &bottom), 4) << box;
  EXPECT_NEAR(left, 50 * pxPerMm, 1);
  EXPECT_NEAR(top, 4 * pxPerMm, 1);
  EXPECT_NEAR(right, (50 + 314.854) * pxPerMm, 1);
  EXPECT_NEAR(bottom, (4 + 132.29) * pxPerMm, 1);
  // The fill's colour inside the box.
  const size_t at = (static_cast<size_t>(top + 100) * page.Width + static_cast<size_t>(left + 100)) * 4;
  // The sample lies 100 pixels right of and below the fill's corner, clear of its edges. With left
  // 189, top 15 and a page 1587 wide, the offset is (115 * 1587 + 289) * 4 = 731176. The bound
  // covers at + 2, the last byte read.
  ASSERT_LT(at + 2, page.Pixels.size());
  EXPECT_NEAR(page.Pixels[at], 200, 3);
  EXPECT_NEAR(page.Pixels[at + 1], 30, 3);
  EXPECT_NEAR(page.Pixels[at + 2], 40, 3);
  fs::remove_all(dir);

  // Below web-cb's static route for a signed-in user, and nothing without a session.
  Answer got = Get(b, "/web-cb" + link);
  EXPECT_EQ(got.status, 200);
  EXPECT_EQ(got.body, picturetest::ReadFile(pdfPath));
  // This browser has not logged in, and the answer expected for it is a plain 404.
  Browser nobody;
  EXPECT_EQ(Get(nobody, "/web-cb" + link).status, 404);
}

// Here the data has no "data:" prefix and no comma, and is still accepted. The same picture is
// saved twice in a row, so the file names cannot depend on content or on the second alone.
TEST_F(DashboardPdf, PlainBase64AndTwoCallsInOneSecond) {
  Browser b = Login("pdf-reader");
  const std::string data = toolkit::Base64Encode(Png(Solid(600, 300, 10, 120, 10)));
  Answer first = Save(b, data);
  Answer second = Save(b, data);
  ASSERT_FALSE(Link(first).empty()) << first.body;
  ASSERT_FALSE(Link(second).empty()) << second.body;
  EXPECT_NE(Link(first), Link(second));
  for (const auto& n : Folder()) EXPECT_EQ(n.find(".png"), std::string::npos) << n;
}

TEST_F(DashboardPdf, FailuresAnswerTheirTextAndLeaveNoFile) {
  Browser b = Login("pdf-reader");
  // The file name states the declared size: 100000 by 100000 is ten thousand million pixels, far
  // too many to allocate, so the refusal has to come before the pixels are decoded.
  const std::string hostile = picturetest::ReadFile(std::string(PXQ_SOURCE_DIR_FALLBACK) +
                                                    "/tests/toolkit/hostile/png_declares_100000x100000.png");
  ASSERT_FALSE(hostile.empty());
  const std::string text = "no picture at all, only words";
  // Two expected messages are taken from the decoder itself. Its wording may change freely, but
  // the controller must pass it on unaltered.
  struct Case {
    const char* what;
    std::string config;  // the second configuration file
    std::string image;
    std::string message;  // empty: any text
  } cases[] = {
      {"a data text without a comma", "downloadPath=apps/web-cb/assets/download\n", "data:image/png;base64", "invalid base64 string"},
      {"no base64", "downloadPath=apps/web-cb/assets/download\n", "***", ""},
      {"not a picture", "downloadPath=apps/web-cb/assets/download\n", toolkit::Base64Encode(text),
       toolkit::DecodeImage(text).second.Text()},
      {"over the pixel cap", "downloadPath=apps/web-cb/assets/download\n", toolkit::Base64Encode(hostile),
       toolkit::DecodeImage(hostile).second.Text()},
      {"no download folder", "uploadPath=elsewhere\n", toolkit::Base64Encode(Png(Solid(20, 10, 1, 2, 3))), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Written while the user is already signed in, so the last case takes effect only if the save
    // reads the file after this point.
    WriteFile(kConfig, c.config);
    const auto before = Folder();
    const size_t audits = Audits();
    Answer a = Save(b, c.image);
    // Failures still answer with HTTP status 200; the error is carried in the JSON body.
    EXPECT_EQ(a.status, 200);
    const std::string failure = Failure(a);
    EXPECT_NE(failure.rfind("no failure", 0), 0u) << failure;
    if (!c.message.empty()) {
      EXPECT_EQ(failure, c.message);
    }
    EXPECT_EQ(Folder(), before);
    EXPECT_EQ(Audits(), audits);
  }
  // The pixel cap's refusal comes from the header: the hostile picture's declared size.
  EXPECT_NE(toolkit::DecodeImage(hostile).second.Text().find("100000"), std::string::npos)
      << toolkit::DecodeImage(hostile).second.Text();

  // An undecodable body, and a user whose roles do not include the dashboard.
  EXPECT_NE(Failure(Post(b, "/web-cb/dashboard/saveaspdf", "{\"ImageData\": ")).rfind("no failure", 0), 0u);
  // The configuration still has no download path from the last case, yet the expected text is the
  // access refusal. The access check must therefore come before the folder is looked up.
  Browser none = Login("pdf-none");
  EXPECT_EQ(Failure(Save(none, toolkit::Base64Encode(Png(Solid(20, 10, 1, 2, 3))))), "Access denied");
}

// Needs no server: the image functions are called directly on files in a random folder made for
// each test and removed after it.
class ImageStep : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("webcb-image-step-" + toolkit::RandomString(10));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string P(const std::string& rel) const { return (dir_ / rel).string(); }
  fs::path dir_;
};

TEST_F(ImageStep, TheScaledCopysNameAndSize) {
  // Each ".png" in the file name becomes "-resized.png", also when it occurs twice, while folder
  // names are left alone. The match is case-sensitive, so "A.PNG" keeps its name and is
  // overwritten in place. The 600 pixel picture is scaled up to 1190.
  struct Case {
    std::string input;     // relative to the folder
    std::string expected;  // the path written
    int width, height;     // of the input
  } cases[] = {
      {"x/a.png", "x/a-resized.png", 2380, 1000},
      {"x/b.png.png", "x/b-resized.png-resized.png", 2380, 1000},
      {"x.png/c.png", "x.png/c-resized.png", 1190, 20},
      {"x/small.png", "x/small-resized.png", 600, 300},
      {"x/A.PNG", "x/A.PNG", 2380, 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    WriteFile(P(c.input), Png(Solid(c.width, c.height, 9, 99, 199)));
    auto [out, err] = webcb::controllers::dashboard::resizeImageForPdf(P(c.input));
    ASSERT_FALSE(err) << err.Text();
    EXPECT_EQ(out, P(c.expected));
    // When the name is unchanged there is no separate copy, so the checks on an existing copy do
    // not apply.
    if (out != P(c.input)) {
      // A scaled copy already there is never replaced; the step's other name does the same work.
      EXPECT_TRUE(webcb::controllers::dashboard::resizeDashboardImage(P(c.input)).second);
      // Without this removal the next call would be refused like the one before it.
      fs::remove(out);
      EXPECT_EQ(webcb::controllers::dashboard::resizeDashboardImage(P(c.input)).first, out) << "one step, two names";
    }
    auto [img, rerr] = toolkit::ReadImageFile(out);
    ASSERT_FALSE(rerr) << rerr.Text();
    EXPECT_EQ(img.Width, 1190);
    // Keeps the proportions and rounds to the nearest pixel: 600 by 300 gives 595, and 1190 by 20
    // stays at 20.
    EXPECT_EQ(img.Height, static_cast<int>(1190.0 * c.height / c.width + 0.5));
    const std::string bytes = picturetest::ReadFile(out);
    EXPECT_EQ(toolkit::SniffFormat(bytes), toolkit::ContentFormat::PNG);
    if (out != P(c.input)) {
      auto [source, serr] = toolkit::ReadImageFile(P(c.input));
      ASSERT_FALSE(serr);
      EXPECT_EQ(source.Width, c.width) << "the input stays as it was";
      struct stat st {};
      ASSERT_EQ(::stat(out.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0640u);
    }
  }
  // The folder named "x.png" keeps its name: nothing was written beside it.
  EXPECT_FALSE(fs::exists(P("x-resized.png")));
}

TEST_F(ImageStep, EveryDecodedFormatAndTheDecodersFailure) {
  std::string err;
  picturetest::Pillow("make '" + dir_.string() + "'", &err);
  ASSERT_EQ(err, "");
  for (const char* fixture : {"photo.jpg", "anim.gif", "rgb24.bmp", "plain.tif", "lzw.tif", "capture.jpg"}) {
    SCOPED_TRACE(fixture);
    // The dashboard names every posted picture ".png"; the content decides the format.
    const std::string path = P(std::string(fixture) + ".png");
    fs::copy_file(P(fixture), path);
    // The size comes from the file under its own name, so the expected height does not rest on the
    // renamed copy.
    auto [want, werr] = toolkit::ReadImageFile(P(fixture));
    ASSERT_FALSE(werr) << werr.Text();
    auto [out, rerr] = appshared::ResizePictureFile(path);
    ASSERT_FALSE(rerr) << rerr.Text();
    EXPECT_EQ(out, P(std::string(fixture) + "-resized.png"));
    auto [img, ierr] = toolkit::ReadImageFile(out);
    ASSERT_FALSE(ierr);
    EXPECT_EQ(img.Width, 1190);
    // The lower bound of 1 matters for very flat pictures: 4000 by 1 gives 0.2975 + 0.5, which
    // truncates to 0.
    EXPECT_EQ(img.Height, std::max(1, static_cast<int>(1190.0 * want.Height / want.Width + 0.5)));
  }
  // A JPEG path gets a JPEG.
  fs::copy_file(P("photo.jpg"), P("copy.jpg"));
  // The path contains no ".png", so the result replaces the file itself, and its bytes must still
  // be JPEG.
  auto [same, serr] = appshared::ResizePictureFile(P("copy.jpg"));
  ASSERT_FALSE(serr) << serr.Text();
  EXPECT_EQ(same, P("copy.jpg"));
  EXPECT_EQ(toolkit::SniffFormat(picturetest::ReadFile(same)), toolkit::ContentFormat::JPEG);

  // A text file: the decoder's failure, nothing written; a missing file: the failure to open it.
  const std::string text = "hello, this is no picture\n";
  WriteFile(P("notes.png"), text);
  auto [none, nerr] = appshared::ResizePictureFile(P("notes.png"));
  ASSERT_TRUE(nerr);
  EXPECT_EQ(nerr.Text(), toolkit::DecodeImage(text).second.Text());
  EXPECT_EQ(none, "");
  EXPECT_FALSE(fs::exists(P("notes-resized.png")));
  auto [missing, merr] = appshared::ResizePictureFile(P("gone.png"));
  EXPECT_TRUE(merr);
  EXPECT_FALSE(fs::exists(P("gone-resized.png")));
  // Within the limits only, refused from the header.
  WriteFile(P("big.png"), Png(Solid(2380, 1000, 1, 1, 1)));
  // The first limit falls to 1000 and the byte limit stays at its default, so a valid picture of
  // 2380 by 1000 is refused for its dimensions.
  auto [capped, cerr] = appshared::ResizePictureFile(P("big.png"), toolkit::ImageLimits{1000, toolkit::kDefaultMaxImageBytes});
  EXPECT_TRUE(cerr);
  EXPECT_FALSE(fs::exists(P("big-resized.png")));
}

// A body that also carries the page's content as a document gets an A4 document of it (its text as
// text), audited as the picture's PDF is; a document beyond the limits, or malformed, is refused with
// its reason, and nothing is written or audited.
TEST_F(DashboardPdf, ThePostedDocumentOnA4PagesAndItsRefusals) {
  Browser b = Login("pdf-reader");
  const std::string picture = "data:image/png;base64," + toolkit::Base64Encode(Png(Solid(200, 100, 10, 20, 30)));
  // A valid picture goes along with each document, so a refused document must not fall back to a
  // PDF of the picture.
  auto post = [&](const Value& document) {
    return Post(b, "/web-cb/dashboard/saveaspdf",
                toolkit::Jsonify(Value(M{{"ImageData", picture}, {"ImageHeight", 100}, {"ImageWidth", 200},
                                         {"Document", document}})));
  };
  // A cell may be a plain string or an object with its text and fill colour. The "&" in the title
  // checks that it reaches the PDF as itself and not as an escape.
  auto [doc, jerr] = toolkit::ParseJson(
      R"({"Title": "Scorecard & Initiatives", "Sections": [{"Heading": "Scorecard", "Blocks": [{"Head": [["Key metric", "YTD"]],
         "Rows": [["Deposits of small businesses", {"Text": "120", "Fill": "#2e7d32"}]]}]}]})");
  ASSERT_FALSE(jerr);
  const size_t audits = Audits();
  const auto before = Folder();
  Answer a = post(doc);
  ASSERT_EQ(a.status, 200) << a.body;
  const std::string link = Link(a);
  ASSERT_EQ(link.rfind("/static/download/", 0), 0u) << a.body;
  const std::string pdfPath = (fs::path(kDownload) / link.substr(std::string("/static/download/").size())).string();
  int status = 0;
  const std::string info = picturetest::Run("pdfinfo '" + pdfPath + "'", &status);
  EXPECT_NE(info.find("(A4)"), std::string::npos) << info;
  // The final "-" makes pdftotext print to standard output, where the words are found only if the
  // page holds real text and not a picture of it.
  const std::string text = picturetest::Run("pdftotext '" + pdfPath + "' -", &status);
  EXPECT_NE(text.find("Deposits of small businesses"), std::string::npos) << text;
  EXPECT_NE(text.find("Scorecard & Initiatives"), std::string::npos) << text;
  EXPECT_EQ(Audits(), audits + 1);
  EXPECT_EQ(Folder().size(), before.size() + 1);

  // Builds one row of 41 cells, one more than the 40 allowed, with a comma before each cell but
  // the first.
  std::string wide = R"({"Title": "T", "Sections": [{"Blocks": [{"Rows": [[)";
  for (int i = 0; i < 41; ++i) wide += std::string(i ? "," : "") + "\"c\"";
  wide += "]]}]}]}";
  // Positions in the messages count from 1, so the first row of the first block in the first
  // section is "section 1 block 1 row 1".
  struct Case {
    std::string json, failure;
  } cases[] = {
      {wide, "the document's section 1 block 1 row 1 has more than 40 cells"},
      {R"("a text")", "the document is no object"},
      {R"({"Sections": []})", "the document has no title"},
      {R"({"Title": "T", "Sections": [{"Blocks": [{"Picture": "data:image/png;base64,AAAA"}]}]})",
       "the document's section 1 block 1's picture is no PNG"},
  };
  const auto written = Folder();
  for (const Case& c : cases) {
    auto [v, err] = toolkit::ParseJson(c.json);
    // Each case must be well-formed JSON, so that the refusal comes from the document check and
    // not from the parser.
    ASSERT_FALSE(err) << c.json;
    EXPECT_EQ(Failure(post(v)), c.failure) << c.json;
  }
  EXPECT_EQ(Folder(), written);
  // The one extra row belongs to the successful save above; the refusals added none.
  EXPECT_EQ(Audits(), audits + 1);
}

}  // namespace
}  // namespace webcb_controllers_test
