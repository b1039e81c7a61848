// The JSON layer measured beside Boost.JSON, both sides warm and interleaved in one process:
//
//  1. writing and reading a ~1 MB document of nested maps and lists: our Jsonify against
//     boost::json::serialize of the same data, our ParseJson (and Unjson into an M) against
//     boost::json::parse of the same text;
//  2. the heap bytes of the value tree per byte of JSON for 10 MB documents (records of small numbers and
//     short texts, as request bodies and store documents are; and an array of zeros), counted by this
//     program's operator new with the allocator's own overhead;
//  3. reading a document holding one 17 MiB text, per byte, against copying the same bytes into a new
//     string;
//  4. an answer shaped like the dashboards' (a list of 20,000 records of 104 fields: mostly empty texts,
//     flags, times, floats, lists of texts and of small records, about 50 MB of JSON): our Jsonify of the
//     records against boost::json::serialize of the same document, and our ParseJson of its text against
//     boost::json::parse. It runs first, with the allocator's default thresholds (as a server has them).
//
// Every pair is timed in rounds, A B then B A, after a warm-up run of each; each round times enough calls
// to take about 20 ms. The figure is the fastest round's time per call (thread CPU time, so that other work
// on a shared machine counts as little as it can; wall time is printed beside it).
// PXQ_BENCH_ROUNDS sets the number of rounds (default 15); PXQ_BENCH_PARTS the parts to run ("13"; "w" and
// "r" for the writing or the reading of part 1 alone).
#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <boost/json.hpp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/nullable_list.h"
#include "toolkit/object_id.h"
#include "toolkit/record.h"
#include "toolkit/time.h"

// ---- heap counting -------------------------------------------------------------------------------------

namespace {
std::atomic<long long> gLive{0};
bool gCounting = false;  // only while a tree's size is measured, so that timings do not pay for it
// What a block really costs: its usable size plus the allocator's header word.
inline long long Cost(void* p) { return static_cast<long long>(malloc_usable_size(p)) + 8; }
}  // namespace

