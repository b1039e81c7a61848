// Which initiatives a user's rights on "INITIATIVE" and session region and country let the search see,
// for GetResult and AutoComplete. Tasks are never narrowed.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "search_fixture.h"

namespace duvev_search_test {
namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

// The country, region and owner id fields are stored as lists, so a single country still goes in
// as a one-item list.
Value Texts(std::initializer_list<const char*> items) {
  List l;
  for (const char* s : items) l.push_back(Value(s));
  return Value(l);
}

class Scope : public SearchTest {
 protected:
  // Twelve initiatives, each named by its project name ("scope <name>"), and one task.
  void SetUp() override {
    // Must come first: the base class empties both collections here, and would delete anything
    // added before it.
    SearchTest::SetUp();
    auto add = [&](const char* name, M fields) {
      // The prefix is what the searches match. One test asks for "SCOPE" in capitals, so finding
      // these names also depends on the match ignoring case.
      fields.Set("ProjectName", std::string("scope ") + name);
      ids_[name] = AddInitiative(fields);
      names_[ids_[name]] = name;
    };
    add("sg", M{{"Country", Texts({"SG"})}, {"Region", Texts({"ASEAN"})}});
    add("in", M{{"Country", Texts({"IN"})}, {"Region", Texts({"ASEAN"})}});
    // Shares its country with "sg" but not its region, which tells narrowing by country from
    // narrowing by region.
    add("sgelsewhere", M{{"Country", Texts({"SG"})}, {"Region", Texts({"EMEA"})}});
    add("global", M{{"IsGlobal", true}});
    // Keeps the defaults: not global, no country, no region, no owner. In the GetResult cases it
    // is expected just for the reader without region or country.
    add("local", M{});
    add("ke", M{{"Country", Texts({"KE"})}, {"Region", Texts({"AFRICA"})}, {"ProjectManager", "Olive Owner"},
                {"ProjectManagerID", Texts({"s_owner"})}});
    // The owner stands in a milestone and not in the initiative's own fields, so finding it needs
    // a look into the nested list.
    add("milestone", M{{"Country", Texts({"SG"})}, {"Region", Texts({"ASEAN"})},
                       {"Milestones", Value(List{Value(M{{"Owner", "Olive Owner"}, {"OwnerID", Texts({"s_owner"})}})})}});
    add("byname", M{{"AccountableExecutive", "Olive Owner"}});
    // The counterpart of "byname": the id matches while the name does not, so each of the two is
    // found through one way of matching.
    add("bylogin", M{{"AccountableExecutive", "Somebody"}, {"AccountableExecutiveID", Texts({"s_owner"})}});
    // The login id is embedded in a longer text, so an id field is expected to match by containing
    // it, unlike the investment id below. Being global, it drops out once the owner's session has
    // a country.
    add("ownedglobal", M{{"IsGlobal", true}, {"Country", Texts({"IN"})}, {"Region", Texts({"SOUTHASIA"})},
                         {"TechnologyLeadID", Texts({"x-s_owner-x"})}});
    // The investment id names the owner only when it equals the login id exactly.
    add("byinvestment", M{{"InvestmentId", "s_owner"}});
    add("byinvestmentcase", M{{"InvestmentId", "S_OWNER-1"}});
    AddTask(M{{"name", "scope task"}});
  }

  std::set<std::string> Names(const std::set<std::string>& ids) {
    std::set<std::string> out;
    // An id that no initiative of this test has comes out as "?" and the id, so a stray result
    // shows in the failure text.
    for (const auto& id : ids) out.insert(names_.count(id) ? names_[id] : "?" + id);
    return out;
  }
  std::vector<std::string> AllIds() {
    std::vector<std::string> out;
    for (const auto& [name, id] : ids_) out.push_back(id);
    return out;
  }

