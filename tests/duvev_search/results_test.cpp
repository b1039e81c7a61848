// GetResult over HTTP: the hit lists, their snippets and parents, the grouping of an initiative's
// documents, the keyword's forms and the failures.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "search_fixture.h"
#include "toolkit/json.h"

namespace duvev_search_test {
namespace {

using toolkit::M;
using toolkit::Value;

// Stores initiatives and tasks, posts a keyword to GetResult and checks the answer: fifteen lists
// of hits, one per searched field, and ListID with the ids of the initiatives. An initiative gets
// into ListID by a match or by being named in the payload, and documents sharing an InitiativeID
// are merged into one. Data unwraps the answer, Hits and ListsOf turn it into plain strings, and
// comparing these as whole vectors checks order and number too. Searching needs a signed-in user
// with a role of the application, so the tests sign in first.
const char* const kLists[] = {"ProjectName",   "InvestmentId", "ProjectManager", "AccountExecutive",
                              "TechnologyLead", "Sponsor",      "ProblemStatement", "ProjectDescription",
                              "InitiativeID",  "Filenames",    "MilestoneOwner", "TaskName",
                              "TaskOwner",     "TaskStatement", "TaskDesc"};

class Results : public SearchTest {
 protected:
  // One hit of a list as "id|keyword|parent|score".
  static std::vector<std::string> Hits(const Value& data, const char* list) {
    // A project name or task name has no parent, so its hit reads "id|text||8" with nothing
    // between the last two bars.
    std::vector<std::string> out;
    for (const auto& h : data.AsM().Get(list).Items()) {
      M m = h.AsM();
      out.push_back(m.GetString("Id") + "|" + m.GetString("Keyword") + "|" + m.GetString("ParentInfo") + "|" +
                    std::to_string(m.GetInt("Score")));
    }
    return out;
  }
  // The lists (of kLists) in which the id has a hit.
  static std::vector<std::string> ListsOf(const Value& data, const std::string& id) {
    // The result follows the order of kLists, not that of the answer, and names a list once per
    // hit, so a double hit shows up as a repeated name.
    std::vector<std::string> out;
    for (const char* list : kLists)
      for (const auto& h : data.AsM().Get(list).Items())
        if (h.AsM().GetString("Id") == id) out.push_back(list);
    return out;
  }
};

TEST_F(Results, SnippetsOfLongTexts) {
  // Both start with the keyword and differ by one byte around the limit. From 50 bytes on, the
  // text is cut before the last blank of its first 50 bytes, which leaves the 43 bytes up to
  // "hhhh"; 49 bytes stay whole.
  const std::string fifty = "kw7 aaaa bbbb cccc dddd eeee ffff gggg hhhh iiiiii";
  const std::string fortyNine = "kw7 aaaa bbbb cccc dddd eeee ffff gggg hhhh iiiii";
  const struct {
    const char* name;
    std::string text;
    std::string snippet;
    // Taken from the whole text, not from the snippet: "lead kw7 ..." scores 5 although its
    // snippet begins with the keyword.
    int score;
  } cases[] = {
      {"30 bytes", "alpha beta gamma xkw7y endings", "xkw7y endings", 5},
      {"50 bytes from the snippet start", "lead " + fifty, "kw7 aaaa bbbb cccc dddd eeee ffff gggg hhhh", 5},
      {"49 bytes from the snippet start", "lead " + fortyNine, fortyNine, 5},
      {"keyword at the start", "kw7 one two three four five six seven eight nine ten eleven",
       "kw7 one two three four five six seven eight nine", 8},
      {"50 bytes without a blank", "zz kw7" + std::string(47, 'x') + " tail", "", 5},
  };
  ASSERT_EQ(std::string("alpha beta gamma xkw7y endings").size(), 30u);
  std::map<std::string, std::string> idOf;
  // The texts also serve as InitiativeID. They differ from case to case, so the documents are not
  // merged into one group.
  for (const auto& c : cases)
    idOf[c.name] = AddInitiative(M{{"ProjectName", std::string("P ") + c.name}, {"ProblemStatement", c.text},
                                   {"ProjectDescription", c.text}, {"InitiativeID", c.text}});
  Browser b = SignIn("s_reader");
  Value data = Data(Search(b, "getresult", M{{"Keyword", "KW7"}}));
  ASSERT_TRUE(data.IsMap());
  EXPECT_EQ(data.AsM().GetString("Keyword"), "kw7");
  for (const char* list : {"ProblemStatement", "ProjectDescription", "InitiativeID"}) {
    std::map<std::string, std::string> got;
    // An id has 24 characters, so the first bar is at 24 and the rest, "snippet|parent|score",
    // starts at 25. Keying by id leaves the ranking out of this test.
    for (const auto& h : Hits(data, list)) got[h.substr(0, 24)] = h.substr(25);
    EXPECT_EQ(got.size(), std::size(cases)) << list;
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(list) + ": " + c.name);
      // A text whose snippet comes out empty is still a hit: the case without a blank has to give
      // "|P 50 bytes without a blank|5".
      EXPECT_EQ(got[idOf[c.name]], c.snippet + "|P " + c.name + "|" + std::to_string(c.score));
    }
  }
}

