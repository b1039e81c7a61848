// Contextual escaping: the same kind of value written in every place of a page it may stand.
#include <gtest/gtest.h>

#include <regex>

#include "views.h"

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

// One template with one value. A default Value() stands for absent data, which text writes as
// nothing and a script writes as null.
struct Case {
  const char* name;
  const char* text;
  Value x;  // the data's X
  // The full output, not just the escaped value, so the case also checks that the markup around
  // the action comes through as expected.
  const char* want;
};

class Escaping : public ::testing::TestWithParam<Case> {};

// Each case renders twice with the same Views, and the order matters: RenderAgain takes no
// template text and relies on the one given to Render just before it.
TEST_P(Escaping, WritesValueForItsPlace) {
  Views views;
  const Case& c = GetParam();
  auto [out, err] = views.Render(c.text, Value(M{{"X", c.x}}));
  // Stops on a failed render, so that a partial page is not reported as an escaping difference.
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(out, c.want);
  // Again from the kept form, whose text remembers what it wrote: the same page.
  auto [again, aerr] = views.RenderAgain(Value(M{{"X", c.x}}));
  ASSERT_FALSE(aerr) << aerr.Text();
  // Compared with the expected text and not with the first output, so the second render has to be
  // right by itself.
  EXPECT_EQ(again, c.want);
}

