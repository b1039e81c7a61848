// mongo::DocumentWriter builds one BSON document element by element, in the byte form libbson gives
// the same elements, without a value tree in between. Documents and arrays nest between Begin... and
// End; inside an array, ArrayKey gives the key of the next element ("0", "1", ...), as an array needs.
//
// Keys must not hold a zero byte. A writer belongs to one thread; it shares nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mongo/document.h"
#include "mongo/element_reader.h"

namespace mongo {

class DocumentWriter {
 public:
  DocumentWriter();

  void Text(std::string_view key, std::string_view text);
  void Int32(std::string_view key, int32_t v);
  // Milliseconds since 1970 (UTC).
  void DateTime(std::string_view key, int64_t ms);
  // The element as it is stored, under its own key.
  void Copy(const Element& e);
  void BeginDocument(std::string_view key);
  void BeginArray(std::string_view key);
  // Ends the innermost document or array begun.
  void End();
  // The key of the next element of the innermost open array; valid until the next call.
  std::string_view ArrayKey();

  // The document written (every Begin... ended); the writer starts a new, empty one.
  Document Finish();

 private:
  void Head(uint8_t type, std::string_view key);
  void Begin(uint8_t type, std::string_view key);
  std::string out_;
  // Per open document or array, the top one first: where its length goes and its elements so far.
  std::vector<std::pair<size_t, uint32_t>> open_;
  char index_[12];
};

}  // namespace mongo
