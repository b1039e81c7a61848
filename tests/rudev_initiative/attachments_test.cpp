// rud-ev's initiative attachments over HTTP on the rud-ev fixture: real multipart bodies posted to
// /rud-ev/initiative/doupload, JSON to removeattacment, the download route; the files read back from the
// upload folder, the documents from the embedded store and the audit rows from "acl_log".
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "apps/rud-ev/helper/helper.h"
#include "dalven/query.h"
#include "failing_store/failing_store.h"
#include "rudev_controllers/fixture.h"
#include "rudev_initiative/register_writes.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"

namespace {

namespace fs = std::filesystem;
using rudev_controllers_test::Answer;
using rudev_controllers_test::Browser;
using toolkit::List;
using toolkit::M;
using toolkit::Value;
using Form = http_test_client::Form;

constexpr const char* kUpload = "/rud-ev/initiative/doupload";
constexpr const char* kRemoveFile = "/rud-ev/initiative/removeattacment";

// Fixture for the attachment routes. Tests share one initiative at a time: Reset draws its id_,
// Seed stores the document and its files under that id, the form builders post it, and Stored,
// StoredNames and FilesIn read back the store and the disk. Reset has to come before Seed, because
// Stored expects exactly one initiative.
class Attachments : public rudev_initiative_test::RegisterWriteTest {
 protected:
  static void SetUpTestSuite() {
    RegisterWriteTest::SetUpTestSuite();
    // The guard keeps the roles and accounts from being added twice when the suite is set up again
    // in the same process, as with a repeated gtest run. The base set-up stands before it and so
    // runs each time.
    static bool once = false;
    if (once) return;
    once = true;
    AddWriter("RB_ATTACHER", "att", M{{"update", true}, {"read", true}});
    // Holds read, create and delete but not update, so a refused upload or removal by this user
    // shows that Update is the right those routes ask for.
    AddWriter("RB_LOOKER", "loo", M{{"read", true}, {"create", true}, {"delete", true}});
    AddWriter("RB_OWNERONLY", "owner1", M{{"owned", true}});
    // Shares owner1's role, so the two differ only in what the initiative says: Seed names owner1
    // as its program manager and not owner2.
    AddAccount("owner2", {"RB_OWNERONLY"});
    AddRole("RB_NOREGISTER", {"rud-ev"}, false);
    AddAccount("nor", {"RB_NOREGISTER"});
  }

  void SetUp() override {
    RegisterWriteTest::SetUp();
    Reset();
  }
  // No initiative, no audit row, an empty upload folder, a new id.
  void Reset() {
    // SetUp runs this once for each test, and the numbering table calls it again for each row,
    // since its rows share one test. The new id gives the next row a folder name that no earlier
    // row used.
    Clear("Initiative");
    ClearAudit();
    fs::remove_all(Root());
    fs::create_directories(Root());
    id_ = toolkit::ObjectId::New();
  }

  // The upload folder on disk.
  static std::string Root() {
    // UploadPath may be relative; it is then taken from the fixture's Folder() and not from the
    // test's current directory.
    const fs::path p(base_->UploadPath);
    return (p.is_absolute() ? p : fs::path(Folder()) / p).string();
  }
  std::string Own() const { return Root() + "/" + id_.Hex(); }

