// The adoption tracking list (GetData) and its workbook (SaveExcel) over HTTP, with initiatives,
// milestones, adoption rows, users and right rows seeded in the embedded store.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "duvev_adoption/adoption_data.h"
#include "duvev_controllers/fixture.h"
#include "workbook_check/workbook_check.h"

namespace duvev_adoption_test {
namespace {

using duvev_controllers_test::Answer;
using duvev_controllers_test::kAppA;
using duvev_controllers_test::kAppB;


// Shared fixture for the HTTP tests below. The accounts, right rows, initiatives and adoption rows
// are written once and then only read, so a new initiative or value row changes the exact name
// lists that several tests compare against.
class AdoptionList : public duvev_controllers_test::ServerTest {
 protected:
  static void SetUpTestSuite() {
    ServerTest::SetUpTestSuite();
    // googletest runs the suite set-up once for AdoptionList and again for the derived
    // AdoptionWorkbook. Both calls reach this one function-local flag, so the second call stops
    // here and no document is inserted twice. The base set-up above stays outside the guard and
    // runs for each suite.
    static bool seeded = false;
    if (seeded) return;
    seeded = true;
    const M none = Flags({}), read = Flags({"read"}), owned = Flags({"owned"});
    // adopt_none holds only Create; adopt_all reads everywhere in both sets; adopt_owner owns the
    // adoption module only.
    Account("adopt_none", "ADNONE", Flags({"create"}), none, none, read, read, read);
    Account("adopt_all", "ADALL", read, read, read, read, read, read);
    Account("adopt_owner", "ADOWN", owned, none, none, none, none, none);
    SeedInitiatives();
    SeedValues();
  }

  // The flag maps come in two triples, each in the order global, region, country: the first for
  // ADOPTIONMODULE, the second for INITIATIVE. Swapping the triples still compiles, as all six
  // have the same type, but gives the account other rights.
  static void Account(const std::string& login, const std::string& role, const M& ag, const M& ar, const M& ac,
                      const M& ig, const M& ir, const M& ic) {
    AddAccount(login, {kRole + role});
    Rights(role, "ADOPTIONMODULE", ag, ar, ac);
    Rights(role, "INITIATIVE", ig, ir, ic);
  }
  // The row id joins role and access, so each pair has one row of its own. The segment and product
  // assignment scopes are written with no flag set; only the three scopes passed in can grant
  // anything.
  static void Rights(const std::string& role, const std::string& access, const M& g, const M& r, const M& c) {
    InsertAcl("acl_accessibility",
              M{{"_id", "adopt-" + role + "-" + access}, {"roleid", kRole + role}, {"accessid", kRole + access},
                {"title", access}, {"allowstatus", true}, {"global", Value(g)}, {"region", Value(r)},
                {"country", Value(c)}, {"segment", Value(Flags({}))}, {"productassignment", Value(Flags({}))}});
  }

  // Base document that the seeds below adjust with Set and Unset. Each text field is the name plus
  // its own suffix, so an assertion such as "Alpha description" for Benefit shows which source
  // field was used. Region, Country and Milestones start as present but empty lists, which is not
  // the same case as a missing field.
  static M Initiative(const std::string& id, const std::string& name, const std::string& type, bool tracked,
                      bool global) {
    return M{{"InitiativeID", id},        {"InitiativeType", type},          {"IsInitiativeTracked", tracked},
             {"IsGlobal", global},        {"ProjectName", name},             {"ProblemStatement", name + " problem"},
             {"ProjectDescription", name + " description"}, {"MetricBenchmark", name + " brief"},
             {"UsefulResources", name + " resources"},      {"Region", Value(List{})},
             {"Country", Value(List{})},  {"FinishDate", Day(2024, 12, 1)}, {"Milestones", Value(List{})}};
  }

