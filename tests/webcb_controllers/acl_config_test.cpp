// web-cb's AclController over HTTP with the embedded store: the configuration page and the cipher
// tool's pages (layouts, include files, rights handed to the view, audit entries), the cipher routes,
// the client action logs and the menu administration, each behind its session and rights gates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "apps/shared/write_behind_queue.h"
#include "acl/v2/acl.h"
#include "acl/v2/records.h"
#include "toolkit/json.h"
#include "webcb_controllers/fixture.h"

namespace webcb_controllers_test {
namespace {

using toolkit::M;
using toolkit::Value;

// SetUpTestSuite turns each id into one rights row for CB_ALLRIGHTS, so an id taken out of this
// array also takes that right from "cfgadmin". The page test expects the text "read create change
// remove", which needs these rights to be granted.
constexpr const char* kAllIds[] = {"APPCONFIG",      "CONFIGUSER", "CONFIGROLE", "APPLICATIONAUDITTRAIL",
                                   "USERAUDITTRAIL", "SCORECARD",  "INITIATIVE", "APPLICATIONUSAGEDETAILS"};

// Jsonify takes a Value, so the map is wrapped first. The result serves both as a request body and
// as the text of failure messages.
std::string Json(const M& m) { return toolkit::Jsonify(Value(m)); }

// Where each text appears in the body, in the order given; fails when one is missing or out of order.
void ExpectInOrder(const std::string& body, const std::vector<std::string>& texts, const std::string& what) {
  // The search resumes behind the previous match, so matches cannot overlap and a text listed
  // twice must occur twice. With the texts "ab" and "b" and the body "ab", the first is found at
  // 0, the cursor moves to 2 and the second is reported missing.
  size_t at = 0;
  for (const std::string& t : texts) {
    size_t found = body.find(t, at);
    // A failed ASSERT leaves this helper but not the test that called it, so the caller runs on
    // with its other checks. The return also keeps npos out of the sum below, where adding the
    // length would wrap to a small position.
    ASSERT_NE(found, std::string::npos) << what << ": " << t << " missing or out of order";
    at = found + t.size();
  }
}

class AclConfig : public ServerTest {
 protected:
  // A role with every right on every id of the configuration page, and one with none of APPCONFIG.
  static void SetUpTestSuite() {
    // A static SetUpTestSuite hides the one of the base class, so the base's set-up has to be
    // called by name. It stands before the guard and therefore runs on each call, unlike the
    // inserts below.
    ServerTest::SetUpTestSuite();
    // The rows and accounts carry fixed ids, and googletest may run a suite's set-up again in the
    // same process, for instance when tests are repeated. The flag keeps them from being inserted
    // a second time.
    static bool once = false;
    if (once) return;
    once = true;
    for (const char* id : kAllIds)
      InsertAcl("acl_accessibility",
                M{{"_id", std::string("all-") + id}, {"roleid", "CB_ALLRIGHTS"}, {"accessid", id}, {"allowstatus", true},
                  {"global", M{{"create", true}, {"read", true}, {"update", true}, {"delete", true}}}});
    // This role can sign in and holds one right, reading SCORECARD, but nothing on the
    // configuration ids. It gives the tests a user who has a session and is still refused, as
    // opposed to a browser with no session.
    InsertAcl("acl_accessibility", M{{"_id", "reader-SCORECARD"}, {"roleid", "CB_READER"}, {"accessid", "SCORECARD"},
                                     {"allowstatus", true}, {"global", M{{"read", true}}}});
    AddAccount("cfgadmin", {"CB_ALLRIGHTS"});
    AddAccount("cfgreader", {"CB_READER"});
  }

