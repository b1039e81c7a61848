// The request guard over HTTP: sessions from the portal's login, page keys in the query and in JSON
// bodies, the redirect, and the failure guard of a throwing handler.
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <utility>
#include <vector>

#include "acl/v2/acl.h"
#include "apps/duv-ev/controllers/base/avoid_panic.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "fixture.h"
#include "toolkit/m.h"
#include "toolkit/time.h"

namespace duvev_controllers_test {
namespace {

constexpr const char* kRefused = "/duv-ev/acluser/default";

class Guard : public ServerTest {
 protected:
  void SetUp() override { ClearWrites(); }

  std::string Key(const std::string& app, const std::string& path = "initiative") {
    std::string link = base_->EncodeURL(app, path);
    return link.substr(link.find('=') + 1);
  }
  void ExpectRefused(const Answer& a, const std::string& what) {
    EXPECT_EQ(a.status, 307) << what;
    EXPECT_EQ(a.location, kRefused) << what;
  }
  // Refused for an ambiguous page key: the route's failure envelope, the session kept.
  void ExpectAnswered(const Answer& a, const std::string& what) {
    EXPECT_EQ(a.status, 200) << what;
    ASSERT_TRUE(a.json.IsMap()) << what << " " << a.body;
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << what;
    EXPECT_EQ(a.json.AsM().GetString("Message").rfind("Invalid page key", 0), 0u) << what << " " << a.body;
  }
  void ExpectPassed(const Answer& a, const std::string& what) {
    EXPECT_EQ(a.status, 200) << what << " " << a.body;
    EXPECT_FALSE(a.json.AsM().Get("IsError").Bool()) << what;
  }
};

TEST_F(Guard, ValidSessionWithoutKeyPassesUnderBothPrefixes) {
  Browser b = Login("ann");
  ExpectPassed(Get(b, "/duv-ev/probe/data"), "probe");
  ExpectPassed(Get(b, "/duv-ev/otherprobe/data"), "otherprobe");
  auto writes = Writes();
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0].GetString("path"), "/duv-ev/probe/data");
  EXPECT_EQ(writes[1].GetString("path"), "/duv-ev/otherprobe/data");
}

TEST_F(Guard, KeyOfTheUsersApplicationPasses) {
  Browser b = Login("ann");
  ExpectPassed(Get(b, "/duv-ev/probe/data?key=" + Key(kAppA)), "own application");
  EXPECT_EQ(Writes().size(), 1u);
}

TEST_F(Guard, KeyOfAnotherApplicationRedirectsAndEndsTheLogin) {
  Browser b = Login("ann");
  testing::internal::CaptureStderr();
  Answer a = Get(b, "/duv-ev/probe/data?key=" + Key(kAppB));
  std::string log = testing::internal::GetCapturedStderr();
  ExpectRefused(a, "foreign application");
  EXPECT_TRUE(Writes().empty());
  EXPECT_NE(log.find("# Redirecting to : /duv-ev/acluser/default\n"), std::string::npos) << log;
  EXPECT_EQ(SessionValue(b, "sessionid"), "");
  // The browser is logged out everywhere: the next request without key is refused too.
  ExpectRefused(Get(b, "/duv-ev/otherprobe/data"), "after the refusal");
  EXPECT_TRUE(Writes().empty());
}

TEST_F(Guard, KeyThatDoesNotOpenGetsTheSessionTestOnly) {
  Browser b = Login("eve");  // no role at all
  ExpectPassed(Get(b, "/duv-ev/probe/data?key=0123456789abcdef"), "garbage key");
  ExpectPassed(Get(b, "/duv-ev/probe/data?key="), "empty key");
  EXPECT_EQ(Writes().size(), 2u);
  Browser none;
  ExpectRefused(Get(none, "/duv-ev/probe/data?key=0123456789abcdef"), "garbage key without a session");
}

TEST_F(Guard, GroupIdsNeedTheApplicationAsSecondPieceAfterSsApp) {
  const struct {
    const char* groups;
    bool passes;
  } cases[] = {
      {"SS_APP_%s_REGION_HEAD", true},  // role names may hold "_"
      {"SS_APP_%s", true},
      {"SS_OTHER|SS_APP_%s_USER", true},  // any one group of the list
      {"SS_APP__%s_USER", false},
      {"SS_APPX_%s_USER", false},
      {"SS_%s_USER", false},
      {"", false},
  };
  for (const auto& c : cases) {
    Browser b = Login("eve");
    std::string g = c.groups;
    size_t at = g.find("%s");
    if (at != std::string::npos) g.replace(at, 2, kAppA);
    SetSession(b, "group", g, true);
    Answer a = Get(b, "/duv-ev/probe/data?key=" + Key(kAppA));
    EXPECT_EQ(a.status, c.passes ? 200 : 307) << g;
  }
}

