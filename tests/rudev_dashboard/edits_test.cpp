// The dashboard's writes over HTTP against the embedded store: moves (the posted record alone under a new
// id; an injected store failure leaves every record), comments and their audit rows, the comment log,
// the driver summary rows, and the rights gate of each route.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "failing_store/failing_store.h"
#include "rudev_dashboard/dashboard_seed.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"

namespace rudev_dashboard_test {
namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

// "dwriter" holds Update (and Read) on the initiatives, the scorecard tab and the execution tracker;
// "dglobal" (of the shared seed) only Read on the initiatives.
class DashboardWrites : public DashboardTest {
 protected:
  static void SetUpTestSuite() {
    // The shared accounts come first; "dglobal" and "dnone" are used here beside "dwriter". The
    // flag below is separate from the one in the base class, so each guards its own inserts.
    DashboardTest::SetUpTestSuite();
    static bool once = false;
    if (once) return;
    once = true;
    const M both{{"read", true}, {"update", true}};
    AddAccountWithRights("dwriter", "RB_DWRITER", {{"RBINITIATIVE", both}, {"RBSCORECARDTAB", both}, {"RBEXECUTIONTRACKER", both}});
  }
  void SetUp() override {
    DashboardTest::SetUp();
    // These tables are cleared in addition to those of the base class. The audit rows in "acl_log"
    // are not cleared, so the tests compare their number before and after.
    for (const char* t : {"LogComment", "Trackers", "MasterSegment"}) Clear(t);
  }
  // Each call logs in anew and so has a fresh session. The body is sent as given, which lets a
  // test post broken JSON; the overload below turns a map into JSON first.
  static Answer Call(const std::string& login, const std::string& route, const std::string& body) {
    Browser b = Login(login);
    return Trimmed(Post(b, "/rud-ev/dashboard/" + route, body));
  }
  static Answer Call(const std::string& login, const std::string& route, const M& body) {
    return Call(login, route, toolkit::Jsonify(Value(body)));
  }
  static std::string Failure(const Answer& a) {
    // An answer that reports no failure gives a text starting with "no failure". Tests that expect
    // a refusal without fixing its wording check that the result does not start that way:
    // rfind(..., 0) gives 0 exactly when it does.
    if (!a.json.IsMap() || !a.json.AsM().Get("IsError").Bool()) return "no failure: " + a.body;
    return a.json.AsM().GetString("Message");
  }
  // The audit rows of the dashboard's action.
  static std::vector<M> Audits(const std::string& action) {
    std::vector<M> out;
    for (const M& r : AclRows("acl_log"))
      if (r.GetString("module") == "Dashboard" && r.GetString("do") == action) out.push_back(r);
    return out;
  }
  static std::vector<M> Where(const std::string& table, const std::string& key, const std::string& value) {
    std::vector<M> out;
    for (const M& r : Rows(table))
      if (r.GetString(key) == value) out.push_back(r);
    return out;
  }
  // "KeptKey" is a key the move tests do not post when they build the body by hand. Whether it
  // survives tells a record replaced whole from one updated in part.
  static M InitiativeDoc(const toolkit::ObjectId& id, const std::string& number, const std::string& lifeCycle) {
    return M{{"_id", Value(id)}, {"InitiativeID", number}, {"ProgramName", "Moved " + number},
             {"LifeCycleId", lifeCycle}, {"ClarityId", "CL-" + number}, {"KeptKey", "kept"}};
  }
};

TEST_F(DashboardWrites, AMoveLeavesThePostedRecordAloneUnderANewId) {
  const auto first = toolkit::ObjectId::New(), second = toolkit::ObjectId::New(), other = toolkit::ObjectId::New();
  Insert("Initiative", InitiativeDoc(first, "I-M", "LC1"));
  // Two records share one initiative number, so the move has to remove both and leave a single new
  // one. The third record has another number and must stay.
  Insert("Initiative", InitiativeDoc(second, "I-M", "LC1"));
  Insert("Initiative", InitiativeDoc(other, "I-OTHER", "LC1"));
  Insert("LogComment", M{{"_id", Value(toolkit::ObjectId::New())}, {"idinitiative", Value(first)},
                         {"comment", Value(M{{"Username", "ann"}, {"DateInput", "d"}})}, {"action", "Insert"}});
  // Counted before the call, because audit rows of earlier tests may still be in the log.
  const size_t audits = Audits("Move Initiative").size();
  Answer a = Call("dwriter", "moveupdate",
                  M{{"Id", first.Hex()}, {"InitiativeID", "I-M"}, {"ProgramName", "Moved I-M"}, {"LifeCycleId", "LC2"},
                    {"ClarityId", "CL-I-M"}});
  ASSERT_EQ(a.status, 200);
  EXPECT_EQ(a.body, R"({"Res":"OK"})");
  const auto rows = Where("Initiative", "InitiativeID", "I-M");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].GetString("LifeCycleId"), "LC2");
  const std::string moved = rows[0].Get("_id").AsObjectId().Hex();
  // The new id is neither of the two old ones, so the record was added afresh and not saved over
  // one of them.
  EXPECT_NE(moved, first.Hex());
  EXPECT_NE(moved, second.Hex());
  // The record is the posted one whole: a stored key the page did not post is gone.
  EXPECT_FALSE(rows[0].Has("KeptKey"));
  EXPECT_EQ(Where("Initiative", "InitiativeID", "I-OTHER").size(), 1u);
  // The comment log keeps the old id.
  const auto log = Rows("LogComment");
  ASSERT_EQ(log.size(), 1u);
  // The comment log row still points to the id from before the move, which no longer names a
  // record in "Initiative".
  EXPECT_EQ(log[0].Get("idinitiative").AsObjectId().Hex(), first.Hex());
  const auto audit = Audits("Move Initiative");
  // One audit row for the whole move, although two records were replaced.
  ASSERT_EQ(audit.size(), audits + 1);
  EXPECT_EQ(audit.back().GetString("whatchanged"), "Initiative ID");
  EXPECT_EQ(audit.back().GetString("oldvalue"), "");
  EXPECT_EQ(audit.back().GetString("newvalue"), "I-M");
}

