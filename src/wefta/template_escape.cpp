/*
 * Escapes template output by tracking where in an HTML page the next character lands. Template
 * text runs through Advance, which moves an EscapeContext between text, tags, attribute values and
 * element bodies and, inside scripts, styles and URLs, steps a second, smaller state machine. A
 * value is converted for the place the context describes, and where it can change that place the
 * converted form goes through Advance too. One context therefore belongs to one output stream, and
 * calls must follow output order. The plain escapers near the end take no context.
 */
#include "wefta/template_escape.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "toolkit/format.h"
#include "toolkit/json.h"
#include "wefta/http.h"

namespace wefta::tmpl {

// The one-byte members of a context compare and copy as one block from html through tag.
static_assert(offsetof(EscapeContext, tag) + 1 - offsetof(EscapeContext, html) == EscapeContext::kSmallBytes);

namespace {

// Written in place of a value that a filter refuses. It is letters only, so it can itself stand in
// a name or a CSS value.
constexpr std::string_view kFailsafe = "ZgotmplZ";

bool IsWs(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
bool IsAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiAlnum(char c) { return IsAsciiAlpha(c) || (c >= '0' && c <= '9'); }
// ASCII only and independent of the locale; bytes of multi-byte UTF-8 characters come back
// unchanged.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
// Sets *dst to the lower-cased s, reusing its storage.
void AssignLower(std::string* dst, std::string_view s) {
  dst->assign(s);
  for (char& c : *dst) c = Lower(c);
}
// Switching on the length first means that a name of any other length is settled without a
// comparison.
TagKind KindOfTag(std::string_view name) {
  switch (name.size()) {
    case 5:
      if (EqualFold(name, "style")) return TagKind::Style;
      if (EqualFold(name, "title")) return TagKind::Title;
      return TagKind::Other;
    case 6: return EqualFold(name, "script") ? TagKind::Script : TagKind::Other;
    case 8: return EqualFold(name, "textarea") ? TagKind::Textarea : TagKind::Other;
    default: return TagKind::Other;
  }
}
// The views point at string literals, so a context can keep one in elem without owning storage.
std::string_view TagName(TagKind k) {
  switch (k) {
    case TagKind::Script: return "script";
    case TagKind::Style: return "style";
    case TagKind::Textarea: return "textarea";
    case TagKind::Title: return "title";
    default: return "";
  }
}
bool StartsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

const char kHex[] = "0123456789ABCDEF";

// The language of an attribute's value, from its (lower-cased) name.
Lang AttrLang(std::string_view name) {
  // A custom attribute is judged by the rest of its name: "data-href" is looked up as "href" and
  // gives URL. Further down a namespace prefix goes the same way, so "xlink:href" is also "href",
  // while "xmlns:x" is a URL before its prefix is cut.
  if (StartsWith(name, "data-")) name.remove_prefix(5);
  if (auto colon = name.find(':'); colon != std::string_view::npos) {
    if (name.substr(0, colon) == "xmlns") return Lang::URL;
    name.remove_prefix(colon + 1);
  }
  if (name == "xmlns") return Lang::URL;
  if (StartsWith(name, "on")) return Lang::JS;
  if (name == "style") return Lang::CSS;
  static constexpr std::string_view kUrl[] = {"action",   "archive", "background", "cite",   "classid",
                                              "codebase", "data",    "formaction", "href",   "icon",
                                              "longdesc", "manifest", "poster",    "profile", "src",
                                              "srcset",   "usemap"};
  for (auto u : kUrl)
    if (name == u) return Lang::URL;
  // Catches names outside the list by a fragment, so "data-imgsrc" becomes "imgsrc" and counts as
  // a URL. The test comes after the JS and CSS ones, so a name starting with "on" stays JS even if
  // it contains "url".
  if (name.find("src") != std::string_view::npos || name.find("uri") != std::string_view::npos ||
      name.find("url") != std::string_view::npos)
    return Lang::URL;
  return Lang::Plain;
}

// Tells whether a script element's type attribute means its body is read as JS. Case, parameters
// and outer blanks are ignored: "Text/JavaScript; charset=utf-8" is cut to "text/javascript" and
// matches. "text/template" does not match, and CloseTag then treats the body as ordinary HTML
// text.
bool IsScriptType(std::string_view t) {
  std::string s = ToLower(t);
  if (auto semi = s.find(';'); semi != std::string::npos) s.resize(semi);
  while (!s.empty() && IsWs(s.back())) s.pop_back();
  size_t k = 0;
  while (k < s.size() && IsWs(s[k])) ++k;
  s.erase(0, k);
  static constexpr std::string_view kJs[] = {
      "",  "application/ecmascript", "application/javascript", "application/json", "application/ld+json",
      "application/x-ecmascript", "application/x-javascript", "module", "text/ecmascript", "text/javascript",
      "text/javascript1.0", "text/javascript1.1", "text/javascript1.2", "text/javascript1.3", "text/javascript1.4",
      "text/javascript1.5", "text/jscript", "text/livescript", "text/x-ecmascript", "text/x-javascript"};
  for (auto j : kJs)
    if (s == j) return true;
  return false;
}

// Starts an attribute value. It needs attr, tag and endTag to be set already, since the language
// and the type check come from them. Each sub-state is reset here, so nothing from an earlier
// attribute, such as an open string, carries over.
void BeginValue(EscapeContext& c, Delim d) {
  c.html = HtmlState::AttrValue;
  c.delim = d;
  c.lang = AttrLang(c.attr);
  c.js = JsState::Expr;
  c.regexOk = true;
  c.escaped = false;
  c.inClass = false;
  c.css = CssState::Expr;
  c.url = UrlPart::Start;
  // Only the type attribute of an opening script tag is collected, because it alone decides how
  // the element's body is read.
  c.typeAttr = c.tag == TagKind::Script && c.attr == "type" && !c.endTag;
  c.typeValue.clear();
}

// Ends a value and returns to the inside of the tag. It must run before CloseTag, which reads the
// scriptData set here and then clears it.
void EndValue(EscapeContext& c) {
  if (c.typeAttr) c.scriptData = !IsScriptType(c.typeValue);
  c.typeAttr = false;
  c.html = HtmlState::Tag;
  c.delim = Delim::None;
  c.lang = Lang::Plain;
}

// Handles the ">" of a tag. An opening script, style, textarea or title tag leads into ElemBody
// with its own language; other tags, and closing tags, lead back to Text.
void CloseTag(EscapeContext& c) {
  c.delim = Delim::None;
  c.lang = Lang::Plain;
  c.html = HtmlState::Text;
  if (!c.endTag) {
    Lang body = Lang::Plain;
    // A script whose type is not a JS one keeps the Plain language, so its content is followed as
    // HTML text and not as an element body.
    if (c.tag == TagKind::Script && !c.scriptData) body = Lang::JS;
    else if (c.tag == TagKind::Style) body = Lang::CSS;
    else if (c.tag == TagKind::Textarea || c.tag == TagKind::Title) body = Lang::RCDATA;
    if (body != Lang::Plain) {
      c.html = HtmlState::ElemBody;
      c.lang = body;
      c.elem = TagName(c.tag);
      c.closeMatch = 0;
      c.js = JsState::Expr;
      c.css = CssState::Expr;
      c.regexOk = true;
      c.escaped = false;
      c.inClass = false;
    }
  }
  c.scriptData = false;
  c.endTag = false;
  // What only a tag, an attribute or a comment reads is forgotten once the tag is closed, so that two
  // contexts that escape alike also compare equal (and a memoized text run is taken again).
  c.name.clear();
  c.attr.clear();
  c.typeValue.clear();
  c.typeAttr = false;
  c.tag = TagKind::Other;
  c.url = UrlPart::Start;
  c.dashes = 0;
  if (c.html == HtmlState::Text) {
    c.js = JsState::Expr;
    c.css = CssState::Expr;
    c.regexOk = true;
    c.escaped = false;
    c.inClass = false;
  }
}

// Bytes from 0x80 up count as identifier parts, so each byte of a UTF-8 encoded letter does too.
bool IsJsIdentPart(unsigned char ch) { return IsAsciiAlnum(static_cast<char>(ch)) || ch == '_' || ch == '$' || ch >= 0x80; }

// Moves the JS state over one character. A "/" can start a comment, a regular expression or a
// division, so the Slash state waits for the next character, and regexOk remembers whether an
// operand came just before. In "a/b" the "a" clears regexOk and the slash is a division; in "=/b/"
// the "=" sets it and the slash opens a regular expression.
void JsStep(EscapeContext& c, char ch) {
  while (true) {
    switch (c.js) {
      case JsState::Expr:
        if (ch == '"') c.js = JsState::DqStr;
        else if (ch == '\'') c.js = JsState::SqStr;
        else if (ch == '`') c.js = JsState::Template;
        else if (ch == '/') c.js = JsState::Slash;
        else if (IsJsIdentPart(static_cast<unsigned char>(ch)) || ch == ')' || ch == ']') c.regexOk = false;
        else if (!IsWs(ch)) c.regexOk = true;
        return;
      case JsState::DqStr:
      case JsState::SqStr:
      case JsState::Template: {
        char q = c.js == JsState::DqStr ? '"' : c.js == JsState::SqStr ? '\'' : '`';
        // A backslash covers just the next character, so an escaped quote does not end the string
        // and an escaped backslash does not protect the quote after it.
        if (c.escaped) c.escaped = false;
        else if (ch == '\\') c.escaped = true;
        else if (ch == q) {
          c.js = JsState::Expr;
          c.regexOk = false;
        }
        return;
      }
      case JsState::Regexp:
        if (c.escaped) c.escaped = false;
        else if (ch == '\\') c.escaped = true;
        else if (ch == '[') c.inClass = true;
        else if (ch == ']') c.inClass = false;
        else if (ch == '/' && !c.inClass) {
          c.js = JsState::Expr;
          c.regexOk = false;
        }
        return;
      case JsState::Slash:
        if (ch == '/') {
          c.js = JsState::LineCmt;
          return;
        }
        if (ch == '*') {
          c.js = JsState::BlockCmt;
          return;
        }
        if (c.regexOk) {
          c.js = JsState::Regexp;
          c.inClass = false;
        } else {
          c.js = JsState::Expr;
          // A division sign is an operator, so another operand, which may be a regular expression,
          // can follow it.
          c.regexOk = true;
        }
        continue;  // the character belongs to what follows the slash
      case JsState::LineCmt:
        if (ch == '\n' || ch == '\r') c.js = JsState::Expr;
        return;
      case JsState::BlockCmt:
        if (ch == '*') c.js = JsState::BlockCmtStar;
        return;
      case JsState::BlockCmtStar:
        c.js = ch == '/' ? JsState::Expr : ch == '*' ? JsState::BlockCmtStar : JsState::BlockCmt;
        return;
    }
  }
}

// Moves the CSS state over one character, in the same way as JsStep. CSS has no regular
// expressions, so a slash matters only when a star follows.
void CssStep(EscapeContext& c, char ch) {
  while (true) {
    switch (c.css) {
      case CssState::Expr:
        if (ch == '"') c.css = CssState::DqStr;
        else if (ch == '\'') c.css = CssState::SqStr;
        else if (ch == '/') c.css = CssState::Slash;
        return;
      case CssState::DqStr:
      case CssState::SqStr:
        if (c.escaped) c.escaped = false;
        else if (ch == '\\') c.escaped = true;
        else if (ch == (c.css == CssState::DqStr ? '"' : '\'')) c.css = CssState::Expr;
        return;
      case CssState::Slash:
        if (ch == '*') {
          c.css = CssState::Cmt;
          return;
        }
        // The slash stood alone, so the character is read once more as ordinary CSS; in this way
        // the quote in "/'" still opens a string.
        c.css = CssState::Expr;
        continue;
      case CssState::Cmt:
        if (ch == '*') c.css = CssState::CmtStar;
        return;
      case CssState::CmtStar:
        c.css = ch == '/' ? CssState::Expr : ch == '*' ? CssState::CmtStar : CssState::Cmt;
        return;
    }
  }
}

inline void LangStep(EscapeContext& c, char ch) {
  switch (c.lang) {
    case Lang::JS: JsStep(c, ch); break;
    case Lang::CSS: CssStep(c, ch); break;
    case Lang::URL:
      // Query is never left again within a value, while Path is entered at the first character
      // that is not a blank. For "/a?b" the part goes from Start to Path to Query.
      if (ch == '?' || ch == '#') c.url = UrlPart::Query;
      else if (c.url == UrlPart::Start && !IsWs(ch)) c.url = UrlPart::Path;
      break;
    default: break;
  }
  if (c.typeAttr) c.typeValue.push_back(ch);
}

// The ASCII character a character reference at the start of `s` stands for ("&quot;", "&#39;", "&#x27;");
// *len is its length, 0 when `s` does not begin with one.
char DecodeReference(std::string_view s, size_t* len) {
  *len = 0;
  size_t semi = s.find(';');
  // The lower bound ensures that body has at least one character, which makes body[0] valid; the
  // upper one stops a distant semicolon from being taken as the end of a reference.
  if (semi == std::string_view::npos || semi < 2 || semi > 10) return 0;
  std::string_view body = s.substr(1, semi - 1);
  long code = -1;
  if (body[0] == '#') {
    bool hex = body.size() > 1 && (body[1] == 'x' || body[1] == 'X');
    std::string digits(body.substr(hex ? 2 : 1));
    // At most six digits keeps strtol far from overflow. For "&#x27;" the digits are "27", the
    // code is 39 and the length is 6.
    if (digits.empty() || digits.size() > 6) return 0;
    char* end = nullptr;
    code = std::strtol(digits.c_str(), &end, hex ? 16 : 10);
    if (*end != '\0') return 0;
  } else {
    static constexpr std::pair<std::string_view, char> kNamed[] = {
        {"quot", '"'}, {"apos", '\''}, {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"sol", '/'},
        {"bsol", '\\'}, {"lpar", '('}, {"rpar", ')'}, {"colon", ':'}, {"semi", ';'}, {"grave", '`'},
        {"lowbar", '_'}, {"Tab", '\t'}, {"NewLine", '\n'}};
    for (const auto& [name, ch] : kNamed)
      if (body == name) code = static_cast<unsigned char>(ch);
  }
  // Characters beyond ASCII do not change any state here, so they are reported as no reference and
  // the caller steps over the "&" as a plain character.
  if (code <= 0 || code >= 0x80) return 0;
  *len = semi + 1;
  return static_cast<char>(code);
}

// Advances the context over `s`. With `out`, writes `s` there, leaving out HTML comments that stand in
// text. `fromValue`: `s` is an escaped value, which never closes the attribute or element it stands in.
void Advance(EscapeContext& c, std::string_view s, bool fromValue, std::string* out) {
  // The state lives in the context, so a tag or value may begin in one run and end in a later one.
  // For <a href="/x?q= the name "a" is collected, the blank fixes the tag, "href" selects the URL
  // language, the quote opens the value, "/" gives Path and "?" gives Query. A value "a&b" written
  // next therefore becomes "a%26b".
  const size_t n = s.size();
  size_t i = 0;
  size_t span = 0;  // start of the part still to be written
  auto flush = [&](size_t end) {
    if (out && end > span) out->append(s.data() + span, end - span);
    span = end;
  };
  // In the switch, break moves on to the next character or span, while continue leaves i where it
  // is so that the same character is read again in the new state.
  while (i < n) {
    char ch = s[i];
    switch (c.html) {
      case HtmlState::Text: {
        const void* p = std::memchr(s.data() + i, '<', n - i);
        if (!p) {
          i = n;
          break;
        }
        // A "<" opens a tag only when a letter, or a slash and a letter, follows. The "<" in "a <
        // b" stays text.
        i = static_cast<size_t>(static_cast<const char*>(p) - s.data());
        if (i + 1 < n && IsAsciiAlpha(s[i + 1])) {
          c.html = HtmlState::TagName;
          c.endTag = false;
          c.name.clear();
          i += 1;
        } else if (i + 2 < n && s[i + 1] == '/' && IsAsciiAlpha(s[i + 2])) {
          c.html = HtmlState::TagName;
          c.endTag = true;
          c.name.clear();
          i += 2;
        } else if (s.substr(i, 4) == "<!--") {
          // Writes what came before the comment. From here span follows i, so nothing of the
          // comment reaches the output, even if it continues into later calls.
          flush(i);
          c.html = HtmlState::Comment;
          c.dashes = 0;
          i += 4;
          span = i;
        } else {
          i += 1;
        }
        break;
      }
      case HtmlState::Comment:
        if (ch == '-') {
          // Capped at two because ">" asks for at least two dashes; "--->" ends a comment as well.
          if (c.dashes < 2) ++c.dashes;
        } else if (ch == '>' && c.dashes >= 2) {
          c.html = HtmlState::Text;
          c.dashes = 0;
        } else {
          c.dashes = 0;
        }
        ++i;
        span = i;
        break;
      case HtmlState::TagName: {
        size_t e = i;
        while (e < n && (IsAsciiAlnum(s[e]) || s[e] == '-' || s[e] == ':' || s[e] == '_')) ++e;
        // Appends instead of assigning, since the name may have started in an earlier run or come
        // partly from a value. The tag is fixed only once a character that ends the name is seen.
        c.name.append(s.data() + i, e - i);
        i = e;
        if (i < n) {
          c.tag = KindOfTag(c.name);
          c.html = HtmlState::Tag;
        }
        break;
      }
      case HtmlState::Tag:
        if (ch == '>') {
          CloseTag(c);
        } else if (!IsWs(ch) && ch != '/') {
          c.html = HtmlState::AttrName;
          c.name.clear();
          continue;
        }
        ++i;
        break;
      case HtmlState::AttrName: {
        size_t e = i;
        while (e < n && !(IsWs(s[e]) || s[e] == '=' || s[e] == '>' || s[e] == '/')) ++e;
        c.name.append(s.data() + i, e - i);
        i = e;
        if (i < n) {
          // The name is copied into attr only when complete, so BeginValue sees the whole
          // lower-cased name.
          AssignLower(&c.attr, c.name);
          c.html = HtmlState::AfterName;
        }
        break;
      }
      case HtmlState::AfterName:
        if (ch == '=') {
          c.html = HtmlState::BeforeValue;
        } else if (ch == '>') {
          CloseTag(c);
        } else if (ch == '/') {
          c.html = HtmlState::Tag;
        } else if (!IsWs(ch)) {
          c.html = HtmlState::AttrName;
          // Another name begins, so the previous attribute had no value. The character is read
          // again as the first of the new name.
          c.name.clear();
          continue;
        }
        ++i;
        break;
      case HtmlState::BeforeValue:
        if (ch == '"') {
          BeginValue(c, Delim::Double);
        } else if (ch == '\'') {
          BeginValue(c, Delim::Single);
        } else if (ch == '>') {
          CloseTag(c);
        } else if (!IsWs(ch)) {
          // A value without quotes has no opening delimiter, so its first character already
          // belongs to it and must be read again.
          BeginValue(c, Delim::Space);
          continue;
        }
        ++i;
        break;
      case HtmlState::AttrValue:
        // A type attribute is left out of this shortcut because LangStep has to collect its
        // characters.
        if (!c.typeAttr && (c.lang == Lang::Plain || (c.lang == Lang::URL && c.url == UrlPart::Query))) {
          // Nothing inside the value matters but its end.
          size_t e = i;
          if (fromValue) {
            e = n;
          } else if (c.delim == Delim::Double || c.delim == Delim::Single) {
            const void* q = std::memchr(s.data() + i, c.delim == Delim::Double ? '"' : '\'', n - i);
            e = q ? static_cast<size_t>(static_cast<const char*>(q) - s.data()) : n;
          } else {
            while (e < n && !IsWs(s[e]) && s[e] != '>') ++e;
          }
          // If i already stands on the closing delimiter, nothing was skipped and the code below
          // ends the value.
          if (e > i) {
            i = e;
            break;
          }
        }
        if (!fromValue) {
          if ((c.delim == Delim::Double && ch == '"') || (c.delim == Delim::Single && ch == '\'') ||
              (c.delim == Delim::Space && IsWs(ch))) {
            EndValue(c);
            ++i;
            break;
          }
          // In an unquoted value ">" ends both the value and the tag, in that order, so that a
          // script's type is judged before CloseTag picks the body's language.
          if (c.delim == Delim::Space && ch == '>') {
            EndValue(c);
            CloseTag(c);
            ++i;
            break;
          }
        }
        if (ch == '&' && !fromValue && c.lang != Lang::Plain) {
          // The browser reads a value's character references before its script, style or URL.
          size_t len = 0;
          // In onclick="f(&quot; the script receives f(" and so stands inside a string; stepping
          // over the raw characters would leave the state in an expression. Values skip this
          // because they are passed in before HTML escaping, where an "&" stands for itself.
          char decoded = DecodeReference(s.substr(i), &len);
          if (len > 0) {
            LangStep(c, decoded);
            i += len;
            break;
          }
        }
        LangStep(c, ch);
        ++i;
        break;
      case HtmlState::ElemBody: {
        // The skip is allowed only with no partial match pending, or an end tag split over two
        // runs would be lost.
        if (c.lang == Lang::RCDATA && c.closeMatch == 0 && ch != '<') {
          // Only the end tag matters in text-only elements.
          const void* lt = std::memchr(s.data() + i, '<', n - i);
          i = lt ? static_cast<size_t>(static_cast<const char*>(lt) - s.data()) : n;
          break;
        }
        if (!fromValue) {
          // Counts "</" and the element name, so 8 for script. closeMatch is the number of
          // characters matched so far, and the name's characters start at index closeMatch - 2.
          size_t want = c.elem.size() + 2;
          char expect = c.closeMatch == 0 ? '<' : c.closeMatch == 1 ? '/' : c.elem[c.closeMatch - 2];
          if (Lower(ch) == expect) {
            if (++c.closeMatch == want) {
              c.closeMatch = 0;
              // What follows, up to ">", is read as the inside of a closing tag; CloseTag then
              // returns to Text.
              c.html = HtmlState::Tag;
              c.endTag = true;
              c.tag = KindOfTag(c.elem);
              c.lang = Lang::Plain;
              c.elem = {};
              ++i;
              break;
            }
          } else {
            // The failing character may itself start the end tag, so "<</script" is still found.
            c.closeMatch = ch == '<' ? 1 : 0;
          }
        }
        LangStep(c, ch);
        ++i;
        break;
      }
    }
  }
  flush(n);
}

// Copies s in spans and replaces the characters that HTML gives a meaning. keepEntities leaves "&"
// alone for text that already holds references, where "&lt;" would otherwise turn into "&amp;lt;".
// noSpace is for unquoted attribute values, which a blank would end.
void AppendHtmlEscaped(std::string* out, std::string_view s, bool keepEntities, bool noSpace) {
  size_t span = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const char* rep = nullptr;
    switch (s[i]) {
      case '&': rep = keepEntities ? nullptr : "&amp;"; break;
      case '<': rep = "&lt;"; break;
      case '>': rep = "&gt;"; break;
      case '"': rep = "&#34;"; break;
      case '\'': rep = "&#39;"; break;
      case '+': rep = "&#43;"; break;
      case '\0': rep = "\xEF\xBF\xBD"; break;
      case '\t': rep = noSpace ? "&#9;" : nullptr; break;
      case '\n': rep = noSpace ? "&#10;" : nullptr; break;
      case '\f': rep = noSpace ? "&#12;" : nullptr; break;
      case '\r': rep = noSpace ? "&#13;" : nullptr; break;
      case ' ': rep = noSpace ? "&#32;" : nullptr; break;
      case '=': rep = noSpace ? "&#61;" : nullptr; break;
      case '`': rep = noSpace ? "&#96;" : nullptr; break;
      default: break;
    }
    if (!rep) continue;
    out->append(s.data() + span, i - span);
    out->append(rep);
    span = i + 1;
  }
  out->append(s.data() + span, s.size() - span);
}

// The text of an HTML fragment with its tags and comments removed.
std::string StripTags(std::string_view html) {
  std::string r;
  size_t i = 0;
  while (i < html.size()) {
    char ch = html[i];
    // A "<" followed by anything else is kept as text, as in "a < b". References are not decoded,
    // which is why callers escape the result with keepEntities.
    if (ch == '<' && i + 1 < html.size() && (IsAsciiAlpha(html[i + 1]) || html[i + 1] == '/' || html[i + 1] == '!')) {
      if (html.substr(i, 4) == "<!--") {
        size_t e = html.find("-->", i + 4);
        // An unclosed comment drops the rest of the input; an unclosed tag does the same below,
        // where i ends up past the end.
        i = e == std::string_view::npos ? html.size() : e + 3;
        continue;
      }
      char q = 0;
      size_t j = i + 1;
      for (; j < html.size(); ++j) {
        char d = html[j];
        if (q) {
          // A ">" inside quotes does not end the tag: <a title="x>y">b gives "b".
          if (d == q) q = 0;
        } else if (d == '"' || d == '\'') {
          q = d;
        } else if (d == '>') {
          break;
        }
      }
      i = j + 1;
      continue;
    }
    r.push_back(ch);
    ++i;
  }
  return r;
}

// Decodes one UTF-8 sequence at s[i]; returns its length (1 for an invalid byte, whose value is returned
// as U+FFFD).
size_t DecodeRune(std::string_view s, size_t i, uint32_t* cp) {
  unsigned char b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    *cp = b0;
    return 1;
  }
  int n = (b0 & 0xE0) == 0xC0 ? 2 : (b0 & 0xF0) == 0xE0 ? 3 : (b0 & 0xF8) == 0xF0 ? 4 : 0;
  if (n == 0 || i + n > s.size()) {
    *cp = 0xFFFD;
    return 1;
  }
  // The mask keeps the payload bits of the first byte: five for a length of 2, four for 3, three
  // for 4. E2 80 A8 gives 2, then 0x80, then 0x2028.
  uint32_t v = b0 & (0x7F >> n);
  for (int k = 1; k < n; ++k) {
    unsigned char b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      *cp = 0xFFFD;
      return 1;
    }
    v = (v << 6) | (b & 0x3F);
  }
  *cp = v;
  return static_cast<size_t>(n);
}

