// The JSON answers of the business applications' large screens (duv-ev's initiative panels and curtain
// chart, web-cb's initiative master grid), whose lists of initiative records run to tens of megabytes: the records are written by the shared JSON
// writer in runs on several threads, and the runs, with the text around them, make the very text
// WebContext::WriteJson writes for the same value (keys of an object in byte order, the closing
// newline). The runs are never joined: the route hands them on as the pieces of its body, with the JSON
// content type, so that no copy of the whole answer is made.
//
// Stateless; the records of the lists must not change while they are written.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "toolkit/error.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace appshared {

// The texts of a JSON answer in order: short texts gather into one piece, a long one stays the piece it
// came as.
class JsonPieces {
 public:
  // Texts from this long are kept as pieces of their own.
  static constexpr size_t kOwnPiece = 64 << 10;

  void Append(std::string_view text);
  void Append(std::string&& text);
  size_t Size() const { return size_; }
  std::string Joined() const;  // all the pieces as one text
  std::vector<std::string> Take();

 private:
  std::vector<std::string> pieces_;
  bool lastOwn_ = false;  // the last piece was kept as it came and takes no more texts
  size_t size_ = 0;
};

// Writes one item of a list: appends its JSON text to `out`, or gives the writer's error. Each run of items
// gets a writer of its own from the maker, so that a writer may keep scratch state.
using JsonItemWriter = std::function<toolkit::Error(const toolkit::Value& item, std::string& out)>;
using JsonItemWriterMaker = std::function<JsonItemWriter()>;

// A list's JSON text in runs of items, as the JSON writer writes the list: "[" the runs' items joined by
// commas "]".
class JsonListText {
 public:
  size_t Size() const;  // the length of the text
  void AppendTo(std::string& out) const;
  // The text into the pieces, the runs moved in as pieces (the list is empty afterwards).
  void MoveTo(JsonPieces& out);

 private:
  friend std::pair<std::vector<JsonListText>, toolkit::Error> JsonListsInParts(const std::vector<const toolkit::List*>&,
                                                                                unsigned, size_t,
                                                                                const JsonItemWriterMaker&);
  std::vector<std::string> runs_;  // each "[" items "]" as the writer gave it
};

// The JSON texts of the lists, in their order. The items of all lists are cut into runs of about `run`
// items (0: three runs per thread, so that lists of unequal lengths share the threads evenly) written
// on up to `threads` threads (0: a few, by the machine's cores), by the JSON writer or, given a maker, by
// its item writers. The writer's error of a run that fails.
std::pair<std::vector<JsonListText>, toolkit::Error> JsonListsInParts(const std::vector<const toolkit::List*>& lists,
                                                                      unsigned threads = 0, size_t run = 0,
                                                                      const JsonItemWriterMaker& items = {});

// Item writers for cards: records of type Card that hold some fields of the record type Full (the fields a
// read selected). A card is written as the JSON writer writes the Full record that holds the card's
// fields and the zero value in every other field: `fill` sets the card's fields in one such record per
// writer, which is then written (so `fill` must set every field a card holds). An item that is no Card
// is written as it is.
template <class Full, class Card>
JsonItemWriterMaker JsonOfFullShape(void (*fill)(const Card&, Full&)) {
  return [fill]() -> JsonItemWriter {
    auto full = std::make_shared<Full>();
    return [fill, full](const toolkit::Value& item, std::string& out) -> toolkit::Error {
      const Card* card = item.As<Card>();
      if (!card) return toolkit::JsonAppend(item, &out);
      fill(*card, *full);
      return toolkit::JsonAppend(toolkit::Value::View(toolkit::TypeOf<Full>(), full.get()), &out);
    };
  };
}

// The JSON text of one value, as the JSON writer writes it; the writer's error.
std::pair<std::string, toolkit::Error> JsonOfValue(const toolkit::Value& v);

// One entry of an answer object: its key and its value's JSON text, or what appends that text.
struct JsonAnswerEntry {
  std::string key;
  std::string json;
  std::function<void(JsonPieces& out)> append;
};

// The JSON object of the entries, keys in byte order as the writer orders the keys of a map, with the
// newline WriteJson ends an answer with.
JsonPieces JsonAnswerPieces(std::vector<JsonAnswerEntry> entries);

// The JSON object of a panel's answer: one entry a long list of records (`listKey`, written in runs on
// several threads as JsonListsInParts writes it), the others small values written whole. The writer's
// error of any of them.
std::pair<JsonPieces, toolkit::Error> JsonAnswerWithList(const std::string& listKey, const toolkit::List& list,
                                                         const std::vector<std::pair<std::string, toolkit::Value>>& rest);

// The maps as the items of a list (each item shares its map's entries).
toolkit::List ItemsOfMaps(const std::vector<toolkit::M>& maps);

// Hands the text on as the request's answer: the JSON content type, the pieces as the body. The handler
// returns the value given.
toolkit::Value JsonPiecesAnswer(wefta::WebContext& k, JsonPieces text);

// Hands the values to a thread of their own that frees them: freeing the maps of tens of thousands of
// initiatives costs as much as writing them and would otherwise hold the answer back. When no thread
// starts, they are freed here.
// The count of such threads still freeing (a measure may wait for it to reach 0 before reading the
// process's CPU time, so that what a call frees is counted with the call).
std::atomic<int>& ReleasesUnderway();
template <class... T>
void ReleaseBeside(T&&... held) {
  auto box = std::make_shared<std::tuple<std::decay_t<T>...>>(std::move(held)...);
  ReleasesUnderway().fetch_add(1);
  try {
    std::thread([box = std::move(box)]() mutable {
      box.reset();
      ReleasesUnderway().fetch_sub(1);
      ReleasesUnderway().notify_all();
    }).detach();
  } catch (const std::system_error&) {
    ReleasesUnderway().fetch_sub(1);
  }
}

}  // namespace appshared
