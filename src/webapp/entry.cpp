#include "webapp/entry.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <thread>

#include "strovel/kafka_hook.h"
#include "toolkit/convert.h"
#include "toolkit/format.h"
#include "webapp/access_session.h"
#include "webapp/kafka_config.h"
#include "webapp/portal_services.h"
#include "webapp/root_route.h"
#include "wefta/container.h"
#include "wefta/static_files.h"

namespace webapp {

namespace {
pid_t gPid = 0;
}

void RunRegistrations(const std::vector<AppRegistration>& list) {
  for (const auto& r : list)
    if (r.run) r.run();
}

std::shared_ptr<toolkit::LogEngine> NewMainLog() {
  auto [log, err] = toolkit::NewLog(true, true, "", "PXQ_$LOGTYPE_$DATE.log", "YYYYMMddhh");
  return log;
}

toolkit::Error Immortal(const std::function<toolkit::Error()>& fn, toolkit::LogEngine& log) {
  for (;;) {
    std::string failure;
    try {
      return fn();
    } catch (const std::exception& e) {
      failure = e.what();
    } catch (...) {
      failure = "unknown failure";
    }
    log.Error("Panic is taken care: " + failure + "\nMain function will be invoked again\n");
    // A failure that repeats at once must not spin the processor.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
}

namespace {

// A login form is a few short texts.
constexpr uint64_t kLoginBodyLimit = 1 << 20;

// A positive whole-number setting of the portal's configuration, or `fallback`.
uint64_t PositiveSetting(const toolkit::M& config, const char* key, uint64_t fallback) {
  int64_t v = 0;
  if (toolkit::ParseInt64(toolkit::ToString(config.Get(key)), &v) && v > 0) return static_cast<uint64_t>(v);
  return fallback;
}

// A whole-number setting of at least 0, or `fallback`.
uint64_t NonNegativeSetting(const toolkit::M& config, const char* key, uint64_t fallback) {
  int64_t v = 0;
  if (toolkit::ParseInt64(toolkit::ToString(config.Get(key)), &v) && v >= 0) return static_cast<uint64_t>(v);
  return fallback;
}

// The request-body limits of the portal's configuration: a login form, any other body, an upload, all
// bodies at once, and the time a whole body may take; and the freed memory kept for large answers.
void ApplyBodyLimits(const toolkit::M& config, wefta::Server& server) {
  auto& l = server.Limits;
  l.dataBodyLimit = PositiveSetting(config, "maxBodyBytes", l.dataBodyLimit);
  l.bodyLimit = PositiveSetting(config, "maxUploadBytes", l.bodyLimit);
  l.inFlightBodyLimit = PositiveSetting(config, "maxInFlightBodyBytes", l.inFlightBodyLimit);
  l.keepFreedMemory = NonNegativeSetting(config, "keepFreedMemoryBytes", l.keepFreedMemory);
  l.bodyDeadlineSeconds = static_cast<int>(
      std::min<uint64_t>(PositiveSetting(config, "bodyDeadlineSeconds", l.bodyDeadlineSeconds), 86400));
  const uint64_t login = PositiveSetting(config, "maxLoginBodyBytes", kLoginBodyLimit);
  // The login paths of every application; nothing else gets the login limit.
  for (const char* path : {"/main/auth/login", "/main/auth/dologin", "/main/adm/login", "/web-cb/acluser/login"})
    server.LimitBody(path, login);
}

}  // namespace

toolkit::Error MainFunction(std::shared_ptr<toolkit::LogEngine> log,
                            const std::function<void(wefta::Server&)>& onServer) {
  const PortalServices& portal = Portal();
  toolkit::M config = portal.GetConfig ? portal.GetConfig() : ReadPortalConfig(kPortalConfigPath);
  wefta::RouteFunctions otherRoutes;
  otherRoutes["/"] = [config](wefta::WebContext& k) { return RootHandler(config, k); };

  std::string portText = toolkit::ToString(config.Get("port"));
  int64_t port = 0;
  if (!toolkit::ParseInt64(portText, &port) || port < 1 || port > 65535) {
    toolkit::Error err = toolkit::Errorf("Unable to start: the key port of %s is missing or is not a port number (%q)",
                                         std::string(kPortalConfigPath), portText);
    log->Error(err.Text());
    return err;
  }
  std::string address = ":" + std::to_string(port);
  wefta::SetDefaultOutputType(wefta::OutputTemplate);
  wefta::SetStopAccessCheck([](wefta::WebContext& k) {
    const auto& check = Portal().IsAdministrator;
    return check && check(k);
  });
  wefta::SetDownloadAccessCheck(IsAccessSessionActive);
  toolkit::Error err;
  {
    wefta::Server server;
    server.SetLog(log);
    ApplyBodyLimits(config, server);
    if (onServer) onServer(server);
    wefta::AppContainerConfig container{address};
    // "stopFromLoopback=false" when a proxy on this machine forwards outside requests.
    container.StopFromLoopback = toolkit::ToString(config.Get("stopFromLoopback")) != "false";
    err = wefta::StartContainerWithServerAndFn(container, server, otherRoutes);
  }  // the listener closes here, before anything else runs
  if (err) return err;
  Shutdown(*log);
  return toolkit::Error();
}

void Shutdown(toolkit::LogEngine& log) {
  pid_t pid = gPid ? gPid : ::getpid();
  if (::kill(pid, 0) != 0) {
    log.Error(std::string("err: ") + std::strerror(errno));
    return;
  }
  ::kill(pid, SIGINT);
}

int Main() {
  // The interrupt is taken by the waiting entry only: block it before any thread exists.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);

  wefta::SessionTable();
  RunRegistrations(Registrations());
  std::shared_ptr<toolkit::LogEngine> log = NewMainLog();
  gPid = ::getpid();

  for (const std::string& notice : Portal().StartupNotices) log->Info(notice);

  std::cout << "===========> Starting application" << std::endl;
  toolkit::M kafka = ReadConfigKafka("kafka.conf", *log);
  std::vector<std::string> brokers{kafka.GetString("kafkaAddress")};
  std::string topic = kafka.GetString("topic");
  // Without a topic the hook ships nothing, so there is no Kafka logging to announce.
  if (!topic.empty())
    std::cout << toolkit::Sprintf("Enable kafka logging. Topic %s, brokers: %v", topic, toolkit::Value(brokers))
              << std::endl;
  log->AddHook(strovel::Hook(":" + kafka.GetString("portOurApps"), topic, brokers), {"ERROR", "WARNING"});

  std::atomic<int> status{0};
  std::thread serverTask([&] {
    toolkit::Error err = Immortal([&] { return MainFunction(log); }, *log);
    if (err) {
      status.store(1);
      ::kill(gPid, SIGINT);
    }
  });
  serverTask.detach();

  int sig = 0;
  sigwait(&set, &sig);
  // The farewell starts on a line of its own after the terminal's echo of the interrupt; the log line
  // itself carries no line break, which would read as an ERROR line without a message.
  std::cout << std::endl;
  log->Error("Thank You !!");
  log->Close();
  std::cout.flush();
  std::fflush(nullptr);
  ::_exit(status.load());
}

}  // namespace webapp
