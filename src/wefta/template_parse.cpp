/*
 * Turns template text into node trees in one forward pass. Parser alternates between literal text
 * and actions: ParseList cuts out the text before an action, Lex turns the whole action into
 * tokens, and the Parse methods walk those tokens by index and call ParseList again for nested
 * bodies. Position, token list, trim flag, known variables and range depth are shared by all of
 * these calls, so a caller takes what it needs from its own action before it parses a nested list.
 * Syntax errors travel as a thrown ParseFailure, which ParseTemplate catches and turns into an
 * error value with a line number.
 */
#include "wefta/template_parse.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "toolkit/format.h"
#include "toolkit/text_case.h"

namespace wefta::tmpl {

namespace {

// Pairs the spelling of a callable function with the code stored in the tree. Names are looked up
// while parsing, so an unknown function fails the parse instead of a later render.
struct NamedFn {
  std::string_view name;
  Fn fn;
};
constexpr NamedFn kFunctions[] = {
    {"and", Fn::And},         {"or", Fn::Or},           {"not", Fn::Not},
    {"eq", Fn::Eq},           {"ne", Fn::Ne},           {"lt", Fn::Lt},
    {"le", Fn::Le},           {"gt", Fn::Gt},           {"ge", Fn::Ge},
    {"len", Fn::Len},         {"index", Fn::Index},     {"slice", Fn::Slice},
    {"print", Fn::Print},     {"printf", Fn::Printf},   {"println", Fn::Println},
    {"html", Fn::Html},       {"js", Fn::Js},           {"urlquery", Fn::Urlquery},
    {"BaseUrl", Fn::BaseUrl}, {"UnescapeHTML", Fn::UnescapeHTML}, {"NoCacheUrl", Fn::NoCacheUrl}};

// The blanks that separate tokens and that the trim markers remove.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Bytes from 0x80 up count as name characters, so a UTF-8 letter inside a name is kept whole.
// IsAlpha does not accept them, so a field or function name has to start with an ASCII letter or
// underscore.
bool IsAlnum(char c) { return IsAlpha(c) || IsDigit(c) || (static_cast<unsigned char>(c) >= 0x80); }

enum class Tok { Ident, Field, Dot, Variable, Constant, Nil, LParen, RParen, Bar, Declare, Assign, Comma, End };

// One lexical unit of an action. `text` keeps the source spelling, quotes included, for messages;
// `val` holds the decoded value and is filled for constants alone. `spaceBefore` is what tells
// `.A.B` (one operand with two path steps) from `.A .B` (two operands).
struct Token {
  Tok t = Tok::End;
  std::string text;
  bool spaceBefore = false;
  size_t pos = 0;
  toolkit::Value val;
};

// Thrown by Fail and caught in ParseTemplate. It carries a byte offset, which is turned into a
// line number when the message is built.
struct ParseFailure {
  size_t pos;
  std::string msg;
};

// What ended a list of nodes.
enum class Stop { Eof, End, Else };

// Holds the state of one parse. It keeps a reference to the file name and a view of the text, so
// both must outlive it; the trees it makes own copies of what they need.
class Parser {
 public:
  Parser(const std::string& file, std::string_view text) : file_(file), text_(text) {
    lineStarts_.push_back(0);
    for (size_t i = 0; i < text.size(); ++i)
      if (text[i] == '\n') lineStarts_.push_back(i + 1);
  }

  int LineOf(size_t pos) const {
    auto it = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), pos);
    return static_cast<int>(it - lineStarts_.begin());
  }
  // The column is 1-based and counts bytes, not characters.
  int ColOf(size_t pos) const { return static_cast<int>(pos - lineStarts_[LineOf(pos) - 1]) + 1; }

  // Puts the body first in out->trees and the definitions after it. Nothing is added to `out`
  // until the whole text has parsed, because a failure throws past these pushes.
  void Run(const std::string& bodyName, ParsedFile* out) {
    auto body = std::make_shared<Tree>();
    body->name = bodyName;
    body->file = file_;
    vars_ = {"$"};
    // An {{end}} or {{else}} that comes back to this level has no open action to belong to, so the
    // whole text must run to Eof.
    Stop stop = ParseList(&body->root, true);
    if (stop != Stop::Eof) Fail(lastActionPos_, stop == Stop::End ? "unexpected {{end}}" : "unexpected {{else}}");
    out->trees.push_back(body);
    for (auto& d : defs_) out->trees.push_back(d);
  }

 private:
  [[noreturn]] void Fail(size_t pos, std::string msg) { throw ParseFailure{pos, std::move(msg)}; }

