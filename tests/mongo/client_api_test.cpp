// The client API suite: queries, projections, sorts, updates and pipelines over small fixture
// collections. Backend-independent: it runs on every backend of the instantiations below.
#include <set>
#include <thread>

#include "mongo/client_api_fixture.h"

namespace mongo_test {
namespace {

using mongo::Document;

const char* kItems = R"([
  {"_id": 1, "a": 1, "tags": ["x", "y"], "n": {"b": 2}},
  {"_id": 2, "a": "1", "tags": [], "n": {"b": [1, 2]}},
  {"_id": 3, "a": 1.5, "tags": ["y"], "arr": [{"k": 1, "v": "p"}, {"k": 2, "v": "q"}]},
  {"_id": 4, "a": null},
  {"_id": 5},
  {"_id": 6, "a": [1, 2, 3], "s": "Hello World"},
  {"_id": 7, "a": {"x": 1, "y": 2}, "s": "hello\nworld"},
  {"_id": 8, "a": {"$numberLong": "5"}, "d": {"$date": "2021-06-01T00:00:00Z"}}
])";

std::vector<int64_t> Ids(const std::vector<Document>& docs) {
  std::vector<int64_t> ids;
  for (const auto& d : docs) ids.push_back(d.GetInt("_id").value_or(-1));
  return ids;
}

struct QueryCase {
  const char* filter;
  std::vector<int64_t> ids;
};

