// The MongoDB driver's UPDATE that writes keys ("upsert", "unset", "setoninsert", "omit", "single") and
// its matched count through ExecOut, against the embedded store and through its wire front.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "dalven/dalven.h"
#include "dalven/dbc/mongo/codec.h"
#include "dalven/dbc/mongo/connection.h"
#include "dalven/dbc/mongo/cursor.h"
#include "docstore/store.h"
#include "docstore/wire_server.h"
#include "mongo/session.h"
#include "toolkit/json.h"

namespace dtk {

struct Item {
  std::string Id;
  std::string Name;
  int Qty = 0;
  std::string Note;
};
PXQ_RECORD(dtk, Item,
           (Id, R"(json:"_id" bson:"_id")")(Name, R"(bson:"name")")(Qty, R"(bson:"qty")")(Note, R"(bson:"note,omitempty")"))

// A record of the kinds an audit entry holds, the filled keys among others.
struct Entry {
  toolkit::ObjectId Id;
  std::string User;
  std::string What;
  int Count = 0;
  toolkit::Time When;
  std::string Old;
  bool Flag = false;
  std::vector<std::string> Tags;
  std::string New;
  double Figure = 0;
  toolkit::Time Login;
  std::string Source;
};
PXQ_RECORD(dtk, Entry,
           (Id, R"(bson:"_id")")(User)(What)(Count)(When)(Old)(Flag)(Tags)(New)(Figure)(Login)(Source, R"(bson:"src")"))

}  // namespace dtk

namespace {

using toolkit::M;
using toolkit::Value;
using Texts = std::vector<std::string>;

class UpdateKeysTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/pxq-dalven-keys-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    folder_ = tmpl;
    std::string host = "embedded:" + folder_ + "/store";
    if (GetParam()) {
      auto [store, err] = docstore::Store::Open(folder_ + "/store");
      ASSERT_FALSE(err) << err.Text();
      auto [server, serr] = docstore::WireServer::Start(store);
      ASSERT_FALSE(serr) << serr.Text();
      store_ = store;
      server_ = std::move(server);
      host = "127.0.0.1:" + std::to_string(server_->Port());
      auto [probe, perr] = mongo::Session::Open(host);
      if (perr && perr.Text().find("not built") != std::string::npos) GTEST_SKIP() << perr.Text();
    }
    auto [raw, rerr] = mongo::Session::Open(host);
    ASSERT_FALSE(rerr) << rerr.Text();
    raw_ = std::move(raw);
    auto [conn, err] = dalven::NewConnection("mongo", dalven::ConnectionInfo{host, "keystest", "", "", M()});
    ASSERT_FALSE(err) << err.Text();
    ASSERT_FALSE(conn->Connect());
    conn_ = conn;
  }
  void TearDown() override {
    if (conn_) conn_->Close();
    raw_.Close();
    server_.reset();
    store_.reset();
    std::filesystem::remove_all(folder_);
  }

  std::vector<std::string> Stored(const std::string& coll) {
    auto [cur, err] = raw_.DB("keystest").C(coll).Find(mongo::Document());
    EXPECT_FALSE(err) << err.Text();
    auto [docs, ierr] = cur.All();
    std::vector<std::string> out;
    for (const auto& d : docs) out.push_back(d.Json());
    return out;
  }
  void Put(const std::string& coll, const std::string& json) {
    auto [doc, err] = mongo::Document::FromJson(json);
    ASSERT_FALSE(err) << err.Text();
    ASSERT_FALSE(raw_.DB("keystest").C(coll).InsertOne(doc).second);
  }
  // An UPDATE of the collection with the settings, run by ExecOut.
  std::pair<int64_t, toolkit::Error> Update(const std::string& coll, const M& settings, const M& parms,
                                            const dalven::FilterPtr& where = nullptr) {
    auto q = conn_->NewQuery()->From(coll);
    for (const auto& e : settings.Entries()) q = q->SetConfig(e.key, e.value);
    if (where) q = q->Where(where);
    auto out = q->Update()->ExecOut(parms);
    q->Close();
    return out;
  }

  std::string folder_;
  std::shared_ptr<docstore::Store> store_;
  std::unique_ptr<docstore::WireServer> server_;
  mongo::Session raw_;
  dalven::ConnectionPtr conn_;
};

