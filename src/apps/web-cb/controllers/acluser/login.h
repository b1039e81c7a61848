// The credential check of web-cb's login route: the user is found in the access control by login id,
// the password is checked against the stored hash (basic users) or by a bind to the directory (LDAP
// users), the user must be enabled, and a new access-control session of 30 minutes is opened.
//
// Refused logins reveal nothing and cannot be guessed fast: every attempt passes the access control's
// own login throttle (the same counts per login id and client address as the portal's login), and an
// unknown login id costs the same password-hash work as a known one. No password is ever printed or
// logged. The progress lines go to standard output with control characters escaped.
//
// The directory is always reached over a verified connection when the type asks for TLS: trust comes
// from the listed certificate files only (an empty list trusts nobody); the setting that would skip
// the check is accepted and not used. The typed login id is escaped wherever it becomes an attribute
// value of the bind DN.
//
// Stateless; safe from any thread.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "apps/shared/string_lists.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/time.h"

namespace ldap {
class Connection;
}

namespace webcb::controllers {

// The refusal that tells nothing about what was wrong.
inline constexpr const char* kInvalidLogin = "Invalid Login ID / Password";

// The lifetime of a session that Login opens.
inline constexpr toolkit::Duration kLoginSessionLifetime{30 * 60 * toolkit::Duration::Second};

// Checks the credentials and opens a session; the new session id, or "" and the refusal
// ("Invalid Login ID / Password", "LoginID is not active", "LDAP feature is disabled", "Found error : ...",
// the directory's error, the access control's save error). clientAddress is the peer's address without
// its port, counted by the throttle ("" when not known).
std::pair<std::string, toolkit::Error> Login(
    const std::string& username, const std::string& password, bool IsUsingLDAP, const std::string& LDAPType,
    const std::string& AddressLDAP, const std::string& BaseDNLDAP, const std::string& ServerNameLDAP,
    const std::vector<std::string>& LDAPCertificate, const std::string& UserAuthAttrLDAP,
    const std::string& UserDNLDAP, const std::string& BindUsernameLDAP, const std::string& BindPasswordLDAP,
    bool InsecureSkipVerify, const std::string& BindFilterLDAP, const std::string& clientAddress = "");

// The directory check: binds as `username` (the bind DN) with the password on a connection made from
// the settings map ("address", "type", "tlsconfig"), after the bind account when it is not blanks. The
// last three arguments are carried and not used: no entry is searched.
std::pair<bool, toolkit::Error> CheckLoginLDAP(const std::string& username, const std::string& password,
                                               const toolkit::M& loginconf, const std::string& BindUsernameLDAP,
                                               const std::string& BindPasswordLDAP,
                                               const std::string& UserAuthAttrLDAP, const std::string& UserDNLDAP,
                                               const std::string& BindFilterLDAP);

// A new, not yet connected directory connection: TLS from the first byte for the type exactly "ssl" or
// "tls", plain otherwise. The client's own time-outs apply.
std::unique_ptr<ldap::Connection> GetLDAPConn(const std::string& address, const toolkit::M& config);

// Whether the typed password matches the stored one: an MD5 digest in lower-case hexadecimal (an
// upper-case digest never passes) or the access control's salted slow form, compared in constant time.
// The refusal "Invalid Login ID / Password".
std::pair<bool, toolkit::Error> CheckLoginBasic(const std::string& spassword, const std::string& upassword);

// The directory settings map of one login: "address", "basedn" and, with a type, "type" and
// "tlsconfig" trusting the certificates of the listed files only (printing one line per file).
toolkit::M BuildLDAPLoginConf(const std::string& LDAPType, const std::string& AddressLDAP,
                              const std::string& BaseDNLDAP, const std::string& ServerNameLDAP,
                              const std::vector<std::string>& LDAPCertificate);

// True when an element of the list equals the text exactly (the shared test).
using appshared::stringInSlice;

}  // namespace webcb::controllers