  static void SeedInitiatives() {
    // Alpha carries most of the date cases. Its own finish date is in March, its latest Kenya
    // milestone ends on 30 June, and the later one of 1 September names only Ghana. A query for
    // Kenya that ignored the milestone's countries would answer September instead of June.
    M alpha = Initiative("I-ALPHA", "Alpha", "KeyEnablers", true, false);
    alpha.Set("Region", Texts({"Africa"}));
    alpha.Set("Country", Texts({"Kenya", "Ghana"}));
    alpha.Set("FinishDate", Day(2024, 3, 15));
    alpha.Set("ProjectManager", "Olga OWNER");
    alpha.Set("Milestones", Value(List{Value(MilestoneAt(Day(2024, 1, 10), Texts({"Kenya"}))),
                                      Value(MilestoneAt(Day(2024, 6, 30), Texts({"Kenya", "Ghana"}))),
                                      Value(MilestoneAt(Day(2024, 9, 1), Texts({"Ghana"})))}));
    Insert(app_, kInitiatives, alpha);

    // Global, with empty region and country lists and no milestones. It drops out as soon as a
    // request names a country.
    M beta = Initiative("I-BETA", "Beta", "KeyEnablers", true, true);
    Insert(app_, kInitiatives, beta);

    // The lead name is in lower case with a word after it, and sits in another field than Alpha's,
    // so the owner test covers letter case, partial match and a second lead field.
    M gamma = Initiative("I-GAMMA", "Gamma", "KeyEnablers", true, false);  // no region, no country
    gamma.Set("TechnologyLead", "olga owner junior");
    Insert(app_, kInitiatives, gamma);

    // The field is removed rather than left empty, so that the workbook's Geography cell falls
    // back to the regions; Gamma keeps the empty list for comparison.
    M delta = Initiative("I-DELTA", "Delta", "KeyEnablers", true, false);
    delta.Set("Region", Texts({"Europe", "Asia"}));
    delta.Unset("Country");  // regions only
    delta.Set("AccountableExecutive", "Someone Else");
    Insert(app_, kInitiatives, delta);

    // Kenya is in the initiative's country list but in none of its milestones. It therefore
    // appears for ALL with Kenya and is missing for COUNTRY with Kenya.
    M epsilon = Initiative("I-EPSILON", "Epsilon", "KeyEnablers", true, false);
    epsilon.Set("Region", Texts({"Africa"}));
    epsilon.Set("Country", Texts({"Kenya"}));
    epsilon.Set("Milestones", Value(List{Value(MilestoneAt(Day(2024, 2, 2), Texts({"Ghana"})))}));
    Insert(app_, kInitiatives, epsilon);

    // Global and yet listing a country, so it belongs to both the GLOBAL and the COUNTRY
    // selection. The April milestone is stored before the February one, so taking the last element
    // instead of the latest date would give the wrong go-live.
    M theta = Initiative("I-THETA", "Theta", "KeyEnablers", true, true);
    theta.Set("Country", Texts({"Kenya"}));
    theta.Set("Milestones", Value(List{Value(MilestoneAt(Day(2024, 4, 1), Texts({"Kenya"}))),
                                      Value(MilestoneAt(Day(2024, 2, 1), Texts({"Kenya"})))}));
    Insert(app_, kInitiatives, theta);

    // Zeta shows up in OwnedInitiative but not in Sources, as only the latter asks for tracked
    // initiatives. Eta is the reverse check for the type: absent from the list, present in the
    // workbook.
    Insert(app_, kInitiatives, Initiative("I-ZETA", "Zeta", "KeyEnablers", false, true));         // untracked
    Insert(app_, kInitiatives, Initiative("I-ETA", "Eta", "SupportingEnablers", true, true));    // other type
  }

  // The country "TOTAL" marks the row used when a request names no country; a real country name
  // marks the row used when it names that one.
  static void AddRow(const std::string& initiative, const std::string& metric, const std::string& name,
                     const std::string& country, int year, const std::string& rag) {
    Insert(app_, kValues,
           M{{"initiativeid", initiative}, {"metricid", metric}, {"metricname", name}, {"country", country},
             {"year", year}, {"latestrag", rag}});
  }
  static void SeedValues() {
    // Two years of the same metric: the list must show m1 once, with the 2024 green and not the
    // 2023 red. The Kenya row further down has a third status, amber, so a mix-up between total
    // and country rows is visible too.
    AddRow("I-ALPHA", "m1", "Users", "TOTAL", 2023, "red");
    AddRow("I-ALPHA", "m1", "Users", "TOTAL", 2024, "green");
    AddRow("I-ALPHA", "m2", "Sites", "TOTAL", 2024, "amber");
    AddRow("I-ALPHA", "m1", "Users", "Kenya", 2024, "amber");
    AddRow("I-BETA", "", "No metric", "TOTAL", 2024, "red");  // a row without metric counts for nothing
  }