TEST_P(ClientApiTest, QueryOperators) {
  Load("items", kItems);
  const QueryCase cases[] = {
      {R"({})", {1, 2, 3, 4, 5, 6, 7, 8}},
      {R"({"a": 1})", {1, 6}},
      {R"({"a": {"$eq": 1}})", {1, 6}},
      {R"({"a": 5})", {8}},
      {R"({"a": null})", {4, 5}},
      {R"({"a": {"$ne": 1}})", {2, 3, 4, 5, 7, 8}},
      {R"({"a": {"$ne": null}})", {1, 2, 3, 6, 7, 8}},
      {R"({"a": {"$gt": 1}})", {3, 6, 8}},
      {R"({"a": {"$gte": "1"}})", {2}},
      {R"({"a": {"$lt": 2}})", {1, 3, 6}},
      {R"({"a": {"$lte": null}})", {4, 5}},
      {R"({"a": {"$in": [1, "1"]}})", {1, 2, 6}},
      {R"({"a": {"$in": [null]}})", {4, 5}},
      {R"({"a": {"$nin": [1, null]}})", {2, 3, 7, 8}},
      {R"({"a": [1, 2, 3]})", {6}},
      {R"({"a": [1, 2]})", {}},
      {R"({"tags": []})", {2}},
      {R"({"tags": "y"})", {1, 3}},
      {R"({"a": {"x": 1, "y": 2}})", {7}},
      {R"({"a": {"y": 2, "x": 1}})", {}},
      {R"({"n.b": 2})", {1, 2}},
      {R"({"arr.k": 2})", {3}},
      {R"({"arr.1.v": "q"})", {3}},
      {R"({"arr.k": {"$gt": 1}, "arr.v": "p"})", {3}},
      {R"({"arr": {"$elemMatch": {"k": 2, "v": "p"}}})", {}},
      {R"({"arr": {"$elemMatch": {"k": 2, "v": "q"}}})", {3}},
      {R"({"a": {"$elemMatch": {"$gt": 2}}})", {6}},
      {R"({"tags": {"$size": 0}})", {2}},
      {R"({"tags": {"$size": 2}})", {1}},
      {R"({"tags": {"$all": ["x", "y"]}})", {1}},
      {R"({"tags": {"$all": ["y"]}})", {1, 3}},
      {R"({"tags": {"$all": []}})", {}},
      {R"({"a": {"$exists": false}})", {5}},
      {R"({"a": {"$exists": true}})", {1, 2, 3, 4, 6, 7, 8}},
      {R"({"arr.v": {"$exists": true}})", {3}},
      {R"({"a": {"$type": "number"}})", {1, 3, 6, 8}},
      {R"({"a": {"$type": "string"}})", {2}},
      {R"({"a": {"$type": 2}})", {2}},
      {R"({"a": {"$type": "array"}})", {6}},
      {R"({"a": {"$type": "null"}})", {4}},
      {R"({"a": {"$type": "long"}})", {8}},
      {R"({"a": {"$type": ["object", "double"]}})", {3, 7}},
      {R"({"s": {"$regex": "^hello", "$options": "i"}})", {6, 7}},
      {R"({"s": {"$regex": "^hello"}})", {7}},
      {R"({"s": {"$regularExpression": {"pattern": "World$", "options": ""}}})", {6}},
      {R"({"s": {"$regex": "h e l l o  # spaced", "$options": "xi"}})", {6, 7}},
      {R"({"s": {"$regex": "^world", "$options": "m"}})", {7}},
      {R"({"s": {"$regex": "^world"}})", {}},
      {R"({"s": {"$regex": "hello.world", "$options": "s"}})", {7}},
      {R"({"s": {"$regex": "hello.world"}})", {}},
      {R"({"s": {"$in": [{"$regularExpression": {"pattern": "^Hel", "options": ""}}]}})", {6}},
      {R"({"$or": [{"a": 1}, {"_id": 2}]})", {1, 2, 6}},
      {R"({"$and": [{"a": {"$exists": true}}, {"a": {"$type": "object"}}]})", {7}},
      {R"({"$nor": [{"a": 1}, {"a": null}]})", {2, 3, 7, 8}},
      {R"({"a": {"$not": {"$gt": 1}}})", {1, 2, 4, 5, 7}},
      {R"({"s": {"$not": {"$regex": "^hello"}}})", {1, 2, 3, 4, 5, 6, 8}},
      {R"({"d": {"$gte": {"$date": "2020-01-01T00:00:00Z"}}})", {8}},
      {R"({"_id": {"$in": [1, 3]}})", {1, 3}},
      {R"({"_id": 2.0})", {2}},
      {R"({"_id": {"$numberLong": "7"}})", {7}},
  };
  for (const auto& c : cases) {
    auto [docs, err] = Find("items", D(c.filter));
    ASSERT_FALSE(err) << c.filter << ": " << err.Text();
    EXPECT_EQ(Ids(docs), c.ids) << c.filter;
    auto [n, cerr] = C("items").Count(D(c.filter));
    ASSERT_FALSE(cerr) << cerr.Text();
    EXPECT_EQ(n, int64_t(c.ids.size())) << c.filter;
  }
}

struct ErrorCase {
  const char* filter;
  int code;
  const char* text;  // a part of the message
};

TEST_P(ClientApiTest, QueryErrors) {
  Load("items", kItems);
  const ErrorCase cases[] = {
      {R"({"$and": []})", 2, "$and/$or/$nor must be a nonempty array"},
      {R"({"$or": []})", 2, "$and/$or/$nor must be a nonempty array"},
      {R"({"$nor": []})", 2, "$and/$or/$nor must be a nonempty array"},
      {R"({"a": {"$foo": 1}})", 2, "unknown operator: $foo"},
      {R"({"$foo": 1})", 2, "unknown top level operator: $foo"},
      {R"({"s": {"$regex": "a", "$options": "z"}})", 51108, "invalid flag in regex options"},
      {R"({"a": {"$in": 5}})", 2, "$in needs an array"},
      {R"({"a": {"$size": -1}})", 2, "$size"},
      {R"({"a": {"$type": "nosuch"}})", 2, "Unknown type name alias: nosuch"},
  };
  for (const auto& c : cases) {
    auto [docs, err] = Find("items", D(c.filter));
    ASSERT_TRUE(err) << c.filter;
    EXPECT_EQ(err.Code(), c.code) << c.filter << ": " << err.Text();
    EXPECT_NE(err.Text().find(c.text), std::string::npos) << c.filter << ": " << err.Text();
  }
}

TEST_P(ClientApiTest, SortSkipLimitAndBatches) {
  Load("items", kItems);
  struct Case {
    const char* sort;
    int64_t skip, limit;
    std::vector<int64_t> ids;
  };
  const Case cases[] = {
      {R"({"a": 1})", 0, 0, {4, 5, 1, 6, 3, 8, 2, 7}},
      {R"({"a": -1})", 0, 0, {7, 2, 8, 6, 3, 1, 4, 5}},
      {R"({"_id": -1})", 2, 3, {6, 5, 4}},
      {R"({"tags": 1, "_id": -1})", 0, 0, {2, 8, 7, 6, 5, 4, 1, 3}},
      {R"({})", 6, 0, {7, 8}},
      {R"({})", 0, 2, {1, 2}},
      {R"({})", 10, 0, {}},
  };
  for (const auto& c : cases) {
    mongo::FindOptions o;
    o.sort = D(c.sort);
    o.skip = c.skip;
    o.limit = c.limit;
    o.batch_size = 2;
    auto [docs, err] = Find("items", Document(), o);
    ASSERT_FALSE(err) << err.Text();
    EXPECT_EQ(Ids(docs), c.ids) << c.sort << " skip " << c.skip << " limit " << c.limit;
  }
  auto [n, err] = C("items").Count(Document(), {.skip = 3, .limit = 2});
  ASSERT_FALSE(err);
  EXPECT_EQ(n, 2);
}

TEST_P(ClientApiTest, CursorOutlivingItsSessionStillReadsEveryBatch) {
  Load("items", kItems);
  mongo::FindOptions o;
  o.sort = D(R"({"_id": 1})");
  o.batch_size = 2;
  auto [cur, err] = C("items").Find(Document(), o);
  ASSERT_FALSE(err) << err.Text();
  session_.Close();
  session_ = mongo::Session();  // the last session on the pool goes away before the cursor
  auto [docs, aerr] = cur.All();
  ASSERT_FALSE(aerr) << aerr.Text();
  EXPECT_EQ(Ids(docs), (std::vector<int64_t>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST_P(ClientApiTest, Projections) {
  Load("items", kItems);
  struct Case {
    const char* filter;
    const char* projection;
    const char* want;
  };
  const Case cases[] = {
      {R"({"_id": 1})", R"({"a": 1})", R"([{"_id": 1, "a": 1}])"},
      {R"({"_id": 1})", R"({"a": 1, "_id": 0})", R"([{"a": 1}])"},
      {R"({"_id": 1})", R"({"a": 0, "tags": 0})", R"([{"_id": 1, "n": {"b": 2}}])"},
      {R"({"_id": 1})", R"({"_id": 0})", R"([{"a": 1, "tags": ["x", "y"], "n": {"b": 2}}])"},
      {R"({"_id": 3})", R"({"arr.k": 1})", R"([{"_id": 3, "arr": [{"k": 1}, {"k": 2}]}])"},
      {R"({"_id": 3})", R"({"arr.k": 0, "tags": 0, "a": 0})", R"([{"_id": 3, "arr": [{"v": "p"}, {"v": "q"}]}])"},
      {R"({"_id": 1})", R"({"n.b": 1, "_id": 0})", R"([{"n": {"b": 2}}])"},
      {R"({"_id": 5})", R"({"a": 1})", R"([{"_id": 5}])"},
  };
  for (const auto& c : cases) {
    mongo::FindOptions o;
    o.projection = D(c.projection);
    auto [docs, err] = Find("items", D(c.filter), o);
    ASSERT_FALSE(err) << c.projection << ": " << err.Text();
    EXPECT_EQ(Canonical(docs), CanonicalOf(c.want)) << c.projection;
  }
  mongo::FindOptions bad;
  bad.projection = D(R"({"a": 1, "s": 0})");
  auto [docs, err] = Find("items", Document(), bad);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Code(), 31254) << err.Text();
}

TEST_P(ClientApiTest, TextSearchWithScore) {
  Load("notes", R"([
    {"_id": 1, "t": "budget review for the retail region"},
    {"_id": 2, "t": "retail retail budget"},
    {"_id": 3, "t": "unrelated words"}
  ])");
  mongo::FindOptions o;
  o.projection = D(R"({"score": {"$meta": "textScore"}, "_id": 1})");
  o.sort = D(R"({"score": {"$meta": "textScore"}})");
  auto [docs, err] = Find("notes", D(R"({"$text": {"$search": "retail"}})"), o);
  ASSERT_FALSE(err) << err.Text();
  ASSERT_EQ(Ids(docs), (std::vector<int64_t>{2, 1}));
  EXPECT_GT(docs[0].GetDouble("score").value_or(0), docs[1].GetDouble("score").value_or(0));
  auto [none, nerr] = Find("notes", D(R"({"$text": {"$search": "retail -budget"}})"));
  ASSERT_FALSE(nerr);
  EXPECT_TRUE(none.empty());
}

// ---------------------------------------------------------------------------------------------
// Writes.

TEST_P(ClientApiTest, InsertMakesObjectIdsAndRefusesDuplicates) {
  auto [id, err] = C("w").InsertOne(D(R"({"v": 1})"));
  ASSERT_FALSE(err) << err.Text();
  auto oid = id.GetObjectId("_id");
  ASSERT_TRUE(oid.has_value());
  auto [found, ferr] = C("w").FindOne(D("{\"_id\": {\"$oid\": \"" + oid->Hex() + "\"}}"));
  ASSERT_FALSE(ferr);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->GetInt("v"), 1);

  auto [ids, derr] = C("w").InsertMany(Docs(R"([{"_id": 1}, {"_id": 2}, {"_id": 1}, {"_id": 3}])"), true);
  ASSERT_TRUE(derr);
  EXPECT_EQ(derr.Code(), 11000);
  EXPECT_NE(derr.Text().find("duplicate key"), std::string::npos);
  auto [n, cerr] = C("w").Count(D(R"({"_id": {"$type": "int"}})"));
  EXPECT_EQ(n, 2);  // ordered: the batch stops at the duplicate
  auto [ids2, uerr] = C("w").InsertMany(Docs(R"([{"_id": 4}, {"_id": 2}, {"_id": 5}])"), false);
  ASSERT_TRUE(uerr);
  EXPECT_EQ(uerr.Code(), 11000);
  auto [n2, cerr2] = C("w").Count(D(R"({"_id": {"$type": "int"}})"));
  EXPECT_EQ(n2, 4);  // unordered: the others go in
}

struct UpdateCase {
  const char* before;
  const char* update;
  const char* after;  // the document after, or nullptr when the update fails
  int code;
};

TEST_P(ClientApiTest, UpdateOperators) {
  const UpdateCase cases[] = {
      {R"({"_id": 1})", R"({"$set": {"x.y": 5}})", R"({"_id": 1, "x": {"y": 5}})", 0},
      {R"({"_id": 1, "a": [1, 2]})", R"({"$set": {"a.3": 9}})", R"({"_id": 1, "a": [1, 2, null, 9]})", 0},
      {R"({"_id": 1, "a": 5})", R"({"$set": {"a.b": 1}})", nullptr, 28},
      {R"({"_id": 1, "n": 2147483647})", R"({"$inc": {"n": 1}})", R"({"_id": 1, "n": {"$numberLong": "2147483648"}})", 0},
      {R"({"_id": 1, "n": 1})", R"({"$inc": {"n": 0.5, "m": 2}})", R"({"_id": 1, "n": 1.5, "m": 2})", 0},
      {R"({"_id": 1, "n": "x"})", R"({"$inc": {"n": 1}})", nullptr, 14},
      {R"({"_id": 1, "a": 1, "b": {"c": 1, "d": 2}})", R"({"$unset": {"a": "", "b.c": ""}})", R"({"_id": 1, "b": {"d": 2}})", 0},
      {R"({"_id": 1})", R"({"$push": {"l": 1}})", R"({"_id": 1, "l": [1]})", 0},
      {R"({"_id": 1, "l": [1]})", R"({"$push": {"l": {"$each": [2, 3]}}})", R"({"_id": 1, "l": [1, 2, 3]})", 0},
      {R"({"_id": 1, "l": [3, 1]})", R"({"$push": {"l": {"$each": [2], "$sort": 1, "$slice": 2}}})", R"({"_id": 1, "l": [1, 2]})", 0},
      {R"({"_id": 1, "l": [{"k": 1}, {"k": 3}]})", R"({"$push": {"l": {"$each": [{"k": 2}], "$sort": {"k": -1}}}})",
       R"({"_id": 1, "l": [{"k": 3}, {"k": 2}, {"k": 1}]})", 0},
      {R"({"_id": 1, "l": "s"})", R"({"$push": {"l": 1}})", nullptr, 2},
      {R"({"_id": 1, "l": [1, 2]})", R"({"$addToSet": {"l": 2}})", R"({"_id": 1, "l": [1, 2]})", 0},
      {R"({"_id": 1, "l": [1]})", R"({"$addToSet": {"l": {"$each": [1, 3, 3]}}})", R"({"_id": 1, "l": [1, 3]})", 0},
      {R"({"_id": 1, "l": [1, 2, 3, 4, 2]})", R"({"$pull": {"l": 2}})", R"({"_id": 1, "l": [1, 3, 4]})", 0},
      {R"({"_id": 1, "l": [1, 2, 3, 4]})", R"({"$pull": {"l": {"$gte": 3}}})", R"({"_id": 1, "l": [1, 2]})", 0},
      {R"({"_id": 1, "l": [{"k": 1, "v": 1}, {"k": 2}]})", R"({"$pull": {"l": {"k": 1}}})", R"({"_id": 1, "l": [{"k": 2}]})", 0},
      {R"({"_id": 1, "m": [{"id": 1, "s": "a"}, {"id": 2, "s": "b"}]})", R"({"$set": {"m.$[].s": "z"}})",
       R"({"_id": 1, "m": [{"id": 1, "s": "z"}, {"id": 2, "s": "z"}]})", 0},
      {R"({"_id": 1})", R"({"$setOnInsert": {"x": 1}})", R"({"_id": 1})", 0},
      {R"({"_id": 1, "a": 1})", R"({"$set": {"a": 2}, "$inc": {"a": 1}})", nullptr, 40},
      {R"({"_id": 1, "a": {"b": 1}})", R"({"$set": {"a.b": 2}, "$unset": {"a": ""}})", nullptr, 40},
      {R"({"_id": 1})", R"({"$set": {"_id": 2}})", nullptr, 66},
      {R"({"_id": 1})", R"({"$set": {"_id": 1}})", R"({"_id": 1})", 0},
      {R"({"_id": 1})", R"({"$foo": {"a": 1}})", nullptr, 9},
  };
  int n = 0;
  for (const auto& c : cases) {
    std::string coll = "u" + std::to_string(n++);
    ASSERT_FALSE(C(coll).InsertOne(D(c.before)).second);
    auto [res, err] = C(coll).UpdateOne(D(R"({"_id": 1})"), D(c.update));
    if (!c.after) {
      ASSERT_TRUE(err) << c.update;
      EXPECT_EQ(err.Code(), c.code) << c.update << ": " << err.Text();
      EXPECT_EQ(All(coll), CanonicalOf(std::string("[") + c.before + "]")) << "a failed update changes nothing";
      continue;
    }
    ASSERT_FALSE(err) << c.update << ": " << err.Text();
    EXPECT_EQ(res.matched, 1);
    EXPECT_EQ(All(coll), CanonicalOf(std::string("[") + c.after + "]")) << c.update;
  }
}

TEST_P(ClientApiTest, PositionalOperatorUpdatesTheMatchedElement) {
  Load("p", R"([{"_id": 1, "ms": [{"id": "a", "done": false}, {"id": "b", "done": false}]}])");
  auto [res, err] = C("p").UpdateOne(D(R"({"_id": 1, "ms.id": "b"})"), D(R"({"$set": {"ms.$.done": true}})"));
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(All("p"), CanonicalOf(R"([{"_id": 1, "ms": [{"id": "a", "done": false}, {"id": "b", "done": true}]}])"));
  auto [res2, err2] = C("p").UpdateOne(D(R"({"ms": {"$elemMatch": {"id": "a", "done": false}}})"), D(R"({"$set": {"ms.$.done": 1}})"));
  ASSERT_FALSE(err2) << err2.Text();
  EXPECT_EQ(All("p"), CanonicalOf(R"([{"_id": 1, "ms": [{"id": "a", "done": 1}, {"id": "b", "done": true}]}])"));
  auto [res3, err3] = C("p").UpdateOne(D(R"({"_id": 1})"), D(R"({"$set": {"ms.$.done": 2}})"));
  ASSERT_TRUE(err3);
  EXPECT_EQ(err3.Code(), 2) << err3.Text();
}

TEST_P(ClientApiTest, UpdateManyCountsMatchedAndModified) {
  Load("m", R"([{"_id": 1, "g": 1, "v": 0}, {"_id": 2, "g": 1, "v": 5}, {"_id": 3, "g": 2, "v": 0}])");
  auto [res, err] = C("m").UpdateMany(D(R"({"g": 1})"), D(R"({"$set": {"v": 5}})"));
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(res.matched, 2);
  EXPECT_EQ(res.modified, 1);
  EXPECT_FALSE(res.upserted_id.has_value());
  auto [none, nerr] = C("m").UpdateMany(D(R"({"g": 9})"), D(R"({"$set": {"v": 1}})"));
  ASSERT_FALSE(nerr);
  EXPECT_EQ(none.matched, 0);
  auto [bad, berr] = C("m").UpdateMany(D(R"({})"), D(R"({"v": 1})"));
  EXPECT_TRUE(berr);
}

// An ordered bulk: each update sees the ones before it, one matching nothing is no failure, and the
// first failure (a store error, or an update without operators) ends it with the earlier ones written.
TEST_P(ClientApiTest, UpdateEachRunsInOrderUpToTheFirstFailure) {
  Load("b", R"([{"_id": 1, "v": 0}, {"_id": 2, "v": 0}, {"_id": 3, "v": 0}])");
  auto ops = [](std::vector<std::pair<const char*, const char*>> texts) {
    std::vector<mongo::UpdateOp> out;
    for (const auto& [f, u] : texts) out.push_back({D(f), D(u), false});
    return out;
  };
  auto [res, err] = C("b").UpdateEach(ops({{R"({"_id": 1})", R"({"$inc": {"v": 1}})"},
                                           {R"({"_id": 1})", R"({"$inc": {"v": 1}})"},
                                           {R"({"_id": 7})", R"({"$set": {"v": 7}})"},
                                           {R"({"v": 2})", R"({"$set": {"w": 1}})"}}));
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(res.done, 4u);
  EXPECT_EQ(res.matched, 3);
  EXPECT_EQ(res.modified, 3);
  auto [bad, berr] = C("b").UpdateEach(ops({{R"({"_id": 2})", R"({"$set": {"v": 2}})"},
                                            {R"({"_id": 2})", R"({"$inc": {"v": "x"}})"},
                                            {R"({"_id": 3})", R"({"$set": {"v": 3}})"}}));
  EXPECT_TRUE(berr);
  EXPECT_EQ(bad.done, 1u);
  auto [plain, perr] = C("b").UpdateEach(ops({{R"({"_id": 3})", R"({"$set": {"v": 3}})"}, {R"({"_id": 3})", R"({"v": 4})"}}));
  EXPECT_EQ(perr.Code(), mongo::Error::kFailedToParse);
  EXPECT_EQ(plain.done, 1u);
  EXPECT_EQ(All("b"), CanonicalOf(R"([{"_id": 1, "v": 2, "w": 1}, {"_id": 2, "v": 2}, {"_id": 3, "v": 3}])"));
}

// A unit of saves and deletes over two collections: on the embedded store one transaction, on a server
// without transactions (the wire front answers as a standalone server) the same writes one by one.
TEST_P(ClientApiTest, WriteUnitSavesAndDeletesAcrossCollectionsInOrder) {
  Load("u", R"([{"_id": 1, "v": 0}, {"_id": 2, "v": 0}, {"_id": 3, "v": 0}])");
  auto save = [](const char* coll, const char* doc) {
    mongo::UnitWrite w;
    w.kind = mongo::UnitWrite::Kind::kSave;
    w.collection = coll;
    w.doc = D(doc);
    return w;
  };
  auto remove = [](const char* coll, const char* filter) {
    mongo::UnitWrite w;
    w.kind = mongo::UnitWrite::Kind::kDelete;
    w.collection = coll;
    w.filter = D(filter);
    return w;
  };
  mongo::Database db = session_.DB(dbname_);
  ASSERT_FALSE(db.WriteUnit({save("u", R"({"_id": 1, "v": 1})"), save("u", R"({"_id": 4, "v": 4})"),
                             remove("u", R"({"_id": {"$in": [2, 4]}})"), save("u", R"({"_id": 4, "v": 5})"),
                             save("ulog", R"({"_id": "a", "what": "unit"})")}));
  EXPECT_EQ(All("u"), CanonicalOf(R"([{"_id": 1, "v": 1}, {"_id": 3, "v": 0}, {"_id": 4, "v": 5}])"));
  EXPECT_EQ(All("ulog"), CanonicalOf(R"([{"_id": "a", "what": "unit"}])"));
}

TEST_P(ClientApiTest, ReplaceKeepsIdAndNaturalOrder) {
  Load("r", R"([{"_id": 1, "v": 1}, {"_id": 2, "v": 2}, {"_id": 3, "v": 3}])");
  auto [res, err] = C("r").ReplaceOne(D(R"({"v": 2})"), D(R"({"w": 9})"));
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(res.matched, 1);
  EXPECT_EQ(res.modified, 1);
  EXPECT_EQ(All("r"), CanonicalOf(R"([{"_id": 1, "v": 1}, {"_id": 2, "w": 9}, {"_id": 3, "v": 3}])"));
  auto [res2, err2] = C("r").ReplaceOne(D(R"({"_id": 1})"), D(R"({"_id": 5, "w": 1})"));
  ASSERT_TRUE(err2);
  EXPECT_EQ(err2.Code(), 66);
}

TEST_P(ClientApiTest, UpsertTakesTheFilterEqualities) {
  auto [res, err] = C("up").UpdateOne(D(R"({"k": "a", "n.m": 3, "z": {"$gt": 1}, "q": {"$eq": 7}})"),
                                      D(R"({"$set": {"v": 1}, "$setOnInsert": {"created": true}})"), true);
  ASSERT_FALSE(err) << err.Text();
  ASSERT_TRUE(res.upserted_id.has_value());
  EXPECT_TRUE(res.upserted_id->GetObjectId("_id").has_value());
  auto [doc, ferr] = C("up").FindOne(Document(), mongo::FindOptions{.projection = D(R"({"_id": 0})"), .sort = {}});
  ASSERT_TRUE(doc.has_value());
  // The update's fields (of both operators) are added in the order of their names, after the filter's.
  EXPECT_EQ(doc->CanonicalJson(), D(R"({"k": "a", "n": {"m": 3}, "q": 7, "created": true, "v": 1})").CanonicalJson());
  // A second upsert matches and leaves $setOnInsert alone.
  auto [res2, err2] = C("up").UpdateOne(D(R"({"k": "a"})"), D(R"({"$set": {"v": 2}, "$setOnInsert": {"created": false}})"), true);
  ASSERT_FALSE(err2);
  EXPECT_EQ(res2.matched, 1);
  EXPECT_FALSE(res2.upserted_id.has_value());
  EXPECT_EQ(C("up").FindOne(Document()).first->GetBool("created"), true);
  // The replacement form keeps the filter's _id.
  auto [res3, err3] = C("up").Upsert(D(R"({"_id": "fixed"})"), D(R"({"v": 3})"));
  ASSERT_FALSE(err3) << err3.Text();
  EXPECT_EQ(C("up").FindOne(D(R"({"_id": "fixed"})")).first->GetInt("v"), 3);
}

TEST_P(ClientApiTest, FindOneAndUpdate) {
  Load("f", R"([{"_id": 1, "q": 1, "n": 10}, {"_id": 2, "q": 1, "n": 20}])");
  mongo::FindOneAndUpdateOptions o;
  o.sort = D(R"({"n": -1})");
  auto [doc, err] = C("f").FindOneAndUpdate(D(R"({"q": 1})"), D(R"({"$inc": {"n": 1}})"), o);
  ASSERT_FALSE(err) << err.Text();
  ASSERT_TRUE(doc.has_value());
  EXPECT_EQ(doc->CanonicalJson(), D(R"({"_id": 2, "q": 1, "n": 21})").CanonicalJson());
  o.return_new = false;
  auto [old, oerr] = C("f").FindOneAndUpdate(D(R"({"_id": 1})"), D(R"({"$set": {"n": 0}})"), o);
  ASSERT_TRUE(old.has_value());
  EXPECT_EQ(old->GetInt("n"), 10);
  auto [none, nerr] = C("f").FindOneAndUpdate(D(R"({"_id": 9})"), D(R"({"$set": {"n": 0}})"));
  ASSERT_FALSE(nerr);
  EXPECT_FALSE(none.has_value());
  mongo::FindOneAndUpdateOptions up;
  up.upsert = true;
  auto [made, merr] = C("f").FindOneAndUpdate(D(R"({"_id": "seq"})"), D(R"({"$inc": {"n": 1}})"), up);
  ASSERT_FALSE(merr) << merr.Text();
  ASSERT_TRUE(made.has_value());
  EXPECT_EQ(made->CanonicalJson(), D(R"({"_id": "seq", "n": 1})").CanonicalJson());
}

// Not journaled (the write concern {j: false}): answered with the change applied, seen by the next
// read, and counted on by journaled draws.
TEST_P(ClientApiTest, FindOneAndUpdateNotJournaled) {
  mongo::FindOneAndUpdateOptions lazy;
  lazy.upsert = true;
  lazy.journaled = false;
  for (int64_t want = 1; want <= 3; ++want) {
    auto [doc, err] = C("seq").FindOneAndUpdate(D(R"({"_id": "n"})"), D(R"({"$inc": {"n": 1}})"), lazy);
    ASSERT_FALSE(err) << err.Text();
    ASSERT_TRUE(doc.has_value());
    EXPECT_EQ(doc->GetInt("n"), want);
  }
  EXPECT_EQ(C("seq").FindOne(D(R"({"_id": "n"})")).first->GetInt("n"), 3);
  mongo::FindOneAndUpdateOptions journaled;
  auto [next, nerr] = C("seq").FindOneAndUpdate(D(R"({"_id": "n"})"), D(R"({"$inc": {"n": 1}})"), journaled);
  ASSERT_FALSE(nerr) << nerr.Text();
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ(next->GetInt("n"), 4);
}

TEST_P(ClientApiTest, FindOneAndUpdateIsAtomicAcrossThreads) {
  ASSERT_FALSE(C("ids").InsertOne(D(R"({"_id": "seq", "n": 0})")).second);
  constexpr int kThreads = 6, kEach = 40;
  std::vector<std::vector<int64_t>> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      mongo::Session s = session_.Clone();
      auto coll = s.DB(dbname_).C("ids");
      for (int k = 0; k < kEach; ++k) {
        auto [doc, err] = coll.FindOneAndUpdate(D(R"({"_id": "seq"})"), D(R"({"$inc": {"n": 1}})"));
        if (!err && doc) got[t].push_back(doc->GetInt("n").value_or(-1));
      }
    });
  for (auto& th : threads) th.join();
  std::set<int64_t> all;
  for (auto& g : got) all.insert(g.begin(), g.end());
  EXPECT_EQ(all.size(), size_t(kThreads * kEach));
  EXPECT_EQ(*all.begin(), 1);
  EXPECT_EQ(*all.rbegin(), kThreads * kEach);
}

