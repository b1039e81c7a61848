// The editor's save over HTTP against the embedded store of the shared fixture.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/duv-ev/controllers/initiative/initiative_controller.h"
#include "apps/duv-ev/controllers/initiative/pending_audit.h"
#include "dalven/connection.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "duvev_controllers/fixture.h"
#include "duvev_controllers/form_sender.h"
#include "failing_store/failing_store.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "wefta/app.h"

namespace {

using duvev_controllers_test::Answer;
using duvev_controllers_test::Form;
using duvev_controllers_test::FormFile;
using duvev_controllers_test::kAppA;
using duvev_controllers_test::kAppB;
using duvev_controllers_test::ServerTest;
using toolkit::M;
using toolkit::Value;
using Pairs = std::vector<std::pair<std::string, std::string>>;

const std::string kSaveTable = "tb_" + kAppA + "_Initiative";

class InitiativeSave : public ServerTest {
 protected:
  static void SetUpTestSuite() {
    ServerTest::SetUpTestSuite();
    static bool seeded = false;
    if (seeded) return;
    seeded = true;
    AddAccount("sam", {"SS_APP_" + kAppA + "_SAVER", "SS_APP_" + kAppB + "_SAVER"});
    AddAccount("nina", {"SS_APP_" + kAppB + "_SAVER"});  // a role of application B only
    // sam may create and update initiatives of A, and holds a role of B without rights.
    M flags{{"create", true}, {"read", true}, {"update", true}, {"delete", false}, {"owned", false},
            {"curtain", false}, {"upload", false}};
    M none{{"create", false}, {"read", false}, {"update", false}, {"delete", false}, {"owned", false},
           {"curtain", false}, {"upload", false}};
    InsertAcl("acl_accessibility",
              M{{"_id", "save-row-a"}, {"roleid", "SS_APP_" + kAppA + "_SAVER"}, {"accessid", "SS_APP_" + kAppA + "_INITIATIVE"},
                {"title", "t"}, {"url", "u"}, {"parentid", ""}, {"allowstatus", true}, {"islandingpage", false},
                {"global", Value(flags)}, {"region", Value(none)}, {"country", Value(none)},
                {"segment", Value(none)}, {"productassignment", Value(none)}});
  }

  static std::string Key(const std::string& app) {
    std::string link = base_->EncodeURL(app, "initiative");
    return link.substr(link.find('=') + 1);
  }

  // A valid editor form of `rows` map rows (ids of part 8 from `ids` where given).
  static Form EditorForm(const std::string& mode, const std::string& initiativeID, int rows,
                         const std::vector<std::string>& ids = {}) {
    Form f;
    f.values = {{"Key", Key(kAppA)}, {"mode", mode}, {"InitiativeID", initiativeID},
                {"maptotal", std::to_string(rows)}, {"SCYear", "2024"}};
    for (int i = 0; i < rows; ++i)
      f.values.push_back({"Map" + std::to_string(i), "LC" + std::to_string(i) + "|SLC|BD" + std::to_string(i) +
                                                         "|BDI|High|T|SC" + std::to_string(i) + "|" +
                                                         (i < static_cast<int>(ids.size()) ? ids[i] : "")});
    for (const char* flag : {"CBLedInitiatives", "EX", "OE", "Tag1", "Tag2", "Tag3", "Tag4", "Tag5", "Tag6", "Tag7",
                             "Tag8", "Tag9", "Tag10", "IsGlobal"})
      f.values.push_back({flag, "false"});
    f.values.push_back({"ProjectName", "Ledger"});
    f.values.push_back({"ProjectManager", "Ann Lee"});
    f.values.push_back({"TechnologyLead", "Tom"});
    f.values.push_back({"ProjectDescription", "Move The Ledger"});
    f.values.push_back({"ProgressCompletion", "12.5"});
    f.values.push_back({"StartDate", "20270105"});
    f.values.push_back({"FinishDate", "20270204"});
    f.values.push_back({"KeyMetrics0", "bm0,1,2024,Cost"});
    return f;
  }

  static Answer Send(Browser& b, const Form& f) {
    return duvev_controllers_test::PostMultipart(b, Port(), "/duv-ev/initiative/save", f);
  }

  static std::vector<M> Group(const std::string& initiativeID, const std::string& table = kSaveTable) {
    auto [rows, err] = duvev::controllers::ReadAll(app_, table, {dalven::Eq("InitiativeID", initiativeID)});
    EXPECT_FALSE(err) << err.Text();
    return rows;
  }

  static std::vector<M> LogRows(const std::string& action) {
    auto [rows, err] = duvev::controllers::ReadAll(acl_, "acl_log", {dalven::Eq("do", action)});
    EXPECT_FALSE(err) << err.Text();
    return rows;
  }

  static std::string UploadFolder(const std::string& initiativeID) {
    return base_->UploadPath + (base_->UploadPath.empty() || base_->UploadPath.back() == '/' ? "" : "/") + kAppA +
           "/" + initiativeID;
  }

  static std::string Data(const Answer& a, const char* field) {
    return a.json.AsM().Get("data").AsM().GetString(field);
  }

