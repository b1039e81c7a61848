// The notification routes over HTTP, with a scripted notification service on loopback.
#include <gtest/gtest.h>

#include <memory>

#include "apps/duv-ev/controllers/notifications/notification_controller.h"
#include "duvev_controllers/fixture.h"
#include "httpget/loopback_service.h"
#include "menu_support.h"
#include "toolkit/convert.h"
#include "toolkit/object_id.h"
#include "wefta/app.h"

namespace duvev_menu_test {
namespace {

using duvev::controllers::NotificationController;
using httpget_test::LoopbackService;
using httpget_test::Reply;
using httpget_test::SeenRequest;
using toolkit::M;
using toolkit::Value;

const std::string kNoteApp = "6e6f74650000000000000001";
// Ends in "ID=" so that a test can append the encoded id and compare the complete request target.
const std::string kPath = "/dashboard/updatenotificationstatus?ID=";
// Both are 24 hex digits, the textual form of an object id, and are used as stored keys as well as
// in request bodies.
const std::string kOdileNote = "6e6f74650000000000000a01";
const std::string kOtherObjectNote = "6e6f74650000000000000a02";

// Fetches the controller instance registered with the application, so a host set on it applies to
// the requests the tests send. The cast gives null if the name belongs to another type, which
// SetUp checks.
std::shared_ptr<NotificationController> Controller() {
  auto app = wefta::Apps().at("duv-ev");
  return std::dynamic_pointer_cast<NotificationController>(app->Controllers().at("notificationcontroller"));
}

// The notifications are stored once per process and shared by the tests, while each test gets its
// own scripted service, so recorded requests do not carry over between tests.
class NotificationTest : public MenuSuite {
 protected:
  static void SetUpTestSuite() {
    MenuSuite::SetUpTestSuite();
    static bool seeded = false;
    if (seeded) return;
    seeded = true;
    AddAccount("nina", {"SS_APP_" + kNoteApp + "_USER"});
    AddAccount("otto", {"SS_APP_" + kNoteApp + "_USER"});
    // The send date equals the number in the id, so "nina-25" is the newest and the expected order
    // can be computed from the position.
    for (int i = 1; i <= 25; ++i) Note("nina-" + std::to_string(i), "nina", i, "report/" + std::to_string(i));
    // Both of otto's notes are newer than all of nina's, so a list that ignored the receiver would
    // show them at its top.
    Note("otto-1", "otto", 100, "otto-report||Otto");
    Note("otto-2", "otto", 101, "");
    Note("nina special", "nina", 0, "x");  // an id that needs escaping, oldest of nina's
    AddAccount("sam", {"SS_APP_" + kNoteApp + "_USER"});
    // Four forms of the report field, dated 3 down to 0 so that they are listed in this order:
    // address with name, address alone, more than two parts, and empty.
    Note("split-1", "sam", 3, "https://reports.example/r/1||Monthly report");
    Note("split-2", "sam", 2, "https://reports.example/r/2");
    Note("split-3", "sam", 1, "a||b||c");
    Note("split-4", "sam", 0, "", "kept name");
    // Notifications the writing application stored under object ids.
    AddAccount("odile", {"SS_APP_" + kNoteApp + "_USER"});
    // These two are stored under real object ids, unlike the text ids of the other notes, and one
    // of them belongs to somebody else.
    toolkit::ObjectId mine, theirs;
    ASSERT_TRUE(toolkit::ObjectId::FromHex(kOdileNote, &mine));
    ASSERT_TRUE(toolkit::ObjectId::FromHex(kOtherObjectNote, &theirs));
    InsertAcl("GPDNotification", M{{"_id", Value(mine)}, {"ReceiverPSID", "odile"}, {"SendingDate_DB", 5},
                                   {"DashboardReport_ID", "r||n"}});
    InsertAcl("GPDNotification", M{{"_id", Value(theirs)}, {"ReceiverPSID", "olga"}, {"SendingDate_DB", 6},
                                   {"DashboardReport_ID", "r||n"}});
  }
  static void Note(const std::string& id, const std::string& receiver, int64_t sent, const std::string& report,
                   const std::string& name = "stored name") {
    InsertAcl("GPDNotification", M{{"_id", id},
                                   {"SenderPSID", "sender"},
                                   {"ReceiverPSID", receiver},
                                   {"SendingDate_DB", sent},
                                   {"DashboardReport_ID", report},
                                   {"URL", ""},
                                   {"Name", name},
                                   {"IsRead_DB", 0},
                                   {"Message", "message " + id},
                                   {"NotificationType", "report"},
                                   {"Event", "shared"}});
  }