void* operator new(std::size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  if (gCounting) gLive.fetch_add(Cost(p), std::memory_order_relaxed);
  return p;
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept {
  if (!p) return;
  if (gCounting) gLive.fetch_sub(Cost(p), std::memory_order_relaxed);
  std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

namespace {

// ---- timing --------------------------------------------------------------------------------------------

double Now(clockid_t c) {
  timespec ts;
  clock_gettime(c, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

struct Side {
  const char* name;
  std::function<void()> fn;
  int reps = 1;
  std::vector<double> cpu = {}, wall = {};
};

// The fastest round: the one least disturbed by other work on the machine (as bench/common/ratio.h counts).
double Best(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }

void Sample(Side& s) {
  double c0 = Now(CLOCK_THREAD_CPUTIME_ID), w0 = Now(CLOCK_MONOTONIC);
  for (int i = 0; i < s.reps; ++i) s.fn();
  double c1 = Now(CLOCK_THREAD_CPUTIME_ID), w1 = Now(CLOCK_MONOTONIC);
  s.cpu.push_back((c1 - c0) / s.reps);
  s.wall.push_back((w1 - w0) / s.reps);
}

int Rounds() {
  const char* v = std::getenv("PXQ_BENCH_ROUNDS");
  int n = v && *v ? std::atoi(v) : 15;
  return n > 0 ? n : 15;
}

// Runs a and b warm and interleaved; returns the best CPU time of a over that of b.
double Compare(Side& a, Side& b, double bytes) {
  for (Side* s : {&a, &b}) {
    s->fn();  // warm-up
    double c0 = Now(CLOCK_THREAD_CPUTIME_ID);
    s->fn();
    double one = Now(CLOCK_THREAD_CPUTIME_ID) - c0;
    s->reps = std::max(1, static_cast<int>(0.02 / std::max(one, 1e-9)));
  }
  int rounds = Rounds();
  for (int r = 0; r < rounds; ++r) {
    if (r % 2 == 0) {
      Sample(a);
      Sample(b);
    } else {
      Sample(b);
      Sample(a);
    }
  }
  for (Side* s : {&a, &b})
    std::printf("  %-28s %9.3f ms cpu %9.3f ms wall %8.1f MB/s\n", s->name, Best(s->cpu) * 1e3,
                Best(s->wall) * 1e3, bytes / Best(s->cpu) / 1e6);
  return Best(a.cpu) / Best(b.cpu);
}

// ---- documents -----------------------------------------------------------------------------------------

toolkit::M MakeDoc() {
  toolkit::M doc;
  toolkit::List initiatives;
  for (int i = 0; i < 3000; ++i) {
    toolkit::M ini;
    ini.Set("_id", "INI-" + std::to_string(i))
        .Set("ProjectName", "Initiative <" + std::to_string(i) + "> & co")
        .Set("Progress", i * 0.37)
        .Set("Budget", static_cast<long>(i) * 1000)
        .Set("IsActive", i % 2 == 0);
    toolkit::List milestones;
    for (int j = 0; j < 4; ++j) {
      toolkit::M ms;
      ms.Set("Name", "Milestone " + std::to_string(j)).Set("Seq", j).Set("Completed", j * 25.5);
      milestones.push_back(toolkit::Value(ms));
    }
    ini.Set("Milestones", toolkit::Value(milestones));
    initiatives.push_back(toolkit::Value(ini));
  }
  doc.Set("Data", toolkit::Value(initiatives)).Set("Total", 3000);
  return doc;
}

// The same document built by code on Boost's side, in the same order.
boost::json::value MakeBoostDoc() {
  boost::json::object doc;
  boost::json::array initiatives;
  for (int i = 0; i < 3000; ++i) {
    boost::json::object ini;
    ini["_id"] = "INI-" + std::to_string(i);
    ini["ProjectName"] = "Initiative <" + std::to_string(i) + "> & co";
    ini["Progress"] = i * 0.37;
    ini["Budget"] = static_cast<long>(i) * 1000;
    ini["IsActive"] = i % 2 == 0;
    boost::json::array milestones;
    for (int j = 0; j < 4; ++j) {
      boost::json::object ms;
      ms["Name"] = "Milestone " + std::to_string(j);
      ms["Seq"] = j;
      ms["Completed"] = j * 25.5;
      milestones.push_back(std::move(ms));
    }
    ini["Milestones"] = std::move(milestones);
    initiatives.push_back(std::move(ini));
  }
  doc["Data"] = std::move(initiatives);
  doc["Total"] = 3000;
  return doc;
}

// Records of small numbers and short texts, as a data route's body or a page of store documents.
std::string RecordsText(size_t size) {
  std::mt19937 rng(7);
  static const char* kUnits[] = {"kg", "m", "pcs", "l", "box"};
  static const char* kStates[] = {"open", "done", "hold"};
  std::string out = "[";
  for (int i = 0; out.size() < size; ++i) {
    if (i) out += ',';
    out += "{\"Seq\":" + std::to_string(i) + ",\"Qty\":" + std::to_string(rng() % 100) +
           ",\"Price\":" + std::to_string(rng() % 1000) + "." + std::to_string(rng() % 100) +
           ",\"Code\":\"C-" + std::to_string(rng() % 10000) + "\",\"Name\":\"Item " + std::to_string(i % 977) +
           "\",\"Unit\":\"" + kUnits[rng() % 5] + "\",\"State\":\"" + kStates[rng() % 3] +
           "\",\"Marks\":[" + std::to_string(rng() % 10) + "," + std::to_string(rng() % 10) + "]}";
  }
  out += "]";
  return out;
}

std::string ZerosText(size_t size) {
  std::string out = "[0";
  while (out.size() + 2 < size) out += ",0";
  out += "]";
  return out;
}

// ---- part 4: an answer of many wide records --------------------------------------------------------

namespace benchrec {
struct Milestone {
  std::string Name;
  std::string OwnerID;
  std::string Owner;
  toolkit::Time StartDate;
  toolkit::Time EndDate;
  bool Completed = false;
  double Weight = 0;
};
PXQ_RECORD(benchrec, Milestone, (Name)(OwnerID)(Owner)(StartDate)(EndDate)(Completed)(Weight))

// 104 fields, as the initiative records of the dashboards.
struct Wide {
  toolkit::ObjectId Id;
  std::string InitiativeID;
  std::string Text01{};
  std::string Text02{};
  std::string Text03{};
  std::string Text04{};
  std::string Text05{};
  std::string Text06{};
  std::string Text07{};
  std::string Text08{};
  std::string Text09{};
  std::string Text10{};
  std::string Text11{};
  std::string Text12{};
  std::string Text13{};
  std::string Text14{};
  std::string Text15{};
  std::string Text16{};
  std::string Text17{};
  std::string Text18{};
  std::string Text19{};
  std::string Text20{};
  std::string Text21{};
  std::string Text22{};
  std::string Text23{};
  std::string Text24{};
  std::string Text25{};
  std::string Text26{};
  std::string Text27{};
  std::string Text28{};
  std::string Text29{};
  std::string Text30{};
  std::string Text31{};
  std::string Text32{};
  std::string Text33{};
  std::string Text34{};
  std::string Text35{};
  std::string Text36{};
  std::string Text37{};
  std::string Text38{};
  std::string Text39{};
  std::string Text40{};
  std::string Text41{};
  std::string Text42{};
  std::string Text43{};
  std::string Text44{};
  std::string Text45{};
  std::string Text46{};
  std::string Text47{};
  std::string Text48{};
  std::string Text49{};
  std::string Text50{};
  bool Tag1{};
  bool Tag2{};
  bool Tag3{};
  bool Tag4{};
  bool Tag5{};
  bool Tag6{};
  bool Tag7{};
  bool Tag8{};
  bool Tag9{};
  bool Tag10{};
  bool Tag11{};
  bool Tag12{};
  toolkit::Time Date1{};
  toolkit::Time Date2{};
  toolkit::Time Date3{};
  toolkit::Time Date4{};
  toolkit::Time Date5{};
  toolkit::Time Date6{};
  double Figure01{};
  double Figure02{};
  double Figure03{};
  double Figure04{};
  double Figure05{};
  double Figure06{};
  double Figure07{};
  double Figure08{};
  double Figure09{};
  double Figure10{};
  double Figure11{};
  double Figure12{};
  toolkit::NullableList<std::string> Codes01{};
  toolkit::NullableList<std::string> Codes02{};
  toolkit::NullableList<std::string> Codes03{};
  toolkit::NullableList<std::string> Codes04{};
  toolkit::NullableList<std::string> Codes05{};
  toolkit::NullableList<std::string> Codes06{};
  toolkit::NullableList<std::string> Codes07{};
  toolkit::NullableList<std::string> Codes08{};
  toolkit::NullableList<std::string> Codes09{};
  toolkit::NullableList<std::string> Codes10{};
  int ImpactCode{};
  long Budget{};
  std::string Description{};
  std::string Updated_By{};
  toolkit::NullableList<Milestone> Milestones{};
  toolkit::NullableList<Milestone> MilestonesDone{};
  std::vector<std::string> Owners{};
  std::string SearchIndex{};
  bool IsTask{};
  int Seq{};
  std::string Status{};
  double Progress{};
};
PXQ_RECORD(benchrec, Wide, (Id, R"(json:"_id")")(InitiativeID)(Text01)(Text02)(Text03)(Text04)(Text05)(Text06)(Text07)(Text08)(Text09)(Text10)(Text11)(Text12)(Text13)(Text14)(Text15)(Text16)(Text17)(Text18)(Text19)(Text20)(Text21)(Text22)(Text23)(Text24)(Text25)(Text26)(Text27)(Text28)(Text29)(Text30)(Text31)(Text32)(Text33)(Text34)(Text35)(Text36)(Text37)(Text38)(Text39)(Text40)(Text41)(Text42)(Text43)(Text44)(Text45)(Text46)(Text47)(Text48)(Text49)(Text50)(Tag1)(Tag2)(Tag3)(Tag4)(Tag5)(Tag6)(Tag7)(Tag8)(Tag9)(Tag10)(Tag11)(Tag12)(Date1)(Date2)(Date3)(Date4)(Date5)(Date6)(Figure01)(Figure02)(Figure03)(Figure04)(Figure05)(Figure06)(Figure07)(Figure08)(Figure09)(Figure10)(Figure11)(Figure12)(Codes01)(Codes02)(Codes03)(Codes04)(Codes05)(Codes06)(Codes07)(Codes08)(Codes09)(Codes10)(ImpactCode)(Budget)(Description)(Updated_By)(Milestones)(MilestonesDone)(Owners)(SearchIndex)(IsTask)(Seq)(Status)(Progress))
}  // namespace benchrec

// ---- parts ---------------------------------------------------------------------------------------------

void WriteAndRead(bool write, bool read) {
  toolkit::M doc = MakeDoc();
  std::string text = toolkit::Jsonify(toolkit::Value(doc));
  boost::json::value bdoc = MakeBoostDoc();
  // Trees as the readers make them: ours with numbers as floats, so that both write the same numbers.
  auto [parsed, perr] = toolkit::ParseJson(text, {.numbersAsText = false});
  boost::json::value bparsed = boost::json::parse(text);
  if (perr || toolkit::Jsonify(parsed) != text) std::abort();
  std::printf("1. ~1 MB document: %zu bytes\n", text.size());
  double bytes = static_cast<double>(text.size());

  Side ourWrite{"toolkit::Jsonify", [&] {
                  std::string s = toolkit::Jsonify(toolkit::Value(doc));
                  if (s.size() != text.size()) std::abort();
                }};
  Side boostWrite{"boost::json::serialize", [&] {
                    std::string s = boost::json::serialize(bdoc);
                    if (s.empty()) std::abort();
                  }};
  if (write) {
    std::printf("  trees built by code:\n");
    double w = Compare(ourWrite, boostWrite, bytes);
    std::printf("  write ratio (ours / Boost.JSON): %.2f (target <= 1.5)\n", w);
    std::printf("  trees made by each one's reader from the text:\n");
    Side ourWrite2{"toolkit::Jsonify", [&] {
                     std::string s = toolkit::Jsonify(parsed);
                     if (s.size() != text.size()) std::abort();
                   }};
    Side boostWrite2{"boost::json::serialize", [&] {
                       std::string s = boost::json::serialize(bparsed);
                       if (s.empty()) std::abort();
                     }};
    w = Compare(ourWrite2, boostWrite2, bytes);
    std::printf("  write ratio (ours / Boost.JSON): %.2f (target <= 1.5)\n", w);
  }
  if (!read) return;

  Side ourRead{"toolkit::ParseJson", [&] {
                 auto [v, err] = toolkit::ParseJson(text);
                 if (err) std::abort();
               }};
  Side boostRead{"boost::json::parse", [&] {
                   boost::json::value v = boost::json::parse(text);
                   if (v.is_null()) std::abort();
                 }};
  double r = Compare(ourRead, boostRead, bytes);
  std::printf("  read ratio (ours / Boost.JSON): %.2f (target <= 2.0)\n", r);

  Side ourUnjson{"toolkit::Unjson into an M", [&] {
                   toolkit::M m;
                   if (toolkit::Unjson(text, &m)) std::abort();
                 }};
  Side boostRead2{"boost::json::parse", boostRead.fn};
  double u = Compare(ourUnjson, boostRead2, bytes);
  std::printf("  read into an M ratio (ours / Boost.JSON): %.2f\n", u);
}

void TreeSize(const char* what, const std::string& text) {
  gCounting = true;
  long long before = gLive.load();
  long long ours, boost;
  {
    auto [v, err] = toolkit::ParseJson(text);
    if (err) std::abort();
    ours = gLive.load() - before;
  }
  {
    boost::json::value v = boost::json::parse(text);
    boost = gLive.load() - before;
  }
  long long floats;
  {
    toolkit::JsonReadOptions opt;
    opt.numbersAsText = false;
    auto [v, err] = toolkit::ParseJson(text, opt);
    if (err) std::abort();
    floats = gLive.load() - before;
  }
  gCounting = false;
  double n = static_cast<double>(text.size());
  std::printf("  %-34s %5.1f MB: tree %6.2f bytes per byte (numbers as floats %5.2f; Boost.JSON %5.2f)\n", what,
              n / 1e6, ours / n, floats / n, boost / n);
}

void TreeSizes() {
  std::printf("2. heap bytes of the value tree per byte of JSON (target < 8 for records)\n");
  TreeSize("records of small numbers and texts", RecordsText(10'000'000));
  TreeSize("the ~1 MB document", toolkit::Jsonify(toolkit::Value(MakeDoc())));
  TreeSize("an array of zeros", ZerosText(10'000'000));
}

void LongText() {
  const size_t n = 17u << 20;
  std::string body(n, 'x');
  for (size_t i = 0; i < n; ++i) body[i] = static_cast<char>('a' + i % 26);
  std::string text = "{\"data\":\"" + body + "\"}";
  std::printf("3. one 17 MiB text (%zu bytes of JSON)\n", text.size());
  Side read{"toolkit::ParseJson", [&] {
              auto [v, err] = toolkit::ParseJson(text);
              if (err || v.AsM().Get("data").Len() != n) std::abort();
            }};
  Side copy{"copy into a new string", [&] {
              std::string s(text);
              if (s.size() != text.size()) std::abort();
            }};
  double r = Compare(read, copy, static_cast<double>(text.size()));
  std::printf("  read / copy ratio: %.2f\n", r);
  Side unjson{"toolkit::Unjson into an M", [&] {
                toolkit::M m;
                if (toolkit::Unjson(text, &m) || m.Get("data").Len() != n) std::abort();
              }};
  Side copy2{"copy into a new string", copy.fn};
  r = Compare(unjson, copy2, static_cast<double>(text.size()));
  std::printf("  Unjson / copy ratio: %.2f\n", r);
}


// Records as a filtered store read gives them: most texts empty, a few names and codes, dates of a few
// distinct days, the zero time, small figures, short lists.
std::shared_ptr<std::vector<benchrec::Wide>> WideRecords(int n) {
  auto out = std::make_shared<std::vector<benchrec::Wide>>(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    benchrec::Wide& r = (*out)[static_cast<size_t>(i)];
    r.Id = toolkit::ObjectId::New();
    r.InitiativeID = "I" + std::to_string(i);
    r.Text01 = "Project " + std::to_string(i);
    r.Text02 = "LC" + std::to_string(i % 6);
    r.Text03 = std::to_string(1 + i % 8);
    r.Text04 = "KeyEnablers";
    r.Text05 = i % 3 == 0 ? "High" : "Medium";
    r.Text06 = "Manager " + std::to_string(i % 50) + " & team <ops>";
    r.Description = std::string(200, 'd');
    r.Updated_By = "pm" + std::to_string(i % 50);
    r.Tag1 = i % 10 == 1;
    r.Tag3 = i % 10 == 3;
    r.Date1 = toolkit::Time::Date(2026, 1 + i % 12, 1);
    r.Date2 = toolkit::Time::Date(2027, 1 + i % 12, 1);
    r.Date5 = toolkit::Time::Date(2026, 3, 4, 10, 20, 30, 123000000);
    r.Figure01 = i * 0.25;
    r.Figure02 = 1000.0 * (i % 7);
    r.Figure03 = 1.0 / (1 + i % 9);
    r.Codes01 = {"EUR"};
    r.Codes02 = toolkit::NullableList<std::string>::Empty();
    r.Codes03 = {"pm" + std::to_string(i % 50)};
    r.ImpactCode = 3 - i % 3;
    r.Budget = 1000L * i;
    r.Milestones = {benchrec::Milestone{"M1", "pm1", "Manager 1", toolkit::Time::Date(2026, 2, 1), {}, i % 2 == 0, 0.5}};
    r.Owners = {"ann", "bob"};
    r.Seq = i;
    r.Status = i % 4 == 0 ? "green" : "";
    r.Progress = (i % 100) / 100.0;
  }
  return out;
}

void WideAnswer() {
  auto records = WideRecords(20000);
  toolkit::M answer;
  answer.Set("InitiativeList", toolkit::Value(records)).Set("OwnedInitiative", toolkit::Value(toolkit::List{}));
  const toolkit::Value doc(answer);
  std::string text = toolkit::Jsonify(doc);
  boost::json::value bdoc = boost::json::parse(text);
  const size_t boostSize = boost::json::serialize(bdoc).size();  // its own escapes and number forms
  std::printf("4. an answer of 20,000 records of 104 fields: %zu bytes\n", text.size());
  double bytes = static_cast<double>(text.size());
  Side ourWrite{"toolkit::Jsonify", [&] {
                  std::string s = toolkit::Jsonify(doc);
                  if (s.size() != text.size()) std::abort();
                }};
  Side boostWrite{"boost::json::serialize", [&] {
                    std::string s = boost::json::serialize(bdoc);
                    if (s.size() != boostSize) std::abort();
                  }};
  double w = Compare(ourWrite, boostWrite, bytes);
  std::printf("  write ratio (ours from records / Boost.JSON from its tree): %.2f\n", w);
  Side ourRead{"toolkit::ParseJson", [&] {
                 auto [v, err] = toolkit::ParseJson(text);
                 if (err) std::abort();
               }};
  Side boostRead{"boost::json::parse", [&] {
                   boost::json::value v = boost::json::parse(text);
                   if (v.is_null()) std::abort();
                 }};
  double r = Compare(ourRead, boostRead, bytes);
  std::printf("  read ratio (ours / Boost.JSON): %.2f\n", r);
}

}  // namespace

int main() {
  const char* parts = std::getenv("PXQ_BENCH_PARTS");  // "13": only parts 1 and 3 (default: all)
  auto want = [&](char c) { return !parts || !*parts || std::strchr(parts, c); };
  if (want('4')) WideAnswer();
  // A steady heap for both sides: without this, glibc hands large blocks back to the system and takes them
  // again as its thresholds move, and whichever side runs at such a moment pays the page faults.
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  if (want('1') || want('w') || want('r')) WriteAndRead(want('1') || want('w'), want('1') || want('r'));
  if (want('2')) TreeSizes();
  if (want('3')) LongText();
  return 0;
}