TEST_F(Guard, MissingUnknownOrExpiredSessionsRedirectAndStoreNothing) {
  const std::string targets[] = {"/duv-ev/probe/data", "/duv-ev/otherprobe/data?key=" + Key(kAppA)};
  for (const auto& target : targets) {
    Browser none;
    ExpectRefused(Get(none, target), "no session: " + target);

    Browser unknown = Login("ann");
    SetSession(unknown, "sessionid", "no-such-session");
    ExpectRefused(Get(unknown, target), "unknown session: " + target);

    Browser notText = Login("ann");
    SetSession(notText, "sessionid", "a|b", true);
    ExpectRefused(Get(notText, target), "session id of another type: " + target);

    Browser badGroups = Login("ann");
    SetSession(badGroups, "group", "SS_APP_" + kAppA + "_USER");  // a text, not a list
    ExpectRefused(Get(badGroups, target), "groups of another type: " + target);

    Browser expired = Login("ann");
    ExpectPassed(Get(expired, target), "fresh: " + target);
    ClearWrites();
    Advance(7201);
    ExpectRefused(Get(expired, target), "expired: " + target);
    EXPECT_TRUE(Writes().empty()) << target;
  }
}

// A check that passed is no pass for the next request once the stored session ended: by a logout, or
// by a write of its expiry straight to the store.
TEST_F(Guard, SessionEndedInTheStoreIsRefusedAtTheNextRequest) {
  const std::vector<std::pair<std::string, std::function<void(const std::string&)>>> ends = {
      {"logout", [](const std::string& sid) { ASSERT_FALSE(acl::v2::Logout(sid)); }},
      {"stored expiry",
       [](const std::string& sid) {
         auto q = acl_->NewQuery()->From("acl_sessions")->Update()->Where(dalven::Eq("_id", sid));
         auto err = q->Exec(toolkit::M{{"data", toolkit::Value(toolkit::M{{"expired", toolkit::Time::Unix(1, 0)}})}});
         q->Close();
         ASSERT_FALSE(err) << err.Text();
       }},
  };
  for (const auto& [how, end] : ends) {
    Browser b = Login("ann");
    ExpectPassed(Get(b, "/duv-ev/probe/data"), how + ": first");
    ExpectPassed(Get(b, "/duv-ev/probe/data"), how + ": second");
    end(SessionValue(b, "sessionid"));
    Advance(1);  // a logout ends the session at the clock's present instant
    ClearWrites();
    ExpectRefused(Get(b, "/duv-ev/probe/data"), how + ": after the end");
    EXPECT_TRUE(Writes().empty()) << how;
  }
}

TEST_F(Guard, ActiveSessionSlidesItsExpiry) {
  Browser b = Login("ann");
  Advance(7000);
  ExpectPassed(Get(b, "/duv-ev/probe/data"), "before expiry");
  Advance(7000);  // 14000 s after the login, 7000 s after the last use
  ExpectPassed(Get(b, "/duv-ev/probe/data"), "slid");
}

