// Reading through the CSV driver: conditions, parameters, the skip/take window, column selection and
// fetching into maps and records.
#include "csv_fixture.h"
#include "dalven/dbc/csv/filter_builder.h"
#include "toolkit/convert.h"
#include "toolkit/date_format.h"
#include "toolkit/json.h"
#include "toolkit/record.h"

namespace csvtest {

struct Row {
  std::string Name;
  // The default values matter: a fetched record without a matching column shows them.
  int Amount = 0;
  double Price = 0;
};
PXQ_RECORD(csvtest, Row, (Name)(Amount)(Price))

struct Text {
  // Text on purpose, while the Amount column of People is detected as "int".
  std::string Amount;
};
PXQ_RECORD(csvtest, Text, (Amount))

namespace {

using toolkit::M;
using toolkit::Value;

// Looks up the exact key "Name", so it also relies on rows being keyed in the header's spelling.
std::vector<std::string> Names(const toolkit::Ms& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.GetString("Name"));
  return out;
}

class CursorTest : public CsvTest {
 protected:
  // Amount is detected as "int" from Ann's 12. Two rows share that value, so a condition on it can
  // match more than one row.
  std::shared_ptr<csv::Connection> People() {
    return Open(WriteFile("p.csv", "Name,Amount\nAnn,12\nBob,7\nCy,12\n"), M{{"useheader", true}});
  }
  // Ten rows numbered 1 to 10 under the column N.
  std::shared_ptr<csv::Connection> Ten() {
    // The first row holds 1, which makes N an "int" column and lets conditions compare numbers.
    std::string s = "Name,N\n";
    for (int i = 1; i <= 10; ++i) s += "r" + std::to_string(i) + "," + std::to_string(i) + "\n";
    return Open(WriteFile("ten.csv", s), M{{"useheader", true}});
  }
};

TEST_F(CursorTest, ConditionOnAnyCaseFieldDeliversHeaderNamedRows) {
  auto conn = People();
  // Condition fields match columns in any letter case, while the delivered keys keep the header's
  // spelling.
  auto [cur, err] = conn->NewQuery()->Where(dalven::Eq("AMOUNT", 12))->Cursor();
  ASSERT_FALSE(err) << err.Text();
  // Counting does not use up the rows: the Fetch after it still delivers both.
  EXPECT_EQ(cur->Count(), 2);
  toolkit::Ms rows;
  // A count of 0 asks for all remaining rows.
  ASSERT_FALSE(cur->Fetch(&rows, 0, true));
  EXPECT_EQ(Names(rows), (std::vector<std::string>{"Ann", "Cy"}));
  EXPECT_EQ(rows[0].KeyList(), (std::vector<std::string>{"Amount", "Name"}));
  EXPECT_EQ(rows[0].GetInt("Amount"), 12);
}

TEST_F(CursorTest, GroupsAndSeveralWhereParts) {
  auto conn = People();
  // Several Where calls must all hold. The Or group admits Ann and Bob, and Amount below 10 leaves
  // only Bob with 7.
  auto [cur, err] = conn->NewQuery()
                        ->Where(dalven::Or(dalven::Eq("name", "Ann"), dalven::Eq("NAME", "Bob")))
                        ->Where(dalven::Lt("Amount", 10))
                        ->Cursor();
  ASSERT_FALSE(err) << err.Text();
  toolkit::Ms rows;
  ASSERT_FALSE(cur->Fetch(&rows, 0, true));
  EXPECT_EQ(Names(rows), std::vector<std::string>{"Bob"});
}

TEST_F(CursorTest, SelectCutsColumns) {
  auto conn = People();
  {
    // The column is chosen by "name" but delivered as "Name".
    auto [cur, err] = conn->NewQuery()->Select("name")->Cursor();
    ASSERT_FALSE(err);
    toolkit::Ms rows;
    ASSERT_FALSE(cur->Fetch(&rows, 0, true));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].KeyList(), std::vector<std::string>{"Name"});
  }
  {
    auto [cur, err] = conn->NewQuery()->Select("*")->Cursor();
    toolkit::Ms rows;
    ASSERT_FALSE(cur->Fetch(&rows, 0, true));
    EXPECT_EQ(rows[0].Len(), 2u);
  }
}

