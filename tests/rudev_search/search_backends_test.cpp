// rud-ev's keyword search below the routes, on the embedded store and through the libmongoc backend on
// the wire front: the suggestions' and the result lists' finds with their literal, letter-case-blind
// Contains conditions, the scope conditions of a session country or region (an element of a milestone's
// country list), the type's alternative, the attachments' file names, and the hits they give.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/rud-ev/controllers/search/keyword_search.h"
#include "dalven/query.h"
#include "rudev_models/backends.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"

namespace rudev_search_backends_test {
namespace {

namespace search = rudev::controllers::search;
using rudev::Database;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

// The parts of a search hit that the tests compare; equality covers all four, so a wrong score or
// parent fails as clearly as a wrong text.
struct Hit {
  std::string Id, Keyword, ParentInfo;
  int Score = 0;
  bool operator==(const Hit&) const = default;
};
void PrintTo(const Hit& h, std::ostream* os) { *os << "{" << h.Id << ", " << h.Keyword << ", " << h.ParentInfo << ", " << h.Score << "}"; }

std::vector<Hit> HitsOf(const std::vector<appshared::KeywordStruct>& items) {
  std::vector<Hit> out;
  for (const auto& h : items) out.push_back({h.Id, h.Keyword, h.ParentInfo, h.Score});
  return out;
}
// A result list of the answer's Data, read as a page reads it (through its JSON form).
std::vector<Hit> HitsOf(const Value& list) {
  std::vector<appshared::KeywordStruct> items;
  EXPECT_FALSE(toolkit::Unjson(toolkit::Jsonify(list), &items)) << toolkit::Jsonify(list);
  return HitsOf(items);
}
// Keeps the order of the hits, so comparing the words also checks the ranking.
std::vector<std::string> Words(const std::vector<Hit>& hits) {
  std::vector<std::string> out;
  for (const Hit& h : hits) out.push_back(h.Keyword);
  return out;
}

// Builds a list of one milestone that holds all the countries: {"SG"} gives [{"Country": ["SG"]}].
// Countries spread over several milestones have to be written out by hand.
Value InCountries(const std::vector<std::string>& countries) {
  List list;
  for (const auto& c : countries) list.emplace_back(c);
  return Value(List{Value(M{{"Country", Value(list)}})});
}

// Runs each case once for every backend it is given, so an expectation here must hold for all of
// them. The helpers put the backend's name in their messages where a search or a read of the
// region can fail.
class SearchBackends : public rudev_test::BackendTest {
 protected:
  // Sets a new id on its own copy of the document and gives it back as hex, the form in which hits
  // carry it. The caller needs it to tell apart records that have the same text.
  std::string Store(const std::string& table, M doc) {
    toolkit::ObjectId id = toolkit::ObjectId::New();
    doc.Set("_id", Value(id));
    auto q = Conn(Database::Application)->NewQuery()->From(table)->Insert();
    EXPECT_FALSE(q->Exec(M{{"data", Value(doc)}})) << toolkit::Jsonify(Value(doc));
    q->Close();
    return id.Hex();
  }
  std::string Initiative(M doc) { return Store("Initiative", std::move(doc)); }
  std::string Task(M doc) { return Store("Task", std::move(doc)); }
  void Clear(const std::string& table) {
    // An empty filter matches every document, so the table is emptied and not dropped.
    auto [n, err] = C(Database::Application, table).DeleteMany(mongo::Document());
    ASSERT_FALSE(err) << err.Text();
  }
  // A searcher who sees initiatives, of the session's country or else region (read from "Region").
  search::SearchScope Scope(const std::string& country = "", const std::string& region = "", bool sees = true) {
    search::SearchScope scope;
    scope.SeesInitiatives = sees;
    List countries;
    // A country wins over a region, whose countries are then not even read. With neither, the
    // conditions are built from an empty country and an empty list.
    if (country.empty() && !region.empty()) {
      auto [read, err] = search::RegionCountries(Conn(Database::Application), region);
      EXPECT_FALSE(err) << GetParam().name << ": " << err.Text();
      countries = read;
    }
    scope.Conditions = search::ScopeConditions(country, countries);
    return scope;
  }
  std::vector<Hit> Suggest(const std::string& keyword, const search::SearchScope& scope) {
    auto [ranked, err] = search::SuggestKeywords(ctx_, keyword, scope);
    EXPECT_FALSE(err) << GetParam().name << ": " << err.Text();
    return HitsOf(ranked.Items);
  }
  std::vector<Hit> Suggest(const std::string& keyword) { return Suggest(keyword, Scope()); }
  // The default scope sees initiatives and has no conditions, so tests that aren't about rights or
  // countries can leave it out.
  M Results(const std::string& keyword, const std::string& escaped, const std::string& type = "",
            const search::SearchScope& scope = search::SearchScope{true, {}}) {
    auto [data, err] = search::SearchKeywordResults(ctx_, keyword, escaped, type, scope);
    EXPECT_FALSE(err) << GetParam().name << ": " << err.Text();
    return data;
  }
};
RUDEV_BOTH_BACKENDS(SearchBackends);

TEST_P(SearchBackends, SuggestionsComeInStoredCaseOnePerTextRankedAndCut) {
  Initiative(M{{"ProgramName", "Credit Cards"}, {"ProgramManager", "Cardoso, Ana"}});
  // The order is descending by text, not by score: "Credit Cards" comes before "Cardoso, Ana"
  // although it scores 5 against 8. The score is 8 where the text begins with the keyword and 5
  // where the keyword comes later. A suggestion has neither id nor parent.
  EXPECT_EQ(Suggest("CARD"), (std::vector<Hit>{{"", "Credit Cards", "", 5}, {"", "Cardoso, Ana", "", 8}}));
  Clear("Initiative");
  Initiative(M{{"ProgramName", "Loans One"}, {"ProgramManager", "Lee, Kim"}});
  Initiative(M{{"ProgramName", "Loans Two"}, {"ProgramManager", "Lee, Kim"}});
  Task(M{{"name", "Deposit drive"}, {"owner", "Loans One"}});
  // "Lee, Kim" manages two initiatives, and "Loans One" is both a program and a task's owner, yet
  // each text comes once. "Deposit drive" has no "l" and stays out.
  EXPECT_EQ(Words(Suggest("l")), (std::vector<std::string>{"Loans Two", "Loans One", "Lee, Kim"}));
  // Tries both sides of the limit: 50 texts all come back, and 51 come back as 49.
  for (int n : {50, 51}) {
    Clear("Initiative");
    Clear("Task");
    // Counting from 100 keeps every number at three digits, so the order by text is also the order
    // by number. The first hit is "Prog 149" for 50 programs and "Prog 150" for 51.
    for (int i = 0; i < n; ++i) Initiative(M{{"ProgramName", "Prog " + std::to_string(100 + i)}});
    const auto hits = Suggest("prog");
    ASSERT_EQ(hits.size(), n == 50 ? 50u : 49u) << n;
    EXPECT_EQ(hits.front().Keyword, "Prog " + std::to_string(100 + n - 1));
  }
}

TEST_P(SearchBackends, KeywordsMatchLiterallyAndTheEmptyOneMatchesEveryText) {
  Initiative(M{{"ProgramName", "Cards (retail)"}});
  Initiative(M{{"ProgramName", "Cards v2.0"}});
  Initiative(M{{"ProgramName", "Star* accounts"}});
  Initiative(M{{"ProgramName", "Plain accounts"}, {"ProgramManager", "Bo"}, {"AccountableExecutive", ""}});
  Task(M{{"name", "Dee"}, {"owner", "Ed"}});
  // Read as a pattern, "." would match every text that isn't empty and "^c" both names that begin
  // with "Cards"; taken literally they find one text and none. The empty keyword also brings the
  // empty AccountableExecutive, which sorts last.
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"(", {"Cards (retail)"}}, {".", {"Cards v2.0"}}, {"*", {"Star* accounts"}}, {"[", {}}, {"^c", {}},
      {"", {"Star* accounts", "Plain accounts", "Ed", "Dee", "Cards v2.0", "Cards (retail)", "Bo", ""}}};
  for (const auto& [keyword, words] : cases) EXPECT_EQ(Words(Suggest(keyword)), words) << "'" << keyword << "'";
  // The empty keyword counts as found at the start of each text, so all of them get the higher
  // score.
  for (const Hit& h : Suggest("")) EXPECT_EQ(h.Score, 8) << h.Keyword;
}

