/*
 * Checks a login against an LDAP directory by binding with the user's own name and password.
 * LoginLdapV2 turns the settings into a configuration and a bind name and hands both to
 * checkloginldapV2. That refuses an empty password, then lets BindUser open the connection and do
 * the binds, and passes it a callback that reads the display attributes before the connection
 * closes. checkloginldapV1 is a shorter path with a single bind, no search and a plain yes or no.
 * Both paths get their connection from NewLdapConnection, and nothing is kept between calls.
 */
#include "acl/common/ldap_login.h"

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>

#include "acl/common/console.h"
#include "ldap/connection.h"
#include "ldap/filter.h"
#include "ldap/search.h"
#include "toolkit/format.h"

namespace acl {
namespace {

// Text made only of blanks gives "", which callers use to treat a blank setting as unset. For " ab
// " b is 1 and e is 2, so two characters are kept.
std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

bool ReadFile(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  *out = ss.str();
  // The copy reads the stream's buffer directly, so an empty file sets the failure flag on ss and
  // not on in: it counts as read, with empty text.
  return static_cast<bool>(in) || in.eof();
}

// Whether the text holds at least one PEM certificate.
bool HoldsCertificate(const std::string& pem) {
  // The BIO reads pem's own bytes without copying them, so pem has to outlive it.
  std::unique_ptr<BIO, int (*)(BIO*)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
  if (!bio) return false;
  // Text and other PEM blocks ahead of the first certificate are skipped, and reading stops after
  // that one; later certificates are not looked at.
  X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr);
  if (!cert) return false;
  X509_free(cert);
  return true;
}

// The system's trusted roots as PEM text; empty when the bundle cannot be read.
std::string SystemRoots() {
  std::string pem;
  // This is the path built into the OpenSSL library; the call does not consult the SSL_CERT_FILE
  // environment variable.
  const char* file = X509_get_default_cert_file();
  if (file && ReadFile(file, &pem) && HoldsCertificate(pem)) return pem;
  return "";
}

}  // namespace

std::unique_ptr<ldap::Connection> NewLdapConnection(const std::string& address, const toolkit::M& config) {
  auto conn = std::make_unique<ldap::Connection>();
  conn->Addr = address;
  std::string type = config.GetString("type");
  if (type == "ssl" || type == "tls") {
    conn->IsSSL = true;
    toolkit::M tls = config.Get("tlsconfig").AsM();
    // Without a "tlsconfig" the connection stays TLS and keeps the client's default TlsConfig.
    if (!tls.IsNil()) {
      conn->TlsConfig.ServerName = tls.GetString("servername");
      conn->TlsConfig.RootCAPem = tls.GetString("rootcapem");
      const toolkit::Value* only = tls.Find("onlygivenroots");
      conn->TlsConfig.OnlyGivenRoots = only && only->Bool();
    }
  }
  return conn;
}

std::string ReadCertificateFiles(const std::vector<std::string>& files) {
  std::string roots;
  for (size_t i = 0; i < files.size(); ++i) {
    std::string pem;
    bool added = ReadFile(files[i], &pem) && HoldsCertificate(pem);
    // The whole file is added, so a bundle brings all its certificates. The line break keeps one
    // file's END line apart from the next one's BEGIN line when a file lacks a final newline.
    if (added) roots += pem + "\n";
    Println("Certificate", static_cast<int64_t>(i + 1), "# Added :", added);
  }
  return roots;
}

void PrintLdapSettings(const std::string& loginID, const LdapSettings& s) {
  Println("#Type :", s.LDAPType);
  Println("#ServerName : ", s.ServerNameLDAP);
  Println("#Address : ", s.AddressLDAP);
  Println("#BaseDN : ", s.BaseDNLDAP);
  if (!s.UserAuthAttrLDAP.empty()) Println("#UserAuthAttrLDAP : ", s.UserAuthAttrLDAP);
  if (!s.UserDNLDAP.empty()) Println("#UserDNLDAP : ", s.UserDNLDAP);
  Println("#Username : ", loginID);
}