TEST_P(UpdateKeysTest, UpsertByIdAddsTheRecordThenSetsOnlyItsKeys) {
  dtk::Item it{"a", "Apple", 3, "fresh"};
  auto [n, err] = Update("K", M{{"upsert", true}}, M{{"data", Value(&it)}});
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(n, 0);  // added, nothing matched
  // The upsert's fields are applied, and so added, in the order of their names.
  EXPECT_EQ(Stored("K"), (Texts{R"({ "_id" : "a", "name" : "Apple", "note" : "fresh", "qty" : 3 })"}));

  // A key no record declares stays; the record's keys take its values; a key it leaves out stays.
  ASSERT_FALSE(raw_.DB("keystest").C("K").UpdateOne(mongo::Document::FromJson(R"({"_id":"a"})").first,
                                                    mongo::Document::FromJson(R"({"$set":{"extra":1}})").first)
                   .second);
  it.Name = "Apricot";
  it.Note.clear();
  auto [n2, err2] = Update("K", M{{"upsert", true}}, M{{"data", Value(&it)}});
  ASSERT_FALSE(err2) << err2.Text();
  EXPECT_EQ(n2, 1);
  EXPECT_EQ(Stored("K"), (Texts{R"({ "_id" : "a", "name" : "Apricot", "note" : "fresh", "qty" : 3, "extra" : 1 })"}));
}

TEST_P(UpdateKeysTest, UnsetRemovesOnlyTheKeysTheDataLeavesOut) {
  Put("K", R"({"_id":"a","name":"Apple","qty":3,"note":"fresh","extra":1})");
  dtk::Item it{"a", "Apple", 4, ""};
  // "name" is written, so it is never removed; "_id" neither; "note" is left out (omitempty) and goes.
  auto [n, err] = Update("K", M{{"upsert", true}, {"unset", Value(Texts{"_id", "name", "note", "note"})}},
                         M{{"data", Value(&it)}});
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(n, 1);
  EXPECT_EQ(Stored("K"), (Texts{R"({ "_id" : "a", "name" : "Apple", "qty" : 4, "extra" : 1 })"}));

  // With a WHERE part and no data, "unset" alone removes the key from every match.
  Put("K", R"({"_id":"b","extra":2})");
  auto [m, werr] = Update("K", M{{"unset", Value(Texts{"extra"})}}, M(), dalven::Gte("extra", 1));
  ASSERT_FALSE(werr) << werr.Text();
  EXPECT_EQ(m, 2);
  EXPECT_EQ(Stored("K"), (Texts{R"({ "_id" : "a", "name" : "Apple", "qty" : 4 })", R"({ "_id" : "b" })"}));
}

TEST_P(UpdateKeysTest, OmitAndSetOnInsert) {
  dtk::Item it{"u", "Una", 1, "secret"};
  M settings{{"upsert", true}, {"omit", Value(Texts{"note"})}, {"setoninsert", Value(M{{"note", ""}, {"qty", 99}})}};
  ASSERT_FALSE(Update("K", settings, M{{"data", Value(&it)}}).second);
  // On insert "note" takes its first value; "qty" is the record's own (the data wins). The fields of both
  // operators are added in the order of their names.
  EXPECT_EQ(Stored("K"), (Texts{R"({ "_id" : "u", "name" : "Una", "note" : "", "qty" : 1 })"}));
  ASSERT_FALSE(raw_.DB("keystest").C("K").UpdateOne(mongo::Document::FromJson(R"({"_id":"u"})").first,
                                                    mongo::Document::FromJson(R"({"$set":{"note":"kept"}})").first)
                   .second);
  it.Name = "Uma";
  it.Note = "overwrite?";
  settings.Set("unset", Value(Texts{"note"}));  // an omitted key is never removed either
  ASSERT_FALSE(Update("K", settings, M{{"data", Value(&it)}}).second);
  EXPECT_EQ(Stored("K"), (Texts{R"({ "_id" : "u", "name" : "Uma", "note" : "kept", "qty" : 1 })"}));
}