  // Counts the audit rows that match both texts exactly. The log table is shared by the tests of
  // the suite, so callers compare the number before and after a request and don't rely on an
  // absolute count. The queue is flushed first, or a page view just made could be missing from the
  // count.
  static size_t AuditRows(const std::string& module, const std::string& doing) {
    size_t n = 0;
    appshared::PageViewQueue().Flush();  // page views' rows are written behind
    for (const M& row : AclRows("acl_log"))
      if (row.GetString("module") == module && row.GetString("do") == doing) ++n;
    return n;
  }
  // Rows written by the client log routes have an empty "module", while the audited actions
  // counted by AuditRows name one. Filtering on both the session and the empty module leaves the
  // client's entries, in the order in which the store returns them; the log test pairs them with
  // the posted entries by position.
  static std::vector<M> LogRowsOf(const std::string& sessionID) {
    std::vector<M> out;
    appshared::PageViewQueue().Flush();  // page views' rows are written behind
    for (const M& row : AclRows("acl_log"))
      if (row.GetString("sessionid") == sessionID && row.GetString("module").empty()) out.push_back(row);
    return out;
  }
  static std::vector<M> MenuRows() { return AclRows("acl_access"); }
  // The stored row of the item; the nil map when there is none.
  static M MenuRow(const std::string& id) {
    // The scan compares "_id" and returns the first match. Callers tell a missing item from a
    // stored one with IsNil, which is how the tests prove that a refused create or a removal left
    // no row.
    for (const M& r : AclRows("acl_access"))
      if (r.GetString("_id") == id) return r;
    return M::Nil();
  }
  // Writes straight to the store, past the routes and their rights checks, so a test can prepare
  // items that the routes would refuse to make. The icon, the three groups and the application are
  // fixed because the save test later looks for exactly "fa-star", "g1", "g3" and "web-cb" to show
  // that they were kept.
  static void StoreItem(const std::string& id, const std::string& parent, int64_t index) {
    acl::v2::Access a;
    a.ID = id;
    a.Title = "Item " + id;
    a.Category = 2;
    a.Icon = "fa-star";
    a.ParentId = parent;
    a.Url = "/web-cb/" + id;
    a.Index = index;
    a.Group1 = "g1";
    a.Group2 = "g2";
    a.Group3 = "g3";
    a.Enable = true;
    a.Application = {"web-cb"};
    ASSERT_FALSE(acl::v2::Save(a));
  }
  // The function returns a value, so it cannot use a fatal ASSERT; it records the failure and
  // hands back an empty map. Don't use it where the expected answer is the JSON null, since null
  // is not a map and would count as a failure.
  static M Envelope(const Answer& a) {
    EXPECT_TRUE(a.json.IsMap()) << a.body;
    return a.json.IsMap() ? a.json.AsM() : M();
  }
};

// Each route is opened once by a user with full rights and once without a session. The first visit
// must add exactly one audit row with the case's action text; the second must be redirected and
// add none.
TEST_F(AclConfig, PagesRenderInTheirLayoutsWithTheirIncludesRightsAndAuditText) {
  struct Case {
    const char* route;
    const char* action;
    bool tool;  // the layout of the tool page (v3)
    // The rights rows expected on the page, in their order. An empty list means that the case
    // makes no claim about such rows, and the whole block that checks them is passed over.
    std::vector<std::string> names;
    std::vector<std::string> ownParts;
  };
  const std::vector<std::string> all = {"Configuration", "ConfigUser", "ConfigRole", "ApplicationAuditTrail",
                                        "UserAuditTrail", "Scorecard", "Initiative", "ApplicationUsageDetails"};
  // The tool page shows six of the eight names: Scorecard and ApplicationUsageDetails are left
  // out. The loop over the full list below checks that these two are really absent.
  const std::vector<std::string> tools = {"Configuration", "ConfigUser", "ConfigRole", "ApplicationAuditTrail",
                                          "UserAuditTrail", "Initiative"};
  // The action texts are matched letter by letter against the stored "do" value, so they must stay
  // as the server writes them. The encrypt and decrypt cases share one text, which works because
  // the count is taken afresh in each pass of the loop.
  const Case cases[] = {
      {"default", "Open Configuration Page", false, all,
       {"data-part=\"user_management\"", "data-part=\"role_management\"", "id=\"menu-management\"",
        "data-part=\"user_loginactivity\"", "data-part=\"user_audittrail\"", "data-part=\"app_usagedetails\""}},
      {"encodedecode", "Open Encode - Decode Page", true, tools, {"id=\"encrypt-tool\"", "id=\"decrypt-tool\""}},
      {"encrypt", "Open Encypt Page", false, {}, {"id=\"encrypt-tool\""}},
      {"decrypt", "Open Encypt Page", false, {}, {"id=\"decrypt-tool\""}},
  };
  for (const Case& c : cases) {
    const std::string what = c.route;
    Browser admin = Login("cfgadmin");
    // Taken before the request, so that rows left by earlier cases or tests with the same action
    // text don't matter.
    const size_t before = AuditRows("Configuration", c.action);
    Answer page = Get(admin, std::string("/web-cb/acl/") + c.route);
    ASSERT_EQ(page.status, 200) << what << ": " << page.body;
    EXPECT_EQ(AuditRows("Configuration", c.action), before + 1) << what;
    // Both sides are booleans, so the check works in two directions: the tool page must have the
    // marked body tag and the other three pages must not.
    EXPECT_EQ(page.body.find("<body class=\"tool\">") != std::string::npos, c.tool) << what;
    // The sidebar, the page's own parts, then the standard panels, as the layout places them.
    std::vector<std::string> order = {"id=\"sidebar-menu\""};
    // The list is built in the order in which the layout must place the parts. For "default" that
    // is the sidebar, six own parts and four includes, eleven texts in all; for "encrypt" it is
    // one, one and four, so six.
    order.insert(order.end(), c.ownParts.begin(), c.ownParts.end());
    for (const char* inc : {"shared/initiative_summary.html", "shared/initiative_chart.html", "shared/metric_upload.html",
                            "dashboard/initiative.html"})
      order.push_back(std::string("data-include=\"") + inc + "\"");
    ExpectInOrder(page.body, order, what);
    if (!c.names.empty()) {
      std::vector<std::string> rows;
      // The text runs on into the header cell, so a match needs the name attribute directly
      // followed by the row's heading. Another element that merely carries the same name does not
      // satisfy it.
      for (const std::string& n : c.names) rows.push_back("data-name=\"" + n + "\"><th scope=\"row\">");
      ExpectInOrder(page.body, rows, what);
      for (const std::string& n : all)
        if (std::find(c.names.begin(), c.names.end(), n) == c.names.end()) {
          // Absence is tested with the shorter text, the attribute alone, which is stricter here:
          // no element of any kind may carry the left-out name.
          EXPECT_EQ(page.body.find("data-name=\"" + n + "\""), std::string::npos) << what << " " << n;
        }
      // Every right was granted: the view read them from the maps.
      EXPECT_NE(page.body.find("read create change remove"), std::string::npos) << what;
    }
    Browser none;
    // Counted again after the successful visit, whose own row would otherwise be mistaken for one
    // written by the refused visit.
    const size_t afterOpen = AuditRows("Configuration", c.action);
    Answer refused = Get(none, std::string("/web-cb/acl/") + c.route);
    EXPECT_EQ(refused.status, 307) << what;
    EXPECT_EQ(AuditRows("Configuration", c.action), afterOpen) << what;
  }
}

// The rights decide what a page draws, not whether it opens: a reader without configuration rights
// still gets status 200. The menu tab and the create and delete marks must then be missing from
// the page.
TEST_F(AclConfig, TheMenuControlsAreHiddenWithoutTheConfigurationRights) {
  Browser reader = Login("cfgreader");
  Answer page = Get(reader, "/web-cb/acl/default");
  ASSERT_EQ(page.status, 200) << page.body;
  EXPECT_EQ(page.body.find("id=\"tab-menus\""), std::string::npos);
  EXPECT_EQ(page.body.find("data-can-create=\"true\""), std::string::npos);
  EXPECT_EQ(page.body.find("data-can-delete=\"true\""), std::string::npos);
  Answer tool = Get(reader, "/web-cb/acl/encrypt");
  // The cipher page swaps its form for a notice, so both halves are checked. Looking only for the
  // missing form would also pass on an empty or broken page.
  EXPECT_EQ(tool.body.find("id=\"encrypt-form\""), std::string::npos);
  EXPECT_NE(tool.body.find("id=\"encrypt-denied\""), std::string::npos);
}

TEST_F(AclConfig, CipherRoutesSealAndOpenForConfigurationReadersOnly) {
  Browser admin = Login("cfgadmin");
  appshared::PageViewQueue().Flush();  // page views' rows are written behind
  // Counts the whole log table without a filter, so a row of any module or action written by the
  // cipher calls would show up in the comparison further down.
  const size_t logRows = AclRows("acl_log").size();
  // The browser is a parameter so that the same call can be made later without a session and by
  // the reader.
  auto seal = [&](Browser& b, const std::string& text) {
    return Post(b, "/web-cb/acl/doencrypt", Json(M{{"Text", text}}));
  };
  auto open = [&](Browser& b, const std::string& text) {
    return Post(b, "/web-cb/acl/dodecrypt", Json(M{{"Text", text}}));
  };
  M one = Envelope(seal(admin, "a sealed text"));
  M two = Envelope(seal(admin, "a sealed text"));
  ASSERT_FALSE(one.Get("IsError").Bool()) << Json(one);
  ASSERT_FALSE(two.Get("IsError").Bool()) << Json(two);
  const std::string s1 = one.GetString("Data"), s2 = two.GetString("Data");
  // Sealing the same text twice must give different results, so equal texts can't be recognised by
  // their sealed form. Both results still have to open to the same text, which the loop below
  // checks.
  EXPECT_NE(s1, s2);
  for (const std::string& s : {s1, s2}) {
    M opened = Envelope(open(admin, s));
    EXPECT_FALSE(opened.Get("IsError").Bool()) << Json(opened);
    EXPECT_EQ(opened.GetString("Data"), "a sealed text");
  }
  M empty = Envelope(seal(admin, ""));
  const std::string e = empty.GetString("Data");
  // An empty text still yields 56 hex digits, which are 28 bytes. The length is therefore not zero
  // for empty input, and the result must open to an empty text again.
  EXPECT_EQ(e.size(), 56u) << e;
  // Only digits and the lower-case letters a to f are accepted. The cast is needed because
  // std::isdigit is undefined for negative values, which a plain char may hold.
  EXPECT_TRUE(std::all_of(e.begin(), e.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f'); })) << e;
  EXPECT_EQ(Envelope(open(admin, e)).GetString("Data"), "");

  // Swaps a single digit for another valid one, keeping the length and the hex form. The refusal
  // must then come from the changed content and not from reading the hex.
  std::string changed = s1;
  changed[30] = changed[30] == '0' ? '1' : '0';
  // Three ways to be wrong: two characters that are no hex digits at positions 10 and 11, the one
  // changed digit, and 40 digits. The last is valid hex but holds 20 bytes, fewer than the 28 that
  // even an empty text takes.
  const std::string bad[] = {s1.substr(0, 10) + "zz" + s1.substr(12), changed, std::string(40, 'a')};
  for (const std::string& b : bad) {
    M refused = Envelope(open(admin, b));
    EXPECT_TRUE(refused.Get("IsError").Bool()) << b << ": " << Json(refused);
    EXPECT_TRUE(refused.Get("Data").IsNil()) << b;
  }
  appshared::PageViewQueue().Flush();  // page views' rows are written behind
  // Neither the successful nor the refused calls may leave a log row. The reader signs in after
  // this comparison, so nothing from that login can enter the count.
  EXPECT_EQ(AclRows("acl_log").size(), logRows);

  Browser none;
  Browser reader = Login("cfgreader");
  // The array holds pointers, so the calls act on these two browsers themselves and not on copies.
  for (Browser* b : {&none, &reader}) {
    M s = Envelope(seal(*b, "x"));
    EXPECT_TRUE(s.Get("IsError").Bool()) << Json(s);
    EXPECT_TRUE(s.Get("Data").IsNil()) << Json(s);
    M o = Envelope(open(*b, s1));
    EXPECT_TRUE(o.Get("IsError").Bool()) << Json(o);
    // The whole answer is searched, not just "Data", so the opened text may not slip out through
    // the message either.
    EXPECT_EQ(toolkit::Jsonify(Value(o)).find("a sealed text"), std::string::npos);
  }
}

TEST_F(AclConfig, ClientLogsWriteOneBareRowPerEntry) {
  Browser admin = Login("cfgadmin");
  // The session id picks this login's rows out of the shared log table. It must not be empty, or
  // LogRowsOf would collect rows that have no session at all.
  const std::string sid = SessionValue(admin, "sessionid");
  ASSERT_FALSE(sid.empty());
  M entry = M{{"NewValue", "n1"}, {"OldValue", "o1"}, {"Whatchanged", "w1"}, {"Do", "Opened the chart"}};
  // The entries grow sparser on purpose: the first has four fields, the second two and the third
  // just "Do". Missing fields must not stop an entry from being written.
  M three = M{{"LogAction", Value(toolkit::List{Value(entry),
                                                Value(M{{"NewValue", "n2"}, {"Do", "second"}}),
                                                Value(M{{"Do", "third"}})})}};
  M answer = Envelope(Post(admin, "/web-cb/acl/savelogarray", Json(three)));
  ASSERT_FALSE(answer.Get("IsError").Bool()) << Json(answer);
  std::vector<M> rows = LogRowsOf(sid);
  // Fatal, because the code below reads rows by index up to 2.
  ASSERT_EQ(rows.size(), 3u);
  const char* dos[] = {"Opened the chart", "second", "third"};
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].GetString("do"), dos[i]);
    EXPECT_EQ(rows[i].GetString("userid"), "cfgadmin");
    for (const char* key : {"module", "fullname", "firstname", "lastname", "country", "countrycode", "ipaddress",
                            "group"})
      EXPECT_EQ(rows[i].GetString(key), "") << key;
    // The intake's own address tells which application took the action.
    EXPECT_EQ(rows[i].GetString("requesturi"), "/web-cb/acl/savelogarray");
  }
  EXPECT_EQ(rows[0].GetString("whatchanged"), "w1");
  EXPECT_EQ(rows[0].GetString("oldvalue"), "o1");
  // The ids are compared as JSON text, which works whatever type the store uses for them.
  EXPECT_NE(toolkit::Jsonify(rows[0].Get("_id")), toolkit::Jsonify(rows[1].Get("_id")));
  EXPECT_NE(toolkit::Jsonify(rows[1].Get("_id")), toolkit::Jsonify(rows[2].Get("_id")));
  // The answer is the last row in record form.
  const Value data = answer.Get("Data");
  ASSERT_TRUE(data.IsMap()) << Json(answer);
  // The answer uses the record's names, such as "Do" and "Id", while the stored row uses "do" and
  // "_id". Mixing the two forms up would read an absent field.
  EXPECT_EQ(data.AsM().GetString("Do"), "third");
  EXPECT_EQ(toolkit::Jsonify(data.AsM().Get("Id")), toolkit::Jsonify(rows[2].Get("_id")));