LdapCheck BindUser(const std::string& username, const std::string& password, const toolkit::M& loginconf,
                   const std::string& bindUsername, const std::string& bindPassword,
                   const std::function<void(ldap::Connection&, LdapCheck&)>& then) {
  LdapCheck out;
  Println("# Connecting to LDAP");
  // A steady clock keeps the printed duration right when the system time is changed during the
  // check.
  auto start = std::chrono::steady_clock::now();
  auto conn = NewLdapConnection(loginconf.GetString("address"), loginconf);
  if (auto err = conn->Connect()) {
    Println("#ERROR Connecting to LDAP", err.Text());
    conn->Close();
    out.err = err.ToError();
    return out;
  }
  // An account name of blanks only counts as none; otherwise it is sent as configured, untrimmed.
  if (!Trim(bindUsername).empty()) {
    // Both binds run on the same connection, and a later bind replaces the earlier identity. The
    // user's bind therefore comes last, and `then` works with the user's rights, not the bind
    // account's.
    if (auto err = conn->Bind(bindUsername, bindPassword)) {
      Println("#ERROR Binding to LDAP  with username : ", username, " - ", err.Text());
      out.err = err.ToError();
    } else if (auto uerr = conn->Bind(username, password)) {
      Println("#ERROR Binding to LDAP with username : ", username, " - ", uerr.Text());
      out.err = uerr.ToError();
    } else {
      out.cond = true;
    }
  } else if (auto err = conn->Bind(username, password)) {
    Println("#ERROR Binding to LDAP  with username : ", username, " - ", err.Text());
    out.err = err.ToError();
  } else {
    out.cond = true;
  }
  // Has to run before Close, as the callback searches on this connection. It receives out by
  // reference and can fill in the information.
  if (out.cond && then) then(*conn, out);
  Println("# Closing LDAP Connection");
  conn->Close();
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  Println("# Connection Time : ", toolkit::FormatValue(secs) + "s");
  return out;
}

// With attribute "uid" and users' DN "ou=people,dc=example", "jdoe" becomes
// "uid=jdoe,ou=people,dc=example"; without the attribute it starts with "CN=jdoe", and without the
// DN it is just "uid=jdoe". With neither, the id goes out as typed, since it is then not part of a
// DN. An administrator login ignores the id.
std::string BuildBindName(const std::string& loginID, const LdapSettings& s) {
  if (s.IsAdminLogin) return s.BaseDNLDAP;
  if (s.UserAuthAttrLDAP.empty() && s.UserDNLDAP.empty()) return loginID;
  // Escaping keeps a comma or plus sign in the id inside the attribute's value instead of starting
  // a new DN component.
  std::string rdn = (s.UserAuthAttrLDAP.empty() ? std::string("CN") : s.UserAuthAttrLDAP) + "=" + ldap::EscapeDN(loginID);
  if (s.UserDNLDAP.empty()) return rdn;
  return rdn + "," + s.UserDNLDAP;
}

// A blank attribute compares the name with CN, so "jdoe" gives "(CN=jdoe)"; otherwise the name is
// compared as a whole DN. Escaping makes a "*" in the name match literally, not as a wildcard.
std::string BuildSearchFilter(const std::string& bindName, const std::string& userAuthAttr) {
  if (Trim(userAuthAttr).empty()) return "(CN=" + ldap::EscapeFilter(bindName) + ")";
  return "(distinguishedName=" + ldap::EscapeFilter(bindName) + ")";
}

toolkit::M BuildLoginConf(const LdapSettings& s) {
  toolkit::M conf;
  conf.Set("address", s.AddressLDAP);
  conf.Set("basedn", s.BaseDNLDAP);
  // A plain connection needs no certificates, so the files are neither read nor reported.
  if (s.LDAPType.empty()) return conf;
  conf.Set("type", s.LDAPType);
  std::string roots = ReadCertificateFiles(s.LDAPCertificate);
  // The configured certificates are trusted together with the system's roots.
  if (!roots.empty()) roots = SystemRoots() + "\n" + roots;
  // roots is still empty here when no configured file added a certificate.
  conf.Set("tlsconfig", toolkit::M{{"servername", s.ServerNameLDAP}, {"rootcapem", roots}});
  return conf;
}

LdapCheck LoginLdapV2(const std::string& loginID, const std::string& password, const LdapSettings& s,
                      toolkit::M* loginconf) {
  if (!s.LDAPType.empty()) PrintLdapSettings(loginID, s);
  toolkit::M conf = BuildLoginConf(s);
  // Handed over before the bind, so the caller has the configuration after a failed login too; a
  // null pointer skips it.
  if (loginconf) *loginconf = conf;
  std::string bindName = BuildBindName(loginID, s);
  Println("Binding using : ", Trim(s.BindUsernameLDAP).empty() ? bindName : s.BindUsernameLDAP);
  return checkloginldapV2(bindName, password, conf, s);
}

