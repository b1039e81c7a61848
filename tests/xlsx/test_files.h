// Helpers of the workbook tests: a temporary folder and hand-made zip containers.
#pragma once

#include <map>
#include <string>

namespace xlsx_test {

// A fresh folder under the system's temporary folder, removed with everything in it on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Writes a zip container holding the given entries (name to content), deflated.
void WriteZip(const std::string& path, const std::map<std::string, std::string>& entries);

// The entries of a minimal workbook with one sheet "Data" whose worksheet part is `sheet_xml`, plus
// a shared-strings part when `sst_xml` is not empty.
std::map<std::string, std::string> MinimalWorkbook(const std::string& sheet_xml, const std::string& sst_xml = "");

// Reads a whole file; empty when it does not exist.
std::string ReadFile(const std::string& path);

}  // namespace xlsx_test
