// The query engine of docstore: filters, projections, sorts, update documents, aggregation
// expressions and pipelines, each compiled once from its BSON form and then applied to decoded
// documents. Compiled objects are immutable and may be shared between threads.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "docstore/error.h"
#include "docstore/value.h"

namespace docstore {

using Path = std::vector<std::string>;
Path SplitPath(std::string_view dotted);

// Appends to out every value found at path in v, walking through arrays of documents and numeric
// indexes; a branch where the path ends early contributes one missing value.
void CollectPath(const Value& v, const Path& path, size_t k, std::vector<const Value*>* out);

// A compiled query filter.
class Matcher {
 public:
  struct Node;
  static std::pair<std::shared_ptr<const Matcher>, Error> Compile(const Value& filter);
  // True when doc matches; *score receives the text-search score when the filter has $text.
  bool Matches(const Value& doc, double* score = nullptr) const;
  bool HasText() const { return has_text_; }
  // The value of a top-level equality on _id, or null when the filter has none.
  const Value* IdEquality() const { return id_eq_.IsMissing() ? nullptr : &id_eq_; }
  // When the filter pins _id at its top level (an equality, $eq or $in on _id, alone or inside a
  // top-level $and), the IndexKey of each value _id may take, without repeats: every matching
  // document's _id has one of them. Null when the filter does not pin _id.
  const std::vector<std::string>* IdKeys() const { return pins_id_ ? &id_keys_ : nullptr; }
  // The fields an upsert takes from the filter: top-level (and $and-nested) equalities.
  Value UpsertSeed() const;
  // The top-level fields the filter reads, without repeats: a document holding only these
  // matches exactly when the whole one does. Null when it reads the whole document ($text).
  const std::vector<std::string>* TopFields() const { return has_text_ ? nullptr : &top_fields_; }
  // The filter as compiled.
  const Value& FilterValue() const { return filter_; }
  // The index into an array prefix that the filter matched first, for the positional "$".
  int MatchedIndex(const Value& doc, const Path& array_path) const;

  ~Matcher();
  Matcher();

 private:
  std::unique_ptr<Node> root_;
  bool has_text_ = false;
  Value id_eq_;
  bool pins_id_ = false;
  std::vector<std::string> id_keys_;
  std::vector<std::string> top_fields_;
  Value filter_;
};

// A compiled aggregation expression.
class Expression {
 public:
  struct Node;
  static std::pair<std::shared_ptr<const Expression>, Error> Compile(const Value& def);
  // Evaluates over root; fails for runtime errors (division by zero, wrong types).
  Error Eval(const Value& root, Value* out) const;
  ~Expression();
  Expression();

 private:
  std::unique_ptr<Node> root_;
};

// A compiled projection: find's form, or $project/$addFields with computed fields.
class Projection {
 public:
  enum class Mode { kFind, kProject, kAddFields };
  static std::pair<std::shared_ptr<const Projection>, Error> Compile(const Value& def, Mode mode);
  // The projected document; score is the text-search score for {$meta: "textScore"}.
  Error Apply(const Value& doc, double score, Value* out) const;
  struct Node;
  ~Projection();
  Projection();

 private:
  std::unique_ptr<Node> root_;
  bool inclusion_ = true;
  bool id_excluded_ = false;
  bool id_included_explicit_ = false;
  Mode mode_ = Mode::kFind;
};

// A compiled sort order.
class SortOrder {
 public:
  static std::pair<SortOrder, Error> Compile(const Value& def, bool require_keys);
  bool Empty() const { return keys_.empty(); }
  // Sorts items stably; key(i) gives the document of items[i] and score(i) its text score. With keep
  // above 0 only the first keep items of that order remain (a $sort before a $limit).
  template <typename T>
  void Sort(std::vector<T>& items, const std::function<const Value&(const T&)>& doc,
            const std::function<double(const T&)>& score, size_t keep = 0) const;
  struct Key {
    Path path;
    int dir = 1;
    bool text_score = false;
  };
  const std::vector<Key>& Keys() const { return keys_; }
  // The sort key of one document for key k: the smallest (ascending) or largest (descending)
  // value at the path, an array standing for its elements; an empty array gives undefined.
  Value KeyOf(const Value& doc, double score, size_t k) const;
  // As KeyOf, for a key that is not a text score, where the value is: in doc, or a constant (null,
  // undefined). *cands is scratch room.
  const Value* KeyAt(const Value& doc, size_t k, std::vector<const Value*>* cands) const;
  // The order of sort keys: BSON type order, with undefined (an empty array's key) below null
  // and missing.
  static int CompareKeys(const Value& a, const Value& b);

