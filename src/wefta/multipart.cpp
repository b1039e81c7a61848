/*
 * Turns a form-data body into a MultipartForm while its bytes arrive. Feed adds a piece to the
 * unread tail in buf_, and Parse walks from the preamble through part headers and bodies to the
 * closing boundary: StartPart sets up name_ and file_, EmitBody hands over content, EndPart moves
 * the result into the form. Once err_ is set, Feed and Finish return it. Call Finish after the
 * last Feed, since it tells a complete body from a truncated one. A FileHeader keeps its content
 * in memory or in a file, which it removes on destruction while it owns it.
 */
#include "wefta/multipart.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace wefta {

namespace {

// The first place of `needle` in `hay`, npos when there is none.
size_t MultipartFind(std::string_view hay, std::string_view needle) {
  const void* at = ::memmem(hay.data(), hay.size(), needle.data(), needle.size());
  return at ? static_cast<size_t>(static_cast<const char*>(at) - hay.data()) : std::string_view::npos;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool IsSpecial(char c) {
  return std::string_view("()<>@,;:\\\"/[]?=").find(c) != std::string_view::npos;
}

// Splits `type; a=b; c="d"` into the lower-cased media type and its parameters (names lower-cased).
std::string MediaType(std::string_view v, std::map<std::string, std::string>* params) {
  size_t semi = v.find(';');
  std::string type = ToLower(Trim(v.substr(0, semi)));
  std::string_view rest = semi == std::string_view::npos ? std::string_view() : v.substr(semi + 1);
  while (!rest.empty()) {
    rest = Trim(rest);
    size_t eq = rest.find('=');
    if (eq == std::string_view::npos) break;
    std::string name = ToLower(Trim(rest.substr(0, eq)));
    rest = Trim(rest.substr(eq + 1));
    std::string value;
    // A quoted value may hold semicolons, so it is read up to its closing quote first: `"a;b";
    // c=d` gives a;b and leaves c=d for the next round.
    if (!rest.empty() && rest.front() == '"') {
      size_t i = 1;
      for (; i < rest.size() && rest[i] != '"'; ++i) {
        // A backslash escapes only a special character, so a raw Windows path keeps its separators.
        if (rest[i] == '\\' && i + 1 < rest.size() && IsSpecial(rest[i + 1])) ++i;
        value.push_back(rest[i]);
      }
      rest = i < rest.size() ? rest.substr(i + 1) : std::string_view();
      size_t next = rest.find(';');
      rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
    } else {
      size_t next = rest.find(';');
      value = std::string(Trim(rest.substr(0, next)));
      rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
    }
    // The first of two parameters with the same name wins.
    if (!name.empty() && !params->count(name)) (*params)[name] = value;
  }
  return type;
}

}  // namespace

std::string MultipartBoundary(std::string_view contentType) {
  std::map<std::string, std::string> params;
  if (MediaType(contentType, &params) != "multipart/form-data") return std::string();
  auto it = params.find("boundary");
  // MIME allows a boundary 70 characters at most. An empty result makes the MultipartParser
  // constructor set its error.
  if (it == params.end() || it->second.size() > 70) return std::string();
  return it->second;
}

FileHeader::~FileHeader() {
  if (owned_ && !tempPath_.empty()) ::unlink(tempPath_.c_str());
}

std::pair<std::string, toolkit::Error> FileHeader::Content() const {
  if (tempPath_.empty()) return {memory_, toolkit::Error()};
  FILE* f = std::fopen(tempPath_.c_str(), "rb");
  if (!f) return {std::string(), toolkit::Error(std::string("open upload: ") + std::strerror(errno))};
  std::string out;
  // Size counts the bytes EmitBody took for this part, so a file that has become shorter since is
  // reported as an error, not returned in part.
  out.resize(static_cast<size_t>(Size));
  size_t n = std::fread(out.data(), 1, out.size(), f);
  std::fclose(f);
  if (n != out.size()) return {std::string(), toolkit::Error("read upload: short read")};
  return {std::move(out), toolkit::Error()};
}

toolkit::Error FileHeader::SaveTo(const std::string& path) {
  if (tempPath_.empty()) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return toolkit::Error("create " + path + ": " + std::strerror(errno));
    size_t n = std::fwrite(memory_.data(), 1, memory_.size(), f);
    bool ok = n == memory_.size() && std::fclose(f) == 0;
    if (!ok) return toolkit::Error("write " + path + ": " + std::strerror(errno));
    return toolkit::Error();
  }
  // A rename fails across file systems; the copy below then does the work and the temporary file
  // stays owned. After a successful rename a second SaveTo copies from the first destination
  // instead of moving it away.
  if (owned_ && std::rename(tempPath_.c_str(), path.c_str()) == 0) {
    // The content now lives at `path`, which the header reads from but no longer owns.
    tempPath_ = path;
    owned_ = false;
    return toolkit::Error();
  }
  std::error_code ec;
  std::filesystem::copy_file(tempPath_, path, std::filesystem::copy_options::overwrite_existing, ec);
  if (ec) return toolkit::Error("copy upload to " + path + ": " + ec.message());
  return toolkit::Error();
}

