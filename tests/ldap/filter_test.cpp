/*
 * Feeds filter texts to the compiler and checks the element tree that comes back, mostly through
 * tags, descriptions and raw content. Compile turns a text into a tree and reports an unexpected
 * error, and ExpectAssertion then checks the attribute and value pair that the comparison filters
 * share. Later tests cover input that is accepted though badly closed, the error texts, and the
 * two escaping functions. The last test shows that a compare request reads its value by the same
 * rules as a filter.
 */
#include <gtest/gtest.h>

#include "ldap/filter.h"
#include "ldap/update.h"

namespace ldap {
namespace {

// Reads the raw content octets, so embedded NUL bytes and UTF-8 sequences are compared unchanged.
std::string DataText(const ber::Packet& p) { return std::string(p.Data.begin(), p.Data.end()); }

ber::Packet Compile(const std::string& f) {
  auto [p, err] = CompileFilter(f);
  // A non-fatal check, because a function that returns a value cannot use ASSERT. The packet is
  // returned even after an error, and the caller's shape checks then run on it.
  EXPECT_FALSE(err) << f << ": " << err.Text();
  return p;
}

// An assertion element: choice, attribute, value.
void ExpectAssertion(const ber::Packet& p, ber::Tag choice, const std::string& attr, const std::string& value) {
  EXPECT_EQ(p.ClassType, ber::ClassContext);
  EXPECT_EQ(p.TagType, ber::TypeConstructed);
  EXPECT_EQ(p.Tag, choice);
  EXPECT_EQ(p.Description, FilterMap.at(choice));
  // Guards the two index reads below. ASSERT leaves only this helper, so the calling test carries
  // on after a failure.
  ASSERT_GE(p.Children.size(), 2u);
  EXPECT_EQ(DataText(p.Children[0]), attr);
  EXPECT_EQ(DataText(p.Children[1]), value);
}

TEST(FilterCompile, Assertions) {
  // An escaped star is data: \2a gives equality with "*", not a presence test. An unescaped star
  // is also plain text after >=. In "(cn = a)" the space before the operator is dropped, but the
  // one after it belongs to the value. In "a\b" no two hex digits follow the backslash, so it
  // stays.
  struct Case {
    std::string filter;
    ber::Tag choice;
    std::string attr, value;
  } cases[] = {
      {"(cn=\\2a)", FilterEqualityMatch, "cn", "*"},
      {"(cn>=a*)", FilterGreaterOrEqual, "cn", "a*"},
      {"(cn<=b)", FilterLessOrEqual, "cn", "b"},
      {"(cn~=smith)", FilterApproxMatch, "cn", "smith"},
      {"(cn = a)", FilterEqualityMatch, "cn", " a"},
      {"( cn=a)", FilterEqualityMatch, "cn", "a"},
      {"(cn;lang-en=x)", FilterEqualityMatch, "cn;lang-en", "x"},
      {"(2.5.4.3=x)", FilterEqualityMatch, "2.5.4.3", "x"},
      {"(cn=)", FilterEqualityMatch, "cn", ""},
      {"(cn=\\28x\\29\\5c)", FilterEqualityMatch, "cn", "(x)\\"},
      {"(cn=\\c3\\A9)", FilterEqualityMatch, "cn", "\xC3\xA9"},
      {"(cn=a\\b)", FilterEqualityMatch, "cn", "a\\b"},
      {"(cn=\\(\\)\\*\\\\)", FilterEqualityMatch, "cn", "()*\\"},
  };
  for (const auto& c : cases) {
    // Names the filter in a failure, since each row fails on the same lines of the helper.
    SCOPED_TRACE(c.filter);
    ExpectAssertion(Compile(c.filter), c.choice, c.attr, c.value);
  }
}

// A presence test has no children: the attribute name is the content of the primitive element
// itself.
TEST(FilterCompile, Present) {
  ber::Packet p = Compile("(cn=*)");
  EXPECT_EQ(p.ClassType, ber::ClassContext);
  EXPECT_EQ(p.TagType, ber::TypePrimitive);
  EXPECT_EQ(p.Tag, FilterPresent);
  EXPECT_EQ(DataText(p), "cn");
  EXPECT_EQ(p.Description, "Present");
}

TEST(FilterCompile, Substrings) {
  // Tag 0 is the initial piece, 1 a middle piece and 2 the final one. "a**b" gives only 0 and 2
  // because the empty piece between the stars is dropped, and "*a*b*" gives two middle pieces.
  // Splitting looks at unescaped stars only, so "\2a*x\2a" becomes "*" and "x*".
  struct Piece {
    ber::Tag tag;
    std::string text;
  };
  struct Case {
    std::string filter;
    std::vector<Piece> pieces;
  } cases[] = {
      {"(cn=a*b*c)", {{0, "a"}, {1, "b"}, {2, "c"}}},
      {"(cn=*a)", {{2, "a"}}},
      {"(cn=a*)", {{0, "a"}}},
      {"(cn=a**b)", {{0, "a"}, {2, "b"}}},
      {"(cn=*a*b*)", {{1, "a"}, {1, "b"}}},
      {"(cn=\\2a*x\\2a)", {{0, "*"}, {2, "x*"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter);
    ber::Packet p = Compile(c.filter);
    EXPECT_EQ(p.Tag, FilterSubstrings);
    EXPECT_EQ(p.Description, "Substrings");
    ASSERT_EQ(p.Children.size(), 2u);
    EXPECT_EQ(DataText(p.Children[0]), "cn");
    EXPECT_EQ(p.Children[0].Description, "type");
    const ber::Packet& seq = p.Children[1];
    EXPECT_EQ(seq.Tag, ber::TagSequence);
    ASSERT_EQ(seq.Children.size(), c.pieces.size());
    for (size_t i = 0; i < c.pieces.size(); ++i) {
      EXPECT_EQ(seq.Children[i].ClassType, ber::ClassContext);
      EXPECT_EQ(seq.Children[i].Tag, c.pieces[i].tag);
      EXPECT_EQ(DataText(seq.Children[i]), c.pieces[i].text);
    }
  }
}

// Children come in tag order, not text order: matching rule (1), attribute (2), value (3), dn flag
// (4). The rule is therefore first, although the attribute leads the text.
TEST(FilterCompile, Extensible) {
  ber::Packet p = Compile("(cn:dn:2.5.13.5:=x)");
  EXPECT_EQ(p.Tag, FilterExtensibleMatch);
  ASSERT_EQ(p.Children.size(), 4u);
  EXPECT_EQ(p.Children[0].Tag, 1u);
  EXPECT_EQ(DataText(p.Children[0]), "2.5.13.5");
  EXPECT_EQ(p.Children[1].Tag, 2u);
  EXPECT_EQ(DataText(p.Children[1]), "cn");
  EXPECT_EQ(p.Children[2].Tag, 3u);
  EXPECT_EQ(DataText(p.Children[2]), "x");
  EXPECT_EQ(p.Children[3].Tag, 4u);
  // Compares the octet itself, so another encoding of true, such as 0xFF, would fail here.
  EXPECT_EQ(p.Children[3].Data, ber::Bytes{0x01});

  // Without an attribute, element 2 is left out and not sent empty.
  ber::Packet q = Compile("(:dn:2.4.6.8.10:=y)");
  ASSERT_EQ(q.Children.size(), 3u);
  EXPECT_EQ(q.Children[0].Tag, 1u);
  EXPECT_EQ(q.Children[1].Tag, 3u);
  EXPECT_EQ(q.Children[2].Tag, 4u);

  // Without ":dn" there is no element 4, which leaves rule, attribute and value.
  ber::Packet r = Compile("(sn:caseExactMatch:=Smith)");
  ASSERT_EQ(r.Children.size(), 3u);
  EXPECT_EQ(DataText(r.Children[0]), "caseExactMatch");
  EXPECT_EQ(DataText(r.Children[1]), "sn");
}

TEST(FilterCompile, OperatorsNestInTextOrder) {
  ber::Packet p = Compile("(&(objectClass=user)(|(cn=jo*)(!(sn=x))))");
  EXPECT_EQ(p.Tag, FilterAnd);
  ASSERT_EQ(p.Children.size(), 2u);
  ExpectAssertion(p.Children[0], FilterEqualityMatch, "objectClass", "user");
  const ber::Packet& orEl = p.Children[1];
  EXPECT_EQ(orEl.Tag, FilterOr);
  ASSERT_EQ(orEl.Children.size(), 2u);
  EXPECT_EQ(orEl.Children[0].Tag, FilterSubstrings);
  EXPECT_EQ(orEl.Children[1].Tag, FilterNot);
  ASSERT_EQ(orEl.Children[1].Children.size(), 1u);

  // The exact encoding of a small filter.
  ber::Bytes want = {0xA0, 0x12, 0xA3, 0x07, 0x04, 0x02, 'c', 'n', 0x04, 0x01, 'a',
                     0xA3, 0x07, 0x04, 0x02, 's', 'n', 0x04, 0x01, 'b'};
  // 0xA0 is the "and" element, and its length 0x12 (18) covers two items of 9 bytes: a 2-byte
  // header and 7 bytes of content each.
  EXPECT_EQ(Compile("(&(cn=a)(sn=b))").Bytes(), want);
}

TEST(FilterCompile, LenientShapes) {
  ber::Packet open = Compile("(&(a=1)(b=2)");
  EXPECT_EQ(open.Tag, FilterAnd);
  EXPECT_EQ(open.Children.size(), 2u);

  // The second item is appended to the first one's element, giving attribute, value and the extra
  // assertion: three children.
  ber::Packet twoItems = Compile("(a=1)(b=2)");
  EXPECT_EQ(twoItems.Tag, FilterEqualityMatch);
  EXPECT_EQ(twoItems.Children.size(), 3u);

  // The compiler does not limit "not" to one operand; both are kept.
  ber::Packet notTwo = Compile("(!(a=1)(b=2))");
  EXPECT_EQ(notTwo.Children.size(), 2u);

  // Operators left open at the end are closed into their parents, nothing is lost.
  ber::Packet nested = Compile("(&(a=1)(|(b=2)(c=3)");
  ASSERT_EQ(nested.Children.size(), 2u);
  EXPECT_EQ(nested.Children[1].Tag, FilterOr);
  EXPECT_EQ(nested.Children[1].Children.size(), 2u);
}

TEST(FilterCompile, Errors) {
  struct Case {
    std::string filter;
    std::string text;
  } cases[] = {
      {"", "Filter of zero length"},
      {"cn=x", "Filter does not start with '('"},
      {"(&(a=1)))", "Finished compiling filter with extra at end :)"},
      {"(a=1))", "Finished compiling filter with extra at end :)"},
      {"(cn=a(b)", "(cn=a(b) : Error compiling filter, invalid filter : (cn=a(b)"},
      {"(&(cn=a)x)", "(&(cn=a)x) : Error compiling filter, invalid filter : x)"},
      {"(cn.=a)", "(cn.=a) : Error compiling filter, invalid filter : (cn.=a)"},
      {"(cn:foo:bar:=x)", "Invalid Extensible attr : cn:foo:bar"},
  };
  for (const auto& c : cases) {
    auto [p, err] = CompileFilter(c.filter);
    ASSERT_TRUE(err) << c.filter;
    EXPECT_EQ(err.Code(), ClientFilterSyntax) << c.filter;
    // The text ends with the part of the filter where compiling stopped: for "(&(cn=a)x)" that is
    // "x)", after the first item was read.
    EXPECT_EQ(err.Message(), c.text) << c.filter;
  }
  // Calls the assertion builder directly with an unknown operator. This reports an encoding
  // failure, not a syntax error.
  auto [p, err] = AttributeValueAssertion("cn", "=~", "x");
  EXPECT_EQ(err.Code(), ClientEncodeFailure);
  EXPECT_EQ(err.Message(), "Invalid Assertion Op.");
}

TEST(FilterEscape, EscapedTextMatchesLiterally) {
  // The explicit length of 9 keeps the NUL byte inside the string; a plain literal would end
  // before it.
  EXPECT_EQ(EscapeFilter(std::string("a*b(c)\\\0d", 9)), "a\\2ab\\28c\\29\\5c\\00d");
  // Unescaped, "*" would compile to a presence test and "jo*" to a substring match. Escaped, each
  // value comes back unchanged as an equality value.
  for (std::string raw : {"*", "jo*", "a)(|(uid=*", "back\\slash", "\xC3\xA9t\xC3\xA9"}) {
    ber::Packet p = Compile("(cn=" + EscapeFilter(raw) + ")");
    ExpectAssertion(p, FilterEqualityMatch, "cn", raw);
  }
}

TEST(FilterEscape, DistinguishedNameValues) {
  // Position matters: a space is escaped only at either end and "#" only at the start, while the
  // comma, plus and similar characters are escaped inside the text. NUL becomes the hex form \00.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"Bob", "Bob"},
      {"Bob, Jr.", "Bob\\, Jr."},
      {"a+b=c;d<e>f\"g\\h", "a\\+b\\=c\\;d\\<e\\>f\\\"g\\\\h"},
      {" lead", "\\ lead"},
      {"trail ", "trail\\ "},
      {"#hash", "\\#hash"},
      {"in#side", "in#side"},
      {std::string("nul\0", 4), "nul\\00"},
  };
  for (const auto& c : cases) EXPECT_EQ(EscapeDN(c.in), c.out) << c.in;
}

// The value passes through the filter rules, so "\2a" compares with a literal star while a bare
// "*" turns the assertion into a presence element.
TEST(CompareAssertion, UsesTheFilterValueForm) {
  auto [star, err] = encodeCompareRequest({"cn=a", "cn", "\\2a", {}});
  ASSERT_FALSE(err);
  ASSERT_EQ(star.Children.size(), 2u);
  ExpectAssertion(star.Children[1], FilterEqualityMatch, "cn", "*");
  auto [present, err2] = encodeCompareRequest({"cn=a", "cn", "*", {}});
  ASSERT_FALSE(err2);
  EXPECT_EQ(present.Children[1].Tag, FilterPresent);
}

}  // namespace
}  // namespace ldap
