#include "ldap/bind.h"

#include "ldap/connection.h"

namespace ldap {

ber::Packet encodeSimpleBindRequest(std::string_view username, std::string_view password) {
  ber::Packet p = ber::Encode(ber::ClassApplication, ber::TypeConstructed, ApplicationBindRequest, std::monostate{},
                              "Bind Request");
  p.AppendChild(ber::NewInteger(ber::ClassUniversal, ber::TypePrimitive, ber::TagInteger, 3, "Version"));
  p.AppendChild(ber::NewString(ber::ClassUniversal, ber::TypePrimitive, ber::TagOctetString, username, "User Name"));
  p.AppendChild(ber::NewString(ber::ClassContext, ber::TypePrimitive, 0, password, "Password"));
  return p;
}

Error Connection::Bind(std::string_view username, std::string_view password) {
  if (!username.empty() && password.empty()) {
    return Error::Plain("refusing a bind with the name \"" + std::string(username) +
                        "\" and an empty password (it would be an unauthenticated bind)");
  }
  auto [id, ok] = nextMessageID();
  if (!ok) return Error::New(ClientConnectionClosed, "MessageID channel is closed.");
  return exchange(id, encodeSimpleBindRequest(username, password), {});
}

}  // namespace ldap