  // Parses nodes until {{end}}, {{else}} or the end of the text. After Else, toks_/ti_ hold the rest of
  // the {{else ...}} action.
  Stop ParseList(std::vector<Node>* list, bool topLevel) {
    while (true) {
      // Looks for the next action from pos_ on. Since Lex or SkipComment has already moved pos_
      // past the previous action, a "{{" inside a quoted string of that action is not taken for a
      // new one.
      size_t open = text_.find("{{", pos_);
      std::string_view lit = text_.substr(pos_, open == std::string_view::npos ? std::string_view::npos : open - pos_);
      // A dash trims when a blank follows it. `{{- 3}}` therefore trims and writes 3, while
      // `{{-3}}` is the number -3 with no trimming.
      bool trimLeft = open != std::string_view::npos && open + 3 <= text_.size() && text_[open + 2] == '-' &&
                      open + 3 < text_.size() && IsSpace(text_[open + 3]);
      // The flag was set by the closing `-}}` of the action or comment just before this text and
      // applies to this one run. With "a  {{- .X -}}  b" the two text nodes become "a" and "b".
      if (trimNext_) {
        size_t k = 0;
        while (k < lit.size() && IsSpace(lit[k])) ++k;
        lit.remove_prefix(k);
        trimNext_ = false;
      }
      if (trimLeft)
        while (!lit.empty() && IsSpace(lit.back())) lit.remove_suffix(1);
      // Text trimmed down to nothing makes no node. The line recorded is that of the untrimmed
      // start of the run.
      if (!lit.empty()) {
        Node n;
        n.kind = NodeKind::Text;
        n.line = LineOf(pos_);
        n.text = std::string(lit);
        list->push_back(std::move(n));
      }
      if (open == std::string_view::npos) {
        pos_ = text_.size();
        return Stop::Eof;
      }
      actionPos_ = open;
      lastActionPos_ = open;
      pos_ = open + (trimLeft ? 4 : 2);
      if (text_.compare(pos_, 2, "/*") == 0) {
        SkipComment();
        continue;
      }
      Lex();
      if (toks_.empty() || toks_[0].t == Tok::End) Fail(open, "missing value for command");
      const Token& first = toks_[0];
      // Steps over the keyword. The branches below rely on ti_ pointing at the token after it.
      ti_ = 1;
      // Keywords count in first position alone. Further along in an action the same word is looked
      // up as a function, and `{{print if}}` fails as an undefined function.
      if (first.t == Tok::Ident) {
        const std::string& kw = first.text;
        if (kw == "end") {
          ExpectEnd();
          return Stop::End;
        }
        // The rest of the action is left unread, because ParseControl has to tell a plain {{else}}
        // from an {{else if ...}}.
        if (kw == "else") return Stop::Else;
        if (kw == "if" || kw == "with" || kw == "range") {
          list->push_back(ParseControl(kw == "if" ? NodeKind::If : kw == "with" ? NodeKind::With : NodeKind::Range));
          continue;
        }
        if (kw == "define") {
          if (!topLevel) Fail(open, "unexpected {{define}}: definitions stand only at the top level");
          ParseDefine();
          continue;
        }
        if (kw == "template" || kw == "block") {
          list->push_back(ParseTemplateCall(kw == "block"));
          continue;
        }
        if (kw == "break" || kw == "continue") {
          // rangeDepth_ is zero outside a loop and is reset inside a definition, so a {{break}} in
          // a {{define}} or {{block}} cannot refer to a loop around it.
          if (rangeDepth_ == 0) Fail(open, "{{" + kw + "}} outside {{range}}");
          ExpectEnd();
          Node n;
          n.kind = kw == "break" ? NodeKind::Break : NodeKind::Continue;
          SetPos(&n, open);
          list->push_back(std::move(n));
          continue;
        }
      }
      Node n;
      n.kind = NodeKind::Action;
      SetPos(&n, open);
      // No keyword matched, so the first token belongs to the pipeline and is read again from the
      // start.
      ti_ = 0;
      n.pipe = ParsePipe(false, Tok::End);
      ExpectEnd();
      n.src = ActionSource(open);
      list->push_back(std::move(n));
    }
  }

  void SetPos(Node* n, size_t pos) const {
    n->line = LineOf(pos);
    n->col = ColOf(pos);
  }

  // Gives the action as written, delimiters included. It relies on pos_ standing just past the
  // action, so it has to be called before a nested ParseList moves pos_ on.
  std::string ActionSource(size_t open) const {
    return std::string(text_.substr(open, std::min(pos_, text_.size()) - open));
  }

