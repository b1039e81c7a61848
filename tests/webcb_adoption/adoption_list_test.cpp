// web-cb's adoption module over HTTP on the web-cb test fixture: the page, the tracked-initiative list
// (GetData) and its workbook (SaveExcel), with initiatives, milestones, adoption records, accounts and
// rights rows seeded in the embedded store and the workbooks read back with two readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "apps/shared/write_behind_queue.h"
#include "apps/web-cb/models/access.h"
#include "dalven/query.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"
#include "webcb_controllers/fixture.h"
#include "workbook_check/workbook_check.h"

namespace webcb_controllers_test {
namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Time;
using toolkit::Value;
using Names = std::vector<std::string>;
namespace fs = std::filesystem;

constexpr const char* kGetData = "/web-cb/adoptionmodule/getdata";
constexpr const char* kSaveExcel = "/web-cb/adoptionmodule/saveexcel";

// Gives the string list shape that the fixtures store in Country, Region and the people fields.
// The call to Value(out) wraps the whole list, so a single name still becomes a one-element list.
Value Texts(std::initializer_list<const char*> texts) {
  List out;
  for (const char* t : texts) out.push_back(Value(t));
  return Value(out);
}
// With the hour left out the time is midnight, which matters where a test compares a date with a
// period bound.
Value At(int y, int m, int d, int hour = 0) { return Value(Time::Date(y, m, d, hour)); }
Value Milestone(const Value& end, const Value& countries) {
  return Value(M{{"Name", "Go-live"}, {"EndDate", end}, {"Country", countries}});
}

// Which rights a role's row on one access id grants, by scope.
struct Scopes {
  // Everything defaults to false, so an initializer names only what it grants: {true, true, true}
  // fills the three reads, and a fourth positional value is the owned flag.
  bool globalRead = false, regionRead = false, countryRead = false;
  bool owned = false, update = false, create = false;
};

// Initiatives and metric records are emptied before each test, while accounts and rights are
// seeded once and then shared. A test must therefore not change the rights of an account that
// another test logs in with.
class AdoptionModule : public ServerTest {
 protected:
  // The initiative and milestone tables are reached through this connection. Rights are saved
  // through AclCtx and audit rows are read through acl_, so the helpers for the two sides can't be
  // swapped.
  static dalven::ConnectionPtr app() { return base_->Ctx->Connection; }

  // This hides the base's static function of the same name, so the base version has to be called
  // explicitly.
  static void SetUpTestSuite() {
    ServerTest::SetUpTestSuite();
    // The framework calls this for each test suite, and AdoptionWorkbook inherits it. Without the
    // flag the second suite would add the same four accounts and their rights rows again.
    static bool once = false;
    if (once) return;
    once = true;
    // The first set passed to Account is for ADOPTIONMODULE and the second for INITIATIVE. ad_none
    // does have a row on ADOPTIONMODULE, but it grants only create, so the tests show that holding
    // a row is not enough to see initiatives.
    const Scopes none, all{true, true, true}, owns{false, false, false, true}, create{.create = true};
    Account("ad_none", "CB_AD_NONE", create, all);
    Account("ad_all", "CB_AD_ALL", all, all);
    Account("ad_owner", "CB_AD_OWNER", owns, none);
    Account("ad_aonly", "CB_AD_AONLY", all, none);  // A reads, I does not
  }

  void SetUp() override {
    ServerTest::SetUp();
    for (const char* t : {"Initiative", "MilestoneValue"}) Clear(t);
  }

  // Gives the login one role of its own, with one rights row per access id. Because no role is
  // shared, changing one account's scopes can't affect the others.
  static void Account(const std::string& login, const std::string& role, const Scopes& a, const Scopes& i) {
    AddAccount(login, {role});
    Rights(role, "ADOPTIONMODULE", a);
    Rights(role, "INITIATIVE", i);
  }
  // Flattens the scopes onto the levels of the model: the owned flag goes to Country, update to
  // Region and create to Global, while read exists on all three.
  static void Rights(const std::string& role, const std::string& access, const Scopes& s) {
    webcb::AccessibilityModel m;
    m.ID = toolkit::ObjectId::New();
    m.RoleID = role;
    m.AccessID = access;
    m.AllowStatus = true;
    m.Global.Read = s.globalRead;
    m.Region.Read = s.regionRead;
    m.Country.Read = s.countryRead;
    m.Country.Owned = s.owned;
    m.Region.Update = s.update;
    m.Global.Create = s.create;
    // Save gives a value that tests false on success. ASSERT needs a void function and leaves only
    // this helper when it fails, so the calling test carries on with the failure recorded.
    ASSERT_FALSE(base_->AclCtx->Save(m));
  }

