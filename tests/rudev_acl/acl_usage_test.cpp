// rud-ev's reference lists, login activity workbooks and usage details over HTTP on the controller
// fixture against the embedded store, the workbooks read back with the project's reader and openpyxl
// (tests/workbook_check) in a time zone east of UTC: the pickers' lists (grouped users, de-duplicated
// names, the action catalogue of rud-ev only, a failed read), the two workbooks' selections, times,
// title case, handles and failed saves, the usage grid's conditions and paging, its workbook, and the
// rights of all five routes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "apps/shared/activity_grid.h"
#include "apps/shared/role_application.h"
#include "apps/shared/session_handles.h"
#include "failing_store/failing_store.h"
#include "process_memory/resident_bytes.h"
#include "rudev_controllers/fixture.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"
#include "workbook_check/workbook_check.h"

namespace rudev_controllers_test {
namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Time;
using toolkit::Value;
using workbook_check::SeenSheet;
using Texts = std::vector<std::string>;

// The suite's records have ids beginning with "v-" (its groups: the ids below).
constexpr const char* kUsageSuiteGroups[] = {"RB_V1", "RB_V2", "rb_v3", "X_RB_V4", "CB_V5"};

// Cleanup goes by record id, so a test that stores a record has to give it an id or a country
// beginning with "v-", take one of the listed group ids, or remove the record itself. The helpers
// are static and write straight to the store through the base fixture's shared connections, past
// the server's routes.
class AclUsage : public ServerTest {
 protected:
  // The base fixture comes up first because the rights, removals and inserts below go through its
  // connections. RB_ADMIN gets its read flag in the first of the three maps and RB_USER in the
  // second, so signing in as "ada" or "ann" tries two ways of holding the right.
  void SetUp() override {
    ServerTest::SetUp();
    // Seven hours east of UTC, without daylight time: 14:10:00 UTC is 21:10:00 here.
    zone_ = std::make_unique<ScopedTimeZone>("XST-7");
    ClearRights();
    AddRights("RB_ADMIN", "RBAPPLICATIONAUDITTRAIL", "/rud-ev/acl/default", M{{"read", true}}, M(), M());
    AddRights("RB_USER", "RBAPPLICATIONAUDITTRAIL", "/rud-ev/acl/default", M(), M{{"read", true}}, M());
    // Leftovers go before the groups are inserted: a run that was cut short did not reach TearDown
    // and can have left records with these same ids.
    RemoveSuiteRecords();
    for (const char* g : kUsageSuiteGroups) InsertAcl("acl_groups", M{{"_id", g}, {"id", g}, {"title", std::string(g) + " title"}});
  }
  // The reverse of SetUp: the records are removed while the base fixture's connections still
  // stand, and the time zone is given back before the base is torn down.
  void TearDown() override {
    RemoveSuiteRecords();
    zone_.reset();
    ServerTest::TearDown();
  }
  // The id is a Value and not a text because "Region" records have an ObjectId as "_id", while the
  // suite's other records have texts.
  static void Remove(const dalven::ConnectionPtr& conn, const std::string& table, const Value& id) {
    auto q = conn->NewQuery()->From(table)->Where({dalven::Eq("_id", id)})->Delete();
    q->Exec(M());
    q->Close();
  }
  // A record belongs to the suite when its text id or its country begins with "v-". The country is
  // needed for "Region", whose ObjectId has no prefix to test: the region with the country
  // "v-Land" is found that way. rfind with position 0 looks at the start of the text alone, so
  // "x-v-1" does not count.
  static bool Suite(const M& r) {
    const Value id = r.Get("_id");
    return (id.IsString() && id.Str().rfind("v-", 0) == 0) || r.GetString("Country").rfind("v-", 0) == 0;
  }
  // Each table is read whole and filtered here, not by a query, so one rule serves both text ids
  // and ObjectIds. Records with other ids, such as the fixture's accounts, are left alone.
  static void RemoveSuiteRecords() {
    for (const char* table : {"acl_users", "acl_sessions", "acl_log", "acl_action"})
      for (const M& r : AclRows(table))
        if (Suite(r)) Remove(acl_, table, r.Get("_id"));
    // "Region" is reached through the application's own connection, not through the one that holds
    // the access tables.
    for (const M& r : AppRows("Region"))
      if (Suite(r)) Remove(base_->Ctx->Connection, "Region", r.Get("_id"));
    // The group ids carry no "v-", as their spelling is what the role tests depend on, so they are
    // removed by the fixed list.
    for (const char* g : kUsageSuiteGroups) Remove(acl_, "acl_groups", Value(g));
  }
  // A nil name leaves its key out of the record, which differs from storing an empty text. The
  // reference list test depends on that for its users without a last name.
  static void User(const std::string& id, const std::string& login, const Value& first, const Value& last,
                   const Texts& groups) {
    M u{{"_id", id}, {"id", id}, {"loginid", login}, {"groups", Value(List(groups.begin(), groups.end()))}};
    if (!first.IsNil()) u.Set("firstname", first);
    if (!last.IsNil()) u.Set("lastname", last);
    InsertAcl("acl_users", u);
  }
  // Times are given in UTC. Country and full name are the same for each session, so the tests tell
  // sessions apart by id, login and times.
  static void Session(const std::string& id, const std::string& login, Time created, Time expired) {
    InsertAcl("acl_sessions", M{{"_id", id}, {"id", id}, {"loginid", login}, {"created", Value(created)},
                                {"expired", Value(expired)}, {"country", "ID"}, {"fullname", "v name"}});
  }
  // The address and source are built from the id, so a workbook row can be traced to its record.
  // "userid" is "v-ana" whatever the session: an action stored under "v-s2" can be found by its
  // session and not by its user.
  static void Action(const std::string& id, const std::string& session, const std::string& action,
                     const std::string& module, Time at, const std::string& oldValue, const std::string& newValue) {
    InsertAcl("acl_log", M{{"_id", id}, {"sessionid", session}, {"do", action}, {"module", module},
                           {"whatchanged", "user_name"}, {"oldvalue", oldValue}, {"newvalue", newValue},
                           {"userid", "v-ana"}, {"requesturi", "/rud-ev/" + id}, {"sources", "src " + id},
                           {"dateaccess", Value(at)}});
  }

  // Unwraps the answer's envelope. A failure is recorded without ending the test, and an answer of
  // the wrong kind gives an empty map, so callers can go on reading keys and fail at their own
  // checks with the body already printed.
  static M Data(const Answer& a) {
    EXPECT_TRUE(a.json.IsMap()) << a.body;
    if (!a.json.IsMap()) return M();
    EXPECT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
    const Value d = a.json.AsM().Get("Data");
    return d.IsMap() ? d.AsM() : M();
  }
  // An element that is no text becomes a marker and is not dropped, so a stray null or number
  // spoils the caller's comparison. A value that is no list gives no texts.
  static Texts TextsOf(const Value& list) {
    Texts out;
    if (list.IsList())
      for (const Value& v : list.Items()) out.push_back(v.IsString() ? v.Str() : "<not a text>");
    return out;
  }
  static size_t Count(const Texts& texts, const std::string& t) { return std::count(texts.begin(), texts.end(), t); }