  // One entry without "Do".
  M single = Envelope(Post(admin, "/web-cb/acl/savelog", Json(M{{"NewValue", "only"}})));
  ASSERT_FALSE(single.Get("IsError").Bool()) << Json(single);
  // The rows are read again: the session had three, so the single entry is the fourth, at index 3.
  rows = LogRowsOf(sid);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[3].GetString("newvalue"), "only");
  EXPECT_EQ(rows[3].GetString("do"), "");
  EXPECT_EQ(toolkit::Jsonify(single.Get("Data").AsM().Get("Id")), toolkit::Jsonify(rows[3].Get("_id")));

  // Nothing is written for an empty list, a body that is no JSON, or a session without a user name.
  appshared::PageViewQueue().Flush();  // page views' rows are written behind
  // The baseline for the six requests that follow: one empty list, two broken bodies, two from a
  // session without a name and one without a session. They differ in whether they report an error,
  // but none may add a row.
  const size_t all = AclRows("acl_log").size();
  M emptyList = Envelope(Post(admin, "/web-cb/acl/savelogarray", Json(M{{"LogAction", Value(toolkit::List())}})));
  EXPECT_FALSE(emptyList.Get("IsError").Bool()) << Json(emptyList);
  for (const char* route : {"/web-cb/acl/savelog", "/web-cb/acl/savelogarray"}) {
    M broken = Envelope(Post(admin, route, "{not json"));
    EXPECT_TRUE(broken.Get("IsError").Bool()) << route << ": " << Json(broken);
  }
  Browser nameless = Login("cfgadmin");
  // The login itself is valid; only the name is blanked in the session afterwards. Such calls are
  // answered without an error although nothing is stored, so the row count at the end is what
  // proves the rule.
  SetSession(nameless, "username", "");
  for (const std::string& body : {Json(entry), Json(three)}) {
    // The list body is told from the single entry by its "LogAction" key, and each is sent to the
    // route that takes its form.
    const char* route = body.find("LogAction") != std::string::npos ? "/web-cb/acl/savelogarray" : "/web-cb/acl/savelog";
    M ok = Envelope(Post(nameless, route, body));
    EXPECT_FALSE(ok.Get("IsError").Bool()) << route << ": " << Json(ok);
  }
  Browser none;
  M refused = Envelope(Post(none, "/web-cb/acl/savelog", Json(entry)));
  EXPECT_TRUE(refused.Get("IsError").Bool());
  appshared::PageViewQueue().Flush();  // page views' rows are written behind
  EXPECT_EQ(AclRows("acl_log").size(), all);
}

