// The template language: every construct and built-in function, over maps, records, lists and pointers.
#include <gtest/gtest.h>

#include "views.h"

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

// The data every case renders with.
Value Data() {
  M m;
  // Zero, Empty and None, with NilRow below, are the values that count as false, one for each of
  // number, text, list and pointer. Num is a number given as text: it prints as 5 and compares
  // equal to the number 5. The key Missing is deliberately absent, because several cases rely on
  // reading it as empty. Adding it, or changing a value here, changes the expected output of many
  // cases at once.
  m.Set("Title", "Report")
      .Set("N", 3)
      .Set("Zero", 0)
      .Set("Empty", "")
      .Set("F", 2.5)
      .Set("Yes", true)
      .Set("Num", Value::NumberText("5"))
      .Set("List", Value(List{Value("a"), Value("b"), Value("c")}))
      .Set("None", Value(List{}))
      .Set("Inner", Value(M{{"B", Value(M{{"C", "deep"}})}}));
  // The cases expect a, b, c from this map whatever the order of setting, since range walks a map
  // by sorted key.
  M keys;  // set out of order
  keys.Set("b", 2).Set("a", 1).Set("c", 3);
  m.Set("Keys", Value(keys));
  // A record beside the maps, to show that field paths work the same through both: its fields hold
  // a list of records, a pointer, a map and a free value, and .Page.Extra.k goes from the record
  // into the map.
  tfx::Page page;
  page.ID = "P1";
  page.Title = "Page";
  page.Rows = {{"r1", 1, 0.5, true}, {"r2", 2, 1.5, false}};
  // Non-null, so .Page.Best.Name is read through the pointer and the pointer itself counts as
  // true.
  page.Best = std::make_shared<tfx::Row>(tfx::Row{"best", 9, 9.5, true});
  page.Extra = M{{"k", "v"}};
  page.Any = Value(7);
  m.Set("Page", Value(page));
  // A null pointer that still has a type. Reading a field through such a pointer is an error, so
  // AndShortCircuits and OrShortCircuits pass only if the argument .NilRow.Name is never
  // evaluated.
  m.Set("NilRow", Value(std::shared_ptr<tfx::Row>()));
  return Value(m);
}

// No data column: all cases share Data(), so a new case should be written against the values set
// there.
struct Case {
  const char* name;
  const char* text;
  const char* want;
};

class Language : public ::testing::TestWithParam<Case> {};

// The expected text is what reaches the page, after HTML escaping. For urlquery the function turns
// "a b&c" into a+b%26c, and the page then writes the plus as &#43;.
TEST_P(Language, Renders) {
  Views views;
  const Case& c = GetParam();
  auto [out, err] = views.Render(c.text, Data());
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(out, c.want);
}