TEST_P(SearchBackends, TheScopeNarrowsInitiativesOnlyAndNoRightsLeaveTasks) {
  Store("Region", M{{"Major_Region", "ASEAN"}, {"Country", "SG"}});
  Store("Region", M{{"Major_Region", "ASEAN"}, {"Country", "MY"}});
  Initiative(M{{"ProgramName", "Zone SG"}, {"Milestones", InCountries({"SG"})}});
  // "MY" stands only in the second milestone, so a match in any milestone has to be enough.
  Initiative(M{{"ProgramName", "Zone MY"}, {"Milestones", Value(List{Value(M{{"Country", Value(List{Value("IN")})}}),
                                                                    Value(M{{"Country", Value(List{Value("MY")})}})})}});
  Initiative(M{{"ProgramName", "Zone HK"}, {"Milestones", InCountries({"HK"})}});
  // The task has a country outside ASEAN and is still found below, which shows that the scope
  // conditions don't reach tasks.
  Task(M{{"name", "Zone task"}, {"Country", "HK"}});
  EXPECT_EQ(Words(Suggest("zone", Scope("", "ASEAN"))), (std::vector<std::string>{"Zone task", "Zone SG", "Zone MY"}));
  // With both given, the country alone decides: the HK initiative is found and the two of the
  // region are not.
  EXPECT_EQ(Words(Suggest("zone", Scope("HK", "ASEAN"))), (std::vector<std::string>{"Zone task", "Zone HK"}));
  // A region without stored countries gives no condition at all, so every initiative is found
  // rather than none.
  EXPECT_EQ(Words(Suggest("zone", Scope("", "Nowhere"))),
            (std::vector<std::string>{"Zone task", "Zone SG", "Zone MY", "Zone HK"}));
  EXPECT_EQ(Words(Suggest("zone", Scope("", "", false))), (std::vector<std::string>{"Zone task"}));
  M region = Results("zone", "zone", "", Scope("", "ASEAN"));
  EXPECT_EQ(Words(HitsOf(region.Get("ProjectName"))), (std::vector<std::string>{"Zone SG", "Zone MY"}));
  EXPECT_EQ(Words(HitsOf(region.Get("TaskName"))), (std::vector<std::string>{"Zone task"}));
  // A searcher without the right to initiatives still gets the task lists, and the initiative
  // lists are there to read but empty.
  M none = Results("zone", "zone", "", Scope("", "", false));
  EXPECT_TRUE(HitsOf(none.Get("ProjectName")).empty());
  EXPECT_EQ(Words(HitsOf(none.Get("TaskName"))), (std::vector<std::string>{"Zone task"}));
}

