// The initiative master workbook export over HTTP against the embedded store, every workbook read back
// with the project's reader and with openpyxl: the header of each kind and configuration, the styles,
// the file names, the refusals, the scope of the rights and the session (through the gathering
// function), the derived values, the initiative columns and the rows of the five kinds.
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/initiative_master/master_export.h"
#include "apps/duv-ev/controllers/initiative_master/initiative_master_controller.h"
#include "dalven/query.h"
#include "duvev_controllers/fixture.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "workbook_check/workbook_check.h"
#include "xlsx/cell_name.h"
#include "xlsx/workbook.h"

namespace {

using duvev::controllers::InitiativeMasterController;
using duvev_controllers_test::Answer;
using duvev_controllers_test::ServerTest;
using toolkit::List;
using toolkit::M;
using toolkit::Value;
using workbook_check::SeenSheet;

// The table name and the role prefix are built from the id when the program starts, in the order
// written here, so the id has to stay above them. The prefix ends in an underscore: a role is the
// prefix plus XGLOBAL, for example, and the access id is the prefix plus INITIATIVE.
const std::string kExportApp = "5a1b0000000000000000e0a1";
const std::string kExportTable = "tb_" + kExportApp + "_Initiative";
const std::string kExportRole = "SS_APP_" + kExportApp + "_";

M ExportFlags(bool read, bool owned) {
  return M{{"create", false}, {"read", read}, {"update", false}, {"delete", false}, {"owned", owned},
           {"curtain", false}, {"upload", false}};
}

// A summary field of the application, switched on.
Value Field(const std::string& code, const std::string& name = "", List options = {}) {
  // Without a name the label is made from the code: Field("CF18") is labelled Label CF18. A field
  // is switched on by being listed, and the tests switch one off by leaving it out of the list.
  return Value(M{{"_id", code}, {"name", name.empty() ? "Label " + code : name}, {"enable", true},
                 {"list", Value(options)}});
}
Value Option(const std::string& value, const std::string& text) { return Value(M{{"value", value}, {"text", text}}); }
Value Tag(const std::string& name, bool enable = true) { return Value(M{{"name", name}, {"enable", enable}}); }
Value At(int y, int mo, int d, int h = 0, int mi = 0) { return Value(toolkit::Time::Date(y, mo, d, h, mi)); }

// The serial day number of a UTC day.
double Serial(int y, int mo, int d) {
  // Seconds since 1970 become days, and 25569 moves day 0 to the number a worksheet stores for it.
  // 2 January 2020 is day 18263, which gives 43832. The division is done in double, so part of a
  // day would be kept.
  return static_cast<double>(toolkit::Time::Date(y, mo, d).UnixSec()) / 86400.0 + 25569;
}

toolkit::Time March5() { return toolkit::Time::Date(2024, 3, 5, 9, 30); }

// Fixture for the exports over HTTP and for the gathering function. Roles, accounts and reference
// tables are stored once for the suite; the initiatives, the application record, the clock and the
// download folder are put back before each test, so a test stores just what it needs.
class MasterExport : public ServerTest {
 protected:
  static void SetUpTestSuite() {
    ServerTest::SetUpTestSuite();
    // The suite set-up can run more than once in a process, for instance with gtest's repeat
    // option. Many of the records below have fixed ids, so they are stored the first time only.
    static bool seeded = false;
    if (seeded) return;
    seeded = true;
    // The four flags go into ExportFlags below: gr and rr are read in the global and the region
    // scope, go and co are owned in the global and the country scope. XGLOBAL thus reads globally,
    // XOWNER owns by country, and XNONE has a record that grants nothing.
    struct RoleRights { const char* role; bool gr, rr, go, co; };
    const RoleRights roles[] = {{"XGLOBAL", true, false, false, false},
                                {"XOWNER", false, false, false, true},
                                {"XNONE", false, false, false, false}};
    for (const auto& r : roles) {
      const std::string role = kExportRole + r.role;
      InsertAcl("acl_accessibility",
                M{{"_id", std::string("export-") + r.role}, {"roleid", role}, {"accessid", kExportRole + "INITIATIVE"},
                  {"title", "t"}, {"url", "u"}, {"parentid", ""}, {"allowstatus", true}, {"islandingpage", false},
                  {"global", Value(ExportFlags(r.gr, r.go))}, {"region", Value(ExportFlags(r.rr, false))},
                  {"country", Value(ExportFlags(false, r.co))}});
      InsertAcl("acl_groups", M{{"_id", role}, {"id", role}, {"title", std::string("Role ") + r.role},
                                {"applications", Value(List{Value("duv-ev#" + kExportApp)})}});
    }
    AddAccount("xgina", {kExportRole + "XGLOBAL"});
    AddAccount("xab", {kExportRole + "XOWNER"});
    AddAccount("xnone", {kExportRole + "XNONE"});
    // These two are stored as plain user records, since they do not log in here and only lend a
    // name and a role to comments and updates. The first group of the second user belongs to
    // another application, which leaves that user without a role in the export.
    InsertAcl("acl_users", M{{"_id", "u-xupd"}, {"loginid", "xupd"}, {"fullname", "Una Updater"},
                             {"groups", Value(List{Value(kExportRole + "XGLOBAL")})}});
    InsertAcl("acl_users", M{{"_id", "u-xcom"}, {"loginid", "xcom"}, {"fullname", "Carl Commenter"},
                             {"groups", Value(List{Value("SS_APP_5a1b0000000000000000ffff_X"), Value(kExportRole + "XNONE")})}});
    // Reference tables.
    const std::string tb = "tb_" + kExportApp + "_";
    Insert(tb + "MasterLifeCycle", M{{"_id", Value(toolkit::ObjectId::New())}, {"Id", "LC1"}, {"Name", "Ideation"}});
    // Driver collections are kept per year. BM1 exists in 2024 and in 2023 under different texts,
    // so a heading taken from the wrong year shows up: the same id must read Revenue 2024 for one
    // link and Revenue 2023 for another.
    Insert(tb + "2024_BusinessDriverL1",
           M{{"_id", 1}, {"idx", "1"}, {"name", "Growth"},
             {"businessmetric", Value(List{Value(M{{"id", "BM1"}, {"DataPoint", "Revenue 2024"}}),
                                           Value(M{{"id", "BM2"}, {"DataPoint", "Clients 2024"}})})}});
    Insert(tb + "2023_BusinessDriverL1",
           M{{"_id", 1}, {"idx", "1"}, {"name", "Growth 2023"},
             {"businessmetric", Value(List{Value(M{{"id", "BM1"}, {"DataPoint", "Revenue 2023"}})})}});
    Insert(tb + "2024_SummaryBusinessDriver", M{{"_id", Value(toolkit::ObjectId::New())}, {"Id", "SB1"}, {"Name", "Drive"}});
    Insert(tb + "PrincipleRisk",
           M{{"_id", Value(Oid(kRisk1))}, {"name", "Name"},
             {"risksubtype", Value(List{Value(M{{"_id", Value(Oid(kSub1))}, {"name", "Sub one"}})})}});
    Insert(tb + "ProductAssignment", M{{"_id", Value(Oid(kProduct1))}, {"name", "Cards"}});
  }

  // The delete has no condition and empties the initiative table. The folder is created before it
  // is listed, because directory_iterator throws when the folder is missing, and it is emptied so
  // that Files() starts at zero and the first file of a kind gets its plain name.
  void SetUp() override {
    auto d = app_->NewQuery()->From(kExportTable)->Delete();
    d->Exec();
    d->Close();
    Configure({});
    InitiativeMasterController::SetExportClock(&March5);
    std::filesystem::create_directories(base_->DownloadPath);
    for (const auto& e : std::filesystem::directory_iterator(base_->DownloadPath)) std::filesystem::remove_all(e.path());
  }
  void TearDown() override {
    // Clock and folder are set through static functions of the controller and would otherwise stay
    // in force for the tests that follow.
    InitiativeMasterController::SetExportClock(nullptr);
    InitiativeMasterController::SetExportFolder("");
  }

  static constexpr const char* kRisk1 = "6500000000000000000000a1";
  static constexpr const char* kSub1 = "6500000000000000000000a2";
  static constexpr const char* kProduct1 = "6500000000000000000000a3";

