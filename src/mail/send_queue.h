// mail::SendQueue: messages sent behind the answer. A route that mails (the password reset) queues the
// message and answers at once; one worker thread sends the queued messages in order with mail::Send, so
// that no answer waits for a mail server and an answer takes the same time whether a mail goes out or
// not.
//
// The queue is bounded: beyond `capacity` waiting messages Push refuses (the caller logs it and answers
// as it would have), so a mail server that stopped answering holds no more memory than that. A failed
// send goes to the message's report function with mail::Send's text; it is not tried again. Flush
// returns once every message queued before it has been sent or reported. Stop ends the queue cleanly:
// it takes no more messages, goes on sending the waiting ones while its grace lasts, reports each one
// still waiting after it as dropped, and ends the worker; the destructor stops without grace.
//
// Thread-safe: any thread may Push, Flush and Stop at once. The worker starts with the first message.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "mail/mail.h"

namespace mail {

class SendQueue {
 public:
  using Report = std::function<void(const std::string&)>;
  struct Totals {
    uint64_t queued = 0;   // messages accepted
    uint64_t sent = 0;     // accepted by their server
    uint64_t composedNone = 0;  // made nothing to send
    uint64_t failed = 0;   // sends that failed (reported)
    uint64_t refused = 0;  // pushes refused: the queue full or stopped
    uint64_t dropped = 0;  // waiting messages dropped at the stop (reported)
  };

  explicit SendQueue(size_t capacity = 1000);
  SendQueue(const SendQueue&) = delete;
  SendQueue& operator=(const SendQueue&) = delete;
  ~SendQueue();

  // Queues the message to be sent with the settings; false when the queue is full or stopped (nothing
  // is queued and `report` is not called). `report` receives the text of a failed send or of the drop.
  bool Push(const Settings& settings, const Message& message, Report report);
  // The same for a message the worker makes first (the look-ups behind a reset mail, so that the
  // answer waits for none of them): `compose` runs on the worker and gives the message, or none when
  // nothing is to be sent (it reports its own reasons). `to` names the mail in the drop's report.
  using Compose = std::function<std::optional<Message>()>;
  bool Push(const Settings& settings, const std::string& to, Compose compose, Report report);

  // Returns once every message queued before the call has been sent, reported failed or dropped.
  void Flush();

  // Takes no more messages; sends the waiting ones until `grace` has passed (the send in hand always
  // ends, bounded by its settings' time-outs), drops and reports the rest, and joins the worker.
  void Stop(std::chrono::milliseconds grace);

  Totals Counts() const;

 private:
  struct Item {
    Settings settings;
    std::string to;
    Compose compose;
    Report report;
  };
  void Run();

  const size_t capacity_;
  mutable std::mutex mu_;
  std::condition_variable wake_;  // the worker: a message or the stop
  std::condition_variable done_;  // flushers: a message was handled
  std::deque<Item> waiting_;
  uint64_t pushed_ = 0;   // the ticket of the latest accepted message
  uint64_t handled_ = 0;  // every message up to this ticket is sent, reported or dropped
  bool stopping_ = false;
  std::chrono::steady_clock::time_point sendUntil_;
  Totals totals_;
  std::thread worker_;
};

// The queue of the password-reset mails of every business application (one worker for the process).
SendQueue& ResetMailQueue();

}  // namespace mail