  // Takes all that follows "key=" (four characters) in the encoded link, so the key has to be the
  // link's last parameter. The application is an argument because one test needs a key of a
  // different application.
  static std::string Key(const std::string& app = kAppA) {
    std::string link = base_->EncodeURL(app, "adoptionmodule");
    return link.substr(link.find("key=") + 4);
  }
  // Both fields are sent even when empty, so an empty string here means "no country" or "unknown
  // geography" and never an absent field.
  static Answer Call(Browser& b, const std::string& route, const std::string& geography,
                     const std::string& country) {
    return Post(b, "/duv-ev/adoptionmodule/" + route + "?key=" + Key(),
                M{{"Geography", geography}, {"Country", country}}.ToBytes("json"));
  }
  // The answer's data, checked to be a success.
  static M DataOf(const Answer& a) {
    // EXPECT is used because googletest's ASSERT macros need a function returning void. After a
    // failed check the helper returns an empty map, so the caller goes on with empty values and
    // the answer's body is already in the log. A Data value that is a list also becomes an empty
    // map.
    EXPECT_TRUE(a.json.IsMap()) << a.body;
    if (!a.json.IsMap()) return M();
    EXPECT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
    Value d = a.json.AsM().Get("Data");
    return d.IsMap() ? d.AsM() : M();
  }
  // Keeps the order of the answer, which lets the tests compare Names of the result directly with
  // the expected sorting by name.
  static std::vector<M> Sources(const Answer& a) {
    std::vector<M> out;
    for (const auto& r : DataOf(a).Get("Sources").Items()) out.push_back(r.AsM());
    return out;
  }
  static std::vector<std::string> Names(const std::vector<M>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.GetString("Initiatives"));
    return out;
  }
  // The pointer refers into the caller's vector: keep that vector in a named variable for as long
  // as the row is used. A name that is not there gives nullptr, which callers check before
  // reading.
  static const M* Row(const std::vector<M>& rows, const std::string& name) {
    for (const auto& r : rows)
      if (r.GetString("Initiatives") == name) return &r;
    return nullptr;
  }
  static std::vector<std::string> TextsOf(const Value& v) {
    std::vector<std::string> out;
    for (const auto& t : v.Items()) out.push_back(t.Str());
    return out;
  }
};

using Names_ = std::vector<std::string>;

TEST_F(AdoptionList, WithoutReadOrOwnedTheListIsEmptyWhateverTheRequest) {
  auto b = Login("adopt_none");
  // The empty and the unknown geography are errors for an account that may read (see
  // GeographyAndCountry). Here they succeed with no data, which shows that the rights decide
  // before the selector is looked at.
  for (const char* geography : {"ALL", "", "nonsense"}) {
    Answer a = Call(b, "getdata", geography, "Kenya");
    ASSERT_TRUE(a.json.IsMap()) << a.body;
    M env = a.json.AsM();
    EXPECT_FALSE(env.Get("IsError").Bool()) << a.body;
    EXPECT_EQ(env.GetString("Message"), "");
    // Data is an empty list in this case and not the usual map with Sources, so the test reads the
    // envelope itself; DataOf would hide the difference.
    ASSERT_TRUE(env.Get("Data").IsList()) << a.body;
    EXPECT_TRUE(env.Get("Data").Items().empty());
  }
}

TEST_F(AdoptionList, ReadingEverywhereGivesEveryKeyEnablerWithoutOwnerScope) {
  auto b = Login("adopt_all");
  Answer a = Call(b, "getdata", "ALL", "");
  M data = DataOf(a);
  EXPECT_FALSE(data.Get("IsApplyingOwnedFeature").Bool());
  std::vector<std::string> owned = TextsOf(data.Get("OwnedInitiative"));
  // The order of the owned ids is not part of what is checked, so they are sorted before
  // comparing. Sources is compared unsorted, because there the order by name matters.
  std::sort(owned.begin(), owned.end());
  EXPECT_EQ(owned, (Names_{"I-ALPHA", "I-BETA", "I-DELTA", "I-EPSILON", "I-GAMMA", "I-THETA", "I-ZETA"}));
  // Tracked key enablers only, by name.
  EXPECT_EQ(Names(Sources(a)), (Names_{"Alpha", "Beta", "Delta", "Epsilon", "Gamma", "Theta"}));
}

TEST_F(AdoptionList, OwnedOnlySeesWhatItsFullNameLeads) {
  auto b = Login("adopt_owner");
  // The owner condition compares the lead fields with the session's full name, not with the login,
  // so it has to be put into the session before the request.
  SetSession(b, "fullname", "Olga Owner");
  Answer a = Call(b, "getdata", "ALL", "");
  M data = DataOf(a);
  EXPECT_TRUE(data.Get("IsApplyingOwnedFeature").Bool());
  std::vector<std::string> owned = TextsOf(data.Get("OwnedInitiative"));
  std::sort(owned.begin(), owned.end());
  EXPECT_EQ(owned, (Names_{"I-ALPHA", "I-GAMMA"}));  // letter case ignored, anywhere in the field
  EXPECT_EQ(Names(Sources(a)), (Names_{"Alpha", "Gamma"}));

  // Without a full name in the session the owner condition admits nothing.
  auto nameless = Login("adopt_owner");
  // A fresh login of the same account has a session without the name set above. An empty name must
  // not turn into a pattern that matches every lead.
  M none = DataOf(Call(nameless, "getdata", "ALL", ""));
  EXPECT_TRUE(none.Get("OwnedInitiative").Items().empty());
  EXPECT_TRUE(none.Get("Sources").Items().empty());
}

TEST_F(AdoptionList, GeographyAndCountry) {
  auto b = Login("adopt_all");
  // ALL with a country: the initiatives listing it, with their finish date and whole country list.
  auto all = Sources(Call(b, "getdata", "ALL", "Kenya"));
  EXPECT_EQ(Names(all), (Names_{"Alpha", "Epsilon", "Theta"}));
  // With ALL the milestones play no part: Country is the initiative's whole list and GoLive its
  // finish date of 15 March. The COUNTRY request below gives the same initiative as a single
  // country with a June date.
  const M* alpha = Row(all, "Alpha");
  ASSERT_NE(alpha, nullptr);
  EXPECT_EQ(TextsOf(alpha->Get("Country")), (Names_{"Kenya", "Ghana"}));
  EXPECT_EQ(alpha->GetString("GoLive"), "2024-03-15T12:00:00Z");

  // COUNTRY and GLOBAL with the country: one row per initiative, the country as a text, the latest
  // end date of the milestones naming it; Epsilon has no milestone in Kenya and drops out.
  auto country = Sources(Call(b, "getdata", "COUNTRY", "Kenya"));
  EXPECT_EQ(Names(country), (Names_{"Alpha", "Theta"}));
  alpha = Row(country, "Alpha");
  ASSERT_NE(alpha, nullptr);
  EXPECT_EQ(alpha->GetString("Country"), "Kenya");
  EXPECT_EQ(alpha->GetString("GoLive"), "2024-06-30T12:00:00Z");
  EXPECT_EQ(alpha->GetString("Description"), "Alpha problem");
  EXPECT_EQ(alpha->GetString("Benefit"), "Alpha description");
  EXPECT_EQ(TextsOf(alpha->Get("Region")), (Names_{"Africa"}));

  // Alpha also has a Kenya milestone but is not global, which leaves Theta. Of its two dates, 1
  // April and 1 February, the later one is the go-live although it is stored first.
  auto global = Sources(Call(b, "getdata", "GLOBAL", "Kenya"));
  EXPECT_EQ(Names(global), (Names_{"Theta"}));
  EXPECT_EQ(global[0].GetString("GoLive"), "2024-04-01T12:00:00Z");
  EXPECT_EQ(global[0].GetString("Country"), "Kenya");

  // Without a country: GLOBAL admits global ones and non-global ones without region and country;
  // COUNTRY those with either.
  EXPECT_EQ(Names(Sources(Call(b, "getdata", "GLOBAL", ""))), (Names_{"Beta", "Gamma", "Theta"}));
  // Theta is in both answers: being global admits it above, and its country list admits it here.
  // Delta comes in by its regions alone.
  EXPECT_EQ(Names(Sources(Call(b, "getdata", "COUNTRY", ""))), (Names_{"Alpha", "Delta", "Epsilon", "Theta"}));

  // A selector it does not know (letter case counts) is the store's refusal.
  for (const char* bad : {"", "all"}) {
    Answer a = Call(b, "getdata", bad, "");
    ASSERT_TRUE(a.json.IsMap()) << a.body;
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << bad << " " << a.body;
    EXPECT_NE(a.json.AsM().GetString("Message"), "") << a.body;
  }
}

TEST_F(AdoptionList, MetricStatusOfEachInitiative) {
  auto b = Login("adopt_all");
  auto rows = Sources(Call(b, "getdata", "ALL", ""));
  const M* alpha = Row(rows, "Alpha");
  ASSERT_NE(alpha, nullptr);
  EXPECT_TRUE(alpha->Get("IsHavingMetricData").Bool());
  EXPECT_EQ(alpha->GetString("Adoption"), "");
  auto metrics = alpha->Get("MetricData").Items();
  // Alpha has three TOTAL rows for two metrics; grouping by metric and keeping the latest year
  // leaves two entries, m1 before m2.
  ASSERT_EQ(metrics.size(), 2u);  // m1 once, with its 2024 status
  EXPECT_EQ(metrics[0].AsM().GetString("MetricId"), "m1");
  EXPECT_EQ(metrics[0].AsM().GetString("MetricName"), "Users");
  EXPECT_EQ(metrics[0].AsM().GetString("RAG"), "green");
  EXPECT_EQ(metrics[1].AsM().GetString("MetricId"), "m2");
  EXPECT_EQ(metrics[1].AsM().GetString("RAG"), "amber");

  for (const char* name : {"Beta", "Gamma"}) {  // no metric row (Beta's row names no metric)
    const M* r = Row(rows, name);
    ASSERT_NE(r, nullptr);
    EXPECT_FALSE(r->Get("IsHavingMetricData").Bool()) << name;
    auto placeholder = r->Get("MetricData").Items();
    ASSERT_EQ(placeholder.size(), 1u);
    // An initiative without metrics still carries one entry with the same three keys, all empty.
    // Joining the three texts and comparing with "" checks them in one step.
    EXPECT_EQ(placeholder[0].AsM().KeyList().size(), 3u);
    EXPECT_EQ(placeholder[0].AsM().GetString("MetricId") + placeholder[0].AsM().GetString("MetricName") +
                  placeholder[0].AsM().GetString("RAG"),
              "");
  }

  // With a country, the country's rows.
  auto kenya = Sources(Call(b, "getdata", "ALL", "Kenya"));
  alpha = Row(kenya, "Alpha");
  ASSERT_NE(alpha, nullptr);
  auto m = alpha->Get("MetricData").Items();
  // Only m1 has a Kenya row, so m2 disappears and m1 shows Kenya's amber instead of the total's
  // green.
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].AsM().GetString("RAG"), "amber");
}

