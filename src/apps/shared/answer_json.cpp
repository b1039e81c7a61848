/*
 * Cuts lists into runs, has several threads write the runs as JSON, and strings the texts together
 * as the pieces of one body. JsonListsInParts yields a JsonListText for each list, whose MoveTo
 * passes the runs to a JsonPieces; JsonAnswerPieces puts the keys and braces around them, and
 * JsonPiecesAnswer gives the result to the web context. The threads share the run counter and
 * otherwise write only to the runs they drew. Moving a text on empties its source, so a list's
 * text serves one answer.
 */
#include "apps/shared/answer_json.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "toolkit/json.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace appshared {

namespace {

// A run of items of one list.
struct AnswerJsonRun {
  // An index into the lists; the items are those from `begin` up to but not including `end`.
  size_t list = 0;
  size_t begin = 0;
  size_t end = 0;
  std::string json;  // "[" the items "]"
  toolkit::Error err;
};

// Writes the run's items as the writer writes them in a list, or by the maker's item writer.
void AnswerJsonWriteRun(const std::vector<const toolkit::List*>& lists, const JsonItemWriterMaker& maker,
                        AnswerJsonRun& r) {
  const toolkit::List& items = *lists[r.list];
  if (maker) {
    JsonItemWriter write = maker();
    std::string out = "[";
    // With a first item of 99 characters in a run of 300, the room reserved is 101 * 300 * 9 / 8 +
    // 2 = 34089, an eighth to spare for longer items.
    for (size_t i = r.begin; i < r.end; ++i) {
      if (i > r.begin) out += ',';
      if (toolkit::Error err = write(items[i], out)) {
        r.err = err;
        return;
      }
      // Room for the run at about the first item's length, so that the text is not grown and copied
      // again and again.
      if (i == r.begin) out.reserve((out.size() + 1) * (r.end - r.begin) * 9 / 8 + 2);
    }
    out += ']';
    r.json = std::move(out);
    return;
  }
  // The run's items are put in a list of their own, so the writer itself supplies the brackets and
  // commas.
  toolkit::List part(items.begin() + static_cast<std::ptrdiff_t>(r.begin), items.begin() + static_cast<std::ptrdiff_t>(r.end));
  auto [text, err] = toolkit::JsonMarshal(toolkit::Value(std::move(part)));
  r.err = err;
  r.json = std::move(text);
}

}  // namespace

void JsonPieces::Append(std::string_view text) {
  if (text.empty()) return;
  // A piece kept as it came is not added to, since growing it could copy the whole long text; a
  // new piece is begun instead.
  if (pieces_.empty() || lastOwn_) {
    pieces_.emplace_back(text);
    lastOwn_ = false;
  } else {
    pieces_.back().append(text);
  }
  size_ += text.size();
}

void JsonPieces::Append(std::string&& text) {
  if (text.size() < kOwnPiece) return Append(std::string_view(text));
  // Counted before the move, after which the length of `text` can't be relied on.
  size_ += text.size();
  pieces_.push_back(std::move(text));
  lastOwn_ = true;
}

std::string JsonPieces::Joined() const {
  std::string out;
  out.reserve(size_);
  for (const auto& p : pieces_) out += p;
  return out;
}

std::vector<std::string> JsonPieces::Take() {
  std::vector<std::string> out = std::move(pieces_);
  pieces_.clear();
  lastOwn_ = false;
  size_ = 0;
  return out;
}

size_t JsonListText::Size() const {
  // The runs "[1,2]" and "[3]" count 2 + 1 for brackets and comma, then 3 + 1 for their insides:
  // 7, the length of "[1,2,3]".
  size_t n = 2 + (runs_.empty() ? 0 : runs_.size() - 1);  // the brackets, a comma between runs
  for (const auto& r : runs_) n += r.size() - 2;
  return n;
}

void JsonListText::AppendTo(std::string& out) const {
  out += '[';
  for (size_t i = 0; i < runs_.size(); ++i) {
    if (i) out += ',';
    out.append(runs_[i], 1, runs_[i].size() - 2);
  }
  out += ']';
}

void JsonListText::MoveTo(JsonPieces& out) {
  if (runs_.empty()) {
    out.Append(std::string_view("[]"));
    return;
  }
  // Each run is "[" items "]": the first keeps its "[", the others put the comma between runs in its
  // place, and only the last keeps its "]", so the runs follow each other as they are.
  for (size_t i = 0; i < runs_.size(); ++i) {
    // "[1,2]" and "[3]" become "[1,2" and ",3]"; a single run keeps both its brackets.
    std::string& r = runs_[i];
    if (i) r[0] = ',';
    if (i + 1 < runs_.size()) r.pop_back();
    out.Append(std::move(r));
  }
  runs_.clear();
}

