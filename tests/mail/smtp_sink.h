// SmtpSink: the local SMTP server of the mail tests (smtp_sink.py on Debian's python3-aiosmtpd) in a
// temporary folder of its own, on a loopback port of its own. With TLS it offers and requires STARTTLS
// before AUTH, under a certificate for 127.0.0.1 made here (its CAFile is what clients trust); without
// it, it offers AUTH on the plain connection and no STARTTLS.
//
// The sink reports each event (EHLO, AUTH, MAIL) on a line before it answers the client, so once a
// client's call has returned, Events() holds everything that exchange did. WaitForMail waits for the
// next captured message; its limit of a minute only guards against a hang.
//
// One test thread uses a sink; the destructor stops the server and removes the folder.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "toolkit/m.h"

namespace mail_test {

struct CapturedMail {
  bool tls = false;         // it came over TLS
  std::string from;         // the envelope sender
  std::vector<std::string> to;
  toolkit::M headers;       // as a mail reader decodes them
  std::string contentType;  // "text/html"
  std::string charset;
  std::string body;         // decoded
  std::string raw;          // the bytes as received
};

class SmtpSink {
 public:
  SmtpSink(bool tls, const std::string& login, const std::string& password);
  ~SmtpSink();
  SmtpSink(const SmtpSink&) = delete;
  SmtpSink& operator=(const SmtpSink&) = delete;

  // Empty once the sink listens; otherwise why it does not.
  const std::string& StartError() const { return error_; }
  int Port() const { return port_; }
  // "127.0.0.1:<port>", the form of a mail host setting.
  std::string HostSetting() const;
  // The PEM file of the sink's certificate (TLS only).
  const std::string& CAFile() const { return cert_; }
  const std::string& Folder() const { return folder_; }

  // Every event line the sink wrote so far ("EHLO 1", "AUTH 1 <login> 1", "MAIL 1 <file>").
  std::vector<std::string> Events();
  // The events of one kind ("AUTH", "MAIL", "EHLO").
  std::vector<std::string> Events(const std::string& kind);
  // Hold(true): from now on a client's EHLO is reported and left unanswered (the connection held open)
  // until Hold(false) answers it and every later one. Returns once the sink confirmed the change.
  bool Hold(bool held);
  // Waits for the n-th EHLO event since the sink started (1 is the first); false when none comes within
  // a minute.
  bool WaitForEhlo(size_t n);
  // The next message not yet taken; none when no message comes within a minute.
  std::optional<CapturedMail> WaitForMail();

 private:
  // Reads what the sink wrote; waits up to `millis` for more (0: only what is there).
  bool ReadSome(int millis);
  std::optional<std::string> WaitForLine(const std::string& prefix, size_t& from);

  std::string folder_, cert_, key_, error_;
  pid_t pid_ = -1;
  int out_ = -1, in_ = -1;
  int port_ = 0;
  std::string pending_;
  std::vector<std::string> lines_;
  size_t mailsTaken_ = 0;
};

}  // namespace mail_test