MultipartParser::MultipartParser(std::string boundary, MultipartLimits limits)
    : boundary_("--" + boundary), delimiter_("\r\n--" + boundary), limits_(std::move(limits)),
      form_(std::make_shared<MultipartForm>()) {
  // Without a boundary the parser would search for a bare `--`, so it starts out failed and the
  // first Feed returns this error.
  if (boundary.empty()) err_ = toolkit::Error("no multipart boundary param in Content-Type");
}

// When a parser is dropped in the middle of a file part, the stream is closed here; file_,
// destroyed after this body, then removes the unfinished file.
MultipartParser::~MultipartParser() {
  if (out_) std::fclose(out_);
}

// Keeps the first error, closes the stream and drops the unfinished part, whose FileHeader removes
// its temporary file. Parts already moved into the form stay there.
toolkit::Error MultipartParser::Fail(std::string text) {
  if (!err_) err_ = toolkit::Error("multipart: " + text);
  if (out_) {
    std::fclose(out_);
    out_ = nullptr;
  }
  file_.reset();
  return err_;
}

toolkit::Error MultipartParser::Feed(std::string_view bytes) {
  if (err_) return err_;
  if (state_ == State::Done) return toolkit::Error();
  // Inside a part's body, with only a short tail held back, the piece's bytes ahead of the first place a
  // delimiter could start go to the part straight from the piece, not through the look-behind.
  const size_t keep = delimiter_.size() - 1;
  if (state_ == State::Body && buf_.size() <= keep && bytes.size() > keep) {
    // A delimiter that starts in the held-back tail and ends in this piece is left to the general path.
    std::string seam = buf_;
    // A delimiter has keep + 1 bytes; one that begins in the tail has at least one byte there, so
    // it ends within the first keep bytes of the piece.
    seam.append(bytes.data(), keep);
    if (MultipartFind(seam, delimiter_) == std::string_view::npos) {
      const size_t at = MultipartFind(bytes, delimiter_);
      // Without a delimiter the last keep bytes are held back, as one may begin there. With
      // boundary `abc` the delimiter has 7 bytes and keep is 6, so a piece of 100 bytes passes on
      // 94 and holds 6.
      const size_t direct = at == std::string_view::npos ? bytes.size() - keep : at;
      if (toolkit::Error e = EmitBody(buf_)) return e;
      if (toolkit::Error e = EmitBody(bytes.substr(0, direct))) return e;
      buf_.assign(bytes.data() + direct, bytes.size() - direct);
      if (at == std::string_view::npos) return toolkit::Error();
      return Parse();
    }
  }
  buf_.append(bytes.data(), bytes.size());
  return Parse();
}