  // The delete carries no condition, so every row of the table goes.
  static void Clear(const std::string& table) {
    auto q = app()->NewQuery()->From(table)->Delete();
    ASSERT_FALSE(q->Exec());
    q->Close();
  }
  // The document is passed under the "data" key of the parameters, not as the parameters
  // themselves.
  static void Insert(const std::string& table, const M& doc) {
    auto q = app()->NewQuery()->From(table)->Insert();
    ASSERT_FALSE(q->Exec(M{{"data", Value(doc)}}));
    q->Close();
  }

  // A tracked key-enabler initiative, not global, without places, finishing on 1 December 2024.
  static M Initiative(const std::string& id, const std::string& name) {
    // Each call makes a new _id, but a copy of the result keeps the old one. A test that stores a
    // second copy has to set a new _id first, as the collapse test does.
    return M{{"_id", Value(toolkit::ObjectId::New())},
             {"InitiativeID", id},
             {"InitiativeType", "KeyEnablers"},
             {"IsInitiativeTracked", true},
             {"IsGlobal", false},
             {"ProjectName", name},
             {"ProblemStatement", name + " problem"},
             {"ProjectDescription", name + " description"},
             {"MetricBenchmark", name + " brief"},
             {"UsefulResources", name + " resources"},
             {"Region", Value(List{})},
             {"Country", Value(List{})},
             {"ProjectManager", Value(List{})},
             {"AccountableExecutive", Value(List{})},
             {"TechnologyLead", Value(List{})},
             {"FinishDate", At(2024, 12, 1)},
             {"Milestones", Value(List{})}};
  }
  // The document is taken by value, so the change works on a copy and a const original can be
  // reused for the next variant.
  static M With(M doc, const std::function<void(M&)>& change) {
    change(doc);
    return doc;
  }
  // The keys are all lower case here, unlike those of an initiative. For the overall figure the
  // country is the text "TOTAL"; a real country name makes a separate record for that country.
  static void Record(const std::string& initiative, const std::string& metric, const std::string& name,
                     const std::string& country, int year, const std::string& rag) {
    Insert("MilestoneValue", M{{"_id", Value(toolkit::ObjectId::New())}, {"initiativeid", initiative},
                               {"metricid", metric}, {"metricname", name}, {"country", country},
                               {"year", int64_t(year)}, {"latestrag", rag}});
  }