  void SkipComment() {
    size_t close = text_.find("*/", pos_ + 2);
    if (close == std::string_view::npos) Fail(actionPos_, "unclosed comment");
    pos_ = close + 2;
    if (text_.compare(pos_, 2, "}}") == 0) {
      pos_ += 2;
      return;
    }
    // As in other actions, a trimming close needs a blank before its dash. The four bytes skipped
    // are that blank and `-}}`.
    if (pos_ < text_.size() && IsSpace(text_[pos_]) && text_.compare(pos_ + 1, 3, "-}}") == 0) {
      pos_ += 4;
      trimNext_ = true;
      return;
    }
    Fail(actionPos_, "comment ends before closing delimiter");
  }

  // Node for if / with / range, the keyword token already taken.
  Node ParseControl(NodeKind kind) {
    // actionPos_ changes with each nested action, so the offset is kept here for messages about
    // the opening action.
    size_t open = actionPos_;
    Node n;
    n.kind = kind;
    SetPos(&n, open);
    // Variables declared in the pipeline stay known through the body and the else list; cutting
    // vars_ back to this size at the end drops them along with those the lists declared.
    size_t scope = vars_.size();
    n.pipe = ParsePipe(kind == NodeKind::Range, Tok::End);
    ExpectEnd();
    n.src = ActionSource(open);
    // Raised after the pipeline and lowered before the else list, because the else list of a range
    // is not part of the loop: {{break}} there needs another range around it.
    if (kind == NodeKind::Range) ++rangeDepth_;
    Stop stop = ParseList(&n.list, false);
    if (kind == NodeKind::Range) --rangeDepth_;
    if (stop == Stop::Eof) Fail(open, "unexpected EOF: {{" + KindWord(kind) + "}} has no {{end}}");
    if (stop == Stop::Else) {
      n.hasElse = true;
      // {{else if ...}} / {{else with ...}} open a nested node that shares this node's {{end}}.
      if (ti_ < toks_.size() && toks_[ti_].t == Tok::Ident &&
          ((toks_[ti_].text == "if" && kind == NodeKind::If) || (toks_[ti_].text == "with" && kind == NodeKind::With))) {
        ++ti_;
        // ti_ now stands after the second keyword, just as it does on a first call. The nested
        // call consumes the shared {{end}}, so this level must not look for another one. Chaining
        // works for the same keyword: `{{else with}}` under an {{if}} falls to ExpectEnd and
        // fails.
        n.elseList.push_back(ParseControl(kind));
      } else {
        ExpectEnd();
        Stop s2 = ParseList(&n.elseList, false);
        if (s2 == Stop::Else) Fail(lastActionPos_, "expected {{end}}; found {{else}}");
        if (s2 == Stop::Eof) Fail(open, "unexpected EOF: {{" + KindWord(kind) + "}} has no {{end}}");
      }
    }
    vars_.resize(scope);
    return n;
  }

  static std::string KindWord(NodeKind k) {
    return k == NodeKind::If ? "if" : k == NodeKind::With ? "with" : "range";
  }

  // Accepts a string literal in either quote style and returns its decoded value, moving past it.
  // `what` is the keyword named in the message.
  std::string ExpectName(const char* what) {
    if (ti_ >= toks_.size() || toks_[ti_].t != Tok::Constant || !toks_[ti_].val.IsString() ||
        toks_[ti_].text.empty() || (toks_[ti_].text[0] != '"' && toks_[ti_].text[0] != '`'))
      Fail(actionPos_, std::string("expected a quoted template name in {{") + what + "}}");
    return toks_[ti_++].val.Str();
  }

  void ParseDefine() {
    size_t open = actionPos_;
    std::string name = ExpectName("define");
    ExpectEnd();
    auto t = std::make_shared<Tree>();
    t->name = name;
    t->file = file_;
    // A definition starts a scope of its own: it sees `$` and none of the variables around it. The
    // outer scope is put back once its {{end}} is found.
    auto saved = vars_;
    int savedRange = rangeDepth_;
    vars_ = {"$"};
    rangeDepth_ = 0;
    Stop stop = ParseList(&t->root, false);
    if (stop == Stop::Eof) Fail(open, "unexpected EOF: {{define \"" + name + "\"}} has no {{end}}");
    if (stop == Stop::Else) Fail(lastActionPos_, "unexpected {{else}} in {{define \"" + name + "\"}}");
    vars_ = std::move(saved);
    rangeDepth_ = savedRange;
    // Added after its body is parsed, so a {{block}} inside this definition comes before it in the
    // list.
    defs_.push_back(std::move(t));
  }