TEST_F(CursorTest, SkipAndTakeWindow) {
  struct Case {
    int64_t skip, take;
    std::vector<std::string> want;
  };
  // Skip is applied before take: 2/3 gives r3 to r5, 8/5 runs out after r10, and 12 lies past the
  // end, which gives no rows and no error. Zero means that the call is left out.
  std::vector<Case> cases = {
      {2, 3, {"r3", "r4", "r5"}}, {8, 5, {"r9", "r10"}}, {12, 0, {}}, {0, 3, {"r1", "r2", "r3"}}, {0, 0, {}}};
  // Fills in the last case, 0/0, which has no window and so expects all ten rows.
  cases.back().want = {"r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8", "r9", "r10"};
  auto conn = Ten();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.skip) + "/" + std::to_string(c.take));
    auto q = conn->NewQuery()->Where(dalven::Gte("n", 1));
    if (c.skip) q = q->Skip(c.skip);
    if (c.take) q = q->Take(c.take);
    auto [cur, err] = q->Cursor();
    ASSERT_FALSE(err) << err.Text();
    // Count covers the window and not all matches: 8/5 counts 2, although ten rows meet the
    // condition.
    EXPECT_EQ(cur->Count(), static_cast<int64_t>(c.want.size()));
    toolkit::Ms rows;
    ASSERT_FALSE(cur->Fetch(&rows, 0, true));
    EXPECT_EQ(Names(rows), c.want);
  }
}

TEST_F(CursorTest, FetchGoesOnWhereTheLastStopped) {
  auto conn = Open(WriteFile("f.csv", "Name\na\nb\nc\nd\ne\n"), M{{"useheader", true}});
  auto [cur, err] = conn->NewQuery()->Cursor();
  ASSERT_FALSE(err);
  toolkit::Ms rows;
  ASSERT_FALSE(cur->Fetch(&rows, 2, false));
  EXPECT_EQ(Names(rows), (std::vector<std::string>{"a", "b"}));
  // Fetch replaces the content of the target. After this call rows holds only c and d, not a to d.
  ASSERT_FALSE(cur->Fetch(&rows, 2, false));
  EXPECT_EQ(Names(rows), (std::vector<std::string>{"c", "d"}));
  ASSERT_FALSE(cur->Fetch(&rows, 0, false));
  EXPECT_EQ(Names(rows), (std::vector<std::string>{"e"}));
  // Fetching past the end is no error; it empties the list.
  ASSERT_FALSE(cur->Fetch(&rows, 0, false));
  EXPECT_TRUE(rows.empty());
  // ResetFetch starts again at the first row.
  ASSERT_FALSE(cur->ResetFetch());
  ASSERT_FALSE(cur->Fetch(&rows, 0, true));
  EXPECT_EQ(Names(rows), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
}

TEST_F(CursorTest, ResetFetchWithWindowRepeatsTheSameRows) {
  auto conn = Ten();
  // The window counts matching rows, not file rows. N of at least 4 starts at r4, one is skipped,
  // and two are taken: r5 and r6.
  auto [cur, err] = conn->NewQuery()->Where(dalven::Gte("N", 4))->Skip(1)->Take(2)->Cursor();
  ASSERT_FALSE(err);
  toolkit::Ms first, again;
  ASSERT_FALSE(cur->Fetch(&first, 0, false));
  // The reset has to restart the skip and take counts along with the reader, or the second fetch
  // would return other rows than the first.
  ASSERT_FALSE(cur->ResetFetch());
  ASSERT_FALSE(cur->Fetch(&again, 0, true));
  EXPECT_EQ(Names(first), (std::vector<std::string>{"r5", "r6"}));
  EXPECT_EQ(Names(again), Names(first));
}

TEST_F(CursorTest, SingleRecordTargets) {
  auto conn = People();
  {
    auto [cur, err] = conn->NewQuery()->Where(dalven::Eq("Name", "Nobody"))->Cursor();
    Row r{"keep", 99, 1.5};
    // Finding no row is not an error for a single record, and the record keeps its old values.
    ASSERT_FALSE(cur->Fetch(&r, 1, true));
    EXPECT_EQ(r.Name, "keep");
    EXPECT_EQ(r.Amount, 99);
  }
  {
    auto [cur, err] = conn->NewQuery()->Cursor();
    Row r;
    // A single record can hold one row, so asking for two is refused.
    EXPECT_EQ(cur->Fetch(&r, 2, true).Text(),
              "[quenmar.dalven.dbc.csv.Cursor.Fetch] Model object should be pointer of slice");
  }
  {
    auto [cur, err] = conn->NewQuery()->Where(dalven::Eq("name", "Bob"))->Cursor();
    // Price starts at 7.5 so that the check below can tell a replaced record from one that is only
    // partly filled.
    Row r{"old", 0, 7.5};
    ASSERT_FALSE(cur->Fetch(&r, 1, true));
    EXPECT_EQ(r.Name, "Bob");
    EXPECT_EQ(r.Amount, 7);
    EXPECT_EQ(r.Price, 0);  // the target receives a new record: fields without a column are zero
  }
}

TEST_F(CursorTest, RecordFieldsTakeTheirOwnKinds) {
  // amount is a text column (the sample is empty), yet the integer field receives a number.
  auto conn = Open(WriteFile("k.csv", "Name,amount\nAnn,\nBob,12\n"), M{{"useheader", true}});
  auto [cur, err] = conn->NewQuery()->Where(dalven::Eq("name", "Bob"))->Cursor();
  std::vector<Row> rows;
  ASSERT_FALSE(cur->Fetch(&rows, 0, true));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Amount, 12);
  // A text field read from an "int" column receives the number's text.
  auto c2 = People();
  // Here the conversion goes the other way, from a number column to a text field.
  auto [cur2, err2] = c2->NewQuery()->Cursor();
  std::vector<Text> texts;
  ASSERT_FALSE(cur2->Fetch(&texts, 0, true));
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0].Amount, "12");
}

