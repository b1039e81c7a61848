// The directory side of a login: bind names, connection settings, the bind (optionally after a
// service account's bind) and the read of a few display attributes.
//
// One connection per check, closed before it returns; the LDAP client's connect and response
// time-outs apply. The password is only offered to the directory in a simple bind and is never
// printed; an empty password is refused before any connection. User text is escaped wherever it
// becomes part of a distinguished name or of a search filter. Safe to call from any thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "acl/common/ldap_data.h"
#include "toolkit/error.h"
#include "toolkit/m.h"

namespace ldap {
class Connection;
}

namespace acl {

// The deployment's directory settings as a login receives them.
struct LdapSettings {
  std::string LDAPType;  // empty: plain; "ssl" or "tls": TLS from the first byte
  std::string AddressLDAP;
  std::string BaseDNLDAP;
  std::string ServerNameLDAP;
  std::vector<std::string> LDAPCertificate;  // PEM files trusted besides the system's roots
  std::string UserAuthAttrLDAP;
  std::string UserDNLDAP;
  std::string BindUsernameLDAP;
  std::string BindPasswordLDAP;
  bool InsecureSkipVerify = false;  // accepted, not used: the certificate is always verified
  std::string BindFilterLDAP;       // accepted, not used
  LdapDataList LDAP_DATA;           // names of the attributes to read
  bool IsAdminLogin = false;
};

struct LdapCheck {
  bool cond = false;  // the user's bind succeeded
  LdapDataList information;
  toolkit::Error err;
};

// The name the user binds with: the login id (escaped as a DN attribute value) with the attribute and
// the users' DN around it; BaseDNLDAP for an administrator login.
std::string BuildBindName(const std::string& loginID, const LdapSettings& s);
// The attribute search's filter for the bind name.
std::string BuildSearchFilter(const std::string& bindName, const std::string& userAuthAttr);
// The login configuration of the v2.0 branch: "address", "basedn" and, with a type, "type" and
// "tlsconfig" (an M of "servername" and the trusted "rootcapem").
toolkit::M BuildLoginConf(const LdapSettings& s);

// A connection to the address, not connected: for the configuration's "type" exactly "ssl" or "tls" it
// speaks TLS from the first byte with "tlsconfig"'s "servername" and trusted "rootcapem" (and only
// those when "onlygivenroots" is true); any other type, or none, gives a plain connection.
std::unique_ptr<ldap::Connection> NewLdapConnection(const std::string& address, const toolkit::M& config);
// The PEM certificates of the files, in list order; after each file prints "Certificate", its position
// from 1, "# Added :" and whether it added any. A file that cannot be read or holds none adds nothing.
std::string ReadCertificateFiles(const std::vector<std::string>& files);
// Prints the directory settings of a login with a connection type (no password).
void PrintLdapSettings(const std::string& loginID, const LdapSettings& s);
// One directory check: connects by the configuration (NewLdapConnection), binds as the bind account
// first when it is not blanks (its failure ends the check, the user's bind untried), then as the user;
// when the user's bind succeeded runs `then` on the open connection. Prints the connection's progress
// lines, closes the connection on every path. cond is whether the user's bind succeeded; err the
// client's error otherwise.
LdapCheck BindUser(const std::string& username, const std::string& password, const toolkit::M& loginconf,
                   const std::string& bindUsername, const std::string& bindPassword,
                   const std::function<void(ldap::Connection&, LdapCheck&)>& then = nullptr);
// The v2.0 LDAP branch of a login: builds the configuration (into *loginconf) and the bind name, and
// runs checkloginldap.
LdapCheck LoginLdapV2(const std::string& loginID, const std::string& password, const LdapSettings& s,
                      toolkit::M* loginconf);
// The v2.0 check: binds (after the service account, when one is set) and reads the attributes.
LdapCheck checkloginldapV2(const std::string& username, const std::string& password, const toolkit::M& loginconf,
                           const LdapSettings& s);
// The v1.0 check: one bind with the login id as typed, against the user's stored configuration
// ("address", optional "type"; TLS uses the system's roots and the address's host name).
bool checkloginldapV1(const std::string& username, const std::string& password, const toolkit::M& loginconf);

}  // namespace acl