  // Posts the export and reads the answered workbook back; the sheet (name "" when none was answered).
  static SeenSheet Export(Browser& b, const std::string& route, const std::string& body, std::string* name = nullptr) {
    // The route answers a file name in "Data", not the file's content; the workbook is then read
    // from the download folder under that name. The file stays there afterwards, so tests that
    // compare the folder have to allow for it.
    Answer a = Post(b, "/rud-ev/acl/" + route, body);
    const M info = a.json.IsMap() ? a.json.AsM() : M();
    EXPECT_FALSE(info.Get("IsError").Bool()) << route << ": " << a.body;
    const std::string file = info.GetString("Data");
    if (name) *name = file;
    // With an empty name the path below would be the folder itself, so an empty sheet is returned
    // and the caller's checks fail on its missing rows.
    if (file.empty()) return SeenSheet{};
    auto sheets = workbook_check::ReadWorkbook(base_->DownloadPath + "/" + file);
    EXPECT_EQ(sheets.size(), 1u) << file;
    return sheets.empty() ? SeenSheet{} : sheets[0];
  }
  // The stored rows of the sheet from `first` on, the cells of each row from column A.
  static std::vector<Texts> Rows(const SeenSheet& s, int first, int columns) {
    // Rows count from 1 as in the sheet, and the number of row sizes is the last row. Rows(s, 10,
    // 7) reads A10 to G10, then A11 to G11 and so on. A `first` past the end gives an empty
    // vector, so indexing the result needs a row known to be there. The letter is 'A' plus the
    // column, which holds for up to 26 columns.
    std::vector<Texts> out;
    for (int row = first; row <= static_cast<int>(s.rowSizes.size()); ++row) {
      Texts cells;
      for (int c = 0; c < columns; ++c) cells.push_back(s.At(std::string(1, static_cast<char>('A' + c)) + std::to_string(row)));
      out.push_back(cells);
    }
    return out;
  }
  // Taken before and after a request, the two sets show whether a file was left behind. A folder
  // that does not exist yet counts as empty, since directory_iterator would throw on it.
  static std::set<std::string> DownloadFiles() {
    std::set<std::string> out;
    if (!std::filesystem::exists(base_->DownloadPath)) return out;
    for (const auto& e : std::filesystem::directory_iterator(base_->DownloadPath)) out.insert(e.path().filename());
    return out;
  }

 private:
  // Held by pointer so that the zone starts in SetUp and ends in TearDown, at chosen points
  // between the base fixture's steps, and not with the object's own lifetime.
  std::unique_ptr<ScopedTimeZone> zone_;
};

// ---- the reference lists ----

TEST_F(AclUsage, EmptyCollectionsGiveEveryListAsAnEmptyArray) {
  // The sign-in comes first because ada's account is among those removed below.
  Browser admin = Login("ada");
  // The accounts are put back once the lists are read; the session keeps the signed-in roles.
  const std::vector<M> users = AclRows("acl_users"), actions = AclRows("acl_action"), regions = AppRows("Region");
  // The copies are complete before the first removal, as they are what the store is refilled from.
  for (const M& u : users) Remove(acl_, "acl_users", u.Get("_id"));
  for (const M& a : actions) Remove(acl_, "acl_action", a.Get("_id"));
  for (const M& r : regions) Remove(base_->Ctx->Connection, "Region", r.Get("_id"));
  // The body is empty here, not "{}": the route takes no input and has to accept both.
  Answer a = Post(admin, "/rud-ev/acl/getuserloginactivityreferences", "");
  // The records go back before the first check, so nothing that goes wrong in the checks can leave
  // the shared store without its accounts.
  for (const M& u : users) InsertAcl("acl_users", u);
  for (const M& r : actions) InsertAcl("acl_action", r);
  for (const M& r : regions) InsertApp("Region", r);

  const M data = Data(a);
  // Five empty lists, the role list and the blank activity record make seven.
  EXPECT_EQ(data.Len(), 7u) << a.body;
  for (const char* key : {"CountryList", "LoginIDList", "FullNameList", "ActionList", "ModuleList"}) {
    // The parsed value shows that the list is present and empty; the search in the raw body shows
    // that it was written as [] and not as null, which a script looping over it could not take.
    EXPECT_TRUE(data.Get(key).IsList() && data.Get(key).Items().empty()) << key << ": " << a.body;
    EXPECT_NE(a.body.find(std::string("\"") + key + "\":[]"), std::string::npos) << key;
  }
  // The groups were not emptied, so this list has members. The expected number is counted from the
  // stored groups with the shared role rule and does not rest on a fixed figure that new fixture
  // groups would break.
  size_t rudevRoles = 0;
  for (const M& g : AclRows("acl_groups"))
    rudevRoles += appshared::RoleBelongsTo(g.GetString("_id"), appshared::Application::RudEv) ? 1 : 0;
  EXPECT_EQ(data.Get("UserRolesList").Items().size(), rudevRoles);
  // The blank record still has its keys: texts are empty and times are the zero time of year 1,
  // not null.
  const M blank = data.Get("LoginActivity").AsM();
  for (const char* key : {"_id", "UserID", "LoginID"}) EXPECT_TRUE(blank.Get(key).IsString() && blank.GetString(key).empty()) << key;
  for (const char* key : {"Created", "Expired"}) EXPECT_EQ(blank.GetString(key), "0001-01-01T00:00:00Z") << key;
  EXPECT_EQ(a.json.AsM().GetInt("Total"), 0);
}

// v-low holds a role in small letters and v-mid one with "RB_" inside its id, and both count as
// retail users. v-cb has nothing but "CB_V5" and must be missing. v-ana holds two retail roles,
// which would list her twice if each role gave its own entry.
TEST_F(AclUsage, TheListsNameTheRetailUsersOnceAndRudevsActions) {
  User("v-u1", "v-ana", Value("Ana"), Value("Lima"), {"RB_V1", "RB_V2"});  // two retail roles
  User("v-u2", "v-ana2", Value("Ana"), Value("Lima"), {"RB_V1"});          // the same name
  User("v-u3", "v-low", Value("Lo"), Value("Case"), {"rb_v3"});
  User("v-u4", "v-mid", Value("Mid"), Value("Dle"), {"CB_V5", "X_RB_V4"});
  User("v-u5", "v-cb", Value("Cee"), Value("Bee"), {"CB_V5"});
  // v-solo and v-duo have no last name, so both full names come out empty and the list holds the
  // empty text once. "A" with "B C" and "A B" with "C" both join to "A B C", also listed once:
  // duplicates are judged by the joined name, not by its two parts.
  User("v-u6", "v-solo", Value("Solo"), Value(), {"RB_V1"});  // no last name
  User("v-u7", "v-duo", Value("Duo"), Value(), {"RB_V2"});
  User("v-u8", "v-ab1", Value("A"), Value("B C"), {"RB_V1"});
  User("v-u9", "v-ab2", Value("A B"), Value("C"), {"RB_V1"});
  // The application has to match whole: "rud-ev2" of v-a2 begins with "rud-ev" and is still left
  // out. v-a1 and v-a3 share a module, so the action list holds both while the module list holds
  // "VMod" once.
  InsertAcl("acl_action", M{{"_id", "v-a1"}, {"app", "rud-ev"}, {"modules", "VMod"}, {"name", "View"}});
  InsertAcl("acl_action", M{{"_id", "v-a2"}, {"app", "rud-ev2"}, {"modules", "VOther"}, {"name", "View"}});
  InsertAcl("acl_action", M{{"_id", "v-a3"}, {"app", "rud-ev"}, {"modules", "VMod"}, {"name", "Save"}});
  InsertAcl("acl_action", M{{"_id", "v-a4"}, {"app", "rud-ev"}, {"modules", "VMod2"}, {"name", "Open"}});
  // The id is kept because the answer must give it back as hexadecimal text in "Id".
  const toolkit::ObjectId region = toolkit::ObjectId::New();
  InsertApp("Region", M{{"_id", Value(region)}, {"Major_Region", "APAC"}, {"Region", "ASIA"}, {"Country", "v-Land"},
                        {"CountryCode", "VL"}, {"Latitude", 1.5}, {"Longitude", 2.5}, {"IsTop", true}, {"Idx", int64_t(3)},
                        {"Alias", "VL"}});
  Browser admin = Login("ada");

  Answer a = Post(admin, "/rud-ev/acl/getuserloginactivityreferences", "{}");
  const M data = Data(a);
  const Texts logins = TextsOf(data.Get("LoginIDList")), names = TextsOf(data.Get("FullNameList"));
  for (const char* login : {"v-ana", "v-ana2", "v-low", "v-mid", "v-solo", "v-duo", "v-ab1", "v-ab2", "ada", "ann"})
    EXPECT_EQ(Count(logins, login), 1u) << login << ": " << a.body;
  EXPECT_EQ(Count(logins, "v-cb"), 0u);
  EXPECT_EQ(Count(logins, "cid"), 0u) << "web-cb's analyst holds no retail role";
  for (const char* name : {"Ana Lima", "Lo Case", "Mid Dle", "A B C", ""}) EXPECT_EQ(Count(names, name), 1u) << name;
  EXPECT_EQ(Count(names, "Cee Bee"), 0u);
  EXPECT_EQ(Count(names, "Solo "), 0u) << "a missing last name gives the empty text";

  bool found = false;
  // The fixture has regions of its own, so the loop looks for the suite's country and the flag
  // proves that it was met; without the flag a missing country would pass unnoticed.
  for (const Value& c : data.Get("CountryList").Items()) {
    const M country = c.AsM();
    if (country.GetString("Country") != "v-Land") continue;
    found = true;
    EXPECT_EQ(country.GetString("Id"), region.Hex());
    EXPECT_EQ(country.GetString("CountryCode"), "VL");
    EXPECT_EQ(country.GetString("Major_Region"), "APAC");
    EXPECT_TRUE(country.Get("IsTop").Bool());
  }
  EXPECT_TRUE(found) << a.body;

  std::set<std::string> roles;
  for (const Value& g : data.Get("UserRolesList").Items()) roles.insert(g.AsM().GetString("_id"));
  // rud-ev's roles only: another application's are not offered.
  EXPECT_TRUE(roles.count("RB_V1"));
  for (const char* role : {"CB_V5", "CB_ANALYST", "SS_DUV"}) EXPECT_FALSE(roles.count(role)) << role;
  // There is a first item because SetUp stored RB_V1. Its keys are tested for presence and not for
  // content, since a stored group may hold no more than its id and title.
  const M role = data.Get("UserRolesList").Items()[0].AsM();
  for (const char* key : {"_id", "Title", "Enable", "Grants", "Owner", "GroupType", "GroupConf", "MemberConf"})
    EXPECT_TRUE(role.Has(key)) << key;

  std::set<std::string> actions;
  // The application is checked on each action answered, the fixture's included, while the ids are
  // gathered for the suite's own records.
  for (const Value& r : data.Get("ActionList").Items()) {
    EXPECT_EQ(r.AsM().GetString("app"), "rud-ev");
    actions.insert(r.AsM().GetString("_id"));
  }
  for (const char* id : {"v-a1", "v-a3", "v-a4"}) EXPECT_TRUE(actions.count(id)) << id;
  EXPECT_FALSE(actions.count("v-a2"));
  const Texts modules = TextsOf(data.Get("ModuleList"));
  EXPECT_EQ(Count(modules, "VMod"), 1u);
  EXPECT_EQ(Count(modules, "VMod2"), 1u);
  EXPECT_EQ(Count(modules, "VOther"), 0u);
  // The same members on the next call.
  const Texts again = TextsOf(Data(Post(admin, "/rud-ev/acl/getuserloginactivityreferences", "{}")).Get("ModuleList"));
  // Compared as sets, so a different order of the modules between two calls is no failure.
  EXPECT_EQ(std::set<std::string>(again.begin(), again.end()), std::set<std::string>(modules.begin(), modules.end()));
}

// The failure strikes the second read of "acl_users", when the first has already given its result.
// What was read by then must not be answered: "Data" is nil beside the message.
TEST_F(AclUsage, AFailedSecondPipelineAnswersAFailureAndNoData) {
  Browser admin = Login("ada");
  // Armed after the sign-in, so that a read of the accounts during Login cannot use up the count
  // of two.
  failing_store::FailOperations fail(failing_store::FailNth("READ", "acl_users", 2));
  Answer a = Post(admin, "/rud-ev/acl/getuserloginactivityreferences", "{}");
  ASSERT_TRUE(a.json.IsMap()) << a.body;
  EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << a.body;
  EXPECT_EQ(a.json.AsM().GetString("Message"), "injected failure");
  EXPECT_TRUE(a.json.AsM().Get("Data").IsNil()) << a.body;
}

// ---- the login activity workbooks ----

class AclUsageWorkbooks : public AclUsage {
 protected:
  // v-cee has a session but no retail role, so a session sheet that lists her is wrong. The bare
  // text "01-01-0001" is v-l1's old value, while v-l2 has it inside a longer new value: the first
  // must come out blank and the second stay. v-l3 lies in another session and must not show up
  // among v-s1's actions.
  void SetUp() override {
    AclUsage::SetUp();
    User("v-u1", "v-ana", Value("Ana"), Value("Lima"), {"RB_V1"});
    User("v-u2", "v-bob", Value("Bob"), Value("Stone"), {"rb_v3"});
    User("v-u3", "v-cee", Value("Cee"), Value("Out"), {"CB_V5"});
    Session("v-s1", "v-ana", Time::Date(2017, 3, 7, 14, 5, 9), Time::Date(2017, 3, 7, 22, 5, 9));
    Session("v-s2", "v-bob", Time::Date(2017, 3, 8, 9, 5, 9), Time::Date(2017, 3, 8, 17, 0, 0));
    Session("v-s3", "v-cee", Time::Date(2017, 3, 9), Time::Date(2017, 3, 10));
    Action("v-l1", "v-s1", "view page", "Dash", Time::Date(2017, 3, 7, 14, 10), "01-01-0001", "e-mail sent");
    Action("v-l2", "v-s1", "ABC def", "Other", Time::Date(2017, 3, 7, 14, 20), "3rd try", "x 01-01-0001");
    Action("v-l3", "v-s2", "user_name", "Dash", Time::Date(2017, 3, 8, 10), "", "");
  }
  // The suite's sessions of a session workbook: their rows (id, login, times) in order.
  static std::vector<Texts> SuiteSessions(const SeenSheet& s) {
    // The header in row 1 is skipped and column B, the login, decides. This leaves out the
    // sessions that the test's own sign-ins add to the sheet.
    std::vector<Texts> out;
    for (const Texts& r : Rows(s, 2, 4))
      if (r[1].rfind("v-", 0) == 0) out.push_back(r);
    return out;
  }
  static Texts Logins(const std::vector<Texts>& rows) {
    Texts out;
    for (const auto& r : rows) out.push_back(r[1]);
    return out;
  }
  static std::string LogBody(const std::string& id, const std::string& more = "") {
    // "Created" says 13:05:09 while the stored session v-s1 says 14:05:09, so a sheet shows which
    // of the two its header was made from. "Expired" is empty on purpose. `more` is put in before
    // the closing brace and so has to begin with a comma; neither text is escaped.
    return R"({"Id":")" + id +
           R"(","LoginId":"v-ana","FullName":"Ana Lima","Country":"ID","GroupDescription":"RB_V1 title","Created":"20170307130509","Expired":"")" +
           more + "}";
  }
};