  static std::string Shared(const M& r) {
    M copy;
    for (const char* k : {"InitiativeID", "ProjectName", "ProjectManager", "SearchIndex", "StartDate", "FinishDate",
                          "ProgressCompletion", "Attachments", "Milestones"})
      copy.Set(k, r.Get(k));
    return toolkit::Jsonify(Value(copy));
  }
};

TEST_F(InitiativeSave, NewStoresOneRecordPerMapRowUnderTheNextNumber) {
  Browser b = Login("sam");
  Answer first = Send(b, EditorForm("new", "", 3));
  ASSERT_EQ(first.status, 200) << first.body;
  ASSERT_TRUE(first.json.AsM().Get("success").Bool()) << first.body;
  const std::string id = Data(first, "InitiativeID");
  ASSERT_FALSE(id.empty());
  std::vector<M> group = Group(id);
  ASSERT_EQ(group.size(), 3u);
  std::set<std::string> ids, lifeCycles;
  for (const auto& r : group) {
    ids.insert(toolkit::Jsonify(r.Get("_id")));
    lifeCycles.insert(r.GetString("LifeCycleId"));
    EXPECT_EQ(Shared(r), Shared(group[0]));
    EXPECT_EQ(r.GetString("updated_by"), "sam");
    EXPECT_EQ(r.GetString("InitiativeType"), "KeyEnablers");
  }
  EXPECT_EQ(ids.size(), 3u);
  EXPECT_EQ(lifeCycles, (std::set<std::string>{"LC0", "LC1", "LC2"}));
  // Posted progress is kept (the application has no calculated method).
  EXPECT_EQ(group[0].GetFloat64("ProgressCompletion"), 12.5);
  // The answer carries the mapping of the last record the remapping copied in.
  EXPECT_EQ(Data(first, "LifeCycleId"), "LC2");
  // SearchIndex keeps the places of empty texts.
  EXPECT_EQ(group[0].GetString("SearchIndex"), "ann lee  ledger tom   move the ledger");
  EXPECT_FALSE(LogRows("Add New Initiative").empty());

  Answer second = Send(b, EditorForm("new", "", 1));
  EXPECT_EQ(std::stoll(Data(second, "InitiativeID")), std::stoll(id) + 1);
}

// A comment added on the page carries no author: the save gives it the signed-in user's name, and a
// stored comment keeps its own (also none).
TEST_F(InitiativeSave, AnAddedCommentIsTheSignedInUsers) {
  Browser b = Login("sam");
  Form f = EditorForm("new", "", 1);
  f.values.push_back({"CommentList", R"([{"Id":"c1","Username":"","Comment":"first","Updated_By":""}])"});
  Answer made = Send(b, f);
  ASSERT_TRUE(made.json.AsM().Get("success").Bool()) << made.body;
  const std::string id = Data(made, "InitiativeID");
  toolkit::List comments = Group(id)[0].Get("CommentList").Items();
  ASSERT_EQ(comments.size(), 1u);
  EXPECT_EQ(comments[0].AsM().GetString("Username"), "sam");

  // Stored without an author, then an edit adds a second one.
  ASSERT_FALSE(app_->NewQuery()->From(kSaveTable)->Where(dalven::Eq("InitiativeID", id))->Update()->Exec(
      M{{"data", Value(M{{"CommentList", Value(toolkit::List{Value(M{{"id", Value("c1")}, {"Username", Value("")}, {"Comment", Value("first")}})})}})}}));
  Form edit = EditorForm("edit", id, 1, {Group(id)[0].Get("_id").AsObjectId().Hex()});
  edit.values.push_back({"CommentList", R"([{"Id":"c1","Comment":"first"},{"Id":"c2","Comment":"second"}])"});
  Answer edited = Send(b, edit);
  ASSERT_TRUE(edited.json.AsM().Get("success").Bool()) << edited.body;
  comments = Group(id)[0].Get("CommentList").Items();
  ASSERT_EQ(comments.size(), 2u);
  EXPECT_EQ(comments[0].AsM().GetString("Username"), "");
  EXPECT_EQ(comments[1].AsM().GetString("Username"), "sam");
}

TEST_F(InitiativeSave, EditRewritesTheNamedRecordsAndDropsTheOthers) {
  Browser b = Login("sam");
  Answer made = Send(b, EditorForm("new", "", 3));
  const std::string id = Data(made, "InitiativeID");
  std::vector<M> before = Group(id);
  ASSERT_EQ(before.size(), 3u);
  std::vector<std::string> keep;
  for (int i = 0; i < 2; ++i) keep.push_back(before[i].Get("_id").AsObjectId().Hex());
  // A key only another record shape declares.
  {
    auto q = app_->NewQuery()->From(kSaveTable)->Where(dalven::Eq("_id", before[0].Get("_id")))->Update();
    q->SetConfig("upsert", Value(false));
    ASSERT_FALSE(q->Exec(M{{"data", Value(M{{"MilestonesComplete", Value(toolkit::List{Value("kept")})}})}}));
    q->Close();
  }
  Form edit = EditorForm("edit", id, 2, keep);
  for (auto& [k, v] : edit.values)
    if (k == "ProjectName") v = "Ledger Two";
  Answer a = Send(b, edit);
  ASSERT_TRUE(a.json.AsM().Get("success").Bool()) << a.body;
  std::vector<M> after = Group(id);
  ASSERT_EQ(after.size(), 2u);
  std::set<std::string> got;
  for (const auto& r : after) {
    got.insert(r.Get("_id").AsObjectId().Hex());
    EXPECT_EQ(r.GetString("ProjectName"), "Ledger Two");
  }
  EXPECT_EQ(got, std::set<std::string>(keep.begin(), keep.end()));
  for (const auto& r : after)
    if (r.Get("_id").AsObjectId().Hex() == keep[0]) {
      EXPECT_EQ(r.Get("MilestonesComplete").Len(), 1u) << toolkit::Jsonify(Value(r));
    }
  EXPECT_FALSE(LogRows("Update Initiative").empty());
}

TEST_F(InitiativeSave, AFailedStoreLosesNoPlacement) {
  Browser b = Login("sam");
  const std::string id = Data(Send(b, EditorForm("new", "", 3)), "InitiativeID");
  std::vector<M> before = Group(id);
  ASSERT_EQ(before.size(), 3u);
  Form edit = EditorForm("edit", id, 2);  // two new placements in place of the three
  Answer a;
  {
    failing_store::FailOperations fail(failing_store::FailNth("UPDATE", kSaveTable, 2));
    a = Send(b, edit);
  }
  EXPECT_FALSE(a.json.AsM().Get("success").Bool()) << a.body;
  // The store's own failure is told in the user's words (the log keeps it).
  EXPECT_EQ(a.json.AsM().GetString("message"),
            "The store could not complete the request. The server's log holds the detail.") << a.body;
  std::set<std::string> left;
  for (const auto& r : Group(id)) left.insert(r.Get("_id").AsObjectId().Hex());
  for (const auto& r : before) EXPECT_TRUE(left.count(r.Get("_id").AsObjectId().Hex())) << "a placement was lost";
}

TEST_F(InitiativeSave, AFailingAttachmentReadFailsTheSave) {
  Browser b = Login("sam");
  Form f = EditorForm("new", "", 1);
  f.values.push_back({"filetotal", "1"});
  f.files = {{"FileUpload0", "keep.pdf", "k"}};
  const std::string id = Data(Send(b, f), "InitiativeID");
  ASSERT_EQ(Group(id).size(), 1u);
  Answer a;
  {
    // The edit's first read (the stored record) passes, the read of the stored attachments fails.
    failing_store::FailOperations fail(failing_store::FailNth("READ", kSaveTable, 2));
    a = Send(b, EditorForm("edit", id, 1, {Group(id)[0].Get("_id").AsObjectId().Hex()}));
  }
  EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << a.body;
  EXPECT_NE(a.json.AsM().GetString("Message").find("injected failure"), std::string::npos) << a.body;
  std::vector<M> group = Group(id);
  ASSERT_EQ(group.size(), 1u);
  EXPECT_EQ(group[0].Get("Attachments").Len(), 1u);
}

TEST_F(InitiativeSave, EditOfAnUnstoredInitiativeChangesNothing) {
  Browser b = Login("sam");
  Answer a = Send(b, EditorForm("edit", "999999", 1));
  EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << a.body;
  EXPECT_NE(a.json.AsM().GetString("Message").find("Not found"), std::string::npos) << a.body;
  EXPECT_TRUE(Group("999999").empty());
}

TEST_F(InitiativeSave, OtherModesActAsNewWithAnEmptyActionName) {
  Browser b = Login("sam");
  size_t before = LogRows("").size();
  Answer a = Send(b, EditorForm("add", "", 1));
  ASSERT_TRUE(a.json.AsM().Get("success").Bool()) << a.body;
  EXPECT_EQ(Group(Data(a, "InitiativeID")).size(), 1u);
  EXPECT_EQ(LogRows("").size(), before + 1);
}

TEST_F(InitiativeSave, NoMapRowsStoresNothingButDrawsANumber) {
  Browser b = Login("sam");
  Answer a = Send(b, EditorForm("new", "", 0));
  ASSERT_TRUE(a.json.AsM().Get("success").Bool()) << a.body;
  EXPECT_EQ(Data(a, "InitiativeID"), "");
  Answer next = Send(b, EditorForm("new", "", 1));
  const long long n = std::stoll(Data(next, "InitiativeID"));
  EXPECT_TRUE(Group(std::to_string(n - 1)).empty());  // the number was drawn, nothing stored under it
}

TEST_F(InitiativeSave, CalculatedProgressReplacesThePostedValue) {
  auto q = app_->NewQuery()->From("ss_application")->Insert();
  toolkit::ObjectId oid;
  toolkit::ObjectId::FromHex(kAppA, &oid);
  ASSERT_FALSE(q->Exec(M{{"data", Value(M{{"_id", Value(oid)},
                                          {"configsummaryfields", Value(toolkit::List{Value(M{{"_id", "CF1"}, {"value", "calculated"}})})}})}}));
  q->Close();
  auto controller = std::dynamic_pointer_cast<duvev::controllers::InitiativeController>(
      wefta::Apps().at("duv-ev")->Controllers().at("initiativecontroller"));
  ASSERT_TRUE(controller);
  controller->SetClock([] { return toolkit::Time::Date(2027, 1, 20, 9); });  // 15 of 30 days
  Browser b = Login("sam");
  Answer a = Send(b, EditorForm("new", "", 2));
  controller->SetClock(nullptr);
  auto d = app_->NewQuery()->From("ss_application")->Where(dalven::Eq("_id", Value(oid)))->Delete();
  d->Exec();
  d->Close();
  ASSERT_TRUE(a.json.AsM().Get("success").Bool()) << a.body;
  for (const auto& r : Group(Data(a, "InitiativeID"))) EXPECT_DOUBLE_EQ(r.GetFloat64("ProgressCompletion"), 50);
}

TEST_F(InitiativeSave, UploadsAreNumberedAndNeverReplaceAFile) {
  Browser b = Login("sam");
  Form f = EditorForm("new", "", 1);
  f.values.push_back({"filetotal", "1"});
  f.values.push_back({"FileDescription", "plan "});
  f.files = {{"FileUpload0", "C:\\docs\\plan.pdf", "first", "application/pdf"}};
  Answer a = Send(b, f);
  ASSERT_TRUE(a.json.AsM().Get("success").Bool()) << a.body;
  const std::string id = Data(a, "InitiativeID");
  const std::string folder = UploadFolder(id);
  ASSERT_TRUE(std::filesystem::exists(folder + "/plan.pdf")) << folder;
  struct stat st {};
  ASSERT_EQ(::stat((folder + "/plan.pdf").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0750u);

  // An edit uploading plan.pdf again with plan.pdf stored: "1 - plan.pdf"; a file already holding that
  // name in the folder is kept and the next number taken.
  std::ofstream(folder + "/1 - plan.pdf") << "someone else's";
  Form e = EditorForm("edit", id, 1, {Group(id)[0].Get("_id").AsObjectId().Hex()});
  e.values.push_back({"filetotal", "2"});
  e.files = {{"FileUpload0", "plan.pdf", "second", "application/pdf"}, {"FileUpload1", "other.txt", "x", "text/plain"}};
  Answer again = Send(b, e);
  ASSERT_TRUE(again.json.AsM().Get("success").Bool()) << again.body;
  std::vector<M> group = Group(id);
  ASSERT_EQ(group.size(), 1u);
  Value list = group[0].Get("Attachments");
  ASSERT_EQ(list.Len(), 3u) << toolkit::Jsonify(list);
  EXPECT_EQ(list.Items()[0].AsM().GetString("filename"), "plan.pdf");
  EXPECT_EQ(list.Items()[1].AsM().GetString("filename"), "2 - plan.pdf");
  EXPECT_EQ(list.Items()[2].AsM().GetString("filename"), "1 - other.txt");  // the count runs on, kept at 1
  std::ifstream kept(folder + "/1 - plan.pdf");
  std::stringstream ss;
  ss << kept.rdbuf();
  EXPECT_EQ(ss.str(), "someone else's");
}

// The entry rule before anything is stored: each refusal named by its field, no number drawn.
TEST_F(InitiativeSave, AFinishBeforeTheStartNoCategoryOrAProgressAbove100IsRefusedAtItsField) {
  Browser b = Login("sam");
  auto set = [](Form& f, const std::string& key, const std::string& value) {
    for (auto& [k, v] : f.values)
      if (k == key) v = value;
  };
  struct Case {
    std::string key, value, field, message;
  } cases[] = {
      {"FinishDate", "20270104", "FinishDate", "The finish cannot come before the start."},
      {"ProgressCompletion", "140", "ProgressCompletion", "Give the progress as a number from 0 to 100."},
      {"Map0", "|SLC|BD0|BDI|High|T|SC0|", "LifeCycleId", "Choose the life cycle."},
      {"Map0", "LC0|SLC|BD0|BDI|High|T||", "SCCategory", "Choose the scorecard category."},
  };
  const size_t before = Group("1").size() + Group("2").size();
  for (const auto& c : cases) {
    Form f = EditorForm("new", "", 1);
    set(f, c.key, c.value);
    Answer a = Send(b, f);
    ASSERT_TRUE(a.json.IsMap()) << a.body;
    EXPECT_FALSE(a.json.AsM().Get("success").Bool()) << c.key;
    EXPECT_EQ(a.json.AsM().GetString("message"), "Not saved: " + c.message) << c.key;
    const toolkit::Value data = a.json.AsM().Get("data");
    ASSERT_TRUE(data.IsList() && data.Len() == 1) << a.body;
    EXPECT_EQ(data.Items()[0].AsM().GetString("Field"), c.field);
  }
  EXPECT_EQ(Group("1").size() + Group("2").size(), before) << "nothing stored";
}

// A stored attachment downloads under its own name, byte for byte, to a reader of the application's
// initiatives; the other application's key, a file the initiative does not list and a name that leaves
// the folder get 404, and a user of another application only is sent away by the application's guard
// as from every page of it.
TEST_F(InitiativeSave, AnAttachmentDownloadsToTheApplicationsReadersOnly) {
  Browser b = Login("sam");
  Form f = EditorForm("new", "", 1);
  f.values.push_back({"filetotal", "1"});
  f.values.push_back({"FileDescription", "plan"});
  const std::string bytes("%PDF\0\xff\r\n", 8);
  f.files = {{"FileUpload0", "the plan.pdf", bytes, "application/pdf"}};
  Answer a = Send(b, f);
  ASSERT_TRUE(a.json.AsM().Get("success").Bool()) << a.body;
  const std::string id = Data(a, "InitiativeID");
  auto url = [&](const std::string& app, const std::string& initiative, const std::string& file) {
    return "/duv-ev/initiative/downloadattachment?key=" + Key(app) + "&InitiativeID=" + initiative + "&File=" + file;
  };
  Answer got = Get(b, url(kAppA, id, "the%20plan.pdf"));
  EXPECT_EQ(got.status, 200);
  EXPECT_EQ(got.body, bytes);

  std::ofstream(UploadFolder(id) + "/unlisted.pdf") << "not the initiative's";
  Browser nina = Login("nina");
  struct Case {
    Browser* who;
    std::string target;
    int status;
  } refused[] = {
      {&b, url(kAppB, id, "the%20plan.pdf"), 404},
      {&nina, url(kAppB, id, "the%20plan.pdf"), 404},
      {&nina, url(kAppA, id, "the%20plan.pdf"), 307},
      {&b, url(kAppA, id, "unlisted.pdf"), 404},
      {&b, url(kAppA, id + "9", "the%20plan.pdf"), 404},
      {&b, url(kAppA, id, "..%2F" + id + "%2Fthe%20plan.pdf"), 404},
  };
  for (const auto& c : refused) {
    Answer r = Get(*c.who, c.target);
    EXPECT_EQ(r.status, c.status) << c.target << " " << r.location;
    EXPECT_EQ(r.body.find("%PDF"), std::string::npos) << c.target;
  }
}

// The description of a new upload is "FileDescription" and the file's place in the request, whatever
// number the file's name was given.
TEST_F(InitiativeSave, AnUploadsDescriptionNumbersItsPlaceInTheRequest) {
  Browser b = Login("sam");
  Form f = EditorForm("new", "", 1);
  f.values.push_back({"filetotal", "1"});
  f.files = {{"FileUpload0", "brief.pdf", "one"}};
  const std::string id = Data(Send(b, f), "InitiativeID");
  ASSERT_EQ(Group(id).size(), 1u);
  Form e = EditorForm("edit", id, 1, {Group(id)[0].Get("_id").AsObjectId().Hex()});
  e.values.push_back({"filetotal", "2"});
  e.values.push_back({"FileDescription", "doc "});
  e.files = {{"FileUpload0", "brief.pdf", "two"}, {"FileUpload1", "notes.txt", "three"}};
  Answer a = Send(b, e);
  ASSERT_TRUE(a.json.AsM().Get("success").Bool()) << a.body;
  Value list = Group(id)[0].Get("Attachments");
  ASSERT_EQ(list.Len(), 3u) << toolkit::Jsonify(list);
  EXPECT_EQ(list.Items()[1].AsM().GetString("filename"), "1 - brief.pdf");
  EXPECT_EQ(list.Items()[1].AsM().GetString("description"), "doc 0");
  EXPECT_EQ(list.Items()[2].AsM().GetString("filename"), "1 - notes.txt");
  EXPECT_EQ(list.Items()[2].AsM().GetString("description"), "doc 1");
}

// A posted InitiativeID carries the stored attachments (with their files) and risks over in every mode,
// not only in an edit or a copy.
TEST_F(InitiativeSave, APostedIdCarriesAttachmentsAndRisksInEveryMode) {
  Browser b = Login("sam");
  Form f = EditorForm("new", "", 1);
  f.values.push_back({"filetotal", "1"});
  f.files = {{"FileUpload0", "scope.pdf", "the scope"}};
  const std::string id = Data(Send(b, f), "InitiativeID");
  std::vector<M> source = Group(id);
  ASSERT_EQ(source.size(), 1u);
  {
    auto q = app_->NewQuery()->From(kSaveTable)->Where(dalven::Eq("_id", source[0].Get("_id")))->Update();
    q->SetConfig("upsert", Value(false));
    M risk{{"_id", Value(toolkit::ObjectId::New())}, {"Name", "Vendor late"}, {"Status", "Open"}};
    ASSERT_FALSE(q->Exec(M{{"data", Value(M{{"RiskIssues", Value(toolkit::List{Value(risk)})}})}}));
    q->Close();
  }
  for (const std::string mode : {"new", "add"}) {
    Answer a = Send(b, EditorForm(mode, id, 1));
    ASSERT_TRUE(a.json.AsM().Get("success").Bool()) << mode << ": " << a.body;
    const std::string made = Data(a, "InitiativeID");
    ASSERT_NE(made, id) << mode;
    std::vector<M> group = Group(made);
    ASSERT_EQ(group.size(), 1u) << mode;
    Value files = group[0].Get("Attachments");
    ASSERT_EQ(files.Len(), 1u) << mode << ": " << toolkit::Jsonify(files);
    EXPECT_EQ(files.Items()[0].AsM().GetString("filename"), "scope.pdf") << mode;
    EXPECT_TRUE(std::filesystem::exists(UploadFolder(made) + "/scope.pdf")) << mode;
    Value risks = group[0].Get("RiskIssues");
    ASSERT_EQ(risks.Len(), 1u) << mode << ": " << toolkit::Jsonify(risks);
    EXPECT_EQ(risks.Items()[0].AsM().GetString("Name"), "Vendor late") << mode;
  }
  // The source keeps its own.
  EXPECT_EQ(Group(id)[0].Get("Attachments").Len(), 1u);
}

TEST_F(InitiativeSave, BadFolderNamesAndOversizedFilesAreRefusedBeforeAnything) {
  Browser b = Login("sam");
  const std::string root = base_->UploadPath + "/";
  const std::vector<std::pair<std::string, std::string>> bad = {
      {"../x", root + "x"}, {"a/b", root + kAppA + "/a"}, {"..", ""}, {"a\\b", root + kAppA + "/a\\b"}};
  for (const auto& [id, folder] : bad) {
    Answer a = Send(b, EditorForm("edit", id, 1));
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << id << ": " << a.body;
    if (!folder.empty()) {
      EXPECT_FALSE(std::filesystem::exists(folder)) << id;
    }
  }
  const long long drawn = std::stoll(Data(Send(b, EditorForm("new", "", 1)), "InitiativeID"));
  const size_t stored = duvev::controllers::ReadAll(app_, kSaveTable).first.size();
  const int64_t limit = duvev::controllers::InitiativeController::AttachmentLimit();
  duvev::controllers::InitiativeController::SetAttachmentLimit(4);
  Form f = EditorForm("new", "", 1);
  f.values.push_back({"filetotal", "1"});
  f.files = {{"FileUpload0", "big.bin", "12345"}};
  Answer a = Send(b, f);
  duvev::controllers::InitiativeController::SetAttachmentLimit(limit);
  EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << a.body;
  EXPECT_NE(a.json.AsM().GetString("Message").find("FileUpload0"), std::string::npos) << a.body;
  EXPECT_EQ(duvev::controllers::ReadAll(app_, kSaveTable).first.size(), stored);
  // Refused before the number is drawn.
  EXPECT_EQ(std::stoll(Data(Send(b, EditorForm("new", "", 1)), "InitiativeID")), drawn + 1);
}

TEST_F(InitiativeSave, ACopyIsANewInitiativeWithItsOwnFiles) {
  Browser b = Login("sam");
  Form f = EditorForm("new", "", 2);
  f.values.push_back({"filetotal", "1"});
  f.files = {{"FileUpload0", "plan.pdf", "source file"}};
  Answer src = Send(b, f);
  const std::string id = Data(src, "InitiativeID");
  std::vector<M> source = Group(id);
  ASSERT_EQ(source.size(), 2u);
  const std::string before = toolkit::Jsonify(Value(toolkit::List(source.begin(), source.end())));
  Answer copy = Send(b, EditorForm("copyclone", id, 1));
  ASSERT_TRUE(copy.json.AsM().Get("success").Bool()) << copy.body;
  const std::string copyID = Data(copy, "InitiativeID");
  EXPECT_NE(copyID, id);
  std::vector<M> copies = Group(copyID);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].Get("Attachments").Len(), 1u);
  EXPECT_TRUE(std::filesystem::exists(UploadFolder(copyID) + "/plan.pdf"));
  std::vector<M> after = Group(id);
  EXPECT_EQ(toolkit::Jsonify(Value(toolkit::List(after.begin(), after.end()))), before);
}

