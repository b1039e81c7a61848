// The older session list, the action log of one session and the two login activity workbooks over
// HTTP: the positional tables, the order and the count of the older list, the log's condition and
// reach, the workbooks' conditions, order and rows read back, the rights gate and the session handles.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "apps/shared/session_handles.h"
#include "dalven/filter.h"
#include "reports_fixture.h"
#include "toolkit/json.h"
#include "toolkit/m.h"

namespace webcb_reports_test {
namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

class SessionLog : public ReportsTest {
 protected:
  void SetUp() override {
    ReportsTest::SetUp();
    // The folder outlives a single test, so it is emptied here; otherwise the exact file counts
    // below would include earlier exports.
    ClearReports();
  }
  // These routes answer the page itself, with no envelope around it, so the mere presence of
  // "IsError" marks a failure. An answer that is no map becomes an empty record, and the test goes
  // on to report its other checks.
  static M Bare(Browser& b, const std::string& route, const M& body) {
    Answer a = PostReport(b, route, body);
    EXPECT_TRUE(a.json.IsMap() && !a.json.AsM().Has("IsError")) << route << ": " << a.body;
    return a.json.IsMap() ? a.json.AsM() : M();
  }
  static M Older(Browser& b, const M& body) { return Bare(b, "getuserloginactivitylist2old", body); }
  // "Take" is sent even when it is 0, so PostReport does not add the largest page. The first
  // lookup below still expects both of its records, so 0 does not mean an empty page.
  static M Log(Browser& b, const std::string& logic, const List& entries, int64_t skip = 0, int64_t take = 0) {
    return Bare(b, "getdetaillogbasedonsession",
                M{{"Filter", Value(FilterOf(logic, entries))}, {"Skip", skip}, {"Take", take}});
  }
  static M Tree(const std::string& logic, const List& entries) { return M{{"Filter", Value(FilterOf(logic, entries))}}; }
  // The two overloads do different jobs: this one wraps sort entries into a request body, the next
  // returns an ordered copy of a list of ids.
  static M Sorted(const List& sort) { return M{{"Sort", Value(sort)}}; }
  static Strings Sorted(Strings s) {
    std::sort(s.begin(), s.end());
    return s;
  }
  // A workbook without sheets fails the check and yields a blank sheet, so the first element is
  // not read from an empty vector.
  static workbook_check::SeenSheet Sheet(const Answer& a) {
    auto sheets = workbook_check::ReadWorkbook(FileOf(a));
    EXPECT_EQ(sheets.size(), 1u);
    return sheets.empty() ? workbook_check::SeenSheet() : sheets[0];
  }
  // The session a sessions workbook's "Session Id" cell names: its sealed handle opened, "" for any
  // other text (a raw id included).
  static std::string OpenedCell(const workbook_check::SeenSheet& s, int row) {
    return appshared::OpenSessionHandle("web-cb", s.At("A" + std::to_string(row))).first;
  }
  // The seeded sessions of a sessions workbook, in row order: every cell a sealed handle, never an id.
  static Strings SessionRows(const workbook_check::SeenSheet& s) {
    Strings out;
    // Row 1 holds the headings. The check for a raw id covers each data row, while rows whose
    // opened id lacks the seeded prefix are left out of the result.
    for (int r = 2; r <= static_cast<int>(s.rowSizes.size()); ++r) {
      EXPECT_EQ(s.At("A" + std::to_string(r)).find("s15-"), std::string::npos) << "row " << r;
      const std::string id = OpenedCell(s, r);
      if (id.rfind("s15-", 0) == 0) out.push_back(id);
    }
    return out;
  }
};

TEST_F(SessionLog, TheOlderListTranslatesByPositionAndCountsItsOwnMatches) {
  auto b = Login("t15_admin");
  // The expected lists show which conditions took effect. Three "NL" conditions still give the two
  // "BE" sessions, so no filter was built; "contains" XX before a date "eq" gives s15-amy-1, so
  // the first condition was dropped. Dates are fourteen digits: 20170301080000 is 1 March
  // 08:00:00, exactly when s15-amy-1 was created. In the last case both "BE" sessions tie on
  // country and login id, and s15-bob-2 is still expected first.
  struct Case {
    const char* what;
    M body;
    Strings want;  // sorted unless the case sorts
    bool ordered;
  } cases[] = {
      {"no condition: newest first", M(), {"s15-bob-2", "s15-amy-2", "s15-bob-1", "s15-amy-1"}, true},
      {"three conditions under \"and\" build no filter",
       Tree("and", {Value(Entry("country", "eq", "NL")), Value(Entry("country", "eq", "NL")), Value(Entry("country", "eq", "NL"))}),
       {"s15-amy-1", "s15-amy-2", "s15-bob-1", "s15-bob-2"}, false},
      {"\"and\" with \"contains\" then \"eq\" compares both for equality",
       Tree("and", {Value(Entry("loginid", "contains", "t15_amy")), Value(Entry("country", "eq", "NL"))}), {"s15-amy-1"}, false},
      {"the same with a part of the login id matches nothing",
       Tree("and", {Value(Entry("loginid", "contains", "t15_a")), Value(Entry("country", "eq", "NL"))}), {}, false},
      {"\"and\" with a second \"eq\" of type date filters on the second only",
       Tree("and", {Value(Entry("country", "contains", "XX")), Value(Entry("created", "eq", "20170301080000", "date"))}),
       {"s15-amy-1"}, false},
      {"\"or\" with one \"startswith\" of type date keeps sessions from it",
       Tree("or", {Value(Entry("created", "startswith", "20170320000000", "date"))}), {"s15-amy-2", "s15-bob-2"}, false},
      {"a \"lte\" that is no fourteen digits compares with the zero time",
       Tree("and", {Value(Entry("created", "lte", "2017-04-01"))}), {}, false},
      {"\"eq\" on \"created\" without the date type matches nothing",
       Tree("and", {Value(Entry("created", "eq", "20170301080000"))}), {}, false},
      {"sort \"Created\" \"desc\"", Sorted({Value(M{{"Field", "Created"}, {"Dir", "desc"}})}),
       {"s15-bob-2", "s15-amy-2", "s15-bob-1", "s15-amy-1"}, true},
      {"\"DESC\" ascends", Sorted({Value(M{{"Field", "created"}, {"Dir", "DESC"}})}),
       {"s15-amy-1", "s15-bob-1", "s15-amy-2", "s15-bob-2"}, true},
      {"two sort entries sort by both",
       Sorted({Value(M{{"Field", "country"}, {"Dir", "asc"}}), Value(M{{"Field", "loginid"}, {"Dir", "desc"}})}),
       {"s15-bob-2", "s15-bob-1", "s15-amy-2", "s15-amy-1"}, true},
  };
  // The count is compared with all rows of the page, seeded or not. That holds because these
  // bodies name no "Take" and PostReport asks for the largest page.
  for (const auto& c : cases) {
    M page = Older(b, c.body);
    Strings ids = IdsOf(page, "s15-").first;
    EXPECT_EQ(c.ordered ? ids : Sorted(ids), c.want) << c.what;
    EXPECT_EQ(page.GetInt("Total"), static_cast<int64_t>(page.Get("Data").Items().size())) << c.what;
  }
  // Total counts the page's own matches, not every stored session.
  M amy = Older(b, M{{"Filter", Value(FilterOf("and", {Value(Entry("loginid", "eq", "t15_amy"))}))}, {"Take", 1}});
  // The page is cut to one row while t15_amy has two sessions, s15-amy-1 and s15-amy-2, so the
  // count must come from the matches and not from the rows returned.
  EXPECT_EQ(amy.Get("Data").Items().size(), 1u);
  EXPECT_EQ(amy.GetInt("Total"), 2);
}

TEST_F(SessionLog, TheLogOfASessionInAccessOrderAndItsReach) {
  auto admin = Login("t15_admin");
  M bob = Log(admin, "and", {Value(Entry("sessionid", "eq", "s15-bob-1"))});
  Strings ids;
  for (const auto& r : bob.Get("Data").Items()) ids.push_back(r.AsM().GetString("_id"));
  // Oldest first: L02 is of 5 January and L06 of 15 March. L06 carries another userid, so the
  // session alone decides what belongs to the log.
  EXPECT_EQ(ids, (Strings{"L02", "L06"}));
  EXPECT_EQ(bob.GetInt("Total"), 2);
  const M first = bob.Get("Data").Items()[0].AsM();
  Strings keys;
  for (const auto& e : first.Entries()) keys.push_back(e.key);
  // Names and order of the fields are both fixed here, so a field added to the answer or moved
  // within it must be changed in this list too.
  EXPECT_EQ(keys, (Strings{"_id", "UserID", "FullName", "FirstName", "LastName", "Country", "CountryCode", "Group",
                           "GroupDescription", "Module", "Do", "WhatChanged", "OldValue", "NewValue", "DateAccess",
                           "SessionID", "LoginTime", "ExpiredTime", "SourceType", "Sources", "RequestURI", "IPAddress"}));
  EXPECT_EQ(first.GetString("SessionID"), "s15-bob-1");
  // "or" pages every record for an administrator, Total counting them all.
  M all = Log(admin, "or", {Value(Entry("sessionid", "eq", "s15-bob-1"))}, 2, 3);
  EXPECT_EQ(all.Get("Data").Items().size(), 3u);
  EXPECT_EQ(all.GetInt("Total"), static_cast<int64_t>(AclRows("acl_log").size()));

  auto reader = Login("t15_reader");
  // The same "or" request that gave an administrator the whole table gives a reader nothing.
  EXPECT_EQ(Log(reader, "or", {Value(Entry("sessionid", "eq", "s15-bob-1"))}).GetInt("Total"), 0);
  EXPECT_EQ(Log(reader, "and", {Value(Entry("sessionid", "eq", "s15-bob-1"))}).GetInt("Total"), 0) << "a bare id";
  // The test seals the id itself, under the application name the server uses. Without a handle the
  // lookups that follow would prove nothing, hence the ASSERT.
  auto [bobHandle, berr] = appshared::SealSessionHandle("web-cb", "s15-bob-1");
  ASSERT_FALSE(berr);
  M viaHandle = Log(reader, "and", {Value(Entry("sessionid", "eq", bobHandle))});
  EXPECT_EQ(viaHandle.GetInt("Total"), 2);
  // The returned session ids are opened and compared as ids, so the check does not depend on the
  // handle's text.
  for (const auto& r : viaHandle.Get("Data").Items()) {
    auto [id, err] = appshared::OpenSessionHandle("web-cb", r.AsM().GetString("SessionID"));
    EXPECT_EQ(id, "s15-bob-1");
  }
  // This handle is properly sealed, yet its session belongs to t15_cat, whose only group is
  // SS_VIEW. A valid handle alone does not give access to a log.
  auto [catHandle, cerr] = appshared::SealSessionHandle("web-cb", "s15-cat-1");
  ASSERT_FALSE(cerr);
  EXPECT_EQ(Log(reader, "and", {Value(Entry("sessionid", "eq", catHandle))}).GetInt("Total"), 0)
      << "a session of a user outside the application";
}

TEST_F(SessionLog, TheSessionsWorkbook) {
  REQUIRE_OPENPYXL();
  auto b = Login("t15_admin");
  // By creation time: 2 April, 31 March, 15 March, 1 March. s15-cat-1 of 10 March is absent
  // because its user is outside the application.
  const Strings newest{"s15-bob-2", "s15-amy-2", "s15-bob-1", "s15-amy-1"};
  // The export reads some requests differently from the older list: "DESC" descends here but
  // ascends there, and "startswith" adds no condition here. Under "or", DE brings s15-amy-2 and
  // t15_bob brings both of his sessions; under "and" no session has both.
  struct Case {
    const char* what;
    M body;
    Strings want;
  } cases[] = {
      {"no condition and no sort: newest first", M(), newest},
      {"\"neq\" adds nothing", Tree("and", {Value(Entry("country", "neq", "NL"))}), newest},
      {"\"startswith\" adds nothing", Tree("and", {Value(Entry("loginid", "startswith", "t15_b"))}), newest},
      {"\"endswith\" adds nothing", Tree("and", {Value(Entry("loginid", "endswith", "bob"))}), newest},
      {"two conditions under \"or\"", Tree("or", {Value(Entry("country", "eq", "DE")), Value(Entry("loginid", "eq", "t15_bob"))}),
       {"s15-bob-2", "s15-amy-2", "s15-bob-1"}},
      {"the same under \"and\"", Tree("and", {Value(Entry("country", "eq", "DE")), Value(Entry("loginid", "eq", "t15_bob"))}), {}},
      {"\"desc\" descends", Sorted({Value(M{{"Field", "created"}, {"Dir", "desc"}})}), newest},
      {"\"DESC\" descends", Sorted({Value(M{{"Field", "created"}, {"Dir", "DESC"}})}), newest},
      {"an empty Dir descends", Sorted({Value(M{{"Field", "created"}, {"Dir", ""}})}), newest},
      {"\"asc\" ascends", Sorted({Value(M{{"Field", "created"}, {"Dir", "asc"}})}),
       {"s15-amy-1", "s15-bob-1", "s15-amy-2", "s15-bob-2"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SessionRows(Sheet(PostReport(b, "exportxlsuserloginactivity", c.body))), c.want) << c.what;

  Answer a = PostReport(b, "exportxlsuserloginactivity", M());
  const std::string name = a.json.AsM().GetString("Data");
  // The closing "2" is the first digit of the year, so the check also shows that the time stamp
  // follows the title directly.
  EXPECT_EQ(name.rfind("Application Audit Trail 2", 0), 0u) << name;
  const auto s = Sheet(a);
  EXPECT_EQ(s.name, "Sheet1");
  const Strings heads{"Session Id", "Login Id", "Last Login", "Expired Date"};
  for (size_t c = 0; c < heads.size(); ++c) {
    const std::string cell = std::string(1, static_cast<char>('A' + c)) + "1";
    EXPECT_EQ(s.At(cell), heads[c]);
    EXPECT_TRUE(s.fonts.at(cell).bold);
    EXPECT_EQ(s.fonts.at(cell).name, "Calibri");
  }
  // s15-amy-1: created 1 March 08:00 UTC, printed in the server's zone (UTC+9).
  const int row = [&] {
    for (int r = 2; r <= static_cast<int>(s.rowSizes.size()); ++r)
      if (OpenedCell(s, r) == "s15-amy-1") return r;
    return 0;
  }();
  ASSERT_GT(row, 0);
  EXPECT_EQ(s.At("B" + std::to_string(row)), "t15_amy");
  // The day is padded to two places, which gives the double blank before the 1. The expiry of
  // 09:00 UTC becomes 18:00 in the same way.
  EXPECT_EQ(s.At("C" + std::to_string(row)), "Wednesday, Mar  1 2017, 17:00:00");
  EXPECT_EQ(s.At("D" + std::to_string(row)), "Wednesday, Mar  1 2017, 18:00:00");
  EXPECT_FALSE(s.fonts.at("A" + std::to_string(row)).bold);
  // The administrator's log workbook opens the handle the sessions workbook wrote.
  const std::string handle = s.At("A" + std::to_string(row));
  // The first cell repeats the handle as it was sent, not the id inside it. The 11 rows are the
  // nine of the header block plus L09 and L01.
  const auto log = Sheet(PostReport(b, "exportxlsuserloginactivitylog", M{{"Id", handle}}));
  EXPECT_EQ(log.At("B1"), handle);
  EXPECT_EQ(log.rowSizes.size(), 11u);
}

TEST_F(SessionLog, TheLogWorkbook) {
  REQUIRE_OPENPYXL();
  auto b = Login("t15_admin");
  // The header block is printed from these request values, not from the stored session. "Created"
  // comes out as 08:00, with no shift to the server's zone, and "x" is no date, so "Expired"
  // prints the zero time although the stored session has a real expiry.
  const M session{{"Id", "s15-amy-1"}, {"LoginId", "t15_amy"}, {"FullName", "Amy Brook"}, {"Country", "NL"},
                  {"GroupDescription", "Viewers"}, {"Created", "20170301080000"}, {"Expired", "x"}};
  Answer a = PostReport(b, "exportxlsuserloginactivitylog", session);
  const std::string name = a.json.AsM().GetString("Data");
  EXPECT_EQ(name.rfind("Application Audit Trails Details 2", 0), 0u) << name;
  const auto s = Sheet(a);
  // The eighth, empty pair stands for the blank row 8 between the session's details and the
  // headings in row 9.
  const Strings labels{"Session Id", "Login Id", "Full Name", "Country", "User Role(s)", "Last Login", "Expired Date", ""};
  const Strings texts{"s15-amy-1", "t15_amy", "Amy Brook", "NL", "Viewers", "Wednesday, Mar  1 2017, 08:00:00",
                      "Monday, Jan  1 0001, 00:00:00", ""};
  for (size_t r = 0; r < labels.size(); ++r) {
    EXPECT_EQ(s.At("A" + std::to_string(r + 1)), labels[r]);
    EXPECT_EQ(s.At("B" + std::to_string(r + 1)), texts[r]);
  }
  EXPECT_TRUE(s.fonts.at("A1").bold);
  EXPECT_FALSE(s.fonts.at("B1").bold);
  const Strings heads{"Action", "What Changed", "Old Value", "New Value", "Action Time", "Resource Url", "Sources"};
  for (size_t c = 0; c < heads.size(); ++c) {
    const std::string cell = std::string(1, static_cast<char>('A' + c)) + "9";
    EXPECT_EQ(s.At(cell), heads[c]);
    EXPECT_TRUE(s.fonts.at(cell).bold) << cell;
  }
  // Newest first: L09 (1 March 08:10 UTC, in the server's zone), then L01.
  EXPECT_EQ(s.rowSizes.size(), 11u);
  // The stored texts are "open page", "don't" and "ABC def". A letter that follows a non-letter is
  // raised, which turns the t after the apostrophe into a capital, and the other letters keep
  // their case, so "ABC" stays.
  EXPECT_EQ(s.At("A10"), "Open Page");
  EXPECT_EQ(s.At("B10"), "Title");
  EXPECT_EQ(s.At("C10"), "Don'T");
  EXPECT_EQ(s.At("D10"), "ABC Def");
  EXPECT_EQ(s.At("E10"), "Wednesday, Mar  1 2017, 17:10:00");
  EXPECT_EQ(s.At("F10"), "/web-cb/acl/default");
  EXPECT_EQ(s.At("G10"), "page");
  EXPECT_EQ(s.At("A11"), "Open Page");

  // Two different modules: rows 1 to 9 only; two exports in one request pair give two files.
  M twoModules = session;
  // Both records of this session are of "Dashboard", yet naming it together with "Config" selects
  // neither. The sheet then ends at the headings in row 9.
  twoModules.Set("Modules", Value(Texts({"Dashboard", "Config"})));
  EXPECT_EQ(Sheet(PostReport(b, "exportxlsuserloginactivitylog", twoModules)).rowSizes.size(), 9u);
  // SetUp emptied the folder, so the two files are those of the two exports above. They must have
  // different names even when both are written within one second.
  EXPECT_EQ(Reports().size(), 2u);

  // A download folder that is a file: a failure and no file.
  const std::string saved = base_->DownloadPath;
  // The server reads the path from the same object, so the change takes effect at once. The check
  // in the loop is an EXPECT because an early return would skip the line that restores the path,
  // and later tests would run with a broken folder.
  base_->DownloadPath = saved + "/" + webcb_controllers_test::kDownloadFile;
  for (const char* route : {"exportxlsuserloginactivity", "exportxlsuserloginactivitylog"}) {
    Answer failed = PostReport(b, route, session);
    EXPECT_TRUE(failed.json.AsM().Get("IsError").Bool()) << route << ": " << failed.body;
  }
  base_->DownloadPath = saved;
  EXPECT_EQ(Reports().size(), 2u);
}

TEST_F(SessionLog, HandlesForEveryoneButAnAdministratorAndTheRights) {
  REQUIRE_OPENPYXL();
  auto none = Login("t15_none");
  // The refusal arrives as a record with a "Message" on all four routes, including the two that
  // otherwise answer a bare page.
  for (const char* route : {"getuserloginactivitylist2old", "getdetaillogbasedonsession", "exportxlsuserloginactivity",
                            "exportxlsuserloginactivitylog"}) {
    Answer a = PostReport(none, route, M());
    EXPECT_EQ(a.json.AsM().GetString("Message"), "Access denied") << route << ": " << a.body;
  }
  EXPECT_TRUE(Reports().empty());

  auto reader = Login("t15_reader");
  M page = Older(reader, Sorted({Value(M{{"Field", "created"}, {"Dir", "asc"}})}));
  // The whole answer is searched as text, so a raw id in any field would be found, not just one in
  // "_id".
  EXPECT_EQ(toolkit::Jsonify(Value(page)).find("s15-"), std::string::npos);
  std::string amyHandle;
  // Each row must open without an error, seeded or not. "id" and "_id" must be the same text, and
  // the handle kept here is used for the log and the workbook below.
  for (const auto& r : page.Get("Data").Items()) {
    auto [id, err] = appshared::OpenSessionHandle("web-cb", r.AsM().GetString("_id"));
    EXPECT_FALSE(err);
    EXPECT_EQ(r.AsM().GetString("id"), r.AsM().GetString("_id"));
    if (id == "s15-amy-1") amyHandle = r.AsM().GetString("_id");
  }
  ASSERT_FALSE(amyHandle.empty());
  // The session s15-amy-1 holds L01 and L09.
  EXPECT_EQ(Log(reader, "and", {Value(Entry("sessionid", "eq", amyHandle))}).GetInt("Total"), 2);

  const auto sessions = Sheet(PostReport(reader, "exportxlsuserloginactivity", M()));
  for (int r = 2; r <= static_cast<int>(sessions.rowSizes.size()); ++r)
    EXPECT_EQ(sessions.At("A" + std::to_string(r)).find("s15-"), std::string::npos);
  const auto log = Sheet(PostReport(reader, "exportxlsuserloginactivitylog", M{{"Id", amyHandle}}));
  EXPECT_EQ(log.At("B1"), amyHandle);
  EXPECT_EQ(log.rowSizes.size(), 11u);
  // A bare id, or a handle of a session outside the application: the header block alone.
  EXPECT_EQ(Sheet(PostReport(reader, "exportxlsuserloginactivitylog", M{{"Id", "s15-amy-1"}})).rowSizes.size(), 9u);
}

}  // namespace
}  // namespace webcb_reports_test
