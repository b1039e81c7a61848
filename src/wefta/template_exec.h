// Execution of parsed templates over toolkit::Value data, with contextual escaping of every value written.
//
// A TemplateSet is built for one render and then only read; the trees it refers to may be shared.
#pragma once

#include <memory>
#include <string>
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

 private:
  std::unordered_map<std::string, std::shared_ptr<const Tree>> trees_;
};

struct ExecEnv {
  std::string baseUrl;               // what BaseUrl gives
  const KnownHtml* known = nullptr;  // safe HTML in the data whose end context is known
};

// Executes the template `name` with `data` as dot, appending to *out; *end (when given) receives the
// context the output ended in. The error reads
// "template: <file>:<line>:<col>: executing \"<template>\" at <<action>>: <what went wrong>".
toolkit::Error Execute(const TemplateSet& set, const std::string& name, const toolkit::Value& data,
                       const ExecEnv& env, std::string* out, EscapeContext* end = nullptr);

}  // namespace wefta::tmpl
