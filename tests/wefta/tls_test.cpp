// Serving over TLS: a self-signed certificate made for the test, a libcurl client on loopback.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "test_server.h"
#include "wefta/container.h"

namespace wefta_test {
namespace {

// Writes a self-signed certificate for 127.0.0.1 and its key as PEM files.
bool MakeCertificate(const std::string& certPath, const std::string& keyPath) {
  EVP_PKEY* key = EVP_RSA_gen(2048);
  if (!key) return false;
  X509* cert = X509_new();
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  // The validity window runs from an hour before now to an hour after, so a certificate made
  // during the run is already valid at the handshake.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  // Issuer and subject are the same name, which lets the client load this one certificate as its
  // own trust anchor.
  X509_set_issuer_name(cert, name);
  // Signing comes after every field is set because the signature covers them; the call returns the
  // signature's length, or 0 on failure.
  bool ok = X509_sign(cert, key, EVP_sha256()) > 0;
  FILE* f = std::fopen(certPath.c_str(), "wb");
  // Once a step has failed, `ok` keeps later PEM writes from running, yet each opened file is
  // still closed and both OpenSSL objects are freed.
  ok = ok && f && PEM_write_X509(f, cert);
  if (f) std::fclose(f);
  f = std::fopen(keyPath.c_str(), "wb");
  ok = ok && f && PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
  if (f) std::fclose(f);
  X509_free(cert);
  EVP_PKEY_free(key);
  return ok;
}

// libcurl calls this once per chunk of body or header line, so it appends; returning any count
// other than size * n would abort the transfer.
size_t Collect(char* p, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(p, size * n);
  return size * n;
}

TEST(Tls, ServesOverTlsAndMarksTheSessionCookieSecure) {
  TempDir dir;
  std::string cert = (dir.Path() / "cert.pem").string(), key = (dir.Path() / "key.pem").string();
  ASSERT_TRUE(MakeCertificate(cert, key));
  LogCapture capture;
  wefta::Server server;
  server.SetLog(capture.Log());
  server.Limits.threads = 2;
  server.UseSSL = true;
  server.CertificatePath = cert;
  server.PrivateKeyPath = key;
  wefta::RouteFunctions other{{"who", [](wefta::WebContext& k) {
                                 // Uses the session within the request, as the checks below expect
                                 // its cookie in the answer.
                                 k.Session("x");
                                 k.Config.OutputType = wefta::OutputHTML;
                                 return toolkit::Value(k.Request->TLS ? "tls" : "plain");
                               }}};
  // Port 0 lets the system pick a free port, which is read back through Port() for the URL.
  wefta::PrepareContainer({"127.0.0.1:0"}, server, other, {});
  ASSERT_FALSE(server.Start());

  CURL* curl = curl_easy_init();
  ASSERT_NE(curl, nullptr);
  std::string body, headers;
  std::string url = "https://127.0.0.1:" + std::to_string(server.Port()) + "/who";
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CAINFO, cert.c_str());
  // Only the host name comparison is turned off; the chain is still verified against CAINFO, which
  // is libcurl's default.
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, Collect);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &headers);
  CURLcode rc = curl_easy_perform(curl);
  // The handle is freed before the assertion, which returns from the test on failure.
  curl_easy_cleanup(curl);
  ASSERT_EQ(rc, CURLE_OK) << curl_easy_strerror(rc);
  EXPECT_EQ(body, "tls");
  EXPECT_NE(headers.find("WeftaSessionId="), std::string::npos) << headers;
  EXPECT_NE(headers.find("; Secure"), std::string::npos) << headers;
}

TEST(Tls, MissingFilesAreAStartError) {
  LogCapture capture;
  wefta::Server server;
  server.SetLog(capture.Log());
  server.Address = "127.0.0.1:0";
  server.UseSSL = true;
  // With both paths left empty, Start fails and the reason is looked for in the log; the second
  // server has paths to nonexistent files, and there the returned error's text is checked.
  EXPECT_TRUE(server.Start());
  EXPECT_TRUE(capture.WaitFor("Both certificate.pem and privatekey.pem full path should be defined when using SSL"));
  wefta::Server other;
  other.SetLog(capture.Log());
  other.Address = "127.0.0.1:0";
  other.UseSSL = true;
  other.CertificatePath = "/nonexistent/cert.pem";
  other.PrivateKeyPath = "/nonexistent/key.pem";
  toolkit::Error err = other.Start();
  EXPECT_NE(err.Text().find("cannot load the certificate"), std::string::npos) << err.Text();
}

}  // namespace
}  // namespace wefta_test
