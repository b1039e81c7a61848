// The older login activity list, the action log of one session and the two login activity workbooks
// over HTTP, under the server's UTC+9 zone; workbooks read back by the project's reader and openpyxl.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "apps/shared/activity_grid.h"
#include "apps/shared/session_handles.h"
#include "reports_fixture.h"
#include "toolkit/m.h"
#include "toolkit/time.h"

namespace duvev_access_reports_test {
namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;
using Strings = std::vector<std::string>;


// Adds two users, their sessions and twelve log records to the shared seed. The list and workbook
// tests compare only sessions with known ids, because each Login of a test may add sessions of its
// own to the same store.
class SessionLog : public ReportsTest {
 protected:
  // This function hides the fixture's, so it has to call it first. gtest runs it again for each
  // round of a repeated run, and the static flag keeps the rows with their fixed ids from being
  // inserted twice.
  static void SetUpTestSuite() {
    ReportsTest::SetUpTestSuite();
    static bool seeded = false;
    if (seeded) return;
    seeded = true;
    const std::string a = "SS_APP_" + kAppA + "_";
    InsertAcl("acl_users", M{{"_id", "u-t96_dan"}, {"loginid", "t96_dan"}, {"enable", true},
                             {"groups", Value(List{Value(a + "VIEW")})}});
    // The only group is in lower case and belongs to no application, so this user's session shows
    // up just where the group prefix is matched in any case.
    InsertAcl("acl_users", M{{"_id", "u-t96_low"}, {"loginid", "t96_low"}, {"enable", true},
                             {"groups", Value(List{Value("ss_lower_view")})}});
    // 5 January is earlier than the other seeded sessions, which puts s-low-1 at the end of every
    // newest-first list, although it is inserted after the t93_ sessions and so comes last in
    // natural order too.
    toolkit::Time created = toolkit::Time::Date(2024, 1, 5, 9);
    InsertAcl("acl_sessions", M{{"_id", "s-low-1"}, {"loginid", "t96_low"}, {"country", "FR"}, {"created", Value(created)},
                                {"expired", Value(created.AddDate(0, 0, 1))}});
    InsertAcl("acl_sessions", M{{"_id", "s-dan-1"}, {"loginid", "t96_dan"}, {"country", "NL"},
                                {"created", Value(toolkit::Time::Date(2024, 7, 1, 8, 30))},
                                {"expired", Value(toolkit::Time::Date(2024, 7, 1, 9, 30))}});
    // Record 0 has the "-" form, record 1 an apostrophe in its action, record 2 equal old and new
    // values; the rest change "o3" to "n3" and so on. Even records belong to M1, odd ones to M2,
    // one minute apart from 10:00 UTC. Counting the ids from 100 keeps their text order equal to
    // the time order.
    for (int i = 0; i < 12; ++i) {
      std::string do_ = i == 0 ? "open page" : i == 1 ? "don't" : "edit";
      std::string oldValue = i == 0 ? "-" : i == 1 ? "a" : i == 2 ? "same" : "o" + std::to_string(i);
      std::string newValue = i == 0 ? "-" : i == 1 ? "b" : i == 2 ? "same" : "n" + std::to_string(i);
      InsertAcl("acl_log", M{{"_id", "d96-" + std::to_string(100 + i)}, {"userid", "t96_dan"}, {"sessionid", "s-dan-1"},
                             {"group", "XX_T96"}, {"do", do_}, {"module", i % 2 == 0 ? "M1" : "M2"},
                             {"whatchanged", i == 0 ? "-" : "Name"}, {"oldvalue", oldValue}, {"newvalue", newValue},
                             {"requesturi", "/r/" + std::to_string(i)}, {"sources", "web"},
                             {"dateaccess", Value(toolkit::Time::Date(2024, 7, 1, 10, i))}});
    }
  }
  void SetUp() override { ClearDownloads(); }

