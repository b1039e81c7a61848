// The activity grid request: decoding, date-time texts, the selection lists, the filter tree in each
// dialect, the sort keys and the field check, as tables of request -> conditions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/duv-ev/controllers/access_reports/activity_grid.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/time.h"

namespace {

namespace reports = duvev::controllers::reports;
using reports::GridDialect;
using toolkit::M;
using toolkit::Value;

// A condition tree as one line: "$and[$eq(country,"NL"),$contains(loginid,["ab"])]"; date-times in UTC.
std::string Show(const Value& v);
// Walks a condition tree from the top: and/or nodes print their members in order inside brackets,
// and any other operator prints as operator(field,value). Member order is therefore part of what
// the tests compare. A null filter prints as "null", so it cannot be mistaken for an absent one.
std::string Show(const dalven::FilterPtr& f) {
  if (!f) return "null";
  if (f->Op == dalven::OpAnd || f->Op == dalven::OpOr) {
    dalven::Filters members;
    dalven::SubFilters(*f, &members);
    std::string out = f->Op + "[";
    for (size_t i = 0; i < members.size(); ++i) out += (i ? "," : "") + Show(members[i]);
    return out + "]";
  }
  return f->Op + "(" + f->Field + "," + Show(f->Value) + ")";
}
// Strings are quoted but not escaped, and a value that is no time, string or list prints only its
// type's name. Two different numbers would look the same here, so an expectation on a number needs
// another check.
std::string Show(const Value& v) {
  if (v.IsTime()) return v.AsTime().UTC().RFC3339Nano();
  if (v.IsString()) return "\"" + v.Str() + "\"";
  if (v.IsList()) {
    std::string out = "[";
    for (size_t i = 0; i < v.Items().size(); ++i) out += (i ? "," : "") + Show(v.Items()[i]);
    return out + "]";
  }
  return v.TypeName();
}
// Conditions side by side at the top level are joined by " ; ", which tells them apart from
// members of one $and or $or. An empty list gives an empty text, the form the tables use for "adds
// nothing"; an empty group would still show as "$and[]".
std::string Show(const dalven::Filters& fs) {
  std::string out;
  for (size_t i = 0; i < fs.size(); ++i) out += (i ? " ; " : "") + Show(fs[i]);
  return out;
}

// Uses EXPECT because gtest's fatal assertions cannot stand in a function that returns a value.
// After a parse error the test is marked as failed, but decoding still runs on whatever value came
// back.
reports::ActivityGridRequest Decode(const std::string& json) {
  auto [v, err] = toolkit::ParseJson(json);
  EXPECT_FALSE(err) << json;
  return reports::DecodeActivityGridRequest(v);
}

// Only the Filter part of the request reaches the tree; sort keys and selection lists have their
// own tests. With the default argument the rule is an empty function, which means no special
// treatment of full names.
std::string Tree(const std::string& json, GridDialect dialect, const reports::FullNameRule& rule = {}) {
  return Show(reports::TreeFilters(Decode(json).Filter, dialect, rule));
}

// Keys match whatever their case, at the top level and inside entries, while the values keep
// theirs. A value of the wrong type does not fail the request but becomes an empty text.
TEST(GridRequest, DecodesKeysInAnyCaseAndOnlyTextValues) {
  auto r = Decode(R"({"skip": 20, "TAKE": 10, "filter": {"logic": "and", "filters": [
      {"field": "loginid", "OPERATOR": "eq", "value": 12},
      {"Field": "country", "Operator": "eq", "Value": "NL", "Filters": [{"Field": "a", "Value": true}]}]},
      "sort": [{"field": "Created", "dir": "desc"}], "key": "k", "loginid": ["a", 3, "b"], "StartDate": 5})");
  EXPECT_EQ(r.Skip, 20);
  EXPECT_EQ(r.Take, 10);
  EXPECT_EQ(r.Filter.Logic, "and");
  ASSERT_EQ(r.Filter.Filters.size(), 2u);
  EXPECT_EQ(r.Filter.Filters[0].Field, "loginid");
  EXPECT_EQ(r.Filter.Filters[0].Operator, "eq");
  EXPECT_EQ(r.Filter.Filters[0].Value, "");  // a number is not taken as the text
  EXPECT_EQ(r.Filter.Filters[1].Value, "NL");
  ASSERT_EQ(r.Filter.Filters[1].Filters.size(), 1u);
  EXPECT_EQ(r.Filter.Filters[1].Filters[0].Value, "");
  ASSERT_EQ(r.Sort.size(), 1u);
  EXPECT_EQ(r.Sort[0].Field, "Created");
  EXPECT_EQ(r.Key, "k");
  // The number in the middle becomes an empty text and is not dropped, so the list keeps its
  // length and the other entries their positions.
  EXPECT_EQ(r.LoginID, (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(r.StartDate, "");
  // A value sent as a number leaves the entry empty: "eq" on loginid with an empty text.
  EXPECT_EQ(Tree(R"({"Filter": {"Logic": "and", "Filters": [{"Field": "loginid", "Operator": "eq", "Value": 7}]}})",
                 GridDialect::SessionTree),
            "$and[$eq(loginid,\"\")]");
}

// These bodies are valid JSON but no objects. Decoding reports no error for them and yields a
// request without filters or sort keys, so the sort falls back to the default passed as the last
// argument.
TEST(GridRequest, ABodyThatIsNoObjectIsTheZeroRequest) {
  for (const char* body : {"[1,2]", "\"text\"", "null", "12"}) {
    auto r = Decode(body);
    EXPECT_EQ(r.Skip, 0) << body;
    EXPECT_TRUE(r.Filter.Filters.empty()) << body;
    EXPECT_EQ(reports::SortKeys(r.Sort, GridDialect::SessionTree, "-created"), std::vector<std::string>{"-created"});
  }
  EXPECT_TRUE(reports::DecodeActivityGridRequest(Value()).Sort.empty());
}

// The accepted form is exactly fourteen digits: year, month, day, hour, minute, second. Anything
// else gives the zero time 0001-01-01 with no error, including 29 February in a year that is no
// leap year, month 13, hour 24, a text of thirteen digits and a trailing letter.
TEST(GridRequest, DateTimeTexts) {
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"20240131000000", "2024-01-31T00:00:00Z"}, {"20240229235959", "2024-02-29T23:59:59Z"},
      {"20230229000000", "0001-01-01T00:00:00Z"}, {"2024-01-31", "0001-01-01T00:00:00Z"},
      {"2024013100000", "0001-01-01T00:00:00Z"},  {"20241301000000", "0001-01-01T00:00:00Z"},
      {"20240101240000", "0001-01-01T00:00:00Z"}, {"2024010100000x", "0001-01-01T00:00:00Z"},
      {"", "0001-01-01T00:00:00Z"},
  };
  for (const auto& c : cases) EXPECT_EQ(reports::GridDateTime(c.text).UTC().RFC3339Nano(), c.want) << c.text;
}

