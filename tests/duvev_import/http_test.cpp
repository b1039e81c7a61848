// The import's routes on the loopback server: the upload with its checks, the stored workbook, the log
// names (the clock injected) and the log reader.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "duvev_controllers/form_sender.h"
#include "duvev_import/import_support.h"
#include "failing_store/failing_store.h"
#include "toolkit/object_id.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "wefta/http.h"

namespace duvev_import_test {
namespace {

using duvev::controllers::InitiativeController;
using duvev_controllers_test::Answer;
using duvev_controllers_test::Form;
using duvev_controllers_test::FormFile;
using toolkit::M;

// A fixed time makes the log names predictable: this one gives
// Import_Initiative_2018_03_05_143015.log, and all runs of a test fall into the same second.
toolkit::Time FixedImportClock() { return toolkit::Time::Date(2018, 3, 5, 14, 30, 15); }

// Starts with each of the seven rights refused and then grants the ones named, so an access row
// states every right explicitly.
M Flags(std::initializer_list<const char*> on) {
  M m{{"create", false}, {"read", false}, {"update", false}, {"delete", false},
      {"owned", false},  {"curtain", false}, {"upload", false}};
  for (const char* f : on) m.Set(f, true);
  return m;
}

// Read in binary mode, so the bytes of a workbook arrive unchanged. A file that cannot be opened
// gives an empty text, not an error.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A test logs in with a Browser, posts a form through Upload and waits in FinishedLog before it
// looks at files or records, since the run goes on after the upload has been answered. The import
// clock and the workbook limit are static settings of the controller, shared by all tests, so
// whoever changes them must put them back.
class ImportRoutes : public ImportTest {
 protected:
  // This function hides the one of the base class, and the test framework calls only this one, so
  // the base setup has to be called here, before accounts are added.
  static void SetUpTestSuite() {
    ImportTest::SetUpTestSuite();
    const std::string a = "SS_APP_" + kAppA + "_";
    // The user imp may create and upd may update, both in application A; bee has a role in
    // application B. The user imp has none in B, which the test of refused uploads depends on.
    AddAccount("imp", {a + "IMPORTER"});
    AddAccount("upd", {a + "UPDATER"});
    AddAccount("bee", {"SS_APP_" + kAppB + "_IMPORTER"});
    // The counter gives each access row an id of its own.
    int n = 0;
    auto row = [&](const std::string& role, const std::string& access, const M& global) {
      InsertAcl("acl_accessibility",
                M{{"_id", "imp-row-" + std::to_string(++n)}, {"roleid", role}, {"accessid", access}, {"title", "t"},
                  {"url", "u"}, {"parentid", ""}, {"allowstatus", true}, {"islandingpage", false},
                  {"global", toolkit::Value(global)}, {"region", toolkit::Value(Flags({}))},
                  {"country", toolkit::Value(Flags({}))}});
    };
    // The rights are granted at the global level only; region and country stay refused in every
    // row.
    row(a + "IMPORTER", a + "INITIATIVE", Flags({"create"}));
    row(a + "UPDATER", a + "INITIATIVE", Flags({"update"}));
    row("SS_APP_" + kAppB + "_IMPORTER", "SS_APP_" + kAppB + "_INITIATIVE", Flags({"create"}));
  }
  void SetUp() override {
    ImportTest::SetUp();
    StoreApplication(kAppA, {});
    InitiativeController::SetImportClock(&FixedImportClock);
    std::error_code ec;
    // Uploads left by an earlier test would upset the checks on an empty folder. The error code
    // keeps a failed removal from throwing.
    std::filesystem::remove_all(base_->UploadPath + "/tmp", ec);
    // Old logs must go because the clock stands still: one left from an earlier test would give
    // the first run here a name ending in " (2)".
    for (const auto& e : std::filesystem::directory_iterator(base_->UploadPath))
      if (e.path().filename().string().rfind("Import_Initiative_", 0) == 0) std::filesystem::remove(e.path(), ec);
  }
  void TearDown() override {
    // Takes the fixed clock off again, so that no later test in this process runs with it by
    // accident.
    InitiativeController::SetImportClock(nullptr);
    ImportTest::TearDown();
  }

