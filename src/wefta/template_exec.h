// Execution of parsed templates over toolkit::Value data, with contextual escaping of every value written.
//
// A TemplateSet is built for one render and then only read; the trees it refers to may be shared.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "toolkit/error.h"
#include "toolkit/value.h"
#include "wefta/template_escape.h"
#include "wefta/template_parse.h"

namespace wefta::tmpl {

// The named templates one render may call.
class TemplateSet {
 public:
  // Makes `tree` known under `name`; a tree that holds only blanks does not replace an earlier one.
  void Add(const std::string& name, std::shared_ptr<const Tree> tree);
  // Adds a parsed file: its body under `name` (and `alias` when not empty), its definitions by their names.
  void AddFile(const std::shared_ptr<const ParsedFile>& file, const std::string& name, const std::string& alias);
  const Tree* Find(const std::string& name) const;
  // Settles which tree each {{template}} call of the set's trees runs, once every tree is added, so
  // that a render looks a call up by its node rather than by its name.
  void ResolveCalls();
  // The tree a {{template}} node of one of the set's trees runs (null for none).
  const Tree* Callee(const Node& call) const;

 private:
  void ResolveIn(const std::vector<Node>& list);
  std::unordered_map<std::string, std::shared_ptr<const Tree>> trees_;
  std::unordered_map<const Node*, const Tree*> calls_;
  bool resolved_ = false;
};

// What a render writes: the text it makes itself, in one growing buffer, and (when it may refer) the
// long memoized text runs of its trees and another render's output, referred to where they are held
// rather than copied. Whatever it refers to must outlive it unchanged (the caller holds the template
// sets, whose trees hold the runs).
class Output {
 public:
  // Held runs shorter than this are copied: a piece of its own costs the connection more than the copy.
  static constexpr size_t kMinHeld = 512;

  explicit Output(bool refer = false) : refer_(refer) {
    if (refer_) runs_.reserve(64);
  }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  std::string& Text() { return text_; }  // where the render writes what it makes
  bool Refers() const { return refer_; }
  // A run held elsewhere, written after what is written so far.
  void AppendHeld(std::string_view run);
  // Everything `other` holds, written after what is written so far; `other` must stay unchanged.
  void AppendOutput(const Output& other);
  size_t Size() const;
  // The output's pieces in order (none empty).
  void Pieces(std::vector<std::string_view>* out) const;
  std::string Joined() const;

 private:
  struct Run {
    const char* held;  // null: text_[at, at + len)
    size_t at;
    size_t len;
  };
  void CloseOwn();
  bool refer_;
  std::string text_;
  std::vector<Run> runs_;
  size_t open_ = 0;  // where the text not yet in runs_ begins
  size_t heldBytes_ = 0;
};

struct ExecEnv {
  std::string baseUrl;               // what BaseUrl gives
  const KnownHtml* known = nullptr;  // safe HTML in the data whose end context is known
  // The output `known` describes, written in its place where the value stands in text (rather than
  // the value's own text, which may be empty then).
  const Output* knownOutput = nullptr;
};

// Executes the template `name` with `data` as dot, appending to *out; *end (when given) receives the
// context the output ended in. The error reads
// "template: <file>:<line>:<col>: executing \"<template>\" at <<action>>: <what went wrong>".
toolkit::Error Execute(const TemplateSet& set, const std::string& name, const toolkit::Value& data,
                       const ExecEnv& env, Output* out, EscapeContext* end = nullptr);

// True when, run from `name`, the set reads the field `field` of its data only as an action that
// writes `{{.<field>}}` alone, and never hands its whole data to anything but a template call: then a
// value under that name is only ever written where the action stands.
bool WritesFieldOnlyAlone(const TemplateSet& set, const std::string& name, const std::string& field);

}  // namespace wefta::tmpl
