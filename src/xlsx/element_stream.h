// ElementStream cuts a streamed XML part into the complete elements of a few chosen names.
//
// Parts such as a sheet's cell data or the shared strings can be very large; the stream hands each
// <row>, <si> or <mergeCell> element as one fragment (namespace prefixes ignored) while keeping only
// the element in progress in memory. The chosen elements must not nest inside themselves. Comments, CDATA sections and processing instructions are
// skipped; a document type declaration is refused. Internal to the reader; not thread-safe.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/error.h"

namespace xlsx::internal {

class ElementStream {
 public:
  // `on_element` receives each complete element (a mutable fragment it may parse in place) and the
  // index of its name in `names`; an error it returns stops the stream.
  using Handler = std::function<toolkit::Error(char* data, size_t size, size_t name_index)>;
  // An optional reader of whole elements straight from the stream's buffer, offered each chosen
  // element at its start tag with every byte buffered from there on. It returns the element's size
  // when it read the element itself (an error it sets stops the stream), 0 to have the element cut
  // and handed to the handler instead, or kNeedMore when the bytes end before it can tell; it is
  // offered the element again with more bytes, and at the end of the stream the handler gets it.
  using Scanner = std::function<size_t(char* data, size_t size, size_t name_index, toolkit::Error* err)>;
  static constexpr size_t kNeedMore = static_cast<size_t>(-1);

  ElementStream(std::vector<std::string> names, size_t max_element_bytes, Handler on_element)
      : names_(std::move(names)), max_element_(max_element_bytes), handler_(std::move(on_element)) {}

  void SetScanner(Scanner scanner) { scanner_ = std::move(scanner); }

  toolkit::Error Feed(const char* data, size_t size);
  // Ends the stream; an element left open is an error.
  toolkit::Error Finish();

 private:
  toolkit::Error Scan();
  int Match(std::string_view qname) const;

  std::vector<std::string> names_;
  size_t max_element_;
  Handler handler_;
  Scanner scanner_;
  bool ended_ = false;     // no more bytes will come: the scanner's kNeedMore hands over to the handler
  bool pending_ = false;   // the scanner waits for more bytes of the element at pos_
  std::string buf_;
  size_t pos_ = 0;         // next byte to scan
  bool inside_ = false;    // inside a chosen element
  size_t start_ = 0;       // its first byte
  int inside_name_ = -1;
  std::string inside_qname_;  // its name as written, prefix included
};

}  // namespace xlsx::internal
