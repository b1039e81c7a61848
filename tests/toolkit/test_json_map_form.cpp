// A record's map form written straight from the record, and a text written in parts: each must be
// exactly what Jsonify writes for the map ToM makes (with the added entries set on it) and for the
// values one after the other.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/nullable_list.h"
#include "toolkit/object_id.h"
#include "toolkit/record.h"
#include "toolkit/time.h"

namespace jform {
struct Leaf {
  std::string Code;
  double Amount = 0;
  toolkit::Time At;
};
PXQ_RECORD(jform, Leaf, (Code)(Amount)(At))

struct Inner {
  std::string Name;
  Leaf Detail;
  std::vector<std::string> Tags;
};
PXQ_RECORD(jform, Inner, (Name)(Detail)(Tags))

struct Base {
  std::string Owner;
  int Level = 0;
};
PXQ_RECORD(jform, Base, (Owner)(Level))

// Every kind of field a stored record has; the tags change the record's own JSON form, not its map form.
struct Outer : Base {
  toolkit::ObjectId Id;
  std::string Title;
  std::string Tagged;
  int AsText = 0;
  std::string Skipped;
  bool Flag = false;
  long Count = 0;
  unsigned Small = 0;
  float Ratio = 0;
  double Total = 0;
  toolkit::Time When;
  toolkit::Value Any;
  std::vector<double> Numbers;
  toolkit::NullableList<std::string> Notes;
  std::vector<std::string> Words;
  Inner Part;
  std::map<std::string, int> Counts;
  std::vector<Leaf> Leaves;
  toolkit::NullableList<Leaf> MaybeLeaves;
  std::shared_ptr<Leaf> Pointed;
  std::string hidden;
};
PXQ_RECORD_EMBED(jform, Outer, (Base),
                 (Id, R"(json:"_id" bson:"_id")")(Title)(Tagged, R"(json:"tagged_name,omitempty")")
                 (AsText, R"(json:",string")")(Skipped, R"(json:"-")")(Flag)(Count)(Small)(Ratio)(Total)(When)(Any)
                 (Numbers)(Notes)(Words)(Part)(Counts)(Leaves)(MaybeLeaves)(Pointed)(hidden))
}  // namespace jform

