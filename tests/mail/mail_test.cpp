// The mail library against a local SMTP server: delivery over STARTTLS with the server's certificate
// trusted through the CA setting, the wire form a mail reader decodes back to what was sent, the refusal
// to hand credentials to a server without STARTTLS or with an untrusted certificate, errors that name
// their step and never carry the password, addresses refused before any connection, and the queue that
// sends behind the answer (bounded, reporting failures, stopping cleanly).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "mail/mail.h"
#include "mail/send_queue.h"
#include "mail/smtp_sink.h"

namespace mail_test {
namespace {

// Drives the mail library against SmtpSink servers that record the commands and mails they
// receive. The send tests call mail::Send directly and then compare the returned error with the
// sink's events, so they show both what failed and how far the dialogue got. The queue tests push
// the same settings and messages to a worker, use Hold and WaitForEhlo to stop it at a known
// point, and read Reports and Counts after Flush or Stop. The address, host and compose tests need
// no server.
const char* kSender = "noreply@bank.example";
// The tests search for this text in error messages and in the raw mail, so it must be distinctive
// enough not to occur there by chance.
const char* kPassword = "s3cret-Pa55word";

// Returns settings that work with a sink expecting the same login. Each test gets its own copy and
// spoils the one field it is about.
mail::Settings SettingsFor(const SmtpSink& sink) {
  mail::Settings s;
  s.Host = sink.HostSetting();
  s.Sender = kSender;
  s.Password = kPassword;
  s.CAFile = sink.CAFile();
  return s;
}

mail::Message Hello(const std::string& to = "ann@bank.example") {
  return mail::Message{to, "Hello", "<html><body>Hi</body></html>"};
}

// The texts a queue's report function received.
struct Reports {
  // The report function runs on the queue's worker while the test thread may be reading, so both
  // sides take this lock.
  std::mutex mu;
  std::vector<std::string> texts;
  mail::SendQueue::Report Into() {
    // The function keeps a pointer to this object, not a copy, so the object must still exist
    // whenever the queue reports.
    return [this](const std::string& t) {
      std::lock_guard lock(mu);
      texts.push_back(t);
    };
  }
  // Hands out a copy made under the lock, so the caller can look through it while further reports
  // arrive.
  std::vector<std::string> Taken() {
    std::lock_guard lock(mu);
    return texts;
  }
};

// A listening loopback socket that never answers; closing it gives a port nobody listens on.
struct SilentPort {
  // The kernel completes connections to a listening socket by itself, up to its backlog, even
  // though accept is never called. A client therefore connects and then waits in vain for a
  // greeting.
  int fd = -1;
  // Stays 0 when any step of the setup fails, which the test checks before using it.
  int port = 0;
  SilentPort() {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed port asks the kernel to choose a free one; getsockname below reads back which one
    // it was.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd, 4) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
      port = ntohs(a.sin_port);
  }
  void Close() {
    if (fd >= 0) ::close(fd);
    // Marks the socket as closed, so the destructor does not close a descriptor number that may by
    // then belong to something else.
    fd = -1;
  }
  ~SilentPort() { Close(); }
};

TEST(MailSend, DeliversOverStartTlsWithTheHeadersAndTheHtmlBody) {
  SmtpSink sink(true, kSender, kPassword);
  ASSERT_EQ(sink.StartError(), "");
  // The ampersand, equals signs and quotes must arrive unchanged: the equals sign is special in
  // quoted-printable text, and the link would break if any of them were altered.
  const std::string body = "<html><body>Hi, <br/><br/> <a href='http://h/x?1=a&2=b'>Click</a></body></html>";
  ASSERT_FALSE(mail::Send(SettingsFor(sink), mail::Message{"ann@bank.example", "[no-reply] Self password reset", body}));

  auto m = sink.WaitForMail();
  ASSERT_TRUE(m);
  EXPECT_TRUE(m->tls);
  EXPECT_EQ(m->from, kSender);
  EXPECT_EQ(m->to, std::vector<std::string>{"ann@bank.example"});
  EXPECT_EQ(m->headers.GetString("From"), kSender);
  EXPECT_EQ(m->headers.GetString("To"), "ann@bank.example");
  EXPECT_EQ(m->headers.GetString("Subject"), "[no-reply] Self password reset");
  EXPECT_NE(m->headers.GetString("Date"), "");
  // "@bank.example>" has 14 characters, so finding it at size - 14 means that the ID ends with the
  // sender's domain.
  EXPECT_EQ(m->headers.GetString("Message-ID").find("@bank.example>"),
            m->headers.GetString("Message-ID").size() - 14) << m->headers.GetString("Message-ID");
  EXPECT_EQ(m->contentType, "text/html");
  EXPECT_EQ(m->charset, "utf-8");
  EXPECT_EQ(m->body, body);
  EXPECT_EQ(m->raw.find(kPassword), std::string::npos);

  // The login came once, over TLS, and was accepted.
  EXPECT_EQ(sink.Events("AUTH"), std::vector<std::string>{std::string("AUTH 1 ") + kSender + " 1"});
  // A client greets again after STARTTLS, so an EHLO is accepted from either side of the switch to
  // TLS.
  for (const auto& e : sink.Events("EHLO")) EXPECT_TRUE(e == "EHLO 0" || e == "EHLO 1") << e;
}

TEST(MailSend, AMailReaderDecodesWhatWasSent) {
  struct Case {
    const char* what;
    std::string subject;
    std::string body;
    // Differs from body where line ends are normalised: "a\nb\rc" is read back as "a\r\nb\r\nc".
    std::string read;  // the body as the reader gets it (line ends as CRLF)
  };
  // With its tags this line has 1507 characters, more than the 998 that a mail line may hold. It
  // has to be split for the transfer and joined again by the reader.
  const std::string longLine(1500, 'x');
  // A line holding a single dot ends the message in SMTP, so such lines need an extra dot on the
  // wire that the receiver removes. The text "=3D" in the last case must come back as those three
  // characters and not be decoded to an equals sign.
  const std::vector<Case> cases = {
      {"lines that begin with a dot", "Dots", "first\r\n.\r\n..two\r\n.", "first\r\n.\r\n..two\r\n."},
      {"bare line feeds", "Lines", "a\nb\rc", "a\r\nb\r\nc"},
      {"letters beyond ASCII", "Grüße — ©", "<p>Grüße, € und ©</p>", "<p>Grüße, € und ©</p>"},
      {"a line longer than the wire allows", "Long", "<p>" + longLine + "</p>", "<p>" + longLine + "</p>"},
      {"a line end in the subject", "one\r\nBcc: x@y.z", "b", "b"},
      {"equals signs and trailing blanks", "Eq", "a=b \r\n=3D\t\r\nü ", "a=b \r\n=3D\t\r\nü "},
  };
  SmtpSink sink(true, kSender, kPassword);
  ASSERT_EQ(sink.StartError(), "");
  for (const auto& c : cases) {
    ASSERT_FALSE(mail::Send(SettingsFor(sink), mail::Message{"ann@bank.example", c.subject, c.body})) << c.what;
    // Each wait takes the next mail, so there is one wait for each send; otherwise a case would be
    // compared with the mail of the case before it.
    auto m = sink.WaitForMail();
    ASSERT_TRUE(m) << c.what;
    EXPECT_EQ(m->body, c.read) << c.what;
    std::string subject = c.subject;
    for (char& ch : subject)
      if (ch == '\r' || ch == '\n') ch = ' ';
    EXPECT_EQ(m->headers.GetString("Subject"), subject) << c.what;
    // The text after the line end must stay inside the subject and become neither a header nor a
    // further recipient.
    EXPECT_EQ(m->headers.GetString("Bcc"), "") << c.what;
    EXPECT_EQ(m->to, std::vector<std::string>{"ann@bank.example"}) << c.what;
  }
}

TEST(MailSend, AServerWithoutStartTlsGetsNoCredentials) {
  // The first argument makes this sink offer no STARTTLS.
  SmtpSink sink(false, kSender, kPassword);
  ASSERT_EQ(sink.StartError(), "");
  toolkit::Error err = mail::Send(SettingsFor(sink), Hello());
  ASSERT_TRUE(err);
  EXPECT_NE(err.Text().find("STARTTLS"), std::string::npos) << err.Text();
  EXPECT_EQ(err.Text().find(kPassword), std::string::npos) << err.Text();
  EXPECT_FALSE(sink.Events("EHLO").empty());  // it was reached
  // No AUTH and no MAIL event means that neither the login nor the message went out over the plain
  // connection.
  EXPECT_TRUE(sink.Events("AUTH").empty());
  EXPECT_TRUE(sink.Events("MAIL").empty());
}

TEST(MailSend, AnUntrustedCertificateStopsTheSendBeforeTheLogin) {
  SmtpSink sink(true, kSender, kPassword);
  ASSERT_EQ(sink.StartError(), "");
  mail::Settings s = SettingsFor(sink);
  s.CAFile.clear();  // the system's authorities do not know the sink's certificate
  toolkit::Error err = mail::Send(s, Hello());
  ASSERT_TRUE(err);
  // The message names the step and the host, so an administrator can tell a certificate problem
  // from a refused login.
  EXPECT_NE(err.Text().find("mail: STARTTLS with " + sink.HostSetting()), std::string::npos) << err.Text();
  EXPECT_TRUE(sink.Events("AUTH").empty());
  EXPECT_TRUE(sink.Events("MAIL").empty());
}

TEST(MailSend, ARefusedLoginNamesTheStepAndNotThePassword) {
  // The sink expects another password than SettingsFor supplies, so TLS succeeds and the login is
  // what fails.
  SmtpSink sink(true, kSender, "another password");
  ASSERT_EQ(sink.StartError(), "");
  toolkit::Error err = mail::Send(SettingsFor(sink), Hello());
  ASSERT_TRUE(err);
  // rfind with position 0 looks at the start alone, so a result of 0 means that the text begins
  // with this prefix.
  EXPECT_EQ(err.Text().rfind(std::string("mail: login as ") + kSender + " at " + sink.HostSetting() + " failed", 0), 0u)
      << err.Text();
  EXPECT_EQ(err.Text().find(kPassword), std::string::npos) << err.Text();
  // The trailing 0 marks a refused login; an accepted one ends in 1. One event also shows that the
  // login was not tried again.
  EXPECT_EQ(sink.Events("AUTH"), std::vector<std::string>{std::string("AUTH 1 ") + kSender + " 0"});
  EXPECT_TRUE(sink.Events("MAIL").empty());
}

TEST(MailSend, ConnectingAndSilentServersFailWithTheirStep) {
  SilentPort silent;
  ASSERT_GT(silent.port, 0);
  mail::Settings s;
  s.Host = "127.0.0.1:" + std::to_string(silent.port);
  s.Sender = kSender;
  s.Password = kPassword;
  // The silent server never sends a greeting, so this limit is what ends the wait, after half a
  // second.
  s.TransferTimeoutMs = 500;
  toolkit::Error err = mail::Send(s, Hello());
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text().rfind("mail: waiting for the greeting of " + s.Host + " failed", 0), 0u) << err.Text();