TEST_F(AdoptionList, RefusedRequests) {
  auto b = Login("adopt_all");
  // A body key of another application than the session's roles: the guard's redirect.
  Answer other = Post(b, "/duv-ev/adoptionmodule/getdata",
                      M{{"Key", Key(kAppB)}, {"Geography", "ALL"}}.ToBytes("json"));
  EXPECT_EQ(other.status, 307) << other.body;
  // A country sent as a number is the decoder's failure (a new session: the refusal ended the first).
  b = Login("adopt_all");
  Answer number = Post(b, "/duv-ev/adoptionmodule/getdata?key=" + Key(), R"({"Geography": "ALL", "Country": 5})");
  ASSERT_TRUE(number.json.IsMap()) << number.body;
  EXPECT_TRUE(number.json.AsM().Get("IsError").Bool());
  EXPECT_NE(number.json.AsM().GetString("Message").find("Payload Decode Error"), std::string::npos) << number.body;
}

// Adds the download folder to the seeded fixture. Tests here count files, so each one starts from
// an emptied folder.
class AdoptionWorkbook : public AdoptionList {
 protected:
  void SetUp() override {
    // The folder is created first because iterating over a missing directory throws.
    std::filesystem::create_directories(base_->DownloadPath);
    for (const auto& e : std::filesystem::directory_iterator(base_->DownloadPath)) std::filesystem::remove_all(e.path());
  }
  static size_t FilesInDownload() {
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(base_->DownloadPath)) n += e.is_regular_file() ? 1 : 0;  // not the owner records' folder
    return n;
  }
  // Checks the success envelope and the file name, then reads the workbook back from the download
  // folder. Data holds just the file name, not a path.
  static workbook_check::SeenSheet Sheet(const Answer& a) {
    EXPECT_TRUE(a.json.IsMap()) << a.body;
    M env = a.json.IsMap() ? a.json.AsM() : M();
    EXPECT_FALSE(env.Get("IsError").Bool()) << a.body;
    std::string name = env.GetString("Data");
    EXPECT_EQ(name.rfind("Adoption Module ", 0), 0u) << name;
    // The local 14-digit stamp; " (2)" ... when an export of the same second took the name.
    std::string rest = name.substr(std::min(name.size(), std::string("Adoption Module ").size()));
    EXPECT_TRUE(rest.size() >= 19 && std::all_of(rest.begin(), rest.begin() + 14, ::isdigit) &&
                (rest.substr(14) == ".xlsx" || rest.substr(14, 2) == " ("))
        << name;
    auto sheets = workbook_check::ReadWorkbook(base_->DownloadPath + "/" + name);
    EXPECT_EQ(sheets.size(), 1u);
    return sheets.empty() ? workbook_check::SeenSheet{} : sheets[0];
  }
};