TEST_P(ClientApiTest, DeleteAndDrop) {
  Load("d", R"([{"_id": 1, "g": 1}, {"_id": 2, "g": 1}, {"_id": 3, "g": 2}])");
  auto [one, err] = C("d").DeleteOne(D(R"({"g": 1})"));
  ASSERT_FALSE(err);
  EXPECT_EQ(one, 1);
  EXPECT_EQ(All("d"), CanonicalOf(R"([{"_id": 2, "g": 1}, {"_id": 3, "g": 2}])"));
  auto [many, merr] = C("d").DeleteMany(Document());
  ASSERT_FALSE(merr);
  EXPECT_EQ(many, 2);
  Load("e", R"([{"_id": 1}])");
  auto [names, nerr] = session_.DB(dbname_).CollectionNames();
  ASSERT_FALSE(nerr);
  std::set<std::string> got(names.begin(), names.end());
  EXPECT_TRUE(got.count("d") && got.count("e")) << names.size();
  ASSERT_FALSE(C("e").Drop());
  mongo::Error again = C("e").Drop();
  ASSERT_TRUE(again);
  EXPECT_EQ(again.Code(), 26);
  EXPECT_EQ(again.Text(), "ns not found");
  EXPECT_EQ(C("never").Drop().Code(), 26);
  auto [after, aerr] = session_.DB(dbname_).CollectionNames();
  EXPECT_EQ(std::count(after.begin(), after.end(), "e"), 0);
}