  static toolkit::ObjectId Oid(const std::string& hex) {
    toolkit::ObjectId id;
    EXPECT_TRUE(toolkit::ObjectId::FromHex(hex, &id));
    return id;
  }
  static void Insert(const std::string& table, const M& doc) {
    auto q = app_->NewQuery()->From(table)->Insert();
    EXPECT_FALSE(q->Exec(M{{"data", Value(doc)}}));
    q->Close();
  }
  // Replaces the application record: its summary fields, tags and filters.
  static void Configure(List fields, List tags = {}, List filters = {}) {
    // The old record goes first, as the new one has the same _id. The record is replaced as a
    // whole, so whatever a test set in an earlier call and does not repeat is gone.
    auto d = app_->NewQuery()->From("ss_application")->Where(dalven::Eq("_id", Value(Oid(kExportApp))))->Delete();
    d->Exec();
    d->Close();
    Insert("ss_application", M{{"_id", Value(Oid(kExportApp))}, {"name", "Exported"}, {"configsummaryfields", Value(fields)},
                               {"initiativetags", Value(tags)}, {"configfilters", Value(filters)}});
  }
  static void Store(const std::string& id, M fields = M()) {
    M doc{{"_id", Value(toolkit::ObjectId::New())}, {"InitiativeID", id}, {"ProjectName", "Project " + id},
          {"Region", Value(List{})}, {"Country", Value(List{})}, {"IsGlobal", false}};
    // Set runs after the defaults, so a field of the caller takes the place of the default: a
    // ProjectName passed in replaces Project 1.
    for (const auto& e : fields.Entries()) doc.Set(e.key, e.value);
    Insert(kExportTable, doc);
  }
  static std::string Key() {
    std::string link = base_->EncodeURL(kExportApp, "initiativemaster");
    // The key is the part after the first equals sign. Without one, find gives npos, npos + 1
    // wraps to 0 and the whole link is returned.
    return link.substr(link.find('=') + 1);
  }
  static Answer Request(Browser& b, const std::string& body) {
    return Post(b, "/duv-ev/initiativemaster/getdataexportxls?key=" + Key(), body);
  }

  struct Book {
    std::string name;
    SeenSheet sheet;
    std::vector<std::string> header;
    // Looks a heading up by its text and returns the letters of its column, so the tests need not
    // know where a configuration puts it. Of two equal headings the first counts. A missing
    // heading fails the test here, and the question mark only lets the lookup go on.
    std::string Col(const std::string& h) const {
      for (size_t i = 0; i < header.size(); ++i)
        if (header[i] == h) return xlsx::ColumnName(static_cast<int>(i));
      ADD_FAILURE() << "no column " << h;
      return "?";
    }
    std::string Cell(const std::string& h, int row) const { return sheet.At(Col(h) + std::to_string(row)); }
    double Number(const std::string& h, int row) const {
      // An empty cell becomes -1, which no date or amount expected here equals, so the check fails
      // with a number instead of std::stod throwing.
      std::string t = Cell(h, row);
      return t.empty() ? -1 : std::stod(t);
    }
  };
  // Exports the kind (the extra JSON members after the type, sorted by initiative id unless the extra
  // names a sort), expects "OK", reads the workbook back and removes it.
  static Book Export(Browser& b, const std::string& type, const std::string& extra = "") {
    Book out;
    // The extra members are pasted behind the type and have to begin with a comma. A default is
    // left out when the extra names the same member, which keeps a key from appearing twice: with
    // an extra SCYear of 1990 the body has that year and the default sort, without it the year is
    // 2024.
    std::string body = R"({"Type": ")" + type + "\"" +
                       (extra.find("\"SCYear\"") == std::string::npos ? R"(, "SCYear": 2024)" : "") +
                       (extra.find("\"Sort\"") == std::string::npos ? R"(, "Sort": [{"Field": "InitiativeID", "Dir": "asc"}])" : "") +
                       extra + "}";
    Answer a = Request(b, body);
    EXPECT_EQ(a.status, 200) << a.body;
    if (!a.json.IsMap() || a.json.AsM().GetString("Status") != "OK") {
      ADD_FAILURE() << a.body;
      return out;
    }
    out.name = a.json.AsM().GetString("Data");
    const std::string path = base_->DownloadPath + "/" + out.name;
    std::vector<SeenSheet> sheets = workbook_check::ReadWorkbook(path);
    // The file is removed as soon as it is read. Otherwise the next export of the same kind on the
    // fixed day would be named with (2), and the tests that count files would see it.
    std::filesystem::remove(path);
    EXPECT_EQ(sheets.size(), 1u);
    if (sheets.empty()) return out;
    out.sheet = sheets[0];
    EXPECT_EQ(out.sheet.name, "Sheet1");
    // The header is read from column A up to the first empty heading, so the index in this list is
    // also the column number that Col turns into letters.
    for (int c = 0;; ++c) {
      std::string h = out.sheet.At(xlsx::ColumnName(c) + "1");
      if (h.empty()) break;
      out.header.push_back(h);
    }
    return out;
  }
  // The number of data rows (stored cells in column A below the header: Clarity Id is empty in these
  // tests, so column B, the initiative id, is counted).
  static int DataRows(const Book& book) {
    // Row 1 is the header, so with n rows counted the next one is at n + 2. With B2 to B4 filled
    // and B5 empty the result is 3. An initiative spread over several rows repeats its id and
    // counts once per row.
    int n = 0;
    while (!book.sheet.At("B" + std::to_string(n + 2)).empty()) ++n;
    return n;
  }
  static size_t Files() {
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(base_->DownloadPath))
      if (e.path().filename().string().front() != '.') ++n;  // the owner records are no reports
    return n;
  }

  // The gathering function over the suite's connections for a scope of the application.
  static duvev::controllers::MasterExportGathered Gather(duvev::controllers::MasterExportScope scope) {
    // scope is a copy, so filling in the key, the application and the default kind leaves the
    // caller's scope as it was. Rights, login, name and region are taken as given, which lets a
    // test try combinations without an account for each.
    scope.Key = Key();
    scope.AppID = kExportApp;
    if (scope.Type.empty()) scope.Type = "UI";
    InitiativeMasterController controller(base_);
    return duvev::controllers::GatherMasterExport(controller, app_, acl_, scope);
  }
  static std::string Ids(const duvev::controllers::MasterExportGathered& g) {
    std::string out;
    for (const auto& r : g.Data.Rows) out += (out.empty() ? "" : ",") + r.InitiativeID;
    return out;
  }
  static M Body(const std::string& json) {
    auto [v, err] = toolkit::ParseJson(json);
    EXPECT_FALSE(err) << json;
    return v.IsMap() ? v.AsM() : M();
  }
};

// ---- header ----