TEST_F(DashboardWrites, AFailedMoveAnswersAFailureAndLeavesEveryRecord) {
  // The cases break the move at its two store steps, writing the new record and removing the old
  // ones. Both must end in the same state as before the call.
  struct Case {
    const char* what;
    failing_store::OperationRule rule;
  } cases[] = {
      {"the save fails", failing_store::FailEvery("SAVE", "Initiative")},
      {"the removal fails", failing_store::FailEvery("DELETE", "Initiative")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // SetUp runs once for the whole test, so the second case has to clear the records of the first
    // by itself.
    Clear("Initiative");
    const auto first = toolkit::ObjectId::New(), second = toolkit::ObjectId::New();
    Insert("Initiative", InitiativeDoc(first, "I-F", "LC1"));
    Insert("Initiative", InitiativeDoc(second, "I-F", "LC1"));
    const size_t audits = Audits("Move Initiative").size();
    Browser b = Login("dwriter");
    Answer a;
    {
      // The rule holds for this block alone; the login comes before it and the reads that check
      // the result come after it.
      failing_store::FailOperations failing(c.rule);
      a = Post(b, "/rud-ev/dashboard/moveupdate",
               toolkit::Jsonify(Value(M{{"Id", first.Hex()}, {"InitiativeID", "I-F"}, {"LifeCycleId", "LC9"}})));
    }
    EXPECT_EQ(Failure(a), "injected failure");
    const auto rows = Where("Initiative", "InitiativeID", "I-F");
    // Exactly two rows: when the removal fails, the new record must not remain as a third one
    // beside the old ones.
    ASSERT_EQ(rows.size(), 2u);
    std::set<std::string> ids;
    for (const M& r : rows) {
      ids.insert(r.Get("_id").AsObjectId().Hex());
      EXPECT_EQ(r.GetString("LifeCycleId"), "LC1");
      EXPECT_EQ(r.GetString("KeptKey"), "kept");
    }
    // Comparing sets leaves the order of the rows open but still demands the two original ids, so
    // a copy under a new id would be noticed.
    EXPECT_EQ(ids, (std::set<std::string>{first.Hex(), second.Hex()}));
    // A failed move leaves no audit row, so the log does not claim a change that did not happen.
    EXPECT_EQ(Audits("Move Initiative").size(), audits);
  }
}

TEST_F(DashboardWrites, CommentSaveWritesTheListAndOneAuditRowPerComment) {
  const auto id = toolkit::ObjectId::New();
  Insert("Initiative", InitiativeDoc(id, "I-C", "LC1"));
  const size_t audits = Audits("Save Comment").size();
  List three;
  // The date text ends in the first letter of the comment, giving "2026-06-15 10:0f", "10:0s" and
  // "10:0t". These are no real times, but they are three different texts, which keeps the comments
  // apart.
  for (const char* text : {"first", "second", "third"})
    three.push_back(Value(M{{"Username", "ann"}, {"DateInput", std::string("2026-06-15 10:0") + text[0]}, {"Comment", text}}));
  Answer a = Call("dwriter", "commentsave", M{{"Id", id.Hex()}, {"CommentList", Value(three)}});
  ASSERT_TRUE(a.json.IsMap()) << a.body;
  EXPECT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
  EXPECT_EQ(a.json.AsM().GetString("Message"), "");
  const M saved = a.json.AsM().Get("Data").AsM();
  EXPECT_EQ(saved.GetString("Id"), id.Hex());
  EXPECT_EQ(saved.Get("CommentList").Len(), 3u);
  const auto rows = Where("Initiative", "InitiativeID", "I-C");
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_EQ(rows[0].Get("CommentList").Len(), 3u);
  // The stored list keeps the posted order, so the second item is still "second".
  EXPECT_EQ(rows[0].Get("CommentList").Items()[1].AsM().GetString("Comment"), "second");
  // New comments are the session user's, whatever author they name.
  for (const Value& c : rows[0].Get("CommentList").Items()) {
    // The comments were posted under the name "ann", yet the stored author is the account that was
    // logged in.
    EXPECT_EQ(c.AsM().GetString("Username"), "dwriter");
    EXPECT_EQ(c.AsM().GetString("updated_by"), "dwriter");
  }
  // Only the comments were written: a stored key of no field stays.
  EXPECT_EQ(rows[0].GetString("KeptKey"), "kept");
  auto audit = Audits("Save Comment");
  ASSERT_EQ(audit.size(), audits + 3);
  // The new rows start at index "audits", the count taken before the call, and follow the order of
  // the comments.
  EXPECT_EQ(audit[audits].GetString("newvalue"), "first");
  EXPECT_EQ(audit[audits + 2].GetString("newvalue"), "third");
  EXPECT_EQ(audit[audits].GetString("whatchanged"), "Comment");

  // A stored comment keeps its author: the list of the stored three and another's changed text.
  Insert("Initiative", M{{"_id", Value(toolkit::ObjectId::New())}, {"InitiativeID", "I-C2"},
                         {"CommentList", Value(List{Value(M{{"Username", "ann"}, {"DateInput", "d0"}, {"Comment", "by ann"}})})}});
  const std::string second = Where("Initiative", "InitiativeID", "I-C2")[0].Get("_id").AsObjectId().Hex();
  // The first comment carries the author and date text of the stored one and counts as that
  // comment with a changed text. The second has the date "d1", which is not stored, so it is new
  // and gets the session user as its author.
  a = Call("dwriter", "commentsave",
           M{{"Id", second}, {"CommentList", Value(List{Value(M{{"Username", "ann"}, {"DateInput", "d0"}, {"Comment", "by ann, edited"}}),
                                                        Value(M{{"Username", "ann"}, {"DateInput", "d1"}, {"Comment", "not by ann"}})})}});
  ASSERT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
  const auto two = Where("Initiative", "InitiativeID", "I-C2")[0].Get("CommentList").Items();
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].AsM().GetString("Username"), "ann");
  EXPECT_EQ(two[0].AsM().GetString("Comment"), "by ann, edited");
  EXPECT_EQ(two[1].AsM().GetString("Username"), "dwriter");
  // Three rows from the first save and two from this one: a changed text is audited just like a
  // new comment.
  EXPECT_EQ(Audits("Save Comment").size(), audits + 5);
  audit = Audits("Save Comment");
  EXPECT_EQ(audit.back().GetString("newvalue"), "not by ann");

  // An empty list clears the comments and writes no audit row.
  a = Call("dwriter", "commentsave", M{{"Id", id.Hex()}, {"CommentList", Value(List{})}});
  EXPECT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
  EXPECT_EQ(Where("Initiative", "InitiativeID", "I-C")[0].Get("CommentList").Len(), 0u);
  EXPECT_EQ(Audits("Save Comment").size(), audits + 5);

  // No id, an id of no initiative, a body without the list, a reader: nothing written.
  EXPECT_EQ(Call("dwriter", "commentsave", M{{"Id", ""}, {"CommentList", Value(three)}}).body, "\"error\"");
  EXPECT_NE(Failure(Call("dwriter", "commentsave", M{{"Id", toolkit::ObjectId::New().Hex()}, {"CommentList", Value(three)}}))
                .rfind("no failure", 0),
            0u);
  EXPECT_NE(Failure(Call("dwriter", "commentsave", M{{"Id", id.Hex()}})).rfind("no failure", 0), 0u);
  // This JSON breaks off after the key, so it covers a body that cannot be parsed at all, unlike
  // the one above that merely lacks the list.
  EXPECT_NE(Failure(Call("dwriter", "commentsave", "{\"Id\": ")).rfind("no failure", 0), 0u);
  EXPECT_EQ(Failure(Call("dglobal", "commentsave", M{{"Id", id.Hex()}, {"CommentList", Value(three)}})), "Access denied");
  // The list was emptied earlier in this test. Any of the refused calls that had stored its three
  // comments would show here.
  EXPECT_EQ(Where("Initiative", "InitiativeID", "I-C")[0].Get("CommentList").Len(), 0u);
  EXPECT_EQ(Audits("Save Comment").size(), audits + 5);
}

