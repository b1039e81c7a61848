// The application usage grid and its workbook over HTTP: the grid request's translation (selection
// lists, date range, the filter tree with its operators and logic, sort keys, paging), the field
// check, the rights gate, the session handles, and the workbook's rows read back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "apps/shared/activity_grid.h"
#include "apps/shared/report_names.h"
#include "apps/shared/session_handles.h"
#include "dalven/filter.h"
#include "process_memory/resident_bytes.h"
#include "reports_fixture.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/time.h"

namespace webcb_reports_test {
namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

// The grid wraps its page in an envelope: "IsError" and "Message" on the outside, and under "Data"
// the record with its own "Data" rows and "Total". Page takes off that envelope, so the other
// helpers work on the inner record.
class UsageGrid : public ReportsTest {
 protected:
  // The request narrowed to the records of t15_amy and t15_bob (L01 to L05).
  static M Seeded(M body) {
    // A case that brings its own "LoginID" keeps it. L06 to L09 carry other userids and fall
    // outside the default selection.
    if (!body.Has("LoginID")) body.Set("LoginID", Value(Texts({"t15_amy", "t15_bob"})));
    return body;
  }
  // The grid record of a successful answer.
  static M Page(Browser& b, const M& body) {
    Answer a = PostReport(b, "getappusagedetails", body);
    M env = a.json.AsM();
    EXPECT_FALSE(env.Get("IsError").Bool()) << a.body;
    return env.Get("Data").AsM();
  }
  // The ids of the seeded records the request selects, sorted.
  static Strings Selected(Browser& b, const M& body) {
    // Sorting makes the comparison one of sets, so the table of conditions does not depend on the
    // order of the rows; SortKeysAndPaging checks that.
    Strings ids = IdsOf(Page(b, Seeded(body)), "L").first;
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  static M Tree(const std::string& logic, const List& entries) {
    return M{{"Filter", Value(FilterOf(logic, entries))}};
  }
  // The stored audit records web-cb wrote (those the grids list).
  static int64_t WebcbRecords() {
    int64_t n = 0;
    // The closing slash of the prefix matters: "/web-cbx/initiative/save" does not count, and
    // neither does a record with an empty address.
    for (const M& r : AclRows("acl_log")) n += r.GetString("requesturi").rfind("/web-cb/", 0) == 0 ? 1 : 0;
    return n;
  }
};

TEST_F(UsageGrid, AnEmptyRequestGivesEveryRecordNewestFirst) {
  auto b = Login("t15_admin");
  M page = Page(b, M());
  const int64_t stored = WebcbRecords();
  EXPECT_EQ(page.GetInt("Total"), stored);
  EXPECT_EQ(static_cast<int64_t>(page.Get("Data").Items().size()), stored);
  // The seeded records with a time, newest first ("-dateaccess").
  Strings ids = IdsOf(page, "L0").first;
  // L05 has no dateaccess, so its place is not part of the expectation.
  ids.erase(std::remove(ids.begin(), ids.end(), "L05"), ids.end());
  // From 2 April (L07) through 15, 10 and 1 March to January, where L04 at 08:00 precedes L03 at
  // midnight of the same day and L02 at 10:00 precedes L01 at 09:30.
  EXPECT_EQ(ids, (Strings{"L07", "L06", "L08", "L09", "L04", "L03", "L02", "L01"}));
}

TEST_F(UsageGrid, AGridAnswersPagesAndRefusesWhatItCannotRead) {
  auto b = Login("t15_admin");
  const int64_t stored = WebcbRecords();
  // With no more records than the default page, the size checks below could not tell a limited
  // answer from a full one. The fixture alone brings 34: L01 to L09 and P01 to P25.
  ASSERT_GT(stored, appshared::reports::kDefaultGridTake);
  for (const char* route : {"getappusagedetails", "getuserloginactivitylist", "getuserloginactivitylist2",
                            "getuserloginactivitylist2old"}) {
    SCOPED_TRACE(route);
    // No JSON object: refused, nothing read.
    for (const char* junk : {"", "{", "[]", "{not json", "7"}) {
      Answer a = Post(b, std::string("/web-cb/acl/") + route, junk);
      ASSERT_TRUE(a.json.IsMap()) << junk << ": " << a.body;
      EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << junk << ": " << a.body;
      EXPECT_EQ(a.json.AsM().GetString("Message"), "The grid request is no JSON object") << junk;
    }
    // No page size: the pages' own; a larger one than the cap: the cap.
    for (const char* body : {"{}", R"({"Take":0})", R"({"Take":-5,"Skip":-3})"}) {
      Answer a = Post(b, std::string("/web-cb/acl/") + route, body);
      ASSERT_TRUE(a.json.IsMap()) << body << ": " << a.body;
      ASSERT_FALSE(a.json.AsM().Get("IsError").Bool()) << body << ": " << a.body;
      // An upper bound and not an exact size, since a route may have fewer rows than one page. The
      // grid's exact size is checked at the end.
      EXPECT_LE(static_cast<int64_t>(a.json.AsM().Get("Data").AsM().Get("Data").Items().size()),
                appshared::reports::kDefaultGridTake)
          << body;
    }
  }
  // The page is cut to the cap while the count still covers every stored record.
  Answer a = Post(b, "/web-cb/acl/getappusagedetails", R"({"Take":100000000})");
  ASSERT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
  EXPECT_EQ(a.json.AsM().Get("Data").AsM().GetInt("Total"), stored);
  EXPECT_EQ(static_cast<int64_t>(a.json.AsM().Get("Data").AsM().Get("Data").Items().size()),
            std::min(stored, appshared::reports::kMaxGridTake));
  Answer first = Post(b, "/web-cb/acl/getappusagedetails", "{}");
  EXPECT_EQ(static_cast<int64_t>(first.json.AsM().Get("Data").AsM().Get("Data").Items().size()),
            appshared::reports::kDefaultGridTake);
}

TEST_F(UsageGrid, LargeRequestsLeaveTheMemoryWhereItWas) {
  auto b = Login("t15_admin");
  // A large audit log: the requests that once answered it whole, ten at once.
  const std::string filler(2048, 'x');
  for (int i = 0; i < 6000; ++i)
    InsertAcl("acl_log", M{{"_id", "big-" + std::to_string(i)}, {"username", "t15_admin"}, {"module", "Big"},
                           {"do", "Fill"}, {"newvalue", filler}, {"group", "CB_T15"}});
  // Measured after the inserts, so that their own cost is not counted as growth.
  const int64_t before = process_memory::ResidentBytes();
  const char* bodies[] = {"{", "[]", "{}", R"({"Take":100000000})", "{", "[]", "{}", R"({"Take":100000000})",
                          R"({"Take":0})", R"({"Take":5000})"};
  std::vector<std::thread> callers;
  // The vector has its full size before the first thread starts, and each thread writes only its
  // own element, so no lock is needed. The results are read after the joins.
  std::vector<int> status(std::size(bodies), 0);
  for (size_t i = 0; i < std::size(bodies); ++i)
    callers.emplace_back([&, i] {
      // Each caller works on its own copy of the logged-in browser, so the threads share no client
      // state.
      Browser own = b;
      status[i] = Post(own, "/web-cb/acl/getappusagedetails", bodies[i]).status;
    });
  for (auto& t : callers) t.join();
  // The malformed bodies count here too: a refusal is told in the envelope, under status 200.
  for (int s : status) EXPECT_EQ(s, 200);
  const int64_t after = process_memory::ResidentBytes();
  // The rows go before the comparisons, so they are gone whatever these find. The second reading
  // of the memory is taken once they are deleted.
  DeleteAcl("acl_log", {dalven::Eq("module", "Big")});
  const int64_t idle = process_memory::ResidentBytes();
  EXPECT_LT(after - before, int64_t{64} << 20) << "before " << before << ", after " << after;
  EXPECT_LT(idle - before, int64_t{64} << 20) << "before " << before << ", once idle " << idle;
}

TEST_F(UsageGrid, TheRequestSelectsByItsTable) {
  auto b = Login("t15_admin");
  const Strings all{"L01", "L02", "L03", "L04", "L05"};
  // Only the exact text "and" joins with "and"; "AND" and an empty logic act as "or". An operator
  // that does not fit the field, such as "gt" on a text, adds no condition, so all five records
  // remain. A date with dashes becomes the zero time: "gte" then keeps the four dated records and
  // "eq" keeps none.
  struct Case {
    const char* what;
    M body;
    Strings want;
  } cases[] = {
      {"two entries under \"and\"", Tree("and", {Value(Entry("do", "eq", "Save")), Value(Entry("module", "eq", "Config"))}), {}},
      {"the same under \"or\"", Tree("or", {Value(Entry("do", "eq", "Save")), Value(Entry("module", "eq", "Config"))}),
       {"L02", "L03", "L04"}},
      {"\"AND\" is no \"and\"", Tree("AND", {Value(Entry("do", "eq", "Save")), Value(Entry("module", "eq", "Config"))}),
       {"L02", "L03", "L04"}},
      {"an empty logic is \"or\"", Tree("", {Value(Entry("do", "eq", "Save")), Value(Entry("module", "eq", "Config"))}),
       {"L02", "L03", "L04"}},
      {"\"and\" of two that meet", Tree("and", {Value(Entry("do", "eq", "Save")), Value(Entry("module", "eq", "Initiative"))}),
       {"L02"}},
      {"\"contains\" ignores case", Tree("and", {Value(Entry("fullname", "contains", "amy"))}), {"L01", "L03", "L05"}},
      {"\"eq\" does not", Tree("and", {Value(Entry("fullname", "eq", "amy brook"))}), {}},
      {"\"eq\" exact", Tree("and", {Value(Entry("fullname", "eq", "Amy Brook"))}), {"L01", "L05"}},
      {"a date \"eq\" at midnight keeps only that instant",
       Tree("and", {Value(Entry("dateaccess", "eq", "20170110000000", "date"))}), {"L03"}},
      {"a dashed date is the zero time: \"gte\" keeps every dated record",
       Tree("and", {Value(Entry("dateaccess", "gte", "2017-01-10", "date"))}), {"L01", "L02", "L03", "L04"}},
      {"a dashed date \"eq\" matches nothing", Tree("and", {Value(Entry("dateaccess", "eq", "2017-01-10", "date"))}), {}},
      {"\"contains\" on a date adds nothing", Tree("and", {Value(Entry("dateaccess", "contains", "2017", "date"))}), all},
      {"\"gt\" on a text adds nothing", Tree("and", {Value(Entry("do", "gt", "a"))}), all},
      {"\"neq\" is no operator of the grid", Tree("and", {Value(Entry("do", "neq", "Save"))}), all},
      {"sub-entries under \"and\"",
       Tree("and", {Value(WithSubs({Value(Entry("do", "eq", "Save")), Value(Entry("module", "eq", "Initiative"))})),
                    Value(WithSubs({Value(Entry("country", "eq", "BE")), Value(Entry("fullname", "eq", "Bob Ross"))}))}),
       {"L02"}},
      {"sub-entries under \"or\"",
       Tree("or", {Value(WithSubs({Value(Entry("do", "eq", "Save")), Value(Entry("module", "eq", "Initiative"))})),
                   Value(WithSubs({Value(Entry("country", "eq", "BE")), Value(Entry("fullname", "eq", "Bob Ross"))}))}),
       {"L02", "L04"}},
      {"an entry with sub-entries counts only through them",
       Tree("and", {Value(WithSubs({Value(Entry("module", "eq", "Config"))}, Entry("do", "eq", "Open Page")))}),
       {"L03", "L04"}},
      {"a plain entry and sub-entries hold together",
       Tree("and", {Value(Entry("module", "eq", "Config")),
                    Value(WithSubs({Value(Entry("country", "eq", "BE"))}))}),
       {"L04"}},
      {"\"startswith\" a full stop matches only a full stop", Tree("and", {Value(Entry("do", "startswith", "a."))}),
       {"L03"}},
      {"\"endswith\" ignores case", Tree("and", {Value(Entry("do", "endswith", "PORT"))}), {"L05"}},
      {"FinishDate bounds expiredtime at the next midnight, inclusive", M{{"FinishDate", "20170131000000"}},
       {"L01", "L02", "L03", "L05"}},
      {"same-day dates keep a session expired by midnight", M{{"StartDate", "20170105000000"}, {"FinishDate", "20170105000000"}},
       {"L01"}},
      {"one role drops a record of two", M{{"UserRoles", Value(Texts({"CB_VIEW"}))}}, {"L01", "L03", "L05"}},
      {"the roles' whole text", M{{"UserRoles", Value(Texts({"CB_VIEW, CB_EDIT"}))}}, {"L02"}},
      {"full names, countries, actions and modules",
       M{{"FullName", Value(Texts({"Bob Ross", "Amy Brook"}))}, {"Country", Value(Texts({"BE"}))},
         {"Action", Value(Texts({"Save", "axb"}))}, {"Modules", Value(Texts({"Config"}))}},
       {"L04"}},
      {"login ids", M{{"LoginID", Value(Texts({"t15_bob"}))}}, {"L02", "L04"}},
  };
  // A finish date of 31 January sets the bound at 1 February 00:00:00: L03 expires at that instant
  // and stays, L04 one second later and goes. With both dates on 5 January, L01 expires at
  // 23:59:59 and stays, while L02 runs until 09:00 the next day. A role is compared with the whole
  // group text, so "CB_VIEW" does not find L02's "CB_VIEW, CB_EDIT".
  for (const auto& c : cases) EXPECT_EQ(Selected(b, c.body), c.want) << c.what;
}

TEST_F(UsageGrid, SortKeysAndPaging) {
  auto b = Login("t15_admin");
  // Only the exact "asc" ascends; "ASC", an empty text and a missing "Dir" descend. In the case of
  // two keys the modules rise from Config through Dashboard to Initiative, and within Config the
  // later L04 comes before L03.
  struct Case {
    const char* what;
    List sort;
    Strings want;
  } cases[] = {
      {"\"asc\" ascends", {Value(M{{"Field", "dateaccess"}, {"Dir", "asc"}})}, {"L01", "L02", "L03", "L04"}},
      {"\"desc\" descends", {Value(M{{"Field", "dateaccess"}, {"Dir", "desc"}})}, {"L04", "L03", "L02", "L01"}},
      {"an empty Dir descends", {Value(M{{"Field", "dateaccess"}, {"Dir", ""}})}, {"L04", "L03", "L02", "L01"}},
      {"\"ASC\" descends", {Value(M{{"Field", "dateaccess"}, {"Dir", "ASC"}})}, {"L04", "L03", "L02", "L01"}},
      {"two keys", {Value(M{{"Field", "module"}, {"Dir", "asc"}}), Value(M{{"Field", "dateaccess"}})},
       {"L04", "L03", "L01", "L02"}},
      {"an empty field is dropped", {Value(M{{"Field", ""}}), Value(M{{"Field", "dateaccess"}, {"Dir", "asc"}})},
       {"L01", "L02", "L03", "L04"}},
  };
  for (const auto& c : cases) {
    Strings ids = IdsOf(Page(b, Seeded(M{{"Sort", Value(c.sort)}})), "L").first;
    // L05 has no time to sort by, so it is removed before the order is compared.
    ids.erase(std::remove(ids.begin(), ids.end(), "L05"), ids.end());
    EXPECT_EQ(ids, c.want) << c.what;
  }

  const M pager{{"LoginID", Value(Texts({"t15_pager"}))}, {"Sort", Value(List{Value(M{{"Field", "dateaccess"}, {"Dir", "asc"}})})}};
  M body = pager;
  // Both values are set here, so PostReport leaves the page size alone. Skipping 20 of 25 records
  // leaves five, fewer than the ten asked for.
  body.Set("Take", 10);
  body.Set("Skip", 20);
  auto [ids, total] = IdsOf(Page(b, body), "P");
  EXPECT_EQ(ids, (Strings{"P21", "P22", "P23", "P24", "P25"}));
  EXPECT_EQ(total, 25);
  // A start beyond the last record gives no rows and no error, and the count stays at 25.
  body.Set("Skip", 30);
  auto beyond = IdsOf(Page(b, body), "P");
  EXPECT_TRUE(beyond.first.empty());
  EXPECT_EQ(beyond.second, 25);
}

TEST_F(UsageGrid, FieldsOutsideTheAuditRecordAreRefused) {
  auto b = Login("t15_admin");
  // The cases reach the field check by each way a name can come in: a plain entry, a sub-entry and
  // a sort key. The last name is four bytes long with a zero byte after "do"; the explicit length
  // keeps the tail, which a plain literal would lose. Read only up to the zero byte it would pass
  // for the valid field "do".
  struct Case {
    M body;
    const char* named;
  } cases[] = {
      {Tree("and", {Value(Entry("$where", "eq", "1"))}), "$where"},
      {Tree("or", {Value(WithSubs({Value(Entry("password", "eq", "x"))}))}), "password"},
      {M{{"Sort", Value(List{Value(M{{"Field", "password"}})})}}, "password"},
      {M{{"Sort", Value(List{Value(M{{"Field", std::string("do\0x", 4)}})})}}, "do"},
  };
  for (const auto& c : cases) {
    Answer a = PostReport(b, "getappusagedetails", c.body);
    M env = a.json.AsM();
    EXPECT_TRUE(env.Get("IsError").Bool()) << a.body;
    EXPECT_NE(env.GetString("Message").find(c.named), std::string::npos) << a.body;
    // A refusal must carry no rows, whether "Data" is left out or set to nil.
    EXPECT_TRUE(env.Get("Data").IsNil() || env.Get("Data").IsAbsent()) << a.body;
  }
}

TEST_F(UsageGrid, RightsAndSessionHandles) {
  auto none = Login("t15_none");
  Answer refused = PostReport(none, "getappusagedetails", M());
  EXPECT_TRUE(refused.json.AsM().Get("IsError").Bool()) << refused.body;
  EXPECT_EQ(refused.json.AsM().GetString("Message"), "Access denied");

  auto admin = Login("t15_admin");
  auto idsOfSession = [](const M& page) {
    Strings out;
    for (const auto& r : page.Get("Data").Items()) out.push_back(r.AsM().GetString("sessionid"));
    return out;
  };
  // An administrator sees the stored ids. The newest record comes first: L04 of s15-bob-2, then
  // L02 of s15-bob-1.
  EXPECT_EQ(idsOfSession(Page(admin, Seeded(M{{"LoginID", Value(Texts({"t15_bob"}))}}))),
            (Strings{"s15-bob-2", "s15-bob-1"}));

  auto reader = Login("t15_reader");
  M page = Page(reader, M{{"LoginID", Value(Texts({"t15_bob"}))}});
  Strings handles = idsOfSession(page);
  // The second handle is used from here on, so the test stops if the page does not have exactly
  // two rows.
  ASSERT_EQ(handles.size(), 2u) << toolkit::Jsonify(Value(page));
  for (const auto& h : handles) {
    EXPECT_EQ(h.find("s15-"), std::string::npos) << h;
    // The whole answer is searched, so the id may not appear in another field either.
    EXPECT_EQ(toolkit::Jsonify(Value(page)).find("s15-bob"), std::string::npos);
  }
  // The rows come in the same order as for the administrator, so the second handle belongs to
  // L02's session.
  auto [opened, oerr] = appshared::OpenSessionHandle("web-cb", handles[1]);
  ASSERT_FALSE(oerr) << oerr.Text();
  EXPECT_EQ(opened, "s15-bob-1");
  // The handle opens the same session's log.
  auto logOf = [&](const std::string& handle) {
    // Page expects a success, so a handle that does not open must lead to an empty page and not to
    // an error.
    return IdsOf(Page(reader, Tree("and", {Value(Entry("sessionid", "eq", handle))})), "L").first;
  };
  // The grid lists the newest first, L06 before L02; the detailed log of the same session lists
  // them the other way round.
  EXPECT_EQ(logOf(handles[1]), (Strings{"L06", "L02"}));

  std::string changed = handles[1];
  // Another digit, never the same one in the other case (hexadecimal reads both cases alike).
  changed[changed.size() / 2] = changed[changed.size() / 2] == '0' ? '1' : '0';
  // Four values that must find nothing: a handle with one digit changed, one sealed for another
  // application, one sealed under another key, and the bare id. The second and third are well
  // formed, so they show that a handle is bound to both its application and its key.
  auto [otherApp, aerr] = appshared::SealSessionHandle("duv-ev", "s15-bob-1");
  ASSERT_FALSE(aerr);
  auto [otherKey, kerr] = appshared::SessionHandles(std::string(32, 'k')).Seal("web-cb", "s15-bob-1");
  ASSERT_FALSE(kerr);
  for (const std::string& bad : {changed, otherApp, otherKey, std::string("s15-bob-1")})
    EXPECT_TRUE(logOf(bad).empty()) << bad;
  // A handle is compared for equality only, and nobody but an administrator sorts by the ids.
  for (const M& body : {Tree("and", {Value(Entry("sessionid", "startswith", "s15"))}),
                        M{{"Sort", Value(List{Value(M{{"Field", "sessionid"}})})}}}) {
    // These two are refused with a message that names the field, unlike the unreadable handles
    // above, which just match nothing.
    Answer a = PostReport(reader, "getappusagedetails", body);
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << a.body;
    EXPECT_NE(a.json.AsM().GetString("Message").find("sessionid"), std::string::npos) << a.body;
  }
}

// The records rud-ev, duv-ev and the portal wrote, of the same user and session, stay out of web-cb's grid
// and workbook with their old and new values.
TEST_F(UsageGrid, TheGridAndTheWorkbookHoldOnlyTheRecordsWebcbWrote) {
  // User, session, action and module are like those of web-cb's own records, so the address alone
  // can keep these out. "X-LOOK" differs from the right prefix by one letter before the slash, and
  // "X-NONE" has an empty address.
  const struct {
    const char* id;
    const char* address;
  } others[] = {{"X-RB", "/rud-ev/initiative/save"}, {"X-SS", "/duv-ev/initiative/save"},
                {"X-MAIN", "/main/access/saveuser"}, {"X-NONE", ""}, {"X-LOOK", "/web-cbx/initiative/save"}};
  for (const auto& o : others)
    InsertAcl("acl_log", M{{"_id", o.id}, {"userid", "t15_amy"}, {"do", "Save"}, {"module", "Initiative"},
                           {"oldvalue", "ForeignOld"}, {"newvalue", "ForeignNew"}, {"sessionid", "s15-amy-1"},
                           {"requesturi", o.address}});
  auto b = Login("t15_admin");
  const M page = Page(b, M{{"LoginID", Value(Texts({"t15_amy"}))}});
  EXPECT_EQ(IdsOf(page, "X").first, Strings()) << toolkit::Jsonify(Value(page));
  EXPECT_EQ(toolkit::Jsonify(Value(page)).find("ForeignOld"), std::string::npos);
  const Answer a = PostReport(b, "getappusagedetailsxls", M{{"LoginID", Value(Texts({"t15_amy"}))}});
  ASSERT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
  // The grid is checked in any case; the workbook is read back only where openpyxl is available.
  if (workbook_check::OpenpyxlMissing().empty()) {
    const auto sheets = workbook_check::ReadWorkbook(FileOf(a));
    ASSERT_EQ(sheets.size(), 1u);
    const auto& s = sheets[0];
    for (int r = 2; r <= static_cast<int>(s.rowSizes.size()); ++r) {
      // Column G holds the old value and column J the address of the request.
      EXPECT_NE(s.At("G" + std::to_string(r)), "ForeignOld") << r;
      EXPECT_EQ(s.At("J" + std::to_string(r)).rfind("/web-cb/", 0), 0u) << r;
    }
  }
  // The seed rows are written once per process and shared, so records added here would remain for
  // the tests that follow.
  for (const auto& o : others) DeleteAcl("acl_log", {dalven::Eq("_id", Value(o.id))});
}

TEST_F(UsageGrid, WithoutASessionNothingIsRead) {
  Browser nobody;
  Answer a = PostReport(nobody, "getappusagedetails", M());
  // The redirect still carries a body, and it must be marked as an error.
  EXPECT_EQ(a.status, 307);
  EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << a.body;
}

class UsageWorkbook : public UsageGrid {
 protected:
  void SetUp() override {
    UsageGrid::SetUp();
    // The tests below expect exact numbers of files, so earlier exports are removed first.
    ClearReports();
  }
  static workbook_check::SeenSheet Sheet(const Answer& a) {
    auto sheets = workbook_check::ReadWorkbook(FileOf(a));
    EXPECT_EQ(sheets.size(), 1u);
    return sheets.empty() ? workbook_check::SeenSheet() : sheets[0];
  }
};

TEST_F(UsageWorkbook, RowsOfTheSelectionUnderTheBoldHeader) {
  REQUIRE_OPENPYXL();
  auto b = Login("t15_admin");
  // Seeded limits the sheet to L01 to L05, which makes the rows and their order below fully known.
  Answer a = PostReport(b, "getappusagedetailsxls",
                        Seeded(M{{"Sort", Value(List{Value(M{{"Field", "fullname"}, {"Dir", "asc"}}),
                                                       Value(M{{"Field", "do"}, {"Dir", "asc"}})})}}));
  const std::string name = a.json.AsM().GetString("Data");
  EXPECT_EQ(name.rfind("Application Usage Details ", 0), 0u) << a.body;
  // Equal length means that fourteen digits and the extension follow the title, with nothing in
  // between.
  EXPECT_EQ(name.size(), std::string("Application Usage Details 20170101000000.xlsx").size()) << name;
  // The stamp is the server's local time (nine hours east of UTC).
  EXPECT_EQ(name.substr(26, 8), appshared::ReportTimeStamp(toolkit::Time::Now().Local()).substr(0, 8));
  const auto s = Sheet(a);
  EXPECT_EQ(s.name, "Sheet1");
  const Strings titles{"Login ID", "Full Name", "Country", "User Role(s)", "Action", "What Changed",
                       "Old Value", "New Value", "Action Time", "Resource Url", "Sources"};
  for (size_t c = 0; c < titles.size(); ++c) {
    const std::string cell = std::string(1, static_cast<char>('A' + c)) + "1";
    EXPECT_EQ(s.At(cell), titles[c]);
    EXPECT_TRUE(s.fonts.at(cell).bold) << cell;
    EXPECT_EQ(s.fonts.at(cell).name, "Calibri");
    EXPECT_EQ(s.fonts.at(cell).size, 11);
  }
  // "AMY brookes" < "Amy Brook" < "Bob Ross" by code points; then by action.
  Strings actions;
  for (int r = 2; r <= static_cast<int>(s.rowSizes.size()); ++r) actions.push_back(s.At("E" + std::to_string(r)));
  // Rows 2 to 6 are L03, L05, L01, L02 and L04. Capitals come before small letters, which puts
  // "AMY" before "Amy" and, for Bob Ross, "Save" before "axb".
  EXPECT_EQ(actions, (Strings{"a.b", "Export", "Open Page", "Save", "axb"}));
  // L01: every column, the time in UTC with the short month and no AM or PM.
  EXPECT_EQ(s.At("A4"), "t15_amy");
  EXPECT_EQ(s.At("B4"), "Amy Brook");
  EXPECT_EQ(s.At("C4"), "NL");
  // The role column shows the groupdescription, not the group "CB_VIEW".
  EXPECT_EQ(s.At("D4"), "Viewers");
  EXPECT_EQ(s.At("F4"), "-");
  // The time is printed as stored, without the nine hours that the session workbooks add.
  EXPECT_EQ(s.At("I4"), "Thursday, Jan  5 2017, 09:30:00");
  EXPECT_EQ(s.At("J4"), "/web-cb/dashboard/default");
  EXPECT_EQ(s.At("K4"), "page");
  EXPECT_FALSE(s.fonts.at("A4").bold);
  EXPECT_EQ(s.fonts.at("A4").name, "Calibri");
  // L03 has no texts of its change: empty cells; L05 has no time: an empty time cell.
  EXPECT_EQ(s.At("F2") + s.At("G2") + s.At("H2"), "");
  EXPECT_EQ(s.At("I2"), "Tuesday, Jan 10 2017, 00:00:00");
  EXPECT_EQ(s.At("E3"), "Export");
  EXPECT_EQ(s.At("I3"), "");
  EXPECT_EQ(s.At("G5"), "Old");
  EXPECT_EQ(s.At("H5"), "New");
}

TEST_F(UsageWorkbook, NoMatchGivesTheHeaderAloneAndTwoExportsTwoFiles) {
  REQUIRE_OPENPYXL();
  auto b = Login("t15_admin");
  const M none{{"LoginID", Value(Texts({"nobody"}))}};
  Answer first = PostReport(b, "getappusagedetailsxls", none);
  Answer second = PostReport(b, "getappusagedetailsxls", none);
  EXPECT_EQ(Sheet(first).rowSizes.size(), 1u);
  // The two exports follow each other directly, so their names must differ even when the stamps
  // fall in the same second.
  EXPECT_NE(first.json.AsM().GetString("Data"), second.json.AsM().GetString("Data"));
  EXPECT_EQ(Reports().size(), 2u);
  const std::string path = FileOf(second);
  // The file may be read and written by its owner and read by its group, and nothing else. The
  // mask drops bits outside the ordinary permissions before the comparison.
  EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write | std::filesystem::perms::group_read);
}

TEST_F(UsageWorkbook, AFailedSaveIsAFailureAndLeavesNoFile) {
  auto b = Login("t15_admin");
  const std::string saved = base_->DownloadPath;
  base_->DownloadPath = saved + "/" + webcb_controllers_test::kDownloadFile;  // a file, no folder
  Answer a = PostReport(b, "getappusagedetailsxls", M());
  // The path is restored before the first check, so a failure there cannot leave it changed, and
  // Reports needs a real folder to list.
  base_->DownloadPath = saved;
  EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << a.body;
  EXPECT_TRUE(Reports().empty());
  // The gates hold for the export too, and a refused field writes nothing.
  auto none = Login("t15_none");
  Answer refused = PostReport(none, "getappusagedetailsxls", M());
  EXPECT_EQ(refused.json.AsM().GetString("Message"), "Access denied");
  // The folder is usable again at this point, so its being empty shows that the field check stops
  // the export before a file is written.
  Answer field = PostReport(b, "getappusagedetailsxls", M{{"Sort", Value(List{Value(M{{"Field", "password"}})})}});
  EXPECT_TRUE(field.json.AsM().Get("IsError").Bool()) << field.body;
  EXPECT_TRUE(Reports().empty());
}

}  // namespace
}  // namespace webcb_reports_test