// The conditions come in a fixed order, start, finish, login and then country, although the body
// lists the country before the login.
TEST(GridRequest, SelectionListsAndDateRangeInTheirOrder) {
  // Maps each selection list to the stored field it filters. Action is left unset at first, so the
  // "Open" in the body adds no condition; the empty UserRoles list adds none either, although its
  // field is set.
  reports::SelectionKeys keys;
  keys.LoginID = "loginid";
  keys.FullName = "fullname";
  keys.Country = "country";
  keys.UserRoles = "group";
  keys.Start = "created";
  keys.Finish = "expired";
  auto r = Decode(R"({"StartDate": "20240101000000", "FinishDate": "20240131000000", "Country": ["NL", "BE"],
                      "LoginID": ["ann"], "Action": ["Open"], "UserRoles": []})");
  // The finish date is moved on by one day: 31 January at 00:00 becomes a bound of 1 February at
  // 00:00, which takes in the whole last day.
  EXPECT_EQ(Show(reports::SelectionFilters(r, keys)),
            "$gte(created,2024-01-01T00:00:00Z) ; $lte(expired,2024-02-01T00:00:00Z) ; $in(loginid,[\"ann\"]) ; "
            "$in(country,[\"NL\",\"BE\"])");
  // With the field now set, the action list gives its $in. The second body also separates a
  // missing date from an unreadable one: the absent StartDate adds no condition, while "junk" is
  // read as the zero time and, after the added day, becomes 0001-01-02.
  keys.Action = "do";
  EXPECT_EQ(Show(reports::SelectionFilters(Decode(R"({"Action": ["Open"], "FinishDate": "junk"})"), keys)),
            "$lte(expired,0001-01-02T00:00:00Z) ; $in(do,[\"Open\"])");
}

