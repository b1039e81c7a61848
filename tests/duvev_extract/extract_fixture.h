// The extract suites' tools on top of the controllers' server fixture: a temporary folder per test for
// extract files, rows written in the extract text format, stored documents read past the failure
// seam, a base controller pointed at a refused address, and one on a wire front over a store of its
// own.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/base/base_controller.h"
#include "duvev_controllers/fixture.h"
#include "toolkit/m.h"

namespace duvev_extract_test {

using duvev_controllers_test::kAppA;
using duvev_controllers_test::kAppB;

// A line of the extract format: the texts joined by the separator `"|"`.
std::string Line(const std::vector<std::string>& pieces);
// A row of `total` columns, empty but for the given ones.
std::string Row(size_t total, const std::map<size_t, std::string>& columns);
// The header line of `total` columns.
std::string Header(size_t total);

class ExtractTest : public duvev_controllers_test::ServerTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes the file into the test's folder and gives its name.
  std::string WriteFile(const std::string& name, const std::string& content) const;
  const std::string& Folder() const { return folder_; }

  // Every document of the application database's collection, in stored order.
  static std::vector<toolkit::M> Stored(const std::string& table);
  static void Drop(const std::string& table);
  static void Insert(const std::string& table, const toolkit::M& doc);

  // A copy of the base whose store address refuses connections (a closed loopback port).
  static duvev::controllers::BaseController RefusedBase();
  // A copy of the base on a wire front over a store of its own, reached through the client backend.
  static duvev::controllers::BaseController WireBase();

 private:
  std::string folder_;
};

}  // namespace duvev_extract_test