TEST_F(Guard, BodyKeyGetsTheSameGroupTest) {
  enum Outcome { Passes, Redirected, Answered };
  const struct {
    std::string body;
    Outcome outcome;
  } cases[] = {
      {R"({"Key":")" + Key(kAppB) + R"("})", Redirected},
      {R"({"other":1,"KEY":")" + Key(kAppB) + R"("})", Redirected},
      {R"({"key":")" + Key(kAppA) + R"("})", Passes},
      {R"({"Key":"not-a-key"})", Passes},
      {R"({"Key":5})", Answered},  // a page key that is no text
      {R"({"Key":"junk","key":")" + Key(kAppA) + R"("})", Answered},  // two page keys
      {R"({"key":")" + Key(kAppA) + R"(","key":")" + Key(kAppA) + R"("})", Answered},
      {R"({"Inner":{"Key":")" + Key(kAppB) + R"("}})", Passes},  // only a top-level key counts
      {R"([")" + Key(kAppB) + R"("])", Passes},
      {"not json", Passes},
  };
  for (const auto& c : cases) {
    ClearWrites();
    Browser b = Login("ann");
    Answer a = Post(b, "/duv-ev/probe/data", c.body);
    if (c.outcome == Passes) {
      ExpectPassed(a, c.body);
      EXPECT_EQ(Writes().size(), 1u) << c.body;
    } else if (c.outcome == Redirected) {
      ExpectRefused(a, c.body);
      EXPECT_TRUE(Writes().empty()) << c.body;
      EXPECT_EQ(SessionValue(b, "sessionid"), "") << c.body;
    } else {
      ExpectAnswered(a, c.body);
      EXPECT_TRUE(Writes().empty()) << c.body;
      EXPECT_NE(SessionValue(b, "sessionid"), "") << c.body;
    }
  }
  // Two sealed copies of a key of the user's application, in the query and in the body, are one page key.
  {
    ClearWrites();
    Browser b = Login("ann");
    ExpectPassed(Post(b, "/duv-ev/probe/data?key=" + Key(kAppA, "overview"), R"({"Key":")" + Key(kAppA) + R"("})"),
                 "two copies of one application's key");
    EXPECT_EQ(Writes().size(), 1u);
  }
  // A body key of the user's application does not rescue a foreign query key: the two disagree.
  ClearWrites();
  Browser b = Login("ann");
  ExpectAnswered(Post(b, "/duv-ev/probe/data?key=" + Key(kAppB), R"({"Key":")" + Key(kAppA) + R"("})"),
                 "query key refused");
  EXPECT_TRUE(Writes().empty());

  Browser none;
  ExpectRefused(Post(none, "/duv-ev/probe/data", R"({"Key":")" + Key(kAppA) + R"("})"), "body key, no session");
  EXPECT_TRUE(Writes().empty());
}