// Entries with sub-entries and plain entries are gathered into two groups, the sub-entries' group
// first, and each non-empty group is combined once by the outer Logic. For "or" with sub-entry a,
// plain NL and sub-entry b this gives $or[a,b] followed by $or[NL]. Only the exact text "and"
// gives $and, so "AND" ends up as $or.
TEST(GridRequest, TreeForm) {
  struct Case {
    const char* what;
    // Matters for startswith and endswith, which the usage grid turns into conditions and the
    // session list ignores.
    GridDialect dialect;
    const char* body;
    // The filters as Show prints them. An empty text means that no condition was added, the
    // outcome for operators the dialect does not know; matching is by exact case, so "Eq" is
    // unknown here while "eq" is not.
    const char* want;
  } cases[] = {
      {"two plain entries with and", GridDialect::SessionTree,
       R"({"Filter": {"Logic": "and", "Filters": [{"Field": "country", "Operator": "eq", "Value": "NL"},
           {"Field": "loginid", "Operator": "contains", "Value": "ab"}]}})",
       "$and[$eq(country,\"NL\"),$contains(loginid,[\"ab\"])]"},
      {"two plain entries with or", GridDialect::SessionTree,
       R"({"Filter": {"Logic": "or", "Filters": [{"Field": "country", "Operator": "eq", "Value": "NL"},
           {"Field": "loginid", "Operator": "contains", "Value": "ab"}]}})",
       "$or[$eq(country,\"NL\"),$contains(loginid,[\"ab\"])]"},
      {"AND in capitals combines by or", GridDialect::SessionTree,
       R"({"Filter": {"Logic": "AND", "Filters": [{"Field": "country", "Operator": "eq", "Value": "NL"},
           {"Field": "country", "Operator": "eq", "Value": "BE"}]}})",
       "$or[$eq(country,\"NL\"),$eq(country,\"BE\")]"},
      {"a date window from two sub-entries with and", GridDialect::SessionTree,
       R"({"Filter": {"Logic": "and", "Filters": [{"Filters": [
           {"Field": "created", "Operator": "gte", "Type": "date", "Value": "20240101000000"},
           {"Field": "created", "Operator": "lte", "Type": "date", "Value": "20240131000000"}]}]}})",
       "$and[$gte(created,2024-01-01T00:00:00Z),$lte(created,2024-01-31T00:00:00Z)]"},
      {"the same window with or", GridDialect::SessionTree,
       R"({"Filter": {"Logic": "or", "Filters": [{"Filters": [
           {"Field": "created", "Operator": "gte", "Type": "date", "Value": "20240101000000"},
           {"Field": "created", "Operator": "lte", "Type": "date", "Value": "20240131000000"}]}]}})",
       "$or[$gte(created,2024-01-01T00:00:00Z),$lte(created,2024-01-31T00:00:00Z)]"},
      {"an entry with its own condition and sub-entries counts the sub-entries only", GridDialect::SessionTree,
       R"({"Filter": {"Logic": "and", "Filters": [{"Field": "country", "Operator": "eq", "Value": "NL", "Filters": [
           {"Field": "loginid", "Operator": "eq", "Value": "ann"}]}]}})",
       "$and[$eq(loginid,\"ann\")]"},
      {"sub-entries of all entries combine once, plain ones once", GridDialect::SessionTree,
       R"({"Filter": {"Logic": "or", "Filters": [
           {"Filters": [{"Field": "loginid", "Operator": "eq", "Value": "a"}]},
           {"Field": "country", "Operator": "eq", "Value": "NL"},
           {"Filters": [{"Field": "loginid", "Operator": "eq", "Value": "b"}]}]}})",
       "$or[$eq(loginid,\"a\"),$eq(loginid,\"b\")] ; $or[$eq(country,\"NL\")]"},
      {"neq, gt, lt, Eq and an unknown date operator add nothing", GridDialect::SessionTree,
       R"({"Filter": {"Logic": "and", "Filters": [{"Field": "country", "Operator": "neq", "Value": "NL"},
           {"Field": "country", "Operator": "gt", "Value": "NL"}, {"Field": "country", "Operator": "Eq", "Value": "NL"},
           {"Field": "created", "Operator": "contains", "Type": "date", "Value": "20240101000000"},
           {"Filters": [{"Field": "country", "Operator": "neq", "Value": "NL"}]}]}})",
       ""},
      {"the session list knows no startswith", GridDialect::SessionTree,
       R"({"Filter": {"Logic": "and", "Filters": [{"Field": "country", "Operator": "startswith", "Value": "N"},
           {"Field": "country", "Operator": "endswith", "Value": "L"}]}})",
       ""},
      {"the usage grid does", GridDialect::UsageTree,
       R"({"Filter": {"Logic": "and", "Filters": [{"Field": "country", "Operator": "startswith", "Value": "N"},
           {"Field": "country", "Operator": "endswith", "Value": "L"}]}})",
       "$and[$startwith(country,\"N\"),$endwith(country,\"L\")]"},
      {"a date eq", GridDialect::UsageTree,
       R"({"Filter": {"Logic": "and", "Filters": [{"Field": "dateaccess", "Operator": "eq", "Type": "date",
           "Value": "20240305140309"}]}})",
       "$and[$eq(dateaccess,2024-03-05T14:03:09Z)]"},
  };
  // A failing row prints its description, and the rows after it still run.
  for (const auto& c : cases) EXPECT_EQ(Tree(c.body, c.dialect), c.want) << c.what;
}