  // Handles {{template}} and {{block}}. A block is a call plus a definition: the returned node
  // calls the name with the pipeline, and the body up to {{end}} goes to defs_ under that same
  // name.
  Node ParseTemplateCall(bool block) {
    size_t open = actionPos_;
    Node n;
    n.kind = NodeKind::Template;
    SetPos(&n, open);
    n.text = ExpectName(block ? "block" : "template");
    // The argument is optional, and n.pipe stays unset without one. For a block it is parsed
    // before the scope is swapped, so it can use the variables around the block.
    if (ti_ < toks_.size() && toks_[ti_].t != Tok::End) n.pipe = ParsePipe(false, Tok::End);
    ExpectEnd();
    n.src = ActionSource(open);
    if (block) {
      auto t = std::make_shared<Tree>();
      t->name = n.text;
      t->file = file_;
      auto saved = vars_;
      int savedRange = rangeDepth_;
      vars_ = {"$"};
      rangeDepth_ = 0;
      Stop stop = ParseList(&t->root, false);
      if (stop == Stop::Eof) Fail(open, "unexpected EOF: {{block \"" + n.text + "\"}} has no {{end}}");
      if (stop == Stop::Else) Fail(lastActionPos_, "unexpected {{else}} in {{block \"" + n.text + "\"}}");
      vars_ = std::move(saved);
      rangeDepth_ = savedRange;
      defs_.push_back(std::move(t));
    }
    return n;
  }

  void ExpectEnd() {
    if (ti_ >= toks_.size() || toks_[ti_].t != Tok::End) {
      const Token& t = ti_ < toks_.size() ? toks_[ti_] : toks_.back();
      Fail(t.pos, "unexpected \"" + t.text + "\" in action");
    }
    ++ti_;
  }

  bool HasVar(const std::string& name) const {
    return std::find(vars_.begin(), vars_.end(), name) != vars_.end();
  }

  // Parses commands separated by `|`, up to but not including `end`. `rangeDecl` permits the
  // two-variable form. The recorded text starts at the declaration, so `$x := .A | html` is kept
  // whole.
  std::shared_ptr<Pipe> ParsePipe(bool rangeDecl, Tok end) {
    auto p = std::make_shared<Pipe>();
    size_t start = ti_ < toks_.size() ? toks_[ti_].pos : 0;
    // Declarations: $x := / $x = / (range) $i, $v :=
    if (ti_ + 1 < toks_.size() && toks_[ti_].t == Tok::Variable) {
      size_t k = ti_;
      std::vector<std::string> names{toks_[k].text};
      // In `$i, $v := .Items` the tokens are variable, comma, variable, declare, field. k moves
      // from 0 to 2, the operator is read at 3 and parsing goes on at 4.
      if (toks_[k + 1].t == Tok::Comma && rangeDecl && k + 3 < toks_.size() && toks_[k + 2].t == Tok::Variable) {
        names.push_back(toks_[k + 2].text);
        k += 2;
      }
      Tok op = toks_[k + 1].t;
      if (op == Tok::Declare || op == Tok::Assign) {
        p->decl = names;
        p->isAssign = op == Tok::Assign;
        ti_ = k + 2;
        for (const auto& v : names) {
          if (p->isAssign) {
            // Assignment needs a variable that is already known, whereas a declaration may reuse a
            // name.
            if (!HasVar(v)) Fail(toks_[k].pos, "undefined variable \"" + v + "\"");
          }
        }
      } else if (toks_[k + 1].t == Tok::Comma) {
        Fail(toks_[k + 1].pos, rangeDecl ? "expected := after range variables" : "too many declarations");
      }
    }
    while (true) {
      // Catches an empty pipeline as well as one that ends in a bar, such as `.A |`.
      if (ti_ >= toks_.size() || toks_[ti_].t == end || toks_[ti_].t == Tok::End) {
        Fail(ti_ < toks_.size() ? toks_[ti_].pos : actionPos_, "missing value for command");
      }
      p->cmds.push_back(ParseCommand(end));
      if (ti_ < toks_.size() && toks_[ti_].t == Tok::Bar) {
        ++ti_;
        continue;
      }
      break;
    }
    // Names become known after the commands are parsed, so `$x := $x` reads an earlier `$x` and
    // fails when there is none.
    if (!p->isAssign)
      for (const auto& v : p->decl) vars_.push_back(v);
    size_t stop = ti_ < toks_.size() ? toks_[ti_].pos : text_.size();
    p->text = Trimmed(text_.substr(start, stop > start ? stop - start : 0));
    return p;
  }

  static std::string Trimmed(std::string_view s) {
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    if (s.size() >= 3 && s.substr(s.size() - 3) == "-}}") s.remove_suffix(3);
    else if (s.size() >= 2 && s.substr(s.size() - 2) == "}}") s.remove_suffix(2);
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return std::string(s);
  }