TEST_F(CursorTest, ParametersStandInForAtValues) {
  auto conn = People();
  // The parameter's key includes the @ sign.
  M parms{{"@amt", 12}};
  auto [cur, err] = conn->NewQuery()->Where(dalven::Eq("Amount", "@amt"))->Cursor(parms);
  ASSERT_FALSE(err);
  EXPECT_EQ(cur->Count(), 2);
  auto [cur2, err2] = conn->NewQuery()->Where(dalven::Eq("Name", "@other"))->Cursor(parms);
  EXPECT_EQ(cur2->Count(), 0);  // no such parameter: compared as the text itself

  // The caller's filter is not changed.
  auto f = dalven::Eq("Amount", "@amt");
  // ReadVariable returns a new filter with the field name in lower case and the parameter filled
  // in, so one filter can be run again with other parameters.
  auto prepared = csv::ReadVariable(f, parms);
  EXPECT_EQ(f->Field, "Amount");
  EXPECT_EQ(f->Value.Str(), "@amt");
  EXPECT_EQ(prepared->Field, "amount");
  EXPECT_EQ(prepared->Value.Int(), 12);
  // Parameters are replaced inside value lists too; the plain 3 stays as it is.
  auto in = csv::ReadVariable(dalven::In("X", "@amt", 3), parms);
  EXPECT_EQ(in->Value.Items()[0].Int(), 12);
  auto texts = csv::ReadVariable(dalven::Contains("X", "@name", "b"), M{{"@name", "ann"}});
  std::vector<std::string> got;
  ASSERT_TRUE(texts->Value.Get(&got));
  EXPECT_EQ(got, (std::vector<std::string>{"ann", "b"}));
  // Groups are followed down to the filters in them, which get the same lower-case names and
  // values.
  auto grp = csv::ReadVariable(dalven::Or(dalven::Eq("A", "@amt")), parms);
  dalven::Filters subs;
  ASSERT_TRUE(dalven::SubFilters(*grp, &subs));
  EXPECT_EQ(subs[0]->Field, "a");
  EXPECT_EQ(subs[0]->Value.Int(), 12);
}

TEST_F(CursorTest, DateConditionsCompareDatesInFetch) {
  auto conn = Open(WriteFile("d.csv", "Name,When\nAnn,2020-01-31\nBob,2021-06-01\n"), M{{"useheader", true}});
  ASSERT_EQ(conn->Header()[1].dataType, "date");
  // The limit is a time value, so the column's text has to be turned into a date by the detected
  // layout before comparing. 2020-01-31 lies before it and 2021-06-01 after it.
  toolkit::Time cut = toolkit::String2Date("2021-01-01", "YYYY-MM-dd");
  auto [cur, err] = conn->NewQuery()->Where(dalven::Gte("When", cut))->Cursor();
  ASSERT_FALSE(err);
  toolkit::Ms rows;
  ASSERT_FALSE(cur->Fetch(&rows, 0, true));
  EXPECT_EQ(Names(rows), std::vector<std::string>{"Bob"});
}