// Loops until a state needs more bytes than buf_ holds, then returns without an error and leaves
// the rest for the next Feed. Consumed bytes are erased, so buf_ starts at the first unread one.
toolkit::Error MultipartParser::Parse() {
  for (;;) {
    switch (state_) {
      case State::Preamble: {
        size_t p = buf_.find(boundary_);
        if (p == std::string::npos) {
          if (buf_.size() > boundary_.size()) buf_.erase(0, buf_.size() - boundary_.size());
          return toolkit::Error();
        }
        if (buf_.size() < p + boundary_.size() + 2) return toolkit::Error();
        size_t after = p + boundary_.size();
        if (buf_.compare(after, 2, "--") == 0) {
          state_ = State::Done;
          buf_.clear();
          return toolkit::Error();
        }
        size_t eol = buf_.find("\r\n", after);
        if (eol == std::string::npos) {
          if (buf_.size() - after > 256) return Fail("malformed boundary line");
          return toolkit::Error();
        }
        if (!Trim(std::string_view(buf_).substr(after, eol - after)).empty()) return Fail("malformed boundary line");
        buf_.erase(0, eol + 2);
        state_ = State::PartHeader;
        break;
      }
      case State::PartHeader: {
        size_t end;
        std::string_view block;
        // A blank line at once means the part has no header fields; the search below could
        // otherwise take a blank line inside the body for the header's end.
        if (buf_.compare(0, 2, "\r\n") == 0) {
          end = 2;
        } else {
          size_t p = buf_.find("\r\n\r\n");
          if (p == std::string::npos) {
            // This check stops a header without an end from growing buf_; the one below covers a
            // header that arrived whole in one large piece.
            if (buf_.size() > limits_.maxPartHeader) return Fail("part header too large");
            return toolkit::Error();
          }
          if (p > limits_.maxPartHeader) return Fail("part header too large");
          block = std::string_view(buf_).substr(0, p);
          end = p + 4;
        }
        // `block` points into buf_, so it must be read before the erase.
        toolkit::Error e = StartPart(block);
        if (e) return e;
        buf_.erase(0, end);
        state_ = State::Body;
        break;
      }
      case State::Body: {
        size_t p = MultipartFind(buf_, delimiter_);
        if (p == std::string::npos) {
          size_t keep = delimiter_.size() - 1;
          if (buf_.size() > keep) {
            size_t n = buf_.size() - keep;
            toolkit::Error e = EmitBody(std::string_view(buf_).substr(0, n));
            if (e) return e;
            buf_.erase(0, n);
          }
          return toolkit::Error();
        }
        size_t after = p + delimiter_.size();
        if (buf_.size() < after + 2) {
          // The delimiter's tail is not here yet; hand over what lies before it.
          if (p > 0) {
            toolkit::Error e = EmitBody(std::string_view(buf_).substr(0, p));
            if (e) return e;
            buf_.erase(0, p);
          }
          return toolkit::Error();
        }
        bool last = buf_.compare(after, 2, "--") == 0;
        size_t eol = std::string::npos;
        if (!last) {
          eol = buf_.find("\r\n", after);
          if (eol == std::string::npos) {
            if (buf_.size() - after > 256) return Fail("malformed boundary line");
            // Handing over the body ahead leaves the delimiter at the front of buf_, so p is 0 on
            // the next call and nothing goes out twice.
            if (p > 0) {
              toolkit::Error e = EmitBody(std::string_view(buf_).substr(0, p));
              if (e) return e;
              buf_.erase(0, p);
            }
            return toolkit::Error();
          }
          if (!Trim(std::string_view(buf_).substr(after, eol - after)).empty()) {
            // Not a delimiter after all (the boundary text followed by other bytes): part of the body.
            toolkit::Error e = EmitBody(std::string_view(buf_).substr(0, after));
            if (e) return e;
            // Only the bytes through the boundary text are used up: with boundary `abc`, a line
            // `--abcd` goes on from `d`, because the line end after it may begin a real delimiter.
            buf_.erase(0, after);
            break;
          }
        }
        toolkit::Error e = EmitBody(std::string_view(buf_).substr(0, p));
        if (e) return e;
        e = EndPart();
        if (e) return e;
        if (last) {
          state_ = State::Done;
          buf_.clear();
          return toolkit::Error();
        }
        buf_.erase(0, eol + 2);
        state_ = State::PartHeader;
        break;
      }
      case State::Done:
        buf_.clear();
        return toolkit::Error();
    }
  }
}

toolkit::Error MultipartParser::Finish() {
  if (err_) return err_;
  if (state_ != State::Done) return Fail("unexpected end of body");
  return toolkit::Error();
}