TEST_F(Results, EveryListWithItsTextParentAndScore) {
  // Each searched field holds the keyword, so each list gets a hit. The field AccountableExecutive
  // comes back as the list AccountExecutive.
  std::string ini = AddInitiative(
      M{{"InitiativeID", "INI-2027-kw7"},
        {"InvestmentId", "kw7"},
        {"ProjectName", "Kw7 Project"},
        {"ProjectManager", "Ann kw7"},
        {"AccountableExecutive", "kw7 exec"},
        {"TechnologyLead", "Lead kw7"},
        {"Sponsor", "kw7 sponsor"},
        {"ProblemStatement", "a kw7 problem"},
        {"ProjectDescription", "kw7 description"},
        {"Attachments", Value(toolkit::List{Value(M{{"filename", "kw7-a.pdf"}}), Value(M{{"filename", "kw7-b.pdf"}}),
                                            Value(M{{"filename", "other.pdf"}})})},
        {"Milestones", Value(toolkit::List{Value(M{{"Owner", "kw7 Ann"}}), Value(M{{"Owner", "kw7 Bob"}}),
                                           Value(M{{"Owner", "Carl"}})})}});
  std::string task = AddTask(M{{"name", "Fix kw7"}, {"owner", "kw7 owner"}, {"statement", "the kw7 statement"},
                               {"description", "kw7"}});
  AddTask(M{{"name", "unrelated"}, {"owner", "nobody"}});
  Browser b = SignIn("s_reader");
  Value data = Data(Search(b, "getresult", M{{"Keyword", "kw7"}}));
  ASSERT_TRUE(data.IsMap());
  const std::string P = "|Kw7 Project|";
  EXPECT_EQ(Hits(data, "ProjectName"), std::vector<std::string>{ini + "|Kw7 Project||8"});
  EXPECT_EQ(Hits(data, "InvestmentId"), std::vector<std::string>{ini + "|kw7" + P + "8"});
  EXPECT_EQ(Hits(data, "ProjectManager"), std::vector<std::string>{ini + "|Ann kw7" + P + "5"});
  EXPECT_EQ(Hits(data, "AccountExecutive"), std::vector<std::string>{ini + "|kw7 exec" + P + "8"});
  EXPECT_EQ(Hits(data, "TechnologyLead"), std::vector<std::string>{ini + "|Lead kw7" + P + "5"});
  EXPECT_EQ(Hits(data, "Sponsor"), std::vector<std::string>{ini + "|kw7 sponsor" + P + "8"});
  EXPECT_EQ(Hits(data, "ProblemStatement"), std::vector<std::string>{ini + "|kw7 problem" + P + "5"});
  EXPECT_EQ(Hits(data, "ProjectDescription"), std::vector<std::string>{ini + "|kw7 description" + P + "8"});
  // A snippet starts after the last blank before the keyword; there is none here, so the id stays
  // whole.
  EXPECT_EQ(Hits(data, "InitiativeID"), std::vector<std::string>{ini + "|INI-2027-kw7" + P + "5"});
  // The last matching attachment and milestone of the initiative.
  EXPECT_EQ(Hits(data, "Filenames"), std::vector<std::string>{ini + "|kw7-b.pdf" + P + "8"});
  // "Carl" comes after "kw7 Bob" but does not match, so the position among the matches decides,
  // not the end of the list.
  EXPECT_EQ(Hits(data, "MilestoneOwner"), std::vector<std::string>{ini + "|kw7 Bob" + P + "8"});
  EXPECT_EQ(Hits(data, "TaskName"), std::vector<std::string>{task + "|Fix kw7||5"});
  EXPECT_EQ(Hits(data, "TaskOwner"), std::vector<std::string>{task + "|kw7 owner|Fix kw7|8"});
  EXPECT_EQ(Hits(data, "TaskStatement"), std::vector<std::string>{task + "|kw7 statement|Fix kw7|5"});
  EXPECT_EQ(Hits(data, "TaskDesc"), std::vector<std::string>{task + "|kw7|Fix kw7|8"});
  // ListID names initiatives only: the matching task is missing from it.
  EXPECT_EQ(ListIDs(Search(b, "getresult", M{{"Keyword", "kw7"}})), std::set<std::string>{ini});
}

