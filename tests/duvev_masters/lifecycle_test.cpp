// The life-cycle master over HTTP: listing and removal of one application's stages.
#include <gtest/gtest.h>

#include <string>

#include "failing_store/failing_store.h"
#include "masters_support.h"
#include "toolkit/object_id.h"

namespace duvev_masters_test {
namespace {

using duvev_controllers_test::Answer;
using duvev_controllers_test::kAppA;
using duvev_controllers_test::kAppB;
using toolkit::M;
using toolkit::Value;

// Calls the routes that list and remove life-cycle stages and compares their answers with the rows
// of application A's collection. Stage fills that collection directly, and it is emptied before
// and after each test. "dora" may list and remove; "ann" is refused the removal. Failures are
// brought about by bad keys and bodies, by a failing DELETE and by a store that cannot be opened.
const std::string kStages = "tb_" + kAppA + "_MasterLifeCycle";

class LifeCycleTest : public MastersTest {
 protected:
  void SetUp() override { ClearApp(kStages); }
  void TearDown() override { ClearApp(kStages); }

  // The record holds two ids: the object id in _id, which is returned and which Remove takes, and
  // the code in Id. Stage("LC1", "Idea", 1) also gets one sub-stage, "LC1.1" named "Idea start".
  static toolkit::ObjectId Stage(const std::string& code, const std::string& name, int seq) {
    toolkit::ObjectId id = toolkit::ObjectId::New();
    InsertApp(kStages, M{{"_id", Value(id)}, {"Id", code}, {"Name", name}, {"Seq", seq},
                         {"sublc", Value(toolkit::List{Value(M{{"Id", code + ".1"}, {"Name", name + " start"}})})}});
    return id;
  }
  // Sends the application's key twice, in the query and in the body.
  static Answer List(Browser& b, const std::string& appID) {
    return Post(b, "/duv-ev/m/getlifecycledata?key=" + QueryKey(appID), Json(M{{"Key", KeyOf(appID)}}));
  }
  // Here the key travels in the body only, and both values are plain text, so a test can send a
  // key that does not open.
  static Answer Remove(Browser& b, const std::string& id, const std::string& key) {
    return Post(b, "/duv-ev/m/deletelivecircle", Json(M{{"Id", id}, {"Key", key}}));
  }
};

TEST_F(LifeCycleTest, EmptyOrAbsentCollectionListsNothing) {
  Browser b = Login("dora");
  Answer a = List(b, kAppA);  // emptied
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
  // Looks at the raw text, because an empty list must arrive as [] and not as null.
  EXPECT_NE(a.body.find("\"Data\":[]"), std::string::npos) << a.body;

  Browser other = Login("ann");
  // Puts B's user group into ann's session, so that she asks for B's stages as a user of B.
  SetSession(other, "group", "SS_APP_" + kAppB + "_USER", true);
  Answer absent = List(other, kAppB);  // never created
  EXPECT_NE(absent.body.find("\"Data\":[]"), std::string::npos) << absent.body;
}

TEST_F(LifeCycleTest, ListsTheStagesUnderFieldNames) {
  Stage("LC1", "Idea", 1);
  Stage("LC2", "Delivery", 2);
  Browser b = Login("dora");
  Answer a = List(b, kAppA);
  auto rows = a.json.AsM().Get("Data").Items();
  ASSERT_EQ(rows.size(), 2u) << a.body;
  M first = rows[0].AsM();
  // The names shift between store and answer: the stored Id comes out as LifeCycleId, and the
  // answer's Id is a text of 24 characters, the length of an object id in hex.
  EXPECT_EQ(first.GetString("LifeCycleId"), "LC1");
  EXPECT_EQ(first.GetString("Name"), "Idea");
  EXPECT_EQ(first.GetInt("Seq"), 1);
  EXPECT_EQ(first.GetString("Id").size(), 24u);
  ASSERT_EQ(first.Get("SubLC").Items().size(), 1u);
  EXPECT_EQ(first.Get("SubLC").Items()[0].AsM().GetString("Name"), "Idea start");
}

TEST_F(LifeCycleTest, BodyThatIsNotJsonAnswersAFailure) {
  Browser b = Login("dora");
  Answer a = Post(b, "/duv-ev/m/getlifecycledata", "this is not json");
  EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << a.body;
  EXPECT_FALSE(a.json.AsM().GetString("Message").empty());
}

TEST_F(LifeCycleTest, RemovalTakesOnlyTheNamedStage) {
  toolkit::ObjectId keep = Stage("LC1", "Idea", 1);
  toolkit::ObjectId gone = Stage("LC2", "Delivery", 2);
  Browser b = Login("dora");

  Answer unknown = Remove(b, toolkit::ObjectId::New().Hex(), KeyOf(kAppA));
  EXPECT_EQ(unknown.status, 200);
  EXPECT_EQ(unknown.json.IsString() ? unknown.json.Str() : "<none>", "") << unknown.body;
  EXPECT_EQ(AppRows(kStages).size(), 2u);

  Answer removed = Remove(b, gone.Hex(), KeyOf(kAppA));
  EXPECT_EQ(removed.json.IsString() ? removed.json.Str() : "<none>", "") << removed.body;
  auto rows = AppRows(kStages);
  ASSERT_EQ(rows.size(), 1u);
  // The count does not say which stage went; the remaining _id does.
  EXPECT_EQ(rows[0].Get("_id").AsObjectId(), keep);
}

TEST_F(LifeCycleTest, FailedRemovalAnswersAFailure) {
  toolkit::ObjectId id = Stage("LC1", "Idea", 1);
  Browser b = Login("dora");
  Answer a;
  {
    // Only DELETE commands are made to fail, and the block limits this to the one removal. The
    // stage itself was inserted before.
    failing_store::FailWrites fail([](const std::string& command, const std::string&) { return command == "DELETE"; });
    a = Remove(b, id.Hex(), KeyOf(kAppA));
  }
  EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << a.body;
  // The store's own error text reaches the caller.
  EXPECT_EQ(a.json.AsM().GetString("Message"), "injected failure");
  EXPECT_EQ(AppRows(kStages).size(), 1u);
}

TEST_F(LifeCycleTest, RemovalNeedsAnOpeningKeyAndTheRight) {
  Stage("LC1", "Idea", 1);
  toolkit::ObjectId id = Stage("LC2", "Delivery", 2);
  Browser admin = Login("dora");
  // The account has the right to remove, so the refusal is due to the key alone.
  Answer badKey = Remove(admin, id.Hex(), "not-a-key");
  EXPECT_TRUE(badKey.json.AsM().Get("IsError").Bool()) << badKey.body;

  Browser user = Login("ann");
  // Now the key is good and the right is missing.
  Answer denied = Remove(user, id.Hex(), KeyOf(kAppA));
  EXPECT_EQ(denied.json.AsM().GetString("Message"), "Access denied") << denied.body;
  EXPECT_EQ(AppRows(kStages).size(), 2u);
  // This is the collection name that an empty application id would give; nothing may turn up
  // there.
  EXPECT_FALSE(AppRows("tb__MasterLifeCycle").size());
}

TEST_F(LifeCycleTest, RemovalBodyThatIsNotJsonRemovesNothing) {
  Stage("LC1", "Idea", 1);
  Browser b = Login("dora");
  Answer a;
  {
    duvev_controllers_test::Capture err(2);
    a = Post(b, "/duv-ev/m/deletelivecircle?key=" + QueryKey(kAppA), "{broken");
  }
  // The key of the query opens, the body's does not exist: nothing is named, nothing removed.
  EXPECT_EQ(AppRows(kStages).size(), 1u);
  EXPECT_EQ(a.status, 200);
}

TEST_F(LifeCycleTest, UnreachableDatabaseAnswersFailures) {
  Browser b = Login("dora");
  const std::string host = base_->Host;
  // The sign-in came first, so only the two calls meet the unreachable store. The old host is put
  // back before the checks.
  base_->Host = "embedded:/proc/no-such-folder/store";
  Answer list = List(b, kAppA);
  // With a working store an unknown id gives the empty answer of a success, so an error here shows
  // that the failed connection is reported.
  Answer remove = Remove(b, toolkit::ObjectId::New().Hex(), KeyOf(kAppA));
  base_->Host = host;
  EXPECT_TRUE(list.json.AsM().Get("IsError").Bool()) << list.body;
  EXPECT_FALSE(list.json.AsM().GetString("Message").empty());
  EXPECT_TRUE(remove.json.AsM().Get("IsError").Bool()) << remove.body;
}

TEST_F(LifeCycleTest, WithoutSessionNothingIsReadOrRemoved) {
  toolkit::ObjectId id = Stage("LC1", "Idea", 1);
  // This browser never signed in. The id and key are valid, yet the call is redirected and the
  // stage stays.
  Browser nobody;
  Answer a = Post(nobody, "/duv-ev/m/deletelivecircle", Json(M{{"Id", id.Hex()}, {"Key", KeyOf(kAppA)}}));
  EXPECT_EQ(a.status, 307);
  EXPECT_EQ(a.location, "/duv-ev/acluser/default");
  EXPECT_EQ(AppRows(kStages).size(), 1u);
}

}  // namespace
}  // namespace duvev_masters_test
