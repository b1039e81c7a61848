// web-cb's sponsor master over HTTP: create and rename with their stamps, the soft delete, the list by
// deletion flag, one sponsor, the rights gate, the audit rows read back from "acl_log", failed writes,
// ids that are not object ids, and the page.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "apps/shared/write_behind_queue.h"
#include "apps/shared/store_reads.h"
#include "apps/web-cb/models/access.h"
#include "apps/web-cb/models/initiative.h"
#include "failing_store/failing_store.h"
#include "toolkit/json.h"
#include "webcb_scorecard/scorecard_support.h"

namespace webcb_scorecard_test {
namespace {

using toolkit::M;
using toolkit::Value;

// Drives the sponsor routes as an admin and as a reader, then reads the sponsor table and the
// audit log straight from the store to see what each call left behind. Call posts a body; Ok and
// Failed check the two kinds of answer; Stored gives typed rows and StoredText the whole table as
// text for before-and-after comparison. The sponsor table is emptied before each test but the
// audit log is not, so tests compare audits with a count taken earlier.
constexpr const char* kTable = "PXQSponsor";

class SponsorMaster : public ScorecardServer {
 protected:
  static void SetUpTestSuite() {
    ScorecardServer::SetUpTestSuite();
    static bool once = false;
    if (once) return;
    once = true;
    AddAccount("spen", {"CB_SPONSOR_ADMIN"});
    AddAccount("sara", {"CB_SPONSOR_READER"});
    // Both roles may read, but only the admin role may create, update and delete. The refusals
    // below rest on this one difference.
    for (const auto& [role, write] : {std::pair<const char*, bool>{"CB_SPONSOR_ADMIN", true}, {"CB_SPONSOR_READER", false}}) {
      webcb::AccessibilityModel row;
      row.ID = toolkit::ObjectId::New();
      row.RoleID = role;
      row.AccessID = "PXQSPONSOR";
      row.AllowStatus = true;
      row.Global.Read = true;
      row.Global.Create = row.Global.Update = row.Global.Delete = write;
      // Save returns an error that is true on failure; without these rows the later tests would
      // fail for lack of rights.
      ASSERT_FALSE(base_->AclCtx->Save(row));
    }
  }
  void SetUp() override {
    ScorecardServer::SetUp();
    Clear(kTable);
  }

