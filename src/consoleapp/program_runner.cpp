/*
 * Starts a program without a shell, waits for it and turns its end into an error value, empty only
 * for exit status 0. When input is given, a socket pair becomes the child's standard input, and a
 * thread sends the text while the caller waits. The PATH search and the quoted text are separate
 * helpers that RunProgram does not call, so a caller checks or prints beforehand.
 */
#include "consoleapp/program_runner.h"

#include <errno.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

extern char** environ;

namespace consoleapp {

namespace {

std::string Quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    // Escapes quotes and backslashes so that an argument's end stays visible: a"b is printed as
    // "a\"b".
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

bool ProgramOnPath(const std::string& program) {
  if (program.empty()) return false;
  auto runnable = [](const std::string& path) {
    struct stat st;
    // The regular-file test matters because folders usually carry the execute bit too and would
    // pass access alone.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
  };
  if (program.find('/') != std::string::npos) return runnable(program);
  const char* env = ::getenv("PATH");
  const std::string path = env ? env : "/bin:/usr/bin";
  for (size_t at = 0;;) {
    const size_t colon = path.find(':', at);
    std::string dir = path.substr(at, colon == std::string::npos ? std::string::npos : colon - at);
    // A PATH of "/bin::/usr/bin" is tried as "/bin", ".", "/usr/bin"; the last entry has no colon
    // after it and ends the search.
    if (dir.empty()) dir = ".";
    if (runnable(dir + "/" + program)) return true;
    if (colon == std::string::npos) return false;
    at = colon + 1;
  }
}

std::string ArgumentsText(const std::string& program, const std::vector<std::string>& args) {
  std::string out = Quoted(program);
  for (const auto& a : args) out += " " + Quoted(a);
  return out;
}

toolkit::Error RunProgram(const std::string& program, const std::vector<std::string>& args,
                          const std::optional<std::string>& input) {
  std::vector<std::string> owned;
  owned.push_back(program);
  owned.insert(owned.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of owned, so that list must be complete first and outlive
  // the spawn call; growing it later could move the strings.
  for (auto& a : owned) argv.push_back(a.data());
  argv.push_back(nullptr);

  int sv[2] = {-1, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (input) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
      posix_spawn_file_actions_destroy(&actions);
      return toolkit::Error(std::string("socketpair: ") + ::strerror(errno));
    }
    // The copy at descriptor 0 loses the close-on-exec flag and stays open in the program, while
    // the flagged originals vanish at exec.
    posix_spawn_file_actions_adddup2(&actions, sv[1], 0);
  }
  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its copy of the child's end: with it open, a send to a program that has
  // ended could block instead of failing, and the join below would hang.
  if (input) ::close(sv[1]);
  if (rc != 0) {
    if (input) ::close(sv[0]);
    return toolkit::Error("exec: \"" + program + "\": " + ::strerror(rc));
  }
  std::thread feeder;
  if (input) {
    // Fed beside the wait, so a program that stops reading early never blocks the caller.
    feeder = std::thread([fd = sv[0], text = *input] {
      size_t done = 0;
      while (done < text.size()) {
        // MSG_NOSIGNAL makes a closed reader an error return rather than a SIGPIPE that could end
        // the whole process. A send may take only part: after 4 of 10 bytes the next one starts at
        // offset 4 with 6 left.
        ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
      ::shutdown(fd, SHUT_WR);
      ::close(fd);
    });
  }
  int status = 0;
  pid_t w;
  do {
    w = ::waitpid(pid, &status, 0);
  } while (w < 0 && errno == EINTR);
  // Joined on the failed-wait path too, since destroying a joinable thread terminates the process.
  if (feeder.joinable()) feeder.join();
  if (w < 0) return toolkit::Error(std::string("wait: ") + ::strerror(errno));
  if (WIFEXITED(status)) {
    if (WEXITSTATUS(status) == 0) return {};
    return toolkit::Error("exit status " + std::to_string(WEXITSTATUS(status)));
  }
  if (WIFSIGNALED(status)) return toolkit::Error("signal: " + std::string(::strsignal(WTERMSIG(status))));
  return toolkit::Error("exit status unknown");
}

}  // namespace consoleapp