// The place decides the escaping, and places can nest. In EventHandler the value it's "q" is first
// made a quoted JS string, with its inner quotes backslashed, and that string is then escaped for
// the attribute, giving &#34;it&#39;s \&#34;q\&#34;&#34;. A URL's scheme is judged only where the
// value starts the URL: javascript:x becomes #ZgotmplZ alone in an href but stays as it is after
// /open/. Numbers and null in a script get a space on each side, so the template's own space makes
// two before the 5. In ContextAfterSafeHtml the unescaped text opens an href, and the next value
// is treated as a URL.
const Case kCases[] = {
    // HTML text and element bodies that hold text.
    {"Text", "<p>{{.X}}</p>", Value("<script>&'\"+"), "<p>&lt;script&gt;&amp;&#39;&#34;&#43;</p>"},
    {"TextAfterTags", "<div class=\"a\"><b>{{.X}}</b></div>", Value("<i>"), "<div class=\"a\"><b>&lt;i&gt;</b></div>"},
    {"Textarea", "<textarea>{{.X}}</textarea>", Value("</textarea><b>"), "<textarea>&lt;/textarea&gt;&lt;b&gt;</textarea>"},
    {"Title", "<title>{{.X}}</title>", Value("a<b"), "<title>a&lt;b</title>"},
    {"NumberInText", "<td>{{.X}}</td>", Value(12.5), "<td>12.5</td>"},
    {"AbsentInText", "<td>{{.X}}</td>", Value(), "<td></td>"},
    // Attribute values.
    {"QuotedAttribute", "<a title=\"{{.X}}\">", Value("\" onclick=\"x"), "<a title=\"&#34; onclick=&#34;x\">"},
    {"SingleQuotedAttribute", "<a title='{{.X}}'>", Value("' x='"), "<a title='&#39; x=&#39;'>"},
    {"UnquotedAttribute", "<a title={{.X}}>", Value("a b>c"), "<a title=a&#32;b&gt;c>"},
    {"AttributeAfterOthers", "<input type=\"text\" value=\"{{.X}}\" disabled>", Value("<v>"),
     "<input type=\"text\" value=\"&lt;v&gt;\" disabled>"},
    {"ValueAfterAttributeClosed", "<a title=\"t\">{{.X}}</a>", Value("<"), "<a title=\"t\">&lt;</a>"},
    // URL attributes.
    {"UnsafeSchemeInHref", "<a href=\"{{.X}}\">", Value("javascript:alert(1)"), "<a href=\"#ZgotmplZ\">"},
    {"UnsafeSchemeAnyCase", "<a href=\"{{.X}}\">", Value(" JavaScript:alert(1)"), "<a href=\"#ZgotmplZ\">"},
    {"UnsafeSchemeInSrc", "<img src=\"{{.X}}\">", Value("data:text/html,<b>"), "<img src=\"#ZgotmplZ\">"},
    {"UnsafeSchemeInAction", "<form action=\"{{.X}}\">", Value("vbscript:x"), "<form action=\"#ZgotmplZ\">"},
    {"SafeUrlKeepsItsShape", "<a href=\"{{.X}}\">", Value("https://h/p?a=1&b=2#f"), "<a href=\"https://h/p?a=1&amp;b=2#f\">"},
    {"UrlIsNormalised", "<a href=\"{{.X}}\">", Value("/a b/\"c\"<d>"), "<a href=\"/a%20b/%22c%22%3cd%3e\">"},
    {"ValueAfterUrlPrefix", "<a href=\"/open/{{.X}}\">", Value("javascript:x"), "<a href=\"/open/javascript:x\">"},
    {"ValueInQuery", "<a href=\"/s?q={{.X}}&amp;p=1\">", Value("a&b c/d"), "<a href=\"/s?q=a%26b%20c%2fd&amp;p=1\">"},
    {"UnquotedUrl", "<a href={{.X}}>", Value("/a b"), "<a href=/a%20b>"},
    // Script elements and event handlers: values as JS values.
    {"ScriptText", "<script>var x = {{.X}};</script>", Value("</script><b>"),
     "<script>var x = \"\\u003c/script\\u003e\\u003cb\\u003e\";</script>"},
    {"ScriptNumber", "<script>var n = {{.X}};</script>", Value(5), "<script>var n =  5 ;</script>"},
    {"ScriptMap", "<script>var m = {{.X}};</script>", Value(M{{"b", 1}, {"a", "x"}}), "<script>var m = {\"a\":\"x\",\"b\":1};</script>"},
    {"ScriptList", "<script>var l = {{.X}};</script>", Value(List{Value(1), Value("a")}), "<script>var l = [1,\"a\"];</script>"},
    {"ScriptRecord", "<script>var r = {{.X}};</script>", Value(tfx::Row{"n", 2, 0.5, true}),
     "<script>var r = {\"Name\":\"n\",\"Count\":2,\"Score\":0.5,\"Active\":true};</script>"},
    {"ScriptAbsent", "<script>var v = {{.X}};</script>", Value(), "<script>var v =  null ;</script>"},
    {"ScriptInsideString", "<script>var s = \"{{.X}}\";</script>", Value("\"; alert(1); //</script>"),
     "<script>var s = \"\\u0022; alert(1); \\/\\/\\u003c\\/script\\u003e\";</script>"},
    {"ScriptInsideSingleQuotes", "<script>var s = '{{.X}}';</script>", Value("it's\n"), "<script>var s = 'it\\u0027s\\n';</script>"},
    {"ScriptAfterStringClosed", "<script>var s = \"a\" + {{.X}};</script>", Value("b"), "<script>var s = \"a\" + \"b\";</script>"},
    {"ScriptComment", "<script>// {{.X}}\nvar a = {{.X}};</script>", Value("x"), "<script>// \nvar a = \"x\";</script>"},
    {"EventHandler", "<button onclick=\"f({{.X}})\">", Value("it's \"q\""),
     "<button onclick=\"f(&#34;it&#39;s \\&#34;q\\&#34;&#34;)\">"},
    {"EventHandlerString", "<button onclick=\"f('{{.X}}')\">", Value("a'b"), "<button onclick=\"f('a\\u0027b')\">"},
    {"EventHandlerQuotesAsReferences", "<button onclick=\"f(&quot;{{.X}}&quot;)\">", Value(");alert(1);//"),
     "<button onclick=\"f(&quot;);alert(1);\\/\\/&quot;)\">"},
    {"TextAfterScript", "<script>var a = 1;</script><p>{{.X}}</p>", Value("<b>"), "<script>var a = 1;</script><p>&lt;b&gt;</p>"},
    {"ScriptOfTemplateType", "<script type=\"text/x-template\"><p>{{.X}}</p></script>", Value("<b>"),
     "<script type=\"text/x-template\"><p>&lt;b&gt;</p></script>"},
    {"ScriptOfJsonType", "<script type=\"application/json\">{{.X}}</script>", Value("<b>"),
     "<script type=\"application/json\">\"\\u003cb\\u003e\"</script>"},
    // Styles.
    {"StyleValue", "<div style=\"color: {{.X}}\">", Value("red"), "<div style=\"color: red\">"},
    {"StyleUnsafeValue", "<div style=\"width: {{.X}}\">", Value("expression(alert(1))"), "<div style=\"width: ZgotmplZ\">"},
    {"StyleElementString", "<style>p { font-family: \"{{.X}}\" }</style>", Value("a\"b"),
     "<style>p { font-family: \"a\\22 b\" }</style>"},
    // Names and comments.
    {"AttributeName", "<input {{.X}}>", Value("checked"), "<input checked>"},
    {"EventAttributeNameRefused", "<input {{.X}}=\"x\">", Value("onclick"), "<input ZgotmplZ=\"x\">"},
    {"CommentsAreDropped", "a<!-- {{.X}} -->b", Value("x"), "ab"},
    // Safe HTML.
    {"UnescapeHTMLInText", "<div>{{UnescapeHTML .X}}</div>", Value("<b>bold</b>"), "<div><b>bold</b></div>"},
    {"UnescapeHTMLInAttribute", "<a title=\"{{UnescapeHTML .X}}\">", Value("<b>a &amp; \"b\"</b>"),
     "<a title=\"a &amp; &#34;b&#34;\">"},
    {"UnescapeHTMLInScript", "<script>var h = {{UnescapeHTML .X}};</script>", Value("<b>"),
     "<script>var h = \"\\u003cb\\u003e\";</script>"},
    {"SafeHtmlValue", "<div>{{.X}}</div>", wefta::SafeHTML("<i>x</i>"), "<div><i>x</i></div>"},
    {"ContextAfterSafeHtml", "{{UnescapeHTML \"<a href='\"}}{{.X}}'>", Value("javascript:x"), "<a href='#ZgotmplZ'>"},
    // Escaping functions are not escaped twice.
    {"HtmlFunctionInText", "<p>{{html .X}}</p>", Value("<b>"), "<p>&lt;b&gt;</p>"},
    {"UrlqueryInQuery", "<a href=\"/s?q={{urlquery .X}}\">", Value("a&b"), "<a href=\"/s?q=a%26b\">"},
    {"JsFunctionInString", "<script>var s = \"{{js .X}}\";</script>", Value("a\"b"), "<script>var s = \"a\\\"b\";</script>"},
    // Framework functions in their usual places.
    {"BaseUrlInHref", "<link href=\"{{BaseUrl}}static/a.css\">", Value(), "<link href=\"/app/static/a.css\">"},
    {"BaseUrlInScriptString", "<script>var base = \"{{BaseUrl}}\";</script>", Value(), "<script>var base = \"\\/app\\/\";</script>"},
};

