// rud-ev's notification routes over HTTP, with a scripted notification service on loopback.
#include <gtest/gtest.h>

#include <memory>

#include "httpget/loopback_service.h"
#include "rudev_controllers/fixture.h"
#include "toolkit/convert.h"

namespace rudev_controllers_test {
namespace {

using httpget_test::LoopbackService;
using httpget_test::Reply;
using httpget_test::SeenRequest;
using toolkit::M;
using toolkit::Value;

// Path and query the service should see for a mark request; the tests append the id in its escaped
// form.
const std::string kPath = "/dashboard/updatenotificationstatus?ID=";

// Fixture that signs users in against the shared test server while a loopback service stands in
// for the notification service. The seeded rows outlive a single test, but the service and its
// recorded requests are new for each one, so a test can assert on everything sent since its start.
class NotificationTest : public ServerTest {
 protected:
  static void SetUpTestSuite() {
    ServerTest::SetUpTestSuite();
    // The accounts and rows have fixed ids, so they are entered only once per process even if the
    // suite is set up again, as with a repeated run.
    static bool seeded = false;
    if (seeded) return;
    seeded = true;
    AddAccount("nora", {"RB_USER"});
    AddAccount("olaf", {"RB_USER"});
    // A higher number means a later sending date, so newest first runs from nora-25 down to
    // nora-1. Odd numbers are stored as read: 13 of the 25.
    for (int i = 1; i <= 25; ++i) Note("nora-" + std::to_string(i), "nora", i * 10, "report/" + std::to_string(i), i % 2);
    Note("a&b", "nora", 0, "x", 0);  // an id that needs escaping, oldest of nora's
    // The three olaf rows cover the forms of the report field: address and name joined by "||",
    // address alone, and empty. Their falling dates fix the order in which they are listed.
    Note("olaf-1", "olaf", 100, "u||n", 0);
    Note("olaf-2", "olaf", 90, "u", 0);
    Note("olaf-3", "olaf", 80, "", 0);
  }
  static void Note(const std::string& id, const std::string& receiver, int64_t sent, const std::string& report,
                   int64_t read) {
    InsertAcl("GPDNotification", M{{"_id", id},
                                   {"SenderPSID", "sender"},
                                   {"ReceiverPSID", receiver},
                                   {"SendingDate_DB", sent},
                                   {"DashboardReport_ID", report},
                                   {"URL", ""},
                                   {"Name", "stored name"},
                                   {"IsRead_DB", read},
                                   {"Message", "message " + id},
                                   {"NotificationType", "report"},
                                   {"Event", "shared"}});
  }

  void SetUp() override {
    ServerTest::SetUp();
    // The service has to be running before its address can be put into the configuration, and that
    // address is what the mark routes compare "Host" with.
    service_ = std::make_unique<LoopbackService>([](const SeenRequest&) { return Reply::With(200); });
    base_->DBConfig.Set("notificationBaseUrl", service_->Base());
  }
  void TearDown() override {
    base_->DBConfig.Set("notificationBaseUrl", "");
    service_.reset();
    ServerTest::TearDown();
  }

  std::string Host() const { return service_->Base(); }
  // The id goes into the JSON as it is, so it must not hold quotes or backslashes. Needs a running
  // service, because Host() dereferences service_.
  std::string MarkBody(const std::string& id) const {
    return R"({"ID":")" + id + R"(","Host":")" + Host() + R"("})";
  }
  static std::vector<M> Notes(const Answer& a) {
    std::vector<M> out;
    for (const auto& n : a.json.AsM().Get("Data").Items()) out.push_back(n.AsM());
    return out;
  }
  // Request targets in the order recorded. An empty result is how the tests prove that a refused
  // call never reached the service.
  std::vector<std::string> Targets() const {
    std::vector<std::string> out;
    for (const auto& r : service_->Requests()) out.push_back(r.target);
    return out;
  }
  static bool IsError(const Answer& a) { return a.json.AsM().Get("IsError").Bool(); }
  static std::string Message(const Answer& a) { return a.json.AsM().GetString("Message"); }

