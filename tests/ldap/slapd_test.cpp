// Integration tests against a real directory server (see slapd_fixture.h).
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

#include "ldap/ldap.h"
#include "ldap/slapd_fixture.h"

namespace ldap {
namespace {

using ldaptest::Slapd;

// Runs the LDAP client against one shared slapd and checks results, error codes and the state each
// operation leaves the connection in. SetUp ends a test early when the server did not start;
// Plain() then supplies a connected but unbound connection, while the TLS tests build their own
// Connection, mostly with Trusting(). An Error is true on failure, so EXPECT_FALSE around a call
// means that it succeeded. The directory outlives a single test, so the two tests that add entries
// delete them again and leave the generated data as the searches expect it.
class SlapdTest : public testing::Test {
 protected:
  void SetUp() override {
    const std::string& err = ldaptest::SharedSlapdError();
    // A fatal failure in SetUp makes gtest skip the test body, so no test tries to connect to a
    // server that is not there.
    ASSERT_TRUE(err.empty()) << err;
  }
  static Slapd& Server() { return ldaptest::SharedSlapd(); }

  // A connected plain connection; the caller closes it (or lets it go out of scope).
  std::unique_ptr<Connection> Plain() {
    auto c = std::make_unique<Connection>();
    c->Addr = Server().PlainAddr();
    // A server that stops answering then fails the test after a minute instead of hanging the
    // whole run.
    c->ReadTimeout = {60 * toolkit::Duration::Second};
    Error err = c->Connect();
    // ASSERT_FALSE cannot be used here, since it returns without a value and this function returns
    // one. After a failed connect the caller still gets the object, and its next operation reports
    // an error too.
    EXPECT_FALSE(err) << err.Text();
    return c;
  }
  TlsClientConfig Trusting() {
    TlsClientConfig t;
    t.RootCAFile = Server().CertFile();
    return t;
  }
};

TEST_F(SlapdTest, BindRightAndWrong) {
  auto c = Plain();
  EXPECT_FALSE(c->Bind(Slapd::kAlice, Slapd::kAlicePassword));
  Error wrong = c->Bind(Slapd::kAlice, "not-her-password");
  ASSERT_TRUE(wrong);
  EXPECT_EQ(wrong.Code(), LDAPResultInvalidCredentials);
  // Nothing follows the colon and blank because the server sends no diagnostic text with this
  // refusal.
  EXPECT_EQ(wrong.Text(), "LDAP Result Code 49 \"ResultInvalidCredentials\": ");
  // The connection stays usable for another bind.
  EXPECT_FALSE(c->Bind(Slapd::kAdmin, Slapd::kAdminPassword));
  // An unknown name gives the same code as a wrong password, so a caller cannot tell from the code
  // whether the entry exists.
  Error unknown = c->Bind("cn=nobody,dc=example,dc=com", "x");
  EXPECT_EQ(unknown.Code(), LDAPResultInvalidCredentials);
}

TEST_F(SlapdTest, EmptyPasswordWithNameIsRefusedByTheClient) {
  auto c = Plain();
  Error err = c->Bind(Slapd::kAlice, "");
  ASSERT_TRUE(err);
  // IsResult() is false because the error does not come from a server's answer. LDAP lets a server
  // accept a name with an empty password as an unauthenticated bind, so a login check that passed
  // it on could take that success for a correct password.
  EXPECT_FALSE(err.IsResult());
  EXPECT_NE(err.Text().find("empty password"), std::string::npos) << err.Text();
  // An anonymous bind (no name, no password) is still allowed.
  EXPECT_FALSE(c->Bind("", ""));
}

TEST_F(SlapdTest, SearchFindsOneUserCaseFree) {
  auto c = Plain();
  ASSERT_FALSE(c->Bind(Slapd::kAdmin, Slapd::kAdminPassword));
  SearchRequest req;
  req.BaseDN = Slapd::kBase;
  req.Scope = ScopeWholeSubtree;
  req.DerefAliases = DerefAlways;
  // The "or" needs just one branch to match, so cn=alice is enough to find the entry. The DN goes
  // through EscapeFilter because it is used as a value inside the filter.
  req.Filter = "(|(cn=alice)(distinguishedName=" + EscapeFilter(Slapd::kAlice) + "))";
  req.Attributes = {"CN", "mail", "sn"};
  auto [res, err] = c->Search(req);
  ASSERT_FALSE(err) << err.Text();
  ASSERT_EQ(res.Entries.size(), 1u);
  const Entry& e = *res.Entries[0];
  EXPECT_EQ(e.DN, Slapd::kAlice);
  EXPECT_EQ(e.GetAttributeValue("cn"), "alice");
  // The entry is asked for as "CN" and read as "cn", "Cn" and "MAIL": attribute names compare
  // without regard to case, whatever spelling the server returns.
  EXPECT_EQ(e.GetAttributeValue("Cn"), "alice");
  EXPECT_EQ(e.GetAttributeValue("MAIL"), "alice@example.com");
  // telephoneNumber was not requested, so it is absent from the entry. An absent attribute reads
  // as an empty list or an empty string and is not an error.
  EXPECT_EQ(e.GetAttributeValues("telephoneNumber").size(), 0u);
  EXPECT_EQ(e.GetAttributeValue("telephoneNumber"), "");

  // Unescaped, the star would act as a wildcard and the parenthesis would break the filter.
  // Escaped, both are plain characters of a name that matches nothing, which is a success with no
  // entries.
  req.Filter = "(cn=" + EscapeFilter("nobody*(") + ")";
  auto [none, err2] = c->Search(req);
  EXPECT_FALSE(err2) << err2.Text();
  EXPECT_TRUE(none.Entries.empty());
}

TEST_F(SlapdTest, SearchErrorsKeepEntriesAndConnection) {
  auto c = Plain();
  SearchRequest req;
  req.BaseDN = Slapd::kPeople;
  req.Scope = ScopeSingleLevel;
  req.Filter = "(uid=user*)";
  // 250 users match, so the server stops after three. The entries received before the error are
  // still returned beside it, so a caller must look at the error and not just at the list.
  req.SizeLimit = 3;
  auto [res, err] = c->Search(req);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Code(), LDAPResultSizeLimitExceeded);
  EXPECT_EQ(res.Entries.size(), 3u);