TEST_F(AclConfig, MenuItemsAreListedReadSavedAndRemoved) {
  Browser admin = Login("cfgadmin");
  // The parent gets the index 40 and its child 5, so in a list sorted by index the child comes
  // before its parent.
  StoreItem("MENUPARENT", "", 40);
  StoreItem("MENUCHILD", "MENUPARENT", 5);

  // The list: stored rows sorted by "index".
  M list = Envelope(Post(admin, "/web-cb/acl/getmenulist", "{}"));
  ASSERT_FALSE(list.Get("IsError").Bool()) << Json(list);
  const Value rows = list.Get("Data");
  ASSERT_TRUE(rows.IsList());
  // Starting from the smallest value lets the first row pass whatever its index is. The comparison
  // allows equality, since several items may share an index.
  int64_t last = INT64_MIN;
  bool sawChild = false;
  for (const Value& r : rows.Items()) {
    ASSERT_TRUE(r.IsMap());
    const int64_t index = r.AsM().Get("index").Int();
    EXPECT_LE(last, index);
    last = index;
    if (r.AsM().GetString("_id") == "MENUCHILD") {
      sawChild = true;
      EXPECT_EQ(r.AsM().GetString("id"), "MENUCHILD");
      EXPECT_EQ(r.AsM().GetString("parentid"), "MENUPARENT");
      EXPECT_EQ(r.AsM().GetString("title"), "Item MENUCHILD");
    }
  }
  EXPECT_TRUE(sawChild);

  // One item in the record form.
  M one = Envelope(Post(admin, "/web-cb/acl/getmenu", Json(M{{"Id", "MENUCHILD"}})));
  ASSERT_FALSE(one.Get("IsError").Bool()) << Json(one);
  // The record form keeps "_id" but writes "ParentId" and "Title", where the list above uses the
  // stored lower-case names.
  EXPECT_EQ(one.Get("Data").AsM().GetString("_id"), "MENUCHILD");
  EXPECT_EQ(one.Get("Data").AsM().GetString("ParentId"), "MENUPARENT");
  EXPECT_EQ(one.Get("Data").AsM().GetString("Title"), "Item MENUCHILD");

  M refs = Envelope(Post(admin, "/web-cb/acl/getmenumanagementreferences", "{}"));
  const Value blank = refs.Get("Data").AsM().Get("MenuData");
  ASSERT_TRUE(blank.IsMap()) << Json(refs);
  // Find tells a key that is present with a null value from a key that is missing, which Get and
  // IsNil alone would not separate. The blank record must contain "Application" and hold null in
  // it.
  EXPECT_TRUE(blank.AsM().Find("Application") && blank.AsM().Get("Application").IsNil()) << Json(refs);
  EXPECT_EQ(blank.AsM().GetString("Title"), "");
  EXPECT_FALSE(blank.AsM().Get("Enable").Bool());

  // A change, and a create over an existing id, keep what the route never sets.
  auto save = [&](const std::string& mode, const M& data) {
    return Envelope(Post(admin, "/web-cb/acl/savemenu", Json(M{{"Mode", mode}, {"Data", Value(data)}})));
  };
  // Both modes run against the same stored item. The title names the mode, so the second pass
  // can't succeed on what the first one wrote. Icon, group and application are posted with other
  // values, and the stored ones must win.
  for (const char* mode : {"update", "create"}) {
    M data{{"_id", "MENUCHILD"}, {"Title", std::string("Renamed by ") + mode}, {"ParentId", "MENUPARENT"}, {"Url", "/x"},
           {"Index", int64_t{7}}, {"Enable", true}, {"Category", int64_t{2}}, {"Icon", "other"}, {"Group1", "x"},
           {"Application", Value(toolkit::List{Value("elsewhere")})}};
    M saved = save(mode, data);
    ASSERT_FALSE(saved.Get("IsError").Bool()) << mode << ": " << Json(saved);
    EXPECT_TRUE(saved.Get("Data").IsNil());
    const M stored = MenuRow("MENUCHILD");
    ASSERT_FALSE(stored.IsNil());
    const M* row = &stored;
    EXPECT_EQ(row->GetString("title"), std::string("Renamed by ") + mode);
    EXPECT_EQ(row->Get("index").Int(), 7);
    EXPECT_EQ(row->GetString("icon"), "fa-star") << mode;
    EXPECT_EQ(row->GetString("group1"), "g1") << mode;
    EXPECT_EQ(row->GetString("group3"), "g3") << mode;
    EXPECT_EQ(toolkit::Jsonify(row->Get("application")), "[\"web-cb\"]") << mode;
  }

  // "create" without an id: a new item of 32 random characters; "Create" of an unknown id: refused.
  const size_t before = MenuRows().size();
  // The empty "_id" asks for a fresh one. The row is found again by its title, because the new id
  // is not known to the test.
  ASSERT_FALSE(save("create", M{{"_id", ""}, {"Title", "Fresh item"}}).Get("IsError").Bool());
  std::vector<M> after = MenuRows();
  ASSERT_EQ(after.size(), before + 1);
  bool fresh = false;
  for (const M& r : after)
    if (r.GetString("title") == "Fresh item") {
      fresh = true;
      EXPECT_EQ(r.GetString("_id").size(), 32u);
    }
  EXPECT_TRUE(fresh);
  // The mode is case-sensitive: "Create" is not taken as a create, so the item has to exist
  // already and the unknown id is refused.
  M unknown = save("Create", M{{"_id", "NOSUCHITEM"}, {"Title", "t"}});
  EXPECT_TRUE(unknown.Get("IsError").Bool());
  EXPECT_NE(unknown.GetString("Message").find("Not found"), std::string::npos) << Json(unknown);
  EXPECT_TRUE(MenuRow("NOSUCHITEM").IsNil());

  // Removal: an unknown id answers null and is audited; a parent goes, its child stays.
  const size_t audits = AuditRows("Menu Management", "Delete Menu Management");
  // Kept as a plain answer because the body is null, which Envelope would report as a failure.
  Answer none = Post(admin, "/web-cb/acl/removemenu", Json(M{{"Id", "NOSUCHITEM"}}));
  EXPECT_EQ(none.status, 200);
  EXPECT_TRUE(none.json.IsNil()) << none.body;
  EXPECT_EQ(AuditRows("Menu Management", "Delete Menu Management"), audits + 1);
  M removed = Envelope(Post(admin, "/web-cb/acl/removemenu", Json(M{{"Id", "MENUPARENT"}})));
  ASSERT_FALSE(removed.Get("IsError").Bool()) << Json(removed);
  EXPECT_EQ(removed.Get("Data").AsM().GetString("_id"), "MENUPARENT");
  EXPECT_TRUE(MenuRow("MENUPARENT").IsNil());
  const M child = MenuRow("MENUCHILD");
  // Removing a parent neither deletes its child nor rewrites it: the child still names
  // "MENUPARENT", an id that no longer has a row.
  ASSERT_FALSE(child.IsNil());
  EXPECT_EQ(child.GetString("parentid"), "MENUPARENT");
}