TEST_F(DashboardWrites, ACommentListIsCheckedWholeBeforeAnyCommentIsStoredOrAudited) {
  const auto id = toolkit::ObjectId::New();
  Insert("Initiative", InitiativeDoc(id, "I-CL", "LC1"));
  const size_t audits = Audits("Save Comment").size();
  // A valid comment that comes first in the faulty lists. A save that stored or audited items one
  // by one would leave it behind before reaching the bad item.
  const Value good(M{{"Username", "ann"}, {"DateInput", "d0"}, {"Comment", "kept"}});
  // List(1001, good), in round brackets, repeats the item 1001 times, one more than the limit of
  // 1000. The messages count from 1, so the item at index 1 is "Item 2". A missing field and a
  // field of the wrong type have different messages.
  const std::pair<List, std::string> cases[] = {
      {List(1001, good), "The list \"CommentList\" holds more than 1000 items"},
      {List{good, Value(M{{"Username", "ann"}, {"DateInput", "d1"}})}, "Item 2 of \"CommentList\": the field \"Comment\" is missing"},
      {List{good, Value(M{{"Comment", Value(M{{"text", "x"}})}})}, "Item 2 of \"CommentList\": the field \"Comment\" must be a text"},
      {List{good, Value(M{{"Comment", "c"}, {"DateInput", int64_t{20260615}}})},
       "Item 2 of \"CommentList\": the field \"DateInput\" must be a text"},
  };
  for (const auto& [comments, message] : cases)
    EXPECT_EQ(Failure(Call("dwriter", "commentsave", M{{"Id", id.Hex()}, {"CommentList", Value(comments)}})), message);
  // One check after the loop is enough: a comment stored by any of the four calls would make the
  // list longer than 0.
  EXPECT_EQ(Where("Initiative", "InitiativeID", "I-CL")[0].Get("CommentList").Len(), 0u);
  EXPECT_EQ(Audits("Save Comment").size(), audits);
}

