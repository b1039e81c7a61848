/*
 * Cuts chosen elements out of XML that arrives in chunks of any size. Feed appends to one buffer
 * and Scan resumes at pos_, looking for a start tag or, once inside_ is set, for the matching end
 * tag. Each whole element goes to the handler, unless a scanner is set and reads it first. When
 * bytes run out, Scan returns without an error and leaves pos_ where the next call can continue.
 * Finish must follow the last Feed: it settles an element the scanner was still waiting on and
 * reports one left open.
 */
#include "xlsx/element_stream.h"

#include <algorithm>
#include <cstring>

namespace xlsx::internal {

namespace {

bool NameChar(char c) {
  return !(c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '/' || c == '>' || c == '\0');
}

}  // namespace

int ElementStream::Match(std::string_view qname) const {
  size_t colon = qname.rfind(':');
  std::string_view local = colon == std::string_view::npos ? qname : qname.substr(colon + 1);
  for (size_t i = 0; i < names_.size(); ++i) {
    if (local == names_[i]) return static_cast<int>(i);
  }
  return -1;
}

toolkit::Error ElementStream::Feed(const char* data, size_t size) {
  buf_.append(data, size);
  if (auto err = Scan()) return err;
  // Drop what is no longer needed.
  size_t keep_from = inside_ ? start_ : pos_;
  // Erasing only once more than half the buffer is spent keeps the cost of moving the tail in
  // proportion to the bytes consumed. Inside an element keep_from equals start_, which therefore
  // becomes 0.
  if (keep_from > 0 && keep_from > buf_.size() / 2) {
    buf_.erase(0, keep_from);
    pos_ -= keep_from;
    if (inside_) start_ = 0;
  }
  if (inside_ && buf_.size() - start_ > max_element_) {
    return toolkit::Error("xlsx: an element <" + names_[static_cast<size_t>(inside_name_)] + "> is larger than " +
                          std::to_string(max_element_) + " bytes");
  }
  if (!inside_ && buf_.size() - pos_ > max_element_) {
    return toolkit::Error("xlsx: a markup item is larger than " + std::to_string(max_element_) + " bytes");
  }
  return toolkit::Error();
}

toolkit::Error ElementStream::Finish() {
  if (pending_) {
    // With ended_ set, Scan bypasses the scanner, so the waiting element takes the general path to
    // the handler.
    ended_ = true;
    if (auto err = Scan()) return err;
  }
  if (inside_) {
    return toolkit::Error("xlsx: the part ends inside an element <" + names_[static_cast<size_t>(inside_name_)] + ">");
  }
  return toolkit::Error();
}

toolkit::Error ElementStream::Scan() {
  const size_t n = buf_.size();
  while (true) {
    if (inside_) {
      // The chosen elements do not nest: jump to the end tag of the same (prefixed) name.
      const std::string close = "</" + inside_qname_;
      size_t at = pos_;
      while (true) {
        at = buf_.find(close, at);
        if (at == std::string::npos) {
          // An end tag may be split between two chunks, so the next search starts close.size()
          // bytes before the end, but not before the present pos_.
          pos_ = n > close.size() ? std::max(pos_, n - close.size()) : pos_;
          return toolkit::Error();
        }
        size_t after = at + close.size();
        // The byte after the name decides whether this is the right tag: "</row" also begins
        // "</rowBreaks>". Until that byte arrives, pos_ stays on the candidate.
        if (after >= n) {
          pos_ = at;
          return toolkit::Error();
        }
        char c = buf_[after];
        if (c == '>' || c == ' ' || c == '\t' || c == '\r' || c == '\n') break;
        at = after;
      }
      size_t gt = buf_.find('>', at);
      if (gt == std::string::npos) {
        pos_ = at;
        return toolkit::Error();
      }
      inside_ = false;
      pos_ = gt + 1;
      if (gt + 1 - start_ > max_element_) {
        return toolkit::Error("xlsx: an element <" + names_[static_cast<size_t>(inside_name_)] + "> is larger than " +
                              std::to_string(max_element_) + " bytes");
      }
      // The fragment points into buf_, which a later Feed may move or erase, so a handler must
      // copy what it wants to keep.
      if (auto err = handler_(buf_.data() + start_, gt + 1 - start_, static_cast<size_t>(inside_name_))) return err;
      continue;
    }
    size_t lt = buf_.find('<', pos_);
    if (lt == std::string::npos) {
      pos_ = n;
      return toolkit::Error();
    }
    pos_ = lt;
    if (n - lt < 2) return toolkit::Error();
    char c1 = buf_[lt + 1];
    if (c1 == '!') {
      // Nine bytes are the length of "<![CDATA[", so with fewer the kind of item is left undecided
      // until more arrive.
      if (n - lt < 9) return toolkit::Error();
      if (buf_.compare(lt, 4, "<!--") == 0) {
        size_t end = buf_.find("-->", lt + 4);
        if (end == std::string::npos) return toolkit::Error();
        pos_ = end + 3;
        continue;
      }
      if (buf_.compare(lt, 9, "<![CDATA[") == 0) {
        size_t end = buf_.find("]]>", lt + 9);
        if (end == std::string::npos) return toolkit::Error();
        pos_ = end + 3;
        continue;
      }
      return toolkit::Error("xlsx: document type declarations are not accepted");
    }
    if (c1 == '?') {
      size_t end = buf_.find("?>", lt + 2);
      if (end == std::string::npos) return toolkit::Error();
      pos_ = end + 2;
      continue;
    }
    // A start or end tag: find its '>' outside quoted attribute values.
    size_t i = lt + 1;
    // XML allows '>' inside an attribute value, so only one outside quotes ends the tag. If none
    // is buffered yet, pos_ still points at '<' and the tag is read again from there.
    char quote = 0;
    size_t gt = std::string::npos;
    for (; i < n; ++i) {
      char c = buf_[i];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        gt = i;
        break;
      }
    }
    if (gt == std::string::npos) return toolkit::Error();
    bool end_tag = c1 == '/';
    size_t name_start = lt + (end_tag ? 2 : 1);
    size_t name_end = name_start;
    while (name_end < gt && NameChar(buf_[name_end])) ++name_end;
    std::string_view qname(buf_.data() + name_start, name_end - name_start);
    bool self_closing = !end_tag && gt > lt && buf_[gt - 1] == '/';
    pos_ = gt + 1;
    int m = Match(qname);
    if (m < 0) continue;
    if (!inside_) {
      if (end_tag) continue;
      pending_ = false;
      if (scanner_ && !ended_) {
        // The scanner sees no more than the longest element accepted, so a longer one goes on to
        // the general path, which refuses it.
        toolkit::Error err;
        size_t used = scanner_(buf_.data() + lt, std::min(n - lt, max_element_), static_cast<size_t>(m), &err);
        if (used == kNeedMore && n - lt <= max_element_) {
          pos_ = lt;
          pending_ = true;
          return toolkit::Error();
        }
        // The scanner's size must cover the element through its end, because scanning resumes
        // right after it. A size of 0 falls through to the general path below.
        if (used != kNeedMore && used > 0) {
          pos_ = lt + used;
          if (err) return err;
          continue;
        }
      }
      // A self-closing element has no end tag to search for, so it is handed over at once.
      if (self_closing) {
        if (auto err = handler_(buf_.data() + lt, gt + 1 - lt, static_cast<size_t>(m))) return err;
        continue;
      }
      inside_ = true;
      inside_name_ = m;
      inside_qname_ = std::string(qname);
      start_ = lt;
      continue;
    }
  }
}

}  // namespace xlsx::internal