TEST_F(Results, ListsAreRankedAndUncut) {
  std::vector<std::string> expected;
  // 60 is above the 50 at which autocomplete stops. Starting at 100 keeps the numbers at three
  // digits, so descending bytes are descending numbers.
  for (int i = 0; i < 60; ++i) {
    std::string n = std::to_string(100 + i);
    AddInitiative(M{{"ProjectName", "rank " + n}});
  }
  for (int i = 59; i >= 0; --i) expected.push_back("rank " + std::to_string(100 + i));
  Browser b = SignIn("s_reader");
  Value data = Data(Search(b, "getresult", M{{"Keyword", "rank"}}));
  EXPECT_EQ(Keywords(data.AsM().Get("ProjectName")), expected);
  EXPECT_EQ(data.AsM().Get("ListID").Len(), 60u);
}

TEST_F(Results, ListedInitiativeWithoutMatchIsOnlyInListID) {
  std::string listed = AddInitiative(M{{"ProjectName", "Unrelated"}, {"Sponsor", "Nobody"}});
  AddInitiative(M{{"ProjectName", "Also unrelated"}});
  std::string found = AddInitiative(M{{"ProjectName", "zeta found"}});
  Browser b = SignIn("s_reader");
  // The empty entry and "bad" are no ids and are passed over without failing the request.
  Answer a = Search(b, "getresult", M{{"Keyword", "zeta"}, {"Initiatives", Ids({listed, "", "bad"})}});
  EXPECT_EQ(ListIDs(a), (std::set<std::string>{listed, found}));
  Value data = Data(a);
  EXPECT_TRUE(ListsOf(data, listed).empty());
  EXPECT_EQ(ListsOf(data, found), std::vector<std::string>{"ProjectName"});
}

TEST_F(Results, DocumentsOfOneInitiativeGiveOneGroupWithTheFirstDocumentsValues) {
  std::string first = AddInitiative(M{{"InitiativeID", "INI-7"}, {"ProjectName", "omega first"},
                                      {"Sponsor", "omega sponsor one"}});
  // Shares INI-7 with the first document. Its values do not fill gaps: TechnologyLead matches only
  // here, and the answer still has no hit for it.
  std::string second = AddInitiative(M{{"InitiativeID", "INI-7"}, {"ProjectName", "omega second"},
                                       {"Sponsor", "omega sponsor two"}, {"TechnologyLead", "omega lead"}});
  Browser b = SignIn("s_reader");
  Answer a = Search(b, "getresult", M{{"Keyword", "omega"}});
  // The group goes by the id of the document stored first.
  EXPECT_EQ(ListIDs(a), std::set<std::string>{first});
  Value data = Data(a);
  EXPECT_EQ(Hits(data, "ProjectName"), std::vector<std::string>{first + "|omega first||8"});
  EXPECT_EQ(Hits(data, "Sponsor"), std::vector<std::string>{first + "|omega sponsor one|omega first|8"});
  EXPECT_TRUE(Hits(data, "TechnologyLead").empty());
  EXPECT_TRUE(ListsOf(data, second).empty());
}

