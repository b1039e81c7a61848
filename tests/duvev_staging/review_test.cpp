// The review lists of the staging page over HTTP: which rows each set of staging rights lists and may
// edit, the date window, the published list's grouping, the keyword hits and the update role.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/initiative_staging/initiativestaging_controller.h"
#include "staging_support.h"
#include "toolkit/json.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"

namespace duvev_staging_review_test {
namespace {

using staging_support::Answer;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

// The role ids below are built from this constant while statics are initialised from top to
// bottom, so it has to stay above them.
const std::string kRevApp = "5a1b0000000000000000e074";
const std::string kRU = "SS_APP_" + kRevApp + "_REVRU";
const std::string kR = "SS_APP_" + kRevApp + "_REVR";
const std::string kO = "SS_APP_" + kRevApp + "_REVO";
const std::string kRO = "SS_APP_" + kRevApp + "_REVRO";
const std::string kNone = "SS_APP_" + kRevApp + "_REVNONE";

// Builds a list value even for a single name. Ownership depends on that shape: Texts({"abc"})
// makes "abc" an owner, while the bare text "abc" does not.
Value Texts(std::initializer_list<const char*> t) {
  List l;
  for (const char* s : t) l.emplace_back(s);
  return Value(l);
}

// Gives each test the same roles and accounts but empty initiative tables. Tests seed their own
// rows, send a request through List_ and compare the sorted result of Lists.
class StagingReview : public staging_support::StagingServer {
 protected:
  static void SetUpTestSuite() {
    StagingServer::SetUpTestSuite();
    static bool seeded = false;
    // The flag outlives one pass of the suite, so a repeated run in the same process does not
    // insert the same role and account ids again.
    if (seeded) return;
    seeded = true;
    for (const auto& r : {kRU, kR, kO, kRO, kNone}) Role(kRevApp, r);
    Rights(kRevApp, kRU, "INITIATIVESTAGING", {"read", "update"}, "global");
    // Scopes differ between the roles, yet read at country level lists the same rows as read at
    // global level in the rights cases below.
    Rights(kRevApp, kR, "INITIATIVESTAGING", {"read"}, "country");
    Rights(kRevApp, kO, "INITIATIVESTAGING", {"owned"}, "region");
    Rights(kRevApp, kRO, "INITIATIVESTAGING", {"read", "owned"}, "global");
    // This grant on a second access id comes into play only once StagingInitiativeAppID names this
    // application. It lacks update, which makes the switch visible as rows turning from edit to
    // view.
    Rights(kRevApp, kRU, "STAGINGINITIATIVE", {"read"}, "global");
    AddAccount("revru", {kRU});
    AddAccount("revr", {kR});
    AddAccount("abc", {kO});
    AddAccount("ab", {kO});
    AddAccount("revro", {kRO});
    // The role of this account gets no Rights call, so it stands for a known login without any
    // staging right.
    AddAccount("revnone", {kNone});
  }
  void SetUp() override {
    // Expected lists are exact, so a row left over from an earlier test would break them.
    Clear(StagingTable(kRevApp));
    Clear(LiveTable(kRevApp));
  }
  // base_ is shared by the tests, and one of them points this setting at kRevApp. If that stayed,
  // revru would lose its edit flag and revr its access in the tests that follow.
  void TearDown() override { base_->StagingInitiativeAppID = "5a6ec6d877b8a9f91600003a"; }

