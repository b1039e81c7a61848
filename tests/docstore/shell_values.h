// Values for the docstore suites written in a short shell-like notation, so that a table of cases
// reads like the documents it is about:
//   {a: 1, b: 1.0, c: 5L, d: "x", e: null, f: [1, {g: true}], h: /ab+/i, t: Date(0)}
// 1 is an int32, 5L an int64, 1.0 (any number with '.' or an exponent) and NaN doubles; keys may be bare
// ($ and . allowed) or quoted. Also undefined, MinKey, MaxKey and ObjectId("<24 hex>").
// Parse failures fail the running test and give a missing value.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

#include "docstore/value.h"

namespace docstore::shell {

// Recursive-descent parser over one cursor, k_. ReadValue picks a reader from the next character,
// and ReadFields calls ReadValue again for nested values. A reader that succeeds leaves k_ just
// past what it consumed; one that returns false ends the whole parse, and its out value is not to
// be used.
class Reader {
 public:
  explicit Reader(std::string_view text) : t_(text) {}

  // Pass a fresh Value: the undefined, MinKey and MaxKey branches set only its type, and ReadRegex
  // appends to its strings.
  bool ReadValue(Value* out) {
    Space();
    if (k_ >= t_.size()) return Fail("value expected");
    char c = t_[k_];
    if (c == '{') return ReadFields(out, '}', true);
    if (c == '[') return ReadFields(out, ']', false);
    if (c == '"') {
      std::string s;
      if (!ReadQuoted(&s)) return false;
      *out = Value::String(std::move(s));
      return true;
    }
    if (c == '/') return ReadRegex(out);
    if (c == '-' || c == '+' || std::isdigit(static_cast<unsigned char>(c))) return ReadNumber(out);
    // The word stays empty when the next character is neither letter nor digit, so "[1,]" fails
    // here at the ']' with an unknown word ''.
    std::string word;
    while (k_ < t_.size() && std::isalnum(static_cast<unsigned char>(t_[k_]))) word.push_back(t_[k_++]);
    if (word == "null") *out = Value::Null();
    else if (word == "true") *out = Value::Bool(true);
    else if (word == "false") *out = Value::Bool(false);
    else if (word == "NaN") *out = Value::Double(std::nan(""));
    else if (word == "undefined") out->type = Type::kUndefined;
    else if (word == "MinKey") out->type = Type::kMinKey;
    else if (word == "MaxKey") out->type = Type::kMaxKey;
    else if (word == "Date") return ReadCall(out, Type::kDate);
    else if (word == "ObjectId") return ReadCall(out, Type::kObjectId);
    else return Fail("unknown word '" + word + "'");
    return true;
  }

  bool AtEnd() {
    Space();
    return k_ == t_.size();
  }
  const std::string& Problem() const { return problem_; }