// The suite's two sessions come out as v-bob of 8 March, then v-ana of 7 March. The handle read
// from the sheet is afterwards sent to the log route, which proves that the two workbooks fit
// together.
TEST_F(AclUsageWorkbooks, TheSessionWorkbookListsTheRetailSessionsNewestFirstInUtc) {
  REQUIRE_OPENPYXL();
  Browser admin = Login("ada");
  std::string name;
  SeenSheet s = Export(admin, "exportxlsuserloginactivity", "{}", &name);
  EXPECT_EQ(name.rfind("Application Audit Trail ", 0), 0u) << name;
  // The prefix has 24 characters, and with the 14 and 5 that follow the name must be 43 long;
  // anything added or left out changes the sum.
  EXPECT_EQ(name.size(), std::string("Application Audit Trail ").size() + 14 + 5) << name;
  EXPECT_EQ(s.name, "Sheet1");
  EXPECT_EQ(Rows(s, 1, 4)[0], (Texts{"Session Id", "Login Id", "Last Login", "Expired Date"}));
  for (const char* cell : {"A1", "B1", "C1", "D1"}) {
    EXPECT_TRUE(s.bold[cell]) << cell;
    EXPECT_EQ(s.fonts[cell].name, "Calibri");
    EXPECT_EQ(s.fonts[cell].size, 11);
  }
  EXPECT_FALSE(s.bold["A2"]);
  EXPECT_EQ(s.fonts["A2"].name, "Calibri");
  const std::vector<Texts> rows = SuiteSessions(s);
  // Fatal, because the rows are indexed right below.
  ASSERT_EQ(rows.size(), 2u) << "v-cee holds no retail role";
  // The session ids leave the server sealed, for an administrator too; the log workbook opens the handle.
  ASSERT_EQ(rows[0].size(), 4u);
  ASSERT_EQ(rows[1].size(), 4u);
  // A handle is not compared as text but opened: the first part of the result must be the stored
  // session id.
  EXPECT_EQ(appshared::OpenSessionHandle("rud-ev", rows[0][0]).first, "v-s2");
  EXPECT_EQ(appshared::OpenSessionHandle("rud-ev", rows[1][0]).first, "v-s1");
  // Goes through all cells of the sheet and not just column A, so an id written into another
  // column is caught too.
  for (const auto& [cell, text] : s.cells) EXPECT_TRUE(text != "v-s1" && text != "v-s2") << cell;
  // The hour runs to 23 and still carries AM or PM, and a one-digit day is padded with a space.
  // The stored 17:00:00 appears as 17:00:00 PM; in the server's zone it would be midnight of the
  // next day, so a switch to local time fails here.
  EXPECT_EQ(Texts(rows[0].begin() + 1, rows[0].end()),
            (Texts{"v-bob", "Wednesday, March  8 2017, 09:05:09 AM", "Wednesday, March  8 2017, 17:00:00 PM"}));
  EXPECT_EQ(Texts(rows[1].begin() + 1, rows[1].end()),
            (Texts{"v-ana", "Tuesday, March  7 2017, 14:05:09 PM", "Tuesday, March  7 2017, 22:05:09 PM"}));
  SeenSheet log = Export(admin, "exportxlsuserloginactivitylog", LogBody(rows[1][0]));
  // B1 repeats the handle that was sent, although the route has opened it to find the actions: the
  // id itself does not appear in the header.
  EXPECT_EQ(log.At("B1"), rows[1][0]);
  EXPECT_EQ(Rows(log, 10, 1), (std::vector<Texts>{{"ABC Def"}, {"View Page"}}));
  // Every stored session of the retail users, newest first: the fixture's own sign-ins come before.
  const std::vector<Texts> all = Rows(s, 2, 4);
  for (size_t i = 0; i + 1 < all.size(); ++i) EXPECT_NE(all[i][1], "v-cee");

  struct Case {
    const char* name;
    const char* body;
    Texts logins;
  };
  // A condition the route does not take is dropped and does not empty the result, which is why
  // "startswith" and the unknown field give both sessions. In the nested case the entry's own
  // field and value count and its inner list is ignored: v-ana stays although the inner entry asks
  // for v-bob. Two "eq" on one field under "and" cannot both hold, so nothing is left.
  const Case cases[] = {
      {"or with two eq login ids gives either",
       R"({"Filter":{"Logic":"or","Filters":[{"Field":"loginid","Operator":"eq","Value":"v-ana"},{"Field":"loginid","Operator":"eq","Value":"v-bob"}]}})",
       {"v-bob", "v-ana"}},
      {"and of the two gives none",
       R"({"Filter":{"Logic":"and","Filters":[{"Field":"loginid","Operator":"eq","Value":"v-ana"},{"Field":"loginid","Operator":"eq","Value":"v-bob"}]}})",
       {}},
      {"startswith narrows nothing",
       R"({"Filter":{"Logic":"and","Filters":[{"Field":"loginid","Operator":"startswith","Value":"v-a"}]}})", {"v-bob", "v-ana"}},
      {"a nested entry is taken by itself",
       R"({"Filter":{"Logic":"and","Filters":[{"Field":"loginid","Operator":"eq","Value":"v-ana","Filters":[{"Field":"loginid","Operator":"eq","Value":"v-bob"}]}]}})",
       {"v-ana"}},
      {"a date gte", R"({"Filter":{"Logic":"and","Filters":[{"Field":"created","Operator":"lte","Type":"date","Value":"20170307235959"}]}})",
       {"v-ana"}},
      {"a field that is no stored key narrows nothing",
       R"({"Filter":{"Logic":"and","Filters":[{"Field":"password","Operator":"eq","Value":"x"}]}})", {"v-bob", "v-ana"}},
      {"login id ascending only", R"({"Sort":[{"Field":"loginid","Dir":"asc"}]})", {"v-ana", "v-bob"}},
  };
  // The trace names the case also for a failure inside Export, whose own messages show the route
  // but not the case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Logins(SuiteSessions(Export(admin, "exportxlsuserloginactivity", c.body))), c.logins);
  }
}

