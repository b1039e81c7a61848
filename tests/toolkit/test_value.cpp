/*
 * Exercises the dynamic value layer: the type names it reports, the descriptions of records, the
 * insertion-ordered map M, and the conversions between maps and records. Tests build a Value or an
 * M, pass it through the call under test and compare the outcome with a literal. They share no
 * state, so they can run in any order. Many cases pin the borders between absent, null, empty and
 * zero, which look alike but behave differently from one getter or converter to the next.
 */
#include <gtest/gtest.h>

#include "fixtures.h"
#include "toolkit/compare.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/map_data.h"

using toolkit::M;
using toolkit::Value;

// The C++ type passed in decides the name, so 1.5f reads float32 and 1.5 reads float64; the widths
// without a constructor of their own here go through named factories such as Int8.
TEST(TypeText, BuiltinsRecordsAndDerivedTypes) {
  struct Case {
    Value v;
    const char* text;
  } cases[] = {
      {Value(true), "bool"},
      {Value(1), "int"},
      {Value(int64_t(1)), "int64"},
      {Value::Int8(1), "int8"},
      {Value::Int32(1), "int32"},
      {Value(uint64_t(1)), "uint64"},
      {Value::Uint(1), "uint"},
      {Value(1.5f), "float32"},
      {Value(1.5), "float64"},
      {Value("x"), "string"},
      {Value::NumberText("1"), "json.Number"},
      {Value(M()), "toolkit.M"},
      {Value(acl::User{}), "acl.User"},
      {Value(std::vector<std::string>{"a"}), "[]string"},
      {Value(std::vector<acl::User>{}), "[]acl.User"},
      {Value(std::map<std::string, int>{}), "map[string]int"},
      {Value(toolkit::Time()), "time.Time"},
      {Value(toolkit::Duration{5}), "time.Duration"},
      {Value(toolkit::List{Value(1)}), "[]interface {}"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.v.TypeName(), c.text);
  acl::User u;
  EXPECT_EQ(Value(&u).TypeName(), "*acl.User");
  // The shared pointer is empty, yet its address still reads as two pointer levels: the name
  // follows the static type, not what is pointed at.
  std::shared_ptr<acl::User> sp;
  EXPECT_EQ(Value(&sp).TypeName(), "**acl.User");
  EXPECT_EQ(Value(std::make_shared<acl::User>()).TypeName(), "*acl.User");
}

TEST(Record, FieldsInDeclarationOrderWithTagsAndEmbedding) {
  const toolkit::TypeInfo* t = toolkit::TypeOf<fx::Outer>();
  ASSERT_EQ(t->kind, toolkit::Kind::Struct);
  EXPECT_EQ(t->name, "fx.Outer");
  ASSERT_GE(t->fields.size(), 3u);
  EXPECT_TRUE(t->fields[0].embedded);
  EXPECT_EQ(t->fields[0].name, "Base");
  EXPECT_EQ(t->fields[1].name, "Name");
  // A private field is still found by name and only flagged, so a caller has to look at isPublic
  // itself.
  EXPECT_FALSE(toolkit::TypeOf<acl::User>()->FieldByName("secret")->isPublic);
  EXPECT_EQ(toolkit::TypeOf<acl::User>()->FieldByName("ID")->jsonName, "_id");
  // A record that holds a list of its own type.
  const toolkit::TypeInfo* n = toolkit::TypeOf<fx::Node>();
  EXPECT_EQ(n->fields[1].type->name, "[]fx.Node");
  // Compared by address: the element type of the list must be the very description the walk
  // started from.
  EXPECT_EQ(n->fields[1].type->elem, n);
}

TEST(MGet, DefaultReplacesEmptyValues) {
  // A default hides a stored zero, false, empty text or empty list, so Get with a default can't
  // tell these from a missing key.
  for (Value stored : {Value(0), Value(false), Value(""), Value(toolkit::List{})}) {
    M m;
    m.Set("a", stored);
    EXPECT_EQ(m.Get("a", 5).Int(), 5) << stored.TypeName();
  }
  M m;
  m.Set("a", 7);
  EXPECT_EQ(m.Get("a", 5).Int(), 7);
  m.Set("z", 0);
  // Without a default the stored 0 comes back as an int, which separates it from the absent value
  // of a missing key.
  EXPECT_EQ(m.Get("z").TypeName(), "int");
  EXPECT_TRUE(m.Get("missing").IsAbsent());
  EXPECT_EQ(m.Get("missing", "d").Str(), "d");
}

TEST(MGet, RecordsPointersAndTimes) {
  M m;
  auto empty = std::make_shared<fx::Inner>();
  // A pointer to a record with only default fields counts as empty and gives way to the default.
  m.Set("u", empty);
  EXPECT_EQ(m.Get("u", "x").Str(), "x");
  std::shared_ptr<fx::Inner> nilPtr;
  m.Set("n", nilPtr);
  // A null pointer, in contrast, is kept with its type, and so is the zero time below.
  EXPECT_EQ(m.Get("n", "x").TypeName(), "*fx.Inner");
  m.Set("t", toolkit::Time());
  EXPECT_TRUE(m.Get("t", "x").IsTime());
}

TEST(MTypedGetters, ConvertWithDefaults) {
  M m;
  m.Set("zero", 0).Set("no", false).Set("f", 1.23456789).Set("s", "2.5").Set("b64", "aGk=").Set("bad", "!!");
  // Zero and false read as empty text, not as "0" or "false", the same as a missing key.
  EXPECT_EQ(m.GetString("zero"), "");
  EXPECT_EQ(m.GetString("no"), "");
  EXPECT_EQ(m.GetString("missing"), "");
  // Rounded to six decimals: 1.23456789 gives 1.234568.
  EXPECT_DOUBLE_EQ(m.GetFloat64("f"), 1.234568);
  EXPECT_DOUBLE_EQ(m.GetFloat64("s"), 2.5);
  EXPECT_DOUBLE_EQ(m.GetFloat64("missing"), 0);
  // The text "2.5" is read as a number first and then rounded, giving 3 where cutting would give
  // 2.
  EXPECT_EQ(m.GetInt("s"), 3);
  EXPECT_EQ(m.GetBytes("b64"), "hi");
  EXPECT_EQ(m.GetBytes("bad"), "");
}

TEST(M, SharedReferenceAndAbsentMap) {
  M a;
  // Copying an M shares its entries, so the key set through b shows up in a.
  M b = a;
  b.Set("k", 1);
  EXPECT_TRUE(a.Has("k"));
  // The nil map answers lookups like an empty one; the JSON text tells them apart, null against
  // {}.
  M nil = M::Nil();
  EXPECT_FALSE(nil.Has("k"));
  EXPECT_TRUE(nil.Get("k").IsAbsent());
  EXPECT_EQ(toolkit::Jsonify(Value(nil)), "null");
  EXPECT_EQ(toolkit::Jsonify(Value(M())), "{}");
  // An empty map gives a nil list of keys, hence null and not [].
  EXPECT_TRUE(M().Keys().IsNil());
  EXPECT_EQ(toolkit::Jsonify(M().Keys()), "null");
  EXPECT_EQ(toolkit::Jsonify(M().Values()), "null");
  a.Unset("k");
  // Removing a key that is already gone must do no harm.
  a.Unset("k");
  EXPECT_FALSE(a.Has("k"));
}

TEST(M, ManyEntriesKeepInsertionOrderAndLookup) {
  M m;
  for (int i = 0; i < 200; ++i) m.Set("k" + std::to_string(i), i);
  // Setting an existing key adds no entry, so 200 keys less the removed k7 leave 199.
  m.Set("k5", 500);
  m.Unset("k7");
  EXPECT_EQ(m.Len(), 199u);
  EXPECT_EQ(m.Get("k5").Int(), 500);
  EXPECT_EQ(m.Get("k150").Int(), 150);
  EXPECT_FALSE(m.Has("k7"));
  EXPECT_EQ(m.Entries()[0].key, "k0");
  // Removal closes the gap: k7 stood at index 7, and k8 now takes that place.
  EXPECT_EQ(m.Entries()[7].key, "k8");
}

// A map made its size first (as a decoder does) finds every key, small or large, whether the room
// asked was the count appended, fewer or more; a key set again replaces its value, a removed one is gone.
TEST(M, MapsGivenRoomFirstFindEveryKey) {
  for (size_t n : {0u, 1u, 5u, 12u, 13u, 16u, 17u, 33u, 47u, 200u})
    for (size_t room : {n, n / 2, n * 2 + 1}) {
      M m;
      // Appending works on the storage behind m, so the entries are visible through m at once. The
      // keys in the loop are all different.
      toolkit::MapData* d = m.Data();
      d->Reserve(room);
      for (size_t i = 0; i < n; ++i) d->Append("f" + std::to_string(i), Value(int64_t(i)));
      ASSERT_EQ(m.Len(), n) << n << " " << room;
      for (size_t i = 0; i < n; ++i)
        ASSERT_EQ(m.Get("f" + std::to_string(i)).Int(), int64_t(i)) << n << " " << room << " " << i;
      EXPECT_FALSE(m.Has("f" + std::to_string(n))) << n << " " << room;
      if (n == 0) continue;
      m.Set("f0", Value(int64_t(-1)));
      m.Unset("f" + std::to_string(n - 1));
      EXPECT_EQ(m.Len(), n - 1) << n << " " << room;
      // With n == 1, f0 is also the last key: it is set to -1 and then removed, so the read falls
      // back to 0.
      EXPECT_EQ(m.Get("f0").Int(), n == 1 ? 0 : -1) << n << " " << room;
      for (size_t i = 1; i + 1 < n; ++i)
        ASSERT_EQ(m.Get("f" + std::to_string(i)).Int(), int64_t(i)) << n << " " << room << " " << i;
    }
}

TEST(MPathGet, WalksMapsOnly) {
  M inner;
  inner.Set("b", 1).Set("nil", Value());
  M m;
  m.Set("a", inner);
  m.Set("p", Value::PlainMap(inner));
  // The record has a field B, yet the path "r.B" must fail, since a path steps through maps only.
  m.Set("r", fx::Inner{"x", 1});
  m.Set("none", Value());
  EXPECT_EQ(m.PathGet("a.b").first.Int(), 1);
  EXPECT_EQ(m.PathGet("p.b").first.Int(), 1);
  // A present key holding null is a result, not an error; stepping through a null, as in "none.b",
  // is one.
  auto [v, err] = m.PathGet("a.nil");
  EXPECT_FALSE(err);
  EXPECT_TRUE(v.IsAbsent());
  for (const char* bad : {"r.B", "none.b", "a.c", "x"}) {
    auto [_, e] = m.PathGet(bad);
    EXPECT_EQ(e, toolkit::ErrorPathNotFound()) << bad;
    EXPECT_EQ(e.Text(), "Path requested is not available");
  }
}

TEST(MCast, ThroughPlainJson) {
  M m;
  m.Set("x", 0).Set("l", toolkit::List{Value(1), Value("a")}).Set("r", M{{"B", "b"}, {"N", 3}});
  fx::Inner rec{"keep", 9};
  EXPECT_EQ(m.Cast("missing", &rec).Text(), "No data for key missing");
  // The stored 0 acts as null here, so casting it to a record or a list is no error; a list target
  // is emptied by it.
  EXPECT_FALSE(m.Cast("x", &rec));
  EXPECT_EQ(rec.B, "keep");  // null leaves a record unchanged
  std::vector<int> list{1};
  EXPECT_FALSE(m.Cast("x", &list));
  EXPECT_TRUE(list.empty());
  Value any;
  EXPECT_FALSE(m.Cast("l", &any));
  EXPECT_EQ(any.Items()[0].TypeName(), "float64");  // the plain decoder gives floats
  EXPECT_FALSE(m.Cast("r", &rec));
  EXPECT_EQ(rec.B, "b");
  EXPECT_EQ(rec.N, 3);
}

TEST(ToM, RecordsMapsAndErrors) {
  fx::Outer o;
  o.ID = "id1";
  o.Name = "n";
  o.In = {"b", 2};
  o.When = toolkit::Time::Date(2020, 1, 2);
  o.Ptr = std::make_shared<fx::Inner>(fx::Inner{"p", 1});
  auto [m, err] = toolkit::ToM(Value(o));
  ASSERT_FALSE(err);
  EXPECT_EQ(m.Get("Name").Str(), "n");
  EXPECT_TRUE(m.Get("In").IsMap());
  EXPECT_EQ(m.Get("In").AsM().Get("B").Str(), "b");
  EXPECT_TRUE(m.Get("When").IsTime());
  // A record held by pointer stays a pointer, while one held by value, such as In, becomes a map.
  EXPECT_TRUE(m.Get("Ptr").IsPointer());
  // An absent map field becomes an empty, present M; the embedded record is nested under its name.
  EXPECT_TRUE(m.Get("Extra").IsMap());
  EXPECT_FALSE(m.Get("Extra").IsNil());
  EXPECT_EQ(m.Get("Base").AsM().Get("ID").Str(), "id1");

  M src;
  M nested;
  nested.Set("x", 1);
  toolkit::List shared{Value(1)};
  src.Set("n", nested).Set("l", Value(shared));
  auto [copy, err2] = toolkit::ToM(Value(src));
  ASSERT_FALSE(err2);
  // Both maps hold x = 1, so this inequality can only be one of identity.
  EXPECT_NE(copy.Get("n").AsM(), nested);  // nested maps are new copies
  EXPECT_EQ(copy.Get("n").AsM().Get("x").Int(), 1);

  // A null record pointer is reported as "invalid", the same as an absent value.
  struct {
    Value v;
    const char* text;
  } bad[] = {{Value(toolkit::List{}), "Expecting struct or map object but got slice"},
             {Value(), "Expecting struct or map object but got invalid"},
             {Value("s"), "Expecting struct or map object but got string"},
             {Value(static_cast<fx::Inner*>(nullptr)), "Expecting struct or map object but got invalid"}};
  for (const auto& b : bad) EXPECT_EQ(toolkit::ToM(b.v).second.Text(), b.text);
}

TEST(StructToM, JsonNamesNumberTextsAndKeptEntries) {
  acl::User u;
  u.ID = "u1";
  u.FullName = "F";
  u.Enable = 2;
  M m;
  m.Set("keep", "yes");
  // The record's fields are added to the target map, whose earlier entries stay.
  ASSERT_FALSE(toolkit::StructToM(Value(u), &m));
  EXPECT_EQ(m.GetString("keep"), "yes");
  EXPECT_EQ(m.GetString("_id"), "u1");
  EXPECT_EQ(m.GetString("fullname"), "F");
  // Numbers arrive as number texts, so code that looks at the type sees json.Number and not an
  // integer type.
  EXPECT_EQ(m.Get("Enable").TypeName(), "json.Number");
  fx::Outer o;
  M m2;
  ASSERT_FALSE(toolkit::StructToM(Value(o), &m2));
  EXPECT_EQ(m2.Get("In").TypeName(), "map[string]interface {}");
}

TEST(MtoStruct, FillsMatchingFields) {
  M m;
  // The keys are the JSON names such as "_id", and the list of values is turned into a vector of
  // strings.
  m.Set("_id", "x").Set("loginid", "L").Set("Groups", toolkit::List{Value("a"), Value("b")});
  acl::User u;
  ASSERT_FALSE(toolkit::MtoStruct(m, &u));
  EXPECT_EQ(u.ID, "x");
  EXPECT_EQ(u.LoginID, "L");
  ASSERT_EQ(u.Groups.size(), 2u);
  EXPECT_EQ(u.Groups[1], "b");
}