void AppendU4(std::string* out, uint32_t cp) {
  out->append("\\u");
  for (int shift = 12; shift >= 0; shift -= 4) out->push_back(Lower(kHex[(cp >> shift) & 0xF]));
}

// Text inside a JS string, template literal or regular expression.
std::string JsStringEscape(std::string_view s, JsState where) {
  std::string r;
  r.reserve(s.size() + 8);
  for (size_t i = 0; i < s.size();) {
    uint32_t cp;
    size_t len = DecodeRune(s, i, &cp);
    // These two are line and paragraph separators, which older JS does not allow unescaped inside
    // a string.
    if (cp == 0x2028 || cp == 0x2029) {
      AppendU4(&r, cp);
      i += len;
      continue;
    }
    if (cp >= 0x80) {
      r.append(s.substr(i, len));
      i += len;
      continue;
    }
    char ch = static_cast<char>(cp);
    i += len;
    switch (ch) {
      case '\t': r.append("\\t"); continue;
      case '\n': r.append("\\n"); continue;
      case '\r': r.append("\\r"); continue;
      case '\f': r.append("\\f"); continue;
      case '\\': r.append("\\\\"); continue;
      case '/': r.append("\\/"); continue;
      case '"': case '\'': case '&': case '+': case '<': case '>': case '`': case '=':
        AppendU4(&r, cp);
        continue;
      default: break;
    }
    if (cp < 0x20 || cp == 0x7F) {
      AppendU4(&r, cp);
      continue;
    }
    // Without this a value could open a "${" substitution in the template literal.
    if (where == JsState::Template && (ch == '$' || ch == '{' || ch == '}')) {
      AppendU4(&r, cp);
      continue;
    }
    // strchr also finds the terminating zero, but a zero character cannot get here because control
    // characters were written above.
    if (where == JsState::Regexp && std::strchr("$()*-.?[]^{|}", ch)) {
      r.push_back('\\');
      r.push_back(ch);
      continue;
    }
    r.push_back(ch);
  }
  // An empty value between two slashes would read as "//", the start of a line comment, so an
  // empty group stands in for it.
  if (where == JsState::Regexp && r.empty()) r = "(?:)";
  return r;
}

