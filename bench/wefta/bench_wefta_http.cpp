// Requests per second of a small JSON handler behind the framework, driven by wrk over many keep-alive
// connections, next to the same run against nginx serving a static file of the same bytes on the same
// machine. The ratio (framework / nginx) is the figure; the target is at least 0.5. The framework runs
// in its default thread mode (any thread serves any connection) and with pinned connections.
//
// Needs wrk and nginx (Debian packages "wrk" and "nginx-light"; run-http-bench.sh installs them). Without
// them the program says so and exits successfully. Settings from the environment:
//   WEFTA_BENCH_SECONDS (3), WEFTA_BENCH_CONNECTIONS (256), WEFTA_BENCH_WORKERS (a quarter of the cores:
//   server threads and nginx workers alike, so that the load generator on the remaining cores is not
//   the bottleneck), WEFTA_BENCH_WRK_THREADS (the remaining cores).
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "wefta/container.h"
#include "wefta/controller.h"
#include "wefta/web_context.h"

namespace fs = std::filesystem;

namespace {

const char* const kAnswer = "Hello, World!";

class HelloController : public wefta::Controller {
 public:
  toolkit::Value Json(wefta::WebContext& k) {
    k.Config.NoLog = true;
    k.Config.OutputType = wefta::OutputJson;
    return toolkit::M{{"Message", kAnswer}};
  }
  WEFTA_CONTROLLER(HelloController, wefta::Controller, (Json))
};

int EnvInt(const char* name, int def) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : def;
}

bool Have(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

std::string NginxBinary() {
  for (const char* p : {"/usr/sbin/nginx", "/usr/bin/nginx"})
    if (fs::exists(p)) return p;
  return Have("nginx") ? "nginx" : "";
}

// Runs wrk and returns its "Requests/sec" figure (0 when it failed).
double Wrk(const std::string& url, int threads, int connections, int seconds) {
  std::string cmd = "wrk -t" + std::to_string(threads) + " -c" + std::to_string(connections) + " -d" +
                    std::to_string(seconds) + "s " + url + " 2>&1";
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return 0;
  char line[512];
  double rps = 0;
  long errors = 0;
  while (std::fgets(line, sizeof line, p)) {
    std::string s(line);
    if (s.find("Requests/sec:") != std::string::npos) rps = std::atof(s.substr(s.find(':') + 1).c_str());
    if (s.find("Non-2xx") != std::string::npos || s.find("Socket errors") != std::string::npos) {
      std::cout << "  wrk: " << s;
      ++errors;
    }
  }
  ::pclose(p);
  return rps;
}

int FreePort() {
  wefta::Server probe;
  probe.SetLog(toolkit::NewLog(false, false, "", "", "").first);
  probe.Address = "127.0.0.1:0";
  probe.Limits.threads = 1;
  if (probe.Start()) return 0;
  int port = probe.Port();
  probe.Close();
  return port;
}

}  // namespace

