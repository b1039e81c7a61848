// What the dashboard suites share: the fixture with the dashboard's clock fixed, the accounts of the
// rights cases, and store helpers over the application's database.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "rudev_controllers/fixture.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "toolkit/value.h"

namespace rudev_dashboard_test {

using rudev_controllers_test::Answer;
using rudev_controllers_test::Browser;

// The dashboard's "now" in every test: 2026-06-15 12:00:00 UTC.
toolkit::Time Now();
// Days from Now(), fractional.
toolkit::Time DaysFromNow(double days);

// Accounts (rud-ev roles of their own on "RBINITIATIVE"): "dglobal" Read in the global scope, "downer"
// Read and Owned globally, "dcountry" Read in the country scope only, "dnone" no right on it, "dmaker"
// Create and Read (for the register's save).
class DashboardTest : public rudev_controllers_test::ServerTest {
 protected:
  static void SetUpTestSuite();
  void SetUp() override;
  void TearDown() override;

  // A rud-ev role of its own for the account, with one global rights row per access id (the flags given).
  static void AddAccountWithRights(const std::string& login, const std::string& role,
                                   const std::vector<std::pair<std::string, toolkit::M>>& rights);
  static void Clear(const std::string& table);
  static void Insert(const std::string& table, const toolkit::M& doc);
  static std::vector<toolkit::M> Rows(const std::string& table) { return AppRows(table); }
};

// The answer with its JSON read again, numbers as 64-bit floats (Int and Float read them).
Answer Numeric(Answer a);

// The answer with the line end after its body cut off.
Answer Trimmed(Answer a);

// A list value of texts.
toolkit::Value Texts(const std::vector<std::string>& texts);

}  // namespace rudev_dashboard_test
