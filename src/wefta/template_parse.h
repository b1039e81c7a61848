// The parsed form of a page template file: a tree of text, actions, conditions, loops and calls of named
// templates, as the executor walks it.
//
// A ParsedFile is immutable once made and may be shared by any number of renders on any threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/error.h"
#include "toolkit/value.h"
#include "wefta/template_escape.h"

namespace wefta::tmpl {

struct Pipe;

// One operand of a command.
enum class ArgKind { Dot, Nil, Constant, Field, Variable, Function, Pipe };

// The functions every template knows.
enum class Fn : uint8_t {
  None, And, Or, Not, Eq, Ne, Lt, Le, Gt, Ge, Len, Index, Slice, Print, Printf, Println, Html, Js, Urlquery,
  BaseUrl, UnescapeHTML, NoCacheUrl
};

struct Arg {
  ArgKind kind = ArgKind::Dot;
  std::string text;                // the operand as written, for messages
  std::string name;                // Variable: "$x"; Function: its name
  Fn fn = Fn::None;                // Function
  std::vector<std::string> path;   // field names applied after the operand (all of them for Field)
  toolkit::Value constant;         // Constant: the literal's value
  std::shared_ptr<Pipe> pipe;      // Pipe: the parenthesised pipeline
};

struct Command {
  std::vector<Arg> args;
  std::string text;
};

struct Pipe {
  std::vector<std::string> decl;  // variables declared (":=") or assigned ("=")
  bool isAssign = false;
  std::vector<Command> cmds;
  std::string text;
};

enum class NodeKind { Text, Action, If, Range, With, Template, Break, Continue };

// A text node's output and the context after it, for one context it was written in: written again
// from an equal context, the text gives the same output and the same context. An action that writes
// the application's base address alone ({{BaseUrl}}) is kept alike, with the address it wrote.
struct TextMemo {
  EscapeContext start;
  EscapeContext end;
  std::string out;
  std::string input;  // {{BaseUrl}}: the base address written
  bool same = false;  // start == end: the context stays as it is
  // The node's memo for another starting context (set once; this memo owns it).
  mutable std::atomic<const TextMemo*> next{nullptr};
  TextMemo() = default;
  TextMemo(const TextMemo&) = delete;
  TextMemo& operator=(const TextMemo&) = delete;
  ~TextMemo() { delete next.load(); }
};

// The memos of a node: the first set once, by the first render that writes it, and read by every
// later one from any thread; a text reached from other contexts keeps a few more behind it. A copied
// or assigned node starts without one.
class TextMemoSlot {
 public:
  // A node keeps memos for at most this many starting contexts.
  static constexpr int kMaxMemos = 4;

  TextMemoSlot() = default;
  TextMemoSlot(const TextMemoSlot&) {}
  TextMemoSlot& operator=(const TextMemoSlot&) {
    delete p_.exchange(nullptr);
    return *this;
  }
  ~TextMemoSlot() { delete p_.load(); }

  const TextMemo* Get() const { return p_.load(std::memory_order_acquire); }
  // Keeps the memo unless one is kept already.
  void Offer(std::unique_ptr<TextMemo> memo) const {
    const TextMemo* none = nullptr;
    if (p_.compare_exchange_strong(none, memo.get(), std::memory_order_acq_rel)) memo.release();
  }
  // Keeps the memo behind those kept already, unless kMaxMemos are kept.
  void OfferMore(std::unique_ptr<TextMemo> memo) const {
    const TextMemo* at = nullptr;
    if (p_.compare_exchange_strong(at, memo.get(), std::memory_order_acq_rel)) {
      memo.release();
      return;
    }
    for (int kept = 1; kept < kMaxMemos; ++kept) {
      const TextMemo* none = nullptr;
      if (at->next.compare_exchange_strong(none, memo.get(), std::memory_order_acq_rel)) {
        memo.release();
        return;
      }
      at = none;
    }
  }

 private:
  mutable std::atomic<const TextMemo*> p_{nullptr};
};

struct Node {
  NodeKind kind = NodeKind::Text;
  int line = 0;
  int col = 0;
  std::string text;                  // Text: the literal text; Template: the called name
  std::string src;                   // the action as written, for messages
  std::shared_ptr<Pipe> pipe;        // Action, If, Range, With, Template (may be null for Template)
  std::vector<Node> list;            // body
  std::vector<Node> elseList;        // {{else}} part
  bool hasElse = false;
  TextMemoSlot memo;                 // Text, and an action that is {{BaseUrl}} alone
};

// A named template: the body of a file or of one {{define}} / {{block}}.
struct Tree {
  std::string name;
  std::string file;  // the file it was read from, as errors name it
  std::vector<Node> root;
  bool IsEmpty() const;  // only blanks and comments: such a definition replaces nothing
};

struct ParsedFile {
  std::vector<std::shared_ptr<const Tree>> trees;  // the file's body (first) and its definitions
};

// Parses `text` read from `file`; the body is named `bodyName`. The error reads
// "template: <file>:<line>: <what went wrong>".
std::pair<std::shared_ptr<const ParsedFile>, toolkit::Error> ParseTemplate(const std::string& file,
                                                                            const std::string& bodyName,
                                                                            std::string_view text);

// The function of that name; Fn::None for a name no template knows.
Fn FunctionByName(std::string_view name);

}  // namespace wefta::tmpl