TEST_P(UpdateKeysTest, NothingToWriteOnlyMakesSureTheRecordExists) {
  dtk::Item it{"n", "Ned", 0, ""};
  M settings{{"upsert", true}, {"omit", Value(Texts{"name", "qty"})}};
  ASSERT_FALSE(Update("K", settings, M{{"data", Value(&it)}}).second);
  EXPECT_EQ(Stored("K"), (Texts{R"({ "_id" : "n" })"}));
  auto [n, err] = Update("K", settings, M{{"data", Value(&it)}});
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(n, 1);
  EXPECT_EQ(Stored("K").size(), 1u);
  // Without upsert there is nothing to do, which is refused.
  EXPECT_EQ(Update("K", M{{"omit", Value(Texts{"name", "qty"})}}, M{{"data", Value(&it)}}).second.Text(),
            "[quenmar.dalven.dbc.mongo.Query.Exec.UPDATE] Update data points is empty");
}

TEST_P(UpdateKeysTest, ByIdWithoutUpsertNeedsTheRecord) {
  dtk::Item it{"zz", "Zed", 1, ""};
  auto [n, err] = Update("K", M{{"unset", Value(Texts{"note"})}}, M{{"data", Value(&it)}});
  EXPECT_EQ(n, 0);
  EXPECT_EQ(err.Text(), "[quenmar.dalven.dbc.mongo.Query.Exec.UPDATE] not found [map[_id:zz]]");
  EXPECT_TRUE(Stored("K").empty());
}

TEST_P(UpdateKeysTest, EmptyIdIsRefusedAndNothingIsWritten) {
  dtk::Item it{"", "Nobody", 1, ""};
  auto [n, err] = Update("K", M{{"upsert", true}}, M{{"data", Value(&it)}});
  EXPECT_EQ(n, 0);
  EXPECT_EQ(err.Text(), "[quenmar.dalven.dbc.mongo.Query.Exec.UPDATE] No ID: the record to act on has no id");
  EXPECT_TRUE(Stored("K").empty());
}

TEST_P(UpdateKeysTest, MatchedCountOfWhereUpdates) {
  Put("C", R"({"_id":"a","c":1})");
  Put("C", R"({"_id":"b","c":1})");
  Put("C", R"({"_id":"c","c":2})");
  auto [all, err] = Update("C", M(), M{{"data", Value(M{{"seen", true}})}}, dalven::Eq("c", 1));
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(all, 2);
  auto [one, oerr] = Update("C", M{{"single", true}}, M{{"data", Value(M{{"first", true}})}}, dalven::Eq("c", 1));
  ASSERT_FALSE(oerr) << oerr.Text();
  EXPECT_EQ(one, 1);
  EXPECT_EQ(Stored("C")[0], R"({ "_id" : "a", "c" : 1, "seen" : true, "first" : true })");
  EXPECT_EQ(Stored("C")[1], R"({ "_id" : "b", "c" : 1, "seen" : true })");
  // A condition that matches nothing is a count of 0, not a failure, and adds nothing.
  auto [none, nerr] = Update("C", M{{"single", true}}, M{{"data", Value(M{{"x", 1}})}}, dalven::Eq("c", 9));
  EXPECT_FALSE(nerr) << nerr.Text();
  EXPECT_EQ(none, 0);
  // With upsert it adds one record holding the condition's equality.
  auto [added, aerr] = Update("C", M{{"upsert", true}}, M{{"data", Value(M{{"x", 1}})}}, dalven::Eq("c", 9));
  ASSERT_FALSE(aerr) << aerr.Text();
  EXPECT_EQ(added, 0);
  ASSERT_EQ(Stored("C").size(), 4u);
  EXPECT_NE(Stored("C")[3].find(R"("c" : 9, "x" : 1)"), std::string::npos) << Stored("C")[3];
  // The replacing update by id counts too.
  auto [replaced, rerr] = Update("C", M(), M{{"data", Value(M{{"_id", "c"}, {"c", 3}})}});
  ASSERT_FALSE(rerr) << rerr.Text();
  EXPECT_EQ(replaced, 1);
}

