// web-cb's initiative removal, attachment removal, reads and summary over HTTP on the web-cb test
// fixture, with the records, the audit log and the attachment files read back from the embedded store
// and the upload folder; and the register's progress rule at a fixed clock.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "apps/shared/store_reads.h"
#include "apps/web-cb/controllers/initiative/change_log.h"
#include "apps/web-cb/controllers/initiative/initiative_controller.h"
#include "apps/web-cb/models/access.h"
#include "apps/web-cb/models/initiative.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "failing_store/failing_store.h"
#include "toolkit/json.h"
#include "webcb_controllers/fixture.h"
#include "webcb_initiative/register_fixture.h"

namespace webcb_controllers_test {
namespace {

using toolkit::M;
using toolkit::Time;
using toolkit::Value;
using webcb::InitiativeModel;
namespace fs = std::filesystem;

constexpr const char* kRemove = "/web-cb/initiative/remove";
constexpr const char* kRemoveAttachment = "/web-cb/initiative/removeattacment";
constexpr const char* kGet = "/web-cb/initiative/get";
constexpr const char* kGetByInitiative = "/web-cb/initiative/getbyinitiativeid";
constexpr const char* kSummary = "/web-cb/initiative/getsummary";

// A fixed instant: 2020-06-15 12:00:00 UTC.
const Time kNow = Time::Unix(1592222400);
// A time so many days from kNow, negative for the past, rounded to whole seconds: Days(-0.25) is
// 21600 seconds earlier, 06:00 on the same day.
Time Days(double d) { return Time::Unix(kNow.UnixSec() + static_cast<int64_t>(std::llround(d * 86400))); }

// The description is made from the name, so a test can check that an entry left in the list still
// has its own data and not that of a removed neighbour.
webcb::Attachment Named(const std::string& name) {
  webcb::Attachment a;
  a.FileName = name;
  a.Description = "about " + name;
  return a;
}

// Adds four accounts with different rights and, before each test, empties the collections, renews
// the upload folder and fixes the progress clock at kNow. The summary suite further down derives
// from this class and uses the same accounts, clock and helpers.
class InitiativeRemoval : public InitiativeRegisterTest {
 protected:
  static void SetUpTestSuite() {
    InitiativeRegisterTest::SetUpTestSuite();
    // gtest calls this function for this suite and again for InitiativeSummary, which inherits it.
    // The flag keeps the accounts and rights rows from being added twice.
    static bool once = false;
    if (once) return;
    once = true;
    AddAccount("remy", {"CB_REMOVER"});
    AddAccount("una", {"CB_UPDATER"});
    AddAccount("otto", {"CB_OWNS"});
    AddAccount("nora", {"CB_CREATOR"});
    auto row = [](const std::string& role, auto set) { AddInitiativeRights(role, set); };
    // Each role holds just what its tests need. The owner's role has Owned without Read or Update,
    // so its success in removing an attachment can come from ownership alone, and the creator's
    // role shows that Create opens none of the routes tried with it.
    row("CB_REMOVER", [](webcb::AccessibilityModel& m) { m.Global.Delete = m.Global.Read = true; });
    row("CB_UPDATER", [](webcb::AccessibilityModel& m) { m.Region.Update = m.Region.Read = true; });
    row("CB_OWNS", [](webcb::AccessibilityModel& m) { m.Country.Owned = true; });
    row("CB_CREATOR", [](webcb::AccessibilityModel& m) { m.Global.Create = true; });
  }

  void SetUp() override {
    ServerTest::SetUp();
    for (const char* t : {"Initiative", "Task", "SummaryBusinessDriver", "MasterLifeCycle"}) Clear(app(), t);
    Clear(acl_, "acl_log");
    // The lists the removal uses to turn the ids SC1 and LC1 of a stored record into the names
    // "Client Experience" and "Launch" for its log entries.
    Insert(app(), "SummaryBusinessDriver", M{{"_id", Value(toolkit::ObjectId::New())}, {"parentid", "SC1"},
                                             {"parentname", "Client Experience"}});
    Insert(app(), "MasterLifeCycle", M{{"_id", Value(toolkit::ObjectId::New())}, {"Id", "LC1"}, {"Name", "Launch"}});
    // Files are left on disk by some tests, so the folder is removed and made anew; a leftover
    // "7/a.pdf" could otherwise decide the next test's file checks.
    fs::remove_all(UploadFolder());
    fs::create_directories(UploadFolder());
    // Completion in the summary depends on the current time. With the clock fixed, dates given
    // through Days() keep the same distance from "now" on any day the tests run.
    webcb::controllers::initiative::SetProgressClock([] { return kNow; });
  }
  void TearDown() override {
    // The clock is set through a free function and not through the fixture, so it is reset here to
    // keep the fixed time from reaching tests of other suites in the same program.
    webcb::controllers::initiative::SetProgressClock(nullptr);
    ServerTest::TearDown();
  }