  // An empty argument leaves the session value untouched instead of storing an empty text. The
  // full name decides which initiatives count as owned, and the country narrows the list for users
  // who read both access ids.
  static Browser As(const std::string& login, const std::string& fullName = "", const std::string& country = "") {
    Browser b = Login(login);
    if (!fullName.empty()) SetSession(b, "fullname", fullName);
    if (!country.empty()) SetSession(b, "country", country);
    return b;
  }
  // The trailing underscore keeps the name apart from toolkit::List, which is in use throughout
  // the file.
  static Answer List_(Browser& b, const M& body) { return Post(b, kGetData, toolkit::Jsonify(Value(body))); }
  // An answer that is not a JSON map fails the test with its status and body, then yields an empty
  // map so that later lookups in the test still have something to work on.
  static M Envelope(const Answer& a) {
    EXPECT_TRUE(a.json.IsMap()) << a.status << " " << a.body;
    return a.json.IsMap() ? a.json.AsM() : M();
  }
  // Requires a successful answer whose Data is a map. The reply for a user without read or owned
  // rights has a list there, so that case has to look at the envelope directly.
  static M DataOf(const Answer& a) {
    M env = Envelope(a);
    EXPECT_FALSE(env.Get("IsError").Bool()) << a.body;
    Value d = env.Get("Data");
    EXPECT_TRUE(d.IsMap()) << a.body;
    return d.IsMap() ? d.AsM() : M();
  }
  // Keeps the rows in the order of the answer. The comparisons on the result are therefore checks
  // of the sort order as well as of the content.
  static std::vector<M> Sources(const Answer& a) {
    std::vector<M> out;
    for (const auto& r : DataOf(a).Get("Sources").Items()) out.push_back(r.AsM());
    return out;
  }
  static Names Column(const std::vector<M>& rows, const char* key) {
    Names out;
    for (const auto& r : rows) out.push_back(r.GetString(key));
    return out;
  }
  // An element that is not text becomes "?", which shows up in a failed comparison instead of
  // being dropped from the list.
  static Names Texts_(const Value& v) {
    Names out;
    for (const auto& t : v.Items()) out.push_back(t.IsString() ? t.Str() : "?");
    return out;
  }
  // The row's "GoLive" as an RFC 3339 text in UTC ("?" when it is none).
  static std::string GoLive(const M& row) {
    Value v = row.Get("GoLive");
    Time t;
    // The value may arrive as a time or as text. Both are brought to UTC and printed the same way,
    // so one expected text such as "2024-03-15T00:00:00Z" fits either form.
    if (v.IsTime()) return v.AsTime().UTC().RFC3339Nano();
    if (v.IsString() && Time::ParseRFC3339(v.Str(), &t)) return t.UTC().RFC3339Nano();
    return "?";
  }
  static void ClearAuditRows() {
    // The flush must come before the delete. A row still waiting in the queue would otherwise be
    // written afterwards and be counted by the test that follows.
    appshared::PageViewQueue().Flush();  // page views' rows are written behind
    auto q = acl_->NewQuery()->From("acl_log")->Delete();
    ASSERT_FALSE(q->Exec());
    q->Close();
  }
};

// ---- rights ----

TEST_F(AdoptionModule, RightsDecideWhichInitiativesTheListStartsFrom) {
  // The owner's name stands in TechnologyLead here and the near miss uses ProjectManager, so the
  // owned match is tried against more than one of the people fields.
  Insert("Initiative", With(Initiative("I-OWN", "Owned one"), [](M& d) {
           d.Set("Country", Texts({"Kenya"}));
           d.Set("TechnologyLead", Texts({"Olga Owner"}));
         }));
  Insert("Initiative", With(Initiative("I-NEAR", "Near miss"), [](M& d) {
           d.Set("Country", Texts({"Kenya"}));
           d.Set("ProjectManager", Texts({"Olga Owner junior"}));  // a longer name is not the owner
         }));
  Insert("Initiative", With(Initiative("I-GH", "Ghana only"), [](M& d) { d.Set("Country", Texts({"Ghana"})); }));

  const M all{{"Geography", "ALL"}};
  {  // A neither reads nor owns: an empty list, not the three keys.
    // The session carries the owner's name on purpose: I-OWN would match it, yet the list stays
    // empty because this role has no owned right.
    Browser b = As("ad_none", "Olga Owner");
    M env = Envelope(List_(b, all));
    EXPECT_FALSE(env.Get("IsError").Bool());
    ASSERT_TRUE(env.Get("Data").IsList()) << toolkit::Jsonify(Value(env));
    EXPECT_EQ(env.Get("Data").Len(), 0u);
  }
  {  // A owns only: the aggregation starts from the owned list, which is also answered.
    Browser b = As("ad_owner", "Olga Owner");
    M data = DataOf(List_(b, all));
    EXPECT_EQ(Column(Sources(List_(b, all)), "InitiativeID"), (Names{"I-OWN"}));
    EXPECT_EQ(Texts_(data.Get("OwnedInitiative")), (Names{"I-OWN"}));
    EXPECT_TRUE(data.Get("IsApplyingOwnedFeature").Bool());
  }
  {  // Owned only without a full name in the session: no initiative at all.
    Browser b = As("ad_owner");
    M data = DataOf(List_(b, all));
    EXPECT_EQ(data.Get("Sources").Len(), 0u);
    EXPECT_EQ(data.Get("OwnedInitiative").Len(), 0u);
    EXPECT_TRUE(data.Get("IsApplyingOwnedFeature").Bool());
  }
  {  // Both read everywhere with the user's country: that country's initiatives (or global ones).
    // I-GH drops out because it is neither global nor in Kenya. The other two come in the order of
    // their names, "Near miss" before "Owned one".
    Browser b = As("ad_all", "", "Kenya");
    M data = DataOf(List_(b, all));
    EXPECT_EQ(Column(Sources(List_(b, all)), "InitiativeID"), (Names{"I-NEAR", "I-OWN"}));
    EXPECT_FALSE(data.Get("IsApplyingOwnedFeature").Bool());
  }
  {  // Only A reads: the user-country condition is left out.
    // The session country is Kenya again, but I-GH is listed this time, since the narrowing needs
    // read rights on INITIATIVE too.
    Browser b = As("ad_aonly", "", "Kenya");
    EXPECT_EQ(Column(Sources(List_(b, all)), "InitiativeID"), (Names{"I-GH", "I-NEAR", "I-OWN"}));
  }
}

TEST_F(AdoptionModule, GateAndRefusals) {
  Insert("Initiative", Initiative("I-1", "One"));
  // A browser that never logged in. The gate answers with a redirect status and still sends a JSON
  // envelope marked as an error, so both are checked.
  Browser stranger;
  Answer gate = List_(stranger, M{{"Geography", "ALL"}});
  EXPECT_EQ(gate.status, 307);
  EXPECT_TRUE(Envelope(gate).Get("IsError").Bool()) << gate.body;

  Browser b = As("ad_all");
  // Without "Geography" the geography stage is an empty "$and", which the store refuses.
  Answer noGeography = List_(b, M{{"Country", ""}});
  M env = Envelope(noGeography);
  EXPECT_TRUE(env.Get("IsError").Bool()) << noGeography.body;
  EXPECT_NE(env.GetString("Message"), "");
  EXPECT_TRUE(env.Get("Data").IsNil());

  // The body is written as raw JSON to send a number where the country text is expected. The
  // request must end as an error envelope, not as a list without the filter.
  Answer number = Post(b, kGetData, R"({"Geography": "ALL", "Country": 5})");
  EXPECT_TRUE(Envelope(number).Get("IsError").Bool()) << number.body;
}

// ---- geography, country and period ----

TEST_F(AdoptionModule, GeographyCountryAndMilestoneGoLive) {
  // Three different dates tell the variants apart: FinishDate is 15 March, the latest milestone
  // that includes Kenya is 30 June, and the later one of 1 September is for Ghana alone. Taking
  // the latest milestone of any country would give September.
  Insert("Initiative", With(Initiative("I-KE", "Kenya rollout"), [](M& d) {
           d.Set("IsGlobal", true);
           d.Set("Country", Texts({"Kenya", "Ghana"}));
           d.Set("FinishDate", At(2024, 3, 15));
           d.Set("Milestones", Value(List{Milestone(At(2024, 1, 10), Texts({"Kenya"})),
                                         Milestone(At(2024, 6, 30), Texts({"Ghana", "Kenya"})),
                                         Milestone(At(2024, 9, 1), Texts({"Ghana"}))}));
         }));
  // Kenya is in the country list but not in the milestone. The initiative is therefore found with
  // ALL and Kenya, and missing with GLOBAL and Kenya.
  Insert("Initiative", With(Initiative("I-NOMS", "No Kenyan milestone"), [](M& d) {
           d.Set("IsGlobal", true);
           d.Set("Country", Texts({"Kenya"}));
           d.Set("Milestones", Value(List{Milestone(At(2024, 2, 2), Texts({"Ghana"}))}));
         }));
  Insert("Initiative", With(Initiative("I-GH", "Ghana only"), [](M& d) { d.Set("Country", Texts({"Ghana"})); }));
  Browser b = As("ad_all");

  struct Case {
    const char* what;
    M body;
    Names ids;
    std::string firstGoLive;
    Names firstCountry;
  } cases[] = {
      {"ALL with a country: the country lists hold it, FinishDate is the go-live",
       M{{"Geography", "ALL"}, {"Country", "Kenya"}}, {"I-KE", "I-NOMS"}, "2024-03-15T00:00:00Z", {"Kenya", "Ghana"}},
      {"GLOBAL with a country: one row per initiative with a milestone there, its latest end date",
       M{{"Geography", "GLOBAL"}, {"Country", "Kenya"}}, {"I-KE"}, "2024-06-30T00:00:00Z", {"Kenya"}},
      {"the period still tests FinishDate in the milestone variant",
       M{{"Geography", "GLOBAL"}, {"Country", "Kenya"}, {"From", "Mar-2024"}, {"To", "Mar-2024"}}, {"I-KE"},
       "2024-06-30T00:00:00Z", {"Kenya"}},
      {"a period that misses FinishDate drops the row although a milestone lies in it",
       M{{"Geography", "GLOBAL"}, {"Country", "Kenya"}, {"From", "Jun-2024"}, {"To", "Jun-2024"}}, {}, "", {}},
      {"COUNTRY without a country: every initiative with a place", M{{"Geography", "COUNTRY"}},
       {"I-GH", "I-KE", "I-NOMS"}, "2024-12-01T00:00:00Z", {"Ghana"}},
  };
  // The first-row values are compared only where rows are expected and present, which also keeps
  // rows[0] from being read on an empty vector. Country may be a list or a single text; a text is
  // treated as a list of one.
  for (const auto& c : cases) {
    auto rows = Sources(List_(b, c.body));
    EXPECT_EQ(Column(rows, "InitiativeID"), c.ids) << c.what;
    if (rows.empty() || c.ids.empty()) continue;
    EXPECT_EQ(GoLive(rows[0]), c.firstGoLive) << c.what;
    Value country = rows[0].Get("Country");
    EXPECT_EQ(country.IsList() ? Texts_(country) : Names{country.IsString() ? country.Str() : "?"}, c.firstCountry)
        << c.what;
  }
}

// The dates sit on both sides of each bound. For Mar-2019 to Apr-2019, 28 February is out, 1 March
// at 00:00 is in, 30 April at 00:00 is in, and 30 April at 01:00 is already out.
TEST_F(AdoptionModule, GoLivePeriodBounds) {
  Insert("Initiative", With(Initiative("I-EARLY", "Early"), [](M& d) { d.Set("FinishDate", At(2019, 2, 28)); }));
  Insert("Initiative", With(Initiative("I-MARCH", "March"), [](M& d) { d.Set("FinishDate", At(2019, 3, 1)); }));
  Insert("Initiative", With(Initiative("I-LASTDAY", "Last day"), [](M& d) { d.Set("FinishDate", At(2019, 4, 30)); }));
  Insert("Initiative", With(Initiative("I-LATE", "Last day after midnight"),
                            [](M& d) { d.Set("FinishDate", At(2019, 4, 30, 1)); }));
  Insert("Initiative", With(Initiative("I-FUTURE", "Future"), [](M& d) { d.Set("FinishDate", At(2030, 1, 1)); }));
  Browser b = As("ad_all");
  struct Case {
    const char* from;
    const char* to;
    Names ids;  // in the order of the names
  } cases[] = {
      {"Mar-2019", "", {"I-FUTURE", "I-LASTDAY", "I-LATE", "I-MARCH"}},  // From alone: no upper bound
      {"", "Apr-2019", {"I-EARLY", "I-LASTDAY", "I-MARCH"}},             // To alone: up to 30 April 00:00
      {"Mar-2019", "Apr-2019", {"I-LASTDAY", "I-MARCH"}},
      {"", "", {"I-EARLY", "I-FUTURE", "I-LASTDAY", "I-LATE", "I-MARCH"}},
      {"", "someday", {}},  // an unreadable end: 31 January of year 1
  };
  // Both period keys are sent every time, so an open end is an empty text here and not an absent
  // key.
  for (const auto& c : cases) {
    auto rows = Sources(List_(b, M{{"Geography", "ALL"}, {"From", c.from}, {"To", c.to}}));
    EXPECT_EQ(Column(rows, "InitiativeID"), c.ids) << c.from << " .. " << c.to;
  }
}

TEST_F(AdoptionModule, DocumentsOfOneInitiativeCollapseWhenTheirGroupedValuesAgree) {
  // The two twins differ only in _id and collapse into one row. The split pair also differs in
  // FinishDate, 1 December 2024 against 1 January 2025, so I-SPLIT is listed twice under the same
  // id.
  const M twin = Initiative("I-TWIN", "Twin");
  Insert("Initiative", twin);
  Insert("Initiative", With(twin, [](M& d) { d.Set("_id", Value(toolkit::ObjectId::New())); }));
  const M split = Initiative("I-SPLIT", "Split");
  Insert("Initiative", split);
  Insert("Initiative", With(split, [](M& d) {
           d.Set("_id", Value(toolkit::ObjectId::New()));
           d.Set("FinishDate", At(2025, 1, 1));
         }));
  Browser b = As("ad_all");
  EXPECT_EQ(Column(Sources(List_(b, M{{"Geography", "ALL"}})), "InitiativeID"),
            (Names{"I-SPLIT", "I-SPLIT", "I-TWIN"}));
}

// ---- metric statuses ----

TEST_F(AdoptionModule, MetricStatusesOfEachInitiative) {
  for (auto [id, name] : {std::pair{"I-A", "Alpha"}, std::pair{"I-B", "Beta"}, std::pair{"I-C", "Gamma"}})
    Insert("Initiative", With(Initiative(id, name), [](M& d) { d.Set("Country", Texts({"Kenya"})); }));
  // Two years of the same metric: only the later one is reported, so the expected status for m1 is
  // green and the red of 2023 must not appear.
  Record("I-A", "m1", "Users", "TOTAL", 2023, "red");
  Record("I-A", "m1", "Users", "TOTAL", 2024, "green");
  Record("I-A", "m9", "Sites", "TOTAL", 2024, "amber");
  // This record must stay out of the answer without a country, where m1 is green, and be the only
  // one used when Kenya is asked for, where m1 is amber.
  Record("I-A", "m1", "Users", "Kenya", 2024, "amber");
  // Beta's first metric shares its id with Alpha's last one: it is still listed for Beta.
  Record("I-B", "m9", "Branches", "TOTAL", 2022, "");
  Record("I-C", "", "No metric", "TOTAL", 2024, "red");  // a record without a metric id counts for nothing
  Browser b = As("ad_all");

  // Joins each entry as id/name/status. An initiative without metrics still has one entry with
  // three empty texts, which reads as "//".
  auto metrics = [](const M& row) {
    Names out;
    for (const auto& m : row.Get("MetricData").Items())
      out.push_back(m.AsM().GetString("MetricId") + "/" + m.AsM().GetString("MetricName") + "/" +
                    m.AsM().GetString("RAG"));
    return out;
  };
  // An empty status is not the same as no metric. For the "TOTAL" records Beta gives
  // "m9/Branches/" and counts as having metric data, while Gamma gives "//" and does not.
  struct Case {
    const char* country;  // "" reads the "TOTAL" records
    Names alpha, beta, gamma;
    bool alphaHas, betaHas, gammaHas;
  } cases[] = {
      {"", {"m1/Users/green", "m9/Sites/amber"}, {"m9/Branches/"}, {"//"}, true, true, false},
      {"Kenya", {"m1/Users/amber"}, {"//"}, {"//"}, true, false, false},
  };
  for (const auto& c : cases) {
    // All three initiatives list Kenya, so the country changes which metric records are read but
    // not which rows come back.
    auto rows = Sources(List_(b, M{{"Geography", "ALL"}, {"Country", c.country}}));
    // Has to be an ASSERT, because the lines below index rows 0 to 2.
    ASSERT_EQ(rows.size(), 3u) << c.country;
    EXPECT_EQ(metrics(rows[0]), c.alpha) << c.country;
    EXPECT_EQ(metrics(rows[1]), c.beta) << c.country;
    EXPECT_EQ(metrics(rows[2]), c.gamma) << c.country;
    EXPECT_EQ(rows[0].Get("IsHavingMetricData").Bool(), c.alphaHas) << c.country;
    EXPECT_EQ(rows[1].Get("IsHavingMetricData").Bool(), c.betaHas) << c.country;
    EXPECT_EQ(rows[2].Get("IsHavingMetricData").Bool(), c.gammaHas) << c.country;
    for (const auto& r : rows) {
      EXPECT_EQ(r.GetString("Adoption"), "");
      // The keys are sorted first, so their order in the answer doesn't matter, but the set must
      // match exactly: a field added to or removed from the row fails here and the list has to be
      // updated with it.
      Names keys = Texts_(r.Keys());
      std::sort(keys.begin(), keys.end());
      EXPECT_EQ(keys, (Names{"Adoption", "Benefit", "Country", "Description", "GoLive", "InitiativeID", "Initiatives",
                             "IsGlobal", "IsHavingMetricData", "MetricData", "RAGBrief", "Region", "UsefulResources"}));
    }
  }
}

// ---- the page ----

TEST_F(AdoptionModule, ThePageRendersWithItsRightsAndWritesOneAuditRow) {
  // Clears the log so that the count below covers this test's page view alone.
  ClearAuditRows();
  Browser b = As("ad_all", "Ann Adopter", "Kenya");
  Answer page = Get(b, "/web-cb/adoptionmodule/default");
  EXPECT_EQ(page.status, 200) << page.body.substr(0, 400);
  EXPECT_NE(page.body.find("data-page-title=\"Adoption module\""), std::string::npos);
  EXPECT_NE(page.body.find("data-user-country=\"Kenya\""), std::string::npos);
  EXPECT_NE(page.body.find("id=\"adoption-filter-form\""), std::string::npos) << "the reader sees the filters";
  size_t audits = 0;
  // Without this second flush the row could still be in the queue and the count would be 0.
  appshared::PageViewQueue().Flush();  // page views' rows are written behind
  for (const auto& r : AclRows("acl_log"))
    if (r.GetString("module") == "Adoption Module" && r.GetString("do") == "Open Adoption Modul Page") ++audits;
  EXPECT_EQ(audits, 1u);

  // Despite the variable's name this is the account with the owned right only. It must still get
  // the filter form.
  Browser none = As("ad_owner");  // owning is enough for the list
  EXPECT_NE(Get(none, "/web-cb/adoptionmodule/default").body.find("id=\"adoption-filter-form\""), std::string::npos);
  Browser stranger;
  EXPECT_EQ(Get(stranger, "/web-cb/adoptionmodule/default").status, 307);
}

// ---- the workbook ----

class AdoptionWorkbook : public AdoptionModule {
 protected:
  // The base runs first because it empties the tables that are seeded here. The download folder is
  // emptied too, so file counts start at zero and no earlier export can occupy a name.
  void SetUp() override {
    AdoptionModule::SetUp();
    fs::create_directories(base_->DownloadPath);
    for (const auto& e : fs::directory_iterator(base_->DownloadPath)) fs::remove_all(e.path());
    // FinishDate is in March and the Kenyan milestone in July, so the month in the workbook shows
    // which of the two dates was used.
    Insert("Initiative", With(Initiative("I-KE", "Kenya rollout"), [](M& d) {
             d.Set("IsGlobal", true);
             d.Set("Country", Texts({"Kenya"}));
             d.Set("FinishDate", At(2018, 3, 15));
             d.Set("Milestones", Value(List{Milestone(At(2018, 7, 2), Texts({"Kenya"}))}));
           }));
    Insert("Initiative", With(Initiative("I-OTHER", "Other type"), [](M& d) {
             d.Set("InitiativeType", "SupportingEnablers");
             d.Set("Country", Texts({"Ghana"}));
             d.Set("FinishDate", At(2031, 11, 5));
           }));
    // Must not appear in the workbook; the row count of the first export test depends on that.
    Insert("Initiative", With(Initiative("I-UNTRACKED", "Untracked"), [](M& d) { d.Set("IsInitiativeTracked", false); }));
  }
  static size_t FilesInDownload() {
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(base_->DownloadPath)) n += e.is_regular_file() ? 1 : 0;
    return n;
  }
  static Answer Export(Browser& b, const std::string& geography, const std::string& country) {
    return Post(b, kSaveExcel, toolkit::Jsonify(Value(M{{"Geography", geography}, {"Country", country}})));
  }
  // On success Data is the bare file name, which Sheet joins to the download folder to open the
  // workbook.
  static std::string NameOf(const Answer& a) {
    M env = Envelope(a);
    EXPECT_FALSE(env.Get("IsError").Bool()) << a.body;
    return env.GetString("Data");
  }
  // Searching backwards from position 0 makes this a test of the prefix. If no sheet was read, an
  // empty one is returned and the cell checks fail without reading past the vector.
  static workbook_check::SeenSheet Sheet(const std::string& name) {
    EXPECT_EQ(name.rfind("Adoption Module ", 0), 0u) << name;
    auto sheets = workbook_check::ReadWorkbook(base_->DownloadPath + "/" + name);
    EXPECT_EQ(sheets.size(), 1u);
    return sheets.empty() ? workbook_check::SeenSheet{} : sheets[0];
  }
};

