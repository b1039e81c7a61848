// The dashboard's pictures over HTTP: multipart uploads into the application's image folder, the list,
// the update and the removal of their records.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/applications/application_controller.h"
#include "apps/duv-ev/controllers/dashboard/dashboard_controller.h"
#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "dashboard_support.h"
#include "duvev_controllers/form_sender.h"
#include "toolkit/image.h"
#include "toolkit/json.h"

namespace duvev_dashboard_test {
namespace {

using duvev_controllers_test::Answer;
using duvev_controllers_test::Form;
using duvev_controllers_test::FormFile;
using toolkit::M;
using toolkit::Value;

// Sends picture uploads, listings, updates and removals to the server and compares the outcome
// with the records in the application's image table and the files in its image folder. The fixture
// creates a role with full rights and a read-only one, then empties table and folder ahead of each
// test, so counts and copy numbers start from nothing. Uploads are built from small picture
// descriptions, and the state afterwards is read directly, not through the server. Many tests
// build on their own earlier uploads, so the order of steps within them matters. The last test
// covers the sort helper without a server.
const std::string kImgApp = "5a1b0000000000000000bdf7";
const std::string kImgKeeper = "SS_APP_" + kImgApp + "_KEEPER";
const std::string kImgViewer = "SS_APP_" + kImgApp + "_VIEWER";
const std::string kImgTable = "tb_" + kImgApp + "_ImageDashboard";

// Fills w by 2 pixels of four bytes with one value, 3 * 2 * 4 = 24 bytes by default. Uniform
// pixels compress well, so the picture stays small and passes as a valid one wherever a test is
// about something else.
std::string SmallPng(int w = 3) {
  toolkit::Image img;
  img.Width = w;
  img.Height = 2;
  img.Pixels.assign(static_cast<size_t>(w) * 2 * 4, 200);
  auto [bytes, err] = toolkit::EncodePNG(img);
  EXPECT_FALSE(err) << err.Text();
  return bytes;
}

// A PNG whose header and chunk layout are whole but whose pixel data stops halfway: the image data chunk
// holds the first half of the compressed stream only (a header-only check would take it).
std::string PixelsCutPng() {
  toolkit::Image img;
  img.Width = img.Height = 64;
  img.Pixels.resize(64 * 64 * 4);
  for (size_t i = 0; i < img.Pixels.size(); ++i) img.Pixels[i] = static_cast<uint8_t>(i * 7919 % 251);
  auto [bytes, err] = toolkit::EncodePNG(img);
  EXPECT_FALSE(err) << err.Text();
  // A PNG chunk is a four-byte length, a four-byte type, the data and a four-byte check value. The
  // length therefore stands just ahead of the type name found here.
  const size_t at = bytes.find("IDAT");
  EXPECT_NE(at, std::string::npos);
  // Reads a big-endian number. Each byte goes through uint8_t first, because char may be signed
  // and a byte above 127 would otherwise spread its sign over the upper bits.
  auto get32 = [&](size_t o) {
    return static_cast<uint32_t>(static_cast<uint8_t>(bytes[o])) << 24 | static_cast<uint32_t>(static_cast<uint8_t>(bytes[o + 1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[o + 2])) << 8 | static_cast<uint8_t>(bytes[o + 3]);
  };
  const uint32_t length = get32(at - 4), half = length / 2;
  std::string out = bytes.substr(0, at - 4);
  // The halved length is written big-endian and has to agree with the data that follows; otherwise
  // a reader would look for the next chunk in the wrong place and the layout would no longer be
  // whole.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((half >> shift) & 0xFF));
  out += bytes.substr(at, 4 + half);
  out += std::string(4, '\0');                    // the chunk's check value (not verified by decoders)
  out += bytes.substr(at + 4 + length + 4);       // the chunks after it, the end chunk included
  return out;
}

// One picture of an upload form. `name` goes into the record and the stored file's name,
// `uploadName` is the file name in the multipart part and plays into the copy number, and `type`
// is sent as FileType and becomes the extension. Empty content stands for SmallPng(), so a case
// about a bad name or type still carries a valid picture.
struct ImagePart {
  std::string name;
  std::string uploadName;
  std::string type = "png";
  std::string assigned = "ann";
  std::string active = "true";
  std::string content{};
};

class ImagesTest : public DashboardTest {
 protected:
  static void SetUpTestSuite() {
    ServerTest::SetUpTestSuite();
    // Separate from the flag of the Gantt fixture: this suite adds the rows of its own
    // application, once per process.
    static bool seeded = false;
    if (seeded) return;
    seeded = true;
    AddRole(kImgKeeper, kImgApp, {});
    // AddRights can set landing and read only, so the keeper's row with create, update, delete and
    // upload is written out here. The viewer's read right goes through the helper.
    M all{{"create", true}, {"read", true}, {"update", true}, {"delete", true}, {"owned", false}, {"upload", true}};
    const std::string access = "SS_APP_" + kImgApp + "_DASHBOARDMANAGEMENT";
    InsertAcl("acl_accessibility", M{{"_id", kImgKeeper + "#" + access}, {"roleid", kImgKeeper}, {"accessid", access},
                                     {"parentid", ""}, {"islandingpage", false}, {"index", int64_t{0}},
                                     {"global", Value(all)}, {"region", Value(all)}, {"country", Value(all)}});
    AddRole(kImgViewer, kImgApp, {});
    AddRights(kImgViewer, access, false, true);
    AddAccount("ivy", {kImgKeeper});
    AddAccount("vic", {kImgViewer});
  }
  // A leftover record or file would change the copy numbers the tests expect, so both go. The
  // folder itself is removed too: the first stored picture needs it created again, and until then
  // Files() reports no names.
  void SetUp() override {
    auto q = app_->NewQuery()->From(kImgTable)->Delete();
    q->Exec(M());
    q->Close();
    std::filesystem::remove_all(Folder());
  }
  static std::string Key() { return KeyOf(kImgApp, "overview"); }
  static std::string Folder() { return base_->UploadPath + "/" + kImgApp + "/imageupload"; }
  static std::set<std::string> Files() {
    std::set<std::string> names;
    if (!std::filesystem::exists(Folder())) return names;
    for (const auto& e : std::filesystem::directory_iterator(Folder())) names.insert(e.path().filename().string());
    return names;
  }
  static std::vector<M> Records() {
    auto q = app_->NewQuery()->From(kImgTable);
    std::vector<M> rows;
    auto [cur, err] = q->Cursor();
    if (!err && cur) cur->Fetch(&rows, 0, true);
    q->Close();
    return rows;
  }
  // Adds a record with no file behind it, which gives the copy numbering a name to count from
  // without an upload. The query is closed ahead of the ASSERT, which would return without closing
  // it.
  static void Seed(const std::string& filename) {
    auto q = app_->NewQuery()->From(kImgTable)->Insert();
    auto err = q->Exec(M{{"data", Value(M{{"_id", Value(toolkit::ObjectId::New())}, {"filename", filename},
                                          {"filetype", "png"}, {"isactive", true}})}});
    q->Close();
    ASSERT_FALSE(err) << err.Text();
  }
  // Field names end in the picture's index, counted from 0, and TotalFile carries the number of
  // pictures; `total` replaces the true count for tests of bad counts. The parts are sent as
  // image/png throughout, so a refusal has to come from the name, FileType, size or content.
  static Answer Upload(Browser& b, const std::vector<ImagePart>& pictures, const std::string& total = "") {
    Form form;
    form.values.push_back({"Key", Key()});
    form.values.push_back({"TotalFile", total.empty() ? std::to_string(pictures.size()) : total});
    for (size_t i = 0; i < pictures.size(); ++i) {
      const auto& p = pictures[i];
      const std::string n = std::to_string(i);
      form.values.push_back({"Name-" + n, p.name});
      form.values.push_back({"AssignedTo-" + n, p.assigned});
      form.values.push_back({"IsActive-" + n, p.active});
      form.values.push_back({"FileType-" + n, p.type});
      form.files.push_back(FormFile{"UploadFile-" + n, p.uploadName, p.content.empty() ? SmallPng() : p.content,
                                    "image/png"});
    }
    return duvev_controllers_test::PostMultipart(b, Port(), "/duv-ev/dashboard/uploadimage", form);
  }
  // Compares the answer to the letter, spelling included. A refusal is an object and not a string,
  // so it gives false here.
  static bool Success(const Answer& a) { return a.json.IsString() && a.json.Str() == "Upload Sucess"; }
  static Answer Call(Browser& b, const std::string& route, M body) {
    body.Set("Key", Key());
    return Post(b, "/duv-ev/dashboard/" + route, toolkit::Jsonify(Value(body)));
  }
};

// A count that is no number, zero, negative or absent is still answered with success, so the
// answer alone proves nothing. The empty table and folder show that the attached picture was
// passed over.
TEST_F(ImagesTest, NoPictureCountStoresNothing) {
  Browser b = Login("ivy");
  for (const std::string total : {"x", "0", "-1"}) {
    Answer a = Upload(b, {ImagePart{"Sales", "Sales"}}, total);
    EXPECT_TRUE(Success(a)) << total << ": " << a.body;
  }
  Form missing;
  missing.values.push_back({"Key", Key()});
  Answer a = duvev_controllers_test::PostMultipart(b, Port(), "/duv-ev/dashboard/uploadimage", missing);
  EXPECT_TRUE(Success(a)) << a.body;
  EXPECT_TRUE(Records().empty());
  EXPECT_TRUE(Files().empty());
}

TEST_F(ImagesTest, FlagsAssigneesAndTheRecord) {
  Browser b = Login("ivy");
  struct Case {
    std::string active;
    std::string assigned;
    bool flag;
    std::vector<std::string> names;
  };
  // "True" and "1" switch the flag on; "yes" and empty text leave it off without an error.
  // Assignees are split at the commas and not trimmed: "ann, bob" keeps the space in " bob", and
  // empty text gives a list with one empty name, not an empty list.
  const std::vector<Case> cases = {{"yes", "ann,bob", false, {"ann", "bob"}},
                                   {"", "", false, {""}},
                                   {"True", "cy", true, {"cy"}},
                                   {"1", "ann, bob", true, {"ann", " bob"}}};
  for (size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    const std::string name = "Pic" + std::to_string(i);
    Answer a = Upload(b, {ImagePart{name, "p.png", "png", c.assigned, c.active}});
    ASSERT_TRUE(Success(a)) << a.body;
    // Records add up over the rounds, so each round looks for its own by name, Pic0 to Pic3.
    auto rows = Records();
    auto it = std::find_if(rows.begin(), rows.end(), [&](const M& r) { return r.GetString("filename") == name; });
    ASSERT_NE(it, rows.end()) << name;
    EXPECT_EQ(it->Get("isactive").Bool(), c.flag) << "IsActive \"" << c.active << "\"";
    std::vector<std::string> got;
    for (const auto& v : it->Get("assignedto").Items()) got.push_back(v.Str());
    EXPECT_EQ(got, c.names) << "AssignedTo \"" << c.assigned << "\"";
    EXPECT_EQ(it->GetString("filetype"), "png");
    EXPECT_EQ(it->GetString("updated_by"), "ivy");
    EXPECT_TRUE(Files().count(name + ".png")) << name;
  }
}

// Pictures the server keeps in memory and one large enough to go to a temporary file while the request
// is read are stored alike: the sent bytes, 0640, and a taken name still steps the number up.
TEST_F(ImagesTest, PicturesAreStoredAsSent) {
  Browser b = Login("ivy");
  toolkit::Image img;
  img.Width = img.Height = 640;
  img.Pixels.resize(640 * 640 * 4);
  // The 640 * 640 * 4 = 1,638,400 bytes are noise because noise hardly compresses; a plain colour
  // would shrink far below the 1 MiB the test needs. Unsigned arithmetic wraps by definition, and
  // the shift takes higher bits, since the low ones of such a generator repeat quickly.
  uint32_t noise = 7;
  for (auto& p : img.Pixels) p = static_cast<uint8_t>((noise = noise * 1103515245u + 12345u) >> 16);
  auto [large, err] = toolkit::EncodePNG(img);
  ASSERT_FALSE(err) << err.Text();
  ASSERT_GT(large.size(), size_t{1} << 20);  // above what the server keeps in memory
  const std::string small = SmallPng(5);
  Answer a = Upload(b, {ImagePart{"Big", "big.png", "png", "ann", "true", large},
                        ImagePart{"Small", "small.png", "png", "ann", "true", small},
                        ImagePart{"Big", "big.png", "png", "ann", "true", large}});
  ASSERT_TRUE(Success(a)) << a.body;
  // The name "Big" does not contain the upload name "big.png", so the second one starts from copy
  // 0 and becomes "1 - Big.png" because the plain name is taken.
  EXPECT_EQ(Files(), (std::set<std::string>{"Big.png", "1 - Big.png", "Small.png"}));
  for (const auto& [name, content] : std::vector<std::pair<std::string, std::string>>{
           {"Big.png", large}, {"1 - Big.png", large}, {"Small.png", small}}) {
    std::ifstream in(Folder() + "/" + name, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), content) << name;
    EXPECT_EQ(std::filesystem::status(Folder() + "/" + name).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read)
        << name;
  }
}

// Each upload counts on the records and files of those before it, so the steps cannot be reordered
// or run singly.
TEST_F(ImagesTest, CopyNumbers) {
  Browser b = Login("ivy");
  ASSERT_TRUE(Success(Upload(b, {ImagePart{"Sales", "Sales"}})));
  EXPECT_EQ(Files(), (std::set<std::string>{"Sales.png"}));
  // A record of that name whose name holds the upload name: copy 1.
  ASSERT_TRUE(Success(Upload(b, {ImagePart{"Sales", "Sales"}})));
  EXPECT_TRUE(Files().count("1 - Sales.png"));
  // No retained record: copy 0, but Sales.png is taken, so the number steps up past the taken names.
  ASSERT_TRUE(Success(Upload(b, {ImagePart{"Sales", "chart.png"}})));
  EXPECT_EQ(Files(), (std::set<std::string>{"Sales.png", "1 - Sales.png", "2 - Sales.png"}));
  EXPECT_EQ(Records().size(), 3u);

  Seed("Q1+4 - Sales");
  // The number between "+" and " - " is 4, so the copy gets 5, put in front of the unchanged name.
  // The record counts because its name contains the upload name "Sales".
  ASSERT_TRUE(Success(Upload(b, {ImagePart{"Q1+4 - Sales", "Sales"}})));
  EXPECT_TRUE(Files().count("5 - Q1+4 - Sales.png"));
  // " - " without "+": the part ahead of the first " - " is the number.
  Seed("7 - North");
  // 7 + 1 = 8, and the old "7 - " remains part of the name.
  ASSERT_TRUE(Success(Upload(b, {ImagePart{"7 - North", "North"}})));
  EXPECT_TRUE(Files().count("8 - 7 - North.png"));
}

TEST_F(ImagesTest, PicturesOfOneRequestNumberIndependently) {
  Browser b = Login("ivy");
  Seed("East");
  Answer a = Upload(b, {ImagePart{"East", "East"}, ImagePart{"East", "East"}});
  ASSERT_TRUE(Success(a)) << a.body;
  // Both take copy number 1 from the stored record; the second finds its name taken and steps to 2.
  EXPECT_EQ(Files(), (std::set<std::string>{"1 - East.png", "2 - East.png"}));
  // One seeded record and two uploaded pictures; the request below adds two more and brings the
  // count to 5.
  EXPECT_EQ(Records().size(), 3u);
  // A picture stored earlier in the same request counts as a record of its name: the second picture takes
  // its copy number from the first one's name.
  a = Upload(b, {ImagePart{"Q2+4 - West", "West"}, ImagePart{"Q2+4 - West", "West"}});
  ASSERT_TRUE(Success(a)) << a.body;
  // The first picture finds no record and keeps the plain name. The second finds the first one's
  // record, reads the 4 from "Q2+4" and becomes number 5.
  EXPECT_TRUE(Files().count("Q2+4 - West.png"));
  EXPECT_TRUE(Files().count("5 - Q2+4 - West.png"));
  EXPECT_EQ(Records().size(), 5u);
}

TEST_F(ImagesTest, RefusedPicturesStoreNothing) {
  Browser b = Login("ivy");
  // The limit is static and outlives the test, so the old value is kept here and set again in the
  // last line.
  const int64_t cap = duvev::controllers::ApplicationController::UploadLimit();
  duvev::controllers::ApplicationController::SetUploadLimit(4096);
  // Brought to exactly 5000 bytes, above the limit of 4096 just set.
  std::string big = SmallPng(2000);
  big.resize(5000, '\0');
  struct Case {
    const char* what;
    ImagePart p;
  };
  // Name and type both end up in the file's path, which is why separators are tried in each. "Vec"
  // carries valid PNG bytes and fails for its type alone. The first 40 bytes of a PNG are the
  // signature and header chunk, 33 bytes, plus 7 bytes of the next chunk.
  const std::vector<Case> cases = {
      {"no picture", ImagePart{"Doc", "doc.png", "png", "ann", "true", "just some text, no image at all"}},
      {"svg type", ImagePart{"Vec", "v.svg", "svg"}},
      {"path in the name", ImagePart{"../x", "x.png"}},
      {"backslash in the type", ImagePart{"T", "t.png", "p\\ng"}},
      {"above the cap", ImagePart{"Big", "big.png", "png", "ann", "true", big}},
      {"broken PNG", ImagePart{"Cut", "cut.png", "png", "ann", "true", SmallPng().substr(0, 40)}},
      {"PNG broken after its header", ImagePart{"Half", "half.png", "png", "ann", "true", PixelsCutPng()}},
  };
  for (const auto& c : cases) {
    Answer a = Upload(b, {c.p});
    EXPECT_FALSE(Success(a)) << c.what << ": " << a.body;
    ASSERT_TRUE(a.json.IsMap()) << c.what << ": " << a.body;
    EXPECT_FALSE(a.json.AsM().Get("success").Bool()) << c.what;
    EXPECT_FALSE(a.json.AsM().GetString("message").empty()) << c.what;
  }
  EXPECT_TRUE(Records().empty());
  EXPECT_TRUE(Files().empty());
  // Where "../x" would lead from the image folder: one level up, into the application's own
  // folder.
  EXPECT_FALSE(std::filesystem::exists(base_->UploadPath + "/" + kImgApp + "/x.png"));
  // The second picture failing leaves the first stored.
  Answer a = Upload(b, {ImagePart{"Good", "good.png", "JPG", "ann", "true", SmallPng()}, ImagePart{"Bad", "b.svg", "svg"}});
  EXPECT_FALSE(Success(a)) << a.body;
  // The extension is the FileType as sent, capitals included, and PNG bytes under "JPG" are
  // accepted: the content has to be a picture, not one of the declared type.
  EXPECT_EQ(Files(), (std::set<std::string>{"Good.JPG"}));
  EXPECT_EQ(Records().size(), 1u);
  // The pictures are checked ahead of the loop that stores them: a broken one in the middle still stops the
  // request at its place, with the pictures before it stored and the ones after it not.
  std::vector<ImagePart> run;
  for (int i = 0; i < 7; ++i)
    run.push_back(ImagePart{"Run" + std::to_string(i), "r.png", "png", "ann", "true", i == 4 ? PixelsCutPng() : SmallPng()});
  a = Upload(b, run);
  EXPECT_FALSE(Success(a)) << a.body;
  ASSERT_TRUE(a.json.IsMap()) << a.body;
  EXPECT_NE(a.json.AsM().GetString("message").find("image:"), std::string::npos) << a.body;
  // Picture 4 is the broken one, so Run0 to Run3 are stored and Run5 and Run6 are not. With "Good"
  // from before that makes five files and five records.
  EXPECT_EQ(Files(), (std::set<std::string>{"Good.JPG", "Run0.png", "Run1.png", "Run2.png", "Run3.png"}));
  EXPECT_EQ(Records().size(), 5u);
  duvev::controllers::ApplicationController::SetUploadLimit(cap);
}

TEST_F(ImagesTest, ListUpdateRemove) {
  Browser b = Login("ivy");
  Answer empty = Call(b, "getlistimage", M{});
  ASSERT_TRUE(empty.json.IsMap()) << empty.body;
  EXPECT_FALSE(empty.json.AsM().Get("IsError").Bool());
  // Compared as text to tell an empty list from a null.
  EXPECT_EQ(toolkit::Jsonify(empty.json.AsM().Get("Data")), "[]") << empty.body;

  ASSERT_TRUE(Success(Upload(b, {ImagePart{"Sales", "s.png", "png", "ann,bob", "true"}})));
  Answer list = Call(b, "getlistimage", M{});
  ASSERT_TRUE(list.json.IsMap()) << list.body;
  const auto& rows = list.json.AsM().Get("Data").Items();
  ASSERT_EQ(rows.size(), 1u) << list.body;
  M rec = rows[0].AsM();
  const std::string id = rec.GetString("_id");
  EXPECT_EQ(id.size(), 24u) << list.body;
  EXPECT_EQ(rec.GetString("FileName"), "Sales");
  EXPECT_EQ(rec.GetString("FileType"), "png");

  // Keys of the body are matched without regard to case; a new type is ignored.
  Answer up = Call(b, "updateimage", M{{"Data", Value(M{{"_id", id}, {"filename", "Revenue"}, {"FileType", "gif"},
                                                        {"AssignedTo", Value(toolkit::List{Value("cy")})},
                                                        {"IsActive", false}})}});
  ASSERT_TRUE(up.json.IsMap()) << up.body;
  EXPECT_FALSE(up.json.AsM().Get("IsError").Bool()) << up.body;
  auto stored = Records();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].GetString("filename"), "Revenue");
  EXPECT_EQ(stored[0].GetString("filetype"), "png");
  EXPECT_FALSE(stored[0].Get("isactive").Bool());
  // A rename changes the record alone; the file keeps the name it was stored under.
  EXPECT_EQ(Files(), (std::set<std::string>{"Sales.png"}));