// A value where a JS expression may stand: its JSON form, kept apart from neighbouring words.
std::string JsValue(const toolkit::Value& in) {
  toolkit::Value v = in;
  // Turned into a plain string first, so that HTML is written as a JSON string like other text.
  if (IsSafeHtml(v)) v = toolkit::Value(v.Str());
  if (v.IsAbsent()) return " null ";
  auto [json, err] = toolkit::JsonMarshal(v);
  if (err) {
    std::string msg = err.Text();
    // The message goes inside a block comment, so an end mark in it would close the comment early.
    // Each replacement removes one mark, so the loop ends.
    for (size_t p; (p = msg.find("*/")) != std::string::npos;) msg.replace(p, 2, "* /");
    return " /* " + msg + " */null ";
  }
  if (json.empty()) return " null ";
  // Line separators are valid in JSON but end a line in older JS.
  std::string r;
  r.reserve(json.size() + 2);
  size_t span = 0;
  for (size_t i = 0; i + 2 < json.size(); ++i) {
    if (json[i] != '\xE2' || json[i + 1] != '\x80' || (json[i + 2] != '\xA8' && json[i + 2] != '\xA9')) continue;
    r.append(json, span, i - span);
    r.append(json[i + 2] == '\xA8' ? "\\u2028" : "\\u2029");
    i += 2;
    span = i + 1;
  }
  r.append(json, span, std::string::npos);
  // Only results that begin or end like a word need blanks: 5 after "return" must not become
  // "return5", and -3 is padded for its last digit. Objects, arrays and strings stay as they are.
  // Empty JSON returned earlier, so front() and back() are valid.
  bool pad = IsJsIdentPart(static_cast<unsigned char>(r.front())) || IsJsIdentPart(static_cast<unsigned char>(r.back()));
  return pad ? " " + r + " " : r;
}

