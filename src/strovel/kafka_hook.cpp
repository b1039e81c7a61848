/*
 * Turns log lines into JSON messages and queues them on a librdkafka producer that the first line
 * creates. A heap record travels with each message: the partitioner reads its size, and the
 * delivery report frees it after counting the outcome. A polling thread serves those reports while
 * callers go on logging. One mutex covers producer creation and the per-partition byte counts,
 * while the outcome counters are atomics. Destruction stops the thread, flushes, purges and only
 * then destroys the handle, because the callbacks reach back into the hook.
 */
#include "strovel/kafka_hook.h"

#include <librdkafka/rdkafka.h>

#include <cstdio>
#include <exception>

#include "toolkit/format.h"
#include "toolkit/json.h"
#include "toolkit/m.h"

namespace strovel {

namespace {

constexpr const char* kClientId = "PXQ";

// What a queued message carries until its delivery report.
struct Pending {
  std::string members;  // the value map in its default text form, for the failure line
  size_t size = 0;      // bytes of the value, for least-bytes balancing
};

toolkit::M Members(const std::string& host, const std::string& logType, const std::string& message,
                   const toolkit::Time& at) {
  toolkit::M m;
  m.Set("Host", host);
  m.Set("TimeStamp", at);
  m.Set("LogType", logType);
  m.Set("Message", message);
  return m;
}

// The text goes out in a single fwrite so that reports from several threads do not mix within a
// line, and the flush makes it visible at once.
void PrintFailure(const std::string& reason, const std::string& members) {
  std::string line = "Kafka writing failed. " + reason + ".\n" + members + " \n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

// The poller uses rk until it sees stop, so it must be joined before rk is destroyed.
struct KafkaHook::Producer {
  rd_kafka_t* rk = nullptr;
  std::atomic<bool> stop{false};
  std::thread poller;
};

// librdkafka's callbacks, with access to the hook's counters.
struct HookCallbacks {
  // Runs on whichever thread serves reports: the poller, a caller of Flush, or the destructor.
  static void Delivered(rd_kafka_t*, const rd_kafka_message_t* msg, void* opaque) {
    auto* hook = static_cast<KafkaHook*>(opaque);
    // Takes back the record that operator() released when it queued the message, so both outcomes
    // below free it.
    std::unique_ptr<Pending> pending(static_cast<Pending*>(msg->_private));
    if (msg->err == RD_KAFKA_RESP_ERR_NO_ERROR) {
      hook->delivered_++;
      return;
    }
    hook->failed_++;
    PrintFailure(rd_kafka_err2str(msg->err), pending ? pending->members : std::string());
  }

  // Least-bytes balancing: the partition that has been given the fewest bytes so far (the first of
  // equals), whether or not its leader is reachable yet.
  static int32_t Partition(const rd_kafka_topic_t*, const void*, size_t, int32_t partitionCount,
                           void* topicOpaque, void* msgOpaque) {
    auto* hook = static_cast<KafkaHook*>(topicOpaque);
    const auto* pending = static_cast<const Pending*>(msgOpaque);
    std::lock_guard<std::mutex> lk(hook->mu_);
    // A topic may gain partitions; new ones start at zero bytes and are preferred until they catch
    // up.
    if (hook->partitionBytes_.size() < static_cast<size_t>(partitionCount))
      hook->partitionBytes_.resize(static_cast<size_t>(partitionCount), 0);
    // With counts {500, 200, 200} and a 100-byte value, partition 1 wins because the comparison is
    // strict, and its count becomes 300; the next message goes to partition 2.
    int32_t best = 0;
    for (int32_t p = 1; p < partitionCount; ++p)
      if (hook->partitionBytes_[p] < hook->partitionBytes_[best]) best = p;
    hook->partitionBytes_[best] += pending ? pending->size : 0;
    return best;
  }
};

namespace {
// Empty addresses (a configuration without "kafkaAddress") name no broker.
std::vector<std::string> NonEmpty(std::vector<std::string> brokers) {
  std::erase_if(brokers, [](const std::string& b) { return b.empty(); });
  return brokers;
}
}  // namespace

KafkaHook::KafkaHook(std::string host, std::string topic, std::vector<std::string> brokers,
                     KafkaHookOptions options)
    : host_(std::move(host)), topic_(std::move(topic)), brokers_(NonEmpty(std::move(brokers))), options_(options) {}

KafkaHook::~KafkaHook() {
  if (!producer_) return;
  // The loop sees stop when its current poll returns, and that poll waits at most 100 ms for
  // events. Afterwards rd_kafka_flush serves the delivery reports itself.
  producer_->stop = true;
  if (producer_->poller.joinable()) producer_->poller.join();
  rd_kafka_flush(producer_->rk, options_.closeTimeoutMs);
  // What is still queued fails now; its reports free the pending records.
  rd_kafka_purge(producer_->rk, RD_KAFKA_PURGE_F_QUEUE | RD_KAFKA_PURGE_F_INFLIGHT);
  rd_kafka_poll(producer_->rk, 0);
  rd_kafka_destroy(producer_->rk);
}

KafkaHook::Producer* KafkaHook::EnsureProducer(std::string* err) {
  // Callers racing on the first line wait here, so one producer is made. The lock must be gone
  // before rd_kafka_producev, since Partition may run inside that call and takes the same mutex.
  std::lock_guard<std::mutex> lk(mu_);
  if (producer_) return producer_.get();
  std::string servers;
  for (const auto& b : brokers_) {
    if (!servers.empty()) servers += ',';
    servers += b;
  }
  const std::string timeout = std::to_string(options_.timeoutMs);
  // Sticky partitioning applies to messages without a key, as these are; zero turns it off so that
  // the choice is left to Partition.
  const std::pair<const char*, std::string> settings[] = {
      {"bootstrap.servers", servers},
      {"client.id", kClientId},
      {"compression.codec", "snappy"},
      {"socket.connection.setup.timeout.ms", timeout},
      {"socket.timeout.ms", timeout},
      {"message.timeout.ms", timeout},
      {"queue.buffering.max.messages", std::to_string(options_.queueLimit)},
      {"sticky.partitioning.linger.ms", "0"},
  };
  char errstr[512];
  // The configuration belongs to this function until rd_kafka_new succeeds and takes it over, so
  // each failure path destroys it.
  rd_kafka_conf_t* conf = rd_kafka_conf_new();
  for (const auto& [name, value] : settings) {
    if (rd_kafka_conf_set(conf, name, value.c_str(), errstr, sizeof errstr) != RD_KAFKA_CONF_OK) {
      rd_kafka_conf_destroy(conf);
      *err = errstr;
      return nullptr;
    }
  }
  // Delivered receives this pointer and Partition the topic-level one set below; both are the
  // hook, which must therefore outlive the producer.
  rd_kafka_conf_set_opaque(conf, this);
  rd_kafka_conf_set_dr_msg_cb(conf, &HookCallbacks::Delivered);
  // The topic-level settings above made the default topic configuration; the partitioner joins it.
  rd_kafka_topic_conf_t* tconf = rd_kafka_conf_get_default_topic_conf(conf);
  // A new topic configuration is installed only when there is none, since replacing an existing
  // one would lose the topic-level settings already made.
  if (!tconf) {
    tconf = rd_kafka_topic_conf_new();
    rd_kafka_conf_set_default_topic_conf(conf, tconf);
  }
  rd_kafka_topic_conf_set_opaque(tconf, this);
  rd_kafka_topic_conf_set_partitioner_cb(tconf, &HookCallbacks::Partition);
  rd_kafka_t* rk = rd_kafka_new(RD_KAFKA_PRODUCER, conf, errstr, sizeof errstr);
  if (!rk) {
    rd_kafka_conf_destroy(conf);
    *err = errstr;
    return nullptr;
  }
  auto p = std::make_unique<Producer>();
  p->rk = rk;
  Producer* raw = p.get();
  // The thread's raw pointer stays valid when p moves into producer_, because the Producer object
  // itself stays where it is. The failure returns above leave producer_ empty, so the next line
  // tries again.
  p->poller = std::thread([raw] {
    while (!raw->stop) rd_kafka_poll(raw->rk, 100);
  });
  producer_ = std::move(p);
  return raw;
}

std::string KafkaHook::MessageValue(const std::string& logType, const std::string& message,
                                    const toolkit::Time& at) const {
  return toolkit::Jsonify(toolkit::Value(Members(host_, logType, message, at)));
}

void KafkaHook::operator()(const std::string& logType, const std::string& message) {
  if (topic_.empty() || brokers_.empty()) return;
  try {
    // One map feeds both the message and the failure text, so the two show the same time stamp.
    toolkit::M m = Members(host_, logType, message, toolkit::Time::Now());
    const std::string value = toolkit::Jsonify(toolkit::Value(m));
    auto pending = std::make_unique<Pending>();
    pending->members = toolkit::Sprintf("%v", m);
    pending->size = value.size();
    std::string err;
    Producer* p = EnsureProducer(&err);
    if (!p) {
      failed_++;
      PrintFailure(err, pending->members);
      return;
    }
    // The copy flag lets the local value string end with this call. Without the blocking flag, a
    // full queue comes back as an error instead of making the logging thread wait.
    rd_kafka_resp_err_t e = rd_kafka_producev(
        p->rk, RD_KAFKA_V_TOPIC(topic_.c_str()), RD_KAFKA_V_VALUE(const_cast<char*>(value.data()), value.size()),
        RD_KAFKA_V_MSGFLAGS(RD_KAFKA_MSG_F_COPY), RD_KAFKA_V_OPAQUE(pending.get()), RD_KAFKA_V_END);
    if (e == RD_KAFKA_RESP_ERR_NO_ERROR) {
      // The report may already have run and freed the record by now, so the pointer is only let
      // go, not read. On the error paths no report comes, and pending frees the record itself.
      pending.release();  // the delivery report owns it now
    } else if (e == RD_KAFKA_RESP_ERR__QUEUE_FULL) {
      dropped_++;
    } else {
      failed_++;
      PrintFailure(rd_kafka_err2str(e), pending->members);
    }
  } catch (const std::exception& ex) {
    failed_++;
    std::fprintf(stderr, "Kafka log hook failed: %s\n", ex.what());
  } catch (...) {
    failed_++;
  }
}

bool KafkaHook::Flush(int timeoutMs) {
  Producer* p;
  {
    // The lock covers only the pointer read: holding it during the flush would stall Partition.
    // Once set, the producer stays until the hook is destroyed.
    std::lock_guard<std::mutex> lk(mu_);
    p = producer_.get();
  }
  if (!p) return true;
  return rd_kafka_flush(p->rk, timeoutMs) == RD_KAFKA_RESP_ERR_NO_ERROR;
}

std::string KafkaHook::ProducerSetting(const std::string& name) const {
  std::lock_guard<std::mutex> lk(mu_);
  if (!producer_) return "";
  char buf[1024];
  size_t size = sizeof buf;
  // An unknown name gives the same empty text as a producer not yet made.
  if (rd_kafka_conf_get(rd_kafka_conf(producer_->rk), name.c_str(), buf, &size) != RD_KAFKA_CONF_OK) return "";
  return buf;
}

std::shared_ptr<KafkaHook> NewKafkaHook(const std::string& host, const std::string& topic,
                                        const std::vector<std::string>& brokers, KafkaHookOptions options) {
  return std::make_shared<KafkaHook>(host, topic, brokers, options);
}

toolkit::LogHook Hook(const std::string& host, const std::string& topic, const std::vector<std::string>& brokers) {
  auto hook = NewKafkaHook(host, topic, brokers);
  // The lambda shares ownership, so copies of the returned hook use one producer, which lives
  // until the last copy is gone.
  return [hook](const std::string& logType, const std::string& message) { (*hook)(logType, message); };
}

}  // namespace strovel