TEST_F(MasterExport, TheHeaderFollowsTheKindAndTheConfiguration) {
  REQUIRE_OPENPYXL();
  Browser b = Login("xgina");
  const std::vector<std::string> plain = {
      "Clarity Id", "Initiative ID", "Project", "Start Date", "End Date", "Complete", "Global", "Scorecard Categories",
      "LifeCycle Stage", "Initiative Group", "Improved Efficiency Current", "Improved Efficiency Target",
      "Client Experience Current", "Client Experience Target", "Operational Improvement Current",
      "Operational Improvement Target", "CSR Increase Current", "CSR Increase Target", "Turn Around Time Current",
      "Turn Around Time Target", "Adoption Score Denomination", "Comment User", "Comment Date", "Latest Comment",
      "Updated By", "User Role", "Updated Date", "Data Source"};
  Book none = Export(b, "UI");
  EXPECT_EQ(none.header, plain);
  EXPECT_EQ(none.sheet.At("AB1"), "Data Source");
  EXPECT_EQ(DataRows(none), 0) << "no initiative: the header row only";

  Configure({Field("CF32", "Tracking")});
  EXPECT_EQ(Export(b, "UI").sheet.At("D1"), "Project");

  Configure({Field("CF19", "Benefit"), Field("CF38", "Stage")}, {Tag("risk level"), Tag("hidden", false)});
  Book more = Export(b, "UI");
  // CF19 brings two columns, the value and its comment, and the enabled tag brings one: three
  // more. CF38 adds none, it renames LifeCycle Stage at index 8. The disabled tag adds nothing,
  // and risk level is written with capitals.
  EXPECT_EQ(more.header.size(), plain.size() + 3);
  EXPECT_EQ(more.header[10], "Benefit");
  EXPECT_EQ(more.header[11], "Benefit Comment");
  EXPECT_EQ(more.header[8], "Stage");
  EXPECT_EQ(more.header[12], "Risk Level");

  auto hasPrefix = [](const Book& bk, const std::string& p) {
    for (const auto& h : bk.header)
      if (h.rfind(p, 0) == 0) return true;
    return false;
  };
  // An application that never set a milestone switch (a new one) shows every milestone column.
  Configure({});
  Book unset = Export(b, "MILESTONES");
  for (const char* h : {"Milestone Name", "Milestone Start Date", "Milestone End Date", "Milestone Revised End Date",
                        "Milestone Region", "Milestone Country", "Milestone Owner", "Milestone Status Comment"})
    EXPECT_NE(std::find(unset.header.begin(), unset.header.end(), h), unset.header.end()) << h;
  EXPECT_FALSE(hasPrefix(Export(b, "UI"), "Milestone")) << "only the milestone kinds";
  Configure({Field("CF7"), Field("CF7_14")});
  EXPECT_FALSE(hasPrefix(Export(b, "MILESTONES"), "Milestone")) << "CF7_14 alone opens no milestone column";
  Configure({Field("CF7_0"), Field("CF7_2")});
  EXPECT_FALSE(hasPrefix(Export(b, "MILESTONES"), "Milestone")) << "CF7 off";
  // Both parts are needed: CF7 as the gate and a field that has a column. The two cases before
  // this one lack one part each, since CF7_14 brings no column by itself and CF7_0 with CF7_2 has
  // no gate.
  Configure({Field("CF7"), Field("CF7_0")});
  EXPECT_TRUE(hasPrefix(Export(b, "MILESTONES"), "Milestone"));
  EXPECT_FALSE(hasPrefix(Export(b, "UI"), "Milestone"));

  Configure({Field("CF33_3"), Field("CF9", "Driver"), Field("CF13", "Class"), Field("CF14", "Tracked"), Field("CF43", "Shifts")});
  Book risk = Export(b, "RISKISSUE");
  EXPECT_FALSE(hasPrefix(risk, "Risk")) << "CF33_3 opens the group without a column";
  for (const char* absent : {"Improved Efficiency Current", "Turn Around Time Target", "Driver", "Class", "Tracked",
                             "Adoption Score Denomination"})
    for (const auto& h : risk.header) EXPECT_NE(h, absent);
  // Seven columns close the header, from Comment User to Data Source, as Adoption Score
  // Denomination is left out for risks. Shifts must be the one just before them, the eighth from
  // the end.
  EXPECT_EQ(risk.header[risk.header.size() - 8], "Shifts");

  Configure({Field("CF4", "Impact")}, {Tag("Scorecard Deliverable"), Tag("Other")});
  Book im = Export(b, "INITIATIVEMILESTONES");
  for (const auto& h : im.header) EXPECT_NE(h, "Scorecard Deliverable");
  const std::vector<std::string> tail(im.header.end() - 6, im.header.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"Data Source", "Scorecard Deliverable (Initiative)",
                                            "Scorecard Deliverable (Milestone)", "Scorecard Year", "Key Metrics",
                                            "Direct / indirect"}));
  EXPECT_TRUE(hasPrefix(Export(b, "UI"), "Scorecard Deliverable")) << "other kinds keep the tag's column";
  Book metrics = Export(b, "METRICS");
  // Column numbers start at 0, so the impact is in K, the year in L and the direct or indirect
  // mark in N, which leaves M between them for the metric heading.
  EXPECT_EQ(metrics.Col("Scorecard Year"), xlsx::ColumnName(11));
  EXPECT_EQ(metrics.Col("Impact"), xlsx::ColumnName(10));
  EXPECT_EQ(metrics.Col("Direct / indirect"), xlsx::ColumnName(13));
}

TEST_F(MasterExport, TheHeaderAndTheDateColumnsAreStyled) {
  REQUIRE_OPENPYXL();
  Configure({Field("CF18"), Field("CF7"), Field("CF7_1"), Field("CF7_3")});
  Store("1", M{{"StartDate", At(2020, 1, 2)}});
  Browser b = Login("xgina");
  Book book = Export(b, "MILESTONES");
  for (size_t c = 0; c < book.header.size(); ++c) {
    const std::string cell = xlsx::ColumnName(static_cast<int>(c)) + "1";
    EXPECT_EQ(book.sheet.fills.at(cell), (workbook_check::SeenFill{"solid", "828282"})) << cell;
    EXPECT_EQ(book.sheet.fonts.at(cell).color, "FFFFFF") << cell;
  }
  // One initiative without milestones takes row 2, yet row 3 must carry the date format too. The
  // format reaches one row past the data and stops there, as the check on row 4 further down
  // shows.
  for (const char* dated : {"Start Date", "End Date", "Revised End Date", "Milestone Start Date",
                            "Milestone Revised End Date", "Comment Date", "Updated Date"})
    for (int row : {2, 3}) {
      const std::string cell = book.Col(dated) + std::to_string(row);
      EXPECT_EQ(book.sheet.numberFormats[cell], "dd/mm/yyyy") << dated << " " << row;
    }
  // The count comes first because operator[] would add a missing cell and let the next check pass
  // for it. The cell must be stored, and stored without a number format.
  EXPECT_EQ(book.sheet.numberFormats.count(book.Col("Project") + "2"), 1u);
  EXPECT_EQ(book.sheet.numberFormats[book.Col("Project") + "2"], "");
  EXPECT_EQ(book.sheet.numberFormats.count(book.Col("Start Date") + "4"), 0u) << "nothing below rowExcel";
  // Widths in characters; the file stores them with the cell padding (25 is 25.71).
  EXPECT_NEAR(book.sheet.Width("A"), 25.71, 0.01);
  EXPECT_NEAR(book.sheet.Width(book.Col("Data Source")), 25.71, 0.01);
  EXPECT_NEAR(book.sheet.Width(book.Col("Milestone Revised End Date Reason")), 50.71, 0.01);
  EXPECT_NEAR(book.Number("Start Date", 2), Serial(2020, 1, 2), 1e-9);
}

// ---- files and refusals ----