TEST_F(AdoptionWorkbook, EveryTrackedInitiativeOfAnyType) {
  REQUIRE_OPENPYXL();
  // This session has no full name, so the same account would get an empty list from getdata, while
  // the workbook still holds every tracked initiative.
  auto b = Login("adopt_owner");  // owning is enough, and the workbook applies no right scope
  auto s = Sheet(Call(b, "saveexcel", "ALL", ""));
  EXPECT_EQ(s.name, "Sheet1");
  EXPECT_EQ(s.At("A1"), "Adoption Module - ALL");
  EXPECT_EQ(s.At("A2"), "");
  const char* titles[] = {"Initiatives", "Problem Statement", "Project Description", "Geography",
                          "Go-Live Month", "RAG Brief", "UsefullResources"};
  // Column letters are counted from 'A': c = 0 gives A3 and c = 6 gives G3. Row 1 is the heading,
  // row 2 stays blank and row 3 holds the titles, so data begins in row 4.
  for (int c = 0; c < 7; ++c) EXPECT_EQ(s.At(std::string(1, char('A' + c)) + "3"), titles[c]);
  for (const char* cell : {"A1", "A3", "G3"}) {
    EXPECT_EQ(s.fonts.at(cell).name, "Calibri") << cell;
    EXPECT_EQ(s.fonts.at(cell).size, 11) << cell;
    EXPECT_TRUE(s.fonts.at(cell).bold) << cell;
  }
  std::vector<std::string> names;
  for (int r = 4; r <= static_cast<int>(s.rowSizes.size()); ++r) names.push_back(s.At("A" + std::to_string(r)));
  // Seven names fill rows 4 to 10 in name order, which fixes the cells read below: Beta in row 5,
  // Delta in 6 and Gamma in 9. Eta is included since the type is not filtered here; untracked Zeta
  // is still left out.
  EXPECT_EQ(names, (Names_{"Alpha", "Beta", "Delta", "Epsilon", "Eta", "Gamma", "Theta"}));
  EXPECT_FALSE(s.fonts.at("A4").bold);
  EXPECT_EQ(s.fonts.at("A4").name, "Calibri");
  // Alpha: its countries, March 2024, its texts.
  EXPECT_EQ(s.At("B4"), "Alpha problem");
  EXPECT_EQ(s.At("C4"), "Alpha description");
  EXPECT_EQ(s.At("D4"), "Kenya, Ghana");
  EXPECT_EQ(s.At("E4"), "Mar 2024");
  EXPECT_EQ(s.At("F4"), "Alpha brief");
  EXPECT_EQ(s.At("G4"), "Alpha resources");
  EXPECT_EQ(s.At("D5"), "Global");        // Beta is global
  EXPECT_EQ(s.At("D6"), "Europe, Asia");  // Delta has regions and no country value
  EXPECT_EQ(s.At("D9"), "");              // Gamma's country list is present but empty
}