// The rule replaces the condition of a plain, non-date entry on fullname and receives only its
// text. Even "neq", which otherwise adds nothing in this form, reaches it. Date entries and
// sub-entries on the same field go the ordinary way.
TEST(GridRequest, TheFullNameRuleTakesPlainEntriesOnFullNameWhateverTheOperator) {
  std::vector<std::string> seen;
  // Stands in for a lookup of logins by name: it records each text it is asked for and answers
  // with a condition that is easy to recognise, "an" becoming $in(loginid,["x-an"]).
  reports::FullNameRule rule = [&](const std::string& v) {
    seen.push_back(v);
    return dalven::In("loginid", std::string("x-") + v);
  };
  const char* body = R"({"Filter": {"Logic": "and", "Filters": [
      {"Field": "fullname", "Operator": "neq", "Value": "an"},
      {"Field": "fullname", "Operator": "eq", "Type": "date", "Value": "20240101000000"},
      {"Filters": [{"Field": "fullname", "Operator": "eq", "Value": "sub"}]}]}})";
  // The sub-entry's group comes first with its ordinary $eq. In the plain group the first entry is
  // the rule's answer and the second the date comparison.
  EXPECT_EQ(Tree(body, GridDialect::SessionTree, rule),
            "$and[$eq(fullname,\"sub\")] ; $and[$in(loginid,[\"x-an\"]),$eq(fullname,2024-01-01T00:00:00Z)]");
  // One call only, so neither the date entry nor the sub-entry was handed to the rule.
  EXPECT_EQ(seen, std::vector<std::string>{"an"});
  // Only the session list has the rule.
  seen.clear();
  // Without the rule the "neq" entry falls away as an unknown operator, which leaves the date
  // entry alone in the plain group.
  EXPECT_EQ(Tree(body, GridDialect::UsageTree, rule), "$and[$eq(fullname,\"sub\")] ; $and[$eq(fullname,2024-01-01T00:00:00Z)]");
  EXPECT_TRUE(seen.empty());
}

