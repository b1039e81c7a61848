// The application usage grid and its workbook over HTTP: the scope by role, the selection lists and
// date range, the tree form with "startswith", the workbook's rows and action times, the rights gate,
// sealed session handles and failed saves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/shared/session_handles.h"
#include "reports_fixture.h"
#include "toolkit/m.h"

namespace duvev_access_reports_test {
namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;
using Strings = std::vector<std::string>;

// Posts report requests as users with different rights and checks both answers of the usage
// report: the grid's JSON page and the workbook file it names. The download folder is emptied
// before each test, so the file counts cover that test's own exports. Grid and Filter build
// requests and reduce answers to seeded ids, which lets most expectations be short id lists. The
// seeded records serve both routes, so a change to one of them shifts the expected lists and
// totals in several tests.
class UsageDetails : public ReportsTest {
 protected:
  void SetUp() override { ClearDownloads(); }

  // The ids of the page's seeded usage records ("u94-"), in order, with the page's total.
  static std::pair<Strings, int64_t> Grid(Browser& b, const M& body, const std::string& key = "") {
    // The expectation on IsError does not stop the test: a refused request is reported with its
    // body, and the caller then goes on with whatever ids and total could be read.
    Answer a = PostReport(b, "getappusagedetails", body, key);
    M env = a.json.AsM();
    EXPECT_FALSE(env.Get("IsError").Bool()) << a.body;
    M page = env.Get("Data").AsM();
    Strings ids;
    // Records that the seeding did not write are skipped here but still counted in the total, so
    // the two halves of the result need not agree in number.
    for (const auto& r : page.Get("Data").Items())
      if (r.AsM().GetString("_id").rfind("u94-", 0) == 0) ids.push_back(r.AsM().GetString("_id"));
    return {ids, page.GetInt("Total")};
  }
  // Wraps a single entry in the grid's tree form, a logic word over a list of entries. With one
  // entry "and" and "or" select the same records, so the cases can use either.
  static M Filter(const std::string& logic, const M& entry) {
    return M{{"Logic", logic}, {"Filters", Value(List{Value(entry)})}};
  }
};

TEST_F(UsageDetails, TheScopeIsTheRoleRecordedWithEachAction) {
  auto b = Login("vera");
  Answer all = PostReport(b, "getappusagedetails", M());
  M page = all.json.AsM().Get("Data").AsM();
  // A request without Skip and Take is not cut into pages: the items sent are as many as the
  // total.
  EXPECT_EQ(page.GetInt("Total"), static_cast<int64_t>(page.Get("Data").Items().size())) << all.body;
  // Newest first is the default order. u94-7 has no time and therefore comes last here, and first
  // in the ascending case of the next test.
  EXPECT_EQ(Grid(b, M()).first, (Strings{"u94-6", "u94-5", "u94-4", "u94-3", "u94-2", "u94-1", "u94-7"}));
  // A's key: A's roles only, not duv-ev's own.
  EXPECT_EQ(Grid(b, M(), KeyOf(kAppA)).first, (Strings{"u94-5", "u94-4", "u94-1", "u94-7"}));
  // A key that does not open selects nothing.
  auto none = Grid(b, M(), "zz");
  EXPECT_TRUE(none.first.empty());
  EXPECT_EQ(none.second, 0);
}

TEST_F(UsageDetails, SelectionListsDateRangeTreeAndPaging) {
  auto b = Login("vera");
  // Each case posts one kind of restriction alone, and its text names the case when it fails. The
  // finish value is the first moment of 6 March, yet the bound runs to the end of that day. For
  // "neq" the full list is the point: five of the seven records carry the action Edit, so a filter
  // that took effect would leave only u94-2 and u94-1.
  struct Case {
    const char* what;
    M body;
    Strings want;
  } cases[] = {
      {"a finishing day bounds expiredtime up to the next midnight", M{{"FinishDate", "20240306000000"}},
       {"u94-2", "u94-1"}},
      {"a start bounds dateaccess", M{{"StartDate", "20240309000000"}}, {"u94-6", "u94-5"}},
      {"login ids and countries", M{{"LoginID", Value(List{Value("t93_bob"), Value("t93_cat")})}}, {"u94-6", "u94-2"}},
      {"actions", M{{"Action", Value(List{Value("save")})}}, {"u94-2"}},
      {"startswith on do in any case",
       M{{"Filter", Value(Filter("and", M{{"Field", "do"}, {"Operator", "startswith"}, {"Value", "open"}}))}},
       {"u94-1"}},
      {"endswith", M{{"Filter", Value(Filter("or", M{{"Field", "do"}, {"Operator", "endswith"}, {"Value", "AVE"}}))}},
       {"u94-2"}},
      {"neq adds nothing",
       M{{"Filter", Value(Filter("and", M{{"Field", "do"}, {"Operator", "neq"}, {"Value", "Edit"}}))}},
       {"u94-6", "u94-5", "u94-4", "u94-3", "u94-2", "u94-1", "u94-7"}},
      {"a sort entry", M{{"Sort", Value(List{Value(M{{"Field", "dateaccess"}, {"Dir", "asc"}})})}},
       {"u94-7", "u94-1", "u94-2", "u94-3", "u94-4", "u94-5", "u94-6"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Grid(b, c.body).first, c.want) << c.what;
  // The Edit records in default order are u94-6, u94-5, u94-4, u94-3 and u94-7. Skipping one and
  // taking two leaves u94-5 and u94-4, while the total still counts the five found before paging.
  auto page = Grid(b, M{{"Action", Value(List{Value("Edit")})}, {"Skip", 1}, {"Take", 2}});
  EXPECT_EQ(page.first, (Strings{"u94-5", "u94-4"}));
  EXPECT_EQ(page.second, 5);  // u94-3 to u94-7 but u94-8 (out of scope)
}

// Names starting with "$" are operators to the database, not stored keys. They are refused as a
// filter field and as a sort field, and the message has to contain the "$" of the refused name.
TEST_F(UsageDetails, FieldsMustBeStoredKeys) {
  auto b = Login("vera");
  for (const M& body : {M{{"Filter", Value(Filter("and", M{{"Field", "$where"}, {"Operator", "eq"}, {"Value", "1"}}))}},
                        M{{"Sort", Value(List{Value(M{{"Field", "$natural"}})})}}}) {
    // Both routes take the same body, so the export must refuse what the grid refuses. The file
    // count at the end shows that the refusal comes before a workbook is saved.
    for (const char* route : {"getappusagedetails", "getappusagedetailsxls"}) {
      Answer a = PostReport(b, route, body);
      EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << route << ": " << a.body;
      EXPECT_NE(a.json.AsM().GetString("Message").find("$"), std::string::npos) << a.body;
    }
  }
  EXPECT_EQ(FilesInDownload(), 0u);
}

TEST_F(UsageDetails, TheWorkbookKeepsChangesAndPageVisits) {
  REQUIRE_OPENPYXL();
  auto b = Login("vera");
  Answer a = PostReport(b, "getappusagedetailsxls", M());
  const std::string path = FileOf(a);
  const std::string name = a.json.AsM().GetString("Data");
  EXPECT_EQ(name.rfind("Application Usage Details ", 0), 0u) << name;
  // The time in the name changes with each run, so only the prefix and the length are compared.
  // The sample name stands for a stamp of 14 digits.
  EXPECT_EQ(name.size(), std::string("Application Usage Details 20240101000000.xlsx").size()) << name;
  auto sheets = workbook_check::ReadWorkbook(path);
  // This has to stop the test on failure, because the first sheet is used by reference right
  // below.
  ASSERT_EQ(sheets.size(), 1u);
  const auto& s = sheets[0];
  EXPECT_EQ(s.name, "Sheet1");
  const Strings titles{"Login ID", "Full Name", "Country", "User Role(s)", "Action", "What Changed",
                       "Old Value", "New Value", "Action Time", "Resource Url", "Sources"};
  for (size_t c = 0; c < titles.size(); ++c) {
    // One letter is enough for the 11 titles: index 0 gives A1 and index 10 gives K1. The scheme
    // ends at 26 columns.
    const std::string cell = std::string(1, static_cast<char>('A' + c)) + "1";
    EXPECT_EQ(s.At(cell), titles[c]);
    EXPECT_TRUE(s.fonts.at(cell).bold);
    EXPECT_EQ(s.fonts.at(cell).name, "Calibri");
    EXPECT_EQ(s.fonts.at(cell).size, 11);
  }
  // Kept, newest first: u94-6 (values differ), u94-2 (differ), u94-1 (the "-" form), u94-7 (differ, no
  // time). Left out: equal values (u94-3), no values (u94-4), "-" and "-" of another change (u94-5).
  Strings uris, times;
  // Row 1 holds the titles, so the data starts at row 2 and runs to the last row present.
  // Comparing the whole lists afterwards also catches a row that should have been left out.
  for (int r = 2; r <= static_cast<int>(s.rowSizes.size()); ++r) {
    uris.push_back(s.At("J" + std::to_string(r)));
    times.push_back(s.At("I" + std::to_string(r)));
  }
  EXPECT_EQ(uris, (Strings{"/duv-ev/page/u94-6", "/duv-ev/page/u94-2", "/duv-ev/page/u94-1", "/duv-ev/page/u94-7"}));
  // The day is padded with a blank to two places, and the hour runs from 00 to 23 with AM or PM
  // still added, as in "14:03:09 PM". A record without a time shows the first day of year 1.
  EXPECT_EQ(times, (Strings{"Tuesday, March 12 2024, 12:00:00 PM", "Wednesday, March  6 2024, 00:30:00 AM",
                            "Tuesday, March  5 2024, 14:03:09 PM", "Monday, January  1 0001, 00:00:00 AM"}));
  // Row 2 is u94-6, the newest record kept: its "Field" went from 1 to 2. Data rows use the font
  // of the titles without the bold.
  EXPECT_EQ(s.At("A2"), "t93_cat");
  EXPECT_EQ(s.At("D2"), "Viewer");
  EXPECT_EQ(s.At("F2"), "Field");
  EXPECT_EQ(s.At("G2"), "1");
  EXPECT_EQ(s.At("H2"), "2");
  EXPECT_EQ(s.At("K2"), "web");
  EXPECT_FALSE(s.fonts.at("A2").bold);
  EXPECT_EQ(s.fonts.at("A2").name, "Calibri");

  // A key that does not open: the title row alone.
  auto empty = workbook_check::ReadWorkbook(FileOf(PostReport(b, "getappusagedetailsxls", M(), "zz")));
  ASSERT_EQ(empty.size(), 1u);
  EXPECT_EQ(empty[0].rowSizes.size(), 1u);
}

TEST_F(UsageDetails, TwoExportsGiveTwoFilesAndAFailedSaveNone) {
  auto b = Login("vera");
  std::string first = FileOf(PostReport(b, "getappusagedetailsxls", M()));
  std::string second = FileOf(PostReport(b, "getappusagedetailsxls", M()));
  // The exports follow each other directly, so their stamps may well be equal to the second. The
  // paths must differ even then, or the second workbook would replace the first and the count
  // would be 1.
  EXPECT_NE(first, second);
  EXPECT_EQ(FilesInDownload(), 2u);

  const std::string saved = base_->DownloadPath;
  // A plain file stands where a folder is needed, so nothing can be created beneath it, whatever
  // rights the test process has.
  const std::string blocker = saved + "/not-a-folder";
  { std::FILE* f = std::fopen(blocker.c_str(), "w"); std::fclose(f); }
  base_->DownloadPath = blocker + "/reports";
  Answer failed = PostReport(b, "getappusagedetailsxls", M());
  // The real folder is put back straight after the request, so nothing later in the test runs with
  // the broken path.
  base_->DownloadPath = saved;
  EXPECT_TRUE(failed.json.AsM().Get("IsError").Bool()) << failed.body;
  EXPECT_TRUE(failed.json.AsM().Get("Data").IsNil()) << "no file is named";
  EXPECT_EQ(FilesInDownload(), 3u);  // the two workbooks and the blocker
}

TEST_F(UsageDetails, ANonAdministratorGetsSealedHandlesAndFiltersWithThem) {
  auto b = Login("carl");
  const std::string key = KeyOf(kAppA);
  Answer a = PostReport(b, "getappusagedetails", M(), key);
  M page = a.json.AsM().Get("Data").AsM();
  std::string handle;
  for (const auto& r : page.Get("Data").Items()) {
    M row = r.AsM();
    const std::string sealed = row.GetString("sessionid");
    // Checked for each row of the page, as one row with a bare id would be enough to give a
    // session away.
    EXPECT_FALSE(IsSeededSessionId(sealed)) << "a session id reached a non-administrator";
    // The handle must open under the application's name and give back the stored id. u94-1 is the
    // sample whose session is known, and its handle is kept for the filters below.
    auto [id, err] = appshared::OpenSessionHandle("duv-ev", sealed);
    EXPECT_FALSE(err) << err.Text();
    if (row.GetString("_id") == "u94-1") {
      EXPECT_EQ(id, "s-amy-1");
      handle = sealed;
    }
  }
  // Without a handle the filters below would compare with an empty text and prove nothing, so the
  // test ends here if u94-1 was not on the page.
  ASSERT_FALSE(handle.empty()) << a.body;
  auto bySession = [&](const std::string& op, const std::string& value) {
    return PostReport(b, "getappusagedetails",
                      M{{"Filter", Value(Filter("and", M{{"Field", "sessionid"}, {"Operator", op}, {"Value", value}}))}},
                      key);
  };
  // The handle stands for the session: every record of s-amy-1 under A's roles.
  Answer found = bySession("eq", handle);
  EXPECT_EQ(found.json.AsM().Get("Data").AsM().GetInt("Total"), 4) << found.body;
  // A bare session id is no handle and finds nothing; other comparisons on it are refused.
  EXPECT_EQ(bySession("eq", "s-amy-1").json.AsM().Get("Data").AsM().GetInt("Total"), 0);
  EXPECT_TRUE(bySession("contains", "amy").json.AsM().Get("IsError").Bool());
  M sorted{{"Sort", Value(List{Value(M{{"Field", "sessionid"}})})}};
  // Sorting by the session is refused as well, since the order of the rows would tell how the
  // hidden ids compare.
  EXPECT_TRUE(PostReport(b, "getappusagedetails", sorted, key).json.AsM().Get("IsError").Bool());
  // An administrator filters on the id itself.
  auto root = Login("vera");
  // The key is the same as carl's, so both requests cover A's roles and must reach the same total
  // of 4.
  Answer direct = PostReport(root, "getappusagedetails",
                             M{{"Filter", Value(Filter("and", M{{"Field", "sessionid"}, {"Operator", "eq"},
                                                               {"Value", "s-amy-1"}}))}},
                             key);
  EXPECT_EQ(direct.json.AsM().Get("Data").AsM().GetInt("Total"), 4) << direct.body;
}

TEST_F(UsageDetails, TheRightIsRequired) {
  auto ann = Login("ann");
  for (const char* route : {"getappusagedetails", "getappusagedetailsxls"}) {
    for (const std::string& key : {std::string(), KeyOf(kAppA)}) {
      Answer a = PostReport(ann, route, M(), key);
      EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << route << ": " << a.body;
      // A refusal must carry no record either: the error flag alone would not show rows sent along
      // with it.
      EXPECT_EQ(a.body.find("u94-"), std::string::npos);
    }
  }
  auto carl = Login("carl");
  // carl may read the grid with A's key, as the test before shows. Without a key the request is
  // for duv-ev itself, where he lacks the right.
  EXPECT_TRUE(PostReport(carl, "getappusagedetails", M()).json.AsM().Get("IsError").Bool());
  EXPECT_EQ(FilesInDownload(), 0u);
}

}  // namespace
}  // namespace duvev_access_reports_test