  // Owners of "abc": N1 as manager, N2 as milestone owner; N3 belongs to others; N4 holds "abc" as a plain
  // text, which is no list. Live: L1 (owned, saved twice), L3 (not owned), L2 (not from staging).
  static void SeedOwners() {
    Put(StagingTable(kRevApp), M{{"_id", "N1"}, {"ProjectName", "Alpha Project"}, {"ProjectManagerID", Texts({"abc"})}});
    Put(StagingTable(kRevApp),
        M{{"_id", "N2"}, {"ProjectName", "beta plan"}, {"AccountableExecutiveID", Texts({"zed"})},
          {"Milestones", Value(List{Value(M{{"Name", "m"}, {"OwnerID", Texts({"q", "abc"})}})})}});
    Put(StagingTable(kRevApp), M{{"_id", "N3"}, {"ProjectName", "Gamma"}, {"TechnologyLeadID", Texts({"other"})}});
    Put(StagingTable(kRevApp), M{{"_id", "N4"}, {"ProjectName", "Delta"}, {"ProjectManagerID", "abc"}});
    // Both documents share the InitiativeID L1 but have their own _id. A published list without
    // grouping would show L1 twice.
    for (int i = 0; i < 2; ++i)
      Put(LiveTable(kRevApp), M{{"_id", Value(toolkit::ObjectId::New())}, {"InitiativeID", "L1"}, {"ProjectName", "Live one"},
                                {"created_by", "GENERATEEXCEL"}, {"TechnologyLeadID", Texts({"abc"})}});
    // L2 names "abc" as manager and still appears in no expected list, because neither ownership
    // nor a read right makes up for the empty created_by.
    Put(LiveTable(kRevApp), M{{"_id", Value(toolkit::ObjectId::New())}, {"InitiativeID", "L2"}, {"ProjectName", "By hand"},
                              {"created_by", ""}, {"ProjectManagerID", Texts({"abc"})}});
    Put(LiveTable(kRevApp), M{{"_id", Value(toolkit::ObjectId::New())}, {"InitiativeID", "L3"}, {"ProjectName", "Live three"},
                              {"created_by", "GENERATEEXCEL"}, {"ProjectManagerID", Texts({"other"})}});
  }