LdapCheck checkloginldapV2(const std::string& username, const std::string& password, const toolkit::M& loginconf,
                           const LdapSettings& s) {
  // LDAP treats a simple bind with a name and no password as unauthenticated, and a server may
  // answer it with success. Without this test such an answer would pass for a proven password.
  if (password.empty()) {
    LdapCheck refused;
    refused.err = toolkit::Error("Invalid Login ID / Password");
    return refused;
  }
  // The bind proved the password; a few display attributes are read on the same connection.
  return BindUser(username, password, loginconf, s.BindUsernameLDAP, s.BindPasswordLDAP,
                  [&](ldap::Connection& conn, LdapCheck& out) {
      Println("# Getting some Information from LDAP ");

      ldap::SearchRequest req;
      req.BaseDN = loginconf.GetString("basedn");
      req.Scope = ldap::ScopeWholeSubtree;
      req.DerefAliases = ldap::DerefAlways;
      req.Filter = BuildSearchFilter(username, s.UserAuthAttrLDAP);
      const LdapDataList& names = s.LDAP_DATA;
      // Unset names are left out. If all four are unset, the request names no attributes and the
      // loop below copies nothing.
      for (const std::string* n : {&names.LDAP_DATA_FullName, &names.LDAP_DATA_FirstName, &names.LDAP_DATA_LastName,
                                   &names.LDAP_DATA_UserCountry})
        if (!n->empty()) req.Attributes.push_back(*n);
      std::string joined;
      for (size_t i = 0; i < req.Attributes.size(); ++i) joined += (i ? ", " : "") + req.Attributes[i];
      Println("Filter : ", req.Filter);
      Println("Attributes : ", joined);

      auto [result, serr] = conn.Search(req);
      // A failed search is only printed: cond stays true and err stays unset, because the bind has
      // already decided the login.
      if (serr) Println("#ERROR Getting information from LDAP : ", serr.Text());
      for (const auto& entry : result.Entries) {
        if (!entry) continue;
        for (const auto& name : req.Attributes) {
          std::vector<std::string> values = entry->GetAttributeValues(name);
          std::string value;
          // Several values of one attribute are joined, so "a" and "b" become "a|b".
          for (size_t i = 0; i < values.size(); ++i) value += (i ? "|" : "") + values[i];
          // An empty value never replaces one found in an earlier entry; a non-empty one does, so
          // the last entry wins.
          if (value.empty()) continue;
          if (name == names.LDAP_DATA_FullName)
            out.information.LDAP_DATA_FullName = value;
          else if (name == names.LDAP_DATA_FirstName)
            out.information.LDAP_DATA_FirstName = value;
          else if (name == names.LDAP_DATA_LastName)
            out.information.LDAP_DATA_LastName = value;
          else if (name == names.LDAP_DATA_UserCountry)
            out.information.LDAP_DATA_UserCountry = value;
        }
      }
      Println("# Information Achieved : ");
      Println("# - LDAP_DATA_FullName : ", out.information.LDAP_DATA_FullName);
      Println("# - LDAP_DATA_FirstName : ", out.information.LDAP_DATA_FirstName);
      Println("# - LDAP_DATA_LastName : ", out.information.LDAP_DATA_LastName);
      Println("# - LDAP_DATA_UserCountry : ", out.information.LDAP_DATA_UserCountry);
                  });
}

bool checkloginldapV1(const std::string& username, const std::string& password, const toolkit::M& loginconf) {
  if (password.empty()) return false;
  toolkit::M conf = loginconf.IsNil() ? toolkit::M() : loginconf;
  std::string type = conf.GetString("type");
  // The entries are copied into a separate M, so setting "tlsconfig" below leaves the caller's
  // configuration as it was.
  toolkit::M effective;
  for (const auto& e : conf.Entries()) effective.Set(e.key, e.value);
  // A stored configuration holds no TLS settings: TLS then trusts the system's roots and checks the
  // address's host name.
  if (type == "ssl" || type == "tls") effective.Set("tlsconfig", toolkit::M{{"servername", ""}, {"rootcapem", ""}});
  auto conn = NewLdapConnection(effective.GetString("address"), effective);
  if (conn->Connect()) {
    conn->Close();
    return false;
  }
  // Bind returns an error that tests true on failure, hence the negation.
  bool ok = !conn->Bind(username, password);
  conn->Close();
  return ok;
}

}  // namespace acl
