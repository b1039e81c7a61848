// The dashboard's initiative filter as data: payloads, rights and session values in, the three condition
// lists out (written as text), and on the embedded store the initiatives the lists select.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/dashboard/initiative_filter.h"
#include "apps/duv-ev/models/payload.h"
#include "dalven/cursor.h"
#include "dalven/query.h"
#include "dashboard_support.h"
#include "toolkit/json.h"
#include "toolkit/time.h"

namespace duvev_dashboard_test {
namespace {

using duvev::controllers::BuildInitiativeFilter;
using duvev::controllers::DashboardFilterPayload;
using duvev::controllers::FilterVariant;
using duvev::controllers::InitiativeFilterContext;
using duvev::controllers::InitiativeFilterLists;
using toolkit::M;
using toolkit::Value;

// A condition as text: "Field op value", combinations as And(...) and Or(...).
std::string Show(const dalven::FilterPtr& f) {
  // A null condition gets a text of its own, so a hole in a list shows up as a readable mismatch;
  // without this line the next one would dereference the null pointer.
  if (!f) return "<missing>";
  dalven::Filters subs;
  // Only And and Or are unfolded, and only when SubFilters can hand over their members; a
  // combination it cannot unpack falls through to the plain "Field op value" form below.
  if ((f->Op == dalven::OpAnd || f->Op == dalven::OpOr) && dalven::SubFilters(*f, &subs)) {
    std::string out = f->Op == dalven::OpAnd ? "And(" : "Or(";
    // The members are written recursively in their stored order. A combination of one keeps its
    // wrapper, so the expected texts tell Or(Tag3 $ne false) from a bare Tag3 $ne false.
    for (size_t i = 0; i < subs.size(); ++i) out += (i ? ", " : "") + Show(subs[i]);
    return out + ")";
  }
  // The value goes through the JSON writer, so its kind stays visible: the text "1" and the number
  // 2 come out as ["1",2], and an empty list as [].
  return f->Field + " " + f->Op + " " + toolkit::Jsonify(f->Value);
}

// Keeps the order of the list. The tests compare these vectors whole, so they pin the order in
// which the rules add their conditions as well as the conditions themselves.
std::vector<std::string> Show(const dalven::Filters& list) {
  std::vector<std::string> out;
  for (const auto& f : list) out.push_back(Show(f));
  return out;
}

// The condition that opens query and queryOwned in the expectations below. queryFirst is expected
// without it, which is one of the differences between the three lists.
const std::string kKeyEnablers = R"(InitiativeType $eq "KeyEnablers")";
// Membership in an empty list, which no document can satisfy. It is what the filter gives when the
// rights leave nothing to show.
const std::string kNone = "_id $in []";
// What a payload without tag flags adds: a missing flag counts as switched off, and each one that
// is off puts its member into a single Or. With only Tag3 off, the same rule gives Or(Tag3 $ne
// false).
const std::string kAllTagsOff =
    "Or(Tag1 $ne false, Tag2 $ne false, Tag3 $ne false, Tag4 $ne false, Tag5 $ne false, Tag6 $ne false, "
    "Tag7 $ne false, Tag8 $ne false, Tag9 $ne false, Tag10 $ne false)";
// The flags of a payload that add no condition of their own.
const std::string kOpen =
    R"("Tag1": true, "Tag2": true, "Tag3": true, "Tag4": true, "Tag5": true, "Tag6": true, "Tag7": true,
       "Tag8": true, "Tag9": true, "Tag10": true, "YtdComplete": true, "Remaining": true)";

// Sets just the four rights the tests vary and leaves the rest of the model as constructed. The
// owned right is set on the Global part only, so the owner cases all rest on Global.Owned.
duvev::AccessibilityModel Rights(bool globalRead, bool regionRead, bool countryRead, bool owned) {
  duvev::AccessibilityModel a;
  a.Global.Read = globalRead;
  a.Region.Read = regionRead;
  a.Country.Read = countryRead;
  a.Global.Owned = owned;
  return a;
}

// Everything one run leaves behind: the payload as changed by the checks and defaults, the three
// lists, the master tables asked for in the order of asking, and the routine's error, which the
// caller has to check.
struct Built {
  DashboardFilterPayload parm;
  InitiativeFilterLists lists;
  std::vector<std::string> mastersRead;
  toolkit::Error err;
};

// Runs the whole path from JSON text to condition lists: decode, check the flags, fill the
// defaults, build. The context is taken by value because its MasterIds is replaced here, so a
// reader set by the caller would have no effect; a test that needs its own has to call
// BuildInitiativeFilter directly.
Built Build(const std::string& json, InitiativeFilterContext ctx,
            const FilterVariant& variant = FilterVariant::Panel(),
            std::map<std::string, std::vector<std::string>> masters = {}) {
  Built b;
  toolkit::Error derr = duvev::DecodePayload(json, &b.parm);
  EXPECT_FALSE(derr) << derr.Text() << ": " << json;
  duvev::controllers::CheckFilterFlags(b.parm);
  // A fixed day instead of the clock keeps the year default predictable: a payload without SCYear
  // gets 2026 whenever the test runs.
  duvev::controllers::ApplyFilterDefaults(b.parm, toolkit::Time::Date(2026, 6, 1));
  // The callback refers to the locals b and masters, so it may only be called while this function
  // runs, which holds because ctx ends with it. A table missing from masters is created empty by
  // the map's operator[], so a test stands for an empty master table simply by not naming it.
  ctx.MasterIds = [&](const std::string& base) -> std::pair<std::vector<std::string>, toolkit::Error> {
    b.mastersRead.push_back(base);
    return {masters[base], toolkit::Error()};
  };
  b.err = BuildInitiativeFilter(b.parm, ctx, variant, &b.lists);
  return b;
}

// The neutral session: the global read right needs no owner rule, and the empty login, name,
// region and country add no geography. What remains in the lists comes from the payload.
InitiativeFilterContext Reader() {
  InitiativeFilterContext ctx;
  ctx.Initiative = Rights(true, false, false, false);
  return ctx;
}

// What each payload adds, beyond the KeyEnablers type, to `query` of a global reader without session
// geography.
TEST(InitiativeFilter, ConditionsOfEachChoice) {
  struct Case {
    std::string payload;
    std::vector<std::string> added;
  };
  // Each entry gives a payload and the conditions it must add, in rule order, not payload order.
  // An unreadable or empty date is not dropped but becomes the zero time: "EndDate": "not a date"
  // gives FinishDate $lte "0001-01-01T00:00:00Z". An empty added list means the choice leaves no
  // trace, as with a blank among the SubSegment values.
  const std::vector<Case> cases = {
      {R"({"Region": ["ASA", "GLOBAL"]})",
       {R"(Or(IsGlobal $eq true, Region $in ["ASA","GLOBAL"], Region $eq []))"}},
      // The global choice is case-sensitive.
      {R"({"Region": ["global"]})", {R"(Region $in ["global"])"}},
      {R"({"Region": ["ASA"], "Country": ["FR", 7]})", {R"(Or(Region $in ["ASA"], Country $in ["FR",7]))"}},
      {R"({"Calendar": true, "StartDate": "2026-01-01T00:00:00Z", "EndDate": ""})",
       {R"(And(StartDate $gte "2026-01-01T00:00:00Z", FinishDate $lte "0001-01-01T00:00:00Z"))"}},
      {R"({"StartDate": "2026-01-01T00:00:00Z", "EndDate": "2026-12-31T00:00:00+02:00"})",
       {R"(Or(And(FinishDate $gte "2026-01-01T00:00:00Z", FinishDate $lte "2026-12-31T00:00:00+02:00"), )"
        R"(And(StartDate $gte "2026-01-01T00:00:00Z", StartDate $lte "2026-12-31T00:00:00+02:00"), )"
        R"(And(FinishDate $gte "2026-12-31T00:00:00+02:00", StartDate $lte "2026-01-01T00:00:00Z")))"}},
      {R"({"StartDate": "2026-01-01T00:00:00Z"})", {R"(FinishDate $gte "2026-01-01T00:00:00Z")"}},
      {R"({"EndDate": "not a date"})", {R"(FinishDate $lte "0001-01-01T00:00:00Z")"}},
      {R"({"Type": {"A": true, "B": false}})", {R"(type $ne "B")"}},
      {R"({"ProjectClassification": {"P": false, "Q": true}})", {R"(Or(ProjectClassification $eq "P"))"}},
      {R"({"DisplayProgress": {"red": false}, "DisplayColor": ["green"]})",
       {R"(Or(DisplayProgress $eq "red"))", R"(DisplayProgress $in ["green"])"}},
      {R"({"SCFilter": ["1", 2], "BDFilter": ["D1"]})", {R"(SCCategory $in ["1",2])", R"(BusinessDriverId $in ["D1"])"}},
      {R"({"ProductAssignment": ["X"], "Segment": ["S"], "Functions": ["F"], "InitiativeCategory": ["C"]})",
       {R"(ProductAssignment $in ["X"])", R"(Segment $in ["S"])", R"(InitiativeCategory $in ["C"])",
        R"(Functions $in ["F"])"}},
      {R"({"SubSegment": ["", "X"], "InitiativeSubCategory": ["", "Y"]})", {}},
      {R"({"SubSegment": ["X"], "InitiativeSubCategory": ["Y"], "ProjectStatus": "Live"})",
       {R"(SubSegment $in ["X"])", R"(ProjectStatus $in ["Live"])", R"(InitiativeSubCategory $in ["Y"])"}},
      {R"({"FunctionalOwner": ["X"], "ConductTheme": ["T"], "ConductSubtypeTheme": ["U"]})",
       {R"(FunctionalOwner $in ["","X"])", R"(ConductTheme $in ["","T"])", R"(ConductSubtype $in ["","U"])"}},
      {R"({"FunctionalOwner": ["", "X"], "RiskSubtype": ["", "R"], "PrincipleRisk": ["P"]})",
       {R"(RiskSubtype $eq "")", R"(PrincipleRisk $in ["P"])", R"(FunctionalOwner $eq "")"}},
      {R"({"FiveShifts": ["V9"]})", {R"(FiveShifts $in ["V9"])"}},
      {R"({"AEPM": ["ann"], "AEPMName": ["Ann Lee"]})",
       {R"(Or(ProjectManagerID $in ["ann"], AccountableExecutiveID $in ["ann"], Sponsor $in ["Ann Lee"]))"}},
      {R"({"Search": "AbC .*["})",
       {R"(Or(SearchIndex $contains ["abc .*["], InitiativeID $contains ["abc .*["], )"
        R"(InvestmentId $contains ["abc .*["], Milestones.Owner $contains ["abc .*["]))"}},
      // The business-impact exclusion goes to query only (see ListsDiffer).
      {R"({"Impact": {"High": false, "Low": true}})", {R"(BusinessImpact $ne "High")"}},
  };
  for (const auto& c : cases) {
    std::string json = c.payload;
    // Puts the open flags in front of the closing brace, so each payload must end exactly with
    // "}". The size test avoids a leading comma for "{}": {"Region": ["ASA"]} becomes {"Region":
    // ["ASA"], "Tag1": true, ...}. Without these flags the tag and completion conditions would
    // appear in every case.
    json.insert(json.size() - 1, (json.size() > 2 ? ", " : "") + kOpen);
    Built b = Build(json, Reader());
    ASSERT_FALSE(b.err) << b.err.Text();
    std::vector<std::string> want{kKeyEnablers};
    want.insert(want.end(), c.added.begin(), c.added.end());
    EXPECT_EQ(Show(b.lists.query), want) << c.payload;
    // None of these choices may read a master table. That includes the blanks in SubSegment,
    // FunctionalOwner and RiskSubtype, which are settled without one.
    EXPECT_TRUE(b.mastersRead.empty()) << c.payload;
  }
}

TEST(InitiativeFilter, EmptyObjectDefaultsAndSelectsNothing) {
  InitiativeFilterContext ctx = Reader();
  Built b = Build("{}", ctx);
  EXPECT_EQ(b.parm.SCYear, 2026);
  EXPECT_EQ(b.parm.SCRegion, "GLOBAL");
  EXPECT_EQ(b.parm.SCCountry, "GLOBAL");
  // A missing YtdComplete demands false and a missing Remaining demands true of the same field.
  // Both conditions stand in a list that is joined by And, so no initiative can meet them
  // together.
  EXPECT_EQ(Show(b.lists.query), (std::vector<std::string>{kKeyEnablers, kAllTagsOff, "SetAsComplete $eq false",
                                                           "SetAsComplete $eq true"}));
  EXPECT_EQ(Show(b.lists.queryFirst),
            (std::vector<std::string>{kAllTagsOff, "SetAsComplete $eq false", "SetAsComplete $eq true"}));
  // The owned list is taken before the completion conditions, so it keeps the type and the tags
  // but says nothing of SetAsComplete.
  EXPECT_EQ(Show(b.lists.queryOwned), (std::vector<std::string>{kKeyEnablers, kAllTagsOff}));

  struct Defaults {
    std::string payload, region, country;
  };
  // The words "Region" and "Country" count as no choice. A region without a choice becomes GLOBAL,
  // and a country without one takes over the region: "ASA" with "Country" gives ASA and ASA, while
  // "Region" with "FR" gives GLOBAL and FR. The last entry shows that a missing country behaves
  // like the placeholder.
  for (const auto& d : std::vector<Defaults>{{R"({"SCRegion": "ASA", "SCCountry": "Country"})", "ASA", "ASA"},
                                             {R"({"SCRegion": "Region", "SCCountry": "FR"})", "GLOBAL", "FR"},
                                             {R"({"SCYear": 2019, "SCRegion": "EUR"})", "EUR", "EUR"}}) {
    Built o = Build(d.payload, ctx);
    EXPECT_EQ(o.parm.SCRegion, d.region) << d.payload;
    EXPECT_EQ(o.parm.SCCountry, d.country) << d.payload;
  }
  // The year default fills a gap only; a year given in the payload stays as it is.
  EXPECT_EQ(Build(R"({"SCYear": 2019})", ctx).parm.SCYear, 2019);
}

TEST(InitiativeFilter, ListsDiffer) {
  // Remaining is left out, so its condition, SetAsComplete $eq true, is expected, while
  // YtdComplete adds none. The tags are left out as well and bring the full tag condition into all
  // three lists.
  Built b = Build(R"({"Impact": {"High": false}, "Search": "Q", "YtdComplete": true})", Reader());
  const std::string search = R"(Or(SearchIndex $contains ["q"], InitiativeID $contains ["q"], )"
                             R"(InvestmentId $contains ["q"], Milestones.Owner $contains ["q"]))";
  // The search text is lowered in the payload itself, not just in the conditions, so code that
  // reads the payload after the filter has run sees "q" and not "Q".
  EXPECT_EQ(b.parm.Search, "q");
  EXPECT_EQ(Show(b.lists.query), (std::vector<std::string>{kKeyEnablers, kAllTagsOff, search, R"(BusinessImpact $ne "High")",
                                                           "SetAsComplete $eq true"}));
  // The business-impact exclusion and the completion condition are missing here, and the list
  // below has the completion condition but neither the type nor the exclusion. Moving a rule
  // across the point where a list is copied would change one of these three expectations.
  EXPECT_EQ(Show(b.lists.queryOwned), (std::vector<std::string>{kKeyEnablers, kAllTagsOff, search}));
  EXPECT_EQ(Show(b.lists.queryFirst), (std::vector<std::string>{kAllTagsOff, search, "SetAsComplete $eq true"}));
}

// Rules 10, 11 and 28: the rights and the session's geography.
TEST(InitiativeFilter, RightsAndGeography) {
  struct Case {
    std::string what;
    duvev::AccessibilityModel rights;
    std::string login, fullname, region, country;
    std::vector<std::string> added;
  };
  // The login rule nests: the investment match stands beside an inner Or over the people fields.
  // Those use $equalfold, so the case of a stored id does not matter, but the id has to match as a
  // whole.
  const std::string annLogin =
      R"(Or(InvestmentId $eq "ann", Or(ProjectManagerID $equalfold "ann", AccountableExecutiveID $equalfold "ann", )"
      R"(TechnologyLeadID $equalfold "ann", Milestones.OwnerID $equalfold "ann")))";
  // The name rule looks for the name inside the stored text. The case that uses it together with a
  // login passes " Ann Lee " and expects "Ann Lee", so the blanks around a full name have to be
  // cut off first.
  const std::string annName =
      R"(Or(ProjectManager $contains ["Ann Lee"], AccountableExecutive $contains ["Ann Lee"], )"
      R"(TechnologyLead $contains ["Ann Lee"], Milestones.Owner $contains ["Ann Lee"]))";
  // A session country takes precedence over a session region: with "FR" and "ASA" both set, only
  // the country is compared. The IsGlobal side is true for readers and false for owners without a
  // read right. A global read right drops the $ne [] conditions that the narrower rights add, even
  // when the region right is held too.
  const std::vector<Case> cases = {
      {"region reader", Rights(false, true, false, false), "", "", "ASA", "",
       {R"(Or(Region $ne []))", R"(Or(Region $eq "ASA", IsGlobal $eq true))"}},
      {"country and region reader", Rights(false, true, true, false), "", "", "ASA", "FR",
       {R"(Or(Region $ne [], Country $ne []))", R"(Or(Country $eq "FR", IsGlobal $eq true))"}},
      {"global reader with a country", Rights(true, true, false, false), "", "", "", "FR",
       {R"(Or(Country $eq "FR", IsGlobal $eq true))"}},
      {"owner with login and name", Rights(false, false, false, true), "ann", " Ann Lee ", "ASA", "",
       {"Or(" + annLogin + ", " + annName + ")", R"(Or(Region $eq "ASA", IsGlobal $eq false))"}},
      {"owner with a login only", Rights(false, false, false, true), "ann", "", "", "", {annLogin}},
      {"owner with a name only", Rights(false, false, false, true), "", "Ann Lee", "", "", {annName}},
      {"owner without login or name", Rights(false, false, false, true), "", "", "", "", {kNone}},
      // Neither a read nor an owned right: nothing, whatever the geography.
      {"no right", Rights(false, false, false, false), "ann", "Ann Lee", "ASA", "", {kNone}},
  };
  for (const auto& c : cases) {
    InitiativeFilterContext ctx;
    ctx.Initiative = c.rights;
    ctx.LoginID = c.login;
    ctx.FullName = c.fullname;
    ctx.UserRegion = c.region;
    ctx.UserCountry = c.country;
    Built b = Build("{" + kOpen + "}", ctx);
    std::vector<std::string> want{kKeyEnablers};
    want.insert(want.end(), c.added.begin(), c.added.end());
    EXPECT_EQ(Show(b.lists.query), want) << c.what;
    // Both lists can share one expectation because the open flags leave no completion condition
    // and the payload has no impact choice, the two things that would set query apart.
    EXPECT_EQ(Show(b.lists.queryOwned), want) << c.what;
  }
}

// The blank choice reads the master table; an empty table means every initiative, a five-shift entry
// without items none of the configured values.
TEST(InitiativeFilter, BlankChoices) {
  std::map<std::string, std::vector<std::string>> masters = {
      {"ss_segment", {"s1", "s2"}}, {"ss_product_assignment", {"p1"}}, {"InitiativeCategory", {"c1", "c2"}}};
  InitiativeFilterContext ctx = Reader();
  ctx.FiveShiftValues = {"V1", "V2"};
  Built b = Build(R"({"Segment": ["", "X"], "ProductAssignment": ["", "X"], "InitiativeCategory": ["", "Z"],
                      "FiveShifts": ["", "W"], )" + kOpen + "}",
                  ctx, FilterVariant::Panel(), masters);
  ASSERT_FALSE(b.err) << b.err.Text();
  // The tables are read in the order of the rules, not of the payload, which names Segment first.
  // FiveShifts has a blank choice as well but takes its values from the context, so it reads no
  // table.
  EXPECT_EQ(b.mastersRead, (std::vector<std::string>{"ss_product_assignment", "ss_segment", "InitiativeCategory"}));
  // The blank is handled differently per field. ProductAssignment keeps it among the chosen
  // values, Segment removes it, and InitiativeCategory drops the chosen "Z" altogether and asks
  // only for the master ids. The master ids are joined by And, the five-shift values by Or.
  EXPECT_EQ(Show(b.lists.query),
            (std::vector<std::string>{
                kKeyEnablers,
                R"(Or(ProductAssignment $in ["","X"], Or(And(ProductAssignment $eq "p1"), ProductAssignment $eq [])))",
                R"(Or(Segment $in ["X"], Or(And(Segment $eq "s1", Segment $eq "s2"), Segment $eq [])))",
                R"(And(InitiativeCategory $eq "c1", InitiativeCategory $eq "c2"))",
                R"(Or(FiveShifts $in ["W"], Or(FiveShifts $eq "V1", FiveShifts $eq "V2")))"}));

  // Empty tables and no configured values: the And of none drops out with what it widens, the Or of
  // none leaves only the chosen values.
  InitiativeFilterContext bare = Reader();
  // No masters are passed, so every table reads as empty. Segment and Functions then add nothing
  // at all, not even for the chosen "X" and "F", because a condition that would admit everything
  // is left out.
  Built e = Build(R"({"Segment": ["", "X"], "InitiativeCategory": [""], "Functions": ["", "F"],
                      "FiveShifts": ["", "W"], )" + kOpen + "}",
                  bare);
  ASSERT_FALSE(e.err) << e.err.Text();
  EXPECT_EQ(Show(e.lists.query), (std::vector<std::string>{kKeyEnablers, R"(FiveShifts $in ["W"])"}));

  // A master read that fails ends the routine with its error.
  InitiativeFilterContext failing = Reader();
  // This part calls the routine directly, since Build would replace the failing reader with its
  // own. A single blank Segment is enough to make the routine ask for a master table.
  DashboardFilterPayload parm;
  ASSERT_FALSE(duvev::DecodePayload(R"({"Segment": [""]})", &parm));
  failing.MasterIds = [](const std::string&) -> std::pair<std::vector<std::string>, toolkit::Error> {
    return {{}, toolkit::Error("injected failure")};
  };
  InitiativeFilterLists lists;
  EXPECT_EQ(BuildInitiativeFilter(parm, failing, FilterVariant::Panel(), &lists).Text(), "injected failure");
}

TEST(InitiativeFilter, FlagsThatAreNoBooleansEndTheRequest) {
  // A text, a number, a null and a list, each in a different flag map. Decoding accepts all four,
  // so the kind of a flag is known to be boolean only after CheckFilterFlags, which has to run
  // before the filter is built.
  for (const std::string json : {R"({"Type": {"A": "yes"}})", R"({"Impact": {"High": 1}})",
                                 R"({"ProjectClassification": {"P": null}})", R"({"DisplayProgress": {"red": []}})"}) {
    DashboardFilterPayload parm;
    ASSERT_FALSE(duvev::DecodePayload(json, &parm)) << json;
    EXPECT_ANY_THROW(duvev::controllers::CheckFilterFlags(parm)) << json;
  }
}

TEST(InitiativeFilter, CurtainChartVariant) {
  struct Case {
    std::string founded;
    std::vector<std::string> origin;
  };
  // Exactly "GENERATE" leaves out the generated initiatives, any other text such as "X" selects
  // only those, and an empty text adds no condition.
  for (const auto& c : std::vector<Case>{{"GENERATE", {R"(created_by $ne "GENERATEEXCEL")"}},
                                         {"X", {R"(created_by $eq "GENERATEEXCEL")"}},
                                         {"", {}}}) {
    Built b = Build(R"({"Founded": ")" + c.founded + R"(", "Region": ["ASA"], "SCFilter": ["1"], )" + kOpen + "}",
                    Reader(), FilterVariant::CurtainChart());
    // The origin condition belongs between the region and the SCCategory condition, so the
    // expectation is put together in that order.
    std::vector<std::string> want{kKeyEnablers, R"(Region $in ["ASA"])"};
    want.insert(want.end(), c.origin.begin(), c.origin.end());
    want.push_back(R"(SCCategory $in ["1"])");
    EXPECT_EQ(Show(b.lists.query), want) << c.founded;
    // The panel has no origin rule.
    Built p = Build(R"({"Founded": ")" + c.founded + R"(", "Region": ["ASA"], "SCFilter": ["1"], )" + kOpen + "}", Reader());
    EXPECT_EQ(Show(p.lists.query), (std::vector<std::string>{kKeyEnablers, R"(Region $in ["ASA"])", R"(SCCategory $in ["1"])"}));
  }
  // Five shifts after the session rules, right before the geography; three search keys; no
  // "InvestmentId" owner.
  InitiativeFilterContext owner;
  owner.Initiative = Rights(false, false, false, true);
  owner.LoginID = "ann";
  owner.UserRegion = "ASA";
  // AEPM comes without AEPMName, so its Sponsor member compares with an empty list and matches
  // nothing; the two id members still work because they are joined by Or.
  Built b = Build(R"({"FiveShifts": ["V"], "Search": "x", "AEPM": ["a"], )" + kOpen + "}", owner,
                  FilterVariant::CurtainChart());
  EXPECT_EQ(Show(b.lists.query),
            (std::vector<std::string>{
                kKeyEnablers,
                R"(Or(ProjectManagerID $equalfold "ann", AccountableExecutiveID $equalfold "ann", )"
                R"(TechnologyLeadID $equalfold "ann", Milestones.OwnerID $equalfold "ann"))",
                R"(Or(ProjectManagerID $in ["a"], AccountableExecutiveID $in ["a"], Sponsor $in []))",
                R"(Or(SearchIndex $contains ["x"], InitiativeID $contains ["x"], Milestones.Owner $contains ["x"]))",
                R"(FiveShifts $in ["V"])", R"(Or(Region $eq "ASA", IsGlobal $eq false))"}));
}

// The lists on the embedded store: the initiatives they select.
class InitiativeFilterStoreTest : public DashboardTest {
 protected:
  // The seeded rows have a table to themselves. The joined risk test writes to another one, since
  // its key enablers would otherwise turn up in the id lists expected here.
  static constexpr const char* kTable = "tb_5a1b0000000000000000f17e_Initiative";
  static void SetUpTestSuite() {
    ServerTest::SetUpTestSuite();
    static bool seeded = false;
    // The test framework can run the suite setup more than once in a process, for example when
    // tests are repeated. The static flag keeps the rows from being inserted again, which would
    // double the ids in every result.
    if (seeded) return;
    seeded = true;
    // Takes the document by value and fills in the type only where it is not given, so that one
    // row can stay outside the key enablers. The ten tags are stored as false: any tag switched
    // off in a payload therefore excludes every row. The lambda returns nothing, as ASSERT_FALSE
    // requires.
    auto add = [](M doc) {
      if (!doc.Has("InitiativeType")) doc.Set("InitiativeType", "KeyEnablers");
      for (int t = 1; t <= 10; ++t) doc.Set("Tag" + std::to_string(t), false);
      auto q = app_->NewQuery()->From(kTable)->Insert();
      ASSERT_FALSE(q->Exec(M{{"data", Value(doc)}}));
      q->Close();
    };
    using L = toolkit::List;
    // "joanne" contains "ann", in the id as in the name, so an owner match by substring on the
    // login would wrongly select this row.
    add(M{{"InitiativeID", "joanne-managed"}, {"ProjectManagerID", Value(L{Value("joanne")})},
          {"ProjectManager", "Joanne Doe"}, {"Region", Value(L{Value("ASA")})}, {"type", "A"},
          {"SearchIndex", "plain words"}, {"IsGlobal", false}});
    // The id is stored in capitals to show that the login match ignores case, and the search text
    // holds ".*[" so that a search read as a pattern would not give the same result.
    add(M{{"InitiativeID", "ann-led"}, {"TechnologyLeadID", Value(L{Value("ANN")})}, {"Region", Value(L{Value("EUR")})},
          {"type", "B"}, {"SearchIndex", "matches .*[ literally"}, {"IsGlobal", false}});
    // Global, with an empty region list, and the only row marked complete. It answers to the
    // GLOBAL region choice, to the completed-only payload and to the owner's name inside "Mrs Ann
    // Lee".
    add(M{{"InitiativeID", "named"}, {"ProjectManager", "Mrs Ann Lee"}, {"Region", Value(L{})}, {"type", "A"},
          {"IsGlobal", true}, {"SetAsComplete", true}});
    // In region ASA but of another type, so a filter that lost its type condition would show this
    // row in the region case.
    add(M{{"InitiativeID", "other-type"}, {"InitiativeType", "Other"}, {"Region", Value(L{Value("ASA")})}});
  }
  static std::vector<std::string> Selected(const dalven::Filters& where) {
    // The conditions are joined by And, as the filter intends its lists to be used. Sorting by id
    // makes the result comparable with a fixed list whatever order the rows are stored in.
    auto q = app_->NewQuery()->From(kTable)->Where(dalven::And(where))->Order("InitiativeID");
    std::vector<M> rows;
    auto [cur, err] = q->Cursor();
    // A failed read is reported here and then yields an empty id list. Without this check, the
    // cases that expect no initiatives would pass on an error.
    EXPECT_FALSE(err) << err.Text();
    if (cur) cur->Fetch(&rows, 0, true);
    q->Close();
    std::vector<std::string> ids;
    for (const auto& r : rows) ids.push_back(r.GetString("InitiativeID"));
    return ids;
  }
};

TEST_F(InitiativeFilterStoreTest, SelectsTheInitiatives) {
  struct Case {
    std::string what, payload;
    duvev::AccessibilityModel rights;
    std::string login, fullname;
    std::vector<std::string> ids;
  };
  const auto reader = Rights(true, false, false, false);
  const auto owner = Rights(false, false, false, true);
  // No case sets a session region or country, so the ids depend on the payload and the rights
  // alone. "Completed only" sends YtdComplete without Remaining, which demands SetAsComplete true
  // and leaves just "named".
  const std::vector<Case> cases = {
      {"every key enabler", "{" + kOpen + "}", reader, "", "", {"ann-led", "joanne-managed", "named"}},
      {"the empty object", "{}", reader, "", "", {}},
      {"a type left out", R"({"Type": {"A": false, "B": true}, )" + kOpen + "}", reader, "", "", {"ann-led"}},
      {"regions with GLOBAL", R"({"Region": ["ASA", "GLOBAL"], )" + kOpen + "}", reader, "", "",
       {"joanne-managed", "named"}},
      {"a search taken literally", R"({"Search": ".*[", )" + kOpen + "}", reader, "", "", {"ann-led"}},
      {"completed only", R"({"Tag1": true, "Tag2": true, "Tag3": true, "Tag4": true, "Tag5": true, "Tag6": true,
         "Tag7": true, "Tag8": true, "Tag9": true, "Tag10": true, "YtdComplete": true})",
       reader, "", "", {"named"}},
      // "ann" owns what she leads (stored as "ANN"), not what "joanne" manages.
      {"owner by login", "{" + kOpen + "}", owner, "ann", "", {"ann-led"}},
      {"owner by a name with blanks", "{" + kOpen + "}", owner, "", "  ann lee ", {"named"}},
      {"no right", "{" + kOpen + "}", Rights(false, false, false, false), "ann", "Ann Lee", {}},
      {"empty master table with the blank choice", R"({"Segment": [""], "InitiativeCategory": [""], )" + kOpen + "}",
       reader, "", "", {"ann-led", "joanne-managed", "named"}},
  };
  for (const auto& c : cases) {
    InitiativeFilterContext ctx;
    ctx.Initiative = c.rights;
    ctx.LoginID = c.login;
    ctx.FullName = c.fullname;
    Built b = Build(c.payload, ctx);
    ASSERT_FALSE(b.err) << b.err.Text();
    EXPECT_EQ(Selected(b.lists.query), c.ids) << c.what;
  }
}

}  // namespace
}  // namespace duvev_dashboard_test