  // With the listener gone the same address refuses connections, so the error must now name the
  // connecting step instead of the greeting.
  silent.Close();
  err = mail::Send(s, Hello());
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text().rfind("mail: connecting to " + s.Host + " failed", 0), 0u) << err.Text();
  EXPECT_EQ(err.Text().find(kPassword), std::string::npos) << err.Text();
}

TEST(MailSend, BadAddressesAndMissingSettingsAreRefusedBeforeAnyConnection) {
  SmtpSink sink(true, kSender, kPassword);
  ASSERT_EQ(sink.StartError(), "");
  struct Case {
    const char* what;
    std::string sender, to, host, password;
  };
  const std::string host = sink.HostSetting();
  // Each row spoils one value and keeps the others valid, so a refusal can be traced to that
  // value. The rows with line ends would add a header or an SMTP command if they were passed on,
  // and 70000 lies above the highest port, 65535.
  const std::vector<Case> cases = {
      {"a header after the recipient", kSender, "a@b.c\r\nBcc: x@y.z", host, kPassword},
      {"a line feed after the recipient", kSender, "a@b.c\n", host, kPassword},
      {"a named recipient", kSender, "Ann <a@b.c>", host, kPassword},
      {"two recipients", kSender, "a@b.c, d@e.f", host, kPassword},
      {"a command in the recipient", kSender, "a@b.c>\r\nRCPT TO:<x@y.z", host, kPassword},
      {"no recipient", kSender, "", host, kPassword},
      {"a header after the sender", "n@bank.example\r\nBcc: x@y.z", "a@b.c", host, kPassword},
      {"no password", kSender, "a@b.c", host, ""},
      {"no host", kSender, "a@b.c", "", kPassword},
      {"a host with a path", kSender, "a@b.c", host + "/x", kPassword},
      {"a port out of range", kSender, "a@b.c", "127.0.0.1:70000", kPassword},
  };
  for (const auto& c : cases) {
    mail::Settings s = SettingsFor(sink);
    s.Sender = c.sender;
    s.Host = c.host;
    s.Password = c.password;
    toolkit::Error err = mail::Send(s, Hello(c.to));
    EXPECT_TRUE(err) << c.what;
    EXPECT_EQ(err.Text().find(kPassword), std::string::npos) << c.what;
  }
  // One check after the loop covers all rows: had any of them got as far as talking to this sink,
  // an EHLO would be recorded.
  EXPECT_TRUE(sink.Events("EHLO").empty());
}