TEST_P(UpdateKeysTest, ExecRunsTheSameWriteAndOtherCommandsHaveNoCount) {
  dtk::Item it{"e", "Eve", 2, ""};
  auto q = conn_->NewQuery()->SetConfig("upsert", true)->From("K")->Update();
  ASSERT_FALSE(q->Exec(M{{"data", Value(&it)}}));
  q->Close();
  EXPECT_EQ(Stored("K"), (Texts{R"({ "_id" : "e", "name" : "Eve", "qty" : 2 })"}));
  for (const char* cmd : {"INSERT", "DELETE", "SAVE"}) {
    auto w = conn_->NewQuery()->From("K");
    if (std::string(cmd) == "INSERT") w->Insert();
    if (std::string(cmd) == "DELETE") w->Delete();
    if (std::string(cmd) == "SAVE") w->Save();
    auto [n, err] = w->ExecOut(M{{"data", Value(&it)}});
    EXPECT_EQ(n, 0);
    EXPECT_EQ(err.Text(), "[quenmar.dalven.Query.ExecOut] Method is not yet implemented") << cmd;
  }
  EXPECT_EQ(Stored("K").size(), 1u);
}

TEST_P(UpdateKeysTest, SettingsOfTheWrongKindAreRefusedBeforeAnyWrite) {
  dtk::Item it{"w", "W", 1, ""};
  struct Case {
    M settings;
    std::string want;
  };
  std::vector<Case> cases = {
      {M{{"upsert", "yes"}}, "[quenmar.dalven.dbc.mongo.Query.Config] Setting upsert must be a boolean, got string"},
      {M{{"single", 1}}, "[quenmar.dalven.dbc.mongo.Query.Config] Setting single must be a boolean, got int"},
      {M{{"unset", "note"}}, "[quenmar.dalven.dbc.mongo.Query.Config] Setting unset must be a list of texts, got string"},
      {M{{"omit", Value(toolkit::List{Value(1)})}},
       "[quenmar.dalven.dbc.mongo.Query.Config] Setting omit must be a list of texts, got []interface {}"},
      {M{{"setoninsert", Value(Texts{"a"})}},
       "[quenmar.dalven.dbc.mongo.Query.Config] Setting setoninsert must be a map, got []string"},
      {M{{"push", "who"}}, "[quenmar.dalven.dbc.mongo.Query.Config] Setting push must be a map, got string"},
  };
  for (const auto& c : cases) {
    auto [n, err] = Update("K", c.settings, M{{"data", Value(&it)}});
    EXPECT_EQ(err.Text(), c.want);
  }
  EXPECT_TRUE(Stored("K").empty());
}

// "push" appends to the stored list of the selected record without reading it: a missing key starts
// its list, other keys stay, each push adds one element (the same value twice stands twice).
TEST_P(UpdateKeysTest, PushAppendsToTheStoredList) {
  Put("P", R"({"_id":"a","who":["ann"],"n":1})");
  Put("P", R"({"_id":"b","n":2})");
  for (const char* user : {"bob", "bob"}) {
    auto [n, err] = Update("P", M{{"push", Value(M{{"who", user}})}, {"single", true}}, M(), dalven::Eq("_id", "a"));
    ASSERT_FALSE(err) << err.Text();
    EXPECT_EQ(n, 1);
  }
  auto [n, err] = Update("P", M{{"push", Value(M{{"who", "cy"}})}}, M(), dalven::Eq("n", 2));
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(n, 1);
  EXPECT_EQ(Stored("P"), (Texts{R"({ "_id" : "a", "who" : [ "ann", "bob", "bob" ], "n" : 1 })",
                                R"({ "_id" : "b", "n" : 2, "who" : [ "cy" ] })"}));
  // A selector that matches nothing changes nothing and counts 0.
  auto [none, nerr] = Update("P", M{{"push", Value(M{{"who", "dee"}})}}, M(), dalven::Eq("_id", "zz"));
  EXPECT_FALSE(nerr) << nerr.Text();
  EXPECT_EQ(none, 0);
  EXPECT_EQ(Stored("P").size(), 2u);
}