// Indexes through the client: made once, listed as the server lists them, a unique one refusing
// repeats, queries answering the same with them, dropped by name.
TEST_P(ClientApiTest, IndexesAreMadeListedUsedAndDropped) {
  Load("ix", R"([{"_id": 1, "code": "A", "o": {"n": 3}}, {"_id": 2, "code": "B", "o": {"n": 1}}, {"_id": 3, "code": "C"}])");
  ASSERT_FALSE(C("ix").CreateIndex(D(R"({"code": 1})"), {"", true}));
  ASSERT_FALSE(C("ix").CreateIndex(D(R"({"code": 1})"), {"", true}));
  ASSERT_FALSE(C("ix").CreateIndex(D(R"({"o.n": -1, "_id": 1})"), {"by_n", false}));
  mongo::Error clash = C("ix").CreateIndex(D(R"({"code": -1})"), {"by_n", false});
  ASSERT_TRUE(clash);
  EXPECT_EQ(clash.Code(), 85) << clash.Text();
  auto [list, err] = C("ix").ListIndexes();
  ASSERT_FALSE(err) << err.Text();
  std::vector<std::string> names, keys;
  for (const auto& d : list) {
    names.push_back(d.GetString("name").value_or("?"));
    keys.push_back(d.GetDocument("key")->Json());
    EXPECT_EQ(d.GetBool("unique").value_or(false), names.back() == "code_1") << names.back();
  }
  EXPECT_EQ(names, std::vector<std::string>({"_id_", "code_1", "by_n"}));
  EXPECT_EQ(keys[2], R"({ "o.n" : -1, "_id" : 1 })");

  auto [none, nerr] = C("ix").InsertOne(D(R"({"_id": 4, "code": "B"})"));
  ASSERT_TRUE(nerr);
  EXPECT_EQ(nerr.Code(), 11000);
  auto [found, ferr] = Find("ix", D(R"({"code": {"$in": ["C", "A"]}})"));
  ASSERT_FALSE(ferr);
  EXPECT_EQ(Canonical(found), CanonicalOf(R"([{"_id": 1, "code": "A", "o": {"n": 3}}, {"_id": 3, "code": "C"}])"));
  mongo::FindOptions o;
  o.sort = D(R"({"o.n": -1})");
  o.limit = 2;
  auto [top, terr] = Find("ix", D("{}"), o);
  ASSERT_FALSE(terr);
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(top[0].GetInt("_id"), 1);
  EXPECT_EQ(top[1].GetInt("_id"), 2);

  ASSERT_FALSE(C("ix").DropIndex("by_n"));
  auto [after, aerr] = C("ix").ListIndexes();
  ASSERT_FALSE(aerr);
  EXPECT_EQ(after.size(), 2u);
  EXPECT_TRUE(C("ix").DropIndex("by_n"));
  auto [missing, merr] = C("never").ListIndexes();
  EXPECT_FALSE(merr) << merr.Text();
  EXPECT_TRUE(missing.empty());
}