TEST_F(InitiativeSave, RefusalsStoreNothing) {
  const size_t stored = [] {
    auto [rows, err] = duvev::controllers::ReadAll(app_, kSaveTable);
    return rows.size();
  }();
  Browser none;
  Answer a = Send(none, EditorForm("new", "", 1));
  EXPECT_EQ(a.status, 307);
  EXPECT_EQ(a.location, "/duv-ev/acluser/default");

  Browser ann = Login("ann");  // a role of A, no right on initiatives
  Answer denied = Send(ann, EditorForm("new", "", 1));
  EXPECT_TRUE(denied.json.AsM().Get("IsError").Bool()) << denied.body;
  EXPECT_EQ(denied.json.AsM().GetString("Message"), "Access denied");

  // No role of duv-ev: refused by duv-ev's gate before the save reads anything.
  Browser eve = Login("eve");
  Answer outside = Send(eve, EditorForm("new", "", 1));
  EXPECT_TRUE(outside.json.IsMap() && outside.json.AsM().Get("IsError").Bool()) << outside.body;
  EXPECT_EQ(outside.json.AsM().GetString("Message"), "Access denied");

  // A query key of A (where sam may save) with a form key of B (where sam holds no right).
  Browser sam = Login("sam");
  Form mixed = EditorForm("new", "", 1);
  mixed.values[0].second = Key(kAppB);
  Answer m = duvev_controllers_test::PostMultipart(sam, Port(), "/duv-ev/initiative/save?key=" + Key(kAppA), mixed);
  EXPECT_FALSE(m.json.AsM().Get("success").Bool()) << m.body;
  EXPECT_TRUE(duvev::controllers::ReadAll(app_, "tb_" + kAppB + "_Initiative").first.empty());

  auto [rows, err] = duvev::controllers::ReadAll(app_, kSaveTable);
  EXPECT_EQ(rows.size(), stored);
}