  std::map<std::string, std::string> ids_, names_;
};

// The expected set is compared whole, so a missing initiative fails a case just as an extra one
// does.
struct ScopeCase {
  const char* name;
  const char* login;
  const char* username;  // the session's login id (the account's login id unless nullptr)
  const char* fullName;
  const char* region;
  const char* country;
  std::set<std::string> initiatives;
};

TEST_F(Scope, ResultsAreNarrowedByRightsRegionAndCountry) {
  const std::set<std::string> all{"sg",     "in",     "sgelsewhere", "global",      "local",       "ke",
                                  "milestone", "byname", "bylogin", "ownedglobal", "byinvestment", "byinvestmentcase"};
  // With ASEAN and SG, "sgelsewhere" (EMEA) is expected and "in" (ASEAN) is not; with ASEAN alone
  // it is the other way round. The reader gets global initiatives in both cases, even
  // "ownedglobal", whose own country is IN.
  const ScopeCase cases[] = {
      {"a global reader without region or country sees all", "s_reader", nullptr, "", "", "", all},
      {"a reader with a region and a country is narrowed by the country only", "s_reader", nullptr, "", "ASEAN", "SG",
       {"sg", "sgelsewhere", "milestone", "global", "ownedglobal"}},
      {"a reader with a region only", "s_reader", nullptr, "", "ASEAN", "",
       {"sg", "in", "milestone", "global", "ownedglobal"}},
      {"a region-scope reader sees initiatives with a region", "s_region", nullptr, "", "", "",
       {"sg", "in", "sgelsewhere", "ke", "milestone", "ownedglobal"}},
      {"an owner by login id", "s_owner", nullptr, "", "", "",
       {"ke", "milestone", "bylogin", "ownedglobal", "byinvestment"}},
      {"an owner by full name only", "s_owner", "", "Olive Owner", "", "", {"ke", "milestone", "byname"}},
      {"an owner by both", "s_owner", nullptr, "Olive Owner", "", "",
       {"ke", "milestone", "byname", "bylogin", "ownedglobal", "byinvestment"}},
      {"an owner with a country sees that country's or non-global initiatives", "s_owner", nullptr, "Olive Owner", "",
       "SG", {"ke", "milestone", "byname", "bylogin", "byinvestment"}},
      {"a user with no right gets no initiative", "s_none", nullptr, "", "", "", {}},
      {"a user with no right and a country gets no initiative", "s_none", nullptr, "", "", "SG", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Browser b = SignIn(c.login, c.fullName, c.region, c.country);
    // An empty text replaces the login id that signing in stored, which leaves the full name as
    // the one thing to match: "bylogin", "ownedglobal" and "byinvestment" then drop out.
    if (c.username) SetSession(b, "username", c.username);
    Answer a = Search(b, "getresult", M{{"Keyword", "SCOPE"}});
    EXPECT_EQ(Names(ListIDs(a)), c.initiatives);
    Value data = Data(a);
    ASSERT_TRUE(data.IsMap());
    // Every initiative found has its project-name hit, and the task is always found.
    EXPECT_EQ(data.AsM().Get("ProjectName").Len(), c.initiatives.size());
    // Holds for s_none too, whose initiative set is empty.
    EXPECT_EQ(Keywords(data.AsM().Get("TaskName")), std::vector<std::string>{"scope task"});
    // Empty lists are written as lists.
    for (const char* list : {"ListID", "ProblemStatement", "Filenames", "TaskDesc"}) {
      const Value* v = data.AsM().Find(list);
      ASSERT_NE(v, nullptr) << list;
      EXPECT_TRUE(v->IsList()) << list;
    }
    // Looks at the raw body as well, where an empty list has to be written with brackets and not
    // as null.
    EXPECT_NE(a.body.find("\"ListID\":["), std::string::npos) << a.body;
  }
}

TEST_F(Scope, ListedInitiativesStillPassTheOtherConditions) {
  Browser b = SignIn("s_reader", "", "", "KE");
  // The keyword hits nothing, so whatever comes back entered through the Initiatives list. Of the
  // twelve ids sent, country KE leaves "ke" and the two global ones.
  Answer a = Search(b, "getresult", M{{"Keyword", "nothing matches"}, {"Initiatives", Ids(AllIds())}});
  EXPECT_EQ(Names(ListIDs(a)), (std::set<std::string>{"ke", "global", "ownedglobal"}));
  Browser none = SignIn("s_none");
  EXPECT_TRUE(ListIDs(Search(none, "getresult", M{{"Keyword", "x"}, {"Initiatives", Ids(AllIds())}})).empty());
}

// Ownership does not narrow suggestions: the owner with country SG is expected to get all but the
// two global initiatives, including "local" and "in", which GetResult withholds from the same
// account.
TEST_F(Scope, SuggestionsAreNarrowedByTheCountryAndTheRightToSeeInitiatives) {
  const struct {
    const char* name;
    const char* login;
    const char* country;
    std::set<std::string> initiatives;
  } cases[] = {
      {"a reader without a country", "s_reader", "",
       {"sg", "in", "sgelsewhere", "global", "local", "ke", "milestone", "byname", "bylogin", "ownedglobal",
        "byinvestment", "byinvestmentcase"}},
      {"a reader with a country sees it and the global ones", "s_reader", "SG",
       {"sg", "sgelsewhere", "milestone", "global", "ownedglobal"}},
      {"an owner with a country sees it and the non-global ones", "s_owner", "SG",
       {"sg", "in", "sgelsewhere", "local", "ke", "milestone", "byname", "bylogin", "byinvestment",
        "byinvestmentcase"}},
      {"a user with no right gets tasks only", "s_none", "SG", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Browser b = SignIn(c.login, "", "", c.country);
    // Here Data is one flat list of hits, where GetResult answers a map with a list for each
    // field.
    Value data = Data(Search(b, "autocomplete", M{{"Keyword", "scope"}, {"Initiatives", Ids(AllIds())}}));
    std::set<std::string> got;
    bool task = false;
    for (const auto& k : Keywords(data)) {
      // The task has the same prefix and has to be set aside first, or it would enter the set as
      // "task". An initiative's "scope sg" is cut to "sg".
      if (k == "scope task") task = true;
      else got.insert(k.substr(std::string("scope ").size()));
    }
    EXPECT_TRUE(task);
    EXPECT_EQ(got, c.initiatives);
  }
}

}  // namespace
}  // namespace duvev_search_test