TEST_F(AdoptionWorkbook, EveryTrackedInitiativeOfAnyTypeAndGoLive) {
  REQUIRE_OPENPYXL();
  Browser b = As("ad_owner");  // owning is enough; the workbook applies no scope of the rights
  const std::string name = NameOf(Export(b, "ALL", ""));
  // The min keeps substr from throwing when the name is shorter than the prefix, for example when
  // an error left it empty.
  const std::string rest = name.substr(std::min(name.size(), std::string("Adoption Module ").size()));
  // 19 characters are 14 digits and the five of ".xlsx". The size is tested first, so the range of
  // 14 is not walked on a shorter text.
  EXPECT_TRUE(rest.size() == 19 && std::all_of(rest.begin(), rest.begin() + 14, ::isdigit) &&
              rest.substr(14) == ".xlsx")
      << name;
  auto s = Sheet(name);
  EXPECT_EQ(s.name, "Sheet1");
  EXPECT_EQ(s.At("A1"), "Adoption Module - ALL");
  EXPECT_EQ(s.At("A2"), "");
  const char* titles[] = {"Initiatives", "Problem Statement", "Project Description", "Geography",
                          "Go-Live Month", "RAG Brief", "UsefullResources"};
  // The column letter is counted up from 'A', so c = 0 checks A3 and c = 6 checks G3.
  for (int c = 0; c < 7; ++c) EXPECT_EQ(s.At(std::string(1, char('A' + c)) + "3"), titles[c]);
  // Five rows are the title, the empty row, the headings and two initiatives; a sixth would mean
  // the untracked one got in.
  ASSERT_EQ(s.rowSizes.size(), 5u);
  EXPECT_EQ((Names{s.At("A4"), s.At("B4"), s.At("C4"), s.At("D4"), s.At("E4"), s.At("F4"), s.At("G4")}),
            (Names{"Kenya rollout", "Kenya rollout problem", "Kenya rollout description", "Global", "Mar 2018",
                   "Kenya rollout brief", "Kenya rollout resources"}));
  EXPECT_EQ(s.At("A5"), "Other type");
  EXPECT_EQ(s.At("D5"), "");  // not global: empty, whatever its countries
  EXPECT_EQ(s.At("E5"), "Nov 2031");
  // Dropping one character from the cell name leaves the row number, "G4" giving 4. This holds as
  // long as the sheet stays within single-letter columns. Rows 1 to 3 are bold and the data rows
  // are not.
  for (const auto& [cell, font] : s.fonts) {
    EXPECT_EQ(font.name, "Calibri") << cell;
    EXPECT_EQ(font.size, 11) << cell;
    const int row = std::stoi(cell.substr(1));
    EXPECT_EQ(font.bold, row <= 3) << cell;
  }
}