toolkit::Error MultipartParser::StartPart(std::string_view block) {
  if (++parts_ > limits_.maxParts) return Fail("too many parts");
  Header h;
  while (!block.empty()) {
    size_t eol = block.find("\r\n");
    std::string_view line = block.substr(0, eol);
    block = eol == std::string_view::npos ? std::string_view() : block.substr(eol + 2);
    size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return Fail("malformed part header");
    h.Add(std::string(Trim(line.substr(0, colon))), std::string(Trim(line.substr(colon + 1))));
  }
  std::map<std::string, std::string> params;
  std::string disposition = MediaType(h.Get("Content-Disposition"), &params);
  name_.clear();
  value_.clear();
  file_.reset();
  // A part that is not form-data or has no name leaves name_ empty, which makes EmitBody and
  // EndPart skip it without an error.
  if (disposition == "form-data") name_ = params["name"];
  auto fn = params.find("filename");
  // An empty filename, as browsers send for a file input left blank, makes the part a plain value.
  if (!name_.empty() && fn != params.end() && !fn->second.empty()) {
    file_ = std::make_shared<FileHeader>();
    file_->Filename = fn->second;
    file_->Header = std::move(h);
  }
  return toolkit::Error();
}

toolkit::Error MultipartParser::EmitBody(std::string_view data) {
  if (data.empty() || name_.empty()) return toolkit::Error();
  if (!file_) {
    if (valueBytes_ + static_cast<int64_t>(data.size()) > limits_.valueLimit) return Fail("message too large");
    valueBytes_ += static_cast<int64_t>(data.size());
    value_.append(data.data(), data.size());
    return toolkit::Error();
  }
  file_->Size += static_cast<int64_t>(data.size());
  if (!out_) {
    // With the default limit of 1048576, a part holding 1000000 bytes takes 40000 more in memory;
    // the next 40000 would make 1080000, so the part moves to a file.
    if (static_cast<int64_t>(file_->memory_.size() + data.size()) <= limits_.memoryLimit) {
      file_->memory_.append(data.data(), data.size());
      return toolkit::Error();
    }
    std::string dir = limits_.tempDir;
    if (dir.empty()) {
      std::error_code ec;
      dir = std::filesystem::temp_directory_path(ec).string();
      if (ec || dir.empty()) dir = "/tmp";
    }
    std::string tmpl = dir + "/wefta-upload-XXXXXX";
    int fd = ::mkstemp(tmpl.data());
    if (fd < 0) return Fail(std::string("cannot create temporary file: ") + std::strerror(errno));
    out_ = ::fdopen(fd, "wb");
    if (!out_) {
      ::close(fd);
      ::unlink(tmpl.c_str());
      return Fail("cannot open temporary file");
    }
    // Set before the first write, so that when a write fails, the file is still removed as Fail
    // drops file_.
    file_->tempPath_ = tmpl;
    file_->owned_ = true;
    std::string pending;
    // The bytes held so far are the start of the content and must reach the file before `data`.
    pending.swap(file_->memory_);
    if (std::fwrite(pending.data(), 1, pending.size(), out_) != pending.size())
      return Fail(std::string("cannot write temporary file: ") + std::strerror(errno));
  }
  if (std::fwrite(data.data(), 1, data.size(), out_) != data.size())
    return Fail(std::string("cannot write temporary file: ") + std::strerror(errno));
  return toolkit::Error();
}

toolkit::Error MultipartParser::EndPart() {
  if (name_.empty()) return toolkit::Error();
  if (file_) {
    if (out_) {
      // Closing flushes the stream, so a full disk may show up only here, and the file is whole
      // before the form offers it. out_ is cleared before Fail, which would otherwise close it
      // again.
      bool ok = std::fclose(out_) == 0;
      out_ = nullptr;
      if (!ok) return Fail("cannot write temporary file");
    }
    form_->File[name_].push_back(std::move(file_));
    file_.reset();
  } else {
    // Repeated names keep their order of arrival: two fields `tag` with a and b give {a, b}.
    form_->Value[name_].push_back(std::move(value_));
    value_.clear();
  }
  name_.clear();
  return toolkit::Error();
}

}  // namespace wefta