// In this form the number of entries and their positions decide the outcome; E0 and E1 are the
// first and second entry. With two entries one operator can govern both: E0 "contains" with E1
// "neq" gives $ne twice, and under "or" a "gte" in E0 makes E1 a $gte too. One entry uses its own
// operator, and three add nothing. Logic has to be the exact lower-case word, so "AND" drops the
// filter here, where the tree form would make it $or.
TEST(GridRequest, PositionalForm) {
  struct Case {
    const char* what;
    const char* body;
    // Under "and" the conditions stand side by side, joined by " ; ", and under "or" a pair forms
    // one $or. The order is fixed as well: a span lists its upper bound before the lower one.
    const char* want;
  } cases[] = {
      {"AND in capitals adds nothing",
       R"({"Filter": {"Logic": "AND", "Filters": [{"Field": "loginid", "Operator": "eq", "Value": "a"}]}})", ""},
      {"and, one eq", R"({"Filter": {"Logic": "and", "Filters": [{"Field": "loginid", "Operator": "eq", "Value": "a"}]}})",
       "$eq(loginid,\"a\")"},
      {"and, one date eq",
       R"({"Filter": {"Logic": "and", "Filters": [{"Field": "created", "Operator": "eq", "Type": "date", "Value": "20240101000000"}]}})",
       "$eq(created,2024-01-01T00:00:00Z)"},
      {"and, one gte reads a date whatever the type",
       R"({"Filter": {"Logic": "and", "Filters": [{"Field": "created", "Operator": "gte", "Value": "20240101000000"}]}})",
       "$gte(created,2024-01-01T00:00:00Z)"},
      {"and, one neq", R"({"Filter": {"Logic": "and", "Filters": [{"Field": "country", "Operator": "neq", "Value": "NL"}]}})",
       "$ne(country,\"NL\")"},
      {"and, two eq add nothing",
       R"({"Filter": {"Logic": "and", "Filters": [{"Field": "loginid", "Operator": "eq", "Value": "a"},
           {"Field": "country", "Operator": "eq", "Value": "NL"}]}})",
       ""},
      {"and, E1 Eq",
       R"({"Filter": {"Logic": "and", "Filters": [{"Field": "loginid", "Operator": "x", "Value": "a"},
           {"Field": "country", "Operator": "Eq", "Value": "NL"}]}})",
       "$eq(loginid,\"a\") ; $eq(country,\"NL\")"},
      {"and, E1 Eq on a date takes E1 only",
       R"({"Filter": {"Logic": "and", "Filters": [{"Field": "loginid", "Operator": "x", "Value": "a"},
           {"Field": "created", "Operator": "Eq", "Type": "date", "Value": "20240101000000"}]}})",
       "$eq(created,2024-01-01T00:00:00Z)"},
      {"and, E0 contains and E1 neq give two $ne",
       R"({"Filter": {"Logic": "and", "Filters": [{"Field": "loginid", "Operator": "contains", "Value": "a"},
           {"Field": "country", "Operator": "neq", "Value": "NL"}]}})",
       "$ne(loginid,\"a\") ; $ne(country,\"NL\")"},
      {"and, a span from gte and lte",
       R"({"Filter": {"Logic": "and", "Filters": [{"Field": "created", "Operator": "gte", "Value": "20240101000000"},
           {"Field": "expired", "Operator": "lte", "Value": "20240201000000"}]}})",
       "$lte(expired,2024-02-01T00:00:00Z) ; $gte(created,2024-01-01T00:00:00Z)"},
      {"three entries add nothing",
       R"({"Filter": {"Logic": "and", "Filters": [{"Field": "a", "Operator": "eq", "Value": "1"},
           {"Field": "b", "Operator": "Eq", "Value": "2"}, {"Field": "c", "Operator": "Eq", "Value": "3"}]}})",
       ""},
      {"or, one startswith on a date is at or after it",
       R"({"Filter": {"Logic": "or", "Filters": [{"Field": "created", "Operator": "startswith", "Type": "date",
           "Value": "20240101000000"}]}})",
       "$gte(created,2024-01-01T00:00:00Z)"},
      {"or, one endswith on a date is at or before it",
       R"({"Filter": {"Logic": "or", "Filters": [{"Field": "created", "Operator": "endswith", "Type": "date",
           "Value": "20240101000000"}]}})",
       "$lte(created,2024-01-01T00:00:00Z)"},
      {"or, one startswith on a text",
       R"({"Filter": {"Logic": "or", "Filters": [{"Field": "loginid", "Operator": "startswith", "Value": "an"}]}})",
       "$startwith(loginid,\"an\")"},
      {"or, one gte adds nothing",
       R"({"Filter": {"Logic": "or", "Filters": [{"Field": "created", "Operator": "gte", "Value": "20240101000000"}]}})",
       ""},
      {"or, E1 Eq",
       R"({"Filter": {"Logic": "or", "Filters": [{"Field": "loginid", "Operator": "contains", "Value": "a"},
           {"Field": "loginid", "Operator": "Eq", "Value": "b"}]}})",
       "$or[$eq(loginid,\"a\"),$eq(loginid,\"b\")]"},
      {"or, E0 gte",
       R"({"Filter": {"Logic": "or", "Filters": [{"Field": "created", "Operator": "gte", "Value": "20240101000000"},
           {"Field": "expired", "Operator": "x", "Value": "20240201000000"}]}})",
       "$or[$gte(created,2024-01-01T00:00:00Z),$gte(expired,2024-02-01T00:00:00Z)]"},
      {"or, E1 endswith",
       R"({"Filter": {"Logic": "or", "Filters": [{"Field": "loginid", "Operator": "x", "Value": "a"},
           {"Field": "country", "Operator": "endswith", "Value": "L"}]}})",
       "$or[$endwith(loginid,\"a\"),$endwith(country,\"L\")]"},
  };
  // The operators' case matters in this dialect: a pair combines on "Eq" in E1, and the same pair
  // with "eq" gives an empty result.
  for (const auto& c : cases) EXPECT_EQ(Tree(c.body, GridDialect::Positional), c.want) << c.what;
}