// ---------------------------------------------------------------------------------------------
// Aggregation.

const char* kSales = R"([
  {"_id": 1, "item": "a", "qty": 2, "price": 10, "date": {"$date": "2024-01-15T08:30:05Z"}, "tags": ["x", "y"], "region": "N"},
  {"_id": 2, "item": "b", "qty": 1, "price": 20, "date": {"$date": "2024-02-20T00:00:00Z"}, "tags": [], "region": "S"},
  {"_id": 3, "item": "a", "qty": 5, "price": 10, "date": {"$date": "2024-03-05T23:59:59Z"}, "region": "N"},
  {"_id": 4, "item": "c", "qty": 3, "price": 1.5, "date": {"$date": "2023-12-31T12:00:00Z"}, "tags": ["z"], "region": null}
])";

struct PipeCase {
  const char* pipeline;
  const char* want;
};

TEST_P(ClientApiTest, Pipelines) {
  Load("sales", kSales);
  Load("catalog", R"([{"_id": 10, "name": "a", "label": "Alpha"}, {"_id": 11, "name": "b", "label": "Beta"}, {"_id": 12, "name": "a", "label": "Alt"}])");
  const PipeCase cases[] = {
      {R"([{"$group": {"_id": "$item", "total": {"$sum": "$qty"}, "n": {"$sum": 1}, "avg": {"$avg": "$price"},
           "first": {"$first": "$qty"}, "last": {"$last": "$qty"}, "mn": {"$min": "$qty"}, "mx": {"$max": "$qty"}}},
          {"$sort": {"_id": 1}}])",
       R"([{"_id": "a", "total": 7, "n": 2, "avg": 10.0, "first": 2, "last": 5, "mn": 2, "mx": 5},
           {"_id": "b", "total": 1, "n": 1, "avg": 20.0, "first": 1, "last": 1, "mn": 1, "mx": 1},
           {"_id": "c", "total": 3, "n": 1, "avg": 1.5, "first": 3, "last": 3, "mn": 3, "mx": 3}])"},
      // $first keeps the first document's value, a missing one as null, whatever later documents hold.
      {R"([{"$sort": {"_id": -1}}, {"$group": {"_id": "$item", "t": {"$first": "$tags"},
           "q": {"$first": {"$multiply": ["$qty", 2]}}}}, {"$sort": {"_id": 1}}])",
       R"([{"_id": "a", "t": null, "q": 10}, {"_id": "b", "t": [], "q": 2}, {"_id": "c", "t": ["z"], "q": 6}])"},
      {R"([{"$group": {"_id": null, "items": {"$addToSet": "$item"}, "all": {"$push": "$item"}, "t": {"$sum": "$price"}}}])",
       R"([{"_id": null, "items": ["a", "b", "c"], "all": ["a", "b", "a", "c"], "t": 41.5}])"},
      {R"([{"$group": {"_id": {"r": "$region"}, "n": {"$sum": 1}}}, {"$sort": {"_id.r": 1}}])",
       R"([{"_id": {"r": null}, "n": 1}, {"_id": {"r": "N"}, "n": 2}, {"_id": {"r": "S"}, "n": 1}])"},
      {R"([{"$unwind": "$tags"}, {"$project": {"tags": 1}}])",
       R"([{"_id": 1, "tags": "x"}, {"_id": 1, "tags": "y"}, {"_id": 4, "tags": "z"}])"},
      {R"([{"$unwind": {"path": "$tags", "preserveNullAndEmptyArrays": true, "includeArrayIndex": "i"}}, {"$project": {"tags": 1, "i": 1}}])",
       R"([{"_id": 1, "tags": "x", "i": {"$numberLong": "0"}}, {"_id": 1, "tags": "y", "i": {"$numberLong": "1"}},
           {"_id": 2, "i": null}, {"_id": 3, "i": null}, {"_id": 4, "tags": "z", "i": {"$numberLong": "0"}}])"},
      {R"([{"$project": {"item": 1, "total": {"$multiply": ["$qty", "$price"]}, "_id": 0}}])",
       R"([{"item": "a", "total": 20}, {"item": "b", "total": 20}, {"item": "a", "total": 50}, {"item": "c", "total": 4.5}])"},
      {R"([{"$match": {"region": "N"}}, {"$count": "n"}])", R"([{"n": 2}])"},
      {R"([{"$match": {"item": "zzz"}}, {"$count": "n"}])", R"([])"},
      {R"([{"$sort": {"qty": -1}}, {"$skip": 1}, {"$limit": 2}, {"$project": {"_id": 1}}])", R"([{"_id": 4}, {"_id": 1}])"},
      {R"([{"$match": {"_id": 1}}, {"$project": {"_id": 0, "y": {"$year": "$date"}, "m": {"$month": "$date"}, "d": {"$dayOfMonth": "$date"},
           "s": {"$dateToString": {"format": "%Y-%m-%d %H:%M:%S", "date": "$date"}}}}])",
       R"([{"y": 2024, "m": 1, "d": 15, "s": "2024-01-15 08:30:05"}])"},
      {R"([{"$match": {"_id": 3}}, {"$project": {"_id": 0, "d": {"$dayOfMonth": {"date": "$date", "timezone": "+01:00"}},
           "s": {"$dateToString": {"format": "%d/%m/%Y", "date": "$date", "timezone": "+0100"}}}}])",
       R"([{"d": 6, "s": "06/03/2024"}])"},
      {R"([{"$match": {"_id": 2}}, {"$project": {"_id": 0,
           "c1": {"$cond": [{"$gte": ["$qty", 2]}, "big", "small"]},
           "c2": {"$cond": {"if": {"$eq": ["$item", "b"]}, "then": 1, "else": 0}},
           "nn": {"$ifNull": ["$missing", "dflt"]},
           "cat": {"$concat": ["$item", "-", "$region"]},
           "catnull": {"$concat": ["$item", "$missing"]},
           "up": {"$toUpper": "$item"}, "low": {"$toLower": "ABC"},
           "sub": {"$substr": ["hello", 1, 3]},
           "in": {"$in": ["$item", ["a", "b"]]},
           "sz": {"$size": "$tags"},
           "el": {"$arrayElemAt": [[1, 2, 3], -1]},
           "ty": {"$type": "$price"}, "tym": {"$type": "$missing"},
           "and": {"$and": [true, {"$gt": ["$qty", 0]}]}, "or": {"$or": [false, 0]}, "not": {"$not": [null]},
           "ne": {"$ne": ["$item", "a"]}, "lt": {"$lt": ["$qty", 1]}, "lte": {"$lte": ["$qty", 1]},
           "lit": {"$literal": "$notapath"}, "doc": {"k": "$item", "arr": ["$qty", 7]},
           "sum": {"$add": ["$qty", 1, 0.5]}, "dif": {"$subtract": ["$price", "$qty"]}, "div": {"$divide": ["$price", 8]},
           "root": "$$ROOT.item"}}])",
       R"([{"c1": "small", "c2": 1, "nn": "dflt", "cat": "b-S", "catnull": null, "up": "B", "low": "abc", "sub": "ell",
            "in": true, "sz": 0, "el": 3, "ty": "int", "tym": "missing", "and": true, "or": false, "not": true,
            "ne": true, "lt": false, "lte": true, "lit": "$notapath", "doc": {"k": "b", "arr": [1, 7]},
            "sum": 2.5, "dif": 19, "div": 2.5, "root": "b"}])"},
      {R"([{"$match": {"_id": 1}}, {"$addFields": {"total": {"$multiply": ["$qty", "$price"]}, "region": "$$REMOVE"}}, {"$project": {"date": 0, "tags": 0}}])",
       R"([{"_id": 1, "item": "a", "qty": 2, "price": 10, "total": 20}])"},
      {R"([{"$match": {"_id": 4}}, {"$set": {"o.p": 1}}, {"$project": {"o": 1}}])", R"([{"_id": 4, "o": {"p": 1}}])"},
      {R"([{"$match": {"item": {"$in": ["a", "b"]}}}, {"$lookup": {"from": "catalog", "localField": "item", "foreignField": "name", "as": "cat"}},
           {"$project": {"cat._id": 1}}])",
       R"([{"_id": 1, "cat": [{"_id": 10}, {"_id": 12}]}, {"_id": 2, "cat": [{"_id": 11}]}, {"_id": 3, "cat": [{"_id": 10}, {"_id": 12}]}])"},
      {R"([{"$match": {"_id": 4}}, {"$lookup": {"from": "catalog", "localField": "item", "foreignField": "name", "as": "cat"}}, {"$project": {"cat": 1}}])",
       R"([{"_id": 4, "cat": []}])"},
      {R"([{"$group": {"_id": "$item", "firstDate": {"$first": "$date"}}}, {"$sort": {"firstDate": 1}}, {"$project": {"_id": 1}}])",
       R"([{"_id": "c"}, {"_id": "a"}, {"_id": "b"}])"},
  };
  for (const auto& c : cases) {
    auto [docs, err] = Aggregate("sales", c.pipeline);
    ASSERT_FALSE(err) << c.pipeline << ": " << err.Text();
    EXPECT_EQ(Canonical(docs), CanonicalOf(c.want)) << c.pipeline;
  }
}