TEST(MailAddress, OnePlainAddressOnly) {
  struct Case {
    const char* address;
    bool plain;
  };
  // The refused rows include addresses that a mail program might accept, such as one in angle
  // brackets or one with a trailing blank. The function does not trim or repair its input.
  const std::vector<Case> cases = {
      {"ann@bank.example", true},         {"a.b+tag@sub.bank-x.example", true}, {"ann@localhost", true},
      {"ann@[127.0.0.1]", true},          {"o'neil@bank.example", true},        {"", false},
      {"ann", false},                     {"@bank.example", false},             {"ann@", false},
      {"ann@bank..example", false},       {".ann@bank.example", false},         {"a..b@bank.example", false},
      {"ann@-bank.example", false},       {"ann @bank.example", false},         {"ann@bank.example ", false},
      {"<ann@bank.example>", false},      {"ann@bank.example,b@c.d", false},    {"ann@bank.example\r\n", false},
      {"a\"b@bank.example", false},       {"ann@bank.example.", false},         {"ann@b_c.example", false},
  };
  for (const auto& c : cases) EXPECT_EQ(mail::IsPlainAddress(c.address), c.plain) << c.address;
  // 250 letters and the 5 characters of "@b.cd" make 255. Each character is allowed, so it is the
  // length that rules the address out.
  EXPECT_FALSE(mail::IsPlainAddress(std::string(250, 'a') + "@b.cd"));
}