// The two families read Dir in opposite ways. The tree forms ascend only on exactly "asc", so
// "ASC" or a missing Dir descends; the positional form descends only on exactly "desc", so "DESC"
// or a missing Dir ascends. The tree forms keep the field's case, while the positional one lowers
// it and adds "-created" at the end, even after "created" itself.
TEST(GridRequest, SortKeys) {
  struct Case {
    const char* what;
    GridDialect dialect;
    const char* body;
    std::vector<std::string> want;
  } cases[] = {
      {"tree, mixed case desc", GridDialect::SessionTree, R"({"Sort": [{"Field": "LoginID", "Dir": "desc"}]})",
       {"-LoginID"}},
      {"positional, mixed case desc", GridDialect::Positional, R"({"Sort": [{"Field": "LoginID", "Dir": "desc"}]})",
       {"-loginid", "-created"}},
      {"tree, created without Dir descends", GridDialect::SessionTree, R"({"Sort": [{"Field": "created"}]})",
       {"-created"}},
      {"positional, created without Dir ascends", GridDialect::Positional, R"({"Sort": [{"Field": "created"}]})",
       {"created", "-created"}},
      {"tree, asc ascends and DESC descends", GridDialect::UsageTree,
       R"({"Sort": [{"Field": "do", "Dir": "asc"}, {"Field": "module", "Dir": "ASC"}]})", {"do", "-module"}},
      {"positional, DESC ascends", GridDialect::Positional, R"({"Sort": [{"Field": "country", "Dir": "DESC"}]})",
       {"country", "-created"}},
      {"tree, none gives the default", GridDialect::UsageTree, R"({})", {"-dateaccess"}},
      {"positional, none gives -created", GridDialect::Positional, R"({})", {"-created"}},
      {"an entry without a field is dropped", GridDialect::SessionTree,
       R"({"Sort": [{"Field": "", "Dir": "desc"}, {"Dir": "asc"}]})", {"-dateaccess"}},
  };
  // Every row passes "-dateaccess" as the default. The positional rows still end in "-created",
  // which shows that this key does not come from the argument. The tree forms use the default only
  // when no entry names a field.
  for (const auto& c : cases)
    EXPECT_EQ(reports::SortKeys(Decode(c.body).Sort, c.dialect, "-dateaccess"), c.want) << c.what;
}