TEST_P(ClientApiTest, PipelineErrors) {
  Load("sales", kSales);
  const ErrorCase cases[] = {
      {R"([{"$foo": {}}])", 40324, "Unrecognized pipeline stage name: '$foo'"},
      {R"([{"$project": {"x": {"$bogus": 1}}}])", 168, "Unrecognized expression '$bogus'"},
      {R"([{"$project": {"x": {"$divide": [1, 0]}}}])", 16608, "can't $divide by zero"},
      {R"([{"$project": {"x": {"$size": "$missing"}}}])", 17124, "The argument to $size must be an array"},
      {R"([{"$project": {"x": {"$concat": ["a", 1]}}}])", 16702, "$concat only supports strings"},
      {R"([{"$group": {"n": {"$sum": 1}}}])", 15955, "a group definition must include an _id"},
      {R"([{"$group": {"_id": 1, "n": {"$median": 1}}}])", 15952, "unknown group operator '$median'"},
      {R"([{"$match": {"$or": []}}])", 2, "$and/$or/$nor must be a nonempty array"},
      {R"([{"$sort": {}}])", 15976, "$sort stage must have at least one sort key"},
      {R"([{"$unwind": "tags"}])", 28818, "path option to $unwind stage should be prefixed with a '$'"},
      {R"([{"$match": {}, "$limit": 1}])", 40323, "exactly one field"},
      {R"([{"$limit": 0}])", 15958, "the limit must be positive"},
  };
  for (const auto& c : cases) {
    auto [docs, err] = Aggregate("sales", c.filter);
    ASSERT_TRUE(err) << c.filter;
    EXPECT_EQ(err.Code(), c.code) << c.filter << ": " << err.Text();
    EXPECT_NE(err.Text().find(c.text), std::string::npos) << c.filter << ": " << err.Text();
  }
}