  // A refusal is a JSON map as well, so only the absence of "IsError" tells a page from it.
  static M Page(const Answer& a) {
    EXPECT_TRUE(a.json.IsMap()) << a.body;
    EXPECT_FALSE(a.json.AsM().Has("IsError")) << a.body;
    return a.json.AsM();
  }
  // The ids of the page's sessions of t93_ users and of t96_low, in order.
  static Strings Ids(const M& page) {
    // Sessions of t96_dan and of the tests' own logins are left out, so the expected lists hold
    // however many logins have run before.
    Strings out;
    for (const auto& v : page.Get("Data").Items()) {
      M r = v.AsM();
      const std::string login = r.GetString("loginid");
      if (login.rfind("t93_", 0) == 0 || login == "t96_low") out.push_back(r.GetString("_id"));
    }
    return out;
  }
  // The first row is a parameter because the two workbooks differ: data starts at row 2 in the
  // sessions workbook and at row 10 in the log workbook.
  static Strings Cells(const workbook_check::SeenSheet& s, const std::string& col, int from) {
    Strings out;
    for (int r = from; r <= static_cast<int>(s.rowSizes.size()); ++r) out.push_back(s.At(col + std::to_string(r)));
    return out;
  }
  // A sessions workbook with its "Session Id" cells opened: each must be a sealed handle, never an id.
  static workbook_check::SeenSheet Opened(workbook_check::SeenSheet s) {
    // The sheet is a copy, so the caller's own still holds the handles. Only texts are replaced
    // and no row moves: a row number found in the opened copy is valid in the sealed sheet too.
    for (auto& [cell, text] : s.cells) {
      if (cell[0] != 'A' || cell == "A1") continue;
      EXPECT_FALSE(IsSeededSessionId(text)) << cell << ": a session id left the server";
      text = appshared::OpenSessionHandle("duv-ev", text).first;
    }
    return s;
  }
  static workbook_check::SeenSheet Book(const Answer& a, const std::string& title) {
    EXPECT_EQ(a.json.AsM().GetString("Data").rfind(title + " ", 0), 0u) << a.body;
    auto sheets = workbook_check::ReadWorkbook(FileOf(a));
    EXPECT_EQ(sheets.size(), 1u);
    return sheets.empty() ? workbook_check::SeenSheet() : sheets[0];
  }
};

TEST_F(SessionLog, TheOlderList) {
  auto b = Login("vera");
  const char* route = "getuserloginactivitylist2old";
  M all = Page(PostReport(b, route, M()));
  EXPECT_EQ(Ids(all), (Strings{"s-cat-1", "s-amy-2", "s-bob-1", "s-amy-1", "s-low-1"}));
  EXPECT_EQ(all.GetInt("Total"), static_cast<int64_t>(all.Get("Data").Items().size()));
  Answer notJson = Post(b, std::string("/duv-ev/acl/") + route, "not json");
  ASSERT_TRUE(notJson.json.IsMap()) << notJson.body;
  EXPECT_EQ(notJson.json.AsM().GetString("Message"), "The grid request is no JSON object") << notJson.body;
  // Take 0 (the pages' own size) with a Skip lists from the next row on.
  auto every = [](const M& page) {
    Strings out;
    for (const auto& v : page.Get("Data").Items()) out.push_back(v.AsM().GetString("_id"));
    return out;
  };
  Strings full = every(all);
  // Must stop the test here: with fewer than three rows the unsigned subtraction below would wrap
  // around and the iterators would run past the end.
  ASSERT_GT(full.size(), 3u);
  const Strings next = every(Page(PostReport(b, route, M{{"Skip", 3}, {"Take", 0}})));
  // The page ends at the default size or at the end of the list, whichever comes first: with 7
  // rows in all and a larger default, a Skip of 3 leaves the last 4.
  const size_t page = std::min<size_t>(full.size() - 3, appshared::reports::kDefaultGridTake);
  EXPECT_EQ(next, Strings(full.begin() + 3, full.begin() + 3 + static_cast<std::ptrdiff_t>(page)));
  // A request with a filter comes back in the store's natural order, here the order of insertion,
  // even when the filter yields no condition; without one the newest is first. Both ends of a span
  // count. In the two-entry sort BE and FR come before NL, and within NL the login ids descend:
  // cat, bob, amy.
  struct Case {
    const char* what;
    M body;
    Strings want;
  } cases[] = {
      {"and, contains in any case", M{{"Filter", Value(FilterOf("and", List{Value(Entry("loginid", "contains", "AMY"))}))}},
       {"s-amy-1", "s-amy-2"}},
      {"and, a span with both ends", M{{"Filter", Value(FilterOf("and", List{Value(Entry("created", "gte", "20240115090000")),
                                                                            Value(Entry("created", "lte", "20240120090000"))}))}},
       {"s-bob-1", "s-amy-2"}},
      {"or, E1's eq decides", M{{"Filter", Value(FilterOf("or", List{Value(Entry("loginid", "contains", "t93_amy")),
                                                                    Value(Entry("loginid", "eq", "t93_cat"))}))}},
       {"s-amy-1", "s-amy-2", "s-cat-1"}},
      {"or, one gte: no condition and natural order",
       M{{"Filter", Value(FilterOf("or", List{Value(Entry("created", "gte", "20240115090000"))}))}},
       {"s-amy-1", "s-bob-1", "s-amy-2", "s-cat-1", "s-low-1"}},
      {"three entries: no condition",
       M{{"Filter", Value(FilterOf("and", List{Value(Entry("loginid", "eq", "x")), Value(Entry("loginid", "eq", "y")),
                                               Value(Entry("loginid", "eq", "z"))}))}},
       {"s-amy-1", "s-bob-1", "s-amy-2", "s-cat-1", "s-low-1"}},
      {"a date with dashes is the zero time",
       M{{"Filter", Value(FilterOf("and", List{Value(Entry("created", "gte", "2024-01-15"))}))}},
       {"s-amy-1", "s-bob-1", "s-amy-2", "s-cat-1", "s-low-1"}},
      {"sort on LoginID desc, then newest first", M{{"Sort", Value(List{Value(M{{"Field", "LoginID"}, {"Dir", "desc"}})})}},
       {"s-low-1", "s-cat-1", "s-bob-1", "s-amy-2", "s-amy-1"}},
      {"two sort entries", M{{"Sort", Value(List{Value(M{{"Field", "country"}, {"Dir", "asc"}}),
                                                Value(M{{"Field", "loginid"}, {"Dir", "desc"}})})}},
       {"s-amy-2", "s-low-1", "s-cat-1", "s-bob-1", "s-amy-1"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Ids(Page(PostReport(b, route, c.body))), c.want) << c.what;
  // Total counts what the page's conditions select.
  M amy = Page(PostReport(
      b, route, M{{"Filter", Value(FilterOf("and", List{Value(Entry("loginid", "contains", "amy"))}))}, {"Take", 1}}));
  // One row is asked for but two sessions match, so Total is not the number of rows sent.
  EXPECT_EQ(amy.GetInt("Total"), 2);
  // A sort on "$where" is answered with an error, not with a page.
  EXPECT_TRUE(PostReport(b, route, M{{"Sort", Value(List{Value(M{{"Field", "$where"}})})}}).json.AsM().Get("IsError").Bool());
}

TEST_F(SessionLog, TheLogOfOneSession) {
  auto b = Login("vera");
  // Ten of the twelve records fit in the page, oldest first, while Total counts them all. d96-102,
  // whose values are equal, is among them here; the log workbook leaves it out.
  M page = Page(PostReport(b, "getdetaillogbasedonsession",
                           M{{"Filter", Value(FilterOf("and", List{Value(Entry("sessionid", "eq", "s-dan-1"))}))}, {"Take", 10}}));
  List rows = page.Get("Data").Items();
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_EQ(page.GetInt("Total"), 12);
  EXPECT_EQ(rows[0].AsM().GetString("Id"), "d96-100");
  EXPECT_EQ(rows[9].AsM().GetString("Id"), "d96-109");
  EXPECT_EQ(rows[0].AsM().GetString("SessionID"), "s-dan-1");
  EXPECT_EQ(rows[0].AsM().GetString("Do"), "open page");
  EXPECT_TRUE(rows[0].AsM().Has("IPAddress"));
  // "or": no condition, every record for an administrator.
  M every = Page(PostReport(b, "getdetaillogbasedonsession",
                            M{{"Filter", Value(FilterOf("or", List{Value(Entry("sessionid", "eq", "s-dan-1"))}))}}));
  // The twelve records of s-dan-1 are all that the session condition would select, so a larger
  // Total shows that it was not applied.
  EXPECT_GT(every.GetInt("Total"), 12);
  Answer broken = Post(b, "/duv-ev/acl/getdetaillogbasedonsession", "not json");
  EXPECT_TRUE(broken.json.AsM().Get("IsError").Bool()) << broken.body;
}

// carl gets sealed handles in place of session ids, and a handle from the list is what opens the
// log. The test follows that path, then tries the ways round it: an "or" filter, a plain id and a
// handle of another application's session.
TEST_F(SessionLog, ANonAdministratorReadsTheKeysSessionsByHandle) {
  auto b = Login("carl");
  const std::string key = KeyOf(kAppA);
  M list = Page(PostReport(b, "getuserloginactivitylist2old", M(), key));
  std::string danHandle;
  for (const auto& r : list.Get("Data").Items()) {
    M row = r.AsM();
    EXPECT_NE(row.GetString("loginid"), "t93_cat") << "another application's user";
    EXPECT_FALSE(IsSeededSessionId(row.GetString("_id"))) << "a session id reached a non-administrator";
    // The row is found by its login id, because its "_id" is a handle that the test cannot know
    // beforehand.
    if (row.GetString("loginid") == "t96_dan") danHandle = row.GetString("_id");
  }
  ASSERT_FALSE(danHandle.empty()) << list.ToBytes("json");
  auto log = [&](const std::string& logic, const std::string& value) {
    return Page(PostReport(b, "getdetaillogbasedonsession",
                           M{{"Filter", Value(FilterOf(logic, List{Value(Entry("sessionid", "eq", value))}))}}, key));
  };
  M dan = log("and", danHandle);
  EXPECT_EQ(dan.GetInt("Total"), 12);
  for (const auto& r : dan.Get("Data").Items()) EXPECT_NE(r.AsM().GetString("SessionID"), "s-dan-1");
  // For an administrator "or" drops the condition and lists every record; here the same request
  // must give nothing. A plain session id gives nothing either, even though carl may read that
  // session by its handle.
  EXPECT_EQ(log("or", danHandle).GetInt("Total"), 0);
  EXPECT_EQ(log("and", "s-dan-1").GetInt("Total"), 0);
  // The test seals this handle itself, so it is a valid one. The empty log then comes from the
  // session belonging to B, not from a handle that fails to open.
  auto [catHandle, err] = appshared::SealSessionHandle("duv-ev", "s-cat-1");
  ASSERT_FALSE(err);
  EXPECT_EQ(log("and", catHandle).GetInt("Total"), 0) << "a session of another application";
  // The log workbook of another application's session holds the header block alone.
  REQUIRE_OPENPYXL();
  auto s = Book(PostReport(b, "exportxlsuserloginactivitylog", M{{"Id", catHandle}}, key), "Application Audit Trails Details");
  EXPECT_EQ(s.rowSizes.size(), 9u);
  EXPECT_EQ(s.At("B1"), catHandle);
  auto own = Book(PostReport(b, "exportxlsuserloginactivitylog", M{{"Id", danHandle}}, key), "Application Audit Trails Details");
  // Nine header rows (seven labelled, one blank, one of column headings) and eleven actions: the
  // session's twelve records less the one with equal values.
  EXPECT_EQ(own.rowSizes.size(), 20u);
  auto sessions = Book(PostReport(b, "exportxlsuserloginactivity", M(), key), "Application Audit Trail");
  for (const auto& id : Cells(sessions, "A", 2)) EXPECT_FALSE(IsSeededSessionId(id)) << id;
  Strings logins = Cells(sessions, "B", 2);
  EXPECT_EQ(std::count(logins.begin(), logins.end(), "t93_cat"), 0);
}

TEST_F(SessionLog, TheSessionsWorkbook) {
  REQUIRE_OPENPYXL();
  auto b = Login("vera");
  // Both forms are kept: the opened copy to find rows by session id, the sealed one to take a
  // handle out as the server wrote it.
  const auto sealed = Book(PostReport(b, "exportxlsuserloginactivity", M()), "Application Audit Trail");
  auto s = Opened(sealed);
  EXPECT_EQ(s.name, "Sheet1");
  EXPECT_EQ(s.At("A1"), "Session Id");
  EXPECT_EQ(s.At("D1"), "Expired Date");
  EXPECT_TRUE(s.fonts.at("A1").bold);
  int cat = RowOf(s, "A", "s-cat-1");
  // RowOf gives 0 when nothing is found and row 1 holds the headings, so only a row above 1 is a
  // session.
  ASSERT_GT(cat, 1);
  EXPECT_EQ(s.At("B" + std::to_string(cat)), "t93_cat");
  EXPECT_EQ(s.At("C" + std::to_string(cat)), "Thursday, January 25 2024, 09:00:00 AM");
  EXPECT_EQ(s.At("D" + std::to_string(cat)), "Thursday, January 25 2024, 10:00:00 AM");
  EXPECT_FALSE(s.fonts.at("A" + std::to_string(cat)).bold);
  EXPECT_LT(RowOf(s, "A", "s-cat-1"), RowOf(s, "A", "s-amy-1")) << "newest first";
  // The administrator's log workbook opens the handle the sessions workbook wrote.
  const std::string amyHandle = sealed.At("A" + std::to_string(RowOf(s, "A", "s-amy-1")));
  auto log = Book(PostReport(b, "exportxlsuserloginactivitylog", M{{"Id", amyHandle}}), "Application Audit Trails Details");
  EXPECT_EQ(log.At("B1"), amyHandle);
  EXPECT_GT(log.rowSizes.size(), 9u) << "the session's actions";
  // Keeps just the January sessions: ids of sessions opened by logins are random, and s-dan-1 is
  // dropped so that the lists match those of the older list's test.
  auto seeded = [&](const M& body) {
    auto book = Opened(Book(PostReport(b, "exportxlsuserloginactivity", body), "Application Audit Trail"));
    Strings ids;
    for (const auto& id : Cells(book, "A", 2))
      if (IsSeededSessionId(id) && id != "s-dan-1") ids.push_back(id);
    return ids;
  };
  // Unlike the older list, the workbook stays newest first when a filter is given.
  EXPECT_EQ(seeded(M{{"Filter", Value(FilterOf("or", List{Value(Entry("loginid", "eq", "t93_amy")),
                                                         Value(Entry("loginid", "eq", "t93_cat"))}))}}),
            (Strings{"s-cat-1", "s-amy-2", "s-amy-1"}));
  EXPECT_EQ(seeded(M{{"Filter", Value(FilterOf("and", List{Value(Entry("created", "gte", "20240115090000", "date")),
                                                          Value(Entry("created", "lte", "20240120090000", "date"))}))}}),
            (Strings{"s-amy-2", "s-bob-1"}));
  // "startswith" sets no condition on this route: even t93_cat, t93_bob and t96_low are listed.
  EXPECT_EQ(seeded(M{{"Filter", Value(FilterOf("and", List{Value(Entry("loginid", "startswith", "t93_a"))}))}}),
            (Strings{"s-cat-1", "s-amy-2", "s-bob-1", "s-amy-1", "s-low-1"}));
  // Only "asc" turns the order round; an unknown direction counts as descending.
  for (const char* dir : {"desc", "sideways"})
    EXPECT_EQ(seeded(M{{"Sort", Value(List{Value(M{{"Field", "created"}, {"Dir", dir}})})}}),
              (Strings{"s-cat-1", "s-amy-2", "s-bob-1", "s-amy-1", "s-low-1"}))
        << dir;
  EXPECT_EQ(seeded(M{{"Sort", Value(List{Value(M{{"Field", "created"}, {"Dir", "asc"}})})}}),
            (Strings{"s-low-1", "s-amy-1", "s-bob-1", "s-amy-2", "s-cat-1"}));
}

TEST_F(SessionLog, TheLogWorkbook) {
  REQUIRE_OPENPYXL();
  auto b = Login("vera");
  // Entries given by a test are set over the defaults, so each call names only what differs from
  // the plain request for s-dan-1.
  auto book = [&](M extra) {
    M body{{"Id", "s-dan-1"}, {"LoginId", "t96_dan"}, {"FullName", "Dan"}, {"Country", "NL"},
           {"GroupDescription", "Viewer A"}, {"Created", "20240701083000"}, {"Expired", ""}};
    for (const auto& e : extra.Entries()) body.Set(e.key, e.value);
    return Book(PostReport(b, "exportxlsuserloginactivitylog", body), "Application Audit Trails Details");
  };
  auto s = book(M());
  const Strings labels{"Session Id", "Login Id", "Full Name", "Country", "User Role(s)", "Last Login", "Expiry Date", ""};
  EXPECT_EQ(Cells(s, "A", 1).size(), s.rowSizes.size());
  // Row 8 has an empty label but is bold like the labelled rows; it parts the header block from
  // the column headings in row 9.
  for (int r = 1; r <= 8; ++r) {
    EXPECT_EQ(s.At("A" + std::to_string(r)), labels[r - 1]);
    EXPECT_TRUE(s.fonts.at("A" + std::to_string(r)).bold);
  }
  EXPECT_EQ(s.At("B1"), "s-dan-1");
  // The header shows the created time as it was sent, without a shift to the server's zone, and
  // pads the day to two places with a blank. An empty date becomes the zero time in year 1.
  EXPECT_EQ(s.At("B6"), "Monday, July  1 2024, 08:30:00 AM");
  EXPECT_EQ(s.At("B7"), "Monday, January  1 0001, 00:00:00 AM");
  EXPECT_EQ(s.At("A9"), "Action");
  EXPECT_EQ(s.At("G9"), "Sources");
  // Newest first, equal values left out (d96-102), the "-" form kept; title case of do and values.
  Strings uris = Cells(s, "F", 10);
  EXPECT_EQ(uris, (Strings{"/r/11", "/r/10", "/r/9", "/r/8", "/r/7", "/r/6", "/r/5", "/r/4", "/r/3", "/r/1", "/r/0"}));
  const int last = static_cast<int>(s.rowSizes.size());
  EXPECT_EQ(s.At("A" + std::to_string(last)), "Open Page");
  // Title case starts anew after the apostrophe, so "don't" becomes "Don'T". Changed values go
  // through the same step: "o11" is shown as "O11".
  EXPECT_EQ(s.At("A" + std::to_string(last - 1)), "Don'T");
  EXPECT_EQ(s.At("C10"), "O11");
  // Record 0 was stored at 10:00 UTC, which is 19:00 at UTC+9. The hour is on the 24-hour clock
  // and still followed by PM.
  EXPECT_EQ(s.At("E" + std::to_string(last)), "Monday, July  1 2024, 19:00:00 PM") << "local time";
  // "or" of a do and a module; sub-filters with "or" ignore the entry's own fields; Modules.
  auto rows = [&](M extra) { return Cells(book(extra), "F", 10); };
  // The odd records match by their module M2, and record 0, which is of M1, by its action.
  EXPECT_EQ(rows(M{{"Filter", Value(FilterOf("or", List{Value(Entry("do", "eq", "open page")), Value(Entry("module", "eq", "M2"))}))}}),
            (Strings{"/r/11", "/r/9", "/r/7", "/r/5", "/r/3", "/r/1", "/r/0"}));
  // If the entry's own "do" counted, its value "nothing" would match no record and add none. The
  // result comes from the sub-filters alone: the even records of M1 without the equal-valued 2,
  // and record 1 by its action.
  M withSubs = Entry("do", "eq", "nothing");
  withSubs.Set("Filters", Value(List{Value(Entry("module", "eq", "M1")), Value(Entry("do", "eq", "don't"))}));
  EXPECT_EQ(rows(M{{"Filter", Value(FilterOf("or", List{Value(withSubs)}))}}),
            (Strings{"/r/10", "/r/8", "/r/6", "/r/4", "/r/1", "/r/0"}));
  EXPECT_EQ(rows(M{{"Modules", Value(List{Value("M2")})}}), (Strings{"/r/11", "/r/9", "/r/7", "/r/5", "/r/3", "/r/1"}));
  // An empty module list does not restrict: all eleven rows are there.
  EXPECT_EQ(rows(M{{"Modules", Value(List{})}}).size(), 11u);
  // Here "startswith" does filter, and in any case: "OPEN" finds "open page".
  EXPECT_EQ(rows(M{{"Filter", Value(FilterOf("and", List{Value(Entry("do", "startswith", "OPEN"))}))}}), (Strings{"/r/0"}));
}

TEST_F(SessionLog, TheRightAndAFailedSave) {
  auto ann = Login("ann");
  for (const char* route : {"getuserloginactivitylist2old", "getdetaillogbasedonsession", "exportxlsuserloginactivity",
                            "exportxlsuserloginactivitylog"}) {
    // All four routes are tried with the key of a real application, so the refusal is due to the
    // missing right and not to a bad key.
    Answer a = PostReport(ann, route, M(), KeyOf(kAppA));
    EXPECT_TRUE(a.json.IsMap() && a.json.AsM().Get("IsError").Bool()) << route << ": " << a.body;
  }
  auto b = Login("vera");
  const std::string saved = base_->DownloadPath;
  // With a plain file where the folder's parent should be, both workbooks fail to save, and each
  // failure must reach the caller as an error map.
  const std::string blocker = saved + "/not-a-folder";
  { std::FILE* f = std::fopen(blocker.c_str(), "w"); std::fclose(f); }
  base_->DownloadPath = blocker + "/reports";
  Answer sessions = PostReport(b, "exportxlsuserloginactivity", M());
  Answer log = PostReport(b, "exportxlsuserloginactivitylog", M{{"Id", "s-dan-1"}});
  // Restored before the checks, so the count sees the real folder: the blocker is the one file in
  // it, and neither export has left anything behind.
  base_->DownloadPath = saved;
  EXPECT_TRUE(sessions.json.AsM().Get("IsError").Bool()) << sessions.body;
  EXPECT_TRUE(log.json.AsM().Get("IsError").Bool()) << log.body;
  EXPECT_EQ(FilesInDownload(), 1u);
}

}  // namespace
}  // namespace duvev_access_reports_test
