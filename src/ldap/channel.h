// ldap::Channel is a hand-off queue between threads, with room for a fixed number of values.
//
// With room 0 it is a rendezvous: Send returns only once a receiver has taken the value. With
// room n a sender waits only while n values are queued. Close wakes every waiter: senders give up
// (their value is dropped, Send answers false), receivers first take what is still queued and
// then learn that the channel is closed. Release drops values of waiting and later senders
// without closing the channel for receivers.
// Channels that share one ChannelLock can be waited on together (SendOrReceive), which is how a
// thread waits for "a taker of my offer or a value for me, whichever comes first".
// All operations are safe from any number of threads.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace ldap {

struct ChannelLock {
  std::mutex mu;
  std::condition_variable cv;
};

enum class ReceiveStatus { Ok, Closed, TimedOut };

template <class T>
class Channel {
 public:
  explicit Channel(size_t room = 0, std::shared_ptr<ChannelLock> lock = nullptr)
      : room_(room), lock_(lock ? std::move(lock) : std::make_shared<ChannelLock>()) {}
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  // Waits until the value is taken (room 0) or queued; false when closed or released first.
  bool Send(T value) {
    std::unique_lock<std::mutex> l(lock_->mu);
    if (closed_ || released_) return false;
    if (!receivers_.empty()) {
      Receiver* r = receivers_.front();
      receivers_.pop_front();
      r->value.emplace(std::move(value));
      lock_->cv.notify_all();
      return true;
    }
    if (queue_.size() < room_) {
      queue_.push_back(std::move(value));
      lock_->cv.notify_all();
      return true;
    }
    Sender s{&value, false};
    auto it = senders_.insert(senders_.end(), &s);
    lock_->cv.notify_all();
    lock_->cv.wait(l, [&] { return s.done || closed_ || released_; });
    if (!s.done) {
      senders_.erase(it);
      return false;
    }
    return true;
  }

  // Waits for a value; nullopt once the channel is closed and empty.
  std::optional<T> Receive() {
    T out{};
    if (ReceiveUntil(std::nullopt, &out) == ReceiveStatus::Ok) return std::optional<T>(std::move(out));
    return std::nullopt;
  }

  // Waits at most `timeout` (a negative or zero span only takes what is ready).
  ReceiveStatus ReceiveFor(std::chrono::nanoseconds timeout, T* out) {
    return ReceiveUntil(std::chrono::steady_clock::now() + timeout, out);
  }

  ReceiveStatus ReceiveUntil(std::optional<std::chrono::steady_clock::time_point> deadline, T* out) {
    std::unique_lock<std::mutex> l(lock_->mu);
    if (TakeLocked(out)) return ReceiveStatus::Ok;
    if (closed_) return ReceiveStatus::Closed;
    if (deadline && std::chrono::steady_clock::now() >= *deadline) return ReceiveStatus::TimedOut;
    Receiver r;
    auto it = receivers_.insert(receivers_.end(), &r);
    lock_->cv.notify_all();
    auto ready = [&] { return r.value.has_value() || closed_; };
    if (deadline) {
      lock_->cv.wait_until(l, *deadline, ready);
    } else {
      lock_->cv.wait(l, ready);
    }
    if (r.value) {
      *out = std::move(*r.value);
      return ReceiveStatus::Ok;
    }
    receivers_.erase(it);
    // Values may have been queued by a sender that saw no receiver slot.
    if (TakeLocked(out)) return ReceiveStatus::Ok;
    return closed_ ? ReceiveStatus::Closed : ReceiveStatus::TimedOut;
  }

  void Close() {
    std::lock_guard<std::mutex> l(lock_->mu);
    closed_ = true;
    lock_->cv.notify_all();
  }

  void Release() {
    std::lock_guard<std::mutex> l(lock_->mu);
    released_ = true;
    lock_->cv.notify_all();
  }

  bool Closed() const {
    std::lock_guard<std::mutex> l(lock_->mu);
    return closed_;
  }

  // Offers `offer` on `out` and waits for a value on `in`, whichever happens first; both channels
  // must share one ChannelLock. Answers 0 when the offer was taken, 1 when *got holds a value,
  // -1 when either channel is closed.
  template <class U, class V>
  friend int SendOrReceive(Channel<U>& out, const U& offer, Channel<V>& in, V* got);

 private:
  template <class>
  friend class Channel;

  struct Sender {
    T* value;
    bool done;
  };
  struct Receiver {
    std::optional<T> value;
  };

  bool TakeLocked(T* out) {
    if (!queue_.empty()) {
      *out = std::move(queue_.front());
      queue_.pop_front();
      if (!senders_.empty()) {
        Sender* s = senders_.front();
        senders_.pop_front();
        queue_.push_back(std::move(*s->value));
        s->done = true;
      }
      lock_->cv.notify_all();
      return true;
    }
    if (!senders_.empty()) {
      Sender* s = senders_.front();
      senders_.pop_front();
      *out = std::move(*s->value);
      s->done = true;
      lock_->cv.notify_all();
      return true;
    }
    return false;
  }

  size_t room_;
  std::shared_ptr<ChannelLock> lock_;
  std::deque<T> queue_;
  std::list<Sender*> senders_;
  std::list<Receiver*> receivers_;
  bool closed_ = false;
  bool released_ = false;
};

template <class U, class V>
int SendOrReceive(Channel<U>& out, const U& offer, Channel<V>& in, V* got) {
  std::unique_lock<std::mutex> l(in.lock_->mu);
  for (;;) {
    if (out.closed_ || in.closed_) return -1;
    if (!out.receivers_.empty()) {
      auto* r = out.receivers_.front();
      out.receivers_.pop_front();
      r->value.emplace(offer);
      in.lock_->cv.notify_all();
      return 0;
    }
    if (in.TakeLocked(got)) return 1;
    in.lock_->cv.wait(l);
  }
}

}  // namespace ldap
