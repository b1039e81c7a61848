// The suites' writes to rud-ev's application database on the controller fixture: a collection emptied,
// a document inserted; and workbooks written with openpyxl.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "dalven/query.h"
#include "rudev_controllers/fixture.h"
#include "toolkit/m.h"

namespace rudev_controllers_test {

// Writes a workbook with openpyxl: `body` is Python run with `wb` a new workbook and `ws` its sheet;
// the file is saved at `path`.
inline void WriteWithOpenpyxl(const std::filesystem::path& path, const std::string& body) {
  const std::filesystem::path script = path.string() + ".py";
  {
    std::ofstream out(script);
    out << "import sys, datetime, openpyxl\nfrom openpyxl.styles import Font\nwb = openpyxl.Workbook()\n"
           "ws = wb.active\n"
        << body << "\nwb.save(sys.argv[1])\n";
  }
  const std::string cmd = "/usr/bin/python3 '" + script.string() + "' '" + path.string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << body;
}

struct AppRows : ServerTest {
  static void Clear(const std::string& table) {
    auto q = base_->Ctx->Connection->NewQuery()->From(table)->Where({dalven::Ne("_id", "")})->Delete();
    (void)q->Exec();
    q->Close();
  }
  static void Insert(const std::string& table, const toolkit::M& doc) {
    auto q = base_->Ctx->Connection->NewQuery()->From(table)->Insert();
    ASSERT_FALSE(q->Exec(toolkit::M{{"data", toolkit::Value(doc)}})) << table;
    q->Close();
  }
};

}  // namespace rudev_controllers_test