TEST_F(AdoptionWorkbook, MilestoneRowsNoMatchAndExportsOfOneSecond) {
  REQUIRE_OPENPYXL();
  Browser b = As("ad_all");
  auto milestone = Sheet(NameOf(Export(b, "GLOBAL", "Kenya")));
  EXPECT_EQ(milestone.At("A1"), "Adoption Module - GLOBAL");
  EXPECT_EQ(milestone.At("A4"), "Kenya rollout");
  EXPECT_EQ(milestone.At("E4"), "Jul 2018");  // the milestone's end date

  // No match is not an error: a workbook is still written, with just the title, the empty row and
  // the headings.
  auto empty = Sheet(NameOf(Export(b, "ALL", "Nowhere")));
  EXPECT_EQ(empty.rowSizes.size(), 3u);

  // Two exports that fall into one second get two files; the second name carries " (2)" (or a later
  // number when an export before it took that second too).
  std::string first, second;
  // The first 30 characters are the 16 of "Adoption Module " and the 14 digits, so equal prefixes
  // mean the same second. If a second ends between the two exports the pair is made again, up to
  // 20 times; the empty check lets the first round start.
  for (int attempt = 0; attempt < 20 && (first.empty() || first.substr(0, 30) != second.substr(0, 30)); ++attempt) {
    first = NameOf(Export(b, "ALL", ""));
    second = NameOf(Export(b, "ALL", ""));
  }
  ASSERT_EQ(first.substr(0, 30), second.substr(0, 30)) << "two exports never fell into one second";
  EXPECT_NE(first, second);
  EXPECT_NE(second.find(" ("), std::string::npos) << second;
  // Both files must exist side by side, which shows that the second export did not replace the
  // first.
  EXPECT_TRUE(fs::is_regular_file(base_->DownloadPath + "/" + first));
  EXPECT_TRUE(fs::is_regular_file(base_->DownloadPath + "/" + second));
}