TEST(MailHost, TheSubmissionPortUnlessTheSettingNamesAnother) {
  struct Case {
    const char* setting;
    bool ok;
    const char* host;
    int port;
  };
  // Without a port the result is 587. An IPv6 address needs brackets, which are removed from the
  // host, so "[::1]:2525" gives "::1" and 2525. An empty port, port 0 and a second colon outside
  // brackets are errors and do not fall back to 587.
  const std::vector<Case> cases = {
      {"smtp.bank.example", true, "smtp.bank.example", 587}, {"smtp.bank.example:2525", true, "smtp.bank.example", 2525},
      {"127.0.0.1:25", true, "127.0.0.1", 25},               {"[::1]:2525", true, "::1", 2525},
      {"[::1]", true, "::1", 587},                           {"", false, "", 0},
      {"smtp.bank.example:", false, "", 0},                  {"smtp.bank.example:0", false, "", 0},
      {"smtp.bank.example:x", false, "", 0},                 {"user@smtp.bank.example", false, "", 0},
      {"smtp://smtp.bank.example", false, "", 0},            {"smtp.bank.example/path", false, "", 0},
      {"[::1", false, "", 0},                                {"smtp.bank.example:25:26", false, "", 0},
  };
  for (const auto& c : cases) {
    auto [hp, err] = mail::ParseHost(c.setting);
    EXPECT_EQ(!err, c.ok) << c.setting << ": " << err.Text();
    // For a refused setting the host and port in the table are placeholders and are not compared.
    if (c.ok) {
      EXPECT_EQ(hp.Host, c.host) << c.setting;
      EXPECT_EQ(hp.Port, c.port) << c.setting;
    }
  }
}