  std::unique_ptr<LoopbackService> service_;
};

TEST_F(NotificationTest, TheNewestTwentyOrAllReadAndUnreadAlike) {
  Browser b = Login("nora");
  Answer first = Post(b, "/rud-ev/notification/getdata", R"({"IsViewAll":false})");
  ASSERT_EQ(first.status, 200) << first.body;
  ASSERT_FALSE(IsError(first)) << first.body;
  std::vector<M> page = Notes(first);
  ASSERT_EQ(page.size(), 20u);
  // Twenty of nora's 26 rows, from nora-25 at index 0 to nora-6 at index 19.
  for (size_t i = 0; i < page.size(); ++i) EXPECT_EQ(page[i].GetString("Id"), "nora-" + std::to_string(25 - i));

  std::vector<M> every = Notes(Post(b, "/rud-ev/notification/getdata", R"({"IsViewAll":true})"));
  // The 25 numbered rows plus "a&b", which has sending date 0 and therefore comes last.
  ASSERT_EQ(every.size(), 26u);
  EXPECT_EQ(every.back().GetString("Id"), "a&b");
  int read = 0;
  for (const auto& n : every) {
    EXPECT_EQ(n.GetString("ReceiverPSID"), "nora");
    read += n.GetInt("IsRead_DB") == 1;
  }
  EXPECT_EQ(read, 13);

  Answer get = Post(b, "/rud-ev/notification/get", R"({"IsViewAll":true})");
  EXPECT_FALSE(IsError(get));
  EXPECT_TRUE(get.json.AsM().Get("Data").IsMap()) << get.body;
}

TEST_F(NotificationTest, TheReportAddressAndNameAreSplit) {
  Browser b = Login("olaf");
  std::vector<M> notes = Notes(Post(b, "/rud-ev/notification/getdata", R"({"IsViewAll":true})"));
  ASSERT_EQ(notes.size(), 3u);
  struct Case {
    std::string url, name;
  };
  // In order of date: "u||n" gives both parts, "u" has no separator and keeps the stored name, and
  // an empty report leaves the address empty too.
  const Case want[] = {{"u", "n"}, {"u", "stored name"}, {"", "stored name"}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(notes[i].GetString("URL"), want[i].url) << i;
    EXPECT_EQ(notes[i].GetString("Name"), want[i].name) << i;
  }
}

TEST_F(NotificationTest, BodiesThatCannotBeReadAreRefusedBeforeAnythingIsSent) {
  Browser b = Login("nora");
  for (const std::string route : {"get", "getdata", "markasread", "markasallread"}) {
    Answer a = Post(b, "/rud-ev/notification/" + route, "");
    EXPECT_TRUE(IsError(a)) << route << a.body;
    EXPECT_FALSE(Message(a).empty()) << route;
  }
  // No host, no id, and an id that is a number instead of a string. The first literal is wrapped
  // so that the braced list has one element type.
  for (const std::string& body : {std::string(R"({"ID":"nora-1"})"), std::string(R"({"Host":")" + Host() + "\"}"),
                                  R"({"ID":5,"Host":")" + Host() + "\"}"}) {
    EXPECT_TRUE(IsError(Post(b, "/rud-ev/notification/markasread", body))) << body;
  }
  // This route takes a list of ids, so a single string is refused even with the right host.
  EXPECT_TRUE(IsError(Post(b, "/rud-ev/notification/markasallread", R"({"ID":"nora-1","Host":")" + Host() + "\"}")));
  // More ids than the page ever lists: refused whole, even when each is the user's own.
  std::string many = R"({"Host":")" + Host() + R"(","ID":["nora-1")";
  // One nora-1 and a thousand nora-2 make 1001 items, one over the limit; repeated ids count too.
  for (int i = 0; i < 1000; ++i) many += R"(,"nora-2")";
  Answer tooMany = Post(b, "/rud-ev/notification/markasallread", many + "]}");
  EXPECT_TRUE(IsError(tooMany)) << tooMany.body.substr(0, 300);
  EXPECT_EQ(Message(tooMany), "The list \"ID\" holds more than 1000 items");
  EXPECT_TRUE(Targets().empty());
}

