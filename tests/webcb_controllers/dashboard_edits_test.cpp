// The dashboard's small operations over HTTP on the web-cb fixture, read back from the embedded store:
// moving an initiative (its documents replaced as one unit, failures changing nothing), the driver-row
// save, the comment save, the comment log and the documents by id, with their rights and answer shapes.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "apps/shared/store_reads.h"
#include "apps/web-cb/models/access.h"
#include "apps/web-cb/models/initiative.h"
#include "apps/web-cb/models/scorecard.h"
#include "dalven/filter.h"
#include "failing_store/failing_store.h"
#include "toolkit/json.h"
#include "webcb_controllers/fixture.h"
#include "webcb_initiative/register_fixture.h"

namespace webcb_controllers_test {
namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;
using webcb::InitiativeModel;

std::string Route(const std::string& name) { return "/web-cb/dashboard/" + name; }
// Expected and actual answers both go through the same encoder, so nested maps and lists compare
// as a single text and a mismatch prints both sides whole.
std::string J(const Value& v) { return toolkit::Jsonify(v); }

// Each call makes a fresh id. A test that needs the same comment again, for instance to edit it,
// must copy the returned object, because a second call with equal arguments gives a different
// comment.
webcb::Comment NewComment(const std::string& user, const std::string& date, const std::string& text) {
  webcb::Comment c;
  c.Id = toolkit::ObjectId::New().Hex();
  c.Username = user;
  c.DateInput = date;
  c.Comment = text;
  return c;
}

// The accounts and rights are added once and last for the whole suite, while the three collections
// the tests write are emptied before each test. Expectations read the store directly through Docs,
// Snapshot or Records, so an answer that claims success is not taken at its word.
class DashboardEdits : public InitiativeRegisterTest {
 protected:
  static void SetUpTestSuite() {
    InitiativeRegisterTest::SetUpTestSuite();
    // The guard keeps accounts and rights from being added twice when the suite set-up runs again
    // in the same process, as it does under gtest's repeat option. The base set-up stands before
    // the guard and runs each time.
    static bool once = false;
    if (once) return;
    once = true;
    AddAccount("de-edit", {"CB_DE_EDIT"});    // updates initiatives and the scorecard
    AddAccount("de-read", {"CB_DE_READ"});    // reads initiatives
    AddAccount("de-owner", {"CB_DE_OWN"});    // owns initiatives
    AddAccount("de-none", {"CB_DE_NONE"});    // creates initiatives only
    // The granted flags sit at different levels on purpose of the checks: Global.Update lets moves
    // pass, Region.Update the driver-row save, and Country.Owned the owner's moves and comments.
    AddRights("CB_DE_EDIT", "INITIATIVE", [](webcb::AccessibilityModel& m) { m.Global.Update = true; });
    AddRights("CB_DE_EDIT", "SCORECARD", [](webcb::AccessibilityModel& m) { m.Region.Update = true; });
    AddRights("CB_DE_READ", "INITIATIVE", [](webcb::AccessibilityModel& m) { m.Country.Read = true; });
    AddRights("CB_DE_OWN", "INITIATIVE", [](webcb::AccessibilityModel& m) { m.Country.Owned = true; });
    AddRights("CB_DE_NONE", "INITIATIVE", [](webcb::AccessibilityModel& m) { m.Global.Create = true; });
    // This account may read the scorecard, so its refusal on the driver-row save turns on the
    // missing update right and not on having no scorecard right.
    AddRights("CB_DE_NONE", "SCORECARD", [](webcb::AccessibilityModel& m) { m.Global.Read = true; });
  }
  void SetUp() override {
    ServerTest::SetUp();
    // Several tests expect exact document counts, such as four log entries, so a collection that a
    // new test writes to must be added here or its leftovers reach the next test.
    for (const char* t : {"Initiative", "SummaryBusinessDriver", "LogComment"}) Clear(app(), t);
  }