TEST_P(SearchBackends, ResultsOfTheTypeTheAttachmentsAndOneHitPerRecord) {
  const std::string cards = Initiative(M{{"ProgramName", "Cards"}, {"InitiativeType", "KeyEnablers"},
                                         {"ProblemStatement", "Slow onboarding of merchants"}});
  // The text matches but the type doesn't, so the initiative stays out.
  EXPECT_TRUE(HitsOf(Results("onboarding", "onboarding", "SupportingEnablers").Get("ProblemStatement")).empty());
  // Three spellings meet here: the keyword, its escaped form and the stored word. The hit has the
  // stored spelling, begins at the keyword ("Slow" is cut off) and names the program as its
  // parent. It scores 5 because the word isn't at the start of the stored text.
  EXPECT_EQ(HitsOf(Results("ONBOARDING", "Onboarding", "KeyEnablers").Get("ProblemStatement")),
            (std::vector<Hit>{{cards, "onboarding of merchants", "Cards", 5}}));
  Clear("Initiative");
  const std::string a = Initiative(M{{"ProgramName", "Deposits"}, {"ProgramManager", "Ng, Wei"},
                                     {"Attachments", Value(List{Value(M{{"filename", "wei-plan.xlsx"}}),
                                                                Value(M{{"filename", "wei-budget.xlsx"}})})}});
  const std::string b = Initiative(M{{"ProgramName", "Savings"}, {"ProgramManager", "Ng, Wei"}});
  const std::string t = Task(M{{"name", "Wei's review"}, {"owner", "Ng, Wei"}, {"description", "Read the wei plan"}});
  M d = Results("wei", "wei");
  EXPECT_EQ(d.GetString("Keyword"), "wei");
  // Both file names match, but a record gives one hit per list, so only "wei-budget.xlsx" is
  // expected.
  EXPECT_EQ(HitsOf(d.Get("Filenames")), (std::vector<Hit>{{a, "wei-budget.xlsx", "Deposits", 8}}));
  // The same manager on two initiatives gives two hits here, where suggestions would merge them
  // into one. Their texts are equal, so the order between them is left open and only the ids and
  // parents are checked.
  auto managers = HitsOf(d.Get("ProjectManager"));
  ASSERT_EQ(managers.size(), 2u);
  EXPECT_NE(managers[0].Id, managers[1].Id);
  EXPECT_NE(managers[0].ParentInfo, managers[1].ParentInfo);
  for (const Hit& h : managers) EXPECT_TRUE(h.Id == a || h.Id == b) << h.Id;
  // The parent of a task's hit is the task's own name. The owner comes back whole, while the
  // description is cut to begin at the keyword.
  EXPECT_EQ(HitsOf(d.Get("TaskOwner")), (std::vector<Hit>{{t, "Ng, Wei", "Wei's review", 5}}));
  EXPECT_EQ(HitsOf(d.Get("TaskDesc")), (std::vector<Hit>{{t, "wei plan", "Wei's review", 5}}));
  // An empty keyword lists every initiative in the first six lists.
  M all = Results("", "");
  for (const char* list : {"ProjectName", "ProjectManager"}) EXPECT_EQ(HitsOf(all.Get(list)).size(), 2u) << list;
}

