/*
 * Builds throwaway .xlsx files on disk for tests. MinimalWorkbook returns the package parts as a
 * map from part name to XML, WriteZip turns such a map into a container, and TempDir supplies a
 * folder to hold it. ReadFile loads a file back as raw bytes. Setup failures in TempDir and
 * WriteZip surface as std::runtime_error.
 */
#include "xlsx/test_files.h"

#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace xlsx_test {

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "xlsx-test-XXXXXX").string();
  // mkdtemp replaces the six X characters in place, so it needs a writable buffer, and tmpl holds
  // the real folder name only after this call.
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

void WriteZip(const std::string& path, const std::map<std::string, std::string>& entries) {
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!z) throw std::runtime_error("zip_open failed");
  for (const auto& [name, content] : entries) {
    // The final 0 leaves the buffer owned by the map. libzip reads it only in zip_close, so the
    // entries must stay alive and unchanged until then.
    zip_source_t* src = zip_source_buffer(z, content.data(), content.size(), 0);
    if (!src) throw std::runtime_error("zip_source_buffer failed");
    zip_int64_t idx = zip_file_add(z, name.c_str(), src, ZIP_FL_OVERWRITE);
    if (idx < 0) throw std::runtime_error("zip_file_add failed");
    zip_set_file_compression(z, static_cast<zip_uint64_t>(idx), ZIP_CM_DEFLATE, 9);
  }
  if (zip_close(z) != 0) throw std::runtime_error("zip_close failed");
}

std::map<std::string, std::string> MinimalWorkbook(const std::string& sheet_xml, const std::string& sst_xml) {
  std::map<std::string, std::string> e;
  e["_rels/.rels"] =
      "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
      "Target=\"xl/workbook.xml\"/></Relationships>";
  e["xl/workbook.xml"] =
      "<?xml version=\"1.0\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
      "<sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
  // Relationship ids are scoped to their .rels part, so this rId1 is the one the sheet element
  // names, separate from rId1 in _rels/.rels.
  std::string rels =
      "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
      "Target=\"worksheets/sheet1.xml\"/>";
  if (!sst_xml.empty()) {
    rels += "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
            "Target=\"sharedStrings.xml\"/>";
    e["xl/sharedStrings.xml"] = sst_xml;
  }
  rels += "</Relationships>";
  e["xl/_rels/workbook.xml.rels"] = rels;
  e["xl/worksheets/sheet1.xml"] = sheet_xml;
  return e;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace xlsx_test
