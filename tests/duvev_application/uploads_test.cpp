// The logo and icon uploads over HTTP with real multipart bodies, and the move of tag icons on save.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "apps/duv-ev/models/application.h"
#include "apps/duv-ev/models/modules.h"
#include "toolkit/json.h"
#include "toolkit/object_id.h"

namespace duvev_application_test {
namespace {

using toolkit::M;
using toolkit::Value;

// Each test gets a fresh administrator session in admin_; a test that needs another kind of
// visitor makes its own Browser.
class Uploads : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    admin_ = SignIn("vera");
  }
  // The upload routes answer a JSON object with Status "OK" or "NOK", the stored name in Data and
  // the reason for a refusal in Message.
  static std::string Status(const Answer& a) { return a.json.AsM().GetString("Status"); }
  static std::string Data(const Answer& a) { return a.json.AsM().GetString("Data"); }
  static std::string Message(const Answer& a) { return a.json.AsM().GetString("Message"); }
  // Logos and tag icons wait here until a save moves them, while page icons go straight to
  // UploadDir().
  std::string Tmp() { return UploadDir() + "/tmp"; }

  Browser admin_;
};

TEST_F(Uploads, LogoWithoutAFileAnswersAnEmptyName) {
  // The form carries one plain field and no file part, so the route has nothing to store, yet it
  // must not treat that as a failure.
  Answer a = PostForm(admin_, "/duv-ev/application/uploadapplicationlogo", {{"x", "1"}}, {});
  EXPECT_EQ(Status(a), "OK") << a.body;
  EXPECT_EQ(Data(a), "");
}

// The two routes name files differently: a logo comes back with its "tmp/" folder and an
// "-AppLogo-" infix, a tag icon as a bare name with "--". Folders in the sent name are dropped for
// both separators, so "x/y/a.png" becomes 32 characters followed by "--a.png".
TEST_F(Uploads, LogoAndTagIconNamesAndPlaces) {
  const struct {
    const char* route;
    const char* sent;
    const char* pattern;
    bool temporary;
  } cases[] = {
      {"uploadapplicationlogo", "a.png", "tmp/[0-9A-Za-z_-]{32}-AppLogo-a\\.png", true},
      {"uploadapplicationlogo", "C:\\pictures\\a.png", "tmp/[0-9A-Za-z_-]{32}-AppLogo-a\\.png", true},
      {"uploadtagicon", "a.png", "[0-9A-Za-z_-]{32}--a\\.png", true},
      {"uploadtagicon", "x/y/a.png", "[0-9A-Za-z_-]{32}--a\\.png", true},
  };
  for (const auto& c : cases) {
    Answer a = PostForm(admin_, std::string("/duv-ev/application/") + c.route, {}, {{"file", c.sent, Png(), "image/png"}});
    ASSERT_EQ(Status(a), "OK") << c.route << " " << a.body;
    std::string name = Data(a);
    EXPECT_TRUE(std::regex_match(name, std::regex(c.pattern))) << c.route << " " << name;
    // rfind with position 0 is a prefix test. "tmp/X" is resolved from UploadDir() and a bare "X"
    // from Tmp(), so both lead to the same folder.
    std::string onDisk = name.rfind("tmp/", 0) == 0 ? UploadDir() + "/" + name : Tmp() + "/" + name;
    struct stat st {};
    ASSERT_EQ(::stat(onDisk.c_str(), &st), 0) << onDisk;
    // The mask keeps only the permission bits outside 0640. Mode 0600 leaves 0 and passes; 0644
    // leaves 0004 and fails.
    EXPECT_EQ(st.st_mode & 0777 & ~0640, 0u) << "written without more than 0640";
    EXPECT_EQ(static_cast<size_t>(st.st_size), Png().size());
  }
}