// A bulk of key writes by id, some given as maps and some in their stored form: each sets only its keys,
// in order; a record that is gone is no failure; a stored form that is no document ends the bulk there,
// the writes before it made.
TEST_P(UpdateKeysTest, SetEachWritesMapsAndStoredKeysInOrder) {
  Put("S", R"({"_id":"a","name":"Apple","qty":1})");
  Put("S", R"({"_id":"b","name":"Berry","qty":2})");
  auto stored = [](const std::string& json) {
    auto [doc, err] = mongo::Document::FromJson(json);
    EXPECT_FALSE(err) << err.Text();
    return doc.Shared();
  };
  std::vector<dalven::KeysById> items = {
      {Value("a"), M{{"qty", 5}}, nullptr},
      {Value("a"), M::Nil(), stored(R"({"name":"Apricot","tags":["x"]})")},
      {Value("gone"), M::Nil(), stored(R"({"qty":9})")},
      {Value("b"), M::Nil(), stored(R"({"qty":{"$numberLong":"7"}})")},
      {Value("b"), M::Nil(), std::make_shared<const std::string>("not a document")},
      {Value("b"), M{{"qty", 8}}, nullptr},
  };
  auto q = conn_->NewQuery()->From("S")->Update();
  size_t done = 99;
  toolkit::Error err = q->SetEach(items, &done);
  q->Close();
  ASSERT_TRUE(err);
  EXPECT_NE(err.Text().find("no BSON document"), std::string::npos) << err.Text();
  EXPECT_EQ(done, 4u);
  EXPECT_EQ(Stored("S"), (Texts{R"({ "_id" : "a", "name" : "Apricot", "qty" : 5, "tags" : [ "x" ] })",
                                R"({ "_id" : "b", "name" : "Berry", "qty" : 7 })"}));

  // An empty stored form writes nothing, as empty keys do.
  q = conn_->NewQuery()->From("S")->Update();
  err = q->SetEach({{Value("a"), M::Nil(), stored("{}")}}, &done);
  q->Close();
  EXPECT_NE(err.Text().find("Update data points is empty"), std::string::npos) << err.Text();
  EXPECT_EQ(done, 0u);
}

