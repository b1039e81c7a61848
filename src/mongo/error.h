// mongo::Error is the outcome of a client API call: empty for success, otherwise MongoDB's error
// code (the server's, or the engine's where it speaks for the server) with its text. Client-side
// failures that have no server code (no connection, a closed session, bad arguments) carry
// kClientError. Cheap to copy; safe to share between threads.
#pragma once

#include <string>
#include <utility>

#include "toolkit/error.h"

namespace mongo {

class Error {
 public:
  // Codes callers test.
  static constexpr int kClientError = -1;
  static constexpr int kBadValue = 2;
  static constexpr int kFailedToParse = 9;
  static constexpr int kNamespaceNotFound = 26;
  static constexpr int kDuplicateKey = 11000;

  Error() = default;
  Error(int code, std::string text) : code_(code), text_(std::move(text)) {}

  explicit operator bool() const { return code_ != 0; }
  bool ok() const { return code_ == 0; }
  int Code() const { return code_; }
  const std::string& Text() const { return text_; }
  // The same failure as a toolkit::Error carrying the text (empty on success).
  toolkit::Error AsError() const { return ok() ? toolkit::Error() : toolkit::Error(text_); }

 private:
  int code_ = 0;
  std::string text_;
};

}  // namespace mongo