TEST_F(Guard, ThrowingHandlerPrintsTheReportAndAnswersNull) {
  duvev::controllers::SetPanicClock([] { return toolkit::Time::Unix(1781512496); });  // 2026-06-15 08:34:56 UTC
  Browser b = Login("ann");
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  Answer a = Get(b, "/duv-ev/probe/boom");
  std::string out = testing::internal::GetCapturedStdout();
  std::string err = testing::internal::GetCapturedStderr();
  duvev::controllers::SetPanicClock(nullptr);

  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body.substr(0, 4), "null") << a.body;
  EXPECT_NE(out.find("2026-06-15 08:34:56 >>> boom in the probe\n" + std::string(63, '>') + "\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find(std::string(64, '>')), std::string::npos);
  EXPECT_FALSE(err.empty());  // the stack
  EXPECT_EQ(err.find(">>>"), std::string::npos);

  ExpectPassed(Get(b, "/duv-ev/probe/data"), "the next request");
}

TEST_F(Guard, CurrentGroupForOneApplication) {
  Browser b = Login("eve");
  SetSession(b, "group", "SS_APP_a1_ADMIN|SS_APP_b2_USER", true);
  auto keyOf = [&](const std::string& app) {
    std::string link = base_->EncodeURL(app, "page");
    return link.substr(link.find('=') + 1);
  };
  const struct {
    std::string query;
    const char* group;
  } cases[] = {
      {"appid=b2", "SS_APP_b2_USER"},
      {"", ""},                                        // no id: only a role of duv-ev itself
      {"key=" + keyOf("b2"), "SS_APP_b2_USER"},
      {"app=b2", "SS_APP_b2_USER"},
      {"key=" + keyOf("a1") + "&app=b2", "SS_APP_a1_ADMIN"},  // the key before "app"
      {"key=garbage&app=b2", ""},                      // a key that does not open gives no id
      {"appid=c3", ""},
  };
  for (const auto& c : cases) {
    Answer a = Get(b, "/duv-ev/probe/group?" + c.query);
    EXPECT_EQ(a.json.IsString() ? a.json.Str() : "<none>", c.group) << c.query;
  }
  // The session's "app_id" comes last.
  SetSession(b, "app_id", "b2");
  EXPECT_EQ(Get(b, "/duv-ev/probe/group").json.Str(), "SS_APP_b2_USER");
  EXPECT_EQ(Get(b, "/duv-ev/probe/group?app=a1").json.Str(), "SS_APP_a1_ADMIN");
  // A group holding "SS_APP" with fewer than three pieces does not match.
  SetSession(b, "group", "SS_APP|SS_APP_b2", true);
  EXPECT_EQ(Get(b, "/duv-ev/probe/group").json.Str(), "SS_APP_b2");
  EXPECT_EQ(Get(b, "/duv-ev/probe/group?appid=x").json.Str(), "");
  // Without an application id the first role of duv-ev itself, after any application's role.
  SetSession(b, "app_id", "");
  SetSession(b, "group", "SS_APP_a1_ADMIN|GROUP_PRODUCTIVITY|SS_VIEWER|SS_ADMIN", true);
  EXPECT_EQ(Get(b, "/duv-ev/probe/group").json.Str(), "SS_VIEWER");
}

TEST_F(Guard, SessionReadersTakeTextsAndListsOfTextsOnly) {
  Browser b = Login("ann");
  SetSession(b, "region", "ASIA");
  SetSession(b, "country", "a|b", true);  // a list where a text belongs
  toolkit::M r = Get(b, "/duv-ev/probe/readers").json.AsM();
  EXPECT_EQ(r.GetString("Username"), "ann");
  EXPECT_EQ(r.GetString("User"), "ann");
  EXPECT_EQ(r.GetString("Region"), "ASIA");
  EXPECT_EQ(r.GetString("Country"), "");
  ASSERT_EQ(r.Get("Groups").Len(), 1u);
  EXPECT_EQ(r.Get("Groups").Items()[0].Str(), "SS_APP_" + kAppA + "_USER");
  EXPECT_EQ(r.Get("ProductAssignment").Len(), 0u);
  EXPECT_EQ(r.GetString("Fixed"), "");

  SetSession(b, "group", "SS_X");  // a text where a list belongs
  EXPECT_EQ(Get(b, "/duv-ev/probe/readers").json.AsM().Get("Groups").Len(), 0u);
  Browser none;
  r = Get(none, "/duv-ev/probe/readers").json.AsM();
  EXPECT_EQ(r.GetString("Username"), "");
  EXPECT_EQ(r.Get("Groups").Len(), 0u);
}

TEST_F(Guard, AppNameFromTheApplicationsRecord) {
  // Another suite of the binary may have stored the record: it is replaced for the test, then given back.
  const std::string id = "duv-ev#" + kAppA;
  std::vector<toolkit::M> found;
  {
    auto q = acl_->NewQuery()->From("applications")->Where(dalven::Eq("_id", id));
    auto [cur, err] = q->Cursor();
    if (!err && cur) cur->Fetch(&found, 0, true);
    q->Close();
  }
  auto save = [&](const toolkit::M& doc) {
    auto q = acl_->NewQuery()->From("applications")->Where(dalven::Eq("_id", id))->Save();
    ASSERT_FALSE(q->Exec(toolkit::M{{"data", toolkit::Value(doc)}}));
    q->Close();
  };
  struct GiveBack {
    std::function<void()> run;
    ~GiveBack() { run(); }
  } giveBack{[&] {
    if (!found.empty()) return save(found.front());
    auto q = acl_->NewQuery()->From("applications")->Where(dalven::Eq("_id", id))->Delete();
    q->Exec(toolkit::M());
    q->Close();
  }};
  save(toolkit::M{{"_id", id}, {"Name", "Alpha"}});
  EXPECT_EQ(base_->GetAppName(kAppA), "Alpha");
  EXPECT_EQ(base_->GetAppName(kAppB), "UNDEFINED");
  duvev::controllers::BaseController unreachable = *base_;
  unreachable.Host = "embedded:/dev/null/nowhere";
  EXPECT_EQ(unreachable.GetAppName(kAppA), "UNDEFINED");
}

TEST_F(Guard, WriteLogPrintsTheDetailedForm) {
  testing::internal::CaptureStderr();
  base_->WriteLog(toolkit::Value(base_->ErrorResultInfo("x")));
  base_->WriteLog(toolkit::Value(toolkit::M{{"a", 1}, {"b", "t"}}));
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find(R"( controllers.ResultInfo{IsError:true, Message:"x", Total:0, Data:<nil>})" "\n\r\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(R"( toolkit.M{"a":1, "b":"t"})" "\n\r\n"), std::string::npos) << log;
}

}  // namespace
}  // namespace duvev_controllers_test
