// web-cb's keyword search over HTTP on the web-cb test fixture: the suggestions (scores, order, the cap,
// the type, the posted ids and the country scope by the rights on "INITIATIVE") and the result lists
// (one hit per record, snippets, attachments, the comma-split project managers), both answered alike
// under every registered controller, on the embedded store.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "apps/web-cb/controllers/search/keyword_search.h"
#include "apps/web-cb/models/access.h"
#include "failing_store/failing_store.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "webcb_controllers/fixture.h"
#include "webcb_initiative/register_fixture.h"

namespace webcb_controllers_test {
namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

List Texts(const std::vector<std::string>& texts) {
  List out;
  for (const auto& t : texts) out.push_back(Value(t));
  return out;
}

// One initiative as the editor stores it, reduced to what the search reads.
struct Initiative {
  std::string InitiativeID;
  std::string ProjectName;
  std::vector<std::string> Managers;
  std::vector<std::string> Executives;
  std::vector<std::string> Leads;
  std::string Type = "KeyEnablers";
  std::vector<std::string> Country = {"SG"};
  bool IsGlobal = false;
  std::string ProblemStatement;
  std::string ProjectDescription;
  std::vector<std::string> Files;

  // Of the country, global or not.
  Initiative& In(const std::string& country, bool global) {
    // Replaces the whole list, so the default SG does not stay beside the new country. The
    // reference lets a temporary from I() go on to Add within one expression; it must not be kept
    // longer.
    Country = {country};
    IsGlobal = global;
    return *this;
  }
};

Initiative I(const std::string& initiativeID, const std::string& name, const std::vector<std::string>& managers = {},
             const std::vector<std::string>& executives = {}, const std::vector<std::string>& leads = {}) {
  Initiative i;
  i.InitiativeID = initiativeID;
  i.ProjectName = name;
  i.Managers = managers;
  i.Executives = executives;
  i.Leads = leads;
  return i;
}

// A hit as "Keyword|Score|ParentInfo".
std::string HitText(const Value& v) {
  // The record id is left out because it is new for each record; a test that needs it reads "Id"
  // from the hit itself.
  const M h = v.AsM();
  return h.GetString("Keyword") + "|" + toolkit::Jsonify(h.Get("Score")) + "|" + h.GetString("ParentInfo");
}

std::vector<std::string> HitTexts(const Value& list) {
  std::vector<std::string> out;
  // A value that is no list gives no texts, so an expectation of an empty result also passes when
  // the list is missing.
  if (!list.IsList()) return out;
  for (const auto& v : list.Items()) out.push_back(HitText(v));
  return out;
}

// Each test stores its records with Add and AddTask, logs in, and posts through Suggest or
// Results. Those check the answer in Data and reduce the hits to text, so whole lists are
// compared, order included. The accounts and rights are shared by the tests; the two searched
// tables are emptied before each.
class KeywordSearch : public InitiativeRegisterTest {
 protected:
  static void SetUpTestSuite() {
    InitiativeRegisterTest::SetUpTestSuite();
    // GoogleTest calls this again under --gtest_repeat; the flag keeps the accounts and rights
    // from being added a second time.
    static bool once = false;
    if (once) return;
    once = true;
    AddAccount("ks-reader", {"CB_KSREADER"});
    AddAccount("ks-country", {"CB_KSCOUNTRY"});
    AddAccount("ks-owner", {"CB_KSOWNER"});
    AddAccount("ks-none", {"CB_KSNONE"});
    // One right per role, so a difference in the hits can be put down to that right. Reading
    // globally, reading in the country and owning in the country each open some initiatives;
    // creating opens none, which makes ks-none the account that finds tasks alone.
    AddInitiativeRights("CB_KSREADER", [](webcb::AccessibilityModel& m) { m.Global.Read = true; });
    AddInitiativeRights("CB_KSCOUNTRY", [](webcb::AccessibilityModel& m) { m.Country.Read = true; });
    AddInitiativeRights("CB_KSOWNER", [](webcb::AccessibilityModel& m) { m.Country.Owned = true; });
    AddInitiativeRights("CB_KSNONE", [](webcb::AccessibilityModel& m) { m.Global.Create = true; });
  }
  void SetUp() override {
    InitiativeRegisterTest::SetUp();
    Clear(app(), "Initiative");
    Clear(app(), "Task");
  }