  // Zero means no limit, so the size limit cannot be what fails the next search.
  req.SizeLimit = 0;
  req.BaseDN = "ou=missing,dc=example,dc=com";
  auto [res2, err2] = c->Search(req);
  EXPECT_EQ(err2.Code(), LDAPResultNoSuchObject);

  // The parentheses are missing, so the client rejects the filter itself. The base is still the
  // missing one: a request that had reached the server would have come back with NoSuchObject
  // instead.
  req.Filter = "uid=x";
  auto [res3, err3] = c->Search(req);
  EXPECT_EQ(err3.Code(), ClientFilterSyntax);
  EXPECT_TRUE(res3.Entries.empty());
  EXPECT_FALSE(c->Bind(Slapd::kAlice, Slapd::kAlicePassword));
}

TEST_F(SlapdTest, SearchWithPagingOverAllUsers) {
  auto c = Plain();
  ASSERT_FALSE(c->Bind(Slapd::kAdmin, Slapd::kAdminPassword));
  SearchRequest req;
  req.BaseDN = Slapd::kPeople;
  req.Scope = ScopeSingleLevel;
  req.Filter = "(&(objectClass=inetOrgPerson)(uid=user*))";
  req.Attributes = {"uid"};
  // With 100 entries a page, 250 users arrive as 100 + 100 + 50, and the pages are joined into one
  // result.
  auto [res, err] = c->SearchWithPaging(req, 100);
  ASSERT_FALSE(err) << err.Text();
  ASSERT_EQ(res.Entries.size(), static_cast<size_t>(Slapd::kUsers));
  // The set drops duplicates, so 250 distinct names prove that no page repeated or skipped a user;
  // the entry count alone would not.
  std::set<std::string> uids;
  for (const auto& e : res.Entries) uids.insert(e->GetAttributeValue("uid"));
  EXPECT_EQ(uids.size(), static_cast<size_t>(Slapd::kUsers));
  EXPECT_TRUE(uids.count("user000") && uids.count("user249"));
  // Three pages came back, each with its paging control; the last cookie is empty.
  int pagingControls = 0;
  for (const auto& ctl : res.Controls) pagingControls += ctl->GetControlType() == ControlTypePaging;
  EXPECT_EQ(pagingControls, 3);
  // The request began without controls. SearchWithPaging adds its paging control to the caller's
  // own request and updates the cookie there, and an empty cookie marks the end of the result.
  ASSERT_EQ(req.Controls.size(), 1u);
  EXPECT_TRUE(std::dynamic_pointer_cast<ControlPaging>(req.Controls[0])->Cookie.empty());
}

TEST_F(SlapdTest, AddModifyCompareRenameDeleteRoundTrip) {
  auto c = Plain();
  ASSERT_FALSE(c->Bind(Slapd::kAdmin, Slapd::kAdminPassword));
  // The comma in the name would otherwise start a new DN component. EscapeDN is for the DN alone;
  // the cn attribute below takes the raw text "Bob, Jr.".
  std::string dn = "cn=" + EscapeDN("Bob, Jr.") + "," + Slapd::kPeople;
  AddRequest add(dn);
  add.AddAttribute({"objectClass", {"inetOrgPerson"}});
  add.AddAttribute({"cn", {"Bob, Jr."}});
  add.AddAttribute({"sn", {"Builder"}});
  add.AddAttribute({"mail", {"bob@example.com"}});
  // The second Add sits in the failure message, which gtest evaluates when the check fails. On
  // success the entry is added once, and the next line is the first to meet a duplicate.
  ASSERT_FALSE(c->Add(add)) << c->Add(add).Text();
  Error again = c->Add(add);
  EXPECT_EQ(again.Code(), LDAPResultEntryAlreadyExists);

  ModifyRequest mod;
  mod.DN = dn;
  mod.AddMod({ModReplace, {"mail", {"bob@builder.example"}}});
  mod.AddMod({ModAdd, {"telephoneNumber", {"+1 555 0100"}}});
  ASSERT_FALSE(c->Modify(mod));

  auto [isTrue, cerr] = c->Compare({dn, "mail", "bob@builder.example", {}});
  EXPECT_FALSE(cerr);
  EXPECT_TRUE(isTrue);
  auto [isFalse, cerr2] = c->Compare({dn, "mail", "bob@example.com", {}});
  EXPECT_FALSE(cerr2);
  EXPECT_FALSE(isFalse);
  // A missing entry also compares as false without an error, so this result does not tell
  // "different value" from "no such entry".
  auto [missing, cerr3] = c->Compare({"cn=ghost," + std::string(Slapd::kPeople), "mail", "x", {}});
  EXPECT_FALSE(cerr3);
  EXPECT_FALSE(missing);

  // The rename changes the entry's DN, so every later step must use newDN; the attributes set
  // under the old name have to survive it.
  std::string newDN = "cn=Robert," + std::string(Slapd::kPeople);
  ASSERT_FALSE(c->ModDn({dn, "cn=Robert", true, "", {}}));
  SearchRequest req;
  req.BaseDN = newDN;
  req.Filter = "(objectClass=*)";
  auto [res, serr] = c->Search(req);
  ASSERT_FALSE(serr) << serr.Text();
  ASSERT_EQ(res.Entries.size(), 1u);
  EXPECT_EQ(res.Entries[0]->GetAttributeValue("mail"), "bob@builder.example");
  EXPECT_EQ(res.Entries[0]->GetAttributeValue("telephoneNumber"), "+1 555 0100");

  ASSERT_FALSE(c->Delete({newDN, {}}));
  // Searching below a base that is gone is an error, unlike a filter that matches nothing.
  auto [gone, gerr] = c->Search(req);
  EXPECT_EQ(gerr.Code(), LDAPResultNoSuchObject);
  EXPECT_TRUE(gone.Entries.empty());
  EXPECT_EQ(c->Delete({newDN, {}}).Code(), LDAPResultNoSuchObject);
}

TEST_F(SlapdTest, PasswordModifyThenBindWithTheNewPassword) {
  auto c = Plain();
  ASSERT_FALSE(c->Bind(Slapd::kAdmin, Slapd::kAdminPassword));
  std::string dn = "cn=carol," + std::string(Slapd::kPeople);
  AddRequest add(dn);
  add.AddAttribute({"objectClass", {"inetOrgPerson"}});
  add.AddAttribute({"cn", {"carol"}});
  add.AddAttribute({"sn", {"C"}});
  add.AddAttribute({"userPassword", {"first-pw"}});
  ASSERT_FALSE(c->Add(add));
  PasswordModifyRequest pw;
  // The admin resets the password for carol, so the request names the user and carries no old
  // password.
  pw.UserIdentity = dn;
  pw.NewPasswd = "second-pw";
  ASSERT_FALSE(c->Passwd(pw));
  EXPECT_EQ(c->Bind(dn, "first-pw").Code(), LDAPResultInvalidCredentials);
  EXPECT_FALSE(c->Bind(dn, "second-pw"));
  // Each bind replaces the identity of the connection, which is now carol's. The admin must bind
  // again before the entry can be removed.
  ASSERT_FALSE(c->Bind(Slapd::kAdmin, Slapd::kAdminPassword));
  EXPECT_FALSE(c->Delete({dn, {}}));
}

TEST_F(SlapdTest, TlsFromTheFirstByte) {
  Connection c;
  c.Addr = Server().TlsAddr();
  c.IsSSL = true;
  c.TlsConfig = Trusting();
  ASSERT_FALSE(c.Connect()) << c.Connect().Text();
  EXPECT_FALSE(c.Bind(Slapd::kAlice, Slapd::kAlicePassword));
  SearchRequest req;
  req.BaseDN = Slapd::kPeople;
  req.Scope = ScopeSingleLevel;
  req.Filter = "(uid=user1*)";
  auto [res, err] = c.Search(req);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(res.Entries.size(), 100u);  // user100 .. user199
  c.Close();
}

TEST_F(SlapdTest, StartTlsUpgradesTheStream) {
  Connection c;
  c.Addr = Server().PlainAddr();
  c.IsTLS = true;
  c.TlsConfig = Trusting();
  // The certificate also names "localhost". Setting it here makes the check use this name instead
  // of the address in Addr.
  c.TlsConfig.ServerName = "localhost";
  Error err = c.Connect();
  ASSERT_FALSE(err) << err.Text();
  // The caller asked for IsTLS alone; Connect sets IsSSL itself once the stream is encrypted.
  EXPECT_TRUE(c.IsSSL);
  EXPECT_FALSE(c.Bind(Slapd::kAlice, Slapd::kAlicePassword));
  EXPECT_EQ(c.Bind(Slapd::kAlice, "wrong").Code(), LDAPResultInvalidCredentials);
}

TEST_F(SlapdTest, TlsVerifiesCertificateAndName) {
  {
    Connection c;  // system roots do not know the test certificate
    c.Addr = Server().TlsAddr();
    c.IsSSL = true;
    Error err = c.Connect();
    ASSERT_TRUE(err);
    EXPECT_NE(err.Text().find("certificate verification failed"), std::string::npos) << err.Text();
  }
  {
    Connection c;  // trusted certificate, wrong name
    c.Addr = Server().TlsAddr();
    c.IsSSL = true;
    c.TlsConfig = Trusting();
    // The address is one the certificate names and its issuer is trusted, so this overriding name
    // is the one reason left for the failure.
    c.TlsConfig.ServerName = "ldap.example.org";
    Error err = c.Connect();
    ASSERT_TRUE(err);
    EXPECT_NE(err.Text().find("certificate verification failed"), std::string::npos) << err.Text();
  }
  {
    Connection c;  // StartTLS fails the same way
    c.Addr = Server().PlainAddr();
    c.IsTLS = true;
    Error err = c.Connect();
    ASSERT_TRUE(err);
    EXPECT_NE(err.Text().find("certificate verification failed"), std::string::npos) << err.Text();
    c.Close();
  }
  {
    Connection c;  // explicitly unverified
    c.Addr = Server().TlsAddr();
    c.IsSSL = true;
    c.TlsConfig.InsecureSkipVerify = true;
    ASSERT_FALSE(c.Connect());
    // Without a CA file or a matching setting the handshake now passes, and the bind shows that
    // the encrypted stream really carries requests.
    EXPECT_FALSE(c.Bind(Slapd::kAlice, Slapd::kAlicePassword));
  }
}

TEST_F(SlapdTest, SslAndStartTlsTogetherFailAlreadyEncrypted) {
  Connection c;
  c.Addr = Server().TlsAddr();
  c.IsSSL = true;
  c.IsTLS = true;
  c.TlsConfig = Trusting();
  // The TLS handshake succeeds first and the StartTLS that follows is refused. Connect therefore
  // returns an error while the encrypted connection stays open, and the bind below still works on
  // it.
  Error err = c.Connect();
  EXPECT_EQ(err.Code(), ClientTransportFailure);
  EXPECT_EQ(err.Message(), "Already encrypted");
  // The StartTLS took id 1; the connection still serves requests.
  EXPECT_FALSE(c.Bind(Slapd::kAlice, Slapd::kAlicePassword));
  c.Close();
}

TEST_F(SlapdTest, ReadTimeoutSendsAbandonAndConnectionStaysUsable) {
  auto c = Plain();
  c->AbandonMessageOnReadTimeout = true;
  c->ReadTimeout = {-1};  // expires at once
  SearchRequest req;
  req.BaseDN = Slapd::kPeople;
  req.Scope = ScopeSingleLevel;
  req.Filter = "(uid=*)";
  auto [res, err] = c->Search(req);
  EXPECT_EQ(err.Code(), ClientTransportFailure);
  EXPECT_EQ(err.Message(), "Timeout waiting for Message");
  // (A bind is not timed out here: a directory may hold a connection's later operations back while an
  // abandoned bind is pending, which would make the check below depend on the server's timing.)
  c->ReadTimeout = {60 * toolkit::Duration::Second};
  EXPECT_FALSE(c->Bind(Slapd::kAlice, Slapd::kAlicePassword));
  // Answers to the abandoned search may still arrive. Exactly 250 entries here show that they were
  // not mixed into this search.
  auto [res2, err2] = c->Search(req);
  EXPECT_FALSE(err2) << err2.Text();
  EXPECT_EQ(res2.Entries.size(), static_cast<size_t>(Slapd::kUsers));
}

TEST_F(SlapdTest, ConcurrentSearchesOnOneConnection) {
  auto c = Plain();
  std::vector<std::thread> threads;
  // Both vectors have their full size before the threads start, so each thread writes its own slot
  // without a lock. The results are checked after the joins.
  std::vector<size_t> counts(4);
  std::vector<Error> errs(4);
  for (int i = 0; i < 4; ++i) {
    // The index is captured by value because the loop changes it while the threads run.
    threads.emplace_back([&, i] {
      SearchRequest req;
      req.BaseDN = Slapd::kPeople;
      req.Scope = ScopeSingleLevel;
      req.Filter = "(uid=user" + std::to_string(i) + "*)";
      auto [res, err] = c->Search(req);
      counts[static_cast<size_t>(i)] = res.Entries.size();
      errs[static_cast<size_t>(i)] = err;
    });
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(errs[static_cast<size_t>(i)]) << errs[static_cast<size_t>(i)].Text();
  // The names run from user000 to user249: prefix 0 covers 000 to 099, prefix 1 covers 100 to 199,
  // prefix 2 just 200 to 249, and prefix 3 nothing.
  EXPECT_EQ(counts[0], 100u);
  EXPECT_EQ(counts[1], 100u);
  EXPECT_EQ(counts[2], 50u);
  EXPECT_EQ(counts[3], 0u);
}

TEST_F(SlapdTest, ClosedConnectionRefusesAtOnce) {
  auto c = Plain();
  c->Close();
  // A second Close must be harmless.
  c->Close();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  Error err;
  // Right after Close a bind may still fail with another message, so the loop repeats until the
  // final one appears. The deadline keeps a wrong message from looping forever; the checks below
  // then fail.
  do {
    err = c->Bind(Slapd::kAlice, Slapd::kAlicePassword);
  } while (err.Message() != "MessageID channel is closed." && std::chrono::steady_clock::now() < deadline);
  EXPECT_EQ(err.Code(), ClientConnectionClosed);
  EXPECT_EQ(err.Message(), "MessageID channel is closed.");
}

TEST_F(SlapdTest, DialFailsWithinTheTimeout) {
  Connection c;
  // Nothing normally listens on port 1 of the loopback address, so the dial itself fails, and its
  // error has to name the address.
  c.Addr = "127.0.0.1:1";
  c.NetworkConnectTimeout = {2 * toolkit::Duration::Second};
  Error err = c.Connect();
  ASSERT_TRUE(err);
  EXPECT_NE(err.Text().find("dial tcp 127.0.0.1:1"), std::string::npos) << err.Text();
  c.Close();
}

}  // namespace
}  // namespace ldap
