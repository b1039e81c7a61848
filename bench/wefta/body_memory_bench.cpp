// Memory under large bodies: three clients at once each send a 48 MB body to a login route (limit 1 MiB)
// and to a data route (with the in-flight budget set to one body's size), the first with its length
// announced and the second chunked. Prints the server process's peak resident memory growth, and checks
// that a request afterwards is answered. The clients stream their bodies from one small buffer, so the
// growth is the server's.
#include <sys/resource.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "../../tests/wefta/http_client.h"
#include "toolkit/log_engine.h"
#include "wefta/server.h"
#include "wefta/web_context.h"

namespace {

long PeakKb() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// Sends a 48 MB body (announced or chunked) and reads the answer; the status, or 0 when the server
// closed the connection before answering.
int SendLarge(int port, const std::string& path, bool chunked) {
  constexpr size_t kTotal = 48u << 20, kPiece = 1u << 20;
  wefta_test::Client c(port);
  if (!c.Connect()) return -1;
  std::string head = "POST " + path + " HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n";
  head += chunked ? "Transfer-Encoding: chunked\r\n\r\n" : "Content-Length: " + std::to_string(kTotal) + "\r\n\r\n";
  if (!c.SendAll(head)) return 0;
  std::string piece(kPiece, '0');
  for (size_t i = 0; i * 2 < kPiece; ++i) piece[2 * i + 1] = ',';
  piece.front() = '[';
  std::string chunkHead = "100000\r\n";
  for (size_t sent = 0; sent < kTotal; sent += kPiece) {
    if (chunked && !c.SendAll(chunkHead)) break;
    if (!c.SendAll(piece)) break;
    if (chunked && !c.SendAll("\r\n")) break;
    piece.front() = '0';
  }
  if (chunked) c.SendAll("0\r\n\r\n");
  return c.ReadResponse().status;
}

}  // namespace

int main() {
  auto log = std::make_shared<toolkit::LogEngine>();
  wefta::Server server;
  server.SetLog(log);
  server.Address = "127.0.0.1:0";
  server.Limits.threads = 4;
  server.Limits.dataBodyLimit = 64u << 20;  // so that the budget is what refuses
  server.Limits.inFlightBodyLimit = 48u << 20;
  for (const char* path : {"/login", "/data"})
    server.Route(path, [](wefta::WebContext& k) -> toolkit::Value {
      k.Config.OutputType = wefta::OutputHTML;
      return toolkit::Value(std::to_string(k.Request->Body.size()));
    });
  server.LimitBody("/login", 1 << 20);
  if (server.Start()) return 1;
  const long before = PeakKb();
  for (const char* path : {"/login", "/data"}) {
    for (bool chunked : {false, true}) {
      std::vector<int> status(3);
      std::vector<std::thread> clients;
      for (int i = 0; i < 3; ++i)
        clients.emplace_back([&, i] { status[i] = SendLarge(server.Port(), path, chunked); });
      for (auto& t : clients) t.join();
      std::printf("%s, three 48 MB bodies at once (%s): answers %d %d %d; peak resident growth so far %.1f MB\n",
                  path, chunked ? "chunked" : "length announced", status[0], status[1], status[2],
                  static_cast<double>(PeakKb() - before) / 1024);
    }
  }
  wefta_test::Client after(server.Port());
  auto r = after.Do("POST", "/data", {}, "[1,2,3]");
  std::printf("a later request: %d %s\n", r.status, r.body.c_str());
  server.Close();
  return r.status == 200 ? 0 : 1;
}