// The same two sheets for a user who is no administrator. Here the plain session id must not work
// as input, as accepting it would make the handle pointless.
TEST_F(AclUsageWorkbooks, ANonAdministratorsSessionIdCellsHoldHandles) {
  REQUIRE_OPENPYXL();
  Browser ann = Login("ann");
  const std::vector<Texts> rows = SuiteSessions(Export(ann, "exportxlsuserloginactivity", "{}"));
  ASSERT_EQ(rows.size(), 2u);
  // v-bob's newer session is row 0, so v-ana's v-s1 is row 1.
  EXPECT_NE(rows[1][0], "v-s1");
  EXPECT_EQ(appshared::OpenSessionHandle("rud-ev", rows[1][0]).first, "v-s1");
  EXPECT_EQ(appshared::OpenSessionHandle("rud-ev", rows[0][0]).first, "v-s2");
  // An "_id" condition would spell the id out: it narrows nothing for a non-administrator.
  EXPECT_EQ(SuiteSessions(Export(ann, "exportxlsuserloginactivity",
                                 R"({"Filter":{"Logic":"and","Filters":[{"Field":"_id","Operator":"eq","Value":"v-s1"}]}})"))
                .size(),
            2u);

  // The log workbook takes the handle in the id's place; the id itself opens nothing.
  SeenSheet log = Export(ann, "exportxlsuserloginactivitylog", LogBody(rows[1][0]));
  EXPECT_EQ(log.At("B1"), rows[1][0]);
  EXPECT_EQ(Rows(log, 10, 1), (std::vector<Texts>{{"ABC Def"}, {"View Page"}}));
  // Seven header rows, an empty one, the titles and two actions make 11. With the plain id the
  // sheet ends at the titles, which is 9.
  EXPECT_EQ(log.rowSizes.size(), 11u);
  EXPECT_EQ(Export(ann, "exportxlsuserloginactivitylog", LogBody("v-s1")).rowSizes.size(), 9u);
}