// A stamp of a first record gives, for any values of its keys, the bytes the record's own encoding gives
// with those fields changed: texts of any length and bytes, times of any year, ids.
TEST(StoredStampTest, FillGivesTheRecordsOwnEncoding) {
  dtk::Entry first;
  first.Id = toolkit::ObjectId::New();
  first.User = "dora";
  first.What = "YTD Actual";
  first.Count = 7;
  first.When = toolkit::Time::Now().UTC();
  first.Old = "";
  first.Flag = true;
  first.Tags = {"a", "b"};
  first.New = "12.5";
  first.Figure = 2.25;
  first.Login = toolkit::Time::Date(2024, 1, 2, 3, 4, 5, 0, 3600, "CET");
  first.Source = "owner.xlsx";
  const std::vector<std::string> keys = {"src", "_id", "when", "what", "old", "new"};
  auto [stamp, err] = dalven::dbc::mongo::StoredStamp::Make(Value(&first), keys);
  ASSERT_FALSE(err) << err.Text();
  const std::string longText(70000, 'x');
  struct Change {
    std::string what, old, neu, source;
    toolkit::Time when;
  };
  const std::vector<Change> changes = {
      {"YTD Actual", "", "12.5", "owner.xlsx", first.When},
      {"", "", "", "", toolkit::Time()},
      {"RAG", "G", "R", "b.xlsx", toolkit::Time::Date(1969, 12, 31, 23, 59, 59, 999000000)},
      {longText, "\u00e9\u4e2d", std::string("nul\0in", 6), longText + "y", toolkit::Time::Date(9999, 12, 31)},
      {"<&>", "-1e-09", "N/A", std::string("\xff\xfe"), toolkit::Time::Date(1, 1, 1, 0, 0, 0, 1000000)},
      {"before 1970, part of a millisecond", "a", "b", "c", toolkit::Time::Date(1969, 12, 31, 23, 59, 59, 999500000)},
  };
  for (const Change& c : changes) {
    dtk::Entry e = first;
    e.Id = toolkit::ObjectId::New();
    e.What = c.what;
    e.Old = c.old;
    e.New = c.neu;
    e.Source = c.source;
    e.When = c.when;
    auto [want, werr] = dalven::dbc::mongo::EncodeDocument(Value(&e));
    ASSERT_FALSE(werr) << werr.Text();
    const dalven::dbc::mongo::StoredStamp::FillValue values[] = {e.Source, e.Id, e.When, e.What, e.Old, e.New};
    auto [got, ferr] = stamp.Fill(values);
    ASSERT_FALSE(ferr) << ferr.Text();
    EXPECT_EQ(*got, std::string(want.Bytes())) << c.what.substr(0, 20);
  }
  // A value of another kind than its key's, and a key the record does not hold or holds as a number.
  const dalven::dbc::mongo::StoredStamp::FillValue wrong[] = {first.Source, first.Id, first.Login, first.What,
                                                              first.Old, toolkit::Time()};
  EXPECT_TRUE(stamp.Fill(wrong).second);
  EXPECT_TRUE(stamp.Fill(std::span<const dalven::dbc::mongo::StoredStamp::FillValue>(wrong, 5)).second);
  EXPECT_TRUE(dalven::dbc::mongo::StoredStamp::Make(Value(&first), {"nosuch"}).second);
  EXPECT_TRUE(dalven::dbc::mongo::StoredStamp::Make(Value(&first), {"count"}).second);
}