  // Twenty-four times "a" is a well-formed id that no record has, so this is the not-found case.
  // Ids that cannot be read are tried below.
  Answer missing = Call(b, "updateimage", M{{"Data", Value(M{{"_id", std::string(24, 'a')}, {"FileName", "X"}})}});
  ASSERT_TRUE(missing.json.IsMap()) << missing.body;
  EXPECT_TRUE(missing.json.AsM().Get("IsError").Bool()) << missing.body;

  // Too short, empty, and the right length with one letter that is no hex digit. The answers are
  // not looked at; what counts is that the one record survives.
  for (const std::string& bad : std::vector<std::string>{"xyz", "", std::string(23, 'a') + "g"}) {
    Call(b, "removeimage", M{{"ID", bad}});
    EXPECT_EQ(Records().size(), 1u) << bad;
  }
  Answer rm = Call(b, "removeimage", M{{"ID", id}});
  ASSERT_TRUE(rm.json.IsMap()) << rm.body;
  EXPECT_FALSE(rm.json.AsM().Get("IsError").Bool()) << rm.body;
  EXPECT_EQ(rm.json.AsM().Get("Data").AsM().GetString("ID"), id);
  EXPECT_TRUE(Records().empty());
  // The removal takes the record away and leaves the file in the folder.
  EXPECT_EQ(Files(), (std::set<std::string>{"Sales.png"}));
}