TEST_F(MasterExport, FileNamesPerKindAndDayAndTheRefusals) {
  REQUIRE_OPENPYXL();
  Browser b = Login("xgina");
  const std::map<std::string, std::string> names = {
      {"UI", "Initiative Master_2024_03_05.xlsx"},
      {"MILESTONES", "Initiative Master - Milestone_2024_03_05.xlsx"},
      {"INITIATIVEMILESTONES", "Initiative Master - Milestone_Initiative_2024_03_05.xlsx"},
      {"METRICS", "Initiative Master - Metrics_2024_03_05.xlsx"},
      {"RISKISSUE", "Initiative Master - Risk_2024_03_05.xlsx"}};
  for (const auto& [type, name] : names) EXPECT_EQ(Export(b, type).name, name);

  // A second export of the kind that day gets a name of its own; the first file stays.
  const std::string body = R"({"Type": "METRICS", "SCYear": 2024})";
  // Request is used here instead of Export, which would remove the first file before the second
  // call. The declarators of one declaration run from left to right, so first is answered before
  // second is sent.
  Answer first = Request(b, body), second = Request(b, body);
  EXPECT_EQ(first.json.AsM().GetString("Data"), "Initiative Master - Metrics_2024_03_05.xlsx");
  EXPECT_EQ(second.json.AsM().GetString("Data"), "Initiative Master - Metrics_2024_03_05 (2).xlsx");
  EXPECT_TRUE(std::filesystem::exists(base_->DownloadPath + "/Initiative Master - Metrics_2024_03_05.xlsx"));
  EXPECT_TRUE(std::filesystem::exists(base_->DownloadPath + "/Initiative Master - Metrics_2024_03_05 (2).xlsx"));
  for (const auto& e : std::filesystem::directory_iterator(base_->DownloadPath)) std::filesystem::remove_all(e.path());

  // message is searched for within the answer and need not be the whole text. Each refusal must
  // also leave the download folder empty, which is why the files of the previous part are removed
  // above.
  struct Refusal { std::string what, body, message; };
  const Refusal refusals[] = {
      {"a kind in another case", R"({"Type": "metrics"})", "Unknown kind of export"},
      {"a milestone kind in another case", R"({"Type": "Milestones"})", "Unknown kind of export"},
      {"an empty filter list, which the store refuses", R"({"Type": "UI", "Filter": {"Logic": "and", "Filters": []}})", ""},
      {"no kind", R"({"SCYear": 2024})", "Unknown kind of export"},
      {"a body that does not decode", R"({"Type": "UI", )", ""},
      {"a filter on $where", R"({"Type": "UI", "Filter": {"Logic": "and", "Filters": [{"Field": "$where", "Operator": "eq", "Value": "1"}]}})",
       "is not allowed"},
      {"a sort on $where", R"({"Type": "UI", "Sort": [{"Field": "a.$where", "Dir": "asc"}]})", "is not allowed"},
  };
  for (const auto& r : refusals) {
    Answer a = Request(b, r.body);
    ASSERT_TRUE(a.json.IsMap()) << r.what << ": " << a.body;
    EXPECT_EQ(a.json.AsM().GetString("Status"), "NOK") << r.what;
    EXPECT_FALSE(a.json.AsM().GetString("Message").empty()) << r.what;
    EXPECT_NE(a.json.AsM().GetString("Message").find(r.message), std::string::npos) << r.what << ": " << a.body;
    EXPECT_EQ(Files(), 0u) << r.what;
  }

  // A save that fails answers its error and leaves no file.
  const std::string blocked = base_->DownloadPath + "/not-a-folder";
  std::ofstream(blocked) << "x";
  // The export folder is pointed at an ordinary file, so nothing can be saved below it. The
  // setting is taken back before the checks, and the file is removed before Files() is called,
  // because it would be counted itself.
  InitiativeMasterController::SetExportFolder(blocked);
  Answer failed = Request(b, R"({"Type": "UI"})");
  InitiativeMasterController::SetExportFolder("");
  EXPECT_EQ(failed.json.AsM().GetString("Status"), "NOK") << failed.body;
  EXPECT_FALSE(failed.json.AsM().GetString("Message").empty());
  std::filesystem::remove(blocked);
  EXPECT_EQ(Files(), 0u);

  // A data call without a session is sent to the login.
  Browser stranger;
  EXPECT_EQ(Request(stranger, R"({"Type": "UI"})").status, 307);
  EXPECT_EQ(Files(), 0u);

  // A user of the application without the initiative right.
  Browser none = Login("xnone");
  Answer denied = Request(none, R"({"Type": "UI"})");
  EXPECT_EQ(denied.json.AsM().GetString("Status"), "NOK") << denied.body;
  EXPECT_EQ(denied.json.AsM().GetString("Message"), "Access denied");
  EXPECT_EQ(Files(), 0u);
}

// ---- scope and data ----

TEST_F(MasterExport, TheScopeOfTheRightsAndTheSession) {
  // Four initiatives that differ in region and in the place where the owner is named. 1 has the
  // login id in capitals, 2 a longer id that merely begins with it, 3 has it on a milestone, and 4
  // has the full name as technology lead in small letters.
  Store("1", M{{"Region", Value(List{Value("Asia")})}, {"ProjectManagerID", Value(List{Value("XAB")})},
               {"ProjectManager", "Zed"}});
  Store("2", M{{"Region", Value(List{Value("Europe")})}, {"ProjectManagerID", Value(List{Value("xabc")})},
               {"ProjectManager", "Amy Owner"}});
  Store("3", M{{"IsGlobal", true}, {"Milestones", Value(List{Value(M{{"Name", "m"}, {"OwnerID", Value(List{Value("xab")})}})})},
               {"ProjectManager", "Bea"}});
  Store("4", M{{"Region", Value(List{Value("Asia")})}, {"TechnologyLead", "amy owner"}, {"ProjectManager", "Cat"}});
  using Scope = duvev::controllers::MasterExportScope;
  auto sorted = Body(R"({"Sort": [{"Field": "InitiativeID", "Dir": "asc"}]})");
  struct Case { std::string what; Scope scope; std::string ids; };
  Scope globalAsia;
  globalAsia.Access.Global.Read = true;
  globalAsia.Region = "Asia";
  Scope ownerLogin;
  ownerLogin.Access.Country.Owned = true;
  ownerLogin.Login = "xab";
  Scope ownerName = ownerLogin;
  ownerName.Login = "";
  ownerName.FullName = "AMY OWNER";
  Scope ownerBoth = ownerLogin;
  ownerBoth.FullName = "Amy Owner";
  Scope ownerNothing;
  ownerNothing.Access.Global.Owned = true;
  // Without read, a region session gets its own region plus what is not global. 1 and 4 are in
  // Asia, 2 is in Europe but not global, and 3 is global without a region and drops out.
  Scope ownerAsia = ownerNothing;
  ownerAsia.Region = "Asia";
  Scope noYear = globalAsia;
  noYear.SCYear = 0;
  Case cases[] = {
      {"global read in a session region: that region or global", globalAsia, "1,3,4"},
      {"owned by login id as a whole element, letter case aside", ownerLogin, "1,3"},
      {"owned by full name as a part of the text", ownerName, "2,4"},
      {"owned by either", ownerBoth, "1,2,3,4"},
      {"owned without a login id or a name: no owner condition", ownerNothing, "1,2,3,4"},
      {"no read in a session region: that region or not global", ownerAsia, "1,2,4"},
      {"year 0", noYear, "1,3,4"},
  };
  for (auto& c : cases) {
    c.scope.Body = sorted;
    // Scopes without a year get 2024, except the case that tests year 0. It is recognised by its
    // label, so changing that text would turn the case into an ordinary one.
    if (c.scope.SCYear == 0 && c.what != "year 0") c.scope.SCYear = 2024;
    auto g = Gather(c.scope);
    EXPECT_FALSE(g.Failed) << c.what << " " << toolkit::Jsonify(g.Answer);
    EXPECT_EQ(Ids(g), c.ids) << c.what;
  }
  Scope sortDesc;
  sortDesc.Access.Global.Read = true;
  sortDesc.SCYear = 2024;
  sortDesc.Body = Body(R"({"Sort": [{"Field": "ProjectManagerID", "Dir": "desc"}]})");
  // The manager names in descending order belong to 1, 4, 3 and 2. The stored ids would put 2
  // ahead of 1, so the result shows that a sort on the id field is carried out on the name.
  EXPECT_EQ(Ids(Gather(sortDesc)), "1,4,3,2") << "by ProjectManager, descending";
  Scope filtered = sortDesc;
  filtered.Body = Body(R"({"Filter": {"Logic": "or", "Filters": [{"Field": "InitiativeID", "Operator": "eq", "Value": "2"},
                                                                    {"Field": "InitiativeID", "Operator": "eq", "Value": "4"}]},
                           "Sort": [{"Field": "InitiativeID", "Dir": "desc"}]})");
  EXPECT_EQ(Ids(Gather(filtered)), "4,2");
  Scope refused = sortDesc;
  refused.Body = Body(R"({"Sort": [{"Field": "$where", "Dir": "asc"}]})");
  auto r = Gather(refused);
  EXPECT_TRUE(r.Failed);
  EXPECT_NE(toolkit::Jsonify(r.Answer).find(R"("Status":"NOK")"), std::string::npos) << toolkit::Jsonify(r.Answer);
  Scope nothing = sortDesc;
  nothing.Body = Body(R"({"Filter": {"Logic": "and", "Filters": [{"Field": "InitiativeID", "Operator": "eq", "Value": "9"}]}})");
  auto none = Gather(nothing);
  EXPECT_FALSE(none.Failed);
  EXPECT_TRUE(none.Data.Rows.empty());

  // The maps of the request.
  auto g = Gather(sortDesc);
  EXPECT_EQ(g.Data.userFullNames["xupd"], "Una Updater");
  EXPECT_EQ(g.Data.userRoles["xupd"], "Role XGLOBAL");
  EXPECT_EQ(g.Data.userRoles.count("xcom"), 0u) << "the first role is of another application";
  EXPECT_EQ(g.Data.LifecycleList["LC1"], "Ideation");
  // The scope asks for 2024, so category 1 takes its name from that year's collection; the one for
  // 2023 would give Growth 2023.
  EXPECT_EQ(g.Data.ScorecardCategoryList["1"], "Growth");
  EXPECT_EQ(g.Data.SBDList["SB1"], "Drive");
  EXPECT_EQ(g.Data.principleRiskList[kRisk1], "Name");
  EXPECT_EQ(g.Data.riskSubtypeList[kSub1], "Sub one");
  EXPECT_EQ(g.Data.ProductAssignmentList[kProduct1], "Cards");
  EXPECT_TRUE(g.Data.getDataSummaryBusinessDriverL1.empty()) << "no headings for UI";
}