TEST_F(AdoptionWorkbook, MilestoneRowsAndAnEmptyList) {
  REQUIRE_OPENPYXL();
  auto b = Login("adopt_all");
  auto s = Sheet(Call(b, "saveexcel", "COUNTRY", "Kenya"));
  EXPECT_EQ(s.At("A1"), "Adoption Module - COUNTRY");
  EXPECT_EQ(s.At("A4"), "Alpha");
  EXPECT_EQ(s.At("D4"), "Kenya");  // the one country of the milestone row
  // June comes from the latest Kenya milestone; the initiative's own finish date would have given
  // "Mar 2024".
  EXPECT_EQ(s.At("E4"), "Jun 2024");

  auto empty = Sheet(Call(b, "saveexcel", "ALL", "Nowhere"));
  // No match still makes a workbook, with the heading, the blank row and the titles.
  EXPECT_EQ(empty.rowSizes.size(), 3u);
  EXPECT_EQ(empty.At("A3"), "Initiatives");
  // One file for each of the two exports. Both can fall within the same second, so this also shows
  // that the second did not overwrite the first.
  EXPECT_EQ(FilesInDownload(), 2u);
}

TEST_F(AdoptionWorkbook, RefusalsAndFailuresWriteNoFile) {
  auto none = Login("adopt_none");
  Answer denied = Call(none, "saveexcel", "ALL", "");
  ASSERT_TRUE(denied.json.IsMap()) << denied.body;
  EXPECT_TRUE(denied.json.AsM().Get("IsError").Bool());
  // The same account gets an empty success from getdata; the export answers with an error instead.
  EXPECT_EQ(denied.json.AsM().GetString("Message"), "Access denied");

  auto b = Login("adopt_all");
  Answer bad = Call(b, "saveexcel", "", "");
  EXPECT_TRUE(bad.json.AsM().Get("IsError").Bool()) << bad.body;

  const std::string saved = base_->DownloadPath;
  // A regular file stands where the configured path needs a folder, so nothing can be created
  // beneath it.
  const std::string blocker = saved + "/not-a-folder";
  { std::FILE* f = std::fopen(blocker.c_str(), "w"); std::fclose(f); }
  base_->DownloadPath = blocker + "/reports";
  Answer failed = Call(b, "saveexcel", "ALL", "");
  // Restored before any assertion: a failing ASSERT leaves the test at once, and the changed path
  // would stay in the shared base_ for later tests.
  base_->DownloadPath = saved;
  ASSERT_TRUE(failed.json.IsMap()) << failed.body;
  EXPECT_TRUE(failed.json.AsM().Get("IsError").Bool()) << failed.body;
  EXPECT_NE(failed.json.AsM().GetString("Message"), "");
  EXPECT_EQ(FilesInDownload(), 1u);  // the blocker only
}

}  // namespace
}  // namespace duvev_adoption_test
