/*
 * Appends BSON elements straight to one string, with a stack of open documents beside it. Begin
 * and the constructor leave four zero bytes where a length belongs, and End or Finish fills them
 * in once the size is known. Each element written also raises the count of the innermost open
 * level, from which ArrayKey takes the next index.
 */
#include "mongo/document_writer.h"

#include <charconv>
#include <cstring>
#include <memory>

namespace mongo {

namespace {

void PutU32(std::string& out, uint32_t v) {
  char b[4];
  std::memcpy(b, &v, 4);  // little-endian, as BSON
  out.append(b, 4);
}

void SetU32At(std::string& out, size_t at, uint32_t v) { std::memcpy(&out[at], &v, 4); }

}  // namespace

DocumentWriter::DocumentWriter() {
  open_.reserve(4);
  open_.push_back({0, 0});
  PutU32(out_, 0);
}

void DocumentWriter::Head(uint8_t type, std::string_view key) {
  out_.push_back(static_cast<char>(type));
  out_.append(key);
  out_.push_back('\0');
  ++open_.back().second;
}

void DocumentWriter::Text(std::string_view key, std::string_view text) {
  Head(Element::kText, key);
  // The stored length counts the end byte but not itself: "abc" is stored with length 4.
  PutU32(out_, static_cast<uint32_t>(text.size() + 1));
  out_.append(text);
  out_.push_back('\0');
}

void DocumentWriter::Int32(std::string_view key, int32_t v) {
  Head(Element::kInt32, key);
  PutU32(out_, static_cast<uint32_t>(v));
}

void DocumentWriter::DateTime(std::string_view key, int64_t ms) {
  Head(Element::kDateTime, key);
  char b[8];
  std::memcpy(b, &ms, 8);
  out_.append(b, 8);
}

void DocumentWriter::Copy(const Element& e) {
  out_.append(e.whole);
  // The copied element keeps its key, but it must still count, or the next ArrayKey would repeat
  // an index.
  ++open_.back().second;
}

void DocumentWriter::Begin(uint8_t type, std::string_view key) {
  Head(type, key);
  open_.push_back({out_.size(), 0});
  PutU32(out_, 0);
}

void DocumentWriter::BeginDocument(std::string_view key) { Begin(Element::kDocument, key); }
void DocumentWriter::BeginArray(std::string_view key) { Begin(Element::kArray, key); }

void DocumentWriter::End() {
  // The top document is closed by Finish alone, so a surplus End does nothing.
  if (open_.size() < 2) return;
  out_.push_back('\0');
  // The length covers its own four bytes and the end byte, so an empty nested document gets 5.
  SetU32At(out_, open_.back().first, static_cast<uint32_t>(out_.size() - open_.back().first));
  open_.pop_back();
}

std::string_view DocumentWriter::ArrayKey() {
  auto [end, ec] = std::to_chars(index_, index_ + sizeof index_, open_.back().second);
  (void)ec;
  return std::string_view(index_, static_cast<size_t>(end - index_));
}

Document DocumentWriter::Finish() {
  while (open_.size() > 1) End();
  out_.push_back('\0');
  const size_t size = out_.size();
  SetU32At(out_, 0, static_cast<uint32_t>(size));
  // The buffer is moved, not copied, into the Document, so out_ has to be set up afresh below.
  Document d = Document::Adopt(std::make_shared<const std::string>(std::move(out_)));
  // The next document is likely of the same shape: room for as much at once.
  out_ = std::string();
  out_.reserve(size);
  open_.assign(1, {0, 0});
  PutU32(out_, 0);
  return d;
}

}  // namespace mongo
