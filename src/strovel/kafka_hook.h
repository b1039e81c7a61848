// The Kafka log hook: sends each log line it is handed as one JSON message to a Kafka topic.
//
// The message has no key; its value is the JSON object {"Host", "LogType", "Message", "TimeStamp"} in
// that order, the time stamp being the local time of the call in RFC 3339 with the fraction of a
// second. Messages go out with the client id "PXQ", snappy compression, 10-second connection, socket
// and delivery time-outs, and least-bytes balancing over the topic's partitions.
//
// One producer per hook, made on the first line (making the hook contacts nothing) and kept until the
// hook is destroyed, which waits a bounded time for the messages still queued. The producer's queue is
// bounded: a line that finds it full is dropped and counted, so logging never blocks on Kafka. A
// delivery that fails prints "Kafka writing failed. <reason>.\n<the members> \n" on standard output.
// With an empty topic or no brokers (empty addresses do not count) the hook does nothing. A KafkaHook may be called from any number
// of threads at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/log_engine.h"
#include "toolkit/time.h"

namespace strovel {

struct KafkaHookOptions {
  int queueLimit = 10000;         // messages waiting for delivery before new lines are dropped
  int timeoutMs = 10000;          // connection, socket and delivery time-out
  int closeTimeoutMs = 10000;     // how long destruction waits for queued messages
};

class KafkaHook {
 public:
  // brokers: "host:port" addresses.
  KafkaHook(std::string host, std::string topic, std::vector<std::string> brokers, KafkaHookOptions options = {});
  ~KafkaHook();
  KafkaHook(const KafkaHook&) = delete;
  KafkaHook& operator=(const KafkaHook&) = delete;

  // Queues one log line; never blocks on the broker and never throws.
  void operator()(const std::string& logType, const std::string& message);

  // The message value for a line logged at `at`.
  std::string MessageValue(const std::string& logType, const std::string& message, const toolkit::Time& at) const;

  // Waits up to timeoutMs for every queued message to be delivered or to fail; true when none is left.
  bool Flush(int timeoutMs);

  // A setting of the producer as it was made ("client.id"); empty before the first line.
  std::string ProducerSetting(const std::string& name) const;

  uint64_t Delivered() const { return delivered_.load(); }
  uint64_t Failed() const { return failed_.load(); }
  uint64_t Dropped() const { return dropped_.load(); }

 private:
  struct Producer;
  friend struct HookCallbacks;
  Producer* EnsureProducer(std::string* err);

  const std::string host_, topic_;
  const std::vector<std::string> brokers_;
  const KafkaHookOptions options_;

  mutable std::mutex mu_;  // guards making the producer and the partition byte counts
  std::unique_ptr<Producer> producer_;
  std::vector<uint64_t> partitionBytes_;

  std::atomic<uint64_t> delivered_{0}, failed_{0}, dropped_{0};
};

// The log hook of a KafkaHook made from the three values; the hook owns it.
std::shared_ptr<KafkaHook> NewKafkaHook(const std::string& host, const std::string& topic,
                                        const std::vector<std::string>& brokers, KafkaHookOptions options = {});
toolkit::LogHook Hook(const std::string& host, const std::string& topic, const std::vector<std::string>& brokers);

}  // namespace strovel
