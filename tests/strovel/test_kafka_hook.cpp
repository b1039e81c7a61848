/*
 * Tests the Kafka log hook against librdkafka's in-process mock cluster, which the fixture creates
 * afresh for each test with one broker and a two-partition topic. A test calls the hook, waits
 * with Flush where it needs the outcome, and then reads the topic back with a consumer of its own
 * or checks the hook's counters and its printed failure lines. SniffingProxy can stand between
 * hook and broker to show the client id as sent on the wire. The fixture also fixes the process's
 * time zone, on which the expected time stamps depend.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <librdkafka/rdkafka.h>
#include <librdkafka/rdkafka_mock.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <latch>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "strovel/kafka_hook.h"
#include "toolkit/json.h"
#include "toolkit/log_engine.h"
#include "toolkit/m.h"
#include "toolkit/time.h"

namespace strovel {
namespace {

using toolkit::Time;

// Flush waits until every queued message is delivered or has failed (failures end with the producer's
// message time-out), however long that takes.
constexpr int kUntilDone = -1;

// A loopback relay in front of a broker that records the client id of the first request on each
// connection (Kafka request header: size, api key, api version, correlation id, client id).
class SniffingProxy {
 public:
  // Only the port of `target` is used, since the relay connects to loopback in any case.
  explicit SniffingProxy(const std::string& target) {
    auto colon = target.rfind(':');
    targetPort_ = std::stoi(target.substr(colon + 1));
    listen_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is left at 0, so the system picks a free one and getsockname below reads it back.
    bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listen_, 8);
    socklen_t len = sizeof a;
    getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    // Started last, when the socket listens and both ports are known.
    acceptor_ = std::thread([this] { Accept(); });
  }
  ~SniffingProxy() {
    stop_ = true;
    // Shutting the listener down wakes the thread blocked in accept. That thread is joined before
    // relays_ is walked, because it is the one that appends to it; the relays then see stop_ at
    // their next turn of the loop.
    shutdown(listen_, SHUT_RDWR);
    close(listen_);
    acceptor_.join();
    for (auto& t : relays_) t.join();
  }
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
  std::vector<std::string> ClientIds() {
    // Relays may still be appending, so the caller gets a copy made under the lock.
    std::lock_guard<std::mutex> lk(mu_);
    return ids_;
  }

 private:
  void Accept() {
    while (!stop_) {
      int c = accept(listen_, nullptr, nullptr);
      // This is also the way out when the destructor shuts the listener down.
      if (c < 0) return;
      int s = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a.sin_port = htons(static_cast<uint16_t>(targetPort_));
      if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(c);
        close(s);
        continue;
      }
      // The relay thread takes over both sockets and closes them when it ends.
      relays_.emplace_back([this, c, s] { Relay(c, s); });
    }
  }
  void Relay(int client, int server) {
    std::string head;
    bool sniffed = false;
    char buf[16384];
    pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
    while (!stop_) {
      // The 100 ms limit lets an idle relay notice stop_, so the destructor's join doesn't hang on
      // a quiet connection.
      if (poll(fds, 2, 100) <= 0) continue;
      bool done = false;
      for (int i = 0; i < 2; ++i) {
        // Hang-ups and errors are read as well: the read then returns 0 or less, which ends the
        // relay.
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        ssize_t n = read(fds[i].fd, buf, sizeof buf);
        if (n <= 0) {
          done = true;
          break;
        }
        if (i == 0 && !sniffed) {
          // TCP may deliver the first request in pieces, so the bytes are gathered until the whole
          // client id is there.
          head.append(buf, static_cast<size_t>(n));
          if (head.size() >= 14) {
            // Size (4), api key (2), version (2) and correlation id (4) fill bytes 0 to 11, so the
            // id's big-endian length sits at 12 and 13. For "PXQ" these are 0 and 3, the id is
            // bytes 14 to 16, and 17 bytes are needed.
            size_t idLen = static_cast<uint8_t>(head[12]) << 8 | static_cast<uint8_t>(head[13]);
            if (head.size() >= 14 + idLen) {
              std::lock_guard<std::mutex> lk(mu_);
              ids_.push_back(head.substr(14, idLen));
              sniffed = true;
            }
          }
        }
        // Each chunk goes on to the other side whether or not it was sniffed; a short write ends
        // the relay.
        if (write(fds[1 - i].fd, buf, static_cast<size_t>(n)) != n) done = true;
      }
      if (done) break;
    }
    close(client);
    close(server);
  }

  int listen_ = -1, port_ = 0, targetPort_ = 0;
  std::atomic<bool> stop_{false};
  std::thread acceptor_;
  std::vector<std::thread> relays_;
  std::mutex mu_;
  std::vector<std::string> ids_;
};

class KafkaHookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("TZ");
    hadTz_ = old != nullptr;
    if (old) oldTz_ = old;
    // POSIX counts offsets westward, so "WIB-7" means seven hours ahead of UTC and local stamps
    // end in "+07:00".
    setenv("TZ", "WIB-7", 1);
    tzset();
    char errstr[256];
    rd_kafka_conf_t* conf = rd_kafka_conf_new();
    rd_kafka_conf_set(conf, "log_level", "0", errstr, sizeof errstr);
    // This producer sends nothing itself; it is the handle the mock cluster lives on.
    owner_ = rd_kafka_new(RD_KAFKA_PRODUCER, conf, errstr, sizeof errstr);
    ASSERT_NE(owner_, nullptr) << errstr;
    cluster_ = rd_kafka_mock_cluster_new(owner_, 1);
    ASSERT_NE(cluster_, nullptr);
    // With one broker this is a single host:port, the form SniffingProxy takes apart.
    bootstrap_ = rd_kafka_mock_cluster_bootstraps(cluster_);
    ASSERT_EQ(rd_kafka_mock_topic_create(cluster_, "pxq-logs", 2, 1), RD_KAFKA_RESP_ERR_NO_ERROR);
  }
  void TearDown() override {
    // The cluster goes before the handle that owns it. The null checks matter because TearDown
    // also runs after a failed assertion in SetUp.
    if (cluster_) rd_kafka_mock_cluster_destroy(cluster_);
    if (owner_) rd_kafka_destroy(owner_);
    if (hadTz_)
      setenv("TZ", oldTz_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

  struct Received {
    std::string value;
    bool hasKey = true;
    int32_t partition = -1;
  };

  // The number of messages the topic holds over both partitions (their high watermarks), or -1.
  int64_t StoredOnTopic() {
    char errstr[256];
    rd_kafka_conf_t* conf = rd_kafka_conf_new();
    rd_kafka_conf_set(conf, "bootstrap.servers", bootstrap_.c_str(), errstr, sizeof errstr);
    rd_kafka_conf_set(conf, "log_level", "0", errstr, sizeof errstr);
    rd_kafka_t* c = rd_kafka_new(RD_KAFKA_CONSUMER, conf, errstr, sizeof errstr);
    EXPECT_NE(c, nullptr) << errstr;
    if (!c) return -1;
    int64_t total = 0;
    for (int p = 0; p < 2 && total >= 0; ++p) {
      // The high watermark is the offset the next message will get, so on a fresh partition it
      // equals the number stored: 0 when empty, 2 after offsets 0 and 1. A failed query makes the
      // total -1, which also stops the loop.
      int64_t low = 0, high = 0;
      if (rd_kafka_query_watermark_offsets(c, "pxq-logs", p, &low, &high, 60000) != RD_KAFKA_RESP_ERR_NO_ERROR)
        total = -1;
      else
        total += high;
    }
    rd_kafka_destroy(c);
    return total;
  }

  // Reads messages from both partitions of the topic until `want` have arrived. `guard` only ends a hung
  // read: the reading returns as soon as the messages are there.
  // Reads the topic from its start until `want` messages have come (a suite that never gets them is ended
  // by its test time-out).
  std::vector<Received> Consume(size_t want) {
    char errstr[256];
    rd_kafka_conf_t* conf = rd_kafka_conf_new();
    rd_kafka_conf_set(conf, "bootstrap.servers", bootstrap_.c_str(), errstr, sizeof errstr);
    rd_kafka_conf_set(conf, "group.id", "pxq-test", errstr, sizeof errstr);
    rd_kafka_conf_set(conf, "log_level", "0", errstr, sizeof errstr);
    rd_kafka_t* c = rd_kafka_new(RD_KAFKA_CONSUMER, conf, errstr, sizeof errstr);
    EXPECT_NE(c, nullptr) << errstr;
    std::vector<Received> got;
    if (!c) return got;
    // Sends the client's main queue to the consumer queue, so that polling the consumer serves
    // both.
    rd_kafka_poll_set_consumer(c);
    rd_kafka_topic_partition_list_t* parts = rd_kafka_topic_partition_list_new(2);
    for (int p = 0; p < 2; ++p)
      rd_kafka_topic_partition_list_add(parts, "pxq-logs", p)->offset = RD_KAFKA_OFFSET_BEGINNING;
    // Assigning the partitions directly skips the group's rebalancing. The client keeps its own
    // copy of the list, which can be freed at once.
    rd_kafka_assign(c, parts);
    rd_kafka_topic_partition_list_destroy(parts);
    while (got.size() < want) {
      rd_kafka_message_t* m = rd_kafka_consumer_poll(c, 100);
      // Null only means that 100 ms went by without a message.
      if (!m) continue;
      // Error events are skipped, but like messages they must be destroyed below. Payload and key
      // belong to the message, so what is needed is copied first.
      if (!m->err)
        got.push_back({std::string(static_cast<const char*>(m->payload), m->len), m->key != nullptr, m->partition});
      rd_kafka_message_destroy(m);
    }
    rd_kafka_consumer_close(c);
    rd_kafka_destroy(c);
    return got;
  }

  rd_kafka_t* owner_ = nullptr;
  rd_kafka_mock_cluster_t* cluster_ = nullptr;
  std::string bootstrap_;
  bool hadTz_ = false;
  std::string oldTz_;
};

TEST_F(KafkaHookTest, MessageValueHasTheFourMembersInOrder) {
  KafkaHook hook(":8080", "pxq-logs", {bootstrap_});
  // Half a second is written as ".5", without trailing zeros; the UTC time below has no fraction
  // and ends in "Z".
  Time at = Time::Date(2017, 3, 5, 15, 7, 9, 500000000, 7 * 3600, "WIB");
  EXPECT_EQ(hook.MessageValue("ERROR", "disk full", at),
            R"({"Host":":8080","LogType":"ERROR","Message":"disk full","TimeStamp":"2017-03-05T15:07:09.5+07:00"})");
  EXPECT_EQ(hook.MessageValue("WARNING", "<b>Tom & \"Jerry\"</b>\n", Time::Date(2017, 3, 5, 8, 7, 9)),
            R"({"Host":":8080","LogType":"WARNING","Message":"\u003cb\u003eTom \u0026 \"Jerry\"\u003c/b\u003e\n",)"
            R"("TimeStamp":"2017-03-05T08:07:09Z"})");
  EXPECT_EQ(hook.ProducerSetting("client.id"), "") << "making the hook contacts nothing";
}

TEST_F(KafkaHookTest, ErrorAndWarningLinesReachTheTopic) {
  SniffingProxy proxy(bootstrap_);
  auto [log, err] = toolkit::NewLog(false, false, "", "", "");
  auto hook = NewKafkaHook(":8080", "pxq-logs", {proxy.Address()});
  // The log hands its lines to the hooks from a thread of its own: the test waits until both lines have
  // been handed to the Kafka hook, then for their delivery.
  auto handed = std::make_shared<std::latch>(2);
  log->AddHook(
      [hook, handed](const std::string& t, const std::string& m) {
        (*hook)(t, m);
        // Counted down after the hook has returned, so once wait() is over both lines are with the
        // hook and Flush can't run too early.
        handed->count_down();
      },
      {"ERROR", "WARNING"});
  Time before = Time::Now();
  log->Error("disk full <b>&");
  log->Warning("slow disk");
  log->Info("not sent");
  handed->wait();
  hook->Flush(kUntilDone);
  Time after = Time::Now();
  std::vector<Received> got = Consume(2);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(StoredOnTopic(), 2) << "the topic holds only the error and the warning";
  // The two lines may lie on different partitions, and the order between partitions isn't fixed,
  // so the error is moved to the front.
  if (got[0].value.find("WARNING") != std::string::npos) std::swap(got[0], got[1]);
  // regex_match needs the whole value to fit, which also checks the order of the members and that
  // nothing follows them.
  const std::regex shape(
      R"re(\{"Host":":8080","LogType":"(\w+)","Message":"(.*)","TimeStamp":"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{1,9})?\+07:00)"\})re");
  const char* types[] = {"ERROR", "WARNING"};
  const char* messages[] = {R"(disk full \u003cb\u003e\u0026)", "slow disk"};
  for (int i = 0; i < 2; ++i) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(got[i].value, m, shape)) << got[i].value;
    EXPECT_EQ(m[1], types[i]);
    EXPECT_EQ(m[2], messages[i]);
    Time stamp;
    ASSERT_TRUE(Time::ParseRFC3339(m[3].str(), &stamp));
    // The stamp may lie up to a second before `before`, but not after `after`.
    EXPECT_FALSE(stamp.Before(before.Add(toolkit::Duration{-toolkit::Duration::Second})));
    EXPECT_FALSE(stamp.After(after));
    EXPECT_FALSE(got[i].hasKey) << "messages carry no key";
  }
  EXPECT_EQ(hook->ProducerSetting("client.id"), "PXQ");
  EXPECT_EQ(hook->ProducerSetting("compression.codec"), "snappy");
  EXPECT_EQ(hook->ProducerSetting("socket.timeout.ms"), "10000");
  EXPECT_EQ(hook->ProducerSetting("socket.connection.setup.timeout.ms"), "10000");
  // Kafka clients learn the broker's own address from its metadata and may connect there directly,
  // so the number of connections seen here isn't fixed.
  auto ids = proxy.ClientIds();
  ASSERT_FALSE(ids.empty());
  for (const auto& id : ids) EXPECT_EQ(id, "PXQ");
  EXPECT_TRUE(hook->Flush(kUntilDone));
  EXPECT_EQ(hook->Delivered(), 2u);
  EXPECT_EQ(hook->Failed(), 0u);
}

TEST_F(KafkaHookTest, LeastBytesSpreadsOverPartitions) {
  auto hook = NewKafkaHook(":1", "pxq-logs", {bootstrap_});
  for (int i = 0; i < 20; ++i) (*hook)("ERROR", "line " + std::to_string(i % 10));
  ASSERT_TRUE(hook->Flush(kUntilDone));
  std::vector<Received> got = Consume(20);
  ASSERT_EQ(got.size(), 20u);
  int onFirst = 0;
  for (const auto& r : got) onFirst += r.partition == 0;
  // Values differ by a few bytes (the time stamp's fraction), so the split is even within one message.
  EXPECT_GE(onFirst, 9);
  EXPECT_LE(onFirst, 11);
}

TEST_F(KafkaHookTest, EmptyTopicOrBrokersSendNothing) {
  // The three cases are no topic, no brokers at all, and a broker list holding one empty address.
  for (auto* hook : {new KafkaHook(":1", "", {bootstrap_}), new KafkaHook(":1", "pxq-logs", {}),
                     new KafkaHook(":1", "pxq-logs", {""})}) {
    ::testing::internal::CaptureStdout();
    (*hook)("ERROR", "ignored");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    // Still empty after a message, as in a hook that has sent nothing.
    EXPECT_EQ(hook->ProducerSetting("client.id"), "");
    delete hook;
  }
  EXPECT_EQ(StoredOnTopic(), 0);
}

TEST_F(KafkaHookTest, RefusedWritePrintsTheFailureLine) {
  // The mock answers the next Produce request with this error, so it has to be queued before the
  // hook sends. The client doesn't retry this error, so one is enough to fail the message.
  rd_kafka_mock_push_request_errors(cluster_, 0 /* Produce */, 1, RD_KAFKA_RESP_ERR_TOPIC_AUTHORIZATION_FAILED);
  auto hook = NewKafkaHook(":9", "pxq-logs", {bootstrap_});
  ::testing::internal::CaptureStdout();
  (*hook)("ERROR", "refused");
  // The failure line is printed once the outcome is known, so the capture is read only after the
  // flush.
  hook->Flush(kUntilDone);
  std::string out = ::testing::internal::GetCapturedStdout();
  // The whole output must match, so a second line or any other text would fail the test too.
  EXPECT_TRUE(std::regex_match(
      out, std::regex(R"(Kafka writing failed\. .+\.\nmap\[Host::9 LogType:ERROR Message:refused TimeStamp:.+\] \n)")))
      << out;
  EXPECT_EQ(hook->Failed(), 1u);
}

