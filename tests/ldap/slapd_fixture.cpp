/*
 * Runs a real slapd for the tests, with its own certificate, configuration and data in a temporary
 * folder. Start prepares the folder, loads the data with slapadd and then starts the server,
 * trying new ports if it does not come up. Stop ends the process before it removes the folder. One
 * shared instance is started on first request and kept with its start error, and a test
 * environment stops it after the tests.
 */
#include "ldap/slapd_fixture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace ldaptest {

namespace {

// Runs a program with its output in `log`; answers its exit status (-1 when it could not start).
int Run(const std::vector<std::string>& argv, const std::string& log) {
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
    }
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    // _exit skips the exit handlers and stdio buffers copied from the parent. A program that
    // cannot be executed shows as status 127; -1 stands for a failed fork or an end by signal.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Binding to port 0 lets the kernel choose, and getsockname reads the choice. The socket is closed
// again, so another process can take the port before slapd does; Start retries for that reason.
// Returns 0 on failure.
int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }
  close(fd);
  return port;
}

// A probe by connecting: success means something is listening on the port, without any LDAP
// exchange.
bool Accepts(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

// A file that cannot be opened gives an empty string, which is enough for the error texts it is
// used in.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Find(const std::vector<std::string>& candidates) {
  for (const auto& c : candidates) {
    if (access(c.c_str(), X_OK) == 0) return c;
  }
  return {};
}

}  // namespace

// Returns an empty string on success, otherwise the reason. The folder is kept after a failure so
// that its logs can be read; Stop removes it.
std::string Slapd::Start() {
  std::string slapd = Find({"/usr/sbin/slapd"});
  std::string slapadd = Find({"/usr/sbin/slapadd"});
  std::string openssl = Find({"/usr/bin/openssl"});
  if (slapd.empty() || slapadd.empty() || openssl.empty()) {
    return "slapd, slapadd and openssl are needed (packages slapd and openssl)";
  }
  // mkdtemp writes the final name over the X characters, so this must be a writable array. The
  // member is set only after success, so Stop has no folder to remove when this fails.
  char tmpl[] = "/tmp/pxq-slapd-XXXXXX";
  if (!mkdtemp(tmpl)) return "cannot make a temporary folder";
  dir_ = tmpl;
  std::string log = dir_ + "/setup.log";
  std::filesystem::create_directory(dir_ + "/db");
  cert_ = dir_ + "/cert.pem";
  std::string key = dir_ + "/key.pem";
  if (Run({openssl, "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
           key, "-out", cert_, "-days", "2", "-subj", "/CN=localhost", "-addext",
           "subjectAltName=DNS:localhost,IP:127.0.0.1"},
          log) != 0) {
    return "openssl could not make the test certificate: " + ReadFile(log);
  }
  std::string conf = dir_ + "/slapd.conf";
  {
    // The inner block closes the stream, which writes the file out before slapadd reads it.
    std::ofstream c(conf);
    c << "include /etc/ldap/schema/core.schema\n"
         "include /etc/ldap/schema/cosine.schema\n"
         "include /etc/ldap/schema/inetorgperson.schema\n"
         "include /etc/ldap/schema/nis.schema\n"
         "modulepath /usr/lib/ldap\n"
         "moduleload back_mdb\n"
      << "pidfile " << dir_ << "/slapd.pid\n"
      << "TLSCertificateFile " << cert_ << "\n"
      << "TLSCertificateKeyFile " << key << "\n"
      << "sizelimit unlimited\n"
         "database mdb\n"
         "maxsize 104857600\n"
         "suffix \"dc=example,dc=com\"\n"
         "rootdn \"cn=admin,dc=example,dc=com\"\n"
      << "rootpw " << kAdminPassword << "\n"
      << "directory " << dir_ << "/db\n";
  }
  std::string ldif = dir_ + "/data.ldif";
  {
    std::ofstream d(ldif);
    d << "dn: dc=example,dc=com\nobjectClass: top\nobjectClass: dcObject\nobjectClass: organization\n"
         "o: Example\ndc: example\n\n"
         "dn: ou=people,dc=example,dc=com\nobjectClass: organizationalUnit\nou: people\n\n"
      << "dn: " << kAlice << "\nobjectClass: inetOrgPerson\ncn: alice\nsn: Liddell\nmail: alice@example.com\n"
      << "userPassword: " << kAlicePassword << "\n\n";
    for (int i = 0; i < kUsers; ++i) {
      char uid[16];
      std::snprintf(uid, sizeof uid, "user%03d", i);
      d << "dn: uid=" << uid << ",ou=people,dc=example,dc=com\nobjectClass: inetOrgPerson\nuid: " << uid
        << "\ncn: User " << uid << "\nsn: " << uid << "\n\n";
    }
  }
  // slapadd writes straight into the database files, so it has to finish before the server opens
  // them.
  if (Run({slapadd, "-q", "-f", conf, "-l", ldif}, log) != 0) return "slapadd failed: " + ReadFile(log);

  for (int attempt = 0; attempt < 5; ++attempt) {
    ldapPort_ = FreePort();
    ldapsPort_ = FreePort();
    // A missing or doubled port uses up one of the five attempts.
    if (ldapPort_ == 0 || ldapsPort_ == 0 || ldapPort_ == ldapsPort_) continue;
    std::string urls = "ldap://127.0.0.1:" + std::to_string(ldapPort_) + "/ ldaps://127.0.0.1:" +
                       std::to_string(ldapsPort_) + "/";
    std::string slog = dir_ + "/slapd.log";
    pid_t pid = fork();
    if (pid < 0) return "fork failed";
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);  // the server never outlives a crashed test binary
      int fd = open(slog.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      if (fd >= 0) {
        dup2(fd, 1);
        dup2(fd, 2);
      }
      // With -d, slapd stays in the foreground, so the forked pid is the server itself and the
      // later waits and signals reach it.
      const char* uid = getuid() == 0 ? "root" : nullptr;
      if (uid) {
        execl(slapd.c_str(), slapd.c_str(), "-f", conf.c_str(), "-h", urls.c_str(), "-d", "0", "-u", "root", "-g",
              "root", static_cast<char*>(nullptr));
      } else {
        execl(slapd.c_str(), slapd.c_str(), "-f", conf.c_str(), "-h", urls.c_str(), "-d", "0",
              static_cast<char*>(nullptr));
      }
      _exit(127);
    }
    pid_ = pid;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool exited = false;
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      // Notices an early exit, for example when a port was taken meanwhile, so the next attempt
      // starts at once. The process is reaped here, so the pid must not be signalled afterwards.
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited = true;
        break;
      }
      // Both listeners must answer. On success pid_ stays set for Stop.
      if (Accepts(ldapPort_) && Accepts(ldapsPort_)) return {};
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!exited) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }
  return "slapd did not start: " + ReadFile(dir_ + "/slapd.log");
}