  // Stores the initiative; its record id.
  static std::string Add(const Initiative& i) {
    const toolkit::ObjectId id = toolkit::ObjectId::New();
    List files;
    for (const auto& f : i.Files) files.push_back(Value(M{{"filename", f}, {"description", "attached"}}));
    Insert(app(), "Initiative",
           M{{"_id", Value(id)}, {"InitiativeID", i.InitiativeID}, {"InitiativeType", i.Type},
             {"ProjectName", i.ProjectName}, {"ProjectManager", Value(Texts(i.Managers))},
             {"AccountableExecutive", Value(Texts(i.Executives))}, {"TechnologyLead", Value(Texts(i.Leads))},
             {"Country", Value(Texts(i.Country))}, {"IsGlobal", i.IsGlobal}, {"ProblemStatement", i.ProblemStatement},
             {"ProjectDescription", i.ProjectDescription}, {"Attachments", Value(files)}});
    return id.Hex();
  }
  static std::string AddTask(const std::string& name, const std::string& owner, const std::string& statement = "",
                             const std::string& description = "") {
    const toolkit::ObjectId id = toolkit::ObjectId::New();
    Insert(app(), "Task",
           M{{"_id", Value(id)}, {"name", name}, {"owner", owner}, {"statement", statement},
             {"description", description}});
    return id.Hex();
  }

