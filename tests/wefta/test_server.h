// A running server with two test applications, their controllers, a views folder and a static folder in
// a temporary directory, and the log lines it wrote.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/log_engine.h"
#include "toolkit/m.h"
#include "webapp/root_route.h"
#include "wefta/container.h"
#include "wefta/controller.h"
#include "wefta/web_context.h"

namespace wefta_test {

namespace fs = std::filesystem;

// Log lines a server wrote, gathered from a hook (hooks run on threads of their own, so readers poll).
class LogCapture {
 public:
  LogCapture() : state_(std::make_shared<State>()) {
    auto [log, err] = toolkit::NewLog(false, false, "", "", "");
    log_ = log;
    // The hook owns the lines: hooks may still run after the capture is gone.
    log_->AddHook([state = state_](const std::string& type, const std::string& msg) {
      std::lock_guard lock(state->mu);
      state->lines.push_back(type + " " + msg);
    });
  }
  std::shared_ptr<toolkit::LogEngine> Log() { return log_; }
  // True once a line containing `text` was logged (waits up to a minute: a loaded machine is slow).
  bool WaitFor(const std::string& text) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Count(text) == 0) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }
  int Count(const std::string& text) {
    std::lock_guard lock(state_->mu);
    int n = 0;
    for (const auto& l : state_->lines)
      if (l.find(text) != std::string::npos) ++n;
    return n;
  }
  std::vector<std::string> Lines() {
    std::lock_guard lock(state_->mu);
    return state_->lines;
  }

 private:
  struct State {
    std::mutex mu;
    std::vector<std::string> lines;
  };
  std::shared_ptr<State> state_;
  std::shared_ptr<toolkit::LogEngine> log_;
};

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "wefta-test-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
    path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& Path() const { return path_; }
  void Write(const std::string& rel, const std::string& content) const {
    fs::path p = path_ / rel;
    fs::create_directories(p.parent_path());
    FILE* f = std::fopen(p.c_str(), "wb");
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
  }

 private:
  fs::path path_;
};

}  // namespace wefta_test