// The content decides and not the name: markup called drawing.png is refused, while PNG bytes
// called g.dat are accepted.
TEST_F(Uploads, OnlyImagesWithinTheCapAreAccepted) {
  // The listing taken here is the base for the count at the end, so files left by other tests do
  // not matter.
  auto before = FilesIn(Tmp());
  // "report.bmp" starts with the letters BM but goes on as text, so those two letters alone must
  // not pass for a bitmap. "short.bmp" gives its length of 6 because a string built from the bare
  // literal would end at the first zero byte, after "BM".
  const struct {
    std::string name, content;
  } refused[] = {
      {"notes.txt", "just some words"},
      {"drawing.png", "<svg xmlns=\"http://www.w3.org/2000/svg\"><script>alert(1)</script></svg>"},
      {"empty.png", ""},
      {"report.bmp", "BMI figures of the year, by region"},
      {"short.bmp", std::string("BM\0\0\0\0", 6)},
  };
  for (const auto& r : refused) {
    Answer a = PostForm(admin_, "/duv-ev/application/uploadapplicationlogo", {}, {{"file", r.name, r.content}});
    EXPECT_EQ(Status(a), "NOK") << r.name << " " << a.body;
  }
  // The first bytes of each accepted kind; the name does not matter.
  const std::string bmp = std::string("BM\x46\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0", 18) + std::string(8, '\0');
  // Several of these contents hold zero bytes, hence the explicit lengths. The bitmap is 18 bytes
  // of header plus 8 zero bytes, 26 in all.
  const struct {
    std::string name, content;
  } accepted[] = {
      {"a.png", Png()},
      {"b.jpg", std::string("\xFF\xD8\xFF\xE0\0\x10JFIF\0", 11)},
      {"c.gif", "GIF87a" + std::string(10, '\x01')},
      {"d.webp", std::string("RIFF\x1a\0\0\0WEBPVP8 ", 16)},
      {"e.bmp", bmp},
      {"f.ico", std::string("\0\0\x01\0\x01\0\x10\x10", 8)},
      {"g.dat", Png()},
  };
  for (const auto& a : accepted) {
    Answer r = PostForm(admin_, "/duv-ev/application/uploadtagicon", {}, {{"file", a.name, a.content}});
    EXPECT_EQ(Status(r), "OK") << a.name << " " << r.body;
  }
  // The cap is lowered only now, so the loops above ran under the earlier one.
  duvev::controllers::ApplicationController::SetUploadLimit(64);
  // The content still starts as a valid PNG, so only its size, over 100 bytes against a cap of 64,
  // can be the reason for the refusal. The GIF below has 6 + 20 = 26 bytes and fits.
  Answer big = PostForm(admin_, "/duv-ev/application/uploadtagicon", {}, {{"file", "big.png", Png() + std::string(100, 'x')}});
  EXPECT_EQ(Status(big), "NOK") << big.body;
  Answer small = PostForm(admin_, "/duv-ev/application/uploadtagicon", {}, {{"file", "small.gif", "GIF89a" + std::string(20, 'x')}});
  EXPECT_EQ(Status(small), "OK") << small.body;
  auto after = FilesIn(Tmp());
  // Seven accepted files and small.gif make eight new ones; the five refused files and big.png
  // must add none.
  EXPECT_EQ(after.size(), before.size() + std::size(accepted) + 1) << "only the accepted files are stored";
}