  // Writes straight through the database context, past the routes and their rights. The returned
  // model carries the id that tests later post or compare with. LifeCycleId is fixed at LC1 so
  // that the LC2 set by Moved is a visible change.
  static InitiativeModel Store(const std::string& initiativeID, const std::string& name, const std::string& category,
                               std::vector<webcb::Comment> comments = {}, std::vector<std::string> managers = {}) {
    InitiativeModel r = webcb::NewInitiativeModel();
    r.InitiativeID = initiativeID;
    r.ProjectName = name;
    r.SCCategory = category;
    r.LifeCycleId = "LC1";
    r.CommentList = toolkit::NullableList<webcb::Comment>(comments);
    r.ProjectManager = toolkit::NullableList<std::string>(managers);
    EXPECT_FALSE(base_->Ctx->Save(r));
    return r;
  }
  static std::vector<M> Docs(const std::string& table) {
    auto [rows, err] = appshared::FetchAll(app()->NewQuery()->From(table));
    // An EXPECT, since gtest's ASSERT macros cannot stand in a function that returns a value. A
    // failed read is therefore recorded and the test goes on with whatever rows came back.
    EXPECT_FALSE(err) << err.Text();
    return rows;
  }
  // Every stored document of a collection as JSON texts, sorted: what a failed or refused call must leave.
  static std::vector<std::string> Snapshot(const std::string& table) {
    std::vector<std::string> out;
    for (const M& d : Docs(table)) out.push_back(toolkit::Jsonify(Value(d)));
    // Sorting makes two snapshots equal whatever order the reads return the documents in. The ids
    // are part of the texts, so a document replaced by an equal one under a new id still counts as
    // a change.
    std::sort(out.begin(), out.end());
    return out;
  }
  // Takes a value and encodes it, so the body is well-formed JSON. Cases that need a broken body
  // call Post with raw text instead.
  static Answer Call(Browser& b, const std::string& route, const Value& body) {
    return Post(b, Route(route), toolkit::Jsonify(body));
  }
  // An answer that is not a map counts as no error, so expecting true here also checks the
  // answer's shape.
  static bool IsError(const Answer& a) { return a.json.IsMap() && a.json.AsM().Get("IsError").Bool(); }
  // For an answer that is not a map the raw body comes back, so a failed comparison shows what the
  // server really sent.
  static std::string Message(const Answer& a) { return a.json.IsMap() ? a.json.AsM().GetString("Message") : a.body; }

  // Three documents of initiative 7 (one per category), one of initiative 8.
  void ThreeAndOne() {
    // The position in seven_ follows the category: seven_[0] is SC1, seven_[1] is SC2 and
    // seven_[2] is SC3. All three name Ola Owner as manager, while initiative 8 has none. gtest
    // builds a new fixture object for each test, so the vector starts empty.
    for (const char* c : {"SC1", "SC2", "SC3"}) seven_.push_back(Store("7", "Seven", c, {}, {"Ola Owner"}));
    eight_ = Store("8", "Eight", "SC1");
  }
  // The posted document: a stored one of 7 as the panel sends it after the move.
  Value Moved(const InitiativeModel& from) {
    // The copy keeps the stored id, category and managers; just the life cycle and the name
    // differ. Tests rely on this to tell which document was posted and to keep the ownership after
    // a move.
    InitiativeModel m = from;
    m.LifeCycleId = "LC2";
    m.ProjectName = "Seven, moved";
    return Value(m);
  }

  std::vector<InitiativeModel> seven_;
  InitiativeModel eight_;
};

// Three stored documents of initiative 7 become one. Posting the SC2 document makes the category
// check meaningful, since SC1 or SC3 in the result would mean that another document had survived.
TEST_F(DashboardEdits, MoveLeavesOneDocumentWithThePostedContentUnderANewId) {
  ThreeAndOne();
  // Initiative 8 is kept as full JSON text, id included, so the later comparison also notices a
  // rewrite that leaves the visible fields alone.
  const std::vector<std::string> eightBefore = [&] {
    std::vector<std::string> out;
    for (const M& d : Docs("Initiative"))
      if (d.GetString("InitiativeID") == "8") out.push_back(toolkit::Jsonify(Value(d)));
    return out;
  }();
  Browser b = Login("de-edit");
  Answer a = Call(b, "moveupdate", Moved(seven_[1]));
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(J(a.json), J(Value(M{{"Res", "OK"}}))) << a.body;

  auto after = Records("7");
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].ProjectName, "Seven, moved");
  EXPECT_EQ(after[0].LifeCycleId, "LC2");
  EXPECT_EQ(after[0].SCCategory, "SC2");
  // The posted body carries the id of seven_[1], so this also shows that a posted id is not reused
  // for the new document.
  for (const auto& old : seven_) EXPECT_NE(after[0].Id, old.Id);
  std::vector<std::string> eightAfter;
  for (const M& d : Docs("Initiative"))
    if (d.GetString("InitiativeID") == "8") eightAfter.push_back(toolkit::Jsonify(Value(d)));
  EXPECT_EQ(eightAfter, eightBefore) << "another initiative is untouched";

  // An initiative no document has: nothing is removed and the posted document is added.
  InitiativeModel fresh = webcb::NewInitiativeModel();
  fresh.InitiativeID = "99";
  fresh.ProjectName = "New on the panel";
  a = Call(b, "moveupdate", Value(fresh));
  EXPECT_EQ(J(a.json), J(Value(M{{"Res", "OK"}}))) << a.body;
  ASSERT_EQ(Records("99").size(), 1u);
  EXPECT_EQ(Records("99")[0].ProjectName, "New on the panel");
  // Counted again because the second move ran against a store that also holds 7 and 8: a removal
  // not limited to the posted initiative number would show here.
  EXPECT_EQ(Records("7").size(), 1u);
  EXPECT_EQ(Records("8").size(), 1u);
}

