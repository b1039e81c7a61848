#include "dalven/dbc/csv/delimited.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace dalven::dbc::csv {

namespace {

constexpr const char* kErrFieldCount = "wrong number of fields";
constexpr const char* kErrQuote = "extraneous or missing \" in quoted-field";
constexpr const char* kErrBareQuote = "bare \" in non-quoted-field";

// The length of the white-space character at s[i] (UTF-8), 0 when it is none.
size_t SpaceLen(const std::string& s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  if (c == 0xC2 && i + 1 < s.size()) {
    unsigned char d = static_cast<unsigned char>(s[i + 1]);
    if (d == 0x85 || d == 0xA0) return 2;
  }
  if (c == 0xE1 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x9A &&
      static_cast<unsigned char>(s[i + 2]) == 0x80)
    return 3;  // U+1680
  if (c == 0xE2 && i + 2 < s.size()) {
    unsigned char d = static_cast<unsigned char>(s[i + 1]);
    unsigned char e = static_cast<unsigned char>(s[i + 2]);
    if (d == 0x80 && ((e >= 0x80 && e <= 0x8A) || e == 0xA8 || e == 0xA9 || e == 0xAF)) return 3;
    if (d == 0x81 && e == 0x9F) return 3;  // U+205F
  }
  if (c == 0xE3 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
      static_cast<unsigned char>(s[i + 2]) == 0x80)
    return 3;  // U+3000
  return 0;
}

size_t NewlineLen(const std::string& line) { return !line.empty() && line.back() == '\n' ? 1 : 0; }

toolkit::Error ParseError(int startLine, int line, int column, const char* what) {
  if (startLine != line)
    return toolkit::Error("record on line " + std::to_string(startLine) + "; parse error on line " +
                          std::to_string(line) + ", column " + std::to_string(column) + ": " + what);
  return toolkit::Error("parse error on line " + std::to_string(line) + ", column " + std::to_string(column) + ": " +
                        what);
}

bool NeedsQuotes(const std::string& field, char comma) {
  if (field.empty()) return false;
  if (field == "\\.") return true;
  for (char c : field)
    if (c == comma || c == '"' || c == '\r' || c == '\n') return true;
  return SpaceLen(field, 0) > 0;
}

}  // namespace

File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

bool Reader::Fill(toolkit::Error* err) {
  if (atEnd_) return false;
  if (pos_ > 0) {
    buf_.erase(0, pos_);
    pos_ = 0;
  }
  char chunk[65536];
  for (;;) {
    ssize_t n = ::pread(file_->fd(), chunk, sizeof chunk, offset_);
    if (n < 0) {
      if (errno == EINTR) continue;
      *err = toolkit::Error(std::string("read error: ") + std::strerror(errno));
      atEnd_ = true;
      return false;
    }
    if (n == 0) {
      atEnd_ = true;
      return false;
    }
    offset_ += n;
    buf_.append(chunk, static_cast<size_t>(n));
    return true;
  }
}

bool Reader::ReadLine(std::string* line, toolkit::Error* err) {
  line->clear();
  for (;;) {
    size_t nl = buf_.find('\n', pos_);
    if (nl != std::string::npos) {
      line->assign(buf_, pos_, nl + 1 - pos_);
      pos_ = nl + 1;
      break;
    }
    if (!Fill(err)) {
      if (*err) return false;
      if (pos_ >= buf_.size()) return false;
      line->assign(buf_, pos_, std::string::npos);
      pos_ = buf_.size();
      // A last line without its line break: a lone "\r" at its end is dropped.
      if (!line->empty() && line->back() == '\r') line->pop_back();
      ++line_;
      return true;
    }
  }
  ++line_;
  // "\r\n" reads as "\n".
  if (line->size() >= 2 && (*line)[line->size() - 2] == '\r') {
    line->erase(line->size() - 2, 1);
  }
  return true;
}

