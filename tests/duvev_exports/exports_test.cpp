// The role and user workbook exports over HTTP; every workbook is read back by the project's reader and
// by openpyxl (workbook_check.h).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "duvev_controllers/fixture.h"
#include "toolkit/object_id.h"
#include "apps/duv-ev/controllers/base/report_names.h"
#include "toolkit/time.h"
#include "workbook_check.h"

namespace duvev_exports_test {
namespace {

using duvev_controllers_test::Answer;
using duvev_controllers_test::kAppA;
using duvev_controllers_test::kAppB;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

// Starts from all seven rights set to false and turns on the named ones, so every stored scope
// spells out each right. Flags({"read"}) gives read true and the six others false; Flags({}) gives
// a scope that grants nothing.
M Flags(std::initializer_list<const char*> on) {
  M m{{"create", false}, {"read", false}, {"update", false}, {"delete", false},
      {"owned", false},  {"curtain", false}, {"upload", false}};
  for (const char* f : on) m.Set(f, true);
  return m;
}

// The rows a test inserts are found again in TearDown by their markers, not by a list kept here. A
// new test must therefore name its data the same way: logins and log user ids starting with
// "t26_", role ids containing "T26", access ids starting with "t26-".
class Exports : public duvev_controllers_test::ServerTest {
 protected:
  void SetUp() override {
    // Must come before the loop, because directory_iterator throws when the folder does not exist.
    // The folder is emptied because several tests count its files or take the one report they find
    // in it.
    std::filesystem::create_directories(base_->DownloadPath);
    for (const auto& e : std::filesystem::directory_iterator(base_->DownloadPath)) std::filesystem::remove_all(e.path());
  }
  void TearDown() override {
    Remove(acl_, "acl_users", dalven::Startwith("loginid", "t26_"));
    // Matched with Contains, unlike the other tables, because the marker stands behind a prefix in
    // a role id, as in "SS_T26SS_X".
    Remove(acl_, "acl_groups", dalven::Contains("_id", "T26"));
    Remove(acl_, "acl_accessibility", dalven::Startwith("_id", "t26-"));
    Remove(acl_, "acl_log", dalven::Startwith("userid", "t26_"));
    // The null filter empties the whole table. RoleReportGrid expects exactly one sheet for each
    // application it added, so none may stay behind for the next test.
    Remove(app_, "ss_application", nullptr);
  }
  // Deletes the rows that match the filter; with a null filter no Where is set and the table is
  // cleared.
  static void Remove(const dalven::ConnectionPtr& conn, const std::string& table, const dalven::FilterPtr& where) {
    auto q = conn->NewQuery()->From(table);
    if (where) q->Where(where);
    q->Delete()->Exec(M());
    q->Close();
  }
  static void Role(const std::string& id, const std::string& title, bool admin = false, bool owner = false) {
    InsertAcl("acl_groups", M{{"_id", id}, {"id", id}, {"title", title}, {"ispartofadmin", admin},
                              {"ispartofinitiativeowner", owner}});
  }
  // The segment and productassignment scopes are fixed for every row: read and create, and read.
  // No report is expected to show them, so a right that turned up from either would break the
  // exact comparisons in the tests.
  static void Rights(const std::string& id, const std::string& role, const std::string& access, const M& global,
                     const M& region, const M& country, bool landing = false, const std::string& title = "Menu") {
    InsertAcl("acl_accessibility",
              M{{"_id", id}, {"roleid", role}, {"accessid", access}, {"title", title}, {"islandingpage", landing},
                {"global", Value(global)}, {"region", Value(region)}, {"country", Value(country)},
                {"segment", Value(Flags({"read", "create"}))}, {"productassignment", Value(Flags({"read"}))}});
  }
  static void App(const std::string& hex, const std::string& name) {
    toolkit::ObjectId id;
    // ASSERT_TRUE leaves App, not the calling test: with a malformed id nothing is inserted and
    // the test runs on without that application.
    ASSERT_TRUE(toolkit::ObjectId::FromHex(hex, &id));
    auto q = app_->NewQuery()->From("ss_application")->Insert();
    q->Exec(M{{"data", Value(M{{"_id", Value(id)}, {"name", name}})}});
    q->Close();
  }
  static void User(const std::string& id, const std::string& login, const std::vector<std::string>& groups,
                   M extra = M()) {
    M doc{{"_id", id}, {"id", id}, {"loginid", login}, {"password", "x"}, {"enable", true}, {"logintype", 0},
          {"groups", Value(List(groups.begin(), groups.end()))}};
    // Applied after the defaults, so that a test can replace them, for example logintype 0 by 1 or
    // enable true by false, as well as add fields such as region.
    for (const auto& e : extra.Entries()) doc.Set(e.key, e.value);
    InsertAcl("acl_users", doc);
  }
  // The answer's file name, checked to lie in the download folder with the permissions 0640.
  static std::string FileOf(const Answer& a) {
    M env = a.json.AsM();
    // The checks here are EXPECT and not ASSERT because the fatal form can only be used in
    // functions that return void. After a failure the path is still returned, and the caller goes
    // on with it.
    EXPECT_FALSE(env.Get("IsError").Bool()) << a.body;
    std::string name = env.GetString("Data");
    std::string path = base_->DownloadPath + "/" + name;
    // Zeroed, so that after a failed stat the permission check compares 0 with 0640 and fails as
    // well, instead of reading an undefined value.
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    // The mask drops the file type bits, which st_mode holds along with the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0640u) << path;
    return path;
  }
  static std::string KeyOf(const std::string& app) {
    std::string link = base_->EncodeURL(app, "/acl/default");
    // Takes everything behind "key=" up to the end of the link, so the key has to be its last
    // parameter.
    return link.substr(link.find("key=") + 4);
  }
  static size_t FilesInDownload() {
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(base_->DownloadPath))
      if (e.path().filename().string().front() != '.') ++n;  // the owner records are no reports
    return n;
  }
  // The sheet's row whose column-A cell is the text; 0 when none.
  static int RowOf(const SeenSheet& s, const std::string& col, const std::string& text) {
    // Rows count from 1 as in cell names, while rowSizes counts from 0, so row r has its size at
    // rowSizes[r - 1]. The first match wins: for a role that spans several rows this is its top
    // row, and RoleReportGrid reaches the next one with two + 1.
    for (int r = 1; r <= static_cast<int>(s.rowSizes.size()); ++r)
      if (s.At(col + std::to_string(r)) == text) return r;
    // No sheet row is numbered 0, so a caller's check that the row lies below the headers also
    // catches a text that was not found.
    return 0;
  }
};

const std::string kA = "SS_APP_" + kAppA + "_";

TEST_F(Exports, RoleMetricsPermissions) {
  REQUIRE_OPENPYXL();
  Role(kA + "T26EMPTY", "Empty");
  // All three reported scopes are empty, while Rights still stores its fixed segment rights. The
  // role must appear in the report with an empty permissions cell.
  Rights("t26-1", kA + "T26EMPTY", kA + "MENU1", Flags({}), Flags({}), Flags({}));  // only segment rights
  Role(kA + "T26TWO", "Two");
  Rights("t26-2", kA + "T26TWO", kA + "MENU1", Flags({"read"}), Flags({"read"}), Flags({"create"}));
  Rights("t26-3", kA + "T26TWO", kA + "MENU2", Flags({"delete", "upload"}), Flags({}), Flags({"delete"}));
  // The id holds "SS_" twice. With both removed it reads "T26X", which is looked up below;
  // removing just the leading one would leave "T26SS_X" and the lookup would give 0.
  Role("SS_T26SS_X", "Global role");
  auto b = Login("vera");
  std::string path = FileOf(Post(b, "/duv-ev/acl/exportxlsrolemanagemet", "{}"));
  EXPECT_NE(path.find("Role Metrics Report "), std::string::npos);
  auto sheets = ReadWorkbook(path);
  ASSERT_EQ(sheets.size(), 1u);
  const SeenSheet& s = sheets[0];
  EXPECT_EQ(s.name, "Sheet1");
  EXPECT_EQ(s.At("A1"), "Application:PXQ SS");
  EXPECT_EQ(s.At("B1"), " ");
  EXPECT_EQ(s.At("C1").rfind("Run Date: ", 0), 0u);
  // The date changes from day to day, so just its length is checked: 10 characters of label and 10
  // of date make 20.
  EXPECT_EQ(s.At("C1").size(), std::string("Run Date: 01/01/2026").size());
  EXPECT_EQ(s.At("E1"), "User: vera");
  EXPECT_TRUE(s.bold.at("A1"));
  EXPECT_EQ(s.At("A2"), "Role");
  EXPECT_EQ(s.At("C2"), "Permissions");
  EXPECT_FALSE(s.bold.at("A2"));

  const std::string a = "APP_" + kAppA + "_";
  int empty = RowOf(s, "A", a + "T26EMPTY"), two = RowOf(s, "A", a + "T26TWO"), global = RowOf(s, "A", "T26X");
  // Rows 1 and 2 hold the title and the column names, so a role's row starts at 3 at the earliest.
  ASSERT_GT(empty, 2);
  ASSERT_GT(two, 2);
  EXPECT_GT(global, 2);  // "SS_" removed wherever it stands
  EXPECT_EQ(s.At("C" + std::to_string(empty)), "");
  EXPECT_EQ(s.At("B" + std::to_string(two)), "");
  // Each access row gives one line, and each right lists the scopes that grant it, in the order G,
  // R, C. For MENU1, read is set in global and region and create in country, which gives
  // "Create(C), Read(G,R)": the rights follow their own order, not that of the scopes. The menu
  // ids keep their "SS_", while the role ids in column A lose it.
  EXPECT_EQ(s.At("C" + std::to_string(two)),
            kA + "MENU1 : Create(C), Read(G,R)\n" + kA + "MENU2 : Delete(G,C), Upload(G)\n");
  EXPECT_TRUE(s.wrap.at("C" + std::to_string(two)));
  EXPECT_FALSE(s.bold.at("C" + std::to_string(two)));
}

TEST_F(Exports, RoleReportGrid) {
  REQUIRE_OPENPYXL();
  App(kAppA, "Alpha");
  App(kAppB, "Beta");
  Role(kA + "T26ONE", "One role", true, false);
  // Each scope gets different rights, so a mark written into the wrong block or column shows up:
  // read for global, update for region, create and upload for country.
  Rights("t26-1", kA + "T26ONE", kA + "MENU1", Flags({"read"}), Flags({"update"}), Flags({"create", "upload"}), true,
         "-- Landing -- Home");
  Role(kA + "T26TWO", "Second role with a long title", false, true);
  Rights("t26-2", kA + "T26TWO", kA + "MENU1", Flags({"create"}), Flags({}), Flags({}), false, "Short");
  Rights("t26-3", kA + "T26TWO", kA + "MENU2", Flags({}), Flags({"delete"}), Flags({}), false, "A much longer access title");
  // This access row names a role that has no document in acl_groups. It must add no row to the
  // Alpha sheet, which the row count of 5 below confirms.
  Rights("t26-4", kA + "T26NOGROUP", kA + "MENU1", Flags({"read"}), Flags({}), Flags({}));
  auto b = Login("vera");
  Answer all = Post(b, "/duv-ev/acl/exportrolereport", "");
  EXPECT_EQ(all.json.AsM().GetString("Status"), "OK") << all.body;
  EXPECT_EQ(all.json.AsM().GetString("Data"), "Success");
  // This route answers "Success" and no file name, so the report is found by listing the folder.
  // That works because SetUp emptied it and one export has run since.
  std::string path;
  for (const auto& e : std::filesystem::directory_iterator(base_->DownloadPath))
    if (e.path().filename().string().front() != '.') path = e.path().string();
  ASSERT_NE(path.find("Report_Role_"), std::string::npos) << path;
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  auto sheets = ReadWorkbook(path);
  ASSERT_EQ(sheets.size(), 2u);
  EXPECT_EQ(sheets[0].name, "Alpha");
  EXPECT_EQ(sheets[1].name, "Beta");

  const SeenSheet& beta = sheets[1];  // no roles: the two header rows only
  EXPECT_EQ(beta.rowSizes.size(), 2u);
  EXPECT_EQ(beta.At("A1"), "Role ID");
  EXPECT_EQ(beta.At("G1"), "Global");
  EXPECT_EQ(beta.At("U2"), "Create");
  EXPECT_EQ(beta.At("AA2"), "Upload");
  // The six columns A to F are merged down over both header rows. Each scope is merged across its
  // seven rights: G to M, N to T and U to AA. A right's column is the block's first column plus
  // its position, so Create of the third block is U and Upload, six further on, is AA.
  EXPECT_EQ(beta.merges, (std::set<std::string>{"A1:A2", "B1:B2", "C1:C2", "D1:D2", "E1:E2", "F1:F2", "G1:M1",
                                                "N1:T1", "U1:AA1"}));
  EXPECT_TRUE(beta.bold.at("A1"));
  EXPECT_EQ(beta.align.at("A1"), "left/center");
  EXPECT_EQ(beta.align.at("G1"), "center/center");
  EXPECT_TRUE(beta.bold.at("G1"));
  // The maps may have no entry for a cell without style, so a missing entry counts as not bold
  // here, and as no alignment in the next check.
  EXPECT_FALSE(beta.bold.count("G2") && beta.bold.at("G2"));  // the right names carry no style
  EXPECT_EQ(beta.align.count("G2") ? beta.align.at("G2") : "/", "/");

  const SeenSheet& s = sheets[0];
  ASSERT_EQ(s.rowSizes.size(), 5u);  // two headers, one row of ONE, two of TWO; no row without a group
  // The two roles may come in either order, so each row is looked up instead of being assumed.
  int one = RowOf(s, "A", "T26ONE"), two = RowOf(s, "A", "T26TWO");
  ASSERT_GT(one, 2);
  ASSERT_GT(two, 2);
  std::string r1 = std::to_string(one);
  EXPECT_EQ(s.At("B" + r1), "One role");
  // The title of the access row marked as landing page, with each "-- " taken out: "-- Landing --
  // Home" becomes "Landing Home". Column F shows the same title unchanged.
  EXPECT_EQ(s.At("C" + r1), "Landing Home");
  // D follows ispartofinitiativeowner and E follows ispartofadmin. This role was stored with admin
  // true and owner false, hence "No" and then "Yes"; T26TWO has them the other way round.
  EXPECT_EQ(s.At("D" + r1), "No");
  EXPECT_EQ(s.At("E" + r1), "Yes");
  EXPECT_EQ(s.At("F" + r1), "-- Landing -- Home");  // the access title as stored
  EXPECT_EQ(s.At("H" + r1), "V");   // Global Read
  EXPECT_EQ(s.At("G" + r1), "");    // Global Create
  // The region block starts at N, and Update is its third right, so the mark stands two columns
  // further, in P.
  EXPECT_EQ(s.At("P" + r1), "V");   // Region Update
  EXPECT_EQ(s.At("U" + r1), "V");   // Country Create
  EXPECT_EQ(s.At("AA" + r1), "V");  // Country Upload
  for (const char* c : {"A", "B", "C", "D", "E"}) EXPECT_EQ(s.align.at(c + r1), "left/top") << c;
  EXPECT_EQ(s.align.at("H" + r1), "center/top");
  std::string t1 = std::to_string(two), t2 = std::to_string(two + 1);
  // Neither access row of this role is marked as landing page, so the placeholder text stands in
  // for the title.
  EXPECT_EQ(s.At("C" + t1), "Not Yet Set");
  EXPECT_EQ(s.At("D" + t1), "Yes");
  EXPECT_EQ(s.At("F" + t2), "A much longer access title");
  // The role's own columns A to E are merged over its access rows, here two; from F on, each
  // access row keeps its own cells.
  for (const char* c : {"A", "B", "C", "D", "E"}) EXPECT_TRUE(s.merges.count(c + t1 + ":" + c + t2)) << c;
  EXPECT_EQ(s.merges.count("A" + r1 + ":A" + r1), 0u);  // one row: nothing to merge
  // Widths: by the longest texts, C at least the length of "Not Yet Set", D 20.
  EXPECT_NEAR(s.Width("A"), 6, 1);
  // "Second role with a long title" has 29 characters. In the same way C follows "Landing Home"
  // with 12, and F follows "A much longer access title" with 26.
  EXPECT_NEAR(s.Width("B"), 29, 1);
  EXPECT_NEAR(s.Width("C"), 12, 1);
  EXPECT_GE(s.Width("C"), 11);
  EXPECT_NEAR(s.Width("D"), 20, 1);
  EXPECT_NEAR(s.Width("F"), 26, 1);

  // One application by its id; a digit-only id exports all; a malformed one writes nothing.
  std::filesystem::remove(path);
  Answer one1 = Post(b, "/duv-ev/acl/exportrolereport?AppID=" + kAppB, "");
  EXPECT_EQ(one1.json.AsM().GetString("Data"), "Success") << one1.body;
  // The old path is still right after the removal, since the new export writes the same file name
  // again.
  auto single = ReadWorkbook(path);
  ASSERT_EQ(single.size(), 1u);
  EXPECT_EQ(single[0].name, "Beta");
  Answer digits = Post(b, "/duv-ev/acl/exportrolereport?AppID=12345", "");
  EXPECT_EQ(digits.json.AsM().GetString("Data"), "Success");
  // The single-sheet file was not removed before this export, so two sheets at the same path show
  // that this report replaces its predecessor. The other exports give each run a new name.
  EXPECT_EQ(ReadWorkbook(path).size(), 2u);
  // Removed first, so that the count of 0 below proves that the malformed id wrote no file.
  std::filesystem::remove(path);
  Answer bad = Post(b, "/duv-ev/acl/exportrolereport?AppID=zz", "");
  EXPECT_TRUE(bad.json.IsAbsent() || bad.json.IsNil()) << bad.body;
  EXPECT_EQ(FilesInDownload(), 0u);
}

// Both applications carry the same name, which is too long for a sheet and holds characters that
// Excel does not allow there. Sheet names must also differ within a workbook.
TEST_F(Exports, RoleReportSheetNames) {
  REQUIRE_OPENPYXL();
  App(kAppA, "Sales: EMEA/Asia [2026] and a name longer than the limit");
  App(kAppB, "Sales: EMEA/Asia [2026] and a name longer than the limit");
  auto b = Login("vera");
  EXPECT_EQ(Post(b, "/duv-ev/acl/exportrolereport", "").json.AsM().GetString("Data"), "Success");
  std::string path;
  for (const auto& e : std::filesystem::directory_iterator(base_->DownloadPath))
    if (e.path().filename().string().front() != '.') path = e.path().string();
  auto sheets = ReadWorkbook(path);
  ASSERT_EQ(sheets.size(), 2u);
  // The colon, the slash and the brackets each become "_", and the result is cut to 31 characters,
  // the longest name Excel accepts.
  EXPECT_EQ(sheets[0].name, "Sales_ EMEA_Asia _2026_ and a n");
  // The number has to fit within the limit too: the name is cut to 27 characters and " (2)" adds
  // 4, which makes 31 again.
  EXPECT_EQ(sheets[1].name, "Sales_ EMEA_Asia _2026_ and (2)");
}

TEST_F(Exports, UserMetrics) {
  REQUIRE_OPENPYXL();
  User("t26-1", "t26_never", {"SS_ADMIN", kA + "VIEW"});
  User("t26-2", "t26_often", {kA + "EDIT"});
  User("t26-3", "t26_odd", {kA + "EDIT"});
  // The user's sole group is RB_ONLY. The report must leave this user out, which is checked below
  // by a row number of 0.
  User("t26-4", "t26_retail", {"RB_ONLY"});
  InsertAcl("acl_log", M{{"_id", "t26-l1"}, {"userid", "t26_often"}, {"logintime", Value(toolkit::Time::Date(2026, 3, 4, 10))}});
  // The latest login is stored between two earlier ones, so taking simply the first or the last
  // log row would give a wrong date.
  InsertAcl("acl_log", M{{"_id", "t26-l2"}, {"userid", "t26_often"}, {"logintime", Value(toolkit::Time::Date(2026, 11, 25, 23))}});
  InsertAcl("acl_log", M{{"_id", "t26-l3"}, {"userid", "t26_often"}, {"logintime", Value(toolkit::Time::Date(2025, 12, 31))}});
  // A log row whose time is a text. The user counts as having logged in, but at the zero time,
  // which the report prints as 01/01/0001.
  InsertAcl("acl_log", M{{"_id", "t26-l4"}, {"userid", "t26_odd"}, {"logintime", "not a time"}});
  auto b = Login("vera");
  std::string path = FileOf(Post(b, "/duv-ev/acl/exportxlsusermanagement", "{}"));
  EXPECT_NE(path.find("User Metrics Report "), std::string::npos);
  auto sheets = ReadWorkbook(path);
  ASSERT_EQ(sheets.size(), 1u);
  const SeenSheet& s = sheets[0];
  EXPECT_EQ(s.At("A1"), "Appilcation : PXQ CB");
  EXPECT_EQ(s.At("C1").rfind("Run Date : ", 0), 0u);
  EXPECT_EQ(s.At("E1"), "User : vera");
  EXPECT_EQ(s.rowSizes[1], 1);
  EXPECT_EQ(s.At("F3"), "Last Loggged In");
  EXPECT_TRUE(s.bold.at("F3"));
  int never = RowOf(s, "B", "t26_never"), often = RowOf(s, "B", "t26_often"), odd = RowOf(s, "B", "t26_odd");
  ASSERT_GT(never, 3);
  ASSERT_GT(often, 3);
  ASSERT_GT(odd, 3);
  EXPECT_EQ(RowOf(s, "B", "t26_retail"), 0);
  // A user without any log row gets five cells: the row ends at E, and there is no cell for the
  // last login at all. This differs from t26_odd, whose cell is filled with the zero date.
  EXPECT_EQ(s.rowSizes[never - 1], 5);
  EXPECT_EQ(s.At("A" + std::to_string(never)), "t26-1");
  EXPECT_EQ(s.At("C" + std::to_string(never)), "t26-1");
  // The groups are joined with commas in their stored order, each without its "SS_".
  EXPECT_EQ(s.At("D" + std::to_string(never)), "ADMIN,APP_" + kAppA + "_VIEW");
  EXPECT_FALSE(s.bold.at("A" + std::to_string(never)));
  for (int r : {never, often, odd}) EXPECT_EQ(s.At("E" + std::to_string(r)), "");
  EXPECT_EQ(s.At("F" + std::to_string(often)), "11/25/2026");
  EXPECT_EQ(s.At("F" + std::to_string(odd)), "01/01/0001");
}

TEST_F(Exports, UsersReport) {
  REQUIRE_OPENPYXL();
  Role(kA + "T26VIEW", "Viewer");
  Role(kA + "T26EDIT", "Editor");
  // The report has one row for each of a user's groups. T26NODOC has no role document, so the
  // third row is expected with an empty role title.
  User("t26-1", "t26_three", {kA + "T26VIEW", kA + "T26EDIT", kA + "T26NODOC"},
       M{{"firstname", "Tri"}, {"lastname", "Ple"}, {"logintype", 1}, {"region", "ASIA"}, {"country", "Japan"}});
  // This user has no region and an empty country, the next one an empty region and no country. In
  // both cases both columns must read GLOBAL.
  User("t26-2", "t26_noregion", {kA + "T26VIEW"}, M{{"country", ""}, {"enable", false}});
  User("t26-3", "t26_nocountry", {kA + "T26VIEW"}, M{{"region", ""}});
  auto b = Login("vera");
  std::string path = FileOf(Post(b, "/duv-ev/acl/getdataxls", M{{"Key", KeyOf(kAppA)}}.ToBytes("json")));
  EXPECT_NE(path.find("User Management Users Report "), std::string::npos);
  auto sheets = ReadWorkbook(path);
  ASSERT_EQ(sheets.size(), 1u);
  const SeenSheet& s = sheets[0];
  std::vector<std::string> titles;
  for (const char* c : {"A", "B", "C", "D", "E", "F", "G", "H"}) titles.push_back(s.At(std::string(c) + "1"));
  EXPECT_EQ(titles, (std::vector<std::string>{"Login Type", "Login ID", "First Name", "Last Name", "Roles", "Region",
                                              "Country", "Status"}));
  EXPECT_NEAR(s.Width("A"), 15, 1);
  EXPECT_NEAR(s.Width("B"), 25, 1);
  EXPECT_NEAR(s.Width("E"), 25, 1);
  EXPECT_NEAR(s.Width("H"), 15, 1);
  EXPECT_FALSE(s.bold.at("A1"));
  // A multiset, because the order of the rows is left open while their number matters: a plain set
  // would hide a role that was written twice.
  std::multiset<std::string> roles;
  for (int r = 2; r <= static_cast<int>(s.rowSizes.size()); ++r) {
    std::string n = std::to_string(r);
    if (s.At("B" + n) == "t26_three") {
      roles.insert(s.At("E" + n));
      EXPECT_EQ(s.At("A" + n), "LDAP");
      EXPECT_EQ(s.At("C" + n), "Tri");
      EXPECT_EQ(s.At("F" + n), "ASIA");
      EXPECT_EQ(s.At("G" + n), "Japan");
      EXPECT_EQ(s.At("H" + n), "ENABLED");
    }
    if (s.At("B" + n) == "t26_noregion") {
      EXPECT_EQ(s.At("A" + n), "BASIC");
      EXPECT_EQ(s.At("F" + n), "GLOBAL");
      EXPECT_EQ(s.At("G" + n), "GLOBAL");
      EXPECT_EQ(s.At("H" + n), "DISABLED");
    }
    if (s.At("B" + n) == "t26_nocountry") {
      EXPECT_EQ(s.At("F" + n), "GLOBAL");
      EXPECT_EQ(s.At("G" + n), "GLOBAL");
    }
  }
  EXPECT_EQ(roles, (std::multiset<std::string>{"Viewer", "Editor", ""}));

  std::string without = FileOf(Post(b, "/duv-ev/acl/getdataxls", M{{"Key", KeyOf(kAppA)}, {"Region", false}}.ToBytes("json")));
  auto noRegion = ReadWorkbook(without);
  std::vector<std::string> seven;
  // Eight cells are read although seven titles are expected. Without Region, Country and Status
  // move one column to the left, and the empty text in H shows that nothing follows them.
  for (const char* c : {"A", "B", "C", "D", "E", "F", "G", "H"}) seven.push_back(noRegion[0].At(std::string(c) + "1"));
  EXPECT_EQ(seven, (std::vector<std::string>{"Login Type", "Login ID", "First Name", "Last Name", "Roles", "Country",
                                             "Status", ""}));
  // A value of the wrong type ends the request under the guard, writing nothing.
  size_t before = FilesInDownload();
  // Region has to be a boolean here; the text "no" is not taken as false.
  Answer wrong = Post(b, "/duv-ev/acl/getdataxls", M{{"Region", "no"}}.ToBytes("json"));
  EXPECT_TRUE(wrong.json.IsAbsent() || wrong.json.IsNil()) << wrong.body;
  EXPECT_EQ(FilesInDownload(), before);
}

TEST_F(Exports, SameSecondGivesTwoFilesAndFailuresLeaveNone) {
  User("t26-1", "t26_u", {kA + "VIEW"});
  App(kAppA, "Alpha");
  auto b = Login("vera");
  std::set<std::string> names;
  // FileOf checks that each named file exists while the set collects the paths, so three entries
  // mean three separate files.
  for (int i = 0; i < 3; ++i) names.insert(FileOf(Post(b, "/duv-ev/acl/getdataxls", "{}")));
  EXPECT_EQ(names.size(), 3u);  // within one second or not, each answer names its own file
  EXPECT_EQ(FilesInDownload(), 3u);

  const std::string saved = base_->DownloadPath;
  // A regular file stands where the path needs a folder. Nothing can be created below it, whatever
  // rights the test process has, whereas a folder without write permission would not stop root.
  const std::string blocker = saved + "/not-a-folder";
  { std::FILE* f = std::fopen(blocker.c_str(), "w"); std::fclose(f); }
  // The fixture's tests share base_, so the path has to be put back. The checks up to that point
  // are EXPECT, because a failing ASSERT would leave the test early with the wrong path still set.
  base_->DownloadPath = blocker + "/reports";
  for (const char* route : {"getdataxls", "exportxlsusermanagement", "exportxlsrolemanagemet"}) {
    Answer a = Post(b, std::string("/duv-ev/acl/") + route, "{}");
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << route << " " << a.body;
  }
  // The role report tells its result in Status, not in IsError as the three other routes do.
  Answer r = Post(b, "/duv-ev/acl/exportrolereport", "");
  EXPECT_NE(r.json.AsM().GetString("Status"), "OK") << r.body;
  base_->DownloadPath = saved;
  EXPECT_EQ(FilesInDownload(), 4u);  // the three reports and the blocker
}

TEST_F(Exports, AnExportNeverReplacesAFileOfTheSameSecond) {
  User("t26-1", "t26_u", {kA + "VIEW"});
  auto b = Login("vera");
  // Every name of the seconds around now is taken already, as by another user's export.
  std::set<std::string> taken;
  const toolkit::Time now = toolkit::Time::Now().Local();
  // Eleven seconds with three titles each give 33 taken names. The range starts two seconds back
  // and reaches eight seconds ahead, so the four requests below have to be done within that time
  // to meet a taken name.
  for (int s = -2; s <= 8; ++s) {
    for (const char* title : {"User Management Users Report", "User Metrics Report", "Role Metrics Report"}) {
      // Built by the controllers' own naming function from local time, so that the names collide
      // exactly with those the exports would choose first.
      std::string name =
          duvev::controllers::StampedReportName(title, now.Add(toolkit::Duration{s * toolkit::Duration::Second}));
      std::FILE* f = std::fopen((base_->DownloadPath + "/" + name).c_str(), "w");
      ASSERT_NE(f, nullptr);
      std::fputs("another user's report", f);
      std::fclose(f);
      taken.insert(name);
    }
  }
  std::set<std::string> answered;
  // The first route is called twice on purpose. If both calls fall into one second, " (2)" is
  // already used by the first answer and the second gets " (3)"; otherwise both get " (2)" under
  // different times. The name check below therefore accepts either number.
  for (const char* route : {"getdataxls", "getdataxls", "exportxlsusermanagement", "exportxlsrolemanagemet"}) {
    std::string path = FileOf(Post(b, std::string("/duv-ev/acl/") + route, "{}"));
    std::string name = path.substr(base_->DownloadPath.size() + 1);
    EXPECT_FALSE(taken.count(name)) << route << " answered a name that was taken: " << name;
    EXPECT_TRUE(name.find(" (2).xlsx") != std::string::npos || name.find(" (3).xlsx") != std::string::npos) << name;
    answered.insert(name);
  }
  EXPECT_EQ(answered.size(), 4u);
  // A new name in the answer is not enough: the files that were there first must also still hold
  // their text, which opening them for writing would have cut off.
  for (const auto& name : taken) {
    std::FILE* f = std::fopen((base_->DownloadPath + "/" + name).c_str(), "r");
    ASSERT_NE(f, nullptr) << name;
    char buf[64] = {0};
    size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    // The text is built from the number of bytes read, so content with zero bytes in it, such as a
    // workbook, is compared too and not cut at the first zero.
    EXPECT_EQ(std::string(buf, n), "another user's report") << name;
  }
}

// The same requests as above, sent by a user without the rights. The three workbook routes refuse
// with a message and take the key in the body; the role report refuses with the status NOK and
// takes it in the address. The last check shows that no refused request left a file.
TEST_F(Exports, RightsGate) {
  auto b = Login("ann");
  for (const char* route : {"getdataxls", "exportxlsusermanagement", "exportxlsrolemanagemet"}) {
    Answer a = Post(b, std::string("/duv-ev/acl/") + route, M{{"Key", KeyOf(kAppA)}}.ToBytes("json"));
    EXPECT_EQ(a.json.AsM().GetString("Message"), "Access denied") << route;
  }
  Answer r = Post(b, "/duv-ev/acl/exportrolereport?key=" + KeyOf(kAppA), "");
  EXPECT_EQ(r.json.AsM().GetString("Status"), "NOK");
  EXPECT_EQ(FilesInDownload(), 0u);
}

}  // namespace
}  // namespace duvev_exports_test