TEST_P(ClientApiTest, AggregateAcceptsAllowDiskUseAndBatches) {
  std::vector<Document> many;
  for (int k = 0; k < 250; ++k) many.push_back(D("{\"_id\": " + std::to_string(k) + ", \"g\": " + std::to_string(k % 3) + "}"));
  ASSERT_FALSE(C("big").InsertMany(many).second);
  auto [cur, err] = C("big").Aggregate(Docs(R"([{"$match": {"g": 1}}])"), {.allow_disk_use = true, .batch_size = 10});
  ASSERT_FALSE(err) << err.Text();
  auto [docs, ierr] = cur.All();
  ASSERT_FALSE(ierr);
  EXPECT_EQ(docs.size(), 83u);
  auto [fcur, ferr] = C("big").Find(Document(), mongo::FindOptions{.projection = {}, .sort = {}, .skip = 0, .limit = 0, .batch_size = 7});
  auto [fdocs, fierr] = fcur.All();
  EXPECT_EQ(fdocs.size(), 250u);
}

TEST_P(ClientApiTest, CursorSeesTheStateWhenItWasMade) {
  Load("snap", R"([{"_id": 1}, {"_id": 2}])");
  auto [cur, err] = C("snap").Find(Document());
  ASSERT_FALSE(err);
  Document first;
  ASSERT_TRUE(cur.Next(&first));
  ASSERT_FALSE(C("snap").InsertOne(D(R"({"_id": 3})")).second);
  ASSERT_FALSE(C("snap").DeleteOne(D(R"({"_id": 2})")).second);
  auto [rest, rerr] = cur.All();
  ASSERT_FALSE(rerr);
  EXPECT_EQ(Ids(rest), (std::vector<int64_t>{2}));
}

