// The global capability rollout's PDF and image exports over HTTP on rud-ev's loopback server, with the
// day fixed: the day-stamped names and addresses, the files served to their creator alone, a PDF made of
// the page's picture and rendered by pdftoppm, numbered names within a day, the earlier days' files
// removed and every other file kept, a missing folder created, the bytes checked before anything is
// written, a body that is not JSON, and the Read right.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "apps/rud-ev/controllers/globalcapabilityrolout/global_capability_rolout_controller.h"
#include "pdf/picture_pdf.h"
#include "rudev_controllers/fixture.h"
#include "toolkit/image.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/time.h"

namespace rudev_rollout_test {
namespace {

namespace fs = std::filesystem;
using rudev::controllers::GlobalCapabilityRoloutController;
using rudev_controllers_test::Answer;
using rudev_controllers_test::Browser;
using toolkit::M;
using toolkit::Value;

// The export clock is a plain function pointer and cannot carry state, so the day lives in a
// global that FixedDay reads at each call. A test moves to another day by assigning gDay.
int gDay = 5;
toolkit::Time FixedDay() { return toolkit::Time::Date(2018, 3, gDay, 10); }

// A picture of two coloured halves.
std::string TwoColourPng() {
  toolkit::Image img;
  img.Width = 60;
  img.Height = 30;
  img.Pixels.resize(60 * 30 * 4);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 60; ++x) {
      // Four bytes per pixel, row after row: the pixel at x = 30, y = 0 starts at byte 120.
      // Columns 0 to 29 get 200, 30, 40 and the rest 20, 180, 40, all opaque.
      uint8_t* p = &img.Pixels[(y * 60 + x) * 4];
      p[0] = x < 30 ? 200 : 20;
      p[1] = x < 30 ? 30 : 180;
      p[2] = 40;
      p[3] = 255;
    }
  // EXPECT is used because a fatal ASSERT returns without a value and cannot stand in a function
  // that returns a string.
  auto [png, err] = toolkit::EncodePNG(img);
  EXPECT_FALSE(err) << err.Text();
  return png;
}

// The prefix states a type whatever the bytes are, which lets tests send text labelled as a PDF or
// a picture.
std::string PdfUrl(const std::string& bytes) { return "data:application/pdf;base64," + toolkit::Base64Encode(bytes); }
std::string PngUrl(const std::string& bytes) { return "data:image/png;base64," + toolkit::Base64Encode(bytes); }

// Binary mode keeps the bytes exact for comparison. A file that cannot be opened gives an empty
// string, not an error.
std::string ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class Export : public rudev_controllers_test::ServerTest {
 protected:
  static void SetUpTestSuite() {
    ServerTest::SetUpTestSuite();
    // Bob gets the role that SetUp grants the Read right, so his 404 on another user's file comes
    // from not being its creator.
    AddAccount("bob", {"RB_USER"});
  }
  void SetUp() override {
    ServerTest::SetUp();
    // Tests change the day and it outlives them, so it is set back here; otherwise the expected
    // 2018-03-05 names would depend on the order of the tests.
    gDay = 5;
    GlobalCapabilityRoloutController::SetExportClock(&FixedDay);
    ClearRights();
    AddRights("RB_USER", "RBGLOBALCAPABILITYROLOUT", "/rud-ev/globalcapabilityrolout/default", M{{"read", true}}, M(), M());
    // The server's folder is shared by the suite. Removing both export folders makes the first
    // export of a test get the unnumbered name and forces it to create its folder.
    fs::remove_all(PdfFolder());
    fs::remove_all(PngFolder());
  }
  void TearDown() override {
    GlobalCapabilityRoloutController::SetExportClock(nullptr);
    ServerTest::TearDown();
  }
  static fs::path PdfFolder() { return fs::path(Folder()) / "apps/rud-ev/assets/Pdf"; }
  static fs::path PngFolder() { return fs::path(Folder()) / "apps/rud-ev/assets/png"; }
  // The names in a folder, its owner records aside.
  static std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> out;
    std::error_code ec;
    // With an error code, a missing folder yields no entries instead of throwing, so it reads as
    // empty. The set sorts the names, which makes comparisons independent of directory order.
    for (const auto& e : fs::directory_iterator(folder, ec))
      if (e.path().filename().string()[0] != '.') out.insert(e.path().filename().string());
    return out;
  }
  static Answer Pdf(Browser& b, const std::string& data) {
    return Post(b, "/rud-ev/globalcapabilityrolout/createpdf", toolkit::Jsonify(Value(M{{"Base64pdf", Value(data)}})));
  }
  static Answer Png(Browser& b, const std::string& data) {
    return Post(b, "/rud-ev/globalcapabilityrolout/createpng", toolkit::Jsonify(Value(M{{"Base64png", Value(data)}})));
  }
  // The answered address of a successful export.
  static std::string Address(const Answer& a) {
    EXPECT_EQ(a.status, 200) << a.body;
    EXPECT_TRUE(a.json.IsString()) << a.body;
    // A failed EXPECT does not stop the helper, so the type is tested again before Str is called;
    // a wrong answer becomes an empty address.
    return a.json.IsString() ? a.json.Str() : std::string();
  }
  static void ExpectFailure(const Answer& a) {
    // A refusal is recognised by its body, IsError with a non-empty Message, and not by the HTTP
    // status. This ASSERT leaves only the helper; the calling test goes on.
    ASSERT_TRUE(a.json.IsMap()) << a.body;
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << a.body;
    EXPECT_FALSE(a.json.AsM().GetString("Message").empty()) << a.body;
  }
};