TEST_F(MasterExport, TheDerivedValuesOfAnInitiative) {
  duvev::controllers::MasterExportData d;
  d.configSummaryCF43 = {{"a", "Alpha"}, {"k", "Known"}};
  duvev::InitiativeExtModel r;
  r.FiveShifts = std::vector<std::string>{"a", "", "zz"};
  r.Region = std::vector<std::string>{"Asia", "Europe"};
  r.AdoptionScoreDenomination = "DOLLAR";
  // The function works on the model it is given and can exchange its two end dates. A revised date
  // of 31 December 2000 lies before the threshold of 1 January 2001 that the later tests probe, so
  // it counts as unset: no exchange takes place and the derived value is zero.
  r.RevisedEndDate = toolkit::Time::Date(2000, 12, 31);
  r.FinishDate = toolkit::Time::Date(2020, 1, 1);
  auto v = duvev::controllers::DeriveMasterExportValues(d, &r);
  // Codes are looked up in configSummaryCF43 and joined with a comma and a space. The empty code
  // and the unknown zz give an empty text but keep their place, hence the two separators with
  // nothing after either of them.
  EXPECT_EQ(v.vFiveShifts, "Alpha, , ");
  EXPECT_EQ(v.vRegion, "Asia, Europe");
  EXPECT_EQ(v.vAdoptionScoreDenomination, "Dollar Value ($)");
  EXPECT_TRUE(v.vRevisedEndDate.IsZero());
  EXPECT_EQ(r.FinishDate, toolkit::Time::Date(2020, 1, 1));
  EXPECT_EQ(r.RevisedEndDate, toolkit::Time::Date(2000, 12, 31));

  duvev::InitiativeExtModel g;
  g.IsGlobal = true;
  g.Region = std::vector<std::string>{"Asia"};
  g.Country = std::vector<std::string>{"Japan"};
  g.AdoptionScoreDenomination = "dollar";
  g.RevisedEndDate = toolkit::Time::Date(2021, 3, 1);
  g.FinishDate = toolkit::Time::Date(2021, 1, 1);
  auto w = duvev::controllers::DeriveMasterExportValues(d, &g);
  EXPECT_EQ(w.vRegion, "Global");
  EXPECT_EQ(w.vCountry, "Global");
  EXPECT_EQ(w.vAdoptionScoreDenomination, "");
  // With a revised date set, the two dates change places in the model: the finish date becomes 1
  // March and the revised date holds 1 January. The derived value is taken after the exchange, so
  // it is 1 January too.
  EXPECT_EQ(g.FinishDate, toolkit::Time::Date(2021, 3, 1));
  EXPECT_EQ(g.RevisedEndDate, toolkit::Time::Date(2021, 1, 1));
  EXPECT_EQ(w.vRevisedEndDate, toolkit::Time::Date(2021, 1, 1));
}

// ---- the initiative columns and "UI" ----

TEST_F(MasterExport, TheInitiativeColumns) {
  REQUIRE_OPENPYXL();
  Configure({Field("CF18"), Field("CF8", "Progress"), Field("CF10", "Cost"), Field("CF11", "Regions"),
             Field("CF12", "Countries"), Field("CF29", "Risks"), Field("CF43", "Shifts", List{Option("k", "Known")}),
             Field("CF26", "Products"), Field("CF19", "Status", List{Option("G", "Green")})},
            {Tag("off", false), Tag("First"), Tag("Second"), Tag("Third")},
            List{Value(M{{"_id", "CF17"}, {"list", Value(List{Option("T1", "Group one")})}})});
  // A well-formed id with no record behind it. As an unknown risk it gives an empty name, and
  // since the names are joined by a bare comma, the cell ends with that comma.
  const std::string missing = "65000000000000000000ffff";
  Store("1", M{{"ProgressCompletion", 45.5}, {"PlannedCost", 1500000.0}, {"IsGlobal", true},
               {"Region", Value(List{Value("Asia")})}, {"PrincipleRisk", Value(List{Value(kRisk1), Value(missing)})},
               {"FiveShifts", Value(List{Value(""), Value("k")})}, {"RevisedEndDate", At(2020, 6, 30)},
               {"FinishDate", At(2020, 3, 31)}, {"StartDate", At(2001, 1, 1)}, {"AdoptionScoreDenomination", "dollar"},
               {"Tag1", true}, {"Tag2", false}, {"Tag3", true}, {"Tag4", false}, {"type", "T1"}, {"LifeCycleId", "LC1"},
               {"SCCategory", "1"}, {"ProductAssignment", Value(List{Value(kProduct1)})}, {"DisplayProgress", "G"},
               {"RAGComment", "On track"}, {"updated_by", "xupd"}, {"updated_date", At(2023, 5, 6, 7, 8)},
               {"CommentList", Value(List{Value(M{{"Comment", "old"}, {"Username", "xupd"}}),
                                          Value(M{{"Comment", "latest"}, {"Username", "xcom"},
                                                  {"DateInput", "2019-03-04T10:20:30.000Z"}})})}});
  // The start date is one minute after the threshold and is written, where the first initiative's,
  // exactly on it, is left empty. The comment date is in a form that is not read, and created_by
  // turns the data source to Clarity.
  Store("2", M{{"ProgressCompletion", 0.0}, {"Region", Value(List{Value("Asia"), Value("Europe")})},
               {"FinishDate", At(2021, 1, 1)}, {"StartDate", At(2001, 1, 1, 0, 1)}, {"AdoptionScoreDenomination", "ABC"},
               {"created_by", "GENERATEEXCEL"},
               {"CommentList", Value(List{Value(M{{"Comment", "c"}, {"Username", "nobody"}, {"DateInput", "04/03/2019"}})})}});
  Store("3", M{{"CommentList", Value(List{Value(M{{"Comment", "u"}, {"updated_date", At(2022, 2, 3)},
                                                  {"DateInput", "2019-03-04T10:20:30.000Z"}})})}});
  Browser b = Login("xgina");
  Book k = Export(b, "UI");
  EXPECT_EQ(DataRows(k), 3);
  EXPECT_EQ(k.Cell("Initiative ID", 2), "1");
  EXPECT_EQ(k.Cell("Initiative ID", 3), "2");
  EXPECT_EQ(k.Cell("Initiative ID", 4), "3");
  EXPECT_EQ(k.Cell("Progress", 2), "45.50%");
  EXPECT_EQ(k.Cell("Progress", 3), "0.00%");
  EXPECT_EQ(k.Cell("Cost", 2), "1500000");
  EXPECT_EQ(k.Cell("Global", 2), "true");
  EXPECT_EQ(k.Cell("Global", 3), "false");
  EXPECT_EQ(k.Cell("Regions", 2), "Global");
  EXPECT_EQ(k.Cell("Countries", 2), "Global");
  EXPECT_EQ(k.Cell("Regions", 3), "Asia, Europe");
  EXPECT_EQ(k.Cell("Risks", 2), "Name,");
  EXPECT_EQ(k.Cell("Shifts", 2), ", Known");
  // The exchange of the dates as seen in the file: End Date shows the stored RevisedEndDate,
  // Revised End Date the stored FinishDate. Initiative 2 has no revised date and keeps its finish
  // date under End Date.
  EXPECT_NEAR(k.Number("End Date", 2), Serial(2020, 6, 30), 1e-9);
  EXPECT_NEAR(k.Number("Revised End Date", 2), Serial(2020, 3, 31), 1e-9);
  EXPECT_NEAR(k.Number("End Date", 3), Serial(2021, 1, 1), 1e-9);
  EXPECT_EQ(k.Cell("Revised End Date", 3), "");
  EXPECT_EQ(k.Cell("Start Date", 2), "") << "exactly the threshold";
  EXPECT_NEAR(k.Number("Start Date", 3), Serial(2001, 1, 1) + 60.0 / 86400, 1e-9);
  EXPECT_NEAR(k.Number("Comment Date", 2), Serial(2019, 3, 4) + (10 * 3600 + 20 * 60 + 30) / 86400.0, 1e-6);
  EXPECT_EQ(k.Cell("Comment Date", 3), "") << "04/03/2019 is not the entry form";
  EXPECT_NEAR(k.Number("Comment Date", 4), Serial(2022, 2, 3), 1e-9) << "the update date comes first";
  // The last entry of CommentList is the one exported. Its login id is turned into the full name;
  // an id without a user record, as in row 3, leaves the cell empty.
  EXPECT_EQ(k.Cell("Comment User", 2), "Carl Commenter");
  EXPECT_EQ(k.Cell("Latest Comment", 2), "latest");
  EXPECT_EQ(k.Cell("Comment User", 3), "");
  EXPECT_EQ(k.Cell("Adoption Score Denomination", 2), "");
  EXPECT_EQ(k.Cell("Adoption Score Denomination", 3), "Alphabetical");
  // The tag column of a definition carries that definition's flag: First is definition 2, so Tag2.
  EXPECT_EQ(k.Cell("First", 2), "No");
  // Second is definition 3 and reads Tag3, Third is definition 4 and reads Tag4. The disabled
  // first definition has no column but is still counted; were it skipped, First would read Tag1
  // and say Yes.
  EXPECT_EQ(k.Cell("Second", 2), "Yes");
  EXPECT_EQ(k.Cell("Third", 2), "No");
  EXPECT_EQ(k.Cell("Data Source", 2), "Non - Clarity");
  EXPECT_EQ(k.Cell("Data Source", 3), "Clarity");
  EXPECT_EQ(k.Cell("Initiative Group", 2), "Group one");
  EXPECT_EQ(k.Cell("LifeCycle Stage", 2), "Ideation");
  EXPECT_EQ(k.Cell("Scorecard Categories", 2), "Growth");
  EXPECT_EQ(k.Cell("Products", 2), "Cards");
  EXPECT_EQ(k.Cell("Status", 2), "Green");
  EXPECT_EQ(k.Cell("Status Comment", 2), "On track");
  EXPECT_EQ(k.Cell("Updated By", 2), "Una Updater");
  EXPECT_EQ(k.Cell("User Role", 2), "Role XGLOBAL");
  EXPECT_NEAR(k.Number("Updated Date", 2), Serial(2023, 5, 6) + (7 * 60 + 8) / 1440.0, 1e-6);
  EXPECT_EQ(k.Cell("Improved Efficiency Current", 2), "0");
}