TEST_P(ClientApiTest, ClosedSessionsFailAndClonesLiveOn) {
  mongo::Session clone = session_.Clone();
  mongo::Session copy = session_.Copy();
  copy.Close();
  EXPECT_FALSE(copy.IsOpen());
  auto [n, err] = copy.DB(dbname_).C("x").Count(Document());
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text(), "session is closed");
  ASSERT_FALSE(clone.DB(dbname_).C("x").InsertOne(D(R"({"_id": 1})")).second);
  EXPECT_EQ(session_.DB(dbname_).C("x").Count(Document()).first, 1);
  EXPECT_FALSE(session_.Ping());
}

TEST(ObjectIdTest, NewHexAndTime) {
  mongo::ObjectId a = mongo::ObjectId::New(), b = mongo::ObjectId::New();
  EXPECT_NE(a, b);
  mongo::ObjectId back;
  ASSERT_TRUE(mongo::ObjectId::FromHex(a.Hex(), &back));
  EXPECT_EQ(back, a);
  ASSERT_TRUE(mongo::ObjectId::FromHex("5F1D7A3B2C4E6F8091A2B3C4", &back));
  EXPECT_EQ(back.Hex(), "5f1d7a3b2c4e6f8091a2b3c4");
  EXPECT_EQ(back.Time().UnixSec(), 0x5F1D7A3B);
  EXPECT_FALSE(mongo::ObjectId::FromHex("5f1d7a3b2c4e6f8091a2b3c", &back));
  EXPECT_FALSE(mongo::ObjectId::FromHex("5f1d7a3b2c4e6f8091a2b3cg", &back));
  int64_t now = toolkit::Time::Now().UnixSec();
  EXPECT_LE(std::abs(a.Time().UnixSec() - now), 5);
}

TEST(DocumentTest, CopiesShareBytesAndReadFields) {
  auto [d, err] = Document::FromJson(R"({"a": {"b": [1, {"c": "x"}]}, "n": 2.0, "l": {"$numberLong": "9"}})");
  ASSERT_FALSE(err);
  Document copy = d;
  EXPECT_EQ(copy, d);
  EXPECT_EQ(copy.GetString("a.b.1.c"), "x");
  EXPECT_EQ(copy.GetInt("n"), 2);
  EXPECT_EQ(copy.GetInt("l"), 9);
  EXPECT_FALSE(copy.GetString("a.zz").has_value());
  Document moved = std::move(copy);
  EXPECT_TRUE(copy.Empty());
  EXPECT_EQ(moved, d);
  EXPECT_TRUE(Document::FromJson("{bad").second);
  EXPECT_TRUE(Document::FromBytes(std::string("\x07\0\0\0\0", 5)).second);
}

TEST(SessionHostTest, RemoteHostThatDoesNotAnswerFailsWithinTheTimeout) {
  mongo::SessionOptions o;
  o.host = "127.0.0.1:1";
  o.database = "x";
  o.username = "user";
  o.password = "secret-password";
  o.timeout = toolkit::Duration{300 * toolkit::Duration::Millisecond};
  auto [s, err] = mongo::Session::Open(o);
  ASSERT_TRUE(err);
  EXPECT_NE(err.Text().find("user@127.0.0.1:1/x"), std::string::npos) << err.Text();
  EXPECT_EQ(err.Text().find("secret-password"), std::string::npos);
  EXPECT_TRUE(mongo::Session::Open("embedded:").second);
  EXPECT_TRUE(mongo::Session::Open("mongodb://host:99999999").second);
}

TEST(SessionHostTest, UserInformationIsLeftOutOfHostTexts) {
  const std::pair<const char*, const char*> cases[] = {
      {"mongodb://user:pass@host/db", "mongodb://host/db"},
      {"mongodb+srv://u:p@h1:1,h2:2/db?replicaSet=r", "mongodb+srv://h1:1,h2:2/db?replicaSet=r"},
      {"mongodb://u:p/w@host/db", "mongodb://host/db"},
      {"mongodb://user@host", "mongodb://host"},
      {"u:p@host:27017", "host:27017"},
      {"mongodb://host/db?authMechanismProperties=SERVICE_NAME:a@b", "mongodb://host/db?authMechanismProperties=SERVICE_NAME:a@b"},
      {"host:27017", "host:27017"},
      {"embedded:/tmp/x", "embedded:/tmp/x"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(mongo::WithoutUserInfo(in), out) << in;
}

TEST(SessionHostTest, FailedConnectToAUriDoesNotShowItsPassword) {
  mongo::SessionOptions o;
  o.host = "mongodb://ann:uri-secret@127.0.0.1:1/x";
  o.timeout = toolkit::Duration{300 * toolkit::Duration::Millisecond};
  auto [s, err] = mongo::Session::Open(o);
  ASSERT_TRUE(err);
  EXPECT_NE(err.Text().find("mongodb://127.0.0.1:1/x/x"), std::string::npos) << err.Text();
  EXPECT_EQ(err.Text().find("uri-secret"), std::string::npos) << err.Text();
}

std::string EmbeddedHost(const std::string& folder) { return "embedded:" + folder; }
std::string EnvHost(const std::string&) { return std::getenv("PXQ_MONGO_TEST_HOST"); }

std::vector<BackendParam> Backends() {
  std::vector<BackendParam> b{{"embedded", &EmbeddedHost, nullptr}, {"wire", &WireHost, &WireRelease}};
  if (std::getenv("PXQ_MONGO_TEST_HOST")) b.push_back({"remote", &EnvHost, nullptr});
  return b;
}

INSTANTIATE_TEST_SUITE_P(Backends, ClientApiTest, ::testing::ValuesIn(Backends()),
                         [](const ::testing::TestParamInfo<BackendParam>& i) { return i.param.name; });

}  // namespace
}  // namespace mongo_test