namespace {

using toolkit::JsonMapForm;
using toolkit::JsonTextWriter;
using toolkit::Jsonify;
using toolkit::M;
using toolkit::Time;
using toolkit::Value;

// What the map path writes: ToM of the record, the added entries set on it in order.
std::pair<std::string, toolkit::Error> MapText(const jform::Outer& r, const std::vector<std::pair<std::string, Value>>& added) {
  auto [m, err] = toolkit::ToM(Value(r));
  if (err) return {std::string(), err};
  for (const auto& [key, v] : added) m.Set(key, v);
  return toolkit::JsonMarshal(Value(m));
}

// What the form writes, the added entries' values through the same writer.
std::pair<std::string, toolkit::Error> FormText(const JsonMapForm& form, const jform::Outer& r,
                                                const std::vector<std::pair<std::string, Value>>& added) {
  std::string out;
  JsonTextWriter w(out);
  toolkit::Error err = w.Write(form, &r, [&](size_t i) { return w.Write(added[i].second); });
  w.Finish();
  return {out, err};
}

std::vector<std::string> Keys(const std::vector<std::pair<std::string, Value>>& added) {
  std::vector<std::string> keys;
  for (const auto& a : added) keys.push_back(a.first);
  return keys;
}

std::vector<jform::Outer> Records() {
  std::vector<jform::Outer> out(1);  // every field at its zero value
  jform::Outer r;
  r.Owner = "<owner & co>";
  r.Level = -3;
  toolkit::ObjectId::FromHex("0123456789abcdef01234567", &r.Id);
  r.Title = "quote \" backslash \\ line\n\x01 \xe2\x80\xa8 bad \xff\xc3";
  r.Tagged = "t";
  r.AsText = 42;
  r.Skipped = "still in the map";
  r.Flag = true;
  r.Count = std::numeric_limits<long>::min();
  r.Small = 7;
  r.Ratio = 0.1f;
  r.Total = 1e21;
  r.When = Time::Date(2026, 3, 1, 5, 30, 0, 120000000, 19800, "IST");
  r.Any = Value(M{{"z", 1}, {"a", Value(toolkit::List{Value("x"), Value(2.5)})}});
  r.Numbers = {-0.0, 5e-324, 9007199254740993.0};
  r.Notes = {"a", "<b>"};
  r.Words = {"", "\xe2\x80\xa9"};
  r.Part.Name = "inner";
  r.Part.Detail = {"leaf", 12.5, Time::Date(2025, 12, 31)};
  r.Part.Tags = {"x"};
  r.Counts = {{"b", 2}, {"a", 1}};
  r.Leaves = {{"one", 1, Time()}, {"two", -2, Time::Date(2026, 1, 1)}};
  r.MaybeLeaves = {{"maybe", 0.5, Time()}};
  r.Pointed = std::make_shared<jform::Leaf>(jform::Leaf{"pointed", 3, Time()});
  r.hidden = "private";
  out.push_back(r);
  jform::Outer empties = r;
  empties.Notes = toolkit::NullableList<std::string>::Empty();  // a list, not null
  empties.MaybeLeaves = toolkit::NullableList<jform::Leaf>::Empty();
  empties.Pointed.reset();
  empties.Any = Value();
  out.push_back(empties);
  return out;
}

TEST(JsonMapForm, WritesTheMapsText) {
  // Added entries before, among and after the fields' keys, one of them a field's name (it takes the
  // field's place) and one key added twice (the later value counts).
  const std::vector<std::pair<std::string, Value>> added = {
      {"RAG_0", Value("green")}, {"Aaa", Value(toolkit::List{Value(M{{"y", 1}, {"x", 2}})})}, {"Title", Value(int64_t{9})},
      {"zz", Value(true)}, {"RAG_0", Value("")}, {"Part", Value()}};
  const JsonMapForm plain(toolkit::TypeOf<jform::Outer>());
  const JsonMapForm withAdded(toolkit::TypeOf<jform::Outer>(), Keys(added));
  for (const auto& r : Records()) {
    SCOPED_TRACE(r.Title);
    auto [wantPlain, perr] = MapText(r, {});
    ASSERT_FALSE(perr) << perr.Text();
    auto [gotPlain, gerr] = FormText(plain, r, {});
    ASSERT_FALSE(gerr) << gerr.Text();
    EXPECT_EQ(gotPlain, wantPlain);
    auto [want, werr] = MapText(r, added);
    ASSERT_FALSE(werr) << werr.Text();
    auto [got, err] = FormText(withAdded, r, added);
    ASSERT_FALSE(err) << err.Text();
    EXPECT_EQ(got, want);
  }
}

TEST(JsonMapForm, UnwritableFieldsFailAsTheMapDoes) {
  const JsonMapForm form(toolkit::TypeOf<jform::Outer>(), {"Extra"});
  std::vector<jform::Outer> bad(4);
  bad[0].Total = std::nan("");
  bad[1].Part.Detail.Amount = std::numeric_limits<double>::infinity();  // in a nested form
  bad[2].Leaves = {{"late", 0, Time::Date(10000, 1, 1)}};               // in a record of a list
  bad[3].Ratio = -std::numeric_limits<float>::infinity();
  for (size_t i = 0; i < bad.size(); ++i) {
    SCOPED_TRACE(i);
    auto [want, werr] = MapText(bad[i], {{"Extra", Value(1)}});
    ASSERT_TRUE(werr);
    auto [got, err] = FormText(form, bad[i], {{"Extra", Value(1)}});
    ASSERT_TRUE(err);
    EXPECT_EQ(err.Text(), werr.Text());
  }
  // An added entry's failure is the form's.
  std::string out;
  JsonTextWriter w(out);
  const jform::Outer fine;
  toolkit::Error err = w.Write(form, &fine, [](size_t) { return toolkit::Error("no metric"); });
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text(), "no metric");
}

// One text of many parts, written after what the string held, through the growth of the string: the
// values and forms one after the other.
TEST(JsonTextWriter, PartsFollowEachOther) {
  const std::vector<jform::Outer> records = Records();
  const JsonMapForm form(toolkit::TypeOf<jform::Outer>(), {"N"});
  std::string out = "prefix:";
  std::string want = out + "[";
  {
    JsonTextWriter w(out);
    w.Raw("[");
    for (int i = 0; i < 3000; ++i) {
      const jform::Outer& r = records[static_cast<size_t>(i) % records.size()];
      if (i) {
        w.Raw(",");
        want += ",";
      }
      ASSERT_FALSE(w.Write(form, &r, [&](size_t) { return w.Write(Value(int64_t{i})); }));
      want += MapText(r, {{"N", Value(int64_t{i})}}).first;
      ASSERT_FALSE(w.Write(Value(r)));
      want += Jsonify(Value(r));
    }
    w.Raw("]");
    want += "]";
  }  // the writer's end completes the text
  ASSERT_EQ(out.size(), want.size());
  EXPECT_TRUE(out == want);
}

}  // namespace