// Some results that are easy to misread. A piped value becomes the last argument, so .N | printf
// "%d-%s" 7 gives 7 to %d and 3 to %s, hence 7-%!s(int=3). print puts a space only between two
// operands that are both not text: "a" 1 2 "b" gives a1 2b. := inside a block makes a new
// variable, so the scope case prints 5 and then the outer 1, while = changes the outer one.
// RecursiveTemplate prints B, calls itself on the inner map, prints C and stops there, because the
// value under C is text and cannot be ranged over.
const Case kCases[] = {
    {"Dot", "{{.Title}}|{{with .List}}{{.}}{{end}}", "Report|[a b c]"},
    {"DotOfText", "{{with .Title}}{{.}}{{end}}", "Report"},
    {"FieldPath", "{{.Inner.B.C}}", "deep"},
    {"RecordFields", "{{.Page.Title}} {{.Page.ID}} {{.Page.Extra.k}} {{.Page.Any}}", "Page P1 v 7"},
    {"PointerField", "{{.Page.Best.Name}} {{.Page.Best.Count}}", "best 9"},
    {"MissingKeyIsEmpty", "[{{.Missing}}][{{.Missing.Deeper}}][{{.Inner.X}}]", "[][][]"},
    {"NumbersAndBools", "{{.N}} {{.F}} {{.Yes}} {{.Num}} {{1.50}} {{0x1F}} {{'a'}} {{-3}}", "3 2.5 true 5 1.5 31 97 -3"},
    {"Variables", "{{$t := .Title}}{{$n := .N}}{{$t}}-{{$n}}-{{$.Title}}", "Report-3-Report"},
    {"Assignment", "{{$x := 1}}{{if .Yes}}{{$x = 2}}{{end}}{{$x}}", "2"},
    {"VariableScopeEndsWithBlock", "{{$x := 1}}{{if .Yes}}{{$x := 5}}{{$x}}{{end}}{{$x}}", "51"},
    {"IfElse", "{{if .Zero}}a{{else}}b{{end}}{{if .N}}c{{end}}", "bc"},
    {"ElseIfChain", "{{if .Zero}}1{{else if .Empty}}2{{else if .Yes}}3{{else}}4{{end}}", "3"},
    {"ElseIfFallsThrough", "{{if .Zero}}1{{else if .Empty}}2{{else}}4{{end}}", "4"},
    {"Truth", "{{if .None}}x{{end}}{{if .NilRow}}x{{end}}{{if .Page.Best}}p{{end}}{{if .Page}}r{{end}}", "pr"},
    {"RangeList", "{{range .List}}<{{.}}>{{end}}", "<a><b><c>"},
    {"RangeIndexValue", "{{range $i, $v := .List}}{{$i}}={{$v}};{{end}}", "0=a;1=b;2=c;"},
    {"RangeOneVariable", "{{range $v := .List}}{{$v}}{{end}}", "abc"},
    {"RangeMapSortedKeys", "{{range $k, $v := .Keys}}{{$k}}={{$v}};{{end}}", "a=1;b=2;c=3;"},
    {"RangeMapValues", "{{range .Keys}}{{.}}{{end}}", "123"},
    {"RangeRecords", "{{range .Page.Rows}}{{.Name}}:{{.Count}} {{end}}", "r1:1 r2:2 "},
    {"RangeElse", "{{range .None}}x{{else}}none{{end}}|{{range .Missing}}x{{else}}none{{end}}", "none|none"},
    {"RangeBreakContinue", "{{range .List}}{{if eq . \"b\"}}{{continue}}{{end}}{{if eq . \"c\"}}{{break}}{{end}}{{.}}{{end}}", "a"},
    {"RangeDollarIsRoot", "{{range .List}}{{$.N}}{{end}}", "333"},
    {"RangeInt", "{{range $i := .N}}{{$i}}{{end}}", "012"},
    {"With", "{{with .Inner.B}}{{.C}}{{end}}{{with .Empty}}x{{else}}e{{end}}", "deepe"},
    {"ElseWith", "{{with .Empty}}x{{else with .Title}}{{.}}{{end}}", "Report"},
    {"Pipeline", "{{.Title | printf \"%s!\"}} {{.N | printf \"%d-%s\" 7}}", "Report! 7-%!s(int=3)"},
    {"ParenthesisedPipeline", "{{(index .Page.Rows 1).Name}} {{len (index .List 0)}}", "r2 1"},
    {"Comments", "a{{/* a comment */}}b{{- /* trimmed */ -}} c", "abc"},
    {"TrimMarkers", "a  \n {{- .N -}} \n  b {{.N -}}\n c", "a3b 3c"},
    {"MinusWithoutSpaceIsNumber", "{{-3}}", "-3"},
    {"AndOr", "{{and 1 0}} {{and 1 2}} {{or 0 \"\"}} {{or 0 \"x\"}} {{not .Zero}} {{not 1}}", "0 2  x true false"},
    {"AndShortCircuits", "{{if and .NilRow .NilRow.Name}}x{{else}}safe{{end}}", "safe"},
    {"OrShortCircuits", "{{or .Title .NilRow.Name}}", "Report"},
    {"Comparisons", "{{eq 1 2 1}} {{ne 1 2}} {{lt 1 2}} {{le 2 2}} {{gt 1 2}} {{ge \"b\" \"a\"}} {{eq .Title \"Report\"}}",
     "true true true true false true true"},
    {"ComparisonsMixNumberWidths", "{{eq .Num 5}} {{lt .F 3}} {{eq .N 3.0}} {{gt .Page.Best.Score 9}}", "true true true true"},
    {"EqNil", "{{eq .Missing nil}} {{eq .Title nil}}", "true false"},
    {"Len", "{{len .List}} {{len .Title}} {{len .Keys}} {{len .None}}", "3 6 3 0"},
    {"Index", "{{index .List 1}} {{index .Keys \"c\"}} {{index .Inner \"B\" \"C\"}} [{{index .Keys \"zz\"}}]", "b 3 deep []"},
    {"Slice", "{{slice .List 1}} {{slice .Title 0 3}} {{slice .List 1 2}}", "[b c] Rep [b]"},
    {"Print", "{{print 1 2}} {{print \"a\" \"b\"}} {{print \"a\" 1 2 \"b\"}}", "1 2 ab a1 2b"},
    {"Println", "{{println \"a\" 1}}", "a 1\n"},
    {"Printf", "{{printf \"%d|%05.1f|%q|%v|%%|%x\" 3 2.5 \"x\" .List 255}}", "3|002.5|&#34;x&#34;|[a b c]|%|ff"},
    {"PrintfMissingAndExtra", "{{printf \"%d %d\" 1}} {{printf \"%d\" 1 2}}", "1 %!d(MISSING) 1%!(EXTRA int=2)"},
    {"HtmlFunction", "{{html \"<b>&\"}}", "&lt;b&gt;&amp;"},
    {"JsFunction", "{{js \"it's <x>\"}}", "it\\&#39;s \\u003Cx\\u003E"},
    {"UrlqueryFunction", "{{urlquery \"a b&c\"}}", "a&#43;b%26c"},
    {"BaseUrl", "{{BaseUrl}}static/x.css", "/app/static/x.css"},
    {"UnescapeHTML", "{{UnescapeHTML \"<b>bold</b>\"}} {{\"<b>\"}}", "<b>bold</b> &lt;b&gt;"},
    {"DefineAndTemplate", "{{define \"row\"}}[{{.}}]{{end}}{{template \"row\" .Title}}{{template \"row\"}}", "[Report][]"},
    {"TemplateSeesOnlyItsDot", "{{define \"t\"}}{{$.N}}{{end}}{{template \"t\" .}}{{template \"t\" .Inner}}", "3"},
    {"NestedTemplates", "{{define \"a\"}}a({{template \"b\" .}}){{end}}{{define \"b\"}}b{{.}}{{end}}{{template \"a\" 1}}",
     "a(b1)"},
    {"RecursiveTemplate",
     "{{define \"walk\"}}{{range $k, $v := .}}{{$k}}{{if ne $k \"C\"}}({{template \"walk\" $v}}){{end}}{{end}}{{end}}"
     "{{template \"walk\" .Inner}}",
     "B(C)"},
    {"Block", "{{block \"b\" .Title}}<{{.}}>{{end}}", "<Report>"},
    {"RawString", "{{`a\"b`}}", "a&#34;b"},
    {"StringEscapes", "{{\"tab\\there\\u00e9\"}}", "tab\there\xC3\xA9"},
};

INSTANTIATE_TEST_SUITE_P(Constructs, Language, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