// The name field becomes the last part of the test's name, so it must be unique within the table
// and hold only letters, digits and underscores, or GoogleTest refuses it.
INSTANTIATE_TEST_SUITE_P(Contexts, Escaping, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// Covers both ways of joining the parameter: "?" when the URL has no query yet, "&" when it has
// one. The random part differs on each call, so the output is matched by pattern instead of being
// compared with a fixed text.
TEST(NoCacheUrl, AppendsAFreshRandomQuery) {
  Views views;
  // Three calls in one render, in a script's src, an href and plain text. The bars between them
  // are plain separators that the pattern matches literally. No data is passed because the
  // template reads none.
  auto [out, err] = views.Render(
      "<script src=\"{{NoCacheUrl \"/app/x.js\"}}\"></script>|<a href=\"{{NoCacheUrl \"/a?b=1\"}}\">|{{NoCacheUrl \"/c\"}}");
  ASSERT_FALSE(err) << err.Text();
  std::smatch m;
  // A std::smatch holds iterators into the string it searched, so that string must be a named
  // object that lives until the captures are read at the end of the test.
  const std::string s = out;
  // regex_match has to cover the whole output, so stray text before, between or after the three
  // URLs fails too. In the href the joining "&" is expected as &amp; because the attribute escapes
  // it, while the "?" forms need no such change. Each group takes exactly 32 characters from
  // letters, digits, "_" and "-".
  ASSERT_TRUE(std::regex_match(
      s, m,
      std::regex(R"re(<script src="/app/x\.js\?nocache=([0-9A-Za-z_-]{32})"></script>\|<a href="/a\?b=1&amp;nocache=([0-9A-Za-z_-]{32})">\|/c\?nocache=([0-9A-Za-z_-]{32}))re")))
      << out;
  // All captures come from the same render, so a value made once per render and reused for each
  // call would fail here.
  EXPECT_NE(m[1].str(), m[2].str());
  EXPECT_NE(m[2].str(), m[3].str());
}

}  // namespace