// A reader of the initiatives, whose page offers no save, gets the same refusal for a form made by hand,
// in every mode, and nothing is stored or drawn.
TEST_F(InitiativeSave, AReadersHandMadeSaveIsDenied) {
  AddAccount("ivy-reader", {"SS_APP_" + kAppA + "_INITREADER"});
  M read{{"create", false}, {"read", true}, {"update", false}, {"delete", false}, {"owned", false},
         {"curtain", false}, {"upload", false}};
  InsertAcl("acl_accessibility",
            M{{"_id", "save-row-reader"}, {"roleid", "SS_APP_" + kAppA + "_INITREADER"},
              {"accessid", "SS_APP_" + kAppA + "_INITIATIVE"}, {"title", "t"}, {"url", "u"}, {"parentid", ""},
              {"allowstatus", true}, {"islandingpage", false}, {"global", Value(read)}, {"region", Value(read)},
              {"country", Value(read)}, {"segment", Value(read)}, {"productassignment", Value(read)}});
  Browser sam = Login("sam");
  Answer made = Send(sam, EditorForm("new", "", 1));
  ASSERT_TRUE(made.json.AsM().Get("success").Bool()) << made.body;
  const std::string number = Data(made, "InitiativeID");
  const std::string id = made.json.AsM().Get("data").AsM().GetString("Id");
  const size_t stored = duvev::controllers::ReadAll(app_, kSaveTable).first.size();

  Browser ivy = Login("ivy-reader");
  for (const auto& [mode, initiative] : std::vector<std::pair<std::string, std::string>>{
           {"new", ""}, {"edit", number}, {"copyclone", number}}) {
    Form forged = EditorForm(mode, initiative, 1, mode == "edit" ? std::vector<std::string>{id} : std::vector<std::string>{});
    forged.values.push_back({"ProjectName", "Forged"});
    Answer a = Send(ivy, forged);
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << mode << ": " << a.body;
    EXPECT_EQ(a.json.AsM().GetString("Message"), "Access denied") << mode;
  }
  EXPECT_EQ(duvev::controllers::ReadAll(app_, kSaveTable).first.size(), stored);
  for (const auto& r : Group(number)) EXPECT_EQ(r.GetString("ProjectName"), "Ledger");
  // The next save of a writer gets the next number: the refusals drew none.
  Answer next = Send(sam, EditorForm("new", "", 1));
  EXPECT_EQ(Data(next, "InitiativeID"), std::to_string(std::stoll(number) + 1)) << next.body;
}