// The administrator may send the plain id "v-s1" and gets its actions, unlike the user of the test
// before. The sheet has two parts: the header block in rows 1 to 8, made from the request, and the
// actions from row 10, read from the store.
TEST_F(AclUsageWorkbooks, TheLogWorkbookHoldsTheHeaderBlockAndTheSessionsActions) {
  REQUIRE_OPENPYXL();
  Browser admin = Login("ada");
  std::string name;
  SeenSheet s = Export(admin, "exportxlsuserloginactivitylog", LogBody("v-s1"), &name);
  EXPECT_EQ(name.rfind("Application Audit Trails Details ", 0), 0u) << name;
  EXPECT_EQ(s.name, "Sheet1");
  const std::vector<Texts> header = Rows(s, 1, 2);
  // Fatal, as the loop below indexes the first eight rows and the titles are expected in the
  // ninth.
  ASSERT_GE(header.size(), 9u);
  // "Last Login" shows the request's 13:05:09 and not the stored 14:05:09, and it is not moved to
  // the server's zone. The empty "Expired" becomes the zero time, which prints as a date in year
  // 1.
  const std::vector<Texts> expected = {{"Session Id", "v-s1"},
                                       {"Login Id", "v-ana"},
                                       {"Full Name", "Ana Lima"},
                                       {"Country", "ID"},
                                       {"User Role(s)", "RB_V1 title"},
                                       {"Last Login", "Tuesday, March  7 2017, 13:05:09 PM"},
                                       {"Expired Date", "Monday, January  1 0001, 00:00:00 AM"},
                                       {"", ""}};
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(header[i], expected[i]) << "row " << i + 1;
  // Rows 1 to 7 hold a label in A and its value in B; row 8 is the empty one and has no label to
  // test.
  for (int row = 1; row <= 7; ++row) {
    EXPECT_TRUE(s.bold["A" + std::to_string(row)]) << row;
    EXPECT_FALSE(s.bold["B" + std::to_string(row)]) << row;
  }
  EXPECT_EQ(Rows(s, 9, 7)[0],
            (Texts{"Action", "What Changed", "Old Value", "New Value", "Action Time", "Resource Url", "Sources"}));
  EXPECT_TRUE(s.bold["G9"]);
  // Newest first; do, old and new value in title case, "01-01-0001" alone blank; the time in the
  // server's zone (seven hours east).
  const std::vector<Texts> actions = Rows(s, 10, 7);
  ASSERT_EQ(actions.size(), 2u);
  // Title case raises the first letter of a word and leaves the others, so "ABC def" gives "ABC
  // Def". A hyphen starts a new word, as in "E-Mail Sent". "user_name" in the second column stays
  // as stored, because that column is not changed. The stored 14:20 UTC is 21:20 in the zone set
  // by the fixture.
  EXPECT_EQ(actions[0], (Texts{"ABC Def", "user_name", "3rd Try", "X 01-01-0001", "Tuesday, March  7 2017, 21:20:00 PM",
                               "/rud-ev/v-l2", "src v-l2"}));
  EXPECT_EQ(actions[1], (Texts{"View Page", "user_name", "", "E-Mail Sent", "Tuesday, March  7 2017, 21:10:00 PM",
                               "/rud-ev/v-l1", "src v-l1"}));
  EXPECT_FALSE(s.bold["A10"]);

  struct Case {
    const char* name;
    std::string more;
    Texts actions;
  };
  // The module list behaves unlike a choice of either: each of the two actions has one module, and
  // asking for both modules finds neither. "startswith" and "endswith" ignore case, and here they
  // do narrow the result, while "neq" is dropped and keeps both actions.
  const Case cases[] = {
      {"one module", R"(,"Modules":["Dash"])", {"View Page"}},
      {"two modules give no action", R"(,"Modules":["Dash","Other"])", {}},
      {"startswith in capitals keeps the prefix",
       R"(,"Filter":{"Logic":"and","Filters":[{"Field":"do","Operator":"startswith","Value":"VIEW"}]})", {"View Page"}},
      {"endswith", R"(,"Filter":{"Logic":"and","Filters":[{"Field":"do","Operator":"endswith","Value":"DEF"}]})",
       {"ABC Def"}},
      {"neq narrows nothing", R"(,"Filter":{"Logic":"and","Filters":[{"Field":"do","Operator":"neq","Value":"view page"}]})",
       {"ABC Def", "View Page"}},
      {"oldest first by a sort", R"(,"Sort":[{"Field":"dateaccess","Dir":"asc"}])", {"View Page", "ABC Def"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Texts got;
    for (const Texts& r : Rows(Export(admin, "exportxlsuserloginactivitylog", LogBody("v-s1", c.more)), 10, 1))
      got.push_back(r[0]);
    EXPECT_EQ(got, c.actions);
  }
  // The request still names v-ana as the login, yet v-bob's session answers its own action, so the
  // session decides. An underscore starts no new word: "user_name" becomes "User_name".
  EXPECT_EQ(Export(admin, "exportxlsuserloginactivitylog", LogBody("v-s2")).At("A10"), "User_name");

  // An id that names no session: the header block, the empty row and the titles only.
  SeenSheet none = Export(admin, "exportxlsuserloginactivitylog", LogBody("v-nothing"));
  EXPECT_EQ(none.rowSizes.size(), 9u);
  EXPECT_EQ(none.At("A9"), "Action");

  Answer bad = Post(admin, "/rud-ev/acl/exportxlsuserloginactivitylog", "not json");
  ASSERT_TRUE(bad.json.IsMap()) << bad.body;
  EXPECT_TRUE(bad.json.AsM().Get("IsError").Bool());
  EXPECT_EQ(bad.json.AsM().GetString("Message").rfind("Payload Decode Error: ", 0), 0u) << bad.body;
}

// The three exports send the same body in quick succession, so names made from the second alone
// could collide and one file would overwrite another. The second half makes each workbook route
// fail at saving and checks that the answer carries no file name.
TEST_F(AclUsageWorkbooks, TwoExportsInOneSecondGetTwoFilesAndAFailedSaveLeavesNone) {
  Browser admin = Login("ada");
  // Taken before the first export, so that files already in the folder do not count against the
  // test at its end.
  const std::set<std::string> before = DownloadFiles();
  std::set<std::string> names;
  for (int i = 0; i < 3; ++i) {
    Answer a = Post(admin, "/rud-ev/acl/getappusagedetailsxls", "{}");
    names.insert(a.json.AsM().GetString("Data"));
  }
  EXPECT_EQ(names.size(), 3u);
  for (const auto& n : names) EXPECT_TRUE(std::filesystem::exists(base_->DownloadPath + "/" + n)) << n;

  // The download folder's parent is missing: the folder is made one level only.
  const std::string saved = base_->DownloadPath;
  // The path is changed in the running server's settings, so the next request meets it without a
  // restart.
  base_->DownloadPath = Folder() + "/v-missing/download";
  for (const char* route : {"exportxlsuserloginactivity", "exportxlsuserloginactivitylog", "getappusagedetailsxls"}) {
    Answer a = Post(admin, std::string("/rud-ev/acl/") + route, LogBody("v-s1"));
    ASSERT_TRUE(a.json.IsMap()) << a.body;
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << route << " " << a.body;
    EXPECT_TRUE(a.json.AsM().Get("Data").IsNil()) << a.body;
  }
  // The path is shared with the other tests and also used by the removal below, so the real folder
  // is put back first.
  base_->DownloadPath = saved;
  EXPECT_FALSE(std::filesystem::exists(Folder() + "/v-missing"));
  // The three workbooks of the first part are removed before the folder is compared with its
  // earlier content; what then remains would have come from the failed saves.
  for (const auto& n : names) std::filesystem::remove(base_->DownloadPath + "/" + n);
  EXPECT_EQ(DownloadFiles(), before);
}

// ---- the usage details ----

class AclUsageDetails : public AclUsage {
 protected:
  // The records sit on the edges of March. v-u1 begins exactly on 1 March 00:00 and expires
  // exactly on 1 April 00:00, so both bounds have to include their own moment. v-u2 begins one
  // second too early, v-u3 expires one second too late, and v-u4 expires at 13:30 on 1 April.
  // Moving one of these times changes what the date cases prove.
  void SetUp() override {
    AclUsage::SetUp();
    Row("v-u1", "v-ana", Time::Date(2017, 3, 1), Time::Date(2017, 4, 1), "01-01-0001", "x01-01-0001", "v-s1");
    Row("v-u2", "v-Bob", Time::Date(2017, 2, 28, 23, 59, 59), Time::Date(2017, 3, 1), "", "", "v-s2");
    Row("v-u3", "v-cee", Time::Date(2017, 3, 15, 12), Time::Date(2017, 4, 1, 0, 0, 1), "old", "new", "v-s3");
    Row("v-u4", "", Time::Date(2017, 3, 20), Time::Date(2017, 4, 1, 13, 30), "", "01-01-0001", "v-s4");
  }
  // Name, country and action are derived from the user or id, so a condition on one of them can
  // pick a single record: "Cv-u1" is the country of v-u1 alone. An empty user gives an empty full
  // name and not "Name ".
  static void Row(const std::string& id, const std::string& user, Time at, Time expired, const std::string& oldValue,
                  const std::string& newValue, const std::string& session) {
    InsertAcl("acl_log", M{{"_id", id}, {"userid", user}, {"fullname", user.empty() ? "" : "Name " + user},
                           {"country", "C" + id}, {"group", "RB_V1"}, {"groupdescription", "Role V1"}, {"do", "Do " + id},
                           {"module", "Mod"}, {"whatchanged", "what"}, {"oldvalue", oldValue}, {"newvalue", newValue},
                           {"dateaccess", Value(at)}, {"expiredtime", Value(expired)}, {"sessionid", session},
                           {"requesturi", "/rud-ev/u/" + id}, {"sources", "s"}});
  }
  // `total` starts at -1, a number no count can give, so a page that was not filled cannot pass
  // for an empty one.
  struct Page {
    Texts ids;
    std::vector<M> rows;
    int64_t total = -1;
    std::string body;
  };
  // The count of matches is inside "Data", and the envelope's own "Total" must stay 0. With
  // `suiteOnly` the rows of other records are dropped after the answer has come, so `total` still
  // counts them and they still take up places on the page.
  static Page Usage(Browser& b, const std::string& body, bool suiteOnly = true) {
    Answer a = Post(b, "/rud-ev/acl/getappusagedetails", body);
    Page p;
    p.body = a.body;
    const M grid = Data(a);
    EXPECT_EQ(a.json.IsMap() ? a.json.AsM().GetInt("Total") : -1, 0) << a.body;
    p.total = grid.GetInt("Total");
    if (grid.Get("Data").IsList())
      for (const Value& r : grid.Get("Data").Items()) {
        const M row = r.AsM();
        if (suiteOnly && row.GetString("_id").rfind("v-", 0) != 0) continue;
        p.ids.push_back(row.GetString("_id"));
        p.rows.push_back(row);
      }
    return p;
  }
};

TEST_F(AclUsageDetails, TheListSelectsByItsConditionsNewestFirst) {
  Browser admin = Login("ada");
  // Without conditions: the first page of "acl_log" rud-ev wrote, newest first, the count of every record inside Data.
  Page all = Usage(admin, "{}", false);
  // The expected count applies the same rule as the list, an address beginning with "/rud-ev/", to
  // all stored records. It is taken after the request, and a fixed number would not do because the
  // fixture's own requests can add records.
  int64_t written = 0;
  for (const M& r : AclRows("acl_log")) written += r.GetString("requesturi").rfind("/rud-ev/", 0) == 0 ? 1 : 0;
  EXPECT_EQ(all.total, written) << all.body;
  // The smaller of the two, since the store may hold fewer records than one page.
  EXPECT_EQ(static_cast<int64_t>(all.rows.size()), std::min(all.total, appshared::reports::kDefaultGridTake));
  for (size_t i = 0; i + 1 < all.rows.size(); ++i)
    EXPECT_GE(all.rows[i].GetString("dateaccess"), all.rows[i + 1].GetString("dateaccess")) << i;

  // The suite's records alone: the other suites' audit records hold other roles.
  const std::string suite = R"("UserRoles":["RB_V1"])";
  // Each case gives the ids in the order of the answer, so selection and order are tested
  // together. Without a "Sort" the order is v-u4 (20 March), v-u3 (15 March), v-u1 (1 March), v-u2
  // (28 February).
  struct Case {
    const char* name;
    std::string body;
    Texts ids;
  };
  // The finish is moved on by one day and compared with the expiry: 31 March 00:00 becomes 1 April
  // 00:00 and keeps v-u1 alone, while 31 March 13:30 becomes 1 April 13:30 and also lets in v-u3
  // and v-u4, the latter to the second. The date cases name no role, so their large "Take" keeps
  // newer records of others from pushing the suite's off the page. A start that cannot be read is
  // ignored, which brings back v-u2 of 28 February.
  const Case cases[] = {
      {"the suite's role", "{" + suite + "}", {"v-u4", "v-u3", "v-u1", "v-u2"}},
      {"March bounds: from 1 March 00:00, expiring by 1 April 00:00",
       R"({"Take":1000,"StartDate":"20170301000000","FinishDate":"20170331000000"})", {"v-u1"}},
      {"a finish with a clock time keeps it on the next day",
       R"({"Take":1000,"StartDate":"20170301000000","FinishDate":"20170331133000"})", {"v-u4", "v-u3", "v-u1"}},
      {"a start that does not read excludes nothing", R"({"Take":1000,"StartDate":"2017-03-01","LoginID":["v-ana","v-Bob"]})",
       {"v-u1", "v-u2"}},
      {"a list holding the empty text keeps empty keys", "{" + suite + R"(,"LoginID":["","v-ana"]})", {"v-u4", "v-u1"}},
      {"an empty list adds no condition", "{" + suite + R"(,"LoginID":[],"Country":[]})", {"v-u4", "v-u3", "v-u1", "v-u2"}},
      {"values are compared with their case", "{" + suite + R"(,"LoginID":["v-bob"]})", {}},
      {"full names whole", "{" + suite + R"(,"FullName":["Name v-cee","Name v-"]})", {"v-u3"}},
      {"countries, roles, actions, modules",
       "{" + suite + R"(,"Country":["Cv-u1","Cv-u3"],"UserRoles":["RB_V1"],"Action":["Do v-u3"],"Modules":["Mod"]})", {"v-u3"}},
      {"startswith in capitals matches any case",
       "{" + suite + R"(,"Filter":{"Logic":"and","Filters":[{"Field":"userid","Operator":"startswith","Value":"V-B"}]}})",
       {"v-u2"}},
      {"endswith", "{" + suite + R"(,"Filter":{"Logic":"and","Filters":[{"Field":"userid","Operator":"endswith","Value":"EE"}]}})",
       {"v-u3"}},
      {"neq narrows nothing",
       "{" + suite + R"(,"Filter":{"Logic":"and","Filters":[{"Field":"userid","Operator":"neq","Value":"v-ana"}]}})",
       {"v-u4", "v-u3", "v-u1", "v-u2"}},
      {"a full-name entry tests the stored name",
       "{" + suite + R"(,"Filter":{"Logic":"and","Filters":[{"Field":"fullname","Operator":"contains","Value":"v-c"}]}})",
       {"v-u3"}},
      {"a field that is no stored key narrows nothing",
       "{" + suite + R"(,"Filter":{"Logic":"and","Filters":[{"Field":"password","Operator":"eq","Value":"x"}]}})",
       {"v-u4", "v-u3", "v-u1", "v-u2"}},
      {"sorted by user ascending", "{" + suite + R"(,"Sort":[{"Field":"userid","Dir":"asc"}]})",
       {"v-u4", "v-u2", "v-u1", "v-u3"}},
      {"a page", "{" + suite + R"(,"Skip":1,"Take":2})", {"v-u3", "v-u1"}},
  };
  // Sorting by user compares bytes: the empty name comes first, then "v-Bob" before "v-ana",
  // because a capital B sorts before a small a. In the paged case one of the four rows is skipped
  // and the next two are taken, v-u3 and v-u1. The printed body is cut so that a long page does
  // not flood the output.
  for (const Case& c : cases) {
    Page p = Usage(admin, c.body);
    EXPECT_EQ(p.ids, c.ids) << c.name << "\n" << p.body.substr(0, 2000);
  }

  // A page past the end is no error: the rows are an empty array and the total is still 4, so a
  // pager can find its way back.
  Page past = Usage(admin, "{" + suite + R"(,"Skip":100,"Take":10})");
  EXPECT_TRUE(past.ids.empty());
  EXPECT_EQ(past.total, 4);
  EXPECT_NE(past.body.find(R"("Data":[])"), std::string::npos) << past.body;

  // "01-01-0001" exactly is answered as ""; the rest of the row as stored.
  Page suiteRows = Usage(admin, "{" + suite + "}");
  // Fatal because of the indexes below, which follow the default order: 0 is v-u4, 1 is v-u3 and 2
  // is v-u1.
  ASSERT_EQ(suiteRows.rows.size(), 4u);
  EXPECT_EQ(suiteRows.rows[2].GetString("oldvalue"), "");
  EXPECT_EQ(suiteRows.rows[2].GetString("newvalue"), "x01-01-0001");
  EXPECT_EQ(suiteRows.rows[0].GetString("newvalue"), "");
  EXPECT_EQ(suiteRows.rows[1].GetString("oldvalue"), "old");
  // The administrator's list gives the stored session id as it is, unlike the session workbook,
  // which seals it for administrators too.
  EXPECT_EQ(suiteRows.rows[2].GetString("sessionid"), "v-s1");
  EXPECT_EQ(suiteRows.rows[2].GetString("requesturi"), "/rud-ev/u/v-u1");
}

// The audit records web-cb, duv-ev and the portal wrote, of the same user, role and period, stay out of
// rud-ev's list and workbook, with their old and new values.
TEST_F(AclUsageDetails, TheListAndTheWorkbookHoldOnlyTheRecordsRudevWrote) {
  // "/rud-evx/" begins like rud-ev's address and differs just before the slash, so a test on the
  // name without its closing slash would let it in. The record with an empty address belongs to no
  // application and must stay out as well.
  const struct {
    const char* id;
    const char* address;
  } others[] = {{"w-cb", "/web-cb/initiative/save"}, {"w-ss", "/duv-ev/initiative/save"},
                {"w-main", "/main/access/saveuser"}, {"w-none", ""}, {"w-look", "/rud-evx/initiative/save"}};
  for (const auto& o : others)
    InsertAcl("acl_log", M{{"_id", o.id}, {"userid", "v-ana"}, {"group", "RB_V1"}, {"do", "Do other"}, {"module", "Mod"},
                           {"oldvalue", "OtherOld"}, {"newvalue", "OtherNew"}, {"dateaccess", Value(Time::Date(2017, 3, 2))},
                           {"sessionid", "v-s1"}, {"requesturi", o.address}});
  Browser admin = Login("ada");
  const std::string body = R"({"UserRoles":["RB_V1"],"LoginID":["v-ana"]})";
  // The filter for "v-" ids is switched off here, since it would hide the very "w-" records that
  // must not be answered.
  Page p = Usage(admin, body, false);
  EXPECT_EQ(p.ids, Texts{"v-u1"}) << p.body;
  EXPECT_EQ(p.body.find("OtherOld"), std::string::npos) << p.body;
  // The list has been checked by now whether or not the workbook can be read; this part runs where
  // openpyxl is present.
  if (workbook_check::OpenpyxlMissing().empty()) {
    std::string name;
    SeenSheet s = Export(admin, "getappusagedetailsxls", body, &name);
    const std::vector<Texts> rows = Rows(s, 1, 11);
    ASSERT_EQ(rows.size(), 2u) << "the header and rud-ev's one record";
    EXPECT_EQ(rows[1][9], "/rud-ev/u/v-u1");
  }
  // These ids begin with "w-", so the fixture's cleanup would not find them.
  for (const auto& o : others) Remove(acl_, "acl_log", Value(o.id));
}

// For ann the list must not show the session id in any field, yet a handle from it has to work as
// a condition in her next request.
TEST_F(AclUsageDetails, OthersGetSealedSessionHandles) {
  Browser ann = Login("ann");
  Page p = Usage(ann, R"({"UserRoles":["RB_V1"],"LoginID":["v-ana"]})");
  ASSERT_EQ(p.rows.size(), 1u) << p.body;
  // The whole body is searched, so the id is also caught in a field the test does not read.
  EXPECT_EQ(p.body.find("v-s1"), std::string::npos) << p.body;
  EXPECT_EQ(appshared::OpenSessionHandle("rud-ev", p.rows[0].GetString("sessionid")).first, "v-s1");
  // A condition on the session takes the handle.
  const std::string handle = p.rows[0].GetString("sessionid");
  // The handle is opened before the comparison, so it finds the record stored under "v-s1".
  Page bySession = Usage(ann, R"({"Filter":{"Logic":"and","Filters":[{"Field":"sessionid","Operator":"eq","Value":")" +
                                  handle + R"("}]}})");
  EXPECT_EQ(bySession.ids, Texts{"v-u1"}) << bySession.body;
  // The plain id is taken as a condition that matches nothing. It is not dropped, as dropping it
  // would answer all records.
  EXPECT_TRUE(Usage(ann, R"({"Filter":{"Logic":"and","Filters":[{"Field":"sessionid","Operator":"eq","Value":"v-s1"}]}})").ids.empty());
}