TEST_F(Results, CommaKeywordFetchesByEachPartButListsTheWholeKeyword) {
  // Holds both "ann" and "lee", so it is fetched, but not the run "ann,lee", so it gets into
  // ListID without a hit under ProjectManager.
  std::string parts = AddInitiative(M{{"ProjectName", "P1"}, {"ProjectManager", "Lee Ann"}});
  std::string whole = AddInitiative(M{{"ProjectName", "P2"}, {"ProjectManager", "Joanne Ann,Lee"}});
  // Lacks "lee"; one matching part is not enough.
  AddInitiative(M{{"ProjectName", "P3"}, {"ProjectManager", "Ann Smith"}});
  Browser b = SignIn("s_reader");
  Answer a = Search(b, "getresult", M{{"Keyword", "ann,lee"}});
  EXPECT_EQ(ListIDs(a), (std::set<std::string>{parts, whole}));
  EXPECT_EQ(Hits(Data(a), "ProjectManager"), std::vector<std::string>{whole + "|Joanne Ann,Lee|P2|5"});
}

TEST_F(Results, KeywordIsPlainText) {
  std::string dot = AddInitiative(M{{"ProjectName", "a.c"}});
  AddInitiative(M{{"ProjectName", "abc"}});
  std::string star = AddInitiative(M{{"ProjectName", "x*"}});
  Browser b = SignIn("s_reader");
  EXPECT_EQ(ListIDs(Search(b, "getresult", M{{"Keyword", "a.c"}})), std::set<std::string>{dot});
  EXPECT_EQ(ListIDs(Search(b, "getresult", M{{"Keyword", "x*"}})), std::set<std::string>{star});
  // As a pattern this would be malformed; as plain text it simply matches nothing.
  EXPECT_TRUE(ListIDs(Search(b, "getresult", M{{"Keyword", "(["}})).empty());
}

TEST_F(Results, InvestmentIdMatchesOnlyWhenEqual) {
  std::string equal = AddInitiative(M{{"ProjectName", "p"}, {"InvestmentId", "inv-9"}});
  // The keyword is lowered before the comparison and the stored id is not, so even the keyword
  // typed as "INV-9" does not find this one.
  AddInitiative(M{{"ProjectName", "q"}, {"InvestmentId", "INV-9"}});
  // Contains the lowered keyword without being equal to it.
  AddInitiative(M{{"ProjectName", "r"}, {"InvestmentId", "inv-99"}});
  Browser b = SignIn("s_reader");
  Answer a = Search(b, "getresult", M{{"Keyword", "INV-9"}});
  EXPECT_EQ(ListIDs(a), std::set<std::string>{equal});
  EXPECT_EQ(Hits(Data(a), "InvestmentId"), std::vector<std::string>{equal + "|inv-9|p|8"});
}

TEST_F(Results, SupportingEnablersAreNeverFoundAndEveryControllerAnswersAlike) {
  std::string ke = AddInitiative(M{{"ProjectName", "Theta ke"}});
  AddInitiative(M{{"ProjectName", "Theta se"}, {"InitiativeType", "SupportingEnablers"}});
  // Named in Initiatives and of the type the payload asks for, yet still expected to be left out.
  std::string se2 = AddInitiative(M{{"ProjectName", "Theta se listed"}, {"InitiativeType", "SupportingEnablers"}});
  AddTask(M{{"name", "theta task"}});
  Browser b = SignIn("s_reader");
  M body{{"Keyword", "theta"}, {"InitiativeType", "SupportingEnablers"}, {"Initiatives", Ids({se2})}};
  Answer bySearch = Search(b, "getresult", body);
  EXPECT_EQ(ListIDs(bySearch), std::set<std::string>{ke});
  Answer byInitiative = Search(b, "getresult", body, "initiative");
  // Compares whole bodies, so the same request has to give the same hits in the same order under
  // each controller.
  EXPECT_EQ(byInitiative.body, bySearch.body);
  Answer byDashboard = Search(b, "getresult", body, "dashboard");
  EXPECT_EQ(byDashboard.body, bySearch.body);
  // AutoComplete answers under every controller too.
  M suggest{{"Keyword", "theta"}, {"Initiatives", Ids({ke})}};
  Answer s1 = Search(b, "autocomplete", suggest);
  EXPECT_EQ(Keywords(Data(s1)), (std::vector<std::string>{"theta task", "Theta ke"}));
  EXPECT_EQ(Search(b, "autocomplete", suggest, "initiative").body, s1.body);
  EXPECT_EQ(Search(b, "autocomplete", suggest, "acl").body, s1.body);
}

