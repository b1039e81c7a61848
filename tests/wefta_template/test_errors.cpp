// Templates that do not parse or fail while running: the error names the file, the line and the cause.
#include <gtest/gtest.h>

#include "views.h"

namespace {

using toolkit::M;
using toolkit::Value;

// Root data shared by the failure cases, and several expected texts depend on its exact shape.
// Page.Best is left unset so that .Page.Best.Name meets a nil pointer, List has one element so
// that index 5 is out of range, and Text is "x", which the range message quotes at its end.
Value Data() {
  tfx::Page page;
  page.Title = "T";
  M m;
  m.Set("Page", Value(page)).Set("List", Value(toolkit::List{Value(1)})).Set("Text", "x");
  return Value(m);
}

struct Case {
  const char* name;
  const char* text;
  const char* want;  // the error's text after "template: viewN.html:"
};

class Errors : public ::testing::TestWithParam<Case> {};

// The whole error text is compared, not a part of it, so a change of wording, line or column fails
// the case. A fresh Views for each case keeps the view's file name at view1.html, which the
// expected prefix relies on.
TEST_P(Errors, NameFileLineAndCause) {
  Views views;
  const Case& c = GetParam();
  auto [out, err] = views.Render(c.text, Data());
  // If the template renders after all, the test stops here and shows the output, since there is no
  // error text to compare.
  ASSERT_TRUE(err) << "rendered: " << out;
  EXPECT_EQ(err.Text(), std::string("template: view1.html:") + c.want);
}

const Case kCases[] = {
    // Parse failures.
    {"UnclosedAction", "a\n{{.Title", "2: unclosed action"},
    {"UnexpectedEnd", "{{if 1}}{{end}}\n{{end}}", "2: unexpected {{end}}"},
    {"MissingEnd", "\n{{range .List}}x", "2: unexpected EOF: {{range}} has no {{end}}"},
    {"ElseAfterElse", "{{if 1}}a{{else}}b{{else}}c{{end}}", "1: expected {{end}}; found {{else}}"},
    {"UnknownFunction", "{{nofunc 1}}", "1: function \"nofunc\" not defined"},
    {"UndefinedVariable", "{{$y}}", "1: undefined variable \"$y\""},
    {"VariableOutOfScope", "{{if 1}}{{$x := 1}}{{end}}{{$x}}", "1: undefined variable \"$x\""},
    {"BreakOutsideRange", "{{break}}", "1: {{break}} outside {{range}}"},
    {"UnterminatedString", "{{\"abc}}", "1: unterminated quoted string"},
    {"UnclosedComment", "{{/* abc }}", "1: unclosed comment"},
    {"ArgumentToField", "{{.Title 1}}", "1: can't give argument to non-function .Title"},
    {"DefineNested", "{{if 1}}{{define \"x\"}}{{end}}{{end}}",
     "1: unexpected {{define}}: definitions stand only at the top level"},
    {"BadNumber", "{{12ab}}", "1: bad number syntax: 12ab"},
    // Run-time failures.
    {"MissingRecordField", "line 1\n<p>{{.Page.Nope}}</p>",
     "2:4: executing \"main\" at <{{.Page.Nope}}>: can't evaluate field Nope in type tfx.Page"},
    {"PrivateRecordField", "{{.Page.secret}}",
     "1:1: executing \"main\" at <{{.Page.secret}}>: secret is an unexported field of struct type tfx.Page"},
    {"FieldOfText", "{{.Text.X}}", "1:1: executing \"main\" at <{{.Text.X}}>: can't evaluate field X in type string"},
    {"NilPointer", "{{.Page.Best.Name}}",
     "1:1: executing \"main\" at <{{.Page.Best.Name}}>: nil pointer evaluating *tfx.Row.Name"},
    {"NoSuchTemplate", "{{template \"nope\" .}}", "1:1: executing \"main\" at <{{template \"nope\" .}}>: no such template \"nope\""},
    {"IndexOutOfRange", "{{index .List 5}}", "1:1: executing \"main\" at <{{index .List 5}}>: index out of range: 5"},
    {"IncompatibleComparison", "{{if eq .Text 1}}{{end}}",
     "1:1: executing \"main\" at <{{if eq .Text 1}}>: incompatible types for comparison"},
    {"WrongArgumentCount", "{{not 1 2}}", "1:1: executing \"main\" at <{{not 1 2}}>: wrong number of args for not: want 1 got 2"},
    {"RangeOverText", "{{range .Text}}{{end}}", "1:1: executing \"main\" at <{{range .Text}}>: range can't iterate over x"},
    {"EndlessRecursion", "{{define \"r\"}}{{template \"r\" .}}{{end}}{{template \"r\" .}}",
     "1:15: executing \"r\" at <{{template \"r\" .}}>: exceeded maximum template depth (1000)"},
};

// These cases run under the suite name Templates/Errors, while the plain tests below run under
// Errors, so a filter of Errors.* picks only the latter.
INSTANTIATE_TEST_SUITE_P(Templates, Errors, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

TEST(Errors, FailureInsideIncludeNamesTheInclude) {
  Views views;
  views.Write("parts/_row.html", "{{define \"row\"}}\n\n<td>{{.Nope}}</td>{{end}}");
  // The call passes .Page as the dot, so the error names the type tfx.Page and not the root map.
  auto [out, err] = views.Render("<table>{{template \"row\" .Page}}</table>", Data(), {"parts/_row.html"});
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text(),
            "template: parts/_row.html:3:5: executing \"row\" at <{{.Nope}}>: can't evaluate field Nope in type tfx.Page");
  EXPECT_EQ(out, "<table>\n\n<td>");  // without a layout, what was written before the failure
}

// The view is plain text and does not call the include; listing the file is enough for its parse
// error to fail the render. The bare if stands on the second line, hence :2 with no column.
TEST(Errors, ParseFailureInsideIncludeNamesTheInclude) {
  Views views;
  views.Write("_bad.html", "ok\n{{if}}");
  auto [out, err] = views.Render("view", Data(), {"_bad.html"});
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text(), "template: _bad.html:2: missing value for command");
}

}  // namespace