// A zero Take counts as not given and becomes the default. A fractional PageSize is not rounded
// but read as 0.
TEST(GridRequest, PagingPassesWithinTheGridsBounds) {
  auto r = Decode(R"({"Skip": 20, "Take": 0, "Page": 3, "PageSize": 10.5})");
  EXPECT_EQ(r.Skip, 20);
  EXPECT_EQ(r.Take, reports::kDefaultGridTake) << "no page size: the pages' own";
  EXPECT_EQ(r.Page, 3);
  EXPECT_EQ(r.PageSize, 0);
  struct Case {
    const char* body;
    // Expected values after the bounds are applied: a negative Skip becomes 0, a missing or
    // negative Take becomes the default, and one that is too large is cut to the maximum and not
    // refused.
    int64_t skip, take;
  } cases[] = {{R"({"Take": 25})", 0, 25},
               {R"({})", 0, reports::kDefaultGridTake},
               {R"({"Take": -4, "Skip": -9})", 0, reports::kDefaultGridTake},
               {R"({"Take": 100000000})", 0, reports::kMaxGridTake}};
  for (const auto& c : cases) {
    EXPECT_EQ(Decode(c.body).Skip, c.skip) << c.body;
    EXPECT_EQ(Decode(c.body).Take, c.take) << c.body;
  }
  // Unlike the plain decoding, which turns such bodies into an empty request, this entry point
  // returns an error. The first two texts fail to parse and the last two parse to something other
  // than an object; all four give the same message.
  for (const char* junk : {"", "{", "[]", "7"}) {
    auto [tree, perr] = toolkit::ParseJson(junk);
    EXPECT_EQ(reports::ReadActivityGridRequest(tree, perr).second.Text(), "The grid request is no JSON object") << junk;
  }
}

