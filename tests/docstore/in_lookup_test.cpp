// $in and $nin over lists of values, and queries that pin _id (equality or $in, at the top level or
// in a top-level $and) answered through the _id index: the same documents, in the same natural
// order, as a scan of the collection gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "docstore/store.h"
#include "docstore/value.h"
#include "temp_store.h"

namespace docstore {
namespace {

// Shorthand that turns a Value into the encoded bytes the store's calls take for documents,
// filters, updates and pipelines.
std::string Encode(const Value& v) { return EncodeDocument(v); }

// Arrays are held as fields keyed by position, so the keys must run "0", "1", "2" in order.
// Arr({7, "x"}) gives field "0" holding 7 and field "1" holding "x". Arr({}) gives an array with
// no fields.
Value Arr(std::vector<Value> items) {
  Fields f;
  for (size_t k = 0; k < items.size(); ++k) f.emplace_back(std::to_string(k), std::move(items[k]));
  return Value::Array(std::move(f));
}

// Calls nest to build deeper operators: Op("$not", Op("$in", list)) gives {$not: {$in: list}}.
Value Op(const char* op, Value arg) { return Value::Doc({{op, std::move(arg)}}); }

// Built by setting the members directly: the pattern goes into s and the options into opt.
Value RegexValue(std::string pattern, std::string options = "") {
  Value v;
  v.type = Type::kRegex;
  v.s = std::move(pattern);
  v.opt = std::move(options);
  return v;
}

// NumberDecimal("1").
Value DecimalOne() {
  Value v;
  v.type = Type::kDecimal;
  // The explicit length of 16 is needed because the literal contains zero bytes. Without it the
  // string would end after its first byte.
  v.s = std::string("\x01\0\0\0\0\0\0\0\0\0\0\0\0\0\x40\x30", 16);
  v.d = 1;
  return v;
}

// Twelve copies of one character, so two calls with the same letter give equal ids and different
// letters give different ones. This lets a test name the same id again without keeping it.
Value Oid(char fill) { return Value::ObjectId(std::string(12, fill)); }

// Documents go in through Insert and come back through Find or Ns, all in the database "app". The
// tests give each document a number "n", so that an expected result can be written as a short list
// of integers that checks both which documents came back and their order.
class InLookupTest : public TempStoreTest {
 protected:

  void Insert(const std::string& coll, const std::vector<Value>& docs) {
    // All the documents are encoded before a view is taken. The views point into these strings,
    // and a vector that grew afterwards would move them and leave the views dangling.
    std::vector<std::string> bytes;
    for (const Value& d : docs) bytes.push_back(Encode(d));
    std::vector<std::string_view> views(bytes.begin(), bytes.end());
    Error e = store_->Insert("app", coll, views, true, nullptr);
    // A failed ASSERT returns from this helper alone; the calling test goes on with its next
    // statement.
    ASSERT_FALSE(e) << e.Text();
  }

  std::vector<Value> Find(const std::string& coll, const Value& filter, const Value& sort = Value(), int64_t skip = 0,
                          int64_t limit = 0) {
    // The encoded bytes stay in locals that outlive the request, which therefore need not own
    // them. A sort that is not a document, such as the default Value(), is passed as an empty
    // string, meaning no sort.
    std::string f = Encode(filter), s = sort.IsDoc() ? Encode(sort) : std::string();
    FindRequest req;
    req.filter = f;
    req.sort = s;
    req.skip = skip;
    req.limit = limit;
    auto [docs, err] = store_->Find("app", coll, req);
    // EXPECT is used because the function returns a value, and a fatal ASSERT compiles only in
    // functions returning void. After an error the test continues with whatever documents came
    // back.
    EXPECT_FALSE(err) << err.Text() << " for " << ToText(filter);
    std::vector<Value> out;
    for (const auto& d : docs) {
      Value v;
      EXPECT_FALSE(DecodeDocument(*d, &v));
      out.push_back(v);
    }
    return out;
  }