  // The initiative with the stored attachment names (and a key no record type declares).
  void Seed(const std::vector<std::string>& names) {
    List list;
    for (const auto& n : names) list.push_back(Value(M{{"filename", n}, {"description", "stored " + n}}));
    // The values "someone" and 2020 are markers: a test sees that a request stamped the record
    // when updated_by becomes the user's name and the year passes 2020, and that it did not when
    // "someone" is still there.
    InsertApp("Initiative", M{{"_id", Value(id_)}, {"InitiativeID", "A-1"}, {"ProgramName", "Attach"},
                              {"Attachments", Value(list)}, {"updated_by", "someone"},
                              {"updated_date", Value(toolkit::Time::Date(2020, 1, 1))}, {"Undeclared", "stays"},
                              {"ProgramManagerBankID", Value(List{Value("owner1")})}});
    // The folder is made even when no names are given, so a test of refused uploads starts with an
    // existing, empty folder. Each file holds "stored " and its own name, which makes an
    // overwritten file recognisable.
    fs::create_directories(Own());
    for (const auto& n : names) Write(Own() + "/" + n, "stored " + n);
  }
  static void Write(const std::string& path, const std::string& content) { std::ofstream(path, std::ios::binary) << content; }
  // A file that cannot be opened reads as an empty string, so a comparison with non-empty text
  // also proves that the file exists.
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  Form UploadForm(const std::vector<std::pair<std::string, std::string>>& files, const std::string& folder = "") const {
    Form f;
    // The order of these three values matters: tests alter a form by position, with values[0] as
    // Id and values[2] as filetotal. An empty folder argument stands for the initiative's own id.
    f.values = {{"Id", id_.Hex()}, {"InitiativeID", folder.empty() ? id_.Hex() : folder},
                {"filetotal", std::to_string(files.size())}};
    for (size_t i = 0; i < files.size(); ++i) {
      // Description and file are paired by their index: for two files the form carries
      // FileDescription0 with FileUpload0, FileDescription1 with FileUpload1, and a filetotal of
      // "2".
      f.values.emplace_back("FileDescription" + std::to_string(i), "about " + files[i].first);
      f.files.push_back({"FileUpload" + std::to_string(i), files[i].first, files[i].second});
    }
    return f;
  }
  static M Stored() {
    auto rows = AppRows("Initiative");
    // The expectation does not stop the test; with no row the caller gets an empty M and goes on
    // to its own checks.
    EXPECT_EQ(rows.size(), 1u);
    return rows.empty() ? M() : rows.front();
  }
  static std::vector<std::string> StoredNames() {
    std::vector<std::string> out;
    const M doc = Stored();
    if (doc.Get("Attachments").IsList())
      for (const auto& a : doc.Get("Attachments").Items()) out.push_back(a.AsM().GetString("filename"));
    return out;
  }
  // The file names in a folder, sorted.
  static std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    // With the error code passed, a missing folder gives an empty list instead of an exception.
    // Directory order is unspecified, hence the sort before any comparison.
    for (const auto& e : fs::directory_iterator(folder, ec)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  Answer RemoveFile(Browser& b, const std::string& name, const std::string& initiativeId = "") {
    const std::string id = initiativeId.empty() ? id_.Hex() : initiativeId;
    // AttachmentIndex is 0 whichever file is meant, so these tests pass only if the entry is found
    // by its filename.
    return Post(b, kRemoveFile,
                toolkit::Jsonify(Value(M{{"Attachment", Value(M{{"filename", name}})}, {"Initiative_id", id},
                                         {"AttachmentIndex", 0}, {"InitiativeID", "A-1"}})));
  }

  toolkit::ObjectId id_;
};

TEST_F(Attachments, TheNumberingTable) {
  struct Case {
    const char* what;
    std::vector<std::string> stored;
    std::vector<std::string> posted;
    // Holds only the names the upload adds, one for each posted file and in the same order; the
    // stored names are put in front of them later.
    std::vector<std::string> expected;
  };
  // A stored "3 - plan.pdf" makes a posted plan.pdf number 4. In the carry-over row a.pdf follows
  // "2 - a.pdf" and becomes 3; b.pdf matches nothing stored, yet is expected as "1 - b.pdf" and
  // not plain, because a file before it in the request was numbered.
  const Case cases[] = {
      {"a first file", {}, {"plan.pdf"}, {"plan.pdf"}},
      {"a stored name", {"plan.pdf"}, {"plan.pdf"}, {"1 - plan.pdf"}},
      {"a numbered stored name", {"3 - plan.pdf"}, {"plan.pdf"}, {"4 - plan.pdf"}},
      {"a stored name that contains the posted one", {"old plan.pdf"}, {"plan.pdf"}, {"1 - plan.pdf"}},
      {"the counter carries over", {"2 - a.pdf"}, {"a.pdf", "b.pdf"}, {"3 - a.pdf", "1 - b.pdf"}},
      // The number of a "+" name is read before its "+": here no number.
      {"a stored \"+\" name", {"abc+3 - plan.pdf"}, {"plan.pdf"}, {"1 - plan.pdf"}},
      {"a computed name that is taken steps on", {"plan.pdf", "1 - plan.pdf"}, {"plan.pdf"}, {"2 - plan.pdf"}},
      {"two files of one name in one request", {}, {"plan.pdf", "plan.pdf"}, {"plan.pdf", "1 - plan.pdf"}},
      {"a name reduced to its last path element", {}, {"../../x.pdf"}, {"x.pdf"}},
  };
  Browser b = Login("att");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    Seed(c.stored);
    std::vector<std::pair<std::string, std::string>> files;
    // The content carries the position, so two posted files of one name stay distinguishable:
    // plan.pdf must hold "content 0" and "1 - plan.pdf" must hold "content 1".
    for (size_t i = 0; i < c.posted.size(); ++i) files.emplace_back(c.posted[i], "content " + std::to_string(i));
    Answer a = PostMultipart(b, kUpload, UploadForm(files));
    ASSERT_EQ(a.status, 200) << a.body;
    ASSERT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
    std::vector<std::string> want = c.stored;
    want.insert(want.end(), c.expected.begin(), c.expected.end());
    EXPECT_EQ(StoredNames(), want);
    for (size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_EQ(Read(Own() + "/" + c.expected[i]), "content " + std::to_string(i)) << c.expected[i];
      struct stat st {};
      ASSERT_EQ(::stat((Own() + "/" + c.expected[i]).c_str(), &st), 0);
      // The mask drops the file type bits of st_mode. What remains must be read and write for the
      // owner, read for the group and nothing for others.
      EXPECT_EQ(st.st_mode & 0777, 0640u) << c.expected[i];
    }
    for (const auto& s : c.stored) EXPECT_EQ(Read(Own() + "/" + s), "stored " + s);  // never replaced
    EXPECT_TRUE(FilesIn(Root()).size() == 1u) << "only the initiative's folder";
  }
}

TEST_F(Attachments, AnUploadAnswersTheRecordUnderFieldNamesAndAuditsEachFile) {
  Seed({"plan.pdf"});
  Browser b = Login("att");
  Answer a = PostMultipart(b, kUpload, UploadForm({{"plan.pdf", "new plan"}, {"notes.txt", "notes"}}));
  ASSERT_EQ(a.status, 200) << a.body;
  const M m = a.json.AsM();
  EXPECT_FALSE(m.Get("IsError").Bool()) << a.body;
  EXPECT_EQ(m.GetString("Message"), "");
  const M data = m.Get("Data").AsM();
  EXPECT_EQ(data.GetString("Id"), id_.Hex()) << a.body;
  ASSERT_EQ(data.Get("Attachments").Len(), 3u) << a.body;
  // Index 0 is the seeded entry, as new ones are appended. The answer uses FileName and
  // Description where the store uses filename and description.
  const M added = data.Get("Attachments").Items()[1].AsM();
  EXPECT_EQ(added.GetString("FileName"), "1 - plan.pdf") << a.body;
  EXPECT_EQ(added.GetString("Description"), "about plan.pdf");
  EXPECT_EQ(added.GetString("Updated_By"), "att");

  const M doc = Stored();
  EXPECT_EQ(doc.GetString("updated_by"), "att");
  EXPECT_GT(doc.Get("updated_date").AsTime().Year(), 2020);
  // No record type declares this key, so its survival shows that the upload did not rewrite the
  // document from a typed record.
  EXPECT_EQ(doc.GetString("Undeclared"), "stays");
  EXPECT_EQ(doc.GetString("ProgramName"), "Attach");
  const auto rows = Audit("Upload Attachment");
  // Two rows for each of the two files, name before description, in the order the files were
  // posted.
  ASSERT_EQ(rows.size(), 4u);
  const std::vector<std::pair<std::string, std::string>> want = {{"File Name", "1 - plan.pdf"},
                                                                 {"File Description", "about plan.pdf"},
                                                                 {"File Name", "1 - notes.txt"},  // counter carried
                                                                 {"File Description", "about notes.txt"}};
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(rows[i].GetString("module"), "Inititative");
    EXPECT_EQ(rows[i].GetString("whatchanged"), want[i].first);
    EXPECT_EQ(rows[i].GetString("newvalue"), want[i].second);
    EXPECT_EQ(rows[i].GetString("oldvalue"), "");
  }
  // getbyid keeps the stored keys.
  Answer got = Post(b, "/rud-ev/initiative/getbyid", R"({"InitiativeID": "A-1"})");
  EXPECT_EQ(got.json.AsM().Get("Data").AsM().Get("Attachments").Items()[1].AsM().GetString("filename"), "1 - plan.pdf")
      << got.body;
}

