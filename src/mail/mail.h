// mail: one HTML message handed to an SMTP submission server, for the password-reset mails of the
// business applications.
//
// Send connects to the settings' host (port 587 unless "host:port" names another), always upgrades the
// connection with STARTTLS before anything else is said (a server that does not offer it gets no
// credentials and the send fails), verifies the server's certificate and host name against the system's
// authorities or the CA file of the settings, logs in with the sender and the password, and submits the
// message. Both addresses must each be one plain address ("local@domain", nothing else): anything else
// is refused before a connection is made, so no header or command can be smuggled in through them.
// Connecting and the whole exchange are bounded by the settings' time-outs.
//
// A failure's text names the step that failed ("mail: connecting to ...", "mail: STARTTLS ...",
// "mail: login ...", "mail: sending the message ...") with the client's own description. The password
// never appears in an error text, and nothing here writes a log line.
//
// Thread-safe: every call uses a client of its own; the library's one-time set-up is guarded.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "toolkit/error.h"
#include "toolkit/time.h"

namespace mail {

// The submission port used when the host names none.
inline constexpr int kSubmissionPort = 587;

struct Settings {
  std::string Host;                  // "host", "host:port" or "[v6 address]:port"
  std::string Sender;                // the From address, the envelope sender and the login name
  std::string Password;              // the login's password; never logged
  std::string CAFile;                // a PEM file of trusted authorities; empty: the system's
  int64_t ConnectTimeoutMs = 10000;  // bounds reaching the server
  int64_t TransferTimeoutMs = 60000; // bounds the whole exchange, connecting included

  // Host, Sender and Password are all set.
  bool Configured() const { return !Host.empty() && !Sender.empty() && !Password.empty(); }
};

struct Message {
  std::string To;        // one plain address
  std::string Subject;   // UTF-8; written encoded when it is not plain ASCII
  std::string HtmlBody;  // UTF-8 HTML, sent as "text/html; charset=UTF-8"
};

// One plain address: a local part of letters, digits and !#$%&'*+-/=?^_`{|}~ in dot-separated runs,
// "@", and a domain of dot-separated labels of letters, digits and inner hyphens (or an address literal
// in brackets); at most 254 bytes. No blanks, no angle brackets, no names, no list.
bool IsPlainAddress(std::string_view address);

// The host and the port of a "host[:port]" setting; an error when it is empty, holds anything but a
// host name or address and a port of 1 to 65535.
struct HostPort {
  std::string Host;  // without brackets
  int Port = kSubmissionPort;
};
std::pair<HostPort, toolkit::Error> ParseHost(const std::string& setting);

// The message as it goes on the wire (CRLF line ends): From, To, Subject, Date (of `now`, in UTC),
// Message-ID (`id` at the sender's domain), MIME-Version and Content-Type headers, then the body
// (unchanged when it is plain ASCII in lines of at most 998 bytes, else quoted-printable). An error
// when an address is not plain.
std::pair<std::string, toolkit::Error> Compose(const std::string& from, const Message& m, const toolkit::Time& now,
                                               const std::string& id);

// Sends the message; an empty error once the server accepted it.
toolkit::Error Send(const Settings& settings, const Message& m);

}  // namespace mail
