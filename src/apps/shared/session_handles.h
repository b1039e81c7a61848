// Sealed session handles: what a page that is not an administrator's gets in place of a session id.
//
// A handle is the AES-GCM sealing (toolkit::EncryptAES) of a fixed purpose label, the application's
// name and the session id under the process's handle key, so it opens only for that purpose and that
// application, never holds the id's text, and two seals of one id differ. The key is the environment
// variable PXQ_SESSION_HANDLE_KEY (32 characters: AES-256); when it is unset or of another length the
// process draws a random key from the cryptographic source and logs one line saying that handles last
// until a restart (a WARNING for the wrong length). The key is never an application's string-cipher
// key.
//
// A SessionHandles is immutable once made and may be shared by any number of threads.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "toolkit/error.h"

namespace appshared {

// The environment variable of the handle key and the key's length in characters.
inline constexpr const char* kSessionHandleKeyVariable = "PXQ_SESSION_HANDLE_KEY";
inline constexpr size_t kSessionHandleKeyLength = 32;

class SessionHandles {
 public:
  // Where the one line about a drawn key goes: its type ("INFO", "WARNING") and its text.
  using LogSink = std::function<void(const std::string& type, const std::string& text)>;

  // The key of PXQ_SESSION_HANDLE_KEY, or a drawn one (logged to `log`, or to the standard log without
  // one).
  static SessionHandles FromEnvironment(const LogSink& log = {});
  // The key text as given (its 32 bytes are the key); a key of another length is the caller's fault
  // and every seal then fails.
  explicit SessionHandles(std::string key);

  // The handle of the session id for the application.
  std::pair<std::string, toolkit::Error> Seal(const std::string& application, const std::string& sessionID) const;
  // The session id of a handle the same key sealed for the application; "invalid session handle" for
  // any other text (changed, of another application or key, no handle at all).
  std::pair<std::string, toolkit::Error> Open(const std::string& application, const std::string& handle) const;

 private:
  std::string key_;
};

// The process's handles, made from the environment on the first call (the server calls it at start,
// so the line about a drawn key is written then).
const SessionHandles& ProcessSessionHandles();
// Seal and Open of the process's handles.
std::pair<std::string, toolkit::Error> SealSessionHandle(const std::string& application, const std::string& sessionID);
std::pair<std::string, toolkit::Error> OpenSessionHandle(const std::string& application, const std::string& handle);

}  // namespace appshared