// Without a type, a keyword that stands in one field only finds the initiative in that field's list: the
// long texts and the file names are no mere repeats of name hits.
TEST_P(SearchBackends, WithoutATypeAKeywordInAnyOfTheSevenFieldsFindsTheInitiative) {
  const std::string id = Initiative(
      M{{"ProgramName", "Branch renewal"}, {"ProgramManager", "Okafor, Ada"}, {"AccountableExecutive", "Lindqvist, Bo"},
        {"TechnologyLead", "Haddad, Rami"}, {"ProblemStatement", "Opening an account takes 9 days"},
        {"ProgramDescription", "Mobile onboarding with payroll linking"},
        {"Attachments", Value(List{Value(M{{"filename", "cutover-runbook.pdf"}})})}});
  // A second initiative that matches none of the keywords; it would turn up in a list if a search
  // let through more than it should.
  Initiative(M{{"ProgramName", "Cards"}, {"ProgramManager", "Ng, Wei"}});
  // The keyword, the one list that should find it, and the text expected there. Names and file
  // names come back whole; the two long texts begin at the keyword, so "payroll" gives "payroll
  // linking" and "MOBILE", which stands first, gives the full description.
  struct Case {
    std::string keyword, list, hit;
  };
  for (const Case& c : std::vector<Case>{{"renewal", "ProjectName", "Branch renewal"},
                                         {"okafor", "ProjectManager", "Okafor, Ada"},
                                         {"lindqvist", "AccountExecutive", "Lindqvist, Bo"},
                                         {"haddad", "TechnologyLead", "Haddad, Rami"},
                                         {"takes 9 days", "ProblemStatement", "takes 9 days"},
                                         {"payroll", "ProjectDescription", "payroll linking"},
                                         {"MOBILE", "ProjectDescription", "Mobile onboarding with payroll linking"},
                                         {"runbook", "Filenames", "cutover-runbook.pdf"}}) {
    M d = Results(c.keyword, c.keyword);
    // A hit in the list of program names is itself the program's name, so its parent is left
    // empty.
    const std::string parent = c.list == "ProjectName" ? "" : "Branch renewal";
    for (const char* list : {"ProjectName", "ProjectManager", "AccountExecutive", "TechnologyLead", "ProblemStatement",
                             "ProjectDescription", "Filenames"}) {
      const std::vector<Hit> hits = HitsOf(d.Get(list));
      if (c.list == list) {
        ASSERT_EQ(hits.size(), 1u) << c.keyword << " in " << list;
        EXPECT_EQ(hits[0].Id, id) << c.keyword;
        EXPECT_EQ(hits[0].Keyword, c.hit) << c.keyword;
        EXPECT_EQ(hits[0].ParentInfo, parent) << c.keyword;
      } else {
        // A match in one field must not put the initiative in the six other lists.
        EXPECT_TRUE(hits.empty()) << c.keyword << " in " << list;
      }
    }
  }
  // The lists keep their ranking: descending by the hit's text.
  Initiative(M{{"ProgramName", "Savings"}, {"ProgramDescription", "Payroll cards for employers"}});
  // The cut text is what gets ranked. By the full descriptions "Payroll cards for employers" would
  // come before "Mobile onboarding with payroll linking"; by the cut ones "payroll linking" goes
  // first.
  EXPECT_EQ(Words(HitsOf(Results("payroll", "payroll").Get("ProjectDescription"))),
            (std::vector<std::string>{"payroll linking", "Payroll cards for employers"}));
}

