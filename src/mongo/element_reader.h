// mongo::ElementReader walks the elements of one BSON document in stored order without decoding them:
// each Element is a view of its type, key and value bytes. For code that reads a few fields of many
// documents and would spend more on building value trees than on its own work.
//
// The reader checks the bounds of each element it steps over (never those inside a document or array
// value: a reader of that value checks them when it walks it) and stops at the first element that is
// not well formed. Views point into the bytes given, which must outlive them. A reader belongs to one
// thread; it shares nothing.
#pragma once

#include <cstdint>
#include <string_view>

namespace mongo {

// One element seen in place.
struct Element {
  // BSON type codes of the kinds read in place.
  static constexpr uint8_t kText = 0x02;
  static constexpr uint8_t kDocument = 0x03;
  static constexpr uint8_t kArray = 0x04;
  static constexpr uint8_t kObjectId = 0x07;
  static constexpr uint8_t kDateTime = 0x09;
  static constexpr uint8_t kInt32 = 0x10;

  uint8_t type = 0;
  std::string_view key;
  std::string_view value;  // the value's bytes as stored (a document's or array's whole, length and end byte too)
  std::string_view whole;  // type byte, key and value: the element as stored

  bool Is(uint8_t t) const { return type == t; }
  // A text element's text, without its length and end byte.
  std::string_view Text() const { return value.substr(4, value.size() - 5); }
  int32_t Int32() const;
  // A date's milliseconds since 1970 (UTC).
  int64_t DateTime() const;
  // An object id's 12 bytes.
  const uint8_t* ObjectIdBytes() const { return reinterpret_cast<const uint8_t*>(value.data()); }
};

class ElementReader {
 public:
  // Over the bytes of one document (or array); a prefix that is no document's frame fails at once.
  explicit ElementReader(std::string_view document);
  // The next element; false at the end and at bytes that are no well-formed element (then Failed()).
  bool Next(Element* e);
  bool Failed() const { return failed_; }

 private:
  bool Fail() {
    failed_ = true;
    p_ = end_;
    return false;
  }
  const char* p_ = nullptr;
  const char* end_ = nullptr;  // the document's end byte
  bool failed_ = false;
};

}  // namespace mongo