TEST_F(DashboardWrites, TheCommentLogAddsRowsAndFindsThemByAuthorAndDateText) {
  const auto initiative = toolkit::ObjectId::New();
  const std::string posted = toolkit::ObjectId::New().Hex();
  const M entry{{"Id", posted}, {"IdInitiative", initiative.Hex()}, {"Action", "Insert"},
                {"Comment", Value(M{{"Username", "ann"}, {"DateInput", "2026-06-15 10:00:00"}, {"Comment", "one"}})}};
  // The same entry is posted twice with the same "Id". The log does not treat the second as a
  // repeat: both calls add a row, each under an id of its own.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(Call("dwriter", "logcommentsave", entry).body, R"({"Res":"OK"})");
  const M other{{"IdInitiative", initiative.Hex()}, {"Action", "Update"},
                {"Comment", Value(M{{"Username", "bob"}, {"DateInput", "2026-06-15 10:00:00"}, {"Comment", "two"}})}};
  EXPECT_EQ(Call("dwriter", "logcommentsave", other).body, R"({"Res":"OK"})");
  const auto rows = Rows("LogComment");
  // Two rows for "ann" and one for "bob".
  ASSERT_EQ(rows.size(), 3u);
  std::set<std::string> ids;
  for (const M& r : rows) ids.insert(r.Get("_id").AsObjectId().Hex());
  EXPECT_EQ(ids.size(), 3u);
  EXPECT_FALSE(ids.count(posted)) << "a posted id is never used";
  EXPECT_EQ(rows[0].Get("idinitiative").AsObjectId().Hex(), initiative.Hex());

  // Reading the log works with the Read right of "dglobal", while saving with the same account is
  // refused further down.
  Answer got = Call("dglobal", "logcommentget", M{{"Username", "ann"}, {"DateInput", "2026-06-15 10:00:00"}});
  ASSERT_TRUE(got.json.IsMap()) << got.body;
  EXPECT_EQ(got.json.AsM().GetString("Res"), "OK");
  const auto data = got.json.AsM().Get("Data").Items();
  // The row of "bob" has the same date text but is not returned: author and date must both match.
  ASSERT_EQ(data.size(), 2u);
  EXPECT_EQ(data[0].AsM().Get("Comment").AsM().GetString("Comment"), "one");
  EXPECT_EQ(data[0].AsM().GetString("IdInitiative"), initiative.Hex());
  // Another layout of the same date finds nothing.
  got = Call("dglobal", "logcommentget", M{{"Username", "ann"}, {"DateInput", "15/06/2026 10:00:00"}});
  // The date is compared as text, so the same moment written with slashes matches nothing. That is
  // not a failure; the answer is "OK" with an empty list.
  EXPECT_EQ(got.body, R"({"Data":[],"Res":"OK"})");
  // An unreadable body gets an empty object here, whereas commentsave reports a failure for one.
  EXPECT_EQ(Call("dglobal", "logcommentget", "not json").body, "{}");

  // A reader, a body that cannot be read, a failing store: no row more.
  EXPECT_EQ(Failure(Call("dglobal", "logcommentsave", entry)), "Access denied");
  EXPECT_EQ(Call("dwriter", "logcommentsave", "not json").body, "{}");
  Browser b = Login("dwriter");
  {
    // An INSERT is what has to fail here, since each log entry is a new row; the save of a driver
    // summary below is broken through "SAVE" instead.
    failing_store::FailOperations failing(failing_store::FailEvery("INSERT", "LogComment"));
    EXPECT_EQ(Failure(Post(b, "/rud-ev/dashboard/logcommentsave", toolkit::Jsonify(Value(entry)))), "injected failure");
  }
  // Still the three rows from the start, so none of the refused or failed calls added one.
  EXPECT_EQ(Rows("LogComment").size(), 3u);
}