TEST_F(ImagesTest, WritesNeedTheirRights) {
  Browser keeper = Login("ivy");
  ASSERT_TRUE(Success(Upload(keeper, {ImagePart{"Sales", "s.png"}})));
  const std::string id = Records()[0].Get("_id").AsObjectId().Hex();
  Browser viewer = Login("vic");
  // The read right is enough for the list, so the refusals below come from the missing write
  // rights and not from a viewer shut out altogether.
  Answer list = Call(viewer, "getlistimage", M{});
  ASSERT_TRUE(list.json.IsMap()) << list.body;
  EXPECT_EQ(list.json.AsM().Get("Data").Items().size(), 1u) << list.body;
  // The braced list is evaluated in full, in order, before the loop starts: all three requests
  // have been sent by the time the first answer is checked.
  for (Answer a : {Upload(viewer, {ImagePart{"Other", "o.png"}}),
                   Call(viewer, "updateimage", M{{"Data", Value(M{{"_id", id}, {"FileName", "X"}})}}),
                   Call(viewer, "removeimage", M{{"ID", id}})}) {
    EXPECT_NE(a.body.find("Access denied"), std::string::npos) << a.body;
  }
  auto rows = Records();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].GetString("filename"), "Sales");
  EXPECT_EQ(Files(), (std::set<std::string>{"Sales.png"}));
}

// Capitals sort ahead of small letters, as "B" is byte 66 and "b" byte 98, and a name sorts ahead
// of a longer one it begins. The indexes refer to the order b, B, a, ab, which stands until the
// swap exchanges the first and third entries.
TEST(ImageSortTest, ByteOrderOfNames) {
  duvev::controllers::ImageSort s;
  for (const char* n : {"b", "B", "a", "ab"}) {
    duvev::ImageDashboardModel m;
    m.FileName = n;
    s.Items.push_back(m);
  }
  EXPECT_EQ(s.Len(), 4u);
  EXPECT_TRUE(s.Less(1, 0));  // "B" < "b"
  EXPECT_TRUE(s.Less(2, 3));  // "a" < "ab"
  EXPECT_FALSE(s.Less(0, 1));
  s.Swap(0, 2);
  EXPECT_EQ(s.Items[0].FileName, "a");
  EXPECT_EQ(s.Items[2].FileName, "b");
}

}  // namespace
}  // namespace duvev_dashboard_test