TEST_F(Export, APdfIsWrittenUnderTheDayAndServedToItsCreatorAlone) {
  Browser ann = Login("ann");
  auto [made, err] = pdf::PictureToPdf(TwoColourPng());
  ASSERT_FALSE(err) << err.Text();
  const std::string address = Address(Pdf(ann, PdfUrl(made.Pdf)));
  EXPECT_EQ(address, "/rud-ev/static/Pdf/GlobalCapabilityRollout_2018-03-05.pdf");
  // A PDF that arrives as a PDF is stored byte for byte; only a picture sent to this route is
  // converted.
  EXPECT_EQ(ReadBytes(PdfFolder() / "GlobalCapabilityRollout_2018-03-05.pdf"), made.Pdf);
  Answer got = Get(ann, address);
  EXPECT_EQ(got.status, 200);
  EXPECT_EQ(got.body, made.Pdf);
  Browser bob = Login("bob");
  EXPECT_EQ(Get(bob, address).status, 404);
  Browser none;
  EXPECT_EQ(Get(none, address).status, 404);
  // A real renderer takes it.
  const fs::path out = fs::path(Folder()) / "rendered";
  // Needs pdftoppm on the path. It renders at 30 dpi and appends the page number to the output
  // name, hence the "-1.png" looked for below.
  const std::string cmd = "pdftoppm -png -r 30 '" + (PdfFolder() / "GlobalCapabilityRollout_2018-03-05.pdf").string() +
                          "' '" + out.string() + "' 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_TRUE(fs::exists(out.string() + "-1.png"));
}

TEST_F(Export, ThePagesPictureBecomesAOnePagePdfAndAPngStaysAPicture) {
  Browser ann = Login("ann");
  const std::string png = TwoColourPng();
  const std::string pdfAddress = Address(Pdf(ann, PngUrl(png)));
  ASSERT_EQ(pdfAddress, "/rud-ev/static/Pdf/GlobalCapabilityRollout_2018-03-05.pdf");
  // rfind with start position 0 can match only at the beginning, so a result of 0 means that the
  // body starts with "%PDF-".
  EXPECT_EQ(Get(ann, pdfAddress).body.rfind("%PDF-", 0), 0u);

  const std::string pngAddress = Address(Png(ann, PngUrl(png)));
  EXPECT_EQ(pngAddress, "/rud-ev/static/png/GlobalCapabilityRolout_2018-03-05.png");
  Answer got = Get(ann, pngAddress);
  EXPECT_EQ(got.status, 200);
  auto [img, derr] = toolkit::DecodeImage(got.body);
  ASSERT_FALSE(derr) << derr.Text();
  EXPECT_EQ(img.Width, 60);
  EXPECT_EQ(img.Pixels[0], 200);
}

TEST_F(Export, ALaterExportOfTheDayGetsItsOwnNameAndTheNextDayRemovesOnlyTheEarlierDays) {
  Browser ann = Login("ann");
  const std::string png = TwoColourPng();
  ASSERT_EQ(Address(Pdf(ann, PngUrl(png))), "/rud-ev/static/Pdf/GlobalCapabilityRollout_2018-03-05.pdf");
  const std::string second = Address(Pdf(ann, PngUrl(png)));
  // The second file of a day gets " (2)" before its extension. The address carries the space as
  // %20, while the name on disk has a real space.
  EXPECT_EQ(second, "/rud-ev/static/Pdf/GlobalCapabilityRollout_2018-03-05%20(2).pdf");
  EXPECT_EQ(Get(ann, second).status, 200);
  ASSERT_EQ(Address(Png(ann, PngUrl(png))), "/rud-ev/static/png/GlobalCapabilityRolout_2018-03-05.png");
  EXPECT_EQ(Names(PdfFolder()), (std::set<std::string>{"GlobalCapabilityRollout_2018-03-05.pdf",
                                                       "GlobalCapabilityRollout_2018-03-05 (2).pdf"}));
  std::ofstream(PdfFolder() / "notes.txt") << "kept";
  // An earlier day's name of the picture export, placed in the PDF folder. The names differ in
  // spelling, Rolout for pictures and Rollout for PDFs, and in extension, so the PDF clean-up must
  // leave this one.
  std::ofstream(PdfFolder() / "GlobalCapabilityRolout_2018-03-01.png") << "another kind's name";

  // On the 6th both files of the 5th must go, the numbered one included, and the new file gets a
  // name without a number again.
  gDay = 6;
  EXPECT_EQ(Address(Pdf(ann, PngUrl(png))), "/rud-ev/static/Pdf/GlobalCapabilityRollout_2018-03-06.pdf");
  EXPECT_EQ(Names(PdfFolder()), (std::set<std::string>{"GlobalCapabilityRollout_2018-03-06.pdf", "notes.txt",
                                                       "GlobalCapabilityRolout_2018-03-01.png"}));
  // The image folder is the image export's.
  EXPECT_EQ(Names(PngFolder()), (std::set<std::string>{"GlobalCapabilityRolout_2018-03-05.png"}));
}

