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

#include "apps/shared/write_behind_queue.h"
#include "mail/send_queue.h"
#include "strovel/kafka_hook.h"
#include "toolkit/convert.h"
#include "toolkit/format.h"
#include "webapp/access_session.h"
#include "webapp/body_limits.h"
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
    // "accessLog=false" leaves out the line each request writes.
    server.SetAccessLog(toolkit::ToString(config.Get("accessLog")) != "false");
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
  HandMainLog(log);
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
  // The reset mails still waiting go out while a short grace lasts (the rest are dropped and logged:
  // their tokens stay valid), and the page views' rows still waiting are committed before the process
  // ends.
  mail::ResetMailQueue().Stop(std::chrono::seconds(10));
  appshared::PageViewQueue().Flush();
  log->Error("Thank You !!");
  log->Close();
  std::cout.flush();
  std::fflush(nullptr);
  ::_exit(status.load());
}

}  // namespace webapp