TEST_F(KafkaHookTest, UnreachableBrokerPrintsOneLinePerMessage) {
  KafkaHookOptions opt;
  opt.timeoutMs = 1000;  // the shipped hook waits 10 s
  auto hook = NewKafkaHook(":8080", "pxq-logs", {"127.0.0.1:1"}, opt);
  ::testing::internal::CaptureStdout();
  (*hook)("ERROR", "first");
  (*hook)("WARNING", "second");
  // True says that nothing is left in the queue, not that anything arrived: both messages have
  // failed here.
  EXPECT_TRUE(hook->Flush(kUntilDone));
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(hook->Failed(), 2u);
  EXPECT_EQ(hook->Delivered(), 0u);
  EXPECT_NE(out.find("Message:first"), std::string::npos) << out;
  EXPECT_NE(out.find("Message:second"), std::string::npos) << out;
  size_t lines = 0;
  // Stepping p on by one keeps find from returning the same match again.
  for (size_t p = 0; (p = out.find("Kafka writing failed.", p)) != std::string::npos; ++p) ++lines;
  EXPECT_EQ(lines, 2u) << out;
}

TEST_F(KafkaHookTest, FullQueueDropsAndCounts) {
  KafkaHookOptions opt;
  opt.queueLimit = 2;
  opt.closeTimeoutMs = 100;
  auto hook = NewKafkaHook(":1", "pxq-logs", {"127.0.0.1:1"}, opt);
  // With no broker to take them, the first two lines stay in the queue of two and the other three
  // are dropped.
  for (int i = 0; i < 5; ++i) (*hook)("ERROR", "storm");
  EXPECT_EQ(hook->Dropped(), 3u) << "logging never waits for room in the queue: what does not fit is dropped";
  ::testing::internal::CaptureStdout();
  // This is the only reference, so the reset destroys the hook, and closeTimeoutMs keeps its wait
  // for the queue short. The capture began after the drops and holds only what closing prints.
  hook.reset();  // the two queued lines fail on close
  std::string out = ::testing::internal::GetCapturedStdout();
  size_t lines = 0;
  for (size_t p = 0; (p = out.find("Kafka writing failed.", p)) != std::string::npos; ++p) ++lines;
  EXPECT_EQ(lines, 2u) << out;
}

TEST_F(KafkaHookTest, HookFunctionSendsThroughOneProducer) {
  // The threads share this one function object by reference, so they have to be joined before it
  // goes out of scope.
  toolkit::LogHook fn = Hook(":8080", "pxq-logs", {bootstrap_});
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&fn, t] {
      std::string msg = "t";
      msg += std::to_string(t);
      for (int i = 0; i < 5; ++i) fn("ERROR", msg);
    });
  for (auto& th : threads) th.join();
  // There is no hook object here to flush; Consume itself waits until all 4 x 5 = 20 messages have
  // arrived.
  std::vector<Received> got = Consume(20);
  EXPECT_EQ(got.size(), 20u);
}

}  // namespace
}  // namespace strovel