// A URL (or its start): a scheme other than http, https and mailto makes it unusable.
bool UrlSchemeSafe(std::string_view s) {
  size_t colon = s.find(':');
  if (colon == std::string_view::npos) return true;
  // A slash before the colon puts the colon in a path, as in "/a:b", so there is no scheme to
  // check.
  if (s.substr(0, colon).find('/') != std::string_view::npos) return true;
  std::string scheme = ToLower(s.substr(0, colon));
  return scheme == "http" || scheme == "https" || scheme == "mailto";
}

// Percent-encodes what may not stand in a URL, keeping its structure (and existing escapes).
// Characters a URL keeps as they are: 1 unreserved ones, 2 those that give it its structure.
struct UrlClasses {
  uint8_t cls[256] = {};
  UrlClasses() {
    for (int c = 0; c < 256; ++c)
      if (IsAsciiAlnum(static_cast<char>(c)) || c == '-' || c == '.' || c == '_' || c == '~') cls[c] = 1;
    // The percent sign is in this class so that an escape such as "%20" is not encoded a second
    // time when the structure is kept.
    for (const char* p = "!#$&*+,/:;=?@[]%"; *p; ++p) cls[static_cast<unsigned char>(*p)] = 2;
  }
};

std::string UrlNormalize(std::string_view s, bool keepStructure) {
  static const UrlClasses kUrl;
  // With the structure kept, "a b&c" becomes "a%20b&c"; without it, "a%20b%26c", so the value
  // cannot add a parameter of its own. Bytes outside ASCII have class 0 and are encoded one by one
  // in both cases.
  const uint8_t limit = keepStructure ? 2 : 1;
  std::string r;
  r.reserve(s.size() + 8);
  size_t span = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    uint8_t k = kUrl.cls[static_cast<unsigned char>(s[i])];
    if (k != 0 && k <= limit) continue;
    r.append(s.data() + span, i - span);
    unsigned char u = static_cast<unsigned char>(s[i]);
    char esc[3] = {'%', Lower(kHex[u >> 4]), Lower(kHex[u & 0xF])};
    r.append(esc, 3);
    span = i + 1;
  }
  r.append(s.data() + span, s.size() - span);
  return r;
}

