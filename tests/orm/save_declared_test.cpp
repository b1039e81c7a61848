// SaveDeclared of both mapper variants against the embedded store: the keys it writes and keeps, its
// options, the hooks and their order, and its failures.
#include <string>
#include <vector>

#include "mongo/session.h"
#include "orm/data_context.h"
#include "orm/v1/data_context.h"
#include "store_fixture.h"

namespace ormdeclared {

// A narrow shape of a stored record: "title" is the only key besides the id; "memo" is left out when
// empty. The hooks record their order and fail or give an id when asked.
struct Card : orm::ModelBase {
  std::string ID;
  std::string Title;
  std::string Memo;

  // Chooses what RecordID gives for an empty ID: nil sends SaveDeclared to PrepareID, while an
  // empty text is taken as an id and fails only at the write.
  bool nilWhenEmpty = true;
  std::string prepareTo, preSaveErr, postSaveErr;
  std::vector<std::string> calls;

  std::string TableName() const override { return "Card"; }
  toolkit::Value RecordID() override {
    calls.push_back("RecordID");
    if (ID.empty() && nilWhenEmpty) return {};
    return ID;
  }
  toolkit::Value PrepareID() override {
    calls.push_back("PrepareID");
    if (!prepareTo.empty()) ID = prepareTo;
    // The new id travels through the ID field, which the second RecordID call reads, not through
    // this result.
    return {};
  }
  toolkit::Error PreSave() override {
    calls.push_back("PreSave");
    // An empty message must become a default Error, which counts as success.
    return preSaveErr.empty() ? toolkit::Error() : toolkit::Error(preSaveErr);
  }
  toolkit::Error PostSave() override {
    calls.push_back("PostSave");
    return postSaveErr.empty() ? toolkit::Error() : toolkit::Error(postSaveErr);
  }
};
// Because of omitempty an empty Memo isn't among the keys to write, so a stored memo stays unless
// the options name it in Unset.
PXQ_RECORD_EMBED(ormdeclared, Card, (orm::ModelBase),
                 (ID, R"(json:"_id" bson:"_id")")(Title, R"(bson:"title")")(Memo, R"(bson:"memo,omitempty")"))

// A user of the second variant whose password the save never writes.
struct Member : orm::v1::ModelBase {
  std::string ID;
  std::string Login;
  std::string Password;
  std::string TableName() const override { return "Member"; }
  toolkit::Value RecordID() override { return ID; }
};
// The password has no omitempty, so even an empty one counts as a key to write; it takes the Keep
// option to hold it back.
PXQ_RECORD_EMBED(ormdeclared, Member, (orm::v1::ModelBase),
                 (ID, R"(json:"_id" bson:"_id")")(Login, R"(bson:"login")")(Password, R"(bson:"password")"))

namespace {

using toolkit::M;
using Calls = std::vector<std::string>;
using Texts = std::vector<std::string>;

class SaveDeclaredTest : public ormtest::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    ctx_ = orm::New(conn_);
    // A second session on the same store folder lets the tests see the stored documents, and
    // change them as another program would, without going through the mapper.
    auto [raw, err] = mongo::Session::Open("embedded:" + folder_ + "/store");
    ASSERT_FALSE(err) << err.Text();
    raw_ = std::move(raw);
  }
  void TearDown() override {
    // The test's own session is closed before the base fixture takes down what it set up.
    raw_.Close();
    StoreTest::TearDown();
  }
  // The database name has to be the one the mapper's connection writes to, or Docs would find
  // nothing.
  mongo::Collection C(const std::string& table) { return raw_.DB("ormtest").C(table); }
  // Gives each document as JSON text, so comparisons cover the order of keys as well as their
  // values.
  Texts Docs(const std::string& table) {
    auto [cur, err] = C(table).Find(mongo::Document());
    EXPECT_FALSE(err) << err.Text();
    auto [docs, ierr] = cur.All();
    Texts out;
    for (const auto& d : docs) out.push_back(d.Json());
    return out;
  }
  void Put(const std::string& table, const std::string& json) {
    ASSERT_FALSE(C(table).InsertOne(mongo::Document::FromJson(json).first).second);
  }