TEST_F(AdoptionWorkbook, RefusalsAndFailuresWriteNoFile) {
  Browser none = As("ad_none");
  M denied = Envelope(Export(none, "ALL", ""));
  EXPECT_TRUE(denied.Get("IsError").Bool());
  EXPECT_EQ(denied.GetString("Message"), "Access denied");

  Browser b = As("ad_all");
  // An empty Geography is refused just like an absent one in the list request.
  EXPECT_TRUE(Envelope(Export(b, "", "")).Get("IsError").Bool()) << "the store refuses the empty \"$and\"";

  // A plain file takes the place of the folder, so no workbook can be created beneath that path
  // and the export has to fail while writing.
  const std::string saved = base_->DownloadPath;
  const std::string blocker = saved + "/not-a-folder";
  { std::FILE* f = std::fopen(blocker.c_str(), "w"); std::fclose(f); }
  base_->DownloadPath = blocker;  // names a file, not a folder
  M failed = Envelope(Export(b, "ALL", ""));
  // base_ is shared by the tests, so the path is put back before anything is checked. The count
  // below also needs the real folder again.
  base_->DownloadPath = saved;
  EXPECT_TRUE(failed.Get("IsError").Bool());
  EXPECT_NE(failed.GetString("Message"), "");
  // Covers all three attempts at once: the denied one, the one refused by the store and the one
  // that failed on the path.
  EXPECT_EQ(FilesInDownload(), 1u);  // the blocker only
}

}  // namespace
}  // namespace webcb_controllers_test
