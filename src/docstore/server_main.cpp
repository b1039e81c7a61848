// docstore-server: serves a docstore folder over the MongoDB wire protocol on a loopback port.
//
//   docstore-server --folder <dir> [--port <n>] [--address <loopback ipv4>]
//
// Prints "listening on <address>:<port>" once ready and serves until SIGINT or SIGTERM.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "docstore/store.h"
#include "docstore/wire_server.h"

int main(int argc, char** argv) {
  std::string folder, address = "127.0.0.1";
  int port = 27017;
  for (int k = 1; k < argc; ++k) {
    std::string a = argv[k];
    if (a == "--folder" && k + 1 < argc) {
      folder = argv[++k];
    } else if (a == "--port" && k + 1 < argc) {
      port = std::atoi(argv[++k]);
    } else if (a == "--address" && k + 1 < argc) {
      address = argv[++k];
    } else {
      fprintf(stderr, "usage: docstore-server --folder <dir> [--port <n>] [--address <ipv4>]\n");
      return 2;
    }
  }
  if (folder.empty()) {
    fprintf(stderr, "docstore-server: --folder is required\n");
    return 2;
  }
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  auto [store, err] = docstore::Store::Open(folder);
  if (err) {
    fprintf(stderr, "docstore-server: %s\n", err.Text().c_str());
    return 1;
  }
  auto [server, serr] = docstore::WireServer::Start(store, address, port);
  if (serr) {
    fprintf(stderr, "docstore-server: %s\n", serr.Text().c_str());
    return 1;
  }
  printf("listening on %s:%d\n", address.c_str(), server->Port());
  fflush(stdout);
  int sig = 0;
  sigwait(&set, &sig);
  server->Stop();
  return 0;
}
