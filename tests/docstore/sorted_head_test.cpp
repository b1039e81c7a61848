// A $sort that only the head of its order passes ($skip and $limit after it, as a grid's page asks):
// the store keeps that head while it scans, or walks an index in order, and the page must be the one
// the whole sort gives, byte for byte. The whole sort is what the same pipeline gives with an empty
// $match right after the $sort (nothing then cuts the sort short).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "docstore/store.h"
#include "docstore/value.h"
#include "temp_store.h"

namespace docstore {
namespace {

Value Arr(std::vector<Value> items) {
  Fields f;
  for (size_t k = 0; k < items.size(); ++k) f.emplace_back(std::to_string(k), std::move(items[k]));
  return Value::Array(std::move(f));
}

Value Op(const char* op, Value arg) { return Value::Doc({{op, std::move(arg)}}); }

Value RegexValue(std::string pattern, std::string options) {
  Value v;
  v.type = Type::kRegex;
  v.s = std::move(pattern);
  v.opt = std::move(options);
  return v;
}

// "k" of every kind a sort meets: numbers of three types that tie (3, 3.0, 3L), strings, null, missing,
// booleans, dates, arrays (a smaller and a larger element, an empty one), sub-documents; "g" a few
// values, so that most keys tie; "name" strings with ties and missing; "n" nested under "s".
Value Doc(int i, std::mt19937& rng) {
  Fields f;
  f.emplace_back("_id", i % 5 == 0 ? Value::String("id" + std::to_string(i)) : Value::Int32(i));
  switch (rng() % 12) {
    case 0: f.emplace_back("k", Value::Int32(int32_t(rng() % 6))); break;
    case 1: f.emplace_back("k", Value::Double(double(rng() % 6))); break;
    case 2: f.emplace_back("k", Value::Int64(int64_t(rng() % 6))); break;
    case 3: f.emplace_back("k", Value::String("s" + std::to_string(rng() % 4))); break;
    case 4: f.emplace_back("k", Value::Null()); break;
    case 5: break;  // missing
    case 6: f.emplace_back("k", Value::Bool(rng() % 2 == 0)); break;
    case 7: f.emplace_back("k", Arr({Value::Int32(int32_t(rng() % 6)), Value::Int32(int32_t(rng() % 9))})); break;
    case 8: f.emplace_back("k", Arr({})); break;
    case 9: f.emplace_back("k", Value::Doc({{"x", Value::Int32(int32_t(rng() % 3))}})); break;
    case 10: f.emplace_back("k", Value::Date(int64_t(rng() % 4) * 86400000)); break;
    default: f.emplace_back("k", Arr({Value::String("a"), Value::Int32(int32_t(rng() % 6))})); break;
  }
  f.emplace_back("g", Value::Int32(int32_t(rng() % 4)));
  if (i % 9) f.emplace_back("name", Value::String((rng() % 2 ? "Alpha " : "beta ") + std::to_string(rng() % 30)));
  if (i % 4) f.emplace_back("s", Value::Doc({{"n", Value::Int32(int32_t(rng() % 7))}}));
  return Value::Doc(std::move(f));
}

class SortedHeadTest : public TempStoreTest {
 protected:
  void SetUp() override {
    TempStoreTest::SetUp();
    std::mt19937 rng(23);
    std::vector<std::string> bytes;
    for (int i = 0; i < 420; ++i) bytes.push_back(EncodeDocument(Doc(i, rng)));
    std::vector<std::string_view> views(bytes.begin(), bytes.end());
    Error e = store_->Insert("app", "rows", views, true, nullptr);
    ASSERT_FALSE(e) << e.Text();
    // Some documents gone and some changed, so that natural order is not the order of the _ids.
    WriteResult r;
    ASSERT_FALSE(store_->Delete("app", "rows", EncodeDocument(Value::Doc({{"g", Value::Int32(2)}, {"s.n", Value::Int32(3)}})), true, &r));
    ASSERT_FALSE(store_->Update("app", "rows", EncodeDocument(Value::Doc({{"s.n", Value::Int32(5)}})),
                                EncodeDocument(Op("$set", Value::Doc({{"g", Value::Int32(1)}}))), true, false, &r));
  }

