// LDAP controls: the Control interface, the table of known control types, the paged-results
// control (sent and read back) and readers for the server-side sort and virtual-list-view
// response controls.
//
// The tables are built before main and only read afterwards. A control belongs to the request or
// result that holds it; SearchWithPaging changes the cookie of its paging control between pages,
// so a request with a paging control must not be used by two searches at once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ber/packet.h"
#include "ldap/error.h"

namespace ldap {

// A control's OID.
using ControlType = std::string;

inline constexpr const char* ControlTypeMatchedValuesRequest = "1.2.826.0.1.3344810.2.3";
inline constexpr const char* ControlTypePermissiveModifyRequest = "1.2.840.113556.1.4.1413";
inline constexpr const char* ControlTypePaging = "1.2.840.113556.1.4.319";
inline constexpr const char* ControlTypeManageDsaITRequest = "2.16.840.1.113730.3.4.2";
inline constexpr const char* ControlTypeSubtreeDeleteRequest = "1.2.840.113556.1.4.805";
inline constexpr const char* ControlTypeNoOpRequest = "1.3.6.1.4.1.4203.1.10.2";
inline constexpr const char* ControlTypeServerSideSortRequest = "1.2.840.113556.1.4.473";
inline constexpr const char* ControlTypeServerSideSortResponse = "1.2.840.113556.1.4.474";
inline constexpr const char* ControlTypeVlvRequest = "2.16.840.1.113730.3.4.9";
inline constexpr const char* ControlTypeVlvResponse = "2.16.840.1.113730.3.4.10";

// The control's name from the control-type table ("Paging", ...), or the empty text.
std::string ControlTypeString(std::string_view oid);

class Control {
 public:
  virtual ~Control() = default;
  // The control's element for a request.
  virtual std::pair<ber::Packet, Error> Encode() const = 0;
  virtual ControlType GetControlType() const = 0;
  // A one-line description.
  virtual std::string String() const = 0;
};

using ControlList = std::vector<std::shared_ptr<Control>>;

// Paged results (RFC 2696); always sent without criticality.
class ControlPaging : public Control {
 public:
  uint32_t PagingSize = 0;
  ber::Bytes Cookie;  // the server's opaque cookie; empty for the first page

  ControlPaging() = default;
  explicit ControlPaging(uint32_t size) : PagingSize(size) {}
  std::pair<ber::Packet, Error> Encode() const override;
  ControlType GetControlType() const override { return ControlTypePaging; }
  std::string String() const override;
  void SetCookie(ber::Bytes cookie) { Cookie = std::move(cookie); }
};

// Server-side sort response (RFC 2891); read only.
class ControlServerSideSortResponse : public Control {
 public:
  std::string AttributeName;
  bool Criticality = false;
  Error Err;  // result code = the server's sortResult, empty text

  std::pair<ber::Packet, Error> Encode() const override;
  ControlType GetControlType() const override { return ControlTypeServerSideSortResponse; }
  std::string String() const override;
};

// Virtual-list-view response; read only.
class ControlVlvResponse : public Control {
 public:
  bool Criticality = false;
  uint64_t TargetPosition = 0;
  uint64_t ContentCount = 0;
  Error Err;  // result code = the virtualListViewResult, empty text
  std::string ContextID;

  std::pair<ber::Packet, Error> Encode() const override;
  ControlType GetControlType() const override { return ControlTypeVlvResponse; }
  std::string String() const override;
};

// Position and control of the first control of exactly that type, or -1 and null.
std::pair<int, std::shared_ptr<Control>> FindControl(const ControlList& controls, std::string_view type);

// The Controls element of a message (context, constructed, tag 0), each control's encoding in
// order; the first control that fails to encode ends it with that control's error.
std::pair<ber::Packet, Error> encodeControls(const ControlList& controls);

// Decoders of response controls. Each relabels the element in place, expands the control value
// when it still holds its content, and answers the control with the fields read so far together
// with an error when something did not read.
using ControlDecoder = std::pair<std::shared_ptr<Control>, Error> (*)(ber::Packet& control);
std::pair<std::shared_ptr<Control>, Error> NewControlPagingFromPacket(ber::Packet& control);
std::pair<std::shared_ptr<Control>, Error> NewControlServerSideSortResponse(ber::Packet& control);
std::pair<std::shared_ptr<Control>, Error> NewControlVlvResponse(ber::Packet& control);

// The registered decoder of a control type, or null.
ControlDecoder FindControlDecoder(std::string_view oid);

}  // namespace ldap