std::pair<std::vector<JsonListText>, toolkit::Error> JsonListsInParts(const std::vector<const toolkit::List*>& lists,
                                                                      unsigned threads, size_t run,
                                                                      const JsonItemWriterMaker& items) {
  // hardware_concurrency may answer 0, which the clamp turns into one thread; 6 cores give 3, and
  // 16 give 4.
  if (threads == 0) threads = std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u);
  size_t total = 0;
  for (const auto* l : lists) total += l->size();
  // Rounded up: 10000 items on 4 threads make runs of 834. For 2000 items the share would be 167,
  // so the floor of 256 applies.
  if (run == 0) run = std::max<size_t>(256, (total + 3 * threads - 1) / (3 * threads));
  std::vector<AnswerJsonRun> runs;
  // No run spans two lists: 600 items in runs of 256 are cut at 256 and 512, and an empty list
  // gets no run at all.
  for (size_t i = 0; i < lists.size(); ++i)
    for (size_t b = 0; b < lists[i]->size(); b += run) {
      AnswerJsonRun r;
      r.list = i;
      r.begin = b;
      r.end = std::min(lists[i]->size(), b + run);
      runs.push_back(std::move(r));
    }
  // Each index is drawn by one thread only, and `runs` no longer grows, so the results need no
  // lock.
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i = next++; i < runs.size(); i = next++) AnswerJsonWriteRun(lists, items, runs[i]);
  };
  // The calling thread works as well, so one helper fewer is started, and none for a single run.
  const size_t helpers = runs.empty() ? 0 : std::min<size_t>(threads, runs.size()) - 1;
  std::vector<std::thread> pool;
  pool.reserve(helpers);
  for (size_t t = 0; t < helpers; ++t) pool.emplace_back(work);
  work();
  // The results may be read only after every helper has been joined.
  for (auto& t : pool) t.join();

  std::vector<JsonListText> out(lists.size());
  // The runs lie in list and item order whichever thread wrote them, so the texts line up and the
  // error returned is that of the earliest failing run.
  for (auto& r : runs) {
    if (r.err) return {{}, r.err};
    out[r.list].runs_.push_back(std::move(r.json));
  }
  return {std::move(out), toolkit::Error()};
}

std::pair<std::string, toolkit::Error> JsonOfValue(const toolkit::Value& v) { return toolkit::JsonMarshal(v); }

JsonPieces JsonAnswerPieces(std::vector<JsonAnswerEntry> entries) {
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
  JsonPieces out;
  out.Append(std::string_view("{"));
  for (size_t i = 0; i < entries.size(); ++i) {
    if (i) out.Append(std::string_view(","));
    // The key goes through the JSON writer as well, which quotes and escapes it.
    out.Append(toolkit::Jsonify(toolkit::Value(entries[i].key)) + ":");
    // An entry with `append` has its `json` ignored.
    if (entries[i].append) entries[i].append(out);
    else out.Append(std::move(entries[i].json));
  }
  out.Append(std::string_view("}\n"));
  return out;
}

std::pair<JsonPieces, toolkit::Error> JsonAnswerWithList(const std::string& listKey, const toolkit::List& list,
                                                         const std::vector<std::pair<std::string, toolkit::Value>>& rest) {
  auto [lists, err] = JsonListsInParts({&list});
  if (err) return {JsonPieces(), err};
  std::vector<JsonAnswerEntry> entries;
  entries.reserve(rest.size() + 1);
  JsonListText& text = lists[0];
  // The entry refers to `lists`, which must live until JsonAnswerPieces has run the call; that
  // happens before this function returns.
  entries.push_back(JsonAnswerEntry{listKey, "", [&text](JsonPieces& out) { text.MoveTo(out); }});
  for (const auto& [key, value] : rest) {
    auto [json, jerr] = JsonOfValue(value);
    if (jerr) return {JsonPieces(), jerr};
    entries.push_back(JsonAnswerEntry{key, std::move(json), {}});
  }
  return {JsonAnswerPieces(std::move(entries)), toolkit::Error()};
}

std::atomic<int>& ReleasesUnderway() {
  static std::atomic<int> underway{0};
  return underway;
}

toolkit::List ItemsOfMaps(const std::vector<toolkit::M>& maps) {
  toolkit::List items;
  items.reserve(maps.size());
  for (const toolkit::M& m : maps) items.push_back(toolkit::Value(m));
  return items;
}

toolkit::Value JsonPiecesAnswer(wefta::WebContext& k, JsonPieces text) {
  k.Config.OutputType = wefta::OutputByte;
  if (k.Writer) k.Writer->Headers().Set("Content-Type", "application/json; charset=utf-8");
  k.SetBodyPieces(text.Take());
  // The answer already lies in the body pieces, so the handler's own value is empty.
  return toolkit::Value();
}

}  // namespace appshared
