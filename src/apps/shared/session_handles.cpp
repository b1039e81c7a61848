/*
 * Turns a session id into an encrypted handle tied to one application, and back. Sealing encrypts
 * the purpose, the application name and the id, joined by line feeds; opening decrypts and accepts
 * the text only if it starts with the same purpose and application. The free functions share one
 * instance per process, whose key comes from the environment or is drawn at random.
 */
#include "apps/shared/session_handles.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "toolkit/log_engine.h"
#include "toolkit/random.h"
#include "toolkit/sealing.h"
#include "toolkit/time.h"

namespace appshared {

namespace {

// Names the sealed text's use, so a text sealed for anything else under the same key does not open.
constexpr const char* kHandlePurpose = "pxq-session-handle";
constexpr char kHandleSeparator = '\n';

void StandardLogLine(const std::string& type, const std::string& text) {
  static std::mutex mu;
  std::string line = toolkit::FormatLogLine(type + " ", toolkit::Time::Now(), text);
  // The line is formatted before the lock is taken; the lock keeps lines from different threads
  // from mixing.
  std::lock_guard lock(mu);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

// Shared by both ways Open can fail, so the caller cannot tell a failed decryption from a handle
// of another application.
toolkit::Error InvalidHandle() { return toolkit::Error("invalid session handle"); }

}  // namespace

SessionHandles SessionHandles::FromEnvironment(const LogSink& log) {
  LogSink sink = log ? log : LogSink(&StandardLogLine);
  const char* env = std::getenv(kSessionHandleKeyVariable);
  // Only a value of exactly the required length in bytes is used; it is neither padded nor cut.
  if (env && std::string(env).size() == kSessionHandleKeyLength) return SessionHandles(env);
  if (env) {
    sink("WARNING", std::string(kSessionHandleKeyVariable) + " is not " + std::to_string(kSessionHandleKeyLength) +
                        " characters long; a random session handle key is used, so handles last until a restart");
  } else {
    sink("INFO", std::string(kSessionHandleKeyVariable) +
                     " is not set; a random session handle key is used, so handles last until a restart");
  }
  return SessionHandles(toolkit::RandomString(static_cast<int>(kSessionHandleKeyLength)));
}

SessionHandles::SessionHandles(std::string key) : key_(std::move(key)) {}

std::pair<std::string, toolkit::Error> SessionHandles::Seal(const std::string& application,
                                                            const std::string& sessionID) const {
  // Without this, application "a\nb" with id "c" and application "a" with id "b\nc" would seal the
  // same text. The id may hold line feeds because it comes last.
  if (application.find(kHandleSeparator) != std::string::npos)
    return {"", toolkit::Error("the application name holds a line feed")};
  std::string plain = std::string(kHandlePurpose) + kHandleSeparator + application + kHandleSeparator + sessionID;
  auto [sealed, err] = toolkit::EncryptAES(plain, key_);
  if (err) return {"", toolkit::Error("the session handle could not be sealed: " + err.Text())};
  return {sealed, toolkit::Error()};
}

std::pair<std::string, toolkit::Error> SessionHandles::Open(const std::string& application,
                                                            const std::string& handle) const {
  auto [plain, err] = toolkit::DecryptAES(handle, key_);
  if (err) return {"", InvalidHandle()};
  const std::string head = std::string(kHandlePurpose) + kHandleSeparator + application + kHandleSeparator;
  // A text shorter than the head also compares unequal, so the substr below stays in range.
  if (plain.compare(0, head.size(), head) != 0) return {"", InvalidHandle()};
  return {plain.substr(head.size()), toolkit::Error()};
}

const SessionHandles& ProcessSessionHandles() {
  // Built once, on first use, even when threads race; later changes to the environment variable
  // have no effect on it.
  static const SessionHandles handles = SessionHandles::FromEnvironment();
  return handles;
}

std::pair<std::string, toolkit::Error> SealSessionHandle(const std::string& application,
                                                         const std::string& sessionID) {
  return ProcessSessionHandles().Seal(application, sessionID);
}

std::pair<std::string, toolkit::Error> OpenSessionHandle(const std::string& application,
                                                         const std::string& handle) {
  return ProcessSessionHandles().Open(application, handle);
}

}  // namespace appshared