// The same records as in the list, but for this workbook the times stay in UTC, while the session
// log workbook writes the server's zone.
TEST_F(AclUsageDetails, TheWorkbookHoldsEveryMatchWithTheTimeInUtc) {
  REQUIRE_OPENPYXL();
  Browser admin = Login("ada");
  std::string name;
  // "Skip" and "Take" are sent to show that the export ignores them: one title row and four
  // records make 5 rows.
  SeenSheet s = Export(admin, "getappusagedetailsxls", R"({"UserRoles":["RB_V1"],"Skip":1,"Take":1})", &name);
  EXPECT_EQ(name.rfind("Application Usage Details ", 0), 0u) << name;
  EXPECT_EQ(s.name, "Sheet1");
  const std::vector<Texts> rows = Rows(s, 1, 11);
  ASSERT_EQ(rows.size(), 5u) << "every match, unpaged";
  EXPECT_EQ(rows[0], (Texts{"Login ID", "Full Name", "Country", "User Role(s)", "Action", "What Changed", "Old Value",
                            "New Value", "Action Time", "Resource Url", "Sources"}));
  // The eleven columns run from A to K. The font is checked in row 3, v-u3's record, and just for
  // cells that hold a text.
  for (char c = 'A'; c <= 'K'; ++c) {
    EXPECT_TRUE(s.bold[std::string(1, c) + "1"]) << c;
    EXPECT_FALSE(s.bold[std::string(1, c) + "2"]) << c;
    if (!s.At(std::string(1, c) + "3").empty()) {
      EXPECT_EQ(s.fonts[std::string(1, c) + "3"].name, "Calibri") << c;
    }
  }
  // v-u4 has no user, so login and full name are empty, and its new value was the bare
  // "01-01-0001", which is blanked. Midnight prints as 00 with AM.
  EXPECT_EQ(rows[1], (Texts{"", "", "Cv-u4", "Role V1", "Do v-u4", "what", "", "", "Monday, March 20 2017, 00:00:00 AM",
                            "/rud-ev/u/v-u4", "s"}));
  EXPECT_EQ(rows[2][8], "Wednesday, March 15 2017, 12:00:00 PM") << "noon: 12 and PM";
  EXPECT_EQ(rows[3], (Texts{"v-ana", "Name v-ana", "Cv-u1", "Role V1", "Do v-u1", "what", "", "x01-01-0001",
                            "Wednesday, March  1 2017, 00:00:00 AM", "/rud-ev/u/v-u1", "s"}));
  // One second before March in UTC; written in the server's zone it would be 1 March, 06:59:59.
  EXPECT_EQ(rows[4][8], "Tuesday, February 28 2017, 23:59:59 PM");

  // A selection without records: the title row alone.
  EXPECT_EQ(Export(admin, "getappusagedetailsxls", R"({"LoginID":["nobody"]})").rowSizes.size(), 1u);
}

