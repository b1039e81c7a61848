// The engine answers as MongoDB does where the two are easy to confuse: one number equality for
// every width in every equality, the sort key of arrays, the field-path walk of expressions,
// update paths through arrays and their refusals, the positional operator, value $elemMatch on
// nested arrays, $pull of plain values, and the local values of $lookup. Each table holds the
// case and its neighbours (a document element instead, a missing field, mixed number types).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "docstore/engine.h"
#include "docstore/store.h"
#include "shell_values.h"

namespace docstore {
namespace {

using shell::Typed;
using shell::V;

// The compile expectation is not fatal, so a filter that fails to compile still returns false
// here. A row that wants false would then agree with the result, and the expectation with the
// error text is what makes the test fail.
bool Matches(const std::string& doc, const std::string& filter) {
  auto [m, err] = Matcher::Compile(V(filter));
  EXPECT_FALSE(err) << err.Text() << " for " << filter;
  return m && m->Matches(V(doc));
}

// The document after the update (typed text), or "error: <text>"; the filter picks the document
// for the positional operator.
std::string Updated(const std::string& doc, const std::string& update, const std::string& filter = "{}") {
  auto [m, merr] = Matcher::Compile(V(filter));
  EXPECT_FALSE(merr) << merr.Text();
  // A refusal can come from compiling the update or, further down, from applying it to the
  // document. Both come back with the same "error: " prefix, so a table row states the text
  // without saying at which step it arises.
  auto [u, uerr] = Update::Compile(V(update), false);
  if (uerr) return "error: " + uerr.Text();
  // Apply edits the value it points to in place, so it is given a deep copy rather than the value
  // built from the text.
  Value d = DeepCopy(V(doc));
  // The matcher runs on the document before the update touches it, and the same matcher then goes
  // to Apply, which needs it to settle the positional operator. A row whose filter does not match
  // its document is a mistake in the table, so it is reported here.
  EXPECT_TRUE(m->Matches(d)) << doc << " does not match " << filter;
  if (Error e = u->Apply(&d, false, m.get(), nullptr)) return "error: " + e.Text();
  return Typed(d);
}

// The documents out of a pipeline over docs, typed; "from" collections come from others.
std::vector<std::string> Piped(const std::vector<std::string>& docs, const std::string& pipeline,
                               const std::map<std::string, std::vector<std::string>>& others = {}) {
  std::vector<Value> input;
  for (const auto& d : docs) input.push_back(V(d));
  // The reader captures the map by reference, which holds because the pipeline runs to its end
  // inside this function. A collection name that the map lacks gives an empty list and no error,
  // so a $lookup from it joins nothing.
  CollectionReader reader = [&](const std::string& name) {
    std::vector<std::shared_ptr<const Value>> out;
    auto it = others.find(name);
    if (it != others.end())
      for (const auto& d : it->second) out.push_back(std::make_shared<const Value>(V(d)));
    return std::make_pair(out, Error());
  };
  Value p = V(pipeline);
  // The pipeline's form is checked apart from running it, so every pipeline a test runs must also
  // pass the check. A refusal is recorded and the run goes on, which shows what running the same
  // pipeline says.
  EXPECT_FALSE(CheckPipeline(p)) << pipeline;
  std::vector<Value> out;
  // An error becomes the single element of the result, so comparing with the wanted documents
  // fails and prints the error text instead of an empty list.
  if (Error e = RunPipeline(p, std::move(input), reader, &out)) return {"error: " + e.Text()};
  std::vector<std::string> texts;
  for (const Value& v : out) texts.push_back(Typed(v));
  return texts;
}

struct MatchCase {
  const char* doc;
  const char* filter;
  bool want;
};

void ExpectMatches(const std::vector<MatchCase>& cases) {
  // All rows share this one source line, so the document and the filter are printed to tell which
  // row failed.
  for (const auto& c : cases) EXPECT_EQ(Matches(c.doc, c.filter), c.want) << c.doc << " against " << c.filter;
}

TEST(NumberEquality, QueriesCompareNumbersByValue) {
  // The two rows near 2^53 rule out comparing by turning the integer into a double.
  // 9007199254740993 has no exact double and would round to 9007199254740992.0, making unequal
  // numbers equal, while 9007199254740992 is exact and must match. Equality by value also reaches
  // into embedded documents and whole arrays, so {a: 1} equals {a: 1.0}, but it does not cross
  // types: the string "1" is not the number 1.
  ExpectMatches({
      {"{n: 1}", "{n: 1.0}", true},
      {"{n: 1.0}", "{n: 1L}", true},
      {"{n: 1L}", "{n: {$in: [1.0]}}", true},
      {"{n: 1L}", "{n: {$nin: [1.0, 7]}}", false},
      {"{n: 1.0}", "{n: {$ne: 1}}", false},
      {"{n: [1.0, 2]}", "{n: 1L}", true},
      {"{n: [1.0, 2]}", "{n: {$all: [2L, 1]}}", true},
      {"{n: {a: 1}}", "{n: {a: 1.0}}", true},
      {"{n: [{a: 1L}]}", "{n: {$elemMatch: {a: 1.0}}}", true},
      {"{n: [1, 2]}", "{n: [1.0, 2L]}", true},
      {"{n: 1.5}", "{n: 1}", false},
      {"{n: 9007199254740993L}", "{n: 9007199254740992.0}", false},
      {"{n: 9007199254740992L}", "{n: 9007199254740992.0}", true},
      {"{n: \"1\"}", "{n: 1}", false},
      {"{}", "{n: 1}", false},
  });
}

// NaN equals NaN only, and no range holds between NaN and another number.
TEST(NumberEquality, NaNIsNeitherAboveNorBelowANumber) {
  // With NaN on both sides, $gte and $lte hold through their equality half while $gt does not.
  // Range operators therefore cannot simply reuse a total order that places NaN below the numbers,
  // or {$lt: 1} would match it. In [NaN, 0] it is the 0 that satisfies {$lt: 1}; with [NaN] alone
  // no element does.
  ExpectMatches({
      {"{n: NaN}", "{n: NaN}", true},
      {"{n: NaN}", "{n: {$in: [1, NaN]}}", true},
      {"{n: NaN}", "{n: {$lt: 1}}", false},
      {"{n: NaN}", "{n: {$lte: 1L}}", false},
      {"{n: 1}", "{n: {$gt: NaN}}", false},
      {"{n: 1}", "{n: {$gte: NaN}}", false},
      {"{n: NaN}", "{n: {$gte: NaN}}", true},
      {"{n: NaN}", "{n: {$lte: NaN}}", true},
      {"{n: NaN}", "{n: {$gt: NaN}}", false},
      {"{n: [NaN, 0]}", "{n: {$lt: 1}}", true},
      {"{n: [NaN]}", "{n: {$elemMatch: {$lt: 1}}}", false},
      {"{n: NaN}", "{n: {$ne: 1}}", true},
  });
}

TEST(NumberEquality, ExpressionsAndGroupKeysCompareNumbersByValue) {
  EXPECT_EQ(Piped({"{_id: 1, a: 1, b: 1.0, c: [2L]}"},
                  "[{$project: {_id: 0, eq: {$eq: [\"$a\", \"$b\"]}, in: {$in: [2.0, \"$c\"]}, ne: {$ne: [1L, \"$b\"]}}}]"),
            (std::vector<std::string>{"{eq: true, in: true, ne: false}"}));
  // The keys 1, 1.0 and 1L fall into one group of three, which keeps the form seen first, so both
  // _id and the set show 1. Groups are expected in the order their keys first appear. The document
  // without k is grouped under null, yet its missing value adds nothing to the set, hence s: [].
  EXPECT_EQ(Piped({"{k: 1}", "{k: 1.0}", "{k: 1L}", "{k: 2}", "{k: {a: 1}}", "{k: {a: 1.0}}", "{}"},
                  "[{$group: {_id: \"$k\", n: {$sum: 1}, s: {$addToSet: \"$k\"}}}]"),
            (std::vector<std::string>{"{_id: 1, n: 3, s: [1]}", "{_id: 2, n: 1, s: [2]}", "{_id: {a: 1}, n: 2, s: [{a: 1}]}",
                                      "{_id: null, n: 1, s: []}"}));
}

// The filter comes last and has a default, so rows that do not use the positional operator can
// leave it out.
struct UpdateCase {
  const char* doc;
  const char* update;
  const char* want;  // the typed document, or "error: <text>"
  const char* filter = "{}";
};

void ExpectUpdates(const std::vector<UpdateCase>& cases) {
  for (const auto& c : cases)
    EXPECT_EQ(Updated(c.doc, c.update, c.filter), c.want) << c.doc << " with " << c.update << " (filter " << c.filter << ")";
}

TEST(NumberEquality, AddToSetAndPullCompareNumbersByValue) {
  // When an equal element is already there, the stored one stays as it is: adding 7 to [7L] leaves
  // 7L. Values in $each are also compared with those just added, so [1.0, 1, 1L, 2] adds 1.0,
  // skips the next two and adds 2. Field order counts in document equality, so {b: 2, a: 1} joins
  // {a: 1, b: 2} as a second element. A number is not equal to an array holding it, so 1 is added
  // beside [1].
  ExpectUpdates({
      {"{nums: [7]}", "{$addToSet: {nums: 7.0}}", "{nums: [7]}"},
      {"{nums: [7L]}", "{$addToSet: {nums: 7}}", "{nums: [7L]}"},
      {"{nums: []}", "{$addToSet: {nums: {$each: [1.0, 1, 1L, 2]}}}", "{nums: [1.0, 2]}"},
      {"{nums: [{a: 1}]}", "{$addToSet: {nums: {a: 1.0}}}", "{nums: [{a: 1}]}"},
      {"{nums: [{a: 1, b: 2}]}", "{$addToSet: {nums: {b: 2, a: 1}}}", "{nums: [{a: 1, b: 2}, {b: 2, a: 1}]}"},
      {"{nums: [[1]]}", "{$addToSet: {nums: 1}}", "{nums: [[1], 1]}"},
      {"{}", "{$addToSet: {nums: 1.5}}", "{nums: [1.5]}"},
      {"{nums: [1, 1.0, 1L, 2]}", "{$pull: {nums: 1}}", "{nums: [2]}"},
      {"{nums: [1, 1.0, 1L, 2]}", "{$pull: {nums: {$in: [1.0]}}}", "{nums: [2]}"},
      {"{ms: [{c: 1}, {c: 2}]}", "{$pull: {ms: {c: 1.0}}}", "{ms: [{c: 2}]}"},
  });
}

// nModified counts only documents whose stored form changed.
TEST(NumberEquality, AddToSetOfAnEqualNumberModifiesNothing) {
  // mkdtemp writes the generated name over the X characters, so this must be a writable array and
  // not a pointer to a literal.
  char tmpl[] = "/tmp/pxq-docstore-sem-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl;
  {
    // The store lives in an inner block so that its handle goes out of scope before remove_all
    // deletes the directory beneath it.
    auto [s, err] = Store::Open(dir + "/data");
    ASSERT_FALSE(err) << err.Text();
    std::string doc = EncodeDocument(V("{_id: 1, nums: [7]}"));
    ASSERT_FALSE(s->Insert("app", "c", {doc}, true, nullptr));
    // The rows run in order against one document and build on each other. The first two add values
    // equal to the stored 7 and change nothing, the third adds 8.0, and the last finds 8 already
    // present as 8.0. Reordering them changes the expected counts.
    struct Case {
      const char* update;
      int64_t modified;
    } cases[] = {{"{$addToSet: {nums: 7.0}}", 0}, {"{$addToSet: {nums: {$each: [7L, 7]}}}", 0}, {"{$addToSet: {nums: 8.0}}", 1},
                 {"{$addToSet: {nums: 8}}", 0}};
    for (const auto& c : cases) {
      WriteResult r;
      Error e = s->Update("app", "c", EncodeDocument(V("{_id: 1}")), EncodeDocument(V(c.update)), false, false, &r);
      ASSERT_FALSE(e) << e.Text();
      // The document is matched even when nothing is modified, so the two counters have to be kept
      // apart.
      EXPECT_EQ(r.matched, 1) << c.update;
      EXPECT_EQ(r.modified, c.modified) << c.update;
    }
    auto [docs, ferr] = s->Find("app", "c", FindRequest{});
    ASSERT_EQ(docs.size(), 1u);
    Value v;
    ASSERT_FALSE(DecodeDocument(*docs[0], &v));
    // Reading the document back shows that the equal values did not replace the stored ones: 7
    // keeps its integer form although 7.0 and 7L were offered, and 8.0 stays a double after 8.
    EXPECT_EQ(Typed(v), "{_id: 1, nums: [7, 8.0]}");
  }
  std::filesystem::remove_all(dir);
}

// A replacement upsert that inserts stores the replacement under the filter's _id: the _id first, the
// fields in their order, numbers in their width; an _id of another value or type is refused.
TEST(Upserts, AReplacementThatInsertsKeepsTheFilterId) {
  char tmpl[] = "/tmp/pxq-docstore-sem-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl;
  {
    auto [s, err] = Store::Open(dir + "/data");
    ASSERT_FALSE(err) << err.Text();
    const std::string oid = "ObjectId(\"5c1a2b3c4d5e6f7a8b9c0d1e\")";
    // Other conditions of the filter do not reach the stored document: {_id: "a", x: 5} leaves no
    // x behind. A filter without _id lets the replacement bring its own. The pair 1 and 1.0 is
    // refused although queries treat those numbers as equal, because here the type of the _id has
    // to agree as well as its value.
    struct Case {
      std::string filter, replacement, want;  // want: the stored document, or "error"
    } cases[] = {
        {"{_id: \"a\"}", "{_id: \"a\", n: 1, m: [1L, {k: 2.0}]}", "{_id: \"a\", n: 1, m: [1L, {k: 2.0}]}"},
        {"{_id: " + oid + "}", "{_id: " + oid + ", n: 1}", "{_id: " + oid + ", n: 1}"},
        {"{_id: \"a\"}", "{n: 1, _id: \"a\"}", "{_id: \"a\", n: 1}"},
        {"{_id: \"a\"}", "{n: 1}", "{_id: \"a\", n: 1}"},
        {"{_id: \"a\", x: 5}", "{_id: \"a\", n: 1}", "{_id: \"a\", n: 1}"},
        {"{x: 5}", "{_id: \"a\", n: 1}", "{_id: \"a\", n: 1}"},
        {"{_id: 1}", "{_id: 1, n: 1}", "{_id: 1, n: 1}"},
        {"{_id: \"a\"}", "{_id: \"b\", n: 1}", "error"},
        {"{_id: 1}", "{_id: 1.0, n: 1}", "error"},
        {"{_id: \"a\"}", "{_id: " + oid + ", n: 1}", "error"},
    };
    int k = 0;
    for (const auto& c : cases) {
      // Every case gets a collection of its own, c0, c1 and so on. Several cases use the _id "a",
      // and in a shared collection a later one would find the earlier document and replace it, so
      // the insert path would go untested.
      const std::string coll = "c" + std::to_string(k++);
      WriteResult r;
      Error e = s->Replace("app", coll, EncodeDocument(V(c.filter)), EncodeDocument(V(c.replacement)), true, &r);
      auto [docs, ferr] = s->Find("app", coll, FindRequest{});
      if (c.want == "error") {
        EXPECT_TRUE(e) << c.filter << " with " << c.replacement;
        // A refused upsert must also leave no trace, so the collection is read even after an
        // error.
        EXPECT_TRUE(docs.empty()) << c.filter << " with " << c.replacement;
        continue;
      }
      ASSERT_FALSE(e) << e.Text() << " for " << c.filter << " with " << c.replacement;
      ASSERT_EQ(docs.size(), 1u) << c.filter << " with " << c.replacement;
      Value v;
      ASSERT_FALSE(DecodeDocument(*docs[0], &v));
      // The typed text is compared first because its difference is readable. The byte comparison
      // after it is stricter and pins the stored encoding itself, including the place of _id and
      // the widths of the numbers.
      EXPECT_EQ(Typed(v), Typed(V(c.want))) << c.filter << " with " << c.replacement;
      EXPECT_EQ(*docs[0], EncodeDocument(V(c.want))) << c.filter << " with " << c.replacement;
      // An id reported as upserted shows that the call inserted a document and did not replace an
      // existing one.
      EXPECT_FALSE(r.upserted_id.empty());
    }
  }
  std::filesystem::remove_all(dir);
}

std::vector<int64_t> SortedIds(const std::vector<std::string>& docs, const std::string& sort) {
  auto [s, err] = SortOrder::Compile(V(sort), true);
  EXPECT_FALSE(err) << err.Text();
  std::vector<Value> vals;
  for (const auto& d : docs) vals.push_back(V(d));
  // The first callback hands the sort the value itself, and the second gives the same number for
  // every document, so the order comes from the documents' fields alone.
  s.Sort<Value>(vals, [](const Value& v) -> const Value& { return v; }, [](const Value&) { return 0.0; });
  std::vector<int64_t> ids;
  for (const Value& v : vals) ids.push_back(v.Get("_id").AsInt64());
  return ids;
}

TEST(SortKeys, AnEmptyArraySortsBelowNullAndMissing) {
  // An empty array takes a place between MinKey and null. Missing and null tie, so with {nums: 1,
  // _id: 1} the _id puts 2 before 3, after the empty array's 1. The same place counts inside a
  // path: for "a.b", [{b: []}, {b: 5}] has the empty array as its smallest key and sorts before a
  // document whose b is 0. For [3, 1] against 2 both directions put the array first, since 1 is
  // below 2 going up and 3 is above 2 going down. The numbers 2.0 and 2L tie as well.
  struct Case {
    std::vector<std::string> docs;
    const char* sort;
    std::vector<int64_t> want;
  } cases[] = {
      {{"{_id: 8}", "{_id: 1, nums: []}"}, "{nums: -1, _id: 1}", {8, 1}},
      {{"{_id: 8}", "{_id: 1, nums: []}"}, "{nums: 1, _id: 1}", {1, 8}},
      {{"{_id: 3}", "{_id: 2, nums: null}", "{_id: 1, nums: []}"}, "{nums: 1, _id: 1}", {1, 2, 3}},
      {{"{_id: 3}", "{_id: 2, nums: null}", "{_id: 1, nums: []}"}, "{nums: -1, _id: 1}", {2, 3, 1}},
      {{"{_id: 1, nums: []}", "{_id: 2, nums: MinKey}"}, "{nums: 1}", {2, 1}},
      {{"{_id: 1, nums: []}", "{_id: 2, nums: [null]}"}, "{nums: 1}", {1, 2}},
      {{"{_id: 2, a: {}}", "{_id: 1, a: {b: []}}"}, "{\"a.b\": 1}", {1, 2}},
      {{"{_id: 2, a: [{b: 0}]}", "{_id: 1, a: [{b: []}, {b: 5}]}"}, "{\"a.b\": 1}", {1, 2}},
      // A non-empty array sorts by its smallest element going up, its largest going down.
      {{"{_id: 2, nums: 2}", "{_id: 1, nums: [3, 1]}"}, "{nums: 1}", {1, 2}},
      {{"{_id: 2, nums: 2}", "{_id: 1, nums: [3, 1]}"}, "{nums: -1}", {1, 2}},
      {{"{_id: 3, n: 3}", "{_id: 1, n: 2.5}", "{_id: 2, n: 2L}"}, "{n: 1}", {2, 1, 3}},
      {{"{_id: 2, n: 2.0}", "{_id: 1, n: 2L}"}, "{n: 1, _id: 1}", {1, 2}},
  };
  // The message prints the first two documents by index, so a row needs at least two.
  for (const auto& c : cases) EXPECT_EQ(SortedIds(c.docs, c.sort), c.want) << c.sort << " over " << c.docs[0] << ", " << c.docs[1];
}

TEST(FieldPaths, ExpressionPathsFollowDocumentElementsOnly) {
  // A path through an array gathers the field from its document elements and drops numbers, nulls,
  // nested arrays and documents without the field. The result is an array even when nothing was
  // found, so [[{b: 2}]] gives [], whereas a plain 5 or a missing a gives no value and x is left
  // out. The value at the end of the path is taken whole, nested arrays included, so b: [1, [2]]
  // comes back unchanged.
  struct Case {
    const char* doc;
    const char* want;
  } cases[] = {
      {"{a: [{b: 1}, [{b: 2}]]}", "{x: [1]}"},
      {"{a: [{b: 1}, {c: 2}, 5, null]}", "{x: [1]}"},
      {"{a: [[{b: 2}]]}", "{x: []}"},
      {"{a: [{b: [1, 2]}, {b: 3}]}", "{x: [[1, 2], 3]}"},
      {"{a: {b: [1, [2]]}}", "{x: [1, [2]]}"},
      {"{a: [{b: {c: 1}}, {b: [{c: 2}, [{c: 3}]]}]}", "{x: [{c: 1}, [{c: 2}, [{c: 3}]]]}"},
      {"{a: 5}", "{}"},
      {"{}", "{}"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Piped({c.doc}, "[{$project: {_id: 0, x: \"$a.b\"}}]"), std::vector<std::string>{c.want}) << c.doc;
  // The skipping happens again at each array on the way. The first element gives 1, the second is
  // a nested array and is skipped, and in the third b is itself an array, whose walk gives [3]
  // because its own nested [{c: 4}] is skipped. The inner result stays nested: [1, [3]].
  EXPECT_EQ(Piped({"{a: [{b: {c: 1}}, [{b: {c: 2}}], {b: [{c: 3}, [{c: 4}]]}]}"}, "[{$project: {_id: 0, x: \"$a.b.c\"}}]"),
            std::vector<std::string>{"{x: [1, [3]]}"});
}

// Setting past the end pads with nulls, but a null that is already stored counts as a value:
// "tags.1.x" creates {x: 1} when the array has one element and is refused when element 1 is null.
// A digit name is an index in an array and an ordinary field name in a document, so "a.0" on {x:
// 1} adds a field 0. $unset on an element leaves null so that the others keep their positions, and
// beyond the end it does not pad.
TEST(UpdatePaths, ArraysGrowWithNullsExistingElementsStayAndIncrementsKeepTheirWidth) {
  // An increment on a missing place counts from zero. The sum of 2147483647 and 1 no longer fits
  // 32 bits and widens to a 64-bit integer. A 64-bit sum that overflows has no wider integer to go
  // to, so it is refused, while adding the double 1.0 to the same number gives a double.
  ExpectUpdates({
      {"{nums: []}", "{$inc: {\"nums.1\": 3}}", "{nums: [null, 3]}"},
      {"{nums: []}", "{$inc: {\"nums.0\": 2.5}}", "{nums: [2.5]}"},
      {"{nums: [1]}", "{$inc: {\"nums.2\": 5L}}", "{nums: [1, null, 5L]}"},
      {"{nums: [1]}", "{$inc: {\"nums.0\": 1.5}}", "{nums: [2.5]}"},
      {"{nums: [1]}", "{$set: {\"nums.3\": \"v\"}}", "{nums: [1, null, null, \"v\"]}"},
      {"{tags: [\"c\"]}", "{$set: {\"tags.1.x\": 1}}", "{tags: [\"c\", {x: 1}]}"},
      {"{tags: [\"c\", {y: 2}]}", "{$set: {\"tags.1.x\": 1}}", "{tags: [\"c\", {y: 2, x: 1}]}"},
      {"{}", "{$set: {\"a.b\": 1}}", "{a: {b: 1}}"},
      {"{tags: [\"c\", null]}", "{$set: {\"tags.1.x\": 1}}", "error: Cannot create field 'x' in element {1: null}"},
      {"{tags: [\"c\", \"d\"]}", "{$set: {\"tags.1.x\": 1}}", "error: Cannot create field 'x' in element {1: \"d\"}"},
      {"{tags: [\"c\", null]}", "{$inc: {\"tags.1.x\": 1}}", "error: Cannot create field 'x' in element {1: null}"},
      {"{a: null}", "{$set: {\"a.b\": 1}}", "error: Cannot create field 'b' in element {a: null}"},
      {"{a: 5}", "{$push: {\"a.b\": 1}}", "error: Cannot create field 'b' in element {a: 5}"},
      {"{a: [1, [2]]}", "{$set: {\"a.1.x\": 1}}", "error: Cannot create field 'x' in element {1: [ 2 ]}"},
      {"{a: [1, [2]]}", "{$set: {\"a.1.0\": 3}}", "{a: [1, [3]]}"},
      {"{a: {x: 1}}", "{$set: {\"a.0\": 3}}", "{a: {x: 1, 0: 3}}"},
      // Removals on a path that leads nowhere change nothing.
      {"{a: [{x: 1}]}", "{$unset: {\"a.x\": 1}}", "{a: [{x: 1}]}"},
      {"{a: 5}", "{$pull: {\"a.x\": 1}}", "{a: 5}"},
      {"{a: [1, 2]}", "{$unset: {\"a.0\": 1}}", "{a: [null, 2]}"},
      {"{a: [1, 2]}", "{$unset: {\"a.5\": 1}}", "{a: [1, 2]}"},
      {"{tags: [\"c\"]}", "{$set: {\"tags.x\": 1}}", "error: Cannot create field 'x' in element {tags: [ \"c\" ]}"},
      {"{n: 2147483647}", "{$inc: {n: 1}}", "{n: 2147483648L}"},
      {"{n: 9223372036854775807L}", "{$inc: {n: 1.0}}", "{n: 9.223372036854776e+18}"},
      {"{_id: 3, n: 9223372036854775807L}", "{$inc: {n: 1}}",
       "error: Failed to apply $inc operations to current value ((NumberLong)9223372036854775807) for document {_id: 3}"},
      {"{_id: 4, tags: [null]}", "{$inc: {\"tags.0\": 1}}",
       "error: Cannot apply $inc to a value of non-numeric type. {_id: 4} has the field '0' of non-numeric type null"},
  });
}

// In the first row the filter picks index 1 through c: "IN", and the update then overwrites that
// very field. Looking for the position again before setting s would find nothing, so one index has
// to serve all fields and operators of the update. The index is that of the element that matched:
// for [[5], 5] and {nums: 5} it is 1, since the nested array does not equal 5. A filter on _id
// alone matches the document but yields no index, hence the last row's error.
TEST(UpdatePaths, PositionalIsFixedFromTheMatchBeforeTheUpdate) {
  ExpectUpdates({
      {"{ms: [{c: \"X\"}, {c: \"IN\"}]}", "{$set: {\"ms.$.c\": {a: 1}, \"ms.$.s\": \"v\"}}", "{ms: [{c: \"X\"}, {c: {a: 1}, s: \"v\"}]}",
       "{\"ms.c\": \"IN\"}"},
      {"{ms: [{c: \"X\"}, {c: \"IN\"}]}", "{$set: {\"ms.$.c\": \"OUT\"}, $inc: {\"ms.$.n\": 1}}", "{ms: [{c: \"X\"}, {c: \"OUT\", n: 1}]}",
       "{\"ms.c\": \"IN\"}"},
      {"{ms: [{c: \"IN\"}, {c: \"IN\"}]}", "{$unset: {\"ms.$.c\": 1}, $set: {\"ms.$.d\": 1}}", "{ms: [{d: 1}, {c: \"IN\"}]}",
       "{ms: {$elemMatch: {c: \"IN\"}}}"},
      {"{nums: [4, 5, 6]}", "{$set: {\"nums.$\": 50}}", "{nums: [4, 50, 6]}", "{nums: 5}"},
      {"{nums: [[5], 5]}", "{$set: {\"nums.$\": 50}}", "{nums: [[5], 50]}", "{nums: 5}"},
      {"{nums: [4, 5L]}", "{$set: {\"nums.$\": 0}}", "{nums: [4, 0]}", "{nums: 5.0}"},
      {"{nums: [[-3], -2]}", "{$set: {\"nums.$\": 0}}", "{nums: [[-3], 0]}", "{nums: {$elemMatch: {$lt: -1}}}"},
      {"{_id: 1, ms: [{c: 1}]}", "{$set: {\"ms.$.c\": 2}}", "error: The positional operator did not find the match needed from the query.",
       "{_id: 1}"},
  });
}

// An update applies its fields in the order of their paths, whatever order it names them in: names
// by their bytes, names of digits by their numbers, across operators; the first field to fail in that
// order names the error.
TEST(UpdatePaths, FieldsApplyInTheOrderOfTheirPaths) {
  // The first row shows why the order matters: "ms.1.s" taken first would pad element 0 with null,
  // and "ms.0.c" would then be refused on that null. With index 0 first both succeed. The order
  // also decides where new fields land: 9, then 10, then B before x, as upper-case letters have
  // the lower byte values. For an empty a, "a.2" pads two nulls and "a.10.x" seven more, so the
  // array ends with eleven elements.
  ExpectUpdates({
      {"{_id: 1, ms: []}", "{$set: {\"ms.1.s\": \"Done\", \"ms.0.c\": \"IN\"}}", "{_id: 1, ms: [{c: \"IN\"}, {s: \"Done\"}]}"},
      {"{_id: 1}", "{$set: {b: 1, a: 1}}", "{_id: 1, a: 1, b: 1}"},
      {"{_id: 1}", "{$set: {\"a.10\": 1, \"a.9\": 2, \"a.x\": 3, \"a.B\": 4}}", "{_id: 1, a: {9: 2, 10: 1, B: 4, x: 3}}"},
      {"{a: []}", "{$set: {\"a.10.x\": 1, \"a.2\": 2}}", "{a: [null, null, 2, null, null, null, null, null, null, null, {x: 1}]}"},
      {"{a: [5]}", "{$set: {\"a.2.x\": 1, \"a.1\": 2}}", "{a: [5, 2, {x: 1}]}"},
      {"{}", "{$set: {z: 1}, $inc: {a: 1}, $push: {m: 2}}", "{a: 1, m: [2], z: 1}"},
      {"{}", "{$push: {b: 1, a: 2}, $addToSet: {c: 3}}", "{a: [2], b: [1], c: [3]}"},
      {"{_id: 1, a: \"s\", b: \"t\"}", "{$inc: {b: 1, a: 1}}",
       "error: Cannot apply $inc to a value of non-numeric type. {_id: 1} has the field 'a' of non-numeric type string"},
      {"{_id: 1, a: \"s\", b: \"t\"}", "{$inc: {b: 1}, $push: {a: 1}}",
       "error: The field 'a' must be an array but is of type string in document {_id: 1}"},
      {"{ms: [{c: 1}, {c: 2}]}", "{$set: {\"ms.1.z\": 1, \"ms.$.y\": 2}}", "{ms: [{c: 1, y: 2}, {c: 2, z: 1}]}", "{\"ms.c\": 1}"},
      {"{ms: [{c: 1}, {c: 2}]}", "{$set: {\"ms.$[].b\": 1, \"ms.$[].a\": 2}}", "{ms: [{c: 1, a: 2, b: 1}, {c: 2, a: 2, b: 1}]}"},
  });
}

TEST(ElemMatch, AValueConditionTakesNestedArraysWhole) {
  // The condition is tested on the element as it stands, without opening it if it is an array. So
  // [-3] is not below -1, and [5] passes {$ne: 5}, while a second $elemMatch opens one more level.
  // Conditions that speak of the array itself, such as $size and $type, do hold on it. One element
  // has to meet all conditions: in [1.0, 9] the 1.0 is below 8 and the 9 above 5, but neither is
  // both.
  ExpectMatches({
      {"{nums: [[-3]]}", "{nums: {$elemMatch: {$lt: -1}}}", false},
      {"{nums: [-3]}", "{nums: {$elemMatch: {$lt: -1}}}", true},
      {"{nums: [[-3], -2]}", "{nums: {$elemMatch: {$lt: -1}}}", true},
      {"{nums: [[-3]]}", "{nums: {$elemMatch: {$elemMatch: {$lt: -1}}}}", true},
      {"{nums: [[-3]]}", "{nums: {$elemMatch: {$size: 1}}}", true},
      {"{nums: [[5]]}", "{nums: {$elemMatch: {$ne: 5}}}", true},
      {"{nums: [5]}", "{nums: {$elemMatch: {$ne: 5}}}", false},
      {"{nums: [[5]]}", "{nums: {$elemMatch: {$in: [5, 6]}}}", false},
      {"{nums: [[5]]}", "{nums: {$elemMatch: {$in: [[5]]}}}", true},
      {"{nums: [[5]]}", "{nums: {$elemMatch: {$type: \"array\"}}}", true},
      {"{nums: [[\"ab\"]]}", "{nums: {$elemMatch: {$regex: /a/}}}", false},
      {"{nums: [[-3]]}", "{nums: {$lt: -1}}", false},
      {"{nums: [1.0, 7]}", "{nums: {$elemMatch: {$gt: 5L, $lt: 8}}}", true},
      {"{nums: [1.0, 9]}", "{nums: {$elemMatch: {$gt: 5L, $lt: 8}}}", false},
      {"{nums: [{a: 1}]}", "{nums: {$elemMatch: {a: 1}}}", true},
      {"{nums: [[{a: 1}]]}", "{nums: {$elemMatch: {a: 1}}}", false},
      {"{}", "{nums: {$elemMatch: {$lt: 1}}}", false},
  });
}

TEST(Pull, APlainValuePullsEqualElementsOnly) {
  // A plain value is compared with the whole element, so pulling 2 leaves [2] in place. An
  // operator or a regular expression is instead applied as a query on the element, which does look
  // inside a nested array: {$in: [2]} removes [2], and {$lt: 0} removes [-3]. This differs from
  // $elemMatch above, so the two cannot share one way of testing an element. A plain document is a
  // condition on fields too: {c: 1} also removes {c: 1, d: 2}, and the number 1 stays.
  ExpectUpdates({
      {"{nums: [[2]]}", "{$pull: {nums: 2}}", "{nums: [[2]]}"},
      {"{nums: [2, 2.0, [2], 3]}", "{$pull: {nums: 2}}", "{nums: [[2], 3]}"},
      {"{nums: [[2], 3]}", "{$pull: {nums: [2]}}", "{nums: [3]}"},
      {"{nums: [[2], 3]}", "{$pull: {nums: {$in: [2]}}}", "{nums: [3]}"},
      {"{nums: [[-3], 4]}", "{$pull: {nums: {$lt: 0}}}", "{nums: [4]}"},
      {"{tags: [\"ab\", \"cd\", [\"ab\"]]}", "{$pull: {tags: /a/}}", "{tags: [\"cd\"]}"},
      {"{nums: [null, 1]}", "{$pull: {nums: null}}", "{nums: [1]}"},
      {"{ms: [{c: 1, d: 2}, {c: 2}, 1]}", "{$pull: {ms: {c: 1}}}", "{ms: [{c: 2}, 1]}"},
      {"{ms: [{c: 1}, {c: 2}]}", "{$pull: {ms: {c: 1}}}", "{ms: [{c: 2}]}"},
      {"{}", "{$pull: {nums: 2}}", "{}"},
  });
}

TEST(Lookup, LocalValuesAreThoseThePathHolds) {
  // The foreign documents cover a missing x, a null, a number, an empty array and an array of
  // numbers, so the ids in a result tell which kinds of value were matched.
  std::map<std::string, std::vector<std::string>> others = {
      {"other", {"{_id: 101}", "{_id: 102, x: null}", "{_id: 103, x: 1.0}", "{_id: 104, x: []}", "{_id: 105, x: [2L, 9]}"}},
      {"countries", {"{_id: 201, c: \"sg\"}", "{_id: 202}", "{_id: 203, c: null}", "{_id: 204, c: \"in\"}"}},
  };
  // With no local value at all, whether missing, null or an empty array, the join looks for null
  // and finds 101 and 102, but not the empty array in 104. That one is reached by [[]], whose
  // single element is an empty array. On a path through documents, elements without the field add
  // nothing as long as another has it: [{c: "sg"}, {}] finds 201 alone, while [{}, {}] falls back
  // to null. An array at the end of the path is spread into its elements.
  struct Case {
    const char* doc;
    const char* local;
    const char* from;
    const char* foreign;
    std::vector<int> want;
  } cases[] = {
      {"{tags: []}", "tags", "other", "x", {101, 102}},
      {"{}", "tags", "other", "x", {101, 102}},
      {"{tags: null}", "tags", "other", "x", {101, 102}},
      {"{tags: [1]}", "tags", "other", "x", {103}},
      {"{tags: [1L, 2.0]}", "tags", "other", "x", {103, 105}},
      {"{tags: [[]]}", "tags", "other", "x", {104}},
      {"{tags: 9}", "tags", "other", "x", {105}},
      {"{ms: [{c: \"sg\"}, {}]}", "ms.c", "countries", "c", {201}},
      {"{ms: [{}, {}]}", "ms.c", "countries", "c", {202, 203}},
      {"{ms: [{c: null}]}", "ms.c", "countries", "c", {202, 203}},
      {"{ms: [{c: [\"in\", \"sg\"]}, 7]}", "ms.c", "countries", "c", {201, 204}},
      {"{ms: []}", "ms.c", "countries", "c", {202, 203}},
      {"{ms: {c: \"in\"}}", "ms.c", "countries", "c", {204}},
  };
  for (const auto& c : cases) {
    // The $project after the join reduces the joined documents to their _ids, in the order the
    // foreign collection gives them, so the wanted list for ["in", "sg"] is 201, 204 and not the
    // local order.
    std::string pipeline = std::string("[{$lookup: {from: \"") + c.from + "\", localField: \"" + c.local + "\", foreignField: \"" +
                           c.foreign + "\", as: \"o\"}}, {$project: {_id: 0, o: \"$o._id\"}}]";
    std::string want = "{o: [";
    for (size_t k = 0; k < c.want.size(); ++k) want += (k ? ", " : "") + std::to_string(c.want[k]);
    want += "]}";
    EXPECT_EQ(Piped({c.doc}, pipeline, others), std::vector<std::string>{want}) << c.doc << " on " << c.local;
  }
}


// Every operator, stage and form the store lists is accepted; anything else is refused by name.
TEST(Operators, ListedFormsAreAcceptedAndOthersRefusedByName) {
  // The kind selects which compiler takes the form, since acceptance depends on the place: $mod is
  // refused in a filter but accepted as an expression, $slice is accepted in $push but refused in
  // a projection, and $elemMatch is accepted in a filter but refused in a projection.
  enum Kind { kFilter, kUpdate, kPipeline, kFindProjection };
  struct Case {
    Kind kind;
    const char* form;
    const char* refusal;  // a part of the error text; null when the form is accepted
  } cases[] = {
      {kFilter, "{a: 1, b: {$eq: 1, $ne: 2, $gt: 0, $gte: 0, $lt: 9, $lte: 9}, c: {$in: [1, /x/], $nin: [2]}}", nullptr},
      {kFilter, "{a: {$exists: true, $type: [\"number\", 2], $size: 1, $all: [1]}, b: {$regex: \"^a\", $options: \"imsx\"}}", nullptr},
      {kFilter, "{a: {$not: /x/}, b: {$not: {$gt: 1}}, c: {$elemMatch: {$gt: 1}}, d: {$elemMatch: {x: 1}}}", nullptr},
      {kFilter, "{$and: [{a: 1}], $or: [{b: 1}], $nor: [{c: 1}], $text: {$search: \"w\"}, $comment: \"c\"}", nullptr},
      {kFilter, "{$text: {$search: \"w\", $language: \"en\", $caseSensitive: false, $diacriticSensitive: false}}", nullptr},
      {kFilter, "{$text: {$search: \"w\", $caseSensitive: true}}", "$text with $caseSensitive true is not supported"},
      {kFilter, "{a: {$mod: [2, 0]}}", "unknown operator: $mod"},
      {kFilter, "{$where: \"1\"}", "unknown top level operator: $where"},
      {kFilter, "{$expr: {$eq: [1, 1]}}", "unknown top level operator: $expr"},
      {kUpdate, "{$set: {a: 1}, $unset: {b: 1}, $inc: {c: 1}, $setOnInsert: {d: 1}, $pull: {e: 1}}", nullptr},
      {kUpdate, "{$push: {a: {$each: [1], $position: 0, $slice: 5, $sort: 1}}, $addToSet: {b: {$each: [1]}}}", nullptr},
      {kUpdate, "{$set: {\"a.$[].b\": 1, \"c.$\": 1}}", nullptr},
      {kUpdate, "{$rename: {a: \"b\"}}", "Unknown modifier: $rename"},
      {kUpdate, "{$currentDate: {a: true}}", "Unknown modifier: $currentDate"},
      {kUpdate, "{$mul: {a: 2}}", "Unknown modifier: $mul"},
      {kPipeline, "[{$match: {a: 1}}, {$project: {a: 1, l: {$toLower: \"$s\"}}}, {$addFields: {b: 1}}, {$set: {c: 1}}, {$unset: \"c\"}]", nullptr},
      {kPipeline, "[{$group: {_id: \"$a\", s: {$sum: 1}, v: {$avg: \"$n\"}, lo: {$min: \"$n\"}, hi: {$max: \"$n\"}, f: {$first: \"$n\"}, l: {$last: \"$n\"}, p: {$push: \"$n\"}, t: {$addToSet: \"$n\"}}}]", nullptr},
      {kPipeline, "[{$sort: {a: 1}}, {$skip: 1}, {$limit: 1}, {$unwind: {path: \"$a\", includeArrayIndex: \"i\", preserveNullAndEmptyArrays: true}}, {$count: \"n\"}]", nullptr},
      {kPipeline, "[{$lookup: {from: \"o\", localField: \"a\", foreignField: \"b\", as: \"c\"}}, {$replaceRoot: {newRoot: \"$$ROOT\"}}]", nullptr},
      {kPipeline, "[{$project: {a: {$cond: [{$and: [{$or: [{$not: [{$in: [1, [1]]}]}]}]}, {$ifNull: [\"$x\", 1]}, {$size: [[1]]}]}}}]", nullptr},
      {kPipeline, "[{$project: {a: {$concat: [\"a\", {$toUpper: \"b\"}, {$substr: [\"c\", 0, 1]}, {$substrBytes: [\"d\", 0, 1]}, {$toString: 1}]}}}]", nullptr},
      {kPipeline, "[{$project: {a: {$add: [1, {$subtract: [2, 1]}, {$multiply: [2, 2]}, {$divide: [4, 2]}, {$mod: [5, 2]}, {$abs: -1}, {$strLenBytes: \"x\"}]}}}]", nullptr},
      {kPipeline, "[{$project: {a: {$year: \"$d\"}, b: {$month: \"$d\"}, c: {$dayOfMonth: \"$d\"}, e: {$hour: \"$d\"}, f: {$minute: \"$d\"}, g: {$second: \"$d\"}, h: {$millisecond: \"$d\"}, i: {$dayOfWeek: \"$d\"}, j: {$dayOfYear: \"$d\"}}}]", nullptr},
      {kPipeline, "[{$project: {a: {$dateToString: {date: \"$d\", format: \"%Y\"}}, b: {$type: \"$x\"}, c: {$arrayElemAt: [[1], 0]}, e: {$literal: \"$x\"}, f: {$cmp: [1, 2]}}}]", nullptr},
      {kPipeline, "[{$project: {a: {$sum: [1]}, b: {$avg: [1]}, c: {$min: [1]}, e: {$max: [1]}, f: {$eq: [1, 1]}, g: {$ne: [1, 1]}, h: {$gt: [1, 1]}, i: {$gte: [1, 1]}, j: {$lt: [1, 1]}, k: {$lte: [1, 1]}, r: \"$$REMOVE\", s: \"$$CURRENT.a\"}}]", nullptr},
      {kPipeline, "[{$facet: {a: []}}]", "Unrecognized pipeline stage name: '$facet'"},
      {kPipeline, "[{$bucket: {groupBy: \"$a\", boundaries: [0, 1]}}]", "Unrecognized pipeline stage name: '$bucket'"},
      {kPipeline, "[{$project: {a: {$map: {input: \"$a\", in: 1}}}}]", "Unrecognized expression '$map'"},
      {kPipeline, "[{$project: {a: {$filter: {input: \"$a\", cond: true}}}}]", "Unrecognized expression '$filter'"},
      {kPipeline, "[{$group: {_id: null, s: {$stdDevPop: \"$a\"}}}]", "unknown group operator '$stdDevPop'"},
      {kPipeline, "[{$lookup: {from: \"o\", pipeline: [], as: \"c\"}}]", "$lookup with 'pipeline' is not supported"},
      {kFindProjection, "{a: 1, \"b.c\": 1, l: {$toLower: \"$s\"}, score: {$meta: \"textScore\"}}", nullptr},
      {kFindProjection, "{_id: 0, a: 0, \"b.c\": 0}", nullptr},
      {kFindProjection, "{a: {$slice: 2}}", "projection operator $slice is not supported"},
      {kFindProjection, "{a: {$elemMatch: {b: 1}}}", "projection operator $elemMatch is not supported"},
      {kFindProjection, "{\"a.$\": 1}", "the positional projection operator $ is not supported"},
  };
  for (const auto& c : cases) {
    Value form = V(c.form);
    Error e;
    switch (c.kind) {
      // Compile returns the compiled object together with its error, and the error alone matters
      // here. Nothing is run on documents, so the named fields and collections need not exist.
      case kFilter: e = Matcher::Compile(form).second; break;
      case kUpdate: e = Update::Compile(form, false).second; break;
      case kPipeline: e = CheckPipeline(form); break;
      case kFindProjection: e = Projection::Compile(form, Projection::Mode::kFind).second; break;
    }
    if (!c.refusal) {
      EXPECT_FALSE(e) << c.form << ": " << e.Text();
    } else {
      EXPECT_TRUE(e) << c.form << " was accepted";
      // The refusal is looked for as a part of the text, so wording around it may change as long
      // as the offending name and the reason stay.
      EXPECT_NE(e.Text().find(c.refusal), std::string::npos) << c.form << ": " << e.Text();
    }
  }
}

}  // namespace
}  // namespace docstore

namespace docstore {
namespace {

// A find's projection gives the same documents whether it reads the whole stored document or, for a
// plain inclusion, only the fields it keeps; the filter and the sort still see every field.
TEST(FindProjection, InclusionsReadOnlyTheirFieldsAndAnswerAsTheWholeDocument) {
  char tmpl[] = "/tmp/pxq-docstore-proj-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl;
  {
    auto [s, err] = Store::Open(dir + "/data");
    ASSERT_FALSE(err) << err.Text();
    // The documents are inserted with the _ids 2, 1, 3, and the unsorted finds below expect that
    // same order. The first one names z before _id, and a is a document in two of them and a
    // string in the other, so the order of fields and paths that lead nowhere are both covered.
    std::vector<std::string> docs = {
        EncodeDocument(V("{z: \"last\", _id: 2, a: {b: 1, c: [1, 2]}, k: 5, list: [{x: 1, y: 2}, {x: 3}]}")),
        EncodeDocument(V("{_id: 1, k: 7, a: \"text\", list: [], other: true}")),
        EncodeDocument(V("{_id: 3, a: {c: 9}, k: 5}")),
    };
    // The views point into the strings of docs, which stays alive past the call.
    ASSERT_FALSE(s->Insert("app", "c", std::vector<std::string_view>(docs.begin(), docs.end()), true, nullptr));
    // Kept fields come out in the document's order and not the projection's: {"list.x": 1, k: 1}
    // gives k before list. The _id is kept unless it is turned off, even when no other named field
    // exists. For "a.c" a string a is dropped entirely, while "list.x" keeps an empty list as [].
    struct Case {
      const char* filter;
      const char* projection;
      std::vector<std::string> want;
    } cases[] = {
        {"{k: 5}", "{a: 1}", {"{_id: 2, a: {b: 1, c: [1, 2]}}", "{_id: 3, a: {c: 9}}"}},
        {"{k: 5}", "{z: 1, a: true, _id: 0}", {"{z: \"last\", a: {b: 1, c: [1, 2]}}", "{a: {c: 9}}"}},
        {"{}", "{\"a.c\": 1}", {"{_id: 2, a: {c: [1, 2]}}", "{_id: 1}", "{_id: 3, a: {c: 9}}"}},
        {"{}", "{\"list.x\": 1, k: 1}", {"{_id: 2, k: 5, list: [{x: 1}, {x: 3}]}", "{_id: 1, k: 7, list: []}", "{_id: 3, k: 5}"}},
        {"{other: true}", "{missing: 1}", {"{_id: 1}"}},
        {"{\"list.x\": 3}", "{k: 1}", {"{_id: 2, k: 5}"}},  // a filter on a field left out
        // Other projections read the whole document.
        {"{k: 7}", "{a: 0, list: 0}", {"{_id: 1, k: 7, other: true}"}},
        {"{k: 7}", "{_id: 1}", {"{_id: 1}"}},
        {"{k: 7}", "{_id: 0, a: 0}", {"{k: 7, list: [], other: true}"}},
    };
    for (const auto& c : cases) {
      const std::string filter = EncodeDocument(V(c.filter)), projection = EncodeDocument(V(c.projection));
      FindRequest req;
      req.filter = filter;
      req.projection = projection;
      auto [found, ferr] = s->Find("app", "c", req);
      ASSERT_FALSE(ferr) << ferr.Text() << " for " << c.projection;
      std::vector<std::string> got;
      for (const auto& d : found) {
        Value v;
        ASSERT_FALSE(DecodeDocument(*d, &v));
        got.push_back(Typed(v));
      }
      EXPECT_EQ(got, c.want) << c.filter << " " << c.projection;
    }
    // Sorted by a field the projection leaves out.
    const std::string projection = EncodeDocument(V("{a: 1}")), sort = EncodeDocument(V("{k: -1, _id: 1}"));
    // No filter is set, so all three documents come back. Descending k puts _id 1 with its 7
    // first, and the two with 5 are ordered by _id. Since k is not in the output, the sort has to
    // read it from the stored document and not from the projected one.
    FindRequest req;
    req.projection = projection;
    req.sort = sort;
    auto [found, ferr] = s->Find("app", "c", req);
    ASSERT_FALSE(ferr);
    std::vector<std::string> got;
    for (const auto& d : found) {
      Value v;
      ASSERT_FALSE(DecodeDocument(*d, &v));
      got.push_back(Typed(v));
    }
    EXPECT_EQ(got, (std::vector<std::string>{"{_id: 1, a: \"text\"}", "{_id: 2, a: {b: 1, c: [1, 2]}}", "{_id: 3, a: {c: 9}}"}));
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace docstore