TEST_F(Attachments, NoFilesStoreTheListUnchangedWithANewStamp) {
  Seed({"plan.pdf"});
  Browser b = Login("att");
  // A filetotal that is not a number counts as no files; it is not an error.
  for (const char* total : {"0", "x"}) {
    SCOPED_TRACE(total);
    Form f = UploadForm({});
    f.values[2].second = total;
    Answer a = PostMultipart(b, kUpload, f);
    EXPECT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
    EXPECT_EQ(StoredNames(), (std::vector<std::string>{"plan.pdf"}));
    EXPECT_EQ(Stored().GetString("updated_by"), "att");
    EXPECT_GT(Stored().Get("updated_date").AsTime().Year(), 2020);
  }
  EXPECT_EQ(FilesIn(Own()), (std::vector<std::string>{"plan.pdf"}));
}

TEST_F(Attachments, RefusedUploadsWriteNoFile) {
  Seed({});
  Browser b = Login("att");
  const M before = Stored();
  struct Case {
    const char* what;
    Form form;
    // A fragment of the expected message; "ot found" leaves out the first letter so that its case
    // does not matter.
    const char* text;
  };
  Form unknown = UploadForm({{"plan.pdf", "x"}});
  unknown.values[0].second = toolkit::ObjectId::New().Hex();
  Form noId = UploadForm({{"plan.pdf", "x"}});
  noId.values[0].second = "0";
  Form badFolder = UploadForm({{"plan.pdf", "x"}}, "../");
  // A-1 is the seeded InitiativeID, but the folder must be named by the object id, so even the
  // initiative's own number is refused.
  Form numberFolder = UploadForm({{"plan.pdf", "x"}}, "A-1");
  Form missingFile = UploadForm({{"plan.pdf", "x"}});
  // The form announces two files and carries only FileUpload0, so the message has to name
  // FileUpload1.
  missingFile.values[2].second = "2";
  Form badName = UploadForm({{"..", "x"}});
  const Case cases[] = {
      {"an unknown Id", unknown, "ot found"},
      {"an initiative not yet saved", noId, "save the initiative"},
      {"a folder outside the upload folder", badFolder, "names no attachment folder"},
      {"a folder that is not an object id", numberFolder, "names no attachment folder"},
      {"a file missing from the form", missingFile, "FileUpload1"},
      {"a refused file name", badName, "FileUpload0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectFailure(PostMultipart(b, kUpload, c.form), c.text);
    EXPECT_TRUE(FilesIn(Own()).empty());
  }
  // A file above the cap.
  const int64_t cap = rudev::helper::UploadMaxBytes();
  // The cap is shared by the whole process, so it is put back below. At 16 bytes the 4-byte
  // small.pdf fits and the 17-byte big.pdf is one over; small.pdf comes first, so the empty folder
  // afterwards shows that one refused file leaves none of the request's files behind.
  rudev::helper::SetUploadMaxBytes(16);
  ExpectFailure(PostMultipart(b, kUpload, UploadForm({{"small.pdf", "tiny"}, {"big.pdf", std::string(17, 'x')}})),
                "larger than");
  rudev::helper::SetUploadMaxBytes(cap);
  EXPECT_TRUE(FilesIn(Own()).empty());
  // Without Update.
  Browser looker = Login("loo");
  ExpectFailure(PostMultipart(looker, kUpload, UploadForm({{"plan.pdf", "x"}})), "Access denied");
  EXPECT_TRUE(FilesIn(Own()).empty());
  EXPECT_EQ(FilesIn(Root()), (std::vector<std::string>{id_.Hex()}));
  EXPECT_EQ(Stored().GetString("updated_by"), "someone");
  EXPECT_TRUE(Audit("Upload Attachment").empty());
}

TEST_F(Attachments, AFailedStoreTakesTheRequestsFilesAway) {
  Seed({"plan.pdf"});
  Browser b = Login("att");
  {
    failing_store::FailOperations fail(failing_store::FailEvery("UPDATE", "Initiative"));
    Answer a = PostMultipart(b, kUpload, UploadForm({{"plan.pdf", "new"}}));
    ASSERT_TRUE(a.json.IsMap()) << a.body;
    // A failed store answers with the lower-case keys success and message, unlike the IsError and
    // Message of a handled request.
    EXPECT_FALSE(a.json.AsM().Get("success").Bool()) << a.body;
    EXPECT_NE(a.json.AsM().GetString("message").find("injected failure"), std::string::npos) << a.body;
  }
  // The upload would have been numbered "1 - plan.pdf"; finding plan.pdf alone shows that no new
  // file remains.
  EXPECT_EQ(FilesIn(Own()), (std::vector<std::string>{"plan.pdf"}));
  EXPECT_EQ(Read(Own() + "/plan.pdf"), "stored plan.pdf");
  EXPECT_EQ(StoredNames(), (std::vector<std::string>{"plan.pdf"}));
}

TEST_F(Attachments, ARemovalDropsTheEntryAndItsFile) {
  Seed({"plan.pdf", "notes.txt"});
  Write(Own() + "/" + id_.Hex() + "+old.pdf", "old");
  {
    // An entry stored as "<id>+old.pdf".
    auto q = base_->Ctx->Connection->NewQuery()->From("Initiative")->Update();
    q->Where(dalven::Eq("_id", Value(id_)));
    List list;
    for (const char* n : {"plan.pdf", "notes.txt"}) list.push_back(Value(M{{"filename", n}}));
    list.push_back(Value(M{{"filename", id_.Hex() + "+old.pdf"}}));
    ASSERT_FALSE(q->Exec(M{{"data", Value(M{{"Attachments", Value(list)}})}}));
    q->Close();
  }
  Browser b = Login("att");
  Answer a = RemoveFile(b, "plan.pdf");
  ASSERT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
  EXPECT_EQ(a.json.AsM().GetString("Message"), "");
  EXPECT_EQ(a.json.AsM().Get("Data").AsM().Get("Attachments").Len(), 2u) << a.body;
  EXPECT_EQ(StoredNames(), (std::vector<std::string>{"notes.txt", id_.Hex() + "+old.pdf"}));
  // FilesIn sorts by character, and the hexadecimal digits of the id come before the "n" of
  // notes.txt; StoredNames above keeps the order of the stored list instead.
  EXPECT_EQ(FilesIn(Own()), (std::vector<std::string>{id_.Hex() + "+old.pdf", "notes.txt"}));
  // The posted name lacks the "<id>+" prefix and still finds its entry. notes.txt stands at index
  // 0 by now and must survive, although the request says AttachmentIndex 0.
  ASSERT_FALSE(RemoveFile(b, "old.pdf").json.AsM().Get("IsError").Bool());
  EXPECT_EQ(StoredNames(), (std::vector<std::string>{"notes.txt"}));
  EXPECT_EQ(FilesIn(Own()), (std::vector<std::string>{"notes.txt"}));
  EXPECT_EQ(Stored().GetString("updated_by"), "someone");  // a removal keeps the stamp
  const auto rows = Audit("Remove Attacment");
  // Two rows for each removal, the initiative's id and then the file name, so rows 0 and 1 belong
  // to plan.pdf and rows 2 and 3 to the prefixed file, logged under its full stored name.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].GetString("module"), "Initiative");
  EXPECT_EQ(rows[0].GetString("whatchanged"), "Initiative ID");
  EXPECT_EQ(rows[0].GetString("oldvalue"), id_.Hex());
  EXPECT_EQ(rows[1].GetString("whatchanged"), "File Name");
  EXPECT_EQ(rows[1].GetString("oldvalue"), "plan.pdf");
  EXPECT_EQ(rows[3].GetString("oldvalue"), id_.Hex() + "+old.pdf");
}

TEST_F(Attachments, AnUnmatchedOrEscapingRemovalDeletesNothing) {
  Seed({"plan.pdf"});
  // Targets for the names posted below, as seen from the initiative's folder: "../x" would reach
  // this file, "../../x" the directory made next, and the empty name the initiative's folder
  // itself. All three must still exist at the end.
  Write(Root() + "/x", "outside");
  fs::create_directories(Root() + "/../x");
  Browser b = Login("att");
  for (const char* name : {"other.pdf", "../../x", "../x", ""}) {
    SCOPED_TRACE(name);
    Answer a = RemoveFile(b, name);
    // A name that matches no entry is answered as a success that changes nothing; only a malformed
    // initiative id or a missing right is a failure.
    EXPECT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
    EXPECT_EQ(StoredNames(), (std::vector<std::string>{"plan.pdf"}));
  }
  ExpectFailure(RemoveFile(b, "plan.pdf", "../"), "24 hexadecimal digits");
  // Joined to the upload folder, "." and "x" would lead to the outside file written above.
  ExpectFailure(RemoveFile(b, "x", "."), "24 hexadecimal digits");
  Browser looker = Login("loo");
  ExpectFailure(RemoveFile(looker, "plan.pdf"), "Access denied");
  EXPECT_EQ(FilesIn(Own()), (std::vector<std::string>{"plan.pdf"}));
  EXPECT_EQ(Read(Root() + "/x"), "outside");
  EXPECT_TRUE(fs::is_directory(Root() + "/../x"));
  EXPECT_TRUE(fs::is_directory(Own()));
  EXPECT_EQ(StoredNames(), (std::vector<std::string>{"plan.pdf"}));
}

TEST_F(Attachments, TheDownloadServesAListedFileToAReaderOnly) {
  Seed({"plan.pdf"});
  // The file is on disk but not in the Attachments list, so its 404 shows that the list decides
  // what is served.
  Write(Own() + "/unlisted.pdf", "unlisted");
  Browser b = Login("att");
  const std::string base = "/rud-ev/initiative/downloadattachment?Id=" + id_.Hex() + "&File=";
  Answer a = Get(b, base + "plan.pdf");
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body, "stored plan.pdf");
  EXPECT_EQ(Get(b, base + "unlisted.pdf").status, 404);
  // %2F is an encoded slash, so the name asked for is "../../x".
  EXPECT_EQ(Get(b, base + "..%2F..%2Fx").status, 404);
  EXPECT_EQ(Get(b, "/rud-ev/initiative/downloadattachment?Id=..%2F&File=plan.pdf").status, 404);
  // Owned alone reads the files of the initiatives the user owns.
  Browser owner = Login("owner1");
  EXPECT_EQ(Get(owner, base + "plan.pdf").status, 200);
  Browser other = Login("owner2");
  EXPECT_EQ(Get(other, base + "plan.pdf").status, 404);
  Browser none = Login("nor");  // a rud-ev user without rights on the register
  // A reader without rights gets the same 404 as for an unlisted file, so the status does not tell
  // whether the attachment exists.
  EXPECT_EQ(Get(none, base + "plan.pdf").status, 404);
}

}  // namespace