TEST_F(DashboardWrites, TheDriverSummaryRowIsAddedReplacedAndItsFailureNamed) {
  // Without an "Id" the save adds a row under a new id, which is read back below for the replacing
  // call.
  Answer a = Call("dwriter", "summarybusinessdriversave", M{{"Name", "Deposits"}, {"Type", "Pillar"}, {"Idx", "D1"}});
  EXPECT_EQ(a.body, "\"success\"");
  auto rows = Rows("SummaryBusinessDriver");
  ASSERT_EQ(rows.size(), 1u);
  const std::string id = rows[0].Get("_id").AsObjectId().Hex();
  EXPECT_EQ(rows[0].GetString("Type"), "Pillar");
  // With the id of a stored row the save replaces it. "Type" and "Idx" are not posted this time,
  // so the stored type "Pillar" is lost.
  a = Call("dwriter", "summarybusinessdriversave", M{{"Id", id}, {"Name", "Deposits and loans"}});
  EXPECT_EQ(a.body, "\"success\"");
  rows = Rows("SummaryBusinessDriver");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].GetString("Name"), "Deposits and loans");
  EXPECT_EQ(rows[0].GetString("Type"), "") << "the row is replaced whole";

  Browser b = Login("dwriter");
  {
    failing_store::FailOperations failing(failing_store::FailEvery("SAVE", "SummaryBusinessDriver"));
    EXPECT_EQ(Failure(Post(b, "/rud-ev/dashboard/summarybusinessdriversave",
                           toolkit::Jsonify(Value(M{{"Id", id}, {"Name", "Lost"}})))),
              "injected failure");
  }
  // The list is not closed, so the body cannot be parsed; the answer is an empty object.
  EXPECT_EQ(Call("dwriter", "summarybusinessdriversave", "[1, 2").body, "{}");
  // The scorecard tab's Update is the driver summary's right.
  EXPECT_EQ(Failure(Call("dglobal", "summarybusinessdriversave", M{{"Id", id}, {"Name", "Lost"}})), "Access denied");
  rows = Rows("SummaryBusinessDriver");
  ASSERT_EQ(rows.size(), 1u);
  // The name from the second save is still there: the failing store, the unreadable body and the
  // refused account all left the row as it was.
  EXPECT_EQ(rows[0].GetString("Name"), "Deposits and loans");
}