std::string CssEscape(std::string_view s) {
  std::string r;
  for (size_t i = 0; i < s.size();) {
    uint32_t cp;
    size_t len = DecodeRune(s, i, &cp);
    if (cp >= 0x80) {
      r.append(s.substr(i, len));
    } else if (IsAsciiAlnum(static_cast<char>(cp)) || cp == ' ' || cp == '-' || cp == '_' || cp == '.' || cp == ',' ||
               cp == '#' || cp == '%') {
      r.push_back(static_cast<char>(cp));
    } else {
      r.push_back('\\');
      if (cp >= 16) r.push_back(Lower(kHex[cp >> 4]));
      r.push_back(Lower(kHex[cp & 0xF]));
      // The blank ends the hex escape; without it a following letter or digit could be read as
      // part of the number. A double quote becomes \22 and a blank.
      r.push_back(' ');
    }
    i += len;
  }
  return r;
}

// Outside a string a value is taken whole or refused whole, not escaped: "10px" passes, while
// "url(x)" is refused for its parentheses.
std::string CssValueFilter(std::string_view s) {
  for (char ch : s)
    if (!(IsAsciiAlnum(ch) || ch == ' ' || ch == '-' || ch == '_' || ch == '.' || ch == ',' || ch == '#' || ch == '%'))
      return std::string(kFailsafe);
  std::string low = ToLower(s);
  if (low.find("expression") != std::string::npos || low.find("mozbinding") != std::string::npos)
    return std::string(kFailsafe);
  return std::string(s);
}