  // Gives back a reference, so that the calls share one session and a case table can hold the
  // browser's address.
  static Browser& Spen() {
    static Browser b = Login("spen");
    return b;
  }
  static Answer Call(Browser& b, const std::string& route, const M& body) {
    return Post(b, "/web-cb/pxqsponsor/" + route, toolkit::Jsonify(Value(body)));
  }
  // Returns the Data part for further checks. An answer that is not a map gives nil, so callers
  // test IsMap before they read fields.
  static Value Ok(const Answer& a, const std::string& what) {
    EXPECT_EQ(a.status, 200) << what << ": " << a.body;
    EXPECT_TRUE(a.json.IsMap()) << what << ": " << a.body;
    if (!a.json.IsMap()) return Value();
    EXPECT_FALSE(a.json.AsM().Get("IsError").Bool()) << what << ": " << a.body;
    return a.json.AsM().Get("Data");
  }
  // The message has to contain the text, not equal it. An empty text is found in any message, so
  // passing "" checks the error flag alone.
  static void Failed(const Answer& a, const std::string& text, const std::string& what) {
    ASSERT_TRUE(a.json.IsMap()) << what << ": " << a.body;
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << what << ": " << a.body;
    EXPECT_NE(a.json.AsM().GetString("Message").find(text), std::string::npos) << what << ": " << a.body;
  }
  static std::vector<webcb::PXQSponsorModel> Stored() {
    std::vector<webcb::PXQSponsorModel> rows;
    // Ordered by creation, so the third sponsor created is read at index 2 both before and after
    // its rename.
    EXPECT_FALSE(appshared::ReadAll(Store()->NewQuery()->From(kTable)->Order({"created_date"}), &rows));
    return rows;
  }
  static std::string StoredText() {
    // Sorted by "_id" so that an unchanged table gives the same text each time. Reading maps
    // instead of the model also catches changes in fields the model does not know.
    auto [rows, err] = appshared::ReadAll(Store(), kTable, {}, {"_id"});
    EXPECT_FALSE(err);
    toolkit::List list;
    for (const M& r : rows) list.push_back(Value(r));
    return toolkit::Jsonify(Value(list));
  }
  // The sponsor module's audit texts in "acl_log", in the order written.
  static std::vector<std::string> Audits() {
    std::vector<std::string> out;
    // The queued rows must be in the log before it is read, or an expected entry could be missing
    // from the end.
    appshared::PageViewQueue().Flush();  // page views' rows are written behind
    auto [rows, err] = appshared::ReadAll(acl_, "acl_log", {}, {"dateaccess"});
    EXPECT_FALSE(err);
    for (const M& r : rows)
      if (r.GetString("module") == "PXQ Sponsor") out.push_back(r.GetString("userid") + ":" + r.GetString("do"));
    return out;
  }
  static std::vector<std::string> Names(const Value& list) {
    std::vector<std::string> out;
    // Anything but a list gives no names, so a comparison with an empty result holds for null as
    // well as for an empty list.
    if (list.IsList())
      for (const Value& v : list.Items()) out.push_back(v.AsM().GetString("Name"));
    return out;
  }
  // A save answers no id, so the new sponsor is looked up by name. With two of the same name the
  // first in Stored's order is returned, so tests should use a name once.
  static std::string Create(const std::string& name) {
    Ok(Call(Spen(), "save", M{{"SponsorId", ""}, {"Name", name}}), "create " + name);
    for (const auto& s : Stored())
      if (s.Name == name) return s.Id.Hex();
    ADD_FAILURE() << "no sponsor " << name;
    return "";
  }
};

TEST_F(SponsorMaster, CreateTwiceRenameDeleteAndTheListsByFlag) {
  // Audit rows of earlier tests are still in the log; the entries after this count are the ones
  // written here.
  const size_t audits = Audits().size();
  const toolkit::Time start = toolkit::Time::Now();
  EXPECT_TRUE(Ok(Call(Spen(), "save", M{{"SponsorId", ""}, {"Name", "Zed Bank"}}), "create").IsNil());
  Ok(Call(Spen(), "save", M{{"SponsorId", ""}, {"Name", "Zed Bank"}}), "create again");
  Ok(Call(Spen(), "save", M{{"SponsorId", ""}, {"Name", "Alpha"}}), "create alpha");
  std::vector<webcb::PXQSponsorModel> rows = Stored();
  ASSERT_EQ(rows.size(), 3u);
  // Names need not be unique: saving "Zed Bank" twice with an empty id makes two sponsors, each
  // with its own id.
  EXPECT_NE(rows[0].Id, rows[1].Id);
  for (const auto& s : rows) {
    EXPECT_EQ(s.Created_By, "spen");
    // The store keeps milliseconds, so a stored time can lie a little before the start taken in
    // nanoseconds. The check allows one second.
    EXPECT_GE(s.Created_Date.UnixNano(), start.UnixNano() - 1000000000);
    EXPECT_EQ(s.Updated_By, "");
    EXPECT_TRUE(s.Updated_Date.IsZero());
    EXPECT_FALSE(s.IsDeleted);
  }
  // By name in byte order; a missing flag means the active ones.
  EXPECT_EQ(Names(Ok(Call(Spen(), "getdata", M{}), "list")), (std::vector<std::string>{"Alpha", "Zed Bank", "Zed Bank"}));

  const std::string alpha = rows[2].Id.Hex();
  // A delete only sets a flag: the record stays, is answered with IsDeleted true, and from then on
  // shows up under the other flag value. Note that this route spells the key "SponsorID", while
  // save uses "SponsorId".
  Value deleted = Ok(Call(Spen(), "delete", M{{"SponsorID", alpha}}), "delete");
  ASSERT_TRUE(deleted.IsMap());
  EXPECT_TRUE(deleted.AsM().Get("IsDeleted").Bool());
  EXPECT_EQ(deleted.AsM().GetString("Id"), alpha);
  EXPECT_EQ(Names(Ok(Call(Spen(), "getdata", M{{"IsDeleted", true}}), "deleted")), (std::vector<std::string>{"Alpha"}));
  EXPECT_EQ(Names(Ok(Call(Spen(), "getdata", M{{"IsDeleted", false}}), "active")),
            (std::vector<std::string>{"Zed Bank", "Zed Bank"}));

  // A rename of a deleted sponsor leaves it deleted and stamps it.
  Ok(Call(Spen(), "save", M{{"SponsorId", alpha}, {"Name", "Alpha Two"}}), "rename");
  rows = Stored();
  EXPECT_EQ(rows[2].Name, "Alpha Two");
  EXPECT_TRUE(rows[2].IsDeleted);
  EXPECT_EQ(rows[2].Updated_By, "spen");
  EXPECT_FALSE(rows[2].Updated_Date.IsZero());
  EXPECT_EQ(rows[2].Created_By, "spen");

  // Deleting it again stores it unchanged and answers it.
  const std::string before = StoredText();
  Value again = Ok(Call(Spen(), "delete", M{{"SponsorID", alpha}}), "delete again");
  ASSERT_TRUE(again.IsMap());
  EXPECT_EQ(again.AsM().GetString("Name"), "Alpha Two");
  EXPECT_EQ(StoredText(), before);

  const std::vector<std::string> all = Audits();
  // Stops the test if the log has shrunk, because the iterator arithmetic below would then run
  // past the end.
  ASSERT_GE(all.size(), audits);
  const std::vector<std::string> written(all.begin() + static_cast<long>(audits), all.end());
  // Six successful writes give six rows in order, and the second delete is logged although it
  // changed nothing in the record.
  EXPECT_EQ(written, (std::vector<std::string>{"spen:Create New PXQ Sponsor", "spen:Create New PXQ Sponsor",
                                               "spen:Create New PXQ Sponsor", "spen:Delete PXQ Sponsor",
                                               "spen:Update PXQ Sponsor", "spen:Delete PXQ Sponsor"}));
}

TEST_F(SponsorMaster, ARenameWithoutAUserNameKeepsTheEditorAndStampsTheTime) {
  const std::string id = Create("Bravo");
  // Gives Updated_By the value "spen", so that the rename without a user name has an editor to
  // keep.
  Ok(Call(Spen(), "save", M{{"SponsorId", id}, {"Name", "Bravo 2"}}), "first rename");
  const toolkit::Time first = Stored().front().Updated_Date;
  // A separate login, because blanking the name in the shared session of Spen() would spoil later
  // audits and stamps.
  Browser anonymous = Login("spen");
  SetSession(anonymous, "username", "");
  const size_t audits = Audits().size();
  // The store keeps milliseconds: wait until the clock has moved past the first stamp.
  while (toolkit::Time::Now().UnixNano() / 1000000 <= first.UnixNano() / 1000000) {
  }
  // The rename goes through, so the right to write does not depend on the session's user name.
  Ok(Call(anonymous, "save", M{{"SponsorId", id}, {"Name", "Bravo 3"}}), "rename without user name");
  const webcb::PXQSponsorModel s = Stored().front();
  EXPECT_EQ(s.Name, "Bravo 3");
  EXPECT_EQ(s.Updated_By, "spen");
  // The time moves on although the editor does not, so the two stamps are written independently of
  // each other.
  EXPECT_GT(s.Updated_Date.UnixNano(), first.UnixNano());
  EXPECT_EQ(Audits().size(), audits);  // no user name, no audit row
}

TEST_F(SponsorMaster, RefusalsAndFailedWritesLeaveNoRecordAndNoAudit) {
  // The sponsor that the rename and delete cases aim at; it must look the same after each of them.
  const std::string id = Create("Charlie");
  const std::string before = StoredText();
  const size_t audits = Audits().size();
  static Browser sara = Login("sara");
  static Browser eve = Login("eve");
  struct Case {
    const char* what;
    Browser* who;
    const char* route;
    M body;
    std::string message;
    // A null rule means the case runs against a working store and has to be refused before any
    // write.
    failing_store::OperationRule rule;
  };
  // The cases cover missing rights, a store that fails on saving, and ids that cannot be parsed. A
  // delete without an id is treated like a malformed one, since an empty text is not 24 digits
  // either.
  const std::vector<Case> cases = {
      {"create by a reader", &sara, "save", M{{"SponsorId", ""}, {"Name", "X"}}, "Access denied", nullptr},
      {"rename by a reader", &sara, "save", M{{"SponsorId", id}, {"Name", "X"}}, "Access denied", nullptr},
      {"delete by a reader", &sara, "delete", M{{"SponsorID", id}}, "Access denied", nullptr},
      {"create without a web-cb role", &eve, "save", M{{"SponsorId", ""}, {"Name", "X"}}, "Access denied", nullptr},
      {"failed create", &Spen(), "save", M{{"SponsorId", ""}, {"Name", "X"}}, "injected failure",
       failing_store::FailEvery("SAVE", kTable)},
      {"failed rename", &Spen(), "save", M{{"SponsorId", id}, {"Name", "X"}}, "injected failure",
       failing_store::FailNth("SAVE", kTable, 1)},
      {"failed delete", &Spen(), "delete", M{{"SponsorID", id}}, "injected failure", failing_store::FailNth("SAVE", kTable, 1)},
      {"rename id not an object id", &Spen(), "save", M{{"SponsorId", "12ab"}, {"Name", "X"}},
       "SponsorId is not 24 hexadecimal digits", nullptr},
      {"delete id not an object id", &Spen(), "delete", M{{"SponsorID", "zz"}}, "SponsorID is not 24 hexadecimal digits",
       nullptr},
      {"delete without an id", &Spen(), "delete", M{}, "SponsorID is not 24 hexadecimal digits", nullptr},
  };
  for (const Case& c : cases) {
    // Held by pointer so that a rule is installed just for the cases that have one.
    std::unique_ptr<failing_store::FailOperations> fail;
    if (c.rule) fail = std::make_unique<failing_store::FailOperations>(c.rule);
    Failed(Call(*c.who, c.route, c.body), c.message, c.what);
    // Ends the rule before the store and the log are compared, so it cannot affect the checks or
    // the next case.
    fail.reset();
    EXPECT_EQ(StoredText(), before) << c.what;
    // The audit row belongs to a successful write; a refused or failed one must not leave a trace
    // that says otherwise.
    EXPECT_EQ(Audits().size(), audits) << c.what;
  }
  // An id no sponsor has: null, nothing stored, no audit.
  const std::string unknown = toolkit::ObjectId::New().Hex();
  for (const auto& [route, body] : {std::pair<const char*, M>{"save", M{{"SponsorId", unknown}, {"Name", "X"}}},
                                    {"delete", M{{"SponsorID", unknown}}}}) {
    // The id is well formed but unknown. The whole body is then a bare null, without the IsError
    // envelope, so neither Ok nor Failed fits here.
    Answer a = Call(Spen(), route, body);
    EXPECT_TRUE(a.json.IsNil()) << route << ": " << a.body;
    EXPECT_EQ(StoredText(), before) << route;
    EXPECT_EQ(Audits().size(), audits) << route;
  }
  Answer undecodable = Post(Spen(), "/web-cb/pxqsponsor/save", "{\"Name\": 5");
  // No text is given because the decoder's wording is not fixed; being an error is enough.
  Failed(undecodable, "", "undecodable save");
  EXPECT_EQ(Audits().size(), audits);
}

TEST_F(SponsorMaster, OneSponsorThePrototypeAndThePage) {
  const std::string id = Create("Delta");
  // One sponsor comes back as a list with a single entry, which is why Names can read it.
  Value one = Ok(Call(Spen(), "get", M{{"SponsorId", id}}), "get");
  EXPECT_EQ(Names(one), (std::vector<std::string>{"Delta"}));
  EXPECT_EQ(Names(Ok(Call(Spen(), "get", M{{"SponsorId", toolkit::ObjectId::New().Hex()}}), "get unknown")),
            std::vector<std::string>{});
  // Without an id the answer is an empty list, unlike delete, which reports a missing id as an
  // error. An id that is present but malformed is an error here too.
  EXPECT_EQ(Names(Ok(Call(Spen(), "get", M{}), "get without id")), std::vector<std::string>{});
  Failed(Call(Spen(), "get", M{{"SponsorId", "Delta"}}), "SponsorId is not 24 hexadecimal digits", "get bad id");

  Value proto = Ok(Call(Spen(), "getprototype", M{}), "prototype");
  ASSERT_TRUE(proto.IsMap());
  toolkit::ObjectId pid;
  // The prototype already carries a well-formed object id, though its name is empty.
  EXPECT_TRUE(toolkit::ObjectId::FromHex(proto.AsM().GetString("Id"), &pid)) << toolkit::Jsonify(proto);
  EXPECT_EQ(proto.AsM().GetString("Name"), "");
  // Delta is still the one stored sponsor, so asking for the prototype has saved nothing.
  EXPECT_EQ(Stored().size(), 1u);

  // Counted after the create and the reads above, so the single new row can come only from opening
  // the page.
  const size_t audits = Audits().size();
  Answer page = Get(Spen(), "/web-cb/pxqsponsor/default");
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("data-page-title=\"Sponsors\""), std::string::npos);
  EXPECT_NE(page.body.find("id=\"sponsor-form\""), std::string::npos) << "the form of pxqsponsor/form.html";
  const std::vector<std::string> after = Audits();
  ASSERT_EQ(after.size(), audits + 1);
  // The audits are sorted by access time, so the page view is the last one.
  EXPECT_EQ(after.back(), "spen:Open PXQ Sponsor Master Page");
}

}  // namespace
}  // namespace webcb_scorecard_test