  // Collects operands up to a bar or the end of the pipeline. Just a function in first place may
  // take arguments: `len .A` is accepted and `.A .B` is refused.
  Command ParseCommand(Tok end) {
    Command c;
    size_t start = toks_[ti_].pos;
    while (ti_ < toks_.size()) {
      Tok t = toks_[ti_].t;
      if (t == end || t == Tok::End || t == Tok::Bar) break;
      if (t == Tok::RParen) Fail(toks_[ti_].pos, "unexpected right paren");
      if (t == Tok::Comma || t == Tok::Declare || t == Tok::Assign)
        Fail(toks_[ti_].pos, "unexpected \"" + toks_[ti_].text + "\" in command");
      // Refuses operands that touch, such as `print(1)`. Field chains do not get here, since
      // ParseOperand has already taken them.
      if (!c.args.empty() && !toks_[ti_].spaceBefore) Fail(toks_[ti_].pos, "missing space between operands");
      c.args.push_back(ParseOperand());
    }
    if (c.args.empty()) Fail(start, "empty command");
    const Arg& head = c.args[0];
    if (c.args.size() > 1 && head.kind != ArgKind::Function)
      Fail(start, "can't give argument to non-function " + head.text);
    if (head.kind == ArgKind::Nil && c.args.size() == 1) Fail(start, "nil is not a command");
    size_t stop = ti_ < toks_.size() ? toks_[ti_].pos : text_.size();
    c.text = Trimmed(text_.substr(start, stop - start));
    return c;
  }

  Arg ParseOperand() {
    // The reference stays valid through the nested ParsePipe below, because toks_ is refilled by
    // Lex alone and Lex runs from ParseList, not from operand parsing.
    const Token& tk = toks_[ti_++];
    Arg a;
    a.text = tk.text;
    switch (tk.t) {
      case Tok::Dot: a.kind = ArgKind::Dot; break;
      case Tok::Nil: a.kind = ArgKind::Nil; break;
      case Tok::Constant:
        a.kind = ArgKind::Constant;
        a.constant = tk.val;
        break;
      case Tok::Field:
        a.kind = ArgKind::Field;
        // The token text includes the leading dot, and path steps are stored without it.
        a.path.push_back(tk.text.substr(1));
        break;
      case Tok::Variable:
        if (!HasVar(tk.text)) Fail(tk.pos, "undefined variable \"" + tk.text + "\"");
        a.kind = ArgKind::Variable;
        a.name = tk.text;
        break;
      case Tok::Ident:
        a.fn = FunctionByName(tk.text);
        if (a.fn == Fn::None) Fail(tk.pos, "function \"" + tk.text + "\" not defined");
        a.kind = ArgKind::Function;
        a.name = tk.text;
        break;
      case Tok::LParen: {
        a.kind = ArgKind::Pipe;
        // The nested pipeline stops at the closing paren without taking it, so it is consumed
        // here. a.text then covers the source from paren to paren.
        a.pipe = ParsePipe(false, Tok::RParen);
        if (ti_ >= toks_.size() || toks_[ti_].t != Tok::RParen) Fail(tk.pos, "unclosed left paren");
        size_t close = toks_[ti_].pos;
        ++ti_;
        a.text = std::string(text_.substr(tk.pos, close + 1 - tk.pos));
        break;
      }
      default: Fail(tk.pos, "unexpected \"" + tk.text + "\" in operand");
    }
    // Field chain written right after the operand.
    while (ti_ < toks_.size() && toks_[ti_].t == Tok::Field && !toks_[ti_].spaceBefore) {
      if (a.kind != ArgKind::Field && a.kind != ArgKind::Variable && a.kind != ArgKind::Pipe)
        Fail(toks_[ti_].pos, "unexpected . after term " + a.text);
      // `$.User.Name` arrives as a variable and two field tokens with no blanks between them, and
      // becomes the variable `$` with the path User, Name. Constants, functions, nil and a bare
      // dot cannot start such a chain.
      a.path.push_back(toks_[ti_].text.substr(1));
      a.text += toks_[ti_].text;
      ++ti_;
    }
    if (ti_ < toks_.size() && !toks_[ti_].spaceBefore &&
        (toks_[ti_].t == Tok::Dot || toks_[ti_].t == Tok::Constant || toks_[ti_].t == Tok::Ident ||
         toks_[ti_].t == Tok::Variable))
      Fail(toks_[ti_].pos, "unexpected \"" + toks_[ti_].text + "\" after " + a.text);
    return a;
  }

