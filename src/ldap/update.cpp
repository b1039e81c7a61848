/*
 * Turns the request records into BER protocol operations and sends them over a Connection. Each
 * operation takes a message id, has an encode function build the packet, and hands id, packet and
 * controls to exchange, whose Error carries the outcome. Controls travel beside the operation and
 * are not part of the encoded packet. The encoders touch no connection, which is why Bytes can
 * reuse them. Those for add and compare can fail, and then nothing is sent.
 */
#include "ldap/update.h"

#include <sstream>

#include "ber/print.h"
#include "ldap/connection.h"
#include "ldap/filter.h"
#include "ldap/internal.h"

namespace ldap {

namespace {

// Universal primitive string, the form in which DNs, attribute names and attribute values are
// written below.
ber::Packet OctetString(std::string_view v, std::string desc) {
  return ber::NewString(ber::ClassUniversal, ber::TypePrimitive, ber::TagOctetString, v, std::move(desc));
}

// A container without a value of its own (std::monostate); its content is the children appended
// later, in wire order.
ber::Packet Constructed(ber::Class cls, ber::Tag tag, std::string desc) {
  return ber::Encode(cls, ber::TypeConstructed, tag, std::monostate{}, std::move(desc));
}

}  // namespace

std::string ModificationCodeString(ModificationCode m) {
  switch (m) {
    case ModAdd: return "ModAdd";
    case ModDelete: return "ModDelete";
    case ModReplace: return "ModReplace";
    case ModIncrement: return "ModIncrement";
  }
  // Reached for values outside the four constants, since the type is a plain uint8_t: 7 gives
  // "ModificationCode(7)". std::to_string takes the code as a number, so it is not printed as a
  // character.
  return "ModificationCode(" + std::to_string(m) + ")";
}

// Builds the entry's DN followed by a list of attributes, each a name and a set of values. Every
// failure returns an empty packet with the error, never a half-built operation.
std::pair<ber::Packet, Error> encodeAddRequest(const AddRequest& req) {
  if (!req.Entry) return {ber::Packet(), Error::New(ClientEncodeFailure, "add request has no entry")};
  ber::Packet op = Constructed(ber::ClassApplication, ApplicationAddRequest, ApplicationCodeString(ApplicationAddRequest));
  op.AppendChild(OctetString(req.Entry->DN, "LDAP DN"));
  ber::Packet list = Constructed(ber::ClassUniversal, ber::TagSequence, "AttributeList");
  for (const auto& a : req.Entry->Attributes) {
    // LDAP requires at least one value per attribute in an add. Entry is public, so an attribute
    // without values can get here without passing through AddAttribute.
    if (a->Values.empty()) {
      return {ber::Packet(), Error::New(ClientEncodeFailure, "attribute " + a->Name + " had no values.")};
    }
    ber::Packet attr = Constructed(ber::ClassUniversal, ber::TagSequence, "Attribute");
    attr.AppendChild(OctetString(a->Name, "Attribute Desc"));
    ber::Packet set = Constructed(ber::ClassUniversal, ber::TagSet, "Attribute Value Set");
    for (const auto& v : a->Values) set.AppendChild(OctetString(v, "AttributeValue"));
    // A set is filled completely before it is moved into its parent; after the move the local must
    // not be used again. The same order holds for attr and list.
    attr.AppendChild(std::move(set));
    list.AppendChild(std::move(attr));
  }
  op.AppendChild(std::move(list));
  return {std::move(op), Error()};
}

// Keeps the order of Mods, which matters because a server applies the changes of one request in
// sequence.
ber::Packet encodeModifyRequest(const ModifyRequest& req) {
  ber::Packet op =
      Constructed(ber::ClassApplication, ApplicationModifyRequest, ApplicationCodeString(ApplicationModifyRequest));
  op.AppendChild(OctetString(req.DN, "LDAP DN"));
  ber::Packet changes = Constructed(ber::ClassUniversal, ber::TagSequence, "Changes");
  for (const auto& m : req.Mods) {
    ber::Packet mod = Constructed(ber::ClassUniversal, ber::TagSequence, "Modification");
    mod.AppendChild(ber::NewInteger(ber::ClassUniversal, ber::TypePrimitive, ber::TagEnumerated, m.ModOperation, "Modify Op"));
    ber::Packet partial = Constructed(ber::ClassUniversal, ber::TagSequence, "PartialAttribute");
    partial.AppendChild(OctetString(m.Modification.Name, "AttributeDescription"));
    // An empty set is sent as it is, unlike in an add: in LDAP, a delete without values removes
    // the whole attribute, and a replace without values clears it.
    ber::Packet set = Constructed(ber::ClassUniversal, ber::TagSet, "Attribute Value Set");
    for (const auto& v : m.Modification.Values) set.AppendChild(OctetString(v, "AttributeValue"));
    partial.AppendChild(std::move(set));
    mod.AppendChild(std::move(partial));
    changes.AppendChild(std::move(mod));
  }
  op.AppendChild(std::move(changes));
  return op;
}

// A delete has no inner sequence: the DN itself is the content, written as a primitive string
// under the application tag.
ber::Packet encodeDeleteRequest(const DeleteRequest& req) {
  return ber::NewString(ber::ClassApplication, ber::TypePrimitive, ApplicationDelRequest, req.DN,
                        ApplicationCodeString(ApplicationDelRequest));
}

ber::Packet encodeModDnRequest(const ModDnRequest& req) {
  ber::Packet op =
      Constructed(ber::ClassApplication, ApplicationModifyDNRequest, ApplicationCodeString(ApplicationModifyDNRequest));
  op.AppendChild(OctetString(req.DN, "LDAPDN"));
  op.AppendChild(OctetString(req.NewRDN, "NewRDN"));
  op.AppendChild(ber::NewBoolean(ber::ClassUniversal, ber::TypePrimitive, ber::TagBoolean, req.DeleteOldDn, "deleteoldrdn"));
  // The new parent is an optional trailing element, recognised by its context tag 0. Leaving it
  // out makes the server rename the entry in place.
  if (!req.NewSuperiorDN.empty()) {
    op.AppendChild(ber::NewString(ber::ClassContext, ber::TypePrimitive, 0, req.NewSuperiorDN, "NewSuperiorDN"));
  }
  return op;
}

std::pair<ber::Packet, Error> encodeCompareRequest(const CompareRequest& req) {
  ber::Packet op =
      Constructed(ber::ClassApplication, ApplicationCompareRequest, ApplicationCodeString(ApplicationCompareRequest));
  op.AppendChild(OctetString(req.DN, "LDAP DN"));
  auto [ava, err] = encodeItem(req.Name, "=", req.Value);
  // A name or value that cannot be encoded ends the request here, and the encoder's own error goes
  // to the caller.
  if (err) return {ber::Packet(), err};
  op.AppendChild(std::move(ava));
  return {std::move(op), Error()};
}

// Builds an extended request: element 0 is the operation's object identifier, element 1 its value.
// All three fields may be empty; the inner sequence is then sent without members.
ber::Packet PasswordModifyRequest::Encode() const {
  ber::Packet op = Constructed(ber::ClassApplication, ApplicationExtendedRequest, "PasswordModifyRequest");
  op.AppendChild(ber::NewString(ber::ClassContext, ber::TypePrimitive, 0, "1.3.6.1.4.1.4203.1.11.1", "Password Modify Request"));
  // Marked primitive although it gets a child, because the protocol defines this value as an octet
  // string whose bytes are the encoded sequence.
  ber::Packet value = ber::Encode(ber::ClassContext, ber::TypePrimitive, 1, std::monostate{}, "Octet String");
  ber::Packet seq = Constructed(ber::ClassUniversal, ber::TagSequence, "PasswordModifyRequestValue");
  // The context tags 0, 1 and 2 tell the server which fields are present, so they must stay tied
  // to their fields even when an earlier one is left out.
  if (!UserIdentity.empty()) seq.AppendChild(ber::NewString(ber::ClassContext, ber::TypePrimitive, 0, UserIdentity, "userIdentity"));
  if (!OldPasswd.empty()) seq.AppendChild(ber::NewString(ber::ClassContext, ber::TypePrimitive, 1, OldPasswd, "oldPasswd"));
  if (!NewPasswd.empty()) seq.AppendChild(ber::NewString(ber::ClassContext, ber::TypePrimitive, 2, NewPasswd, "newPasswd"));
  value.AppendChild(std::move(seq));
  op.AppendChild(std::move(value));
  return op;
}

void AddRequest::AddAttribute(const EntryAttribute& attr) {
  // A default-constructed request has no entry yet; the one made here has an empty DN that the
  // caller still has to set. Copies of a request share one Entry, so attributes added through one
  // copy show up in the others.
  if (!Entry) Entry = std::make_shared<ldap::Entry>();
  Entry->AddAttributeValues(attr.Name, attr.Values);
}

void AddRequest::AddAttributes(const std::vector<EntryAttribute>& attrs) {
  for (const auto& a : attrs) AddAttribute(a);
}

ber::Bytes AddRequest::Bytes() const {
  auto [op, err] = encodeAddRequest(*this);
  // The reason for the failure is dropped here; call encodeAddRequest directly to learn it.
  if (err) return {};
  return op.Bytes();
}

// Text for reading: one "name: value" line per value and a blank line at the end. Values are
// written raw, without escaping or folding. Without an entry the result is "dn: " and two line
// feeds.
std::string AddRequest::String() const {
  std::string out = "dn: " + (Entry ? Entry->DN : std::string()) + "\n";
  if (Entry) {
    for (const auto& a : Entry->Attributes) {
      for (const auto& v : a->Values) out += a->Name + ": " + v + "\n";
    }
  }
  return out + "\n";
}

// Replacing mail with a@b gives the lines "ModReplace: mail", "mail: a@b" and "-", the dash
// closing each change.
std::string Mod::DumpMod() const {
  std::string out = ModificationCodeString(ModOperation) + ": " + Modification.Name + "\n";
  for (const auto& v : Modification.Values) out += Modification.Name + ": " + v + "\n";
  return out + "-\n";
}

ber::Bytes ModifyRequest::Bytes() const { return encodeModifyRequest(*this).Bytes(); }

std::string ModifyRequest::String() const {
  std::string out = "dn: " + DN + "\nchangetype: modify\n";
  for (const auto& m : Mods) out += m.DumpMod();
  return out;
}

Error Connection::Add(const AddRequest& request) {
  auto [id, ok] = nextMessageID();
  if (!ok) return Error::New(ClientConnectionClosed, "messageID channel is closed.");
  auto [op, err] = encodeAddRequest(request);
  // The id has already been taken at this point, so a request that fails to encode leaves a gap in
  // the sequence of ids.
  if (err) return err;
  // Has to run before exchange, because op is moved away there.
  if (Debug) {
    std::ostringstream out;
    ber::PrintPacketTo(out, internal::MaskedForPrint(op), 0, false);
    internal::LogLine("encoded add request:" + out.str());
  }
  return exchange(id, std::move(op), request.Controls);
}

Error Connection::Modify(const ModifyRequest& request) {
  auto [id, ok] = nextMessageID();
  if (!ok) return Error::New(ClientConnectionClosed, "MessageID channel is closed.");
  return exchange(id, encodeModifyRequest(request), request.Controls);
}

Error Connection::Delete(const DeleteRequest& request) {
  auto [id, ok] = nextMessageID();
  if (!ok) return Error::New(ClientConnectionClosed, "MessageID channel is closed.");
  return exchange(id, encodeDeleteRequest(request), request.Controls);
}

Error Connection::ModDn(const ModDnRequest& request) {
  auto [id, ok] = nextMessageID();
  if (!ok) return Error::New(ClientConnectionClosed, "MessageID channel is closed.");
  return exchange(id, encodeModDnRequest(request), request.Controls);
}

std::pair<bool, Error> Connection::Compare(const CompareRequest& request) {
  auto [id, ok] = nextMessageID();
  if (!ok) return {false, Error::New(ClientConnectionClosed, "MessageID channel is closed.")};
  auto [op, eerr] = encodeCompareRequest(request);
  if (eerr) return {false, eerr};
  // A compare answers through its result code, and compareTrue is not the success code. A positive
  // answer therefore arrives as an Error and is recognised by its code below.
  Error err = exchange(id, std::move(op), request.Controls);
  if (!err) return {false, Error()};
  if (err.IsResult()) return {err.Code() == LDAPResultCompareTrue, Error()};
  return {false, err};
}

Error Connection::Passwd(const PasswordModifyRequest& request) {
  auto [id, ok] = nextMessageID();
  if (!ok) return Error::New(ClientConnectionClosed, "MessageID channel is closed.");
  // The request record has no control list, so an empty one is passed.
  return exchange(id, request.Encode(), {});
}

}  // namespace ldap
