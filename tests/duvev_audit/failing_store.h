// A connection that passes everything to the real store except the writes chosen by a rule, which fail
// with "injected failure". Installed through the controllers' connection wrap.
#pragma once

#include <functional>
#include <string>

#include "dalven/connection.h"
#include "dalven/query.h"

namespace duvev_audit_test {

// The command part of a write ("DELETE", "INSERT", "UPDATE", "SAVE") and its table.
using FailRule = std::function<bool(const std::string& command, const std::string& table)>;

// Wraps the connection so that writes matching the rule fail.
dalven::ConnectionPtr FailingConnection(dalven::ConnectionPtr inner, FailRule rule);

// Installs the rule for every connection the audit operations use until destroyed.
class FailWrites {
 public:
  explicit FailWrites(FailRule rule);
  ~FailWrites();
  FailWrites(const FailWrites&) = delete;
  FailWrites& operator=(const FailWrites&) = delete;
};

}  // namespace duvev_audit_test