  // The "n" of each document found, in the order found.
  std::vector<int> Ns(const std::string& coll, const Value& filter, const Value& sort = Value(), int64_t skip = 0,
                      int64_t limit = 0) {
    std::vector<int> ns;
    for (const Value& d : Find(coll, filter, sort, skip, limit)) ns.push_back(int(d.Get("n").AsInt64()));
    return ns;
  }

};

// One document per shape of "v" that $in must tell apart.
std::vector<Value> ValueShapes() {
  // The number beside each shape becomes its "n". 8 is left out here because that document is
  // added below without a "v".
  std::vector<std::pair<int, Value>> shapes = {
      {1, Value::Int32(1)},
      {2, Value::Int64(2)},
      {3, Value::Double(3.0)},
      {4, Value::Double(2.5)},
      {5, Value::String("1")},
      {6, Arr({Value::Int32(7), Value::String("x")})},
      {7, Arr({Value::Int32(8), Value::Int32(9)})},
      {9, Value::Null()},
      {10, Value::Doc({{"a", Value::Int32(1)}})},
      {11, Arr({Arr({Value::Int32(1), Value::Int32(2)})})},
      {12, Value::String("apple")},
      {13, Value::Bool(true)},
      {14, Oid('a')},
      {15, Value::Date(1000)},
      {16, Value::Int64(9007199254740993LL)},
      {17, RegexValue("ab", "i")},
      {18, Value::Double(-0.0)},
      {19, Arr({})},
      {20, Arr({Value::Doc({{"a", Value::Double(1.0)}})})},
      {21, DecimalOne()},
      {22, Value::Double(std::nan(""))},
  };
  std::vector<Value> docs;
  for (auto& [n, v] : shapes) docs.push_back(Value::Doc({{"n", Value::Int32(n)}, {"v", v}}));
  // Position 7 lies just after n 7 and before n 9, so "n" rises with insertion order. The expected
  // lists can therefore be written in ascending order and still check natural order.
  docs.insert(docs.begin() + 7, Value::Doc({{"n", Value::Int32(8)}}));  // no "v" at all
  return docs;
}

// The order of want matters, since whole vectors are compared: the right documents in the wrong
// order fail the case.
struct InCase {
  const char* what;
  Value filter;
  std::vector<int> want;
};

// The cases only read, so they share one collection. For the $nin case, 1 drops n 1 and the
// decimal at n 21, null drops n 8 and 9, 7 drops the array at n 6 and ^app drops n 12. The other
// 16 documents remain.
TEST_F(InLookupTest, InAndNinFollowQueryEquality) {
  Insert("shapes", ValueShapes());
  // The int64 9007199254740993 is 2^53 + 1, which a double cannot hold: it would round to
  // 9007199254740992. A comparison that went through double would wrongly match n 16 in the case
  // of that double, whose result must be empty.
  const std::vector<InCase> cases = {
      {"numbers equal across int32, int64, double and decimal",
       Value::Doc({{"v", Op("$in", Arr({Value::Int64(1), Value::Double(2.0), Value::Int32(3)}))}}), {1, 2, 3, 21}},
      {"decimal in the list", Value::Doc({{"v", Op("$in", Arr({DecimalOne()}))}}), {1, 21}},
      {"a fraction only equals itself", Value::Doc({{"v", Op("$in", Arr({Value::Double(2.5)}))}}), {4}},
      {"a number never equals its text or true", Value::Doc({{"v", Op("$in", Arr({Value::Int32(1)}))}}), {1, 21}},
      {"text never equals a number", Value::Doc({{"v", Op("$in", Arr({Value::String("1")}))}}), {5}},
      {"int64 beyond double precision", Value::Doc({{"v", Op("$in", Arr({Value::Double(9007199254740992.0)}))}}), {}},
      {"int64 by itself", Value::Doc({{"v", Op("$in", Arr({Value::Int64(9007199254740993LL)}))}}), {16}},
      {"zero equals minus zero", Value::Doc({{"v", Op("$in", Arr({Value::Int32(0)}))}}), {18}},
      {"NaN equals NaN", Value::Doc({{"v", Op("$in", Arr({Value::Double(std::nan(""))}))}}), {22}},
      {"an array matches through an element", Value::Doc({{"v", Op("$in", Arr({Value::Int32(7)}))}}), {6}},
      {"an array matches as a whole", Value::Doc({{"v", Op("$in", Arr({Arr({Value::Int32(8), Value::Int32(9)})}))}}), {7}},
      {"a whole array keeps its order", Value::Doc({{"v", Op("$in", Arr({Arr({Value::Int32(9), Value::Int32(8)})}))}}), {}},
      {"an element that is an array", Value::Doc({{"v", Op("$in", Arr({Arr({Value::Int32(1), Value::Int32(2)})}))}}), {11}},
      {"the empty array", Value::Doc({{"v", Op("$in", Arr({Arr({})}))}}), {19}},
      {"null matches null and missing, not the empty array", Value::Doc({{"v", Op("$in", Arr({Value::Null()}))}}), {8, 9}},
      {"documents compare numbers across types",
       Value::Doc({{"v", Op("$in", Arr({Value::Doc({{"a", Value::Double(1.0)}})}))}}), {10, 20}},
      {"a regular expression matches text", Value::Doc({{"v", Op("$in", Arr({RegexValue("^app")}))}}), {12}},
      {"a regular expression equals a stored one", Value::Doc({{"v", Op("$in", Arr({RegexValue("ab", "i")}))}}), {17}},
      {"other scalar types", Value::Doc({{"v", Op("$in", Arr({Value::Bool(true), Oid('a'), Value::Date(1000)}))}}),
       {13, 14, 15}},
      {"a date is no number", Value::Doc({{"v", Op("$in", Arr({Value::Int64(1000)}))}}), {}},
      {"the empty list", Value::Doc({{"v", Op("$in", Arr({}))}}), {}},
      {"mixed hashable, document and regex entries",
       Value::Doc({{"v", Op("$in", Arr({Value::Int64(2), Value::Doc({{"a", Value::Int32(1)}}), RegexValue("^x$"),
                                         Value::Null()}))}}),
       {2, 6, 8, 9, 10, 20}},
      {"$nin keeps out elements, null and missing",
       Value::Doc({{"v", Op("$nin", Arr({Value::Int64(1), Value::Null(), Value::Int32(7), RegexValue("^app")}))}}),
       {2, 3, 4, 5, 7, 10, 11, 13, 14, 15, 16, 17, 18, 19, 20, 22}},
      {"$in under $not", Value::Doc({{"v", Op("$not", Op("$in", Arr({Value::Int32(1), Value::Int32(2)})))}}),
       {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 22}},
      {"$in under $elemMatch", Value::Doc({{"v", Op("$elemMatch", Op("$in", Arr({Value::Double(9.0)})))}}), {7}},
  };
  // EXPECT lets the remaining cases run after a failure, and the text of the case tells which one
  // failed.
  for (const InCase& c : cases) EXPECT_EQ(Ns("shapes", c.filter), c.want) << c.what;
}

// $in gives what an $or of the same equalities gives, and $nin what a $nor gives, over random
// documents and lists drawn from values that are equal across types.
TEST_F(InLookupTest, InAgreesWithOrOfEqualities) {
  // Holds the same value under several types (1 as int32, int64 and double; 2^40 as int64 and
  // double; {k: 1} twice) next to near misses such as 1.5 and "A". The array [1, "a"] can match as
  // a whole or through one of its elements.
  std::vector<Value> pool = {Value::Int32(1), Value::Int64(1), Value::Double(1.0), Value::Double(1.5), Value::Int32(-2),
                             Value::Double(-2.0), Value::Int64(int64_t(1) << 40), Value::Double(double(int64_t(1) << 40)),
                             Value::String("a"), Value::String("A"), Value::Null(), Value::Bool(false), Oid('x'),
                             Oid('y'), Value::Date(1), Value::Doc({{"k", Value::Int32(1)}}),
                             Value::Doc({{"k", Value::Double(1.0)}}), Arr({Value::Int32(1), Value::String("a")})};
  // The fixed seed and the plain remainder below give the same documents and lists on each run, so
  // a failure can be repeated.
  std::mt19937 rng(1234);
  auto pick = [&] { return pool[rng() % pool.size()]; };
  std::vector<Value> docs;
  for (int n = 0; n < 300; ++n) {
    Fields f{{"n", Value::Int32(n)}};
    // About a quarter of the documents lack "m", a quarter hold a two-element array and half hold
    // a single value. Null in a list must also match the ones without "m".
    switch (rng() % 4) {
      case 0: break;  // no "m"
      case 1: f.emplace_back("m", Arr({pick(), pick()})); break;
      default: f.emplace_back("m", pick()); break;
    }
    docs.push_back(Value::Doc(std::move(f)));
  }
  Insert("random", docs);
  for (int round = 0; round < 40; ++round) {
    std::vector<Value> listed;
    Fields eqs;
    // The size is drawn once, in the loop's initialiser, and lies between 0 and 5. Picks may
    // repeat, so lists with duplicates are covered too.
    for (size_t k = 0, size = rng() % 6; k < size; ++k) {
      listed.push_back(pick());
      // The equality takes the value just listed, so both forms of the query hold the same values.
      // The position serves as the key because eqs becomes an array below.
      eqs.emplace_back(std::to_string(k), Value::Doc({{"m", listed.back()}}));
    }
    // With nothing drawn there is no equality to put under $or or $nor. The empty $in list has its
    // own case in InAndNinFollowQueryEquality.
    if (eqs.empty()) continue;
    Value in = Value::Doc({{"m", Op("$in", Arr(listed))}});
    Value nin = Value::Doc({{"m", Op("$nin", Arr(listed))}});
    EXPECT_EQ(Ns("random", in), Ns("random", Value::Doc({{"$or", Value::Array(eqs)}}))) << ToText(in);
    EXPECT_EQ(Ns("random", nin), Ns("random", Value::Doc({{"$nor", Value::Array(eqs)}}))) << ToText(nin);
  }
}

// Documents whose _id values are of several types, inserted out of _id order.
std::vector<Value> IdDocs() {
  // The int64 9210000000000000000 lies just below the type's limit and is a multiple of 2^16 that
  // a double holds exactly, so a query for 9.21e18 must find it.
  std::vector<std::pair<Value, const char*>> ids = {
      {Value::Int32(5), "a"}, {Value::Int32(3), "b"}, {Value::Int64(1), "a"}, {Value::Double(4.0), "b"},
      {Value::String("2"), "a"}, {Oid('z'), "b"}, {Value::Null(), "a"}, {Value::Doc({{"p", Value::Int32(1)}}), "b"},
      {Value::Int64(9210000000000000000LL), "a"}};
  std::vector<Value> docs;
  int n = 0;
  // "n" is the position of insertion, from 0 to 8, and says nothing about the order of the ids: id
  // 5 has n 0, id 3 has n 1 and id 1 has n 2.
  for (auto& [id, k] : ids) docs.push_back(Value::Doc({{"_id", id}, {"n", Value::Int32(n++)}, {"k", Value::String(k)}}));
  return docs;
}

TEST_F(InLookupTest, IdLookupsFindEqualIdsInNaturalOrder) {
  Insert("ids", IdDocs());
  // In the first case 3 finds n 1, 1.0 finds n 2, 4 finds the double at n 3 and "2" finds n 4. The
  // absent 99 adds nothing and the repeated 3 gives its document once. With two pins, {3, 4, 5}
  // and {5, 1} share only 5, which is n 0.
  const std::vector<InCase> cases = {
      {"listed out of order, across number types, with absent ids",
       Value::Doc({{"_id", Op("$in", Arr({Value::Double(1.0), Value::Int64(3), Value::Int32(99), Value::String("2"),
                                          Value::Int32(4), Value::Int64(3)}))}}),
       {1, 2, 3, 4}},
      {"only absent ids", Value::Doc({{"_id", Op("$in", Arr({Value::Int32(100), Value::String("5")}))}}), {}},
      {"equality on an absent id", Value::Doc({{"_id", Value::Int32(100)}}), {}},
      {"equality across number types", Value::Doc({{"_id", Value::Double(5.0)}}), {0}},
      {"$eq", Value::Doc({{"_id", Op("$eq", Value::Int32(3))}}), {1}},
      {"a large int64 by an equal double", Value::Doc({{"_id", Op("$in", Arr({Value::Double(9.21e18)}))}}), {8}},
      {"a document id by an equal document", Value::Doc({{"_id", Op("$in", Arr({Value::Doc({{"p", Value::Double(1)}})}))}}),
       {7}},
      {"null", Value::Doc({{"_id", Op("$in", Arr({Value::Null(), Oid('z')}))}}), {5, 6}},
      {"with another condition", Value::Doc({{"_id", Op("$in", Arr({Value::Int32(5), Value::Int32(3), Value::Int32(1)}))},
                                              {"k", Value::String("a")}}),
       {0, 2}},
      {"with another operator on _id",
       Value::Doc({{"_id", Value::Doc({{"$in", Arr({Value::Int32(5), Value::Int32(3)})}, {"$ne", Value::Int32(5)}})}}), {1}},
      {"inside a top-level $and",
       Value::Doc({{"$and", Arr({Value::Doc({{"k", Value::String("b")}}),
                                 Value::Doc({{"_id", Op("$in", Arr({Value::Int32(3), Value::Int32(4), Value::Int32(5)}))}})})}}),
       {1, 3}},
      {"two pins on _id must both hold",
       Value::Doc({{"_id", Op("$in", Arr({Value::Int32(3), Value::Int32(4), Value::Int32(5)}))},
                   {"$and", Arr({Value::Doc({{"_id", Op("$in", Arr({Value::Int32(5), Value::Int32(1)}))}})})}}),
       {0}},
      {"a regular expression in the list", Value::Doc({{"_id", Op("$in", Arr({RegexValue("^2"), Value::Int32(3)}))}}), {1, 4}},
      {"under $or", Value::Doc({{"$or", Arr({Value::Doc({{"_id", Value::Int32(3)}}), Value::Doc({{"k", Value::String("z")}})})}}),
       {1}},
  };
  for (const InCase& c : cases) EXPECT_EQ(Ns("ids", c.filter), c.want) << c.what;
}

// The index path and a scan (the same condition under $or, which the index does not serve) agree
// on find with sort, skip and limit, on count, and on writes, also after deletions reorganise
// the collection.
TEST_F(InLookupTest, IdLookupsAgreeWithScans) {
  // 37 and 200 have no common factor, so n * 37 % 200 yields each id from 0 to 199 exactly once,
  // in scattered order: n 1 gets id 37 and n 6 gets id 22. Natural order and id order thus differ,
  // and a result in id order would be noticed.
  std::vector<Value> docs;
  for (int n = 0; n < 200; ++n)
    docs.push_back(Value::Doc({{"_id", Value::Int32((n * 37) % 200)}, {"n", Value::Int32(n)}, {"g", Value::Int32(n % 7)}}));
  Insert("many", docs);
  // Deleting most documents reorganises the slots behind the index.
  WriteResult del;
  ASSERT_FALSE(store_->Delete("app", "many", Encode(Value::Doc({{"g", Op("$lt", Value::Int32(4))}})), true, &del));
  // g below 4 covers 116 of the 200 documents, which leaves 84 with g 4, 5 or 6.
  ASSERT_GT(del.deleted, 100);
  std::vector<Value> listed;
  // Lists 67 ids, from 199 down to 1 in steps of 3. They are int64 or double while the stored ids
  // are int32, so each hit depends on equality across types. Many of the ids belong to documents
  // deleted above.
  for (int id = 199; id >= 0; id -= 3) listed.push_back(id % 2 ? Value::Int64(id) : Value::Double(id));
  Value pinned = Value::Doc({{"_id", Op("$in", Arr(listed))}, {"g", Op("$ne", Value::Int32(5))}});
  // An $or with one branch means the same as the branch itself, so any difference in the results
  // comes from how the query is answered.
  Value scanned = Value::Doc({{"$or", Arr({pinned})}});
  std::vector<int> all = Ns("many", scanned);
  // Must stop the test when empty, because all[0] is read below. The slice further down needs at
  // least six matches; the data gives n 4, 6, 11, 27, 32, 34 and more.
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(Ns("many", pinned), all);
  EXPECT_TRUE(std::is_sorted(all.begin(), all.end())) << "natural order is insertion order here";
  // Only g 4 and 6 are left among the matches, so most of this order is decided by _id.
  Value by_g = Value::Doc({{"g", Value::Int32(-1)}, {"_id", Value::Int32(1)}});
  EXPECT_EQ(Ns("many", pinned, by_g, 3, 5), Ns("many", scanned, by_g, 3, 5));
  // Skip 2 and limit 4 take the elements at indexes 2 to 5, here n 11, 27, 32 and 34.
  EXPECT_EQ(Ns("many", pinned, Value(), 2, 4), std::vector<int>(all.begin() + 2, all.begin() + 6));
  auto [count, cerr] = store_->Count("app", "many", Encode(pinned), 1, 0);
  ASSERT_FALSE(cerr) << cerr.Text();
  // The count was asked for with a skip of 1 and a limit of 0, which sets no limit, so it is one
  // less than the number of matches.
  EXPECT_EQ(count, int64_t(all.size()) - 1);

  // A single update takes the first match in natural order, not the first listed id.
  WriteResult up;
  // The first listed id, 199, belongs to n 27, while the first match in natural order is n 4 with
  // id 148. An update that followed the list would mark the wrong document.
  ASSERT_FALSE(store_->Update("app", "many", Encode(pinned), Encode(Op("$set", Value::Doc({{"hit", Value::Bool(true)}}))),
                              false, false, &up));
  EXPECT_EQ(up.matched, 1);
  EXPECT_EQ(Ns("many", Value::Doc({{"hit", Value::Bool(true)}})), std::vector<int>{all[0]});
  // Deleting through the index removes exactly the matches.
  WriteResult gone;
  ASSERT_FALSE(store_->Delete("app", "many", Encode(pinned), true, &gone));
  // The update above added only "hit" and left _id and g alone, so the marked document still
  // matches and is counted here.
  EXPECT_EQ(gone.deleted, int64_t(all.size()));
  // Checked through the scan, so that a document dropped from the index but still in the
  // collection would show up. The next line checks that unmatched documents, such as those with g
  // 5, survived.
  EXPECT_TRUE(Ns("many", scanned).empty());
  EXPECT_FALSE(Ns("many", Value::Doc()).empty());
}

// Grouping keys follow query equality, documents included.
TEST_F(InLookupTest, GroupKeysFollowQueryEquality) {
  // {a: 1} and {a: 1.0} must share a group, as must 3 and 3.0, while {a: 2} stands alone. That
  // makes three groups with counts 2, 2 and 1.
  Insert("grp", {Value::Doc({{"k", Value::Doc({{"a", Value::Int32(1)}})}}), Value::Doc({{"k", Value::Doc({{"a", Value::Double(1)}})}}),
                 Value::Doc({{"k", Value::Doc({{"a", Value::Int64(2)}})}}), Value::Doc({{"k", Value::Int32(3)}}),
                 Value::Doc({{"k", Value::Double(3)}})});
  Value pipe = Arr({Op("$group", Value::Doc({{"_id", Value::String("$k")}, {"c", Op("$sum", Value::Int32(1))}}))});
  auto [out, err] = store_->Aggregate("app", "grp", Encode(pipe));
  ASSERT_FALSE(err) << err.Text();
  std::vector<int64_t> counts;
  for (const auto& d : out) {
    Value v;
    ASSERT_FALSE(DecodeDocument(*d, &v));
    counts.push_back(v.Get("c").AsInt64());
  }
  // Sorted before comparing, so the test does not depend on the order in which groups come out.
  std::sort(counts.begin(), counts.end());
  EXPECT_EQ(counts, (std::vector<int64_t>{1, 2, 2}));
}

// A text search stays limited to the first stage when a leading $match runs during the scan.
TEST_F(InLookupTest, TextMatchAfterALeadingMatchIsRefused) {
  // The document passes the first $match and contains the searched word, so an empty result cannot
  // be put down to nothing matching. The call itself has to fail.
  Insert("txt", {Value::Doc({{"a", Value::Int32(1)}, {"t", Value::String("word")}})});
  Value text = Value::Doc({{"$text", Value::Doc({{"$search", Value::String("word")}})}});
  Value pipe = Arr({Op("$match", Value::Doc({{"a", Value::Int32(1)}})), Op("$match", text)});
  auto [out, err] = store_->Aggregate("app", "txt", Encode(pipe));
  EXPECT_EQ(err.Code(), 17313) << err.Text();
  EXPECT_TRUE(out.empty());
}

// A $project right after the leading $match reads only the fields it keeps, and a $sort followed by a
// $limit keeps only the head of the order: both answer exactly what the plain stages give (a $skip of
// 0 after the leading $match, an empty $match after the $sort, turn the shortcuts off), equal sort keys in
// natural order included.
TEST_F(InLookupTest, ShortcutsOfAPipelineGiveWhatThePlainStagesGive) {
  std::mt19937 rng(7);
  // Every seventh document has no "name" and every third no "b", so projections and sorts meet
  // missing fields. Names come from 40 values and "a" from 10, which guarantees many equal sort
  // keys among 300 documents.
  std::vector<Value> docs;
  for (int i = 0; i < 300; ++i) {
    Fields f;
    f.emplace_back("_id", Value::Int32(i));
    if (i % 7) f.emplace_back("name", Value::String("n" + std::to_string(rng() % 40)));
    f.emplace_back("a", Value::Int32(int32_t(rng() % 10)));
    if (i % 3) f.emplace_back("b", Value::Doc({{"x", Value::Int32(int32_t(rng() % 5))}, {"y", Value::String("y")}}));
    // "c" mixes a number with a document, so the path "$c.o" has to go through array elements of
    // which just one has an "o".
    f.emplace_back("c", Arr({Value::Int32(int32_t(rng() % 4)), Value::Doc({{"o", Value::String("o" + std::to_string(i % 3))}})}));
    docs.push_back(Value::Doc(std::move(f)));
  }
  Insert("cut", docs);
  const Value skip0 = Op("$skip", Value::Int32(0));
  const Value match = Op("$match", Value::Doc({{"a", Op("$gte", Value::Int32(2))}}));
  // Covers plain inclusion, renaming with _id left out, dotted paths, a literal, a computed field
  // whose input may be missing, and an exclusion. The third one keeps none of the sort keys used
  // below, so all its documents tie and the limit has to keep the first ones in natural order.
  const std::vector<Value> projections = {
      Value::Doc({{"name", Value::Int32(1)}, {"a", Value::Bool(true)}}),
      Value::Doc({{"_id", Value::Int32(0)}, {"id", Value::String("$_id")}, {"bx", Value::String("$b.x")}, {"a", Value::Int32(1)}}),
      Value::Doc({{"b.x", Value::Int32(1)}, {"owner", Value::String("$c.o")}, {"lit", Value::String("text")}}),
      Value::Doc({{"both", Op("$concat", Arr({Value::String("$name"), Value::String("-")}))}, {"a", Value::Int32(1)}}),
      Value::Doc({{"b", Value::Int32(0)}}),
  };
  const std::vector<Value> sorts = {Value::Doc({{"a", Value::Int32(1)}}), Value::Doc({{"name", Value::Int32(-1)}}),
                                    Value::Doc({{"bx", Value::Int32(1)}, {"a", Value::Int32(-1)}})};
  auto run = [&](const std::vector<Value>& stages) {
    auto [out, err] = store_->Aggregate("app", "cut", Encode(Arr(stages)));
    EXPECT_FALSE(err) << err.Text();
    // Whole encoded documents are compared, so field order and number types must agree as well as
    // values.
    std::vector<std::string> bytes;
    for (const auto& d : out) bytes.push_back(*d);
    return bytes;
  };
  for (const Value& p : projections) {
    for (const Value& order : sorts) {
      // 1000 exceeds the 300 documents, so that limit cuts nothing. With limit 1 the later $skip
      // of 2 leaves nothing, and with limit 5 it leaves three documents.
      for (int limit : {1, 5, 40, 1000}) {
        std::vector<Value> quick = {match, Op("$project", p), Op("$sort", order), Op("$limit", Value::Int32(limit)),
                                    Op("$skip", Value::Int32(2))};
        std::vector<Value> plain = {match, skip0, Op("$project", p), Op("$sort", order), Op("$match", Value::Doc()),
                                    Op("$limit", Value::Int32(limit)), Op("$skip", Value::Int32(2))};
        // Both pipelines must give the same documents in the same order. The message names the
        // projection, sort and limit, which identify one of the 60 combinations.
        EXPECT_EQ(run(quick), run(plain)) << ToText(p) << " " << ToText(order) << " limit " << limit;
      }
    }
  }
}

}  // namespace
}  // namespace docstore
