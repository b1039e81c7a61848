// The connection's message rules against a scripted peer (fake_server.h).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "ber/read.h"
#include "ldap/fake_server.h"
#include "ldap/ldap.h"

namespace ldap {
namespace {

using ldaptest::FakeServer;
using ldaptest::IdOf;
using ldaptest::Message;
using ldaptest::ResultOp;

ber::Tag OpTag(const ber::Packet& m) { return m.Children.size() > 1 ? m.Children[1].Tag : 999; }

// Answers binds with success, or with 49 when the password is "bad".
void BindScript(FakeServer& s, const ber::Packet& m) {
  if (OpTag(m) != ApplicationBindRequest) return;
  const auto& pw = m.Children[1].Children[2].Data;
  bool bad = std::string(pw.begin(), pw.end()) == "bad";
  s.Send(Message(IdOf(m), ResultOp(ApplicationBindResponse, bad ? 49 : 0, "", bad ? "bad pw" : "")));
}

std::unique_ptr<Connection> Connected(FakeServer& s, toolkit::Duration readTimeout = {60 * toolkit::Duration::Second}) {
  auto c = std::make_unique<Connection>();
  c->Addr = s.Addr();
  c->ReadTimeout = readTimeout;
  Error err = c->Connect();
  EXPECT_FALSE(err) << err.Text();
  return c;
}

// Waits (at most a minute) until a bind is refused because the connection has shut down.
Error BindUntilClosed(Connection& c) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  Error err;
  do {
    err = c.Bind("cn=x", "y");
  } while (err.Message() != "MessageID channel is closed." && std::chrono::steady_clock::now() < deadline);
  return err;
}

TEST(Connection, MessageIdsCountFromOne) {
  FakeServer s(BindScript);
  auto c = Connected(s);
  EXPECT_FALSE(c->Bind("cn=a", "good"));
  Error bad = c->Bind("cn=a", "bad");
  EXPECT_EQ(bad.Text(), "LDAP Result Code 49 \"ResultInvalidCredentials\": bad pw");
  EXPECT_FALSE(c->Bind("", ""));
  auto got = s.WaitFor(3);
  ASSERT_EQ(got.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(IdOf(got[static_cast<size_t>(i)]), i + 1);
  // The bind request's shape: version 3, the name, the password as simple authentication.
  const ber::Packet& op = got[0].Children[1];
  EXPECT_EQ(op.ClassType, ber::ClassApplication);
  EXPECT_EQ(*op.Children[0].Int64Value(), 3);
  EXPECT_EQ(*op.Children[1].TextValue(), "cn=a");
  EXPECT_EQ(op.Children[2].ClassType, ber::ClassContext);
  EXPECT_EQ(op.Children[2].Tag, 0u);
}

TEST(Connection, TimeoutSendsAbandonAndDropsTheLateResponse) {
  std::atomic<bool> answerFirst{false};
  FakeServer s([&](FakeServer& srv, const ber::Packet& m) {
    if (OpTag(m) == ApplicationBindRequest && (IdOf(m) != 1 || answerFirst)) BindScript(srv, m);
  });
  auto c = Connected(s, {200 * toolkit::Duration::Millisecond});
  c->AbandonMessageOnReadTimeout = true;
  auto start = std::chrono::steady_clock::now();
  Error err = c->Bind("cn=a", "good");
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(err.Code(), ClientTransportFailure);
  EXPECT_EQ(err.Message(), "Timeout waiting for Message");
  EXPECT_GE(waited, std::chrono::milliseconds(150));

  auto got = s.WaitFor(2);
  ASSERT_GE(got.size(), 2u);
  const ber::Packet& abandon = got[1];
  EXPECT_EQ(IdOf(abandon), 2);
  EXPECT_EQ(abandon.Children[1].ClassType, ber::ClassApplication);
  EXPECT_EQ(abandon.Children[1].TagType, ber::TypePrimitive);
  EXPECT_EQ(abandon.Children[1].Tag, ApplicationAbandonRequest);
  EXPECT_EQ(abandon.Children[1].Data, ber::Bytes{0x01});

  // The late answer to id 1 is dropped; the next request gets its own answer.
  s.Send(Message(1, ResultOp(ApplicationBindResponse, 49, "", "late")));
  EXPECT_FALSE(c->Bind("cn=a", "good"));
  EXPECT_EQ(IdOf(s.WaitFor(3)[2]), 3);
}

TEST(Connection, NegativeReadTimeoutExpiresAtOnce) {
  FakeServer s(nullptr);
  auto c = Connected(s, {-1});
  // The server never answers: without the expiry the bind would wait for ever.
  EXPECT_EQ(c->Bind("cn=a", "pw").Message(), "Timeout waiting for Message");
}

TEST(Connection, ServerHangupEndsTheWaitingRequest) {
  FakeServer s([](FakeServer& srv, const ber::Packet&) { srv.Hangup(); });
  auto c = Connected(s);
  Error err = c->Bind("cn=a", "pw");
  EXPECT_EQ(err.Code(), ClientConnectionClosed);
  EXPECT_EQ(err.Message(), "Response Channel Closed");
  Error after = BindUntilClosed(*c);
  EXPECT_EQ(after.Code(), ClientConnectionClosed);
  EXPECT_EQ(after.Message(), "MessageID channel is closed.");
}

TEST(Connection, MessageWithoutIntegerIdShutsDown) {
  FakeServer s([](FakeServer& srv, const ber::Packet&) {
    ber::Packet m = ber::Encode(ber::ClassUniversal, ber::TypeConstructed, ber::TagSequence, std::monostate{}, "");
    m.AppendChild(ber::NewString(ber::ClassUniversal, ber::TypePrimitive, ber::TagOctetString, "one", ""));
    m.AppendChild(ResultOp(ApplicationBindResponse, 0, "", ""));
    srv.Send(m.Bytes());
  });
  auto c = Connected(s);
  EXPECT_EQ(c->Bind("cn=a", "pw").Message(), "Response Channel Closed");
}

TEST(Connection, RefusedStartTlsSpendsIdOneAndKeepsThePlainStream) {
  FakeServer s([](FakeServer& srv, const ber::Packet& m) {
    if (OpTag(m) == ApplicationExtendedRequest) {
      srv.Send(Message(IdOf(m), ResultOp(ApplicationExtendedResponse, 52, "", "no TLS here")));
    }
    BindScript(srv, m);
  });
  Connection c;
  c.Addr = s.Addr();
  c.IsTLS = true;
  c.ReadTimeout = {60 * toolkit::Duration::Second};
  Error err = c.Connect();
  EXPECT_EQ(err.Text(), "LDAP Result Code 52 \"ResultUnavailable\": no TLS here");
  EXPECT_FALSE(c.IsSSL);
  EXPECT_FALSE(c.Bind("cn=a", "good"));
  auto got = s.WaitFor(2);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(IdOf(got[0]), 1);
  const ber::Packet& name = got[0].Children[1].Children[0];
  EXPECT_EQ(name.ClassType, ber::ClassContext);
  EXPECT_EQ(std::string(name.Data.begin(), name.Data.end()), "1.3.6.1.4.1.1466.20037");
  EXPECT_EQ(IdOf(got[1]), 2);
}

TEST(Connection, OversizedMessageStopsTheReader) {
  FakeServer s([](FakeServer& srv, const ber::Packet&) {
    srv.Send(ber::Bytes{0x30, 0x84, 0x7F, 0xFF, 0xFF, 0xFF});  // declares a 2 GiB message
  });
  auto c = Connected(s);
  EXPECT_EQ(c->Bind("cn=a", "pw").Message(), "Response Channel Closed");
}

TEST(Connection, CloseIsHarmlessTwiceAndRefusesLaterRequests) {
  FakeServer s(BindScript);
  auto c = Connected(s);
  c->Close();
  c->Close();
  Error err = BindUntilClosed(*c);
  EXPECT_EQ(err.Code(), ClientConnectionClosed);
  EXPECT_EQ(err.Text(), "LDAP Result Code 211 \"ResultCode(211)\": MessageID channel is closed.");
  Connection never;
  never.Close();
  EXPECT_EQ(never.Bind("cn=a", "pw").Message(), "MessageID channel is closed.");
}

TEST(Connection, ConcurrentCallersGetTheirOwnResponses) {
  FakeServer s([](FakeServer& srv, const ber::Packet& m) {
    if (OpTag(m) != ApplicationBindRequest) return;
    const auto& name = m.Children[1].Children[1].Data;
    bool bad = std::string(name.begin(), name.end()).find("bad") != std::string::npos;
    srv.Send(Message(IdOf(m), ResultOp(ApplicationBindResponse, bad ? 49 : 0, "", "")));
  });
  auto c = Connected(s);
  constexpr int kThreads = 8;
  std::vector<Error> errs(kThreads);
  std::vector<std::thread> ts;
  for (int i = 0; i < kThreads; ++i) {
    ts.emplace_back([&, i] { errs[static_cast<size_t>(i)] = c->Bind(i % 2 ? "cn=bad" : "cn=good", "pw"); });
  }
  for (auto& t : ts) t.join();
  for (int i = 0; i < kThreads; ++i) EXPECT_EQ(errs[static_cast<size_t>(i)].Code(), i % 2 ? 49 : 0) << i;
  auto got = s.WaitFor(kThreads);
  std::set<int64_t> ids;
  for (const auto& m : got) ids.insert(IdOf(m));
  EXPECT_EQ(ids.size(), static_cast<size_t>(kThreads));
  EXPECT_EQ(got.size(), static_cast<size_t>(kThreads));
}

TEST(Connection, DebugPrintMasksThePassword) {
  FakeServer s(BindScript);
  auto c = std::make_unique<Connection>();
  c->Addr = s.Addr();
  c->Debug = true;
  ASSERT_FALSE(c->Connect());
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  Error err = c->Bind("cn=debug-user", "top-secret-pw");
  PasswordModifyRequest pw;
  pw.OldPasswd = "old-secret-pw";
  pw.NewPasswd = "new-secret-pw";
  c->ReadTimeout = {-1};
  c->Passwd(pw);
  AddRequest add("cn=n");
  add.AddAttribute({"userPassword", {"add-secret-pw"}});
  c->Add(add);
  ModifyRequest mod{"cn=n", {{ModReplace, {"userPassword", {"mod-secret-pw"}}}}, {}};
  c->Modify(mod);
  std::string out = testing::internal::GetCapturedStdout();
  std::string errOut = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(err);
  EXPECT_NE(out.find("cn=debug-user"), std::string::npos) << out;
  EXPECT_NE(out.find("**********"), std::string::npos);
  EXPECT_NE(errOut.find("encoded add request:"), std::string::npos);
  for (const char* secret : {"top-secret-pw", "old-secret-pw", "new-secret-pw", "add-secret-pw", "mod-secret-pw"}) {
    EXPECT_EQ(out.find(secret), std::string::npos) << secret;
    EXPECT_EQ(errOut.find(secret), std::string::npos) << secret;
  }
}

TEST(Connection, DebugPrintMasksPasswordsInResponses) {
  FakeServer s([](FakeServer& srv, const ber::Packet& m) {
    if (OpTag(m) != ApplicationSearchRequest) return;
    int64_t id = IdOf(m);
    srv.Send(Message(id, ldaptest::EntryOp("cn=a,dc=x", {{"cn", {"a"}},
                                                          {"userPassword", {"entry-secret-pw", "second-secret-pw"}},
                                                          {"unicodePwd", {"unicode-secret-pw"}}})));
    srv.Send(Message(id, ResultOp(ApplicationSearchResultDone, 0, "", "")));
  });
  auto c = std::make_unique<Connection>();
  c->Addr = s.Addr();
  c->Debug = true;
  ASSERT_FALSE(c->Connect());
  SearchRequest req;
  req.BaseDN = "dc=x";
  req.Filter = "(cn=a)";
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  auto [res, err] = c->Search(req);
  std::string out = testing::internal::GetCapturedStdout();
  std::string errOut = testing::internal::GetCapturedStderr();
  ASSERT_FALSE(err) << err.Text();
  // The caller still gets the real values; only the printout hides them.
  ASSERT_EQ(res.Entries.size(), 1u);
  EXPECT_EQ(res.Entries[0]->GetAttributeValues("userPassword"),
            (std::vector<std::string>{"entry-secret-pw", "second-secret-pw"}));
  EXPECT_NE(out.find("Attribute Name: (Universal, Primitive, Octet String) Len=12 \"userPassword\""), std::string::npos)
      << out;
  EXPECT_NE(out.find("\"**********\""), std::string::npos) << out;
  EXPECT_NE(out.find("\"cn=a,dc=x\""), std::string::npos) << out;
  for (const char* secret : {"entry-secret-pw", "second-secret-pw", "unicode-secret-pw"}) {
    EXPECT_EQ(out.find(secret), std::string::npos) << secret << "\n" << out;
    EXPECT_EQ(errOut.find(secret), std::string::npos) << secret;
  }
}

// ----- searches against the scripted peer -----

ber::Packet DoneOp(int64_t code = 0, const std::string& diag = "") {
  return ResultOp(ApplicationSearchResultDone, code, "", diag);
}

TEST(Search, CollectsEntriesReferencesAndSkipsUnknownControls) {
  FakeServer s([](FakeServer& srv, const ber::Packet& m) {
    if (OpTag(m) != ApplicationSearchRequest) return;
    int64_t id = IdOf(m);
    srv.Send(Message(id, ldaptest::EntryOp("cn=a,dc=x", {{"CN", {"a"}}, {"mail", {"x", "y"}}})));
    srv.Send(Message(id, ldaptest::ReferenceOp({"ldap://one/dc=x", "ldap://two/dc=x"})));
    srv.Send(Message(id, ldaptest::EntryOp("cn=b,dc=x", {})));
    ber::Packet ctl = ldaptest::ControlsElement({ldaptest::ControlElement("1.2.3.4", nullptr)});
    srv.Send(Message(id, DoneOp(), &ctl));
  });
  auto c = Connected(s);
  SearchRequest req;
  req.BaseDN = "dc=x";
  req.Filter = "(objectClass=*)";
  testing::internal::CaptureStderr();
  auto [res, err] = c->Search(req);
  std::string log = testing::internal::GetCapturedStderr();
  ASSERT_FALSE(err) << err.Text();
  ASSERT_EQ(res.Entries.size(), 2u);
  EXPECT_EQ(res.Entries[0]->GetAttributeValue("cn"), "a");
  EXPECT_EQ(res.Entries[0]->GetAttributeIndex("MAIL"), 1);
  EXPECT_EQ(res.Entries[1]->GetAttributeIndex("cn"), -1);
  EXPECT_EQ(res.Referrals, (std::vector<std::string>{"ldap://one/dc=x", "ldap://two/dc=x"}));
  EXPECT_TRUE(res.Controls.empty());
  EXPECT_NE(log.find("Couldn't decode Control : 1.2.3.4"), std::string::npos) << log;
  EXPECT_EQ(res.String(), "dn: cn=a,dc=x\nCN: a\nmail: x\nmail: y\ndn: cn=b,dc=x\n");

  // The request's shape on the wire.
  auto got = s.WaitFor(1);
  const ber::Packet& op = got[0].Children[1];
  ASSERT_EQ(op.Children.size(), 8u);
  EXPECT_EQ(*op.Children[0].TextValue(), "dc=x");
  EXPECT_EQ(op.Children[1].Tag, ber::TagEnumerated);
  EXPECT_EQ(op.Children[6].Tag, FilterPresent);
}

TEST(Search, DoneWithErrorKeepsEarlierEntries) {
  FakeServer s([](FakeServer& srv, const ber::Packet& m) {
    if (OpTag(m) != ApplicationSearchRequest) return;
    for (int i = 0; i < 3; ++i) srv.Send(Message(IdOf(m), ldaptest::EntryOp("cn=" + std::to_string(i), {})));
    srv.Send(Message(IdOf(m), DoneOp(4, "too many")));
  });
  auto c = Connected(s);
  SearchRequest req;
  req.Filter = "(cn=*)";
  auto [res, err] = c->Search(req);
  EXPECT_EQ(res.Entries.size(), 3u);
  EXPECT_EQ(err.Text(), "LDAP Result Code 4 \"ResultSizeLimitExceeded\": too many");
}

TEST(Search, UndecodableResultsAreErrors) {
  struct Case {
    ber::Packet op;
    std::string text;
  };
  ber::Packet badName = ldaptest::EntryOp("x", {});
  badName.Children[0] = ber::NewInteger(ber::ClassUniversal, ber::TypePrimitive, ber::TagInteger, 7, "");
  ber::Packet rebuilt = ber::Encode(ber::ClassApplication, ber::TypeConstructed, 4, std::monostate{}, "");
  for (auto& ch : badName.Children) rebuilt.AppendChild(ch);
  ber::Packet shortEntry = ber::Encode(ber::ClassApplication, ber::TypeConstructed, 4, std::monostate{}, "");
  shortEntry.AppendChild(ber::NewString(ber::ClassUniversal, ber::TypePrimitive, ber::TagOctetString, "cn=a", ""));
  ber::Packet other = ResultOp(ApplicationModifyResponse, 0, "", "");
  std::vector<Case> cases = {
      {rebuilt, "Unexpected value type: int64"},
      {shortEntry, "LDAP Result Code 206 \"ResultCode(206)\": Couldn't decode search result."},
      {other, "LDAP Result Code 206 \"ResultCode(206)\": Couldn't decode search result."},
  };
  for (const auto& tc : cases) {
    FakeServer s([&](FakeServer& srv, const ber::Packet& m) {
      if (OpTag(m) == ApplicationSearchRequest) srv.Send(Message(IdOf(m), tc.op));
      BindScript(srv, m);
    });
    auto c = Connected(s);
    SearchRequest req;
    req.Filter = "(cn=*)";
    auto [res, err] = c->Search(req);
    EXPECT_EQ(err.Text(), tc.text);
    // The connection stays usable.
    EXPECT_FALSE(c->Bind("cn=a", "pw"));
  }
}

struct StopAtFirst : SearchResultHandler {
  int calls = 0;
  std::pair<bool, Error> ProcessDiscreteResult(DiscreteSearchResult&, ConnectionInfo& info) override {
    ++calls;
    EXPECT_GT(info.MessageID, 0);
    return {true, Error()};
  }
};

TEST(Search, HandlerStopReportsOnceOnTheErrorChannel) {
  FakeServer s([](FakeServer& srv, const ber::Packet& m) {
    if (OpTag(m) == ApplicationSearchRequest) {
      for (int i = 0; i < 8; ++i) srv.Send(Message(IdOf(m), ldaptest::EntryOp("cn=" + std::to_string(i), {})));
      srv.Send(Message(IdOf(m), DoneOp()));
    }
    BindScript(srv, m);
  });
  auto c = Connected(s);
  SearchRequest req;
  req.Filter = "(cn=*)";
  StopAtFirst handler;
  auto errors = std::make_shared<ErrorChannel>();
  EXPECT_FALSE(c->SearchWithHandler(req, handler, errors));
  EXPECT_EQ(handler.calls, 1);
  Error reported;
  ASSERT_EQ(errors->ReceiveFor(std::chrono::seconds(60), &reported), ReceiveStatus::Ok);
  EXPECT_FALSE(reported);
  EXPECT_EQ(errors->ReceiveFor(std::chrono::milliseconds(100), &reported), ReceiveStatus::TimedOut);
  // The rest of that search's results are dropped; the connection goes on.
  EXPECT_FALSE(c->Bind("cn=a", "good"));
}

TEST(Search, ClosingWhileWaitingReportsResponseChannelClosed) {
  FakeServer s([](FakeServer& srv, const ber::Packet& m) {
    if (OpTag(m) == ApplicationSearchRequest) srv.Hangup();
  });
  auto c = Connected(s);
  SearchRequest req;
  req.Filter = "(cn=*)";
  SearchResult result;
  auto errors = std::make_shared<ErrorChannel>();
  Error err = c->SearchWithHandler(req, result, errors);
  EXPECT_EQ(err.Code(), ClientConnectionClosed);
  EXPECT_EQ(err.Message(), "Response Channel Closed");
  Error reported;
  ASSERT_EQ(errors->ReceiveFor(std::chrono::seconds(60), &reported), ReceiveStatus::Ok);
  EXPECT_EQ(reported, err);
}

TEST(Search, FilterErrorSendsNothing) {
  FakeServer s(BindScript);
  auto c = Connected(s);
  SearchRequest req;
  req.Filter = "(cn=a(b)";
  auto [res, err] = c->Search(req);
  EXPECT_EQ(err.Code(), ClientFilterSyntax);
  EXPECT_TRUE(res.Entries.empty());
  EXPECT_FALSE(c->Bind("cn=a", "good"));
  auto got = s.WaitFor(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(OpTag(got[0]), ApplicationBindRequest);
}

// A peer that pages through `total` entries `size` at a time, with cookies "1", "2", ...
void PagingScript(FakeServer& srv, const ber::Packet& m, int total, bool ignorePaging) {
  if (OpTag(m) != ApplicationSearchRequest) return;
  int64_t id = IdOf(m);
  if (ignorePaging) {
    for (int i = 0; i < 3; ++i) srv.Send(Message(id, ldaptest::EntryOp("cn=" + std::to_string(i), {})));
    srv.Send(Message(id, DoneOp()));
    return;
  }
  // Read the size and cookie of the request's paging control.
  const ber::Packet& ctl = m.Children[2].Children.back();
  auto inner = ber::DecodePacket(ctl.Children[1].Data);
  int size = static_cast<int>(*inner->Children[0].Int64Value());
  std::string cookie(inner->Children[1].Data.begin(), inner->Children[1].Data.end());
  int start = cookie.empty() ? 0 : std::stoi(cookie) * size;
  int end = std::min(total, start + size);
  for (int i = start; i < end; ++i) srv.Send(Message(id, ldaptest::EntryOp("cn=" + std::to_string(i), {})));
  std::string next = end < total ? std::to_string(start / size + 1) : "";
  ber::Packet value = ber::Encode(ber::ClassUniversal, ber::TypeConstructed, ber::TagSequence, std::monostate{}, "");
  value.AppendChild(ber::NewInteger(ber::ClassUniversal, ber::TypePrimitive, ber::TagInteger, 0, ""));
  value.AppendChild(ber::NewString(ber::ClassUniversal, ber::TypePrimitive, ber::TagOctetString, next, ""));
  ber::Packet ctls = ldaptest::ControlsElement({ldaptest::ControlElement(ControlTypePaging, &value)});
  srv.Send(Message(id, DoneOp(), &ctls));
}

TEST(Search, PagingMergesPagesInOrder) {
  FakeServer s([](FakeServer& srv, const ber::Packet& m) { PagingScript(srv, m, 7, false); });
  auto c = Connected(s);
  SearchRequest req;
  req.Filter = "(cn=*)";
  auto [res, err] = c->SearchWithPaging(req, 3);
  ASSERT_FALSE(err) << err.Text();
  ASSERT_EQ(res.Entries.size(), 7u);
  for (size_t i = 0; i < 7; ++i) EXPECT_EQ(res.Entries[i]->DN, "cn=" + std::to_string(i));
  EXPECT_EQ(s.WaitFor(3).size(), 3u);
  auto [again, err2] = c->SearchWithPaging(req, 3);
  EXPECT_EQ(req.Controls.size(), 2u);
}

// With Debug on the responses are labelled for the printout before they are decoded; the paging
// control reads the same either way.
TEST(Search, PagingWithDebugPrintoutsReadsTheSameCookies) {
  FakeServer s([](FakeServer& srv, const ber::Packet& m) { PagingScript(srv, m, 5, false); });
  auto c = Connected(s);
  c->Debug = true;
  SearchRequest req;
  req.Filter = "(cn=*)";
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  auto [res, err] = c->SearchWithPaging(req, 2);
  std::string out = testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  ASSERT_FALSE(err) << err.Text();
  ASSERT_EQ(res.Entries.size(), 5u);
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(res.Entries[i]->DN, "cn=" + std::to_string(i));
  EXPECT_EQ(s.WaitFor(3).size(), 3u);
  EXPECT_NE(out.find("Real Search Control Value"), std::string::npos) << out;
}

TEST(Search, PagingIgnoredByTheServerGivesOnePage) {
  FakeServer s([](FakeServer& srv, const ber::Packet& m) { PagingScript(srv, m, 0, true); });
  auto c = Connected(s);
  SearchRequest req;
  req.Filter = "(cn=*)";
  auto [res, err] = c->SearchWithPaging(req, 100);
  EXPECT_FALSE(err);
  EXPECT_EQ(res.Entries.size(), 3u);
}

TEST(Search, PagingControlMissingAfterTheFirstPage) {
  std::atomic<int> pages{0};
  FakeServer s([&](FakeServer& srv, const ber::Packet& m) {
    if (OpTag(m) != ApplicationSearchRequest) return;
    if (pages++ == 0) {
      PagingScript(srv, m, 10, false);
    } else {
      srv.Send(Message(IdOf(m), DoneOp()));
    }
  });
  auto c = Connected(s);
  SearchRequest req;
  req.Filter = "(cn=*)";
  auto [res, err] = c->SearchWithPaging(req, 4);
  EXPECT_EQ(err.Code(), ClientControlMissing);
  EXPECT_EQ(err.Message(), "Expected paging Control, it was not found.");
  EXPECT_EQ(res.Entries.size(), 4u);
}

TEST(Updates, CompareAnswers) {
  FakeServer s([](FakeServer& srv, const ber::Packet& m) {
    if (OpTag(m) != ApplicationCompareRequest) return;
    const auto& v = m.Children[1].Children[1].Children[1].Data;
    std::string value(v.begin(), v.end());
    int code = value == "yes" ? 6 : value == "no" ? 5 : value == "ok" ? 0 : 32;
    srv.Send(Message(IdOf(m), ResultOp(ApplicationCompareResponse, code, "", "")));
  });
  auto c = Connected(s);
  struct Case {
    std::string value;
    bool want;
  } cases[] = {{"yes", true}, {"no", false}, {"missing", false}, {"ok", false}};
  for (const auto& tc : cases) {
    auto [r, err] = c->Compare({"cn=a", "cn", tc.value, {}});
    EXPECT_FALSE(err) << tc.value;
    EXPECT_EQ(r, tc.want) << tc.value;
  }
}

TEST(Updates, AddWithoutValuesSendsNothing) {
  FakeServer s(BindScript);
  auto c = Connected(s);
  AddRequest add("cn=a,dc=x");
  add.Entry->Attributes.push_back(std::make_shared<EntryAttribute>(EntryAttribute{"cn", {}}));
  Error err = c->Add(add);
  EXPECT_EQ(err.Code(), ClientEncodeFailure);
  EXPECT_EQ(err.Message(), "attribute cn had no values.");
  EXPECT_TRUE(add.Bytes().empty());
  AddRequest none;
  EXPECT_EQ(c->Add(none).Code(), ClientEncodeFailure);
  EXPECT_FALSE(c->Bind("cn=a", "good"));
  auto got = s.WaitFor(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(IdOf(got[0]), 3);  // the two failed adds spent ids 1 and 2
}

TEST(Updates, ResponseControlCannotBeSent) {
  FakeServer s(BindScript);
  auto c = Connected(s);
  DeleteRequest del{"cn=a", {}};
  del.AddControl(std::make_shared<ControlVlvResponse>());
  Error err = c->Delete(del);
  EXPECT_EQ(err.Code(), ClientEncodeFailure);
  EXPECT_EQ(err.Message(), "Encode of Control unsupported.");
}

}  // namespace
}  // namespace ldap