// The check covers both places where a request can name a field, the filter tree and the sort
// keys, and compares them with the stored keys of the list in question.
TEST(GridRequest, FieldCheckRefusesWhatIsNoStoredKey) {
  const auto& keys = reports::SessionStoredKeys();
  auto tree = [&](const char* body) { return reports::TreeFilters(Decode(body).Filter, GridDialect::SessionTree); };
  // The leading "-" of a sort key is its direction and not part of the name, so "-created" is
  // looked up as "created".
  EXPECT_FALSE(reports::CheckGridFields(
      tree(R"({"Filter": {"Logic": "and", "Filters": [{"Field": "country", "Operator": "eq", "Value": "NL"}]}})"),
      {"-created", "loginid"}, keys));
  // The unknown field sits second inside an $or, after a valid one, so the check has to go down
  // into groups and look at every member. The error text names the refused field.
  auto err = reports::CheckGridFields(
      tree(R"({"Filter": {"Logic": "or", "Filters": [{"Field": "country", "Operator": "eq", "Value": "NL"},
           {"Field": "$where", "Operator": "eq", "Value": "1"}]}})"),
      {}, keys);
  EXPECT_NE(err.Text().find("$where"), std::string::npos) << err.Text();
  err = reports::CheckGridFields({}, {"-password"}, keys);
  EXPECT_NE(err.Text().find("password"), std::string::npos) << err.Text();
  // Names are compared with their case. A tree dialect passes the field on as sent, so a sort on
  // "LoginID" is refused here, whereas the positional form would have lowered it to the stored
  // "loginid".
  err = reports::CheckGridFields({}, {"-LoginID"}, keys);
  EXPECT_TRUE(err);
  // Each list has its own set of keys: "created" is accepted for the sessions above and refused
  // for the audit log, whose time field is "dateaccess".
  EXPECT_FALSE(reports::CheckGridFields({}, {"-dateaccess", "sessionid"}, reports::AuditLogStoredKeys()));
  EXPECT_TRUE(reports::CheckGridFields({}, {"created"}, reports::AuditLogStoredKeys()));
}

}  // namespace

namespace {

// The older form differs from the positional one in the spelling it expects from the second entry:
// "eq" combines the pair and "Eq" does not.
TEST(GridRequest, TheOlderPositionalFormTakesE1sLowerCaseEq) {
  // One body read in both dialects: the older form gives two conditions side by side, the newer
  // one none.
  const char* twoEq = R"({"Filter": {"Logic": "and", "Filters": [{"Field": "loginid", "Operator": "eq", "Value": "a"},
      {"Field": "country", "Operator": "eq", "Value": "NL"}]}})";
  EXPECT_EQ(Tree(twoEq, GridDialect::OlderPositional), "$eq(loginid,\"a\") ; $eq(country,\"NL\")");
  EXPECT_EQ(Tree(twoEq, GridDialect::Positional), "");
  const char* capital = R"({"Filter": {"Logic": "or", "Filters": [{"Field": "loginid", "Operator": "x", "Value": "a"},
      {"Field": "loginid", "Operator": "Eq", "Value": "b"}]}})";
  EXPECT_EQ(Tree(capital, GridDialect::OlderPositional), "");
  EXPECT_EQ(Tree(R"({"Filter": {"Logic": "or", "Filters": [{"Field": "created", "Operator": "lte", "Value": "20240101000000"}]}})",
                 GridDialect::OlderPositional),
            "");
  // Sorting follows the positional rules: lowered names, ascending without a Dir, and "-created"
  // added at the end.
  EXPECT_EQ(reports::SortKeys(Decode(R"({"Sort": [{"Field": "LoginID", "Dir": "desc"}, {"Field": "Country"}]})").Sort,
                              GridDialect::OlderPositional, "-created"),
            (std::vector<std::string>{"-loginid", "country", "-created"}));
}

// Only the first letter of a word is raised and nothing is lowered, so "ALREADY" stays as it is.
// An apostrophe, a hyphen and a no-break space start a new word; an underscore, a digit and an
// accented letter do not, hence "Don'T" but "X_y" and "1st".
TEST(GridRequest, TitleCase) {
  // In the table below some literals are split before a "b" because a hex escape takes in every
  // hex digit that follows; written in one piece, the "b" would become part of the escape.
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"open page", "Open Page"}, {"don't", "Don'T"}, {"x_y z-w", "X_y Z-W"}, {"1st two", "1st Two"},
      {"", ""}, {"ALREADY Up", "ALREADY Up"}, {"caf\xC3\xA9 bar", "Caf\xC3\xA9 Bar"},
      {"a\xC3\xA9" "b", "A\xC3\xA9" "b"}, {"a\xC2\xA0" "b", "A\xC2\xA0" "B"},
  };
  for (const auto& c : cases) EXPECT_EQ(reports::ReportTitleCase(c.in), c.want) << c.in;
}

}  // namespace