// A signed-in user without the role gets a "NOK" answer, and a browser that never signed in gets a
// redirect. In the first case neither folder nor the stored page list may change.
TEST_F(Uploads, UploadsNeedAnAdministrator) {
  const std::string id = toolkit::ObjectId::New().Hex();
  duvev::PageModel pages = duvev::NewPage(id);
  pages.PageList = {duvev::PageContent{"One", "", "overview", false, {}}};
  ASSERT_FALSE(base_->Ctx->Save(pages));
  Browser user = SignIn("ann");
  auto before = FilesIn(Tmp());
  auto uploaded = FilesIn(UploadDir());
  // The tag icon row names a temporary file that really exists, if there is one. A route that
  // removed the old file before checking the role would then show up in the listing below.
  const struct {
    const char* route;
    std::map<std::string, std::string> values;
  } cases[] = {
      {"uploadapplicationlogo", {}},
      {"uploadtagicon", {{"mode", "update"}, {"isTemporary", "true"}, {"oldFilename", before.empty() ? "x" : before[0]}}},
      {"uploadpageicon", {{"id", id}, {"path", "overview"}}},
  };
  for (const auto& c : cases) {
    Answer a = PostForm(user, std::string("/duv-ev/application/") + c.route, c.values, {{"file", "a.png", Png()}});
    EXPECT_EQ(Status(a), "NOK") << c.route;
  }
  // Whole listings are compared rather than counts, so one file removed and another added would be
  // noticed too.
  EXPECT_EQ(FilesIn(Tmp()), before);
  EXPECT_EQ(FilesIn(UploadDir()), uploaded);
  duvev::PageModel stored;
  ASSERT_FALSE(base_->Ctx->GetById(stored, Value(id)));
  EXPECT_EQ(stored.PageList[0].Icon, "");
  // This browser holds no session, so the request is turned away with status 307 instead of a JSON
  // answer.
  Browser none;
  EXPECT_EQ(PostForm(none, "/duv-ev/application/uploadtagicon", {}, {{"file", "a.png", Png()}}).status, 307);
}

// Two entries share the path "overview" so that the test can tell a change to the first match from
// a change to all matches.
TEST_F(Uploads, PageIconGoesToTheFirstEntryOfItsPath) {
  const std::string id = toolkit::ObjectId::New().Hex();
  duvev::PageModel pages = duvev::NewPage(id);
  pages.PageList = {duvev::PageContent{"One", "", "overview", false, {}}, duvev::PageContent{"Two", "", "overview", false, {}},
                    duvev::PageContent{"Three", "", "report", false, {}}};
  ASSERT_FALSE(base_->Ctx->Save(pages));

  Answer a = PostForm(admin_, "/duv-ev/application/uploadpageicon", {{"id", id}, {"path", "overview"}},
                      {{"file", "p.png", Png()}});
  ASSERT_EQ(Status(a), "OK") << a.body;
  std::string name = Data(a);
  EXPECT_TRUE(std::regex_match(name, std::regex("[0-9A-Za-z_-]{32}--p\\.png"))) << name;
  // Unlike a tag icon, a page icon is in its final folder at once, because the route itself also
  // stores the page list.
  EXPECT_TRUE(Exists(UploadDir() + "/" + name));
  duvev::PageModel stored;
  ASSERT_FALSE(base_->Ctx->GetById(stored, Value(id)));
  EXPECT_EQ(stored.PageList[0].Icon, name);
  EXPECT_EQ(stored.PageList[1].Icon, "");

  // A second icon replaces the first, whose file goes.
  Answer b = PostForm(admin_, "/duv-ev/application/uploadpageicon", {{"id", id}, {"path", "overview"}},
                      {{"file", "q.png", Png()}});
  ASSERT_EQ(Status(b), "OK") << b.body;
  EXPECT_FALSE(Exists(UploadDir() + "/" + name));
  ASSERT_FALSE(base_->Ctx->GetById(stored, Value(id)));
  EXPECT_EQ(stored.PageList[0].Icon, Data(b));

  // A page list that cannot be stored keeps its icon, and the new file goes again.
  auto files = FilesIn(UploadDir());
  // The hook is asked with the collection name on a write. An empty Error lets the write go on, so
  // only the page list is refused.
  duvev::controllers::ApplicationController::SetWriteFault([](const std::string& collection, const Value&) {
    return collection == "ss_pages" ? toolkit::Error("page list refused") : toolkit::Error();
  });
  Answer refused = PostForm(admin_, "/duv-ev/application/uploadpageicon", {{"id", id}, {"path", "overview"}},
                            {{"file", "s.png", Png()}});
  // The hook is taken out before the checks, so that a failing check cannot leave it in place for
  // later tests.
  duvev::controllers::ApplicationController::SetWriteFault(nullptr);
  EXPECT_EQ(Status(refused), "NOK") << refused.body;
  EXPECT_EQ(Message(refused), "page list refused");
  // An equal listing proves two things: the new s.png is gone again, and the icon still named in
  // the page list was not removed ahead of the failed store.
  EXPECT_EQ(FilesIn(UploadDir()), files);
  ASSERT_FALSE(base_->Ctx->GetById(stored, Value(id)));
  EXPECT_EQ(stored.PageList[0].Icon, Data(b));
  EXPECT_TRUE(Exists(UploadDir() + "/" + Data(b)));

  Answer unknown = PostForm(admin_, "/duv-ev/application/uploadpageicon", {{"id", id}, {"path", "nowhere"}},
                            {{"file", "r.png", Png()}});
  EXPECT_EQ(Status(unknown), "NOK") << unknown.body;
  // A path that matches no entry must leave no orphaned file behind, so the listing is still the
  // one taken before the refused store.
  EXPECT_EQ(FilesIn(UploadDir()), files);

  // Only the id is missing here, but the message names both parameters.
  Answer missing = PostForm(admin_, "/duv-ev/application/uploadpageicon", {{"path", "overview"}}, {{"file", "r.png", Png()}});
  EXPECT_EQ(Message(missing), "Parameter id and path are undefined");
}