// Two of the five routes must leave no line in the server's log. The request selects nothing,
// which keeps the answers and workbooks small.
TEST_F(AclUsageDetails, TheWorkbookRoutesKeepTheirRequestLineAndTheListsDoNot) {
  Browser admin = Login("ada");
  for (const char* route : {"getuserloginactivityreferences", "getappusagedetails", "getappusagedetailsxls",
                            "exportxlsuserloginactivity", "exportxlsuserloginactivitylog"}) {
    Answer a = Post(admin, std::string("/rud-ev/acl/") + route, R"({"LoginID":["nobody"],"Id":"v-none"})");
    ASSERT_TRUE(a.json.IsMap()) << a.body;
    EXPECT_FALSE(a.json.AsM().Get("IsError").Bool()) << route << " " << a.body;
  }
  // Read once, after all five requests have been answered, so each line that is going to be
  // written for them can be there.
  const std::string log = ServerLogText();
  // The space and the caller's address after the route are part of the search. Without them
  // "getappusagedetails" would be found inside the line of "getappusagedetailsxls", and
  // "exportxlsuserloginactivity" inside that of its log variant.
  for (const char* kept : {"getappusagedetailsxls", "exportxlsuserloginactivity", "exportxlsuserloginactivitylog"})
    EXPECT_NE(log.find(std::string("/rud-ev/acl/") + kept + " 127.0.0.1:"), std::string::npos) << kept;
  for (const char* off : {"getuserloginactivityreferences", "getappusagedetails"})
    EXPECT_EQ(log.find(std::string("/rud-ev/acl/") + off + " 127.0.0.1:"), std::string::npos) << off;
}

// ---- the rights ----