TEST_F(MasterExport, TheRevisedEndDateIsWrittenInLocalTime) {
  REQUIRE_OPENPYXL();
  Configure({Field("CF18")});
  Store("1", M{{"RevisedEndDate", At(2020, 6, 30)}, {"FinishDate", At(2020, 3, 31)}, {"StartDate", At(2020, 1, 1)}});
  Browser b = Login("xgina");
  ::setenv("TZ", "JST-9", 1);
  ::tzset();
  // JST-9 is nine hours ahead of UTC, or 0.375 of a day, which only the revised end date must
  // show. The variable counts for the whole process, server included, so it is set around this one
  // call and put back to UTC before the checks.
  Book k = Export(b, "UI");
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  EXPECT_NEAR(k.Number("Revised End Date", 2), Serial(2020, 3, 31) + 9.0 / 24, 1e-9);
  EXPECT_NEAR(k.Number("End Date", 2), Serial(2020, 6, 30), 1e-9);
  EXPECT_NEAR(k.Number("Start Date", 2), Serial(2020, 1, 1), 1e-9);
}

TEST_F(MasterExport, LongTextsAndEmojiAreWritten) {
  REQUIRE_OPENPYXL();
  Configure({Field("CF5", "Problem"), Field("CF6", "Description")});
  std::string longText;
  while (longText.size() < 40000) longText += "Plan \xF0\x9F\x9A\x80 ";
  Store("1", M{{"ProjectName", longText}, {"ProblemStatement", longText}, {"ProjectDescription", "\xF0\x9F\x98\x80"}});
  Browser b = Login("xgina");
  Book k = Export(b, "UI");
  // Each round of the loop above adds ten bytes, four of them one emoji, up to 40000. The text
  // must be cut to at most 32767, the limit of a worksheet cell, yet not much shorter. size()
  // counts bytes here, not characters.
  EXPECT_LE(k.Cell("Project", 2).size(), 32767u);
  EXPECT_GT(k.Cell("Project", 2).size(), 32000u);
  EXPECT_EQ(k.Cell("Problem", 2), k.Cell("Project", 2));
  EXPECT_EQ(k.Cell("Description", 2), "\xF0\x9F\x98\x80");
}

// ---- the milestone kinds ----

Value Ms(const std::string& name, M more = M()) {
  M m{{"Name", name}};
  for (const auto& e : more.Entries()) m.Set(e.key, e.value);
  return Value(m);
}
Value Km(const std::string& id, int year, int direct) {
  // BMId and SCYear together pick the heading. DirectIndirect 1 is written as Direct and 2 as
  // Indirect; the tests use 0 and 3 for N/A.
  return Value(M{{"BMId", id}, {"SCYear", year}, {"DirectIndirect", direct}});
}