  // Logs in afresh on each call, so no session carries over between cases. A non-empty username
  // replaces the one in the session, which lets revro with "abc" be matched as the owner of N1 and
  // N2 while keeping the rights of revro. The key goes into both the query and the body.
  static Answer List_(const std::string& login, const std::string& rest, const std::string& route = "getinitiativestagingmenu",
                      const std::string& username = "") {
    Browser b = Login(login);
    if (!username.empty()) SetSession(b, "username", username);
    return Call(b, route, Key(kRevApp), Body(Key(kRevApp), rest));
  }
  // "id:IsEdit" of the New rows and the ids of the Publish rows, each sorted.
  static std::pair<std::vector<std::string>, std::vector<std::string>> Lists(const Answer& a) {
    std::vector<std::string> fresh, published;
    EXPECT_TRUE(a.json.IsMap() && !a.json.AsM().Get("IsError").Bool()) << a.body;
    // EXPECT_TRUE does not stop the function, so a reply that is no map has to leave here before
    // its fields are read.
    if (!a.json.IsMap()) return {};
    M data = a.json.AsM().Get("Data").AsM();
    for (const auto& r : data.Get("New").Items()) {
      M row = r.AsM();
      const Value* edit = row.Find("IsEdit");
      // A row without IsEdit counts as view, the same as one where it is false.
      fresh.push_back(row.GetString("InitiativeID") + ":" + (edit && edit->Bool() ? "edit" : "view"));
    }
    // Duplicates are kept on purpose of the comparison: a repeated L1 gives {"L1", "L1"} and fails
    // against {"L1"}.
    for (const auto& r : data.Get("Publish").Items()) published.push_back(r.AsM().GetString("InitiativeID"));
    std::sort(fresh.begin(), fresh.end());
    std::sort(published.begin(), published.end());
    return {fresh, published};
  }
  // The dates are pasted in unescaped, so they must not contain quotes or backslashes. An empty
  // date is still sent, as an empty text, not left out.
  static std::string Window(const std::string& s, const std::string& e, bool calendar) {
    return "\"StartDate\": \"" + s + "\", \"EndDate\": \"" + e + "\", \"Calendar\": " + (calendar ? "true" : "false");
  }
};

TEST_F(StagingReview, RightsDecideTheRowsAndTheirEditFlag) {
  SeedOwners();
  using V = std::vector<std::string>;
  struct Case {
    const char* what;
    std::string login, username;
    V fresh, published;
  };
  // N2 reaches "abc" through the second entry of its milestone's OwnerID, and N4 drops out because
  // its manager is plain text. "ab" gets two empty lists and no failure: the owned right admits
  // the login, but names must match whole. With read and owned together, all rows are listed and
  // only the owned ones can be edited.
  const std::vector<Case> cases = {
      {"read and update", "revru", "", {"N1:edit", "N2:edit", "N3:edit", "N4:edit"}, {"L1", "L3"}},
      {"read only", "revr", "", {"N1:view", "N2:view", "N3:view", "N4:view"}, {"L1", "L3"}},
      {"owned only", "abc", "", {"N1:edit", "N2:edit"}, {"L1"}},
      {"owned only, a login that is a prefix", "ab", "", {}, {}},
      {"read and owned", "revro", "abc", {"N1:edit", "N2:edit", "N3:view", "N4:view"}, {"L1", "L3"}},
  };
  for (const auto& c : cases) {
    auto [fresh, published] = Lists(List_(c.login, "", "getinitiativestagingmenu", c.username));
    EXPECT_EQ(fresh, c.fresh) << c.what;
    EXPECT_EQ(published, c.published) << c.what;
  }
  // Having no right is answered with a failure, unlike the empty lists of "ab". The body is
  // checked too, so that a refusal carrying project names would not pass.
  auto refused = List_("revnone", "");
  EXPECT_TRUE(IsFailure(refused)) << refused.body;
  EXPECT_EQ(refused.body.find("Alpha"), std::string::npos);
  auto refusedSearch = List_("revnone", "", "getinitiativestagingmenusearch");
  EXPECT_TRUE(IsFailure(refusedSearch)) << refusedSearch.body;
}

TEST_F(StagingReview, TheConfiguredApplicationReadsItsOwnAccessID) {
  SeedOwners();
  duvev::controllers::InitiativestagingController c(base_);
  EXPECT_EQ(c.StagingAccessID(Key(kRevApp)), "INITIATIVESTAGING");
  // A key that does not decode falls back to the general access id and raises no error.
  EXPECT_EQ(c.StagingAccessID("not a key"), "INITIATIVESTAGING");
  // The controller c was built before this change and still answers with the new id, so the
  // setting is read at call time.
  base_->StagingInitiativeAppID = kRevApp;
  EXPECT_EQ(c.StagingAccessID(Key(kRevApp)), "STAGINGINITIATIVE");
  // revru holds read only on "STAGINGINITIATIVE": the rows come, none editable; revr holds nothing there.
  auto [fresh, published] = Lists(List_("revru", ""));
  EXPECT_EQ(fresh, (std::vector<std::string>{"N1:view", "N2:view", "N3:view", "N4:view"}));
  EXPECT_TRUE(IsFailure(List_("revr", "")));
}

TEST_F(StagingReview, TheDateWindow) {
  auto put = [](const char* id, toolkit::Time s, toolkit::Time f) {
    Put(StagingTable(kRevApp), M{{"_id", id}, {"ProjectName", id}, {"StartDate", Value(s)}, {"FinishDate", Value(f)}});
  };
  put("D1", toolkit::Time::Date(2017, 6, 1), toolkit::Time::Date(2019, 6, 1));
  put("D2", toolkit::Time::Date(2016, 1, 1), toolkit::Time::Date(2017, 12, 31));
  put("D3", toolkit::Time::Date(2018, 2, 1), toolkit::Time::Date(2018, 3, 1));
  // D4 has zero times for both dates, which makes it the row without a finish date in the cases
  // below.
  put("D4", toolkit::Time(), toolkit::Time());
  using V = std::vector<std::string>;
  const std::string S = "2018-01-01T00:00:00Z", E = "2018-12-31T00:00:00Z";
  struct Case {
    const char* what;
    std::string window;
    V rows;
  };
  // Without the calendar flag the finish date decides. With S as the start, D2 ends one day too
  // early, on 2017-12-31, and D4 has no finish. With only an end of 2017-12-31, D1 is absent
  // although it starts before that day, since it finishes in 2019, while D2 finishes exactly on it
  // and stays. The calendar flag also drops D1 from the full window, as it runs past both ends.
  const std::vector<Case> cases = {
      {"overlap", Window(S, E, false), {"D1:edit", "D3:edit"}},
      {"calendar: wholly inside", Window(S, E, true), {"D3:edit"}},
      {"calendar without dates: no finish date", Window("", "", true), {"D4:edit"}},
      {"only a start", Window(S, "", false), {"D1:edit", "D3:edit"}},
      {"only an end", Window("", "2017-12-31T00:00:00Z", false), {"D2:edit", "D4:edit"}},
      {"an unreadable start is the zero time", Window("2018-13-45", "", false), {"D1:edit", "D2:edit", "D3:edit", "D4:edit"}},
      {"no window", Window("", "", false), {"D1:edit", "D2:edit", "D3:edit", "D4:edit"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Lists(List_("revru", c.window)).first, c.rows) << c.what;
}

TEST_F(StagingReview, KeywordHitsScoreAndRank) {
  SeedOwners();
  // As a pattern ".*" would match every row; as literal text it occurs only in this name.
  Put(StagingTable(kRevApp), M{{"_id", "N5"}, {"ProjectName", "x.*y"}});
  auto hits = [](const std::string& search) {
    // Jsonify quotes and escapes the search text, so any text can be passed in.
    auto a = List_("revru", "\"Search\": " + toolkit::Jsonify(Value(search)), "getinitiativestagingmenusearch");
    EXPECT_TRUE(a.json.IsMap() && !a.json.AsM().Get("IsError").Bool()) << a.body;
    return a.json.AsM().Get("Data").AsM();
  };
  M alpha = hits("alpha");
  EXPECT_EQ(alpha.GetString("Keyword"), "alpha");
  ASSERT_EQ(alpha.Get("ProjectName").Len(), 1u) << toolkit::Jsonify(Value(alpha));
  M hit = alpha.Get("ProjectName").Items()[0].AsM();
  EXPECT_EQ(hit.GetString("Id"), "N1");
  EXPECT_EQ(hit.GetString("Keyword"), "Alpha Project");
  EXPECT_EQ(toolkit::Jsonify(hit.Get("Score")), "8");

  // The store finds the row whatever the case, the score does not fold the keyword.
  EXPECT_EQ(Lists(List_("revru", "\"Search\": \"ALPHA\"")).first, (std::vector<std::string>{"N1:edit"}));
  // The same word in capitals finds N1 in the list above but yields no hit in any category here.
  M upper = hits("ALPHA");
  for (const char* c : {"ProjectName", "InvestmentId", "ProjectManager", "AccountExecutive", "TechnologyLead", "Sponsor"})
    EXPECT_EQ(upper.Get(c).Len(), 0u) << c;

  // Every row scores in every category for the empty text; names descend byte by byte.
  M all = hits("");
  for (const char* c : {"ProjectName", "InvestmentId", "ProjectManager", "AccountExecutive", "TechnologyLead", "Sponsor"})
    EXPECT_EQ(all.Get(c).Len(), 7u) << c;  // L1, L3 and N1..N5
  std::vector<std::string> names;
  for (const auto& h : all.Get("ProjectName").Items()) names.push_back(h.AsM().GetString("Keyword"));
  // Capitals have lower byte values than small letters, so "beta plan" comes before "Live three"
  // in descending order. "Live three" precedes "Live one" because 't' is greater than 'o'.
  EXPECT_EQ(names, (std::vector<std::string>{"x.*y", "beta plan", "Live three", "Live one", "Gamma", "Delta", "Alpha Project"}));

  // The search text is literal.
  EXPECT_EQ(Lists(List_("revru", "\"Search\": \".*\"")).first, (std::vector<std::string>{"N5:edit"}));
}

TEST_F(StagingReview, TheUpdateRole) {
  auto role = [](const std::string& login) {
    auto a = List_(login, "", "getinitiativestagingrole");
    // This route replies with a bare IsUpdate and no IsError field, so Lists and IsFailure do not
    // fit it.
    EXPECT_TRUE(a.json.IsMap() && a.json.AsM().Has("IsUpdate") && !a.json.AsM().Has("IsError")) << a.body;
    return a.json.IsMap() && a.json.AsM().Get("IsUpdate").Bool();
  };
  // The owned right alone counts as being able to update, while read alone does not.
  EXPECT_TRUE(role("abc"));
  EXPECT_FALSE(role("revr"));
  EXPECT_TRUE(role("revru"));
}

}  // namespace
}  // namespace duvev_staging_review_test
