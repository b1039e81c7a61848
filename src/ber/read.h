// Reading BER elements from a byte stream.
//
// ReadPacket takes identifier and length octets one at a time and the content of a primitive
// element in one read of exactly its length, so it never consumes the stream beyond the element
// it reads. Reading is bounded: a declared length above MaxElementLength, or nesting deeper than
// MaxDepth, is refused with an error before anything is allocated for it.
// The functions hold no state; a ByteStream must not be read from two threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "ber/packet.h"
#include "toolkit/error.h"

namespace ber {

inline constexpr uint64_t MaxElementLength = 16u << 20;  // 16 MiB
inline constexpr int MaxDepth = 64;

// The error text of a stream that ends inside an element.
inline constexpr const char* ErrUnexpectedEOF = "unexpected EOF";

// A source of bytes.
class ByteStream {
 public:
  virtual ~ByteStream() = default;
  // Reads exactly n bytes into buf; a stream that ends first reports ErrUnexpectedEOF.
  virtual toolkit::Error ReadFull(uint8_t* buf, size_t n) = 0;
};

// A stream over bytes held in memory (not copied; they must outlive the stream).
class BufferStream : public ByteStream {
 public:
  BufferStream(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  explicit BufferStream(const Bytes& bytes) : BufferStream(bytes.data(), bytes.size()) {}
  toolkit::Error ReadFull(uint8_t* buf, size_t n) override;
  size_t Consumed() const { return pos_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// The next complete element as a tree, or an error and no packet. On failure the stream is
// left wherever the failure happened.
std::pair<std::unique_ptr<Packet>, toolkit::Error> ReadPacket(ByteStream& stream);

// The element at the start of the bytes, or null when it cannot be read (the error is dropped).
std::unique_ptr<Packet> DecodePacket(const Bytes& data);
std::unique_ptr<Packet> DecodePacket(const uint8_t* data, size_t size);

// Up to 8 content octets as a big-endian two's-complement number; no octets give 0; more than
// 8 give "integer too large".
std::pair<int64_t, toolkit::Error> ParseInt64(const uint8_t* data, size_t size);

// Process-wide switch: when on, identifier and length read failures are also printed to
// standard output. Off; set it before any reading starts.
extern bool Debug;

}  // namespace ber