TEST_F(MasterExport, MilestoneRows) {
  REQUIRE_OPENPYXL();
  Configure({Field("CF23", "Resources"), Field("CF7"), Field("CF7_0"), Field("CF7_1"), Field("CF7_2"), Field("CF7_3"),
             Field("CF7_9"), Field("CF7_12"), Field("CF7_14"), Field("CF43", "Shifts", List{Option("s1", "Shift one")})},
            {Tag("First")});
  // The rows keep the stored order: late comes before early although it starts later, and the
  // second milestone named late has a row of its own. Neither sorting by date nor merging by name
  // may take place.
  Store("1", M{{"IsGlobal", true}, {"Tag1", true},
               {"Milestones", Value(List{
                   Ms("late", M{{"StartDate", At(2022, 1, 1)}, {"EndDate", At(2022, 5, 1)}, {"RevisedEndDate", At(2022, 8, 1)},
                                {"RevisedEndDateReasonChange", "slipped"}, {"Region", Value(List{Value("Asia"), Value("Europe")})},
                                {"ProgressCompletion", 37.5}, {"FiveShift", "s1"}}),
                   Ms("early", M{{"StartDate", At(2001, 1, 1)}, {"EndDate", At(2001, 1, 1, 0, 1)},
                                 {"RevisedEndDateReasonChange", "kept"}}),
                   Ms("late")})}});
  Store("2", M{{"UsefulResources", "links"}, {"Tag1", false}});
  Browser b = Login("xgina");
  Book k = Export(b, "MILESTONES");
  ASSERT_EQ(DataRows(k), 4);
  for (int row : {2, 3, 4}) {
    EXPECT_EQ(k.Cell("Initiative ID", row), "1");
    EXPECT_EQ(k.Cell("Global", row), "true");
    EXPECT_EQ(k.Cell("First", row), "Yes");
  }
  EXPECT_EQ(k.Cell("Milestone Name", 2), "late");
  EXPECT_EQ(k.Cell("Milestone Name", 3), "early");
  EXPECT_EQ(k.Cell("Milestone Name", 4), "late");
  EXPECT_NEAR(k.Number("Milestone End Date", 2), Serial(2022, 8, 1), 1e-9);
  EXPECT_NEAR(k.Number("Milestone Revised End Date", 2), Serial(2022, 5, 1), 1e-9);
  EXPECT_EQ(k.Cell("Milestone Revised End Date Reason", 2), "slipped");
  EXPECT_EQ(k.Cell("Milestone Region", 2), "Asia, Europe") << "its own regions, not Global";
  // The milestone's progress is written as the bare number, unlike that of an initiative, which
  // gets two decimals and a percent sign.
  EXPECT_EQ(k.Cell("Milestone Progress Completion", 2), "37.5");
  EXPECT_EQ(k.Cell("Milestone Five Shift", 2), "Shift one");
  EXPECT_EQ(k.Cell("Milestone Start Date", 3), "") << "exactly the threshold";
  EXPECT_NEAR(k.Number("Milestone End Date", 3), Serial(2001, 1, 1) + 60.0 / 86400, 1e-9);
  EXPECT_EQ(k.Cell("Milestone Revised End Date", 3), "");
  EXPECT_EQ(k.Cell("Milestone Revised End Date Reason", 3), "kept");
  // The initiative without milestones: one row, the milestone cells empty, the later ones in place.
  EXPECT_EQ(k.Cell("Initiative ID", 5), "2");
  EXPECT_EQ(k.Cell("Resources", 5), "links");
  for (const char* h : {"Milestone Name", "Milestone Start Date", "Milestone End Date", "Milestone Revised End Date",
                        "Milestone Revised End Date Reason", "Milestone Region", "Milestone Progress Completion",
                        "Milestone Five Shift"})
    EXPECT_EQ(k.Cell(h, 5), "") << h;
  // First stands to the right of the milestone group. If the empty milestone cells were not
  // stepped over, its value would land under a milestone heading.
  EXPECT_EQ(k.Cell("First", 5), "No");
  EXPECT_EQ(k.Cell("Data Source", 5), "Non - Clarity");

  // CF7_0, CF7_1 and CF7_3: four milestone columns between the CF23 column and the first tag column.
  Configure({Field("CF23", "Resources"), Field("CF7"), Field("CF7_0"), Field("CF7_1"), Field("CF7_3")}, {Tag("First")});
  Book four = Export(b, "MILESTONES");
  const auto col = [&](const std::string& h) { return xlsx::ParseColumnName(four.Col(h)).first; };
  // CF7_3 brings the revised date and its reason, which makes four columns out of three fields.
  // The difference of the two positions is one more than the number of columns between them.
  EXPECT_EQ(col("First") - col("Resources"), 5);
  EXPECT_EQ(four.Cell("Resources", 5), "links");
  for (int c = col("Resources") + 1; c < col("First"); ++c) EXPECT_EQ(four.sheet.At(xlsx::ColumnName(c) + "5"), "");
  EXPECT_EQ(four.Cell("First", 5), "No");

  // CF7_0 off and CF7_1 on: the start date is the first milestone column.
  Configure({Field("CF23", "Resources"), Field("CF7"), Field("CF7_1")});
  Book start = Export(b, "MILESTONES");
  EXPECT_EQ(xlsx::ParseColumnName(start.Col("Milestone Start Date")).first,
            xlsx::ParseColumnName(start.Col("Resources")).first + 1);
  // The milestone fields without the gate: no milestone columns, every cell under its header.
  Configure({Field("CF23", "Resources"), Field("CF7_0"), Field("CF7_1")}, {Tag("First")});
  Book closed = Export(b, "MILESTONES");
  // Closing the gate removes the columns but not the rows: the kind still writes one row per
  // milestone, three for the first initiative, and one for the second.
  EXPECT_EQ(DataRows(closed), 4);
  EXPECT_EQ(closed.Cell("First", 2), "Yes");
  EXPECT_EQ(closed.Cell("Resources", 5), "links");
}

TEST_F(MasterExport, MilestoneAndKeyMetricRows) {
  REQUIRE_OPENPYXL();
  Configure({Field("CF7"), Field("CF7_0")}, {Tag("Scorecard Deliverable")});
  // The initiative's Scorecard Deliverable flag is read from Tag8, although the tag is the first
  // and only definition here. Two milestones and three key metrics give a row for every pair, six
  // in all, with the metrics changing from row to row and the milestone after three.
  Store("1", M{{"Tag8", true},
               {"Milestones", Value(List{Ms("m1", M{{"IsScorecardDeliverable", true}}), Ms("m2")})},
               {"KeyMetrics", Value(List{Km("BM1", 2024, 1), Km("BM2", 2024, 2), Km("BM1", 2023, 0)})}});
  Store("2", M{{"Tag8", false}, {"Milestones", Value(List{Ms("n1"), Ms("n2")})}});
  // Without a milestone the key metric is not written either: the initiative gets one row whose
  // five closing columns are empty, even though Tag8 is set. With the six rows of 1 and the two of
  // 2 that makes nine.
  Store("3", M{{"Tag8", true}, {"KeyMetrics", Value(List{Km("BM1", 2024, 1)})}});
  Browser b = Login("xgina");
  Book k = Export(b, "INITIATIVEMILESTONES");
  ASSERT_EQ(DataRows(k), 9);
  const char* names[] = {"m1", "m1", "m1", "m2", "m2", "m2", "n1", "n2", ""};
  const char* headings[] = {"Revenue 2024", "Clients 2024", "Revenue 2023", "Revenue 2024", "Clients 2024", "Revenue 2023", "", "", ""};
  const char* years[] = {"2024", "2024", "2023", "2024", "2024", "2023", "", "", ""};
  const char* direct[] = {"Direct", "Indirect", "N/A", "Direct", "Indirect", "N/A", "", "", ""};
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(k.Cell("Milestone Name", i + 2), names[i]) << i;
    EXPECT_EQ(k.Cell("Key Metrics", i + 2), headings[i]) << i;
    EXPECT_EQ(k.Cell("Scorecard Year", i + 2), years[i]) << i;
    EXPECT_EQ(k.Cell("Direct / indirect", i + 2), direct[i]) << i;
  }
  EXPECT_EQ(k.Cell("Scorecard Deliverable (Initiative)", 2), "Yes");
  EXPECT_EQ(k.Cell("Scorecard Deliverable (Milestone)", 2), "true");
  // Row 5 is the second milestone of initiative 1, which stores no flag and counts as false. The
  // initiative's flag is written as Yes or No, the milestone's as true or false.
  EXPECT_EQ(k.Cell("Scorecard Deliverable (Milestone)", 5), "false");
  EXPECT_EQ(k.Cell("Scorecard Deliverable (Initiative)", 8), "No");
  EXPECT_EQ(k.Cell("Scorecard Deliverable (Milestone)", 9), "false");
  EXPECT_EQ(k.Cell("Initiative ID", 10), "3");
  for (const char* h : {"Scorecard Deliverable (Initiative)", "Scorecard Deliverable (Milestone)", "Scorecard Year",
                        "Key Metrics", "Direct / indirect"})
    EXPECT_EQ(k.Cell(h, 10), "") << h;
  for (const auto& h : k.header) EXPECT_NE(h, "Scorecard Deliverable");
}

// ---- the key-metric kind ----

TEST_F(MasterExport, KeyMetricRows) {
  REQUIRE_OPENPYXL();
  Configure({Field("CF4", "Impact"), Field("CF26", "Products")});
  // The two links are equal and must still give two rows; the loop over the header below compares
  // rows 2 and 3 cell by cell.
  Store("1", M{{"BusinessImpact", "big"}, {"ProductAssignment", Value(List{Value(kProduct1)})},
               {"KeyMetrics", Value(List{Km("BM1", 2024, 1), Km("BM1", 2024, 1)})}});
  Store("2", M{{"BusinessImpact", "none"}, {"ProductAssignment", Value(List{Value(kProduct1)})}});
  // The last two links have no heading: no driver collection is stored for 1999, and BMX is not
  // among the metrics of 2024. Both keep their row, with the year and the mark, and an empty Key
  // Metrics cell. With two rows for 1 and one for 2 there are seven.
  Store("3", M{{"KeyMetrics", Value(List{Km("BM2", 2024, 2), Km("BM1", 2023, 0), Km("BM1", 1999, 3), Km("BMX", 2024, 1)})}});
  Browser b = Login("xgina");
  // The request's own year names no driver collection: the headings come from each link's year.
  Book k = Export(b, "METRICS", R"(, "SCYear": 1990)");
  ASSERT_EQ(DataRows(k), 7);
  EXPECT_EQ(k.Cell("Impact", 2), "big");
  EXPECT_EQ(k.Cell("Products", 2), "Cards");
  for (const std::string& h : k.header) EXPECT_EQ(k.sheet.At(k.Col(h) + "2"), k.sheet.At(k.Col(h) + "3")) << h;
  EXPECT_EQ(k.Cell("Key Metrics", 2), "Revenue 2024");
  EXPECT_EQ(k.Cell("Initiative ID", 4), "2");
  EXPECT_EQ(k.Cell("Scorecard Year", 4), "");
  EXPECT_EQ(k.Cell("Key Metrics", 4), "");
  EXPECT_EQ(k.Cell("Direct / indirect", 4), "");
  EXPECT_EQ(k.Cell("Products", 4), "Cards");
  const char* headings[] = {"Clients 2024", "Revenue 2023", "", ""};
  const char* years[] = {"2024", "2023", "1999", "2024"};
  const char* direct[] = {"Indirect", "N/A", "N/A", "Direct"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(k.Cell("Initiative ID", i + 5), "3");
    EXPECT_EQ(k.Cell("Key Metrics", i + 5), headings[i]) << i;
    EXPECT_EQ(k.Cell("Scorecard Year", i + 5), years[i]) << i;
    EXPECT_EQ(k.Cell("Direct / indirect", i + 5), direct[i]) << i;
  }
}