TEST_F(InitiativeSave, TwoEditsAtOnceLeaveOneWholeGroup) {
  Browser b = Login("sam");
  Answer made = Send(b, EditorForm("new", "", 2));
  const std::string id = Data(made, "InitiativeID");
  std::vector<std::thread> editors;
  for (int t = 0; t < 2; ++t)
    editors.emplace_back([&, t] {
      Browser mine = Login("sam");
      Form e = EditorForm("edit", id, 3);
      for (auto& [k, v] : e.values)
        if (k == "ProjectName") v = "Edit " + std::to_string(t);
      Send(mine, e);
    });
  for (auto& e : editors) e.join();
  std::vector<M> group = Group(id);
  ASSERT_EQ(group.size(), 3u);
  for (const auto& r : group) EXPECT_EQ(r.GetString("ProjectName"), group[0].GetString("ProjectName"));
}

// A crash between an initiative's records and its field audit: a real server process (this binary
// serving the suite's server, on a store folder it keeps) stops itself right after the records of a
// save are stored, is killed there, and a second process starts on the same folder.

const char* const kStopAfterRecords = "initiative-save:records-stored";

// The first process: saves a new initiative of two map rows; the debug stop point ends it there.
TEST_F(InitiativeSave, DISABLED_SaveUntilKilled) {
  Browser b = Login("sam");
  Answer a = Send(b, EditorForm("new", "", 2));
  ADD_FAILURE() << "the save was not stopped after its records: " << a.body;
}

