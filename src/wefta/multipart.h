// Multipart form bodies ("multipart/form-data"), parsed as the bytes arrive.
//
// MultipartParser takes the body in pieces of any size and never holds more than one piece, a short
// look-behind and the small parts: a file part is kept in memory up to `memoryLimit` bytes and moved to a
// temporary file beyond that, so an upload of any size costs bounded memory. The temporary files belong
// to the MultipartForm and are removed with it (when the request ends) unless a handler moved them away
// with FileHeader::SaveTo.
//
// A parser and its form belong to one request's task; a finished form may be read from any thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "toolkit/error.h"
#include "wefta/http.h"

namespace wefta {

// One uploaded file.
class FileHeader {
 public:
  std::string Filename;  // as the client sent it (not a safe path: never join it to a folder unchecked)
  wefta::Header Header;  // the part's own header fields
  int64_t Size = 0;

  ~FileHeader();
  // The whole content (reads the temporary file when the part went to disk).
  std::pair<std::string, toolkit::Error> Content() const;
  // Stores the content at `path`: a rename of the temporary file when possible, else a copy in pieces.
  toolkit::Error SaveTo(const std::string& path);
  bool OnDisk() const { return !tempPath_.empty(); }
  // The file holding the content when it is on disk.
  const std::string& DiskPath() const { return tempPath_; }

 private:
  friend class MultipartParser;
  std::string memory_;
  std::string tempPath_;
  bool owned_ = false;  // tempPath_ is ours to remove
};

struct MultipartForm {
  std::map<std::string, std::vector<std::string>> Value;                 // plain fields by name
  std::map<std::string, std::vector<std::shared_ptr<FileHeader>>> File;  // files by field name
};

struct MultipartLimits {
  int64_t memoryLimit = 1 << 20;       // bytes of one file part kept in memory before it goes to disk
  int64_t valueLimit = 10 << 20;       // bytes of all plain fields together
  int maxParts = 10000;
  size_t maxPartHeader = 16 << 10;
  std::string tempDir;                 // empty: the system's temporary folder
};

// The boundary parameter of a "multipart/form-data" content type; empty when the type is another.
std::string MultipartBoundary(std::string_view contentType);

class MultipartParser {
 public:
  MultipartParser(std::string boundary, MultipartLimits limits = {});
  ~MultipartParser();
  // Consumes the next piece of the body; after an error every further call returns it.
  toolkit::Error Feed(std::string_view bytes);
  // Ends the body: an error when the closing boundary was not seen.
  toolkit::Error Finish();
  std::shared_ptr<MultipartForm> Form() const { return form_; }

 private:
  enum class State { Preamble, PartHeader, Body, Done };
  toolkit::Error Fail(std::string text);
  // Reads what the look-behind holds as far as it goes.
  toolkit::Error Parse();
  toolkit::Error StartPart(std::string_view headerBlock);
  toolkit::Error EmitBody(std::string_view data);
  toolkit::Error EndPart();

  std::string boundary_;   // "--" + boundary
  std::string delimiter_;  // "\r\n--" + boundary
  MultipartLimits limits_;
  State state_ = State::Preamble;
  std::string buf_;
  toolkit::Error err_;
  std::shared_ptr<MultipartForm> form_;
  int parts_ = 0;
  int64_t valueBytes_ = 0;
  // The part being read.
  std::string name_;
  std::shared_ptr<FileHeader> file_;
  std::string value_;
  FILE* out_ = nullptr;
};

}  // namespace wefta