// A value standing where an attribute name (or a tag name) goes.
std::string NameFilter(std::string_view s) {
  if (s.empty()) return std::string(kFailsafe);
  std::string low = ToLower(s);
  // Names whose values are scripts, styles or URLs are refused, so a value cannot choose
  // "onclick", "style" or "href".
  if (AttrLang(low) != Lang::Plain) return std::string(kFailsafe);
  for (char ch : low)
    if (!IsAsciiAlnum(ch)) return std::string(kFailsafe);
  return low;
}

// The value in the language of the attribute value or element body (before any attribute escaping).
std::string InLanguage(const EscapeContext& c, const toolkit::Value& v, PreEscaped pre) {
  switch (c.lang) {
    case Lang::URL: {
      std::string s = PrintedText(v);
      if (c.url == UrlPart::Start) {
        // The scheme is checked only at the start of a URL, since later text cannot be one. The
        // replacement is a bare fragment, so the link stays on the same page.
        if (!UrlSchemeSafe(s)) return "#ZgotmplZ";
        return UrlNormalize(s, true);
      }
      if (c.url == UrlPart::Path) return UrlNormalize(s, true);
      // After "?" or "#" a value is one piece of data, so its "&" and "=" are encoded, unless the
      // caller marks it as already escaped for URLs.
      return pre == PreEscaped::Url ? UrlNormalize(s, true) : UrlNormalize(s, false);
    }
    case Lang::JS:
      switch (c.js) {
        case JsState::Expr:
        case JsState::Slash: return JsValue(v);
        case JsState::DqStr:
        case JsState::SqStr:
        case JsState::Template:
        case JsState::Regexp: {
          std::string s = PrintedText(v);
          // Text already escaped for JS would be escaped twice here. Template literals and regular
          // expressions have further special characters, so there it is still escaped.
          if (pre == PreEscaped::Js && c.js != JsState::Regexp && c.js != JsState::Template) return s;
          return JsStringEscape(s, c.js);
        }
        // Inside a JS comment a value writes nothing, so it cannot end the comment. CSS comments
        // below are handled alike.
        default: return std::string();
      }
    case Lang::CSS:
      switch (c.css) {
        case CssState::Expr:
        case CssState::Slash: return CssValueFilter(PrintedText(v));
        case CssState::DqStr:
        case CssState::SqStr: return CssEscape(PrintedText(v));
        default: return std::string();
      }
    default: return PrintedText(v);
  }
}

