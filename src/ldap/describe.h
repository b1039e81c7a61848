// Reading a response's result and labelling a message's elements for printouts.
//
// Both work on one whole LDAPMessage; addLDAPDescriptions changes the message in place and must
// not run on a message another thread is reading. Safe to call from any thread otherwise.
#pragma once

#include <string>
#include <utility>

#include "ber/packet.h"
#include "ldap/error.h"

namespace ldap {

// (code, text) of a response: 201 "Invalid packet format" for a message of another shape.
std::pair<ResultCode, std::string> getResultCode(const ber::Packet& message);

// Sets the descriptions of the message's elements; expands the value of a paging control in
// place. Error 204 "Cannot process packet to add descriptions" when a named part is missing (the
// descriptions set so far stay).
Error addLDAPDescriptions(ber::Packet& message);

void addRequestDescriptions(ber::Packet& message);
void addDefaultLDAPResponseDescriptions(ber::Packet& message);
// False when a control lacks a part that the pass names.
bool addControlDescriptions(ber::Packet& controls);

}  // namespace ldap
