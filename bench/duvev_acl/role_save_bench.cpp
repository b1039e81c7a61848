// A large body through the whole request path: a role save over loopback HTTP whose third right row
// carries a title of many mebibytes (one that the store takes, and one over its 16 MiB document limit,
// which the save refuses and takes back), next to the JSON reader alone on the same bytes. The ratio of
// the two is the figure: reading the body, decoding it into records, the rights gate, the store's writes
// and size check should cost a small multiple of parsing the text once.
//
// Both sides run warm and interleaved: each round times one save and one parse, and the fastest of each
// counts.
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "apps/duv-ev/helper/string_cipher.h"
#include "duvev_controllers/fixture.h"
#include "duvev_controllers/server_access.h"
#include "toolkit/json.h"
#include "toolkit/m.h"

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

using Server = duvev_controllers_test::ServerAccess;

M Row(const std::string& access, const std::string& title, const char* right) {
  M g;
  for (const char* r : {"Create", "Read", "Update", "Delete", "Owned", "Curtain", "Upload"}) g.Set(r, false);
  if (right) g.Set(right, true);
  return M{{"AccessID", access}, {"Title", title}, {"Url", "/x"}, {"ParentID", ""}, {"AllowStatus", false},
           {"IsLandingPage", false}, {"Global", Value(g)}};
}

std::string Body(const std::string& key, const std::string& mode, const std::string& thirdTitle) {
  List rows{Value(Row("BENCH_ONE", "One", "Read")), Value(Row("BENCH_TWO", "Two", "Create"))};
  if (!thirdTitle.empty()) rows.push_back(Value(Row("BENCH_THREE", thirdTitle, "Read")));
  M data{{"_id", "benchrole"}, {"Title", "Bench"}, {"Enable", true}};
  return toolkit::Jsonify(Value(M{{"Mode", mode}, {"Key", key}, {"Data", Value(data)}, {"Accessibility", Value(rows)}}));
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// One round: the save of `body` (which must answer `wantError`) and a parse of the same bytes.
void Round(Server::Browser& b, const std::string& body, bool wantError, double* save, double* parse) {
  auto t0 = std::chrono::steady_clock::now();
  auto a = Server::Post(b, "/duv-ev/acl/saverole", body);
  auto t1 = std::chrono::steady_clock::now();
  if (a.status != 200 || a.json.AsM().Get("IsError").Bool() != wantError)
    throw std::runtime_error("unexpected answer: " + a.body.substr(0, 300));
  auto [tree, err] = toolkit::ParseJson(body);
  auto t2 = std::chrono::steady_clock::now();
  if (err || !tree.IsMap()) throw std::runtime_error("the body does not parse");
  *save = std::min(*save, Seconds(t1 - t0));
  *parse = std::min(*parse, Seconds(t2 - t1));
}

}  // namespace

int main() {
  Server::SetUpTestSuite();
  auto [key, kerr] = duvev::helper::Encode(duvev_controllers_test::kAppA + "#/acl");
  if (kerr) throw std::runtime_error(kerr.Text());
  Server::Browser b = Server::Login("dora");
  auto created = Server::Post(b, "/duv-ev/acl/saverole", Body(key, "create", ""));
  if (created.json.AsM().Get("IsError").Bool()) throw std::runtime_error("create failed: " + created.body);

  struct Case {
    const char* name;
    size_t titleBytes;
    bool refused;
  };
  for (const Case& c : {Case{"12 MiB row, stored", 12u << 20, false}, Case{"17 MiB row, refused", 17u << 20, true}}) {
    const std::string body = Body(key, "edit", std::string(c.titleBytes, 'x'));
    double save = 1e9, parse = 1e9;
    for (int i = 0; i < 6; ++i) Round(b, body, c.refused, &save, &parse);
    std::printf("role save, %s (%.1f MiB body): save %.3f s, JSON reader alone %.3f s, ratio %.2f\n", c.name,
                static_cast<double>(body.size()) / (1 << 20), save, parse, save / parse);
  }
  Server::Shutdown();
  return 0;
}