const toolkit::TypeInfo* MakeSafeHtmlType() {
  auto* t = new toolkit::TypeInfo;
  t->kind = toolkit::Kind::String;
  t->name = "wefta.HTML";
  t->pkg = "wefta";
  t->local = "HTML";
  return t;
}

}  // namespace

const toolkit::TypeInfo* SafeHtmlType() {
  // Built on the first call and shared from then on; the language guarantees a single
  // initialization even when threads race. The object is never deleted, so values may keep
  // pointing at it.
  static const toolkit::TypeInfo* t = MakeSafeHtmlType();
  return t;
}

// Nothing is checked or escaped here: in HTML text the string is later written as it stands, so
// the caller answers for its markup.
toolkit::Value MakeSafeHtml(std::string html) {
  return toolkit::Value::Boxed(SafeHtmlType(), nullptr, std::make_shared<std::string>(std::move(html)));
}

std::string PrintedText(const toolkit::Value& in) {
  if (in.IsAbsent()) return std::string();
  // A plain string is returned directly; an ObjectId also has the String kind but needs
  // FormatValue for its printed form.
  if (in.Kind() == toolkit::Kind::String && in.GetSpecial() != toolkit::Special::ObjectId) return in.Str();
  toolkit::Value v = in;
  // One pointer level is followed, so the pointed-to value is printed. Nil pointers and errors go
  // to FormatValue as they are.
  if (v.IsPointer() && !v.IsNil() && v.GetSpecial() != toolkit::Special::Error) v = v.Deref();
  if (v.IsAbsent()) return std::string();
  return toolkit::FormatValue(v);
}