// Without a mode the route only stores the file. With "update" it needs isTemporary, and only the
// value "true" makes it remove oldFilename.
TEST_F(Uploads, TagIconModesRemoveOnlyATemporaryOldFile) {
  Answer first = PostForm(admin_, "/duv-ev/application/uploadtagicon", {}, {{"file", "t.png", Png()}});
  const std::string old = Data(first);
  ASSERT_TRUE(Exists(Tmp() + "/" + old));

  Answer noFlag = PostForm(admin_, "/duv-ev/application/uploadtagicon", {{"mode", "update"}}, {{"file", "u.png", Png()}});
  EXPECT_EQ(Message(noFlag), "Parameter isTemporary is undefined");

  // The old file does lie in the temporary folder, but the flag says "false", so it has to stay
  // even though it is named.
  Answer kept = PostForm(admin_, "/duv-ev/application/uploadtagicon",
                         {{"mode", "update"}, {"isTemporary", "false"}, {"oldFilename", old}}, {{"file", "u.png", Png()}});
  EXPECT_EQ(Status(kept), "OK") << kept.body;
  EXPECT_TRUE(Exists(Tmp() + "/" + old));

  auto before = FilesIn(Tmp());
  // The old file cannot be removed, so the whole update fails, and v.png must not remain as a file
  // that no answer ever named.
  Answer gone = PostForm(admin_, "/duv-ev/application/uploadtagicon",
                         {{"mode", "update"}, {"isTemporary", "true"}, {"oldFilename", "not-there.png"}},
                         {{"file", "v.png", Png()}});
  EXPECT_EQ(Status(gone), "NOK") << gone.body;
  EXPECT_EQ(FilesIn(Tmp()), before) << "nothing stored";

  // With folder parts in front, the name still leads to the same file, since Tmp() + "/../tmp/" +
  // old and Tmp() + "/" + old are one place.
  Answer replaced = PostForm(admin_, "/duv-ev/application/uploadtagicon",
                             {{"mode", "update"}, {"isTemporary", "true"}, {"oldFilename", "../tmp/" + old}},
                             {{"file", "w.png", Png()}});
  EXPECT_EQ(Status(replaced), "OK") << replaced.body;
  EXPECT_FALSE(Exists(Tmp() + "/" + old));
}