ReadResult Reader::Read(std::vector<std::string>* record) {
  ReadResult res;
  record->clear();
  std::string line;
  toolkit::Error err;
  // Skip empty and comment lines.
  for (;;) {
    if (!ReadLine(&line, &err)) {
      if (err)
        res.err = err;
      else
        res.eof = true;
      return res;
    }
    if (Comment && !line.empty() && line[0] == Comment) continue;
    if (line.size() == NewlineLen(line)) continue;
    break;
  }
  const int startLine = line_;
  size_t i = 0;  // position in line
  for (;;) {
    // One field starting at i.
    if (TrimLeadingSpace) {
      while (i < line.size()) {
        size_t n = SpaceLen(line, i);
        if (!n) break;
        i += n;
      }
    }
    if (i >= line.size() || line[i] != '"') {
      size_t end = line.find(Comma, i);
      std::string field;
      if (end != std::string::npos) {
        field = line.substr(i, end - i);
      } else {
        size_t stop = line.size() - NewlineLen(line);
        if (i < stop) field = line.substr(i, stop - i);
      }
      if (!LazyQuotes) {
        size_t q = field.find('"');
        if (q != std::string::npos) {
          res.err = ParseError(startLine, line_, static_cast<int>(i + q + 1), kErrBareQuote);
          record->clear();
          return res;
        }
      }
      record->push_back(std::move(field));
      if (end != std::string::npos) {
        i = end + 1;
        continue;
      }
      break;
    }
    // Quoted field.
    std::string field;
    ++i;
    bool done = false;
    bool nextField = false;
    while (!done) {
      size_t q = line.find('"', i);
      if (q != std::string::npos) {
        field.append(line, i, q - i);
        i = q + 1;
        if (i < line.size() && line[i] == '"') {
          field.push_back('"');
          ++i;
        } else if (i < line.size() && line[i] == Comma) {
          ++i;
          done = true;
          nextField = true;
        } else if (line.size() - i == NewlineLen(line)) {
          done = true;
        } else if (LazyQuotes) {
          field.push_back('"');
        } else {
          res.err = ParseError(startLine, line_, static_cast<int>(i + 1), kErrQuote);
          record->clear();
          return res;
        }
      } else if (i < line.size()) {
        // The field goes on in the next line.
        field.append(line, i, std::string::npos);
        std::string more;
        toolkit::Error rerr;
        if (!ReadLine(&more, &rerr)) {
          if (rerr) {
            res.err = rerr;
            record->clear();
            return res;
          }
          // End of the file inside the quotes.
          if (!LazyQuotes) {
            res.err = ParseError(startLine, line_, static_cast<int>(line.size() + 1), kErrQuote);
            record->clear();
            return res;
          }
          done = true;
          break;
        }
        line = std::move(more);
        i = 0;
      } else {
        // End of the file right after the opening quote's content.
        if (!LazyQuotes) {
          res.err = ParseError(startLine, line_, static_cast<int>(i + 1), kErrQuote);
          record->clear();
          return res;
        }
        done = true;
      }
    }
    record->push_back(std::move(field));
    if (!nextField) break;
  }
  if (FieldsPerRecord > 0) {
    if (static_cast<int>(record->size()) != FieldsPerRecord) {
      res.err = toolkit::Error("record on line " + std::to_string(startLine) + ": " + kErrFieldCount);
      return res;
    }
  } else if (FieldsPerRecord == 0) {
    FieldsPerRecord = static_cast<int>(record->size());
  }
  return res;
}

toolkit::Error Writer::Write(const std::vector<std::string>& record) {
  if (failure_) return failure_;
  std::string out;
  for (size_t n = 0; n < record.size(); ++n) {
    if (n > 0) out.push_back(Comma);
    const std::string& f = record[n];
    if (!NeedsQuotes(f, Comma)) {
      out += f;
      continue;
    }
    out.push_back('"');
    for (char c : f) {
      if (c == '"')
        out += "\"\"";
      else
        out.push_back(c);
    }
    out.push_back('"');
  }
  out.push_back('\n');
  // Where the record starts, so that a record written only in part can be taken back.
  const int fd = file_->fd();
  off_t start = -1;
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0 && (flags & O_APPEND)) {
    struct stat st;
    if (::fstat(fd, &st) == 0) start = st.st_size;
  } else {
    start = ::lseek(fd, 0, SEEK_CUR);
  }
  size_t done = 0;
  while (done < out.size()) {
    ssize_t n = ::write(fd, out.data() + done, out.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      failure_ = toolkit::Error(std::string("write error: ") + std::strerror(errno));
      if (done > 0 && start >= 0 && ::ftruncate(fd, start) == 0 && !(flags >= 0 && (flags & O_APPEND)))
        ::lseek(fd, start, SEEK_SET);
      return failure_;
    }
    done += static_cast<size_t>(n);
  }
  return {};
}

}  // namespace dalven::dbc::csv
