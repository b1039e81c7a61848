// rud-ev's keyword search over HTTP: the suggestions (ranking in stored case, one per text, the cut of
// more than 50 to 49, the empty keyword, literal keywords, the session's country and region, the rights)
// and the result lists (the keyword alternatives and the type, one hit per record and list, snippets);
// and the two reads a hit opens, the stored initiative by its document id and the stored task.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "rudev_dashboard/dashboard_seed.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"

namespace rudev_search_test {
namespace {

using rudev_dashboard_test::Answer;
using rudev_dashboard_test::Browser;
using rudev_dashboard_test::Texts;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

// Search requests are checked as round trips: rows go straight into the store, a login opens a
// session, a JSON body is posted, and the answer is reduced to Hit values that compare in one
// EXPECT_EQ. Initiative and Task return the hex id they stored, which the tests look for in hits
// and send to the routes that open a record. Call demands status 200 even for a refusal, so a
// refusal shows in IsError and Message. The session shapes the answer as much as the rows do, so a
// test that changes region or country keeps one Browser throughout. OpenTest builds on the same
// helpers and adds accounts with other rights.
constexpr const char* kAutoComplete = "/rud-ev/search/autocomplete";
constexpr const char* kGetResult = "/rud-ev/search/getresult";

// One entry of a suggestion or result list. Suggestions leave Id and ParentInfo empty; in a result
// list Id is the record's hex id and ParentInfo the initiative's ProgramName. In the expected
// values Score is 8 where the text starts with the keyword and 5 where the keyword comes later.
struct Hit {
  std::string Id, Keyword, ParentInfo;
  int64_t Score = 0;
  // The defaulted comparison covers all four fields, so comparing two vectors of hits checks
  // order, ids and scores together.
  bool operator==(const Hit&) const = default;
};

std::vector<Hit> Hits(const Value& list) {
  std::vector<Hit> out;
  // A missing list and an empty one both come out as no hits, so a test that expects emptiness
  // does not tell the two apart.
  if (!list.IsList()) return out;
  for (const Value& v : list.Items()) {
    const M h = v.AsM();
    out.push_back({h.GetString("Id"), h.GetString("Keyword"), h.GetString("ParentInfo"), h.Get("Score").Int()});
  }
  return out;
}

// Keeps order and duplicates, so a comparison of the words also checks the ranking and that no
// text comes twice.
std::vector<std::string> Words(const std::vector<Hit>& hits) {
  std::vector<std::string> out;
  for (const Hit& h : hits) out.push_back(h.Keyword);
  return out;
}

// One milestone listing the countries.
Value InCountries(const std::vector<std::string>& countries) { return Value(List{Value(M{{"Country", Texts(countries)}})}); }

class SearchTest : public rudev_dashboard_test::DashboardTest {
 protected:
  // Stores an initiative; its hex id.
  static std::string Initiative(M doc) {
    // The id is made here rather than by the store, so the test knows it without reading the row
    // back. The document is taken by value, so setting _id leaves the caller's map alone.
    toolkit::ObjectId id = toolkit::ObjectId::New();
    doc.Set("_id", Value(id));
    Insert("Initiative", doc);
    return id.Hex();
  }
  static std::string Task(M doc) {
    toolkit::ObjectId id = toolkit::ObjectId::New();
    doc.Set("_id", Value(id));
    Insert("Task", doc);
    return id.Hex();
  }
  // Posts and checks only the HTTP status; IsError is left to the caller, because some tests
  // expect a refusal. A body that is no JSON map gives an empty M instead of failing on the
  // conversion.
  static M Call(Browser& b, const char* route, const std::string& body) {
    Answer a = rudev_dashboard_test::Numeric(Post(b, route, body));
    EXPECT_EQ(a.status, 200) << a.body;
    return a.json.IsMap() ? a.json.AsM() : M();
  }
  // Takes an open Browser so that a region or country set in its session still holds for the
  // request. Any refusal fails the test here, so tests of refusals use Call directly.
  static std::vector<Hit> Suggest(Browser& b, const std::string& keyword) {
    M r = Call(b, kAutoComplete, toolkit::Jsonify(Value(M{{"Keyword", Value(keyword)}, {"InitiativeType", Value("")}})));
    EXPECT_FALSE(r.Get("IsError").Bool()) << toolkit::Jsonify(Value(r));
    return Hits(r.Get("Data"));
  }
  // Logs in afresh for each call, so nothing set in an earlier session carries over and the
  // account's rights alone shape the answer.
  static std::vector<Hit> Suggest(const std::string& login, const std::string& keyword) {
    Browser b = Login(login);
    return Suggest(b, keyword);
  }
  // The request carries the keyword twice, plain and as KeywordEscaped; the tests here pass the
  // same text for both. An empty type asks for initiatives of every type. Data comes back as a map
  // from list name to hits, or as an empty M when the answer holds no map.
  static M Results(const std::string& keyword, const std::string& escaped, const std::string& type = "",
                   const std::string& login = "dglobal") {
    Browser b = Login(login);
    M r = Call(b, kGetResult,
               toolkit::Jsonify(Value(M{{"Keyword", Value(keyword)}, {"KeywordEscaped", Value(escaped)},
                                       {"InitiativeType", Value(type)}})));
    EXPECT_FALSE(r.Get("IsError").Bool()) << toolkit::Jsonify(Value(r));
    return r.Get("Data").IsMap() ? r.Get("Data").AsM() : M();
  }
};

TEST_F(SearchTest, SuggestsInStoredCaseRankedByTextDescending) {
  Initiative(M{{"ProgramName", "Credit Cards"}, {"ProgramManager", "Cardoso, Ana"}});
  // The score does not rank: "Credit Cards" with 5 stands before "Cardoso, Ana" with 8, because
  // "Cr" sorts above "Ca" in descending text order.
  EXPECT_EQ(Suggest("dglobal", "CARD"),
            (std::vector<Hit>{{"", "Credit Cards", "", 5}, {"", "Cardoso, Ana", "", 8}}));
  Clear("Initiative");
  Initiative(M{{"ProgramName", "Alpha"}, {"ProgramManager", "beta"}, {"TechnologyLead", "Gamma"}});
  Initiative(M{{"ProgramName", "Ann"}, {"AccountableExecutive", "Anna"}});
  // The order goes by bytes, not by alphabet: lower-case "beta" (0x62) comes before "Gamma"
  // (0x47). "Anna" precedes "Ann" because the longer text is the greater one when the shorter is
  // its beginning.
  EXPECT_EQ(Words(Suggest("dglobal", "a")), (std::vector<std::string>{"beta", "Gamma", "Anna", "Ann", "Alpha"}));
}

// "Lee, Kim" manages two initiatives, and "Loans One" is both a program name and a task's owner,
// yet each is suggested once. The task's own name has no "l" and stays out.
TEST_F(SearchTest, OneSuggestionPerTextWhateverCarriesIt) {
  Initiative(M{{"ProgramName", "Loans One"}, {"ProgramManager", "Lee, Kim"}});
  Initiative(M{{"ProgramName", "Loans Two"}, {"ProgramManager", "Lee, Kim"}});
  Task(M{{"name", "Deposit drive"}, {"owner", "Loans One"}});
  EXPECT_EQ(Words(Suggest("dglobal", "l")),
            (std::vector<std::string>{"Loans Two", "Loans One", "Lee, Kim"}));
}

TEST_F(SearchTest, MoreThanFiftySuggestionsAnswerTheFirstFortyNine) {
  // Both sides of the limit are tried: 50 matches come back whole, while 51 come back as 49, not
  // 50.
  for (int n : {50, 51}) {
    Clear("Initiative");
    // Numbering from 100 keeps three digits in each name, so text order equals number order. With
    // 51 rows the names run from "Prog 100" to "Prog 150", and the list must begin with "Prog
    // 150".
    for (int i = 0; i < n; ++i) Initiative(M{{"ProgramName", "Prog " + std::to_string(100 + i)}});
    const auto hits = Suggest("dglobal", "prog");
    ASSERT_EQ(hits.size(), n == 50 ? 50u : 49u) << n;
    EXPECT_EQ(hits.front().Keyword, "Prog " + std::to_string(100 + n - 1));
  }
}

TEST_F(SearchTest, EmptyKeywordSuggestsEveryTextTheEmptyOneIncluded) {
  Initiative(M{{"ProgramName", "Alpha"}, {"ProgramManager", "Bo"}, {"AccountableExecutive", ""}, {"TechnologyLead", "Cy"}});
  Task(M{{"name", "Dee"}, {"owner", "Ed"}});
  const auto hits = Suggest("dglobal", "");
  // The stored empty AccountableExecutive counts as a text of its own and sorts last. Every text
  // begins with the empty keyword, hence the score of 8 throughout.
  EXPECT_EQ(Words(hits), (std::vector<std::string>{"Ed", "Dee", "Cy", "Bo", "Alpha", ""}));
  for (const Hit& h : hits) EXPECT_EQ(h.Score, 8) << h.Keyword;
}

// Read as regular expressions, "." would match all four names, and "(" or "*" alone would not be
// valid patterns. Each must find only the name that holds the character itself.
TEST_F(SearchTest, KeywordCharactersMatchLiterally) {
  Initiative(M{{"ProgramName", "Cards (retail)"}});
  Initiative(M{{"ProgramName", "Cards v2.0"}});
  Initiative(M{{"ProgramName", "Star* accounts"}});
  Initiative(M{{"ProgramName", "Plain accounts"}});
  EXPECT_EQ(Words(Suggest("dglobal", "(")), (std::vector<std::string>{"Cards (retail)"}));
  EXPECT_EQ(Words(Suggest("dglobal", ".")), (std::vector<std::string>{"Cards v2.0"}));
  EXPECT_EQ(Words(Suggest("dglobal", "*")), (std::vector<std::string>{"Star* accounts"}));
}

TEST_F(SearchTest, SessionCountryWinsOverRegionAndRegionMeansAnyOfItsCountries) {
  Insert("Region", M{{"Major_Region", "ASEAN"}, {"Country", "SG"}});
  Insert("Region", M{{"Major_Region", "ASEAN"}, {"Country", "MY"}});
  Initiative(M{{"ProgramName", "Zone SG"}, {"Milestones", InCountries({"SG"})}});
  Initiative(M{{"ProgramName", "Zone MY"}, {"Milestones", InCountries({"MY"})}});
  Initiative(M{{"ProgramName", "Zone HK"}, {"Milestones", InCountries({"HK"})}});
  // The task is in HK, outside the region's SG and MY, and still appears in both expected lists:
  // the session's country and region narrow initiatives, not tasks.
  Task(M{{"name", "Zone task"}, {"Country", "HK"}});
  Browser b = Login("dglobal");
  SetSession(b, "region", "ASEAN");
  EXPECT_EQ(Words(Suggest(b, "zone")), (std::vector<std::string>{"Zone task", "Zone SG", "Zone MY"}));
  // The region stays set in the same session. If both filters applied, HK would lie outside ASEAN
  // and no initiative would remain, so finding "Zone HK" proves that the country replaces the
  // region.
  SetSession(b, "country", "HK");
  EXPECT_EQ(Words(Suggest(b, "zone")), (std::vector<std::string>{"Zone task", "Zone HK"}));
}

// The same rows are searched by two accounts. The result lists are checked as well as the
// suggestions, so initiative texts must not reach "dnone" through either route, in short fields or
// long ones.
TEST_F(SearchTest, WithoutReadOrOwnedOnlyTasksAreSuggestedAndListed) {
  Initiative(M{{"ProgramName", "Secret branch"}, {"ProblemStatement", "branch things"}});
  Task(M{{"name", "Branch task"}});
  EXPECT_EQ(Words(Suggest("dnone", "branch")), (std::vector<std::string>{"Branch task"}));
  EXPECT_EQ(Words(Suggest("dglobal", "branch")), (std::vector<std::string>{"Secret branch", "Branch task"}));
  M d = Results("branch", "branch", "", "dnone");
  EXPECT_TRUE(Hits(d.Get("ProjectName")).empty());
  EXPECT_TRUE(Hits(d.Get("ProblemStatement")).empty());
  EXPECT_EQ(Words(Hits(d.Get("TaskName"))), (std::vector<std::string>{"Branch task"}));
}

TEST_F(SearchTest, AnEmptyBodyAnswersTheDecodingFailure) {
  Browser b = Login("dglobal");
  for (const char* route : {kAutoComplete, kGetResult}) {
    // An empty string is not valid JSON. The failure must still arrive as a normal answer with
    // status 200, IsError set and a message, which Call and the two checks below cover.
    M r = Call(b, route, "");
    EXPECT_TRUE(r.Get("IsError").Bool()) << route;
    EXPECT_FALSE(r.GetString("Message").empty()) << route;
  }
}

TEST_F(SearchTest, WithoutASessionNothingIsSearched) {
  Browser b;
  // Posts directly instead of through Call, since the status of an answer without a session is not
  // part of this check; only the absence of hits is.
  Answer a = Post(b, kAutoComplete, R"({"Keyword":"a"})");
  EXPECT_EQ(a.body.find("Keyword"), std::string::npos) << a.body;
}

TEST_F(SearchTest, ASessionWithoutARudevRoleSearchesNothing) {
  AddRole("XX_OTHER", {"web-cb"}, false);
  AddAccount("outsider", {"XX_OTHER"});
  // The task matches the keyword, and tasks need no initiative rights, so the refusal can come
  // only from the role belonging to another application.
  Task(M{{"name", "Visible task"}});
  Browser b = Login("outsider");
  for (const char* route : {kAutoComplete, kGetResult}) {
    M r = Call(b, route, R"({"Keyword":"visible","KeywordEscaped":"visible","InitiativeType":""})");
    EXPECT_TRUE(r.Get("IsError").Bool()) << route;
    EXPECT_EQ(r.GetString("Message"), "Access denied") << route;
  }
}

TEST_F(SearchTest, TheResultListsWriteTheRequestLineAndTheSuggestionsDoNot) {
  // Remembers where the log ends, so lines written by earlier tests are not counted.
  const size_t before = ServerLogText().size();
  Suggest("dglobal", "line");
  Results("line", "line");
  Browser anonymous;
  Post(anonymous, kGetResult, R"({"Keyword":"line"})");
  const std::string log = ServerLogText().substr(before);
  EXPECT_EQ(log.find("/rud-ev/search/autocomplete "), std::string::npos) << log;
  const size_t first = log.find("/rud-ev/search/getresult 127.0.0.1:");
  ASSERT_NE(first, std::string::npos) << log;
  // Starting one past the first find forces a second line to exist: one from the signed-in search,
  // one from the anonymous request.
  EXPECT_NE(log.find("/rud-ev/search/getresult 127.0.0.1:", first + 1), std::string::npos)
      << "the refused request keeps its line too: " << log;
}

TEST_F(SearchTest, ALongTextFindsTheInitiativeWithoutATypeAndTheTypeNarrows) {
  const std::string id = Initiative(M{{"ProgramName", "Cards"}, {"InitiativeType", "KeyEnablers"},
                                      {"ProblemStatement", "Slow onboarding of merchants"}});
  // The match lies inside "Slow onboarding of merchants", so the score is 5 and the snippet drops
  // "Slow". ParentInfo names the program the statement belongs to.
  EXPECT_EQ(Hits(Results("onboarding", "onboarding").Get("ProblemStatement")),
            (std::vector<Hit>{{id, "onboarding of merchants", "Cards", 5}}));
  EXPECT_TRUE(Hits(Results("onboarding", "onboarding", "SupportingEnablers").Get("ProblemStatement")).empty());
  M d = Results("onboarding", "onboarding", "KeyEnablers");
  EXPECT_EQ(Hits(d.Get("ProblemStatement")), (std::vector<Hit>{{id, "onboarding of merchants", "Cards", 5}}));
  EXPECT_EQ(d.GetString("Keyword"), "onboarding");
}

TEST_F(SearchTest, OneHitPerRecordAndList) {
  const std::string a = Initiative(M{{"ProgramName", "Deposits"}, {"ProgramManager", "Ng, Wei"},
                                     {"Attachments", Value(List{Value(M{{"filename", "wei-plan.xlsx"}}),
                                                                Value(M{{"filename", "wei-budget.xlsx"}})})}});
  const std::string b = Initiative(M{{"ProgramName", "Savings"}, {"ProgramManager", "Ng, Wei"}});
  M d = Results("wei", "wei");
  // Two attachments of one initiative match, but the Filenames list may hold that record only
  // once; "wei-budget.xlsx" is the name kept.
  EXPECT_EQ(Hits(d.Get("Filenames")), (std::vector<Hit>{{a, "wei-budget.xlsx", "Deposits", 8}}));
  auto managers = Hits(d.Get("ProjectManager"));
  // Unlike suggestions, result lists do not merge equal texts: "Ng, Wei" appears once for each of
  // the two initiatives. Their order is not fixed here, so the ids and parents are only required
  // to differ and to be known.
  ASSERT_EQ(managers.size(), 2u);
  EXPECT_NE(managers[0].Id, managers[1].Id);
  EXPECT_NE(managers[0].ParentInfo, managers[1].ParentInfo);
  for (const Hit& h : managers) EXPECT_TRUE(h.Id == a || h.Id == b) << h.Id;
}

TEST_F(SearchTest, EmptyKeywordListsEveryInitiativeInScope) {
  Initiative(M{{"ProgramName", "One"}, {"ProgramManager", "P"}, {"AccountableExecutive", "E"}, {"TechnologyLead", "T"},
               {"ProblemStatement", "S"}, {"ProgramDescription", "D"}});
  Initiative(M{{"ProgramName", "Two"}, {"ProgramManager", "Q"}, {"AccountableExecutive", "F"}, {"TechnologyLead", "U"},
               {"ProblemStatement", "R"}, {"ProgramDescription", "C"}});
  M d = Results("", "");
  for (const char* list :
       {"ProjectName", "ProjectManager", "AccountExecutive", "TechnologyLead", "ProblemStatement", "ProjectDescription"})
    EXPECT_EQ(Hits(d.Get(list)).size(), 2u) << list;
}

// A snippet starts at the word holding the keyword and takes at most 49 bytes; when text is left
// over, it ends before the last blank inside the cut. "Mobile ... in Asi" is exactly 49 bytes and
// stays whole, while "... in Asia" has 50, so the cut falls inside the last word and the snippet
// ends at "in". Sixty x's offer no blank and are cut hard at 49.
TEST_F(SearchTest, SnippetsStartAtTheWordAndEndBeforeABlank) {
  struct Case {
    std::string text, keyword, snippet;
  };
  const std::string upgrade = "Upgrade of the retail lending workflow with automated credit scoring for small businesses";
  const std::vector<Case> cases = {
      {"Branch network expansion", "network", "network expansion"},
      {upgrade, "credit", "credit scoring for small businesses"},
      {upgrade, "lending", "lending workflow with automated credit scoring"},
      {upgrade, "upgrade", "Upgrade of the retail lending workflow with"},
      {"Mobile onboarding for new retail customers in Asia", "mobile", "Mobile onboarding for new retail customers in"},
      {"Mobile onboarding for new retail customers in Asi", "mobile", "Mobile onboarding for new retail customers in Asi"},
      {"Replace the ATM fleet", "atm", "ATM fleet"},
      {std::string(60, 'x'), "xx", std::string(49, 'x')},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    // Each case needs the table to itself, since the expected list holds exactly one snippet and
    // an earlier text could match the next keyword.
    Clear("Initiative");
    Initiative(M{{"ProgramName", "P"}, {"InitiativeType", "x"}, {"ProblemStatement", c.text}});
    EXPECT_EQ(Words(Hits(Results(c.keyword, c.keyword, "x").Get("ProblemStatement"))),
              (std::vector<std::string>{c.snippet}))
        << c.text << " / " << c.keyword;
  }
  // A word of two-byte letters: the 49-byte cut backs off to a character boundary (48 bytes).
  Clear("Initiative");
  std::string word;
  // Thirty letters make 60 bytes without a blank. Byte 49 would be the first half of the 25th
  // letter, so 24 whole letters remain.
  for (int i = 0; i < 30; ++i) word += "\xC3\xA9";  // é
  Initiative(M{{"ProgramName", "P"}, {"InitiativeType", "x"}, {"ProblemStatement", word}});
  EXPECT_EQ(Words(Hits(Results("\xC3\xA9", "\xC3\xA9", "x").Get("ProblemStatement"))),
            (std::vector<std::string>{word.substr(0, 48)}));
}

// Lower-casing changes the byte length of these letters, so a position found in lowered text is
// wrong in the stored one. With the three-byte ẞ, whose lower case ß takes two, "card" stands at
// byte 18 as stored but at byte 15 once lowered.
TEST_F(SearchTest, CaseMappingThatChangesLengthsStillCutsOnCharacterBoundaries) {
  for (const std::string& letter : {std::string("\xC4\xB0"), std::string("\xE1\xBA\x9E")}) {  // İ, ẞ
    Clear("Initiative");
    const std::string text = letter + letter + " stanbul " + letter + "card branch";
    Initiative(M{{"ProgramName", "P"}, {"InitiativeType", "x"}, {"ProblemStatement", text}});
    const auto hits = Hits(Results("card", "card", "x").Get("ProblemStatement"));
    ASSERT_EQ(hits.size(), 1u) << text;
    const std::string& s = hits[0].Keyword;
    ASSERT_FALSE(s.empty());
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so a snippet that starts with one was
    // cut in the middle of a letter.
    EXPECT_NE(static_cast<unsigned char>(s[0]) & 0xC0, 0x80) << s;
    // The keyword sits inside a word, so the snippet goes back to the letter before "card", where
    // that word starts.
    EXPECT_EQ(s, letter + "card branch");
  }
}

// ---- what a hit opens: the stored record ----

constexpr const char* kOpenInitiative = "/rud-ev/initiative/getbyrecordid";
constexpr const char* kOpenTask = "/rud-ev/task/getbyid";

class OpenTest : public SearchTest {
 protected:
  static void SetUpTestSuite() {
    SearchTest::SetUpTestSuite();
    // Googletest runs the suite's set-up again when tests are repeated in one process; the flag
    // keeps the roles and accounts from being added twice.
    static bool once = false;
    if (once) return;
    once = true;
    // Owned without Read, and a role of another application only.
    AddRole("RB_SOWNED", {"rud-ev"}, false);
    AddAccount("sowned", {"RB_SOWNED"});
    AddRights("RB_SOWNED", "RBINITIATIVE", "", M{{"owned", true}}, M(), M());
    AddRole("XX_SOTHER", {"web-cb"}, false);
    // This role has both rights on initiatives, so when "soutsider" is denied, the reason is the
    // role's application and not a missing right.
    AddRights("XX_SOTHER", "RBINITIATIVE", "", M{{"read", true}, {"owned", true}}, M(), M());
    AddAccount("soutsider", {"XX_SOTHER"});
  }
  static M Open(const std::string& login, const char* route, const std::string& id) {
    Browser b = Login(login);
    return Call(b, route, toolkit::Jsonify(Value(M{{"Id", Value(id)}})));
  }
};

TEST_F(OpenTest, AnInitiativeHitOpensItsStoredDocumentWithTheDetailKeys) {
  const List files{Value(M{{"filename", "plan.xlsx"}, {"description", "The plan"}})};
  // Both initiatives share InitiativeID "77" and the name "Vault"; only the document id tells them
  // apart, and opening each must give its own description.
  const std::string first = Initiative(M{{"InitiativeID", "77"}, {"ProgramName", "Vault"}, {"ProgramDescription", "first row"},
                                         {"StartDate", "2026-01-05"}, {"Country", Texts({"SG"})},
                                         {"ProblemStatement", "A long statement the snippet cuts short"},
                                         {"Attachments", Value(files)}});
  const std::string second = Initiative(M{{"InitiativeID", "77"}, {"ProgramName", "Vault"}, {"ProgramDescription", "second row"}});
  for (const auto& [id, description] : {std::pair{first, "first row"}, std::pair{second, "second row"}}) {
    M r = Open("dglobal", kOpenInitiative, id);
    ASSERT_FALSE(r.Get("IsError").Bool()) << toolkit::Jsonify(Value(r));
    const M d = r.Get("Data").AsM();
    EXPECT_EQ(d.GetString("ProgramDescription"), description);
    EXPECT_EQ(d.GetString("InitiativeID"), "77");
    EXPECT_EQ(d.Find("Country"), nullptr) << "not one of the detail keys";
  }
  const M d = Open("dglobal", kOpenInitiative, first).Get("Data").AsM();
  EXPECT_EQ(d.GetString("ProblemStatement"), "A long statement the snippet cuts short");
  EXPECT_EQ(d.GetString("StartDate"), "2026-01-05");
  EXPECT_EQ(toolkit::Jsonify(d.Get("Attachments")), toolkit::Jsonify(Value(files)));
}

// An owner is recognised by a login in the record's bank id lists, here "sowned" as second entry
// of ProgramManagerBankID. For someone else's record the owner gets "No data found", the same
// answer as for an id that does not exist, whereas an account without either right gets "Access
// denied".
TEST_F(OpenTest, AnInitiativeOpensForReadersAndForItsOwnerOnly) {
  const std::string owned = Initiative(M{{"ProgramName", "Mine"}, {"ProgramManagerBankID", Texts({"x", "sowned"})}});
  const std::string other = Initiative(M{{"ProgramName", "Theirs"}, {"AccountableExecutiveBankID", Texts({"someone"})}});
  struct Case {
    const char* login;
    std::string id;
    std::string message;  // empty: opened
  };
  const std::vector<Case> cases = {
      {"dglobal", owned, ""},       {"dglobal", other, ""},
      {"dcountry", other, ""},      {"sowned", owned, ""},
      {"sowned", other, "No data found"},
      {"dnone", owned, "Access denied"},
      {"soutsider", owned, "Access denied"},
      {"dglobal", toolkit::ObjectId::New().Hex(), "No data found"},
      {"dglobal", "not-an-id", "The initiative id \"not-an-id\" is not 24 hexadecimal digits."},
  };
  for (const Case& c : cases) {
    M r = Open(c.login, kOpenInitiative, c.id);
    EXPECT_EQ(r.Get("IsError").Bool(), !c.message.empty()) << c.login << " " << c.id << ": " << toolkit::Jsonify(Value(r));
    EXPECT_EQ(r.GetString("Message"), c.message.empty() ? "Success" : c.message) << c.login << " " << c.id;
    // An opened record must be the one asked for, and a refused answer must not carry the owned
    // initiative's name anywhere in Data.
    if (c.message.empty())
      EXPECT_EQ(r.Get("Data").AsM().GetString("ProgramName"), c.id == owned ? "Mine" : "Theirs") << c.login;
    else
      EXPECT_EQ(toolkit::Jsonify(r.Get("Data")).find("Mine"), std::string::npos) << c.login;
  }
  Browser b = Login("dglobal");
  M empty = Call(b, kOpenInitiative, "");
  EXPECT_TRUE(empty.Get("IsError").Bool());
  EXPECT_FALSE(empty.GetString("Message").empty());
}

TEST_F(OpenTest, ATaskHitOpensTheStoredTaskForEveryRudevUser) {
  // The answer renames stored keys: "statement" returns as "Statement" and "sccategory" as
  // "SCCategory". Country keeps its stored order.
  const std::string id = Task(M{{"name", "Branch drive"}, {"owner", "Cy"}, {"statement", "The whole statement"},
                                {"description", "All of it"}, {"sccategory", "Growth"}, {"Country", Texts({"SG", "MY"})}});
  for (const char* login : {"dglobal", "dnone"}) {
    M r = Open(login, kOpenTask, id);
    ASSERT_FALSE(r.Get("IsError").Bool()) << login << ": " << toolkit::Jsonify(Value(r));
    const M d = r.Get("Data").AsM();
    EXPECT_EQ(d.GetString("Id"), id);
    EXPECT_EQ(d.GetString("Statement"), "The whole statement");
    EXPECT_EQ(d.GetString("SCCategory"), "Growth");
    EXPECT_EQ(toolkit::Jsonify(d.Get("Country")), R"(["SG","MY"])");
  }
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"soutsider", "Access denied"}, {"dglobal", "No data found"}, {"dglobal", "The task id \"42\" is not 24 hexadecimal digits."}};
  for (size_t i = 0; i < refused.size(); ++i) {
    // The first case sends the stored id, so only the account can cause the refusal; the second
    // sends a well-formed id with no record, the third a malformed one.
    M r = Open(refused[i].first, kOpenTask, i == 0 ? id : i == 1 ? toolkit::ObjectId::New().Hex() : "42");
    EXPECT_TRUE(r.Get("IsError").Bool()) << refused[i].second;
    EXPECT_EQ(r.GetString("Message"), refused[i].second);
    EXPECT_EQ(toolkit::Jsonify(r.Get("Data")).find("Branch drive"), std::string::npos);
  }
}

}  // namespace
}  // namespace rudev_search_test