TEST_F(Uploads, FailuresNameTheProblemAndNoServerPath) {
  const std::string folder = UploadDir();
  // The first two names have 5004 bytes and break the limit as sent. The next two have 244 bytes
  // and pass it, but the stored name adds 32 + 9 characters for a logo (285) or 32 + 2 for a tag
  // icon (278).
  const struct {
    const char* route;
    std::map<std::string, std::string> values;
    std::string name;
    const char* problem;
  } cases[] = {
      // Refused before anything is written.
      {"uploadapplicationlogo", {}, std::string(5000, 'n') + ".png", "is longer than 255 bytes"},
      {"uploadtagicon", {}, std::string(5000, 'n') + ".png", "is longer than 255 bytes"},
      // Short enough to be sent, too long once the stored name's prefix is added.
      {"uploadapplicationlogo", {}, std::string(240, 'n') + ".png", "the upload file name is too long"},
      {"uploadtagicon", {}, std::string(240, 'n') + ".png", "the upload file name is too long"},
      {"uploadtagicon", {{"mode", "update"}, {"isTemporary", "true"}, {"oldFilename", "not-there.png"}}, "a.png",
       "could not be removed"},
  };
  for (const auto& c : cases) {
    auto before = FilesIn(folder);
    auto beforeTmp = FilesIn(Tmp());
    Answer a = PostForm(admin_, std::string("/duv-ev/application/") + c.route, c.values, {{"file", c.name, Png()}});
    // The label holds the length of the name instead of the name, which can be 5004 bytes long.
    std::string what = std::string(c.route) + " " + std::to_string(c.name.size());
    EXPECT_EQ(Status(a), "NOK") << what << " " << a.body;
    EXPECT_NE(Message(a).find(c.problem), std::string::npos) << what << " " << Message(a);
    EXPECT_EQ(a.body.find(folder), std::string::npos) << what << " " << Message(a);
    // The folder is searched for in the whole body above; these fragments of internal names and
    // calls are searched for in the message only.
    for (const char* internal : {"tmp/", "/upload", ".part", "rename "})
      EXPECT_EQ(Message(a).find(internal), std::string::npos) << what << " " << internal << ": " << Message(a);
    EXPECT_LT(Message(a).size(), 400u) << what;  // the client's long name is not echoed whole
    EXPECT_EQ(FilesIn(folder), before) << what;
    EXPECT_EQ(FilesIn(Tmp()), beforeTmp) << what;
  }
}

// Saving moves the icons named in the definition out of the temporary folder. The second save
// sends the same names again, when there is nothing left to move, and must neither fail nor lose
// the files.
TEST_F(Uploads, TwoSavesMoveAnIconOnce) {
  Clear(app_, "ss_modules");
  Answer up = PostForm(admin_, "/duv-ev/application/uploadtagicon", {}, {{"file", "tag.png", Png()}});
  const std::string icon = Data(up);
  Answer opt = PostForm(admin_, "/duv-ev/application/uploadtagicon", {}, {{"file", "opt.png", Png()}});
  const std::string optionIcon = Data(opt);

  duvev::ApplicationModel def = duvev::NewApplication();
  def.Name = "Icons";
  duvev::InitiativeTagModel tag;
  tag.Name = "Digital";
  tag.Icon = icon;
  def.InitiativeTags = {tag};
  // The second icon sits deeper, in an option of a summary field's list, so the save has to look
  // there as well as in the tags.
  duvev::ConfigGeneralModel field;
  field.ID = "CF7";
  duvev::ConfigListExtended option;
  option.Icon = optionIcon;
  field.List = {option};
  def.ConfigSummaryFields = {field};
  std::string body = R"({"Data":)" + toolkit::JsonString(Value(def)) + R"(,"ID":"","Mode":"create","OldLogo":""})";
  Answer r = PostJson(admin_, "/duv-ev/application/save", body);
  // This check is fatal because the update below needs the id from this answer.
  ASSERT_FALSE(r.json.AsM().Get("IsError").Bool()) << r.body;
  EXPECT_TRUE(Exists(UploadDir() + "/" + icon));
  EXPECT_TRUE(Exists(UploadDir() + "/" + optionIcon));
  EXPECT_FALSE(Exists(Tmp() + "/" + icon));

  // The answer carries the new application's id under "Username"; the update sends it back as
  // "ID".
  std::string id = r.json.AsM().Get("Data").AsM().GetString("Username");
  body = R"({"Data":)" + toolkit::JsonString(Value(def)) + R"(,"ID":")" + id + R"(","Mode":"update","OldLogo":""})";
  r = PostJson(admin_, "/duv-ev/application/save", body);
  EXPECT_FALSE(r.json.AsM().Get("IsError").Bool()) << r.body;
  EXPECT_TRUE(Exists(UploadDir() + "/" + icon));
}

}  // namespace
}  // namespace duvev_application_test