// Another application's items (rud-ev's "RB…" id, one naming only other applications) are changed there:
// an edit, a create over one, a create of rud-ev's prefix and a removal are refused, nothing changed.
TEST_F(AclConfig, MenuRoutesLeaveOtherApplicationsItems) {
  StoreItem("RBFOREIGN", "", 5);
  StoreItem("DUVITEM", "", 6);
  for (const auto& [id, app] : {std::pair<const char*, const char*>{"RBFOREIGN", "rud-ev"}, {"DUVITEM", "duv-ev"}}) {
    acl::v2::Access a;
    // The stored record is loaded before its application is replaced, so the save changes that one
    // field and keeps the others set by StoreItem.
    ASSERT_FALSE(acl::v2::FindByID(a, toolkit::Value(std::string(id))));
    a.Application = {app};
    ASSERT_FALSE(acl::v2::Save(a));
  }
  StoreItem("PLAINITEM", "", 7);
  // The whole table is taken as one text, so a change to any item, an added one or a lost one
  // makes the later comparison fail.
  const std::string before = toolkit::Jsonify(Value(MenuRows()));
  Browser admin = Login("cfgadmin");
  struct Case {
    const char* route;
    M body;
  };
  // "RBPROBE" has no stored row, so that create can be refused on its prefix alone. "DUVITEM" is
  // the opposite case: its id has no telling prefix, and the application it names is what bars it.
  const std::vector<Case> cases = {
      {"savemenu", M{{"Mode", "update"}, {"Data", Value(M{{"_id", "RBFOREIGN"}, {"Title", "Taken"}})}}},
      {"savemenu", M{{"Mode", "create"}, {"Data", Value(M{{"_id", "RBFOREIGN"}, {"Title", "Taken"}})}}},
      {"savemenu", M{{"Mode", "update"}, {"Data", Value(M{{"_id", "DUVITEM"}, {"Title", "Taken"}})}}},
      {"savemenu", M{{"Mode", "create"}, {"Data", Value(M{{"_id", "RBPROBE"}, {"Title", "Probe"}})}}},
      {"removemenu", M{{"Id", "RBFOREIGN"}}},
      {"removemenu", M{{"Id", "DUVITEM"}}},
  };
  for (const Case& c : cases) {
    M answer = Envelope(Post(admin, std::string("/web-cb/acl/") + c.route, Json(c.body)));
    EXPECT_TRUE(answer.Get("IsError").Bool()) << c.route << " " << Json(c.body) << ": " << Json(answer);
    EXPECT_EQ(answer.GetString("Message"), "Access denied") << Json(answer);
  }
  EXPECT_EQ(toolkit::Jsonify(Value(MenuRows())), before);
  EXPECT_TRUE(MenuRow("RBPROBE").IsNil());
}

