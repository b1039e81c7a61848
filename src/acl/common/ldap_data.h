// The four directory attributes a login reads: as a login's argument their names, as its result the
// values read (empty where nothing was read).
#pragma once

#include <string>

namespace acl {

struct LdapDataList {
  std::string LDAP_DATA_FullName;
  std::string LDAP_DATA_FirstName;
  std::string LDAP_DATA_LastName;
  std::string LDAP_DATA_UserCountry;
};

inline bool operator==(const LdapDataList& a, const LdapDataList& b) {
  return a.LDAP_DATA_FullName == b.LDAP_DATA_FullName && a.LDAP_DATA_FirstName == b.LDAP_DATA_FirstName &&
         a.LDAP_DATA_LastName == b.LDAP_DATA_LastName && a.LDAP_DATA_UserCountry == b.LDAP_DATA_UserCountry;
}

}  // namespace acl
