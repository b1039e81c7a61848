// Ranges read off an index: every bound form (open, closed, equal, empty, one-sided, of two kinds, dates)
// answers what a scan of the same documents answers, on an index whose field holds one value per
// document and on one where some documents hold arrays (where two bounds may hold through different
// elements), before and after the store is reopened.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "docstore/store.h"
#include "docstore/value.h"
#include "shell_values.h"
#include "temp_store.h"

namespace docstore {
namespace {

std::string RangeBson(std::string text) {
  std::replace(text.begin(), text.end(), '\'', '"');
  return EncodeDocument(shell::V(text));
}

// Values of every kind in sort order's groups: numbers of three widths, strings, documents, ObjectIds,
// booleans, dates, null and a missing field.
const char* kRangeValues[] = {
    "-5", "0", "1", "2.5", "3L", "3", "7", "9.75", "10", "12L", "'a'", "'m'", "'ma'", "'z'", "{x: 1}",
    "ObjectId('000000000000000000000001')", "false", "true", "Date(0)", "Date(86400000)",
    "Date(172800000)", "Date(259200000)", "null"};

// Filters on v with their bounds in every form.
const char* kRangeFilters[] = {
    "{v: {$gt: 1, $lt: 10}}",                  // open
    "{v: {$gte: 1, $lte: 10}}",                // closed
    "{v: {$gte: 3, $lt: 10}}",                 // half open, a bound equal to values of two widths
    "{v: {$gte: 3, $lte: 3}}",                 // equal bounds
    "{v: {$gt: 3, $lt: 3}}",                   // equal and open: nothing
    "{v: {$gte: 3, $lte: 3.0}}",               // equal bounds of two number types
    "{v: {$gt: 10, $lt: 1}}",                  // crossed: nothing
    "{v: {$gte: 2.5, $lte: 9.75}}",            // doubles
    "{v: {$gt: -100, $lt: 100}}",              // every number
    "{v: {$lt: 7, $gt: 0}}",                   // upper bound first
    "{v: {$gt: 1}}",                           // one bound
    "{v: {$lte: 3}}",
    "{v: {$gte: 'm', $lt: 'z'}}",              // strings
    "{v: {$gt: 'a', $lte: 'ma'}}",
    "{v: {$gt: 1, $lt: 'z'}}",                 // two kinds: no single value meets both
    "{v: {$gte: 'a', $lte: Date(86400000)}}",
    "{v: {$gte: Date(86400000), $lt: Date(259200000)}}",  // dates
    "{v: {$gt: Date(0), $lte: Date(172800000)}}",
    "{v: {$gte: Date(0), $lt: 5}}",            // a date and a number
    "{v: {$gt: 1, $gte: 3, $lt: 10}}",         // two lower bounds
    "{v: {$gt: 1, $lt: 10, $ne: 7}}",          // bounds and another condition
    "{v: {$gte: false, $lte: true}}",          // booleans
    "{$and: [{v: {$gt: 1}}, {v: {$lt: 10}}]}", // the bounds in two conditions
    "{v: {$gt: 1, $lt: 10}, w: {$gte: 0}}",
};

class RangeTest : public TempStoreTest {
 protected:
  void Fill(const std::string& coll, bool arrays) {
    std::vector<std::string> docs;
    int id = 0;
    for (const char* v : kRangeValues) {
      docs.push_back(RangeBson("{_id: " + std::to_string(id) + ", v: " + v + ", w: " + std::to_string(id % 3) + "}"));
      ++id;
    }
    docs.push_back(RangeBson("{_id: " + std::to_string(id++) + ", w: 1}"));  // no v
    if (arrays) {
      // Two bounds met by different elements; an element in range; an empty array; nested arrays.
      for (const char* v : {"[0, 20]", "[5]", "[]", "[[2, 8]]", "[-1, 'b']", "[Date(0), 11]", "[0, 2, 30]"})
        docs.push_back(RangeBson("{_id: " + std::to_string(id++) + ", v: " + v + ", w: 2}"));
    }
    std::vector<std::string_view> views(docs.begin(), docs.end());
    ASSERT_FALSE(store_->Insert("app", coll, views, true, nullptr));
  }
  void Index(const std::string& coll) {
    IndexDefinition definition;
    definition.keys = RangeBson("{v: 1}");
    ASSERT_FALSE(store_->CreateIndex("app", coll, definition));
  }
  std::string Ids(const std::string& coll, const std::string& filter) {
    std::string f = RangeBson(filter);
    FindRequest req;
    req.filter = f;
    auto [docs, err] = store_->Find("app", coll, req);
    if (err) return "error: " + err.Text();
    std::string out;
    for (const auto& d : docs) {
      Value v;
      EXPECT_FALSE(DecodeDocument(*d, &v));
      out += (out.empty() ? "" : " ") + shell::Typed(v.Get("_id"));
    }
    auto [n, cerr] = store_->Count("app", coll, f);
    return out + " | count " + (cerr ? cerr.Text() : std::to_string(n));
  }
  void ExpectAsScan() {
    for (const char* filter : kRangeFilters) {
      EXPECT_EQ(Ids("indexed", filter), Ids("plain", filter)) << filter;
      EXPECT_EQ(Ids("indexed_arrays", filter), Ids("plain_arrays", filter)) << filter;
    }
  }
};

TEST_F(RangeTest, BoundsAnswerAsScans) {
  Fill("plain", false);
  Fill("plain_arrays", true);
  Index("indexed");  // an index over no documents, filled by later inserts
  Fill("indexed", false);
  Fill("indexed_arrays", true);
  Index("indexed_arrays");  // an index built over existing documents
  ExpectAsScan();
  // A few answers pinned outright, so that a scan gone wrong too does not pass.
  EXPECT_EQ(Ids("indexed", "{v: {$gt: 1, $lt: 10}}"), "3 4 5 6 7 | count 5");
  EXPECT_EQ(Ids("indexed", "{v: {$gte: 3, $lte: 3}}"), "4 5 | count 2");
  EXPECT_EQ(Ids("indexed", "{v: {$gt: 1, $lt: 'z'}}"), " | count 0");
  EXPECT_EQ(Ids("indexed", "{v: {$gte: Date(86400000), $lt: Date(259200000)}}"), "19 20 | count 2");
  EXPECT_EQ(Ids("indexed_arrays", "{v: {$gt: 1, $lt: 10}}"), "3 4 5 6 7 24 25 30 | count 8");
  store_.reset();
  auto [s, err] = Store::Open(dir_ + "/data");
  ASSERT_FALSE(err) << err.Text();
  store_ = s;
  ExpectAsScan();
}

// A document that comes to hold an array in the field makes the index keep to one bound from then on.
TEST_F(RangeTest, AnArrayWrittenLaterStillAnswersAsAScan) {
  Fill("plain", false);
  Fill("indexed", false);
  Index("indexed");
  std::string f = RangeBson("{_id: 0}"), u = RangeBson("{$set: {v: [0, 20]}}");
  for (const char* coll : {"plain", "indexed"}) ASSERT_FALSE(store_->Update("app", coll, f, u, false, false, nullptr));
  EXPECT_EQ(Ids("indexed", "{v: {$gt: 1, $lt: 10}}"), "0 3 4 5 6 7 | count 6");
  for (const char* filter : kRangeFilters) EXPECT_EQ(Ids("indexed", filter), Ids("plain", filter)) << filter;
}

}  // namespace
}  // namespace docstore