  // The documents the pipeline gives, as their bytes, or the error's code.
  std::pair<std::vector<std::string>, int> Run(const std::vector<Value>& stages) {
    auto [out, err] = store_->Aggregate("app", "rows", EncodeDocument(Arr(stages)));
    std::vector<std::string> bytes;
    for (const auto& d : out) bytes.push_back(*d);
    return {bytes, err ? err.Code() : 0};
  }

  void Index(const Value& keys) {
    IndexDefinition def;
    def.keys = EncodeDocument(keys);
    Error e = store_->CreateIndex("app", "rows", def);
    ASSERT_FALSE(e) << e.Text();
  }

  // Every case of the table: each match, sort and cut as the head of a pipeline, against the whole sort.
  void ExpectPagesAsTheWholeSort(const std::string& what) {
    const std::vector<Value> matches = {
        Value::Doc(),
        Value::Doc({{"g", Op("$gte", Value::Int32(2))}}),
        Value::Doc({{"g", Value::Int32(1)}}),
        Value::Doc({{"$or", Arr({Value::Doc({{"name", RegexValue("ALPHA 1", "i")}}), Value::Doc({{"k", Value::Int32(3)}})})}}),
        Value::Doc({{"nothing", Value::Int32(1)}}),
    };
    const std::vector<Value> sorts = {
        Value::Doc({{"k", Value::Int32(1)}}),
        Value::Doc({{"k", Value::Int32(-1)}}),
        Value::Doc({{"k", Value::Int32(1)}, {"_id", Value::Int32(1)}}),
        Value::Doc({{"g", Value::Int32(1)}, {"k", Value::Int32(-1)}}),
        Value::Doc({{"g", Value::Int32(-1)}, {"name", Value::Int32(1)}, {"_id", Value::Int32(-1)}}),
        Value::Doc({{"name", Value::Int32(1)}, {"_id", Value::Int32(1)}}),
        Value::Doc({{"name", Value::Int32(-1)}}),
        Value::Doc({{"s.n", Value::Int32(-1)}, {"g", Value::Int32(1)}}),
        Value::Doc({{"absent", Value::Int32(1)}}),
        Value::Doc({{"_id", Value::Int32(-1)}}),
    };
    struct Cut {
      int64_t skip, limit;
      bool limit_first;  // $limit then $skip
    };
    const std::vector<Cut> cuts = {{0, 1, false},  {0, 50, false},   {7, 13, false}, {380, 50, false}, {10000, 50, false},
                                   {0, 100000, false}, {50, 50, false}, {3, 20, true},  {30, 20, true},   {0, 0, false},
                                   {-1, 5, false}};
    const Value after = Op("$project", Value::Doc({{"k", Value::Int32(1)}, {"g", Value::Int32(1)}}));
    for (const Value& m : matches) {
      for (const Value& s : sorts) {
        for (const Cut& cut : cuts) {
          for (bool then : {false, true}) {
            const Value skip = Op("$skip", Value::Int64(cut.skip)), limit = Op("$limit", Value::Int64(cut.limit));
            std::vector<Value> head = {Op("$match", m), Op("$sort", s)};
            std::vector<Value> whole = {Op("$match", m), Op("$sort", s), Op("$match", Value::Doc())};
            for (std::vector<Value>* p : {&head, &whole}) {
              if (cut.limit_first) {
                p->push_back(limit);
                p->push_back(skip);
              } else {
                p->push_back(skip);
                p->push_back(limit);
              }
              if (then) p->push_back(after);
            }
            auto quick = Run(head), plain = Run(whole);
            EXPECT_EQ(quick.second, plain.second);
            EXPECT_EQ(quick.first, plain.first)
                << what << ": " << ToText(m) << " " << ToText(s) << " skip " << cut.skip << " limit " << cut.limit
                << (cut.limit_first ? " (limit first)" : "") << (then ? " then $project" : "");
          }
        }
      }
    }
  }
};

TEST_F(SortedHeadTest, PagesAreTheHeadOfTheWholeSort) { ExpectPagesAsTheWholeSort("no index"); }

// Indexes that serve the first sort key (one multikey, one compound) and one that serves the match: the
// walk in the index's order gives the page the whole sort gives.
TEST_F(SortedHeadTest, PagesThroughAnIndexAreTheHeadOfTheWholeSort) {
  Index(Value::Doc({{"k", Value::Int32(1)}}));
  Index(Value::Doc({{"name", Value::Int32(-1)}}));
  Index(Value::Doc({{"g", Value::Int32(1)}, {"k", Value::Int32(-1)}}));
  Index(Value::Doc({{"s.n", Value::Int32(1)}}));
  ExpectPagesAsTheWholeSort("indexed");
  // The same once the indexes are read in from the file.
  Reopen();
  ExpectPagesAsTheWholeSort("indexed, reopened");
}

// A $sort later in a pipeline keeps only the skip and the limit after it: the same rows as the whole sort.
TEST_F(SortedHeadTest, ALaterSortKeepsTheSkipAndTheLimit) {
  const Value project = Op("$project", Value::Doc({{"key", Value::String("$k")}, {"g", Value::Int32(1)}}));
  for (int64_t skip : {0, 5, 399, 5000}) {
    for (int64_t limit : {1, 17, 1000}) {
      const Value sort = Op("$sort", Value::Doc({{"g", Value::Int32(-1)}, {"key", Value::Int32(1)}}));
      auto quick = Run({project, sort, Op("$skip", Value::Int64(skip)), Op("$limit", Value::Int64(limit))});
      auto plain = Run({project, sort, Op("$match", Value::Doc()), Op("$skip", Value::Int64(skip)), Op("$limit", Value::Int64(limit))});
      EXPECT_EQ(quick, plain) << "skip " << skip << " limit " << limit;
    }
  }
}

// A $group that only counts ({_id: null, n: {$sum: 1}}) after the leading $match counts without reading the
// documents: the row the whole group gives (the count's type, no row when nothing matches), indexed or not.
TEST_F(SortedHeadTest, ACountingGroupGivesTheWholeGroupsRow) {
  const std::vector<Value> matches = {
      Value::Doc(),
      Value::Doc({{"g", Value::Int32(1)}}),
      Value::Doc({{"$or", Arr({Value::Doc({{"name", RegexValue("^beta", "")}}), Value::Doc({{"k", Value::Int32(3)}})})}}),
      Value::Doc({{"nothing", Value::Int32(1)}}),
  };
  const std::vector<Value> groups = {
      Value::Doc({{"_id", Value::Null()}, {"n", Op("$sum", Value::Int32(1))}}),
      Value::Doc({{"_id", Value::Null()}, {"total", Op("$sum", Value::Int64(1))}}),
  };
  for (bool indexed : {false, true}) {
    if (indexed) Index(Value::Doc({{"g", Value::Int32(1)}}));
    for (const Value& m : matches) {
      for (const Value& g : groups) {
        for (bool then : {false, true}) {
          std::vector<Value> quick = {Op("$match", m), Op("$group", g)};
          std::vector<Value> plain = {Op("$match", m), Op("$match", Value::Doc()), Op("$group", g)};
          if (then) {
            quick.push_back(Op("$project", Value::Doc({{"_id", Value::Int32(0)}})));
            plain.push_back(Op("$project", Value::Doc({{"_id", Value::Int32(0)}})));
          }
          auto a = Run(quick), b = Run(plain);
          EXPECT_EQ(a, b) << ToText(m) << " " << ToText(g) << (indexed ? " indexed" : "");
          if (ToText(m) == ToText(Value::Doc())) EXPECT_EQ(a.first.size(), 1u);
        }
      }
    }
  }
  // Without a leading $match, and on a collection that does not exist.
  const Value count = Op("$group", groups[0]);
  EXPECT_EQ(Run({count}), Run({Op("$match", Value::Doc()), Op("$match", Value::Doc()), count}));
  auto [none, err] = store_->Aggregate("app", "absent", EncodeDocument(Arr({count})));
  EXPECT_FALSE(err) << err.Text();
  EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace docstore
