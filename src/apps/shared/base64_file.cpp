/*
 * Decodes a base64 text into a file without building the whole decoded result in memory. Base64To
 * strips the data URL prefix and opens the file, DecodeInto passes each decoded quantum to a
 * FileSink, and the sink writes to the descriptor in larger blocks. The first failure becomes the
 * reason in the returned error value, and the descriptor is closed on both outcomes.
 */
#include "apps/shared/base64_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "toolkit/error.h"

namespace appshared {

namespace {

constexpr size_t kFlushSize = 64 << 10;

int Base64Digit(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Removes the text wherever it first occurs, not just at the start; data without it stays as it
// is.
void RemoveFirst(std::string* s, const std::string& what) {
  size_t at = s->find(what);
  if (at != std::string::npos) s->erase(at, what.size());
}

// Collects bytes and writes them once kFlushSize is reached. It neither closes the descriptor nor
// flushes on destruction, so the owner must call Flush at the end and close the file itself.
class FileSink {
 public:
  explicit FileSink(int fd) : fd_(fd) {}
  bool Put(const char* data, size_t n) {
    buf_.append(data, n);
    return buf_.size() < kFlushSize || Flush();
  }
  bool Flush() {
    const char* p = buf_.data();
    size_t n = buf_.size();
    while (n > 0) {
      // write may take fewer bytes than asked, so the loop goes on from where it stopped; an
      // interrupted call is simply repeated.
      ssize_t put = ::write(fd_, p, n);
      if (put < 0) {
        if (errno == EINTR) continue;
        // Kept because later calls may change errno before the reason is read.
        err_ = errno;
        return false;
      }
      p += put;
      n -= static_cast<size_t>(put);
    }
    buf_.clear();
    return true;
  }
  int Err() const { return err_; }

 private:
  int fd_;
  std::string buf_;
  int err_ = 0;
};

// Streams the decoded bytes into the sink; the error's reason, or empty. Quanta of four digits are
// decoded in order, so everything before a bad quantum reaches the file.
std::string DecodeInto(const std::string& data, FileSink* sink) {
  int quad[4];
  int have = 0;
  size_t quadStart = 0;  // input offset of the quantum's first digit
  bool ended = false;    // a padded quantum was read
  for (size_t i = 0; i < data.size(); ++i) {
    char c = data[i];
    if (c == '\r' || c == '\n') continue;
    // After padding only line breaks may follow, so a second base64 text appended to the first is
    // refused.
    if (ended) return "illegal base64 data at input byte " + std::to_string(i);
    if (have == 0) quadStart = i;
    if (c == '=') {
      // Padding: "xx==" or "xxx=".
      if (have < 2) return "illegal base64 data at input byte " + std::to_string(i);
      size_t j = i + 1;
      if (have == 2) {
        while (j < data.size() && (data[j] == '\r' || data[j] == '\n')) ++j;
        // Two digits need a second "=", which may stand after a line break. For "TQ=" the input
        // ends first and the reported offset is 3.
        if (j >= data.size() || data[j] != '=') return "illegal base64 data at input byte " + std::to_string(j);
        i = j;
      }
      char out[2];
      out[0] = static_cast<char>(quad[0] << 2 | quad[1] >> 4);
      out[1] = static_cast<char>((quad[1] & 15) << 4 | quad[2] >> 2);
      if (!sink->Put(out, have == 2 ? 1 : 2)) return std::strerror(sink->Err());
      have = 0;
      ended = true;
      continue;
    }
    int d = Base64Digit(c);
    if (d < 0) return "illegal base64 data at input byte " + std::to_string(i);
    quad[have++] = d;
    if (have == 4) {
      // Four 6-bit digits make three bytes: "TWFu" has the digits 19, 22, 5 and 46, which give 77,
      // 97 and 110, the text "Man".
      char out[3] = {static_cast<char>(quad[0] << 2 | quad[1] >> 4),
                     static_cast<char>((quad[1] & 15) << 4 | quad[2] >> 2),
                     static_cast<char>((quad[2] & 3) << 6 | quad[3])};
      if (!sink->Put(out, 3)) return std::strerror(sink->Err());
      have = 0;
    }
  }
  // Digits left over mean missing padding: "TWFuTQ" puts out "Man" and then fails with offset 4,
  // where the open quantum began.
  if (have != 0) return "illegal base64 data at input byte " + std::to_string(quadStart);
  return "";
}

}  // namespace

toolkit::Value Base64To(const std::string& base64str, const std::string& destination, const std::string& pathDownload,
                        const std::string& typeFile) {
  std::string data;
  if (typeFile == "pdf") {
    data = base64str;
    RemoveFirst(&data, "data:application/pdf;base64,");
  } else if (typeFile == "png") {
    data = base64str;
    RemoveFirst(&data, "data:image/png;base64,");
  }

  int fd = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0640);
  if (fd < 0)
    return toolkit::Value(toolkit::Error("Creating File " + typeFile + " Error: open " + destination + ": " +
                                         std::strerror(errno)));
  FileSink sink(fd);
  std::string reason = DecodeInto(data, &sink);
  // Flushed even after a decoding error, so that the bytes decoded before it reach the file; the
  // earlier reason is kept.
  if (!sink.Flush() && reason.empty()) reason = std::strerror(sink.Err());
  // close can report a write error that was delayed until then, so its result counts as well.
  if (::close(fd) != 0 && reason.empty()) reason = std::strerror(errno);
  if (!reason.empty()) return toolkit::Value(toolkit::Error("Copy File Error: " + reason));
  return toolkit::Value(pathDownload);
}

}  // namespace appshared
