// docstore::Error is the outcome of a docstore operation: code 0 for success, otherwise one of
// MongoDB's error codes with its text, so the wire front and the client API report what a MongoDB
// server would. Cheap to copy; safe to share between threads.
#pragma once

#include <string>
#include <utility>

namespace docstore {

// MongoDB error codes the engine reports.
enum Code : int {
  kOk = 0,
  kInternalError = 1,
  kBadValue = 2,
  kFailedToParse = 9,
  kTypeMismatch = 14,
  kIllegalOperation = 20,
  kNamespaceNotFound = 26,
  kPathNotViable = 28,
  kConflictingUpdateOperators = 40,
  kImmutableField = 66,
  kInvalidNamespace = 73,
  kLockBusy = 46,
  kInvalidOptions = 72,
  kInvalidPipelineOperator = 168,
  kDuplicateKey = 11000,
  kIndexNotFound = 27,
  kIndexOptionsConflict = 85,
  kCannotCreateIndex = 67,
  kLocation15983 = 15983,
  kLocation16702 = 16702,
  kLocation17124 = 17124,
  kLocation28667 = 28667,
  kLocation40081 = 40081,
  kLocation40324 = 40324,
  kLocation31253 = 31253,
  kLocation31254 = 31254,
  kLocation51108 = 51108,
  kLocation16608 = 16608,
  kLocation40323 = 40323,
  kLocation2 = 2,
};

class Error {
 public:
  Error() = default;
  Error(int code, std::string text) : code_(code), text_(std::move(text)) {}
  explicit operator bool() const { return code_ != 0; }
  bool ok() const { return code_ == 0; }
  int Code() const { return code_; }
  const std::string& Text() const { return text_; }

 private:
  int code_ = 0;
  std::string text_;
};

}  // namespace docstore