TEST_F(CursorTest, WriteParts) {
  auto conn = People();
  // Update without Select cannot open a cursor. With a Select beside it, as below, the cursor
  // reads and the update part has no effect on it.
  auto [none, err] = conn->NewQuery()->Update()->Cursor();
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(err.Text(), "[quenmar.dalven.dbc.csv.Query.Cursor] Valid operation for a cursor is select only");
  auto [cur, err2] = conn->NewQuery()->Select("Name")->Update()->Cursor();
  ASSERT_FALSE(err2);
  EXPECT_EQ(cur->Count(), 3);
}

TEST_F(CursorTest, MalformedRowFailsFetchAndLeavesTheTarget) {
  // The third line has three fields under a header of two. Cursor still succeeds, because the bad
  // line is met only when Fetch reads it.
  auto conn = Open(WriteFile("m.csv", "Name,Amount\nAnn,1\nBob,2,3\n"), M{{"useheader", true}});
  auto [cur, err] = conn->NewQuery()->Cursor();
  ASSERT_FALSE(err);
  toolkit::Ms rows = {M{{"Name", "before"}}};
  toolkit::Error ferr = cur->Fetch(&rows, 0, true);
  EXPECT_NE(ferr.Text().find("[quenmar.dalven.dbc.csv.Cursor.Fetch] record on line 3"), std::string::npos)
      << ferr.Text();
  // Ann's row was read before the failure but is not handed over: the target changes only when the
  // whole fetch succeeds.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].GetString("Name"), "before");
}

TEST_F(CursorTest, PendingHeaderRefusesCursorsAndDeletesTheFile) {
  std::string p = Path("new.csv");
  auto conn = Open(p, M{{"newfile", true}, {"useheader", true}});
  // With the header still pending there are no columns to read. The refused cursor also removes
  // the empty file that Connect created.
  auto [cur, err] = conn->NewQuery()->Cursor();
  EXPECT_EQ(err.Text(), "[quenmar.dalven.dbc.csv.Cursor.Query] Only Insert Query Permited");
  EXPECT_FALSE(Exists(p));
}

// Needs no file, so it runs without the fixture.
TEST(CsvFilterBuilder, BuildsMongoShapedDocuments) {
  auto fb = dalven::NewFilterBuilder(std::make_shared<csv::FilterBuilder>());
  auto build = [&](dalven::FilterPtr f) {
    auto [doc, err] = fb->BuildFilter(f);
    EXPECT_FALSE(err) << err.Text();
    // Documents are compared as JSON text, which covers nested maps and lists in one comparison.
    return toolkit::Jsonify(doc);
  };
  auto j = [](const Value& v) { return toolkit::Jsonify(v); };
  // Equality gives the bare value, other operators a nested document. Field names come out in
  // lower case.
  EXPECT_EQ(build(dalven::Eq("Name", "x")), j(Value(M{{"name", "x"}})));
  EXPECT_EQ(build(dalven::Gte("N", 3)), j(Value(M{{"n", Value(M{{"$gte", 3}})}})));
  // The value goes into the pattern as it is: its point matches any character.
  EXPECT_EQ(build(dalven::NewFilter("A", "$contains", "a.b")),
            j(Value(M{{"a", Value(M{{"$regex", ".*a.b.*"}, {"$options", "i"}})}})));
  EXPECT_EQ(build(dalven::Startwith("A", "x")), j(Value(M{{"a", Value(M{{"$regex", "^x.*$"}, {"$options", "i"}})}})));
  // Inside a group an unknown operator is dropped without an error and the rest is kept. On its
  // own, as below, it is an error.
  EXPECT_EQ(build(dalven::Or(dalven::Eq("A", 1), dalven::NewFilter("b", "$foo", 2))),
            j(Value(M{{"$or", Value(toolkit::List{Value(M{{"a", 1}})})}})));
  auto [bad, err] = fb->BuildFilter(dalven::NewFilter("x", "$foo", 1));
  EXPECT_EQ(err.Text(), "Filter Op $foo is not defined");
  // No filters give an empty document and not a null value.
  auto [combined, cerr] = fb->CombineFilters({});
  EXPECT_EQ(combined.AsM().Len(), 0u);
}

}  // namespace
}  // namespace csvtest
