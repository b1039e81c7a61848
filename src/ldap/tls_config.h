// Settings of the TLS client of an LDAP connection.
//
// The server's certificate chain and name are verified unless InsecureSkipVerify is set. The
// name checked (and sent as SNI when it is not an IP address) is ServerName, or the host part of
// the connection's address when ServerName is empty. Trust comes from RootCAFile and RootCAPem
// when either is set, else from the system's default roots (none with OnlyGivenRoots: then an empty
// set trusts no server). A plain value; copy it freely.
#pragma once

#include <string>

namespace ldap {

struct TlsClientConfig {
  std::string ServerName;
  std::string RootCAFile;  // PEM file of trusted certificates
  std::string RootCAPem;   // PEM text of trusted certificates
  bool InsecureSkipVerify = false;
  bool OnlyGivenRoots = false;  // never fall back to the system's roots
};

}  // namespace ldap