  static std::string Body(const std::string& keyword, const std::vector<std::string>& ids,
                          const std::string& type = "") {
    // The ids are InitiativeIDs, not the record ids that Add returns. With none given, the field
    // is still sent as an empty list. Both keyword fields carry the same unescaped text.
    return toolkit::Jsonify(Value(M{{"Keyword", keyword}, {"KeywordEscaped", keyword}, {"InitiativeType", type},
                                    {"Initiatives", Value(Texts(ids))}}));
  }
  // The answer's Data after checking that it succeeded.
  static Value Data(const Answer& a) {
    EXPECT_EQ(a.status, 200) << a.body;
    if (!a.json.IsMap()) {
      ADD_FAILURE() << a.body;
      return Value();
    }
    EXPECT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
    return a.json.AsM().Get("Data");
  }
  static std::vector<std::string> Suggest(Browser& b, const std::string& keyword, const std::vector<std::string>& ids,
                                          const std::string& type = "", const std::string& controller = "search") {
    return HitTexts(Data(Post(b, "/web-cb/" + controller + "/autocomplete", Body(keyword, ids, type))));
  }
  static M Results(Browser& b, const std::string& keyword, const std::vector<std::string>& ids,
                   const std::string& type = "") {
    Value d = Data(Post(b, "/web-cb/search/getresult", Body(keyword, ids, type)));
    return d.IsMap() ? d.AsM() : M();
  }
  static std::vector<std::string> List_(const M& results, const std::string& name) {
    return HitTexts(results.Get(name));
  }
};

TEST_F(KeywordSearch, SuggestionsScoreEightOrFiveAndComeInDescendingByteOrder) {
  // A text that starts with the keyword scores 8, one that holds it further in scores 5: "ab"
  // opens "Abc" and sits at offset 1 in "xab". The order goes by the bytes of the text, not by the
  // score, so "xab" comes first because x (0x78) is above A (0x41).
  Add(I("1", "Abc", {"xab"}, {"b"}, {}));
  AddTask("équipe rouge", "nobody");
  Browser r = Login("ks-reader");
  for (const char* keyword : {"ab", "AB", "aB"}) {
    SCOPED_TRACE(keyword);
    EXPECT_EQ(Suggest(r, keyword, {"1"}), (std::vector<std::string>{"xab|5|", "Abc|8|"}));
  }
  // Case is ignored beyond ASCII as well: É and é differ in their second UTF-8 byte, so folding
  // ASCII letters alone would find nothing.
  EXPECT_EQ(Suggest(r, "ÉQUIPE", {"1"}), (std::vector<std::string>{"équipe rouge|8|"}));
}

TEST_F(KeywordSearch, PatternCharactersMatchOnlyThemselves) {
  // "axb" is the decoy that a dot read as a wildcard would find. In the expected order "a.b"
  // precedes "a..b" since b is above the dot at the third byte, and "a(b)c" precedes "a(b" since a
  // longer text sorts above its own prefix.
  Add(I("1", "a.b", {"a*b"}, {"a(b"}, {"axb"}));
  AddTask("a(b)c", "a..b");
  Browser r = Login("ks-reader");
  EXPECT_EQ(Suggest(r, ".", {"1"}), (std::vector<std::string>{"a.b|5|", "a..b|5|"}));
  EXPECT_EQ(Suggest(r, "*", {"1"}), (std::vector<std::string>{"a*b|5|"}));
  EXPECT_EQ(Suggest(r, "(", {"1"}), (std::vector<std::string>{"a(b)c|5|", "a(b|5|"}));
  EXPECT_TRUE(Suggest(r, ".*", {"1"}).empty());
}

TEST_F(KeywordSearch, PeopleListsAreOneSuggestionJoinedByCommas) {
  Add(I("1", "Ledger", {"pm one", "pm two"}, {}, {}));
  Browser r = Login("ks-reader");
  // The match runs over the joined text "pm one,pm two": "two" lies inside it and scores 5, while
  // "pm" opens it and scores 8.
  EXPECT_EQ(Suggest(r, "two", {"1"}), (std::vector<std::string>{"pm one,pm two|5|"}));
  EXPECT_EQ(Suggest(r, "pm", {"1"}), (std::vector<std::string>{"pm one,pm two|8|"}));
}

TEST_F(KeywordSearch, InitiativesComeOnlyFromThePostedIdsAndTheType) {
  Add(I("1", "kw key", {}, {}, {}));
  Initiative supporting = I("2", "kw supporting");
  supporting.Type = "SupportingEnablers";
  Add(supporting);
  Add(I("3", "kw unlisted", {}, {}, {}));
  AddTask("kw task", "");
  Browser r = Login("ks-reader");
  EXPECT_EQ(Suggest(r, "kw", {}), (std::vector<std::string>{"kw task|8|"}));
  EXPECT_EQ(Suggest(r, "kw", {"1", "2"}), (std::vector<std::string>{"kw task|8|", "kw key|8|"}));
  // An unknown type behaves like an empty one and gives the KeyEnablers. A known type replaces
  // them instead of adding to them, so SupportingEnablers leaves "kw key" out.
  EXPECT_EQ(Suggest(r, "kw", {"1", "2"}, "anything"), (std::vector<std::string>{"kw task|8|", "kw key|8|"}));
  EXPECT_EQ(Suggest(r, "kw", {"1", "2"}, "SupportingEnablers"),
            (std::vector<std::string>{"kw task|8|", "kw supporting|8|"}));
}

TEST_F(KeywordSearch, AnEmptyKeywordMakesEveryTextAHitTheEmptyOneIncluded) {
  Add(I("1", "Name", {"pm"}, {}, {"lead"}));
  AddTask("task", "");
  Browser r = Login("ks-reader");
  // The empty keyword is found at the start of each text, hence 8 throughout. The missing
  // executives and the empty task owner are both empty texts, yet a single "|8|" is expected, so
  // equal suggestions are merged. It comes last because the empty string sorts below the others.
  EXPECT_EQ(Suggest(r, "", {"1"}), (std::vector<std::string>{"task|8|", "pm|8|", "lead|8|", "Name|8|", "|8|"}));
}

TEST_F(KeywordSearch, AtMostFiftySuggestionsTheFirstOfTheOrder) {
  Browser r = Login("ks-reader");
  char name[16];
  for (int i = 0; i < 50; ++i) {
    std::snprintf(name, sizeof name, "kw-%03d", i);
    AddTask(name, "");
  }
  std::vector<std::string> fifty = Suggest(r, "kw", {});
  ASSERT_EQ(fifty.size(), 50u);
  EXPECT_EQ(fifty.front(), "kw-049|8|");
  EXPECT_EQ(fifty.back(), "kw-000|8|");
  // The fifty-first task sorts first, so the cap has to come after the sorting: kw-050 enters at
  // the front and kw-000 drops off the end, though it was stored first.
  AddTask("kw-050", "");
  std::vector<std::string> capped = Suggest(r, "kw", {});
  ASSERT_EQ(capped.size(), 50u);
  EXPECT_EQ(capped.front(), "kw-050|8|");
  EXPECT_EQ(capped.back(), "kw-001|8|");
}

TEST_F(KeywordSearch, TheSessionCountryScopesTheInitiativesByTheReadRight) {
  // The four pair the session's country or another one with local or global. With SG in the
  // session the read rights leave out "IN local", while the owned right leaves out "IN global" and
  // keeps "IN local". Without a country the reader and the owner both find all four.
  Add(I("1", "kw SG local").In("SG", false));
  Add(I("2", "kw IN global").In("IN", true));
  Add(I("3", "kw IN local").In("IN", false));
  Add(I("4", "kw SG global").In("SG", true));
  AddTask("kw task", "");
  const std::vector<std::string> ids = {"1", "2", "3", "4"};
  const struct {
    const char* login;
    const char* country;
    std::vector<std::string> hits;
  } cases[] = {
      {"ks-reader", "SG", {"kw task|8|", "kw SG local|8|", "kw SG global|8|", "kw IN global|8|"}},
      {"ks-country", "SG", {"kw task|8|", "kw SG local|8|", "kw SG global|8|", "kw IN global|8|"}},
      {"ks-owner", "SG", {"kw task|8|", "kw SG local|8|", "kw SG global|8|", "kw IN local|8|"}},
      {"ks-none", "SG", {"kw task|8|"}},
      {"ks-reader", "", {"kw task|8|", "kw SG local|8|", "kw SG global|8|", "kw IN local|8|", "kw IN global|8|"}},
      {"ks-owner", "", {"kw task|8|", "kw SG local|8|", "kw SG global|8|", "kw IN local|8|", "kw IN global|8|"}},
      {"ks-none", "", {"kw task|8|"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.login) + " in " + c.country);
    Browser b = Login(c.login);
    // An empty entry leaves the session's country unset. Each case logs in anew, so no country is
    // carried over from the one before.
    if (*c.country) SetSession(b, "country", c.country);
    EXPECT_EQ(Suggest(b, "kw", ids), c.hits);
  }
}

TEST_F(KeywordSearch, ASessionWithoutAWebcbRoleSearchesNothing) {
  AddTask("kw task", "");
  Browser eve = Login("eve");
  for (const char* route : {"/web-cb/search/autocomplete", "/web-cb/task/getresult"}) {
    Answer a = Post(eve, route, Body("kw", {}));
    ASSERT_TRUE(a.json.IsMap()) << a.body;
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << a.body;
    EXPECT_EQ(a.body.find("kw task"), std::string::npos) << a.body;
  }
}

TEST_F(KeywordSearch, ResultListsHoldOneHitPerRecordWithSnippets) {
  // "prekw7" begins at byte 19. The loop puts spaces at 40, 46 and so on, and the resize then
  // trims the tail. A snippet of at most 50 bytes from 19 can reach 69, so the last space it can
  // stop before is at 64, which makes 45 bytes; the next one, at 70, is too far.
  std::string statement = "one two three four prekw7 " + std::string(180, 'w');
  for (size_t i = 40; i < statement.size(); i += 6) statement[i] = ' ';
  statement.resize(200);
  Initiative ledger = I("1", "Kw7 ledger", {"Ann"}, {"Bea kw7"});
  ledger.ProblemStatement = statement;
  ledger.ProjectDescription = "kw7 is short";
  ledger.Files = {"first-kw7.pdf", "plain.pdf", "second-KW7.xlsx"};
  const std::string a = Add(ledger);
  const std::string t = AddTask("Task kw7", "kw7 owner", "", "Some words and then KW7 at the end");
  Browser r = Login("ks-reader");
  const M res = Results(r, "KW7", {"1"});
  EXPECT_EQ(res.GetString("Keyword"), "kw7");
  EXPECT_EQ(List_(res, "ProjectName"), (std::vector<std::string>{"Kw7 ledger|8|"}));
  EXPECT_TRUE(List_(res, "ProjectManager").empty());
  EXPECT_EQ(List_(res, "AccountExecutive"), (std::vector<std::string>{"Bea kw7|5|Kw7 ledger"}));
  EXPECT_TRUE(List_(res, "TechnologyLead").empty());
  const auto problem = List_(res, "ProblemStatement");
  ASSERT_EQ(problem.size(), 1u);
  const std::string snippet = problem[0].substr(0, problem[0].find('|'));
  EXPECT_EQ(snippet.rfind("prekw7 ", 0), 0u) << snippet;
  EXPECT_LE(snippet.size(), 50u);
  EXPECT_NE(snippet.back(), ' ');
  EXPECT_EQ(statement[statement.find(snippet) + snippet.size()], ' ') << "ends at a word boundary";
  EXPECT_EQ(problem[0].substr(problem[0].find('|')), "|5|Kw7 ledger");
  EXPECT_EQ(List_(res, "ProjectDescription"), (std::vector<std::string>{"kw7 is short|8|Kw7 ledger"}));
  // Two attachments match, but a record gives one hit per list, and the expected one is the later
  // of the two.
  EXPECT_EQ(List_(res, "Filenames"), (std::vector<std::string>{"second-KW7.xlsx|5|Kw7 ledger"}));
  EXPECT_EQ(List_(res, "TaskName"), (std::vector<std::string>{"Task kw7|5|"}));
  EXPECT_EQ(List_(res, "TaskOwner"), (std::vector<std::string>{"kw7 owner|8|Task kw7"}));
  EXPECT_TRUE(List_(res, "TaskStatement").empty());
  // The score comes from the whole description, where four words precede the keyword, so it is 5
  // although the snippet opens with the keyword.
  EXPECT_EQ(List_(res, "TaskDesc"), (std::vector<std::string>{"KW7 at the end|5|Task kw7"}));
  // The hits carry the records' hex ids.
  EXPECT_EQ(res.Get("ProjectName").Items()[0].AsM().GetString("Id"), a);
  EXPECT_EQ(res.Get("TaskName").Items()[0].AsM().GetString("Id"), t);
}

TEST_F(KeywordSearch, CommaPartsFindManagersButOnlyTheWholeKeywordLists) {
  // The comma parts choose which initiatives are read, the whole keyword which are listed. The
  // first two have managers for both "one" and "two"; joined, "pm one,two pm" holds "one,two" but
  // "two pm,pm one" does not. The third lacks "two" and is not read.
  Add(I("1", "First", {"pm one", "two pm"}, {}, {}));
  Add(I("2", "Second", {"two pm", "pm one"}, {}, {}));
  Add(I("3", "Third", {"pm one"}, {}, {}));
  Browser r = Login("ks-reader");
  Capture out(1);
  const M res = Results(r, "one,two", {"1", "2", "3"});
  const std::string printed = out.Stop();
  EXPECT_EQ(List_(res, "ProjectManager"), (std::vector<std::string>{"pm one,two pm|5|First"}));
  for (const auto& name : webcb::controllers::search::ResultListNames()) {
    if (name == "ProjectManager") continue;
    EXPECT_TRUE(List_(res, name).empty()) << name;
  }
  // The second initiative was found (the diagnostic line names what was read), the third not.
  const size_t line = printed.find("----- one,two [");
  ASSERT_NE(line, std::string::npos) << printed;
  // The marker itself holds two spaces, after the dashes and before the bracket, and the third
  // parts the two names inside it. One initiative read would give two spaces, three would give
  // four.
  EXPECT_EQ(std::count(printed.begin() + line, printed.begin() + printed.find('\n', line), ' '), 3) << printed;
}

TEST_F(KeywordSearch, ResultsKeepEveryRecordAndNoInitiativeWithoutIdsOrRights) {
  Add(I("1", "Same kw", {}, {}, {}));
  Add(I("1", "Same kw", {}, {}, {}));
  AddTask("kw task", "");
  Browser r = Login("ks-reader");
  EXPECT_EQ(List_(Results(r, "kw", {"1"}), "ProjectName"), (std::vector<std::string>{"Same kw|5|", "Same kw|5|"}));
  const M none = Results(r, "kw", {});
  for (const char* name : {"ProjectName", "ProjectManager", "AccountExecutive", "TechnologyLead", "ProblemStatement",
                           "ProjectDescription", "Filenames"}) {
    // HitTexts cannot tell a missing list from an empty one, so the presence of each list is
    // asserted here.
    ASSERT_TRUE(none.Get(name).IsList()) << name;
    EXPECT_TRUE(none.Get(name).Items().empty()) << name;
  }
  EXPECT_EQ(List_(none, "TaskName"), (std::vector<std::string>{"kw task|8|"}));
  Browser n = Login("ks-none");
  const M denied = Results(n, "kw", {"1"});
  EXPECT_TRUE(List_(denied, "ProjectName").empty());
  EXPECT_EQ(List_(denied, "TaskName"), (std::vector<std::string>{"kw task|8|"}));
}

TEST_F(KeywordSearch, RightsThatCannotBeReadSearchNothing) {
  Add(I("1", "kw name", {}));
  AddTask("kw task", "");
  Browser r = Login("ks-reader");
  // Set after the login, so that the failure meets the searches alone. The answer has to be an
  // error: falling back to no rights would look like ks-none and still give the task.
  failing_store::FailOperations fail(failing_store::FailEvery("READ", "acl_accessibility"));
  for (const char* route : {"/web-cb/search/autocomplete", "/web-cb/task/getresult"}) {
    Answer a = Post(r, route, Body("kw", {"1"}));
    ASSERT_TRUE(a.json.IsMap()) << route << ": " << a.body;
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << route << ": " << a.body;
    EXPECT_EQ(a.json.AsM().GetString("Message"), "The rights on initiatives could not be read") << route;
    EXPECT_EQ(a.body.find("kw "), std::string::npos) << route << ": " << a.body;
  }
}

TEST_F(KeywordSearch, EveryControllerAnswersBothRoutesAlike) {
  Initiative all = I("1", "kw name", {"kw pm"});
  all.ProblemStatement = "kw problem";
  all.Files = {"kw.pdf"};
  Add(all);
  AddTask("kw task", "kw owner");
  Browser r = Login("ks-reader");
  const std::string body = Body("kw", {"1"});
  const std::string suggestions = Post(r, "/web-cb/search/autocomplete", body).body;
  const std::string results = Post(r, "/web-cb/search/getresult", body).body;
  // Without real hits in the two reference answers, the comparison below would also pass on bodies
  // that are all empty or all errors.
  ASSERT_NE(suggestions.find("kw pm"), std::string::npos) << suggestions;
  ASSERT_NE(results.find("kw problem"), std::string::npos) << results;
  size_t walked = 0;
  for (const std::string& route : RoutePatterns()) {
    if (route.rfind("/web-cb/", 0) != 0) continue;
    // 13 and 10 are the lengths of the two suffixes. The size is tested first because size() is
    // unsigned and the start would wrap around for a shorter route.
    const bool suggest = route.size() > 13 && route.compare(route.size() - 13, 13, "/autocomplete") == 0;
    const bool result = route.size() > 10 && route.compare(route.size() - 10, 10, "/getresult") == 0;
    if (!suggest && !result) continue;
    SCOPED_TRACE(route);
    ++walked;
    EXPECT_EQ(Post(r, route, body).body, suggest ? suggestions : results);
  }
  // Both routes of every registered controller.
  size_t controllers = 0;
  for (const std::string& route : RoutePatterns())
    if (route.rfind("/web-cb/", 0) == 0 && route.size() > 13 &&
        route.compare(route.size() - 13, 13, "/autocomplete") == 0)
      ++controllers;
  // Controllers are counted by their autocomplete route, so one without its getresult leaves the
  // total short: 30 controllers need 60 answers.
  EXPECT_EQ(walked, 2 * controllers);
  EXPECT_GE(controllers, 30u);
}

}  // namespace
}  // namespace webcb_controllers_test