// The cases run in turn on one store and share one snapshot, so each must leave it intact for the
// next. The owner is refused because the session's full name is not set to Ola Owner here; the
// next test sets it and the same kind of post succeeds.
TEST_F(DashboardEdits, AFailedOrRefusedMoveChangesNothing) {
  ThreeAndOne();
  const auto before = Snapshot("Initiative");
  struct Case {
    const char* what;
    const char* login;
    std::string body;
    // A nullptr rule is empty and tests false, which sends the case down the branch that posts
    // without an injected failure.
    failing_store::OperationRule fail;
    std::string message;  // empty: any text
  } cases[] = {
      {"the save of the unit fails", "de-edit", toolkit::Jsonify(Moved(seven_[0])),
       failing_store::FailNth("SAVE", "Initiative", 1), ""},
      {"the removal of the unit fails", "de-edit", toolkit::Jsonify(Moved(seven_[0])),
       failing_store::FailEvery("DELETE", "Initiative"), ""},
      {"an undecodable body", "de-edit", "{\"InitiativeID\": ", nullptr, ""},
      {"a body without an initiative number", "de-edit", "{\"ProjectName\": \"x\"}", nullptr, ""},
      {"a reader", "de-read", toolkit::Jsonify(Moved(seven_[0])), nullptr, "Access denied"},
      {"an owner of none of the documents", "de-owner", toolkit::Jsonify(Moved(seven_[0])), nullptr, "Access denied"},
      {"an owner and an unknown initiative", "de-owner", "{\"InitiativeID\": \"404\"}", nullptr, "Access denied"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    Browser b = Login(c.login);
    Answer a;
    if (c.fail) {
      // The rule is held in this block around the post alone, so the login before it and the
      // snapshot after it run with a working store.
      failing_store::FailOperations fail(c.fail);
      a = Post(b, Route("moveupdate"), c.body);
    } else {
      a = Post(b, Route("moveupdate"), c.body);
    }
    // Failures and refusals come with status 200 and are told apart by IsError in the body.
    // Checking the status alone would take them for successes.
    EXPECT_EQ(a.status, 200) << a.body;
    EXPECT_TRUE(IsError(a)) << a.body;
    if (!c.message.empty()) {
      EXPECT_EQ(Message(a), c.message);
    }
    EXPECT_EQ(Snapshot("Initiative"), before);
  }
}

TEST_F(DashboardEdits, AnOwnerMovesTheInitiativeTheyManage) {
  ThreeAndOne();
  Browser b = Login("de-owner");
  // Ownership is decided by the session's full name against the document's ProjectManager list,
  // not by the login name, so it must be set before the call.
  SetSession(b, "fullname", "Ola Owner");
  Answer a = Call(b, "moveupdate", Moved(seven_[2]));
  EXPECT_EQ(J(a.json), J(Value(M{{"Res", "OK"}}))) << a.body;
  ASSERT_EQ(Records("7").size(), 1u);
  EXPECT_EQ(Records("7")[0].SCCategory, "SC3");
  // "Ola" alone is no whole owner name.
  SetSession(b, "fullname", "Ola");
  // The replacement stored by the first move still lists Ola Owner, because Moved copies the
  // managers. The refusal therefore comes from the shortened name and not from a lost manager.
  a = Call(b, "moveupdate", Moved(seven_[2]));
  EXPECT_EQ(Message(a), "Access denied");
}

// One document is followed through an edit, a removal and several refused posts, and each step
// builds on the store and the log left by the one before.
TEST_F(DashboardEdits, CommentSaveChangesOnlyTheUsersOwnCommentsAndLogsEachChange) {
  const auto theirs = NewComment("ann", "12/01/2024", "first");
  const auto mine = NewComment("de-edit", "13/01/2024", "mine");
  // Two documents share initiative number 5 but only this one is posted by id; the sibling shows
  // whether a comment save spreads to the rest of the initiative.
  InitiativeModel a = Store("5", "Five", "SC1", {theirs, mine});
  InitiativeModel sibling = Store("5", "Five", "SC2", {theirs});
  Browser b = Login("de-edit");
  // Gives each log entry as action, author and text, sorted, and checks that it belongs to
  // document a. It can be used only while no other initiative has log entries, which is why it is
  // not called after the save on initiative 6.
  auto logs = [&] {
    std::vector<std::string> out;
    for (const M& d : Docs("LogComment")) {
      EXPECT_TRUE(d.Get("idinitiative").AsObjectId() == a.Id) << J(Value(d));
      out.push_back(d.GetString("action") + " " + d.Get("comment").AsM().GetString("Username") + " " +
                    d.Get("comment").AsM().GetString("Comment"));
    }
    std::sort(out.begin(), out.end());
    return out;
  };

  // Another author's comment rewritten, the user's own edited, a new one with a forged author and date;
  // the other posted fields are not taken.
  webcb::Comment forgedTheirs = theirs, edited = mine;
  // Both copies keep the ids of the stored comments, so they are posted as edits of these, while
  // the added comment has an id the stored list does not know.
  forgedTheirs.Comment = "first, forged";
  edited.Comment = "mine, edited";
  const auto added = NewComment("ann", "01/01/2000", "third");
  M post{{"Id", a.Id.Hex()}, {"ProjectName", "Renamed"},
         {"CommentList", Value(toolkit::NullableList<webcb::Comment>(std::vector<webcb::Comment>{forgedTheirs, edited, added}))}};
  Answer ans = Call(b, "commentsave", Value(post));
  ASSERT_TRUE(ans.json.IsMap()) << ans.body;
  EXPECT_EQ(ans.json.AsM().GetString("Id"), a.Id.Hex()) << ans.body;
  EXPECT_EQ(ans.json.AsM().GetString("ProjectName"), "Five");
  for (const auto& r : Records("5")) {
    // Records gives both documents of initiative 5, so the posted one is picked by id and not by
    // its place in the result.
    if (!(r.Id == a.Id)) {
      ASSERT_EQ(r.CommentList.size(), 1u) << "the sibling keeps its comments";
      continue;
    }
    ASSERT_EQ(r.CommentList.size(), 3u);
    EXPECT_EQ(r.CommentList[0].Comment, "first") << "another author's comment stays as stored";
    EXPECT_EQ(r.CommentList[0].Username, "ann");
    EXPECT_EQ(r.CommentList[1].Comment, "mine, edited");
    EXPECT_EQ(r.CommentList[1].DateInput, "13/01/2024");
    EXPECT_EQ(r.CommentList[2].Comment, "third");
    EXPECT_EQ(r.CommentList[2].Username, "de-edit") << "the author is the session's";
    EXPECT_NE(r.CommentList[2].DateInput, "01/01/2000") << "the date is the clock's";
    // Nineteen characters, against the ten of a posted date such as 01/01/2000, so the stored
    // stamp is longer than a bare date.
    EXPECT_EQ(r.CommentList[2].DateInput.size(), 19u) << r.CommentList[2].DateInput;
    EXPECT_NE(r.CommentList[2].Id, added.Id);
    EXPECT_EQ(r.ProjectName, "Five");
  }
  // Three comments were posted but two are logged: the rewrite of ann's comment was dropped and
  // leaves no entry.
  EXPECT_EQ(logs(), (std::vector<std::string>{"Insert de-edit third", "Update de-edit mine, edited"}));

  // An empty list removes the user's own comments only, each logged.
  ans = Call(b, "commentsave", Value(M{{"Id", a.Id.Hex()}, {"CommentList", Value(List())}}));
  ASSERT_TRUE(ans.json.IsMap()) << ans.body;
  for (const auto& r : Records("5")) {
    ASSERT_EQ(r.CommentList.size(), 1u);
    EXPECT_EQ(r.CommentList[0].Comment, "first");
  }
  // The log only grows: the two earlier entries remain beside the two deletions, four in all, with
  // the deletions first because the list is sorted.
  EXPECT_EQ(logs(), (std::vector<std::string>{"Delete de-edit mine, edited", "Delete de-edit third",
                                              "Insert de-edit third", "Update de-edit mine, edited"}));

  // Read alone writes nothing; an owner writes on the initiatives they manage only; a body without its
  // list (or with one of another shape) changes nothing.
  const auto before = Snapshot("Initiative");
  // A missing list is not an empty one. An empty list deletes the user's comments, so a body
  // without the field must be reported as an error and not read as empty.
  Answer without = Call(b, "commentsave", Value(M{{"Id", a.Id.Hex()}}));
  EXPECT_TRUE(IsError(without)) << without.body;
  EXPECT_EQ(Message(without), "The field \"CommentList\" is missing");
  // A list of another shape cannot be decoded: the route's {}.
  for (const Value& list : {Value("all"), Value(List{Value(1)})})
    EXPECT_EQ(J(Call(b, "commentsave", Value(M{{"Id", a.Id.Hex()}, {"CommentList", list}})).json), J(Value(M())));
  const Value one = Value(List{Value(NewComment("x", "y", "z"))});
  Browser reader = Login("de-read");
  EXPECT_EQ(Message(Call(reader, "commentsave", Value(M{{"Id", a.Id.Hex()}, {"CommentList", one}}))), "Access denied");
  Browser owner = Login("de-owner");
  // The name is a real owner's, but document a was stored without managers, so the owned right
  // does not reach it.
  SetSession(owner, "fullname", "Ola Owner");
  EXPECT_EQ(Message(Call(owner, "commentsave", Value(M{{"Id", a.Id.Hex()}, {"CommentList", one}}))), "Access denied");
  EXPECT_EQ(Snapshot("Initiative"), before);
  // Still four entries, so the refused and undecodable posts were not logged either.
  EXPECT_EQ(logs().size(), 4u);
  // Stored only after the snapshot comparison, which would otherwise see this extra document as a
  // change.
  InitiativeModel managed = Store("6", "Six", "SC1", {}, {"Ola Owner"});
  ans = Call(owner, "commentsave", Value(M{{"Id", managed.Id.Hex()}, {"CommentList", one}}));
  ASSERT_TRUE(ans.json.IsMap()) << ans.body;
  ASSERT_EQ(Records("6").front().CommentList.size(), 1u) << ans.body;
  // The comment was posted with the author x; the session's user replaces it for an owner just as
  // for an updater.
  EXPECT_EQ(Records("6").front().CommentList[0].Username, "de-owner");
}

// Three answers are told apart: an empty map when the id is unknown, is no object id or the body
// cannot be decoded, the text "error" for an empty id, and a refusal when the right is missing.
TEST_F(DashboardEdits, CommentSaveThatFindsNothingWritesNothing) {
  Store("5", "Five", "SC1", {NewComment("ann", "12/01/2024", "first")});
  const auto before = Snapshot("Initiative");
  const Value list = Value(List{Value(NewComment("x", "y", "z"))});
  struct Case {
    const char* what;
    const char* login;
    std::string body;
    Value expected;  // null: a failure ResultInfo "Access denied"
  } cases[] = {
      {"an unknown id", "de-edit", toolkit::Jsonify(Value(M{{"Id", toolkit::ObjectId::New().Hex()}, {"CommentList", list}})), Value(M())},
      {"no object id", "de-edit", toolkit::Jsonify(Value(M{{"Id", "five"}, {"CommentList", list}})), Value(M())},
      {"an empty id", "de-edit", toolkit::Jsonify(Value(M{{"Id", ""}, {"CommentList", list}})), Value("error")},
      {"an undecodable body", "de-edit", "[1, 2", Value(M())},
      {"no comment right", "de-none", toolkit::Jsonify(Value(M{{"Id", Records("5")[0].Id.Hex()}, {"CommentList", list}})), Value()},
      {"read alone", "de-read", toolkit::Jsonify(Value(M{{"Id", Records("5")[0].Id.Hex()}, {"CommentList", list}})), Value()},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    Browser b = Login(c.login);
    Answer a = Post(b, Route("commentsave"), c.body);
    EXPECT_EQ(a.status, 200);
    // A default Value is nil and marks the refusal cases. It cannot be mixed up with Value(M()),
    // which is an empty map and an expected answer of its own.
    if (c.expected.IsNil()) {
      EXPECT_EQ(Message(a), "Access denied") << a.body;
    } else {
      EXPECT_EQ(J(a.json), J(c.expected)) << a.body;
    }
    EXPECT_EQ(Snapshot("Initiative"), before);
  }
}

TEST_F(DashboardEdits, DriverRowAddedUnderAFreshIdOrReplacedWhole) {
  Browser b = Login("de-edit");
  // Two ids are in play. The posted Idx is the row's own key and is stored as Id, while a posted
  // Id is the document's object id, stored as _id. This row has no Id, so it is a new document.
  M row{{"Idx", "BD1"}, {"Name", "Client growth"}, {"Seq", 3}, {"Parentid", "SC1"}, {"Type", "Key Enablers"},
        {"BusinessMetrics", Value(List{Value(M{{"Id", "BM1"}, {"Description", "Revenue"}})})}};
  Answer a = Call(b, "summarybusinessdriversave", Value(row));
  EXPECT_EQ(J(a.json), J(Value("success"))) << a.body;
  auto docs = Docs("SummaryBusinessDriver");
  ASSERT_EQ(docs.size(), 1u);
  EXPECT_EQ(docs[0].GetString("Id"), "BD1");
  EXPECT_EQ(docs[0].GetString("Name"), "Client growth");
  const toolkit::ObjectId id = docs[0].Get("_id").AsObjectId();
  // A missing id must not be stored as the zero id, or further rows posted without one would share
  // it and could not stand as separate documents.
  ASSERT_FALSE(id.IsZero()) << toolkit::Jsonify(Value(docs[0]));

  // A second row without an id is another row.
  EXPECT_EQ(J(Call(b, "summarybusinessdriversave", Value(M{{"Idx", "BD2"}, {"Name", "Costs"}})).json), J(Value("success")));
  EXPECT_EQ(Docs("SummaryBusinessDriver").size(), 2u);

  // The known id: the row replaced whole, an empty metric list stored without its key.
  a = Call(b, "summarybusinessdriversave", Value(M{{"Id", id.Hex()}, {"Idx", "BD1"}, {"Name", "Client growth, renamed"},
                                                   {"BusinessMetrics", Value(List())}}));
  EXPECT_EQ(J(a.json), J(Value("success"))) << a.body;
  docs = Docs("SummaryBusinessDriver");
  ASSERT_EQ(docs.size(), 2u);
  bool seen = false;
  for (const M& d : docs) {
    if (!(d.Get("_id").AsObjectId() == id)) continue;
    seen = true;
    EXPECT_EQ(d.GetString("Name"), "Client growth, renamed");
    EXPECT_EQ(d.GetString("Parentid"), "") << "nothing of the old row is kept";
    EXPECT_FALSE(d.Has("BusinessMetrics")) << toolkit::Jsonify(Value(d));
  }
  // Without this the checks in the loop would pass unrun if the row had been stored under another
  // id.
  EXPECT_TRUE(seen);

  // Failures answer {} and store nothing; a user without the scorecard's update right is refused.
  const auto before = Snapshot("SummaryBusinessDriver");
  {
    // The failing rule ends with this block, so the empty map from the broken body below has its
    // own cause.
    failing_store::FailOperations fail(failing_store::FailEvery("SAVE", "SummaryBusinessDriver"));
    EXPECT_EQ(J(Call(b, "summarybusinessdriversave", Value(M{{"Name", "lost"}})).json), J(Value(M())));
  }
  EXPECT_EQ(J(Post(b, Route("summarybusinessdriversave"), "{\"Name\": ").json), J(Value(M())));
  Browser none = Login("de-none");
  EXPECT_EQ(Message(Call(none, "summarybusinessdriversave", Value(M{{"Name", "refused"}}))), "Access denied");
  EXPECT_EQ(Snapshot("SummaryBusinessDriver"), before);
}

// Four entries are saved through one route and then searched through the other, so the search
// cases depend on what the save made of the posted authors.
TEST_F(DashboardEdits, CommentLogKeptAndReadByAuthorAndDate) {
  Browser b = Login("de-edit");
  const toolkit::ObjectId initiative = toolkit::ObjectId::New();
  const toolkit::ObjectId posted = toolkit::ObjectId::New();
  struct Entry {
    const char* user;
    const char* date;
    const char* action;
  } entries[] = {{"de-edit", "12/01/2024", "Insert"}, {"de-edit", "13/01/2024", "Insert"},
                 {"de-edit", "12/01/2024", "Update"}, {"bob", "12/01/2024", "Delete"}};  // bob: a forged author
  for (const auto& e : entries) {
    // All four posts carry the same Id. Were it used as the document id, the entries would collide
    // and four separate documents could not result.
    M body{{"Id", posted.Hex()}, {"IdInitiative", initiative.Hex()}, {"Action", e.action},
           {"Comment", Value(NewComment(e.user, e.date, std::string(e.action) + " by " + e.user))}};
    Answer a = Call(b, "logcommentsave", Value(body));
    EXPECT_EQ(J(a.json), J(Value(M{{"Res", "OK"}}))) << a.body;
  }
  auto docs = Docs("LogComment");
  ASSERT_EQ(docs.size(), 4u);
  std::set<std::string> ids;
  for (const M& d : docs) {
    ids.insert(toolkit::Jsonify(d.Get("_id")));
    EXPECT_FALSE(d.Get("_id").AsObjectId() == posted) << "a fresh id whatever was posted";
    EXPECT_TRUE(d.Get("idinitiative").AsObjectId() == initiative) << toolkit::Jsonify(Value(d));
    ASSERT_TRUE(d.Get("comment").IsMap());
  }
  EXPECT_EQ(ids.size(), 4u);

  // For de-edit on 12/01/2024 three of the four entries match: Insert, Update and the Delete that
  // was posted as bob's but stored under the session's user. The entry of 13/01/2024 is left out,
  // and a search for bob finds nothing.
  struct Case {
    const char* user;
    const char* date;
    std::vector<std::string> actions;
  } cases[] = {
      {"de-edit", "12/01/2024", {"Delete", "Insert", "Update"}},
      {"bob", "12/01/2024", {}},  // the author is the session's
      {"DE-EDIT", "12/01/2024", {}},  // exact comparison
      {"de-edit", "14/01/2024", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.user) + " " + c.date);
    Answer a = Call(b, "logcommentget", Value(M{{"Username", c.user}, {"DateInput", c.date}}));
    ASSERT_TRUE(a.json.IsMap()) << a.body;
    EXPECT_EQ(a.json.AsM().GetString("Res"), "OK");
    ASSERT_TRUE(a.json.AsM().Get("Data").IsList()) << a.body;
    std::vector<std::string> actions;
    for (const Value& v : a.json.AsM().Get("Data").Items()) {
      actions.push_back(v.AsM().GetString("Action"));
      EXPECT_EQ(v.AsM().Get("Comment").AsM().GetString("Username"), c.user);
    }
    // The order of the returned entries is not part of the check, so both sides are compared in
    // alphabetical order.
    std::sort(actions.begin(), actions.end());
    EXPECT_EQ(actions, c.actions);
  }

  // A failed save is reported; an undecodable body answers {}; a failed read answers its error.
  {
    // The rule names INSERT because a log entry is added by an insert, unlike the driver row,
    // whose failure is set on SAVE.
    failing_store::FailOperations fail(failing_store::FailEvery("INSERT", "LogComment"));
    Answer a = Call(b, "logcommentsave", Value(M{{"Action", "Insert"}}));
    EXPECT_TRUE(IsError(a)) << a.body;
  }
  {
    failing_store::FailOperations fail(failing_store::FailEvery("READ", "LogComment"));
    Answer a = Call(b, "logcommentget", Value(M{{"Username", "ann"}, {"DateInput", "12/01/2024"}}));
    EXPECT_TRUE(IsError(a)) << a.body;
    // A search that finds nothing still answers with a list, so the absence of one keeps a failed
    // read from looking like an empty result.
    EXPECT_FALSE(a.json.AsM().Get("Data").IsList()) << a.body;
  }
  EXPECT_EQ(J(Post(b, Route("logcommentsave"), "{\"IdInitiative\": \"not an id\"}").json), J(Value(M())));
  EXPECT_EQ(J(Post(b, Route("logcommentget"), "[").json), J(Value(M())));
  EXPECT_EQ(Docs("LogComment").size(), 4u);
  // The right to create initiatives opens neither log route, and the right to read them does not
  // allow saving an entry.
  Browser none = Login("de-none");
  EXPECT_EQ(Message(Call(none, "logcommentsave", Value(M{{"Action", "Insert"}}))), "Access denied");
  Browser reader = Login("de-read");
  EXPECT_EQ(Message(Call(reader, "logcommentsave", Value(M{{"Action", "Insert"}}))), "Access denied");
  EXPECT_EQ(Message(Call(none, "logcommentget", Value(M{{"Username", "ann"}, {"DateInput", "12/01/2024"}}))), "Access denied");
  EXPECT_EQ(Docs("LogComment").size(), 4u);
}

