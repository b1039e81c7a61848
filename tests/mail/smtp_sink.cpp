#include "mail/smtp_sink.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "httpget/loopback_service.h"
#include "toolkit/json.h"

#ifndef PXQ_SMTP_SINK_SCRIPT
#error "PXQ_SMTP_SINK_SCRIPT names tests/mail/smtp_sink.py"
#endif

namespace mail_test {

namespace {

constexpr int kLimitMillis = 60000;  // only a guard against a hang

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

SmtpSink::SmtpSink(bool tls, const std::string& login, const std::string& password) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "pxq-smtp-sink-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) {
    error_ = "mkdtemp failed";
    return;
  }
  folder_ = tmpl;
  std::vector<std::string> argv = {"/usr/bin/python3", PXQ_SMTP_SINK_SCRIPT, folder_, login, password};
  if (tls) {
    cert_ = folder_ + "/sink-cert.pem";
    key_ = folder_ + "/sink-key.pem";
    if (!httpget_test::MakeLoopbackCertificate(cert_, key_)) {
      error_ = "the sink's certificate could not be made";
      return;
    }
    argv.push_back(cert_);
    argv.push_back(key_);
  }
  int out[2], in[2];
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(in, O_CLOEXEC) != 0) {
    error_ = "pipe failed";
    return;
  }
  const pid_t parent = ::getpid();
  pid_ = ::fork();
  if (pid_ == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(126);
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(in[0]);
  out_ = out[0];
  in_ = in[1];
  if (pid_ < 0) {
    error_ = "fork failed";
    return;
  }
  size_t from = 0;
  auto line = WaitForLine("LISTENING ", from);
  if (!line) {
    error_ = "the sink did not start (is python3-aiosmtpd installed for /usr/bin/python3?)";
    return;
  }
  port_ = std::atoi(line->c_str() + 10);
}

SmtpSink::~SmtpSink() {
  if (in_ >= 0) ::close(in_);
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  if (out_ >= 0) ::close(out_);
  std::error_code ec;
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
}

std::string SmtpSink::HostSetting() const { return "127.0.0.1:" + std::to_string(port_); }

bool SmtpSink::ReadSome(int millis) {
  if (out_ < 0) return false;
  pollfd p{out_, POLLIN, 0};
  if (::poll(&p, 1, millis) <= 0) return false;
  char buf[4096];
  const ssize_t n = ::read(out_, buf, sizeof buf);
  if (n <= 0) return false;
  pending_.append(buf, static_cast<size_t>(n));
  for (size_t nl = pending_.find('\n'); nl != std::string::npos; nl = pending_.find('\n')) {
    lines_.push_back(pending_.substr(0, nl));
    pending_.erase(0, nl + 1);
  }
  return true;
}

std::optional<std::string> SmtpSink::WaitForLine(const std::string& prefix, size_t& from) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLimitMillis);
  for (;;) {
    for (; from < lines_.size(); ++from)
      if (lines_[from].rfind(prefix, 0) == 0) return lines_[from++];
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd p{out_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
    if (!ReadSome(0)) return std::nullopt;  // the sink ended
  }
}

std::vector<std::string> SmtpSink::Events() {
  while (ReadSome(0)) {
  }
  return lines_;
}

std::vector<std::string> SmtpSink::Events(const std::string& kind) {
  std::vector<std::string> out;
  for (const auto& line : Events())
    if (line.rfind(kind + " ", 0) == 0) out.push_back(line);
  return out;
}

bool SmtpSink::Hold(bool held) {
  const std::string command = held ? "HOLD\n" : "RELEASE\n";
  if (in_ < 0 || ::write(in_, command.data(), command.size()) != static_cast<ssize_t>(command.size())) return false;
  size_t from = lines_.size();
  return WaitForLine(held ? "HOLDING" : "RELEASED", from).has_value();
}

bool SmtpSink::WaitForEhlo(size_t n) {
  size_t from = 0, seen = 0;
  while (seen < n) {
    if (!WaitForLine("EHLO ", from)) return false;
    ++seen;
  }
  return true;
}

std::optional<CapturedMail> SmtpSink::WaitForMail() {
  size_t seen = 0, from = 0;
  std::optional<std::string> line;
  do {
    line = WaitForLine("MAIL ", from);
    if (!line) return std::nullopt;
  } while (seen++ < mailsTaken_);
  ++mailsTaken_;
  CapturedMail m;
  m.tls = line->compare(5, 1, "1") == 0;
  const std::string eml = line->substr(7);
  m.raw = ReadFile(eml);
  const std::string jsonPath = eml.substr(0, eml.size() - 4) + ".json";
  auto [tree, err] = toolkit::ParseJson(ReadFile(jsonPath));
  if (err || !tree.IsMap()) return std::nullopt;
  toolkit::M seen_ = tree.AsM();
  m.from = seen_.GetString("from");
  for (const auto& r : seen_.Get("to").Items()) m.to.push_back(r.Str());
  m.headers = seen_.Get("headers").AsM();
  m.contentType = seen_.GetString("content_type");
  m.charset = seen_.GetString("charset");
  m.body = seen_.GetString("body");
  return m;
}

}  // namespace mail_test
