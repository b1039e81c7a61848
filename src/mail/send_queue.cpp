/*
 * Accepts mails from any thread and hands them to one worker, which makes and sends them outside
 * the lock. Push appends an item and wakes the worker, Run takes items from the front, and Flush
 * waits until Run's handled_ catches up with pushed_. Stop sets the deadline that Run checks
 * between two messages, then joins the thread.
 */
#include "mail/send_queue.h"

#include <exception>
#include <string>
#include <utility>

namespace mail {

SendQueue::SendQueue(size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {}

SendQueue::~SendQueue() { Stop(std::chrono::milliseconds(0)); }

bool SendQueue::Push(const Settings& settings, const Message& message, Report report) {
  return Push(settings, message.To, [message]() -> std::optional<Message> { return message; }, std::move(report));
}

bool SendQueue::Push(const Settings& settings, const std::string& to, Compose compose, Report report) {
  std::lock_guard lock(mu_);
  // The message in the worker's hands has already left waiting_ and does not count: with capacity
  // 1, one can be sending while one waits.
  if (stopping_ || waiting_.size() >= capacity_) {
    ++totals_.refused;
    return false;
  }
  waiting_.push_back(Item{settings, to, std::move(compose), std::move(report)});
  ++pushed_;
  ++totals_.queued;
  if (!worker_.joinable()) worker_ = std::thread([this] { Run(); });
  wake_.notify_one();
  return true;
}

void SendQueue::Flush() {
  std::unique_lock lock(mu_);
  // Later pushes do not lengthen the wait: with pushed_ at 5 and handled_ at 3, this returns after
  // two more are handled.
  const uint64_t ticket = pushed_;
  done_.wait(lock, [&] { return handled_ >= ticket; });
}

void SendQueue::Stop(std::chrono::milliseconds grace) {
  std::thread worker;
  {
    std::lock_guard lock(mu_);
    // The first call fixes the deadline; a later one can neither extend nor shorten it.
    if (!stopping_) {
      stopping_ = true;
      sendUntil_ = std::chrono::steady_clock::now() + grace;
    }
    // Taking the handle under the lock leaves it to one caller to join. The join comes after the
    // unlock because Run needs mu_ to finish.
    worker = std::move(worker_);
    wake_.notify_all();
  }
  if (worker.joinable()) worker.join();
}

SendQueue::Totals SendQueue::Counts() const {
  std::lock_guard lock(mu_);
  return totals_;
}

void SendQueue::Run() {
  std::unique_lock lock(mu_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
    if (waiting_.empty()) return;  // stopping, nothing left
    if (stopping_ && std::chrono::steady_clock::now() >= sendUntil_) {
      // Past the grace: what still waits is dropped, each message told to its report.
      std::deque<Item> left;
      left.swap(waiting_);
      totals_.dropped += left.size();
      lock.unlock();
      for (Item& item : left)
        if (item.report) item.report("the mail to " + item.to + " was dropped: the server stopped");
      lock.lock();
      handled_ += left.size();
      done_.notify_all();
      return;
    }
    Item item = std::move(waiting_.front());
    waiting_.pop_front();
    lock.unlock();
    std::optional<Message> message;
    if (item.compose) {
      try {
        message = item.compose();
      } catch (const std::exception& e) {
        if (item.report) item.report(std::string("the mail could not be made: ") + e.what());
      } catch (...) {
        if (item.report) item.report("the mail could not be made");
      }
    }
    toolkit::Error err;
    if (message) err = Send(item.settings, *message);
    if (err && item.report) item.report(err.Text());
    lock.lock();
    if (!message) {
      // A compose that threw is counted here too, beside one that returned none.
      ++totals_.composedNone;
    } else {
      ++(err ? totals_.failed : totals_.sent);
    }
    ++handled_;
    done_.notify_all();
  }
}

SendQueue& ResetMailQueue() {
  static SendQueue queue(1000);
  return queue;
}

}  // namespace mail