// For callers without a context. Unlike AppendHtmlEscaped it leaves "+" and blanks alone, so the
// result suits text and quoted attributes, not unquoted ones.
std::string HtmlEscape(std::string_view s) {
  std::string r;
  r.reserve(s.size());
  for (char ch : s) {
    switch (ch) {
      case '&': r.append("&amp;"); break;
      case '<': r.append("&lt;"); break;
      case '>': r.append("&gt;"); break;
      case '"': r.append("&#34;"); break;
      case '\'': r.append("&#39;"); break;
      case '\0': r.append("\xEF\xBF\xBD"); break;
      default: r.push_back(ch);
    }
  }
  return r;
}

std::string JsEscape(std::string_view s) {
  std::string r;
  for (size_t i = 0; i < s.size();) {
    uint32_t cp;
    size_t len = DecodeRune(s, i, &cp);
    switch (cp) {
      case '\\': r.append("\\\\"); break;
      case '\'': r.append("\\'"); break;
      case '"': r.append("\\\""); break;
      case '<': r.append("\\u003C"); break;
      case '>': r.append("\\u003E"); break;
      case '&': r.append("\\u0026"); break;
      case '=': r.append("\\u003D"); break;
      default:
        if (cp < 0x20 || cp == 0x7F || cp == 0x2028 || cp == 0x2029) {
          r.append("\\u");
          for (int shift = 12; shift >= 0; shift -= 4) r.push_back(kHex[(cp >> shift) & 0xF]);
        } else {
          r.append(s.substr(i, len));
        }
    }
    i += len;
  }
  return r;
}

std::string QueryEscape(std::string_view s) { return PercentEncode(s, {.SpaceAsPlus = true}); }

// Writes the template's own markup unescaped, apart from dropping comments, and leaves the context
// ready for the value that follows.
void WriteTemplateText(EscapeContext& c, std::string_view text, std::string* out) { Advance(c, text, false, out); }

void WriteEscapedValue(EscapeContext& c, const toolkit::Value& v, std::string* out, PreEscaped pre,
                       const KnownHtml* known) {
  switch (c.html) {
    case HtmlState::Text:
      // Marked HTML goes out unchanged and, since it may open or close tags, it moves the context
      // like template text. Other text is escaped and cannot leave the Text state, so no Advance
      // is needed.
      if (IsSafeHtml(v)) {
        out->append(v.Str());
        // A shortcut for HTML whose end state is already known. It compares the address of the
        // text, not its content, and replaces the whole context, so end must be the state Advance
        // would reach from the current one.
        if (known && known->text == v.Heap().get()) c = known->end;
        else Advance(c, v.Str(), false, nullptr);
      } else {
        AppendHtmlEscaped(out, PrintedText(v), false, false);
      }
      return;
    case HtmlState::Comment: return;
    case HtmlState::TagName:
    case HtmlState::Tag:
    case HtmlState::AttrName:
    case HtmlState::AfterName: {
      // Markup is stripped before the filter, and the resulting name is passed to Advance so that
      // a name built from text and value is seen as a whole.
      std::string name = NameFilter(IsSafeHtml(v) ? StripTags(v.Str()) : PrintedText(v));
      out->append(name);
      Advance(c, name, true, nullptr);
      return;
    }
    case HtmlState::BeforeValue:
      // The value comes directly after "=", so it opens an unquoted value itself; this also makes
      // the escaping below cover blanks.
      BeginValue(c, Delim::Space);
      [[fallthrough]];
    case HtmlState::AttrValue: {
      std::string inner;
      bool keepEntities = false;
      if (c.lang == Lang::Plain && IsSafeHtml(v)) {
        inner = StripTags(v.Str());
        keepEntities = true;
      } else {
        inner = InLanguage(c, v, pre);
      }
      AppendHtmlEscaped(out, inner, keepEntities, c.delim == Delim::Space);
      // Advance gets the text before HTML escaping, because that is what the browser's script,
      // style or URL parser sees once references are decoded.
      Advance(c, inner, true, nullptr);
      return;
    }
    case HtmlState::ElemBody: {
      // In textarea and title only the end tag matters, and "<" is escaped in the value, so the
      // context does not have to move.
      if (c.lang == Lang::RCDATA) {
        bool safe = IsSafeHtml(v);
        AppendHtmlEscaped(out, safe ? StripTags(v.Str()) : PrintedText(v), safe, false);
        return;
      }
      std::string inner = InLanguage(c, v, pre);
      // Not HTML-escaped, because browsers do not decode references in script and style bodies;
      // the conversion for the language has to be enough by itself.
      out->append(inner);
      Advance(c, inner, true, nullptr);
      return;
    }
  }
}

}  // namespace wefta::tmpl
