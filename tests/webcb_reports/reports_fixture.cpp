/*
 * Seeds the access-control store with rights, users, sessions and audit records, then gives the
 * suites helpers to post report requests, read pages and inspect the files written. Seeding runs
 * once per process under a static flag, so the suites share the rows and a test that adds some
 * removes them itself. Two connections are in play: acl_ for the access tables and
 * base_->Ctx->Connection for the application's own. The file helpers follow base_->DownloadPath at
 * the time of the call, so a test that redirects it must put it back before using them.
 */
#include "reports_fixture.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <stdexcept>

#include "apps/shared/activity_grid.h"
#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/json.h"
#include "toolkit/time.h"

namespace webcb_reports_test {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

namespace {

toolkit::Time At(int month, int day, int hour, int minute = 0, int second = 0) {
  return toolkit::Time::Date(2017, month, day, hour, minute, second);
}

// The query is closed before the error is thrown, so a failed delete does not leave it open. The
// exception then ends the calling test as a failure.
void Remove(const dalven::ConnectionPtr& conn, const std::string& table, const dalven::Filters& where) {
  auto q = conn->NewQuery()->From(table)->Where(where)->Delete();
  auto err = q->Exec();
  q->Close();
  if (err) throw std::runtime_error(err.Text());
}

}  // namespace

M Entry(const std::string& field, const std::string& op, const std::string& value, const std::string& type) {
  return M{{"Field", field}, {"Operator", op}, {"Value", value}, {"Type", type}};
}

// Sub-entries go under the same key, "Filters", that the tree itself uses. Without an own
// condition the entry holds nothing but its sub-entries.
M WithSubs(const List& subs, const M& own) {
  M out = own;
  out.Set("Filters", Value(subs));
  return out;
}

// The logic text is sent as given, which lets a case try "AND" or an empty text.
M FilterOf(const std::string& logic, const List& entries) {
  return M{{"Logic", logic}, {"Filters", Value(entries)}};
}

List Texts(const Strings& texts) { return List(texts.begin(), texts.end()); }

void ReportsTest::SetUpTestSuite() {
  // The zone lines stand before the guard, so they run for every suite. In a POSIX TZ text the
  // number counts hours west, so "<+09>-9" means nine hours east: 08:00 UTC prints as 17:00.
  ServerTest::SetUpTestSuite();
  ::setenv("TZ", "<+09>-9", 1);
  ::tzset();
  // GoogleTest calls this for each suite that uses the fixture. The flag is set before the
  // inserts, so a later suite does not insert the same ids a second time, even if the first run
  // broke off halfway.
  static bool seeded = false;
  if (seeded) return;
  seeded = true;

  // The id joins role and section, which keeps the four rows apart. CB_RPT_NONE gets no row here,
  // and the suites expect "Access denied" for it.
  auto rights = [](const std::string& role, const std::string& accessID) {
    InsertAcl("acl_accessibility", M{{"_id", "t15-" + role + "-" + accessID}, {"roleid", role}, {"accessid", accessID},
                                     {"allowstatus", true}, {"global", M{{"read", true}}}});
  };
  for (const char* id : {"APPLICATIONUSAGEDETAILS", "APPLICATIONAUDITTRAIL"}) {
    rights("CB_ADMIN", id);
    rights("CB_RPT_READER", id);
  }
  AddAccount("t15_admin", {"CB_ADMIN"});
  AddAccount("t15_reader", {"CB_RPT_READER"});
  AddAccount("t15_none", {"CB_RPT_NONE"});

  // Sessions refer to a user by "u-" plus the login id, while the audit records' userid holds the
  // login id itself.
  auto user = [](const std::string& login, const Strings& groups, const std::string& fullName) {
    InsertAcl("acl_users", M{{"_id", "u-" + login}, {"id", "u-" + login}, {"loginid", login}, {"password", "x"},
                             {"enable", true}, {"fullname", fullName}, {"groups", Value(Texts(groups))}});
  };
  user("t15_amy", {"CB_VIEW"}, "Amy Brook");
  user("t15_bob", {"CB_VIEW", "CB_EDIT"}, "Bob Ross");
  user("t15_cat", {"SS_VIEW"}, "Amy Brook");

  auto session = [](const std::string& id, const std::string& login, const std::string& country,
                    const std::string& group, toolkit::Time created, toolkit::Time expired) {
    InsertAcl("acl_sessions", M{{"_id", id}, {"id", id}, {"userid", "u-" + login}, {"loginid", login},
                                {"country", country}, {"group", group}, {"fullname", login}, {"created", Value(created)},
                                {"expired", Value(expired)}});
  };
  // Creation times rise from line to line apart from nothing else in common, so newest first is
  // this list read backwards. s15-amy-2 starts at 20:00 UTC on 31 March, which is already 05:00 on
  // 1 April in the server's zone.
  session("s15-amy-1", "t15_amy", "NL", "CB_VIEW", At(3, 1, 8), At(3, 1, 9));
  session("s15-cat-1", "t15_cat", "NL", "SS_VIEW", At(3, 10, 8), At(3, 10, 9));
  session("s15-bob-1", "t15_bob", "BE", "CB_VIEW,CB_EDIT", At(3, 15, 8), At(3, 15, 9));
  session("s15-amy-2", "t15_amy", "DE", "CB_VIEW", At(3, 31, 20), At(4, 1, 0));
  session("s15-bob-2", "t15_bob", "BE", "CB_VIEW,CB_EDIT", At(4, 2, 8), At(4, 2, 9));

  // The record is taken by value so that defaults can be filled in. A record that brings its own
  // country or requesturi keeps it.
  auto log = [](M doc) {
    if (!doc.Has("country")) doc.Set("country", "NL");
    // Records web-cb wrote: their request address lies below web-cb's routes.
    if (!doc.Has("requesturi")) doc.Set("requesturi", "/web-cb/");
    InsertAcl("acl_log", doc);
  };
  log(M{{"_id", "L01"}, {"userid", "t15_amy"}, {"fullname", "Amy Brook"}, {"do", "Open Page"}, {"module", "Dashboard"},
        {"group", "CB_VIEW"}, {"groupdescription", "Viewers"}, {"whatchanged", "-"}, {"oldvalue", "-"},
        {"newvalue", "-"}, {"dateaccess", Value(At(1, 5, 9, 30))}, {"expiredtime", Value(At(1, 5, 23, 59, 59))},
        {"sessionid", "s15-amy-1"}, {"requesturi", "/web-cb/dashboard/default"}, {"sources", "page"}});
  log(M{{"_id", "L02"}, {"userid", "t15_bob"}, {"fullname", "Bob Ross"}, {"do", "Save"}, {"module", "Initiative"},
        {"group", "CB_VIEW, CB_EDIT"}, {"groupdescription", "Viewers, Editors"}, {"whatchanged", "Name"},
        {"oldvalue", "Old"}, {"newvalue", "New"}, {"dateaccess", Value(At(1, 5, 10))},
        {"expiredtime", Value(At(1, 6, 9))}, {"sessionid", "s15-bob-1"}, {"country", "BE"}});
  // L03 and L04 expire one second apart around midnight of 1 February, so a finish date of 31
  // January keeps L03 and drops L04. Their actions "a.b" and "axb" tell a literal full stop from a
  // pattern's wildcard.
  log(M{{"_id", "L03"}, {"userid", "t15_amy"}, {"fullname", "AMY brookes"}, {"do", "a.b"}, {"module", "Config"},
        {"group", "CB_VIEW"}, {"dateaccess", Value(At(1, 10, 0))}, {"expiredtime", Value(At(2, 1, 0))},
        {"sessionid", "s15-amy-2"}});
  log(M{{"_id", "L04"}, {"userid", "t15_bob"}, {"fullname", "Bob Ross"}, {"do", "axb"}, {"module", "Config"},
        {"group", "CB_EDIT"}, {"dateaccess", Value(At(1, 10, 8))}, {"expiredtime", Value(At(2, 1, 0, 0, 1))},
        {"sessionid", "s15-bob-2"}, {"country", "BE"}});
  // Without a dateaccess this record meets no date condition, and the order checks take it out
  // before comparing.
  log(M{{"_id", "L05"}, {"userid", "t15_amy"}, {"fullname", "Amy Brook"}, {"do", "Export"}, {"module", "Dashboard"},
        {"group", "CB_VIEW"}, {"expiredtime", Value(At(1, 20, 0))}, {"sessionid", "s15-amy-2"}});
  // L06 lies in t15_bob's session under another userid: a lookup by session finds it, a selection
  // by login id does not.
  log(M{{"_id", "L06"}, {"userid", "t15_other"}, {"do", "Open Page"}, {"module", "Dashboard"},
        {"dateaccess", Value(At(3, 15, 8, 5))}, {"sessionid", "s15-bob-1"}});
  log(M{{"_id", "L07"}, {"userid", "t15_other"}, {"do", "Save"}, {"module", "Initiative"},
        {"dateaccess", Value(At(4, 2, 8, 5))}, {"sessionid", "s15-bob-2"}});
  log(M{{"_id", "L08"}, {"userid", "t15_cat"}, {"do", "Open Page"}, {"module", "Dashboard"},
        {"dateaccess", Value(At(3, 10, 8, 5))}, {"sessionid", "s15-cat-1"}});
  log(M{{"_id", "L09"}, {"userid", "t15_other"}, {"do", "open page"}, {"module", "Dashboard"}, {"whatchanged", "Title"},
        {"oldvalue", "don't"}, {"newvalue", "ABC def"}, {"dateaccess", Value(At(3, 1, 8, 10))}, {"sessionid", "s15-amy-1"},
        {"requesturi", "/web-cb/acl/default"}, {"sources", "page"}});
  // The minute equals the number, so P21 is at 00:21, and the leading zero makes the order by id
  // the order by time.
  for (int i = 1; i <= 25; ++i) {
    const std::string id = std::string("P") + (i < 10 ? "0" : "") + std::to_string(i);
    log(M{{"_id", id}, {"userid", "t15_pager"}, {"do", "Open Page"}, {"dateaccess", Value(At(6, 1, 0, i))}});
  }
}

// Only the exact key "Take" counts, whatever its value: a body with "Take" 0 is sent with that 0.
Answer ReportsTest::PostReport(Browser& b, const std::string& route, const M& body) {
  // A grid answers pages: a body without its own "Take" asks for the largest page, so that the suites
  // see every record they select.
  M sent;
  bool hasTake = false;
  for (const auto& e : body.Entries()) {
    sent.Set(e.key, e.value);
    hasTake = hasTake || e.key == "Take";
  }
  if (!hasTake) sent.Set("Take", Value(appshared::reports::kMaxGridTake));
  return Post(b, "/web-cb/acl/" + route, toolkit::Jsonify(Value(sent)));
}

// The prefix narrows the ids only. The count is the server's own and may include rows that the
// prefix leaves out.
std::pair<Strings, int64_t> ReportsTest::IdsOf(const M& page, const std::string& prefix) {
  Strings ids;
  for (const auto& r : page.Get("Data").Items()) {
    std::string id = r.AsM().GetString("_id");
    if (id.rfind(prefix, 0) == 0) ids.push_back(id);
  }
  return {ids, page.GetInt("Total")};
}

void ReportsTest::DeleteAcl(const std::string& table, const dalven::Filters& where) { Remove(acl_, table, where); }

void ReportsTest::DeleteApp(const std::string& table, const dalven::Filters& where) {
  Remove(base_->Ctx->Connection, table, where);
}

void ReportsTest::InsertApp(const std::string& table, const M& doc) {
  auto q = base_->Ctx->Connection->NewQuery()->From(table)->Insert();
  auto err = q->Exec(M{{"data", Value(doc)}});
  q->Close();
  if (err) throw std::runtime_error(err.Text());
}

// A cursor that cannot be opened gives an empty vector, the same result as an empty table.
std::vector<M> ReportsTest::AppRows(const std::string& table) {
  std::vector<M> rows;
  auto q = base_->Ctx->Connection->NewQuery()->From(table);
  auto [cur, err] = q->Cursor();
  if (!err && cur) cur->Fetch(&rows, 0, true);
  q->Close();
  return rows;
}

// The folder is created first because the directory iterator throws on a missing path. The names
// come in no set order, so callers compare counts.
Strings ReportsTest::Reports() {
  Strings out;
  std::filesystem::create_directories(base_->DownloadPath);
  for (const auto& e : std::filesystem::directory_iterator(base_->DownloadPath)) {
    const std::string name = e.path().filename().string();
    if (name.front() != '.' && name != webcb_controllers_test::kDownloadFile) out.push_back(name);
  }
  return out;
}

// The names are collected before the first removal, and the fixture's own download file stays in
// place; the failed-save tests need it.
void ReportsTest::ClearReports() {
  for (const std::string& name : Reports()) std::filesystem::remove(base_->DownloadPath + "/" + name);
}

// The checks are EXPECTs because a function that returns a value cannot use ASSERT. The path is
// therefore returned even after a failed check.
std::string ReportsTest::FileOf(const Answer& a) {
  M env = a.json.AsM();
  EXPECT_FALSE(env.Get("IsError").Bool()) << a.body;
  std::string path = base_->DownloadPath + "/" + env.GetString("Data");
  EXPECT_TRUE(std::filesystem::is_regular_file(path)) << a.body;
  return path;
}

}  // namespace webcb_reports_test