TEST_F(AclUsage, WithoutTheReadRightNothingIsReadAndNoFileWritten) {
  // The rights from SetUp are dropped and the role gets "update" alone, so ann holds a right on
  // this page but not the one that the routes ask for.
  ClearRights();
  AddRights("RB_USER", "RBAPPLICATIONAUDITTRAIL", "/rud-ev/acl/default", M{{"update", true}}, M(), M());
  // This record would appear in the action and module lists if they were read, so its module name
  // in a body gives away a read without the right.
  InsertAcl("acl_action", M{{"_id", "v-a1"}, {"app", "rud-ev"}, {"modules", "VMod"}, {"name", "View"}});
  Browser ann = Login("ann");
  const std::set<std::string> before = DownloadFiles();
  for (const char* route : {"getuserloginactivityreferences", "exportxlsuserloginactivity", "exportxlsuserloginactivitylog",
                            "getappusagedetails", "getappusagedetailsxls"}) {
    Answer a = Post(ann, std::string("/rud-ev/acl/") + route, R"({"Id":"x"})");
    ASSERT_TRUE(a.json.IsMap()) << route << ": " << a.body;
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << route;
    EXPECT_EQ(a.json.AsM().GetString("Message"), "Access denied") << route;
    EXPECT_EQ(a.body.find("VMod"), std::string::npos) << route;
  }
  // The three workbook routes must refuse before they create a file, not after.
  EXPECT_EQ(DownloadFiles(), before);
}

// Every grid and workbook route of the access reports: a body that is no JSON object of the grid's
// kinds is refused before anything is read, and a request without paging gets the first page.
TEST_F(AclUsageDetails, EveryGridRouteRefusesWhatItCannotReadAndAnswersPages) {
  Browser admin = Login("ada");
  // Well-formed JSON with 200,000 arrays inside one another. A reader that calls itself for each
  // level without a limit would run out of stack, so the refusal has to come from a limit on
  // depth.
  const std::string deep = std::string(200000, '[') + std::string(200000, ']');
  struct Junk {
    std::string body;
    const char* message;  // a part of the refusal
    bool typed = false;   // a grid key of the wrong kind
  };
  // The refusals come in three groups: bodies that are no object, which includes the deep one,
  // known keys with a value of the wrong kind, and keys beginning with "$". The last entry hides
  // its key inside a filter list, so looking at the outermost keys is not enough.
  const std::vector<Junk> junk = {
      {"{", "no JSON object"},
      {"[]", "no JSON object"},
      {"7", "no JSON object"},
      {"{not json", "no JSON object"},
      {"{\"a\":" + deep + "}", "no JSON object"},
      {R"({"Take":"all"})", "\"Take\" must be a number", true},
      {R"({"Filter":[]})", "\"Filter\" must be an object", true},
      {R"({"Sort":{"Field":"userid"}})", "\"Sort\" must be a list of objects", true},
      {R"({"LoginID":"v-ana"})", "\"LoginID\" must be a list", true},
      {R"({"StartDate":20170301})", "\"StartDate\" must be a text", true},
      {R"({"$where":"1"})", "\"$where\" is not allowed"},
      {R"({"Filter":{"Logic":"and","Filters":[{"$or":[]}]}})", "is not allowed"},
  };
  // Eight routes with twelve bodies each, less the five typed ones that the session log workbook
  // skips, make 91 requests.
  for (const char* route : {"getappusagedetails", "getuserloginactivitylist", "getuserloginactivitylist2",
                            "getuserloginactivitylist2old", "getdetaillogbasedonsession", "getappusagedetailsxls",
                            "exportxlsuserloginactivity", "exportxlsuserloginactivitylog"}) {
    SCOPED_TRACE(route);
    for (const Junk& j : junk) {
      // The session log workbook's body is its header block too, whose LoginId is a text.
      if (j.typed && std::string(route) == "exportxlsuserloginactivitylog") continue;
      // Bodies are cut in the messages below, since the deep one is over 400,000 characters long.
      Answer a = Post(admin, std::string("/rud-ev/acl/") + route, j.body);
      ASSERT_TRUE(a.json.IsMap()) << j.body.substr(0, 80) << ": " << a.body.substr(0, 300);
      EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << j.body.substr(0, 80) << ": " << a.body.substr(0, 300);
      // The session log keeps its own words for a body that is no JSON text.
      const std::string message = a.json.AsM().GetString("Message");
      EXPECT_TRUE(message.find(j.message) != std::string::npos || message.rfind("Payload Decode Error: ", 0) == 0)
          << j.body.substr(0, 80) << ": " << message;
    }
  }
  // No page size: the first page; a larger one than the cap: the cap.
  const int64_t stored = static_cast<int64_t>(AclRows("acl_log").size());
  // `stored` was counted before these records, so the totals below must be exactly 20 higher. A
  // full page of the default size also needs at least that many stored records, to which these
  // twenty add.
  for (int i = 0; i < 20; ++i) Row("v-p" + std::to_string(i), "v-pat", Time::Date(2016, 1, 1), Time::Date(2016, 1, 2), "", "", "v-s9");
  for (const char* route : {"getappusagedetails", "getdetaillogbasedonsession"}) {
    SCOPED_TRACE(route);
    // A page size of zero or below counts as none given, and a negative "Skip" starts at the first
    // row; all three bodies must give the same page and total.
    for (const char* body : {"{}", R"({"Take":0})", R"({"Take":-5,"Skip":-3})"}) {
      Answer a = Post(admin, std::string("/rud-ev/acl/") + route, body);
      ASSERT_TRUE(a.json.IsMap()) << body << ": " << a.body.substr(0, 300);
      const M env = a.json.AsM();
      ASSERT_FALSE(env.Get("IsError").Bool()) << body << ": " << a.body.substr(0, 300);
      // The two routes wrap their page differently: one has the rows and the count in a map inside
      // "Data", the other directly in the envelope.
      const M grid = env.Get("Data").IsMap() ? env.Get("Data").AsM() : env;
      EXPECT_EQ(static_cast<int64_t>(grid.Get("Data").Items().size()), appshared::reports::kDefaultGridTake) << body;
      EXPECT_EQ(grid.GetInt("Total"), stored + 20) << body;
    }
  }
}

TEST_F(AclUsageDetails, LargeRequestsLeaveTheMemoryWhereItWas) {
  Browser admin = Login("ada");
  // A large audit log: the requests that once answered it whole, nine at once.
  const std::string filler(2048, 'x');
  // 3,000 records with a text of 2,048 characters are about 6 MB, and nine requests that each
  // loaded them all would hold some 55 MB in these texts alone, before any copy made for the
  // answer. The "v-big-" ids let the fixture's cleanup remove them.
  for (int i = 0; i < 3000; ++i)
    InsertAcl("acl_log", M{{"_id", "v-big-" + std::to_string(i)}, {"userid", "v-ana"}, {"module", "Big"},
                           {"do", "Fill"}, {"newvalue", filler}, {"group", "RB_V1"}});
  // Measured after the records are stored, so that the embedded store's own growth does not count
  // as the requests' use.
  const int64_t before = process_memory::ResidentBytes();
  const std::string deep = "{\"a\":" + std::string(200000, '[') + std::string(200000, ']') + "}";
  const std::vector<std::string> bodies = {"{", "[]", "{}", R"({"Take":"x"})", R"({"$where":1})", deep,
                                           R"({"Take":100000000})", R"({"Take":0})", R"({"Take":5000})"};
  std::vector<std::thread> callers;
  // Sized before the threads start: each writes to its own element, and the vector must not grow
  // while they run.
  std::vector<int> status(bodies.size(), 0);
  for (size_t i = 0; i < bodies.size(); ++i)
    callers.emplace_back([&, i] {
      // Each thread works on its own copy of the signed-in browser, so they share the session but
      // not one object. The index is captured by value, as the loop moves on while the thread
      // runs.
      Browser own = admin;
      status[i] = Post(own, "/rud-ev/acl/getappusagedetails", bodies[i]).status;
    });
  // The join has to come before the statuses are read and before memory is measured, because until
  // then requests may still be running.
  for (auto& t : callers) t.join();
  // Refused bodies are answered with 200 as well: a refusal is told by "IsError" in the envelope
  // and not by the HTTP status.
  for (int s : status) EXPECT_EQ(s, 200);
  const int64_t after = process_memory::ResidentBytes();
  // The limit is 64 MiB, or 67,108,864 bytes. It leaves room for what the process ordinarily keeps
  // after nine requests at once and is no exact measure of their use.
  EXPECT_LT(after - before, int64_t{64} << 20) << "before " << before << ", after " << after;
}

}  // namespace
}  // namespace rudev_controllers_test