TEST_F(Results, EmptyKeywordMatchesEveryTextWithScore8) {
  std::string a = AddInitiative(M{{"ProjectName", "Only name"}});
  std::string none = AddInitiative(M{{"ProjectName", Value()}, {"InitiativeID", Value()}});
  std::string task = AddTask(M{{"name", "T"}});
  Browser b = SignIn("s_reader");
  Answer ans = Search(b, "getresult", M{{"Keyword", ""}});
  Value data = Data(ans);
  EXPECT_EQ(ListIDs(ans), std::set<std::string>{a});  // `none` has no searched text
  // Filenames and MilestoneOwner are missing because they need a stored entry. A plain field
  // without a value counts as an empty text once its document is fetched, as the InvestmentId hit
  // below shows.
  EXPECT_EQ(ListsOf(data, a), (std::vector<std::string>{"ProjectName", "InvestmentId", "ProjectManager",
                                                         "AccountExecutive", "TechnologyLead", "Sponsor",
                                                         "ProblemStatement", "ProjectDescription",
                                                         "InitiativeID"}));
  EXPECT_EQ(Hits(data, "InvestmentId"), std::vector<std::string>{a + "||Only name|8"});
  EXPECT_EQ(ListsOf(data, task), (std::vector<std::string>{"TaskName", "TaskOwner", "TaskStatement", "TaskDesc"}));
}

TEST_F(Results, MissingOrMalformedListsCountAsNone) {
  // A string in place of the attachments and null milestones give no hits there, but do not keep
  // the name from being found.
  std::string odd = AddInitiative(M{{"ProjectName", "iota odd"}, {"Attachments", "not a list"},
                                    {"Milestones", Value()}});
  // Each list is read entry by entry: what is no map is passed over, even the bare "iota text"
  // that holds the keyword, and the map after it still counts.
  std::string mixed = AddInitiative(
      M{{"ProjectName", "iota mixed"},
        {"Attachments", Value(toolkit::List{Value("iota text"), Value(M{{"filename", "iota.doc"}})})},
        {"Milestones", Value(toolkit::List{Value(7), Value(M{{"Owner", "iota owner"}})})}});
  Browser b = SignIn("s_reader");
  Answer a = Search(b, "getresult", M{{"Keyword", "iota"}});
  EXPECT_EQ(ListIDs(a), (std::set<std::string>{odd, mixed}));
  Value data = Data(a);
  EXPECT_EQ(Hits(data, "Filenames"), std::vector<std::string>{mixed + "|iota.doc|iota mixed|8"});
  EXPECT_EQ(Hits(data, "MilestoneOwner"), std::vector<std::string>{mixed + "|iota owner|iota mixed|8"});
}

TEST_F(Results, BadBodiesAndRefusedRequests) {
  Browser b = SignIn("s_reader");
  for (const char* route : {"getresult", "autocomplete"}) {
    SCOPED_TRACE(route);
    // Valid JSON with wrong types: a number for the keyword and a string for the list. This has to
    // be reported in the answer, not taken as an empty search.
    Answer bad = Post(b, std::string("/duv-ev/search/") + route, "{\"Keyword\": 5, \"Initiatives\": \"x\"}");
    ASSERT_TRUE(bad.json.IsMap()) << bad.body;
    EXPECT_TRUE(bad.json.AsM().Get("IsError").Bool());
    EXPECT_NE(bad.json.AsM().GetString("Message").find("Payload Decode Error"), std::string::npos) << bad.body;

    // A fresh browser without a login. Its body is well formed and carries a key, so the redirect
    // is due to the missing login alone.
    Browser stranger;
    Answer refused = Post(stranger, std::string("/duv-ev/search/") + route,
                          toolkit::Jsonify(Value(M{{"Key", Key()}, {"Keyword", "x"}})));
    EXPECT_EQ(refused.status, 307);
    EXPECT_EQ(refused.location, "/duv-ev/acluser/default");
  }
  // A signed-in user without a role of the application is refused as well.
  Browser ann = Login("ann");
  Answer other = Search(ann, "getresult", M{{"Keyword", "x"}});
  EXPECT_EQ(other.status, 307);
}

}  // namespace
}  // namespace duvev_search_test