 private:
  // Keeps the first problem only, which is the innermost one. An ObjectId whose quote never closes
  // reports "unterminated string", not the "24 hex digits expected" that ReadCall adds while
  // returning.
  bool Fail(const std::string& why) {
    if (problem_.empty()) problem_ = why + " at offset " + std::to_string(k_);
    return false;
  }
  void Space() {
    while (k_ < t_.size() && std::isspace(static_cast<unsigned char>(t_[k_]))) ++k_;
  }
  // Skips spaces even when c does not follow; the character itself is consumed only on a match.
  bool Eat(char c) {
    Space();
    if (k_ < t_.size() && t_[k_] == c) {
      ++k_;
      return true;
    }
    return false;
  }
  // Expects k_ on the opening quote. A backslash is dropped and the character after it is taken
  // literally, so \" gives a quote and \n gives the letter n.
  bool ReadQuoted(std::string* s) {
    ++k_;
    while (k_ < t_.size() && t_[k_] != '"') {
      if (t_[k_] == '\\' && k_ + 1 < t_.size()) ++k_;
      s->push_back(t_[k_++]);
    }
    if (k_ >= t_.size()) return Fail("unterminated string");
    ++k_;
    return true;
  }
  bool ReadFields(Value* out, char close, bool named) {
    ++k_;
    Fields f;
    // The empty container is settled first, because the loop demands an element at the start and
    // after each comma.
    if (!Eat(close)) {
      do {
        std::string key;
        if (named) {
          Space();
          if (k_ < t_.size() && t_[k_] == '"') {
            if (!ReadQuoted(&key)) return false;
          } else {
            while (k_ < t_.size() && (std::isalnum(static_cast<unsigned char>(t_[k_])) || t_[k_] == '_' || t_[k_] == '$' ||
                                      t_[k_] == '.'))
              key.push_back(t_[k_++]);
            if (key.empty()) return Fail("key expected");
          }
          if (!Eat(':')) return Fail("':' expected");
        }
        // Array elements keep an empty key, since only named fields fill it.
        Value v;
        if (!ReadValue(&v)) return false;
        f.emplace_back(std::move(key), std::move(v));
      } while (Eat(','));
      if (!Eat(close)) return Fail(std::string("'") + close + "' expected");
    }
    *out = named ? Value::Doc(std::move(f)) : Value::Array(std::move(f));
    return true;
  }
  bool ReadNumber(Value* out) {
    size_t start = k_;
    if (t_[k_] == '-' || t_[k_] == '+') ++k_;
    bool real = false;
    // A sign continues the number only right after an exponent letter: "1e-3" is read whole, while
    // "1-2" stops after the 1.
    while (k_ < t_.size() && (std::isdigit(static_cast<unsigned char>(t_[k_])) || t_[k_] == '.' || t_[k_] == 'e' ||
                              t_[k_] == 'E' || ((t_[k_] == '-' || t_[k_] == '+') && (t_[k_ - 1] == 'e' || t_[k_ - 1] == 'E')))) {
      if (t_[k_] == '.' || t_[k_] == 'e' || t_[k_] == 'E') real = true;
      ++k_;
    }
    std::string text(t_.substr(start, k_ - start));
    if (k_ < t_.size() && t_[k_] == 'L') {
      ++k_;
      *out = Value::Int64(std::strtoll(text.c_str(), nullptr, 10));
    } else if (real) {
      *out = Value::Double(std::strtod(text.c_str(), nullptr));
    } else {
      *out = Value::Int32(int32_t(std::strtol(text.c_str(), nullptr, 10)));
    }
    return true;
  }
  // Expects k_ on the opening slash.
  bool ReadRegex(Value* out) {
    ++k_;
    out->type = Type::kRegex;
    while (k_ < t_.size() && t_[k_] != '/') {
      // Unlike in ReadQuoted the backslash is kept, and the character after it is copied unseen so
      // that an escaped slash does not end the pattern: /a\/b/i gives the pattern a\/b and the
      // option i.
      if (t_[k_] == '\\' && k_ + 1 < t_.size()) out->s.push_back(t_[k_++]);
      out->s.push_back(t_[k_++]);
    }
    if (k_ >= t_.size()) return Fail("unterminated regular expression");
    ++k_;
    while (k_ < t_.size() && std::isalpha(static_cast<unsigned char>(t_[k_]))) out->opt.push_back(t_[k_++]);
    return true;
  }
  bool ReadCall(Value* out, Type type) {
    if (!Eat('(')) return Fail("'(' expected");
    Space();
    if (type == Type::kDate) {
      Value n;
      // The count follows the number rules, so one beyond the int32 range needs the L suffix.
      if (!ReadNumber(&n)) return false;
      *out = Value::Date(n.AsInt64());
    } else {
      std::string hex;
      if (k_ >= t_.size() || t_[k_] != '"' || !ReadQuoted(&hex) || hex.size() != 24) return Fail("24 hex digits expected");
      std::string bytes;
      // Two hex digits make one byte, so 24 digits give 12 bytes.
      for (size_t i = 0; i < 24; i += 2) bytes.push_back(char(std::stoi(hex.substr(i, 2), nullptr, 16)));
      *out = Value::ObjectId(bytes);
    }
    if (!Eat(')')) return Fail("')' expected");
    return true;
  }

  // Not a copy: the text must outlive the Reader.
  std::string_view t_;
  size_t k_ = 0;
  std::string problem_;
};

inline Value V(std::string_view text) {
  Reader r(text);
  Value v;
  // Leftover text is a failure too: "1 2" parses as 1, then AtEnd is false and Problem() is empty,
  // hence the "trailing text" message.
  if (!r.ReadValue(&v) || !r.AtEnd()) {
    ADD_FAILURE() << "bad test value " << text << ": " << (r.Problem().empty() ? "trailing text" : r.Problem());
    return Value();
  }
  return v;
}

// The value's text with its number types visible (1, 1.0, 1L), for exact comparisons in tests.
inline std::string Typed(const Value& v) {
  switch (v.type) {
    case Type::kInt64: return std::to_string(v.i) + "L";
    // Containers are walked here, not left to ToText, so that nested int64 values get their suffix
    // too: {a: [5L, 1]} prints just so.
    case Type::kDocument: case Type::kArray: {
      bool doc = v.IsDoc();
      std::string out = doc ? "{" : "[";
      bool first = true;
      for (const Field& f : v.Items()) {
        // Skipped before the separator is written, so a missing field leaves no stray comma.
        if (f.second.IsMissing()) continue;
        if (!first) out += ", ";
        first = false;
        // Array keys are not printed, so arrays compare equal whether their elements carry index
        // keys or empty ones.
        if (doc) out += f.first + ": ";
        out += Typed(f.second);
      }
      return out + (doc ? "}" : "]");
    }
    default: return ToText(v);
  }
}

}  // namespace docstore::shell
