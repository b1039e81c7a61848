// web-cb's password reset over loopback HTTP with a local SMTP server (STARTTLS, as the tests' sink):
// the answer time of a request for an address with an account (a token made, the mail queued) beside
// one for an address without (logged only), in one run. The look-up, the token and the mail go behind the
// answer; each iteration waits for the queue outside its timing, so that the queue never fills.
// The ratio known / unknown is printed; near 1 the two answers cannot be told apart by their time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "acl/v2/acl.h"
#include "common/ratio.h"
#include "mail/send_queue.h"
#include "mail/smtp_sink.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "webcb_controllers/fixture.h"

namespace {

using toolkit::M;
using toolkit::Value;

const char* kSender = "noreply@bank.example";
const char* kMailPassword = "mail-Pa55";

struct Server : webcb_controllers_test::ServerTest {
  void TestBody() override {}
  using ServerTest::InsertAcl;
  using ServerTest::Post;
  using ServerTest::SetUpTestSuite;
  using ServerTest::Shutdown;
  using ServerTest::base_;
};

std::unique_ptr<mail_test::SmtpSink> gSink;

std::string Body(const std::string& email) {
  return toolkit::Jsonify(Value(M{{"email", email}, {"baseurl", "http://localhost:8090/web-cb"}}));
}

void Reset(benchmark::State& state, const std::string& email) {
  webcb_controllers_test::Browser b;
  for (auto _ : state) {
    acl::v2::ResetLoginThrottle();
    auto a = Server::Post(b, "/web-cb/acluser/resetpassword", Body(email));
    if (a.status != 200) state.SkipWithError("the reset failed");
    // Both kinds wait, outside their timing, for the work behind the answer (the look-up, and for the
    // account the mail), so that neither request runs beside the other's.
    // Then one untimed request of an address without an account, its work waited for too, so that
    // both kinds start alike after the long mail exchange.
    state.PauseTiming();
    mail::ResetMailQueue().Flush();
    gSink->Events();  // read what the sink reported, so that its output never fills
    acl::v2::ResetLoginThrottle();
    (void)Server::Post(b, "/web-cb/acluser/resetpassword", Body("warm@bank.example"));
    mail::ResetMailQueue().Flush();
    state.ResumeTiming();
  }
}

void BM_ResetKnownAddress(benchmark::State& state) { Reset(state, "rita@bank.example"); }
void BM_ResetUnknownAddress(benchmark::State& state) { Reset(state, "nobody@bank.example"); }
BENCHMARK(BM_ResetKnownAddress)->Unit(benchmark::kMillisecond)->Repetitions(3)->Iterations(100);
BENCHMARK(BM_ResetUnknownAddress)->Unit(benchmark::kMillisecond)->Repetitions(3)->Iterations(100);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Server::SetUpTestSuite();
  gSink = std::make_unique<mail_test::SmtpSink>(true, kSender, kMailPassword);
  if (!gSink->StartError().empty()) {
    std::fprintf(stderr, "the SMTP sink did not start: %s\n", gSink->StartError().c_str());
    return 1;
  }
  Server::InsertAcl("acl_users", M{{"_id", "u-rita"}, {"id", "u-rita"}, {"loginid", "rita"}, {"email", "rita@bank.example"},
                                   {"enable", true}, {"logintype", 0}, {"groups", Value(toolkit::List{})}});
  Server::base_->Mail.Host = gSink->HostSetting();
  Server::base_->Mail.Sender = kSender;
  Server::base_->Mail.Password = kMailPassword;
  Server::base_->Mail.CAFile = gSink->CAFile();
  Server::base_->PasswordResetBaseURL = "http://pxq.bank.example/web-cb";
  pxqbench::RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  if (auto r = times.Ratio("BM_ResetKnownAddress", "BM_ResetUnknownAddress"))
    std::printf("answer time, known / unknown address: %.2f\n", *r);
  mail::ResetMailQueue().Flush();
  gSink.reset();
  Server::Shutdown();
  return 0;
}