// ---- the risk kind ----

Value Risk(const std::string& name, M more = M()) {
  M r{{"_id", Value(toolkit::ObjectId::New())}, {"Name", name}};
  for (const auto& e : more.Entries()) r.Set(e.key, e.value);
  return Value(r);
}

TEST_F(MasterExport, RiskRows) {
  REQUIRE_OPENPYXL();
  Configure({Field("CF33_1"), Field("CF33_2"), Field("CF33_4"), Field("CF33_9"), Field("CF33_8"), Field("CF33_6"),
             Field("CF33_7"), Field("CF43", "Shifts")});
  // Midnight of 10 May in a zone nine hours east of UTC is 9 May in UTC.
  toolkit::Time eastMidnight = toolkit::Time::Date(2024, 5, 10, 0, 0, 0, 0, 9 * 3600, "JST");
  Store("1", M{{"RiskIssues", Value(List{Risk("r1", M{{"Impact", "very high"}, {"Probability", "HIGH"},
                                                      {"Priority", "in-progress"}, {"Status", "on_hold"},
                                                      {"TargetResolution", Value(eastMidnight)}}),
                                         Risk("r2", M{{"TargetResolution", At(2001, 1, 1)}, {"Impact", "low"}})})}});
  Store("2", M{{"RiskIssues", Value(List{})},
               {"RiskIssuesClarity", Value(List{Value(M{{"Name", "clarity"}})})}});
  Store("3", M{{"RiskIssues", Value(List{Risk("s1")})}});
  Browser b = Login("xgina");
  Book k = Export(b, "RISKISSUE");
  ASSERT_EQ(DataRows(k), 4);
  const std::vector<std::string> group(k.header.begin() + xlsx::ParseColumnName(k.Col("Shifts")).first + 1,
                                       k.header.begin() + xlsx::ParseColumnName(k.Col("Comment User")).first);
  EXPECT_EQ(group, (std::vector<std::string>{"Risk Name", "Risk Description", "Target Resolution", "Risk Impact",
                                             "Risk Probability", "Risk Priority", "Risk Status"}));
  EXPECT_EQ(k.Cell("Risk Name", 2), "r1");
  EXPECT_EQ(k.Cell("Risk Name", 3), "r2");
  // The first letter of each word is raised and the rest is left alone: HIGH stays as it is, a
  // hyphen starts a new word as in In-Progress, an underscore does not, as in On_hold.
  EXPECT_EQ(k.Cell("Risk Impact", 2), "Very High");
  EXPECT_EQ(k.Cell("Risk Probability", 2), "HIGH");
  EXPECT_EQ(k.Cell("Risk Priority", 2), "In-Progress");
  EXPECT_EQ(k.Cell("Risk Status", 2), "On_hold");
  // Midnight of 10 May nine hours east is 15:00 on 9 May in UTC. The cell holds the UTC moment, so
  // the day shown is the 9th.
  EXPECT_NEAR(k.Number("Target Resolution", 2), Serial(2024, 5, 9) + 15.0 / 24, 1e-9);
  EXPECT_EQ(k.sheet.numberFormats[k.Col("Target Resolution") + "2"], "dd/mm/yyyy");
  EXPECT_EQ(k.Cell("Target Resolution", 3), "");
  EXPECT_EQ(k.Cell("Risk Impact", 3), "Low");
  EXPECT_EQ(k.Cell("Initiative ID", 4), "2");
  EXPECT_EQ(k.Cell("Risk Name", 4), "") << "RiskIssuesClarity is not read";
  EXPECT_EQ(k.Cell("Initiative ID", 5), "3");
  EXPECT_EQ(k.Cell("Risk Name", 5), "s1");

  // Which codes open the group and which columns it holds.
  struct Case { std::string what; List fields; std::vector<std::string> risk; };
  // Opening the group and having a column are two things. CF33_9 alone gives nothing, but next to
  // CF33_1, which opens the group, it brings Risk Impact. CF33_3 opens the group and has no
  // column. An empty expected list can therefore mean a closed group or an open one without
  // columns.
  const Case cases[] = {
      // An application that never set a risk switch (a new one) shows the whole group.
      {"no CF33 code", {}, {"Risk Name", "Risk Description", "Risk Symptoms", "Target Resolution", "Risk Impact",
                            "Risk Probability", "Risk Priority", "Risk Status"}},
      {"CF33_8 alone", {Field("CF33_8")}, {}},
      {"CF33_9 alone", {Field("CF33_9")}, {}},
      {"CF33_11 alone", {Field("CF33_11")}, {}},
      {"CF33_3 alone", {Field("CF33_3")}, {}},
      {"name and impact", {Field("CF33_1"), Field("CF33_9")}, {"Risk Name", "Risk Impact"}},
      {"CF33 opens for the symptoms", {Field("CF33"), Field("CF33_11")}, {"Risk Symptoms"}},
  };
  for (const auto& c : cases) {
    Configure(c.fields);
    Book r = Export(b, "RISKISSUE");
    EXPECT_EQ(DataRows(r), 4) << c.what;
    // Columns to the left of Comment User are searched, and the last risk column must stand
    // directly beside it. Data Source, further right, then shows that the cells after the group
    // have not shifted.
    const int user = xlsx::ParseColumnName(r.Col("Comment User")).first;
    std::vector<std::string> seen;
    for (int i = 0; i < user; ++i)
      if (r.header[i].rfind("Risk", 0) == 0 || r.header[i] == "Target Resolution") seen.push_back(r.header[i]);
    EXPECT_EQ(seen, c.risk) << c.what;
    if (!c.risk.empty()) { EXPECT_EQ(r.header[user - 1], c.risk.back()) << c.what; }
    EXPECT_EQ(r.Cell("Data Source", 2), "Non - Clarity") << c.what;
  }
}

// More switched-on tags than a sheet has columns: the header range cannot take its style, which is
// reported, and the workbook is written on (rows, date columns) instead of ending there.
TEST(MasterExportWorkbook, AHeaderStyleThatCannotBeGivenIsPrintedAndTheExportGoesOn) {
  duvev::controllers::MasterExportData d;
  // With as many enabled tags as a sheet has columns, the other columns of the header push it
  // beyond the limit.
  d.Tags.resize(xlsx::kMaxColumns);
  for (size_t k = 0; k < d.Tags.size(); ++k) {
    d.Tags[k].Name = "tag " + std::to_string(k);
    d.Tags[k].Enable = true;
  }
  d.Rows.resize(1);
  d.Rows[0].InitiativeID = "7";
  xlsx::Workbook book;
  // Standard output is caught around this one call and released before the checks, so that their
  // own messages are not swallowed. The call must return no error; the printed line is what tells
  // of the missing style.
  duvev_controllers_test::Capture out(1);
  toolkit::Error err = duvev::controllers::WriteMasterWorkbook(d, "UI", book);
  const std::string printed = out.Stop();
  EXPECT_FALSE(err) << err.Text();
  EXPECT_NE(printed.find("The header style could not be given: "), std::string::npos) << printed;
}

}  // namespace