  // The script answers 200 to everything unless a test replaces it. The controller is shared by
  // the whole process, so its host has to be pointed at the new service for each test.
  void SetUp() override {
    service_ = std::make_unique<LoopbackService>([](const SeenRequest&) { return Reply::With(200); });
    ASSERT_TRUE(Controller());
    Controller()->SetNotificationHost(service_->Base());
  }
  // The controller outlives the service, so the host is cleared first and does not keep pointing
  // at an address where nothing listens.
  void TearDown() override {
    Controller()->SetNotificationHost("");
    service_.reset();
  }

  // Takes the entries from the answer's "Data" field, since the routes wrap their result together
  // with an error mark and a message.
  static std::vector<M> Notes(const Answer& a) {
    std::vector<M> out;
    for (const auto& n : a.json.AsM().Get("Data").Items()) out.push_back(n.AsM());
    return out;
  }
  // Targets keep the order in which the service recorded them, so the tests can check the sequence
  // as well as the number of calls.
  std::vector<std::string> Targets() const {
    std::vector<std::string> out;
    for (const auto& r : service_->Requests()) out.push_back(r.target);
    return out;
  }

  std::unique_ptr<LoopbackService> service_;
};

TEST_F(NotificationTest, TheNewestTwentyOrAllOfTheUsersOwn) {
  Browser b = Login("nina");
  Answer first = Post(b, "/duv-ev/notification/getdata", R"({"IsViewAll":false})");
  ASSERT_EQ(first.status, 200) << first.body;
  EXPECT_FALSE(first.json.AsM().Get("IsError").Bool()) << first.body;
  std::vector<M> page = Notes(first);
  ASSERT_EQ(page.size(), 20u);
  for (size_t i = 0; i < page.size(); ++i) {
    // Position 0 holds "nina-25" and position 19 "nina-6", the last of the twenty newest.
    EXPECT_EQ(page[i].GetString("Id"), "nina-" + std::to_string(25 - i));
    EXPECT_EQ(page[i].GetString("ReceiverPSID"), "nina");
  }

  // The field name is written in lower case here and still takes effect; otherwise the answer
  // would stop at twenty.
  Answer all = Post(b, "/duv-ev/notification/getdata", R"({"isviewall":true})");
  std::vector<M> every = Notes(all);
  // The 25 numbered notes and the one with a blank in its id, which has date 0 and therefore comes
  // last.
  ASSERT_EQ(every.size(), 26u);
  EXPECT_EQ(every.front().GetString("Id"), "nina-25");
  EXPECT_EQ(every.back().GetString("Id"), "nina special");
  for (const auto& n : every) EXPECT_EQ(n.GetString("ReceiverPSID"), "nina");

  Browser otto = Login("otto");
  std::vector<M> his = Notes(Post(otto, "/duv-ev/notification/getdata", R"({"IsViewAll":true})"));
  ASSERT_EQ(his.size(), 2u);
  // Date 101 comes before 100, so the order is newest first for this user too.
  EXPECT_EQ(his[0].GetString("Id"), "otto-2");
  EXPECT_EQ(his[1].GetString("Id"), "otto-1");
}

TEST_F(NotificationTest, AddressAndNameComeFromTheReportField) {
  Browser b = Login("sam");
  std::vector<M> notes = Notes(Post(b, "/duv-ev/notification/getdata", R"({"IsViewAll":true})"));
  ASSERT_EQ(notes.size(), 4u);
  EXPECT_EQ(notes[0].GetString("URL"), "https://reports.example/r/1");
  EXPECT_EQ(notes[0].GetString("Name"), "Monthly report");
  EXPECT_EQ(notes[1].GetString("URL"), "https://reports.example/r/2");
  // Without "||" the whole field is the address and the stored name stays.
  EXPECT_EQ(notes[1].GetString("Name"), "stored name");
  // "a||b||c" gives address "a" and name "b"; the third part is not used.
  EXPECT_EQ(notes[2].GetString("URL"), "a");
  EXPECT_EQ(notes[2].GetString("Name"), "b");
  // An empty report field gives an empty address and also leaves the stored name in place.
  EXPECT_EQ(notes[3].GetString("URL"), "");
  EXPECT_EQ(notes[3].GetString("Name"), "kept name");
  EXPECT_EQ(notes[0].GetString("Message"), "message split-1");
}

TEST_F(NotificationTest, GetAnswersAnEmptyObjectForAnyBodyThatDecodes) {
  Browser b = Login("nina");
  // The bodies are a known field, an unknown one and none, and the answer has to be the same empty
  // object for all of them.
  for (const std::string& body : {std::string(R"({"IsViewAll":true})"), std::string(R"({"other":[1,2]})"),
                                  std::string("{}")}) {
    Answer a = Post(b, "/duv-ev/notification/get", body);
    ASSERT_EQ(a.status, 200) << body;
    EXPECT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
    const Value* data = a.json.AsM().Find("Data");
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->IsMap()) << a.body;
    EXPECT_EQ(data->AsM().Len(), 0u);
  }
}

TEST_F(NotificationTest, BodiesThatDoNotDecodeAreRefusedInEveryRoute) {
  Browser b = Login("nina");
  for (const char* route : {"get", "getdata", "markasread", "markasallread"}) {
    // The second body is valid JSON with wrong types for both fields, text for "IsViewAll" and a
    // number for "ID", so one body serves routes that read different fields.
    for (const std::string& body : {std::string("not json"), std::string(R"({"IsViewAll":"x","ID":5})")}) {
      Answer a = Post(b, std::string("/duv-ev/notification/") + route, body);
      // A refusal still has HTTP status 200; the failure shows only in "IsError" and "Message",
      // which is why the tests look at the body.
      ASSERT_EQ(a.status, 200) << route;
      EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << route << " " << a.body;
      EXPECT_NE(a.json.AsM().GetString("Message").find("Payload Decode Error"), std::string::npos) << a.body;
    }
  }
  EXPECT_TRUE(service_->Requests().empty());
}

TEST_F(NotificationTest, WithoutASessionTheGuardRedirects) {
  // A new browser holds no session cookie. The id sent belongs to an existing note, so the
  // redirect cannot be put down to an unknown id.
  Browser stranger;
  for (const char* route : {"get", "getdata", "markasread", "markasallread"}) {
    Answer a = Post(stranger, std::string("/duv-ev/notification/") + route, R"({"ID":"nina-1"})");
    EXPECT_EQ(a.status, 307) << route;
    EXPECT_EQ(a.location, "/duv-ev/acluser/default");
  }
  // The redirect has to come before the route's own work, so nothing may have reached the service.
  EXPECT_TRUE(service_->Requests().empty());
}

TEST_F(NotificationTest, MarkAsReadSendsTheEncodedIdAndPrintsTheAddress) {
  Browser b = Login("nina");
  duvev_controllers_test::Capture out(1);
  // The id travels as plain text in the JSON body, and its blank has to become "+" in the query of
  // the outgoing address.
  Answer a = Post(b, "/duv-ev/notification/markasread", R"({"ID":"nina special"})");
  std::string printed = out.Stop();
  ASSERT_EQ(a.status, 200);
  EXPECT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
  EXPECT_EQ(a.json.AsM().GetString("Data"), "success");
  EXPECT_EQ(Targets(), std::vector<std::string>{kPath + "nina+special"});
  // Compares the printed line exactly, including the two blanks after the colon and the line end.
  EXPECT_NE(printed.find("Accessing :  " + service_->Base() + kPath + "nina+special\n"), std::string::npos) << printed;
}

TEST_F(NotificationTest, MarkAsReadFailsWhenTheServiceDoesNotConfirm) {
  Browser b = Login("nina");
  struct Case {
    Reply reply;
    std::string text;
  };
  // A server error, a missing page and a connection closed without an answer: the first two are
  // recognised by their status in the message, the last by its own text.
  for (const Case& c : {Case{Reply::With(500, "down"), "500"}, Case{Reply::With(404, ""), "404"},
                        Case{Reply::Closed(), "Server returned nothing"}}) {
    service_->SetScript([&](const SeenRequest&) { return c.reply; });
    // Clearing first makes the check below count this pass alone, and it expects exactly one
    // request, so a failed call is not repeated.
    service_->ClearRequests();
    Answer a = Post(b, "/duv-ev/notification/markasread", R"({"ID":"nina-3"})");
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << a.body;
    EXPECT_NE(a.json.AsM().GetString("Message").find(c.text), std::string::npos) << a.body;
    EXPECT_EQ(Targets(), std::vector<std::string>{kPath + "nina-3"});
  }
  // no service address at all
  Controller()->SetNotificationHost("");
  // Drops the request recorded by the last pass of the loop, so that the final check covers only
  // the call made without a host.
  service_->ClearRequests();
  Answer a = Post(b, "/duv-ev/notification/markasread", R"({"ID":"nina-3"})");
  EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << a.body;
  EXPECT_FALSE(a.json.AsM().GetString("Message").empty());
  EXPECT_TRUE(service_->Requests().empty());
}

TEST_F(NotificationTest, AnotherUsersNotificationIsNeverSent) {
  Browser b = Login("nina");
  // Another user's note and an id that does not exist get the same message, so the answer does not
  // reveal which ids are in use.
  for (std::string id : {"otto-1", "no-such-note"}) {
    Answer a = Post(b, "/duv-ev/notification/markasread", R"({"ID":")" + id + R"("})");
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << a.body;
    EXPECT_NE(a.json.AsM().GetString("Message").find("not addressed to the signed-in user"), std::string::npos);
  }
  // The foreign id stands between two of the user's own. It is left out and named in the message,
  // yet the ids before and after it are still sent.
  Answer all = Post(b, "/duv-ev/notification/markasallread", R"({"ID":["nina-1","otto-2","nina-2"]})");
  EXPECT_TRUE(all.json.AsM().Get("IsError").Bool()) << all.body;
  EXPECT_NE(all.json.AsM().GetString("Message").find("otto-2"), std::string::npos) << all.body;
  EXPECT_EQ(Targets(), (std::vector<std::string>{kPath + "nina-1", kPath + "nina-2"}));
  // More ids than the page ever lists: refused whole before anything is read or sent.
  service_->ClearRequests();
  std::string many = R"({"ID":["nina-1")";
  // One id from the start of the text and a thousand more make 1001, one above the limit. They are
  // all the user's own, so only their number can be the reason for the refusal.
  for (int i = 0; i < 1000; ++i) many += R"(,"nina-2")";
  Answer tooMany = Post(b, "/duv-ev/notification/markasallread", many + "]}");
  EXPECT_TRUE(tooMany.json.AsM().Get("IsError").Bool()) << tooMany.body.substr(0, 300);
  EXPECT_EQ(tooMany.json.AsM().GetString("Message"), "The list \"ID\" holds more than 1000 items");
  EXPECT_TRUE(Targets().empty());
}

TEST_F(NotificationTest, ANotificationStoredUnderAnObjectIdIsListedAndMarkedByItsHex) {
  Browser b = Login("odile");
  std::vector<M> notes = Notes(Post(b, "/duv-ev/notification/getdata", R"({"IsViewAll":true})"));
  ASSERT_EQ(notes.size(), 1u);
  // The object id is given to the page as hex text, the same form that the marking routes accept
  // back.
  EXPECT_EQ(notes[0].GetString("Id"), kOdileNote);
  Answer a = Post(b, "/duv-ev/notification/markasread", R"({"ID":")" + kOdileNote + R"("})");
  EXPECT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
  Answer other = Post(b, "/duv-ev/notification/markasread", R"({"ID":")" + kOtherObjectNote + R"("})");
  EXPECT_TRUE(other.json.AsM().Get("IsError").Bool()) << other.body;
  // The foreign id comes first, so the request for the user's own note also shows that the refusal
  // does not end the loop.
  Answer all = Post(b, "/duv-ev/notification/markasallread",
                    R"({"ID":[")" + kOtherObjectNote + R"(",")" + kOdileNote + R"("]})");
  EXPECT_TRUE(all.json.AsM().Get("IsError").Bool()) << all.body;
  // One request from the single route and one from the list route, both for the user's own note;
  // the two attempts on the other note add nothing.
  EXPECT_EQ(Targets(), (std::vector<std::string>{kPath + kOdileNote, kPath + kOdileNote}));
}

TEST_F(NotificationTest, MarkAsAllReadSendsEveryIdAndAnswersTheLastFailure) {
  Browser b = Login("nina");
  // Only the middle id fails. The request for "nina-6" must still follow, and its success must not
  // hide the earlier error in the answer.
  service_->SetScript([](const SeenRequest& r) {
    if (r.target.find("nina-5") != std::string::npos) return Reply::Closed();
    return Reply::With(200);
  });
  Answer a = Post(b, "/duv-ev/notification/markasallread", R"({"ID":["nina-4","nina-5","nina-6"]})");
  EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << a.body;
  EXPECT_NE(a.json.AsM().GetString("Message").find("Server returned nothing"), std::string::npos) << a.body;
  EXPECT_EQ(Targets(), (std::vector<std::string>{kPath + "nina-4", kPath + "nina-5", kPath + "nina-6"}));

  // Status 204 with no body counts as confirmed, in contrast to the connection closed without any
  // answer.
  service_->SetScript([](const SeenRequest&) { return Reply::With(204, ""); });
  service_->ClearRequests();
  Answer ok = Post(b, "/duv-ev/notification/markasallread", R"({"ID":["nina-4","nina-6"]})");
  EXPECT_FALSE(ok.json.AsM().Get("IsError").Bool()) << ok.body;
  EXPECT_EQ(ok.json.AsM().GetString("Data"), "success");
  EXPECT_EQ(Targets().size(), 2u);
}

TEST_F(NotificationTest, MarkAsAllReadOfNothingSendsNothing) {
  Browser b = Login("nina");
  // A missing "ID" field is treated like an empty list: the route reports success without calling
  // the service.
  for (const std::string& body : {std::string(R"({"ID":[]})"), std::string("{}")}) {
    Answer a = Post(b, "/duv-ev/notification/markasallread", body);
    EXPECT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
    EXPECT_EQ(a.json.AsM().GetString("Data"), "success");
  }
  EXPECT_TRUE(service_->Requests().empty());
}

}  // namespace
}  // namespace duvev_menu_test
