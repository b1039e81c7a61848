// Store failures injected against the real store: a connection that passes everything to the store it
// wraps except the operations a rule chooses, which fail with "injected failure". Installed through the
// shared connection seam, so it reaches every query of a handler (connections opened per request and
// the long-lived ones alike) from the next query on.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "dalven/connection.h"
#include "dalven/filter.h"
#include "dalven/query.h"

namespace failing_store {

// The command part of a write ("DELETE", "INSERT", "UPDATE", "SAVE") and its table.
using FailRule = std::function<bool(const std::string& command, const std::string& table)>;

// The kind of an operation, "READ" (a query's cursor: a find, a pipeline or a count) or one of the
// four write kinds, and its table. Each item of a bulk write (SetEach) is one operation, so is each
// write of a unit (ExecUnit), which a failed one fails whole.
using OperationRule = std::function<bool(const std::string& kind, const std::string& table)>;

// Wraps the connection so that writes matching the rule fail (reads always pass).
dalven::ConnectionPtr FailingConnection(dalven::ConnectionPtr inner, FailRule rule);
// Wraps the connection so that reads and writes matching the rule fail.
dalven::ConnectionPtr FailingOperations(dalven::ConnectionPtr inner, OperationRule rule);

// A rule that fails the n-th operation (counted from 1) of the kind on the table, and only that one.
OperationRule FailNth(const std::string& kind, const std::string& table, int n);
// A rule that fails every operation of the kind on the table.
OperationRule FailEvery(const std::string& kind, const std::string& table);

// Installs the rule for every store connection of the server until destroyed.
class FailWrites {
 public:
  explicit FailWrites(FailRule rule);
  ~FailWrites();
  FailWrites(const FailWrites&) = delete;
  FailWrites& operator=(const FailWrites&) = delete;
};

// The same for a rule that also sees reads.
class FailOperations {
 public:
  explicit FailOperations(OperationRule rule);
  ~FailOperations();
  FailOperations(const FailOperations&) = delete;
  FailOperations& operator=(const FailOperations&) = delete;
};

// A read the fetch rule sees: its table and the filters of its WHERE parts.
using FetchRule = std::function<bool(const std::string& table, const dalven::Filters& where)>;

// Installs the rule for every store connection of the server until destroyed: a read it chooses gets
// its cursor, and the cursor's fetch fails with "injected failure", handing over only the first `keep`
// records of the answer (a store that broke off the answer part way).
class FailFetches {
 public:
  explicit FailFetches(FetchRule rule, size_t keep = 0);
  ~FailFetches();
  FailFetches(const FailFetches&) = delete;
  FailFetches& operator=(const FailFetches&) = delete;
};

// The same for reads only, which then yield no cursor and no error (a query the store answered with
// nothing at all).
class NoCursorReads {
 public:
  explicit NoCursorReads(OperationRule rule);
  ~NoCursorReads();
  NoCursorReads(const NoCursorReads&) = delete;
  NoCursorReads& operator=(const NoCursorReads&) = delete;
};

// Gives the injected failures the text (a store's own error, "[component.object.method] message") in
// place of "injected failure" until destroyed.
class InjectedText {
 public:
  explicit InjectedText(std::string text);
  ~InjectedText();
  InjectedText(const InjectedText&) = delete;
  InjectedText& operator=(const InjectedText&) = delete;

 private:
  std::string previous_;
};

}  // namespace failing_store