  // Reads the tokens of one action, from pos_ to its closing delimiter.
  void Lex() {
    toks_.clear();
    int parens = 0;
    while (true) {
      bool space = false;
      while (pos_ < text_.size() && IsSpace(text_[pos_])) {
        ++pos_;
        space = true;
      }
      if (pos_ >= text_.size()) Fail(actionPos_, "unclosed action");
      Token t;
      t.pos = pos_;
      // The first token counts as spaced, since nothing stands before it that it could be joined
      // to.
      t.spaceBefore = space || toks_.empty();
      char c = text_[pos_];
      // Tested between tokens, so a "}}" inside a string literal does not close the action. Parens
      // must balance by now, which lets the parser rely on matched pairs.
      if (text_.compare(pos_, 2, "}}") == 0) {
        if (parens > 0) Fail(pos_, "unclosed left paren");
        t.t = Tok::End;
        t.text = "}}";
        pos_ += 2;
        toks_.push_back(std::move(t));
        return;
      }
      // The trimming close needs a blank before its dash. Its token text is "}}" like that of the
      // plain close, and the trimming itself is left to the next text run.
      if (space && text_.compare(pos_, 3, "-}}") == 0) {
        if (parens > 0) Fail(pos_, "unclosed left paren");
        t.t = Tok::End;
        t.text = "}}";
        pos_ += 3;
        trimNext_ = true;
        toks_.push_back(std::move(t));
        return;
      }
      if (c == '"' || c == '`') {
        LexString(&t);
      } else if (c == '\'') {
        LexChar(&t);
      } else if (c == '(') {
        t.t = Tok::LParen;
        t.text = "(";
        ++pos_;
        ++parens;
      } else if (c == ')') {
        if (--parens < 0) Fail(pos_, "unexpected right paren");
        t.t = Tok::RParen;
        t.text = ")";
        ++pos_;
      } else if (c == '|') {
        t.t = Tok::Bar;
        t.text = "|";
        ++pos_;
      } else if (c == ',') {
        t.t = Tok::Comma;
        t.text = ",";
        ++pos_;
      } else if (c == ':' && text_.compare(pos_, 2, ":=") == 0) {
        t.t = Tok::Declare;
        t.text = ":=";
        pos_ += 2;
      } else if (c == '=') {
        t.t = Tok::Assign;
        t.text = "=";
        ++pos_;
      } else if (c == '$') {
        size_t e = pos_ + 1;
        while (e < text_.size() && IsAlnum(text_[e])) ++e;
        t.t = Tok::Variable;
        t.text = std::string(text_.substr(pos_, e - pos_));
        pos_ = e;
      } else if (c == '.' && pos_ + 1 < text_.size() && IsAlpha(text_[pos_ + 1])) {
        size_t e = pos_ + 1;
        while (e < text_.size() && IsAlnum(text_[e])) ++e;
        t.t = Tok::Field;
        t.text = std::string(text_.substr(pos_, e - pos_));
        // One step is read per token, so `.A.B` gives two field tokens that ParseOperand joins.
        pos_ = e;
      } else if (IsDigit(c) || ((c == '-' || c == '+' || c == '.') && pos_ + 1 < text_.size() &&
                                (IsDigit(text_[pos_ + 1]) || (text_[pos_ + 1] == '.' && c != '.')))) {
        // Tried after fields and before the bare dot, so `.5` is a number, `.a` is a field and a
        // lone `.` is the current value.
        LexNumber(&t);
      } else if (c == '.') {
        t.t = Tok::Dot;
        t.text = ".";
        ++pos_;
      } else if (IsAlpha(c)) {
        size_t e = pos_;
        while (e < text_.size() && IsAlnum(text_[e])) ++e;
        t.text = std::string(text_.substr(pos_, e - pos_));
        pos_ = e;
        if (t.text == "true" || t.text == "false") {
          t.t = Tok::Constant;
          t.val = toolkit::Value(t.text == "true");
        } else if (t.text == "nil") {
          t.t = Tok::Nil;
        } else {
          t.t = Tok::Ident;
        }
      } else {
        Fail(pos_, toolkit::Sprintf("unexpected character %q in action", std::string(1, c)));
      }
      toks_.push_back(std::move(t));
    }
  }