// The menu management holds web-cb's own: its list shows only items naming web-cb (not rud-ev's, not
// another application's, not one naming none such as the portal's), and an item it makes names web-cb.
TEST_F(AclConfig, MenuListShowsOnlyWebcbItemsAndANewItemIsWebcbs) {
  struct Stored {
    const char* id;
    std::vector<std::string> applications;
    bool listed;
  };
  // Naming web-cb among several applications is enough to be listed, as "LISTSHARED" shows.
  // "RBMARKED" shows that the prefix outweighs the field: it names web-cb and is still left out.
  const std::vector<Stored> items = {{"LISTOWN", {"web-cb"}, true},      {"LISTSHARED", {"duv-ev", "web-cb"}, true},
                                     {"RBLISTED", {"rud-ev"}, false},    {"LISTDUV", {"duv-ev"}, false},
                                     {"LISTNOAPP", {}, false},           {"RBMARKED", {"web-cb"}, false}};
  for (const Stored& item : items) {
    StoreItem(item.id, "", 9);
    acl::v2::Access a;
    ASSERT_FALSE(acl::v2::FindByID(a, toolkit::Value(std::string(item.id))));
    a.Application = item.applications;
    ASSERT_FALSE(acl::v2::Save(a));
  }
  Browser admin = Login("cfgadmin");
  // Asks the route anew on each call and returns the ids as a set, so the same question can be put
  // before and after the create.
  auto listed = [&]() {
    M list = Envelope(Post(admin, "/web-cb/acl/getmenulist", "{}"));
    EXPECT_FALSE(list.Get("IsError").Bool()) << Json(list);
    std::set<std::string> ids;
    for (const Value& r : list.Get("Data").Items()) ids.insert(r.AsM().GetString("_id"));
    return ids;
  };
  const std::set<std::string> before = listed();
  for (const Stored& item : items) EXPECT_EQ(before.count(item.id), item.listed ? 1u : 0u) << item.id;

  M made = Envelope(Post(admin, "/web-cb/acl/savemenu",
                         Json(M{{"Mode", "create"}, {"Data", Value(M{{"_id", "LISTMADE"}, {"Title", "Made here"}})}})));
  ASSERT_FALSE(made.Get("IsError").Bool()) << Json(made);
  // The posted record has no "Application", so the stored value must come from the route itself.
  EXPECT_EQ(toolkit::Jsonify(MenuRow("LISTMADE").Get("application")), "[\"web-cb\"]");
  EXPECT_EQ(listed().count("LISTMADE"), 1u);
}