  std::shared_ptr<orm::DataContext> ctx_;
  mongo::Session raw_;
};

TEST_F(SaveDeclaredTest, AddsTheRecordThenWritesOnlyItsKeys) {
  Card c;
  c.ID = "c1";
  c.Title = "First";
  c.Memo = "note";
  ASSERT_FALSE(ctx_->SaveDeclared(c));
  // A new record's keys are added in the order of their names.
  EXPECT_EQ(Docs("Card"), (Texts{R"({ "_id" : "c1", "memo" : "note", "title" : "First" })"}));

  // Keys another shape wrote stay; a plain Save would have removed them.
  ASSERT_FALSE(C("Card").UpdateOne(mongo::Document::FromJson(R"({"_id":"c1"})").first,
                                   mongo::Document::FromJson(R"({"$set":{"owner":"ann"}})").first)
                   .second);
  c.Title = "Second";
  // The cleared memo is left out of the write, so the stored "note" survives, while title changes
  // in its old place ahead of owner.
  c.Memo.clear();
  ASSERT_FALSE(ctx_->SaveDeclared(c));
  EXPECT_EQ(Docs("Card"), (Texts{R"({ "_id" : "c1", "memo" : "note", "title" : "Second", "owner" : "ann" })"}));

  // Unset: a declared key the record leaves out goes, an undeclared one stays.
  orm::SaveDeclaredOptions o;
  // Naming all the declared keys is harmless to those the record holds: _id and title have values
  // and stay, and only the empty memo is removed. The key owner isn't named, so it stays too.
  o.Unset = {"_id", "title", "memo"};
  ASSERT_FALSE(ctx_->SaveDeclared(c, o));
  EXPECT_EQ(Docs("Card"), (Texts{R"({ "_id" : "c1", "title" : "Second", "owner" : "ann" })"}));
}

TEST_F(SaveDeclaredTest, ExplicitCollection) {
  Card c;
  c.ID = "c2";
  c.Title = "Elsewhere";
  orm::SaveDeclaredOptions o;
  // Table replaces the name TableName gives, for this call only, as the empty "Card" collection
  // below confirms.
  o.Table = "tb_A_Card";
  ASSERT_FALSE(ctx_->SaveDeclared(&c, o));
  EXPECT_EQ(Docs("tb_A_Card"), (Texts{R"({ "_id" : "c2", "title" : "Elsewhere" })"}));
  EXPECT_TRUE(Docs("Card").empty());
}

TEST_F(SaveDeclaredTest, KeepAndOnInsertInTheSecondVariant) {
  auto ctx = orm::v1::New(conn_);
  Member m;
  m.ID = "m1";
  m.Login = "ann";
  m.Password = "from-a-form";
  orm::v1::SaveDeclaredOptions o;
  // Keep holds back the model's password on every save. OnInsert supplies the value for a new
  // record only, so the first save stores "" and never "from-a-form".
  o.Keep = {"password"};
  o.OnInsert = M{{"password", ""}};
  ASSERT_FALSE(ctx->SaveDeclared(m, o));
  EXPECT_EQ(Docs("Member"), (Texts{R"({ "_id" : "m1", "login" : "ann", "password" : "" })"}));
  ASSERT_FALSE(C("Member").UpdateOne(mongo::Document::FromJson(R"({"_id":"m1"})").first,
                                     mongo::Document::FromJson(R"({"$set":{"password":"hash"}})").first)
                   .second);
  m.Login = "anna";
  // The record now exists, so OnInsert has no effect and the stored "hash" stays, although the
  // model still holds "from-a-form". The call also covers passing the model by shared pointer.
  ASSERT_FALSE(ctx->SaveDeclared(std::make_shared<Member>(m), o));
  EXPECT_EQ(Docs("Member"), (Texts{R"({ "_id" : "m1", "login" : "anna", "password" : "hash" })"}));
}

