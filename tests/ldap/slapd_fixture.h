// A real directory server for the tests: Debian's slapd in a temporary folder, on free loopback
// ports, with a generated configuration, an mdb database loaded by slapadd and a generated
// self-signed certificate (names "localhost" and 127.0.0.1) for TLS and StartTLS.
//
// The directory holds dc=example,dc=com, ou=people below it, the user cn=alice (password
// "alice-secret") and 250 entries uid=user000 .. uid=user249 below ou=people. The root DN is
// cn=admin,dc=example,dc=com with the password "admin-secret".
#pragma once

#include <string>

namespace ldaptest {

class Slapd {
 public:
  static constexpr const char* kBase = "dc=example,dc=com";
  static constexpr const char* kPeople = "ou=people,dc=example,dc=com";
  static constexpr const char* kAdmin = "cn=admin,dc=example,dc=com";
  static constexpr const char* kAdminPassword = "admin-secret";
  static constexpr const char* kAlice = "cn=alice,ou=people,dc=example,dc=com";
  static constexpr const char* kAlicePassword = "alice-secret";
  static constexpr int kUsers = 250;

  Slapd() = default;
  ~Slapd() { Stop(); }
  Slapd(const Slapd&) = delete;
  Slapd& operator=(const Slapd&) = delete;

  // Empty on success, else what went wrong.
  std::string Start();
  void Stop();

  std::string PlainAddr() const { return "127.0.0.1:" + std::to_string(ldapPort_); }
  std::string TlsAddr() const { return "127.0.0.1:" + std::to_string(ldapsPort_); }
  const std::string& CertFile() const { return cert_; }
  const std::string& Dir() const { return dir_; }

 private:
  std::string dir_;
  std::string cert_;
  int pid_ = -1;
  int ldapPort_ = 0;
  int ldapsPort_ = 0;
};

// The server shared by all tests of the binary; started once, stopped at exit.
Slapd& SharedSlapd();
// Empty when the shared server runs, else why it does not.
const std::string& SharedSlapdError();

}  // namespace ldaptest