// A save body without its mode or its record is refused before anything is read or written: a "create"
// without "Data" makes no item of a random id, and no role.
TEST_F(AclConfig, SavesWithoutTheirRecordAreRefusedAndStoreNothing) {
  Browser admin = Login("cfgadmin");
  // Menus and roles are both recorded up front, because the cases below go to both save routes and
  // neither table may change.
  const std::string menus = toolkit::Jsonify(Value(MenuRows()));
  const std::string roles = toolkit::Jsonify(Value(AclRows("acl_groups")));
  struct Case {
    const char* route;
    M body;
  };
  // The bodies lack "Data", give a text in its place, lack "Mode", or give a text instead of the
  // list of rows. The user has full rights on every id in kAllIds, so the bodies are what these
  // refusals turn on.
  const std::vector<Case> cases = {
      {"savemenu", M{{"Mode", "create"}}},
      {"savemenu", M{{"Mode", "create"}, {"Data", "MENUTEXT"}}},
      {"savemenu", M{{"Data", Value(M{{"_id", "MENUNOMODE"}, {"Title", "No mode"}})}}},
      {"saverole", M{{"Mode", "create"}}},
      {"saverole", M{{"Mode", "create"}, {"Data", Value(M{{"_id", "NOROWS"}, {"Title", "t"}})}, {"Accessibility", "x"}}},
  };
  for (const Case& c : cases) {
    M answer = Envelope(Post(admin, std::string("/web-cb/acl/") + c.route, Json(c.body)));
    EXPECT_TRUE(answer.Get("IsError").Bool()) << c.route << " " << Json(c.body) << ": " << Json(answer);
  }
  EXPECT_EQ(toolkit::Jsonify(Value(MenuRows())), menus);
  EXPECT_EQ(toolkit::Jsonify(Value(AclRows("acl_groups"))), roles);
}