TEST_F(SaveDeclaredTest, HooksRunAsInSaveAndStopAtTheFirstFailure) {
  struct Case {
    const char* name;
    bool nilWhenEmpty;
    std::string id, prepareTo, preSaveErr, postSaveErr;
    std::string wantErr;  // exact text, or a prefix ending in "] " for the driver's own text
    Calls wantCalls;
    bool stored;
  };
  // The path is that of Save: a nil id leads to PrepareID and a second RecordID, then come
  // PreSave, the write and PostSave. With "k2" PreSave fails before the write and nothing is
  // stored; with "k3" PostSave fails after it and the record stays. The empty text id gets past
  // the "No ID" check and is refused by the write, so PostSave doesn't run.
  std::vector<Case> cases = {
      {"no id after PrepareID", true, "", "", "", "", "[quenmar.orm.DataContext.SaveDeclared] No ID",
       {"RecordID", "PrepareID", "RecordID"}, false},
      {"PrepareID gives the id", true, "", "p1", "", "", "", {"RecordID", "PrepareID", "RecordID", "PreSave", "PostSave"},
       true},
      {"an id skips PrepareID", true, "k1", "", "", "", "", {"RecordID", "PreSave", "PostSave"}, true},
      {"PreSave fails: nothing is written", true, "k2", "", "taken", "",
       "[quenmar.orm.DataContext.Card.PreSave] taken", {"RecordID", "PreSave"}, false},
      {"PostSave fails: the record stays written", true, "k3", "", "", "late",
       "[quenmar.orm.DataContext.Card,PostSave] late", {"RecordID", "PreSave", "PostSave"}, true},
      {"an empty id is refused by the write", false, "", "", "", "",
       "[quenmar.orm.DataContext.SaveDeclared] [quenmar.dalven.dbc.mongo.Query.Exec.UPDATE] No ID: the record to act "
       "on has no id",
       {"RecordID", "PreSave"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Card m;
    m.ID = c.id;
    // The case name serves as the title, so each case finds its own record by it and the
    // collection needn't be emptied in between. New names must be unique and free of quotes and
    // backslashes, since they are put into the JSON filter below as they are.
    m.Title = c.name;
    m.nilWhenEmpty = c.nilWhenEmpty;
    m.prepareTo = c.prepareTo;
    m.preSaveErr = c.preSaveErr;
    m.postSaveErr = c.postSaveErr;
    toolkit::Error err = ctx_->SaveDeclared(m);
    // A successful save has an empty error text, so one comparison covers both outcomes.
    EXPECT_EQ(err.Text(), c.wantErr);
    EXPECT_EQ(m.calls, c.wantCalls);
    EXPECT_EQ(C("Card").Count(mongo::Document::FromJson(R"({"title":")" + std::string(c.name) + R"("})").first).first,
              c.stored ? 1 : 0);
  }
}

TEST_F(SaveDeclaredTest, MissingModelOrConnection) {
  // The cast gives the null pointer a model type; a bare nullptr carries none.
  EXPECT_EQ(ctx_->SaveDeclared(static_cast<Card*>(nullptr)).Text(),
            "[quenmar.orm.DataContext.SaveDeclared] Model is nil");
  orm::DataContext none(nullptr);
  Card c;
  c.ID = "x";
  EXPECT_EQ(none.SaveDeclared(c).Text(), "[quenmar.orm.DataContext.SaveDeclared] Connection is not initialized");
  // The missing connection is noticed only after RecordID and PreSave have run, so whatever these
  // hooks change in the model has already happened when the error comes back.
  EXPECT_EQ(c.calls, (Calls{"RecordID", "PreSave"}));
}

}  // namespace
}  // namespace ormdeclared