  // Every stored document as JSON text, in id order.
  static std::string RawAll(const std::string& table = "Initiative") {
    // Sorted by "_id" so that two snapshots of unchanged data give the same text. The tests
    // compare such snapshots to show that a refused request left the documents exactly as they
    // were.
    auto [rows, err] = appshared::ReadAll(app(), table, {}, {"_id"});
    EXPECT_FALSE(err);
    toolkit::List list;
    for (auto& r : rows) list.push_back(Value(r));
    return toolkit::Jsonify(Value(list));
  }
  // Fills the fields whose text form the removal log is checked for: dates, yes/no flags, a large
  // cost, and lists with two entries, which show the separator. Documents stored with the same
  // first argument belong to one initiative.
  static InitiativeModel Store(const std::string& initiativeID, const std::string& name,
                               std::vector<webcb::Attachment> attachments = {}) {
    InitiativeModel r = webcb::NewInitiativeModel();
    r.InitiativeID = initiativeID;
    r.ProjectName = name;
    r.SCCategory = "SC1";
    r.LifeCycleId = "LC1";
    r.StartDate = Time::Unix(1552608000);  // 2019-03-15
    r.FinishDate = Time::Unix(1584230400);  // 2020-03-15
    r.SetAsComplete = true;
    r.IsGlobal = false;
    r.PlannedCost = 1500000;
    r.ProjectManager = toolkit::NullableList<std::string>(std::vector<std::string>{"Pat Lee", "Sam"});
    r.Region = toolkit::NullableList<std::string>(std::vector<std::string>{"ASIA", "EMEA"});
    r.Attachments = toolkit::NullableList<webcb::Attachment>(attachments);
    EXPECT_FALSE(base_->Ctx->Save(r));
    return r;
  }
  static void WriteFile(const fs::path& p, const std::string& content = "x") {
    // Creates the initiative's folder on the way, so a test can name a file in it without
    // preparing the folder first.
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
  }
  static Answer PostJson(Browser& b, const std::string& target, const M& body) {
    return Post(b, target, toolkit::Jsonify(Value(body)));
  }
  // Checks for success and returns the whole answer, from which callers take "Data". Being a
  // function with a result it cannot use ASSERT; on a wrong kind of answer it returns an empty map
  // after recording the failure.
  static M Ok(const Answer& a, const std::string& what) {
    EXPECT_TRUE(a.json.IsMap()) << what << ": " << a.body;
    if (!a.json.IsMap()) return M();
    const M m = a.json.AsM();
    EXPECT_FALSE(m.Get("IsError").Bool()) << what << ": " << a.body;
    return m;
  }
  // Looks for the text anywhere in the message, so a test can name just the field or the cause and
  // leave the rest of the wording open.
  static void Failed(const Answer& a, const std::string& text, const std::string& what) {
    ASSERT_TRUE(a.json.IsMap()) << what << ": " << a.body;
    const M m = a.json.AsM();
    EXPECT_TRUE(m.Get("IsError").Bool()) << what << ": " << a.body;
    EXPECT_NE(m.GetString("Message").find(text), std::string::npos) << what << ": " << a.body;
  }
};

// ---- the removal of an initiative ----

TEST_F(InitiativeRemoval, RemovingOneDocumentRemovesTheWholeInitiativeAndWritesTheTrailAfterwards) {
  Store("7", "First");
  // The document to be removed is neither the first nor the last of its initiative. The log must
  // carry the values of this one ("Second"), although its two siblings are deleted with it.
  InitiativeModel middle = Store("7", "Second");
  Store("7", "Third");
  Store("8", "Other");
  // A task and a file of the same initiative. Both are expected to outlast the removal, which
  // touches only the Initiative collection.
  Insert(app(), "Task", M{{"_id", Value(toolkit::ObjectId::New())}, {"InitiativeID", "7"}, {"Name", "a task"}});
  WriteFile(fs::path(UploadFolder()) / "7" / "plan.pdf");
  Browser remy = Login("remy");
  Ok(PostJson(remy, kRemove, M{{"Id", middle.Id.Hex()}}), "remove");
  EXPECT_TRUE(Records("7").empty());
  EXPECT_EQ(Records("8").size(), 1u);
  EXPECT_TRUE(fs::exists(fs::path(UploadFolder()) / "7" / "plan.pdf"));
  EXPECT_EQ(appshared::ReadAll(app(), "Task").first.size(), 1u);

  // 22 entries in table order: every label but the four an edit logs without an old value.
  const auto log = Log();
  const auto& labels = webcb::controllers::initiative::ChangeLogLabels();
  std::vector<std::string> expected;
  // Entries 18 to 21 of the label table are skipped, counting from 0. The expected list is built
  // from the controller's own table, so a label added or moved there shifts these bounds.
  for (size_t i = 0; i < labels.size(); ++i)
    if (i < 18 || i >= 22) expected.push_back(labels[i]);
  // Must stop the test on a mismatch, since the loop below uses the log's positions as indexes
  // into the expected labels.
  ASSERT_EQ(log.size(), expected.size());
  // Keyed by label, so the values below can be looked up without knowing their position in the
  // table.
  std::map<std::string, std::string> old;
  for (size_t i = 0; i < log.size(); ++i) {
    EXPECT_EQ(log[i].GetString("whatchanged"), expected[i]) << i;
    EXPECT_EQ(log[i].GetString("do"), "Remove Initiative") << i;
    EXPECT_EQ(log[i].GetString("newvalue"), "") << i;
    old[log[i].GetString("whatchanged")] = log[i].GetString("oldvalue");
  }
  EXPECT_EQ(old["Project Name"], "Second");
  // Dates are logged as day-month-year, flags as YES or NO.
  EXPECT_EQ(old["Start Date"], "15-03-2019");
  EXPECT_EQ(old["Set As Complete"], "YES");
  EXPECT_EQ(old["Is Global"], "NO");
  // The two lists are joined differently: managers by a bare comma, regions by a comma and a
  // space. The expected texts fix this difference.
  EXPECT_EQ(old["Project Manager"], "Pat Lee,Sam");
  EXPECT_EQ(old["Region"], "ASIA, EMEA");
  // The stored cost is 1500000; the log writes it in exponent form with a two-digit exponent.
  EXPECT_EQ(old["Planned Cost"], "1.5E+06");
  EXPECT_EQ(old["Scorecard Category"], "Client Experience");
  EXPECT_EQ(old["Life Cycle Stage"], "Launch");
}

TEST_F(InitiativeRemoval, ACategoryOrLifeCycleMissingFromTheListsStillGivesItsEntriesEmpty) {
  InitiativeModel r = Store("7", "First");
  // Neither id is in the reference lists filled by SetUp, so the lookup of the names finds
  // nothing. The removal must go through regardless.
  r.SCCategory = "UNKNOWN";
  r.LifeCycleId = "NOPE";
  ASSERT_FALSE(base_->Ctx->Save(r));
  Browser remy = Login("remy");
  Ok(PostJson(remy, kRemove, M{{"Id", r.Id.Hex()}}), "remove");
  // Counts the entries that were checked. If the two entries were missing, the loop would compare
  // nothing and pass; the count of 2 rules that out.
  int seen = 0;
  for (const auto& e : Log())
    if (e.GetString("whatchanged") == "Scorecard Category" || e.GetString("whatchanged") == "Life Cycle Stage") {
      EXPECT_EQ(e.GetString("oldvalue"), "") << e.GetString("whatchanged");
      ++seen;
    }
  EXPECT_EQ(seen, 2);
}

TEST_F(InitiativeRemoval, AFailedReadOrDeleteOrAMissingRightRemovesNothingAndWritesNoEntry) {
  InitiativeModel r = Store("7", "First");
  Store("7", "Second");
  const std::string before = RawAll();
  struct Case {
    const char* what;
    const char* login;
    failing_store::OperationRule rule;
    const char* message;
  };
  // The reference lists have to be read before anything is deleted, or their failure would come
  // too late to leave the documents alone. With only the first delete failing, a second attempt
  // would succeed and change the collection, so the unchanged snapshot also shows that the removal
  // gives up at once.
  const Case cases[] = {
      {"categories unread", "remy", failing_store::FailEvery("READ", "SummaryBusinessDriver"), "injected failure"},
      {"life cycles unread", "remy", failing_store::FailEvery("READ", "MasterLifeCycle"), "injected failure"},
      {"the delete fails", "remy", failing_store::FailNth("DELETE", "Initiative", 1), "injected failure"},
      {"every delete fails", "remy", failing_store::FailEvery("DELETE", "Initiative"), "injected failure"},
      {"no Delete right", "una", nullptr, "Access denied"},
  };
  for (const Case& c : cases) {
    Browser b = Login(c.login);
    Answer a;
    // An empty rule means a run without a fault, as in the case of the missing right. Otherwise
    // the fault ends with this block, so the snapshot and the log below are read from a working
    // store.
    if (c.rule) {
      failing_store::FailOperations fail(c.rule);
      a = PostJson(b, kRemove, M{{"Id", r.Id.Hex()}});
    } else {
      a = PostJson(b, kRemove, M{{"Id", r.Id.Hex()}});
    }
    Failed(a, c.message, c.what);
    EXPECT_EQ(RawAll(), before) << c.what;
    EXPECT_TRUE(Log().empty()) << c.what;
  }
}

TEST_F(InitiativeRemoval, MalformedIdsAreRefusedNamingTheField) {
  InitiativeModel r = Store("7", "First", {Named("a.pdf")});
  const std::string before = RawAll();
  Browser remy = Login("remy");
  Browser una = Login("una");
  // The four kinds of bad id: empty, too short, 24 characters that are not hexadecimal, and a real
  // id with one character too many, which must not be cut down to the valid part.
  for (const std::string& bad : std::vector<std::string>{"", "123", "zzzzzzzzzzzzzzzzzzzzzzzz", r.Id.Hex() + "0"}) {
    Failed(PostJson(remy, kRemove, M{{"Id", bad}}), "Id", "remove " + bad);
    Failed(PostJson(una, kRemoveAttachment,
                    M{{"Initiative_id", bad}, {"InitiativeID", "7"}, {"Attachment", Value(M{{"filename", "a.pdf"}})}}),
           "Initiative_id", "attachment " + bad);
  }
  Failed(PostJson(remy, kGet, M{{"Id", ""}}), "Id", "get empty");
  Failed(PostJson(remy, kGet, M{{"Id", "nothex"}}), "Id", "get malformed");
  // One snapshot at the end covers the whole list of bad ids for both removal routes.
  EXPECT_EQ(RawAll(), before);
  EXPECT_TRUE(Log().empty());
}

// ---- the removal of an attachment ----

TEST_F(InitiativeRemoval, EveryEntryOfTheNameIsDroppedAndItsFileRemoved) {
  // Attachments of an initiative lie in a folder named after its business id, not after the id of
  // the document.
  const fs::path folder = fs::path(UploadFolder()) / "7";
  struct Case {
    const char* what;
    std::vector<std::string> stored;  // "@" stands for the record id
    std::string file;                 // the file on disk that goes
  };
  // Of several dropped entries the last one names the file: "<id>+N" when it holds a "+", else N.
  const Case cases[] = {{"two of one name", {"a.pdf", "b.pdf", "a.pdf"}, "a.pdf"},
                        {"the id form last", {"a.pdf", "b.pdf", "@+a.pdf"}, "@+a.pdf"},
                        {"the bare name last", {"@+a.pdf", "b.pdf", "a.pdf"}, "a.pdf"}};
  // The cases share one test, so SetUp does not run between them; documents and folder are cleared
  // by hand.
  for (const Case& c : cases) {
    Clear(app(), "Initiative");
    fs::remove_all(folder);
    InitiativeModel r = Store("7", "First");
    // The record's id is known only after Store(), so the table writes "@" for it: "@+a.pdf"
    // becomes the id's hex text followed by "+a.pdf".
    auto id = [&](std::string n) { return n[0] == '@' ? r.Id.Hex() + n.substr(1) : n; };
    std::vector<webcb::Attachment> list;
    for (const auto& n : c.stored) list.push_back(Named(id(n)));
    r.Attachments = toolkit::NullableList<webcb::Attachment>(list);
    ASSERT_FALSE(base_->Ctx->Save(r));
    // Only the file expected to go and the one expected to stay are created. In the second case
    // this is "<id>+a.pdf", because that entry is the last of the two dropped; there is no plain
    // "a.pdf" on disk.
    WriteFile(folder / id(c.file));
    WriteFile(folder / "b.pdf");
    Browser una = Login("una");
    // The request names "a.pdf" and the index 0, yet the entries at positions 0 and 2 are both
    // dropped. Matching goes by name, with or without the id in front, and not by the index.
    M answer = Ok(PostJson(una, kRemoveAttachment,
                           M{{"Initiative_id", r.Id.Hex()}, {"InitiativeID", "7"}, {"AttachmentIndex", int64_t{0}},
                             {"Attachment", Value(M{{"filename", "a.pdf"}})}}),
                  c.what);
    auto rows = Records("7");
    ASSERT_EQ(rows.size(), 1u) << c.what;
    ASSERT_EQ(rows[0].Attachments.size(), 1u) << c.what;
    EXPECT_EQ(rows[0].Attachments[0].FileName, "b.pdf") << c.what;
    EXPECT_EQ(rows[0].Attachments[0].Description, "about b.pdf") << c.what;
    EXPECT_FALSE(fs::exists(folder / id(c.file))) << c.what;
    EXPECT_TRUE(fs::exists(folder / "b.pdf")) << c.what;
    // The answer is the stored record with what remains.
    ASSERT_TRUE(answer.Get("Data").IsMap()) << c.what;
  }
}

TEST_F(InitiativeRemoval, ANameThatMatchesNothingChangesNothingAndSucceeds) {
  const fs::path folder = fs::path(UploadFolder()) / "7";
  InitiativeModel r = Store("7", "First", {Named("a.pdf")});
  WriteFile(folder / "a.pdf");
  // The file exists in the folder but the record does not list it. It must stay: what may be
  // deleted is decided by the record's entries, not by what lies on disk.
  WriteFile(folder / "c.pdf");
  Browser una = Login("una");
  Ok(PostJson(una, kRemoveAttachment,
              M{{"Initiative_id", r.Id.Hex()}, {"InitiativeID", "7"}, {"Attachment", Value(M{{"filename", "c.pdf"}})}}),
     "no match");
  EXPECT_EQ(Records("7")[0].Attachments.size(), 1u);
  EXPECT_TRUE(fs::exists(folder / "a.pdf"));
  EXPECT_TRUE(fs::exists(folder / "c.pdf"));
}

TEST_F(InitiativeRemoval, AStoredNameOutsideTheFolderIsRefusedAndEveryFileStays) {
  const fs::path folder = fs::path(UploadFolder()) / "7";
  InitiativeModel r = Store("7", "First", {Named("../x"), Named("a.pdf")});
  // This is where "../x" would lead from folder "7", so the file would really disappear if the
  // stored name were joined to the path unchecked.
  WriteFile(fs::path(UploadFolder()) / "x");
  WriteFile(folder / "a.pdf");
  Browser una = Login("una");
  for (const char* name : {"../x", "..", "."}) {
    // The first pass uses the list given to Store(); the other two save the record again with the
    // single name under test.
    if (std::string(name) != "../x") {
      r.Attachments = toolkit::NullableList<webcb::Attachment>(std::vector<webcb::Attachment>{Named(name)});
      ASSERT_FALSE(base_->Ctx->Save(r));
    }
    // Taken anew in each pass, because the save above has changed the document.
    const std::string stored = RawAll();
    Failed(PostJson(una, kRemoveAttachment,
                    M{{"Initiative_id", r.Id.Hex()}, {"InitiativeID", "7"}, {"Attachment", Value(M{{"filename", name}})}}),
           "names no file", name);
    EXPECT_EQ(RawAll(), stored) << name;
    EXPECT_TRUE(fs::exists(fs::path(UploadFolder()) / "x")) << name;
    EXPECT_TRUE(fs::exists(folder / "a.pdf")) << name;
    // "." stands for the folder itself and ".." for its parent, so besides the files the folder
    // has to be checked too.
    EXPECT_TRUE(fs::is_directory(folder)) << name;
  }
  // A folder that is not one plain name is refused too.
  Failed(PostJson(una, kRemoveAttachment,
                  M{{"Initiative_id", r.Id.Hex()}, {"InitiativeID", ".."}, {"Attachment", Value(M{{"filename", "a.pdf"}})}}),
         "InitiativeID", "folder ..");
  EXPECT_TRUE(fs::exists(folder / "a.pdf"));
}

TEST_F(InitiativeRemoval, AMissingFileAnswersTheSystemsText) {
  // The entry is in the record, but no file is written for it. The request therefore matches an
  // entry and fails only when the file is to be removed.
  InitiativeModel r = Store("7", "First", {Named("gone.pdf")});
  Browser una = Login("una");
  Failed(PostJson(una, kRemoveAttachment,
                  M{{"Initiative_id", r.Id.Hex()}, {"InitiativeID", "7"}, {"Attachment", Value(M{{"filename", "gone.pdf"}})}}),
         std::make_error_code(std::errc::no_such_file_or_directory).message(), "missing file");
}

TEST_F(InitiativeRemoval, AttachmentRemovalNeedsUpdateOrOwnershipByAWholeName) {
  const fs::path folder = fs::path(UploadFolder()) / "7";
  InitiativeModel r = Store("7", "First", {Named("a.pdf")});
  WriteFile(folder / "a.pdf");
  const std::string before = RawAll();
  // The same body is sent four times less one: by the creator, then by the owner under a partial
  // and under the whole name. The different results thus come from rights and name alone.
  const M body{{"Initiative_id", r.Id.Hex()}, {"InitiativeID", "7"}, {"Attachment", Value(M{{"filename", "a.pdf"}})}};
  Browser nora = Login("nora");
  Failed(PostJson(nora, kRemoveAttachment, body), "Access denied", "create only");
  Browser otto = Login("otto");
  // Store() names "Pat Lee" and "Sam" as managers. "Pat" is only a part of the first, which does
  // not make the session an owner.
  SetSession(otto, "fullname", "Pat");
  Failed(PostJson(otto, kRemoveAttachment, body), "Access denied", "part of a name");
  EXPECT_EQ(RawAll(), before);
  EXPECT_TRUE(fs::exists(folder / "a.pdf"));
  SetSession(otto, "fullname", "Pat Lee");
  Ok(PostJson(otto, kRemoveAttachment, body), "owner");
  EXPECT_TRUE(Records("7")[0].Attachments.empty());
  EXPECT_FALSE(fs::exists(folder / "a.pdf"));
}

// ---- the reads ----

TEST_F(InitiativeRemoval, ReadsAnswerStoredKeysAndEmptyAnswersForUnknownIdsOrWithoutReadRights) {
  InitiativeModel a = Store("7", "First");
  Store("7", "Second");
  Browser remy = Login("remy");
  M one = Ok(PostJson(remy, kGet, M{{"Id", a.Id.Hex()}}), "get");
  ASSERT_TRUE(one.Get("Data").IsMap());
  EXPECT_EQ(one.Get("Data").AsM().GetString("InitiativeID"), "7");
  EXPECT_EQ(one.Get("Data").AsM().GetString("ProjectName"), "First");
  EXPECT_TRUE(one.Get("Data").AsM().Has("_id"));
  // An id that is well formed but unknown is no error: the answer succeeds with an empty object.
  // Only malformed ids are refused.
  M none = Ok(PostJson(remy, kGet, M{{"Id", toolkit::ObjectId::New().Hex()}}), "get unknown");
  ASSERT_TRUE(none.Get("Data").IsMap());
  EXPECT_TRUE(none.Get("Data").AsM().Len() == 0);

  // Here "Id" carries the business id shared by the group, whereas the route above takes the id of
  // a single document under the same key.
  M group = Ok(PostJson(remy, kGetByInitiative, M{{"Id", "7"}}), "by initiative");
  ASSERT_TRUE(group.Get("Data").IsList());
  ASSERT_EQ(group.Get("Data").Items().size(), 2u);
  EXPECT_EQ(group.Get("Data").Items()[1].AsM().GetString("ProjectName"), "Second");
  M empty = Ok(PostJson(remy, kGetByInitiative, M{{"Id", "999"}}), "by unknown initiative");
  ASSERT_TRUE(empty.Get("Data").IsList());
  EXPECT_TRUE(empty.Get("Data").Items().empty());

  // Create alone is neither Read nor Owned.
  Browser nora = Login("nora");
  // The document exists, but the answer has the same form as for an unknown id, so an account
  // without Read does not learn whether there is one.
  M hidden = Ok(PostJson(nora, kGet, M{{"Id", a.Id.Hex()}}), "get without read");
  EXPECT_TRUE(hidden.Get("Data").IsMap() && hidden.Get("Data").AsM().Len() == 0) << toolkit::Jsonify(hidden.Get("Data"));
  M hiddenGroup = Ok(PostJson(nora, kGetByInitiative, M{{"Id", "7"}}), "group without read");
  EXPECT_TRUE(hiddenGroup.Get("Data").IsList() && hiddenGroup.Get("Data").Items().empty());
  // The summary, too, answers without an error; its counts are zero although two documents are
  // stored.
  M summary = Ok(PostJson(nora, kSummary, M{}), "summary without read");
  ASSERT_TRUE(summary.Get("Data").IsMap());
  EXPECT_EQ(summary.Get("Data").AsM().GetFloat64("Initiative"), 0);
  EXPECT_EQ(summary.Get("Data").AsM().GetFloat64("Initiatives_YTDCompleted"), 0);
  EXPECT_EQ(summary.Get("Data").AsM().GetFloat64("Initiatives_YTDRemaining"), 0);
}

// ---- the progress rule ----

webcb::Milestone Step(const std::string& name, double fromDays, double toDays) {
  webcb::Milestone m;
  m.Name = name;
  m.StartDate = Days(fromDays);
  m.EndDate = Days(toDays);
  return m;
}

// Tests the calculation directly, with the time passed as an argument, so neither the server nor
// the fixed clock is involved. Each pair of named milestones of ten days carries 50 per milestone:
// in the first case "a" is over and gives 50, while "b" starts in two days and gives 50 * (-2/10)
// = -10, together 40.
TEST(WebcbInitiativeProgress, RuleAOverMilestonesAndRuleBOverTheSpan) {
  struct Case {
    const char* what;
    std::vector<webcb::Milestone> milestones;
    Time start, finish;
    bool complete;
    double expected;
  };
  const Case cases[] = {
      {"a milestone not yet started contributes a negative amount",
       {Step("a", -10, 0), Step("b", 2, 12)}, {}, {}, false, 50 + 50 * (-2.0 / 10)},
      {"a milestone ending exactly now counts its full weight", {Step("a", -10, 0), Step("", 0, 10)}, {}, {}, false, 50},
      {"half way through the only milestone", {Step("a", -5, 5)}, {}, {}, false, 50},
      {"milestones all without length give 0", {Step("a", 1, 1), Step("b", -3, -3)}, {}, {}, false, 0},
      {"unnamed milestones use the span", {Step("", -100, -90)}, Days(-1), Days(1), false, 50},
      {"start equal to finish, not passed, not complete", {}, Days(1), Days(1), false, 0},
      {"a passed finish", {}, Days(-10), Days(-1), false, 100},
      {"set as complete", {}, Days(-1), Days(9), true, 100},
      {"a start in the future", {}, Days(2), Days(4), false, -100},
      {"a quarter of a day is not rounded", {}, Days(-0.25), Days(0.75), false, 25},
  };
  // Without a named milestone the span counts: elapsed time over whole length. From 0.25 days ago
  // to 0.75 days ahead gives 25; from 2 to 4 days ahead gives -2/2, so -100, which is not raised
  // to 0. A passed finish or the complete flag gives 100.
  for (const Case& c : cases) {
    InitiativeModel r = webcb::NewInitiativeModel();
    r.Milestones = toolkit::NullableList<webcb::Milestone>(c.milestones);
    r.StartDate = c.start;
    r.FinishDate = c.finish;
    r.SetAsComplete = c.complete;
    EXPECT_NEAR(webcb::controllers::initiative::GetProgress(r, kNow), c.expected, 1e-9) << c.what;
  }
  // A zero start with a future finish: a finite value, no overflow.
  InitiativeModel r = webcb::NewInitiativeModel();
  r.FinishDate = Days(30);
  const double p = webcb::controllers::initiative::GetProgress(r, kNow);
  EXPECT_TRUE(std::isfinite(p));
  // Even counted from 1970 the elapsed part is over 18,400 days, so the 30 days still to go are
  // less than 0.2 percent of the span.
  EXPECT_GT(p, 99);
  EXPECT_LT(p, 100);
}

// ---- the summary ----

class InitiativeSummary : public InitiativeRemoval {
 protected:
  // Gives the record no milestones, so its progress follows from the two dates and the flag.
  static void Put(const std::string& initiativeID, const std::string& impact, const std::string& type,
                  Time start, Time finish, bool complete = false) {
    InitiativeModel r = webcb::NewInitiativeModel();
    r.InitiativeID = initiativeID;
    r.BusinessImpact = impact;
    r.Type = type;
    r.StartDate = start;
    r.FinishDate = finish;
    r.SetAsComplete = complete;
    ASSERT_FALSE(base_->Ctx->Save(r));
  }
  static M Summary(const M& flags) {
    // Logs in as the account with Read; without that right the counts would be zero whatever is
    // stored.
    Browser remy = Login("remy");
    M m = Ok(PostJson(remy, kSummary, flags), toolkit::Jsonify(Value(flags)));
    EXPECT_TRUE(m.Get("Data").IsMap());
    return m.Get("Data").IsMap() ? m.Get("Data").AsM() : M();
  }
  static void Expect(const M& got, std::vector<double> counts, double completed, double remaining,
                     const std::string& what) {
    // The order of these keys is the order of the numbers in the callers' lists, so a new key has
    // to be added to those lists at the same position.
    const char* keys[] = {"BusinessImpactHigh", "BusinessImpactMedium", "BusinessImpactLow", "CBLED", "BANKWIDE",
                          "Initiative"};
    for (size_t i = 0; i < counts.size(); ++i) EXPECT_EQ(got.GetFloat64(keys[i]), counts[i]) << what << " " << keys[i];
    EXPECT_EQ(got.GetFloat64("Initiatives_YTDCompleted"), completed) << what;
    EXPECT_EQ(got.GetFloat64("Initiatives_YTDRemaining"), remaining) << what;
  }
};

TEST_F(InitiativeSummary, CountsWithTheExclusionSwitches) {
  Put("1", "High", "CBLED", Days(-10), Days(10), true);  // completed by its flag
  Put("1", "Low", "BANKWIDE", Days(-10), Days(10));       // remaining, of a completed initiative
  Put("2", "Medium", "CBLED", Days(-10), Days(10));       // remaining
  Put("3", "High", "BANKWIDE", Days(-10), Days(-1));      // completed by its finish
  struct Case {
    const char* what;
    M flags;
    std::vector<double> counts;  // High, Medium, Low, CBLED, BANKWIDE, Initiative
    double completed, remaining;
  };
  // With NoCompleted the documents of business ids 1 and 3 count, since each has a completed
  // document: three in total, including the unfinished one of id 1. NoRemaining leaves only id 2.
  // The completed number stays 2 in both, and remaining is the total less completed: 3 - 2 = 1 and
  // 1 - 2 = -1. The switches for type and impact do reduce the completed number.
  const Case cases[] = {
      {"no switch", M{}, {2, 1, 1, 2, 2, 4}, 2, 2},
      {"only completed business ids", M{{"NoCompleted", true}}, {2, 0, 1, 1, 2, 3}, 2, 1},
      {"only the others", M{{"NoRemaining", true}}, {0, 1, 0, 1, 0, 1}, 2, -1},
      {"without CBLED", M{{"NoCBLED", true}}, {1, 0, 1, 0, 2, 2}, 1, 1},
      {"without High and Low", M{{"NoHigh", true}, {"NoLow", true}}, {0, 1, 0, 1, 0, 1}, 0, 1},
  };
  for (const Case& c : cases) Expect(Summary(c.flags), c.counts, c.completed, c.remaining, c.what);
  // A body that does not decode counts as no switch.
  Browser remy = Login("remy");
  M m = Ok(Post(remy, kSummary, "{not json"), "bad body");
  Expect(m.Get("Data").AsM(), {2, 1, 1, 2, 2, 4}, 2, 2, "bad body");
}

TEST_F(InitiativeSummary, EveryDocumentCompletedLeavesNothingRemaining) {
  Put("1", "High", "CBLED", Days(-10), Days(-1));
  Put("2", "Low", "BANKWIDE", Days(-10), Days(10), true);
  // Both ids have a completed document, so the switch leaves none to count: a total of 0 less 2
  // completed gives -2. The negative number is expected and not cut off at 0.
  Expect(Summary(M{{"NoRemaining", true}}), {0, 0, 0, 0, 0, 0}, 2, -2, "no remaining");
}

TEST_F(InitiativeSummary, AnEmptyCollectionGivesZeros) {
  M got = Summary(M{});
  Expect(got, {0, 0, 0, 0, 0, 0}, 0, 0, "empty");
  // The answer holds the counts only; a key "_id" from the store must not appear among them.
  EXPECT_FALSE(got.Has("_id"));
}

TEST_F(InitiativeSummary, CompletionAllowsTheProjectsTolerance) {
  // A span of 1e9 seconds ending 1 ms after now: a progress of 100 - 1e-10; 100 ms after now: 100 - 1e-8.
  const auto put = [](const std::string& id, int64_t msAfterNow) {
    // Worked out in milliseconds, since Days() rounds to whole seconds and would lose the
    // differences of 1 and 100 ms. The start lies 10^12 ms before the finish, which needs 64-bit
    // arithmetic.
    const int64_t finishMs = kNow.UnixSec() * 1000 + msAfterNow;
    const Time finish = Time::UnixMilli(finishMs), start = Time::UnixMilli(finishMs - int64_t{1000000000} * 1000);
    Put(id, "High", "CBLED", start, finish);
  };
  put("near", 1);
  put("short", 100);
  std::vector<InitiativeModel> rows;
  ASSERT_FALSE(appshared::ReadAll(app()->NewQuery()->From("Initiative"), &rows));
  ASSERT_EQ(rows.size(), 2u);
  // Makes sure the two values really differ before the summary is asked. The allowed error is a
  // hundredth of the distance from 100 in both cases, so neither could pass for 100 or for the
  // other.
  for (const auto& r : rows) {
    const double p = webcb::controllers::initiative::GetProgress(r, kNow);
    if (r.InitiativeID == "near") {
      EXPECT_NEAR(p, 100 - 1e-10, 1e-12);
    } else {
      EXPECT_NEAR(p, 100 - 1e-8, 1e-10);
    }
  }
  // Only "near" counts as completed, so the tolerance lies between 1e-10 and 1e-8. Neither finish
  // has passed yet, so completion can come only from the calculated progress.
  Expect(Summary(M{{"NoCompleted", true}}), {1, 0, 0, 1, 0, 1}, 1, 0, "tolerance");
}

TEST_F(InitiativeSummary, AFailedReadOrCountAnswersTheError) {
  Put("1", "High", "CBLED", Days(-10), Days(-1));
  // The second rule lets the first read of the collection succeed and fails the next one. The
  // summary must then report the error and not answer with the part it already has.
  const failing_store::OperationRule rules[] = {failing_store::FailEvery("READ", "Initiative"),
                                                failing_store::FailNth("READ", "Initiative", 2)};
  for (const auto& rule : rules) {
    Browser remy = Login("remy");
    Answer a;
    {
      // The login is done before the fault is set, and the fault ends with the request, so only
      // the summary's own reads are affected.
      failing_store::FailOperations fail(rule);
      a = PostJson(remy, kSummary, M{});
    }
    Failed(a, "injected failure", "summary");
  }
}

}  // namespace
}  // namespace webcb_controllers_test
