// toolkit::Error is the outcome of an operation: empty for success, a text otherwise.
//
// An empty Error holds a null pointer, so success costs nothing to make, copy or test.
// A failure holds a shared, immutable text; copies are cheap and thread-safe to share.
// Operations return Error or std::pair<T, Error>; exceptions are never used to report errors.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace toolkit {

class Error {
 public:
  Error() = default;  // success
  // A failure carrying the text unchanged (no formatting; see Errorf for that).
  explicit Error(std::string text) : text_(std::make_shared<const std::string>(std::move(text))) {}
  explicit Error(const char* text) : Error(std::string(text)) {}

  // True when this is a failure.
  explicit operator bool() const { return text_ != nullptr; }
  bool ok() const { return text_ == nullptr; }
  // The failure's text; the empty text for success.
  const std::string& Text() const;

  friend bool operator==(const Error& a, const Error& b) {
    return a.text_ == b.text_ || (a.text_ && b.text_ && *a.text_ == *b.text_);
  }

 private:
  std::shared_ptr<const std::string> text_;
};

}  // namespace toolkit
