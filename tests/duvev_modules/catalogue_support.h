// Shared steps of the catalogue suites: JSON posts, direct reads and writes of the application database,
// and a clean catalogue before every test.
#pragma once

#include <string>
#include <vector>

#include "duvev_controllers/fixture.h"
#include "toolkit/m.h"

namespace duvev_modules_test {

using duvev_controllers_test::Answer;
using duvev_controllers_test::ServerTest;

class CatalogueTest : public ServerTest {
 protected:
  // Empties both catalogues, their sequences and the audit log.
  void SetUp() override;

  static Answer PostJson(Browser& b, const std::string& target, const toolkit::M& body);
  // Every document of a collection of the application database, in stored order.
  static std::vector<toolkit::M> AppRows(const std::string& table, const toolkit::M& where = toolkit::M());
  static std::vector<toolkit::M> AclRows(const std::string& table);
  static void InsertApp(const std::string& table, const toolkit::M& doc);
  static void ClearApp(const std::string& table);
  // Sets the last number handed out by the named sequence (creating the sequence when needed).
  static void SetSequence(const std::string& name, int last);
  // The "_id" texts of a collection, sorted.
  static std::vector<std::string> Ids(const std::string& table);
};

// The Data of an envelope as a list of maps.
std::vector<toolkit::M> DataRows(const Answer& a);

}  // namespace duvev_modules_test