TEST_F(DashboardWrites, AReaderMovesNothing) {
  const auto first = toolkit::ObjectId::New();
  Insert("Initiative", InitiativeDoc(first, "I-R", "LC1"));
  EXPECT_EQ(Failure(Call("dglobal", "moveupdate", M{{"Id", first.Hex()}, {"InitiativeID", "I-R"}, {"LifeCycleId", "LC2"}})),
            "Access denied");
  // A body without the number is refused before anything is written.
  EXPECT_NE(Failure(Call("dwriter", "moveupdate", M{{"LifeCycleId", "LC2"}})).rfind("no failure", 0), 0u);
  // The number is posted as the JSON number 7 instead of a text, which is refused like a missing
  // one.
  EXPECT_NE(Failure(Call("dwriter", "moveupdate", "{\"InitiativeID\": 7}")).rfind("no failure", 0), 0u);
  const auto rows = Where("Initiative", "InitiativeID", "I-R");
  ASSERT_EQ(rows.size(), 1u);
  // A move gives the record a new id, so the unchanged id shows that no move took place, not even
  // one that kept the other fields.
  EXPECT_EQ(rows[0].Get("_id").AsObjectId().Hex(), first.Hex());
  EXPECT_EQ(rows[0].GetString("LifeCycleId"), "LC1");
}

TEST_F(DashboardWrites, ThePageReadsTheRecordsOfAnInitiativeWholeAndMovesThemWithoutLoss) {
  const auto id = toolkit::ObjectId::New();
  M doc = InitiativeDoc(id, "I-W", "LC1");
  // A list of records and a list of texts are added to the plain fields, because nested values are
  // what a read and a save could most easily drop.
  doc.Set("CommentList", Value(List{Value(M{{"Username", "ann"}, {"DateInput", "d1"}, {"Comment", "kept comment"}})}));
  doc.Set("ProjectIds", Texts({"P1", "P2"}));
  Insert("Initiative", doc);
  Insert("Initiative", InitiativeDoc(toolkit::ObjectId::New(), "I-OTHER", "LC1"));
  Answer a = Call("dglobal", "initiativerecords", M{{"InitiativeID", "I-W"}});
  ASSERT_TRUE(a.json.IsMap()) << a.body;
  ASSERT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
  const auto records = a.json.AsM().Get("Data").Items();
  ASSERT_EQ(records.size(), 1u);
  // The record comes back under the page's key names, with "Id" where the store has "_id". It is
  // posted again in this form, with one field changed.
  M record = records[0].AsM();
  EXPECT_EQ(record.GetString("Id"), id.Hex());
  EXPECT_EQ(record.Get("CommentList").Len(), 1u);
  // The record as read, moved to another life cycle: every field of it is stored again.
  record.Set("LifeCycleId", Value("LC2"));
  EXPECT_EQ(Call("dwriter", "moveupdate", toolkit::Jsonify(Value(record))).body, R"({"Res":"OK"})");
  const auto rows = Where("Initiative", "InitiativeID", "I-W");
  // One record again after the move, so the one that was read has been replaced and not
  // duplicated.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].GetString("LifeCycleId"), "LC2");
  EXPECT_EQ(rows[0].GetString("ProgramName"), "Moved I-W");
  EXPECT_EQ(toolkit::Jsonify(rows[0].Get("ProjectIds")), R"(["P1","P2"])");
  ASSERT_EQ(rows[0].Get("CommentList").Len(), 1u);
  // A move stores what is posted and nothing else. The comment survives because the page had read
  // it and sent it back, so a field left out of the read would be lost here.
  EXPECT_EQ(rows[0].Get("CommentList").Items()[0].AsM().GetString("Comment"), "kept comment");
  // Without a right on the initiatives, or without the number: nothing.
  EXPECT_EQ(Failure(Call("dnone", "initiativerecords", M{{"InitiativeID", "I-W"}})), "Access denied");
  EXPECT_NE(Failure(Call("dglobal", "initiativerecords", M())).rfind("no failure", 0), 0u);
}

}  // namespace
}  // namespace rudev_dashboard_test
