/*
 * Puts readable labels on the elements of a parsed LDAP message and extracts the result code and
 * text from a response. addLDAPDescriptions takes a whole message, labels the id and operation,
 * then branches on the operation's tag to the request or response labels and, for the kinds it
 * knows, to the controls. Labels are written in place, and elements reached before a failure keep
 * theirs. Apart from labels, only paging control values change: their raw content is replaced by
 * the parsed element.
 */
#include "ldap/describe.h"

#include "ber/read.h"
#include "ldap/control.h"
#include "ldap/internal.h"

namespace ldap {

namespace {

std::string TextOf(const ber::Packet& p) {
  std::string out;
  if (!internal::ValueAsText(p.Value, &out)) out.clear();
  return out;
}

// The result code of a result element, 212 when it holds no integer.
ResultCode CodeOf(const ber::Packet& p, bool logType) {
  if (const int64_t* v = p.Int64Value()) return static_cast<ResultCode>(*v);
  // Only the type line depends on logType; the line after it is logged in both cases.
  if (logType) internal::LogLine("Unexpected result code type: " + internal::TypeName(p.Value));
  internal::LogLine("type assertion failed for the result code");
  return ClientUnexpectedValue;
}

Error DescribeError() { return Error::New(ClientDescribeFailure, "Cannot process packet to add descriptions"); }

bool IsRequestTag(ber::Tag t) {
  switch (t) {
    case 0: case 2: case 3: case 6: case 8: case 10: case 12: case 14: case 16: case 23:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Reads the operation at index 1 without changing the message. A plain result has three children:
// code, matched DN and message text, so the text comes from index 2. Other shapes, such as a
// search entry with its two children, give ClientTransportFailure.
std::pair<ResultCode, std::string> getResultCode(const ber::Packet& message) {
  if (message.Children.size() < 2) return {ClientTransportFailure, "Invalid packet format"};
  const ber::Packet& op = message.Children[1];
  if (op.ClassType != ber::ClassApplication || op.TagType != ber::TypeConstructed) {
    return {ClientTransportFailure, "Invalid packet format"};
  }
  if (op.Children.size() == 3) {
    return {CodeOf(op.Children[0], false), TextOf(op.Children[2])};
  }
  if (op.Children.size() == 4) {
    ResultCode code = CodeOf(op.Children[0], false);
    const ber::Packet& ref = op.Children[3];
    // With a fourth child, a referral result holding one entry returns that entry as the text in
    // place of the error message at index 2.
    if (code == LDAPResultReferral && ref.ClassType == ber::ClassContext && ref.TagType == ber::TypeConstructed &&
        ref.Children.size() == 1) {
      return {code, TextOf(ref.Children[0])};
    }
  }
  return {ClientTransportFailure, "Invalid packet format"};
}

// Indexes Children[0] and [1] unchecked; addLDAPDescriptions makes sure of two children before
// calling.
void addRequestDescriptions(ber::Packet& message) {
  message.Description = "LDAP Request";
  message.Children[0].Description = "Message ID";
  message.Children[1].Description = ApplicationCodeString(message.Children[1].Tag);
  if (message.Children.size() > 2) addControlDescriptions(message.Children[2]);
}

// Labels as many children as there are, so a short result is partly labelled; whether it is too
// short is for the caller to decide.
void addDefaultLDAPResponseDescriptions(ber::Packet& message) {
  ber::Packet& op = message.Children[1];
  if (op.Children.size() > 0) {
    op.Children[0].Description = "Result Code (" + ResultCodeString(CodeOf(op.Children[0], true)) + ")";
  }
  if (op.Children.size() > 1) op.Children[1].Description = "Matched DN";
  if (op.Children.size() > 2) op.Children[2].Description = "Error Message";
  if (op.Children.size() > 3) op.Children[3].Description = "Referral";
}

// Returns false at the first malformed control and leaves those after it unlabelled.
bool addControlDescriptions(ber::Packet& controls) {
  controls.Description = "Controls";
  for (auto& control : controls.Children) {
    control.Description = "Control";
    if (control.Children.size() < 2) return false;
    std::string type = TextOf(control.Children[0]);
    control.Children[0].Description = "Control Type (" + ControlTypeString(type) + ")";
    ber::Packet* value;
    if (control.Children.size() == 3) {
      control.Children[1].Description = "Criticality";
      value = &control.Children[2];
    } else {
      value = &control.Children[1];
    }
    // Assigned afresh before " (Paging)" is appended, so a second pass over the same control does
    // not repeat the suffix. Requests do get two passes.
    value->Description = "Control Value";
    // Values of other control types stay in raw form; their own decoders expand them later.
    if (type != ControlTypePaging) continue;
    value->Description += " (Paging)";
    if (value->HasValue()) {
      auto parsed = ber::DecodePacket(value->Data);
      // Cleared before the parse is checked, so content that cannot be parsed leaves the value
      // empty, and a further pass fails at the check for children.
      value->Data.clear();
      value->Value = std::monostate{};
      if (!parsed) return false;
      if (parsed->Children.size() > 1) {
        ber::Packet& cookie = parsed->Children[1];
        // Shows the cookie as raw bytes whatever the parser made of it; set while parsed still
        // owns the element, before the move below.
        cookie.Value = cookie.Data;
      }
      value->AppendChild(std::move(*parsed));
    }
    if (value->Children.empty()) return false;
    ber::Packet& real = value->Children[0];
    real.Description = "Real Search Control Value";
    if (real.Children.size() < 2) return false;
    real.Children[0].Description = "Paging Size";
    real.Children[1].Description = "Cookie";
  }
  return true;
}

Error addLDAPDescriptions(ber::Packet& message) {
  message.Description = "LDAP Response";
  if (message.Children.size() < 2) {
    if (!message.Children.empty()) message.Children[0].Description = "Message ID";
    return DescribeError();
  }
  message.Children[0].Description = "Message ID";
  ber::Packet& op = message.Children[1];
  op.Description = ApplicationCodeString(op.Tag);
  // Runs only when called, so the operation gets its labels before a bad control can end the work.
  // A message without controls passes.
  auto controlsOk = [&]() { return message.Children.size() < 3 || addControlDescriptions(message.Children[2]); };
  if (IsRequestTag(op.Tag)) {
    addRequestDescriptions(message);
    // addRequestDescriptions drops the outcome for the controls, so they are gone through again
    // here to obtain it.
    return message.Children.size() < 3 || addControlDescriptions(message.Children[2]) ? Error() : DescribeError();
  }
  switch (op.Tag) {
    case ApplicationBindResponse:
    case ApplicationSearchResultDone:
      addDefaultLDAPResponseDescriptions(message);
      if (op.Children.size() < 3) return DescribeError();
      return controlsOk() ? Error() : DescribeError();
    // An entry is a name followed by a list of attributes, each a name and a set of values. An
    // empty attribute list passes, but an attribute lacking its name or its value set is an error.
    case ApplicationSearchResultEntry: {
      if (op.Children.empty()) return DescribeError();
      op.Children[0].Description = "Object Name";
      if (op.Children.size() < 2) return DescribeError();
      ber::Packet& attrs = op.Children[1];
      attrs.Description = "Attributes";
      for (auto& attr : attrs.Children) {
        attr.Description = "Attribute";
        if (attr.Children.empty()) return DescribeError();
        attr.Children[0].Description = "Attribute Name";
        if (attr.Children.size() < 2) return DescribeError();
        attr.Children[1].Description = "Attribute Values";
        for (auto& v : attr.Children[1].Children) v.Description = "Attribute Value";
      }
      return controlsOk() ? Error() : DescribeError();
    }
    // Other responses keep just the message, id and operation labels; their controls are not
    // visited and no error is reported.
    default:
      return Error();
  }
}

}  // namespace ldap