int main() {
  int cores = static_cast<int>(std::max(2u, std::thread::hardware_concurrency()));
  int seconds = EnvInt("WEFTA_BENCH_SECONDS", 3);
  int connections = EnvInt("WEFTA_BENCH_CONNECTIONS", 256);
  int workers = EnvInt("WEFTA_BENCH_WORKERS", std::max(1, cores / 4));
  int wrkThreads = EnvInt("WEFTA_BENCH_WRK_THREADS", std::max(1, cores - workers));
  std::string nginx = NginxBinary();
  if (!Have("wrk") || nginx.empty()) {
    std::cout << "bench_wefta_http: wrk and nginx are needed (apt-get install wrk nginx-light); skipped\n";
    return 0;
  }

  // The framework with one JSON route, in both thread modes.
  auto app = std::make_shared<wefta::App>();
  app->Name = "bench";
  app->Register(std::make_shared<HelloController>());
  auto [log, logErr] = toolkit::NewLog(false, false, "", "", "");
  wefta::Server server, pinned;
  for (wefta::Server* s : {&server, &pinned}) {
    s->SetLog(log);
    s->Limits.threads = workers;
    s->Limits.pinConnections = s == &pinned;
    wefta::PrepareContainer({"127.0.0.1:0"}, *s, {}, {{app->Name, app}});
    if (toolkit::Error err = s->Start()) {
      std::cerr << "wefta: " << err.Text() << "\n";
      return 1;
    }
  }

  // nginx with a static file holding the same answer, in a folder of its own.
  std::string tmpl = (fs::temp_directory_path() / "wefta-bench-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) return 1;
  fs::path dir = tmpl;
  fs::permissions(dir, fs::perms::all);
  std::string body = "{\"Message\":\"" + std::string(kAnswer) + "\"}\n";
  std::ofstream(dir / "hello.json") << body;
  int nginxPort = FreePort();
  std::ofstream(dir / "nginx.conf")
      << "worker_processes " << workers << ";\n"
      << "daemon off;\npid " << (dir / "nginx.pid").string() << ";\n"
      << "error_log " << (dir / "error.log").string() << " warn;\n"
      << "events { worker_connections 4096; }\n"
      << "http {\n  access_log off;\n  keepalive_requests 1000000;\n"
      << "  client_body_temp_path " << (dir / "body").string() << ";\n"
      << "  proxy_temp_path " << (dir / "proxy").string() << ";\n"
      << "  fastcgi_temp_path " << (dir / "fastcgi").string() << ";\n"
      << "  uwsgi_temp_path " << (dir / "uwsgi").string() << ";\n"
      << "  scgi_temp_path " << (dir / "scgi").string() << ";\n"
      << "  types { application/json json; }\n"
      << "  server {\n    listen 127.0.0.1:" << nginxPort << ";\n    root " << dir.string() << ";\n  }\n}\n";
  pid_t pid = ::fork();
  if (pid == 0) {
    int devnull = ::open("/dev/null", O_WRONLY);
    ::dup2(devnull, 1);
    ::dup2(devnull, 2);
    std::string conf = (dir / "nginx.conf").string(), prefix = dir.string() + "/";
    ::execl(nginx.c_str(), nginx.c_str(), "-p", prefix.c_str(), "-e", (dir / "error.log").c_str(), "-c",
            conf.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  std::string wefta = "http://127.0.0.1:" + std::to_string(server.Port()) + "/bench/hello/json";
  std::string weftaPinned = "http://127.0.0.1:" + std::to_string(pinned.Port()) + "/bench/hello/json";
  std::string static_ = "http://127.0.0.1:" + std::to_string(nginxPort) + "/hello.json";
  std::cout << "wefta JSON handler vs nginx static file: " << connections << " keep-alive connections, " << seconds
            << " s each, " << workers << " server threads / nginx workers, " << wrkThreads << " wrk threads\n";
  Wrk(wefta, wrkThreads, connections, 1);  // warm-up
  double ours = Wrk(wefta, wrkThreads, connections, seconds);
  double oursPinned = Wrk(weftaPinned, wrkThreads, connections, seconds);
  double theirs = Wrk(static_, wrkThreads, connections, seconds);

  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
  server.Close();
  pinned.Close();
  std::error_code ec;
  fs::remove_all(dir, ec);

  std::printf("%-34s %12.0f req/s\n", "wefta JSON handler (default)", ours);
  std::printf("%-34s %12.0f req/s\n", "wefta JSON handler (pinned)", oursPinned);
  std::printf("%-34s %12.0f req/s\n", "nginx static file", theirs);
  if (theirs > 0) {
    std::printf("%-34s %12.2f (target >= 0.50)\n", "ratio wefta default / nginx", ours / theirs);
    std::printf("%-34s %12.2f\n", "ratio wefta pinned / nginx", oursPinned / theirs);
  }
  return ours > 0 && theirs > 0 ? 0 : 1;
}