TEST_P(SearchBackends, SnippetsOfStoredTextsWithLettersOfOtherLengths) {
  // Long enough to be cut at both ends: the snippet begins at "lending" and stops after a whole
  // word, leaving out "for small businesses".
  const std::string upgrade = "Upgrade of the retail lending workflow with automated credit scoring for small businesses";
  Initiative(M{{"ProgramName", "P"}, {"InitiativeType", "x"}, {"ProblemStatement", upgrade}});
  EXPECT_EQ(Words(HitsOf(Results("lending", "lending", "x").Get("ProblemStatement"))),
            (std::vector<std::string>{"lending workflow with automated credit scoring"}));
  // The lower-case forms of these letters take a different number of bytes, so a place found in
  // lowered text doesn't fit the stored text. The snippet has to begin with the whole letter
  // before "card", not inside its bytes. The letter is kept as a separate string because the "c"
  // of "card" would otherwise be read as part of the hex escape.
  for (const std::string& letter : {std::string("\xC4\xB0"), std::string("\xE1\xBA\x9E")}) {  // İ, ẞ
    Clear("Initiative");
    Initiative(M{{"ProgramName", "P"}, {"InitiativeType", "x"},
                 {"ProblemStatement", letter + letter + " stanbul " + letter + "card branch"}});
    EXPECT_EQ(Words(HitsOf(Results("card", "card", "x").Get("ProblemStatement"))),
              (std::vector<std::string>{letter + "card branch"}));
  }
  // A keyword of two-byte letters found letter-case-blind by the store.
  Clear("Initiative");
  // The suggestion is the whole stored name with its accents unchanged, although the keyword is
  // only its first letters in lower case.
  Initiative(M{{"ProgramName", "\xC3\x89tude \xC3\xA9t\xC3\xA9"}});  // Étude été
  EXPECT_EQ(Words(Suggest("\xC3\xA9t")), (std::vector<std::string>{"\xC3\x89tude \xC3\xA9t\xC3\xA9"}));
}

}  // namespace
}  // namespace rudev_search_backends_test