TEST_F(Export, BadBytesWriteNothing) {
  Browser ann = Login("ann");
  const std::string png = TwoColourPng();
  auto [made, err] = pdf::PictureToPdf(png);
  ASSERT_FALSE(err);
  struct Case {
    const char* what;
    bool pdfRoute;
    std::string data;
  };
  // The rows cover a wrong type for the route, empty data, undecodable data and content that does
  // not match its label. The last one keeps 40 bytes of a PNG: the 8-byte signature and the
  // 25-byte header chunk are whole and the picture data is cut, so checking the start alone would
  // accept it.
  const Case cases[] = {
      {"a PDF sent as the image", false, PdfUrl(made.Pdf)},
      {"an empty image", false, ""},
      {"an empty PDF", true, ""},
      {"an empty PDF data URL", true, "data:application/pdf;base64,"},
      {"not base64", true, "data:application/pdf;base64,%%%not base64%%%"},
      {"text as a PDF", true, PdfUrl("hello, not a document")},
      {"text as an image", false, PngUrl("hello, not a picture")},
      {"a broken picture as the PDF", true, PngUrl(png.substr(0, 40))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectFailure(c.pdfRoute ? Pdf(ann, c.data) : Png(ann, c.data));
    EXPECT_TRUE(Names(PdfFolder()).empty());
    EXPECT_TRUE(Names(PngFolder()).empty());
  }
}

TEST_F(Export, ABodyThatIsNotJsonAndAUserWithoutTheRightLeaveTheFoldersAsTheyWere) {
  Browser ann = Login("ann");
  ASSERT_FALSE(Address(Png(ann, PngUrl(TwoColourPng()))).empty());
  // The picture on disk is now from an earlier day, so a clean-up run by a refused request would
  // remove it. The unchanged names show that refusal comes first.
  gDay = 7;
  const auto before = Names(PngFolder());
  for (const char* route : {"createpdf", "createpng"}) {
    Answer a = Post(ann, std::string("/rud-ev/globalcapabilityrolout/") + route, "{\"Base64png\": ");
    ExpectFailure(a);
  }
  EXPECT_EQ(Names(PngFolder()), before);
  EXPECT_FALSE(fs::exists(PdfFolder()));

  // Ann stays logged in while the right is taken away, so the refusal shows that rights are
  // checked at the export and not only at login.
  ClearRights();
  Answer refused = Png(ann, PngUrl(TwoColourPng()));
  ExpectFailure(refused);
  EXPECT_EQ(Names(PngFolder()), before);
  Browser none;
  EXPECT_NE(Png(none, PngUrl(TwoColourPng())).body.find("\"IsError\":true"), std::string::npos);
  EXPECT_EQ(Names(PngFolder()), before);
}

TEST_F(Export, AnExportOverTheSizeSettingWritesNothing) {
  const fs::path conf = fs::path(Folder()) / "apps/rud-ev/conf/app.conf";
  const std::string kept = ReadBytes(conf);
  const std::string png = TwoColourPng();
  { std::ofstream(conf, std::ios::app) << "\nrolloutExportMaxBytes=" << png.size() - 1 << "\n"; }
  // The block above closes the file before this point, so the added limit is on disk when the
  // requests arrive. It is one byte less than the picture's size.
  Browser ann = Login("ann");
  Answer over = Png(ann, PngUrl(png));
  { std::ofstream(conf, std::ios::trunc) << kept; }
  // The configuration is already restored here, so a failed check cannot leave the small limit
  // behind for other tests. The server is not restarted, so the last export passes only if the
  // setting is read anew.
  ExpectFailure(over);
  EXPECT_NE(over.json.AsM().GetString("Message").find("larger than"), std::string::npos) << over.body;
  EXPECT_TRUE(Names(PngFolder()).empty());
  // Without the setting the default cap lets it through.
  EXPECT_FALSE(Address(Png(ann, PngUrl(png))).empty());
}

}  // namespace
}  // namespace rudev_rollout_test