  // Takes the key out of a link the controller makes, as the text after the first "=". In a link
  // without one, npos + 1 wraps round to 0 and the whole link is returned.
  static std::string Key(const std::string& app) {
    std::string link = base_->EncodeURL(app, "initiative");
    return link.substr(link.find('=') + 1);
  }
  // The application is sent twice, in the form as appID and in the page's key as keyApp. They are
  // separate arguments so that a test can make them disagree.
  Answer Upload(Browser& b, const std::string& appID, const std::vector<FormFile>& files,
                const std::string& keyApp = kAppA) {
    Form form;
    form.values = {{"AppID", appID}};
    form.files = files;
    return duvev_controllers_test::PostMultipart(b, Port(), "/duv-ev/initiative/processimport?key=" + Key(keyApp), form);
  }
  // Each call overwrites the same file on disk, but the result holds its own copy of the bytes, so
  // earlier workbooks stay usable. The name sent is independent of that file and may hold path
  // parts.
  FormFile Workbook(const std::string& sentName, const std::vector<SheetContent>& sheets) {
    const std::string path = Folder() + "/upload.xlsx";
    WriteWorkbook(path, sheets);
    return FormFile{"file", sentName, ReadFile(path)};
  }
  // The log through the log route, once the run has ended (the route says so).
  Answer FinishedLog(Browser& b, const std::string& name) {
    Answer a;
    // 1,200 tries with 50 ms between them wait for about a minute. An answer other than OK is
    // returned at once, so callers have to check the status themselves.
    for (int tries = 0; tries < 1200; ++tries) {
      a = Get(b, "/duv-ev/initiative/importlog?key=" + Key(kAppA) + "&name=" + wefta::PathEscape(name));
      if (a.json.AsM().GetString("Status") != "OK" || a.json.AsM().Get("Data").AsM().Get("Done").Bool()) return a;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // ASSERT cannot be used in a function that returns a value, so the failure is recorded and the
    // last answer handed back.
    ADD_FAILURE() << "the run of " << name << " did not end";
    return a;
  }
  static std::vector<std::string> Stored() {
    std::vector<std::string> names;
    std::error_code ec;
    // With the error code, a tmp folder that does not exist counts as empty and does not throw.
    for (const auto& e : std::filesystem::directory_iterator(base_->UploadPath + "/tmp", ec))
      names.push_back(e.path().filename().string());
    return names;
  }
  static std::string LogName(const Answer& a) { return a.json.AsM().Get("Data").AsM().GetString("LogFileURL"); }
};

TEST_F(ImportRoutes, AFormWithoutAFileStartsNothing) {
  Browser b = Login("imp");
  Answer a = Upload(b, kAppA, {});
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(a.json.AsM().GetString("Status"), "OK") << a.body;
  // The field must be present even though no run was started; only its value is empty.
  EXPECT_TRUE(a.json.AsM().Get("Data").AsM().Find("LogFileURL"));
  EXPECT_EQ(LogName(a), "");
  EXPECT_TRUE(Stored().empty());
}

TEST_F(ImportRoutes, TheWorkbookIsStoredForItsRunAndEachRunHasALogOfItsOwn) {
  Browser b = Login("imp");
  // The sheet Summary is not one the import reads, so the run lists it and ends with 0 of 0. That
  // keeps this test to storing and naming.
  FormFile plan = Workbook("plan.xlsx", {{"Summary", {{"Project"}, {"P"}}}});
  Answer first = Upload(b, kAppA, {plan});
  ASSERT_EQ(first.json.AsM().GetString("Status"), "OK") << first.body;
  EXPECT_EQ(LogName(first), "Import_Initiative_2018_03_05_143015.log");
  FormFile sneaky = plan;
  // The same bytes under a name with parent folders and an upper-case extension: the upload is
  // accepted, but only x.XLSX of the name is used.
  sneaky.filename = "../../x.XLSX";
  Answer second = Upload(b, kAppA, {sneaky});
  // The second run falls into the same second of the fixed clock, so its log gets a number and
  // does not overwrite the first.
  EXPECT_EQ(LogName(second), "Import_Initiative_2018_03_05_143015 (2).log");

  // Each run reads its own copy, stored under the last element of the name sent, and the log names
  // that copy without the server's folder.
  static const std::regex planLine("^### Open file : [0-9A-Za-z_-]{32}-AppLogo-plan\\.xlsx\n"),
      xLine("^### Open file : [0-9A-Za-z_-]{32}-AppLogo-x\\.XLSX\n");
  for (const Answer* a : {&first, &second}) {
    Answer log = FinishedLog(b, LogName(*a));
    ASSERT_EQ(log.json.AsM().GetString("Status"), "OK") << log.body;
    const std::string text = log.json.AsM().Get("Data").AsM().GetString("Text");
    // The route hands out the log unchanged. The two can be compared because FinishedLog has
    // waited until nothing more is written.
    EXPECT_EQ(text, ReadFile(base_->UploadPath + "/" + LogName(*a)));
    EXPECT_TRUE(std::regex_search(text, a == &first ? planLine : xLine)) << text;
    EXPECT_EQ(text.find(base_->UploadPath), std::string::npos) << text;
    EXPECT_NE(text.find("### Sheets : \n- Summary\n"), std::string::npos) << text;
    EXPECT_NE(text.find("### 0 of 0 initaitives(s) processed\n"), std::string::npos) << text;
    struct stat st {};
    ASSERT_EQ(::stat((base_->UploadPath + "/" + LogName(*a)).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
  }
  // Once its run has ended, no upload is left behind.
  EXPECT_TRUE(Stored().empty());
}

TEST_F(ImportRoutes, RefusedUploadsStoreNothing) {
  // The sheet is one the import does read, so a refusal below comes from the user or the
  // application id and not from the workbook.
  FormFile plan = Workbook("plan.xlsx", {{"Initiative Master", {{"Project"}, {"P"}}}});
  Browser imp = Login("imp");
  struct Case {
    const char* what;
    Browser* b;
    std::string appID, keyApp;
  };
  // The sessions must exist before the table, which holds pointers to them.
  Browser ann = Login("ann"), upd = Login("upd");
  const Case cases[] = {
      {"no right on initiatives", &ann, kAppA, kAppA},
      {"another application than the page's", &imp, kAppB, kAppA},
      {"not an application id", &imp, "5A1B000000000000000000A1", kAppA},
      {"a name, not an id", &imp, "../../x", kAppA},
  };
  for (const auto& c : cases) {
    Answer a = Upload(*c.b, c.appID, {plan}, c.keyApp);
    // These refusals come as a JSON answer with a message for the page, unlike the redirect of the
    // guard further down.
    EXPECT_EQ(a.json.AsM().GetString("Status"), "NOK") << c.what << ": " << a.body;
    EXPECT_FALSE(a.json.AsM().GetString("Message").empty()) << c.what;
  }
  // An application the user has no role in: the guard sends the request to the login.
  Answer noRole = Upload(imp, kAppB, {plan}, kAppB);
  EXPECT_EQ(noRole.status, 307) << noRole.body;
  EXPECT_TRUE(Stored().empty());

  // The update right suffices as well as the create right.
  Answer updated = Upload(upd, kAppA, {plan});
  EXPECT_EQ(updated.json.AsM().GetString("Status"), "OK") << updated.body;
  // Waits for the run to end; otherwise it could still be writing while the next test clears the
  // folder.
  FinishedLog(upd, LogName(updated));
}

TEST_F(ImportRoutes, AWorkbookOverTheCapIsRefused) {
  Browser b = Login("imp");
  InitiativeController::SetImportWorkbookLimit(1000);
  // One byte over the cap. The content is no workbook either, so the message about the size shows
  // that the size is checked first.
  Answer a = Upload(b, kAppA, {FormFile{"file", "big.xlsx", std::string(1001, 'x')}});
  // Put back straight after the request, because the small cap would otherwise hold for the
  // uploads of later tests too.
  InitiativeController::SetImportWorkbookLimit(0);
  EXPECT_EQ(a.json.AsM().GetString("Status"), "NOK");
  EXPECT_EQ(a.json.AsM().GetString("Message"), "The workbook big.xlsx is larger than 1000 bytes");
  EXPECT_TRUE(Stored().empty());
  // Nothing follows the last slash, so there is no file name to store the upload under.
  Answer name = Upload(b, kAppA, {FormFile{"file", "../", "x"}});
  EXPECT_EQ(name.json.AsM().GetString("Status"), "NOK") << name.body;
  EXPECT_TRUE(Stored().empty());
}

TEST_F(ImportRoutes, OnlyWorkbooksAreTakenAndARefusedFileIsNotKept) {
  // Emptied first, so that the empty collection at the end shows that none of these files was
  // imported.
  ClearApp("tb_" + kAppA + "_Initiative");
  Browser b = Login("imp");
  // Real workbook bytes, used under wrong names below. Name and content must both fit: notes.xlsx
  // fails by its content, plan.exe and plan.xlsm by their names, all with the same message.
  const std::string workbook = Workbook("plan.xlsx", {{"Initiative Master", {{"Project"}, {"P"}}}}).content;
  const struct {
    const char* name;
    std::string content;
  } cases[] = {
      {"notes.xlsx", "plain text, renamed\n"},       // a workbook's name, no workbook inside
      {"tool.exe", "MZ\x90\x00 a program"},           // neither
      {"plan.exe", workbook},                          // a workbook under another name
      {"plan.xlsm", workbook},
  };
  for (const auto& c : cases) {
    Answer a = Upload(b, kAppA, {FormFile{"file", c.name, c.content}});
    EXPECT_EQ(a.json.AsM().GetString("Status"), "NOK") << c.name << ": " << a.body;
    EXPECT_EQ(a.json.AsM().GetString("Message"), std::string("The file ") + c.name + " is not an Excel workbook (.xlsx)")
        << a.body;
    EXPECT_TRUE(Stored().empty()) << c.name;
  }
  EXPECT_TRUE(ReadApp("tb_" + kAppA + "_Initiative").empty());
}

TEST_F(ImportRoutes, TheLogRouteAnswersOnlyTheSessionsOwnLogs) {
  Browser b = Login("imp");
  Answer a = Upload(b, kAppA, {Workbook("plan.xlsx", {{"Summary", {{"Project"}}}})});
  const std::string own = LogName(a);
  ASSERT_FALSE(own.empty());
  EXPECT_EQ(FinishedLog(b, own).json.AsM().GetString("Status"), "OK");
  // These files really exist on disk, so the refusals below cannot be put down to a missing file.
  std::ofstream(base_->UploadPath + "/Import_Initiative_other.log") << "another run\n";
  std::ofstream(base_->UploadPath + "/../x") << "outside\n";
  // The last name would resolve to the session's own log and is refused all the same: the name
  // itself has to match, not the path it leads to.
  for (const std::string& name : {std::string("Import_Initiative_other.log"), std::string("../x"), std::string(""),
                                 "../" + own, "tmp/../" + own}) {
    Answer r = Get(b, "/duv-ev/initiative/importlog?key=" + Key(kAppA) + "&name=" + wefta::PathEscape(name));
    EXPECT_EQ(r.json.AsM().GetString("Status"), "NOK") << name << ": " << r.body;
    EXPECT_TRUE(r.json.AsM().Get("Data").AsM().GetString("Text").empty());
  }
  Browser other = Login("imp");  // the same user in another browser: another session
  Answer r = Get(other, "/duv-ev/initiative/importlog?key=" + Key(kAppA) + "&name=" + wefta::PathEscape(own));
  EXPECT_EQ(r.json.AsM().GetString("Status"), "NOK") << r.body;
}


// The whole run from the upload to the summary: two chosen sheets, five project names of which two are
// skipped, one of them on ten rows, one initiative that exists already.
TEST_F(ImportRoutes, AWholeWorkbookFromTheUploadToTheSummary) {
  ClearApp("tb_" + kAppA + "_Initiative");
  // The import finds people by full name: "Jane Doe" in a cell must end up as the id jd1, and
  // "Bob" as bob.
  AddPerson("jd1", "Jane", "Doe", "Jane Doe");
  AddPerson("bob", "Bob", "", "Bob");
  // The pairs link the text in a cell to the stored code: the group Digital becomes DIG, and the
  // impacts Low, Medium and High become 0, 1 and 2.
  StoreApplication(kAppA, {SummaryField("CF17", "Group", {{"Digital", "DIG"}}),
                           SummaryField("CF4", "Business Impact", {{"Medium", "1"}, {"High", "2"}, {"Low", "0"}})});
  // Beta is there before the import with its own id, number and lists, so the run has to update
  // this record and not add a second one.
  const toolkit::ObjectId betaID = toolkit::ObjectId::New();
  InsertApp("tb_" + kAppA + "_Initiative",
            M{{"_id", betaID}, {"InitiativeID", "500"}, {"ProjectName", "Beta"}, {"StandAlone", true},
              {"MilestonesComplete", toolkit::Value(toolkit::List{toolkit::Value(M{{"ProjectID", "kept"}})})},
              {"Milestones", toolkit::Value(toolkit::List{toolkit::Value(M{{"Name", "old"}})})}});
  const std::vector<std::string> header = {"Project", "Start Date", "End Date", "Project Manager", "Accountable Executive",
                                           "Technology Lead", "PXQ Sponsor", "Problem Statement", "Project Description",
                                           "Initiative Group", "Business Impact", "Milestone Name", "Milestone Start Date",
                                           "Milestone End Date", "Risk Name", "Key Metrics"};
  // Returns 16 cells in the order of the header; a column added to one must be added to the other.
  // Only Alpha gets a technology lead, and the milestone dates stay blank where there is no
  // milestone. Dates are written month, day, year.
  auto row = [](const std::string& project, const std::string& manager, const std::string& impact,
                const std::string& milestone, const std::string& risk = "") {
    return std::vector<std::string>{project, "01-15-18", "12-30-18", manager, "", project == "Alpha" ? "Bob" : "",
                                    "", "Fix", "Now", "Digital", impact, milestone, milestone.empty() ? "" : "02-01-18",
                                    milestone.empty() ? "" : "03-01-18", risk, ""};
  };
  // Beta's impact is in upper case and Gamma's in lower case, to test matching regardless of case.
  // Skip1 has "N/A" as its manager and no impact; it must not be saved.
  std::vector<std::vector<std::string>> first{header, row("Alpha", "Jane Doe", "Medium", "A1"),
                                              row("Beta", "Jane Doe", "HIGH", "B1", "Rb"),
                                              row("Skip1", "N/A", "", "S1")};
  for (int n = 1; n <= 10; ++n) first.push_back(row("Gamma", "Jane Doe", "low", "G" + std::to_string(n)));
  // Skip2 has an impact that is not in the stored list and is not saved. Alpha appears again in
  // this sheet, so its rows have to be merged across sheets.
  std::vector<std::vector<std::string>> second{header, row("Skip2", "Jane Doe", "Urgent", ""),
                                               row("Alpha", "Jane Doe", "", "A2")};
  // The sheet holding the rows called first comes second in the workbook. The run must still read
  // it before the other, as the log and the order of Alpha's milestones show below.
  FormFile book = Workbook("full.xlsx", {{"Initiative Master", second}, {"INITIATIVE MASTER (2)", first}});

  Browser b = Login("imp");
  Answer a = Upload(b, kAppA, {book});
  ASSERT_EQ(a.json.AsM().GetString("Status"), "OK") << a.body;
  Answer log = FinishedLog(b, LogName(a));
  auto lines = LinesOf({log.json.AsM().Get("Data").AsM().GetString("Text")});
  ASSERT_FALSE(lines.empty());
  lines.pop_back();  // the text ends with a line feed
  ASSERT_GE(lines.size(), 6u);
  // The five names are Alpha, Beta, Gamma, Skip1 and Skip2; rows are not counted, so Gamma's ten
  // add one.
  EXPECT_EQ(lines.back(), "### 3 of 5 initaitives(s) processed");
  std::vector<std::string> saving = From(lines, "==================");
  // Sorted, so this check fixes which lines the closing block holds but not their order; the check
  // before it has already placed the summary last.
  std::sort(saving.begin(), saving.end());
  EXPECT_EQ(saving, (std::vector<std::string>{"### 3 of 5 initaitives(s) processed", "### DONE", "### SAVING ...",
                                              "=================="}));
  EXPECT_LT(std::find(lines.begin(), lines.end(), "<<< Sheet : INITIATIVE MASTER (2) >>>"),
            std::find(lines.begin(), lines.end(), "<<< Sheet : Initiative Master >>>"));

  std::map<std::string, M> saved;
  for (const auto& r : ReadApp("tb_" + kAppA + "_Initiative")) {
    // A project name met twice would mean that its rows became separate records.
    EXPECT_EQ(saved.count(r.GetString("ProjectName")), 0u) << r.GetString("ProjectName");
    saved[r.GetString("ProjectName")] = r;
  }
  ASSERT_EQ(saved.size(), 3u);
  auto names = [](const M& rec, const char* list) {
    std::vector<std::string> out;
    for (const auto& v : rec.Get(list).Items()) out.push_back(v.AsM().GetString("Name"));
    return out;
  };
  auto texts = [](const M& rec, const char* list) {
    std::vector<std::string> out;
    for (const auto& v : rec.Get(list).Items()) out.push_back(v.Str());
    return out;
  };
  const M& alpha = saved["Alpha"];
  // The parts are joined in lower case with a space after each, and an empty part keeps its place.
  // The double spaces stand where the accountable executive and the sponsor are empty.
  EXPECT_EQ(alpha.GetString("SearchIndex"), "jane doe  alpha bob  fix now");
  EXPECT_EQ(alpha.GetString("ProjectManager"), "Jane Doe");
  EXPECT_EQ(texts(alpha, "ProjectManagerID"), std::vector<std::string>{"jd1"});
  EXPECT_EQ(alpha.GetString("TechnologyLead"), "Bob");
  EXPECT_EQ(texts(alpha, "TechnologyLeadID"), std::vector<std::string>{"bob"});
  EXPECT_EQ(alpha.GetString("AccountableExecutive"), "");
  EXPECT_EQ(alpha.GetString("BusinessImpact"), "Medium");
  // Alpha's row in the other sheet has no impact, and that blank has not cleared the value Medium.
  EXPECT_EQ(alpha.Get("BusinessImpactCode").Int(), 1);
  EXPECT_EQ(alpha.GetString("type"), "DIG");
  EXPECT_EQ(alpha.GetString("InitiativeType"), "KeyEnablers");
  EXPECT_EQ(alpha.GetString("ProblemStatement"), "Fix");
  EXPECT_TRUE(alpha.Get("StartDate").AsTime() == toolkit::Time::Date(2018, 1, 15));
  EXPECT_TRUE(alpha.Get("FinishDate").AsTime() == toolkit::Time::Date(2018, 12, 30));
  // One milestone from each sheet, in the order the sheets were read.
  EXPECT_EQ(names(alpha, "Milestones"), (std::vector<std::string>{"A1", "A2"}));
  EXPECT_FALSE(alpha.GetString("InitiativeID").empty());

  const M& beta = saved["Beta"];
  EXPECT_EQ(beta.Get("_id").AsObjectId().Hex(), betaID.Hex());
  EXPECT_EQ(beta.GetString("InitiativeID"), "500");
  // The import has no column for completed milestones and keeps them, while the old list of
  // milestones is replaced by the one from the workbook.
  EXPECT_EQ(beta.Get("MilestonesComplete").Items().size(), 1u);
  EXPECT_TRUE(beta.Get("StandAlone").Bool());
  EXPECT_EQ(names(beta, "Milestones"), std::vector<std::string>{"B1"});
  EXPECT_EQ(names(beta, "RiskIssues"), std::vector<std::string>{"Rb"});
  // The text is stored as it was typed; only the lookup of the code ignores case.
  EXPECT_EQ(beta.GetString("BusinessImpact"), "HIGH");
  EXPECT_EQ(beta.Get("BusinessImpactCode").Int(), 2);

  const M& gamma = saved["Gamma"];
  EXPECT_EQ(gamma.Get("BusinessImpactCode").Int(), 0);
  ASSERT_EQ(names(gamma, "Milestones").size(), 10u);
  EXPECT_EQ(names(gamma, "Milestones")[9], "G10");
  // Seq counts from 0, so the tenth milestone has 9.
  EXPECT_EQ(gamma.Get("Milestones").Items()[9].AsM().Get("Seq").Int(), 9);

  // The same workbook again with the store refusing the first write: that record's lines, and one less
  // in the summary.
  {
    // Atomic because the store may be called from a thread other than the test's. It is declared
    // before the failure hook that refers to it and so outlives it.
    std::atomic<int> writes{0};
    const std::string table = "tb_" + kAppA + "_Initiative";
    failing_store::FailOperations fail([&](const std::string& kind, const std::string& t) {
      // The counter is reached only for writes to this collection, so reads and other collections
      // neither fail nor use up the one failure.
      return kind != "READ" && t == table && writes++ == 0;
    });
    Answer again = Upload(b, kAppA, {book});
    // Waits inside the block: the saving happens after the upload has been answered, and the
    // failure hook must still be in place then.
    Answer log2 = FinishedLog(b, LogName(again));
    lines = LinesOf({log2.json.AsM().Get("Data").AsM().GetString("Text")});
  }
  auto at = std::find(lines.begin(), lines.end(), "--- ERROR SAVING : `Alpha`");
  ASSERT_NE(at, lines.end());
  // The cause is expected on the line after the record's name, so that line must exist before it
  // is read.
  ASSERT_NE(at + 1, lines.end());
  EXPECT_NE((at + 1)->find("injected failure"), std::string::npos) << *(at + 1);
  EXPECT_TRUE(HasLine(lines, "### 2 of 5 initaitives(s) processed"));
}

}  // namespace
}  // namespace duvev_import_test