// A unit's save given in the stored form is stored as it was given, beside saves of records; one without
// an id, or that is no document, fails the unit before anything is written.
TEST_P(UpdateKeysTest, UnitSavesInTheStoredFormAreStoredAsGiven) {
  dtk::Entry e;
  e.Id = toolkit::ObjectId::New();
  e.User = "dora";
  e.When = toolkit::Time::Date(2024, 3, 1);
  auto [stamp, err] = dalven::dbc::mongo::StoredStamp::Make(Value(&e), {"_id", "new"});
  ASSERT_FALSE(err) << err.Text();
  const toolkit::ObjectId second = toolkit::ObjectId::New();
  const dalven::dbc::mongo::StoredStamp::FillValue values[] = {second, std::string_view("filled")};
  auto [stored, ferr] = stamp.Fill(values);
  ASSERT_FALSE(ferr) << ferr.Text();
  dtk::Item item{"i1", "Item", 1, ""};
  auto q = conn_->NewQuery();
  ASSERT_FALSE(q->ExecUnit({{dalven::PartSave, "U", Value(&e), {}},
                            {dalven::PartSave, "U", Value(), {}, stored},
                            {dalven::PartSave, "V", Value(&item), {}}}));
  q->Close();
  auto [cur, cerr] = raw_.DB("keystest").C("U").Find(mongo::Document());
  ASSERT_FALSE(cerr) << cerr.Text();
  auto [docs, ierr] = cur.All();
  ASSERT_EQ(docs.size(), 2u);
  auto [firstBytes, eerr] = dalven::dbc::mongo::EncodeDocument(Value(&e));
  EXPECT_EQ(docs[0].Bytes(), firstBytes.Bytes());
  EXPECT_EQ(docs[1].Bytes(), *stored);
  dtk::Entry back;
  ASSERT_FALSE(dalven::dbc::mongo::DecodeInto(docs[1], toolkit::TypeOf<dtk::Entry>(), &back));
  EXPECT_EQ(back.Id.Hex(), second.Hex());
  EXPECT_EQ(back.New, "filled");
  EXPECT_EQ(back.User, "dora");

  // The ids a record's save refuses as empty, given in the stored form.
  std::vector<std::shared_ptr<const std::string>> bads = {std::make_shared<const std::string>("not a document")};
  for (const char* json : {R"({"name":"x"})", R"({"_id":"","name":"x"})", R"({"_id":null,"name":"x"})",
                           R"({"_id":0,"name":"x"})", R"({"_id":{"$numberLong":"0"},"name":"x"})",
                           R"({"_id":0.0,"name":"x"})", R"({"_id":{},"name":"x"})", R"({"_id":false,"name":"x"})",
                           R"({"name":"x","_id":{"$oid":"000000000000000000000000"}})"}) {
    auto [doc, jerr] = mongo::Document::FromJson(json);
    ASSERT_FALSE(jerr) << json;
    bads.push_back(doc.Shared());
  }
  for (const auto& bad : bads) {
    dtk::Item other{"i2", "Other", 2, ""};
    q = conn_->NewQuery();
    toolkit::Error uerr = q->ExecUnit({{dalven::PartSave, "V", Value(&other), {}}, {dalven::PartSave, "U", Value(), {}, bad}});
    q->Close();
    EXPECT_TRUE(uerr);
  }
  EXPECT_EQ(Stored("V"), (Texts{R"({ "_id" : "i1", "name" : "Item", "qty" : 1 })"}));
  EXPECT_EQ(Stored("U").size(), 2u);
}

// A unit's save of a record (not of a stored form) takes the ids its single save takes: a number, 0
// included, names a record; an empty text or none is refused and the unit writes nothing.
TEST_P(UpdateKeysTest, UnitSavesOfRecordsTakeANumberedIdOfZero) {
  auto q = conn_->NewQuery();
  ASSERT_FALSE(q->ExecUnit({{dalven::PartSave, "Z", Value(M{{"_id", int64_t{0}}, {"name", "zero"}}), {}},
                            {dalven::PartSave, "Z", Value(M{{"_id", int64_t{7}}, {"name", "seven"}}), {}}}));
  q->Close();
  EXPECT_EQ(Stored("Z"), (Texts{R"({ "_id" : 0, "name" : "zero" })", R"({ "_id" : 7, "name" : "seven" })"}));
  for (const Value& id : {Value(std::string()), Value()}) {
    q = conn_->NewQuery();
    EXPECT_TRUE(q->ExecUnit({{dalven::PartSave, "Z", Value(M{{"_id", int64_t{8}}, {"name", "eight"}}), {}},
                             {dalven::PartSave, "Z", Value(M{{"_id", id}, {"name", "bad"}}), {}}}));
    q->Close();
  }
  EXPECT_EQ(Stored("Z").size(), 2u);
}

