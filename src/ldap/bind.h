// The simple bind request (RFC 4511 section 4.2, version 3). Connection::Bind sends it.
#pragma once

#include <string_view>

#include "ber/packet.h"

namespace ldap {

// BindRequest: version 3, the name, and the password as simple authentication.
ber::Packet encodeSimpleBindRequest(std::string_view username, std::string_view password);

}  // namespace ldap