 private:
  std::vector<Key> keys_;
};

template <typename T>
void SortOrder::Sort(std::vector<T>& items, const std::function<const Value&(const T&)>& doc,
                    const std::function<double(const T&)>& score, size_t keep) const {
  if (keys_.empty() || items.size() < 2) {
    if (keep > 0 && keep < items.size()) items.resize(keep);
    return;
  }
  // Each item's keys, nk a row: where they are in its document (which stays where it is until the order
  // is known), or a text score's value kept in `scores`.
  const size_t nk = keys_.size();
  std::vector<const Value*> keys(items.size() * nk);
  std::vector<Value> scores;
  bool scored = false;
  for (const Key& key : keys_) scored = scored || key.text_score;
  if (scored) scores.resize(items.size() * nk);
  std::vector<const Value*> cands;
  for (size_t n = 0; n < items.size(); ++n) {
    const double sc = scored && score ? score(items[n]) : 0;
    for (size_t k = 0; k < nk; ++k) {
      if (keys_[k].text_score) {
        scores[n * nk + k] = Value::Double(sc);
        keys[n * nk + k] = &scores[n * nk + k];
      } else {
        keys[n * nk + k] = KeyAt(doc(items[n]), k, &cands);
      }
    }
  }
  std::vector<size_t> order(items.size());
  for (size_t n = 0; n < order.size(); ++n) order[n] = n;
  const auto before = [&](size_t a, size_t b) {
    for (size_t k = 0; k < nk; ++k) {
      int c = CompareKeys(*keys[a * nk + k], *keys[b * nk + k]);
      if (c) return keys_[k].dir > 0 ? c < 0 : c > 0;
    }
    return false;
  };
  if (keep > 0 && keep < order.size()) {
    // The best keep items, equal keys in input order: the head of the stable order.
    std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(keep), order.end(),
                      [&](size_t a, size_t b) { return before(a, b) || (!before(b, a) && a < b); });
    order.resize(keep);
  } else {
    std::stable_sort(order.begin(), order.end(), before);
  }
  std::vector<T> sorted;
  sorted.reserve(order.size());
  for (size_t o : order) sorted.push_back(std::move(items[o]));
  items = std::move(sorted);
}

// A compiled update: operators ($set, $unset, $inc, $push, $addToSet, $pull, $setOnInsert) or a
// replacement document. The fields of all operators apply in the order of their paths, part by part:
// names in byte order, two names of digits only by their numbers ("a.2" before "a.10"), whatever the
// order the update was written in.
class Update {
 public:
  static std::pair<std::shared_ptr<const Update>, Error> Compile(const Value& def, bool replacement);
  // Applies to doc (a private deep copy the caller owns). inserting: the document is being
  // created by an upsert ($setOnInsert applies). *changed tells whether anything changed.
  Error Apply(Value* doc, bool inserting, const Matcher* query, bool* changed) const;
  bool IsReplacement() const { return replacement_; }
  const Value& ReplacementDoc() const { return replacement_doc_; }  // a replacement's document
  struct Op;
  ~Update();
  Update();

 private:
  bool replacement_ = false;
  Value replacement_doc_;
  std::vector<Op> ops_;          // in the order they apply: by path (see update.cpp)
  bool concrete_order_ = false;  // some path holds "$" or "$[]": ordered again once concrete
};

// An update that only sets top-level fields, applied to stored BSON without decoding it: {"$set": {f: v,
// ...}} with every f a plain top-level name (not empty, no ".", no leading "$", not "_id", none twice) and
// the whole update in the form EncodeDocument writes. Such an update always compiles, and Apply gives the
// bytes that Update::Apply and EncodeDocument give. The views point into the update's bytes, which must
// outlive it; immutable once parsed.
class TopLevelSet {
 public:
  // False when update is no such $set (it then takes the general way).
  static bool Parse(std::string_view update, TopLevelSet* out);
  // The updated document of a stored one into *out: each named field set in its place, the others added
  // at the end in the order Update applies them (by name). False, *out unspecified, when stored is not in the form
  // EncodeDocument writes or holds one of the names twice: the general way decides such a document.
  bool Apply(std::string_view stored, std::string* out) const;

 private:
  std::vector<StoredElement> fields_;
};

// Reads the documents of another collection for $lookup; returns decoded documents in natural
// order.
using CollectionReader = std::function<std::pair<std::vector<std::shared_ptr<const Value>>, Error>(const std::string&)>;

// Runs an aggregation pipeline over input (natural order of the source collection). The whole
// pipeline, as the client sent it, must have passed CheckPipeline: pipeline may be its tail after
// a leading stage that ran during the scan, where rules on the first stage no longer show.
Error RunPipeline(const Value& pipeline, std::vector<Value> input, const CollectionReader& reader,
                  std::vector<Value>* out);

// Compiles a pipeline without running it; reports unknown stages and malformed ones.
Error CheckPipeline(const Value& pipeline);

// The head of a pipeline (checked) that is a $sort followed by a $limit, by a $skip and a $limit, or by a
// $limit and a $skip: the rows the stages let through are those at from..want of the sort's order (want
// at most SIZE_MAX), and the stages after them begin at *next. False for any other head.
struct SortedHead {
  Value sort;  // the $sort's definition
  size_t want = 0, from = 0, next = 0;
};
bool ReadSortedHead(const Value& pipeline, SortedHead* out);

// A $group stage that only counts its documents: {_id: null, field: {$sum: 1}}, the 1 an int32 or an int64
// (*wide). Its one row is {_id: null, field: the count} ($sum's type: int64 when wide or past int32); no row
// without documents.
bool ReadCountingGroup(const Value& stage, std::string* field, bool* wide);

// Compiles a regular expression with MongoDB's options (i, m, s, x); RE2 syntax.
class Regex;
std::pair<std::shared_ptr<const Regex>, Error> CompileRegex(const std::string& pattern, const std::string& options);
bool RegexMatch(const Regex& re, std::string_view text);

// An ObjectId made now (4-byte time, 5-byte process random, 3-byte counter).
std::string NewObjectIdBytes();

}  // namespace docstore