// The driver's cursor hands its records over as the store gave them: the same records Fetch decodes, and
// the same failure when the read cannot start.
TEST_P(UpdateKeysTest, FetchDocumentsGivesTheRecordsUndecoded) {
  Put("R", R"({"_id":"a","name":"Apple","qty":1,"when":{"$date":"2020-01-02T03:04:05Z"}})");
  Put("R", R"({"_id":"b","name":"Berry","qty":2})");
  auto read = [&](const std::string& field, std::vector<mongo::Document>* docs, std::vector<M>* rows) {
    toolkit::Error errs[2];
    for (int k = 0; k < 2; ++k) {
      auto q = conn_->NewQuery()->From("R")->Select("name", field);
      auto [cur, cerr] = q->Cursor();
      EXPECT_FALSE(cerr) << cerr.Text();
      auto driver = std::dynamic_pointer_cast<dalven::dbc::mongo::Cursor>(cur);
      EXPECT_TRUE(driver);
      errs[k] = k == 0 ? driver->FetchDocuments(docs, true) : cur->Fetch(rows, 0, true);
      q->Close();
    }
    EXPECT_EQ(errs[0].Text(), errs[1].Text());
    return errs[0];
  };
  std::vector<mongo::Document> docs;
  std::vector<M> rows;
  ASSERT_FALSE(read("when", &docs, &rows));
  ASSERT_EQ(docs.size(), 2u);
  EXPECT_EQ(docs[0].Json(), R"({ "_id" : "a", "name" : "Apple", "when" : { "$date" : "2020-01-02T03:04:05Z" } })");
  EXPECT_EQ(docs[1].Json(), R"({ "_id" : "b", "name" : "Berry" })");
  ASSERT_EQ(rows.size(), 2u);
  for (size_t k = 0; k < docs.size(); ++k)
    EXPECT_EQ(toolkit::Jsonify(Value(dalven::dbc::mongo::DecodeM(docs[k]))), toolkit::Jsonify(Value(rows[k])));

  docs.clear();
  toolkit::Error err = read("$when", &docs, &rows);  // a projection the store refuses
  EXPECT_NE(err.Text().find("may not start with '$'"), std::string::npos) << err.Text();
  EXPECT_TRUE(docs.empty());
}

// A read record of many fields, a nested record of many fields and a long list decode whole: every key
// found by name in the stored order, every item in its place, at each size around where a map starts
// keeping an index.
TEST_P(UpdateKeysTest, ManyFieldsDecodeIntoMapsThatFindEveryKey) {
  for (int n : {1, 12, 13, 17, 47}) {
    std::string doc = "{\"_id\":\"w" + std::to_string(n) + "\"";
    std::string inner, items;
    for (int i = 0; i < n; ++i) {
      doc += ",\"f" + std::to_string(i) + "\":" + std::to_string(i);
      inner += std::string(i ? "," : "") + "\"g" + std::to_string(i) + "\":\"v" + std::to_string(i) + "\"";
      items += std::string(i ? "," : "") + std::to_string(i * 10);
    }
    doc += ",\"inner\":{" + inner + "},\"items\":[" + items + "]}";
    Put("W", doc);
    std::vector<M> rows;
    auto q = conn_->NewQuery()->From("W")->Where(dalven::Eq("_id", Value("w" + std::to_string(n))));
    auto [cur, cerr] = q->Cursor();
    ASSERT_FALSE(cerr) << cerr.Text();
    const toolkit::Error ferr = cur->Fetch(&rows, 0, true);
    q->Close();
    ASSERT_FALSE(ferr) << ferr.Text();
    ASSERT_EQ(rows.size(), 1u) << n;
    const M& r = rows[0];
    ASSERT_EQ(r.Len(), size_t(n) + 3) << n;
    EXPECT_EQ(r.Entries()[1].key, "f0") << n;
    EXPECT_EQ(r.Entries()[size_t(n)].key, "f" + std::to_string(n - 1)) << n;
    const M inner_ = r.Get("inner").AsM();
    ASSERT_EQ(inner_.Len(), size_t(n)) << n;
    ASSERT_EQ(r.Get("items").Len(), size_t(n)) << n;
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(r.Get("f" + std::to_string(i)).Int(), i) << n << " " << i;
      EXPECT_EQ(inner_.GetString("g" + std::to_string(i)), "v" + std::to_string(i)) << n << " " << i;
      EXPECT_EQ(r.Get("items").Items()[size_t(i)].Int(), i * 10) << n << " " << i;
    }
    EXPECT_FALSE(r.Has("f" + std::to_string(n))) << n;
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, UpdateKeysTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "wire" : "embedded"; });

}  // namespace