void Slapd::Stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    // Gives the server up to 60 seconds to shut down by itself, then kills it. Either way it is
    // reaped before its folder is removed below.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool gone = false;
    while (std::chrono::steady_clock::now() < deadline) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        gone = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!gone) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }
  if (!dir_.empty()) {
    std::error_code ec;
    // The error_code form reports a failure without throwing. Clearing the path and the pid makes
    // a second Stop do nothing.
    std::filesystem::remove_all(dir_, ec);
    dir_.clear();
  }
}

namespace {

Slapd* g_slapd = nullptr;
std::string* g_error = nullptr;

class SlapdEnvironment : public testing::Environment {
 public:
  void SetUp() override {}
  void TearDown() override {
    // Null when no test asked for the server. After a failed start the object exists, and Stop
    // still removes the folder.
    if (g_slapd) {
      g_slapd->Stop();
      delete g_slapd;
      g_slapd = nullptr;
    }
  }
};

// Registered during static initialization, before the tests run. GoogleTest takes ownership of the
// object, so it must not be deleted here.
[[maybe_unused]] testing::Environment* const kEnv = testing::AddGlobalTestEnvironment(new SlapdEnvironment);

}  // namespace

Slapd& SharedSlapd() {
  // The pointer is set before Start and stays set if that fails, so later callers get the stored
  // error instead of another slow attempt.
  if (!g_slapd) {
    g_slapd = new Slapd();
    g_error = new std::string(g_slapd->Start());
  }
  return *g_slapd;
}

const std::string& SharedSlapdError() {
  // Called for its effect: it makes sure g_error is set before it is read.
  SharedSlapd();
  return *g_error;
}

}  // namespace ldaptest