TEST_F(NotificationTest, AWrongHostSendsNothing) {
  Browser b = Login("nora");
  Answer one = Post(b, "/rud-ev/notification/markasread", R"({"ID":"nora-1","Host":"http://127.0.0.1:1"})");
  EXPECT_TRUE(IsError(one));
  EXPECT_EQ(Message(one), "The notification service address is not the configured one");
  Answer all = Post(b, "/rud-ev/notification/markasallread", R"({"ID":["nora-1"],"Host":"http://elsewhere"})");
  EXPECT_EQ(Message(all), "The notification service address is not the configured one");
  EXPECT_TRUE(Targets().empty());
}

TEST_F(NotificationTest, MarkingOneSendsTheEscapedIdAndAnswersTheServicesFailures) {
  Browser b = Login("nora");
  Answer ok = Post(b, "/rud-ev/notification/markasread", MarkBody("a&b"));
  ASSERT_FALSE(IsError(ok)) << ok.body;
  EXPECT_EQ(ok.json.AsM().GetString("Data"), "success");
  // Unescaped, the "&" would end the ID parameter and the service would read the id as "a".
  EXPECT_EQ(Targets(), std::vector<std::string>{kPath + "a%26b"});

  service_->SetScript([](const SeenRequest&) { return Reply::With(500); });
  Answer failed = Post(b, "/rud-ev/notification/markasread", MarkBody("nora-1"));
  EXPECT_TRUE(IsError(failed));
  EXPECT_NE(Message(failed).find("500"), std::string::npos) << failed.body;

  // Copied while the service still exists, since Host() and MarkBody() cannot be used after the
  // reset. The configuration keeps the old address, so the host comparison still passes and the
  // failure comes from the connection.
  std::string host = Host();
  service_.reset();  // stopped: nobody answers at the configured address
  Answer gone = Post(b, "/rud-ev/notification/markasread", R"({"ID":"nora-1","Host":")" + host + "\"}");
  EXPECT_TRUE(IsError(gone));
  EXPECT_FALSE(Message(gone).empty());
  service_ = std::make_unique<LoopbackService>([](const SeenRequest&) { return Reply::With(200); });
  base_->DBConfig.Set("notificationBaseUrl", service_->Base());
}

TEST_F(NotificationTest, AnotherUsersNotificationIsRefusedAndNeverSent) {
  Browser b = Login("nora");
  // MarkBody carries the configured host, so the receiver of olaf-1 is the only ground for
  // refusal.
  Answer one = Post(b, "/rud-ev/notification/markasread", MarkBody("olaf-1"));
  EXPECT_TRUE(IsError(one));
  EXPECT_NE(Message(one).find("not addressed to the signed-in user"), std::string::npos);
  EXPECT_TRUE(Targets().empty());
}

TEST_F(NotificationTest, MarkingAllGoesOnPastAFailureAndAnEmptyListSendsNothing) {
  Browser b = Login("nora");
  service_->SetScript([](const SeenRequest& r) {
    return r.target == kPath + "nora-1" ? Reply::Closed() : Reply::With(200);
  });
  Answer all = Post(b, "/rud-ev/notification/markasallread",
                    R"({"ID":["nora-1","nora-2","nora-3"],"Host":")" + Host() + "\"}");
  EXPECT_TRUE(IsError(all)) << all.body;
  // The failure on the first id makes the whole answer an error, yet the other two are still sent,
  // in list order and once each.
  EXPECT_EQ(Targets(), (std::vector<std::string>{kPath + "nora-1", kPath + "nora-2", kPath + "nora-3"}));

  // Without this the three earlier targets would still be in the last comparison, which also shows
  // that the empty list sent nothing.
  service_->ClearRequests();
  Answer none = Post(b, "/rud-ev/notification/markasallread", R"({"ID":[],"Host":")" + Host() + "\"}");
  EXPECT_FALSE(IsError(none)) << none.body;
  EXPECT_EQ(none.json.AsM().GetString("Data"), "success");

  // Unlike an overlong list, a list with someone else's id is not refused whole: olaf-1 is held
  // back, nora-2 is sent, and the answer is still an error.
  Answer mixed = Post(b, "/rud-ev/notification/markasallread", R"({"ID":["olaf-1","nora-2"],"Host":")" + Host() + "\"}");
  EXPECT_TRUE(IsError(mixed));
  EXPECT_EQ(Targets(), std::vector<std::string>{kPath + "nora-2"});
}

}  // namespace
}  // namespace rudev_controllers_test