TEST_F(AclConfig, MenuRoutesRefuseWithoutSessionOrRightsAndChangeNothing) {
  StoreItem("MENUGUARDED", "", 3);
  const std::string stored = toolkit::Jsonify(Value(MenuRow("MENUGUARDED")));
  const std::string change = Json(M{{"Mode", "update"}, {"Data", Value(M{{"_id", "MENUGUARDED"}, {"Title", "Changed"}})}});
  const std::string create = Json(M{{"Mode", "create"}, {"Data", Value(M{{"_id", "MENUNEW"}, {"Title", "New"}})}});
  const std::string id = Json(M{{"Id", "MENUGUARDED"}});
  // The six calls cover reading as well as writing, with a save both of an existing item and of a
  // new one.
  const std::pair<const char*, std::string> calls[] = {
      {"getmenulist", "{}"}, {"getmenumanagementreferences", "{}"}, {"getmenu", id},
      {"savemenu", change},  {"savemenu", create},                  {"removemenu", id}};
  Browser none;
  Browser reader = Login("cfgreader");
  for (const auto& [route, body] : calls) {
    const std::string what = route;
    Answer a = Post(none, std::string("/web-cb/acl/") + route, body);
    // The two refusals differ in form: without a session the route redirects with 307, while a
    // signed-in user without the rights gets status 200 and an error envelope. Clients have to
    // look at "IsError", not just at the status.
    EXPECT_EQ(a.status, 307) << what;
    Answer d = Post(reader, std::string("/web-cb/acl/") + route, body);
    EXPECT_EQ(d.status, 200) << what;
    ASSERT_TRUE(d.json.IsMap()) << what << ": " << d.body;
    EXPECT_TRUE(d.json.AsM().Get("IsError").Bool()) << what;
    EXPECT_EQ(d.json.AsM().GetString("Message"), "Access denied") << what;
    // A denied read must not mention the item even in passing, so the raw body is searched for its
    // id.
    EXPECT_EQ(d.body.find("MENUGUARDED"), std::string::npos) << what;
  }
  // Rules out that the comparison below passes merely because both sides are nil, as they would be
  // if the item had not been stored in the first place.
  ASSERT_FALSE(MenuRow("MENUGUARDED").IsNil());
  EXPECT_EQ(toolkit::Jsonify(Value(MenuRow("MENUGUARDED"))), stored);
  EXPECT_TRUE(MenuRow("MENUNEW").IsNil());
}

}  // namespace
}  // namespace webcb_controllers_test