namespace duvev_dashboard_test {
namespace {

// The joined panel's variant: its rule order, the pillar and whole-list risk rules, two search keys,
// queryOwned taken after the geography.
TEST(InitiativeFilter, JoinedPanelVariant) {
  InitiativeFilterContext ctx;
  ctx.Initiative = Rights(true, false, false, false);
  ctx.UserRegion = "ASA";
  ctx.FiveShiftValues = {"V1", "V2"};
  ctx.InitiativePilar = {"Pi"};
  std::map<std::string, std::vector<std::string>> masters = {{"ss_product_assignment", {"p1"}},
                                                             {"ss_segment", {"s1"}},
                                                             {"InitiativeCategory", {"c1", "c2"}},
                                                             {"ss_functions", {"f1"}}};
  // Touches nearly every rule of the variant once, so the expectation fixes their order.
  // "generate" in small letters is not the special word and selects the generated initiatives;
  // only Tag3 is off, which gives an Or of one member.
  Built b = Build(R"({"Region": ["GLOBAL", "ASA"], "Type": {"A": false}, "Founded": "generate",
      "Tag1": true, "Tag2": true, "Tag3": false, "Tag4": true, "Tag5": true, "Tag6": true, "Tag7": true, "Tag8": true,
      "Tag9": true, "Tag10": true, "ProductAssignment": [""], "Segment": [""], "SubSegment": ["X"], "ProjectStatus": "Live",
      "InitiativeCategory": ["", "A"], "Functions": ["", "F"], "FiveShifts": [""], "RiskSubtype": ["R1", "R2"],
      "PrincipleRisk": ["P1"], "FunctionalOwner": ["O1"], "AEPM": ["a"], "Search": "AbC .*[",
      "Impact": {"High": false}, "YtdComplete": false, "Remaining": true})",
                  ctx, FilterVariant::JoinedPanel(), masters);
  ASSERT_FALSE(b.err) << b.err.Text();
  // The part common to all three lists. A lone blank leaves Segment $in [], which matches nothing,
  // but the master side of its Or still can. RiskSubtype holds a list inside the $in list, so the
  // chosen values are compared as one whole; PrincipleRisk compares them one by one.
  const std::vector<std::string> upToGeography = {
      R"(Or(IsGlobal $eq true, Region $in ["GLOBAL","ASA"], Region $eq []))",
      R"(type $ne "A")",
      R"(created_by $eq "GENERATEEXCEL")",
      R"(Or(Tag3 $ne false))",
      R"(Or(ProductAssignment $in [""], Or(And(ProductAssignment $eq "p1"), ProductAssignment $eq [])))",
      R"(Or(Segment $in [], Or(And(Segment $eq "s1"), Segment $eq [])))",
      R"(SubSegment $in ["X"])",
      R"(ProjectStatus $in ["Live"])",
      R"(And(InitiativeCategory $eq "c1", InitiativeCategory $eq "c2"))",
      R"(Or(Functions $in ["F"], Or(And(Functions $eq "f1"), Functions $eq [])))",
      R"(Or(FiveShifts $in [], Or(FiveShifts $eq "V1", FiveShifts $eq "V2")))",
      R"(RiskSubtype $in [["R1","R2"]])",
      R"(PrincipleRisk $in ["P1"])",
      R"(FunctionalOwner $in ["","O1"])",
      R"(Or(ProjectManagerID $in ["a"], AccountableExecutiveID $in ["a"], Sponsor $in []))",
      R"(InitiativePilar $in ["Pi"])",
      R"(Or(SearchIndex $contains ["abc .*["], InitiativeID $contains ["abc .*["]))",
      R"(Or(Region $eq "ASA", IsGlobal $eq true))"};
  std::vector<std::string> query{kKeyEnablers};
  query.insert(query.end(), upToGeography.begin(), upToGeography.end());
  // Copied before the two conditions below are added: queryOwned ends with the geography and has
  // neither the impact exclusion nor the completion condition.
  std::vector<std::string> owned = query;
  query.push_back(R"(BusinessImpact $ne "High")");
  query.push_back("SetAsComplete $eq false");
  // Starts from the shared part without the type condition and gains only the completion
  // condition; the impact exclusion stays out of queryFirst.
  std::vector<std::string> first = upToGeography;
  first.push_back("SetAsComplete $eq false");
  EXPECT_EQ(Show(b.lists.query), query);
  EXPECT_EQ(Show(b.lists.queryOwned), owned);
  EXPECT_EQ(Show(b.lists.queryFirst), first);

  // "GENERATE" leaves the generated ones out; an empty origin adds nothing; the owner rule has the four
  // login-id lists and no "InvestmentId"; without a read right the geography admits non-global ones.
  InitiativeFilterContext owner;
  owner.Initiative = Rights(false, false, false, true);
  owner.LoginID = "ann";
  owner.UserCountry = "FR";
  for (const auto& [founded, origin] : std::vector<std::pair<std::string, std::string>>{
           {"GENERATE", R"(created_by $ne "GENERATEEXCEL")"}, {"", ""}}) {
    Built o = Build(R"({"Founded": ")" + founded + R"(", )" + kOpen + "}", owner, FilterVariant::JoinedPanel());
    std::vector<std::string> want{kKeyEnablers};
    if (!origin.empty()) want.push_back(origin);
    want.push_back(R"(Or(ProjectManagerID $equalfold "ann", AccountableExecutiveID $equalfold "ann", )"
                   R"(TechnologyLeadID $equalfold "ann", Milestones.OwnerID $equalfold "ann"))");
    want.push_back(R"(Or(Country $eq "FR", IsGlobal $eq false))");
    EXPECT_EQ(Show(o.lists.query), want) << founded;
  }
  // The whole-list risk subtype with the blank choice: not set.
  EXPECT_EQ(Show(Build(R"({"RiskSubtype": ["", "R1"], )" + kOpen + "}", Reader(), FilterVariant::JoinedPanel()).lists.query),
            (std::vector<std::string>{kKeyEnablers, R"(RiskSubtype $eq "")"}));
}

TEST_F(InitiativeFilterStoreTest, JoinedRiskSubtypeMatchesTheWholeList) {
  const std::string table = "tb_5a1b0000000000000000f17f_Initiative";
  using L = toolkit::List;
  // The same risks go into both fields, so the two rules can be compared on equal data: the pair
  // in one order, the pair reversed, and a single value.
  for (const auto& [id, risks] : std::vector<std::pair<std::string, L>>{
           {"r12", L{Value("R1"), Value("R2")}}, {"r21", L{Value("R2"), Value("R1")}}, {"r1", L{Value("R1")}}}) {
    M doc{{"InitiativeID", id}, {"InitiativeType", "KeyEnablers"}, {"RiskSubtype", Value(risks)},
          {"PrincipleRisk", Value(risks)}};
    auto q = app_->NewQuery()->From(table)->Insert();
    ASSERT_FALSE(q->Exec(M{{"data", Value(doc)}}));
    q->Close();
  }
  auto selected = [&](const std::string& payload) {
    Built b = Build(payload, Reader(), FilterVariant::JoinedPanel());
    auto q = app_->NewQuery()->From(table)->Where(dalven::And(b.lists.query))->Order("InitiativeID");
    std::vector<M> rows;
    auto [cur, err] = q->Cursor();
    EXPECT_FALSE(err) << err.Text();
    if (cur) cur->Fetch(&rows, 0, true);
    q->Close();
    std::vector<std::string> ids;
    for (const auto& r : rows) ids.push_back(r.GetString("InitiativeID"));
    return ids;
  };
  // Order and length both count for the whole-list rule: "r21" holds the same two values reversed
  // and "r1" only one of them, so neither is selected.
  EXPECT_EQ(selected(R"({"RiskSubtype": ["R1", "R2"], )" + kOpen + "}"), std::vector<std::string>{"r12"});
  // The member-wise rule accepts a list that holds the chosen value anywhere, so all three rows
  // come back, sorted by id.
  EXPECT_EQ(selected(R"({"PrincipleRisk": ["R1"], )" + kOpen + "}"), (std::vector<std::string>{"r1", "r12", "r21"}));
}

}  // namespace
}  // namespace duvev_dashboard_test
