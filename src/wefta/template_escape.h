// Contextual escaping of page output: a model of where in an HTML document the output stands (text, a
// tag, an attribute value of a given kind, a script or style element, a comment) and the escaping each
// place needs so that a value can never change what the surrounding markup means.
//
// An EscapeContext belongs to one render; it is advanced over everything written, template text and
// values alike.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "toolkit/value.h"

namespace wefta::tmpl {

enum class HtmlState : uint8_t { Text, TagName, Tag, AttrName, AfterName, BeforeValue, AttrValue, ElemBody, Comment };
// The language inside an attribute value or an element body.
enum class Lang : uint8_t { Plain, URL, JS, CSS, RCDATA };
enum class Delim : uint8_t { None, Double, Single, Space };
enum class JsState : uint8_t { Expr, DqStr, SqStr, Template, Regexp, Slash, LineCmt, BlockCmt, BlockCmtStar };
enum class CssState : uint8_t { Expr, DqStr, SqStr, Slash, Cmt, CmtStar };
enum class UrlPart : uint8_t { Start, Path, Query };
// Elements whose bodies are not HTML.
enum class TagKind : uint8_t { Other, Script, Style, Textarea, Title };

struct EscapeContext {
  // The one-byte members come first and together, so that they compare and copy as one block.
  HtmlState html = HtmlState::Text;
  Lang lang = Lang::Plain;
  Delim delim = Delim::None;
  JsState js = JsState::Expr;
  CssState css = CssState::Expr;
  UrlPart url = UrlPart::Start;
  bool regexOk = true;      // a "/" in JS starts a regular expression
  bool escaped = false;     // the previous character was a backslash inside a JS or CSS literal
  bool inClass = false;     // inside [...] of a JS regular expression
  bool endTag = false;      // the tag being read is an end tag
  bool scriptData = false;  // the <script> being read has a non-script type
  bool typeAttr = false;    // reading the value of a <script>'s type attribute
  uint8_t dashes = 0;       // dashes seen in a comment
  uint8_t closeMatch = 0;   // characters of "</name" matched in an element body
  TagKind tag = TagKind::Other;  // the current tag (the last of the one-byte members)
  std::string name;         // tag or attribute name being read
  std::string attr;         // the current attribute's lower-cased name
  std::string typeValue;    // the script type being read
  std::string_view elem;    // the element whose body is being read ("script", "style", "textarea", "title")

  // html through tag: fifteen one-byte members, so no padding between them.
  static constexpr size_t kSmallBytes = 15;

  // Every member compared: two equal contexts escape everything alike.
  bool operator==(const EscapeContext& o) const {
    return std::memcmp(&html, &o.html, kSmallBytes) == 0 && SameText(name, o.name) && SameText(attr, o.attr) &&
           SameText(typeValue, o.typeValue) && elem == o.elem;
  }
  // Copies every member; the texts only where either side holds one (they are mostly empty).
  void CopyFrom(const EscapeContext& o) {
    std::memcpy(&html, &o.html, kSmallBytes);
    if (!name.empty() || !o.name.empty()) name = o.name;
    if (!attr.empty() || !o.attr.empty()) attr = o.attr;
    if (!typeValue.empty() || !o.typeValue.empty()) typeValue = o.typeValue;
    elem = o.elem;
  }

 private:
  static bool SameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && (a.empty() || a.compare(b) == 0);
  }
};
static_assert(sizeof(HtmlState) == 1 && sizeof(Lang) == 1 && sizeof(Delim) == 1 && sizeof(JsState) == 1 &&
              sizeof(CssState) == 1 && sizeof(UrlPart) == 1 && sizeof(TagKind) == 1 && sizeof(bool) == 1);

// The type of values marked as safe HTML: written as they are where HTML may stand.
const toolkit::TypeInfo* SafeHtmlType();
toolkit::Value MakeSafeHtml(std::string html);
inline bool IsSafeHtml(const toolkit::Value& v) { return v.Type() == SafeHtmlType(); }

// Writes template text to *out, advancing the context; HTML comments in text are left out.
void WriteTemplateText(EscapeContext& c, std::string_view text, std::string* out);

// How a value's text was already escaped by the pipeline's last function.
enum class PreEscaped : uint8_t { None, Js, Url };

// Safe HTML whose context at its end is already known: the output of a render that began in text.
struct KnownHtml {
  const void* text = nullptr;  // the value's heap text
  EscapeContext end;           // the context that render ended in
};

// Writes a value escaped for the context, advancing it. `known`, when given, spares the scan of the
// safe HTML it describes.
void WriteEscapedValue(EscapeContext& c, const toolkit::Value& v, std::string* out, PreEscaped pre = PreEscaped::None,
                       const KnownHtml* known = nullptr);

// The text form in which a value is printed: texts unchanged, the absent value empty, pointers through to
// their target, everything else in its default text form.
std::string PrintedText(const toolkit::Value& v);

// The escapers behind the built-in functions html, js and urlquery.
std::string HtmlEscape(std::string_view s);
std::string JsEscape(std::string_view s);
std::string QueryEscape(std::string_view s);

}  // namespace wefta::tmpl
