/*
 * Builds the control elements a request carries and turns the controls of a response back into
 * objects. On the way out, encodeControls asks each control for its element and stops at the first
 * failure; among the controls here only the paging control can be encoded. On the way in, a caller
 * looks up a decoder by OID, and the decoder has ReadCommon split the element and expand its value
 * before it picks out its own fields. Decoding relabels and rewrites the packet it is given, so
 * one packet must not be decoded by two threads at once.
 */
#include "ldap/control.h"

#include <map>

#include "ber/print.h"
#include "ber/quote.h"
#include "ber/read.h"
#include "ldap/internal.h"

namespace ldap {

namespace {

// Names used in descriptions and String. The std::less<> comparator lets find take a string_view
// without building a std::string first.
const std::map<std::string, std::string, std::less<>>& ControlTypeStrings() {
  static const std::map<std::string, std::string, std::less<>> m = {
      {ControlTypeMatchedValuesRequest, "MatchedValuesRequest"},
      {ControlTypePermissiveModifyRequest, "PermissiveModifyRequest"},
      {ControlTypePaging, "Paging"},
      {ControlTypeManageDsaITRequest, "ManageDsaITRequest"},
      {ControlTypeSubtreeDeleteRequest, "SubtreeDeleteRequest"},
      {ControlTypeNoOpRequest, "NoOpRequest"},
      {ControlTypeServerSideSortRequest, "ServerSideSortRequest"},
      {ControlTypeServerSideSortResponse, "ServerSideSortResponse"},
      {ControlTypeVlvRequest, "VlvRequest"},
      {ControlTypeVlvResponse, "VlvResponse"},
  };
  return m;
}

// Holds only the types that can be read back, so a type may have a name in ControlTypeStrings and
// still have no decoder here, as ManageDsaITRequest does. The map is built on the first call, once
// even when several threads arrive together, and is only read afterwards.
const std::map<std::string, ControlDecoder, std::less<>>& ControlTypeFns() {
  static const std::map<std::string, ControlDecoder, std::less<>> m = {
      {ControlTypePaging, &NewControlPagingFromPacket},
      {ControlTypeServerSideSortResponse, &NewControlServerSideSortResponse},
      {ControlTypeVlvResponse, &NewControlVlvResponse},
  };
  return m;
}

const char* Bool(bool b) { return b ? "true" : "false"; }

// The common part of a response control: type, criticality and the (expanded) value element.
struct Common {
  std::string type;
  bool critical = false;
  // Points into the Children of the control passed to ReadCommon; it stays good only while that
  // packet lives and its Children are not resized.
  ber::Packet* value = nullptr;
};

// Splits a control into its parts for the three decoders. On success the value has at least one
// child, which is why they take Children[0] without a check.
Error ReadCommon(ber::Packet& control, Common* out) {
  if (control.Children.size() < 2) {
    return Error::New(ClientDecodeFailure, "control has fewer than two elements");
  }
  ber::Packet& typeEl = control.Children[0];
  // A type that is not text reads as empty and is no failure, because the decoder was already
  // chosen by the caller.
  if (!internal::ValueAsText(typeEl.Value, &out->type)) out->type.clear();
  typeEl.Description = "Control Type (" + ControlTypeString(out->type) + ")";
  // Criticality is optional on the wire. With three elements it sits at index 1 and the value at
  // index 2; with two, the value moves up to index 1 and critical stays false. A criticality that
  // is not a boolean also reads as false.
  if (control.Children.size() == 3) {
    const bool* b = control.Children[1].BoolValue();
    out->critical = b && *b;
    control.Children[1].Description = "Criticality";
    out->value = &control.Children[2];
  } else {
    out->value = &control.Children[1];
  }
  out->value->Description = "Control Value";
  // A value still in raw form is parsed and replaced by the parsed element as its child. Without a
  // raw value the existing child is used, which is the state addControlDescriptions leaves a
  // paging control in.
  if (out->value->HasValue()) {
    auto inner = ber::DecodePacket(out->value->Data);
    out->value->Data.clear();
    out->value->Value = std::monostate{};
    if (!inner) return Error::New(ClientDecodeFailure, "control value cannot be decoded");
    out->value->AppendChild(std::move(*inner));
  }
  if (out->value->Children.empty()) return Error::New(ClientDecodeFailure, "control value is empty");
  return {};
}

}  // namespace

// An unknown OID gives empty text, so labels built from it read "Control Type ()".
std::string ControlTypeString(std::string_view oid) {
  auto it = ControlTypeStrings().find(oid);
  return it == ControlTypeStrings().end() ? std::string() : it->second;
}

// Nests from the inside out: size and cookie go into a sequence, the sequence into the octet
// string value, and that into the control after its type. Each part is filled before it is moved
// into its parent. No criticality element is written, which in LDAP means false.
std::pair<ber::Packet, Error> ControlPaging::Encode() const {
  ber::Packet p = ber::Encode(ber::ClassUniversal, ber::TypeConstructed, ber::TagSequence, std::monostate{}, "Control");
  p.AppendChild(ber::NewString(ber::ClassUniversal, ber::TypePrimitive, ber::TagOctetString, ControlTypePaging,
                               "Control Type (" + ControlTypeString(ControlTypePaging) + ")"));
  ber::Packet value =
      ber::Encode(ber::ClassUniversal, ber::TypePrimitive, ber::TagOctetString, std::monostate{}, "Control Value (Paging)");
  ber::Packet seq =
      ber::Encode(ber::ClassUniversal, ber::TypeConstructed, ber::TagSequence, std::monostate{}, "Search Control Value");
  seq.AppendChild(ber::NewInteger(ber::ClassUniversal, ber::TypePrimitive, ber::TagInteger, PagingSize, "Paging Size"));
  ber::Packet cookie = ber::Encode(ber::ClassUniversal, ber::TypePrimitive, ber::TagOctetString, std::monostate{}, "Cookie");
  // The bytes go into both Value and Data, the same pairing the paging decoder leaves behind. An
  // empty cookie still gets its element, so the sequence has two children on the first page too.
  cookie.Value = Cookie;
  cookie.Data = Cookie;
  seq.AppendChild(std::move(cookie));
  value.AppendChild(std::move(seq));
  p.AppendChild(std::move(value));
  return {std::move(p), Error()};
}

std::string ControlPaging::String() const {
  return "Control Type: " + ControlTypeString(ControlTypePaging) + " (" + ber::Quote(ControlTypePaging) +
         ")  Criticality: false  PagingSize: " + std::to_string(PagingSize) +
         "  Cookie: " + ber::Quote(std::string(Cookie.begin(), Cookie.end()));
}

// The error passes through encodeControls, so a request list holding this response control fails
// as a whole.
std::pair<ber::Packet, Error> ControlServerSideSortResponse::Encode() const {
  return {ber::Packet(), Error::New(ClientEncodeFailure, "Encode of Control unsupported.")};
}

std::string ControlServerSideSortResponse::String() const {
  return "Control Type: " + ControlTypeString(ControlTypeServerSideSortResponse) + " (" +
         ber::Quote(ControlTypeServerSideSortResponse) + ")  Criticality: " + Bool(Criticality) +
         ", AttributeName: " + AttributeName + ", ErrorValue: " + std::to_string(Err.Code());
}

std::pair<ber::Packet, Error> ControlVlvResponse::Encode() const {
  return {ber::Packet(), Error::New(ClientEncodeFailure, "Encode of Control unsupported.")};
}

std::string ControlVlvResponse::String() const {
  return "Control Type: " + ControlTypeString(ControlTypeVlvResponse) + " (" + ber::Quote(ControlTypeVlvResponse) +
         ")  Criticality: " + Bool(Criticality) + ", TargetPosition: " + std::to_string(TargetPosition) +
         ", ContentCount: " + std::to_string(ContentCount) + ", ErrorValue: " + std::to_string(Err.Code()) +
         ", ContextID: " + ContextID;
}

// Null entries are skipped here, while encodeControls refuses them.
std::pair<int, std::shared_ptr<Control>> FindControl(const ControlList& controls, std::string_view type) {
  for (size_t i = 0; i < controls.size(); ++i) {
    if (controls[i] && controls[i]->GetControlType() == type) return {static_cast<int>(i), controls[i]};
  }
  return {-1, nullptr};
}

// On failure the elements built so far are dropped and an empty packet is returned. An empty list
// gives a Controls element without children.
std::pair<ber::Packet, Error> encodeControls(const ControlList& controls) {
  ber::Packet p = ber::Encode(ber::ClassContext, ber::TypeConstructed, 0, std::monostate{}, "Controls");
  for (const auto& c : controls) {
    if (!c) return {ber::Packet(), Error::New(ClientEncodeFailure, "empty control")};
    auto [el, err] = c->Encode();
    if (err) return {ber::Packet(), err};
    p.AppendChild(std::move(el));
  }
  return {std::move(p), Error()};
}

// The control is returned even with an error, never null; fields not reached keep their defaults,
// such as a PagingSize of 0.
std::pair<std::shared_ptr<Control>, Error> NewControlPagingFromPacket(ber::Packet& control) {
  auto c = std::make_shared<ControlPaging>();
  Common common;
  if (auto err = ReadCommon(control, &common)) return {c, err};
  common.value->Description += " (Paging)";
  ber::Packet& seq = common.value->Children[0];
  seq.Description = "Search Control Value";
  if (seq.Children.size() < 2) return {c, Error::New(ClientDecodeFailure, "paging control value is incomplete")};
  seq.Children[0].Description = "Paging Size";
  seq.Children[1].Description = "Cookie";
  const int64_t* size = seq.Children[0].Int64Value();
  if (!size) {
    return {c, Error::Plain("type assertion uint64 for " + ber::ValueText(seq.Children[0].Value) + " failed!\n")};
  }
  // The cast keeps the low 32 bits: 500 stays 500, and -1 would become 4294967295.
  c->PagingSize = static_cast<uint32_t>(*size);
  // The cookie is opaque, so it is taken as raw bytes from Data and must go back to the server
  // unchanged. Value is then set to the same bytes.
  c->Cookie = seq.Children[1].Data;
  seq.Children[1].Value = c->Cookie;
  return {c, Error()};
}

std::pair<std::shared_ptr<Control>, Error> NewControlServerSideSortResponse(ber::Packet& control) {
  auto c = std::make_shared<ControlServerSideSortResponse>();
  Common common;
  if (auto err = ReadCommon(control, &common)) return {c, err};
  c->Criticality = common.critical;
  ber::Packet& seq = common.value->Children[0];
  seq.Description = "ServerSideSortResponse Control Value";
  if (seq.Children.empty()) return {c, Error::New(ClientDecodeFailure, "sort response control value is empty")};
  seq.Children[0].Description = "SortResult";
  // The attribute name is optional. It is read before the result code is checked, so it is filled
  // in even when the code turns out not to be an integer.
  if (seq.Children.size() == 2) {
    seq.Children[1].Description = "Attribute Name";
    c->AttributeName.assign(seq.Children[1].Data.begin(), seq.Children[1].Data.end());
    seq.Children[1].Value = c->AttributeName;
  }
  const int64_t* code = seq.Children[0].Int64Value();
  if (!code) {
    return {c, Error::Plain("type assertion ResultCode for " + ber::ValueText(seq.Children[0].Value) + " failed!")};
  }
  // Err is the server's verdict on the sort, apart from the returned error, which tells whether
  // decoding worked. A refused sort therefore decodes without an error.
  c->Err = Error::New(static_cast<ResultCode>(*code), "");
  return {c, Error()};
}

// Needs position, count and result in that order; a fourth element, the context ID, is optional.
std::pair<std::shared_ptr<Control>, Error> NewControlVlvResponse(ber::Packet& control) {
  auto c = std::make_shared<ControlVlvResponse>();
  Common common;
  if (auto err = ReadCommon(control, &common)) return {c, err};
  c->Criticality = common.critical;
  ber::Packet& seq = common.value->Children[0];
  seq.Description = "VlvResponse Control Value";
  if (seq.Children.size() < 3) return {c, Error::New(ClientDecodeFailure, "vlv response control value is incomplete")};
  seq.Children[0].Description = "TargetPosition";
  seq.Children[1].Description = "ContentCount";
  seq.Children[2].Description = "VirtualListViewResult/Err";
  // Index 0 fills TargetPosition and index 1 ContentCount. If the count is not an integer, the
  // position already read stays in the returned control.
  for (int i = 0; i < 2; ++i) {
    const int64_t* v = seq.Children[static_cast<size_t>(i)].Int64Value();
    if (!v) {
      return {c, Error::Plain("type assertion uint64 for " + ber::ValueText(seq.Children[static_cast<size_t>(i)].Value) +
                              " failed!")};
    }
    (i == 0 ? c->TargetPosition : c->ContentCount) = static_cast<uint64_t>(*v);
  }
  // Unlike the two numbers, a result that is not an integer does not stop decoding: it is logged
  // and Err carries ClientUnexpectedValue.
  ResultCode code = ClientUnexpectedValue;
  if (const int64_t* v = seq.Children[2].Int64Value()) {
    code = static_cast<ResultCode>(*v);
  } else {
    internal::LogLine("type assertion failed in control decoding");
  }
  c->Err = Error::New(code, "");
  if (seq.Children.size() == 4) {
    seq.Children[3].Description = "ContextID";
    if (!internal::ValueAsText(seq.Children[3].Value, &c->ContextID)) c->ContextID.clear();
  }
  return {c, Error()};
}

// Null is the normal answer for request controls and unknown OIDs, so test the pointer before
// calling it.
ControlDecoder FindControlDecoder(std::string_view oid) {
  auto it = ControlTypeFns().find(oid);
  return it == ControlTypeFns().end() ? nullptr : it->second;
}

}  // namespace ldap