// The second process: its start (the registration) has run; it only has to start.
TEST_F(InitiativeSave, DISABLED_StartAgain) { SUCCEED(); }

// Runs this binary's test `name` (a disabled one) in a process of its own on `folder`, with the extra
// environment; its output goes into `out`.
pid_t StartOwnTest(const std::string& name, const std::string& folder, const std::vector<std::string>& extra,
                   const std::string& out) {
  std::vector<std::string> args = {std::filesystem::read_symlink("/proc/self/exe").string(),
                                   "--gtest_filter=InitiativeSave." + name, "--gtest_also_run_disabled_tests"};
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "PXQ_", 4) != 0 && std::strncmp(*e, "GTEST_", 6) != 0) env.emplace_back(*e);
  env.push_back("PXQ_TEST_SERVER_FOLDER=" + folder);
  env.insert(env.end(), extra.begin(), extra.end());
  std::vector<char*> argv, envp;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fd, 1);
    ::dup2(fd, 2);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(fd);
  return pid;
}

std::string FileText(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// What the store in `folder` holds of the save: its records, its field rows and the pending audits.
struct CrashState {
  std::string initiativeID;
  size_t records = 0, fieldRows = 0, distinctRows = 0, pending = 0;
};
CrashState StateOf(const std::string& folder) {
  CrashState st;
  auto open = [&](const char* db) {
    auto [conn, err] = dalven::NewConnection("mongo", dalven::ConnectionInfo{"embedded:" + folder + "/store", db, "", "", M()});
    EXPECT_FALSE(err) << err.Text();
    if (!err) {
      EXPECT_FALSE(conn->Connect());
    }
    return conn;
  };
  dalven::ConnectionPtr app = open("duvevapp"), acl = open("duvevacl");
  auto [records, rerr] = duvev::controllers::ReadAll(app, kSaveTable, {dalven::Eq("ProjectName", "Ledger")});
  EXPECT_FALSE(rerr) << rerr.Text();
  st.records = records.size();
  if (!records.empty()) st.initiativeID = records[0].GetString("InitiativeID");
  auto [rows, lerr] = duvev::controllers::ReadAll(
      acl, "acl_log", {dalven::Eq("do", "Add New Initiative ID : " + st.initiativeID + ", Initiative Name : Ledger")});
  EXPECT_FALSE(lerr) << lerr.Text();
  st.fieldRows = rows.size();
  std::set<std::string> ids;
  for (const M& r : rows) ids.insert(toolkit::Jsonify(r.Get("_id")));
  st.distinctRows = ids.size();
  st.pending = duvev::controllers::ReadAll(acl, "acl_log_pending").first.size();
  app->Close();
  acl->Close();
  return st;
}

TEST_F(InitiativeSave, AServerKilledBetweenTheRecordsAndTheirAuditFinishesTheAuditAtItsNextStart) {
  char tmpl[] = "/tmp/pxq-save-crash-XXXXXX";
  ASSERT_TRUE(::mkdtemp(tmpl));
  const std::string folder = tmpl;
  const pid_t first = StartOwnTest("DISABLED_SaveUntilKilled", folder + "/server",
                                   {std::string("PXQ_STOP_AT=") + kStopAfterRecords}, folder + "/first.out");
  ASSERT_GT(first, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(first, &status, 0), first);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << FileText(folder + "/first.out");

  // Killed there: both records stored, not one field row, the audit pending.
  CrashState killed = StateOf(folder + "/server");
  ASSERT_EQ(killed.records, 2u);
  EXPECT_EQ(killed.fieldRows, 0u);
  EXPECT_EQ(killed.pending, 1u);

  const pid_t second = StartOwnTest("DISABLED_StartAgain", folder + "/server", {}, folder + "/second.out");
  ASSERT_GT(second, 0);
  ASSERT_EQ(::waitpid(second, &status, 0), second);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << FileText(folder + "/second.out");

  // After the start: the field audit of both records, each row once, nothing pending.
  CrashState after = StateOf(folder + "/server");
  EXPECT_EQ(after.records, 2u);
  size_t rowsOfTheSave = 0;
  {
    // The same save in this process gives the number of rows to expect.
    Browser b = Login("sam");
    Answer a = Send(b, EditorForm("new", "", 2));
    ASSERT_TRUE(a.json.AsM().Get("success").Bool()) << a.body;
    rowsOfTheSave = LogRows("Add New Initiative ID : " + Data(a, "InitiativeID") + ", Initiative Name : Ledger").size();
  }
  ASSERT_GT(rowsOfTheSave, 0u);
  EXPECT_EQ(after.fieldRows, rowsOfTheSave);
  EXPECT_EQ(after.distinctRows, after.fieldRows);
  EXPECT_EQ(after.pending, 0u);
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}

// The pending audits themselves: one whose records never reached the store is dropped without rows;
// one of a process that still runs (this one) is left to it at a start; one whose record is stored is
// written once, however often it is finished.
TEST_F(InitiativeSave, PendingAuditsAreFinishedOnlyForWhatWasStored) {
  namespace ini = duvev::controllers::initiative;
  auto row = [](const std::string& what) {
    duvev::LogModel log = duvev::NewLogModel();
    log.UserID = "sam";
    log.Module = "Inititative";
    log.Do = "Pending audit test";
    log.WhatChanged = what;
    return log;
  };
  auto rowsNamed = [](const std::string& what) {
    return duvev::controllers::ReadAll(acl_, "acl_log", {dalven::Eq("whatchanged", what)}).first.size();
  };
  auto pendingOf = [](const toolkit::ObjectId& id) {
    return duvev::controllers::ReadAll(acl_, ini::kPendingAuditTable, {dalven::Eq("_id", Value(id))}).first.size();
  };
  // Records that were never written.
  ini::PendingFieldAudit lost;
  lost.Table = kSaveTable;
  lost.Records.emplace_back(toolkit::ObjectId::New(), toolkit::Time::Now().UTC());
  lost.Rows.push_back(row("never stored"));
  ASSERT_FALSE(ini::RecordPendingAudit(acl_, lost));
  auto [finished, ferr] = ini::FinishAbandonedAudits(acl_, app_);
  ASSERT_FALSE(ferr) << ferr.Text();
  EXPECT_EQ(pendingOf(lost.Id), 1u) << "the writer runs: its save may still be under way";
  ASSERT_FALSE(ini::FinishPendingAudit(acl_, app_, lost.Id));
  EXPECT_EQ(pendingOf(lost.Id), 0u);
  EXPECT_EQ(rowsNamed("never stored"), 0u);

  // A record stored with the save's Updated_Date (another one of the save missing): the rows, once.
  Browser b = Login("sam");
  Answer made = Send(b, EditorForm("new", "", 1));
  ASSERT_TRUE(made.json.AsM().Get("success").Bool()) << made.body;
  const M stored = Group(Data(made, "InitiativeID")).at(0);
  ini::PendingFieldAudit kept;
  kept.Table = kSaveTable;
  kept.Records.emplace_back(toolkit::ObjectId::New(), toolkit::Time::Now().UTC());
  kept.Records.emplace_back(stored.Get("_id").AsObjectId(), stored.Get("updated_date").AsTime());
  kept.Rows.push_back(row("stored one"));
  kept.Rows.push_back(row("stored two"));
  ASSERT_FALSE(ini::RecordPendingAudit(acl_, kept));
  ASSERT_FALSE(ini::FinishPendingAudit(acl_, app_, kept.Id));
  ASSERT_FALSE(ini::FinishPendingAudit(acl_, app_, kept.Id));  // finished already: no failure
  EXPECT_EQ(rowsNamed("stored one"), 1u);
  EXPECT_EQ(rowsNamed("stored two"), 1u);
  EXPECT_EQ(pendingOf(kept.Id), 0u);
}

// The two halves of tests/kill_loops/initiative_save.sh, run by it in processes of their own on one kept
// folder (PXQ_TEST_SERVER_FOLDER): the first saves new initiatives one after another and writes the
// number of each acknowledged one into the file PXQ_KILL_LOOP_ACKS, until the script kills it; the
// second starts again on the folder and checks it.
TEST_F(InitiativeSave, DISABLED_KillLoopSaves) {
  const char* acks = std::getenv("PXQ_KILL_LOOP_ACKS");
  ASSERT_TRUE(acks);
  Browser b = Login("sam");
  for (int i = 0; i < 100000; ++i) {
    Answer a = Send(b, EditorForm("new", "", 2));
    ASSERT_TRUE(a.json.IsMap() && a.json.AsM().Get("success").Bool()) << a.body;
    const std::string line = Data(a, "InitiativeID") + "\n";
    const int fd = ::open(acks, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    ::fsync(fd);
    ::close(fd);
  }
}

TEST_F(InitiativeSave, DISABLED_KillLoopCheck) {
  const char* acks = std::getenv("PXQ_KILL_LOOP_ACKS");
  ASSERT_TRUE(acks);
  // The start (the registration) has run: nothing may be pending.
  EXPECT_TRUE(duvev::controllers::ReadAll(acl_, "acl_log_pending").first.empty());
  // The rows one whole save of this form writes.
  Browser b = Login("sam");
  Answer ref = Send(b, EditorForm("new", "", 2));
  ASSERT_TRUE(ref.json.AsM().Get("success").Bool()) << ref.body;
  auto rowsOf = [](const std::string& id) {
    return LogRows("Add New Initiative ID : " + id + ", Initiative Name : Ledger").size();
  };
  const size_t whole = rowsOf(Data(ref, "InitiativeID"));
  ASSERT_GT(whole, 0u);
  // Every acknowledged save: both records and its whole field audit.
  std::set<std::string> acknowledged;
  {
    std::ifstream in(acks);
    for (std::string id; std::getline(in, id);)
      if (!id.empty()) acknowledged.insert(id);
  }
  for (const std::string& id : acknowledged) {
    EXPECT_EQ(Group(id).size(), 2u) << "acknowledged initiative " << id;
    EXPECT_EQ(rowsOf(id), whole) << "acknowledged initiative " << id;
  }
  // No stored record without its field audit, acknowledged or not, and never a row twice.
  auto [records, err] = duvev::controllers::ReadAll(app_, kSaveTable, {dalven::Eq("ProjectName", "Ledger")});
  ASSERT_FALSE(err) << err.Text();
  std::set<std::string> stored;
  for (const M& r : records) stored.insert(r.GetString("InitiativeID"));
  for (const std::string& id : stored) EXPECT_EQ(rowsOf(id), whole) << "stored initiative " << id;
  std::printf("kill loop check: %zu acknowledged, %zu stored initiatives, each with its %zu field rows\n",
              acknowledged.size(), stored.size(), whole);
}

}  // namespace
