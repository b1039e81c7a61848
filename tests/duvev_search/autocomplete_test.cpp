// AutoComplete over HTTP: what is suggested, how often, in which order and how many.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "search_fixture.h"

namespace duvev_search_test {
namespace {

using toolkit::M;
using toolkit::Value;

// Posts AutoComplete requests and checks the suggested texts with their order, number and scores.
// A case stores initiatives and tasks, sends a keyword with the ids of the initiatives to search,
// and reads the texts back through Data and Keywords. Tasks are searched without being listed,
// initiatives only when their id is in the payload. Equal texts merge into one suggestion, the
// order is descending by bytes, and the list ends after 50. The documents must be stored before
// the request, as the payload carries the ids that storing returns.
class AutoComplete : public SearchTest {};

// The payload comes from a function because its ids exist only once the documents are stored, and
// that has to wait until SetUp has run for the case.
struct SuggestCase {
  const char* name;
  // Stores the documents and gives the payload (without Key).
  std::function<M()> setup;
  std::vector<std::string> expected;  // the suggested texts, in order
};

// Pads to two digits so that byte order equals number order from 0 to 99: 7 gives "kw 07", while
// an unpadded "kw 9" would rank above "kw 10".
std::string Numbered(const char* prefix, int i) {
  std::string n = std::to_string(i);
  return prefix + std::string(n.size() < 2 ? "0" : "") + n;
}

TEST_F(AutoComplete, Suggestions) {
  const SuggestCase cases[] = {
      {"an empty list of initiatives gives suggestions from tasks only",
       [] {
         SearchTest::AddInitiative(M{{"ProjectName", "Alpha road"}});
         SearchTest::AddTask(M{{"name", "alpha task"}, {"owner", "Someone"}});
         return M{{"Keyword", "Alpha"}, {"Initiatives", Ids({})}};
       },
       {"alpha task"}},
      {"one text on initiatives and a task is suggested once; letter case makes two",
       [] {
         std::string a = AddInitiative(M{{"ProjectName", "Beta"}});
         std::string b = AddInitiative(M{{"ProjectManager", "Beta"}, {"ProjectName", "Other"}});
         // "Beta" now occurs in three places and merges into one entry. The owner "beta" differs
         // in its bytes and stands first, since b (0x62) is above B (0x42).
         AddTask(M{{"name", "Beta"}, {"owner", "beta"}});
         return M{{"Keyword", "beta"}, {"Initiatives", Ids({a, b})}};
       },
       {"beta", "Beta"}},
      {"descending bytes: lower-case initials come first, digits last",
       [] {
         // The first bytes g (0x67), Z (0x5A), G (0x47) and 9 (0x39) fix the order. Score plays no
         // part: "Zeta gamma" holds the keyword later in the text, yet ranks above "Gamma".
         std::string a = AddInitiative(M{{"ProjectName", "Zeta gamma"}, {"Sponsor", "gamma sponsor"},
                                         {"ProjectManager", "9 gamma"}, {"TechnologyLead", "nobody"}});
         AddTask(M{{"name", "Gamma"}});
         return M{{"Keyword", "GAMMA"}, {"Initiatives", Ids({a})}};
       },
       {"gamma sponsor", "Zeta gamma", "Gamma", "9 gamma"}},
      {"each searched text of an initiative, milestone owners included",
       [] {
         std::string a = AddInitiative(
             M{{"InvestmentId", "x-omega"}, {"ProjectName", "omega name"}, {"ProjectManager", "omega pm"},
               {"AccountableExecutive", "omega ae"}, {"TechnologyLead", "omega tl"}, {"Sponsor", "omega sp"},
               {"ProblemStatement", "omega not searched"},
               {"Milestones", Value(toolkit::List{Value(M{{"Owner", "omega m1"}}), Value(M{{"Owner", "m2"}}),
                                                  Value(M{{"Owner", "omega m3"}})})}});
         AddTask(M{{"name", "t"}, {"owner", "omega owner"}, {"statement", "omega not searched either"}});
         return M{{"Keyword", "omega"}, {"Initiatives", Ids({a})}};
       },
       {"x-omega", "omega tl", "omega sp", "omega pm", "omega owner", "omega name", "omega m3", "omega m1",
        "omega ae"}},
      {"50 matching texts give 50",
       [] {
         for (int i = 0; i < 50; ++i) AddTask(M{{"name", Numbered("kw ", i)}});
         return M{{"Keyword", "kw"}, {"Initiatives", Ids({})}};
       },
       [] {
         std::vector<std::string> v;
         for (int i = 49; i >= 0; --i) v.push_back(Numbered("kw ", i));
         return v;
       }()},
      {"51 matching texts give the first 50 of the descending order",
       [] {
         // The cut comes after sorting: "kw 00", stored first and smallest, is the one dropped, so
         // the expected list runs from 50 down to 1.
         for (int i = 0; i < 51; ++i) AddTask(M{{"name", Numbered("kw ", i)}});
         return M{{"Keyword", "kw"}, {"Initiatives", Ids({})}};
       },
       [] {
         std::vector<std::string> v;
         for (int i = 50; i >= 1; --i) v.push_back(Numbered("kw ", i));
         return v;
       }()},
      {"\"supportingenablers\" counts as KeyEnablers",
       [] {
         // Both initiatives are listed, so the type alone decides; the lower-case spelling is not
         // taken as SupportingEnablers.
         std::string se = AddInitiative(M{{"ProjectName", "Delta se"}, {"InitiativeType", "SupportingEnablers"}});
         std::string ke = AddInitiative(M{{"ProjectName", "Delta ke"}});
         return M{{"Keyword", "delta"}, {"InitiativeType", "supportingenablers"}, {"Initiatives", Ids({se, ke})}};
       },
       {"Delta ke"}},
      {"\"SupportingEnablers\" draws from that type only",
       [] {
         std::string se = AddInitiative(M{{"ProjectName", "Delta se"}, {"InitiativeType", "SupportingEnablers"}});
         std::string ke = AddInitiative(M{{"ProjectName", "Delta ke"}});
         return M{{"Keyword", "delta"}, {"InitiativeType", "SupportingEnablers"}, {"Initiatives", Ids({se, ke})}};
       },
       {"Delta se"}},
      {"an investment id fetches only when equal to the lowered keyword, yet contributes when it contains it",
       [] {
         // The lowered keyword is "inv-77". "INV-77" is not equal to it and the project name does
         // not hold it, so this document is not fetched. The third one is fetched by its name;
         // after that its id only has to contain the keyword in any letter case, so "ZINV-77X" is
         // suggested too.
         std::string upper = AddInitiative(M{{"InvestmentId", "INV-77"}, {"ProjectName", "unrelated"}});
         std::string equal = AddInitiative(M{{"InvestmentId", "inv-77"}, {"ProjectName", "other"}});
         std::string byName = AddInitiative(M{{"InvestmentId", "ZINV-77X"}, {"ProjectName", "inv-77 plan"}});
         return M{{"Keyword", "INV-77"}, {"Initiatives", Ids({upper, equal, byName})}};
       },
       {"inv-77 plan", "inv-77", "ZINV-77X"}},
      {"an empty keyword matches every searched text, the empty one included",
       [] {
         std::string a = AddInitiative(M{{"ProjectName", "Eps"},
                                         {"ProjectManager", ""},
                                         {"Milestones", Value(toolkit::List{Value(M{{"Owner", "Mo"}})})}});
         AddTask(M{{"name", "T1"}, {"owner", ""}});
         return M{{"Keyword", ""}, {"Initiatives", Ids({a})}};
       },
       {"T1", "Mo", "Eps", ""}},
      {"the keyword is plain text, not a pattern",
       [] {
         std::string a = AddInitiative(M{{"ProjectName", "a.c (x)"}});
         AddInitiative(M{{"ProjectName", "abc (x)"}});
         // Tasks need no listing, so this one would turn up if the dot stood for any character.
         AddTask(M{{"name", "abc"}});
         return M{{"Keyword", "a.c"}, {"Initiatives", Ids({a})}};
       },
       {"a.c (x)"}},
      {"entries that are empty or no object id are skipped",
       [] {
         std::string a = AddInitiative(M{{"ProjectName", "Kappa"}});
         // The third entry has the length of a real id but starts with two characters that are no
         // hex digits.
         return M{{"Keyword", "kappa"}, {"Initiatives", Ids({"", "not-an-id", "zz" + a.substr(2), a})}};
       },
       {"Kappa"}},
  };
  Browser b = SignIn("s_reader");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Needed per case: tasks are searched whether listed or not, so leftovers would join the
    // suggestions, above all for the empty keyword.
    SetUp();
    Answer a = Search(b, "autocomplete", c.setup());
    Value data = Data(a);
    ASSERT_TRUE(data.IsList()) << a.body;
    EXPECT_EQ(Keywords(data), c.expected);
    for (const auto& h : data.Items()) {
      M hit = h.AsM();
      EXPECT_EQ(hit.GetString("Id"), "");
      EXPECT_EQ(hit.GetString("ParentInfo"), "");
    }
  }
}

TEST_F(AutoComplete, ScoresTellBeginningFromLaterOccurrence) {
  // "Road works" begins with the keyword and scores 8; "Main road" holds it later and scores 5.
  std::string a = AddInitiative(M{{"ProjectName", "Road works"}, {"Sponsor", "Main road"}});
  AddTask(M{{"name", "road"}, {"owner", "x"}});
  Browser b = SignIn("s_reader");
  Value data = Data(Search(b, "autocomplete", M{{"Keyword", "road"}, {"Initiatives", Ids({a})}}));
  std::vector<std::string> got;
  for (const auto& h : data.Items()) got.push_back(h.AsM().GetString("Keyword") + "=" + std::to_string(h.AsM().GetInt("Score")));
  EXPECT_EQ(got, (std::vector<std::string>{"road=8", "Road works=8", "Main road=5"}));
  // The empty keyword scores every text 8.
  data = Data(Search(b, "autocomplete", M{{"Keyword", ""}, {"Initiatives", Ids({a})}}));
  // Without a suggestion the loop below would check nothing and pass.
  ASSERT_FALSE(data.Items().empty());
  for (const auto& h : data.Items()) EXPECT_EQ(h.AsM().GetInt("Score"), 8) << h.AsM().GetString("Keyword");
}

TEST_F(AutoComplete, NothingFoundIsAnEmptyList) {
  Browser b = SignIn("s_reader");
  Answer a = Search(b, "autocomplete", M{{"Keyword", "nothing"}, {"Initiatives", Ids({})}});
  Value data = Data(a);
  EXPECT_TRUE(data.IsList()) << a.body;
  EXPECT_EQ(data.Len(), 0u);
}

}  // namespace
}  // namespace duvev_search_test