TEST(MailCompose, DateAndMessageIdHeaders) {
  // The time and the ID are passed in, so the text is the same on every run and can be compared
  // exactly.
  auto [text, err] = mail::Compose(kSender, Hello(), toolkit::Time::Unix(1800000000), "abc.1");
  ASSERT_FALSE(err);
  // 1800000000 seconds after the epoch is 08:00 UTC on that Friday. The line end in front of the
  // name makes sure that it stands at the start of a header line.
  EXPECT_NE(text.find("\r\nDate: Fri, 15 Jan 2027 08:00:00 +0000\r\n"), std::string::npos) << text;
  // The part after the at sign is taken from the sender's address.
  EXPECT_NE(text.find("\r\nMessage-ID: <abc.1@bank.example>\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\r\nContent-Type: text/html; charset=UTF-8\r\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace mail_test

namespace mail_test {
namespace {

TEST(MailSendQueue, PushReturnsWhileTheServerHoldsTheSendAndAFullQueueRefuses) {
  SmtpSink sink(true, kSender, kPassword);
  ASSERT_EQ(sink.StartError(), "");
  // The hold must be in place before the first push, or the worker could finish that mail before
  // the queue fills up.
  ASSERT_TRUE(sink.Hold(true));
  // The capacity counts waiting mails and not the one being sent: a is in hand, b and c fill the
  // two places, and d is refused.
  mail::SendQueue queue(2);
  Reports reports;
  ASSERT_TRUE(queue.Push(SettingsFor(sink), Hello("a@bank.example"), reports.Into()));
  // The worker has reached the server, which holds it: the pushes still return at once.
  ASSERT_TRUE(sink.WaitForEhlo(1));
  EXPECT_TRUE(queue.Push(SettingsFor(sink), Hello("b@bank.example"), reports.Into()));
  EXPECT_TRUE(queue.Push(SettingsFor(sink), Hello("c@bank.example"), reports.Into()));
  EXPECT_FALSE(queue.Push(SettingsFor(sink), Hello("d@bank.example"), reports.Into()));  // two wait: full
  EXPECT_TRUE(sink.Events("MAIL").empty());

  // The sink must be released before Flush, which would otherwise wait for a send that cannot go
  // on.
  ASSERT_TRUE(sink.Hold(false));
  queue.Flush();
  for (const char* to : {"a@bank.example", "b@bank.example", "c@bank.example"}) {
    auto m = sink.WaitForMail();
    ASSERT_TRUE(m) << to;
    EXPECT_EQ(m->to, std::vector<std::string>{to});
  }
  // The refused push is not reported here either; its caller learns of it from the return value
  // alone.
  EXPECT_TRUE(reports.Taken().empty());
  const mail::SendQueue::Totals t = queue.Counts();
  EXPECT_EQ(t.queued, 3u);
  EXPECT_EQ(t.sent, 3u);
  // Four pushes: three were queued and one refused. A refused mail does not count as queued.
  EXPECT_EQ(t.refused, 1u);
}

TEST(MailSendQueue, AFailedSendIsReportedWithItsStepAndTheNextOneStillGoes) {
  SmtpSink tls(true, kSender, kPassword), plain(false, kSender, kPassword);
  ASSERT_EQ(tls.StartError(), "");
  ASSERT_EQ(plain.StartError(), "");
  mail::SendQueue queue;
  Reports reports;
  // The push succeeds although this server will fail the send, because the failure happens later
  // on the worker and reaches the caller through the report function.
  ASSERT_TRUE(queue.Push(SettingsFor(plain), Hello("a@bank.example"), reports.Into()));
  ASSERT_TRUE(queue.Push(SettingsFor(tls), Hello("b@bank.example"), reports.Into()));
  queue.Flush();
  const std::vector<std::string> texts = reports.Taken();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find("STARTTLS"), std::string::npos) << texts[0];
  EXPECT_EQ(texts[0].find(kPassword), std::string::npos) << texts[0];
  EXPECT_TRUE(plain.Events("AUTH").empty());
  // The failing mail was queued first, so this arrival shows that the worker went on after the
  // error.
  auto m = tls.WaitForMail();
  ASSERT_TRUE(m);
  EXPECT_EQ(m->to, std::vector<std::string>{"b@bank.example"});
  EXPECT_EQ(queue.Counts().failed, 1u);
}

TEST(MailSendQueue, AStopEndsTheSendInHandAndDropsWhatWaitsEachReported) {
  SmtpSink sink(true, kSender, kPassword);
  ASSERT_EQ(sink.StartError(), "");
  ASSERT_TRUE(sink.Hold(true));
  // The queue is so large that a refused push below must come from the stop and not from lack of
  // room.
  mail::SendQueue queue(1000);
  Reports reports;
  ASSERT_TRUE(queue.Push(SettingsFor(sink), Hello("a@bank.example"), reports.Into()));
  ASSERT_TRUE(sink.WaitForEhlo(1));
  ASSERT_TRUE(queue.Push(SettingsFor(sink), Hello("b@bank.example"), reports.Into()));
  // A stop with no grace (a length, not a wait): nothing waiting is sent. The test waits for what it checks
  // below: the first refused push, then the held send's mail.
  std::thread stopper([&] { queue.Stop(std::chrono::milliseconds::zero()); });
  // Once the stop has begun a push is refused (the queue is far from full); what was taken before waits.
  while (queue.Push(SettingsFor(sink), Hello("late@bank.example"), reports.Into())) std::this_thread::yield();
  // Read after the first refusal, when nothing more is accepted, so the number is final. It
  // includes a, b and however many late mails got in before the stop.
  const uint64_t queued = queue.Counts().queued;
  ASSERT_TRUE(sink.Hold(false));
  stopper.join();

  auto m = sink.WaitForMail();
  ASSERT_TRUE(m);
  EXPECT_EQ(m->to, std::vector<std::string>{"a@bank.example"});
  const std::vector<std::string> texts = reports.Taken();
  // All accepted mails except a are dropped, each with its own report: with five late mails,
  // queued is 7 and there are 6 reports.
  ASSERT_EQ(texts.size(), queued - 1);
  // The first report is for b, the oldest waiting mail, so the drops follow the order of the
  // queue.
  EXPECT_EQ(texts[0], "the mail to b@bank.example was dropped: the server stopped");
  const mail::SendQueue::Totals t = queue.Counts();
  EXPECT_EQ(t.sent, 1u);
  EXPECT_EQ(t.dropped, queued - 1);
  EXPECT_EQ(sink.Events("MAIL").size(), 1u);
  // The refusal is permanent: a stopped queue takes no more mail after its worker has finished.
  EXPECT_FALSE(queue.Push(SettingsFor(sink), Hello("after@bank.example"), reports.Into()));
}

TEST(MailSendQueue, AMessageMadeOnTheWorkerIsSentAndNoneOrAFailureToMakeItSendsNothing) {
  SmtpSink sink(true, kSender, kPassword);
  ASSERT_EQ(sink.StartError(), "");
  mail::SendQueue queue;
  Reports reports;
  std::thread::id madeOn;
  // This form of Push takes a function that builds the message on the worker. It writes madeOn by
  // reference, so the test may read that variable only after Flush.
  ASSERT_TRUE(queue.Push(SettingsFor(sink), "a@bank.example", [&]() -> std::optional<mail::Message> {
    madeOn = std::this_thread::get_id();
    return Hello("a@bank.example");
  }, reports.Into()));
  ASSERT_TRUE(queue.Push(SettingsFor(sink), "b@bank.example", []() -> std::optional<mail::Message> { return std::nullopt; },
                         reports.Into()));
  ASSERT_TRUE(queue.Push(SettingsFor(sink), "c@bank.example",
                         []() -> std::optional<mail::Message> { throw std::runtime_error("no store"); }, reports.Into()));
  queue.Flush();
  EXPECT_NE(madeOn, std::this_thread::get_id());
  // A maker that returns nothing is a quiet decision not to send and gives no report, while an
  // exception is caught and reported with its text. The worker survives both.
  EXPECT_EQ(reports.Taken(), std::vector<std::string>{"the mail could not be made: no store"});
  auto m = sink.WaitForMail();
  ASSERT_TRUE(m);
  EXPECT_EQ(m->to, std::vector<std::string>{"a@bank.example"});
  EXPECT_EQ(sink.Events("MAIL").size(), 1u);
  const mail::SendQueue::Totals t = queue.Counts();
  EXPECT_EQ(t.sent, 1u);
  // Counts the empty result and the exception together, since neither produced a message.
  EXPECT_EQ(t.composedNone, 2u);
}

TEST(MailSendQueue, AStopWithGraceSendsWhatWaits) {
  SmtpSink sink(true, kSender, kPassword);
  ASSERT_EQ(sink.StartError(), "");
  mail::SendQueue queue;
  Reports reports;
  for (const char* to : {"a@bank.example", "b@bank.example"})
    ASSERT_TRUE(queue.Push(SettingsFor(sink), Hello(to), reports.Into()));
  // The minute is an upper limit and not a delay: Stop sends the waiting mails and returns when
  // they are done. There is no Flush before it, so the mails depend on this grace.
  queue.Stop(std::chrono::minutes(1));
  EXPECT_EQ(queue.Counts().sent, 2u);
  EXPECT_TRUE(reports.Taken().empty());
  EXPECT_TRUE(sink.WaitForMail());
  EXPECT_TRUE(sink.WaitForMail());
}

}  // namespace
}  // namespace mail_test
