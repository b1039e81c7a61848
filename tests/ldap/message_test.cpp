// Result codes, errors, the description pass, controls, entries, request encodings and the
// channel type, without a server.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ber/read.h"
#include "ldap/channel.h"
#include "ldap/fake_server.h"
#include "ldap/ldap.h"

namespace ldap {
namespace {

using ldaptest::ControlElement;
using ldaptest::ControlsElement;
using ldaptest::ResultOp;

// A universal octet string, the form LDAP uses for names, values and messages.
ber::Packet Str(const std::string& s) {
  return ber::NewString(ber::ClassUniversal, ber::TypePrimitive, ber::TagOctetString, s, "");
}

// Encodes the operation under message id 1 and decodes it again, so tests work on a tree built
// from bytes, as a reader gets it. Changes to the operation must be made before this call.
ber::Packet Envelope(ber::Packet op, const ber::Packet* controls = nullptr) {
  auto p = ber::DecodePacket(ldaptest::Message(1, std::move(op), controls));
  return *p;
}

TEST(ResultCodes, Names) {
  struct Case {
    // Codes 9, 35 and 211 have no name and fall back to "ResultCode(n)". The other name functions
    // below use the same fallback with their own prefix.
    int code;
    std::string name;
  } cases[] = {{0, "ResultSuccess"},          {8, "ResultStrongAuthRequired"},
               {49, "ResultInvalidCredentials"}, {80, "ResultOther"},
               {9, "ResultCode(9)"},          {35, "ResultCode(35)"},
               {211, "ResultCode(211)"}};
  for (const auto& c : cases) EXPECT_EQ(ResultCodeString(static_cast<ResultCode>(c.code)), c.name);
  EXPECT_EQ(ApplicationCodeString(19), "ApplicationSearchResultReference");
  EXPECT_EQ(ApplicationCodeString(25), "ApplicationCode(25)");
  EXPECT_EQ(ScopeString(ScopeWholeSubtree), "ScopeWholeSubtree");
  EXPECT_EQ(ScopeString(7), "Scope(7)");
  EXPECT_EQ(DerefString(DerefAlways), "DerefAlways");
  EXPECT_EQ(DerefString(9), "Deref(9)");
  EXPECT_EQ(SearchResultTypeString(19), "SearchResultReference");
  EXPECT_EQ(SearchResultTypeString(3), "SearchResultType(3)");
  EXPECT_EQ(ModificationCodeString(ModIncrement), "ModIncrement");
  EXPECT_EQ(ModificationCodeString(4), "ModificationCode(4)");
}

TEST(ResultCodes, ErrorTexts) {
  EXPECT_EQ(Error::New(9, "x").Text(), "LDAP Result Code 9 \"ResultCode(9)\": x");
  // Quotes inside the message are copied as they are, not escaped.
  EXPECT_EQ(Error::New(49, "bad \"pw\"").Text(), "LDAP Result Code 49 \"ResultInvalidCredentials\": bad \"pw\"");
  Error e = Error::New(5, "t");
  EXPECT_TRUE(e.IsResult());
  EXPECT_EQ(e.Code(), 5);
  EXPECT_EQ(e.Message(), "t");
  EXPECT_EQ(e.ToError().Text(), e.Text());
  EXPECT_EQ(Error::ValueMismatch("int64").Text(), "Unexpected value type: int64");
  // An error without a result code reports 0, the same number as success, so the code alone does
  // not tell whether an error is set.
  EXPECT_EQ(Error::Plain("dial").Code(), 0);
  // A default Error means no failure, and ToError keeps that state.
  EXPECT_TRUE(Error().ok());
  EXPECT_FALSE(Error().ToError());
}

// The function returns a code and a text. Broken shapes come back as client codes in the same
// pair, so a caller has one path for server results and malformed packets.
TEST(GetResultCode, Shapes) {
  auto [c1, t1] = getResultCode(Envelope(ResultOp(1, 49, "", "nope")));
  EXPECT_EQ(c1, 49);
  EXPECT_EQ(t1, "nope");

  // Builds a search-done operation (5) with result code 10, referral, and adds the context element
  // 3 that holds the URLs after code, matched name and diagnostic.
  auto referral = [](std::vector<std::string> urls) {
    ber::Packet op = ResultOp(5, 10, "", "");
    ber::Packet ref = ber::Encode(ber::ClassContext, ber::TypeConstructed, 3, std::monostate{}, "");
    for (const auto& u : urls) ref.AppendChild(Str(u));
    op.AppendChild(std::move(ref));
    return Envelope(std::move(op));
  };
  // A single URL takes the place of the empty diagnostic text.
  auto [c2, t2] = getResultCode(referral({"ldap://a/"}));
  EXPECT_EQ(c2, 10);
  EXPECT_EQ(t2, "ldap://a/");
  // With two URLs the whole packet counts as malformed, and code 10 is not reported.
  auto [c3, t3] = getResultCode(referral({"ldap://a/", "ldap://b/"}));
  EXPECT_EQ(c3, ClientTransportFailure);
  EXPECT_EQ(t3, "Invalid packet format");

  // The operation must be constructed and of application class. The next two packets each break
  // one of these conditions.
  ber::Packet primitive = ber::NewString(ber::ClassApplication, ber::TypePrimitive, 1, "x", "");
  EXPECT_EQ(getResultCode(Envelope(primitive)).first, ClientTransportFailure);
  ber::Packet context = ResultOp(1, 0, "", "");
  context.ClassType = ber::ClassContext;
  EXPECT_EQ(getResultCode(Envelope(context)).first, ClientTransportFailure);

  // The third child has context class, so its text is not taken as the diagnostic. The code 53 is
  // still returned, with an empty text.
  ber::Packet ctxDiag = ber::Encode(ber::ClassApplication, ber::TypeConstructed, 1, std::monostate{}, "");
  ctxDiag.AppendChild(ber::NewInteger(ber::ClassUniversal, ber::TypePrimitive, ber::TagEnumerated, 53, ""));
  ctxDiag.AppendChild(Str(""));
  ctxDiag.AppendChild(ber::NewString(ber::ClassContext, ber::TypePrimitive, 0, "hidden", ""));
  auto [c4, t4] = getResultCode(Envelope(ctxDiag));
  EXPECT_EQ(c4, 53);
  EXPECT_EQ(t4, "");

  // The layout is right but the code is a string. This gives a different client code from a
  // malformed packet.
  ber::Packet textCode = ber::Encode(ber::ClassApplication, ber::TypeConstructed, 1, std::monostate{}, "");
  textCode.AppendChild(Str("zero"));
  textCode.AppendChild(Str(""));
  textCode.AppendChild(Str("m"));
  // Keeps anything the call writes to stderr out of the test output; the captured text is not
  // checked.
  testing::internal::CaptureStderr();
  EXPECT_EQ(getResultCode(Envelope(textCode)).first, ClientUnexpectedValue);
  testing::internal::GetCapturedStderr();

  // Only the message id is present, so there is no second child to read as the operation.
  ber::Packet one = ber::Encode(ber::ClassUniversal, ber::TypeConstructed, ber::TagSequence, std::monostate{}, "");
  one.AppendChild(ber::NewInteger(ber::ClassUniversal, ber::TypePrimitive, ber::TagInteger, 1, ""));
  EXPECT_EQ(getResultCode(one).second, "Invalid packet format");
}

TEST(Descriptions, EntryWithoutValuesStopsWith204) {
  ber::Packet op = ber::Encode(ber::ClassApplication, ber::TypeConstructed, 4, std::monostate{}, "");
  op.AppendChild(Str("cn=a"));
  ber::Packet attrs = ber::Encode(ber::ClassUniversal, ber::TypeConstructed, ber::TagSequence, std::monostate{}, "");
  // The attribute has a name but no value set, which is where the pass has to stop.
  ber::Packet attr = ber::Encode(ber::ClassUniversal, ber::TypeConstructed, ber::TagSequence, std::monostate{}, "");
  attr.AppendChild(Str("cn"));
  attrs.AppendChild(std::move(attr));
  op.AppendChild(std::move(attrs));
  ber::Packet m = Envelope(std::move(op));
  Error err = addLDAPDescriptions(m);
  EXPECT_EQ(err.Code(), ClientDescribeFailure);
  EXPECT_EQ(err.Message(), "Cannot process packet to add descriptions");
  // Labels are set on the way down, so everything reached before the stop keeps its description:
  // envelope, id, entry, list, attribute and its name.
  const ber::Packet& e = m.Children[1];
  EXPECT_EQ(m.Description, "LDAP Response");
  EXPECT_EQ(m.Children[0].Description, "Message ID");
  EXPECT_EQ(e.Description, "ApplicationSearchResultEntry");
  EXPECT_EQ(e.Children[0].Description, "Object Name");
  EXPECT_EQ(e.Children[1].Description, "Attributes");
  EXPECT_EQ(e.Children[1].Children[0].Description, "Attribute");
  EXPECT_EQ(e.Children[1].Children[0].Children[0].Description, "Attribute Name");
}

// The content of a paging control: a sequence of integer size and cookie. Other tests also use it
// as the value of unknown controls and as the base of a broken one.
ber::Packet PagingValue(int64_t size, const std::string& cookie) {
  ber::Packet v = ber::Encode(ber::ClassUniversal, ber::TypeConstructed, ber::TagSequence, std::monostate{}, "");
  v.AppendChild(ber::NewInteger(ber::ClassUniversal, ber::TypePrimitive, ber::TagInteger, size, ""));
  v.AppendChild(Str(cookie));
  return v;
}

TEST(Descriptions, PagingControlIsRewrittenOnce) {
  ber::Packet value = PagingValue(0, "abc");
  ber::Packet ctls = ControlsElement({ControlElement(ControlTypePaging, &value)});
  ber::Packet m = Envelope(ResultOp(5, 0, "", ""), &ctls);
  ASSERT_FALSE(addLDAPDescriptions(m));
  // The path is controls, first control, second child. The value is second because no criticality
  // was sent.
  ber::Packet& v = m.Children[2].Children[0].Children[1];
  EXPECT_EQ(v.Description, "Control Value (Paging)");
  // The pass replaces the raw octet string with the decoded sequence as its only child, so the
  // plain value is gone afterwards.
  EXPECT_FALSE(v.HasValue());
  ASSERT_EQ(v.Children.size(), 1u);
  EXPECT_EQ(v.Children[0].Description, "Real Search Control Value");
  EXPECT_EQ(v.Children[0].Children[0].Description, "Paging Size");
  EXPECT_EQ(v.Children[0].Children[1].Description, "Cookie");
  EXPECT_EQ(m.Children[1].Children[0].Description, "Result Code (ResultSuccess)");
  EXPECT_EQ(m.Children[2].Children[0].Children[0].Description, "Control Type (Paging)");
  // Taken after the first pass, because the comparison is between two passes. A second pass that
  // decoded again would add another child and change the bytes.
  ber::Bytes once = m.Bytes();
  ASSERT_FALSE(addLDAPDescriptions(m));
  EXPECT_EQ(m.Bytes(), once);
  EXPECT_EQ(v.Children.size(), 1u);
  // The decoder reads the rewritten form.
  auto [ctl, err] = NewControlPagingFromPacket(m.Children[2].Children[0]);
  ASSERT_FALSE(err) << err.Text();
  auto paging = std::dynamic_pointer_cast<ControlPaging>(ctl);
  EXPECT_EQ(std::string(paging->Cookie.begin(), paging->Cookie.end()), "abc");
}

TEST(Descriptions, RequestsAndUnknownControlTypes) {
  // A delete request is application element 10 with the DN as its content. From the operation the
  // pass picks "LDAP Request" here, where the result messages above get "LDAP Response".
  auto [env, err] = requestBuildPacket(7, ber::NewString(ber::ClassApplication, ber::TypePrimitive, 10, "cn=a", ""),
                                       {std::make_shared<ControlPaging>(5)});
  ASSERT_FALSE(err);
  ASSERT_FALSE(addLDAPDescriptions(*env));
  EXPECT_EQ(env->Description, "LDAP Request");
  EXPECT_EQ(env->Children[1].Description, "ApplicationDelRequest");
  ber::Packet value = PagingValue(1, "");
  // With three children the middle one is criticality; with two, the second is the value. An
  // unknown type is no error and only leaves the name in the label empty.
  ber::Packet ctls = ControlsElement({ControlElement("9.9.9", &value, 1), ControlElement("9.9.8", &value)});
  ber::Packet m = Envelope(ResultOp(5, 0, "", ""), &ctls);
  ASSERT_FALSE(addLDAPDescriptions(m));
  const ber::Packet& first = m.Children[2].Children[0];
  EXPECT_EQ(first.Children[0].Description, "Control Type ()");
  EXPECT_EQ(first.Children[1].Description, "Criticality");
  EXPECT_EQ(m.Children[2].Children[1].Children[1].Description, "Control Value");
  // A control of only a type stops the pass.
  ber::Packet shortCtl = ControlsElement({ControlElement("9.9.9", nullptr)});
  ber::Packet m2 = Envelope(ResultOp(5, 0, "", ""), &shortCtl);
  EXPECT_EQ(addLDAPDescriptions(m2).Code(), ClientDescribeFailure);
  // The control gets its own label before its children are looked at, so that label is there
  // although the pass failed.
  EXPECT_EQ(m2.Children[2].Children[0].Description, "Control");
}

TEST(Controls, PagingEncodesWithoutCriticality) {
  ControlPaging p(100);
  auto [el, err] = p.Encode();
  ASSERT_FALSE(err);
  // Decoded from bytes so that the value is seen as the octet string sent on the wire.
  auto back = ber::DecodePacket(el.Bytes());
  ASSERT_NE(back, nullptr);
  // Criticality is false by default and is left out, which leaves type and value.
  ASSERT_EQ(back->Children.size(), 2u);
  EXPECT_EQ(*back->Children[0].TextValue(), "1.2.840.113556.1.4.319");
  EXPECT_EQ(back->Children[1].Tag, ber::TagOctetString);
  // A sequence of 5 bytes: integer 0x64 (100) and an empty octet string for the cookie of the
  // first page.
  ber::Bytes want = {0x30, 0x05, 0x02, 0x01, 0x64, 0x04, 0x00};
  EXPECT_EQ(back->Children[1].Data, want);
  EXPECT_EQ(el.Children[0].Description, "Control Type (Paging)");
  EXPECT_EQ(p.String(),
            "Control Type: Paging (\"1.2.840.113556.1.4.319\")  Criticality: false  PagingSize: 100  Cookie: \"\"");
}

TEST(Controls, DecodeResponses) {
  // An empty cookie in a response marks the last page. It must decode without an error.
  ber::Packet empty = PagingValue(0, "");
  ber::Packet pc = ControlElement(ControlTypePaging, &empty);
  auto [pctl, perr] = NewControlPagingFromPacket(pc);
  ASSERT_FALSE(perr);
  EXPECT_TRUE(std::dynamic_pointer_cast<ControlPaging>(pctl)->Cookie.empty());

  // A sort response value holds the result code, then the attribute name as optional context
  // element 0.
  ber::Packet sortValue = ber::Encode(ber::ClassUniversal, ber::TypeConstructed, ber::TagSequence, std::monostate{}, "");
  sortValue.AppendChild(ber::NewInteger(ber::ClassUniversal, ber::TypePrimitive, ber::TagEnumerated, 0, ""));
  sortValue.AppendChild(ber::NewString(ber::ClassContext, ber::TypePrimitive, 0, "cn", ""));
  ber::Packet sc = ControlElement(ControlTypeServerSideSortResponse, &sortValue);
  // Three elements whose second is not a boolean: not critical.
  ber::Packet three = ber::Encode(ber::ClassUniversal, ber::TypeConstructed, ber::TagSequence, std::monostate{}, "");
  // Reuses the type and value of the control above and puts a string where the boolean belongs.
  three.AppendChild(sc.Children[0]);
  three.AppendChild(Str("yes"));
  three.AppendChild(sc.Children[1]);
  auto [sctl, serr] = NewControlServerSideSortResponse(three);
  ASSERT_FALSE(serr) << serr.Text();
  auto sort = std::dynamic_pointer_cast<ControlServerSideSortResponse>(sctl);
  EXPECT_FALSE(sort->Criticality);
  EXPECT_EQ(sort->AttributeName, "cn");
  EXPECT_EQ(sort->String(),
            "Control Type: ServerSideSortResponse (\"1.2.840.113556.1.4.474\")  Criticality: false, "
            "AttributeName: cn, ErrorValue: 0");

  // Order decides the meaning here: target position, content count, result code, then the context
  // id. Swapping the two integers would still decode but give wrong numbers.
  ber::Packet vlvValue = ber::Encode(ber::ClassUniversal, ber::TypeConstructed, ber::TagSequence, std::monostate{}, "");
  vlvValue.AppendChild(ber::NewInteger(ber::ClassUniversal, ber::TypePrimitive, ber::TagInteger, 5, ""));
  vlvValue.AppendChild(ber::NewInteger(ber::ClassUniversal, ber::TypePrimitive, ber::TagInteger, 40, ""));
  vlvValue.AppendChild(ber::NewInteger(ber::ClassUniversal, ber::TypePrimitive, ber::TagEnumerated, 53, ""));
  vlvValue.AppendChild(Str("ctx"));
  ber::Packet vc = ControlElement(ControlTypeVlvResponse, &vlvValue, 1);
  auto [vctl, verr] = NewControlVlvResponse(vc);
  ASSERT_FALSE(verr) << verr.Text();
  auto vlv = std::dynamic_pointer_cast<ControlVlvResponse>(vctl);
  EXPECT_TRUE(vlv->Criticality);
  EXPECT_EQ(vlv->TargetPosition, 5u);
  EXPECT_EQ(vlv->ContentCount, 40u);
  EXPECT_EQ(vlv->Err.Code(), 53);
  EXPECT_EQ(vlv->ContextID, "ctx");
  // Decoding also writes descriptions into the element passed in, so the caller's packet changes.
  EXPECT_EQ(vc.Children[0].Description, "Control Type (VlvResponse)");
  // This control comes only from servers, so encoding it returns an error and no usable element.
  EXPECT_EQ(vlv->Encode().second.Message(), "Encode of Control unsupported.");

  // Broken shapes answer an error instead of reading past the end.
  ber::Packet typeOnly = ControlElement(ControlTypePaging, nullptr);
  EXPECT_TRUE(NewControlPagingFromPacket(typeOnly).second);
  // One integer is fewer than the position, count and result that the decoder needs.
  ber::Packet oneInt = ber::Encode(ber::ClassUniversal, ber::TypeConstructed, ber::TagSequence, std::monostate{}, "");
  oneInt.AppendChild(ber::NewInteger(ber::ClassUniversal, ber::TypePrimitive, ber::TagInteger, 5, ""));
  ber::Packet shortVlv = ControlElement(ControlTypeVlvResponse, &oneInt);
  EXPECT_TRUE(NewControlVlvResponse(shortVlv).second);
  ber::Packet badSize = PagingValue(0, "");
  badSize.Children[0] = Str("x");
  // Appends the children again to a fresh sequence, so that its encoding is made from the swapped
  // child.
  ber::Packet rebuilt = ber::Encode(ber::ClassUniversal, ber::TypeConstructed, ber::TagSequence, std::monostate{}, "");
  for (auto& c : badSize.Children) rebuilt.AppendChild(c);
  ber::Packet badPaging = ControlElement(ControlTypePaging, &rebuilt);
  // The size must be an integer. The text names the value found and ends with a line break.
  EXPECT_EQ(NewControlPagingFromPacket(badPaging).second.Text(), "type assertion uint64 for x failed!\n");
}

TEST(Controls, FindAndTypeNames) {
  ControlList list = {std::make_shared<ControlServerSideSortResponse>(), std::make_shared<ControlPaging>(1)};
  // The search goes by type and returns the index with the same shared pointer as in the list; no
  // match gives -1 and null.
  auto [i, c] = FindControl(list, ControlTypePaging);
  EXPECT_EQ(i, 1);
  EXPECT_EQ(c, list[1]);
  auto [j, none] = FindControl({}, ControlTypePaging);
  EXPECT_EQ(j, -1);
  EXPECT_EQ(none, nullptr);
  // An unknown type gives an empty name, not an error, which explains the "Control Type ()" label
  // above.
  EXPECT_EQ(ControlTypeString("1.2.3"), "");
  EXPECT_EQ(ControlTypeString(ControlTypeManageDsaITRequest), "ManageDsaITRequest");
  EXPECT_NE(FindControlDecoder(ControlTypeVlvResponse), nullptr);
  // A type can have a name constant and still no decoder, so callers have to check for null.
  EXPECT_EQ(FindControlDecoder(ControlTypeVlvRequest), nullptr);
}

TEST(Entries, LookupAndAdd) {
  Entry e;
  e.DN = "cn=a";
  // Names match without regard to case and the first spelling is kept, so "MAIL" adds to "mail".
  // An empty value is skipped, and an empty list creates no attribute.
  e.AddAttributeValue("mail", "x");
  e.AddAttributeValue("MAIL", "y");
  e.AddAttributeValue("mail", "");
  e.AddAttributeValues("cn", {});
  EXPECT_EQ(e.Attributes.size(), 1u);
  EXPECT_EQ(e.Attributes[0]->Name, "mail");
  EXPECT_EQ(e.String(), "dn: cn=a\nmail: x\nmail: y\n");
  EXPECT_EQ(e.GetAttributeValues("Mail"), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(e.GetAttributeIndex("cn"), -1);
  // Folding covers letters beyond ASCII: the bytes C3 89 and C3 A9 are the two cases of the same
  // letter.
  e.AddAttributeValue("\xC3\x89TAT", "1");  // ÉTAT
  EXPECT_EQ(e.GetAttributeValue("\xC3\xA9tat"), "1");
  EXPECT_TRUE(EqualFold("CN", "cn"));
  EXPECT_FALSE(EqualFold("cn", "cnn"));
}

TEST(UpdateEncodings, Shapes) {
  AddRequest add("cn=a");
  // The request merges names as an entry does: "Mail" joins "mail", and "cn" without values is
  // dropped.
  add.AddAttribute({"mail", {"x"}});
  add.AddAttribute({"Mail", {"y"}});
  add.AddAttribute({"cn", {}});
  ASSERT_EQ(add.Entry->Attributes.size(), 1u);
  EXPECT_EQ(add.String(), "dn: cn=a\nmail: x\nmail: y\n\n");
  EXPECT_FALSE(add.Bytes().empty());

  Mod m{ModReplace, {"mail", {"x"}}};
  EXPECT_EQ(m.DumpMod(), "ModReplace: mail\nmail: x\n-\n");
  // A delete without values removes the whole attribute. The encoding must still carry the value
  // set, left empty.
  ModifyRequest mod{"cn=a", {{ModDelete, {"description", {}}}}, {}};
  EXPECT_EQ(mod.String(), "dn: cn=a\nchangetype: modify\nModDelete: description\n-\n");
  ber::Packet mop = encodeModifyRequest(mod);
  // The path is change list, first change, its attribute, then the value set after the name.
  const ber::Packet& set = mop.Children[1].Children[0].Children[1].Children[1];
  EXPECT_EQ(set.Tag, ber::TagSet);
  EXPECT_TRUE(set.Children.empty());
  EXPECT_EQ(mop.Description, "ApplicationModifyRequest");

  // An empty new parent is left out, so a plain rename has three elements; a move adds a fourth of
  // context class.
  EXPECT_EQ(encodeModDnRequest({"cn=a", "cn=b", true, "", {}}).Children.size(), 3u);
  ber::Packet moved = encodeModDnRequest({"cn=a", "cn=b", false, "ou=x", {}});
  ASSERT_EQ(moved.Children.size(), 4u);
  EXPECT_EQ(moved.Children[3].ClassType, ber::ClassContext);

  ber::Packet del = encodeDeleteRequest({"cn=a", {}});
  EXPECT_EQ(del.TagType, ber::TypePrimitive);
  // 0x4A is application class (0x40) plus operation 10. The four bytes of the DN follow directly,
  // without an inner string.
  EXPECT_EQ(del.Bytes(), (ber::Bytes{0x4A, 0x04, 'c', 'n', '=', 'a'}));

  PasswordModifyRequest pw;
  pw.NewPasswd = "n";
  ber::Packet pop = pw.Encode();
  ASSERT_EQ(pop.Children.size(), 2u);
  // The request value is an octet string that holds an encoded sequence, so it needs a second
  // decode. User and old password are empty and left out; the new password keeps its tag 2
  // although it is the only child.
  auto value = ber::DecodePacket(pop.Children[1].Data);
  ASSERT_NE(value, nullptr);
  ASSERT_EQ(value->Children.size(), 1u);
  EXPECT_EQ(value->Children[0].Tag, 2u);

  ber::Packet bind = encodeSimpleBindRequest("cn=u", "p");
  // Length 0x0C (12) is 3 bytes for version 3, 6 for the DN and 3 for the password, which is
  // context element 0 (0x80).
  EXPECT_EQ(bind.Bytes(), (ber::Bytes{0x60, 0x0C, 0x02, 0x01, 0x03, 0x04, 0x04, 'c', 'n', '=', 'u', 0x80, 0x01, 'p'}));
}

TEST(Channel, RendezvousWaitsForTheTaker) {
  // Without a size the channel has no buffer, so Send returns only once a receiver has taken the
  // value.
  Channel<int> ch;
  std::atomic<bool> sent{false};
  std::thread t([&] {
    EXPECT_TRUE(ch.Send(1));
    sent = true;
  });
  // Gives the sender time to return too early. A slow thread start cannot fail the check, since
  // the flag is then still false.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(sent);
  EXPECT_EQ(ch.Receive(), 1);
  // The join comes before the second check; right after Receive the sender may not have set the
  // flag yet.
  t.join();
  EXPECT_TRUE(sent);
  int v = 0;
  EXPECT_EQ(ch.ReceiveFor(std::chrono::milliseconds(10), &v), ReceiveStatus::TimedOut);
}

TEST(Channel, BoundedCloseAndRelease) {
  Channel<int> ch(2);
  EXPECT_TRUE(ch.Send(1));
  EXPECT_TRUE(ch.Send(2));
  // Both places are taken, so this send waits until Close wakes it with false. Its value is not
  // queued, as the receives below show.
  std::thread blocked([&] { EXPECT_FALSE(ch.Send(3)); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ch.Close();
  blocked.join();
  EXPECT_EQ(ch.Receive(), 1);  // queued values survive the close
  EXPECT_EQ(ch.Receive(), 2);
  // A closed channel reports its end only after the queue is empty.
  EXPECT_EQ(ch.Receive(), std::nullopt);
  EXPECT_FALSE(ch.Send(4));

  Channel<int> full(1);
  EXPECT_TRUE(full.Send(1));
  std::thread waiting([&] { EXPECT_FALSE(full.Send(2)); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Release ends the waiting send as well, but does not mark the channel closed.
  full.Release();
  waiting.join();
  EXPECT_FALSE(full.Closed());
}

TEST(Channel, SendOrReceiveTakesWhicheverComesFirst) {
  // Both channels share one lock, so a single wait can watch the send side of one and the receive
  // side of the other.
  auto lock = std::make_shared<ChannelLock>();
  Channel<int64_t> ids(0, lock);
  Channel<int> work(0, lock);
  std::thread taker([&] { EXPECT_EQ(ids.Receive(), 7); });
  int got = 0;
  // 0 means the value was sent, 1 that one was received into got, and -1 that the receive channel
  // is closed.
  EXPECT_EQ(SendOrReceive(ids, int64_t{7}, work, &got), 0);
  taker.join();
  std::thread giver([&] { EXPECT_TRUE(work.Send(5)); });
  // Nobody takes the 8, so only the receive can complete.
  EXPECT_EQ(SendOrReceive(ids, int64_t{8}, work, &got), 1);
  EXPECT_EQ(got, 5);
  giver.join();
  work.Close();
  EXPECT_EQ(SendOrReceive(ids, int64_t{8}, work, &got), -1);
}

}  // namespace
}  // namespace ldap