TEST_F(DashboardEdits, DocumentsByTheirIds) {
  InitiativeModel a = Store("3", "Three", "SC1");
  InitiativeModel b2 = Store("3", "Three", "SC2");
  Store("4", "Four", "SC1");
  // None of the documents stored here has a manager, yet the cases below expect them back: holding
  // the owned right is enough for this read, without owning the documents.
  Browser b = Login("de-owner");
  struct Case {
    const char* what;
    List ids;
    std::set<std::string> expected;
  } cases[] = {
      {"none", {}, {}},
      {"two of three known", {Value(a.Id.Hex()), Value(toolkit::ObjectId::New().Hex()), Value(b2.Id.Hex())},
       {a.Id.Hex(), b2.Id.Hex()}},
      {"one twice", {Value(a.Id.Hex()), Value(a.Id.Hex())}, {a.Id.Hex()}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Answer ans = Call(b, "scorecardinitiativedetail", Value(c.ids));
    ASSERT_TRUE(ans.json.IsMap()) << ans.body;
    const M m = ans.json.AsM();
    EXPECT_FALSE(m.Get("IsError").Bool()) << ans.body;
    EXPECT_EQ(m.GetString("Message"), "Data");
    ASSERT_TRUE(m.Get("Data").IsList()) << ans.body;
    std::set<std::string> got;
    for (const Value& v : m.Get("Data").Items()) got.insert(v.AsM().GetString("Id"));
    EXPECT_EQ(got, c.expected);
    // The set above would hide a document returned twice, so the length of the raw list is checked
    // as well.
    EXPECT_EQ(m.Get("Data").Items().size(), c.expected.size());
  }
  // A text that is no object id is named, before any read.
  {
    // With reads failing, a message that names "3" shows that the ids are checked before the store
    // is asked. The second call, with a valid id alone, shows that the failure does strike once a
    // read is made.
    failing_store::FailOperations fail(failing_store::FailEvery("READ", "Initiative"));
    Answer ans = Call(b, "scorecardinitiativedetail", Value(List{Value(a.Id.Hex()), Value("3")}));
    EXPECT_TRUE(IsError(ans)) << ans.body;
    EXPECT_NE(Message(ans).find("\"3\""), std::string::npos) << ans.body;
    ans = Call(b, "scorecardinitiativedetail", Value(List{Value(a.Id.Hex())}));
    EXPECT_TRUE(IsError(ans)) << ans.body;
    EXPECT_FALSE(ans.json.AsM().Get("Data").IsList()) << ans.body;
  }
  // The route expects a list of ids; a map is well-formed JSON but cannot be decoded as one, so
  // the answer is the empty map.
  EXPECT_EQ(J(Post(b, Route("scorecardinitiativedetail"), "{\"a\": 1}").json), J(Value(M())));
  Browser none = Login("de-none");
  EXPECT_EQ(Message(Call(none, "scorecardinitiativedetail", Value(List{Value(a.Id.Hex())}))), "Access denied");
}

// The documents of initiative 7 are stored first so that a move let through by mistake would have
// something to replace and would show in the snapshot.
TEST_F(DashboardEdits, WithoutASessionNothingIsDoneAndTheLoginIsTheWay) {
  ThreeAndOne();
  const auto before = Snapshot("Initiative");
  Browser nobody;
  for (const char* route : {"moveupdate", "summarybusinessdriversave", "commentsave", "logcommentsave", "logcommentget",
                            "scorecardinitiativedetail", "saveaspdf"}) {
    SCOPED_TRACE(route);
    // Each route gets the same initiative as its body although most expect another shape. The
    // redirect must come all the same, so the session is checked before the body matters.
    Answer a = Post(nobody, Route(route), toolkit::Jsonify(Moved(seven_[0])));
    // A missing session is answered with a redirect, unlike a missing right, which gives status
    // 200 and an error in the body.
    EXPECT_EQ(a.status, 307) << a.body;
    EXPECT_NE(a.location.find("/acluser/default"), std::string::npos) << a.location;
  }
  EXPECT_EQ(Snapshot("Initiative"), before);
  EXPECT_TRUE(Docs("SummaryBusinessDriver").empty());
  EXPECT_TRUE(Docs("LogComment").empty());
}

}  // namespace
}  // namespace webcb_controllers_test