  // Encodes a code point as one to four UTF-8 bytes. 0xE9 takes the two-byte form: 0xC0 | 3 gives
  // 0xC3 and 0x80 | 0x29 gives 0xA9.
  static void AppendUtf8(std::string* out, uint32_t cp) {
    if (cp < 0x80) {
      out->push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }

  // Reads one escape after a backslash inside a quoted literal (quote is '"' or '\'').
  void LexEscape(std::string* out, char quote) {
    size_t at = pos_;
    if (pos_ >= text_.size()) Fail(at, "unterminated quoted string");
    char e = text_[pos_++];
    // Reads exactly `n` hex digits and fails on fewer.
    auto hex = [&](int n) -> uint32_t {
      uint32_t v = 0;
      for (int i = 0; i < n; ++i) {
        if (pos_ >= text_.size() || !std::isxdigit(static_cast<unsigned char>(text_[pos_])))
          Fail(at, "invalid escape in quoted text");
        char h = text_[pos_++];
        v = v * 16 + static_cast<uint32_t>(IsDigit(h) ? h - '0' : (std::tolower(h) - 'a' + 10));
      }
      return v;
    };
    switch (e) {
      case 'n': out->push_back('\n'); break;
      case 't': out->push_back('\t'); break;
      case 'r': out->push_back('\r'); break;
      case 'a': out->push_back('\a'); break;
      case 'b': out->push_back('\b'); break;
      case 'f': out->push_back('\f'); break;
      case 'v': out->push_back('\v'); break;
      case '\\': out->push_back('\\'); break;
      case 'x': out->push_back(static_cast<char>(hex(2))); break;
      case 'u': AppendUtf8(out, hex(4)); break;
      case 'U': AppendUtf8(out, hex(8)); break;
      default:
        // The enclosing quote is the one quote that may be escaped: `\"` works in a string and
        // `\'` in a character constant, not the other way round.
        if (e == quote) {
          out->push_back(e);
        } else if (e >= '0' && e <= '7') {
          // Steps back so that the digit already taken counts as the first of exactly three.
          // `\101` gives 64 + 0 + 1 = 65, the letter A.
          --pos_;
          uint32_t v = 0;
          for (int i = 0; i < 3; ++i) {
            if (pos_ >= text_.size() || text_[pos_] < '0' || text_[pos_] > '7') Fail(at, "invalid escape in quoted text");
            v = v * 8 + static_cast<uint32_t>(text_[pos_++] - '0');
          }
          out->push_back(static_cast<char>(v));
        } else {
          Fail(at, "invalid escape in quoted text");
        }
    }
  }

  void LexString(Token* t) {
    size_t start = pos_;
    char q = text_[pos_++];
    std::string s;
    if (q == '`') {
      // A raw string has no escapes and may span lines, whereas a double-quoted one fails at a
      // line break.
      size_t close = text_.find('`', pos_);
      if (close == std::string_view::npos) Fail(start, "unterminated raw quoted string");
      s = std::string(text_.substr(pos_, close - pos_));
      pos_ = close + 1;
    } else {
      while (true) {
        if (pos_ >= text_.size() || text_[pos_] == '\n') Fail(start, "unterminated quoted string");
        char c = text_[pos_++];
        if (c == '"') break;
        if (c == '\\') {
          LexEscape(&s, '"');
          continue;
        }
        s.push_back(c);
      }
    }
    t->t = Tok::Constant;
    t->text = std::string(text_.substr(start, pos_ - start));
    t->val = toolkit::Value(std::move(s));
  }

  // A character constant becomes an integer value, its code point: 'a' is 97.
  void LexChar(Token* t) {
    size_t start = pos_++;
    std::string s;
    if (pos_ < text_.size() && text_[pos_] == '\\') {
      ++pos_;
      LexEscape(&s, '\'');
    } else {
      while (pos_ < text_.size() && text_[pos_] != '\'' && text_[pos_] != '\n') s.push_back(text_[pos_++]);
    }
    if (pos_ >= text_.size() || text_[pos_] != '\'') Fail(start, "unterminated character constant");
    ++pos_;
    // The code point of the (UTF-8) character.
    uint32_t cp = 0;
    if (s.size() == 1) {
      cp = static_cast<unsigned char>(s[0]);
    } else if (!s.empty()) {
      unsigned char b0 = static_cast<unsigned char>(s[0]);
      // The lead byte gives the length of the sequence, and the shift masks off its marker bits.
      // For C3 A9, n is 2, C3 & 1F is 3, and 3 << 6 | 0x29 is 0xE9.
      int n = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : 2;
      if (static_cast<int>(s.size()) != n) Fail(start, "malformed character constant");
      cp = b0 & (0x7F >> n);
      for (int i = 1; i < n; ++i) cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
    } else {
      Fail(start, "empty character constant");
    }
    t->t = Tok::Constant;
    t->text = std::string(text_.substr(start, pos_ - start));
    t->val = toolkit::Value(static_cast<int>(cp));
  }

  void LexNumber(Token* t) {
    size_t start = pos_;
    size_t e = pos_;
    if (text_[e] == '+' || text_[e] == '-') ++e;
    bool hex = text_.compare(e, 2, "0x") == 0 || text_.compare(e, 2, "0X") == 0;
    while (e < text_.size()) {
      char c = text_[e];
      // Takes letters and dots too, so a malformed literal such as `3abc` is read as one token and
      // refused as a whole.
      if (IsAlnum(c) || c == '.') {
        ++e;
      } else if ((c == '+' || c == '-') && e > start &&
                 (hex ? (text_[e - 1] == 'p' || text_[e - 1] == 'P') : (text_[e - 1] == 'e' || text_[e - 1] == 'E'))) {
        ++e;
      } else {
        break;
      }
    }
    std::string raw(text_.substr(start, e - start));
    std::string clean;
    for (char c : raw)
      if (c != '_') clean.push_back(c);
    pos_ = e;
    t->t = Tok::Constant;
    t->text = raw;
    // Hex is excluded because `e` may be one of its digits. A hex literal with a dot or exponent
    // therefore takes the integer path and fails there.
    bool isFloat = !hex && clean.find_first_of(".eE") != std::string::npos;
    errno = 0;
    char* endp = nullptr;
    if (!isFloat) {
      std::string body = clean;
      bool neg = false;
      if (!body.empty() && (body[0] == '-' || body[0] == '+')) {
        neg = body[0] == '-';
        body.erase(0, 1);
      }
      int base = 10;
      if (body.size() > 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X')) base = 16, body.erase(0, 2);
      else if (body.size() > 2 && body[0] == '0' && (body[1] == 'o' || body[1] == 'O')) base = 8, body.erase(0, 2);
      else if (body.size() > 2 && body[0] == '0' && (body[1] == 'b' || body[1] == 'B')) base = 2, body.erase(0, 2);
      else if (body.size() > 1 && body[0] == '0') base = 8;
      unsigned long long u = std::strtoull(body.c_str(), &endp, base);
      // The magnitude is checked apart from the sign, as the negative range reaches one further.
      // Digits left over after the conversion also fail here.
      if (body.empty() || *endp != '\0' || errno == ERANGE || u > (neg ? 9223372036854775808ULL : 9223372036854775807ULL))
        Fail(start, "bad number syntax: " + raw);
      // The lowest 64-bit value has no positive counterpart in long long, so it is built directly
      // instead of by negation.
      long long v = neg ? (u == 9223372036854775808ULL ? (-9223372036854775807LL - 1) : -static_cast<long long>(u))
                        : static_cast<long long>(u);
      // Values that fit 32 bits are stored as int and larger ones as long long: 2147483647 is an
      // int, 2147483648 is not.
      if (v >= -2147483648LL && v <= 2147483647LL)
        t->val = toolkit::Value(static_cast<int>(v));
      else
        t->val = toolkit::Value(v);
      return;
    }
    double d = std::strtod(clean.c_str(), &endp);
    if (clean.empty() || *endp != '\0' || errno == ERANGE) Fail(start, "bad number syntax: " + raw);
    t->val = toolkit::Value(d);
  }

  const std::string& file_;
  std::string_view text_;
  // Offsets of the first byte of each line, ascending, as the binary search in LineOf needs.
  std::vector<size_t> lineStarts_;
  size_t pos_ = 0;
  size_t actionPos_ = 0;
  // Still points at the {{end}} or {{else}} that closed a nested list when ParseList returns, so
  // messages can name that place.
  size_t lastActionPos_ = 0;
  bool trimNext_ = false;
  std::vector<Token> toks_;
  // Index of the next unread token in toks_. Both are overwritten when the next action is lexed.
  size_t ti_ = 0;
  // Names known at this point, innermost last, with `$` at the bottom. Names may repeat, and
  // scopes end by cutting the list back.
  std::vector<std::string> vars_;
  int rangeDepth_ = 0;
  std::vector<std::shared_ptr<Tree>> defs_;
};

// True for an empty list or one with nothing but blank text. Comments and {{define}} leave no node
// in the list, so a file of definitions alone has an empty body, while a {{block}} leaves its call
// there.
bool EmptyList(const std::vector<Node>& list) {
  for (const auto& n : list) {
    if (n.kind != NodeKind::Text) return false;
    for (char c : n.text)
      if (!IsSpace(c)) return false;
  }
  return true;
}

}  // namespace

bool Tree::IsEmpty() const { return EmptyList(root); }

// Returns Fn::None for an unknown name, which ParseOperand reports as an error.
Fn FunctionByName(std::string_view name) {
  for (const auto& f : kFunctions)
    if (f.name == name) return f.fn;
  return Fn::None;
}

std::pair<std::shared_ptr<const ParsedFile>, toolkit::Error> ParseTemplate(const std::string& file,
                                                                            const std::string& bodyName,
                                                                            std::string_view text) {
  // Declared outside the try block because the handler still needs its line table.
  Parser p(file, text);
  auto out = std::make_shared<ParsedFile>();
  try {
    p.Run(bodyName, out.get());
  } catch (const ParseFailure& f) {
    // On failure the pointer is null and the error reads like `template: a.html:3: unexpected
    // {{end}}`. On success the error is default-constructed.
    return {nullptr, toolkit::Error("template: " + file + ":" + std::to_string(p.LineOf(f.pos)) + ": " + f.msg)};
  }
  return {out, toolkit::Error()};
}

}  // namespace wefta::tmpl
